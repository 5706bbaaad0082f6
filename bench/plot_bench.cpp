// Plots a drawing of 100 000 lines to a 4000 x 3000 image through the plot loop (entity count, the entity
// drawing, the loop's callbacks, the plot transform and the raster driver's vector entry), against a loop
// that walks the same lines with the entity reader, maps their end points to the same pixels and draws them
// through the same raster entry.
#include <benchmark/benchmark.h>

#include "bench/editing_world.h"

#include "commands/plot/plot_loop.h"
#include "commands/display/segment_output.h"
#include "database/core/database_impl.h"
#include "devices/plot_image.h"
#include "display/draw_state.h"
#include "display/entity_draw.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/legacy_ids.h"
#include "tests/editing/record_clean.h"
#include "tests/support/viewport_list.h"

namespace drafter {
namespace plot_bench {

constexpr int kLines = 100000;
// 4000 x 3000 pixels at 150 dots per inch.
const PlotSetup kSetup{4000.0 / kPlotImageDpi, 3000.0 / kPlotImageDpi, 0, 0, 1.0, 1.0, {0, 0, 1000, 1000}};

void DrawingOfLines() {
    static const bool made = [] {
        EditingWorldDrawingOfLines(kLines);
        return true;
    }();
    benchmark::DoNotOptimize(made);
}

int NoBreak() {
    return 0;
}

void BM_PlotLines(benchmark::State& state) {
    DrawingOfLines();
    TestViewportList list;
    EntitySegmentDrawSet(&SegmentDraw3d);
    PlotBreakTestSet(&NoBreak);
    PlotSetupUse(kSetup);
    PlotImage image(kSetup);
    image.Use();
    for (auto _ : state) {
        PlotOutputBeginFor(&PlotImageOutput, 0, nullptr, 0);
        PlotOutputRun('W', nullptr, 0);
        PlotOutputClose();
    }
    benchmark::DoNotOptimize(image.Raster().ImagePixel(0, 0));
    state.SetItemsProcessed(state.iterations() * kLines);
    PlotBreakTestSet(nullptr);
}
BENCHMARK(BM_PlotLines)->Unit(benchmark::kMillisecond);

void BM_PlainLinesToPixels(benchmark::State& state) {
    DrawingOfLines();
    TestViewportList list;
    EntitySegmentDrawSet(&SegmentDraw3d);
    PlotBreakTestSet(&NoBreak);
    PlotSetupUse(kSetup);
    PlotImage image(kSetup);
    image.Use();
    // One plot, untimed, sets the plot transform both loops use.
    PlotOutputBeginFor(&PlotImageOutput, 0, nullptr, 0);
    PlotOutputRun('W', nullptr, 0);
    PlotOutputClose();
    for (auto _ : state) {
        EntityReaderRewind();
        while (EntityReadNext() == 0) {
            const LegacyEntityRecord& r = EntityRecord();
            int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            PlotMapPoint(r.P1.x, r.P1.y, &x1, &y1);
            PlotMapPoint(r.P2.x, r.P2.y, &x2, &y2);
            PlotImageOutput(1, x1, y1, x2, y2);
        }
    }
    benchmark::DoNotOptimize(image.Raster().ImagePixel(0, 0));
    state.SetItemsProcessed(state.iterations() * kLines);
    PlotBreakTestSet(nullptr);
}
BENCHMARK(BM_PlainLinesToPixels)->Unit(benchmark::kMillisecond);

}  // namespace plot_bench
}  // namespace drafter
