// The scanline back end of the visibility pass (capture_scan.h).
#include "display/capture/capture_scan.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "display/capture/capture.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/stream.h"

namespace drafter {

// Queues attribute and end entries in a temporary file while polygons, cut into small pieces, go
// straight to the scan engine; the run then reads the entries back in their stored order and
// fetches each attribute's visible segments from the engine. Begin must come first, then entries
// and polygons in drawing order, then the run, which also ends the capture. ScanCapture holds the
// counters, depth range and memory pools they share. A failure in storing, feeding or running ends
// the whole capture, so later calls return -1 until the next begin.
ScanCaptureState ScanCapture;
ScanVertexTables ScanProducerTables;

namespace {

constexpr int kScanMessageGroup = 428;
// A stored entry: isAttribute, kind, layer, colour (16 bits each) and value (32 bits), little-endian.
constexpr std::size_t kEntrySize = 12;

PagedFile* g_file = nullptr;
// The surface record of the last polygon (the default: no surface yet).
CaptureSurface g_surface{};
// Tells a real surface whose fields are all zero from the zeroed default in g_surface.
bool g_haveSurface = false;
ScanPieceRecorder g_recorder = nullptr;

void PrintMessage(int item, const char* fallback) {
    ConsolePrint("%s", MsgTextOr(kScanMessageGroup, item, fallback));
}

// The plane must match byte for byte. A mismatch costs no more than a new record number in
// ScanPolygonAdd.
bool SameSurface(const CaptureSurface& a, const CaptureSurface& b) {
    return std::memcmp(a.plane, b.plane, sizeof a.plane) == 0 && a.colour == b.colour;
}

// Capture units to engine units (output pixels x kScanUnitsPerPixel), clamped to 16 bits.
std::int16_t ToEngine(std::int32_t value, std::int16_t step) {
    double pixels = value;
    // With value 100, step 2 gives 50 pixels and step -3 gives 300; step 0 leaves the value as it
    // is.
    if (step > 0)
        pixels = static_cast<double>(value) / step;
    else if (step < 0)
        pixels = static_cast<double>(value) * -step;
    // The clamp has to come before the cast, because converting an out-of-range double to a 16-bit
    // integer is undefined.
    return static_cast<std::int16_t>(std::clamp(std::round(pixels * kScanUnitsPerPixel), -32768.0, 32767.0));
}

bool FlagTableSet(std::int32_t position) {
    const ScanVertexTables& t = ScanProducerTables;
    return t.flagCount > 0 && t.flags && position >= 0 && position < t.flagCount && t.flags[position] != 0;
}

// A position outside the table yields 0, so such a vertex still gets a marker value.
std::int32_t ValueOf(std::int32_t position) {
    const ScanVertexTables& t = ScanProducerTables;
    return (position >= 0 && position < t.valueCount && t.values) ? t.values[position] : 0;
}

}  // namespace

// Returns the previous recorder so that a caller can put it back; null turns recording off. Begin
// and end leave the recorder installed.
ScanPieceRecorder ScanPieceRecorderSet(ScanPieceRecorder recorder) {
    const ScanPieceRecorder old = g_recorder;
    g_recorder = recorder;
    return old;
}

int ScanCaptureBegin() {
    // A capture still running is stopped first, which releases its engine, file and pools before
    // the state is reset.
    ScanCaptureEnd();
    // Set before anything is opened, since ScanCaptureEnd stops the engine and discards the file
    // only while this is true; the failure paths below rely on it.
    ScanCapture.active = true;
    ScanCapture.entryCount = 0;
    ScanCapture.recordNumber = 0;
    ScanCapture.depthMin = kScanDepthMinStart;
    ScanCapture.depthMax = kScanDepthMaxStart;
    BlockPoolFree(&ScanCapture.depthPool);
    BlockPoolFree(&ScanCapture.valuePool);
    g_surface = CaptureSurface{};
    g_haveSurface = false;
    g_file = StreamOpen(nullptr, "t");
    if (!g_file) {
        PrintMessage(1, "\nThe hidden-line file cannot be opened.\n");
        ScanCaptureEnd();
        return -1;
    }
    if (ScanEngineInit(kScanDepthRange, 0) != 0) {
        ScanCaptureEnd();
        return -1;
    }
    return 0;
}

// Can be called repeatedly: the engine and file are handled only while active. The counters and
// depth range keep their last values until the next begin.
int ScanCaptureEnd() {
    if (ScanCapture.active) {
        ScanEngineStop();
        if (g_file) StreamDiscardAndNull(&g_file);
    }
    ScanCapture.active = false;
    // The pools are freed here, not only forgotten: a capture that ends early leaves nothing behind.
    BlockPoolFree(&ScanCapture.depthPool);
    BlockPoolFree(&ScanCapture.valuePool);
    return 0;
}

int ScanAttrRecord(int isAttribute, int kind, int layer, int colour, std::int32_t value) {
    if (!ScanCapture.active) return -1;
    if (kind == 0) {
        // The back end is already inactive when the callback runs. The test precedes any look at
        // isAttribute, so a kind-0 attribute ends the capture too.
        ScanCaptureEnd();
        if (Capture.end) Capture.end(0);
        return -1;
    }
    // Kind 32 is what the replay itself sends ahead of each segment. Skipped entries are neither
    // stored nor counted, yet report success.
    if (kind == 32 || (isAttribute && kind == 4)) return 0;
    std::uint8_t entry[kEntrySize];
    CaptureLePut16(entry, isAttribute);
    CaptureLePut16(entry + 2, kind);
    CaptureLePut16(entry + 4, layer);
    CaptureLePut16(entry + 6, colour);
    CaptureLePut32(entry + 8, value);
    if (StreamWrite(entry, 1, kEntrySize, g_file) != kEntrySize) {
        PrintMessage(2, "\nA hidden-line entry cannot be stored.\n");
        ScanCaptureEnd();
        return -1;
    }
    ++ScanCapture.entryCount;
    // Called once per stored entry, to match the one ScanEngineNextRecord call per entry in the
    // replay.
    if (ScanEngineCount() != 0) {
        ScanCaptureEnd();
        return -1;
    }
    return 0;
}

int ScanPolygonAdd(const CapturePolygon* polygon, const CaptureSurface* surface) {
    if (!ScanCapture.active || !polygon || polygon->vertices.empty()) return ScanCapture.active ? 0 : -1;
    // The pieces are cut from a working copy: a fan piece changes the first vertex's flag.
    std::vector<CaptureVertex> v = polygon->vertices;
    std::vector<double> depths = polygon->depths;
    // Vertices without a depth get 0, so the loops below can index depths by vertex.
    depths.resize(v.size(), 0.0);
    // The first vertex's flag decides for the whole polygon. It is read once here, so all pieces
    // of a polygon agree.
    const bool hasSurface = surface && !(v[0].flags & kCaptureNoSurface);
    int remaining = static_cast<int>(v.size());
    while (remaining > 0) {
        const int c = std::min(remaining, kScanPieceMax);
        const int mode = !hasSurface ? kScanModeEdges : (c <= 2 ? kScanModeOutline : kScanModeFace);
        if (mode == kScanModeOutline && c == 2) {
            auto hiddenEnd = [&](int i) {
                return (v[static_cast<std::size_t>(i)].flags & kCaptureEdgeNotDrawn) ||
                       FlagTableSet(v[static_cast<std::size_t>(i)].position);
            };
            // A two-vertex outline with both edges hidden would draw nothing, so it is dropped
            // before it takes a record number or pool memory.
            if (hiddenEnd(0) && hiddenEnd(1)) break;
        }
        float* pieceDepths = nullptr;
        if (mode != kScanModeEdges) {
            pieceDepths = static_cast<float*>(BlockPoolAlloc(sizeof(float) * static_cast<std::size_t>(c),
                                                             &ScanCapture.depthPool));
            if (!pieceDepths) {
                ScanCaptureEnd();
                return -1;
            }
        }
        // Without a surface each piece gets its own record number, and the remembered surface is
        // forgotten. With one, consecutive pieces and polygons of the same surface share a number:
        // surfaces A, A, B, A give 1, 1, 2, 3.
        if (!hasSurface) {
            ++ScanCapture.recordNumber;
            g_surface = CaptureSurface{};
            g_haveSurface = false;
        } else if (!g_haveSurface || !SameSurface(*surface, g_surface)) {
            ++ScanCapture.recordNumber;
            g_surface = *surface;
            g_haveSurface = true;
        }
        ScanPieceRecord piece{mode, c, 0, ScanCapture.recordNumber, {}};
        for (int i = 0; i < c; ++i) {
            const CaptureVertex& p = v[static_cast<std::size_t>(i)];
            piece.vertices[i] = ScanVertex{ToEngine(p.x, CaptureGrid.stepX), ToEngine(p.y, CaptureGrid.stepY), 0};
            // The limit of 1e30 lies within float range, so the narrowing below cannot overflow.
            // The depth range is updated even for pieces that carry no depths.
            const double d = std::clamp(depths[static_cast<std::size_t>(i)], -kScanDepthLimit, kScanDepthLimit);
            if (pieceDepths) pieceDepths[i] = static_cast<float>(d);
            ScanCapture.depthMin = std::min(ScanCapture.depthMin, d);
            ScanCapture.depthMax = std::max(ScanCapture.depthMax, d);
            // The edge leaving vertex i is stored at bit (i + 1) % c, the number of its end
            // vertex. In a piece of 8, edge 0 to 1 is bit 1 and the closing edge 7 to 0 is bit 0.
            if (!(p.flags & kCaptureEdgeNotDrawn)) piece.edgeBits |= static_cast<std::uint16_t>(1u << ((i + 1) % c));
        }
        std::int32_t* values = nullptr;
        if (ScanProducerTables.valueCount > 0) {
            values = static_cast<std::int32_t*>(BlockPoolAlloc(sizeof(std::int32_t) * static_cast<std::size_t>(c),
                                                               &ScanCapture.valuePool));
            if (!values) {
                ScanCaptureEnd();
                return -1;
            }
            for (int i = 0; i < c; ++i) values[i] = ValueOf(v[static_cast<std::size_t>(i)].position);
        }
        // The producer's flags go to the high byte, bit 8 + i for vertex i; a piece of 8 fills
        // bits 8 to 15 exactly.
        if (ScanProducerTables.flagCount > 0)
            for (int i = 0; i < c; ++i)
                if (FlagTableSet(v[static_cast<std::size_t>(i)].position))
                    piece.edgeBits |= static_cast<std::uint16_t>(1u << (8 + i));
        if (remaining <= kScanPieceMax) {
            remaining = 0;
        } else {
            // A fan piece: the next piece is the first vertex, this piece's last and up to six more; the cut
            // edges (last -> first here, first -> next there) are not drawn.
            v.erase(v.begin() + 1, v.begin() + 1 + kScanFanStep);
            depths.erase(depths.begin() + 1, depths.begin() + 1 + kScanFanStep);
            remaining -= kScanFanStep;
            v[0].flags |= kCaptureEdgeNotDrawn;
            // Bit 0 is this piece's closing edge, here a cut. The last piece skips this branch and
            // so keeps the polygon's real closing edge.
            piece.edgeBits &= static_cast<std::uint16_t>(~1u);
        }
        // Runs after the fan adjustment, so the recorder sees the same edge bits as the engine.
        if (g_recorder) g_recorder(piece);
        if (ScanEngineAddPolygon(mode, c, piece.vertices, piece.edgeBits, piece.record, 0, values, pieceDepths) !=
            0) {
            ScanCaptureEnd();
            return -1;
        }
    }
    return 0;
}

int ScanCaptureRun(void* report) {
    if (!ScanCapture.active) return -1;
    ScanEngineDepthScale(ScanCapture.depthMin, ScanCapture.depthMax);
    // The float depths are released once the engine has scaled them; the marker values stay
    // allocated until the capture ends.
    BlockPoolFree(&ScanCapture.depthPool);
    if (ScanEngineRun(report) != 0) {
        ScanCaptureEnd();
        return -1;
    }
    if (StreamSeek(g_file, 0, 0) != 0) {
        PrintMessage(3, "\nA hidden-line entry cannot be read back.\n");
        ScanCaptureEnd();
        return -1;
    }
    for (std::int32_t k = 0; k < ScanCapture.entryCount; ++k) {
        std::uint8_t entry[kEntrySize];
        if (StreamRead(entry, 1, kEntrySize, g_file) != kEntrySize) {
            PrintMessage(3, "\nA hidden-line entry cannot be read back.\n");
            ScanCaptureEnd();
            return -1;
        }
        const int isAttribute = CaptureLeGet16(entry);
        const int kind = CaptureLeGet16(entry + 2);
        int more = 0;
        // Advances the engine for end entries as well, which keeps its records in step with the
        // file.
        ScanEngineNextRecord(&more);
        if (!isAttribute) {
            if (Capture.end) Capture.end(kind);
            continue;
        }
        if (Capture.attr)
            Capture.attr(kind, CaptureLeGet16(entry + 4), CaptureLeGet16(entry + 6),
                         static_cast<ObjectId>(CaptureLeGet32(entry + 8)));
        for (;;) {
            std::int16_t x1, y1, x2, y2;
            std::int32_t a, marker;
            if (ScanEngineNextSegment(&x1, &y1, &x2, &y2, &a, &marker, &more) != 0) {
                ScanCaptureEnd();
                return -1;
            }
            // A zero here means the record has no further segment; the coordinates are then not
            // used.
            if (!more) break;
            if (Capture.attr) Capture.attr(32, 0, 0, static_cast<ObjectId>(marker));
            if (Capture.vector)
                Capture.vector(1, ScanEnginePointToPixel(x1), ScanEnginePointToPixel(y1), ScanEnginePointToPixel(x2),
                               ScanEnginePointToPixel(y2));
        }
    }
    ScanCaptureEnd();
    return 0;
}

}  // namespace drafter
