// Relocatable blocks: handle allocation and its routing, lock counts and refusals, fixing and unfixing,
// resizing with and without moves, freeing, handle validation, preallocated handles; compaction by
// sliding, by evacuation for a request, and by PoolShrink, with handles following their blocks.
#include "foundation/pool_handle.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/pool_internal.h"
#include "platform/region.h"
#include "platform/sanitizer.h"
#include "pool_test_support.h"

namespace drafter::pooltest {
namespace {

using Codes = std::vector<std::uint32_t>;

// Both fixtures add nothing to PoolTest; two names group the tests, so a test filter can run the
// handle tests and the compaction tests apart.
class PoolHandleTest : public PoolTest {};
class PoolCompactTest : public PoolTest {};

// The same bit serves two calls: given to PoolAllocHandle it asks for a moveable block, and given
// to PoolReallocHandle it lets a locked or fixed block change address, which the resize cases
// below call flag 2.
constexpr unsigned kMove = kPoolAllocMoveable;

// Block size of a relocatable variable block of n usable bytes.
std::size_t HandleBlockSize(std::size_t n) {
    // The reserve covers all that a relocatable block holds beside its usable bytes, including the
    // 16-bit word in front of the block. The 2 is taken off so that this word is not counted
    // twice. With n = 200 the result is 216, the size the compaction tests build on.
    return VariableBlockSize(n + kBlockHandleReserve - 2);
}

// Goes through h->address, so after a move it answers the page the block lives in now. The handle
// must be live, because the address field of a spare handle links to the next spare one.
DRAFTER_NO_ASAN PoolPage* PageOfHandle(const PoolHandle* h) {
    return PoolPageOf(h->address);
}
// The kind sits in the low three bits of kindWord, so the mask is needed before comparing with a
// kPoolKind constant. It works for large blocks too, which the routing test relies on.
DRAFTER_NO_ASAN int KindOfHandle(const PoolHandle* h) {
    return PageOfHandle(h)->kindWord & 7;
}
// The low 15 bits count the locked moveable blocks of the page, not the locks: one block locked
// 255 times still adds 1. The top bit is no part of the count and is masked off. Taking a plain
// address lets a test ask about the page a block has left.
DRAFTER_NO_ASAN unsigned LockedInPageOf(const void* address) {
    return PoolPageOf(address)->node->lockWord & 0x7FFF;
}
unsigned LockedInPage(const PoolHandle* h) {
    return LockedInPageOf(h->address);
}

// The walk entry of the free block containing `address`, or null.
const PoolWalkEntry* FreeBlockHolding(const WalkResult& walk, const void* address) {
    // The range is half open, from the block's start up to its walk size. Neighbouring free blocks
    // merge, so the block found may begin before the address asked for. The answer points into
    // walk.blocks and is good only while that WalkResult lives.
    for (const PoolWalkEntry& e : walk.blocks) {
        if (e.inUse) continue;
        auto start = Addr(e.block);
        if (Addr(address) >= start && Addr(address) < start + e.size) return &e;
    }
    return nullptr;
}

// Without ASan the body is empty and the parameters go unused, hence the maybe_unused marks; the
// tests then still run but check nothing about poisoning. With ASan the whole range of n bytes
// must be open, since __asan_region_is_poisoned answers the first poisoned byte or null.
void ExpectAddressable([[maybe_unused]] const void* p, [[maybe_unused]] std::size_t n) {
#if DRAFTER_ASAN
    EXPECT_EQ(__asan_region_is_poisoned(const_cast<void*>(p), n), nullptr) << "block at " << p;
#endif
}

// Looks at one byte only, so callers that care about more of a free block probe several places in
// it.
void ExpectPoisoned([[maybe_unused]] const void* p) {
#if DRAFTER_ASAN
    EXPECT_TRUE(__asan_address_is_poisoned(p)) << "free space at " << p;
#endif
}

// A 4096-byte page pool: variable pages hold 4024 free bytes, the large-block threshold is 1024.
PoolHolder SmallPagePool(unsigned flags = 0) {
    // The page size is set before the first allocation, so the pages the tests fill are made with
    // 4096 bytes. Small pages keep the arithmetic short: 18 blocks of 216 bytes fill one page up
    // to 136 bytes.
    PoolHolder pool = MakePool(16, 0, flags);
    PoolSetPageSize(pool.get(), 4096);
    return pool;
}

// This is the 4024 free bytes named above; the compaction tests subtract whole blocks from it to
// predict the size of a gap.
constexpr std::size_t kSmallPageFree = 4096 - 16 - kPoolPageHeaderSize;

// Allocates `count` moveable handles of `usable` bytes, each filled with its own pattern.
std::vector<PoolHandle*> AllocPatterned(Pool* pool, int count, std::size_t usable, unsigned seedBase = 0) {
    // The seed of handle i is seedBase + i, so a test can tell from the index alone which pattern
    // must have travelled with a block. Failures use EXPECT and break, because a gtest ASSERT
    // needs a function returning void; callers must therefore assert the size of the vector before
    // indexing it.
    std::vector<PoolHandle*> handles;
    for (int i = 0; i < count; ++i) {
        PoolHandle* h = PoolAllocHandle(pool, kMove, usable);
        EXPECT_NE(h, nullptr);
        if (!h) break;
        Fill(h->address, usable, seedBase + static_cast<unsigned>(i));
        handles.push_back(h);
    }
    return handles;
}

// ---------------------------------------------------------------------------------------------------------
// Allocation

TEST_F(PoolHandleTest, AllocationRoutesBlocksAndSetsLockCount) {
    // kind is the page kind expected, and count the lock count right after allocation: 0 for a
    // moveable block, 1 for a fixed one. The two cases around the threshold differ by one byte,
    // which pins the exact border between a variable page and a large region.
    struct Case {
        const char* name;
        unsigned flags;
        std::size_t size;
        int kind;
        int moveable;
        unsigned count;
    };
    const Case cases[] = {
        {"small moveable", kMove, 1, kPoolKindMoveable, 1, 0},
        {"moveable", kMove, 100, kPoolKindMoveable, 1, 0},
        {"fixed starts locked", 0, 100, kPoolKindFixedPosition, 0, 1},
        {"largest variable", kMove, kPoolDefaultThreshold - 14, kPoolKindMoveable, 1, 0},
        {"one above goes large", kMove, kPoolDefaultThreshold - 13, kPoolKindLarge, 1, 0},
        {"large moveable", kMove | kPoolAllocZero, 40000, kPoolKindLarge, 1, 0},
        {"large fixed", 0, 40000, kPoolKindLarge, 0, 1},
    };
    PoolHolder pool = MakePool(16);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PoolHandle* h = PoolAllocHandle(pool.get(), c.flags, c.size);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(KindOfHandle(h), c.kind);
        EXPECT_EQ(PoolHandleIsMoveable(h), c.moveable);
        EXPECT_EQ(PoolHandleLockCount(h), c.count);
        EXPECT_GE(PoolHandleSize(h), Signed(c.size));
        EXPECT_EQ(PoolHandleOf(h->address), h);
        ExpectAddressable(h->address, static_cast<std::size_t>(PoolHandleSize(h)));
        if (c.kind != kPoolKindLarge) {
            // The usable size of a variable block is its rounded block size less the reserve, so
            // it can exceed the request; a one-byte request gets whatever the smallest block
            // leaves. Large blocks are left out because their size does not follow from this
            // rounding.
            EXPECT_EQ(PoolHandleSize(h), Signed(HandleBlockSize(c.size) - kBlockHandleReserve));
        }
        // The walk reads the pool's own bookkeeping, so this checks that block, handle, lock count
        // and size agree with what the handle calls answer.
        WalkResult walk = WalkPool(pool.get());
        const PoolWalkEntry* e = FindBlock(walk, h->address);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->handle, h);
        EXPECT_EQ(e->lockCount, c.count);
        EXPECT_EQ(Signed(e->size), PoolHandleSize(h));
        // Writing the whole usable size leaves the back-pointer intact.
        std::memset(h->address, 0xA5, static_cast<std::size_t>(PoolHandleSize(h)));
        EXPECT_EQ(PoolHandleOf(h->address), h);
        EXPECT_EQ(PoolFreeHandle(h), 1);
    }
    EXPECT_EQ(ErrorRecorder::Codes(), Codes{});
}

