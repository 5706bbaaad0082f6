// 100,000 typed distances and angles read by the unit parsers (decimal distances, feet-and-inches
// distances, decimal-degree angles) against strtod of the same texts.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands/distance_angle_text.h"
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

void BM_TypedDistances(benchmark::State& state) {
    const std::vector<std::string> texts = Texts(0);
    Units(drafter::kDistDecimal);
    for (auto _ : state) {
        double sum = 0.0;
        for (const std::string& t : texts) {
            double v = 0.0;
            if (drafter::ParseDistanceText(t.c_str(), &v)) sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_TypedDistances)->Unit(benchmark::kMillisecond);

void BM_StrtodDistances(benchmark::State& state) {
    const std::vector<std::string> texts = Texts(0);
    for (auto _ : state) {
        double sum = 0.0;
        for (const std::string& t : texts) sum += std::strtod(t.c_str(), nullptr);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_StrtodDistances)->Unit(benchmark::kMillisecond);

void BM_TypedFeetAndInches(benchmark::State& state) {
    const std::vector<std::string> texts = Texts(1);
    Units(drafter::kDistArchitectural);
    for (auto _ : state) {
        double sum = 0.0;
        for (const std::string& t : texts) {
            double v = 0.0;
            if (drafter::ParseDistanceText(t.c_str(), &v)) sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_TypedFeetAndInches)->Unit(benchmark::kMillisecond);

void BM_StrtodFeetAndInches(benchmark::State& state) {
    const std::vector<std::string> texts = Texts(1);
    for (auto _ : state) {
        double sum = 0.0;
        for (const std::string& t : texts) sum += std::strtod(t.c_str(), nullptr);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_StrtodFeetAndInches)->Unit(benchmark::kMillisecond);

void BM_TypedAngles(benchmark::State& state) {
    const std::vector<std::string> texts = Texts(2);
    Units(drafter::kDistDecimal);
    for (auto _ : state) {
        double sum = 0.0;
        for (const std::string& t : texts) {
            double normalised = 0.0, raw = 0.0;
            if (drafter::ParseAngleText(t.c_str(), 0, &normalised, &raw)) sum += raw;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_TypedAngles)->Unit(benchmark::kMillisecond);

void BM_StrtodAngles(benchmark::State& state) {
    const std::vector<std::string> texts = Texts(2);
    for (auto _ : state) {
        double sum = 0.0;
        for (const std::string& t : texts) sum += std::strtod(t.c_str(), nullptr);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_StrtodAngles)->Unit(benchmark::kMillisecond);

}  // namespace
