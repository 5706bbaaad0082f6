// Tests of the legacy index <-> id conversions: every kind, the forward and reverse caches keyed by index
// and drawing, the ids that need no look-up, the fatal failures, handles and names.
#include "editing/legacy_ids.h"

#include <gtest/gtest.h>

#include "database/core/handle_node.h"
#include "editing/current_entity.h"
#include "tests/editing/legacy_table_world.h"

namespace drafter {
namespace legacy_ids_test {

using testing::ExitedWithCode;

class LegacyIdsTest : public legacy_table_world::LegacyTableWorld {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LegacyTableWorld::SetUp());
        for (const char* name : {"L1", "L2", "L3"}) layers_[n_++] = Add<ApiLayerRecord>(kRecordKindLayer, name);
    }
    ObjectId layers_[3] = {};
    int n_ = 0;
};
using LegacyIdsDeathTest = LegacyIdsTest;

// An id no table holds: a cache answer that shows no look-up was made.
constexpr ObjectId kMarker = 0x7FFF0001;

TEST_F(LegacyIdsTest, EveryKindConvertsBothWays) {
    struct Case {
        int kind;
        int recordKind;
    };
    const Case cases[] = {{kLegacyKindLayer, kRecordKindLayer},       {kLegacyKindLinetype, kRecordKindLinetype},
                          {kLegacyKindTextStyle, kRecordKindTextStyle}, {kLegacyKindDimStyle, kRecordKindDimStyle},
                          {kLegacyKindBlock, kRecordKindBlock},       {kLegacyKindAppId, kRecordKindAppId}};
    // A new drawing has no dimension style and no block but the two spaces.
    Add<ApiDimStyleRecord>(kRecordKindDimStyle, "PLAIN");
    Add<ApiBlockRecord>(kRecordKindBlock, "DOOR");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const ObjectId expected = IdAt(c.recordKind, 0);
        ASSERT_NE(kNullObjectId, expected);
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, ObjectIdFromIndexSlow(&id, 0, c.kind, nullptr));
        EXPECT_EQ(expected, id);
        EXPECT_EQ(expected, *ObjectIdFromIndex(&id, 0, c.kind, first_));
        EXPECT_EQ(0, IndexFromObjectId(expected, c.kind));
        // Past the end: 24.
        EXPECT_EQ(kStatusIndexOutOfRange, ObjectIdFromIndexSlow(&id, 30000, c.kind, nullptr));
        EXPECT_EQ(kNullObjectId, id);
    }
    // The coordinate-system and viewport-number kinds.
    const ObjectId ucs = Add<ApiUcsRecord>(kRecordKindUcs, "PLAN");
    ObjectId id = kNullObjectId;
    EXPECT_EQ(ucs, *ObjectIdFromIndex(&id, CountOf(kRecordKindUcs) - 1, kLegacyKindUcs, nullptr));
    EXPECT_EQ(CountOf(kRecordKindUcs) - 1, IndexFromObjectId(ucs, kLegacyKindUcs));
    const ObjectId first = Add<ApiViewportRecord>(kRecordKindViewport, "V1");
    const ObjectId second = Add<ApiViewportRecord>(kRecordKindViewport, "V2");
    const int last = CountOf(kRecordKindViewport) - 1;
    EXPECT_EQ(second, *ObjectIdFromIndex(&id, last, kLegacyKindViewport, nullptr));
    EXPECT_EQ(last - 1, IndexFromObjectId(first, kLegacyKindViewport));
    // Another kind is refused.
    EXPECT_EQ(kStatusIndexOutOfRange, ObjectIdFromIndexSlow(&id, 0, 29, nullptr));
    EXPECT_EQ(0, LegacyKindValid(29));
    EXPECT_EQ(1, LegacyKindValid(kLegacyKindAppId));
}

