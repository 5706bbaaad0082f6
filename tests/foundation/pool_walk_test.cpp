// Pool allocator: walking the blocks of a pool and detecting damage, queries about pools and pointers,
// enumeration of pools, and serialised pools shared by several threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "foundation/pool.h"
#include "platform/sanitizer.h"
#include "pool_test_support.h"

namespace drafter::pooltest {
namespace {

using Codes = std::vector<std::uint32_t>;

// A large block is reported with the fixed-position kind but on the large list, so the kind alone
// cannot tell where a block should turn up and both values are compared.
struct Expected {
    int kind;
    int list;
};

// Checks the walk of `pool` against the blocks known to be in use, and the layout rules of each page:
// lists in order, blocks of a page in address order, variable blocks contiguous from the page header on,
// fixed slots at the fixed size's stride.
void CheckWalk(Pool* pool, const std::map<void*, Expected>& live, unsigned fixedSize) {
    WalkResult walk = WalkPool(pool);
    EXPECT_EQ(walk.end, 0);
    EXPECT_EQ(Signed(InUseCount(walk)), PoolCount(pool));

    // Counts how often each block in use is reported. The last loop reads it with operator[],
    // which yields 0 for a block the walk left out, so a missing block fails as 0 and a repeated
    // one as 2 or more.
    std::map<void*, int> seen;
    // Starts below the list indexes in use so that the first block passes. The comparison allows
    // equal values, since many blocks can share one list.
    int lastList = -1;
    const PoolWalkEntry* prev = nullptr;
    for (const PoolWalkEntry& e : walk.blocks) {
        SCOPED_TRACE(testing::Message() << "block " << e.block << " list " << e.listIndex);
        EXPECT_GE(e.listIndex, lastList);
        lastList = e.listIndex;
        EXPECT_TRUE(e.inUse == 0 || e.inUse == 1);
#if DRAFTER_ASAN
        // Live blocks are addressable over their whole usable size; free blocks are poisoned.
        if (e.inUse) {
            EXPECT_EQ(__asan_region_is_poisoned(e.block, e.size), nullptr);
        } else {
            EXPECT_TRUE(__asan_address_is_poisoned(e.block));
        }
#endif
        if (e.inUse) {
            auto it = live.find(e.block);
            EXPECT_NE(it, live.end()) << "a block in use that nobody allocated";
            if (it != live.end()) {
                EXPECT_EQ(e.kind, it->second.kind);
                EXPECT_EQ(e.listIndex, it->second.list);
            }
            EXPECT_EQ(Signed(e.size), PoolBlockSize(e.block));
            ++seen[e.block];
        }
        // Both the page and the list must match the previous entry. When they do not, this entry
        // opens a new page, and the branches below then demand that it sits directly behind the
        // page header, so a block skipped at the start of a page is noticed.
        const bool samePage =
            prev && PageOf(prev->block) == PageOf(e.block) && prev->listIndex == e.listIndex;
        if (e.listIndex == kPoolKindFixedSize) {
            EXPECT_EQ(e.size, fixedSize);
            // Slots start at whole multiples of the fixed size behind the header: with a fixed
            // size of 24 the valid distances are 0, 24, 48 and so on.
            EXPECT_EQ((OffsetInPage(e.block) - kPoolPageHeaderSize) % fixedSize, 0u);
            if (samePage) {
                EXPECT_EQ(Addr(e.block), Addr(prev->block) + fixedSize);
            } else {
                EXPECT_EQ(OffsetInPage(e.block), kPoolPageHeaderSize);
            }
        } else if (e.listIndex == kPoolKindFixedPosition || e.listIndex == kPoolKindMoveable) {
            if (samePage) {
                // The 2 is the header word stored just in front of each variable block. A block
                // with a reported size of 98 therefore has its successor 100 bytes further on, and
                // any gap or overlap breaks the equality.
                EXPECT_EQ(Addr(e.block), Addr(prev->block) + prev->size + 2);
            } else {
                EXPECT_EQ(OffsetInPage(e.block), kPoolPageHeaderSize);
            }
        } else if (e.listIndex == kPoolKindLarge) {
            // A large block begins right behind its page header and must be in use. A freed one
            // may not linger in the walk the way free slots and free variable blocks do.
            EXPECT_EQ(OffsetInPage(e.block), kPoolPageHeaderSize);
            EXPECT_EQ(e.inUse, 1);
        }
        prev = &e;
    }
    for (const auto& [block, expected] : live) EXPECT_EQ(seen[block], 1) << "block " << block;
}

TEST_F(PoolTest, WalkReportsEveryBlockOfEveryKind) {
    PoolHolder pool = MakePool(16);
    ASSERT_TRUE(pool);
    std::map<void*, Expected> live;
    std::vector<void*> fixed;
    for (int i = 0; i < 1100; ++i) {  // two fixed pages
        void* f = PoolAllocFixed(pool.get());
        ASSERT_NE(f, nullptr);
        fixed.push_back(f);
    }
    std::vector<void*> variable;
    // The list includes both ends of the variable range: 17 is one more than the fixed size of 16,
    // and 4096 is the biggest size that is still expected outside the large list.
    for (std::size_t size :
         {17, 100, 500, 1000, 4000, 4096, 3000, 3000, 3000}) {  // spills into a second page
        void* v = PoolAlloc(pool.get(), size, 0);
        ASSERT_NE(v, nullptr);
        variable.push_back(v);
    }
    std::vector<void*> large;
    // The last size, 70000, is more than the 16-bit header word of a variable block could express,
    // so the size reported for it has to come from somewhere else.
    for (std::size_t size : {5000, 20000, 70000}) {
        void* l = PoolAlloc(pool.get(), size, 0);
        ASSERT_NE(l, nullptr);
        large.push_back(l);
    }
    for (std::size_t i = 0; i < fixed.size(); ++i) {
        // Every third slot is freed, from index 1 to 1099, which makes 367 frees and leaves 733 in
        // use. Both pages keep blocks in use, so both still show up in the walk with free and used
        // slots mixed.
        if (i % 3 == 1)
            EXPECT_EQ(PoolFreeBlock(fixed[i]), 1);
        else
            live[fixed[i]] = {kPoolBlockFixedSize, kPoolKindFixedSize};
    }
    for (std::size_t i = 0; i < variable.size(); ++i) {
        // Just the 500-byte block is released, so the contiguity check has to cross free space by
        // the size the walk reports for it.
        if (i == 2)
            EXPECT_EQ(PoolFreeBlock(variable[i]), 1);
        else
            live[variable[i]] = {kPoolBlockFixedPosition, kPoolKindFixedPosition};
    }
    for (void* l : large) live[l] = {kPoolBlockFixedPosition, kPoolKindLarge};
    // The expected total is 733 fixed blocks, 8 variable ones and 3 large ones, 744 in all.
    EXPECT_EQ(PoolCount(pool.get()), Signed(live.size()));

    CheckWalk(pool.get(), live, 16);

    WalkResult walk = WalkPool(pool.get());
    std::size_t fixedSlots = 0, largeBlocks = 0;
    for (const PoolWalkEntry& e : walk.blocks) {
        fixedSlots += e.listIndex == kPoolKindFixedSize;
        largeBlocks += e.listIndex == kPoolKindLarge;
    }
    EXPECT_EQ(fixedSlots, 2u * 1020u);  // every slot of both pages, free or not
    EXPECT_EQ(largeBlocks, 3u);
    EXPECT_EQ(ErrorRecorder::Codes(), Codes{});
}

TEST_F(PoolTest, WalkStaysConsistentThroughChurn) {
    PoolHolder pool = MakePool(24);
    ASSERT_TRUE(pool);
    // The constant seed repeats the same random numbers in each run. Which block a free hits can
    // still differ, because the map is ordered by address and the draw is a position in that
    // order.
    std::mt19937 rng(12345);
    std::map<void*, Expected> live;
    for (int step = 0; step < 3000; ++step) {
        // Two draws in three allocate, so the pool keeps growing while it is being churned. An
        // empty map forces an allocation, which also keeps the modulus in the other branch from
        // being zero.
        if (live.empty() || rng() % 3 != 0) {
            // About 40% of the sizes are 1 to 24 and fit a fixed slot, 54% are 25 to 3024, and the
            // remaining 6% are 4097 to 13096 and become large blocks.
            std::size_t size =
                rng() % 10 < 4 ? 1 + rng() % 24 : (rng() % 10 < 9 ? 25 + rng() % 3000 : 4097 + rng() % 9000);
            void* b = PoolAlloc(pool.get(), size, 0);
            ASSERT_NE(b, nullptr);
            // The limits are inclusive: 24 still goes to a fixed slot, 25 becomes a variable
            // block, 4096 stays variable and 4097 is large.
            Expected e = size <= 24     ? Expected{kPoolBlockFixedSize, kPoolKindFixedSize}
                         : size <= 4096 ? Expected{kPoolBlockFixedPosition, kPoolKindFixedPosition}
                                        : Expected{kPoolBlockFixedPosition, kPoolKindLarge};
            live[b] = e;
        } else {
            auto it = live.begin();
            std::advance(it, rng() % live.size());
            EXPECT_EQ(PoolFreeBlock(it->first), 1);
            live.erase(it);
        }
        // Checks six times, after steps 499, 999 and so on to 2999, so the last check sees the
        // final state before everything is freed.
        if (step % 500 == 499) {
            SCOPED_TRACE(testing::Message() << "step " << step);
            CheckWalk(pool.get(), live, 24);
        }
    }
    for (const auto& [block, expected] : live) EXPECT_EQ(PoolFreeBlock(block), 1);
    EXPECT_EQ(PoolCount(pool.get()), 0);
    EXPECT_EQ(PoolInfo(pool.get()) % 4096, 0);
    EXPECT_EQ(ErrorRecorder::Codes(), Codes{});
}

// Damage a variable block's header word or a fixed page's free list; the walk must stop with -1 and
// report error 11. The allocator poisons this memory under AddressSanitizer, so it is unpoisoned first.
TEST_F(PoolTest, WalkDetectsDamage) {
    // The first two targets overwrite the header word of a variable block; the other four
    // overwrite the link stored in a free fixed slot.
    enum Target { InUseHeader, FreeHeader, LinkMisaligned, LinkInHeader, LinkPastCarvedArea, LinkToItself };
    const struct {
        const char* name;
        Target target;
    } cases[] = {
        {"size of a block in use runs past the page", InUseHeader},
        {"size of a free block runs past the page", FreeHeader},
        {"free-list link not on a slot", LinkMisaligned},
        {"free-list link into the page header", LinkInHeader},
        {"free-list link past the carved area", LinkPastCarvedArea},
        {"free list loops", LinkToItself},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PoolHolder pool = MakePool(16);
        ASSERT_TRUE(pool);
        void* place = nullptr;
        std::uint64_t original = 0, damaged = 0;
        std::size_t width = 0;
        if (c.target == InUseHeader || c.target == FreeHeader) {
            void* a = PoolAlloc(pool.get(), 100, 0);
            void* b = PoolAlloc(pool.get(), 100, 0);
            ASSERT_TRUE(a && b);
            // For the free case the target is the first variable block of the page. This relies on
            // the allocator not placing a or b there; otherwise a block in use would be damaged
            // instead.
            char* block = c.target == InUseHeader ? static_cast<char*>(b)
                                                  : reinterpret_cast<char*>(PageOf(b) + kPoolPageHeaderSize);
            place = block - 2;
            width = 2;
            std::uint16_t word;
            SanitizerUnpoison(place, width);
            std::memcpy(&word, place, 2);
            original = word;
            // The two lowest bits are kept and the rest is replaced by 0x7FF8, so a word ending in
            // binary 01 becomes 0x7FF9. The block keeps its state bits and only its size turns
            // absurd.
            damaged = (word & 3u) | 0x7FF8u;
        } else {
            // The second slot stays allocated to hold the page. A page whose last block is freed
            // can be given up, as the query test shows, and then there would be no free list left
            // to damage.
            void* f1 = PoolAllocFixed(pool.get());
            void* f2 = PoolAllocFixed(pool.get());
            ASSERT_TRUE(f1 && f2);
            ASSERT_EQ(PoolFreeBlock(f1), 1);  // f1 heads the free list; its first word is the link
            const std::uintptr_t page = PageOf(f1);
            place = f1;
            width = sizeof(void*);
            std::uintptr_t link;
            SanitizerUnpoison(place, width);
            std::memcpy(&link, place, width);
            original = link;
            switch (c.target) {
                case LinkMisaligned:
                    // Slots are 16 bytes wide, so this address lies inside the page but in the
                    // middle of a slot.
                    damaged = Addr(f1) + 8;
                    break;
                case LinkInHeader:
                    damaged = page + 8;
                    break;
                case LinkPastCarvedArea:
                    // A page has 1020 slots of 16 bytes, numbered 0 to 1019. This points 16320
                    // bytes behind the header, where slot 1020 would start, so it is aligned like
                    // a slot and only a range check can reject it.
                    damaged = page + kPoolPageHeaderSize + 1020 * 16;
                    break;
                default:
                    // A link to f1 itself is aligned and in range, so checking the address is not
                    // enough; the walk has to notice that the list never ends.
                    damaged = Addr(f1);
                    break;
            }
        }
        // A clean walk beforehand proves that the later -1 comes from the damage. The recorder is
        // then emptied so that exactly one error can be demanded.
        ASSERT_EQ(WalkPool(pool.get()).end, 0);
        ErrorRecorder::Clear();

        // Copies the first bytes of a 64-bit value, which are its low-order bytes on a
        // little-endian machine. With a width of 2 this writes just the 16-bit header word and
        // leaves the block's contents alone.
        std::memcpy(place, &damaged, width);
        WalkResult walk = WalkPool(pool.get());
        EXPECT_EQ(walk.end, -1);
        if (c.target == InUseHeader || c.target == FreeHeader) {
            // The damaged block is the one reported, never handed out as a sound block.
            char* damagedBlock = static_cast<char*>(place) + 2;
            EXPECT_EQ(FindBlock(walk, damagedBlock), nullptr);
            EXPECT_EQ(walk.last.block, damagedBlock);
        }
        std::vector<RecordedError> errors = ErrorRecorder::Errors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].code, kPoolErrorDamaged);
        EXPECT_EQ(errors[0].pool, pool.get());

