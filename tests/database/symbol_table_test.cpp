// Tests of the symbol-table implementations: walks by position, find and add, the records' fields and
// binary reads, and the legacy table bridge.
#include "database/tables/symbol_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "database/core/database_impl.h"
#include "database/filing/filer.h"
#include "database/core/holders.h"
#include "database/tables/legacy_table.h"
#include "database/filing/memory_filer.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "foundation/class_families.h"
#include "foundation/memory.h"
#include "foundation/pool.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"

namespace drafter {
namespace symbol_table_test {

// ---- Fixture ------------------------------------------------------------------------------------------

// A database with a handle table; tables are made on demand and stay open for write.
class SymbolTableWorld : public testing::Test {
protected:
    // The registry, services and object model come up before the database, and the handle table
    // must exist before any object is added. The index caches are reached by kind alone, without a
    // database, so entries of an earlier test would otherwise still answer here with ids that mean
    // nothing in the new database. A failed assertion skips the test body, but the teardown still
    // runs.
    void SetUp() override {
        ASSERT_EQ(0, RegistryInit());
        ServicesRegister();
        ObjectModelStartup();
        database_ = new ApiDatabase(0);
        ASSERT_NE(nullptr, database_);
        db_ = DatabaseImplOf(database_);
        ASSERT_NE(nullptr, db_);
        ASSERT_EQ(kStatusOk, db_->EnsureHandleTable());
        for (int kind : {kLegacyKindLayer, kLegacyKindLinetype, kLegacyKindTextStyle, kLegacyKindBlock})
            LegacyIndexCacheReset(LegacyIndexCacheOf(kind));
    }
    void TearDown() override {
        // The current-database pointer is cleared before the database is deleted, so it does not
        // dangle. The remaining steps undo the setup in reverse, and the pools go last, after the
        // code that may still hand objects back to them.
        CurrentDatabaseWrapperSet(nullptr);
        delete database_;
        ObjectModelShutdown();
        ServicesShutdown();
        RegistryShutdown();
        ObjectPoolDestroy();
        ItemPoolDestroy();
    }

    // A new public object added to the database, still open for write.
    ObjectId Add(ApiObject* object) {
        ObjectId id = kNullObjectId;
        // An expectation is used here instead of an assertion because googletest's ASSERT macros
        // return without a value and so compile just in void functions.
        EXPECT_EQ(kStatusOk, db_->AddObject(&id, object));
        return id;
    }
    template <typename Table>
    SymbolTableImpl* NewTable(ObjectId* outId = nullptr) {
        // The public table object is the one added to the database, while tests work on the
        // implementation behind it. The table stays open for write, so a test that reaches it
        // again through its id has to close it first.
        auto* table = new Table();
        const ObjectId id = Add(table);
        if (outId) *outId = id;
        SymbolTableImpl* impl = SymbolTableImplOf(table);
        EXPECT_NE(nullptr, impl);
        return impl;
    }
    // A record of that name added to the table (and closed).
    template <typename Record>
    ObjectId AddRecord(SymbolTableImpl* table, const char* name) {
        auto* record = new Record();
        // Stored as given: these tests are about the tables, not the name rules.
        EXPECT_EQ(kStatusOk, TableRecordImplOf(record)->StoreName(name));
        ObjectId id = kNullObjectId;
        // The third argument asks for the duplicate-name check, and the 0 after it allows a record
        // that has no id yet, which then gets one from the table's database.
        EXPECT_EQ(kStatusOk, table->TableAddRecord(&id, record, 1, 0));
        // The record is closed so that later steps can open it again by id, for example to erase
        // it or to change its fields.
        EXPECT_EQ(kStatusOk, ObjectClose(record));
        return id;
    }
    // A record added to the database only (for the special positions), closed.
    template <typename Record>
    ObjectId LooseRecord(const char* name) {
        auto* record = new Record();
        TableRecordImplOf(record)->StoreName(name);
        // The record gets an id from the database but does not enter a table's id array, so it
        // takes no ordinary position. Tests hand the id to a special slot of a table themselves.
        const ObjectId id = Add(record);
        EXPECT_EQ(kStatusOk, ObjectClose(record));
        return id;
    }
    // The record must be closed when this is called, since it is opened for write here. A failed
    // assertion returns from this helper alone and the calling test goes on.
    static void Erase(ObjectId id) {
        ApiObject* object = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForWrite, 0));
        ASSERT_EQ(kStatusOk, DbObjectErase(object, 1));
        ASSERT_EQ(kStatusOk, ObjectClose(object));
    }
    template <typename Impl>
    static Impl* OpenRecord(ObjectId id, ApiTableRecord** holder, int mode = kOpenForRead) {
        EXPECT_EQ(kStatusOk, ObjectOpenAsTableRecord(holder, id, mode, 1));
        // The cast is unchecked, so the template argument must fit the record's real kind. The
        // holder stays open, and the caller closes it once it has finished with the returned
        // implementation.
        return static_cast<Impl*>(TableRecordImplOf(*holder));
    }

    ApiDatabase* database_ = nullptr;
    // This is the implementation side of the database above; it is not deleted on its own.
    DatabaseImpl* db_ = nullptr;
};

// The positions a walk visits.
std::vector<int> Walk(SymbolTableImpl* table, int fromStart, int skipErased) {
    std::vector<int> seen;
    int status = -1;
    SymbolTableIteratorImpl* it = table->TableNewIteratorImpl(&status, fromStart, skipErased);
    EXPECT_EQ(kStatusOk, status);
    if (!it) return seen;
    while (!it->Done()) {
        seen.push_back(it->Position());
        EXPECT_EQ(kStatusOk, it->Step(fromStart, skipErased));
    }
    ObjectId id = kNullObjectId;
    EXPECT_EQ(kStatusIteratorDone, it->GetId(&id));
    EXPECT_EQ(kStatusIteratorDone, it->Step(1, 0));
    delete it;
    return seen;
}

// ---- Walks by position ----------------------------------------------------------------------------------

struct WalkCase {
    int kind;  // kRecordKindBlock or kRecordKindLinetype (with their two special records), or a layer
    int count;
    int fromStart;
    int skipErased;
    // These are positions, not counts or ids, and special positions such as -3 or 32767 are
    // allowed. They are erased after all records have been added.
    std::vector<int> erased;
    std::vector<int> expected;
};

using SymbolTableWalk = SymbolTableWorld;

