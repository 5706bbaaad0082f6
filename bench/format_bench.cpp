// FormatToBuffer against the C library's snprintf on integers and reals.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "foundation/format.h"
#include "foundation/memory.h"

namespace {

// Times the two formatters in pairs, each pair using the same format string and the same values.
// The integer and real benchmarks run a whole table of eight values per round and count each value
// as an item, so their items per second compare directly. The numbered pair makes one call per
// round and sets no item count, so its time per round is the time per call.
constexpr int kInts[] = {0, 7, -42, 1234, -98765, 2147483647, 305419896, -1};
// The longest result comes from 6.02214076e23: 29 characters for %.4f, a blank and 12 for %e, 43
// bytes with the terminator, which fits the 64-byte buffers.
constexpr double kReals[] = {0.0,        1.5,   -3.14159265358979, 1234.5678, 6.02214076e23,
                             -1.602e-19, 0.001, 99999.99};

void BM_FormatToBufferInt(benchmark::State& state) {
    char buffer[64];
    for (auto _ : state) {
        for (int v : kInts) {
            drafter::FormatToBuffer(buffer, "%d %8X", v, v);
            benchmark::DoNotOptimize(buffer);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::size(kInts)));
}
BENCHMARK(BM_FormatToBufferInt);

void BM_SnprintfInt(benchmark::State& state) {
    char buffer[64];
    for (auto _ : state) {
        for (int v : kInts) {
            // %X takes an unsigned argument; the cast keeps the bit pattern, so -1 prints as
            // FFFFFFFF.
            std::snprintf(buffer, sizeof buffer, "%d %8X", v, static_cast<unsigned>(v));
            benchmark::DoNotOptimize(buffer);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::size(kInts)));
}
BENCHMARK(BM_SnprintfInt);

void BM_FormatToBufferReal(benchmark::State& state) {
    char buffer[64];
    for (auto _ : state) {
        for (double v : kReals) {
            drafter::FormatToBuffer(buffer, "%.4f %e", v, v);
            benchmark::DoNotOptimize(buffer);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::size(kReals)));
}
BENCHMARK(BM_FormatToBufferReal);

void BM_SnprintfReal(benchmark::State& state) {
    char buffer[64];
    for (auto _ : state) {
        for (double v : kReals) {
            std::snprintf(buffer, sizeof buffer, "%.4f %e", v, v);
            benchmark::DoNotOptimize(buffer);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::size(kReals)));
}
BENCHMARK(BM_SnprintfReal);

// Numbered formats take their argument table from the default pool. A running program always has live
// blocks there; a small and a mid-sized one held here keep the pool from releasing its only page of each
// kind after every call.
void BM_FormatToBufferNumbered(benchmark::State& state) {
    void* resident_small = drafter::MemAlloc(4);
    void* resident = drafter::MemAlloc(100);
    char buffer[64];
    for (auto _ : state) {
        // The positions swap the arguments, giving "length: 2.500".
        drafter::FormatToBuffer(buffer, "%2$s: %1$.3f", 2.5, "length");
        benchmark::DoNotOptimize(buffer);
    }
    // Both blocks stay held until the timed loop has ended, so each round finds the pool in the
    // same state.
    drafter::MemFree(resident);
    drafter::MemFree(resident_small);
}
BENCHMARK(BM_FormatToBufferNumbered);

void BM_SnprintfNumbered(benchmark::State& state) {
    char buffer[64];
    for (auto _ : state) {
        std::snprintf(buffer, sizeof buffer, "%2$s: %1$.3f", 2.5, "length");
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(BM_SnprintfNumbered);

}  // namespace
