// The per-layer colour table (layer_colours.h).
#include "editing/layer_colours.h"

#include <vector>

#include "database/legacy_table.h"
#include "editing/legacy_tables.h"

namespace drafter {

std::int16_t ReservedLayerIndex = -1;
std::int16_t ReservedLayerFlag = 0;

namespace {
std::vector<std::int16_t> g_colours;
}  // namespace

void LayerColourTableRebuild() {
    g_colours.clear();
    const LegacyTableHandle* layers = LegacyTableHandleOf(kLegacyTableLayer);
    if (!layers || layers->tableId == kNullObjectId) return;
    const int count = LegacyTableCount(layers);
    LegacyTableEntry entry{};
    for (int i = 0; i < count; ++i) {
        // The entry's colour is negated while the layer is off.
        const bool fetched = LegacyTableFetchAltInTables(layers, i, &entry) == 0;
        g_colours.push_back(fetched ? entry.colorIndex : kLayerColourDefault);
    }
}

int LayerColourOf(int layer) {
    if (layer < 0 || layer >= static_cast<int>(g_colours.size())) return kLayerColourDefault;
    return g_colours[static_cast<std::size_t>(layer)];
}

void LayerColourSet(int layer, int colour) {
    if (layer < 0) return;
    if (layer >= static_cast<int>(g_colours.size()))
        g_colours.resize(static_cast<std::size_t>(layer) + 1, kLayerColourDefault);
    g_colours[static_cast<std::size_t>(layer)] = static_cast<std::int16_t>(colour);
}

void LayerColourTableClear() {
    g_colours.clear();
}

}  // namespace drafter
