// Tests of the entity base in a database with real layer and linetype tables: the property setters with
// their refusals and partial undo records, the replay of those records (undo and redo), the locked-layer
// open, database defaults, the binary entity header per filer kind and the tagged entity header.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/db_object_impl.h"
#include "database/entity/entity_impl.h"
#include "database/filing/filer.h"
#include "database/filing/filer_stub.h"
#include "database/core/fixed_names.h"
#include "database/filing/group_code_filer.h"
#include "database/core/handle_node.h"
#include "database/filing/memory_filer.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/core/object_services.h"
#include "database/tables/symbol_table.h"
#include "database/core/undo_replay.h"
#include "foundation/class_families.h"
#include "foundation/memory.h"
#include "foundation/pool.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "tests/database/group_filers.h"
#include "tests/support/object_model_stop.h"

namespace drafter {
namespace entity_base_test {

using testing::ExitedWithCode;
using namespace group_filers_test;

// ---- Undo capture
// -------------------------------------------------------------------------------------------

// Undo snapshots appended at close, by object id (trailer written).
std::map<ObjectId, std::vector<std::vector<std::uint8_t>>> g_snapshots;

// Installed as the append hook during SetUp. An object that is not a snapshot filer is passed over
// with an ok status; otherwise the bytes are copied, so Replay and DecodeSingle can work on them
// after the closing object has let go of its filer.
int CaptureSnapshot(DbObjectImpl* impl, ObjectBase* snapshot) {
    UndoSnapshotFiler* filer = AsSnapshotFiler(snapshot);
    if (!filer) return kStatusOk;
    // The trailer has to be in place before the copy is taken: DecodeSingle cuts four bytes off
    // the end, and Replay loads the same bytes into a new filer.
    SnapshotWriteTrailer(filer);
    g_snapshots[ObjectIdFromNode(impl->Node())].emplace_back(filer->Data(), filer->Data() + filer->Size());
    return kStatusOk;
}

// The one partial record of a snapshot holding exactly one: type, class token, property and the old value
// as its raw bytes (the trailer cut off).
struct PartialRecord {
    std::uint16_t type = 0;
    std::uint32_t token = 0;
    std::int16_t property = 0;
    std::vector<std::uint8_t> value;
};

// The layout is two bytes of type, four of token, two of property, the value, then a trailer of
// four, hence the minimum of 12. A colour record has a two-byte value and so 14 bytes, of which 8
// and 9 are the value. Shorter input fails the test and gives a default record, so the copies
// below stay in range.
PartialRecord DecodeSingle(const std::vector<std::uint8_t>& bytes) {
    PartialRecord record;
    EXPECT_GE(bytes.size(), 12u);
    if (bytes.size() < 12) return record;
    std::memcpy(&record.type, bytes.data(), 2);
    // The token starts at offset 2, which is not aligned for a 32-bit read, so the fields are
    // copied out and not read through a cast pointer.
    std::memcpy(&record.token, bytes.data() + 2, 4);
    std::memcpy(&record.property, bytes.data() + 6, 2);
    record.value.assign(bytes.begin() + 8, bytes.end() - 4);
    return record;
}

// The caller names the type, because its width is part of the expectation:
// BytesOf<std::int16_t>(257) gives two bytes, while a plain 257 would give the bytes of an int and
// not match the record.
template <typename T>
std::vector<std::uint8_t> BytesOf(T value) {
    std::vector<std::uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

// The layer hook of the tagged reader: makes the layer in the current test's table when it is absent (an
// erased one counts as present, as the table's look-up with erased records finds it).
std::vector<std::string> g_layersAsked;
// The table that MakeLayerInTestTable opens. A test that installs the hook must set this first;
// TearDown returns it to null, so no id is kept beyond its database.
ObjectId g_layerTableId = kNullObjectId;

// Returns 0 when the layer exists or was added and -1 when it cannot be provided. The name is
// noted before anything can fail, so g_layersAsked also lists refused names. The table is opened
// for write, so nobody else may hold it open at that moment.
int MakeLayerInTestTable(const char* name) {
    g_layersAsked.emplace_back(name);
    // A name the editing layer could not make a layer of (here: the erased one's).
    if (std::strcmp(name, "GONE") == 0) return -1;
    ApiObject* object = nullptr;
    if (ObjectOpen(&object, g_layerTableId, kOpenForWrite, 0) != kStatusOk) return -1;
    SymbolTableImpl* table = SymbolTableImplOf(object);
    ObjectId id = kNullObjectId;
    // A record that is found, erased or not, is left as it is, so no second layer of the same name
    // is added.
    if (table->GetRecordId(name, &id, 1, 0) != kStatusOk) {
        auto* record = new ApiLayerRecord();
        TableRecordImplOf(record)->SetName(name);
        table->TableAddRecord(&id, record, 1, 0);
        // Adding leaves the new record open. It is closed here so that the reader can open the
        // layer by its id afterwards.
        ObjectClose(record);
    }
    ObjectClose(object);
    return 0;
}

// ---- Fixture ----------------------------------------------------------------------------------------------

// A database with layer and linetype tables (layers "0", WALLS, LOCKED (locked), GONE (erased); linetypes
// BYLAYER, BYBLOCK, CONTINUOUS (the three standard ones) and DASHED), undo recorded.
class EntityBaseWorld : public testing::Test {
protected:
    void SetUp() override {
        // In this style a death test runs the test program again in a child process instead of
        // going on from a bare fork, so the whole of SetUp is repeated there before the fatal
        // statement is reached.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        ASSERT_EQ(0, RegistryInit());
        ServicesRegister();
        ObjectModelStartup();
        g_snapshots.clear();
        g_layersAsked.clear();
        // The hook is in place before the database exists, so closes during the set-up may be
        // captured too; the map is cleared at the end of SetUp for that reason.
        oldAppend_ = DbObjectSetAppendUndoHook(&CaptureSnapshot);
        database_ = new ApiDatabase(0);
        db_ = DatabaseImplOf(database_);
        ASSERT_NE(nullptr, db_);
        ASSERT_EQ(kStatusOk, db_->EnsureHandleTable());
        // EntitySetDatabaseDefaults falls back on this current database when it is given null,
        // which one of the tests relies on.
        CurrentDatabaseWrapperSet(database_);

        layers_ = NewTable<ApiLayerTable>(kRecordKindLayer);
        linetypes_ = NewTable<ApiLinetypeTable>(kRecordKindLinetype);
        layer0_ = AddRecord<ApiLayerRecord>(layers_, "0");
        walls_ = AddRecord<ApiLayerRecord>(layers_, "WALLS");
        locked_ = AddRecord<ApiLayerRecord>(layers_, "LOCKED");
        gone_ = AddRecord<ApiLayerRecord>(layers_, "GONE");
        byLayer_ = AddRecord<ApiLinetypeRecord>(linetypes_, kLinetypeByLayerName);
        byBlock_ = AddRecord<ApiLinetypeRecord>(linetypes_, kLinetypeByBlockName);
        continuous_ = AddRecord<ApiLinetypeRecord>(linetypes_, "CONTINUOUS");
        dashed_ = AddRecord<ApiLinetypeRecord>(linetypes_, "DASHED");
        // The database has to know the ids of its three standard linetypes. An entity with one of
        // them keeps only a kind in its bits; without these ids the linetype would be stored as an
        // explicit id.
        db_->SetSpecialLinetypeId(0, byLayer_);
        db_->SetSpecialLinetypeId(1, byBlock_);
        db_->SetSpecialLinetypeId(2, continuous_);
        // NewTable leaves the tables open so that records can be added. They are closed once
        // filled, because name look-ups and the layer hook open them again.
        ASSERT_EQ(kStatusOk, ObjectClose(layers_->PublicObject()));
        ASSERT_EQ(kStatusOk, ObjectClose(linetypes_->PublicObject()));
        {
            ApiTableRecord* holder = nullptr;
            ASSERT_EQ(kStatusOk, ObjectOpenAsTableRecord(&holder, locked_, kOpenForWrite, 0));
            // This flag is what makes LOCKED a locked layer: an entity placed on it can afterwards
            // be opened for read or notify, while an open for write is refused.
            static_cast<LayerRecordImpl*>(TableRecordImplOf(holder))->flags[3] = 1;
            ASSERT_EQ(kStatusOk, ObjectClose(holder));
            ApiObject* object = nullptr;
            ASSERT_EQ(kStatusOk, ObjectOpen(&object, gone_, kOpenForWrite, 0));
            // Erasing comes after the add, so GONE still has an id and a table entry. A look-up
            // can then report an erased record, which is a different answer from an unknown name.
            ASSERT_EQ(kStatusOk, DbObjectErase(object, 1));
            ASSERT_EQ(kStatusOk, ObjectClose(object));
        }
        // The recorder is connected last, so the tables and records above are built without undo.
        // The map is then emptied, and a test starts with no snapshots.
        db_->SetUndoRecorder(&recorder_);
        g_snapshots.clear();
    }
    void TearDown() override {
        LayerFindOrCreateHookSet(nullptr);
        PaperSpaceActiveHookSet(nullptr);
        g_layerTableId = kNullObjectId;
        // recorder_ is a member of the fixture, so the database drops its pointer first; nothing
        // is recorded while the objects are taken down.
        db_->SetUndoRecorder(nullptr);
        CurrentDatabaseWrapperSet(nullptr);
        // No database owns these entities, so they are deleted here, while the object model is
        // still running. ObjectModelTestStop has to stay the last step.
        for (ApiObject* object : loose_) delete object;
        delete database_;
        DbObjectSetAppendUndoHook(oldAppend_);
        ObjectModelTestStop();
    }

    // Adds the table, registers its id under the record kind and returns it still open. The caller
    // fills it with AddRecord and closes it.
    template <typename Table>
    SymbolTableImpl* NewTable(int kind) {
        auto* table = new Table();
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, db_->AddObject(&id, table));
        db_->SetTableId(kind, id);
        return SymbolTableImplOf(table);
    }
    template <typename Record>
    ObjectId AddRecord(SymbolTableImpl* table, const char* name) {
        auto* record = new Record();
        // The name is set before the record joins the table, since the table finds its records by
        // name.
        EXPECT_EQ(kStatusOk, TableRecordImplOf(record)->SetName(name));
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, table->TableAddRecord(&id, record, 1, 0));
        EXPECT_EQ(kStatusOk, ObjectClose(record));
        return id;
    }

