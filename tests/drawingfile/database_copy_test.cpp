// Tests of the copies between databases: table access and typed opens, name checks, the object copy with
// what it owns, the insert of one drawing into another (as a block and into model space) and the writes
// of a set of entities, a block or the whole drawing into a new drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "database/api/api_annotation.h"
#include "database/api/api_curve.h"
#include "database/api/api_entity_classes.h"
#include "database/core/api_id_mapping.h"
#include "database/api/api_model_entities.h"
#include "database/core/class_map.h"
#include "database/core/database_impl.h"
#include "database/core/db_object_root.h"
#include "database/entity/entity_container.h"
#include "database/entity/entity_impl.h"
#include "database/core/fixed_names.h"
#include "database/core/handle_node.h"
#include "database/core/handle_table.h"
#include "database/tables/header_vars.h"
#include "database/filing/memory_filer.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/core/object_services.h"
#include "database/filing/ref_list.h"
#include "database/tables/symbol_table.h"
#include "drawingfile/class_records.h"
#include "drawingfile/copy_to_new.h"
#include "drawingfile/database_ops.h"
#include "drawingfile/deep_clone.h"
#include "drawingfile/drawing_load.h"
#include "drawingfile/drawing_save.h"
#include "drawingfile/file_layout.h"
#include "drawingfile/id_mapping.h"
#include "drawingfile/new_drawing.h"
#include "entities/block_reference.h"
#include "entities/entity_group.h"
#include "entities/ext_data.h"
#include "entities/ext_data_filing.h"
#include "entities/geometry_helpers.h"
#include "entities/leader.h"
#include "entities/multiline.h"
#include "entities/polyface_mesh.h"
#include "entities/polyface_record.h"
#include "entities/polygon_mesh.h"
#include "entities/polyline.h"
#include "entities/ray.h"
#include "entities/vertex.h"
#include "foundation/class_families.h"
#include "foundation/lists.h"
#include "foundation/memory.h"
#include "foundation/pool.h"
#include "foundation/service_hub.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "foundation/stream.h"
#include "foundation/text_string.h"
#include "tests/drawingfile/drawing_world_fixture.h"
#include "tests/entities/entity_drawing_fixture.h"

namespace drafter {
namespace database_copy_test {

// Counts the appended notices of a database.
class AppendCounter : public DatabaseReactor {
public:
    void ObjectAppended(ApiDatabase*, ApiObject*) override { ++appended; }
    int appended = 0;
};

class DatabaseCopyWorld : public drawing_world_fixture::DrawingWorld {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartDrawingWorld());
        IdMapMakersInstall();
        RayMakersInstall();
        source_ = NewDrawing();
        destination_ = NewDrawing();
    }
    void TearDown() override {
        DropDrawings();
        StopDrawingWorld();
    }

    ApiDatabase* NewDrawing() { return Keep(new ApiDatabase(1)); }
    static DatabaseImpl* Impl(ApiDatabase* database) { return DatabaseImplOf(database); }
    static ObjectId Model(ApiDatabase* database) {
        return Impl(database)->SpaceBlockRecordId(kSpaceBlockRecordFirst);
    }
    static ObjectId Paper(ApiDatabase* database) {
        return Impl(database)->SpaceBlockRecordId(kSpaceBlockRecordSecond);
    }

    // Appends the entity to a block record and closes it → its id.
    static ObjectId Append(ObjectId recordId, ApiEntity* entity) {
        ApiObject* record = nullptr;
        EXPECT_EQ(kStatusOk, ObjectOpen(&record, recordId, kOpenForWrite, 0));
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, ApiBlockRecordAppendEntity(static_cast<ApiBlockRecord*>(record), &id, entity));
        EXPECT_EQ(kStatusOk, ObjectClose(entity));
        EXPECT_EQ(kStatusOk, ObjectClose(record));
        return id;
    }
    // Appends a line from p to q to a block record → its id.
    static ObjectId AddLine(ObjectId recordId, const Point3& p, const Point3& q,
                            ObjectId layer = kNullObjectId) {
        auto* line = new ApiLine();
        ApiLineSetStart(line, p);
        ApiLineSetEnd(line, q);
        if (layer != kNullObjectId) static_cast<EntityImpl*>(ObjectImpl(line))->SetLayerField(layer);
        return Append(recordId, line);
    }
    // Appends a ray from the base point along x to a block record (rays run their own transform).
    static ObjectId AddRay(ObjectId recordId, const Point3& base) {
        auto* ray = new ApiRay();
        ApiRaySetBasePoint(ray, base);
        ApiRaySetDirection(ray, Vector3(1, 0, 0));
        return Append(recordId, ray);
    }
    // The x of the point get reads from each entity of a block record, in list order.
    template <typename Entity>
    static std::vector<double> PointXs(ObjectId recordId, Point3* (*get)(const Entity*, Point3*)) {
        std::vector<double> xs;
        for (ObjectId id : Entities(recordId)) {
            ApiObject* entity = nullptr;
            EXPECT_EQ(kStatusOk, ObjectOpen(&entity, id, kOpenForRead, 0));
            Point3 point;
            get(static_cast<Entity*>(entity), &point);
            xs.push_back(point.x);
            EXPECT_EQ(kStatusOk, ObjectClose(entity));
        }
        return xs;
    }
    // The base points' x of the rays of a block record, in list order.
    static std::vector<double> RayXs(ObjectId recordId) { return PointXs(recordId, ApiRayGetBasePoint); }
    // The entity ids of a block record in list order.
    static std::vector<ObjectId> Entities(ObjectId recordId) {
        return entity_drawing_fixture::BlockRecordEntityIds(recordId);
    }
    // The start points' x of the lines of a block record, in list order.
    static std::vector<double> StartXs(ObjectId recordId) { return PointXs(recordId, ApiLineGetStart); }
    // Adds a record of the class under the name to a table kind → its id.
    template <typename Record>
    static ObjectId AddRecord(ApiDatabase* database, int kind, const char* name) {
        ApiSymbolTable* table = nullptr;
        EXPECT_EQ(kStatusOk, DatabaseOpenTable(Impl(database), kind, &table, kOpenForWrite, 0));
        auto* record = new Record();
        EXPECT_EQ(kStatusOk, ApiTableRecordSetName(record, name));
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, ApiSymbolTableAddWithId(table, &id, record));
        EXPECT_EQ(kStatusOk, ObjectClose(record));
        EXPECT_EQ(kStatusOk, ObjectClose(table));
        return id;
    }
    // The id of the named record of a table kind, or null.
    static ObjectId RecordNamed(ApiDatabase* database, int kind, const char* name) {
        ApiSymbolTable* table = nullptr;
        EXPECT_EQ(kStatusOk, DatabaseOpenTable(Impl(database), kind, &table, kOpenForRead, 0));
        ObjectId id = kNullObjectId;
        if (ApiSymbolTableGetRecordId(table, name, &id, 0) != kStatusOk) id = kNullObjectId;
        EXPECT_EQ(kStatusOk, ObjectClose(table));
        return id;
    }
    static ApiDatabase* DatabaseOfId(ObjectId id) { return HandleNodeDatabase(ObjectIdToNode(id)); }
    static int PairCount(ApiIdMapping* mapping) {
        int count = 0;
        ApiIdIterator walk(mapping);
        for (ApiIdIteratorStart(&walk); !ApiIdIteratorDone(&walk); ApiIdIteratorStep(&walk)) ++count;
        return count;
    }
    // The owner id of an object.
    static ObjectId OwnerOf(ObjectId id) {
        ApiObject* object = nullptr;
        EXPECT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForRead, 0));
        const ObjectId owner = DbObjectGetOwnerId(ObjectImpl(object));
        EXPECT_EQ(kStatusOk, ObjectClose(object));
        return owner;
    }

    ApiDatabase* source_ = nullptr;
    ApiDatabase* destination_ = nullptr;
};

// ---- Tables, look-ups, names ----------------------------------------------------------------------------

TEST_F(DatabaseCopyWorld, TypedOpensRefuseATableOfAnotherKindAndLeaveItClosed) {
    DatabaseImpl* db = Impl(source_);
    const ObjectId layers = DatabaseTableId(db, kTableKindLayer);
    ApiSymbolTable* table = nullptr;
    EXPECT_EQ(kStatusWrongClass, TextStyleTableOpen(&table, layers, kOpenForRead, 0));
    EXPECT_EQ(nullptr, table);
    // Closed again: a write open succeeds.
    ASSERT_EQ(kStatusOk, LayerTableOpen(&table, layers, kOpenForWrite, 0));
    EXPECT_EQ(kStatusOk, ObjectClose(table));
    // Every kind opens through its own typed open.
    for (int kind = kTableKindBlock; kind <= kTableKindEleventh; ++kind) {
        SCOPED_TRACE(kind);
        ASSERT_EQ(kStatusOk, DatabaseOpenTable(db, kind, &table, kOpenForRead, 0));
        EXPECT_EQ(kStatusOk, ObjectClose(table));
    }
    EXPECT_EQ(kStatusBadArgument, TableOpenOfKind(12, &table, layers, kOpenForRead, 0));
    EXPECT_EQ(kStatusBadArgument, DatabaseSetTableId(db, kTableKindFourth, layers));
    // A table id from another database is refused by the setter.
    EXPECT_EQ(kStatusOtherDatabase,
              DatabaseSetTableId(db, kTableKindLayer, DatabaseTableId(Impl(destination_), kTableKindLayer)));
    ApiDictionary* root = nullptr;
    ASSERT_EQ(kStatusOk, DatabaseOpenDictionary(db, kDictionaryRoot, &root, kOpenForRead, 0));
    EXPECT_EQ(kStatusOk, ObjectClose(root));
}