TEST_F(LegacyIdsTest, IdsWithoutALookUp) {
    // A negative index, viewport number 0 and the null id need neither a table nor a drawing.
    CurrentDatabaseWrapperSet(nullptr);
    ObjectId id = 5;
    EXPECT_EQ(kNullObjectId, *ObjectIdFromIndex(&id, -1, kLegacyKindLayer, nullptr));
    id = 5;
    EXPECT_EQ(kNullObjectId, *ObjectIdFromIndex(&id, 0, kLegacyKindViewport, nullptr));
    EXPECT_EQ(kStatusOk, ObjectIdFromIndexSlow(&id, -4, kLegacyKindViewport, nullptr));
    EXPECT_EQ(-1, IndexFromObjectId(kNullObjectId, kLegacyKindLayer));
    EXPECT_EQ(0, IndexFromObjectId(kNullObjectId, kLegacyKindViewport));
    // Without a drawing an index that needs a table is 15.
    EXPECT_EQ(kStatusNullArgument, ObjectIdFromIndexSlow(&id, 0, kLegacyKindLayer, nullptr));
    // Block positions -3 and -2 are the two space blocks.
    CurrentDatabaseWrapperSet(first_);
    DatabaseImpl* db = DatabaseImplOf(first_);
    EXPECT_EQ(db->SpaceBlockRecordId(kSpaceBlockRecordFirst), *ObjectIdFromIndex(&id, -3, kLegacyKindBlock, nullptr));
    EXPECT_EQ(db->SpaceBlockRecordId(kSpaceBlockRecordSecond), *ObjectIdFromIndex(&id, -2, kLegacyKindBlock, nullptr));
    EXPECT_NE(kNullObjectId, id);
}

TEST_F(LegacyIdsTest, ForwardCacheAnswersRepeatsAndAlternationsOfOneDrawing) {
    const int base = CountOf(kRecordKindLayer) - 3;
    ObjectId id = kNullObjectId;
    EXPECT_EQ(layers_[2], *ObjectIdFromIndex(&id, base + 2, kLegacyKindLayer, nullptr));
    IndexIdCache* cache = LegacyForwardCacheOf(kLegacyKindLayer);
    ASSERT_NE(nullptr, cache);
    EXPECT_EQ(base + 2, cache->recent.index);
    EXPECT_EQ(first_, cache->recent.database);
    // The same index again costs no look-up: a marker in the entry is what comes back.
    cache->recent.id = kMarker;
    EXPECT_EQ(kMarker, *ObjectIdFromIndex(&id, base + 2, kLegacyKindLayer, first_));

    // Two alternating layers keep hitting: the entries swap.
    LegacyIdCachesReset();
    EXPECT_EQ(layers_[0], *ObjectIdFromIndex(&id, base, kLegacyKindLayer, nullptr));
    EXPECT_EQ(layers_[1], *ObjectIdFromIndex(&id, base + 1, kLegacyKindLayer, nullptr));
    EXPECT_EQ(layers_[0], cache->previous.id);
    cache->previous.id = kMarker;
    EXPECT_EQ(kMarker, *ObjectIdFromIndex(&id, base, kLegacyKindLayer, nullptr));
    EXPECT_EQ(base, cache->recent.index);
    EXPECT_EQ(layers_[1], *ObjectIdFromIndex(&id, base + 1, kLegacyKindLayer, nullptr));
    EXPECT_EQ(base + 1, cache->recent.index);
    EXPECT_EQ(kMarker, cache->previous.id);

    // The same index in the other drawing misses and is looked up there.
    cache->recent.id = kMarker;
    const ObjectId other = Add<ApiLayerRecord>(kRecordKindLayer, "OTHER", second_);
    int otherIndex = -1;
    ASSERT_EQ(kStatusOk, TableIndexOfId(&otherIndex, other, kLegacyKindLayer));
    EXPECT_EQ(other, *ObjectIdFromIndex(&id, otherIndex, kLegacyKindLayer, second_));
    EXPECT_EQ(second_, cache->recent.database);
    // An uncached kind is looked up every time.
    EXPECT_EQ(nullptr, LegacyForwardCacheOf(kLegacyKindAppId));
}