    // A new entity in the database with layer WALLS and the by-layer linetype, closed.
    ObjectId AddEntity() {
        auto* entity = new ApiEntity();
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, db_->AddObject(&id, entity));
        EntityImpl* impl = EntityImplOf(ObjectImpl(entity));
        // The field is written directly, without the setter and its undo record. Colour, scale and
        // visibility keep the values of a new entity, 257, 1.0 and 0, which the tests below expect
        // as old values.
        impl->SetLayerField(walls_);
        EXPECT_EQ(kStatusOk, EntityStoreLinetype(impl, byLayer_));
        EXPECT_EQ(kStatusOk, ObjectClose(entity));
        return id;
    }
    // A failed open fails the test and returns null. An entity that was opened must go through
    // Close, both to allow later opens and because its undo snapshot is appended at the close.
    EntityImpl* Open(ObjectId id, int mode = kOpenForWrite) {
        ApiObject* object = nullptr;
        EXPECT_EQ(kStatusOk, ObjectOpen(&object, id, mode, 1));
        return object ? EntityImplOf(ObjectImpl(object)) : nullptr;
    }
    static void Close(EntityImpl* entity) { EXPECT_EQ(kStatusOk, ObjectClose(entity->PublicObject())); }
    // An entity outside any database (deleted at the tear-down).
    EntityImpl* LooseEntity() {
        auto* entity = new ApiEntity();
        // The entity is noted at once, so TearDown deletes it even when an assertion ends the test
        // early.
        loose_.push_back(entity);
        return EntityImplOf(ObjectImpl(entity));
    }

    // Replays the newest snapshot of the id into it.
    int Replay(ObjectId id) {
        EXPECT_FALSE(g_snapshots[id].empty());
        if (g_snapshots[id].empty()) return -1;
        // The bytes are copied before pop_back destroys them. Taking the record off the list
        // matters as well: the replay appends its own record when the entity closes, and the next
        // Replay then finds that redo as the newest.
        const std::vector<std::uint8_t> bytes = g_snapshots[id].back();
        g_snapshots[id].pop_back();
        UndoSnapshotFiler filer;
        filer.WriteBytes(bytes.data(), bytes.size());
        filer.SetSnapshotId(id);
        // Writing left the position at the end, so the filer is rewound before the replay reads
        // from it.
        EXPECT_EQ(kStatusOk, filer.Rewind());
        EntityImpl* entity = Open(id);
        const int status = DbObjectUndoReplay(entity, &filer);
        // The entity is closed only if the replay left it open; closing it a second time would
        // fail the expectation in Close.
        if (entity->OpenMode() != kOpenModeClosed) Close(entity);
        return status;
    }

public:
    // These members are public because the case tables reach them through an EntityBaseWorld
    // pointer, and C++ does not let a derived test class use protected members through a pointer
    // to its base.
    ApiDatabase* database_ = nullptr;
    DatabaseImpl* db_ = nullptr;
    SymbolTableImpl* layers_ = nullptr;
    SymbolTableImpl* linetypes_ = nullptr;
    ObjectId layer0_ = kNullObjectId, walls_ = kNullObjectId, locked_ = kNullObjectId, gone_ = kNullObjectId;
    ObjectId byLayer_ = kNullObjectId, byBlock_ = kNullObjectId, continuous_ = kNullObjectId;
    ObjectId dashed_ = kNullObjectId;
    // A bare ObjectBase is enough here: the database needs a recorder to be set, while the
    // snapshots themselves are captured by the append hook.
    ObjectBase recorder_;
    std::vector<ApiObject*> loose_;

private:
    DbObjectAppendUndoHook oldAppend_ = nullptr;
};

using EntityBasePropertyTest = EntityBaseWorld;
using EntityBaseUndoTest = EntityBaseWorld;
using EntityBaseDeathTest = EntityBaseWorld;
using EntityBaseOpenTest = EntityBaseWorld;

// ---- Setters: status, stored state and the undo record
// ------------------------------------------------------