TEST_F(PoolHandleTest, ZeroFillAndHandleReuse) {
    PoolHolder pool = MakePool(16);
    PoolHandle* dirty = PoolAllocHandle(pool.get(), kMove, 300);
    ASSERT_NE(dirty, nullptr);
    // Bytes other than zero are put in first; without them the AllZero check below would also pass
    // on memory that nobody had cleared.
    Fill(dirty->address, 300, 3);
    void* place = dirty->address;
    ASSERT_EQ(PoolFreeHandle(dirty), 1);
    // The freed handle and the freed place come back first; the zero flag clears the old contents.
    PoolHandle* h = PoolAllocHandle(pool.get(), kMove | kPoolAllocZero, 300);
    EXPECT_EQ(h, dirty);
    EXPECT_EQ(h->address, place);
    EXPECT_TRUE(AllZero(h->address, 0, 300));
    EXPECT_EQ(PoolHandleLockCount(h), 0u);
}

TEST_F(PoolHandleTest, AllocationErrors) {
    PoolHolder pool = MakePool(16);
    EXPECT_EQ(PoolAllocHandle(pool.get(), kMove, 0), nullptr);
    // An int on the stack stands where a pool should be, so both calls must recognise the pointer
    // as no pool and report it. The recorder keeps codes in the order of the calls: one for the
    // zero size, then two for the bad pool.
    int notAPool = 0;
    EXPECT_EQ(PoolAllocHandle(reinterpret_cast<Pool*>(&notAPool), kMove, 10), nullptr);
    EXPECT_EQ(PoolPreallocateHandles(reinterpret_cast<Pool*>(&notAPool), 10), 0u);
    EXPECT_EQ(ErrorRecorder::Codes(), (Codes{kPoolErrorZeroSize, kPoolErrorBadPool, kPoolErrorBadPool}));
    // A failed allocation gives its handle back to the spare list.
    PoolHandle* first = PoolAllocHandle(pool.get(), 0, 100);
    // This first allocation makes the pool's handle region, so the failing one below can take its
    // handle from the spare list and has to put it back.
    ASSERT_NE(first, nullptr);
    // With the ceiling at the amount already committed, the pool may not grow, and a request for
    // 1000000 bytes has to fail. The head of the spare list is noted first; finding the same head
    // afterwards shows that the handle taken for the request was returned.
    PoolSetCeiling(pool.get(), static_cast<std::size_t>(PoolInfo(pool.get())));
    PoolHandle* spare = pool->spareHandles;
    EXPECT_EQ(PoolAllocHandle(pool.get(), kMove, 1000000), nullptr);
    EXPECT_EQ(pool->spareHandles, spare);
}

TEST_F(PoolHandleTest, NoLargeKeepsRequestsInVariablePages) {
    PoolHolder pool = MakePool(16);
    // The flag keeps a request out of the large regions however big it is, so it either fits a
    // variable page or fails. 6000 bytes fit a page; 20000 fit none, and the call answers null
    // instead of falling back to a large region.
    PoolHandle* h = PoolAllocHandle(pool.get(), kMove | kPoolAllocNoLarge, 6000);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(KindOfHandle(h), kPoolKindMoveable);
    EXPECT_EQ(PoolAllocHandle(pool.get(), kMove | kPoolAllocNoLarge, 20000), nullptr);  // fits no page
}

