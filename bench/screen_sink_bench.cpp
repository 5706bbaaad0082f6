// 100 000 two-point polylines drawn through the screen geometry sink of the world context (segment output,
// window clipping, pixel mapping and the vector callback) against a loop that maps the same ends to pixels
// and hands them to the vector callback, and against that loop with the window test and the callback called
// through its pointer (the work a drawn segment cannot skip).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/regen_bench_world.h"
#include "commands/display/segment_output.h"
#include "display/draw_state.h"
#include "display/entity_draw.h"
#include "display/graphics/graphics_context.h"
#include "display/view_window.h"
#include "display/viewport.h"
#include "geometry/transform34.h"
#include "tests/support/viewport_list.h"

namespace drafter {
namespace screen_sink_bench {

constexpr int kPolylines = 100000;

long g_sum = 0;
void Vector(int, int x1, int y1, int x2, int y2) {
    g_sum += x1 + y1 + x2 + y2;
}

std::vector<Point3> Ends() {
    std::vector<Point3> ends(2 * kPolylines);
    for (int i = 0; i < kPolylines; ++i) {
        ends[2 * i] = Point3(i % 997, i % 991, 0);
        ends[2 * i + 1] = Point3(i % 983, i % 977, 0);
    }
    return ends;
}

void BM_ScreenSinkPolylines(benchmark::State& state) {
    const std::vector<Point3> ends = Ends();
    TestViewportList list;
    RegenBenchViewport();
    const SegmentDrawFn savedSegment = EntitySegmentDrawSet(&SegmentDraw3d);
    const OutputVectorFn savedVector = OutputVector;
    OutputVector = &Vector;
    GraphicsContextsCreate();
    GraphicsAttributes attributes;
    GraphicsGeometry geometry(TheGraphicsContext);
    TheGraphicsContext->SetAttributes(&attributes);
    TheGraphicsContext->SetGeometry(&geometry);
    TheGraphicsContext->SetRegenKind(1);
    for (auto _ : state) {
        for (int i = 0; i < kPolylines; ++i) TheGraphicsContext->Geometry()->Polyline(2, &ends[2 * i]);
        benchmark::DoNotOptimize(g_sum);
    }
    TheGraphicsContext->SetGeometry(nullptr);
    TheGraphicsContext->SetAttributes(nullptr);
    OutputVector = savedVector;
    EntitySegmentDrawSet(savedSegment);
    state.SetItemsProcessed(state.iterations() * kPolylines);
}
BENCHMARK(BM_ScreenSinkPolylines)->Unit(benchmark::kMillisecond);

void BM_PlainPixelMapping(benchmark::State& state) {
    const std::vector<Point3> ends = Ends();
    TestViewportList list;
    Viewport* v = RegenBenchViewport();
    for (auto _ : state) {
        for (int i = 0; i < kPolylines; ++i) {
            int px[2], py[2];
            for (int k = 0; k < 2; ++k) {
                Point3 eye;
                TransformPoint(&eye, &ends[2 * i + k], &v->viewMatrix(), 1);
                ViewToPixel(eye.x, eye.y, &px[k], &py[k]);
            }
            Vector(1, px[0], py[0], px[1], py[1]);
        }
        benchmark::DoNotOptimize(g_sum);
    }
    state.SetItemsProcessed(state.iterations() * kPolylines);
}
BENCHMARK(BM_PlainPixelMapping)->Unit(benchmark::kMillisecond);

// The plain loop with the work every drawn segment needs and the loop above leaves out: the test against the
// view window (ClipSegmentToView) and the vector handed through the output callback, not called directly.
// Flattened, so that its point transform is inline as in the loop above (a second call site in this file
// would have the compiler call the transform out of line in both loops).
[[gnu::flatten]] void BM_PlainPixelMappingClipped(benchmark::State& state) {
    const std::vector<Point3> ends = Ends();
    TestViewportList list;
    Viewport* v = RegenBenchViewport();
    const OutputVectorFn savedVector = OutputVector;
    OutputVector = &Vector;
    for (auto _ : state) {
        for (int i = 0; i < kPolylines; ++i) {
            Point3 eye[2];
            for (int k = 0; k < 2; ++k) TransformPoint(&eye[k], &ends[2 * i + k], &v->viewMatrix(), 1);
            double x0 = eye[0].x, y0 = eye[0].y, x1 = eye[1].x, y1 = eye[1].y;
            if (!ClipSegmentToView(&x0, &y0, &x1, &y1)) continue;
            int px[2], py[2];
            ViewToPixel(x0, y0, &px[0], &py[0]);
            ViewToPixel(x1, y1, &px[1], &py[1]);
            OutputVector(1, px[0], py[0], px[1], py[1]);
        }
        benchmark::DoNotOptimize(g_sum);
    }
    OutputVector = savedVector;
    state.SetItemsProcessed(state.iterations() * kPolylines);
}
BENCHMARK(BM_PlainPixelMappingClipped)->Unit(benchmark::kMillisecond);

}  // namespace screen_sink_bench
}  // namespace drafter
