#include "foundation/pool.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/pool_internal.h"
#include "platform/alloc_fault.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/region.h"
#include "platform/sanitizer.h"

namespace drafter {

using namespace pool_block;

struct PoolThreadEntry {
    std::uint64_t thread;
    int depth;
};

// The process-wide allocator record.
struct PoolAllocatorRecord {
    PoolErrorHandler handler;
    Pool* pools;
    PoolThreadEntry threads[kPoolThreadTableSize];
    int threadCount;
    int users;
};

namespace {

PoolAllocatorRecord g_allocator = {PoolDefaultErrorHandler, nullptr, {}, 0, 0};
Pool* g_fixedBlockPool = nullptr;

// Counts the regions this allocator has handed back to the system (pages, pools, node regions, moved
// large blocks). A thread remembers the last pool and page it found to be region bases, with the count
// it saw then: while the count is unchanged they are still mapped, and the registry need not be asked
// again before their headers are read. The signature and kind-word checks are made every time.
std::atomic<std::uint64_t> g_poolRegionReleases{0};
constexpr int kPoolPageMemoSlots = 8;  // pages remembered, by bits 16-18 of their address
struct PoolBaseMemo {
    const void* pool;
    std::uint64_t poolReleases;
    const void* pages[kPoolPageMemoSlots];
    std::uint64_t pageReleases[kPoolPageMemoSlots];
};
thread_local PoolBaseMemo t_poolBaseMemo{};

inline std::uint64_t PoolRegionReleases() { return g_poolRegionReleases.load(std::memory_order_acquire); }
// Called before a region of this allocator is unmapped or moved.
inline void NotePoolRegionRelease() { g_poolRegionReleases.fetch_add(1, std::memory_order_acq_rel); }

// Extra bytes added to every large block's region, room for small growth in place.
constexpr std::size_t kLargeBlockExtra = 0;
// Largest request the allocator accepts; anything above cannot be mapped and fails as out of memory.
constexpr std::size_t kMaxRequest = std::size_t(1) << 46;
constexpr std::size_t kNodeRegionMinimum = 40;
constexpr std::size_t kNodeRegionMaximum = 0xFFFF;
constexpr std::size_t kNodeRegionGrowthStep = 0x4000;

const char kBoxCaption[] = "Memory pool";
const char kOutOfMemoryText[] =
    "Out of memory. Abort ends the program, Retry tries again, Ignore gives up the request.";
const char kNestedErrorText[] = "A memory error occurred while an earlier one was being handled.";
const char kThreadTableFullText[] = "Too many threads are handling memory errors at once.";

// Texts of codes 1 to 14, at most 25 characters each.
const char* const kErrorTexts[15] = {
    "Unspecified pool error",  // 0 is shown as 1
    "Unspecified pool error", "Out of memory",        "Bad fixed block size", "Zero or no fixed size",
    "Block resize failed",    "Block lock error",     "Pool ceiling exceeded", "Pool error 8",
    "Pool error 9",           "Bad pool",             "Damaged pool block",   "Pool error 12",
    "Bad block handle",       "Address not in a pool",
};

CountedLock& ListLock() {
    static CountedLock* lock = new CountedLock;  // never destroyed: frees may run during exit
    return *lock;
}

CountedLock& DefaultCreationLock() {
    static CountedLock* lock = new CountedLock;
    return *lock;
}

class ListGuard {
public:
    ListGuard() { ListLock().Lock(); }
    ~ListGuard() { ListLock().Unlock(); }
};

std::size_t RoundUp4K(std::size_t n) { return (n + kRegionCommitUnit - 1) & ~(kRegionCommitUnit - 1); }

// Whether `bytes` more committed memory stays within the ceiling.
bool RoomFor(const Pool* pool, std::size_t bytes) {
    return bytes <= kMaxRequest && pool->committed + RoundUp4K(bytes) <= pool->ceiling;
}

// ---- Variable blocks (accessors in pool_internal.h) ----------------------------------------------

inline std::size_t VariableBlockSize(std::size_t n) {
    std::size_t b = (n + 9) & ~std::size_t(7);
    return b < kBlockMinSize ? kBlockMinSize : b;
}

DRAFTER_NO_ASAN inline std::size_t VariableUsable(char* block) {
    std::uint16_t h = Header(block);
    std::size_t size = h & kBlockSizeMask;
    return (h & kBlockHasHandle) ? size - kBlockHandleReserve : size - 2;
}

// End of a variable page's block area.
inline std::size_t VariablePageBytes(std::size_t size) {
    return size < kPoolVariablePageMax ? size : kPoolVariablePageMax;
}

// Largest variable block that fits a fresh page of the pool's page size.
std::size_t VariablePageCapacity(const Pool* pool) {
    return VariablePageBytes(pool->pageSize) - 16 - kPoolPageHeaderSize;
}

void CacheFitCeiling(Pool* pool);

// ---- Node carving ----------------------------------------------------------------------------------

DRAFTER_NO_ASAN void CarveNodes(Pool* pool, char* from, char* to) {
    auto a = reinterpret_cast<std::uintptr_t>(from);
    from += ((a + 7) & ~std::uintptr_t(7)) - a;
    while (from + sizeof(PoolPageNode) <= to) {
        auto* node = reinterpret_cast<PoolPageNode*>(from);
        *node = PoolPageNode{};
        node->next = pool->spareNodes;
        pool->spareNodes = node;
        from += sizeof(PoolPageNode);
    }
}

// Grows a node region in place by its own size (at most 0x4000 bytes, up to 0xFFFF) and carves the growth.
DRAFTER_NO_ASAN bool GrowNodeRegion(Pool* pool, void* region, std::size_t* carved) {
    std::size_t current = *carved;
    if (current >= kNodeRegionMaximum) return false;
    std::size_t step = current < kNodeRegionGrowthStep ? current : kNodeRegionGrowthStep;
    std::size_t wanted = current + step;
    if (wanted > kNodeRegionMaximum) wanted = kNodeRegionMaximum;
    std::size_t before = MemRegionSize(region);
    if (!MemRegionResize(region, wanted, pool->flags | kRegionCapSize)) return false;
    std::size_t after = MemRegionSize(region);
    pool->committed += after - before;
    CacheFitCeiling(pool);
    std::size_t end = after < kNodeRegionMaximum ? after : kNodeRegionMaximum;
    CarveNodes(pool, static_cast<char*>(region) + current, static_cast<char*>(region) + end);
    *carved = end;
    return true;
}

DRAFTER_NO_ASAN bool MoreNodes(Pool* pool) {
    if (pool->headerCarved == 0) {
        pool->headerCarved = kRegionCommitUnit;
        CarveNodes(pool, reinterpret_cast<char*>(pool) + sizeof(Pool), reinterpret_cast<char*>(pool) + kRegionCommitUnit);
        if (pool->spareNodes) return true;
    }
    if (GrowNodeRegion(pool, pool, &pool->headerCarved)) return true;
    if (pool->nodeRegions && GrowNodeRegion(pool, pool->nodeRegions, &pool->nodeRegionCarved)) return true;
    std::size_t size = kRegionCommitUnit;
    for (;;) {
        void* region = MemRegionCreate(size, pool->flags | kRegionCapSize);
        if (region) {
            *static_cast<void**>(region) = pool->nodeRegions;
            pool->nodeRegions = region;
            std::size_t committed = MemRegionSize(region);
            pool->committed += committed;
            CacheFitCeiling(pool);
            pool->nodeRegionCarved = committed;
            CarveNodes(pool, static_cast<char*>(region) + sizeof(void*), static_cast<char*>(region) + committed);
            return pool->spareNodes != nullptr;
        }
        if (size / 2 >= kNodeRegionMinimum) {
            size /= 2;
            continue;
        }
        if (!PoolReportError(pool, kPoolErrorNoMemory)) return false;
    }
}

// ---- Cache of empty page regions -------------------------------------------------------------------
//
// A page emptied by its last free is released as the allocator describes it (unlinked, no longer counted
// in the committed bytes, its kind word zeroed), but its region may stay mapped in a per-pool cache so
// that the next page of the pool needs no system call and touches memory that is already present. Handing
// a page region back costs the system a flush of the address translation caches, which is what makes a
// region per emptied page expensive (most of all while other processes keep the machine busy). The cache
// holds regions of at most kPoolCacheSlots different sizes and at most the largest of kPoolCacheMinimum,
// the pool's committed bytes and a share of its peak, so that a pool that empties (a drawing closed, a
// stream of pages closed) keeps what the next one of the same size will need; never more than the ceiling
// leaves room for. It is emptied by PoolShrink, by a ceiling set below what it would need and by
// PoolDestroy.

DRAFTER_NO_ASAN inline void*& CachedNext(void* region) { return *static_cast<void**>(region); }

// Takes the newest region out of slot `i` (the slot goes when it empties).
DRAFTER_NO_ASAN void* CachePop(Pool* pool, int i) {
    PoolCachedRegion& slot = pool->cache[i];
    void* base = slot.base;
    slot.base = CachedNext(base);
    pool->cachedBytes -= slot.committed;
    if (--slot.count == 0) {
        for (int j = i + 1; j < pool->cacheCount; ++j) pool->cache[j - 1] = pool->cache[j];
        --pool->cacheCount;
    }
    return base;
}

// Hands the gathered page regions back to the system.
DRAFTER_NO_ASAN void ReleaseBatchFlush(Pool* pool) {
    if (pool->releaseCount == 0) return;
    MemRegionReleaseMany(pool->releaseBatch, static_cast<std::size_t>(pool->releaseCount));
    pool->releaseCount = 0;
}

// Hands a region the pool no longer uses back to the system: a page region (one reservation granule)
// joins the batch, which goes back when full; a bigger region goes at once.
DRAFTER_NO_ASAN void ReleaseRegion(Pool* pool, void* base, std::size_t reserved) {
    NotePoolRegionRelease();
    if (reserved > kRegionGranularity) {
        MemRegionRelease(base);
        return;
    }
    pool->releaseBatch[pool->releaseCount++] = base;
    if (pool->releaseCount == kPoolReleaseBatch) ReleaseBatchFlush(pool);
}

// Hands one kept region back to the system, from the slot used longest ago, or from `spare` when given
// (a slot index other than the one a new region is about to join).
DRAFTER_NO_ASAN void CacheDropOne(Pool* pool, int spare = 0) {
    const std::size_t reserved = pool->cache[spare].reserved;
    ReleaseRegion(pool, CachePop(pool, spare), reserved);
}

// Drops kept regions while they and the committed bytes together pass the ceiling.
DRAFTER_NO_ASAN void CacheFitCeiling(Pool* pool) {
    while (pool->cacheCount > 0 && pool->ceiling != kPoolNoLimit && pool->committed + pool->cachedBytes > pool->ceiling)
        CacheDropOne(pool);
}

// Keeps an emptied page region for reuse; false when the cache cannot take it. Other sizes are dropped
// to make room, never regions of the size being kept: dropping one of those to keep this one would cost
// the same system call as handing this one back.
DRAFTER_NO_ASAN bool CacheKeep(Pool* pool, void* base, std::size_t committed, std::size_t reserved) {
    std::size_t limit = pool->committed > kPoolCacheMinimum ? pool->committed : kPoolCacheMinimum;
    if (pool->peakCommitted / pool->cachePeakDivisor > limit) limit = pool->peakCommitted / pool->cachePeakDivisor;
    if (committed > limit) return false;
    if (pool->ceiling != kPoolNoLimit && pool->committed + committed > pool->ceiling) return false;
    auto over = [&] {
        return pool->cachedBytes + committed > limit ||
               (pool->ceiling != kPoolNoLimit && pool->committed + pool->cachedBytes + committed > pool->ceiling);
    };
    auto matching = [&] {
        for (int i = pool->cacheCount - 1; i >= 0; --i) {
            if (pool->cache[i].committed == committed && pool->cache[i].reserved == reserved) return i;
        }
        return -1;
    };
    int found = matching();
    while (pool->cacheCount > 0 && (over() || (found < 0 && pool->cacheCount == kPoolCacheSlots))) {
        int victim = found == 0 ? 1 : 0;
        if (victim >= pool->cacheCount) return false;  // only regions of this size are kept
        CacheDropOne(pool, victim);
        found = matching();
    }
    if (found < 0) {
        found = pool->cacheCount++;
        pool->cache[found] = PoolCachedRegion{nullptr, committed, reserved, 0};
    }
    PoolCachedRegion slot = pool->cache[found];
    CachedNext(base) = slot.base;
    slot.base = base;
    ++slot.count;
    // The slot becomes the newest.
    for (int j = found + 1; j < pool->cacheCount; ++j) pool->cache[j - 1] = pool->cache[j];
    pool->cache[pool->cacheCount - 1] = slot;
    pool->cachedBytes += committed;
    SanitizerPoison(base, committed);
    return true;
}

// A cached region committed for exactly `committed` bytes; else, for a large block (`slack`), one of the
// smallest size that holds them with at most as much again to spare, taken as it is; else one whose
// reservation holds them, recommitted to that size. Null when none serves.
DRAFTER_NO_ASAN void* CacheTake(Pool* pool, std::size_t committed, unsigned regionFlags, bool slack,
                                std::size_t* reserved) {
    int found = -1;
    for (int i = pool->cacheCount - 1; i >= 0; --i) {
        if (pool->cache[i].committed == committed) {
            found = i;
            break;
        }
    }
    if (found < 0 && slack) {
        for (int i = pool->cacheCount - 1; i >= 0; --i) {
            const std::size_t c = pool->cache[i].committed;
            if (c > committed && c - committed <= committed && (found < 0 || c < pool->cache[found].committed))
                found = i;
        }
    }
    if (found < 0) {
        for (int i = pool->cacheCount - 1; i >= 0; --i) {
            const PoolCachedRegion& c = pool->cache[i];
            if (c.reserved >= committed && MemRegionResize(c.base, committed, regionFlags)) {
                found = i;
                break;
            }
        }
        if (found < 0) return nullptr;
    }
    *reserved = pool->cache[found].reserved;
    void* base = CachePop(pool, found);  // counted as it was cached, before any resize
    SanitizerUnpoison(base, committed);
    if (regionFlags & kRegionZeroFill) std::memset(base, 0, committed);
    return base;
}

// ---- Segments of the fixed-position list ------------------------------------------------------------

DRAFTER_NO_ASAN inline PoolSegment* SegmentOf(Pool* pool, std::uint32_t number) {
    return number == 1 ? &pool->baseSegment : &pool->segmentTable[number - 2];
}

// The number of a free segment record, growing the table when it has none; 0 when it cannot grow.
DRAFTER_NO_ASAN std::uint32_t SegmentTake(Pool* pool) {
    if (!pool->segmentFree) {
        const std::uint32_t capacity = pool->segmentCapacity ? pool->segmentCapacity * 2 : 16;
        if (capacity > (std::uint32_t(1) << 24)) return 0;
        auto* table = static_cast<PoolSegment*>(std::realloc(pool->segmentTable, capacity * sizeof(PoolSegment)));
        if (!table) return 0;
        for (std::uint32_t i = pool->segmentCapacity; i < capacity; ++i) {
            table[i] = PoolSegment{};
            table[i].next = i + 1 < capacity ? i + 3 : 0;
        }
        pool->segmentFree = pool->segmentCapacity + 2;
        pool->segmentTable = table;
        pool->segmentCapacity = capacity;
    }
    const std::uint32_t number = pool->segmentFree;
    PoolSegment* segment = SegmentOf(pool, number);
    pool->segmentFree = segment->next;
    *segment = PoolSegment{};
    return number;
}

DRAFTER_NO_ASAN void SegmentGive(Pool* pool, std::uint32_t number) {
    PoolSegment* segment = SegmentOf(pool, number);
    *segment = PoolSegment{};
    segment->next = pool->segmentFree;
    pool->segmentFree = number;
}

// `node` has just been linked into the fixed-position list right after `after` (null when it is the
// list's only node): it joins the segment of `after`, which is split when it grows past its bound.
DRAFTER_NO_ASAN void SegmentJoin(Pool* pool, PoolPageNode* node, PoolPageNode* after) {
    if (!after) {
        // A list starting afresh: every segment but the pool's own went back when it emptied.
        PoolSegment& base = pool->baseSegment;
        base = PoolSegment{};
        base.next = base.prev = 1;
        base.first = node;
        base.count = 1;
        base.hint = node->hint;
        node->segment = 1;
        return;
    }
    const std::uint32_t number = after->segment;
    node->segment = number;
    PoolSegment* segment = SegmentOf(pool, number);
    if (node->hint > segment->hint) segment->hint = node->hint;
    if (++segment->count <= kPoolSegmentMost) return;
    const std::uint32_t splitNumber = SegmentTake(pool);
    if (!splitNumber) return;
    segment = SegmentOf(pool, number);  // the table may have moved
    PoolSegment* split = SegmentOf(pool, splitNumber);
    // The back half of the run moves to the new segment, after this one; both keep the bound.
    const std::uint16_t keep = static_cast<std::uint16_t>(segment->count / 2);
    PoolPageNode* first = segment->first;
    for (std::uint16_t i = 0; i < keep; ++i) first = first->next;
    split->first = first;
    split->count = static_cast<std::uint16_t>(segment->count - keep);
    split->hint = segment->hint;
    PoolPageNode* at = first;
    for (std::uint16_t i = 0; i < split->count; ++i, at = at->next) at->segment = splitNumber;
    segment->count = keep;
    split->prev = number;
    split->next = segment->next;
    SegmentOf(pool, segment->next)->prev = splitNumber;
    segment->next = splitNumber;
}

// `node` is about to leave the fixed-position list (`last` when it is the list's only node). An emptied
// segment goes back to the table; the pool's own stays in the ring.
DRAFTER_NO_ASAN void SegmentLeave(Pool* pool, PoolPageNode* node, bool last) {
    const std::uint32_t number = node->segment;
    node->segment = 0;
    if (!number) return;
    if (last) {
        for (std::uint32_t other = pool->baseSegment.next; other > 1;) {
            const std::uint32_t next = SegmentOf(pool, other)->next;
            SegmentGive(pool, other);
            other = next;
        }
        pool->baseSegment = PoolSegment{};
        return;
    }
    PoolSegment* segment = SegmentOf(pool, number);
    if (--segment->count != 0) {
        if (segment->first == node) segment->first = node->next;
        return;
    }
    segment->first = nullptr;
    segment->hint = 0;
    if (number == 1) return;
    SegmentOf(pool, segment->prev)->next = segment->next;
    SegmentOf(pool, segment->next)->prev = segment->prev;
    SegmentGive(pool, number);
}

// ---- Free routines ---------------------------------------------------------------------------------

// A page's hint grew: its list's bound grows with it.
DRAFTER_NO_ASAN inline void RaiseHintBound(Pool* pool, const PoolPage* page, std::uint16_t hint) {
    std::uint16_t& bound = pool->hintBound[page->kindWord & 7];
    if (hint > bound) bound = hint;
    if (const std::uint32_t number = page->node->segment) {
        PoolSegment* segment = SegmentOf(pool, number);
        if (hint > segment->hint) segment->hint = hint;
    }
}

DRAFTER_NO_ASAN inline int FreeFixedInPage(PoolPage* page, char* block) {
    Pool* pool = page->pool;
    char* first = reinterpret_cast<char*>(page) + kPoolPageHeaderSize;
    const auto offset = static_cast<std::uint64_t>(block - first);
    if (block >= page->fixed.carvedEnd || (offset & 7) != 0 ||
        (offset / 8) * pool->fixedSlotMagic > pool->fixedSlotMagic - 1) {
        PoolReportError(pool, kPoolErrorForeign);
        return 0;
    }
    if (!page->fixed.freeHead) page->node->hint = 1;
    NextFree(block) = page->fixed.freeHead;
    page->fixed.freeHead = block;
    SanitizerPoison(block, pool->fixedSize);
    if (--page->inUse == 0) PoolReleasePage(page, true);
    return 1;
}

DRAFTER_NO_ASAN int FreeFixedRoutine(PoolPage* page, void* address) {
    return FreeFixedInPage(page, static_cast<char*>(address));
}

// `yes` when `c`, else `no`, computed without a branch (the compiler would otherwise branch on a condition
// that the processor cannot predict).
inline char* SelectPointer(bool c, char* yes, char* no) {
    const std::uintptr_t mask = std::uintptr_t(0) - static_cast<std::uintptr_t>(c);
    return reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(yes) & mask) |
                                   (reinterpret_cast<std::uintptr_t>(no) & ~mask));
}

