// Tests of the table rules (adding, placing, repair, trimming, the tagged header, memory-copy references)
// and of the record kinds' filing and name rules.
#include "database/tables/table_record_filing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "database/core/database_impl.h"
#include "database/tables/dim_vars.h"
#include "database/filing/group_code_filer.h"
#include "database/core/handle_node.h"
#include "database/core/holders.h"
#include "database/filing/memory_filer.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/filing/ref_list.h"
#include "database/tables/symbol_table.h"
#include "foundation/class_families.h"
#include "foundation/memory.h"
#include "foundation/pool.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "foundation/text_string.h"
#include "tests/database/bytes_filer.h"
#include "tests/database/group_filers.h"

namespace drafter {
namespace table_record_filing_test {

using namespace group_filers_test;

// Reports of the readers, collected by the sink.
std::vector<int> g_reports;
// Installed by SetUp as the table report sink. It keeps the report number and drops the text, so a
// test compares numbers and their order. The vector is global because the sink is a plain function
// without a context argument; a test that runs several reads must clear it between them.
void CollectReport(int report, const char*) {
    g_reports.push_back(report);
}

// ---- Fixture -----------------------------------------------------------------------------------------

class TableFilingWorld : public testing::Test {
protected:
    // The order matters: the registry comes first, then the services and the object model, and the
    // database is built on top of them. A failing ASSERT leaves SetUp early and the test body is
    // then skipped, but TearDown still runs, which is why the pointer members start as null.
    void SetUp() override {
        ASSERT_EQ(0, RegistryInit());
        ServicesRegister();
        ObjectModelStartup();
        database_ = new ApiDatabase(0);
        db_ = DatabaseImplOf(database_);
        ASSERT_NE(nullptr, db_);
        ASSERT_EQ(kStatusOk, db_->EnsureHandleTable());
        g_reports.clear();
        oldSink_ = TableReportSinkSet(&CollectReport);
    }
    // Undoes SetUp from the top down: the sink goes back first, then the databases are deleted
    // while the object model and the services still exist, and the pools are destroyed last, after
    // the objects that were alive in them. The current database wrapper is set to null before the
    // delete so that it does not keep pointing at a deleted database.
    void TearDown() override {
        TableReportSinkSet(oldSink_);
        CurrentDatabaseWrapperSet(nullptr);
        delete database_;
        delete other_;
        ObjectModelShutdown();
        ServicesShutdown();
        RegistryShutdown();
        ObjectPoolDestroy();
        ItemPoolDestroy();
    }

    // Puts the object into the given database, or into the fixture's own when none is given. The
    // object is still open afterwards, so the caller closes it with ObjectClose and does not
    // delete it. A failure is recorded but does not stop the test.
    ObjectId Add(ApiObject* object, ApiDatabase* database = nullptr) {
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, DatabaseImplOf(database ? database : database_)->AddObject(&id, object));
        return id;
    }
    // A table of the database (registered as its table of that kind), open for write.
    template <typename Table>
    SymbolTableImpl* NewTable() {
        // Registering the id makes this the database's table of its kind and takes the place of a
        // table registered earlier. Tests rely on this to start each case with an empty table. The
        // table itself stays open for write, so its impl pointer can be used directly through the
        // rest of the test.
        auto* table = new Table();
        const ObjectId id = Add(table);
        SymbolTableImpl* impl = SymbolTableImplOf(table);
        db_->SetTableId(impl->Kind(), id);
        return impl;
    }
    // A new record named (not in a database), open for write.
    template <typename Record>
    static Record* Named(const char* name) {
        // The name is set while the record is loose, so the rules that depend on a table or a
        // position do not come into play yet. The caller must either add the record to a table and
        // close it, or delete it.
        auto* record = new Record();
        EXPECT_EQ(kStatusOk, TableRecordImplOf(record)->SetName(name)) << name;
        return record;
    }
    template <typename Record>
    ObjectId AddNamed(SymbolTableImpl* table, const char* name) {
        // Names, adds and closes the record in one go. The close is needed so that a test can open
        // the record again later by the returned id; the record pointer is not handed out. Use
        // Named with SymbolTableAdd instead when a field has to be set before the add.
        Record* record = Named<Record>(name);
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, table->SymbolTableAdd(record, &id)) << name;
        EXPECT_EQ(kStatusOk, ObjectClose(record));
        return id;
    }
    template <typename Impl>
    static Impl* Open(ObjectId id, ApiTableRecord** holder, int mode = kOpenForWrite) {
        // The last argument 1 lets erased records be opened too; with 0 the same call answers
        // kStatusErased, as the trimming test shows. The cast is unchecked, so the caller must
        // name an Impl that fits the record's kind or a base of it. The caller closes the record
        // through the holder.
        EXPECT_EQ(kStatusOk, ObjectOpenAsTableRecord(holder, id, mode, 1));
        return static_cast<Impl*>(TableRecordImplOf(*holder));
    }

    ApiDatabase* database_ = nullptr;
    // A second database, made by the tests that need a record from elsewhere and null in the
    // others. TearDown deletes it, and deleting null does nothing.
    ApiDatabase* other_ = nullptr;
    DatabaseImpl* db_ = nullptr;
    // The sink that was installed before SetUp, put back by TearDown so that reports of later code
    // do not land in this collector.
    TableReportSink oldSink_ = nullptr;
};

// ---- Adding and placing ------------------------------------------------------------------------------

using TableRulesTest = TableFilingWorld;

// Each case builds a fresh table of its kind, adds the names already present, and then adds one
// more record. The outcome is checked through the answer, the record count and the position.
TEST_F(TableRulesTest, AddFollowsEachTablesNameRules) {
    struct Case {
        int kind;
        // Names added beforehand, in this order; each of these additions must itself succeed.
        std::vector<const char*> present;
        const char* name;
        int status;
    };
    // Names are compared without regard to case, so "walls" clashes with "WALLS". Two kinds of
    // name may repeat: the anonymous block name "*U" and the active viewport configuration. The
    // by-layer and by-block linetype names are refused even in an empty table, because they are
    // reserved and not because a record holds them.
    const std::vector<Case> cases = {
        {kRecordKindLayer, {}, "WALLS", kStatusOk},
        {kRecordKindLayer, {"WALLS"}, "walls", kStatusDuplicateRecordName},
        {kRecordKindLayer, {"WALLS"}, "DOORS", kStatusOk},
        {kRecordKindBlock, {"*U"}, "*U", kStatusOk},
        {kRecordKindBlock, {"DOOR"}, "DOOR", kStatusDuplicateRecordName},
        {kRecordKindLinetype, {}, kLinetypeByLayerName, kStatusDuplicateRecordName},
        {kRecordKindLinetype, {}, "byblock", kStatusDuplicateRecordName},
        {kRecordKindLinetype, {"DASHED"}, "DASHED", kStatusDuplicateRecordName},
        {kRecordKindViewport, {kViewportActiveName}, kViewportActiveName, kStatusOk},
        {kRecordKindAppId, {"APP"}, "APP", kStatusDuplicateRecordName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " name " << c.name);
        SymbolTableImpl* table = nullptr;
        ApiTableRecord* record = nullptr;
        switch (c.kind) {
            case kRecordKindLayer:
                table = NewTable<ApiLayerTable>();
                for (const char* n : c.present) AddNamed<ApiLayerRecord>(table, n);
                record = Named<ApiLayerRecord>(c.name);
                break;
            case kRecordKindBlock:
                table = NewTable<ApiBlockTable>();
                for (const char* n : c.present) AddNamed<ApiBlockRecord>(table, n);
                record = Named<ApiBlockRecord>(c.name);
                break;
            case kRecordKindLinetype:
                table = NewTable<ApiLinetypeTable>();
                for (const char* n : c.present) AddNamed<ApiLinetypeRecord>(table, n);
                record = Named<ApiLinetypeRecord>(c.name);
                break;
            case kRecordKindViewport:
                table = NewTable<ApiViewportTable>();
                for (const char* n : c.present) AddNamed<ApiViewportRecord>(table, n);
                record = Named<ApiViewportRecord>(c.name);
                break;
            // The application table is handled by the default branch. A case of a further kind
            // needs a branch of its own, or it would silently be tested against this table.
            default:
                table = NewTable<ApiAppIdTable>();
                for (const char* n : c.present) AddNamed<ApiAppIdRecord>(table, n);
                record = Named<ApiAppIdRecord>(c.name);
                break;
        }
        // Taken after the present names are in, so it is also the position the new record should
        // get. With "WALLS" present and "DOORS" added, before is 1, the count becomes 2 and the
        // new record sits at position 1.
        const int before = table->Records().count;
        ObjectId id = kNullObjectId;
        EXPECT_EQ(c.status, table->SymbolTableAdd(record, &id));
        EXPECT_EQ(before + (c.status == kStatusOk ? 1 : 0), table->Records().count);
        if (c.status == kStatusOk) {
            int position = -1;
            EXPECT_EQ(kStatusOk, table->SymbolTablePositionOf(id, &position));
            EXPECT_EQ(before, position);
            // The position is kept twice, in the table's list and as an index in the record
            // itself, and the two must agree.
            EXPECT_EQ(before, TableRecordIndex(TableRecordImplOf(record)));
            ObjectClose(record);
        } else {
            // A refused record was not taken over by the table or the database, so it still
            // belongs to the test and is deleted, not closed.
            delete record;
        }
    }
}

// Each case starts from a table holding "A" at position 0 and "B" at position 1, then places one
// record at a given position.
TEST_F(TableRulesTest, SetAtPlacesReplacesAppendsOrRefuses) {
    struct Case {
        int position;
        const char* name;
        int status;
        int count;  // afterwards
    };
    // With two records, position 2 equals the count and appends, 3 would leave a gap and is
    // refused, and -1 is not a valid position in a layer table. Placing "B" at 0 clashes with the
    // record at 1. Placing "B" at 1 is refused as well, although it would replace the very record
    // that holds the name.
    const std::vector<Case> cases = {
        {-1, "NEW", kStatusIndexOutOfRange, 2},
        {3, "NEW", kStatusIndexOutOfRange, 2},
        {2, "NEW", kStatusOk, 3},
        {0, "NEW", kStatusOk, 2},
        {0, "B", kStatusDuplicateRecordName, 2},
        {1, "B", kStatusDuplicateRecordName, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "position " << c.position << " name " << c.name);
        SymbolTableImpl* table = NewTable<ApiLayerTable>();
        const ObjectId a = AddNamed<ApiLayerRecord>(table, "A");
        AddNamed<ApiLayerRecord>(table, "B");
        ApiLayerRecord* record = Named<ApiLayerRecord>(c.name);
        ObjectId id = kNullObjectId;
        EXPECT_EQ(c.status, table->SymbolTableSetAt(c.position, &id, record));
        EXPECT_EQ(c.count, table->Records().count);
        if (c.status == kStatusOk) {
            ObjectId at = kNullObjectId;
            ASSERT_EQ(kStatusOk, table->SymbolTableIdAtPosition(c.position, &at));
            EXPECT_EQ(id, at);
            // The record's own index is written on both paths, for a replacement at 0 and for an
            // append at 2.
            EXPECT_EQ(c.position, TableRecordIndex(TableRecordImplOf(record)));
            if (c.position == 0) {
                // The replaced record is not touched: it still exists, unerased.
                ApiTableRecord* holder = nullptr;
                // The last argument 0 refuses erased records, so a successful open shows both that
                // the old record exists and that it was not erased.
                EXPECT_EQ(kStatusOk, ObjectOpenAsTableRecord(&holder, a, kOpenForRead, 0));
                ObjectClose(holder);
            }
            ObjectClose(record);
        } else {
            delete record;
        }
    }
}

