// Regenerates a drawing of 100,000 lines on 64 layers into four viewports of the paper layout through the
// regeneration driver, with the layer filter installed as the program installs it and without it, in the
// same run. Every viewport has a frozen-layer bit set long enough for every layer and no bit set, so the
// filter tests every viewport of every entity's chain and the same vectors are drawn either way: the
// difference is the filter's own cost. The counter list_bytes (the last viewport's list) shows that.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/editing_world.h"
#include "commands/display/entity_index_query.h"
#include "commands/display/segment_output.h"
#include "commands/view/view_regen.h"
#include "database/core/api_object.h"
#include "database/tables/legacy_table.h"
#include "display/display_list.h"
#include "display/draw_state.h"
#include "display/entity_draw.h"
#include "display/entity_primitives.h"
#include "display/regen.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/layer_colours.h"
#include "editing/legacy_ids.h"
#include "editing/legacy_tables.h"
#include "geometry/transform34.h"
#include "tests/editing/record_clean.h"
#include "tests/support/viewport_list.h"

namespace drafter {
namespace regen_layers_bench {

constexpr int kLines = 100000;
constexpr int kLayers = 64;
constexpr int kViewports = 4;

ApiDatabase* LayeredDrawing() {
    static ApiDatabase* database = [] {
        EditingWorldStart();
        auto* d = new ApiDatabase(1);
        EditingWorldUse(d);
        // Layers 1 .. 63 beside layer 0.
        const LegacyTableHandle* layers = LegacyTableHandleOf(kLegacyTableLayer);
        for (int i = LegacyTableCount(layers); i < kLayers; ++i) {
            LegacyTableEntry entry{};
            std::snprintf(entry.name, sizeof entry.name, "BENCH%d", i);
            entry.dependencyIndex = -1;
            entry.colorIndex = static_cast<std::int16_t>(1 + i % 7);
            IgnoreResult(LegacyTableStore(layers, i, &entry));
        }
        for (int i = 0; i < kLines; ++i) {
            IgnoreResult(CurrentObjectRelease());
            LegacyEntityRecord& r = EntityRecord();
            RecordClean(r);
            r.TypeCode = kTypeCodeLine;
            r.Normal[2] = 1;
            r.LayerIndex = static_cast<std::int16_t>(i % kLayers);
            r.P1 = Point3(i % 997, i % 991, 0);
            r.P2 = Point3(i % 983, i % 977, 0);
            IgnoreResult(EntityAppendToSpace());
        }
        IgnoreResult(CurrentObjectRelease());
        return d;
    }();
    return database;
}

void Regenerate(benchmark::State& state, RegenLayerFn filter) {
    EditingWorldUse(LayeredDrawing());
    TestViewportList list;
    Viewport* viewports[kViewports] = {};
    for (int n = 0; n < kViewports; ++n) {
        Viewport* v = TestViewportList::Add(n + 1, 0);
        viewports[n] = v;
        TransformSetIdentity(&v->viewMatrix());
        for (int i = 0; i < 4; ++i) v->limitWindow[i] = v->marginWindow[i] = i % 2 ? 1000.0 : 0.0;
        v->virtualScaleX = v->virtualScaleY = 1.0;
        v->unitsPerVirtualPixelX = v->unitsPerVirtualPixelY = 1.0;
        v->curveResolution = 100;
        // A bit set for every layer, none frozen.
        CurrentViewport = v;
        if (ViewportLayerBitSet(kLayers - 1) != 0) state.SkipWithError("no layer bits");
        v->layerBits[(kLayers - 1) / 8] = 0;
    }
    TransformSetIdentity(EntityMatrix());
    for (int i = 0; i < kLayers; ++i) LayerColourSet(i, 1 + i % 7);
    SegmentDrawInstall();
    EntityPrimitivesInstall();
    const EntityIndexQueryHooks savedQuery = EntityIndexQueryHooksSet({});
    EntityIndexQueryInstall();
    OutputCallbacksWriterInstall();
    const RegenLayerFn saved = RegenLayerCallbackSet(filter);
    TiledLayout = 0;
    MultipleViewports = 1;
    for (auto _ : state) {
        CurrentViewport = viewports[0];
        ViewportsChainAll();
        RegenAllViewports();
        benchmark::DoNotOptimize(viewports[kViewports - 1]->displayList.listEnd);
    }
    state.counters["list_bytes"] = static_cast<double>(viewports[kViewports - 1]->displayList.listEnd);
    state.counters["entities_per_s"] =
        benchmark::Counter(static_cast<double>(kLines), benchmark::Counter::kIsIterationInvariantRate);
    RegenLayerCallbackSet(saved);
    EntityIndexQueryHooksSet(savedQuery);
    OutputVector = nullptr;
    OutputAttr = nullptr;
    OutputEnd = nullptr;
    ChainHold = 0;
    TiledLayout = 1;
    MultipleViewports = 0;
    for (Viewport* v : viewports) {
        CurrentViewport = v;
        DisplayListFileClose();
    }
    LayerColourTableClear();
}

void BM_RegenLayersWithoutFilter(benchmark::State& state) {
    Regenerate(state, nullptr);
}
BENCHMARK(BM_RegenLayersWithoutFilter)->Unit(benchmark::kMillisecond);

void BM_RegenLayersWithFilter(benchmark::State& state) {
    Regenerate(state, &RegenViewportsForLayer);
}
BENCHMARK(BM_RegenLayersWithFilter)->Unit(benchmark::kMillisecond);

}  // namespace regen_layers_bench
}  // namespace drafter