TEST_F(DatabaseCopyWorld, HandlesSeedAndChain) {
    DatabaseImpl* db = Impl(source_);
    ApiObject* model = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&model, Model(source_), kOpenForRead, 0));
    Handle64 handle{};
    ObjectImpl(model)->ObjectHandle(&handle);
    ASSERT_EQ(kStatusOk, ObjectClose(model));
    EXPECT_EQ(1, DatabaseHasHandle(db, handle));
    EXPECT_EQ(kStatusOk, DatabaseObjectByHandle(db, handle));
    const Handle64 unused{0x7FFFFF00u, 0};
    EXPECT_EQ(0, DatabaseHasHandle(db, unused));
    EXPECT_EQ(kStatusHandleNotFound, DatabaseObjectByHandle(db, unused));

    const Handle64 seed = DatabaseHandleSeed(db);
    const Handle64 next = DatabaseNextHandle(db, 16u);
    EXPECT_EQ(seed.low + 16, next.low);
    EXPECT_EQ(next.low, DatabaseHandleSeed(db).low);

    DatabaseImpl* other = Impl(destination_);
    DatabaseImpl* third = Impl(NewDrawing());
    DatabaseChainAppend(db, other);
    DatabaseChainAppend(db, third);
    DatabaseChainAppend(db, other);  // already on the chain: no loop
    EXPECT_EQ(other, DatabaseChainNext(db));
    EXPECT_EQ(third, DatabaseChainNext(other));
    EXPECT_EQ(nullptr, DatabaseChainNext(third));
    DatabaseChainForget(other);
    EXPECT_EQ(nullptr, DatabaseChainNext(other));
    DatabaseChainForget(db);
    EXPECT_EQ(nullptr, DatabaseChainNext(db));
}

TEST_F(DatabaseCopyWorld, NameChecksFollowTheRecordNameRule) {
    struct Case {
        const char* name;
        int status;
    };
    const Case cases[] = {{"WALLS", kStatusOk},
                          {"*U3", kStatusOk},
                          {"", kStatusNameRefused},
                          {nullptr, kStatusNameRefused},
                          {"A<B", kStatusNameRefused},
                          {" LEAD", kStatusNameRefused},
                          {"MID*STAR", kStatusNameRefused}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        EXPECT_EQ(c.status, DatabaseCheckName(Impl(source_), c.name));
        if (c.name) {
            TextString text(c.name);
            EXPECT_EQ(c.status, DatabaseCheckNameText(Impl(source_), &text));
        }
    }
    EXPECT_EQ(kStatusNameRefused, DatabaseCheckNameText(Impl(source_), nullptr));
}

// ---- Object copies
// ---------------------------------------------------------------------------------------------

TEST_F(DatabaseCopyWorld, AnObjectOwningTwoCopiesAsThreeObjectsAndThreePairs) {
    auto* dictionary = new ApiDictionary();
    ObjectId dictionaryId = kNullObjectId;
    ASSERT_EQ(kStatusOk, Impl(source_)->AddObject(&dictionaryId, dictionary));
    ObjectId a = kNullObjectId;
    ObjectId b = kNullObjectId;
    auto* first = new ApiDictionary();
    auto* second = new ApiDictionary();
    ASSERT_EQ(kStatusOk, ApiDictionarySetAt(dictionary, "A", first, &a));
    ASSERT_EQ(kStatusOk, ApiDictionarySetAt(dictionary, "B", second, &b));
    ASSERT_EQ(kStatusOk, ObjectClose(first));
    ASSERT_EQ(kStatusOk, ObjectClose(second));
    ASSERT_EQ(kStatusOk, ObjectClose(dictionary));

    {
        ApiObject* opened = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&opened, dictionaryId, kOpenForRead, 0));
        ObjectId found = kNullObjectId;
        EXPECT_EQ(kStatusOk, ApiDictionaryGetIdAt(static_cast<ApiDictionary*>(opened), "A", &found));
        EXPECT_EQ(a, found);
        ASSERT_EQ(kStatusOk, ObjectClose(opened));
    }
    DatabaseImpl* to = Impl(destination_);
    AppendCounter counter;
    ASSERT_EQ(kStatusOk, to->AddReactor(&counter));
    ApiIdMapping mapping(kIdMappingKindCopy);
    ApiObject* source = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&source, dictionaryId, kOpenForRead, 0));
    // The reactor leaves the database however the test ends.
    struct Detach {
        DatabaseImpl* db;
        AppendCounter* reactor;
        ~Detach() { db->RemoveReactor(reactor); }
    } detach{to, &counter};
    ApiObject* copy = nullptr;
    ASSERT_EQ(kStatusOk, DatabaseCopyObjects(to, &copy, &mapping, source, 1));
    EXPECT_EQ(1, IdMappingStarted(&mapping));
    EXPECT_EQ(1, to->NotificationsSuppressed());
    ObjectId copyId = kNullObjectId;
    DbObjectGetId(copy, &copyId);
    ASSERT_EQ(kStatusOk, ObjectClose(copy));
    ASSERT_EQ(kStatusOk, ObjectClose(source));
    EXPECT_EQ(3, PairCount(&mapping));
    EXPECT_EQ(destination_, DatabaseOfId(copyId));

    ASSERT_EQ(kStatusOk, DatabaseFinishCopies(to, &mapping, 0));
    // Suspended notifications: the copies were appended without a notice.
    EXPECT_EQ(0, counter.appended);
    DatabaseCopyEnd(to, &mapping, 0);
    EXPECT_EQ(0, to->NotificationsSuppressed());
    EXPECT_EQ(0, IdMappingStarted(&mapping));
    // Once the copy ended, the database's notices flow again.
    ApiObject* notified = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&notified, copyId, kOpenForRead, 0));
    DatabaseNotifyReactors(to, kDbNoticeAppended, notified, 0);
    ASSERT_EQ(kStatusOk, ObjectClose(notified));
    EXPECT_EQ(1, counter.appended);

    // The copy's entries are the copies of the two entries, owned by the copy.
    ApiObject* opened = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&opened, copyId, kOpenForRead, 0));
    ObjectId copiedA = kNullObjectId;
    ObjectId copiedB = kNullObjectId;
    EXPECT_EQ(kStatusOk, ApiDictionaryGetIdAt(static_cast<ApiDictionary*>(opened), "A", &copiedA));
    EXPECT_EQ(kStatusOk, ApiDictionaryGetIdAt(static_cast<ApiDictionary*>(opened), "B", &copiedB));
    ASSERT_EQ(kStatusOk, ObjectClose(opened));
    IdPair pairA;
    pairA.key = a;
    ASSERT_TRUE(ApiIdMappingCompute(&mapping, &pairA));
    EXPECT_EQ(pairA.value, copiedA);
    EXPECT_EQ(destination_, DatabaseOfId(copiedA));
    EXPECT_EQ(destination_, DatabaseOfId(copiedB));
    EXPECT_EQ(copyId, OwnerOf(copiedA));
}

TEST_F(DatabaseCopyWorld, CloningAnObjectTwiceWithOneMapGivesTheFirstCopy) {
    const ObjectId line = AddLine(Model(source_), Point3(1, 2, 0), Point3(3, 4, 0));
    ApiIdMapping mapping(kIdMappingKindCopy);
    ApiObject* source = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&source, line, kOpenForRead, 0));
    ApiObject* first = nullptr;
    ASSERT_EQ(kStatusOk, DatabaseCloneObject(Impl(destination_), &first, &mapping, source, 0));
    ObjectId firstId = kNullObjectId;
    DbObjectGetId(first, &firstId);
    ASSERT_EQ(kStatusOk, ObjectClose(first));
    ApiObject* again = nullptr;
    ASSERT_EQ(kStatusOk, DatabaseCloneObject(Impl(destination_), &again, &mapping, source, 0));
    ObjectId againId = kNullObjectId;
    DbObjectGetId(again, &againId);
    EXPECT_EQ(firstId, againId);
    EXPECT_EQ(1, PairCount(&mapping));
    ASSERT_EQ(kStatusOk, ObjectClose(again));
    ASSERT_EQ(kStatusOk, ObjectClose(source));
    DatabaseCopyEnd(Impl(destination_), &mapping, 0);
}

// ---- Insert of a drawing
// ---------------------------------------------------------------------------------------

// Counts the clone events a listener hears.
class CloneListener : public ServiceListener {
public:
    void Listener15(HubWord, HubWord) override { events.push_back(kCloneEventInsertBeginsName); }
    void Listener16(HubWord, HubWord) override { events.push_back(kCloneEventInsertBeginsTransform); }
    void Listener20(HubWord) override { events.push_back(kCloneEventInsertEnded); }
    void Listener21(HubWord) override { events.push_back(kCloneEventInsertAborted); }
    void Listener34(HubWord, HubWord) override { events.push_back(kCloneEventAboutToCopy); }
    std::vector<int> events;
};

