// Table-driven state machines: a table of next states by (state, symbol) and a machine that runs it.
//
// A TransitionTable is made zero-filled for a number of states and symbols; its user fills the entries.
// An entry holds the next state in its low bits and may carry error flags (kTransitionErrorBits) beside
// it, so that a parser learns of a fault from the state it lands in. A TableStateMachine walks one table:
// its current state is an entry value (error flags included) until its user clears them.
//
// Usage:
//   TransitionTable table(3, 4);
//   table.Set(0, 1, 2 | kTransitionErrorBits);
//   TableStateMachine machine(&table);
//   int next = 0;
//   if (!machine.Step(1, &next)) ...;   // the symbol lies outside the table
#pragma once

#include <cstdint>
#include <vector>

namespace drafter {

// The error flags an entry may carry beside its next state.
constexpr std::uint32_t kTransitionErrorBits = 0x70000000;
// The bits of an entry that name the next state.
constexpr std::uint32_t kTransitionStateMask = 0x0FFFFFFF;

class TransitionTable {
public:
    // A zero-filled table (every transition leads to state 0 without error).
    TransitionTable(int states, int symbols);

    int States() const { return states_; }
    int Symbols() const { return symbols_; }
    // The entry of (state, symbol); 0 outside the table.
    std::uint32_t At(int state, int symbol) const;
    // Sets an entry; outside the table nothing changes.
    void Set(int state, int symbol, std::uint32_t entry);

private:
    int states_;
    int symbols_;
    std::vector<std::uint32_t> entries_;
};

class TableStateMachine {
public:
    // Runs the table from state 0; the table must outlive the machine.
    explicit TableStateMachine(const TransitionTable* table) : table_(table) {}

    // Sets the current state (flags included): 1, or 0 when its state bits lie outside the table (the
    // state then stays).
    int SetState(std::uint32_t state);
    // Takes the transition of the symbol from the current state: 1 and the new state (flags included),
    // or 0 when the symbol lies outside the table's symbols (nothing changes).
    int Step(int symbol, std::uint32_t* outState);
    std::uint32_t State() const { return state_; }
    // The current state without its error flags.
    int PlainState() const { return static_cast<int>(state_ & kTransitionStateMask); }
    // Drops the error flags of the current state.
    void ClearErrors() { state_ &= ~kTransitionErrorBits; }
    const TransitionTable* Table() const { return table_; }

private:
    const TransitionTable* table_;
    std::uint32_t state_ = 0;
};

}  // namespace drafter