        std::memcpy(place, &original, width);  // repaired, the walk is clean again
        ErrorRecorder::Clear();
        EXPECT_EQ(WalkPool(pool.get()).end, 0);
        EXPECT_EQ(ErrorRecorder::Codes(), Codes{});
    }
}

// Under AddressSanitizer the allocator's own bookkeeping and free memory are poisoned, so that a use after
// free inside a pool is still caught.
TEST_F(PoolTest, FreeMemoryAndPageHeadersArePoisoned) {
#if !DRAFTER_ASAN
    GTEST_SKIP() << "needs AddressSanitizer";
#else
    PoolHolder pool = MakePool(16);
    ASSERT_TRUE(pool);
    // The two guards stay allocated, so the pages of f and v remain in the pool after those blocks
    // are freed. They also show later that poisoning a freed block does not spill over onto a
    // neighbour still in use.
    void* guardFixed = PoolAllocFixed(pool.get());
    void* f = PoolAllocFixed(pool.get());
    void* guardVariable = PoolAlloc(pool.get(), 300, 0);
    void* v = PoolAlloc(pool.get(), 300, 0);
    void* l = PoolAlloc(pool.get(), 9000, 0);
    ASSERT_TRUE(guardFixed && f && guardVariable && v && l);
    for (void* b : {f, v, l}) EXPECT_EQ(__asan_region_is_poisoned(b, std::size_t(PoolBlockSize(b))), nullptr);
    for (void* b : {f, v, l}) EXPECT_TRUE(__asan_address_is_poisoned(reinterpret_cast<void*>(PageOf(b))));
    EXPECT_TRUE(__asan_address_is_poisoned(static_cast<char*>(v) - 2));  // the block's header word

    EXPECT_EQ(PoolFreeBlock(f), 1);
    EXPECT_EQ(PoolFreeBlock(v), 1);
    // The probes cover the first and last byte of the 16-byte slot, and the first, a middle and
    // the last requested byte of the 300-byte block, so poisoning only part of a block would fail.
    EXPECT_TRUE(__asan_address_is_poisoned(f));
    EXPECT_TRUE(__asan_address_is_poisoned(static_cast<char*>(f) + 15));
    EXPECT_TRUE(__asan_address_is_poisoned(v));
    EXPECT_TRUE(__asan_address_is_poisoned(static_cast<char*>(v) + 150));
    EXPECT_TRUE(__asan_address_is_poisoned(static_cast<char*>(v) + 299));
    EXPECT_EQ(__asan_region_is_poisoned(guardVariable, 300), nullptr);
    EXPECT_EQ(__asan_region_is_poisoned(guardFixed, 16), nullptr);
    EXPECT_EQ(ErrorRecorder::Codes(), Codes{});
#endif
}

