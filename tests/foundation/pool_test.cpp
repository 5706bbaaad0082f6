// Pool allocator: which page kind serves a request, the layout of variable blocks (splits, reuse,
// merging), resizing of every block kind, page and fixed sizes, committed bytes with floor and ceiling,
// shrinking, preallocation, pool creation and the shared fixed-size pool.
#include "foundation/pool.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "platform/region.h"
#include "platform/sanitizer.h"
#include "pool_test_support.h"

namespace drafter::pooltest {
namespace {

using Codes = std::vector<std::uint32_t>;

// What PoolInfo reports for a pool without pages. Most byte checks below are this value plus whole
// pages, so a pool that is back at it has given up the pages it took.
constexpr std::ptrdiff_t kHeaderCommit = 4096;  // the pool header region alone

// ---------------------------------------------------------------------------------------------------------
// Routing of requests

enum class Where { None, Fixed, Variable, Large };

// One request made of a fresh pool. The where field picks the set of checks to run; the large rows
// carry usable 0 because the size of a large block is only checked from below, against the
// request.
struct RoutingCase {
    const char* name;
    unsigned fixedSize;
    unsigned pageSize;  // 0: the default
    std::size_t request;
    unsigned flags;
    Where where;
    std::ptrdiff_t usable;  // PoolBlockSize of fixed and variable blocks
};

// The fixed size is compared first, then the threshold, which is a quarter of the page size. With
// fixed size 8000 a request of 5000 is therefore still a fixed block although it is above the
// threshold 4096, and 8001 is the first size that goes to a large block.
TEST_F(PoolTest, RequestSizeChoosesFixedVariableOrLargeBlock) {
    // Usable sizes of variable blocks follow from the block size: request plus a 2-byte header,
    // rounded up to 8 and at least 24, less the header again. For 17 bytes that is 19, rounded to
    // 24, usable 22; for 4096 it is 4098, rounded to 4104, usable 4102. A page size of 5000
    // becomes 8192, hence the threshold 2048 in the last two rows.
    const RoutingCase cases[] = {
        {"size 0", 16, 0, 0, 0, Where::None, 0},
        {"1 byte", 16, 0, 1, 0, Where::Fixed, 16},
        {"fixed size", 16, 0, 16, 0, Where::Fixed, 16},
        {"fixed size + 1", 16, 0, 17, 0, Where::Variable, 22},
        {"threshold", 16, 0, 4096, 0, Where::Variable, 4102},
        {"threshold + 1", 16, 0, 4097, 0, Where::Large, 0},
        {"no fixed size", 0, 0, 1, 0, Where::Variable, 22},
        {"fixed size 40", 40, 0, 40, 0, Where::Fixed, 40},
        {"fixed size 40 + 1", 40, 0, 41, 0, Where::Variable, 46},
        {"fixed size above threshold", 8000, 0, 5000, 0, Where::Fixed, 8000},
        {"above fixed size and threshold", 8000, 0, 8001, 0, Where::Large, 0},
        {"moveable flag is ignored", 16, 0, 100, kPoolAllocMoveable, Where::Variable, 102},
        {"page 0xFFFF: threshold", 16, 0xFFFF, 16383, 0, Where::Variable, 16390},
        {"page 0xFFFF: threshold + 1", 16, 0xFFFF, 16384, 0, Where::Large, 0},
        {"page 8192: threshold", 16, 5000, 2048, 0, Where::Variable, 2054},
        {"page 8192: threshold + 1", 16, 5000, 2049, 0, Where::Large, 0},
    };
    for (const RoutingCase& c : cases) {
        SCOPED_TRACE(c.name);
        PoolHolder pool = MakePool(c.fixedSize);
        ASSERT_TRUE(pool);
        if (c.pageSize) PoolSetPageSize(pool.get(), c.pageSize);
        // Emptied after the setup calls, so that the codes compared below come from the request
        // alone.
        ErrorRecorder::Clear();

        void* block = PoolAlloc(pool.get(), c.request, c.flags);
        // A request of 0 bytes must fail before a page is made: the error names the pool, no block
        // is counted, and the committed bytes stay at the header region.
        if (c.where == Where::None) {
            EXPECT_EQ(block, nullptr);
            ASSERT_EQ(ErrorRecorder::Codes(), Codes{kPoolErrorZeroSize});
            EXPECT_EQ(ErrorRecorder::Errors()[0].pool, pool.get());
            EXPECT_EQ(PoolCount(pool.get()), 0);
            EXPECT_EQ(PoolInfo(pool.get()), kHeaderCommit);
            continue;
        }
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(ErrorRecorder::Codes(), Codes{});
        EXPECT_EQ(Addr(block) % 8, 0u);
        EXPECT_EQ(PoolCount(pool.get()), 1);

        WalkResult walk = WalkPool(pool.get());
        EXPECT_EQ(walk.end, 0);
        const PoolWalkEntry* e = FindBlock(walk, block);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->inUse, 1);
        PoolQueryRecord rec = Query(pool.get());
        // kind and listIndex are checked separately because they answer different questions.
        // Variable and large blocks share the kind kPoolBlockFixedPosition, and only the list
        // index tells them apart.
        switch (c.where) {
            case Where::Fixed:
                EXPECT_EQ(e->kind, kPoolBlockFixedSize);
                EXPECT_EQ(e->listIndex, kPoolKindFixedSize);
                EXPECT_EQ(PoolBlockSize(block), c.usable);
                EXPECT_EQ(rec.kinds, unsigned(kPoolBlockFixedSize));
                break;
            case Where::Variable:
                EXPECT_EQ(e->kind, kPoolBlockFixedPosition);
                EXPECT_EQ(e->listIndex, kPoolKindFixedPosition);
                EXPECT_EQ(PoolBlockSize(block), c.usable);
                EXPECT_EQ(rec.kinds, unsigned(kPoolBlockFixedPosition));
                break;
            case Where::Large:
                EXPECT_EQ(e->kind, kPoolBlockFixedPosition);
                EXPECT_EQ(e->listIndex, kPoolKindLarge);
                // A variable block is cut from the back of its page's free space, so in a fresh
                // page it does not start here. The later tests use this offset to recognise a
                // large block.
                EXPECT_EQ(OffsetInPage(block), kPoolPageHeaderSize);  // data right after its page header
                EXPECT_GE(PoolBlockSize(block), Signed(c.request));
                EXPECT_EQ(rec.kinds, unsigned(kPoolBlockFixedPosition));
                break;
            case Where::None:
                break;
        }
        // The walk reports the usable size, without the block header, so it must agree with
        // PoolBlockSize for all three kinds.
        EXPECT_EQ(e->size, static_cast<std::size_t>(PoolBlockSize(block)));
        EXPECT_EQ(PoolFreeBlock(block), 1);
        EXPECT_EQ(PoolCount(pool.get()), 0);
        EXPECT_EQ(ErrorRecorder::Codes(), Codes{});
    }
}

// Consecutive fixed-position requests are cut from the back of the page's free block, so each lies just
// below the one before, at a distance of its own block size.
TEST_F(PoolTest, VariableBlockSizesAndBackToFrontPlacement) {
    // A request and the usable size it must yield. The step from one block to the next is usable +
    // 2, the 2 being the block header.
    struct Step {
        std::size_t request;
        std::ptrdiff_t usable;
    };
    // The blocks of all 30 steps add up to 9984 bytes (22 x 24 for the small ones, 9456 less for
    // the rest than a page would need), which fits one default page of 16384. A longer list could
    // spill into a second page and break the distance check.
    std::vector<Step> steps;
    for (std::size_t n = 1; n <= 22; ++n) steps.push_back({n, 22});  // the 24-byte minimum block
    const Step larger[] = {{23, 30},   {24, 30},     {30, 30},     {31, 38},
                           {100, 102}, {1000, 1006}, {4095, 4102}, {4096, 4102}};
    steps.insert(steps.end(), std::begin(larger), std::end(larger));

    // With fixed size 0 even a 1-byte request is a variable block, so the small sizes can be
    // tested here at all.
    PoolHolder pool = MakePool(0);
    ASSERT_TRUE(pool);
    void* previous = nullptr;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "request " << s.request);
        void* block = PoolAlloc(pool.get(), s.request, 0);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(PoolBlockSize(block), s.usable);
        EXPECT_EQ(Addr(block) % 8, 0u);
        if (previous) {
            EXPECT_EQ(PageOf(block), PageOf(previous));
            // The distance between two data addresses is the size of the lower block, which is the
            // new one. After a 30-byte request of 32 bytes, a request of 31 lands 40 bytes lower:
            // 31 + 2 rounded up to 8.
            EXPECT_EQ(Signed(Addr(previous) - Addr(block)), s.usable + 2);
        }
        // Writes the full request before the next block is cut. If a block were placed too close,
        // the pattern would run over a neighbour's header, and the walk at the end would have a
        // chance to notice.
        Fill(block, s.request, unsigned(s.request));
        previous = block;
    }
    EXPECT_EQ(PoolCount(pool.get()), Signed(steps.size()));
    WalkResult walk = WalkPool(pool.get());
    EXPECT_EQ(walk.end, 0);
    EXPECT_EQ(InUseCount(walk), steps.size());
    EXPECT_EQ(ErrorRecorder::Codes(), Codes{});
}

