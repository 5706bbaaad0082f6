// Tests of the block begin and end markers: the block record they stand for, their binary and tagged
// forms, the import of a block definition and the refusal to be erased.
#include "database/tables/block_markers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/entity/entity_complex.h"
#include "database/entity/entity_impl.h"
#include "database/core/fixed_names.h"
#include "database/filing/group_code_filer.h"
#include "database/core/handle_node.h"
#include "database/tables/legacy_table.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/core/object_services.h"
#include "database/tables/symbol_table.h"
#include "database/tables/table_services.h"
#include "foundation/class_families.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "tests/database/bytes_filer.h"
#include "tests/database/group_filers.h"
#include "tests/support/object_model_stop.h"

namespace drafter {
namespace block_markers_test {

using testing::ExitedWithCode;
using namespace group_filers_test;

// A marker's public object.
class MarkerObject : public ApiEntity {
public:
    explicit MarkerObject(bool begin) : ApiEntity(PlainTag{}) {
        // The implementation gets this object as its public side and decides the kind. Callers
        // cast ObjectImpl(object) to the begin or end implementation, so the cast must agree with
        // the flag passed here.
        SetImpl(begin ? EntityBlockBeginImplCreate(this) : EntityBlockEndImplCreate(this));
    }
};

// A binary filer of a chosen kind over bytes that also records the texts written.
class TextFiler : public BytesFiler {
public:
    explicit TextFiler(FilerKind kind) : kind_(kind) {}
    // Replaces the fixed memory kind of BytesFiler, because a begin marker's binary form depends
    // on the kind of filer it is written to.
    FilerKind Kind() const override { return kind_; }
    int WriteString(const char* text) override {
        // A null text is recorded as an empty one, since a std::string cannot be built from null.
        // Each call therefore leaves one entry, and the bytes still go through the inherited
        // writer.
        texts.push_back(text ? text : "");
        return BytesFiler::WriteString(text);
    }
    std::vector<std::string> texts;

private:
    FilerKind kind_;
};

// The node last handed to the hook. The hook function has no context argument, so the tests read
// the result from this global, which SetUp clears.
HandleNode* g_underDefinition = nullptr;
void CaptureBlockUnderDefinition(HandleNode* node) {
    g_underDefinition = node;
}

// The current drawing: layer 0, linetype CONTINUOUS, block records DOOR (base (1, 2, 3), path
// "parts/door", flags 1 and 4) and EMPTY.
class BlockMarkerWorld : public testing::Test {
protected:
    void SetUp() override {
        // In this style the death test's child process runs the test binary again from the start,
        // so SetUp also runs in the child and builds its own drawing.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        ASSERT_EQ(0, RegistryInit());
        ServicesRegister();
        ObjectModelStartup();
        database_ = new ApiDatabase(0);
        db_ = DatabaseImplOf(database_);
        // The handle table must exist before the first AddObject, which hands out the ids the
        // fixture keeps.
        ASSERT_EQ(kStatusOk, db_->EnsureHandleTable());
        CurrentDatabaseWrapperSet(database_);
        ApiObject* table = nullptr;
        // NewTable sets table while the arguments are being evaluated, so the close below applies
        // to the new layer table. The table stays open for write until its record has been
        // appended.
        layer_ = AddRecord(NewTable<ApiLayerTable>(kRecordKindLayer, &table), new ApiLayerRecord(), "0");
        ASSERT_EQ(kStatusOk, ObjectClose(table));
        continuous_ = AddRecord(NewTable<ApiLinetypeTable>(kRecordKindLinetype, &table),
                                new ApiLinetypeRecord(), "CONTINUOUS");
        ASSERT_EQ(kStatusOk, ObjectClose(table));
        // The implementation is kept in a variable here because two records go into the same table
        // before it is closed.
        SymbolTableImpl* blocks = NewTable<ApiBlockTable>(kRecordKindBlock, &table);
        door_ = AddRecord(blocks, new ApiBlockRecord(), "DOOR");
        empty_ = AddRecord(blocks, new ApiBlockRecord(), "EMPTY");
        ASSERT_EQ(kStatusOk, ObjectClose(table));
        // AddRecord closed the record after appending it, so it has to be opened again before its
        // base point, path and flags can be set.
        ApiBlockRecord* door = OpenBlock(door_, kOpenForWrite);
        ApiBlockRecordSetOrigin(door, Point3{1, 2, 3});
        ApiBlockRecordSetText(door, "parts/door");
        auto* impl = static_cast<BlockRecordImpl*>(TableRecordImplOf(door));
        // Slot 0 stands for flag 1 and slot 2 for flag 4. Slot 1, flag 2, stays clear, so a
        // written code 70 is 1 + 4 = 5.
        impl->flags[0] = 1;
        impl->flags[2] = 1;
        ASSERT_EQ(kStatusOk, ObjectClose(door));
        TableServiceHooks hooks;
        hooks.blockUnderDefinitionSet = &CaptureBlockUnderDefinition;
        // The previous hooks are kept so that TearDown can put them back; the hook table outlives
        // a single test.
        oldHooks_ = TableServicesSetHooks(hooks);
        g_underDefinition = nullptr;
    }
    void TearDown() override {
        TableServicesSetHooks(oldHooks_);
        // The erase flag is global, so it is cleared here in case a test ends while it is set.
        InternalEraseFlagSet(0);
        // The current drawing is unset before the database is deleted, so that it does not point
        // to a deleted object. The object model is stopped last, once the database and its objects
        // are gone.
        CurrentDatabaseWrapperSet(nullptr);
        delete database_;
        ObjectModelTestStop();
    }

