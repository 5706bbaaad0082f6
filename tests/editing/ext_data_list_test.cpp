/*
 * Tests the extended-data list, a sequence of typed items that is built once and then read from
 * the start. Lists are filled through Build and read back through ReadAll, which turns items into
 * short strings so whole lists compare at once. The later tests bind a list to an entity by its
 * SourceId, load it on first use, pass it through the current entity's record and send it through
 * a paged stream with its CRC registers. Appending hands an item over to the list, and reading
 * hands out a copy that the reader clears. A list must be made ready or bound to an entity before
 * use; a zeroed one ends the process.
 */
#include "editing/ext_data_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "database/api/api_impl_interfaces.h"
#include "database/core/db_object_impl.h"
#include "database/core/fixed_names.h"
#include "editing/current_entity.h"
#include "database/filing/object_reader.h"
#include "database/core/object_services.h"
#include "drawingfile/new_drawing.h"
#include "database/core/object_open.h"
#include "entities/ext_data.h"
#include "entities/ext_data_filing.h"
#include "foundation/memory.h"
#include "tests/editing/ext_data_list_world.h"

namespace drafter {
namespace {

using testing::ExitedWithCode;

using namespace ext_data_list_world;

// ---- Building and reading ------------------------------------------------------------------------------

TEST_F(ExtDataListWorld, EveryKindGoesInAndComesBackWithLegacyIndexes) {
    // The chunk is bounded by its length of 3, not by a terminator. Its bytes come from the heap
    // because Build hands the item over to the list.
    ExtDataItem chunk = Item(4);
    chunk.Value.chunk.length = 3;
    chunk.Value.chunk.bytes = reinterpret_cast<std::uint8_t*>(HeapText("xyz"));
    ExtDataItem handle = Item(5);
    // Bytes 0 and 7 are the two that Describe prints, in decimal: 0x12 is 18 and 0x34 is 52, hence
    // "5:18.52". The bytes between stay zero from Item.
    handle.Value.handle[0] = 0x12;
    handle.Value.handle[7] = 0x34;
    ExtDataItem point = Item(10);
    point.Value.point[0] = 1.5;
    point.Value.point[2] = -2.0;
    ExtDataItem real = Item(40);
    real.Value.real = 0.25;
    ExtDataItem wide = Item(71);
    // 100000 is above 32767, the most 16 bits can hold, so the value comes back whole only if kind
    // 71 keeps its 32-bit field.
    wide.Value.int32 = 100000;
    ExtDataItem open = Item(2);
    open.Value.control = 0;
    ExtDataItem close = Item(2);
    close.Value.control = 1;
    Build(&list_, {Index(1, ownIndex_), String("abc"), open, Index(3, wallsIndex_), chunk, handle, point, real,
                   Short(-7), wide, close});
    // Appending marks the list as changed, the state in which DbObjectExtDataFromLegacy carries a
    // list to its entity.
    EXPECT_EQ(kExtDataListChanged, list_.Flags & kExtDataListChanged);
    // Nothing has been read yet, so the items remaining equal the items held.
    EXPECT_EQ(11, ExtDataRemaining(&list_));
    EXPECT_EQ(11, ExtDataCount(&list_));
    const std::vector<std::string> expected{
        "1:" + std::to_string(ownIndex_), "0:abc", "2:0", "3:" + std::to_string(wallsIndex_), "4:xyz", "5:18.52",
        "10:1.500000,-2.000000", "40:0.250000", "70:-7", "71:100000", "2:1"};
    EXPECT_EQ(expected, ReadAll(&list_));
    // A second read starts over.
    EXPECT_EQ(expected, ReadAll(&list_));
}

// Guards the ownership rule of reads: text handed out belongs to the item, so a caller may
// overwrite or clear it without touching the list.
TEST_F(ExtDataListWorld, ReadTextIsTheItemsOwnCopy) {
    Build(&list_, {Index(1, ownIndex_), String("kept")});
    ExtDataItem item{};
    // ReadNext goes to the start without using up an item. The first ReadItem below therefore
    // gives the application name and the second the string.
    ASSERT_EQ(1, ExtDataReadNext(&list_, &item));
    ASSERT_EQ(1, ExtDataReadItem(&list_, &item));
    ASSERT_EQ(1, ExtDataReadItem(&list_, &item));
    ASSERT_EQ(0, item.Kind);
    // Spoils the four letters of "kept" and leaves the terminator. If the item shared its text
    // with the list, ReadAll at the end would show "####".
    std::memset(item.Value.string.text, '#', 4);
    EXPECT_EQ(0, ExtDataItemClear(&item));
    EXPECT_EQ(kExtDataItemEmpty, item.Kind);
    // The list held two items and both are read, so this call answers 0 and leaves the item empty,
    // with nothing to clear.
    EXPECT_EQ(0, ExtDataReadItem(&list_, &item));
    EXPECT_EQ(kExtDataItemEmpty, item.Kind);
    EXPECT_EQ((std::vector<std::string>{"1:" + std::to_string(ownIndex_), "0:kept"}), ReadAll(&list_));
}

// An index that names no layer is no fatal misuse. The item is consumed and left out, and the
// answer is the same 0 that a stored item gives, so a caller learns of the drop from the count.
TEST_F(ExtDataListWorld, LayerIndexWithoutLayerDropsTheItem) {
    Build(&list_, {Index(1, ownIndex_)});
    ExtDataItem missing = Index(3, 999);
    EXPECT_EQ(0, ExtDataAppend(&list_, &missing));
    EXPECT_EQ(kExtDataItemEmpty, missing.Kind);
    EXPECT_EQ(1, ExtDataRemaining(&list_));
}

// Follows the way a caller edits a list: read the old one, append what stays to a fresh one, then
// put the fresh one in its place.
TEST_F(ExtDataListWorld, RebuildResetAndRelease) {
    Build(&list_, {Index(1, ownIndex_), Short(1), Short(2), Index(1, otherIndex_), Short(3)});
    // Rebuild keeping the odd shorts under the own application only.
    ExtDataList fresh{};
    Build(&fresh, {});
    ExtDataItem item{};
    ASSERT_EQ(1, ExtDataReadNext(&list_, &item));
    while (ExtDataReadItem(&list_, &item)) {
        // The items run own name, 1, 2, other name, 3. The own name and 1 are moved over, 2 is
        // cleared, and the other name ends the loop before 3 is read. What remains is the own name
        // and 1.
        if (item.Kind == 70 && item.Value.int16 % 2 == 0) ExtDataItemClear(&item);
        else if (item.Kind == 1 && item.Value.index == otherIndex_) break;
        else ExtDataAppend(&fresh, &item);
    }
    // The break leaves the item holding the other application's index, as neither branch that
    // empties an item ran for it.
    ExtDataItemClear(&item);
    // Released before the assignment below, which would overwrite the pointer to the old list
    // object and leave it held.
    ObjectPairRelease(&list_);
    EXPECT_EQ(nullptr, list_.ListObject);
    EXPECT_EQ(0, list_.Flags);
    // A plain structure copy passes the list object to list_. fresh must not be released after
    // this, since TearDown releases the same object through list_.
    list_ = fresh;
    EXPECT_EQ((std::vector<std::string>{"1:" + std::to_string(ownIndex_), "70:1"}), ReadAll(&list_));

    // Binds the list to an entity and clears its flags, so that the checks after the reset can
    // show both being set again.
    list_.SourceId = walls_;
    list_.Flags = 0;
    EXPECT_EQ(0, ExtDataListReset(&list_));
    EXPECT_EQ(kNullObjectId, list_.SourceId);
    // An emptied list counts as changed. That lets the reset reach the entity as a removal instead
    // of passing for a list nobody touched.
    EXPECT_EQ(kExtDataListChanged, list_.Flags);
    EXPECT_EQ(0, ExtDataRemaining(&list_));
    EXPECT_EQ(0, ExtDataReadNext(&list_, &item));
}

// ---- Loading on demand ----------------------------------------------------------------------------------

TEST_F(ExtDataListWorld, RecordListLoadsOnlyWhenTheEntityHasData) {
    // The entity has none: nothing is loaded.
    list_ = ExtDataList{nullptr, walls_, nullptr, kExtDataListNoData};
    // A null ListObject is accepted here because the list is bound to WALLS and flagged as having
    // no data. The zeroed list in MisuseIsFatal has neither and exits.
    EXPECT_EQ(0, ExtDataRemaining(&list_));
    EXPECT_EQ(nullptr, list_.ListObject);
    ExtDataItem item{};
    EXPECT_EQ(0, ExtDataReadNext(&list_, &item));

    // It has three items: the first use loads them, the entity keeps its own.
    ASSERT_NO_FATAL_FAILURE(GiveWallsItems(3));
    // The structure is overwritten next, so whatever it may hold has to be let go first.
    ObjectPairRelease(&list_);
    list_ = ExtDataList{nullptr, walls_, nullptr, 0};
    // GiveWallsItems(3) writes the application name and then the shorts 1 and 2, which is the
    // order read here.
    EXPECT_EQ((std::vector<std::string>{"1:" + std::to_string(ownIndex_), "70:1", "70:2"}), ReadAll(&list_));
    EXPECT_NE(nullptr, list_.ListObject);
    // Loading copies: the entity still counts its three items against the limit after the list has
    // been read.
    EXPECT_EQ(kExtDataListItemMax - 3, ExtDataRoom(walls_));
}

// The current entity raised to write: its list loads from the object as held, without a second open.
TEST_F(ExtDataListWorld, RecordListLoadsFromAnEntityOpenForWrite) {
    ASSERT_NO_FATAL_FAILURE(GiveWallsItems(3));
    ApiObject* object = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&object, walls_, kOpenForWrite, 0));
    list_ = ExtDataList{nullptr, walls_, nullptr, 0};
    // The entity is held for write at this point, and both the load and the room count must still
    // get at its data.
    EXPECT_EQ(3, ExtDataRemaining(&list_));
    EXPECT_EQ(kExtDataListItemMax - 3, ExtDataRoom(walls_));
    EXPECT_EQ(kStatusOk, ObjectClose(object));
    // One close is enough. Had the load or the room count left an open of its own behind, the
    // object would still be open.
    EXPECT_FALSE(DbObjectIsOpen(object));
}