// Checks the layout through the walk, which lists the blocks of a page by rising address: the free
// rest, then b, then a. The free block keeps its start and only loses size, so a split does not
// need to move it.
TEST_F(PoolTest, FixedPositionSplitLeavesTheFreeBlockInFront) {
    PoolHolder pool = MakePool(16);
    ASSERT_TRUE(pool);
    void* a = PoolAlloc(pool.get(), 100, 0);
    void* b = PoolAlloc(pool.get(), 100, 0);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(PageOf(a), PageOf(b));
    EXPECT_EQ(Addr(a) - Addr(b), 104u);  // b is cut from the back of what was left below a

    const std::uintptr_t page = PageOf(a);
    WalkResult walk = WalkPool(pool.get());
    ASSERT_EQ(walk.end, 0);
    // Holds pointers into walk.blocks, so walk must stay alive and unchanged while they are used.
    std::vector<const PoolWalkEntry*> inPage;
    for (const PoolWalkEntry& e : walk.blocks)
        if (PageOf(e.block) == page) inPage.push_back(&e);
    ASSERT_EQ(inPage.size(), 3u);
    EXPECT_EQ(Addr(inPage[0]->block), page + kPoolPageHeaderSize);  // the shrunk free block stays first
    EXPECT_EQ(inPage[0]->inUse, 0);
    // From the start of the free block to b is its whole block size; taking off the 2-byte header
    // gives the usable size that the walk reports.
    EXPECT_EQ(inPage[0]->size, Addr(b) - page - kPoolPageHeaderSize - 2);
    EXPECT_EQ(inPage[1]->block, b);
    EXPECT_EQ(inPage[2]->block, a);
}

// A freed block must come back at the same address, and the zero flag must clear it up to its
// usable size rather than just the requested bytes. The first case asks for 5 bytes and checks all
// 16.
TEST_F(PoolTest, FreedBlockIsReusedAndZeroFilledOnRequest) {
    struct Case {
        const char* name;
        std::size_t size;
        std::size_t again;  // the second request, with kPoolAllocZero
    };
    const Case cases[] = {{"fixed block", 16, 5}, {"variable block", 100, 100}, {"small variable", 17, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PoolHolder pool = MakePool(16);
        ASSERT_TRUE(pool);
        // Without a second live block the free of x would empty the page and the page would be
        // released, so y would come from a new one and the comparison with x would mean nothing.
        void* guard = PoolAlloc(pool.get(), c.size, 0);  // keeps the page alive
        void* x = PoolAlloc(pool.get(), c.size, 0);
        ASSERT_TRUE(guard && x);
        const std::size_t usable = static_cast<std::size_t>(PoolBlockSize(x));
        // Dirties the whole usable area, so zeros found later can only come from kPoolAllocZero.
        std::memset(x, 0xCD, usable);
        EXPECT_EQ(PoolFreeBlock(x), 1);
        EXPECT_EQ(PoolCount(pool.get()), 1);

        void* y = PoolAlloc(pool.get(), c.again, kPoolAllocZero);
        // For a variable block this rests on two steps: the freed x merges into the free block
        // below it, and the next request of the same block size is cut from the back of that
        // block, which is where x was.
        EXPECT_EQ(y, x);
        ASSERT_NE(y, nullptr);
        EXPECT_EQ(static_cast<std::size_t>(PoolBlockSize(y)), usable);
        EXPECT_TRUE(AllZero(y, 0, usable));
        EXPECT_EQ(ErrorRecorder::Codes(), Codes{});
    }
}

// Three neighbours a > b > c in one otherwise full page.
struct Neighbours {
    // Owns the page that block and fillers point into, so those pointers are good only as long as
    // this pool is.
    PoolHolder pool;
    void* block[3] = {};  // a, b, c
    std::vector<void*> fillers;
};

// Builds the layout that the merge and split tests start from. The fillers use up the rest of the
// page, so whatever is free there later comes from the three blocks. Without them, a freed c would
// merge with the free space below it and the hole would have no fixed size. The ASSERT macros
// return only from this function, so a caller has to check HasFatalFailure() itself.
void MakeNeighbours(unsigned fixedSize, Neighbours& n) {
    n.pool = MakePool(fixedSize);
    ASSERT_TRUE(n.pool);
    for (void*& b : n.block) {
        b = PoolAlloc(n.pool.get(), 100, 0);
        ASSERT_NE(b, nullptr);
    }
    // 100 bytes plus the 2-byte header round up to a 104-byte block; the tests count on the three
    // lying without a gap.
    ASSERT_EQ(Addr(n.block[0]) - Addr(n.block[1]), 104u);
    ASSERT_EQ(Addr(n.block[1]) - Addr(n.block[2]), 104u);
    n.fillers = FillVariablePage(n.pool.get(), PageOf(n.block[0]));
    ASSERT_TRUE(FreeBlocksInPage(WalkPool(n.pool.get()), PageOf(n.block[0])).empty());
}

// The six orders cover a free with no free neighbour, with one above, with one below, and with one
// on both sides. Order 0, 2, 1 frees b last, so that it joins a and c in a single step.
TEST_F(PoolTest, FreedNeighboursMergeInAnyOrder) {
    const std::array<int, 3> orders[] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto& order : orders) {
        SCOPED_TRACE(testing::Message() << "free order " << order[0] << order[1] << order[2]);
        Neighbours n;
        MakeNeighbours(16, n);
        if (HasFatalFailure()) return;
        Pool* pool = n.pool.get();
        // Forbids both ways out of the full page, a new page and a large block. A request with
        // these flags succeeds only if the space is found in a page that already exists.
        constexpr unsigned kThisPageOnly = kPoolAllocNoNewPage | kPoolAllocNoLarge;
        // The failing search comes before the frees on purpose. Should the pool remember that this
        // page had nothing to give, the frees have to undo that, or the request for 310 bytes
        // below would fail.
        EXPECT_EQ(PoolAlloc(pool, 24, kThisPageOnly), nullptr);  // the full page's search fails
        for (int i : order) EXPECT_EQ(PoolFreeBlock(n.block[i]), 1);

        std::vector<PoolWalkEntry> free = FreeBlocksInPage(WalkPool(pool), PageOf(n.block[0]));
        ASSERT_EQ(free.size(), 1u);
        // c has the lowest address of the three, so the merged block begins there in all orders.
        EXPECT_EQ(free[0].block, n.block[2]);
        EXPECT_EQ(free[0].size, 310u);  // 3 x 104 bytes, less the header

        // 310 + 2 is exactly the 312 bytes of the hole, so this succeeds only when the three
        // blocks have become one.
        void* whole = PoolAlloc(pool, 310, kThisPageOnly);  // the freed space is found again
        EXPECT_EQ(whole, n.block[2]);
        EXPECT_EQ(PoolBlockSize(whole), 310);
        // The three freed blocks no longer count; what is left is the fillers and the one block
        // that took the hole.
        EXPECT_EQ(PoolCount(pool), Signed(n.fillers.size() + 1));
        EXPECT_EQ(WalkPool(pool).end, 0);
    }
    EXPECT_EQ(ErrorRecorder::Codes(), Codes{});
}

// The 312-byte hole serves a request whole when less than the split minimum would be left (24, or
// fixed size + 3 when larger), else the request takes its back part.
TEST_F(PoolTest, HoleIsSplitOnlyWhenTheSplitMinimumRemains) {
    struct Case {
        unsigned fixedSize;
        std::size_t request;
        std::size_t offset;  // of the new block from the hole's start
        std::ptrdiff_t usable;
    };
    // The offset is what remains in front of the new block, because a split hands out the back.
    // Request 280 needs 282, rounded to 288, and 312 - 288 = 24 is just enough to stay a free
    // block. With fixed size 40 the minimum is 43, so the same remainder of 40 that is split off
    // in the fourth row is given away in the fifth.
    const Case cases[] = {
        {16, 310, 0, 310},   // exact fit
        {16, 288, 0, 310},   // 296-byte block leaves 16 < 24: taken whole
        {16, 280, 24, 286},  // 288-byte block leaves 24: split
        {16, 264, 40, 270},  // leaves 40: split
        {40, 264, 0, 310},   // leaves 40 < 43: taken whole
        {40, 256, 48, 262},  // leaves 48: split
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fixed size " << c.fixedSize << ", request " << c.request);
        Neighbours n;
        MakeNeighbours(c.fixedSize, n);
        if (HasFatalFailure()) return;
        Pool* pool = n.pool.get();
        for (void* b : n.block) EXPECT_EQ(PoolFreeBlock(b), 1);

        void* x = PoolAlloc(pool, c.request, 0);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(Addr(x), Addr(n.block[2]) + c.offset);
        EXPECT_EQ(PoolBlockSize(x), c.usable);
        std::vector<PoolWalkEntry> free = FreeBlocksInPage(WalkPool(pool), PageOf(n.block[0]));
        // Offset 0 means the hole was taken whole, and the page has no free block left. Otherwise
        // the front part must still be there, at the hole's start, with its 2-byte header taken
        // off its size.
        if (c.offset == 0) {
            EXPECT_TRUE(free.empty());
        } else {
            ASSERT_EQ(free.size(), 1u);
            EXPECT_EQ(free[0].block, n.block[2]);
            EXPECT_EQ(free[0].size, c.offset - 2);
        }
    }
    EXPECT_EQ(ErrorRecorder::Codes(), Codes{});
}

