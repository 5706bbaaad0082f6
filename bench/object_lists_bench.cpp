// Object entities as typed-value lists: 10,000 layer records of a drawing each written to a list
// (ObjectEntityToList) and changed back from it (ObjectEntityModifyFromList), against a memcpy of the same
// number of list-node bytes in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/drawing_bench_world.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/object_open.h"
#include "database/tables/symbol_table.h"
#include "editing/legacy_tables.h"
#include "editing/object_lists.h"
#include "editing/typed_value_filers.h"

namespace drafter {
namespace {

constexpr int kLayers = 10000;

// A new drawing with kLayers layers, bound to the command layer → the layers' ids.
struct LayerDrawing {
    ApiDatabase* database = nullptr;
    std::vector<ObjectId> layers;
    std::size_t nodeBytes = 0;  // the bytes of the nodes of one list of each layer
};

LayerDrawing& Drawing() {
    static LayerDrawing drawing = [] {
        LayerDrawing d;
        if (!DrawingBenchStart()) return d;
        d.database = new ApiDatabase(1);
        CurrentDatabaseWrapperSet(d.database);
        LegacyDatabaseBind(d.database, 0);
        ApiSymbolTable* table = nullptr;
        if (ObjectOpenAsTable(&table, DatabaseImplOf(d.database)->TableId(kRecordKindLayer), kOpenForWrite, 0) != 0)
            return d;
        for (int i = 0; i < kLayers; ++i) {
            auto* record = new ApiLayerRecord();
            char name[32];
            std::snprintf(name, sizeof name, "LAYER%05d", i);
            ObjectId id = kNullObjectId;
            if (TableRecordImplOf(record)->SetName(name) != 0 ||
                SymbolTableImplOf(table)->TableAddRecord(&id, record, 1, 0) != 0) {
                delete record;
                continue;
            }
            ObjectClose(record);
            d.layers.push_back(id);
        }
        ObjectClose(table);
        for (const ObjectId id : d.layers) {
            TypedValueNode* list = ObjectEntityToList(id, 0, nullptr, 1);
            for (const TypedValueNode* n = list; n; n = n->next) d.nodeBytes += sizeof(TypedValueNode);
            TypedValueFilerListFree(list);
        }
        return d;
    }();
    return drawing;
}

void BM_LayerListsRoundTrip(benchmark::State& state) {
    LayerDrawing& d = Drawing();
    if (d.layers.size() != kLayers) {
        state.SkipWithError("the drawing could not be made");
        return;
    }
    int failures = 0;
    for (auto _ : state) {
        for (const ObjectId id : d.layers) {
            TypedValueNode* list = ObjectEntityToList(id, 0, nullptr, 1);
            failures += ObjectEntityModifyFromList(list);
            TypedValueFilerListFree(list);
        }
    }
    if (failures) state.SkipWithError("a change failed");
    state.SetItemsProcessed(state.iterations() * kLayers);
}
BENCHMARK(BM_LayerListsRoundTrip)->Unit(benchmark::kMillisecond);

// The baseline: the same number of node bytes copied out and back.
void BM_LayerListsMemcpy(benchmark::State& state) {
    LayerDrawing& d = Drawing();
    const std::size_t perList = d.layers.empty() ? 0 : d.nodeBytes / d.layers.size();
    std::vector<unsigned char> source(perList), copy(perList);
    for (auto _ : state) {
        for (std::size_t i = 0; i < d.layers.size(); ++i) {
            std::memcpy(copy.data(), source.data(), perList);
            benchmark::ClobberMemory();
            std::memcpy(source.data(), copy.data(), perList);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(d.layers.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(d.nodeBytes) * 2);
}
BENCHMARK(BM_LayerListsMemcpy)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace drafter
