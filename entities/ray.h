// Rays and construction lines: the two unbounded linear entities.
//
// EntityRayImpl is a half-infinite line from its base point along its unit direction;
// EntityConstructionLineImpl (construction_line.h) an infinite line through its base point. They are
// twins: the same fields, filing and operations, written once here as UnboundedLineImpl<Interface, kRay>,
// and they differ only where kRay says so:
//
//   point                                  ray                           construction line
//   closest point (along): unbounded flag  the caller's extend flag      always 1
//   on-test                                parallel and forward          parallel
//   start parameter / start point          0 / basePoint                 2 (not offered)
//   parameter of a point                   signed distance               dot product with direction
//   extend operations                      move basePoint                2
//   snap mode giving basePoint             1 (end point)                 2 (midpoint)
//   grips                                  2                             3
//   split at points                        [line,] lines, clone ray      reversed ray, lines, ray
//   list message group                     652                           644
//
// Every setter that takes a direction from outside normalises it, except a zero vector, which is stored as
// it is for the audit to repair (the binary read stores what it reads).
// Operations the curve does not offer answer 2 and change nothing.
//
// Seams filled by display/: the drawing primitives of a draw context, the current coordinate system (world
// until then) and the current view height (1 until then).
#pragma once

#include <cstdint>

#include "database/api/api_impl_interfaces.h"
#include "database/core/object_model.h"
#include "geometry/line_plane.h"
#include "geometry/matrix.h"
#include "geometry/point_vector.h"

namespace drafter {

class ApiArc;
class ApiAuditInfo;
class ApiCircle;
class FilerBase;
class FilerStub;

// ---- Constants ----------------------------------------------------------------------------------------

inline constexpr double kRayZero = 0.0;
inline constexpr double kRayOne = 1.0;
// Grips stand at basePoint ± view height x this along the direction.
inline constexpr double kRayGripFactor = 0.25;
// The listing shows the angle from the x-y plane when the rise reaches this.
inline constexpr double kRayListThreshold = 1.0e-10;
// The temporary arc standing for a circle runs from 0 to a full turn less this.
inline constexpr double kRayCircleSmallAngle = 1.0e-10;

// Statuses of these classes beside the object layer's.
inline constexpr int kStatusNotOffered = 2;

// Snap modes and group codes the twins answer (interchange files: never change the codes).
inline constexpr int kRaySnapEndpoint = 1;
inline constexpr int kRaySnapMidpoint = 2;
inline constexpr int kRaySnapPerpendicular = 8;
inline constexpr int kRaySnapNearest = 10;
inline constexpr std::int16_t kRayCodeBasePoint = 10;
inline constexpr std::int16_t kRayCodeDirection = 11;
// The direction is written with this precision.
inline constexpr int kRayDirectionPrecision = 16;

// Listing: message groups, their items, and the module's own labels.
inline constexpr int kRayMessageGroup = 652;
inline constexpr int kConstructionLineMessageGroup = 644;
inline constexpr int kRayMsgAngleInPlane = 3;
inline constexpr int kRayMsgAngleFromPlane = 4;
inline constexpr const char* kRayBasePointLabel = "base point";
inline constexpr const char* kRayDirectionLabel = "direction";
inline constexpr const char* kRayListClose = "\n";

// ---- Seams --------------------------------------------------------------------------------------------

struct RayDisplayServices {
    // Draws a ray / an infinite line through p and q into the context → non-zero when drawn.
    int (*drawRay)(void* context, const Point3& p, const Point3& q) = nullptr;
    int (*drawInfiniteLine)(void* context, const Point3& p, const Point3& q) = nullptr;
    // The current coordinate system's z axis in world coordinates (world: (0, 0, 1)).
    Vector3 (*ucsZAxis)() = nullptr;
    // World to the current coordinate system, a point and a vector (world: unchanged).
    Point3 (*pointWorldToUcs)(const Point3& p) = nullptr;
    Vector3 (*vectorWorldToUcs)(const Vector3& v) = nullptr;
    // The current viewport's view height (1 without one).
    double (*viewHeight)() = nullptr;
};
RayDisplayServices RayDisplayServicesSet(const RayDisplayServices& services);

// ---- The shared implementation ------------------------------------------------------------------------

template <class Interface, int kRay>
class UnboundedLineImpl : public Interface {
public:
    explicit UnboundedLineImpl(ApiObject* publicObject) : Interface(publicObject) {}

