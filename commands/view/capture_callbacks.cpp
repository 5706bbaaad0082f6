// The capture for programs (capture_callbacks.h).
#include "commands/view/capture_callbacks.h"

#include <cstring>

#include "commands/display/capture_polygons.h"
#include "commands/view/view_point.h"
#include "display/draw_state.h"
#include "display/entity_draw.h"
#include "display/polyline_walk.h"
#include "display/view_window.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "editing/layer_colours.h"
#include "editing/selection_set.h"
#include "foundation/stream.h"
#include "geometry/view_services.h"

namespace drafter {

namespace {

// The run's results and counters, shared by the begin, end and polygon callbacks. They stay
// readable after a pass until the next CaptureRunReset.
CaptureRunRecord g_run{};
// Not touched by CaptureRunReset, so the hook stays installed from one pass to the next.
CaptureProgramSetFn g_programSet = nullptr;
// Kind of the last entity that got a record. Vertices and sequence ends do not change it.
int g_previousType = 0;
// Tells CaptureEntityEnd whether a block end still has to lower the block level.
bool g_recordOpen = false;
// Set by a polyline header and cleared once its mesh is complete. While it is set,
// CapturePolygonOut drops polygons, since the mesh is collected through its vertices and faces
// instead.
bool g_polyface = false;
// The spools: polyface vertices and faces, and the two polygon spools of the run.
PagedFile* g_vertexSpool = nullptr;
PagedFile* g_faceSpool = nullptr;
PagedFile* g_polygonSpools[2] = {nullptr, nullptr};
// A second copy of what goes to the first polygon spool, so the bytes can be returned without
// reading the spool back.
std::vector<std::uint8_t> g_polygonBytes;

// Low byte first, and just the low 16 bits: 258 is written as 02 01 and -3 as FD FF.
void Put16(std::vector<std::uint8_t>* out, int v) {
    out->push_back(static_cast<std::uint8_t>(v & 0xFF));
    out->push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
// Takes the bit pattern unchanged and writes it low byte first by shifting, so the order does not
// depend on the machine.
void PutDouble(std::vector<std::uint8_t>* out, double d) {
    std::uint64_t u;
    std::memcpy(&u, &d, 8);
    for (int i = 0; i < 8; ++i) out->push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}
void Write(PagedFile* spool, const std::vector<std::uint8_t>& bytes) {
    if (spool && !bytes.empty()) static_cast<void>(StreamWrite(bytes.data(), 1, bytes.size(), spool));
}

// A spool opened on first use in the program's private temporary directory; rewound for a new mesh.
PagedFile* Spool(PagedFile** holder) {
    // The caller's pointer is filled in place, so later calls reuse the same spool. If the open
    // gives null, the next use tries again.
    if (!*holder) *holder = StreamOpen(nullptr, "t");
    return *holder;
}

void Flush() {
    ++g_run.flushes;
}

// One bit per layer, lowest bit first: layer 10 is bit 2 of byte 1. With no viewport, no bits, or
// a layer outside them, the layer counts as not frozen.
bool LayerFrozenHere(int layer) {
    const Viewport* v = CurrentViewport;
    if (!v || !v->layerBits || layer < 0 || layer / 8 >= v->layerBitsLength) return false;
    return (v->layerBits[layer / 8] >> (layer % 8)) & 1;
}

bool PolyfaceKind(int kind) {
    return (kind >= 1 && kind <= 5) || (kind >= 13 && kind <= 17) || kind == 20 || kind == 21 ||
           (kind >= 23 && kind <= 28);
}

// A polyface vertex: a coordinate into the vertex spool, or a face record into the face spool.
void PolyfaceVertex(const CaptureEntityInput& in, int colour, bool visible) {
    // Both flags mean a coordinate, the face flag alone means a face. Coordinates are stored even
    // when the layer is off, so that the numbering used by the faces stays in step.
    if ((in.vertexFlags & kCaptureVertexFaceFlag) && (in.vertexFlags & kCaptureVertexCoordFlag)) {
        std::vector<std::uint8_t> bytes;
        PutDouble(&bytes, in.location.x);
        PutDouble(&bytes, in.location.y);
        PutDouble(&bytes, in.location.z);
        Write(Spool(&g_vertexSpool), bytes);
        ++g_run.vertexCount;
        return;
    }
    if (!(in.vertexFlags & kCaptureVertexFaceFlag) || !visible) return;
    int indices[4];
    int n = 0;
    for (int i = 0; i < 4; ++i) {
        // The sign is dropped for the tests only; the signed index goes into the record.
        const int index = in.faceIndex[i] < 0 ? -in.faceIndex[i] : in.faceIndex[i];
        // A zero ends the corners, so 1, 2, 3, 0 is a triangle.
        if (index == 0) break;
        // The count grows as coordinates arrive, so a mesh's vertices must come before the faces
        // that use them.
        if (index > g_run.vertexCount) return;  // beyond the vertices: the face is dropped
        indices[n++] = in.faceIndex[i];
    }
    // Fewer than three corners make no face: 5, 6, 0, 0 is dropped. A triangle's record takes 10
    // bytes, a four-cornered one 12.
    if (n <= 2) return;
    std::vector<std::uint8_t> bytes;
    Put16(&bytes, colour);
    Put16(&bytes, n);
    for (int i = 0; i < n; ++i) Put16(&bytes, indices[i]);
    Write(Spool(&g_faceSpool), bytes);
    ++g_run.faceCount;
    // Runs on over the whole pass, while faceCount starts again with each polyface mesh.
    ++g_run.polyfaceFaces;
}

}  // namespace

const CaptureRunRecord& CaptureRun() {
    return g_run;
}

// Closing through the holders' addresses lets the spools be opened afresh on next use. Results
// still wanted from an earlier run must be read before this.
void CaptureRunReset() {
    g_run = CaptureRunRecord{};
    g_previousType = 0;
    g_recordOpen = false;
    g_polyface = false;
    g_polygonBytes.clear();
    for (PagedFile** s : {&g_vertexSpool, &g_faceSpool, &g_polygonSpools[0], &g_polygonSpools[1]})
        if (*s) static_cast<void>(StreamCloseAndNull(s));
}

// Answers 1 when the layer is not captured, else 0. The layer tests come before any state changes,
// so a skipped entity adds no record and does not disturb the block levels.
int CaptureEntityBeginWith(const CaptureEntityInput& in) {
    // 1. Layers that are not captured here.
    const int layerColour = LayerColourOf(in.layer);
    if (layerColour == kCaptureLayerSkipped) return 1;
    if (LayerFrozenHere(in.layer)) return 1;
    // 2. By kind.
    if (in.kind == 1 || in.kind == 2) Flush();
    if (PolyfaceKind(in.kind) || in.kind == kCaptureKindPolyline) {
        if (in.kind == kCaptureKindPolyline) {
            // Decided anew at each polyline header, so an ordinary polyline clears a flag left by
            // an earlier mesh.
            g_polyface = (in.polylineFlags & kCapturePolyfaceFlag) != 0;
            if (g_polyface) {
                // Face indices count from the start of their own mesh, so the counts restart and
                // the spools are rewound to be overwritten.
                g_run.vertexCount = g_run.faceCount = 0;
                for (PagedFile* s : {g_vertexSpool, g_faceSpool})
                    if (s) static_cast<void>(StreamSeek(s, 0, 0));
            }
        }
    }
    if (in.kind >= 30 && in.kind <= 32) return 0;
    // 3. The colour.
    int colour = in.colour;
    // 256 takes the layer's colour and 0 becomes 7. A negative layer colour means the layer is
    // off: 256 on a layer of -3 first gives 3, then the off colour replaces it. Such an entity is
    // still recorded.
    if (colour == 256) colour = layerColour < 0 ? -layerColour : layerColour;
    if (colour == 0) colour = 7;
    const bool off = layerColour < 0;
    if (off) colour = -kCaptureOffColour;
    // 4. The record.
    if (in.kind != kCaptureKindVertex && in.kind != kCaptureKindSeqEnd) {
        CaptureEntityRecord r{};
        r.flags = in.extendedData ? 0x04 : 0;
        r.type = static_cast<std::int16_t>(in.kind);
        r.key = in.key;
        // Applying the same two values again with exclusive-or gives the key back.
        r.id = in.key ^ kCaptureRunValue1 ^ kCaptureRunValue2;
        r.colour = static_cast<std::int16_t>(colour);
        r.layer = in.layer;
        g_run.entities.push_back(r);
        // The map has one bit per colour, so colour 10 sets bit 2 of byte 1. The sign is removed
        // first because the off colour is stored negated.
        const int bit = colour < 0 ? -colour : colour;
        if (bit < 256)
            g_run.coloursUsed[bit / 8] =
                static_cast<std::uint8_t>(g_run.coloursUsed[bit / 8] | (1u << (bit % 8)));
        g_recordOpen = true;
        // A block end right after its reference is an empty block. The level is lowered here, and
        // clearing g_recordOpen keeps CaptureEntityEnd from lowering it a second time.
        if (g_previousType == kCaptureKindBlockRef) {
            if (in.kind == kCaptureKindBlockEnd) {
                if (g_run.blockLevel > 0) --g_run.blockLevel;
                g_recordOpen = false;
            } else {
                ++g_run.nestedLevel;
            }
        }
        // Set after the test above, which needs the kind before this one.
        g_previousType = in.kind;
    }
    // 5. A block reference opens a block level.
    if (in.kind == kCaptureKindBlockRef) ++g_run.blockLevel;
    // 6. Polyface vertices.
    if (in.kind == kCaptureKindVertex && g_polyface) PolyfaceVertex(in, colour, !off);
    return 0;
}

int CaptureEntityBegin(int kind, int layer, int colour, std::uint32_t key) {
    CaptureEntityInput in{kind, layer, colour, key};
    // The polyline, vertex and face fields come from the current entity record, so the entity must
    // still be loaded there when this is called.
    const LegacyEntityRecord& e = EntityRecord();
    in.polylineFlags = e.PolylineFlags;
    in.vertexFlags = e.VertexFlags;
    in.location = e.P1;
    for (int i = 0; i < 4; ++i) in.faceIndex[i] = e.FaceVertex[i];
    return CaptureEntityBeginWith(in);
}

void CaptureEntityEnd(int kind) {
    if (kind == 4) Flush();
    const bool meshEnd = kind == 5 || (kind >= 12 && kind <= 16) || kind == 18 || kind == 20 || kind == 21 ||
                         kind == 23 || kind == 24 || kind == 26 || kind == 27;
    // A mesh without faces or without vertices does not end here; the flag then stays set until
    // the next polyline header or reset.
    if (meshEnd && g_polyface && g_run.faceCount > 0 && g_run.vertexCount > 0) {
        Flush();
        g_polyface = false;
    }
    if (kind != kCaptureKindVertex && kind != kCaptureKindPolyline && kind != 0) Flush();
    if (kind == kCaptureKindBlockEnd && g_recordOpen && g_run.blockLevel > 0) --g_run.blockLevel;
}

CaptureProgramSetFn CaptureProgramSetHookSet(CaptureProgramSetFn fn) {
    const CaptureProgramSetFn old = g_programSet;
    g_programSet = fn;
    return old;
}

// Answers 1 when the whole set was drawn, even an empty one; 0 without a viewport or an open set,
// or after a user break.
int CaptureDrawPass(int displayModeWord) {
    Viewport* const v = CurrentViewport;
    // 1. The writer starts.
    CaptureRunReset();
    if (!v) return 0;
    g_run.started = true;
    // 2. A plan view of display mode 3 fitted to the drawing.
    ViewStateRecord saved{};
    // Saved before the first change to the view. The loop below leaves by break, not return, so
    // the restoring steps run in every case from here on.
    ViewStateSave(&saved);
    v->viewDirection() = Vector3{0, 0, 1};
    v->viewTarget = Point3{0, 0, 0};
    v->twistAngle = 0.0;
    v->viewMode = 0;
    ViewportViewModeSync(v);
    v->viewKind = kDisplayModeShaded;
    static_cast<void>(ViewportBuildViewMatrix());
    double fit[4];
    // If the fit fails or gives no height, the present height and centre are kept.
    if (ViewportFitExtents(fit, v->aspectRatio()) && fit[0] > 0.0) {
        v->viewHeight() = fit[0];
        v->viewCentreX = fit[1];
        v->viewCentreY = fit[2];
    }
    static_cast<void>(ViewportComputeWindow(0));
    PolygonBuffersAlloc();
    static_cast<void>(ViewportsIsolateCurrent());
    // 3. The members of the program's set, through the capture callbacks.
    const OutputAttrFn keptAttr = OutputAttr;
    const OutputEndFn keptEnd = OutputEnd;
    // Drawing each member calls these replacements, which feed the records; the polyface data
    // arrives the same way.
    OutputAttr = [](int kind, int layer, int colour, ObjectId reference) {
        static_cast<void>(CaptureEntityBegin(kind, layer, colour, reference));
    };
    OutputEnd = [](int kind) {
        CaptureEntityEnd(kind);
        return 0;
    };
    int answer = 1;
    SelectionSet* set = g_programSet ? g_programSet() : nullptr;
    if (set && !SelSetNotOpen(set)) {
        SelectionMember m;
        // Starting at -1 asks for the first member; the slot then carries the position from call
        // to call.
        for (std::int32_t slot = -1; SelSetNext(set, &slot, &m) == 0;) {
            if (m.entity == kNullObjectId) continue;
            EntityDrawWithParts(m.entity);
            // Tested after each member, so a break leaves complete members captured and marks the
            // run as broken.
            if (CheckUserBreak()) {
                g_run.broken = true;
                answer = 0;
                break;
            }
        }
    } else {
        answer = 0;
    }
    // 4. Everything back.
    OutputAttr = keptAttr;
    OutputEnd = keptEnd;
    ViewportsRestore();
    // The view state was saved with this viewport current, so it is made current again before the
    // state is restored.
    CurrentViewport = v;
    PolygonBuffersFree();
    ViewStateRestore(saved);
    static_cast<void>(displayModeWord);
    // The face and polygon spools stay open until the next reset.
    if (g_vertexSpool) static_cast<void>(StreamCloseAndNull(&g_vertexSpool));
    return answer;
}

int CapturePolygonOut(int inlineCount, const Point3* inlinePoints, int edgeFlag, int totalCount,
                      PagedFile* spool, int colour) {
    // Drops polygons of a mesh being collected, those with fewer than three points, and those
    // whose colour is zero or negative.
    if (g_polyface || totalCount < 3 || colour < 1) return 0;
    if (!g_polygonSpools[0]) {
        g_polygonSpools[0] = StreamOpen(nullptr, "t");
        g_polygonSpools[1] = StreamOpen(nullptr, "t");
    }
    std::vector<std::uint8_t> bytes;
    // Each record has a 6-byte head (edge word, colour, point count) and 24 bytes per point, so a
    // triangle takes 78 bytes.
    Put16(&bytes, edgeFlag ? 2 : 0);
    Put16(&bytes, colour);
    Put16(&bytes, totalCount);
    for (int i = 0; i < inlineCount && i < totalCount; ++i) {
        PutDouble(&bytes, inlinePoints[i].x);
        PutDouble(&bytes, inlinePoints[i].y);
        PutDouble(&bytes, inlinePoints[i].z);
    }
    // Points beyond the inline ones are read from the start of the caller's spool: with 10 in
    // total and 8 inline, two are read, 48 bytes.
    if (totalCount > inlineCount && spool) {
        static_cast<void>(StreamSeek(spool, 0, 0));
        for (int i = inlineCount; i < totalCount; ++i) {
            std::uint8_t point[24];
            if (StreamRead(point, 1, 24, spool) != 24) break;
            bytes.insert(bytes.end(), point, point + 24);
        }
    }
    Write(g_polygonSpools[0], bytes);
    g_polygonBytes.insert(g_polygonBytes.end(), bytes.begin(), bytes.end());
    ++g_run.polygons;
    return 0;
}

std::vector<std::uint8_t> CapturePolygonSpoolBytes() {
    // Returned as a copy, so polygons captured later do not alter it.
    return g_polygonBytes;
}

}  // namespace drafter