// A forward walk gives the two special records first and then the array from 0 up; a backward walk
// is the exact reverse. For three block records with record 1 erased, a backward walk that skips
// erased records gives 2, 0, -2, -3. Layer tables have no special records, so an empty one gives
// an empty walk.
TEST_F(SymbolTableWalk, PositionsVisitedByKindCountDirectionAndSkipErased) {
    const std::vector<WalkCase> cases = {
        {kRecordKindBlock, 0, 1, 0, {}, {-3, -2}},
        {kRecordKindBlock, 0, 0, 0, {}, {-2, -3}},
        {kRecordKindBlock, 3, 1, 0, {}, {-3, -2, 0, 1, 2}},
        {kRecordKindBlock, 3, 0, 0, {}, {2, 1, 0, -2, -3}},
        {kRecordKindBlock, 3, 1, 1, {1}, {-3, -2, 0, 2}},
        {kRecordKindBlock, 3, 0, 1, {1}, {2, 0, -2, -3}},
        {kRecordKindBlock, 3, 1, 0, {1}, {-3, -2, 0, 1, 2}},
        // Skip-erased never skips a special record.
        {kRecordKindBlock, 2, 1, 1, {-3}, {-3, -2, 0, 1}},
        {kRecordKindLinetype, 0, 1, 0, {}, {32766, 32767}},
        {kRecordKindLinetype, 0, 0, 0, {}, {32767, 32766}},
        {kRecordKindLinetype, 2, 1, 0, {}, {32766, 32767, 0, 1}},
        {kRecordKindLinetype, 2, 0, 1, {0, 32767}, {1, 32767, 32766}},
        {kRecordKindLayer, 0, 1, 0, {}, {}},
        {kRecordKindLayer, 0, 0, 1, {}, {}},
        {kRecordKindLayer, 3, 1, 0, {}, {0, 1, 2}},
        {kRecordKindLayer, 3, 0, 1, {0, 2}, {1}},
        {kRecordKindLayer, 2, 1, 1, {0, 1}, {}},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " count " << c.count << " start "
                                        << c.fromStart << " skip " << c.skipErased);
        std::vector<ObjectId> ids;
        SymbolTableImpl* table = nullptr;
        if (c.kind == kRecordKindBlock) {
            table = NewTable<ApiBlockTable>();
            // Slot 0 answers at the lower special position and slot 1 at the next one: -3 and -2
            // for blocks, 32766 and 32767 for linetypes.
            table->SetSpecialId(0, LooseRecord<ApiBlockRecord>(""));
            table->SetSpecialId(1, LooseRecord<ApiBlockRecord>(""));
            for (int i = 0; i < c.count; ++i)
                ids.push_back(AddRecord<ApiBlockRecord>(table, ("B" + std::to_string(i)).c_str()));
        } else if (c.kind == kRecordKindLinetype) {
            table = NewTable<ApiLinetypeTable>();
            table->SetSpecialId(0, LooseRecord<ApiLinetypeRecord>(""));
            table->SetSpecialId(1, LooseRecord<ApiLinetypeRecord>(""));
            for (int i = 0; i < c.count; ++i)
                ids.push_back(AddRecord<ApiLinetypeRecord>(table, ("T" + std::to_string(i)).c_str()));
        } else {
            table = NewTable<ApiLayerTable>();
            for (int i = 0; i < c.count; ++i)
                ids.push_back(AddRecord<ApiLayerRecord>(table, ("L" + std::to_string(i)).c_str()));
        }
        for (int position : c.erased) {
            ObjectId id = kNullObjectId;
            // The lookup also resolves special positions, which the cases that erase -3 and 32767
            // rely on. Erasing keeps a record's place in the array, so the positions still to be
            // erased do not shift.
            ASSERT_EQ(kStatusOk, table->TableRecordAt(position, &id));
            Erase(id);
        }
        // The count takes in the two special records and also the erased ones: three block records
        // with one erased still count 5.
        EXPECT_EQ(c.kind == kRecordKindLayer ? c.count : c.count + 2, table->SymbolTableCount());
        EXPECT_EQ(c.expected, Walk(table, c.fromStart, c.skipErased));
    }
}

TEST_F(SymbolTableWalk, PositionsOutsideTheTableAnswer24) {
    // With a single record, 0 is the sole valid position. The list covers both sides of it as well
    // as the special positions of block and linetype tables, which a layer table must refuse.
    SymbolTableImpl* table = NewTable<ApiLayerTable>();
    AddRecord<ApiLayerRecord>(table, "0");
    ObjectId id = kNullObjectId;
    // An ordinary table has no special positions.
    for (int position : {-4, -3, -2, -1, 1, 7, 32766, 32767})
        EXPECT_EQ(kStatusIndexOutOfRange, table->SymbolTableIdAtPosition(position, &id));
    SymbolTableImpl* linetypes = NewTable<ApiLinetypeTable>();
    for (int position : {-3, -2, 0, 32765})
        EXPECT_EQ(kStatusIndexOutOfRange, linetypes->SymbolTableIdAtPosition(position, &id));
    // A special position is valid for its kind even when no record has been set there; the answer
    // is then success with the null id, so a caller has to check the id as well as the status.
    EXPECT_EQ(kStatusOk, linetypes->SymbolTableIdAtPosition(32767, &id));
    EXPECT_EQ(kNullObjectId, id);
}

// A constructor cannot return a status, so the iterator reports through the pointer it is given.
// The variable starts at 0 so that the expected error can only come from the constructor.
TEST_F(SymbolTableWalk, AnIteratorWithoutTableAnswers15) {
    int status = 0;
    SymbolTableIteratorImpl iterator(&status, nullptr, 1, 0);
    EXPECT_EQ(kStatusNullArgument, status);
}

TEST_F(SymbolTableWalk, OpenCurrentHandsOutARecordOpenForWriteElsewhere) {
    SymbolTableImpl* table = NewTable<ApiLayerTable>();
    const ObjectId id = AddRecord<ApiLayerRecord>(table, "held");
    ApiTableRecord* held = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpenAsTableRecord(&held, id, kOpenForWrite, 0));
    int status = -1;
    SymbolTableIteratorImpl* it = table->TableNewIteratorImpl(&status, 1, 1);
    ASSERT_NE(nullptr, it);
    ApiTableRecord* record = nullptr;
    // The status says that the record is open for write elsewhere, yet the pointer is still filled
    // in with the object already open. The caller gets no open of its own here, so the record is
    // closed once, through the first holder.
    EXPECT_EQ(kStatusOpenForWrite, it->GetRecord(kOpenForRead, &record, 0));
    EXPECT_EQ(held, record);
    ASSERT_EQ(kStatusOk, it->Step(1, 1));
    // The record pointer still holds the earlier answer at this point, so the null checked below
    // shows that a finished iterator clears it.
    EXPECT_EQ(kStatusIteratorDone, it->GetRecord(kOpenForRead, &record, 0));
    EXPECT_EQ(nullptr, record);
    delete it;
    EXPECT_EQ(kStatusOk, ObjectClose(held));
}

// ---- Find and add ---------------------------------------------------------------------------------------

using SymbolTableFindAdd = SymbolTableWorld;