// Some positions and names are mirrored in the database, which keeps the ids of the space blocks
// and of the standard linetypes. Placing a record through the table must update that copy as well.
TEST_F(TableRulesTest, SpecialPositionsSetTheDatabasesCopies) {
    SymbolTableImpl* blocks = NewTable<ApiBlockTable>();
    ObjectId model = kNullObjectId;
    ApiBlockRecord* space = Named<ApiBlockRecord>(kBlockModelSpaceName);
    ASSERT_EQ(kStatusOk, blocks->SymbolTableSetAt(kBlockPositionModelSpace, &model, space));
    EXPECT_EQ(model, db_->SpaceBlockRecordId(kSpaceBlockRecordFirst));
    // The model space lives at a special position, stored in the record as index -3, outside the
    // ordinary list. That is why Records().count stays 0 while SymbolTableCount answers 2, even
    // though only one of the spaces has been placed. Code that walks the ordinary records must not
    // take SymbolTableCount as its bound.
    EXPECT_EQ(-3, TableRecordIndex(TableRecordImplOf(space)));
    EXPECT_EQ(0, blocks->Records().count);
    EXPECT_EQ(2, blocks->SymbolTableCount());
    ObjectClose(space);

    SymbolTableImpl* linetypes = NewTable<ApiLinetypeTable>();
    ObjectId byLayer = kNullObjectId;
    ObjectId continuous = kNullObjectId;
    // The by-layer linetype is placed without a name of its own; here its position identifies it.
    ApiLinetypeRecord* special = new ApiLinetypeRecord();
    ASSERT_EQ(kStatusOk, linetypes->SymbolTableSetAt(kLinetypePositionByLayer, &byLayer, special));
    EXPECT_EQ(byLayer, db_->SpecialLinetypeId(kStandardLinetypeByLayer));
    ObjectClose(special);
    ApiLinetypeRecord* solid = Named<ApiLinetypeRecord>(kLinetypeContinuousName);
    // The continuous linetype is an ordinary record at position 0 and has no special position, but
    // placing it there still fills the database's slot for it.
    ASSERT_EQ(kStatusOk, linetypes->SymbolTableSetAt(0, &continuous, solid));
    EXPECT_EQ(continuous, db_->SpecialLinetypeId(kStandardLinetypeContinuous));
    ObjectClose(solid);
    // Another by-layer linetype conflicts with the database's copy.
    ApiLinetypeRecord* second = new ApiLinetypeRecord();
    ObjectId secondId = kNullObjectId;
    // Once the database's slot holds an id, a different id is refused and the slot keeps the first
    // one. The table must not end up with a by-layer linetype that the database does not know.
    EXPECT_EQ(kStatusBadArgument, linetypes->SymbolTableSetAt(kLinetypePositionByLayer, &secondId, second));
    EXPECT_EQ(byLayer, db_->SpecialLinetypeId(kStandardLinetypeByLayer));
    ObjectClose(second);
}

// Works on the setter behind those slots directly, with plain numbers as ids, since it compares
// ids and needs no records behind them.
TEST_F(TableRulesTest, StandardLinetypeSetterChecksIndexAndConflicts) {
    struct Case {
        int index;
        // The id put into the slot before the call; 0 stands for an empty slot.
        ObjectId held;
        ObjectId next;
        int status;
        ObjectId after;
    };
    // Indexes 0 to 2 are valid, so -1 and 3 are refused. An empty slot takes an id, and setting
    // the id already held succeeds. Replacing 5 by 6 is refused and leaves 5 in place, while
    // setting 0 clears the slot. To change a standard linetype the slot must therefore be cleared
    // first.
    const std::vector<Case> cases = {
        {-1, 0, 5, kStatusIndexOutOfRange, 0},
        {3, 0, 5, kStatusIndexOutOfRange, 0},
        {0, 0, 5, kStatusOk, 5},
        {0, 5, 5, kStatusOk, 5},
        {1, 5, 6, kStatusBadArgument, 5},
        {2, 5, 0, kStatusOk, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "index " << c.index << " held " << c.held << " next " << c.next);
        // An index out of range is mapped to slot 0 for preparing and checking, so the test itself
        // does not reach outside the slots and can still see that the refused call left slot 0
        // alone.
        const int slot = c.index >= 0 && c.index < kSpecialLinetypeCount ? c.index : 0;
        db_->SetSpecialLinetypeId(slot, c.held);
        EXPECT_EQ(c.status, DatabaseSetStandardLinetype(db_, c.index, c.next));
        EXPECT_EQ(c.after, db_->SpecialLinetypeId(slot));
    }
}

// The lookups that take a TextString must agree with those taking plain characters, including the
// comparison that ignores case: "walls" finds "WALLS".
TEST_F(TableRulesTest, LookupsTakeATextObjectToo) {
    SymbolTableImpl* layers = NewTable<ApiLayerTable>();
    const ObjectId walls = AddNamed<ApiLayerRecord>(layers, "WALLS");
    TextString name("walls");
    TextString empty;
    ObjectId id = kNullObjectId;
    EXPECT_EQ(kStatusOk, layers->SymbolTableGetIdAtText(&name, &id, 0));
    EXPECT_EQ(walls, id);
    ApiTableRecord* record = nullptr;
    ASSERT_EQ(kStatusOk, layers->SymbolTableGetAtText(&name, kOpenForRead, &record, 0));
    ObjectClose(record);
    // An empty text object and a null pointer get the same answer, an out-of-memory status and not
    // a not-found one. Callers that tell the statuses apart have to allow for this.
    EXPECT_EQ(kStatusOutOfMemory, layers->SymbolTableGetIdAtText(&empty, &id, 0));
    EXPECT_EQ(kStatusOutOfMemory, layers->SymbolTableGetAtText(nullptr, kOpenForRead, &record, 0));
    // The variable still held the record from the successful lookup above, so null here shows that
    // a failing call clears its output.
    EXPECT_EQ(nullptr, record);
}

// ---- Repair, trimming, resolution --------------------------------------------------------------------

ApiTableRecord* MakeFiller(void* argument) {
    // The argument is the pointer handed to SymbolTableFillHoles, passed through unchanged; here
    // it is the address of the test's counter. The maker returns a new loose record, and putting
    // it into the database and into the hole is the table's work.
    auto* count = static_cast<int*>(argument);
    ++*count;
    auto* record = new ApiLayerRecord();
    TableRecordImplOf(record)->StoreName("FILLED");
    return record;
}

TEST_F(TableRulesTest, FillHolesMakesRecordsForNullIds) {
    SymbolTableImpl* table = NewTable<ApiLayerTable>();
    AddNamed<ApiLayerRecord>(table, "A");
    const ObjectId b = AddNamed<ApiLayerRecord>(table, "B");
    AddNamed<ApiLayerRecord>(table, "C");
    // The hole is made by overwriting the id in the list. Record "B" itself stays in the database,
    // which is why the filler must come back with an id other than b.
    table->MutableRecords().ids[1] = kNullObjectId;
    int made = 0;
    ASSERT_EQ(kStatusOk, table->SymbolTableFillHoles(&made, &MakeFiller));
    // The maker runs once per null id: one hole among three positions gives one call, and the
    // count stays 3 because the hole is filled in place and nothing moves.
    EXPECT_EQ(1, made);
    EXPECT_EQ(3, table->Records().count);
    const ObjectId filled = table->Records().ids[1];
    ASSERT_NE(kNullObjectId, filled);
    EXPECT_NE(b, filled);
    ApiTableRecord* holder = nullptr;
    auto* record = Open<LayerRecordImpl>(filled, &holder, kOpenForRead);
    EXPECT_STREQ("FILLED", record->NameField());
    // The filler learns its position, 1, just as a record added in the usual way would.
    EXPECT_EQ(1, record->IndexField());
    ObjectClose(holder);
}

// Trimming walks back from the end and removes the records that belong to the given database. Here
// positions 3 and 2 are dropped, the walk ends at the foreign record at 1, and two positions
// remain. What happens to the database's own record at 0 differs between layers and blocks.
TEST_F(TableRulesTest, TrimDropsTheDatabasesRecordsFromTheEnd) {
    other_ = new ApiDatabase(0);
    ASSERT_EQ(kStatusOk, DatabaseImplOf(other_)->EnsureHandleTable());
    for (int kind : {kRecordKindLayer, kRecordKindBlock}) {
        SCOPED_TRACE(kind);
        SymbolTableImpl* table =
            kind == kRecordKindLayer ? NewTable<ApiLayerTable>() : NewTable<ApiBlockTable>();
        // Positions: 0 own, 1 other, 2 own, 3 own.
        std::vector<ObjectId> ids;
        for (int i = 0; i < 4; ++i) {
            ApiObject* record = kind == kRecordKindLayer ? static_cast<ApiObject*>(new ApiLayerRecord())
                                                         : static_cast<ApiObject*>(new ApiBlockRecord());
            // Only the second record goes into the other database. The records carry no names,
            // since trimming goes by the database a record belongs to.
            ids.push_back(Add(record, i == 1 ? other_ : database_));
            ObjectClose(record);
        }
        // The list is filled by hand because SymbolTableAdd would also put the records into the
        // table's own database, and one of them must stay foreign. Room is made with IdArrayGrow
        // before each write, and the count moves only after that.
        IdArray& records = table->MutableRecords();
        for (ObjectId id : ids) {
            ASSERT_EQ(kStatusOk, IdArrayGrow(&records));
            records.ids[records.count++] = id;
        }
        ASSERT_EQ(kStatusOk, table->SymbolTableTrim(database_));
        ASSERT_EQ(2, table->Records().count);
        EXPECT_EQ(ids[1], table->Records().ids[1]);
        if (kind == kRecordKindLayer) {
            EXPECT_EQ(ids[0], table->Records().ids[0]);
        } else {
            // The block table keeps its positions with an erased filler.
            const ObjectId filler = table->Records().ids[0];
            // Anonymous block names take their number from the position, so dropping position 0 of
            // a block table would shift the foreign record and change such a name. The own record
            // is replaced by a filler and the foreign one keeps position 1.
            EXPECT_NE(ids[0], filler);
            ApiTableRecord* holder = nullptr;
            // First opened with erased records refused, which proves that the filler is erased,
            // and then through Open, which allows them, to read its name.
            EXPECT_EQ(kStatusErased, ObjectOpenAsTableRecord(&holder, filler, kOpenForRead, 0));
            auto* block = Open<BlockRecordImpl>(filler, &holder, kOpenForRead);
            char* name = nullptr;
            ASSERT_EQ(kStatusOk, block->GetName(&name));
            // The filler is an anonymous block: the stored "*U" is joined with its position 0 when
            // the name is asked for.
            EXPECT_STREQ("*U0", name);
            // GetName hands its caller a string of its own, which has to be freed here.
            StringHolderFree(&name);
            ObjectClose(holder);
        }
    }
}

