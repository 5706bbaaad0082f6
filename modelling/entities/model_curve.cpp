// The operations of the model curve base (model_curve.h).
#include "modelling/entities/model_curve.h"

#include <cmath>

#include "database/api/api_impl_interfaces.h"
#include "database/core/db_object_root.h"
#include "database/core/object_model.h"
#include "foundation/fatal.h"
#include "foundation/message_file.h"
#include "foundation/status.h"
#include "modelling/display/body_queries.h"
#include "modelling/display/plane_fit.h"
#include "modelling/entities/curve_fillet.h"
#include "modelling/kernel/curve_ops.h"
#include "modelling/kernel/spline_ops.h"

namespace drafter {

// The curve test protects the downcast: regions, solids and bodies are model entities too, but not
// ModelCurve objects.
ModelCurve* ModelCurveOf(const ApiObject* object) {
    ModelEntity* entity = ModelEntityOf(object);
    if (!entity || !ModelEntityIsCurve(entity->Entity())) return nullptr;
    return static_cast<ModelCurve*>(entity);
}

// The edge is looked up from the body on each call and not kept, so a change of body cannot leave
// a stale edge in this object.
KernelEntity* ModelCurve::Curve() {
    KernelBody* body = Body();
    return body ? CurveBodyEdge(KernelBodyEntity(body)) : nullptr;
}

// Nonzero means refuse: callers return the value at once, before touching their outputs.
int ModelCurve::Guard() {
    ModelCheckOpen();
    return HasNoBody() ? kModelStateRefused : kModelOk;
}

// Counterpart of Guard for changes. The writer notice precedes the body check, so it is sent even
// when the operation is then refused.
int ModelCurve::WriteGuard() {
    DbObjectNotifyWriter(Entity(), 1, 1, kUndoKindSetter);
    return HasNoBody() ? kModelStateRefused : kModelOk;
}

// ---- Raw operations -----------------------------------------------------------------------------------

double ModelCurve::StartParam() {
    // Both values start at 0, which is the answer if the kernel writes no range.
    double s = 0.0, e = 0.0;
    KernelCurveRange(Curve(), &s, &e);
    return s;
}

double ModelCurve::EndParam() {
    double s = 0.0, e = 0.0;
    KernelCurveRange(Curve(), &s, &e);
    return e;
}

int ModelCurve::IsClosed() {
    KernelEntity* curve = Curve();
    return curve ? KernelEdgeFlagQuery(curve) : 0;
}

int ModelCurve::IsPeriodic() {
    KernelEntity* curve = Curve();
    return curve ? KernelCurveIsPeriodic(curve) : 0;
}

// Sorts the curve into straight, planar or neither. The meaning of vector depends on the answer: a
// unit direction for kCurveStraight, the plane's normal for kCurvePlanar. Both outputs are written
// only on those two answers, so callers must test the result before using them.
int ModelCurve::PlaneOrLine(Point3* point, Vector3* vector) {
    KernelEntity* curve = Curve();
    if (!curve) return kCurveNoPlane;
    if (CurveIsStraight(curve)) {
        Point3 a, b;
        if (KernelEdgeEnds(curve, &a, &b) != kModelOk) return kCurveNoPlane;
        Vector3 d = b - a;
        // Ends this close together give no usable direction, and normalizing the difference would
        // divide by almost nothing.
        if (Vector3Length(d) <= kCurvePointTolerance) return kCurveNoPlane;
        *point = a;
        *vector = Vector3Normalize(d);
        return kCurveStraight;
    }
    if (CurveIsEllipse(curve)) {
        KernelEllipseInfo info;
        if (KernelEllipseData(curve, &info) != kModelOk) return kCurveNoPlane;
        *point = info.centre;
        *vector = info.normal;
        return kCurvePlanar;
    }
    if (CurveIsSpline(curve)) {
        // The curve lies in the plane (or on the line) of its control points.
        int degree = 0, rational = 0, periodic = 0;
        Point3Array points;
        DoubleArray knots, weights;
        if (KernelSplineData(curve, &degree, &rational, &periodic, &points, &knots, &weights) != kModelOk)
            return kCurveNoPlane;
        Point3 base;
        Vector3 normal;
        const int fit = PlaneFitPointArray(points, &base, &normal);
        if (fit == kPlaneFitPlanar) {
            *point = base;
            *vector = normal;
            return kCurvePlanar;
        }
        // Collinear control points make the spline a line. The direction runs from the first to
        // the last of them, so a spline whose last control point returns to the first has none and
        // is refused below.
        if (fit == kPlaneFitCollinear && points.Count() >= 2) {
            Vector3 d = points.Get(points.Count() - 1) - points.Get(0);
            if (Vector3Length(d) <= kCurvePointTolerance) return kCurveNoPlane;
            *point = points.Get(0);
            *vector = Vector3Normalize(d);
            return kCurveStraight;
        }
    }
    // Reached by curve kinds not handled above and by splines whose control points fit neither a
    // plane nor a line.
    return kCurveNoPlane;
}

// A straight curve counts as planar here, although it fixes no single plane; HasArea therefore
// compares with kCurvePlanar instead of calling this.
int ModelCurve::IsPlanar() {
    Point3 p;
    Vector3 v;
    return PlaneOrLine(&p, &v) != kCurveNoPlane ? 1 : 0;
}

// For a straight curve the plane is the one across the line at its start, because the line's
// direction serves as the normal. Callers must look at the returned kind before taking it as the
// curve's own plane. With kCurveNoPlane the plane is left untouched.
int ModelCurve::CurvePlane(Plane* plane) {
    Point3 p;
    Vector3 v;
    const int kind = PlaneOrLine(&p, &v);
    if (kind != kCurveNoPlane) *plane = PlaneFromPointNormal(p, v);
    return kind;
}

int ModelCurve::PointAtParam(double parameter, Point3* out) {
    return KernelCurveEval(Curve(), parameter, out);
}

// The kernel is given a scratch point when the caller wants only derivatives, so point may be
// null.
int ModelCurve::EvaluateAt(double parameter, Point3* point, Vector3* first, Vector3* second) {
    Point3 scratch;
    return KernelCurveEval(Curve(), parameter, point ? point : &scratch, first, second);
}

// The evaluation's status is dropped, and out must not be null since it is read back for the
// return value. Use CurveStartPoint where a failure matters.
Point3 ModelCurve::StartPoint(Point3* out) {
    PointAtParam(StartParam(), out);
    return *out;
}

Point3 ModelCurve::EndPoint(Point3* out) {
    PointAtParam(EndParam(), out);
    return *out;
}

// Both parameters are clamped to the curve's range and then ordered, so the order of the arguments
// does not matter. On a range of 0 to 10, a = 12 and b = -3 become 10 and 0, are swapped, and
// measure the whole curve.
double ModelCurve::LengthBetween(double a, double b) {
    const double s = StartParam(), e = EndParam();
    a = a < s ? s : (a > e ? e : a);
    b = b < s ? s : (b > e ? e : b);
    if (b < a) std::swap(a, b);
    return KernelCurveLengthBetween(Curve(), a, b);
}

double ModelCurve::Length() {
    return LengthBetween(StartParam(), EndParam());
}

// The length is signed: PointAtLengthFromNearEnd passes a negative one to walk back from the end.
int ModelCurve::ParamAtLength(double from, double length, double* out) {
    KernelLengthQuery query;
    query.curve = Curve();
    query.parameter = from;
    query.length = length;
    // This kernel call answers nonzero for success, the reverse of the status calls around it. On
    // failure out keeps its old value.
    if (!query.curve || !KernelParamAtLength(&query)) return kModelFailed;
    *out = query.result;
    return kModelOk;
}

// A closed curve that is only straight encloses nothing, so kCurvePlanar is required and not just
// a nonzero kind.
int ModelCurve::HasArea() {
    Point3 p;
    Vector3 v;
    return IsClosed() && PlaneOrLine(&p, &v) == kCurvePlanar ? 1 : 0;
}

double ModelCurve::AreaValue() {
    if (!HasArea()) return kCurveNoArea;
    return KernelEnclosedArea(Curve(), IsClosed());
}

// Every path returns kModelOk, because an end of the curve stands in when the kernel has no answer
// within the range. The status therefore does not say that the point lies on the curve;
// CurveParamAtPoint measures the distance for that.
int ModelCurve::NearestParam(const Point3& point, Point3* nearest, double* parameter) {
    *parameter = kCurveUnsetParam;
    const int status = KernelNearestParam(Curve(), point, nearest, parameter, 0);
    const double s = StartParam(), e = EndParam();
    // The kernel may answer with a parameter beyond the ends, which is no point of the bounded
    // curve, so success alone is not enough.
    if (status == kModelOk && *parameter >= s && *parameter <= e) return kModelOk;
    // Outside the range (or no answer): the nearer end, a tie going to the end.
    Point3 a, b;
    StartPoint(&a);
    EndPoint(&b);
    if (Vector3Length(a - point) < Vector3Length(b - point)) {
        *nearest = a;
        *parameter = s;
    } else {
        *nearest = b;
        *parameter = e;
    }
    return kModelOk;
}

// The base offers no projection. With this answer NearestAlong finds nothing for a given
// direction, and CurveProjected and CurveProjectedAlong return kModelFailed.
ApiCurve* ModelCurve::ProjectedCurve(const Plane&, const Vector3*) {
    return nullptr;
}

// A spline is copied and an ellipse converted from its data; a curve of another kind, a straight
// one included, gives null. The returned public object is new and belongs to the caller.
ApiCurve* ModelCurve::ToSpline() {
    KernelEntity* curve = Curve();
    if (!curve) return nullptr;
    KernelBody* body = nullptr;
    if (CurveIsSpline(curve)) {
        body = KernelSplineCopy(KernelBodyEntity(Body()), 0);
    } else if (CurveIsEllipse(curve)) {
        KernelEllipseInfo info;
        if (KernelEllipseData(curve, &info) == kModelOk)
            body = KernelSplineFromEllipse(info.centre, info.normal, info.majorAxis, info.ratio, info.start,
                                           info.end);
    }
    if (!body) return nullptr;
    auto* spline = new ApiSpline();
    ModelEntity* impl = ModelEntityOf(spline);
    // No entity has taken the kernel body yet, so it has to be deleted here together with the
    // public object.
    if (!impl) {
        KernelDeleteEntity(KernelBodyEntity(body));
        delete spline;
        return nullptr;
    }
    impl->SetBody(body);
    return spline;
}

int ModelCurve::NearestPointAlong(const Point3& point, const Vector3* direction, Point3* out) {
    return NearestAlong(point, direction, out, nullptr);
}

// With a direction, the curve is projected onto the plane through point across that direction, the
// nearest point is found on the projection, and the result is carried back along the direction to
// the curve. The status can be kModelOk with nothing found, in which case out is not written;
// callers that need a point must pass found and test it.
int ModelCurve::NearestAlong(const Point3& point, const Vector3* direction, Point3* out, int* found) {
    int scratch = 0;
    if (!found) found = &scratch;
    *found = 0;
    if (!direction) {
        double t = 0.0;
        *found = 1;
        return NearestParam(point, out, &t);
    }
    ApiCurve* projected = ProjectedCurve(PlaneFromPointNormal(point, *direction), nullptr);
    // No projection is not an error: the status is good and found stays 0.
    if (!projected) return kModelOk;
    int status = kModelOk;
    if (ModelCurve* on = ModelCurveOf(projected)) {
        Point3 q;
        double t = 0.0;
        on->NearestParam(point, &q, &t);
        Point3 p;
        Vector3 n;
        // A planar curve needs no parameter match: the line from q along direction is cut with the
        // curve's plane. With the plane z = 5, direction (0, 0, 1) and q = (1, 2, 0) the step is 5
        // and the result (1, 2, 5).
        if (PlaneOrLine(&p, &n) == kCurvePlanar) {
            const double denominator = Vector3Dot(*direction, n);
            // A direction lying in the curve's plane never crosses it at one point, and the
            // division would be by almost 0, so nothing is found.
            if (std::fabs(denominator) > kCurveTolerance) {
                *out = q + *direction * (Vector3Dot(p - q, n) / denominator);
                *found = 1;
            }
        } else {
            // Here the parameter found on the projection is used on this curve, which relies on
            // the projection keeping the curve's parameters.
            status = EvaluateAt(t, out, nullptr, nullptr);
            *found = status == kModelOk;
        }
    } else if (auto* impl = ApiImplRead<CurveImplInterface>(projected)) {
        Point3 q;
        if (impl->CurveGetClosestPointAlong(point, *direction, &q, 0) == kStatusOk) {
            HitList hits;
            int count = 0;
            IntersectWithSegment(q, q + *direction, &hits, &count, 0, 1, nullptr);
            if (hits.count > 0) {
                HitListSort(&hits, 0);
                *out = HitListAt(&hits, 0)->point;
                *found = 1;
            }
        }
    }
    // The projection is a temporary owned by this method, so each path past the null test has to
    // reach this delete.
    delete projected;
    return status;
}


// With useGuess set, point and parameter are inputs as well and must hold a starting position, as
// CurveSnapPoints provides; otherwise the search starts at the curve's start. Both may have been
// overwritten even when the answer is a failure.
int ModelCurve::PerpendicularFoot(const Point3& from, Point3* point, double* parameter, int useGuess) {
    if (!useGuess) {
        *parameter = StartParam();
        StartPoint(point);
    }
    if (const int status = KernelNearestParam(Curve(), from, point, parameter, useGuess); status != kModelOk)
        return status;
    // The nearest point need not be a perpendicular foot, for instance where the curve simply
    // ends. So the tangent there is compared with the direction to from, and their dot product
    // must be close to 0.
    Point3 p;
    Vector3 d;
    if (EvaluateAt(*parameter, &p, &d, nullptr) != kModelOk) return kModelFailed;
    if (Vector3Length(d) <= kCurvePointTolerance) return kModelFailed;
    Vector3Normalize(d);
    Vector3 toFrom = from - p;
    // When from lies on the curve there is no direction to compare, and the point itself is
    // accepted.
    if (Vector3Length(toFrom) > kCurvePointTolerance) {
        Vector3Normalize(toFrom);
        if (std::fabs(Vector3Dot(d, toFrom)) > kCurveTolerance) return kModelFailed;
    }
    return kModelOk;
}

// Handles planar and straight curves only. With useGuess set, point must already hold a position
// near the wanted tangency, because it seeds the solver and decides which of several tangents is
// sought.
int ModelCurve::TangentPoint(const Point3& from, Point3* point, double* parameter, int useGuess) {
    Point3 p;
    Vector3 v;
    switch (PlaneOrLine(&p, &v)) {
        case kCurvePlanar:
            // A tangent line through from can touch a planar curve only if from lies in its plane;
            // the product with the normal is the distance from that plane.
            if (std::fabs(Vector3Dot(from - p, v)) > kCurveTolerance) return kModelFailed;
            break;
        // A line is tangent to itself alone, so from must lie on the line, possibly beyond its
        // ends. The directions to both ends are then parallel and their cross product vanishes.
        // Any point would serve as the contact; the start is given.
        case kCurveStraight: {
            Point3 a, b;
            StartPoint(&a);
            EndPoint(&b);
            Vector3 u = a - from, w = b - from;
            const bool onLine =
                Vector3Length(u) <= kCurvePointTolerance || Vector3Length(w) <= kCurvePointTolerance ||
                Vector3Length(Vector3Cross(Vector3Normalize(u), Vector3Normalize(w))) <= kCurveTolerance;
            if (!onLine) return kModelFailed;
            *parameter = StartParam();
            *point = a;
            return kModelOk;
        }
        default:
            return kModelFailed;
    }
    if (!useGuess) NearestParam(from, point, parameter);
    const Point3 seeds[2] = {from, *point};
    Point3 fixed, solved;
    const int status = TangentSolve(nullptr, this, seeds, v, &fixed, &solved, 0);
    if (status != kModelOk) return status;
    // The solver returns only a position, so the nearest-point search supplies the parameter and
    // puts the point on the curve.
    return NearestParam(solved, point, parameter);
}

// ---- Guarded operations -------------------------------------------------------------------------------

int ModelCurve::CurveStartParam(double* out) {
    if (const int g = Guard()) return g;
    *out = StartParam();
    return kModelOk;
}

int ModelCurve::CurveEndParam(double* out) {
    if (const int g = Guard()) return g;
    *out = EndParam();
    return kModelOk;
}

int ModelCurve::CurveStartPoint(Point3* out) {
    // CurvePointAtParam guards again, but this check must come first: StartParam is evaluated
    // before that call and needs a curve.
    if (const int g = Guard()) return g;
    return CurvePointAtParam(StartParam(), out);
}

int ModelCurve::CurveEndPoint(Point3* out) {
    if (const int g = Guard()) return g;
    return CurvePointAtParam(EndParam(), out);
}

// Makes only the open check, so for an entity without a body the status is the kernel's and not
// kModelStateRefused.
int ModelCurve::StartPointOf(Point3* out) {
    ModelCheckOpen();
    return PointAtParam(StartParam(), out);
}

int ModelCurve::EndPointOf(Point3* out) {
    ModelCheckOpen();
    return PointAtParam(EndParam(), out);
}

int ModelCurve::CurvePointAtParam(double parameter, Point3* out) {
    if (const int g = Guard()) return g;
    return EvaluateAt(parameter, out, nullptr, nullptr);
}

int ModelCurve::CurveFirstDerivative(double parameter, Vector3* out) {
    if (const int g = Guard()) return g;
    Point3 p;
    return EvaluateAt(parameter, &p, out, nullptr);
}

int ModelCurve::CurveSecondDerivative(double parameter, Vector3* out) {
    if (const int g = Guard()) return g;
    Point3 p;
    Vector3 first;
    return EvaluateAt(parameter, &p, &first, out);
}

// Inverse of CurvePointAtParam, and the basis of the methods here that take a point on the curve:
// they fail when the point is off it.
int ModelCurve::CurveParamAtPoint(const Point3& point, double* out) {
    if (const int g = Guard()) return g;
    Point3 nearest;
    double t = 0.0;
    if (const int status = NearestParam(point, &nearest, &t); status != kModelOk) return status;
    const Vector3 d = nearest - point;
    // Squares are compared to avoid a root; the distance allowed is kCurveTolerance times the
    // square root of kCurveOnFactor. This test is what rejects points off the curve, as
    // NearestParam answers for any point.
    if (Vector3Dot(d, d) > kCurveTolerance * kCurveTolerance * kCurveOnFactor) return kModelFailed;
    *out = t;
    return kModelOk;
}

int ModelCurve::CurveFirstDerivativeAtPoint(const Point3& point, Vector3* out) {
    double t = 0.0;
    if (const int status = CurveParamAtPoint(point, &t); status != kModelOk) return status;
    return CurveFirstDerivative(t, out);
}

int ModelCurve::CurveSecondDerivativeAtPoint(const Point3& point, Vector3* out) {
    double t = 0.0;
    if (const int status = CurveParamAtPoint(point, &t); status != kModelOk) return status;
    return CurveSecondDerivative(t, out);
}

int ModelCurve::CurveLengthAtPoint(const Point3& point, double* out) {
    double t = 0.0;
    if (const int status = CurveParamAtPoint(point, &t); status != kModelOk) return status;
    return CurveLengthAtParam(t, out);
}

// The length is measured from the start, and LengthBetween clamps the parameter, so one past the
// end gives the whole length instead of an error.
int ModelCurve::CurveLengthAtParam(double parameter, double* out) {
    if (const int g = Guard()) return g;
    *out = LengthBetween(StartParam(), parameter);
    return kModelOk;
}

int ModelCurve::CurveParamAtLength(double length, double* out) {
    if (const int g = Guard()) return g;
    return ParamAtLength(StartParam(), length, out);
}

int ModelCurve::CurvePointAtLength(double length, Point3* out) {
    double t = 0.0;
    if (const int status = CurveParamAtLength(length, &t); status != kModelOk) return status;
    return CurvePointAtParam(t, out);
}

int ModelCurve::ModelCurveBox(Point3* low, Point3* high) {
    return KernelCurveBox(Curve(), StartParam(), EndParam(), low, high);
}

int ModelCurve::Area(double* out) {
    if (const int g = Guard()) return g;
    if (!HasArea()) return kModelFailed;
    *out = AreaValue();
    return kModelOk;
}

// Answers yes or no, not a status, so Guard's code would be misread as yes; an entity without a
// curve gives 0.
int ModelCurve::IsPlanarChecked() {
    ModelCheckOpen();
    return IsPlanar();
}

// A curve without a plane is not a failure: the status is kModelOk, kind is kCurveNoPlane and
// plane is unchanged, so callers must check kind.
int ModelCurve::CurvePlaneChecked(Plane* plane, int* kind) {
    if (const int g = Guard()) return g;
    *kind = CurvePlane(plane);
    return kModelOk;
}

int ModelCurve::CurveNearestPoint(const Point3& point, Point3* out, int) {
    if (const int g = Guard()) return g;
    return NearestPointAlong(point, nullptr, out);
}

int ModelCurve::CurveNearestPoint(const Point3& point, const Vector3& direction, Point3* out, int) {
    if (const int g = Guard()) return g;
    return NearestPointAlong(point, &direction, out);
}

// Measures inward from whichever end is nearer to point, nearness being judged by parameter and
// not by length; a tie takes the start. The outputs are written only when the length can be
// walked.
int ModelCurve::PointAtLengthFromNearEnd(const Point3& point, double length, Point3* out, Vector3* tangent) {
    if (const int g = Guard()) return g;
    Point3 nearest;
    double p = 0.0;
    NearestParam(point, &nearest, &p);
    const double s = StartParam(), e = EndParam();
    double from = s;
    double walk = length;
    // On a range of 0 to 10 with p = 8 the end is nearer (2 against 8), so a length of 2 is walked
    // as -2 from 10.
    if (std::fabs(e - p) < std::fabs(p - s)) {
        from = e;
        walk = -length;
    }
    double t = 0.0;
    const int status = ParamAtLength(from, walk, &t);
    if (status == kModelOk) EvaluateAt(t, out, tangent, nullptr);
    return status;
}

int ModelCurve::CurveProjected(const Plane& plane, ApiCurve** out) {
    if (const int g = Guard()) return g;
    *out = ProjectedCurve(plane, nullptr);
    return *out ? kModelOk : kModelFailed;
}

int ModelCurve::CurveProjectedAlong(const Plane& plane, const Vector3& direction, ApiCurve** out) {
    if (const int g = Guard()) return g;
    *out = ProjectedCurve(plane, &direction);
    return *out ? kModelOk : kModelFailed;
}

int ModelCurve::CurveAsSpline(ApiCurve** out) {
    if (const int g = Guard()) return g;
    *out = ToSpline();
    return *out ? kModelOk : kModelFailed;
}

int ModelCurve::CurveOffsets(double distance, PtrArray* collection) {
    if (const int g = Guard()) return g;
    Point3 p;
    Vector3 n;
    if (!IsPlanar()) {
        ErrorLogf("%s", MsgTextOr(kCurveOpsMessageGroup, kCurveMsgNotPlanar, "The curve is not planar.\n"));
        return kModelFailed;
    }
    // IsPlanar has just succeeded, so this second call is sure to fill n; IsPlanar itself does not
    // hand the vector out.
    PlaneOrLine(&p, &n);
    KernelBody* offset = nullptr;
    if (const int status = KernelOffsetCurve(Curve(), distance, n, &offset); status != kModelOk)
        return status;
    PtrArray edges;
    // One offset can fall into several edges, each becoming its own public entity. If one cannot
    // be made the loop stops with kModelFailed, but entities already pushed stay in the
    // collection, so the caller must deal with them even on failure.
    int status = BodyDecompose(offset, &edges);
    for (int i = 0; status == kModelOk && i < PtrArrayCount(&edges); ++i) {
        ApiEntity* made = KernelEntityToApi(static_cast<KernelEntity*>(edges.items[i]), 1, 0, nullptr);
        if (!made) {
            status = kModelFailed;
            break;
        }
        PtrArrayPush(collection, made);
    }
    if (status == kModelOk && PtrArrayCount(&edges) == 0) status = kModelFailed;
    // The offset body is temporary and goes on success and failure alike, but only after the loop
    // has finished with its edges.
    KernelDeleteEntity(KernelBodyEntity(offset));
    return status;
}

namespace {

// A copy of the curve as it now is: the generic clone files the curve's data, and the model copy then takes
// its body too (a piece broken off a spline no longer follows the spline's data).
ApiObject* CloneOf(ApiObject* object) {
    ApiObject* clone = object ? DbObjectClone(ObjectImpl(object)) : nullptr;
    if (clone) ObjectImpl(clone)->CopyFrom(object);
    return clone;
}

}  // namespace

// Works on two clones and leaves this curve as it is. At the top of each loop pass q and s hold
// the same remaining curve; q is cut down to the piece before the point and handed out, s to the
// rest, and q becomes a clone of s. On a range of 0 to 10, points at 3 and 7 give 0 to 3, 3 to 7
// and 7 to 10. Pieces already pushed stay in the collection if a later step fails.
int ModelCurve::SplitAtPoints(const Point3Array& points, PtrArray* collection) {
    if (const int g = Guard()) return g;
    const int n = points.Count();
    const int periodicClosed = IsPeriodic() && IsClosed();
    // One cut only opens a periodic closed curve and does not divide it, so at least two points
    // are needed there.
    if (n == 0 || (n == 1 && periodicClosed)) return kModelFailed;
    ApiObject* self = Entity()->PublicObject();
    ApiObject* q = CloneOf(self);
    ApiObject* s = CloneOf(self);
    // Common exit: on success q, the last remaining piece, goes to the collection, otherwise it is
    // deleted; s is always scratch. A clone already handed over must be set to null first, or it
    // would be pushed or deleted a second time.
    auto release = [&](int status) {
        if (q && status == kModelOk) {
            PtrArrayPush(collection, q);
        } else {
            delete q;
        }
        delete s;
        return status;
    };
    if (!q || !s) {
        q ? void(delete q) : void();
        q = nullptr;
        return release(kModelNoMemory);
    }
    Point3 start, end;
    StartPoint(&start);
    EndPoint(&end);
    const int atStart = PointsEqualTol(&points.Get(0).x, &start.x);
    const int atEnd = PointsEqualTol(&points.Get(n - 1).x, &end.x);
    double a = 0.0, b = 0.0;
    int first = 0, last = n - 1;
    // A closed periodic curve is first opened at the first and last points. BreakBetween removes
    // the span between its parameters, so q keeps a to b and s keeps the piece across the seam. On
    // a circle cut at 90, 180 and 270 degrees, s gives 270 round to 90, and the loop then divides
    // 90 to 270 at 180.
    if (periodicClosed) {
        ModelCurve* qc = ModelCurveOf(q);
        int status = kModelOk;
        // Start and end coincide on a closed curve, so a point search there could answer with
        // either parameter; the first point is pinned to the start and the last to the end.
        if (atStart) {
            a = qc->StartParam();
        } else if ((status = qc->CurveParamAtPoint(points.Get(0), &a)) != kModelOk) {
            return release(status);
        }
        if (atEnd) {
            b = qc->EndParam();
        } else if ((status = qc->CurveParamAtPoint(points.Get(n - 1), &b)) != kModelOk) {
            return release(status);
        }
        // The points must run in the direction of the parameter, with a real span between the
        // first and the last.
        if (b < a || b - a <= kCurveTolerance) return release(kModelFailed);
        if ((status = qc->BreakBetween(b, a, nullptr)) != kModelOk) return release(status);
        // With two points both pieces are complete: q is handed over here and s below, and the
        // null q skips the loop and leaves release nothing to push.
        if (n == 2) {
            PtrArrayPush(collection, q);
            q = nullptr;
        }
        if ((status = ModelCurveOf(s)->BreakBetween(a, b, nullptr)) != kModelOk) return release(status);
        PtrArrayPush(collection, s);
        s = nullptr;
        if (n >= 3) {
            s = CloneOf(q);
            if (!s) return release(kModelNoMemory);
        }
        first = 1;
        last = n - 2;
        // After the cut q has a range of its own, so the limits the loop tests against are read
        // again.
        if (q) {
            a = ModelCurveOf(q)->StartParam();
            b = ModelCurveOf(q)->EndParam();
        }
    } else {
        a = ModelCurveOf(q)->StartParam();
        b = ModelCurveOf(q)->EndParam();
        // Cuts only at the ends divide nothing; the collection receives one copy of the whole
        // curve.
        if (n <= 2 && atStart && atEnd) return release(kModelOk);
        first = atStart ? 1 : 0;
        if (!atStart && atEnd) last = n - 2;
    }
    int status = kModelOk;
    for (int i = first; q && i <= last && status == kModelOk; ++i) {
        ModelCurve* qc = ModelCurveOf(q);
        double p = 0.0, next = 0.0;
        if ((status = qc->CurveParamAtPoint(points.Get(i), &p)) != kModelOk) break;
        if (i < last && (status = qc->CurveParamAtPoint(points.Get(i + 1), &next)) != kModelOk) break;
        // The point must lie on what is left of the curve and not come after the next point, so
        // unsorted input fails instead of giving overlapping pieces.
        if (p < a || p > b || (i < last && next < p)) {
            status = kModelFailed;
            break;
        }
        // A cut at either end of the remaining curve would leave a piece of no length, so the
        // point is passed over.
        if (std::fabs(p - a) <= kCurveTolerance || std::fabs(p - b) <= kCurveTolerance) continue;
        if ((status = qc->BreakBetween(p, b, nullptr)) != kModelOk) break;
        if (ModelCurveOf(s)->BreakBetween(a, p, nullptr) != kModelOk) continue;
        PtrArrayPush(collection, q);
        q = CloneOf(s);
        if (!q) {
            status = kModelNoMemory;
            break;
        }
        a = ModelCurveOf(q)->StartParam();
        b = ModelCurveOf(q)->EndParam();
        if (b - a <= kCurveTolerance) status = kModelFailed;
    }
    return release(status);
}

// The parameters are turned into points because each clone is measured anew after a cut. They must
// ascend, as SplitAtPoints requires of its points; one that cannot be evaluated fails before
// anything is collected.
int ModelCurve::SplitAtParams(const DoubleArray& params, PtrArray* collection) {
    if (const int g = Guard()) return g;
    Point3Array points;
    for (int i = 0; i < params.Count(); ++i) {
        Point3 p;
        if (const int status = CurvePointAtParam(params.Get(i), &p); status != kModelOk) return status;
        points.Append(p);
    }
    return SplitAtPoints(points, collection);
}

// Only lengthens: a parameter within the present range, its ends included, gives kModelFailed. The
// first argument of ExtendTo is 1 for the start and 0 for the end.
int ModelCurve::CurveExtendParam(double parameter) {
    if (const int g = WriteGuard()) return g;
    if (parameter < StartParam()) return ExtendTo(1, parameter);
    if (parameter > EndParam()) return ExtendTo(0, parameter);
    return kModelFailed;
}

// Only the parameter of the foot is used, as the new limit at the chosen end; the foot's position
// is discarded.
int ModelCurve::CurveExtendPoint(int atStart, const Point3& point) {
    if (const int g = WriteGuard()) return g;
    Point3 foot;
    double t = 0.0;
    PerpendicularFoot(point, &foot, &t, 0);
    return ExtendTo(atStart, t);
}

// ---- Entity operations --------------------------------------------------------------------------------

int ModelCurve::CurveSnapPoints(int mode, const Point3& pick, const Point3& last,
                                const Vector3* viewDirection, Point3Array* out) {
    if (const int g = Guard()) return g;
    // Points are gathered locally and copied out only on success, so a failed snap adds nothing to
    // the caller's list.
    Point3Array found;
    int status = kModelOk;
    switch (mode) {
        case kSnapEnd: {
            Point3 p;
            found.Append(StartPoint(&p));
            // On a closed curve the end coincides with the start and would give the same snap
            // point twice.
            if (!IsClosed()) found.Append(EndPoint(&p));
            break;
        }
        case kSnapMid: {
            double t = 0.0;
            Point3 p;
            // The middle is taken by length along the curve; the middle parameter would be off
            // wherever the parameter does not advance evenly.
            status = ParamAtLength(StartParam(), Length() * kCurveHalf, &t);
            if (status == kModelOk) status = PointAtParam(t, &p);
            if (status == kModelOk) found.Append(p);
            break;
        }
        case kSnapNearest: {
            const Vector3 view = viewDirection ? *viewDirection : Vector3(0, 0, 1);
            Point3 p;
            int made = 0;
            // Only a point actually found counts (no projection answers 0 without one).
            status = NearestAlong(pick, &view, &p, &made);
            if (status == kModelOk && made) found.Append(p);
            break;
        }
        case kSnapPerpendicular:
        case kSnapTangent: {
            Point3 p;
            double t = 0.0;
            // The pick only chooses the starting guess, while the perpendicular or tangent is
            // drawn from last. On a curve with several solutions the search thus begins at the one
            // the user pointed near.
            NearestParam(pick, &p, &t);
            status = mode == kSnapPerpendicular ? PerpendicularFoot(last, &p, &t, 1)
                                                : TangentPoint(last, &p, &t, 1);
            if (status == kModelOk) found.Append(p);
            break;
        }
        default:
            // A snap mode that curves do not serve is no error: the status is good and nothing is
            // added.
            return kModelOk;
    }
    if (status == kModelOk) {
        for (int i = 0; i < found.Count(); ++i) out->Append(found.Get(i));
    }
    return status;
}

int ModelCurve::CurveGripPoints(Point3Array* out) {
    if (const int g = Guard()) return g;
    // GetEditPoints requires these two arrays, but only the points are passed on to the caller.
    IntArray modes, ids;
    return Entity()->GetEditPoints(out, &modes, &ids);
}

int ModelCurve::CurveMoveGripPoints(const IntArray* indices, const Vector3& offset) {
    if (const int g = WriteGuard()) return g;
    return Entity()->MoveEditPoints(indices, offset);
}

int ModelCurve::CurveIntersectWith(const ApiEntity* other, int extend, const Plane* plane, Point3Array* out) {
    if (const int g = Guard()) return g;
    return CurveIntersect(other, extend, plane, out);
}

int ModelCurve::CurveExplode(LinkedList* out) {
    ModelCheckOpen();
    const ApiObject* object = Entity()->PublicObject();
    const ClassDescriptor* d = object ? object->ClassDesc() : nullptr;
    // Only the class of BodyClass36Desc is exploded, or an object without a descriptor; the other
    // curve classes report that there is nothing to explode.
    if (d && d != BodyClass36Desc()) return kModelNothingToExplode;
    return ModelExplode(out);
}

int ModelCurve::CurveList() {
    ModelCheckOpen();
    const int closed = IsClosed();
    const char* label = closed ? MsgTextOr(kCurveOpsMessageGroup, kCurveMsgClosedLength, "circumference")
                               : MsgTextOr(kCurveOpsMessageGroup, kCurveMsgOpenLength, "length");
    // The label is right-aligned in 16 columns and the value has four decimals, so a length of
    // 12.5 prints as 12.5000.
    ErrorLogf("%16s %.4f\n", label, Length());
    return kModelOk;
}

}  // namespace drafter