// Lookup ignores letter case but needs the whole name: \"WALLS\" finds \"Walls\", while \"wall\"
// does not. An empty key is an ordinary miss, whereas a null key gets a status of its own.
TEST_F(SymbolTableFindAdd, NamesAreFoundCaseFoldedOnceAndNotWhenErased) {
    ObjectId tableId = kNullObjectId;
    SymbolTableImpl* table = NewTable<ApiLayerTable>(&tableId);
    const ObjectId walls = AddRecord<ApiLayerRecord>(table, "Walls");
    const ObjectId doors = AddRecord<ApiLayerRecord>(table, "doors");

    struct Case {
        const char* key;
        int status;
        ObjectId id;
    };
    for (const Case& c :
         {Case{"Walls", kStatusOk, walls}, Case{"WALLS", kStatusOk, walls}, Case{"walls", kStatusOk, walls},
          Case{"DOORS", kStatusOk, doors}, Case{"wall", kStatusNameNotFound, kNullObjectId},
          Case{"", kStatusNameNotFound, kNullObjectId}, Case{nullptr, kStatusInvalidName, kNullObjectId}}) {
        SCOPED_TRACE(c.key ? c.key : "(null)");
        ObjectId id = kNullObjectId;
        EXPECT_EQ(c.status, table->TableFindRecord(c.key, &id, 0, 0));
        // The same search is repeated with the third argument set, and both forms must agree on
        // status and id.
        EXPECT_EQ(c.status, table->TableFindRecord(c.key, &id, 1, 0));
        EXPECT_EQ(c.id, id);
        // This form folds the reasons for a miss into 0, so a null key and an unknown name look
        // the same.
        EXPECT_EQ(c.status == kStatusOk ? 1 : 0, table->Has(c.key));
    }
    // The write open survives the search.
    EXPECT_NE(0, table->IsWriteOpen());

    // A duplicate in another spelling is refused and the table keeps one record.
    auto* again = new ApiLayerRecord();
    TableRecordImplOf(again)->SetName("wALLS");
    ObjectId id = kNullObjectId;
    // The refused record is still open and belongs to no table, which is why the very same object
    // can be offered again below.
    EXPECT_EQ(kStatusDuplicateRecordName, table->TableAddRecord(&id, again, 1, 0));
    EXPECT_EQ(2, table->Records().count);
    // Without the duplicate check it goes in.
    EXPECT_EQ(kStatusOk, table->TableAddRecord(&id, again, 0, 0));
    EXPECT_EQ(3, table->Records().count);
    ObjectClose(again);

    // An erased record is not found, and its name may be taken again.
    Erase(doors);
    EXPECT_EQ(kStatusNameNotFound, table->TableFindRecord("doors", &id, 0, 0));
    // Setting the last argument does not bring the erased record back either.
    EXPECT_EQ(kStatusNameNotFound, table->TableFindRecord("doors", &id, 0, 1));
    EXPECT_NE(kNullObjectId, AddRecord<ApiLayerRecord>(table, "Doors"));
    EXPECT_EQ(kStatusOk, table->TableFindRecord("doors", &id, 0, 0));
    // The new record gets an id of its own instead of taking over the id of the erased one with
    // the same name.
    EXPECT_NE(doors, id);
}

// Adding a record sets three things together: its id, its owner, which becomes the table, and its
// index, which becomes its place in the id array. The second record therefore carries index 1. The
// refusals further down must leave the array as it was.
TEST_F(SymbolTableFindAdd, AddGivesIdOwnerAndIndexAndChecksItsPreconditions) {
    ObjectId tableId = kNullObjectId;
    SymbolTableImpl* table = NewTable<ApiTextStyleTable>(&tableId);
    // Empty names are never duplicates.
    const ObjectId first = AddRecord<ApiTextStyleRecord>(table, "");
    const ObjectId second = AddRecord<ApiTextStyleRecord>(table, "");
    EXPECT_NE(first, second);
    ASSERT_EQ(2, table->Records().count);
    EXPECT_EQ(second, table->Records().ids[1]);
    ApiTableRecord* holder = nullptr;
    TableRecordImpl* record = OpenRecord<TableRecordImpl>(second, &holder);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(tableId, DbObjectGetOwnerId(record));
    EXPECT_EQ(1, record->IndexField());
    // The field and the function must agree; the function answers -1 for a record without an
    // owner, as the defaults test shows.
    EXPECT_EQ(1, TableRecordIndex(record));
    EXPECT_EQ(kRecordKindTextStyle, TableRecordKind(record));
    ObjectClose(holder);

    // A record already in the database keeps its id.
    auto* loose = new ApiTextStyleRecord();
    const ObjectId looseId = Add(loose);
    ObjectId id = kNullObjectId;
    EXPECT_EQ(kStatusOk, table->TableAddRecord(&id, loose, 1, 0));
    // Keeping the id matters because other objects may already refer to the record by it; the
    // table just takes the existing id into its array.
    EXPECT_EQ(looseId, id);
    ObjectClose(loose);

    // Must-have-id refuses a record without id; a table outside any database refuses with 124.
    auto* orphan = new ApiTextStyleRecord();
    // With the last argument set, the table does not give out an id itself but refuses. The record
    // stays with the test, which tries it on another table and then deletes it.
    EXPECT_EQ(kStatusNullId, table->TableAddRecord(&id, orphan, 1, 1));
    auto* outside = new ApiTextStyleTable();
    EXPECT_EQ(kStatusNoHandle, SymbolTableImplOf(outside)->TableAddRecord(&id, orphan, 1, 0));
    // The variable held the id of the earlier record, so the null here shows that a refusal does
    // not leave an old id behind.
    EXPECT_EQ(kNullObjectId, id);
    delete orphan;
    delete outside;
    // The two empty-named records and the one that already had an id make 3; neither refused call
    // added an entry.
    EXPECT_EQ(3, table->Records().count);
}

TEST_F(SymbolTableFindAdd, PublicOperationsOpenByNameAndAnswerTheKind) {
    SymbolTableImpl* table = NewTable<ApiDimStyleTable>();
    EXPECT_EQ(kRecordKindDimStyle, table->RecordKind());
    auto* style = new ApiDimStyleRecord();
    TableRecordImplOf(style)->SetName("Standard");
    ObjectId id = kNullObjectId;
    ASSERT_EQ(kStatusOk, table->AddWithId(&id, style));
    // The record is closed before it is opened by name below. That open gives back the same
    // object, not a copy, and needs a close of its own.
    ObjectClose(style);
    ApiTableRecord* record = nullptr;
    ASSERT_EQ(kStatusOk, table->GetRecord("standard", kOpenForRead, &record, 0));
    EXPECT_EQ(style, record);
    ObjectClose(record);
    EXPECT_EQ(kStatusNameNotFound, table->GetRecord("other", kOpenForRead, &record, 0));
    // The pointer held the previous record, so a failed open must have set it to null.
    EXPECT_EQ(nullptr, record);
    ObjectId found = kNullObjectId;
    EXPECT_EQ(kStatusOk, table->GetRecordId("STANDARD", &found, 0, 0));
    EXPECT_EQ(id, found);
}

// ---- Record fields ----------------------------------------------------------------------------------------

using SymbolTableRecordDefaults = SymbolTableWorld;