// After reading, a layer knows its linetype by name; resolving looks the name up and stores the
// id. The test writes the names into the records by hand to stand for what a reader leaves behind.
TEST_F(TableRulesTest, ResolveAllResolvesLayerLinetypes) {
    SymbolTableImpl* linetypes = NewTable<ApiLinetypeTable>();
    const ObjectId continuous = AddNamed<ApiLinetypeRecord>(linetypes, kLinetypeContinuousName);
    const ObjectId dashed = AddNamed<ApiLinetypeRecord>(linetypes, "DASHED");
    // NewTable leaves the table open for write. It is closed here before the resolving step has to
    // look names up in it.
    ASSERT_EQ(kStatusOk, ObjectClose(linetypes->PublicObject()));
    SymbolTableImpl* layers = NewTable<ApiLayerTable>();
    struct Case {
        const char* layer;
        const char* linetype;  // null: none read
        int dependent;
        ObjectId expected;
    };
    // "dashed" finds "DASHED" because case is ignored. A layer without a name falls back to the
    // continuous linetype. A dependent layer gets the continuous one too, although its name
    // "DASHED" exists in the table, so its name is not used for the lookup.
    const std::vector<Case> cases = {
        {"NAMED", "dashed", 0, dashed},
        {"UNNAMED", nullptr, 0, continuous},
        {"DEPENDENT", "DASHED", 1, continuous},
    };
    std::vector<ObjectId> ids;
    for (const Case& c : cases) {
        const ObjectId id = AddNamed<ApiLayerRecord>(layers, c.layer);
        ApiTableRecord* holder = nullptr;
        auto* layer = Open<LayerRecordImpl>(id, &holder);
        if (c.linetype) StringHolderAssign(c.linetype, &layer->linetypeName);
        layer->dependent = c.dependent;
        ObjectClose(holder);
        ids.push_back(id);
    }
    ASSERT_EQ(kStatusOk, layers->SymbolTableResolveAll());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].layer);
        ApiTableRecord* holder = nullptr;
        auto* layer = Open<LayerRecordImpl>(ids[i], &holder, kOpenForRead);
        EXPECT_EQ(cases[i].expected, layer->linetypeId);
        // The name is gone once the id is set, for the fallbacks as well. A later walk over the
        // same layers therefore has no old names to look up, and the second call below can fail
        // only on the layer added after this loop.
        EXPECT_EQ(nullptr, layer->linetypeName);
        ObjectClose(holder);
    }
    // A linetype that is not in the table: 173, and the walk stops there.
    const ObjectId missing = AddNamed<ApiLayerRecord>(layers, "MISSING");
    ApiTableRecord* holder = nullptr;
    StringHolderAssign("NOWHERE", &Open<LayerRecordImpl>(missing, &holder)->linetypeName);
    ObjectClose(holder);
    EXPECT_EQ(kStatusLayerLinetypeNotFound, layers->SymbolTableResolveAll());
}

// ---- Table filing ------------------------------------------------------------------------------------

using TableHeaderFilingTest = TableFilingWorld;

TEST_F(TableHeaderFilingTest, TaggedHeaderCountsOrdinaryRecordsOnly) {
    SymbolTableImpl* linetypes = NewTable<ApiLinetypeTable>();
    for (const char* name : {kLinetypeContinuousName, "DASHED", "HIDDEN"})
        AddNamed<ApiLinetypeRecord>(linetypes, name);
    // The id is put straight into the special slot and is not part of the ordinary list.
    linetypes->SetSpecialId(0, Add(new ApiLinetypeRecord()));
    GroupRecorder filer;
    ASSERT_EQ(kStatusOk, linetypes->WriteGroupCodes(&filer));
    const std::vector<GroupItem> own = filer.Own();
    ASSERT_EQ(2u, own.size());
    EXPECT_EQ(kSymbolTableSubclassMarker, own[0].text);
    EXPECT_EQ(70, own[1].code);
    // Three named linetypes are in the list and a fourth record is in the special slot; code 70
    // says 3. A reader must not take this number for the total including special records.
    EXPECT_EQ(3, own[1].value);
}

// The tagged header carries the table's name under code 2, and the reader accepts only the fixed
// name of its own kind. For another name the report number itself comes back as the status.
TEST_F(TableHeaderFilingTest, TaggedReaderComparesTheTableName) {
    struct Case {
        const char* name;
        int status;
    };
    for (const Case& c :
         {Case{SymbolTableFixedName(kRecordKindLayer), kStatusOk}, Case{"OTHER", kTableReportInvalidName}}) {
        SCOPED_TRACE(c.name);
        SymbolTableImpl* layers = NewTable<ApiLayerTable>();
        GroupServer filer({T(kGroupCodeSubclass, kSymbolTableSubclassMarker), T(2, c.name), I(70, 0)},
                          {.kind = kFilerKindFile});
        EXPECT_EQ(c.status, layers->ReadGroupCodes(&filer));
    }
}

// When a table is written to the memory kind of filer, it also lists as hard pointers the records
// that the copy has to bring along. The test reads that list back and compares both its contents
// and its order.
TEST_F(TableHeaderFilingTest, MemoryCopyDeclaresTheRecordsToBring) {
    // Viewport configurations: only the trailing run named as the active configuration.
    SymbolTableImpl* viewports = NewTable<ApiViewportTable>();
    // The configurations are active, "SAVED", active, active at positions 0 to 3. The run is
    // walked from the end, giving 3 and then 2, and it stops at "SAVED", so the active record at 0
    // is not listed.
    std::vector<ObjectId> ids;
    for (const char* name : {kViewportActiveName, "SAVED", kViewportActiveName, kViewportActiveName})
        ids.push_back(AddNamed<ApiViewportRecord>(viewports, name));
    SymbolTableImpl* layers = NewTable<ApiLayerTable>();
    std::vector<ObjectId> layerIds;
    // A table of another kind lists its records from first to last, without looking at their
    // names.
    for (const char* name : {"0", "A"}) layerIds.push_back(AddNamed<ApiLayerRecord>(layers, name));

    struct Case {
        SymbolTableImpl* table;
        std::vector<ObjectId> expected;
    };
    // A third viewport table whose run has an erased record: it is passed over.
    SymbolTableImpl* erasedRun = NewTable<ApiViewportTable>();
    std::vector<ObjectId> runIds;
    for (const char* name : {kViewportActiveName, kViewportActiveName, kViewportActiveName})
        runIds.push_back(AddNamed<ApiViewportRecord>(erasedRun, name));
    ApiObject* object = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&object, runIds[1], kOpenForWrite, 0));
    // The middle record of the run is erased. It neither ends the run nor appears in the list, so
    // positions 2 and 0 are expected.
    ASSERT_EQ(kStatusOk, DbObjectErase(object, 1));
    ObjectClose(object);
    for (const Case& c : {Case{viewports, {ids[3], ids[2]}}, Case{layers, layerIds},
                          Case{erasedRun, {runIds[2], runIds[0]}}}) {
        RefCollectingMemoryFiler filer;
        ASSERT_EQ(kFilerKindMemory, filer.Kind());
        ASSERT_EQ(kStatusOk, c.table->WriteBinary(&filer));
        std::vector<ObjectId> collected;
        ObjectId id = kNullObjectId;
        int kind = 0;
        // Taking removes the reference from the list, so the loop ends when nothing is left.
        // References of other kinds may be in the list as well and are skipped, because only hard
        // pointers make a copy bring the record.
        while (RefListTake(filer.Collected(), &id, &kind) == kStatusOk) {
            if (kind == kRefHardPointer) collected.push_back(id);
        }
        EXPECT_EQ(c.expected, collected);
    }
}

// The binary form carries the ordinary list in order and the special ids apart from it. Both are
// compared after reading into a second table.
TEST_F(TableHeaderFilingTest, BinaryFilingRoundTripsTheListAndSpecialIds) {
    SymbolTableImpl* blocks = NewTable<ApiBlockTable>();
    const ObjectId a = AddNamed<ApiBlockRecord>(blocks, "A");
    const ObjectId b = AddNamed<ApiBlockRecord>(blocks, "B");
    // The special ids are plain numbers with no records behind them; filing stores ids and does
    // not open what they refer to.
    blocks->SetSpecialId(0, 0x41);
    blocks->SetSpecialId(1, 0x42);
    MemoryFiler filer;
    ASSERT_EQ(kStatusOk, blocks->WriteBinary(&filer));
    // Writing leaves the filer at its end, so without the rewind the reader would not start at the
    // first value.
    ASSERT_EQ(kStatusOk, filer.Rewind());
    auto* copy = new ApiBlockTable();
    SymbolTableImpl* impl = SymbolTableImplOf(copy);
    ASSERT_EQ(kStatusOk, impl->ReadBinary(&filer));
    ASSERT_EQ(2, impl->Records().count);
    EXPECT_EQ(a, impl->Records().ids[0]);
    EXPECT_EQ(b, impl->Records().ids[1]);
    EXPECT_EQ(0x41u, impl->SpecialId(0));
    EXPECT_EQ(0x42u, impl->SpecialId(1));
    // The copy was never added to a database, so it is deleted directly.
    delete copy;
}

// ---- Record names --------------------------------------------------------------------------------------

using RecordNameTest = TableFilingWorld;

