// Boundary tracing on edge lists of 1,000 and 10,000 lines forming one polygon: the loop traced around a seed
// at its centre (nearest edge, the walk through the grid of edge boxes, the inside test), against a loop
// counting one ray's crossings with the same lines. The ratio of the two should stay about the same from
// 1,000 to 10,000 lines: the trace has no step that grows with the square of the edges.
#include <benchmark/benchmark.h>

#include <cmath>

#include "commands/hatch/boundary_edges.h"
#include "commands/hatch/boundary_trace.h"
#include "editing/entity_chain.h"

namespace drafter {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadius = 100.0;

// A regular polygon of n sides about the origin, one line a side.
BoundaryEdgeList* Polygon(int n) {
    BoundaryEdgeList* list = nullptr;
    if (BoundaryEdgeListAlloc(&list) != 0) return nullptr;
    for (int i = 0; i < n; ++i) {
        const double a0 = 2.0 * kPi * i / n, a1 = 2.0 * kPi * (i + 1) / n;
        BoundaryEdge e{};
        e.kind = kEdgeLine;
        e.source = static_cast<ObjectId>(i + 1);
        e.start = Point3(kRadius * std::cos(a0), kRadius * std::sin(a0), 0.0);
        e.end = Point3(kRadius * std::cos(a1), kRadius * std::sin(a1), 0.0);
        BoundaryEdgeAppend(list, e);
    }
    return list;
}

void BM_TraceLoop(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    BoundaryEdgeList* list = Polygon(n);
    const double none[2] = {0.0, 0.0};
    const Point3 seed(0.5, 0.25, 0.0);
    for (auto _ : state) {
        EntityChain* chain = EntityChainCreate();
        const int code = BoundaryTrace(seed, none, &list, chain, 0);
        if (code != kTraceDone) state.SkipWithError("the polygon did not trace");
        benchmark::DoNotOptimize(chain->first);
        EntityChainFree(&chain);
    }
    state.counters["edges"] = n;
    state.SetItemsProcessed(state.iterations() * n);
    BoundaryEdgeListFree(&list);
}
BENCHMARK(BM_TraceLoop)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_RayCrossings(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    BoundaryEdgeList* list = Polygon(n);
    // Between two vertices, so that the ray is clean.
    const double a = kPi / n;
    for (auto _ : state) {
        const int count = RayCrossingsCount(Point3(0.0, 0.0, 0.0), std::cos(a), std::sin(a), list);
        if (count != 1) state.SkipWithError("the ray did not cross once");
        benchmark::DoNotOptimize(count);
    }
    state.counters["edges"] = n;
    state.SetItemsProcessed(state.iterations() * n);
    BoundaryEdgeListFree(&list);
}
BENCHMARK(BM_RayCrossings)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace drafter