// Room is the limit less the items the entity already has: 16383 - 10 = 16373. own_ carries none
// and gets the full 16383.
TEST_F(ExtDataListWorld, RoomCountsTheEntitysItems) {
    ASSERT_NO_FATAL_FAILURE(GiveWallsItems(10));
    EXPECT_EQ(16373, ExtDataRoom(walls_));
    EXPECT_EQ(16383, ExtDataRoom(own_));
    EXPECT_EQ(0, ExtDataRoom(kNullObjectId));  // no entity: no room
}

// Runs the record through its whole cycle: filled from the entity, written back unchanged, written
// back longer, then emptied. The object is opened and closed between steps, so impl is fetched
// again after each open.
TEST_F(ExtDataListWorld, TheObjectBridgeLoadsTheRecordsListAndWritesBackOnlyAChangedOne) {
    ASSERT_NO_FATAL_FAILURE(GiveWallsItems(3));
    CurrentEntityHooksInstall();
    // The record is shared state outside the fixture. It starts zeroed here and is released at the
    // end, since TearDown covers just the fixture's own two lists.
    ExtDataList& record = EntityRecord().ExtData;
    record = ExtDataList{};
    ApiObject* object = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&object, walls_, kOpenForWrite, 0));
    DbObjectImpl* impl = ApiImplOfForWrite(object);

    // To the record: the entity's id, nothing loaded until read.
    DbObjectExtDataToLegacy(impl);
    EXPECT_EQ(walls_, record.SourceId);
    EXPECT_EQ(0, record.Flags);
    EXPECT_EQ(nullptr, record.ListObject);
    // Closed before the first read, so the load has to reach the entity through its id while
    // nobody holds it open.
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    EXPECT_EQ(3, ExtDataRemaining(&record));
    ASSERT_EQ(kStatusOk, ObjectOpen(&object, walls_, kOpenForWrite, 0));
    impl = ApiImplOfForWrite(object);

    // Unchanged: writing back leaves the entity's data alone.
    const ObjectBase* own = DbObjectGetExtData(impl);
    ASSERT_NE(nullptr, own);
    DbObjectExtDataFromLegacy(impl);
    // Comparing the pointers is stricter than comparing items: an equal list written anew would be
    // a different object.
    EXPECT_EQ(own, DbObjectGetExtData(impl));

    // Rebuilt with one short more: the entity takes the new list.
    ExtDataItem item{};
    ASSERT_EQ(1, ExtDataReadNext(&record, &item));
    item = Short(9);
    // The fourth item sets the changed flag, so this time the write back goes through and the room
    // falls from the limit less 3 to the limit less 4.
    ExtDataAppend(&record, &item);
    DbObjectExtDataFromLegacy(impl);
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    EXPECT_EQ(kExtDataListItemMax - 4, ExtDataRoom(walls_));

    // Reset to nothing: the entity's data are removed, and the next fill says it has none.
    ASSERT_EQ(kStatusOk, ObjectOpen(&object, walls_, kOpenForWrite, 0));
    impl = ApiImplOfForWrite(object);
    // The reset list is empty yet flagged as changed, and that pair is what tells the write back
    // to remove the entity's data.
    ExtDataListReset(&record);
    DbObjectExtDataFromLegacy(impl);
    DbObjectExtDataToLegacy(impl);
    EXPECT_EQ(kExtDataListNoData, record.Flags);
    EXPECT_EQ(0, ExtDataRemaining(&record));
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    // Releases the shared record's list while the hooks are still installed; the record outlives
    // this test.
    ObjectPairRelease(&record);
    CurrentEntityHooksRemove();
}