// ---------------------------------------------------------------------------------------------------------
// Queries

TEST_F(PoolTest, QueryReportsTheKindsOfPagesPresent) {
    PoolHolder pool = MakePool(16);
    ASSERT_TRUE(pool);
    EXPECT_EQ(Query(pool.get()).kinds, 0u);
    void* f = PoolAllocFixed(pool.get());
    EXPECT_EQ(Query(pool.get()).kinds, unsigned(kPoolBlockFixedSize));
    void* v = PoolAlloc(pool.get(), 100, 0);
    EXPECT_EQ(Query(pool.get()).kinds, unsigned(kPoolBlockFixedSize | kPoolBlockFixedPosition));
    EXPECT_EQ(PoolFreeBlock(f), 1);
    EXPECT_EQ(PoolFreeBlock(v), 1);
    // Freeing the only block of each page takes the page away with it, so the flags drop back to
    // zero.
    EXPECT_EQ(Query(pool.get()).kinds, 0u);
    void* l = PoolAlloc(pool.get(), 5000, 0);  // a fixed-position large block
    EXPECT_EQ(Query(pool.get()).kinds, unsigned(kPoolBlockFixedPosition));
    // Asking for 1 byte yields a whole page of 0x4000 bytes. The moveable flag then appears
    // although no moveable block exists, because the flags follow pages and not blocks.
    EXPECT_EQ(PoolPreallocate(pool.get(), 1, kPoolKindMoveable), 0x4000);
    EXPECT_EQ(Query(pool.get()).kinds, unsigned(kPoolBlockFixedPosition | kPoolBlockMoveable));
    EXPECT_EQ(PoolFreeBlock(l), 1);
    // Releasing the large block removes its flag at once, while the preallocated page stays even
    // though it holds nothing.
    EXPECT_EQ(Query(pool.get()).kinds, unsigned(kPoolBlockMoveable));

    PoolSetFloor(pool.get(), 8192);
    PoolSetCeiling(pool.get(), 1 << 20);
    PoolSetPageSize(pool.get(), 8192);
    PoolQueryRecord rec = Query(pool.get());
    EXPECT_EQ(rec.pool, pool.get());
    EXPECT_EQ(rec.floor, 8192u);
    EXPECT_EQ(rec.ceiling, std::size_t(1) << 20);
    EXPECT_EQ(rec.pageSize, 8192u);
    EXPECT_EQ(rec.fixedSize, 16u);
    EXPECT_EQ(rec.handler, &ErrorRecorder::Handler);
    EXPECT_EQ(ErrorRecorder::Codes(), Codes{});
}

