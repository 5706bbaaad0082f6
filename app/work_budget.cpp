// The work budget (work_budget.h).
#include "app/work_budget.h"

namespace drafter {

namespace {

// Keeps one process-wide counter and one replaceable hook, which may be null.
WorkBudgetHook g_hook = nullptr;
std::int32_t g_counter = 0;

}  // namespace

WorkBudgetHook WorkBudgetHookSet(WorkBudgetHook hook) {
    const WorkBudgetHook old = g_hook;
    g_hook = hook;
    return old;
}

std::int32_t& WorkBudgetCounter() {
    return g_counter;
}

void WorkBudgetAdvance(int amount) {
    // The sum is unsigned so that overflow wraps: 2147483647 plus 1 gives -2147483648, and no hook
    // runs.
    g_counter = static_cast<std::int32_t>(static_cast<std::uint32_t>(g_counter) + static_cast<std::uint32_t>(amount));
    if (g_counter >= 0 && g_hook) g_hook();
}

}  // namespace drafter
