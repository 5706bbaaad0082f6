// Polygon triangulation: the zig-zag strip of a convex n-gon and the sweep of a star-shaped (concave)
// n-gon, both through TriangulatePolygon.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "geometry/triangulate.h"

namespace drafter {
namespace triangulate_bench {

void Count(void* user, int, int, int) {
    ++*static_cast<long*>(user);
}

// n points on a circle (convex), or alternating between two radii (a star: every other vertex reflex).
void MakeLoop(int n, bool star, std::vector<Point3>* points, std::vector<int>* loop) {
    points->clear();
    loop->assign(1, n);
    for (int i = 0; i < n; ++i) {
        const double r = star && (i % 2) ? 0.5 : 1.0;
        const double t = 2.0 * M_PI * i / n;
        points->push_back(Point3(r * std::cos(t), r * std::sin(t), 0.0));
        loop->push_back(i);
    }
}

void Run(benchmark::State& state, bool star) {
    std::vector<Point3> points;
    std::vector<int> loop;
    MakeLoop(static_cast<int>(state.range(0)), star, &points, &loop);
    const Vector3 normal(0.0, 0.0, 1.0);
    long triangles = 0;
    for (auto _ : state) {
        TriangulatePolygon(points.data(), &normal, loop.data(), static_cast<int>(loop.size()), Count,
                           &triangles);
    }
    benchmark::DoNotOptimize(triangles);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_TriangulateZigZag(benchmark::State& state) {
    Run(state, false);
}
BENCHMARK(BM_TriangulateZigZag)->RangeMultiplier(8)->Range(8, 512);

void BM_TriangulateSweep(benchmark::State& state) {
    Run(state, true);
}
BENCHMARK(BM_TriangulateSweep)->RangeMultiplier(8)->Range(8, 512);

}  // namespace triangulate_bench
}  // namespace drafter
