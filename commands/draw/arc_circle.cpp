// The arc and circle commands.
#include "commands/draw/arc_circle.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <string>

#include "commands/common/entity_prep.h"
#include "database/tables/header_vars.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "editing/undo_log.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "geometry/plane_helpers.h"
#include "geometry/scalar_math.h"
#include "geometry/tolerance.h"
#include "geometry/transform34.h"
#include "geometry/view_services.h"
#include "input/input_services.h"
#include "input/line_input.h"
#include "input/point_input.h"
#include "input/object_select.h"
#include "input/value_readers.h"

namespace drafter {

namespace {

constexpr int kArcGroup = 10;
constexpr int kCircleGroup = 12;

// Branch results: made, incomplete input, stopped.
constexpr int kMade = 0;
constexpr int kIncomplete = 1;
constexpr int kStopped = 2;

ArcWorkingState g_arc{};
int g_haveLast = 0;
Point3 g_lastEnd;
double g_lastDirection = 0.0;

const char* Text(int group, int item, const char* fallback) {
    return MsgTextOr(group, item, fallback);
}

std::string DefaultText(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// One request with the module's prompt (its default between the delimiters).
InputRequest Request(std::uint32_t flags, const char* prompt, const char* defaultText, const char* keywords) {
    InputRequest request{};
    request.flags = flags | kInputCallerPrompt | (keywords ? kInputKeywords : 0u);
    request.keywords = keywords;
    request.prompt = PromptTextFormat(prompt, defaultText);
    return request;
}

int ReadPoint(std::uint32_t flags, int group, int item, const char* fallback, const char* keywords, Point3* out) {
    InputRequest request = Request(flags, Text(group, item, fallback), nullptr, keywords);
    return InputGetPoint(&request, out);
}

// A distance or angle with the rubber band from base.
int ReadDistance(std::uint32_t flags, const Point3& base, const char* prompt, const char* defaultText,
                 const char* keywords, double* out) {
    InputLastPointSet(base);
    InputRequest request = Request(flags | kInputBasePoint, prompt, defaultText, keywords);
    return InputGetDistance(&request, out);
}
int ReadAngle(std::uint32_t flags, const Point3& base, const char* prompt, double* out) {
    InputLastPointSet(base);
    InputRequest request = Request(flags, prompt, nullptr, nullptr);
    return InputGetAngle(&request, out);
}
// An included angle: as typed (negative runs clockwise), without the base angle, which turns directions
// only.
int ReadIncludedAngle(const Point3& base, double* out) {
    InputLastPointSet(base);
    InputRequest request = Request(0, Text(kArcGroup, 10, "Included angle"), nullptr, nullptr);
    return InputGetAngleRaw(&request, out);
}

double AngleTo(const Point3& from, const Point3& to) {
    const double a[2] = {from.x, from.y};
    const double b[2] = {to.x, to.y};
    return AngleOfLine2(a, b);
}
double Dist(const Point3& a, const Point3& b) {
    return std::hypot(b.x - a.x, b.y - a.y);
}

// The circle through three points (x and y) → 0, or -1 when they lie on a line.
int CircleThrough(const Point3& a, const Point3& b, const Point3& c, Point3* centre, double* radius) {
    const double d = 2.0 * (a.x * (b.y - c.y) + b.x * (c.y - a.y) + c.x * (a.y - b.y));
    const double scale = std::max({Dist(a, b), Dist(b, c), Dist(a, c), 1.0});
    if (std::fabs(d) <= kArcBulgeTolerance * scale * scale) return -1;
    const double a2 = a.x * a.x + a.y * a.y, b2 = b.x * b.x + b.y * b.y, c2 = c.x * c.x + c.y * c.y;
    centre->x = (a2 * (b.y - c.y) + b2 * (c.y - a.y) + c2 * (a.y - b.y)) / d;
    centre->y = (a2 * (c.x - b.x) + b2 * (a.x - c.x) + c2 * (b.x - a.x)) / d;
    centre->z = a.z;
    *radius = Dist(*centre, a);
    return 0;
}

// The rotation of the UCS X axis in the plane frame of its normal.
double UcsRotationInPlane() {
    const Transform34& t = UcsTransforms()->userToWorld[0];
    return ArcTangent2(t.m[1][0], t.m[0][0]);
}

// The record's arc fields from a centre in UCS coordinates at the current elevation, the radius and the
// counter-clockwise angles a0 to a1 (in the UCS); endAtA1: the user's end point is at a1 (else at a0).
void ArcRecordFill(const Point3& centre, double radius, double a0, double a1, int endAtA1) {
    LegacyEntityRecord& r = EntityRecord();
    const Point3 ucs(centre.x, centre.y, InputSpaceSettings()->elevation);
    Point3 plane;
    TransformPoint(&plane, &ucs, &UcsTransforms()->userToWorld[0], 1);
    const double rotation = UcsRotationInPlane();
    r.Center = Point3(plane.x, plane.y, 0.0);
    r.Elevation = plane.z;
    r.Radius = radius;
    r.StartAngle = NormalizeAngle(a0 + rotation);
    r.EndAngle = NormalizeAngle(a1 + rotation);
    const double endAngle = endAtA1 ? a1 : a0;
    g_lastEnd = Point3(centre.x + radius * std::cos(endAngle), centre.y + radius * std::sin(endAngle), ucs.z);
    g_lastDirection = NormalizeAngle(endAtA1 ? a1 + QuarterTurn : a0 - QuarterTurn);
}

int Refuse() {
    CommandErrorFlag() = 1;
    MessagePrint(Text(kArcGroup, 30, "No arc can be made from that input.\n"));
    return kIncomplete;
}

int Append() {
    g_haveLast = 1;
    EntityAppendAndDraw();
    return kMade;
}

// End point, included angle or chord length, about a known centre from the start.
int ArcEndAboutCentre(const Point3& centre) {
    const Point3 start = g_arc.start;
    const double r = Dist(centre, start);
    if (r <= kArcBulgeTolerance) return Refuse();
    const double as = AngleTo(centre, start);
    Point3 end;
    InputLastPointSet(centre);
    int got = ReadPoint(kInputBasePoint, kArcGroup, 8, "End point of arc or [Angle/chord Length]",
                        Text(kArcGroup, 9, "Angle Length"), &end);
    if (got == kInputOk) {
        ArcRecordFill(centre, r, as, AngleTo(centre, end), 1);
        return Append();
    }
    if (got == 1) {
        double angle = 0.0;
        got = ReadIncludedAngle(start, &angle);
        if (got != kInputOk) return kStopped;
        // From the start along the chord's direction: the chord of an arc about the centre turns by a
        // quarter from the middle radius, to the left for a counter-clockwise arc and to the right for a
        // clockwise one.
        angle = std::fmod(angle, FullTurn);
        if (std::fabs(angle) <= kArcAngleTolerance) return Refuse();
        g_arc.radius = r;
        g_arc.includedAngle = angle;
        g_arc.direction = as + angle * kArcHalfFactor + (angle > 0.0 ? QuarterTurn : -QuarterTurn);
        return ArcFromIncludedAngle() == 0 ? Append() : Refuse();
    }
    if (got == 2) {
        double length = 0.0;
        got = ReadDistance(0, start, Text(kArcGroup, 11, "Length of chord"), nullptr, nullptr, &length);
        if (got != kInputOk) return kStopped;
        if (std::fabs(length) > 2.0 * r || std::fabs(length) <= kArcBulgeTolerance) return Refuse();
        double included = 2.0 * std::asin(std::fabs(length) / (2.0 * r));
        if (length < 0.0) included = FullTurn - included;
        ArcRecordFill(centre, r, as, as + included, 1);
        return Append();
    }
    return kStopped;
}

// Start, then "Centre".
int ArcKeywordSecondOne() {
    Point3 centre;
    InputLastPointSet(g_arc.start);
    if (ReadPoint(kInputBasePoint, kArcGroup, 6, "Centre point of arc", nullptr, &centre) != kInputOk)
        return kStopped;
    return ArcEndAboutCentre(centre);
}

// "Centre" first, then the start.
int ArcKeywordFirst() {
    Point3 centre;
    if (ReadPoint(0, kArcGroup, 6, "Centre point of arc", nullptr, &centre) != kInputOk) return kStopped;
    InputLastPointSet(centre);
    if (ReadPoint(kInputBasePoint, kArcGroup, 7, "Start point of arc", nullptr, &g_arc.start) != kInputOk)
        return kStopped;
    return ArcEndAboutCentre(centre);
}

// Start, then "End": centre, included angle, start direction or radius.
int ArcKeywordSecondTwo() {
    InputLastPointSet(g_arc.start);
    if (ReadPoint(kInputBasePoint, kArcGroup, 12, "End point of arc", nullptr, &g_arc.end) != kInputOk)
        return kStopped;
    if (Dist(g_arc.start, g_arc.end) <= kArcBulgeTolerance) return Refuse();
    Point3 centre;
    InputLastPointSet(g_arc.start);
    const int got = ReadPoint(kInputBasePoint, kArcGroup, 13, "Centre point of arc or [Angle/Direction/Radius]",
                              Text(kArcGroup, 14, "Angle Direction Radius"), &centre);
    if (got == kInputOk) {
        const double r = Dist(centre, g_arc.start);
        if (r <= kArcBulgeTolerance) return Refuse();
        ArcRecordFill(centre, r, AngleTo(centre, g_arc.start), AngleTo(centre, g_arc.end), 1);
        return Append();
    }
    if (got == 1) {
        double angle = 0.0;
        if (ReadIncludedAngle(g_arc.start, &angle) != kInputOk) return kStopped;
        // Negative runs clockwise; a whole turn or more keeps what is left of its last turn.
        angle = std::fmod(angle, FullTurn);
        g_arc.includedAngle = angle;
        g_arc.bulgeAngle = angle * kArcQuarterFactor;
        g_arc.bulge = std::tan(g_arc.bulgeAngle);
        return ArcBulgeBuild(2) == 0 ? Append() : Refuse();
    }
    if (got == 2) {
        double direction = 0.0;
        if (ReadAngle(0, g_arc.start, Text(kArcGroup, 15, "Tangent direction at the start point"), &direction) !=
            kInputOk)
            return kStopped;
        g_arc.direction = direction;
        return ArcFromStartEndDirection() == 0 ? Append() : kIncomplete;
    }
    if (got == 3) {
        double radius = 0.0;
        if (ReadDistance(0, g_arc.start, Text(kArcGroup, 16, "Radius of arc"), nullptr, nullptr, &radius) != kInputOk)
            return kStopped;
        const double half = Dist(g_arc.start, g_arc.end) * kArcHalfFactor;
        if (std::fabs(radius) < half || std::fabs(radius) <= kArcBulgeTolerance) return Refuse();
        double included = 2.0 * std::asin(std::min(1.0, half / std::fabs(radius)));
        if (radius < 0.0) included = FullTurn - included;
        g_arc.radius = std::fabs(radius);
        g_arc.bulgeAngle = included * kArcQuarterFactor;
        g_arc.bulge = std::tan(g_arc.bulgeAngle);
        return ArcBulgeBuild(2) == 0 ? Append() : Refuse();
    }
    return kStopped;
}

// Empty first answer: tangent from the end of the last arc.
int ArcAfterEmptyInput() {
    if (!g_haveLast) {
        MessagePrint(Text(kArcGroup, 31, "There is no arc to continue from.\n"));
        CommandErrorFlag() = 1;
        return kIncomplete;
    }
    return ArcFromStoredPoint(1) == kMade ? kMade : kIncomplete;
}

// The construction of options 4 (end point of a 3-point arc), 8 and 11 (end point tangent from a stored
// start) → 0 made.
// The end point is asked with the message of the form that runs it: (10, 5) after a start and a second
// point, (10, 17) continuing from the last arc, (10, 20) from the start point with the direction given.
int ArcConstruct(int option) {
    Point3 end;
    InputLastPointSet(option == 4 ? g_arc.second : g_arc.start);
    const int item = option == 4 ? 5 : option == 8 ? 17 : 20;
    const char* fallback = option == 4   ? "End point of arc"
                           : option == 8 ? "End point of arc (continuing from the last arc)"
                                         : "End point of arc (tangent to the start direction)";
    if (ReadPoint(kInputBasePoint, kArcGroup, item, fallback, nullptr, &end) != kInputOk) return kStopped;
    g_arc.end = end;
    if (option == 4) {
        Point3 centre;
        double r = 0.0;
        if (CircleThrough(g_arc.start, g_arc.second, g_arc.end, &centre, &r) != 0) return Refuse();
        const double cross = (g_arc.second.x - g_arc.start.x) * (g_arc.end.y - g_arc.start.y) -
                             (g_arc.second.y - g_arc.start.y) * (g_arc.end.x - g_arc.start.x);
        const double as = AngleTo(centre, g_arc.start), ae = AngleTo(centre, g_arc.end);
        if (cross > 0.0)
            ArcRecordFill(centre, r, as, ae, 1);
        else
            ArcRecordFill(centre, r, ae, as, 0);
        return kMade;
    }
    return ArcFromStartEndDirection() == 0 ? kMade : kIncomplete;
}

}  // namespace

ArcWorkingState& ArcState() {
    return g_arc;
}

int ArcLastTangent(Point3* end, double* direction) {
    if (!g_haveLast) return 0;
    if (end) *end = g_lastEnd;
    if (direction) *direction = g_lastDirection;
    return 1;
}

// ---- Shared arc steps ----------------------------------------------------------------------------------------------

int ArcBulgeBuild(int option) {
    (void)option;
    const ArcWorkingState& a = g_arc;
    if (std::fabs(a.bulge) < kArcBulgeTolerance) return -1;
    const double d = Dist(a.start, a.end);
    if (d <= kArcBulgeTolerance) return -1;
    const double chord = AngleTo(a.start, a.end);
    const double included = 4.0 * std::atan(a.bulge);
    const double radius = d / (2.0 * std::fabs(std::sin(included * kArcHalfFactor)));
    // The centre lies to the left of the chord for a counter-clockwise arc, at this signed offset.
    const double offset = d * kArcHalfFactor * (1.0 - a.bulge * a.bulge) / (2.0 * a.bulge);
    const Point3 centre((a.start.x + a.end.x) * kArcHalfFactor - std::sin(chord) * offset,
                        (a.start.y + a.end.y) * kArcHalfFactor + std::cos(chord) * offset, a.start.z);
    const double as = AngleTo(centre, a.start), ae = AngleTo(centre, a.end);
    if (a.bulge > 0.0)
        ArcRecordFill(centre, radius, as, ae, 1);
    else
        ArcRecordFill(centre, radius, ae, as, 0);
    return 0;
}

int ArcFromStartEndDirection() {
    ArcWorkingState& a = g_arc;
    a.chordDirection = AngleTo(a.start, a.end);
    a.bulgeAngle = NormalizeAngle((a.chordDirection - a.direction) * kArcHalfFactor);
    const double second = NormalizeAngle(-(kArcExcludedAngle * kArcExcludedFactor));
    if (std::fabs(a.bulgeAngle - kArcExcludedAngle) >= kArcAngleTolerance &&
        std::fabs(a.bulgeAngle - second) >= kArcAngleTolerance) {
        a.bulge = std::tan(a.bulgeAngle);
        if (std::fabs(a.bulge) >= kArcBulgeTolerance && ArcBulgeBuild(4) == 0) return 0;
    }
    // The start direction runs along the chord: no arc.
    return Refuse() ? -1 : -1;
}

int ArcFromIncludedAngle() {
    ArcWorkingState& a = g_arc;
    // The bulge is the tangent of a quarter of the angle: within one turn either way its sign gives the
    // arc's direction (negative: clockwise); beyond a turn a quarter would pass a right angle and turn the
    // sign, so whole turns go first, keeping the angle's own sign.
    a.includedAngle = std::fmod(a.includedAngle, FullTurn);
    a.bulgeAngle = a.includedAngle * kArcQuarterFactor;
    a.bulge = std::tan(a.bulgeAngle);
    a.chordDirection = a.direction;
    const double chord = std::fabs(std::sin(a.includedAngle * kArcHalfFactor) * a.radius * 2.0);
    a.end = Point3(a.start.x + chord * std::cos(a.direction), a.start.y + chord * std::sin(a.direction), a.start.z);
    if (std::fabs(a.bulge) >= kArcBulgeTolerance && ArcBulgeBuild(2) == 0) return 0;
    CommandErrorFlag() = 1;
    return -1;
}

int ArcSetStateAndBuild(const ArcWorkingState* state, int option) {
    if (state) g_arc = *state;
    return ArcConstruct(option);
}

int ArcTwoPointsGiven(int append) {
    g_arc.method = kArcMethodThreePoints;
    const int made = ArcConstruct(4);
    if (made == kMade && append) Append();
    return made;
}

int ArcFromStoredPoint(int append) {
    g_arc.start = g_lastEnd;
    g_arc.direction = g_lastDirection;
    InputSpaceSettings()->lastPoint[0] = g_lastEnd.x;
    InputSpaceSettings()->lastPoint[1] = g_lastEnd.y;
    g_arc.method = kArcMethodStored;
    const int made = ArcConstruct(8);
    if (made == kMade && append) Append();
    return made;
}

int ArcFromStartPoint(int append) {
    InputSpaceSettings()->lastPoint[0] = g_arc.start.x;
    InputSpaceSettings()->lastPoint[1] = g_arc.start.y;
    g_arc.method = kArcMethodStored;
    const int made = ArcConstruct(11);
    if (made == kMade && append) Append();
    return made;
}

// ---- The arc command -------------------------------------------------------------------------------------------------

void ArcCommand() {
    EntityNewOfType(kTypeCodeArc);
    // In a drawing in 2-D mode the start is read without z and the arc lies at the default elevation.
    const int flat = InputDrawingIs2D();
    double x = 0.0, y = 0.0, z = InputSpaceSettings()->elevation;
    InputRequest request = Request(kInputAllowEmpty | (flat ? 0u : kInput3D),
                                   Text(kArcGroup, 1, "Start point of arc or [Centre]"), nullptr,
                                   Text(kArcGroup, 2, "Centre"));
    const int first = InputGetPointXYZ(&request, &x, &y, &z);
    const double elevation = first == kInputOk && !flat ? z : InputSpaceSettings()->elevation;
    ElevationPush(elevation);
    g_arc.start = Point3(x, y, elevation);
    if (first == kInputEmpty) {
        ArcAfterEmptyInput();
    } else if (first == 1) {
        ArcKeywordFirst();
    } else if (first == kInputOk) {
        Point3 second;
        InputLastPointSet(g_arc.start);
        const int got = ReadPoint(kInputBasePoint, kArcGroup, 3, "Second point of arc or [Centre/End]",
                                  Text(kArcGroup, 4, "Centre End"), &second);
        if (got == kInputOk) {
            g_arc.second = second;
            ArcTwoPointsGiven(1);
        } else if (got == 1) {
            ArcKeywordSecondOne();
        } else if (got == 2) {
            ArcKeywordSecondTwo();
        }
    }
    ElevationPop();
}

// ---- The circle command ----------------------------------------------------------------------------------------------

double LastCircleRadius() {
    const HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
    return copy ? copy->reals[kHeaderPosLastCircleRadius] : 0.0;
}

namespace {

Point3 g_centre;
double g_radius = 0.0;

// Radius or "Diameter" about the centre.
int CircleAfterCentre() {
    const double last = LastCircleRadius();
    const std::string def = last > 0.0 ? DefaultText(last) : std::string();
    double value = 0.0;
    const std::uint32_t flags = kInputAllowEmpty | kInputNoZero | kInputNoNegative;
    int got = ReadDistance(flags, g_centre, Text(kCircleGroup, 4, "Radius of circle or [Diameter]"), def.c_str(),
                           Text(kCircleGroup, 5, "Diameter"), &value);
    if (got == kInputEmpty) {
        if (!(last > 0.0)) return kIncomplete;
        g_radius = last;
        return kMade;
    }
    if (got == kInputOk) {
        g_radius = value;
        return kMade;
    }
    if (got == 1) {
        const std::string twice = last > 0.0 ? DefaultText(2.0 * last) : std::string();
        got = ReadDistance(flags, g_centre, Text(kCircleGroup, 6, "Diameter of circle"), twice.c_str(), nullptr,
                           &value);
        if (got == kInputEmpty) {
            if (!(last > 0.0)) return kIncomplete;
            g_radius = last;
            return kMade;
        }
        if (got != kInputOk) return kStopped;
        g_radius = value * 0.5;
        return kMade;
    }
    return kStopped;
}

// "3P": three points on the circle.
int CircleKeywordOne() {
    Point3 p[3];
    for (int i = 0; i < 3; ++i) {
        if (i > 0) InputLastPointSet(p[i - 1]);
        const int got = ReadPoint(i > 0 ? kInputBasePoint : 0u, kCircleGroup, 7 + i,
                                  i == 0 ? "First point on circle" : i == 1 ? "Second point on circle"
                                                                            : "Third point on circle",
                                  nullptr, &p[i]);
        if (got != kInputOk) return kStopped;
    }
    if (CircleThrough(p[0], p[1], p[2], &g_centre, &g_radius) != 0) return kIncomplete;
    return kMade;
}

// "2P": the two ends of a diameter.
int CircleKeywordTwo() {
    Point3 a, b;
    if (ReadPoint(0, kCircleGroup, 10, "First end point of circle's diameter", nullptr, &a) != kInputOk)
        return kStopped;
    InputLastPointSet(a);
    if (ReadPoint(kInputBasePoint, kCircleGroup, 11, "Second end point of circle's diameter", nullptr, &b) != kInputOk)
        return kStopped;
    g_centre = Point3((a.x + b.x) * 0.5, (a.y + b.y) * 0.5, a.z);
    g_radius = Dist(a, b) * 0.5;
    return g_radius > kArcBulgeTolerance ? kMade : kIncomplete;
}

// The line, arc or circle under the pick box at the pick (UCS), the nearest to the pick when the box finds
// several: its curve in the UCS plane (an arc as its whole circle) → 1, or 0 when the box finds none in that
// plane (a curve elsewhere is never taken). Lines are taken as seen along the UCS z axis; arcs and circles
// only when they lie in a plane parallel to the UCS.
int TangentObjectAt(const Point3& pick, TangentCurve2* out) {
    const Point3 zAxis(0.0, 0.0, 1.0);
    Point3 ucsNormal;
    TransformPoint(&ucsNormal, &zAxis, &UcsTransforms()->userToWorld[1], 0);
    Point3 pickWorld;
    PointUcsPlaneToWorld(&pick, &pickWorld);
    const double p[2] = {pick.x, pick.y};
    int found = 0;
    double best = 0.0;
    for (const ObjectId id : PickEntitiesAtPoint(pick)) {
        if (EntityLoadById(id) != 0) continue;
        const LegacyEntityRecord& r = EntityRecord();
        TangentCurve2 curve;
        double distance = 0.0;
        if (r.TypeCode == kTypeCodeLine) {
            Point3 a, b;
            PointWorldToUcsPlane(&r.P1, &a);
            PointWorldToUcsPlane(&r.P2, &b);
            curve.p[0] = a.x;
            curve.p[1] = a.y;
            curve.q[0] = b.x;
            curve.q[1] = b.y;
            if (Dist(a, b) <= kArcBulgeTolerance) continue;
            const double sa[3] = {a.x, a.y, 0.0}, sb[3] = {b.x, b.y, 0.0}, sp[3] = {pick.x, pick.y, 0.0};
            double near[3];
            NearestOnSegmentPlanar(sp, sa, sb, 0.0, near);
            distance = Distance2(p, near);
        } else if (r.TypeCode == kTypeCodeCircle || r.TypeCode == kTypeCodeArc) {
            const Vector3 normal(r.Normal[0], r.Normal[1], r.Normal[2]);
            double across[3];
            CrossProduct(across, normal.Data(), ucsNormal.Data());
            if (VectorLength(across) > 1e-9 * VectorLength(normal.Data()) || !(r.Radius > 0.0)) continue;
            Transform34 fromObject, toObject;
            TransformFromNormal(&fromObject, &normal);
            TransformToNormal(&toObject, &normal);
            const Point3 centreObject(r.Center.x, r.Center.y, r.Elevation);
            Point3 centreWorld, centre;
            TransformPoint(&centreWorld, &centreObject, &fromObject, 1);
            PointWorldToUcsPlane(&centreWorld, &centre);
            curve.isCircle = 1;
            curve.centre[0] = centre.x;
            curve.centre[1] = centre.y;
            curve.radius = r.Radius;
            distance = std::fabs(Dist(centre, pick) - r.Radius);
            if (r.TypeCode == kTypeCodeArc) {
                // Beyond the arc's ends the nearer end counts.
                Point3 pickObject;
                TransformPoint(&pickObject, &pickWorld, &toObject, 1);
                const double c[2] = {r.Center.x, r.Center.y}, q[2] = {pickObject.x, pickObject.y};
                const double angle = AngleOfLine2(c, q);
                const double span = NormalizeAngle(r.EndAngle - r.StartAngle);
                if (NormalizeAngle(angle - r.StartAngle) > span) {
                    double ends = 0.0;
                    for (int i = 0; i < 2; ++i) {
                        const double a = i == 0 ? r.StartAngle : r.EndAngle;
                        const double e[2] = {c[0] + r.Radius * std::cos(a), c[1] + r.Radius * std::sin(a)};
                        const double d = Distance2(q, e);
                        ends = i == 0 ? d : std::min(ends, d);
                    }
                    distance = ends;
                }
            }
        } else {
            continue;
        }
        if (!found || distance < best) {
            *out = curve;
            best = distance;
            found = 1;
        }
    }
    (void)CurrentObjectRelease();
    return found;
}

// "Ttr": a point on each of two objects (a line, an arc or a circle), then the radius; the circle of that
// radius touching both, with its touching points nearest the two points.
int CircleKeywordThree() {
    Point3 pick[2];
    TangentCurve2 curve[2];
    for (int i = 0; i < 2; ++i) {
        if (i > 0) InputLastPointSet(pick[0]);
        const int got = ReadPoint(i > 0 ? kInputBasePoint : 0u, kCircleGroup, 12 + i,
                                  i == 0 ? "Point on object for first tangent of circle"
                                         : "Point on object for second tangent of circle",
                                  nullptr, &pick[i]);
        if (got != kInputOk) return kStopped;
        if (!TangentObjectAt(pick[i], &curve[i])) {
            MessagePrint(Text(kCircleGroup, 15, "There is no line, arc or circle for the circle to touch.\n"));
            return kStopped;
        }
    }
    const double last = LastCircleRadius();
    const std::string def = last > 0.0 ? DefaultText(last) : std::string();
    double radius = 0.0;
    const int got = ReadDistance(kInputAllowEmpty | kInputNoZero | kInputNoNegative, pick[1],
                                 Text(kCircleGroup, 14, "Radius of circle"), def.c_str(), nullptr, &radius);
    if (got == kInputEmpty) {
        if (!(last > 0.0)) return kIncomplete;
        radius = last;
    } else if (got != kInputOk) {
        return kStopped;
    }
    const double a[2] = {pick[0].x, pick[0].y}, b[2] = {pick[1].x, pick[1].y};
    double centre[2];
    if (!TangentCircleNearPicks(&curve[0], a, &curve[1], b, radius, centre)) return kIncomplete;
    g_centre = Point3(centre[0], centre[1], pick[0].z);
    g_radius = radius;
    return kMade;
}

void LastRadiusStore(double radius) {
    HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
    if (!copy) return;
    double* slot = &copy->reals[kHeaderPosLastCircleRadius];
    std::uint16_t region = 0, offset = 0;
    if (!UndoAddressEncode(slot, sizeof *slot, &region, &offset)) UndoRegionRegister(copy->reals, sizeof copy->reals);
    UndoRecordChange(0, slot, 8, 1, "last circle radius");
    *slot = radius;
}

}  // namespace

void CircleCommand() {
    double elevation = InputSpaceSettings()->elevation;
    g_centre = Point3();
    g_radius = 0.0;
    EntityNewOfType(kTypeCodeCircle);
    // In a drawing in 2-D mode the centre is read without z and the circle lies at the default elevation.
    const int flat = InputDrawingIs2D();
    double x = 0.0, y = 0.0, z = elevation;
    InputRequest request = Request(kInputBasePoint | (flat ? 0u : kInput3D),
                                   Text(kCircleGroup, 1, "Centre point of circle or [3P/2P/Ttr]"), nullptr,
                                   Text(kCircleGroup, 2, "3P 2Pt Ttr"));
    const int got = InputGetPointXYZ(&request, &x, &y, &z);
    int result = kStopped;
    if (got == kInputOk) {
        if (!flat) elevation = z;
        g_centre = Point3(x, y, z);
        result = CircleAfterCentre();
    } else if (got == 1) {
        result = CircleKeywordOne();
    } else if (got == 2) {
        result = CircleKeywordTwo();
    } else if (got == 3) {
        result = CircleKeywordThree();
    }
    if (result == kMade) {
        EntityNewOfType(kTypeCodeCircle);
        const Point3 ucs(g_centre.x, g_centre.y, elevation);
        Point3 plane;
        TransformPoint(&plane, &ucs, &UcsTransforms()->userToWorld[0], 1);
        LegacyEntityRecord& r = EntityRecord();
        r.Center = Point3(plane.x, plane.y, 0.0);
        r.Elevation = plane.z;
        r.Radius = g_radius;
        EntityAppendAndDraw();
        LastRadiusStore(g_radius);
    } else if (result == kIncomplete) {
        MessagePrint(Text(kCircleGroup, 3, "No circle can be made from that input.\n"));
        CommandErrorFlag() = 1;
    }
}

}  // namespace drafter