// The free of a variable block.
[[gnu::always_inline]] DRAFTER_NO_ASAN inline int FreeVariableInPage(PoolPage* page, void* address) {
    Pool* pool = page->pool;
    char* block = static_cast<char*>(address);
    char* sentinel = page->var.sentinel;
    if (block >= sentinel || (reinterpret_cast<std::uintptr_t>(block) & 7) != 0 || !(Header(block) & kBlockInUse)) {
        PoolReportError(pool, kPoolErrorForeign);  // not a live block of this page
        return 0;
    }
    const std::uint16_t header = Header(block);
    const std::size_t size = header & kBlockSizeMask;
    SanitizerPoison(block, size - 2);

    // Which neighbours merge is a matter of chance to the processor: the merges are chosen by selects
    // rather than branches. A neighbour that does not merge takes part through `spare`, a list node of
    // its own that the link updates leave as they found it.
    char* spare[2];
    spare[0] = spare[1] = reinterpret_cast<char*>(spare);
    char* const none = reinterpret_cast<char*>(spare);
    const bool mergedBack = !(header & kBlockPrevInUse);
    // The footer of a free predecessor: read in any case (it lies in the page), used only when it is one.
    const std::size_t previous = PreviousSize(block) & (std::size_t(0) - static_cast<std::size_t>(mergedBack));
    char* const merged = block - previous;
    char* const successor = block + size;
    const std::uint16_t successorHeader = Header(successor);
    const bool mergedForward = !(successorHeader & kBlockInUse);
    const std::size_t forward = successorHeader & kBlockSizeMask & (std::size_t(0) - static_cast<std::size_t>(mergedForward));
    char* const unlinked = SelectPointer(mergedForward, successor, none);
    const std::size_t mergedSize = size + previous + forward;
    const std::uint16_t prevBit = Header(merged) & kBlockPrevInUse;
    // A free successor leaves the list (the rover, when on it, moving to the merged block).
    char* rover = page->var.rover;
    page->var.rover = SelectPointer(rover == unlinked, merged, rover);
    Unlink(unlinked);
    Header(merged) = static_cast<std::uint16_t>(mergedSize | prevBit);
    WriteFooter(merged, mergedSize);
    Header(merged + mergedSize) &= static_cast<std::uint16_t>(~kBlockPrevInUse);
    PoolPageNode* node = page->node;
    if (mergedSize > node->hint) {
        node->hint = static_cast<std::uint16_t>(mergedSize);
        RaiseHintBound(pool, page, node->hint);
    }
    // A new free block (not merged backwards) goes in right after the sentinel.
    const bool wasEmpty = NextFree(sentinel) == sentinel;
    InsertAfter(SelectPointer(mergedBack, none, sentinel), SelectPointer(mergedBack, none, merged));
    const bool notSingle = !mergedBack && !wasEmpty;
    node->lockWord &= static_cast<std::uint16_t>(~(kPoolNodeSingleFree * static_cast<unsigned>(notSingle)));
    if (--page->inUse == 0) PoolReleasePage(page, true);
    return 1;
}

