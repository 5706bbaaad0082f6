// Public curve classes.
//
// Lines, arcs, circles, the two polylines and the ellipse share the curve interface of ApiCurve: 29
// virtual operations, each with a default body (0 for the three predicates, 1 "not supported" for the
// others) that touches no implementation. Every concrete curve class overrides all 29 and forwards each
// to its implementation's curve operation of the same role (CurveImplInterface, api_impl_interfaces.h):
// positions 1-26 and 29 through the factory's read accessor, the two extending changes 27 and 28
// through its write accessor. Note that the implementations' table holds the pairs 15/16, 17/18, 19/20,
// 21/22, 25/26 and 27/28 the other way round; forwarding is by role.
//
// Own property operations follow the public object layer's conventions (api_object.h): getters through
// the read accessor, setters through the write accessor; out records are filled by the implementation
// and returned; statuses pass unchanged. A class whose implementation maker is not installed has no
// implementation, and any forward is the fatal report of a public object without implementation.
#pragma once

#include <cstdint>

#include "database/api/api_impl_interfaces.h"
#include "database/core/api_object.h"

namespace drafter {

class ApiCurve : public ApiEntity {
public:
    ~ApiCurve() override;
    ClassDescriptor* ClassDesc() const override;

    // The curve interface in slot order (roles as in CurveImplInterface).
    virtual int IsClosed() const;                                                        // 1
    virtual int IsPeriodic() const;                                                      // 2
    virtual int IsPlanar() const;                                                        // 3
    virtual int GetPlane(Plane* outPlane, int* outKind) const;                           // 4
    virtual int GetStartParam(double* outParam) const;                                   // 5
    virtual int GetEndParam(double* outParam) const;                                     // 6
    virtual int StartPoint(Point3* outPoint) const;                                      // 7
    virtual int EndPoint(Point3* outPoint) const;                                        // 8
    virtual int PointAtParam(double param, Point3* outPoint) const;                      // 9
    virtual int ParamAtPoint(const Point3& point, double* outParam) const;               // 10
    virtual int LengthAtParam(double param, double* outLength) const;                    // 11
    virtual int ParamAtLength(double length, double* outParam) const;                    // 12
    virtual int LengthAtPoint(const Point3& point, double* outLength) const;             // 13
    virtual int PointAtLength(double length, Point3* outPoint) const;                    // 14
    virtual int FirstDerivativeAtParam(double param, Vector3* outVector) const;          // 15
    virtual int FirstDerivativeAtPoint(const Point3& point, Vector3* outVector) const;   // 16
    virtual int SecondDerivativeAtParam(double param, Vector3* outVector) const;         // 17
    virtual int SecondDerivativeAtPoint(const Point3& point, Vector3* outVector) const;  // 18
    virtual int ClosestPoint(const Point3& point, Point3* outPoint, int extend) const;   // 19
    virtual int ClosestPointAlong(const Point3& point, const Vector3& direction, Point3* outPoint,
                                  int extend) const;                                  // 20
    virtual int ProjectPerpendicular(const Plane& plane, ApiCurve** outCurve) const;  // 21
    virtual int ProjectAlong(const Plane& plane, const Vector3& direction,
                             ApiCurve** outCurve) const;                              // 22
    virtual int MakeOffsets(double distance, PtrArray* outCurves) const;              // 23
    virtual int MakeSpline(ApiCurve** outCurve) const;                                // 24
    virtual int SplitAtParams(const DoubleArray& params, PtrArray* outCurves) const;  // 25
    virtual int SplitAtPoints(const Point3Array& points, PtrArray* outCurves) const;  // 26
    virtual int ExtendToParam(double param);                                          // 27
    virtual int ExtendToPoint(int atStart, const Point3& point);                      // 28
    virtual int GetArea(double* outArea) const;                                       // 29

protected:
    // Plain constructor of the concrete curve classes: no implementation.
    explicit ApiCurve(PlainTag tag) : ApiEntity(tag) {}
};
ClassDescriptor* ApiCurveClassDesc();
template <>
struct ClassTraits<ApiCurve> {
    static ClassDescriptor* Desc() { return ApiCurveClassDesc(); }
};

// The curve operations by their own names (each calls the curve's virtual operation).
int ApiCurveIsClosed(const ApiCurve* curve);
int ApiCurveIsPeriodic(const ApiCurve* curve);
int ApiCurveIsPlanar(const ApiCurve* curve);
int ApiCurveGetPlane(const ApiCurve* curve, Plane* outPlane, int* outKind);
int ApiCurveGetStartParam(const ApiCurve* curve, double* outParam);
int ApiCurveGetEndParam(const ApiCurve* curve, double* outParam);
int ApiCurveStartPoint(const ApiCurve* curve, Point3* outPoint);
int ApiCurveEndPoint(const ApiCurve* curve, Point3* outPoint);
int ApiCurvePointAtParam(const ApiCurve* curve, double param, Point3* outPoint);
int ApiCurveParamAtPoint(const ApiCurve* curve, const Point3& point, double* outParam);
int ApiCurveLengthAtParam(const ApiCurve* curve, double param, double* outLength);
int ApiCurveParamAtLength(const ApiCurve* curve, double length, double* outParam);
int ApiCurveLengthAtPoint(const ApiCurve* curve, const Point3& point, double* outLength);
int ApiCurvePointAtLength(const ApiCurve* curve, double length, Point3* outPoint);
int ApiCurveFirstDerivativeAtParam(const ApiCurve* curve, double param, Vector3* outVector);
int ApiCurveFirstDerivativeAtPoint(const ApiCurve* curve, const Point3& point, Vector3* outVector);
int ApiCurveSecondDerivativeAtParam(const ApiCurve* curve, double param, Vector3* outVector);
int ApiCurveSecondDerivativeAtPoint(const ApiCurve* curve, const Point3& point, Vector3* outVector);
int ApiCurveClosestPoint(const ApiCurve* curve, const Point3& point, Point3* outPoint, int extend);
int ApiCurveClosestPointAlong(const ApiCurve* curve, const Point3& point, const Vector3& direction,
                              Point3* outPoint, int extend);
int ApiCurveProjectPerpendicular(const ApiCurve* curve, const Plane& plane, ApiCurve** outCurve);
int ApiCurveProjectAlong(const ApiCurve* curve, const Plane& plane, const Vector3& direction,
                         ApiCurve** outCurve);
int ApiCurveMakeOffsets(const ApiCurve* curve, double distance, PtrArray* outCurves);
int ApiCurveMakeSpline(const ApiCurve* curve, ApiCurve** outCurve);
int ApiCurveSplitAtParams(const ApiCurve* curve, const DoubleArray& params, PtrArray* outCurves);
int ApiCurveSplitAtPoints(const ApiCurve* curve, const Point3Array& points, PtrArray* outCurves);
int ApiCurveExtendToParam(ApiCurve* curve, double param);
int ApiCurveExtendToPoint(ApiCurve* curve, int atStart, const Point3& point);
int ApiCurveGetArea(const ApiCurve* curve, double* outArea);

// The 29 overrides of a concrete curve class, each a forward to its implementation.
#define DRAFTER_API_CURVE_OVERRIDES                                                                     \
    int IsClosed() const override;                                                                      \
    int IsPeriodic() const override;                                                                    \
    int IsPlanar() const override;                                                                      \
    int GetPlane(Plane* outPlane, int* outKind) const override;                                         \
    int GetStartParam(double* outParam) const override;                                                 \
    int GetEndParam(double* outParam) const override;                                                   \
    int StartPoint(Point3* outPoint) const override;                                                    \
    int EndPoint(Point3* outPoint) const override;                                                      \
    int PointAtParam(double param, Point3* outPoint) const override;                                    \
    int ParamAtPoint(const Point3& point, double* outParam) const override;                             \
    int LengthAtParam(double param, double* outLength) const override;                                  \
    int ParamAtLength(double length, double* outParam) const override;                                  \
    int LengthAtPoint(const Point3& point, double* outLength) const override;                           \
    int PointAtLength(double length, Point3* outPoint) const override;                                  \
    int FirstDerivativeAtParam(double param, Vector3* outVector) const override;                        \
    int FirstDerivativeAtPoint(const Point3& point, Vector3* outVector) const override;                 \
    int SecondDerivativeAtParam(double param, Vector3* outVector) const override;                       \
    int SecondDerivativeAtPoint(const Point3& point, Vector3* outVector) const override;                \
    int ClosestPoint(const Point3& point, Point3* outPoint, int extend) const override;                 \
    int ClosestPointAlong(const Point3& point, const Vector3& direction, Point3* outPoint, int extend)  \
        const override;                                                                                 \
    int ProjectPerpendicular(const Plane& plane, ApiCurve** outCurve) const override;                   \
    int ProjectAlong(const Plane& plane, const Vector3& direction, ApiCurve** outCurve) const override; \
    int MakeOffsets(double distance, PtrArray* outCurves) const override;                               \
    int MakeSpline(ApiCurve** outCurve) const override;                                                 \
    int SplitAtParams(const DoubleArray& params, PtrArray* outCurves) const override;                   \
    int SplitAtPoints(const Point3Array& points, PtrArray* outCurves) const override;                   \
    int ExtendToParam(double param) override;                                                           \
    int ExtendToPoint(int atStart, const Point3& point) override;                                       \
    int GetArea(double* outArea) const override;

// A concrete curve class: registered constructor (create through the factory and bind), the 29
// forwards, destructor; its descriptor is the object model's slot of its implementation class.
#define DRAFTER_API_CURVE_CLASS(Cls)                                \
    class Cls : public ApiCurve {                                   \
    public:                                                         \
        Cls();                                                      \
        ~Cls() override;                                            \
        ClassDescriptor* ClassDesc() const override;                \
        DRAFTER_API_CURVE_OVERRIDES                                 \
    };                                                              \
    ClassDescriptor* Cls##ClassDesc();                              \
    template <>                                                     \
    struct ClassTraits<Cls> {                                       \
        static ClassDescriptor* Desc() { return Cls##ClassDesc(); } \
    };

DRAFTER_API_CURVE_CLASS(ApiLine)
DRAFTER_API_CURVE_CLASS(ApiArc)
DRAFTER_API_CURVE_CLASS(ApiCircle)
DRAFTER_API_CURVE_CLASS(ApiPolyline2d)
DRAFTER_API_CURVE_CLASS(ApiPolyline3d)
DRAFTER_API_CURVE_CLASS(ApiEllipse)
DRAFTER_API_CURVE_CLASS(ApiRay)
DRAFTER_API_CURVE_CLASS(ApiConstructionLine)
DRAFTER_API_CURVE_CLASS(ApiSpline)
// The leader also hears the notices of the annotation it follows (it is a persistent reactor of it) and
// hands three of them to its implementation: ModifiedAtClose, Erased and Goodbye (LeaderChange1..3).
class ApiLeader : public ApiCurve {
public:
    ApiLeader();
    ~ApiLeader() override;
    ClassDescriptor* ClassDesc() const override;
    DRAFTER_API_CURVE_OVERRIDES
    void Erased(ApiObject* object, int erased) override;
    void Goodbye(ApiObject* object) override;
    void ModifiedAtClose(ApiObject* object) override;
};
ClassDescriptor* ApiLeaderClassDesc();
template <>
struct ClassTraits<ApiLeader> {
    static ClassDescriptor* Desc() { return ApiLeaderClassDesc(); }
};

#undef DRAFTER_API_CURVE_CLASS

// ---- ApiLine -------------------------------------------------------------------------------------
// The start and end getters reach the line's own by-value getters (not the curve's start and end point).
Point3* ApiLineGetStart(const ApiLine* line, Point3* outPoint);
int ApiLineSetStart(ApiLine* line, const Point3& point);
Point3* ApiLineGetEnd(const ApiLine* line, Point3* outPoint);
int ApiLineSetEnd(ApiLine* line, const Point3& point);
int ApiLineSetThickness(ApiLine* line, double thickness);
Vector3* ApiLineGetNormal(const ApiLine* line, Vector3* outNormal);
int ApiLineSetNormal(ApiLine* line, const Vector3& normal);

// ---- ApiArc --------------------------------------------------------------------------------------
Point3* ApiArcGetCenter(const ApiArc* arc, Point3* outPoint);
int ApiArcSetCenter(ApiArc* arc, const Point3& point);
double ApiArcGetRadius(const ApiArc* arc);
int ApiArcSetRadius(ApiArc* arc, double radius);
double ApiArcGetStartAngle(const ApiArc* arc);
int ApiArcSetStartAngle(ApiArc* arc, double angle);
double ApiArcGetEndAngle(const ApiArc* arc);
int ApiArcSetEndAngle(ApiArc* arc, double angle);
int ApiArcSetThickness(ApiArc* arc, double thickness);
Vector3* ApiArcGetNormal(const ApiArc* arc, Vector3* outNormal);
int ApiArcSetNormal(ApiArc* arc, const Vector3& normal);

// ---- ApiCircle -----------------------------------------------------------------------------------
Point3* ApiCircleGetCenter(const ApiCircle* circle, Point3* outPoint);
int ApiCircleSetCenter(ApiCircle* circle, const Point3& point);
double ApiCircleGetRadius(const ApiCircle* circle);
int ApiCircleSetRadius(ApiCircle* circle, double radius);
double ApiCircleGetThickness(const ApiCircle* circle);
int ApiCircleSetThickness(ApiCircle* circle, double thickness);
Vector3* ApiCircleGetNormal(const ApiCircle* circle, Vector3* outNormal);
int ApiCircleSetNormal(ApiCircle* circle, const Vector3& normal);

// ---- ApiPolyline2d -------------------------------------------------------------------------------
// The three real setters (through the write accessor) → status.
int ApiPolyline2dDefaultStartWidth(ApiPolyline2d* polyline, double width);
int ApiPolyline2dDefaultEndWidth(ApiPolyline2d* polyline, double width);
int ApiPolyline2dRealProperty(ApiPolyline2d* polyline, double value);
// Opens a vertex (out object, vertex id, two words the vertex walk passes as 0), through the write
// accessor → status.
int ApiPolyline2dOpenVertex(ApiPolyline2d* polyline, ApiObject** outVertex, ObjectId vertexId, int wordA,
                            int wordB);
// A new holder over the vertices, owned by the caller (who deletes it).
ApiDbObjectHolder* ApiPolyline2dNewVertexIterator(ApiPolyline2d* polyline);

// ---- ApiEllipse ----------------------------------------------------------------------------------
// A new ellipse (registered constructor), then one set-all call through the write accessor with the
// values unchanged: the start and end values are parameters on the ellipse's parameter circle. Null when
// the public object cannot be allocated or its implementation is not installed (the same for the spline
// creates below).
ApiEllipse* ApiEllipseCreateWith(const Point3& center, const Vector3& normal, const Vector3& majorAxis,
                                 double radiusRatio, double startParam, double endParam);
inline ApiEllipse* ApiEllipseCreate(const Point3& center, const Vector3& normal, const Vector3& majorAxis,
                                    double radiusRatio, double startParam, double endParam) {
    return ApiEllipseCreateWith(center, normal, majorAxis, radiusRatio, startParam, endParam);
}
inline ApiEllipse* ApiSplineCreate(const Point3& center, const Vector3& normal, const Vector3& majorAxis,
                                   double radiusRatio, double startParam, double endParam) {
    return ApiEllipseCreateWith(center, normal, majorAxis, radiusRatio, startParam, endParam);
}
Point3* ApiEllipseGetCenter(const ApiEllipse* ellipse, Point3* outPoint);
Vector3* ApiEllipseGetNormal(const ApiEllipse* ellipse, Vector3* outNormal);
Vector3* ApiEllipseGetMajorAxis(const ApiEllipse* ellipse, Vector3* outAxis);
double ApiEllipseGetRadiusRatio(const ApiEllipse* ellipse);
double ApiEllipseGetRealValue(const ApiEllipse* ellipse);
int ApiEllipseSetRealValue(ApiEllipse* ellipse, double value);
// The start and end values are parameters on the ellipse's parameter circle.
int ApiEllipseSetStartAngle(ApiEllipse* ellipse, double param);
int ApiEllipseSetEndAngle(ApiEllipse* ellipse, double param);
inline int ApiEllipseSetStartParam(ApiEllipse* ellipse, double param) {
    return ApiEllipseSetStartAngle(ellipse, param);
}
inline int ApiEllipseSetEndParam(ApiEllipse* ellipse, double param) {
    return ApiEllipseSetEndAngle(ellipse, param);
}
inline int ApiSplineSetPair(ApiEllipse* ellipse, double param) {
    return ApiEllipseSetEndAngle(ellipse, param);
}
double ApiEllipseParamAtAngle(const ApiEllipse* ellipse, double angle);
double ApiEllipseAngleAtParam(const ApiEllipse* ellipse, double param);
// Non-zero when the ellipse could not be built; callers then discard it.
int ApiEllipseStatus(const ApiEllipse* ellipse);

// ---- ApiRay and ApiConstructionLine ----------------------------------------------------------------
// The base point and the unit direction (the ray's parameters are clamped at its base point).
Point3* ApiRayGetBasePoint(const ApiRay* ray, Point3* outPoint);
int ApiRaySetBasePoint(ApiRay* ray, const Point3& point);
Vector3* ApiRayGetDirection(const ApiRay* ray, Vector3* outDirection);
int ApiRaySetDirection(ApiRay* ray, const Vector3& direction);
Point3* ApiConstructionLineGetBasePoint(const ApiConstructionLine* line, Point3* outPoint);
int ApiConstructionLineSetBasePoint(ApiConstructionLine* line, const Point3& point);
Vector3* ApiConstructionLineGetDirection(const ApiConstructionLine* line, Vector3* outDirection);
int ApiConstructionLineSetDirection(ApiConstructionLine* line, const Vector3& direction);

// ---- ApiSpline -----------------------------------------------------------------------------------
// The tangent the fit-point constructor gives both ends: the zero vector, which means "no tangent".
inline constexpr Vector3 kSplineDefaultTangent{0.0, 0.0, 0.0};
// Constructors with data: a new spline (registered constructor), then one call through the write
// accessor. Null when the public object cannot be allocated. Callers test ApiSplineStatus.
// The fit-point constructors take an order (4: cubic) and hand on order - 1 as the fit degree.
ApiSpline* ApiSplineFromFitData(const Point3Array& points, int order, double tolerance);
ApiSpline* ApiSplineFromFitDataTangents(const Point3Array& points, const Vector3& start, const Vector3& end,
                                        int order, double tolerance);
ApiSpline* ApiSplineFromControlData(int degree, int rational, int closed, int periodic,
                                    const Point3Array& points, const DoubleArray& knots,
                                    const DoubleArray& weights, double toleranceA, double toleranceB);
// The spline of an elliptical arc (centre, normal, major axis, radius ratio, start and end parameter).
ApiSpline* ApiSplineFromOtherData(const Point3& centre, const Vector3& normal, const Vector3& majorAxis,
                                  double ratio, double startParam, double endParam);
// Non-zero when the kernel did not build the curve; callers then discard the spline.
int ApiSplineStatus(const ApiSpline* spline);
inline int ApiStateTest(const ApiSpline* spline) {
    return ApiSplineStatus(spline);
}
int ApiSplineIsRational(const ApiSpline* spline);
int ApiSplineDegree(const ApiSpline* spline);
int ApiSplineElevateDegree(ApiSpline* spline, int degree);
int ApiSplineControlCount(const ApiSpline* spline);
int ApiSplineControlPoint(const ApiSpline* spline, int index, Point3* outPoint);
int ApiSplineSetControlPoint(ApiSpline* spline, int index, const Point3& point);
int ApiSplineFitCount(const ApiSpline* spline);
int ApiSplineFitPoint(const ApiSpline* spline, int index, Point3* outPoint);
int ApiSplineSetFitPoint(ApiSpline* spline, int index, const Point3& point);
int ApiSplineInsertFitPoint(ApiSpline* spline, int index, const Point3& point);
int ApiSplineRemoveFitPoint(ApiSpline* spline, int index);
double ApiSplineFitTolerance(const ApiSpline* spline);
int ApiSplineSetFitTolerance(ApiSpline* spline, double tolerance);
int ApiSplineFitTangents(const ApiSpline* spline, Vector3* outStart, Vector3* outEnd);
int ApiSplineSetFitTangents(ApiSpline* spline, const Vector3& start, const Vector3& end);
int ApiSplineHasFitData(const ApiSpline* spline);
int ApiSplineGetFitData(const ApiSpline* spline, Point3Array* outPoints, int* outDegree, double* outTolerance,
                        int* outFlag, Vector3* outStart, Vector3* outEnd);
int ApiSplineSetFitData(ApiSpline* spline, const Point3Array& points, int degree, double tolerance,
                        const Vector3& start, const Vector3& end);
int ApiSplinePurgeFitData(ApiSpline* spline);
int ApiSplineUpdateFitData(ApiSpline* spline);
int ApiSplineGetControlData(const ApiSpline* spline, int* outDegree, int* outRational, int* outClosed,
                            int* outPeriodic, Point3Array* outPoints, DoubleArray* outKnots,
                            DoubleArray* outWeights, double* outToleranceA, double* outToleranceB);
int ApiSplineSetControlData(ApiSpline* spline, int degree, int rational, int closed, int periodic,
                            const Point3Array& points, const DoubleArray& knots, const DoubleArray& weights,
                            double toleranceA, double toleranceB);
int ApiSplineFromEllipse(ApiSpline* spline, const Point3& centre, const Vector3& normal,
                         const Vector3& majorAxis, double ratio, double startParam, double endParam);
double ApiSplineWeight(const ApiSpline* spline, int index);
int ApiSplineSetWeight(ApiSpline* spline, int index, double weight);
int ApiSplineInsertKnot(ApiSpline* spline, double parameter);
int ApiSplineReverse(ApiSpline* spline);

// The positional names of the same operations.
inline int ApiSplineQuery1(const ApiSpline* spline) {
    return ApiSplineDegree(spline);
}
inline int ApiSplineQuery2(const ApiSpline* spline) {
    return ApiSplineControlCount(spline);
}
inline int ApiSplineQuery3(const ApiSpline* spline, int index, Point3* outPoint) {
    return ApiSplineControlPoint(spline, index, outPoint);
}
inline int ApiSplineSet3(ApiSpline* spline, int index, const Point3& point) {
    return ApiSplineSetControlPoint(spline, index, point);
}
inline int ApiSplineCount2(const ApiSpline* spline) {
    return ApiSplineFitCount(spline);
}
inline int ApiSplineQuery5(const ApiSpline* spline, int index, Point3* outPoint) {
    return ApiSplineFitPoint(spline, index, outPoint);
}
inline double ApiSplineQuery6(const ApiSpline* spline) {
    return ApiSplineFitTolerance(spline);
}
inline int ApiSplineSet6(ApiSpline* spline, double tolerance) {
    return ApiSplineSetFitTolerance(spline, tolerance);
}
inline int ApiSplineQuery7(const ApiSpline* spline, Vector3* outStart, Vector3* outEnd) {
    return ApiSplineFitTangents(spline, outStart, outEnd);
}
inline int ApiSplineSet7(ApiSpline* spline, const Vector3& start, const Vector3& end) {
    return ApiSplineSetFitTangents(spline, start, end);
}
inline int ApiSplineFlagQuery(const ApiSpline* spline) {
    return ApiSplineHasFitData(spline);
}
inline int ApiSplineAction1(ApiSpline* spline) {
    return ApiSplinePurgeFitData(spline);
}
inline int ApiSplineAction2(ApiSpline* spline) {
    return ApiSplineUpdateFitData(spline);
}
inline double ApiSplineQuery9(const ApiSpline* spline, int index) {
    return ApiSplineWeight(spline, index);
}
inline int ApiSplineChange1(ApiSpline* spline, int index, double weight) {
    return ApiSplineSetWeight(spline, index, weight);
}
inline int ApiSplineChange2(ApiSpline* spline, double parameter) {
    return ApiSplineInsertKnot(spline, parameter);
}
inline int ApiSplineChange3(ApiSpline* spline) {
    return ApiSplineReverse(spline);
}

// ---- ApiLeader -----------------------------------------------------------------------------------
// AppendVertex projects the point onto the leader's plane (1 appended, 0 when it equals the last vertex);
// SetVertexAt projects too (0 when near a neighbour, else 1). Flags 71 and 72 are the ones the tagged
// writer files under those group codes; AttachAnnotation: 2 when one is attached, the id is null or
// fewer than two vertices exist, 100 when the entity cannot be opened, 21 for a wrong class, else 0.
Plane* ApiLeaderGetPlane(const ApiLeader* leader, Plane* outPlane);
int ApiLeaderSetPlane(ApiLeader* leader, const Plane& plane);
Vector3* ApiLeaderGetNormal(const ApiLeader* leader, Vector3* outNormal);
int ApiLeaderVertexCount(const ApiLeader* leader);
int ApiLeaderAppendVertex(ApiLeader* leader, const Point3& point);
int ApiLeaderRemoveLastVertex(ApiLeader* leader);
Point3* ApiLeaderFirstVertex(const ApiLeader* leader, Point3* outPoint);
Point3* ApiLeaderLastVertex(const ApiLeader* leader, Point3* outPoint);
Point3* ApiLeaderVertexAt(const ApiLeader* leader, Point3* outPoint, int index);
int ApiLeaderSetVertexAt(ApiLeader* leader, int index, const Point3& point);
int ApiLeaderComputedQuery(const ApiLeader* leader);
int ApiLeaderSetFlag71(ApiLeader* leader);
int ApiLeaderClearFlag71(ApiLeader* leader);
int ApiLeaderQuery75(const ApiLeader* leader);
int ApiLeaderSetFlag72(ApiLeader* leader);
int ApiLeaderClearFlag72(ApiLeader* leader);
int ApiLeaderGetFlag72(const ApiLeader* leader);
ObjectId* ApiLeaderGetDimStyle(const ApiLeader* leader, ObjectId* outId);
int ApiLeaderSetDimStyleCurrent(ApiLeader* leader);
int ApiLeaderSetDimStyle(ApiLeader* leader, const ObjectId* styleId);
int ApiLeaderAttachAnnotation(ApiLeader* leader, ObjectId annotationId);
int ApiLeaderDetachAnnotation(ApiLeader* leader);
ObjectId* ApiLeaderGetAnnotation(const ApiLeader* leader, ObjectId* outId);
int ApiLeaderChange1(ApiLeader* leader, std::uintptr_t word);
int ApiLeaderChange2(ApiLeader* leader, std::uintptr_t wordA, std::uintptr_t wordB);
int ApiLeaderChange3(ApiLeader* leader, std::uintptr_t word);
int ApiLeaderChange4(ApiLeader* leader, std::uintptr_t wordA,
                     std::uintptr_t wordB);  // The colour-index setter of the entity, which the leader's
                                             // implementation replaces (24 above 256).
int ApiLeaderSetColorIndex(ApiLeader* leader, std::int16_t index);

}  // namespace drafter
