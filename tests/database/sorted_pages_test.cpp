// Tests of sorted pointer pages (insert, grow, split, search) and of progress steps.
#include "database/filing/sorted_pages.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/memory.h"

namespace drafter {
namespace sorted_pages_test {

// Items are addresses of ints; keys are ints.
int CompareInts(const void* item, const void* key) {
    // The answer places the key relative to the item: item 30 with key 20 gives -1, because the
    // key lies before the item. With the signs swapped a search would go to the wrong half.
    const int a = *static_cast<const int*>(item);
    const int b = *static_cast<const int*>(key);
    return a > b ? -1 : a == b ? 0 : 1;
}
int g_badAnswer = 2;
int CompareBadly(const void*, const void*) {
    return g_badAnswer;
}

// A page of the given values (array of exactly the values' count).
struct PageOf {
    explicit PageOf(const std::vector<int>& v) : values(v) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            // Growing a full page by one leaves no spare slot, so capacity equals count and the
            // next insert must split or grow. The page holds pointers into this object's own
            // vector, which therefore must not be resized while the page is in use.
            EXPECT_EQ(0, SortedPtrPageInsertGrow(&page, static_cast<std::int32_t>(i), &values[i], 1));
        }
    }
    std::vector<int> Values(const SortedPtrPage* p) const {
        std::vector<int> out;
        for (std::int32_t i = 0; i < p->count; ++i) out.push_back(*static_cast<int*>(p->items[i]));
        return out;
    }
    std::vector<int> values;
    SortedPtrPage page;
};

struct SplitCase {
    std::vector<int> before;
    std::int32_t index;
    std::vector<int> kept;
    std::vector<int> moved;
};

// The page keeps count / 2 items and moves the rest. An index up to that half stays in the kept
// page, a larger one goes to the new page less the half: with five items the half is 2, so index 2
// gives {10, 20, 99}, while index 3 becomes 1 and lands between 30 and 40.
TEST(SortedPtrPageTest, SplitKeepsTheLowerHalfAndPlacesTheItem) {
    // The inserted item is 99.
    const SplitCase cases[] = {
        {{10, 20, 30, 40, 50}, 3, {10, 20}, {30, 99, 40, 50}},
        {{10, 20, 30, 40, 50}, 2, {10, 20, 99}, {30, 40, 50}},
        {{10, 20, 30, 40, 50}, 0, {99, 10, 20}, {30, 40, 50}},
        {{10, 20, 30, 40, 50}, 5, {10, 20}, {30, 40, 50, 99}},
        {{10, 20, 30, 40}, 3, {10, 20}, {30, 99, 40}},
        {{10}, 1, {}, {10, 99}},
    };
    for (const SplitCase& c : cases) {
        PageOf p(c.before);
        ASSERT_EQ(p.page.count, p.page.capacity);
        int item = 99;
        SortedPtrPage* split = nullptr;
        ASSERT_EQ(0, SortedPtrPageInsertSplit(&p.page, &split, c.index, &item, 8));
        ASSERT_NE(nullptr, split);
        EXPECT_EQ(c.kept, p.Values(&p.page)) << c.index;
        EXPECT_EQ(c.moved, p.Values(split)) << c.index;
        EXPECT_EQ(8, split->capacity);
        delete split;
    }
}

TEST(SortedPtrPageTest, InsertsWithRoomNeitherSplitNorGrow) {
    PageOf p({10, 30});
    int a = 20;
    // The non-null start value shows that an insert with room sets the split pointer to null
    // instead of leaving it as it was.
    SortedPtrPage* split = reinterpret_cast<SortedPtrPage*>(&a);
    ASSERT_EQ(0, SortedPtrPageInsertGrow(&p.page, 1, &a, 10));  // full: grows by 10
    EXPECT_EQ(12, p.page.capacity);
    int b = 40;
    ASSERT_EQ(0, SortedPtrPageInsertSplit(&p.page, &split, 3, &b, 4));
    EXPECT_EQ(nullptr, split);
    EXPECT_EQ((std::vector<int>{10, 20, 30, 40}), p.Values(&p.page));
    // A split with a capacity too small for its half still holds the half and the item.
    PageOf q({1, 2, 3, 4, 5, 6});
    int c = 7;
    // Six items split into three and three, and index 6 becomes 3 in the new page, so four slots
    // are needed though one is asked for.
    ASSERT_EQ(0, SortedPtrPageInsertSplit(&q.page, &split, 6, &c, 1));
    ASSERT_NE(nullptr, split);
    EXPECT_EQ((std::vector<int>{4, 5, 6, 7}), q.Values(split));
    delete split;
}

struct SearchCase {
    std::vector<int> values;
    int key;
    std::int32_t index;
    bool found;
};

