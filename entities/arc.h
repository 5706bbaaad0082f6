// The arc entity: a circle limited to the sweep from a start angle counterclockwise to an end angle, the
// angles measured about the normal from the x axis of the normal's coordinate system.
//
// EntityArcImpl is the implementation behind ApiArc (ArcImplInterface). It holds the circle part of
// circle.h and answers, measures and files it as the circle does, then adds the two angles: the setters
// reduce an angle into [0, full turn), the binary read stores what it reads. Snaps, intersections and the
// closest point along a direction go through a temporary public ellipse with the arc's angles as its
// parameter range (6 when it cannot be made).
#pragma once

#include <cstdint>

#include "database/api/api_impl_interfaces.h"
#include "database/core/object_model.h"
#include "entities/circle.h"

namespace drafter {

// Whether an angle in [0, full turn) lies on the sweep from start to end (wrapping through 0 when end is
// not above start) within the sweep tolerance.
int ArcAngleOnSweep(double angle, double startAngle, double endAngle);

class EntityArcImpl : public ArcImplInterface {
public:
    explicit EntityArcImpl(ApiObject* publicObject);
    ClassDescriptor* ClassDesc() const override;

    // Curve operations.
    int CurveIsClosed() override;
    int CurveGetParamAtPoint(const Point3& point, double* outParam) override;
    int CurveGetClosestPointAlong(const Point3& point, const Vector3& direction, Point3* outPoint,
                                  int extend) override;
    // The nearest point of the arc (of the whole circle with extend), else the nearer end point.
    int CurveGetClosestPoint(const Point3& point, Point3* outPoint, int extend) override;
    int CurveExtendToPoint(int atStart, const Point3& point) override;
    int CurveExtendToParam(double param) override;

    // The arc's own operations (the circle part's, then the angles).
    Point3* ArcGetCenter(Point3* outPoint) override;
    int ArcSetCenter(const Point3& point) override;
    double ArcGetRadius() override;
    int ArcSetRadius(double radius) override;
    virtual double ArcGetThickness();
    int ArcSetThickness(double thickness) override;
    Vector3* ArcGetNormal(Vector3* outNormal) override;
    int ArcSetNormal(const Vector3& normal) override;
    double ArcGetStartAngle() override;
    int ArcSetStartAngle(double angle) override;
    double ArcGetEndAngle() override;
    int ArcSetEndAngle(double angle) override;
    // The transform: as the circle's, and the sweep's ends through the plane map (a mirror swaps them);
    // 3 when the matrix is not a similarity in the arc's plane (the copy is then an elliptical arc).
    int TransformBy(const Matrix44& matrix) override;
    int TransformedCopy(const Matrix44& matrix, ApiEntity** outCopy) override;

    // Entity operations.
    int GetExtents(Point3* outPair) override;
    int GetSnapPoints(int snapMode, std::uintptr_t pickData, const void* pickPoint, const void* lastPoint,
                      const void* viewData, std::uintptr_t spare, Point3Array* outPoints) override;
    int IntersectWith(const ApiEntity* other, int kind, Point3Array* outPoints, std::uintptr_t wordA,
                      std::uintptr_t wordB) override;
    int IntersectWithPlane(const ApiEntity* other, int kind, const void* plane, Point3Array* outPoints,
                           std::uintptr_t wordA, std::uintptr_t wordB) override;
    // Filing: the circle's, then start and end angle.
    int ReadBinary(FilerBase* filer) override;
    int WriteBinary(FilerBase* filer) override;
    int WriteGroupCodes(FilerStub* filer) override;
    int ReadGroupCodes(FilerStub* filer) override;

    const CircleGeometry& Geometry() const { return circle_; }

private:
    CircleGeometry circle_;
    double startAngle_ = 0.0;
    double endAngle_ = 0.0;
};
template <>
struct ClassTraits<EntityArcImpl> {
    static ClassDescriptor* Desc() { return EntityArcImplClassDesc(); }
};

// The maker of ApiArc's implementation; null when memory runs out.
DbObjectImpl* EntityArcImplCreate(ApiObject* object);

}  // namespace drafter
