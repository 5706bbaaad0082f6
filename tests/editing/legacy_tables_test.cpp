// Tests of legacy table access: the handles of the bound drawing, store by index (inside, past the end,
// erase), the global-entry stores and their limits, look-up by name with erased records, the layer made on
// demand, flags, listing in index and name order, dimension-style names and records added by programs.
#include "editing/legacy_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/entity/entity_access.h"
#include "database/core/fixed_names.h"
#include "database/filing/memory_filer.h"
#include "database/tables/table_services.h"
#include "editing/editing_hooks.h"
#include "editing/layer_colours.h"
#include "editing/table_entries.h"
#include "tests/editing/legacy_table_world.h"
#include "tests/support/console_capture.h"

namespace drafter {
namespace legacy_tables_test {

using testing::ExitedWithCode;

class LegacyTablesTest : public legacy_table_world::LegacyTableWorld {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LegacyTableWorld::SetUp());
        LegacyTablesInstall();
        LegacyDatabaseBind(first_, 0);
    }
    void TearDown() override {
        LegacyDatabaseForget();
        LegacyTablesRemove();
        LegacyTableWorld::TearDown();
    }
    static const LegacyTableHandle* Layers() { return LegacyTableHandleOf(kLegacyTableLayer); }
    // The layer at an index, fetched.
    static LegacyTableEntry LayerAt(int index) {
        LegacyTableEntry entry{};
        EXPECT_EQ(kStatusOk, LegacyTableFetch(Layers(), index, &entry));
        return entry;
    }
    // A layer entry of the name with colour and linetype 0.
    static LegacyTableEntry LayerEntry(const char* name, int color) {
        LegacyTableEntry entry{};
        std::snprintf(entry.name, sizeof entry.name, "%s", name);
        entry.dependencyIndex = -1;
        entry.colorIndex = static_cast<std::int16_t>(color);
        return entry;
    }
};
using LegacyTablesDeathTest = LegacyTablesTest;

TEST_F(LegacyTablesTest, HandlesFollowTheBoundDrawing) {
    for (int table = 1; table <= kLegacyTableCount; ++table) {
        SCOPED_TRACE(table);
        EXPECT_EQ(TableOf(table), LegacyTableHandleOf(table)->tableId);
        EXPECT_EQ(table, TableKind(LegacyTableHandleOf(table)));
    }
    EXPECT_EQ(LegacyTableSecondHandle(), LegacyTableHandleOf(kLegacyTableLayer));
    EXPECT_EQ(nullptr, LegacyTableHandleOf(12));
    EXPECT_EQ(DatabaseImplOf(first_)->SpaceBlockRecordId(kSpaceBlockRecordSecond), LegacySpaceBlockId(1));
    EXPECT_EQ(CountOf(kRecordKindLayer), LegacyTableCount(Layers()));
    EXPECT_EQ(32766, LegacyTableMaxIndex(Layers()));

    LegacyDatabaseBind(second_, 0);
    EXPECT_EQ(TableOf(kRecordKindLinetype, second_), LegacyTableHandleOf(kLegacyTableLinetype)->tableId);
    LegacyDatabaseForget();
    EXPECT_EQ(kNullObjectId, Layers()->tableId);
    EXPECT_EQ(kNullObjectId, LegacySpaceBlockId(0));
}