TEST_F(SymbolTableRecordDefaults, NewRecordsCarryTheirDefaults) {
    auto* layer = new ApiLayerRecord();
    auto* layerImpl = static_cast<LayerRecordImpl*>(TableRecordImplOf(layer));
    EXPECT_EQ(7, ColorValueGet(&layerImpl->color));
    // The index is -1 until a table takes the record in, because 0 would already be a valid
    // position.
    EXPECT_EQ(-1, layerImpl->IndexField());
    EXPECT_EQ(-1, TableRecordIndex(layerImpl));  // no owner
    delete layer;

    auto* viewport = new ApiViewportRecord();
    auto* vp = static_cast<ViewportRecordImpl*>(TableRecordImplOf(viewport));
    EXPECT_EQ(100, vp->zoomPercent);
    EXPECT_EQ(1, vp->flagsA[0]);
    EXPECT_EQ(1.0, vp->points[1].x);
    EXPECT_EQ(1.0, vp->view.direction.z);
    EXPECT_EQ(kViewDefaultLensLength, vp->view.lensLength);
    EXPECT_EQ(16, ViewRecordModeFlags(vp));
    delete viewport;

    auto* linetype = new ApiLinetypeRecord();
    auto* lt = static_cast<LinetypeRecordImpl*>(TableRecordImplOf(linetype));
    EXPECT_EQ(kModelUnsetReal, lt->patternLength);
    EXPECT_EQ('A', lt->alignment);
    delete linetype;

    auto* style = new ApiTextStyleRecord();
    EXPECT_EQ(kRealDefaultB, static_cast<TextStyleRecordImpl*>(TableRecordImplOf(style))->widthFactor);
    delete style;

    // Every kind binds through the factory to a record of its own kind, and every table kind too.
    std::vector<ApiObject*> records = {
        new ApiBlockRecord(),    new ApiLayerRecord(),         new ApiTextStyleRecord(),
        new ApiFourthRecord(),   new ApiLinetypeRecord(),      new ApiViewRecord(),
        new ApiUcsRecord(),      new ApiViewportRecord(),      new ApiAppIdRecord(),
        new ApiDimStyleRecord(), new ApiViewportNumberRecord()};
    // Both lists are in the order of the kind numbers, since the loop below takes the element at
    // kind - 1. A new kind has to go into both at its own place.
    std::vector<ApiObject*> tables = {
        new ApiBlockTable(),    new ApiLayerTable(),    new ApiTextStyleTable(),     new ApiFourthTable(),
        new ApiLinetypeTable(), new ApiViewTable(),     new ApiUcsTable(),           new ApiViewportTable(),
        new ApiAppIdTable(),    new ApiDimStyleTable(), new ApiViewportNumberTable()};
    for (int kind = 1; kind <= kRecordKindCount; ++kind) {
        SCOPED_TRACE(kind);
        TableRecordImpl* record = TableRecordImplOf(records[kind - 1]);
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(kind, TableRecordKind(record));
        SymbolTableImpl* table = SymbolTableImplOf(tables[kind - 1]);
        ASSERT_NE(nullptr, table);
        EXPECT_EQ(kind, table->RecordKind());
        // The two view-based tables have no fixed name and answer null, so the name must not be
        // compared as a string for them.
        const bool viewBase = kind == kRecordKindView || kind == kRecordKindViewport;
        EXPECT_EQ(viewBase, table->Name() == nullptr);
        if (!viewBase) {
            EXPECT_STREQ(SymbolTableFixedName(kind), table->Name());
        }
        // The implementation must report the same class as the public object it was made for, so
        // both sides identify a record in the same way.
        EXPECT_EQ(records[kind - 1]->ClassDesc(), record->ClassDesc());
    }
    // None of these objects was added to a database, so the test deletes them itself.
    for (ApiObject* object : records) delete object;
    for (ApiObject* object : tables) delete object;
}

// A name that is just *U, *D or *X gets the record's index appended when it is asked for: \"*D\"
// at index 1 reads as \"*D1\". Other names come back unchanged, so \"PLAIN\" at index 3 gets no
// number.
TEST_F(SymbolTableRecordDefaults, SpecialBlockNamesEndInTheRecordIndex) {
    SymbolTableImpl* table = NewTable<ApiBlockTable>();
    std::vector<ObjectId> ids;
    const char* names[] = {"*U", "*D", "*X", "PLAIN"};
    for (const char* name : names) ids.push_back(AddRecord<ApiBlockRecord>(table, name));
    const char* expected[] = {"*U0", "*D1", "*X2", "PLAIN"};
    for (std::size_t i = 0; i < ids.size(); ++i) {
        ApiTableRecord* holder = nullptr;
        TableRecordImpl* record = OpenRecord<TableRecordImpl>(ids[i], &holder);
        char* name = nullptr;
        ASSERT_EQ(kStatusOk, ApiTableRecordGetName(holder, &name));
        EXPECT_STREQ(expected[i], name);
        // The getter hands out an allocated string that the caller has to free, and with this
        // allocator's own function.
        MemFree(name);
        (void)record;
        ObjectClose(holder);
    }
}

// ---- Binary reads -------------------------------------------------------------------------------------

// A memory filer that answers another filer kind.
class KindFiler : public MemoryFiler {
public:
    // The storage stays that of the memory filer and just the reported kind changes, so the
    // readers can be led through their kind-dependent branches without another medium.
    explicit KindFiler(FilerKind kind) : kind_(kind) {}
    FilerKind Kind() const override { return kind_; }

private:
    FilerKind kind_;
};

// Writes the common record part in read order.
void WriteCommon(TableRecordImpl* source, FilerBase* filer, const char* name, std::int16_t value,
                 ObjectId dep) {
    // The source object serves for the header alone; all later fields are written by hand, so the
    // test fixes the stream order independently of the records' own code. The matching checks are
    // in the common expectations further down.
    ASSERT_EQ(kStatusOk, DbObjectWriteHeader(source, filer));
    filer->WriteString(name);
    filer->WriteBool(true);
    // The value goes out in 16 bits and is checked against a wider field, so a negative one such
    // as -2 has to keep its sign.
    filer->WriteInt16(value);
    filer->WriteBool(true);
    filer->WriteHardPointerId(dep);
}

// Flags, bytes and shorts alternate in the stream but end up in one array per type. Flags 0 to 10
// come first, then bytes 0 and 1, flags 11 and 12, bytes 2 to 4, flag 13 and bytes 5 to 8. The
// seed makes neighbours differ, so a swapped or shifted read shows: with seed 3 the first flag is
// false, the first byte 4 and the first short -3.
void WriteDimVars(FilerBase* filer, int seed) {
    for (int i = 0; i < 11; ++i) filer->WriteBool((i + seed) % 2 == 0);
    filer->WriteByte(static_cast<std::uint8_t>(seed + 1));
    filer->WriteByte(static_cast<std::uint8_t>(seed + 2));
    filer->WriteBool(true);
    filer->WriteBool(false);
    for (int i = 0; i < 3; ++i) filer->WriteByte(static_cast<std::uint8_t>(seed + 3 + i));
    filer->WriteBool(true);
    for (int i = 0; i < 4; ++i) filer->WriteByte(static_cast<std::uint8_t>(seed + 6 + i));
    for (int i = 0; i < 6; ++i) filer->WriteInt16(static_cast<std::int16_t>(-seed - i));
    filer->WriteHardPointerId(static_cast<ObjectId>(0x51 + seed));
    for (int i = 0; i < 17; ++i) filer->WriteDouble(seed + i * 0.5);
    for (int i = 0; i < 5; ++i) filer->WriteString(("text" + std::to_string(seed + i)).c_str());
    // Colours travel as 16-bit values and are read back through the colour accessor; seed 3 gives
    // 13, 14 and 15.
    for (int i = 0; i < 3; ++i) filer->WriteInt16(static_cast<std::int16_t>(seed + 10 + i));
}

// This mirrors the writer above, so a change to the order or formula of one has to be made in the
// other.
void ExpectDimVars(const DimVars& d, int seed) {
    for (int i = 0; i < 11; ++i) EXPECT_EQ((i + seed) % 2 == 0 ? 1 : 0, d.flags[i]) << i;
    EXPECT_EQ(seed + 1, d.bytes[0]);
    EXPECT_EQ(seed + 2, d.bytes[1]);
    EXPECT_EQ(1, d.flags[11]);
    EXPECT_EQ(0, d.flags[12]);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(seed + 3 + i, d.bytes[2 + i]);
    EXPECT_EQ(1, d.flags[13]);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(seed + 6 + i, d.bytes[5 + i]);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(-seed - i, d.shorts[i]);
    EXPECT_EQ(static_cast<ObjectId>(0x51 + seed), d.textStyleId);
    for (int i = 0; i < 17; ++i) EXPECT_EQ(seed + i * 0.5, d.reals[i]);
    for (int i = 0; i < 5; ++i) EXPECT_STREQ(("text" + std::to_string(seed + i)).c_str(), d.texts[i]);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(seed + 10 + i, ColorValueGet(&d.colors[i]));
}

