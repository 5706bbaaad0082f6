/*
 * Exercises node chains, a flag word, a block of application state and the setup of a point
 * record. The chain tests keep their head pointer in a guard that frees the nodes. The state block
 * is shared and is also reached through the SettingsRecord functions, so its fixture restores an
 * empty block before and after each test.
 */
#include "geometry/band_services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>

#include "foundation/small_services.h"

namespace drafter {
namespace band_services_test {

// Frees a chain built by the tests.
struct ChainGuard {
    PlainListNode* first = nullptr;
    // Runs even when an ASSERT leaves the test early, so first has to hold the current head at
    // that moment.
    ~ChainGuard() { FreeNodeChain(&first); }
};

TEST(BandChains, InsertAppendWalk) {
    ChainGuard chain;
    PlainListNode* only = ChainInsertAfter(&chain.first, nullptr, sizeof(PlainListNode));
    ASSERT_NE(only, nullptr);
    EXPECT_EQ(chain.first, only);  // on an empty chain: the only node
    EXPECT_EQ(only->next, nullptr);
    PlainListNode* front = ChainInsertAfter(&chain.first, nullptr, sizeof(PlainListNode));
    EXPECT_EQ(chain.first, front);  // no node given: in front
    ChainRecord record{chain.first};
    PlainListNode* last = ChainAppend(&record, sizeof(PlainListNode));
    // The record holds a copy of the head, so the head is copied back after the append.
    chain.first = record.first;
    EXPECT_EQ(ChainLast(chain.first), last);
    EXPECT_EQ(ChainLast(nullptr), nullptr);
    EXPECT_EQ(ChainLength(chain.first), 3);
    EXPECT_EQ(ChainLength(nullptr), 0);

    struct Case {
        int i;
        PlainListNode* expected;
    };
    const Case cases[] = {{0, front}, {1, only}, {2, last}, {3, nullptr}, {-1, nullptr}};
    for (const Case& c : cases) EXPECT_EQ(ChainNodeAt(chain.first, c.i), c.expected) << c.i;
    EXPECT_EQ(ChainNodeAt(nullptr, 0), nullptr);

    ChainRecord empty;
    PlainListNode* first = ChainAppend(&empty, sizeof(PlainListNode));
    EXPECT_EQ(empty.first, first);
    FreeNodeChain(&empty.first);
}

TEST(BandChains, FindByNameIgnoresCase) {
    ChainGuard chain;
    const char* names[] = {"Walls", nullptr, "DOORS"};
    PlainListNode* after = nullptr;
    for (const char* name : names) {
        // The size asked for is that of the named node, since the cast below writes its text
        // field.
        after = ChainInsertAfter(&chain.first, after, sizeof(NamedChainNode));
        reinterpret_cast<NamedChainNode*>(after)->text = name;
    }
    auto* first = reinterpret_cast<NamedChainNode*>(chain.first);
    // The match lies behind a node whose name is null, which the search has to step over.
    EXPECT_EQ(ChainFind(first, "doors"), first->next->next);
    EXPECT_EQ(ChainFind(first, "WALLS"), first);
    EXPECT_EQ(ChainFind(first, "windows"), nullptr);
    EXPECT_EQ(ChainFind(first, nullptr), nullptr);
}

TEST(BandFlagWord, StampThenOr) {
    FlagWordRecord record;
    EXPECT_EQ(FlagWordStamp(&record, 1), 1u);
    EXPECT_EQ(record.word, kFlagWordStamped | 1u);
    FlagWordStamp(&record, 2);
    // The second stamp is ORed into the first: 1 | 2 = 3.
    EXPECT_EQ(record.word & ~kFlagWordStamped, 3u);
    EXPECT_TRUE(record.word & kFlagWordStamped);
}

class BandStateBlockTest : public testing::Test {
protected:
    void SetUp() override {
        AppStateBlock empty = {};
        StateBlockRestore(&empty);
    }
    void TearDown() override { SetUp(); }
};

TEST_F(BandStateBlockTest, NameValueAndFlag) {
    const std::string forty(40, 'n');
    StateBlockSetName(forty.c_str());
    AppStateBlock block;
    ASSERT_EQ(StateBlockSave(&block), 0);
    // The name is cut to 31 characters and must still end in a zero byte, or this string would run
    // on.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.bytes + kStateBlockName)), forty.substr(0, 31));
    StateBlockSetName("ab");
    ASSERT_EQ(StateBlockSave(&block), 0);
    // Byte 3 held an n from the long name; the terminator of ab is at byte 2.
    EXPECT_EQ(block.bytes[kStateBlockName + 3], 0);  // the rest of the field is cleared
    StateBlockSetValue(77);
    EXPECT_EQ(SettingsRecordGetInt(), 77);
    SettingsRecordSetShort(0xBEEF);
    EXPECT_EQ(StateBlockGetFlag(), 0xBEEF);
}

TEST(BandPointContext, InitSetsPointsAndClearsTheRest) {
    alignas(PointContext) unsigned char storage[sizeof(PointContext)];
    // A nonzero fill exposes a field that the setup leaves untouched.
    std::memset(storage, 0xA5, sizeof storage);
    PointContext* record = PointContextInit(storage);
    ASSERT_EQ(static_cast<void*>(record), static_cast<void*>(storage));
    for (int i = 0; i < kPointContextPoints; ++i) {
        const double v = i < kPointContextUnsetPoints ? kPointContextUnset : kPointContextSecond;
        EXPECT_EQ(record->points[i].x, v) << i;
        EXPECT_EQ(record->points[i].z, v) << i;
    }
    EXPECT_EQ(record->pair[1], kPointContextSecond);
    EXPECT_EQ(record->counters[3], 0);
    EXPECT_EQ(record->flags, 0u);
    EXPECT_EQ(record->work[kPointContextWorkSize - 1], 0);
    // The object lives in the local byte array, so its destructor is called directly and nothing
    // is deleted.
    record->~PointContext();
}

}  // namespace band_services_test
}  // namespace drafter
