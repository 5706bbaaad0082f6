// Curve, edge and ellipse operations over Open CASCADE curves.
#include "modelling/kernel/curve_ops.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <ChFi2d_FilletAPI.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepGProp.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <BndLib_Add3dCurve.hxx>
#include <Extrema_LocateExtPC.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GProp_GProps.hxx>
#include <Geom2dAPI_InterCurveCurve.hxx>
#include <Geom2d_Curve.hxx>
#include <GeomAPI.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <GeomConvert.hxx>
#include <GeomConvert_CompCurveToBSplineCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BezierCurve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Line.hxx>
#include <Geom_OffsetCurve.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <IntRes2d_IntersectionPoint.hxx>
#include <IntTools_CommonPrt.hxx>
#include <IntTools_EdgeEdge.hxx>
#include <Precision.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Ax2.hxx>
#include <gp_Pln.hxx>

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/format.h"
#include "foundation/message_file.h"
#include "geometry/scalar_math.h"
#include "geometry/tolerance.h"
#include "modelling/display/body_queries.h"
#include "modelling/display/bridge_geometry.h"
#include "modelling/display/plane_fit.h"
#include "modelling/kernel/kernel_internal.h"
#include "modelling/kernel/spline_ops.h"

namespace drafter {
namespace kernel_detail {

// Brings a parameter of the edge's direction into start..end. A periodic curve is moved by whole
// periods: with a range of 0 to 1 on a circle, 7 becomes about 0.717. A value in the part of the
// period that the edge does not cover stays outside: 3 stays 3, because one period less would fall
// below start. So callers cannot take the answer to lie within the range.
double CurveView::IntoRange(double t) const {
    if (periodic && period > 0.0) {
        while (t < start - kCurvePointTolerance) t += period;
        while (t > end + kCurvePointTolerance && t - period >= start - kCurvePointTolerance) t -= period;
        return t;
    }
    // Splines and Bezier curves stop at the edge's ends, so a parameter a little past an end is
    // read at that end. The other curves that are not periodic, such as lines, pass through
    // unchanged and may be evaluated beyond the edge.
    if (basis->IsKind(STANDARD_TYPE(Geom_BSplineCurve)) || basis->IsKind(STANDARD_TYPE(Geom_BezierCurve)))
        return std::clamp(t, start, end);
    return t;
}

// Fills the view that nearly every operation here starts from. It answers false for an entity
// without an edge, an edge with a null shape, an edge without a 3D curve, or a kernel failure;
// fields set before the failure keep their values, so the view must not be used then.
bool CurveViewOf(KernelEntity* entity, CurveView* v) {
    KernelEntity* edge = CurveBodyEdge(entity);
    if (!edge || edge->kind != kKernelKindEdge || edge->shape.IsNull()) return false;
    bool ok = false;
    KernelTrap("curve of edge", [&](KernelStatus*) {
        v->edge = edge;
        v->shape = TopoDS::Edge(edge->shape);
        v->curve = BRep_Tool::Curve(v->shape, v->first, v->last);
        if (v->curve.IsNull()) return;
        v->basis = v->curve;
        // Trims may be nested, so they are peeled until the underlying curve shows. The type tests
        // on basis would otherwise see a trimmed curve and miss the spline inside it.
        while (v->basis->IsKind(STANDARD_TYPE(Geom_TrimmedCurve)))
            v->basis = Handle(Geom_TrimmedCurve)::DownCast(v->basis)->BasisCurve();
        v->reversed = v->shape.Orientation() == TopAbs_REVERSED;
        // A reversed edge is given negated parameters with its bounds swapped, so that start stays
        // below end and the parameter grows the way the edge runs. A curve range of 1 to 3 becomes
        // -3 to -1: the edge starts at curve parameter 3 and ends at 1.
        v->start = v->reversed ? -v->last : v->first;
        v->end = v->reversed ? -v->first : v->last;
        v->periodic = v->curve->IsPeriodic();
        v->period = v->periodic ? v->curve->Period() : 0.0;
        ok = true;
    });
    return ok;
}

}  // namespace kernel_detail

namespace kd = kernel_detail;

namespace {

// The hits and the tangent test of the intersections.
constexpr double kHitEndTolerance = 1e-6;
// The largest sine of the angle between two directions that still counts as tangent. RelationOf
// scales it by both vector lengths, so the speed of either parametrisation does not matter.
constexpr double kTangentSine = 1e-6;
// The accuracy of the length and parameter-at-length integrations.
constexpr double kLengthAccuracy = 1e-10;

const char* Text(int group, int item, const char* fallback) {
    return MsgTextOr(group, item, fallback);
}

// The text goes through "%s", so a percent sign in a message is printed as it is and not read as a
// format.
void Say(int item, const char* fallback) {
    ConsolePrint("%s", Text(kCurveMessageGroup, item, fallback));
}

// Runs f inside a kernel trap and answers whether it ended without a kernel error. A plain return
// inside f counts as success. A caller that leaves early must therefore either throw
// Standard_Failure to get false, or keep a flag of its own such as found or joined.
template <class F>
bool Trapped(const char* name, F&& f) {
    return KernelTrap(name, [&](KernelStatus*) { f(); }).code == kKernelOk;
}

Vector3 V3(const gp_Vec& v) {
    return Vector3(v.X(), v.Y(), v.Z());
}

double Len(const Vector3& v) {
    return std::sqrt(Vector3Dot(v, v));
}

// A zero vector gives a zero vector and not a division by zero. Dot products with it are then 0,
// which callers such as KernelTangentSide read as no direction.
Vector3 Unit(const Vector3& v) {
    const double l = Len(v);
    return l > 0.0 ? v * (1.0 / l) : Vector3();
}

// A standalone edge, or with wrap a wire body of it.
KernelEntity* EntityOf(const TopoDS_Edge& edge, int wrap) {
    // Wire() throws when the wire could not be made, so the calls of this function stand inside a
    // kernel trap.
    if (!wrap) return new KernelEntity(kKernelKindEdge, nullptr, edge);
    return KernelBodyEntity(kd::BodyNew(BRepBuilderAPI_MakeWire(edge).Wire()));
}

// The curve entity's curve over its edge range, running as the edge does.
Handle(Geom_Curve) EdgeCurveAlong(const kd::CurveView& v) {
    // The trim comes before the reversal because first and last are parameters of the curve as
    // stored; after a reversal they would name other points. Reversed() gives a new curve, so the
    // edge's own curve keeps its direction.
    Handle(Geom_Curve) trimmed = new Geom_TrimmedCurve(v.curve, v.first, v.last);
    if (v.reversed) trimmed = trimmed->Reversed();
    return trimmed;
}

// An ellipse (a circle for ratio 1) with ratio at most 1: a larger ratio swaps the axes, and the curve
// parameters of its points move by a quarter turn back (returned in shift).
Handle(Geom_Curve)
    EllipseCurve(const Point3& centre, const Vector3& normal, Vector3 major, double ratio, double* shift) {
    *shift = 0.0;
    // The kernel's ellipse refuses a minor radius larger than its major one. Example with normal
    // z: major (2,0,0) and ratio 1.5 become major (0,3,0) and ratio 2/3. The point (2,0,0), at
    // parameter 0 before, now lies at minus a quarter turn, which is the shift a caller must add
    // to both ends of its range.
    if (ratio > kEllipseRatioLimit) {
        major = Vector3Cross(Unit(normal), major) * ratio;
        ratio = 1.0 / ratio;
        *shift = -QuarterTurn;
    }
    return kd::EllipseOf(centre, normal, major, ratio);
}

// A working copy of an ellipse: EllipseOf reads it, the setters change one or two fields, and
// EllipseWrite puts it back. The length of major is the major radius, and ratio times that length
// is the minor radius.
struct EllipseFields {
    Point3 centre;
    Vector3 normal, major;
    double ratio = 0.0;
};

// Reads the view first, since the curve data is taken from the edge found there. Any kind of curve
// other than an ellipse gives false with f untouched, and that is how the ellipse operations below
// refuse other curves.
bool EllipseOf(KernelEntity* curve, kd::CurveView* v, EllipseFields* f) {
    if (!kd::CurveViewOf(curve, v)) return false;
    KernelEdgeCurve c;
    if (KernelEdgeCurveOf(v->edge, &c) != kModelOk || c.kind != kKernelCurveEllipse) return false;
    f->centre = c.centre;
    f->normal = c.normal;
    f->major = c.majorAxis;
    f->ratio = c.ratio;
    return true;
}

// Puts the ellipse of f in place of the edge's curve over the old range (re-trimmed). 0 or 150.
int EllipseWrite(const kd::CurveView& v, const EllipseFields& f) {
    // The range moves with the axes when they are swapped, so the arc covers the same stretch of
    // the ellipse. The new edge is made before the old one is replaced: if making it throws, the
    // edge stays as it was.
    const bool ok = Trapped("edit ellipse", [&] {
        double shift = 0.0;
        Handle(Geom_Curve) curve = EllipseCurve(f.centre, f.normal, f.major, f.ratio, &shift);
        kd::EdgeReplace(v.edge, kd::EdgeOnRange(curve, v.first + shift, v.last + shift, Precision::Confusion()));
    });
    return ok ? kModelOk : kModelFailed;
}

// One hit of two curves, in curve parameters.
struct RawHit {
    gp_Pnt point;
    double u1 = 0.0, u2 = 0.0;
};

// Collects the common parts of two edges in the raw parameters of their curves. A crossing or
// touch gives one hit, an overlap gives two. False means that the kernel failed; true with no hits
// means that the edges do not meet. After a failure the list may hold some hits, and AppendHits
// drops them.
bool EdgeHits(const TopoDS_Edge& a, const TopoDS_Edge& b, std::vector<RawHit>* hits) {
    return Trapped("intersect curves", [&] {
        IntTools_EdgeEdge intersector(a, b);
        intersector.Perform();
        if (!intersector.IsDone()) throw Standard_Failure("the intersection failed");
        double f1, l1, f2, l2;
        Handle(Geom_Curve) c1 = BRep_Tool::Curve(a, f1, l1);
        Handle(Geom_Curve) c2 = BRep_Tool::Curve(b, f2, l2);
        // The seam test further down compares points and not parameters: on a full circle the seam
        // is met at 0 and at a full turn, two parameters far apart for one point. It runs only
        // when one of the edges is closed, so hits of two open edges are not merged.
        const bool seamed = BRep_Tool::IsClosed(a) || BRep_Tool::IsClosed(b);
        const IntTools_SequenceOfCommonPrts& parts = intersector.CommonParts();
        for (int i = 1; i <= parts.Length(); ++i) {
            const IntTools_CommonPrt& part = parts(i);
            if (part.Type() == TopAbs_VERTEX) {
                RawHit hit;
                hit.u1 = part.VertexParameter1();
                hit.u2 = part.VertexParameter2();
                hit.point = c1->Value(hit.u1);
                // A closed edge is met at its seam from both of its ends: one hit there.
                if (seamed && std::any_of(hits->begin(), hits->end(), [&](const RawHit& h) {
                        return h.point.Distance(hit.point) <= kHitEndTolerance;
                    }))
                    continue;
                hits->push_back(hit);
            } else if (part.Type() == TopAbs_EDGE) {
                // An overlap: its two ends.
                double r0, r1;
                // The range is known on the first edge only. The parameter on the second curve
                // comes from projecting the overlap's end onto it, within that edge's own range.
                part.Range1(r0, r1);
                for (double u : {r0, r1}) {
                    RawHit hit;
                    hit.u1 = u;
                    hit.point = c1->Value(u);
                    GeomAPI_ProjectPointOnCurve project(hit.point, c2, f2, l2);
                    hit.u2 = project.NbPoints() > 0 ? project.LowerDistanceParameter() : f2;
                    hits->push_back(hit);
                }
            }
        }
    });
}

// The relation of a hit to one curve: at its end, tangent to the other, or crossing.
int RelationOf(const Handle(Geom_Curve) & curve, double first, double last, double u, const gp_Vec& other) {
    // The end test comes first, so a hit that is both at an end and tangent is reported as at the
    // end. It measures distance in space, so on a closed curve the seam counts as an end whichever
    // of its two parameters the hit carries.
    const gp_Pnt p = curve->Value(u);
    if (p.Distance(curve->Value(first)) <= kHitEndTolerance ||
        p.Distance(curve->Value(last)) <= kHitEndTolerance)
        return kRelationAtEnd;
    gp_Pnt q;
    gp_Vec d;
    curve->D1(u, q, d);
    // The length of the cross product is the sine of the angle times both lengths, and it is the
    // same for opposite directions, so curves that touch while running against each other are
    // tangent too. A derivative of zero length skips this test and the hit counts as a crossing.
    if (d.Magnitude() > 0.0 && other.Magnitude() > 0.0 &&
        d.Crossed(other).Magnitude() <= kTangentSine * d.Magnitude() * other.Magnitude())
        return kRelationTangent;
    return kRelationCross;
}

// The derivative follows the curve and ignores the edge's orientation. That is enough for
// RelationOf, which does not depend on the sign of this vector.
gp_Vec TangentAt(const TopoDS_Edge& e, double u) {
    double f, l;
    Handle(Geom_Curve) c = BRep_Tool::Curve(e, f, l);
    gp_Pnt p;
    gp_Vec d;
    c->D1(u, p, d);
    return d;
}

// Intersects the curve of v with the auxiliary edge and appends the hits (parameters: along v's edge,
// the auxiliary edge's own); sides: with a unit in-plane direction, the side codes of each hit.
int AppendHits(const kd::CurveView& v, const TopoDS_Edge& other, HitList* hits, const Vector3* sides,
               bool withFlags, const kd::CurveView* otherView) {
    // Works in one of three ways: with flags, both curves get the pair of end marks; with sides,
    // the first curve gets a code for before and after the hit; with neither, the hit carries no
    // extra codes. Flags take precedence over sides. The answer is the number of hits appended.
    std::vector<RawHit> raw;
    if (!EdgeHits(v.shape, other, &raw)) return 0;
    double f2, l2;
    Handle(Geom_Curve) c2 = BRep_Tool::Curve(other, f2, l2);
    int count = 0;
    for (const RawHit& hit : raw) {
        const double t = v.IntoRange(v.FromCurve(hit.u1));
        // Without a view of the other edge its raw parameter is passed on: for the segment of
        // KernelCurveLineIntersections the distance from its start, for the arc of
        // KernelCurveArcIntersections the angle from the major direction.
        const double s = otherView ? otherView->IntoRange(otherView->FromCurve(hit.u2)) : hit.u2;
        const int code1 = RelationOf(v.curve, v.first, v.last, hit.u1, TangentAt(other, hit.u2));
        const int code2 = RelationOf(c2, f2, l2, hit.u2, TangentAt(v.shape, hit.u1));
        std::int32_t extra[2] = {0, 0};
        const std::int32_t* extraThis = nullptr;
        const std::int32_t* extraOther = nullptr;
        if (withFlags) {
            // The first slot tells of the first curve's end and the second slot of the other
            // curve's. Both sides of the hit receive the same pair.
            extra[0] = code1 == kRelationAtEnd ? kHitAtEnd : 0;
            extra[1] = code2 == kRelationAtEnd ? kHitAtEnd : 0;
            extraThis = extraOther = extra;
        } else if (sides) {
            // Looks a small margin before and after the hit. At the start of a closed edge with
            // range 0 to a full turn, "before" is taken just below the full turn, so the curve is
            // followed across its seam. An open edge has nothing beyond its end and gets
            // kSideAtEnd there.
            const bool closed = KernelEdgeFlagQuery(v.edge) == 1;
            const double m = kCurveSideMargin;
            if (t - m < v.start)
                extra[0] = closed ? KernelTangentSide(1, v.edge, t, v.end - m, code1, *sides) : kSideAtEnd;
            else
                extra[0] = KernelTangentSide(1, v.edge, t, t - m, code1, *sides);
            if (t + m > v.end)
                extra[1] = closed ? KernelTangentSide(2, v.edge, t, v.start + m, code1, *sides) : kSideAtEnd;
            else
                extra[1] = KernelTangentSide(2, v.edge, t, t + m, code1, *sides);
            extraThis = extra;
        }
        // A list that refuses a hit ends the loop. Hits appended earlier stay in the list and are
        // counted in the answer.
        if (HitListAppend(hits, Point3(hit.point.X(), hit.point.Y(), hit.point.Z()), t, s, extraThis,
                          extraOther) != kModelOk)
            break;
        ++count;
    }
    return count;
}

}  // namespace

// --- Edges ---------------------------------------------------------------------------------------------

KernelEntity* KernelLineEdge(const Point3& a, const Point3& b, int wrap) {
    // Stays null unless the trapped block reaches its last step, so equal ends, a kernel error and
    // a wire that could not be made all answer null.
    KernelEntity* out = nullptr;
    const KernelStatus status = KernelTrap("line edge", [&](KernelStatus* s) {
        BRepBuilderAPI_MakeEdge make(kd::Pnt(a), kd::Pnt(b));
        // Coincident ends are reported through the trap's status and not by a throw. The status
        // then differs from kKernelOk, which the return below tests.
        if (!make.IsDone()) {
            *s = kd::NotDone("the ends of the line meet");
            return;
        }
        out = EntityOf(make.Edge(), wrap);
    });
    return status.code == kKernelOk ? out : nullptr;
}

// Makes an elliptical arc from start to end, in radians from the major axis and counter-clockwise
// about normal. It answers null for a normal or major axis of no length, an empty range, a ratio
// within the tolerance of zero, or axes that are not perpendicular. A ratio above 1 is accepted,
// since EllipseCurve swaps the axes.
KernelEntity* KernelArcEdge(const Point3& centre, const Vector3& normal, const Vector3& major, double ratio,
                            double start, double end, int wrap) {
    const double tol = kCurvePointTolerance;
    if (Vector3Dot(normal, normal) <= tol * tol || Vector3Dot(major, major) <= tol * tol ||
        std::fabs(end - start) <= tol || ratio <= tol)
        return nullptr;
    // A sweep of more than one turn is cut to one turn. An end below the start is lifted by whole
    // turns: 350 to 10 degrees becomes 350 to 370, and 800 to 10 degrees becomes 800 to 1090.
    if (end - start > FullTurn) end = start + FullTurn;
    if (end < start) end += FullTurn * std::ceil((start - end) / FullTurn);
    // Both vectors have unit length here, so the product is the cosine of their angle and the
    // tolerance does not depend on the ellipse's size.
    if (std::fabs(Vector3Dot(Unit(major), Unit(normal))) >= tol) return nullptr;
    TopoDS_Edge edge;
    // The edge and the wire are made in separate traps so that each failure has its own message.
    KernelStatus status = KernelTrap("ellipse edge", [&](KernelStatus*) {
        double shift = 0.0;
        Handle(Geom_Curve) curve = EllipseCurve(centre, Unit(normal), major, ratio, &shift);
        edge = kd::EdgeOnRange(curve, start + shift, end + shift, Precision::Confusion());
    });
    if (!KernelStatusOk(status, Text(kCurveMessageGroup, 1, "The elliptical edge could not be made.\n")))
        return nullptr;
    KernelEntity* out = nullptr;
    status = KernelTrap("ellipse wire", [&](KernelStatus*) { out = EntityOf(edge, wrap); });
    if (!KernelStatusOk(status,
                        Text(kCurveMessageGroup, 2, "The elliptical edge could not be made into a wire.\n")))
        return nullptr;
    if (wrap) KernelEllipseNormalize(out);
    return out;
}

// --- Queries -------------------------------------------------------------------------------------------

void KernelCurveRange(KernelEntity* curve, double* start, double* end) {
    *start = *end = 0.0;
    // Both bounds stay 0 when the entity has no curve. For a reversed edge they are the negated
    // values of the view, the same parameters that KernelCurveEval and KernelSetEdgeRange take.
    kd::CurveView v;
    if (!kd::CurveViewOf(curve, &v)) return;
    *start = v.start;
    *end = v.end;
}

// Undoes the mapping of CurveViewOf before the ends are moved. On a reversed edge with curve range
// 1 to 3, whose own range is -3 to -1, a new range of -2 to -1 sets the curve range to 1 to 2.
int KernelSetEdgeRange(KernelEntity* curve, double start, double end) {
    kd::CurveView v;
    if (!kd::CurveViewOf(curve, &v)) return kModelFailed;
    const double s = v.reversed ? -end : start;
    const double e = v.reversed ? -start : end;
    return EdgeMoveEnds(v.edge, s, e);
}

// Moves one end: the start when which is 0, the end for any other value. The other end is taken
// from the edge as it stands now, so two calls in a row build on each other.
int KernelSetEdgeParam(KernelEntity* curve, int which, double t) {
    kd::CurveView v;
    if (!kd::CurveViewOf(curve, &v)) return kModelFailed;
    return which == 0 ? KernelSetEdgeRange(curve, t, v.end) : KernelSetEdgeRange(curve, v.start, t);
}

// Evaluates at a parameter of the edge's direction; d1 and d2 may be null, point may not.
// IntoRange runs first, so a spline asked beyond its end answers the end point while a line
// carries on past it.
int KernelCurveEval(KernelEntity* curve, double t, Point3* point, Vector3* d1, Vector3* d2) {
    kd::CurveView v;
    if (!kd::CurveViewOf(curve, &v)) return kModelFailed;
    const bool ok = Trapped("evaluate curve", [&] {
        gp_Pnt p;
        gp_Vec v1, v2;
        v.curve->D2(v.ToCurve(v.IntoRange(t)), p, v1, v2);
        *point = kd::P3(p);
        // On a reversed edge the parameter is the negated curve parameter, so the first derivative
        // changes sign. The second derivative changes sign twice and stays as it is.
        if (d1) *d1 = V3(v.reversed ? -v1 : v1);
        if (d2) *d2 = V3(v2);
    });
    return ok ? kModelOk : kModelFailed;
}

// Fails where the first derivative has practically no length, as a spline can have where poles
// coincide, because there is no direction to give. The output is left untouched then.
int KernelCurveEvalDir(KernelEntity* curve, double t, Vector3* direction) {
    Point3 p;
    Vector3 d1;
    if (KernelCurveEval(curve, t, &p, &d1) != kModelOk) return kModelFailed;
    const double l = Len(d1);
    if (l <= kCurvePointTolerance) return kModelFailed;
    *direction = d1 * (1.0 / l);
    return kModelOk;
}

int KernelEdgeEnds(KernelEntity* curve, Point3* start, Point3* end) {
    kd::CurveView v;
    if (!kd::CurveViewOf(curve, &v)) return kModelFailed;
    const bool ok = Trapped("edge ends", [&] {
        TopoDS_Vertex v1, v2;
        // With the last argument true the vertices come in the edge's own direction, so v1 is the
        // start of a reversed edge too. An edge without a vertex at an end falls back to the curve
        // at the view's bound, which follows the same direction.
        TopExp::Vertices(v.shape, v1, v2, Standard_True);
        *start = kd::P3(v1.IsNull() ? v.curve->Value(v.ToCurve(v.start)) : BRep_Tool::Pnt(v1));
        *end = kd::P3(v2.IsNull() ? v.curve->Value(v.ToCurve(v.end)) : BRep_Tool::Pnt(v2));
    });
    return ok ? kModelOk : kModelFailed;
}

double KernelCurveLengthBetween(KernelEntity* curve, double a, double b) {
    kd::CurveView v;
    if (!kd::CurveViewOf(curve, &v)) return 0.0;
    const double tol = kCurvePointTolerance;
    // Limits in falling order, or outside the edge by more than the tolerance, give 0. An entity
    // without a curve and a failed integration give 0 as well, so 0 does not prove that the
    // stretch is empty.
    if (a > b || a < v.start - tol || b > v.end + tol) return 0.0;
    double length = 0.0;
    Trapped("curve length", [&] {
        GeomAdaptor_Curve adaptor(v.curve);
        // On a reversed edge a rising pair a, b becomes a falling pair of curve parameters, so the
        // two are put in order before the integration.
        const double u = v.ToCurve(a), w = v.ToCurve(b);
        length = GCPnts_AbscissaPoint::Length(adaptor, std::min(u, w), std::max(u, w), kLengthAccuracy);
    });
    return length;
}

// Walks query->length along the edge from query->parameter; a negative length walks back. On a
// line with range 0 to 10, parameter 3 and length 4 give 7 and the answer 1. Length 9 is more than
// the 7 left, so the result is the end, 10, and the answer 0. With an answer of 0 the result is
// set only in that case.
int KernelParamAtLength(KernelLengthQuery* query) {
    kd::CurveView v;
    if (!kd::CurveViewOf(query->curve, &v)) return 0;
    int found = 0;
    Trapped("parameter at length", [&] {
        // In the curve's own direction: a reversed edge runs the other way.
        const double u = v.ToCurve(v.IntoRange(query->parameter));
        const double length = v.reversed ? -query->length : query->length;
        // Over the edge's range: a periodic curve's own domain is its first period, and the walk would
        // stop at its bounds when the range lies below or beyond it.
        GeomAdaptor_Curve adaptor(v.curve, v.first, v.last);
        // The length left between the starting point and the bound it is walking towards. It
        // decides whether the walk fits, and the backward case below uses it again.
        const double available = length < 0.0
                                     ? GCPnts_AbscissaPoint::Length(adaptor, v.first, u, kLengthAccuracy)
                                     : GCPnts_AbscissaPoint::Length(adaptor, u, v.last, kLengthAccuracy);
        if (std::fabs(length) > available) {
            query->result = v.FromCurve(length < 0.0 ? v.first : v.last);
            return;
        }
        // A backward walk is turned into a forward one from the first bound. With 3 units between
        // that bound and the starting point and a length of -2, the walk goes 3 - 2 = 1 unit from
        // the bound.
        const double r =
            length < 0.0
                ? GCPnts_AbscissaPoint(kLengthAccuracy, adaptor, available + length, v.first).Parameter()
                : GCPnts_AbscissaPoint(kLengthAccuracy, adaptor, length, u).Parameter();
        // A periodic curve may answer within its own first period: the parameter goes back into the
        // edge's range as given.
        query->result = v.IntoRange(v.FromCurve(r));
        found = 1;
    });
    return found;
}

// The limits may come in either order and are not brought into the edge's range. AddOptimal
// follows the curve itself, so the box of a spline is not widened to its poles.
int KernelCurveBox(KernelEntity* curve, double t0, double t1, Point3* low, Point3* high) {
    kd::CurveView v;
    if (!kd::CurveViewOf(curve, &v)) return kModelFailed;
    const bool ok = Trapped("curve box", [&] {
        const double u = v.ToCurve(t0), w = v.ToCurve(t1);
        Bnd_Box box;
        BndLib_Add3dCurve::AddOptimal(GeomAdaptor_Curve(v.curve), std::min(u, w), std::max(u, w), 0.0, box);
        double x0, y0, z0, x1, y1, z1;
        box.Get(x0, y0, z0, x1, y1, z1);
        *low = Point3(x0, y0, z0);
        *high = Point3(x1, y1, z1);
    });
    return ok ? kModelOk : kModelFailed;
}

// Tells of the curve and not of the edge: a quarter arc on a circle answers 1. KernelEdgeFlagQuery
// tells whether the edge itself closes.
int KernelCurveIsPeriodic(KernelEntity* curve) {
    kd::CurveView v;
    return kd::CurveViewOf(curve, &v) && v.periodic ? 1 : 0;
}

// Closed means that both ends share one vertex. Ends that merely lie at the same place with a
// vertex each answer 0, and so does an edge without vertices.
int KernelEdgeFlagQuery(KernelEntity* curve) {
    kd::CurveView v;
    if (!kd::CurveViewOf(curve, &v)) return 0;
    int closed = 0;
    Trapped("edge closed", [&] {
        TopoDS_Vertex v1, v2;
        TopExp::Vertices(v.shape, v1, v2);
        closed = !v1.IsNull() && v1.IsSame(v2) ? 1 : 0;
    });
    return closed;
}

// The parameter t is the guess on the way in when useGuess is set, and the nearest parameter on
// the way out. On failure q and t keep their values.
int KernelNearestParam(KernelEntity* curve, const Point3& p, Point3* q, double* t, int useGuess) {
    kd::CurveView v;
    if (!kd::CurveViewOf(curve, &v)) return kModelFailed;
    bool found = false;
    const bool ok = Trapped("nearest point", [&] {
        double u = 0.0;
        // The local search starts at the guess and its answer is taken only if it is a minimum,
        // since such a search can also settle on the farthest point. When it is taken the other
        // feet and the ends are not compared, so the result is the nearest point around the guess
        // and perhaps not of the whole edge. Otherwise the full search below runs.
        if (useGuess) {
            GeomAdaptor_Curve adaptor(v.curve, v.first, v.last);
            Extrema_LocateExtPC locate(kd::Pnt(p), adaptor, v.ToCurve(v.IntoRange(*t)),
                                       Precision::PConfusion());
            if (locate.IsDone() && locate.IsMin()) {
                u = locate.Point().Parameter();
                found = true;
            }
        }
        if (!found) {
            double best = Precision::Infinite();
            if (v.periodic && v.period > 0.0) {
                // A periodic curve answers its feet within its own first period, whatever the edge's range
                // (which may start below zero or lie beyond a turn): every foot is moved by whole periods
                // into the range, and the nearest one inside it is taken.
                GeomAPI_ProjectPointOnCurve project(kd::Pnt(p), v.basis);
                for (int i = 1; i <= project.NbPoints(); ++i) {
                    double w = project.Parameter(i);
                    // Moves a foot up or down by whole periods to the first value not below
                    // v.first. With a range of 6 to 8 on a circle, a foot at 1 gives floor(-5 /
                    // 6.283) = -1 and becomes about 7.283, inside the range. A foot that rounding
                    // puts just below v.first lands almost a period higher and is skipped next;
                    // the test of the ends then finds that point.
                    w -= v.period * std::floor((w - v.first) / v.period);
                    if (w > v.last + Precision::PConfusion()) continue;
                    const double d = project.Distance(i);
                    if (d < best) {
                        best = d;
                        u = w;
                        found = true;
                    }
                }
            } else {
                GeomAPI_ProjectPointOnCurve project(kd::Pnt(p), v.curve, v.first, v.last);
                if (project.NbPoints() > 0) {
                    u = project.LowerDistanceParameter();
                    best = project.LowerDistance();
                    found = true;
                }
            }
            // The ends count as well (a point beyond the end of an open curve).
            for (double end : {v.first, v.last}) {
                // An end wins only when it is strictly nearer than the best foot. If there was no
                // foot at all, best is still infinite and the nearer end is the answer.
                const double d = v.curve->Value(end).Distance(kd::Pnt(p));
                if (d < best) {
                    best = d;
                    u = end;
                    found = true;
                }
            }
        }
        if (!found) return;
        *q = kd::P3(v.curve->Value(u));
        *t = v.IntoRange(v.FromCurve(u));
    });
    return ok && found ? kModelOk : kModelFailed;
}

// Makes a planar face inside the curve and measures its surface. With closed zero, a chord from
// the end back to the start completes the outline. A curve that is not planar, an outline that
// does not close or a kernel failure gives kCurveAreaFailure.
double KernelEnclosedArea(KernelEntity* curve, int closed) {
    kd::CurveView v;
    if (!kd::CurveViewOf(curve, &v)) return kCurveAreaFailure;
    double area = kCurveAreaFailure;
    Trapped("enclosed area", [&] {
        BRepBuilderAPI_MakeWire wire(v.shape);
        if (!closed) {
            TopoDS_Vertex v1, v2;
            TopExp::Vertices(v.shape, v1, v2, Standard_True);
            // The chord needs two distinct ends: for an edge that closes on itself it cannot be
            // made, and the call fails unless closed is set.
            BRepBuilderAPI_MakeEdge chord(v2, v1);
            if (!chord.IsDone()) return;
            wire.Add(chord.Edge());
        }
        if (!wire.IsDone()) return;
        // The second argument allows a plane only, so no curved surface is fitted to an outline
        // that leaves its plane.
        BRepBuilderAPI_MakeFace face(wire.Wire(), Standard_True);
        if (!face.IsDone()) return;
        GProp_GProps props;
        BRepGProp::SurfaceProperties(face.Face(), props);
        area = std::fabs(props.Mass());
    });
    return area;
}

// --- Intersections -------------------------------------------------------------------------------------

int KernelCurveIntersections(KernelEntity* a, KernelEntity* b, HitList* hits) {
    kd::CurveView va, vb;
    if (!kd::CurveViewOf(a, &va) || !kd::CurveViewOf(b, &vb)) return 0;
    // Both tests are needed: two entities can hold the same edge shape. IsSame ignores
    // orientation, so a curve and its reversed twin are refused as well.
    if (va.edge == vb.edge || va.shape.IsSame(vb.shape)) {
        Say(4, "A curve cannot be intersected with itself.\n");
        return 0;
    }
    return AppendHits(va, vb.shape, hits, nullptr, true, &vb);
}

// Finds where a planar spline crosses itself. The work is done in 2D, so a spline out of plane
// answers 0, as does any curve that is not a B-spline.
int KernelSplineSelfIntersections(KernelEntity* curve, HitList* hits) {
    kd::CurveView v;
    if (!kd::CurveViewOf(curve, &v) || !v.basis->IsKind(STANDARD_TYPE(Geom_BSplineCurve))) return 0;
    Handle(Geom_BSplineCurve) spline = Handle(Geom_BSplineCurve)::DownCast(v.basis);
    std::vector<Point3> poles;
    // The poles stand for the curve in the plane test: a B-spline lies within the hull of its
    // poles, so when these share a plane the curve does too.
    for (int i = 1; i <= spline->NbPoles(); ++i) poles.push_back(kd::P3(spline->Pole(i)));
    Point3 base;
    Vector3 normal;
    if (PlaneFitPoints(static_cast<int>(poles.size()), poles.data(), &base, &normal) != kPlaneFitPlanar)
        return 0;
    std::vector<RawHit> raw;
    const bool ok = Trapped("self intersections", [&] {
        const gp_Pln plane(kd::Pnt(base), gp_Dir(normal.x, normal.y, normal.z));
        // Flattening keeps the parameters, so those found in 2D are used directly on the 3D curve
        // for the hit's point.
        Handle(Geom2d_Curve) flat = GeomAPI::To2d(new Geom_TrimmedCurve(v.curve, v.first, v.last), plane);
        Geom2dAPI_InterCurveCurve intersector(flat, kHitEndTolerance);
        const Geom2dInt_GInter& found = intersector.Intersector();
        for (int i = 1; i <= found.NbPoints(); ++i) {
            RawHit hit;
            hit.u1 = found.Point(i).ParamOnFirst();
            hit.u2 = found.Point(i).ParamOnSecond();
            hit.point = v.curve->Value(hit.u1);
            raw.push_back(hit);
        }
    });
    if (!ok) return 0;
    int count = 0;
    for (const RawHit& hit : raw) {
        const std::int32_t none[2] = {0, 0};
        // Both parameters belong to the same curve: the two passes through the crossing point. No
        // end or tangent test is made here, and both hit codes are 0.
        if (HitListAppend(hits, kd::P3(hit.point), v.FromCurve(hit.u1), v.FromCurve(hit.u2), none, none) !=
            kModelOk)
            break;
        ++count;
    }
    return count;
}

// Intersects with the segment from start to end, not with the endless line through them.
// Coincident ends give no segment and the answer 0. With a normal, each hit also carries the side
// of the line on which the curve lies before and after it.
int KernelCurveLineIntersections(KernelEntity* curve, const Point3& start, const Point3& end, HitList* hits,
                                 const Vector3* normal) {
    kd::CurveView v;
    if (!kd::CurveViewOf(curve, &v)) return 0;
    TopoDS_Edge line;
    if (!Trapped("line edge", [&] {
            BRepBuilderAPI_MakeEdge make(kd::Pnt(start), kd::Pnt(end));
            if (!make.IsDone()) throw Standard_Failure("no line");
            line = make.Edge();
        }))
        return 0;
    Vector3 side;
    // The direction to the left of the line when the normal points at the viewer: a line along +x
    // with normal +z gives +y. KernelTangentSide measures its left and right against this vector.
    if (normal) side = Unit(Vector3Cross(*normal, end - start));
    return AppendHits(v, line, hits, normal ? &side : nullptr, false, nullptr);
}

int KernelCurveArcIntersections(KernelEntity* curve, const Point3& centre, const Vector3& normal,
                                const Vector3& majorDirection, double radius, double start, double end,
                                HitList* hits) {
    kd::CurveView v;
    if (!kd::CurveViewOf(curve, &v)) return 0;
    TopoDS_Edge arc;
    if (!Trapped("arc edge", [&] {
            // A normal or major direction of no length, or two parallel ones, throws here, and the
            // trap turns that into no hits.
            const gp_Ax2 axes(kd::Pnt(centre), gp_Dir(normal.x, normal.y, normal.z),
                              gp_Dir(majorDirection.x, majorDirection.y, majorDirection.z));
            Handle(Geom_Circle) circle = new Geom_Circle(axes, radius);
            double e = end;
            while (e <= start) e += FullTurn;
            // The loop above lifts end beyond start, so 270 to 90 degrees becomes 270 to 450 and
            // equal angles give the full circle. What still sweeps more than a turn is cut to one.
            if (e - start > FullTurn) e = start + FullTurn;
            BRepBuilderAPI_MakeEdge make(circle, start, e);
            if (!make.IsDone()) throw Standard_Failure("no arc");
            arc = make.Edge();
        }))
        return 0;
    return AppendHits(v, arc, hits, nullptr, false, nullptr);
}

// Tells on which side of dir the curve lies next to the hit at t: before it for side 1, after it
// for side 2. A curve that crosses in the direction of dir comes from the right and leaves to the
// left. The shifted parameter is used only for a tangent hit.
int KernelTangentSide(int side, KernelEntity* curve, double t, double shifted, int code, const Vector3& dir) {
    Point3 p;
    Vector3 d1;
    Vector3 looked;
    if (code == kRelationTangent) {
        // Where the curve runs beside the hit: from the hit to the curve point at the shifted parameter.
        Point3 q;
        if (KernelCurveEval(curve, t, &p) != kModelOk || KernelCurveEval(curve, shifted, &q) != kModelOk)
            return kSideNone;
        // At a tangent hit the derivative runs along the line and shows no side, so the short
        // chord to a neighbouring point is used instead.
        looked = q - p;
    } else {
        if (KernelCurveEval(curve, t, &p, &d1) != kModelOk) return kSideNone;
        looked = side == 1 ? -d1 : d1;
    }
    const double dot = Vector3Dot(Unit(looked), dir);
    if (dot > kCurvePointTolerance) return code == kRelationTangent ? kSideLeftTouch : kSideLeft;
    if (dot < -kCurvePointTolerance) return code == kRelationTangent ? kSideRightTouch : kSideRight;
    return code == kRelationAtEnd ? kSideOn : kSideNone;
}

// --- New curves ----------------------------------------------------------------------------------------

int KernelJoinCurves(KernelEntity* a, KernelEntity* b, KernelBody** out) {
    *out = nullptr;
    // Turns both curves into B-splines that run as their edges do, finds a pair of ends that meet,
    // and chains them into one edge. The answer is 0 with a null body when no ends meet or the
    // kernel cannot join them; both input curves are left as they are.
    kd::CurveView va, vb;
    if (!kd::CurveViewOf(a, &va) || !kd::CurveViewOf(b, &vb)) return 0;
    int joined = 0;
    Trapped("join curves", [&] {
        Handle(Geom_BSplineCurve) first = GeomConvert::CurveToBSplineCurve(EdgeCurveAlong(va));
        Handle(Geom_BSplineCurve) second = GeomConvert::CurveToBSplineCurve(EdgeCurveAlong(vb));
        const double tol2 = kCurvePointTolerance * kCurvePointTolerance;
        auto meet = [&](const gp_Pnt& p, const gp_Pnt& q) { return p.SquareDistance(q) <= tol2; };
        const gp_Pnt a0 = first->StartPoint(), a1 = first->EndPoint();
        const gp_Pnt b0 = second->StartPoint(), b1 = second->EndPoint();
        Handle(Geom_BSplineCurve) head, tail;
        // The cases go from natural to turned order: a then b, b then a, and then the two in which
        // b must be reversed. If curves meet at both ends, the first match decides where the
        // joined curve starts.
        if (meet(a1, b0)) {
            head = first;
            tail = second;
        } else if (meet(b1, a0)) {
            head = second;
            tail = first;
        } else if (meet(a0, b0)) {
            // Both curves start at the shared point. Once b is reversed it ends there, so it
            // becomes the head and a follows in its own direction. The reversal acts on the
            // converted spline, not on the curve of b's edge.
            second->Reverse();
            head = second;
            tail = first;
        } else if (meet(a1, b1)) {
            second->Reverse();
            head = first;
            tail = second;
        } else {
            return;
        }
        GeomConvert_CompCurveToBSplineCurve chain(head);
        // The tolerance is never below the kernel's own confusion distance, even if the curve
        // tolerance is finer.
        if (!chain.Add(tail, std::max(kCurvePointTolerance, Precision::Confusion()))) return;
        BRepBuilderAPI_MakeEdge make(chain.BSplineCurve());
        if (!make.IsDone()) return;
        *out = kd::BodyNew(BRepBuilderAPI_MakeWire(make.Edge()).Wire());
        joined = 1;
    });
    return joined;
}

int KernelOffsetCurve(KernelEntity* curve, double distance, const Vector3& normal, KernelBody** out) {
    *out = nullptr;
    kd::CurveView v;
    if (!kd::CurveViewOf(curve, &v)) return kModelOffsetFailed;
    // A spline is cut at its corners first: each smooth piece is offset on its own.
    KernelBody* pieces = nullptr;
    // The split makes a temporary body, which the function deletes after the trap whether or not
    // the offset succeeded.
    if (CurveIsSpline(curve)) {
        int found = 0;
        if (KernelSplineEdgeSplit(v.edge, 0, &found, &pieces) != kModelOk) return kModelOffsetFailed;
    }
    KernelStatus status = KernelTrap("offset curve", [&](KernelStatus* s) {
        std::vector<TopoDS_Edge> edges;
        if (pieces) {
            for (TopExp_Explorer ex(pieces->shape, TopAbs_EDGE); ex.More(); ex.Next())
                edges.push_back(TopoDS::Edge(ex.Current()));
        } else {
            edges.push_back(v.shape);
        }
        const gp_Dir n(normal.x, normal.y, normal.z);
        BRep_Builder builder;
        TopoDS_Compound result;
        builder.MakeCompound(result);
        // Two results grow side by side: a compound with one wire per piece, and a single wire
        // through all the pieces. Offsetting can pull neighbouring pieces apart at a corner; the
        // single wire then fails to take the next edge, chained stays false from there on, and the
        // compound is returned.
        BRepBuilderAPI_MakeWire wire;
        bool chained = true;
        for (const TopoDS_Edge& edge : edges) {
            double f, l;
            Handle(Geom_Curve) c = BRep_Tool::Curve(edge, f, l);
            // A piece of a spline is offset as a spline of its own (the whole may have corners).
            Handle(Geom_Curve) along;
            if (Handle(Geom_BSplineCurve) spline = Handle(Geom_BSplineCurve)::DownCast(c)) {
                Handle(Geom_BSplineCurve) piece = Handle(Geom_BSplineCurve)::DownCast(spline->Copy());
                // Segment cuts the spline in place, so it works on a copy; the edge keeps its full
                // curve.
                piece->Segment(f, l);
                along = piece;
            } else {
                along = new Geom_TrimmedCurve(c, f, l);
            }
            // The side of an offset depends on the direction of travel. Without this a reversed
            // edge would be offset to the opposite side.
            if (edge.Orientation() == TopAbs_REVERSED) along = along->Reversed();
            Handle(Geom_OffsetCurve) offset = new Geom_OffsetCurve(along, distance, n);
            BRepBuilderAPI_MakeEdge make(offset, offset->FirstParameter(), offset->LastParameter());
            if (!make.IsDone()) {
                *s = kd::NotDone("the offset gives no edge");
                return;
            }
            builder.Add(result, BRepBuilderAPI_MakeWire(make.Edge()).Wire());
            if (chained) wire.Add(make.Edge());
            chained = chained && wire.IsDone();
        }
        *out = kd::BodyNew(chained ? TopoDS_Shape(wire.Wire()) : TopoDS_Shape(result));
    });
    KernelDeleteEntity(KernelBodyEntity(pieces));
    if (!KernelStatusOk(status, Text(kCurveMessageGroup, 7, "The curve could not be offset.\n"))) {
        kd::BodyDelete(*out);
        *out = nullptr;
        return kModelOffsetFailed;
    }
    return kModelOk;
}

// Joins the two curves at *ta and *tb with a cubic Bezier curve that is tangent to both. Both
// parameters are first brought into their edge's range and are stored so even if the blend then
// fails.
int KernelBlendCurves(KernelEntity* a, double* ta, KernelEntity* b, double* tb, int direction,
                      KernelBody** out) {
    *out = nullptr;
    kd::CurveView va, vb;
    bool ok = kd::CurveViewOf(a, &va) && kd::CurveViewOf(b, &vb);
    if (ok) {
        *ta = va.IntoRange(*ta);
        *tb = vb.IntoRange(*tb);
        Point3 pa, pb;
        Vector3 da, db;
        ok = KernelCurveEval(a, *ta, &pa) == kModelOk && KernelCurveEval(b, *tb, &pb) == kModelOk &&
             KernelCurveEvalDir(a, *ta, &da) == kModelOk && KernelCurveEvalDir(b, *tb, &db) == kModelOk;
        const double chord = Len(pb - pa);
        ok = ok && chord > kCurvePointTolerance;
        if (ok) {
            // The inner poles lie a third of the chord away from the ends. For points (0,0) and
            // (9,0) with directions (0,1) and (0,-1), k is 3 and the poles are (0,0), (0,3),
            // (9,3), (9,0). A negative direction makes k -3, and the blend leaves both points the
            // other way.
            const double k = (direction < 0 ? -chord : chord) / 3.0;
            ok = KernelTrap("blend curves", [&](KernelStatus*) {
                     TColgp_Array1OfPnt poles(1, 4);
                     poles(1) = kd::Pnt(pa);
                     poles(2) = kd::Pnt(pa + da * k);
                     poles(3) = kd::Pnt(pb - db * k);
                     poles(4) = kd::Pnt(pb);
                     BRepBuilderAPI_MakeEdge make(new Geom_BezierCurve(poles));
                     if (!make.IsDone()) throw Standard_Failure("no blend edge");
                     *out = kd::BodyNew(BRepBuilderAPI_MakeWire(make.Edge()).Wire());
                 }).code == kKernelOk;
        }
    }
    if (!ok) {
        Say(10, "The curves could not be blended.\n");
        return 0;
    }
    return 1;
}

// On entry *ta and *tb are the picked parameters, which choose among the possible fillets. On
// success they become the parameters where the fillet touches each curve. The curves themselves
// are not trimmed.
int KernelFilletCurves(KernelEntity* a, double* ta, KernelEntity* b, double* tb, const Vector3& n, double radius,
                       KernelBody** out) {
    *out = nullptr;
    kd::CurveView va, vb;
    Point3 pa, pb;
    bool ok = radius > 0.0 && Len(n) > 0.0 && kd::CurveViewOf(a, &va) && kd::CurveViewOf(b, &vb) &&
              KernelCurveEval(a, va.IntoRange(*ta), &pa) == kModelOk &&
              KernelCurveEval(b, vb.IntoRange(*tb), &pb) == kModelOk;
    TopoDS_Edge fillet;
    if (ok) {
        ok = KernelTrap("fillet curves", [&](KernelStatus*) {
                 const gp_Pln plane(kd::Pnt(pa), gp_Dir(n.x, n.y, n.z));
                 ChFi2d_FilletAPI api(va.shape, vb.shape, plane);
                 if (!api.Perform(radius)) throw Standard_Failure("no fillet");
                 // Of the solutions, the one nearest the middle of the two picked points.
                 const gp_Pnt near = kd::Pnt(pa + (pb - pa) * 0.5);
                 if (api.NbResults(near) < 1) throw Standard_Failure("no fillet");
                 // The kernel also hands back the two edges cut to the fillet. They are dropped,
                 // since the caller gets the touching parameters instead.
                 TopoDS_Edge e1, e2;
                 fillet = api.Result(near, e1, e2);
                 if (fillet.IsNull()) throw Standard_Failure("no fillet");
             }).code == kKernelOk;
    }
    if (ok) {
        *out = kd::BodyNew(BRepBuilderAPI_MakeWire(fillet).Wire());
        KernelEntity* edge = KernelBodyEntity(*out);
        Point3 f0, f1;
        double s = 0.0, e = 0.0;
        KernelCurveRange(edge, &s, &e);
        ok = KernelCurveEval(edge, s, &f0) == kModelOk &&
             KernelCurveEval(edge, e, &f1) == kModelOk;
        // Each curve is touched at the fillet end nearer to it.
        Point3 q0, q1;
        double t0 = *ta, t1 = *ta, u0 = *tb, u1 = *tb;
        ok = ok && KernelNearestParam(a, f0, &q0, &t0, 0) == kModelOk &&
             KernelNearestParam(a, f1, &q1, &t1, 0) == kModelOk;
        if (ok) {
            // Both fillet ends were projected onto curve a. The one with the smaller gap touches
            // a, so the other end is the one to look up on b.
            const bool startOnA = Len(q0 - f0) <= Len(q1 - f1);
            *ta = startOnA ? t0 : t1;
            ok = KernelNearestParam(b, startOnA ? f1 : f0, &q0, startOnA ? &u1 : &u0, 0) == kModelOk;
            *tb = startOnA ? u1 : u0;
        }
        if (!ok) {
            // The body exists by now, so a failed lookup has to delete it before *out is cleared.
            KernelDeleteEntity(edge);
            *out = nullptr;
        }
    }
    if (!ok) {
        Say(10, "The curves could not be blended.\n");
        return 0;
    }
    return 1;
}

// Projects the two ends along dir onto the plane through p with normal n and joins them, which is
// enough for a straight curve. The result is a body if the input was one, else a standalone edge.
KernelEntity* KernelProjectLine(KernelEntity* curve, const Point3& p, const Vector3& n, const Vector3& dir) {
    Point3 s, e;
    if (KernelEdgeEnds(curve, &s, &e) != kModelOk) return nullptr;
    LinePlaneMeet(s, p, n, dir, &s);
    LinePlaneMeet(e, p, n, dir, &e);
    const bool asBody = KernelIsBody(curve);
    KernelEntity* out = nullptr;
    Trapped("project line", [&] {
        if (Len(e - s) > kCurvePointTolerance) {
            BRepBuilderAPI_MakeEdge make(kd::Pnt(s), kd::Pnt(e));
            if (make.IsDone()) out = EntityOf(make.Edge(), asBody);
            return;
        }
        // The line runs along the direction: a point, kept as an edge of no length.
        const Vector3 d = std::fabs(n.x) > std::fabs(n.y) ? Unit(Vector3Cross(Vector3(0, 1, 0), n))
                                                          : Unit(Vector3Cross(n, Vector3(1, 0, 0)));
        // Built by hand because the edge maker refuses coincident ends. One vertex serves as both
        // ends, so KernelEdgeFlagQuery calls this edge closed. The carrying line needs some
        // direction in the plane: d is n crossed with an axis that n is not parallel to, so it has
        // a length.
        BRep_Builder builder;
        TopoDS_Edge edge;
        builder.MakeEdge(edge, new Geom_Line(kd::Pnt(s), gp_Dir(d.x, d.y, d.z)), Precision::Confusion());
        const TopoDS_Vertex vertex = BRepBuilderAPI_MakeVertex(kd::Pnt(s)).Vertex();
        builder.Add(edge, vertex.Oriented(TopAbs_FORWARD));
        builder.Add(edge, vertex.Oriented(TopAbs_REVERSED));
        builder.Range(edge, 0.0, 0.0);
        out = EntityOf(edge, asBody);
    });
    return out;
}

// Projects an ellipse or arc along dir onto the plane through p. Normally the result is another
// ellipse or arc; when dir lies in the ellipse's own plane it is a line segment. A direction that
// runs along the target plane answers null.
KernelEntity* KernelProjectEllipse(KernelEntity* curve, const Point3& p, const Vector3& n,
                                   const Vector3& dir) {
    KernelEllipseInfo info;
    if (KernelEllipseData(curve, &info) != kModelOk) return nullptr;
    const Vector3 minor = Vector3Cross(Unit(info.normal), info.majorAxis) * info.ratio;
    const double dn = Vector3Dot(dir, n);
    if (std::fabs(dn) <= kCurvePointTolerance) return nullptr;
    // The projection along dir of a vector (no translation).
    auto flat = [&](const Vector3& w) { return w - dir * (Vector3Dot(w, n) / dn); };
    const bool full = info.end - info.start >= FullTurn - kCurvePointTolerance;
    Point3 s, e;
    KernelCurveEval(curve, info.start, &s);
    KernelCurveEval(curve, info.end, &e);
    const bool asBody = KernelIsBody(curve);
    if (std::fabs(Vector3Dot(Unit(info.normal), Unit(dir))) > kCurvePointTolerance) {
        Point3 centre = info.centre;
        Vector3 u = info.majorAxis, w = minor;
        EllipseAxesFromConjugate(p, n, dir, &centre, &u, &w);
        const Vector3 x = Unit(u), y = Unit(Vector3Cross(Unit(n), x));
        double ratio = Len(w) / Len(u);
        if (ratio <= kCurvePointTolerance) {
            Say(8, "The projected ellipse is flat; a minimal ratio is used.\n");
            // KernelArcEdge refuses a ratio at or below the tolerance, so a nearly flat ellipse is
            // given twice the tolerance to remain an ellipse.
            ratio = kCurvePointTolerance * 2.0;
        }
        auto angle = [&](const Point3& q) {
            const Vector3 r = q - centre;
            // Gives the curve parameter of a point, not the angle it is seen at. Dividing by the
            // ratio stretches the ellipse back to a circle: with major radius 4 and ratio 0.5, the
            // point (2.83, 1.41) gives 45 degrees, though it is seen at about 26.6.
            return ArcTangent2(Vector3Dot(r, y) / ratio, Vector3Dot(r, x));
        };
        double start = 0.0, end = FullTurn;
        if (!full) {
            LinePlaneMeet(s, p, n, dir, &s);
            LinePlaneMeet(e, p, n, dir, &e);
            // The angles are taken from the projected end points. A full ellipse skips this and
            // keeps 0 to a full turn, because its two ends coincide and would give no sweep.
            start = angle(s);
            end = angle(e);
            // The projected curve turns the other way about n: the arc runs from the end to the start.
            if (Vector3Dot(Vector3Cross(flat(info.majorAxis), flat(minor)), n) < 0.0) std::swap(start, end);
            while (end <= start) end += FullTurn;
            if (end - start > FullTurn) end = start + FullTurn;
        }
        return KernelArcEdge(centre, Unit(n), u, ratio, start, end, asBody ? 1 : 0);
    }
    // Seen edge-on: a segment between the extremes of the projected arc along its line.
    Point3 centre;
    LinePlaneMeet(info.centre, p, n, dir, &centre);
    const Vector3 a = flat(info.majorAxis), b = flat(minor);
    // One of the flattened axes may have no length when seen edge-on, so the longer one gives the
    // line its direction.
    const Vector3 line = Len(a) >= Len(b) ? Unit(a) : Unit(b);
    const double fa = Vector3Dot(a, line), fb = Vector3Dot(b, line);
    std::vector<double> ts = {info.start, info.end};
    const double phi = ArcTangent2(fb, fa);
    for (int k = -2; k <= 3; ++k) {
        // Along the line the arc's position is fa cos t + fb sin t, with its extremes at phi and
        // every half turn from it. With fa 3 and fb 4, phi is about 53 degrees and the extreme is
        // 5; an arc from 0 to 90 degrees then covers 3 to 5, and its ends alone would give 3 to 4.
        // Several half turns are tried because the arc's range may start below zero or go past a
        // turn.
        const double t = phi + k * HalfTurn;
        if (full || (t > info.start && t < info.end)) ts.push_back(t);
    }
    double lo = 0.0, hi = 0.0;
    bool first = true;
    for (double t : ts) {
        const double f = fa * std::cos(t) + fb * std::sin(t);
        // The first value seeds both bounds. Starting from 0 would stretch the segment to the
        // centre when the arc lies wholly on one side of it.
        lo = first ? f : std::min(lo, f);
        hi = first ? f : std::max(hi, f);
        first = false;
    }
    return KernelLineEdge(centre + line * lo, centre + line * hi, asBody ? 1 : 0);
}

// Without a direction the projection runs along the plane's normal. Curves that are neither
// elliptical, spline nor straight give null.
KernelEntity* KernelProjectCurve(KernelEntity* curve, const Point3& p, const Vector3& n, const Vector3* dir) {
    const Vector3 d = dir ? *dir : n;
    if (CurveIsEllipse(curve)) return KernelProjectEllipse(curve, p, n, d);
    if (CurveIsSpline(curve)) return KernelBodyEntity(KernelSplineProject(curve, p, n, dir));
    if (CurveIsStraight(curve)) return KernelProjectLine(curve, p, n, d);
    return nullptr;
}

// --- Ellipses through points and end tangents ----------------------------------------------------------

namespace {

// The check of step 3: whether the general fit is to be used for a pair that holds the reference point.
// Never: the pair is a diameter.
int GeneralFitWanted(KernelEntity*, const Point3[4], const Point3&, const Point3&, int, int, int) {
    return 0;
}

// The derivative at t[0] of the polynomial through (t[i], p[i]).
int EndDerivative(int n, const Point3* p, Vector3* out) {
    // The parameters are chord lengths added up from the first point. Two neighbouring points that
    // coincide would later divide by zero, so they fail here. The array limits n to 4.
    double t[4] = {0, 0, 0, 0};
    for (int i = 1; i < n; ++i) {
        const double chord = Len(p[i] - p[i - 1]);
        if (chord <= kCurvePointTolerance) return kModelFailed;
        t[i] = t[i - 1] + chord;
    }
    Vector3 d;
    for (int j = 0; j < n; ++j) {
        // Each point's weight is the derivative at t[0] of its Lagrange polynomial. For points at
        // x = 0, 1, 2 the weights are -1.5, 2 and -0.5, which give 0 + 2 - 1 = 1, the slope of a
        // straight run. The weights add up to 0, so the choice of origin has no effect.
        double w = 0.0;
        if (j == 0) {
            for (int k = 1; k < n; ++k) w += 1.0 / (t[0] - t[k]);
        } else {
            w = 1.0 / (t[j] - t[0]);
            for (int k = 1; k < n; ++k)
                if (k != j) w *= (t[0] - t[k]) / (t[j] - t[k]);
        }
        d += Vector3(p[j].x, p[j].y, p[j].z) * w;
    }
    *out = d;
    return kModelOk;
}

}  // namespace

// Finds an elliptical arc from the three points of q and the reference point r, solved in a 2D
// frame with r at the origin and then carried back to space. All four points must share a plane.
// The entity e may be null; if it is an ellipse, its normal is used.
int KernelEllipseThroughPoints(KernelEntity* e, const Point3& r, const Point3 q[3], KernelBody** out) {
    *out = nullptr;
    const Point3 four[4] = {q[0], q[1], q[2], r};
    Point3 base;
    Vector3 normal;
    if (PlaneFitPoints(4, four, &base, &normal) != kPlaneFitPlanar) return kModelFailed;
    KernelEllipseInfo old;
    const bool given = e && KernelEllipseData(e, &old) == kModelOk;
    // The fitted normal could point either way. Taking the old ellipse's normal keeps the new arc
    // turning in the same sense.
    if (given) normal = old.normal;
    normal = Unit(normal);
    Vector3 x;
    if (ExtrusionXAxis(&x, normal) != 0) return kModelFailed;
    const Vector3 y = Vector3Cross(normal, x);
    auto local = [&](const Point3& point) {
        const Vector3 d = point - r;
        return Point3(Vector3Dot(d, x), Vector3Dot(d, y), 0.0);
    };
    Point3 pts[3] = {local(q[0]), local(q[1]), local(q[2])};
    const Point3 origin;
    if (PlaneFitThree(pts[0], pts[1], pts[2])) return kModelFailed;
    // The pairs whose line holds the reference point, in order of preference.
    const int pairs[3][3] = {{0, 2, 1}, {0, 1, 2}, {1, 2, 0}};
    // Stays -1 when no pair has r on its line, and the general fit is used then. Otherwise the
    // first matching pair is taken as a diameter, and the third entry of its row is the point that
    // settles the ellipse's other axis.
    int found = -1;
    for (int k = 0; k < 3 && found < 0; ++k)
        if (PlaneFitThree(origin, pts[pairs[k][0]], pts[pairs[k][1]])) found = k;
    bool general = found < 0;
    if (found >= 0 && given && std::cos(old.start) > kEllipseStartTrigLimit &&
        std::sin(old.start) > kEllipseStartTrigLimit)
        general = GeneralFitWanted(e, four, r, r, pairs[found][0], pairs[found][1], found) != 0;
    EllipseRecord fit;
    double start = 0.0, end = 0.0;
    int result = kModelFailed;
    if (general) {
        int order[3];
        result = EllipseFromCentreAndThreePoints(origin, pts[0], pts[1], pts[2], &fit, &start, &end, order);
        if (result == kModelOk && found >= 0 && found != 1) {
            // A diameter pair other than q0-q1: the arc is the half turn from q0 on the side of q1.
            const double a0 = ArcTangent2(pts[0].y - fit.centre.y, pts[0].x - fit.centre.x);
            double a1 = ArcTangent2(pts[1].y - fit.centre.y, pts[1].x - fit.centre.x);
            if (a1 <= a0) a1 += FullTurn;
            const Vector3 d = pts[0] - fit.centre;
            const Vector3 major = fit.majorAxis;
            const Vector3 across = Vector3Cross(Vector3(0, 0, 1), major);
            start = ArcTangent2(Vector3Dot(d, across) / (Vector3Dot(across, across) * fit.ratio),
                                Vector3Dot(d, major) / Vector3Dot(major, major));
            if (a1 > a0 + HalfTurn) start += HalfTurn;
            end = start + HalfTurn;
        }
    } else {
        result = EllipseFromDiameterAndPoint(pts, pairs[found][0], pairs[found][1], pairs[found][0],
                                             pairs[found][2], &fit, &start, &end);
    }
    if (result != kModelOk) return kModelFailed;
    // Back in space.
    const Point3 centre = r + x * fit.centre.x + y * fit.centre.y;
    Vector3 major = x * fit.majorAxis.x + y * fit.majorAxis.y;
    double ratio = fit.ratio;
    double shift = 0.0;
    // The same swap as in EllipseCurve, but here shift is positive and is subtracted. Doing it
    // before the arc is made keeps start and end in step with the axes that the edge really gets,
    // which the range set afterwards relies on.
    if (ratio > kEllipseRatioLimit) {
        major = Vector3Cross(normal, major) * ratio;
        ratio = 1.0 / ratio;
        shift = QuarterTurn;
    }
    KernelEntity* arc = KernelArcEdge(centre, normal, major, ratio, start - shift, end - shift, 1);
    if (!arc) return kModelFailed;
    KernelSetEdgeRange(arc, start - shift, end - shift);
    *out = KernelEntityBody(arc);
    return kModelOk;
}

// The tangent belongs to the first point, so the order of the points matters. The vector is not
// brought to unit length.
int KernelTangentFromThreePoints(const Point3 p[3], Vector3* out) {
    return EndDerivative(3, p, out);
}

int KernelTangentFromFourPoints(const Point3 p[4], Vector3* out) {
    return EndDerivative(4, p, out);
}

// --- Ellipses ------------------------------------------------------------------------------------------

int KernelEllipseData(KernelEntity* curve, KernelEllipseInfo* out) {
    kd::CurveView v;
    EllipseFields f;
    // Start and end are the edge's own parameters, so on a reversed edge they are negated curve
    // angles. On failure the output is left untouched.
    if (!EllipseOf(curve, &v, &f)) return kModelFailed;
    out->centre = f.centre;
    out->normal = f.normal;
    out->majorAxis = f.major;
    out->ratio = f.ratio;
    out->start = v.start;
    out->end = v.end;
    return kModelOk;
}

double KernelEllipseRatio(KernelEntity* curve) {
    KernelEllipseInfo info;
    return KernelEllipseData(curve, &info) == kModelOk ? info.ratio : 0.0;
}

Vector3 KernelEllipseMinorAxis(KernelEntity* curve) {
    KernelEllipseInfo info;
    if (KernelEllipseData(curve, &info) != kModelOk) return Vector3();
    return Vector3Cross(info.normal, info.majorAxis) * info.ratio;
}

int KernelEllipseSetRatio(KernelEntity* curve, double ratio) {
    kd::CurveView v;
    EllipseFields f;
    if (!EllipseOf(curve, &v, &f) || ratio <= kCurvePointTolerance) return kModelFailed;
    f.ratio = ratio;
    return EllipseWrite(v, f);  // normalised on the way
}

int KernelEllipseNormalize(KernelEntity* curve) {
    kd::CurveView v;
    EllipseFields f;
    if (!EllipseOf(curve, &v, &f)) return kModelFailed;
    // The edge is rewritten only when its axes need swapping, so an ellipse already in order keeps
    // its edge.
    return f.ratio > kEllipseRatioLimit ? EllipseWrite(v, f) : kModelOk;
}

int KernelEllipseSetCentre(KernelEntity* curve, const Point3& centre) {
    kd::CurveView v;
    EllipseFields f;
    if (!EllipseOf(curve, &v, &f)) return kModelFailed;
    f.centre = centre;
    return EllipseWrite(v, f);
}

// In mode 1 the vector replaces the major axis and the ratio stays, so the minor axis grows or
// shrinks with it. In any other mode only the length changes: the vector is measured along the
// present major axis, and the minor radius is kept.
int KernelEllipseSetMajorAxis(KernelEntity* curve, const Vector3& v, int mode) {
    kd::CurveView view;
    EllipseFields f;
    if (!EllipseOf(curve, &view, &f)) return kModelFailed;
    if (Len(v) < kCurvePointTolerance) Say(3, "The major axis is too short or lies across the ellipse.\n");
    if (mode == 1) {
        f.major = v;
    } else {
        const double a = Len(f.major);
        const double d = Vector3Dot(Unit(f.major), v);
        if (std::fabs(d) < kCurvePointTolerance) {
            Say(3, "The major axis is too short or lies across the ellipse.\n");
            return kModelOk;
        }
        f.major = Unit(f.major) * std::fabs(d);
        // Keeps the minor radius: with major radius 4 and ratio 0.5 it is 2, and a new major
        // radius of 8 gives ratio 0.25, again 2. If the new major radius is the shorter one, the
        // ratio passes 1 and EllipseWrite swaps the axes.
        f.ratio *= a / std::fabs(d);
    }
    return EllipseWrite(view, f);
}

int KernelEllipseSetMinorAxis(KernelEntity* curve, const Vector3& v, int mode) {
    kd::CurveView view;
    EllipseFields f;
    if (!EllipseOf(curve, &view, &f)) return kModelFailed;
    if (Len(v) < kCurvePointTolerance) Say(5, "The minor axis is too short or lies across the ellipse.\n");
    if (mode == 1) {
        // Mode 1 keeps the ratio and derives the major axis from the wanted minor axis. With v
        // (0,2,0), normal z and ratio 0.5 the major axis becomes (4,0,0), whose minor axis is v
        // again.
        f.major = Vector3Cross(Unit(v), f.normal) * (Len(v) / f.ratio);
    } else {
        const Vector3 m = Vector3Cross(f.normal, f.major);
        if (Len(m) < kCurvePointTolerance) {
            Say(6, "The ellipse has no minor direction.\n");
            return kModelOk;
        }
        // The other modes take only the part of v that lies along the present minor direction. A v
        // across it prints a message, leaves the ellipse alone and still answers kModelOk.
        const double along = Vector3Dot(v, m) / Len(m);
        if (std::fabs(along) < kCurvePointTolerance) {
            Say(5, "The minor axis is too short or lies across the ellipse.\n");
            return kModelOk;
        }
        f.ratio = std::fabs(along) / Len(f.major);
    }
    return EllipseWrite(view, f);
}

int KernelEllipseGripPoints(KernelEntity* curve, int full, Point3* centre, Point3* p1, Point3* p2, Point3* p3,
                            Point3* p4) {
    kd::CurveView v;
    EllipseFields f;
    if (!EllipseOf(curve, &v, &f)) return kModelFailed;
    *centre = f.centre;
    const bool ok = Trapped("grip points", [&] {
        if (full) {
            Point3* out[4] = {p1, p2, p3, p4};
            // A full ellipse takes its grips at fixed fractions of a turn on the curve itself,
            // whatever the edge's range. For an arc the branch below gives start, middle and end
            // in the edge's direction, the middle by parameter and not by length, and leaves p4
            // unset.
            for (int i = 0; i < 4; ++i) *out[i] = kd::P3(v.curve->Value(kEllipseGripFractions[i] * FullTurn));
        } else {
            *p1 = kd::P3(v.curve->Value(v.ToCurve(v.start)));
            *p2 = kd::P3(v.curve->Value(v.ToCurve((v.start + v.end) * 0.5)));
            *p3 = kd::P3(v.curve->Value(v.ToCurve(v.end)));
        }
    });
    return ok ? kModelOk : kModelFailed;
}

}  // namespace drafter
