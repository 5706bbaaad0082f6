// The curve base of the kernel-backed curve entities (ellipse 35, spline 36): every curve question is
// answered from the entity's kernel wire body of one curve.
//
// ModelCurve adds to ModelEntity, data-free, the raw operations (no checks: StartParam, EvaluateAt,
// NearestParam, ParamAtLength ...) and the guarded ones named Curve... (open check, then 153 without a
// body), implemented once in model_curve.cpp. ModelCurveBase<Interface> is ModelEntityBase<Interface,
// ModelCurve>: it fills the curve operations of the landed curve interface by role (CurveGetClosestPoint
// is CurveNearestPoint, CurveMakeSpline is CurveAsSpline ...) and the entity operations (snaps,
// intersections, explode). BreakBetween and ExtendTo belong to the derived classes.
//
// Parameters run from StartParam to EndParam along the curve; statuses: 0, 150 (failed or not
// applicable), 153 (no body), 6 (a clone failed while splitting).
#pragma once

#include <cstdint>

#include "database/api/api_curve.h"
#include "geometry/line_plane.h"
#include "modelling/entities/model_entity.h"
#include "modelling/kernel/hit_list.h"

namespace drafter {

// ---- Constants ----------------------------------------------------------------------------------------

// Geometric tolerance of the curve operations (split points at an end, perpendicular feet, planes).
constexpr double kCurveTolerance = 1e-6;
// A point is on the curve when its squared distance is at most kCurveTolerance^2 x this.
constexpr double kCurveOnFactor = 100.0;
// The parameter before the kernel answers.
constexpr double kCurveUnsetParam = -1.0e300;
// AreaValue of a curve that bounds no area.
constexpr double kCurveNoArea = 0.0;
// The midpoint snap walks this part of the length.
constexpr double kCurveHalf = 0.5;
// Plane kinds of PlaneOrLine and CurvePlane.
constexpr int kCurveNoPlane = 0;
constexpr int kCurvePlanar = 1;
constexpr int kCurveStraight = 2;
// Messages: (612, 3) closed length, (612, 4) open length, (612, 6) offsets of a non-planar curve.
constexpr int kCurveOpsMessageGroup = 612;
constexpr int kCurveMsgClosedLength = 3;
constexpr int kCurveMsgOpenLength = 4;
constexpr int kCurveMsgNotPlanar = 6;

// Extend modes of CurveIntersect: bit 1 extends this curve, bit 2 the other entity.
constexpr int kExtendNone = 0;
constexpr int kExtendThis = 1;
constexpr int kExtendOther = 2;
constexpr int kExtendBoth = 3;

// A circular arc handed to IntersectWithArc: radius, centre, unit normal, reference x axis (a zero axis
// makes the arc a point at its centre), start and end angle in radians.
struct CurveArc {
    double radius = 0.0;
    Point3 centre;
    Vector3 normal{0.0, 0.0, 1.0};
    Vector3 xAxis{1.0, 0.0, 0.0};
    double start = 0.0;
    double end = 0.0;
};

// The ModelCurve behind a public object (ModelEntityOf, then the curve class test); null otherwise.
ModelCurve* ModelCurveOf(const ApiObject* object);

class ModelCurve : public ModelEntity {
public:
    // The curve of the body (a handle owned by it); null without a body.
    KernelEntity* Curve();

