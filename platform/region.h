// Virtual-memory regions: reserved at 64 KB boundaries, committed in 4 KB units from their start.
// The layer keeps its own registry of the regions it made, so that an address can be checked for
// membership before anything at it is read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace drafter {

constexpr std::size_t kRegionGranularity = 0x10000;  // reservation boundary and unit
constexpr std::size_t kRegionCommitUnit = 0x1000;    // commit and decommit unit

// Region flags. Other bits are accepted and ignored.
constexpr unsigned kRegionZeroFill = 0x100;  // committed bytes read as zero
constexpr unsigned kRegionCapSize = 0x1000;  // the size is capped at 0xFFFF bytes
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

// True when `address` is the base of a live region. Lock-free; safe to call on any address.
bool MemRegionIsBase(const void* address);

// Committed bytes of the region based at `base` that lie within its first 64 KB granule; 0 when `base`
// is not a region base. Lock-free; safe to call on any address.
std::size_t MemRegionFirstGranuleCommitted(const void* base);

// Number of live regions (for tests and reports).
std::size_t MemRegionCount();

// Fault injection: the next `creations` creations (and moves) and the next `growths` growths in
// place fail as if the system were out of memory. Negative values leave a counter unchanged.
void MemRegionInjectFailures(int creations, int growths);

}  // namespace drafter