DRAFTER_NO_ASAN int FreeVariableRoutine(PoolPage* page, void* address) { return FreeVariableInPage(page, address); }

DRAFTER_NO_ASAN int FreeLargeRoutine(PoolPage* page, void* address) {
    if (static_cast<char*>(address) != reinterpret_cast<char*>(page) + kPoolPageHeaderSize) {
        PoolReportError(page->pool, kPoolErrorForeign);
        return 0;
    }
    PoolReleasePage(page, false);
    return 1;
}

// ---- Variable allocation ---------------------------------------------------------------------------

// Takes block size `b` from the free block `fit` of a variable page.
[[gnu::always_inline]] DRAFTER_NO_ASAN inline char* TakeFromFreeBlock(PoolPage* page, char* fit, std::size_t b, unsigned flags) {
    std::size_t s = BlockSize(fit);
    char* sentinel = page->var.sentinel;
    page->var.rover = NextFree(fit);
    char* block;
    if (s - b < page->splitMin) {
        Unlink(fit);
        Header(fit) |= kBlockInUse;
        Header(fit + s) |= kBlockPrevInUse;
        block = fit;
    } else if (flags & kPoolAllocMoveable) {
        // A moveable block takes the front part; the rest becomes a new free block.
        Header(fit) = static_cast<std::uint16_t>(b | kBlockInUse | (Header(fit) & kBlockPrevInUse));
        char* rest = fit + b;
        Header(rest) = static_cast<std::uint16_t>((s - b) | kBlockPrevInUse);
        WriteFooter(rest, s - b);
        Unlink(fit);
        InsertAfter(sentinel, rest);
        block = fit;
    } else {
        // A fixed-position block takes the back part; the free block stays where it is, shrunk.
        Header(fit) = static_cast<std::uint16_t>((s - b) | (Header(fit) & kBlockPrevInUse));
        WriteFooter(fit, s - b);
        block = fit + (s - b);
        Header(block) = static_cast<std::uint16_t>(b | kBlockInUse);
        Header(block + b) |= kBlockPrevInUse;
    }
    std::size_t usable = BlockSize(block) - 2;
    SanitizerUnpoison(block, usable);
    if (flags & kPoolAllocZero) std::memset(block, 0, usable);
    if (flags & kPoolAllocMoveable) {
        char* first = NextFree(sentinel);
        if (first != sentinel && NextFree(first) == sentinel) {
            page->node->hint = static_cast<std::uint16_t>(BlockSize(first));
            page->node->lockWord |= kPoolNodeSingleFree;
        }
    }
    ++page->inUse;
    return block;
}

// First fit over a variable page's circular free list, from the rover round to it: the first free block
// of at least `b` bytes, or null. The sentinel, which anchors the list, reads as size 0 and never fits.
[[gnu::always_inline]] DRAFTER_NO_ASAN inline char* FirstFit(PoolPage* page, std::size_t b) {
    char* start = page->var.rover;
    char* at = start;
    do {
        if (BlockSize(at) >= b) return at;
        at = NextFree(at);
    } while (at != start);
    return nullptr;
}

// The largest free block of a variable page (after a search found none big enough).
DRAFTER_NO_ASAN std::uint16_t LargestFree(PoolPage* page) {
    char* sentinel = page->var.sentinel;
    std::size_t largest = 0;
    for (char* at = NextFree(sentinel); at != sentinel; at = NextFree(at)) {
        const std::size_t size = BlockSize(at);
        if (size > largest) largest = size;
    }
    return static_cast<std::uint16_t>(largest);
}

// First fit over one page's free list from the rover.
DRAFTER_NO_ASAN void* SearchPage(Pool* pool, PoolPageNode* node, std::size_t b, unsigned flags, bool* triedCompaction) {
    PoolPage* page = node->page;
    for (;;) {
        if (char* fit = FirstFit(page, b)) return TakeFromFreeBlock(page, fit, b, flags);
        if ((flags & kPoolAllocMoveable) && !*triedCompaction && pool->compactPage) {
            *triedCompaction = true;
            if (pool->compactPage(node, b) >= b) continue;
        }
        node->hint = LargestFree(page);
        return nullptr;
    }
}

// First fit over one node; *largest takes its hint afterwards.
DRAFTER_NO_ASAN inline void* SearchNode(Pool* pool, int list, PoolPageNode* node, std::size_t b, unsigned flags,
                                        bool* triedCompaction, std::uint16_t* largest) {
    if (node->hint >= b) {
        if (void* block = SearchPage(pool, node, b, flags, triedCompaction)) {
            pool->lists[list] = node;
            return block;
        }
    }
    if (node->hint > *largest) *largest = node->hint;
    return nullptr;
}

// First fit over the fixed-position list from the page that served last, in list order, passing over
// each segment whose bound is below the request. The pages tried and the block found are the ones a walk
// over every page would give. A segment walked through to its end gets its exact bound back; a search
// that went round the whole list sets the list's bound.
DRAFTER_NO_ASAN void* SearchSegments(Pool* pool, int list, std::size_t b, unsigned flags, bool* triedCompaction) {
    PoolPageNode* head = pool->lists[list];
    const std::uint32_t ownNumber = head->segment;
    PoolSegment* own = SegmentOf(pool, ownNumber);
    PoolPageNode* ownFirst = own->first;
    std::uint16_t ownLargest = 0;
    // From the head to the end of its run (the run may be the whole list).
    PoolPageNode* node = head;
    do {
        if (void* block = SearchNode(pool, list, node, b, flags, triedCompaction, &ownLargest)) return block;
        node = node->next;
    } while (node->segment == ownNumber && node != ownFirst);
    std::uint16_t largest = 0;
    for (std::uint32_t number = own->next; number != ownNumber;) {
        PoolSegment* segment = SegmentOf(pool, number);
        number = segment->next;
        if (segment->count == 0) continue;
        if (segment->hint < b) {
            if (segment->hint > largest) largest = segment->hint;
            continue;
        }
        std::uint16_t runLargest = 0;
        node = segment->first;
        for (std::uint16_t i = 0; i < segment->count; ++i, node = node->next) {
            if (void* block = SearchNode(pool, list, node, b, flags, triedCompaction, &runLargest)) return block;
        }
        segment->hint = runLargest;
        if (runLargest > largest) largest = runLargest;
    }
    // The head's run up to the head.
    for (node = ownFirst; node != head; node = node->next) {
        if (void* block = SearchNode(pool, list, node, b, flags, triedCompaction, &ownLargest)) return block;
    }
    own->hint = ownLargest;
    pool->hintBound[list] = ownLargest > largest ? ownLargest : largest;
    return nullptr;
}

// First fit over the pages of a list, from the page that served last. A page whose hint is below the
// request is passed over; on the fixed-position list whole segments are, and the whole list is when its
// hint bound says that no page could hold the request.
DRAFTER_NO_ASAN void* SearchPages(Pool* pool, int list, std::size_t b, unsigned flags, bool* triedCompaction) {
    PoolPageNode* head = pool->lists[list];
    if (!head) return nullptr;
    if (list == kPoolKindFixedPosition) {
        if (b > pool->hintBound[list]) return nullptr;
        return SearchSegments(pool, list, b, flags, triedCompaction);
    }
    PoolPageNode* node = head;
    do {
        PoolPageNode* next = node->next;
        if (node->hint >= b) {
            if (void* block = SearchPage(pool, node, b, flags, triedCompaction)) {
                pool->lists[list] = node;
                return block;
            }
        }
        node = next;
    } while (node != head && pool->lists[list]);
    return nullptr;
}

