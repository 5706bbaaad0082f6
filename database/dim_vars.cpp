// The dimension-variable block.
#include "database/dim_vars.h"

#include <utility>

#include "database/filer.h"
#include "database/holders.h"
#include "foundation/status.h"

namespace drafter {

namespace dim_vars_detail {
// Clears, fills, frees and reads the fixed-size block of dimension settings. DimVarsInit must come
// first, because both DimVarsReadBinary and DimVarsRelease treat the text pointers as null or
// owned. Defaults come from this one process-wide hook, which is null until it is installed.
DimVarsDefaultsHook g_dimVarsDefaults = nullptr;

void ReadFlags(DimVars* block, FilerBase* filer, int first, int count) {
    for (int i = first; i < first + count; ++i) {
        // The old flag seeds the value, so a read that stores nothing keeps its meaning; the
        // result is stored as 0 or 1.
        bool value = block->flags[i] != 0;
        filer->ReadBool(&value);
        block->flags[i] = value ? 1 : 0;
    }
}

void ReadBytes(DimVars* block, FilerBase* filer, int first, int count) {
    for (int i = first; i < first + count; ++i) filer->ReadByte(&block->bytes[i]);
}
}  // namespace dim_vars_detail

DimVarsDefaultsHook DimVarsDefaultsHookSet(DimVarsDefaultsHook hook) {
    return std::exchange(dim_vars_detail::g_dimVarsDefaults, hook);
}

void DimVarsInit(DimVars* block) {
    for (int& flag : block->flags) flag = 0;
    for (std::uint8_t& b : block->bytes) b = 0;
    for (std::int16_t& s : block->shorts) s = 0;
    block->textStyleId = kNullObjectId;
    for (double& r : block->reals) r = 0.0;
    for (char*& text : block->texts) text = nullptr;
    for (ColorValue& color : block->colors) color.Set(0);
    // The hook runs last, since the clearing above would wipe its values.
    if (dim_vars_detail::g_dimVarsDefaults) dim_vars_detail::g_dimVarsDefaults(block);
}

void DimVarsRelease(DimVars* block) {
    for (char*& text : block->texts) StringHolderFree(&text);
    // A shared colour object is released by giving the value an immediate index again.
    for (ColorValue& color : block->colors) color = ColorValue();
}

int DimVarsReadBinary(DimVars* block, FilerBase* filer) {
    using dim_vars_detail::ReadBytes;
    using dim_vars_detail::ReadFlags;
    // The flag runs cover 0 to 10, 11 to 12 and 13, the byte runs 0 to 1, 2 to 4 and 5 to 8, so
    // each entry is read once.
    ReadFlags(block, filer, 0, 11);
    ReadBytes(block, filer, 0, 2);
    ReadFlags(block, filer, 11, 2);
    ReadBytes(block, filer, 2, 3);
    ReadFlags(block, filer, 13, 1);
    ReadBytes(block, filer, 5, 4);
    for (std::int16_t& value : block->shorts) filer->ReadInt16(&value);
    filer->ReadHardPointerId(&block->textStyleId);
    for (double& value : block->reals) filer->ReadDouble(&value);
    for (char*& text : block->texts) filer->ReadString(&text);
    // The reads above are not checked singly; one look at the filer's status stops here before any
    // colour is touched.
    if (filer->Status() != kStatusOk) return filer->Status();
    for (ColorValue& color : block->colors) {
        if (const int status = ColorValueRead(&color, filer); status != kStatusOk) return status;
    }
    return filer->Status();
}

}  // namespace drafter