TEST_F(DatabaseCopyWorld, InsertingUnderAPresentNameAnswers97AfterCopyingTheSixTables) {
    const ObjectId layer = AddRecord<ApiLayerRecord>(source_, kTableKindLayer, "WALLS");
    AddRecord<ApiLinetypeRecord>(source_, kTableKindLinetype, "DASHED");
    AddRecord<ApiTextStyleRecord>(source_, kTableKindTextStyle, "NOTES");
    AddRecord<ApiDimStyleRecord>(source_, kTableKindDimStyle, "ARCH");
    AddRecord<ApiAppIdRecord>(source_, kTableKindAppId, "OTHERAPP");
    const ObjectId sourceBlock = AddRecord<ApiBlockRecord>(source_, kTableKindBlock, "BOLT");
    AddLine(sourceBlock, Point3(0, 0, 0), Point3(1, 0, 0), layer);
    AddRecord<ApiBlockRecord>(destination_, kTableKindBlock, "PART");
    AddLine(Model(source_), Point3(5, 5, 0), Point3(6, 6, 0), layer);

    const std::size_t destinationEntities = Entities(Model(destination_)).size();
    ServiceBase* hub = ServiceHubGet();
    ASSERT_NE(nullptr, hub);
    CloneListener listener;
    hub->Listeners()->Add(&listener);
    testing::internal::CaptureStdout();
    EXPECT_EQ(kStatusBlockNameExists, DatabaseDeepClone(source_, 0, "PART", nullptr, destination_));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("PART"));
    hub->Listeners()->RemoveAll();
    EXPECT_EQ((std::vector<int>{kCloneEventInsertBeginsName, kCloneEventInsertAborted}), listener.events);
    // The six tables were copied before the name was checked.
    EXPECT_NE(kNullObjectId, RecordNamed(destination_, kTableKindLayer, "WALLS"));
    EXPECT_NE(kNullObjectId, RecordNamed(destination_, kTableKindLinetype, "DASHED"));
    EXPECT_NE(kNullObjectId, RecordNamed(destination_, kTableKindTextStyle, "NOTES"));
    EXPECT_NE(kNullObjectId, RecordNamed(destination_, kTableKindDimStyle, "ARCH"));
    EXPECT_NE(kNullObjectId, RecordNamed(destination_, kTableKindAppId, "OTHERAPP"));
    const ObjectId bolt = RecordNamed(destination_, kTableKindBlock, "BOLT");
    ASSERT_NE(kNullObjectId, bolt);
    // The copied block brought its entity, now on the destination's copy of the layer.
    const std::vector<ObjectId> boltEntities = Entities(bolt);
    ASSERT_EQ(1u, boltEntities.size());
    EXPECT_EQ(destination_, DatabaseOfId(boltEntities[0]));
    ApiObject* line = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&line, boltEntities[0], kOpenForRead, 0));
    EXPECT_EQ(RecordNamed(destination_, kTableKindLayer, "WALLS"),
              static_cast<EntityImpl*>(ObjectImpl(line))->LayerField());
    EXPECT_EQ(kStatusOk, ObjectClose(line));
    // Nothing of model space was inserted, and the destination's notifications flow again.
    EXPECT_EQ(destinationEntities, Entities(Model(destination_)).size());
    EXPECT_EQ(0, Impl(destination_)->NotificationsSuppressed());
}

TEST_F(DatabaseCopyWorld, InsertAsABlockMovesTheBasePointToTheOrigin) {
    AddRay(Model(source_), Point3(10, 0, 0));
    AddRay(Model(source_), Point3(20, 0, 0));
    AddRay(Model(source_), Point3(30, 0, 0));
    const Point3 base(10, 0, 0);
    ASSERT_EQ(kStatusOk, source_->SetHeaderSpacePoint0(&base));
    ASSERT_EQ(kStatusOk, DatabaseDeepClone(source_, 0, "PART", nullptr, destination_));
    const ObjectId part = RecordNamed(destination_, kTableKindBlock, "PART");
    ASSERT_NE(kNullObjectId, part);
    EXPECT_EQ((std::vector<double>{0, 10, 20}), RayXs(part));
    for (ObjectId id : Entities(part)) EXPECT_EQ(part, OwnerOf(id));
    // The source keeps its entities where they were.
    EXPECT_EQ((std::vector<double>{10, 20, 30}), RayXs(Model(source_)));
}

TEST_F(DatabaseCopyWorld, InsertAsABlockWithTheBasePointAtTheOriginMovesNothing) {
    // Lines have no transform of their own: a moving step would fail the insert.
    AddLine(Model(source_), Point3(2, 0, 0), Point3(3, 0, 0));
    const Point3 origin(0, 0, 0);
    ASSERT_EQ(kStatusOk, source_->SetHeaderSpacePoint0(&origin));
    ASSERT_EQ(kStatusOk, DatabaseDeepClone(source_, 0, "PART", nullptr, destination_));
    EXPECT_EQ((std::vector<double>{2}), StartXs(RecordNamed(destination_, kTableKindBlock, "PART")));
}

TEST_F(DatabaseCopyWorld, InsertIntoModelSpaceRunsTheTransformAndRefusesADistortingOne) {
    AddRay(Model(source_), Point3(1, 0, 0));
    AddRay(Model(source_), Point3(3, 0, 0));
    AddRay(Model(destination_), Point3(-1, 0, 0));
    ServiceBase* hub = ServiceHubGet();
    ASSERT_NE(nullptr, hub);
    CloneListener listener;
    hub->Listeners()->Add(&listener);
    Matrix44 shift;
    shift.At(0, 3) = 100.0;
    ASSERT_EQ(kStatusOk, DatabaseDeepClone(source_, 0, nullptr, &shift, destination_));
    EXPECT_EQ((std::vector<double>{-1, 101, 103}), RayXs(Model(destination_)));
    for (ObjectId id : Entities(Model(destination_))) EXPECT_EQ(Model(destination_), OwnerOf(id));
    EXPECT_EQ(
        (std::vector<int>{kCloneEventInsertBeginsTransform, kCloneEventAboutToCopy, kCloneEventInsertEnded}),
        listener.events);

    listener.events.clear();
    Matrix44 stretch;
    stretch.At(0, 0) = 2.0;
    EXPECT_EQ(kStatusBadArgument, DatabaseDeepClone(source_, 0, nullptr, &stretch, destination_));
    EXPECT_EQ(kCloneEventInsertAborted, listener.events.back());
    hub->Listeners()->RemoveAll();
}

// ---- Copy to a new drawing
// ----------------------------------------------------------------------------------

TEST_F(DatabaseCopyWorld, WritingABlockKeepsExactlyTheCustomClassRecords) {
    ClassRecordRegister(Impl(source_)->Classes(), 500, "CustomA", "CUSTOM_A", "OtherApp", 0, 1, 0);
    ClassRecordRegister(Impl(source_)->Classes(), 502, "CustomC", "CUSTOM_C", "OtherApp", 1, 0, 3);
    const ObjectId block = AddRecord<ApiBlockRecord>(source_, kTableKindBlock, "BOLT");
    AddLine(block, Point3(7, 0, 0), Point3(8, 0, 0));
    ApiBlockRecord* record = nullptr;
    {
        ApiObject* opened = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&opened, block, kOpenForWrite, 0));
        record = static_cast<ApiBlockRecord*>(opened);
        ASSERT_EQ(kStatusOk, ApiBlockRecordSetOrigin(record, Point3(7, 0, 0)));
        ASSERT_EQ(kStatusOk, ObjectClose(record));
    }
    ApiDatabase* made = nullptr;
    const int status = DatabaseWriteBlock(source_, &made, block);
    Keep(made);
    ASSERT_EQ(kStatusOk, status);
    ClassMap* classes = Impl(made)->Classes();
    ASSERT_NE(nullptr, ClassRecordGet(classes, 500));
    EXPECT_STREQ("CUSTOM_A", ClassRecordGet(classes, 500)->recordName);
    EXPECT_EQ(nullptr, ClassRecordGet(classes, 501));
    ASSERT_NE(nullptr, ClassRecordGet(classes, 502));
    EXPECT_EQ(3, ClassRecordGet(classes, 502)->proxyFlags);
    EXPECT_EQ(nullptr, ClassRecordGet(classes, 503));
    // The block's entity is the new drawing's model space; its base point is the new drawing's.
    EXPECT_EQ((std::vector<double>{7}), StartXs(Model(made)));
    Point3 base;
    made->GetHeaderSpacePoint0(&base);
    EXPECT_EQ(7.0, base.x);

    // An id that is not a block record: 46, and the new database is still handed back.
    ApiDatabase* other = nullptr;
    EXPECT_EQ(kStatusWrongClass,
              DatabaseWriteBlock(source_, &other, RecordNamed(source_, kTableKindLayer, "0")));
    EXPECT_NE(nullptr, Keep(other));
}

TEST_F(DatabaseCopyWorld, WritingABlockCarriesTheHeaderValuesAndLeavesTheSourceAlone) {
    const ObjectId block = AddRecord<ApiBlockRecord>(source_, kTableKindBlock, "BOLT");
    AddLine(block, Point3(1, 0, 0), Point3(2, 0, 0));
    const ObjectId walls = AddRecord<ApiLayerRecord>(source_, kTableKindLayer, "WALLS");
    HeaderVars* header = Impl(source_)->HeaderVariables();
    ASSERT_EQ(kStatusOk, HeaderVarsSetInt(header, kHeaderPosUnitMode, 4));
    ASSERT_EQ(kStatusOk, HeaderVarsSetReal(header, 2, 25.4));
    ASSERT_EQ(kStatusOk, HeaderVarsSetText(header, 7, "inch"));
    ASSERT_EQ(kStatusOk, HeaderVarsSetDimReal(header, 140, 3.5));
    ASSERT_EQ(kStatusOk, HeaderVarsSetId(header, kHeaderPosCurrentIds, walls));
    header->views[0].planePoints[0] = Point2(-1, -2);
    header->views[0].planePoints[1] = Point2(30, 40);
    header->flags[0] = 0;

    ApiDatabase* made = nullptr;
    const int status = DatabaseWriteBlock(source_, &made, block);
    Keep(made);
    ASSERT_EQ(kStatusOk, status);
    const HeaderVars* copy = Impl(made)->HeaderVariables();
    std::int32_t units = 0;
    ASSERT_EQ(kStatusOk, HeaderVarsGetInt(copy, kHeaderPosUnitMode, &units));
    EXPECT_EQ(4, units);
    EXPECT_EQ(25.4, copy->unitReals[1]);
    EXPECT_STREQ("inch", copy->texts[2]);
    EXPECT_EQ(-1.0, copy->views[0].planePoints[0].x);
    EXPECT_EQ(40.0, copy->views[0].planePoints[1].y) << "the limits";
    EXPECT_EQ(3.5, copy->dimVars.reals[9]);
    // The current layer is the new drawing's own record of that name.
    EXPECT_EQ(RecordNamed(made, kTableKindLayer, "WALLS"), copy->currentIds[0]);
    EXPECT_NE(walls, copy->currentIds[0]);
    // A part of the drawing has no current record of the eleventh-kind table; the flag after it is set.
    EXPECT_EQ(kNullObjectId, copy->tableCurrentId);
    EXPECT_EQ(1, copy->flags[0]);

    // The source is untouched.
    EXPECT_EQ(0, header->flags[0]);
    EXPECT_EQ(walls, header->currentIds[0]);
    EXPECT_EQ(25.4, header->unitReals[1]);
    EXPECT_EQ(4, header->shorts[kHeaderPosUnitMode - kHeaderPosShorts]);
}

