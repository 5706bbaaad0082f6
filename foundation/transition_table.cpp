// Table-driven state machines.
#include "foundation/transition_table.h"

namespace drafter {

// Stores transitions row by row, one row for each state, so the entry of (state, symbol) sits at
// state * symbols + symbol: with 4 symbols, (2, 1) is entry 9. Set fills the entries; a machine's
// Step reads them through At and keeps the whole entry, error flags included, as its new state.
TransitionTable::TransitionTable(int states, int symbols)
    : states_(states > 0 ? states : 0),
      symbols_(symbols > 0 ? symbols : 0),
      entries_(static_cast<std::size_t>(states_) * static_cast<std::size_t>(symbols_), 0u) {}

std::uint32_t TransitionTable::At(int state, int symbol) const {
    if (state < 0 || state >= states_ || symbol < 0 || symbol >= symbols_) return 0;
    return entries_[static_cast<std::size_t>(state) * static_cast<std::size_t>(symbols_) +
                    static_cast<std::size_t>(symbol)];
}

void TransitionTable::Set(int state, int symbol, std::uint32_t entry) {
    if (state < 0 || state >= states_ || symbol < 0 || symbol >= symbols_) return;
    entries_[static_cast<std::size_t>(state) * static_cast<std::size_t>(symbols_) +
             static_cast<std::size_t>(symbol)] = entry;
}

int TableStateMachine::SetState(std::uint32_t state) {
    const auto plain = static_cast<int>(state & kTransitionStateMask);
    if (!table_ || plain >= table_->States()) return 0;
    state_ = state;
    return 1;
}

int TableStateMachine::Step(int symbol, std::uint32_t* outState) {
    if (!table_ || symbol < 0 || symbol >= table_->Symbols()) return 0;
    // PlainState() drops the flags first, since they would put the row far outside the table.
    state_ = table_->At(PlainState(), symbol);
    if (outState) *outState = state_;
    return 1;
}

}  // namespace drafter
