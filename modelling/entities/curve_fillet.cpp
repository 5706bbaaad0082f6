// Fillets and common tangents of curve pairs (see curve_fillet.h).
#include "modelling/entities/curve_fillet.h"

#include <cmath>

#include "database/api/api_curve.h"
#include "database/api/api_model_entities.h"
#include "database/core/object_model.h"
#include "foundation/fatal.h"
#include "foundation/message_file.h"
#include "foundation/object_base.h"
#include "modelling/display/plane_fit.h"
#include "modelling/entities/current_geometry.h"
#include "modelling/kernel/curve_ops.h"
#include "modelling/kernel/spline_ops.h"

namespace drafter {

namespace {

constexpr double kFilletFullTurn = 6.28318530717958647692;
constexpr int kSplineOrder = 4;

// A null object or one without a class descriptor answers 0, so callers may pass an entity without
// testing it first.
int IsFilletClass(const ApiObject* object, const ClassDescriptor* wanted) {
    const ClassDescriptor* have = object ? object->ClassDesc() : nullptr;
    return have && IsKindOf(have, wanted);
}

// Splines and ellipses are the kinds that CurveBlendEntities hands to CurveBlend directly; the
// other kinds it accepts are first turned into a temporary spline.
int IsModelCurveObject(const ApiObject* object) {
    return IsFilletClass(object, ApiSplineClassDesc()) || IsFilletClass(object, ApiEllipseClassDesc());
}

// The spline copy of a model curve, or null.
ModelCurve* SplineCopy(ModelCurve* curve, ApiCurve** holder) {
    *holder = curve->ToSpline();
    // The holder owns the copy and must outlive it. It can be set even when the answer is null,
    // namely when the copy has no body, so the caller deletes the holder in either case.
    ModelCurve* copy = *holder ? ModelCurveOf(*holder) : nullptr;
    if (copy && copy->HasNoBody()) copy = nullptr;
    return copy;
}

// The copy's parameter at the point of the curve at t (the copy may run by other parameters).
double CopyParam(ModelCurve* curve, double t, ModelCurve* copy) {
    Point3 p, q;
    double u = t;
    // Goes through the point in space: evaluate the curve at t, then find the nearest parameter on
    // the copy. If either step fails, t itself is the answer.
    if (curve->PointAtParam(t, &p) == kModelOk && copy->NearestParam(p, &q, &u) == kModelOk) return u;
    return t;
}

// The direction is the chord from start to end, not normalized, so its length shows whether the
// curve has any extent.
int Straight(ModelCurve* c, Vector3* direction, Point3* start) {
    Point3 e;
    c->StartPoint(start);
    c->EndPoint(&e);
    *direction = e - *start;
    return 1;
}

// A straight a and a planar b (point, normal): a's direction must be real and lie in b's plane.
int StraightInPlane(ModelCurve* a, const Vector3& normal) {
    Vector3 d;
    Point3 s;
    Straight(a, &d, &s);
    const double t2 = kBlendTolerance * kBlendTolerance;
    // Squared length against squared tolerance saves the root. A chord this short has no
    // dependable direction, so it is refused before it is normalized.
    if (Vector3Dot(d, d) <= t2) return 0;
    const Vector3 u = Vector3Normalize(d);
    // For a unit normal this dot product is the sine of the angle between line and plane: 0 when
    // the line runs parallel to the plane, 1 when it stands upright on it.
    return std::fabs(Vector3Dot(u, normal)) <= kBlendTolerance;
}

}  // namespace

// Answers 1 with a plane, or 0. The kinds of the two curves decide the way: a straight curve has
// no plane of its own and takes the planar partner's, two straight ones get a plane fitted through
// their ends, and two planar ones must share a plane. In the mixed and planar cases point and
// normal are written only on success.
int CurvesCommonPlane(ModelCurve* a, ModelCurve* b, Point3* point, Vector3* normal) {
    Point3 pa, pb;
    Vector3 va, vb;
    const int ka = a->PlaneOrLine(&pa, &va);
    const int kb = b->PlaneOrLine(&pb, &vb);
    if (ka == kCurveNoPlane || kb == kCurveNoPlane) return 0;
    if (ka == kCurveStraight && kb == kCurvePlanar) {
        if (!StraightInPlane(a, vb)) return 0;
        *point = pb;
        *normal = vb;
        return 1;
    }
    if (ka == kCurvePlanar && kb == kCurveStraight) {
        if (!StraightInPlane(b, va)) return 0;
        *point = pa;
        *normal = va;
        return 1;
    }
    if (ka == kCurveStraight && kb == kCurveStraight) {
        Point3 ends[4];
        a->StartPoint(&ends[0]);
        a->EndPoint(&ends[1]);
        b->StartPoint(&ends[2]);
        b->EndPoint(&ends[3]);
        // Four end points that do not fit one plane make the fit refuse, and its answer is passed
        // on as it is.
        return PlaneFitPoints(4, ends, point, normal);
    }
    // The cross product vanishes for parallel normals, whether they point the same way or opposite
    // ways, so planes that differ only in orientation still match.
    const Vector3 cross = Vector3Cross(va, vb);
    if (Vector3Dot(cross, cross) > kBlendTolerance * kBlendTolerance) return 0;
    // Parallel planes may still lie apart. Dividing by the normal's length turns the dot product
    // into a true distance: offset (4,0,3) with normal (0,0,2) gives 6 / 2 = 3.
    const double nn = Vector3Length(va);
    if (nn <= 0.0 || std::fabs(Vector3Dot(pb - pa, va)) / nn > kBlendTolerance) return 0;
    *point = pa;
    *normal = va;
    return 1;
}

// Works on spline copies: finds their common plane, lets the kernel build the fillet there, and
// carries the contacts back to the parameters of c1 and c2. With arcPoints the start, middle and
// end of the fillet are handed back and nothing is drawn; without it a new arc goes into the
// drawing.
int CurveBlend(ModelCurve* c1, double t1, ModelCurve* c2, double t2, double radius, int* rev1, double* contact1,
               int* rev2, double* contact2, Point3* arcPoints) {
    if (!c1 || !c2 || c1 == c2) return kModelFailed;
    double unused = 0.0;
    // Called for its status only: a curve that cannot give its start parameter is turned away
    // here, before any copy exists that would have to be deleted.
    if (const int g = c1->CurveStartParam(&unused)) return g;
    if (const int g = c2->CurveStartParam(&unused)) return g;
    ApiCurve* holderP = nullptr;
    ApiCurve* holderQ = nullptr;
    ModelCurve* p = SplineCopy(c1, &holderP);
    ModelCurve* q = SplineCopy(c2, &holderQ);
    int status = kModelFailed;
    Point3 base;
    Vector3 normal;
    if (p && q) {
        if (!CurvesCommonPlane(p, q, &base, &normal)) {
            ErrorLogf("%s", MsgTextOr(kCurveOpsMessageGroup, kBlendMsgNoCommonPlane,
                                      "The curves do not lie in one plane.\n"));
        } else {
            // The starting parameters are given for c1 and c2 and have to be restated for the
            // copies, which may run by other parameters. The kernel call takes their addresses,
            // and afterwards they are read as the contact parameters.
            double b1 = CopyParam(c1, t1, p), b2 = CopyParam(c2, t2, q);
            KernelBody* body = nullptr;
            // This call reports success with 1, unlike the status functions here, where 0 means
            // success.
            if (KernelFilletCurves(p->Curve(), &b1, q->Curve(), &b2, normal, radius, &body) == 1) {
                auto* fillet = new ApiSpline();
                ModelCurve* f = ModelCurveOf(fillet);
                if (!f) {
                    // No curve object took the body, so it has to be deleted here.
                    KernelDeleteEntity(KernelBodyEntity(body));
                } else {
                    f->SetBody(body);
                    const double s = f->StartParam(), e = f->EndParam();
                    Point3 three[3];
                    f->PointAtParam(s, &three[0]);
                    // The middle point is needed because the two ends alone do not say which way
                    // round the arc goes.
                    f->PointAtParam((s + e) * kBlendHalf, &three[1]);
                    f->PointAtParam(e, &three[2]);
                    if (arcPoints) {
                        for (int i = 0; i < 3; ++i) arcPoints[i] = three[i];
                    } else {
                        CurrentArcThroughPoints(three[0], three[1], three[2]);
                    }
                    Point3 cp1, cp2, f0, near;
                    Vector3 tan1, tan2, d0, d1;
                    p->EvaluateAt(b1, &cp1, &tan1, nullptr);
                    // b1 belongs to the copy, so the contact is found as a point and looked up
                    // again on c1; the caller receives a parameter of its own curve.
                    c1->NearestParam(cp1, &near, contact1);
                    f->EvaluateAt(s, &f0, &d0, nullptr);
                    // The fillet may start at either curve. This test decides which of its ends is
                    // compared with which curve's tangent.
                    const int startsAtC1 = PointsEqualTol(&cp1.x, &f0.x);
                    q->EvaluateAt(b2, &cp2, &tan2, nullptr);
                    c2->NearestParam(cp2, &near, contact2);
                    Point3 f1;
                    f->EvaluateAt(e, &f1, &d1, nullptr);
                    // Turned here and turned back in both tests below, so each curve's tangent
                    // meets the fillet's own running direction at its contact. Opposed directions
                    // give a negative product and set the flag.
                    d1 = d1 * -1.0;
                    *rev1 = Vector3Dot(tan1, startsAtC1 ? d0 : d1 * -1.0) < kBlendZero;
                    *rev2 = Vector3Dot(tan2, startsAtC1 ? d1 * -1.0 : d0) < kBlendZero;
                    // The only place that sets success; a missing copy, no common plane or no
                    // fillet leaves the initial failure status.
                    status = kModelOk;
                }
                delete fillet;
            }
        }
    }
    delete holderP;
    delete holderQ;
    return status;
}

namespace {

// CurveBlend of curve with the temporary spline holder stands for (deleted here on every path).
int BlendWithTemporary(ModelCurve* curve, double t, ApiSpline* temporary, const Point3& pick, double radius,
                       int* rev1, double* contact1, int* rev2, Point3* contact2, Point3* arcPoints) {
    ModelCurve* tc = temporary ? ModelCurveOf(temporary) : nullptr;
    int status = kModelOk;
    // From here on each step runs only while the status is good, without an early return, so the
    // delete at the end is reached. An unusable temporary gives kModelStateRefused, a null curve
    // kModelFailed.
    if (!tc || ApiSplineStatus(temporary) != 0 || tc->HasNoBody()) status = kModelStateRefused;
    double unused = 0.0;
    if (status == kModelOk && !curve) status = kModelFailed;
    if (status == kModelOk) status = curve->CurveStartParam(&unused);
    if (status == kModelOk) {
        Point3 near;
        double tt = 0.0, at = 0.0;
        // The pick chooses the place on the temporary where the search for the fillet starts.
        tc->NearestParam(pick, &near, &tt);
        status = CurveBlend(curve, t, tc, tt, radius, rev1, contact1, rev2, &at, arcPoints);
        // The contact leaves as a point, because a parameter of the temporary has no meaning once
        // that curve is deleted.
        if (status == kModelOk) tc->PointAtParam(at, contact2);
    }
    delete temporary;
    return status;
}

}  // namespace

int CurveBlendWithLine(ModelCurve* curve, double t, const Point3 segment[2], const Point3& pick, double radius,
                       int* rev1, double* contact1, int* rev2, Point3* contact2, Point3* arcPoints) {
    Point3Array points;
    points.Append(segment[0]);
    points.Append(segment[1]);
    // The result may be null; BlendWithTemporary tests for that and also deletes the spline.
    ApiSpline* temporary = ApiSplineFromFitData(points, kSplineOrder, kBlendZero);
    return BlendWithTemporary(curve, t, temporary, pick, radius, rev1, contact1, rev2, contact2, arcPoints);
}

int CurveBlendWithArc(ModelCurve* curve, double t, const CurveArc& arc, const Point3& pick, double radius,
                      int* rev1, double* contact1, int* rev2, Point3* contact2, Point3* arcPoints) {
    // The radius travels as the length of the axis vector: x axis (1,0,0) with radius 5 gives
    // (5,0,0). The x axis must therefore be a unit vector.
    ApiSpline* temporary =
        ApiSplineFromOtherData(arc.centre, arc.normal, arc.xAxis * arc.radius, 1.0, arc.start, arc.end);
    return BlendWithTemporary(curve, t, temporary, pick, radius, rev1, contact1, rev2, contact2, arcPoints);
}

int CurveBlendEntities(ApiEntity* const entities[2], const Point3 picks[2], double radius, int reverse[2],
                       double contact[2], Point3* arcPoints) {
    if (!entities[0] || !entities[1]) return kBlendNotApplicable;
    // m is the place of the first spline or ellipse and o the other place. Results are written at
    // [m] and [o], so they keep the caller's order: a line at 0 and a spline at 1 give m = 1 and o
    // = 0.
    const int m = IsModelCurveObject(entities[0]) ? 0 : IsModelCurveObject(entities[1]) ? 1 : -1;
    if (m < 0) return kBlendNotApplicable;
    const int o = 1 - m;
    ModelCurve* mc = ModelCurveOf(entities[m]);
    ApiEntity* other = entities[o];
    if (!mc) return kBlendNotApplicable;
    Point3 near;
    double tm = 0.0;
    // Tests the curve and also gives tm a valid start value before the pick is looked up.
    if (const int g = mc->CurveStartParam(&tm)) return g;
    mc->NearestParam(picks[m], &near, &tm);

    if (IsModelCurveObject(other)) {
        ModelCurve* oc = ModelCurveOf(other);
        double to = 0.0;
        // A null or identical second curve only skips the lookup; CurveBlend then refuses the
        // pair.
        if (oc && oc != mc && oc->CurveStartParam(&to) == kModelOk) oc->NearestParam(picks[o], &near, &to);
        return CurveBlend(mc, tm, oc, to, radius, &reverse[m], &contact[m], &reverse[o], &contact[o], arcPoints);
    }
    auto* curve = static_cast<ApiCurve*>(other);
    Point3 at;
    int status = kBlendNotApplicable;
    if (IsFilletClass(other, ApiLineClassDesc())) {
        Point3 segment[2];
        ApiLineGetStart(static_cast<ApiLine*>(other), &segment[0]);
        ApiLineGetEnd(static_cast<ApiLine*>(other), &segment[1]);
        status = CurveBlendWithLine(mc, tm, segment, picks[o], radius, &reverse[m], &contact[m], &reverse[o], &at,
                                    arcPoints);
    } else if (IsFilletClass(other, ApiArcClassDesc()) || IsFilletClass(other, ApiCircleClassDesc())) {
        CurveArc arc;
        if (IsFilletClass(other, ApiCircleClassDesc())) {
            const auto* circle = static_cast<const ApiCircle*>(other);
            ApiCircleGetCenter(circle, &arc.centre);
            ApiCircleGetNormal(circle, &arc.normal);
            arc.radius = ApiCircleGetRadius(circle);
            arc.start = kBlendZero;
            arc.end = kFilletFullTurn;
        } else {
            const auto* a = static_cast<const ApiArc*>(other);
            ApiArcGetCenter(a, &arc.centre);
            ApiArcGetNormal(a, &arc.normal);
            arc.radius = ApiArcGetRadius(a);
            arc.start = ApiArcGetStartAngle(a);
            arc.end = ApiArcGetEndAngle(a);
            // An arc across angle zero has an end below its start. Start 5.5 and end 1.0 become
            // 5.5 and 7.2832, a sweep of 1.7832 in the positive direction.
            if (arc.end < arc.start) arc.end += kFilletFullTurn;
        }
        // The centre is in the object system of the normal, while the spline is built in world
        // coordinates like the model curve.
        PointOcsToWorld(&arc.centre, arc.normal);
        if (ExtrusionXAxis(&arc.xAxis, arc.normal) != 0) return kModelFailed;
        status = CurveBlendWithArc(mc, tm, arc, picks[o], radius, &reverse[m], &contact[m], &reverse[o], &at,
                                   arcPoints);
    } else if (IsFilletClass(other, ApiRayClassDesc()) || IsFilletClass(other, ApiConstructionLineClassDesc())) {
        Vector3 direction;
        if (IsFilletClass(other, ApiRayClassDesc()))
            ApiRayGetDirection(static_cast<ApiRay*>(other), &direction);
        else
            ApiConstructionLineGetDirection(static_cast<ApiConstructionLine*>(other), &direction);
        Point3 box[2];
        if (ApiEntityGetExtents(entities[m], box) != 0) return kModelFailed;
        // The box of the model curve is widened to hold the pick, so its diagonal is at least as
        // long as the way from the pick to any point of the box. Indexing from x relies on x, y
        // and z lying one after the other.
        for (int k = 0; k < 3; ++k) {
            (&box[0].x)[k] = std::fmin((&box[0].x)[k], (&picks[o].x)[k]);
            (&box[1].x)[k] = std::fmax((&box[1].x)[k], (&picks[o].x)[k]);
        }
        const double reach = Vector3Length(box[1] - box[0]) * kBlendReachFactor;
        // An endless line has no ends to build a spline from, so a finite piece centred on the
        // pick stands in for it. Its length follows the model curve's size and the pick's distance
        // from it.
        const Point3 segment[2] = {picks[o] - direction * reach, picks[o] + direction * reach};
        status = CurveBlendWithLine(mc, tm, segment, picks[o], radius, &reverse[m], &contact[m], &reverse[o], &at,
                                    arcPoints);
    } else {
        return kBlendNotApplicable;
    }
    // The helpers give the contact on the other curve as a point; here it becomes that curve's own
    // parameter. Two model curves returned earlier with both parameters already set.
    if (status == kModelOk) curve->ParamAtPoint(at, &contact[o]);
    return status;
}

// Either curve may be null, and its point then stays fixed; at least one curve is required. Points
// given for a curve are only starting places. The solver works on spline copies and moves the
// seeds to the tangent points, so the given curves are not handed to it.
int TangentSolve(ModelCurve* first, ModelCurve* second, const Point3 points[2], const Vector3& normal,
                 Point3* out1, Point3* out2, int makeLine) {
    ModelCurve* curves[2] = {first, second};
    ApiCurve* holders[2] = {nullptr, nullptr};
    ModelCurve* copies[2] = {nullptr, nullptr};
    Point3 seeds[2] = {points[0], points[1]};
    double params[2] = {0.0, 0.0};
    int status = kModelOk;
    for (int i = 0; i < 2 && status == kModelOk; ++i) {
        // Without a curve the seed remains exactly the given point.
        if (!curves[i]) continue;
        copies[i] = SplineCopy(curves[i], &holders[i]);
        if (!copies[i]) {
            status = kModelFailed;
            break;
        }
        // Replaces the seed by the nearest point on the copy, so that point and parameter agree
        // when the solver starts.
        copies[i]->NearestParam(points[i], &seeds[i], &params[i]);
    }
    if (status == kModelOk) {
        if (copies[0]) {
            status = KernelSplineTangentPoints(copies[0]->Curve(), &params[0], &seeds[0],
                                                 copies[1] ? copies[1]->Curve() : nullptr, &params[1], &seeds[1],
                                                 normal);
        } else if (copies[1]) {
            // A fixed first point: the wrapper takes the curve first and the point as its second seed.
            status = KernelSplineTangentPoints(copies[1]->Curve(), &params[1], &seeds[1], nullptr, nullptr,
                                                 &seeds[0], normal);
        } else {
            status = kModelFailed;
        }
    }
    // The outputs are written only on success; after a failure the caller's points are as they
    // were.
    if (status == kModelOk) {
        *out1 = seeds[0];
        *out2 = seeds[1];
        if (makeLine) CurrentLineFromPoints(seeds);
    }
    // Deleting a null holder does nothing, so a missing curve or a failed copy needs no case of
    // its own.
    delete holders[0];
    delete holders[1];
    return status;
}

}  // namespace drafter