TEST_F(EntityBasePropertyTest, EverySetterRecordsTheOldValueBeforeItValidates) {
    // One row holds the call, its expected status, the property and raw old value expected in the
    // undo record, and a condition on the entity afterwards. The lambdas capture nothing, so they
    // fit plain function pointers and get the fixture passed in for ids known only at run time.
    struct Case {
        const char* what;
        int (*set)(EntityBaseWorld*, EntityImpl*);
        int status;
        std::int16_t property;
        std::vector<std::uint8_t> (*old)(EntityBaseWorld*);
        bool (*check)(EntityBaseWorld*, EntityImpl*);
    };
    using W = EntityBaseWorld;
    // Refused rows expect a record just like accepted ones. For colour 256 and colour 257 alike,
    // the value bytes are those of the old colour 257, 0x0101, though only the first call changes
    // the entity.
    const Case cases[] = {
        {"colour 256", [](W*, EntityImpl* e) { return EntitySetColor(e, 256); }, kStatusOk, kEntityUndoColor,
         [](W*) { return BytesOf<std::int16_t>(257); },
         [](W*, EntityImpl* e) { return EntityGetColor(e) == 256; }},
        {"colour 257 refused", [](W*, EntityImpl* e) { return EntitySetColor(e, 257); },
         kStatusIndexOutOfRange, kEntityUndoColor, [](W*) { return BytesOf<std::int16_t>(257); },
         [](W*, EntityImpl* e) { return EntityGetColor(e) == 257; }},
        {"colour value",
         [](W*, EntityImpl* e) {
             // A colour given as a value object files the same property and the same two-byte old
             // value as one given by index.
             ColorValue value;
             value.Set(7);
             return EntitySetColorValue(e, value);
         },
         kStatusOk, kEntityUndoColor, [](W*) { return BytesOf<std::int16_t>(257); },
         [](W*, EntityImpl* e) { return EntityGetColor(e) == 7; }},
        {"layer by id", [](W* w, EntityImpl* e) { return EntitySetLayerId(e, w->layer0_); }, kStatusOk,
         kEntityUndoLayer, [](W* w) { return BytesOf<ObjectId>(w->walls_); },
         [](W* w, EntityImpl* e) { return EntityGetLayerId(e) == w->layer0_; }},
        {"layer id of a linetype", [](W* w, EntityImpl* e) { return EntitySetLayerId(e, w->dashed_); },
         kStatusEntityNotAllowed, kEntityUndoLayer, [](W* w) { return BytesOf<ObjectId>(w->walls_); },
         [](W* w, EntityImpl* e) { return EntityGetLayerId(e) == w->walls_; }},
        {"null layer id", [](W*, EntityImpl* e) { return EntitySetLayerId(e, kNullObjectId); }, kStatusNullId,
         kEntityUndoLayer, [](W* w) { return BytesOf<ObjectId>(w->walls_); },
         [](W* w, EntityImpl* e) { return EntityGetLayerId(e) == w->walls_; }},
        {"layer by name", [](W*, EntityImpl* e) { return EntitySetLayerName(e, "0"); }, kStatusOk,
         kEntityUndoLayer, [](W* w) { return BytesOf<ObjectId>(w->walls_); },
         [](W* w, EntityImpl* e) { return EntityGetLayerId(e) == w->layer0_; }},
        {"unknown layer name", [](W*, EntityImpl* e) { return EntitySetLayerName(e, "NOPE"); },
         kStatusNameNotFound, kEntityUndoLayer, [](W* w) { return BytesOf<ObjectId>(w->walls_); },
         [](W* w, EntityImpl* e) { return EntityGetLayerId(e) == w->walls_; }},
        {"erased layer name", [](W*, EntityImpl* e) { return EntitySetLayerName(e, "GONE"); },
         kStatusRecordErased, kEntityUndoLayer, [](W* w) { return BytesOf<ObjectId>(w->walls_); },
         [](W* w, EntityImpl* e) { return EntityGetLayerId(e) == w->walls_; }},
        {"linetype by id", [](W* w, EntityImpl* e) { return EntitySetLinetypeId(e, w->dashed_); }, kStatusOk,
         kEntityUndoLinetype, [](W* w) { return BytesOf<ObjectId>(w->byLayer_); },
         [](W* w, EntityImpl* e) {
             // DASHED is not a standard linetype, so its id must be kept with the entity and the
             // bits say explicit.
             return EntityGetLinetypeId(e) == w->dashed_ && e->LinetypeBits() == kEntityLinetypeExplicit;
         }},
        {"linetype id of a layer", [](W* w, EntityImpl* e) { return EntitySetLinetypeId(e, w->walls_); },
         kStatusEntityNotAllowed, kEntityUndoLinetype, [](W* w) { return BytesOf<ObjectId>(w->byLayer_); },
         [](W* w, EntityImpl* e) { return EntityGetLinetypeId(e) == w->byLayer_; }},
        {"by-block linetype by name", [](W*, EntityImpl* e) { return EntitySetLinetypeName(e, "BYBLOCK"); },
         kStatusOk, kEntityUndoLinetype, [](W* w) { return BytesOf<ObjectId>(w->byLayer_); },
         [](W*, EntityImpl* e) {
             // By-block is fully described by the kind bits, so no linetype slot may remain,
             // although the setter was given a name.
             return e->LinetypeBits() == kEntityLinetypeByBlock && !e->EntitySlotPresent(kEntitySlotLinetype);
         }},
        {"unknown linetype name", [](W*, EntityImpl* e) { return EntitySetLinetypeName(e, "WAVY"); },
         kStatusNameNotFound, kEntityUndoLinetype, [](W* w) { return BytesOf<ObjectId>(w->byLayer_); },
         [](W*, EntityImpl* e) { return e->LinetypeBits() == kEntityLinetypeByLayer; }},
        {"scale 2.5", [](W*, EntityImpl* e) { return EntitySetLinetypeScale(e, 2.5); }, kStatusOk,
         kEntityUndoLinetypeScale, [](W*) { return BytesOf<double>(1.0); },
         [](W*, EntityImpl* e) {
             return EntityGetLinetypeScale(e) == 2.5 && e->EntitySlotPresent(kEntitySlotScale);
         }},
        {"scale 0 accepted", [](W*, EntityImpl* e) { return EntitySetLinetypeScale(e, 0.0); }, kStatusOk,
         kEntityUndoLinetypeScale, [](W*) { return BytesOf<double>(1.0); },
         [](W*, EntityImpl* e) { return EntityGetLinetypeScale(e) == 0.0; }},
        {"scale -0.5 refused", [](W*, EntityImpl* e) { return EntitySetLinetypeScale(e, -0.5); },
         kStatusNegativeLinetypeScale, kEntityUndoLinetypeScale, [](W*) { return BytesOf<double>(1.0); },
         [](W*, EntityImpl* e) {
             // The refusal must not leave a slot behind: a scale of 1.0 is expressed by the slot
             // being absent.
             return EntityGetLinetypeScale(e) == 1.0 && !e->EntitySlotPresent(kEntitySlotScale);
         }},
        {"invisible", [](W*, EntityImpl* e) { return EntitySetVisibility(e, 1); }, kStatusOk,
         kEntityUndoVisibility, [](W*) { return BytesOf<std::int16_t>(0); },
         [](W*, EntityImpl* e) {
             // Visibility lies in the bits under 0x600: the value 1 gives 0x200, and the other bit
             // of the pair must stay clear.
             return EntityGetVisibility(e) == 1 && (e->EntityFlags() & 0x600) == 0x200;
         }},
        {"visibility 2 refused", [](W*, EntityImpl* e) { return EntitySetVisibility(e, 2); },
         kStatusValueOutOfRange, kEntityUndoVisibility, [](W*) { return BytesOf<std::int16_t>(0); },
         [](W*, EntityImpl* e) { return EntityGetVisibility(e) == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new entity for each row gives every row the same old values, whatever the row before
        // it changed.
        const ObjectId id = AddEntity();
        // Drops whatever the closes in AddEntity appended, so the single snapshot expected below
        // belongs to the setter under test.
        g_snapshots.clear();
        EntityImpl* entity = Open(id);
        EXPECT_EQ(c.status, c.set(this, entity));
        EXPECT_TRUE(c.check(this, entity));
        // The snapshot is appended at the close, so g_snapshots can be looked at only after it,
        // while the condition above needs the entity still open.
        Close(entity);
        ASSERT_EQ(1u, g_snapshots[id].size());
        const PartialRecord record = DecodeSingle(g_snapshots[id][0]);
        EXPECT_EQ(kUndoKindSetter | kUndoPartialRecordBit, record.type);
        // The record carries the token of the entity base class, although the object itself was
        // made as an ApiEntity.
        EXPECT_EQ(ClassTokenOf(EntityImplClassDesc()), record.token);
        EXPECT_EQ(c.property, record.property);
        EXPECT_EQ(c.old(this), record.value);
    }
}

TEST_F(EntityBasePropertyTest, NothingIsRecordedForANewObjectAnExemptOneOrWithoutUndo) {
    // A new entity (never closed) records nothing but is changed.
    auto* fresh = new ApiEntity();
    ObjectId freshId = kNullObjectId;
    ASSERT_EQ(kStatusOk, db_->AddObject(&freshId, fresh));
    EntityImpl* impl = EntityImplOf(ObjectImpl(fresh));
    EXPECT_EQ(kStatusOk, EntitySetColor(impl, 3));
    EXPECT_EQ(kStatusOk, ObjectClose(fresh));
    // Closing a new object may append a snapshot of another kind, so an empty list is not
    // required; what must not appear is a partial record from a setter.
    EXPECT_TRUE(g_snapshots[freshId].empty() ||
                DecodeSingle(g_snapshots[freshId][0]).type != (kUndoKindSetter | kUndoPartialRecordBit));
    g_snapshots.clear();

    // Object flag bit 9: exempt from undo.
    const ObjectId id = AddEntity();
    g_snapshots.clear();
    EntityImpl* entity = Open(id);
    // The exemption spans just the setter call and is lifted before the close, so the empty list
    // below means that the setter left nothing for the close to append.
    entity->SetFlags(entity->Flags() | kDbFlagNoUndo);
    EXPECT_EQ(kStatusOk, EntitySetColor(entity, 4));
    entity->SetFlags(entity->Flags() & ~kDbFlagNoUndo);
    Close(entity);
    EXPECT_TRUE(g_snapshots[id].empty());

    // A database without an undo recorder.
    db_->SetUndoRecorder(nullptr);
    entity = Open(id);
    // The setter still succeeds without a recorder: undo is an addition to the change, not a
    // condition for it.
    EXPECT_EQ(kStatusOk, EntitySetVisibility(entity, 1));
    Close(entity);
    EXPECT_TRUE(g_snapshots[id].empty());
}

TEST_F(EntityBasePropertyTest, LinetypeStorageFollowsTheStandardLinetypes) {
    const ObjectId id = AddEntity();
    EntityImpl* entity = Open(id);
    // DASHED is set before each change to a standard linetype, so there is a stored slot for that
    // change to remove. Starting from by-layer, the absence of a slot would prove nothing.
    ASSERT_EQ(kStatusOk, EntitySetLinetypeId(entity, dashed_));
    EXPECT_EQ(kEntityLinetypeExplicit, entity->LinetypeBits());
    EXPECT_TRUE(entity->EntitySlotPresent(kEntitySlotLinetype));
    ASSERT_EQ(kStatusOk, EntitySetLinetypeId(entity, continuous_));
    EXPECT_EQ(kEntityLinetypeContinuous, entity->LinetypeBits());
    EXPECT_FALSE(entity->EntitySlotPresent(kEntitySlotLinetype));
    ASSERT_EQ(kStatusOk, EntitySetLinetypeId(entity, dashed_));
    ASSERT_EQ(kStatusOk, EntitySetLinetypeName(entity, kLinetypeByLayerName));
    EXPECT_EQ(kEntityLinetypeByLayer, entity->LinetypeBits());
    EXPECT_FALSE(entity->EntitySlotPresent(kEntitySlotLinetype));
    // No id is stored any more; the getter turns the kind bits back into the id that the database
    // holds for its by-layer linetype.
    EXPECT_EQ(byLayer_, EntityGetLinetypeId(entity));
    // Scale 1.0 after 2.5 removes the stored value.
    ASSERT_EQ(kStatusOk, EntitySetLinetypeScale(entity, 2.5));
    ASSERT_EQ(kStatusOk, EntitySetLinetypeScale(entity, 1.0));
    EXPECT_FALSE(entity->EntitySlotPresent(kEntitySlotScale));
    EXPECT_EQ(1.0, EntityGetLinetypeScale(entity));
    Close(entity);
}

TEST_F(EntityBasePropertyTest, NamesAreFetchedAndAnEntityOutsideADatabaseHasNone) {
    const ObjectId id = AddEntity();
    EntityImpl* entity = Open(id, kOpenForRead);
    char* layer = EntityGetLayerName(entity);
    char* linetype = EntityGetLinetypeName(entity);
    EXPECT_STREQ("WALLS", layer);
    EXPECT_STREQ(kLinetypeByLayerName, linetype);
    // The name getters return memory that the caller owns and must give back with MemFree.
    MemFree(layer);
    MemFree(linetype);
    Close(entity);

    EntityImpl* loose = LooseEntity();
    // Names are looked up in the tables of the entity's database. A loose entity has none, so the
    // setters report a missing handle even for names that exist in the fixture.
    EXPECT_EQ(kStatusNoHandle, EntitySetLayerName(loose, "WALLS"));
    EXPECT_EQ(kStatusNoHandle, EntitySetLinetypeName(loose, "DASHED"));
    EXPECT_EQ(kNullObjectId, EntityGetOwnerId(loose));
}

TEST_F(EntityBasePropertyTest, PropertiesFromAnotherEntityAndDatabaseDefaults) {
    const ObjectId sourceId = AddEntity();
    EntityImpl* source = Open(sourceId);
    ASSERT_EQ(kStatusOk, EntitySetColor(source, 5));
    ASSERT_EQ(kStatusOk, EntitySetLinetypeId(source, dashed_));
    ASSERT_EQ(kStatusOk, EntitySetLinetypeScale(source, 3.0));
    ASSERT_EQ(kStatusOk, EntitySetVisibility(source, 1));
    Close(source);

    const ObjectId targetId = AddEntity();
    source = Open(sourceId, kOpenForRead);
    EntityImpl* target = Open(targetId);
    // Both entities start on WALLS, so the target is moved to layer 0 first; finding WALLS on it
    // afterwards shows that the layer was really taken over.
    ASSERT_EQ(kStatusOk, EntitySetLayerId(target, layer0_));
    ASSERT_EQ(kStatusOk, EntitySetPropertiesFrom(target, static_cast<ApiEntity*>(source->PublicObject())));
    EXPECT_EQ(5, EntityGetColor(target));
    EXPECT_EQ(walls_, EntityGetLayerId(target));
    EXPECT_EQ(dashed_, EntityGetLinetypeId(target));
    EXPECT_EQ(3.0, EntityGetLinetypeScale(target));
    EXPECT_EQ(1, EntityGetVisibility(target));
    Close(target);
    Close(source);

    // Defaults fill only what is unset: colour 257, null layer, null linetype, scale 1.0.
    db_->SetCurrentColor(6);
    db_->SetCurrentLayer(layer0_);
    db_->SetCurrentLinetype(continuous_);
    db_->SetCurrentLinetypeScale(0.5);
    EntityImpl* loose = LooseEntity();
    // This entity has nothing set, so it takes all four current values: colour 6, layer 0,
    // CONTINUOUS and scale 0.5.
    ASSERT_EQ(kStatusOk, EntitySetDatabaseDefaults(loose, nullptr));  // the current database
    EXPECT_EQ(6, EntityGetColor(loose));
    EXPECT_EQ(layer0_, EntityGetLayerId(loose));
    EXPECT_EQ(continuous_, EntityGetLinetypeId(loose));
    EXPECT_EQ(0.5, EntityGetLinetypeScale(loose));
    target = Open(targetId);
    // The target already has colour 5, WALLS, DASHED and scale 3.0, none of which counts as unset,
    // so the differing current values leave it as it is.
    ASSERT_EQ(kStatusOk, EntitySetDatabaseDefaults(target, database_));
    EXPECT_EQ(5, EntityGetColor(target));
    EXPECT_EQ(walls_, EntityGetLayerId(target));
    EXPECT_EQ(dashed_, EntityGetLinetypeId(target));
    EXPECT_EQ(3.0, EntityGetLinetypeScale(target));
    Close(target);
}

TEST_F(EntityBasePropertyTest, BaseAnswersOfTheGeometryOperations) {
    EntityImpl* entity = LooseEntity();
    Point3 box[2];
    // The box is filled even though the status reports no extents: the first corner gets the empty
    // low value and the second the empty high one, so a caller finds defined numbers there.
    EXPECT_EQ(kStatusNoExtents, entity->GetExtents(box));
    EXPECT_EQ(kEntityBoxEmptyLow, box[0].x);
    EXPECT_EQ(kEntityBoxEmptyLow, box[0].z);
    EXPECT_EQ(kEntityBoxEmptyHigh, box[1].y);
    Matrix44 m;
    m.At(0, 3) = 5.0;
    // GetCoordMatrix overwrites what the caller passed in. The offset of 5 was planted to show
    // this, and it has to be set again before the matrix can serve as a transformation.
    EXPECT_EQ(0, std::memcmp(Matrix44().m, entity->GetCoordMatrix(&m)->m, sizeof m.m));
    m.At(0, 3) = 5.0;
    EXPECT_EQ(kStatusNotAvailable, entity->TransformBy(m));
    // A deliberately invalid non-null pointer that is not dereferenced: it shows that
    // TransformedCopy sets its output to null on failure and does not leave it untouched.
    ApiEntity* copy = reinterpret_cast<ApiEntity*>(1);
    Matrix44 shear;
    shear.At(0, 1) = 0.5;
    EXPECT_EQ(kStatusNotAvailable, entity->TransformedCopy(shear, &copy));
    EXPECT_EQ(nullptr, copy);
    EXPECT_EQ(kStatusNotAvailable, entity->TransformedCopy(m, &copy));  // the clone cannot transform
    EXPECT_EQ(nullptr, copy);
    EXPECT_EQ(2, entity->Explode(nullptr));
    EXPECT_EQ(1, entity->IntersectWith(nullptr, 0, nullptr, 0, 0));
    EXPECT_EQ(1, entity->GetEditPoints(nullptr, nullptr, nullptr));
    // The count of 7 and the non-null path serve the same purpose: both outputs must have been
    // cleared although the call does not succeed.
    int count = 7;
    void* path = &count;
    EXPECT_EQ(2, entity->SubentityAtMarker(0, 1, 0, 0, reinterpret_cast<std::uintptr_t>(&count),
                                           reinterpret_cast<std::uintptr_t>(&path)));
    EXPECT_EQ(0, count);
    EXPECT_EQ(nullptr, path);
    EXPECT_EQ(0, EntityLoadMarker(entity));
    EntitySetLoadMarker(entity);
    EXPECT_EQ(2, EntityLoadMarker(entity));
    // The load marker and the visibility are filed together in one flag word, as 2 and 1, so
    // setting the marker must not make the entity invisible.
    EXPECT_EQ(0, EntityGetVisibility(entity));
    EntityClearLoadMarker(entity);
    EXPECT_EQ(0, EntityLoadMarker(entity));
}

TEST_F(EntityBasePropertyTest, AccessDataLinksAndHandOver) {
    const ObjectId a = AddEntity();
    const ObjectId b = AddEntity();
    EntityImpl* first = Open(a);
    EntityImpl* second = Open(b);
    // The renewal makes a fresh long record; dropping frees it.
    EntityAccessData* record = EntityResetAccessData(first);
    ASSERT_NE(nullptr, record);
    EXPECT_TRUE(EntityAccessDataIsLong(record));
    EXPECT_EQ(record, EntityCompanionGet(first));
    // The serial is read now because the next reset replaces the record, after which this pointer
    // must not be used.
    const std::uint32_t serial = EntityAccessDataSerial(record);
    EntityAccessData* renewed = EntityResetAccessData(first);
    ASSERT_NE(nullptr, renewed);
    EXPECT_EQ(serial + 1, EntityAccessDataSerial(renewed));
    EntityDropAccessData(second);
    EXPECT_EQ(nullptr, EntityCompanionGet(second));

    // The resident neighbours; the owner set marks the node for rewriting.
    ASSERT_EQ(kStatusOk, EntityNextIdSet(first, b));
    ASSERT_EQ(kStatusOk, EntityPrevIdSet(second, a));
    // Links are set as ids, and these calls turn them into the resident objects. The exact
    // pointers can be compared because both entities are open here.
    EXPECT_EQ(second, EntityNextObject(first));
    EXPECT_EQ(first, EntityPrevObject(second));
    HandleNode* node = HandleNodeResolve(first->Node());
    // A state bit is set by hand so that there is something for EntitySetOwnerId to clear; the
    // mask below would otherwise be zero from the start.
    node->flags = static_cast<std::uint16_t>(node->flags | 1);
    EntitySetOwnerId(first, layer0_);
    EXPECT_EQ(0, node->flags & kHandleNodeStateMask);
    EXPECT_EQ(layer0_, EntityGetOwnerId(first));

    // Hand-over: owner, links and access data move to the other entity.
    EntityImpl* loose = LooseEntity();
    ASSERT_EQ(kStatusOk, EntityHandOver(first, loose));
    // The record itself changes hands and is not copied, so the giving entity must end up with
    // null; two entities holding the same pointer would both free it.
    EXPECT_EQ(renewed, EntityCompanionGet(loose));
    EXPECT_EQ(nullptr, EntityCompanionGet(first));
    ObjectId owner = kNullObjectId;
    // The qualified call skips any override and asks the base class for the owner stored in the
    // object.
    loose->DbObjectImpl::OwnerId(&owner);
    EXPECT_EQ(layer0_, owner);
    EXPECT_EQ(b, EntityGetNextId(loose));
    EXPECT_EQ(kNullObjectId, EntityGetOwnerId(first));
    EXPECT_EQ(kNullObjectId, EntityGetNextId(first));
    Close(second);
    Close(first);
}

// ---- Undo replay
// ----------------------------------------------------------------------------------------------

TEST_F(EntityBaseUndoTest, EachPropertyGoesBackAndForth) {
    // The show function turns a property into text, so that ids, numbers and doubles can all go
    // through the same comparison before, after, undone and redone.
    struct Case {
        const char* what;
        int (*set)(EntityBaseWorld*, EntityImpl*);
        std::string (*show)(EntityImpl*);
    };
    using W = EntityBaseWorld;
    const Case cases[] = {
        {"colour", [](W*, EntityImpl* e) { return EntitySetColor(e, 1); },
         [](EntityImpl* e) { return std::to_string(EntityGetColor(e)); }},
        {"layer", [](W* w, EntityImpl* e) { return EntitySetLayerId(e, w->layer0_); },
         [](EntityImpl* e) { return std::to_string(EntityGetLayerId(e)); }},
        {"linetype", [](W* w, EntityImpl* e) { return EntitySetLinetypeId(e, w->dashed_); },
         [](EntityImpl* e) {
             // The kind bits are shown next to the id, since undo has to bring back the way the
             // linetype is stored and not just the id it resolves to.
             return std::to_string(EntityGetLinetypeId(e)) + "/" + std::to_string(e->LinetypeBits());
         }},
        {"scale", [](W*, EntityImpl* e) { return EntitySetLinetypeScale(e, 4.0); },
         [](EntityImpl* e) { return std::to_string(EntityGetLinetypeScale(e)); }},
        {"visibility", [](W*, EntityImpl* e) { return EntitySetVisibility(e, 1); },
         [](EntityImpl* e) { return std::to_string(EntityGetVisibility(e)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ObjectId id = AddEntity();
        EntityImpl* entity = Open(id, kOpenForRead);
        const std::string before = c.show(entity);
        Close(entity);
        g_snapshots.clear();

        entity = Open(id);
        ASSERT_EQ(kStatusOk, c.set(this, entity));
        const std::string after = c.show(entity);
        Close(entity);
        // Guards the test itself: if the setter had changed nothing, the undo comparison would
        // hold without any replay having worked.
        ASSERT_NE(before, after);

        // Undo: the old value comes back, and the replay records the redo.
        ASSERT_EQ(kStatusOk, Replay(id));
        entity = Open(id, kOpenForRead);
        EXPECT_EQ(before, c.show(entity));
        Close(entity);
        // Replay took the undo record off the list, so the one left is the redo appended when the
        // replay closed the entity. For colour the values run 257, 1, back to 257 and then 1
        // again.
        ASSERT_EQ(1u, g_snapshots[id].size());
        ASSERT_EQ(kStatusOk, Replay(id));
        entity = Open(id, kOpenForRead);
        EXPECT_EQ(after, c.show(entity));
        Close(entity);
    }
}

TEST_F(EntityBaseUndoTest, ARefusedValueLeavesARecordThatRestoresTheUnchangedValue) {
    const ObjectId id = AddEntity();
    EntityImpl* entity = Open(id);
    // Nine is neither a new entity's colour nor the refused value, both of which are 257, so the
    // result tells an unchanged entity from one that was reset or had taken the refused colour.
    ASSERT_EQ(kStatusOk, EntitySetColor(entity, 9));
    Close(entity);
    g_snapshots.clear();
    entity = Open(id);
    EXPECT_EQ(kStatusIndexOutOfRange, EntitySetColor(entity, 257));
    Close(entity);
    ASSERT_EQ(kStatusOk, Replay(id));
    entity = Open(id, kOpenForRead);
    EXPECT_EQ(9, EntityGetColor(entity));
    Close(entity);
}

TEST_F(EntityBaseDeathTest, AReplayThatTheSetterRefusesIsFatal) {
    const ObjectId id = AddEntity();
    EntityImpl* entity = Open(id);
    // This close files an undo record with WALLS as the old layer, which is the id the replay must
    // hand back later.
    ASSERT_EQ(kStatusOk, EntitySetLayerId(entity, layer0_));
    Close(entity);
    // The old layer has gone in the meantime: the replay cannot set it back.
    ApiObject* layer = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&layer, walls_, kOpenForWrite, 0));
    ASSERT_EQ(kStatusOk, DbObjectErase(layer, 1));
    ASSERT_EQ(kStatusOk, ObjectClose(layer));
    // The replay runs in a child process, which must exit with code 1 and print a message
    // containing "erased". The parent continues with its objects untouched.
    EXPECT_EXIT(Replay(id), ExitedWithCode(1), "erased");
}

// ---- Opening and the open check ---------------------------------------------------------------------------

TEST_F(EntityBaseOpenTest, AnEntityOnALockedLayerOpensForReadOnly) {
    const ObjectId id = AddEntity();
    EntityImpl* entity = Open(id);
    // Moving an entity onto a locked layer is accepted, and so is the close; the lock takes effect
    // at the next open for write.
    ASSERT_EQ(kStatusOk, EntitySetLayerId(entity, locked_));
    Close(entity);
    ApiObject* object = nullptr;
    EXPECT_EQ(kStatusLayerLocked, ObjectOpen(&object, id, kOpenForWrite, 0));
    EXPECT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForRead, 0));
    EXPECT_EQ(kStatusOk, ObjectClose(object));
    // An open for notify passes as well, so the lock holds back writing and not every kind of
    // access.
    EXPECT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForNotify, 0));
    EXPECT_EQ(kStatusOk, ObjectClose(object));
}

