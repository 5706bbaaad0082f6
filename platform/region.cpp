#include "platform/region.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/sanitizer.h"

namespace drafter {

namespace region_detail {
std::atomic<Leaf*> g_baseIndex[std::size_t(1) << 16];
}  // namespace region_detail

namespace {

std::size_t RoundUp(std::size_t n, std::size_t unit) { return (n + unit - 1) & ~(unit - 1); }

struct RegionEntry {
    std::size_t reserved;
    std::size_t committed;
    std::size_t guard;  // reserved bytes past the region that are also the region's (see ReserveNear)
    bool open;          // the whole span is mapped readable and writable (see CreateLocked)
};

// The registry proper: base address -> sizes, under its own mutex.
std::mutex& RegistryMutex() {
    static std::mutex m;
    return m;
}
std::map<std::uintptr_t, RegionEntry>& Registry() {
    static auto* r = new std::map<std::uintptr_t, RegionEntry>;  // lives until process end
    return *r;
}

using namespace region_detail;

// Lock-free index of how much of each region's first granule is committed, in 4 KB units (0 where no
// region starts), so that a check that an address inside a small region lies in its committed part takes
// no lock. Leaves of one byte per granule, made on demand and never freed; set under the registry mutex.
constexpr std::size_t kCommitUnitsPerGranule = kRegionGranularity / kRegionCommitUnit;
using UnitLeaf = std::atomic<std::uint8_t>[kLeafBits];
std::atomic<UnitLeaf*> g_firstGranuleUnits[std::size_t(1) << 16];

// Caller holds the registry mutex.
bool SetFirstGranuleCommitted(std::uintptr_t base, std::size_t committed) {
    std::size_t granule = base >> kGranuleShift;
    std::size_t top = granule >> 16, index = granule & (kLeafBits - 1);
    UnitLeaf* leaf = g_firstGranuleUnits[top].load(std::memory_order_acquire);
    if (!leaf) {
        if (committed == 0) return true;
        void* p = mmap(nullptr, sizeof(UnitLeaf), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return false;
        leaf = static_cast<UnitLeaf*>(p);
        g_firstGranuleUnits[top].store(leaf, std::memory_order_release);
    }
    std::size_t units = committed / kRegionCommitUnit;
    if (units > kCommitUnitsPerGranule) units = kCommitUnitsPerGranule;
    (*leaf)[index].store(static_cast<std::uint8_t>(units), std::memory_order_release);
    return true;
}

std::atomic<int> g_failCreations{0};
std::atomic<int> g_failGrowths{0};

bool TakeInjectedFailure(std::atomic<int>& counter) {
    int n = counter.load();
    while (n > 0) {
        if (counter.compare_exchange_weak(n, n - 1)) return true;
    }
    return false;
}

// Caller holds the registry mutex (leaf creation is serialised by it).
bool SetBaseBit(std::uintptr_t base, bool on) {
    std::size_t granule = base >> kGranuleShift;
    std::size_t top = granule >> 16, bit = granule & (kLeafBits - 1);
    Leaf* leaf = g_baseIndex[top].load(std::memory_order_acquire);
    if (!leaf) {
        if (!on) return true;
        void* p = mmap(nullptr, sizeof(Leaf), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return false;
        leaf = static_cast<Leaf*>(p);
        g_baseIndex[top].store(leaf, std::memory_order_release);
    }
    std::uint64_t mask = std::uint64_t(1) << (bit & 63);
    if (on)
        (*leaf)[bit >> 6].fetch_or(mask, std::memory_order_release);
    else
        (*leaf)[bit >> 6].fetch_and(~mask, std::memory_order_release);
    return true;
}

// Bytes to commit for a request, or 0 when none can be: a size of 0, or one past the address space
// (which would also wrap to a small number when rounded up to 4 KB or 64 KB).
std::size_t CommitSize(std::size_t size, unsigned flags) {
    if ((flags & kRegionCapSize) && size > kRegionCappedSize) size = kRegionCappedSize;
    if (size == 0 || size > kAddressLimit) return 0;
    return RoundUp(size, kRegionCommitUnit);
}

// Over-reserves so that a 64 KB boundary lies inside, then trims both ends.
void* ReserveSpan(std::size_t reserve) {
    std::size_t span = reserve + kRegionGranularity - kRegionCommitUnit;
    void* p = mmap(nullptr, span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    auto raw = reinterpret_cast<std::uintptr_t>(p);
    std::uintptr_t base = RoundUp(raw, kRegionGranularity);
    if (base + reserve >= kAddressLimit) {
        munmap(p, span);
        return nullptr;
    }
    if (base > raw) munmap(p, base - raw);
    std::uintptr_t end = raw + span, used = base + reserve;
    if (end > used) munmap(reinterpret_cast<void*>(used), end - used);
    return reinterpret_cast<void*>(base);
}

// A free range asked for is given as it is, so a reservation asked for just below the lowest region of
// the packed run (under the registry mutex) usually gets it: one call, 64 KB-aligned, nothing to trim.
// Where the system puts it elsewhere, an aligned answer is taken as well and the run goes on below it.
// Regions stay one granule apart, as the trimming path leaves them: packed tight, neighbouring page
// regions made the fixed-size paths slower now and then. A region reserved this way also holds the
// granule after it (its guard, never committed), so that regions made one after another cover their span
// without holes and can go back in one call.
//
// g_runLowest is the base of the live region the next one is asked for below. When that region goes, the
// anchor moves up to the next live region above it, so the addresses released ones leave are asked for
// again: were the anchor only ever to move down, every region made after a release would take fresh
// address space, and a long session (or one that makes and frees a big block per request) would walk
// down the address space, leaving behind it leaves of the base index and, under AddressSanitizer, shadow
// pages that are never given back.
std::uintptr_t g_runLowest = 0;

// A reservation of `reserve` bytes and a guard granule at or near `hint`, or null when the system's
// answer is not 64 KB-aligned.
void* ReserveNear(std::uintptr_t hint, std::size_t reserve) {
    const std::size_t span = reserve + kRegionGranularity;
    void* p = mmap(reinterpret_cast<void*>(hint), span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                   -1, 0);
    if (p == MAP_FAILED) return nullptr;
    auto at = reinterpret_cast<std::uintptr_t>(p);
    if ((at & (kRegionGranularity - 1)) == 0 && at + span < kAddressLimit) return p;
    munmap(p, span);
    return nullptr;
}

// A 64 KB-aligned reservation; *guard is set to the bytes reserved past it. Caller holds the registry mutex.
void* ReserveAligned(std::size_t reserve, std::size_t* guard) {
    const std::size_t span = reserve + kRegionGranularity;
    void* found = g_runLowest > span ? ReserveNear(g_runLowest - span, reserve) : nullptr;
    *guard = found ? kRegionGranularity : 0;
    if (!found) found = ReserveSpan(reserve);
    if (found) g_runLowest = reinterpret_cast<std::uintptr_t>(found);
    return found;
}

// After the region at `base` left the registry: when the run was anchored on it, the anchor moves up to the
// next live region (none: the next reservation goes where the system puts it). Caller holds the mutex.
void RunAnchorForget(std::uintptr_t base) {
    if (base != g_runLowest) return;
    auto next = Registry().upper_bound(base);
    g_runLowest = next != Registry().end() ? next->first : 0;
}

void* CreateLocked(std::size_t committed, unsigned flags) {
    std::size_t reserve = RoundUp(committed, kRegionGranularity);
    std::size_t guard = 0;
    void* base = ReserveAligned(reserve, &guard);
    if (!base) return nullptr;
    // A capped region (a page of the allocator) opens its whole span, guard included: its pages still cost
    // nothing until they are touched, and the spans of pages made one after another join into one mapping.
    // Were only the committed part opened, every page would be two mappings of the process, and a drawing
    // of a million or two objects would run into the system's limit on mappings (about 65,000), after which
    // no object could be made. Other regions keep the bytes past their committed part inaccessible.
    const bool open = (flags & kRegionCapSize) != 0;
    if (mprotect(base, open ? reserve + guard : committed, PROT_READ | PROT_WRITE) != 0) {
        munmap(base, reserve + guard);
        return nullptr;
    }
#ifdef MADV_POPULATE_WRITE
    // A capped region (a page of the allocator) is used from its start: its pages are made present in one
    // call rather than one fault each. Other regions fault their pages in as they are touched.
    if (flags & kRegionCapSize) madvise(base, committed, MADV_POPULATE_WRITE);
#endif
    auto key = reinterpret_cast<std::uintptr_t>(base);
    if (!SetFirstGranuleCommitted(key, committed) || !SetBaseBit(key, true)) {
        SetFirstGranuleCommitted(key, 0);
        munmap(base, reserve + guard);
        return nullptr;
    }
    Registry()[key] = RegionEntry{reserve, committed, guard, open};
#if DRAFTER_ASAN
    // Pointers held only in regions must keep their targets alive for the leak checker.
    __lsan_register_root_region(base, reserve);
#endif
    return base;
}

// Takes a region out of the registry; returns the bytes to hand back to the system from its base.
std::size_t ForgetLocked(std::map<std::uintptr_t, RegionEntry>::iterator it) {
    void* base = reinterpret_cast<void*>(it->first);
    std::size_t reserve = it->second.reserved;
    std::size_t span = reserve + it->second.guard;
    // Only the committed part can carry the owner's poisoning (a decommit unpoisons what it gives back):
    // unpoisoning the whole reservation would write the shadow of every reserved byte, which for a large
    // reservation costs seconds and the shadow's pages.
    const std::size_t committed = it->second.committed;
    SetBaseBit(it->first, false);
    SetFirstGranuleCommitted(it->first, 0);
    Registry().erase(it);
    RunAnchorForget(reinterpret_cast<std::uintptr_t>(base));
#if DRAFTER_ASAN
    __lsan_unregister_root_region(base, reserve);
#endif
    SanitizerUnpoison(base, committed);
    return span;
}

void ReleaseLocked(std::map<std::uintptr_t, RegionEntry>::iterator it) {
    void* base = reinterpret_cast<void*>(it->first);
    munmap(base, ForgetLocked(it));
}

}  // namespace

void* MemRegionCreate(std::size_t size, unsigned flags) {
    std::size_t committed = CommitSize(size, flags);
    if (committed == 0) return nullptr;
    if (TakeInjectedFailure(g_failCreations)) return nullptr;
    std::lock_guard<std::mutex> lock(RegistryMutex());
    // Fresh anonymous pages read as zero, so kRegionZeroFill costs nothing here.
    return CreateLocked(committed, flags);
}

bool MemRegionResize(void* base, std::size_t size, unsigned flags) {
    std::size_t committed = CommitSize(size, flags);
    if (committed == 0) return false;
    std::lock_guard<std::mutex> lock(RegistryMutex());
    auto it = Registry().find(reinterpret_cast<std::uintptr_t>(base));
    if (it == Registry().end()) return false;
    RegionEntry& e = it->second;
    if (committed > e.reserved) return false;
    auto* bytes = static_cast<char*>(base);
    if (committed > e.committed) {
        if (TakeInjectedFailure(g_failGrowths)) return false;
        // Pages decommitted earlier were dropped with MADV_DONTNEED and come back zeroed.
        if (!e.open && mprotect(bytes + e.committed, committed - e.committed, PROT_READ | PROT_WRITE) != 0)
            return false;
        SetFirstGranuleCommitted(reinterpret_cast<std::uintptr_t>(base), committed);
    } else if (committed < e.committed) {
        // Readers of the index stop short of the part going away before it goes.
        SetFirstGranuleCommitted(reinterpret_cast<std::uintptr_t>(base), committed);
        std::size_t n = e.committed - committed;
        SanitizerUnpoison(bytes + committed, n);
        madvise(bytes + committed, n, MADV_DONTNEED);
        if (!e.open) mprotect(bytes + committed, n, PROT_NONE);
    }
    e.committed = committed;
    return true;
}

void* MemRegionMove(void* base, std::size_t size, unsigned flags) {
    std::size_t committed = CommitSize(size, flags);
    if (committed == 0) return nullptr;
    if (TakeInjectedFailure(g_failCreations)) return nullptr;
    std::lock_guard<std::mutex> lock(RegistryMutex());
    auto it = Registry().find(reinterpret_cast<std::uintptr_t>(base));
    if (it == Registry().end()) return nullptr;
    std::size_t oldCommitted = it->second.committed;
    void* fresh = CreateLocked(committed, flags);
    if (!fresh) return nullptr;
    it = Registry().find(reinterpret_cast<std::uintptr_t>(base));
    std::size_t newCommitted = Registry()[reinterpret_cast<std::uintptr_t>(fresh)].committed;
    // The old contents may carry the owner's poisoning; it is released right after the copy.
    SanitizerUnpoison(base, oldCommitted);
    std::memcpy(fresh, base, oldCommitted < newCommitted ? oldCommitted : newCommitted);
    ReleaseLocked(it);
    return fresh;
}

bool MemRegionRelease(void* base) {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    auto it = Registry().find(reinterpret_cast<std::uintptr_t>(base));
    if (it == Registry().end()) return false;
    ReleaseLocked(it);
    return true;
}

std::size_t MemRegionReleaseMany(void** bases, std::size_t count) {
    std::sort(bases, bases + count, std::less<void*>());
    std::lock_guard<std::mutex> lock(RegistryMutex());
    std::size_t released = 0;
    std::uintptr_t runStart = 0, runEnd = 0;  // a span of released regions and guards, not yet unmapped
    for (std::size_t i = 0; i < count; ++i) {
        auto it = Registry().find(reinterpret_cast<std::uintptr_t>(bases[i]));
        if (it == Registry().end()) continue;
        const std::uintptr_t base = it->first;
        const std::size_t span = ForgetLocked(it);
        ++released;
        if (runEnd != base) {
            if (runEnd != runStart) munmap(reinterpret_cast<void*>(runStart), runEnd - runStart);
            runStart = base;
        }
        runEnd = base + span;
    }
    if (runEnd != runStart) munmap(reinterpret_cast<void*>(runStart), runEnd - runStart);
    return released;
}

bool MemRegionFind(const void* address, MemRegionInfo* info) {
    auto a = reinterpret_cast<std::uintptr_t>(address);
    std::lock_guard<std::mutex> lock(RegistryMutex());
    auto& reg = Registry();
    auto it = reg.upper_bound(a);
    if (it == reg.begin()) return false;
    --it;
    if (a >= it->first + it->second.reserved) return false;
    if (info) *info = MemRegionInfo{reinterpret_cast<void*>(it->first), it->second.reserved, it->second.committed};
    return true;
}

std::size_t MemRegionSize(const void* address) {
    MemRegionInfo info;
    if (!MemRegionFind(address, &info)) return 0;
    return info.committed;
}

std::size_t MemRegionFirstGranuleCommitted(const void* base) {
    auto a = reinterpret_cast<std::uintptr_t>(base);
    if ((a & (kRegionGranularity - 1)) != 0 || a >= kAddressLimit) return 0;
    std::size_t granule = a >> kGranuleShift;
    UnitLeaf* leaf = g_firstGranuleUnits[granule >> 16].load(std::memory_order_acquire);
    if (!leaf) return 0;
    return std::size_t((*leaf)[granule & (kLeafBits - 1)].load(std::memory_order_acquire)) * kRegionCommitUnit;
}

std::size_t MemRegionCount() {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    return Registry().size();
}

void MemRegionInjectFailures(int creations, int growths) {
    if (creations >= 0) g_failCreations.store(creations);
    if (growths >= 0) g_failGrowths.store(growths);
}

}  // namespace drafter