// Space freed in a page that had run full is found again, without a new page.
TEST_F(PoolTest, FullPagesServeAgainAfterAFree) {
    constexpr unsigned kThisPageOnly = kPoolAllocNoNewPage | kPoolAllocNoLarge;
    {
        SCOPED_TRACE("fixed page");
        PoolHolder pool = MakePool(16);
        ASSERT_TRUE(pool);
        std::vector<void*> blocks;
        // A fixed page has room for (16384 - 56) / 16 = 1020 blocks of 16 bytes, so one block more
        // would need a second page.
        for (int i = 0; i < 1020; ++i) blocks.push_back(PoolAllocFixed(pool.get()));  // one whole page
        for (void* b : blocks) ASSERT_NE(b, nullptr);
        const std::ptrdiff_t committed = PoolInfo(pool.get());
        ASSERT_EQ(committed, kHeaderCommit + 0x4000);
        // The ceiling is set to exactly what is committed, 4096 + 16384 = 20480. From here on a
        // new page is impossible, and a successful request proves that the old page served it.
        ASSERT_EQ(PoolSetCeiling(pool.get(), std::size_t(committed)), kPoolNoLimit);
        EXPECT_EQ(PoolAllocFixed(pool.get()), nullptr);  // the full page is passed over, no new page
        EXPECT_EQ(ErrorRecorder::Codes(), Codes{kPoolErrorCeiling});
        ErrorRecorder::Clear();
        EXPECT_EQ(PoolFreeBlock(blocks[500]), 1);
        EXPECT_EQ(PoolAllocFixed(pool.get()), blocks[500]);
        EXPECT_EQ(PoolInfo(pool.get()), committed);
    }
    {
        SCOPED_TRACE("variable page, block freed");
        PoolHolder pool = MakePool(16);
        ASSERT_TRUE(pool);
        void* x = PoolAlloc(pool.get(), 100, 0);
        ASSERT_NE(x, nullptr);
        std::vector<void*> fillers = FillVariablePage(pool.get(), PageOf(x));
        ASSERT_FALSE(fillers.empty());
        // Shows that the fillers left no room even for a small block, and leaves a failed search
        // behind before x is freed.
        EXPECT_EQ(PoolAlloc(pool.get(), 24, kThisPageOnly), nullptr);
        EXPECT_EQ(PoolFreeBlock(x), 1);
        EXPECT_EQ(PoolAlloc(pool.get(), 100, kThisPageOnly), x);
    }
    {
        SCOPED_TRACE("variable page, block shrunk");
        PoolHolder pool = MakePool(16);
        ASSERT_TRUE(pool);
        void* x = PoolAlloc(pool.get(), 1000, 0);
        ASSERT_NE(x, nullptr);
        std::vector<void*> fillers = FillVariablePage(pool.get(), PageOf(x));
        EXPECT_EQ(PoolAlloc(pool.get(), 24, kThisPageOnly), nullptr);
        ASSERT_EQ(PoolResize(x, 100, 0), x);  // 1008 -> 104 bytes: a 904-byte free tail
        // 900 + 2 rounds up to 904, the size of the tail that the shrink split off. The fit is
        // exact, so the block starts where the tail starts, 104 bytes after x.
        void* tail = PoolAlloc(pool.get(), 900, kThisPageOnly);
        EXPECT_EQ(Addr(tail), Addr(x) + 104);
    }
    EXPECT_EQ(ErrorRecorder::Codes(), Codes{});
}

// The list head moves to the page that served last, so it is tried first next time.
TEST_F(PoolTest, PageThatServedLastIsTriedFirst) {
    PoolHolder pool = MakePool(16);
    ASSERT_TRUE(pool);
    std::vector<std::vector<void*>> pages;  // blocks by page, in the order the pages were made
    for (int i = 0; i < 3 * 1020; ++i) {
        void* b = PoolAllocFixed(pool.get());
        ASSERT_NE(b, nullptr);
        // A new group starts when the page changes. This works because a page is filled completely
        // before the next one is made, so the blocks of one page come in one run.
        if (pages.empty() || PageOf(pages.back().front()) != PageOf(b)) pages.emplace_back();
        pages.back().push_back(b);
    }
    ASSERT_EQ(pages.size(), 3u);
    std::vector<void*>& a = pages[0];
    std::vector<void*>& b = pages[1];
    // All three pages are full. Free one block of the middle page; it is found and serves.
    EXPECT_EQ(PoolFreeBlock(b[10]), 1);
    // This request also puts the middle page at the head of the list, which the next two checks
    // depend on.
    EXPECT_EQ(PoolAllocFixed(pool.get()), b[10]);
    // Now a block is free in both the first and the middle page: the middle page served last.
    EXPECT_EQ(PoolFreeBlock(a[10]), 1);
    EXPECT_EQ(PoolFreeBlock(b[20]), 1);
    EXPECT_EQ(PoolAllocFixed(pool.get()), b[20]);
    // The middle page is full again, so the search has to go on to the first page instead of
    // making a new one. The committed bytes below confirm that there are still three.
    EXPECT_EQ(PoolAllocFixed(pool.get()), a[10]);
    EXPECT_EQ(PoolInfo(pool.get()), kHeaderCommit + 3 * 0x4000);
    EXPECT_EQ(ErrorRecorder::Codes(), Codes{});
}

// ---------------------------------------------------------------------------------------------------------
// Resizing