    // ---- Raw operations ----
    double Length() override;
    virtual int IsClosed();
    virtual int IsPeriodic();
    virtual int IsPlanar();
    virtual int PlaneOrLine(Point3* point, Vector3* vector);
    virtual int CurvePlane(Plane* plane);
    virtual double StartParam();
    virtual double EndParam();
    virtual double AreaValue();
    virtual int PointAtParam(double parameter, Point3* out);
    virtual int EvaluateAt(double parameter, Point3* point, Vector3* first, Vector3* second);
    virtual int NearestParam(const Point3& point, Point3* nearest, double* parameter);
    virtual int ParamAtLength(double from, double length, double* out);
    // The part between the two parameters removed (derived classes). A break inside an open curve leaves
    // two runs: the first stays, the second is handed back as a new curve in piece (which may be null
    // when the caller breaks only at an end).
    virtual int BreakBetween(double first, double second, ApiCurve** piece) = 0;
    // The start (atStart 1) or end moved out to the parameter (derived classes).
    virtual int ExtendTo(int atStart, double parameter) = 0;
    // A new public curve: the projection onto the plane along the direction (null: the plane normal).
    virtual ApiCurve* ProjectedCurve(const Plane& plane, const Vector3* direction);
    virtual ApiCurve* ToSpline();
    virtual double LengthBetween(double a, double b);
    virtual int HasArea();
    virtual int NearestPointAlong(const Point3& point, const Vector3* direction, Point3* out);
    virtual int CurveIntersect(const ApiEntity* other, int extend, const Plane* plane, Point3Array* out);
    virtual Point3 StartPoint(Point3* out);
    virtual Point3 EndPoint(Point3* out);
    // The primitive intersections (curve_intersect.cpp): each appends its hits to the list, writes their
    // number to count and answers 0, 153 (no body) or the other curve's status. thisFlag is for the
    // derived classes (an ellipse widens itself to a full turn); otherFlag extends the other: the segment
    // to its whole line, the arc to its full circle. With a direction, the segment is met as seen along it.
    virtual int IntersectWithSegment(const Point3& start, const Point3& end, HitList* hits, int* count,
                                     int thisFlag, int otherFlag, const Vector3* direction);
    virtual int IntersectWithArc(const CurveArc& arc, HitList* hits, int* count, int thisFlag, int otherFlag);
    virtual int IntersectWithModelCurve(ModelCurve* other, HitList* hits, int* count, int thisFlag,
                                        int otherFlag);
    virtual int PerpendicularFoot(const Point3& from, Point3* point, double* parameter, int useGuess);
    virtual int TangentPoint(const Point3& from, Point3* point, double* parameter, int useGuess);

    // ---- Guarded operations ----
    int CurveStartParam(double* out);
    int CurveEndParam(double* out);
    int CurveStartPoint(Point3* out);
    int CurveEndPoint(Point3* out);
    int StartPointOf(Point3* out);
    int EndPointOf(Point3* out);
    int CurvePointAtParam(double parameter, Point3* out);
    int CurveFirstDerivative(double parameter, Vector3* out);
    int CurveSecondDerivative(double parameter, Vector3* out);
    int CurveParamAtPoint(const Point3& point, double* out);
    int CurveFirstDerivativeAtPoint(const Point3& point, Vector3* out);
    int CurveSecondDerivativeAtPoint(const Point3& point, Vector3* out);
    int CurveLengthAtPoint(const Point3& point, double* out);
    int CurveLengthAtParam(double parameter, double* out);
    int CurveParamAtLength(double length, double* out);
    int CurvePointAtLength(double length, Point3* out);
    int ModelCurveBox(Point3* low, Point3* high);
    int Area(double* out) override;
    int IsPlanarChecked();
    int CurvePlaneChecked(Plane* plane, int* kind);
    int CurveNearestPoint(const Point3& point, Point3* out, int extend);
    int CurveNearestPoint(const Point3& point, const Vector3& direction, Point3* out, int extend);
    int PointAtLengthFromNearEnd(const Point3& point, double length, Point3* out, Vector3* tangent);
    int CurveProjected(const Plane& plane, ApiCurve** out);
    int CurveProjectedAlong(const Plane& plane, const Vector3& direction, ApiCurve** out);
    int CurveAsSpline(ApiCurve** out);
    int CurveOffsets(double distance, PtrArray* collection);
    int SplitAtPoints(const Point3Array& points, PtrArray* collection);
    int SplitAtParams(const DoubleArray& params, PtrArray* collection);
    int CurveExtendParam(double parameter);
    int CurveExtendPoint(int atStart, const Point3& point);
    // viewDirection may be null (then (0, 0, 1)).
    int CurveSnapPoints(int mode, const Point3& pick, const Point3& last, const Vector3* viewDirection,
                        Point3Array* out);
    int CurveGripPoints(Point3Array* out);
    int CurveMoveGripPoints(const IntArray* indices, const Vector3& offset);
    int CurveIntersectWith(const ApiEntity* other, int extend, const Plane* plane, Point3Array* out);
    int CurveExplode(LinkedList* out);
    int CurveList();

protected:
    ~ModelCurve() = default;
    // The guard of the Curve... operations: open check, then 153 without a body (0 with one).
    int Guard();
    int WriteGuard();
    // NearestPointAlong, telling whether a point was found (found may be null).
    int NearestAlong(const Point3& point, const Vector3* direction, Point3* out, int* found);
};

template <class Interface>
class ModelCurveBase : public ModelEntityBase<Interface, ModelCurve> {
public:
    explicit ModelCurveBase(ApiObject* publicObject) : ModelEntityBase<Interface, ModelCurve>(publicObject) {}

