// The geometric core of extending entity ends to boundary hits (extend_boundary.h).
#include "commands/modify/extend_boundary.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>

#include "commands/display/segment_services.h"
#include "geometry/matrix.h"
#include "geometry/tolerance.h"

namespace drafter {

namespace extend_boundary_detail {

// Finds where curve records meet and moves an open end of a line, arc or polyline segment to one
// of those points. A boundary step passes meeting points from BoundaryCurvesIntersect to
// BoundaryHitsBuild, which keeps one shared list in key order; the end-moving functions then walk
// that list and choose a hit. Arcs and circles are worked on in the plane system of their normal,
// lines and hits mostly in world coordinates, with Frame converting between the two. The list must
// be cleared before hits for another end are gathered, and the shared pick point must be set
// before PickNearerEnd is asked.
constexpr double kFullTurn = 6.283185307179586476925286766559;
// Angles within this of an arc's ends count as on it.
constexpr double kAngleSlack = 1e-10;

// The coordinate system of a normal: world axes of its x, y and z.
struct Frame {
    // The axes are unit vectors at right angles, which is why ToLocal can use dot products and
    // ToWorld plain sums as exact inverses. No origin is stored: both systems share the world
    // origin.
    Vector3 x, y, z;
    explicit Frame(const Vector3& normal) {
        Vector3 n = normal;
        const double length = Vector3Length(n);
        // Written as a negated test so that a NaN length also falls back to the world z axis
        // instead of being divided by.
        if (!(length > 0.0))
            n = Vector3(0, 0, 1);
        else
            n = Vector3Scaled(n, 1.0 / length);
        double m[16];
        ArbitraryAxisMatrix44(n.Data(), m);
        const double ex[3] = {1, 0, 0}, ey[3] = {0, 1, 0}, ez[3] = {0, 0, 1};
        TransformVectorPlain(x.Data(), m, ex);
        TransformVectorPlain(y.Data(), m, ey);
        TransformVectorPlain(z.Data(), m, ez);
    }
    Point3 ToLocal(const Point3& p) const {
        const Vector3 v(p.x, p.y, p.z);
        return Point3(Vector3Dot(v, x), Vector3Dot(v, y), Vector3Dot(v, z));
    }
    Point3 ToWorld(const Point3& p) const {
        return Point3(p.x * x.x + p.y * y.x + p.z * z.x, p.x * x.y + p.y * y.y + p.z * z.y,
                      p.x * x.z + p.y * y.z + p.z * z.z);
    }
};

// Distances stay squared because kExtendCoincidence is itself a square: 1e-20 stands for a
// distance of 1e-10.
double SquaredDistance(const Point3& a, const Point3& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}
double SquaredPlanarDistance(const Point3& a, const Point3& b) {
    const double dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// theta reduced into [0, full turn).
double TurnReduced(double theta) {
    double t = std::fmod(theta, kFullTurn);
    // fmod keeps the sign of its argument, so -0.5 stays -0.5 and becomes about 5.783 here.
    if (t < 0.0) t += kFullTurn;
    return t;
}

// 1 when theta lies on the arc from start counter-clockwise to end.
int AngleOnArc(double theta, double start, double end) {
    // A complete turn has to be caught first, since TurnReduced would turn a span of 6.283... into
    // 0 and leave an arc of one point. An end below the start is fine: 5.5 to 0.7 reduces to a
    // span of about 1.483.
    const double span = end - start >= kFullTurn - kAngleSlack ? kFullTurn : TurnReduced(end - start);
    const double at = TurnReduced(theta - start);
    // The second test accepts an angle a hair before the start, which TurnReduced has wrapped
    // round to almost a full turn.
    return at <= span + kAngleSlack || at >= kFullTurn - kAngleSlack;
}

// Gives the scale of the coordinates, so that tolerances grow with distance from the origin, as
// rounding errors do.
double LargestCoordinate(const Point3& a, const Point3& b) {
    return std::max(
        {std::fabs(a.x), std::fabs(a.y), std::fabs(a.z), std::fabs(b.x), std::fabs(b.y), std::fabs(b.z)});
}

// The circle of an arc or circle record in its own coordinate system.
struct Circle {
    Frame frame;
    Point3 centre;  // local
    // Unpacked from pointB of the record: x is the radius, y the start angle, z the end angle.
    double radius, start, end;
    explicit Circle(const CurveRecord& r)
        : frame(r.normal), centre(r.pointA), radius(r.pointB.x), start(r.pointB.y), end(r.pointB.z) {
        // The angles stored in a circle record are ignored; the full span makes On accept every
        // direction.
        if (r.kind == kCurveRecordCircle) start = 0.0, end = kFullTurn;
    }
    int On(const Point3& local) const {
        return AngleOnArc(std::atan2(local.y - centre.y, local.x - centre.x), start, end);
    }
};

// The tolerance of a record pair: their size times the relative tolerance, at least the geometric one.
double PairTolerance(double size) {
    // With a size of 1e6 the relative part is 1e-3; for small sizes GeomTolerance takes over.
    return std::max(size * kExtendRelTolerance, GeomTolerance);
}

}  // namespace extend_boundary_detail

namespace ebd = extend_boundary_detail;

Point3 ExtendLocalToWorld(const Vector3& normal, const Point3& local) {
    return ebd::Frame(normal).ToWorld(local);
}

Point3 ExtendWorldToLocal(const Vector3& normal, const Point3& world) {
    return ebd::Frame(normal).ToLocal(world);
}

// ---- Shared state ---------------------------------------------------------------------------------------

namespace extend_boundary_detail {
// The nodes of the hit list: a deque keeps their addresses while the list grows.
std::deque<BoundaryHit>& HitNodes() {
    static std::deque<BoundaryHit> nodes;
    return nodes;
}
}  // namespace extend_boundary_detail

// A single instance serves the whole program, so its values last from one call to the next until
// they are overwritten or cleared.
ExtendSharedState& ExtendShared() {
    static ExtendSharedState state;
    return state;
}

// The head pointer and count are reset together with the nodes, because the list points into the
// deque. Any BoundaryHit pointer taken earlier is invalid afterwards.
void BoundaryHitsClear() {
    ebd::HitNodes().clear();
    ExtendShared().hits = nullptr;
    ExtendShared().hitCount = 0;
}

void BoundaryHitsBuild(const Point3& point, ObjectId entity, double key) {
    ExtendSharedState& shared = ExtendShared();
    // Walking the address of the link, not the node, lets an insertion at the head and one in the
    // middle share the same code.
    BoundaryHit** link = &shared.hits;
    // Passing equal keys puts a new hit behind older ones of the same key. The point is compared
    // with every node passed and, after the loop, with the one it would precede.
    while (*link && (*link)->key <= key) {
        if (ebd::SquaredDistance((*link)->point, point) <= kExtendCoincidence) return;
        link = &(*link)->next;
    }
    if (*link && ebd::SquaredDistance((*link)->point, point) <= kExtendCoincidence) return;
    // The new node takes over the old successor from *link before *link is redirected to it; the
    // other order would lose the rest of the list.
    ebd::HitNodes().push_back({*link, point, key, entity});
    *link = &ebd::HitNodes().back();
    ++shared.hitCount;
}

// Equal distances favour first. Both ends must already be in the same plane coordinates as the
// pick point, since z is ignored.
int PickNearerEnd(const Point3& first, const Point3& second) {
    const Point3& pick = ExtendShared().pickPoint;
    return ebd::SquaredPlanarDistance(first, pick) <= ebd::SquaredPlanarDistance(second, pick) ? 1 : 0;
}

// ---- Polyline segments ----------------------------------------------------------------------------------

CurveRecord SegmentCurveRecord(const Point3& a, const Point3& b, double bulge, const Vector3& normal,
                               int threeD) {
    CurveRecord r{};
    r.normal = normal;
    const double chord = std::hypot(b.x - a.x, b.y - a.y);
    // A chord of zero length must become a line here, because the arc formulas below divide by it.
    if (threeD || std::fabs(bulge) <= GeomTolerance || !(chord > 0.0)) {
        r.kind = kCurveRecordLine;
        // Line records carry world points, while an arc record keeps its centre in the system of
        // the normal. Users of the record rely on this difference.
        r.pointA = threeD ? a : ExtendLocalToWorld(normal, a);
        r.pointB = threeD ? b : ExtendLocalToWorld(normal, b);
        return r;
    }
    // The included angle is 4 atan(bulge); the centre lies off the chord's middle by the sagitta's rest.
    const double theta = 4.0 * std::atan(bulge);
    // For a = (0,0), b = (2,0) and bulge 1, theta is pi, the radius 1 and the offset 0, so the
    // centre is (1,0). The angles are pi at a and 0 at b, and the end is raised to 2 pi: the lower
    // half circle.
    const double radius = chord / (2.0 * std::sin(std::fabs(theta) / 2.0));
    // Signed along the left-hand normal of a to b: a bulge between 0 and 1 puts the centre on the
    // left, one above 1 on the right, and negative bulges mirror this.
    const double offset = chord * (1.0 - bulge * bulge) / (4.0 * bulge);
    const double nx = -(b.y - a.y) / chord, ny = (b.x - a.x) / chord;
    const Point3 centre((a.x + b.x) / 2 + nx * offset, (a.y + b.y) / 2 + ny * offset, a.z);
    const double angleA = std::atan2(a.y - centre.y, a.x - centre.x);
    const double angleB = std::atan2(b.y - centre.y, b.x - centre.x);
    r.kind = kCurveRecordArc;
    r.pointA = centre;
    // Counter-clockwise from start to end: a clockwise segment runs from b to a.
    double start = bulge > 0.0 ? angleA : angleB;
    double end = bulge > 0.0 ? angleB : angleA;
    // atan2 jumps at pi, so the end can come out below the start; the added turn keeps end - start
    // equal to the sweep.
    if (end < start) end += ebd::kFullTurn;
    r.pointB = Point3(radius, start, end);
    return r;
}

double CurveRecordLength(const CurveRecord& record) {
    switch (record.kind) {
        case kCurveRecordLine:
            return Point3DistanceTo(record.pointA, record.pointB);
        case kCurveRecordArc: {
            double sweep = record.pointB.z - record.pointB.y;
            // Needed for arcs whose end angle is numerically below the start, such as those
            // ExtendArcEnd can leave.
            if (sweep < 0.0) sweep += ebd::kFullTurn;
            return record.pointB.x * sweep;
        }
        case kCurveRecordCircle:
            return record.pointB.x * ebd::kFullTurn;
        default:
            return 0.0;
    }
}

// The centre stays fixed and only the sweep changes, so the hits must lie on the segment's circle
// and be given in its plane coordinates. A hit inside the present sweep would win with a smaller
// bulge and shorten the segment; CollectHits leaves such hits out for arcs.
int ExtendArcSegmentEnd(const Point3& fixed, const Point3& moving, double bulge, int startMoves,
                        const BoundaryHit* hits, double* newBulge, Point3* newEnd) {
    // The bulge's sign depends on direction, so the ends are put back in segment order before the
    // arc is built.
    const Point3& a = startMoves ? moving : fixed;
    const Point3& b = startMoves ? fixed : moving;
    const CurveRecord arc = SegmentCurveRecord(a, b, bulge, Vector3(0, 0, 1), 0);
    if (arc.kind != kCurveRecordArc) return 0;
    const double sense = bulge > 0.0 ? 1.0 : -1.0;
    bool found = false;
    for (const BoundaryHit* hit = hits; hit; hit = hit->next) {
        if (ebd::SquaredPlanarDistance(hit->point, moving) <= kExtendCoincidence) continue;
        const double proposed = startMoves ? BulgeForArcEnd(hit->point, fixed, arc.pointA, sense)
                                           : BulgeForArcEnd(fixed, hit->point, arc.pointA, sense);
        // *newBulge doubles as the best value so far and is read only once found is set, so the
        // caller need not initialise it.
        if (!found || std::fabs(proposed) < std::fabs(*newBulge)) {
            found = true;
            *newBulge = proposed;
            *newEnd = Point3(hit->point.x, hit->point.y, moving.z);
        }
    }
    return found ? 1 : 0;
}

int ExtendKindRefusal(int kind, int polylineFlags, int dimensionKind) {
    switch (kind) {
        case kExtendKindLine:
        case kExtendKindLineVariant:
        case kExtendKindArc:
            return 0;
        case kExtendKindPolyline:
            // Tested before the closed flag, so a closed mesh reports that it cannot be extended,
            // not that it is closed.
            if ((polylineFlags & (kExtendPolyMesh | kExtendPolyFaceMesh)) && !(polylineFlags & kExtendPoly3D))
                return kExtendCannotExtend;
            if (polylineFlags & kExtendPolyClosed) return kExtendClosedPolyline;
            return 0;
        case kExtendKindDimension: {
            // The mask drops bits 4 to 7: 0x26 becomes 6 and passes, 0x24 becomes 4 and is
            // refused. A value with bit 15 set turns negative and passes.
            const auto masked = static_cast<std::int16_t>(dimensionKind & 0xFF0F);
            return masked > 1 && masked != 6 ? kExtendCannotExtend : 0;
        }
        default:
            return kExtendCannotExtend;
    }
}

// Only the sign of the projection counts: with fixed at 0 and moving at 10 on x, a point at 15
// gives 50 and passes, even if it lies off the line. Coinciding ends give 0 for every point.
int PointBeyondEnd(const Point3& fixed, const Point3& moving, const Point3& point) {
    const Vector3 direction = Point3Sub(moving, fixed);
    return Vector3Dot(direction, Point3Sub(point, moving)) > 0.0 ? 1 : 0;
}

int PointBeyondEnd2D(const Point3& fixed, const Point3& moving, const Point3& point) {
    const double dx = moving.x - fixed.x, dy = moving.y - fixed.y;
    return dx * (point.x - moving.x) + dy * (point.y - moving.y) > 0.0 ? 1 : 0;
}

// Takes the first hit that qualifies without comparing distances, so the list must be ordered by
// distance from the moving end. *moving is untouched when the answer is 0.
int ExtendLineEnd(const Point3& fixed, Point3* moving, const BoundaryHit* hits, int planar) {
    for (const BoundaryHit* hit = hits; hit; hit = hit->next) {
        if (planar) {
            if (!PointBeyondEnd2D(fixed, *moving, hit->point)) continue;
            // Rounding can place a hit at the present end slightly beyond it; accepting it would
            // report a change that moves nothing.
            if (ebd::SquaredPlanarDistance(hit->point, *moving) <= kExtendCoincidence) continue;
            moving->x = hit->point.x;
            moving->y = hit->point.y;
            return 1;
        }
        if (!PointBeyondEnd(fixed, *moving, hit->point)) continue;
        if (ebd::SquaredDistance(hit->point, *moving) <= kExtendCoincidence) continue;
        *moving = hit->point;
        return 1;
    }
    return 0;
}

// Hits are ranked by angular difference from the fixed end. With start 0 and end 1.57, hits at
// theta 3.14 and -1.57 measure 3.14 and 4.71, so the end goes to 3.14.
int ExtendArcEnd(const Point3& centre, const Vector3& normal, double radius, double* startAngle,
                 double* endAngle, int startMoves, const BoundaryHit* hits) {
    const ebd::Frame frame(normal);
    const double movingAngle = startMoves ? *startAngle : *endAngle;
    const Point3 movingEnd(centre.x + radius * std::cos(movingAngle),
                           centre.y + radius * std::sin(movingAngle), centre.z);
    bool found = false;
    double best = 0.0, bestTheta = 0.0;
    for (const BoundaryHit* hit = hits; hit; hit = hit->next) {
        const Point3 local = frame.ToLocal(hit->point);
        // A hit at the present end would measure just the present sweep and could beat every real
        // extension.
        if (ebd::SquaredDistance(local, movingEnd) <= kExtendCoincidence) continue;
        const double theta = std::atan2(local.y - centre.y, local.x - centre.x);
        double measure = startMoves ? *endAngle - theta : theta - *startAngle;
        if (measure < 0.0) measure += ebd::kFullTurn;
        if (!found || measure < best) {
            found = true;
            best = measure;
            bestTheta = theta;
        }
    }
    // The angle stored next is atan2's own value, between -pi and pi, so the end may fall below
    // the start. AngleOnArc and CurveRecordLength allow for that.
    if (!found) return 0;
    (startMoves ? *startAngle : *endAngle) = bestTheta;
    return 1;
}

// Continues the taper in a straight line: widths 2 and 1 over length 10 give 0.5 at length 15, and
// at length 30 the computed -1 is raised to the floor.
double ExtendTaperWidth(double fixedWidth, double movedWidth, double oldLength, double newLength) {
    if (!(oldLength > 0.0)) return movedWidth;
    return std::max(kExtendWidthFloor, fixedWidth + newLength / oldLength * (movedWidth - fixedWidth));
}

double ExtendArcSegmentLength(double chord, double bulge) {
    const double b = std::fabs(bulge);
    // Without this, 1 / b would be infinite and the product with atan(0) would be NaN.
    if (b == 0.0) return chord;
    // This is radius times angle, with radius chord (1 + b²) / (4b) and angle 4 atan(b). Chord 2
    // and bulge 1 give pi, a half circle of radius 1.
    return chord * std::atan(b) * (b + 1.0 / b);
}

int CurveRecordContainsPoint(const Point3& point, const CurveRecord& record) {
    if (record.kind == kCurveRecordLine) {
        const Point3& a = record.pointA;
        const Point3& b = record.pointB;
        const double t = ebd::PairTolerance(ebd::LargestCoordinate(a, b));
        if (!SegmentPointInBoxTol(point, a, b, t)) return 0;
        const Vector3 u = Point3Sub(b, a);
        const Vector3 v = Point3Sub(point, a);
        const Vector3 cross = Vector3Cross(u, v);
        const double uu = Vector3Dot(u, u), vv = Vector3Dot(v, v);
        // The squared cross product equals uu * vv times the squared sine of the angle between u
        // and v, so t bounds that squared sine. A point equal to a gives 0 on both sides and
        // counts as on the line.
        return Vector3Dot(cross, cross) > uu * vv * t ? 0 : 1;
    }
    if (record.kind == kCurveRecordCircle || record.kind == kCurveRecordArc) {
        const ebd::Circle circle(record);
        const Point3 local = circle.frame.ToLocal(point);
        if (record.kind == kCurveRecordArc && !circle.On(local)) return 0;
        const double d2 = ebd::SquaredPlanarDistance(local, circle.centre);
        const double r2 = circle.radius * circle.radius;
        const double height = ebd::PairTolerance(std::fabs(circle.centre.z) + circle.radius);
        // The comparison is between squares: at radius 100, d2 may differ from 10000 by 1e-5,
        // about 5e-8 in distance.
        return std::fabs(d2 - r2) <= r2 * kExtendRelTolerance &&
               std::fabs(local.z - circle.centre.z) < height;
    }
    return 1;
}

namespace extend_boundary_detail {

// Line (world ends a, b) against a circle: candidates by the line parameter, in the circle's frame.
int LineCircle(const Point3& a, const Point3& b, const Circle& c, Point3 candidates[2], double params[2]) {
    const Point3 la = c.frame.ToLocal(a), lb = c.frame.ToLocal(b);
    const double tol = PairTolerance(LargestCoordinate(la, lb) + c.radius);
    // The line must lie in the circle's plane.
    if (std::fabs(la.z - c.centre.z) > tol || std::fabs(lb.z - c.centre.z) > tol) return 0;
    const double dx = lb.x - la.x, dy = lb.y - la.y;
    const double fx = la.x - c.centre.x, fy = la.y - c.centre.y;
    const double qa = dx * dx + dy * dy;
    if (!(qa > 0.0)) return 0;
    const double qb = 2.0 * (fx * dx + fy * dy);
    const double qc = fx * fx + fy * fy - c.radius * c.radius;
    double disc = qb * qb - 4.0 * qa * qc;
    // A line that misses by a rounding error still counts as touching; the slightly negative value
    // is then lifted to 0 for the square root.
    if (disc < -tol * qa) return 0;
    disc = std::max(disc, 0.0);
    const double root = std::sqrt(disc);
    // root / sqrt(qa) is the distance between the two crossings, so points no further apart than
    // the tolerance merge into one.
    const int n = root <= tol * std::sqrt(qa) ? 1 : 2;
    const double ts[2] = {(-qb - root) / (2.0 * qa), (-qb + root) / (2.0 * qa)};
    for (int i = 0; i < n; ++i) {
        params[i] = n == 1 ? -qb / (2.0 * qa) : ts[i];
        candidates[i] = c.frame.ToWorld(Point3(la.x + params[i] * dx, la.y + params[i] * dy, c.centre.z));
    }
    return n;
}

int WithinSpan(double param, const Point3& a, const Point3& b) {
    const double length = Point3DistanceTo(a, b);
    // Divides by the length to turn a distance tolerance into a parameter one: 1e-6 on a line of
    // length 10 becomes 1e-7.
    const double slack = length > 0.0 ? PairTolerance(LargestCoordinate(a, b)) / length : 0.0;
    return param >= -slack && param <= 1.0 + slack;
}

// lineParam matters only for lines. An arc tests the point's direction from its centre, and a full
// circle accepts any candidate.
int OnRecord(const CurveRecord& record, const Point3& world, double lineParam) {
    if (record.kind == kCurveRecordLine) return WithinSpan(lineParam, record.pointA, record.pointB);
    if (record.kind == kCurveRecordArc) {
        const Circle c(record);
        return c.On(c.frame.ToLocal(world));
    }
    return 1;
}

// Projects p onto the line: 0 at pointA, 1 at pointB, outside that range beyond the ends. A line
// of no length gives 0.
double LineParam(const CurveRecord& line, const Point3& p) {
    const Vector3 u = Point3Sub(line.pointB, line.pointA);
    const double uu = Vector3Dot(u, u);
    return uu > 0.0 ? Vector3Dot(Point3Sub(p, line.pointA), u) / uu : 0.0;
}

}  // namespace extend_boundary_detail

// The order of the records matters when unbounded is set: the first is still held to its extent.
// CollectHits therefore passes the boundary first and the entity's whole curve second.
int BoundaryCurvesIntersect(const CurveRecord& a, const CurveRecord& b, int unbounded, Point3 out[2]) {
    auto known = [](const CurveRecord& r) {
        return r.kind == kCurveRecordLine || r.kind == kCurveRecordCircle || r.kind == kCurveRecordArc;
    };
    if (!known(a) || !known(b)) return 0;
    Point3 candidates[2];
    int n = 0;
    if (a.kind == kCurveRecordLine && b.kind == kCurveRecordLine) {
        const Point3 points[4] = {a.pointA, a.pointB, b.pointA, b.pointB};
        if (SegmentsIntersect3D(points, 0, &candidates[0])) n = 1;
    } else if (a.kind == kCurveRecordLine || b.kind == kCurveRecordLine) {
        const CurveRecord& line = a.kind == kCurveRecordLine ? a : b;
        const CurveRecord& round = a.kind == kCurveRecordLine ? b : a;
        double params[2];
        n = ebd::LineCircle(line.pointA, line.pointB, ebd::Circle(round), candidates, params);
    } else {
        const ebd::Circle ca(a), cb(b);
        // Both circles in one plane: parallel normals and the second centre at the first's height.
        const Point3 cbWorld = cb.frame.ToWorld(cb.centre);
        // The two normals may give different axes, so the second centre travels through world into
        // the first circle's system, where the rest is computed.
        const Point3 c2 = ca.frame.ToLocal(cbWorld);
        const double tol = ebd::PairTolerance(ebd::LargestCoordinate(ca.centre, c2) + ca.radius + cb.radius);
        // For unit axes this length is the sine of the angle between them, so opposite normals
        // pass as well.
        if (Vector3Length(Vector3Cross(ca.frame.z, cb.frame.z)) > kExtendRelTolerance) return 0;
        if (std::fabs(c2.z - ca.centre.z) > tol) return 0;
        const double dx = c2.x - ca.centre.x, dy = c2.y - ca.centre.y;
        const double d = std::sqrt(dx * dx + dy * dy);
        // Rejects circles with a common centre, circles too far apart, and one lying inside the
        // other.
        if (!(d > tol) || d > ca.radius + cb.radius + tol || d < std::fabs(ca.radius - cb.radius) - tol)
            return 0;
        // Distance from the first centre to the foot of the common chord; h is half that chord.
        // Two radii of 5 with centres 6 apart give along = 3 and h = 4.
        const double along = (ca.radius * ca.radius - cb.radius * cb.radius + d * d) / (2.0 * d);
        const double h = std::sqrt(std::max(0.0, ca.radius * ca.radius - along * along));
        const double mx = ca.centre.x + along * dx / d, my = ca.centre.y + along * dy / d;
        n = h <= tol ? 1 : 2;
        candidates[0] = ca.frame.ToWorld(Point3(mx + h * dy / d, my - h * dx / d, ca.centre.z));
        candidates[1] = ca.frame.ToWorld(Point3(mx - h * dy / d, my + h * dx / d, ca.centre.z));
    }
    int written = 0;
    for (int i = 0; i < n; ++i) {
        const Point3& p = candidates[i];
        const double pa = a.kind == kCurveRecordLine ? ebd::LineParam(a, p) : 0.0;
        const double pb = b.kind == kCurveRecordLine ? ebd::LineParam(b, p) : 0.0;
        if (!ebd::OnRecord(a, p, pa)) continue;
        if (!unbounded && !ebd::OnRecord(b, p, pb)) continue;
        // Survivors are packed from out[0], so entries at or beyond the returned count are left
        // unwritten.
        out[written++] = p;
    }
    return written;
}

}  // namespace drafter
