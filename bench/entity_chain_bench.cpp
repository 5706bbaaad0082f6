// Temporary entity chains: n scattered entities queued for redraw (each twice) and the queue drained while a
// highlighted chain of n pieces traced from them is remembered, so that every redraw finds the pieces to
// draw again; against a vector and a hash set doing the same bookkeeping over the same ids. At 1000, 10000,
// 100000 and 1000000 entities: items per second show whether the cost per entity stays flat.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "editing/entity_chain.h"

namespace {

using drafter::ChainRecord;
using drafter::EntityChain;
using drafter::ObjectId;

std::vector<ObjectId> ScatteredIds(int n) {
    std::vector<ObjectId> ids;
    for (int i = 0; i < n; ++i) ids.push_back(static_cast<ObjectId>(i) * 3 + 7);
    std::shuffle(ids.begin(), ids.end(), std::mt19937(5));
    return ids;
}

std::int64_t g_drawn = 0;

void Install() {
    drafter::EntityChainHooks h;
    h.displayOutputOn = [] { return 1; };
    h.entityRedraw = [](ObjectId id) { g_drawn += id; };
    h.pieceDraw = [](const ChainRecord* r, const drafter::Transform34*, int) {
        g_drawn += r->source;
        return 0;
    };
    drafter::EntityChainHooksInstall(h);
}

void BM_RedrawQueue(benchmark::State& state) {
    const std::vector<ObjectId> ids = ScatteredIds(static_cast<int>(state.range(0)));
    Install();
    EntityChain* list = nullptr;
    EntityChain* chain = drafter::EntityChainPushNew(&list);
    // Linked directly: appending walks to the last record, which the set-up need not time.
    ChainRecord* last = nullptr;
    for (ObjectId id : ids) {
        ChainRecord* r = drafter::ChainRecordNew();
        r->source = id;
        if (last)
            last->next = r;
        else
            drafter::EntityChainSetFirst(chain, r);
        last = r;
    }
    chain->flags = drafter::kChainHighlighted;
    drafter::EntityChainSetHighlightList(&list);
    for (auto _ : state) {
        for (ObjectId id : ids) drafter::RedrawQueueAdd(id);
        for (ObjectId id : ids) drafter::RedrawQueueAdd(id);
        drafter::EntityChainFlushRedraw(0);
    }
    benchmark::DoNotOptimize(g_drawn);
    chain->flags = 0;
    drafter::EntityChainFreeAll(&list);
    drafter::EntityChainReset();
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(ids.size()));
}

void BM_HashQueue(benchmark::State& state) {
    const std::vector<ObjectId> ids = ScatteredIds(static_cast<int>(state.range(0)));
    std::unordered_multimap<ObjectId, const ObjectId*> pieces;
    for (const ObjectId& id : ids) pieces.emplace(id, &id);
    for (auto _ : state) {
        std::vector<ObjectId> queue;
        std::unordered_set<ObjectId> queued;
        for (ObjectId id : ids)
            if (queued.insert(id).second) queue.push_back(id);
        for (ObjectId id : ids)
            if (queued.insert(id).second) queue.push_back(id);
        std::vector<const ObjectId*> again;
        for (ObjectId id : queue) {
            g_drawn += id;
            auto [from, to] = pieces.equal_range(id);
            for (auto it = from; it != to; ++it) again.push_back(it->second);
        }
        for (const ObjectId* p : again) g_drawn += *p;
    }
    benchmark::DoNotOptimize(g_drawn);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(ids.size()));
}

}  // namespace

BENCHMARK(BM_RedrawQueue)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashQueue)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
