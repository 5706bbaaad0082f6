/*
 * Tests a matrix of integers reached through a table of row pointers: how it is sized, copied and
 * cleared. A matrix built with no rows or a negative row count, or one that has been cleared, has
 * a null row table, so that pointer is checked as well as the sizes. Copies are compared by row
 * address as well as by cell, which tells a real copy from shared rows.
 */
#include "foundation/int_matrix.h"

#include <gtest/gtest.h>

namespace drafter {
namespace {

TEST(IntMatrixTest, SizesZeroFilledRowsAndKeepsColumnsWithoutRows) {
    IntMatrix m(3, 4);
    ASSERT_EQ(3, m.Rows());
    ASSERT_EQ(4, m.Columns());
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(0, m.Row(r)[c]);

    IntMatrix none(0, 5);
    EXPECT_EQ(nullptr, none.RowTable());
    EXPECT_EQ(5, none.Columns());
    IntMatrix negative(-2, 3);
    EXPECT_EQ(nullptr, negative.RowTable());

    IntMatrix empty;
    EXPECT_EQ(0, empty.Rows());
    EXPECT_EQ(nullptr, empty.RowTable());
}

TEST(IntMatrixTest, AssignMakesAnIndependentCopyAndSelfAssignChangesNothing) {
    IntMatrix source(3, 4);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) source.Row(r)[c] = r * 10 + c;
    IntMatrix target(2, 2);
    target.Row(1)[1] = 99;
    target.IntMatrixAssign(source);
    ASSERT_EQ(3, target.Rows());
    ASSERT_EQ(4, target.Columns());
    EXPECT_NE(source.RowTable(), target.RowTable());
    for (int r = 0; r < 3; ++r) {
        EXPECT_NE(source.Row(r), target.Row(r));
        for (int c = 0; c < 4; ++c) EXPECT_EQ(r * 10 + c, target.Row(r)[c]);
    }
    // This cell held 2 * 10 + 3 = 23 when it was copied. A target sharing rows with the source
    // would now read -1.
    source.Row(2)[3] = -1;
    EXPECT_EQ(23, target.Row(2)[3]);

    std::int32_t* const* table = target.RowTable();
    target.IntMatrixAssign(target);
    EXPECT_EQ(table, target.RowTable());
    EXPECT_EQ(23, target.Row(2)[3]);

    IntMatrix empty;
    target.IntMatrixAssign(empty);
    EXPECT_EQ(0, target.Rows());
    EXPECT_EQ(nullptr, target.RowTable());
}

TEST(IntMatrixTest, ClearTwiceIsHarmless) {
    IntMatrix m(2, 3);
    m.IntMatrixClear();
    EXPECT_EQ(0, m.Rows());
    EXPECT_EQ(0, m.Columns());
    EXPECT_EQ(nullptr, m.RowTable());
    m.IntMatrixClear();
    EXPECT_EQ(nullptr, m.RowTable());
}

}  // namespace
}  // namespace drafter
