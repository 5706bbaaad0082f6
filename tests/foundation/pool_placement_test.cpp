// Placement of fixed-position variable blocks against a plain model of the rule: pages in list order from
// the page that served last, first fit over each page's circular free list from its rover, the back part
// of a split block handed out, a freed block merged with both free neighbours and (when not merged into
// its predecessor) put first on the free list, an emptied page released. A long random run must give
// every request the very block the model gives it, and the pool's walk must show the model's pages and
// blocks; the faster search and free paths must not change either.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <random>
#include <vector>

#include "foundation/pool.h"
#include "pool_test_support.h"

namespace drafter::pooltest {
namespace {

constexpr std::size_t kSplitMinimum = 24;  // the default pool's (fixed size 16)
constexpr std::size_t kFirstBlock = kPoolPageHeaderSize;
constexpr std::size_t kSentinel = 0x4000 - 16;  // a page of the default page size

struct ModelBlock {
    std::size_t size;  // header included
    bool inUse;
};

struct ModelPage {
    std::uintptr_t base = 0;
    std::map<std::size_t, ModelBlock> blocks;  // by offset in the page
    std::vector<std::size_t> freeList;         // offsets in list order after the sentinel
    std::size_t rover = kFirstBlock;           // an offset on the free list, or kSentinel
    int inUse = 0;

    ModelPage() {
        blocks[kFirstBlock] = ModelBlock{kSentinel - kFirstBlock, false};
        freeList.push_back(kFirstBlock);
    }
    std::size_t SizeAt(std::size_t offset) const { return offset == kSentinel ? 0 : blocks.at(offset).size; }
    // The ring of the free list: the sentinel, then the list.
    std::size_t NextOnList(std::size_t offset) const {
        if (offset == kSentinel) return freeList.empty() ? kSentinel : freeList.front();
        auto at = std::find(freeList.begin(), freeList.end(), offset);
        return std::next(at) == freeList.end() ? kSentinel : *std::next(at);
    }
    void Unlink(std::size_t offset) { freeList.erase(std::find(freeList.begin(), freeList.end(), offset)); }

    // First fit from the rover; the offset of the block handed out, or 0 when none fits.
    std::size_t Take(std::size_t b) {
        std::size_t at = rover;
        do {
            const std::size_t s = SizeAt(at);
            if (s >= b) {
                rover = NextOnList(at);
                ++inUse;
                if (s - b < kSplitMinimum) {
                    Unlink(at);
                    blocks[at].inUse = true;
                    return at;
                }
                blocks[at].size = s - b;
                blocks[at + s - b] = ModelBlock{b, true};
                return at + s - b;
            }
            at = NextOnList(at);
        } while (at != rover);
        return 0;
    }

    void Free(std::size_t offset) {
        auto it = blocks.find(offset);
        const std::size_t own = it->second.size;
        std::size_t merged = offset;
        std::size_t size = own;
        bool mergedBack = false;
        if (it != blocks.begin() && !std::prev(it)->second.inUse) {
            merged = std::prev(it)->first;
            size += std::prev(it)->second.size;
            mergedBack = true;
            blocks.erase(it);
        }
        auto next = blocks.find(offset + own);
        if (next != blocks.end() && !next->second.inUse) {
            if (rover == next->first) rover = merged;
            Unlink(next->first);
            size += next->second.size;
            blocks.erase(next);
        }
        blocks[merged] = ModelBlock{size, false};
        if (!mergedBack) freeList.insert(freeList.begin(), merged);
        --inUse;
    }
};

struct Model {
    std::vector<ModelPage> pages;  // in list order, pages[head] served last
    std::size_t head = 0;