DRAFTER_NO_ASAN std::size_t ShrinkLocked(Pool* pool) {
    std::size_t before = pool->committed;
    static const int kShrinkLists[] = {kPoolKindFixedPosition, kPoolKindFixedSize, kPoolKindMoveable, kPoolKindReserved};
    bool stopped = false;
    for (int list : kShrinkLists) {
        if (stopped) break;
        PoolPageNode* head = pool->lists[list];
        if (!head) continue;
        std::size_t count = 0;
        PoolPageNode* node = head;
        do {
            ++count;
            node = node->next;
        } while (node != head);
        node = head;
        for (std::size_t i = 0; i < count; ++i) {
            PoolPageNode* next = node->next;
            if (node->page->inUse == 0 && !PoolReleasePage(node->page, true)) {
                stopped = true;
                break;
            }
            node = next;
        }
    }
    if (pool->compactPool) pool->compactPool(pool, 0xFFFF);
    PoolCacheFlush(pool);
    pool->peakCommitted = pool->committed;  // a shrunk pool keeps only what it needs from here on
    return before - pool->committed;
}

// ---- Resizing --------------------------------------------------------------------------------------

DRAFTER_NO_ASAN bool ResizeVariableInPlace(PoolPage* page, char* block, std::size_t n) {
    std::size_t size = BlockSize(block);
    std::uint16_t keep = Header(block) & (kBlockInUse | kBlockPrevInUse | kBlockHasHandle);
    std::size_t extra = (keep & kBlockHasHandle) ? kBlockHandleReserve - 2 : 0;
    std::size_t b = VariableBlockSize(n + extra);
    char* sentinel = page->var.sentinel;
    char* successor = block + size;
    if (b > size) {
        if (Header(successor) & kBlockInUse) return false;
        std::size_t successorSize = BlockSize(successor);
        if (size + successorSize < b) return false;
        char* after = NextFree(successor);
        Unlink(successor);
        std::size_t rest = size + successorSize - b;
        std::size_t newSize;
        if (rest < page->splitMin) {
            newSize = size + successorSize;
            Header(block + newSize) |= kBlockPrevInUse;
            if (page->var.rover == successor) page->var.rover = after;
        } else {
            newSize = b;
            char* remainder = block + b;
            Header(remainder) = static_cast<std::uint16_t>(rest | kBlockPrevInUse);
            WriteFooter(remainder, rest);
            InsertAfter(sentinel, remainder);
            if (page->var.rover == successor) page->var.rover = remainder;
        }
        Header(block) = static_cast<std::uint16_t>(newSize | keep);
        SanitizerUnpoison(block + size - 2, newSize - size);
        return true;
    }
    if (size - b < page->splitMin) return true;
    Header(block) = static_cast<std::uint16_t>(b | keep);
    char* remainder = block + b;
    std::size_t rest = size - b;
    SanitizerPoison(remainder - 2, rest);
    if (!(Header(successor) & kBlockInUse)) {
        if (page->var.rover == successor) page->var.rover = remainder;
        Unlink(successor);
        rest += BlockSize(successor);
    } else {
        Header(successor) &= static_cast<std::uint16_t>(~kBlockPrevInUse);
    }
    Header(remainder) = static_cast<std::uint16_t>(rest | kBlockPrevInUse);
    WriteFooter(remainder, rest);
    bool wasEmpty = NextFree(sentinel) == sentinel;
    InsertAfter(sentinel, remainder);
    PoolPageNode* node = page->node;
    if (!wasEmpty) node->lockWord &= static_cast<std::uint16_t>(~kPoolNodeSingleFree);
    if (rest > node->hint) {
        node->hint = static_cast<std::uint16_t>(rest);
        RaiseHintBound(page->pool, page, node->hint);
    }
    return true;
}

// Grows, shrinks or moves a large block's region; returns the block's address or null.
DRAFTER_NO_ASAN char* ResizeLarge(PoolPage* page, std::size_t n, bool mayMove) {
    Pool* pool = page->pool;
    std::size_t before = page->large.bytes;
    std::size_t regionSize = n + kLargeBlockExtra + kPoolPageHeaderSize;
    if (n > kMaxRequest) return nullptr;
    std::size_t wanted = RoundUp4K(regionSize);
    if (wanted > before && pool->committed - before + wanted > pool->ceiling) {
        PoolReportError(pool, kPoolErrorCeiling);
        return nullptr;
    }
    if (MemRegionResize(page, regionSize, pool->flags)) {
        page->large.bytes = MemRegionSize(page);
        pool->committed = pool->committed - before + page->large.bytes;
        CacheFitCeiling(pool);
        // A region taken from the cache may have held more than the block, poisoned while cached.
        SanitizerUnpoison(reinterpret_cast<char*>(page) + kPoolPageHeaderSize, page->large.bytes - kPoolPageHeaderSize);
        return reinterpret_cast<char*>(page) + kPoolPageHeaderSize;
    }
    if (!mayMove) return nullptr;
    for (;;) {
        PoolPageNode* node = page->node;
        NotePoolRegionRelease();
        void* moved = MemRegionMove(page, regionSize, pool->flags);
        if (moved) {
            auto* fresh = static_cast<PoolPage*>(moved);
            node->page = fresh;
            fresh->large.bytes = MemRegionSize(fresh);
            pool->committed = pool->committed - before + fresh->large.bytes;
            CacheFitCeiling(pool);
            SanitizerPoison(fresh, kPoolPageHeaderSize);
            return reinterpret_cast<char*>(fresh) + kPoolPageHeaderSize;
        }
        if (!PoolReportError(pool, kPoolErrorNoMemory)) return nullptr;
        if (!PoolIsLive(pool) || pool->committed - before + wanted > pool->ceiling) return nullptr;
    }
}

DRAFTER_NO_ASAN void* AllocLocked(Pool* pool, std::size_t size, unsigned flags);

// The first step of AllocFixedLocked, inline for the common case: a free block on the page at the head
// of the fixed list, freed before or never handed out. Null when that page has none (AllocFixedLocked
// then goes on from there).
DRAFTER_NO_ASAN inline void* TakeFixedFromHead(Pool* pool) {
    PoolPageNode* head = pool->lists[kPoolKindFixedSize];
    if (!head || !head->hint) return nullptr;
    PoolPage* page = head->page;
    char* block = page->fixed.freeHead;
    if (block) {
        page->fixed.freeHead = NextFree(block);
    } else if (reinterpret_cast<char*>(page) + page->fixedFrontier < page->fixed.carvedEnd) {
        block = reinterpret_cast<char*>(page) + page->fixedFrontier;
        page->fixedFrontier = static_cast<std::uint16_t>(page->fixedFrontier + pool->fixedSize);
    } else {
        return nullptr;
    }
    SanitizerUnpoison(block, pool->fixedSize);
    ++page->inUse;
    return block;
}

DRAFTER_NO_ASAN void* AllocFixedLocked(Pool* pool) {
    for (;;) {
        if (PoolPageNode* head = pool->lists[kPoolKindFixedSize]) {
            PoolPageNode* node = head;
            do {
                if (node->hint) {
                    PoolPage* page = node->page;
                    char* block = page->fixed.freeHead;
                    if (block) {
                        page->fixed.freeHead = NextFree(block);
                    } else if (reinterpret_cast<char*>(page) + page->fixedFrontier < page->fixed.carvedEnd) {
                        block = reinterpret_cast<char*>(page) + page->fixedFrontier;
                        page->fixedFrontier = static_cast<std::uint16_t>(page->fixedFrontier + pool->fixedSize);
                    }
                    if (block) {
                        SanitizerUnpoison(block, pool->fixedSize);
                        ++page->inUse;
                        pool->lists[kPoolKindFixedSize] = node;
                        return block;
                    }
                    node->hint = 0;
                }
                node = node->next;
            } while (node != head);
        }
        if (pool->fixedSize == 0) {
            PoolReportError(pool, kPoolErrorZeroSize);
            return nullptr;
        }
        std::size_t size = pool->pageSize;
        while (!PoolNewPage(pool, kPoolKindFixedSize, size, 0)) {
            if (!RoomFor(pool, size)) return nullptr;
            if (size / 2 >= pool->fixedSize + kPoolPageHeaderSize) {
                size /= 2;
                continue;
            }
            if (!PoolReportError(pool, kPoolErrorNoMemory)) return nullptr;
        }
    }
}

DRAFTER_NO_ASAN void* AllocLocked(Pool* pool, std::size_t size, unsigned flags) {
    flags &= ~kPoolAllocMoveable;
    if (size == 0) {
        PoolReportError(pool, kPoolErrorZeroSize);
        return nullptr;
    }
    if (size > pool->fixedSize) {
        if (size > pool->threshold) return PoolAllocLarge(pool, size, flags);
        return PoolAllocVariable(pool, size, flags);
    }
    void* block = AllocFixedLocked(pool);
    if (block && (flags & kPoolAllocZero)) std::memset(block, 0, pool->fixedSize);
    return block;
}

DRAFTER_NO_ASAN void FillQuery(Pool* pool, PoolQueryRecord* record) {
    unsigned kinds = 0;
    if (pool->lists[kPoolKindFixedSize]) kinds |= kPoolBlockFixedSize;
    if (pool->lists[kPoolKindMoveable]) kinds |= kPoolBlockMoveable;
    if (pool->lists[kPoolKindFixedPosition]) kinds |= kPoolBlockFixedPosition;
    if (PoolPageNode* head = pool->lists[kPoolKindLarge]) {
        PoolPageNode* node = head;
        do {
            kinds |= node->page->moveable == 2 ? kPoolBlockMoveable : kPoolBlockFixedPosition;
            node = node->next;
        } while (node != head);
    }
    PoolErrorHandler handler;
    {
        ListGuard guard;
        handler = g_allocator.handler;
    }
    *record = PoolQueryRecord{pool,           kinds,       pool->fixedSize, pool->pageSize,
                              pool->floor,    pool->ceiling, pool->flags,   handler};
}

