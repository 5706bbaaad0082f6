// The per-layer colour table of the current drawing.
//
// One 16-bit colour per layer index, the layer's colour when it is on and zero or a negative value when it
// is off. The display reads it to draw by-layer items and to leave out the items of layers that are off:
//
//     LayerColourTableRebuild();           // after a drawing became current or a layer changed
//     if (LayerColourOf(layer) <= 0) ...   // the layer is off
//
// A layer index the table does not hold (none built yet, or -1) answers kLayerColourDefault: on.
#pragma once

#include <cstdint>

namespace drafter {

constexpr std::int16_t kLayerColourDefault = 7;

// Rebuilds the table from the layer table of the bound drawing (empty without one).
void LayerColourTableRebuild();
// The colour of the layer index.
int LayerColourOf(int layer);
// Sets one entry, growing the table as needed (a layer changed).
void LayerColourSet(int layer, int colour);
// Empties the table (the drawing went).
void LayerColourTableClear();

// The reserved layer: its entities are drawn with the inherited layer unless ReservedLayerFlag is set (the
// command that works on that layer sets it while it runs). -1 when the drawing has none.
extern std::int16_t ReservedLayerIndex;
extern std::int16_t ReservedLayerFlag;

}  // namespace drafter
