// First fit over many fixed-position pages: the search passes over runs of pages that cannot hold a
// request, and must still take the first page in list order (from the page that served last) whose free
// blocks can, as a walk over every page would. The runs (segments) must keep covering the list in order
// while pages come and go.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "foundation/pool.h"
#include "foundation/pool_internal.h"
#include "platform/sanitizer.h"
#include "pool_test_support.h"

namespace drafter::pooltest {
namespace {

using namespace pool_block;

std::size_t BlockSizeFor(std::size_t request) {
    std::size_t b = (request + 9) & ~std::size_t(7);
    return b < kBlockMinSize ? kBlockMinSize : b;
}

// The largest free block of a variable page, from its free list (not from the page's hint).
DRAFTER_NO_ASAN std::size_t LargestFree(PoolPage* page) {
    char* sentinel = page->var.sentinel;
    std::size_t largest = 0;
    for (char* at = NextFree(sentinel); at != sentinel; at = NextFree(at)) largest = std::max(largest, BlockSize(at));
    return largest;
}

DRAFTER_NO_ASAN int BlocksInUse(PoolPage* page) { return page->inUse; }

// The page a first fit from the list head must take for block size b, or null when none can.
PoolPage* ExpectedPage(Pool* pool, std::size_t b) {
    PoolPageNode* head = pool->lists[kPoolKindFixedPosition];
    if (!head) return nullptr;
    PoolPageNode* node = head;
    do {
        if (LargestFree(node->page) >= b) return node->page;
        node = node->next;
    } while (node != head);
    return nullptr;
}

PoolSegment* SegmentNumbered(Pool* pool, std::uint32_t number) {
    return number == 1 ? &pool->baseSegment : &pool->segmentTable[number - 2];
}

// Every node of the list belongs to one segment; each segment's nodes are one run of its count starting
// at its first node; the ring of segments follows the list; bounds are at least the hints they cover and
// hints at least the free blocks they describe. Answers the number of segments holding nodes.
DRAFTER_NO_ASAN int CheckSegments(Pool* pool) {
    PoolPageNode* head = pool->lists[kPoolKindFixedPosition];
    if (!head) return 0;
    // Start the walk at the first node of head's segment, so that every run is seen whole.
    PoolPageNode* start = SegmentNumbered(pool, head->segment)->first;
    std::vector<std::uint32_t> order;
    std::map<std::uint32_t, int> seen;
    PoolPageNode* node = start;
    do {
        EXPECT_NE(node->segment, 0u);
        PoolSegment* segment = SegmentNumbered(pool, node->segment);
        if (order.empty() || order.back() != node->segment) {
            EXPECT_EQ(seen.count(node->segment), 0u) << "segment " << node->segment << " is not one run";
            EXPECT_EQ(segment->first, node);
            order.push_back(node->segment);
        }
        ++seen[node->segment];
        EXPECT_GE(segment->hint, node->hint);
        EXPECT_GE(pool->hintBound[kPoolKindFixedPosition], node->hint);
        EXPECT_GE(node->hint, LargestFree(node->page));
        node = node->next;
    } while (node != start);
    for (const auto& [number, count] : seen) EXPECT_EQ(SegmentNumbered(pool, number)->count, count);
    // The ring, passing over empty segments, visits the runs in list order.
    std::vector<std::uint32_t> ring;
    std::uint32_t number = order.front();
    do {
        if (SegmentNumbered(pool, number)->count != 0) ring.push_back(number);
        number = SegmentNumbered(pool, number)->next;
    } while (number != order.front() && ring.size() <= order.size());
    EXPECT_EQ(ring, order);
    return static_cast<int>(order.size());
}

TEST_F(PoolTest, FirstFitOverSegmentsTakesTheFirstPageThatHoldsTheRequest) {
    PoolHolder pool = MakePool(16);
    ASSERT_TRUE(pool);
    PoolSetPageSize(pool.get(), 4096);  // many small pages, so that the list has many segments
    std::uint32_t state = 2024;
    auto next = [&state](std::uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    };
    std::vector<void*> live;
    auto allocate = [&](std::size_t request) {
        PoolPage* expected = ExpectedPage(pool.get(), BlockSizeFor(request));
        void* block = PoolAlloc(pool.get(), request, 0);
        ASSERT_NE(block, nullptr);
        PoolPage* page = PoolPageOf(block);
        if (expected) {
            ASSERT_EQ(page, expected) << "request " << request;
        } else {
            ASSERT_EQ(page, pool->lists[kPoolKindFixedPosition]->page) << "a new page serves";
            ASSERT_EQ(BlocksInUse(page), 1) << "a new page serves";
        }
        live.push_back(block);
    };
    for (int i = 0; i < 3000; ++i) allocate(100 + next(500));
    EXPECT_GT(CheckSegments(pool.get()), 3);
    // Holes everywhere, then a mix of requests and frees: pages empty (leave the list) and new ones come.
    for (int i = 0; i < 1500; ++i) {
        std::size_t at = next(static_cast<std::uint32_t>(live.size()));
        ASSERT_EQ(PoolFreeBlock(live[at]), 1);
        live[at] = live.back();
        live.pop_back();
    }
    CheckSegments(pool.get());
    for (int step = 0; step < 6000; ++step) {
        if (next(3) != 0 || live.empty()) {
            allocate(17 + next(step % 50 == 0 ? 1000 : 600));  // between the fixed size and the large-block threshold
        } else {
            std::size_t at = next(static_cast<std::uint32_t>(live.size()));
            ASSERT_EQ(PoolFreeBlock(live[at]), 1);
            live[at] = live.back();
            live.pop_back();
        }
        if (step % 250 == 0) CheckSegments(pool.get());
    }
    CheckSegments(pool.get());
    // Emptied, the list starts afresh with the pool's own segment.
    for (void* block : live) ASSERT_EQ(PoolFreeBlock(block), 1);
    live.clear();
    EXPECT_EQ(pool->lists[kPoolKindFixedPosition], nullptr);
    EXPECT_EQ(pool->baseSegment.count, 0);
    for (int i = 0; i < 2000; ++i) allocate(300);
    EXPECT_GT(CheckSegments(pool.get()), 1);
    EXPECT_EQ(ErrorRecorder::Codes(), std::vector<std::uint32_t>{});
}

}  // namespace
}  // namespace drafter::pooltest