TEST_F(DatabaseCopyWorld, WritingObjectsLeavesTheSourceSpaceListsAsTheyWere) {
    std::vector<ObjectId> lines;
    for (int i = 0; i < 4; ++i) lines.push_back(AddLine(Model(source_), Point3(i, 0, 0), Point3(i, 1, 0)));
    const ObjectId paperLine = AddLine(Paper(source_), Point3(50, 0, 0), Point3(51, 0, 0));
    const std::vector<ObjectId> modelBefore = Entities(Model(source_));
    const std::vector<ObjectId> paperBefore = Entities(Paper(source_));

    // Three of the four, out of list order.
    std::vector<ObjectId> chosen = {lines[3], lines[0], lines[2]};
    IdArray set{chosen.data(), static_cast<std::int32_t>(chosen.size()),
                static_cast<std::int32_t>(chosen.size())};
    ApiDatabase* made = nullptr;
    const int status = DatabaseWriteObjects(source_, &made, &set, Point3(0, 0, 0));
    Keep(made);
    ASSERT_EQ(kStatusOk, status);
    EXPECT_EQ(modelBefore, Entities(Model(source_)));
    EXPECT_EQ(paperBefore, Entities(Paper(source_)));
    // The set's entities, in set order and linked, and nothing of paper space.
    EXPECT_EQ((std::vector<double>{3, 0, 2}), StartXs(Model(made)));
    EXPECT_TRUE(Entities(Paper(made)).empty());
    for (ObjectId id : Entities(Model(made))) EXPECT_EQ(Model(made), OwnerOf(id));
    (void)paperLine;
    // The tables came along.
    EXPECT_NE(kNullObjectId, RecordNamed(made, kTableKindLayer, "0"));
}

TEST_F(DatabaseCopyWorld, WritingAnEmptySetGivesTablesWithoutEntities) {
    AddLine(Model(source_), Point3(0, 0, 0), Point3(1, 0, 0));
    IdArray none{nullptr, 0, 0};
    ApiDatabase* made = nullptr;
    const int status = DatabaseWriteObjects(source_, &made, &none, Point3(0, 0, 0));
    Keep(made);
    ASSERT_EQ(kStatusOk, status);
    EXPECT_TRUE(Entities(Model(made)).empty());
    for (int kind : {kTableKindLayer, kTableKindTextStyle, kTableKindLinetype, kTableKindDimStyle})
        EXPECT_NE(kNullObjectId, DatabaseTableId(Impl(made), kind));
    EXPECT_EQ(kNullObjectId, DatabaseTableId(Impl(made), kTableKindFourth));
}

TEST_F(DatabaseCopyWorld, WritingAllCopiesEverySpaceAndSaves) {
    AddLine(Model(source_), Point3(1, 0, 0), Point3(2, 0, 0));
    AddLine(Paper(source_), Point3(3, 0, 0), Point3(4, 0, 0));
    ApiDatabase* made = nullptr;
    const int status = DatabaseWriteAll(source_, &made);
    Keep(made);
    ASSERT_EQ(kStatusOk, status);
    EXPECT_EQ((std::vector<double>{1}), StartXs(Model(made)));
    EXPECT_EQ((std::vector<double>{3}), StartXs(Paper(made)));
    const HeaderViewBlock& view = Impl(made)->HeaderVariables()->views[1];
    EXPECT_EQ(1.0, view.axes[0].x);
    // The new drawing saves through the drawing-file writer.
    PagedFile* stream = StreamOpen(nullptr, "t");
    ASSERT_NE(nullptr, stream);
    DrawingFileFiler filer;
    filer.Attach(stream);
    EXPECT_EQ(kStatusOk, DrawingFileWrite(Impl(made), &filer, 0));
    StreamClose(stream);
}

TEST_F(DatabaseCopyWorld, WritingAllKeepsEveryEntityOfASpaceInOrder) {
    for (double x : {1.0, 2.0, 3.0, 4.0}) AddLine(Model(source_), Point3(x, 0, 0), Point3(x + 1, 0, 0));
    ApiDatabase* made = nullptr;
    const int status = DatabaseWriteAll(source_, &made);
    Keep(made);
    ASSERT_EQ(kStatusOk, status);
    EXPECT_EQ((std::vector<double>{1, 2, 3, 4}), StartXs(Model(made)));
}