TEST_F(PoolHandleTest, PreallocatedHandlesServeAllocationsWithoutNewRegions) {
    struct Case {
        std::size_t count;
        std::size_t regions;  // handle regions made
    };
    // A handle region holds at most 4095 handles, so the counts sit on that border: 4095 fill one
    // region, 4096 need a second, and 10000 need three because two hold only 8190.
    const Case cases[] = {{1, 1}, {100, 1}, {4095, 1}, {4096, 2}, {10000, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        PoolHolder pool = MakePool(16);
        std::ptrdiff_t before = PoolInfo(pool.get());
        std::size_t added = PoolPreallocateHandles(pool.get(), c.count);
        EXPECT_GE(added, c.count);
        std::size_t regions = 0;
        // The first word of a handle region links to the next region, with null at the end, so the
        // count comes from following raw pointers.
        for (void* r = pool->handleRegions; r; r = *static_cast<void**>(r)) ++regions;
        EXPECT_EQ(regions, c.regions);
        // Handle regions count towards the amount PoolInfo reports, so preallocating alone must
        // raise it before any block has been asked for.
        EXPECT_GT(PoolInfo(pool.get()), before);
        std::size_t spare = 0;
        // Spare handles are chained through their address field, the field that points to the
        // block while a handle is in use. The chain must be exactly as long as the number the call
        // answered, which may be more than was asked for.
        for (PoolHandle* h = pool->spareHandles; h; h = static_cast<PoolHandle*>(h->address)) ++spare;
        EXPECT_EQ(spare, added);
        // Taking them adds no handle region.
        void* newest = pool->handleRegions;
        // At most 200 handles are taken to keep the test short, and never more than were added, so
        // the spare list cannot run dry and a new region would be a real failure. The one-handle
        // case may take only what it was given.
        for (std::size_t i = 0; i < std::min<std::size_t>(added, 200); ++i)
            ASSERT_NE(PoolAllocHandle(pool.get(), kMove, 8), nullptr);
        EXPECT_EQ(pool->handleRegions, newest);
        EXPECT_EQ(PoolInfo(pool.get()) - before > 0, true);
    }
    EXPECT_EQ(ErrorRecorder::Codes(), Codes{});
}

TEST_F(PoolHandleTest, HandleRegionsGrowThenChain) {
    PoolHolder pool = MakePool(16);
    std::vector<PoolHandle*> handles;
    // 9000 exceeds what two full regions hold (8190) and stays below three (12285), so the count
    // checked below is exact.
    for (int i = 0; i < 9000; ++i) {
        PoolHandle* h = PoolAllocHandle(pool.get(), kMove, 8);
        ASSERT_NE(h, nullptr);
        handles.push_back(h);
    }
    std::size_t regions = 0;
    for (void* r = pool->handleRegions; r; r = *static_cast<void**>(r)) {
        ++regions;
        // The bound of 64 KB is checked on each region, since early regions may be smaller than
        // later ones.
        EXPECT_LE(MemRegionSize(r), std::size_t(0x10000));
    }
    // A region holds at most (0xFFFF - 8) / 16 = 4095 handles.
    EXPECT_EQ(regions, 3u);
    for (PoolHandle* h : handles) ASSERT_EQ(PoolFreeHandle(h), 1);
    EXPECT_EQ(ErrorRecorder::Codes(), Codes{});
}

// ---------------------------------------------------------------------------------------------------------
// Locking, fixing and unfixing

enum Op { Lock, Unlock, Fix, Unfix };

// One call on the handle and the state expected after it. The state is checked after refused calls
// as well, so a refusal must leave the count, the address and the moveability as they were.
struct Step {
    Op op;
    bool ok;         // the call succeeded
    unsigned count;  // the lock count afterwards
    bool moved;      // the block changed address
    int moveable;    // PoolHandleIsMoveable afterwards
};

// The steps run in order on one handle in a fresh pool, so each starts from the state the step
// before it left. The flags and the size are those of the allocation.
struct SequenceCase {
    const char* name;
    unsigned flags;
    std::size_t size;
    std::vector<Step> steps;
};

TEST_F(PoolHandleTest, LockFixSequences) {
    const SequenceCase cases[] = {
        {"moveable lock and unlock",
         kMove,
         100,
         {{Lock, true, 1, false, 1},
          {Lock, true, 2, false, 1},
          {Unlock, true, 1, false, 1},
          {Unlock, true, 0, false, 1},
          {Unlock, false, 0, false, 1}}},
        {"fixed block refuses lock and unlock",
         0,
         100,
         {{Lock, false, 1, false, 0},
          {Unlock, false, 1, false, 0},
          {Fix, true, 2, false, 0},
          {Unfix, true, 1, false, 0}}},
        {"unfix of a fixed block makes it moveable",
         0,
         100,
         {{Unfix, true, 0, true, 1},
          {Unlock, false, 0, false, 1},
          {Unfix, false, 0, false, 1},
          {Lock, true, 1, false, 1}}},
        {"fix moves an unlocked moveable block",
         kMove,
         100,
         {{Fix, true, 1, true, 0}, {Lock, false, 1, false, 0}, {Unfix, true, 0, true, 1}}},
        {"fix refuses a locked moveable block",
         kMove,
         100,
         {{Lock, true, 1, false, 1},
          {Fix, false, 1, false, 1},
          {Unlock, true, 0, false, 1},
          {Unfix, false, 0, false, 1}}},
        {"large moveable block is fixed in place",
         kMove,
         40000,
         {{Fix, true, 1, false, 0},
          {Lock, false, 1, false, 0},
          {Unfix, true, 0, false, 1},
          {Lock, true, 1, false, 1},
          {Fix, false, 1, false, 1}}},
        {"large fixed block",
         0,
         40000,
         {{Lock, false, 1, false, 0},
          {Unlock, false, 1, false, 0},
          {Unfix, true, 0, false, 1},
          {Unfix, false, 0, false, 1}}},
    };
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        PoolHolder pool = MakePool(16);
        // Codes pile up in the recorder from one case to the next, while expectedErrors starts
        // again at 0, so the recorder must be emptied here.
        ErrorRecorder::Clear();
        PoolHandle* h = PoolAllocHandle(pool.get(), c.flags, c.size);
        ASSERT_NE(h, nullptr);
        // The pattern covers at most the first 100 bytes, even for the 40000-byte blocks; that is
        // enough to see whether the contents followed the block.
        const std::size_t n = std::min<std::size_t>(c.size, 100);
        Fill(h->address, n, 9);
        std::size_t expectedErrors = 0;
        int index = 0;
        for (const Step& s : c.steps) {
            SCOPED_TRACE(index++);
            // Taken before the call, because Fix and Unfix may replace h->address. The comparison
            // with it further down is what tells whether the block moved.
            void* before = h->address;
            bool ok = false;
            switch (s.op) {
                case Lock: {
                    void* r = PoolHandleLock(h);
                    ok = r != nullptr;
                    if (ok) {
                        EXPECT_EQ(r, h->address);
                    }
                    break;
                }
                // Unlock and Unfix answer the new count, and 0 is a proper answer, so failure is
                // told by kPoolHandleBadCount and not by zero. Lock and Fix answer the address
                // instead and fail with null.
                case Unlock: {
                    unsigned r = PoolHandleUnlock(h);
                    ok = r != kPoolHandleBadCount;
                    if (ok) {
                        EXPECT_EQ(r, s.count);
                    }
                    break;
                }
                // Fix works out differently by block: a fixed block just gains a count, an
                // unlocked moveable one in a variable page moves to a fixed-position page with
                // count 1, a large one is fixed where it stands, and a locked moveable one is
                // refused.
                case Fix: {
                    void* r = PoolHandleFix(h);
                    ok = r != nullptr;
                    if (ok) {
                        EXPECT_EQ(r, h->address);
                    }
                    break;
                }
                // Unfix lowers the count of a fixed block, which becomes moveable only on reaching
                // 0. From 2 to 1 it stays where it is; from 1 to 0 a block in a variable page
                // moves to a moveable page. On a block that is already moveable the call is
                // refused.
                case Unfix: {
                    unsigned r = PoolHandleUnfix(h);
                    ok = r != kPoolHandleBadCount;
                    if (ok) {
                        EXPECT_EQ(r, s.count);
                    }
                    break;
                }
            }
            EXPECT_EQ(ok, s.ok);
            if (!s.ok) ++expectedErrors;
            // Each refused step adds exactly one lock error and a successful one adds none. The
            // round brackets matter: Codes(2, x) is a vector of two x, while Codes{2, x} would be
            // the two values 2 and x.
            EXPECT_EQ(ErrorRecorder::Codes(), Codes(expectedErrors, kPoolErrorLock));
            EXPECT_EQ(PoolHandleLockCount(h), s.count);
            EXPECT_EQ(h->address != before, s.moved);
            EXPECT_EQ(PoolHandleIsMoveable(h), s.moveable);
            EXPECT_EQ(FirstPatternMismatch(h->address, n, 9), n);
            EXPECT_EQ(PoolHandleOf(h->address), h);
            // Among these cases a move happens only between the fixed-position and the moveable
            // pages, so the kind must match the new moveability. Large blocks change that state
            // without moving and keep their kind, which is why the check depends on the move.
            if (s.moved) {
                EXPECT_EQ(KindOfHandle(h), s.moveable ? kPoolKindMoveable : kPoolKindFixedPosition);
                WalkResult walk = WalkPool(pool.get());
                EXPECT_EQ(walk.end, 0);
                EXPECT_EQ(InUseCount(walk), 1u);  // the old block was freed
            }
            // The page's locked count follows the moveable blocks that are locked.
            if (s.moveable && KindOfHandle(h) == kPoolKindMoveable) {
                // The block is alone in its page, so the page count is 1 or 0: with a lock count
                // of 2 the page still shows 1.
                EXPECT_EQ(LockedInPage(h), s.count > 0 ? 1u : 0u);
            }
        }
    }
}

