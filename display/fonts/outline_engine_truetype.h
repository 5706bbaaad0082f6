// Engine 1 (fonts in the TrueType format) and its checks of the font bytes.
#pragma once

#include <cstddef>

#include "display/fonts/outline_engine.h"

namespace drafter {

// Registers engine 1 with the font-engine client (once).
void TrueTypeEngineInstall();
// Unregisters and frees it (FreeType's library included).
void TrueTypeEngineShutdown();
// Registers engine 2 (Type 1) and the Type 1 reader with the outline-font manager (once).
void Type1EngineInstall();

// The table directory and the font header's magic → 0, or 5125 (also for a missing header table).
int TrueTypeFontCheck(const void* data, std::size_t size);
// Whether the map table (version 0) holds a subtable for (platform, encoding) of a served format (0, 2, 4,
// 6) → 0, 5126 (no such subtable), 5129 (no map table) or 5130 (another format).
int TrueTypeCmapSelect(const void* data, std::size_t size, int platform, int encoding);

}  // namespace drafter
