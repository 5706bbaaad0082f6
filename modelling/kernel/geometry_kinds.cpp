// The kernel's answers about surfaces, curves and parameter-space curves for the topology interface.
#include "modelling/kernel/geometry_kinds.h"

#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Geom2dConvert.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <GeomConvert.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_BezierCurve.hxx>
#include <Geom_BezierSurface.hxx>
#include <Geom_Circle.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Line.hxx>
#include <Geom_Plane.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Geom_Surface.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TopoDS.hxx>

#include <cmath>

#include "modelling/kernel/kernel_internal.h"
#include "modelling/kernel/topology.h"

namespace drafter {
namespace {

using kernel_detail::P3;

Vector3 V3(const gp_Vec& v) {
    return Vector3(v.X(), v.Y(), v.Z());
}
Vector3 V3(const gp_Dir& d) {
    return Vector3(d.X(), d.Y(), d.Z());
}

// The face's surface with its location applied, trimmed surfaces unwrapped; null without one.
Handle(Geom_Surface) SurfaceOf(const KernelEntity* face) {
    // The kind and null tests come before TopoDS::Face, which raises a failure on a shape of
    // another type. KernelSingleFaceSheetCheck calls this function directly, without Trapped
    // around it.
    if (!face || face->kind != kKernelKindFace || face->shape.IsNull()) return nullptr;
    Handle(Geom_Surface) s = BRep_Tool::Surface(TopoDS::Face(face->shape));
    while (!s.IsNull() && s->IsKind(STANDARD_TYPE(Geom_RectangularTrimmedSurface)))
        s = Handle(Geom_RectangularTrimmedSurface)::DownCast(s)->BasisSurface();
    return s;
}

// The edge's curve with its location applied and its range; trimmed curves unwrapped. Null for an edge
// without a curve.
Handle(Geom_Curve) CurveOf(const KernelEntity* edge, double* first = nullptr, double* last = nullptr) {
    if (!edge || edge->kind != kKernelKindEdge || edge->shape.IsNull()) return nullptr;
    const TopoDS_Edge e = TopoDS::Edge(edge->shape);
    // A degenerated edge, such as the one at the apex of a cone, is collapsed to a point and has
    // no space curve, so it takes the same null answer as a missing edge.
    if (BRep_Tool::Degenerated(e)) return nullptr;
    double f = 0.0, l = 0.0;
    // The range is read together with the curve, before unwrapping. A trimmed curve shares its
    // parameters with its basis curve, so f and l still mark the edge's part once the trim is
    // gone.
    Handle(Geom_Curve) c = BRep_Tool::Curve(e, f, l);
    while (!c.IsNull() && c->IsKind(STANDARD_TYPE(Geom_TrimmedCurve)))
        c = Handle(Geom_TrimmedCurve)::DownCast(c)->BasisCurve();
    if (first) *first = f;
    if (last) *last = l;
    return c;
}

// Runs f inside the trap block; a raised failure reads as missing geometry.
template <class F>
int Trapped(const char* what, F&& f) {
    // The result starts as missing and is replaced when f returns. A failure raised halfway leaves
    // the trap with a bad status, which then outweighs anything f had worked out; outputs that f
    // had already written are not undone.
    int result = kKernelGeomMissing;
    const KernelStatus status = KernelTrap(what, [&](KernelStatus*) { result = f(); });
    return status.code == kKernelOk ? result : kKernelGeomMissing;
}

// Expands the kernel's pairs of distinct knot and multiplicity into a flat list. Knots 0 and 1
// with multiplicities 4 and 4 come out as 0, 0, 0, 0, 1, 1, 1, 1. The two arrays must share their
// index range, because one index reads both.
void KnotsOut(const TColStd_Array1OfReal& knots, const TColStd_Array1OfInteger& mults, DoubleArray* out) {
    out->Clear();
    for (int i = knots.Lower(); i <= knots.Upper(); ++i)
        for (int k = 0; k < mults(i); ++k) out->Append(knots(i));
}

// Fills the curve part of the spline data. The second-direction fields and poles2 are not touched,
// so a reused structure keeps what it held there.
void CurveSplineOut(const Handle(Geom_BSplineCurve) & b, KernelSplineData* out) {
    out->rational = b->IsRational() ? 1 : 0;
    out->degree = b->Degree();
    out->poleCountU = b->NbPoles();
    KnotsOut(b->Knots(), b->Multiplicities(), &out->knots);
    out->poles.Clear();
    out->weights.Clear();
    // Poles are numbered from 1 in the kernel. Weights are appended in step with them, so the
    // weight array ends up either empty or exactly as long as the pole array.
    for (int i = 1; i <= b->NbPoles(); ++i) {
        out->poles.Append(P3(b->Pole(i)));
        if (out->rational) out->weights.Append(b->Weight(i));
    }
}

}  // namespace

// Tries the elementary surface types one after another by downcast, which gives a null handle on a
// mismatch. The answer is gathered in a local structure and copied out at the end, so *out stays
// unchanged when the surface is missing or the kernel fails midway.
int KernelFaceSurfaceData(const KernelEntity* face, KernelSurfaceData* out) {
    return Trapped("surface data", [&]() {
        Handle(Geom_Surface) s = SurfaceOf(face);
        if (s.IsNull()) return kKernelGeomMissing;
        KernelSurfaceData d;
        if (auto p = Handle(Geom_Plane)::DownCast(s); !p.IsNull()) {
            d.kind = kKernelSurfacePlane;
            d.root = P3(p->Location());
            d.axis = V3(p->Axis().Direction());
        } else if (auto c = Handle(Geom_CylindricalSurface)::DownCast(s); !c.IsNull()) {
            // A cylinder leaves the half-angle at its defaults, sine 0 and cosine 1, and that is
            // how a caller tells it from a true cone.
            d.kind = kKernelSurfaceCone;
            d.root = P3(c->Location());
            d.axis = V3(c->Position().Direction());
            // A gp_Dir is held at unit length, so it becomes a gp_Vec before scaling. With X
            // direction (1, 0, 0) and radius 5 the major axis is (5, 0, 0), carrying direction and
            // size in one vector.
            d.major = V3(gp_Vec(c->Position().XDirection()) * c->Radius());
        } else if (auto k = Handle(Geom_ConicalSurface)::DownCast(s); !k.IsNull()) {
            d.kind = kKernelSurfaceCone;
            d.root = P3(k->Location());
            d.axis = V3(k->Position().Direction());
            // The reference radius belongs to the section through the cone's location, so root and
            // major describe the same circle.
            d.major = V3(gp_Vec(k->Position().XDirection()) * k->RefRadius());
            // The sine keeps the sign of the semi-angle and thereby tells whether the cone widens
            // or narrows along the axis. A semi-angle of 30 degrees gives sine 0.5 and cosine
            // about 0.866.
            d.halfAngleSine = std::sin(k->SemiAngle());
            d.halfAngleCosine = std::cos(k->SemiAngle());
        } else if (auto h = Handle(Geom_SphericalSurface)::DownCast(s); !h.IsNull()) {
            d.kind = kKernelSurfaceSphere;
            d.root = P3(h->Location());
            d.axis = V3(h->Position().Direction());
            d.radius = h->Radius();
        } else if (auto t = Handle(Geom_ToroidalSurface)::DownCast(s); !t.IsNull()) {
            d.kind = kKernelSurfaceTorus;
            d.root = P3(t->Location());
            d.axis = V3(t->Position().Direction());
            d.radius = t->MajorRadius();
            d.radius2 = t->MinorRadius();
        } else if (s->IsKind(STANDARD_TYPE(Geom_BSplineSurface)) ||
                   s->IsKind(STANDARD_TYPE(Geom_BezierSurface))) {
            // Nothing but the kind is filled here; degrees, knots and poles come from
            // KernelFaceSplineData, which accepts the same two types.
            d.kind = kKernelSurfaceSpline;
        } else {
            // Surfaces of revolution, extrusion and offset end up here. They still count as
            // success, since the face does have a surface.
            d.kind = kKernelSurfaceOther;
        }
        *out = d;
        return kKernelGeomOk;
    });
}

// Works like KernelFaceSurfaceData: downcasts in turn, with a local structure copied out on
// success. Root, direction and major axis describe the whole underlying curve; where the edge
// starts and ends on it comes from KernelEdgeParamRange.
int KernelEdgeCurveGeometry(const KernelEntity* edge, KernelCurveGeometry* out) {
    return Trapped("curve data", [&]() {
        Handle(Geom_Curve) c = CurveOf(edge);
        if (c.IsNull()) return kKernelGeomMissing;
        KernelCurveGeometry d;
        if (auto l = Handle(Geom_Line)::DownCast(c); !l.IsNull()) {
            d.kind = kKernelGeomCurveStraight;
            d.root = P3(l->Position().Location());
            d.direction = V3(l->Position().Direction());
        } else if (auto ci = Handle(Geom_Circle)::DownCast(c); !ci.IsNull()) {
            d.kind = kKernelGeomCurveEllipse;
            d.root = P3(ci->Location());
            d.normal = V3(ci->Axis().Direction());
            // The X axis marks parameter 0 of the circle, so root + major is the point where its
            // parameter starts.
            d.major = V3(gp_Vec(ci->XAxis().Direction()) * ci->Radius());
            d.ratio = 1.0;
        } else if (auto el = Handle(Geom_Ellipse)::DownCast(c); !el.IsNull()) {
            d.kind = kKernelGeomCurveEllipse;
            d.root = P3(el->Location());
            d.normal = V3(el->Axis().Direction());
            d.major = V3(gp_Vec(el->XAxis().Direction()) * el->MajorRadius());
            // The kernel keeps the major radius at least as large as the minor one, so the ratio
            // is at most 1: radii 4 and 2 give 0.5.
            d.ratio = el->MinorRadius() / el->MajorRadius();
        } else if (c->IsKind(STANDARD_TYPE(Geom_BSplineCurve)) ||
                   c->IsKind(STANDARD_TYPE(Geom_BezierCurve))) {
            d.kind = kKernelGeomCurveSpline;
        } else {
            d.kind = kKernelGeomCurveOther;
        }
        *out = d;
        return kKernelGeomOk;
    });
}

// Hands out the spline of the whole underlying surface, not cut to the face. Analytic surfaces are
// not converted but answered with kKernelGeomOtherKind, before anything is written to *out.
int KernelFaceSplineData(const KernelEntity* face, KernelSplineData* out) {
    return Trapped("surface spline", [&]() {
        Handle(Geom_Surface) s = SurfaceOf(face);
        if (s.IsNull()) return kKernelGeomMissing;
        Handle(Geom_BSplineSurface) b;
        if (s->IsKind(STANDARD_TYPE(Geom_BSplineSurface)))
            b = Handle(Geom_BSplineSurface)::DownCast(s);
        else if (s->IsKind(STANDARD_TYPE(Geom_BezierSurface)))
            b = GeomConvert::SurfaceToBSplineSurface(s);
        else
            return kKernelGeomOtherKind;
        // One flag covers both directions, because the weights form a single grid: being rational
        // in u alone already calls for a weight at every pole.
        out->rational = (b->IsURational() || b->IsVRational()) ? 1 : 0;
        out->degree = b->UDegree();
        out->degreeV = b->VDegree();
        out->poleCountU = b->NbUPoles();
        out->poleCountV = b->NbVPoles();
        KnotsOut(b->UKnots(), b->UMultiplicities(), &out->knots);
        KnotsOut(b->VKnots(), b->VMultiplicities(), &out->knotsV);
        out->poles.Clear();
        out->weights.Clear();
        // The v index runs fastest, so pole (i, j) lands at (i - 1) * poleCountV + (j - 1). With
        // three poles in v, pole (2, 1) is element 3. The weights follow the same order.
        for (int i = 1; i <= b->NbUPoles(); ++i)
            for (int j = 1; j <= b->NbVPoles(); ++j) {
                out->poles.Append(P3(b->Pole(i, j)));
                if (out->rational) out->weights.Append(b->Weight(i, j));
            }
        return kKernelGeomOk;
    });
}

// CurveOf has removed any trim, so the poles span the whole underlying curve, which may reach
// beyond the edge. KernelEdgeParamRange gives the part the edge uses.
int KernelEdgeSplineData(const KernelEntity* edge, KernelSplineData* out) {
    return Trapped("curve spline", [&]() {
        Handle(Geom_Curve) c = CurveOf(edge);
        if (c.IsNull()) return kKernelGeomMissing;
        Handle(Geom_BSplineCurve) b;
        if (c->IsKind(STANDARD_TYPE(Geom_BSplineCurve)))
            b = Handle(Geom_BSplineCurve)::DownCast(c);
        else if (c->IsKind(STANDARD_TYPE(Geom_BezierCurve)))
            b = GeomConvert::CurveToBSplineCurve(c);
        else
            return kKernelGeomOtherKind;
        CurveSplineOut(b, out);
        return kKernelGeomOk;
    });
}

// Finds the edge and face through the collected topology, then reads the edge's curve in the
// face's parameter plane. Lines and conics are converted too, so unlike the two functions above
// this one has no answer for another kind.
int KernelCoedgeParamSplineData(KernelBody* body, int coedge, KernelSplineData* out) {
    const KernelTopology* t = KernelTopologyOf(body);
    if (!t || coedge < 0 || coedge >= static_cast<int>(t->coedges.size())) return kKernelGeomMissing;
    const KernelTopology::Coedge& c = t->coedges[coedge];
    // Negative links mark a coedge without a loop or edge. They must be caught before they serve
    // as indices in the next two lines.
    if (c.loop < 0 || c.edge < 0) return kKernelGeomMissing;
    KernelEntity* edge = t->edges[c.edge].handle;
    KernelEntity* face = t->faces[t->loops[c.loop].face].handle;
    if (!edge || !face) return kKernelGeomMissing;
    // coedgeRuns is parallel to coedges, so the same index serves both.
    const int reversed = t->coedgeRuns[coedge].reversed;
    return Trapped("parameter-space spline", [&]() {
        TopoDS_Edge e = TopoDS::Edge(edge->shape);
        // A seam edge, as on a closed cylinder, has two curves on the one face, and the kernel
        // picks between them by the edge's orientation. Without this both coedges of the seam
        // would get the same curve. The flag selects the curve but does not turn it: the poles
        // still run in the edge's own direction.
        e.Orientation(reversed ? TopAbs_REVERSED : TopAbs_FORWARD);
        TopoDS_Face f = TopoDS::Face(face->shape);
        // The kernel flips the edge's orientation when the face is reversed, which would pick the
        // other seam curve. A forward face leaves the choice to the coedge alone. Both shapes are
        // local copies, so the body keeps its orientations.
        f.Orientation(TopAbs_FORWARD);
        double first = 0.0, last = 0.0;
        Handle(Geom2d_Curve) pc = BRep_Tool::CurveOnSurface(e, f, first, last);
        if (pc.IsNull()) return kKernelGeomMissing;
        // The curve over the edge's range (a line of the parameter plane is unbounded).
        Handle(Geom2d_BSplineCurve) b =
            Geom2dConvert::CurveToBSplineCurve(new Geom2d_TrimmedCurve(pc, first, last));
        if (b.IsNull()) return kKernelGeomMissing;
        out->rational = b->IsRational() ? 1 : 0;
        out->degree = b->Degree();
        out->poleCountU = b->NbPoles();
        KnotsOut(b->Knots(), b->Multiplicities(), &out->knots);
        out->poles2.Clear();
        out->weights.Clear();
        for (int i = 1; i <= b->NbPoles(); ++i) {
            const gp_Pnt2d p = b->Pole(i);
            out->poles2.Append(Point2(p.X(), p.Y()));
            if (out->rational) out->weights.Append(b->Weight(i));
        }
        return kKernelGeomOk;
    });
}

// SurfaceOf serves here as an existence test. The box is measured by UVBounds on the face itself,
// so a face on an unbounded plane still gets the finite box of its boundary.
int KernelFaceParamBox(const KernelEntity* face, double box[4]) {
    if (!face || face->kind != kKernelKindFace) return kKernelGeomMissing;
    return Trapped("face parameter box", [&]() {
        if (SurfaceOf(face).IsNull()) return kKernelGeomMissing;
        BRepTools::UVBounds(TopoDS::Face(face->shape), box[0], box[1], box[2], box[3]);
        return kKernelGeomOk;
    });
}

// Both outputs are written together once the curve is known to exist; on a missing curve they keep
// their old values.
int KernelEdgeParamRange(const KernelEntity* edge, double* low, double* high) {
    return Trapped("edge range", [&]() {
        double f = 0.0, l = 0.0;
        if (CurveOf(edge, &f, &l).IsNull()) return kKernelGeomMissing;
        *low = f;
        *high = l;
        return kKernelGeomOk;
    });
}

// Projects onto the untrimmed surface, so the resulting u and v may lie outside the box from
// KernelFaceParamBox. A caller who needs a point on the face has to test that separately.
int KernelFaceParamOfPoint(const KernelEntity* face, const Point3& point, double uv[2]) {
    return Trapped("surface inversion", [&]() {
        Handle(Geom_Surface) s = SurfaceOf(face);
        if (s.IsNull()) return kKernelGeomMissing;
        GeomAPI_ProjectPointOnSurf projection(kernel_detail::Pnt(point), s);
        // LowerDistanceParameters fails when there is no solution, hence the test first. Of
        // several solutions, such as the near and far side of a cylinder, it takes the nearest.
        if (!projection.IsDone() || projection.NbPoints() == 0) return kKernelGeomMissing;
        projection.LowerDistanceParameters(uv[0], uv[1]);
        return kKernelGeomOk;
    });
}

// Projects onto the whole underlying curve, so t can fall outside the edge's range.
int KernelEdgeParamOfPoint(const KernelEntity* edge, const Point3& point, double* t) {
    return Trapped("curve inversion", [&]() {
        Handle(Geom_Curve) c = CurveOf(edge);
        if (c.IsNull()) return kKernelGeomMissing;
        GeomAPI_ProjectPointOnCurve projection(kernel_detail::Pnt(point), c);
        // The projection looks for perpendicular feet. A point beyond the end of an open spline
        // may have none, and that is answered as missing.
        if (projection.NbPoints() == 0) return kKernelGeomMissing;
        *t = projection.LowerDistanceParameter();
        return kKernelGeomOk;
    });
}

// The highest derivative asked for decides which kernel call is made, as each call also yields the
// lower orders. first must have room for two vectors and second for three.
int KernelFaceEvaluate(const KernelEntity* face, const double uv[2], Point3* point, Vector3* first,
                       Vector3* second) {
    return Trapped("surface evaluation", [&]() {
        Handle(Geom_Surface) s = SurfaceOf(face);
        if (s.IsNull()) return kKernelGeomMissing;
        gp_Pnt p;
        gp_Vec du, dv, duu, dvv, duv;
        if (second) {
            s->D2(uv[0], uv[1], p, du, dv, duu, dvv, duv);
            // D2 returns its mixed derivative last, while the interface puts it in the middle,
            // hence the changed order here.
            second[0] = V3(duu);
            second[1] = V3(duv);
            second[2] = V3(dvv);
        } else if (first) {
            s->D1(uv[0], uv[1], p, du, dv);
        } else {
            s->D0(uv[0], uv[1], p);
        }
        // Asking for second derivatives alone is allowed; du and dv are then computed but not
        // handed out.
        if (first) {
            first[0] = V3(du);
            first[1] = V3(dv);
        }
        if (point) *point = P3(p);
        return kKernelGeomOk;
    });
}

// Curve counterpart of KernelFaceEvaluate, with one vector per derivative order. The derivatives
// are taken by the curve's own parameter and are not scaled to unit length, nor turned by the
// edge's sense.
int KernelEdgeEvaluate(const KernelEntity* edge, double t, Point3* point, Vector3* first, Vector3* second) {
    return Trapped("curve evaluation", [&]() {
        Handle(Geom_Curve) c = CurveOf(edge);
        if (c.IsNull()) return kKernelGeomMissing;
        gp_Pnt p;
        gp_Vec d1, d2;
        if (second) {
            c->D2(t, p, d1, d2);
            *second = V3(d2);
        } else if (first) {
            c->D1(t, p, d1);
        } else {
            c->D0(t, p);
        }
        if (first) *first = V3(d1);
        if (point) *point = P3(p);
        return kKernelGeomOk;
    });
}

// Walks down the first lump, its first shell and first face, testing each count before the
// matching first index is used. Missing geometry is therefore answered before the question of a
// single face is raised.
int KernelSingleFaceSheetCheck(KernelBody* body) {
    const KernelTopology* t = KernelTopologyOf(body);
    if (!t || t->lumps.empty()) return kKernelGeomMissing;
    const KernelTopology::Lump& lump = t->lumps[0];
    if (lump.shellCount < 1) return kKernelGeomMissing;
    const KernelTopology::Shell& shell = t->shells[lump.firstShell];
    if (shell.faceCount < 1) return kKernelGeomMissing;
    if (SurfaceOf(t->faces[shell.firstFace].handle).IsNull()) return kKernelGeomMissing;
    // A box has one lump and one shell but six faces, so it gives kKernelGeomOtherKind, as does a
    // single face accompanied by a wire.
    const bool single =
        t->wires.empty() && t->lumps.size() == 1 && lump.shellCount == 1 && shell.faceCount == 1;
    return single ? kKernelGeomOk : kKernelGeomOtherKind;
}

// Reads the flag stored in the owner's topology and does not ask the kernel again. An edge the
// topology does not know has index below 0 and counts as having no curve.
int KernelEdgeHasCurve(const KernelEntity* edge) {
    const int index = KernelTopologyIndex(edge);
    if (index < 0) return 0;
    return KernelTopologyOf(edge->owner)->edges[index].hasCurve ? 1 : 0;
}

}  // namespace drafter
