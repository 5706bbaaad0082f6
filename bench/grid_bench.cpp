// Draws a grid of 500 x 500 dots (GridDraw on a 1000 x 1000 pixel viewport, spacing 2 pixels, trimmed to the
// limits) against a plain loop that sends the same dots to the same driver: straight to the driver
// (PlainDots) and through the output front end's raw vector, the path the grid's dots take (PlainDotsRaw).
// The driver only counts and sums the dots, so the measure is the grid's own cost per dot.
#include <benchmark/benchmark.h>

#include "display/display_services.h"
#include "display/grid.h"
#include "display/screen_output.h"
#include "display/view_window.h"
#include "display/viewport.h"
#include "geometry/view_services.h"
#include "tests/support/recording_driver.h"
#include "tests/support/viewport_list.h"

namespace drafter {
namespace grid_bench {

constexpr int kDots = 500;

long g_count = 0;
long g_sum = 0;
void CountDot(int x1, int y1, int, int, int) {
    ++g_count;
    g_sum += x1 + y1;
}
void Counting(DisplayDriverOps& ops) {
    ops.vectorComplement = &CountDot;
}

void Limits(int, SpaceBounds* out) {
    *out = SpaceBounds{Point3(), Point3(), Point2{0, 0}, Point2{kDots - 1, kDots - 1}, 0};
}

// The viewport: 1000 x 1000 pixels showing (0, 0)-(500, 500), a grid of spacing 1 (2 pixels).
Viewport* Setup() {
    Viewport* v = TestViewportList::Add(1, 0);
    TestViewportList::Place(v, 1000, 1000, 500, 250, 250);
    static_cast<void>(ViewportComputeWindow(0));
    v->gridOn = 1;
    v->gridSpacingX = v->gridSpacingY = 1.0;
    ViewGeometryServices view = ViewGeometryServicesSet(ViewGeometryServices{});
    view.spaceBounds = &Limits;
    ViewGeometryServicesSet(view);
    return v;
}

void BM_Grid(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));  // 1 the grid, 0 the driver directly, 2 the raw vector
    TestViewportList list;
    RecordingDriver driver(&Counting);
    Viewport* v = Setup();
    // The first dot's pixel and the pixel step, as the grid draws them.
    g_count = 0;
    v->gridShown = 0;
    GridDraw();
    if (g_count != static_cast<long>(kDots) * kDots) state.SkipWithError("the grid did not draw 500 x 500 dots");
    const Point3 origin(0, 0, 0);
    const Point3 one(1, 1, 0);
    int x0, y0, x1, y1;
    PixelOfPointScreen(&origin, &x0, &y0);
    PixelOfPointScreen(&one, &x1, &y1);
    const DisplayDriverOps& ops = DisplayDriver();
    for (auto _ : state) {
        g_count = 0;
        if (mode == 1) {
            v->gridShown = 0;
            GridDraw();
        } else {
            for (int j = 0; j < kDots; ++j)
                for (int i = 0; i < kDots; ++i) {
                    const int x = x0 + i * (x1 - x0);
                    const int y = y0 + j * (y1 - y0);
                    if (mode == 0)
                        ops.vectorComplement(x, y, x, y, 0);
                    else
                        ScreenVectorDrawRaw(x, y, x, y, 0);
                }
        }
        benchmark::DoNotOptimize(g_sum);
    }
    state.SetItemsProcessed(state.iterations() * kDots * kDots);
}

BENCHMARK(BM_Grid)->Arg(1)->Name("GridDraw")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grid)->Arg(0)->Name("PlainDots")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grid)->Arg(2)->Name("PlainDotsRaw")->Unit(benchmark::kMillisecond);

}  // namespace grid_bench
}  // namespace drafter