TEST_F(PoolHandleTest, LockCountStopsAt255) {
    PoolHolder pool = MakePool(16);
    PoolHandle* moveable = PoolAllocHandle(pool.get(), kMove, 50);
    PoolHandle* other = PoolAllocHandle(pool.get(), kMove, 50);
    ASSERT_NE(moveable, nullptr);
    // Both blocks must share a page, as the page count is later expected to be 2 with one block
    // locked 255 times and the other once.
    ASSERT_EQ(PageOfHandle(moveable), PageOfHandle(other));
    for (unsigned i = 1; i <= 255; ++i) {
        ASSERT_EQ(PoolHandleLock(moveable), moveable->address);
        ASSERT_EQ(PoolHandleLockCount(moveable), i);
        // Only the step from 0 to 1 counts in the page node.
        ASSERT_EQ(LockedInPage(moveable), 1u);
    }
    // The 256th lock is refused with null and leaves the count at 255 instead of wrapping to 0,
    // which would make a block in use look free to move.
    EXPECT_EQ(PoolHandleLock(moveable), nullptr);
    EXPECT_EQ(PoolHandleLockCount(moveable), 255u);
    ASSERT_NE(PoolHandleLock(other), nullptr);
    EXPECT_EQ(LockedInPage(moveable), 2u);
    // Unlock answers the count that is left, so 255 calls run from 254 down to 0. Only the last of
    // them takes the block out of the page's count, leaving the 1 that belongs to the other block.
    for (unsigned i = 255; i > 0; --i) ASSERT_EQ(PoolHandleUnlock(moveable), i - 1);
    EXPECT_EQ(LockedInPage(moveable), 1u);

    // A fixed block: Fix raises the count up to 255 too.
    PoolHandle* fixed = PoolAllocHandle(pool.get(), 0, 50);
    // The loop starts at 2 because a fixed block is born with count 1. So 254 calls reach 255, and
    // the next one is refused with the same error as the lock above.
    for (unsigned i = 2; i <= 255; ++i) ASSERT_NE(PoolHandleFix(fixed), nullptr);
    EXPECT_EQ(PoolHandleFix(fixed), nullptr);
    EXPECT_EQ(PoolHandleLockCount(fixed), 255u);
    EXPECT_EQ(ErrorRecorder::Codes(), (Codes{kPoolErrorLock, kPoolErrorLock}));
}

// The one-validation lock answers what PoolHandleIsMoveable, PoolHandleLock and PoolHandleSize answer
// one by one: a moveable block is locked (its page counts it once), a fixed one keeps its count.
TEST_F(PoolHandleTest, LockIfMoveableIsMoveableLockAndSizeInOne) {
    struct Case {
        const char* name;
        unsigned flags;
        std::size_t size;
        int locked;
    };
    const Case cases[] = {
        {"small moveable", kMove, 1, 1},
        {"moveable", kMove, 300, 1},
        {"fixed", 0, 300, 0},
        {"large moveable", kMove, 40000, 1},
        {"large fixed", 0, 40000, 0},
    };
    PoolHolder pool = MakePool(16);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PoolHandle* h = PoolAllocHandle(pool.get(), c.flags, c.size);
        ASSERT_NE(h, nullptr);
        // Both values are read before the call, because the combined call changes the count and
        // its answers are compared with what the separate functions said.
        const unsigned countBefore = PoolHandleLockCount(h);
        const int moveable = PoolHandleIsMoveable(h);
        std::size_t usable = 0;
        // -1 is neither answer the call can give, so a call that forgot to write the flag would be
        // noticed.
        int locked = -1;
        // The address is answered for a fixed block too; locked alone tells whether the caller
        // owes an unlock.
        EXPECT_EQ(PoolHandleLockIfMoveable(h, &usable, &locked), h->address);
        EXPECT_EQ(locked, c.locked);
        EXPECT_EQ(locked, moveable);
        EXPECT_EQ(Signed(usable), PoolHandleSize(h));
        // Adding the flag covers both outcomes in one line: a moveable block goes from 0 to 1, and
        // a fixed one stays at 1.
        EXPECT_EQ(PoolHandleLockCount(h), countBefore + static_cast<unsigned>(locked));
        if (locked) {
            // A second lock counts on the handle but not again in the page.
            const unsigned inPage = KindOfHandle(h) == kPoolKindMoveable ? LockedInPage(h) : 0;
            EXPECT_EQ(PoolHandleLockIfMoveable(h, &usable, &locked), h->address);
            EXPECT_EQ(PoolHandleLockCount(h), 2u);
            if (KindOfHandle(h) == kPoolKindMoveable) {
                EXPECT_EQ(LockedInPage(h), inPage);
            }
            // The two locks taken above are given back one at a time, so that the block reaches
            // the free call unlocked.
            EXPECT_EQ(PoolHandleUnlock(h), 1u);
            EXPECT_EQ(PoolHandleUnlock(h), 0u);
        }
        EXPECT_EQ(PoolFreeHandle(h), 1);
    }
    EXPECT_EQ(ErrorRecorder::Codes(), Codes{});

    // At 255 locks nothing changes (error 6); a handle that is not valid answers null with error 13.
    PoolHandle* full = PoolAllocHandle(pool.get(), kMove, 50);
    for (unsigned i = 1; i <= 255; ++i) ASSERT_NE(PoolHandleLock(full), nullptr);
    PoolHandle* freed = PoolAllocHandle(pool.get(), kMove, 50);
    ASSERT_EQ(PoolFreeHandle(freed), 1);
    // The three fail for different reasons: one valid handle whose count is full, one freed handle
    // and one null. That gives one lock error followed by two bad-handle errors, in this order.
    for (PoolHandle* bad : {full, freed, static_cast<PoolHandle*>(nullptr)}) {
        // Both outputs start at 7, so finding 0 afterwards shows that the call clears them on
        // failure and does not leave stale values behind.
        std::size_t usable = 7;
        int locked = 7;
        EXPECT_EQ(PoolHandleLockIfMoveable(bad, &usable, &locked), nullptr);
        EXPECT_EQ(locked, 0);
        EXPECT_EQ(usable, 0u);
    }
    EXPECT_EQ(PoolHandleLockCount(full), 255u);
    EXPECT_EQ(ErrorRecorder::Codes(), (Codes{kPoolErrorLock, kPoolErrorBadHandle, kPoolErrorBadHandle}));
}

TEST_F(PoolHandleTest, FreeingLockedBlockDropsPageLockedCount) {
    PoolHolder pool = MakePool(16);
    PoolHandle* a = PoolAllocHandle(pool.get(), kMove, 50);
    PoolHandle* b = PoolAllocHandle(pool.get(), kMove, 50);
    ASSERT_NE(PoolHandleLock(a), nullptr);
    ASSERT_NE(PoolHandleLock(b), nullptr);
    EXPECT_EQ(LockedInPage(b), 2u);
    // A locked block may be freed, and its share of the page count must go with it; otherwise the
    // page would look locked for good to compaction. The count is read through b because the
    // handle of a is no longer valid.
    EXPECT_EQ(PoolFreeHandle(a), 1);
    EXPECT_EQ(LockedInPage(b), 1u);
}

// ---------------------------------------------------------------------------------------------------------
// Resizing