    // ---- Curve operations ----
    int CurveIsClosed() override;
    int CurveIsPeriodic() override;
    int CurveIsPlanar() override;
    int CurveGetPlane(Plane* outPlane, int* outKind) override;
    int CurveGetStartParam(double* outParam) override;
    int CurveGetEndParam(double* outParam) override;
    int CurveGetStartPoint(Point3* outPoint) override;
    int CurveGetEndPoint(Point3* outPoint) override;
    int CurveGetPointAtParam(double param, Point3* outPoint) override;
    int CurveGetParamAtPoint(const Point3& point, double* outParam) override;
    int CurveGetLengthAtParam(double param, double* outLength) override;
    int CurveGetParamAtLength(double length, double* outParam) override;
    int CurveGetLengthAtPoint(const Point3& point, double* outLength) override;
    int CurveGetPointAtLength(double length, Point3* outPoint) override;
    int CurveGetFirstDerivativeAtPoint(const Point3& point, Vector3* outVector) override;
    int CurveGetFirstDerivativeAtParam(double param, Vector3* outVector) override;
    int CurveGetSecondDerivativeAtPoint(const Point3& point, Vector3* outVector) override;
    int CurveGetSecondDerivativeAtParam(double param, Vector3* outVector) override;
    int CurveGetClosestPointAlong(const Point3& point, const Vector3& direction, Point3* outPoint,
                                  int extend) override;
    int CurveGetClosestPoint(const Point3& point, Point3* outPoint, int extend) override;
    int CurveProjectAlong(const Plane& plane, const Vector3& direction, ApiCurve** outCurve) override;
    int CurveProjectPerpendicular(const Plane& plane, ApiCurve** outCurve) override;
    int CurveMakeOffsets(double distance, PtrArray* outCurves) override;
    int CurveMakeSpline(ApiCurve** outCurve) override;
    // The pieces are new public entities appended to the list (the caller owns them).
    int CurveSplitAtPoints(const Point3Array& points, PtrArray* outCurves) override;
    int CurveSplitAtParams(const DoubleArray& params, PtrArray* outCurves) override;
    int CurveExtendToPoint(int atStart, const Point3& point) override;
    int CurveExtendToParam(double param) override;
    int CurveGetArea(double* outArea) override;

    // ---- Entity operations ----
    // pickPoint and lastPoint are Point3; viewData is the view direction (a Vector3; null: (0, 0, 1)).
    int GetSnapPoints(int snapMode, std::uintptr_t pickData, const void* pickPoint, const void* lastPoint,
                      const void* viewData, std::uintptr_t spare, Point3Array* outPoints) override;
    int GetEditPoints(Point3Array* outPoints, IntArray* outSnapModes, IntArray* outGeometryIds) override;
    int MoveEditPoints(const IntArray* indices, const Vector3& offset) override;
    int GetStretchPoints(Point3Array* outPoints) override;
    int MoveStretchPoints(const IntArray* indices, const Vector3& offset) override;
    int IntersectWith(const ApiEntity* other, int kind, Point3Array* outPoints, std::uintptr_t wordA,
                      std::uintptr_t wordB) override;
    // plane is a Plane.
    int IntersectWithPlane(const ApiEntity* other, int kind, const void* plane, Point3Array* outPoints,
                           std::uintptr_t wordA, std::uintptr_t wordB) override;
    int TransformBy(const Matrix44& matrix) override;
    int TransformedCopy(const Matrix44& matrix, ApiEntity** outCopy) override;
    // The draw: the base's, then the context's ray or infinite line; 1.
    int DrawInto(void* drawContext) override;
    // The explode: 2 after the open check (nothing simpler makes an unbounded line). The entity query and
    // the id-holder replacement: 1.
    int Explode(LinkedList* outPieces) override;
    int QueryWord(std::uintptr_t word) override;
    int ReplaceIdHolder(ObjectId id) override;

