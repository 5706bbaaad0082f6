// The topology mirror of a many-faced solid against a plain kernel walk over the same faces, edges and
// vertices, at 1,000 and 10,000 faces (the growth shows whether the build stays linear).
#include <benchmark/benchmark.h>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>

#include <cmath>

#include "modelling/kernel/kernel_internal.h"
#include "modelling/topology/mirror.h"

namespace drafter {
namespace {

void Start() {
    if (!KernelStarted()) KernelStartup();
}

// A prism over a polygon of faces - 2 sides: the side faces, a top and a bottom.
TopoDS_Shape Prism(int faces) {
    BRepBuilderAPI_MakePolygon polygon;
    const int sides = faces - 2;
    for (int i = 0; i < sides; ++i) {
        const double angle = 2.0 * M_PI * i / sides;
        polygon.Add(gp_Pnt(100.0 * std::cos(angle), 100.0 * std::sin(angle), 0.0));
    }
    polygon.Close();
    const TopoDS_Face base = BRepBuilderAPI_MakeFace(polygon.Wire(), Standard_True).Face();
    return BRepPrimAPI_MakePrism(base, gp_Vec(0, 0, 10)).Shape();
}

// The mirror built from the topology the body keeps (the common case: an entity whose body is unchanged
// since its lists were made), and released.
void BM_MirrorBuildKept(benchmark::State& state) {
    Start();
    KernelBody* body = kernel_detail::BodyNew(Prism(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        TopologyMirror* mirror = MirrorCreate(body, kMirrorKindSolid, 1);
        if (!mirror) state.SkipWithError("no mirror");
        state.PauseTiming();
        MirrorRelease(mirror);
        state.ResumeTiming();
    }
    KernelDeleteEntity(KernelBodyEntity(body));
}
BENCHMARK(BM_MirrorBuildKept)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same with the body's topology collected afresh for every build.
void BM_MirrorBuildFresh(benchmark::State& state) {
    Start();
    KernelBody* body = kernel_detail::BodyNew(Prism(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        body->FactsForget();
        TopologyMirror* mirror = MirrorCreate(body, kMirrorKindSolid, 1);
        if (!mirror) state.SkipWithError("no mirror");
        state.PauseTiming();
        MirrorRelease(mirror);
        state.ResumeTiming();
    }
    KernelDeleteEntity(KernelBodyEntity(body));
}
BENCHMARK(BM_MirrorBuildFresh)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The kernel's own walk: the faces, edges and vertices of the shape, each mapped once.
void BM_TopExpWalk(benchmark::State& state) {
    const TopoDS_Shape shape = Prism(static_cast<int>(state.range(0)));
    int count = 0;
    for (auto _ : state) {
        TopTools_IndexedMapOfShape faces, edges, vertices;
        TopExp::MapShapes(shape, TopAbs_FACE, faces);
        TopExp::MapShapes(shape, TopAbs_EDGE, edges);
        TopExp::MapShapes(shape, TopAbs_VERTEX, vertices);
        count = faces.Extent() + edges.Extent() + vertices.Extent();
        benchmark::DoNotOptimize(count);
    }
    state.counters["items"] = count;
}
BENCHMARK(BM_TopExpWalk)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace drafter
