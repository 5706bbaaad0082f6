// The kernel work of the display cache (display_kernel.h) on Open CASCADE: tangential deflection for the
// curve approximation, surface iso curves clipped by the face classifier for isolines, the hidden-line
// algorithm's outlines in space for silhouettes, the incremental mesher for facets.
#include "modelling/kernel/display_kernel.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <BRepTopAdaptor_FClass2d.hxx>
#include <BRep_Tool.hxx>
#include <GCPnts_TangentialDeflection.hxx>
#include <Geom_Surface.hxx>
#include <HLRAlgo_Projector.hxx>
#include <HLRBRep_Algo.hxx>
#include <HLRBRep_HLRToShape.hxx>
#include <IMeshTools_Parameters.hxx>
#include <Message_ProgressIndicator.hxx>
#include <Precision.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Ax2.hxx>

#include <cmath>
#include <vector>

#include "modelling/kernel/kernel_internal.h"

namespace drafter {

namespace kd = kernel_detail;

namespace {

// The angular deflection of the curve approximation: coarse, so that the chordal tolerance decides.
constexpr double kApproximationAngle = 0.5;
// Samples along an iso line before the ends of the pieces inside the face are refined, and the halvings
// of that refinement.
constexpr int kIsoSamples = 64;
// The bracket starts one sample step wide, 1/64 of the range, so 30 halvings narrow it to about
// 1.5e-11 of the range.
constexpr int kIsoHalvings = 30;

// A null shape is refused as well as a wrong kind, so callers can pass the shape straight to
// TopoDS::Edge.
bool IsEdge(const KernelEntity* e) {
    return e && e->kind == kKernelKindEdge && !e->shape.IsNull();
}

// The break answer of the mesher: the interrupt poll's, latched.
struct FacetBreak : Message_ProgressIndicator {
    // Read again by KernelBodyFacet once the mesher returns, to tell an interrupt from a failed
    // mesh.
    bool broken = false;
    Standard_Boolean UserBreak() override {
        // After the first yes the poll is not asked again, so a poll that answers yes just once
        // still stops the rest of the meshing.
        if (!broken && KernelInterruptPoll()) broken = true;
        return broken;
    }
    // Pure virtual in the base class, so it has to be defined even though no progress is
    // displayed.
    void Show(const Message_ProgressScope&, const Standard_Boolean) override {}
};

// The program-wide refinement settings and output format of the faceting: made once.
struct FacetSettings {
    // The two angles are set when the settings are made; the two deflections are overwritten by
    // each faceting.
    IMeshTools_Parameters parameters;
    int mode = kKernelFacetMode;
};
// Null until the first KernelBodyFacet, which KernelFacetSettingsTolerance reports as tolerance 0.
FacetSettings* g_facetSettings = nullptr;
int g_facetOutputFormat[3] = {0, 0, 0};
bool g_facetOutputMade = false;

void AppendEdges(const TopoDS_Shape& shape, KernelEntityList* out) {
    if (shape.IsNull()) return;
    for (TopExp_Explorer it(shape, TopAbs_EDGE); it.More(); it.Next()) {
        TopoDS_Edge edge = TopoDS::Edge(it.Current());
        double first = 0.0, last = 0.0;
        // Edges from the hidden-line algorithm may carry only a curve on a surface. The space
        // curve is then built from it, and an edge that still has none is skipped, since its users
        // need a curve in space.
        if (BRep_Tool::Curve(edge, first, last).IsNull()) {
            BRepLib::BuildCurve3d(edge);
            if (BRep_Tool::Curve(edge, first, last).IsNull()) continue;
        }
        // The null owner makes the edge standalone, so whoever holds the list must delete it.
        KernelEntityListAdd(out, new KernelEntity(kKernelKindEdge, nullptr, edge));
    }
}

}  // namespace

// The order of s and e does not matter: the points run from the smaller parameter to the larger.
// The edge's orientation is not applied, so on a reversed edge these are the curve's own
// parameters, not the negated ones of curve_ops.h.
KernelStatus KernelCurveApproximate(const KernelEntity* edge, double s, double e, double tolerance,
                                    int maxPoints, Point3* points, double* parameters, int* count) {
    *count = 0;
    if (!IsEdge(edge)) return kd::NotDone("not an edge");
    return KernelTrap("approximate curve", [&](KernelStatus*) {
        double first = 0.0, last = 0.0;
        Handle(Geom_Curve) curve = BRep_Tool::Curve(TopoDS::Edge(edge->shape), first, last);
        if (curve.IsNull()) throw Standard_Failure("the edge has no curve");
        GeomAdaptor_Curve adaptor(curve, std::min(s, e), std::max(s, e));
        // A zero, negative or tiny tolerance is raised to the kernel's confusion distance (1e-7),
        // which keeps the sampler from refining without end.
        const double deflection = tolerance > Precision::Confusion() ? tolerance : Precision::Confusion();
        GCPnts_TangentialDeflection sampler(adaptor, std::min(s, e), std::max(s, e), kApproximationAngle,
                                            deflection, 2);
        const int n = sampler.NbPoints();
        // A count equal to maxPoints tells the caller that neither array was written. With
        // maxPoints 100, 99 points are stored, while 100 or more give count 100 and no points.
        if (n >= maxPoints) {
            *count = maxPoints;
            return;
        }
        for (int i = 0; i < n; ++i) {
            // The sampler counts from 1, the output arrays from 0.
            points[i] = kd::P3(sampler.Value(i + 1));
            if (parameters) parameters[i] = sampler.Parameter(i + 1);
        }
        *count = n;
    });
}

KernelEntity* KernelEdgeCopy(const KernelEntity* edge) {
    if (!IsEdge(edge)) return nullptr;
    // Shapes are never changed in place by the display work: the copy shares the edge's geometry.
    return new KernelEntity(kKernelKindEdge, nullptr, edge->shape);
}

int KernelTransformIsIdentity(const KernelTransform& t) {
    // The comparison is exact: a rotation term off by one rounding step already makes the
    // transform count as not the identity.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (t.rotation[i][j] != (i == j ? 1.0 : 0.0)) return 0;
    return t.translation.x == 0.0 && t.translation.y == 0.0 && t.translation.z == 0.0 && t.scale == 1.0 &&
                   t.flags == 0
               ? 1
               : 0;
}

KernelStatus KernelFaceIsolines(KernelEntity* face, int uCount, int vCount, KernelEntityList* out) {
    if (!face || face->kind != kKernelKindFace || face->shape.IsNull()) return kd::NotDone("not a face");
    return KernelTrap("face isolines", [&](KernelStatus*) {
        const TopoDS_Face f = TopoDS::Face(face->shape);
        Handle(Geom_Surface) surface = BRep_Tool::Surface(f);
        if (surface.IsNull()) throw Standard_Failure("the face has no surface");
        double u0 = 0.0, u1 = 0.0, v0 = 0.0, v1 = 0.0;
        // These are the bounds of the trimmed face, not of its surface, so an unbounded surface
        // such as a plane still gets a finite range.
        BRepTools::UVBounds(f, u0, u1, v0, v1);
        BRepTopAdaptor_FClass2d classifier(f, Precision::PConfusion());
        // One family: iso lines at constant a (u or v) across [b0, b1].
        auto family = [&](int n, bool constantU, double a0, double a1, double b0, double b1) {
            for (int i = 1; i <= n; ++i) {
                // Dividing by n + 1 keeps the lines off both bounds: three lines across [0, 8] lie
                // at 2, 4 and 6. A count of zero or less draws none.
                const double a = a0 + i * (a1 - a0) / (n + 1);
                Handle(Geom_Curve) iso = constantU ? surface->UIso(a) : surface->VIso(a);
                if (iso.IsNull()) continue;
                auto inside = [&](double b) {
                    // An iso curve at constant u is parametrised by v and the other way round, so
                    // b serves both as the curve parameter and as the missing surface coordinate.
                    const gp_Pnt2d uv = constantU ? gp_Pnt2d(a, b) : gp_Pnt2d(b, a);
                    const TopAbs_State state = classifier.Perform(uv);
                    return state == TopAbs_IN || state == TopAbs_ON;
                };
                // The end of the inside piece between an outside and an inside sample, by halving.
                auto boundary = [&](double out, double in) {
                    // Each step keeps one end outside and the other inside. The inside end is
                    // returned, so a piece does not stick out of the face.
                    for (int k = 0; k < kIsoHalvings; ++k) {
                        const double m = 0.5 * (out + in);
                        (inside(m) ? in : out) = m;
                    }
                    return in;
                };
                auto emit = [&](double from, double to) {
                    // Drops a piece of no length, as where the line merely touches the face at one
                    // sample; no edge can be made of it.
                    if (to - from <= Precision::PConfusion()) return;
                    BRepBuilderAPI_MakeEdge make(iso, from, to);
                    if (make.IsDone()) KernelEntityListAdd(out, new KernelEntity(kKernelKindEdge, nullptr, make.Edge()));
                };
                double pieceStart = b0;
                bool previous = false;
                double previousB = b0;
                // Walks the samples and reacts to each change of state. On a range [0, 64] with
                // the face between 10.3 and 20.6, sample 11 is the first inside and boundary(10,
                // 11) finds 10.3; sample 21 is the first outside and boundary(21, 20) finds 20.6,
                // which emits the piece.
                for (int k = 0; k <= kIsoSamples; ++k) {
                    const double b = b0 + k * (b1 - b0) / kIsoSamples;
                    const bool now = inside(b);
                    if (now && !previous) pieceStart = k == 0 ? b : boundary(previousB, b);
                    if (!now && previous) emit(pieceStart, boundary(b, previousB));
                    previous = now;
                    previousB = b;
                }
                // A line still inside at the last sample has no falling change to close it, so its
                // piece ends at the bound.
                if (previous) emit(pieceStart, b1);
            }
        };
        family(uCount, true, u0, u1, v0, v1);
        family(vCount, false, v0, v1, u0, u1);
    });
}

KernelStatus KernelFaceSilhouettes(KernelEntity* face, const Point3& position, const Point3& target,
                                   int perspective, KernelEntityList* out) {
    if (!face || face->kind != kKernelKindFace || face->shape.IsNull()) return kd::NotDone("not a face");
    const gp_Vec towardsEye(kd::Pnt(target), kd::Pnt(position));
    // Checked first because gp_Dir throws on a vector of no length.
    if (towardsEye.Magnitude() <= Precision::Confusion()) return kd::NotDone("the view has no direction");
    return KernelTrap("face silhouettes", [&](KernelStatus*) {
        Handle(HLRBRep_Algo) algo = new HLRBRep_Algo();
        algo->Add(face->shape);
        // The view plane passes through the target with its z axis towards the eye, so the focal
        // distance below puts the eye exactly at position.
        const gp_Ax2 axes(kd::Pnt(target), gp_Dir(towardsEye));
        algo->Projector(perspective ? HLRAlgo_Projector(axes, towardsEye.Magnitude()) : HLRAlgo_Projector(axes));
        // Update computes the projected outlines that Hide then splits into visible and hidden
        // parts, so the order is fixed.
        algo->Update();
        algo->Hide();
        HLRBRep_HLRToShape extract(algo);
        // The face can hide part of its own outline. The visible parts are taken here and the
        // hidden ones next, which together give the whole outline; the last argument asks for
        // edges in space rather than in the view plane.
        AppendEdges(extract.CompoundOfEdges(HLRBRep_OutLine, Standard_True, Standard_True), out);
        AppendEdges(extract.CompoundOfEdges(HLRBRep_OutLine, Standard_False, Standard_True), out);
    });
}

KernelStatus KernelBodyFacet(KernelBody* body, float tolerance) {
    KernelStatus status = KernelTrap("facet settings", [&](KernelStatus*) {
        if (!g_facetSettings) {
            g_facetSettings = new FacetSettings();
            g_facetSettings->parameters.Angle = kKernelFacetRefinement;
            g_facetSettings->parameters.AngleInterior = kKernelFacetRefinement;
            g_facetSettings->mode = kKernelFacetMode;
        }
        // Stored before the body is looked at, so KernelFacetSettingsTolerance gives the last
        // tolerance asked for, even if that call meshed nothing.
        g_facetSettings->parameters.Deflection = static_cast<double>(tolerance);
        g_facetSettings->parameters.DeflectionInterior = static_cast<double>(tolerance);
        if (!g_facetOutputMade) {
            // The output format: kind 3 with the triple (0, 1, 8).
            g_facetOutputFormat[0] = 0;
            g_facetOutputFormat[1] = 1;
            g_facetOutputFormat[2] = 8;
            g_facetOutputMade = true;
        }
    });
    // A null body is no error: the call then just updates the settings and answers their status.
    if (status.code != kKernelOk || !body) return status;
    KernelBodyTopology topology;
    if (KernelBodyTopologyOf(body, &topology) != kModelOk || topology.lumps == 0) return status;
    FacetBreak* progress = new FacetBreak();
    // The handle owns the indicator; the raw pointer stays valid for reading the latch until the
    // function returns.
    Handle(Message_ProgressIndicator) indicator = progress;
    KernelBusyBegin(1);
    status = KernelTrap("facet body", [&](KernelStatus*) {
        // Written as a negation so that NaN is refused too. The throw stays inside the trap, so
        // KernelBusyEnd still runs.
        if (!(tolerance > 0.0f)) throw Standard_Failure("the facet tolerance is not positive");
        BRepMesh_IncrementalMesh mesher(body->shape, g_facetSettings->parameters,
                                        Message_ProgressIndicator::Start(indicator));
        // An interrupted mesher is not done either, so the latch is tested to keep a break from
        // being reported as a failure.
        if (!mesher.IsDone() && !progress->broken) throw Standard_Failure("the faceting failed");
    });
    KernelBusyEnd();
    // Comes after the trap so that a break overrides whatever status the stopped mesher left.
    if (progress->broken) status = KernelStatus{kKernelInterrupted, 0};
    return status;
}

double KernelFacetSettingsTolerance() {
    return g_facetSettings ? g_facetSettings->parameters.Deflection : 0.0;
}

}  // namespace drafter
