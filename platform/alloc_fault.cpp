/*
 * Numbers the allocations made while armed and fails those whose number lies in a set run. Arming
 * stores the run (0 for counting only) and restarts the numbering; the allocator's AllocFaultTake
 * then reaches TakeArmed only while armed.
 */
#include "platform/alloc_fault.h"

#include <atomic>

namespace drafter {

namespace alloc_fault_detail {

std::atomic<bool> g_armed{false};
std::atomic<long> g_counted{0};
std::atomic<long> g_failAt{0};    // 0: count only
std::atomic<long> g_failUntil{0};  // the last allocation of the failing run
std::atomic<bool> g_happened{false};

}  // namespace alloc_fault_detail

void AllocFaultCountStart() {
    using namespace alloc_fault_detail;
    g_failAt.store(0);
    g_counted.store(0);
    g_happened.store(false);
    g_armed.store(true);
}

void AllocFaultInject(long n) {
    AllocFaultInjectRun(n, 1);
}

void AllocFaultInjectRun(long n, long count) {
    using namespace alloc_fault_detail;
    if (n <= 0 || count <= 0) {
        AllocFaultClear();
        return;
    }
    g_failAt.store(n);
    // For n 3 and count 2 the run ends at 4, so allocations 3 and 4 fail.
    g_failUntil.store(n + count - 1);
    g_counted.store(0);
    g_happened.store(false);
    g_armed.store(true);
}

void AllocFaultClear() {
    using namespace alloc_fault_detail;
    g_armed.store(false);
    g_failAt.store(0);
}

long AllocFaultCounted() { return alloc_fault_detail::g_counted.load(); }

bool AllocFaultHappened() { return alloc_fault_detail::g_happened.load(); }

bool alloc_fault_detail::TakeArmed() {
    using namespace alloc_fault_detail;
    const long count = g_counted.fetch_add(1) + 1;
    const long first = g_failAt.load();
    // Zero needs its own test: AllocFaultCountStart leaves g_failUntil as it was, so an old 4
    // would otherwise fail allocations 1 to 4.
    if (first == 0 || count < first || count > g_failUntil.load()) return false;
    g_happened.store(true);
    return true;
}

}  // namespace drafter
