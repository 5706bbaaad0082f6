// Selection sets: n ids (scattered) added uniquely, counted, the set marked for duplicates, de-duplicated
// and walked, against a vector (sort and unique) and a hash set holding the same ids, at 10000 and 100000
// ids. Items per second at both sizes show whether the set's cost per id stays flat as it grows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <unordered_set>
#include <vector>

#include "editing/selection_set.h"

namespace {

using drafter::ObjectId;
using drafter::SelectionMember;
using drafter::SelectionSet;

std::vector<ObjectId> ScatteredIds(int n) {
    std::vector<ObjectId> ids;
    for (int i = 0; i < n; ++i) ids.push_back(static_cast<ObjectId>(i) * 3 + 7);
    std::shuffle(ids.begin(), ids.end(), std::mt19937(5));
    return ids;
}

void BM_SelectionSet(benchmark::State& state) {
    const std::vector<ObjectId> ids = ScatteredIds(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        SelectionSet set{};
        drafter::SelSetCreate(&set);
        for (ObjectId id : ids) drafter::SelSetAddUnique(&set, id, nullptr, 0);
        // A second pass adds nothing: every id is a member already.
        for (ObjectId id : ids) drafter::SelSetAddUnique(&set, id, nullptr, 0);
        benchmark::DoNotOptimize(drafter::SelSetCount(&set));
        drafter::SelSetMarkMayDuplicate(&set);
        drafter::SelSetDedupe(&set);
        std::int64_t sum = 0;
        SelectionMember m;
        for (std::int32_t slot = -1; drafter::SelSetNext(&set, &slot, &m) == 0;) sum += m.entity;
        benchmark::DoNotOptimize(sum);
        drafter::SelSetFree(&set);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(ids.size()));
}

void BM_Vector(benchmark::State& state) {
    const std::vector<ObjectId> ids = ScatteredIds(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::vector<ObjectId> set;
        for (ObjectId id : ids) set.push_back(id);
        for (ObjectId id : ids) set.push_back(id);
        std::sort(set.begin(), set.end());
        set.erase(std::unique(set.begin(), set.end()), set.end());
        benchmark::DoNotOptimize(set.size());
        std::int64_t sum = 0;
        for (ObjectId id : set) sum += id;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(ids.size()));
}

void BM_HashSet(benchmark::State& state) {
    const std::vector<ObjectId> ids = ScatteredIds(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::unordered_set<ObjectId> set;
        for (ObjectId id : ids) set.insert(id);
        for (ObjectId id : ids) set.insert(id);
        benchmark::DoNotOptimize(set.size());
        std::int64_t sum = 0;
        for (ObjectId id : set) sum += id;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(ids.size()));
}

BENCHMARK(BM_SelectionSet)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vector)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashSet)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