void ExpectCommon(TableRecordImpl* record, const char* name, std::int32_t value, ObjectId dep) {
    EXPECT_STREQ(name, record->NameField());
    EXPECT_EQ(1, record->referenced);
    EXPECT_EQ(value, record->value);
    EXPECT_EQ(1, record->dependent);
    EXPECT_EQ(dep, record->dependencyBlockId);
}

using SymbolTableRecordRead = SymbolTableWorld;

// The first and last entity ids are present unless the record is an external reference, but an
// undo snapshot carries them even then. The full-state kind adds one more integer at the end. A
// reader that picks the wrong branch loses its place in the stream, and the fields after it come
// out wrong.
TEST_F(SymbolTableRecordRead, BlockRecordIdsFollowTheFilerKindAndItsFlags) {
    struct Case {
        FilerKind kind;
        bool externalReference;
        bool containerRead;
    };
    for (const Case& c : {Case{kFilerKindMemory, false, true}, Case{kFilerKindMemory, true, false},
                          Case{kFilerKindUndoSnapshot, true, true}, Case{kFilerKindFullState, false, true},
                          Case{kFilerKindFullState, true, false}}) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " xref " << c.externalReference);
        auto* source = new ApiBlockRecord();
        KindFiler filer(c.kind);
        WriteCommon(TableRecordImplOf(source), &filer, "*U", -2, 0x77);
        filer.WriteBool(false);
        filer.WriteBool(true);
        filer.WriteBool(c.externalReference);
        filer.WriteBool(false);
        // Ids: with kind 5 the raw token, otherwise a hard-owner id (a token in a memory filer too).
        filer.WriteInt32(0x101);
        // The writer leaves the two ids out altogether instead of writing nulls, so the end id
        // then follows the begin id directly.
        if (c.containerRead) {
            filer.WriteInt32(0x102);
            filer.WriteInt32(0x103);
        }
        filer.WriteInt32(0x104);
        filer.WritePoint3(Point3{1.5, -2.0, 3.25});
        filer.WriteString("path/to.dfd");
        if (c.kind == kFilerKindFullState) filer.WriteInt32(4242);
        // Reading this value back at the end proves that the record took exactly its own data,
        // neither less nor more.
        filer.WriteInt32(0x5A5A);  // a sentinel after the record
        ASSERT_EQ(kStatusOk, filer.Status());

        auto* target = new ApiBlockRecord();
        auto* block = static_cast<BlockRecordImpl*>(TableRecordImplOf(target));
        // These ids are filled with other values first, so the zeros expected for an external
        // reference prove that the read clears them and does not just skip them.
        block->firstEntityId = 0x999;
        block->lastEntityId = 0x998;
        ASSERT_EQ(kStatusOk, filer.Rewind());
        ASSERT_EQ(kStatusOk, block->ReadBinary(&filer));
        ExpectCommon(block, "*U", -2, 0x77);
        EXPECT_EQ(0, block->flags[0]);
        EXPECT_EQ(1, block->flags[1]);
        EXPECT_EQ(c.externalReference ? 1 : 0, block->flags[2]);
        EXPECT_EQ(0x101u, block->beginId);
        EXPECT_EQ(c.containerRead ? 0x102u : 0u, block->firstEntityId);
        EXPECT_EQ(c.containerRead ? 0x103u : 0u, block->lastEntityId);
        EXPECT_EQ(0x104u, block->endId);
        EXPECT_EQ(-2.0, block->basePoint.y);
        EXPECT_STREQ("path/to.dfd", block->text);
        // The field stays 0 for the kinds whose stream does not carry it.
        EXPECT_EQ(c.kind == kFilerKindFullState ? 4242 : 0, block->lastWord);
        std::int32_t after = 0;
        filer.ReadInt32(&after);
        EXPECT_EQ(0x5A5A, after);
        delete source;
        delete target;
    }
}

// Five records lie back to back in one filer and are read in the same order. Each read starts
// where the one before it stopped, so a reader that takes too much or too little upsets the
// records after it too. The source objects serve only to write the headers.
TEST_F(SymbolTableRecordRead, EachKindReadsItsFieldsInOrder) {
    MemoryFiler filer;
    // Layer.
    auto* layerSource = new ApiLayerRecord();
    WriteCommon(TableRecordImplOf(layerSource), &filer, "Walls", 300, 0x11);
    for (bool b : {true, false, true, true}) filer.WriteBool(b);
    filer.WriteInt16(5);
    filer.WriteHardPointerId(0x22);
    // Text style.
    auto* styleSource = new ApiTextStyleRecord();
    WriteCommon(TableRecordImplOf(styleSource), &filer, "Notes", 1, 0);
    filer.WriteBool(false);
    filer.WriteBool(true);
    for (double d : {2.5, 0.8, 0.25}) filer.WriteDouble(d);
    filer.WriteByte(4);
    filer.WriteDouble(3.5);
    filer.WriteString("notes.dff");
    filer.WriteString("big.dff");
    // Application id.
    auto* appSource = new ApiAppIdRecord();
    WriteCommon(TableRecordImplOf(appSource), &filer, "APP", 0, 0);
    // A single byte in the stream fills a field called a word in the record; the dimension style
    // below does the same with a bool after its variables.
    filer.WriteByte(9);
    // Dimension style.
    auto* dimSource = new ApiDimStyleRecord();
    WriteCommon(TableRecordImplOf(dimSource), &filer, "DIM", 0, 0);
    WriteDimVars(&filer, 3);
    filer.WriteBool(true);
    // Viewport.
    auto* vpSource = new ApiViewportRecord();
    WriteCommon(TableRecordImplOf(vpSource), &filer, "*ACTIVE", 0, 0);
    // The height comes before the width. After them come a 2D point, the target, the direction and
    // four reals, of which the second is the lens length and the last the back clip.
    filer.WriteDouble(4.0);
    filer.WriteDouble(6.0);
    filer.WritePoint2(Point2{1, 2});
    filer.WritePoint3(Point3{3, 4, 5});
    filer.WritePoint3(Point3{0, 1, 0});
    for (double d : {0.1, 35.0, 0.2, 0.3}) filer.WriteDouble(d);
    for (bool b : {true, false, true, false}) filer.WriteBool(b);
    filer.WritePoint2(Point2{0.1, 0.2});
    filer.WritePoint2(Point2{0.9, 0.8});
    filer.WriteBool(true);
    filer.WriteUInt16(77);
    // The first of these four bools is read into a flag array and the last two into a word array,
    // as 0 and 1. The pair written after the next point likewise starts the second word array,
    // followed by the 16-bit 250 as its third element.
    for (bool b : {true, true, false, true}) filer.WriteBool(b);
    filer.WritePoint2(Point2{10, 10});
    filer.WriteBool(false);
    filer.WriteBool(false);
    filer.WriteUInt16(250);
    filer.WriteDouble(0.75);
    filer.WritePoint2(Point2{-1, -2});
    filer.WritePoint2(Point2{0.5, 0.5});
    ASSERT_EQ(kStatusOk, filer.Status());
    ASSERT_EQ(kStatusOk, filer.Rewind());

    auto* layer = new ApiLayerRecord();
    auto* l = static_cast<LayerRecordImpl*>(TableRecordImplOf(layer));
    // The reads below must keep the order of the writes above, because the filer is rewound just
    // once.
    ASSERT_EQ(kStatusOk, l->ReadBinary(&filer));
    ExpectCommon(l, "Walls", 300, 0x11);
    EXPECT_EQ(1, l->flags[0]);
    EXPECT_EQ(0, l->flags[1]);
    EXPECT_EQ(5, ColorValueGet(&l->color));
    EXPECT_EQ(0x22u, l->linetypeId);

    auto* style = new ApiTextStyleRecord();
    auto* s = static_cast<TextStyleRecordImpl*>(TableRecordImplOf(style));
    ASSERT_EQ(kStatusOk, s->ReadBinary(&filer));
    ExpectCommon(s, "Notes", 1, 0);
    EXPECT_EQ(1, s->flags[1]);
    EXPECT_EQ(2.5, s->fixedHeight);
    EXPECT_EQ(0.8, s->widthFactor);
    EXPECT_EQ(0.25, s->obliqueAngle);
    EXPECT_EQ(4, s->flagWord);
    EXPECT_EQ(3.5, s->lastHeight);
    EXPECT_STREQ("notes.dff", s->fontFile);
    EXPECT_STREQ("big.dff", s->bigFontFile);

    auto* app = new ApiAppIdRecord();
    auto* a = static_cast<AppIdRecordImpl*>(TableRecordImplOf(app));
    ASSERT_EQ(kStatusOk, a->ReadBinary(&filer));
    EXPECT_EQ(9, a->word);

    auto* dim = new ApiDimStyleRecord();
    auto* d = static_cast<DimStyleRecordImpl*>(TableRecordImplOf(dim));
    ASSERT_EQ(kStatusOk, d->ReadBinary(&filer));
    ExpectDimVars(d->dimVars, 3);
    EXPECT_EQ(1, d->word);

    auto* vp = new ApiViewportRecord();
    auto* v = static_cast<ViewportRecordImpl*>(TableRecordImplOf(vp));
    ASSERT_EQ(kStatusOk, v->ReadBinary(&filer));
    EXPECT_EQ(4.0, v->view.height);
    EXPECT_EQ(6.0, v->view.width);
    EXPECT_EQ(5.0, v->view.target.z);
    EXPECT_EQ(1.0, v->view.direction.y);
    EXPECT_EQ(35.0, v->view.lensLength);
    EXPECT_EQ(0.3, v->view.backClip);
    // The mode bools become bits, the first one the lowest: true, false, true gives 1 + 4 = 5. The
    // mask keeps other mode bits out of the comparison.
    EXPECT_EQ(5, ViewRecordModeFlags(v) & 7);
    EXPECT_EQ(0.9, v->points[1].x);
    EXPECT_EQ(1, v->word);
    EXPECT_EQ(77, v->zoomPercent);
    EXPECT_EQ(1, v->flagsA[0]);
    EXPECT_EQ(0, v->wordsA[0]);
    EXPECT_EQ(1, v->wordsA[1]);
    EXPECT_EQ(10.0, v->points[2].y);
    EXPECT_EQ(0, v->wordsB[0]);
    EXPECT_EQ(250, v->wordsB[2]);
    EXPECT_EQ(0.75, v->real);
    EXPECT_EQ(-2.0, v->points[3].y);
    EXPECT_EQ(0.5, v->points[4].x);

    // Sources and targets alike were never added to a database, so they are deleted here.
    for (ApiObject* o : std::vector<ApiObject*>{layerSource, styleSource, appSource, dimSource, vpSource,
                                                layer, style, app, dim, vp})
        delete o;
}

