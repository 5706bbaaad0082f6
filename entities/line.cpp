// The line entity and the linear-geometry routines that rays and construction lines share.
#include "entities/line.h"

#include <algorithm>
#include <cmath>

#include "entities/tagged_read.h"
#include "database/api/api_curve.h"
#include "database/entity/entity_impl.h"
#include "database/filing/filer.h"
#include "database/filing/filer_stub.h"
#include "database/core/fixed_names.h"
#include "database/filing/group_code_filer.h"
#include "database/core/object_factory.h"
#include "entities/geometry_helpers.h"
#include "foundation/status.h"
#include "geometry/plane_helpers.h"
#include "geometry/scalar_math.h"
#include "geometry/tolerance.h"
#include "geometry/transform34.h"

namespace drafter {

namespace entity_line_detail {

// Gives the scale for the tolerance in LinearConstraintsHold. Signs are dropped, so points
// reaching from -2000 to 50 give 2000; four points at the origin give 0, and with it a zero
// tolerance.
double LargestAbsCoordinate(const Point3& p0, const Point3& p1, const Point3& p2, const Point3& p3) {
    double largest = 0.0;
    for (const Point3* p : {&p0, &p1, &p2, &p3}) {
        largest = std::max({largest, std::fabs(p->x), std::fabs(p->y), std::fabs(p->z)});
    }
    return largest;
}

// Steps 2 to 4 of LinearIntersect: the constraints of the pair kind on the meeting point a.
int LinearConstraintsHold(const Point3& a, const Point3& p0, const Point3& p1, const Point3& p2,
                          const Point3& p3, int pairKind) {
    // Rounding in doubles grows with the size of the coordinates, so the tolerance grows with them
    // too instead of being a fixed length. Only the four defining points count, not a.
    const double tol = LargestAbsCoordinate(p0, p1, p2, p3) * kLinearIntersectRelFactor;
    const bool near0 = Point3DistanceTo(a, p0) < tol;
    const bool near2 = Point3DistanceTo(a, p2) < tol;
    // A non-negative dot product means a is not behind the start of the ray. With p0 (0,0,0) and
    // p1 (10,0,0), a at x = 25 gives 250 and passes, while x = -3 gives -30 and fails. near0 still
    // admits a point that rounding put just behind the start.
    const bool onRay1 = near0 || Vector3Dot(Point3Sub(a, p0), Point3Sub(p1, p0)) >= 0.0;
    const bool onRay2 = near2 || Vector3Dot(Point3Sub(a, p2), Point3Sub(p3, p2)) >= 0.0;
    // The box test is enough for a segment because a is expected on the carrying line already: a
    // point of that line inside the box of the two ends lies between them.
    const bool inSeg1 = PointInBoxTol(a, p0, p1, tol) != 0;
    const bool inSeg2 = PointInBoxTol(a, p2, p3, tol) != 0;
    switch (pairKind) {
        case LinearPairKind(kLinearSegment, kLinearSegment):
            return inSeg1 && inSeg2;
        case LinearPairKind(kLinearSegment, kLinearRay):
            return inSeg1 && onRay2;
        case LinearPairKind(kLinearSegment, kLinearLine):
            return inSeg1;
        case LinearPairKind(kLinearRay, kLinearSegment):
            return onRay1 && inSeg2;
        case LinearPairKind(kLinearRay, kLinearRay):
            return onRay1 && onRay2;
        case LinearPairKind(kLinearRay, kLinearLine):
            return onRay1;
        case LinearPairKind(kLinearLine, kLinearSegment):
            return inSeg2;
        case LinearPairKind(kLinearLine, kLinearRay):
            return onRay2;
        // Two unbounded lines set no constraint, and a pair kind not listed above is accepted in
        // the same way.
        default:
            return 1;
    }
}

Point3 ProjectAlongNormal(const Plane& plane, const Point3& p) {
    // out starts as p, so the point comes back unprojected if IntersectPlaneLine writes nothing;
    // its result is not tested here.
    Point3 out = p;
    IntersectPlaneLine(plane, p, plane.normal, &out);
    return out;
}

// The kinds of the other entity's view of the same intersection: extending this one is extending the
// other one there.
int SwapExtendKind(int kind) {
    if (kind == kIntersectExtendThis) return kIntersectExtendOther;
    if (kind == kIntersectExtendOther) return kIntersectExtendThis;
    // Extending neither or both reads the same from either side, so those kinds pass unchanged.
    return kind;
}

// A null result is how IntersectWith and IntersectWithPlane learn that the other entity is not a
// line and has to be asked through a temporary one.
const ApiLine* AsLine(const ApiEntity* entity) {
    return static_cast<const ApiLine*>(
        KindCast(static_cast<const ObjectBase*>(entity), EntityLineImplClassDesc()));
}

// A temporary public line from start to end; null when it cannot be made.
ApiLine* TemporaryLine(const Point3& start, const Point3& end) {
    if (!ObjectFactoryMaker(ApiClass::kLine)) return nullptr;
    // Ownership goes to the caller, which has to delete the line once the other entity has
    // answered.
    auto* line = new ApiLine();
    if (!line) return nullptr;
    // Only the two ends are carried over; the normal and thickness of the source line do not reach
    // the temporary.
    ApiLineSetStart(line, start);
    ApiLineSetEnd(line, end);
    return line;
}

}  // namespace entity_line_detail

// ---- Linear geometry ----------------------------------------------------------------------------------

int LineClosestPoint(const Point3& p, const Point3& origin, const Vector3& direction, Point3* out,
                     int unbounded) {
    // A direction this short cannot be normalised reliably. out is left unwritten in this case, so
    // callers must rule it out beforehand or test the status.
    if (Vector3IsShorter(direction, GeomTolerance)) return kStatusBadArgument;
    const Vector3 u = Vector3Unit(direction);
    // With u at unit length, t is a signed distance from origin. For origin (0,0,0), direction
    // (5,0,0) and p (-3,4,0), t is -3: a ray answers its origin, an unbounded line answers
    // (-3,0,0).
    const double t = Vector3Dot(Point3Sub(p, origin), u);
    if (!unbounded && t < 0.0) {
        *out = origin;
    } else {
        *out = Point3Add(origin, Vector3Scaled(u, t));
    }
    return kStatusOk;
}

// Finds where the carrying lines meet, then judges that point by the pair kind. Without a meeting
// point the result is 0 and out is untouched.
int LinearIntersect(Point3* out, const Point3& p0, const Point3& p1, const Point3& p2, const Point3& p3,
                    int pairKind) {
    Point3 a;
    if (!FaceClassify(p0, p1, p2, p3, 0, &a)) return 0;
    *out = a;
    // out has been written by now even if the constraints fail, so it may be used only after a
    // non-zero result.
    return entity_line_detail::LinearConstraintsHold(a, p0, p1, p2, p3, pairKind);
}

// Prefers a true meeting in space and turns to the picture projected along the plane's normal only
// when that fails. A point found in the projection lies in the plane, not necessarily on either
// line.
int LinearIntersectProjected(Point3* out, const Point3& p0, const Point3& p1, const Point3& p2,
                             const Point3& p3, int pairKind, const Plane& plane) {
    // A failure here can mean no meeting or a broken constraint; both lead on to the projected
    // attempt.
    if (LinearIntersect(out, p0, p1, p2, p3, pairKind)) return 1;
    const Point3 q0 = entity_line_detail::ProjectAlongNormal(plane, p0);
    const Point3 q1 = entity_line_detail::ProjectAlongNormal(plane, p1);
    const Point3 q2 = entity_line_detail::ProjectAlongNormal(plane, p2);
    const Point3 q3 = entity_line_detail::ProjectAlongNormal(plane, p3);
    Point3 a;
    if (!FaceClassify(q0, q1, q2, q3, 0, &a)) {
        // Meet the projected lines as implicit 2-D lines in the plane's own system.
        Transform34 toPlane;
        // Turning the normal into the z axis leaves a plain 2-D problem in x and y.
        TransformToNormal(&toPlane, &plane.normal);
        Point3 r[4];
        const Point3* q[4] = {&q0, &q1, &q2, &q3};
        for (int i = 0; i < 4; ++i) TransformPoint(&r[i], q[i], &toPlane, 1);
        Line2 first;
        Line2 second;
        Line2FromCoords(r[0].x, r[0].y, r[1].x, r[1].y, &first);
        Line2FromCoords(r[2].x, r[2].y, r[3].x, r[3].y, &second);
        double x = 0.0;
        double y = 0.0;
        // On this exit out may still hold a point from the first attempt, which the zero result
        // tells the caller to ignore.
        if (!IntersectLines2(&first, &second, &x, &y)) return 0;
        Transform34 fromPlane;
        TransformFromNormal(&fromPlane, &plane.normal);
        // The projected points all lie in one plane across the normal, so they share their z in
        // this system and r[0].z serves for the meeting point as well.
        const Point3 local(x, y, r[0].z);
        TransformPoint(&a, &local, &fromPlane, 1);
    }
    *out = a;
    // The constraints are measured against the projected points, because a lies in the plane and
    // the original ends may be far from it.
    return entity_line_detail::LinearConstraintsHold(a, q0, q1, q2, q3, pairKind);
}

// Tells whether p, seen from centre, lies in the sweep from a to b about normal. Both limits must
// be in the range and the system that the normalised angle uses.
int AngleWithinSweep(const Point3& p, const Point3& centre, const Vector3& normal, double a, double b) {
    Transform34 toNormal;
    TransformToNormal(&toNormal, &normal);
    Point3 lp;
    Point3 lc;
    TransformPoint(&lp, &p, &toNormal, 1);
    TransformPoint(&lc, &centre, &toNormal, 1);
    // Taking the difference of the two transformed points cancels any shift in the transform. z is
    // ignored, so a point off the plane of the centre is judged by its projection.
    const double angle = NormalizeAngle(ArcTangent2(lp.y - lc.y, lp.x - lc.x));
    if (b > a) return (angle >= a - kSweepAngleTolerance && angle <= b + kSweepAngleTolerance) ? 1 : 0;
    // Here the sweep runs through the zero angle, so passing either limit is enough. From a = 5.5
    // to b = 0.5, the angles 6.0 and 0.2 are inside and 3.0 is outside. Equal limits accept every
    // angle, as a full turn.
    return (angle >= a - kSweepAngleTolerance || angle <= b + kSweepAngleTolerance) ? 1 : 0;
}

// Extending makes a segment an unbounded line, never a ray. The first half of the pair stands for
// this line and the second for the other, the order in which the callers pass their points.
int LinePairKindForIntersect(int kind) {
    switch (kind) {
        case kIntersectExtendNone:
            return LinearPairKind(kLinearSegment, kLinearSegment);
        case kIntersectExtendThis:
            return LinearPairKind(kLinearLine, kLinearSegment);
        case kIntersectExtendOther:
            return LinearPairKind(kLinearSegment, kLinearLine);
        default:
            // Extending both ends up here, together with any kind not listed above.
            return LinearPairKind(kLinearLine, kLinearLine);
    }
}

// ---- EntityLineImpl -----------------------------------------------------------------------------------

EntityLineImpl::EntityLineImpl(ApiObject* publicObject) : LineImplInterface(publicObject) {}

ClassDescriptor* EntityLineImpl::ClassDesc() const {
    return EntityLineImplClassDesc();
}

int EntityLineImpl::CurveGetStartPoint(Point3* outPoint) {
    // The queries of this class start with EntityCheckOpen and the methods that change it with
    // AssertWriteWhole, before a field is touched.
    EntityCheckOpen(this);
    *outPoint = start_;
    return kStatusOk;
}

int EntityLineImpl::CurveGetEndPoint(Point3* outPoint) {
    EntityCheckOpen(this);
    *outPoint = end_;
    return kStatusOk;
}

int EntityLineImpl::CurveGetParamAtPoint(const Point3& point, double* outParam) {
    EntityCheckOpen(this);
    Vector3 d = Point3Sub(end_, start_);
    // A line shorter than the tolerance keeps its raw difference vector, which avoids dividing by
    // a length near zero.
    if (!Vector3IsShorter(d, GeomTolerance)) Vector3Normalize(d);
    *outParam = Vector3Dot(Point3Sub(point, start_), d);
    // The parameter is a signed distance from the start, not a fraction. On a line from (0,0,0) to
    // (10,0,0), the point (4,3,0) gives 4 and (-2,0,0) gives -2; points off the line or beyond its
    // ends are not refused.
    return kStatusOk;
}

int EntityLineImpl::CurveGetClosestPointAlong(const Point3& point, const Vector3& direction, Point3* outPoint,
                                              int extend) {
    EntityCheckOpen(this);
    // Has to come before the extended case, where the squared length dd is a divisor.
    if (Point3Near(start_, end_, GeomTolerance)) {
        *outPoint = start_;
        return kStatusOk;
    }
    if (!extend) {
        SegmentNearestToLine(Segment3FromPoints(start_, end_), outPoint, point, direction);
        return kStatusOk;
    }
    // The point of the infinite line S + s d nearest to the line P + t v.
    const Vector3 d = Point3Sub(end_, start_);
    // Setting both derivatives of the squared distance |r + s d - t v| to zero gives two linear
    // equations, and removing t leaves the formula for s below. With start (0,0,0), d (10,0,0), P
    // (3,5,0) and v (0,0,1): dd = 100, dr = -30, denom = 100, so s = 0.3 and the answer is
    // (3,0,0).
    const Vector3 r = Point3Sub(start_, point);
    const double dd = Vector3Dot(d, d);
    const double dv = Vector3Dot(d, direction);
    const double vv = Vector3Dot(direction, direction);
    const double dr = Vector3Dot(d, r);
    const double vr = Vector3Dot(direction, r);
    const double denom = dd * vv - dv * dv;
    double s = 0.0;
    // denom equals dd * vv times the squared sine of the angle between the lines, so scaling the
    // limit by dd * vv makes the test independent of both lengths. The strict comparison also
    // sends a zero direction to the parallel branch, where denom is not used.
    if (std::fabs(denom) > GeomTolerance * dd * vv) {
        s = (dv * vr - vv * dr) / denom;
    } else {
        // Parallel to the direction: every point is as near; the foot of the point is taken.
        s = -dr / dd;
    }
    *outPoint = Point3Add(start_, Vector3Scaled(d, s));
    return kStatusOk;
}

int EntityLineImpl::CurveGetClosestPoint(const Point3& point, Point3* outPoint, int extend) {
    EntityCheckOpen(this);
    Vector3 d = Point3Sub(end_, start_);
    const double length = Vector3Length(d);
    // Without a usable direction nothing can be projected: the extended case answers the query
    // point itself, the bounded one the start.
    if (length <= GeomTolerance) {
        *outPoint = extend ? point : start_;
        return kStatusOk;
    }
    // Normalising works in place, so length had to be taken first; the clamp below still needs it.
    Vector3Normalize(d);
    double t = Vector3Dot(Point3Sub(point, start_), d);
    // t is a distance, hence the limits 0 and length. On a line of length 10, t = 14 becomes 10
    // unless extend is set.
    if (!extend) t = std::clamp(t, 0.0, length);
    *outPoint = Point3Add(start_, Vector3Scaled(d, t));
    return kStatusOk;
}

// Extending is not offered through this call or the next: both assert write access, leave the ends
// alone and report kStatusNotAvailable.
int EntityLineImpl::CurveExtendToPoint(int, const Point3&) {
    AssertWriteWhole();
    return kStatusNotAvailable;
}

int EntityLineImpl::CurveExtendToParam(double) {
    AssertWriteWhole();
    return kStatusNotAvailable;
}

Point3 EntityLineImpl::LineGetStart() {
    EntityCheckOpen(this);
    return start_;
}

Point3 EntityLineImpl::LineGetEnd() {
    EntityCheckOpen(this);
    return end_;
}

int EntityLineImpl::LineSetStart(const Point3& point) {
    AssertWriteWhole();
    // The two ends are not compared, so a line of zero length can be stored. That is why the
    // closest-point, snap and projection code tests for one.
    start_ = point;
    return kStatusOk;
}

int EntityLineImpl::LineSetEnd(const Point3& point) {
    AssertWriteWhole();
    end_ = point;
    return kStatusOk;
}

double EntityLineImpl::LineGetThickness() {
    EntityCheckOpen(this);
    return thickness_;
}

int EntityLineImpl::LineSetThickness(double thickness) {
    AssertWriteWhole();
    thickness_ = thickness;
    return kStatusOk;
}

Vector3 EntityLineImpl::LineGetNormal() {
    EntityCheckOpen(this);
    return normal_;
}

int EntityLineImpl::LineSetNormal(const Vector3& normal) {
    AssertWriteWhole();
    // Stored as given, without normalising. GetExtents multiplies it by the thickness, so a unit
    // vector is expected: with (0,0,2), a thickness of 3 would reach 6.
    normal_ = normal;
    return kStatusOk;
}

int EntityLineImpl::GetExtents(Point3* outPair) {
    EntityCheckOpen(this);
    Point3 a = start_;
    Point3 b = end_;
    EntityObjectToWorld(normal_, &a);
    EntityObjectToWorld(normal_, &b);
    // Both corners start at the first point, so the box is valid before it grows to take in the
    // second.
    outPair[0] = a;
    outPair[1] = a;
    EntityBoxGrow(b, outPair);
    if (thickness_ != 0.0) {
        const Vector3 e = Vector3Scaled(normal_, thickness_);
        // Both corners are shifted before the box grows. If high were computed after growing by
        // low, a flat box at z = 0 with thickness 3 along z would reach 6 instead of 3. A negative
        // thickness works too, since growing extends either side.
        const Point3 low = Point3Add(outPair[0], e);
        const Point3 high = Point3Add(outPair[1], e);
        EntityBoxGrow(low, outPair);
        EntityBoxGrow(high, outPair);
    }
    return kStatusOk;
}

int EntityLineImpl::GetSnapPoints(int snapMode, std::uintptr_t, const void* pickPoint, const void* lastPoint,
                                  const void* viewData, std::uintptr_t, Point3Array* outPoints) {
    EntityCheckOpen(this);
    // A missing pick point falls back to the start, and a missing view direction to the default
    // normal.
    const Point3 pick = pickPoint ? *static_cast<const Point3*>(pickPoint) : start_;
    const Vector3 view = viewData ? *static_cast<const Vector3*>(viewData) : kEntityDefaultNormal;
    Point3 q;
    // q is the point of the infinite line nearest to the sight line through the pick point. It may
    // lie beyond the ends, which does not change which end is the nearer one.
    CurveGetClosestPointAlong(pick, view, &q, 1);
    Point3 chosen;
    switch (snapMode) {
        case kSnapModeEndpoint:
        case kSnapModeEndpointAlt:
            chosen = DistanceSquared2(q.Data(), start_.Data()) < DistanceSquared2(q.Data(), end_.Data())
                         ? start_
                         : end_;
            break;
        case kSnapModeMidpoint:
            chosen =
                Point3((start_.x + end_.x) * kLineMidpointFactor, (start_.y + end_.y) * kLineMidpointFactor,
                       (start_.z + end_.z) * kLineMidpointFactor);
            break;
        case kSnapModePerpendicular: {
            const Point3 last = lastPoint ? *static_cast<const Point3*>(lastPoint) : pick;
            // LineClosestPoint refuses a direction this short and would leave chosen unset, so the
            // last point itself is taken.
            if (Point3Near(start_, end_, GeomTolerance)) {
                chosen = last;
            } else {
                // Unbounded, so the foot of the perpendicular may fall beyond either end.
                LineClosestPoint(last, start_, Point3Sub(end_, start_), &chosen, 1);
            }
            break;
        }
        case kSnapModeNearest:
            chosen = q;
            break;
        default:
            // Snap modes not handled above succeed without adding a point.
            return kStatusOk;
    }
    Point3ArrayAppend(outPoints, chosen);
    return kStatusOk;
}

int EntityLineImpl::IntersectWith(const ApiEntity* other, int kind, Point3Array* outPoints,
                                  std::uintptr_t wordA, std::uintptr_t wordB) {
    EntityCheckOpen(this);
    // Two lines are solved directly here; for anything else the other entity does the work, with a
    // temporary line in place of this one.
    if (const ApiLine* otherLine = entity_line_detail::AsLine(other)) {
        Point3 otherStart;
        Point3 otherEnd;
        ApiLineGetStart(otherLine, &otherStart);
        ApiLineGetEnd(otherLine, &otherEnd);
        Point3 a;
        if (!LinearIntersect(&a, start_, end_, otherStart, otherEnd, LinePairKindForIntersect(kind))) {
            // No meeting is reported as a status, and outPoints stays as it was.
            return kStatusValueOutOfRange;
        }
        Point3ArrayAppend(outPoints, a);
        return kStatusOk;
    }
    ApiLine* temporary = entity_line_detail::TemporaryLine(start_, end_);
    if (!temporary) return kStatusOutOfMemory;
    // The roles are reversed in this call, so the extend kind is swapped and wordA and wordB
    // change places.
    const int status = ApiEntityIntersectWith(other, temporary, entity_line_detail::SwapExtendKind(kind),
                                              outPoints, wordB, wordA);
    delete temporary;
    return status;
}

int EntityLineImpl::IntersectWithPlane(const ApiEntity* other, int kind, const void* plane,
                                       Point3Array* outPoints, std::uintptr_t wordA, std::uintptr_t wordB) {
    EntityCheckOpen(this);
    // Without a plane from the caller, a default-constructed one is used.
    const Plane projection = plane ? *static_cast<const Plane*>(plane) : Plane{};
    if (const ApiLine* otherLine = entity_line_detail::AsLine(other)) {
        Point3 otherStart;
        Point3 otherEnd;
        ApiLineGetStart(otherLine, &otherStart);
        ApiLineGetEnd(otherLine, &otherEnd);
        Point3 a;
        if (!LinearIntersectProjected(&a, start_, end_, otherStart, otherEnd, LinePairKindForIntersect(kind),
                                      projection)) {
            return kStatusValueOutOfRange;
        }
        Point3ArrayAppend(outPoints, a);
        return kStatusOk;
    }
    ApiLine* temporary = entity_line_detail::TemporaryLine(start_, end_);
    if (!temporary) return kStatusOutOfMemory;
    // outPoints may already hold points from the caller; this count marks where the new ones
    // begin, so that older ones are not moved.
    const std::int32_t before = Point3ArrayCount(outPoints);
    const int status = ApiEntityIntersectWith(other, temporary, entity_line_detail::SwapExtendKind(kind),
                                              &projection, outPoints, wordB, wordA);
    delete temporary;
    if (status != kStatusOk || Point3ArrayCount(outPoints) <= before) return status;
    // The other entity answered points of the projected picture: move each new one back onto this line.
    const Point3 ps = entity_line_detail::ProjectAlongNormal(projection, start_);
    const Point3 pe = entity_line_detail::ProjectAlongNormal(projection, end_);
    const Vector3 projected = Point3Sub(pe, ps);
    const Vector3 own = Point3Sub(end_, start_);
    // A line seen end-on projects to a single point, which gives no direction to measure along.
    // The points then stay as the other entity answered them.
    if (Vector3IsShorter(projected, GeomTolerance) || Vector3IsShorter(own, GeomTolerance)) return status;
    const Vector3 d = Vector3Unit(projected);
    const Vector3 u = Vector3Unit(own);
    // ud is the cosine between the line and its projection, so a distance along the projection
    // divided by ud is the distance along the line. From (0,0,0) to (3,0,4) over the plane z = 0,
    // ud is 0.6; a point at (1.5,0,0) gives t = 2.5 and moves to (1.5,0,2).
    const double ud = Vector3Dot(u, d);
    if (std::fabs(ud) <= GeomTolerance) return status;
    for (std::int32_t i = before; i < Point3ArrayCount(outPoints); ++i) {
        // The answered point need not lie in the plane, so it is projected before it is measured
        // from ps.
        const Point3 pp = entity_line_detail::ProjectAlongNormal(projection, Point3ArrayGet(outPoints, i));
        const double t = Vector3Dot(Point3Sub(pp, ps), d) / ud;
        Point3ArraySet(outPoints, i, Point3Add(start_, Vector3Scaled(u, t)));
    }
    return status;
}

int EntityLineImpl::ReadBinary(FilerBase* filer) {
    // The common entity data comes first, then start, end, thickness and normal. WriteBinary uses
    // the same order, and the two must change together.
    if (const int status = EntityImplReadBinary(this, filer); status != kStatusOk) return status;
    filer->ReadPoint3(&start_);
    filer->ReadPoint3(&end_);
    filer->ReadDouble(&thickness_);
    Point3 normal(normal_.x, normal_.y, normal_.z);
    // The normal is replaced only after a successful read; otherwise the current one stays.
    if (filer->ReadPoint3(&normal) == kStatusOk) normal_ = Vector3(normal.x, normal.y, normal.z);
    return filer->Status();
}

int EntityLineImpl::WriteBinary(FilerBase* filer) {
    if (const int status = EntityImplWriteBinary(this, filer); status != kStatusOk) return status;
    filer->WritePoint3(start_);
    filer->WritePoint3(end_);
    filer->WriteDouble(thickness_);
    filer->WritePoint3(Point3(normal_.x, normal_.y, normal_.z));
    return filer->Status();
}

int EntityLineImpl::WriteGroupCodes(FilerStub* filer) {
    if (const int status = EntityImplWriteTagged(this, filer); status != kStatusOk) return status;
    // ReadGroupCodes accepts this marker before it looks at any group of the line, so it has to
    // precede them.
    filer->WriteGroupText(kGroupCodeSubclass, kLineSubclassMarker);
    // -0 compares equal to 0: either zero writes nothing.
    if (thickness_ != 0.0) filer->WriteGroupReal(kGroupCodeThickness, thickness_, -1);
    filer->WriteGroupPoint(kGroupCodeFirstPoint, start_.Data(), -1);
    filer->WriteGroupPoint(kGroupCodeSecondPoint, end_.Data(), -1);
    // A default normal is left out unless Variant is set. On reading, an absent group leaves
    // normal_ at the value it had.
    if (filer->Variant() || Vector3Differs(normal_, kEntityDefaultNormal)) {
        filer->WriteGroupPoint(kGroupCodeNormal, normal_.Data(), -1);
    }
    return filer->Status();
}

int EntityLineImpl::ReadGroupCodes(FilerStub* filer) {
    if (EntityImplReadTagged(this, filer) != kStatusOk) return filer->Status();
    if (!GroupCodeSubclassAccept(filer, kLineSubclassMarker)) return filer->Status();
    for (;;) {
        TypedValueNode node{};
        // Preset so that a read which succeeds without delivering a group also ends the loop.
        node.item.code = kNoGroupCode;
        if (filer->ReadNext(&node) != kStatusOk || node.item.code == kNoGroupCode) break;
        // Taken before the code is known, but read only in the cases that carry a point.
        const double* v = node.item.value.point;
        switch (node.item.code) {
            case kGroupCodeThickness:
                thickness_ = node.item.value.real;
                break;
            case kGroupCodeFirstPoint:
                start_ = Point3(v[0], v[1], v[2]);
                break;
            case kGroupCodeSecondPoint:
                end_ = Point3(v[0], v[1], v[2]);
                break;
            case kGroupCodeNormal:
                normal_ = Vector3(v[0], v[1], v[2]);
                break;
            // Unknown codes are skipped, so extra groups do not stop the reading.
            default:
                break;
        }
    }
    // Runs after the loop, so anything it stores replaces a thickness read from the groups.
    TaggedCapturedThickness(filer, &thickness_);
    // Running out of data is the normal end of the loop and counts as success; other statuses are
    // passed on.
    return filer->Status() == kStatusEndOfData ? kStatusOk : filer->Status();
}

DbObjectImpl* EntityLineImplCreate(ApiObject* object) {
    return ImplNewTracked<EntityLineImpl>(object);
}

// ---- Transform ------------------------------------------------------------------------------------------

int EntityLineImpl::TransformBy(const Matrix44& matrix) {
    AssertWriteWhole();
    Point3TransformBy(&start_, &matrix);
    Point3TransformBy(&end_, &matrix);
    // The thickness is measured along the normal, so both are handed over together and updated in
    // place.
    EntityExtrusionTransform(matrix, &normal_, &thickness_);
    return kStatusOk;
}

}  // namespace drafter
