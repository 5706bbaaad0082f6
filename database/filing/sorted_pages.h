// Sorted pointer pages and progress steps.
//
// A SortedPtrPage is the leaf and node unit of a sorted pointer index: an array of item pointers in
// ascending key order. The index that uses the pages (the drawing file's object index) supplies the
// comparison, a callback (item, key) that answers -1 when the item lies above the key, 0 when it matches
// and 1 when it lies below; any other answer is an internal error and ends the program with a fatal
// report. Inserting into a full page either grows its array (SortedPtrPageInsertGrow) or splits the page
// in two (SortedPtrPageInsertSplit); the caller links a split-off page into its index.
//
// The progress record is the counter that the object reader and the drawing save advance while they
// work through a drawing; ProgressStep shows the percentage done through ProgressShow, a hook that the
// window side installs (without it nothing is shown).
#pragma once

#include <cstdint>

#include "foundation/object_base.h"

namespace drafter {

// ---- Sorted pointer pages --------------------------------------------------------------------------

// (item, key) → -1 item above the key, 0 match, 1 item below the key.
using SortedPtrCompare = int (*)(const void* item, const void* key);

class SortedPtrPage : public ObjectBase {
public:
    // Capacity 0, count 0, no array.
    SortedPtrPage() = default;
    // Frees the array.
    ~SortedPtrPage() override;
    SortedPtrPage(const SortedPtrPage&) = delete;
    SortedPtrPage& operator=(const SortedPtrPage&) = delete;

    // A new empty page of the same class (null when memory runs out); split pages are made with it.
    virtual SortedPtrPage* NewPage() const;

    std::int32_t capacity = 0;  // entries allocated
    std::int32_t count = 0;     // entries in use
    void** items = nullptr;     // capacity item pointers (MemAlloc'd), ascending
};

// Moves items index..count-1 up by one, stores the item at index, count + 1. The caller guarantees room;
// an index outside 0..count or a full page is a fatal report.
void SortedPtrPageInsertAt(SortedPtrPage* page, std::int32_t index, void* item);
// A full page first gets a new array of capacity + growth entries (6 when memory runs out or growth is
// not positive, the page unchanged); then SortedPtrPageInsertAt. → 0 or 6.
int SortedPtrPageInsertGrow(SortedPtrPage* page, std::int32_t index, void* item, std::int32_t growth);
// A page with room takes the item itself. A full page is split: a new page of the same class with an
// array of the new capacity (at least room for the upper half and the item) takes the upper
// count - count/2 items and this page keeps count/2; an index above the kept count puts the item into the
// new page at index - kept, else into this page. *outNewPage is the new page, or null when there was no
// split. → 0, or 6 when the page or its array cannot be had (nothing changed).
int SortedPtrPageInsertSplit(SortedPtrPage* page, SortedPtrPage** outNewPage, std::int32_t index, void* item,
                             std::int32_t newCapacity);

// The comparison's answer, checked: anything but -1, 0 and 1 is a fatal report.
int SortedCompareChecked(int answer);

// The binary search of sorted pages, also used by the id containers' leaves over their inline elements:
// itemAt(i) gives item i of count, compare(item, key) orders them. Probes the middle rounded up; -1 moves
// the top below it, 1 the bottom to it, 0 is a match. Answers the index of a match, else of the last item
// below the key, or -1 when the key lies below every item (and when count is 0). Ending at index 0
// compares item 0 once more; with wantMatch the last candidate is always compared, so *outMatched
// (optional) tells whether the answer matches.
template <typename ItemAt, typename Compare>
std::int32_t SortedBinarySearch(std::int32_t count, ItemAt itemAt, const void* key, Compare compare,
                                bool wantMatch = false, bool* outMatched = nullptr) {
    bool matched = false;
    std::int32_t answer = -1;
    if (count > 0) {
        std::int32_t lo = 0;
        std::int32_t hi = count - 1;
        while (lo < hi) {
            const std::int32_t mid = (lo + hi + 1) / 2;
            const int c = SortedCompareChecked(compare(itemAt(mid), key));
            if (c == -1) {
                hi = mid - 1;
            } else if (c == 0) {
                if (outMatched) *outMatched = true;
                return mid;
            } else {
                lo = mid;
            }
        }
        if (lo != 0 && !wantMatch) {
            answer = lo;
        } else {
            const int c = SortedCompareChecked(compare(itemAt(lo), key));
            matched = c == 0;
            answer = lo != 0 ? lo : (c == -1 ? -1 : 0);
        }
    }
    if (outMatched) *outMatched = matched;
    return answer;
}

// Binary search: the item that matches the key, or null.
void* SortedPtrPageFind(const SortedPtrPage* page, const void* key, SortedPtrCompare compare);
// The index of the matching item, else of the last item below the key; -1 when the key lies below
// every item (and for an empty page).
std::int32_t SortedPtrPageSearch(const SortedPtrPage* page, const void* key, SortedPtrCompare compare);

// ---- Progress --------------------------------------------------------------------------------------

// The progress record of reading and saving a drawing (its five 32-bit fields are shared with the
// application core, which begins a run with ProgressBegin).
struct ProgressRecord {
    std::int32_t first = 1;      // 1 in every record made
    std::int32_t total = 100;    // the value that means all done
    std::int32_t sinceShow = 0;  // steps counted since the last show
    std::int32_t done = 0;       // the accumulated value
    std::int32_t step = 7;       // what one step adds to done
};

// Clears the steps since the last show, adds the step to done and shows done x 100 / total percent
// while done is below the total, else 99 percent (never 100: the end of the run shows that). Answers the
// percentage shown.
int ProgressStep(ProgressRecord* progress);

// Shows the percentage in the main frame's status bar, pumping pending window messages (the window side
// installs it; without a hook nothing is shown).
using ProgressShowHook = void (*)(int percent);
ProgressShowHook ProgressShowHookSet(ProgressShowHook hook);
ProgressShowHook ProgressShowHookGet();
void ProgressShow(int percent);

}  // namespace drafter