// The base serves as pattern length and as length of the first dash, and each further dash is one
// longer. Successive records with different bases can thus be told apart: base 5 gives dashes of 5
// and 6. The dash count is one byte in the stream, directly before the dashes.
void WriteLinetype(FilerBase* filer, TableRecordImpl* source, int dashes, double base) {
    WriteCommon(source, filer, "DASHED", 0, 0);
    filer->WriteString("__ __ __");
    filer->WriteDouble(base);
    filer->WriteByte('A');
    filer->WriteByte(static_cast<std::uint8_t>(dashes));
    for (int i = 0; i < dashes; ++i) {
        filer->WriteDouble(base + i);
        filer->WriteHardPointerId(static_cast<ObjectId>(0x40 + i));
        filer->WriteInt16(static_cast<std::int16_t>(i));
        filer->WritePoint2(Point2{base, -base});
        filer->WriteDouble(2.0);
        filer->WriteDouble(0.5);
        filer->WriteInt16(static_cast<std::int16_t>(i % 2 ? 4 : 0));
    }
    std::uint8_t area[kLinetypeTextAreaSize] = {};
    // The length is given as 5 because the text contains a zero byte, at which a string copy would
    // stop. The area always goes out at its full fixed size, with zeros after the text.
    std::memcpy(area, "AB\0CD", 5);
    filer->WriteBytes(area, sizeof area);
}

TEST_F(SymbolTableRecordRead, LinetypeKeepsItsDashArrayWhenTheCountStays) {
    auto* source = new ApiLinetypeRecord();
    auto* target = new ApiLinetypeRecord();
    auto* lt = static_cast<LinetypeRecordImpl*>(TableRecordImplOf(target));
    MemoryFiler filer;
    WriteLinetype(&filer, TableRecordImplOf(source), 2, 1.0);
    WriteLinetype(&filer, TableRecordImplOf(source), 2, 5.0);
    WriteLinetype(&filer, TableRecordImplOf(source), 3, 9.0);
    ASSERT_EQ(kStatusOk, filer.Rewind());

    ASSERT_EQ(kStatusOk, LinetypeRecordReadBinary(lt, &filer));
    ASSERT_EQ(2, lt->dashCount);
    // This pointer is kept to compare with after the second read. It must not be used after the
    // third, where the dash count changes and the array may be replaced.
    const LinetypeDash* first = lt->dashes;
    EXPECT_STREQ("__ __ __", lt->description);
    EXPECT_EQ(2.0, lt->dashes[1].length);
    EXPECT_EQ(0x41u, lt->dashes[1].textStyleId);
    EXPECT_EQ(4, lt->dashes[1].flags);
    EXPECT_EQ(-1.0, lt->dashes[0].offset.y);
    // The letter stands behind the zero byte, so finding it shows that the area is read as raw
    // bytes and not as a string.
    EXPECT_EQ('C', lt->textArea[3]);

    ASSERT_EQ(kStatusOk, LinetypeRecordReadBinary(lt, &filer));
    EXPECT_EQ(first, lt->dashes);  // same count: the array is kept and overwritten
    EXPECT_EQ(6.0, lt->dashes[1].length);

    ASSERT_EQ(kStatusOk, LinetypeRecordReadBinary(lt, &filer));
    ASSERT_EQ(3, lt->dashCount);
    // Dash 2 of the third record is 9 + 2 = 11; this element did not exist in the two-dash array.
    EXPECT_EQ(11.0, lt->dashes[2].length);
    EXPECT_EQ(9.0, lt->patternLength);
    delete source;
    delete target;
}