// An anonymous block stores its name without the number, and GetName appends the record's
// position. The number therefore stays right when only the position changes, and SetName must
// refuse a number that disagrees with it.
TEST_F(RecordNameTest, AnonymousBlockNamesTakeTheirNumberFromThePosition) {
    SymbolTableImpl* blocks = NewTable<ApiBlockTable>();
    std::vector<ObjectId> ids;
    // Nine blocks share the name "*U", so position i can be picked as ids[i] and numbers up to 8
    // can be tried.
    for (int i = 0; i < 9; ++i) ids.push_back(AddNamed<ApiBlockRecord>(blocks, "*U"));
    struct Case {
        int position;
        const char* name;
        int status;
        const char* stored;  // on success
        const char* read;
    };
    // "*U7" at position 7 is accepted and cut to "*U", but at position 8 it is refused. "*D"
    // without a number is fine and reads back as "*D3". In "*X4A" the right number is followed by
    // a letter, and "*Q5" uses a letter that is not accepted, so both fail. In the last case the 2
    // at the end is cut and the text after the backslash stays.
    const std::vector<Case> cases = {
        {7, "*U7", kStatusOk, "*U", "*U7"},
        {8, "*U7", kStatusBadArgument, nullptr, nullptr},
        {3, "*D", kStatusOk, "*D", "*D3"},
        {4, "*X4A", kStatusBadArgument, nullptr, nullptr},
        {5, "*Q5", kStatusBadArgument, nullptr, nullptr},
        {6, "*M", kStatusBadArgument, nullptr, nullptr},  // a space name, and not loose
        {2, "*U\\ABC2", kStatusOk, "*U\\ABC", "*U\\ABC2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ApiTableRecord* holder = nullptr;
        auto* block = Open<BlockRecordImpl>(ids[c.position], &holder);
        EXPECT_EQ(c.status, block->SetName(c.name));
        if (c.stored) {
            EXPECT_STREQ(c.stored, block->NameField());
            // A name accepted as anonymous also sets the record's first flag, which must go
            // together with the shortened name.
            EXPECT_EQ(1, block->flags[0]);
            char* name = nullptr;
            ASSERT_EQ(kStatusOk, block->GetName(&name));
            EXPECT_STREQ(c.read, name);
            StringHolderFree(&name);
        }
        ObjectClose(holder);
    }
    // The space names: loose records only, and the spaces' positions carry them.
    ApiBlockRecord* loose = new ApiBlockRecord();
    // A loose block has no position, so a space name can be accepted in advance, but a made-up
    // name starting with a star is refused even then.
    EXPECT_EQ(kStatusOk, TableRecordImplOf(loose)->SetName(kBlockPaperSpaceName));
    EXPECT_EQ(kStatusBadArgument, TableRecordImplOf(loose)->SetName("*MINE"));
    ObjectId paper = kNullObjectId;
    ASSERT_EQ(kStatusOk, blocks->SymbolTableSetAt(kBlockPositionPaperSpace, &paper, loose));
    // Once the record sits at the paper space position, that position decides: it may be given its
    // own name again, but not the name of the other space.
    EXPECT_EQ(kStatusBadArgument, TableRecordImplOf(loose)->SetName(kBlockModelSpaceName));
    EXPECT_EQ(kStatusOk, TableRecordImplOf(loose)->SetName(kBlockPaperSpaceName));
    ObjectClose(loose);
}

// Renaming goes through the same SetName for each kind, with extra rules for the records at
// reserved positions. The cases run in order on the same four records, so an accepted rename is
// still in force for the cases after it.
TEST_F(RecordNameTest, KindRulesForReservedPositionsLengthAndSyntax) {
    SymbolTableImpl* layers = NewTable<ApiLayerTable>();
    const ObjectId base = AddNamed<ApiLayerRecord>(layers, kLayerBaseName);
    const ObjectId walls = AddNamed<ApiLayerRecord>(layers, "WALLS");
    SymbolTableImpl* linetypes = NewTable<ApiLinetypeTable>();
    const ObjectId solid = AddNamed<ApiLinetypeRecord>(linetypes, kLinetypeContinuousName);
    const ObjectId dashed = AddNamed<ApiLinetypeRecord>(linetypes, "DASHED");
    struct Case {
        ObjectId id;
        std::string name;
        int status;
    };
    // The base layer and the continuous linetype cannot be renamed, though the base layer may be
    // given its own name again. Their names cannot be taken by another record. "BAD|NAME?" fails
    // because of the question mark, since "DEP|WALLS" with a bar passes. The length limit is 248
    // characters: 248 is accepted and 249 is too long.
    const std::vector<Case> cases = {
        {base, "OTHER", kStatusBadArgument},
        {base, kLayerBaseName, kStatusOk},
        {walls, kLayerBaseName, kStatusDuplicateRecordName},
        {walls, "BAD|NAME?", kStatusBadArgument},
        {walls, "DEP|WALLS", kStatusOk},
        {walls, std::string(249, 'A'), kStatusNameTooLong},
        {walls, std::string(248, 'A'), kStatusOk},
        {solid, "DASHED2", kStatusDuplicateRecordName},
        {dashed, kLinetypeContinuousName, kStatusDuplicateRecordName},
        {dashed, "DOTTED", kStatusOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ApiTableRecord* holder = nullptr;
        // Opened through the base type on purpose: SetName must find the rules of the record's own
        // kind without the caller knowing the kind.
        TableRecordImpl* record = Open<TableRecordImpl>(c.id, &holder);
        EXPECT_EQ(c.status, record->SetName(c.name.c_str()));
        ObjectClose(holder);
    }
    // The dimension-points layer gets its reserved flag.
    const ObjectId points = AddNamed<ApiLayerRecord>(layers, "dim_points");
    ApiTableRecord* holder = nullptr;
    EXPECT_EQ(1, Open<LayerRecordImpl>(points, &holder, kOpenForRead)->word);
    ObjectClose(holder);
}

// Checks one rule across eleven kinds of table: a rename to a name held by another record is
// refused and leaves the record unchanged. Adding follows rules of its own, so its answer is
// listed per kind.
TEST_F(RecordNameTest, RenamingOntoANameInUseIsRefusedInEveryKind) {
    struct Case {
        int kind;
        const char* leading;  // the record a reserved position needs first, or null
        int addStatus;        // what adding a second record of a name in use answers
    };
    const Case cases[] = {
        {kRecordKindBlock, nullptr, kStatusDuplicateRecordName},
        {kRecordKindLayer, kLayerBaseName, kStatusDuplicateRecordName},
        {kRecordKindTextStyle, nullptr, kStatusDuplicateRecordName},
        {kRecordKindFourth, nullptr, kStatusDuplicateRecordName},
        {kRecordKindLinetype, kLinetypeContinuousName, kStatusDuplicateRecordName},
        {kRecordKindView, nullptr, kStatusDuplicateRecordName},
        {kRecordKindUcs, nullptr, kStatusDuplicateRecordName},
        // Several viewport configurations may carry one name when added; a rename still checks.
        {kRecordKindViewport, nullptr, kStatusOk},
        {kRecordKindAppId, nullptr, kStatusDuplicateRecordName},
        {kRecordKindDimStyle, nullptr, kStatusDuplicateRecordName},
        {kRecordKindViewportNumber, nullptr, kStatusDuplicateRecordName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind);
        SymbolTableImpl* table = nullptr;
        switch (c.kind) {
            case kRecordKindBlock: table = NewTable<ApiBlockTable>(); break;
            case kRecordKindLayer: table = NewTable<ApiLayerTable>(); break;
            case kRecordKindTextStyle: table = NewTable<ApiTextStyleTable>(); break;
            case kRecordKindFourth: table = NewTable<ApiFourthTable>(); break;
            case kRecordKindLinetype: table = NewTable<ApiLinetypeTable>(); break;
            case kRecordKindView: table = NewTable<ApiViewTable>(); break;
            case kRecordKindUcs: table = NewTable<ApiUcsTable>(); break;
            case kRecordKindViewport: table = NewTable<ApiViewportTable>(); break;
            case kRecordKindAppId: table = NewTable<ApiAppIdTable>(); break;
            case kRecordKindDimStyle: table = NewTable<ApiDimStyleTable>(); break;
            default: table = NewTable<ApiViewportNumberTable>(); break;
        }
        // Adds a record of the case's kind and checks for the wanted answer. Accepted records are
        // closed so that they can be opened again by id; refused ones still belong to the test and
        // are deleted.
        const auto add = [&](const char* name, int want) {
            ApiTableRecord* record = ApiTableRecordNewOfKind(c.kind);
            EXPECT_EQ(kStatusOk, TableRecordImplOf(record)->SetName(name)) << name;
            ObjectId id = kNullObjectId;
            EXPECT_EQ(want, table->SymbolTableAdd(record, &id)) << name;
            if (want == kStatusOk) {
                EXPECT_EQ(kStatusOk, ObjectClose(record));
            } else {
                delete record;
            }
            return id;
        };
        // Layer and linetype tables reserve their first ordinary position for a fixed record.
        // Without it "FIRST" would land on position 0, and the test would meet the rules for
        // reserved records instead of the duplicate check.
        if (c.leading) add(c.leading, kStatusOk);
        add("FIRST", kStatusOk);
        const ObjectId second = add("SECOND", kStatusOk);
        // For viewports this addition succeeds and the table then holds two records named "FIRST".
        // The rename below is still refused.
        add("FIRST", c.addStatus);
        // The rename onto the used name is refused and the record keeps its own name.
        ApiTableRecord* holder = nullptr;
        TableRecordImpl* record = Open<TableRecordImpl>(second, &holder);
        EXPECT_EQ(kStatusDuplicateRecordName, record->SetName("FIRST"));
        EXPECT_STREQ("SECOND", record->NameField());
        // A free name is accepted right after the refusal, so the refusal came from the name and
        // not from the state of the record.
        EXPECT_EQ(kStatusOk, record->SetName("THIRD"));
        EXPECT_EQ(kStatusOk, ObjectClose(holder));
    }
}

// Erasing a record frees its name for others. Bringing the record back would then give the table
// two records of one name, so the erasing call refuses to undo itself.
TEST_F(RecordNameTest, UnerasingARecordWhoseNameIsTakenGives23) {
    SymbolTableImpl* layers = NewTable<ApiLayerTable>();
    const ObjectId first = AddNamed<ApiLayerRecord>(layers, "A");
    ApiObject* object = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&object, first, kOpenForWrite, 0));
    ASSERT_EQ(kStatusOk, DbObjectErase(object, 1));
    ObjectClose(object);
    // This addition succeeds because the duplicate check passes over the erased "A".
    AddNamed<ApiLayerRecord>(layers, "A");
    // The last argument must be 1 now, because the record to be opened is erased.
    ASSERT_EQ(kStatusOk, ObjectOpen(&object, first, kOpenForWrite, 1));
    EXPECT_EQ(kStatusNameClashOnUnerase, DbObjectErase(object, 0));
    // The refused call leaves the record erased; it must not come back half restored.
    EXPECT_EQ(1, DbObjectIsErased(object));
    ObjectClose(object);
}

// ---- Record filing ---------------------------------------------------------------------------------------

using RecordFilingTest = TableFilingWorld;

