/*
 * Drives the handle table through create, find-or-create, lookup and its ordered iterator, and
 * reads the table's block lists and node indices directly to check the layout behind them. Nodes
 * come from blocks in runs of eight neighbouring handles, and a node's handle is its block's base
 * plus its index, so the tests compare both the node's place in the block and the handle computed
 * back from it. The fixture gives each test a fresh table and destroys it afterwards; tests that
 * need other contents set up local tables. The iterator tests share a helper that walks a table
 * from start to end.
 */
#include "database/core/handle_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "foundation/status.h"

namespace drafter {
namespace handle_table_test {
namespace {

Handle64 H(std::uint64_t v) {
    return Handle64FromU64(v);
}

// A null head counts as 0, which is how the tests state that the open or the full list is empty.
int ListLength(const HandleNodeBlock* block) {
    int n = 0;
    for (; block != nullptr; block = block->next) {
        ++n;
    }
    return n;
}

class HandleTableTest : public ::testing::Test {
protected:
    void SetUp() override { HandleTableInit(&table, database); }
    void TearDown() override { HandleTableDestroy(&table); }

    // Uses EXPECT rather than ASSERT because gtest's fatal assertions need a function that returns
    // void. A failed call is therefore reported and the test goes on with whatever node holds,
    // null if the call did not set it.
    HandleNode* Create(std::uint64_t handle) {
        HandleNode* node = nullptr;
        EXPECT_EQ(HandleTableCreate(&table, H(handle), &node), kStatusOk) << handle;
        return node;
    }
    HandleNode* FindOrCreate(std::uint64_t handle) {
        HandleNode* node = nullptr;
        EXPECT_EQ(HandleTableFindOrCreate(&table, H(handle), &node), kStatusOk) << handle;
        return node;
    }

