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

}  // namespace drafter