// b (100 bytes, usable 102) sits right below a (100 bytes); a may be freed first so that b has a free
// successor. Growth of b can then happen in place.
TEST_F(PoolTest, ResizeVariableBlock) {
    enum Outcome { Same, Moved, MovedLarge, Null };
    struct Case {
        const char* name;
        bool successorFree;
        std::size_t newSize;
        unsigned flags;
        Outcome outcome;
        std::ptrdiff_t usable;     // -1: not checked
        std::ptrdiff_t freeAfter;  // usable size of the free block right after the result, -1: not checked
        Codes errors;
    };
    // b and a free a together have 2 x 104 = 208 bytes. Growing to 150 takes 152 and leaves 56,
    // usable 54; growing to 190 takes 192, and the 16 left are below the minimum of 24, so b gets
    // all 208, usable 206. Shrinking to 50 takes 56 and leaves 48, usable 46, or 48 + 104 = 152,
    // usable 150, when a is free.
    const Case cases[] = {
        {"grow into free successor, split", true, 150, 0, Same, 150, 54, {}},
        {"grow into free successor, no move allowed", true, 150, kPoolResizeNoMove, Same, 150, 54, {}},
        {"grow takes the whole successor", true, 206, 0, Same, 206, -1, {}},
        {"grow leaves less than the split minimum", true, 190, 0, Same, 206, -1, {}},
        {"grow in place zero-fills the growth", true, 150, kPoolAllocZero, Same, 150, 54, {}},
        {"grow within the usable size", false, 102, 0, Same, 102, -1, {}},
        {"grow must move", false, 150, 0, Moved, 150, -1, {}},
        {"grow by moving zero-fills the growth", false, 150, kPoolAllocZero, Moved, 150, -1, {}},
        {"grow must move but may not", false, 150, kPoolResizeNoMove, Null, -1, -1, {kPoolErrorResize}},
        {"successor too small, may not move", true, 300, kPoolResizeNoMove, Null, -1, -1, {kPoolErrorResize}},
        {"shrink splits off the tail", false, 50, 0, Same, 54, 46, {}},
        {"shrink tail merges with free successor", true, 50, 0, Same, 54, 150, {}},
        {"shrink by less than the split minimum", false, 90, 0, Same, 102, -1, {}},
        {"above the threshold becomes a large block", false, 4097, 0, MovedLarge, -1, -1, {}},
        {"size 0", false, 0, kPoolResizeNoMove, Null, -1, -1, {kPoolErrorZeroSize}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PoolHolder pool = MakePool(16);
        ASSERT_TRUE(pool);
        void* a = PoolAlloc(pool.get(), 100, 0);
        void* b = PoolAlloc(pool.get(), 100, 0);
        ASSERT_TRUE(a && b);
        ASSERT_EQ(Addr(a) - Addr(b), 104u);
        // Fills the usable 102 bytes, not just the 100 requested, since a resize has to preserve
        // the block up to its usable size.
        Fill(b, 102, 7);
        // Puts non-zero bytes where b will grow into, so the zero-fill rows cannot pass on memory
        // that happened to be zero. It has to be done before a is freed.
        std::memset(a, 0xEE, 102);
        if (c.successorFree) {
            ASSERT_EQ(PoolFreeBlock(a), 1);
        }
        // The expected number of live blocks is the same before and after: a move adds one block
        // and frees one, and a refusal does neither.
        const std::ptrdiff_t count = c.successorFree ? 1 : 2;
        ErrorRecorder::Clear();

        void* r = PoolResize(b, c.newSize, c.flags);
        EXPECT_EQ(ErrorRecorder::Codes(), c.errors);
        // A null result must not cost the caller the old block: its size, its contents and the
        // block count are compared with the state before the call.
        if (c.outcome == Null) {
            EXPECT_EQ(r, nullptr);
            EXPECT_EQ(PoolBlockSize(b), 102);
            EXPECT_EQ(FirstPatternMismatch(b, 102, 7), 102u);
            EXPECT_EQ(PoolCount(pool.get()), count);
            continue;
        }
        ASSERT_NE(r, nullptr);
        switch (c.outcome) {
            case Same:
                EXPECT_EQ(r, b);
                break;
            case Moved:
                EXPECT_NE(r, b);
                // Tells the move to another variable block from a move to a large one, whose data
                // would start at this offset.
                EXPECT_NE(OffsetInPage(r), kPoolPageHeaderSize);
                break;
            case MovedLarge:
                EXPECT_NE(r, b);
                EXPECT_EQ(OffsetInPage(r), kPoolPageHeaderSize);
                EXPECT_GE(PoolBlockSize(r), Signed(c.newSize));
                break;
            case Null:
                break;
        }
        // A shrink keeps only the new size, a growth the old usable size. For a new size of 50
        // that is 50 bytes, although the block has 54.
        const std::size_t kept = std::min<std::size_t>(102, c.newSize);
        EXPECT_EQ(FirstPatternMismatch(r, kept, 7), kept);
#if DRAFTER_ASAN
        // The call returns the first poisoned address, or null when there is none. The area that a
        // resize adds must be open to the caller to its last byte, also where it belonged to a
        // freed neighbour before.
        EXPECT_EQ(__asan_region_is_poisoned(r, static_cast<std::size_t>(PoolBlockSize(r))), nullptr);
#endif
        if (c.usable >= 0) {
            EXPECT_EQ(PoolBlockSize(r), c.usable);
        }
        // The growth starts at the old usable size, not at the old request: bytes 100 and 101
        // belonged to b already and keep their pattern, as the check above has just confirmed.
        if ((c.flags & kPoolAllocZero) && c.newSize > 102) {
            EXPECT_TRUE(AllZero(r, 102, c.newSize));
        }
        EXPECT_EQ(PoolCount(pool.get()), count);  // a moved block's old place is free again

        WalkResult walk = WalkPool(pool.get());
        EXPECT_EQ(walk.end, 0);
        if (c.outcome != Same) {  // the old place is free (possibly merged into a neighbour)
            // Both answers are right. When b moves to a large block, its old place merges into the
            // free block below it and has no entry of its own; between two blocks in use it stays
            // a free block at the same address.
            const PoolWalkEntry* old = FindBlock(walk, b);
            EXPECT_TRUE(old == nullptr || old->inUse == 0);
        }
        if (c.freeAfter >= 0) {
            // The next block's data begins one block size further on, which is usable + 2. With
            // usable 150 the free block is looked up at r + 152.
            const PoolWalkEntry* next = FindBlock(walk, static_cast<char*>(r) + c.usable + 2);
            ASSERT_NE(next, nullptr);
            EXPECT_EQ(next->inUse, 0);
            EXPECT_EQ(Signed(next->size), c.freeAfter);
        }
    }
}

// A fixed block cannot grow in place, since its slot has the same size as the others. A new size
// up to the fixed size returns the same pointer, and one byte more needs a variable block or, when
// moving is forbidden, fails and leaves the slot as it was.
TEST_F(PoolTest, ResizeFixedBlock) {
    struct Case {
        const char* name;
        std::size_t newSize;
        unsigned flags;
        bool same;
        bool null;
        std::ptrdiff_t usable;
        Codes errors;
    };
    const Case cases[] = {
        {"smaller", 10, 0, true, false, 16, {}},
        {"the fixed size", 16, 0, true, false, 16, {}},
        {"one byte more moves to a variable block", 17, 0, false, false, 22, {}},
        {"one byte more, no move allowed", 17, kPoolResizeNoMove, false, true, 16, {kPoolErrorResize}},
        {"growth by moving is zero-filled", 100, kPoolAllocZero, false, false, 102, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ErrorRecorder::Clear();
        PoolHolder pool = MakePool(16);
        ASSERT_TRUE(pool);
        void* x = PoolAllocFixed(pool.get());
        ASSERT_NE(x, nullptr);
        Fill(x, 16, 3);
        void* r = PoolResize(x, c.newSize, c.flags);
        EXPECT_EQ(ErrorRecorder::Codes(), c.errors);
        if (c.null) {
            EXPECT_EQ(r, nullptr);
            EXPECT_EQ(PoolBlockSize(x), 16);
            EXPECT_EQ(FirstPatternMismatch(x, 16, 3), 16u);
            continue;
        }
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r == x, c.same);
        EXPECT_EQ(PoolBlockSize(r), c.usable);
        // Shrinking to 10 guarantees 10 bytes, and moving to a larger block carries over all 16 of
        // the slot.
        const std::size_t kept = std::min<std::size_t>(16, c.newSize);
        EXPECT_EQ(FirstPatternMismatch(r, kept, 3), kept);
        if (c.flags & kPoolAllocZero) {
            // The moved block must be zero from the end of the old slot, byte 16, up to the new
            // size.
            EXPECT_TRUE(AllZero(r, 16, c.newSize));
        }
        // One block before and one after: a move has to free the old slot.
        EXPECT_EQ(PoolCount(pool.get()), 1);
        WalkResult walk = WalkPool(pool.get());
        const PoolWalkEntry* e = FindBlock(walk, r);
        ASSERT_NE(e, nullptr);
        // The same pointer must still be a fixed block, and a moved one must have left the fixed
        // pages for a variable block.
        EXPECT_EQ(e->kind, c.same ? kPoolBlockFixedSize : kPoolBlockFixedPosition);
    }
}

// A large block of 5000 bytes: its region is reserved in 64 KB, so it can grow in place up to that.
TEST_F(PoolTest, ResizeLargeBlock) {
    enum Outcome { Same, MovedLarge, Variable, Null };
    struct Case {
        const char* name;
        std::size_t newSize;
        unsigned flags;
        int failCreations;
        int failGrowths;
        Outcome outcome;
        Codes errors;
    };
    // 30000 lies within the 64 KB reservation and 200000 does not. One failed growth is not
    // reported as an error, because the move that follows succeeds. One failed creation is
    // reported, and the handler's answer lets the second try succeed. 4096 is the threshold itself
    // and so already a variable size, while 4097 stays large.
    const Case cases[] = {
        {"grow in place", 30000, 0, 0, 0, Same, {}},
        {"grow in place zero-fills the growth", 30000, kPoolAllocZero, 0, 0, Same, {}},
        {"grow past the reservation moves", 200000, 0, 0, 0, MovedLarge, {}},
        {"grow past the reservation, no move allowed",
         200000,
         kPoolResizeNoMove,
         0,
         0,
         Null,
         {kPoolErrorResize}},
        {"failed growth in place moves", 30000, 0, 0, 1, MovedLarge, {}},
        {"failed move is retried", 200000, 0, 1, 0, MovedLarge, {kPoolErrorNoMemory}},
        {"shrink to the threshold becomes a variable block", 4096, 0, 0, 0, Variable, {}},
        {"shrink to a variable size, no move allowed", 1000, kPoolResizeNoMove, 0, 0, Same, {}},
        {"shrink above the threshold", 4097, 0, 0, 0, Same, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ErrorRecorder::Clear();
        PoolHolder pool = MakePool(16);
        ASSERT_TRUE(pool);
        void* x = PoolAlloc(pool.get(), 5000, 0);
        ASSERT_NE(x, nullptr);
        ASSERT_EQ(OffsetInPage(x), kPoolPageHeaderSize);
        // The region is committed in whole 4 KB units, so more than 5000 bytes are usable. Pattern
        // and zero-fill checks work with this real size.
        const std::size_t oldUsable = static_cast<std::size_t>(PoolBlockSize(x));
        ASSERT_GE(oldUsable, 5000u);
        Fill(x, oldUsable, 11);
        // Matters for the row with a failed creation, where the handler must ask for another try;
        // the other rows do not depend on the answer.
        ErrorRecorder::SetAnswer(1);  // retry out of memory

        // Armed only around the resize, so the allocation before it and the walk and frees after
        // it run without injected failures.
        MemRegionInjectFailures(c.failCreations, c.failGrowths);
        void* r = PoolResize(x, c.newSize, c.flags);
        MemRegionInjectFailures(0, 0);
        EXPECT_EQ(ErrorRecorder::Codes(), c.errors);

        // The pointer that is valid after the call: the old block when the resize was refused,
        // otherwise the result. It is the one freed at the end.
        void* live = r;
        if (c.outcome == Null) {
            EXPECT_EQ(r, nullptr);
            EXPECT_EQ(static_cast<std::size_t>(PoolBlockSize(x)), oldUsable);
            EXPECT_EQ(FirstPatternMismatch(x, oldUsable, 11), oldUsable);
            live = x;
        } else {
            ASSERT_NE(r, nullptr);
            WalkResult walk = WalkPool(pool.get());
            const PoolWalkEntry* e = FindBlock(walk, r);
            ASSERT_NE(e, nullptr);
            switch (c.outcome) {
                case Same:
                    EXPECT_EQ(r, x);
                    EXPECT_EQ(e->listIndex, kPoolKindLarge);
                    EXPECT_GE(PoolBlockSize(r), Signed(c.newSize));
                    break;
                case MovedLarge:
                    EXPECT_NE(r, x);
                    EXPECT_EQ(OffsetInPage(r), kPoolPageHeaderSize);
                    EXPECT_EQ(e->listIndex, kPoolKindLarge);
                    EXPECT_GE(PoolBlockSize(r), Signed(c.newSize));
                    break;
                case Variable:
                    EXPECT_NE(r, x);
                    EXPECT_EQ(e->listIndex, kPoolKindFixedPosition);
                    EXPECT_EQ(PoolBlockSize(r), Signed(VariableUsable(c.newSize)));
                    break;
                case Null:
                    break;
            }
            const std::size_t kept = std::min(oldUsable, c.newSize);
            EXPECT_EQ(FirstPatternMismatch(r, kept, 11), kept);
            if (c.flags & kPoolAllocZero) {
                EXPECT_TRUE(AllZero(r, oldUsable, c.newSize));
            }
            if (c.outcome != Variable) {  // the committed bytes follow the block's region
                // A lower bound, since the region may be larger. For 30000 bytes plus the page
                // header it is 32768, eight units of 4 KB. A variable result is left out because
                // it lives in an ordinary page.
                EXPECT_GE(PoolInfo(pool.get()),
                          kHeaderCommit + Signed(RoundUp4K(c.newSize + kPoolPageHeaderSize)));
            }
        }
        EXPECT_EQ(PoolCount(pool.get()), 1);
        EXPECT_EQ(PoolFreeBlock(live), 1);
        EXPECT_EQ(PoolCount(pool.get()), 0);
        // Back at the header region alone, so a move has released the old region as well, and the
        // variable page of the shrunk block is gone too.
        EXPECT_EQ(PoolInfo(pool.get()), kHeaderCommit);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Page size and fixed size

TEST_F(PoolTest, PageSizeIsNormalised) {
    struct Case {
        unsigned fixedSize;
        unsigned request;
        unsigned returned;  // the old page size, or 0 when unchanged
        unsigned pageSize;
        unsigned threshold;
    };
    const Case cases[] = {
        {16, 5000, 0x4000, 8192, 2048},        {16, 6000, 0x4000, 8192, 2048},
        {16, 0x20000, 0x4000, 0xFFFF, 0x3FFF}, {16, 0xFFFF, 0x4000, 0xFFFF, 0x3FFF},
        {16, 0x8001, 0x4000, 0xFFFF, 0x3FFF},  {16, 0x4001, 0x4000, 0x8000, 0x2000},
        {16, 0x4000, 0, 0x4000, 4096},         {16, 4000, 0x4000, 4096, 1024},
        {16, 4096, 0x4000, 4096, 1024},        {16, 1, 0x4000, 4096, 1024},
        {4040, 4096, 0x4000, 4096, 1024},  // exactly fixed size + 56
        {4048, 4096, 0, 0x4000, 4096},     // below fixed size + 56: refused
        {4088, 4000, 0, 0x4000, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fixed size " << c.fixedSize << ", page size " << c.request);
        PoolHolder pool = MakePool(c.fixedSize);
        ASSERT_TRUE(pool);
        EXPECT_EQ(PoolSetPageSize(pool.get(), c.request), c.returned);
        EXPECT_EQ(Query(pool.get()).pageSize, c.pageSize);
        EXPECT_EQ(ErrorRecorder::Codes(), Codes{});

        // The threshold is seen in where requests go.
        if (c.threshold > c.fixedSize) {
            // A request of exactly the threshold is still a variable block. The rows whose fixed
            // size is above the threshold skip this, since such a request would be a fixed block
            // there.
            void* v = PoolAlloc(pool.get(), c.threshold, 0);
            ASSERT_NE(v, nullptr);
            EXPECT_NE(OffsetInPage(v), kPoolPageHeaderSize);
            EXPECT_EQ(PoolBlockSize(v), Signed(VariableUsable(c.threshold)));
            PoolFreeBlock(v);
        }
        // The smallest size above both limits, so neither a fixed nor a variable block can serve
        // it. With fixed size 4040 and threshold 1024 that is 4041 bytes.
        void* l = PoolAlloc(pool.get(), std::max(c.threshold, c.fixedSize) + 1, 0);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(OffsetInPage(l), kPoolPageHeaderSize);
        WalkResult walk = WalkPool(pool.get());
        const PoolWalkEntry* e = FindBlock(walk, l);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->listIndex, kPoolKindLarge);
        PoolFreeBlock(l);

        // Setting it back reports the page size in force.
        if (c.pageSize != 0x4000) {
            // Skipped when the size is still the default, because a call that changes nothing
            // returns 0 instead of the old size.
            EXPECT_EQ(PoolSetPageSize(pool.get(), 0x4000), c.pageSize);
        }
    }
}

// A fixed size is rounded up to a multiple of 8 and must leave 56 bytes of the page. 16329 becomes
// 16336, above 16384 - 56 = 16328, and is refused. A refusal reports an error and leaves the old
// size of 16 in force.
TEST_F(PoolTest, FixedSizeIsRoundedAndBounded) {
    struct Case {
        unsigned request;
        bool accepted;
        unsigned fixedSize;  // in force afterwards
    };
    const Case cases[] = {
        {0, true, 0},
        {1, true, 8},
        {8, true, 8},
        {9, true, 16},
        {20, true, 24},
        {16328, true, 16328},  // page size - 56
        {16329, false, 16},
        {0xFFFD, false, 16},  // rounding overflows 16 bits
        {0xFFFFFFFFu, false, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fixed size " << c.request);
        ErrorRecorder::Clear();
        PoolHolder pool = MakePool(16);
        ASSERT_TRUE(pool);
        EXPECT_EQ(PoolSetFixedSize(pool.get(), c.request), c.accepted);
        EXPECT_EQ(Query(pool.get()).fixedSize, c.fixedSize);
        if (c.accepted) {
            EXPECT_EQ(ErrorRecorder::Codes(), Codes{});
        } else {
            ASSERT_EQ(ErrorRecorder::Codes(), Codes{kPoolErrorBadFixedSize});
            EXPECT_EQ(ErrorRecorder::Errors()[0].pool, pool.get());
        }
        ErrorRecorder::Clear();
        // Shows the size in force by use: the block has the rounded size, and with fixed size 0
        // the request fails as one of zero bytes would.
        void* f = PoolAllocFixed(pool.get());
        if (c.fixedSize == 0) {
            EXPECT_EQ(f, nullptr);
            EXPECT_EQ(ErrorRecorder::Codes(), Codes{kPoolErrorZeroSize});
        } else {
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(PoolBlockSize(f), Signed(c.fixedSize));
            EXPECT_EQ(Addr(f) % 8, 0u);
        }
    }
}

// The upper bound comes from the pool's current page size, not from the default, so the page size
// has to be set before the fixed size is tried against it.
TEST_F(PoolTest, FixedSizeFollowsThePageSize) {
    PoolHolder pool = MakePool(16);
    ASSERT_TRUE(pool);
    ASSERT_EQ(PoolSetPageSize(pool.get(), 4096), 0x4000u);
    EXPECT_FALSE(PoolSetFixedSize(pool.get(), 4041));  // 4048 > 4096 - 56
    EXPECT_EQ(ErrorRecorder::Codes(), Codes{kPoolErrorBadFixedSize});
    EXPECT_TRUE(PoolSetFixedSize(pool.get(), 4040));
    EXPECT_EQ(Query(pool.get()).fixedSize, 4040u);
}

// The slots of a fixed page are laid out for one size, so the size may change only while the pool
// has no such page. Whether the page holds a live block makes no difference, as the preallocated
// page at the end shows.
TEST_F(PoolTest, FixedSizeIsFrozenWhileFixedPagesExist) {
    PoolHolder pool = MakePool(16);
    ASSERT_TRUE(pool);
    void* f = PoolAllocFixed(pool.get());
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(PoolSetFixedSize(pool.get(), 32));
    EXPECT_EQ(ErrorRecorder::Codes(), Codes{});  // refused without an error
    EXPECT_EQ(Query(pool.get()).fixedSize, 16u);

    // Once its last block is gone the page is released, and the size may change again.
    EXPECT_EQ(PoolFreeBlock(f), 1);
    EXPECT_TRUE(PoolSetFixedSize(pool.get(), 32));
    EXPECT_EQ(Query(pool.get()).fixedSize, 32u);

    // An empty preallocated fixed page freezes it as well.
    EXPECT_GT(PoolPreallocate(pool.get(), 1, kPoolKindFixedSize), 0);
    EXPECT_FALSE(PoolSetFixedSize(pool.get(), 48));
    EXPECT_EQ(Query(pool.get()).fixedSize, 32u);
    EXPECT_EQ(ErrorRecorder::Codes(), Codes{});
}

// ---------------------------------------------------------------------------------------------------------
// Pool creation

TEST_F(PoolTest, CreateSetsTheDefaults) {
    // Taken before the pool exists; the checks count regions relative to it, since others may
    // already be there.
    const std::size_t regions = MemRegionCount();
    PoolHolder pool = PoolHolder(PoolCreateDefault(0));
    ASSERT_TRUE(pool);
    EXPECT_EQ(MemRegionCount(), regions + 1);  // the header region only
    PoolQueryRecord rec = Query(pool.get());
    EXPECT_EQ(rec.pool, pool.get());
    EXPECT_EQ(rec.kinds, 0u);
    EXPECT_EQ(rec.fixedSize, 16u);
    EXPECT_EQ(rec.pageSize, kPoolDefaultPageSize);
    EXPECT_EQ(rec.floor, 0u);
    EXPECT_EQ(rec.ceiling, kPoolNoLimit);
    EXPECT_EQ(rec.flags, 0u);
    // The create call takes no handler, so the pool must have picked up the one that was in place
    // when it was made.
    EXPECT_EQ(rec.handler, &ErrorRecorder::Handler);
    EXPECT_EQ(PoolInfo(pool.get()), kHeaderCommit);
    EXPECT_EQ(PoolCount(pool.get()), 0);

    PoolHolder flagged = MakePool(24, 0, kPoolSerialized | 0x8000);
    ASSERT_TRUE(flagged);
    EXPECT_EQ(Query(flagged.get()).flags, kPoolSerialized | 0x8000u);  // other bits are kept
    EXPECT_EQ(Query(flagged.get()).fixedSize, 24u);
    EXPECT_EQ(ErrorRecorder::Codes(), Codes{});
}

// The number of pages comes from count x size in bytes, not from how many blocks a page holds:
// 1024 x 16 = 16384 is one page although it has only 1020 slots, 1025 x 16 = 16400 needs two, and
// 2000 x 24 = 48000 needs three.
TEST_F(PoolTest, CreateWithInitialCountPreallocatesFixedPages) {
    struct Case {
        unsigned fixedSize;
        unsigned count;
        std::ptrdiff_t pages;
    };
    const Case cases[] = {{16, 100, 1}, {16, 1024, 1}, {16, 1025, 2}, {24, 2000, 3}};  // count x size bytes
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " blocks of " << c.fixedSize);
        PoolHolder pool = PoolHolder(PoolCreateFixed(c.fixedSize, c.count, 0));
        ASSERT_TRUE(pool);
        EXPECT_EQ(PoolInfo(pool.get()), kHeaderCommit + c.pages * 0x4000);
        // Empty slots are not blocks, so the count stays 0 while the kinds field already shows
        // that fixed pages exist.
        EXPECT_EQ(PoolCount(pool.get()), 0);
        EXPECT_EQ(Query(pool.get()).kinds, unsigned(kPoolBlockFixedSize));
    }
    EXPECT_EQ(ErrorRecorder::Codes(), Codes{});
}

// 20000 is more than a default page can hold, 16384 - 56 = 16328. Creation must return null and
// leave no region behind.
TEST_F(PoolTest, CreateWithBadFixedSizeFails) {
    const std::size_t regions = MemRegionCount();
    EXPECT_EQ(PoolCreate(20000, 0, 0), nullptr);
    EXPECT_EQ(ErrorRecorder::Codes(), Codes{kPoolErrorBadFixedSize});
    EXPECT_EQ(MemRegionCount(), regions);
}

// Destroys a pool that still has live blocks of all routes and an empty moveable page; none of
// them has to be freed first.
TEST_F(PoolTest, DestroyReleasesEveryRegion) {
    const std::size_t regions = MemRegionCount();
    Pool* pool = PoolCreate(16, 0, kPoolSerialized);
    ASSERT_NE(pool, nullptr);
    EXPECT_GT(PoolPreallocate(pool, 1, kPoolKindMoveable), 0);
    std::vector<void*> blocks;
    // One fixed block, two variable blocks that share a page, and two large blocks with a region
    // each.
    for (std::size_t size : {16, 100, 3000, 5000, 70000}) blocks.push_back(PoolAlloc(pool, size, 0));
    for (int i = 0; i < 2000; ++i) blocks.push_back(PoolAllocFixed(pool));  // two fixed pages
    for (void* b : blocks) ASSERT_NE(b, nullptr);
    // At least six regions are expected beyond the starting count. The header, the moveable page,
    // one variable page, two large blocks and two fixed pages make seven.
    EXPECT_GT(MemRegionCount(), regions + 5);
    EXPECT_EQ(PoolDestroy(pool), 1);
    EXPECT_EQ(MemRegionCount(), regions);
    EXPECT_EQ(ErrorRecorder::Codes(), Codes{});
}

// Many pages need more page nodes than the header region holds: they come from growing the header
// region, or (when growth fails) from node regions of their own. All go with the pool.
TEST_F(PoolTest, PageNodesBeyondTheHeaderRegion) {
    for (bool growthFails : {false, true}) {
        SCOPED_TRACE(growthFails ? "node regions" : "grown header region");
        const std::size_t regions = MemRegionCount();
        Pool* pool = PoolCreate(16, 0, 0);
        ASSERT_NE(pool, nullptr);
        // 1000 is well above the 300 requests, so that the failures last through the loop; they
        // are taken back right after it.
        if (growthFails) MemRegionInjectFailures(0, 1000);
        std::vector<void*> blocks;
        for (int i = 0; i < 300; ++i) {
            void* b = PoolAlloc(pool, 5000, 0);
            ASSERT_NE(b, nullptr);
            blocks.push_back(b);
        }
        MemRegionInjectFailures(0, 0);
        EXPECT_EQ(PoolCount(pool), 300);
        WalkResult walk = WalkPool(pool);
        EXPECT_EQ(walk.end, 0);
        EXPECT_EQ(InUseCount(walk), 300u);
        for (void* b : blocks) EXPECT_EQ(PoolFreeBlock(b), 1);
        const std::ptrdiff_t committed = PoolInfo(pool);
        EXPECT_GT(committed, kHeaderCommit);  // the nodes' memory is counted and stays
        EXPECT_EQ(committed % 4096, 0);
        if (growthFails) {
            // The blocks are freed by now, so the regions left are the header and at least one
            // that holds nodes.
            EXPECT_GT(MemRegionCount(), regions + 1);
        }
        EXPECT_EQ(PoolDestroy(pool), 1);
        // The pool is the only owner of the node regions, and destroying it has to return them
        // along with the header.
        EXPECT_EQ(MemRegionCount(), regions);
    }
    EXPECT_EQ(ErrorRecorder::Codes(), Codes{});
}

// ---------------------------------------------------------------------------------------------------------
// Committed bytes, ceiling and floor

TEST_F(PoolTest, CommittedBytesGrowByWholePages) {
    struct Case {
        const char* name;
        unsigned pageSize;  // 0: default
        std::size_t request;
        std::ptrdiff_t added;
    };
    const Case cases[] = {
        {"fixed page", 0, 16, 0x4000},
        {"variable page", 0, 100, 0x4000},
        {"fixed page of 0xFFFF", 0xFFFF, 16, 0x10000},
        {"variable page capped at 0x8000", 0xFFFF, 100, 0x8000},
        {"fixed page of 4096", 4000, 16, 0x1000},
        {"variable page of 8192", 5000, 100, 0x2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PoolHolder pool = MakePool(16);
        ASSERT_TRUE(pool);
        if (c.pageSize) PoolSetPageSize(pool.get(), c.pageSize);
        // Changing the page size commits nothing by itself; it takes effect with the next page.
        EXPECT_EQ(PoolInfo(pool.get()), kHeaderCommit);
        void* x = PoolAlloc(pool.get(), c.request, 0);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(PoolInfo(pool.get()), kHeaderCommit + c.added);
        void* y = PoolAlloc(pool.get(), c.request, 0);  // same page
        EXPECT_EQ(PoolInfo(pool.get()), kHeaderCommit + c.added);
        EXPECT_EQ(PoolFreeBlock(x), 1);
        EXPECT_EQ(PoolFreeBlock(y), 1);
        EXPECT_EQ(PoolInfo(pool.get()), kHeaderCommit);
    }

    // A large block is counted at its region's size, a whole number of 4 KB units.
    PoolHolder pool = MakePool(16);
    ASSERT_TRUE(pool);
    void* large = PoolAlloc(pool.get(), 5000, 0);
    ASSERT_NE(large, nullptr);
    const std::ptrdiff_t added = PoolInfo(pool.get()) - kHeaderCommit;
    EXPECT_EQ(added % 4096, 0);
    // 5000 bytes and the page header round up to 8192. The check is a lower bound because only the
    // 4 KB unit is certain, not the exact size of the region.
    EXPECT_GE(added, Signed(RoundUp4K(5000 + kPoolPageHeaderSize)));
    EXPECT_EQ(PoolFreeBlock(large), 1);
    EXPECT_EQ(PoolInfo(pool.get()), kHeaderCommit);
    EXPECT_EQ(ErrorRecorder::Codes(), Codes{});
}

// The setter returns the old ceiling, or kPoolRefused when the new one is below what is already
// committed; the old ceiling then stays. A ceiling equal to the committed bytes is accepted.
TEST_F(PoolTest, CeilingSetter) {
    PoolHolder pool = MakePool(16);
    ASSERT_TRUE(pool);
    EXPECT_EQ(PoolSetCeiling(pool.get(), 2048), kPoolRefused);  // below the committed 4096
    EXPECT_EQ(Query(pool.get()).ceiling, kPoolNoLimit);
    EXPECT_EQ(PoolSetCeiling(pool.get(), 4096), kPoolNoLimit);
    EXPECT_EQ(Query(pool.get()).ceiling, 4096u);
    EXPECT_EQ(PoolSetCeiling(pool.get(), kPoolRefused), 4096u);  // "-1" means no limit
    EXPECT_EQ(Query(pool.get()).ceiling, kPoolNoLimit);
}

// Error 7 is reported once and never retried, even when the handler always answers retry.
TEST_F(PoolTest, RequestPastTheCeilingFailsWithError7) {
    for (std::size_t size : {16, 100, 5000}) {
        SCOPED_TRACE(testing::Message() << "request " << size);
        PoolHolder pool = MakePool(16);
        ASSERT_TRUE(pool);
        ASSERT_EQ(PoolSetCeiling(pool.get(), 4096), kPoolNoLimit);
        ErrorRecorder::Clear();
        // Answers retry without end. If this error were retried, the handler would run again, and
        // the list would hold more than the one entry expected below.
        ErrorRecorder::SetAnswer(1);
        EXPECT_EQ(PoolAlloc(pool.get(), size, 0), nullptr);
        std::vector<RecordedError> errors = ErrorRecorder::Errors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].code, kPoolErrorCeiling);
        EXPECT_EQ(errors[0].pool, pool.get());
        EXPECT_EQ(PoolInfo(pool.get()), kHeaderCommit);
    }
}

// The limit is inclusive: 4096 + 16384 lands exactly on it and is allowed. At the limit, requests
// still succeed from space in existing pages, and only those that need a new page fail.
TEST_F(PoolTest, CeilingMayBeReachedButNotPassed) {
    PoolHolder pool = MakePool(16);
    ASSERT_TRUE(pool);
    ASSERT_EQ(PoolSetCeiling(pool.get(), 4096 + 0x4000), kPoolNoLimit);
    ErrorRecorder::SetAnswer(1);
    void* v = PoolAlloc(pool.get(), 100, 0);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(PoolInfo(pool.get()), 4096 + 0x4000);
    EXPECT_NE(PoolAlloc(pool.get(), 200, 0), nullptr);  // room left in the page
    EXPECT_EQ(ErrorRecorder::Codes(), Codes{});

    EXPECT_EQ(PoolAlloc(pool.get(), 5000, 0), nullptr);
    EXPECT_EQ(ErrorRecorder::Codes(), Codes{kPoolErrorCeiling});
    ErrorRecorder::Clear();
    // The variable page has plenty of room, but a fixed block needs a page of its own kind, and
    // that would pass the ceiling.
    EXPECT_EQ(PoolAllocFixed(pool.get()), nullptr);
    EXPECT_EQ(ErrorRecorder::Codes(), Codes{kPoolErrorCeiling});
    EXPECT_EQ(PoolInfo(pool.get()), 4096 + 0x4000);
}

// A page is released with its last block only while the committed bytes stay at or above the floor;
// large blocks are released regardless.
TEST_F(PoolTest, FloorKeepsEmptyPages) {
    struct Case {
        std::size_t floor;
        std::size_t request;
        bool released;
    };
    const Case cases[] = {
        {0, 100, true},
        {4096, 100, true},
        {4097, 100, false},
        {4096 + 0x4000, 100, false},
        {4096, 16, true},
        {4097, 16, false},
        {std::size_t(1) << 30, 5000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "floor " << c.floor << ", request " << c.request);
        PoolHolder pool = MakePool(16);
        ASSERT_TRUE(pool);
        EXPECT_EQ(PoolSetFloor(pool.get(), c.floor), 0u);
        EXPECT_EQ(Query(pool.get()).floor, c.floor);
        void* x = PoolAlloc(pool.get(), c.request, 0);
        ASSERT_NE(x, nullptr);
        const std::ptrdiff_t before = PoolInfo(pool.get());
        EXPECT_EQ(PoolFreeBlock(x), 1);
        EXPECT_EQ(PoolCount(pool.get()), 0);
        if (c.released) {
            EXPECT_EQ(PoolInfo(pool.get()), kHeaderCommit);
            EXPECT_EQ(Query(pool.get()).kinds, 0u);
        } else {
            EXPECT_EQ(PoolInfo(pool.get()), before);
            EXPECT_NE(Query(pool.get()).kinds, 0u);
            void* again = PoolAlloc(pool.get(), c.request, 0);  // the kept page serves again
            // The kept page is wholly free again, so the same request gets the same place as the
            // first time.
            EXPECT_EQ(again, x);
            EXPECT_EQ(PoolInfo(pool.get()), before);
            EXPECT_EQ(PoolFreeBlock(again), 1);
        }
        // Lifting the floor returns the old value and lets the shrink below release a page that
        // was kept.
        EXPECT_EQ(PoolSetFloor(pool.get(), 0), c.floor);
        // The shrink returns the bytes it gave back: the one kept page, or nothing when the free
        // had already released it.
        EXPECT_EQ(PoolShrink(pool.get()), c.released ? 0u : static_cast<std::size_t>(before - kHeaderCommit));
        EXPECT_EQ(PoolInfo(pool.get()), kHeaderCommit);
    }
    EXPECT_EQ(ErrorRecorder::Codes(), Codes{});
}

// ---------------------------------------------------------------------------------------------------------
// Shrinking and preallocation

TEST_F(PoolTest, PreallocateAddsEmptyPagesOfEachKind) {
    // kind is the number passed to PoolPreallocate, list the index and blockKind the block kind
    // that the walk must then report. They are three separate numberings.
    struct Case {
        int kind;
        int list;
        int blockKind;
    };
    const Case cases[] = {{1, kPoolKindFixedSize, kPoolBlockFixedSize},
                          {2, kPoolKindMoveable, kPoolBlockMoveable},
                          {4, kPoolKindFixedPosition, kPoolBlockFixedPosition}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind);
        PoolHolder pool = MakePool(16);
        ASSERT_TRUE(pool);
        // The byte count is turned into whole pages, and the result is what was committed: 2 x
        // 0x4000 gives 0x8000. A single byte still costs a page of 0x4000, as the next call shows.
        EXPECT_EQ(PoolPreallocate(pool.get(), 2 * 0x4000, c.kind), 0x8000);
        EXPECT_EQ(PoolInfo(pool.get()), kHeaderCommit + 0x8000);
        EXPECT_EQ(PoolPreallocate(pool.get(), 1, c.kind), 0x4000);  // at least one page
        EXPECT_EQ(PoolInfo(pool.get()), kHeaderCommit + 0xC000);
        EXPECT_EQ(PoolCount(pool.get()), 0);
        EXPECT_EQ(Query(pool.get()).kinds, unsigned(c.blockKind));

        WalkResult walk = WalkPool(pool.get());
        EXPECT_EQ(walk.end, 0);
        ASSERT_FALSE(walk.blocks.empty());
        for (const PoolWalkEntry& e : walk.blocks) {
            EXPECT_EQ(e.inUse, 0);
            EXPECT_EQ(e.listIndex, c.list);
            EXPECT_EQ(e.kind, c.blockKind);
        }
        // (0x4000 - 56) / 16 slots a fixed page; one free block a variable page
        EXPECT_EQ(walk.blocks.size(), c.kind == 1 ? 3u * 1020u : 3u);

        // All three pages are empty, so the shrink releases 3 x 0x4000 = 0xC000 bytes and the pool
        // reports no kinds any more.
        EXPECT_EQ(PoolShrink(pool.get()), 0xC000u);
        EXPECT_EQ(PoolInfo(pool.get()), kHeaderCommit);
        EXPECT_EQ(Query(pool.get()).kinds, 0u);
    }
    EXPECT_EQ(ErrorRecorder::Codes(), Codes{});
}

// An unknown kind gives -1 and commits nothing. Fixed pages cannot be made in a pool without a
// fixed size, and that attempt reports the zero-size error.
TEST_F(PoolTest, PreallocateRejectsOtherKindsAndMissingFixedSize) {
    PoolHolder pool = MakePool(16);
    ASSERT_TRUE(pool);
    for (int kind : {0, 3, 5, -1}) {
        SCOPED_TRACE(testing::Message() << "kind " << kind);
        EXPECT_EQ(PoolPreallocate(pool.get(), 0x4000, kind), -1);
        EXPECT_EQ(PoolInfo(pool.get()), kHeaderCommit);
    }
    PoolHolder noFixed = MakePool(0);
    ASSERT_TRUE(noFixed);
    ErrorRecorder::Clear();
    EXPECT_LE(PoolPreallocate(noFixed.get(), 0x4000, kPoolKindFixedSize), 0);
    EXPECT_EQ(ErrorRecorder::Codes(), Codes{kPoolErrorZeroSize});
    EXPECT_EQ(PoolInfo(noFixed.get()), kHeaderCommit);
}

// Room for two pages but a request for five: the pages made before the ceiling was hit stay, their
// 0x8000 bytes are returned, and the error is reported once. A caller has to compare the result
// with what was asked for.
TEST_F(PoolTest, PreallocateStopsAtTheCeiling) {
    PoolHolder pool = MakePool(16);
    ASSERT_TRUE(pool);
    PoolSetCeiling(pool.get(), 4096 + 2 * 0x4000);
    EXPECT_EQ(PoolPreallocate(pool.get(), 5 * 0x4000, kPoolKindReserved), 0x8000);
    EXPECT_EQ(ErrorRecorder::Codes(), Codes{kPoolErrorCeiling});
    EXPECT_EQ(PoolInfo(pool.get()), 4096 + 2 * 0x4000);
}

// The cap on variable pages applies to preallocation just as to pages made on demand, while a
// fixed page of the same pool uses the full 0x10000 bytes.
TEST_F(PoolTest, PreallocateVariablePagesAreCapped) {
    PoolHolder pool = MakePool(16);
    ASSERT_TRUE(pool);
    PoolSetPageSize(pool.get(), 0xFFFF);
    EXPECT_GT(PoolPreallocate(pool.get(), 1, kPoolKindReserved), 0);
    EXPECT_EQ(PoolInfo(pool.get()), kHeaderCommit + Signed(kPoolVariablePageMax));
    EXPECT_GT(PoolPreallocate(pool.get(), 1, kPoolKindFixedSize), 0);
    EXPECT_EQ(PoolInfo(pool.get()), kHeaderCommit + Signed(kPoolVariablePageMax) + 0x10000);
}

// One live block of each route keeps its page, and one empty page of each kind is added beside
// them. The shrink must take exactly those three, 0xC000 bytes, and leave the live blocks valid.
TEST_F(PoolTest, ShrinkReleasesOnlyEmptyPages) {
    PoolHolder pool = MakePool(16);
    ASSERT_TRUE(pool);
    void* v = PoolAlloc(pool.get(), 100, 0);
    void* f = PoolAllocFixed(pool.get());
    void* l = PoolAlloc(pool.get(), 5000, 0);
    ASSERT_TRUE(v && f && l);
    const std::ptrdiff_t busy = PoolInfo(pool.get());
    EXPECT_EQ(PoolShrink(pool.get()), 0u);  // nothing empty yet

    ASSERT_EQ(PoolPreallocate(pool.get(), 0x4000, kPoolKindFixedSize), 0x4000);
    ASSERT_EQ(PoolPreallocate(pool.get(), 0x4000, kPoolKindReserved), 0x4000);
    ASSERT_EQ(PoolPreallocate(pool.get(), 0x4000, kPoolKindMoveable), 0x4000);
    EXPECT_EQ(PoolShrink(pool.get()), 0xC000u);
    EXPECT_EQ(PoolInfo(pool.get()), busy);
    EXPECT_EQ(PoolCount(pool.get()), 3);
    EXPECT_EQ(PoolBlockSize(v), 102);
    EXPECT_EQ(PoolBlockSize(f), 16);
    EXPECT_EQ(WalkPool(pool.get()).end, 0);
    EXPECT_EQ(ErrorRecorder::Codes(), Codes{});
}

// From 4096 + 3 x 16384 = 53248 bytes, two pages can go before the floor of 20480 is reached.
// Releasing the third would fall below it, so a second shrink finds nothing to do.
TEST_F(PoolTest, ShrinkStopsAtTheFloor) {
    PoolHolder pool = MakePool(16);
    ASSERT_TRUE(pool);
    ASSERT_EQ(PoolPreallocate(pool.get(), 3 * 0x4000, kPoolKindFixedSize), 0xC000);
    PoolSetFloor(pool.get(), 4096 + 0x4000);
    EXPECT_EQ(PoolShrink(pool.get()), 0x8000u);
    EXPECT_EQ(PoolInfo(pool.get()), 4096 + 0x4000);
    EXPECT_EQ(PoolShrink(pool.get()), 0u);
}

// The shrink stops at the first page the floor keeps, even when a smaller page later in the lists could go.
TEST_F(PoolTest, ShrinkStopsAtTheFirstPageTheFloorKeeps) {
    PoolHolder pool = MakePool(16);
    ASSERT_TRUE(pool);
    PoolSetPageSize(pool.get(), 0x8000);
    ASSERT_EQ(PoolPreallocate(pool.get(), 1, kPoolKindReserved), 0x8000);  // list 0, visited first
    // Affects only pages made from now on; the 32 KB page keeps its size. That gives the pool two
    // empty pages of different sizes.
    PoolSetPageSize(pool.get(), 4096);
    ASSERT_EQ(PoolPreallocate(pool.get(), 1, kPoolKindFixedSize), 0x1000);  // list 1
    const std::ptrdiff_t committed = PoolInfo(pool.get());
    ASSERT_EQ(committed, 4096 + 0x8000 + 0x1000);
    PoolSetFloor(pool.get(), 20000);  // keeps the 32 KB page; the 4 KB page alone could go
    // Committed are 40960 bytes. Without the 32 KB page 8192 would be left, below the floor of
    // 20000, so the shrink ends there. Without the 4 KB page 36864 would be left, which the floor
    // allows, but that page is not reached.
    EXPECT_EQ(PoolShrink(pool.get()), 0u);
    EXPECT_EQ(PoolInfo(pool.get()), committed);
    PoolSetFloor(pool.get(), 4096);
    // With the floor at 4096 both pages go: 0x8000 + 0x1000 = 0x9000.
    EXPECT_EQ(PoolShrink(pool.get()), 0x9000u);
}

// ---------------------------------------------------------------------------------------------------------
// The shared fixed-size pool and the version

TEST_F(PoolTest, FixedBlockRecordsPointAtTheirData) {
    void* a = FixedBlockAlloc(48);
    void* b = FixedBlockAlloc(48);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    for (void* r : {a, b}) {
        void* link = nullptr;
        // Copies the pointer out by bytes, as the record is raw memory without a type of its own
        // here.
        std::memcpy(&link, static_cast<char*>(r) + kFixedBlockDataLinkOffset, sizeof link);
        EXPECT_EQ(link, static_cast<char*>(r) + kFixedBlockDataOffset);
        PoolQueryRecord rec{};
        // No pool is passed; the query finds it from the block's address and fills in rec.pool,
        // which is then used for the walk.
        ASSERT_EQ(PoolQueryPointer(nullptr, r, &rec), 1);
        EXPECT_EQ(rec.pageSize, 0xFFFFu);  // made with 0x10000
        EXPECT_EQ(PoolBlockSize(r), Signed(rec.fixedSize));
        EXPECT_GE(rec.fixedSize, 40u);
        WalkResult walk = WalkPool(rec.pool);
        const PoolWalkEntry* e = FindBlock(walk, r);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->kind, kPoolBlockFixedSize);
    }
    FixedBlockFree(a);
    FixedBlockFree(b);
    void* c = FixedBlockAlloc(48);
    ASSERT_NE(c, nullptr);
    void* link = nullptr;
    std::memcpy(&link, static_cast<char*>(c) + kFixedBlockDataLinkOffset, sizeof link);
    EXPECT_EQ(link, static_cast<char*>(c) + kFixedBlockDataOffset);
    // The shared pool keeps its first size: a larger record cannot come from it.
    PoolQueryRecord shared{};
    ASSERT_EQ(PoolQueryPointer(nullptr, c, &shared), 1);
    // The fixed size is taken from the query instead of assuming 48, since the pool is sized by
    // the first request it ever got, which may have come from elsewhere. One byte more than that
    // size must give null, and the recorder sees no error for it.
    EXPECT_EQ(FixedBlockAlloc(shared.fixedSize + 1), nullptr);
    FixedBlockFree(c);
    EXPECT_EQ(ErrorRecorder::Codes(), Codes{});
}

TEST_F(PoolTest, Version) {
    EXPECT_EQ(PoolVersion(), 0x2201u);
}

}  // namespace
}  // namespace drafter::pooltest