// The three writers' new drawings saved and read back before anything walks their entities: every
// copied entity is in the file, in order (the save once wrote the ends of the copied space alone).
TEST_F(DatabaseCopyWorld, EveryWriterSavesAllItsEntitiesInOrderWhenReadBack) {
    DrawingLoadHooksInstall();
    struct Case {
        const char* what;
        int writer;  // 0 all, 1 a set, 2 a block
        int count;
    };
    const Case cases[] = {{"all of three", 0, 3}, {"all of forty", 0, 40}, {"a set of three", 1, 3},
                          {"a set of seven", 1, 7}, {"a block of five", 2, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ApiDatabase* source = NewDrawing();
        const ObjectId home = c.writer == 2 ? AddRecord<ApiBlockRecord>(source, kTableKindBlock, "PART")
                                            : Model(source);
        std::vector<ObjectId> lines;
        std::vector<double> xs;
        for (int i = 0; i < c.count; ++i) {
            lines.push_back(AddLine(home, Point3(i, 0, 0), Point3(i, 1, 0)));
            xs.push_back(i);
        }
        ApiDatabase* made = nullptr;
        int status = kStatusOk;
        if (c.writer == 0) {
            status = DatabaseWriteAll(source, &made);
        } else if (c.writer == 1) {
            IdArray set{lines.data(), static_cast<std::int32_t>(lines.size()),
                        static_cast<std::int32_t>(lines.size())};
            status = DatabaseWriteObjects(source, &made, &set, Point3(0, 0, 0));
        } else {
            status = DatabaseWriteBlock(source, &made, home);
        }
        Keep(made);
        ASSERT_EQ(kStatusOk, status);
        const std::vector<std::uint8_t> bytes = Save(Impl(made));
        ApiDatabase* reread = Keep(new ApiDatabase(0));
        ASSERT_EQ(kStatusOk, Impl(reread)->EnsureHandleTable());
        DrawingFileFiler* input = NewFiler(bytes);
        ASSERT_EQ(kStatusOk, DatabaseReadFromFiler(Impl(reread), input));
        HandOver(input);
        EXPECT_EQ(xs, StartXs(Model(reread)));
    }
    DrawingLoadHooksRemove();
}

TEST_F(DatabaseCopyWorld, WritingObjectsMovesThemFromTheCurrentCoordinateSystemToTheWorld) {
    const ObjectId ray = AddRay(Model(source_), Point3(1, 0, 0));
    HeaderViewBlock& view = Impl(source_)->HeaderVariables()->views[0];
    view.origin = Point3(5, 0, 0);
    IdArray set{const_cast<ObjectId*>(&ray), 1, 1};
    ApiDatabase* made = nullptr;
    const int status = DatabaseWriteObjects(source_, &made, &set, Point3(2, 0, 0));
    Keep(made);
    ASSERT_EQ(kStatusOk, status);
    EXPECT_EQ((std::vector<double>{6}), RayXs(Model(made)));
    EXPECT_EQ((std::vector<double>{1}), RayXs(Model(source_)));
    // Both coordinate systems of the new drawing are the world; the base point is the one given.
    for (const HeaderViewBlock& written : Impl(made)->HeaderVariables()->views) {
        EXPECT_EQ(0.0, written.origin.x);
        EXPECT_EQ(1.0, written.axes[0].x);
        EXPECT_EQ(1.0, written.axes[1].y);
    }
    Point3 base;
    made->GetHeaderSpacePoint0(&base);
    EXPECT_EQ(2.0, base.x);
}

TEST_F(DatabaseCopyWorld, ThePublicDatabaseCopiesReachTheWriters) {
    const DatabaseFileServices before = DatabaseFileServicesSet(DatabaseFileServices{});
    DatabaseFileServicesSet(before);
    CopyToNewServicesInstall();
    AddLine(Model(source_), Point3(4, 0, 0), Point3(5, 0, 0));
    ApiDatabase* made = nullptr;
    const int status = ApiDatabaseCopyAllTo(source_, &made);
    Keep(made);
    DatabaseFileServicesSet(before);
    ASSERT_EQ(kStatusOk, status);
    EXPECT_EQ((std::vector<double>{4}), StartXs(Model(made)));
}


// ---- Copies that stand on their own
// ---------------------------------------------------------------------------------

// Records every id an object files on a memory filer (owner, references, list links and list ends).
class IdRecorder : public MemoryFiler {
public:
    int WriteHardOwnerId(ObjectId id) override { return Keep(id, MemoryFiler::WriteHardOwnerId(id)); }
    int WriteSoftOwnerId(ObjectId id) override { return Keep(id, MemoryFiler::WriteSoftOwnerId(id)); }
    int WriteHardPointerId(ObjectId id) override { return Keep(id, MemoryFiler::WriteHardPointerId(id)); }
    int WriteSoftPointerId(ObjectId id) override { return Keep(id, MemoryFiler::WriteSoftPointerId(id)); }
    std::vector<ObjectId> ids;

private:
    int Keep(ObjectId id, int status) {
        ids.push_back(id);
        return status;
    }
};

// A drawing with one entity of each class in model space (a block with entities, a block reference with
// attributes, polylines and meshes with their vertices) and the copy operations to run on it.
class CopyIndependence : public DatabaseCopyWorld {
protected:
    // Extended data as the program files it.
    void SetUp() override {
        DatabaseCopyWorld::SetUp();
        rootBefore_ = DbObjectRootGetHooks();
        readerBefore_ = ObjectReaderGetHooks();
        contentBefore_ = DbObjectSetExtDataContentHook(nullptr);
        ExtDataHooksInstall();
    }
    void TearDown() override {
        DropDrawings();
        databases_.clear();
        filers_.clear();
        streams_.clear();
        DbObjectRootSetHooks(rootBefore_);
        ObjectReaderSetHooks(readerBefore_);
        DbObjectSetExtDataContentHook(contentBefore_);
        ExtDataFilingHooksSet(nullptr, nullptr);
        ExtDataSpareRelease();
        DatabaseCopyWorld::TearDown();
    }
    // Gives the object extended data of the program's application naming the objects by handle.
    static void NameByHandle(ObjectId id, const std::vector<ObjectId>& named) {
        std::string app = kProgramAppIdName;
        std::vector<std::string> hex(named.size());
        std::vector<TypedValueNode> nodes(named.size() + 1);
        nodes[0].item.code = kXdApplication;
        nodes[0].item.value.text = app.data();
        for (std::size_t i = 0; i < named.size(); ++i) {
            char text[kHandleHexSize];
            Handle64ToHex(HandleNodeHandle(ObjectIdToNode(named[i])), text);
            hex[i] = text;
            nodes[i + 1].item.code = kXdHandle;
            nodes[i + 1].item.value.text = hex[i].data();
        }
        for (std::size_t i = 0; i + 1 < nodes.size(); ++i) nodes[i].next = &nodes[i + 1];
        ApiObject* object = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForWrite, 0));
        EXPECT_EQ(kStatusOk, DbObjectSetExtDataItems(ObjectImpl(object), nodes.data()));
        EXPECT_EQ(kStatusOk, ObjectClose(object));
    }
    // A group "G" of the group dictionary with the entities as members.
    static void AddGroup(ApiDatabase* database, const std::vector<ObjectId>& members) {
        ApiDictionary* groups = nullptr;
        ASSERT_EQ(kStatusOk, DatabaseOpenDictionary(Impl(database), kDictionarySecond, &groups, kOpenForWrite, 0));
        auto* group = new ApiGroup();
        ObjectId id = kNullObjectId;
        ASSERT_EQ(kStatusOk, ApiDictionarySetAt(groups, "G", group, &id));
        for (ObjectId member : members) EXPECT_EQ(kStatusOk, EntityGroupImplOf(group)->EntityGroupAppend(member));
        EXPECT_EQ(kStatusOk, ObjectClose(group));
        EXPECT_EQ(kStatusOk, ObjectClose(groups));
    }
    // The members of group "G" of the drawing, and their number as the group counts them.
    static std::vector<ObjectId> GroupMembers(ApiDatabase* database, int* count = nullptr) {
        std::vector<ObjectId> members;
        ApiDictionary* groups = nullptr;
        EXPECT_EQ(kStatusOk, DatabaseOpenDictionary(Impl(database), kDictionarySecond, &groups, kOpenForRead, 0));
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, ApiDictionaryGetIdAt(groups, "G", &id));
        EXPECT_EQ(kStatusOk, ObjectClose(groups));
        ApiObject* group = nullptr;
        EXPECT_EQ(kStatusOk, ObjectOpen(&group, id, kOpenForRead, 0));
        if (!group) return members;
        EntityGroupImpl* impl = EntityGroupImplOf(group);
        RefListIterator it;
        ObjectIteratorInit(&it, impl->MemberRefs());
        for (ObjectIteratorStart(&it); !ObjectIteratorDone(&it); ObjectIteratorNext(&it)) {
            ObjectId member = kNullObjectId;
            int kind = 0;
            ObjectIteratorGet(&it, &member, &kind);
            members.push_back(member);
        }
        if (count) *count = static_cast<int>(impl->EntityGroupCount());
        EXPECT_EQ(kStatusOk, ObjectClose(group));
        return members;
    }
    // The objects the object's extended data names by handle, looked up in its own drawing (null for a
    // handle the drawing does not have).
    static std::vector<ObjectId> NamedByHandle(ObjectId id) {
        std::vector<ObjectId> named;
        ApiObject* object = nullptr;
        EXPECT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForRead, 0));
        for (const TypedValueNode* node = DbObjectGetExtData(ObjectImpl(object), kProgramAppIdName); node;
             node = node->next) {
            if (node->item.code != kXdHandle) continue;
            ObjectId found = kNullObjectId;
            if (ApiDatabaseIdFromHandle(DatabaseOfId(id), &found, 0, Handle64FromHex(node->item.value.text),
                                        0) != kStatusOk)
                found = kNullObjectId;
            named.push_back(found);
        }
        EXPECT_EQ(kStatusOk, ObjectClose(object));
        return named;
    }
    // Appends the entity, reopened for write → its id and the open entity.
    static ApiObject* AppendOpen(ObjectId recordId, ApiEntity* entity, ObjectId* outId = nullptr) {
        const ObjectId id = Append(recordId, entity);
        if (outId) *outId = id;
        ApiObject* opened = nullptr;
        EXPECT_EQ(kStatusOk, ObjectOpen(&opened, id, kOpenForWrite, 0));
        return opened;
    }
    template <typename Vertex, typename AppendFn>
    static void AddVertices(const std::vector<Point3>& points, AppendFn append) {
        for (const Point3& p : points) {
            auto* vertex = new Vertex();
            EntityVertexOf(ObjectImpl(vertex))->VertexSetPosition(p);
            EXPECT_EQ(kStatusOk, append(vertex));
            EXPECT_EQ(kStatusOk, ObjectClose(vertex));
        }
    }

    // The block "BOLT" of three lines, and model space: a line, an arc, a circle, a point, a face, two
    // quadrangles, a text, a shape, a ray, a construction line, a 2-D polyline of three vertices, a 3-D
    // polyline of two, a polygon mesh of 2 x 2, a polyface mesh of three vertices and one face, a
    // reference to BOLT with two attributes, a rotated dimension, a leader, a formatted text, a tolerance
    // frame and a multiline. Built into another block record when one is given; without the group when
    // asked.
    void BuildEveryEntity(ObjectId into = kNullObjectId, bool grouped = true) {
        bolt_ = AddRecord<ApiBlockRecord>(source_, kTableKindBlock, "BOLT");
        for (int i = 0; i < 3; ++i) AddLine(bolt_, Point3(i, 0, 0), Point3(i, 1, 0));
        const ObjectId model = into != kNullObjectId ? into : Model(source_);
        AddLine(model, Point3(1, 2, 0), Point3(3, 4, 0));
        auto* arc = new ApiArc();
        ApiArcSetRadius(arc, 2.0);
        Append(model, arc);
        auto* circle = new ApiCircle();
        ApiCircleSetRadius(circle, 3.0);
        Append(model, circle);
        const std::vector<ApiEntity*> simple = {
            new ApiPoint(),   new ApiFace(),    new ApiQuadrangle(), new ApiQuadrangleVariant(),
            new ApiText(),    new ApiShape(),   new ApiConstructionLine(), new ApiMText(),
            new ApiToleranceFrame(), new ApiDimRotated(), new ApiMultiline()};
        for (ApiEntity* entity : simple) Append(model, entity);
        AddRay(model, Point3(5, 0, 0));

        ApiObject* polyline = AppendOpen(model, new ApiPolyline2d());
        AddVertices<ApiVertex2d>({Point3(0, 0, 0), Point3(4, 0, 0), Point3(4, 4, 0)}, [&](ApiObject* v) {
            return EntityPolyline2dOf(ObjectImpl(polyline))->PolylineAppendVertex(v);
        });
        EXPECT_EQ(kStatusOk, ObjectClose(polyline));
        ApiObject* polyline3d = AppendOpen(model, new ApiPolyline3d());
        AddVertices<ApiVertex3d>({Point3(0, 0, 1), Point3(2, 2, 2)}, [&](ApiObject* v) {
            return EntityPolyline3dOf(ObjectImpl(polyline3d))->PolylineAppendVertex(v);
        });
        EXPECT_EQ(kStatusOk, ObjectClose(polyline3d));
        ApiObject* mesh = AppendOpen(model, new ApiPolygonMesh());
        EntityPolyMeshOf(ObjectImpl(mesh))->MeshSetMCount(2);
        EntityPolyMeshOf(ObjectImpl(mesh))->MeshSetNCount(2);
        AddVertices<ApiPolygonMeshVertex>(
            {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0), Point3(1, 1, 0)},
            [&](ApiObject* v) { return EntityPolyMeshOf(ObjectImpl(mesh))->MeshAppendVertex(v); });
        EXPECT_EQ(kStatusOk, ObjectClose(mesh));
        ApiObject* faces = AppendOpen(model, new ApiPolyFaceMesh());
        AddVertices<ApiPolyFaceMeshVertex>(
            {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)},
            [&](ApiObject* v) { return EntityPolyFaceMeshOf(ObjectImpl(faces))->PolyFaceAppendVertex(v); });
        auto* face = new ApiPolyFaceRecord();
        for (std::uint16_t corner = 0; corner < 3; ++corner)
            EntityPolyFaceRecordOf(ObjectImpl(face))->FaceRecordSetVertexIndex(corner, corner + 1);
        EXPECT_EQ(kStatusOk, EntityPolyFaceMeshOf(ObjectImpl(faces))->PolyFaceAppendFace(face));
        EXPECT_EQ(kStatusOk, ObjectClose(face));
        EXPECT_EQ(kStatusOk, ObjectClose(faces));

        auto* reference = new ApiBlockReference();
        auto* referenceImpl = static_cast<EntityBlockRefImpl*>(ObjectImpl(reference));
        EXPECT_EQ(kStatusOk, referenceImpl->BlockRefSetBlockRecordId(bolt_));
        ApiObject* opened = AppendOpen(model, reference);
        for (int i = 0; i < 2; ++i) {
            auto* attribute = new ApiAttribute();
            EXPECT_EQ(kStatusOk,
                      static_cast<EntityBlockRefImpl*>(ObjectImpl(opened))->BlockRefAppendAttribute(attribute));
            EXPECT_EQ(kStatusOk, ObjectClose(attribute));
        }
        EXPECT_EQ(kStatusOk, ObjectClose(opened));
        ApiObject* leader = AppendOpen(model, new ApiLeader());
        for (const Point3& p : {Point3(0, 0, 0), Point3(3, 0, 0), Point3(5, 5, 0)})
            static_cast<EntityLeaderImpl*>(ObjectImpl(leader))->LeaderAppendVertex(p);
        EXPECT_EQ(kStatusOk, ObjectClose(leader));
        // The first line names the arc and the first line of BOLT by handle.
        const std::vector<ObjectId> entities = Entities(model);
        NameByHandle(entities[0], {entities[1], Entities(bolt_)[0]});
        if (grouped) AddGroup(source_, {entities[0], entities[2]});
    }

    // Every id the live objects of the database file that names an object of another database, as
    // "class of the object -> id".
    static std::vector<std::string> ForeignReferences(ApiDatabase* database) {
        std::vector<ObjectId> objects;
        IdSetIterator* it = nullptr;
        EXPECT_EQ(kStatusOk, IdSetIterCreate(Impl(database)->Handles(), &it));
        for (; it && !IdSetIterDone(it); IdSetIterNext(it)) {
            if (HandleNode* node = IdSetIterCurrent(it)) objects.push_back(ObjectIdFromNode(node));
        }
        IdSetIterDestroy(it);
        std::vector<std::string> foreign;
        for (ObjectId id : objects) {
            ApiObject* object = nullptr;
            if (ObjectOpen(&object, id, kOpenForRead, 0) != kStatusOk) continue;
            IdRecorder recorder;
            EXPECT_EQ(kStatusOk, DbObjectWriteFullState(ObjectImpl(object), &recorder))
                << object->ClassDesc()->NameText();
            for (ObjectId named : recorder.ids) {
                if (named != kNullObjectId && DatabaseOfId(named) != database)
                    foreign.push_back(std::string(object->ClassDesc()->NameText()) + " -> " +
                                      std::to_string(named));
            }
            EXPECT_EQ(kStatusOk, ObjectClose(object));
        }
        return foreign;
    }

    // The class and extents of every entity of a block record in list order, each followed by those of
    // its sub-entities.
    static std::vector<std::string> Contents(ObjectId recordId) {
        std::vector<std::string> out;
        for (ObjectId id : Entities(recordId)) {
            ApiObject* object = nullptr;
            EXPECT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForRead, 0));
            out.push_back(Describe(object));
            EntityContainer* list = ObjectImpl(object)->EntityList();
            if (list && list->Attached()) {
                EntityReader reader;
                EntityReaderStart(&reader, list);
                for (ObjectId sub = EntityReaderStep(&reader, list, 0, 1); sub != kNullObjectId;
                     sub = EntityReaderStep(&reader, list, 0, 1)) {
                    ApiObject* subObject = nullptr;
                    EXPECT_EQ(kStatusOk, ObjectOpen(&subObject, sub, kOpenForRead, 0));
                    out.push_back("  " + Describe(subObject));
                    EXPECT_EQ(kStatusOk, ObjectClose(subObject));
                }
            }
            EXPECT_EQ(kStatusOk, ObjectClose(object));
        }
        return out;
    }
    static std::string Describe(ApiObject* object) {
        std::string text = object->ClassDesc()->NameText();
        Point3 box[2];
        const int status = ApiEntityGetExtents(static_cast<ApiEntity*>(object), box);
        text += " " + std::to_string(status);
        if (status == kStatusOk) {
            for (const Point3& p : box)
                text += " " + std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z);
        }
        return text;
    }

    // The copy operations: each makes (or fills) a drawing and names the block record that holds the copy
    // of the source's model space, and the one holding the copy of BOLT.
    struct Copied {
        ApiDatabase* drawing = nullptr;
        ObjectId model = kNullObjectId;
        ObjectId bolt = kNullObjectId;
    };
    enum class Operation { kCopyAll, kCopyObjects, kCloneAsBlock, kCloneIntoModel };
    Copied Run(Operation operation) {
        Copied c;
        if (operation == Operation::kCopyAll || operation == Operation::kCopyObjects) {
            CopyToNewServicesInstall();
            int status = kStatusOk;
            if (operation == Operation::kCopyAll) {
                status = ApiDatabaseCopyAllTo(source_, &c.drawing);
            } else {
                std::vector<ObjectId> all = Entities(Model(source_));
                IdArray set{all.data(), static_cast<std::int32_t>(all.size()),
                            static_cast<std::int32_t>(all.size())};
                status = ApiDatabaseCopyObjectsTo(source_, &c.drawing, &set, Point3(0, 0, 0));
            }
            Keep(c.drawing);
            EXPECT_EQ(kStatusOk, status);
            c.model = Model(c.drawing);
        } else {
            c.drawing = destination_;
            const Point3 origin(0, 0, 0);
            EXPECT_EQ(kStatusOk, source_->SetHeaderSpacePoint0(&origin));
            const bool asBlock = operation == Operation::kCloneAsBlock;
            EXPECT_EQ(kStatusOk, DatabaseDeepClone(source_, 0, asBlock ? "PART" : nullptr, nullptr, destination_));
            c.model = asBlock ? RecordNamed(destination_, kTableKindBlock, "PART") : Model(destination_);
        }
        if (c.drawing) c.bolt = RecordNamed(c.drawing, kTableKindBlock, "BOLT");
        return c;
    }
    // A new drawing made by copying one entity of the source (null when the copy fails).
    ApiDatabase* CopyOne(ObjectId entity) {
        CopyToNewServicesInstall();
        IdArray set{&entity, 1, 1};
        ApiDatabase* made = nullptr;
        const int status = ApiDatabaseCopyObjectsTo(source_, &made, &set, Point3(0, 0, 0));
        Keep(made);
        EXPECT_EQ(kStatusOk, status);
        return status == kStatusOk ? made : nullptr;
    }
    static const char* Name(Operation operation) {
        switch (operation) {
            case Operation::kCopyAll: return "copy all";
            case Operation::kCopyObjects: return "copy objects";
            case Operation::kCloneAsBlock: return "insert as a block";
            default: return "insert into model space";
        }
    }
    static constexpr Operation kOperations[4] = {Operation::kCopyAll, Operation::kCopyObjects,
                                                 Operation::kCloneAsBlock, Operation::kCloneIntoModel};

    ObjectId bolt_ = kNullObjectId;
    DbObjectRootHooks rootBefore_;
    ObjectReaderHooks readerBefore_;
    ExtDataHasContentHook contentBefore_ = nullptr;
};

