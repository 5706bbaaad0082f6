// Small-buffer storage and PtrArray.
#include "foundation/small_array.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

#include "foundation/memory.h"

namespace drafter {

namespace {

// A zeroed heap block of n elements; the program ends with the out-of-memory report when there is none.
void* AllocZeroedElements(std::int32_t n, std::size_t elementSize) {
    void* block = MemAllocElements(static_cast<std::size_t>(n), elementSize);
    if (!block) OutOfMemory(static_cast<std::size_t>(n) * elementSize);
    return block;
}

// The block resized to n elements (it may move); out-of-memory report when it cannot be.
void* ResizeElements(void* block, std::int32_t n, std::size_t elementSize) {
    const std::size_t bytes = static_cast<std::size_t>(n) * elementSize;
    void* resized = MemResize(block, bytes);
    if (!resized) OutOfMemory(bytes);
    return resized;
}

// The offset is computed in size_t, so a large index times the element size does not overflow 32
// bits.
char* At(void* base, std::int32_t index, std::size_t elementSize) {
    return static_cast<char*>(base) + static_cast<std::size_t>(index) * elementSize;
}

}  // namespace

// Works on raw bytes so that one routine serves every element type. The caller must store the
// returned pointer back in its record, because the storage may have moved or been freed.
void* SmallStorageResize(void* data, std::int32_t* capacity, std::int32_t* count, void* inlineSlots,
                         std::size_t elementSize, std::int32_t n) {
    if (n < 0) n = 0;
    std::int32_t cap = *capacity;
    // The capacity alone tells where the elements live: 1 to 4 means the inline slots, more means
    // a heap block.
    const bool isInline = cap > 0 && cap <= kSmallArrayInline;
    const std::size_t inlineBytes = kSmallArrayInline * elementSize;

    if (n == 0) {
        // Inline slots belong to the record, so only a heap block is freed. Their old contents
        // stay and are zeroed when the slots are next taken into use.
        if (cap > kSmallArrayInline) MemFree(data);
        *count = 0;
        *capacity = 0;
        return nullptr;
    }
    if (cap == 0) {
        if (n <= kSmallArrayInline) {
            std::memset(inlineSlots, 0, inlineBytes);
            data = inlineSlots;
            cap = kSmallArrayInline;
        } else {
            data = AllocZeroedElements(n, elementSize);
            cap = n;
        }
    } else if (n > cap) {
        if (isInline) {
            void* block = AllocZeroedElements(n, elementSize);
            // Growing past an inline capacity of 4 means n is at least 5, so all four slots fit
            // and the rest of the block stays zero.
            std::memcpy(block, inlineSlots, inlineBytes);
            data = block;
        } else {
            data = ResizeElements(data, n, elementSize);
            // The resized part is cleared by hand, from the old capacity up, so that new slots
            // read as zero.
            std::memset(At(data, cap, elementSize), 0, static_cast<std::size_t>(n - cap) * elementSize);
        }
        cap = n;
    } else if (n < cap) {
        if (isInline) {
            // The capacity stays 4 and the count is not lowered to n: with 4 items, a resize to 2
            // clears slots 2 and 3 but leaves the count at 4. A caller that wants fewer items must
            // set the count itself.
            std::memset(At(inlineSlots, n, elementSize), 0,
                        static_cast<std::size_t>(kSmallArrayInline - n) * elementSize);
        } else if (n > kSmallArrayInline) {
            data = ResizeElements(data, n, elementSize);
            cap = n;
        } else {
            // Back to the inline slots: 4 or fewer elements never use the heap.
            std::memset(inlineSlots, 0, inlineBytes);
            // The elements are copied out before the block is freed.
            std::memcpy(inlineSlots, data, static_cast<std::size_t>(n) * elementSize);
            MemFree(data);
            data = inlineSlots;
            cap = kSmallArrayInline;
        }
    }
    *capacity = cap;
    // Matters when a heap block shrinks: capacity 10 with count 9, resized to 6, ends with count
    // 6.
    if (*count > cap) *count = cap;
    return data;
}

std::int32_t SmallStorageGrowTarget(std::int32_t capacity, std::int32_t n, double factor) {
    // Up to 4 elements fit the inline slots: no heap block for them, whatever the factor asks.
    if (n <= kSmallArrayInline) return kSmallArrayInline;
    // With factor 1.5, capacity 4 and n 5 this is 7, a gain of only 3, so the minimum step makes
    // it 8. Capacity 8 and n 9 give 13, which stands.
    const double scaled = std::trunc(static_cast<double>(n) * factor);
    // The limit is tested while the value is still a double, because converting one that is out of
    // range is undefined.
    long long m = scaled >= static_cast<double>(INT32_MAX) ? INT32_MAX
                  : scaled > 0                             ? static_cast<long long>(scaled)
                                                           : 0;
    // The sum is done in 64 bits, so a capacity near the 32-bit limit cannot wrap before the final
    // clamp.
    if (m - capacity < kSmallArrayMinGrowth) m = static_cast<long long>(capacity) + kSmallArrayMinGrowth;
    // Takes effect for a factor below 1, where scaling could ask for less than n.
    if (m < n) m = n;
    return m > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(m);
}

// ---- PtrArray --------------------------------------------------------------------------------------

namespace {

// Moves from's storage into the uninitialised array to (a heap block changes hands, inline items are
// copied) and leaves from uninitialised.
void TakeStorage(PtrArray* to, PtrArray* from) {
    if (from->capacity > kSmallArrayInline) {
        to->items = from->items;
        to->capacity = from->capacity;
        to->count = from->count;
        // With these fields cleared, the destructor of from has no block to free and ownership
        // stays single.
        from->items = nullptr;
        from->capacity = 0;
        from->count = 0;
    } else if (from->capacity > 0) {
        std::memcpy(to->inlineItems, from->inlineItems, sizeof(to->inlineItems));
        // The pointer must name this record's own slots; copying from's pointer would leave it
        // aimed into another record.
        to->items = to->inlineItems;
        to->capacity = from->capacity;
        to->count = from->count;
        // For inline storage this frees nothing; it only returns from to the uninitialised state.
        PtrArrayResize(from, 0);
    }
}

}  // namespace

PtrArray::PtrArray(const PtrArray& other) {
    // The member defaults have already set capacity 0, so the copy starts from an empty array.
    PtrArrayCopy(this, &other);
}

PtrArray::PtrArray(PtrArray&& other) noexcept {
    TakeStorage(this, &other);
}

PtrArray& PtrArray::operator=(const PtrArray& other) {
    PtrArrayCopy(this, &other);
    return *this;
}

PtrArray& PtrArray::operator=(PtrArray&& other) noexcept {
    if (&other != this) {
        // The array's own block is released first, since TakeStorage overwrites the fields without
        // freeing. Moving an array onto itself would lose its items here, hence the test above.
        PtrArrayResize(this, 0);
        TakeStorage(this, &other);
    }
    return *this;
}

PtrArray::~PtrArray() {
    PtrArrayResize(this, 0);
}

void PtrArrayResize(PtrArray* array, std::int32_t n) {
    array->items = static_cast<void**>(SmallStorageResize(array->items, &array->capacity, &array->count,
                                                          array->inlineItems, sizeof(void*), n));
}

void PtrArrayGrow(PtrArray* array, std::int32_t n) {
    if (array->capacity < n)
        PtrArrayResize(array, SmallStorageGrowTarget(array->capacity, n, kPtrArrayGrowthFactor));
}

// Only nulls at the end are left out: {a, null, b, null} counts 3.
std::int32_t PtrArrayCount(const PtrArray* array) {
    std::int32_t i = array->count;
    while (i > 0 && !array->items[i - 1]) --i;
    return i;
}

std::int32_t PtrArrayTrim(PtrArray* array) {
    // Only the count changes; the capacity stays and the dropped slots already hold null.
    array->count = PtrArrayCount(array);
    return array->count;
}

namespace {

// Trims trailing nulls when the last item is null, and grows when the array is full: room for one more.
void MakeRoomForOne(PtrArray* array) {
    // Only the last item is looked at, so a null between items keeps its place.
    if (array->count > 0 && !array->items[array->count - 1]) PtrArrayTrim(array);
    // An uninitialised array has count and capacity both 0, so it also passes this test and gets
    // its inline slots.
    if (array->count == array->capacity) PtrArrayGrow(array, array->count + 1);
}

}  // namespace

// Pushing onto {a, null, null} returns index 1, not 3. An index returned for a pushed null can be
// given out again by the next push, which trims that null.
std::int32_t PtrArrayPush(PtrArray* array, void* p) {
    MakeRoomForOne(array);
    array->items[array->count] = p;
    return array->count++;
}

void PtrArrayInsertAt(PtrArray* array, std::int32_t index, void* p) {
    MakeRoomForOne(array);
    // The index is compared with the count after trimming, so one that pointed among trailing
    // nulls now appends. It must not be negative.
    if (index < array->count) {
        std::memmove(array->items + index + 1, array->items + index,
                     sizeof(void*) * static_cast<std::size_t>(array->count - index));
        array->items[index] = p;
    } else {
        array->items[array->count] = p;
    }
    ++array->count;
}

void PtrArrayCopy(PtrArray* array, const PtrArray* other) {
    if (other == array) return;
    const std::int32_t n = PtrArrayCount(other);
    // The count is set before the resize, which can lower it but never raise it. Copying 2 items
    // over 4 inline ones would otherwise leave the count at 4.
    array->count = n;
    PtrArrayResize(array, n);
    if (n > 0) std::memcpy(array->items, other->items, sizeof(void*) * static_cast<std::size_t>(n));
}

void PtrArrayAppendArray(PtrArray* array, const PtrArray* other) {
    if (other == array) return;
    const std::int32_t n = PtrArrayCount(other);
    if (n == 0) return;
    PtrArrayTrim(array);
    // Grows once for the whole block: 3 items plus 4 at capacity 4 ask for trunc(7 x 1.5) = 10
    // slots.
    PtrArrayGrow(array, array->count + n);
    // Nulls between other's items are copied too, so positions within the appended part are kept.
    std::memcpy(array->items + array->count, other->items, sizeof(void*) * static_cast<std::size_t>(n));
    array->count += n;
}

void PtrArrayRemoveAt(PtrArray* array, std::int32_t index) {
    if (index < 0 || index >= array->count) return;
    std::memmove(array->items + index, array->items + index + 1,
                 sizeof(void*) * static_cast<std::size_t>(array->count - index - 1));
    --array->count;
    // Clearing the vacated slot drops the duplicate that the shift left behind and keeps slots
    // past the count null.
    array->items[array->count] = nullptr;
}

// The index returned is where the item stood before the removal; items after it have moved down by
// one.
std::int32_t PtrArrayRemoveValue(PtrArray* array, void* p) {
    const std::int32_t index = PtrArrayFindFrom(array, p, 0);
    if (index >= 0) PtrArrayRemoveAt(array, index);
    return index;
}

int PtrArrayAddUnique(PtrArray* array, void* p) {
    // A null p returns before the trim, so the count stays as it was.
    if (!p) return 0;
    PtrArrayTrim(array);
    // The search is linear, so building a large set this way takes time that grows with the square
    // of its size.
    if (PtrArrayFindFrom(array, p, 0) >= 0) return 0;
    PtrArrayPush(array, p);
    return 1;
}

std::int32_t PtrArrayMergeUnique(PtrArray* array, const PtrArray* other) {
    // Every item of an array is already in it.
    if (other == array) return 0;
    std::int32_t added = 0;
    // Duplicates within other are added once: merging {b, null, c, c} into {a, b} adds only c and
    // returns 1.
    for (std::int32_t i = 0; i < other->count; ++i) added += PtrArrayAddUnique(array, other->items[i]);
    return added;
}

void PtrArraySwap(PtrArray* array, std::int32_t i, std::int32_t j) {
    if (i == j) return;
    // Both indices must lie within the storage; they are not checked.
    std::swap(array->items[i], array->items[j]);
}

std::int32_t PtrArrayFindFrom(const PtrArray* array, const void* p, std::int32_t start) {
    // A negative start counts as 0, and slots past the count are not searched. A null p finds the
    // first null item within the count.
    for (std::int32_t i = start < 0 ? 0 : start; i < array->count; ++i)
        if (array->items[i] == p) return i;
    return -1;
}

void PtrArrayReset(PtrArray* array, std::int32_t n) {
    // The old capacity must be read before the release below sets it to 0.
    if (n == -1) n = array->capacity;
    // Going through 0 is what empties the array: a direct resize to the same capacity would leave
    // the items and the count as they are.
    PtrArrayResize(array, 0);
    PtrArrayResize(array, n);
}

}  // namespace drafter