    // A new table of the drawing, open for write in *outTable.
    template <typename Table>
    SymbolTableImpl* NewTable(int kind, ApiObject** outTable) {
        auto* table = new Table();
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, db_->AddObject(&id, table));
        // The id exists only after AddObject, so the table is registered under its kind after
        // being added.
        db_->SetTableId(kind, id);
        *outTable = table;
        return SymbolTableImplOf(table);
    }
    ObjectId AddRecord(SymbolTableImpl* table, ApiTableRecord* record, const char* name) {
        // The record gets its name before it is appended to the table, and it is closed before the
        // id is returned so that callers can open it in the mode they need.
        EXPECT_EQ(kStatusOk, TableRecordImplOf(record)->SetName(name));
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, table->SymbolTableAppend(&id, record, 1, 0));
        EXPECT_EQ(kStatusOk, ObjectClose(record));
        return id;
    }
    // The caller must close the record. The cast is unchecked, so id has to name a block record.
    static ApiBlockRecord* OpenBlock(ObjectId id, int mode) {
        ApiObject* object = nullptr;
        EXPECT_EQ(kStatusOk, ObjectOpen(&object, id, mode, 1));
        return static_cast<ApiBlockRecord*>(object);
    }
    // A new marker in the drawing (open for write) on layer 0 with the continuous linetype, owned by the
    // block record when one is given.
    template <typename Impl>
    Impl* NewMarker(bool begin, ObjectId owner, ApiObject** outObject = nullptr) {
        auto* object = new MarkerObject(begin);
        // The cast is unchecked: begin must be true for EntityBlockBeginImpl and false for
        // EntityBlockEndImpl.
        auto* marker = static_cast<Impl*>(ObjectImpl(object));
        marker->SetLayerField(layer_);
        EntityStoreLinetype(marker, continuous_);
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, db_->AddObject(&id, object));
        // Without an owner the marker stays unattached: a variant 0 import then finds its block by
        // name, and BlockBeginGetRecord supplies a stand-alone record. The owner id is set
        // directly here, not through BlockBeginSetOwner, which does the takeover.
        if (owner != kNullObjectId) DbObjectSetOwnerId(marker, owner);
        if (outObject) *outObject = object;
        return marker;
    }
    // The import items of a block: the entity header's marker and layer, then the begin marker's section.
    static std::vector<GroupItem> Section(std::vector<GroupItem> own) {
        std::vector<GroupItem> items = {T(kGroupCodeSubclass, kEntitySubclassMarker),
                                        T(kGroupCodeSubclass, kBlockBeginSubclassMarker)};
        items.insert(items.end(), own.begin(), own.end());
        return items;
    }

    ApiDatabase* database_ = nullptr;
    // The implementation behind database_; it is not deleted separately.
    DatabaseImpl* db_ = nullptr;
    // Ids are kept instead of pointers, because each use opens the object in the mode it needs and
    // closes it again.
    ObjectId layer_ = kNullObjectId;
    ObjectId continuous_ = kNullObjectId;
    ObjectId door_ = kNullObjectId;
    ObjectId empty_ = kNullObjectId;
    TableServiceHooks oldHooks_;
};