    // Filing: the entity header, then basePoint and direction.
    int ReadBinary(FilerBase* filer) override;
    int WriteBinary(FilerBase* filer) override;
    int ReadGroupCodes(FilerStub* filer) override;
    int WriteGroupCodes(FilerStub* filer) override;

    // The audit (120 fixed, 122 found, 0) and the listing through ErrorLogf.
    virtual int Audit(ApiAuditInfo* audit);
    virtual int List();

    // ---- The twins' own operations ----
    Point3 GetBasePoint();
    int SetBasePoint(const Point3& point);
    Vector3 GetDirection();
    int SetDirection(const Vector3& direction);
    int IsOn(const Point3& point);
    Point3 SecondPoint();
    int ClosestWithParam(const Point3& point, Point3* outPoint, double* outParam);
    int PointAlong(const Point3& point, double distance, Point3* outPoint, Vector3* outVector);
    int IntersectArc(const ApiArc* arc, int kind, Point3Array* outPoints);
    int IntersectArcProjected(const ApiArc* arc, int kind, const Plane& plane, Point3Array* outPoints);
    // The operations other entity classes call with this entity as the other one: pair 1, 2 or 3, plain
    // and projected (plane null); → 1 when the list is not empty afterwards, else 0.
    int IntersectForOther(int pair, const ApiEntity* other, int kind, const Plane* plane,
                          Point3Array* outPoints);
    // The circle pair: a temporary arc of the whole circle, then IntersectArc (projected with a plane).
    int IntersectCircle(const ApiCircle* circle, int kind, const Plane* plane, Point3Array* outPoints);

    // Field access without checks (tests, filing of other classes).
    const Point3& BasePointField() const { return basePoint_; }
    const Vector3& DirectionField() const { return direction_; }
    void SetFields(const Point3& basePoint, const Vector3& direction) {
        basePoint_ = basePoint;
        direction_ = direction;
    }

protected:
    int UnboundedFlag(int extend) const { return kRay ? extend : 1; }
    // A new public object of this class with the given fields; null when it cannot be made.
    ApiCurve* NewOfOwnClass(const Point3& basePoint, const Vector3& direction) const;
    ApiCurve* CloneWith(const Point3& basePoint, const Vector3& direction);
    int IntersectArcPoints(const ApiArc* arc, int kind, int count, const Point3* points, Point3Array* out);

    Point3 basePoint_{kRayZero, kRayZero, kRayZero};
    Vector3 direction_{kRayZero, kRayZero, kRayOne};
};

// ---- The ray ----------------------------------------------------------------------------------------

class EntityRayImpl : public UnboundedLineImpl<RayImplInterface, 1> {
public:
    explicit EntityRayImpl(ApiObject* publicObject) : UnboundedLineImpl(publicObject) {}
    ClassDescriptor* ClassDesc() const override;

    Point3* RayGetBasePoint(Point3* outPoint) override;
    int RaySetBasePoint(const Point3& point) override;
    Vector3* RayGetDirection(Vector3* outDirection) override;
    int RaySetDirection(const Vector3& direction) override;
    int RayIsOn(const Point3& point) { return IsOn(point); }
    Point3 RaySecondPoint() { return SecondPoint(); }
    int RayClosestWithParam(const Point3& p, Point3* q, double* t) { return ClosestWithParam(p, q, t); }
    int RayPointAlong(const Point3& p, double d, Point3* q, Vector3* v) { return PointAlong(p, d, q, v); }
    int RayIntersectArc(const ApiArc* arc, int kind, Point3Array* out) {
        return IntersectArc(arc, kind, out);
    }
    int RayIntersectArcProjected(const ApiArc* arc, int kind, const Plane& plane, Point3Array* out) {
        return IntersectArcProjected(arc, kind, plane, out);
    }
};
template <>
struct ClassTraits<EntityRayImpl> {
    static ClassDescriptor* Desc() { return EntityRayImplClassDesc(); }
};

// The maker of ApiRay's implementation; null when memory runs out.
DbObjectImpl* EntityRayImplCreate(ApiObject* object);

// Installs the makers of ApiRay and ApiConstructionLine in the object factory (again: no change).
void RayMakersInstall();

}  // namespace drafter