// Writes the record through a memory copy and then through the drawing-file kind, reading each into a
// fresh record of the same class; answers the last one (open for write).
template <typename Record>
Record* RoundTrip(Record* source) {
    // The second write takes its values from the record read out of memory, not from the source. A
    // value lost on either of the two ways is therefore missing in the final copy, and one
    // comparison by the caller covers both. The caller deletes the source and the returned copy.
    MemoryFiler memory;
    EXPECT_EQ(kStatusOk, TableRecordImplOf(source)->WriteBinary(&memory));
    EXPECT_EQ(kStatusOk, memory.Rewind());
    auto* middle = new Record();
    EXPECT_EQ(kStatusOk, TableRecordImplOf(middle)->ReadBinary(&memory));
    CrcBytesFiler file;
    EXPECT_EQ(kStatusOk, TableRecordImplOf(middle)->WriteBinary(&file));
    auto* copy = new Record();
    EXPECT_EQ(kStatusOk, TableRecordImplOf(copy)->ReadBinary(&file));
    // The reader must consume exactly the bytes the writer produced. A field written but not read,
    // or the other way round, shows up here even when the caller does not compare that field.
    EXPECT_EQ(file.bytes.size(), file.position);
    delete middle;
    return copy;
}

// For each kind, some fields are set away from their starting values, sent through RoundTrip and
// compared. A new field that is filed should get a value here, since an unset field looks the same
// whether it was filed or not.
TEST_F(RecordFilingTest, EveryKindRoundTripsThroughAMemoryCopyAndTheFileKind) {
    {
        auto* source = Named<ApiBlockRecord>("DOOR");
        auto* impl = static_cast<BlockRecordImpl*>(TableRecordImplOf(source));
        impl->flags[1] = 1;
        // The ids are plain numbers with no objects behind them. Each differs from the others, so
        // two ids filed in the wrong order would be noticed.
        impl->beginId = 0x51;
        impl->firstEntityId = 0x52;
        impl->lastEntityId = 0x53;
        impl->endId = 0x54;
        impl->basePoint = Point3{1, 2, 3};
        StringHolderAssign("door.dfd", &impl->text);
        impl->referenced = 1;
        impl->value = 2;
        auto* copy = RoundTrip(source);
        auto* c = static_cast<BlockRecordImpl*>(TableRecordImplOf(copy));
        EXPECT_STREQ("DOOR", c->NameField());
        EXPECT_EQ(1, c->referenced);
        EXPECT_EQ(2, c->value);
        EXPECT_EQ(1, c->flags[1]);
        EXPECT_EQ(0x53u, c->lastEntityId);
        EXPECT_EQ(0x54u, c->endId);
        // The last coordinate is checked because it is the one that goes wrong if a point is cut
        // short or shifted.
        EXPECT_EQ(3.0, c->basePoint.z);
        EXPECT_STREQ("door.dfd", c->text);
        delete source;
        delete copy;
    }
    {
        auto* source = Named<ApiLayerRecord>("WALLS");
        auto* impl = static_cast<LayerRecordImpl*>(TableRecordImplOf(source));
        impl->flags[1] = 1;
        impl->color.Set(5);
        impl->linetypeId = 0x61;
        auto* copy = RoundTrip(source);
        auto* c = static_cast<LayerRecordImpl*>(TableRecordImplOf(copy));
        EXPECT_EQ(1, c->flags[1]);
        EXPECT_EQ(5, c->color.Get());
        EXPECT_EQ(0x61u, c->linetypeId);
        delete source;
        delete copy;
    }
    {
        auto* source = Named<ApiTextStyleRecord>("NOTES");
        auto* impl = static_cast<TextStyleRecordImpl*>(TableRecordImplOf(source));
        impl->widthFactor = 0.8;
        impl->flagWord = 4;
        StringHolderAssign("big.dff", &impl->bigFontFile);
        auto* copy = RoundTrip(source);
        auto* c = static_cast<TextStyleRecordImpl*>(TableRecordImplOf(copy));
        EXPECT_EQ(0.8, c->widthFactor);
        EXPECT_EQ(4, c->flagWord);
        EXPECT_STREQ("big.dff", c->bigFontFile);
        delete source;
        delete copy;
    }
    {
        auto* source = Named<ApiFourthRecord>("FOURTH");
        auto* impl = static_cast<FourthRecordImpl*>(TableRecordImplOf(source));
        impl->flags[7] = 1;
        impl->reals[1] = 2.5;
        impl->shorts[1] = 9;
        impl->words[0] = -4;
        StringHolderAssign("text", &impl->text);
        auto* copy = RoundTrip(source);
        auto* c = static_cast<FourthRecordImpl*>(TableRecordImplOf(copy));
        EXPECT_EQ(1, c->flags[7]);
        EXPECT_EQ(2.5, c->reals[1]);
        EXPECT_EQ(9, c->shorts[1]);
        EXPECT_EQ(-4, c->words[0]);
        EXPECT_STREQ("text", c->text);
        delete source;
        delete copy;
    }
    {
        auto* source = Named<ApiLinetypeRecord>("DASHED");
        auto* impl = static_cast<LinetypeRecordImpl*>(TableRecordImplOf(source));
        impl->patternLength = 0.75;
        impl->dashCount = 2;
        // The array must hold as many dashes as dashCount says, because the writer goes by the
        // count. The fresh memory has no defined contents, so each dash is set to its starting
        // values before single fields are changed.
        impl->dashes = static_cast<LinetypeDash*>(MemAlloc(2 * sizeof(LinetypeDash)));
        for (int i = 0; i < 2; ++i) LinetypeDashInit(&impl->dashes[i]);
        impl->dashes[0].length = 0.5;
        // A negative length is kept with its sign. The second dash also has flags and a rotation,
        // so the longer form of a dash is filed as well.
        impl->dashes[1].length = -0.25;
        impl->dashes[1].flags = 2;
        impl->dashes[1].rotation = 0.5;
        impl->textArea[0] = 'G';
        auto* copy = RoundTrip(source);
        auto* c = static_cast<LinetypeRecordImpl*>(TableRecordImplOf(copy));
        ASSERT_EQ(2, c->dashCount);
        EXPECT_EQ(-0.25, c->dashes[1].length);
        EXPECT_EQ(2, c->dashes[1].flags);
        EXPECT_EQ(0.5, c->dashes[1].rotation);
        EXPECT_EQ('G', c->textArea[0]);
        EXPECT_EQ(0.75, c->patternLength);
        delete source;
        delete copy;
    }
    {
        auto* source = Named<ApiViewRecord>("TOP");
        auto* impl = static_cast<ViewRecordImpl*>(TableRecordImplOf(source));
        impl->view.width = 7.0;
        impl->view.frontClipNotAtEye = 1;
        impl->paperSpaceView = 1;
        auto* copy = RoundTrip(source);
        auto* c = static_cast<ViewRecordImpl*>(TableRecordImplOf(copy));
        EXPECT_EQ(7.0, c->view.width);
        EXPECT_EQ(1, c->view.frontClipNotAtEye);
        EXPECT_EQ(1, c->paperSpaceView);
        delete source;
        delete copy;
    }
    {
        auto* source = Named<ApiUcsRecord>("TILTED");
        auto* impl = static_cast<UcsRecordImpl*>(TableRecordImplOf(source));
        impl->origin = Point3{1, 2, 3};
        impl->yAxis = Vector3{0, 0, 1};
        auto* copy = RoundTrip(source);
        auto* c = static_cast<UcsRecordImpl*>(TableRecordImplOf(copy));
        EXPECT_EQ(2.0, c->origin.y);
        EXPECT_EQ(1.0, c->yAxis.z);
        // The x axis was not set by the test, so this is the starting value of a new record, still
        // there after both ways.
        EXPECT_EQ(1.0, c->xAxis.x);
        delete source;
        delete copy;
    }
    {
        auto* source = Named<ApiViewportRecord>(kViewportActiveName);
        auto* impl = static_cast<ViewportRecordImpl*>(TableRecordImplOf(source));
        impl->zoomPercent = 250;
        impl->wordsA[1] = 1;
        impl->wordsB[2] = 3;
        impl->real = 0.5;
        impl->points[4] = Point2{2, 3};
        auto* copy = RoundTrip(source);
        auto* c = static_cast<ViewportRecordImpl*>(TableRecordImplOf(copy));
        EXPECT_EQ(250, c->zoomPercent);
        EXPECT_EQ(1, c->wordsA[1]);
        EXPECT_EQ(3, c->wordsB[2]);
        EXPECT_EQ(0.5, c->real);
        EXPECT_EQ(3.0, c->points[4].y);
        // This flag was not set by the test either; it checks that a value the record had from its
        // start or its name comes through unchanged.
        EXPECT_EQ(1, c->flagsA[0]);
        delete source;
        delete copy;
    }
    {
        auto* source = Named<ApiAppIdRecord>("APP");
        static_cast<AppIdRecordImpl*>(TableRecordImplOf(source))->word = 7;
        auto* copy = RoundTrip(source);
        EXPECT_EQ(7, static_cast<AppIdRecordImpl*>(TableRecordImplOf(copy))->word);
        delete source;
        delete copy;
    }
    {
        auto* source = Named<ApiDimStyleRecord>("STD");
        auto* impl = static_cast<DimStyleRecordImpl*>(TableRecordImplOf(source));
        impl->word = 1;
        impl->dimVars.reals[2] = 4.5;
        auto* copy = RoundTrip(source);
        auto* c = static_cast<DimStyleRecordImpl*>(TableRecordImplOf(copy));
        EXPECT_EQ(1, c->word);
        EXPECT_EQ(4.5, c->dimVars.reals[2]);
        delete source;
        delete copy;
    }
    {
        auto* source = Named<ApiViewportNumberRecord>("N1");
        auto* impl = static_cast<ViewportNumberRecordImpl*>(TableRecordImplOf(source));
        impl->flag = 1;
        // Two references of different sorts are filed next to each other; the different numbers
        // show that neither takes the other's place.
        impl->ownerRef = 0x71;
        impl->plainRef = 0x72;
        auto* copy = RoundTrip(source);
        auto* c = static_cast<ViewportNumberRecordImpl*>(TableRecordImplOf(copy));
        EXPECT_EQ(1, c->flag);
        EXPECT_EQ(0x71u, c->ownerRef);
        EXPECT_EQ(0x72u, c->plainRef);
        delete source;
        delete copy;
    }
}