// Every list and reference of a copy names the copy's own objects, and the copy holds what the source
// holds, whichever operation made it; the source is left as it was.
TEST_F(CopyIndependence, EveryCopyOperationGivesADrawingOfItsOwnObjects) {
    BuildEveryEntity();
    const std::vector<std::string> model = Contents(Model(source_));
    const std::vector<std::string> bolt = Contents(bolt_);
    ASSERT_GT(model.size(), 20u);
    for (const Operation operation : kOperations) {
        SCOPED_TRACE(Name(operation));
        if (operation == Operation::kCloneAsBlock || operation == Operation::kCloneIntoModel) {
            // A fresh destination for each insert.
            destination_ = NewDrawing();
        }
        const Copied copy = Run(operation);
        ASSERT_NE(nullptr, copy.drawing);
        EXPECT_EQ(std::vector<std::string>{}, ForeignReferences(copy.drawing));
        EXPECT_EQ(model, Contents(copy.model));
        ASSERT_NE(kNullObjectId, copy.bolt);
        EXPECT_EQ(bolt, Contents(copy.bolt));
        for (ObjectId id : Entities(copy.model)) EXPECT_EQ(copy.model, OwnerOf(id));
        // Extended-data handles name the copies of the objects they named.
        EXPECT_EQ((std::vector<ObjectId>{Entities(copy.model)[1], Entities(copy.bolt)[0]}),
                  NamedByHandle(Entities(copy.model)[0]));
        // A new drawing's group has the copies of its members (an insert brings no groups along).
        if (operation == Operation::kCopyAll || operation == Operation::kCopyObjects) {
            int count = 0;
            EXPECT_EQ((std::vector<ObjectId>{Entities(copy.model)[0], Entities(copy.model)[2]}),
                      GroupMembers(copy.drawing, &count));
            EXPECT_EQ(2, count);
        }
        EXPECT_EQ(std::vector<std::string>{}, ForeignReferences(source_));
        EXPECT_EQ(model, Contents(Model(source_)));
    }
    EXPECT_EQ((std::vector<ObjectId>{Entities(Model(source_))[1], Entities(bolt_)[0]}),
              NamedByHandle(Entities(Model(source_))[0]));
}

