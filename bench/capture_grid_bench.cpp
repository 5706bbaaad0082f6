// Captures random quads with surfaces on an 800 x 600 viewport through the grid back end and replays them
// (store, binning, crossings, replay), against a plain in-memory grid of the same cells that bins the same
// edges and computes the same crossings. The quads shrink as their number grows, so the total coverage
// stays the same: 2 500, 10 000 and 40 000 quads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "bench/capture_quads.h"

namespace drafter {
namespace capture_grid_bench {

using capture_bench::FeedQuads;
using capture_bench::MakeQuads;
using capture_bench::Quad;

void BM_CaptureGrid(benchmark::State& state) {
    const std::vector<Quad> quads = MakeQuads(static_cast<int>(state.range(0)));
    capture_bench::BenchView view;
    VisibilityOptions = kVisibilityGrid;
    int report = 0;  // a report object: progress every 250 crossings, nothing printed
    for (auto _ : state) {
        if (CaptureControl(1, &capture_bench::NoAttr, &capture_bench::NoEnd, &capture_bench::NoVector, &report) != 0)
            state.SkipWithError("start");
        FeedQuads(quads);
        benchmark::DoNotOptimize(CaptureReplay(1));
        CaptureAbort();
    }
    VisibilityOptions = 0;
}

// The plain grid: 16 x 14 cells of 50 x 43, each a vector of (quad, edge); every edge entered into the cells
// of its rows' x ranges, and its crossings with the edges already there counted (each in the cell that
// holds it).
void BM_PlainGrid(benchmark::State& state) {
    const std::vector<Quad> quads = MakeQuads(static_cast<int>(state.range(0)));
    constexpr int kColumns = 16, kRows = 14, kWidth = 50, kHeight = 43;
    for (auto _ : state) {
        std::vector<std::vector<std::pair<int, int>>> cells(kColumns * kRows);
        long crossings = 0;
        for (int qi = 0; qi < static_cast<int>(quads.size()); ++qi) {
            const Quad& q = quads[static_cast<std::size_t>(qi)];
            for (int e = 0; e < 4; ++e) {
                const double ax = std::lround(q.x[e]), ay = std::lround(q.y[e]);
                const double bx = std::lround(q.x[(e + 1) % 4]), by = std::lround(q.y[(e + 1) % 4]);
                const int r0 = std::clamp(static_cast<int>(std::min(ay, by)) / kHeight, 0, kRows - 1);
                const int r1 = std::clamp(static_cast<int>(std::max(ay, by)) / kHeight, 0, kRows - 1);
                for (int r = r0; r <= r1; ++r) {
                    const double ylo = std::max(std::min(ay, by), static_cast<double>(r * kHeight));
                    const double yhi = std::min(std::max(ay, by), static_cast<double>((r + 1) * kHeight));
                    double xlo = std::min(ax, bx), xhi = std::max(ax, bx);
                    if (ay != by) {
                        const double xa = ax + (ylo - ay) * (bx - ax) / (by - ay);
                        const double xb = ax + (yhi - ay) * (bx - ax) / (by - ay);
                        xlo = std::min(xa, xb);
                        xhi = std::max(xa, xb);
                    }
                    const int c0 = std::clamp(static_cast<int>(xlo) / kWidth, 0, kColumns - 1);
                    const int c1 = std::clamp(static_cast<int>(xhi) / kWidth, 0, kColumns - 1);
                    for (int c = c0; c <= c1; ++c) {
                        auto& cell = cells[static_cast<std::size_t>(r * kColumns + c)];
                        for (const auto& [other, f] : cell) {
                            if (other == qi) continue;
                            const Quad& o = quads[static_cast<std::size_t>(other)];
                            const double cx = std::lround(o.x[f]), cy = std::lround(o.y[f]);
                            const double dx = std::lround(o.x[(f + 1) % 4]), dy = std::lround(o.y[(f + 1) % 4]);
                            const double rx = bx - ax, ry = by - ay, sx = dx - cx, sy = dy - cy;
                            const double denom = rx * sy - ry * sx;
                            if (denom == 0.0) continue;
                            const double t = ((cx - ax) * sy - (cy - ay) * sx) / denom;
                            const double u = ((cx - ax) * ry - (cy - ay) * rx) / denom;
                            if (t <= 0.0 || t >= 1.0 || u < 0.0 || u > 1.0) continue;
                            const long px = std::lround(ax + t * rx), py = std::lround(ay + t * ry);
                            if (std::clamp(static_cast<int>(px) / kWidth, 0, kColumns - 1) == c &&
                                std::clamp(static_cast<int>(py) / kHeight, 0, kRows - 1) == r)
                                ++crossings;
                        }
                        cell.emplace_back(qi, e);
                    }
                }
            }
        }
        benchmark::DoNotOptimize(crossings);
    }
}

BENCHMARK(BM_CaptureGrid)->Arg(2500)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainGrid)->Arg(2500)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace capture_grid_bench
}  // namespace drafter