// Records the calling thread's entry into error handling: the previous depth, or -1 when the table is full.
int PoolErrorEnter() {
    ListGuard guard;
    std::uint64_t self = ThreadCurrentId();
    for (int i = 0; i < g_allocator.threadCount; ++i) {
        if (g_allocator.threads[i].thread == self) return g_allocator.threads[i].depth++;
    }
    if (g_allocator.threadCount == kPoolThreadTableSize) return -1;
    g_allocator.threads[g_allocator.threadCount++] = PoolThreadEntry{self, 1};
    return 0;
}

void ShowErrorBox(const char* text, unsigned style) {
    style |= kBoxIconStop | kBoxBeep;
    if (PlatformBoxShow(text, kBoxCaption, style | kBoxTaskModal) == 0) {
        PlatformBoxShow(text, kBoxCaption, style | kBoxSystemModal);
    }
}

}  // namespace

// ---- Internal building blocks ----------------------------------------------------------------------

CountedLock& PoolHandleLock() {
    static CountedLock* lock = new CountedLock;
    return *lock;
}

namespace {

DRAFTER_NO_ASAN inline bool PoolIsLiveMemo(const Pool* pool, PoolBaseMemo& memo, std::uint64_t releases) {
    if (!pool) return false;
    if (!(pool == memo.pool && releases == memo.poolReleases) && !MemRegionIsBase(pool)) return false;
    if (pool->signature != kPoolSignature || pool->allocator != &g_allocator) return false;
    memo.pool = pool;
    memo.poolReleases = releases;
    return true;
}

}  // namespace

DRAFTER_NO_ASAN bool PoolIsLive(const Pool* pool) {
    return PoolIsLiveMemo(pool, t_poolBaseMemo, PoolRegionReleases());
}

namespace {

DRAFTER_NO_ASAN inline PoolPage* PageOfChecked(const void* address) {
    auto a = reinterpret_cast<std::uintptr_t>(address);
    auto* page = reinterpret_cast<PoolPage*>(a & ~(kRegionGranularity - 1));
    PoolBaseMemo& memo = t_poolBaseMemo;
    const int slot = static_cast<int>((a / kRegionGranularity) % kPoolPageMemoSlots);
    std::uint64_t releases = PoolRegionReleases();
    if (!(page == memo.pages[slot] && releases == memo.pageReleases[slot]) && !MemRegionIsBase(page)) return nullptr;
    if ((page->kindWord & 0xFFF8) != kPoolKindWordBase || (page->kindWord & 7) > kPoolKindLarge) return nullptr;
    if (a < reinterpret_cast<std::uintptr_t>(page) + kPoolPageHeaderSize) return nullptr;
    if (!PoolIsLiveMemo(page->pool, memo, releases)) return nullptr;
    memo.pages[slot] = page;
    memo.pageReleases[slot] = releases;
    return page;
}

}  // namespace

DRAFTER_NO_ASAN PoolPage* PoolPageOf(const void* address) { return PageOfChecked(address); }

DRAFTER_NO_ASAN PoolPageNode* PoolNewPage(Pool* pool, int kind, std::size_t size, unsigned flags) {
    if (size > kMaxRequest) return nullptr;
    if (kind == kPoolKindFixedPosition || kind == kPoolKindMoveable) size = VariablePageBytes(size);
    if (!RoomFor(pool, size)) {
        PoolReportError(pool, kPoolErrorCeiling);
        return nullptr;
    }
    if (!pool->spareNodes && !MoreNodes(pool)) return nullptr;
    PoolPageNode* node = pool->spareNodes;
    pool->spareNodes = node->next;

    unsigned regionFlags = pool->flags;
    if (kind == kPoolKindLarge)
        regionFlags |= (flags & kPoolAllocZero) ? 0x2100 : 0x2000;
    else
        regionFlags |= kRegionCapSize;
    // The committed size the region layer gives such a request.
    std::size_t want = RoundUp4K((regionFlags & kRegionCapSize) && size > kRegionCappedSize ? kRegionCappedSize : size);
    // A large block may take a cached region bigger than it needs (counted at its own size) while no
    // ceiling is set.
    const bool slack = kind == kPoolKindLarge && pool->ceiling == kPoolNoLimit;
    std::size_t reserved = 0;
    void* region = pool->cacheCount ? CacheTake(pool, want, regionFlags, slack, &reserved) : nullptr;
    std::size_t regionBytes = want;
    if (!region) {
        if (pool->cacheCount && pool->ceiling != kPoolNoLimit && pool->committed + pool->cachedBytes + want > pool->ceiling)
            PoolCacheFlush(pool);
        region = MemRegionCreate(size, regionFlags);
        if (!region) {
            // The cached regions may be what the system is missing: they go back before the failure is
            // reported, so that a retry can use the memory.
            PoolCacheFlush(pool);
            node->next = pool->spareNodes;
            pool->spareNodes = node;
            return nullptr;
        }
        regionBytes = MemRegionSize(region);
        reserved = (regionBytes + kRegionGranularity - 1) & ~(kRegionGranularity - 1);
    }
    auto* page = static_cast<PoolPage*>(region);
    char* base = static_cast<char*>(region);
    page->pool = pool;
    page->node = node;
    page->inUse = 0;
    page->kindWord = static_cast<std::uint16_t>(kPoolKindWordBase | kind);
    if (kind != kPoolKindLarge) {
        const bool known = reserved == kRegionGranularity && regionBytes % kRegionCommitUnit == 0;
        page->regionUnits = static_cast<std::uint8_t>(known ? regionBytes / kRegionCommitUnit : 0);
    }
    std::uint16_t hint = 0;
    if (kind == kPoolKindFixedSize) {
        std::size_t bytes = size < kRegionCappedSize ? size : kRegionCappedSize;
        char* first = base + kPoolPageHeaderSize;
        std::size_t count = (bytes - kPoolPageHeaderSize) / pool->fixedSize;
        page->freeRoutine = FreeFixedRoutine;
        page->fixed.carvedEnd = first + count * pool->fixedSize;
        page->fixed.freeHead = nullptr;
        page->fixedFrontier = static_cast<std::uint16_t>(kPoolPageHeaderSize);  // every slot still ahead
        hint = 1;
        SanitizerPoison(base, bytes);
    } else if (kind == kPoolKindLarge) {
        page->freeRoutine = FreeLargeRoutine;
        page->inUse = 1;
        page->moveable = (flags & kPoolAllocMoveable) ? 2 : 0;
        page->large.handle = nullptr;
        page->large.bytes = regionBytes;
        SanitizerPoison(base, kPoolPageHeaderSize);
    } else {
        std::size_t bytes = VariablePageBytes(size < kRegionCappedSize ? size : kRegionCappedSize);
        char* first = base + kPoolPageHeaderSize;
        char* sentinel = base + ((bytes - 16) & ~std::size_t(7));
        std::size_t freeSize = sentinel - first;
        page->freeRoutine = FreeVariableRoutine;
        std::size_t splitMin = kBlockMinSize;
        if (kind == kPoolKindFixedPosition && pool->fixedSize + 3u > splitMin) splitMin = pool->fixedSize + 3u;
        page->splitMin = static_cast<std::uint16_t>(splitMin);
        Header(first) = static_cast<std::uint16_t>(freeSize | kBlockPrevInUse);
        WriteFooter(first, freeSize);
        Header(sentinel) = kBlockInUse;
        NextFree(first) = PrevFree(first) = sentinel;
        NextFree(sentinel) = PrevFree(sentinel) = first;
        page->var.sentinel = sentinel;
        page->var.rover = first;
        hint = static_cast<std::uint16_t>(freeSize);
        SanitizerPoison(base, bytes);
    }
    node->hint = hint;
    if (hint > pool->hintBound[kind]) pool->hintBound[kind] = hint;
    node->lockWord = kPoolNodeSingleFree;
    node->page = page;
    pool->committed += regionBytes;
    CacheFitCeiling(pool);

    PoolPageNode*& head = pool->lists[kind];
    PoolPageNode* after = head;
    if (!head) {
        node->next = node->prev = node;
    } else {
        node->prev = head;
        node->next = head->next;
        head->next->prev = node;
        head->next = node;
    }
    head = node;
    if (kind == kPoolKindFixedPosition) SegmentJoin(pool, node, after);
    return node;
}

DRAFTER_NO_ASAN bool PoolReleasePage(PoolPage* page, bool keepFloor) {
    Pool* pool = page->pool;
    MemRegionInfo info{};
    if ((page->kindWord & 7) != kPoolKindLarge && page->regionUnits != 0) {
        info = MemRegionInfo{page, kRegionGranularity, std::size_t(page->regionUnits) * kRegionCommitUnit};
    } else {
        MemRegionFind(page, &info);
    }
    std::size_t size = (page->kindWord & 7) == kPoolKindLarge ? page->large.bytes : info.committed;
    if (keepFloor && (pool->committed < size || pool->committed - size < pool->floor)) return false;
    PoolPageNode* node = page->node;
    PoolPageNode*& head = pool->lists[page->kindWord & 7];
    if ((page->kindWord & 7) == kPoolKindFixedPosition) SegmentLeave(pool, node, node->next == node);
    if (node->next == node) {
        head = nullptr;
    } else {
        node->prev->next = node->next;
        node->next->prev = node->prev;
        if (head == node) head = node->next;
    }
    *node = PoolPageNode{};
    node->next = pool->spareNodes;
    pool->spareNodes = node;
    if (pool->committed > pool->peakCommitted) pool->peakCommitted = pool->committed;
    pool->committed -= size;
    page->kindWord = 0;
    if (!CacheKeep(pool, page, info.committed, info.reserved)) ReleaseRegion(pool, page, info.reserved);
    return true;
}

DRAFTER_NO_ASAN void PoolCacheFlush(Pool* pool) {
    while (pool->cacheCount > 0) CacheDropOne(pool);
    ReleaseBatchFlush(pool);
}

