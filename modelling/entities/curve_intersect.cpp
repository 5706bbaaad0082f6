// Intersections of a kernel-backed curve: the three primitives (with a segment, a circular arc, another
// model curve), all appending to a HitList, and CurveIntersect, which meets any public entity of the drawing,
// optionally as seen along the normal of a projection plane, and hands back the points in hit order.
#include <cmath>

#include "database/api/api_curve.h"
#include "database/api/api_model_entities.h"
#include "database/core/object_model.h"
#include "foundation/object_base.h"
#include "geometry/transform34.h"
#include "modelling/display/bridge_geometry.h"
#include "modelling/display/plane_fit.h"
#include "modelling/entities/model_curve.h"
#include "modelling/entities/model_region.h"
#include "modelling/kernel/curve_ops.h"

namespace drafter {

namespace {

// Finds where a kernel-backed curve meets segments, arcs, other model curves and whole drawing
// entities. CurveIntersect reduces the other entity to a segment, a model curve or a region,
// brings both sides onto one plane when a projection is asked for, and calls one of the
// IntersectWith primitives, which append to a HitList. A hit carries the parameter on this curve
// first and on the partner second, so a call made with the roles reversed is followed by a swap.
// Entities of other kinds answer for themselves and write straight to the caller's array.
constexpr double kFullTurn = 6.28318530717958647692;

// A null object or one without a class descriptor matches nothing, so callers may test first and
// cast afterwards.
int IsClass(const ApiObject* object, const ClassDescriptor* wanted) {
    const ClassDescriptor* have = object ? object->ClassDesc() : nullptr;
    return have && IsKindOf(have, wanted);
}

// Where the line through p along d meets the plane (normal, d); p itself when they are parallel.
Point3 OntoPlane(const Point3& p, const Vector3& d, const Plane& plane) {
    // IntersectLinePlane works on raw doubles, so x, y and z must lie next to each other in Point3
    // and Vector3. Its result is not tested, which is why out starts as p.
    PlaneRecord record;
    record.normal[0] = plane.normal.x;
    record.normal[1] = plane.normal.y;
    record.normal[2] = plane.normal.z;
    record.d = plane.d;
    Point3 out = p;
    IntersectLinePlane(&out.x, &p.x, &d.x, &record);
    return out;
}

// The object coordinate system of normal to world.
Point3 FromNormal(const Point3& p, const Vector3& normal) {
    Transform34 t;
    TransformFromNormal(&t, &normal);
    Point3 out;
    TransformPointSparse(&out, &p, &t, 1);
    return out;
}

}  // namespace

// A point (segment or arc of no extent) meets the curve when the nearest curve point coincides with it.
static int PointHit(ModelCurve* curve, const Point3& point, HitList* hits, int* count) {
    // The count is written only on a hit; callers must have set it to 0. The partner's parameter
    // is recorded as 0 because something without extent has just one place.
    Point3 nearest;
    double t = 0.0;
    curve->NearestParam(point, &nearest, &t);
    if (PointsEqualTol(&nearest.x, &point.x)) {
        HitListAppend(hits, nearest, t, 0.0);
        *count = 1;
    }
    return kModelOk;
}

// With otherFlag the segment stands for its whole endless line. The unnamed flag, in which
// CurveIntersect passes its extend-this setting, has no effect here.
int ModelCurve::IntersectWithSegment(const Point3& start, const Point3& end, HitList* hits, int* count, int,
                                     int otherFlag, const Vector3* direction) {
    *count = 0;
    if (const int g = Guard()) return g;
    if (PointsEqualTol(&start.x, &end.x)) return PointHit(this, start, hits, count);
    Point3 a = start, b = end;
    // The curve lies inside its box, so cutting the line to that box loses no intersection and
    // gives the kernel finite ends. The widening keeps a box without thickness usable, such as
    // that of a curve lying in z = 0. A line that misses the box is a valid answer with no hits.
    if (otherFlag) {
        Point3 low, high;
        if (const int status = ModelCurveBox(&low, &high)) return status;
        const Vector3 widen(kCurveTolerance, kCurveTolerance, kCurveTolerance);
        int hit = 0;
        SegmentClipToBox(start, end, low - widen, high + widen, &a, &b, &hit, kClipLine);
        if (!hit) return kModelOk;
    }
    // With a direction, hits count only when the curve lies in a plane square to it. A straight
    // curve has no plane of its own, so one is fitted through its two ends and the two segment
    // ends; if all four are collinear, the test is passed.
    if (direction) {
        Point3 base;
        Vector3 normal;
        int kind = PlaneOrLine(&base, &normal);
        if (kind == kCurveStraight) {
            Point3 four[4] = {a, b, {}, {}};
            StartPoint(&four[2]);
            EndPoint(&four[3]);
            const int fit = PlaneFitPoints(4, four, &base, &normal);
            kind = fit == kPlaneFitPlanar      ? kCurvePlanar
                   : fit == kPlaneFitCollinear ? kCurveStraight
                                               : kCurveNoPlane;
        }
        if (kind == kCurveNoPlane) return kModelOk;
        // The normal may point either way: a dot product of 1 or -1 gives 0 here and passes, while
        // 0.5 gives 0.5 and is rejected.
        if (kind == kCurvePlanar &&
            std::fabs(std::fabs(Vector3Dot(normal, *direction)) - 1.0) > kCurveTolerance)
            return kModelOk;
    }
    *count = KernelCurveLineIntersections(Curve(), a, b, hits, direction);
    return kModelOk;
}

int ModelCurve::IntersectWithArc(const CurveArc& arc, HitList* hits, int* count, int, int otherFlag) {
    *count = 0;
    if (const int g = Guard()) return g;
    // An x axis of no length marks an arc that has shrunk to its centre.
    if (Vector3Dot(arc.xAxis, arc.xAxis) <= kCurveTolerance) return PointHit(this, arc.centre, hits, count);
    // The extension runs on from the arc's own start, so angles inside the arc keep their values:
    // a start of 1.0 gives an end of about 7.283.
    const double end = otherFlag ? arc.start + kFullTurn : arc.end;
    *count = KernelCurveArcIntersections(Curve(), arc.centre, arc.normal, arc.xAxis, arc.radius, arc.start,
                                         end, hits);
    return kModelOk;
}

int ModelCurve::IntersectWithModelCurve(ModelCurve* other, HitList* hits, int* count, int, int otherFlag) {
    *count = 0;
    if (const int g = Guard()) return g;
    if (!other || other->HasNoBody()) return kModelStateRefused;
    if (!otherFlag) {
        *count = KernelCurveIntersections(Curve(), other->Curve(), hits);
        return kModelOk;
    }
    // The other curve extends itself (an ellipse widens to its full turn); its parameters come first in
    // the hits it appends, so they are exchanged afterwards.
    const int first = hits->count;
    // Passing 0 as the last flag makes the inner call take the direct kernel path, so the exchange
    // of roles happens once.
    const int status = other->IntersectWithModelCurve(this, hits, count, 1, 0);
    // Only the hits added by this call are exchanged; those already in the caller's list keep
    // their order of parameters.
    if (hits->count > first) HitListSwapParams(hits, first, hits->count - 1);
    return status;
}

// Points are appended to out and existing entries stay. The temporaries made on the way are owned
// here, so an early return has to delete those already made.
int ModelCurve::CurveIntersect(const ApiEntity* other, int extend, const Plane* plane, Point3Array* out) {
    if (const int g = Guard()) return g;
    HitList hits;
    const int thisFlag = (extend == kExtendThis || extend == kExtendBoth) ? 1 : 0;
    int otherFlag = (extend == kExtendOther || extend == kExtendBoth) ? 1 : 0;
    const ApiObject* self = Entity()->PublicObject();

    // Projection set-up: a curve that is not planar, or is seen edge-on, is worked on as a spline W.
    int planar = 0, edgeOn = 0;
    Plane target;
    ModelCurve* working = this;
    ApiCurve* converted = nullptr;
    if (plane) {
        Point3 base;
        Vector3 normal;
        planar = PlaneOrLine(&base, &normal) == kCurvePlanar;
        // A dot product near 0 means the viewing direction lies within the curve's plane. Lines
        // along it then have no single meeting point with that plane, so the given plane is used
        // as the target instead.
        edgeOn = planar && std::fabs(Vector3Dot(normal, plane->normal)) <= kCurveTolerance;
        if (!planar || edgeOn) {
            target = *plane;
            // A spline is used as it stands; another kind is converted. The converted spline must
            // live until the end, because the hit parameters are evaluated on it.
            if (!IsClass(self, ApiSplineClassDesc()) && self && self->ClassDesc()) {
                converted = ToSpline();
                working = converted ? ModelCurveOf(converted) : nullptr;
                if (!working) {
                    delete converted;
                    return kModelFailed;
                }
            }
        } else {
            // A planar curve seen at an angle stays where it is, and only the other entity is
            // moved into its plane.
            target = PlaneFromPointNormal(base, normal);
        }
    }
    if (!other) {
        delete converted;
        return kModelFailed;
    }

    // What the other entity is: another model curve O, a segment, or an entity that answers itself.
    ModelCurve* o = nullptr;
    // Owns the ellipse that stands in for a circle or arc. The pointer o refers to its curve, so
    // it is deleted only after the intersection.
    ApiEllipse* temporary = nullptr;
    int segment = 0, rayClip = 0;
    Point3 a, b;
    int status = kModelOk;
    int region = 0;
    if (IsClass(other, ApiRegionClassDesc())) {
        // The region meets the curve itself (the working spline when seen edge-on), with its own
        // parameters first: exchanged afterwards.
        ModelCurve* with = edgeOn ? working : this;
        const int first = hits.count;
        status = RegionIntersectHits(const_cast<ApiEntity*>(other), with->Curve(), plane, &hits, thisFlag, 0, 0);
        if (hits.count > first) HitListSwapParams(&hits, first, hits.count - 1);
        region = 1;
    } else if (IsClass(other, ApiEllipseClassDesc()) || IsClass(other, ApiSplineClassDesc())) {
        o = ModelCurveOf(other);
    } else if (IsClass(other, ApiCircleClassDesc()) || IsClass(other, ApiArcClassDesc())) {
        Point3 centre;
        Vector3 normal;
        // A circle keeps these default angles; an arc overwrites them.
        double radius = 0.0, start = 0.0, end = kFullTurn;
        if (IsClass(other, ApiCircleClassDesc())) {
            const auto* circle = static_cast<const ApiCircle*>(other);
            ApiCircleGetCenter(circle, &centre);
            ApiCircleGetNormal(circle, &normal);
            radius = ApiCircleGetRadius(circle);
        } else {
            const auto* arc = static_cast<const ApiArc*>(other);
            ApiArcGetCenter(arc, &centre);
            ApiArcGetNormal(arc, &normal);
            radius = ApiArcGetRadius(arc);
            start = ApiArcGetStartAngle(arc);
            end = ApiArcGetEndAngle(arc);
        }
        Vector3 axis;
        // A ratio of 1.0 with a major axis of length radius makes the ellipse a circle. The centre
        // is converted to world first, because circles and arcs keep it in the frame of their
        // normal.
        if (ExtrusionXAxis(&axis, normal) == 0)
            temporary = ApiEllipseCreate(FromNormal(centre, normal), normal, axis * radius, 1.0, start, end);
        if (temporary && ApiEllipseStatus(temporary) != 0) {
            delete temporary;
            temporary = nullptr;
        }
        o = temporary ? ModelCurveOf(temporary) : nullptr;
        if (!o) {
            delete temporary;
            delete converted;
            return kModelFailed;
        }
    } else if (IsClass(other, ApiLineClassDesc())) {
        ApiLineGetStart(static_cast<const ApiLine*>(other), &a);
        ApiLineGetEnd(static_cast<const ApiLine*>(other), &b);
        segment = 1;
    } else if (IsClass(other, ApiConstructionLineClassDesc())) {
        Vector3 d;
        ApiConstructionLineGetBasePoint(static_cast<const ApiConstructionLine*>(other), &a);
        ApiConstructionLineGetDirection(static_cast<const ApiConstructionLine*>(other), &d);
        b = a + d;
        segment = 1;
        // Two points fix the line, and the forced flag makes the segment primitive treat it as
        // endless whatever the caller asked for.
        otherFlag = 1;
    } else if (IsClass(other, ApiRayClassDesc())) {
        Vector3 d;
        ApiRayGetBasePoint(static_cast<const ApiRay*>(other), &a);
        ApiRayGetDirection(static_cast<const ApiRay*>(other), &d);
        b = a + d;
        segment = 1;
        // An extended ray is met as a whole line. Otherwise b only gives the direction, and the
        // ray is cut to the curve's box further down.
        rayClip = !otherFlag;
    } else {
        // The roles change: the other entity meets this curve with the modes seen from its side.
        delete converted;
        // Extending this curve is extending the other one as seen from its side; both and neither
        // stay the same.
        const int swapped = extend == kExtendThis    ? kExtendOther
                            : extend == kExtendOther ? kExtendThis
                                                     : extend;
        const auto* selfEntity = static_cast<const ApiEntity*>(KindCast(self, ApiEntityClassDesc()));
        if (!selfEntity) return kModelFailed;
        const int first = out->Count();
        const int answer = plane ? ApiEntityIntersectWith(other, selfEntity, swapped, plane, out, 0, 0)
                                 : ApiEntityIntersectWith(other, selfEntity, swapped, out, 0, 0);
        if (answer != kModelOk || !plane) return answer;
        // The new points are brought back to this curve along the plane's normal: by nearest point
        // if it is not planar or is seen edge-on, else by moving them into its plane. Points
        // before first belong to the caller.
        for (int i = first; i < out->Count(); ++i) {
            Point3 moved = out->Get(i);
            if (!planar || edgeOn) {
                if (const int s = CurveNearestPoint(out->Get(i), plane->normal, &moved, 0)) return s;
            } else {
                moved = OntoPlane(moved, plane->normal, target);
            }
            out->Set(i, moved);
        }
        return answer;
    }
    if (!o && !segment && !region) {
        delete converted;
        return kModelStateRefused;
    }

    // Seen along the projection plane's normal: both sides are brought onto the target plane.
    ApiCurve* projectedOther = nullptr;
    ApiCurve* projectedThis = nullptr;
    if (plane && !region) {
        if (o) {
            projectedOther = o->ProjectedCurve(target, &plane->normal);
            o = projectedOther ? ModelCurveOf(projectedOther) : nullptr;
            if (projectedOther && !o) {
                // A projection that came back as a line is met as its segment.
                ApiCurveStartPoint(projectedOther, &a);
                ApiCurveEndPoint(projectedOther, &b);
                segment = 1;
                delete projectedOther;
                projectedOther = nullptr;
            } else if (!projectedOther) {
                status = kModelFailed;
            }
        }
        // A line running along the normal collapses here: (1,2,0) and (1,2,1) seen along z both
        // become (1,2,0) on z = 0, and the segment primitive then treats them as a single point.
        if (segment) {
            a = OntoPlane(a, plane->normal, target);
            b = OntoPlane(b, plane->normal, target);
        }
        // From here on a failure is kept in status instead of returned, so that the deletions
        // below still run.
        if (status == kModelOk && (!planar || edgeOn)) {
            projectedThis = working->ProjectedCurve(target, nullptr);
            working = projectedThis ? ModelCurveOf(projectedThis) : nullptr;
            if (!working) status = kModelFailed;
        }
    }
    ModelCurve* meeting = (plane && (!planar || edgeOn)) ? working : this;
    if (status == kModelOk && !region) {
        int count = 0;
        if (o) {
            status = meeting->IntersectWithModelCurve(o, &hits, &count, thisFlag, otherFlag);
        } else {
            int hit = 1;
            // rayClip implies otherFlag is 0, so the clipped piece is met as a plain segment. A
            // ray that misses the box leaves status ok and no hits.
            if (rayClip) {
                Point3 low, high;
                status = meeting->ModelCurveBox(&low, &high);
                if (status == kModelOk) SegmentClipToBox(a, b, low, high, &a, &b, &hit, kClipRay);
            }
            if (status == kModelOk && hit)
                status = meeting->IntersectWithSegment(a, b, &hits, &count, thisFlag, otherFlag, nullptr);
        }
    }
    delete projectedOther;
    delete projectedThis;
    delete temporary;
    // Checked once after all the appending, so an incomplete list is reported as out of memory and
    // not handed on.
    if (status == kModelOk && HitListFailed(&hits)) status = kModelNoMemory;
    if (status == kModelOk) {
        ModelCurve* evaluator = converted ? ModelCurveOf(converted) : this;
        for (int i = 0; i < hits.count; ++i) {
            const HitRecord* hit = HitListAt(&hits, i);
            Point3 p = hit->point;
            // These hits lie on the projected curve. Evaluating their parameter on the curve
            // before projection lifts them back, which relies on the projection keeping the
            // parameters. The converted spline is used where there is one, since the parameters
            // are its own.
            if (plane && (!planar || edgeOn)) {
                evaluator->EvaluateAt(hit->paramThis, &p, nullptr, nullptr);
            } else if (plane && region) {
                p = OntoPlane(p, plane->normal, target);
            }
            out->Append(p);
        }
    }
    delete converted;
    return status;
}

}  // namespace drafter
