// The dimension-variable block.
//
// A DimVars block holds the settings every dimension is drawn with: flags, small byte values, 16-bit
// values, the dimension text style, reals, texts and colours. Dimension-style records keep one each and
// the header variables keep the drawing's current one. DimVarsInit fills a block with its defaults (the
// application core supplies them through a hook; without one the block stays cleared), DimVarsRelease frees
// its texts and colours, and DimVarsReadBinary reads it in the order the drawing file holds it:
//   11 flags, 2 bytes, 2 flags, 3 bytes, 1 flag, 4 bytes, 6 16-bit values, the text-style id (hard
//   pointer), 17 reals, 5 texts, 3 colours.
// The flags are kept in one array of 14 and the bytes in one array of 9, each in file order.
#pragma once

#include <cstdint>

#include "database/color_value.h"
#include "foundation/object_id.h"

namespace drafter {

class FilerBase;

// Field counts of the block (written in every drawing file: never change).
constexpr int kDimVarsFlagCount = 14;
constexpr int kDimVarsByteCount = 9;
constexpr int kDimVarsShortCount = 6;
constexpr int kDimVarsRealCount = 17;
constexpr int kDimVarsTextCount = 5;
constexpr int kDimVarsColorCount = 3;

struct DimVars {
    std::int32_t flags[kDimVarsFlagCount];  // filed as bools
    std::uint8_t bytes[kDimVarsByteCount];
    std::int16_t shorts[kDimVarsShortCount];
    ObjectId textStyleId;
    double reals[kDimVarsRealCount];
    char* texts[kDimVarsTextCount];  // owned (MemAlloc), null for none
    ColorValue colors[kDimVarsColorCount];
};

// Fills a block with its defaults: the block is cleared (texts none, colours index 0) and the installed
// defaults hook, when there is one, sets the rest. The previous contents are not released.
void DimVarsInit(DimVars* block);
// Frees the texts and releases the colours; the block is left cleared.
void DimVarsRelease(DimVars* block);

// The application core's defaults of a new block, run by DimVarsInit on the cleared block.
using DimVarsDefaultsHook = void (*)(DimVars* block);
// Installs the hook (null: none) and returns the previous one.
DimVarsDefaultsHook DimVarsDefaultsHookSet(DimVarsDefaultsHook hook);

// Reads the block field by field in file order; texts replace the old ones. The first colour read that
// fails ends the read with its status; otherwise the filer's status.
int DimVarsReadBinary(DimVars* block, FilerBase* filer);

}  // namespace drafter
