#include "foundation/pool_handle.h"

#include <cstring>

#include "foundation/pool_internal.h"
#include "platform/alloc_fault.h"
#include "platform/region.h"
#include "platform/sanitizer.h"

namespace drafter {

using namespace pool_block;

namespace {

// A relocatable variable block asks the allocator for this many bytes more than its caller: the block then
// keeps kBlockHandleReserve bytes at its end instead of the 2 of a plain block (the back-pointer and its
// alignment). With 4-byte pointers this was 6.
constexpr std::size_t kHandleExtra = kBlockHandleReserve - 2;
// Handle regions: a link word, then handles. A region grows in place by up to kHandleRegionStep bytes to at
// most kHandleRegionMax; a new one asks for kHandleRegionFirst bytes, halved on failure while it still holds
// one handle.
constexpr std::size_t kHandleRegionLink = sizeof(void*);
constexpr std::size_t kHandleRegionMax = 0xFFFF;
constexpr std::size_t kHandleRegionStep = 0x4000;
constexpr std::size_t kHandleRegionFirst = 4096;
constexpr std::size_t kHandleRegionSmallest = kHandleRegionLink + sizeof(PoolHandle);
constexpr std::uint32_t kLockCountShift = 8;
constexpr std::uint32_t kLockCountMask = 0xFFu << kLockCountShift;
constexpr std::uint16_t kNodeLockedMask = 0x7FFF;
constexpr std::uint8_t kLargeMoveable = 2;
constexpr std::uint8_t kLargeFixed = 0;

DRAFTER_NO_ASAN inline bool SanitizerIsPoisoned([[maybe_unused]] const void* p) {
#if DRAFTER_ASAN
    return __asan_address_is_poisoned(p) != 0;
#else
    return false;
#endif
}

class HandleGuard {
public:
    HandleGuard() { PoolHandleLock().Lock(); }
    ~HandleGuard() { PoolHandleLock().Unlock(); }
    HandleGuard(const HandleGuard&) = delete;
    HandleGuard& operator=(const HandleGuard&) = delete;
};

// ---- Block access (the allocator's own layout) ------------------------------------------------------

DRAFTER_NO_ASAN inline char* FirstBlock(PoolPage* page) {
    return reinterpret_cast<char*>(page) + kPoolPageHeaderSize;
}
DRAFTER_NO_ASAN inline int KindOf(const PoolPage* page) {
    return page->kindWord & 7;
}

DRAFTER_NO_ASAN inline unsigned CountOf(const PoolHandle* handle) {
    return (handle->word & kLockCountMask) >> kLockCountShift;
}
DRAFTER_NO_ASAN inline void SetCount(PoolHandle* handle, unsigned count) {
    handle->word = (handle->word & ~kLockCountMask) | (std::uint32_t(count) << kLockCountShift);
}

DRAFTER_NO_ASAN bool SingleFree(PoolPage* page) {
    char* sentinel = page->var.sentinel;
    char* first = NextFree(sentinel);
    return first != sentinel && NextFree(first) == sentinel;
}

// An unlocked relocatable block: one compaction may move.
DRAFTER_NO_ASAN bool Movable(char* block) {
    std::uint16_t h = Header(block);
    return (h & kBlockInUse) && (h & kBlockHasHandle) && CountOf(BackPointer(block)) == 0;
}

// The block may be moved by compaction (its lock count then tracked in the page node).
DRAFTER_NO_ASAN bool IsMoveableBlock(const PoolPage* page) {
    int kind = KindOf(page);
    return kind == kPoolKindMoveable || (kind == kPoolKindLarge && page->moveable == kLargeMoveable);
}

// Compaction runs under the handle lock, taken before the pool's lock. When a serialised pool's lock is
// already held without it, taking it now could deadlock against a handle operation; compaction is skipped.
DRAFTER_NO_ASAN bool MayCompact(const Pool* pool) {
    return !(pool->flags & kPoolSerialized) || PoolHandleLock().HeldDepth() > 0;
}

// ---- Validation -------------------------------------------------------------------------------------

struct Target {
    PoolPage* page;
    char* block;
};

// A handle is valid when it lies in a region (handle regions are under 64 KB, so a handle's masked address
// is its region's base), its block lies in a live pool page, and the block names it back.
DRAFTER_NO_ASAN bool Resolve(PoolHandle* handle, Target* target) {
    auto h = reinterpret_cast<std::uintptr_t>(handle);
    auto* region = reinterpret_cast<void*>(h & ~(kRegionGranularity - 1));
    if (!handle || (h & 7)) return false;
    if ((h & (kRegionGranularity - 1)) + sizeof(PoolHandle) > MemRegionFirstGranuleCommitted(region)) return false;
    char* block = static_cast<char*>(handle->address);
    PoolPage* page = PoolPageOf(block);  // checks the masked header is a region base before reading it
    if (!page) return false;
    switch (KindOf(page)) {
        case kPoolKindLarge:
            if (block != FirstBlock(page) || page->large.handle != handle) return false;
            break;
        case kPoolKindFixedPosition:
        case kPoolKindMoveable:
            if ((reinterpret_cast<std::uintptr_t>(block) & 7) || block >= page->var.sentinel) return false;
            if ((Header(block) & (kBlockInUse | kBlockHasHandle)) != (kBlockInUse | kBlockHasHandle))
                return false;
            if (BlockSize(block) < kBlockMinSize || BackPointer(block) != handle) return false;
            break;
        default:
            return false;
    }
    target->page = page;
    target->block = block;
    return true;
}

// Validates under the handle lock (held by the caller); reports error 13 on failure.
DRAFTER_NO_ASAN bool Validate(PoolHandle* handle, Target* target) {
    if (Resolve(handle, target)) return true;
    PoolReportError(nullptr, kPoolErrorBadHandle);
    return false;
}

// ---- Spare handles ----------------------------------------------------------------------------------

// Carves the handles lying wholly in [from, to) of a region, so that the lowest comes out first.
DRAFTER_NO_ASAN std::size_t CarveHandles(Pool* pool, char* region, std::size_t from, std::size_t to) {
    auto slot = [](std::size_t offset) {
        return offset <= kHandleRegionLink ? 0 : (offset - kHandleRegionLink) / sizeof(PoolHandle);
    };
    std::size_t first = slot(from);
    std::size_t end = slot(to);
    for (std::size_t i = end; i > first; --i) {
        auto* handle =
            reinterpret_cast<PoolHandle*>(region + kHandleRegionLink + (i - 1) * sizeof(PoolHandle));
        handle->address = pool->spareHandles;
        handle->word = 0;
        pool->spareHandles = handle;
    }
    return end - first;
}

DRAFTER_NO_ASAN inline std::size_t CarvedEnd(const void* region) {
    // Handle regions never commit past their first granule.
    std::size_t size = MemRegionFirstGranuleCommitted(region);
    return size < kHandleRegionMax ? size : kHandleRegionMax;
}

// Whether the address is a handle slot of one of the pool's handle regions (each under 64 KB, so a handle's
// masked address is its region's base), within the part carved into handles.
DRAFTER_NO_ASAN bool InHandleRegionOf(const Pool* pool, const PoolHandle* handle) {
    const auto h = reinterpret_cast<std::uintptr_t>(handle);
    auto* base = reinterpret_cast<void*>(h & ~(kRegionGranularity - 1));
    const std::uintptr_t offset = h - reinterpret_cast<std::uintptr_t>(base);
    if (offset < kHandleRegionLink || (offset - kHandleRegionLink) % sizeof(PoolHandle) != 0) return false;
    for (void* region = pool->handleRegions; region; region = *static_cast<void**>(region)) {
        if (region == base) return offset + sizeof(PoolHandle) <= CarvedEnd(region);
    }
    return false;
}

DRAFTER_NO_ASAN std::size_t NewHandleRegion(Pool* pool, std::size_t size) {
    void* region = MemRegionCreate(size, pool->flags | kRegionCapSize);
    if (!region) return 0;
    *static_cast<void**>(region) = pool->handleRegions;
    pool->handleRegions = region;
    pool->committed += MemRegionSize(region);
    return CarveHandles(pool, static_cast<char*>(region), 0, CarvedEnd(region));
}

DRAFTER_NO_ASAN bool GrowHandleRegion(Pool* pool) {
    void* region = pool->handleRegions;
    if (!region) return false;
    std::size_t current = CarvedEnd(region);
    if (current >= kHandleRegionMax) return false;
    std::size_t step = current < kHandleRegionStep ? current : kHandleRegionStep;
    std::size_t wanted = current + step < kHandleRegionMax ? current + step : kHandleRegionMax;
    std::size_t before = MemRegionSize(region);
    if (!MemRegionResize(region, wanted, pool->flags | kRegionCapSize)) return false;
    pool->committed += MemRegionSize(region) - before;
    return CarveHandles(pool, static_cast<char*>(region), current, CarvedEnd(region)) > 0;
}

DRAFTER_NO_ASAN bool MoreHandles(Pool* pool) {
    if (GrowHandleRegion(pool)) return true;
    std::size_t size = kHandleRegionFirst;
    for (;;) {
        if (NewHandleRegion(pool, size)) return true;
        if (size / 2 >= kHandleRegionSmallest) {
            size /= 2;
            continue;
        }
        if (!PoolReportError(pool, kPoolErrorNoMemory) || !PoolIsLive(pool)) return false;
    }
}

DRAFTER_NO_ASAN PoolHandle* TakeHandle(Pool* pool) {
    if (!pool->spareHandles && !MoreHandles(pool)) return nullptr;
    PoolHandle* handle = pool->spareHandles;
    pool->spareHandles = static_cast<PoolHandle*>(handle->address);
    handle->address = nullptr;
    handle->word = 0;
    return handle;
}

DRAFTER_NO_ASAN void ReturnHandle(Pool* pool, PoolHandle* handle) {
    handle->address = pool->spareHandles;
    handle->word = 0;
    pool->spareHandles = handle;
}

// ---- Blocks -----------------------------------------------------------------------------------------

// Records the back-pointer of a new block and points the handle at it.
DRAFTER_NO_ASAN void Attach(PoolHandle* handle, char* block) {
    PoolPage* page = PoolPageOf(block);
    if (KindOf(page) == kPoolKindLarge) {
        page->large.handle = handle;
    } else {
        Header(block) |= kBlockHasHandle;
        BackPointer(block) = handle;
    }
    handle->address = block;
}

// A new relocatable block for `size` bytes: a large block above the threshold, else a variable block in
// the moveable or fixed-position pages. kPoolAllocNoLarge keeps every request in variable pages (null when
// it does not fit one); kPoolAllocNoNewPage passes through to the variable allocator.
DRAFTER_NO_ASAN char* NewBlock(Pool* pool, std::size_t size, unsigned flags, PoolHandle* handle) {
    flags &= kPoolAllocZero | kPoolAllocMoveable | kPoolAllocNoNewPage | kPoolAllocNoLarge;
    bool large = size > pool->threshold - kHandleExtra;
    void* block;
    if (large && !(flags & kPoolAllocNoLarge))
        block = PoolAllocLarge(pool, size, flags & (kPoolAllocZero | kPoolAllocMoveable));
    else
        block = size <= kPoolVariablePageMax ? PoolAllocVariable(pool, size + kHandleExtra, flags) : nullptr;
    if (!block) return nullptr;
    Attach(handle, static_cast<char*>(block));
    return static_cast<char*>(block);
}

// Frees a relocatable block (the handle is kept by the caller).
DRAFTER_NO_ASAN void FreeBlock(PoolPage* page, char* block) {
    if (KindOf(page) == kPoolKindLarge)
        page->large.handle = nullptr;
    else
        Header(block) &= static_cast<std::uint16_t>(~kBlockHasHandle);
    page->freeRoutine(page, block);
}

// Moves the handle's block to `fresh` (already attached): copies the contents, carries a lock over to the
// new page's locked count, and frees the old block.
DRAFTER_NO_ASAN void FinishMove(PoolHandle* handle, PoolPage* oldPage, char* old, std::size_t oldUsable,
                                char* fresh) {
    PoolPage* freshPage = PoolPageOf(fresh);
    std::size_t freshUsable = KindOf(freshPage) == kPoolKindLarge ? PoolUsableSize(freshPage, fresh)
                                                                  : BlockSize(fresh) - kBlockHandleReserve;
    std::memcpy(fresh, old, oldUsable < freshUsable ? oldUsable : freshUsable);
    if (CountOf(handle) > 0) {
        if (IsMoveableBlock(oldPage)) --oldPage->node->lockWord;
        if (IsMoveableBlock(freshPage)) ++freshPage->node->lockWord;
    }
    FreeBlock(oldPage, old);
}

DRAFTER_NO_ASAN std::size_t HandleUsable(PoolPage* page, char* block) {
    return KindOf(page) == kPoolKindLarge ? PoolUsableSize(page, block)
                                          : BlockSize(block) - kBlockHandleReserve;
}

// Moves a variable block to a new block of the same size, moveable or fixed; returns the new address.
DRAFTER_NO_ASAN char* MoveToNew(PoolHandle* handle, PoolPage* page, char* block, unsigned flags) {
    std::size_t usable = HandleUsable(page, block);
    auto* fresh = static_cast<char*>(PoolAllocVariable(page->pool, usable + kHandleExtra, flags));
    if (!fresh) return nullptr;
    Attach(handle, fresh);
    FinishMove(handle, page, block, usable, fresh);
    return fresh;
}

// Largest free block of a variable page; the rover moves to it.
DRAFTER_NO_ASAN std::size_t LargestFree(PoolPage* page) {
    char* sentinel = page->var.sentinel;
    std::size_t largest = 0;
    for (char* at = NextFree(sentinel); at != sentinel; at = NextFree(at)) {
        if (BlockSize(at) > largest) {
            largest = BlockSize(at);
            page->var.rover = at;
        }
    }
    return largest;
}

// Slides the run of blocks [runStart, runEnd) down onto the free block `gap`; the run ends at the free
// block `runEnd`. Returns the merged free block now at the end of the run.
DRAFTER_NO_ASAN char* Slide(PoolPage* page, char* gap, char* runStart, char* runEnd) {
    std::size_t gapSize = BlockSize(gap);
    std::size_t tailSize = BlockSize(runEnd);
    std::size_t runBytes = static_cast<std::size_t>(runEnd - runStart);
    if (page->var.rover == gap || page->var.rover == runEnd) page->var.rover = page->var.sentinel;
    Unlink(gap);
    Unlink(runEnd);
    // The span from the gap's header to the next block's header becomes addressable while the run moves
    // (headers share shadow granules with the block before them); then the moved blocks are addressable
    // and the merged free block poisoned, as the allocator leaves them.
    std::size_t spanBytes = gapSize + runBytes + tailSize;
    bool granuleBeforePoisoned = SanitizerIsPoisoned(gap - 8);
    SanitizerUnpoison(gap - 2, spanBytes);
    std::memmove(gap - 2, runStart - 2, runBytes);
    Header(gap) |= kBlockPrevInUse;
    char* merged = gap + runBytes;
    std::size_t mergedSize = gapSize + tailSize;
    Header(merged) = static_cast<std::uint16_t>(mergedSize | kBlockPrevInUse);
    WriteFooter(merged, mergedSize);
    InsertAfter(page->var.sentinel, merged);
    SanitizerPoison(gap, spanBytes - 2);
    SanitizerPoison(granuleBeforePoisoned ? gap - 8 : gap - 2, granuleBeforePoisoned ? 8 : 2);
    for (char* at = gap; at < merged; at += BlockSize(at)) {
        SanitizerUnpoison(at, BlockSize(at) - 2);
        BackPointer(at)->address = at;
    }
    return merged;
}

}  // namespace

// ---- Compaction -------------------------------------------------------------------------------------

DRAFTER_NO_ASAN std::size_t PoolSlidePage(PoolPageNode* node, std::size_t bytes) {
    PoolPage* page = node->page;
    if (!MayCompact(page->pool)) return LargestFree(page);
    HandleGuard guard;
    char* sentinel = page->var.sentinel;
    char* at = FirstBlock(page);
    while (at < sentinel && !SingleFree(page)) {
        if (InUse(at)) {
            at += BlockSize(at);
            continue;
        }
        char* runStart = at + BlockSize(at);
        char* runEnd = runStart;
        while (runEnd < sentinel && Movable(runEnd)) runEnd += BlockSize(runEnd);
        if (runEnd == runStart || runEnd >= sentinel || InUse(runEnd)) {
            at = runEnd;
            continue;
        }
        char* merged = Slide(page, at, runStart, runEnd);
        std::size_t size = BlockSize(merged);
        if (size >= bytes) {
            page->var.rover = merged;
            if (SingleFree(page)) node->lockWord |= kPoolNodeSingleFree;
            node->hint = static_cast<std::uint16_t>(size);
            return size;
        }
        at = merged;
    }
    node->lockWord |= kPoolNodeSingleFree;
    std::size_t largest = LargestFree(page);
    node->hint = static_cast<std::uint16_t>(largest);
    return largest;
}

DRAFTER_NO_ASAN std::size_t PoolEvacuatePage(PoolPageNode* node, std::size_t bytes) {
    PoolPage* page = node->page;
    Pool* pool = page->pool;
    if (!MayCompact(pool)) return LargestFree(page);
    HandleGuard guard;
    // No further compaction while blocks move out, and the page never releases itself on the way.
    PoolCompactRoutine compactPool = pool->compactPool;
    PoolPageCompactRoutine compactPage = pool->compactPage;
    pool->compactPool = nullptr;
    pool->compactPage = nullptr;
    ++page->inUse;

    char* sentinel = page->var.sentinel;
    char* at = FirstBlock(page);
    char* run = nullptr;  // the free block ending at `at`, if any
    std::size_t limit = SIZE_MAX;
    bool slideLeft = false;  // a free run was followed by an unlocked block that stayed
    char* reached = nullptr;
    while (at < sentinel) {
        if (!InUse(at)) {
            run = at;
            at += BlockSize(at);
        } else if (Movable(at) && BlockSize(at) < limit) {
            PoolHandle* handle = BackPointer(at);
            std::size_t usable = BlockSize(at) - kBlockHandleReserve;
            node->hint = 0;  // the moved block must land in another page
            auto* fresh = static_cast<char*>(PoolAllocVariable(
                pool, usable + kHandleExtra, kPoolAllocMoveable | kPoolAllocNoNewPage | kPoolAllocNoLarge));
            if (fresh) {
                Attach(handle, fresh);
                FinishMove(handle, page, at, usable, fresh);  // merges the old place with its free neighbours
                if (!run) run = at;
                at = run + BlockSize(run);
            } else {
                limit = BlockSize(at);
                if (run) slideLeft = true;
                run = nullptr;
                at += BlockSize(at);
            }
        } else {
            if (run && Movable(at)) slideLeft = true;
            run = nullptr;
            at += BlockSize(at);
        }
        if (run && BlockSize(run) >= bytes) {
            reached = run;
            break;
        }
    }

    pool->compactPool = compactPool;
    pool->compactPage = compactPage;
    --page->inUse;
    if (page->inUse == 0 && bytes == kPoolCompactAll && PoolReleasePage(page, true)) return kPoolCompactAll;
    if (!SingleFree(page)) node->lockWord &= static_cast<std::uint16_t>(~kPoolNodeSingleFree);
    std::size_t result;
    if (reached) {
        page->var.rover = reached;
        result = BlockSize(reached);
    } else if (slideLeft) {
        result = PoolSlidePage(node, bytes);
    } else {
        result = LargestFree(page);
    }
    node->hint = static_cast<std::uint16_t>(result);
    return result;
}

DRAFTER_NO_ASAN std::size_t PoolCompactMoveable(Pool* pool, std::size_t bytes) {
    if (!MayCompact(pool)) return 0;
    HandleGuard guard;
    PoolPageNode* head = pool->lists[kPoolKindMoveable];
    if (!head) return 0;
    PoolPageNode* best = nullptr;
    PoolPageNode* node = head;
    do {
        if (!(node->lockWord & kPoolNodeSingleFree))
            node->hint = static_cast<std::uint16_t>(PoolSlidePage(node, bytes));
        if (node->hint >= bytes) {
            pool->lists[kPoolKindMoveable] = node;
            return node->hint;
        }
        if (!best || (node->lockWord & kNodeLockedMask) < (best->lockWord & kNodeLockedMask) ||
            ((node->lockWord & kNodeLockedMask) == (best->lockWord & kNodeLockedMask) &&
             node->hint > best->hint))
            best = node;
        node = node->next;
    } while (node != head);

    PoolPageNode* current = best;
    std::size_t hint = current->hint;
    while (hint < bytes && current->next != current) {
        current->hint = 0;
        pool->lists[kPoolKindMoveable] = current->next;
        std::size_t result = PoolEvacuatePage(current, bytes);
        if (result == kPoolCompactAll) {  // the page was released
            current = pool->lists[kPoolKindMoveable];
            hint = current->hint;
            continue;
        }
        hint = result;
        break;
    }
    pool->lists[kPoolKindMoveable] = current;
    return hint;
}

// ---- Handle operations ------------------------------------------------------------------------------

DRAFTER_NO_ASAN PoolHandle* PoolAllocHandle(Pool* pool, unsigned flags, std::size_t size) {
    if (!PoolIsLive(pool)) {
        PoolReportError(pool, kPoolErrorBadPool);
        return nullptr;
    }
    if (AllocFaultTake()) return nullptr;  // an injected failure, as if the system had no more memory
    HandleGuard guard;
    PoolScope scope(pool);
    if (size == 0) {
        PoolReportError(pool, kPoolErrorZeroSize);
        return nullptr;
    }
    if (!pool->compactPool) {
        pool->compactPool = PoolCompactMoveable;
        pool->compactPage = PoolSlidePage;
    }
    PoolHandle* handle = TakeHandle(pool);
    if (!handle) return nullptr;
    if (!NewBlock(pool, size, flags, handle)) {
        if (PoolIsLive(pool)) ReturnHandle(pool, handle);
        return nullptr;
    }
    SetCount(handle, (flags & kPoolAllocMoveable) ? 0 : 1);
    return handle;
}

DRAFTER_NO_ASAN PoolHandle* PoolReallocHandle(PoolHandle* handle, std::size_t size, unsigned flags) {
    HandleGuard guard;
    Target t;
    if (!Validate(handle, &t)) return nullptr;
    Pool* pool = t.page->pool;
    PoolScope scope(pool);
    if (size == 0) {
        PoolReportError(pool, kPoolErrorZeroSize);
        return nullptr;
    }
    bool mayMove = !(flags & kPoolResizeNoMove) && (CountOf(handle) == 0 || (flags & kPoolAllocMoveable));
    bool moveable = IsMoveableBlock(t.page);
    std::size_t oldUsable = HandleUsable(t.page, t.block);
    char* inPlace = nullptr;
    if (KindOf(t.page) == kPoolKindLarge) {
        if (!(mayMove && size <= pool->threshold)) {
            inPlace = static_cast<char*>(PoolResizeLargeRegion(t.page, size, mayMove));
            if (!inPlace && mayMove) return nullptr;  // reported by the region layer's retry loop
            if (inPlace) handle->address = inPlace;   // the header, with its handle field, moved along
        }
    } else if (!(size > oldUsable && size > pool->threshold) &&
               PoolResizeVariableInPlace(t.page, t.block, size)) {
        inPlace = t.block;
        BackPointer(inPlace) = handle;
    }
    if (inPlace) {
        std::size_t newUsable = HandleUsable(PoolPageOf(inPlace), inPlace);
        if ((flags & kPoolAllocZero) && newUsable > oldUsable)
            std::memset(inPlace + oldUsable, 0, newUsable - oldUsable);
        return handle;
    }
    if (!mayMove) {
        PoolReportError(pool, kPoolErrorResize);
        return nullptr;
    }
    PoolHandle spare = *handle;
    char* fresh =
        NewBlock(pool, size, (moveable ? kPoolAllocMoveable : 0) | (flags & kPoolAllocZero), handle);
    if (!fresh) {
        *handle = spare;
        return nullptr;
    }
    FinishMove(handle, t.page, t.block, oldUsable, fresh);
    return handle;
}

DRAFTER_NO_ASAN int PoolFreeHandle(PoolHandle* handle) {
    HandleGuard guard;
    Target t;
    if (!Validate(handle, &t)) return 0;
    Pool* pool = t.page->pool;
    PoolScope scope(pool);
    if (CountOf(handle) > 0 && IsMoveableBlock(t.page)) --t.page->node->lockWord;
    FreeBlock(t.page, t.block);
    ReturnHandle(pool, handle);
    return 1;
}


// The handle of the relocatable block starting at block, found from the block's own back pointer: the
// answer only when that word names a handle of the pool's regions whose address is this block, which holds
// for a block start and for nothing inside a block (a handle's address is always the start of its block).
// Null when it does not.
DRAFTER_NO_ASAN PoolHandle* HandleFromBackPointer(PoolPage* page, char* block) {
    char* sentinel = page->var.sentinel;
    if (block < FirstBlock(page) || block >= sentinel || (reinterpret_cast<std::uintptr_t>(block) & 7)) return nullptr;
    if ((Header(block) & (kBlockInUse | kBlockHasHandle)) != (kBlockInUse | kBlockHasHandle)) return nullptr;
    const std::size_t size = BlockSize(block);
    if (size < kBlockMinSize || size > static_cast<std::size_t>(sentinel - block)) return nullptr;
    PoolHandle* candidate = BackPointer(block);
    if ((reinterpret_cast<std::uintptr_t>(candidate) & 7) || !InHandleRegionOf(page->pool, candidate)) return nullptr;
    return candidate->address == block ? candidate : nullptr;
}

DRAFTER_NO_ASAN PoolHandle* PoolHandleOf(const void* address) {
    HandleGuard guard;
    auto* block = static_cast<char*>(const_cast<void*>(address));
    PoolPage* page = PoolPageOf(block);
    PoolHandle* handle = nullptr;
    if (page) {
        PoolScope scope(page->pool);
        switch (KindOf(page)) {
            case kPoolKindLarge:
                if (block == FirstBlock(page)) handle = page->large.handle;
                break;
            case kPoolKindFixedPosition:
            case kPoolKindMoveable:
                if ((handle = HandleFromBackPointer(page, block)) != nullptr) break;
                // Only a block start counts: walk the page rather than trust a word inside a block.
                for (char* at = FirstBlock(page); at < page->var.sentinel && at <= block;
                     at += BlockSize(at)) {
                    if (at == block) {
                        if ((Header(at) & (kBlockInUse | kBlockHasHandle)) == (kBlockInUse | kBlockHasHandle))
                            handle = BackPointer(at);
                        break;
                    }
                    if (BlockSize(at) == 0) break;
                }
                break;
            default:
                break;
        }
    }
    if (!handle) PoolReportError(page ? page->pool : nullptr, kPoolErrorForeign);
    return handle;
}

DRAFTER_NO_ASAN std::ptrdiff_t PoolHandleSize(PoolHandle* handle) {
    HandleGuard guard;
    Target t;
    if (!Validate(handle, &t)) return -1;
    PoolScope scope(t.page->pool);
    return static_cast<std::ptrdiff_t>(HandleUsable(t.page, t.block));
}

DRAFTER_NO_ASAN unsigned PoolHandleLockCount(PoolHandle* handle) {
    HandleGuard guard;
    Target t;
    if (!Validate(handle, &t)) return kPoolHandleBadCount;
    return CountOf(handle);
}

DRAFTER_NO_ASAN int PoolHandleIsMoveable(PoolHandle* handle) {
    HandleGuard guard;
    Target t;
    if (!Validate(handle, &t)) return 0;
    return IsMoveableBlock(t.page) ? 1 : 0;
}

DRAFTER_NO_ASAN void* PoolHandleLock(PoolHandle* handle) {
    HandleGuard guard;
    Target t;
    if (!Validate(handle, &t)) return nullptr;
    Pool* pool = t.page->pool;
    PoolScope scope(pool);
    unsigned count = CountOf(handle);
    if (!IsMoveableBlock(t.page) || count >= kPoolHandleMaxLocks) {
        PoolReportError(pool, kPoolErrorLock);
        return nullptr;
    }
    SetCount(handle, count + 1);
    if (count == 0) ++t.page->node->lockWord;
    return t.block;
}

DRAFTER_NO_ASAN void* PoolHandleLockIfMoveable(PoolHandle* handle, std::size_t* usable, int* locked) {
    *locked = 0;
    *usable = 0;
    HandleGuard guard;
    Target t;
    if (!Validate(handle, &t)) return nullptr;
    Pool* pool = t.page->pool;
    PoolScope scope(pool);
    if (IsMoveableBlock(t.page)) {
        const unsigned count = CountOf(handle);
        if (count >= kPoolHandleMaxLocks) {
            PoolReportError(pool, kPoolErrorLock);
            return nullptr;
        }
        SetCount(handle, count + 1);
        if (count == 0) ++t.page->node->lockWord;
        *locked = 1;
    }
    *usable = HandleUsable(t.page, t.block);
    return t.block;
}

DRAFTER_NO_ASAN unsigned PoolHandleUnlock(PoolHandle* handle) {
    HandleGuard guard;
    Target t;
    if (!Validate(handle, &t)) return kPoolHandleBadCount;
    Pool* pool = t.page->pool;
    PoolScope scope(pool);
    unsigned count = CountOf(handle);
    if (!IsMoveableBlock(t.page) || count == 0) {
        PoolReportError(pool, kPoolErrorLock);
        return kPoolHandleBadCount;
    }
    SetCount(handle, count - 1);
    if (count == 1) --t.page->node->lockWord;
    return count - 1;
}

DRAFTER_NO_ASAN void* PoolHandleFix(PoolHandle* handle) {
    HandleGuard guard;
    Target t;
    if (!Validate(handle, &t)) return nullptr;
    Pool* pool = t.page->pool;
    PoolScope scope(pool);
    unsigned count = CountOf(handle);
    int kind = KindOf(t.page);
    bool moveable = IsMoveableBlock(t.page);
    if ((moveable && count > 0) || (!moveable && count >= kPoolHandleMaxLocks)) {
        PoolReportError(pool, kPoolErrorLock);
        return nullptr;
    }
    if (kind == kPoolKindMoveable) {
        if (!MoveToNew(handle, t.page, t.block, 0)) return nullptr;
    } else if (kind == kPoolKindLarge && moveable) {
        t.page->moveable = kLargeFixed;
    }
    SetCount(handle, count + 1);
    return handle->address;
}

DRAFTER_NO_ASAN unsigned PoolHandleUnfix(PoolHandle* handle) {
    HandleGuard guard;
    Target t;
    if (!Validate(handle, &t)) return kPoolHandleBadCount;
    Pool* pool = t.page->pool;
    PoolScope scope(pool);
    unsigned count = CountOf(handle);
    if (IsMoveableBlock(t.page) || count == 0) {
        PoolReportError(pool, kPoolErrorLock);
        return kPoolHandleBadCount;
    }
    SetCount(handle, count - 1);
    if (count == 1) {
        if (KindOf(t.page) == kPoolKindLarge) {
            t.page->moveable = kLargeMoveable;
        } else if (!MoveToNew(handle, t.page, t.block, kPoolAllocMoveable)) {
            SetCount(handle, 1);
            return kPoolHandleBadCount;
        }
    }
    return count - 1;
}

DRAFTER_NO_ASAN std::size_t PoolPreallocateHandles(Pool* pool, std::size_t count) {
    if (!PoolIsLive(pool)) {
        PoolReportError(pool, kPoolErrorBadPool);
        return 0;
    }
    HandleGuard guard;
    PoolScope scope(pool);
    std::size_t added = 0;
    while (added < count) {
        std::size_t remaining = count - added;
        std::size_t piece = remaining > (kHandleRegionMax - kHandleRegionLink) / sizeof(PoolHandle)
                                ? kHandleRegionMax
                                : remaining * sizeof(PoolHandle) + kHandleRegionLink;
        std::size_t carved = NewHandleRegion(pool, piece);
        if (!carved) {
            PoolReportError(pool, kPoolErrorNoMemory);
            break;
        }
        added += carved;
    }
    return added;
}

}  // namespace drafter
