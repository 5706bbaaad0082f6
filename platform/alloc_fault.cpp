#include "platform/alloc_fault.h"

#include <atomic>

namespace drafter {

namespace alloc_fault_detail {

std::atomic<bool> g_armed{false};
std::atomic<long> g_counted{0};
std::atomic<long> g_failAt{0};  // 0: count only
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
    using namespace alloc_fault_detail;
    if (n <= 0) {
        AllocFaultClear();
        return;
    }
    g_failAt.store(n);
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
    if (count != g_failAt.load()) return false;
    g_happened.store(true);
    return true;
}

}  // namespace drafter
