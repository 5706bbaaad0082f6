// Tests of the small holders and helpers of the object layer.
#include "database/core/holders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/memory.h"

namespace drafter {
namespace holders_test {

TEST(HoldersTest, StringHolders) {
    // A junk pointer shows that StringHolderSet takes the holder as uninitialised: freeing the old
    // value would crash. StringHolderAssign, by contrast, is used below on a holder that already
    // has a text.
    char* holder = reinterpret_cast<char*>(0x1);
    EXPECT_EQ(0, StringHolderSet(nullptr, &holder));
    EXPECT_EQ(nullptr, holder);
    ASSERT_EQ(0, StringHolderSet("layer", &holder));
    EXPECT_STREQ("layer", holder);
    ASSERT_EQ(0, StringHolderAssign("block", &holder));
    EXPECT_STREQ("block", holder);
    StringHolderFree(&holder);
    EXPECT_EQ(nullptr, holder);
    EXPECT_EQ(0, StringHolderFree(&holder));

    void* buffer = nullptr;
    ASSERT_EQ(0, BufferAlloc(&buffer, 32));
    ASSERT_NE(nullptr, buffer);
    MemFree(buffer);
}

// Deletions counted in order.
std::vector<int> g_deleted;
class Tracked : public ObjectBase {
public:
    explicit Tracked(int tag) : tag_(tag) {}
    ~Tracked() override { g_deleted.push_back(tag_); }

private:
    int tag_;
};

TEST(HoldersTest, ObjectsArePairedAndDeleted) {
    g_deleted.clear();
    ObjectDeleteIfAny(nullptr);
    ObjectDeleteIfAny(new Tracked(1));
    ObjectPair pair{new Tracked(2), new Tracked(3), 5, 7};
    EXPECT_EQ(0, ObjectPairRelease(&pair));
    // Release deletes the second object before the first: after the single deletion of 1, the pair
    // of 2 and 3 goes in the order 3, 2.
    EXPECT_EQ((std::vector<int>{1, 3, 2}), g_deleted);
    EXPECT_EQ(nullptr, pair.first);
    EXPECT_EQ(nullptr, pair.second);
    EXPECT_EQ(0, pair.count);
    EXPECT_EQ(0, pair.field);
    IdPointerRecord record{9, &pair};
    IdPointerRecordClear(&record);
    EXPECT_EQ(kNullObjectId, record.id);
    EXPECT_EQ(nullptr, record.pointer);
}

TEST(HoldersDeathTest, ReleasingANullPairIsFatal) {
    EXPECT_EXIT(ObjectPairRelease(nullptr), testing::ExitedWithCode(1), "");
}

TEST(HoldersTest, ChunkStackPopFreesTheFirstChunk) {
    void* second = MemAlloc(16);
    void* first = MemAlloc(16);
    void* none = nullptr;
    // The first word of a chunk links to the next one: second ends the chain with null, and first
    // points to second. The pops free both chunks, so the test must not free them again.
    std::memcpy(second, &none, sizeof none);
    std::memcpy(first, &second, sizeof second);
    void* chain = first;
    ChunkStackPop(&chain);
    EXPECT_EQ(second, chain);
    ChunkStackPop(&chain);
    EXPECT_EQ(nullptr, chain);
    ChunkStackPop(&chain);
    EXPECT_EQ(nullptr, chain);
}

// An owner that unlinks and counts; it breaks the node's link, so the clear must take it first.
class Owner : public ObjectListOwner {
public:
    int Remove(ObjectListNode* node) override {
        node->next = nullptr;
        removed.push_back(node);
        // Ten times the running count reveals which result the clear passes on: three nodes answer
        // 10, 20 and 30, and the last one, 30, comes back.
        return static_cast<int>(removed.size()) * 10;
    }
    std::vector<ObjectListNode*> removed;
};

TEST(HoldersTest, ObjectListClearRemovesEveryNodeThroughTheOwner) {
    ObjectListNode a, b, c;
    a.next = &b;
    b.next = &c;
    Owner owner;
    ObjectList list{&a, &c, &owner, 3};
    EXPECT_EQ(30, ObjectListClear(&list));
    EXPECT_EQ((std::vector<ObjectListNode*>{&a, &b, &c}), owner.removed);
    EXPECT_EQ(nullptr, list.head);
    EXPECT_EQ(nullptr, list.tail);
    // ObjectListClear empties the links but leaves the count at 3, while ObjectListClearCounted
    // also zeroes it. The owner has recorded four removals by then, hence 40.
    EXPECT_EQ(3, list.count);
    list.head = &a;
    a.next = nullptr;
    EXPECT_EQ(40, ObjectListClearCounted(&list));
    EXPECT_EQ(0, list.count);
}

}  // namespace holders_test
}  // namespace drafter
