// The work budget: a counter the break tests advance while the editor computes, and the hook that runs
// whenever the counter then stands at zero or more (the hook's own work sets the counter back).
//
//     WorkBudgetAdvance(12);   // a break test found no break
//
// Least form: no hook is installed, so advancing only counts.
#pragma once

#include <cstdint>

namespace drafter {

using WorkBudgetHook = void (*)();
// Installs the hook (null: none) and answers the previous one.
WorkBudgetHook WorkBudgetHookSet(WorkBudgetHook hook);
// The signed 32-bit counter (wraps as the 32-bit word it is).
std::int32_t& WorkBudgetCounter();
// Adds amount; runs the hook when the counter is then zero or more.
void WorkBudgetAdvance(int amount);

}  // namespace drafter
