// The body display cache against the same Open CASCADE calls made directly: the face-edge list of a body
// of 1,000 curved edges (closed ellipses bounding planar faces) against the tangential deflection of the
// same edges, and the faceting of a torus against the incremental mesher.
#include <benchmark/benchmark.h>

#include <BRepAdaptor_Curve.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <GCPnts_TangentialDeflection.hxx>
#include <Geom_Ellipse.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Ax2.hxx>

#include <vector>

#include "modelling/display/body_cache.h"
#include "modelling/kernel/display_kernel.h"
#include "modelling/kernel/kernel_internal.h"

namespace drafter {
namespace {

// Both sides of each comparison read these constants, the cache through Draw::Tolerance and the
// direct calls as arguments, so a change here keeps the two workloads matched.
constexpr double kTolerance = 0.001;
constexpr double kFacetTolerance = 0.01;

void Start() {
    // Benchmarks can be filtered or reordered, so each one that makes a KernelBody calls this
    // itself; the test keeps a second call from starting the kernel again.
    if (!KernelStarted()) KernelStartup();
}

// 1,000 planar faces, each bounded by one closed ellipse.
TopoDS_Shape EllipseFaces() {
    BRep_Builder builder;
    TopoDS_Compound compound;
    builder.MakeCompound(compound);
    for (int i = 0; i < 1000; ++i) {
        // The centres form a grid of 40 per row, 3 units apart: i = 41 lands at (3, 3). With
        // semi-axes 1.0 and 0.5 neighbouring ellipses never touch, so no edge is shared and the
        // compound has exactly 1,000 edges.
        Handle(Geom_Ellipse) ellipse =
            new Geom_Ellipse(gp_Ax2(gp_Pnt(3.0 * (i % 40), 3.0 * (i / 40), 0), gp_Dir(0, 0, 1)), 1.0, 0.5);
        const TopoDS_Wire wire = BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(ellipse).Edge()).Wire();
        builder.Add(compound, BRepBuilderAPI_MakeFace(wire, Standard_True).Face());
    }
    return compound;
}

struct Draw : BodyDrawContext {
    int mode = 0;
    int Poll() override { return 0; }
    int DisplayMode() override { return mode; }
    double Tolerance(int kind, const Point3&) override {
        // The point is ignored: facets get 0.01 and any other kind 0.001, the deflection that the
        // direct sampler uses.
        return kind == kBodyToleranceFacet ? kFacetTolerance : kTolerance;
    }
    int IsolineDensity() override { return 0; }
};

void BM_CacheFaceEdges(benchmark::State& state) {
    Start();
    KernelBody* body = kernel_detail::BodyNew(EllipseFaces());
    Draw draw;
    long points = 0;
    for (auto _ : state) {
        // A new cache in each iteration keeps the lists of the previous one from being reused.
        BodyCache cache;
        BodyCacheUpdate(&cache, body, &draw, 1);
        // Restarted in each iteration, so the counter reports the points of one pass and not a sum
        // that grows with the iteration count.
        points = 0;
        for (int i = 0; i < CurveDisplayListCount(&cache.faceEdges); ++i)
            points += CurveDisplayListAt(&cache.faceEdges, i)->pointCount;
        benchmark::DoNotOptimize(points);
    }
    state.counters["points"] = static_cast<double>(points);
    KernelDeleteEntity(KernelBodyEntity(body));
}
BENCHMARK(BM_CacheFaceEdges)->Unit(benchmark::kMillisecond);

void BM_DirectTangentialDeflection(benchmark::State& state) {
    const TopoDS_Shape shape = EllipseFaces();
    long points = 0;
    for (auto _ : state) {
        // The map holds each edge once and counts from 1, hence the loop bounds below. Collecting
        // the edges is part of the timed work.
        TopTools_IndexedMapOfShape edges;
        TopExp::MapShapes(shape, TopAbs_EDGE, edges);
        points = 0;
        for (int i = 1; i <= edges.Extent(); ++i) {
            BRepAdaptor_Curve curve(TopoDS::Edge(edges(i)));
            // The limits are 0.5 radians of angular deflection, kTolerance of chordal deflection
            // and at least 2 points.
            GCPnts_TangentialDeflection sampler(curve, curve.FirstParameter(), curve.LastParameter(), 0.5,
                                                kTolerance, 2);
            // The points are stored, not just counted, so the direct side also pays for an
            // allocation and a copy per edge.
            std::vector<Point3> out(static_cast<std::size_t>(sampler.NbPoints()));
            for (int k = 1; k <= sampler.NbPoints(); ++k) {
                const gp_Pnt p = sampler.Value(k);
                out[static_cast<std::size_t>(k - 1)] = Point3(p.X(), p.Y(), p.Z());
            }
            points += static_cast<long>(out.size());
        }
        benchmark::DoNotOptimize(points);
    }
    state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_DirectTangentialDeflection)->Unit(benchmark::kMillisecond);

void BM_CacheFacets(benchmark::State& state) {
    Start();
    KernelBody* body = kernel_detail::BodyNew(BRepPrimAPI_MakeTorus(5, 1).Shape());
    Draw draw;
    draw.mode = 3;
    for (auto _ : state) {
        state.PauseTiming();
        // Meshing leaves its triangulation on the shape; without removing it, later iterations
        // would find a mesh already there. The removal stays outside the timing.
        BRepTools::Clean(body->shape);
        BodyCache cache;
        state.ResumeTiming();
        BodyCacheUpdate(&cache, body, &draw, 1);
        // The exact comparison relies on the cache keeping the very value that Draw::Tolerance
        // returned for facets.
        if (cache.facetTolerance != kFacetTolerance) state.SkipWithError("faceting failed");
    }
    KernelDeleteEntity(KernelBodyEntity(body));
}
BENCHMARK(BM_CacheFacets)->Unit(benchmark::kMillisecond);

void BM_DirectIncrementalMesh(benchmark::State& state) {
    const TopoDS_Shape shape = BRepPrimAPI_MakeTorus(5, 1).Shape();
    for (auto _ : state) {
        state.PauseTiming();
        // The triangulation belongs to the shared data behind the shape handle, so it can be
        // removed although the handle is const.
        BRepTools::Clean(shape);
        state.ResumeTiming();
        IMeshTools_Parameters parameters;
        parameters.Deflection = parameters.DeflectionInterior = kFacetTolerance;
        parameters.Angle = parameters.AngleInterior = kKernelFacetRefinement;
        // This constructor does the meshing itself, so no separate Perform call follows.
        BRepMesh_IncrementalMesh mesher(shape, parameters);
        benchmark::DoNotOptimize(mesher.IsDone());
    }
}
BENCHMARK(BM_DirectIncrementalMesh)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace drafter