TEST_F(EntityBaseDeathTest, AGetterOnAClosedEntityIsFatal) {
    const ObjectId id = AddEntity();
    EntityImpl* entity = Open(id, kOpenForRead);
    Close(entity);
    // The entity stays in memory after the close, so the pointer can still be used to reach the
    // open test inside the getter. The expected output is the text of the not-open status.
    EXPECT_EXIT(EntityGetColor(entity), ExitedWithCode(1), StatusText(kStatusNotOpen));
    EXPECT_EXIT(EntityCheckOpen(entity), ExitedWithCode(1), StatusText(kStatusNotOpen));
    EXPECT_EXIT(entity->GetLinetypeScale(), ExitedWithCode(1), StatusText(kStatusNotOpen));
}

// ---- Binary entity header ---------------------------------------------------------------------------------

// Records every write as "op value" text.
class RecordingFiler : public FilerBase {
public:
    explicit RecordingFiler(FilerKind kind) : kind_(kind) {}
    FilerKind Kind() const override { return kind_; }
    int WriteHardOwnerId(ObjectId id) override { return Put("hardOwner", id); }
    int WriteSoftOwnerId(ObjectId id) override { return Put("softOwner", id); }
    // Hard pointers are listed as "id" and soft pointers as "ownerId". The expected lists below
    // depend on these labels: layer and linetype appear under the first, neighbour links written
    // as plain ids under the second.
    int WriteHardPointerId(ObjectId id) override { return Put("id", id); }
    int WriteSoftPointerId(ObjectId id) override { return Put("ownerId", id); }
    // Both ids are kept, because a relative id has meaning only together with the object it is
    // counted from: "relative 12@13" is id 12 as seen from 13.
    int WriteRelativeId(ObjectId id, ObjectId own) override {
        return Put("relative", std::to_string(id) + "@" + std::to_string(own));
    }
    int WriteInt8(std::int8_t v) override { return Put("int8", v); }
    int WriteString(const char* text) override { return Put("string", text ? text : ""); }
    int WriteInt32(std::int32_t v) override { return Put("long", v); }
    int WriteInt16(std::int16_t v) override { return Put("short", v); }
    int WriteCount(std::uint32_t v) override { return Put("count", v); }
    int WriteUInt16(std::uint16_t v) override { return Put("word", v); }
    int WriteByte(std::uint8_t v) override { return Put("byte", v); }
    int WriteBool(bool v) override { return Put("bool", v ? 1 : 0); }
    int WriteDouble(double v) override { return Put("real", std::to_string(v)); }
    // Only the length is noted, so a difference in the contents of a byte block does not show in a
    // comparison.
    int WriteBytes(const void*, std::size_t n) override { return Put("bytes", n); }
    std::vector<std::string> items;

private:
    template <typename T>
    int Put(const char* op, T value) {
        // Numbers go through std::to_string, where even the one-byte types are promoted and print
        // as digits, not as characters. The other branch takes text.
        if constexpr (std::is_arithmetic_v<T>) {
            items.push_back(std::string(op) + " " + std::to_string(value));
        } else {
            items.push_back(std::string(op) + " " + std::string(value));
        }
        // Returning the filer's own status lets a writer see a failure recorded in the filer
        // earlier.
        return Status();
    }
    FilerKind kind_;
};