TEST_F(PoolTest, QueryPointerFindsTheOwningPool) {
    PoolHolder p1 = MakePool(16);
    PoolHolder p2 = MakePool(32, 0, kPoolSerialized);
    ASSERT_TRUE(p1 && p2);
    // One block each from a fixed page, a variable page and the large list, since the owner must
    // be found from the pointer in all three cases.
    void* blocks[] = {PoolAllocFixed(p1.get()), PoolAlloc(p1.get(), 100, 0), PoolAlloc(p1.get(), 5000, 0)};
    for (void* b : blocks) {
        ASSERT_NE(b, nullptr);
        SCOPED_TRACE(testing::Message() << "block " << b);
        PoolQueryRecord rec{};
        EXPECT_EQ(PoolQueryPointer(nullptr, b, &rec), 1);
        EXPECT_EQ(rec.pool, p1.get());
        EXPECT_EQ(rec.fixedSize, 16u);
        // Cleared so that the second query cannot pass on values left over from the first.
        rec = {};
        EXPECT_EQ(PoolQueryPointer(p1.get(), b, &rec), 1);
        EXPECT_EQ(rec.pool, p1.get());
        EXPECT_EQ(ErrorRecorder::Codes(), Codes{});

        EXPECT_EQ(PoolQueryPointer(p2.get(), b, &rec), 0);  // not that pool's block
        std::vector<RecordedError> errors = ErrorRecorder::Errors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].code, kPoolErrorForeign);
        // The error names the pool that was asked, not p1, which really owns the block.
        EXPECT_EQ(errors[0].pool, p2.get());
        ErrorRecorder::Clear();
    }
    PoolQueryRecord rec{};
    // A null block with a valid pool describes the pool itself. With both null, as at the end of
    // this test, the error is a bad pool and not a foreign pointer.
    EXPECT_EQ(PoolQueryPointer(p2.get(), nullptr, &rec), 1);
    EXPECT_EQ(rec.pool, p2.get());
    EXPECT_EQ(rec.flags, kPoolSerialized);

    int local = 0;
    EXPECT_EQ(PoolQueryPointer(nullptr, &local, &rec), 0);
    EXPECT_EQ(ErrorRecorder::Codes(), Codes{kPoolErrorForeign});
    ErrorRecorder::Clear();
    EXPECT_EQ(PoolQueryPointer(nullptr, nullptr, &rec), 0);
    EXPECT_EQ(ErrorRecorder::Codes(), Codes{kPoolErrorBadPool});
}

