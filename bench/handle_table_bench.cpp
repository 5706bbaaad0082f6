// Handle table: find-or-create of handles (dense, as a drawing's object map gives them, and scattered
// over several high words) and the constant-time id-to-node look-up.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "database/core/handle_table.h"

namespace {

using drafter::Handle64;
using drafter::Handle64FromU64;
using drafter::HandleNode;
using drafter::HandleTable;
using drafter::ObjectId;

std::vector<Handle64> DenseHandles(int n) {
    std::vector<Handle64> handles;
    for (int i = 0; i < n; ++i) {
        handles.push_back(Handle64FromU64(static_cast<std::uint64_t>(i) + 1));
    }
    return handles;
}

// Handles spread over a 2^24 range of low words in each of four high words (0 and three others): a
// merged drawing's handles, with many partly used leaves and runs.
std::vector<Handle64> ScatteredHandles(int n) {
    std::mt19937_64 random(7);
    std::vector<Handle64> handles;
    for (int i = 0; i < n; ++i) {
        const std::uint64_t v = random();
        const std::uint64_t high = (v >> 62) * 0x10001ull;
        handles.push_back(Handle64FromU64((high << 32) | (v & 0xFFFFFFull)));
    }
    return handles;
}

// Builds a table of n handles from nothing through find-or-create (the table's destruction, which gives
// the memory back to the system, is not timed).
void Create(benchmark::State& state, std::vector<Handle64> (*make)(int)) {
    const std::vector<Handle64> handles = make(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        HandleTable table;
        drafter::HandleTableInit(&table, nullptr);
        HandleNode* node = nullptr;
        for (const Handle64& h : handles) {
            drafter::HandleTableFindOrCreate(&table, h, &node);
        }
        benchmark::DoNotOptimize(node);
        state.PauseTiming();
        drafter::HandleTableDestroy(&table);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(handles.size()));
}

// Find-or-create of handles that all exist already.
void Find(benchmark::State& state, std::vector<Handle64> (*make)(int)) {
    const std::vector<Handle64> handles = make(static_cast<int>(state.range(0)));
    HandleTable table;
    drafter::HandleTableInit(&table, nullptr);
    HandleNode* node = nullptr;
    for (const Handle64& h : handles) {
        drafter::HandleTableFindOrCreate(&table, h, &node);
    }
    for (auto _ : state) {
        for (const Handle64& h : handles) {
            drafter::HandleTableFindOrCreate(&table, h, &node);
            benchmark::DoNotOptimize(node);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(handles.size()));
    drafter::HandleTableDestroy(&table);
}

void BM_CreateDense(benchmark::State& state) {
    Create(state, DenseHandles);
}
void BM_CreateScattered(benchmark::State& state) {
    Create(state, ScatteredHandles);
}
void BM_FindDense(benchmark::State& state) {
    Find(state, DenseHandles);
}
void BM_FindScattered(benchmark::State& state) {
    Find(state, ScatteredHandles);
}
BENCHMARK(BM_CreateDense)->Arg(1000)->Arg(20000)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_CreateScattered)->Arg(1000)->Arg(20000)->Arg(1000000);
BENCHMARK(BM_FindDense)->Arg(1000)->Arg(100000);
BENCHMARK(BM_FindScattered)->Arg(1000)->Arg(20000);

// Id to node for every node of a table, in a scrambled order.
void BM_IdToNode(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    HandleTable table;
    drafter::HandleTableInit(&table, nullptr);
    std::vector<ObjectId> ids;
    for (const Handle64& h : DenseHandles(n)) {
        HandleNode* node = nullptr;
        drafter::HandleTableFindOrCreate(&table, h, &node);
        ids.push_back(drafter::ObjectIdFromNode(node));
    }
    std::shuffle(ids.begin(), ids.end(), std::mt19937(3));
    for (auto _ : state) {
        for (ObjectId id : ids) {
            benchmark::DoNotOptimize(drafter::ObjectIdToNode(id));
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
    drafter::HandleTableDestroy(&table);
}
BENCHMARK(BM_IdToNode)->Arg(1000)->Arg(100000);

}  // namespace