// ---- Fixed names -------------------------------------------------------------------------------------------

TEST_F(ExtDataListWorld, ControlTextsBothWays) {
    // ExtDataControlText puts the text for a control number into the same item, and
    // ExtDataControlIndex turns that text back into the number.
    for (int i = 0; i < kExtDataControlCount; ++i) {
        ExtDataItem item = Item(2);
        item.Value.control = static_cast<std::uint8_t>(i);
        ASSERT_EQ(1, ExtDataControlText(&item));
        EXPECT_EQ(i, ExtDataControlIndex(item.Value.controlText));
    }
    ExtDataItem bad = Item(2);
    // 3 lies past the last control. The text lookup refuses it with 0, whereas the reverse lookup
    // uses -1, because 0 is a valid control number there.
    bad.Value.control = 3;
    EXPECT_EQ(0, ExtDataControlText(&bad));
    EXPECT_EQ(-1, ExtDataControlIndex("nope"));
    EXPECT_EQ(-1, ExtDataControlIndex(nullptr));
}

TEST_F(ExtDataListWorld, CopyTakesTheOwnApplicationAndSeekStepsPastTheViewportOne) {
    // Application names divide the list into runs: 9 under the other one, 1 and "s" under the own
    // one, 5 and 6 under the viewport one. The copy takes the own name and its run and stops at
    // the next name.
    Build(&list_, {Index(1, otherIndex_), Short(9), Index(1, ownIndex_), Short(1), String("s"),
                   Index(1, viewportIndex_), Short(5), Short(6)});
    // The target has to be a ready list, because appending to a zeroed one is fatal.
    Build(&other_list_, {});
    ASSERT_EQ(1, ExtDataCopyForApp(&list_, &other_list_));
    EXPECT_EQ((std::vector<std::string>{"1:" + std::to_string(ownIndex_), "70:1", "0:s"}), ReadAll(&other_list_));

    ExtDataItem item{};
    // Goes back to the start, so the seek does not depend on where the copy left the reading
    // position.
    ASSERT_EQ(1, ExtDataReadNext(&list_, &item));
    ASSERT_EQ(1, ExtDataSeekPastApp(&list_));
    ASSERT_EQ(1, ExtDataReadItem(&list_, &item));
    // The seek stops just behind the viewport name, so the next read gives the first item of that
    // run.
    EXPECT_EQ("70:5", Describe(item));

    // Without the applications' data: nothing to copy or seek.
    ObjectPairRelease(&other_list_);
    Build(&other_list_, {Index(1, otherIndex_), Short(1)});
    ExtDataList target{};
    Build(&target, {});
    EXPECT_EQ(0, ExtDataCopyForApp(&other_list_, &target));
    EXPECT_EQ(0, ExtDataSeekPastApp(&other_list_));
    // target is local and unknown to TearDown, so it is released here.
    ObjectPairRelease(&target);
}

