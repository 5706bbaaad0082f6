// The current dimension variables and the current dimension style.
//
// Commands read the current variables while they build a dimension. They are one record of the shape of a
// dimension-style table entry (LegacyTableEntry): loading a style fetches the style's entry into it,
// storing a style stores it back. Commands that change it for a while copy the whole record and copy it
// back.
#pragma once

#include <cstdint>

#include "database/tables/legacy_table.h"

namespace drafter {

// The current dimension variables.
LegacyTableEntry& CurrentDimVars();

// The index of the current dimension style (-1: none).
std::int16_t& CurrentDimStyle();

}  // namespace drafter