using BlockMarkerTagged = BlockMarkerWorld;
using BlockMarkerImport = BlockMarkerWorld;
using BlockMarkerRecord = BlockMarkerWorld;
using BlockMarkerDeathTest = BlockMarkerWorld;

TEST_F(BlockMarkerTagged, BeginWritesNameFlagsBasePointAndPathPerFiler) {
    auto* marker = NewMarker<EntityBlockBeginImpl>(true, door_);

    // The argument selects the variant. Variant 0 writes the name first, under code 2, and again
    // under code 3, with the path under code 1.
    GroupRecorder exchange(0);
    ASSERT_EQ(kStatusOk, marker->WriteGroupCodes(&exchange));
    // Items up to the begin marker's subclass marker belong to the entity header and are left out
    // of the comparison.
    const std::vector<GroupItem> own = exchange.After(kBlockBeginSubclassMarker);
    ASSERT_EQ((std::vector<int>{2, 70, 10, 3, 1}), Codes(own));
    EXPECT_EQ("DOOR", own[0].text);
    EXPECT_EQ(kBlockFlag1 | kBlockFlag4, own[1].value);
    EXPECT_EQ(2.0, own[2].point.y);
    EXPECT_EQ("DOOR", own[3].text);
    EXPECT_EQ("parts/door", own[4].text);

    GroupRecorder variant(1);
    ASSERT_EQ(kStatusOk, marker->WriteGroupCodes(&variant));
    const std::vector<GroupItem> full = variant.After(kBlockBeginSubclassMarker);
    // In variant 1 the flags and base point come first, and code 3 changes its meaning: it carries
    // the path here but the name in variant 0.
    ASSERT_EQ((std::vector<int>{70, 10, -2, 2, 3}), Codes(full));
    EXPECT_EQ("DOOR", full[3].text);
    EXPECT_EQ("parts/door", full[4].text);

    // A block without a path writes none: the import refuses an empty one (47).
    auto* plain = NewMarker<EntityBlockBeginImpl>(true, empty_);
    GroupRecorder withoutPath(0);
    ASSERT_EQ(kStatusOk, plain->WriteGroupCodes(&withoutPath));
    EXPECT_EQ((std::vector<int>{2, 70, 10, 3}), Codes(withoutPath.After(kBlockBeginSubclassMarker)));
    // The type name is the marker's own record name, which the import looks for, not the entity class's.
    ASSERT_FALSE(withoutPath.items.empty());
    EXPECT_EQ(0, withoutPath.items[0].code);
    EXPECT_EQ("BlockBegin", withoutPath.items[0].text);

    // An erased block record carries 128.
    ApiBlockRecord* door = OpenBlock(door_, kOpenForWrite);
    // The marker still reaches its block record after the record is erased, so the section can be
    // written with the name and flags intact.
    ASSERT_EQ(kStatusOk, DbObjectErase(door, 1));
    ASSERT_EQ(kStatusOk, ObjectClose(door));
    GroupRecorder erased(0);
    ASSERT_EQ(kStatusOk, marker->WriteGroupCodes(&erased));
    // The erased bit is added to the stored flags: 128 + 1 + 4 = 133.
    EXPECT_EQ(kBlockFlagErased | kBlockFlag1 | kBlockFlag4, erased.After(kBlockBeginSubclassMarker)[1].value);
    // The record was opened for the write and closed again.
    EXPECT_EQ(kOpenModeClosed, ObjectImpl(door)->OpenMode());
}