using EntityBaseBinaryTest = EntityBaseWorld;

// The entity header's items after the object header.
std::vector<std::string> HeaderTail(EntityImpl* entity, FilerKind kind, int* status = nullptr) {
    // The object header is first written alone to learn how many items it has. The full header is
    // then written to a second filer and that many items are cut from its front, so the expected
    // lists need not repeat them.
    RecordingFiler prefix(kind);
    DbObjectWriteHeader(entity, &prefix);
    RecordingFiler filer(kind);
    const int result = EntityImplWriteBinary(entity, &filer);
    if (status) *status = result;
    EXPECT_GE(filer.items.size(), prefix.items.size());
    return std::vector<std::string>(filer.items.begin() + static_cast<std::ptrdiff_t>(prefix.items.size()),
                                    filer.items.end());
}

std::string Id(ObjectId id) {
    return std::to_string(id);
}

TEST_F(EntityBaseBinaryTest, ConsecutiveHandlesAndAnErasedNeighbourPerFilerKind) {
    // Three entities with consecutive handles chained through implicit links; the chain's ends are null.
    const ObjectId a = AddEntity();
    // Entities added one after another get consecutive handles, so the neighbours of this one can
    // be derived from its own handle.
    const ObjectId b = AddEntity();
    const ObjectId c = AddEntity();
    EntityImpl* first = Open(a);
    ASSERT_EQ(kStatusOk, EntityPrevIdSet(first, kNullObjectId));
    ASSERT_EQ(kStatusOk, EntityNextIdSet(first, b));
    Close(first);
    EntityImpl* middle = Open(b);
    ASSERT_EQ(kStatusOk, EntityPrevIdSet(middle, a));
    ASSERT_EQ(kStatusOk, EntityNextIdSet(middle, c));
    ASSERT_EQ(kStatusOk, EntitySetColor(middle, 3));
    ASSERT_EQ(kStatusOk, EntitySetLinetypeScale(middle, 2.0));
    ASSERT_EQ(kStatusOk, EntitySetVisibility(middle, 1));
    EntitySetLoadMarker(middle);
    // Links to the directly adjacent handles need no slot, and this implicit form is what lets the
    // file kinds write a single bool for both neighbours.
    EXPECT_FALSE(middle->EntitySlotPresent(kEntitySlotPrev));
    EXPECT_FALSE(middle->EntitySlotPresent(kEntitySlotNext));
    Close(middle);
    EntityImpl* last = Open(c);
    ASSERT_EQ(kStatusOk, EntityPrevIdSet(last, b));
    ASSERT_EQ(kStatusOk, EntityNextIdSet(last, kNullObjectId));
    Close(last);

    // The common end of the header: colour 3, scale 2.0 and the flag word, in which visibility
    // gives 1 and the load marker 2, together 3.
    const std::vector<std::string> tail = {"word 3", "real 2.000000", "word 3"};
    auto with = [&](std::vector<std::string> head) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    // A drawing file never carries the load marker.
    auto inFile = [&](std::vector<std::string> head) {
        head = with(std::move(head));
        // The last item is the flag word; without the marker's 2, the 3 becomes 1.
        head.back() = "word 1";
        return head;
    };
    middle = Open(b, kOpenForRead);
    // After the layer, the first bool says that the linetype is a standard one and no id follows;
    // the second says that both neighbours follow from the handle, so no links follow either.
    EXPECT_EQ(inFile({"id " + Id(walls_), "bool 1", "bool 1"}), HeaderTail(middle, kFilerKindFile));
    EXPECT_EQ(with({"id " + Id(walls_), "bool 1", "bool 1"}), HeaderTail(middle, kFilerKindFullState));
    EXPECT_EQ(with({"id " + Id(walls_), "id " + Id(byLayer_), "ownerId " + Id(a), "ownerId " + Id(c)}),
              HeaderTail(middle, kFilerKindMemory));
    EXPECT_EQ(with({"id " + Id(walls_), "id " + Id(byLayer_), "ownerId " + Id(a), "ownerId " + Id(c)}),
              HeaderTail(middle, kFilerKindUndoSnapshot));
    // The kind without an owner ends after the layer and the linetype: links, colour, scale and
    // flags are all left out.
    EXPECT_EQ((std::vector<std::string>{"id " + Id(walls_), "id " + Id(byLayer_)}),
              HeaderTail(middle, kFilerKindNoOwner));
    Close(middle);

    // The next neighbour erased: the file and memory kinds pass over it, the raw kinds keep it.
    ApiObject* object = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&object, c, kOpenForWrite, 0));
    ASSERT_EQ(kStatusOk, DbObjectErase(object, 1));
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    middle = Open(b, kOpenForRead);
    // Beyond the erased entity the chain ends, so the next link becomes 0. It is no longer the
    // adjacent handle, so the bool turns to 0 and both links are written out, the unchanged
    // previous one included.
    EXPECT_EQ(inFile({"id " + Id(walls_), "bool 1", "bool 0", "relative " + Id(a) + "@" + Id(b),
                      "relative 0@" + Id(b)}),
              HeaderTail(middle, kFilerKindFile));
    EXPECT_EQ(with({"id " + Id(walls_), "bool 1", "bool 1"}), HeaderTail(middle, kFilerKindFullState));
    EXPECT_EQ(with({"id " + Id(walls_), "id " + Id(byLayer_), "ownerId " + Id(a), "ownerId 0"}),
              HeaderTail(middle, kFilerKindMemory));
    // An undo snapshot must restore the stored state, so it keeps the link to the erased entity
    // where the memory kind has already put 0.
    EXPECT_EQ(with({"id " + Id(walls_), "id " + Id(byLayer_), "ownerId " + Id(a), "ownerId " + Id(c)}),
              HeaderTail(middle, kFilerKindUndoSnapshot));
    Close(middle);
}

