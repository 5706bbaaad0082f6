// List-language cells: 1,000,000 cells made with 1% of them kept (linked into a protected list), collected
// on the way as the free list runs dry, against pushing as many 32-byte records into a vector, same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "programming/interp/cells.h"
#include "programming/interp/eval.h"

namespace drafter::interp {
namespace {

constexpr int kCellsMade = 1000000;
constexpr int kKeepEvery = 100;

void BM_CellsMadeAndCollected(benchmark::State& state) {
    InterpStackGuardsSet(nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        InterpReset();
        state.ResumeTiming();
        ProtectFrame<1> kept;
        for (int i = 0; i < kCellsMade; ++i) {
            Cell* c = CellAlloc(kCellPair);
            if (i % kKeepEvery == 0) {
                c->second.cell = kept[0];
                kept[0] = c;
            }
        }
        benchmark::DoNotOptimize(kept[0]);
        state.counters["collections"] = static_cast<double>(CellHeapStatsGet().collections);
        state.counters["cells"] = static_cast<double>(CellHeapStatsGet().cells);
    }
    state.SetItemsProcessed(state.iterations() * kCellsMade);
    SymbolTableReset();
    InterpClearRoots();
}
BENCHMARK(BM_CellsMadeAndCollected)->Unit(benchmark::kMillisecond);

struct Record32 {
    std::uint8_t type;
    std::uint8_t flags;
    std::uintptr_t words[3];
};
static_assert(sizeof(Record32) == 32);

void BM_VectorOfRecords(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<Record32> records;
        for (int i = 0; i < kCellsMade; ++i) records.push_back(Record32{2, 0, {0, 0, 0}});
        benchmark::DoNotOptimize(records.data());
    }
    state.SetItemsProcessed(state.iterations() * kCellsMade);
}
BENCHMARK(BM_VectorOfRecords)->Unit(benchmark::kMillisecond);

// The same with the room reserved first: the stores alone, without the vector's growth.
void BM_VectorOfRecordsReserved(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<Record32> records;
        records.reserve(kCellsMade);
        for (int i = 0; i < kCellsMade; ++i) records.push_back(Record32{2, 0, {0, 0, 0}});
        benchmark::DoNotOptimize(records.data());
    }
    state.SetItemsProcessed(state.iterations() * kCellsMade);
}
BENCHMARK(BM_VectorOfRecordsReserved)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace drafter::interp
