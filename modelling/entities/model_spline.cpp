// The spline entity: control and fit data, their edits, break and join, grips, the transformed copy,
// filing and the list.
#include "modelling/entities/model_spline.h"

#include <cmath>
#include <cstdio>

#include "database/api/api_curve.h"
#include "database/core/db_object_root.h"
#include "database/entity/entity_impl.h"
#include "database/filing/filer.h"
#include "database/core/object_factory.h"
#include "database/core/object_model.h"
#include "foundation/fatal.h"
#include "foundation/message_file.h"
#include "foundation/status.h"
#include "foundation/unit_format.h"
#include "geometry/matrix.h"
#include "modelling/commands/spline_edit.h"
#include "modelling/display/body_queries.h"
#include "modelling/display/plane_fit.h"
#include "modelling/entities/model_ellipse.h"
#include "modelling/kernel/curve_ops.h"
#include "modelling/kernel/spline_ops.h"

namespace drafter {

namespace {

// The most items a filed spline record may announce.
constexpr std::int32_t kSplineFiledCountMax = 1 << 20;

// Keeps a spline as a kernel curve body plus a word of flags that says whether the curve is planar
// or straight and whether it has fit data. Small edits change the held body in place through the
// kernel; the larger ones read a complete data set, change it and build a new body, which KeepBody
// swaps in. Fit data and the fit flags must go together, so edits that leave the fit points behind
// refresh or purge them. Grips, the transformed copy, filing and the list use the same two data
// sets: fit data and control data.
DbObjectImpl* MakeSpline(ApiObject* object) {
    return new ModelSpline(object);
}
ModelEntity* CastSpline(DbObjectImpl* impl) {
    return static_cast<ModelSpline*>(impl);
}

// The kernel wrappers succeed with a positive value.
int Wrapped(int result) {
    // Zero and negative results both become 150. The wrapper must not go around kernel calls that
    // answer a status, where 0 is success, such as KernelSplineClose or KernelSplineData.
    return result > 0 ? kModelOk : kModelFailed;
}

// For callers that only want to know how the points lie, on a plane, on a line or neither; the
// base point and the normal are dropped.
int PlaneFit(const Point3Array& points) {
    Point3 base;
    Vector3 normal;
    return PlaneFitPointArray(points, &base, &normal);
}

// The caller owns the copy. A clone that turns out not to be a spline is deleted here, so a null
// answer leaves nothing behind.
ApiSpline* SplineClone(EntityImpl* entity) {
    ApiObject* clone = DbObjectClone(entity);
    auto* copy = static_cast<ApiSpline*>(KindCast(clone, ApiSplineClassDesc()));
    if (!copy) delete clone;
    return copy;
}

}  // namespace

// The maker serves new public splines, the caster the implementation objects of class 36;
// ModelSplineOf finds nothing before both are in place.
void ModelSplineMakersInstall() {
    ObjectFactoryMakerInstall(ApiClass::kSpline, &MakeSpline);
    ModelEntityCasterInstall(BodyClass36Desc(), &CastSpline);
}

// The kind test makes the downcast valid; other entities, and objects without a model entity,
// answer null.
ModelSpline* ModelSplineOf(const ApiObject* object) {
    ModelEntity* entity = ModelEntityOf(object);
    if (!entity || ModelEntityKind(entity->Entity()) != kModelClassSpline) return nullptr;
    return static_cast<ModelSpline*>(entity);
}

// ---- Helpers ------------------------------------------------------------------------------------------

void ModelSpline::AssertDataWrite() {
    // For the setters that build a whole new body and may therefore start from an empty spline;
    // the notification flags follow whether there is a body. Edits of an existing curve use
    // WriteGuard and stop at its nonzero answer.
    if (HasNoBody())
        DbObjectNotifyWriter(Entity(), 0, 0, kUndoKindSetter);
    else
        DbObjectNotifyWriter(Entity(), 1, 1, kUndoKindSetter);
    BodyChanged(1);
}

// Points on one line also lie in a plane, so a collinear fit sets both flags. With clear set, the
// old answer is dropped first, and points off any plane leave both flags off; without it, flags
// can only be added.
void ModelSpline::FlagsFromFit(int fit, int clear) {
    if (clear) flags_ &= ~(kSplinePlanar | kSplineOnLine);
    if (fit == kPlaneFitPlanar) flags_ |= kSplinePlanar;
    if (fit == kPlaneFitCollinear) flags_ |= kSplinePlanar | kSplineOnLine;
}

// The entity owns one body, so the one it replaces is deleted here, unless the kernel handed back
// the same pointer. Callers test for null first, so a failed build leaves the old curve in place.
void ModelSpline::KeepBody(KernelBody* made) {
    ModelEntityState* s = State();
    if (s->kernelBody && s->kernelBody != made) KernelDeleteEntity(KernelBodyEntity(s->kernelBody));
    s->kernelBody = made;
    BodyChanged(1);
}

// ---- Single items -------------------------------------------------------------------------------------

int ModelSpline::SplineIsRational() {
    // The weight of the first control point decides for the whole curve.
    ModelCheckOpen();
    if (HasNoBody()) return 0;
    return KernelSplineWeight(Curve(), 0) >= kSplineRationalThreshold ? 1 : 0;
}
int ModelSpline::SplineOrder() {
    ModelCheckOpen();
    return HasNoBody() ? 0 : KernelSplineOrder(Curve());
}
// Degree is order minus one: a cubic has order 4 and answers 3. An empty spline has order 0 here
// and so answers -1.
int ModelSpline::SplineDegree() {
    return SplineOrder() - 1;
}
// The kernel's number is returned as it comes, while SplineElevateDegree turns it into a status.
int ModelSpline::SplineRaiseOrder(int order) {
    if (const int g = WriteGuard()) return g;
    BodyChanged(1);
    return KernelSplineRaiseOrder(&State()->kernelBody, order);
}
// The kernel counts in orders, so degree 5 is asked for as order 6. It is given the holder of the
// body and not the body itself, so that it can put another one there.
int ModelSpline::SplineElevateDegree(int degree) {
    if (const int g = WriteGuard()) return g;
    BodyChanged(1);
    return Wrapped(KernelSplineRaiseOrder(&State()->kernelBody, degree + 1));
}
int ModelSpline::SplineControlCount() {
    ModelCheckOpen();
    return HasNoBody() ? 0 : KernelSplineControlCount(Curve());
}
// An empty spline has a control count of 0, so the range test refuses every index and the kernel
// is not asked about a curve that is not there.
int ModelSpline::SplineControlPoint(int index, Point3* out) {
    if (index < 0 || index >= SplineControlCount() || !out) return kModelFailed;
    return Wrapped(KernelSplineControlPoint(Curve(), index, out));
}
// The index is not checked here; a value the kernel does not accept comes back as a result that is
// not positive and so as 150.
int ModelSpline::SplineSetControlPoint(int index, const Point3& point) {
    if (const int g = WriteGuard()) return g;
    BodyChanged(1);
    return Wrapped(KernelSplineSetControlPoint(&State()->kernelBody, index, point));
}
int ModelSpline::SplineHasFitData() {
    ModelCheckOpen();
    return HasNoBody() ? 0 : KernelFitHasData(Curve());
}
// Asks for fit data first, since an empty spline or one built from control data has no fit points
// to count.
int ModelSpline::SplineFitCount() {
    return SplineHasFitData() ? KernelFitPointCount(Curve()) : 0;
}
int ModelSpline::SplineFitPoint(int index, Point3* out) {
    if (index < 0 || index >= SplineFitCount() || !out) return kModelFailed;
    return Wrapped(KernelFitPoint(Curve(), index, out));
}
// Two steps: the stored fit point is changed, then the curve is rebuilt from the fit data. Without
// the rebuild the curve would still follow the old point.
int ModelSpline::SplineSetFitPoint(int index, const Point3& point) {
    if (const int g = WriteGuard()) return g;
    BodyChanged(1);
    if (!KernelFitHasData(Curve()) || KernelFitSetPoint(Curve(), index, point) <= 0) return kModelFailed;
    return Wrapped(KernelFitRebuild(&State()->kernelBody));
}
double ModelSpline::SplineFitTolerance() {
    return SplineHasFitData() ? KernelFitTolerance(Curve()) : 0.0;
}
int ModelSpline::SplineSetFitTolerance(double tolerance) {
    if (const int g = WriteGuard()) return g;
    BodyChanged(1);
    if (!KernelFitHasData(Curve()) || KernelFitSetTolerance(Curve(), tolerance) <= 0) return kModelFailed;
    // One of the two fit flags is chosen by the tolerance: 0.0 means the curve passes through its
    // points, 0.01 that it only comes near them. The other bit is cleared by the mask first, so
    // the two never stand together.
    flags_ = (flags_ & ~kSplineFitMask) | (tolerance <= 0.0 ? kSplineFitThrough : kSplineFitNear);
    return Wrapped(KernelFitRebuild(&State()->kernelBody));
}
int ModelSpline::SplineFitTangents(Vector3* start, Vector3* end) {
    if (!SplineHasFitData() || !start || !end) return kModelFailed;
    return Wrapped(KernelFitTangents(Curve(), start, end));
}
// The tangents belong to the fit data, so a spline without any is refused; the curve takes the new
// directions only with the rebuild.
int ModelSpline::SplineSetFitTangents(const Vector3& start, const Vector3& end) {
    if (const int g = WriteGuard()) return g;
    BodyChanged(1);
    if (!KernelFitHasData(Curve()) || KernelFitSetTangents(Curve(), start, end) <= 0) return kModelFailed;
    return Wrapped(KernelFitRebuild(&State()->kernelBody));
}
// An empty spline answers a special failure value, since every status number could also be a
// weight.
double ModelSpline::SplineWeight(int index) {
    ModelCheckOpen();
    return HasNoBody() ? kSplineWeightFailure : KernelSplineWeight(Curve(), index);
}
int ModelSpline::SplineSetWeight(int index, double weight) {
    if (const int g = WriteGuard()) return g;
    BodyChanged(1);
    return Wrapped(KernelSplineSetWeight(&State()->kernelBody, index, weight));
}
int ModelSpline::SplineInsertKnot(double parameter) {
    if (const int g = WriteGuard()) return g;
    BodyChanged(1);
    return Wrapped(KernelSplineInsertKnot(&State()->kernelBody, parameter));
}

// The one path for edits that change the number of fit points: read the whole set, let the
// caller's function alter the array, and fit a new curve with the same degree, tolerance and
// tangents. The parameter least is the number of points needed before the change.
template <class Change>
int ModelSpline::ChangeFitPoints(int least, Change change) {
    if (const int g = WriteGuard()) return g;
    BodyChanged(1);
    Point3Array points;
    int degree = 0, flag = 0;
    double tolerance = 0.0;
    Vector3 start, end;
    if (SplineGetFitData(&points, &degree, &tolerance, &flag, &start, &end) != kModelOk) return kModelFailed;
    // SplineGetFitData answers success without filling anything when the spline has no fit flag.
    // Points and degree then still have their starting values, and this test is what turns such a
    // spline away.
    if (points.Count() < least || degree <= 0) return kModelFailed;
    change(&points);
    return SplineSetFitData(points, degree, tolerance, start, end);
}

// An index outside the range is moved to the nearest end: with 4 points, -1 inserts in front and 9
// is taken as 4, which appends.
int ModelSpline::SplineInsertFitPoint(int index, const Point3& point) {
    return ChangeFitPoints(2, [&](Point3Array* points) {
        const int n = points->Count();
        points->InsertAt(index < 0 ? 0 : (index > n ? n : index), point);
    });
}

// Asks for at least three points, so that two remain, the least SplineSetFitData accepts. The
// index is clamped to existing points: with 4 of them, 9 removes number 3, the last.
int ModelSpline::SplineRemoveFitPoint(int index) {
    return ChangeFitPoints(3, [&](Point3Array* points) {
        const int last = points->Count() - 1;
        points->RemoveAt(index < 0 ? 0 : (index > last ? last : index));
    });
}

// ---- Data sets ----------------------------------------------------------------------------------------

int ModelSpline::SplineGetFitData(Point3Array* points, int* degree, double* tolerance, int* flag,
                                  Vector3* start, Vector3* end) {
    ModelCheckOpen();
    // No fit data is a success here and the outputs stay as they were. A caller has to preset
    // them, or ask SplineHasFitData first as WriteBinary does.
    if (!(flags_ & kSplineFitMask)) return kModelOk;
    if (HasNoBody()) return kModelStateRefused;
    Point3Array got;
    Vector3 s, e;
    int f = 0;
    double t = 0.0;
    // The kernel fills locals, so a failure leaves the caller's outputs untouched. Each output is
    // optional, and null means not wanted.
    if (KernelFitAll(Curve(), &got, &s, &e, &f, &t) <= 0) return kModelFailed;
    if (points) points->Assign(got);
    if (start) *start = s;
    if (end) *end = e;
    if (flag) *flag = f;
    if (tolerance) *tolerance = t;
    if (degree) *degree = SplineOrder() - 1;
    return kModelOk;
}

int ModelSpline::SplineSetFitData(const Point3Array& points, int degree, double tolerance,
                                  const Vector3& start, const Vector3& end) {
    AssertDataWrite();
    // Two points are the least a curve can be fitted to. The test comes before the kernel is
    // called, so the curve held so far survives a refusal.
    if (points.Count() < 2 || degree <= 0) return kModelFailed;
    // The kernel wants the order, hence degree plus one. The flags are changed only after KeepBody
    // has the new body, so a failed fit alters neither.
    KernelBody* made = KernelSplineFit(points, degree + 1, tolerance, start, end);
    if (!made) return kModelFailed;
    KeepBody(made);
    flags_ = (flags_ & ~kSplineFitMask) | (tolerance <= 0.0 ? kSplineFitThrough : kSplineFitNear);
    const int fit = PlaneFit(points);
    flags_ |= static_cast<std::uint32_t>(fit);
    if (fit == kPlaneFitCollinear) flags_ |= kSplinePlanar;
    return kModelOk;
}

// Removes the data from the kernel curve and the flags from the entity together; one without the
// other would make SplineGetFitData report data that is gone, or hide data that is there. Without
// fit data the answer is 150, so callers test the flag first or ignore the result.
int ModelSpline::SplinePurgeFitData() {
    DbObjectNotifyWriter(Entity(), 1, 1, kUndoKindSetter);
    if (!(flags_ & kSplineFitMask) || HasNoBody()) return kModelFailed;
    BodyChanged(1);
    KernelFitRemove(Curve());
    flags_ &= ~kSplineFitMask;
    return kModelOk;
}

int ModelSpline::SplineUpdateFitData() {
    DbObjectNotifyWriter(Entity(), 1, 1, kUndoKindSetter);
    if (!(flags_ & kSplineFitMask) || HasNoBody()) return kModelFailed;
    BodyChanged(1);
    // A curve that only comes near its points loses its fit data, because the points cannot be
    // read back from it. The purge clears both fit bits, so the test that follows fails; only a
    // curve through its points reaches the refresh.
    if (flags_ & kSplineFitNear) {
        SplinePurgeFitData();
        flags_ &= ~kSplineFitNear;
    }
    if (flags_ & kSplineFitThrough) KernelFitRefresh(Curve());
    return kModelOk;
}

int ModelSpline::SplineGetControlData(int* degree, int* rational, int* closed, int* periodic,
                                      Point3Array* points, DoubleArray* knots, DoubleArray* weights,
                                      double* toleranceA, double* toleranceB) {
    ModelCheckOpen();
    if (HasNoBody()) return kModelStateRefused;
    int d = 0, r = 0, p = 0;
    Point3Array pts;
    DoubleArray ks, ws;
    // This kernel call answers a status, so nonzero is the failure, unlike the calls that go
    // through Wrapped.
    if (const int status = KernelSplineData(Curve(), &d, &r, &p, &pts, &ks, &ws)) return status;
    if (degree) *degree = d;
    if (rational) *rational = r;
    if (periodic) *periodic = p;
    // Closed is judged from the end points of the curve and not taken from the kernel data or from
    // kSplineMadeClosed.
    if (closed) *closed = IsClosed();
    if (points) points->Assign(pts);
    if (knots) knots->Assign(ks);
    if (weights) weights->Assign(ws);
    // The tolerances are not read from the curve: the same default is reported for both, whatever
    // SplineSetControlData was given.
    if (toleranceA) *toleranceA = kSplineDefaultTolerance;
    if (toleranceB) *toleranceB = kSplineDefaultTolerance;
    return kModelOk;
}

// Replaces the whole curve. The data is only copied into the kernel's structure; whether the
// knots, points and weights fit together is for KernelSplineFromData to decide, and a null answer
// leaves the old body and flags.
int ModelSpline::SplineSetControlData(int degree, int rational, int closed, int periodic,
                                      const Point3Array& points, const DoubleArray& knots,
                                      const DoubleArray& weights, double toleranceA, double toleranceB) {
    AssertDataWrite();
    KernelSplineControl data;
    data.degree = degree;
    data.rational = rational;
    data.closed = closed;
    data.periodic = periodic;
    data.points.Assign(points);
    data.knots.Assign(knots);
    data.weights.Assign(weights);
    // The two tolerances are those of knot grouping and closure.
    data.tolerances[0] = toleranceA > 0.0 ? toleranceA : kSplineDefaultTolerance;
    // A tolerance of zero or less stands for the default, so a caller without one can pass 0.
    data.tolerances[1] = toleranceB > 0.0 ? toleranceB : kSplineDefaultTolerance;
    KernelBody* made = KernelSplineFromData(data);
    if (!made) return kModelFailed;
    KeepBody(made);
    const int fit = PlaneFit(points);
    // The word is assigned and not added to: control data describes a curve without fit points, so
    // the fit flags and kSplineMadeClosed go along with the old body.
    flags_ = static_cast<std::uint32_t>(fit);
    if (fit == kPlaneFitCollinear) flags_ |= kSplinePlanar;
    return kModelOk;
}

int ModelSpline::SplineFromEllipse(const Point3& centre, const Vector3& normal, const Vector3& majorAxis,
                                   double ratio, double startParam, double endParam) {
    // Works on an empty spline as well, since the body is built from the ellipse's values alone.
    AssertDataWrite();
    KernelBody* made = KernelSplineFromEllipse(centre, normal, majorAxis, ratio, startParam, endParam);
    if (!made) return kModelFailed;
    // The body replaced is deleted (it would otherwise be lost).
    KeepBody(made);
    return kModelOk;
}

int ModelSpline::SplineReverse() {
    if (const int g = WriteGuard()) return g;
    BodyChanged(1);
    int degree = 0, rational = 0, closed = 0, periodic = 0;
    Point3Array points;
    DoubleArray knots, weights;
    double a = 0.0, b = 0.0;
    if (const int status =
            SplineGetControlData(&degree, &rational, &closed, &periodic, &points, &knots, &weights, &a, &b))
        return status;
    // Points and weights are reversed together, so that each weight stays with its point.
    points.Reverse();
    weights.Reverse();
    const int n = knots.Count();
    DoubleArray reversed;
    // The knots are mirrored by taking the gaps in reverse order from the same first value, which
    // keeps the parameter range. The knots 0,0,0,1,3,3,3 have the gaps 0,0,1,2,0,0 and become
    // 0,0,0,2,3,3,3. An empty knot array stays empty.
    if (n > 0) reversed.Append(knots.Get(0));
    for (int i = 1; i < n; ++i)
        reversed.Append(reversed.Get(i - 1) + knots.Get(n - i) - knots.Get(n - i - 1));
    // Because the curve is set again from control data, a reversed spline has no fit data any
    // more.
    return SplineSetControlData(degree, rational, closed, periodic, points, reversed, weights, a, b);
}

// ---- Flags, closing, joining --------------------------------------------------------------------------

std::uint32_t ModelSpline::SplineFlags() {
    ModelCheckOpen();
    return flags_;
}
// Replaces the complete word without touching the curve; keeping the fit and planar bits true to
// the body is up to the caller.
int ModelSpline::SplineSetFlags(std::uint32_t word) {
    DbObjectNotifyWriter(Entity(), 1, 1, kUndoKindSetter);
    flags_ = word;
    return kModelOk;
}
int ModelSpline::SplineMakeClosed() {
    if (const int g = WriteGuard()) return g;
    BodyChanged(1);
    const int result = KernelSplineClose(&State()->kernelBody);
    // The flag records that closing was asked for and succeeded. Whether the ends meet is a
    // separate question, which IsClosed answers from the geometry.
    if (result == kModelOk) flags_ |= kSplineMadeClosed;
    return result;
}
int ModelSpline::SplineMakeOpen() {
    if (const int g = WriteGuard()) return g;
    BodyChanged(1);
    const int result = KernelSplineOpen(&State()->kernelBody);
    if (result == kModelOk) flags_ &= ~kSplineMadeClosed;
    return result;
}
// The kernel makes a third body from the two curves and this spline takes it over. The other
// spline remains the caller's object, as BreakBetween shows by deleting it after the call.
int ModelSpline::ModelSplineJoin(ModelSpline* other) {
    if (const int g = WriteGuard()) return g;
    BodyChanged(1);
    if (!other || other->HasNoBody()) return kModelFailed;
    KernelBody* joined = nullptr;
    if (KernelJoinCurves(Curve(), other->Curve(), &joined) <= 0 || !joined) return kModelFailed;
    KeepBody(joined);
    // The old fit points describe only this spline's former part, not the joined curve, so they
    // go. The test avoids the 150 the purge answers when there are none.
    if (flags_ & kSplineFitMask) SplinePurgeFitData();
    return kModelOk;
}

// ---- The entity and curve bases -----------------------------------------------------------------------

KernelBody* ModelSpline::SetBody(KernelBody* body) {
    ModelCurveBase::SetBody(body);
    // Without a body there is no curve to derive flags from, so the word is left as it is.
    if (!body) return body;
    Point3Array points;
    if (SplineGetControlData(nullptr, nullptr, nullptr, nullptr, &points, nullptr, nullptr, nullptr,
                             nullptr) == kModelOk) {
        const int fit = PlaneFit(points);
        if (fit != kPlaneFitOffPlane)
            flags_ = kSplinePlanar | (fit == kPlaneFitCollinear ? kSplineOnLine : 0);
    }
    if (KernelFitHasData(Curve())) {
        // Both fit bits are set and the wrong one is then taken off: a tolerance of 0 removes
        // kSplineFitNear, one of 0.05 removes kSplineFitThrough.
        flags_ |= kSplineFitMask;
        Point3Array fitPoints;
        Vector3 s, e;
        int flag = 0;
        double tolerance = 0.0;
        if (KernelFitAll(Curve(), &fitPoints, &s, &e, &flag, &tolerance) > 0)
            flags_ &= ~(tolerance <= 0.0 ? kSplineFitNear : kSplineFitThrough);
    }
    return body;
}

// Read from the kernel curve at each call, so the value is right after a break has shortened the
// curve. BreakBetween fetches both ends before its first change for that reason.
double ModelSpline::StartParam() {
    double s = 0.0, e = 0.0;
    KernelCurveRange(Curve(), &s, &e);
    return s;
}
double ModelSpline::EndParam() {
    double s = 0.0, e = 0.0;
    KernelCurveRange(Curve(), &s, &e);
    return e;
}
// Closed means that the start and end points agree within the default point tolerance; the curve
// need not be periodic, nor made closed by SplineMakeClosed.
int ModelSpline::IsClosed() {
    if (HasNoBody()) return 0;
    Point3 a, b;
    return Point3NearDefault(StartPoint(&a), EndPoint(&b)) ? 1 : 0;
}
int ModelSpline::IsPeriodic() {
    return HasNoBody() ? 0 : KernelCurveIsPeriodic(Curve());
}
int ModelSpline::IsPlanar() {
    Plane plane;
    int kind = kCurveNoPlane;
    if (CurvePlaneChecked(&plane, &kind) != kModelOk) return 0;
    // A straight spline counts as planar too, since a line lies in a plane; a plane check that
    // fails answers not planar.
    return kind == kCurvePlanar || kind == kCurveStraight ? 1 : 0;
}
// Judges the curve by its control points: each point of a spline is a weighted mean of them, so if
// they share a plane or a line, the curve does too. Both outputs are optional and are written even
// when the answer is kCurveNoPlane, so look at the result before using them.
int ModelSpline::PlaneOrLine(Point3* point, Vector3* vector) {
    ModelCheckOpen();
    Point3Array points;
    if (SplineGetControlData(nullptr, nullptr, nullptr, nullptr, &points, nullptr, nullptr, nullptr,
                             nullptr) != kModelOk)
        return kCurveNoPlane;
    Point3 base;
    Vector3 normal;
    const int fit = PlaneFitPointArray(points, &base, &normal);
    if (point) *point = base;
    if (vector) *vector = normal;
    return fit == kPlaneFitPlanar ? kCurvePlanar
                                  : (fit == kPlaneFitCollinear ? kCurveStraight : kCurveNoPlane);
}

// Removes the run between the two parameters. On an open spline from 0 to 10, first 3 and second 7
// leave 0 to 3 here and 7 to 10 in the new piece. On a closed periodic one the two remains meet at
// the seam and are joined again, so no piece is returned.
int ModelSpline::BreakBetween(double first, double second, ApiCurve** piece) {
    if (piece) *piece = nullptr;
    if (const int g = WriteGuard()) return g;
    BodyChanged(1);
    const double s = StartParam(), e = EndParam();
    // Either the special low value or a parameter within the tolerance of the start means that
    // nothing remains in front; the end is treated the same way with the high value.
    const bool atStart = first == kSplineNoParamLow || std::fabs(first - s) <= kSplineTolerance;
    const bool atEnd = second == kSplineNoParamHigh || std::fabs(second - e) <= kSplineTolerance;
    // Removing everything from start to end would leave no curve, so the spline is kept as it is
    // and the answer is success.
    if (atStart && atEnd) return kModelOk;
    const int closedPeriodic = IsClosed() && IsPeriodic();
    // The run after the second parameter of an open spline needs a place to go: refused without one.
    if (!atStart && !atEnd && !piece && !(closedPeriodic && first <= second)) return kModelFailed;
    // The fit points describe the uncut curve. They go before the clone is made, so the second
    // piece does not inherit them.
    KernelFitRemove(Curve());
    flags_ &= ~kSplineFitMask;
    if (IsPeriodic()) KernelSetEdgeParam(Curve(), 0, s);
    if (atStart) return KernelSetEdgeRange(Curve(), second, e);
    if (atEnd) return KernelSetEdgeRange(Curve(), s, first);
    // With first beyond second the removed run crosses the seam, and what remains is one stretch:
    // for 7 and 3 on a range from 0 to 10, that is 3 to 7.
    if (closedPeriodic && first > second) return KernelSetEdgeRange(Curve(), second, first);
    // The clone has to be taken while this curve still has its full range, because it supplies the
    // part behind the second parameter. It is shortened first, so if that fails this curve has not
    // been cut yet.
    ApiSpline* rest = SplineClone(Entity());
    ModelSpline* restImpl = rest ? ModelSplineOf(rest) : nullptr;
    if (!restImpl || restImpl->HasNoBody() || KernelSetEdgeRange(restImpl->Curve(), second, e) != kModelOk) {
        delete rest;
        return kModelFailed;
    }
    restImpl->BodyChanged(1);
    if (const int status = KernelSetEdgeRange(Curve(), s, first)) {
        delete rest;
        return status;
    }
    // The clone only served to carry the second part to the join. It is deleted whether or not the
    // join succeeds, and the output stays null.
    if (closedPeriodic) {
        const int status = ModelSplineJoin(restImpl);
        delete rest;
        return status;
    }
    *piece = rest;
    return kModelOk;
}

// Splines cannot be extended: whatever the arguments, the answer is 150.
int ModelSpline::ExtendTo(int, double) {
    return kModelFailed;
}

// A spline already is its own spline form, so the answer is a clone; the caller owns it.
ApiCurve* ModelSpline::ToSpline() {
    ModelCheckOpen();
    if (HasNoBody()) return nullptr;
    return SplineClone(Entity());
}

ApiCurve* ModelSpline::ProjectedCurve(const Plane& plane, const Vector3* direction) {
    ModelCheckOpen();
    if (HasNoBody()) return nullptr;
    if (direction) {
        // A direction parallel to the plane never reaches it. Comparing squares covers both signs
        // of the product without taking its magnitude.
        const double dot = Vector3Dot(plane.normal, *direction);
        if (dot * dot <= kSplineTolerance * kSplineTolerance) return nullptr;
    }
    const double nn = Vector3Dot(plane.normal, plane.normal);
    if (nn <= 0.0) return nullptr;
    // Dividing by the squared length makes this right for a normal of any length: normal (0,0,2)
    // with d = -6 gives the factor 6/4 and the point (0,0,3), and 2 · 3 - 6 is 0. A zero normal
    // was turned away above.
    const Point3 onPlane = Point3(0, 0, 0) + plane.normal * (-plane.d / nn);
    KernelBody* projected = KernelSplineProject(Curve(), onPlane, plane.normal, direction);
    if (!projected) return nullptr;
    auto* spline = new ApiSpline();
    ModelSpline* impl = ObjectImpl(spline) ? ModelSplineOf(spline) : nullptr;
    // Until KeepBody takes it, the projected body has no owner, so a spline without a usable
    // implementation means deleting both.
    if (!impl) {
        delete spline;
        KernelDeleteEntity(KernelBodyEntity(projected));
        return nullptr;
    }
    // The flags set below say planar and no fit data, so the kernel curve must not hold any
    // either.
    KernelFitRemove(CurveBodyEdge(KernelBodyEntity(projected)));
    impl->KeepBody(projected);
    impl->flags_ = kSplinePlanar;
    return spline;
}

// ---- Grips --------------------------------------------------------------------------------------------

int ModelSpline::Grips(Point3Array* points, int* fitCount, int* controlCount) {
    // Fit points come first and control points after them. MoveGrips depends on this order when it
    // subtracts the fit count from a grip index to find the control point.
    int f = 0, c = 0;
    SplineMarkerCounts(static_cast<ApiSpline*>(ImplPublicObject(Entity())), &f, &c);
    Point3 p;
    for (int i = 0; i < f; ++i)
        if (SplineFitPoint(i, &p) == kModelOk) points->Append(p);
    f = points->Count();
    for (int i = 0; i < c; ++i)
        if (SplineControlPoint(i, &p) == kModelOk) points->Append(p);
    c = points->Count() - f;
    if (fitCount) *fitCount = f;
    if (controlCount) *controlCount = c;
    return kModelOk;
}

int ModelSpline::GetEditPoints(Point3Array* points, IntArray* modes, IntArray* ids) {
    ModelCheckOpen();
    if (HasNoBody() || !points) return kModelOk;
    const int before = points->Count();
    int f = 0, c = 0;
    Grips(points, &f, &c);
    const int periodic = IsPeriodic();
    for (int i = 0; i < f + c; ++i) {
        int mode = kSplineGripInner, id = 0;
        // Only the first and last control points of a spline that is not periodic are end grips
        // with ids of their own. With 3 fit and 5 control points those are grips 3 and 7; the
        // others, and all grips of a periodic spline, are inner ones with id 0.
        if (i >= f && !periodic && i == f) {
            mode = kSplineGripEnd;
            id = kSplineGripFirstId;
        } else if (i >= f && !periodic && i == f + c - 1) {
            mode = kSplineGripEnd;
            id = kSplineGripLastId;
        }
        if (modes) modes->Append(mode);
        if (ids) ids->Append(id);
    }
    (void)before;
    return kModelOk;
}

// The stretch points are the edit points, without modes and ids.
int ModelSpline::GetStretchPoints(Point3Array* points) {
    return GetEditPoints(points, nullptr, nullptr);
}

int ModelSpline::MoveGrips(const IntArray* indices, const Vector3& offset) {
    Point3Array grips;
    int f = 0, c = 0;
    Grips(&grips, &f, &c);
    const int hasFit = (flags_ & kSplineFitMask) != 0;
    IntArray fitIndices;
    int controlMoved = 0;
    for (int k = 0; k < indices->Count(); ++k) {
        const int i = indices->Get(k);
        // Indices outside the grips are passed over without an error, so one stale index does not
        // stop the others from moving.
        if (i < 0 || i >= f + c) continue;
        if (i < f) {
            // Fit points are collected and moved in one call after the loop, instead of fitting
            // the curve anew for each of them.
            fitIndices.Append(i);
            continue;
        }
        const int ci = i - f;
        // With fit data the two end control points are not moved by their own grips. With 3 fit
        // and 6 control points, grip 3 is control point 0 and is skipped, while grip 5 is control
        // point 2 and moves.
        if (hasFit && (ci == 0 || ci == c - 1)) continue;
        Point3 p;
        if (SplineControlPoint(ci, &p) != kModelOk) continue;
        if (SplineSetControlPoint(ci, p + offset) == kModelOk) controlMoved = 1;
    }
    // Moved control points change the curve under its fit points. A curve through its points has
    // them refreshed, one that only comes near loses them.
    if (controlMoved && (flags_ & kSplineFitThrough)) SplineUpdateFitData();
    if (controlMoved && (flags_ & kSplineFitNear)) SplinePurgeFitData();
    if (fitIndices.Count() > 0)
        SplineMoveFitPoints(static_cast<ApiSpline*>(ImplPublicObject(Entity())), &fitIndices, offset);
    // The grips are read again because the moves may have changed their number and places; the
    // planar and line flags are then worked out afresh from the new points.
    Point3Array after;
    Grips(&after, nullptr, nullptr);
    FlagsFromFit(PlaneFit(after), 1);
    return kModelOk;
}

int ModelSpline::MoveEditPoints(const IntArray* indices, const Vector3& offset) {
    if (const int g = WriteGuard()) return g;
    BodyChanged(1);
    // An empty selection or an offset within the tolerance is a success that changes nothing, so a
    // grip let go where it started does not rework the curve.
    if (!indices || indices->Count() == 0 || Vector3Length(offset) <= kSplineTolerance) return kModelOk;
    return MoveGrips(indices, offset);
}

int ModelSpline::MoveStretchPoints(const IntArray* indices, const Vector3& offset) {
    if (const int g = WriteGuard()) return g;
    BodyChanged(1);
    if (!indices || indices->Count() == 0 || Vector3Length(offset) <= kSplineTolerance) return kModelOk;
    Point3Array grips;
    Grips(&grips, nullptr, nullptr);
    // With some of the grips chosen, only those points move. When the list is as long as the
    // grips, the whole spline is meant and is translated in one piece: of 8 grips, 7 indices move
    // points, 8 shift the curve.
    if (indices->Count() < grips.Count()) return MoveGrips(indices, offset);
    Matrix44 shift;
    Matrix44Translation(&offset, &shift);
    return OwnTransform(shift);
}

int ModelSpline::TransformedCopy(const Matrix44& matrix, ApiEntity** out) {
    ModelCheckOpen();
    if (!out) return kModelFailed;
    int degree = 0, rational = 0, closed = 0, periodic = 0;
    Point3Array points;
    DoubleArray knots, weights;
    double a = 0.0, b = 0.0;
    if (const int status =
            SplineGetControlData(&degree, &rational, &closed, &periodic, &points, &knots, &weights, &a, &b))
        return status;
    // Mapping the control points is enough: an affine map of a spline is the spline of the mapped
    // points, with the same knots and weights.
    for (int i = 0; i < points.Count(); ++i) Point3TransformBy(&points.At(i), &matrix);
    // The clone brings the entity properties along, and its curve is then replaced by the mapped
    // one. It is the copy that changes; this spline is only read. The output is written on success
    // only.
    ApiSpline* copy = SplineClone(Entity());
    if (!copy) return kModelFailed;
    const int status =
        ApiSplineSetControlData(copy, degree, rational, closed, periodic, points, knots, weights, a, b);
    if (status != kModelOk) {
        delete copy;
        return status;
    }
    *out = copy;
    return kModelOk;
}

// ---- Filing -------------------------------------------------------------------------------------------

int ModelSpline::WriteBinary(FilerBase* filer) {
    // The order and the types of the items here are the file format: ReadBinary takes them in the
    // same sequence, so a change has to be made in both. The base entity's part comes first.
    if (const int status = EntityImplWriteBinary(Entity(), filer); status != kStatusOk) return status;
    if (filer->Kind() == kFilerKindNoOwner) return kModelOk;
    // During a copy only the flags are filed, and ReadBinary stops at the same point under the
    // same flag.
    if (ModelCopyingFlag()) {
        filer->WriteInt32(static_cast<std::int32_t>(flags_));
        return kModelOk;
    }
    if (HasNoBody()) return kModelFailed;
    // A spline with fit data is filed by that data alone, and reading fits the curve again. The
    // control points are written only for a spline without fit data.
    if (SplineHasFitData()) {
        Point3Array points;
        int degree = 0, flag = 0;
        double tolerance = 0.0;
        Vector3 start, end;
        if (const int status = SplineGetFitData(&points, &degree, &tolerance, &flag, &start, &end))
            return status;
        filer->WriteInt32(kSplineFiledFit);
        filer->WriteInt32(degree);
        filer->WriteDouble(tolerance);
        // The tangents go out as points, since that is the item the reader expects; it turns them
        // back into vectors.
        filer->WritePoint3(Point3(start.x, start.y, start.z));
        filer->WritePoint3(Point3(end.x, end.y, end.z));
        filer->WriteInt32(points.Count());
        for (int i = 0; i < points.Count(); ++i) filer->WritePoint3(points.Get(i));
        return filer->Status();
    }
    int degree = 0, rational = 0, closed = 0, periodic = 0;
    Point3Array points;
    DoubleArray knots, weights;
    double a = 0.0, b = 0.0;
    if (const int status =
            SplineGetControlData(&degree, &rational, &closed, &periodic, &points, &knots, &weights, &a, &b))
        return status;
    const bool weighted = weights.Count() > 0;
    filer->WriteInt32(kSplineFiledControl);
    filer->WriteInt32(degree);
    filer->WriteBool(rational != 0);
    filer->WriteBool(closed != 0);
    filer->WriteBool(periodic != 0);
    // The second tolerance goes out before the first, and the reader takes them in that order.
    filer->WriteDouble(b);
    filer->WriteDouble(a);
    filer->WriteInt32(knots.Count());
    filer->WriteInt32(points.Count());
    filer->WriteBool(weighted);
    for (int i = 0; i < knots.Count(); ++i) filer->WriteDouble(knots.Get(i));
    for (int i = 0; i < points.Count(); ++i) {
        filer->WritePoint3(points.Get(i));
        // The reader expects a weight after every point once the flag is set, so a weight array
        // that is too short is filled up: with 5 points and 3 weights, the last two get the
        // default.
        if (weighted) filer->WriteDouble(i < weights.Count() ? weights.Get(i) : kSplineDefaultWeight);
    }
    return filer->Status();
}

namespace {

// The counts are signed in the file, so a damaged one can be negative. The limit itself, 1048576,
// is still accepted.
int CountFits(std::int32_t count) {
    return count >= 0 && count <= kSplineFiledCountMax;
}
int DegreeFits(std::int32_t degree) {
    return degree >= kSplineFiledDegreeMin && degree <= kSplineFiledDegreeMax;
}

}  // namespace

int ModelSpline::ReadBinary(FilerBase* filer) {
    if (const int status = EntityImplReadBinary(Entity(), filer); status != kStatusOk) return status;
    if (filer->Kind() == kFilerKindNoOwner) return kModelOk;
    if (ModelCopyingFlag()) {
        std::int32_t word = 0;
        filer->ReadInt32(&word);
        flags_ = static_cast<std::uint32_t>(word);
        return kModelOk;
    }
    // Kind and degree stand first in both forms, so they are read before the two part ways.
    std::int32_t kind = 0, degree = 0;
    filer->ReadInt32(&kind);
    filer->ReadInt32(&degree);
    if (filer->Status() != kStatusOk) return filer->Status();
    if (kind == kSplineFiledFit) {
        double tolerance = 0.0;
        Point3 start, end;
        std::int32_t count = 0;
        filer->ReadDouble(&tolerance);
        filer->ReadPoint3(&start);
        filer->ReadPoint3(&end);
        filer->ReadInt32(&count);
        if (filer->Status() != kStatusOk) return filer->Status();
        // The values are tested before any point is read. A tolerance that is NaN or infinite is
        // refused here, since it would pass no useful test later on.
        if (!DegreeFits(degree) || !CountFits(count) || !std::isfinite(tolerance)) return kModelFailed;
        // Read point by point: a short record stops at its end, never allocating what it announced.
        Point3Array points;
        for (std::int32_t i = 0; i < count && filer->Status() == kStatusOk; ++i) {
            Point3 p;
            if (filer->ReadPoint3(&p) == kStatusOk && filer->Status() == kStatusOk) points.Append(p);
        }
        if (filer->Status() != kStatusOk) return filer->Status();
        // The curve, the flags and the refusal of fewer than two points all come from the normal
        // setter, so a filed spline is built like any other.
        return SplineSetFitData(points, degree, tolerance, Vector3(start.x, start.y, start.z),
                                Vector3(end.x, end.y, end.z));
    }
    // Any other kind is a record this class does not know, and is refused before its remaining
    // items are read.
    if (kind != kSplineFiledControl) return kModelFailed;
    bool rational = false, closed = false, periodic = false, weighted = false;
    double b = 0.0, a = 0.0;
    std::int32_t knotCount = 0, pointCount = 0;
    filer->ReadBool(&rational);
    filer->ReadBool(&closed);
    filer->ReadBool(&periodic);
    filer->ReadDouble(&b);
    filer->ReadDouble(&a);
    filer->ReadInt32(&knotCount);
    filer->ReadInt32(&pointCount);
    filer->ReadBool(&weighted);
    if (filer->Status() != kStatusOk) return filer->Status();
    if (!DegreeFits(degree) || !CountFits(knotCount) || !CountFits(pointCount)) return kModelFailed;
    DoubleArray knots, weights;
    Point3Array points;
    for (std::int32_t i = 0; i < knotCount && filer->Status() == kStatusOk; ++i) {
        double k = 0.0;
        if (filer->ReadDouble(&k) == kStatusOk && filer->Status() == kStatusOk) knots.Append(k);
    }
    // Points and weights alternate in the record. The loop leaves before appending if either read
    // failed, so the two arrays stay the same length; without the weighted flag the weight array
    // remains empty.
    for (std::int32_t i = 0; i < pointCount && filer->Status() == kStatusOk; ++i) {
        Point3 p;
        filer->ReadPoint3(&p);
        double w = kSplineDefaultWeight;
        if (weighted) filer->ReadDouble(&w);
        if (filer->Status() != kStatusOk) break;
        points.Append(p);
        if (weighted) weights.Append(w);
    }
    if (filer->Status() != kStatusOk) return filer->Status();
    // The tolerances go back to their own places here, a first, although b was read first.
    return SplineSetControlData(degree, rational, closed, periodic, points, knots, weights, a, b);
}

// ---- List ---------------------------------------------------------------------------------------------

namespace {

const char* Text(int item, const char* fallback) {
    return MsgTextOr(kSplineMessageGroup, item, fallback);
}
// The kinds text names the argument types of the call, s for a string and f for a real; it has to
// match what the caller passes to ErrorLogf.
const char* Format(int item, const char* fallback, const char* kinds) {
    return ListFormatOr(kSplineMessageGroup, item, fallback, kinds);
}

constexpr const char* kPointFormat = "%16s X=%.4f  Y=%.4f  Z=%.4f\n";
constexpr const char* kValueFormat = "%16s %s\n";
constexpr const char* kLabelFormat = "%s\n";
constexpr const char* kPropertiesFormat = "%16s %s %s %s\n";
// Reals are printed with at most these decimals.
constexpr int kSplineDecimalsMax = 16;

// The spline holds world coordinates, and the list shows them in the current user system.
void ListPoint(const char* label, int format, const char* fallback, const Point3& world) {
    const Point3 p = ModelPointWorldToUcs(world);
    ErrorLogf(Format(format, fallback, "sfff"), label, p.x, p.y, p.z);
}
// Tangents are directions, so they use the vector map: it turns them, but a shifted origin must
// not change them.
void ListVector(const char* label, int format, const Vector3& world) {
    const Vector3 v = ModelVectorWorldToUcs(world);
    ErrorLogf(Format(format, kPointFormat, "sfff"), label, v.x, v.y, v.z);
}
void ListReal(const char* label, int format, double value) {
    int decimals = DrawingUnits().distance_precision;
    // The precision of the drawing is limited to 0 through 16 decimals: -1 prints none, 20 prints
    // 16. The text buffer holds 63 characters, and snprintf cuts off a longer number instead of
    // writing past it.
    decimals = decimals < 0 ? 0 : (decimals > kSplineDecimalsMax ? kSplineDecimalsMax : decimals);
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    ErrorLogf(Format(format, kValueFormat, "ss"), label, text);
}

}  // namespace

int ModelSpline::SplineList() {
    ModelCheckOpen();
    if (HasNoBody()) return kModelOk;
    int degree = 0, rational = 0, closed = 0, periodic = 0;
    Point3Array points;
    DoubleArray knots, weights;
    double a = 0.0, b = 0.0;
    // All the data is read before the first line is printed, so a failure does not leave half a
    // list.
    if (const int status =
            SplineGetControlData(&degree, &rational, &closed, &periodic, &points, &knots, &weights, &a, &b))
        return status;
    CurveList();
    char order[32];
    // The list shows the order and not the degree: a cubic spline prints 4.
    std::snprintf(order, sizeof order, "%d", degree + 1);
    ErrorLogf(Format(kSplineMsgOrder, kValueFormat, "ss"), "order", order);
    ErrorLogf(
        Format(kSplineMsgProperties, kPropertiesFormat, "ssss"), Text(kSplineMsgProperties, "properties"),
        Text(IsPlanar() ? kSplineMsgPlanar : kSplineMsgNotPlanar, IsPlanar() ? "planar" : "non-planar"),
        Text(rational ? kSplineMsgRational : kSplineMsgNotRational, rational ? "rational" : "non-rational"),
        Text(periodic ? kSplineMsgPeriodic : kSplineMsgNotPeriodic, periodic ? "periodic" : "non-periodic"));
    ErrorLogf(kLabelFormat, Text(kSplineMsgParameterRange, "parametric range"));
    ListReal(Text(kSplineMsgStart, "start"), kSplineMsgStartFormat, StartParam());
    ListReal(Text(kSplineMsgEnd, "end"), kSplineMsgEndFormat, EndParam());
    for (int i = 0; i < points.Count(); ++i) {
        // Only the first control point has the label and its own format item; the following ones
        // use the shared format with an empty label.
        ListPoint(i == 0 ? Text(kSplineMsgControlPoints, "control points") : "",
                  i == 0 ? kSplineMsgFirstControlFormat : kSplineMsgControlFormat, kPointFormat,
                  points.Get(i));
        // A rational spline can come with fewer weights than points, so the index is tested
        // against the weights as well.
        if (rational && i < weights.Count())
            ListReal(Text(kSplineMsgWeight, "weight"), kSplineMsgWeightFormat, weights.Get(i));
    }
    if (!SplineHasFitData()) return kModelOk;
    ErrorLogf(kLabelFormat, Text(kSplineMsgFitPoints, "fit points"));
    ListReal(Text(kSplineMsgFitTolerance, "fit tolerance"), kSplineMsgStartFormat, SplineFitTolerance());
    Point3 p;
    // A fit point that cannot be read is left out, and the list goes on with the next.
    for (int i = 0; i < SplineFitCount(); ++i)
        if (SplineFitPoint(i, &p) == kModelOk) ListPoint("", kSplineMsgFitFormat, kPointFormat, p);
    Vector3 start, end;
    if (SplineFitTangents(&start, &end) == kModelOk) {
        // A tangent of zero length gives no direction and is not listed; start and end are judged
        // separately.
        if (Vector3Length(start) > 0.0)
            ListVector(Text(kSplineMsgStartTangent, "start tangent"), kSplineMsgStartTangentFormat, start);
        if (Vector3Length(end) > 0.0)
            ListVector(Text(kSplineMsgEndTangent, "end tangent"), kSplineMsgEndTangentFormat, end);
    }
    return kModelOk;
}

}  // namespace drafter