// ---- Streams -----------------------------------------------------------------------------------------------

class ExtDataListStream : public ExtDataListWorld {
protected:
    void SetUp() override {
        // A fatal assertion in the base SetUp returns from that function alone. The wrapper stops
        // this one too, before a stream is opened on a half-made world.
        ASSERT_NO_FATAL_FAILURE(ExtDataListWorld::SetUp());
        stream_ = StreamOpen(nullptr, "t");
        ASSERT_NE(nullptr, stream_);
    }
    void TearDown() override {
        StreamClose(stream_);
        ExtDataListWorld::TearDown();
    }
    // Bytes from the stream's start to its position.
    std::vector<std::uint8_t> Written() {
        // The position serves as the length, so call this straight after writing. The stream is
        // left at its start.
        const long end = StreamTell(stream_);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(end));
        StreamSeek(stream_, 0, 0);
        EXPECT_EQ(bytes.size(), StreamRead(bytes.data(), 1, bytes.size(), stream_));
        StreamSeek(stream_, 0, 0);
        return bytes;
    }
    PagedFile* stream_ = nullptr;
};

// Even an empty list writes its two-byte count, so a reader finds a count in front of every list.
TEST_F(ExtDataListStream, EmptyListWritesCountZero) {
    Build(&list_, {});
    ExtDataWrite(&list_, stream_);
    EXPECT_EQ((std::vector<std::uint8_t>{0, 0}), Written());
}

