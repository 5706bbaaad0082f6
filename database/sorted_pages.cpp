// Sorted pointer pages and progress steps.
#include "database/sorted_pages.h"

#include <cstdint>
#include <cstring>

#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/status.h"

namespace drafter {

namespace sorted_pages_detail {

// Keeps pages of pointers sorted by a caller-supplied comparison and, separately, turns step
// counts into a percentage for a replaceable hook. The insert functions never compare items: the
// caller picks the index, normally one past what SortedPtrPageSearch answers, and the order of a
// page rests on that index being right. A full page is either enlarged in place or split in two,
// and both paths end in SortedPtrPageInsertAt. The progress half shares no state with the pages;
// its only global is this hook pointer.
ProgressShowHook g_progressShow = nullptr;

// The comparison's answer, checked: anything but -1, 0 and 1 is an internal error.
int Compare(SortedPtrCompare compare, const void* item, const void* key) {
    const int answer = compare(item, key);
    if (answer < -1 || answer > 1) {
        FatalReport("%s(%d): comparison answered %d: %s", __FILE__, __LINE__, answer,
                    StatusText(kStatusValueOutOfRange));
    }
    return answer;
}

// The common binary search; *outMatched says whether items[result] matches.
std::int32_t Search(const SortedPtrPage* page, const void* key, SortedPtrCompare compare, bool wantMatch,
                    bool* outMatched) {
    *outMatched = false;
    // -1 means that every item sorts after the key, so result + 1 is a valid insertion index even
    // for an empty page.
    if (page->count <= 0) return -1;
    if (page->count == 1) {
        const int c = Compare(compare, page->items[0], key);
        *outMatched = c == 0;
        return c == -1 ? -1 : 0;
    }
    std::int32_t lo = 0;
    std::int32_t hi = page->count - 1;
    while (lo < hi) {
        // Rounding up keeps mid above lo, so lo = mid always makes progress; rounding down would
        // loop forever once hi is lo + 1. With items 10, 20, 30 and key 25, mid is 1 (20 is not
        // after 25, lo = 1), then 2 (30 is after it, hi = 1), and the answer is 1.
        const std::int32_t mid = (lo + hi + 1) / 2;
        const int c = Compare(compare, page->items[mid], key);
        // An answer of -1 means that the item sorts after the key, so the item and all above it
        // drop out.
        if (c == -1) {
            hi = mid - 1;
        } else if (c == 0) {
            *outMatched = true;
            // Among several equal items this is whichever one the halving meets first, not
            // necessarily the first or last of them.
            return mid;
        } else {
            lo = mid;
        }
    }
    // Find needs the last candidate compared; Search only when it is the first item.
    if (lo != 0 && !wantMatch) return lo;
    // Since mid is at least 1, the loop never compares item 0; without this call a key before
    // every item would be reported at 0 instead of -1.
    const int c = Compare(compare, page->items[lo], key);
    *outMatched = c == 0;
    if (lo != 0) return lo;
    return c == -1 ? -1 : 0;
}

}  // namespace sorted_pages_detail

// ---- Pages -----------------------------------------------------------------------------------------

SortedPtrPage::~SortedPtrPage() {
    // Frees the pointer array only; the objects that the items point to are not deleted.
    MemFreeAndNull(&items);
}

SortedPtrPage* SortedPtrPage::NewPage() const {
    return new SortedPtrPage();
}

void SortedPtrPageInsertAt(SortedPtrPage* page, std::int32_t index, void* item) {
    // An index equal to count appends. The page must already have a free slot, because nothing is
    // allocated here.
    if (index < 0 || index > page->count || page->count >= page->capacity) {
        FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(kStatusIndexOutOfRange));
    }
    // The source and target ranges overlap, which memmove allows and memcpy would not.
    std::memmove(page->items + index + 1, page->items + index,
                 static_cast<std::size_t>(page->count - index) * sizeof(void*));
    page->items[index] = item;
    ++page->count;
}

int SortedPtrPageInsertGrow(SortedPtrPage* page, std::int32_t index, void* item, std::int32_t growth) {
    if (page->count >= page->capacity) {
        if (growth <= 0) return kStatusOutOfMemory;
        // Added in 64 bits so that the sum cannot wrap before it is checked against the 32-bit
        // capacity.
        const std::int64_t capacity = std::int64_t{page->capacity} + growth;
        if (capacity > 0x7FFFFFFF) return kStatusOutOfMemory;
        auto* items = static_cast<void**>(MemAlloc(static_cast<std::size_t>(capacity) * sizeof(void*)));
        // Up to here the page is untouched, so a failed allocation leaves its items and capacity
        // as they were.
        if (!items) return kStatusOutOfMemory;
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
    // For a full page of 5, kept is 2 and moved is 3: items 0 and 1 stay, and items 2 to 4 go to
    // the new page.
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
    // The old page is shortened only after both allocations have succeeded, so an out-of-memory
    // answer leaves it whole.
    page->count = kept;
    // Reading the old page and then the new one still gives the sorted order. With kept 2, index 3
    // becomes index 1 of the new page, while index 2 is appended to the old one.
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
    const std::int32_t at = sorted_pages_detail::Search(page, key, compare, true, &matched);
    // A null answer can also be a matching item that is itself a null pointer.
    return matched ? page->items[at] : nullptr;
}

std::int32_t SortedPtrPageSearch(const SortedPtrPage* page, const void* key, SortedPtrCompare compare) {
    bool matched = false;
    return sorted_pages_detail::Search(page, key, compare, false, &matched);
}

// ---- Progress --------------------------------------------------------------------------------------

ProgressShowHook ProgressShowHookSet(ProgressShowHook hook) {
    const ProgressShowHook previous = sorted_pages_detail::g_progressShow;
    sorted_pages_detail::g_progressShow = hook;
    // Handing back the earlier hook lets a caller restore it later.
    return previous;
}

void ProgressShow(int percent) {
    if (sorted_pages_detail::g_progressShow) sorted_pages_detail::g_progressShow(percent);
}

void ProgressStep(ProgressRecord* progress) {
    progress->sinceShow = 0;
    // Saturating: a long run must not wrap round to a small percentage.
    const std::int64_t done = std::int64_t{progress->done} + progress->step;
    progress->done = static_cast<std::int32_t>(done > INT32_MAX   ? INT32_MAX
                                               : done < INT32_MIN ? INT32_MIN
                                                                  : done);
    // 99 stands when the total is not positive or has been reached, so this function never shows
    // 100.
    int percent = 99;
    if (progress->total > 0 && progress->done < progress->total) {
        // Multiplied in 64 bits, since done * 100 can exceed 32 bits. The division truncates: 50
        // of 200 gives 25, and 299 of 300 gives 99.
        percent = static_cast<int>(std::int64_t{progress->done} * 100 / progress->total);
    }
    ProgressShow(percent);
}

}  // namespace drafter
