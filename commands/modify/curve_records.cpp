// Curve records of the current entity and their intersections (curve_records.h).
#include "commands/modify/curve_records.h"

#include <algorithm>
#include <cmath>

#include "commands/modify/extend_boundary.h"
#include "display/entity_draw.h"
#include "display/entity_redraw.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/object_entity_ops.h"
#include "foundation/memory.h"
#include "foundation/status.h"
#include "geometry/view_geometry.h"
#include "geometry/view_services.h"
#include "input/object_select.h"

namespace drafter {

namespace curve_records_detail {

// Angles in these records are in radians, so one full turn is two pi.
constexpr double kFullTurn = 6.283185307179586476925286766559;

// This is a squared distance: the starting 1e-12 means points match within 1e-6.
// PlaneCurveRecordContains takes the root before comparing lengths.
double g_matchTolerance = 1e-12;
// Read at the moment a record is built, so a command must set it before calling
// CurveRecordFromEntity; records already built keep their limit.
std::int16_t g_edgeMode = 0;
Point3 g_reference;

// Brings an angle into one turn counted from zero. fmod keeps the sign of its argument, so -pi/2
// stays negative and needs the added turn to become 3pi/2. A tiny negative angle can round up to
// the full turn itself, which OnArcRange accepts through its second comparison.
double Reduced(double angle) {
    double a = std::fmod(angle, kFullTurn);
    if (a < 0.0) a += kFullTurn;
    return a;
}

// 1 when theta lies on the counter-clockwise range start..end.
bool OnArcRange(double theta, double start, double end) {
    // Measuring both the sweep and the angle from start makes ranges across zero work. For
    // 3pi/2..pi/2 the sweep is pi; theta 0 lies pi/2 after start and is therefore on the range.
    const double sweep = Reduced(end - start);
    // The range 0..2pi also reduces to a sweep of 0, so the unreduced ends must tell a whole turn
    // from a range whose ends are equal, which holds a single direction.
    if (sweep == 0.0 && end != start) return true;  // a whole turn
    const double off = Reduced(theta - start);
    // An angle just before start wraps round to almost a full turn, so the slack at the start
    // needs its own comparison.
    return off <= sweep + kCurveAngleSlack || off >= kFullTurn - kCurveAngleSlack;
}

// The arc of a plan bulge segment from a to b: centre, radius and counter-clockwise start and end angles.
void ArcOfBulge(double ax, double ay, double bx, double by, double bulge, double* cx, double* cy, double* r,
                double* start, double* end) {
    // Both the chord and the bulge divide below, so neither may be zero; the two callers turn away
    // coincident points and bulges under kCurveBulgeZero first.
    const double chord = std::hypot(bx - ax, by - ay);
    // Signed distance from the chord's middle to the centre, along the left-hand normal. From
    // (0,0) to (2,0) with bulge 0.5 it is 2 * 0.75 / 2 = 0.75, so the centre is (1, 0.75) and the
    // radius 1.25. With bulge 1 it is 0: a half circle centred on the chord.
    const double offset = chord * (1.0 - bulge * bulge) / (4.0 * bulge);
    const double nx = -(by - ay) / chord, ny = (bx - ax) / chord;
    *cx = (ax + bx) / 2.0 + nx * offset;
    *cy = (ay + by) / 2.0 + ny * offset;
    *r = chord * (1.0 + bulge * bulge) / (4.0 * std::fabs(bulge));
    // A positive bulge runs counter-clockwise from a to b. A negative one runs clockwise, so the
    // two angles change places to keep the stored range counter-clockwise.
    const double angleA = Reduced(std::atan2(ay - *cy, ax - *cx));
    const double angleB = Reduced(std::atan2(by - *cy, bx - *cx));
    *start = bulge > 0.0 ? angleA : angleB;
    *end = bulge > 0.0 ? angleB : angleA;
}

// MemAlloc gives raw memory, so the assignment is what puts the fields in a defined state. Null
// means the allocation failed, and the callers hand that null on.
CurveRecord* NewRecord() {
    auto* r = static_cast<CurveRecord*>(MemAlloc(sizeof(CurveRecord)));
    if (r) *r = CurveRecord{};
    return r;
}
PlaneCurveRecord* NewPlaneRecord() {
    auto* r = static_cast<PlaneCurveRecord*>(MemAlloc(sizeof(PlaneCurveRecord)));
    if (r) *r = PlaneCurveRecord{};
    return r;
}

// Dimensions whose measured line is a record: kinds 0, 1 and 6.
bool DimensionHasLine(std::int16_t flags) {
    // The kind sits in the low four bits; higher bits are separate flags and must be masked off.
    // Flags 0x21 give kind 1, for instance.
    const int kind = flags & 0x0F;
    return kind == 0 || kind == 1 || kind == 6;
}

// The crossing points of the line through p-q with the circle (cx, cy, r) → their number, with the line
// parameters (0 at p, 1 at q).
int LineCircle(double px, double py, double qx, double qy, double cx, double cy, double r, double hx[2],
               double hy[2], double t[2]) {
    // Puts the line's equation into the circle's and solves a*t*t + b*t + c = 0. For (-2,0) to
    // (2,0) and a unit circle at the origin: a = 16, b = -16, c = 3, disc = 64, so t is 0.25 and
    // 0.75 and the hits are x = -1 and x = 1.
    const double dx = qx - px, dy = qy - py;
    const double a = dx * dx + dy * dy;
    // Coincident points give no direction and would divide by zero below.
    if (!(a > 0.0)) return 0;
    const double fx = px - cx, fy = py - cy;
    const double b = 2.0 * (fx * dx + fy * dy);
    const double c = fx * fx + fy * fy - r * r;
    double disc = b * b - 4.0 * a * c;
    // The tolerance grows with the line's squared length and the radius, so rounding in large
    // drawings does not decide between a miss and a touch.
    const double scale = std::max(1.0, r * r) * a;
    if (disc < -1e-12 * scale) return 0;
    // Within the tolerance the line counts as tangent and gives one hit, not two nearly equal
    // ones. A slightly negative disc also ends here, before the square root.
    if (disc < 1e-12 * scale) {
        t[0] = -b / (2.0 * a);
        hx[0] = px + t[0] * dx;
        hy[0] = py + t[0] * dy;
        return 1;
    }
    disc = std::sqrt(disc);
    // Since a is positive, the first root is the smaller one: hits come in order along p to q.
    t[0] = (-b - disc) / (2.0 * a);
    t[1] = (-b + disc) / (2.0 * a);
    for (int i = 0; i < 2; ++i) {
        hx[i] = px + t[i] * dx;
        hy[i] = py + t[i] * dy;
    }
    return 2;
}

// The parameter t is already a fraction of the segment, so the callers pass length 1 and get the
// relative margin at both ends.
bool WithinSpan(double t, double length) {
    const double margin = length > 0.0 ? kCurveSpanMargin : 0.0;
    return t >= -margin && t <= 1.0 + margin;
}

// Parameter of the foot of the perpendicular from the point, so the point need not lie on the
// line. On (0,0) to (4,0), the point (1,3) gives 4 / 16 = 0.25. A line without length gives 0, its
// first point.
double LineParameter(const PlaneCurveRecord& line, double x, double y) {
    const double dx = line.x2 - line.x1, dy = line.y2 - line.y1;
    const double l2 = dx * dx + dy * dy;
    return l2 > 0.0 ? ((x - line.x1) * dx + (y - line.y1) * dy) / l2 : 0.0;
}

}  // namespace curve_records_detail

namespace crd = curve_records_detail;

// Handed out by reference, as are the two values below, so commands set the shared value by
// assigning to the call.
double& CurveMatchTolerance() {
    return crd::g_matchTolerance;
}
std::int16_t& CurveEdgeMode() {
    return crd::g_edgeMode;
}
Point3& CurveReferencePoint() {
    return crd::g_reference;
}

// Works on the entity loaded at the time of the call. Null stands both for an entity without a
// curve and for a failed allocation; any other result belongs to the caller.
CurveRecord* CurveRecordFromEntity() {
    LegacyEntityRecord& rec = EntityRecord();
    const Vector3 normal(rec.Normal[0], rec.Normal[1], rec.Normal[2]);
    auto line = [&](const Point3& a, const Point3& b) -> CurveRecord* {
        // Exact comparison: very short segments still make a record, and just those with no
        // direction at all are dropped.
        if (a.x == b.x && a.y == b.y && a.z == b.z) return nullptr;
        CurveRecord* r = crd::NewRecord();
        if (!r) return nullptr;
        r->kind = kCurveRecordLine;
        r->pointA = a;
        r->pointB = b;
        r->normal = normal;
        r->limit = CurveEdgeMode() ? kCurveLimitExtended : kCurveLimitBounded;
        return r;
    };
    switch (rec.TypeCode) {
        case kTypeCodeLine:
        case kTypeCodeText:
        case kTypeCodeOldLine:
        case kTypeCodeViewport:
            return line(rec.P1, rec.P2);
        case kTypeCodeCircle:
        case kTypeCodeArc: {
            CurveRecord* r = crd::NewRecord();
            if (!r) return nullptr;
            const bool circle = rec.TypeCode == kTypeCodeCircle;
            // This changes the shared entity record, not just the new curve record, so later
            // readers of EndAngle see the full turn as well.
            if (circle) rec.EndAngle = crd::kFullTurn;
            r->kind = circle ? kCurveRecordCircle : kCurveRecordArc;
            // The centre stays in the entity's own coordinate system, with the elevation as
            // height. PlaneRecordInFrame converts it with the record's normal, whereas a line's
            // points are taken as world points.
            r->pointA = Point3(rec.Center.x, rec.Center.y, rec.Elevation);
            // For round records pointB is no point: x holds the radius, y the start angle and z
            // the end angle. A circle of radius 5 stores (5, 0, 2pi).
            r->pointB = Point3(rec.Radius, circle ? 0.0 : rec.StartAngle, rec.EndAngle);
            r->endAngle = rec.EndAngle;
            r->normal = normal;
            r->limit = CurveEdgeMode() ? kCurveLimitExtended : kCurveLimitBounded;
            return r;
        }
        case kTypeCodeVertex: {
            if (rec.VertexFlags & kCurveVertex3D) return line(rec.P1, rec.P2);
            // Must come before the arc branch, because ArcOfBulge divides by the bulge.
            if (std::fabs(rec.Bulge) < kCurveBulgeZero) {
                if (rec.P1.x == rec.P2.x && rec.P1.y == rec.P2.y) return nullptr;
                // Plan vertices are stored in the polyline's system, while line records hold world
                // points, so both ends are converted at the polyline's elevation.
                return line(ExtendLocalToWorld(normal, Point3(rec.P1.x, rec.P1.y, rec.Elevation)),
                            ExtendLocalToWorld(normal, Point3(rec.P2.x, rec.P2.y, rec.Elevation)));
            }
            // A bulge between coincident points has a zero chord, from which no centre can be
            // computed.
            if (rec.P1.x == rec.P2.x && rec.P1.y == rec.P2.y) return nullptr;
            CurveRecord* r = crd::NewRecord();
            if (!r) return nullptr;
            double cx, cy, radius, start, end;
            crd::ArcOfBulge(rec.P1.x, rec.P1.y, rec.P2.x, rec.P2.y, rec.Bulge, &cx, &cy, &radius, &start, &end);
            r->kind = kCurveRecordArc;
            r->pointA = Point3(cx, cy, rec.Elevation);
            r->pointB = Point3(radius, start, end);
            r->endAngle = end;
            r->normal = normal;
            r->limit = CurveEdgeMode() ? kCurveLimitExtended : kCurveLimitBounded;
            return r;
        }
        case kTypeCodeDimension:
            return crd::DimensionHasLine(rec.DimensionFlags) ? line(rec.P5, rec.P6) : nullptr;
        case kTypeCodeObjectEntity: {
            // An object entity contributes its id and no geometry; PlaneRecordInFrame reads it
            // back with CurveRecordObjectId.
            CurveRecord* r = crd::NewRecord();
            if (!r) return nullptr;
            CurveRecordSetObject(r, CurrentEntityId(), 0);
            r->normal = normal;
            return r;
        }
        default:
            return nullptr;
    }
}

PlaneCurveRecord* PlaneCurveRecordFromEntity() {
    const LegacyEntityRecord& rec = EntityRecord();
    auto line = [](const Point3& a, const Point3& b) -> PlaneCurveRecord* {
        // Heights are ignored, so a line that runs straight up gives no plan record although
        // CurveRecordFromEntity makes one for it.
        if (a.x == b.x && a.y == b.y) return nullptr;
        PlaneCurveRecord* r = crd::NewPlaneRecord();
        if (!r) return nullptr;
        r->kind = kCurveRecordLine;
        r->x1 = a.x;
        r->y1 = a.y;
        r->x2 = b.x;
        r->y2 = b.y;
        return r;
    };
    switch (rec.TypeCode) {
        case kTypeCodeLine:
        case kTypeCodeText:
        case kTypeCodeOldLine:
        case kTypeCodeViewport:
            return line(rec.P1, rec.P2);
        case kTypeCodeArc: {
            PlaneCurveRecord* r = crd::NewPlaneRecord();
            if (!r) return nullptr;
            r->kind = kCurveRecordArc;
            r->cx = rec.Center.x;
            r->cy = rec.Center.y;
            r->radius = rec.Radius;
            r->start = rec.StartAngle;
            r->end = rec.EndAngle;
            return r;
        }
        case kTypeCodeVertex: {
            if (rec.VertexFlags & kCurveVertex3D) return nullptr;
            // Unlike the 3-D record, the points are kept in the polyline's own plan coordinates
            // without conversion.
            if (std::fabs(rec.Bulge) < kCurveBulgeZero) return line(rec.P1, rec.P2);
            if (rec.P1.x == rec.P2.x && rec.P1.y == rec.P2.y) return nullptr;
            PlaneCurveRecord* r = crd::NewPlaneRecord();
            if (!r) return nullptr;
            r->kind = kCurveRecordArc;
            crd::ArcOfBulge(rec.P1.x, rec.P1.y, rec.P2.x, rec.P2.y, rec.Bulge, &r->cx, &r->cy, &r->radius,
                            &r->start, &r->end);
            return r;
        }
        case kTypeCodeDimension: {
            if (!crd::DimensionHasLine(rec.DimensionFlags)) return nullptr;
            Point3 a, b;
            // The measured line is brought from world to the current user plane first, so it is
            // the converted points that must differ in plan.
            PointWorldToUcsPlane(&rec.P5, &a);
            PointWorldToUcsPlane(&rec.P6, &b);
            return line(a, b);
        }
        case kTypeCodeObjectEntity: {
            PlaneCurveRecord* r = crd::NewPlaneRecord();
            if (!r) return nullptr;
            r->kind = kCurveRecordObject;
            r->id = CurrentEntityId();
            return r;
        }
        default:
            return nullptr;
    }
}

double PlaneCurveRecordLength(const PlaneCurveRecord& record) {
    if (record.kind == kCurveRecordLine) return std::hypot(record.x2 - record.x1, record.y2 - record.y1);
    if (record.kind == kCurveRecordArc) {
        double sweep = crd::Reduced(record.end - record.start);
        // Without this a whole turn such as 0..2pi would reduce to a length of 0. An arc of radius
        // 2 over 0..pi/2 gives 2 * pi/2 = pi.
        if (sweep == 0.0 && record.end != record.start) sweep = crd::kFullTurn;
        return record.radius * sweep;
    }
    return 0.0;
}

int CurveRecordPlaneMatches(const CurveRecord& record, const Vector3& normal) {
    // A line has no plane of its own to compare. For round records the test covers directions
    // alone; the elevation plays no part.
    if (record.kind == kCurveRecordLine) return 1;
    if (record.kind != kCurveRecordCircle && record.kind != kCurveRecordArc) return 0;
    const Vector3 opposite(-normal.x, -normal.y, -normal.z);
    return SameNormalFrame(&record.normal, &normal) || SameNormalFrame(&record.normal, &opposite) ? 1 : 0;
}

int PlaneCurveRecordContains(const PlaneCurveRecord& record, double x, double y) {
    const double tol = std::sqrt(CurveMatchTolerance());
    if (record.kind == kCurveRecordLine) {
        // The nearest point of the endless line is checked for distance first, then its parameter
        // for lying between the ends.
        const double t = crd::LineParameter(record, x, y);
        const double length = std::hypot(record.x2 - record.x1, record.y2 - record.y1);
        const double fx = record.x1 + t * (record.x2 - record.x1), fy = record.y1 + t * (record.y2 - record.y1);
        if (std::hypot(fx - x, fy - y) > tol) return 0;
        // Turns the distance tolerance into a parameter: 1e-6 on a line of length 10 allows 1e-7
        // beyond either end.
        const double slack = length > 0.0 ? tol / length : 0.0;
        return t >= -slack && t <= 1.0 + slack ? 1 : 0;
    }
    if (record.kind == kCurveRecordArc) {
        // The tolerance applies to the distance from the circle; along the arc, OnArcRange uses
        // its own fixed angular slack.
        if (std::fabs(std::hypot(x - record.cx, y - record.cy) - record.radius) > tol) return 0;
        return crd::OnArcRange(std::atan2(y - record.cy, x - record.cx), record.start, record.end) ? 1 : 0;
    }
    return 0;
}

int PlaneCurvesIntersect(const PlaneCurveRecord& first, const PlaneCurveRecord& second, int extend,
                         Point3 out[2]) {
    // Concerns the second curve alone; the first is held to its own extent whatever extend says.
    const bool secondBounded = extend == 0;
    const bool firstLine = first.kind == kCurveRecordLine, secondLine = second.kind == kCurveRecordLine;
    const bool firstArc = first.kind == kCurveRecordArc, secondArc = second.kind == kCurveRecordArc;
    if (!(firstLine || firstArc) || !(secondLine || secondArc)) return 0;
    int n = 0;
    if (firstLine && secondLine) {
        const double d1x = first.x2 - first.x1, d1y = first.y2 - first.y1;
        const double d2x = second.x2 - second.x1, d2y = second.y2 - second.y1;
        const double den = d1x * d2y - d1y * d2x;
        const double scale = std::hypot(d1x, d1y) * std::hypot(d2x, d2y);
        // The cross product is compared with the product of the lengths, so the test depends on
        // the angle and not on size. Parallel lines, overlapping ones included, and lines without
        // length give no hit.
        if (!(std::fabs(den) > 1e-12 * scale)) return 0;
        // For (0,0) to (4,0) and (1,-1) to (1,1), den is 8, t = 2 / 8 = 0.25 on the first and u =
        // 4 / 8 = 0.5 on the second, so the hit is (1,0).
        const double t = ((second.x1 - first.x1) * d2y - (second.y1 - first.y1) * d2x) / den;
        const double u = ((second.x1 - first.x1) * d1y - (second.y1 - first.y1) * d1x) / den;
        if (!crd::WithinSpan(t, 1.0)) return 0;
        if (secondBounded && !crd::WithinSpan(u, 1.0)) return 0;
        out[0] = Point3(first.x1 + t * d1x, first.y1 + t * d1y, 0.0);
        return 1;
    }
    if (firstLine || secondLine) {
        // The roles are sorted out once so that LineCircle serves both orders; the filters below
        // still go by which curve came first.
        const PlaneCurveRecord& line = firstLine ? first : second;
        const PlaneCurveRecord& arc = firstLine ? second : first;
        double hx[2], hy[2], t[2];
        const int m = crd::LineCircle(line.x1, line.y1, line.x2, line.y2, arc.cx, arc.cy, arc.radius, hx, hy, t);
        // The arc's range filters when the arc is the first curve, or the second one bounded; the line's
        // span likewise.
        const bool arcFilters = !firstLine || secondBounded;
        const bool lineFilters = firstLine || secondBounded;
        for (int i = 0; i < m; ++i) {
            if (arcFilters && !crd::OnArcRange(std::atan2(hy[i] - arc.cy, hx[i] - arc.cx), arc.start, arc.end))
                continue;
            if (lineFilters && !crd::WithinSpan(t[i], 1.0)) continue;
            // Kept hits are packed from the front: when the first crossing is filtered out, the
            // second one lands in out[0].
            out[n++] = Point3(hx[i], hy[i], 0.0);
        }
        return n;
    }
    // Circle or arc against circle or arc.
    const double dx = second.cx - first.cx, dy = second.cy - first.cy;
    const double d = std::hypot(dx, dy);
    const double r1 = first.radius, r2 = second.radius;
    const double tol = 1e-12 * std::max(1.0, r1 + r2);
    // No hit when the centres coincide, even for equal circles, when the circles are too far
    // apart, or when one lies inside the other. This also keeps d from dividing by zero.
    if (!(d > tol) || d > r1 + r2 + tol || d < std::fabs(r1 - r2) - tol) return 0;
    // Distance from the first centre to the common chord; h is half that chord. Radii 5 and 5 with
    // centres (0,0) and (6,0) give 3 and 4, so the hits are (3,-4) and (3,4).
    const double along = (r1 * r1 - r2 * r2 + d * d) / (2.0 * d);
    // For touching circles rounding can push the difference just below zero, hence the clamp
    // before the root.
    const double h = std::sqrt(std::max(0.0, r1 * r1 - along * along));
    const double mx = first.cx + along * dx / d, my = first.cy + along * dy / d;
    const int m = h <= tol ? 1 : 2;
    const double hx[2] = {mx + h * dy / d, mx - h * dy / d};
    const double hy[2] = {my - h * dx / d, my + h * dx / d};
    for (int i = 0; i < m; ++i) {
        if (!crd::OnArcRange(std::atan2(hy[i] - first.cy, hx[i] - first.cx), first.start, first.end)) continue;
        if (secondBounded &&
            !crd::OnArcRange(std::atan2(hy[i] - second.cy, hx[i] - second.cx), second.start, second.end))
            continue;
        out[n++] = Point3(hx[i], hy[i], 0.0);
    }
    return n;
}

PlaneCurveRecord PlaneRecordInFrame(const CurveRecord& record, const Vector3& normal) {
    PlaneCurveRecord p{};
    if (record.kind == kCurveRecordLine) {
        // Dropping the local height leaves the line's projection on the frame's plane;
        // CurveRecordsIntersect works the height out again afterwards.
        const Point3 a = ExtendWorldToLocal(normal, record.pointA), b = ExtendWorldToLocal(normal, record.pointB);
        p.kind = kCurveRecordLine;
        p.x1 = a.x;
        p.y1 = a.y;
        p.x2 = b.x;
        p.y2 = b.y;
        return p;
    }
    if (record.kind == kCurveRecordCircle || record.kind == kCurveRecordArc) {
        const double r = record.pointB.x;
        // The centre goes through world because the record's system and the target frame may have
        // different axes. The radius is carried over unchanged, which holds when the two planes
        // are parallel, as CurveRecordPlaneMatches tests.
        const Point3 centre = ExtendWorldToLocal(normal, ExtendLocalToWorld(record.normal, record.pointA));
        p.kind = kCurveRecordArc;
        p.cx = centre.x;
        p.cy = centre.y;
        p.radius = r;
        if (record.kind == kCurveRecordCircle) {
            // A circle becomes an arc over 0..2pi, which OnArcRange recognises as a whole turn.
            p.start = 0.0;
            p.end = crd::kFullTurn;
            return p;
        }
        // An angle counts from its own frame's x axis, so it cannot simply be copied. The point at
        // that angle is converted and its direction from the converted centre is measured.
        auto angleOf = [&](double a) {
            const Point3 local(record.pointA.x + r * std::cos(a), record.pointA.y + r * std::sin(a),
                               record.pointA.z);
            const Point3 q = ExtendWorldToLocal(normal, ExtendLocalToWorld(record.normal, local));
            return crd::Reduced(std::atan2(q.y - centre.y, q.x - centre.x));
        };
        const double s = angleOf(record.pointB.y), e = angleOf(record.pointB.z);
        // A record whose normal points the other way runs clockwise in this frame: its ends change places.
        const bool same = Vector3Dot(record.normal, normal) >= 0.0;
        p.start = same ? s : e;
        p.end = same ? e : s;
        return p;
    }
    p.kind = record.kind;
    // The id is all that travels for an object entity; PlaneCurvesIntersect answers 0 for such a
    // record.
    if (record.kind == kCurveRecordObject) p.id = CurveRecordObjectId(record);
    return p;
}

int CurveRecordsIntersect(const CurveRecord& first, const CurveRecord& second, int extend, int boundaryMode,
                          const Vector3& fallbackNormal, Point3 out[2]) {
    if (boundaryMode) return BoundaryCurvesIntersect(first, second, extend, out);
    const bool round = first.kind == kCurveRecordCircle || first.kind == kCurveRecordArc;
    // A round first curve sets the plane itself, so it keeps its true shape there; a line fixes no
    // plane and needs the caller's normal.
    const Vector3 normal = round ? first.normal : fallbackNormal;
    const PlaneCurveRecord a = PlaneRecordInFrame(first, normal);
    const PlaneCurveRecord b = PlaneRecordInFrame(second, normal);
    Point3 hits[2];
    const int n = PlaneCurvesIntersect(a, b, extend, hits);
    // The plane's height: an arc's centre height, or the first line's height along it at the hit.
    double za = 0.0, zb = 0.0;
    if (round) {
        za = zb = ExtendWorldToLocal(normal, ExtendLocalToWorld(first.normal, first.pointA)).z;
    } else {
        za = ExtendWorldToLocal(normal, first.pointA).z;
        zb = ExtendWorldToLocal(normal, first.pointB).z;
    }
    for (int i = 0; i < n; ++i) {
        double z = za;
        // Interpolates along the first line: with end heights 0 and 10, a hit at parameter 0.25
        // gets height 2.5. The second curve's height is not compared, so curves that cross merely
        // in plan also give a hit.
        if (!round) z = za + crd::LineParameter(a, hits[i].x, hits[i].y) * (zb - za);
        out[i] = ExtendLocalToWorld(normal, Point3(hits[i].x, hits[i].y, z));
    }
    return n;
}

int BreakablePickFilter(int which, ObjectId entity, ObjectId outer) {
    // The low two bits choose the entity to test: 2 takes the outer one, any other value the
    // nested one.
    const ObjectId id = (which & 3) == 3 ? entity : (which & 3) == 2 ? outer : entity;
    if (EntityLoadById(id) != 0) return 0;
    const LegacyEntityRecord& rec = EntityRecord();
    int ok = 0;
    switch (rec.TypeCode) {
        case kTypeCodeLine:
        case kTypeCodeCircle:
        case kTypeCodeText:
        case kTypeCodeArc:
        case kTypeCodeOldLine:
        case kTypeCodeViewport:
            ok = 1;
            break;
        case kTypeCodePolyline:
            // Mesh flags turn a polyline away; one with neither bit set passes.
            ok = (rec.PolylineFlags & (0x10 | 0x40)) == 0;
            break;
        case kTypeCodeObjectEntity:
            // These questions are about the loaded object, so they must be asked before the
            // release below.
            ok = CurrentObjectIsCurve() && !CurrentObjectIsLeader() && !CurrentObjectIsMultiline();
            break;
        default:
            break;
    }
    // Reached for refused types too, so each successful load is matched by one release; a new case
    // must break, not return.
    IgnoreResult(CurrentObjectRelease());
    return ok;
}

int PickFilterWithDimensions(int which, ObjectId entity, ObjectId outer) {
    // What PickPathOpen accepts is settled here; the load below just adds dimensions.
    if (PickPathOpen(which, entity, outer)) return 1;
    const ObjectId id = (which & 3) == 3 ? entity : (which & 3) == 2 ? outer : entity;
    if (EntityLoadById(id) != 0) return 0;
    const int ok = EntityRecord().TypeCode == kTypeCodeDimension;
    IgnoreResult(CurrentObjectRelease());
    return ok;
}

int PointNearerToReference(const Point3& p, const Point3& q) {
    // All three points go to eye coordinates and then through the perspective, so distances are
    // compared as they appear in the view and depth does not count.
    Point3 ep, eq, er;
    PointToEye(&p, &ep);
    PointToEye(&q, &eq);
    PointToEye(&CurveReferencePoint(), &er);
    Point3 pp = ep, pq = eq, pr = er;
    // When the reference or q cannot be projected, p wins; when p alone cannot, q does.
    if (!ApplyPerspective(&er, &pr) || !ApplyPerspective(&eq, &pq)) return 1;
    if (!ApplyPerspective(&ep, &pp)) return 0;
    const double dp = std::hypot(pp.x - pr.x, pp.y - pr.y), dq = std::hypot(pq.x - pr.x, pq.y - pr.y);
    // Equal distances count in favour of p.
    return dq >= dp ? 1 : 0;
}

void EntityLoadAndWriteBack(ObjectId id) {
    // The source leaves the screen first; the write-back of the erased record takes it from the drawing.
    EntityErase(id);
    // A failed load returns before the erase and the release, which both work on the loaded
    // entity.
    if (EntityLoadById(id) != 0) return;
    CurrentEntityDbErase();
    IgnoreResult(CurrentObjectRelease());
}

int CurrentEntityRedraw() {
    // The old image goes first, before the commit and the new drawing. The commit's result is
    // dropped, so the answer tells the caller about the drawing alone.
    CurrentEntityErase();
    IgnoreResult(CurrentEntityCommit());
    return DrawCurrentEntity();
}

}  // namespace drafter
