// Sorted pointer pages and progress steps.
#include "database/filing/sorted_pages.h"

#include <cstdint>
#include <cstring>

#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/status.h"

namespace drafter {

namespace sorted_pages_detail {

// Inserts into and searches arrays of item pointers kept in key order, and turns a step counter
// into a percentage for an installed hook. Growing and splitting both end in the same
// bounds-checked insert, which never compares keys, so the caller must pass an index that keeps
// the order. Both lookups share one binary search. The progress part does not depend on the pages;
// its only shared state is this hook, null until one is set.
ProgressShowHook g_progressShow = nullptr;

}  // namespace sorted_pages_detail

int SortedCompareChecked(int answer) {
    // The search takes whatever is neither -1 nor 0 as "below the key", so an unchecked -2 would
    // send it the wrong way.
    if (answer < -1 || answer > 1) {
        FatalReport("%s(%d): comparison answered %d: %s", __FILE__, __LINE__, answer,
                    StatusText(kStatusValueOutOfRange));
    }
    return answer;
}

// ---- Pages -----------------------------------------------------------------------------------------

SortedPtrPage::~SortedPtrPage() {
    // Only the pointer array is freed; the items it points to are left alone.
    MemFreeAndNull(&items);
}

// A subclass must override this, or its pages split off plain SortedPtrPage halves.
SortedPtrPage* SortedPtrPage::NewPage() const {
    return new SortedPtrPage();
}

void SortedPtrPageInsertAt(SortedPtrPage* page, std::int32_t index, void* item) {
    if (index < 0 || index > page->count || page->count >= page->capacity) {
        FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(kStatusIndexOutOfRange));
    }
    // The ranges overlap, hence memmove. With count 5 and index 2, slots 2 to 4 move to 3 to 5; an
    // index equal to count moves nothing and appends.
    std::memmove(page->items + index + 1, page->items + index,
                 static_cast<std::size_t>(page->count - index) * sizeof(void*));
    page->items[index] = item;
    ++page->count;
}

int SortedPtrPageInsertGrow(SortedPtrPage* page, std::int32_t index, void* item, std::int32_t growth) {
    if (page->count >= page->capacity) {
        if (growth <= 0) return kStatusOutOfMemory;
        // Summed in 64 bits so that a capacity near the 32-bit limit is refused instead of
        // wrapping negative.
        const std::int64_t capacity = std::int64_t{page->capacity} + growth;
        if (capacity > 0x7FFFFFFF) return kStatusOutOfMemory;
        auto* items = static_cast<void**>(MemAlloc(static_cast<std::size_t>(capacity) * sizeof(void*)));
        if (!items) return kStatusOutOfMemory;
        // A page that never held an item may have a null array, which must not be passed to
        // memcpy.
        if (page->count > 0)
            std::memcpy(items, page->items, static_cast<std::size_t>(page->count) * sizeof(void*));
        MemFree(page->items);
        page->items = items;
        page->capacity = static_cast<std::int32_t>(capacity);
    }
    SortedPtrPageInsertAt(page, index, item);
    return kStatusOk;
}

int SortedPtrPageInsertSplit(SortedPtrPage* page, SortedPtrPage** outNewPage, std::int32_t index, void* item,
                             std::int32_t newCapacity) {
    *outNewPage = nullptr;
    if (page->count < page->capacity) {
        SortedPtrPageInsertAt(page, index, item);
        return kStatusOk;
    }
    const std::int32_t kept = page->count / 2;
    const std::int32_t moved = page->count - kept;
    SortedPtrPage* split = page->NewPage();
    if (!split) return kStatusOutOfMemory;
    // The new page must hold its half and, possibly, the item.
    const std::int32_t capacity = newCapacity > moved ? newCapacity : moved + 1;
    split->items = static_cast<void**>(MemAlloc(static_cast<std::size_t>(capacity) * sizeof(void*)));
    if (!split->items) {
        delete split;
        return kStatusOutOfMemory;
    }
    split->capacity = capacity;
    std::memcpy(split->items, page->items + kept, static_cast<std::size_t>(moved) * sizeof(void*));
    split->count = moved;
    // The moved pointers stay behind in the old slots but no longer count, which also makes the
    // room for an insert into this page.
    page->count = kept;
    // For a full page of 5, kept is 2: index 4 goes to slot 2 of the new page, while index 2 is
    // appended to this one. Order holds either way.
    if (index > kept) {
        SortedPtrPageInsertAt(split, index - kept, item);
    } else {
        SortedPtrPageInsertAt(page, index, item);
    }
    *outNewPage = split;
    return kStatusOk;
}

void* SortedPtrPageFind(const SortedPtrPage* page, const void* key, SortedPtrCompare compare) {
    bool matched = false;
    const std::int32_t at = SortedBinarySearch(
        page->count, [page](std::int32_t i) { return page->items[i]; }, key, compare, true, &matched);
    // The index can be -1, but only without a match, so the array is never read there.
    return matched ? page->items[at] : nullptr;
}

std::int32_t SortedPtrPageSearch(const SortedPtrPage* page, const void* key, SortedPtrCompare compare) {
    // For an absent key the insert position is the answer plus 1: among 10, 20, 30 the key 25
    // answers 1 and belongs at 2, and a key below all answers -1 and belongs at 0.
    return SortedBinarySearch(page->count, [page](std::int32_t i) { return page->items[i]; }, key, compare);
}

// ---- Progress --------------------------------------------------------------------------------------

ProgressShowHook ProgressShowHookSet(ProgressShowHook hook) {
    const ProgressShowHook previous = sorted_pages_detail::g_progressShow;
    sorted_pages_detail::g_progressShow = hook;
    // Handing back the old hook lets a caller restore it later.
    return previous;
}

ProgressShowHook ProgressShowHookGet() {
    return sorted_pages_detail::g_progressShow;
}

void ProgressShow(int percent) {
    if (sorted_pages_detail::g_progressShow) sorted_pages_detail::g_progressShow(percent);
}

int ProgressStep(ProgressRecord* progress) {
    progress->sinceShow = 0;
    // Saturating: a long run must not wrap round to a small percentage.
    const std::int64_t done = std::int64_t{progress->done} + progress->step;
    progress->done = static_cast<std::int32_t>(done > INT32_MAX   ? INT32_MAX
                                               : done < INT32_MIN ? INT32_MIN
                                                                  : done);
    int percent = 99;
    // Testing the total first also keeps a zero total out of the division.
    if (progress->total > 0 && progress->done < progress->total) {
        // The product needs 64 bits once done passes about 21 million. The division truncates: 250
        // of 300 shows 83.
        percent = static_cast<int>(std::int64_t{progress->done} * 100 / progress->total);
    }
    ProgressShow(percent);
    return percent;
}

}  // namespace drafter