// A layer whose linetype is a table (no linetype record) or a header naming a table that does not open:
// the standard record's index or a null handle, each counted; a sound layer converts as before, uncounted.
TEST_F(LegacyTablesTest, ReferencesThatDoNotResolveTakeTheStandardRecordAndAreCounted) {
    const ObjectId dashed = Add<ApiLinetypeRecord>(kRecordKindLinetype, "DASHED");
    const ObjectId sound = Add<ApiLayerRecord>(kRecordKindLayer, "SOUND");
    const ObjectId broken = Add<ApiLayerRecord>(kRecordKindLayer, "BROKEN");
    int dashedIndex = -1;
    ASSERT_EQ(kStatusOk, TableIndexOfId(&dashedIndex, dashed, kLegacyKindLinetype));
    ASSERT_GT(dashedIndex, 0);
    for (const auto& [layer, linetype] : {std::pair{sound, dashed}, std::pair{broken, TableOf(kRecordKindBlock)}}) {
        ApiObject* object = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&object, layer, kOpenForWrite, 0));
        static_cast<LayerRecordImpl*>(TableRecordImplOf(object))->linetypeId = linetype;
        ASSERT_EQ(kStatusOk, ObjectClose(object));
    }
    const auto convert = [](ObjectId id) {
        LegacyTableEntry entry{};
        ApiObject* object = nullptr;
        EXPECT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForRead, 0));
        LayerRecordToLegacy(static_cast<LayerRecordImpl*>(TableRecordImplOf(object)), &entry);
        EXPECT_EQ(kStatusOk, ObjectClose(object));
        return entry.linetypeIndex;
    };
    std::uint32_t before = LegacyUnresolvedCount();
    EXPECT_EQ(dashedIndex, convert(sound));
    EXPECT_EQ(before, LegacyUnresolvedCount());
    EXPECT_EQ(0, convert(broken)) << "the continuous linetype";
    EXPECT_EQ(before + 1, LegacyUnresolvedCount());
    EXPECT_EQ(-1, TableIndexOrStandard(TableOf(kRecordKindBlock), kLegacyKindUcs));
    EXPECT_EQ(before + 2, LegacyUnresolvedCount());

    // A table id that opens as another table binds as no table: nothing of it is read, nothing is fatal.
    DatabaseImpl* db = DatabaseImplOf(first_);
    const ObjectId kept = db->TableId(kRecordKindLayer);
    db->SetTableId(kRecordKindLayer, db->TableId(kRecordKindLinetype));
    before = LegacyUnresolvedCount();
    LegacyDatabaseBind(first_, 0);
    EXPECT_EQ(before + 1, LegacyUnresolvedCount());
    EXPECT_EQ(kNullObjectId, Layers()->tableId);
    EXPECT_EQ(0, LegacyTableCount(Layers()));
    LegacyTableEntry entry{};
    EXPECT_EQ(-1, TableLookupByNameInTables(Layers(), "0", &entry));
    EXPECT_EQ(kStatusNotOpen, LegacyTableStore(Layers(), 0, &entry));
    db->SetTableId(kRecordKindLayer, kept);
    ApiObject* object = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&object, broken, kOpenForWrite, 0));
    static_cast<LayerRecordImpl*>(TableRecordImplOf(object))->linetypeId = dashed;
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    before = LegacyUnresolvedCount();
    LegacyDatabaseBind(first_, 0);
    EXPECT_EQ(before, LegacyUnresolvedCount()) << "a sound drawing binds without a fallback";
    EXPECT_EQ(kept, Layers()->tableId);
}

TEST_F(LegacyTablesTest, StoreOpensBelowTheCountAndAppendsPastIt) {
    const int count = LegacyTableCount(Layers());
    LegacyTableEntry entry = LayerEntry("WALLS", 3);
    // Past the end, whatever the index: one record at the end.
    EXPECT_EQ(kStatusOk, LegacyTableStore(Layers(), 900, &entry));
    ASSERT_EQ(count + 1, LegacyTableCount(Layers()));
    EXPECT_STREQ("WALLS", LayerAt(count).name);
    EXPECT_EQ(3, LayerAt(count).colorIndex);
    // Inside: the record itself changes.
    entry.colorIndex = -4;
    EXPECT_EQ(kStatusOk, LegacyTableStore(Layers(), count, &entry));
    EXPECT_EQ(count + 1, LegacyTableCount(Layers()));
    EXPECT_EQ(-4, LayerAt(count).colorIndex);
    // 0x80 erases, without it the record comes back.
    entry.flags = 0x80;
    LegacyTableStore(Layers(), count, &entry);
    EXPECT_EQ(0x80, LayerAt(count).flags & 0x80);
    entry.flags = 0;
    LegacyTableStore(Layers(), count, &entry);
    EXPECT_EQ(0, LayerAt(count).flags & 0x80);
    // An entry naming a linetype the drawing lacks is refused with the check's status; the record stays.
    entry.colorIndex = 5;
    entry.linetypeIndex = 900;
    EXPECT_EQ(kStatusIndexOutOfRange, LegacyTableStore(Layers(), count, &entry));
    EXPECT_EQ(-4, LayerAt(count).colorIndex);
    EXPECT_EQ(count + 1, LegacyTableCount(Layers()));
}