std::vector<Pool*> EnumeratePools() {
    std::vector<Pool*> pools;
    PoolQueryRecord rec{};
    // Stops on 0 at the end of the list as well as on -1 for an error, so callers have to look at
    // the recorded errors to tell these apart. The size limit ends the loop should the list ever
    // run in a circle.
    for (int r = PoolFirst(&rec); r == 1 && pools.size() < 100000; r = PoolNext(&rec))
        pools.push_back(rec.pool);
    return pools;
}

TEST_F(PoolTest, FirstAndNextEnumerateLivePoolsNewestFirst) {
    PoolHolder p1 = MakePool(16);
    PoolHolder p2 = MakePool(24);
    ASSERT_TRUE(p1 && p2);
    PoolQueryRecord rec{};
    ASSERT_EQ(PoolFirst(&rec), 1);
    EXPECT_EQ(rec.pool, p2.get());  // linked at the head of the list
    EXPECT_EQ(rec.fixedSize, 24u);

    Pool* p3 = PoolCreate(40, 0, 0);  // made after the enumeration began
    ASSERT_NE(p3, nullptr);
    std::vector<Pool*> pools = EnumeratePools();
    // Gives the position in the enumeration, or the size of the vector when the pool is absent, so
    // a result below the size proves the pool was listed. Only relative order is compared, which
    // allows for other pools in the list.
    auto at = [&](Pool* p) { return std::find(pools.begin(), pools.end(), p) - pools.begin(); };
    ASSERT_LT(at(p3), Signed(pools.size()));
    ASSERT_LT(at(p2.get()), Signed(pools.size()));
    ASSERT_LT(at(p1.get()), Signed(pools.size()));
    EXPECT_LT(at(p3), at(p2.get()));
    EXPECT_LT(at(p2.get()), at(p1.get()));

    // A destroyed pool leaves the list, and a record holding it cannot go on.
    PoolQueryRecord held{};
    ASSERT_EQ(PoolFirst(&held), 1);
    ASSERT_EQ(held.pool, p3);
    EXPECT_EQ(PoolDestroy(p3), 1);
    pools = EnumeratePools();
    EXPECT_EQ(std::find(pools.begin(), pools.end(), p3), pools.end());
    EXPECT_EQ(ErrorRecorder::Codes(), Codes{});
    EXPECT_EQ(PoolNext(&held), -1);
    EXPECT_EQ(ErrorRecorder::Codes(), Codes{kPoolErrorBadPool});
}