    // The page index and offset a request of block size b must get; page index == pages.size() when it
    // takes a new page (inserted after the head).
    std::pair<std::size_t, std::size_t> Alloc(std::size_t b) {
        for (std::size_t k = 0; k < pages.size(); ++k) {
            const std::size_t i = (head + k) % pages.size();
            if (const std::size_t offset = pages[i].Take(b)) {
                head = i;
                return {i, offset};
            }
        }
        const std::size_t at = pages.empty() ? 0 : head + 1;
        pages.insert(pages.begin() + static_cast<std::ptrdiff_t>(at), ModelPage{});
        head = at;
        return {at, pages[at].Take(b)};
    }

    void Free(std::uintptr_t address) {
        for (std::size_t i = 0; i < pages.size(); ++i) {
            if (pages[i].base != (address & ~std::uintptr_t(0xFFFF))) continue;
            pages[i].Free(address & 0xFFFF);
            if (pages[i].inUse == 0) {
                // Released; when it was the head, the head moves on to the next page.
                pages.erase(pages.begin() + static_cast<std::ptrdiff_t>(i));
                if (pages.empty()) head = 0;
                else if (i < head) --head;
                else if (head >= pages.size()) head = 0;
            }
            return;
        }
        ADD_FAILURE() << "freed block in no model page";
    }
};

void ExpectWalkMatchesModel(Pool* pool, const Model& model) {
    const WalkResult walk = WalkPool(pool);
    ASSERT_EQ(walk.end, 0);
    std::vector<std::uintptr_t> walked;
    std::vector<std::uintptr_t> expected;
    for (const PoolWalkEntry& e : walk.blocks) {
        walked.push_back(Addr(e.block));
        walked.push_back(e.size);
        walked.push_back(static_cast<std::uintptr_t>(e.inUse));
    }
    for (std::size_t k = 0; k < model.pages.size(); ++k) {
        const ModelPage& page = model.pages[(model.head + k) % model.pages.size()];
        for (const auto& [offset, block] : page.blocks) {
            expected.push_back(page.base + offset);
            expected.push_back(block.size - 2);
            expected.push_back(block.inUse ? 1 : 0);
        }
    }
    EXPECT_EQ(walked, expected);
}

TEST_F(PoolTest, FixedPositionPlacementFollowsFirstFitFromTheRover) {
    PoolHolder pool = MakePool(16);
    ASSERT_TRUE(pool);
    Model model;
    // Windows of live blocks of mixed sizes, from a few to a few pages' worth, freed in random order.
    struct Case {
        unsigned seed;
        std::size_t window;
        std::size_t largest;
    };
    for (const Case c : {Case{1, 16, 600}, Case{2, 64, 2000}, Case{3, 200, 4000}, Case{4, 400, 300}}) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed);
        std::mt19937 rng(c.seed);
        std::vector<void*> live(c.window, nullptr);
        for (int step = 0; step < 6000; ++step) {
            void*& slot = live[rng() % c.window];
            if (slot) {
                ASSERT_EQ(PoolFreeBlock(slot), 1);
                model.Free(Addr(slot));
                slot = nullptr;
            }
            if (rng() % 4 == 0) continue;  // now and then a free alone
            const std::size_t n = 17 + rng() % (c.largest - 16);
            slot = PoolAlloc(pool.get(), n, 0);
            ASSERT_NE(slot, nullptr);
            const auto [page, offset] = model.Alloc(VariableBlockSize(n));
            if (model.pages[page].base == 0) model.pages[page].base = PageOf(slot);  // a new page
            ASSERT_EQ(Addr(slot), model.pages[page].base + offset) << "step " << step << ", " << n << " bytes";
            if (step % 250 == 0) ExpectWalkMatchesModel(pool.get(), model);
        }
        ExpectWalkMatchesModel(pool.get(), model);
        for (void*& slot : live) {
            if (!slot) continue;
            ASSERT_EQ(PoolFreeBlock(slot), 1);
            model.Free(Addr(slot));
            slot = nullptr;
        }
        EXPECT_TRUE(model.pages.empty());
        EXPECT_EQ(PoolCount(pool.get()), 0);
    }
    EXPECT_TRUE(ErrorRecorder::Codes().empty());
}

}  // namespace
}  // namespace drafter::pooltest