// The colour table is built when the drawing is bound and follows every layer store at once; the reserved
// layer is found by its name, and its entry reads -32700 while its flag is set.
TEST_F(LegacyTablesTest, LayerColourTableFollowsTheLayers) {
    const int count = LegacyTableCount(Layers());
    EXPECT_EQ(LayerAt(0).colorIndex, LayerColourOf(0)) << "built when the drawing was bound";
    EXPECT_EQ(-1, ReservedLayerIndex);
    LegacyTableEntry on = LayerEntry("ON", 3);
    LegacyTableEntry off = LayerEntry("OFF", -4);
    LegacyTableEntry reserved = LayerEntry(kLayerDimPointsName, 2);
    off.linetypeIndex = 0;
    ASSERT_EQ(kStatusOk, LegacyTableStore(Layers(), count, &on));
    ASSERT_EQ(kStatusOk, LegacyTableStore(Layers(), 900, &off));  // appended at count + 1
    ASSERT_EQ(kStatusOk, LegacyTableStore(Layers(), count + 2, &reserved));
    const auto check = [&](const char* when) {
        EXPECT_EQ(3, LayerColourOf(count)) << when;
        EXPECT_EQ(-4, LayerColourOf(count + 1)) << when << ": off, negative";
        EXPECT_EQ(count + 2, ReservedLayerIndex) << when;
        EXPECT_EQ(2, LayerColourOf(count + 2)) << when;
        ReservedLayerFlag = 1;
        EXPECT_EQ(kReservedLayerColour, LayerColourOf(count + 2)) << when;
        ReservedLayerFlag = 0;
        EXPECT_EQ(kLayerColourDefault, LayerColourOf(-1)) << when;
    };
    check("after the stores");
    on.colorIndex = -3;
    ASSERT_EQ(kStatusOk, LegacyTableStore(Layers(), count, &on));
    EXPECT_EQ(-3, LayerColourOf(count)) << "switched off";
    on.colorIndex = 3;
    ASSERT_EQ(kStatusOk, LegacyTableStore(Layers(), count, &on));
    LayerColourTableRebuild();
    check("rebuilt");
    LegacyDatabaseForget();
    EXPECT_EQ(kLayerColourDefault, LayerColourOf(count + 1)) << "emptied with the drawing";
    EXPECT_EQ(-1, ReservedLayerIndex);
}