    int CurveIsClosed() override { return this->Guard() ? 0 : this->IsClosed(); }
    int CurveIsPeriodic() override { return this->Guard() ? 0 : this->IsPeriodic(); }
    int CurveIsPlanar() override {
        this->ModelCheckOpen();
        return this->HasNoBody() ? 0 : this->IsPlanarChecked();
    }
    int CurveGetPlane(Plane* plane, int* kind) override { return this->CurvePlaneChecked(plane, kind); }
    int CurveGetStartParam(double* out) override { return this->CurveStartParam(out); }
    int CurveGetEndParam(double* out) override { return this->CurveEndParam(out); }
    int CurveGetStartPoint(Point3* out) override { return this->CurveStartPoint(out); }
    int CurveGetEndPoint(Point3* out) override { return this->CurveEndPoint(out); }
    int CurveGetPointAtParam(double t, Point3* out) override { return this->CurvePointAtParam(t, out); }
    int CurveGetParamAtPoint(const Point3& p, double* out) override {
        return this->CurveParamAtPoint(p, out);
    }
    int CurveGetLengthAtParam(double t, double* out) override { return this->CurveLengthAtParam(t, out); }
    int CurveGetParamAtLength(double s, double* out) override { return this->CurveParamAtLength(s, out); }
    int CurveGetLengthAtPoint(const Point3& p, double* out) override {
        return this->CurveLengthAtPoint(p, out);
    }
    int CurveGetPointAtLength(double s, Point3* out) override { return this->CurvePointAtLength(s, out); }
    int CurveGetFirstDerivativeAtPoint(const Point3& p, Vector3* out) override {
        return this->CurveFirstDerivativeAtPoint(p, out);
    }
    int CurveGetFirstDerivativeAtParam(double t, Vector3* out) override {
        return this->CurveFirstDerivative(t, out);
    }
    int CurveGetSecondDerivativeAtPoint(const Point3& p, Vector3* out) override {
        return this->CurveSecondDerivativeAtPoint(p, out);
    }
    int CurveGetSecondDerivativeAtParam(double t, Vector3* out) override {
        return this->CurveSecondDerivative(t, out);
    }
    int CurveGetClosestPointAlong(const Point3& p, const Vector3& d, Point3* out, int extend) override {
        return this->CurveNearestPoint(p, d, out, extend);
    }
    int CurveGetClosestPoint(const Point3& p, Point3* out, int extend) override {
        return this->CurveNearestPoint(p, out, extend);
    }
    int CurveProjectAlong(const Plane& plane, const Vector3& d, ApiCurve** out) override {
        return this->CurveProjectedAlong(plane, d, out);
    }
    int CurveProjectPerpendicular(const Plane& plane, ApiCurve** out) override {
        return this->CurveProjected(plane, out);
    }
    int CurveMakeOffsets(double distance, PtrArray* out) override {
        return this->CurveOffsets(distance, out);
    }
    int CurveMakeSpline(ApiCurve** out) override { return this->CurveAsSpline(out); }
    int CurveSplitAtPoints(const Point3Array& points, PtrArray* out) override {
        return this->SplitAtPoints(points, out);
    }
    int CurveSplitAtParams(const DoubleArray& params, PtrArray* out) override {
        return this->SplitAtParams(params, out);
    }
    int CurveExtendToPoint(int atStart, const Point3& p) override {
        return this->CurveExtendPoint(atStart, p);
    }
    int CurveExtendToParam(double t) override { return this->CurveExtendParam(t); }
    int CurveGetArea(double* out) override { return this->Area(out); }

    // The entity operations: snaps at the whole curve (the marker is not used), intersections, explode.
    int GetSnapPoints(int mode, std::uintptr_t, const void* pickPoint, const void* lastPoint,
                      const void* viewData, std::uintptr_t, Point3Array* out) override {
        const Point3 origin;
        return this->CurveSnapPoints(mode, pickPoint ? *static_cast<const Point3*>(pickPoint) : origin,
                                     lastPoint ? *static_cast<const Point3*>(lastPoint) : origin,
                                     static_cast<const Vector3*>(viewData), out);
    }
    int IntersectWith(const ApiEntity* other, int kind, Point3Array* out, std::uintptr_t,
                      std::uintptr_t) override {
        return this->CurveIntersectWith(other, kind, nullptr, out);
    }
    int IntersectWithPlane(const ApiEntity* other, int kind, const void* plane, Point3Array* out,
                           std::uintptr_t, std::uintptr_t) override {
        return this->CurveIntersectWith(other, kind, static_cast<const Plane*>(plane), out);
    }
    int Explode(LinkedList* out) override { return this->CurveExplode(out); }
};

}  // namespace drafter