TEST_F(EntityBaseBinaryTest, AnEntityWithoutANodeWritesRawLinksAndAWalkFailureStopsTheHeader) {
    EntityImpl* loose = LooseEntity();
    loose->SetLayerField(walls_);
    ASSERT_EQ(kStatusOk, EntityStoreLinetype(loose, dashed_));
    RecordingFiler prefix(kFilerKindFile);
    DbObjectWriteHeader(loose, &prefix);
    RecordingFiler filer(kFilerKindFile);
    ASSERT_EQ(kStatusOk, EntityImplWriteBinary(loose, &filer));
    // An explicit linetype gives bool 0 followed by its id. The links are written as two raw
    // longs, both 0 here, and colour 257, scale 1.0 and flags 0 are the values of a new entity.
    const std::vector<std::string> expected = {"id " + Id(walls_), "bool 0",   "id " + Id(dashed_), "long 0",
                                               "long 0",           "word 257", "real 1.000000",     "word 0"};
    EXPECT_EQ(expected,
              std::vector<std::string>(filer.items.begin() + static_cast<std::ptrdiff_t>(prefix.items.size()),
                                       filer.items.end()));

    // A next link to an erased object that is not an entity: 93, recorded in the filer, nothing after.
    const ObjectId a = AddEntity();
    EntityImpl* entity = Open(a);
    // GONE is an erased layer record. Being erased it has to be passed over, but it is no entity
    // and so has no next link to go on with.
    ASSERT_EQ(kStatusOk, EntityNextIdSet(entity, gone_));
    Close(entity);
    entity = Open(a, kOpenForRead);
    int status = kStatusOk;
    const std::vector<std::string> items = HeaderTail(entity, kFilerKindFile, &status);
    EXPECT_EQ(kStatusNotAnEntity, status);
    EXPECT_EQ((std::vector<std::string>{"id " + Id(walls_), "bool 1"}), items);
    Close(entity);
}