// An insert brings the multiline styles its multilines use: a style the destination has by name is the
// destination's, another is copied into the destination's style dictionary under its name.
TEST_F(CopyIndependence, InsertCarriesTheMultilineStylesItsMultilinesUse) {
    // A style "WALL" beside the source's standard one.
    ApiDictionary* styles = nullptr;
    ASSERT_EQ(kStatusOk, DatabaseOpenDictionary(Impl(source_), kDictionaryFirst, &styles, kOpenForWrite, 0));
    auto* wall = new ApiMlineStyle();
    ApiMlineStyleReset(wall);
    ASSERT_EQ(kStatusOk, ApiMlineStyleSetName(wall, "WALL"));
    ObjectId wallId = kNullObjectId;
    ASSERT_EQ(kStatusOk, ApiDictionarySetAt(styles, "WALL", wall, &wallId));
    ObjectId standardId = kNullObjectId;
    ASSERT_EQ(kStatusOk, ApiDictionaryGetIdAt(styles, kDefaultMlineStyleName, &standardId));
    ASSERT_EQ(kStatusOk, ObjectClose(wall));
    ASSERT_EQ(kStatusOk, ObjectClose(styles));
    for (ObjectId style : {wallId, standardId}) {
        auto* mline = new ApiMultiline();
        ASSERT_EQ(kStatusOk, static_cast<EntityMultilineImpl*>(ObjectImpl(mline))->MlineSetStyle(style));
        Append(Model(source_), mline);
    }
    // The styles of the destination by name.
    auto styleNamed = [&](const char* name) {
        ApiDictionary* dictionary = nullptr;
        EXPECT_EQ(kStatusOk,
                  DatabaseOpenDictionary(Impl(destination_), kDictionaryFirst, &dictionary, kOpenForRead, 0));
        ObjectId id = kNullObjectId;
        if (ApiDictionaryGetIdAt(dictionary, name, &id) != kStatusOk) id = kNullObjectId;
        EXPECT_EQ(kStatusOk, ObjectClose(dictionary));
        return id;
    };
    const ObjectId destinationStandard = styleNamed(kDefaultMlineStyleName);
    ASSERT_NE(kNullObjectId, destinationStandard);
    ASSERT_EQ(kNullObjectId, styleNamed("WALL"));

    ASSERT_EQ(kStatusOk, DatabaseDeepClone(source_, 0, nullptr, nullptr, destination_));
    const ObjectId copiedWall = styleNamed("WALL");
    ASSERT_NE(kNullObjectId, copiedWall);
    EXPECT_EQ(destination_, DatabaseOfId(copiedWall));
    EXPECT_EQ(destinationStandard, styleNamed(kDefaultMlineStyleName));
    std::vector<ObjectId> used;
    for (ObjectId id : Entities(Model(destination_))) {
        ApiObject* mline = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&mline, id, kOpenForRead, 0));
        used.push_back(static_cast<EntityMultilineImpl*>(ObjectImpl(mline))->View().GetStyleId());
        ASSERT_EQ(kStatusOk, ObjectClose(mline));
    }
    EXPECT_EQ((std::vector<ObjectId>{copiedWall, destinationStandard}), used);
    ApiObject* style = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&style, copiedWall, kOpenForRead, 0));
    EXPECT_STREQ("WALL", ApiMlineStyleGetName(static_cast<ApiMlineStyle*>(style)));
    ASSERT_EQ(kStatusOk, ObjectClose(style));
    EXPECT_EQ(std::vector<std::string>{}, ForeignReferences(destination_));
}

// A copy of a selection that leaves out a member of a group copies the group with the members that were
// copied; the source's group keeps both.
TEST_F(CopyIndependence, ASelectionCopyWithHalfAGroupKeepsTheCopiedMember) {
    const ObjectId first = AddLine(Model(source_), Point3(0, 0, 0), Point3(1, 0, 0));
    const ObjectId second = AddLine(Model(source_), Point3(2, 0, 0), Point3(3, 0, 0));
    AddGroup(source_, {first, second});
    ApiDatabase* made = CopyOne(second);
    ASSERT_NE(nullptr, made);
    int count = 0;
    EXPECT_EQ(Entities(Model(made)), GroupMembers(made, &count));
    EXPECT_EQ(1, count);
    EXPECT_EQ((std::vector<ObjectId>{first, second}), GroupMembers(source_, &count));
    EXPECT_EQ(2, count);
    EXPECT_EQ(std::vector<std::string>{}, ForeignReferences(made));
}

// An extended-data handle whose object is not copied becomes the substitute handle (zero), which names
// nothing in the copy.
TEST_F(CopyIndependence, AHandleToAnObjectLeftOutOfTheCopyBecomesTheSubstitute) {
    const ObjectId first = AddLine(Model(source_), Point3(0, 0, 0), Point3(1, 0, 0));
    const ObjectId second = AddLine(Model(source_), Point3(2, 0, 0), Point3(3, 0, 0));
    NameByHandle(first, {first, second});
    ApiDatabase* made = CopyOne(first);
    ASSERT_NE(nullptr, made);
    const std::vector<ObjectId> copied = Entities(Model(made));
    ASSERT_EQ(1u, copied.size());
    EXPECT_EQ((std::vector<ObjectId>{copied[0], kNullObjectId}), NamedByHandle(copied[0]));
}

// ---- References of copies ---------------------------------------------------------------------------------

// The copy operations whose copies must keep their references: the whole drawing, a selection, each entity
// alone as a selection, one block written out, and the two inserts.
enum class RefOperation { kCopyAll, kCopyObjects, kCopyEach, kWriteBlock, kInsertAsBlock, kInsertIntoModel };

