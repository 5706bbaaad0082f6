// Pool allocator: emptied pages whose regions the pool keeps for reuse, and fixed pages handed out from
// their slots in address order. Whatever is kept, the pool's statistics, walks and blocks read as if
// every emptied page had gone back to the system.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/pool.h"
#include "foundation/pool_internal.h"
#include "platform/region.h"
#include "platform/sanitizer.h"
#include "pool_test_support.h"

namespace drafter::pool_cache_test {

using namespace drafter::pooltest;

using PoolCacheTest = PoolTest;
using CacheCodes = std::vector<std::uint32_t>;
constexpr std::ptrdiff_t kCacheHeaderCommit = 4096;  // the pool header region alone

// A block allocated into a page made from a kept region reads as one from a fresh region: the page is
// counted again, the walk sees one block, zero-filled requests and large blocks of zero-page pools read
// zero.
TEST_F(PoolCacheTest, ReusedRegionsReadAsFreshPages) {
    struct Case {
        const char* name;
        unsigned poolFlags;
        std::size_t size;
        unsigned allocFlags;
    };
    const Case cases[] = {
        {"variable block", 0, 300, 0},
        {"zero-filled variable block", 0, 300, kPoolAllocZero},
        {"large block", 0, 20000, 0},
        {"zero-filled large block", 0, 20000, kPoolAllocZero},
        {"large block of a zero-page pool", kPoolZeroPages, 20000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PoolHolder pool = MakePool(16, 0, c.poolFlags);
        ASSERT_TRUE(pool);
        void* first = PoolAlloc(pool.get(), c.size, c.allocFlags);
        ASSERT_NE(first, nullptr);
        const std::ptrdiff_t committed = PoolInfo(pool.get());
        const std::ptrdiff_t usable = PoolBlockSize(first);
        std::memset(first, 0xA5, static_cast<std::size_t>(usable));
        ASSERT_EQ(PoolFreeBlock(first), 1);
        EXPECT_EQ(PoolInfo(pool.get()), kCacheHeaderCommit);  // released as far as the pool's counts go
        EXPECT_EQ(PoolCount(pool.get()), 0);
        EXPECT_EQ(WalkPool(pool.get()).blocks.size(), 0u);

        void* again = PoolAlloc(pool.get(), c.size, c.allocFlags);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(PoolInfo(pool.get()), committed);
        EXPECT_EQ(PoolBlockSize(again), usable);
        EXPECT_EQ(OffsetInPage(again), OffsetInPage(first));
        if (c.allocFlags & kPoolAllocZero || c.poolFlags & kPoolZeroPages) {
            EXPECT_TRUE(AllZero(again, 0, static_cast<std::size_t>(usable)));
        }
        WalkResult walk = WalkPool(pool.get());
        EXPECT_EQ(walk.end, 0);
        EXPECT_EQ(InUseCount(walk), 1u);
        EXPECT_EQ(PoolFreeBlock(again), 1);
    }
    EXPECT_EQ(ErrorRecorder::Codes(), CacheCodes{});
}

// A large block that takes a bigger kept region counts and reports only its own size, and resizing it
// in place recommits the region to the size asked for.
TEST_F(PoolCacheTest, LargeBlockInABiggerRegionCountsItsOwnSize) {
    PoolHolder pool = MakePool(16);
    ASSERT_TRUE(pool);
    void* big = PoolAlloc(pool.get(), 30000, 0);
    ASSERT_NE(big, nullptr);
    ASSERT_EQ(PoolFreeBlock(big), 1);

    void* small = PoolAlloc(pool.get(), 20000, kPoolAllocZero);
    ASSERT_NE(small, nullptr);
    const std::size_t region = RoundUp4K(20000 + kPoolPageHeaderSize);
    EXPECT_EQ(PoolInfo(pool.get()), Signed(kCacheHeaderCommit + region));
    EXPECT_EQ(PoolBlockSize(small), Signed(region - kPoolPageHeaderSize));
    EXPECT_TRUE(AllZero(small, 0, region - kPoolPageHeaderSize));
    WalkResult walk = WalkPool(pool.get());
    ASSERT_EQ(walk.blocks.size(), 1u);
    EXPECT_EQ(walk.blocks[0].size, region - kPoolPageHeaderSize);

    Fill(small, 20000, 7);
    void* grown = PoolResize(small, 26000, kPoolResizeNoMove | kPoolAllocZero);
    ASSERT_EQ(grown, small);
    const std::size_t grownRegion = RoundUp4K(26000 + kPoolPageHeaderSize);
    EXPECT_EQ(PoolBlockSize(grown), Signed(grownRegion - kPoolPageHeaderSize));
    EXPECT_EQ(PoolInfo(pool.get()), Signed(kCacheHeaderCommit + grownRegion));
    EXPECT_EQ(FirstPatternMismatch(grown, 20000, 7), 20000u);
    EXPECT_TRUE(AllZero(grown, region - kPoolPageHeaderSize, grownRegion - kPoolPageHeaderSize));
    EXPECT_EQ(PoolFreeBlock(grown), 1);
    EXPECT_EQ(PoolInfo(pool.get()), kCacheHeaderCommit);
    EXPECT_EQ(ErrorRecorder::Codes(), CacheCodes{});
}

// Kept regions go back to the system on PoolShrink, when a ceiling leaves no room for them, and with
// the pool; a freed block's address is foreign (error 14) while its region is kept.
TEST_F(PoolCacheTest, KeptRegionsAreHandedBack) {
    enum How { Shrink, Ceiling, Destroy };
    for (How how : {Shrink, Ceiling, Destroy}) {
        SCOPED_TRACE(how == Shrink ? "shrink" : how == Ceiling ? "ceiling" : "destroy");
        const std::size_t regions = MemRegionCount();
        Pool* pool = PoolCreate(16, 0, 0);
        ASSERT_NE(pool, nullptr);
        std::vector<void*> blocks;
        for (std::size_t size : {16, 100, 3000, 5000, 70000}) blocks.push_back(PoolAlloc(pool, size, 0));
        for (void* b : blocks) ASSERT_NE(b, nullptr);
        for (void* b : blocks) ASSERT_EQ(PoolFreeBlock(b), 1);
        EXPECT_EQ(PoolInfo(pool), kCacheHeaderCommit);
        ErrorRecorder::Clear();
        EXPECT_EQ(PoolFreeBlock(blocks[1]), 0);  // its page is gone, whatever became of the region
        EXPECT_EQ(ErrorRecorder::Codes(), CacheCodes{kPoolErrorForeign});
        ErrorRecorder::Clear();
        switch (how) {
            case Shrink:
                EXPECT_EQ(PoolShrink(pool), 0u);  // nothing counted was released
                EXPECT_EQ(MemRegionCount(), regions + 1);
                break;
            case Ceiling:
                EXPECT_EQ(PoolSetCeiling(pool, kCacheHeaderCommit + 0x4000), kPoolNoLimit);
                EXPECT_EQ(MemRegionCount(), regions + 1);
                break;
            case Destroy:
                break;
        }
        if (how != Destroy) {
            for (void* b : blocks) EXPECT_FALSE(MemRegionIsBase(reinterpret_cast<void*>(PageOf(b))));
        }
        EXPECT_EQ(PoolDestroy(pool), 1);
        EXPECT_EQ(MemRegionCount(), regions);
    }
    EXPECT_EQ(ErrorRecorder::Codes(), CacheCodes{});
}

// Under a ceiling the pool never keeps more than the ceiling leaves beside its committed bytes, and
// with none it keeps at most the larger of its committed bytes and a small minimum.
TEST_F(PoolCacheTest, KeptRegionsStayBounded) {
    for (std::size_t ceiling : {std::size_t(200 * 1024), kPoolNoLimit}) {
        SCOPED_TRACE(testing::Message() << "ceiling " << ceiling);
        PoolHolder pool = MakePool(16);
        ASSERT_TRUE(pool);
        if (ceiling != kPoolNoLimit) {
            ASSERT_NE(PoolSetCeiling(pool.get(), ceiling), kPoolRefused);
        }
        std::vector<void*> live(24, nullptr);
        std::uint32_t seed = 12345;
        for (int step = 0; step < 4000; ++step) {
            seed = seed * 1103515245u + 12345u;
            void*& slot = live[(seed >> 8) % live.size()];
            if (slot) {
                ASSERT_EQ(PoolFreeBlock(slot), 1);
                slot = nullptr;
            } else {
                const std::size_t sizes[] = {16, 200, 1500, 5000, 12000, 40000};
                slot = PoolAlloc(pool.get(), sizes[(seed >> 20) % 6], 0);  // may meet the ceiling
            }
            const std::size_t committed = static_cast<std::size_t>(PoolInfo(pool.get()));
            if (ceiling != kPoolNoLimit) {
                ASSERT_LE(committed + pool->cachedBytes, ceiling) << "step " << step;
            } else {
                ASSERT_LE(pool->cachedBytes, std::max(committed, kPoolCacheMinimum)) << "step " << step;
            }
            ASSERT_LE(pool->cacheCount, kPoolCacheSlots);
        }
        WalkResult walk = WalkPool(pool.get());
        EXPECT_EQ(walk.end, 0);
        std::size_t inUse = 0;
        for (void* p : live) inUse += p != nullptr;
        EXPECT_EQ(InUseCount(walk), inUse);
        for (void*& p : live) {
            if (p) {
                EXPECT_EQ(PoolFreeBlock(p), 1);
            }
        }
        EXPECT_EQ(PoolInfo(pool.get()), kCacheHeaderCommit);
        ErrorRecorder::Clear();
    }
}

// A pool that empties keeps its emptied pages, all of one size in one slot, up to half of what it held at
// its peak, and takes them back for its next pages without new regions; PoolShrink hands them back and
// forgets the peak. Fixed-size and variable pages alike.
TEST_F(PoolCacheTest, EmptiedPoolKeepsPagesInProportionToItsPeak) {
    struct Case {
        const char* name;
        std::size_t size;  // 16 takes fixed-size pages, 3000 variable ones
    };
    for (const Case& c : {Case{"fixed-size pages", 16}, Case{"variable pages", 3000}}) {
        SCOPED_TRACE(c.name);
        const std::size_t regions = MemRegionCount();
        PoolHolder pool = MakePool(16);
        ASSERT_TRUE(pool);
        const std::size_t poolRegions = MemRegionCount() - regions;
        std::vector<void*> blocks(c.size == 16 ? 40000 : 400);
        auto fill = [&] {
            for (void*& b : blocks) {
                b = PoolAlloc(pool.get(), c.size, 0);
                ASSERT_NE(b, nullptr);
            }
        };
        auto empty = [&] {
            for (void* b : blocks) ASSERT_EQ(PoolFreeBlock(b), 1);
        };
        fill();
        const std::size_t peak = static_cast<std::size_t>(PoolInfo(pool.get()));
        const std::size_t pages = MemRegionCount() - regions - poolRegions;
        empty();
        EXPECT_EQ(PoolInfo(pool.get()), kCacheHeaderCommit);
        EXPECT_EQ(pool->cacheCount, 1);
        EXPECT_GT(pool->cachedBytes, kPoolCacheMinimum);
        EXPECT_LE(pool->cachedBytes, peak / kPoolCachePeakDivisor);
        const std::size_t kept = pool->cachedBytes / 0x4000;
        // The rest went back, or waits in the batch of regions to go back together.
        const auto pending = static_cast<std::size_t>(pool->releaseCount);
        EXPECT_LT(pending, static_cast<std::size_t>(kPoolReleaseBatch));
        EXPECT_EQ(MemRegionCount(), regions + poolRegions + kept + pending);

        // Refilled, the pool takes every kept region and makes only the pages it lacks.
        fill();
        EXPECT_EQ(pool->cachedBytes, 0u);
        EXPECT_EQ(MemRegionCount(), regions + poolRegions + pages + pending);
        EXPECT_EQ(static_cast<std::size_t>(PoolInfo(pool.get())), peak);
        EXPECT_EQ(InUseCount(WalkPool(pool.get())), blocks.size());
        empty();

        EXPECT_EQ(PoolShrink(pool.get()), 0u);
        EXPECT_EQ(pool->cachedBytes, 0u);
        EXPECT_EQ(MemRegionCount(), regions + poolRegions);
        // The peak before the shrink no longer counts: a small use keeps no more than the minimum.
        blocks.resize(blocks.size() / 20);
        fill();
        empty();
        EXPECT_LE(pool->cachedBytes, kPoolCacheMinimum);
    }
    EXPECT_EQ(ErrorRecorder::Codes(), CacheCodes{});
}

// Fixed pages hand out their slots in address order, then freed slots newest first; a walk reports the
// slots never handed out as free.
TEST_F(PoolCacheTest, FixedPageOrderAndWalk) {
    PoolHolder pool = MakePool(24);
    ASSERT_TRUE(pool);
    std::vector<char*> got;
    for (int i = 0; i < 5; ++i) got.push_back(static_cast<char*>(PoolAllocFixed(pool.get())));
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(got[i], nullptr);
        EXPECT_EQ(OffsetInPage(got[i]), kPoolPageHeaderSize + 24u * i);
    }
    ASSERT_EQ(PoolFreeBlock(got[1]), 1);
    ASSERT_EQ(PoolFreeBlock(got[3]), 1);
    EXPECT_EQ(PoolAllocFixed(pool.get()), got[3]);
    EXPECT_EQ(PoolAllocFixed(pool.get()), got[1]);
    EXPECT_EQ(OffsetInPage(PoolAllocFixed(pool.get())), kPoolPageHeaderSize + 24u * 5);

    WalkResult walk = WalkPool(pool.get());
    EXPECT_EQ(walk.end, 0);
    const std::size_t slots = (0x4000 - kPoolPageHeaderSize) / 24;
    ASSERT_EQ(walk.blocks.size(), slots);
    EXPECT_EQ(InUseCount(walk), 6u);
    for (std::size_t i = 0; i < slots; ++i) EXPECT_EQ(walk.blocks[i].inUse, i < 6 ? 1 : 0) << "slot " << i;
    // A slot never handed out is not a block to free twice: freeing an address between slots is foreign.
    ErrorRecorder::Clear();
    EXPECT_EQ(PoolFreeBlock(got[0] + 8), 0);
    EXPECT_EQ(ErrorRecorder::Codes(), CacheCodes{kPoolErrorForeign});
    ErrorRecorder::Clear();

    // Every slot can be had, and then the next block comes from a new page.
    std::size_t count = 6;
    while (count < slots) {
        char* b = static_cast<char*>(PoolAllocFixed(pool.get()));
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(PageOf(b), PageOf(got[0]));
        ++count;
    }
    char* next = static_cast<char*>(PoolAllocFixed(pool.get()));
    ASSERT_NE(next, nullptr);
    EXPECT_NE(PageOf(next), PageOf(got[0]));
    EXPECT_EQ(InUseCount(WalkPool(pool.get())), slots + 1);
    EXPECT_EQ(ErrorRecorder::Codes(), CacheCodes{});
}

}  // namespace drafter::pool_cache_test
