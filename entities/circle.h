// The circle entity, and the circle part that the arc shares.
//
// EntityCircleImpl is the full circle: centre (in the coordinate system of the normal), radius, extrusion
// thickness and normal. It is the implementation behind ApiCircle (CircleImplInterface). The arc
// (arc.h) is a circle limited to a sweep; because the public circle and arc cast to two different
// implementation interfaces, the arc does not derive from this class but holds the same CircleGeometry
// and files, measures and answers through the same functions declared here.
//
// Setters store what they are given (a zero or negative radius too) after asserting a write open with the
// whole object recorded for undo; getters check the open.
//
// Closest points go through a temporary public ellipse (ApiSplineCreate) built from the centre in world
// coordinates, the normal, the arbitrary-axis x direction scaled by the radius, ratio 1 and the parameter
// range; its implementation is the modelling bridge's. When that curve cannot be made the operation
// answers 6 and changes nothing.
#pragma once

#include <cstdint>

#include "database/api/api_impl_interfaces.h"
#include "database/core/object_model.h"
#include "geometry/point_vector.h"

namespace drafter {

class ApiEllipse;
class ApiEntity;
struct EntityPlaneMap;
struct Matrix44;
class FilerBase;
class FilerStub;

// ---- The circle part ----------------------------------------------------------------------------------

struct CircleGeometry {
    Point3 center;
    double radius = 0.0;
    double thickness = 0.0;
    Vector3 normal{0.0, 0.0, 1.0};
};

// The centre in world coordinates.
Point3 CircleWorldCenter(const CircleGeometry& circle);
// The angle of a point about the centre in the normal's system, in [0, full turn).
double CircleAngleOfPoint(const CircleGeometry& circle, const Point3& point);
// The candidate extreme offsets from the centre (c + x for each x), chosen by the circle's extents rules:
// w = z x n when n leaves the z axis, u = n x X unless n lies along x, v = n x Y unless n lies along y,
// each scaled to the radius; with w present, u and v only when they are at least as far out as w along y
// and x; a zero-length one never. Pairs x, -x; up to six; the count.
int CircleExtentOffsets(const CircleGeometry& circle, Vector3* outOffsets);
// Grows the box by low + e and high + e for e = n x (thickness / |n|) when the thickness is not 0.
void CircleExtrudeBox(const CircleGeometry& circle, Point3* box);
// A temporary public ellipse over the circle from start to end parameter; null when none can be made (no
// ellipse maker installed, or the curve reports it was not built).
ApiEllipse* CircleTemporaryCurve(const CircleGeometry& circle, double startParam, double endParam);
// The circle's fields after the entity header: centre, radius, thickness, normal (status of the last).
int CircleFieldsWriteBinary(const CircleGeometry& circle, FilerBase* filer);
int CircleFieldsReadBinary(CircleGeometry* circle, FilerBase* filer);
// The circle's subclass codes after the entity header: 100, 39 (not for either zero), 10, 40, 210 (variant
// filer, or a normal that differs from the default).
int CircleFieldsWriteTagged(const CircleGeometry& circle, FilerStub* filer);
// The same fields read back (after the entity header): the circle's subclass marker, 39, 10, 40, 210; with
// angles, the arc's 50 and 51 (in radians) as well → the filer's status.
int CircleFieldsReadTagged(CircleGeometry* circle, FilerStub* filer, double* startAngle, double* endAngle);
// The circle's fields through a matrix (the circle and the arc): 0, or 3 when the matrix is not a
// similarity in the circle's plane (nothing changes then); the plane map goes out for the arc's angles.
int CircleGeometryTransform(const Matrix44& matrix, CircleGeometry* circle, EntityPlaneMap* outMap);
// The transformed copy of a circle or arc that a matrix turns into an ellipse: the temporary curve of the
// sweep transformed by the matrix → 0 and the curve; 3 without the modelling classes, or the curve's own
// failure.
int CircleTransformedCurve(const CircleGeometry& circle, double startParam, double endParam,
                           const Matrix44& matrix, ApiEntity** outCopy);

// ---- EntityCircleImpl ---------------------------------------------------------------------------------

class EntityCircleImpl : public CircleImplInterface {
public:
    explicit EntityCircleImpl(ApiObject* publicObject);
    ClassDescriptor* ClassDesc() const override;

    // Curve operations.
    int CurveIsClosed() override;
    int CurveGetParamAtPoint(const Point3& point, double* outParam) override;
    int CurveGetClosestPointAlong(const Point3& point, const Vector3& direction, Point3* outPoint,
                                  int extend) override;
    int CurveGetClosestPoint(const Point3& point, Point3* outPoint, int extend) override;
    int CurveExtendToPoint(int atStart, const Point3& point) override;
    int CurveExtendToParam(double param) override;

    // The circle's own operations.
    Point3* CircleGetCenter(Point3* outPoint) override;
    int CircleSetCenter(const Point3& point) override;
    double CircleGetRadius() override;
    int CircleSetRadius(double radius) override;
    double CircleGetThickness() override;
    int CircleSetThickness(double thickness) override;
    Vector3* CircleGetNormal(Vector3* outNormal) override;
    int CircleSetNormal(const Vector3& normal) override;
    // The transform: the centre through the plane map, the radius by its in-plane factor, the plane and
    // thickness re-expressed; 3 (nothing changes) when the matrix is not a similarity in the circle's
    // plane. The transformed copy of such a matrix is an ellipse when the modelling classes are there.
    int TransformBy(const Matrix44& matrix) override;
    int TransformedCopy(const Matrix44& matrix, ApiEntity** outCopy) override;

    // Entity operations.
    int GetExtents(Point3* outPair) override;
    int ReadBinary(FilerBase* filer) override;
    int WriteBinary(FilerBase* filer) override;
    int WriteGroupCodes(FilerStub* filer) override;
    int ReadGroupCodes(FilerStub* filer) override;

    const CircleGeometry& Geometry() const { return circle_; }

private:
    CircleGeometry circle_;
};
template <>
struct ClassTraits<EntityCircleImpl> {
    static ClassDescriptor* Desc() { return EntityCircleImplClassDesc(); }
};

// The maker of ApiCircle's implementation; null when memory runs out.
DbObjectImpl* EntityCircleImplCreate(ApiObject* object);

}  // namespace drafter