TEST_F(BlockMarkerTagged, EndFilesOnlyItsHeaderAndMarker) {
    auto* marker = NewMarker<EntityBlockEndImpl>(false, door_);
    // Both variants must end with the subclass marker itself, which shows that no data of the end
    // marker's own follows it.
    for (int variant : {0, 1}) {
        GroupRecorder out(variant);
        ASSERT_EQ(kStatusOk, marker->WriteGroupCodes(&out));
        ASSERT_FALSE(out.items.empty());
        EXPECT_EQ(kGroupCodeSubclass, out.items.back().code);
        EXPECT_EQ(kBlockEndSubclassMarker, out.items.back().text);
    }
    GroupServer in(
        {T(kGroupCodeSubclass, kEntitySubclassMarker), T(kGroupCodeSubclass, kBlockEndSubclassMarker)},
        {.variant = 0});
    EXPECT_EQ(kStatusOk, marker->ReadGroupCodes(&in));
    // A begin marker's section offered to an end marker is refused on its subclass marker.
    GroupServer wrong(
        {T(kGroupCodeSubclass, kEntitySubclassMarker), T(kGroupCodeSubclass, kBlockBeginSubclassMarker)},
        {.variant = 0});
    EXPECT_EQ(kStatusNoSubclassMarker, marker->ReadGroupCodes(&wrong));
}

TEST_F(BlockMarkerTagged, BinaryWriteFilesTheNameOnlyOnTheDrawingFile) {
    auto* marker = NewMarker<EntityBlockBeginImpl>(true, door_);
    TextFiler file(kFilerKindFile);
    ASSERT_EQ(kStatusOk, marker->WriteBinary(&file));
    ASSERT_FALSE(file.texts.empty());
    // The name is the last text written to a drawing file; header texts may come before it.
    EXPECT_EQ("DOOR", file.texts.back());
    TextFiler copy(kFilerKindMemory);
    ASSERT_EQ(kStatusOk, marker->WriteBinary(&copy));
    // With the memory kind no text at all is written, so a copy does not carry the block name.
    EXPECT_TRUE(copy.texts.empty());
}

TEST_F(BlockMarkerImport, FlagsAreSetFromCode70) {
    struct Case {
        int code70;
        int status;
        int flags1;
        int flags2;
        int flags4;
        int legacy;  // the record's legacy flags afterwards
    };
    // Bits 1, 2 and 4 set the three flags, while 0x10 and 0x40 end up in the legacy flags: 0x15 =
    // 0x10 + 4 + 1 gives flags 1 and 4 and legacy 0x10. In 0x24 the 0x20 bit leaves no trace. 0x81
    // is refused for its 0x80 bit, yet flag 1 has been stored by then.
    const Case cases[] = {
        {0x00, kStatusOk, 0, 0, 0, 0},    {0x07, kStatusOk, 1, 1, 1, 0},
        {0x24, kStatusOk, 0, 0, 1, 0},    {0x42, kStatusOk, 0, 1, 0, 0x40},
        {0x15, kStatusOk, 1, 0, 1, 0x10}, {0x81, kBlockMarkerErasedFlag, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code70);
        auto* marker = NewMarker<EntityBlockBeginImpl>(true, kNullObjectId);
        // The name comes first so that the flags and base point have a record to go to; the marker
        // has no owner, so EMPTY is found by that name.
        GroupServer in(Section({T(2, "EMPTY"), I(70, c.code70), P(10, Point3{4, 5, 6})}), {.variant = 0});
        EXPECT_EQ(c.status, marker->ReadGroupCodes(&in));
        ApiBlockRecord* record = OpenBlock(empty_, kOpenForRead);
        EXPECT_EQ(c.flags1, ApiBlockRecordFlag1(record));
        EXPECT_EQ(c.flags2, ApiBlockRecordFlag2(record));
        EXPECT_EQ(c.flags4, ApiBlockRecordFlag4(record));
        EXPECT_EQ(c.legacy, TableRecordLegacyFlags(TableRecordImplOf(record)));
        Point3 origin{};
        ApiBlockRecordGetOrigin(record, &origin);
        // A refused code 70 ends the import before the point is applied, so the base point keeps
        // the z of 0 it had before.
        EXPECT_EQ(c.status == kStatusOk ? 6.0 : 0.0, origin.z);
        EXPECT_EQ(kStatusOk, ObjectClose(record));
        // The hook received the node of the block named in code 2.
        EXPECT_EQ(ObjectImpl(record)->Node(), g_underDefinition);
        // Back to the start for the next case.
        ApiBlockRecord* reset = OpenBlock(empty_, kOpenForWrite);
        auto* impl = static_cast<BlockRecordImpl*>(TableRecordImplOf(reset));
        for (std::int32_t& flag : impl->flags) flag = 0;
        impl->referenced = 0;
        impl->dependent = 0;
        impl->value = 0;
        ApiBlockRecordSetOrigin(reset, Point3{0, 0, 0});
        ASSERT_EQ(kStatusOk, ObjectClose(reset));
    }
}

