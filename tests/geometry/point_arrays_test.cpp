// Point2Array and Point3Array: the point instances of the small-buffer array keep whole points through
// growth, shrinking, shifting and copying, and start from the origin.
#include "geometry/point_arrays.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/memory.h"
#include "foundation/pool.h"

namespace drafter {
namespace {

// A point whose coordinates all differ, so that a shift by a wrong number of bytes shows.
Point3 P3(int i) {
    // For i = 3 this gives (3.25, -3.5, 30.125). The fractions are exact in binary, so a copied
    // point can be compared with ==. Truncating x gives i back for i >= 0, which Tag relies on.
    return Point3(i + 0.25, -i - 0.5, i * 10.0 + 0.125);
}

// Index k of the point P3(k) held, -1 for the origin, -2 for anything else.
int Tag(const Point3& p) {
    // The origin must be recognised first: its x truncates to 0, and P3(0) is (0.25, -0.5, 0.125),
    // so it would otherwise come out as -2.
    if (p.x == 0 && p.y == 0 && p.z == 0) return -1;
    const int k = static_cast<int>(p.x);
    const Point3 q = P3(k);
    return q.x == p.x && q.y == p.y && q.z == p.z ? k : -2;
}

std::vector<int> Tags(const Point3Array& a) {
    std::vector<int> out;
    for (std::int32_t i = 0; i < Point3ArrayCount(&a); ++i) out.push_back(Tag(Point3ArrayGet(&a, i)));
    return out;
}

// A negative tag appends the origin, so the lists Tags returns can be fed back in here, apart from
// -2, which has no point of its own.
void Fill(Point3Array* a, const std::vector<int>& tags) {
    Point3ArrayInit(a);
    for (int t : tags) Point3ArrayAppend(a, t < 0 ? Point3() : P3(t));
}

// The pool is shared by the whole process, so the tests compare this count with one taken earlier
// and don't expect a fixed number.
std::ptrdiff_t BlocksInUse() {
    DefaultPoolInit();
    return PoolCount(DefaultPool());
}

TEST(Point3ArrayStorage, StartsAtTheOriginAndGrowsThroughTheHeapAndBack) {
    Point3Array a;
    for (const Point3& p : a.inlineSlots) EXPECT_EQ(Tag(p), -1);  // made by the point constructor
    // Asking for index 2 is enough to make the count 3. These three origin points are the leading
    // -1 entries in the table below.
    EXPECT_EQ(Tag(Point3ArrayAt(&a, 2)), -1);
    EXPECT_EQ(Point3ArrayCount(&a), 3);

    const std::ptrdiff_t blocks = BlocksInUse();
    struct Step {
        std::int32_t resize;  // 0: append up to `points`
        int points;
        std::int32_t capacity;
        bool isInline;
        std::vector<int> tags;
    };
    // The rows build on each other, so their order matters. Growth reserves about half as much
    // again (9 gives 9 + 4 = 13), except that the step to 5 points lands on 8. Resizing to 6 is
    // exact, and resizing to 2 falls back to the four inline slots.
    const Step steps[] = {
        {0, 4, 4, true, {-1, -1, -1, 3}},
        {0, 5, 8, false, {-1, -1, -1, 3, 4}},
        {0, 9, 13, false, {-1, -1, -1, 3, 4, 5, 6, 7, 8}},
        {6, 0, 6, false, {-1, -1, -1, 3, 4, 5}},
        {2, 0, 4, true, {-1, -1, -1, -1}},  // back inline: points 2 and 3 dropped, count clamped to 4
    };
    for (const Step& s : steps) {
        if (s.resize) {
            Point3ArrayResize(&a, s.resize);
        } else {
            while (Point3ArrayCount(&a) < s.points) Point3ArrayAppend(&a, P3(Point3ArrayCount(&a)));
        }
        EXPECT_EQ(a.capacity, s.capacity);
        EXPECT_EQ(a.data == a.inlineSlots, s.isInline);
        EXPECT_EQ(Tags(a), s.tags);
    }
    // The array is still alive but inline again, so an equal count shows that growing and
    // shrinking gave back each heap block they took.
    EXPECT_EQ(BlocksInUse(), blocks);
}

TEST(Point3ArrayStorage, DestructorAndClearFreeTheBlock) {
    const std::ptrdiff_t blocks = BlocksInUse();
    {
        Point3Array a;
        // Ten points exceed the four inline slots, so this takes one block.
        Point3ArrayInit(&a, 10);
        EXPECT_EQ(BlocksInUse(), blocks + 1);
        Point3ArrayClear(&a);
        EXPECT_EQ(BlocksInUse(), blocks);
        // A cleared array can be used again: index 7 needs eight slots and so a new block, which
        // the destructor has to free at the closing brace.
        Point3ArrayAt(&a, 7) = P3(7);
    }
    EXPECT_EQ(BlocksInUse(), blocks);
}

TEST(Point3ArrayEdit, InsertRemoveAndReverseShiftWholePoints) {
    struct Case {
        const char* name;
        std::vector<int> start;
        void (*edit)(Point3Array*);
        std::vector<int> expected;
    };
    // The lambdas capture nothing, so they convert to plain function pointers. Inserting into four
    // full slots moves the array to the heap in mid-edit; an insert index past the count appends,
    // while a removal index equal to the count changes nothing.
    const Case cases[] = {
        {"insert at 0", {1, 2, 3}, [](Point3Array* a) { Point3ArrayInsertAt(a, 0, P3(9)); }, {9, 1, 2, 3}},
        {"insert in a full inline array",
         {1, 2, 3, 4},
         [](Point3Array* a) { Point3ArrayInsertAt(a, 2, P3(9)); },
         {1, 2, 9, 3, 4}},
        {"insert beyond the count",
         {1, 2},
         [](Point3Array* a) { Point3ArrayInsertAt(a, 7, P3(9)); },
         {1, 2, 9}},
        {"remove the first",
         {1, 2, 3, 4, 5, 6},
         [](Point3Array* a) { Point3ArrayRemoveAt(a, 0); },
         {2, 3, 4, 5, 6}},
        {"remove the last", {1, 2, 3}, [](Point3Array* a) { Point3ArrayRemoveAt(a, 2); }, {1, 2}},
        {"remove beyond the count", {1, 2, 3}, [](Point3Array* a) { Point3ArrayRemoveAt(a, 3); }, {1, 2, 3}},
        {"reverse odd", {1, 2, 3, 4, 5}, [](Point3Array* a) { Point3ArrayReverse(a); }, {5, 4, 3, 2, 1}},
        {"reverse even", {1, 2, 3, 4}, [](Point3Array* a) { Point3ArrayReverse(a); }, {4, 3, 2, 1}},
        {"reverse one", {1}, [](Point3Array* a) { Point3ArrayReverse(a); }, {1}},
    };
    for (const Case& c : cases) {
        Point3Array a;
        Fill(&a, c.start);
        c.edit(&a);
        EXPECT_EQ(Tags(a), c.expected) << c.name;
    }
}

TEST(Point3ArrayCopy, AssignAndCopyConstructMakeIndependentArrays) {
    // The sizes cover an empty source, one that fits inline and one on the heap.
    for (int n : {0, 3, 7}) {
        SCOPED_TRACE(n);
        Point3Array source;
        std::vector<int> tags;
        for (int i = 0; i < n; ++i) tags.push_back(i + 1);
        Fill(&source, tags);

        Point3Array target;
        // Ten points beforehand mean that the assignment has to lower the count as well as copy.
        Fill(&target, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
        Point3ArrayAssign(&target, &source);
        EXPECT_EQ(Tags(target), tags);
        Point3ArrayAssign(&target, &target);
        EXPECT_EQ(Tags(target), tags);

        Point3Array copy(source);
        EXPECT_EQ(Tags(copy), tags);
        if (n > 0) {
            Point3ArraySet(&copy, 0, P3(20));
            EXPECT_EQ(Tag(Point3ArrayGet(&source, 0)), 1);
            // A small copy must point at its own inline slots; pointing at those of the source
            // would make the write above show up there.
            EXPECT_EQ(copy.data == copy.inlineSlots, n <= 4);
        }

        Point3Array moved(std::move(copy));
        EXPECT_EQ(Point3ArrayCount(&copy), 0);
        if (n > 0) {
            Point3 out;
            Point3ArrayGet(&moved, 0, &out);
            // Tag 20 was written to the copy alone, so it proves the points came from there.
            EXPECT_EQ(Tag(out), 20);
            EXPECT_EQ(Point3ArrayData(&moved), &Point3ArrayAt(&moved, 0));
        }
    }
}

TEST(Point2ArrayOps, AtGrowsAndResizeKeepsThePoints) {
    Point2Array a;
    // Index 5 gives count 6 and capacity 6 + 3 = 9. Slots 0 to 4, skipped by this write, must read
    // as the origin.
    Point2ArrayAt(&a, 5) = Point2(5.5, -5.5);
    EXPECT_EQ(a.count, 6);
    EXPECT_EQ(a.capacity, 9);
    for (std::int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(a.data[i].x, 0.0);
        EXPECT_EQ(a.data[i].y, 0.0);
        Point2ArrayAt(&a, i) = Point2(i + 0.5, -i - 0.5);
    }
    Point2ArrayGrow(&a, 20);
    EXPECT_EQ(a.capacity, 30);
    Point2ArrayResize(&a, 3);
    EXPECT_EQ(a.data, a.inlineSlots);
    // Going back inline sets the count to all four slots. Slot 3 held (3.5, -3.5) before and must
    // now be the origin.
    EXPECT_EQ(a.count, 4);
    for (std::int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(a.data[i].x, i + 0.5);
        EXPECT_EQ(a.data[i].y, -i - 0.5);
    }
    EXPECT_EQ(a.data[3].x, 0.0);
    Point2ArrayResize(&a, 0);
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(a.capacity, 0);
}

}  // namespace
}  // namespace drafter
