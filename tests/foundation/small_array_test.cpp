// PtrArray and the SmallArray instances IntArray and DoubleArray: growth from the inline slots to a heap
// block and back, trimming of trailing nulls, insertion and removal, copy and move of the self-pointing
// records, and release of the heap block.
#include "foundation/small_array.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/memory.h"
#include "foundation/pool.h"

namespace drafter {
namespace {

// Distinct non-null pointers for the items.
int g_targets[64];
// The index must lie in 0 to 63. Because the targets are elements of one array, Items can turn a
// pointer back into its number by subtraction.
void* P(int i) {
    return &g_targets[i];
}

// The items 0 .. count - 1 as target numbers (-1 for null).
std::vector<int> Items(const PtrArray& a) {
    std::vector<int> out;
    // Goes by the count and not by the capacity, so nulls inside the count show up as -1 and
    // unused slots do not appear.
    for (std::int32_t i = 0; i < a.count; ++i)
        out.push_back(a.items[i] ? static_cast<int>(static_cast<int*>(a.items[i]) - g_targets) : -1);
    return out;
}

// An array holding the given target numbers (-1 for null), pushed without trimming.
void Fill(PtrArray* a, const std::vector<int>& items) {
    // Resize gives exactly the size asked for above 4 and the four inline slots for 1 to 4, so the
    // capacity after a fill is known. An empty list releases the storage.
    PtrArrayResize(a, static_cast<std::int32_t>(items.size()));
    // The count is set by hand because a push would first trim trailing nulls, and several tests
    // need those nulls inside the count.
    a->count = static_cast<std::int32_t>(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) a->items[i] = items[i] < 0 ? nullptr : P(items[i]);
}

bool IsInline(const PtrArray& a) {
    // An array without storage has a null items pointer and is therefore not inline.
    return a.items == a.inlineItems;
}

// Blocks in use in the default pool (made on first use).
std::ptrdiff_t BlocksInUse() {
    // The pool must exist before its blocks can be counted. Other code may hold blocks as well, so
    // tests compare two readings and do not rely on the absolute number.
    DefaultPoolInit();
    return PoolCount(DefaultPool());
}

// ---- Growth --------------------------------------------------------------------------------------

TEST(SmallArrayGrowth, TargetIsFactorTimesNAtLeastFourMore) {
    // Up to 4 elements the target is 4. Above that it is the largest of the truncated product n *
    // factor, capacity + 4 and n itself, held at INT32_MAX. For capacity 4 and n 5 that is the
    // larger of 7 and 8.
    struct Case {
        std::int32_t capacity, n;
        double factor;
        std::int32_t expected;
    };
    const Case cases[] = {
        {0, 1, 1.5, 4},                  // first growth: the inline slots
        {0, 4, 1.5, 4},                  // 4 elements never take a heap block
        {4, 5, 1.5, 8},                  // trunc(7.5) = 7 is under capacity + 4
        {8, 9, 1.5, 13},                 // trunc(13.5) = 13
        {0, 100, 1.5, 150},              //
        {10, 11, 1.0, 14},               // factor 1: the minimum step decides
        {0, 100, 0.5, 100},              // a factor below 1 still gives room for n
        {0, INT32_MAX, 1.5, INT32_MAX},  // no overflow of the 32-bit capacity
        {INT32_MAX - 2, INT32_MAX - 1, 1.0, INT32_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SmallStorageGrowTarget(c.capacity, c.n, c.factor), c.expected)
            << c.capacity << " " << c.n << " " << c.factor;
}

// The steps continue on one array, so the push numbers are totals. The capacity goes 4, 8, 13, 21:
// the fifth push takes the minimum step of 4, while the ninth and the fourteenth take 1.5 times
// the needed count, truncated.
TEST(PtrArrayGrowth, PushesStayInlineUpToFourThenMoveToTheHeap) {
    struct Step {
        int pushes;
        std::int32_t capacity;
        bool isInline;
    };
    const Step steps[] = {{1, 4, true},   {4, 4, true},    {5, 8, false},  {8, 8, false},
                          {9, 13, false}, {13, 13, false}, {14, 21, false}};
    PtrArray a;
    EXPECT_EQ(a.capacity, 0);
    int pushed = 0;
    for (const Step& s : steps) {
        while (pushed < s.pushes) {
            // A push returns the index at which the item was stored.
            EXPECT_EQ(PtrArrayPush(&a, P(pushed)), pushed);
            ++pushed;
        }
        EXPECT_EQ(a.capacity, s.capacity) << s.pushes;
        EXPECT_EQ(IsInline(a), s.isInline) << s.pushes;
        if (!s.isInline) {
            // The block may be larger than asked for, so only a lower bound is checked.
            EXPECT_GE(MemBlockSize(a.items), std::ptrdiff_t(sizeof(void*)) * a.capacity);
        }
    }
    std::vector<int> expected;
    for (int i = 0; i < pushed; ++i) expected.push_back(i);
    EXPECT_EQ(Items(a), expected);
}

// ---- Resize --------------------------------------------------------------------------------------

TEST(PtrArrayResize, TableOfStartsAndSizes) {
    // Resize takes the exact capacity it is given, without the growth factor, but does not go
    // below the four inline slots for a positive size. Each row starts from a prepared array and
    // checks capacity, place of storage, items and heap blocks.
    struct Case {
        const char* name;
        std::vector<int> start;  // items before (size = capacity to start from; empty = uninitialised)
        std::int32_t startCapacity;
        std::int32_t n;
        std::int32_t capacity;
        bool isInline;
        // The count is limited by the new capacity and not by n. Going from 10 items to 3 leaves
        // capacity 4 and count 4, and the slot past the three kept items is null, hence the -1 at
        // the end.
        std::vector<int> items;  // items 0 .. count - 1 afterwards
    };
    const Case cases[] = {
        {"uninitialised to 3", {}, 0, 3, 4, true, {}},
        {"uninitialised to 6", {}, 0, 6, 6, false, {}},
        {"inline to 9 keeps the items", {1, 2, 3, 4}, 4, 9, 9, false, {1, 2, 3, 4}},
        {"inline shrink zeroes the dropped slots", {1, 2, 3}, 4, 1, 4, true, {1, -1, -1}},
        {"heap grows and keeps the items", {1, 2, 3, 4, 5, 6}, 6, 20, 20, false, {1, 2, 3, 4, 5, 6}},
        {"heap shrinks above 4", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 10, 6, 6, false, {1, 2, 3, 4, 5, 6}},
        {"heap back inline at 3", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 10, 3, 4, true, {1, 2, 3, -1}},
        {"heap back inline at 4", {1, 2, 3, 4, 5, 6}, 6, 4, 4, true, {1, 2, 3, 4}},
        {"same size changes nothing", {1, 2, 3, 4, 5}, 5, 5, 5, false, {1, 2, 3, 4, 5}},
        {"0 frees", {1, 2, 3, 4, 5, 6}, 6, 0, 0, false, {}},
        {"negative counts as 0", {1, 2}, 4, -3, 0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtrArray a;
        // A start capacity of 0 leaves the array without storage, as a fresh one is.
        if (c.startCapacity) {
            PtrArrayResize(&a, c.startCapacity);
            ASSERT_EQ(a.capacity, c.startCapacity);
            for (std::size_t i = 0; i < c.start.size(); ++i) a.items[i] = P(c.start[i]);
            a.count = static_cast<std::int32_t>(c.start.size());
        }
        // Read after the start state is built, so that only the resize under test can change the
        // difference.
        const std::ptrdiff_t blocks = BlocksInUse();
        const bool wasHeap = a.capacity > kSmallArrayInline;
        PtrArrayResize(&a, c.n);
        EXPECT_EQ(a.capacity, c.capacity);
        EXPECT_EQ(IsInline(a), c.isInline);
        EXPECT_EQ(Items(a), c.items);
        if (c.capacity == 0) {
            EXPECT_EQ(a.items, nullptr);
        }
        // Slots beyond the count are null.
        for (std::int32_t i = a.count; i < a.capacity; ++i) EXPECT_EQ(a.items[i], nullptr) << i;
        // A heap block is allocated or freed exactly when storage moves between inline and heap.
        const bool isHeap = a.capacity > kSmallArrayInline;
        // Growing from one heap block to another gives 0, because the old block is freed. Moving
        // from inline to heap gives 1, and moving back to inline or to no storage gives -1.
        EXPECT_EQ(BlocksInUse() - blocks, std::ptrdiff_t(isHeap) - std::ptrdiff_t(wasHeap));
    }
}

TEST(PtrArrayResize, DestructorFreesTheHeapBlock) {
    const std::ptrdiff_t blocks = BlocksInUse();
    {
        PtrArray a;
        for (int i = 0; i < 20; ++i) PtrArrayPush(&a, P(i));
        // Twenty pushes pass through heap blocks for 8, 13 and 21 items. One block more than
        // before means that the outgrown ones were already freed.
        EXPECT_EQ(BlocksInUse(), blocks + 1);
    }
    EXPECT_EQ(BlocksInUse(), blocks);
}

// Reset drops the items. With -1 it keeps the capacity, otherwise it sizes the storage as Resize
// does, so 2 gives the four inline slots. The remaining slots must be null in both cases.
TEST(PtrArrayResize, ResetEmptiesAndSizes) {
    PtrArray a;
    Fill(&a, {1, 2, 3, 4, 5, 6, 7});
    PtrArrayReset(&a, -1);  // keeps the capacity
    EXPECT_EQ(a.capacity, 7);
    EXPECT_EQ(a.count, 0);
    for (std::int32_t i = 0; i < a.capacity; ++i) EXPECT_EQ(a.items[i], nullptr);

    Fill(&a, {1, 2, 3, 4, 5, 6, 7});
    PtrArrayReset(&a, 2);
    EXPECT_EQ(a.capacity, 4);
    EXPECT_TRUE(IsInline(a));
    EXPECT_EQ(a.count, 0);
    for (std::int32_t i = 0; i < 4; ++i) EXPECT_EQ(a.items[i], nullptr);

    PtrArray fresh;
    PtrArrayReset(&fresh, -1);  // uninitialised stays uninitialised
    EXPECT_EQ(fresh.capacity, 0);
}

// ---- Counting and trimming -----------------------------------------------------------------------

TEST(PtrArrayCount, IgnoresTrailingNulls) {
    // Only nulls after the last non-null item are left out, so 1, null, 2, null counts as 3. An
    // array of nothing but nulls counts as 0.
    struct Case {
        std::vector<int> items;
        std::int32_t expected;
    };
    const Case cases[] = {
        {{}, 0},          {{1}, 1},     {{-1}, 0},           {{-1, -1, -1}, 0},
        {{1, -1, -1}, 1}, {{-1, 1}, 2}, {{1, -1, 2, -1}, 3}, {{1, 2, 3, 4, 5, -1, -1}, 5},
    };
    for (const Case& c : cases) {
        PtrArray a;
        Fill(&a, c.items);
        EXPECT_EQ(PtrArrayCount(&a), c.expected);
        EXPECT_EQ(a.count, static_cast<std::int32_t>(c.items.size()));  // counting does not trim
        // Trimming returns the same number as counting but also stores it as the new count.
        EXPECT_EQ(PtrArrayTrim(&a), c.expected);
        EXPECT_EQ(a.count, c.expected);
    }
}

// A push trims the trailing nulls first and then stores behind the last item left. With slots 2
// and 3 cleared the next item goes to index 2, although the count was still 4.
TEST(PtrArrayPush, ReusesTrailingNullSlots) {
    PtrArray a;
    for (int i = 0; i < 4; ++i) PtrArrayPush(&a, P(i));
    a.items[2] = nullptr;
    a.items[3] = nullptr;
    EXPECT_EQ(PtrArrayPush(&a, P(9)), 2);
    EXPECT_EQ(Items(a), (std::vector<int>{0, 1, 9}));
    EXPECT_TRUE(IsInline(a));  // no growth: the freed slots were reused

    // A null in the middle is kept; a pushed null is trimmed by the next push.
    a.items[0] = nullptr;
    EXPECT_EQ(PtrArrayPush(&a, nullptr), 3);
    EXPECT_EQ(PtrArrayPush(&a, P(5)), 3);
    EXPECT_EQ(Items(a), (std::vector<int>{-1, 1, 9, 5}));
}

// ---- Insertion and removal -----------------------------------------------------------------------

TEST(PtrArrayInsertAt, TableOfPositions) {
    // An index past the count is reduced to the count, and that happens after trailing nulls are
    // trimmed. For 1, 2, null, null at index 3 the count becomes 2 first, so the item lands at
    // index 2.
    struct Case {
        std::vector<int> start;
        std::int32_t index;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {{1, 2, 3}, 0, {9, 1, 2, 3}},
        {{1, 2, 3}, 1, {1, 9, 2, 3}},
        {{1, 2, 3}, 3, {1, 2, 3, 9}},
        {{1, 2, 3}, 10, {1, 2, 3, 9}},       // beyond the count: appended
        {{1, 2, 3, 4}, 2, {1, 2, 9, 3, 4}},  // full inline: grows to the heap
        {{1, 2, -1, -1}, 3, {1, 2, 9}},      // trailing nulls trimmed first
        {{1, 2, 3, 4, 5, 6, 7, 8}, 0, {9, 1, 2, 3, 4, 5, 6, 7, 8}},
        {{}, 5, {9}},
    };
    for (const Case& c : cases) {
        PtrArray a;
        Fill(&a, c.start);
        PtrArrayInsertAt(&a, c.index, P(9));
        EXPECT_EQ(Items(a), c.expected) << c.start.size() << " at " << c.index;
    }
}

// Removing by index moves the later items down by one and ignores an index outside the count,
// negative ones included. Removing by value takes out the first match only and returns its index,
// or -1 when there is none.
TEST(PtrArrayRemove, RemoveAtAndRemoveValue) {
    struct Case {
        std::vector<int> start;
        std::int32_t index;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {{1, 2, 3}, 0, {2, 3}},
        {{1, 2, 3}, 1, {1, 3}},
        {{1, 2, 3}, 2, {1, 2}},
        {{1, 2, 3}, 3, {1, 2, 3}},
        {{1, 2, 3}, -1, {1, 2, 3}},
        {{}, 0, {}},
        {{1, 2, 3, 4, 5, 6}, 0, {2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        PtrArray a;
        Fill(&a, c.start);
        PtrArrayRemoveAt(&a, c.index);
        EXPECT_EQ(Items(a), c.expected) << c.start.size() << " at " << c.index;
        // When count and capacity are equal there is no slot behind the last item, so nothing may
        // be read there.
        if (a.capacity > a.count) {
            EXPECT_EQ(a.items[a.count], nullptr);  // the freed slot is null
        }
    }

    PtrArray a;
    Fill(&a, {1, 2, 1, 3});
    EXPECT_EQ(PtrArrayRemoveValue(&a, P(1)), 0);  // the first of two
    EXPECT_EQ(Items(a), (std::vector<int>{2, 1, 3}));
    EXPECT_EQ(PtrArrayRemoveValue(&a, P(7)), -1);
    EXPECT_EQ(Items(a), (std::vector<int>{2, 1, 3}));
}

// The search covers the slots inside the count, nulls among them, so looking for null finds index
// 3 here. A negative start counts as 0, and a start at or past the count gives -1.
TEST(PtrArrayFindFrom, StartIndexAndAbsence) {
    PtrArray a;
    Fill(&a, {1, 2, 1, -1});
    struct Case {
        const void* p;
        std::int32_t start, expected;
    };
    const Case cases[] = {{P(1), 0, 0},   {P(1), 1, 2},  {P(1), 3, -1},   {P(2), 2, -1}, {P(1), 4, -1},
                          {P(1), 99, -1}, {P(2), -5, 1}, {nullptr, 0, 3}, {P(7), 0, -1}};
    for (const Case& c : cases) EXPECT_EQ(PtrArrayFindFrom(&a, c.p, c.start), c.expected) << c.start;
}

TEST(PtrArraySwap, ExchangesTwoItems) {
    PtrArray a;
    Fill(&a, {1, 2, 3});
    PtrArraySwap(&a, 0, 2);
    EXPECT_EQ(Items(a), (std::vector<int>{3, 2, 1}));
    // Swapping an item with itself must leave it in place.
    PtrArraySwap(&a, 1, 1);
    EXPECT_EQ(Items(a), (std::vector<int>{3, 2, 1}));
}

// ---- Unique adds ---------------------------------------------------------------------------------

TEST(PtrArrayUnique, AddUniqueRefusesNullAndDuplicates) {
    PtrArray a;
    Fill(&a, {1, 2});
    EXPECT_EQ(PtrArrayAddUnique(&a, nullptr), 0);
    EXPECT_EQ(PtrArrayAddUnique(&a, P(2)), 0);
    EXPECT_EQ(Items(a), (std::vector<int>{1, 2}));
    // The answer is 1 only when the item was really added. Null and an item already present give
    // 0.
    EXPECT_EQ(PtrArrayAddUnique(&a, P(3)), 1);
    EXPECT_EQ(Items(a), (std::vector<int>{1, 2, 3}));

    // Trailing nulls are trimmed even when nothing is added.
    Fill(&a, {1, -1, -1});
    EXPECT_EQ(PtrArrayAddUnique(&a, P(1)), 0);
    EXPECT_EQ(Items(a), (std::vector<int>{1}));
}

// Of the eight slots merged, 2 is already present, the two nulls are skipped and the second 3 is a
// duplicate by then. That leaves 3, 4, 5 and 6, so the answer is 4.
TEST(PtrArrayUnique, MergeUniqueCountsOnlyAddedItems) {
    PtrArray a, other;
    Fill(&a, {1, 2});
    Fill(&other, {2, -1, 3, 4, 3, 5, 6, -1});
    EXPECT_EQ(PtrArrayMergeUnique(&a, &other), 4);
    EXPECT_EQ(Items(a), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    // Each item is found in the array itself, so nothing is added.
    EXPECT_EQ(PtrArrayMergeUnique(&a, &a), 0);
    EXPECT_EQ(Items(a), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

// ---- Copy, append and move -----------------------------------------------------------------------

TEST(PtrArrayCopy, CopiesUpToTheLastNonNullItem) {
    // The copy ends at the source's last non-null item and fits the target's storage to that
    // length. Nulls in the count behind that item are not carried over, and a target that was on
    // the heap comes back inline for four items or fewer.
    struct Case {
        std::vector<int> source, target;
        std::vector<int> expected;
        bool isInline;
    };
    const Case cases[] = {
        {{1, 2, -1}, {}, {1, 2}, true},
        {{1, 2, 3, 4, 5, 6}, {}, {1, 2, 3, 4, 5, 6}, false},
        {{1, 2}, {7, 7, 7, 7, 7, 7, 7, 7}, {1, 2}, true},  // a heap target shrinks back inline
        {{-1, -1}, {7, 7}, {}, false},                     // nothing to copy: the target is emptied
        {{1, 2, 3, 4, 5, 6}, {7, 7, 7}, {1, 2, 3, 4, 5, 6}, false},
    };
    for (const Case& c : cases) {
        PtrArray source, target;
        Fill(&source, c.source);
        Fill(&target, c.target);
        PtrArrayCopy(&target, &source);
        EXPECT_EQ(Items(target), c.expected);
        // A source of nothing but nulls leaves the target without storage. Its items pointer is
        // null then, which IsInline reports as false.
        EXPECT_EQ(IsInline(target), c.isInline);
        for (std::int32_t i = target.count; i < target.capacity; ++i) EXPECT_EQ(target.items[i], nullptr);
        EXPECT_EQ(Items(source), c.source);  // the source is left as it was
    }

    PtrArray self;
    Fill(&self, {1, 2, -1});
    // Copying an array onto itself changes nothing. The trailing null would be gone if the copy
    // had really been made.
    PtrArrayCopy(&self, &self);
    EXPECT_EQ(Items(self), (std::vector<int>{1, 2, -1}));
}

TEST(PtrArrayCopy, CopyConstructorAndAssignmentMakeIndependentRecords) {
    // Three items stay in the inline slots and ten need a heap block, so both kinds of storage are
    // copied.
    for (int n : {3, 10}) {
        PtrArray source;
        for (int i = 0; i < n; ++i) PtrArrayPush(&source, P(i));
        PtrArray copy(source);
        EXPECT_EQ(Items(copy), Items(source));
        // A plain copy of the fields would leave the new record pointing into the source's slots
        // or sharing its heap block, which both destructors would then free.
        EXPECT_NE(copy.items, source.items);
        EXPECT_EQ(IsInline(copy), n <= 4);  // an inline copy points into its own slots
        copy.items[0] = P(40);
        EXPECT_EQ(source.items[0], P(0));

        PtrArray assigned;
        PtrArrayPush(&assigned, P(30));
        assigned = source;
        EXPECT_EQ(Items(assigned), Items(source));
        EXPECT_NE(assigned.items, source.items);
        // The reference names the same record, so the assignment has the same object on both
        // sides. It must notice that before it releases its own storage.
        PtrArray& alias = assigned;
        assigned = alias;  // self-assignment keeps the items
        EXPECT_EQ(Items(assigned), Items(source));
    }
}

// A heap block can change owner by handing over the pointer. Inline items live inside the source
// record, so they must be copied and the new record pointed at its own slots. In both cases the
// source ends up without storage.
TEST(PtrArrayCopy, MoveHandsOverTheHeapBlockOrCopiesInlineItems) {
    for (int n : {0, 3, 10}) {
        SCOPED_TRACE(n);
        const std::ptrdiff_t blocks = BlocksInUse();
        {
            PtrArray source;
            for (int i = 0; i < n; ++i) PtrArrayPush(&source, P(i));
            const std::vector<int> expected = Items(source);
            // The block's address is noted before the move, because the source no longer has it
            // afterwards.
            void** heapItems = n > 4 ? source.items : nullptr;

            PtrArray moved(std::move(source));
            EXPECT_EQ(Items(moved), expected);
            EXPECT_EQ(source.capacity, 0);
            EXPECT_EQ(source.count, 0);
            if (n > 4) {
                EXPECT_EQ(moved.items, heapItems);
            }
            if (n > 0 && n <= 4) {
                EXPECT_TRUE(IsInline(moved));
            }

            PtrArray target;
            // Six items put the target on the heap, so the assignment has a block of its own to
            // release before it takes over the moved one.
            for (int i = 0; i < 6; ++i) PtrArrayPush(&target, P(20 + i));  // its own block is freed
            target = std::move(moved);
            EXPECT_EQ(Items(target), expected);
            EXPECT_EQ(moved.capacity, 0);
            if (n > 0 && n <= 4) {
                EXPECT_TRUE(IsInline(target));
            }
        }
        // Read after the inner scope has closed, so the destructors of the three arrays, two of
        // them emptied by moves, have run.
        EXPECT_EQ(BlocksInUse(), blocks);  // nothing leaked, nothing freed twice
    }
}

// The target loses its trailing nulls first, then the other array is added up to its last non-null
// item with inner nulls kept. So 1, null, null and 3, null, 4, null give 1, 3, null, 4.
TEST(PtrArrayAppendArray, AppendsNonNullPrefixAfterTrimmedItems) {
    struct Case {
        std::vector<int> target, other;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {{1, 2}, {3, 4}, {1, 2, 3, 4}},
        {{1, -1, -1}, {3, -1, 4, -1}, {1, 3, -1, 4}},
        {{1, 2, 3}, {4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {{1, -1}, {-1, -1}, {1, -1}},  // other has no non-null item: nothing, not even the trim
        {{}, {5}, {5}},
    };
    for (const Case& c : cases) {
        PtrArray target, other;
        Fill(&target, c.target);
        Fill(&other, c.other);
        PtrArrayAppendArray(&target, &other);
        EXPECT_EQ(Items(target), c.expected);
    }

    PtrArray self;
    Fill(&self, {1, 2});
    // Appending an array to itself does nothing, so the items are not doubled.
    PtrArrayAppendArray(&self, &self);
    EXPECT_EQ(Items(self), (std::vector<int>{1, 2}));
}

// ---- SmallArray instances ------------------------------------------------------------------------

template <typename A>
class SmallArrayTyped : public testing::Test {};
using Instances = testing::Types<IntArray, DoubleArray>;
// Each typed test below runs once for IntArray and once for DoubleArray, with TypeParam as the
// array type.
TYPED_TEST_SUITE(SmallArrayTyped, Instances);

// The elements are turned into doubles so that one list of expected values serves both array
// types.
template <typename A>
std::vector<double> Values(const A& a) {
    std::vector<double> out;
    for (std::int32_t i = 0; i < a.count; ++i) out.push_back(static_cast<double>(a.data[i]));
    return out;
}

// Appends nine elements through the inline slots into the heap and then shrinks back. The element
// count falls from 9 to 4 and not to 3, since four inline slots are the smallest storage.
TYPED_TEST(SmallArrayTyped, AppendGrowsAndResizeShrinksBackInline) {
    TypeParam a;
    const std::ptrdiff_t blocks = BlocksInUse();
    std::vector<double> expected;
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(a.Append(i + 1), i);
        expected.push_back(i + 1);
        EXPECT_EQ(a.data == a.inlineSlots, i < 4) << i;
    }
    EXPECT_EQ(a.capacity, 13);  // 4 -> 8 -> 13
    EXPECT_EQ(Values(a), expected);
    // Two heap blocks were needed on the way, for 8 and for 13 elements. Only the last one may
    // still be in use.
    EXPECT_EQ(BlocksInUse(), blocks + 1);

    a.Resize(3);
    EXPECT_EQ(a.data, a.inlineSlots);
    EXPECT_EQ(a.capacity, 4);
    EXPECT_EQ(Values(a), (std::vector<double>{1, 2, 3, 0}));  // count clamps to the capacity
    EXPECT_EQ(BlocksInUse(), blocks);

    // Clear gives up the storage as well as the elements, so the capacity drops to 0.
    a.Clear();
    EXPECT_EQ(a.capacity, 0);
    EXPECT_EQ(a.count, 0);
}

// Access past the count makes the index valid: the storage grows if needed and the count becomes
// index + 1. An index inside the count changes neither, so index 1 in an array of two leaves the
// count at 2.
TYPED_TEST(SmallArrayTyped, AtWithGrowExtendsTheCount) {
    struct Case {
        int startCount;
        std::int32_t index;
        std::int32_t count;
        bool isInline;
    };
    const Case cases[] = {{0, 0, 1, true}, {0, 3, 4, true},  {0, 10, 11, false},
                          {2, 1, 2, true}, {6, 2, 6, false}, {6, 6, 7, false}};
    for (const Case& c : cases) {
        TypeParam a;
        for (int i = 0; i < c.startCount; ++i) a.Append(1);
        a.At(c.index) = 7;
        EXPECT_EQ(a.count, c.count) << c.index;
        EXPECT_GE(a.capacity, c.count);
        EXPECT_EQ(a.data == a.inlineSlots, c.isInline);
        EXPECT_EQ(a.Get(c.index), 7);
        // The elements skipped between the old count and the index must read 0. When the index lay
        // inside the count this loop does not run.
        for (std::int32_t i = c.startCount; i < c.index; ++i) EXPECT_EQ(a.Get(i), 0) << i;  // never used
    }
}

TYPED_TEST(SmallArrayTyped, CopyAndMoveKeepRecordsIndependent) {
    const std::ptrdiff_t blocks = BlocksInUse();
    // The sizes cover no storage, part of the inline slots, all four of them, and a heap block.
    for (int n : {0, 2, 4, 7}) {
        SCOPED_TRACE(n);
        TypeParam source;
        for (int i = 0; i < n; ++i) source.Append(i + 1);
        const std::vector<double> expected = Values(source);

        TypeParam copy(source);
        EXPECT_EQ(Values(copy), expected);
        if (n > 0) {
            EXPECT_NE(copy.data, source.data);
            EXPECT_EQ(copy.data == copy.inlineSlots, n <= 4);
            // Writing to the copy must not show in the source, which it would if the two shared
            // storage.
            copy.Set(0, 99);
            EXPECT_EQ(source.Get(0), 1);
        }

        TypeParam assigned;
        // Twelve elements put this array on the heap first, so the assignment also has to deal
        // with a larger block than the source needs.
        for (int i = 0; i < 12; ++i) assigned.Append(50);
        assigned = source;
        EXPECT_EQ(Values(assigned), expected);
        TypeParam& alias = assigned;
        assigned = alias;
        EXPECT_EQ(Values(assigned), expected);

        TypeParam moved(std::move(assigned));
        EXPECT_EQ(Values(moved), expected);
        EXPECT_EQ(assigned.capacity, 0);
        if (n > 0 && n <= 4) {
            // A moved array of up to four elements must point at its own slots. Pointing at those
            // of the source would leave it dangling once the source is gone.
            EXPECT_EQ(moved.data, moved.inlineSlots);
        }
        TypeParam target;
        target.Append(5);
        target = std::move(moved);
        EXPECT_EQ(Values(target), expected);
    }
    // Read when the arrays of each round have been destroyed, so a lost block would show up as a
    // difference.
    EXPECT_EQ(BlocksInUse(), blocks);
}

TYPED_TEST(SmallArrayTyped, AppendOfOwnElementSurvivesGrowth) {
    TypeParam a;
    for (int i = 0; i < 8; ++i) a.Append(i + 1);
    ASSERT_EQ(a.count, a.capacity);  // the next append grows the heap block
    // The argument refers to an element in the block that this append replaces. Its value has to
    // be read before the old block is released.
    a.Append(a.data[0]);
    // Shifting the elements up overwrites slot 8 with the 8 from slot 7. The value 1 must have
    // been read before the shift, otherwise 8 would be inserted at the front.
    a.InsertAt(0, a.data[8]);
    EXPECT_EQ(Values(a), (std::vector<double>{1, 1, 2, 3, 4, 5, 6, 7, 8, 1}));
}

TEST(DoubleArrayOps, InsertRemoveAndReverseTables) {
    // An index past the count appends. The first index for an empty array makes it take storage.
    struct Insert {
        std::vector<double> start;
        std::int32_t index;
        std::vector<double> expected;
    };
    const Insert inserts[] = {
        {{1, 2, 3}, 0, {9, 1, 2, 3}},
        {{1, 2, 3}, 2, {1, 2, 9, 3}},
        {{1, 2, 3}, 3, {1, 2, 3, 9}},
        {{1, 2, 3}, 8, {1, 2, 3, 9}},
        {{1, 2, 3, 4}, 1, {1, 9, 2, 3, 4}},  // full inline: grows while shifting
        {{}, 0, {9}},
    };
    for (const Insert& c : inserts) {
        DoubleArray a;
        for (double v : c.start) DoubleArrayAppend(&a, v);
        DoubleArrayInsertAt(&a, c.index, 9);
        EXPECT_EQ(Values(a), c.expected) << c.index;
    }

    // Removal outside the count, at 3 of three elements or at -1, leaves the array as it is.
    struct Remove {
        std::vector<double> start;
        std::int32_t index;
        std::vector<double> expected;
    };
    const Remove removes[] = {
        {{1, 2, 3}, 0, {2, 3}},
        {{1, 2, 3}, 2, {1, 2}},
        {{1, 2, 3}, 3, {1, 2, 3}},
        {{1, 2, 3}, -1, {1, 2, 3}},
        {{1, 2, 3, 4, 5, 6}, 4, {1, 2, 3, 4, 6}},
    };
    for (const Remove& c : removes) {
        DoubleArray a;
        for (double v : c.start) DoubleArrayAppend(&a, v);
        DoubleArrayRemoveAt(&a, c.index);
        EXPECT_EQ(Values(a), c.expected) << c.index;
        // The vacated element reads as never used when the count is extended again.
        if (c.expected.size() < c.start.size()) {
            // Reading at the former last index extends the count by one again. After removing from
            // 1, 2, 3 that is index 2, and it must give 0 and not the old 3.
            EXPECT_EQ(DoubleArrayAt(&a, static_cast<std::int32_t>(c.start.size()) - 1), 0.0);
        }
    }

    // The lengths cover nothing to swap, an even number, and odd numbers whose middle element
    // stays where it is.
    const std::vector<std::vector<double>> reversals = {{}, {1}, {1, 2}, {1, 2, 3}, {1, 2, 3, 4, 5, 6, 7}};
    for (const std::vector<double>& values : reversals) {
        DoubleArray a;
        for (double v : values) DoubleArrayAppend(&a, v);
        DoubleArrayReverse(&a);
        EXPECT_EQ(Values(a), std::vector<double>(values.rbegin(), values.rend()));
    }
}

TEST(DoubleArrayOps, NamedOperationsOfTheRow) {
    DoubleArray a;
    // Init with a size reserves room for it but leaves the count at 0.
    DoubleArrayInit(&a, 6);
    EXPECT_EQ(a.capacity, 6);
    EXPECT_EQ(DoubleArrayCount(&a), 0);
    EXPECT_EQ(DoubleArrayAt(&a, 10), 0.0);  // at-with-grow on an empty array
    EXPECT_EQ(DoubleArrayCount(&a), 11);
    DoubleArraySet(&a, 10, 2.5);
    EXPECT_EQ(DoubleArrayGet(&a, 10), 2.5);
    EXPECT_EQ(DoubleArrayData(&a)[10], 2.5);
    DoubleArrayGrow(&a, 40);
    // Grow applies the factor to the size asked for: 40 * 1.5 = 60. Resize would have given
    // exactly 40.
    EXPECT_EQ(a.capacity, 60);
    // The count was 11 and is cut to the new capacity of 5.
    DoubleArrayResize(&a, 5);
    EXPECT_EQ(DoubleArrayCount(&a), 5);
    DoubleArrayInit(&a);  // releases the block
    EXPECT_EQ(a.capacity, 0);
    EXPECT_EQ(DoubleArrayData(&a), nullptr);
    DoubleArrayAppend(&a, 1);
    DoubleArrayClear(&a);
    EXPECT_EQ(DoubleArrayCount(&a), 0);
}

TEST(IntArrayOps, NamedOperationsOfTheRow) {
    const std::ptrdiff_t blocks = BlocksInUse();
    {
        IntArray a;
        IntArrayInit(&a, 2);
        // Two elements were asked for, but the storage starts at the four inline slots.
        EXPECT_EQ(a.capacity, 4);
        // Index 5 lies past the inline slots, so this moves the array to the heap and sets the
        // count to 6. The element reference returned is valid only until the storage changes
        // again.
        IntArrayAt(&a, 5) = 6;
        EXPECT_EQ(IntArrayCount(&a), 6);
        IntArraySet(&a, 0, -1);
        *IntArrayElementAddress(&a, 1) = -2;
        EXPECT_EQ(IntArrayGet(&a, 0), -1);
        EXPECT_EQ(IntArrayGet(&a, 1), -2);
        // The result is the index of the new element, which equals the count before the append.
        EXPECT_EQ(IntArrayAppend(&a, 7), 6);
        IntArrayRemoveAt(&a, 0);
        EXPECT_EQ(IntArrayGet(&a, 0), -2);
        EXPECT_EQ(IntArrayCount(&a), 6);

        IntArray b;
        IntArrayCopy(&b, &a);
        EXPECT_EQ(Values(b), Values(a));
        IntArrayGrow(&b, 20);
        EXPECT_EQ(b.capacity, 30);
        // Size 0 releases the heap block, so the block count checked at the end does not depend on
        // the destructor for this array.
        IntArrayResize(&b, 0);
        EXPECT_EQ(b.capacity, 0);
        IntArrayClear(&a);
        EXPECT_EQ(IntArrayCount(&a), 0);
    }
    EXPECT_EQ(BlocksInUse(), blocks);
}

}  // namespace
}  // namespace drafter
