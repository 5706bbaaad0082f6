// Draws 10 000 construction lines, each made the current object in turn, through CurrentObjectEntityDraw
// (the display's road: sinks, chain and attributes prepared, the world pass, its end) into a counting
// context, against a plain loop that hands each line's DrawInto the same context.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/editing_world.h"
#include "database/api/api_curve.h"
#include "database/entity/entity_impl.h"
#include "database/core/object_model.h"
#include "display/graphics/graphics_context.h"
#include "editing/object_entity_draw.h"
#include "entities/ray.h"
#include "foundation/memory.h"

namespace drafter {
namespace object_entity_draw_bench {

constexpr int kLines = 10000;

// The counting context: every infinite line drawn counts once.
long g_drawn = 0;
int CountLine(void*, const Point3&, const Point3&) {
    ++g_drawn;
    return 1;
}

// The lines, made once for the run (never released: the process ends after the run).
const std::vector<ApiConstructionLine*>& Lines() {
    static const std::vector<ApiConstructionLine*> lines = [] {
        EditingWorldStart();
        RayMakersInstall();
        // Tracked storage for free-standing objects' implementations.
        if (!ObjectPool()) ObjectPoolCreate();
        RayDisplayServices display = RayDisplayServicesSet(RayDisplayServices{});
        display.drawInfiniteLine = &CountLine;
        RayDisplayServicesSet(display);
        GraphicsContextsCreate();
        ObjectEntityDrawServicesSet({&GraphicsObjectDraw, &ViewContextViewportRemoved});
        std::vector<ApiConstructionLine*> made;
        for (int i = 0; i < kLines; ++i) {
            auto* line = new ApiConstructionLine();
            ApiConstructionLineSetBasePoint(line, Point3(i % 997, i % 991, 0));
            made.push_back(line);
        }
        return made;
    }();
    return lines;
}

void BM_CurrentObjectEntityDraw(benchmark::State& state) {
    const auto& lines = Lines();
    g_drawn = 0;
    for (auto _ : state) {
        for (ApiConstructionLine* line : lines) {
            EntityRecord().CurrentObject = line;
            benchmark::DoNotOptimize(CurrentObjectEntityDraw());
        }
    }
    EntityRecord().CurrentObject = nullptr;
    state.SetItemsProcessed(state.iterations() * kLines);
    state.counters["drawn"] = static_cast<double>(g_drawn) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CurrentObjectEntityDraw)->Unit(benchmark::kMillisecond);

void BM_PlainDrawIntoLoop(benchmark::State& state) {
    const auto& lines = Lines();
    g_drawn = 0;
    for (auto _ : state) {
        for (ApiConstructionLine* line : lines) {
            EntityImpl* entity = EntityImplOf(ObjectImpl(line));
            benchmark::DoNotOptimize(entity->DrawInto(TheGraphicsContext));
        }
    }
    state.SetItemsProcessed(state.iterations() * kLines);
    state.counters["drawn"] = static_cast<double>(g_drawn) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PlainDrawIntoLoop)->Unit(benchmark::kMillisecond);

}  // namespace object_entity_draw_bench
}  // namespace drafter
