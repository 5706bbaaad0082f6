// The scan-line fill of small screen polygons: 100,000 random polygons of 3 to 10 vertices through
// PolygonScanFill into a counting sink, against a plain even-odd scan-line fill of the same polygons in the
// same run. The target is PolygonScanFill within twice the plain fill's time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "commands/display/screen_clip.h"

namespace {

// Both benchmarks walk one shared, lazily built polygon list and feed a fresh Counter on each
// iteration through CountingEmit. One hands the sink to PolygonScanFill as a callback, while the
// other calls it directly from a local even-odd fill. The sink draws nothing and only tallies, so
// the timings cover edge work and emission, and the "steps" counter shows how many moves and draws
// each fill produced.
constexpr int kPolygons = 100000;

// Built on the first call, which each benchmark makes before its timed loop. The fixed seed gives
// both fills the same input on every run.
const std::vector<drafter::ScanFillPolygon>& Polygons() {
    static const std::vector<drafter::ScanFillPolygon> polygons = [] {
        std::mt19937 random(148);
        std::uniform_int_distribution<int> count(3, drafter::kScanFillMaxVertices);
        std::uniform_int_distribution<int> coordinate(0, 63);
        std::vector<drafter::ScanFillPolygon> out(kPolygons);
        for (drafter::ScanFillPolygon& p : out) {
            p.count = static_cast<std::int16_t>(count(random));
            // Vertices are stored as x, y pairs, so count vertices fill 2 * count entries.
            for (int i = 0; i < 2 * p.count; ++i) p.xy[i] = coordinate(random);
        }
        return out;
    }();
    return polygons;
}

struct Counter {
    std::int64_t steps = 0;
    std::int64_t length = 0;
    int lastX = 0;
};

int CountingEmit(void* context, int op, int x, int) {
    auto* c = static_cast<Counter*>(context);
    ++c->steps;
    // Only horizontal travel is added: a move to x = 10 and a draw to x = 4 add 6.
    if (op == drafter::kScanFillDraw) c->length += x > c->lastX ? x - c->lastX : c->lastX - x;
    c->lastX = x;
    return 0;
}

// The plain fill: every scan line, the half-open even-odd crossings sorted, spans emitted, then the outline.
void PlainEvenOddFill(const drafter::ScanFillPolygon& p, Counter* c) {
    const int n = p.count;
    int minY = p.xy[1], maxY = p.xy[1];
    for (int i = 1; i < n; ++i)
        minY = std::min(minY, p.xy[2 * i + 1]), maxY = std::max(maxY, p.xy[2 * i + 1]);
    int crossings[drafter::kScanFillMaxVertices];
    for (int y = maxY; y >= minY; --y) {
        int k = 0;
        for (int i = 0; i < n; ++i) {
            const int j = (i + 1) % n;
            const int x0 = p.xy[2 * i], y0 = p.xy[2 * i + 1], x1 = p.xy[2 * j], y1 = p.xy[2 * j + 1];
            // Horizontal edges never pass this test, so the division below cannot be by zero. A
            // closed outline passes it an even number of times per line, so the crossings pair up.
            if ((y0 > y) == (y1 > y)) continue;
            // Coordinates are never negative, so adding 0.5 and truncating rounds to nearest: edge
            // (0,0)-(3,2) at y = 1 gives 1.5 + 0.5, hence 2.
            crossings[k++] = static_cast<int>(x0 + static_cast<double>(y - y0) * (x1 - x0) / (y1 - y0) + 0.5);
        }
        std::sort(crossings, crossings + k);
        for (int m = 0; m + 1 < k; m += 2) {
            CountingEmit(c, drafter::kScanFillMove, crossings[m], y);
            CountingEmit(c, drafter::kScanFillDraw, crossings[m + 1], y);
        }
    }
    // The half-open test finds no crossings at maxY, so only this outline reaches the top line.
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        CountingEmit(c, drafter::kScanFillMove, p.xy[2 * i], p.xy[2 * i + 1]);
        CountingEmit(c, drafter::kScanFillDraw, p.xy[2 * j], p.xy[2 * j + 1]);
    }
}

void BM_PolygonScanFill(benchmark::State& state) {
    const auto& polygons = Polygons();
    for (auto _ : state) {
        Counter c;
        for (const drafter::ScanFillPolygon& p : polygons) drafter::PolygonScanFill(p, &CountingEmit, &c, 1);
        benchmark::DoNotOptimize(c.steps);
        // Every iteration repeats the same work, so overwriting the value leaves the steps of one
        // pass, not a total.
        state.counters["steps"] = static_cast<double>(c.steps);
    }
    state.SetItemsProcessed(state.iterations() * kPolygons);
}
BENCHMARK(BM_PolygonScanFill)->Unit(benchmark::kMillisecond);

void BM_PlainEvenOddFill(benchmark::State& state) {
    const auto& polygons = Polygons();
    for (auto _ : state) {
        Counter c;
        for (const drafter::ScanFillPolygon& p : polygons) PlainEvenOddFill(p, &c);
        benchmark::DoNotOptimize(c.steps);
        state.counters["steps"] = static_cast<double>(c.steps);
    }
    state.SetItemsProcessed(state.iterations() * kPolygons);
}
BENCHMARK(BM_PlainEvenOddFill)->Unit(benchmark::kMillisecond);

}  // namespace