// The search answers the index of the last item not greater than the key, or -1 when there is
// none: 35 among 10 to 50 gives 2, the position of 30. The index alone does not tell a hit from a
// near miss; the find does, by giving null unless an item equals the key.
TEST(SortedPtrPageTest, SearchAndFind) {
    const SearchCase cases[] = {
        {{}, 5, -1, false},
        {{10}, 5, -1, false},
        {{10}, 10, 0, true},
        {{10}, 15, 0, false},
        {{10, 20, 30, 40, 50}, 5, -1, false},
        {{10, 20, 30, 40, 50}, 10, 0, true},
        {{10, 20, 30, 40, 50}, 15, 0, false},
        {{10, 20, 30, 40, 50}, 30, 2, true},
        {{10, 20, 30, 40, 50}, 35, 2, false},
        {{10, 20, 30, 40, 50}, 50, 4, true},
        {{10, 20, 30, 40, 50}, 99, 4, false},
        {{10, 20}, 20, 1, true},
        {{10, 20}, 11, 0, false},
        {{10, 20, 30, 40}, 40, 3, true},
        {{10, 20, 30, 40}, 25, 1, false},
    };
    for (const SearchCase& c : cases) {
        PageOf p(c.values);
        EXPECT_EQ(c.index, SortedPtrPageSearch(&p.page, &c.key, &CompareInts)) << c.key;
        void* found = SortedPtrPageFind(&p.page, &c.key, &CompareInts);
        if (c.found) {
            ASSERT_NE(nullptr, found) << c.key;
            EXPECT_EQ(c.key, *static_cast<int*>(found));
        } else {
            EXPECT_EQ(nullptr, found) << c.key;
        }
    }
}

TEST(SortedPtrPageDeathTest, AComparisonAnsweringAnythingElseIsFatal) {
    int key = 1;
    for (int answer : {2, -2}) {
        g_badAnswer = answer;
        PageOf p({1, 2, 3});
        // The call runs in a child process, so its exit does not end the test run, and the empty
        // pattern accepts whatever goes to stderr.
        EXPECT_EXIT(SortedPtrPageSearch(&p.page, &key, &CompareBadly), testing::ExitedWithCode(1), "");
        EXPECT_EXIT(SortedPtrPageFind(&p.page, &key, &CompareBadly), testing::ExitedWithCode(1), "");
    }
}

TEST(SortedPtrPageDeathTest, InsertAtWithoutRoomIsFatal) {
    PageOf p({1, 2});
    int item = 3;
    EXPECT_EXIT(SortedPtrPageInsertAt(&p.page, 2, &item), testing::ExitedWithCode(1), "");
}

// A page class of its own: split pages are made of the same class.
class CountedPage : public SortedPtrPage {
public:
    SortedPtrPage* NewPage() const override {
        // The count rises before the failure is decided, so a refused request counts too; one
        // failed and one successful split make 2.
        ++made;
        return failNew ? nullptr : new CountedPage();
    }
    static int made;
    static bool failNew;
};
int CountedPage::made = 0;
bool CountedPage::failNew = false;

TEST(SortedPtrPageTest, SplitPagesComeFromThePagesOwnOperation) {
    CountedPage page;
    std::vector<int> values{1, 2};
    SortedPtrPageInsertGrow(&page, 0, &values[0], 2);
    SortedPtrPageInsertGrow(&page, 1, &values[1], 2);
    int item = 3;
    SortedPtrPage* split = nullptr;
    CountedPage::failNew = true;
    // A refused page must leave the source page as it was, because the same insert is repeated
    // below and has to start from both items.
    EXPECT_EQ(6, SortedPtrPageInsertSplit(&page, &split, 2, &item, 4));
    EXPECT_EQ(nullptr, split);
    EXPECT_EQ(2, page.count);
    CountedPage::failNew = false;
    ASSERT_EQ(0, SortedPtrPageInsertSplit(&page, &split, 2, &item, 4));
    EXPECT_EQ(2, CountedPage::made);
    EXPECT_EQ((std::vector<int>{2, 3}),
              std::vector<int>({*static_cast<int*>(split->items[0]), *static_cast<int*>(split->items[1])}));
    delete split;
}

// ---- Progress
// ----------------------------------------------------------------------------------------------

std::vector<int> g_shown;
void RecordShown(int percent) {
    g_shown.push_back(percent);
}

// Three steps of 10 out of 30 give 1000 / 30 = 33, then 66, and then 99 instead of 100 once the
// total is reached. A fourth step goes past the total and still shows 99.
TEST(ProgressStepTest, ShowsPercentBelowTheTotalAnd99FromIt) {
    g_shown.clear();
    const ProgressShowHook previous = ProgressShowHookSet(&RecordShown);
    ProgressRecord progress;
    EXPECT_EQ(1, progress.first);
    progress.total = 30;
    progress.step = 10;
    progress.sinceShow = 17;
    ProgressStep(&progress);
    EXPECT_EQ(0, progress.sinceShow);
    EXPECT_EQ(10, progress.done);
    ProgressStep(&progress);
    ProgressStep(&progress);  // done reaches the total
    ProgressStep(&progress);
    EXPECT_EQ((std::vector<int>{33, 66, 99, 99}), g_shown);
    // Large values do not overflow the percentage.
    g_shown.clear();
    ProgressRecord big;
    big.total = 2000000000;
    // The product 1999999999 * 100 does not fit in 32 bits; computed wider, the quotient 99.99 is
    // cut to 99.
    big.step = 1999999999;
    ProgressStep(&big);
    EXPECT_EQ((std::vector<int>{99}), g_shown);
    ProgressShowHookSet(previous);
    ProgressStep(&big);  // no hook: nothing shown
    EXPECT_EQ(1u, g_shown.size());
}

}  // namespace sorted_pages_test
}  // namespace drafter
