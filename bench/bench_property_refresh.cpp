// The idle refresh of the Properties bar's three controls with nothing changed (the current layer, colour
// and linetype the same on every pass) against fetching the current layer's and the current linetype's
// records alone, in the same run: the refresh's own cost over the two fetches it cannot avoid. Each
// iteration is 10,000 passes; the ratio of the two times is the figure to watch (target: at most 2).
#include <benchmark/benchmark.h>

#include "bench/editing_world.h"
#include "commands/display/segment_output.h"
#include "database/tables/header_vars.h"
#include "editing/legacy_tables.h"
#include "ui/controls/layer_controls.h"

namespace drafter {
namespace property_refresh_bench {

constexpr int kPasses = 10000;

// A control that only answers; the refresh must find one of each kind to act.
struct QuietControl : PropertyControl {
    int PropertyEnabled() const override { return 1; }
    void PropertyEnable(int) override {}
    void PropertyInvalidate() override { ++repaints; }
    void PropertyRefill() override {}
    long repaints = 0;
};

HeaderLegacyCopy g_copy;

// A new drawing bound to the command layer with its header copy: layer 0, colour by layer, linetype 0.
bool World() {
    static const bool ready = [] {
        EditingWorldStart();
        auto* database = new ApiDatabase(1);
        EditingWorldUse(database);
        HeaderLegacyHooks hooks = HeaderLegacyHooksGet();
        hooks.copy = &g_copy;
        HeaderLegacyHooksSet(hooks);
        g_copy.values[kHeaderPosCurrentIds] = 0;
        g_copy.values[kHeaderPosColor] = 256;
        g_copy.values[kHeaderPosCurrentIds + 2] = 0;
        LayerListStateInit();
        LinetypeListStateInit();
        return PropertySessionActive() == 1;
    }();
    return ready;
}

void BM_IdleRefreshUnchanged(benchmark::State& state) {
    if (!World()) {
        state.SkipWithError("no drawing");
        return;
    }
    QuietControl layer, colour, linetype;
    LayerControlAdd(&layer);
    ColourButtonAdd(&colour);
    LinetypeControlAdd(&linetype);
    PropertyControlsRefresh();  // the first pass paints
    const long painted = layer.repaints + colour.repaints + linetype.repaints;
    for (auto _ : state) {
        for (int i = 0; i < kPasses; ++i) PropertyControlsRefresh();
    }
    state.counters["repaints"] =
        static_cast<double>(layer.repaints + colour.repaints + linetype.repaints - painted);
    LayerComboDestroyed(&layer);
    ColourButtonRemove(&colour);
    LinetypeComboDestroyed(&linetype);
}
BENCHMARK(BM_IdleRefreshUnchanged)->Unit(benchmark::kMillisecond);

void BM_FetchLayerAndLinetypeRecords(benchmark::State& state) {
    if (!World()) {
        state.SkipWithError("no drawing");
        return;
    }
    const LegacyTableHandle* layers = LegacyTableHandleOf(kLegacyTableLayer);
    for (auto _ : state) {
        for (int i = 0; i < kPasses; ++i) {
            LegacyTableEntry layer{}, linetype{};
            benchmark::DoNotOptimize(LegacyTableFetch(layers, g_copy.values[kHeaderPosCurrentIds], &layer));
            benchmark::DoNotOptimize(LinetypeEntryLoad(g_copy.values[kHeaderPosCurrentIds + 2], &linetype));
            benchmark::DoNotOptimize(layer.name[0] + linetype.name[0]);
        }
    }
}
BENCHMARK(BM_FetchLayerAndLinetypeRecords)->Unit(benchmark::kMillisecond);

}  // namespace property_refresh_bench
}  // namespace drafter
