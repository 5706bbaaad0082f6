// SPLINE's drag step on a spline of 100 fit points: the dragged last point moves and the spline entity is
// rebuilt from its fit data (what the point loop does at each pointer position), against the kernel's own
// interpolation of the same 100 points (GeomAPI_Interpolate), in the same run. The ratio of the two is what
// the entity layer adds to the fit.
#include <benchmark/benchmark.h>

#include <GeomAPI_Interpolate.hxx>
#include <Geom_BSplineCurve.hxx>
#include <TColgp_HArray1OfPnt.hxx>
#include <cmath>

#include "bench/model_world.h"
#include "database/api/api_curve.h"
#include "database/core/object_model.h"
#include "entities/geometry_helpers.h"
#include "foundation/class_families.h"
#include "foundation/service_registry.h"
#include "modelling/model_classes.h"

namespace drafter {
namespace bench_spline_drag {

constexpr int kFitPoints = 100;
constexpr int kPositions = 16;

Point3 FitPoint(int i) {
    return Point3(i, std::sin(0.3 * i) * 4.0, 0.0);
}
// The dragged point's positions.
Point3 Dragged(int k) {
    return Point3(kFitPoints + 1.0 + 0.25 * k, 2.0 + 0.5 * std::cos(k), 0.0);
}

struct World {
    ApiSpline* spline = nullptr;
    Point3Array fit;
};

World* TheWorld() {
    static World* world = []() -> World* {
        if (!ModelWorldStart()) return nullptr;
        auto* w = new World();
        for (int i = 0; i < kFitPoints; ++i) w->fit.Append(FitPoint(i));
        w->spline = ApiSplineFromFitData(w->fit, 4, 0.0);
        if (!w->spline || ApiSplineStatus(w->spline) != 0) return nullptr;
        return w;
    }();
    return world;
}

void BM_SplineDragRebuild(benchmark::State& state) {
    World* w = TheWorld();
    if (!w) {
        state.SkipWithError("no world");
        return;
    }
    int k = 0;
    for (auto _ : state) {
        w->fit.Set(kFitPoints - 1, Dragged(k++ % kPositions));
        benchmark::DoNotOptimize(
            ApiSplineSetFitData(w->spline, w->fit, 3, 0.0, kSplineDefaultTangent, kSplineDefaultTangent));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SplineDragRebuild)->Unit(benchmark::kMicrosecond);

void BM_KernelInterpolate(benchmark::State& state) {
    int k = 0;
    for (auto _ : state) {
        Handle(TColgp_HArray1OfPnt) points = new TColgp_HArray1OfPnt(1, kFitPoints);
        for (int i = 0; i < kFitPoints; ++i) {
            const Point3 p = i == kFitPoints - 1 ? Dragged(k % kPositions) : FitPoint(i);
            points->SetValue(i + 1, gp_Pnt(p.x, p.y, p.z));
        }
        ++k;
        GeomAPI_Interpolate fit(points, Standard_False, 1e-9);
        fit.Perform();
        benchmark::DoNotOptimize(fit.IsDone() ? fit.Curve().get() : nullptr);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KernelInterpolate)->Unit(benchmark::kMicrosecond);

}  // namespace bench_spline_drag
}  // namespace drafter