TEST_F(BlockMarkerImport, NamesAndPathsAreChecked) {
    struct Case {
        const char* what;
        std::vector<GroupItem> own;
        int status;
        const char* path;  // the record's path afterwards
    };
    // Only the first section changes the path. An empty path gives the same status as an unknown
    // block. In the last case the second name stops the import before code 1 is reached, so
    // "new/door" is not stored.
    const Case cases[] = {
        {"a sound section", {T(2, "DOOR"), T(1, "new/door"), T(3, "DOOR")}, kStatusOk, "new/door"},
        {"no name", {T(1, "new/door")}, kBlockMarkerNoName, "parts/door"},
        {"a block the drawing lacks", {T(2, "WINDOW"), T(1, "new/door")}, kBlockMarkerNoBlock, "parts/door"},
        {"an empty path", {T(2, "DOOR"), T(1, "")}, kBlockMarkerNoBlock, "parts/door"},
        {"a second name that differs",
         {T(2, "DOOR"), T(2, "WINDOW"), T(1, "new/door")},
         kBlockMarkerNameMismatch,
         "parts/door"},
    };
    for (const Case& c : cases) {
        auto* marker = NewMarker<EntityBlockBeginImpl>(true, kNullObjectId);
        GroupServer in(Section(c.own), {.variant = 0});
        EXPECT_EQ(c.status, marker->ReadGroupCodes(&in)) << c.what;
        ApiBlockRecord* door = OpenBlock(door_, kOpenForWrite);
        char* path = nullptr;
        ASSERT_EQ(kStatusOk, ApiBlockRecordGetText(door, &path));
        EXPECT_STREQ(c.path, path) << c.what;
        // The text from ApiBlockRecordGetText belongs to the caller and must be released with
        // MemFree.
        MemFree(path);
        // The first case leaves "new/door" in the record; without this reset the following cases
        // would not find "parts/door".
        ApiBlockRecordSetText(door, "parts/door");
        ASSERT_EQ(kStatusOk, ObjectClose(door));
        EXPECT_EQ(kOpenModeClosed, ObjectImpl(door)->OpenMode()) << c.what;
    }
}

TEST_F(BlockMarkerRecord, AStandAloneRecordIsTakenOverWhenTheMarkerIsAttached) {
    auto* marker = NewMarker<EntityBlockBeginImpl>(true, kNullObjectId);
    ApiBlockRecord* standAlone = BlockBeginGetRecord(marker);
    ASSERT_NE(nullptr, standAlone);
    // The first call creates the record and later calls return the same one, so what an import
    // stores in it is not lost.
    EXPECT_EQ(standAlone, BlockBeginGetRecord(marker));
    // A stand-alone record has no handle node, because it has not been added to the drawing.
    EXPECT_EQ(nullptr, ObjectImpl(standAlone)->Node());
    // The variable starts with a real id, so the null found afterwards must have been written by
    // OwnerId.
    ObjectId owner = door_;
    marker->OwnerId(&owner);
    EXPECT_EQ(kNullObjectId, owner);
    EXPECT_EQ(nullptr, BlockMarkerOwnerObject(marker));

    // The variant reader fills the stand-alone record.
    GroupServer in(Section({I(70, 1), P(10, Point3{7, 8, 9}), T(2, "GATE"), T(3, "parts/gate")}),
                   {.variant = 1});
    ASSERT_EQ(kStatusOk, marker->ReadGroupCodes(&in));
    char* name = nullptr;
    ASSERT_EQ(kStatusOk, ApiTableRecordGetName(standAlone, &name));
    EXPECT_STREQ("GATE", name);
    MemFree(name);

    // Attaching the marker hands the stand-alone record's contents to the owner: the id empty_
    // stays, but the block behind it now has the name GATE, the path "parts/gate" and the base
    // point (7, 8, 9).
    BlockBeginSetOwner(marker, empty_);
    EXPECT_EQ(nullptr, EntityMarkerPendingList(marker));
    marker->OwnerId(&owner);
    EXPECT_EQ(empty_, owner);
    ApiBlockRecord* record = OpenBlock(empty_, kOpenForRead);
    ASSERT_EQ(kStatusOk, ApiTableRecordGetName(record, &name));
    EXPECT_STREQ("GATE", name);
    MemFree(name);
    char* path = nullptr;
    ASSERT_EQ(kStatusOk, ApiBlockRecordGetText(record, &path));
    EXPECT_STREQ("parts/gate", path);
    MemFree(path);
    Point3 origin{};
    EXPECT_EQ(8.0, ApiBlockRecordGetOrigin(record, &origin)->y);
    EXPECT_EQ(kStatusOk, ObjectClose(record));
    // The owner object is returned even though the record has been closed.
    EXPECT_EQ(record, BlockMarkerOwnerObject(marker));

    // A marker that still holds its stand-alone record deletes it with itself (the drawing's end).
    auto* other = NewMarker<EntityBlockBeginImpl>(true, kNullObjectId);
    ASSERT_NE(nullptr, BlockBeginGetRecord(other));
}

