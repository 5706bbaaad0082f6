// Captures random quads with surfaces on an 800 x 600 viewport through the scanline back end and runs it
// (pieces, depth scaling, the sweep, the re-emission), against a std::sort of the same quads' edges by top
// y. The quads shrink as their number grows, so the total coverage stays the same: 10 000 and 40 000
// quads; the engine's time at 40 000 over its time at 10 000 should stay within 1.5 times the sort's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench/capture_quads.h"
#include "display/capture/capture_scan.h"

namespace drafter {
namespace capture_scan_bench {

using capture_bench::Quad;

int DialogUp(void*) {
    return 0;
}
void Quiet(void*, const char*) {}

void BM_CaptureScan(benchmark::State& state) {
    const std::vector<Quad> quads = capture_bench::MakeQuads(static_cast<int>(state.range(0)));
    capture_bench::BenchView view;
    VisibilityOptions = 0;
    ScanReportHooks hooks;  // a report object with a dialog: progress goes to its tile, nothing printed
    hooks.dialogState = &DialogUp;
    hooks.setErrorTile = &Quiet;
    hooks.showError = &Quiet;
    const ScanReportHooks saved = ScanReportHooksSet(hooks);
    int report = 0;
    for (auto _ : state) {
        if (CaptureControl(1, &capture_bench::NoAttr, &capture_bench::NoEnd, &capture_bench::NoVector, &report) !=
            0)
            state.SkipWithError("start");
        capture_bench::FeedQuads(quads);
        benchmark::DoNotOptimize(CaptureReplay(1));
        CaptureAbort();
    }
    ScanReportHooksSet(saved);
}

// The edges of the quads (in engine units, as the back end makes them) sorted by their top y.
void BM_SortEdges(benchmark::State& state) {
    const std::vector<Quad> quads = capture_bench::MakeQuads(static_cast<int>(state.range(0)));
    struct Edge {
        std::int16_t x1, y1, x2, y2;
    };
    for (auto _ : state) {
        std::vector<Edge> edges;
        edges.reserve(quads.size() * 4);
        for (const Quad& q : quads)
            for (int i = 0; i < 4; ++i) {
                const int j = (i + 1) % 4;
                edges.push_back(Edge{static_cast<std::int16_t>(std::lround(q.x[i] * 4)),
                                     static_cast<std::int16_t>(std::lround(q.y[i] * 4)),
                                     static_cast<std::int16_t>(std::lround(q.x[j] * 4)),
                                     static_cast<std::int16_t>(std::lround(q.y[j] * 4))});
            }
        std::sort(edges.begin(), edges.end(),
                  [](const Edge& a, const Edge& b) { return std::max(a.y1, a.y2) > std::max(b.y1, b.y2); });
        benchmark::DoNotOptimize(edges.data());
    }
}

BENCHMARK(BM_CaptureScan)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortEdges)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace capture_scan_bench
}  // namespace drafter
