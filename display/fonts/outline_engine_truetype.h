// Engine 1 (fonts in the TrueType format) and its checks of the font bytes.
#pragma once

#include <cstddef>

#include "display/fonts/outline_engine.h"

namespace drafter {

// Registers engine 1 with the font-engine client (once).
void TrueTypeEngineInstall();
// Unregisters and frees it (FreeType's library included).
void TrueTypeEngineShutdown();
// Registers engine 2 (Type 1) with the font-engine client (once). The outline-font manager reads Type 1
// fonts through the two calls below; the engine itself never calls up into the manager.
void Type1EngineInstall();
// The Type 1 font of the client's stream → 1 with the record and its size, or 0 with the reader's error code.
int Type1EngineFontRead(FontEngine* client, void** record, std::size_t* size, int* error);
// Frees a record that Type1EngineFontRead made.
void Type1EngineFontFree(void* record);

// ---- Font data

// In-place access to the font bytes (a copy when base + offset is odd) → null past the data's end.
const void* FontDataAccess(const void* base, std::size_t offset, std::size_t length);
void FontDataRelease(const void* pointer);
// The nesting depth of FontDataAccess (0 when every access was released).
int FontDataAccessDepth();

// The table directory and the font header's magic → 0, or 5125 (also for a missing header table).
int TrueTypeFontCheck(const void* data, std::size_t size);
// Whether the map table (version 0) holds a subtable for (platform, encoding) of a served format (0, 2, 4,
// 6) → 0, 5126 (no such subtable), 5129 (no map table) or 5130 (another format).
int TrueTypeCmapSelect(const void* data, std::size_t size, int platform, int encoding);

}  // namespace drafter
