// Id maps and id sets: entering 100000 source ids (in rising order, as a copy meets new objects, and
// scattered) and finding each of them again.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "drawingfile/id_mapping.h"

namespace {

using drafter::IdMapImpl;
using drafter::IdPair;
using drafter::IdSetImpl;
using drafter::ObjectId;

std::vector<ObjectId> RisingIds(int n) {
    std::vector<ObjectId> ids;
    for (int i = 0; i < n; ++i) ids.push_back(static_cast<ObjectId>(i) * 3 + 1);
    return ids;
}

std::vector<ObjectId> ScatteredIds(int n) {
    std::vector<ObjectId> ids = RisingIds(n);
    std::shuffle(ids.begin(), ids.end(), std::mt19937(11));
    return ids;
}

// Fills a map with one pair per id (the map's destruction is not timed).
void MapInsert(benchmark::State& state, std::vector<ObjectId> (*make)(int)) {
    const std::vector<ObjectId> ids = make(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto* map = new IdMapImpl(1);
        for (ObjectId id : ids) {
            const IdPair pair(id, id + 1, 0, 0);
            drafter::IdMapInsert(map, &pair);
        }
        benchmark::DoNotOptimize(map->Count());
        state.PauseTiming();
        delete map;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(ids.size()));
}

// Finds every id of a full map, in scattered order.
void BM_IdMapFind(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    IdMapImpl map(1);
    for (ObjectId id : RisingIds(n)) {
        const IdPair pair(id, id + 1, 0, 0);
        drafter::IdMapInsert(&map, &pair);
    }
    const std::vector<ObjectId> ids = ScatteredIds(n);
    for (auto _ : state) {
        for (ObjectId id : ids) {
            IdPair pair;
            pair.key = id;
            benchmark::DoNotOptimize(drafter::IdMapFind(&map, &pair));
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_IdMapInsertRising(benchmark::State& state) {
    MapInsert(state, RisingIds);
}
void BM_IdMapInsertScattered(benchmark::State& state) {
    MapInsert(state, ScatteredIds);
}

// Fills a set with scattered ids.
void BM_IdSetInsertScattered(benchmark::State& state) {
    const std::vector<ObjectId> ids = ScatteredIds(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto* set = new IdSetImpl();
        for (ObjectId id : ids) drafter::IdSetInsert(set, id);
        benchmark::DoNotOptimize(set->Container()->count);
        state.PauseTiming();
        delete set;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(ids.size()));
}

BENCHMARK(BM_IdMapInsertRising)->Arg(100000);
BENCHMARK(BM_IdMapInsertScattered)->Arg(100000);
BENCHMARK(BM_IdMapFind)->Arg(100000);
BENCHMARK(BM_IdSetInsertScattered)->Arg(100000);

}  // namespace
