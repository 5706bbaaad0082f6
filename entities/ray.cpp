// Rays and construction lines: the shared implementation of the twins, and the ray.
#include "entities/ray.h"

#include <cmath>
#include <cstring>

#include "database/api/api_curve.h"
#include "database/core/db_object_root.h"
#include "database/entity/entity_impl.h"
#include "database/filing/filer.h"
#include "database/filing/filer_stub.h"
#include "database/core/fixed_names.h"
#include "database/filing/group_code_filer.h"
#include "database/core/object_factory.h"
#include "entities/construction_line.h"
#include "entities/ext_data_audit.h"
#include "entities/geometry_helpers.h"
#include "entities/line.h"
#include "foundation/fatal.h"
#include "foundation/message_file.h"
#include "foundation/status.h"
#include "geometry/circle_conic.h"
#include "geometry/plane_helpers.h"
#include "geometry/point_arrays.h"
#include "geometry/scalar_math.h"
#include "geometry/tolerance.h"

namespace drafter {

namespace ray_detail {

// Optional callbacks that connect these entities to the display. The wrappers below test the
// pointer they need before each call and fall back to world coordinates or a fixed value, so
// geometry code can run before RayDisplayServicesSet has been called.
RayDisplayServices g_display;

// Gives the plane normal that CurveMakeOffsets uses to decide which side is positive. Without a
// callback it is the world Z axis.
Vector3 UcsZAxis() {
    return g_display.ucsZAxis ? g_display.ucsZAxis() : Vector3(kRayZero, kRayZero, kRayOne);
}
Point3 PointToUcs(const Point3& p) {
    return g_display.pointWorldToUcs ? g_display.pointWorldToUcs(p) : p;
}
Vector3 VectorToUcs(const Vector3& v) {
    return g_display.vectorWorldToUcs ? g_display.vectorWorldToUcs(v) : v;
}
// Scales the grip distance in GetEditPoints. With the fallback of 1.0 the outer grips lie exactly
// kRayGripFactor from the base point.
double ViewHeight() {
    return g_display.viewHeight ? g_display.viewHeight() : 1.0;
}

// The linear kind of another entity: 0 a line (segment), 1 a ray, 2 a construction line; -1 another kind.
int LinearKindOf(const ApiEntity* other, Point3* p0, Point3* p1) {
    // The result doubles as the row index into the pair tables below. p0 and p1 are filled for the
    // three linear kinds and left untouched when -1 is returned, so callers must test the result
    // before they use the points.
    const auto* object = static_cast<const ObjectBase*>(other);
    if (KindCast(object, EntityRayImplClassDesc())) {
        const auto* ray = static_cast<const ApiRay*>(other);
        Vector3 d;
        ApiRayGetBasePoint(ray, p0);
        // The base and the point one direction further on describe the carrier line. The pair
        // code, not these two points, tells the solver where the entity ends.
        ApiRayGetDirection(ray, &d);
        *p1 = Point3Add(*p0, d);
        return kLinearRay;
    }
    if (KindCast(object, EntityConstructionLineImplClassDesc())) {
        const auto* line = static_cast<const ApiConstructionLine*>(other);
        Vector3 d;
        ApiConstructionLineGetBasePoint(line, p0);
        ApiConstructionLineGetDirection(line, &d);
        *p1 = Point3Add(*p0, d);
        return kLinearLine;
    }
    if (KindCast(object, EntityLineImplClassDesc())) {
        const auto* line = static_cast<const ApiLine*>(other);
        // A line gives its end, then its start.
        ApiLineGetEnd(line, p0);
        ApiLineGetStart(line, p1);
        return kLinearSegment;
    }
    return -1;
}

// The pair kinds by (this is a ray, the other's linear kind, intersection kind 0..3).
constexpr int kRayPairKinds[3][4] = {
    {4, 7, 6, 9},  // ray - line
    {5, 8, 6, 9},  // ray - ray
    {6, 9, 6, 9},  // ray - construction line
};
// Extending a construction line changes nothing, so columns 0 and 1 agree, as do columns 2 and 3.
// The codes fit the ray table: a ray extended against a line has code 7, the same as a
// construction line against an unextended line.
constexpr int kConstructionLinePairKinds[3][4] = {
    {7, 7, 9, 9},  // construction line - line
    {8, 8, 9, 9},  // construction line - ray
    {9, 9, 9, 9},  // construction line - construction line
};

// Needed when an intersection is handed to the other entity, because "this" and "other" then
// change places. The kinds that extend neither or both are symmetrical and pass through unchanged.
int SwapExtendKind(int kind) {
    if (kind == kIntersectExtendThis) return kIntersectExtendOther;
    if (kind == kIntersectExtendOther) return kIntersectExtendThis;
    return kind;
}

// The result of the plane intersection is not reported. The output starts as p, so it holds a
// defined point even if the call writes nothing.
Point3 ProjectAlongNormal(const Plane& plane, const Point3& p) {
    Point3 out = p;
    IntersectPlaneLine(plane, p, plane.normal, &out);
    return out;
}

// Returns null when no implementation maker is registered for lines, which callers treat as a
// failed creation. The caller owns the new object and must delete it or pass it on.
ApiLine* NewLine(const Point3& start, const Point3& end) {
    if (!ObjectFactoryMaker(ApiClass::kLine)) return nullptr;
    auto* line = new ApiLine();
    if (!line) return nullptr;
    ApiLineSetStart(line, start);
    ApiLineSetEnd(line, end);
    return line;
}

// The same contract as NewLine. The direction goes through the public setter, so a ray made here
// gets the normalising done by SetDirection.
ApiRay* NewRay(const Point3& base, const Vector3& direction) {
    if (!ObjectFactoryMaker(ApiClass::kRay)) return nullptr;
    auto* ray = new ApiRay();
    if (!ray) return nullptr;
    ApiRaySetBasePoint(ray, base);
    ApiRaySetDirection(ray, direction);
    return ray;
}

ApiConstructionLine* NewConstructionLine(const Point3& base, const Vector3& direction) {
    if (!ObjectFactoryMaker(ApiClass::kConstructionLine)) return nullptr;
    auto* line = new ApiConstructionLine();
    if (!line) return nullptr;
    ApiConstructionLineSetBasePoint(line, base);
    ApiConstructionLineSetDirection(line, direction);
    return line;
}

// Keeps a single result in element 0: the first call appends it, later calls overwrite it, and
// elements after it stay as they are. Repeated snap queries on one array therefore do not make it
// grow.
void SetPoint0(Point3Array* out, const Point3& p) {
    if (Point3ArrayCount(out) == 0) {
        Point3ArrayAppend(out, p);
    } else {
        Point3ArraySet(out, 0, p);
    }
}

}  // namespace ray_detail

// Replaces the whole set at once, so a callback left null in the new set returns to its fallback.
// The previous set is handed back, which lets a caller install callbacks for a while and then
// restore the old ones.
RayDisplayServices RayDisplayServicesSet(const RayDisplayServices& services) {
    const RayDisplayServices previous = ray_detail::g_display;
    ray_detail::g_display = services;
    return previous;
}

// ---- Helpers of the shared implementation -----------------------------------------------------------

template <class I, int R>
ApiCurve* UnboundedLineImpl<I, R>::NewOfOwnClass(const Point3& basePoint, const Vector3& direction) const {
    // R is the compile-time switch of the twins: 1 for the ray, which starts at its base point,
    // and 0 for the construction line, which runs both ways.
    if (R) return ray_detail::NewRay(basePoint, direction);
    return ray_detail::NewConstructionLine(basePoint, direction);
}

// Makes a copy of this entity with other geometry. The direction is written straight into the
// field on the clone path, so callers must pass a unit vector. The caller owns the result; null
// means that no copy could be made.
template <class I, int R>
ApiCurve* UnboundedLineImpl<I, R>::CloneWith(const Point3& basePoint, const Vector3& direction) {
    ApiObject* clone = DbObjectClone(this);
    if (!clone) {
        // Without a registered instance maker of the public class the copy is a new object of this class
        // with this entity's properties.
        ApiCurve* made = NewOfOwnClass(basePoint, direction);
        const auto* self = static_cast<const ApiEntity*>(this->PublicObject());
        if (made && self) ApiEntitySetPropertiesFrom(made, self);
        return made;
    }
    auto* copy = static_cast<UnboundedLineImpl*>(ObjectImpl(clone));
    // The fields of the copy are written directly below, so it has to be open for writing. If it
    // is not, the clone is deleted here, since no caller would learn of it.
    if (!copy || !copy->IsWriteOpen()) {
        delete clone;
        return nullptr;
    }
    copy->AssertWriteWhole();
    copy->basePoint_ = basePoint;
    copy->direction_ = direction;
    return static_cast<ApiCurve*>(clone);
}

// ---- The twins' own operations -------------------------------------------------------------------------

template <class I, int R>
Point3 UnboundedLineImpl<I, R>::GetBasePoint() {
    EntityCheckOpen(this);
    return basePoint_;
}

// Moves the entity parallel to itself, because the direction is a separate field. The write
// assertion comes before the change, as in the other methods that alter the geometry.
template <class I, int R>
int UnboundedLineImpl<I, R>::SetBasePoint(const Point3& point) {
    this->AssertWriteWhole();
    basePoint_ = point;
    return kStatusOk;
}

template <class I, int R>
Vector3 UnboundedLineImpl<I, R>::GetDirection() {
    EntityCheckOpen(this);
    return direction_;
}

// Keeps the rule that most of the curve code rests on: the direction has length one, so a
// parameter equals a distance from the base point. For example, (3, 4, 0) is stored as (0.6, 0.8,
// 0).
template <class I, int R>
int UnboundedLineImpl<I, R>::SetDirection(const Vector3& direction) {
    this->AssertWriteWhole();
    // A zero vector is stored as it is (normalising it would store NaN); the audit repairs it.
    direction_ = Vector3IsShorter(direction, GeomTolerance) ? direction : Vector3Unit(direction);
    return kStatusOk;
}

template <class I, int R>
int UnboundedLineImpl<I, R>::IsOn(const Point3& point) {
    // Tested first because a point at the base gives an offset of no length, which cannot be
    // turned into a unit vector.
    if (Point3NearDefault(point, basePoint_)) return 1;
    const Vector3 u = Vector3Unit(Point3Sub(point, basePoint_));
    // With two unit vectors the length of the cross product is the sine of the angle between them.
    // The tolerance therefore limits the angle seen from the base point, not the distance from the
    // line.
    if (!Vector3IsShorter(Vector3Cross(u, direction_), GeomTolerance)) return 0;
    // Drops points behind the start of a ray. With base (0, 0, 0) and direction (1, 0, 0), the
    // point (-5, 0, 0) passes the angle test with a dot product of -1: the ray refuses it, the
    // construction line accepts it.
    if (R && Vector3Dot(u, direction_) < kRayZero) return 0;
    return 1;
}

// With the base point this gives the two-point form that the intersection, projection and drawing
// calls take. It lies one unit away as long as the direction is a unit vector.
template <class I, int R>
Point3 UnboundedLineImpl<I, R>::SecondPoint() {
    return Point3Add(basePoint_, direction_);
}

// Gives the closest point and its signed distance from the base point. The sign comes from the dot
// product with the direction: with base (0, 0, 0) and direction (1, 0, 0), a closest point of (-3,
// 0, 0) gives -3. On a failed status outParam is not written.
template <class I, int R>
int UnboundedLineImpl<I, R>::ClosestWithParam(const Point3& point, Point3* outPoint, double* outParam) {
    const int status = LineClosestPoint(point, basePoint_, direction_, outPoint, R ? 0 : 1);
    if (status != kStatusOk) return status;
    const Vector3 offset = Point3Sub(*outPoint, basePoint_);
    const double length = Vector3Length(offset);
    *outParam = Vector3Dot(offset, direction_) < kRayZero ? -length : length;
    return kStatusOk;
}

// Steps from a point on the entity by a signed distance along the direction. Returns 0 and leaves
// both outputs alone if the point is not on the entity.
template <class I, int R>
int UnboundedLineImpl<I, R>::PointAlong(const Point3& point, double distance, Point3* outPoint,
                                        Vector3* outVector) {
    if (!IsOn(point)) return 0;
    *outPoint = Point3Add(point, Vector3Scaled(direction_, distance));
    *outVector = direction_;
    return 1;
}

// ---- Curve operations ------------------------------------------------------------------------------------

template <class I, int R>
int UnboundedLineImpl<I, R>::CurveIsClosed() {
    EntityCheckOpen(this);
    return 0;
}

template <class I, int R>
int UnboundedLineImpl<I, R>::CurveIsPeriodic() {
    EntityCheckOpen(this);
    return 0;
}

template <class I, int R>
int UnboundedLineImpl<I, R>::CurveIsPlanar() {
    EntityCheckOpen(this);
    return 1;
}

// A straight line lies in many planes, so one has to be picked. The direction is treated as an
// extrusion and its X axis becomes the plane normal; that axis is perpendicular to the extrusion,
// so the plane through the base point contains the entity.
template <class I, int R>
int UnboundedLineImpl<I, R>::CurveGetPlane(Plane* outPlane, int* outKind) {
    EntityCheckOpen(this);
    Vector3 normal;
    ExtrusionXAxis(&normal, direction_);
    *outPlane = PlaneFromPointNormal(basePoint_, normal);
    *outKind = 2;
    return kStatusOk;
}

// A ray starts at parameter zero, its base point. A construction line has no start and answers
// kStatusNotOffered without writing the output. Neither twin has an end, so the end queries refuse
// for both.
template <class I, int R>
int UnboundedLineImpl<I, R>::CurveGetStartParam(double* outParam) {
    EntityCheckOpen(this);
    if (!R) return kStatusNotOffered;
    *outParam = kRayZero;
    return kStatusOk;
}

template <class I, int R>
int UnboundedLineImpl<I, R>::CurveGetEndParam(double*) {
    EntityCheckOpen(this);
    return kStatusNotOffered;
}

template <class I, int R>
int UnboundedLineImpl<I, R>::CurveGetStartPoint(Point3* outPoint) {
    EntityCheckOpen(this);
    if (!R) return kStatusNotOffered;
    *outPoint = basePoint_;
    return kStatusOk;
}

template <class I, int R>
int UnboundedLineImpl<I, R>::CurveGetEndPoint(Point3*) {
    EntityCheckOpen(this);
    return kStatusNotOffered;
}

// Because the direction is a unit vector, the parameter is the signed distance from the base
// point. It is not limited to the extent of a ray: -2 gives the point two units before the base.
template <class I, int R>
int UnboundedLineImpl<I, R>::CurveGetPointAtParam(double param, Point3* outPoint) {
    EntityCheckOpen(this);
    *outPoint = Point3Add(basePoint_, Vector3Scaled(direction_, param));
    return kStatusOk;
}

template <class I, int R>
int UnboundedLineImpl<I, R>::CurveGetParamAtPoint(const Point3& point, double* outParam) {
    EntityCheckOpen(this);
    // Points off the entity are refused before the output is written.
    if (!IsOn(point)) return kStatusBadArgument;
    const Vector3 offset = Point3Sub(point, basePoint_);
    const double along = Vector3Dot(offset, direction_);
    if (R) {
        // Rebuilds the signed distance from the full offset length. IsOn has already dropped
        // points behind a ray, so a negative value can arise only for a point accepted as
        // coinciding with the base.
        const double length = Vector3Length(offset);
        *outParam = along < kRayZero ? -length : length;
    } else {
        *outParam = along;
    }
    return kStatusOk;
}

// Length is measured from the base point in both directions, so the parameters 5 and -5 both give
// 5.
template <class I, int R>
int UnboundedLineImpl<I, R>::CurveGetLengthAtParam(double param, double* outLength) {
    EntityCheckOpen(this);
    *outLength = std::fabs(param);
    return kStatusOk;
}

// Takes the side the direction points to. It undoes CurveGetLengthAtParam for parameters from zero
// up; a parameter of -5 comes back as 5.
template <class I, int R>
int UnboundedLineImpl<I, R>::CurveGetParamAtLength(double length, double* outParam) {
    EntityCheckOpen(this);
    *outParam = length;
    return kStatusOk;
}

template <class I, int R>
int UnboundedLineImpl<I, R>::CurveGetLengthAtPoint(const Point3& point, double* outLength) {
    EntityCheckOpen(this);
    if (!IsOn(point)) return kStatusBadArgument;
    *outLength = Point3DistanceTo(point, basePoint_);
    return kStatusOk;
}

template <class I, int R>
int UnboundedLineImpl<I, R>::CurveGetPointAtLength(double length, Point3* outPoint) {
    EntityCheckOpen(this);
    *outPoint = Point3Add(basePoint_, Vector3Scaled(direction_, length));
    return kStatusOk;
}

// The tangent is the same everywhere, so the point is neither used nor checked. The unit direction
// is also the exact derivative, because the parameter is a distance.
template <class I, int R>
int UnboundedLineImpl<I, R>::CurveGetFirstDerivativeAtPoint(const Point3&, Vector3* outVector) {
    EntityCheckOpen(this);
    *outVector = direction_;
    return kStatusOk;
}

template <class I, int R>
int UnboundedLineImpl<I, R>::CurveGetFirstDerivativeAtParam(double, Vector3* outVector) {
    EntityCheckOpen(this);
    *outVector = direction_;
    return kStatusOk;
}

template <class I, int R>
int UnboundedLineImpl<I, R>::CurveGetSecondDerivativeAtPoint(const Point3&, Vector3* outVector) {
    EntityCheckOpen(this);
    *outVector = Vector3(kRayZero, kRayZero, kRayZero);
    return kStatusOk;
}

template <class I, int R>
int UnboundedLineImpl<I, R>::CurveGetSecondDerivativeAtParam(double, Vector3* outVector) {
    EntityCheckOpen(this);
    *outVector = Vector3(kRayZero, kRayZero, kRayZero);
    return kStatusOk;
}

// Finds the point of the entity that appears closest when looking along the given direction. The
// entity is projected onto the plane through the point, the closest point is found there, and its
// position is carried back to the entity in space.
template <class I, int R>
int UnboundedLineImpl<I, R>::CurveGetClosestPointAlong(const Point3& point, const Vector3& direction,
                                                       Point3* outPoint, int extend) {
    EntityCheckOpen(this);
    const int flag = UnboundedFlag(extend);
    // Without a view direction, or when looking along the entity itself, the projection has no
    // usable direction. The ordinary closest point in space is returned instead.
    if (Vector3IsShorter(direction, GeomTolerance) ||
        Vector3IsShorter(Vector3Cross(direction, direction_), GeomTolerance)) {
        return LineClosestPoint(point, basePoint_, direction_, outPoint, flag);
    }
    const Plane plane = PlaneFromPointNormal(point, direction);
    const Point3 b = PlaneProjectPoint(basePoint_, plane);
    const Point3 s = PlaneProjectPoint(SecondPoint(), plane);
    // Guards the normalising below: two projected points that coincide give no direction.
    if (Point3NearDefault(b, s)) return kStatusBadArgument;
    const Vector3 d = Vector3Unit(Point3Sub(s, b));
    Point3 q;
    const int status = LineClosestPoint(point, b, d, &q, flag);
    if (status != kStatusOk) return status;
    // The divisor is the projected length of one unit of the entity. With base (0, 0, 0),
    // direction (0.6, 0, 0.8), view (0, 0, 1) and point (3, 0, 0), the distance 3 in the plane
    // divided by 0.6 gives t = 5, the point (3, 0, 4), which lies straight above the given one.
    const double t = Vector3Dot(Point3Sub(q, b), d) / Vector3Dot(d, direction_);
    *outPoint = Point3Add(basePoint_, Vector3Scaled(direction_, t));
    return kStatusOk;
}

template <class I, int R>
int UnboundedLineImpl<I, R>::CurveGetClosestPoint(const Point3& point, Point3* outPoint, int extend) {
    EntityCheckOpen(this);
    return LineClosestPoint(point, basePoint_, direction_, outPoint, UnboundedFlag(extend));
}

// Projects two points and rebuilds the direction from them. An entity perpendicular to the plane
// shrinks to a single point and is refused. The new direction is normalised because projection
// shortens a slanted unit vector.
template <class I, int R>
int UnboundedLineImpl<I, R>::CurveProjectPerpendicular(const Plane& plane, ApiCurve** outCurve) {
    EntityCheckOpen(this);
    const Point3 b = PlaneProjectPoint(basePoint_, plane);
    const Point3 s = PlaneProjectPoint(SecondPoint(), plane);
    if (Point3NearDefault(b, s)) return kStatusBadArgument;
    ApiCurve* clone = CloneWith(b, Vector3Unit(Point3Sub(s, b)));
    if (!clone) return kStatusOutOfMemory;
    *outCurve = clone;
    return kStatusOk;
}

template <class I, int R>
int UnboundedLineImpl<I, R>::CurveProjectAlong(const Plane& plane, const Vector3& direction,
                                               ApiCurve** outCurve) {
    EntityCheckOpen(this);
    Point3 b;
    Point3 s;
    // Fails when the projection direction has no single meeting point with the plane, as when it
    // runs parallel to it.
    if (!IntersectPlaneLine(plane, basePoint_, direction, &b) ||
        !IntersectPlaneLine(plane, SecondPoint(), direction, &s)) {
        return kStatusBadArgument;
    }
    // An entity parallel to the projection direction meets the plane at one spot from both points,
    // which leaves no direction for the result.
    if (Point3NearDefault(b, s)) return kStatusBadArgument;
    ApiCurve* clone = CloneWith(b, Vector3Unit(Point3Sub(s, b)));
    if (!clone) return kStatusOutOfMemory;
    *outCurve = clone;
    return kStatusOk;
}

// Yields one parallel copy, moved sideways in the plane whose normal is the UCS Z axis. The sign
// of the distance picks the side: for normal (0, 0, 1) and direction (1, 0, 0) the shift is along
// (0, 1, 0), so a positive distance goes to the left.
template <class I, int R>
int UnboundedLineImpl<I, R>::CurveMakeOffsets(double distance, PtrArray* outCurves) {
    EntityCheckOpen(this);
    const Vector3 n = ray_detail::UcsZAxis();
    Vector3 w = Vector3Cross(n, direction_);
    // An entity that runs along the UCS Z axis has no sideways direction in that plane.
    if (Vector3IsShorter(w, GeomTolerance)) return kStatusBadArgument;
    // The cross product is as long as the sine of the angle between the axis and the entity, so
    // without this step a slanted entity would be moved by less than the distance asked for.
    Vector3Normalize(w);
    ApiCurve* clone = CloneWith(Point3Add(basePoint_, Vector3Scaled(w, distance)), direction_);
    if (!clone) return kStatusOutOfMemory;
    PtrArrayPush(outCurves, clone);
    return kStatusOk;
}

template <class I, int R>
int UnboundedLineImpl<I, R>::CurveMakeSpline(ApiCurve**) {
    EntityCheckOpen(this);
    return kStatusNotOffered;
}

template <class I, int R>
int UnboundedLineImpl<I, R>::CurveSplitAtPoints(const Point3Array& points, PtrArray* outCurves) {
    EntityCheckOpen(this);
    const std::int32_t n = Point3ArrayCount(&points);
    if (n == 0) return kStatusBadArgument;
    // Every point is checked before a piece is made, so a bad point costs no cleanup.
    for (std::int32_t i = 0; i < n; ++i) {
        if (!IsOn(Point3ArrayGet(&points, i))) return kStatusBadArgument;
    }
    const auto* self = static_cast<const ApiEntity*>(this->PublicObject());
    // Pieces are gathered here first, so outCurves stays as it was if a later one cannot be made.
    PtrArray pieces;
    bool failed = false;
    // Gives a piece this entity's properties and stores it. A null piece sets the flag that stops
    // further creation and leads to the cleanup below.
    auto add = [&](ApiEntity* piece) {
        if (!piece) {
            failed = true;
            return;
        }
        if (self) ApiEntitySetPropertiesFrom(piece, self);
        PtrArrayPush(&pieces, piece);
    };
    const Point3 first = Point3ArrayGet(&points, 0);
    const Point3 last = Point3ArrayGet(&points, n - 1);
    if (R) {
        // A first cut at the base point would give a line of no length, so that piece is left out.
        if (!Point3Near(basePoint_, first, GeomTolerance)) add(ray_detail::NewLine(basePoint_, first));
    } else {
        // The part before the first cut is unbounded, so it becomes a ray pointing against the
        // stored direction.
        add(ray_detail::NewRay(first, Vector3Negate(direction_)));
    }
    // Builds the bounded pieces between neighbouring cuts: n points give n - 1 lines, and a single
    // point gives none.
    for (std::int32_t i = 0; i + 1 < n && !failed; ++i) {
        add(ray_detail::NewLine(Point3ArrayGet(&points, i), Point3ArrayGet(&points, i + 1)));
    }
    // The rest of a ray is again a ray and can be a clone of this entity. The rest of a
    // construction line has a start, so it changes class and must be made as a new ray.
    if (!failed) add(R ? CloneWith(last, direction_) : ray_detail::NewRay(last, direction_));
    if (failed) {
        // Nothing half made reaches the caller.
        for (std::int32_t i = 0; i < PtrArrayCount(&pieces); ++i)
            delete static_cast<ApiEntity*>(pieces.items[i]);
        return kStatusOutOfMemory;
    }
    // From here on the pieces belong to the caller.
    PtrArrayAppendArray(outCurves, &pieces);
    return kStatusOk;
}

// Turns the parameters into points and lets CurveSplitAtPoints do the checks. An empty list is
// therefore refused there, and so is a parameter that falls clearly before the start of a ray. The
// parameters need the same order as the points.
template <class I, int R>
int UnboundedLineImpl<I, R>::CurveSplitAtParams(const DoubleArray& params, PtrArray* outCurves) {
    EntityCheckOpen(this);
    Point3Array points;
    for (std::int32_t i = 0; i < DoubleArrayCount(&params); ++i) {
        Point3 p;
        const int status = CurveGetPointAtParam(DoubleArrayGet(&params, i), &p);
        if (status != kStatusOk) return status;
        Point3ArrayAppend(&points, p);
    }
    return CurveSplitAtPoints(points, outCurves);
}

// Moves the start of a ray to the point and keeps the direction. The point is stored as given,
// without a test that it lies on the carrier line. A request for the far end succeeds without a
// change, because that end is already unbounded.
template <class I, int R>
int UnboundedLineImpl<I, R>::CurveExtendToPoint(int atStart, const Point3& point) {
    this->AssertWriteWhole();
    if (!R) return kStatusNotOffered;
    if (atStart) basePoint_ = point;
    return kStatusOk;
}

// Slides the start along the direction: -3 makes the ray reach three units further back, 3 cuts
// three units off. Parameters count from the base point, so after a slide by 2 the point that had
// parameter 5 has parameter 3.
template <class I, int R>
int UnboundedLineImpl<I, R>::CurveExtendToParam(double param) {
    this->AssertWriteWhole();
    if (!R) return kStatusNotOffered;
    basePoint_ = Point3Add(basePoint_, Vector3Scaled(direction_, param));
    return kStatusOk;
}

template <class I, int R>
int UnboundedLineImpl<I, R>::CurveGetArea(double*) {
    EntityCheckOpen(this);
    return kStatusNotOffered;
}

// ---- Snaps, grips and transformation -----------------------------------------------------------------

template <class I, int R>
int UnboundedLineImpl<I, R>::GetSnapPoints(int snapMode, std::uintptr_t, const void* pickPoint,
                                           const void* lastPoint, const void* viewData, std::uintptr_t,
                                           Point3Array* outPoints) {
    EntityCheckOpen(this);
    // The pick, last point and view arguments arrive as untyped pointers and may be null. A
    // missing pick falls back to the base point, and a missing last point falls back to the pick.
    const Point3 pick = pickPoint ? *static_cast<const Point3*>(pickPoint) : basePoint_;
    Point3 chosen;
    // The base point answers to a different snap mode in each twin: the endpoint of a ray, the
    // midpoint of a construction line.
    if (snapMode == (R ? kRaySnapEndpoint : kRaySnapMidpoint)) {
        chosen = basePoint_;
    } else if (snapMode == kRaySnapPerpendicular) {
        const Point3 last = lastPoint ? *static_cast<const Point3*>(lastPoint) : pick;
        // The last argument is 1 for the ray too, unlike in ClosestWithParam, so the foot of the
        // perpendicular is sought on the whole carrier line.
        if (LineClosestPoint(last, basePoint_, direction_, &chosen, 1) != kStatusOk)
            return kStatusBadArgument;
    } else if (snapMode == kRaySnapNearest) {
        const Vector3 view = viewData ? *static_cast<const Vector3*>(viewData) : kEntityDefaultNormal;
        // Nearest is judged as seen along the view direction, so the snap lands where the entity
        // passes under the pick even if the two differ in depth.
        if (CurveGetClosestPointAlong(pick, view, &chosen, 0) != kStatusOk) return kStatusBadArgument;
    } else {
        return kStatusBadArgument;
    }
    ray_detail::SetPoint0(outPoints, chosen);
    return kStatusOk;
}

// The order is a contract with MoveEditPoints: index 0 is the base point, 1 the grip ahead, 2 the
// grip behind, which a ray does not have. The spacing follows the view height, so the grips keep
// the same proportion of the view at different zooms.
template <class I, int R>
int UnboundedLineImpl<I, R>::GetEditPoints(Point3Array* outPoints, IntArray*, IntArray*) {
    EntityCheckOpen(this);
    const double k = ray_detail::ViewHeight() * kRayGripFactor;
    Point3ArrayAppend(outPoints, basePoint_);
    Point3ArrayAppend(outPoints, Point3Add(basePoint_, Vector3Scaled(direction_, k)));
    if (!R) Point3ArrayAppend(outPoints, Point3Add(basePoint_, Vector3Scaled(direction_, -k)));
    return kStatusOk;
}

// Moving the base grip, or several grips together, shifts the entity. Moving one outer grip turns
// it about its base point. A null or empty index list is accepted and changes nothing.
template <class I, int R>
int UnboundedLineImpl<I, R>::MoveEditPoints(const IntArray* indices, const Vector3& offset) {
    this->AssertWriteWhole();
    const std::int32_t n = indices ? IntArrayCount(indices) : 0;
    if (n == 0) return kStatusOk;
    const int highest = R ? 1 : 2;
    // All indices are checked before the geometry is touched, so a bad one leaves the entity as it
    // was.
    for (std::int32_t i = 0; i < n; ++i) {
        const int index = IntArrayGet(indices, i);
        if (index < 0 || index > highest) return kStatusBadArgument;
    }
    if (n > 1 || IntArrayGet(indices, 0) == 0) {
        basePoint_ = Point3Add(basePoint_, offset);
        return kStatusOk;
    }
    Point3Array grips;
    // The grips are computed again to learn where the chosen one stood, using the view height at
    // this moment.
    GetEditPoints(&grips, nullptr, nullptr);
    const Point3 moved = Point3Add(Point3ArrayGet(&grips, IntArrayGet(indices, 0)), offset);
    if (Point3NearDefault(moved, basePoint_)) return kStatusBadArgument;
    // With base (0, 0, 0), direction (1, 0, 0) and a spacing of 10, moving grip 1 by (0, 10, 0)
    // puts it at (10, 10, 0) and the direction becomes about (0.707, 0.707, 0). Grip 2 lies behind
    // the base, so moving it makes the direction point to that side.
    direction_ = Vector3Unit(Point3Sub(moved, basePoint_));
    return kStatusOk;
}

// Stretch points are the edit points, so MoveStretchPoints can pass its indices on unchanged. The
// two integer arrays are discarded.
template <class I, int R>
int UnboundedLineImpl<I, R>::GetStretchPoints(Point3Array* outPoints) {
    IntArray modes;
    IntArray ids;
    return GetEditPoints(outPoints, &modes, &ids);
}

template <class I, int R>
int UnboundedLineImpl<I, R>::MoveStretchPoints(const IntArray* indices, const Vector3& offset) {
    this->AssertWriteWhole();
    return MoveEditPoints(indices, offset);
}

// Transforms the base as a point and the direction as a vector, then normalises the direction
// again, since a matrix that scales by 2 would leave it two units long and break the link between
// parameter and distance.
template <class I, int R>
int UnboundedLineImpl<I, R>::TransformBy(const Matrix44& matrix) {
    this->AssertWriteWhole();
    Point3TransformBy(&basePoint_, &matrix);
    Vector3 d = direction_;
    Vector3TransformBy(&d, &matrix);
    // A transformation that squeezes the direction to nothing keeps the old one.
    if (!Vector3IsShorter(d, GeomTolerance)) direction_ = Vector3Unit(d);
    return kStatusOk;
}

// Does the same calculation as TransformBy on local values, so this entity needs to be open for
// reading only and stays unchanged. A direction that collapses is replaced by the current one.
template <class I, int R>
int UnboundedLineImpl<I, R>::TransformedCopy(const Matrix44& matrix, ApiEntity** outCopy) {
    EntityCheckOpen(this);
    Point3 b = basePoint_;
    Point3TransformBy(&b, &matrix);
    Vector3 d = direction_;
    Vector3TransformBy(&d, &matrix);
    d = Vector3IsShorter(d, GeomTolerance) ? direction_ : Vector3Unit(d);
    ApiCurve* clone = CloneWith(b, d);
    if (!clone) return kStatusOutOfMemory;
    *outCopy = clone;
    return kStatusOk;
}

// ---- Intersections -------------------------------------------------------------------------------------

template <class I, int R>
int UnboundedLineImpl<I, R>::IntersectWith(const ApiEntity* other, int kind, Point3Array* outPoints,
                                           std::uintptr_t wordA, std::uintptr_t wordB) {
    EntityCheckOpen(this);
    Point3 o0;
    Point3 o1;
    const int linear = ray_detail::LinearKindOf(other, &o0, &o1);
    if (linear >= 0) {
        if (kind < 0 || kind > 3) {
            // An unknown kind is an error for a ray, while a construction line treats it as kind
            // 0.
            if (R) return kStatusBadArgument;
            kind = 0;
        }
        const int pair = R ? ray_detail::kRayPairKinds[linear][kind]
                           : ray_detail::kConstructionLinePairKinds[linear][kind];
        Point3 a;
        // Finding no intersection is not an error: the status is still OK and the array simply
        // gains no point.
        if (LinearIntersect(&a, basePoint_, SecondPoint(), o0, o1, pair)) Point3ArrayAppend(outPoints, a);
        return kStatusOk;
    }
    const auto* self = static_cast<const ApiEntity*>(this->PublicObject());
    // With the roles reversed, the extension kind is swapped and the two words change places as
    // well, so that each stays with its own entity.
    return ApiEntityIntersectWith(other, self, ray_detail::SwapExtendKind(kind), outPoints, wordB, wordA);
}

// Intersects the entities as they appear along the plane's normal. Linear pairs are solved
// directly. For other kinds the other entity finds the points, which are then carried back so that
// the results lie on this entity's carrier line. A null plane means a default-constructed one.
template <class I, int R>
int UnboundedLineImpl<I, R>::IntersectWithPlane(const ApiEntity* other, int kind, const void* plane,
                                                Point3Array* outPoints, std::uintptr_t wordA,
                                                std::uintptr_t wordB) {
    EntityCheckOpen(this);
    const Plane projection = plane ? *static_cast<const Plane*>(plane) : Plane{};
    Point3 o0;
    Point3 o1;
    const int linear = ray_detail::LinearKindOf(other, &o0, &o1);
    if (linear >= 0) {
        if (kind < 0 || kind > 3) {
            if (R) return kStatusBadArgument;
            kind = 0;
        }
        const int pair = R ? ray_detail::kRayPairKinds[linear][kind]
                           : ray_detail::kConstructionLinePairKinds[linear][kind];
        Point3 a;
        if (LinearIntersectProjected(&a, basePoint_, SecondPoint(), o0, o1, pair, projection)) {
            Point3ArrayAppend(outPoints, a);
        }
        return kStatusOk;
    }
    // The entity along the plane's normal has no projected direction to carry points along.
    const Point3 pb = ray_detail::ProjectAlongNormal(projection, basePoint_);
    const Point3 ps = ray_detail::ProjectAlongNormal(projection, SecondPoint());
    if (Point3NearDefault(pb, ps)) return kStatusBadArgument;
    const auto* self = static_cast<const ApiEntity*>(this->PublicObject());
    // A separate array keeps points already in outPoints out of the conversion below.
    Point3Array found;
    const int status = ApiEntityIntersectWith(other, self, ray_detail::SwapExtendKind(kind), &projection,
                                              &found, wordB, wordA);
    if (status != kStatusOk) return status;
    const Vector3 d = Vector3Unit(Point3Sub(ps, pb));
    // The length that one unit of this entity has in the projection. Dividing by it turns a
    // distance in the plane into a parameter: for direction (0.6, 0, 0.8) and normal (0, 0, 1) it
    // is 0.6, so 3 in the plane becomes t = 5.
    const double dd = Vector3Dot(direction_, d);
    for (std::int32_t i = 0; i < Point3ArrayCount(&found); ++i) {
        const Point3 pp = ray_detail::ProjectAlongNormal(projection, Point3ArrayGet(&found, i));
        const double t = Vector3Dot(Point3Sub(pp, pb), d) / dd;
        Point3ArrayAppend(outPoints, Point3Add(basePoint_, Vector3Scaled(direction_, t)));
    }
    return status;
}

// Filters points that were computed for the full circle and the unbounded line. Extending neither
// requires the arc's sweep and, for a ray, the forward side; extending this entity drops the side
// test, extending the other drops the sweep test, and extending both keeps everything. The result
// is 1 even if no point is kept.
template <class I, int R>
int UnboundedLineImpl<I, R>::IntersectArcPoints(const ApiArc* arc, int kind, int count, const Point3* points,
                                                Point3Array* out) {
    Point3 centre;
    Vector3 normal;
    ApiArcGetCenter(arc, &centre);
    ApiArcGetNormal(arc, &normal);
    const double start = ApiArcGetStartAngle(arc);
    const double end = ApiArcGetEndAngle(arc);
    for (int i = 0; i < count; ++i) {
        const Point3& p = points[i];
        // Zero counts as forward, so the base point itself belongs to the ray.
        const bool forward = Vector3Dot(Point3Sub(p, basePoint_), direction_) >= kRayZero;
        bool keep = true;
        if (kind == kIntersectExtendNone) {
            keep = AngleWithinSweep(p, centre, normal, start, end) && (!R || forward);
        } else if (kind == kIntersectExtendThis) {
            keep = AngleWithinSweep(p, centre, normal, start, end) != 0;
        } else if (kind == kIntersectExtendOther) {
            keep = !R || forward;
        }
        if (keep) Point3ArrayAppend(out, p);
    }
    return 1;
}

// Solves the endless line against the full circle and leaves the limits of both entities to
// IntersectArcPoints. Returns 0 when the line misses the circle altogether.
template <class I, int R>
int UnboundedLineImpl<I, R>::IntersectArc(const ApiArc* arc, int kind, Point3Array* outPoints) {
    EntityCheckOpen(this);
    Point3 centre;
    Vector3 normal;
    ApiArcGetCenter(arc, &centre);
    ApiArcGetNormal(arc, &normal);
    const Circle3 circle = MakeCircle3(centre, normal, ApiArcGetRadius(arc));
    const Line3 line = MakeLine3(basePoint_, direction_);
    int count = 0;
    Point3 p[2];
    Circle3IntersectLine(circle, line, count, p[0], p[1], GeomTolerance);
    if (count <= 0) return 0;
    return IntersectArcPoints(arc, kind, count, p, outPoints);
}

// Like IntersectArc, but the meeting is judged along the plane's normal. The points found are then
// moved along that normal onto this entity before the limits are applied.
template <class I, int R>
int UnboundedLineImpl<I, R>::IntersectArcProjected(const ApiArc* arc, int kind, const Plane& plane,
                                                   Point3Array* outPoints) {
    EntityCheckOpen(this);
    Point3 centre;
    Vector3 normal;
    ApiArcGetCenter(arc, &centre);
    ApiArcGetNormal(arc, &normal);
    const Circle3 circle = MakeCircle3(centre, normal, ApiArcGetRadius(arc));
    const Line3 line = MakeLine3(basePoint_, direction_);
    const Plane view = PlaneFromPointNormal(centre, plane.normal);
    int count = 0;
    Point3 p[2];
    Circle3IntersectLineSeen(circle, view, line, count, p[0], p[1], GeomTolerance);
    if (count <= 0) return 0;
    // Perpendicular to the entity and in the plane spanned by it and the normal. For direction (1,
    // 0, 0) and normal (0, 0, 1) it is (0, 0, -1). It shrinks to nothing when the entity runs
    // along the normal.
    const Vector3 across = Vector3Cross(direction_, Vector3Cross(direction_, plane.normal));
    if (Vector3IsShorter(across, GeomTolerance)) {
        // Along the plane's normal: the points are not carried onto the entity.
        if (!R) {
            Point3ArrayAppend(outPoints, p[0]);
            return 1;
        }
        for (int i = 0; i < count; ++i) {
            // The ray keeps its own limit here unless the kind extends it.
            if ((kind == kIntersectExtendNone || kind == kIntersectExtendOther) && !IsOn(p[i])) continue;
            Point3ArrayAppend(outPoints, p[i]);
        }
        return 1;
    }
    // This plane contains the entity. A point that appears on the entity lies in the plane of the
    // entity and the normal, so moving it along the normal onto the carrier puts it on the entity
    // itself.
    const Plane carrier = PlaneFromPointNormal(basePoint_, Vector3Unit(across));
    for (int i = 0; i < count; ++i) {
        Point3 q = p[i];
        IntersectPlaneLine(carrier, p[i], plane.normal, &q);
        p[i] = q;
    }
    return IntersectArcPoints(arc, kind, count, p, outPoints);
}

// Lets the other entity find the points, using a temporary entity with this geometry as its
// partner. With a plane, the points are afterwards brought back onto this entity.
template <class I, int R>
int UnboundedLineImpl<I, R>::IntersectForOther(int pair, const ApiEntity* other, int kind, const Plane* plane,
                                               Point3Array* outPoints) {
    EntityCheckOpen(this);
    int mapped = kind;
    if (pair == 3) {
        // For this pair the other entity is always treated as extended: the kinds below
        // kIntersectExtendOther become that kind, the rest become kIntersectExtendBoth.
        mapped = kind >= kIntersectExtendOther ? kIntersectExtendBoth : kIntersectExtendOther;
    } else if (kind == kIntersectExtendOther) {
        mapped = kIntersectExtendThis;
    }
    ApiCurve* temporary = NewOfOwnClass(basePoint_, direction_);
    if (!temporary) return 0;
    // Marks where the new points begin, so that points already in the array are not rewritten.
    const std::int32_t before = Point3ArrayCount(outPoints);
    if (plane) {
        ApiEntityIntersectWith(other, temporary, mapped, plane, outPoints, 0, 0);
        const Vector3 across = Vector3Cross(direction_, Vector3Cross(direction_, plane->normal));
        const bool alongNormal = Vector3IsShorter(across, GeomTolerance) != 0;
        const Plane carrier = alongNormal ? Plane{} : PlaneFromPointNormal(basePoint_, Vector3Unit(across));
        for (std::int32_t i = before; i < Point3ArrayCount(outPoints); ++i) {
            if (alongNormal) {
                // Seen along the normal the entity is a single spot, so the base point serves as
                // the result for each meeting.
                Point3ArraySet(outPoints, i, basePoint_);
                continue;
            }
            Point3 meeting = Point3ArrayGet(outPoints, i);
            // Moves the point along the normal onto the plane that contains the entity; the
            // closest-point call then settles it on the entity, within the extent of a ray.
            IntersectPlaneLine(carrier, meeting, plane->normal, &meeting);
            Point3 closest = meeting;
            LineClosestPoint(meeting, basePoint_, direction_, &closest, R ? 0 : 1);
            Point3ArraySet(outPoints, i, closest);
        }
    } else {
        ApiEntityIntersectWith(other, temporary, mapped, outPoints, 0, 0);
    }
    delete temporary;
    return Point3ArrayCount(outPoints) > 0 ? 1 : 0;
}

// Treats the circle as an arc so that the arc routines can be used again. The temporary arc is
// deleted before the return, and 0 is also the answer if it cannot be made.
template <class I, int R>
int UnboundedLineImpl<I, R>::IntersectCircle(const ApiCircle* circle, int kind, const Plane* plane,
                                             Point3Array* outPoints) {
    EntityCheckOpen(this);
    if (!ObjectFactoryMaker(ApiClass::kArc)) return 0;
    auto* arc = new ApiArc();
    if (!arc) return 0;
    Point3 centre;
    Vector3 normal;
    ApiCircleGetCenter(circle, &centre);
    ApiCircleGetNormal(circle, &normal);
    ApiArcSetCenter(arc, centre);
    ApiArcSetRadius(arc, ApiCircleGetRadius(circle));
    ApiArcSetNormal(arc, normal);
    ApiArcSetThickness(arc, ApiCircleGetThickness(circle));
    ApiArcSetStartAngle(arc, kRayZero);
    // The end stays just short of a full turn, so that start and end remain different angles.
    ApiArcSetEndAngle(arc, FullTurn - kRayCircleSmallAngle);
    // A circle has no ends, so the kind is raised to one that extends the arc: 0 becomes 2 and 1
    // becomes 3. IntersectArcPoints then skips the sweep test, and the small gap left before the
    // full turn cannot lose a point.
    const int mapped = kind < kIntersectExtendOther ? kind + 2 : kind;
    const int result =
        plane ? IntersectArcProjected(arc, mapped, *plane, outPoints) : IntersectArc(arc, mapped, outPoints);
    delete arc;
    return result;
}

// ---- Other entity operations ---------------------------------------------------------------------------

template <class I, int R>
int UnboundedLineImpl<I, R>::DrawInto(void* drawContext) {
    EntityCheckOpen(this);
    I::DrawInto(drawContext);
    const auto& display = ray_detail::g_display;
    const auto draw = R ? display.drawRay : display.drawInfiniteLine;
    if (draw) draw(drawContext, basePoint_, SecondPoint());
    return 1;
}

template <class I, int R>
int UnboundedLineImpl<I, R>::Explode(LinkedList*) {
    EntityCheckOpen(this);
    return kStatusNotOffered;
}

template <class I, int R>
int UnboundedLineImpl<I, R>::QueryWord(std::uintptr_t) {
    return kStatusNotAvailable;
}

template <class I, int R>
int UnboundedLineImpl<I, R>::ReplaceIdHolder(ObjectId) {
    return kStatusNotAvailable;
}

// Checks the rule that the direction is a unit vector. The entity must be open for writing only
// when repairs are requested; otherwise a defect is reported and left in place. ReadBinary stores
// a direction as filed, so such a defect can come from a file.
template <class I, int R>
int UnboundedLineImpl<I, R>::Audit(ApiAuditInfo* audit) {
    const int fixing = AuditInfoFixRequested(AuditInfoOf(audit));
    if (fixing) {
        this->AssertWriteWhole();
    } else {
        EntityCheckOpen(this);
    }
    // The object-level audit of the root has nothing to check yet (the object layer has none).
    if (Vector3IsShorter(direction_, GeomTolerance)) {
        if (!fixing) return kStatusAuditNotFixed;
        // A zero vector holds no hint of where the entity pointed, so a fixed axis is used to make
        // it usable again.
        direction_ = Vector3(kRayZero, kRayZero, kRayOne);
        return kStatusAuditFixed;
    }
    const Vector3 unit = Vector3Unit(direction_);
    if (!Vector3Differs(unit, direction_)) return kStatusOk;
    if (!fixing) return kStatusAuditNotFixed;
    direction_ = unit;
    return kStatusAuditFixed;
}

// Prints the geometry in UCS coordinates. Point and vector are converted separately, and q,
// rebuilt from the two, serves for the angles.
template <class I, int R>
int UnboundedLineImpl<I, R>::List() {
    EntityCheckOpen(this);
    const int group = R ? kRayMessageGroup : kConstructionLineMessageGroup;
    const Point3 p = ray_detail::PointToUcs(basePoint_);
    const Vector3 v = ray_detail::VectorToUcs(direction_);
    const Point3 q = Point3Add(p, v);
    ErrorLogf("%16s X=%.4f  Y=%.4f  Z=%.4f\n", kRayBasePointLabel, p.x, p.y, p.z);
    ErrorLogf("%16s X=%.4f  Y=%.4f  Z=%.4f\n", kRayDirectionLabel, v.x, v.y, v.z);
    const double inPlane = AngleOfLine2(p.Data(), q.Data());
    ErrorLogf("%16s %.4f\n", MsgTextOr(group, kRayMsgAngleInPlane, "angle in XY plane"), inPlane);
    // The angle from the plane is printed only when the direction rises or falls by at least the
    // threshold, so a flat entity gets one angle line.
    if (std::fabs(q.z - p.z) >= kRayListThreshold) {
        // Height over horizontal distance: a UCS direction of (0.6, 0, 0.8) gives the arctangent
        // of 0.8 over 0.6, about 0.927 radians.
        const double fromPlane = NormalizeAngle(ArcTangent2(q.z - p.z, Distance2(p.Data(), q.Data())));
        ErrorLogf("%16s %.4f\n", MsgTextOr(group, kRayMsgAngleFromPlane, "angle from XY plane"), fromPlane);
    }
    ErrorLogf("%s", kRayListClose);
    return kStatusOk;
}

// ---- Filing ------------------------------------------------------------------------------------------

template <class I, int R>
int UnboundedLineImpl<I, R>::ReadBinary(FilerBase* filer) {
    if (EntityImplReadBinary(this, filer) != kStatusOk) return filer->Status();
    filer->ReadPoint3(&basePoint_);
    Point3 d(direction_.x, direction_.y, direction_.z);
    const int status = filer->ReadPoint3(&d);
    // The direction travels as a point. It is taken over only if the read succeeded, and without
    // normalising, so the filed value is kept bit for bit.
    if (status == kStatusOk) direction_ = Vector3(d.x, d.y, d.z);
    return status;
}

template <class I, int R>
int UnboundedLineImpl<I, R>::WriteBinary(FilerBase* filer) {
    if (EntityImplWriteBinary(this, filer) != kStatusOk) return filer->Status();
    filer->WritePoint3(basePoint_);
    return filer->WritePoint3(Point3(direction_.x, direction_.y, direction_.z));
}

// The subclass marker must come before the two points, since ReadGroupCodes looks for it before it
// reads them.
template <class I, int R>
int UnboundedLineImpl<I, R>::WriteGroupCodes(FilerStub* filer) {
    if (EntityImplWriteTagged(this, filer) != kStatusOk) return filer->Status();
    filer->WriteGroupText(kGroupCodeSubclass, R ? kRaySubclassMarker : kConstructionLineSubclassMarker);
    filer->WriteGroupPoint(kRayCodeBasePoint, basePoint_.Data(), -1);
    filer->WriteGroupPoint(kRayCodeDirection, direction_.Data(), kRayDirectionPrecision);
    return filer->Status();
}

template <class I, int R>
int UnboundedLineImpl<I, R>::ReadGroupCodes(FilerStub* filer) {
    if (EntityImplReadTagged(this, filer) != kStatusOk) return filer->Status();
    // Without this twin's own marker the data is not taken as its own, and the geometry stays as
    // it was.
    if (!GroupCodeSubclassAccept(filer, R ? kRaySubclassMarker : kConstructionLineSubclassMarker)) {
        return filer->Status();
    }
    Point3 base;
    Vector3 direction;
    for (;;) {
        // The code is preset so that a read which delivers nothing ends the loop. The two points
        // may come in either order, other codes are skipped, and a repeated code replaces the
        // earlier value.
        TypedValueNode node{};
        node.item.code = kNoGroupCode;
        if (filer->ReadNext(&node) != kStatusOk || node.item.code == kNoGroupCode) break;
        const double* v = node.item.value.point;
        if (node.item.code == kRayCodeBasePoint) base = Point3(v[0], v[1], v[2]);
        if (node.item.code == kRayCodeDirection) direction = Vector3(v[0], v[1], v[2]);
    }
    // Running out of data is the normal way for this loop to end, so it counts as success.
    const int status = filer->Status() == kStatusEndOfData ? kStatusOk : filer->Status();
    // A direction too short to normalise is refused before either field is changed. Otherwise it
    // is brought to unit length, so a filed (2, 0, 0) becomes (1, 0, 0).
    if (Vector3IsShorter(direction, GeomTolerance)) return kStatusInvalidItemValue;
    basePoint_ = base;
    direction_ = Vector3Unit(direction);
    return status;
}

// The member bodies are in this source file, so both twins have to be instantiated here for other
// files to link against them.
template class UnboundedLineImpl<RayImplInterface, 1>;
template class UnboundedLineImpl<ConstructionLineImplInterface, 0>;

// ---- The ray ---------------------------------------------------------------------------------------------

ClassDescriptor* EntityRayImpl::ClassDesc() const {
    return EntityRayImplClassDesc();
}

Point3* EntityRayImpl::RayGetBasePoint(Point3* outPoint) {
    *outPoint = GetBasePoint();
    return outPoint;
}

int EntityRayImpl::RaySetBasePoint(const Point3& point) {
    return SetBasePoint(point);
}

Vector3* EntityRayImpl::RayGetDirection(Vector3* outDirection) {
    *outDirection = GetDirection();
    return outDirection;
}

int EntityRayImpl::RaySetDirection(const Vector3& direction) {
    return SetDirection(direction);
}

// Has the form the object factory expects: it receives the public object and returns the
// implementation that belongs to it.
DbObjectImpl* EntityRayImplCreate(ApiObject* object) {
    return ImplNewTracked<EntityRayImpl>(object);
}

// Must run before rays or construction lines are made here, because NewRay and NewConstructionLine
// return null while their class has no maker. Lines and arcs, which splitting and circle
// intersection need, are not registered by this call.
void RayMakersInstall() {
    ObjectFactoryMakerInstall(ApiClass::kRay, &EntityRayImplCreate);
    ObjectFactoryMakerInstall(ApiClass::kConstructionLine, &EntityConstructionLineImplCreate);
}

}  // namespace drafter
