// 100,000 typed distances and angles read by the unit parsers (decimal distances, feet-and-inches
// distances, decimal-degree angles) against strtod of the same texts.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands/common/distance_angle_text.h"
#include "foundation/unit_format.h"

namespace {

constexpr int kCount = 100000;

// Texts of the kind typed at prompts, the same for every run.
std::vector<std::string> Texts(int kind) {
    std::vector<std::string> texts;
    texts.reserve(kCount);
    unsigned seed = 12345u;
    char buffer[64];
    for (int i = 0; i < kCount; ++i) {
        seed = seed * 1103515245u + 12345u;
        const unsigned v = (seed >> 8) % 1000000u;
        if (kind == 0)
            std::snprintf(buffer, sizeof buffer, "%u.%03u", v / 1000u, v % 1000u);
        else if (kind == 1)
            std::snprintf(buffer, sizeof buffer, "%u'%u-%u/8\"", v % 100u, v % 12u, 1u + v % 7u);
        else
            std::snprintf(buffer, sizeof buffer, "%u.%02u", v % 360u, v % 100u);
        texts.emplace_back(buffer);
    }
    return texts;
}

void Units(int distanceMode) {
    drafter::DrawingUnits() = drafter::kDrawingUnitDefaults;
    drafter::DrawingUnits().distance_mode = static_cast<std::int16_t>(distanceMode);
}

// The texts of a kind (0 decimal distances, 1 feet and inches, 2 angles) read by the parsers of typed
// input, under the unit mode that reads them.
void BM_Typed(benchmark::State& state, int kind) {
    const std::vector<std::string> texts = Texts(kind);
    Units(kind == 1 ? drafter::kDistArchitectural : drafter::kDistDecimal);
    for (auto _ : state) {
        double sum = 0.0;
        for (const std::string& t : texts) {
            double v = 0.0, raw = 0.0;
            if (kind == 2) {
                if (drafter::ParseAngleText(t.c_str(), 0, &v, &raw)) sum += raw;
            } else if (drafter::ParseDistanceText(t.c_str(), &v)) {
                sum += v;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

// The same texts through strtod.
void BM_Strtod(benchmark::State& state, int kind) {
    const std::vector<std::string> texts = Texts(kind);
    for (auto _ : state) {
        double sum = 0.0;
        for (const std::string& t : texts) sum += std::strtod(t.c_str(), nullptr);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

BENCHMARK_CAPTURE(BM_Typed, Distances, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Strtod, Distances, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Typed, FeetAndInches, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Strtod, FeetAndInches, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Typed, Angles, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Strtod, Angles, 2)->Unit(benchmark::kMillisecond);

}  // namespace