TEST_F(LegacyIdsTest, ReverseCacheSwapsAndEmptiesWithTheDrawing) {
    const int base = CountOf(kRecordKindLayer) - 3;
    EXPECT_EQ(base, IndexFromObjectId(layers_[0], kLegacyKindLayer));
    EXPECT_EQ(base + 1, IndexFromObjectId(layers_[1], kLegacyKindLayer));
    LegacyIndexCache* cache = LegacyIndexCacheOf(kLegacyKindLayer);
    cache->previousIndex = 77;  // a cache answer, not a look-up
    EXPECT_EQ(77, IndexFromObjectId(layers_[0], kLegacyKindLayer));
    EXPECT_EQ(layers_[0], cache->id);
    EXPECT_EQ(base + 1, IndexFromObjectId(layers_[1], kLegacyKindLayer));

    // Forgetting the current drawing empties both caches.
    ObjectId id = kNullObjectId;
    ObjectIdFromIndex(&id, base, kLegacyKindLayer, nullptr);
    CurrentEntityHooksInstall();
    ForgetCurrentDatabase();
    CurrentEntityHooksRemove();
    EXPECT_EQ(-1, cache->index);
    EXPECT_EQ(nullptr, LegacyForwardCacheOf(kLegacyKindLayer)->recent.database);
}

TEST_F(LegacyIdsDeathTest, FailedLookUpsOfTheCachedFormsAreFatal) {
    ObjectId id = kNullObjectId;
    EXPECT_EXIT(ObjectIdFromIndex(&id, 999, kLegacyKindLayer, nullptr), ExitedWithCode(1), "");
    EXPECT_EXIT(ObjectIdFromIndex(&id, 3, kLegacyKindAppId, nullptr), ExitedWithCode(1), "");
    // A table id is no record id.
    EXPECT_EXIT(IndexFromObjectId(TableOf(kRecordKindLayer), kLegacyKindLayer), ExitedWithCode(1), "");
}

TEST_F(LegacyIdsTest, HandlesAndNames) {
    // The handle of a record finds it again; its bytes come most significant first.
    const Handle64 handle = HandleNodeHandle(ObjectIdToNode(layers_[1]));
    ObjectId id = kNullObjectId;
    EXPECT_EQ(1, ObjectIdFromHandle(handle, &id));
    EXPECT_EQ(layers_[1], id);
    std::uint8_t bytes[8] = {};
    HandleFromNode(ObjectIdToNode(layers_[1]), bytes);
    std::uint64_t value = 0;
    for (const std::uint8_t b : bytes) value = (value << 8) | b;
    EXPECT_EQ(Handle64ToU64(handle), value);
    // An unknown handle, an undone creation, no drawing.
    EXPECT_EQ(0, ObjectIdFromHandle(Handle64FromU64(0xFFFFFF), &id));
    EXPECT_EQ(kNullObjectId, id);
    HandleNode* node = ObjectIdToNode(layers_[2]);
    node->flags = static_cast<std::uint16_t>(node->flags | kHandleNodeAbsent);
    EXPECT_EQ(0, ObjectIdFromHandle(HandleNodeHandle(node), &id));
    node->flags = static_cast<std::uint16_t>(node->flags & ~kHandleNodeAbsent);
    CurrentDatabaseWrapperSet(nullptr);
    EXPECT_EQ(0, ObjectIdFromHandle(handle, &id));
    CurrentDatabaseWrapperSet(first_);

    // Records by table name and record name; a block record stands for its begin marker.
    EXPECT_EQ(layers_[2], SymbolIdByName("layer_table", "L3"));
    EXPECT_EQ(kNullObjectId, SymbolIdByName("LAYER_TABLE", "NONE"));
    EXPECT_EQ(kNullObjectId, SymbolIdByName("NO_TABLE", "L3"));
    const ObjectId block = Add<ApiBlockRecord>(kRecordKindBlock, "DOOR");
    EXPECT_EQ(block, IdThroughOwner(block));  // no marker yet
    ApiTableRecord* record = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpenAsTableRecord(&record, block, kOpenForWrite, 0));
    static_cast<BlockRecordImpl*>(TableRecordImplOf(record))->beginId = layers_[0];
    ASSERT_EQ(kStatusOk, ObjectClose(record));
    EXPECT_EQ(layers_[0], SymbolIdByName("BLOCK_TABLE", "DOOR"));
    EXPECT_EQ(layers_[1], IdThroughOwner(layers_[1]));
    // An installed look-up replaces the fixed names.
    const auto previous = SymbolTableLookupByNameHookSet([](const char*) { return kNullObjectId; });
    EXPECT_EQ(kNullObjectId, SymbolIdByName("LAYER_TABLE", "L3"));
    SymbolTableLookupByNameHookSet(previous);
}

}  // namespace legacy_ids_test
}  // namespace drafter
