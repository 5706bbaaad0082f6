// The per-layer colour table (layer_colours.h).
#include "editing/layer_colours.h"

#include <cstring>
#include <vector>

#include "database/core/fixed_names.h"
#include "database/tables/legacy_table.h"
#include "editing/legacy_tables.h"

namespace drafter {

// Keeps two separate sets of per-layer data, both indexed by layer number: a growing table of
// colours and linetypes, and a group of display tables filled in one pass. The first is built from
// the drawing's layer table and then patched entry by entry; reads outside it give defaults and do
// not grow it. Storing an entry also tracks which index carries the reserved name, and that index
// together with the flag overrides the colour answered. The display tables are filled straight
// from the layer table, so a change to the first set does not reach them.
std::int16_t ReservedLayerIndex = -1;
std::int16_t ReservedLayerFlag = 0;

namespace {

struct LayerEntry {
    std::int16_t colour;
    std::int16_t linetype;
};
std::vector<LayerEntry> g_layers;

// Grows the table up to the index: with two entries held, layer 5 adds entries 2 to 5, each with
// colour 7 and linetype 0. Callers rule out negative indexes first, and the reference is good only
// until the next growth.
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
        // A layer that cannot be fetched still takes its slot, with the default colour and
        // linetype.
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
    // If layer 4 was the reserved one and is stored again under another name, the index falls back
    // to -1; storing a different layer under an ordinary name leaves it alone.
    if (std::strcmp(entry->name, kLayerDimPointsName) == 0)
        ReservedLayerIndex = static_cast<std::int16_t>(layer);
    else if (ReservedLayerIndex == layer)
        ReservedLayerIndex = -1;
}

int LayerColourOf(int layer) {
    // The test for layer >= 0 matters because the index is -1 when no layer is reserved, which a
    // caller's -1 would otherwise match.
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

// ---- Layer display tables ----

namespace {
LayerDisplayTables g_display;
}  // namespace

void LayerDisplayTablesFill(int currentLayer, int currentOption, const char* prefix) {
    const LegacyTableHandle* layers = LegacyTableHandleOf(kLegacyTableLayer);
    const int count = layers && layers->tableId != kNullObjectId ? LegacyTableCount(layers) : 0;
    if (count != g_display.layerCount) {
        g_display.colours.assign(static_cast<std::size_t>(count), 0);
        g_display.map.clear();
        g_display.layerCount = count;
    }
    // One word per started group of 32 layers: 33 layers need (33 + 31) / 32 = 2 words. Zeroed on
    // each fill, since the loop only sets bits.
    g_display.bits.assign(static_cast<std::size_t>((count + 31) / 32), 0);
    if (!g_display.map.empty()) g_display.map.assign(static_cast<std::size_t>(count), -1);
    const std::size_t prefixLength = prefix ? std::strlen(prefix) : 0;
    LegacyTableEntry entry{};
    LegacyTableEntry other{};
    for (int i = 0; i < count; ++i) {
        const auto at = static_cast<std::size_t>(i);
        if (LegacyTableFetchAltInTables(layers, i, &entry) != 0) {
            g_display.colours[at] = kLayerColourDefault;
            continue;
        }
        std::int16_t colour = (entry.flags & kLayerFlagHidden) ? kReservedLayerColour : entry.colorIndex;
        if (!(entry.flags & kLayerFlagErased) && (entry.flags & kLayerFlagBit))
            g_display.bits[at / 32] |= 1u << (at % 32);
        if (!(entry.flags & kLayerFlagErased)) {
            // Among live layers only the current one keeps the negative sign of an off colour;
            // another with -3 is stored as 3, while the reserved value passes unchanged.
            if (i == currentLayer) {
                g_display.currentIndex = i;
                if (currentOption) colour = kReservedLayerColour;
            } else if (colour < 0 && colour != kReservedLayerColour) {
                colour = static_cast<std::int16_t>(-colour);
            }
            if (prefixLength > 0 && std::strncmp(entry.name, prefix, prefixLength) == 0 &&
                std::strlen(entry.name) > prefixLength) {
                // With prefix "X-", a layer "X-WALL" at index 6 looks up "WALL"; if that is layer
                // 2, map[2] becomes 6. The length test above keeps an empty remainder from being
                // looked up.
                const int named = TableLookupByNameInTables(layers, entry.name + prefixLength, &other);
                if (named >= 0 && named < count) {
                    if (g_display.map.empty()) g_display.map.assign(static_cast<std::size_t>(count), -1);
                    g_display.map[static_cast<std::size_t>(named)] = static_cast<std::int16_t>(i);
                }
            }
        }
        g_display.colours[at] = colour;
    }
}

const LayerDisplayTables& LayerDisplayTablesGet() {
    return g_display;
}

int LayerDisplayBit(int layer) {
    if (layer < 0 || layer >= g_display.layerCount) return 0;
    const auto at = static_cast<std::size_t>(layer);
    return (g_display.bits[at / 32] >> (at % 32)) & 1u ? 1 : 0;
}

void LayerDisplayTablesFree() {
    // The count returns to 0 with the vectors, so the next fill of a drawing with layers sizes
    // them afresh.
    g_display = LayerDisplayTables{};
}

void LayerDisplayCurrentIndexStore(int index) {
    g_display.currentIndex = index;
}

void LayerColourTableClear() {
    g_layers.clear();
    ReservedLayerIndex = -1;
}

}  // namespace drafter