DRAFTER_NO_ASAN void* PoolAllocVariable(Pool* pool, std::size_t size, unsigned flags) {
    int list = (flags & kPoolAllocMoveable) ? kPoolKindMoveable : kPoolKindFixedPosition;
    std::size_t b = VariableBlockSize(size);
    bool triedPageCompaction = false;
    bool triedPoolCompaction = false;
    if (b <= VariablePageCapacity(pool) && b <= kBlockSizeMask) {
        for (;;) {
            if (void* block = SearchPages(pool, list, b, flags, &triedPageCompaction)) return block;
            if (list == kPoolKindMoveable && !triedPoolCompaction && pool->compactPool) {
                triedPoolCompaction = true;
                if (pool->compactPool(pool, b) >= b) continue;
            }
            if (!(flags & kPoolAllocNoNewPage) && PoolNewPage(pool, list, pool->pageSize, flags)) continue;
            break;
        }
    }
    if ((flags & kPoolAllocNoLarge) || !RoomFor(pool, size + kLargeBlockExtra + kPoolPageHeaderSize)) return nullptr;
    return PoolAllocLarge(pool, size, flags);
}

DRAFTER_NO_ASAN void* PoolAllocLarge(Pool* pool, std::size_t size, unsigned flags) {
    if (size > kMaxRequest) {
        PoolReportError(pool, kPoolErrorNoMemory);  // no retry can map this much
        return nullptr;
    }
    std::size_t regionSize = size + kLargeBlockExtra + kPoolPageHeaderSize;
    for (;;) {
        if (PoolPageNode* node = PoolNewPage(pool, kPoolKindLarge, regionSize, flags)) {
            // Fresh regions read as zero, which also serves kPoolAllocZero.
            return reinterpret_cast<char*>(node->page) + kPoolPageHeaderSize;
        }
        std::size_t released = ShrinkLocked(pool);
        if (!RoomFor(pool, regionSize)) return nullptr;
        if (released) continue;
        if (!PoolReportError(pool, kPoolErrorNoMemory)) return nullptr;
    }
}

DRAFTER_NO_ASAN bool PoolResizeVariableInPlace(PoolPage* page, void* block, std::size_t size) {
    return ResizeVariableInPlace(page, static_cast<char*>(block), size);
}

DRAFTER_NO_ASAN void* PoolResizeLargeRegion(PoolPage* page, std::size_t size, bool mayMove) {
    return ResizeLarge(page, size, mayMove);
}

DRAFTER_NO_ASAN std::size_t PoolUsableSize(const PoolPage* page, const void* address) {
    switch (page->kindWord & 7) {
        case kPoolKindFixedSize:
            return page->pool->fixedSize;
        case kPoolKindLarge:
            return page->large.bytes - kPoolPageHeaderSize;
        default:
            return VariableUsable(static_cast<char*>(const_cast<void*>(address)));
    }
}

// ---- Pools -----------------------------------------------------------------------------------------

DRAFTER_NO_ASAN Pool* PoolCreate(unsigned fixedSize, unsigned initialCount, unsigned flags) {
    void* region;
    while (!(region = MemRegionCreate(kRegionCommitUnit, (flags & ~4u) | kRegionCapSize))) {
        if (!PoolReportError(nullptr, kPoolErrorNoMemory)) return nullptr;
    }
    Pool* pool = new (region) Pool{};
    pool->signature = kPoolSignature;
    pool->flags = static_cast<std::uint16_t>(flags & ~kPoolSerialized);
    pool->pageSize = kPoolDefaultPageSize;
    pool->threshold = kPoolDefaultThreshold;
    pool->committed = kRegionCommitUnit;
    pool->ceiling = kPoolNoLimit;
    pool->cachePeakDivisor = kPoolCachePeakDivisor;
    pool->allocator = &g_allocator;
    pool->flags = static_cast<std::uint16_t>(flags);  // the lock exists now
    {
        ListGuard guard;
        pool->next = g_allocator.pools;
        g_allocator.pools = pool;
    }
    if (!PoolSetFixedSize(pool, fixedSize)) {
        PoolDestroy(pool);
        return nullptr;
    }
    if (initialCount) PoolPreallocate(pool, std::size_t(initialCount) * pool->fixedSize, kPoolBlockFixedSize);
    return pool;
}

Pool* PoolCreateDefault(unsigned flags) { return PoolCreate(16, 0, flags); }

Pool* PoolCreateFixed(unsigned fixedSize, unsigned count, unsigned flags) { return PoolCreate(fixedSize, count, flags); }

DRAFTER_NO_ASAN int PoolDestroy(Pool* pool) {
    if (!PoolIsLive(pool)) {
        PoolReportError(pool, kPoolErrorBadPool);
        return 0;
    }
    bool serialised = pool->flags & kPoolSerialized;
    if (serialised) pool->lock.Lock();
    {
        ListGuard guard;
        for (Pool** link = &g_allocator.pools; *link; link = &(*link)->next) {
            if (*link == pool) {
                *link = pool->next;
                break;
            }
        }
        if (g_fixedBlockPool == pool) g_fixedBlockPool = nullptr;
    }
    pool->signature = 0;
    NotePoolRegionRelease();  // the pages, node regions and header below
    for (PoolPageNode*& head : pool->lists) {
        if (!head) continue;
        PoolPageNode* node = head;
        do {
            PoolPageNode* next = node->next;
            PoolPage* page = node->page;
            page->kindWord = 0;
            MemRegionInfo info{};
            MemRegionFind(page, &info);
            ReleaseRegion(pool, page, info.reserved);
            node = next;
        } while (node != head);
        head = nullptr;
    }
    PoolCacheFlush(pool);
    for (void* region = pool->nodeRegions; region;) {
        void* next = *static_cast<void**>(region);
        MemRegionRelease(region);
        region = next;
    }
    for (void* region = pool->handleRegions; region;) {
        void* next = *static_cast<void**>(region);
        MemRegionRelease(region);
        region = next;
    }
    std::free(pool->segmentTable);
    pool->segmentTable = nullptr;
    if (serialised) pool->lock.Unlock();
    pool->~Pool();
    MemRegionRelease(pool);
    return 1;
}

DRAFTER_NO_ASAN unsigned PoolSetPageSize(Pool* pool, unsigned size) {
    if (!PoolIsLive(pool)) {
        PoolReportError(pool, kPoolErrorBadPool);
        return 0;
    }
    PoolScope scope(pool);
    unsigned normalised;
    if (size == kPoolDefaultPageSize) {
        normalised = size;
    } else if (size >= 0xFFFF) {
        normalised = 0xFFFF;
    } else if (size <= 4096) {
        normalised = 4096;
    } else if (size < kPoolDefaultPageSize) {
        normalised = kPoolDefaultPageSize;
        while (normalised / 2 >= size) normalised /= 2;
        normalised &= ~1u;
    } else {
        normalised = kPoolDefaultPageSize;
        while (normalised < size) normalised *= 2;
        if (normalised > 0xFFFF) normalised = 0xFFFF;
    }
    if (normalised < pool->fixedSize + kPoolPageHeaderSize || normalised == pool->pageSize) return 0;
    unsigned old = pool->pageSize;
    pool->pageSize = static_cast<std::uint16_t>(normalised);
    pool->threshold = static_cast<std::uint16_t>(normalised / 4);
    return old;
}

DRAFTER_NO_ASAN bool PoolSetFixedSize(Pool* pool, unsigned size) {
    if (!PoolIsLive(pool)) {
        PoolReportError(pool, kPoolErrorBadPool);
        return false;
    }
    PoolScope scope(pool);
    if (pool->lists[kPoolKindFixedSize]) return false;
    std::uint64_t rounded = (std::uint64_t(size) + 7) & ~std::uint64_t(7);
    if (rounded > 0xFFFF || rounded > pool->pageSize - kPoolPageHeaderSize) {
        PoolReportError(pool, kPoolErrorBadFixedSize);
        return false;
    }
    pool->fixedSize = static_cast<std::uint16_t>(rounded);
    pool->fixedSlotMagic = rounded ? UINT64_MAX / (rounded / 8) + 1 : 0;
    return true;
}

DRAFTER_NO_ASAN std::size_t PoolSetFloor(Pool* pool, std::size_t bytes) {
    if (!PoolIsLive(pool)) {
        PoolReportError(pool, kPoolErrorBadPool);
        return kPoolRefused;
    }
    PoolScope scope(pool);
    if (bytes == kPoolRefused) bytes = kPoolNoLimit;
    if (bytes > pool->ceiling) return kPoolRefused;
    std::size_t old = pool->floor;
    pool->floor = bytes;
    return old;
}

DRAFTER_NO_ASAN std::size_t PoolSetCeiling(Pool* pool, std::size_t bytes) {
    if (!PoolIsLive(pool)) {
        PoolReportError(pool, kPoolErrorBadPool);
        return kPoolRefused;
    }
    PoolScope scope(pool);
    if (bytes == kPoolRefused) bytes = kPoolNoLimit;
    if (bytes < pool->committed) return kPoolRefused;
    std::size_t old = pool->ceiling;
    pool->ceiling = bytes;
    if (bytes != kPoolNoLimit && pool->committed + pool->cachedBytes > bytes) PoolCacheFlush(pool);
    return old;
}

// ---- Blocks ----------------------------------------------------------------------------------------

namespace {

// The variable path of PoolAlloc, kept out of it so that the fixed-size path stays short: first the page
// that served last, which is where PoolAllocVariable's search would start.
[[gnu::noinline]] DRAFTER_NO_ASAN void* AllocVariableFromHead(Pool* pool, std::size_t size, unsigned flags) {
    const std::size_t b = VariableBlockSize(size);
    PoolPageNode* head = pool->lists[kPoolKindFixedPosition];
    if (head && head->hint >= b) {
        PoolPage* page = head->page;
        if (char* fit = FirstFit(page, b)) return TakeFromFreeBlock(page, fit, b, flags);
        head->hint = LargestFree(page);  // as the search would leave it; it goes on past this page
    }
    return PoolAllocVariable(pool, size, flags);
}

// PoolAlloc once the pool is checked (and locked when serialised).
[[gnu::always_inline]] DRAFTER_NO_ASAN inline void* AllocChecked(Pool* pool, std::size_t size, unsigned flags) {
    if (size - 1 < pool->fixedSize) {
        // 1 to the fixed size: straight to the fixed pages (size 0 wraps round and goes the long way).
        void* block = (flags & kPoolAllocZero) ? nullptr : TakeFixedFromHead(pool);
        if (block) return block;
    } else if (size <= pool->threshold && size != 0) {
        // A variable block, as AllocLocked would choose it.
        return AllocVariableFromHead(pool, size, flags & ~kPoolAllocMoveable);
    }
    return AllocLocked(pool, size, flags);
}

}  // namespace

