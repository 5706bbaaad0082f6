// Internal structures of the pool allocator, shared by the allocator and the relocatable-block layer.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "foundation/pool.h"
#include "platform/process.h"
#include "platform/sanitizer.h"

namespace drafter {

// A recursive lock that knows its owner and depth, so that the error path can give it up completely
// and take it back to the same depth.
// The recursion is counted here over a plain mutex, which the owner takes once however deep it goes.
class CountedLock {
public:
    void Lock() {
        const std::uint64_t self = ThreadCurrentId();
        if (owner_.load(std::memory_order_relaxed) == self) {
            ++depth_;
            return;
        }
        mutex_.lock();
        owner_.store(self, std::memory_order_relaxed);
        depth_ = 1;
    }
    void Unlock() {
        if (--depth_ == 0) {
            owner_.store(0, std::memory_order_relaxed);
            mutex_.unlock();
        }
    }
    // Depth held by the calling thread (0 when another thread or none holds it).
    int HeldDepth() const {
        return owner_.load(std::memory_order_relaxed) == ThreadCurrentId() ? depth_ : 0;
    }
    int ReleaseAll() {
        int depth = HeldDepth();
        for (int i = 0; i < depth; ++i) Unlock();
        return depth;
    }
    void Reacquire(int depth) {
        for (int i = 0; i < depth; ++i) Lock();
    }

private:
    std::mutex mutex_;
    std::atomic<std::uint64_t> owner_{0};
    int depth_ = 0;
};

using PoolFreeRoutine = int (*)(PoolPage* page, void* address);
// Compaction of a pool: makes a free moveable block of at least `bytes`; returns the largest size made.
using PoolCompactRoutine = std::size_t (*)(Pool* pool, std::size_t bytes);
// Compaction of one page: returns the largest free block the page offers afterwards.
using PoolPageCompactRoutine = std::size_t (*)(PoolPageNode* node, std::size_t bytes);

// A node of a page list. The fixed-position list is also cut into segments, runs of consecutive nodes in
// list order (see PoolSegment); each of its nodes names its segment.
struct PoolPageNode {
    std::uint16_t hint;      // variable pages: largest free block known; fixed pages: nonzero while one is free
    std::uint16_t lockWord;  // bits 0-14 locked relocatable blocks; bit 15 one free block, nothing to compact
    std::uint32_t segment;   // nodes of the fixed-position list: their segment's number; else 0
    PoolPage* page;
    PoolPageNode* next;
    PoolPageNode* prev;
};

// A run of consecutive nodes of the fixed-position list, so that a first-fit search passes over a whole
// run whose pages cannot hold the request. Segments are numbered: 1 is the pool's own record, n >= 2 entry
// n - 2 of the pool's segment table. They form a ring in list order.
struct PoolSegment {
    PoolPageNode* first;  // its first node in list order; null while it holds none
    std::uint32_t next;   // the ring; in the table's free records, the next free one
    std::uint32_t prev;
    std::uint16_t count;  // nodes
    std::uint16_t hint;   // at least the largest hint of its nodes
};

// A segment holding more nodes than this is split in two when a node joins it (when the table has or can
// get a record for the new one).
constexpr std::uint16_t kPoolSegmentMost = 64;

constexpr std::uint16_t kPoolNodeSingleFree = 0x8000;

// Header at the start of every page region; blocks start at kPoolPageHeaderSize.
struct PoolPage {
    Pool* pool;
    PoolPageNode* node;
    PoolFreeRoutine freeRoutine;
    std::uint16_t inUse;
    std::uint16_t kindWord;  // kPoolKindWordBase | kind; 0 once released
    union {
        std::uint16_t splitMin;       // variable pages
        std::uint16_t fixedFrontier;  // fixed pages: offset of the first slot never handed out
    };
    union {
        std::uint8_t moveable;  // large blocks: 2 moveable, 0 fixed
        // Other pages: the committed bytes of the page's region in commit units when the region reserves
        // one granule, so that the page's release needs no look-up in the region registry; 0: ask it.
        std::uint8_t regionUnits;
    };
    std::uint8_t unused;
    union {
        // The free list of a new fixed page runs through every slot in address order. It is kept in two
        // parts, which hand out blocks in the same order: the slots freed since (newest first), then the
        // slots from fixedFrontier on, never handed out, linked only as they are reached.
        struct {
            char* freeHead;   // singly linked through each free block's first word
            char* carvedEnd;  // end of the last whole block
        } fixed;
        struct {
            char* rover;     // where the next search starts
            char* sentinel;  // size-0 in-use block at the end; its links anchor the free list
        } var;
        struct {
            PoolHandle* handle;
            std::size_t bytes;  // the region size the block counts for; the region may hold more
        } large;
    };
};
static_assert(sizeof(PoolPage) + 2 <= kPoolPageHeaderSize, "the first block header must fit after the page header");

struct PoolAllocatorRecord;

// Empty page regions that a pool keeps for its next pages instead of handing them back at once. Their
// bytes are no longer counted in the pool's committed bytes. Regions of one committed and reserved size
// share a slot: a stack linked through each kept region's first word, so that a pool that empties many
// pages of its page size keeps them all in one slot and takes them back newest first. The cache is
// bounded (see CacheKeep in pool.cpp) and emptied by PoolShrink, by a lower ceiling and by PoolDestroy.
struct PoolCachedRegion {
    void* base;  // the newest region of the slot; each region's first word links the next older one
    std::size_t committed;  // of each region of the slot
    std::size_t reserved;
    std::size_t count;  // regions in the slot
};
constexpr int kPoolCacheSlots = 16;
// The cache may always hold this much; beyond it, no more than the larger of the pool's committed bytes
// and its peak committed bytes divided by kPoolCachePeakDivisor (the pool's cachePeakDivisor).
constexpr std::size_t kPoolCacheMinimum = 0x40000;
constexpr std::size_t kPoolCachePeakDivisor = 2;
// The shared fixed-block pool, whose pages are the streams' page blocks (bounded as a whole by the
// streams' memory budget), keeps all it held at its peak: each memory stream that closes empties its
// pages, and the next one of the same size would otherwise map half of them afresh.
constexpr std::size_t kPoolCachePeakDivisorShared = 1;
// Page regions a pool hands back are gathered up to this many and go back together, neighbours in one
// system call (each call costs the system a flush of its address translations).
constexpr int kPoolReleaseBatch = 32;

struct Pool {
    PoolPageNode* lists[kPoolListCount];  // each head points at the node most recently served
    PoolPageNode* spareNodes;
    PoolHandle* spareHandles;
    void* handleRegions;  // chained through their first word
    // What every allocation and free reads (the checks, the request's path, the list bounds) shares one
    // cache line with the signature.
    std::uint16_t signature;
    std::uint16_t flags;
    std::uint16_t fixedSize;
    std::uint16_t pageSize;
    std::uint16_t threshold;
    // Per page list, at least the largest hint of any of its pages, so that a search for a block no page
    // can hold skips the list. Kept for the fixed-position list, whose hints only compaction-free paths
    // raise; exact again after each search that went round the whole list.
    std::uint16_t hintBound[kPoolListCount];
    PoolAllocatorRecord* allocator;
    std::size_t committed;
    std::size_t floor;
    std::size_t ceiling;
    PoolCompactRoutine compactPool;
    PoolPageCompactRoutine compactPage;
    Pool* next;
    CountedLock lock;  // taken when kPoolSerialized is set
    void* nodeRegions;  // newest first, chained through their first word
    std::size_t headerCarved;      // bytes of the header region carved into nodes so far
    std::size_t nodeRegionCarved;  // bytes of the newest node region carved so far
    PoolCachedRegion cache[kPoolCacheSlots];  // slots by last use, oldest first
    int cacheCount;           // slots in use
    std::size_t cachedBytes;  // committed bytes of the cached regions
    std::size_t peakCommitted;  // the most committed bytes the pool held when it released a page
    std::size_t cachePeakDivisor;  // the cache may hold the peak divided by this
    void* releaseBatch[kPoolReleaseBatch];  // page regions released but not yet handed back to the system
    int releaseCount;
    // Segment 1 of the fixed-position list, kept in the pool so that the list needs no table to start; it
    // may stay in the ring with no node while other segments hold the list. The table of the others is
    // taken from the system heap (not from a pool, which would search its own lists) when a segment
    // first splits; without it segments do not split, which only makes searches longer.
    PoolSegment baseSegment;
    PoolSegment* segmentTable;
    std::uint32_t segmentCapacity;
    std::uint32_t segmentFree;  // number of the first free table record, 0 when none
    // ceil(2^64 / (fixedSize / 8)): an offset n of 8-byte units is a whole number of slots exactly when
    // n * fixedSlotMagic (mod 2^64) <= fixedSlotMagic - 1, which spares the free of a fixed block a division.
    std::uint64_t fixedSlotMagic;
};

// Variable-block header bits.
constexpr std::uint16_t kBlockInUse = 0x1;
constexpr std::uint16_t kBlockPrevInUse = 0x2;
constexpr std::uint16_t kBlockHasHandle = 0x8000;
constexpr std::uint16_t kBlockSizeMask = 0x7FF8;
constexpr std::size_t kBlockMinSize = 24;
constexpr std::size_t kBlockHandleReserve = 16;  // a relocatable block keeps its handle's address at its end

// Access to variable blocks. A block's address is 8-aligned; its 16-bit header lies just before it. Free
// blocks hold the next and previous links of the page's free list and repeat their size in their last two
// bytes; a relocatable block keeps its handle's address kBlockHandleReserve bytes before its end.
namespace pool_block {

DRAFTER_NO_ASAN inline std::uint16_t& Header(char* block) { return *reinterpret_cast<std::uint16_t*>(block - 2); }
DRAFTER_NO_ASAN inline std::size_t BlockSize(char* block) { return Header(block) & kBlockSizeMask; }
DRAFTER_NO_ASAN inline bool InUse(char* block) { return (Header(block) & kBlockInUse) != 0; }
DRAFTER_NO_ASAN inline char*& NextFree(char* block) { return *reinterpret_cast<char**>(block); }
DRAFTER_NO_ASAN inline char*& PrevFree(char* block) { return *reinterpret_cast<char**>(block + 8); }
DRAFTER_NO_ASAN inline PoolHandle*& BackPointer(char* block) {
    return *reinterpret_cast<PoolHandle**>(block + BlockSize(block) - kBlockHandleReserve);
}
DRAFTER_NO_ASAN inline void WriteFooter(char* block, std::size_t size) {
    *reinterpret_cast<std::uint16_t*>(block + size - 4) = static_cast<std::uint16_t>(size);
}
// Size of the free block before this one, from its footer.
DRAFTER_NO_ASAN inline std::size_t PreviousSize(char* block) { return *reinterpret_cast<std::uint16_t*>(block - 4); }
DRAFTER_NO_ASAN inline void Unlink(char* block) {
    NextFree(PrevFree(block)) = NextFree(block);
    PrevFree(NextFree(block)) = PrevFree(block);
}
DRAFTER_NO_ASAN inline void InsertAfter(char* anchor, char* block) {
    char* next = NextFree(anchor);
    NextFree(block) = next;
    PrevFree(block) = anchor;
    PrevFree(next) = block;
    NextFree(anchor) = block;
}

}  // namespace pool_block

// Lock and record access for the relocatable-block layer.
CountedLock& PoolHandleLock();

// Building blocks, called with the pool's lock held.
bool PoolIsLive(const Pool* pool);
PoolPage* PoolPageOf(const void* address);
PoolPageNode* PoolNewPage(Pool* pool, int kind, std::size_t size, unsigned flags);
bool PoolReleasePage(PoolPage* page, bool keepFloor);
// Hands every cached empty region back to the system.
void PoolCacheFlush(Pool* pool);
void* PoolAllocVariable(Pool* pool, std::size_t size, unsigned flags);
void* PoolAllocLarge(Pool* pool, std::size_t size, unsigned flags);
std::size_t PoolUsableSize(const PoolPage* page, const void* address);
// Resizing without a new block, for the relocatable-block layer: a variable block grown or shrunk in
// place (false when it cannot be), and a large block's region resized (moved as a whole when mayMove).
bool PoolResizeVariableInPlace(PoolPage* page, void* block, std::size_t size);
void* PoolResizeLargeRegion(PoolPage* page, std::size_t size, bool mayMove);

// Serialises a pool operation when the pool asks for it.
class PoolScope {
public:
    explicit PoolScope(Pool* pool) : pool_(pool && (pool->flags & kPoolSerialized) ? pool : nullptr) {
        if (pool_) pool_->lock.Lock();
    }
    ~PoolScope() {
        if (pool_) pool_->lock.Unlock();
    }
    PoolScope(const PoolScope&) = delete;
    PoolScope& operator=(const PoolScope&) = delete;

private:
    Pool* pool_;
};

}  // namespace drafter
