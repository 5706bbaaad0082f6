// The per-layer colour table (layer_colours.h).
#include "editing/layer_colours.h"

#include <cstring>
#include <vector>

#include "database/core/fixed_names.h"
#include "database/tables/legacy_table.h"
#include "editing/legacy_tables.h"

namespace drafter {

std::int16_t ReservedLayerIndex = -1;
std::int16_t ReservedLayerFlag = 0;

namespace {

struct LayerEntry {
    std::int16_t colour;
    std::int16_t linetype;
};
std::vector<LayerEntry> g_layers;

LayerEntry& EntryAt(int layer) {
    if (layer >= static_cast<int>(g_layers.size()))
        g_layers.resize(static_cast<std::size_t>(layer) + 1, LayerEntry{kLayerColourDefault, 0});
    return g_layers[static_cast<std::size_t>(layer)];
}

}  // namespace

void LayerColourTableRebuild() {
    g_layers.clear();
    ReservedLayerIndex = -1;
    const LegacyTableHandle* layers = LegacyTableHandleOf(kLegacyTableLayer);
    if (!layers || layers->tableId == kNullObjectId) return;
    const int count = LegacyTableCount(layers);
    LegacyTableEntry entry{};
    for (int i = 0; i < count; ++i) {
        if (LegacyTableFetchAltInTables(layers, i, &entry) == 0)
            LayerColourEntryUpdate(i, &entry);
        else
            EntryAt(i);
    }
}

void LayerColourEntryUpdate(int layer, const LegacyTableEntry* entry) {
    if (layer < 0 || !entry) return;
    // The entry's colour is negated while the layer is off.
    EntryAt(layer) = LayerEntry{entry->colorIndex, entry->linetypeIndex};
    if (std::strcmp(entry->name, kLayerDimPointsName) == 0)
        ReservedLayerIndex = static_cast<std::int16_t>(layer);
    else if (ReservedLayerIndex == layer)
        ReservedLayerIndex = -1;
}

int LayerColourOf(int layer) {
    if (layer == ReservedLayerIndex && layer >= 0 && ReservedLayerFlag) return kReservedLayerColour;
    if (layer < 0 || layer >= static_cast<int>(g_layers.size())) return kLayerColourDefault;
    return g_layers[static_cast<std::size_t>(layer)].colour;
}

int LayerLinetypeOf(int layer) {
    if (layer < 0 || layer >= static_cast<int>(g_layers.size())) return 0;
    return g_layers[static_cast<std::size_t>(layer)].linetype;
}

void LayerColourSet(int layer, int colour) {
    if (layer < 0) return;
    EntryAt(layer).colour = static_cast<std::int16_t>(colour);
}

void LayerColourTableClear() {
    g_layers.clear();
    ReservedLayerIndex = -1;
}

}  // namespace drafter
