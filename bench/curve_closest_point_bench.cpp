// The closest point on a spline entity, 10 000 queries through the public curve (the entity's open check,
// its body's curve found, the kernel's nearest point, the range check of the answer) against the same
// 10 000 queries made straight on the kernel's curve of that entity (KernelNearestParam on its edge). The
// ratio of the two is what the entity layer adds to the kernel's work.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/model_world.h"
#include "database/api/api_curve.h"
#include "database/core/object_model.h"
#include "entities/geometry_helpers.h"
#include "foundation/class_families.h"
#include "foundation/service_registry.h"
#include "modelling/display/body_queries.h"
#include "database/entity/entity_impl.h"
#include "modelling/entities/model_spline.h"
#include "modelling/kernel/curve_ops.h"
#include "modelling/model_classes.h"

namespace drafter {
namespace curve_closest_point_bench {

constexpr int kQueries = 10000;

struct World {
    ApiSpline* spline = nullptr;
    KernelEntity* edge = nullptr;
    std::vector<Point3> points;
};

World* TheWorld() {
    static World* world = []() -> World* {
        if (!ModelWorldStart()) return nullptr;
        auto* w = new World();
        Point3Array fit;
        for (int i = 0; i < 6; ++i) fit.Append(Point3(i, (i % 2) * 1.5, 0.25 * i));
        w->spline = ApiSplineFromFitData(fit, 4, 0.0);
        auto* curve = w->spline ? static_cast<ModelSpline*>(ObjectImpl(w->spline)) : nullptr;
        w->edge = curve ? CurveBodyEdge(curve->Curve()) : nullptr;
        if (!w->edge) return nullptr;
        // Points about the curve, on both sides and beyond its ends.
        for (int i = 0; i < kQueries; ++i)
            w->points.push_back(Point3(-0.5 + 6.0 * i / kQueries, (i % 3) - 0.5, 0.1 * (i % 7)));
        return w;
    }();
    return world;
}

void BM_SplineEntityClosestPoint(benchmark::State& state) {
    World* w = TheWorld();
    if (!w) {
        state.SkipWithError("no world");
        return;
    }
    for (auto _ : state) {
        Point3 q;
        for (const Point3& p : w->points) benchmark::DoNotOptimize(ApiCurveClosestPoint(w->spline, p, &q, 0));
        benchmark::DoNotOptimize(q);
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_SplineEntityClosestPoint)->Unit(benchmark::kMillisecond);

void BM_KernelCurveClosestPoint(benchmark::State& state) {
    World* w = TheWorld();
    if (!w) {
        state.SkipWithError("no world");
        return;
    }
    for (auto _ : state) {
        Point3 q;
        for (const Point3& p : w->points) {
            double t = 0.0;
            benchmark::DoNotOptimize(KernelNearestParam(w->edge, p, &q, &t, 0));
        }
        benchmark::DoNotOptimize(q);
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_KernelCurveClosestPoint)->Unit(benchmark::kMillisecond);

}  // namespace curve_closest_point_bench
}  // namespace drafter