TEST_F(LegacyTablesTest, GlobalEntryStoresSetTheirFlags) {
    const LegacyTableHandle* linetypes = LegacyTableHandleOf(kLegacyTableLinetype);
    const int count = LegacyTableCount(linetypes);
    LegacyTableEntry* entry = LegacyLinetypeEntry();
    *entry = LegacyTableEntry{};
    std::snprintf(entry->name, sizeof entry->name, "DASHED");
    entry->dependencyIndex = -1;
    entry->flags = 0xBF;  // 0x80 and every bit up to 0x20 but 0x40
    EXPECT_EQ(kStatusOk, TableEntryStoreFourth(count));
    LegacyTableEntry fetched{};
    ASSERT_EQ(kStatusOk, LegacyTableFetch(linetypes, count, &fetched));
    EXPECT_STREQ("DASHED", fetched.name);
    EXPECT_EQ(0x40, fetched.flags & 0xC0);  // marked, not erased
    EXPECT_EQ(0x3F, entry->flags & 0x3F);

    // A full linetype table refuses with the message and stores nothing.
    std::string printed;
    {
        ConsoleCapture capture;
        EXPECT_EQ(kStatusOk, TableEntryStoreFourth(kLinetypePositionByBlock));
        printed = capture.Text();
    }
    EXPECT_NE(std::string::npos, printed.find("32765")) << printed;
    EXPECT_EQ(count + 1, LegacyTableCount(linetypes));

    // The layer store marks the global layer entry.
    *LegacyLayerEntry() = LayerEntry("ROOF", 2);
    EXPECT_EQ(kStatusOk, LayerEntryStore(LegacyTableCount(Layers())));
    EXPECT_EQ(0x40, LegacyLayerEntry()->flags);
    EXPECT_EQ(0x40, LayerAt(LegacyTableCount(Layers()) - 1).flags & 0x40);
}

TEST_F(LegacyTablesDeathTest, MisusedStoresAreFatal) {
    LegacyTableEntry entry = LayerEntry("X", 1);
    EXPECT_EXIT(LegacyTableStore(Layers(), 32768, &entry), ExitedWithCode(1), "");
    EXPECT_EXIT(LegacyTableStore(Layers(), -1, &entry), ExitedWithCode(1), "");
    EXPECT_EXIT(LegacyTableStore(nullptr, 0, &entry), ExitedWithCode(1), "");
    *LegacyLayerEntry() = LayerEntry("X", 1);
    LegacyLayerEntry()->linetypeIndex = -1;
    EXPECT_EXIT(LayerEntryStore(1), ExitedWithCode(1), "");
    EXPECT_EXIT(TableSetRecordFlags(Layers(), 40000, 255, 0), ExitedWithCode(1), "");
    EXPECT_EXIT(TableLookupByNameInTables(Layers(), nullptr, &entry), ExitedWithCode(1), "");
}

TEST_F(LegacyTablesTest, LookUpSeesErasedRecordsAndLayersAreMadeOnce) {
    int resized = 0;
    static int* counter = nullptr;
    counter = &resized;
    EditingAppHooks app;
    app.fontTablesResize = [] { ++*counter; };
    const EditingAppHooks previous = EditingAppHooksInstall(app);

    const int count = LegacyTableCount(Layers());
    EXPECT_EQ(count, LayerFindOrCreate("doors"));  // mapped to upper case, made at the end
    EXPECT_EQ(1, resized);
    LegacyTableEntry made = LayerAt(count);
    EXPECT_STREQ("DOORS", made.name);
    EXPECT_EQ(7, made.colorIndex);
    EXPECT_EQ(0, made.linetypeIndex);
    EXPECT_EQ(count, LayerFindOrCreate("DOORS"));  // found: nothing made
    EXPECT_EQ(1, resized);
    EXPECT_EQ(count + 1, LegacyTableCount(Layers()));
    EXPECT_EQ(-1, LayerFindOrCreate("DO*RS"));
    EXPECT_EQ(-1, LayerFindOrCreate(""));

    LegacyTableEntry entry{};
    EXPECT_EQ(count, TableLookupByName(Layers(), "DOORS", &entry));
    EXPECT_EQ(-1, TableLookupByName(Layers(), "NONE", &entry));
    TableEraseRecord(Layers(), count);
    entry = LegacyTableEntry{};
    EXPECT_EQ(-1, TableLookupByName(Layers(), "DOORS", &entry));
    EXPECT_STREQ("DOORS", entry.name);
    EXPECT_EQ(0x80, entry.flags & 0x80);
    EditingAppHooksInstall(previous);
}