TEST_F(ExtDataListStream, ListsComeBackFromTheStreamWithTheReadersCrc) {
    Build(&list_, {Index(1, ownIndex_), String("abc"), Index(3, wallsIndex_), Short(4)});
    // The writer's register is shared and keeps running, so it is seeded here to cover just the
    // bytes of this one write.
    Crc16Seed(&StreamWriterCrc());
    ExtDataWrite(&list_, stream_);
    const std::vector<std::uint8_t> bytes = Written();
    ASSERT_GT(bytes.size(), 2u);
    Crc16Register expected{};
    Crc16Seed(&expected);
    // The sum takes in all bytes written, the two count bytes included.
    Crc16UpdateState(&expected, bytes.data(), bytes.size());
    EXPECT_EQ(Crc16Value(expected), Crc16Value(StreamWriterCrc()));

    // The count is stored low byte first: bytes 0x2A and 0x01 would give 42 + 256 = 298.
    const int count = bytes[0] | bytes[1] << 8;
    // The count covers the item bytes and leaves out its own two.
    EXPECT_EQ(static_cast<int>(bytes.size()) - 2, count);
    StreamSeek(stream_, 2, 0);
    // A start value other than the seed shows what the last argument does. With 0 the reader seeds
    // its register itself, so 0x1234 leaves no trace in the result.
    Crc16SetValue(&StreamReaderCrc(), 0x1234);
    ASSERT_EQ(0, ExtDataRead(&other_list_, stream_, count, 0));
    Crc16Register read{};
    Crc16Seed(&read);
    // The reader is handed the count as an argument, so its sum starts behind the two count bytes,
    // unlike the writer's.
    Crc16UpdateState(&read, bytes.data() + 2, bytes.size() - 2);
    EXPECT_EQ(Crc16Value(read), Crc16Value(StreamReaderCrc()));
    EXPECT_EQ(ReadAll(&list_), ReadAll(&other_list_));

    // Quiet: the reader's register goes on from where it was.
    StreamSeek(stream_, 2, 0);
    ObjectPairRelease(&other_list_);
    // Same start value and same bytes as before. With the last argument 1 there is no new seed, so
    // 0x1234 stays in the sum and the result differs.
    Crc16SetValue(&StreamReaderCrc(), 0x1234);
    ASSERT_EQ(0, ExtDataRead(&other_list_, stream_, count, 1));
    EXPECT_NE(Crc16Value(read), Crc16Value(StreamReaderCrc()));
}