DRAFTER_NO_ASAN void* PoolAlloc(Pool* pool, std::size_t size, unsigned flags) {
    if (!PoolIsLiveMemo(pool, t_poolBaseMemo, PoolRegionReleases())) {  // PoolIsLive, inline on this path
        PoolReportError(pool, kPoolErrorBadPool);
        return nullptr;
    }
    if (AllocFaultTake()) return nullptr;  // an injected failure, as if the system had no more memory
    if (pool->flags & kPoolSerialized) {
        PoolScope scope(pool);
        return AllocChecked(pool, size, flags);
    }
    return AllocChecked(pool, size, flags);
}

DRAFTER_NO_ASAN void* PoolAllocFixed(Pool* pool) {
    if (!PoolIsLiveMemo(pool, t_poolBaseMemo, PoolRegionReleases())) {  // PoolIsLive, inline on this path
        PoolReportError(pool, kPoolErrorBadPool);
        return nullptr;
    }
    if (AllocFaultTake()) return nullptr;
    PoolScope scope(pool);
    if (void* block = TakeFixedFromHead(pool)) return block;
    return AllocFixedLocked(pool);
}

namespace {

// The page's free routine, called directly for the kinds this file knows; a fixed block's free inline.
[[gnu::always_inline]] DRAFTER_NO_ASAN inline int FreeInPage(PoolPage* page, void* address) {
    if (page->freeRoutine == FreeFixedRoutine) return FreeFixedInPage(page, static_cast<char*>(address));
    if (page->freeRoutine == FreeVariableRoutine) return FreeVariableRoutine(page, address);
    return page->freeRoutine(page, address);
}

}  // namespace

DRAFTER_NO_ASAN int PoolFreeBlock(void* address) {
    PoolPage* page = PageOfChecked(address);
    if (!page) {
        PoolReportError(nullptr, kPoolErrorForeign);
        return 0;
    }
    if (page->pool->flags & kPoolSerialized) {
        PoolScope scope(page->pool);
        return FreeInPage(page, address);
    }
    return FreeInPage(page, address);
}

DRAFTER_NO_ASAN int PoolFreeFixed(void* address) {
    PoolPage* page = PageOfChecked(address);
    if (!page || page->kindWord != (kPoolKindWordBase | kPoolKindFixedSize)) {
        PoolReportError(page ? page->pool : nullptr, kPoolErrorForeign);
        return 0;
    }
    PoolScope scope(page->pool);
    return FreeFixedInPage(page, static_cast<char*>(address));
}

DRAFTER_NO_ASAN void* PoolResize(void* address, std::size_t size, unsigned flags) {
    PoolPage* page = PoolPageOf(address);
    if (!page) {
        PoolReportError(nullptr, kPoolErrorForeign);
        return nullptr;
    }
    Pool* pool = page->pool;
    PoolScope scope(pool);
    if (size == 0) {
        PoolReportError(pool, kPoolErrorZeroSize);
        return nullptr;
    }
    char* block = static_cast<char*>(address);
    int kind = page->kindWord & 7;
    bool mayMove = !(flags & kPoolResizeNoMove);
    std::size_t oldUsable = PoolUsableSize(page, block);
    if (size > oldUsable && AllocFaultTake()) return nullptr;  // a growth fails; the block stays
    char* result = nullptr;
    switch (kind) {
        case kPoolKindFixedSize:
            if (size <= pool->fixedSize) result = block;
            break;
        case kPoolKindLarge:
            if (!(mayMove && size <= pool->threshold)) {
                result = ResizeLarge(page, size, mayMove);
                if (!result && mayMove) return nullptr;  // neither in place nor moved: already reported
            }
            break;
        default:
            if (!(size > oldUsable && size > pool->threshold) && ResizeVariableInPlace(page, block, size))
                result = block;
            break;
    }
    if (result) {
        if (flags & kPoolAllocZero) {
            std::size_t newUsable = PoolUsableSize(PoolPageOf(result), result);
            if (newUsable > oldUsable) std::memset(result + oldUsable, 0, newUsable - oldUsable);
        }
        return result;
    }
    if (!mayMove) {
        PoolReportError(pool, kPoolErrorResize);
        return nullptr;
    }
    auto* fresh = static_cast<char*>(AllocLocked(pool, size, flags & ~kPoolResizeNoMove));
    if (!fresh) return nullptr;
    std::size_t newUsable = PoolUsableSize(PoolPageOf(fresh), fresh);
    std::memcpy(fresh, block, oldUsable < newUsable ? oldUsable : newUsable);
    page->freeRoutine(page, block);
    return fresh;
}

DRAFTER_NO_ASAN std::ptrdiff_t PoolBlockSize(const void* address) {
    PoolPage* page = PoolPageOf(address);
    if (!page) {
        PoolReportError(nullptr, kPoolErrorForeign);
        return -1;
    }
    PoolScope scope(page->pool);
    return static_cast<std::ptrdiff_t>(PoolUsableSize(page, address));
}

// ---- Statistics and maintenance --------------------------------------------------------------------

DRAFTER_NO_ASAN std::ptrdiff_t PoolInfo(Pool* pool) {
    if (!PoolIsLive(pool)) {
        PoolReportError(pool, kPoolErrorBadPool);
        return -1;
    }
    PoolScope scope(pool);
    return static_cast<std::ptrdiff_t>(pool->committed);
}

DRAFTER_NO_ASAN std::ptrdiff_t PoolCount(Pool* pool) {
    if (!PoolIsLive(pool)) {
        PoolReportError(pool, kPoolErrorBadPool);
        return -1;
    }
    PoolScope scope(pool);
    std::ptrdiff_t count = 0;
    for (PoolPageNode* head : pool->lists) {
        if (!head) continue;
        PoolPageNode* node = head;
        do {
            count += node->page->inUse;
            node = node->next;
        } while (node != head);
    }
    return count;
}

DRAFTER_NO_ASAN std::size_t PoolShrink(Pool* pool) {
    if (!PoolIsLive(pool)) {
        PoolReportError(pool, kPoolErrorBadPool);
        return 0;
    }
    // Compaction moves relocatable blocks, which needs the handle lock; it comes before the pool's lock.
    PoolHandleLock().Lock();
    std::size_t released;
    {
        PoolScope scope(pool);
        released = ShrinkLocked(pool);
    }
    PoolHandleLock().Unlock();
    return released;
}

DRAFTER_NO_ASAN std::ptrdiff_t PoolPreallocate(Pool* pool, std::size_t bytes, int kind) {
    if (!PoolIsLive(pool)) {
        PoolReportError(pool, kPoolErrorBadPool);
        return -1;
    }
    int list;
    switch (kind) {
        case kPoolBlockFixedSize:
            list = kPoolKindFixedSize;
            break;
        case kPoolBlockMoveable:
            list = kPoolKindMoveable;
            break;
        case kPoolBlockFixedPosition:
            list = kPoolKindFixedPosition;
            break;
        default:
            return -1;
    }
    PoolScope scope(pool);
    if (list == kPoolKindFixedSize && pool->fixedSize == 0) {
        PoolReportError(pool, kPoolErrorZeroSize);
        return 0;
    }
    std::size_t before = pool->committed;
    while (pool->committed - before < bytes) {
        if (!PoolNewPage(pool, list, pool->pageSize, 0)) break;
    }
    return static_cast<std::ptrdiff_t>(pool->committed - before);
}

namespace {

DRAFTER_NO_ASAN int WalkDamaged(Pool* pool, PoolWalkEntry* entry, void* block) {
    entry->block = block;
    PoolReportError(pool, kPoolErrorDamaged);
    return -1;
}

// Free slots of the fixed page being walked, one bit per slot, so that a walk over a page costs one pass
// over its free list rather than one per slot. Rebuilt whenever the page or its free list changed.
struct FixedWalkCache {
    const PoolPage* page;
    const char* freeHead;
    std::uint16_t inUse;
    std::uint64_t bits[(kRegionCappedSize / 8) / 64 + 1];
};
thread_local FixedWalkCache t_fixedWalk;

// Called only after the free list was found sound.
DRAFTER_NO_ASAN bool FixedSlotIsFree(PoolPage* page, char* slot) {
    std::size_t fixedSize = page->pool->fixedSize;
    char* first = reinterpret_cast<char*>(page) + kPoolPageHeaderSize;
    FixedWalkCache& cache = t_fixedWalk;
    if (cache.page != page || cache.freeHead != page->fixed.freeHead || cache.inUse != page->inUse) {
        std::memset(cache.bits, 0, sizeof cache.bits);
        std::size_t slots = (page->fixed.carvedEnd - first) / fixedSize;
        std::size_t length = 0;
        for (char* at = page->fixed.freeHead; at && length++ < slots; at = NextFree(at)) {
            if (at < first || at >= page->fixed.carvedEnd) break;  // changed under the walk
            std::size_t index = (at - first) / fixedSize;
            cache.bits[index / 64] |= std::uint64_t(1) << (index % 64);
        }
        cache.page = page;
        cache.freeHead = page->fixed.freeHead;
        cache.inUse = page->inUse;
    }
    if (slot >= reinterpret_cast<char*>(page) + page->fixedFrontier) return true;  // never handed out
    std::size_t index = (slot - first) / fixedSize;
    return (cache.bits[index / 64] >> (index % 64)) & 1;
}

DRAFTER_NO_ASAN bool FixedFreeListSound(PoolPage* page) {
    Pool* pool = page->pool;
    char* first = reinterpret_cast<char*>(page) + kPoolPageHeaderSize;
    std::size_t slots = (page->fixed.carvedEnd - first) / pool->fixedSize;
    std::size_t length = 0;
    for (char* at = page->fixed.freeHead; at; at = NextFree(at)) {
        if (at < first || at >= page->fixed.carvedEnd || (at - first) % pool->fixedSize != 0) return false;
        if (++length > slots) return false;
    }
    return true;
}

// Describes the block after entry->block in the entry's page; 1 found, 0 page done, -1 damaged.
DRAFTER_NO_ASAN int WalkInPage(Pool* pool, PoolWalkEntry* entry) {
    PoolPage* page = entry->node->page;
    char* base = reinterpret_cast<char*>(page);
    char* first = base + kPoolPageHeaderSize;
    auto* previous = static_cast<char*>(entry->block);
    entry->handle = nullptr;
    entry->lockCount = 0;
    switch (page->kindWord & 7) {
        case kPoolKindFixedSize: {
            char* slot;
            if (!previous) {
                if (page->fixed.carvedEnd < first || page->fixed.carvedEnd > base + kRegionCappedSize ||
                    !FixedFreeListSound(page))
                    return WalkDamaged(pool, entry, first);
                t_fixedWalk.page = nullptr;  // a new walk over this page starts from its present state
                slot = first;
            } else {
                slot = previous + pool->fixedSize;
            }
            if (slot >= page->fixed.carvedEnd) return 0;
            entry->block = slot;
            entry->kind = kPoolBlockFixedSize;
            entry->inUse = FixedSlotIsFree(page, slot) ? 0 : 1;
            entry->size = pool->fixedSize;
            return 1;
        }
        case kPoolKindLarge: {
            if (previous) return 0;
            entry->block = first;
            entry->kind = page->moveable == 2 ? kPoolBlockMoveable : kPoolBlockFixedPosition;
            entry->inUse = 1;
            entry->size = page->large.bytes - kPoolPageHeaderSize;
            entry->handle = page->large.handle;
            if (entry->handle) entry->lockCount = (entry->handle->word >> 8) & 0xFF;
            return 1;
        }
        default: {
            char* sentinel = page->var.sentinel;
            if (sentinel <= first || sentinel > base + kPoolVariablePageMax) return WalkDamaged(pool, entry, first);
            char* block = previous ? previous + BlockSize(previous) : first;
            if (block == sentinel) return 0;
            std::size_t size = block < sentinel ? BlockSize(block) : 0;
            if (block > sentinel || size < kBlockMinSize || block + size > sentinel)
                return WalkDamaged(pool, entry, block);
            entry->block = block;
            entry->kind = (page->kindWord & 7) == kPoolKindMoveable ? kPoolBlockMoveable : kPoolBlockFixedPosition;
            entry->inUse = Header(block) & kBlockInUse;
            entry->size = VariableUsable(block);
            if (entry->inUse && (Header(block) & kBlockHasHandle)) {
                entry->handle = *reinterpret_cast<PoolHandle**>(block + size - kBlockHandleReserve);
                if (entry->handle) entry->lockCount = (entry->handle->word >> 8) & 0xFF;
            }
            return 1;
        }
    }
}

}  // namespace