// ---------------------------------------------------------------------------------------------------------
// Serialised pools

TEST_F(PoolTest, SerialisedPoolServesSeveralThreadsAtOnce) {
    PoolHolder pool = MakePool(16, 0, kPoolSerialized);
    ASSERT_TRUE(pool);
    constexpr int kThreads = 4;
    constexpr int kSteps = 4000;
    std::atomic<int> failures{0};

    auto work = [&](unsigned seed) {
        std::mt19937 rng(seed);
        struct Live {
            unsigned char* p;
            std::size_t size;
        };
        std::vector<Live> live;
        // The sum is cut to one byte: seed 1000 gives 1064, which is stored as 0x28, and the four
        // threads get 0x28 to 0x2B. A block overwritten by another thread thus shows a foreign
        // mark.
        const auto mark = static_cast<unsigned char>(0x40 + seed);
        auto intact = [&](const Live& b) {
            for (std::size_t i = 0; i < b.size; ++i)
                if (b.p[i] != mark) return false;
            return true;
        };
        // The contents are checked before the free, as the memory may not be read afterwards. The
        // last entry then fills the gap, so removal is cheap but the order of the vector changes.
        auto release = [&](std::size_t i) {
            if (!intact(live[i])) ++failures;
            if (PoolFreeBlock(live[i].p) != 1) ++failures;
            live[i] = live.back();
            live.pop_back();
        };
        for (int step = 0; step < kSteps; ++step) {
            // Draws 0 to 5 allocate, 6 and 7 free, 8 and 9 resize. An empty vector goes to
            // allocation, so the other branches never take a modulus by zero.
            const unsigned op = rng() % 10;
            if (op < 6 || live.empty()) {
                const unsigned kind = rng() % 10;
                std::size_t size = kind < 5   ? 1 + rng() % 16
                                   : kind < 9 ? 17 + rng() % 3000
                                              : 4097 + rng() % 12000;
                auto* p = static_cast<unsigned char*>(PoolAlloc(pool.get(), size, 0));
                if (!p) {
                    ++failures;
                    continue;
                }
                std::memset(p, mark, size);
                live.push_back({p, size});
            } else if (op < 8) {
                release(rng() % live.size());
            } else {
                // The reference stays valid because nothing is added to or removed from the vector
                // before b is assigned. If the resize fails, b keeps its old pointer and size and
                // is still checked and freed later.
                Live& b = live[rng() % live.size()];
                const std::size_t size = 1 + rng() % 6000;
                auto* p = static_cast<unsigned char*>(PoolResize(b.p, size, 0));
                if (!p) {
                    ++failures;
                    continue;
                }
                // Only the shorter of the two lengths has to survive: going from 1000 to 400 bytes
                // checks 400, going from 1000 to 5000 checks 1000. The whole block is then marked
                // again for its next check.
                for (std::size_t i = 0; i < std::min(size, b.size); ++i)
                    if (p[i] != mark) {
                        ++failures;
                        break;
                    }
                std::memset(p, mark, size);
                b = {p, size};
            }
            // Keeps each thread at no more than 48 blocks between steps, so memory is reused
            // constantly among the threads.
            if (live.size() > 48) release(rng() % live.size());
        }
        while (!live.empty()) release(live.size() - 1);
    };

    std::vector<std::thread> threads;
    // Each thread runs its own copy of the lambda, but the copies refer to the same pool and
    // counter. Both outlive the threads because of the joins below.
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(work, 1000u + unsigned(t));
    for (std::thread& t : threads) t.join();

    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(PoolCount(pool.get()), 0);
    WalkResult walk = WalkPool(pool.get());
    EXPECT_EQ(walk.end, 0);
    EXPECT_EQ(InUseCount(walk), 0u);
    EXPECT_EQ(ErrorRecorder::Codes(), Codes{});
}

