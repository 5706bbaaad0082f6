// The hit list: inline records, growth to the heap in blocks of four, an allocation that fails, the
// out-of-range answer, the stable sort and the parameter exchange.
#include "modelling/kernel/hit_list.h"

#include <gtest/gtest.h>

#include "modelling/kernel/kernel.h"

namespace drafter {
namespace hit_list_test {

// Appends hits with parameters 0, 1, 2, ...
void Fill(HitList* list, int n) {
    for (int i = 0; i < n; ++i) {
        const std::int32_t extra[2] = {i, -i};
        ASSERT_EQ(kModelOk, HitListAppend(list, Point3(i, 0, 0), i, 10 + i, extra, nullptr));
    }
}

TEST(HitList, GrowsInBlocksOfFourAndKeepsEveryHit) {
    struct Row {
        int hits;
        bool onHeap;
    };
    for (const Row row :
         {Row{0, false}, Row{4, false}, Row{5, true}, Row{8, true}, Row{9, true}, Row{23, true}}) {
        SCOPED_TRACE(row.hits);
        HitList list;
        Fill(&list, row.hits);
        EXPECT_EQ(row.hits, list.count);
        EXPECT_EQ(row.onHeap, list.items != list.inlineRecords);
        for (int i = 0; i < row.hits; ++i) {
            const HitRecord* r = HitListAt(&list, i);
            EXPECT_EQ(i, r->point.x);
            EXPECT_EQ(i, r->paramThis);
            EXPECT_EQ(10 + i, r->paramOther);
            EXPECT_EQ(i, r->extraThis[0]);
            EXPECT_EQ(-i, r->extraThis[1]);
            EXPECT_EQ(0, r->extraOther[0]);
        }
        // Out of range: the first record of the storage (a fresh one for an empty list).
        EXPECT_EQ(&list.items[0], HitListAt(&list, row.hits));
        EXPECT_EQ(&list.items[0], HitListAt(&list, -1));
        if (row.hits == 0) {
            EXPECT_EQ(kHitUnset, HitListAt(&list, 0)->paramThis);
        }
        HitListClear(&list);
        EXPECT_EQ(0, list.count);
        EXPECT_EQ(list.inlineRecords, list.items);
    }
}

TEST(HitList, AnAppendWithoutMemoryAppendsNothingAndMarksTheList) {
    for (int start : {4, 8}) {
        SCOPED_TRACE(start);
        HitList list;
        Fill(&list, start);
        HitListFailAllocations(1);
        EXPECT_EQ(kModelNoMemory, HitListAppend(&list, Point3(), 99, 99));
        EXPECT_EQ(start, list.count);
        EXPECT_EQ(1, HitListFailed(&list));
        for (int i = 0; i < start; ++i) EXPECT_EQ(i, HitListAt(&list, i)->paramThis);
        // The next append gets its block.
        EXPECT_EQ(kModelOk, HitListAppend(&list, Point3(), 42, 0));
        EXPECT_EQ(42, HitListAt(&list, start)->paramThis);
        HitListFree(&list);
        HitListInit(&list);
        EXPECT_EQ(0, HitListFailed(&list));
    }
    HitListFailAllocations(0);
}

TEST(HitList, SortIsStableOnEitherKeyAndSwapExchangesParametersWithExtras) {
    HitList list;
    const double keys[][2] = {{3, 0}, {1, 5}, {3, 1}, {0, 5}, {1, 2}, {3, 2}};
    for (int i = 0; i < 6; ++i) {
        const std::int32_t tag[2] = {i, 0};
        const std::int32_t other[2] = {100 + i, 1};
        HitListAppend(&list, Point3(), keys[i][0], keys[i][1], tag, other);
    }
    HitListSort(&list, 1);
    const int byThis[] = {3, 1, 4, 0, 2, 5};  // equal keys keep their order
    for (int i = 0; i < 6; ++i) EXPECT_EQ(byThis[i], HitListAt(&list, i)->extraThis[0]) << i;
    HitListSort(&list, 0);
    const int byOther[] = {0, 2, 4, 5, 3, 1};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(byOther[i], HitListAt(&list, i)->extraThis[0]) << i;
    HitListSwapParams(&list, 1, 2);
    const HitRecord* r = HitListAt(&list, 1);
    EXPECT_EQ(1, r->paramThis);  // was the other parameter of hit 2
    EXPECT_EQ(3, r->paramOther);
    EXPECT_EQ(102, r->extraThis[0]);
    EXPECT_EQ(2, r->extraOther[0]);
    EXPECT_EQ(100, HitListAt(&list, 0)->extraOther[0]);  // outside the range: unchanged
}

}  // namespace hit_list_test
}  // namespace drafter