// A memory filer that reads and writes as a drawing file does.
class FileKindFiler : public MemoryFiler {
public:
    // The header code chooses its layout by the filer's kind, so overriding this one answer is
    // enough; storage, rewinding and reading come from MemoryFiler.
    FilerKind Kind() const override { return kFilerKindFile; }
};

// A read from a drawing file sets the load marker (whatever was filed) when the layer and the linetype
// name records already read in, and leaves it clear when either names something else.
TEST_F(EntityBaseBinaryTest, AFileReadSetsTheLoadMarkerOnlyWhenLayerAndLinetypeAreReadIn) {
    struct Case {
        const char* what;
        ObjectId layer;
        ObjectId linetype;
        int marker;
    };
    // A null linetype does not prevent the marker, while a null layer does. The two swapped rows
    // show that an id must name a record of the right kind, not just any record that is present.
    const Case cases[] = {
        {"a layer and a linetype", walls_, dashed_, 2},
        {"a layer and no linetype", walls_, kNullObjectId, 2},
        {"a linetype in place of the layer", dashed_, dashed_, 0},
        {"a layer in place of the linetype", walls_, walls_, 0},
        {"no layer", kNullObjectId, dashed_, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EntityImpl* entity = Open(AddEntity());
        // The field is written directly because EntitySetLayerId would refuse the linetype id and
        // the null id that some rows need.
        entity->SetLayerField(c.layer);
        ASSERT_EQ(kStatusOk, EntityStoreLinetype(entity, c.linetype));
        EntitySetLoadMarker(entity);
        FileKindFiler filer;
        ASSERT_EQ(kStatusOk, EntityImplWriteBinary(entity, &filer));
        // The marker was set for the write and is cleared before the read, so a marker found
        // afterwards was set by the read itself.
        EntityClearLoadMarker(entity);
        ASSERT_EQ(kStatusOk, filer.Rewind());
        ASSERT_EQ(kStatusOk, EntityImplReadBinary(entity, &filer));
        EXPECT_EQ(c.marker, EntityLoadMarker(entity));
        Close(entity);
    }
}

TEST_F(EntityBaseBinaryTest, ReadingStoresColourAndFlagsUntested) {
    const ObjectId a = AddEntity();
    EntityImpl* entity = Open(a);
    // Written through a memory filer and read back with the flag word and colour changed on the way.
    MemoryFiler out;
    ASSERT_EQ(kStatusOk, EntityImplWriteBinary(entity, &out));
    const std::uint32_t size = out.Size();
    std::vector<std::uint8_t> bytes(out.Data(), out.Data() + size);
    // The last items: colour word, scale double, flag word.
    const std::uint16_t color = 0x3FF;
    const std::uint16_t flags = 0xFFFF;
    // Counted from the end, the flag word takes 2 bytes, the scale 8 and the colour 2, which puts
    // the colour at size - 12 and the flags at size - 2.
    std::memcpy(&bytes[size - 12], &color, 2);
    std::memcpy(&bytes[size - 2], &flags, 2);
    MemoryFiler in;
    in.WriteBytes(bytes.data(), bytes.size());
    ASSERT_EQ(kStatusOk, in.Rewind());
    ASSERT_EQ(kStatusOk, EntityImplReadBinary(entity, &in));
    // Of 0x3FF only the nine colour bits are kept, giving 0x1FF or 511. EntitySetColor refuses
    // anything above 256, so the reader must be storing the value without going through it.
    EXPECT_EQ(0x1FFu, entity->EntityFlags() & kEntityColorMask);
    EXPECT_EQ(kEntityHeaderFlagsMask, entity->EntityFlags() & kEntityHeaderFlagsMask);
    // From a memory filer the marker is taken as it was filed, unlike a read from a drawing file,
    // which works it out from the layer and linetype.
    EXPECT_EQ(2, EntityLoadMarker(entity));
    EXPECT_EQ(1, EntityGetVisibility(entity));
    Close(entity);
}

// ---- Tagged entity header ---------------------------------------------------------------------------------

// A recorded item as "code value", the value as its write gave it (a handle as "handle").
std::string Line(const GroupItem& item) {
    std::string value;
    switch (item.write) {
        case GroupWrite::kText:
            value = item.text;
            break;
        case GroupWrite::kInt16:
        case GroupWrite::kInt32:
            value = std::to_string(item.value);
            break;
        case GroupWrite::kReal:
            value = std::to_string(item.real);
            break;
        case GroupWrite::kId:
            value = std::to_string(item.id);
            break;
        // Handles are shown by a fixed word, so the expected lists do not depend on the handles
        // given out during a run.
        case GroupWrite::kHandle:
            value = "handle";
            break;
        default:  // the entity header writes no points
            value = "point";
            break;
    }
    return std::to_string(item.code) + " " + value;
}

// The items written from the entity marker on, as lines.
std::vector<std::string> FromMarker(const GroupRecorder& filer) {
    std::vector<std::string> lines;
    for (const GroupItem& item : filer.From(kEntitySubclassMarker)) lines.push_back(Line(item));
    return lines;
}

using EntityBaseTaggedTest = EntityBaseWorld;

std::vector<std::string> Tagged(EntityImpl* entity, int variant) {
    // Each call gets its own recorder, so the lines of one variant cannot mix with those of the
    // other. The variant changes both which codes are written and their order.
    GroupRecorder filer(variant);
    EXPECT_EQ(kStatusOk, EntityImplWriteTagged(entity, &filer));
    return FromMarker(filer);
}

TEST_F(EntityBaseTaggedTest, OptionalCodesOnTheVariantAndTheExchangeFiler) {
    const std::string marker = std::string("100 ") + kEntitySubclassMarker;
    const ObjectId id = AddEntity();
    EntityImpl* entity = Open(id);
    // A new entity has colour 257, which would be written as "62 257". Colour 256 means by layer
    // and is left out, so the default lines come out as short as possible.
    ASSERT_EQ(kStatusOk, EntitySetColor(entity, 256));
    // Defaults: by layer colour and linetype, scale 1, visible, model space.
    EXPECT_EQ((std::vector<std::string>{marker, "67 0", "8 WALLS"}), Tagged(entity, 1));
    // Variant 0 leaves out code 67 for model space, while variant 1 writes it as 0.
    EXPECT_EQ((std::vector<std::string>{marker, "8 WALLS"}), Tagged(entity, 0));

    ASSERT_EQ(kStatusOk, EntitySetColor(entity, 0));
    ASSERT_EQ(kStatusOk, EntitySetLinetypeId(entity, dashed_));
    ASSERT_EQ(kStatusOk, EntitySetLinetypeScale(entity, 0.5));
    ASSERT_EQ(kStatusOk, EntitySetVisibility(entity, 1));
    EXPECT_EQ(
        (std::vector<std::string>{marker, "67 0", "8 WALLS", "62 0", "6 DASHED", "48 0.500000", "60 1"}),
        Tagged(entity, 1));
    // Here the linetype comes before the colour; variant 1 has them the other way round.
    EXPECT_EQ((std::vector<std::string>{marker, "8 WALLS", "6 DASHED", "62 0", "48 0.500000", "60 1"}),
              Tagged(entity, 0));

    // Paper space: the owner is the database's paper-space block record.
    const ObjectId paper = AddEntity();  // any id will do as the record
    db_->SetSpaceBlockRecordId(kSpaceBlockRecordSecond, paper);
    DbObjectSetOwnerId(entity, paper);
    // Stored directly, since EntitySetColor does not accept 257. It has to show up as code 62,
    // because only 256 counts as by layer.
    EntityStoreColor(entity, 257);
    ASSERT_EQ(kStatusOk, EntitySetLinetypeScale(entity, 1.0));
    ASSERT_EQ(kStatusOk, EntitySetVisibility(entity, 0));
    EXPECT_EQ((std::vector<std::string>{marker, "67 1", "8 WALLS", "6 DASHED", "62 257"}), Tagged(entity, 0));
    Close(entity);

    // A layer that cannot be named fails the record with the open's status, not the program.
    EntityImpl* nameless = LooseEntity();
    ASSERT_EQ(kStatusOk, EntityStoreLinetype(nameless, byLayer_));
    GroupRecorder failing(0);
    // This entity has no layer id, so asking for the layer name ends in the null id status. The
    // marker had been written by then and is the single line left.
    EXPECT_EQ(kStatusNullId, EntityImplWriteTagged(nameless, &failing));
    EXPECT_TRUE(FromMarker(failing).size() == 1);

    // Without a node the input layer decides the space.
    EntityImpl* loose = LooseEntity();
    loose->SetLayerField(walls_);
    ASSERT_EQ(kStatusOk, EntityStoreLinetype(loose, byLayer_));
    EXPECT_EQ((std::vector<std::string>{marker, "8 WALLS", "62 257"}), Tagged(loose, 0));
    // The loose entity has no owner to compare with the paper-space record, so the hook's answer
    // adds "67 1" to the lines. TearDown removes the hook again.
    PaperSpaceActiveHookSet([] { return 1; });
    EXPECT_EQ((std::vector<std::string>{marker, "67 1", "8 WALLS", "62 257"}), Tagged(loose, 0));
}

TEST_F(EntityBaseTaggedTest, ReadingAppliesTheHeaderInOrderAndReportsTheFirstBadValue) {
    LayerFindOrCreateHookSet(&MakeLayerInTestTable);
    g_layerTableId = ObjectIdFromNode(layers_->Node());
    struct Case {
        const char* what;
        std::vector<GroupItem> header;
        int status;
        const char* layer;  // expected afterwards
        int color;
        double scale;
        int visibility;
    };
    // The values are applied in the order layer, colour, linetype, scale, visibility, whatever the
    // order of the items, and the first bad one stops the rest. In the "unknown linetype" row
    // colour 5 is already set, while the scale keeps 1.0 and not 3.0.
    const Case cases[] = {
        {"every value",
         {T(8, "NEWLAYER"), I(62, 4), T(6, "DASHED"), R(48, 2.0), I(60, 1)},
         kStatusOk,
         "NEWLAYER",
         4,
         2.0,
         1},
        {"nothing given", {}, kStatusOk, "WALLS", 257, 1.0, 0},
        {"erased layer", {T(8, "GONE"), I(62, 4)}, kEntityHeaderReportLayer, "WALLS", 257, 1.0, 0},
        {"colour 300", {T(8, "0"), I(62, 300), I(60, 1)}, kEntityHeaderReportColor, "0", 257, 1.0, 0},
        {"unknown linetype",
         {I(62, 5), T(6, "WAVY"), R(48, 3.0)},
         kEntityHeaderReportLinetype,
         "WALLS",
         5,
         1.0,
         0},
        {"negative scale", {R(48, -1.0), I(60, 1)}, kEntityHeaderReportScale, "WALLS", 257, 1.0, 0},
        {"scale 0.0 is absent", {R(48, 0.0)}, kStatusOk, "WALLS", 257, 1.0, 0},
        {"visibility 3", {I(62, 2), I(60, 3)}, kEntityHeaderReportVisibility, "WALLS", 2, 1.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ObjectId id = AddEntity();
        EntityImpl* entity = Open(id);
        // The row is copied because the same tail is added to each header: the entity marker,
        // codes of the entity subsection, and a following subclass.
        std::vector<GroupItem> items = c.header;
        items.push_back(T(100, kEntitySubclassMarker));
        items.push_back(R(39, 0.0));  // thickness: collected, never delivered
        items.push_back(I(70, 8));    // a code of the subsection: dropped
        items.push_back(T(100, "DrNext"));
        items.push_back(I(70, 9));
        // Header codes first (collected by the filer), the entity marker, some codes of the entity
        // subsection, then the next subclass.
        GroupServer filer(items);
        filer.SetReadHeader(1);
        EXPECT_EQ(c.status, EntityImplReadTagged(entity, &filer));
        char* layer = EntityGetLayerName(entity);
        EXPECT_STREQ(c.layer, layer);
        MemFree(layer);
        EXPECT_EQ(c.color, EntityGetColor(entity));
        EXPECT_EQ(c.scale, EntityGetLinetypeScale(entity));
        EXPECT_EQ(c.visibility, EntityGetVisibility(entity));
        // The rest of the entity subsection was dropped: the next class's marker follows.
        if (c.status == kStatusOk) {
            // Proves that the reader stopped exactly in front of the next subclass. A failed read
            // is not held to any position.
            EXPECT_EQ(1, filer.AtSubclass("DrNext"));
        }
        Close(entity);
    }
    // The hook is asked once for each header with a code 8, in the order of the rows, even for
    // "0", which already exists. Rows without a layer code do not reach it.
    EXPECT_EQ((std::vector<std::string>{"NEWLAYER", "GONE", "0"}), g_layersAsked);
}

}  // namespace entity_base_test
}  // namespace drafter