DRAFTER_NO_ASAN int PoolWalk(Pool* pool, PoolWalkEntry* entry) {
    if (!PoolIsLive(pool)) {
        PoolReportError(pool, kPoolErrorBadPool);
        return -1;
    }
    PoolScope scope(pool);
    if (entry->listIndex < 0) {
        entry->listIndex = 0;
        entry->node = pool->lists[0];
        entry->block = nullptr;
    }
    entry->pool = pool;
    while (entry->listIndex < kPoolListCount) {
        if (!entry->node) {
            if (++entry->listIndex >= kPoolListCount) break;
            entry->node = pool->lists[entry->listIndex];
            entry->block = nullptr;
            continue;
        }
        int found = WalkInPage(pool, entry);
        if (found != 0) return found;
        entry->node = entry->node->next;
        if (entry->node == pool->lists[entry->listIndex]) entry->node = nullptr;
        entry->block = nullptr;
    }
    entry->block = nullptr;
    return 0;
}

DRAFTER_NO_ASAN int PoolQuery(Pool* pool, PoolQueryRecord* record) {
    if (!PoolIsLive(pool)) {
        PoolReportError(pool, kPoolErrorBadPool);
        return 0;
    }
    PoolScope scope(pool);
    FillQuery(pool, record);
    return 1;
}

DRAFTER_NO_ASAN int PoolQueryPointer(Pool* pool, const void* address, PoolQueryRecord* record) {
    if (address) {
        PoolPage* page = PoolPageOf(address);
        if (!page || (pool && page->pool != pool)) {
            PoolReportError(pool, kPoolErrorForeign);
            return 0;
        }
        return PoolQuery(page->pool, record);
    }
    if (pool) return PoolQuery(pool, record);
    PoolReportError(nullptr, kPoolErrorBadPool);
    return 0;
}

int PoolFirst(PoolQueryRecord* record) {
    Pool* pool;
    {
        ListGuard guard;
        pool = g_allocator.pools;
    }
    if (!pool) return 0;
    return PoolQuery(pool, record);
}

DRAFTER_NO_ASAN int PoolNext(PoolQueryRecord* record) {
    if (!PoolIsLive(record->pool)) {
        PoolReportError(record->pool, kPoolErrorBadPool);
        return -1;
    }
    Pool* next;
    {
        ListGuard guard;
        next = record->pool->next;
    }
    if (!next) return 0;
    return PoolQuery(next, record);
}

// ---- Errors ----------------------------------------------------------------------------------------

DRAFTER_NO_ASAN int PoolReportError(Pool* pool, std::uint32_t code) {
    PoolErrorHandler handler;
    {
        ListGuard guard;
        handler = g_allocator.handler;
    }
    if (!handler) return 0;
    int depth = PoolErrorEnter();
    if (depth < 0) {
        ShowErrorBox(kThreadTableFullText, kBoxOk);
        return 0;
    }
    if (depth > 0) {
        // An error inside the handler: the handler is not called again.
        if (depth == 1) ShowErrorBox(kNestedErrorText, kBoxOk);
        PoolErrorLeave();
        return 0;
    }
    // The handler runs without any allocator lock held by this thread.
    bool live = PoolIsLive(pool);
    int poolDepth = live ? pool->lock.ReleaseAll() : 0;
    int handleDepth = PoolHandleLock().ReleaseAll();
    int listDepth = ListLock().ReleaseAll();
    PoolErrorInfo info{code, pool};
    int result = handler(&info);
    ListLock().Reacquire(listDepth);
    PoolHandleLock().Reacquire(handleDepth);
    if (live) pool->lock.Reacquire(poolDepth);
    PoolErrorLeave();
    return result;
}

PoolErrorHandler PoolSetErrorHandler(PoolErrorHandler handler) {
    if (!handler) return nullptr;
    ListGuard guard;
    PoolErrorHandler previous = g_allocator.handler;
    g_allocator.handler = handler;
    return previous;
}

void PoolErrorLeave() {
    ListGuard guard;
    std::uint64_t self = ThreadCurrentId();
    for (int i = 0; i < g_allocator.threadCount; ++i) {
        if (g_allocator.threads[i].thread != self) continue;
        if (--g_allocator.threads[i].depth <= 0) g_allocator.threads[i] = g_allocator.threads[--g_allocator.threadCount];
        return;
    }
}

const char* PoolErrorText(std::uint32_t code) { return code <= 14 ? kErrorTexts[code] : kErrorTexts[1]; }

int PoolDefaultErrorHandler(PoolErrorInfo* info) {
    std::uint32_t code = info ? info->code : kPoolErrorUnspecified;
    const char* text;
    unsigned style = kBoxIconStop | kBoxDefaultSecond;
    if (code == kPoolErrorNoMemory) {
        text = kOutOfMemoryText;
        style |= kBoxAbortRetryIgnore;
    } else {
        text = PoolErrorText(code >= 3 && code <= 14 ? code : kPoolErrorUnspecified);
        style |= kBoxOkCancel;
    }
    int answer = PlatformBoxShow(text, kBoxCaption, style | kBoxTaskModal | kBoxBeep);
    if (answer == 0) answer = PlatformBoxShow(text, kBoxCaption, style | kBoxSystemModal | kBoxBeep);
    switch (answer) {
        case kBoxAnswerRetry:
            return 1;
        case kBoxAnswerCancel:
        case kBoxAnswerAbort:
            ProcessTerminate(3);
        default:
            return 0;
    }
}

// ---- The allocator as a whole ----------------------------------------------------------------------

unsigned PoolVersion() { return kPoolVersion; }

int PoolAllocatorStart() {
    ListGuard guard;
    if (g_allocator.users == 0 && g_allocator.pools) g_allocator.users = 1;
    return ++g_allocator.users;
}

int PoolAllocatorStop() {
    int users;
    {
        ListGuard guard;
        if (g_allocator.users > 0) --g_allocator.users;
        users = g_allocator.users;
    }
    if (users == 0) {
        for (;;) {
            Pool* victim = nullptr;
            {
                ListGuard guard;
                // A pool whose header is no longer sound is dropped from the list, not touched; the list
                // is cut where a header cannot even be read.
                for (Pool** link = &g_allocator.pools; *link;) {
                    Pool* pool = *link;
                    if (PoolIsLive(pool)) {
                        victim = pool;
                        break;
                    }
                    *link = MemRegionIsBase(pool) ? pool->next : nullptr;
                }
            }
            if (!victim) break;
            PoolDestroy(victim);
        }
    }
    return users;
}

DRAFTER_NO_ASAN void* FixedBlockAlloc(std::size_t size) {
    Pool* pool;
    {
        ListGuard guard;
        if (!PoolIsLive(g_fixedBlockPool)) {
            g_fixedBlockPool = nullptr;
            Pool* fresh = PoolCreate(0, 0, 0);
            if (fresh) {
                PoolSetPageSize(fresh, 0x10000);
                fresh->cachePeakDivisor = kPoolCachePeakDivisorShared;
                if (size > 0xFFFF || !PoolSetFixedSize(fresh, static_cast<unsigned>(size))) {
                    PoolDestroy(fresh);
                    fresh = nullptr;
                }
            }
            g_fixedBlockPool = fresh;
        }
        pool = g_fixedBlockPool;
    }
    // The shared pool has one block size, the first caller's; a larger request cannot be served from it.
    if (!pool || size > pool->fixedSize) return nullptr;
    auto* record = static_cast<char*>(PoolAllocFixed(pool));
    if (record && pool->fixedSize >= kFixedBlockDataOffset) {
        *reinterpret_cast<char**>(record + kFixedBlockDataLinkOffset) = record + kFixedBlockDataOffset;
    }
    return record;
}

Pool* FixedBlockPool() {
    ListGuard guard;
    return PoolIsLive(g_fixedBlockPool) ? g_fixedBlockPool : nullptr;
}

void FixedBlockFree(void* address) {
    if (address) PoolFreeBlock(address);
}

void PoolDefaultCreationLock() { DefaultCreationLock().Lock(); }
void PoolDefaultCreationUnlock() { DefaultCreationLock().Unlock(); }

}  // namespace drafter