TEST_F(LegacyTablesTest, FlagsAreMaskedAndApplied) {
    const int index = LayerFindOrCreate("FLAGS");
    TableMarkRecord(Layers(), index);
    EXPECT_EQ(0x40, LayerAt(index).flags & 0xC0);
    TableSetRecordFlags(Layers(), index, 0x00, 0x80);  // clears the mark, erases
    EXPECT_EQ(0x80, LayerAt(index).flags & 0xC0);
    TableSetRecordFlags(Layers(), index, 0x7F, 0x00);  // unerases
    EXPECT_EQ(0, LayerAt(index).flags & 0xC0);

    // One bit per layer with flag 0x02 (frozen in new viewports).
    LegacyTableEntry entry = LayerAt(index);
    entry.flags = 0x02;
    LegacyTableStore(Layers(), index, &entry);
    LayerFlagBits()[0] = 0xFF;
    EXPECT_EQ(0, LayerFlagBitsCollect());
    EXPECT_EQ(1, (LayerFlagBits()[index / 8] >> (index % 8)) & 1);
    EXPECT_EQ(0, LayerFlagBits()[0] & 1);
}

TEST_F(LegacyTablesTest, ListingGivesIndexOrderThenNameOrder) {
    const int base = LegacyTableCount(Layers());  // layer 0 and what a new drawing has
    for (const char* name : {"DELTA", "ALPHA", "GONE", "CHARLIE", "BRAVO", "LOCKED"}) LayerFindOrCreate(name);
    TableEraseRecord(Layers(), base + 2);
    LegacyTableEntry entry = LayerAt(base + 5);
    entry.flags = 0x04;
    LegacyTableStore(Layers(), base + 5, &entry);

    const auto list = [&](int sortFrom, int skip) {
        std::vector<std::string> names;
        for (int i = TableListMatching(Layers(), &entry, sortFrom, skip, 1); i >= 0;
             i = TableListMatching(Layers(), &entry, sortFrom, skip, 0)) {
            names.emplace_back(entry.name);
            if (names.size() > 20) break;
        }
        return names;
    };
    std::vector<std::string> expected;
    for (int i = 0; i < base; ++i) expected.emplace_back(LayerAt(i).name);
    const std::vector<std::string> head = expected;
    // Below sortFrom by index, then the rest by name; erased and skipped records never.
    std::vector<std::string> byIndexThenName = head;
    byIndexThenName.insert(byIndexThenName.end(), {"DELTA", "ALPHA", "BRAVO", "CHARLIE"});
    EXPECT_EQ(byIndexThenName, list(base + 2, 0x04));
    // With the locked layer in play.
    std::vector<std::string> withLocked = head;
    withLocked.insert(withLocked.end(), {"ALPHA", "BRAVO", "CHARLIE", "DELTA", "LOCKED"});
    EXPECT_EQ(withLocked, list(0 + base, 0));

    // Above the threshold: every qualifying record in index order.
    const auto previous = ListingThresholdHookSet([] { return 2; });
    std::vector<std::string> all = head;
    all.insert(all.end(), {"DELTA", "ALPHA", "CHARLIE", "BRAVO"});
    EXPECT_EQ(all, list(0, 0x04));
    ListingThresholdHookSet(previous);
}

TEST_F(LegacyTablesTest, DimensionStyleNamesAndProgramRecords) {
    const LegacyTableHandle* styles = LegacyTableHandleOf(kLegacyTableDimStyle);
    auto* record = new ApiDimStyleRecord();
    ASSERT_EQ(kStatusOk, TableRecordImplOf(record)->SetName("ARCH"));
    EXPECT_EQ(1, TableAddRecord(styles, record));
    ASSERT_EQ(kStatusOk, ObjectClose(record));
    auto* twin = new ApiDimStyleRecord();
    ASSERT_EQ(kStatusOk, TableRecordImplOf(twin)->SetName("ARCH"));
    ProgramErrorNumber = 0;
    EXPECT_EQ(0, TableAddRecord(styles, twin));
    EXPECT_EQ(1095, ProgramErrorNumber);
    delete twin;
    ProgramErrorNumber = 0;

    const int index = LegacyTableCount(styles) - 1;
    char name[64];
    EXPECT_EQ(1, TableRecordName(index, name, sizeof name));
    EXPECT_STREQ("ARCH", name);
    // A style with its flag is named with its index.
    LegacyTableEntry entry{};
    ASSERT_EQ(kStatusOk, LegacyTableFetch(styles, index, &entry));
    entry.flags |= 0x01;
    LegacyTableStore(styles, index, &entry);
    EXPECT_EQ(1, TableRecordName(index, name, sizeof name));
    EXPECT_EQ("ARCH|" + std::to_string(index), std::string(name));
    EXPECT_EQ(0, TableRecordName(index + 1, name, sizeof name));
    EXPECT_STREQ("", name);
    EXPECT_EQ(0, TableRecordName(-2, name, sizeof name));
    TableEraseRecord(styles, index);
    EXPECT_EQ(0, TableRecordName(index, name, sizeof name));
}

