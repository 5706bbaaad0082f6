// Tests of the table entries: every record kind round trips record -> entry -> record -> entry equal; the
// rules of the single kinds (layer colour sign, block marker, erased text style, dash arrays); entries of
// older files that name missing records or too many dashes are refused without a change.
#include "editing/table_entries.h"

#include <gtest/gtest.h>

#include <cstring>

#include "database/core/color_value.h"
#include "database/core/holders.h"
#include "database/tables/table_record_filing.h"
#include "database/tables/table_services.h"
#include "editing/legacy_table_services.h"
#include "editing/legacy_tables.h"
#include "tests/editing/legacy_table_world.h"

namespace drafter {
namespace table_entries_test {

// Turns table records into LegacyTableEntry values and back, and compares whole entries byte by
// byte. MakeFilled adds a record, opens it for write through Open, sets its fields and returns its
// index; Fetch reads the entry at that index, and LegacyTableStore or EntryToRecord carries an
// entry back into a record. A record opened by Open is closed by Done before the tables are used
// again. The fixture holds the database binding, the hooks and the name buffer shared by the
// tests, while the byte layout test at the end works without them.
class TableEntriesTest : public legacy_table_world::LegacyTableWorld {
protected:
    // The base world has to stand before the services and tables go in, and the database is bound
    // before the first Add. A fatal failure inside a called function ends just that function, so
    // ASSERT_NO_FATAL_FAILURE is what stops this set-up when the base one failed.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LegacyTableWorld::SetUp());
        LegacyTableServicesInstall();
        LegacyTablesInstall();
        LegacyDatabaseBind(first_, 0);
        // MakeFilled picks text styles by index, 0 for a linetype dash and 1 for a dimension
        // style, and this record counts towards them.
        Add<ApiTextStyleRecord>(kRecordKindTextStyle, "NOTES");
    }
    // Undoes SetUp from the end: the database binding first, then the tables, then the service
    // hooks, which an empty TableServiceHooks replaces, and the base world last.
    void TearDown() override {
        LegacyDatabaseForget();
        LegacyTablesRemove();
        TableServicesSetHooks(TableServiceHooks{});
        LegacyTableWorld::TearDown();
    }
    static const LegacyTableHandle* Handle(int table) { return LegacyTableHandleOf(table); }
    // The entry at an index of a table, fetched into zeroed memory.
    static LegacyTableEntry Fetch(int table, int index) {
        LegacyTableEntry entry;
        // The tests compare entries with memcmp, which also sees padding and fields the table does
        // not use. Those bytes have to start as zero in both entries, or two equal entries could
        // differ.
        std::memset(&entry, 0, sizeof entry);
        EXPECT_EQ(kStatusOk, LegacyTableFetch(Handle(table), index, &entry));
        return entry;
    }
    // The record of an id open for write (closed by Done).
    template <typename Impl>
    static Impl* Open(ObjectId id, ApiTableRecord** out) {
        // Gives two views of one record: the API object in *out, which Done needs later, and its
        // implementation, whose fields the test sets. The cast is unchecked, so Impl has to match
        // the kind of the id.
        EXPECT_EQ(kStatusOk, ObjectOpenAsTableRecord(out, id, kOpenForWrite, 1));
        return static_cast<Impl*>(TableRecordImplOf(*out));
    }
    static void Done(ApiTableRecord* record) { EXPECT_EQ(kStatusOk, ObjectClose(record)); }
    // A record of the table made with every field away from its default → its index.
    int MakeFilled(int table);
    // A name not used before in this test.
    const char* Fresh(const char* stem) {
        // made_ is raised before use, so the first name of a test ends in 2, as in DOOR2. The
        // result points into name_, which the next call overwrites, so a name has to be used up
        // before another is asked for.
        std::snprintf(name_, sizeof name_, "%s%d", stem, ++made_);
        return name_;
    }
    char name_[32] = {};
    int made_ = 1;
};

// Each case adds a record, opens it into r and leaves it open; the common end reads its index and
// closes it. The legacy table number is passed to Add as the record kind, so the two numberings
// have to agree. An unknown table fails the test and returns -1 with nothing opened.
int TableEntriesTest::MakeFilled(int table) {
    ApiTableRecord* r = nullptr;
    ObjectId id = kNullObjectId;
    switch (table) {
        case kLegacyTableBlock: {
            id = Add<ApiBlockRecord>(table, Fresh("DOOR"));
            auto* b = Open<BlockRecordImpl>(id, &r);
            b->flags[0] = 1;
            b->flags[1] = 1;
            // The rules test meets this 77 again as entityListA of the fetched entry.
            b->lastWord = 77;
            break;
        }
        case kLegacyTableLayer: {
            id = Add<ApiLayerRecord>(table, Fresh("WALLS"));
            auto* l = Open<LayerRecordImpl>(id, &r);
            // flags[1] is the off flag: together with colour 5 it makes the entry's colour -5 in
            // the rules test.
            l->flags[0] = l->flags[1] = l->flags[3] = 1;
            ColorValueSet(&l->color, 5);
            // A linetype has to exist at index 0 before this case runs.
            l->linetypeId = IdAt(kRecordKindLinetype, 0);
            l->referenced = 1;
            break;
        }
        case kLegacyTableTextStyle: {
            id = Add<ApiTextStyleRecord>(table, Fresh("TITLES"));
            auto* t = Open<TextStyleRecordImpl>(id, &r);
            t->flags[0] = 0;
            t->flags[1] = 1;
            // Height 2.5 and width 0.8 differ from the 0.0 and 1.0 that an erased entry stores,
            // which lets the rules test see them replaced.
            t->fixedHeight = 2.5;
            t->widthFactor = 0.8;
            t->obliqueAngle = 0.25;
            t->flagWord = 4;
            t->lastHeight = 3.5;
            StringHolderAssign("serif.dff", &t->fontFile);
            StringHolderAssign("serifbig.dff", &t->bigFontFile);
            break;
        }
        case kLegacyTableLinetype: {
            id = Add<ApiLinetypeRecord>(table, Fresh("DASHDOT"));
            auto* t = Open<LinetypeRecordImpl>(id, &r);
            StringHolderAssign("Dash dot __ . __", &t->description);
            t->patternLength = 1.5;
            t->textArea[3] = 9;
            // The record keeps this pointer after the function returns, so the array is allocated
            // and not a local. Each dash is initialised before single fields are set, because the
            // lines below do not fill all of them.
            t->dashes = static_cast<LinetypeDash*>(MemAlloc(2 * sizeof(LinetypeDash)));
            LinetypeDashInit(&t->dashes[0]);
            LinetypeDashInit(&t->dashes[1]);
            t->dashCount = 2;
            t->dashes[0].length = 1.0;
            // The first dash carries the legacy default offset and scale, the second values of its
            // own plus a text style and a shape number, so the round trip covers both forms.
            t->dashes[0].offset = Point2{kLegacyDashDefaultOffsetX, kLegacyDashDefaultOffsetY};
            t->dashes[0].scale = kLegacyDashDefaultScale;
            t->dashes[1].length = -0.5;
            t->dashes[1].flags = 2;
            t->dashes[1].textStyleId = IdAt(kRecordKindTextStyle, 0);
            t->dashes[1].shapeNumber = 131;
            t->dashes[1].offset = Point2{0.1, -0.2};
            t->dashes[1].scale = 0.5;
            t->dashes[1].rotation = 0.75;
            break;
        }
        case kLegacyTableView: {
            id = Add<ApiViewRecord>(table, Fresh("FRONT"));
            auto* v = Open<ViewRecordImpl>(id, &r);
            // The values are matched to the members of ViewBlock by position. A member added or
            // moved there shifts them, possibly without a compile error.
            v->view = ViewBlock{2, 3, {4, 5}, {6, 7, 8}, {0, 1, 0}, 0.5, 35, 1, 9, 1, 1, 0, 0};
            break;
        }
        case kLegacyTableUcs: {
            id = Add<ApiUcsRecord>(table, Fresh("TILTED"));
            auto* u = Open<UcsRecordImpl>(id, &r);
            u->origin = Point3{1, 2, 3};
            u->xAxis = Vector3{0, 1, 0};
            u->yAxis = Vector3{-1, 0, 0};
            break;
        }
        case kLegacyTableViewport: {
            id = Add<ApiViewportRecord>(table, Fresh("SPLIT"));
            auto* v = Open<ViewportRecordImpl>(id, &r);
            v->view = ViewBlock{4, 10, {1, 2}, {3, 4, 5}, {0, 0, 1}, 0.25, 40, 2, 3, 0, 1, 1, 0};
            // Five distinct points from (0, 1) to (2, 2), so points that change places in the
            // conversion show up.
            for (int i = 0; i < 5; ++i) v->points[i] = Point2{0.5 * i, 0.25 * i + 1};
            v->word = 1;
            v->zoomPercent = 250;
            v->flagsA[0] = 0;
            v->flagsA[1] = 1;
            v->wordsA[0] = 1;
            v->wordsA[1] = 1;
            v->wordsB[0] = 1;
            v->wordsB[1] = 2;
            v->wordsB[2] = 3;
            v->real = 0.125;
            break;
        }
        case kLegacyTableAppId:
            id = Add<ApiAppIdRecord>(table, Fresh("MYAPP"));
            // No field is set here; the open is still needed because the common end takes the
            // index from r and closes it.
            Open<AppIdRecordImpl>(id, &r);
            break;
        case kLegacyTableDimStyle: {
            id = Add<ApiDimStyleRecord>(table, Fresh("ARCH"));
            auto* d = Open<DimStyleRecordImpl>(id, &r);
            d->word = 1;
            // The values mostly follow the index, so a shifted or swapped field changes the entry:
            // reals run 0.5, 1.5, 2.5, shorts 0, -1, -2 and colours 10, 11, 12. The colours have
            // to stay inside the range the conversion accepts, as a value such as -5 is refused.
            for (int i = 0; i < kDimVarsRealCount; ++i) d->dimVars.reals[i] = 0.5 + i;
            for (int i = 0; i < kDimVarsFlagCount; ++i) d->dimVars.flags[i] = i % 2;
            for (int i = 0; i < kDimVarsByteCount; ++i) d->dimVars.bytes[i] = static_cast<std::uint8_t>(i + 1);
            for (int i = 0; i < kDimVarsShortCount; ++i) d->dimVars.shorts[i] = static_cast<std::int16_t>(-i);
            for (int i = 0; i < kDimVarsColorCount; ++i) ColorValueSet(&d->dimVars.colors[i], 10 + i);
            for (int i = 0; i < kDimVarsTextCount; ++i) StringHolderAssign(i == 2 ? "" : "TXT", &d->dimVars.texts[i]);
            // Index 1 needs two text styles in the database, the NOTES record of SetUp among them.
            d->dimVars.textStyleId = IdAt(kRecordKindTextStyle, 1);
            break;
        }
        case kLegacyTableViewportEntity: {
            // The viewport comes first because plainRef below stores its id. Its name has been
            // handed to Add before the second Fresh call reuses the buffer.
            const ObjectId viewport = Add<ApiViewportRecord>(kRecordKindViewport, Fresh("SHOWN"));
            id = Add<ApiViewportNumberRecord>(table, Fresh(""));
            auto* n = Open<ViewportNumberRecordImpl>(id, &r);
            n->flag = 5;
            n->plainRef = viewport;
            break;
        }
        default:
            ADD_FAILURE() << table;
            return -1;
    }
    // The index is taken while the record is still open; r is not touched after the close.
    const int index = TableRecordIndex(TableRecordImplOf(r));
    Done(r);
    return index;
}

// For each table a filled record is fetched as an entry, stored under a new name as a second
// record, and fetched again. Equal bytes mean that neither direction lost or altered a value the
// entry carries.
TEST_F(TableEntriesTest, EveryKindRoundTripsThroughItsEntry) {
    for (int table = 1; table <= kLegacyTableCount; ++table) {
        if (table == kLegacyTableTextFont) continue;  // the fourth kind's conversion is legacy_table.h's
        SCOPED_TRACE(table);
        const int index = MakeFilled(table);
        ASSERT_GE(index, 0);
        LegacyTableEntry first = Fetch(table, index);
        // The whole name array takes part in the memcmp below, so the tail of the old name has to
        // go. Writing COPY over WALLS3 fills bytes 0 to 4 with its terminator and would leave the
        // 3 in byte 5.
        std::memset(first.name, 0, sizeof first.name);
        std::snprintf(first.name, sizeof first.name, "%s", table == kLegacyTableViewportEntity ? "999" : "COPY");
        // The count is the index just past the last record, so the store appends a new record
        // there instead of changing an existing one.
        const int copy = LegacyTableCount(Handle(table));
        EXPECT_EQ(kStatusOk, LegacyTableStore(Handle(table), copy, &first));
        const LegacyTableEntry second = Fetch(table, copy);
        EXPECT_EQ(0, std::memcmp(&first, &second, sizeof first));
        // The values reached the entry (not both empty).
        const LegacyTableEntry blank{};
        // The comparison starts at dependencyIndex to leave out the name, which differs from the
        // blank entry in any case and would make the check pass by itself.
        EXPECT_NE(0, std::memcmp(&first.dependencyIndex, &blank.dependencyIndex,
                                 sizeof first - offsetof(LegacyTableEntry, dependencyIndex)));
    }
}

TEST_F(TableEntriesTest, RulesOfTheSingleKinds) {
    // Layer: a negative colour is off with its magnitude, and reads negative again.
    const int layer = MakeFilled(kLegacyTableLayer);
    LegacyTableEntry entry = Fetch(kLegacyTableLayer, layer);
    EXPECT_EQ(-5, entry.colorIndex);
    EXPECT_EQ(0x45, entry.flags & 0x47);  // frozen, locked, referenced
    entry.colorIndex = 6;
    // The positive 6 replaces the colour and also clears the off flag that the -5 stood for.
    LegacyTableStore(Handle(kLegacyTableLayer), layer, &entry);
    ApiTableRecord* r = nullptr;
    auto* l = Open<LayerRecordImpl>(IdAt(kRecordKindLayer, layer), &r);
    EXPECT_EQ(0, l->flags[1]);
    EXPECT_EQ(6, l->color.Get());
    Done(r);

    // Block: marker 1 reads -1 in both words; -1 stored makes the record the block under definition.
    const int block = MakeFilled(kLegacyTableBlock);
    entry = Fetch(kLegacyTableBlock, block);
    EXPECT_EQ(77, entry.entityListA);
    entry.entityListA = -1;
    entry.entityListB = 5;  // the second word wins when they differ
    // With -1 in the first word and 5 in the second, the block is not marked: the second word
    // reads back as 5.
    LegacyTableStore(Handle(kLegacyTableBlock), block, &entry);
    EXPECT_EQ(5, Fetch(kLegacyTableBlock, block).entityListB);
    entry.entityListB = -1;
    LegacyTableStore(Handle(kLegacyTableBlock), block, &entry);
    // The block under definition is kept in the edit state as a node, so the record's id is
    // converted before comparing.
    EXPECT_EQ(ObjectIdToNode(IdAt(kRecordKindBlock, block)), EditStateBlockUnderDefinition());
    EXPECT_EQ(-1, Fetch(kLegacyTableBlock, block).entityListA);
    EXPECT_EQ(-1, Fetch(kLegacyTableBlock, block).entityListB);

    // Text style: an erased entry stores the defaults whatever it holds.
    const int style = MakeFilled(kLegacyTableTextStyle);
    entry = Fetch(kLegacyTableTextStyle, style);
    EXPECT_EQ(0x04, entry.flags & 0x05);
    entry.flags |= 0x80;
    LegacyTableStore(Handle(kLegacyTableTextStyle), style, &entry);
    entry = Fetch(kLegacyTableTextStyle, style);
    // The stored entry still had bit 0x04 set; after the store it is gone, and just the erased bit
    // 0x80 is left of the three tested.
    EXPECT_EQ(0x80, entry.flags & 0x85);
    EXPECT_EQ(0.0, entry.fixedHeight);
    EXPECT_EQ(1.0, entry.widthFactor);
    EXPECT_STREQ("plain.dff", entry.fontFile);
    EXPECT_STREQ("", entry.bigFontFile);

    // Linetype: the dash array is replaced only when the count changes; no dashes leaves none.
    const int linetype = MakeFilled(kLegacyTableLinetype);
    entry = Fetch(kLegacyTableLinetype, linetype);
    const ObjectId linetypeId = IdAt(kRecordKindLinetype, linetype);
    // The address is kept to tell a reused array from a new one with the same contents.
    LinetypeDash* before = Open<LinetypeRecordImpl>(linetypeId, &r)->dashes;
    Done(r);
    entry.dashLength[0] = 2.0;
    LegacyTableStore(Handle(kLegacyTableLinetype), linetype, &entry);
    auto* t = Open<LinetypeRecordImpl>(linetypeId, &r);
    // The count was still 2, so the new length 2.0 was written into the existing array.
    EXPECT_EQ(before, t->dashes);
    EXPECT_EQ(2.0, t->dashes[0].length);
    Done(r);
    entry.dashCount = 0;
    LegacyTableStore(Handle(kLegacyTableLinetype), linetype, &entry);
    t = Open<LinetypeRecordImpl>(linetypeId, &r);
    EXPECT_EQ(0, t->dashCount);
    EXPECT_EQ(nullptr, t->dashes);
    Done(r);
}

// Each case spoils one value of a good entry, converts it into the open record and expects the
// given status. The entry fetched afterwards has to equal the one fetched before, which holds if
// the checks come ahead of the first write.
TEST_F(TableEntriesTest, EntriesOfOlderFilesAreCheckedFirst) {
    struct Case {
        int table;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*spoil)(LegacyTableEntry*);
        int status;
    };
    // Index 900 lies past the end of these small tables. A layer accepts -5 as an off layer, so
    // its colour cases use 300 and -32768, whose magnitudes are too large; a dimension colour has
    // no such sign rule and -5 is refused.
    const Case cases[] = {
        {kLegacyTableLinetype, [](LegacyTableEntry* e) { e->dashCount = 13; }, kStatusBadArgument},
        {kLegacyTableLinetype, [](LegacyTableEntry* e) { e->dashStyleIndex[1] = 900; }, kStatusIndexOutOfRange},
        {kLegacyTableLayer, [](LegacyTableEntry* e) { e->linetypeIndex = 900; }, kStatusIndexOutOfRange},
        {kLegacyTableDimStyle, [](LegacyTableEntry* e) { e->dimTextStyleIndex = 900; }, kStatusIndexOutOfRange},
        {kLegacyTableViewportEntity, [](LegacyTableEntry* e) { e->viewportEntityIndex = 900; },
         kStatusIndexOutOfRange},
        // The entry's own flags make the record dependent on a block it does not have.
        {kLegacyTableLayer,
         [](LegacyTableEntry* e) {
             e->flags = static_cast<std::uint8_t>(e->flags | kTableFlagDependent);
             e->dependencyIndex = 900;
         },
         kStatusIndexOutOfRange},
        {kLegacyTableLayer, [](LegacyTableEntry* e) { e->colorIndex = 300; }, kStatusValueOutOfRange},
        {kLegacyTableLayer, [](LegacyTableEntry* e) { e->colorIndex = -32768; }, kStatusValueOutOfRange},
        {kLegacyTableDimStyle, [](LegacyTableEntry* e) { e->dimColors[1] = -5; }, kStatusValueOutOfRange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        const int index = MakeFilled(c.table);
        const LegacyTableEntry before = Fetch(c.table, index);
        LegacyTableEntry spoilt = before;
        // The new name is valid in itself. If the conversion wrote the name before checking the
        // rest, the final comparison would see CHANGED.
        std::snprintf(spoilt.name, sizeof spoilt.name, "CHANGED");
        c.spoil(&spoilt);
        ApiTableRecord* r = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpenAsTableRecord(&r, IdAt(c.table, index), kOpenForWrite, 0));
        // Calls the conversion directly on the open record, so the status is its own and not one
        // passed on by LegacyTableStore.
        EXPECT_EQ(c.status, EntryToRecord(TableRecordImplOf(r), &spoilt));
        Done(r);
        const LegacyTableEntry after = Fetch(c.table, index);
        EXPECT_EQ(0, std::memcmp(&before, &after, sizeof before));
    }
}

}  // namespace table_entries_test
}  // namespace drafter

