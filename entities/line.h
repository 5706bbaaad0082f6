// The line entity and the linear-geometry routines that rays and construction lines share.
//
// EntityLineImpl is the straight segment from start to end with an optional extrusion thickness along its
// normal; start and end lie in the normal's coordinate system (world for the default normal). It is the
// implementation behind ApiLine (LineImplInterface): the curve operations a segment needs, object snaps,
// intersections with other entities, extents, and binary and tagged filing on top of the common entity
// header. Unsupported curve operations keep the interface's answer (open check, then 1).
//
// Setters store what they are given (no normalisation, no test) after asserting a write open with the
// whole object recorded for undo; getters check the open.
//
// The line has no tagged reader of its own: tagged input reaches lines through the legacy entity record.
#pragma once

#include <cstdint>

#include "database/api/api_impl_interfaces.h"
#include "database/core/object_model.h"
#include "geometry/line_plane.h"
#include "geometry/point_vector.h"

namespace drafter {

class FilerBase;
class FilerStub;

// ---- Linear geometry ----------------------------------------------------------------------------------

// The point of the line (unbounded flag set) or ray from origin along direction nearest to p: 0, or 3
// when the direction is shorter than the geometric tolerance (out untouched).
int LineClosestPoint(const Point3& p, const Point3& origin, const Vector3& direction, Point3* out,
                     int unbounded);
// Whether the lines p0-p1 and p2-p3 meet under the pair kind (LinearPairKind: 3 x first + second + 1,
// each 0 segment, 1 ray from the first point through the second, 2 infinite line; any other kind: two
// lines): 1 and the meeting point, else 0 (out may then hold the point of the unconstrained lines).
int LinearIntersect(Point3* out, const Point3& p0, const Point3& p1, const Point3& p2, const Point3& p3,
                    int pairKind);
// As LinearIntersect; when that fails, the four points are projected onto the plane along its normal and
// the projected lines are tested (met in the plane's own system when the four-point test finds nothing).
int LinearIntersectProjected(Point3* out, const Point3& p0, const Point3& p1, const Point3& p2,
                             const Point3& p3, int pairKind, const Plane& plane);
// Whether the point's angle about the centre, in the normal's system and reduced into [0, full turn),
// lies on the sweep from a to b within the sweep tolerance (wrapping through 0 when b <= a). a and b are
// taken as given.
int AngleWithinSweep(const Point3& p, const Point3& centre, const Vector3& normal, double a, double b);

// ---- EntityLineImpl -----------------------------------------------------------------------------------

class EntityLineImpl : public LineImplInterface {
public:
    explicit EntityLineImpl(ApiObject* publicObject);
    ClassDescriptor* ClassDesc() const override;

    // Curve operations the line answers itself.
    int CurveGetStartPoint(Point3* outPoint) override;
    int CurveGetEndPoint(Point3* outPoint) override;
    // The signed distance along the line from start of the point's projection (0 for a degenerate line).
    int CurveGetParamAtPoint(const Point3& point, double* outParam) override;
    // The point of the line (extend) or segment nearest to the line through the point along the direction.
    int CurveGetClosestPointAlong(const Point3& point, const Vector3& direction, Point3* outPoint,
                                  int extend) override;
    // The foot on the line (extend) or the nearest point of the segment.
    int CurveGetClosestPoint(const Point3& point, Point3* outPoint, int extend) override;
    // Not available: assert write with the whole object recorded, then 1.
    int CurveExtendToPoint(int atStart, const Point3& point) override;
    int CurveExtendToParam(double param) override;

    // The line's own operations.
    Point3 LineGetStart() override;
    Point3 LineGetEnd() override;
    int LineSetStart(const Point3& point) override;
    int LineSetEnd(const Point3& point) override;
    virtual double LineGetThickness();
    int LineSetThickness(double thickness) override;
    Vector3 LineGetNormal() override;
    int LineSetNormal(const Vector3& normal) override;
    // The transform: both ends as points, the normal and thickness as an extrusion; 0.
    int TransformBy(const Matrix44& matrix) override;

    // Entity operations.
    int GetExtents(Point3* outPair) override;
    // pickPoint and lastPoint are Point3; viewData is the view direction (a Vector3; null: the default
    // normal). Modes 1 and 7 end point, 2 midpoint, 8 perpendicular, 10 nearest; other modes add nothing.
    int GetSnapPoints(int snapMode, std::uintptr_t pickData, const void* pickPoint, const void* lastPoint,
                      const void* viewData, std::uintptr_t spare, Point3Array* outPoints) override;
    int IntersectWith(const ApiEntity* other, int kind, Point3Array* outPoints, std::uintptr_t wordA,
                      std::uintptr_t wordB) override;
    // plane is a Plane.
    int IntersectWithPlane(const ApiEntity* other, int kind, const void* plane, Point3Array* outPoints,
                           std::uintptr_t wordA, std::uintptr_t wordB) override;

    // Filing: the entity header, then start, end, thickness and normal.
    int ReadBinary(FilerBase* filer) override;
    int WriteBinary(FilerBase* filer) override;
    int WriteGroupCodes(FilerStub* filer) override;
    // The tagged form written above read back: thickness (39), the two points (10, 11), the normal (210).
    int ReadGroupCodes(FilerStub* filer) override;

    // Field access without checks (filing of other classes, tests).
    const Point3& StartField() const { return start_; }
    const Point3& EndField() const { return end_; }

private:
    Point3 start_;
    Point3 end_;
    double thickness_ = 0.0;
    Vector3 normal_{0.0, 0.0, 1.0};
};
template <>
struct ClassTraits<EntityLineImpl> {
    static ClassDescriptor* Desc() { return EntityLineImplClassDesc(); }
};

// The maker of ApiLine's implementation (MemAllocTracked storage); null when memory runs out.
DbObjectImpl* EntityLineImplCreate(ApiObject* object);

// The pair kind of LinearIntersect for an intersection kind between two lines: 0 -> segment and segment,
// 1 (extend this) -> line and segment, 2 (extend the other) -> segment and line, other -> two lines.
int LinePairKindForIntersect(int kind);

}  // namespace drafter