TEST_F(SymbolTableRecordRead, TablesReadTheirIdsAndSpecialIds) {
    auto* source = new ApiLinetypeTable();
    MemoryFiler filer;
    ASSERT_EQ(kStatusOk, DbObjectWriteHeader(ObjectImpl(source), &filer));
    // The stored count covers the null id as well. The reader has to take three ids from the
    // stream but keeps two, so 0x33 moves up from place 2 to place 1. The special ids follow
    // outside this count.
    filer.WriteInt32(3);
    filer.WriteSoftOwnerId(0x31);
    filer.WriteSoftOwnerId(kNullObjectId);  // skipped
    filer.WriteSoftOwnerId(0x33);
    filer.WriteHardOwnerId(0x34);
    filer.WriteHardOwnerId(0x35);
    ASSERT_EQ(kStatusOk, filer.Rewind());
    auto* target = new ApiLinetypeTable();
    SymbolTableImpl* table = SymbolTableImplOf(target);
    ASSERT_EQ(kStatusOk, table->ReadBinary(&filer));
    ASSERT_EQ(2, table->Records().count);
    EXPECT_EQ(0x33u, table->Records().ids[1]);
    EXPECT_EQ(0x34u, table->SpecialId(0));
    EXPECT_EQ(0x35u, table->SpecialId(1));
    delete source;
    delete target;
}

// ---- Legacy bridge ----------------------------------------------------------------------------------

using SymbolTableLegacy = SymbolTableWorld;

// The lookups run both ways, from a legacy index to an id and from an id back to its index, and
// both must use the same special numbers. No ordinary record is added, so the answers come from
// the special slots alone.
TEST_F(SymbolTableLegacy, SpecialRecordsAnswerTheirLegacyIndexes) {
    SymbolTableImpl* blocks = NewTable<ApiBlockTable>();
    const ObjectId model = LooseRecord<ApiBlockRecord>(kBlockModelSpaceName);
    const ObjectId paper = LooseRecord<ApiBlockRecord>(kBlockPaperSpaceName);
    blocks->SetSpecialId(0, model);
    blocks->SetSpecialId(1, paper);
    ObjectId id = kNullObjectId;
    // The array is empty: the space block records still answer at -3 and -2.
    ASSERT_EQ(kStatusOk, BlockTableRecordIdAt(blocks, kBlockPositionPaperSpace, &id));
    EXPECT_EQ(paper, id);
    ASSERT_EQ(kStatusOk, BlockTableRecordIdAt(blocks, kBlockPositionModelSpace, &id));
    EXPECT_EQ(model, id);
    // Index 0 is out of range because the array is empty, and the two high numbers because they
    // belong to linetype tables.
    for (int index : {0, 32766, 32767})
        EXPECT_EQ(kStatusIndexOutOfRange, BlockTableRecordIdAt(blocks, index, &id));
    int index = 0;
    ASSERT_EQ(kStatusOk, blocks->TableIndexOfRecordId(model, &index));
    EXPECT_EQ(-3, index);
    ASSERT_EQ(kStatusOk, blocks->TableIndexOfRecordId(paper, &index));
    EXPECT_EQ(-2, index);
    EXPECT_EQ(kStatusIdNotInTable, blocks->TableIndexOfRecordId(kNullObjectId, &index));
    // A miss also sets the index to -1, so the position found just before does not linger.
    EXPECT_EQ(-1, index);
    // The linetype table's special records stand at 32766 (by-block) and 32767 (by-layer).
    SymbolTableImpl* linetypes = NewTable<ApiLinetypeTable>();
    const ObjectId byBlock = LooseRecord<ApiLinetypeRecord>("");
    const ObjectId byLayer = LooseRecord<ApiLinetypeRecord>("");
    linetypes->SetSpecialId(0, byBlock);
    linetypes->SetSpecialId(1, byLayer);
    ASSERT_EQ(kStatusOk, linetypes->SymbolTableRecordIdAt(kLinetypePositionByLayer, &id));
    EXPECT_EQ(byLayer, id);
    ASSERT_EQ(kStatusOk, linetypes->SymbolTablePositionOf(byBlock, &index));
    EXPECT_EQ(32766, index);
    // The id exists in the database but belongs to the block table, so the linetype table does not
    // know it.
    EXPECT_EQ(kStatusIdNotInTable, linetypes->SymbolTablePositionOf(model, &index));
    // A layer table has no special indexes.
    SymbolTableImpl* layers = NewTable<ApiLayerTable>();
    EXPECT_EQ(kStatusIndexOutOfRange, layers->SymbolTableRecordIdAt(kLegacyIndexSecondSpecial, &id));
}

TEST_F(SymbolTableLegacy, IndexOfIdCachesTheLastTwoPairsOfTheCachedKinds) {
    ObjectId tableId = kNullObjectId;
    SymbolTableImpl* layers = NewTable<ApiLayerTable>(&tableId);
    const ObjectId a = AddRecord<ApiLayerRecord>(layers, "A");
    const ObjectId b = AddRecord<ApiLayerRecord>(layers, "B");
    // The table is still open for write from its creation, and the lookup below is given just a
    // record id, so it has to reach the table on its own.
    ASSERT_EQ(kStatusOk, ObjectClose(layers->PublicObject()));

    int index = 5;
    // A null id is a success, not an error. It answers -1 for ordinary kinds and 0 for the one
    // kind that wants it, and it leaves the cache untouched, as the check below shows.
    EXPECT_EQ(kStatusOk, TableIndexOfId(&index, kNullObjectId, kLegacyKindLayer));
    EXPECT_EQ(-1, index);
    EXPECT_EQ(kStatusOk, TableIndexOfId(&index, kNullObjectId, kLegacyKindNullZero));
    EXPECT_EQ(0, index);
    const LegacyIndexCache* cache = LegacyIndexCacheOf(kLegacyKindLayer);
    EXPECT_EQ(-1, cache->index);

    ASSERT_EQ(kStatusOk, TableIndexOfId(&index, a, kLegacyKindLayer));
    EXPECT_EQ(0, index);
    ASSERT_EQ(kStatusOk, TableIndexOfId(&index, b, kLegacyKindLayer));
    EXPECT_EQ(1, index);
    // The second lookup moves the first pair into the previous slot, so both stay at hand: B at 1
    // is current and A at 0 previous. A third new id would push A out.
    EXPECT_EQ(b, cache->id);
    EXPECT_EQ(1, cache->index);
    EXPECT_EQ(a, cache->previousId);
    EXPECT_EQ(0, cache->previousIndex);
    // Another kind caches nothing.
    ASSERT_EQ(kStatusOk, TableIndexOfId(&index, a, 26));
    // Had the lookup of A been cached here, A would now be the current pair.
    EXPECT_EQ(b, cache->id);
    EXPECT_EQ(-1, LegacyIndexCacheOf(kLegacyKindBlock)->index);
}

// After reindexing, each record's stored index equals its place in the table's array again. The
// cache of that kind has to be emptied as well, since its pairs may hold the old numbers.
TEST_F(SymbolTableLegacy, ReindexGivesEveryRecordItsPosition) {
    SymbolTableImpl* layers = NewTable<ApiLayerTable>();
    std::vector<ObjectId> ids;
    for (const char* name : {"0", "A", "B", "C"}) ids.push_back(AddRecord<ApiLayerRecord>(layers, name));
    // Scrambled cached indexes, and a cache entry that must go.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        ApiTableRecord* holder = nullptr;
        // The records get 40, 39, 38 and 37, none of which is a valid position here, so a record
        // left out of the reindexing would show.
        OpenRecord<TableRecordImpl>(ids[i], &holder)->CacheIndex(static_cast<std::int16_t>(40 - i));
        ObjectClose(holder);
    }
    LegacyIndexCacheOf(kLegacyKindLayer)->index = 3;
    // The teardown clears this again before it deletes the database.
    CurrentDatabaseWrapperSet(database_);
    EXPECT_EQ(kStatusOk, SymbolTableReindex(layers));
    for (std::size_t i = 0; i < ids.size(); ++i) {
        ApiTableRecord* holder = nullptr;
        EXPECT_EQ(static_cast<int>(i), OpenRecord<TableRecordImpl>(ids[i], &holder)->IndexField());
        ObjectClose(holder);
    }
    EXPECT_EQ(-1, LegacyIndexCacheOf(kLegacyKindLayer)->index);
}