class CopyReferences : public CopyIndependence, public testing::WithParamInterface<RefOperation> {
protected:
    // What an id an object files names, seen from the object's own drawing: "null", "foreign" (another
    // drawing's object), "home" (the block record that holds the copied entities), else the class and, for
    // a table record, its name.
    static std::string Named(ObjectId id, ApiDatabase* own, ObjectId home, const std::vector<ObjectId>& leftOut) {
        if (id == kNullObjectId || std::find(leftOut.begin(), leftOut.end(), id) != leftOut.end()) return "null";
        if (DatabaseOfId(id) != own) return "foreign";
        if (id == home) return "home";
        ApiObject* object = nullptr;
        if (ObjectOpen(&object, id, kOpenForRead, 1) != kStatusOk) return "unopened";
        std::string text = object->ClassDesc()->NameText();
        if (IsKindOf(object->ClassDesc(), ApiTableRecordClassDesc())) {
            char* name = nullptr;
            if (ApiTableRecordGetName(static_cast<ApiTableRecord*>(object), &name) == kStatusOk && name)
                text += std::string(" ") + name;
            MemFree(name);
        }
        EXPECT_EQ(kStatusOk, ObjectClose(object));
        return text;
    }
    // What every id the entity and each of its sub-entities file names (an object left out of the copy
    // counts as null).
    static std::vector<std::string> References(ObjectId entity, ObjectId home,
                                               const std::vector<ObjectId>& leftOut = {}) {
        std::vector<ObjectId> objects{entity};
        ApiObject* object = nullptr;
        EXPECT_EQ(kStatusOk, ObjectOpen(&object, entity, kOpenForRead, 0));
        if (!object) return {};
        EntityContainer* list = ObjectImpl(object)->EntityList();
        if (list && list->Attached()) {
            EntityReader reader;
            EntityReaderStart(&reader, list);
            for (ObjectId sub = EntityReaderStep(&reader, list, 0, 1); sub != kNullObjectId;
                 sub = EntityReaderStep(&reader, list, 0, 1))
                objects.push_back(sub);
        }
        EXPECT_EQ(kStatusOk, ObjectClose(object));
        std::vector<std::string> out;
        ApiDatabase* own = DatabaseOfId(entity);
        for (ObjectId id : objects) {
            ApiObject* opened = nullptr;
            EXPECT_EQ(kStatusOk, ObjectOpen(&opened, id, kOpenForRead, 0));
            if (!opened) continue;
            IdRecorder recorder;
            EXPECT_EQ(kStatusOk, DbObjectWriteFullState(ObjectImpl(opened), &recorder));
            const std::string owner = opened->ClassDesc()->NameText();
            EXPECT_EQ(kStatusOk, ObjectClose(opened));
            for (ObjectId named : recorder.ids) out.push_back(owner + " -> " + Named(named, own, home, leftOut));
        }
        return out;
    }
    // The sources (entities of sourceHome, a block record for the block write, else model space) copied by
    // the operation: the copies in order and the block record that holds them (none when each went alone).
    void CopyBy(RefOperation operation, ObjectId sourceHome, const std::vector<ObjectId>& sources,
                std::vector<ObjectId>* copies, ObjectId* copyHome) {
        *copyHome = kNullObjectId;
        CopyToNewServicesInstall();
        ApiDatabase* made = nullptr;
        switch (operation) {
            case RefOperation::kCopyAll:
                ASSERT_EQ(kStatusOk, ApiDatabaseCopyAllTo(source_, &made));
                break;
            case RefOperation::kCopyObjects: {
                std::vector<ObjectId> all = sources;
                IdArray set{all.data(), static_cast<std::int32_t>(all.size()),
                            static_cast<std::int32_t>(all.size())};
                ASSERT_EQ(kStatusOk, ApiDatabaseCopyObjectsTo(source_, &made, &set, Point3(0, 0, 0)));
                break;
            }
            case RefOperation::kCopyEach:
                for (ObjectId id : sources) {
                    ApiDatabase* alone = CopyOne(id);
                    ASSERT_NE(nullptr, alone);
                    const std::vector<ObjectId> one = Entities(Model(alone));
                    ASSERT_EQ(1u, one.size());
                    copies->push_back(one[0]);
                }
                break;
            case RefOperation::kWriteBlock:
                ASSERT_EQ(kStatusOk, ApiDatabaseCopyBlockTo(source_, &made, sourceHome));
                break;
            case RefOperation::kInsertAsBlock:
            case RefOperation::kInsertIntoModel: {
                const Point3 origin(0, 0, 0);
                ASSERT_EQ(kStatusOk, source_->SetHeaderSpacePoint0(&origin));
                const bool asBlock = operation == RefOperation::kInsertAsBlock;
                ASSERT_EQ(kStatusOk,
                          DatabaseDeepClone(source_, 0, asBlock ? "PART" : nullptr, nullptr, destination_));
                *copyHome = asBlock ? RecordNamed(destination_, kTableKindBlock, "PART") : Model(destination_);
                break;
            }
        }
        Keep(made);
        if (made) *copyHome = Model(made);
        if (operation != RefOperation::kCopyEach) *copies = Entities(*copyHome);
    }
    // The entity's vertices, attributes and other sub-entities, in order.
    static std::vector<ObjectId> SubEntities(ObjectId entity) {
        std::vector<ObjectId> out;
        ApiObject* object = nullptr;
        EXPECT_EQ(kStatusOk, ObjectOpen(&object, entity, kOpenForRead, 0));
        if (!object) return out;
        EntityContainer* list = ObjectImpl(object)->EntityList();
        if (list && list->Attached()) {
            EntityReader reader;
            EntityReaderStart(&reader, list);
            for (ObjectId sub = EntityReaderStep(&reader, list, 0, 1); sub != kNullObjectId;
                 sub = EntityReaderStep(&reader, list, 0, 1))
                out.push_back(sub);
        }
        EXPECT_EQ(kStatusOk, ObjectClose(object));
        return out;
    }
    // The entity's layer and linetype set to the named records.
    static void GiveLayerAndLinetype(ObjectId entity, ObjectId layer, ObjectId linetype) {
        ApiObject* object = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&object, entity, kOpenForWrite, 0));
        auto* impl = static_cast<EntityImpl*>(ObjectImpl(object));
        EXPECT_EQ(kStatusOk, EntitySetLayerId(impl, layer));
        EXPECT_EQ(kStatusOk, EntitySetLinetypeId(impl, linetype));
        EXPECT_EQ(kStatusOk, ObjectClose(object));
    }
    static const char* Name(RefOperation operation) {
        constexpr const char* kNames[] = {"copy all", "copy objects", "copy each alone", "write block",
                                          "insert as a block", "insert into model space"};
        return kNames[static_cast<int>(operation)];
    }
};

// Every entity class, copied by every copy operation: each reference the copy holds (layer, linetype, text
// and dimension style, block, multiline style, owner) names the destination's object of the same class and
// name that the source's names, and an extended-data handle naming a copied entity names its copy (one left
// out of the copy names nothing).
TEST_P(CopyReferences, EveryReferenceOfEveryEntityClassResolvesInTheDestination) {
    const RefOperation operation = GetParam();
    SCOPED_TRACE(Name(operation));
    const ObjectId dashed = AddRecord<ApiLinetypeRecord>(source_, kTableKindLinetype, "DASHED");
    const ObjectId walls = AddRecord<ApiLayerRecord>(source_, kTableKindLayer, "WALLS");
    const ObjectId sourceHome = operation == RefOperation::kWriteBlock
                                    ? AddRecord<ApiBlockRecord>(source_, kTableKindBlock, "EVERY")
                                    : Model(source_);
    BuildEveryEntity(sourceHome, false);
    const std::vector<ObjectId> sources = Entities(sourceHome);
    ASSERT_GT(sources.size(), 20u);
    // Each entity and each of its sub-entities on WALLS with DASHED, each entity naming the next one by
    // handle.
    for (std::size_t i = 0; i < sources.size(); ++i) {
        ASSERT_NO_FATAL_FAILURE(GiveLayerAndLinetype(sources[i], walls, dashed));
        for (const ObjectId sub : SubEntities(sources[i]))
            ASSERT_NO_FATAL_FAILURE(GiveLayerAndLinetype(sub, walls, dashed));
        ASSERT_NO_FATAL_FAILURE(NameByHandle(sources[i], {sources[(i + 1) % sources.size()]}));
    }

    std::vector<ObjectId> copies;
    ObjectId copyHome = kNullObjectId;
    ASSERT_NO_FATAL_FAILURE(CopyBy(operation, sourceHome, sources, &copies, &copyHome));
    ASSERT_EQ(sources.size(), copies.size());

    for (std::size_t i = 0; i < sources.size(); ++i) {
        // Copied alone, an entity's neighbours in its list stay behind.
        std::vector<ObjectId> leftOut;
        if (operation == RefOperation::kCopyEach) {
            leftOut = sources;
            leftOut.erase(leftOut.begin() + static_cast<std::ptrdiff_t>(i));
        }
        const std::vector<std::string> expected = References(sources[i], sourceHome, leftOut);
        SCOPED_TRACE(expected.empty() ? std::string("?") : expected.front());
        const ObjectId home = operation == RefOperation::kCopyEach ? Model(DatabaseOfId(copies[i])) : copyHome;
        EXPECT_EQ(expected, References(copies[i], home));
        const ObjectId next = operation == RefOperation::kCopyEach ? kNullObjectId : copies[(i + 1) % copies.size()];
        EXPECT_EQ(std::vector<ObjectId>{next}, NamedByHandle(copies[i]));
    }
}

// Every entity class written without a layer or linetype (as the public API leaves a new entity), copied by
// every copy operation: each copy stands on the destination's layer "0" with its by-layer linetype, so that
// the editor can take it (an inserted block explodes); its vertices and attributes go on its layer.
TEST_P(CopyReferences, AnEntityWithoutLayerOrLinetypeIsCopiedOntoLayerZeroByLayer) {
    const RefOperation operation = GetParam();
    SCOPED_TRACE(Name(operation));
    const ObjectId sourceHome = operation == RefOperation::kWriteBlock
                                    ? AddRecord<ApiBlockRecord>(source_, kTableKindBlock, "EVERY")
                                    : Model(source_);
    BuildEveryEntity(sourceHome, false);
    const std::vector<ObjectId> sources = Entities(sourceHome);
    ASSERT_GT(sources.size(), 20u);
    std::vector<ObjectId> copies;
    ObjectId copyHome = kNullObjectId;
    ASSERT_NO_FATAL_FAILURE(CopyBy(operation, sourceHome, sources, &copies, &copyHome));
    ASSERT_EQ(sources.size(), copies.size());
    for (const ObjectId copy : copies) {
        ApiDatabase* own = DatabaseOfId(copy);
        ApiObject* object = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&object, copy, kOpenForRead, 0));
        SCOPED_TRACE(object->ClassDesc()->NameText());
        auto* entity = static_cast<EntityImpl*>(ObjectImpl(object));
        EXPECT_EQ(RecordNamed(own, kTableKindLayer, "0"), EntityGetLayerId(entity));
        EXPECT_EQ(DatabaseSpecialLinetypeId(own, 0), EntityGetLinetypeId(entity));
        EXPECT_EQ(kStatusOk, ObjectClose(object));
        for (const ObjectId sub : SubEntities(copy)) {
            ApiObject* part = nullptr;
            ASSERT_EQ(kStatusOk, ObjectOpen(&part, sub, kOpenForRead, 0));
            SCOPED_TRACE(part->ClassDesc()->NameText());
            if (EntityImpl* partEntity = EntityImplOf(ObjectImpl(part))) {
                EXPECT_EQ(RecordNamed(own, kTableKindLayer, "0"), EntityGetLayerId(partEntity));
                EXPECT_EQ(DatabaseSpecialLinetypeId(own, 0), EntityGetLinetypeId(partEntity));
            }
            EXPECT_EQ(kStatusOk, ObjectClose(part));
        }
    }
}

std::string OperationName(const testing::TestParamInfo<RefOperation>& info) {
    static const char* const kNames[] = {"CopyAll",    "CopyObjects",   "CopyEachAlone",
                                         "WriteBlock", "InsertAsBlock", "InsertIntoModel"};
    return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, CopyReferences,
                         testing::Values(RefOperation::kCopyAll, RefOperation::kCopyObjects, RefOperation::kCopyEach,
                                         RefOperation::kWriteBlock, RefOperation::kInsertAsBlock,
                                         RefOperation::kInsertIntoModel),
                         OperationName);

}  // namespace database_copy_test
}  // namespace drafter
