// The polyline commands.
#include "commands/draw/polyline_commands.h"

#include <cmath>
#include <string>
#include <vector>

#include "commands/draw/arc_circle.h"
#include "commands/common/entity_prep.h"
#include "database/tables/header_vars.h"
#include "display/entity_redraw.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/undo_log.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/unit_format.h"
#include "geometry/plane_helpers.h"
#include "geometry/scalar_math.h"
#include "geometry/tolerance.h"
#include "geometry/transform34.h"
#include "geometry/view_services.h"
#include "input/input_services.h"
#include "input/line_input.h"
#include "input/point_input.h"
#include "input/value_readers.h"

namespace drafter {

namespace {

// The keywords of the segment loop by their number in the interactive list (15, 5).
constexpr int kKeyArc = 1;
constexpr int kKeyLine = 2;
constexpr int kKeyClose = 3;
constexpr int kKeyHalfwidth = 4;
constexpr int kKeyUndo = 5;
constexpr int kKeyWidth = 6;
// The boundary list (15, 35) has no width keywords: its numbers in the interactive list's terms.
constexpr int kBoundaryKeys[] = {0, kKeyArc, kKeyLine, kKeyClose, kKeyUndo};

// The widths: half the ending width is the first half-width's default; half-widths are stored doubled.
constexpr double kHalf = 0.5;
constexpr double kTwice = 2.0;

// POLYLINE3D: close needs three vertices, undo two.
constexpr int kClose3dMinimum = 3;
constexpr int kUndo3dMinimum = 2;

const char* Text(int group, int item, const char* fallback) {
    return MsgTextOr(group, item, fallback);
}

std::string DistanceText(double value) {
    char text[kFormatRealBufferSize];
    FormatReal(0, text, &value, kFormatRealDefaultWidth);
    return text;
}

double Angle2(const Point3& from, const Point3& to) {
    const double a[2] = {from.x, from.y};
    const double b[2] = {to.x, to.y};
    return AngleOfLine2(a, b);
}

// Makes the bytes of a value recordable for undo: a value outside every registered region (the least-form
// settings record, a header copy not yet registered) gets a region of its own container first.
void Undoable(void* base, std::size_t size, const void* value, std::size_t length) {
    std::uint16_t region = 0, offset = 0;
    if (!UndoAddressEncode(value, length, &region, &offset)) UndoRegionRegister(base, size);
}

SpaceContinuation& Continuation() {
    return InputSpaceSettings()->continuation;
}

// Records the continuation part for undo as one piece before it changes.
void ContinuationRecord() {
    SpaceSettingsRecord* settings = InputSpaceSettings();
    Undoable(settings, sizeof *settings, &settings->continuation, sizeof settings->continuation);
    UndoRecordChange(0, &settings->continuation, sizeof settings->continuation, 1, "polyline continuation");
}

void RememberedWidthStore(double width) {
    HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
    if (!copy) return;
    double* slot = &copy->reals[kHeaderPosPolylineWidth];
    if (*slot == width) return;
    Undoable(copy->reals, sizeof copy->reals, slot, sizeof *slot);
    UndoRecordChange(0, slot, sizeof *slot, 1, "polyline width");
    *slot = width;
}

int LinetypeGenerationOn() {
    const HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
    return copy && copy->values[kHeaderPosPolylineLinetypeGen] != 0 ? 1 : 0;
}

ObjectId ReaderId() {
    return EntityReaderCurrent(&GlobalEntityReader());
}

// Erases an entity from the screen and the drawing.
void EraseEntity(ObjectId id) {
    EntityErase(id);
    if (EntityLoadById(id) != 0) return;
    CurrentEntityDbErase();
    IgnoreResult(CurrentObjectRelease());
}

// A world point and a unit world direction into the continuation record's arrays.
void StorePoint(double out[3], const Point3& p) {
    out[0] = p.x;
    out[1] = p.y;
    out[2] = p.z;
}

// The unit world direction of a UCS direction; the UCS x axis turned into world when it has no length.
Point3 WorldDirection(const Point3& ucs) {
    Vector3 in(ucs.x, ucs.y, ucs.z), out;
    if (std::hypot(ucs.x, ucs.y, ucs.z) == 0.0) in = Vector3(1.0, 0.0, 0.0);
    VectorUcsToWorld(&in, &out);
    const double length = std::hypot(out.x, out.y, out.z);
    if (length == 0.0) return Point3(1.0, 0.0, 0.0);
    return Point3(out.x / length, out.y / length, out.z / length);
}

// ---- The two-dimensional polyline's state ----------------------------------------------------------------------

struct Vertex2d {
    ObjectId id;
    Point3 ucs;        // the typed point (x, y) at the polyline's elevation
    double direction;  // the direction (UCS radians) the segment that reached it ended in
    // What the drawing holds for the segment that leaves it: the widths and the bulge.
    double startWidth;
    double endWidth;
    double bulge;
};

struct PolylineState {
    int mode = 0;
    InputRequest request{};
    int lastResult = 0;
    int vertexCount = 0;
    std::int32_t segmentMode = kPolylineSegmentLine;
    int widthFlag = 0;
    double tolerance2 = 0.0;
    ObjectId header = kNullObjectId;
    double elevation = 0.0;
    double startWidth = 0.0;
    double endWidth = 0.0;
    std::vector<Vertex2d> vertices;
    // The segment the input made ready: its end, bulge and the direction it ends in.
    Point3 next;
    double nextBulge = 0.0;
    double nextDirection = 0.0;
};
PolylineState g_pl;

// The plane coordinates of the UCS normal of a point of the UCS.
Point3 UcsToPlane(const Point3& ucs) {
    Point3 plane;
    TransformPoint(&plane, &ucs, &UcsTransforms()->userToWorld[0], 1);
    return plane;
}

// The squared tolerance: a few pixels of the current viewport, squared. Without a viewport on a display
// (a console session) the pixel is the view height over the drawing area's height.
double SquaredTolerance() {
    double pixel = 0.0;
    if (CurrentViewport) {
        pixel = std::fmin(std::fabs(CurrentViewport->unitsPerPixelX), std::fabs(CurrentViewport->unitsPerPixelY));
    } else if (const ViewportGeometry* view = CurrentViewportGeometry()) {
        pixel = std::fabs(view->viewSize) / (ScreenMaxY() + 1);
    }
    const double tolerance = pixel * kPolylineToleranceFactor;
    return tolerance * tolerance;
}

// The keyword lists and the point prompts of the loop by mode.
const char* Keywords() {
    return g_pl.mode == 0 ? Text(kPolylineGroup, 5, "Arc Line Close Halfwidth Undo Width")
                          : Text(kPolylineGroup, 35, "Arc Line Close Undo");
}
int KeywordMeaning(int number) {
    if (g_pl.mode == 0) return number;
    return number > 0 && number < static_cast<int>(sizeof kBoundaryKeys / sizeof kBoundaryKeys[0])
               ? kBoundaryKeys[number]
               : 0;
}

// Reads the next point or keyword of the loop with the rubber band from the last vertex.
int SegmentPoint(int item, const char* fallback, Point3* out) {
    InputLastPointSet(g_pl.vertices.back().ucs);
    g_pl.request = InputRequest{};
    g_pl.request.flags = kInputBasePoint | kInputAllowEmpty | kInputKeywords | kInputCallerPrompt;
    g_pl.request.keywords = Keywords();
    g_pl.request.prompt = PromptTextFormat(Text(kPolylineGroup, item, fallback), nullptr);
    const int got = InputGetPoint(&g_pl.request, out);
    if (got == kInputOk) out->z = g_pl.elevation;
    // Arc and Line switch the kind of the next segment here.
    if (got > 0 && KeywordMeaning(got) == kKeyArc) g_pl.segmentMode = kPolylineSegmentArc;
    if (got > 0 && KeywordMeaning(got) == kKeyLine) g_pl.segmentMode = kPolylineSegmentLine;
    return got;
}

// Gives the vertex its segment's widths and bulge (a vertex that holds them already is left alone: most
// segments keep the widths the vertex was appended with and have no bulge).
void VertexRewrite(Vertex2d& vertex, double startWidth, double endWidth, double bulge) {
    if (vertex.startWidth == startWidth && vertex.endWidth == endWidth && vertex.bulge == bulge) return;
    vertex.startWidth = startWidth;
    vertex.endWidth = endWidth;
    vertex.bulge = bulge;
    if (EntityLoadById(vertex.id) != 0) return;
    LegacyEntityRecord& r = EntityRecord();
    r.VertexStartWidth = startWidth;
    r.VertexEndWidth = endWidth;
    r.Bulge = bulge;
    IgnoreResult(CurrentObjectCommit());
    IgnoreResult(CurrentObjectRelease());
}

// Appends a vertex of the two-dimensional polyline at a UCS point → its id (null when refused).
ObjectId VertexAppend(const Point3& ucs, double startWidth, double endWidth) {
    EntityNewOfType(kTypeCodeVertex);
    LegacyEntityRecord& r = EntityRecord();
    const Point3 plane = UcsToPlane(ucs);
    r.Elevation = plane.z;
    r.P2 = Point3(plane.x, plane.y, 0.0);
    r.VertexFlags = 0;
    r.VertexStartWidth = startWidth;
    r.VertexEndWidth = endWidth;
    r.Bulge = 0.0;
    if (EntityAppendAndDraw() < 0) return kNullObjectId;
    return ReaderId();
}

// The segment the input made ready becomes a vertex.
void SegmentAdd() {
    Vertex2d& last = g_pl.vertices.back();
    VertexRewrite(last, g_pl.startWidth, g_pl.endWidth, g_pl.nextBulge);
    if (g_pl.startWidth != 0.0 || g_pl.endWidth != 0.0) g_pl.widthFlag = 1;
    const ObjectId id = VertexAppend(g_pl.next, g_pl.endWidth, g_pl.endWidth);
    g_pl.vertices.push_back({id, g_pl.next, g_pl.nextDirection, g_pl.endWidth, g_pl.endWidth, 0.0});
    ++g_pl.vertexCount;
    // The next segment starts with the width this one ended with.
    g_pl.startWidth = g_pl.endWidth;
}

// The closing segment from the last vertex back to the start: an arc after an arc segment when the chord
// is long enough and an arc can be made, else a straight segment.
void CloseSegment(Point3* endPoint, double* endDirection) {
    Vertex2d& last = g_pl.vertices.back();
    const Point3& start = g_pl.vertices.front().ucs;
    double bulge = 0.0;
    const double dx = start.x - last.ucs.x, dy = start.y - last.ucs.y;
    const double chord2 = dx * dx + dy * dy;
    if (g_pl.segmentMode == kPolylineSegmentArc && chord2 >= g_pl.tolerance2 &&
        PolylineTangentBulge(last.ucs, start, PolylineArcStartDirection(), &bulge) &&
        std::fabs(bulge) >= kArcBulgeTolerance) {
        *endDirection = 2.0 * Angle2(last.ucs, start) - PolylineArcStartDirection();
    } else {
        bulge = 0.0;
        g_pl.segmentMode = kPolylineSegmentLine;
        *endDirection = chord2 > 0.0 ? Angle2(last.ucs, start) : last.direction;
    }
    *endPoint = start;
    VertexRewrite(last, g_pl.startWidth, g_pl.endWidth, bulge);
}

}  // namespace

// ---- Steps -------------------------------------------------------------------------------------------------------

double PolylineRememberedWidth() {
    const HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
    return copy ? copy->reals[kHeaderPosPolylineWidth] : 0.0;
}

int PolylineTangentBulge(const Point3& start, const Point3& end, double direction, double* bulge) {
    if (std::hypot(end.x - start.x, end.y - start.y) <= kArcBulgeTolerance) return 0;
    // The bulge angle is half the turn from the start direction to the chord; a quarter turn (the start
    // direction pointing straight away from the end) has no arc.
    const double angle = NormalizeAngle((Angle2(start, end) - direction) * kArcHalfFactor);
    const double second = NormalizeAngle(-(kArcExcludedAngle * kArcExcludedFactor));
    if (std::fabs(angle - kArcExcludedAngle) < kArcAngleTolerance || std::fabs(angle - second) < kArcAngleTolerance)
        return 0;
    *bulge = std::tan(angle);
    return 1;
}

double PolylineArcStartDirection() {
    return g_pl.vertices.size() > 1 ? g_pl.vertices.back().direction : 0.0;
}

int PolylineLineSegmentInput() {
    Point3 p;
    const int got = SegmentPoint(g_pl.mode == 0 ? 12 : 36,
                                 g_pl.mode == 0 ? "Next point or [Arc/Line/Close/Halfwidth/Undo/Width]"
                                                : "Next point or [Arc/Line/Close/Undo]",
                                 &p);
    if (got != kInputOk) return got;
    const Point3& from = g_pl.vertices.back().ucs;
    g_pl.next = p;
    g_pl.nextBulge = 0.0;
    g_pl.nextDirection = std::hypot(p.x - from.x, p.y - from.y) > 0.0 ? Angle2(from, p) : PolylineArcStartDirection();
    return 0;
}

int PolylineArcSegmentInput() {
    Point3 p;
    const int got = SegmentPoint(g_pl.mode == 0 ? 13 : 37,
                                 g_pl.mode == 0 ? "End point of arc or [Arc/Line/Close/Halfwidth/Undo/Width]"
                                                : "End point of arc or [Arc/Line/Close/Undo]",
                                 &p);
    if (got != kInputOk) return got;
    const Point3& from = g_pl.vertices.back().ucs;
    const double direction = PolylineArcStartDirection();
    double bulge = 0.0;
    if (!PolylineTangentBulge(from, p, direction, &bulge)) {
        MessagePrint(Text(kPolylineGroup, 14, "No arc can end at that point.\n"));
        return kPolylineSegmentAgain;
    }
    g_pl.next = p;
    g_pl.nextBulge = std::fabs(bulge) >= kArcBulgeTolerance ? bulge : 0.0;
    // The arc ends turned by its included angle: twice the chord's turn from the start direction.
    g_pl.nextDirection = g_pl.nextBulge != 0.0 ? 2.0 * Angle2(from, p) - direction : direction;
    return 0;
}

int PolylineWidthPair(int firstItem, int secondItem, double firstDefault, double* first, double* second) {
    double values[2] = {firstDefault, 0.0};
    const int items[2] = {firstItem, secondItem};
    const char* fallbacks[2] = {firstItem == 7 ? "Starting half-width" : "Starting width",
                                secondItem == 8 ? "Ending half-width" : "Ending width"};
    for (int i = 0; i < 2; ++i) {
        if (i == 1) values[1] = values[0];
        InputLastPointSet(g_pl.vertices.back().ucs);
        InputRequest request{};
        request.flags = kInputBasePoint | kInputAllowEmpty | kInputNoNegative | kInputCallerPrompt;
        const std::string def = DistanceText(values[i]);
        request.prompt = PromptTextFormat(Text(kPolylineGroup, items[i], fallbacks[i]), def.c_str());
        double value = 0.0;
        const int got = InputGetDistance(&request, &value);
        if (got == kInputOk) {
            values[i] = std::fabs(value);
        } else if (got != kInputEmpty) {
            return kInputCancel;
        }
    }
    *first = values[0];
    *second = values[1];
    return 0;
}

void PolylineUndoVertex() {
    if (g_pl.vertices.size() < 2) return;
    EraseEntity(g_pl.vertices.back().id);
    g_pl.vertices.pop_back();
    --g_pl.vertexCount;
    // The vertex that is the last again loses the segment that left it.
    VertexRewrite(g_pl.vertices.back(), g_pl.startWidth, g_pl.endWidth, 0.0);
    InputLastPointSet(g_pl.vertices.back().ucs);
}

// ---- POLYLINE ---------------------------------------------------------------------------------------------------

ObjectId PolylineCommand(int mode) {
    g_pl = PolylineState{};
    g_pl.mode = mode;
    EntityNewOfType(kTypeCodePolyline);
    g_pl.tolerance2 = SquaredTolerance();
    // The start point (the boundary input asks with its own text): without z in a drawing in 2-D mode.
    const int flat = InputDrawingIs2D();
    g_pl.request = InputRequest{};
    g_pl.request.flags = kInputAllowEmpty | (flat ? 0u : kInput3D) | kInputCallerPrompt;
    g_pl.request.prompt = PromptTextFormat(mode > 0 ? Text(kPolylineGroup, 30, "Start point of boundary")
                                                    : Text(kPolylineGroup, 3, "Start point"),
                                           nullptr);
    double x = 0.0, y = 0.0, z = InputSpaceSettings()->elevation;
    g_pl.lastResult = InputGetPointXYZ(&g_pl.request, &x, &y, &z);
    if (g_pl.lastResult != kInputOk) return kNullObjectId;
    g_pl.elevation = flat ? InputSpaceSettings()->elevation : z;
    ElevationPush(g_pl.elevation);
    const Point3 start(x, y, g_pl.elevation);
    const Point3 startPlane = UcsToPlane(start);

    // Every width starts from the remembered width in the interactive command, from 0 otherwise.
    const double width = mode == 0 ? PolylineRememberedWidth() : 0.0;
    g_pl.startWidth = g_pl.endWidth = width;
    if (mode == 0 && InputShouldEchoPrompts()) {
        const std::string text = DistanceText(width);
        ConsolePrint(Text(kPolylineGroup, 4, "Current line-width is %s\n"), text.c_str());
    }

    // The header.
    LegacyEntityRecord& h = EntityRecord();
    h.Elevation = startPlane.z;
    h.P2 = Point3(startPlane.x, startPlane.y, 0.0);
    h.DefaultStartWidth = width;
    h.DefaultEndWidth = width;
    h.EntitiesFollow = 1;
    h.PolylineFlags = LinetypeGenerationOn() ? kPlineRecordLinetypeGen : 0;
    h.MeshCountM = h.MeshCountN = h.SmoothCountM = h.SmoothCountN = 0;
    if (EntityAppendAndDraw() < 0) {
        ElevationPop();
        return kNullObjectId;
    }
    g_pl.header = ReaderId();

    // The first vertex.
    g_pl.vertices.push_back({VertexAppend(start, width, width), start, 0.0, width, width, 0.0});
    g_pl.vertexCount = 1;
    g_pl.segmentMode = kPolylineSegmentLine;

    int closed = 0;
    for (;;) {
        const int got =
            g_pl.segmentMode == kPolylineSegmentArc ? PolylineArcSegmentInput() : PolylineLineSegmentInput();
        g_pl.lastResult = got;
        if (got == kInputOk) {
            SegmentAdd();
            continue;
        }
        if (got == kPolylineSegmentAgain) continue;
        if (got == kInputEmpty || got == kInputCancel || got <= 0 || CommandErrorFlag()) break;
        const int key = KeywordMeaning(got);
        if (key == kKeyClose) {
            if (g_pl.vertexCount > 1) {
                closed = 1;
                g_pl.widthFlag = 1;
                break;
            }
            MessagePrint(Text(kPolylineGroup, 6, "A polyline needs two vertices to be closed.\n"));
        } else if (key == kKeyHalfwidth) {
            double a = 0.0, b = 0.0;
            if (PolylineWidthPair(7, 8, g_pl.endWidth * kHalf, &a, &b) != 0) break;
            g_pl.startWidth = a * kTwice;
            g_pl.endWidth = b * kTwice;
        } else if (key == kKeyUndo) {
            if (g_pl.vertexCount > 1)
                PolylineUndoVertex();
            else
                MessagePrint(Text(kPolylineGroup, 9, "There is no vertex to take back.\n"));
        } else if (key == kKeyWidth) {
            g_pl.startWidth = g_pl.endWidth;
            double a = 0.0, b = 0.0;
            if (PolylineWidthPair(10, 11, g_pl.startWidth, &a, &b) != 0) break;
            g_pl.startWidth = a;
            g_pl.endWidth = b;
        }
        // Arc and Line were taken by the segment input; anything else asks again.
    }

    if (g_pl.vertexCount >= 2) {
        // Where and how the polyline ended.
        Point3 endPoint = g_pl.vertices.back().ucs;
        double endDirection = g_pl.vertices.back().direction;
        if (closed) CloseSegment(&endPoint, &endDirection);
        ContinuationRecord();
        SpaceContinuation& c = Continuation();
        c.lastSegmentMode = g_pl.segmentMode;
        if (closed && g_pl.segmentMode == kPolylineSegmentLine) {
            // Closed by a line: the start at the default elevation, and the direction from the last vertex
            // to the start (the UCS x axis when they coincide).
            const Point3 at(endPoint.x, endPoint.y, InputSpaceSettings()->elevation);
            Point3 world;
            PointUcsPlaneToWorld(&at, &world);
            StorePoint(c.point, world);
            const Point3& last = g_pl.vertices.back().ucs;
            StorePoint(c.direction, WorldDirection(Point3(endPoint.x - last.x, endPoint.y - last.y, 0.0)));
        } else {
            Point3 world;
            PointUcsPlaneToWorld(&endPoint, &world);
            StorePoint(c.point, world);
            StorePoint(c.direction, WorldDirection(Point3(std::cos(endDirection), std::sin(endDirection), 0.0)));
        }
        if (g_pl.widthFlag && mode == 0) RememberedWidthStore(g_pl.endWidth);

        EntityNewOfTypeRaw(kTypeCodeSeqEnd);
        IgnoreResult(EntityAppendAndDraw());
        if (EntityLoadById(g_pl.header) == 0) {
            if (closed) {
                EntityRecord().PolylineFlags = static_cast<std::int16_t>(EntityRecord().PolylineFlags | kPlineRecordClosed);
                IgnoreResult(CurrentObjectCommit());
            }
            IgnoreResult(CurrentObjectRelease());
        }
        if (g_pl.widthFlag) EntityRedraw(g_pl.header);
    } else {
        // One vertex is no polyline: the header goes again (closed out by its sequence end first).
        EntityNewOfTypeRaw(kTypeCodeSeqEnd);
        IgnoreResult(EntityAppendAndDraw());
        EraseEntity(g_pl.header);
        g_pl.header = kNullObjectId;
    }
    if (!g_pl.widthFlag && mode == 0) RememberedWidthStore(g_pl.endWidth);
    ElevationPop();
    return g_pl.header;
}

// ---- POLYLINE3D -------------------------------------------------------------------------------------------------

void Polyline3dSegment(const Point3& world) {
    SpaceContinuation& c = Continuation();
    const Point3 from(c.point[0], c.point[1], c.point[2]);
    const double dx = world.x - from.x, dy = world.y - from.y, dz = world.z - from.z;
    const double length = std::hypot(dx, dy, dz);
    if (length > 0.0) StorePoint(c.direction, Point3(dx / length, dy / length, dz / length));
    StorePoint(c.point, world);
}

namespace {

// Appends a vertex of the three-dimensional polyline at a world point → its id.
ObjectId Vertex3dAppend(const Point3& world) {
    EntityNewOfType(kTypeCodeVertex);
    LegacyEntityRecord& r = EntityRecord();
    r.P2 = world;
    r.VertexFlags = kPlineRecordVertex3d;
    if (EntityAppendAndDraw() < 0) return kNullObjectId;
    return ReaderId();
}

}  // namespace

int Polyline3dCommand() {
    InputRequest request{};
    request.flags = kInput3D | kInputCallerPrompt;
    request.prompt = PromptTextFormat(Text(kPolyline3dGroup, 1, "Start point of polyline"), nullptr);
    Point3 first;
    const int got = InputGetPoint(&request, &first);
    if (got != kInputOk) return got;

    EntityNewOfType(kTypeCodePolyline);
    EntityRecord().EntitiesFollow = 1;
    EntityRecord().PolylineFlags = kPlineRecord3d;
    if (EntityAppendAndDraw() < 0) return 0;
    const ObjectId header = ReaderId();
    Point3 firstWorld;
    PointUcsPlaneToWorld(&first, &firstWorld);
    std::vector<ObjectId> ids{Vertex3dAppend(firstWorld)};
    std::vector<Point3> points{firstWorld};

    ContinuationRecord();
    const SpaceContinuation kept = Continuation();
    Continuation().lastSegmentMode = kPolylineSegmentLine;
    StorePoint(Continuation().point, firstWorld);

    for (;;) {
        Point3 ucs;
        PointWorldToUcsPlane(&points.back(), &ucs);
        InputLastPointSet(ucs);
        request = InputRequest{};
        request.flags = kInput3D | kInputAllowEmpty | kInputKeywords | kInputBasePoint | kInputCallerPrompt;
        request.keywords = Text(kPolyline3dGroup, 2, "Close Undo");
        request.prompt = PromptTextFormat(Text(kPolyline3dGroup, 3, "Next point or [Close/Undo]"), nullptr);
        Point3 p;
        const int next = InputGetPoint(&request, &p);
        if (next == kInputOk) {
            Point3 world;
            PointUcsPlaneToWorld(&p, &world);
            Polyline3dSegment(world);
            ids.push_back(Vertex3dAppend(world));
            points.push_back(world);
        } else if (next == 1) {
            if (static_cast<int>(ids.size()) < kClose3dMinimum) {
                MessagePrint(Text(kPolyline3dGroup, 4, "A polyline needs three vertices to be closed.\n"));
                continue;
            }
            Polyline3dSegment(firstWorld);
            EntityNewOfTypeRaw(kTypeCodeSeqEnd);
            IgnoreResult(EntityAppendAndDraw());
            if (EntityLoadById(header) == 0) {
                EntityRecord().PolylineFlags = static_cast<std::int16_t>(EntityRecord().PolylineFlags | kPlineRecordClosed);
                IgnoreResult(CurrentObjectCommit());
                IgnoreResult(CurrentObjectRelease());
            }
            EntityRedraw(header);
            return 0;
        } else if (next == 2) {
            if (static_cast<int>(ids.size()) < kUndo3dMinimum) {
                MessagePrint(Text(kPolyline3dGroup, 5, "There is no vertex to take back.\n"));
                continue;
            }
            EraseEntity(ids.back());
            ids.pop_back();
            points.pop_back();
            // The vertex before is where the polyline goes on from, in the direction it was reached in.
            if (points.size() > 1) {
                StorePoint(Continuation().point, points[points.size() - 2]);
                Polyline3dSegment(points.back());
            } else {
                StorePoint(Continuation().point, points.back());
            }
            if (ids.size() > 1) EntityRedraw(ids[ids.size() - 2]);
        } else if (next == kInputCancel && ids.size() == 1) {
            // Nothing but the first point: the drawing and the continuation as they were.
            EntityNewOfTypeRaw(kTypeCodeSeqEnd);
            IgnoreResult(EntityAppendAndDraw());
            EraseEntity(header);
            InputDragImageClear();
            Continuation() = kept;
            return 0;
        } else {
            EntityNewOfTypeRaw(kTypeCodeSeqEnd);
            IgnoreResult(EntityAppendAndDraw());
            return 0;
        }
    }
}

}  // namespace drafter