namespace drafter {
namespace table_entries_test {

// Checks the packed byte form of entries by table number, without a database: sizes first, then
// the offsets of a viewport entry, then unpacking.
TEST(TableEntryBytes, AlignedLayoutOfEachTable) {
    struct Case {
        int table;
        std::size_t size;
    };
    // Size 0 stands for a number without a packed layout, here 4 and 12. Table 9 is the shortest
    // at 252 bytes, which is where dependencyIndex ends: offset 250 plus two bytes.
    const Case sizes[] = {{1, 260}, {2, 256}, {3, 1312}, {4, 0},    {5, 1448}, {6, 384},
                          {7, 328}, {8, 472}, {9, 252},  {10, 1456}, {11, 260}, {12, 0}};
    for (const Case& c : sizes) EXPECT_EQ(c.size, LegacyEntrySize(c.table)) << c.table;
    EXPECT_EQ(kLegacyViewportEntrySize, LegacyEntrySize(8));

    // Fields land at their aligned places, little-endian; the skipped bytes are zero.
    LegacyTableEntry entry{};
    entry.flags = 0x41;
    std::snprintf(entry.name, sizeof entry.name, "VIEW");
    entry.dependencyIndex = -1;
    entry.viewportFirst[0] = 1.5;
    entry.viewportWords[7] = 0x0102;
    entry.viewportLast[6] = -2.0;
    // Eight spare bytes filled with 0xCC follow the entry. Byte 472, the first of them, has to
    // keep its 0xCC, which shows that packing stopped at the stated size.
    std::uint8_t bytes[kLegacyViewportEntrySize + 8];
    std::memset(bytes, 0xCC, sizeof bytes);
    ASSERT_EQ(472u, LegacyEntryPack(8, &entry, bytes));
    EXPECT_EQ(0x41, bytes[0]);
    EXPECT_EQ('V', bytes[1]);
    EXPECT_EQ(0xFF, bytes[250]);
    // The buffer held 0xCC here, so a zero proves that packing writes the gap. The gap runs from
    // 252 to 255 and brings the first real to 256, a multiple of 8.
    EXPECT_EQ(0, bytes[252]);  // reserved before the first real
    double real = 0;
    // The real is copied out because a byte array need not be aligned for a double.
    std::memcpy(&real, bytes + 256, 8);
    EXPECT_EQ(1.5, real);
    // Word 7 starts 14 bytes into the words, which puts the first word at 400. The low byte 0x02
    // comes first.
    EXPECT_EQ(0x02, bytes[414]);
    EXPECT_EQ(0x01, bytes[415]);
    // Real 6 of viewportLast starts 48 bytes into its array, so the array begins at 416, right
    // after word 7, and ends at 472, the size of the entry.
    std::memcpy(&real, bytes + 464, 8);
    EXPECT_EQ(-2.0, real);
    EXPECT_EQ(0xCC, bytes[472]);

    LegacyTableEntry back{};
    ASSERT_EQ(472u, LegacyEntryUnpack(8, bytes, &back));
    EXPECT_STREQ("VIEW", back.name);
    EXPECT_EQ(-1, back.dependencyIndex);
    EXPECT_EQ(0x0102, back.viewportWords[7]);
    EXPECT_EQ(-2.0, back.viewportLast[6]);

    // A text without its terminator is cut to its buffer.
    std::uint8_t block[260];
    std::memset(block, 'A', sizeof block);
    ASSERT_EQ(260u, LegacyEntryUnpack(1, block, &back));
    EXPECT_EQ(static_cast<std::size_t>(kLegacyNameMax), std::strlen(back.name));
}

}  // namespace table_entries_test
}  // namespace drafter