    // No object lives at this address. The tests only compare the pointer that comes back through
    // HandleNodeDatabase, so nothing may read through it.
    ApiDatabase* database = reinterpret_cast<ApiDatabase*>(std::uintptr_t{0x2000});
    HandleTable table{};
};

// ---- Run and block hand-out ----------------------------------------------------------------------

TEST_F(HandleTableTest, SmallHandlesShareOneBlock) {
    HandleNode* n1 = Create(1);
    HandleNode* n2 = Create(2);
    HandleNode* n9 = Create(9);
    EXPECT_EQ(ListLength(table.openBlocks), 1);
    HandleNodeBlock* block = table.openBlocks;
    // The base is the first handle rounded down to a multiple of 8, here 1 to 0, so in this block
    // index and handle are equal.
    EXPECT_TRUE(Handle64IsNull(block->base));
    EXPECT_EQ(block->runsInUse, 2u);
    // Handles 1 and 2 share run 0; handle 9 gets run 1 with indices 8 to 15.
    EXPECT_EQ(n1, &block->nodes[1]);
    EXPECT_EQ(n2, &block->nodes[2]);
    EXPECT_EQ(n9, &block->nodes[9]);
    // Handing out a run sets the index of all its eight nodes, including those whose handles were
    // never created, such as 3 or 10.
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(block->nodes[k].index, k);
    }
    EXPECT_EQ(Handle64ToU64(HandleNodeHandle(n9)), 9u);
    EXPECT_EQ(table.nodeCount, 3u);
}

TEST_F(HandleTableTest, HandleBeyondTheBlockRangeStartsANewBlock) {
    Create(1);
    HandleNode* far = Create(70003);  // 70003 - 0 >= 65536
    EXPECT_EQ(ListLength(table.openBlocks), 2);
    HandleNodeBlock* block = HandleNodeBlockOf(far);
    EXPECT_EQ(table.openBlocks, block);             // new blocks go to the head
    EXPECT_EQ(Handle64ToU64(block->base), 70000u);  // aligned down to 8
    // The index is the distance from the base: 70003 - 70000 = 3.
    EXPECT_EQ(far->index, 3);
    EXPECT_EQ(Handle64ToU64(HandleNodeHandle(far)), 70003u);

    // A handle above the new base, in range of the new block, reuses it; runs are handed out in order
    // whatever the handle, indices last node first.
    HandleNode* above = Create(70000 + 1000 + 5);
    // 71005 belongs to the run 71000 to 71007, whose last handle is 1007 above the base and so
    // well inside 65536. The run takes nodes 8 to 15 but gets indices 1000 to 1007: place in the
    // block and index are different things.
    EXPECT_EQ(HandleNodeBlockOf(above), block);
    EXPECT_EQ(above, &block->nodes[8 + 5]);
    EXPECT_EQ(above->index, 1005);
    EXPECT_EQ(block->nodes[15].index, 1007);
    EXPECT_EQ(block->nodes[8].index, 1000);
}

TEST_F(HandleTableTest, FifteenRunsFillABlock) {
    // Handles 0, 8, ... 112 each need a run of their own. The fifteenth run uses up the block,
    // which then moves from the open list to the full list.
    for (int r = 0; r < kHandleNodeRunsPerBlock; ++r) {
        Create(8u * r);
    }
    EXPECT_EQ(ListLength(table.openBlocks), 0);
    ASSERT_EQ(ListLength(table.fullBlocks), 1);
    EXPECT_EQ(table.fullBlocks->runsInUse, 15u);

    // A further handle in the full block's range starts a new block.
    HandleNode* next = Create(8u * 15 + 2);
    // 122 is still within 65536 of the full block's base 0, but new runs come from open blocks
    // only. The new block is based at 122 rounded down to 120, so the ranges of two blocks may
    // overlap.
    EXPECT_EQ(ListLength(table.openBlocks), 1);
    EXPECT_NE(HandleNodeBlockOf(next), table.fullBlocks);
    EXPECT_EQ(Handle64ToU64(table.openBlocks->base), 120u);
    EXPECT_EQ(Handle64ToU64(HandleNodeHandle(next)), 122u);
    // The other nodes of a used run are reachable, the full block's handles still found.
    EXPECT_EQ(Handle64ToU64(HandleNodeHandle(HandleTableLookup(&table, H(8 * 14)))), 8u * 14);
}

TEST_F(HandleTableTest, HighWordHandlesGetTheirOwnBlocks) {
    HandleNode* low = Create(0x10);
    HandleNode* high = Create(0x500000010ull);
    EXPECT_NE(HandleNodeBlockOf(low), HandleNodeBlockOf(high));
    EXPECT_EQ(Handle64ToU64(HandleNodeBlockOf(high)->base), 0x500000010ull);
    EXPECT_EQ(Handle64ToU64(HandleNodeHandle(high)), 0x500000010ull);
    // A block based just below 2^32 serves handles across the word boundary.
    HandleNode* a = Create(0xFFFFFFF8ull);
    HandleNode* b = Create(0x100000008ull);
    EXPECT_EQ(HandleNodeBlockOf(a), HandleNodeBlockOf(b));
    EXPECT_EQ(Handle64ToU64(HandleNodeHandle(b)), 0x100000008ull);
    EXPECT_EQ(HandleTableLookup(&table, H(0x100000008ull)), b);
}

// ---- Create, find-or-create, lookup --------------------------------------------------------------

TEST_F(HandleTableTest, CreateRefusesTheInvalidHandle) {
    // Starts null and must still be null after both refusals, and neither refusal may change the
    // count.
    HandleNode* node = nullptr;
    EXPECT_EQ(HandleTableCreate(&table, kInvalidHandle64, &node), kStatusInvalidHandle);
    EXPECT_EQ(HandleTableFindOrCreate(&table, kInvalidHandle64, &node), kStatusInvalidHandle);
    EXPECT_EQ(node, nullptr);
    EXPECT_EQ(table.nodeCount, 0u);
    // Its neighbour is an ordinary handle.
    EXPECT_NE(Create(0xFFFFFFFFFFFFFFFEull), nullptr);
}

TEST_F(HandleTableTest, CreateCountsAgainFindOrCreateDoesNot) {
    HandleNode* first = Create(42);
    HandleNode* again = Create(42);
    EXPECT_EQ(first, again);
    // A repeated create returns the same node but still raises the count, so nodeCount equals the
    // number of distinct handles only if no handle is created twice.
    EXPECT_EQ(table.nodeCount, 2u);

    HandleNode* found = FindOrCreate(42);
    EXPECT_EQ(found, first);
    EXPECT_EQ(table.nodeCount, 2u);
    HandleNode* made = FindOrCreate(43);
    EXPECT_EQ(table.nodeCount, 3u);
    EXPECT_EQ(FindOrCreate(43), made);
    EXPECT_EQ(table.nodeCount, 3u);
}

TEST_F(HandleTableTest, LookupNeedsThePresenceBit) {
    struct Case {
        std::uint64_t handle;
        bool present;
    };
    // Creating 0x1001 hands out the run 0x1000 to 0x1007 as a whole. A run pointer alone therefore
    // does not prove that a handle exists, and the misses below stop the lookup at different
    // depths.
    Create(0x1001);
    Create(0x700000001ull);
    const Case cases[] = {
        {0x1001, true},
        {0x1002, false},                 // run pointer set, presence bit clear
        {0x1009, false},                 // leaf exists, run not handed out
        {0x2001, false},                 // no leaf
        {0x1001 + (1ull << 24), false},  // no level-2 array
        {0x700000001ull, true},
        {0x700000002ull, false},
        {0x800000001ull, false},  // no high-word subtree
        {0x1, false},
        {0, false},
    };
    for (const Case& c : cases) {
        HandleNode* node = HandleTableLookup(&table, H(c.handle));
        EXPECT_EQ(node != nullptr, c.present) << std::hex << c.handle;
        if (node != nullptr) {
            EXPECT_EQ(Handle64ToU64(HandleNodeHandle(node)), c.handle);
        }
    }
    // An empty table finds nothing.
    HandleTable empty;
    HandleTableInit(&empty, nullptr);
    EXPECT_EQ(HandleTableLookup(&empty, H(1)), nullptr);
    // Asks with a nonzero high word too, since such handles are found through a separate tree.
    EXPECT_EQ(HandleTableLookup(&empty, H(0x100000001ull)), nullptr);
    HandleTableDestroy(&empty);
}

// ---- Iterator ------------------------------------------------------------------------------------

std::vector<std::uint64_t> Walk(HandleTable* table) {
    std::vector<std::uint64_t> seen;
    IdSetIterator* iter = nullptr;
    EXPECT_EQ(IdSetIterCreate(table, &iter), kStatusOk);
    for (; !IdSetIterDone(iter); IdSetIterNext(iter)) {
        HandleNode* node = IdSetIterCurrent(iter);
        EXPECT_NE(node, nullptr);
        // EXPECT_NE does not leave the function, so without this break the next line would read a
        // handle through a null node.
        if (node == nullptr) {
            break;
        }
        seen.push_back(Handle64ToU64(HandleNodeHandle(node)));
    }
    // A finished iterator has no current node. This also covers an empty table, where the loop
    // body never runs.
    EXPECT_EQ(IdSetIterCurrent(iter), nullptr);
    IdSetIterDestroy(iter);
    return seen;
}

TEST_F(HandleTableTest, IteratorVisitsRandomHandlesOnceInOrder) {
    // The fixed seed gives the same handles on each run, so a failure can be repeated.
    std::mt19937_64 random(12345);
    std::set<std::uint64_t> handles;
    // Counts distinct handles, because the set drops duplicates.
    while (handles.size() < 4000) {
        const std::uint64_t pick = random();
        std::uint64_t handle;
        switch (pick % 4) {
            case 0:
                handle = pick >> 48;
                break;  // small, clustered
            case 1:
                handle = (pick >> 32) & 0xFFFFFFFFull;
                break;  // anywhere in the low word
            case 2:
                // The top 24 bits of pick become the high word and its low 16 bits the low word,
                // which spreads these handles over many high-word subtrees.
                handle = ((pick >> 40) << 32) | (pick & 0xFFFF);
                break;  // high word set
            default:
                handle = 0x300000000ull + (pick >> 52);
                break;  // one high word, clustered
        }
        if (handle == Handle64ToU64(kInvalidHandle64)) {
            continue;
        }
        handles.insert(handle);
    }
    // Adds the edges that random picks may miss: the lowest handle, both sides of the 32-bit
    // boundary and the highest handle used here.
    handles.insert(0);
    handles.insert(0xFFFFFFFFull);
    handles.insert(0x100000000ull);
    handles.insert(0xFFFFFFFFFFFFFFFEull);

    for (std::uint64_t h : handles) {
        FindOrCreate(h);
    }
    EXPECT_EQ(table.nodeCount, handles.size());

    const std::vector<std::uint64_t> seen = Walk(&table);
    // The set is sorted by unsigned value, so one comparison checks order, completeness and that
    // no handle is visited twice.
    const std::vector<std::uint64_t> expected(handles.begin(), handles.end());
    EXPECT_EQ(seen, expected);

    // Every node's id finds it again, and every node finds its table through its block.
    std::set<ObjectId> ids;
    for (std::uint64_t h : handles) {
        HandleNode* node = HandleTableLookup(&table, H(h));
        ASSERT_NE(node, nullptr);
        const ObjectId id = ObjectIdFromNode(node);
        EXPECT_EQ(ObjectIdToNode(id), node);
        // The insert fails if two nodes share an id.
        EXPECT_TRUE(ids.insert(id).second);
        EXPECT_EQ(HandleNodeTable(node), &table);
        EXPECT_EQ(HandleNodeDatabase(node), database);
    }
}

TEST_F(HandleTableTest, IteratorOnSparseAndEmptyTables) {
    struct Case {
        std::vector<std::uint64_t> handles;
    };
    const Case cases[] = {
        {{}},
        {{7}},
        {{0x900000000ull}},                                     // only the high-word tree
        {{0x900000000ull, 3}},                                  // high word 0 first
        {{0xFF, 0x100, 0xFFFF, 0x10000, 0xFFFFFF, 0x1000000}},  // leaf and level edges
        {{0x1FFFFFFFFull, 0x100000000ull, 0xFFFFFFFF00000000ull}},
    };
    for (const Case& c : cases) {
        HandleTable t;
        HandleTableInit(&t, nullptr);
        std::set<std::uint64_t> sorted(c.handles.begin(), c.handles.end());
        // Creates in the listed order, not the sorted one: 0x900000000 goes in before 3, yet the
        // walk must give 3 first.
        for (std::uint64_t h : c.handles) {
            HandleNode* node = nullptr;
            ASSERT_EQ(HandleTableFindOrCreate(&t, H(h), &node), kStatusOk);
        }
        EXPECT_EQ(Walk(&t), std::vector<std::uint64_t>(sorted.begin(), sorted.end()));
        HandleTableDestroy(&t);
    }
}

TEST_F(HandleTableTest, IteratorRewindStartsAgain) {
    Create(5);
    Create(0x100000005ull);
    IdSetIterator* iter = nullptr;
    ASSERT_EQ(IdSetIterCreate(&table, &iter), kStatusOk);
    EXPECT_EQ(Handle64ToU64(HandleNodeHandle(IdSetIterCurrent(iter))), 5u);
    // The first step goes from 5 to 0x100000005, across to the high-word tree, and the second goes
    // past the end.
    IdSetIterNext(iter);
    IdSetIterNext(iter);
    EXPECT_TRUE(IdSetIterDone(iter));
    IdSetIterNext(iter);  // stays done
    EXPECT_TRUE(IdSetIterDone(iter));
    IdSetIterRewind(iter);
    EXPECT_FALSE(IdSetIterDone(iter));
    EXPECT_EQ(Handle64ToU64(HandleNodeHandle(IdSetIterCurrent(iter))), 5u);
    IdSetIterDestroy(iter);
}

}  // namespace
}  // namespace handle_table_test
}  // namespace drafter
