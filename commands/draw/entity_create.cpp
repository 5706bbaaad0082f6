// The second stage of the entity-creation dispatch (entity_create.h).
#include "commands/draw/entity_create.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "commands/draw/attribute_definition.h"
#include "commands/common/entity_prep.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/legacy_ids.h"
#include "database/tables/legacy_table.h"
#include "entities/shape.h"
#include "foundation/char_class.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/small_services.h"
#include "geometry/transform34.h"
#include "geometry/view_services.h"
#include "input/input_services.h"
#include "input/line_input.h"
#include "input/point_input.h"
#include "input/value_readers.h"

namespace drafter {

namespace {

// Texts of the routines (group 160, ours from 5).
const char* Text(int item, const char* fallback) {
    return MsgTextOr(kEntityCreateGroup, item, fallback);
}

double g_traceWidth = 0.05;
double g_shapeSize = 1.0;

InputRequest Request(std::uint32_t flags, const char* prompt, const char* keywords) {
    InputRequest request{};
    request.flags = flags | kInputCallerPrompt | (keywords ? kInputKeywords : 0u);
    request.keywords = keywords;
    request.prompt = PromptTextFormat(prompt, nullptr);
    return request;
}

std::uint32_t Flags3D() {
    return InputDrawingIs2D() ? 0u : kInput3D;
}

// A point from the last point (rubber band) or, for the first, on its own.
int ReadPoint(const char* prompt, const char* keywords, bool fromLast, Point3* out, std::uint32_t extra = 0) {
    InputRequest request = Request(Flags3D() | extra, prompt, keywords);
    return fromLast ? InputGetPointFromLast(&request, out) : InputGetPoint(&request, out);
}

// A UCS point in the plane of the current UCS (the frame traces, solids and shapes keep): x, y and the
// elevation in z.
Point3 ToPlane(const Point3& ucs) {
    Point3 plane;
    TransformPoint(&plane, &ucs, &UcsTransforms()->userToWorld[0], 1);
    return plane;
}

// Appends the record; a refusal ends the routine with the command failed.
bool Append() {
    if (EntityAppendAndDraw() < 0) {
        CommandErrorFlag() = 1;
        return false;
    }
    return true;
}

// ---- Lines ------------------------------------------------------------------------------------------------

constexpr int kLineKeyClose = 1;
constexpr int kLineKeyUndo = 2;
// A closed figure needs this many segments before Close joins it.
constexpr int kLineCloseMinimum = 2;

bool AppendLine(const Point3& a, const Point3& b) {
    EntityNewOfType(kTypeCodeLine);
    EntityRecord().P1 = a;
    EntityRecord().P2 = b;
    return Append();
}

// ---- Quadrilaterals ----------------------------------------------------------------------------------------

// Fills the record's four corners (UCS points) as a trace or solid keeps them: plane x and y, one elevation.
void QuadCorners(EntityTypeCode type, const Point3 corners[4]) {
    EntityNewOfType(type);
    LegacyEntityRecord& r = EntityRecord();
    Point3* fields[4] = {&r.P1, &r.P2, &r.P3, &r.P4};
    for (int i = 0; i < 4; ++i) {
        const Point3 plane = ToPlane(corners[i]);
        *fields[i] = Point3(plane.x, plane.y, 0.0);
        r.Elevation = plane.z;
    }
}

}  // namespace

double& TraceWidthDefault() {
    return g_traceWidth;
}
double& ShapeSizeDefault() {
    return g_shapeSize;
}

void DispatchPairMessage(long a, long b) {
    char* buffer = PromptBuffer();
    FormatToBufferN(buffer, kPromptBufferSize, Text(kEntityCreatePair, "%ld %ld\n"), a, b);
    MessagePrint(buffer);
}

void LineCommand() {
    std::vector<Point3> points;
    std::vector<ObjectId> made;
    Point3 p;
    for (;;) {
        const int got = ReadPoint(Text(5, "From point"), nullptr, false, &p, kInputAllowEmpty);
        if (got == kInputOk) break;
        if (got == kInputEmpty) {
            // An empty answer continues from the last point given.
            p = InputLastPoint();
            if (p.x != PointUnset().x) break;
            continue;
        }
        return;
    }
    points.push_back(p);
    InputLastPointSet(p);
    for (;;) {
        const char* prompt = points.size() > kLineCloseMinimum ? Text(6, "To point or [Close/Undo]")
                                                                : Text(7, "To point or [Undo]");
        const int got = ReadPoint(prompt, Text(8, "Close Undo"), true, &p, kInputAllowEmpty | kInputRubberBand);
        if (got == kInputOk) {
            if (!AppendLine(points.back(), p)) return;
            made.push_back(EntityLast(0));
            points.push_back(p);
            InputLastPointSet(p);
        } else if (got == kLineKeyClose) {
            if (made.size() < static_cast<std::size_t>(kLineCloseMinimum)) {
                MessagePrint(Text(9, "A closed figure needs two segments first.\n"));
                continue;
            }
            IgnoreResult(AppendLine(points.back(), points.front()));
            InputLastPointSet(points.front());
            return;
        } else if (got == kLineKeyUndo) {
            if (made.empty()) {
                MessagePrint(Text(10, "Nothing left to undo.\n"));
                continue;
            }
            IgnoreResult(EntityEraseToggle(made.back()));
            made.pop_back();
            points.pop_back();
            InputLastPointSet(points.back());
        } else {
            return;  // empty or cancelled: the segments drawn stay
        }
    }
}

void PointCommand() {
    Point3 p;
    if (ReadPoint(Text(11, "Point"), nullptr, false, &p) != kInputOk) return;
    EntityNewOfType(kTypeCodePoint);
    EntityRecord().P1 = p;
    IgnoreResult(Append());
}

void ShapeCommand() {
    char name[kShapeNameBufferSize];
    std::int16_t number = 0;
    ObjectId style = kNullObjectId;
    for (;;) {
        PromptTextCompose(Text(12, "Shape name"), nullptr);
        const int status = InputReadLineStatus(kLineKindWord);
        InputStateGet().inputPending = 0;
        if (status != 0) return;
        StrCopyBounded(name, InputStateGet().line, kShapeNameMaxLength);
        StrUpperInPlace(name);
        if (ShapeFindByName(name, &number, &style) == 0) break;
        ConsolePrint(Text(13, "Shape %s is not in a loaded shape file.\n"), name);
        CommandErrorFlag() = 1;
        if (InputScriptIsRunning()) return;
    }
    Point3 at;
    if (ReadPoint(Text(14, "Start point"), nullptr, false, &at) != kInputOk) return;
    char defaultText[64];
    std::snprintf(defaultText, sizeof defaultText, "%.6g", g_shapeSize);
    double size = g_shapeSize;
    InputLastPointSet(at);
    InputRequest sizeRequest{};
    sizeRequest.flags = kInputCallerPrompt | kInputBasePoint | kInputAllowEmpty;
    sizeRequest.prompt = PromptTextFormat(Text(15, "Height"), defaultText);
    const int gotSize = InputGetDistance(&sizeRequest, &size);
    if (gotSize == kInputEmpty) size = g_shapeSize;
    else if (gotSize != kInputOk) return;
    // A shape has a size: a negative one is taken as its length, zero keeps the default.
    size = size == 0.0 ? g_shapeSize : std::fabs(size);
    double rotation = 0.0;
    InputRequest angleRequest{};
    angleRequest.flags = kInputCallerPrompt | kInputAllowEmpty;
    angleRequest.prompt = PromptTextFormat(Text(16, "Rotation angle"), "0");
    const int gotAngle = InputGetAngle(&angleRequest, &rotation);
    if (gotAngle == kInputEmpty) rotation = 0.0;
    else if (gotAngle != kInputOk) return;
    EntityNewOfType(kTypeCodeShape);
    LegacyEntityRecord& r = EntityRecord();
    const Point3 plane = ToPlane(at);
    r.TextPoint = Point3(plane.x, plane.y, 0.0);
    r.Elevation = plane.z;
    r.TextHeight = size;
    r.Rotation = rotation;
    r.ShapeNumber = number;
    r.ShapeStyleIndex = static_cast<std::int16_t>(IndexFromObjectId(style, kLegacyKindTextStyle));
    if (Append()) g_shapeSize = size;
}

// Solids: first and second corner, then third and fourth repeatedly; each further quadrilateral starts from
// the last edge (the previous third and fourth). An empty fourth corner repeats the third (a triangle).
void SolidCommand() {
    Point3 c[4];
    if (ReadPoint(Text(17, "First point"), nullptr, false, &c[0]) != kInputOk) return;
    InputLastPointSet(c[0]);
    if (ReadPoint(Text(18, "Second point"), nullptr, true, &c[1]) != kInputOk) return;
    for (;;) {
        InputLastPointSet(c[1]);
        if (ReadPoint(Text(19, "Third point"), nullptr, true, &c[2], kInputAllowEmpty) != kInputOk) return;
        InputLastPointSet(c[2]);
        const int got = ReadPoint(Text(20, "Fourth point"), nullptr, true, &c[3], kInputAllowEmpty);
        if (got == kInputEmpty) c[3] = c[2];
        else if (got != kInputOk) return;
        QuadCorners(kTypeCodeSolid, c);
        if (!Append()) return;
        c[0] = c[2];
        c[1] = c[3];
    }
}

// The left (+1) or right (-1) corner at joint b of the centre line a-b-c: where the two sides of the
// trace at half the width meet (a mitre); at an end (c null) or a straight joint, square across b.
Point3 TraceCorner(const Point3& a, const Point3& b, const Point3* c, double half, int side) {
    const double d1x = b.x - a.x, d1y = b.y - a.y;
    const double l1 = std::hypot(d1x, d1y);
    const double n1x = -d1y / l1 * half * side, n1y = d1x / l1 * half * side;
    if (c) {
        const double d2x = c->x - b.x, d2y = c->y - b.y;
        const double l2 = std::hypot(d2x, d2y);
        const double n2x = -d2y / l2 * half * side, n2y = d2x / l2 * half * side;
        const double cross = d1x * d2y - d1y * d2x;
        if (l2 > 0.0 && std::fabs(cross) > 1e-12 * l1 * l2) {
            // (b + n1) + t d1 = (b + n2) + s d2
            const double ex = n2x - n1x, ey = n2y - n1y;
            const double t = (ex * d2y - ey * d2x) / cross;
            return Point3(b.x + n1x + t * d1x, b.y + n1y + t * d1y, b.z);
        }
    }
    return Point3(b.x + n1x, b.y + n1y, b.z);
}

// Traces: the width, then the centre line point by point. A segment is appended when the next point (or
// the end) fixes its far edge, the mitre of the two sides; each segment starts from the last one's edge.
void TraceCommand() {
    double width = g_traceWidth;
    char defaultText[64];
    std::snprintf(defaultText, sizeof defaultText, "%.6g", g_traceWidth);
    InputRequest widthRequest{};
    widthRequest.flags = kInputCallerPrompt | kInputAllowEmpty;
    widthRequest.prompt = PromptTextFormat(Text(21, "Trace width"), defaultText);
    const int gotWidth = InputGetDistance(&widthRequest, &width);
    if (gotWidth == kInputEmpty) width = g_traceWidth;
    else if (gotWidth != kInputOk) return;
    width = std::fabs(width);
    g_traceWidth = width;
    const double half = width / 2.0;
    Point3 a, b, c;
    if (ReadPoint(Text(5, "From point"), nullptr, false, &a) != kInputOk) return;
    InputLastPointSet(a);
    // The second point (a point on the first is asked again).
    for (;;) {
        if (ReadPoint(Text(22, "To point"), nullptr, true, &b, kInputAllowEmpty) != kInputOk) return;
        if (std::hypot(b.x - a.x, b.y - a.y) > 0.0) break;
    }
    InputLastPointSet(b);
    // The start edge, square across the first point.
    Point3 edge[2] = {TraceCorner(b, a, nullptr, half, -1), TraceCorner(b, a, nullptr, half, 1)};
    for (;;) {
        const int got = ReadPoint(Text(22, "To point"), nullptr, true, &c, kInputAllowEmpty);
        const bool more = got == kInputOk;
        if (more && std::hypot(c.x - b.x, c.y - b.y) == 0.0) continue;
        const Point3 corners[4] = {edge[0], edge[1], TraceCorner(a, b, more ? &c : nullptr, half, 1),
                                   TraceCorner(a, b, more ? &c : nullptr, half, -1)};
        QuadCorners(kTypeCodeTrace, corners);
        if (!Append() || !more) return;
        edge[0] = corners[2];
        edge[1] = corners[3];
        a = b;
        b = c;
        InputLastPointSet(b);
    }
}

// Faces: four corners (an empty fourth repeats the third); "Invisible" before a corner hides the edge that
// starts at it. Each further face starts from the last edge (the previous fourth and third corners).
void Face3dCommand() {
    Point3 c[4];
    std::int16_t hidden = 0;
    static const char* const kPrompts[4] = {"First point", "Second point", "Third point", "Fourth point"};
    int from = 0;
    for (;;) {
        for (int i = from; i < 4; ++i) {
            for (;;) {
                const bool mayEnd = i == 3 || (from == 2 && i == 2);
                const int got = ReadPoint(Text(17 + i, kPrompts[i]), Text(23, "Invisible"), i > 0, &c[i],
                                          mayEnd ? kInputAllowEmpty : 0u);
                if (got == 1) {
                    hidden = static_cast<std::int16_t>(hidden | (1 << i));
                    continue;
                }
                if (got == kInputEmpty && i == 3) {
                    c[3] = c[2];
                    break;
                }
                if (got != kInputOk) return;
                InputLastPointSet(c[i]);
                break;
            }
        }
        EntityNewOfType(kTypeCodeFace);
        LegacyEntityRecord& r = EntityRecord();
        r.P1 = c[0];
        r.P2 = c[1];
        r.P3 = c[2];
        r.P4 = c[3];
        r.CurveKind = hidden;
        if (!Append()) return;
        const Point3 third = c[2], fourth = c[3];
        c[0] = fourth;
        c[1] = third;
        hidden = 0;
        from = 2;
    }
}

void EntityCreateDispatch() {
    const EntityTypeCode type = EntityRecord().TypeCode;
    switch (type) {
        case kTypeCodeLine:
        case kTypeCodeOldLine:
            return LineCommand();
        case kTypeCodePoint:
            return PointCommand();
        case kTypeCodeShape:
            return ShapeCommand();
        case kTypeCodeText:
            return TextContinuationRun();
        case kTypeCodeTrace:
            return TraceCommand();
        case kTypeCodeSolid:
            return SolidCommand();
        case kTypeCodeFace:
            return Face3dCommand();
        default:
            // 5, 6, 10 and every type without a routine.
            ConsolePrint(Text(kEntityCreateNoRoutine, "No object of type %d can be created here.\n"),
                         static_cast<int>(type));
            CommandErrorFlag() = 1;
            return;
    }
}

}  // namespace drafter