TEST_F(LegacyTablesTest, ObjectLayerServices) {
    // The object layer's fetch and look-up go through these tables.
    LayerFindOrCreate("SEEN");
    LegacyTableEntry entry{};
    EXPECT_EQ(LegacyTableCount(Layers()) - 1, TableLookupByName(Layers(), "SEEN", &entry));
    EXPECT_EQ(kStatusOk, LegacyTableFetchAlt(Layers(), 0, &entry));
    // Memory-filer references: a legacy kind or a table number with an index becomes the id.
    const ObjectId seen = IdAt(kRecordKindLayer, LegacyTableCount(Layers()) - 1);
    EXPECT_EQ(seen, LegacyTableLookup(kLegacyKindLayer, LegacyTableCount(Layers()) - 1));
    EXPECT_EQ(seen, LegacyTableLookup(kLegacyTableLayer, LegacyTableCount(Layers()) - 1));
    EXPECT_EQ(7u, LegacyTableLookup(-2, 7));
    // The entity access's linetype index: a record that is no linetype gives 0, never a fatal report.
    const LegacyLinetypeIndexHook linetypeIndex = LegacyLinetypeIndexHookSet(nullptr);
    ASSERT_NE(nullptr, linetypeIndex);
    LegacyLinetypeIndexHookSet(linetypeIndex);
    const ObjectId dashed = Add<ApiLinetypeRecord>(kRecordKindLinetype, "DASHED");
    EXPECT_EQ(CountOf(kRecordKindLinetype) - 1, linetypeIndex(dashed));
    EXPECT_EQ(0, linetypeIndex(TableOf(kRecordKindLinetype)));
    // Kinds of objects.
    EXPECT_EQ(1, ObjectIsEntityOrRecord(ObjectIdToNode(seen)));
    EXPECT_EQ(0, ObjectIsEntityOrRecord(ObjectIdToNode(TableOf(kRecordKindLayer))));
    ApiTableRecord* opened = nullptr;
    EXPECT_EQ(kStatusWrongClass, OpenObjectCheckedB(&opened, seen, kOpenForRead));
    EXPECT_EQ(nullptr, opened);
    EXPECT_EQ(kStatusOk, OpenObjectCheckedB(&opened, LegacySpaceBlockId(0), kOpenForRead));
    ASSERT_NE(nullptr, opened);
    EXPECT_EQ(-1, TableRecordUnsupported(opened));
    EXPECT_EQ(kStatusOk, ObjectClose(opened));
}

TEST_F(LegacyTablesDeathTest, UnsupportedRecordOperationNeedsAnOpenRecord) {
    ApiTableRecord* opened = nullptr;
    ASSERT_EQ(kStatusOk, OpenObjectCheckedB(&opened, LegacySpaceBlockId(0), kOpenForRead));
    ASSERT_EQ(kStatusOk, ObjectClose(opened));
    EXPECT_EXIT(TableRecordUnsupported(opened), ExitedWithCode(1), "not open");
}

}  // namespace legacy_tables_test
}  // namespace drafter