TEST_F(PoolHandleTest, ReallocInPlaceOrMoved) {
    // InPlace means that the address stays, apart from large blocks, whose region may move as a
    // whole. Refused means a null answer, one resize error and a block left exactly as it was.
    enum Outcome { InPlace, Moved, Refused };
    struct Case {
        const char* name;
        unsigned allocFlags;
        std::size_t size;
        bool lock;
        bool blockAfter;  // a block right after it, so that growth cannot stay in place
        std::size_t newSize;
        unsigned flags;
        Outcome outcome;
        int kind;  // afterwards
    };
    // The cases cross three things: whether there is room behind the block, whether it is locked,
    // and what the flags allow. A count above 0 or kPoolResizeNoMove forbids a move, and flag 2
    // lifts the ban that comes from the count.
    const Case cases[] = {
        {"grow into free space", kMove, 100, false, false, 600, 0, InPlace, kPoolKindMoveable},
        {"shrink", kMove, 600, false, true, 100, 0, InPlace, kPoolKindMoveable},
        {"grow blocked, unlocked moves", kMove, 100, false, true, 600, kPoolAllocZero, Moved,
         kPoolKindMoveable},
        {"grow blocked, locked refuses", kMove, 100, true, true, 600, 0, Refused, kPoolKindMoveable},
        {"grow blocked, locked with flag 2 moves", kMove, 100, true, true, 600, kMove, Moved,
         kPoolKindMoveable},
        {"grow blocked, flag 8 refuses", kMove, 100, false, true, 600, kPoolResizeNoMove, Refused,
         kPoolKindMoveable},
        // A fixed-position block sits at the page's end, so it cannot grow in place.
        {"fixed block is locked: refuses", 0, 100, false, false, 600, 0, Refused, kPoolKindFixedPosition},
        {"fixed block with flag 2 moves", 0, 100, false, false, 600, kMove, Moved, kPoolKindFixedPosition},
        {"above the threshold becomes large", kMove, 100, false, false, 9000, kPoolAllocZero, Moved,
         kPoolKindLarge},
        {"large shrinks to variable", kMove, 9000, false, false, 100, 0, Moved, kPoolKindMoveable},
        {"large grows in place", kMove, 9000, false, false, 12000, kPoolAllocZero, InPlace, kPoolKindLarge},
        {"large locked keeps its place", kMove, 9000, true, false, 5000, 0, InPlace, kPoolKindLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PoolHolder pool = MakePool(16);
        PoolHandle* h = PoolAllocHandle(pool.get(), c.allocFlags, c.size);
        ASSERT_NE(h, nullptr);
        // The neighbour is allocated with the same flags, so it lands in the same kind of page.
        // The assertion on its address proves that it starts right where h ends; if it did not,
        // the growth cases could succeed in place and test nothing.
        PoolHandle* after = c.blockAfter ? PoolAllocHandle(pool.get(), c.allocFlags, 50) : nullptr;
        if (after) {
            void* next = static_cast<char*>(h->address) + PoolHandleSize(h) + kBlockHandleReserve;
            ASSERT_EQ(after->address, next);
        }
        if (c.lock) {
            ASSERT_NE(PoolHandleLock(h), nullptr);
        }
        // The lock state is noted before the resize because it must survive it: a locked block
        // that moves by flag 2 arrives with the same count, and a fixed one keeps its 1.
        unsigned count = PoolHandleLockCount(h);
        unsigned locked = KindOfHandle(h) == kPoolKindMoveable ? LockedInPage(h) : 0;
        Fill(h->address, c.size, 5);
        void* before = h->address;
        std::ptrdiff_t sizeBefore = PoolHandleSize(h);
        ErrorRecorder::Clear();

        // On success the same handle comes back even when the block has a new address, so holders
        // of the handle need no update, while raw addresses taken earlier may be stale.
        PoolHandle* r = PoolReallocHandle(h, c.newSize, c.flags);
        // Only the smaller of the two sizes is promised to survive: 100 bytes both when growing
        // from 100 to 600 and when shrinking from 600 to 100. This also holds for a refused
        // resize, so it is checked before the outcomes part.
        const std::size_t kept = std::min(c.size, c.newSize);
        EXPECT_EQ(FirstPatternMismatch(h->address, kept, 5), kept);
        EXPECT_EQ(PoolHandleLockCount(h), count);
        EXPECT_EQ(PoolHandleOf(h->address), h);
        if (c.outcome == Refused) {
            EXPECT_EQ(r, nullptr);
            EXPECT_EQ(ErrorRecorder::Codes(), Codes{kPoolErrorResize});
            EXPECT_EQ(h->address, before);
            EXPECT_EQ(PoolHandleSize(h), sizeBefore);
            continue;
        }
        EXPECT_EQ(r, h);
        EXPECT_EQ(ErrorRecorder::Codes(), Codes{});
        if (c.outcome == Moved) {
            EXPECT_NE(h->address, before);
        } else if (c.kind != kPoolKindLarge) {  // a large region may move as a whole
            EXPECT_EQ(h->address, before);
        }
        EXPECT_EQ(KindOfHandle(h), c.kind);
        EXPECT_GE(PoolHandleSize(h), Signed(c.newSize));
        ExpectAddressable(h->address, static_cast<std::size_t>(PoolHandleSize(h)));
        if ((c.flags & kPoolAllocZero) && c.newSize > c.size) {
            // Zero filling concerns only the part that was added: for 100 to 600 these are bytes
            // 100 to 599, while the first 100 must still hold the pattern checked above.
            EXPECT_TRUE(AllZero(h->address, c.size, c.newSize));
        }
        WalkResult walk = WalkPool(pool.get());
        EXPECT_EQ(walk.end, 0);
        EXPECT_EQ(InUseCount(walk), after ? 2u : 1u);
        // Applies only to a block that left a variable page which still exists; the page lookup
        // guards against one that has been given back.
        if (c.outcome == Moved && c.size < pool->threshold && PoolPageOf(before)) {  // the old block is free
            EXPECT_NE(FreeBlockHolding(walk, before), nullptr);
            ExpectPoisoned(before);
        }
        // When the block went to another page, the page it left must not keep counting it as
        // locked. It held no other locked block, so its count has to be 0.
        if (KindOfHandle(h) == kPoolKindMoveable && PageOfHandle(h) != PoolPageOf(before) &&
            PoolPageOf(before)) {
            EXPECT_EQ(LockedInPageOf(before), 0u);
        }
        // Here the lock has to be counted in the page that holds the block now, whether that is
        // the old page or another.
        if (KindOfHandle(h) == kPoolKindMoveable && c.lock) {
            EXPECT_EQ(LockedInPage(h), locked);
        }
    }
}

TEST_F(PoolHandleTest, ReallocErrors) {
    PoolHolder pool = MakePool(16);
    PoolHandle* h = PoolAllocHandle(pool.get(), kMove, 100);
    // Zero is refused and does not act as a free: the handle stays valid, with its old size.
    EXPECT_EQ(PoolReallocHandle(h, 0, 0), nullptr);
    EXPECT_EQ(PoolHandleSize(h), Signed(HandleBlockSize(100) - kBlockHandleReserve));
    EXPECT_EQ(ErrorRecorder::Codes(), Codes{kPoolErrorZeroSize});
}

// ---------------------------------------------------------------------------------------------------------
// Validation

TEST_F(PoolHandleTest, HandleOfAcceptsOnlyRelocatableBlockStarts) {
    PoolHolder pool = MakePool(16);
    PoolHandle* h = PoolAllocHandle(pool.get(), kMove, 100);
    PoolHandle* large = PoolAllocHandle(pool.get(), kMove, 9000);
    void* plain = PoolAlloc(pool.get(), 100, 0);
    void* plainLarge = PoolAlloc(pool.get(), 9000, 0);
    // A request of 8 bytes is within the fixed size of 16 given to MakePool, so it comes from a
    // page of equal small blocks, where blocks have no handles.
    void* fixedSize = PoolAlloc(pool.get(), 8, 0);
    int local = 0;
    EXPECT_EQ(PoolHandleOf(h->address), h);
    EXPECT_EQ(PoolHandleOf(large->address), large);
    // These are starts of blocks without a handle, places inside blocks that do have one, an
    // address outside the pool, and null. They all get the same answer, null with one
    // foreign-address error.
    const void* bad[] = {plain,
                         plainLarge,
                         fixedSize,
                         static_cast<char*>(h->address) + 16,
                         static_cast<char*>(large->address) + 8,
                         &local,
                         nullptr};
    for (const void* p : bad) {
        ErrorRecorder::Clear();
        EXPECT_EQ(PoolHandleOf(p), nullptr) << p;
        EXPECT_EQ(ErrorRecorder::Codes(), Codes{kPoolErrorForeign}) << p;
    }
}

// A word inside a block made to look like a block start that names a handle is still no block start:
// neither a real handle of another block nor a handle forged in a block's own bytes is answered.
TEST_F(PoolHandleTest, HandleOfIsNotFooledByABlockStartForgedInsideABlock) {
    PoolHolder pool = MakePool(16);
    PoolHandle* h = PoolAllocHandle(pool.get(), kMove, 200);
    PoolHandle* other = PoolAllocHandle(pool.get(), kMove, 100);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(other, nullptr);
    // Everything forged lies within the 200 usable bytes: the fake block starts at offset 48 and
    // is 64 bytes long, so it ends at 112, and the fake handle begins at 128. The real block's own
    // words are not overwritten.
    auto* base = static_cast<char*>(PoolHandleLock(h));
    char* inside = base + 48;
    auto* forged = reinterpret_cast<PoolHandle*>(base + 128);
    // The forged handle points back at the fake block, so the two agree with each other. Comparing
    // handle and block is therefore not enough; a check has to establish that the address really
    // starts a block or that the handle lies in a handle region.
    forged->address = inside;
    forged->word = 0;
    // The first two are real handles whose address is elsewhere, and the third is the one that
    // agrees with the fake block. Block sizes are multiples of 8, so the 64 can share its 16-bit
    // word with the flag bits.
    PoolHandle* const named[] = {h, other, forged};
    for (PoolHandle* claimed : named) {
        SCOPED_TRACE(claimed == forged ? "forged" : claimed == h ? "own" : "other");
        *reinterpret_cast<std::uint16_t*>(inside - 2) = static_cast<std::uint16_t>(64 | kBlockInUse | kBlockHasHandle);
        *reinterpret_cast<PoolHandle**>(inside + 64 - kBlockHandleReserve) = claimed;
        ErrorRecorder::Clear();
        EXPECT_EQ(PoolHandleOf(inside), nullptr);
        EXPECT_EQ(ErrorRecorder::Codes(), Codes{kPoolErrorForeign});
    }
    PoolHandleUnlock(h);
    EXPECT_EQ(PoolHandleOf(h->address), h);
    EXPECT_EQ(PoolHandleOf(other->address), other);
}

TEST_F(PoolHandleTest, BadHandlesReportError13) {
    PoolHolder pool = MakePool(16);
    PoolHandle* live = PoolAllocHandle(pool.get(), kMove, 100);
    PoolHandle* victim = PoolAllocHandle(pool.get(), kMove, 100);
    void* victimAddress = victim->address;
    PoolHandle* freed = PoolAllocHandle(pool.get(), kMove, 100);
    ASSERT_EQ(PoolFreeHandle(freed), 1);
    // The freed handle is at the head of the spare list, so its address field names the next spare
    // handle. The table below uses that one as a handle which was never given out.
    ASSERT_EQ(pool->spareHandles, freed);
    // Holds the address of a live block, so only its place outside the handle regions gives it
    // away.
    PoolHandle onStack{live->address, 0};
    // An inaccessible 64 KB page: reading its would-be page header faults.
    void* reservation = mmap(nullptr, 0x30000, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(reservation, MAP_FAILED);
    // Rounds up to the next 64 KB border and goes 0x100 past it. The reservation spans three such
    // units, so a whole aligned unit lies inside it wherever mmap puts it, and the page start
    // computed from this address cannot be read.
    char* guarded = reinterpret_cast<char*>((Addr(reservation) + 0xFFFF) & ~std::uintptr_t(0xFFFF)) + 0x100;

    struct Case {
        const char* name;
        PoolHandle* handle;
        void* address;  // written into the handle first when not null
    };
    const Case cases[] = {
        {"null", nullptr, nullptr},
        {"freed", freed, nullptr},
        {"never used", static_cast<PoolHandle*>(freed->address), nullptr},
        {"not in a handle region", &onStack, nullptr},
        {"block address in an unreadable page", victim, guarded},
        {"block address outside every region", victim, &onStack},
        {"block address inside a block", victim, static_cast<char*>(victimAddress) + 8},
        {"block address of a plain block", victim, PoolAlloc(pool.get(), 100, 0)},
        {"block address of another handle's block", victim, live->address},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases with an address all use the victim, so the damage goes into a real handle, and
        // only the block it names is wrong. The entry naming another handle's block matters most:
        // freeing through it must not free the live block.
        if (c.address) victim->address = c.address;
        ErrorRecorder::Clear();
        // Nine calls, each with its own way to say failure: -1 for a size, kPoolHandleBadCount for
        // a count, 0 for a yes-or-no answer and null for an address. Each must report the bad
        // handle once, which gives the nine codes expected.
        EXPECT_EQ(PoolHandleSize(c.handle), -1);
        EXPECT_EQ(PoolHandleLockCount(c.handle), kPoolHandleBadCount);
        EXPECT_EQ(PoolHandleIsMoveable(c.handle), 0);
        EXPECT_EQ(PoolHandleLock(c.handle), nullptr);
        EXPECT_EQ(PoolHandleUnlock(c.handle), kPoolHandleBadCount);
        EXPECT_EQ(PoolHandleFix(c.handle), nullptr);
        EXPECT_EQ(PoolHandleUnfix(c.handle), kPoolHandleBadCount);
        EXPECT_EQ(PoolReallocHandle(c.handle, 10, 0), nullptr);
        EXPECT_EQ(PoolFreeHandle(c.handle), 0);
        EXPECT_EQ(ErrorRecorder::Codes(), Codes(9, kPoolErrorBadHandle));
        // Put back before the next case, and before the checks after the loop, which use the
        // victim as a sound handle again.
        victim->address = victimAddress;
    }
    munmap(reservation, 0x30000);
    // Nothing was touched: the victim still works.
    EXPECT_EQ(PoolHandleSize(victim), Signed(HandleBlockSize(100) - kBlockHandleReserve));
    // Freeing it and walking to a clean end shows that the refused calls, PoolFreeHandle among
    // them, left the page's block chain whole.
    EXPECT_EQ(PoolFreeHandle(victim), 1);
    EXPECT_EQ(WalkPool(pool.get()).end, 0);
}

// ---------------------------------------------------------------------------------------------------------
// Compaction

constexpr std::size_t kBlockUsable = 200;  // a block of 216 bytes
constexpr std::size_t kBlock = 216;

// A request for a slot of `blockSize` bytes from a relocatable allocation.
std::size_t RequestFor(std::size_t blockSize) {
    // The inverse of HandleBlockSize for sizes that are multiples of 8, so a test can name the
    // slot it wants and compare it directly with gaps counted in blocks.
    return blockSize - kBlockHandleReserve;
}

TEST_F(PoolCompactTest, SlideMeetsRequestOnlyWhenRunIsUnlockedAndEndsAtFreeSpace) {
    // Blocks slide towards the start of the page, and a slide pays only if the gap in front of a
    // run joins free space behind it. A run that ends at a locked block would merely shift the gap
    // from one side to the other, so it is left alone.
    struct Case {
        const char* name;
        bool lockH1;
        bool keepH2Locked;  // H2 stays, locked, instead of being freed
        bool h1Moves;
        bool metInPage;  // the request is met in the page, without a new one
    };
    const Case cases[] = {
        {"unlocked run between two gaps slides", false, false, true, true},
        // H3..H17 slide over H2's gap onto the 136 free bytes at the end instead.
        {"locked block does not move", true, false, false, true},
        {"run ending at a locked block does not move", false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PoolHolder pool = SmallPagePool();
        std::vector<PoolHandle*> h = AllocPatterned(pool.get(), 18, kBlockUsable);
        ASSERT_EQ(h.size(), 18u);
        const std::uintptr_t page = PageOf(h[0]->address);
        ASSERT_EQ(PageOf(h[17]->address), page);
        // Guards the arithmetic of the cases: 4024 - 18 * 216 = 136. With H1 locked, the run H3 to
        // H17 slides over H2's 216 bytes and joins them to these 136, giving 352, enough for the
        // slot of 320.
        ASSERT_EQ(kSmallPageFree - 18 * kBlock, 136u);
        void* oldH0 = h[0]->address;
        void* oldH1 = h[1]->address;
        ASSERT_EQ(PoolFreeHandle(h[0]), 1);
        // With H2 locked the page has one gap of 216 at the front and 136 bytes at the end, and no
        // slide can join them. The request then has to be served from a new page.
        if (c.keepH2Locked) {
            ASSERT_NE(PoolHandleLock(h[2]), nullptr);
        } else {
            ASSERT_EQ(PoolFreeHandle(h[2]), 1);
        }
        if (c.lockH1) {
            ASSERT_NE(PoolHandleLock(h[1]), nullptr);
        }

        // No free block holds 320 bytes; sliding H1 down makes one of 432.
        PoolHandle* big = PoolAllocHandle(pool.get(), kMove, RequestFor(320));
        ASSERT_NE(big, nullptr);
        EXPECT_EQ(PageOf(big->address) == page, c.metInPage);
        EXPECT_EQ(h[1]->address, c.h1Moves ? oldH0 : oldH1);
        if (c.h1Moves) {
            // H1 took the place of H0, so the merged gap begins where H1 was. It spans the old
            // slots of H1 and H2, 432 bytes, and the request is cut from its start.
            EXPECT_EQ(big->address, oldH1);
        }
        EXPECT_EQ(FirstPatternMismatch(h[1]->address, kBlockUsable, 1), kBlockUsable);
        ExpectAddressable(h[1]->address, kBlockUsable);
        // H3 to H17 may have moved as well, in the second case, so their contents are read through
        // the handles and not at remembered addresses.
        for (int i = 3; i < 18; ++i)
            ASSERT_EQ(FirstPatternMismatch(h[i]->address, kBlockUsable, i), kBlockUsable);
        WalkResult walk = WalkPool(pool.get());
        EXPECT_EQ(walk.end, 0);
        // Checks the link from the other side: whatever handle a block names must point back at
        // that block, or a slide has moved bytes without updating the handle.
        for (const PoolWalkEntry& e : walk.blocks)
            if (e.inUse && e.handle) {
                EXPECT_EQ(e.handle->address, e.block);
            }
        EXPECT_EQ(ErrorRecorder::Codes(), Codes{});
    }
}

TEST_F(PoolCompactTest, ShrinkSlidesBlocksAndOldAddressIsFree) {
    PoolHolder pool = SmallPagePool();
    std::vector<PoolHandle*> h = AllocPatterned(pool.get(), 4, kBlockUsable);
    ASSERT_EQ(h.size(), 4u);
    std::vector<void*> old;
    // Plain addresses are kept because the handles will point elsewhere after the slide, and the
    // test has to look at the places the blocks left.
    for (PoolHandle* x : h) old.push_back(x->address);
    ASSERT_EQ(PoolFreeHandle(h[0]), 1);
    ASSERT_EQ(PoolFreeHandle(h[3]), 1);  // merges with the free rest of the page
    PoolShrink(pool.get());

    // H1 and H2 slid down by one block; H2's old place lies in the free block the slide left behind.
    EXPECT_EQ(h[1]->address, old[0]);
    EXPECT_EQ(h[2]->address, old[1]);
    WalkResult walk = WalkPool(pool.get());
    EXPECT_EQ(walk.end, 0);
    const PoolWalkEntry* hole = FreeBlockHolding(walk, old[2]);
    ASSERT_NE(hole, nullptr);
    EXPECT_EQ(hole->block, old[2]);
    // Two blocks remain, so the gap is 4024 - 2 * 216 = 3592 bytes, and the walk shows 3590
    // because it leaves out the block's two-byte header word.
    EXPECT_EQ(hole->size, kSmallPageFree - 2 * kBlock - 2);
    // A single free block shows that the gap of H0 and the rest of the page have become one.
    EXPECT_EQ(FreeBlocksInPage(walk, PageOf(old[0])).size(), 1u);
    ExpectPoisoned(old[2]);
    // Probes a second place, 200 bytes on, because the slide has to poison the old block again
    // over its length and not just at its start.
    ExpectPoisoned(static_cast<char*>(old[2]) + kBlockUsable);
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(FirstPatternMismatch(h[i]->address, kBlockUsable, i), kBlockUsable);
        ExpectAddressable(h[i]->address, kBlockUsable);
        EXPECT_EQ(PoolHandleOf(h[i]->address), h[i]);
    }
    EXPECT_EQ(ErrorRecorder::Codes(), Codes{});
}

TEST_F(PoolCompactTest, EvacuationMovesUnlockedBlocksToAnotherPageForARequest) {
    PoolHolder pool = SmallPagePool();
    // Page 1: [L0][U1][U2][free 648][L6..L17], then 136 free. Every block but U1, U2 is locked.
    std::vector<PoolHandle*> p1 = AllocPatterned(pool.get(), 18, kBlockUsable);
    ASSERT_EQ(p1.size(), 18u);
    const std::uintptr_t page1 = PageOf(p1[0]->address);
    for (int i = 3; i < 6; ++i) ASSERT_EQ(PoolFreeHandle(p1[i]), 1);
    // L0 at the front and L6 to L17 behind the gap make 13 locked blocks. U1 and U2 stay between
    // L0 and the gap with no free space before them, so sliding them gains nothing.
    for (int i : {0, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}) ASSERT_NE(PoolHandleLock(p1[i]), nullptr);
    // Page 2: 18 blocks, three freed, the rest locked: 15 locked against page 1's 13.
    std::vector<PoolHandle*> p2 = AllocPatterned(pool.get(), 21, kBlockUsable, 100);
    ASSERT_EQ(p2.size(), 21u);  // three go into page 1's gap
    const std::uintptr_t page2 = PageOf(p2.back()->address);
    ASSERT_NE(page2, page1);
    std::vector<PoolHandle*> inPage2;
    for (PoolHandle* x : p2) {
        if (PageOf(x->address) == page1) {
            // Opens the gap in page 1 again, which the three strays had filled, so that it is back
            // to 648 bytes.
            ASSERT_EQ(PoolFreeHandle(x), 1);
        } else {
            inPage2.push_back(x);
        }
    }
    ASSERT_EQ(inPage2.size(), 18u);
    // The three gaps are kept apart by locked blocks, so they cannot merge. Each holds exactly one
    // block of 216 bytes: room for U1 and U2, but not for the large request.
    for (int i : {1, 3, 5}) ASSERT_EQ(PoolFreeHandle(inPage2[i]), 1);
    for (int i = 0; i < 18; ++i)
        if (i != 1 && i != 3 && i != 5) {
            ASSERT_NE(PoolHandleLock(inPage2[i]), nullptr);
        }
    ASSERT_EQ(LockedInPage(p1[0]), 13u);
    ASSERT_EQ(LockedInPage(inPage2[0]), 15u);
    // Read after both pages exist, so an unchanged value later proves that the request was met by
    // moving blocks and not by committing memory.
    const std::ptrdiff_t committed = PoolInfo(pool.get());
    void* oldU1 = p1[1]->address;
    void* oldU2 = p1[2]->address;

    // 1000 bytes fit no free block of either page; sliding cannot help (locked blocks end every run).
    PoolHandle* big = PoolAllocHandle(pool.get(), kMove, 1000);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(PoolInfo(pool.get()), committed);  // no new page
    // With U1 and U2 gone, their 432 bytes join the 648 behind them into one block of 1080, which
    // starts where U1 was because L0 in front of it cannot move.
    EXPECT_EQ(big->address, oldU1);
    for (int i : {1, 2}) {
        EXPECT_EQ(PageOf(p1[i]->address), page2);
        EXPECT_EQ(FirstPatternMismatch(p1[i]->address, kBlockUsable, i), kBlockUsable);
        ExpectAddressable(p1[i]->address, kBlockUsable);
        EXPECT_EQ(PoolHandleOf(p1[i]->address), p1[i]);
        EXPECT_EQ(PoolHandleLockCount(p1[i]), 0u);
    }
    EXPECT_NE(p1[1]->address, oldU2);
    ExpectAddressable(big->address, 1000);
    WalkResult walk = WalkPool(pool.get());
    EXPECT_EQ(walk.end, 0);
    for (const PoolWalkEntry& e : walk.blocks)
        if (e.inUse && e.handle) {
            EXPECT_EQ(e.handle->address, e.block);
        }
    EXPECT_EQ(ErrorRecorder::Codes(), Codes{});
}

TEST_F(PoolCompactTest, ShrinkEvacuatesThePageWithFewestLockedBlocks) {
    // Two pages are part filled, and each could take in the other's blocks. The cases fix which of
    // them PoolShrink empties and whether the emptied page is given back.
    struct Case {
        const char* name;
        bool lockInFirst;  // one block of the first page locked
        bool floorKeeps;   // the floor forbids releasing a page
        int emptied;       // the page whose blocks move out: 1 or 2
    };
    const Case cases[] = {
        {"tie on locks: the larger hint (fewer blocks) goes", false, false, 1},
        {"fewest locked blocks goes first", true, false, 2},
        {"floor keeps the emptied page", false, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PoolHolder pool = SmallPagePool();
        // 18 blocks fill the first page, so the last five of the 23 go to a second one.
        std::vector<PoolHandle*> h = AllocPatterned(pool.get(), 23, kBlockUsable);
        ASSERT_EQ(h.size(), 23u);
        const std::uintptr_t page1 = PageOf(h[0]->address);
        const std::uintptr_t page2 = PageOf(h[22]->address);
        ASSERT_NE(page1, page2);
        // Page 1 keeps H0..H3, page 2 holds H18..H22.
        std::vector<PoolHandle*> kept;
        // Page 1 keeps four blocks and 3160 free bytes, page 2 five blocks and 2944. With no block
        // locked, page 1 has the larger free block and is emptied; with H0 locked it cannot be
        // emptied, and page 2 goes instead.
        for (int i = 0; i < 23; ++i) {
            if (i >= 4 && i < 18) {
                ASSERT_EQ(PoolFreeHandle(h[i]), 1);
            } else {
                kept.push_back(h[i]);
            }
        }
        if (c.lockInFirst) {
            ASSERT_NE(PoolHandleLock(h[0]), nullptr);
        }
        const std::ptrdiff_t committed = PoolInfo(pool.get());
        // A floor equal to what is committed now leaves nothing to give back. The blocks still
        // move out, but the empty page stays with the pool.
        if (c.floorKeeps) PoolSetFloor(pool.get(), static_cast<std::size_t>(committed));
        const std::uintptr_t emptied = c.emptied == 1 ? page1 : page2;
        const std::uintptr_t survivor = c.emptied == 1 ? page2 : page1;

        // The answer is the number of bytes given back, here one page of 4096 or nothing, and
        // PoolInfo must fall by the same amount.
        std::size_t released = PoolShrink(pool.get());
        EXPECT_EQ(released, c.floorKeeps ? 0u : 4096u);
        EXPECT_EQ(PoolInfo(pool.get()), committed - Signed(released));
        for (PoolHandle* x : kept) {
            // The seed of a block is its index in h, which the shorter kept list has lost, so it
            // is looked up again by handle.
            const auto seed = static_cast<unsigned>(std::find(h.begin(), h.end(), x) - h.begin());
            EXPECT_EQ(PageOf(x->address), survivor);
            EXPECT_EQ(FirstPatternMismatch(x->address, kBlockUsable, seed), kBlockUsable);
            ExpectAddressable(x->address, kBlockUsable);
            EXPECT_EQ(PoolHandleOf(x->address), x);
        }
        WalkResult walk = WalkPool(pool.get());
        EXPECT_EQ(walk.end, 0);
        EXPECT_EQ(InUseCount(walk), 9u);
        for (const PoolWalkEntry& e : walk.blocks) EXPECT_NE(PageOf(e.block) == emptied && e.inUse, true);
        // An emptied page that was released is no longer the base of a region, while one kept by
        // the floor still is. This checks the release itself and not only the reported number.
        EXPECT_EQ(MemRegionIsBase(reinterpret_cast<void*>(emptied)), c.floorKeeps);
        if (c.lockInFirst) {
            // H0 is in the surviving page, and five unlocked blocks have moved in beside it; they
            // must not change the count of locked blocks.
            EXPECT_EQ(LockedInPage(h[0]), 1u);
        }
        EXPECT_EQ(ErrorRecorder::Codes(), Codes{});
    }
}

TEST_F(PoolCompactTest, SerialisedPoolCompactsForHandleRequests) {
    // In a serialised pool the handle lock is taken before the pool's lock, so compaction may run.
    PoolHolder pool = SmallPagePool(kPoolSerialized);
    std::vector<PoolHandle*> h = AllocPatterned(pool.get(), 18, kBlockUsable);
    ASSERT_EQ(h.size(), 18u);
    ASSERT_EQ(PoolFreeHandle(h[0]), 1);
    ASSERT_EQ(PoolFreeHandle(h[2]), 1);
    // The layout is the first case of the slide test: gaps of 216 bytes on both sides of H1,
    // neither of which holds 320. Being served in H1's page therefore shows that the slide took
    // place in a serialised pool too.
    PoolHandle* big = PoolAllocHandle(pool.get(), kMove, RequestFor(320));
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(PageOf(big->address), PageOf(h[1]->address));
    EXPECT_EQ(FirstPatternMismatch(h[1]->address, kBlockUsable, 1), kBlockUsable);
}

}  // namespace
}  // namespace drafter::pooltest