TEST_F(ExtDataListStream, DamagedItemsAnswerAnErrorAndLeaveTheListEmpty) {
    Build(&list_, {Index(1, ownIndex_), String("abcdef")});
    ExtDataWrite(&list_, stream_);
    std::vector<std::uint8_t> bytes = Written();
    const int count = bytes[0] | bytes[1] << 8;
    // A count past the stream's end, and a text longer than the bytes left.
    StreamSeek(stream_, 2, 0);
    // 40 more bytes are announced than were written, so the reader runs out of stream.
    EXPECT_NE(0, ExtDataRead(&other_list_, stream_, count + 40, 0));
    // The list is ready though empty: asking a list that was not ready would end the process.
    EXPECT_EQ(0, ExtDataRemaining(&other_list_));
    ObjectPairRelease(&other_list_);
    StreamSeek(stream_, 2, 0);
    // Three bytes fewer cut into the string at the end, whose stored length then reaches past the
    // bytes the count allows.
    EXPECT_NE(0, ExtDataRead(&other_list_, stream_, count - 3, 0));
    EXPECT_EQ(0, ExtDataRemaining(&other_list_));
}

// ---- Misuse --------------------------------------------------------------------------------------------------

using ExtDataListDeathTest = ExtDataListWorld;

// EXPECT_EXIT runs each call in a child process and expects exit code 1, so the test itself goes
// on and its lists stay as they were.
TEST_F(ExtDataListDeathTest, MisuseIsFatal) {
    ExtDataItem item{};
    EXPECT_EXIT(ExtDataListInit(nullptr), ExitedWithCode(1), "");
    EXPECT_EXIT(ObjectPairRelease(nullptr), ExitedWithCode(1), "");
    // Zeroed, with neither a list object nor an entity to load one from.
    ExtDataList notReady{};
    EXPECT_EXIT(ExtDataListRewind(&notReady, &item), ExitedWithCode(1), "");
    EXPECT_EXIT(ExtDataAppend(&notReady, &item), ExitedWithCode(1), "");
    EXPECT_EXIT(ExtDataRemaining(&notReady), ExitedWithCode(1), "");
    // From here the list is ready, so the exits below come from the item: first a null one, then
    // one of an unknown kind.
    Build(&list_, {});
    EXPECT_EXIT(ExtDataAppend(&list_, nullptr), ExitedWithCode(1), "");
    ExtDataItem unknown = Item(50);
    EXPECT_EXIT(ExtDataAppend(&list_, &unknown), ExitedWithCode(1), "");
}

}  // namespace
}  // namespace drafter
