// Virtual-memory regions: reserved at 64 KB boundaries, committed in 4 KB units from their start.
// The layer keeps its own registry of the regions it made, so that an address can be checked for
// membership before anything at it is read.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace drafter {

constexpr std::size_t kRegionGranularity = 0x10000;  // reservation boundary and unit
constexpr std::size_t kRegionCommitUnit = 0x1000;    // commit and decommit unit

// Region flags. Other bits are accepted and ignored.
constexpr unsigned kRegionZeroFill = 0x100;  // committed bytes read as zero
constexpr unsigned kRegionCapSize = 0x1000;  // the size is capped at 0xFFFF bytes; the span stays mapped
constexpr std::size_t kRegionCappedSize = 0xFFFF;

struct MemRegionInfo {
    void* base;
    std::size_t reserved;   // bytes reserved (a multiple of 64 KB)
    std::size_t committed;  // bytes committed from the base (a multiple of 4 KB)
};

// Creates a region committed for `size` bytes; null on failure or when size is 0.
void* MemRegionCreate(std::size_t size, unsigned flags);

// Grows or shrinks the committed part of a region in place; false when the new size does not fit
// in the reservation (or `base` is not a region base).
bool MemRegionResize(void* base, std::size_t size, unsigned flags);

// Moves a region: a new region of `size`, a copy of the smaller of the two committed sizes, the old
// region released. Null (and the old region untouched) on failure.
void* MemRegionMove(void* base, std::size_t size, unsigned flags);

// Releases a region; false when `base` is not a region base.
bool MemRegionRelease(void* base);

// Releases the regions at `bases` (entries that are not region bases are skipped; `bases` is reordered);
// regions that lie next to each other go back to the system in one call. Returns how many it released.
std::size_t MemRegionReleaseMany(void** bases, std::size_t count);

// Committed size of the region that holds `address`; 0 when it is in none.
std::size_t MemRegionSize(const void* address);

// Describes the region that holds `address`; false when it is in none.
bool MemRegionFind(const void* address, MemRegionInfo* info);

namespace region_detail {
// Lock-free index of region bases: one bit per 64 KB granule of the 48-bit user address space, in two
// levels (2^16 leaves of 2^16 bits, made on demand and never freed). Kept by region.cpp.
constexpr int kGranuleShift = 16;
constexpr std::uintptr_t kAddressLimit = std::uintptr_t(1) << 48;
constexpr std::size_t kLeafBits = std::size_t(1) << 16;
constexpr std::size_t kLeafWords = kLeafBits / 64;
using Leaf = std::atomic<std::uint64_t>[kLeafWords];
extern std::atomic<Leaf*> g_baseIndex[std::size_t(1) << 16];
}  // namespace region_detail

// True when `address` is the base of a live region. Lock-free; safe to call on any address. Inline: the
// allocator asks it on every free of a block whose page it has not just seen.
inline bool MemRegionIsBase(const void* address) {
    using namespace region_detail;
    const auto a = reinterpret_cast<std::uintptr_t>(address);
    if ((a & (kRegionGranularity - 1)) != 0 || a >= kAddressLimit) return false;
    const std::size_t granule = a >> kGranuleShift;
    const Leaf* leaf = g_baseIndex[granule >> 16].load(std::memory_order_acquire);
    if (!leaf) return false;
    const std::size_t bit = granule & (kLeafBits - 1);
    return ((*leaf)[bit >> 6].load(std::memory_order_acquire) >> (bit & 63)) & 1;
}

// Committed bytes of the region based at `base` that lie within its first 64 KB granule; 0 when `base`
// is not a region base. Lock-free; safe to call on any address.
std::size_t MemRegionFirstGranuleCommitted(const void* base);

// Number of live regions (for tests and reports).
std::size_t MemRegionCount();

// Fault injection: the next `creations` creations (and moves) and the next `growths` growths in
// place fail as if the system were out of memory. Negative values leave a counter unchanged.
void MemRegionInjectFailures(int creations, int growths);

}  // namespace drafter
