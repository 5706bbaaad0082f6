// The captured-primitive visibility pass (capture.h) and the grid back end's records, binning and replay.
#include "display/capture/capture.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "display/capture/capture_scan.h"
#include "display/entity_draw.h"
#include "display/viewport.h"
#include "database/tables/legacy_table.h"
#include "editing/layer_colours.h"
#include "editing/legacy_tables.h"
#include "editing/viewport_sets.h"
#include "foundation/fatal.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/stream.h"
#include "geometry/view_services.h"
#include "input/pixel_geometry.h"

namespace drafter {

// Stands between the drawing code and the output functions: it collects polygons in capture units
// and sends on what is visible. CaptureControl starts and stops a capture and picks one of three
// back ends. The export back end writes records to a file, the scanline one passes them to its own
// module, and the grid one keeps attribute records with their polygons in the paged store, bins
// the edges into cells and replays the visible pieces. One polygon buffer and one cell buffer are
// shared throughout, so code that loads another polygon or cell must first copy what it still
// needs.
CaptureState Capture{};
int CaptureExportSwitch = 0;

namespace {

constexpr int kExportMessageGroup = 195;
constexpr const char* kCaptureFatalText = "The visibility store failed.";

// The polygon buffer's input positions and collected points of the polygon in hand.
struct Collected {
    double x, y;
    std::int32_t arriving;  // flags of the piece that ends here (kCaptureEdgeNotDrawn after a move)
    std::int32_t position;
};
std::vector<Collected> g_collected;
// True while CaptureControl handles mode 0; it then keeps the hooks, the view and the grid size of
// the capture in progress.
bool g_continuing = false;

// ---- Little-endian writes of the export file
bool WriteBytes(const void* data, std::size_t n) {
    // Gives false without an open file. Callers join the writes with &&, so the first failure
    // stops the rest of the record.
    return Capture.exportFile && StreamWrite(data, 1, n, Capture.exportFile) == n;
}
bool Write8(int v) {
    const std::uint8_t b = static_cast<std::uint8_t>(v);
    return WriteBytes(&b, 1);
}
bool Write16(int v) {
    std::uint8_t b[2];
    CaptureLePut16(b, v);
    return WriteBytes(b, 2);
}
bool Write32(std::int32_t v) {
    std::uint8_t b[4];
    CaptureLePut32(b, v);
    return WriteBytes(b, 4);
}
bool WriteDouble(double v) {
    std::uint8_t b[8];
    CaptureLePutDouble(b, v);
    return WriteBytes(b, 8);
}

// ---- Grid back end state
struct AttrRecord {
    // One node of the chain of attribute states, in drawing order. next is the store offset of the
    // following record and pending heads the list of polygons captured under this state; 0 ends
    // both. value is the entity or vertex reference, and alternate is the layer for hidden pieces,
    // or -1 for none.
    std::int32_t next = 0;
    std::int32_t value = 0;
    std::int16_t layer = 0;
    std::int16_t alternate = -1;
    std::int16_t colour = 0;
    std::int32_t pending = 0;
    std::uint8_t flags = 0;
};
constexpr std::int32_t kAttrRecordSize = 24;
constexpr std::uint8_t kRecordHeader = 0x1;
constexpr std::uint8_t kRecordVertex = 0x2;

AttrRecord g_record;
std::int32_t g_recordOffset = 0;  // the current record
std::int32_t g_chainHead = 0;
std::int32_t g_lastReached = 0;
// While this is true, g_record is the valid form of the record at g_recordOffset and the copy in
// the store may be out of date. Code that moves g_recordOffset or reads the chain from the store
// must write the record out first.
bool g_held = false;  // the current record is in memory and dirty

void RecordImage(const AttrRecord& r, std::uint8_t* p) {
    // The gaps at bytes 14, 15 and 21 to 23 stay zero. RecordRead uses the same offsets, so a
    // change to the layout has to be made in both and still fit in kAttrRecordSize.
    std::memset(p, 0, kAttrRecordSize);
    CaptureLePut32(p, r.next);
    CaptureLePut32(p + 4, r.value);
    CaptureLePut16(p + 8, r.layer);
    CaptureLePut16(p + 10, r.alternate);
    CaptureLePut16(p + 12, r.colour);
    CaptureLePut32(p + 16, r.pending);
    p[20] = r.flags;
}

int RecordRead(std::int32_t offset, AttrRecord* r) {
    std::uint8_t p[kAttrRecordSize];
    if (CaptureStoreAccess(offset, p, kAttrRecordSize, 0) != 0) return 1;
    r->next = CaptureLeGet32(p);
    r->value = CaptureLeGet32(p + 4);
    r->layer = CaptureLeGet16(p + 8);
    r->alternate = CaptureLeGet16(p + 10);
    r->colour = CaptureLeGet16(p + 12);
    r->pending = CaptureLeGet32(p + 16);
    r->flags = p[20];
    return 0;
}

int RecordWrite(std::int32_t offset, const AttrRecord& r) {
    std::uint8_t p[kAttrRecordSize];
    RecordImage(r, p);
    return CaptureStoreAccess(offset, p, kAttrRecordSize, 1);
}

void ChainClear() {
    g_chainHead = 0;
    g_recordOffset = 0;
    g_lastReached = 0;
    g_held = false;
    g_record = AttrRecord{};
}

// The layer named by our prefix and the layer's name in the bound drawing's layer table, or -1.
int AlternateByName(int layer) {
    // Answers -1 on each path that yields no layer: a bad index, an unbound table, a failed fetch,
    // an entry with bit 0x80 set, a name too long or no match.
    const LegacyTableHandle* layers = LegacyTableHandleOf(kLegacyTableLayer);
    if (layer < 0 || !layers || layers->tableId == kNullObjectId || layer >= LegacyTableCount(layers)) return -1;
    LegacyTableEntry entry{};
    if (LegacyTableFetchAltInTables(layers, layer, &entry) != 0 || (entry.flags & 0x80) != 0) return -1;
    char name[kLegacyNameMax + 1];
    const int length = std::snprintf(name, sizeof name, "%s%s", kCaptureAlternatePrefix, entry.name);
    // snprintf returns the length it wanted, so a result as large as the buffer means the name was
    // cut. A cut name might match a different layer and is refused.
    if (length < 0 || length >= static_cast<int>(sizeof name)) return -1;
    LegacyTableEntry found{};
    const int index = TableLookupByNameInTables(layers, name, &found);
    return index >= 0 ? index : -1;
}
CaptureAlternateLayerFn g_alternate = &AlternateByName;

// ---- The stop step
int StopStep() {
    // Reached when a stop is requested during an active capture and when the grid cannot be set
    // up. It closes the resource of the back end in use and then returns to idle.
    switch (Capture.backEnd) {
        case CaptureBackEnd::kExport:
            if (Capture.exportFile) StreamDiscardAndNull(&Capture.exportFile);
            break;
        case CaptureBackEnd::kGrid:
            CaptureStoreClose();
            break;
        case CaptureBackEnd::kScanline:
            ScanCaptureEnd();
            break;
    }
    Capture.state = kCaptureIdle;
    CapturePolygon& buffer = CaptureBufferPolygon();
    // Assigning fresh vectors gives the memory back; clear would keep the capacity of the largest
    // polygon.
    buffer.vertices = std::vector<CaptureVertex>();
    buffer.depths = std::vector<double>();
    g_collected = std::vector<Collected>();
    ChainClear();
    return 0;
}

bool GridBackEnd() {
    return Capture.state == kCaptureActive && Capture.backEnd == CaptureBackEnd::kGrid;
}

}  // namespace

// ---- Control -----------------------------------------------------------------------------------------------------

int CaptureControl(int mode, OutputAttrFn attr, OutputEndFn end, OutputVectorFn vector, void* report) {
    // Mode -1 asks for a stop, 0 goes on with an active capture, and the value 1 used by
    // CaptureCommandRun starts one. The stop is added as a bit to the state, so the two tests
    // below can tell a stop while idle (answer 1) from a stop while active (the stop step).
    Capture.report = report;
    g_continuing = false;
    if (mode == -1) {
        Capture.state |= kCaptureStopRequest;
    } else if (mode == 0) {
        if (Capture.state != kCaptureActive) return 1;
        g_continuing = true;
    }
    if (Capture.state == kCaptureStopRequest) {
        Capture.state = kCaptureIdle;
        return 1;
    }
    if (Capture.state == (kCaptureActive | kCaptureStopRequest)) return StopStep();

    Viewport* const v = CurrentViewport;
    // The back end is chosen when leaving idle and then stays for the whole capture; the export
    // switch goes before the grid option. The state becomes active only after the back end has
    // opened, so a failed open leaves the capture idle.
    if (Capture.state == kCaptureIdle) {
        if (!attr || !end || !vector || !v || v->virtualScaleX == 0.0 || v->virtualScaleY == 0.0) return 1;
        Capture.backEnd = CaptureExportSwitch             ? CaptureBackEnd::kExport
                          : (VisibilityOptions & kVisibilityGrid) ? CaptureBackEnd::kGrid
                                                                  : CaptureBackEnd::kScanline;
        if (Capture.backEnd == CaptureBackEnd::kExport) {
            Capture.exportFile = StreamOpen(nullptr, "t");
            if (!Capture.exportFile) {
                ConsolePrint("%s", MsgTextOr(kExportMessageGroup, 1, "\nThe export file cannot be opened.\n"));
                return 1;
            }
            // The range starts inverted, so the first surface vertex sets both ends. A range that
            // is still inverted afterwards tells the renderer that no surface was written.
            Capture.depthMin = kCaptureDepthMinStart;
            Capture.depthMax = kCaptureDepthMaxStart;
            Capture.polygonCount = 0;
            Capture.currentColour = 0;
        } else if (Capture.backEnd == CaptureBackEnd::kGrid) {
            if (CaptureStoreOpen() != 0) return 1;
        } else if (ScanCaptureBegin() != 0) {
            return 1;
        }
        Capture.state = kCaptureActive;
    }
    RenderProgress(0);
    if (!g_continuing) {
        if (!v || v->virtualScaleX == 0.0 || v->virtualScaleY == 0.0) return 1;
        // Capture units per screen pixel: virtual pixels per drawing unit times drawing units per pixel.
        const double perPixelX = v->unitsPerPixelX > 0.0 ? v->virtualScaleX * v->unitsPerPixelX : 1.0;
        const double perPixelY = v->unitsPerPixelY > 0.0 ? v->virtualScaleY * v->unitsPerPixelY : 1.0;
        CaptureGridSize(v->screenWidth, v->screenHeight, perPixelX, perPixelY);
    }
    if (Capture.backEnd == CaptureBackEnd::kGrid) {
        // The order matters: the reset empties the store, the head is reserved before anything
        // else so that no record gets offset 0, which means none in the lists, and the grid then
        // takes its place behind it.
        CaptureStoreReset();
        CaptureStoreReserve(kCaptureStoreHeadSize);
        if (CaptureGridInit() != 0) {
            StopStep();
            return 1;
        }
    }
    // The chain's offsets belong to the store before the reset and must not be followed any more.
    ChainClear();
    // Null functions leave the earlier ones in place. The window arrays hold x minimum, x maximum,
    // y minimum, y maximum, while CaptureViewSet takes both minima before the maxima, hence the
    // indices 0, 2, 1, 3.
    if (!g_continuing) {
        if (attr) Capture.attr = attr;
        if (end) Capture.end = end;
        if (vector) Capture.vector = vector;
        CaptureViewSet(v->marginWindow[0], v->marginWindow[2], v->virtualScaleX, v->virtualScaleY,
                       v->limitWindow[0], v->limitWindow[2], v->limitWindow[1], v->limitWindow[3]);
    }
    if (Capture.backEnd == CaptureBackEnd::kGrid) return CaptureReplay(1);
    return 0;
}

int CaptureAbort() {
    return CaptureControl(-1, nullptr, nullptr, nullptr, nullptr);
}

void CaptureViewSet(double originX, double originY, double scaleX, double scaleY, double xMin, double yMin,
                    double xMax, double yMax) {
    // The origin is stored negated so that a capture coordinate is (display + origin) * scale.
    // With an origin of 10 and a scale of 100, display 12 becomes (12 - 10) * 100 = 200.
    Capture.scaleX = scaleX;
    Capture.scaleY = scaleY;
    Capture.originX = -originX;
    Capture.originY = -originY;
    // The window is widened on each side by a share of its own size, so outlines are clipped a
    // little outside the visible area and not along its border.
    const double wx = (xMax - xMin) * kCaptureWindowMargin;
    const double wy = (yMax - yMin) * kCaptureWindowMargin;
    Capture.window[0] = xMin - wx;
    Capture.window[1] = xMax + wx;
    Capture.window[2] = yMin - wy;
    Capture.window[3] = yMax + wy;
}

// ---- Interceptors ---------------------------------------------------------------------------------------------

int CaptureAttrHook(int kind, int layer, int colour, std::int32_t value) {
    // On the grid these three kinds are swallowed before the output function sees them and leave
    // no record.
    if (Capture.state == kCaptureActive && Capture.backEnd == CaptureBackEnd::kGrid && kind >= 30 && kind <= 32)
        return 0;
    if (Capture.attr) Capture.attr(kind, layer, colour, static_cast<ObjectId>(value));
    if (Capture.state != kCaptureActive) return 0;
    switch (Capture.backEnd) {
        case CaptureBackEnd::kExport: {
            const int layerColour = LayerColourOf(layer);
            // A negative layer colour drops what follows: no record is written, and ExportPolygon
            // leaves out polygons while currentColour is -1. The next attribute on a layer with a
            // usable colour lifts this.
            if (layerColour < 0) {
                Capture.currentColour = -1;
                return 0;
            }
            int written = colour == kColourByLayer ? layerColour : colour;
            // Colour 0 is replaced by 7 because the renderer paints its outlines, or the fills in
            // mode 2, in colour 0.
            if (written == 0) written = 7;
            // One tag byte and 12 bytes of data. The renderer reads the colour at byte 4 of those
            // 12, so the order and the widths here have to match ReadRecord.
            const bool ok = Write8(1) && Write16(kind) && Write16(layer) && Write16(written) && Write16(0) &&
                            Write32(value);
            Capture.currentColour = written;
            return ok ? 0 : 1;
        }
        case CaptureBackEnd::kScanline:
            ScanAttrRecord(1, kind, layer, colour, value);
            return 0;
        case CaptureBackEnd::kGrid:
            return CaptureGridAttribute(kind, layer, colour, value);
    }
    return 0;
}

void CaptureAttrOutput(int kind, int layer, int colour, ObjectId reference) {
    CaptureAttrHook(kind, layer, colour, static_cast<std::int32_t>(reference));
}

int CaptureEndHook(int kind) {
    // The saved end function is called first, whatever the state. On the scanline back end the
    // answer is then that of the recording, otherwise the saved function's own.
    const int result = Capture.end ? Capture.end(kind) : 0;
    if (Capture.state == kCaptureActive && Capture.backEnd == CaptureBackEnd::kScanline)
        return ScanAttrRecord(0, kind, 0, 0, 0);
    return result;
}

namespace {

int GridPolygonCapture(void* report);

int ExportPolygon(const CapturePolygon& polygon, bool surface) {
    // A polygon on a layer that is not shown counts as handled, not as a failure.
    if (Capture.currentColour < 0) return 0;
    const int count = static_cast<int>(polygon.vertices.size());
    // The count carries the surface flag in its sign: 4 for four points with a plane, -4 for four
    // points without. The shade byte and a zero byte fill the four-byte head.
    bool ok = Write8(2) && Write16(surface ? count : -count) && Write8(surface ? polygon.shade : 0) && Write8(0);
    ++Capture.polygonCount;
    double z0 = 0.0, fx = 0.0, fy = 0.0;
    for (int i = 0; i < count && ok; ++i) {
        const CaptureVertex& v = polygon.vertices[static_cast<std::size_t>(i)];
        const double depth = PlaneDepthAt(polygon.plane, v.x, v.y);
        // Polygons without a surface have a zero plane, so their depth would pull the range
        // towards 0 and waste depth steps.
        if (surface) {
            Capture.depthMin = std::min(Capture.depthMin, depth);
            Capture.depthMax = std::max(Capture.depthMax, depth);
        }
        const double ox = CaptureGrid.stepX > 0 ? static_cast<double>(v.x) / CaptureGrid.stepX
                                                : static_cast<double>(v.x) * -CaptureGrid.stepX;
        const double oy = CaptureGrid.stepY > 0 ? static_cast<double>(v.y) / CaptureGrid.stepY
                                                : static_cast<double>(v.y) * -CaptureGrid.stepY;
        // The file keeps whole pixels, so the part cut off the first vertex is remembered and put
        // back through the plane's constant below.
        if (i == 0) {
            z0 = depth;
            fx = ox - std::trunc(ox);
            fy = oy - std::trunc(oy);
        }
        // Output pixels are kept to 0..0x7FFF so that bit 0x8000 only ever marks a not-drawn edge.
        auto clamp = [](double c) { return static_cast<std::int32_t>(std::clamp(std::trunc(c), 0.0, 32767.0)); };
        std::int32_t x = clamp(ox);
        if (v.flags & kCaptureEdgeNotDrawn) x |= 0x8000;
        ok = Write32(x) && Write32(clamp(oy));
    }
    if (ok && surface) {
        // Slopes per capture unit become slopes per output pixel. With a step of 4 units per pixel
        // a slope of 0.5 becomes 2; with a step of -4, four pixels per unit, it becomes 0.125.
        auto scaled = [](double a, std::int16_t step) { return step > 0 ? a * step : a / -step; };
        const double a = scaled(polygon.plane[0], CaptureGrid.stepX);
        const double b = scaled(polygon.plane[1], CaptureGrid.stepY);
        // c is the depth at the truncated first pixel. For a first vertex at pixel 12.25 with
        // depth 10 and slope 2, c = 10 + 2 * 0.25 = 10.5, and the reader's c - a * (x - 12) gives
        // 10 again at 12.25.
        const double c = a * fx + b * fy + z0;
        // The polygon argument is this same buffer when called from CapturePolygonHook, so both
        // slopes must be read before the plane is overwritten.
        CapturePolygon& buffer = CaptureBufferPolygon();
        buffer.plane[0] = a;
        buffer.plane[1] = b;
        buffer.plane[2] = c;
        ok = WriteDouble(a) && WriteDouble(b) && WriteDouble(c);
    }
    return ok ? 0 : 1;
}

}  // namespace

int CapturePolygonHook(const CaptureSurface* surface, int count, CaptureInputVertex* vertices) {
    if (Capture.state != kCaptureActive) return 1;
    // The grid hangs a polygon on the current attribute record, so that record must exist and be
    // in memory. A polygon that comes before the first attribute is refused with 1.
    if (Capture.backEnd == CaptureBackEnd::kGrid && (count < 1 || CaptureRecordSeal(g_recordOffset) != 0)) return 1;
    const int prepared = CapturePolygonPrepare(surface, count, vertices);
    // -1 is passed on for a surface with coordinates that are not finite. A result of 1 means
    // there is nothing to draw, for instance outside the window, and counts as success.
    if (prepared == -1) return -1;
    if (prepared == 1) return 0;
    if (prepared != 0) return 1;
    CapturePolygon& polygon = CaptureBufferPolygon();
    // Shade 0 is the mark for no surface; PlaneFromSurface gives real surfaces 1 to 255.
    const bool hasSurface = polygon.shade != 0;
    switch (Capture.backEnd) {
        case CaptureBackEnd::kExport:
            return ExportPolygon(polygon, hasSurface) == 0 ? 0 : 1;
        case CaptureBackEnd::kScanline:
            ScanPolygonAdd(&polygon, surface);
            return 0;
        case CaptureBackEnd::kGrid:
            return GridPolygonCapture(Capture.report);
    }
    return 0;
}

int CapturePolygonOrientation(int count, const CaptureInputVertex* vertices) {
    // Twice the signed area by the shoelace sum: 1 for anticlockwise, 0 for clockwise, -1 when a
    // coordinate is not finite. The corners (0,0), (1,0), (1,1) sum to 1 and give 1; a zero area,
    // as for a line, also gives 1.
    double area = 0.0;
    for (int i = 0; i < count; ++i) {
        const CaptureInputVertex& a = vertices[i];
        const CaptureInputVertex& b = vertices[(i + 1) % count];
        if (!std::isfinite(a.x) || !std::isfinite(a.y)) return -1;
        area += a.x * b.y - b.x * a.y;
    }
    return area < 0.0 ? 0 : 1;
}

namespace {

void CollectStart(void*, double x, double y, int penA, int penB) {
    // A start is a move, so the piece arriving here is marked as not drawn. The surface bit is
    // taken over from the pen value, the drawn state is not.
    g_collected.push_back({x, y, kCaptureEdgeNotDrawn | (penA & kCaptureNoSurface), penB});
}
void CollectPiece(void*, double x, double y, int penA, int penB) {
    // A piece of no length adds no vertex.
    if (!g_collected.empty() && g_collected.back().x == x && g_collected.back().y == y) return;
    g_collected.push_back({x, y, penA, penB});
}

// The plane step: the depth plane in capture units and the shade code; false for a surface seen edge-on.
bool PlaneFromSurface(const CaptureSurface& s, double plane[3], int* shade) {
    // Setting x = cx / scaleX - originX into the plane equation gives the three values stored
    // below. The shade follows the tilt: 255 for a surface facing the viewer, 128 when |c| is half
    // the norm, and 1 as the lower limit so that it cannot be mistaken for no surface.
    const double a = s.plane[0], b = s.plane[1], c = s.plane[2], d = s.plane[3];
    const double norm = std::sqrt(a * a + b * b + c * c);
    if (!(norm > 0.0) || !std::isfinite(norm) || std::fabs(c) <= norm * 1e-9) return false;
    // Display x = cx / scaleX - originX: z = -(A x + B y + D) / C = -(a cx + b cy + c).
    plane[0] = a / (c * Capture.scaleX);
    plane[1] = b / (c * Capture.scaleY);
    plane[2] = (d - a * Capture.originX - b * Capture.originY) / c;
    *shade = std::clamp(static_cast<int>(std::lround(1.0 + 254.0 * std::fabs(c) / norm)), 1, 255);
    return true;
}

}  // namespace

int CapturePolygonPrepare(const CaptureSurface* surface, int count, CaptureInputVertex* vertices) {
    if (count < 1 || !vertices) return 1;
    // The input index travels with each vertex through the clipping, so that a clipped vertex can
    // still name its source.
    for (int i = 0; i < count; ++i) vertices[i].position = i;
    const int orientation = CapturePolygonOrientation(count, vertices);
    if (orientation != 0 && orientation != 1 && surface) return -1;
    const bool forward = orientation == 1;
    // Walks the vertices anticlockwise whichever way they were given. Later steps then meet one
    // orientation, but flags have to be moved because an input vertex describes the edge that
    // leaves it in input order.
    auto at = [&](int k) -> CaptureInputVertex& { return vertices[forward ? k : count - 1 - k]; };

    // The window test: stops at the first vertex inside.
    const double t = kCaptureWindowTolerance;
    const double* w = Capture.window;
    // The box is complete only when no vertex lies inside, since the loop stops at the first hit;
    // it is used in that case alone.
    double box[4] = {INFINITY, -INFINITY, INFINITY, -INFINITY};
    int start = -1;
    for (int k = 0; k < count; ++k) {
        const CaptureInputVertex& p = at(k);
        box[0] = std::min(box[0], p.x);
        box[1] = std::max(box[1], p.x);
        box[2] = std::min(box[2], p.y);
        box[3] = std::max(box[3], p.y);
        if (p.x >= w[0] - t && p.x <= w[1] + t && p.y >= w[2] - t && p.y <= w[3] + t) {
            start = k;
            break;
        }
    }
    if (start < 0) {
        if (!surface) return 1;
        // A surface with no vertex in the window may still cross or cover it, so it goes to the
        // clipper unless its box misses the window entirely.
        if (box[0] >= w[1] || box[2] >= w[3] || box[1] <= w[0] || box[3] <= w[2]) return 1;
        start = 0;
    }

    CapturePolygon& polygon = CaptureBufferPolygon();
    polygon.link = 0;
    polygon.shade = 0;
    bool hasSurface = false;
    if (surface) hasSurface = PlaneFromSurface(*surface, polygon.plane, &polygon.shade);
    if (!hasSurface) {
        polygon.plane[0] = polygon.plane[1] = polygon.plane[2] = 0.0;
        polygon.shade = 0;
    }
    const std::int32_t noSurface = hasSurface ? 0 : kCaptureNoSurface;

    // Clip the outline to the capture window through the vector stream; the collecting writer keeps the
    // points (clipping may add up to six).
    g_collected.clear();
    g_collected.reserve(static_cast<std::size_t>(count) + 6);
    // The display length of one capture unit on the coarser axis. The clipping tolerance is tied
    // to it, so it follows the capture resolution and not the drawing's size.
    const double unit = std::max(1.0 / std::fabs(Capture.scaleX), 1.0 / std::fabs(Capture.scaleY));
    const double tolerance = unit * kCaptureClipFactor;
    const double diagonal = std::hypot(w[1] - w[0], w[3] - w[2]);
    const double divisor = tolerance > 0.0 && diagonal > 0.0 ? diagonal / tolerance : 0.0;
    VectorStreamBegin(w[0], w[2], w[1], w[3], divisor, VectorStreamWriter{&CollectStart, &CollectPiece, nullptr});
    // The walk begins at a vertex inside the window when there is one and takes count steps, so it
    // also returns along the closing edge.
    for (int step = 1; step <= count; ++step) {
        const int from = (start + step - 1) % count;
        const int to = (start + step) % count;
        const CaptureInputVertex& a = at(from);
        const CaptureInputVertex& b = at(to);
        // The input flag of the edge a -> b sits on a going forward, on b when reversed.
        const std::int32_t edgeFlags = (forward ? a.flags : b.flags) & kCaptureEdgeNotDrawn;
        VectorStreamSegment(edgeFlags | noSurface, a.position, a.x, a.y, b.x, b.y);
    }
    VectorStreamEnd();

    std::vector<Collected>& c = g_collected;
    if (c.empty()) return 1;
    // Without this step a closed outline would carry its first point twice, and the closing edge
    // would be lost as a move.
    if (c.size() >= 2 && c.back().x == c.front().x && c.back().y == c.front().y) {
        // The closing point repeats the first, which the stream reached by a move: the first takes the
        // piece that arrives at it, drawn or not, and the input position of that piece's start.
        c.front().arriving = c.back().arriving;
        c.front().position = c.back().position;
        c.pop_back();
    }
    const std::size_t n = c.size();
    if (n == 1 && (c[0].arriving & kCaptureEdgeNotDrawn)) return 1;
    polygon.vertices.assign(n, CaptureVertex{});
    polygon.depths.assign(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        // Vertex i's flags describe the edge from it: the piece that arrives at the next point.
        const Collected& next = c[(i + 1) % n];
        CaptureVertex& v = polygon.vertices[i];
        // The clipper reports how each point was reached, while a CaptureVertex describes the edge
        // that leaves it, so the flags are shifted by one. Parts along the window border that the
        // stream reached by a move become edges that are not drawn.
        v.flags = (next.arriving & kCaptureEdgeNotDrawn) | noSurface;
        v.x = static_cast<std::int32_t>(std::lround((c[i].x + Capture.originX) * Capture.scaleX));
        v.y = static_cast<std::int32_t>(std::lround((c[i].y + Capture.originY) * Capture.scaleY));
        v.position = next.position;
        // Depths are taken at the rounded coordinates, so they agree with what later tests compute
        // from the stored vertices.
        polygon.depths[i] = PlaneDepthAt(polygon.plane, v.x, v.y);
    }
    // With two vertices the edge back runs over the same line, so it is marked as not drawn and
    // the line goes out once.
    if (n == 2 && !(polygon.vertices[0].flags & kCaptureEdgeNotDrawn))
        polygon.vertices[1].flags |= kCaptureEdgeNotDrawn;
    return 0;
}

// ---- Grid back end: attribute records ------------------------------------------------------------------------

CaptureAlternateLayerFn CaptureAlternateLayerSet(CaptureAlternateLayerFn fn) {
    CaptureAlternateLayerFn const old = g_alternate;
    // Null puts the lookup by name back, so g_alternate can be called without a check.
    g_alternate = fn ? fn : &AlternateByName;
    return old;
}

int CaptureAlternateLayer(int layer) {
    return g_alternate(layer);
}

std::int32_t CaptureRecordCurrent() {
    return g_recordOffset;
}

std::int32_t CaptureRecordHead() {
    return g_chainHead;
}

void CaptureRecordFlush() {
    // Does nothing when the store is already up to date. A failed write ends the program, because
    // the chain could not be followed afterwards.
    if (!g_held) return;
    if (RecordWrite(g_recordOffset, g_record) != 0) FatalErrorExit("%s", kCaptureFatalText);
    g_held = false;
}

int CaptureRecordSeal(std::int32_t offset) {
    // Makes sure there is a record in memory that can take polygons under the attributes of the
    // record at offset. It refuses when there is no record yet or when offset lies beyond the
    // current one.
    if (Capture.state != kCaptureActive || g_recordOffset == 0 || offset > g_recordOffset) return 1;
    if (g_held && offset == g_recordOffset) return 0;
    if (!g_held && RecordRead(g_recordOffset, &g_record) != 0) return 1;
    // The current record is linked to a new tail and written out; the new one copies the
    // attributes of the record at offset but starts with no successor and no polygons. This also
    // happens for the current record itself after a flush, so what a replay has already passed is
    // not added to.
    const std::int32_t made = CaptureStoreReserve(kAttrRecordSize);
    g_record.next = made;
    if (RecordWrite(g_recordOffset, g_record) != 0) return 1;
    if (offset != g_recordOffset && RecordRead(offset, &g_record) != 0) FatalErrorExit("%s", kCaptureFatalText);
    g_record.next = 0;
    g_record.pending = 0;
    g_recordOffset = made;
    g_held = true;
    return 0;
}

int CaptureGridAttribute(int kind, int layer, int colour, std::int32_t value) {
    if (!GridBackEnd()) return 1;
    if (kind == 4) return 0;
    const int alternate = CaptureAlternateLayer(layer);
    // These kinds change layer or colour within an entity and keep its reference and flags. Kinds
    // 3 and 25 make a vertex record, and the rest, apart from 4, start an entity.
    const bool keeps = kind == 5 || (kind >= 12 && kind <= 16) || kind == 26 || kind == 27;
    const bool vertexKind = kind == 3 || kind == 25;
    const bool startsRecord = !keeps && !vertexKind;  // 1, 2 and the kinds taken as 1
    bool reuse = false;
    // Without a record in memory there is no entity to go on with, so only a kind that starts one
    // is accepted. The old tail is read back because its next field is filled in below.
    if (!g_held) {
        if (!startsRecord) return 1;
        if (g_recordOffset != 0 && RecordRead(g_recordOffset, &g_record) != 0) return 1;
    } else if (g_record.pending == 0 && !(kind == 3 && !(g_record.flags & kRecordVertex))) {
        reuse = true;
    }
    std::uint8_t flags = 0;
    if (kind == 2) {
        flags = kRecordHeader;
    } else if (vertexKind) {
        flags = kRecordVertex;
    } else if (keeps) {
        // Nothing that a record stores has changed, so the current one serves on and the chain
        // stays short.
        if (g_record.layer == layer && g_record.alternate == alternate && g_record.colour == colour) return 0;
        flags = g_record.flags;
        value = g_record.value;
    }
    std::int32_t offset = g_recordOffset;
    // A tail that has no polygons is overwritten in place, except that the first kind 3 after a
    // record without the vertex flag gets its own: the replay must still meet the header.
    // Otherwise a new record is linked behind the old one.
    if (!reuse) {
        offset = CaptureStoreReserve(kAttrRecordSize);
        if (g_recordOffset != 0) {
            g_record.next = offset;
            // The flush writes to g_recordOffset, so the old tail has to go out before that offset
            // moves on.
            g_held = true;
            CaptureRecordFlush();
        } else {
            g_chainHead = offset;
        }
    }
    g_record = AttrRecord{0, value, static_cast<std::int16_t>(layer), static_cast<std::int16_t>(alternate),
                          static_cast<std::int16_t>(colour), 0, flags};
    g_recordOffset = offset;
    g_held = true;
    return 0;
}

// ---- Grid back end: binning --------------------------------------------------------------------------------------

namespace {

// Depth comparisons: a polygon hides a point when its depth there is greater by more than this fraction.
constexpr double kDepthTolerance = 1e-9;
// The half offset of the point test and the midpoint factor of the edge walk.
constexpr double kHalfOffset = 0.5;
constexpr double kMidpointFactor = 0.5;
constexpr int kWorkBreakLimit = 75;

bool InFront(double depth, double other) {
    // The tolerance grows with the depth but does not fall below 1e-9. Surfaces that share an edge
    // or a plane therefore do not hide each other through rounding.
    return CompareWithTolerance(depth, other, kDepthTolerance * std::max(1.0, std::fabs(other))) > 0;
}

bool PointInPolygon(const CapturePolygon& q, double x, double y) {
    bool inside = false;
    const std::size_t n = q.vertices.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const double xi = q.vertices[i].x, yi = q.vertices[i].y;
        const double xj = q.vertices[j].x, yj = q.vertices[j].y;
        // Each edge crossed to the right of the point flips the answer. The first half is false
        // for horizontal edges, so the division is not reached with a zero divisor.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
}

// The crossing of segments p0-p1 and q0-q1 (rounded to capture units) → false when they do not meet.
bool SegmentCrossing(const CaptureVertex& p0, const CaptureVertex& p1, const CaptureVertex& q0,
                     const CaptureVertex& q1, std::int32_t out[2]) {
    const double rx = p1.x - p0.x, ry = p1.y - p0.y, sx = q1.x - q0.x, sy = q1.y - q0.y;
    // Parallel segments are reported as not meeting. For (0,0)-(10,0) and (4,-2)-(4,2) the value
    // is 40, t is 0.4 and u is 0.5, which gives the point (4,0).
    const double denom = rx * sy - ry * sx;
    if (denom == 0.0) return false;
    const double qpx = q0.x - p0.x, qpy = q0.y - p0.y;
    const double t = (qpx * sy - qpy * sx) / denom;
    const double u = (qpx * ry - qpy * rx) / denom;
    // The ends of the first segment are excluded and those of the second included, so a crossing
    // exactly at an end of the entering edge is not recorded.
    if (t <= 0.0 || t >= 1.0 || u < 0.0 || u > 1.0) return false;
    out[0] = static_cast<std::int32_t>(std::lround(p0.x + t * rx));
    out[1] = static_cast<std::int32_t>(std::lround(p0.y + t * ry));
    return true;
}

// What BinCrossing needs about the edge that is entering a cell; polygon is the caller's own copy,
// not the shared buffer.
struct BinContext {
    CapturePolygon* polygon;
    std::int32_t offset;
    int edge;
    std::int32_t cellOffset;
    void* report;
    int result;
};

// Records the crossings of the entering edge with one edge already in the cell (each crossing once: in the
// cell that holds it), on whichever edge lies behind the other polygon there.
int BinCrossing(void* context, std::int32_t other, std::int16_t edge) {
    auto* b = static_cast<BinContext*>(context);
    // Edges of the same polygon do not hide one another, and an edge number of -1 stands for a
    // covering entry, which has no edge to cross.
    if (other == b->offset || edge < 0) return 0;
    if (CapturePolygonLoad(other) != 0) return -1;
    // The polygon buffer holds the other polygon; nothing loads another one until it is written back.
    CapturePolygon& q = CaptureBufferPolygon();
    CapturePolygon& p = *b->polygon;
    const std::size_t pn = p.vertices.size(), qn = q.vertices.size();
    const CaptureVertex& p0 = p.vertices[static_cast<std::size_t>(b->edge)];
    const CaptureVertex& p1 = p.vertices[(static_cast<std::size_t>(b->edge) + 1) % pn];
    const CaptureVertex& q0 = q.vertices[static_cast<std::size_t>(edge)];
    const CaptureVertex& q1 = q.vertices[(static_cast<std::size_t>(edge) + 1) % qn];
    std::int32_t point[2];
    if (!SegmentCrossing(p0, p1, q0, q1, point)) return 0;
    // Two long edges may share several cells. Accepting the crossing only in the cell that
    // contains it keeps it from being counted twice.
    if (CaptureCellAddress(point[0], point[1]) != b->cellOffset) return 0;
    const double dp = PlaneDepthAt(p.plane, point[0], point[1]);
    const double dq = PlaneDepthAt(q.plane, point[0], point[1]);
    const std::int32_t pStart[2] = {p0.x, p0.y}, pEnd[2] = {p1.x, p1.y};
    const std::int32_t qStart[2] = {q0.x, q0.y}, qEnd[2] = {q1.x, q1.y};
    // The split goes on the farther edge, the one that passes behind the other polygon. The other
    // must have at least three vertices, as a line hides nothing. At equal depth neither edge is
    // split.
    if (qn >= 3 && InFront(dq, dp) &&
        CaptureSplitPointAdd(&p, b->offset, b->edge, point, qStart, qEnd, b->report) != 0)
        return -1;
    if (pn >= 3 && InFront(dp, dq) && CaptureSplitPointAdd(&q, other, edge, point, pStart, pEnd, b->report) != 0)
        return -1;
    return 0;
}

// The binning step: enters (polygon, edge) into the cell at (column, row).
int BinCell(int column, int row, CapturePolygon* polygon, std::int32_t offset, int edge, void* report) {
    const std::int32_t cellOffset =
        CaptureGrid.base + (row * CaptureGrid.cellsPerRow + column) * kCaptureCellSize;
    CaptureCell& cell = CaptureCellBuffer();
    if (CaptureCellRead(cellOffset, &cell) != 0) return -1;
    if (edge >= 0) {
        BinContext context{polygon, offset, edge, cellOffset, report, 0};
        // The cell is walked before the new edge is added, so a pair of edges is compared when the
        // later one arrives.
        if (CaptureCellWalk(0, &context, &BinCrossing, nullptr) < 0) return -1;
    } else {
        // The covering polygon with the greatest depth over the cell's corners keeps the cell.
        const double x0 = static_cast<double>(column) * CaptureGrid.cellWidth;
        const double y0 = static_cast<double>(row) * CaptureGrid.cellHeight;
        double least = INFINITY;
        // k runs over the four corners, bit 0 choosing the column side and bit 1 the row side.
        // Depth is linear over a plane, so the least corner value is the farthest point of the
        // polygon within the cell.
        for (int k = 0; k < 4; ++k)
            least = std::min(least, PlaneDepthAt(polygon->plane, x0 + (k & 1) * CaptureGrid.cellWidth,
                                                 y0 + (k >> 1) * CaptureGrid.cellHeight));
        if (CaptureCellRead(cellOffset, &cell) != 0) return -1;
        // With least depths of 3 and 5 the polygon with 5 stays. A point with a depth below
        // coverDepth is then behind that polygon anywhere in the cell, which CapturePointHidden
        // uses as a short cut.
        if (cell.coverPolygon == 0 || least > cell.coverDepth) {
            cell.coverPolygon = offset;
            cell.coverDepth = least;
            if (CaptureCellWrite(cellOffset, cell) != 0) return -1;
        }
    }
    return CaptureCellAddEntry(cellOffset, offset, static_cast<std::int16_t>(edge));
}

}  // namespace

int CapturePolygonRasterise(CapturePolygon* polygon, std::int32_t offset, void* report) {
    const CaptureGridParams& g = CaptureGrid;
    const int n = static_cast<int>(polygon->vertices.size());
    // Positions outside the grid, which the window margin allows, are put into the border cells.
    auto columnOf = [&](double x) { return std::clamp(static_cast<int>(std::floor(x / g.cellWidth)), 0, g.cellsPerRow - 1); };
    auto rowOf = [&](double y) { return std::clamp(static_cast<int>(std::floor(y / g.cellHeight)), 0, g.cellsPerColumn - 1); };
    // Per cell: entered by an edge at all, and by which edge last (each edge enters a cell once).
    const std::size_t cells = static_cast<std::size_t>(g.cellsPerColumn) * static_cast<std::size_t>(g.cellsPerRow);
    std::vector<char> touched(cells, 0);
    std::vector<int> mark(cells, -1);
    const int edges = n == 1 ? 1 : n;
    for (int e = 0; e < edges; ++e) {
        const CaptureVertex& a = polygon->vertices[static_cast<std::size_t>(e)];
        const CaptureVertex& b = polygon->vertices[static_cast<std::size_t>((e + 1) % n)];
        const int r0 = rowOf(std::min(a.y, b.y)), r1 = rowOf(std::max(a.y, b.y));
        for (int r = r0; r <= r1; ++r) {
            // The edge's x range within this cell row.
            double ylo = std::max<double>(std::min(a.y, b.y), static_cast<double>(r) * g.cellHeight);
            // Example with cells of 100 by 100 and an edge from (0,50) to (200,250): row 0 covers
            // x 0 to 50, row 1 covers 50 to 150 and row 2 covers 150 to 200, so the columns
            // entered are 0, then 0 and 1, then 1 and 2.
            double yhi = std::min<double>(std::max(a.y, b.y), static_cast<double>(r + 1) * g.cellHeight);
            // The border rows also take the parts of the edge beyond the grid, to match the
            // clamping in rowOf.
            if (r == 0) ylo = std::min(a.y, b.y);
            if (r == g.cellsPerColumn - 1) yhi = std::max(a.y, b.y);
            double xlo, xhi;
            if (a.y == b.y) {
                xlo = std::min(a.x, b.x);
                xhi = std::max(a.x, b.x);
            } else {
                const double xa = a.x + (ylo - a.y) * (b.x - a.x) / (b.y - a.y);
                const double xb = a.x + (yhi - a.y) * (b.x - a.x) / (b.y - a.y);
                xlo = std::min(xa, xb);
                xhi = std::max(xa, xb);
            }
            for (int c = columnOf(xlo); c <= columnOf(xhi); ++c) {
                const std::size_t k = static_cast<std::size_t>(r) * static_cast<std::size_t>(g.cellsPerRow) +
                                      static_cast<std::size_t>(c);
                if (mark[k] == e) continue;
                mark[k] = e;
                touched[k] = 1;
                if (BinCell(c, r, polygon, offset, e, report) != 0) return -1;
            }
        }
    }
    // Points and lines have no inside, so they cover no cells.
    if (n < 3) return 0;
    // Cells no edge passes through whose centre lies inside are covered.
    for (int r = 0; r < g.cellsPerColumn; ++r)
        for (int c = 0; c < g.cellsPerRow; ++c) {
            if (touched[static_cast<std::size_t>(r) * static_cast<std::size_t>(g.cellsPerRow) +
                        static_cast<std::size_t>(c)])
                continue;
            // No edge passes through this cell, so it lies wholly inside or wholly outside and its
            // centre can answer for it.
            const double cx = (c + 0.5) * g.cellWidth, cy = (r + 0.5) * g.cellHeight;
            if (PointInPolygon(*polygon, cx, cy) && BinCell(c, r, polygon, offset, -1, report) != 0) return -1;
        }
    return 0;
}

int CapturePolygonLink(std::int32_t offset, void* report) {
    CapturePolygon polygon = CaptureBufferPolygon();  // kept aside: binning loads other polygons
    // The polygon goes to the front of the record's list, so the replay meets the polygons of one
    // record in reverse order of capture.
    polygon.link = g_record.pending;
    g_record.pending = offset;
    // It has to be in the store before binning starts, because the binning works with its offset
    // and loads other polygons into the shared buffer. Polygons without a surface are stored but
    // not binned: they neither hide nor are hidden.
    if (CapturePolygonStore(polygon, offset) != 0) FatalErrorExit("%s", kCaptureFatalText);
    const int result = polygon.shade != 0 ? CapturePolygonRasterise(&polygon, offset, report) : 0;
    CaptureBufferPolygon() = polygon;
    return result != 0 ? 1 : 0;
}

namespace {

int GridPolygonCapture(void* report) {
    // The space reserved depends on the vertex count left by CapturePolygonPrepare, so the
    // prepared polygon must still be in the buffer.
    const int count = static_cast<int>(CaptureBufferPolygon().vertices.size());
    return CapturePolygonLink(CaptureStoreReserve(CapturePolygonRecordSize(count)), report);
}

// ---- Replay

struct ReplayState {
    // What the output has been told so far; -1 means nothing yet. entity stays -1 until a piece of
    // the entity is visible, so a wholly hidden entity sends neither attributes nor ends.
    std::int32_t header = -1, entity = -1, vertex = -1;
    std::int32_t layer = -1, colour = -1;
};

struct PointTest {
    double depth, x, y;
    int result;
    bool counting;
    std::vector<std::int32_t> seen;
};

int PointVisit(void* context, std::int32_t polygon, std::int16_t edge) {
    auto* t = static_cast<PointTest*>(context);
    // A polygon has one entry in a cell for each of its edges there, but it may hide the point
    // only once.
    if (std::find(t->seen.begin(), t->seen.end(), polygon) != t->seen.end()) return 0;
    t->seen.push_back(polygon);
    if (CapturePolygonLoad(polygon) != 0) return -1;
    const CapturePolygon& q = CaptureBufferPolygon();
    if (q.vertices.size() < 3 || (q.vertices[0].flags & kCaptureNoSurface)) return 0;
    // A covering entry, edge -1, contains the whole cell, so the outline test is needed for edge
    // entries only.
    if (edge >= 0 && !PointInPolygon(q, t->x, t->y)) return 0;
    if (!InFront(PlaneDepthAt(q.plane, t->x, t->y), t->depth)) return 0;
    ++t->result;
    // When counting, the walk must see the whole cell; in the test mode one hiding polygon is
    // enough, and 1 stops it.
    return t->counting ? 0 : 1;
}

// Counts output and point tests since the last look for a user break.
int g_work = 0;

}  // namespace

int CapturePointHidden(double x, double y, const double plane[3]) {
    const bool testMode = (VisibilityOptions & kVisibilityTestMode) != 0;
    const auto ix = static_cast<std::int32_t>(x + kHalfOffset);
    const auto iy = static_cast<std::int32_t>(y + kHalfOffset);
    double depth = PlaneDepthAt(plane, x, y);
    // In the test mode the point is moved nearer by the depth change over half a unit in both
    // directions, so rounding does not let a neighbouring surface hide it. Slopes of 0.2 and 0.4
    // add 0.3.
    if (testMode) depth += kHalfOffset * (std::fabs(plane[0]) + std::fabs(plane[1]));
    CaptureCell& cell = CaptureCellBuffer();
    if (CaptureCellRead(CaptureCellAddress(ix, iy), &cell) != 0) {
        ConsolePrint(MsgTextOr(190, 1, "\nThe grid cell at %d,%d cannot be read.\n"), ix, iy);
        return -1;
    }
    // Enough for a yes or no answer. The normal mode needs the number of hiding polygons, so it
    // has to walk the cell even here.
    if (testMode && cell.coverPolygon != 0 && cell.coverDepth > depth) return 1;
    PointTest test{depth, x, y, 0, !testMode, {}};
    // The walk goes through the shared cell buffer, so the contents read above are kept and put
    // back afterwards.
    const CaptureCell held = cell;
    const int walked = CaptureCellWalk(0, &test, &PointVisit, &PointVisit);
    CaptureCellBuffer() = held;
    if (walked < 0) return -1;
    return test.result;
}

namespace {

void EmitVector(int x1, int y1, int x2, int y2) {
    if (Capture.vector) Capture.vector(1, x1, y1, x2, y2);
}

void EmitAttributes(const AttrRecord& record, ReplayState* r, int layer, int colour) {
    // Attributes go out just before a visible piece, and only those that differ from what was last
    // sent. A vertex record stands for its header's entity, so the header is sent first, followed
    // by its end, and then the vertex. A change of layer or colour alone goes out as kind 5.
    const std::int32_t entity = (record.flags & kRecordVertex) ? r->header : record.value;
    if (entity != r->entity) {
        if (Capture.attr)
            Capture.attr((record.flags != 0) ? 2 : 1, layer, colour, static_cast<ObjectId>(entity));
        if ((record.flags & kRecordVertex) && Capture.end) Capture.end(2);
        r->entity = entity;
        r->layer = layer;
        r->colour = colour;
        r->vertex = -1;
        ++g_work;
    }
    if ((record.flags & kRecordVertex) && record.value != r->vertex) {
        if (Capture.attr) Capture.attr(3, layer, colour, static_cast<ObjectId>(record.value));
        r->vertex = record.value;
        r->layer = layer;
        r->colour = colour;
        ++g_work;
    }
    if (layer != r->layer || colour != r->colour) {
        if (Capture.attr) Capture.attr(5, layer, colour, static_cast<ObjectId>(record.value));
        r->layer = layer;
        r->colour = colour;
        ++g_work;
    }
}

double ToOutput(double v, std::int16_t step) {
    return CaptureToOutput(v, step);
}

}  // namespace

int CaptureVectorSplit(const CapturePolygon& polygon, int vertex, int nextVertex, int* state, void* replay,
                       const void* recordPointer) {
    auto* r = static_cast<ReplayState*>(replay);
    const AttrRecord& record = *static_cast<const AttrRecord*>(recordPointer);
    const bool testMode = (VisibilityOptions & kVisibilityTestMode) != 0;
    if (CaptureSplitCounter.total != 0) {
        if (CaptureSplitCounter.total >= 25) ConsolePrint("\n");
        CaptureSplitCounter = CaptureSplitProgress{0, 0};
    }
    const CaptureVertex& v = polygon.vertices[static_cast<std::size_t>(vertex)];
    const CaptureVertex& nv = polygon.vertices[static_cast<std::size_t>(nextVertex)];
    // An edge without a surface has no split points and goes out whole, since nothing hides it.
    const bool noSurface = (v.flags & kCaptureNoSurface) != 0;
    const bool notDrawn = (v.flags & kCaptureEdgeNotDrawn) != 0;
    if (notDrawn && (testMode || noSurface)) return 0;
    std::vector<std::int32_t> values;
    if (!noSurface && CaptureSplitPoints(polygon, vertex, &values) != 0) return -1;
    // A split point holds its distance along the edge, measured as |dx| + |dy|, and its sign tells
    // whether a hiding polygon begins (+1) or ends (-1). Negative values are shifted by one so
    // that distance 0 can have both signs: -1 means 0 and -6 means 5.
    auto distance = [](std::int32_t value) { return value < 0 ? -1 - value : value; };
    std::stable_sort(values.begin(), values.end(),
                     [&](std::int32_t a, std::int32_t b) { return distance(a) < distance(b); });
    const int n = static_cast<int>(values.size());
    if (notDrawn) {
        // Walked only to keep the count.
        for (std::int32_t value : values) *state += value < 0 ? -1 : 1;
        return 0;
    }
    // 64 bits are needed for distance times dx below. On an edge from (0,0) to (30,10) the length
    // is 40, and a split at distance 20 lies at (15,5).
    const std::int64_t dx = static_cast<std::int64_t>(nv.x) - v.x, dy = static_cast<std::int64_t>(nv.y) - v.y;
    const std::int64_t length = std::llabs(dx) + std::llabs(dy);
    std::int32_t sx = v.x, sy = v.y;
    int ox = static_cast<int>(ToOutput(sx, CaptureGrid.stepX)), oy = static_cast<int>(ToOutput(sy, CaptureGrid.stepY));
    int curX = ox, curY = oy;
    const int altColour = record.alternate >= 0 ? std::abs(LayerColourOf(record.alternate)) : 0;
    for (int i = 0; i <= n; ++i) {
        // The split point at the end of a piece changes the count for the next piece, so the old
        // value is kept for this one.
        const int stateBefore = *state;
        std::int32_t ex, ey;
        if (i < n) {
            const std::int32_t value = values[static_cast<std::size_t>(i)];
            const std::int32_t dist = distance(value);
            if (!testMode) *state += value < 0 ? -1 : 1;
            ex = v.x + DivRoundSigned(dist * dx, length);
            ey = v.y + DivRoundSigned(dist * dy, length);
        } else {
            ex = nv.x;
            ey = nv.y;
        }
        const int oex = static_cast<int>(ToOutput(ex, CaptureGrid.stepX));
        const int oey = static_cast<int>(ToOutput(ey, CaptureGrid.stepY));
        int hidden;
        if (testMode) {
            hidden = 0;
            // The test mode does not trust the running count and asks at the midpoint of each
            // piece instead; such a test weighs as much as five outputs in g_work.
            if (!noSurface) {
                const double mx = kMidpointFactor * static_cast<double>(static_cast<std::uint32_t>(sx) + static_cast<std::uint32_t>(ex));
                const double my = kMidpointFactor * static_cast<double>(static_cast<std::uint32_t>(sy) + static_cast<std::uint32_t>(ey));
                hidden = CapturePointHidden(mx, my, polygon.plane);
                if (hidden < 0) return -1;
                g_work += 5;
            }
        } else {
            // The count in force along this piece (before the split point that ends it).
            hidden = stateBefore;
        }
        int layer = record.layer, colour = record.colour;
        bool drawn = true;
        // A hidden piece moves to the alternate layer and its colour, or is left out when the
        // record has no alternate. A layer colour may be negative, hence the absolute value above.
        if (hidden != 0) {
            layer = record.alternate;
            colour = altColour;
            drawn = record.alternate >= 0;
        }
        // Splitting can leave pieces shorter than a pixel, which are dropped. An unsplit edge that
        // falls on one pixel is still sent, so tiny geometry stays visible as a dot.
        if (drawn && n != 0 && oex == curX && oey == curY) drawn = false;
        if (drawn) {
            EmitAttributes(record, r, layer, colour);
            EmitVector(curX, curY, oex, oey);
            ++g_work;
        }
        // The position moves on even when the piece was not drawn, so the next visible piece
        // starts at its own split point.
        curX = oex;
        curY = oey;
        sx = ex;
        sy = ey;
    }
    // Asking for a break at each piece would be slow, so it is done once per 75 units of work. The
    // answer 1 tells the callers to stop without an error.
    if (g_work >= kWorkBreakLimit) {
        g_work = 0;
        if (CheckUserBreak()) return 1;
    }
    return 0;
}

int CapturePolygonEdges(const CapturePolygon& polygon, void* replayState, const void* recordPointer) {
    auto* replay = static_cast<ReplayState*>(replayState);
    const AttrRecord& record = *static_cast<const AttrRecord*>(recordPointer);
    const bool testMode = (VisibilityOptions & kVisibilityTestMode) != 0;
    int state = 0;
    const bool noSurface = polygon.vertices.empty() || (polygon.vertices[0].flags & kCaptureNoSurface);
    if (!testMode && !noSurface) {
        // Counts the polygons in front of the first vertex. CaptureVectorSplit then carries the
        // count from edge to edge, which is why the edges must be taken in order and none left
        // out.
        state = CapturePointHidden(polygon.vertices[0].x, polygon.vertices[0].y, polygon.plane);
        if (state < 0) return -1;
    }
    const int n = static_cast<int>(polygon.vertices.size());
    for (int i = 0; i < n; ++i) {
        const int result = CaptureVectorSplit(polygon, i, (i + 1) % n, &state, replay, &record);
        if (result != 0) return result;
    }
    return 0;
}

int CapturePolygonsResolve(void* replayState, const void* recordPointer) {
    const AttrRecord& record = *static_cast<const AttrRecord*>(recordPointer);
    for (std::int32_t at = record.pending; at != 0;) {
        if (CapturePolygonLoad(at) != 0) return -1;
        // A copy, because the visibility tests load other polygons into the shared buffer and the
        // link is read after them.
        const CapturePolygon polygon = CaptureBufferPolygon();
        const int result = CapturePolygonEdges(polygon, replayState, &record);
        if (result != 0) return result;
        at = polygon.link;
    }
    return 0;
}

namespace {

void SendEnd(int kind) {
    if (Capture.end) Capture.end(kind);
}

}  // namespace

int CaptureReplay(int restart) {
    if (Capture.state != kCaptureActive) return 1;
    if (Capture.backEnd == CaptureBackEnd::kScanline) {
        ScanCaptureRun(Capture.report);
        return 0;
    }
    if (Capture.backEnd != CaptureBackEnd::kGrid) return 0;
    // The loop reads records from the store, so the one in memory must be written first.
    CaptureRecordFlush();
    std::int32_t at = g_chainHead;
    bool skipFirst = false;
    // A resumed walk enters at the last record reached to learn its header again, leaves out its
    // polygons and goes on with the records behind it.
    if (!restart && g_lastReached != 0) {
        at = g_lastReached;
        skipFirst = true;
    }
    ReplayState replay;
    g_work = 0;
    AttrRecord record;
    int result = 0;
    while (at != 0) {
        if (RecordRead(at, &record) != 0) {
            result = 1;
            break;
        }
        const bool vertexRecord = (record.flags & kRecordVertex) != 0;
        // Ends are sent when the next record shows that something is over: 1 closes a plain
        // entity, 2 a header, 3 a vertex and 4 the whole entity with vertices. If nothing has been
        // sent for the entity there is nothing to close.
        if (replay.entity != -1) {
            if (replay.header != -1) {
                if (vertexRecord) {
                    if (replay.vertex == -1)
                        SendEnd(2);
                    else if (replay.vertex != record.value)
                        SendEnd(3);
                } else if (record.value != replay.header) {
                    SendEnd(replay.vertex != -1 ? 3 : 2);
                    SendEnd(4);
                }
            } else if (record.value != replay.entity) {
                SendEnd(1);
            }
        }
        if (!vertexRecord) {
            replay.header = (record.flags & kRecordHeader) ? record.value : -1;
            // Forgetting the old entity makes EmitAttributes announce the new one with its first
            // visible piece.
            if (record.value != replay.entity) replay.entity = -1;
        }
        if (!skipFirst) {
            const int resolved = CapturePolygonsResolve(&replay, &record);
            // An error gives 1, while a user break stops the walk and leaves the result at 0.
            if (resolved < 0) result = 1;
            if (resolved != 0) {
                g_lastReached = at;
                break;
            }
        }
        skipFirst = false;
        g_lastReached = at;
        at = record.next;
    }
    // No further record will close the last entity, so it is closed here, also after a break or an
    // error.
    if (replay.entity != -1) {
        if (replay.header != -1) {
            SendEnd(replay.vertex != -1 ? 3 : 2);
            SendEnd(4);
        } else {
            SendEnd(1);
        }
    }
    return result;
}

// ---- The capture command -----------------------------------------------------------------------------------------

int CaptureCommandRun(void (*draw)(void* context), void* context, void (*render)(PagedFile* exportFile)) {
    Viewport* const v = CurrentViewport;
    if (!v) return 1;
    const OutputAttrFn savedAttr = OutputAttr;
    const OutputEndFn savedEnd = OutputEnd;
    const std::int16_t savedKind = v->viewKind;
    v->viewKind = 2;
    OutputAttr = &CaptureAttrOutput;
    OutputEnd = &CaptureEndHook;
    // The saved functions are handed over as the capture's outputs. The replay therefore reaches
    // them directly, even though the global hooks have been put back by then.
    int result = CaptureControl(1, savedAttr, savedEnd, OutputVector, nullptr);
    if (result == 0 && draw) draw(context);
    OutputAttr = savedAttr;
    OutputEnd = savedEnd;
    v->viewKind = savedKind;
    if (result == 0) {
        if (Capture.backEnd == CaptureBackEnd::kExport) {
            // Tag 3 is not one that ReadRecord knows as data, so it ends the reading. The render
            // must run before CaptureAbort, which discards the file.
            Write8(3);
            if (render) render(Capture.exportFile);
        } else {
            result = CaptureReplay(1);
        }
    }
    // Called after a failed start too: the capture is then idle, and the call answers 1 and leaves
    // it idle.
    const int stopped = CaptureAbort();
    return (result != 0 || stopped != 0) ? 1 : 0;
}

// ---- Progress ------------------------------------------------------------------------------------------------------

namespace {
int g_stepShown = 0;
}  // namespace

void RenderProgress(int step) {
    if (step == 0) {
        g_stepShown = 0;
        return;
    }
    // Steps only move forward, so repeated reports of one step print once until step 0 starts the
    // count again.
    if (step <= g_stepShown) return;
    const char* text = step == 1 ? MsgTextOr(192, 1, "Preparing") : MsgTextOr(192, 2, "Rendering");
    ConsolePrint(MsgTextOr(192, 3, "%s"), text);
    if (g_stepShown == 0) ConsolePrint("%s", MsgTextOr(192, 4, "...\n"));
    g_stepShown = step;
}

// ---- Support-file registry ---------------------------------------------------------------------------------------

namespace {

struct SupportFile {
    std::string key, setting, defaultName;
    std::int32_t value = 0;
};
std::vector<SupportFile> g_supportFiles;
constexpr std::size_t kSupportGrowth = 10;

int SupportLoadNone(const char*, const char*, std::int32_t) {
    return 1;
}
SupportFileLoadFn g_supportLoad = &SupportLoadNone;

}  // namespace

SupportFileLoadFn SupportFileLoadSet(SupportFileLoadFn fn) {
    SupportFileLoadFn const old = g_supportLoad;
    g_supportLoad = fn ? fn : &SupportLoadNone;
    return old;
}

int SupportFileRegister(const char* name, const char* setting, const char* defaultName, std::int32_t value) {
    const std::size_t prefix = std::strlen(kSupportFilePrefix);
    // Only names that begin with the prefix, in upper or lower case, are taken; others give 1. The
    // key is kept without the prefix, and SupportFileLoadByName expects it in that form.
    if (!name || std::strlen(name) < prefix || strncasecmp(name, kSupportFilePrefix, prefix) != 0) return 1;
    const char* key = name + prefix;
    SupportFile* entry = nullptr;
    // An entry with the same key is overwritten, so registering twice replaces the values instead
    // of adding a second entry. An entry with an empty key counts as free.
    for (SupportFile& f : g_supportFiles)
        if (f.key.empty() || strcasecmp(f.key.c_str(), key) == 0) {
            entry = &f;
            break;
        }
    if (!entry) {
        if (g_supportFiles.size() == g_supportFiles.capacity())
            g_supportFiles.reserve(g_supportFiles.size() + kSupportGrowth);
        g_supportFiles.emplace_back();
        entry = &g_supportFiles.back();
    }
    entry->key = key;
    entry->setting = setting ? setting : "";
    entry->defaultName = defaultName ? defaultName : "";
    entry->value = value;
    return 0;
}

int SupportFileLoadByName(const char* name) {
    // 1 means nothing was loaded: no entries, no name or no match. On a match the answer is that
    // of the installed load function, which is also 1 until one is set.
    if (g_supportFiles.empty() || !name || !*name) return 1;
    for (const SupportFile& f : g_supportFiles)
        if (!f.key.empty() && strcasecmp(f.key.c_str(), name) == 0)
            return g_supportLoad(f.setting.c_str(), f.defaultName.c_str(), f.value);
    return 1;
}

int SupportFileCount() {
    return static_cast<int>(g_supportFiles.size());
}

void SupportFileRegistryClear() {
    g_supportFiles.clear();
}

// ---- Chain sets ----------------------------------------------------------------------------------------------------

ViewportSetNode* ViewportSetOfChain() {
    ViewportSetNode* set = nullptr;
    // Each addition returns the set to go on with, so the result has to replace the old pointer.
    // An empty chain gives null.
    for (Viewport* v = ActiveChainHead; v; v = v->chainNext) set = ViewportSetWith(set, v);
    return set;
}

void ViewportChainFromSet(ViewportSetNode* set) {
    // Both heads are cleared first, so viewports outside the set leave the active chain. A null or
    // empty set leaves both chains empty.
    ActiveChainHead = nullptr;
    SecondaryChainHead = nullptr;
    Viewport* last = nullptr;
    for (int i = 0; set && i < set->count; ++i) {
        Viewport* const v = set->viewports[i];
        if (!v) continue;
        // The old link is cut before the viewport is appended; otherwise the last one would still
        // lead into the previous chain.
        v->chainNext = nullptr;
        if (last)
            last->chainNext = v;
        else
            ActiveChainHead = v;
        last = v;
    }
}

}  // namespace drafter
