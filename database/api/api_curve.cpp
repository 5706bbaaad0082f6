// Public curve classes.
#include "database/api/api_curve.h"

#include "database/core/object_model.h"
#include "foundation/status.h"

namespace drafter {

namespace api_curve_detail {
// Fetches the implementation behind a public object for a query. Impl cannot be deduced from the
// argument, so the caller names the interface it wants to talk to, as in
// ForRead<ArcImplInterface>(arc). The forwards below use the result at once, with no null test, so
// ApiImplRead has to hand back a usable pointer.
template <typename Impl>
Impl* ForRead(const ApiObject* object) {
    return ApiImplRead<Impl>(object);
}
// Counterpart of ForRead for changes. It also accepts a pointer to const and returns a non-const
// implementation, so the compiler does not notice when a change asks for reading or a query for
// writing. The choice is made by hand in each forward and has to match what the operation does.
template <typename Impl>
Impl* ForWrite(const ApiObject* object) {
    return ApiImplWrite<Impl>(object);
}
}  // namespace api_curve_detail

using api_curve_detail::ForRead;
using api_curve_detail::ForWrite;

// ---- ApiCurve: defaults that touch no implementation ---------------------------------------------

ClassDescriptor* ApiCurveClassDesc() {
    // Same descriptor as the virtual ClassDesc below, so a lookup by class and a lookup through an
    // object agree for ApiCurve itself. The concrete classes supply their own descriptor through
    // the macro further down.
    return CurveClassDesc();
}
ClassDescriptor* ApiCurve::ClassDesc() const {
    return CurveClassDesc();
}
ApiCurve::~ApiCurve() = default;

// The yes/no queries answer 0, meaning no, for a class that does not override them. The answer has
// no third value, so a caller cannot tell this default from a no that was worked out from
// geometry.
int ApiCurve::IsClosed() const {
    return 0;
}
int ApiCurve::IsPeriodic() const {
    return 0;
}
// Goes together with GetPlane below: a curve that answers 0 here has no plane to give, and
// GetPlane then answers 1. A class that overrides one of the two should override the other, or
// they contradict each other.
int ApiCurve::IsPlanar() const {
    return 0;
}
// From here on the defaults are status answers, where 1 stands for "not done". The parameters are
// unnamed because they are neither read nor written through. A caller that presets its int to 7
// and gets 1 back still holds 7, so the status has to be tested before an output is used.
int ApiCurve::GetPlane(Plane*, int*) const {
    return 1;
}
int ApiCurve::GetStartParam(double*) const {
    return 1;
}
int ApiCurve::GetEndParam(double*) const {
    return 1;
}
int ApiCurve::StartPoint(Point3*) const {
    return 1;
}
int ApiCurve::EndPoint(Point3*) const {
    return 1;
}
// The conversions between parameter, point and length come in opposite pairs: PointAtParam with
// ParamAtPoint, LengthAtParam with ParamAtLength, LengthAtPoint with PointAtLength. A class that
// overrides one half leaves the other half answering 1.
int ApiCurve::PointAtParam(double, Point3*) const {
    return 1;
}
int ApiCurve::ParamAtPoint(const Point3&, double*) const {
    return 1;
}
int ApiCurve::LengthAtParam(double, double*) const {
    return 1;
}
int ApiCurve::ParamAtLength(double, double*) const {
    return 1;
}
int ApiCurve::LengthAtPoint(const Point3&, double*) const {
    return 1;
}
int ApiCurve::PointAtLength(double, Point3*) const {
    return 1;
}
int ApiCurve::FirstDerivativeAtParam(double, Vector3*) const {
    return 1;
}
int ApiCurve::FirstDerivativeAtPoint(const Point3&, Vector3*) const {
    return 1;
}
int ApiCurve::SecondDerivativeAtParam(double, Vector3*) const {
    return 1;
}
int ApiCurve::SecondDerivativeAtPoint(const Point3&, Vector3*) const {
    return 1;
}
int ApiCurve::ClosestPoint(const Point3&, Point3*, int) const {
    return 1;
}
int ApiCurve::ClosestPointAlong(const Point3&, const Vector3&, Point3*, int) const {
    return 1;
}
// No curve is made and the caller's pointer keeps its old value; it is not set to null. Code that
// looks at the pointer instead of the status has to set it to null before the call. The same goes
// for ProjectAlong and MakeSpline.
int ApiCurve::ProjectPerpendicular(const Plane&, ApiCurve**) const {
    return 1;
}
int ApiCurve::ProjectAlong(const Plane&, const Vector3&, ApiCurve**) const {
    return 1;
}
// The array is neither emptied nor added to, so entries it held before the call are still there
// after an answer of 1 and must not be taken for results. The two split defaults behave alike.
int ApiCurve::MakeOffsets(double, PtrArray*) const {
    return 1;
}
int ApiCurve::MakeSpline(ApiCurve**) const {
    return 1;
}
int ApiCurve::SplitAtParams(const DoubleArray&, PtrArray*) const {
    return 1;
}
int ApiCurve::SplitAtPoints(const Point3Array&, PtrArray*) const {
    return 1;
}
// The two extend operations are the non-const ones of the curve interface: they have no output and
// act on the curve itself. That is why the concrete classes send them through ForWrite and the
// other operations through ForRead.
int ApiCurve::ExtendToParam(double) {
    return 1;
}
int ApiCurve::ExtendToPoint(int, const Point3&) {
    return 1;
}
int ApiCurve::GetArea(double*) const {
    return 1;
}

// ---- The curve operations by name ----------------------------------------------------------------

int ApiCurveIsClosed(const ApiCurve* curve) {
    // A virtual call, so the object's own class decides: an ApiLine reaches its implementation
    // through the override the macro makes, while a class without an override gets the 0 above.
    // The curve is dereferenced without a test here and in the rest of this group, so it must not
    // be null.
    return curve->IsClosed();
}
int ApiCurveIsPeriodic(const ApiCurve* curve) {
    return curve->IsPeriodic();
}
int ApiCurveIsPlanar(const ApiCurve* curve) {
    return curve->IsPlanar();
}
int ApiCurveGetPlane(const ApiCurve* curve, Plane* outPlane, int* outKind) {
    return curve->GetPlane(outPlane, outKind);
}
int ApiCurveGetStartParam(const ApiCurve* curve, double* outParam) {
    return curve->GetStartParam(outParam);
}
int ApiCurveGetEndParam(const ApiCurve* curve, double* outParam) {
    return curve->GetEndParam(outParam);
}
int ApiCurveStartPoint(const ApiCurve* curve, Point3* outPoint) {
    return curve->StartPoint(outPoint);
}
int ApiCurveEndPoint(const ApiCurve* curve, Point3* outPoint) {
    return curve->EndPoint(outPoint);
}
int ApiCurvePointAtParam(const ApiCurve* curve, double param, Point3* outPoint) {
    return curve->PointAtParam(param, outPoint);
}
int ApiCurveParamAtPoint(const ApiCurve* curve, const Point3& point, double* outParam) {
    return curve->ParamAtPoint(point, outParam);
}
int ApiCurveLengthAtParam(const ApiCurve* curve, double param, double* outLength) {
    return curve->LengthAtParam(param, outLength);
}
// Opposite direction of ApiCurveLengthAtParam: a length goes in and a parameter comes out. Both
// are plain doubles, so the compiler does not catch a length handed over where a parameter is
// meant.
int ApiCurveParamAtLength(const ApiCurve* curve, double length, double* outParam) {
    return curve->ParamAtLength(length, outParam);
}
int ApiCurveLengthAtPoint(const ApiCurve* curve, const Point3& point, double* outLength) {
    return curve->LengthAtPoint(point, outLength);
}
int ApiCurvePointAtLength(const ApiCurve* curve, double length, Point3* outPoint) {
    return curve->PointAtLength(length, outPoint);
}
int ApiCurveFirstDerivativeAtParam(const ApiCurve* curve, double param, Vector3* outVector) {
    return curve->FirstDerivativeAtParam(param, outVector);
}
int ApiCurveFirstDerivativeAtPoint(const ApiCurve* curve, const Point3& point, Vector3* outVector) {
    return curve->FirstDerivativeAtPoint(point, outVector);
}
int ApiCurveSecondDerivativeAtParam(const ApiCurve* curve, double param, Vector3* outVector) {
    return curve->SecondDerivativeAtParam(param, outVector);
}
int ApiCurveSecondDerivativeAtPoint(const ApiCurve* curve, const Point3& point, Vector3* outVector) {
    return curve->SecondDerivativeAtPoint(point, outVector);
}
// The extend flag stands after the out pointer here and in ApiCurveClosestPointAlong. In the other
// operations of this group the outputs, where there are some, come last.
int ApiCurveClosestPoint(const ApiCurve* curve, const Point3& point, Point3* outPoint, int extend) {
    return curve->ClosestPoint(point, outPoint, extend);
}
int ApiCurveClosestPointAlong(const ApiCurve* curve, const Point3& point, const Vector3& direction,
                              Point3* outPoint, int extend) {
    return curve->ClosestPointAlong(point, direction, outPoint, extend);
}
// Whatever curve the override delivers arrives through outCurve as the base type. Nothing here
// keeps, registers or frees it.
int ApiCurveProjectPerpendicular(const ApiCurve* curve, const Plane& plane, ApiCurve** outCurve) {
    return curve->ProjectPerpendicular(plane, outCurve);
}
int ApiCurveProjectAlong(const ApiCurve* curve, const Plane& plane, const Vector3& direction,
                         ApiCurve** outCurve) {
    return curve->ProjectAlong(plane, direction, outCurve);
}
// Results come in an array and not as a single curve, since an offset can fall apart into several
// pieces. The distance goes through with its sign, so the side it selects is decided by the
// implementation.
int ApiCurveMakeOffsets(const ApiCurve* curve, double distance, PtrArray* outCurves) {
    return curve->MakeOffsets(distance, outCurves);
}
int ApiCurveMakeSpline(const ApiCurve* curve, ApiCurve** outCurve) {
    return curve->MakeSpline(outCurve);
}
// Splitting counts as a query: the concrete classes ask for the implementation for reading, and
// the pieces are delivered in outCurves instead of replacing the curve. The parameters are passed
// on in the order given; nothing is sorted or cleared of duplicates here.
int ApiCurveSplitAtParams(const ApiCurve* curve, const DoubleArray& params, PtrArray* outCurves) {
    return curve->SplitAtParams(params, outCurves);
}
int ApiCurveSplitAtPoints(const ApiCurve* curve, const Point3Array& points, PtrArray* outCurves) {
    return curve->SplitAtPoints(points, outCurves);
}
int ApiCurveExtendToParam(ApiCurve* curve, double param) {
    return curve->ExtendToParam(param);
}
// The flag names the end to work on, so the same point can be used for either end.
// ApiCurveExtendToParam has no such flag, and there the parameter value itself has to show which
// end is meant.
int ApiCurveExtendToPoint(ApiCurve* curve, int atStart, const Point3& point) {
    return curve->ExtendToPoint(atStart, point);
}
int ApiCurveGetArea(const ApiCurve* curve, double* outArea) {
    return curve->GetArea(outArea);
}

// ---- Concrete curve classes ----------------------------------------------------------------------

// Registered constructor, destructor, descriptor (the model slot) and the 29 forwards by role.
#define DRAFTER_API_CURVE_DEFINE_ON(Cls, kind, descExpr, Impl)                                                       \
    DRAFTER_API_WRAPPER_DEFINE(Cls, ApiCurve, kind, descExpr)                                               \
    int Cls::IsClosed() const {                                                                             \
        return ForRead<Impl>(this)->CurveIsClosed();                                          \
    }                                                                                                       \
    int Cls::IsPeriodic() const {                                                                           \
        return ForRead<Impl>(this)->CurveIsPeriodic();                                        \
    }                                                                                                       \
    int Cls::IsPlanar() const {                                                                             \
        return ForRead<Impl>(this)->CurveIsPlanar();                                          \
    }                                                                                                       \
    int Cls::GetPlane(Plane* outPlane, int* outKind) const {                                                \
        return ForRead<Impl>(this)->CurveGetPlane(outPlane, outKind);                         \
    }                                                                                                       \
    int Cls::GetStartParam(double* outParam) const {                                                        \
        return ForRead<Impl>(this)->CurveGetStartParam(outParam);                             \
    }                                                                                                       \
    int Cls::GetEndParam(double* outParam) const {                                                          \
        return ForRead<Impl>(this)->CurveGetEndParam(outParam);                               \
    }                                                                                                       \
    int Cls::StartPoint(Point3* outPoint) const {                                                           \
        return ForRead<Impl>(this)->CurveGetStartPoint(outPoint);                             \
    }                                                                                                       \
    int Cls::EndPoint(Point3* outPoint) const {                                                             \
        return ForRead<Impl>(this)->CurveGetEndPoint(outPoint);                               \
    }                                                                                                       \
    int Cls::PointAtParam(double param, Point3* outPoint) const {                                           \
        return ForRead<Impl>(this)->CurveGetPointAtParam(param, outPoint);                    \
    }                                                                                                       \
    int Cls::ParamAtPoint(const Point3& point, double* outParam) const {                                    \
        return ForRead<Impl>(this)->CurveGetParamAtPoint(point, outParam);                    \
    }                                                                                                       \
    int Cls::LengthAtParam(double param, double* outLength) const {                                         \
        return ForRead<Impl>(this)->CurveGetLengthAtParam(param, outLength);                  \
    }                                                                                                       \
    int Cls::ParamAtLength(double length, double* outParam) const {                                         \
        return ForRead<Impl>(this)->CurveGetParamAtLength(length, outParam);                  \
    }                                                                                                       \
    int Cls::LengthAtPoint(const Point3& point, double* outLength) const {                                  \
        return ForRead<Impl>(this)->CurveGetLengthAtPoint(point, outLength);                  \
    }                                                                                                       \
    int Cls::PointAtLength(double length, Point3* outPoint) const {                                         \
        return ForRead<Impl>(this)->CurveGetPointAtLength(length, outPoint);                  \
    }                                                                                                       \
    int Cls::FirstDerivativeAtParam(double param, Vector3* outVector) const {                               \
        return ForRead<Impl>(this)->CurveGetFirstDerivativeAtParam(param, outVector);         \
    }                                                                                                       \
    int Cls::FirstDerivativeAtPoint(const Point3& point, Vector3* outVector) const {                        \
        return ForRead<Impl>(this)->CurveGetFirstDerivativeAtPoint(point, outVector);         \
    }                                                                                                       \
    int Cls::SecondDerivativeAtParam(double param, Vector3* outVector) const {                              \
        return ForRead<Impl>(this)->CurveGetSecondDerivativeAtParam(param, outVector);        \
    }                                                                                                       \
    int Cls::SecondDerivativeAtPoint(const Point3& point, Vector3* outVector) const {                       \
        return ForRead<Impl>(this)->CurveGetSecondDerivativeAtPoint(point, outVector);        \
    }                                                                                                       \
    int Cls::ClosestPoint(const Point3& point, Point3* outPoint, int extend) const {                        \
        return ForRead<Impl>(this)->CurveGetClosestPoint(point, outPoint, extend);            \
    }                                                                                                       \
    int Cls::ClosestPointAlong(const Point3& point, const Vector3& direction, Point3* outPoint, int extend) \
        const {                                                                                             \
        return ForRead<Impl>(this)->CurveGetClosestPointAlong(point, direction, outPoint,     \
                                                                            extend);                        \
    }                                                                                                       \
    int Cls::ProjectPerpendicular(const Plane& plane, ApiCurve** outCurve) const {                          \
        return ForRead<Impl>(this)->CurveProjectPerpendicular(plane, outCurve);               \
    }                                                                                                       \
    int Cls::ProjectAlong(const Plane& plane, const Vector3& direction, ApiCurve** outCurve) const {        \
        return ForRead<Impl>(this)->CurveProjectAlong(plane, direction, outCurve);            \
    }                                                                                                       \
    int Cls::MakeOffsets(double distance, PtrArray* outCurves) const {                                      \
        return ForRead<Impl>(this)->CurveMakeOffsets(distance, outCurves);                    \
    }                                                                                                       \
    int Cls::MakeSpline(ApiCurve** outCurve) const {                                                        \
        return ForRead<Impl>(this)->CurveMakeSpline(outCurve);                                \
    }                                                                                                       \
    int Cls::SplitAtParams(const DoubleArray& params, PtrArray* outCurves) const {                          \
        return ForRead<Impl>(this)->CurveSplitAtParams(params, outCurves);                    \
    }                                                                                                       \
    int Cls::SplitAtPoints(const Point3Array& points, PtrArray* outCurves) const {                          \
        return ForRead<Impl>(this)->CurveSplitAtPoints(points, outCurves);                    \
    }                                                                                                       \
    int Cls::ExtendToParam(double param) {                                                                  \
        return ForWrite<Impl>(this)->CurveExtendToParam(param);                               \
    }                                                                                                       \
    int Cls::ExtendToPoint(int atStart, const Point3& point) {                                              \
        return ForWrite<Impl>(this)->CurveExtendToPoint(atStart, point);                      \
    }                                                                                                       \
    int Cls::GetArea(double* outArea) const {                                                               \
        return ForRead<Impl>(this)->CurveGetArea(outArea);                                    \
    }

// The curves on the plain entity base forward through CurveImplInterface; the polylines through the curve
// interface on the complex entity base.
#define DRAFTER_API_CURVE_DEFINE(Cls, kind, descExpr) \
    DRAFTER_API_CURVE_DEFINE_ON(Cls, kind, descExpr, CurveImplInterface)

// Each row generates one class. For ApiLine, GetStartParam becomes
// ForRead<CurveImplInterface>(this)->CurveGetStartParam(outParam), while ExtendToParam goes
// through ForWrite. The interface named in a row must be the one the implementation derives from,
// which is why the two polylines name ComplexCurveImplInterface; the call would otherwise go
// through the wrong type. A new curve class needs its row before the #undef lines, because the
// macros do not exist after them.
DRAFTER_API_CURVE_DEFINE(ApiLine, kLine, EntityLineImplClassDesc())
DRAFTER_API_CURVE_DEFINE(ApiArc, kArc, EntityArcImplClassDesc())
DRAFTER_API_CURVE_DEFINE(ApiCircle, kCircle, EntityCircleImplClassDesc())
DRAFTER_API_CURVE_DEFINE_ON(ApiPolyline2d, kPolyline2d, EntityPolyline2dImplClassDesc(), ComplexCurveImplInterface)
DRAFTER_API_CURVE_DEFINE_ON(ApiPolyline3d, kPolyline3d, EntityPolyline3dImplClassDesc(), ComplexCurveImplInterface)
DRAFTER_API_CURVE_DEFINE(ApiEllipse, kEllipse, BodyClass35Desc())
DRAFTER_API_CURVE_DEFINE(ApiRay, kRay, EntityRayImplClassDesc())
DRAFTER_API_CURVE_DEFINE(ApiConstructionLine, kConstructionLine, EntityConstructionLineImplClassDesc())
DRAFTER_API_CURVE_DEFINE(ApiSpline, kSpline, BodyClass36Desc())
DRAFTER_API_CURVE_DEFINE(ApiLeader, kLeader, EntityLeaderImplClassDesc())

#undef DRAFTER_API_CURVE_DEFINE
#undef DRAFTER_API_CURVE_DEFINE_ON

// ---- ApiLine -------------------------------------------------------------------------------------

Point3* ApiLineGetStart(const ApiLine* line, Point3* outPoint) {
    *outPoint = ForRead<LineImplInterface>(line)->LineGetStart();
    // The line getters assign the implementation's answer through the out pointer, where the arc
    // and circle getters pass the pointer down. The pointer therefore has to refer to a live
    // record. Handing it back lets the call stand inside a larger expression.
    return outPoint;
}
// Each setter asks for writing on its own. Moving both ends of a line takes two calls with two
// status answers, and the first can be accepted while the second is refused, so both need testing.
int ApiLineSetStart(ApiLine* line, const Point3& point) {
    return ForWrite<LineImplInterface>(line)->LineSetStart(point);
}
Point3* ApiLineGetEnd(const ApiLine* line, Point3* outPoint) {
    *outPoint = ForRead<LineImplInterface>(line)->LineGetEnd();
    return outPoint;
}
int ApiLineSetEnd(ApiLine* line, const Point3& point) {
    return ForWrite<LineImplInterface>(line)->LineSetEnd(point);
}
int ApiLineSetThickness(ApiLine* line, double thickness) {
    return ForWrite<LineImplInterface>(line)->LineSetThickness(thickness);
}
Vector3* ApiLineGetNormal(const ApiLine* line, Vector3* outNormal) {
    *outNormal = ForRead<LineImplInterface>(line)->LineGetNormal();
    return outNormal;
}
// The normal is handed over as given. A vector such as (0, 0, 2) reaches the implementation with
// its length of 2, and a zero vector is not stopped here. The arc and circle setters for the
// normal work the same way.
int ApiLineSetNormal(ApiLine* line, const Vector3& normal) {
    return ForWrite<LineImplInterface>(line)->LineSetNormal(normal);
}

// ---- ApiArc --------------------------------------------------------------------------------------

Point3* ApiArcGetCenter(const ApiArc* arc, Point3* outPoint) {
    // The implementation writes straight into the caller's record. The function returns outPoint
    // whatever happens in that call, so the returned pointer is no sign that a centre was written.
    ForRead<ArcImplInterface>(arc)->ArcGetCenter(outPoint);
    return outPoint;
}
int ApiArcSetCenter(ApiArc* arc, const Point3& point) {
    return ForWrite<ArcImplInterface>(arc)->ArcSetCenter(point);
}
double ApiArcGetRadius(const ApiArc* arc) {
    return ForRead<ArcImplInterface>(arc)->ArcGetRadius();
}
// Zero and negative values are not filtered here; they go to the implementation, and the returned
// status is where a refusal would show.
int ApiArcSetRadius(ApiArc* arc, double radius) {
    return ForWrite<ArcImplInterface>(arc)->ArcSetRadius(radius);
}
double ApiArcGetStartAngle(const ApiArc* arc) {
    return ForRead<ArcImplInterface>(arc)->ArcGetStartAngle();
}
// The angle is forwarded without wrapping or unit conversion, and without a comparison with the
// end angle. Setting the start to 1.0 and then the end to 0.5 passes on exactly these two numbers;
// they are not swapped or put in order here.
int ApiArcSetStartAngle(ApiArc* arc, double angle) {
    return ForWrite<ArcImplInterface>(arc)->ArcSetStartAngle(angle);
}
double ApiArcGetEndAngle(const ApiArc* arc) {
    return ForRead<ArcImplInterface>(arc)->ArcGetEndAngle();
}
int ApiArcSetEndAngle(ApiArc* arc, double angle) {
    return ForWrite<ArcImplInterface>(arc)->ArcSetEndAngle(angle);
}
int ApiArcSetThickness(ApiArc* arc, double thickness) {
    return ForWrite<ArcImplInterface>(arc)->ArcSetThickness(thickness);
}
Vector3* ApiArcGetNormal(const ApiArc* arc, Vector3* outNormal) {
    ForRead<ArcImplInterface>(arc)->ArcGetNormal(outNormal);
    return outNormal;
}
int ApiArcSetNormal(ApiArc* arc, const Vector3& normal) {
    return ForWrite<ArcImplInterface>(arc)->ArcSetNormal(normal);
}

// ---- ApiCircle -----------------------------------------------------------------------------------

Point3* ApiCircleGetCenter(const ApiCircle* circle, Point3* outPoint) {
    ForRead<CircleImplInterface>(circle)->CircleGetCenter(outPoint);
    return outPoint;
}
int ApiCircleSetCenter(ApiCircle* circle, const Point3& point) {
    return ForWrite<CircleImplInterface>(circle)->CircleSetCenter(point);
}
// A getter that returns a double has no room for a status, so trouble inside the implementation
// could show up only as a number. This also holds for the arc's radius and angles and for the
// spline's weight and fit tolerance.
double ApiCircleGetRadius(const ApiCircle* circle) {
    return ForRead<CircleImplInterface>(circle)->CircleGetRadius();
}
int ApiCircleSetRadius(ApiCircle* circle, double radius) {
    return ForWrite<CircleImplInterface>(circle)->CircleSetRadius(radius);
}
double ApiCircleGetThickness(const ApiCircle* circle) {
    return ForRead<CircleImplInterface>(circle)->CircleGetThickness();
}
int ApiCircleSetThickness(ApiCircle* circle, double thickness) {
    return ForWrite<CircleImplInterface>(circle)->CircleSetThickness(thickness);
}
Vector3* ApiCircleGetNormal(const ApiCircle* circle, Vector3* outNormal) {
    ForRead<CircleImplInterface>(circle)->CircleGetNormal(outNormal);
    return outNormal;
}
int ApiCircleSetNormal(ApiCircle* circle, const Vector3& normal) {
    return ForWrite<CircleImplInterface>(circle)->CircleSetNormal(normal);
}

// ---- ApiPolyline2d -------------------------------------------------------------------------------

int ApiPolyline2dDefaultStartWidth(ApiPolyline2d* polyline, double width) {
    // Reads like a query by its name but is a change: the width goes in, and the int that comes
    // back is the implementation's status and not a width. ApiPolyline2dDefaultEndWidth and
    // ApiPolyline2dRealProperty follow the same pattern.
    return ForWrite<Polyline2dImplInterface>(polyline)->Polyline2dDefaultStartWidth(width);
}
// Start and end defaults are separate values. A uniform default of 0.5 takes a call to each
// function with 0.5.
int ApiPolyline2dDefaultEndWidth(ApiPolyline2d* polyline, double width) {
    return ForWrite<Polyline2dImplInterface>(polyline)->Polyline2dDefaultEndWidth(width);
}
int ApiPolyline2dRealProperty(ApiPolyline2d* polyline, double value) {
    return ForWrite<Polyline2dImplInterface>(polyline)->Polyline2dRealProperty(value);
}
// Opens a vertex through the polyline, which is asked for writing. The object arrives through
// outVertex and the int is the status. The two trailing words are both int and keep their order on
// the way down, so exchanging them compiles but changes the call.
int ApiPolyline2dOpenVertex(ApiPolyline2d* polyline, ApiObject** outVertex, ObjectId vertexId, int wordA,
                            int wordB) {
    const ObjectId id = vertexId;
    return ForWrite<Polyline2dImplInterface>(polyline)->Polyline2dOpenVertex(outVertex, id, wordA, wordB);
}
// Making the iterator asks for the polyline for writing, so code that holds a const polyline
// cannot call this. The holder is returned as received; nothing here keeps or frees it.
ApiDbObjectHolder* ApiPolyline2dNewVertexIterator(ApiPolyline2d* polyline) {
    return ForWrite<Polyline2dImplInterface>(polyline)->Polyline2dNewVertexIterator();
}

// ---- ApiEllipse ----------------------------------------------------------------------------------

ApiEllipse* ApiEllipseCreateWith(const Point3& center, const Vector3& normal, const Vector3& majorAxis,
                                 double radiusRatio, double startParam, double endParam) {
    // ApiCreatedOrNull turns a failed creation into null. The test has to come before ForWrite,
    // which needs an object to find the implementation of.
    auto* ellipse = ApiCreatedOrNull(new ApiEllipse());
    if (!ellipse) return nullptr;
    // The constructor takes no geometry, so the ellipse carries none of the caller's values until
    // this call. The answer of EllipseSetData is not part of the result: a non-null pointer shows
    // that the object was made, not that its data was accepted.
    ForWrite<EllipseImplInterface>(ellipse)->EllipseSetData(center, normal, majorAxis, radiusRatio,
                                                            startParam, endParam);
    return ellipse;
}
Point3* ApiEllipseGetCenter(const ApiEllipse* ellipse, Point3* outPoint) {
    ForRead<EllipseImplInterface>(ellipse)->EllipseCentre(outPoint);
    return outPoint;
}
Vector3* ApiEllipseGetNormal(const ApiEllipse* ellipse, Vector3* outNormal) {
    ForRead<EllipseImplInterface>(ellipse)->EllipseNormal(outNormal);
    return outNormal;
}
Vector3* ApiEllipseGetMajorAxis(const ApiEllipse* ellipse, Vector3* outAxis) {
    ForRead<EllipseImplInterface>(ellipse)->EllipseMajorAxis(outAxis);
    return outAxis;
}
double ApiEllipseGetRadiusRatio(const ApiEllipse* ellipse) {
    return ForRead<EllipseImplInterface>(ellipse)->EllipseRatio();
}
double ApiEllipseGetRealValue(const ApiEllipse* ellipse) {
    return ForRead<EllipseImplInterface>(ellipse)->EllipseRealValue();
}
int ApiEllipseSetRealValue(ApiEllipse* ellipse, double value) {
    return ForWrite<EllipseImplInterface>(ellipse)->EllipseSetRealValue(value);
}
// Takes a parameter in spite of the name, and forwards it unconverted: 1.0 goes to
// EllipseSetStartParam as the parameter 1.0, not as an angle of 1.0. A caller that holds an angle
// converts it with ApiEllipseParamAtAngle first.
int ApiEllipseSetStartAngle(ApiEllipse* ellipse, double param) {
    return ForWrite<EllipseImplInterface>(ellipse)->EllipseSetStartParam(param);
}
// Also a parameter, in the same measure as the endParam of ApiEllipseCreateWith.
int ApiEllipseSetEndAngle(ApiEllipse* ellipse, double param) {
    return ForWrite<EllipseImplInterface>(ellipse)->EllipseSetEndParam(param);
}
// Converts without changing the ellipse. On an ellipse with unequal axes the parameter and the
// angle of a point generally differ away from the axes, so the two must not be used for one
// another.
double ApiEllipseParamAtAngle(const ApiEllipse* ellipse, double angle) {
    return ForRead<EllipseImplInterface>(ellipse)->EllipseParamAtAngle(angle);
}
double ApiEllipseAngleAtParam(const ApiEllipse* ellipse, double param) {
    return ForRead<EllipseImplInterface>(ellipse)->EllipseAngleAtParam(param);
}
// ApiEllipseCreateWith returns a pointer and no status, so this is a separate question that can be
// put to the object afterwards.
int ApiEllipseStatus(const ApiEllipse* ellipse) {
    return ForRead<EllipseImplInterface>(ellipse)->EllipseStatus();
}

// ---- ApiRay and ApiConstructionLine ----------------------------------------------------------------

Point3* ApiRayGetBasePoint(const ApiRay* ray, Point3* outPoint) {
    ForRead<RayImplInterface>(ray)->RayGetBasePoint(outPoint);
    return outPoint;
}
int ApiRaySetBasePoint(ApiRay* ray, const Point3& point) {
    return ForWrite<RayImplInterface>(ray)->RaySetBasePoint(point);
}
Vector3* ApiRayGetDirection(const ApiRay* ray, Vector3* outDirection) {
    ForRead<RayImplInterface>(ray)->RayGetDirection(outDirection);
    return outDirection;
}
// As with the normals above, the length of the vector is left alone: (0, 3, 0) is not reduced to
// (0, 1, 0) here, and a zero direction is passed on too.
int ApiRaySetDirection(ApiRay* ray, const Vector3& direction) {
    return ForWrite<RayImplInterface>(ray)->RaySetDirection(direction);
}
// The same two properties as the ray, but reached through an interface of its own. The two
// interfaces are not interchangeable: asking for the ray's interface on a construction line would
// call methods through the wrong type.
Point3* ApiConstructionLineGetBasePoint(const ApiConstructionLine* line, Point3* outPoint) {
    ForRead<ConstructionLineImplInterface>(line)->ConstructionLineGetBasePoint(outPoint);
    return outPoint;
}
int ApiConstructionLineSetBasePoint(ApiConstructionLine* line, const Point3& point) {
    return ForWrite<ConstructionLineImplInterface>(line)->ConstructionLineSetBasePoint(point);
}
Vector3* ApiConstructionLineGetDirection(const ApiConstructionLine* line, Vector3* outDirection) {
    ForRead<ConstructionLineImplInterface>(line)->ConstructionLineGetDirection(outDirection);
    return outDirection;
}
int ApiConstructionLineSetDirection(ApiConstructionLine* line, const Vector3& direction) {
    return ForWrite<ConstructionLineImplInterface>(line)->ConstructionLineSetDirection(direction);
}

// ---- ApiSpline -----------------------------------------------------------------------------------

ApiSpline* ApiSplineFromFitData(const Point3Array& points, int order, double tolerance) {
    // Uses the default tangent for both ends. The order is passed on as an order; the step from
    // order to degree happens once, in the function called here, and must not be made a second
    // time on the way.
    return ApiSplineFromFitDataTangents(points, kSplineDefaultTangent, kSplineDefaultTangent, order,
                                        tolerance);
}
ApiSpline* ApiSplineFromFitDataTangents(const Point3Array& points, const Vector3& start, const Vector3& end,
                                        int order, double tolerance) {
    auto* spline = ApiCreatedOrNull(new ApiSpline());
    // Null means that creation failed and none of the data was set. Callers have to test for it,
    // since the spline functions below do not check their spline argument.
    if (!spline) return nullptr;
    // SplineSetFitData expects a degree, which is one less than the order: order 4 gives degree 3,
    // a cubic. No lower limit is tested, so an order of 0 would go on as -1. The tangents also
    // change place: they come before the order in this function's parameters and after the
    // tolerance in the call.
    ForWrite<SplineImplInterface>(spline)->SplineSetFitData(points, order - 1, tolerance, start, end);
    return spline;
}
// Takes a degree, not an order, and passes it on unchanged. In a standard non-periodic B-spline
// the number of knots is points + degree + 1, so 4 control points of degree 3 go with 4 + 3 + 1 =
// 8 knots. The counts are not compared here; matching arrays are up to the caller.
ApiSpline* ApiSplineFromControlData(int degree, int rational, int closed, int periodic,
                                    const Point3Array& points, const DoubleArray& knots,
                                    const DoubleArray& weights, double toleranceA, double toleranceB) {
    auto* spline = ApiCreatedOrNull(new ApiSpline());
    if (!spline) return nullptr;
    ForWrite<SplineImplInterface>(spline)->SplineSetControlData(degree, rational, closed, periodic, points,
                                                                knots, weights, toleranceA, toleranceB);
    return spline;
}
// The "other data" is an ellipse: the six values go to SplineFromEllipse on a newly made spline.
// ApiSplineFromEllipse runs the same operation on a spline that already exists.
ApiSpline* ApiSplineFromOtherData(const Point3& centre, const Vector3& normal, const Vector3& majorAxis,
                                  double ratio, double startParam, double endParam) {
    auto* spline = ApiCreatedOrNull(new ApiSpline());
    if (!spline) return nullptr;
    ForWrite<SplineImplInterface>(spline)->SplineFromEllipse(centre, normal, majorAxis, ratio, startParam,
                                                             endParam);
    // Returned whatever SplineFromEllipse answered. A caller that needs that answer can make the
    // spline first and use ApiSplineFromEllipse, which returns it.
    return spline;
}
int ApiSplineStatus(const ApiSpline* spline) {
    return ForRead<SplineImplInterface>(spline)->SplineStatus();
}
int ApiSplineIsRational(const ApiSpline* spline) {
    return ForRead<SplineImplInterface>(spline)->SplineIsRational();
}
// A degree, not an order: a spline made by ApiSplineFromFitData with order 4 was given degree 3.
int ApiSplineDegree(const ApiSpline* spline) {
    return ForRead<SplineImplInterface>(spline)->SplineDegree();
}
// The argument is handed on as a degree, without the order - 1 step of the fit-data constructor.
int ApiSplineElevateDegree(ApiSpline* spline, int degree) {
    return ForWrite<SplineImplInterface>(spline)->SplineElevateDegree(degree);
}
// Control points and fit points are separate sets with counts of their own. An index that is valid
// against this count need not be valid for ApiSplineFitPoint.
int ApiSplineControlCount(const ApiSpline* spline) {
    return ForRead<SplineImplInterface>(spline)->SplineControlCount();
}
// Returns a status, unlike the point getters of the arc and circle, which return the out pointer.
// The index is not tested here, so the status is what shows whether outPoint holds a point.
int ApiSplineControlPoint(const ApiSpline* spline, int index, Point3* outPoint) {
    return ForRead<SplineImplInterface>(spline)->SplineControlPoint(index, outPoint);
}
int ApiSplineSetControlPoint(ApiSpline* spline, int index, const Point3& point) {
    return ForWrite<SplineImplInterface>(spline)->SplineSetControlPoint(index, point);
}
int ApiSplineFitCount(const ApiSpline* spline) {
    return ForRead<SplineImplInterface>(spline)->SplineFitCount();
}
int ApiSplineFitPoint(const ApiSpline* spline, int index, Point3* outPoint) {
    return ForRead<SplineImplInterface>(spline)->SplineFitPoint(index, outPoint);
}
int ApiSplineSetFitPoint(ApiSpline* spline, int index, const Point3& point) {
    return ForWrite<SplineImplInterface>(spline)->SplineSetFitPoint(index, point);
}
// Inserting or removing a fit point changes the number of points, so a loop over the indices has
// to ask ApiSplineFitCount again after a successful change.
int ApiSplineInsertFitPoint(ApiSpline* spline, int index, const Point3& point) {
    return ForWrite<SplineImplInterface>(spline)->SplineInsertFitPoint(index, point);
}
int ApiSplineRemoveFitPoint(ApiSpline* spline, int index) {
    return ForWrite<SplineImplInterface>(spline)->SplineRemoveFitPoint(index);
}
double ApiSplineFitTolerance(const ApiSpline* spline) {
    return ForRead<SplineImplInterface>(spline)->SplineFitTolerance();
}
int ApiSplineSetFitTolerance(ApiSpline* spline, double tolerance) {
    return ForWrite<SplineImplInterface>(spline)->SplineSetFitTolerance(tolerance);
}
// One call is meant to fill both tangents. They have the same type, so exchanging start and end
// compiles without complaint; the order is start first, as in ApiSplineSetFitTangents.
int ApiSplineFitTangents(const ApiSpline* spline, Vector3* outStart, Vector3* outEnd) {
    return ForRead<SplineImplInterface>(spline)->SplineFitTangents(outStart, outEnd);
}
int ApiSplineSetFitTangents(ApiSpline* spline, const Vector3& start, const Vector3& end) {
    return ForWrite<SplineImplInterface>(spline)->SplineSetFitTangents(start, end);
}
// Fit data is optional, and ApiSplinePurgeFitData exists to remove it. Ask this before relying on
// the fit getters.
int ApiSplineHasFitData(const ApiSpline* spline) {
    return ForRead<SplineImplInterface>(spline)->SplineHasFitData();
}
// The flag stands between the tolerance and the tangents and has no counterpart in
// ApiSplineSetFitData, so the outputs cannot be handed back as one unchanged list. The second
// output is a degree: to build a new spline through ApiSplineFromFitData, add 1 to it.
int ApiSplineGetFitData(const ApiSpline* spline, Point3Array* outPoints, int* outDegree, double* outTolerance,
                        int* outFlag, Vector3* outStart, Vector3* outEnd) {
    return ForRead<SplineImplInterface>(spline)->SplineGetFitData(outPoints, outDegree, outTolerance, outFlag,
                                                                  outStart, outEnd);
}
// Works on an existing spline and takes the degree directly: pass 3 for a cubic, where
// ApiSplineFromFitData takes 4.
int ApiSplineSetFitData(ApiSpline* spline, const Point3Array& points, int degree, double tolerance,
                        const Vector3& start, const Vector3& end) {
    return ForWrite<SplineImplInterface>(spline)->SplineSetFitData(points, degree, tolerance, start, end);
}
int ApiSplinePurgeFitData(ApiSpline* spline) {
    return ForWrite<SplineImplInterface>(spline)->SplinePurgeFitData();
}
int ApiSplineUpdateFitData(ApiSpline* spline) {
    return ForWrite<SplineImplInterface>(spline)->SplineUpdateFitData();
}
// The outputs come in the same order as the inputs of ApiSplineSetControlData and
// ApiSplineFromControlData, so values read here can be handed to either without rearranging. The
// first four are all int pointers, and mixing them up compiles.
int ApiSplineGetControlData(const ApiSpline* spline, int* outDegree, int* outRational, int* outClosed,
                            int* outPeriodic, Point3Array* outPoints, DoubleArray* outKnots,
                            DoubleArray* outWeights, double* outToleranceA, double* outToleranceB) {
    return ForRead<SplineImplInterface>(spline)->SplineGetControlData(
        outDegree, outRational, outClosed, outPeriodic, outPoints, outKnots, outWeights, outToleranceA,
        outToleranceB);
}
// Points, knots and weights depend on one another in number, so they are handed over together in
// one call. To change a single value while the counts stay as they are, use
// ApiSplineSetControlPoint or ApiSplineSetWeight.
int ApiSplineSetControlData(ApiSpline* spline, int degree, int rational, int closed, int periodic,
                            const Point3Array& points, const DoubleArray& knots, const DoubleArray& weights,
                            double toleranceA, double toleranceB) {
    return ForWrite<SplineImplInterface>(spline)->SplineSetControlData(
        degree, rational, closed, periodic, points, knots, weights, toleranceA, toleranceB);
}
// Acts on the spline passed in and returns the implementation's status. No object is created, so
// the spline keeps its identity.
int ApiSplineFromEllipse(ApiSpline* spline, const Point3& centre, const Vector3& normal,
                         const Vector3& majorAxis, double ratio, double startParam, double endParam) {
    return ForWrite<SplineImplInterface>(spline)->SplineFromEllipse(centre, normal, majorAxis, ratio,
                                                                    startParam, endParam);
}
// The index counts control points, since in a rational spline a weight belongs to a control point.
// ApiSplineControlCount is the count to compare it with.
double ApiSplineWeight(const ApiSpline* spline, int index) {
    return ForRead<SplineImplInterface>(spline)->SplineWeight(index);
}
int ApiSplineSetWeight(ApiSpline* spline, int index, double weight) {
    return ForWrite<SplineImplInterface>(spline)->SplineSetWeight(index, weight);
}
// With the degree unchanged, one more knot means one more control point: at degree 3, going from 8
// knots to 9 goes with 4 points becoming 5. Counts and indices taken before a successful insertion
// have to be read again.
int ApiSplineInsertKnot(ApiSpline* spline, double parameter) {
    return ForWrite<SplineImplInterface>(spline)->SplineInsertKnot(parameter);
}
// Parameters and point indices noted before a reversal belong to the old direction and have to be
// looked up again afterwards.
int ApiSplineReverse(ApiSpline* spline) {
    return ForWrite<SplineImplInterface>(spline)->SplineReverse();
}

// ---- ApiLeader -----------------------------------------------------------------------------------

Plane* ApiLeaderGetPlane(const ApiLeader* leader, Plane* outPlane) {
    ForRead<LeaderImplInterface>(leader)->LeaderGetPlane(outPlane);
    return outPlane;
}
int ApiLeaderSetPlane(ApiLeader* leader, const Plane& plane) {
    return ForWrite<LeaderImplInterface>(leader)->LeaderSetPlane(plane);
}
// The normal is read on its own here, while ApiLeaderSetPlane changes the orientation by taking a
// whole plane.
Vector3* ApiLeaderGetNormal(const ApiLeader* leader, Vector3* outNormal) {
    ForRead<LeaderImplInterface>(leader)->LeaderGetNormal(outNormal);
    return outNormal;
}
int ApiLeaderVertexCount(const ApiLeader* leader) {
    return ForRead<LeaderImplInterface>(leader)->LeaderVertexCount();
}
// Vertices are added at the end and taken off at the end by ApiLeaderRemoveLastVertex. One in the
// middle can be replaced through ApiLeaderSetVertexAt; to insert one there with these calls,
// remove the tail, append the new vertex and append the tail again.
int ApiLeaderAppendVertex(ApiLeader* leader, const Point3& point) {
    return ForWrite<LeaderImplInterface>(leader)->LeaderAppendVertex(point);
}
int ApiLeaderRemoveLastVertex(ApiLeader* leader) {
    return ForWrite<LeaderImplInterface>(leader)->LeaderRemoveLastVertex();
}
// No status comes back, so with an empty leader the returned pointer looks the same as after a
// successful call. Ask ApiLeaderVertexCount first. ApiLeaderLastVertex needs the same care.
Point3* ApiLeaderFirstVertex(const ApiLeader* leader, Point3* outPoint) {
    ForRead<LeaderImplInterface>(leader)->LeaderFirstVertex(outPoint);
    return outPoint;
}
Point3* ApiLeaderLastVertex(const ApiLeader* leader, Point3* outPoint) {
    ForRead<LeaderImplInterface>(leader)->LeaderLastVertex(outPoint);
    return outPoint;
}
// The out pointer stands before the index here, the reverse of ApiSplineControlPoint. The index is
// passed on untested and the result carries no status, so it has to be checked against
// ApiLeaderVertexCount beforehand.
Point3* ApiLeaderVertexAt(const ApiLeader* leader, Point3* outPoint, int index) {
    ForRead<LeaderImplInterface>(leader)->LeaderVertexAt(outPoint, index);
    return outPoint;
}
int ApiLeaderSetVertexAt(ApiLeader* leader, int index, const Point3& point) {
    return ForWrite<LeaderImplInterface>(leader)->LeaderSetVertexAt(index, point);
}
int ApiLeaderComputedQuery(const ApiLeader* leader) {
    return ForRead<LeaderImplInterface>(leader)->LeaderComputedQuery();
}
// Setting and clearing are two functions without a value argument, so a caller that holds a yes/no
// has to branch between them. Flag 72 below is handled the same way.
int ApiLeaderSetFlag71(ApiLeader* leader) {
    return ForWrite<LeaderImplInterface>(leader)->LeaderSetFlag71();
}
int ApiLeaderClearFlag71(ApiLeader* leader) {
    return ForWrite<LeaderImplInterface>(leader)->LeaderClearFlag71();
}
// Not the reader of flag 71 or flag 72: it puts a separate question to the implementation.
int ApiLeaderQuery75(const ApiLeader* leader) {
    return ForRead<LeaderImplInterface>(leader)->LeaderQuery75();
}
int ApiLeaderSetFlag72(ApiLeader* leader) {
    return ForWrite<LeaderImplInterface>(leader)->LeaderSetFlag72();
}
int ApiLeaderClearFlag72(ApiLeader* leader) {
    return ForWrite<LeaderImplInterface>(leader)->LeaderClearFlag72();
}
int ApiLeaderGetFlag72(const ApiLeader* leader) {
    return ForRead<LeaderImplInterface>(leader)->LeaderGetFlag72();
}
ObjectId* ApiLeaderGetDimStyle(const ApiLeader* leader, ObjectId* outId) {
    ForRead<LeaderImplInterface>(leader)->LeaderGetDimStyle(outId);
    return outId;
}
// Takes no id, so the choice of style is left to the implementation. ApiLeaderSetDimStyle is the
// call for naming a particular one.
int ApiLeaderSetDimStyleCurrent(ApiLeader* leader) {
    return ForWrite<LeaderImplInterface>(leader)->LeaderSetDimStyleCurrent();
}
// The id travels as a pointer that is not dereferenced here, so it has to stay valid for the
// length of the call. ApiLeaderAttachAnnotation differs in taking its id by value.
int ApiLeaderSetDimStyle(ApiLeader* leader, const ObjectId* styleId) {
    return ForWrite<LeaderImplInterface>(leader)->LeaderSetDimStyle(styleId);
}
// The annotation is named by id only; its object is neither opened nor touched in this function.
int ApiLeaderAttachAnnotation(ApiLeader* leader, ObjectId annotationId) {
    const ObjectId id = annotationId;
    return ForWrite<LeaderImplInterface>(leader)->LeaderAttachAnnotation(id);
}
int ApiLeaderDetachAnnotation(ApiLeader* leader) {
    return ForWrite<LeaderImplInterface>(leader)->LeaderDetachAnnotation();
}
// The returned pointer is outId in either case and does not tell whether an annotation is
// attached. That can be judged only from the id stored in it.
ObjectId* ApiLeaderGetAnnotation(const ApiLeader* leader, ObjectId* outId) {
    ForRead<LeaderImplInterface>(leader)->LeaderGetAnnotation(outId);
    return outId;
}
// Runs the same operation as ApiLeader::ModifiedAtClose, which passes an object's address as the
// word. A caller of this function has to supply a word of the same kind.
int ApiLeaderChange1(ApiLeader* leader, std::uintptr_t word) {
    return ForWrite<LeaderImplInterface>(leader)->LeaderChange1(word);
}
// Shares its operation with ApiLeader::Erased, where the first word is an object's address and the
// second the erased value. The order of the words therefore matters.
int ApiLeaderChange2(ApiLeader* leader, std::uintptr_t wordA, std::uintptr_t wordB) {
    return ForWrite<LeaderImplInterface>(leader)->LeaderChange2(wordA, wordB);
}
int ApiLeaderChange3(ApiLeader* leader, std::uintptr_t word) {
    return ForWrite<LeaderImplInterface>(leader)->LeaderChange3(word);
}
int ApiLeaderChange4(ApiLeader* leader, std::uintptr_t wordA, std::uintptr_t wordB) {
    return ForWrite<LeaderImplInterface>(leader)->LeaderChange4(wordA, wordB);
}
// The method called carries no Leader prefix, unlike the other leader forwards, but is still
// reached through the leader interface and for writing. The index stays 16 bits wide on the way
// down.
int ApiLeaderSetColorIndex(ApiLeader* leader, std::int16_t index) {
    return ForWrite<LeaderImplInterface>(leader)->SetColorIndex(index);
}
// Passes the object on as a word holding its address; the object itself is not looked at here. The
// function returns void, so the status that ApiLeaderChange1 would return is dropped.
void ApiLeader::ModifiedAtClose(ApiObject* object) {
    ForWrite<LeaderImplInterface>(this)->LeaderChange1(reinterpret_cast<std::uintptr_t>(object));
}
// The erased value is widened to a word: 0 stays 0 and 1 stays 1, while a negative value would
// turn into a very large unsigned one. The receiving side has to read the words back as an address
// and a number, in this order.
void ApiLeader::Erased(ApiObject* object, int erased) {
    ForWrite<LeaderImplInterface>(this)->LeaderChange2(reinterpret_cast<std::uintptr_t>(object),
                                                       static_cast<std::uintptr_t>(erased));
}
// Here too the object goes down as an address and is not dereferenced on the way. It uses
// LeaderChange3 and not LeaderChange1, so the implementation can tell this event from
// ModifiedAtClose although both carry a single word.
void ApiLeader::Goodbye(ApiObject* object) {
    ForWrite<LeaderImplInterface>(this)->LeaderChange3(reinterpret_cast<std::uintptr_t>(object));
}

}  // namespace drafter