// Pools made, used and destroyed on several threads at once, each thread raising errors as well: the
// pool list and the per-thread error table stay sound.
TEST_F(PoolTest, PoolsOnSeveralThreads) {
    constexpr int kThreads = 6;
    constexpr int kRounds = 150;
    std::atomic<int> failures{0};
    auto work = [&](unsigned seed) {
        std::mt19937 rng(seed);
        for (int round = 0; round < kRounds; ++round) {
            // Fixed sizes are 8, 16, 24 or 32. Even rounds use a pool without serialisation, which
            // is allowed here because a pool is touched only by the thread that made it.
            Pool* pool = PoolCreate(8 * (1 + rng() % 4), 0, (round & 1) ? kPoolSerialized : 0);
            if (!pool) {
                ++failures;
                continue;
            }
            std::vector<void*> blocks;
            for (int i = 0; i < 20; ++i) blocks.push_back(PoolAlloc(pool, 1 + rng() % 6000, 0));
            if (PoolAlloc(pool, 0, 0) != nullptr) ++failures;  // error 4 on this thread
            // A failed allocation was stored as null and is counted here, without being passed to
            // the free call.
            for (void* b : blocks)
                if (!b || PoolFreeBlock(b) != 1) ++failures;
            if (PoolCount(pool) != 0 || PoolDestroy(pool) != 1) ++failures;
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(work, 77u + unsigned(t));
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    // Each round raises one zero-size error, so 6 threads times 150 rounds give 900. The next
    // check finds the same total over all codes, which rules out any other error.
    EXPECT_EQ(ErrorRecorder::CountOf(kPoolErrorZeroSize), std::size_t(kThreads * kRounds));
    EXPECT_EQ(ErrorRecorder::Errors().size(), std::size_t(kThreads * kRounds));
    EXPECT_TRUE(BoxRecorder::Boxes().empty());  // no error was taken for a nested one
}

}  // namespace
}  // namespace drafter::pooltest