// Compares the sequence of group codes each writer produces. The order is part of the format, so a
// code moved or inserted in a writer has to be matched here on purpose.
TEST_F(RecordFilingTest, TaggedWritersWriteTheirCodesInOrder) {
    SymbolTableImpl* linetypes = NewTable<ApiLinetypeTable>();
    const ObjectId solid = AddNamed<ApiLinetypeRecord>(linetypes, kLinetypeContinuousName);
    // Each record starts with two subclass markers, one shared by table records and one for its
    // own kind. The cases below list only the codes that follow them.
    const std::vector<int> common = {kGroupCodeSubclass, kGroupCodeSubclass};
    auto with = [&](std::vector<int> own) {
        std::vector<int> all = common;
        all.insert(all.end(), own.begin(), own.end());
        return all;
    };
    struct Case {
        const char* what;
        ApiObject* record;
        std::vector<int> codes;
    };
    auto* layer = Named<ApiLayerRecord>("WALLS");
    // A linetype is needed here: the layer writer fails when it cannot name one for code 6.
    static_cast<LayerRecordImpl*>(TableRecordImplOf(layer))->linetypeId = solid;
    auto* linetype = Named<ApiLinetypeRecord>("FENCE");
    auto* lt = static_cast<LinetypeRecordImpl*>(TableRecordImplOf(linetype));
    lt->dashCount = 2;
    lt->dashes = static_cast<LinetypeDash*>(MemAlloc(2 * sizeof(LinetypeDash)));
    for (int i = 0; i < 2; ++i) LinetypeDashInit(&lt->dashes[i]);
    // The first dash stays plain and writes 49 and 74. The second, with flags 2, is a text dash
    // and adds 75, 340, 46, 50, 44, 45 and the text under 9. That makes the two parts of the long
    // linetype sequence below.
    lt->dashes[1].flags = 2;
    const int at = LinetypeTextAreaAppend(lt, "GAS");
    // The writer finds a dash's text by an offset into the record's text area. The test does not
    // set that offset in the dash, so the text has to lie at the very start of the area.
    ASSERT_EQ(0, at);
    auto* app = Named<ApiAppIdRecord>("APP");
    auto* appWithFlag = Named<ApiAppIdRecord>("APP2");
    // With a word of 0 the application writer leaves code 71 out, and with 1 it adds it; the two
    // application cases show both.
    static_cast<AppIdRecordImpl*>(TableRecordImplOf(appWithFlag))->word = 1;
    const std::vector<Case> cases = {
        {"layer", layer, with({2, 70, 62, 6})},
        {"text style", Named<ApiTextStyleRecord>("NOTES"), with({2, 70, 40, 41, 50, 71, 42, 3, 4})},
        {"linetype", linetype, with({2, 70, 3, 72, 73, 40, 49, 74, 49, 74, 75, 340, 46, 50, 44, 45, 9})},
        {"view", Named<ApiViewRecord>("TOP"), with({2, 70, 40, 10, 41, 11, 12, 42, 43, 44, 50, 71})},
        {"ucs", Named<ApiUcsRecord>("TILTED"), with({2, 70, 10, 11, 12})},
        {"viewport", Named<ApiViewportRecord>(kViewportActiveName),
         with({2,  70, 10, 11, 12, 13, 14, 15, 16, 17, 40, 41, 42,
               43, 44, 50, 51, 71, 72, 73, 74, 75, 76, 77, 78})},
        {"application", app, with({2, 70})},
        {"application with flag", appWithFlag, with({2, 70, 71})},
        {"block", Named<ApiBlockRecord>("DOOR"), with({2})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GroupRecorder filer;
        ASSERT_EQ(kStatusOk, TableRecordImplOf(c.record)->WriteGroupCodes(&filer));
        EXPECT_EQ(c.codes, Codes(filer.Own()));
        if (std::strcmp(c.what, "linetype") == 0) {
            EXPECT_EQ("GAS", filer.Own().back().text);
        }
        delete c.record;
    }
}

// A dependent record, one that comes from another drawing, is withheld by its writer according to
// the filer's output mode. In mode 3 an application record is written after all, but a block is
// refused in both modes.
TEST_F(RecordFilingTest, DependentRecordsAreNotWrittenToTheOrdinaryOutput) {
    struct Case {
        int mode;
        bool block;
        int status;
    };
    for (const Case& c :
         {Case{0, false, kStatusDependentNotWritten}, Case{3, false, kStatusOk},
          Case{0, true, kStatusDependentNotWritten}, Case{3, true, kStatusDependentNotWritten}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " block " << c.block);
        ApiObject* record = c.block ? static_cast<ApiObject*>(Named<ApiBlockRecord>("X"))
                                    : static_cast<ApiObject*>(Named<ApiAppIdRecord>("X"));
        TableRecordImplOf(record)->dependent = 1;
        GroupRecorder filer(0, c.mode);
        EXPECT_EQ(c.status, TableRecordImplOf(record)->WriteGroupCodes(&filer));
        if (c.status != kStatusOk) {
            // The refusal must come before the first item. A marker already written would leave
            // the beginning of a record without the rest of it in the output.
            EXPECT_TRUE(filer.items.empty());
        }
        delete record;
    }
}

// Covers both ends of one rule: adding a layer gives it the continuous linetype when it has none,
// and the tagged writer depends on a layer having a linetype it can name.
TEST_F(RecordFilingTest, ALayerAddedWithoutALinetypeTakesTheContinuousOneAndAnUnnamableOneFailsTheWriter) {
    SymbolTableImpl* linetypes = NewTable<ApiLinetypeTable>();
    const ObjectId solid = AddNamed<ApiLinetypeRecord>(linetypes, kLinetypeContinuousName);
    const ObjectId dashed = AddNamed<ApiLinetypeRecord>(linetypes, "DASHED");
    SymbolTableImpl* layers = NewTable<ApiLayerTable>();
    // Without a continuous linetype in the drawing the layer stays without one; with it, it takes it.
    const ObjectId before = AddNamed<ApiLayerRecord>(layers, kLayerBaseName);
    db_->SetSpecialLinetypeId(kSpecialLinetypeContinuous, solid);
    const ObjectId walls = AddNamed<ApiLayerRecord>(layers, "WALLS");
    auto* doors = Named<ApiLayerRecord>("DOORS");
    // Set before the add, which AddNamed does not allow for. The add must keep a linetype that is
    // already there and fill in only a missing one.
    static_cast<LayerRecordImpl*>(TableRecordImplOf(doors))->linetypeId = dashed;
    ObjectId doorsId = kNullObjectId;
    ASSERT_EQ(kStatusOk, layers->SymbolTableAdd(doors, &doorsId));
    ASSERT_EQ(kStatusOk, ObjectClose(doors));
    const struct {
        ObjectId layer;
        ObjectId linetype;
    } added[] = {{before, kNullObjectId}, {walls, solid}, {doorsId, dashed}};
    for (const auto& c : added) {
        ApiTableRecord* holder = nullptr;
        EXPECT_EQ(c.linetype, Open<LayerRecordImpl>(c.layer, &holder, kOpenForRead)->linetypeId);
        ObjectClose(holder);
    }

    // The tagged writer answers a status for a linetype it cannot name: none, or a record of another kind.
    const struct {
        // The layer "WALLS" serves as an id that exists but does not belong to a linetype, so the
        // writer has to check the kind of record and not just for null.
        const char* what;
        ObjectId linetype;
        bool written;
    } cases[] = {{"no linetype", kNullObjectId, false}, {"not a linetype", walls, false}, {"continuous", solid, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Left loose on purpose: adding it to the table would supply the continuous linetype and
        // hide the case without one.
        auto* layer = Named<ApiLayerRecord>("LOOSE");
        static_cast<LayerRecordImpl*>(TableRecordImplOf(layer))->linetypeId = c.linetype;
        GroupRecorder out;
        const int status = TableRecordImplOf(layer)->WriteGroupCodes(&out);
        if (c.written) {
            EXPECT_EQ(kStatusOk, status);
            ASSERT_NE(nullptr, out.Find(6));
            EXPECT_EQ(kLinetypeContinuousName, out.Find(6)->text);
        } else {
            EXPECT_NE(kStatusOk, status);
            // On failure code 6 must not appear at all, so the output never holds a linetype entry
            // without a proper name.
            EXPECT_EQ(nullptr, out.Find(6));
        }
        delete layer;
    }
}

// On the tagged side the sign of the colour says whether a layer is off. The reader splits -5 into
// colour 5 and a flag, and the writer joins them again.
TEST_F(RecordFilingTest, LayerOffComesBackOffAndWritesANegativeColour) {
    SymbolTableImpl* linetypes = NewTable<ApiLinetypeTable>();
    const ObjectId solid = AddNamed<ApiLinetypeRecord>(linetypes, kLinetypeContinuousName);
    auto* layer = new ApiLayerRecord();
    auto* impl = static_cast<LayerRecordImpl*>(TableRecordImplOf(layer));
    // Code 70 is 64 + 32 + 4 = 100. Bit 64 ends up in referenced, while bit 4 and the negative
    // colour set one flag each. The name is given in small letters and is stored in capitals.
    GroupServer in(
        {T(kGroupCodeSubclass, kTableRecordSubclassMarker), T(kGroupCodeSubclass, kLayerRecordSubclassMarker),
         T(2, "walls"), I(70, 64 | 32 | 4), I(62, -5), T(6, "continuous")},
        {.kind = kFilerKindFile});
    ASSERT_EQ(kStatusOk, impl->ReadGroupCodes(&in));
    EXPECT_STREQ("WALLS", impl->NameField());
    EXPECT_EQ(1, impl->flags[1]);
    EXPECT_EQ(1, impl->flags[3]);
    EXPECT_EQ(5, impl->color.Get());
    EXPECT_EQ(1, impl->referenced);
    EXPECT_EQ(0, impl->value);  // bit 32 is cleared on reading
    EXPECT_STREQ("continuous", impl->linetypeName);
    // Reading leaves only the linetype's name; the id would come from the resolving step. It is
    // set by hand here because the writer works from the id.
    impl->linetypeId = solid;
    GroupRecorder out;
    ASSERT_EQ(kStatusOk, impl->WriteGroupCodes(&out));
    ASSERT_NE(nullptr, out.Find(62));
    EXPECT_EQ(-5, out.Find(62)->value);
    // 100 was read and 68 is written: bit 32 was dropped by the reader and does not come back.
    EXPECT_EQ(64 | 4, out.Find(70)->value);
    EXPECT_EQ(kLinetypeContinuousName, out.Find(6)->text);
    delete layer;
}

// Separates two kinds of bad input. Some makes the read fail with a status; other input is
// reported through the sink while the read still answers kStatusOk.
TEST_F(RecordFilingTest, ReadersReportOrFailOnBadInput) {
    const GroupItem common = T(kGroupCodeSubclass, kTableRecordSubclassMarker);
    struct Case {
        const char* what;
        int kind;
        std::vector<GroupItem> items;
        int status;
        std::vector<int> reports;
        // Has a default so that a case may leave it out; 0 is the ordinary input.
        int mode = 0;
    };
    // Puts the codes each linetype read needs first, the markers, a name and flags, in front of
    // the case's own codes, so that a failure can come only from the latter.
    auto lt = [&](std::vector<GroupItem> own) {
        std::vector<GroupItem> all = {common, T(kGroupCodeSubclass, kLinetypeRecordSubclassMarker), T(2, "L"),
                                      I(70, 0)};
        all.insert(all.end(), own.begin(), own.end());
        return all;
    };
    // Missing, misplaced or impossible values, such as no name, a dash before its count or a view
    // height of 0, fail the read. Values that can be put right are reported: 73 with 13 dashes
    // gives 166, one dash after a count of 2 gives 164, and two dashes after a count of 1 give
    // 165. The missing dependent bit is reported in mode 3 but not in mode 0.
    const std::vector<Case> cases = {
        {"layer without name",
         kRecordKindLayer,
         {common, T(kGroupCodeSubclass, kLayerRecordSubclassMarker), I(70, 0)},
         kStatusUnexpectedGroupCode,
         {}},
        {"layer without flags",
         kRecordKindLayer,
         {common, T(kGroupCodeSubclass, kLayerRecordSubclassMarker), T(2, "A")},
         kStatusUnexpectedGroupCode,
         {}},
        {"layer with a bad name",
         kRecordKindLayer,
         {common, T(kGroupCodeSubclass, kLayerRecordSubclassMarker), T(2, "A?B"), I(70, 0)},
         kStatusOk,
         {32}},
        {"dependent layer without its bit",
         kRecordKindLayer,
         {common, T(kGroupCodeSubclass, kLayerRecordSubclassMarker), T(2, "X|A"), I(70, 0)},
         kStatusOk,
         {161},
         3},
        {"dependent layer on the ordinary input",
         kRecordKindLayer,
         {common, T(kGroupCodeSubclass, kLayerRecordSubclassMarker), T(2, "X|A"), I(70, 0)},
         kStatusOk,
         {}},
        {"block without flags",
         kRecordKindBlock,
         {common, T(kGroupCodeSubclass, kBlockRecordSubclassMarker), T(2, "B")},
         kStatusOk,
         {}},
        {"too many dashes", kRecordKindLinetype, lt({I(73, 13)}), kStatusOk, {166}},
        {"dash before count",
         kRecordKindLinetype,
         lt({R(49, 1.0), I(74, 0)}),
         kStatusUnexpectedGroupCode,
         {}},
        {"extra dash",
         kRecordKindLinetype,
         lt({I(73, 1), R(49, 1.0), I(74, 0), R(49, 1.0), I(74, 0)}),
         kStatusOk,
         {165}},
        {"fewer dashes", kRecordKindLinetype, lt({I(73, 2), R(49, 1.0), I(74, 0)}), kStatusOk, {164}},
        {"dash without flags",
         kRecordKindLinetype,
         lt({I(73, 1), R(49, 1.0), R(40, 1.0)}),
         kStatusUnexpectedGroupCode,
         {}},
        {"negative dash count", kRecordKindLinetype, lt({I(73, -1)}), kStatusUnexpectedGroupCode, {}},
        {"shape-file style with a name",
         kRecordKindTextStyle,
         {common, T(kGroupCodeSubclass, kTextStyleRecordSubclassMarker), T(2, "S"), I(70, 1)},
         kStatusOk,
         {163}},
        {"skewed axes",
         kRecordKindUcs,
         {common, T(kGroupCodeSubclass, kUcsRecordSubclassMarker), T(2, "U"), I(70, 0), P(11, 1, 0, 0),
          P(12, 1, 0, 0)},
         kStatusOk,
         {168}},
        {"view of height 0",
         kRecordKindView,
         {common, T(kGroupCodeSubclass, kViewRecordSubclassMarker), T(2, "V"), I(70, 0), R(40, 0.0)},
         kStatusUnexpectedGroupCode,
         {}},
        {"view of width 0",
         kRecordKindView,
         {common, T(kGroupCodeSubclass, kViewRecordSubclassMarker), T(2, "V"), I(70, 0), R(41, 0.0)},
         kStatusOk,
         {}},
        {"viewport aspect 0",
         kRecordKindViewport,
         {common, T(kGroupCodeSubclass, kViewportRecordSubclassMarker), T(2, "V"), I(70, 0), R(41, 0.0)},
         kStatusUnexpectedGroupCode,
         {}},
        {"negative lens",
         kRecordKindViewport,
         {common, T(kGroupCodeSubclass, kViewportRecordSubclassMarker), T(2, "V"), I(70, 0), R(42, -1.0)},
         kStatusUnexpectedGroupCode,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The collector is shared by the whole test, so reports of the previous case would
        // otherwise be counted for this one.
        g_reports.clear();
        ApiObject* record = nullptr;
        switch (c.kind) {
            case kRecordKindLayer:
                record = new ApiLayerRecord();
                break;
            case kRecordKindBlock:
                record = new ApiBlockRecord();
                break;
            case kRecordKindLinetype:
                record = new ApiLinetypeRecord();
                break;
            case kRecordKindTextStyle:
                record = new ApiTextStyleRecord();
                break;
            case kRecordKindUcs:
                record = new ApiUcsRecord();
                break;
            case kRecordKindView:
                record = new ApiViewRecord();
                break;
            default:
                record = new ApiViewportRecord();
                break;
        }
        GroupServer filer(c.items, {.kind = kFilerKindFile, .outputMode = c.mode});
        EXPECT_EQ(c.status, TableRecordImplOf(record)->ReadGroupCodes(&filer));
        // Compares the full list, so a case that expects no report also fails when one turns up.
        EXPECT_EQ(c.reports, g_reports);
        delete record;
    }
}

// Every kind reads its name and (all but blocks) its flags the same way: without a name the read fails,
// without flags it fails unless the kind reads none (a code 70 in a block record is one of its own codes).
TEST_F(RecordFilingTest, EveryKindRequiresItsNameAndFlags) {
    const GroupItem common = T(kGroupCodeSubclass, kTableRecordSubclassMarker);
    struct Kind {
        const char* marker;
        // Makes an empty record of the kind. Plain function pointers are enough because the
        // lambdas in the table capture nothing.
        ApiObject* (*make)();
        bool readsFlags;
    };
    const Kind kinds[] = {
        {kBlockRecordSubclassMarker, []() -> ApiObject* { return new ApiBlockRecord(); }, false},
        {kLayerRecordSubclassMarker, []() -> ApiObject* { return new ApiLayerRecord(); }, true},
        {kTextStyleRecordSubclassMarker, []() -> ApiObject* { return new ApiTextStyleRecord(); }, true},
        {kLinetypeRecordSubclassMarker, []() -> ApiObject* { return new ApiLinetypeRecord(); }, true},
        {kViewRecordSubclassMarker, []() -> ApiObject* { return new ApiViewRecord(); }, true},
        {kUcsRecordSubclassMarker, []() -> ApiObject* { return new ApiUcsRecord(); }, true},
        {kViewportRecordSubclassMarker, []() -> ApiObject* { return new ApiViewportRecord(); }, true},
        {kAppIdRecordSubclassMarker, []() -> ApiObject* { return new ApiAppIdRecord(); }, true},
        {kDimStyleRecordSubclassMarker, []() -> ApiObject* { return new ApiDimStyleRecord(); }, true},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.marker);
        // Reads one record from the two markers and the given codes, and answers the status with
        // the name that was read.
        auto read = [&](std::vector<GroupItem> own) {
            std::vector<GroupItem> items = {common, T(kGroupCodeSubclass, kind.marker)};
            items.insert(items.end(), own.begin(), own.end());
            ApiObject* record = kind.make();
            GroupServer filer(items, {.kind = kFilerKindFile});
            const int status = TableRecordImplOf(record)->ReadGroupCodes(&filer);
            char* name = nullptr;
            // After a failed read the name is not asked for. It stays null, and the answer then
            // carries an empty text.
            if (status == kStatusOk) {
                EXPECT_EQ(kStatusOk, TableRecordImplOf(record)->GetName(&name));
            }
            // Copied into a std::string before the holder is freed, because the text is gone after
            // that.
            const std::string read = name ? name : "";
            StringHolderFree(&name);
            delete record;
            return std::make_pair(status, read);
        };
        // The cast gives both pairs the same type, an int and a string, so that they can be
        // compared.
        EXPECT_EQ(std::make_pair(static_cast<int>(kStatusOk), std::string("N")), read({T(2, "N"), I(70, 0)}));
        EXPECT_EQ(kStatusUnexpectedGroupCode, read({I(70, 0)}).first);
        // A block reads successfully with its name alone. For the other kinds listed, leaving out
        // code 70 is an error.
        EXPECT_EQ(kind.readsFlags ? kStatusUnexpectedGroupCode : kStatusOk, read({T(2, "N")}).first);
    }
}

TEST_F(RecordFilingTest, ReadersSettleTheirValues) {
    const GroupItem common = T(kGroupCodeSubclass, kTableRecordSubclassMarker);
    {
        // A linetype keeps its dash count when 73 is too large; a text dash lands in the text area.
        auto* record = new ApiLinetypeRecord();
        auto* impl = static_cast<LinetypeRecordImpl*>(TableRecordImplOf(record));
        // The first count of 1 makes room for one text dash, described by 74 to 9. The later count
        // of 13 is too large and is ignored, so the dash already read must stay as it is.
        GroupServer filer({common, T(kGroupCodeSubclass, kLinetypeRecordSubclassMarker), T(2, "GAS"),
                           I(70, 0), I(73, 1), R(49, 0.5), I(74, 2), I(75, 0), I(340, 0), R(46, 2.0),
                           R(50, 0.0), R(44, 0.1), R(45, 0.2), T(9, "GAS"), I(73, 13)},
                          {.kind = kFilerKindFile});
        ASSERT_EQ(kStatusOk, impl->ReadGroupCodes(&filer));
        ASSERT_EQ(1, impl->dashCount);
        EXPECT_EQ(2, impl->dashes[0].flags);
        EXPECT_EQ(2.0, impl->dashes[0].scale);
        EXPECT_EQ(0.2, impl->dashes[0].offset.y);
        // For a text dash, shapeNumber is not a shape but the offset of its text in the text area.
        // The text there ends with a zero byte, so it can be read as a string.
        EXPECT_STREQ("GAS", reinterpret_cast<const char*>(impl->textArea + impl->dashes[0].shapeNumber));
        delete record;
    }
    {
        // In mode 3 a complex dash is passed over and stays plain.
        auto* record = new ApiLinetypeRecord();
        auto* impl = static_cast<LinetypeRecordImpl*>(TableRecordImplOf(record));
        // The same codes as above, without the second count, but in mode 3. The reader still has
        // to consume the text dash's extra codes, yet it keeps only the length and leaves the
        // flags at 0.
        GroupServer filer({common, T(kGroupCodeSubclass, kLinetypeRecordSubclassMarker), T(2, "GAS"),
                           I(70, 0), I(73, 1), R(49, 0.5), I(74, 2), I(75, 0), I(340, 0), R(46, 2.0),
                           R(50, 0.0), R(44, 0.1), R(45, 0.2), T(9, "GAS")},
                          {.kind = kFilerKindFile, .outputMode = 3});
        ASSERT_EQ(kStatusOk, impl->ReadGroupCodes(&filer));
        EXPECT_EQ(0, impl->dashes[0].flags);
        EXPECT_EQ(0.5, impl->dashes[0].length);
        delete record;
    }
    {
        // A viewport's width is its height times the aspect; a view's tiny direction looks down.
        auto* vp = new ApiViewportRecord();
        auto* v = static_cast<ViewportRecordImpl*>(TableRecordImplOf(vp));
        // Codes 40 and 41 give height 4.0 and aspect 1.5, so the width is 4.0 * 1.5 = 6.0. A lens
        // length of 0 is replaced by the default, whereas a negative one fails the read. The
        // configuration name is matched without regard to case and stored in its fixed form.
        GroupServer filer({common, T(kGroupCodeSubclass, kViewportRecordSubclassMarker), T(2, "*current"),
                           I(70, 0), R(40, 4.0), R(41, 1.5), R(42, 0.0)},
                          {.kind = kFilerKindFile});
        ASSERT_EQ(kStatusOk, v->ReadGroupCodes(&filer));
        EXPECT_EQ(6.0, v->view.width);
        EXPECT_EQ(kViewDefaultLensLength, v->view.lensLength);
        EXPECT_STREQ(kViewportActiveName, v->NameField());
        delete vp;
        auto* view = new ApiViewRecord();
        auto* w = static_cast<ViewRecordImpl*>(TableRecordImplOf(view));
        // The direction (1e-12, -1e-12, 0) is too short to be used. Only z is set to 1 and the
        // tiny x remains, so the result is not exactly the z axis. Code 70 with 1 marks the view
        // as one of paper space.
        GroupServer viewFiler({common, T(kGroupCodeSubclass, kViewRecordSubclassMarker), T(2, "TOP"),
                               I(70, 1), P(11, 1e-12, -1e-12, 0.0)},
                              {.kind = kFilerKindFile});
        ASSERT_EQ(kStatusOk, w->ReadGroupCodes(&viewFiler));
        EXPECT_EQ(1.0, w->view.direction.z);
        EXPECT_EQ(1e-12, w->view.direction.x);
        EXPECT_EQ(1, w->paperSpaceView);
        delete view;
    }
}

// The answer is the offset at which the text was stored, or -1 when it does not fit. "AB" takes 3
// bytes with its end byte, so "CD" starts at 3 and the next text at 6. From there 250 characters
// need 251 bytes and would end at 257, which is refused; 249 need 250 and end exactly at 256. The
// refused text uses up no room.
TEST_F(RecordFilingTest, TextAreaRefusesATextThatDoesNotFit) {
    auto* record = new ApiLinetypeRecord();
    auto* impl = static_cast<LinetypeRecordImpl*>(TableRecordImplOf(record));
    EXPECT_EQ(0, LinetypeTextAreaAppend(impl, "AB"));
    EXPECT_EQ(3, LinetypeTextAreaAppend(impl, "CD"));
    const std::string big(250, 'X');
    EXPECT_EQ(-1, LinetypeTextAreaAppend(impl, big.c_str()));
    EXPECT_EQ(6, LinetypeTextAreaAppend(impl, std::string(249, 'Y').c_str()));
    delete record;
}

TEST_F(RecordFilingTest, BlockCheckCutsAnonymousNumbersAndReportsMissingMarkers) {
    auto* record = new ApiBlockRecord();
    auto* block = static_cast<BlockRecordImpl*>(TableRecordImplOf(record));
    // StoreName puts the name in as it is, number included, so that the check has something to
    // cut.
    block->StoreName("*U12");
    EXPECT_EQ(kStatusBlockMarkerMissing, BlockRecordCheck(block));
    block->beginId = 0x11;
    block->endId = 0x12;
    EXPECT_EQ(kStatusOk, BlockRecordCheck(block));
    // The number 12 is removed from the stored name, since an anonymous block takes its number
    // from its position.
    EXPECT_STREQ("*U", block->NameField());
    block->flags[2] = 1;  // an external reference needs no markers
    // The begin marker is taken away again to show that the flag alone makes the check pass;
    // without the flag the same state answered kStatusBlockMarkerMissing above.
    block->beginId = kNullObjectId;
    EXPECT_EQ(kStatusOk, BlockRecordCheck(block));
    delete record;
}

TEST_F(RecordFilingTest, DimStyleReadsItsBlockAndResolvesItsTextStyle) {
    SymbolTableImpl* styles = NewTable<ApiTextStyleTable>();
    const ObjectId notes = AddNamed<ApiTextStyleRecord>(styles, "NOTES");
    const GroupItem common = T(kGroupCodeSubclass, kTableRecordSubclassMarker);
    auto* record = new ApiDimStyleRecord();
    // The style must be in a database, because resolving compares the database of the text style
    // with its own.
    const ObjectId id = Add(record);
    auto* style = static_cast<DimStyleRecordImpl*>(TableRecordImplOf(record));
    // The place of the value is looked up by its group code, so the test does not depend on the
    // order of the fields.
    const DimVarsField* field = DimVarsFieldOfCode(41);
    ASSERT_NE(nullptr, field);
    GroupItem styleItem = I(340, 0);
    // The integer helper builds the item, but code 340 refers to an object, so the id is filled in
    // separately.
    styleItem.id = notes;
    GroupServer filer({common, T(kGroupCodeSubclass, kDimStyleRecordSubclassMarker), T(2, "ARCH"), I(70, 1),
                       R(41, 0.25), styleItem},
                      {.kind = kFilerKindFile});
    ASSERT_EQ(kStatusOk, style->ReadGroupCodes(&filer));
    EXPECT_EQ(0.25, style->dimVars.reals[field->index]);
    EXPECT_EQ(1, style->word);
    ASSERT_EQ(kStatusOk, DimStyleResolve(style));
    EXPECT_STREQ("AR_", style->NameField());
    // Resolving moves on from what was read: the id accepted for the text style is stored among
    // the dimension variables.
    EXPECT_EQ(notes, style->dimVars.textStyleId);
    // A text style of another database is refused.
    other_ = new ApiDatabase(0);
    ASSERT_EQ(kStatusOk, DatabaseImplOf(other_)->EnsureHandleTable());
    auto* foreign = new ApiTextStyleRecord();
    // The field that resolving starts from now refers to a record in the second database; the next
    // call must notice this and refuse.
    style->textStyleId = Add(foreign, other_);
    ObjectClose(foreign);
    EXPECT_EQ(kStatusDimStyleTextStyleNotSet, DimStyleResolve(style));
    // The layer's linetype setter makes the same check.
    auto* layer = new ApiLayerRecord();
    Add(layer);
    EXPECT_EQ(kStatusOtherDatabase, TableRecordImplOf(layer)->SetLinetypeId(style->textStyleId));
    // The id belongs to a text style, not to a linetype, and is still accepted. The setter
    // compares the databases but does not check the kind of record, so a caller has to make sure
    // of that itself.
    EXPECT_EQ(kStatusOk, TableRecordImplOf(layer)->SetLinetypeId(notes));
    ObjectClose(layer);
    ObjectClose(record);
    (void)id;
}

// Closing is where a view marked for paper space is checked: with a twist it is refused. A caller
// therefore has to look at the answer of ObjectClose.
TEST_F(RecordFilingTest, APaperSpaceViewClosesOnlyWhenPlain) {
    auto* record = new ApiViewRecord();
    const ObjectId id = Add(record);
    auto* view = static_cast<ViewRecordImpl*>(TableRecordImplOf(record));
    view->paperSpaceView = 1;
    view->view.twist = 0.5;
    EXPECT_EQ(kStatusPaperViewNotPlain, ObjectClose(record));
    // The refused close leaves the record open, so the value can be corrected through the same
    // pointer and the close tried again.
    view->view.twist = 0.0;
    EXPECT_EQ(kStatusOk, ObjectClose(record));
    ApiTableRecord* holder = nullptr;
    // The view can be opened by its id with erased records refused, so the failed first close did
    // not cost the database its record.
    ASSERT_EQ(kStatusOk, ObjectOpenAsTableRecord(&holder, id, kOpenForRead, 0));
    ObjectClose(holder);
}

TEST_F(RecordFilingTest, NameSyntaxAllowsTheBarOnlyUnderTheFlag) {
    struct Case {
        const char* name;
        int allowBar;
        int valid;
    };
    // The flag affects the bar alone: "A?B" stays invalid with it. An empty name and a name
    // starting with a space are invalid too.
    for (const Case& c : {Case{"WALLS", 0, 1}, Case{"XREF|WALLS", 0, 0}, Case{"XREF|WALLS", 1, 1},
                          Case{"A?B", 1, 0}, Case{"", 1, 0}, Case{" LEAD", 0, 0}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.valid, NameIsValid(c.name, c.allowBar) ? 1 : 0);
    }
}

// Copies a block's header data onto another block. The target starts with entity ids of its own,
// to show what becomes of them.
TEST_F(RecordFilingTest, CopyingABlockHeaderTakesNameAndBasePoint) {
    auto* source = Named<ApiBlockRecord>("DOOR");
    static_cast<BlockRecordImpl*>(TableRecordImplOf(source))->basePoint = Point3{4, 5, 6};
    auto* target = new ApiBlockRecord();
    auto* block = static_cast<BlockRecordImpl*>(TableRecordImplOf(target));
    block->firstEntityId = 0x31;
    block->lastEntityId = 0x32;
    const auto* from = static_cast<BlockRecordImpl*>(TableRecordImplOf(source));
    // A nonzero word0 stops the copy before it changes anything: the answer is 1 and the target's
    // name is still null. The caller has to check the answer, because 0 means that the copy was
    // made.
    block->word0 = 1;  // busy: nothing copied
    EXPECT_EQ(1, BlockRecordCopyHeader(block, from));
    EXPECT_EQ(nullptr, block->NameField());
    block->word0 = 0;
    EXPECT_EQ(0, BlockRecordCopyHeader(block, from));
    EXPECT_STREQ("DOOR", block->NameField());
    EXPECT_EQ(6.0, block->basePoint.z);
    // The target does not keep its own first entity: 0x31 has become null. Whoever copies a header
    // onto a block that has entities must have dealt with them before.
    EXPECT_EQ(kNullObjectId, block->firstEntityId);
    delete source;
    delete target;
}

}  // namespace table_record_filing_test
}  // namespace drafter
