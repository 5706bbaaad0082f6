// The handle table hands out runs of nodes from its node blocks exactly as a walk of the open list from
// its head would: checked against a model of that walk on handle sequences whose block ranges overlap.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "database/core/handle_table.h"
#include "foundation/status.h"

namespace drafter::handle_table_blocks_test {

// The open list as the table keeps it, walked from the head for every new run.
struct ModelBlock {
    std::uint64_t base;
    std::uint32_t runsInUse;
    int id;
};

struct OpenListModel {
    std::vector<ModelBlock> open;  // head first
    std::vector<int> full;         // head first
    int blocks = 0;

    // The block and run a new run for handle h comes from; a new block gets the next id.
    void NewRun(std::uint64_t h, int* block, std::uint32_t* run, std::uint64_t* base) {
        const std::uint64_t h7 = h | 7u;
        for (std::size_t i = 0; i < open.size(); ++i) {
            ModelBlock& b = open[i];
            if (b.base <= h7 && h7 - b.base < 65536) {
                *block = b.id;
                *run = b.runsInUse++;
                *base = b.base;
                if (b.runsInUse == 15) {
                    full.insert(full.begin(), b.id);
                    open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
                }
                return;
            }
        }
        open.insert(open.begin(), ModelBlock{h & ~std::uint64_t{7}, 1, blocks});
        *block = blocks++;
        *run = 0;
        *base = h & ~std::uint64_t{7};
    }
};

std::vector<std::uint64_t> OverlappingHandles(std::uint32_t seed, int count) {
    std::mt19937_64 random(seed);
    std::vector<std::uint64_t> handles;
    for (int i = 0; i < count; ++i) {
        const std::uint64_t v = random();
        switch (v % 4) {
            case 0:  // anywhere in a few block spans, so that ranges overlap
                handles.push_back(1 + (v >> 8) % 400000);
                break;
            case 1:  // just below a recent handle: a new block under an open one
                handles.push_back(handles.empty() ? 5 : (handles.back() > 40 ? handles.back() - 40 : 1));
                break;
            case 2:  // another high word
                handles.push_back((std::uint64_t{3} << 32) | ((v >> 8) % 300000));
                break;
            default:  // dense stretches
                handles.push_back(handles.empty() ? 9 : handles.back() + 1 + (v >> 60));
                break;
        }
    }
    return handles;
}

TEST(HandleTableBlocks, RunsComeFromTheFirstOpenBlockThatHoldsTheHandle) {
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        HandleTable table{};
        HandleTableInit(&table, nullptr);
        OpenListModel model;
        std::map<int, HandleNodeBlock*> blockOf;  // model id -> the table's block
        std::map<std::uint64_t, HandleNode*> created;
        for (std::uint64_t h : OverlappingHandles(seed, 6000)) {
            if (h == 0) {
                continue;
            }
            HandleNode* node = nullptr;
            // A run is new when no handle of the same eight was made before.
            bool runExists = false;
            for (std::uint64_t k = h & ~std::uint64_t{7}; k <= (h | 7u); ++k) runExists |= created.count(k) > 0;
            ASSERT_EQ(HandleTableFindOrCreate(&table, Handle64FromU64(h), &node), kStatusOk);
            ASSERT_NE(node, nullptr);
            if (!runExists) {
                int id = 0;
                std::uint32_t run = 0;
                std::uint64_t base = 0;
                model.NewRun(h, &id, &run, &base);
                HandleNodeBlock* block = HandleNodeBlockOf(node);
                auto [it, fresh] = blockOf.emplace(id, block);
                ASSERT_EQ(it->second, block) << "handle " << h;
                if (fresh) {
                    EXPECT_EQ(Handle64ToU64(block->base), base);
                }
                EXPECT_EQ(node, &block->nodes[run * 8 + (h & 7)]) << "handle " << h;
                EXPECT_EQ(node->index, static_cast<std::uint16_t>(h - base)) << "handle " << h;
            }
            created[h] = node;
        }
        // The lists themselves, in order.
        std::vector<HandleNodeBlock*> open, full;
        for (HandleNodeBlock* b = table.openBlocks; b != nullptr; b = b->next) open.push_back(b);
        for (HandleNodeBlock* b = table.fullBlocks; b != nullptr; b = b->next) full.push_back(b);
        ASSERT_EQ(open.size(), model.open.size());
        ASSERT_EQ(full.size(), model.full.size());
        for (std::size_t i = 0; i < open.size(); ++i) {
            EXPECT_EQ(open[i], blockOf[model.open[i].id]) << "open " << i;
            EXPECT_EQ(open[i]->runsInUse, model.open[i].runsInUse) << "open " << i;
        }
        for (std::size_t i = 0; i < full.size(); ++i) {
            EXPECT_EQ(full[i], blockOf[model.full[i]]) << "full " << i;
        }
        EXPECT_EQ(table.nodeCount, created.size());
        for (const auto& [h, node] : created) {
            EXPECT_EQ(HandleTableLookup(&table, Handle64FromU64(h)), node);
        }
        HandleTableDestroy(&table);
    }
}

}  // namespace drafter::handle_table_blocks_test
