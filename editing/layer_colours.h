// The per-layer colour table of the current drawing.
//
// One 16-bit colour per layer index, the layer's colour when it is on and zero or a negative value when it
// is off, with the layer's linetype index beside it. The display reads it to draw by-layer items and to
// leave out the items of layers that are off:
//
//     LayerColourTableRebuild();           // a drawing became current (LegacyDatabaseBind)
//     if (LayerColourOf(layer) <= 0) ...   // the layer is off
//
// The table is rebuilt when a drawing is bound and kept current by the layer stores of the legacy tables
// (LegacyTableStore on the layer table calls LayerColourEntryUpdate). A layer index the table does not hold
// (none built yet, or -1) answers kLayerColourDefault: on.
#pragma once

#include <cstdint>
#include <vector>

namespace drafter {

struct LegacyTableEntry;

constexpr std::int16_t kLayerColourDefault = 7;
// The reserved layer's colour entry while ReservedLayerFlag is set.
constexpr std::int16_t kReservedLayerColour = -32700;

// Rebuilds the table from the layer table of the bound drawing (empty without one); finds the reserved
// layer by its name.
void LayerColourTableRebuild();
// One layer's entry after the layer was stored (its colour negative while it is off).
void LayerColourEntryUpdate(int layer, const LegacyTableEntry* entry);
// The colour of the layer index.
int LayerColourOf(int layer);
// The linetype index of the layer index (0 when the table does not hold it).
int LayerLinetypeOf(int layer);
// Sets one entry, growing the table as needed (a layer changed).
void LayerColourSet(int layer, int colour);
// Empties the table (the drawing went).
void LayerColourTableClear();

// The reserved layer (the layer of dimension definition points, found by name): its entities are drawn
// with the inherited layer unless ReservedLayerFlag is set (the command that works on that layer sets it
// while it runs). -1 when the drawing has none.
extern std::int16_t ReservedLayerIndex;
extern std::int16_t ReservedLayerFlag;

// ---- Layer display tables ---------------------------------------------------------------------------------
//
// Three tables the session builds beside the colour table (LayerDisplayTablesBuild, app/support/
// database_helpers.h) and frees with the drawing's fonts: per layer a colour word (kReservedLayerColour,
// 32836 as a 16-bit word, for a layer with flag 0x1, or the current layer while the current-layer option is
// on; a negative colour of another live layer made positive), a bit set (bit i for a live layer with flag
// 0x2), and a map from a layer to the layer whose name is the prefix text followed by its name (-1 none;
// empty until a prefixed name is met).

struct LayerDisplayTables {
    std::vector<std::int16_t> colours;
    std::vector<std::uint32_t> bits;
    std::vector<std::int16_t> map;
    int layerCount = 0;     // the count the tables were built for (0: none built)
    int currentIndex = -1;  // the current layer's index once met (-1: none)
};
// Layer flags the tables read.
constexpr int kLayerFlagHidden = 0x01;
constexpr int kLayerFlagBit = 0x02;
constexpr int kLayerFlagErased = 0x80;

// Rebuilds the tables from the bound drawing's layer table (reallocated when the layer count changed,
// refreshed otherwise): currentLayer the current layer's index (-1 none), currentOption the current-layer
// option, prefix the name prefix of the map (null or "" makes no map entries).
void LayerDisplayTablesFill(int currentLayer, int currentOption, const char* prefix);
const LayerDisplayTables& LayerDisplayTablesGet();
// 1 when bit i of the layer bit set is set.
int LayerDisplayBit(int layer);
// Frees the three tables; the count they were built for becomes 0.
void LayerDisplayTablesFree();
// The remembered current-layer index (a layer record's change: -1 when it is erased, its index when it is
// the current layer).
void LayerDisplayCurrentIndexStore(int index);

}  // namespace drafter
