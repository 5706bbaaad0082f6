// The dimension variables' names (dim_var_names.h).
#include "commands/dimensions/dim_var_names.h"

#include "foundation/message_file.h"

namespace drafter {

namespace {

// The name fields of the dimension-variable table: the names, then the language-neutral names.
const char* g_names[2 * kDimVarCount] = {};

}  // namespace

int DimVarNamesLoad() {
    return MsgTableTokens(kDimVarNamesGroup, kDimVarNamesItem, g_names, sizeof g_names[0], 2 * kDimVarCount);
}

const char* DimVarName(int index) {
    return index >= 0 && index < kDimVarCount ? g_names[index] : nullptr;
}

const char* DimVarNeutralName(int index) {
    return index >= 0 && index < kDimVarCount ? g_names[kDimVarCount + index] : nullptr;
}

}  // namespace drafter