TEST_F(BlockMarkerRecord, AVariantSectionWithAnEmptyPathReports47) {
    auto* marker = NewMarker<EntityBlockBeginImpl>(true, door_);
    // The record is opened and closed once just to get its pointer, which the open mode check at
    // the end needs.
    ApiBlockRecord* door = OpenBlock(door_, kOpenForRead);
    ASSERT_EQ(kStatusOk, ObjectClose(door));
    // In variant 1 code 3 is the path, so this section names a block that exists but gives it an
    // empty path.
    GroupServer in(Section({T(2, "DOOR"), T(3, "")}), {.variant = 1});
    EXPECT_EQ(kBlockMarkerNoBlock, marker->ReadGroupCodes(&in));
    // The record was opened for the read and closed again.
    EXPECT_EQ(kOpenModeClosed, ObjectImpl(door)->OpenMode());
}

TEST_F(BlockMarkerRecord, MarkersRefuseToBeErasedByThemselves) {
    for (const bool begin : {true, false}) {
        // Both kinds are cast to their common base so that the same checks run for begin and end
        // markers.
        auto* marker = begin ? static_cast<EntityMarkerImpl*>(NewMarker<EntityBlockBeginImpl>(true, door_))
                             : static_cast<EntityMarkerImpl*>(NewMarker<EntityBlockEndImpl>(false, door_));
        EXPECT_EQ(kBlockMarkerEraseRefused, marker->Erase(1)) << begin;
        EXPECT_EQ(0, marker->IsErased());
        // With the internal erase flag set the same call succeeds. The flag is global, so it is
        // cleared straight after the call.
        InternalEraseFlagSet(1);
        EXPECT_EQ(kStatusOk, marker->Erase(1)) << begin;
        InternalEraseFlagSet(0);
        EXPECT_EQ(1, marker->IsErased());
        // Only erasing is refused: restoring an erased marker works without the internal flag.
        EXPECT_EQ(kStatusOk, marker->Erase(0)) << begin;
        EXPECT_EQ(0, marker->IsErased());
    }
}

TEST(BlockMarkerMessages, BuiltInTextsMatchTheMessageFile) {
    ASSERT_NE(MsgTableOpen(MsgTableDefaultPath(), nullptr), -1);
    // The loop includes both end items and relies on the message numbers between them being
    // consecutive.
    for (int item = kBlockMarkerMsgNotFound; item <= kBlockMarkerMsgNameRefused; ++item) {
        // The fallback is an empty text, not the built-in one, so an item absent from the message
        // file is not compared with its own built-in text.
        EXPECT_STREQ(BlockMarkerBuiltInText(item), MsgTextOr(kBlockMarkerMessageGroup, item, "")) << item;
    }
    MsgTableClose(0);
}

TEST_F(BlockMarkerDeathTest, SettingASecondOwnerIsFatal) {
    // NewMarker has already made door_ the owner, so the call below is the second attachment.
    auto* marker = NewMarker<EntityBlockBeginImpl>(true, door_);
    // The call ends the process with exit code 1, so it runs in a child process and leaves this
    // test's drawing untouched for TearDown.
    EXPECT_EXIT(BlockBeginSetOwner(marker, empty_), ExitedWithCode(1), "");
}

}  // namespace block_markers_test
}  // namespace drafter
