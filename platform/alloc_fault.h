// Allocation fault injection.
//
// The pool allocator asks AllocFaultTake at every block allocation, so that a test can make exactly the Nth
// allocation from now fail as if the system had no more memory, and can count how many allocations an
// operation makes. While nothing is armed, AllocFaultTake costs one relaxed atomic load.
//
// Usage: AllocFaultCountStart(); run the operation; n = AllocFaultCounted();
//        then for each k in 1..n: AllocFaultInject(k); run it again; AllocFaultClear().
#pragma once

#include <atomic>

namespace drafter {

// Counts allocations from now on (no failure); AllocFaultCounted answers the count.
void AllocFaultCountStart();
// The nth allocation from now (n >= 1) fails, once; the counting restarts at 0. n <= 0 cancels.
void AllocFaultInject(long n);
// Allocations n to n + count - 1 from now (n >= 1) fail, each once, as when memory stays short for a while;
// the counting restarts at 0. n <= 0 or count <= 0 cancels.
void AllocFaultInjectRun(long n, long count);
// Stops counting and cancels any armed failure.
void AllocFaultClear();
// Allocations counted since AllocFaultCountStart or AllocFaultInject.
long AllocFaultCounted();
// Whether the armed failure happened.
bool AllocFaultHappened();

namespace alloc_fault_detail {
extern std::atomic<bool> g_armed;
bool TakeArmed();  // AllocFaultTake while armed
}  // namespace alloc_fault_detail

// Called by the allocator at each allocation: counts it and answers true when it must fail. Inline, so that
// the unarmed case costs the allocator no call.
inline bool AllocFaultTake() {
    return alloc_fault_detail::g_armed.load(std::memory_order_relaxed) && alloc_fault_detail::TakeArmed();
}

}  // namespace drafter