// Legacy entries refer to other records by index where the records hold ids. Each referenced table
// therefore gets another record first, so that the wanted one has index 1 and cannot be mistaken
// for a zeroed field.
TEST_F(SymbolTableLegacy, RecordsConvertToLegacyEntries) {
    SymbolTableImpl* linetypes = NewTable<ApiLinetypeTable>();
    SymbolTableImpl* styles = NewTable<ApiTextStyleTable>();
    SymbolTableImpl* layers = NewTable<ApiLayerTable>();
    AddRecord<ApiTextStyleRecord>(styles, "STANDARD");
    const ObjectId textStyle = AddRecord<ApiTextStyleRecord>(styles, "NOTES");
    AddRecord<ApiLinetypeRecord>(linetypes, "CONTINUOUS");
    const ObjectId dashed = AddRecord<ApiLinetypeRecord>(linetypes, "DASHED");
    const ObjectId walls = AddRecord<ApiLayerRecord>(layers, "Walls");

    ApiTableRecord* holder = nullptr;
    auto* layer = OpenRecord<LayerRecordImpl>(walls, &holder, kOpenForWrite);
    layer->flags[0] = 1;  // frozen
    layer->flags[1] = 1;  // off
    layer->flags[3] = 1;  // locked
    layer->referenced = 1;
    layer->color.Set(5);
    layer->linetypeId = dashed;
    LegacyTableEntry entry{};
    LayerRecordToLegacy(layer, &entry);
    EXPECT_STREQ("Walls", entry.name);
    // Referenced gives 0x40, frozen 0x01 and locked 0x04, together 0x45. Being off has no bit
    // here; it makes the colour negative instead, so colour 5 becomes -5.
    EXPECT_EQ(0x40 | 0x01 | 0x04, entry.flags);
    EXPECT_EQ(-5, entry.colorIndex);
    EXPECT_EQ(1, entry.linetypeIndex);
    // The layer has no dependency block, and a null id turns into index -1.
    EXPECT_EQ(-1, entry.dependencyIndex);
    layer->dependent = 1;
    // This function gives the bits common to all records, 0x40 for referenced and 0x10 for
    // dependent, without the layer's own frozen and locked bits.
    EXPECT_EQ(0x50, TableRecordLegacyFlags(layer));
    ObjectClose(holder);

    auto* linetype = OpenRecord<LinetypeRecordImpl>(dashed, &holder, kOpenForWrite);
    linetype->dashCount = 2;
    // The array comes from the shared allocator because the record takes it over. Each element has
    // to be initialised before its fields are used; the initialiser returns the dash, so a length
    // can be set in the same statement.
    linetype->dashes = static_cast<LinetypeDash*>(MemAlloc(2 * sizeof(LinetypeDash)));
    LinetypeDashInit(&linetype->dashes[0])->length = 0.5;
    LinetypeDashInit(&linetype->dashes[1])->length = -0.25;
    linetype->dashes[1].flags = 2;
    linetype->dashes[1].textStyleId = textStyle;
    linetype->dashes[1].scale = 3.0;
    linetype->dashes[1].shapeNumber = 12;
    StringHolderAssign("dashes", &linetype->description);
    LinetypeRecordToLegacy(linetype, &entry);
    EXPECT_STREQ("DASHED", entry.name);
    EXPECT_STREQ("dashes", entry.description);
    EXPECT_EQ(2, entry.dashCount);
    // Dash 0 keeps its initial values and answers style index 0 with the default scale. Dash 1 has
    // flags and a style set, so its style id is turned into an index and its shape number and
    // scale are carried over.
    EXPECT_EQ(0, entry.dashStyleIndex[0]);
    EXPECT_EQ(kLegacyDashDefaultScale, entry.dashScale[0]);
    EXPECT_EQ(1, entry.dashStyleIndex[1]);
    EXPECT_EQ(12, entry.dashShape[1]);
    EXPECT_EQ(3.0, entry.dashScale[1]);
    EXPECT_EQ(-0.25, entry.dashLength[1]);
    EXPECT_EQ(2, entry.dashFlags[1]);
    ObjectClose(holder);

    // The fetch through a legacy handle: the table is opened for read, so it must be closed here.
    ObjectId layersId = ObjectIdFromNode(layers->Node());
    ASSERT_EQ(kStatusOk, ObjectClose(layers->PublicObject()));
    LegacyTableHandle handle{layersId};
    LegacyTableEntry fetched{};
    EXPECT_EQ(kStatusOk, LegacyTableFetch(&handle, 0, &fetched));
    EXPECT_STREQ("Walls", fetched.name);
    EXPECT_EQ(-5, fetched.colorIndex);
    // The table holds a single layer, so index 1 is already one past the end.
    EXPECT_EQ(kStatusIndexOutOfRange, LegacyTableFetch(&handle, 1, &fetched));
    *LegacyTableSecondHandle() = handle;
    // This form takes neither handle nor entry but uses a shared pair of them. The handle is set
    // to null again at the end so that later tests do not find an id from a deleted database.
    EXPECT_EQ(kStatusOk, LegacyTableFetchSecond(0));
    EXPECT_STREQ("Walls", LegacyTableSecondEntry()->name);
    *LegacyTableSecondHandle() = LegacyTableHandle{kNullObjectId};
}

// Flag i becomes bit i: flags 0, 3 and 7 give 1 + 8 + 128 = 0x89, and the second field keeps the
// low four bits, 0x09. The name is longer than the entry can hold and is cut to 64 characters plus
// the terminator.
TEST_F(SymbolTableLegacy, FlaggedRecordsPackTheirEightFlags) {
    auto* fourth = new ApiFourthRecord();
    auto* record = static_cast<FourthRecordImpl*>(TableRecordImplOf(fourth));
    ASSERT_EQ(kStatusOk,
              record->SetName("A-very-long-name-that-goes-on-and-on-beyond-sixty-four-characters-in-all"));
    for (int i : {0, 3, 7}) record->flags[i] = 1;
    record->reals[1] = 2.5;
    record->shorts[0] = 4;
    record->words[0] = 9;
    record->words[1] = 123456;
    LegacyTableEntry entry{};
    FlaggedRecordToLegacy(record, &entry);
    EXPECT_EQ(64u, std::strlen(entry.name));
    EXPECT_EQ(0x89, entry.flagByte);
    EXPECT_EQ(0x09, entry.flagNibble);
    EXPECT_EQ(2.5, entry.reals[1]);
    EXPECT_EQ(4, entry.shorts[0]);
    // The first word goes into the third short of the entry, while the second keeps its full
    // width, which 123456 needs because it does not fit in 16 bits.
    EXPECT_EQ(9, entry.shorts[2]);
    EXPECT_EQ(123456, entry.word);
    delete fourth;
}

TEST_F(SymbolTableLegacy, AFetchWithoutHandleIsFatal) {
    LegacyTableEntry entry{};
    // A null handle ends the process with code 1 instead of returning a status, so callers cannot
    // recover from it. The call runs in a child process, which keeps the test run alive.
    EXPECT_EXIT(LegacyTableFetch(nullptr, 0, &entry), testing::ExitedWithCode(1), "");
}

}  // namespace symbol_table_test
}  // namespace drafter
