// Rounding the twelve edges of a box through the edge lists (EdgeListBlend: the list's checks, the kernel
// trap, the new body with its handles) against the kernel's fillet builder called directly on the same
// shape and edges.
#include <benchmark/benchmark.h>

#include <BRepFilletAPI_MakeFillet.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>

#include "modelling/display/entity_lists.h"
#include "modelling/entities/edge_lists.h"
#include "modelling/kernel/kernel_internal.h"
#include "modelling/kernel/primitives.h"

namespace drafter {
namespace {

constexpr double kRadius = 0.25;

KernelBody* BoxBody() {
    if (!KernelStarted()) KernelStartup();
    KernelBody* body = nullptr;
    KernelMakeBox(2, 3, 4, &body);
    return body;
}

void BM_EdgeListBlendBox(benchmark::State& state) {
    KernelBody* body = BoxBody();
    PtrArray edges;
    BodyEdges(body, &edges, 0);
    if (edges.count != 12) state.SkipWithError("the box has no twelve edges");
    for (auto _ : state) {
        KernelBody* made = nullptr;
        if (EdgeListBlend(&edges, kRadius, 0, 0, &made) != kModelOk || !made) state.SkipWithError("blend failed");
        benchmark::DoNotOptimize(made);
        KernelDeleteEntity(KernelBodyEntity(made));
    }
    KernelDeleteEntity(KernelBodyEntity(body));
}
BENCHMARK(BM_EdgeListBlendBox)->Unit(benchmark::kMillisecond);

void BM_OcctFilletBoxDirect(benchmark::State& state) {
    KernelBody* body = BoxBody();
    TopTools_IndexedMapOfShape edges;
    TopExp::MapShapes(body->shape, TopAbs_EDGE, edges);
    for (auto _ : state) {
        BRepFilletAPI_MakeFillet make(body->shape);
        for (int i = 1; i <= edges.Extent(); ++i) make.Add(kRadius, TopoDS::Edge(edges(i)));
        make.Build();
        if (!make.IsDone()) state.SkipWithError("fillet failed");
        TopoDS_Shape shape = make.Shape();
        benchmark::DoNotOptimize(shape);
    }
    KernelDeleteEntity(KernelBodyEntity(body));
}
BENCHMARK(BM_OcctFilletBoxDirect)->Unit(benchmark::kMillisecond);


}  // namespace
}  // namespace drafter
