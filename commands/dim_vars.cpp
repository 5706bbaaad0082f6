#include "commands/dim_vars.h"

namespace drafter {

namespace {

// Both values live in one block so that undo can record changes to either of them.
struct DimVarsState {
    LegacyTableEntry vars{};
    std::int16_t style = -1;
};

DimVarsState& State() {
    static DimVarsState state;
    return state;
}

}  // namespace

LegacyTableEntry& CurrentDimVars() { return State().vars; }

std::int16_t& CurrentDimStyle() { return State().style; }

}  // namespace drafter
