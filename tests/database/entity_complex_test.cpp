// Tests of sub-entity owners: the sequence end made at the first close, the erase cascade, the undo
// replay of the owner's list records, the sub-entity iterator and the owner's list of an entity.
#include "database/entity/entity_complex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "database/api/api_curve.h"
#include "database/api/api_entity_classes.h"
#include "database/core/database_impl.h"
#include "database/entity/entity_access.h"
#include "database/entity/entity_container.h"
#include "database/core/handle_node.h"
#include "database/filing/memory_filer.h"
#include "database/core/object_factory.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/core/object_services.h"
#include "database/tables/symbol_table.h"
#include "database/core/undo_replay.h"
#include "foundation/class_families.h"
#include "foundation/memory.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "tests/support/object_model_stop.h"

namespace drafter {
namespace entity_complex_test {

// A 2-D polyline, its vertices and its sequence end: the base implementations under the model's
// descriptors of those classes.
class TestPolyline : public EntityComplexImpl {
public:
    explicit TestPolyline(ApiObject* object) : EntityComplexImpl(object) {}
    // The descriptor returned here is what tells these objects apart: the base behaviour is
    // shared, and the tests compare ClassDesc() with the same Entity...ImplClassDesc() pointers to
    // learn what class was made.
    ClassDescriptor* ClassDesc() const override { return EntityPolyline2dImplClassDesc(); }
};
class TestVertex : public EntityImpl {
public:
    explicit TestVertex(ApiObject* object) : EntityImpl(object) {}
    ClassDescriptor* ClassDesc() const override { return EntityVertex2dImplClassDesc(); }
};
class TestSeqEnd : public EntityImpl {
public:
    explicit TestSeqEnd(ApiObject* object) : EntityImpl(object) {}
    ClassDescriptor* ClassDesc() const override { return EntitySeqEndImplClassDesc(); }
};
// Maker for the object factory. SetUp installs it under ApiClass::kPolyline2d, so constructing an
// ApiPolyline2d in a test gets a TestPolyline behind it; the two makers below do the same for the
// vertex and the sequence end.
DbObjectImpl* MakePolyline(ApiObject* object) {
    return ImplNewTracked<TestPolyline>(object);
}
DbObjectImpl* MakeVertex(ApiObject* object) {
    return ImplNewTracked<TestVertex>(object);
}
DbObjectImpl* MakeSeqEnd(ApiObject* object) {
    return ImplNewTracked<TestSeqEnd>(object);
}

// Undo snapshots appended at close, by object id.
std::map<ObjectId, std::vector<std::vector<std::uint8_t>>> g_snapshots;
// Every object's snapshots in the order they were appended (the undo log's order).
std::vector<ObjectId> g_logOrder;
// Undo append hook. A snapshot that is not an UndoSnapshotFiler is passed over with kStatusOk.
// Otherwise the bytes are copied, so a later replay does not depend on the filer passed in here.
// Each capture adds one entry to g_snapshots[id] and one id to g_logOrder; that pairing lets a
// test walk g_logOrder backwards and take the last snapshot of each id it meets.
int CaptureSnapshot(DbObjectImpl* impl, ObjectBase* snapshot) {
    UndoSnapshotFiler* filer = AsSnapshotFiler(snapshot);
    if (!filer) return kStatusOk;
    // The trailer has to be written before the copy below, or the saved bytes would lack it when
    // Replay feeds them to DbObjectUndoReplay.
    SnapshotWriteTrailer(filer);
    const ObjectId id = ObjectIdFromNode(impl->Node());
    g_snapshots[id].emplace_back(filer->Data(), filer->Data() + filer->Size());
    g_logOrder.push_back(id);
    return kStatusOk;
}

// Starts the object model with the test makers and an empty database for each test, and holds the
// helpers that build polylines, read their state back and replay captured snapshots.
class EntityComplexFixture : public testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // The order matters: registry, services, object model and class resolution come first,
        // then the makers, and the database and its initial contents last, so that objects made
        // from then on go through the test makers.
        ASSERT_EQ(0, RegistryInit());
        ServicesRegister();
        ObjectModelStartup();
        ClassResolveAll();
        ObjectFactoryMakerInstall(ApiClass::kPolyline2d, &MakePolyline);
        ObjectFactoryMakerInstall(ApiClass::kVertex2d, &MakeVertex);
        ObjectFactoryMakerInstall(ApiClass::kSequenceEnd, &MakeSeqEnd);
        // These are globals, so entries from an earlier test would otherwise still be here and
        // could be replayed into objects of this test.
        g_snapshots.clear();
        g_logOrder.clear();
        // The previous hook is kept so that TearDown can put it back.
        oldAppend_ = DbObjectSetAppendUndoHook(&CaptureSnapshot);
        database_ = new ApiDatabase(0);
        db_ = DatabaseImplOf(database_);
        ASSERT_NE(nullptr, db_);
        db_->InitialContents(0);
    }
    void TearDown() override {
        // The recorder is a member of the fixture, so the database lets go of it before being
        // deleted. The hook, the makers and the model itself are undone afterwards, roughly the
        // reverse of SetUp.
        db_->SetUndoRecorder(nullptr);
        delete database_;
        DbObjectSetAppendUndoHook(oldAppend_);
        ObjectFactoryMakerInstall(ApiClass::kPolyline2d, nullptr);
        ObjectFactoryMakerInstall(ApiClass::kVertex2d, nullptr);
        ObjectFactoryMakerInstall(ApiClass::kSequenceEnd, nullptr);
        ObjectModelTestStop();
    }

    static ObjectId IdOf(ApiObject* object) { return ObjectIdFromNode(ObjectImpl(object)->Node()); }
    static EntityComplexImpl* Complex(ApiObject* object) { return EntityComplexOf(ObjectImpl(object)); }
    // Opens for write unless told otherwise. A failed open is reported with EXPECT, since a
    // function returning a value cannot use ASSERT. The erase tests also open erased objects
    // through this to bring them back, so the call has to admit those too. The caller closes what
    // it gets.
    ApiObject* Open(ObjectId id, int mode = kOpenForWrite) {
        ApiObject* object = nullptr;
        EXPECT_EQ(kStatusOk, ObjectOpen(&object, id, mode, 1));
        return object;
    }
    // A polyline with count vertices collected before it is in the database, added and closed once.
    ObjectId AddPolyline(int count) {
        // The vertices are appended while the polyline has no id, so they wait as pending objects
        // and come into the database with their owner. A count of 0 gives a polyline without
        // vertices.
        auto* polyline = new ApiPolyline2d();
        EXPECT_NE(nullptr, Complex(polyline));
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(kStatusOk, EntityContainerAppend(Complex(polyline)->EntityList(), new ApiVertex2d()));
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, db_->AddObject(&id, polyline));
        // This first close is what makes the sequence end, so the id returned belongs to a
        // polyline that already has its marker.
        EXPECT_EQ(kStatusOk, ObjectClose(polyline));
        return id;
    }
    // A loose vertex in the database (closed).
    ObjectId AddVertex() {
        auto* vertex = new ApiVertex2d();
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, db_->AddObject(&id, vertex));
        EXPECT_EQ(kStatusOk, ObjectClose(vertex));
        return id;
    }
    // The polyline's list and sequence end as they stand, and each vertex's owner.
    struct Shape {
        std::vector<ObjectId> vertices;
        ObjectId seqEnd = kNullObjectId;
        // Vertex order counts: the same ids in another order are a different shape.
        bool operator==(const Shape& other) const {
            return vertices == other.vertices && seqEnd == other.seqEnd;
        }
    };
    // Reads the state under a read open, so taking a shape does not itself change the polyline.
    // Besides collecting ids it checks that the forward and backward links agree and that each
    // vertex names this list as its owner's.
    Shape ShapeOf(ObjectId polylineId) {
        Shape shape;
        ApiObject* polyline = Open(polylineId, kOpenForRead);
        EntityContainer* list = Complex(polyline)->EntityList();
        EntityReader reader;
        EntityReaderStart(&reader, list);
        // The third argument of the step is the direction (0 forwards, 1 backwards) and the fourth
        // skips erased entities. It stays 0 here so that a polyline whose vertices are erased
        // still gives its full shape, which the undo test needs after undoing an unerase. A null
        // id ends the walk.
        for (ObjectId id = EntityReaderStep(&reader, list, 0, 0); id;
             id = EntityReaderStep(&reader, list, 0, 0)) {
            shape.vertices.push_back(id);
            EXPECT_EQ(list, EntityOwnerList(id));
        }
        // Backwards gives the same chain.
        std::vector<ObjectId> back;
        EntityReaderStart(&reader, list);
        // Each id is put at the front, so a backward walk over v2, v1, v0 ends as {v0, v1, v2} and
        // can be compared directly with the forward one.
        for (ObjectId id = EntityReaderStep(&reader, list, 1, 0); id;
             id = EntityReaderStep(&reader, list, 1, 0))
            back.insert(back.begin(), id);
        EXPECT_EQ(shape.vertices, back);
        shape.seqEnd = Complex(polyline)->SequenceEndId();
        EXPECT_EQ(kStatusOk, ObjectClose(polyline));
        return shape;
    }
    // Replays the last snapshot of the object into it.
    int Replay(ObjectId id) {
        // Each call uses up one snapshot, so calling again for the same id goes one change further
        // back. With none left the result is -1, after a reported failure.
        EXPECT_FALSE(g_snapshots[id].empty());
        if (g_snapshots[id].empty()) return -1;
        // A copy, because the pop on the next line destroys the stored element.
        const std::vector<std::uint8_t> bytes = g_snapshots[id].back();
        g_snapshots[id].pop_back();
        UndoSnapshotFiler filer;
        // The filer is filled, given the object's id and then rewound; without the rewind the
        // replay would start reading behind the last byte.
        filer.WriteBytes(bytes.data(), bytes.size());
        filer.SetSnapshotId(id);
        EXPECT_EQ(kStatusOk, filer.Rewind());
        ApiObject* object = Open(id);
        const int status = DbObjectUndoReplay(ObjectImpl(object), &filer);
        // Closes the object only if the replay has left it open; its open mode tells which is the
        // case.
        if (ObjectImpl(object)->OpenMode() != kOpenModeClosed) {
            EXPECT_EQ(kStatusOk, ObjectClose(object));
        }
        return status;
    }
    // Looks at the handle node rather than opening the object. The result is compared directly
    // with the erase argument, so 1 stands for erased and 0 for live.
    static int IsErased(ObjectId id) { return HandleNodeIsErased(ObjectIdToNode(id)); }

    ApiDatabase* database_ = nullptr;
    DatabaseImpl* db_ = nullptr;
    DbObjectAppendUndoHook oldAppend_ = nullptr;
    // Passed to SetUndoRecorder by the replay tests once their objects are built, so that the
    // building is not part of what they undo. The bytes they replay come from CaptureSnapshot, not
    // from this object.
    ObjectBase recorder_;
};

using EntityComplexTest = EntityComplexFixture;

TEST_F(EntityComplexTest, FirstCloseMakesTheSequenceEndOnce) {
    const ObjectId id = AddPolyline(3);
    const Shape first = ShapeOf(id);
    ASSERT_EQ(3u, first.vertices.size());
    ASSERT_NE(kNullObjectId, first.seqEnd);
    // Owned by the polyline, of the sequence-end class.
    ApiObject* marker = Open(first.seqEnd, kOpenForRead);
    EXPECT_EQ(EntitySeqEndImplClassDesc(), ObjectImpl(marker)->ClassDesc());
    ObjectId owner = kNullObjectId;
    ObjectImpl(marker)->OwnerId(&owner);
    EXPECT_EQ(id, owner);
    EXPECT_EQ(kStatusOk, ObjectClose(marker));

    // A second write close makes no other marker.
    EXPECT_EQ(kStatusOk, ObjectClose(Open(id)));
    EXPECT_EQ(first, ShapeOf(id));

    // Opening the sequence end: 134 for write through a read-open owner, 15 for an owner without one.
    ApiObject* polyline = Open(id, kOpenForRead);
    ApiObject* out = nullptr;
    // The refused open must leave out null, so a caller cannot mistake it for an opened object.
    // Reading through the same read-open owner is allowed, as the next call shows.
    EXPECT_EQ(kStatusOwnerNotOpenForWrite, Complex(polyline)->OpenSequenceEnd(&out, kOpenForWrite));
    EXPECT_EQ(nullptr, out);
    ASSERT_EQ(kStatusOk, Complex(polyline)->OpenSequenceEnd(&out, kOpenForRead));
    EXPECT_EQ(first.seqEnd, IdOf(out));
    EXPECT_EQ(kStatusOk, ObjectClose(out));
    EXPECT_EQ(kStatusOk, ObjectClose(polyline));
    polyline = Open(id);
    EXPECT_EQ(kStatusOk, Complex(polyline)->SetNoSequenceEnd());
    EXPECT_EQ(kNullObjectId, Complex(polyline)->SequenceEndId());
    // With the id cleared, even a read open fails, and with a status of its own, so the caller can
    // tell a missing marker from an owner open in the wrong mode.
    EXPECT_EQ(kStatusNullArgument, Complex(polyline)->OpenSequenceEnd(&out, kOpenForRead));
    EXPECT_EQ(kStatusOk, ObjectClose(polyline));
}

TEST_F(EntityComplexTest, ErasingCascadesToVerticesAndSequenceEnd) {
    const ObjectId id = AddPolyline(3);
    const Shape shape = ShapeOf(id);
    std::vector<ObjectId> all = shape.vertices;
    all.push_back(shape.seqEnd);
    // Two full rounds of erase and unerase, so the second erase starts from objects that have
    // already been brought back once. The vertices and the marker are not touched directly; their
    // flags change through the polyline's Erase alone. The list ends with 0, so the shape below is
    // taken from live objects.
    for (const int erase : {1, 0, 1, 0}) {
        ApiObject* polyline = Open(id);
        ASSERT_EQ(kStatusOk, ObjectImpl(polyline)->Erase(erase));
        ASSERT_EQ(kStatusOk, ObjectClose(polyline));
        EXPECT_EQ(erase, IsErased(id));
        for (const ObjectId sub : all) EXPECT_EQ(erase, IsErased(sub)) << "erase " << erase;
    }
    EXPECT_EQ(shape, ShapeOf(id));
}

TEST_F(EntityComplexTest, EraseAndUneraseUndoneFromTheLogEndEqual) {
    const ObjectId id = AddPolyline(3);
    const Shape before = ShapeOf(id);
    std::vector<ObjectId> all = before.vertices;
    all.push_back(before.seqEnd);
    db_->SetUndoRecorder(&recorder_);
    // Round 1 starts live: erase, undo back to live, erase again. Round 0 therefore starts erased:
    // unerase, undo back to erased, unerase again. That leaves everything live for the check after
    // the loop.
    for (const int erase : {1, 0}) {
        // Drops the snapshots of the previous round, including those of its closing erase, so that
        // Replay takes only what this round recorded.
        g_snapshots.clear();
        g_logOrder.clear();
        ApiObject* polyline = Open(id);
        ASSERT_EQ(kStatusOk, ObjectImpl(polyline)->Erase(erase));
        ASSERT_EQ(kStatusOk, ObjectClose(polyline));
        for (const ObjectId sub : all) ASSERT_EQ(erase, IsErased(sub));
        // Undo: every snapshot of the change, newest first.
        const std::vector<ObjectId> order = g_logOrder;
        for (auto it = order.rbegin(); it != order.rend(); ++it) ASSERT_EQ(kStatusOk, Replay(*it));
        // Undoing erase 1 must give 0 and undoing erase 0 must give 1, hence 1 - erase. The shape
        // is compared as well, since the cascade must leave the order of the vertices and the
        // marker's id as they were.
        EXPECT_EQ(1 - erase, IsErased(id));
        for (const ObjectId sub : all) EXPECT_EQ(1 - erase, IsErased(sub)) << "undo of erase " << erase;
        EXPECT_EQ(before, ShapeOf(id));
        // Leave the state of this round for the next.
        polyline = Open(id);
        ASSERT_EQ(kStatusOk, ObjectImpl(polyline)->Erase(erase));
        ASSERT_EQ(kStatusOk, ObjectClose(polyline));
    }
    for (const ObjectId sub : all) EXPECT_EQ(0, IsErased(sub));
}

TEST_F(EntityComplexTest, ListAndSequenceEndChangesReplayFromTheOwnersRecords) {
    const ObjectId id = AddPolyline(3);
    const Shape before = ShapeOf(id);
    const ObjectId loose = AddVertex();
    db_->SetUndoRecorder(&recorder_);
    // Leaves the snapshot of the coming close as the polyline's latest, which is the one Replay
    // picks.
    g_snapshots.clear();

    // Remove the middle vertex (type 1), append a new one (type 4), drop the sequence end (type 2).
    ApiObject* polyline = Open(id);
    EntityComplexImpl* complex = Complex(polyline);
    // The three edits happen under one write open, so a single snapshot carries all their records
    // and a single Replay has to undo them together. With vertices v0, v1, v2 the list goes to
    // {v0, v2} and then to {v0, v2, loose}.
    ASSERT_EQ(kStatusOk, complex->RemoveSubEntity(before.vertices[1]));
    ASSERT_EQ(kStatusOk, complex->AppendSubEntity(loose));
    ASSERT_EQ(kStatusOk, complex->SetSequenceEnd(nullptr));
    // The empty sequence end is made again at this close: the owner ends with a new one.
    ASSERT_EQ(kStatusOk, ObjectClose(polyline));
    const Shape changed = ShapeOf(id);
    EXPECT_EQ((std::vector<ObjectId>{before.vertices[0], before.vertices[2], loose}), changed.vertices);
    EXPECT_NE(before.seqEnd, changed.seqEnd);

    // The removed vertex has to return to its place between the other two, not to the end, the
    // appended one has to leave the list, and the first marker's id has to replace the one made at
    // the close.
    ASSERT_EQ(kStatusOk, Replay(id));
    EXPECT_EQ(before, ShapeOf(id));
}

TEST_F(EntityComplexTest, ClearRecordEmptiesTheList) {
    const ObjectId id = AddPolyline(2);
    const Shape before = ShapeOf(id);
    // A hand-made record of type 5 under the polyline's class.
    UndoSnapshotFiler filer;
    filer.SetSnapshotId(id);
    ApiObject* polyline = Open(id);
    // The whole record is its type number, with nothing behind it. It is handed straight to
    // PartialUndo with the class it belongs to, so no trailer is needed as it is for the bytes
    // Replay uses.
    ASSERT_EQ(kStatusOk, filer.WriteInt16(kComplexUndoClear));
    ASSERT_EQ(kStatusOk, filer.Rewind());
    EXPECT_EQ(kStatusOk, ObjectImpl(polyline)->PartialUndo(&filer, EntityPolyline2dImplClassDesc()));
    EntityContainer* list = Complex(polyline)->EntityList();
    EXPECT_EQ(kNullObjectId, list->FirstId());
    EXPECT_EQ(kNullObjectId, list->LastId());
    EXPECT_EQ(kStatusOk, ObjectClose(polyline));
    EXPECT_TRUE(ShapeOf(id).vertices.empty());
    // Clearing concerns the vertex list alone; the sequence end is kept apart from it and must
    // survive.
    EXPECT_EQ(before.seqEnd, ShapeOf(id).seqEnd);
}

TEST_F(EntityComplexTest, SubEntityIteratorWalksPendingAndAttachedLists) {
    // Before the owner is in a database: the pending objects.
    auto* polyline = new ApiPolyline2d();
    std::vector<ApiObject*> pending;
    for (int i = 0; i < 3; ++i) {
        pending.push_back(new ApiVertex2d());
        ASSERT_EQ(kStatusOk, EntityContainerAppend(Complex(polyline)->EntityList(), pending.back()));
    }
    // Pending vertices have no ids yet, so this walk uses the object calls of the holder; the
    // attached walk further down uses the id calls. The test deletes the holder in both cases.
    ApiDbObjectHolder* holder = SubEntityIteratorCreate(polyline);
    ASSERT_NE(nullptr, holder);
    std::vector<ApiObject*> seen;
    for (; !ApiDbObjectHolderDone(holder); ApiDbObjectHolderNextObject(holder, 0))
        seen.push_back(ApiDbObjectHolderCurrentObject(holder));
    EXPECT_EQ(pending, seen);
    delete holder;
    ObjectId id = kNullObjectId;
    ASSERT_EQ(kStatusOk, db_->AddObject(&id, polyline));
    ASSERT_EQ(kStatusOk, ObjectClose(polyline));

    // In the database: the ids, skipping erased ones when asked.
    const Shape shape = ShapeOf(id);
    // The middle vertex is erased on its own, without its owner. The skip flag is given to the
    // step and not to SubEntityIteratorCreate, so the erased vertex has to be one that a step
    // reaches rather than the first.
    ApiObject* vertex = Open(shape.vertices[1]);
    ASSERT_EQ(kStatusOk, ObjectImpl(vertex)->Erase(1));
    ASSERT_EQ(kStatusOk, ObjectClose(vertex));
    for (const int skip : {0, 1}) {
        ApiObject* owner = Open(id, kOpenForRead);
        holder = SubEntityIteratorCreate(owner);
        ASSERT_NE(nullptr, holder);
        std::vector<ObjectId> ids;
        ObjectId current = kNullObjectId;
        // With skip 0 the walk gives all three ids, the erased one included; with skip 1 the step
        // from the first vertex lands on the third.
        for (; !ApiDbObjectHolderDone(holder); ApiDbObjectHolderNextId(holder, &current, skip, 0))
            ids.push_back(*ApiDbObjectHolderCurrentId(holder, &current));
        delete holder;
        EXPECT_EQ(kStatusOk, ObjectClose(owner));
        if (skip) {
            EXPECT_EQ((std::vector<ObjectId>{shape.vertices[0], shape.vertices[2]}), ids);
        } else {
            EXPECT_EQ(shape.vertices, ids);
        }
    }
}

TEST_F(EntityComplexTest, AccessDataRenewalReachesEverySubEntity) {
    const ObjectId id = AddPolyline(2);
    const Shape shape = ShapeOf(id);
    for (const ObjectId sub : shape.vertices) EXPECT_EQ(nullptr, EntityAccessOf(sub));
    ApiObject* polyline = Open(id);
    // Called once, on the owner. The vertices are not opened by the test, so the access data found
    // on them afterwards shows that the owner passed the renewal on.
    EXPECT_NE(nullptr, Complex(polyline)->ResetAccessData());
    EXPECT_EQ(kStatusOk, ObjectClose(polyline));
    for (const ObjectId sub : shape.vertices) EXPECT_NE(nullptr, EntityAccessOf(sub));
}

TEST_F(EntityComplexTest, OwnerListOfEntitiesAndOthers) {
    const ObjectId id = AddPolyline(1);
    const Shape shape = ShapeOf(id);
    ApiObject* polyline = Open(id, kOpenForRead);
    // The pointer is used after the close, but only its address is compared; nothing is read
    // through it.
    EntityContainer* list = Complex(polyline)->EntityList();
    EXPECT_EQ(kStatusOk, ObjectClose(polyline));
    EXPECT_EQ(list, EntityOwnerList(shape.vertices[0]));
    // The polyline itself has no owner here; a loose vertex neither; a null id is nothing.
    EXPECT_EQ(nullptr, EntityOwnerList(id));
    EXPECT_EQ(nullptr, EntityOwnerList(AddVertex()));
    EXPECT_EQ(nullptr, EntityOwnerList(kNullObjectId));
    // Before attach, a pending entity names its owner object.
    auto* pendingOwner = new ApiPolyline2d();
    auto* vertex = new ApiVertex2d();
    ASSERT_EQ(kStatusOk, EntityContainerAppend(Complex(pendingOwner)->EntityList(), vertex));
    // A pending vertex has no id to look up, so this goes through its implementation instead of
    // EntityOwnerList.
    EXPECT_EQ(Complex(pendingOwner)->EntityList(), EntityOwnerListOf(EntityImplOf(ObjectImpl(vertex))));
    ObjectId pendingId = kNullObjectId;
    ASSERT_EQ(kStatusOk, db_->AddObject(&pendingId, pendingOwner));
    ASSERT_EQ(kStatusOk, ObjectClose(pendingOwner));
}

// ---- Type-code operations ------------------------------------------------------------------------------

LegacyTypeFields g_fields{};
const LegacyTypeFields* CurrentFields() {
    return &g_fields;
}
// The current object as the hooks see it: read through CurrentGet and replaced through CurrentSet,
// so after a reclass this variable holds the new object.
ApiObject* g_current = nullptr;
ApiObject* CurrentGet() {
    return g_current;
}
void CurrentSet(ApiObject* object) {
    g_current = object;
}

TEST_F(EntityComplexTest, TypeCodeCreatesAndReclassesTheCurrentObject) {
    const LegacyTypeFieldsHook oldFields = LegacyTypeFieldsHookSet(&CurrentFields);
    const LegacyCurrentObjectHooks oldCurrent = LegacyCurrentObjectHooksSet({&CurrentGet, &CurrentSet});
    struct Case {
        std::int16_t code;
        std::uint16_t vertexFlags;
        int status;
        // Null where creation must be refused; otherwise the descriptor that the made object must
        // report.
        ClassDescriptor* (*desc)();
    };
    // The type code alone does not settle the class: kTypeCodeVertex gives the 2-D vertex with
    // flags 0 and asks for another class with kVertexFlag3d.
    const Case cases[] = {
        {kTypeCodePolyline, 0, kStatusOk, EntityPolyline2dImplClassDesc},
        {kTypeCodeVertex, 0, kStatusOk, EntityVertex2dImplClassDesc},
        {17, 0, kStatusOk, EntitySeqEndImplClassDesc},
        {kTypeCodeVertex, kVertexFlag3d, kStatusEntityRefused, nullptr},  // no maker of that class here
        {5, 0, kStatusEntityRefused, nullptr},                            // no class for the code
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        g_fields = LegacyTypeFields{c.code, 0, c.vertexFlags, 0, 0, 0};
        // Starts as a non-null value that is never a real object, so finding null after a refusal
        // proves that the call cleared it.
        ApiObject* made = reinterpret_cast<ApiObject*>(1);
        EXPECT_EQ(c.status, EntityCreateForTypeCode(&made));
        if (c.desc) {
            ASSERT_NE(nullptr, made);
            EXPECT_EQ(c.desc(), ObjectImpl(made)->ClassDesc());
            // The object was made outside any database, so the test has to delete it.
            delete made;
        } else {
            EXPECT_EQ(nullptr, made);
        }
    }

    // No current object: 16. A current vertex becomes a polyline; a polyline stays itself.
    g_current = nullptr;
    EXPECT_EQ(kStatusNullId, CurrentObjectReclass(nullptr));
    g_current = new ApiVertex2d();
    // A value other than the class itself, to show that the new polyline takes over the entity
    // properties of the vertex it replaces.
    EntitySetColorIndex(EntityImplOf(ObjectImpl(g_current)), 3);
    g_fields = LegacyTypeFields{kTypeCodePolyline, 0, 0, 0, 0, 0};
    ASSERT_EQ(kStatusOk, CurrentObjectReclass(nullptr));
    ASSERT_NE(nullptr, g_current);
    EXPECT_EQ(EntityPolyline2dImplClassDesc(), ObjectImpl(g_current)->ClassDesc());
    EXPECT_EQ(3, EntityGetColorIndex(EntityImplOf(ObjectImpl(g_current))));
    ApiObject* polyline = g_current;
    // The class already matches, so the same pointer must remain: reclassing must not build a
    // fresh object and lose the old address.
    ASSERT_EQ(kStatusOk, CurrentObjectReclass(nullptr));
    EXPECT_EQ(polyline, g_current);
    delete g_current;
    g_current = nullptr;
    LegacyCurrentObjectHooksSet(oldCurrent);
    LegacyTypeFieldsHookSet(oldFields);
}

// ---- Block records: markers, the reader's marker mode, append, the iterator, filing ------------------

// A block marker with the marker implementation (the public classes reach it through the point and
// shape makers, which the fixture reassigns).
class TestMarker : public ApiEntity {
public:
    // CreateAndBind picks the implementation by cls, using the maker installed for it, while
    // ClassDesc() answers with desc. The two must belong together: kPoint with the block-begin
    // descriptor, kShape with the block-end one.
    TestMarker(ApiClass cls, ClassDescriptor* desc) : ApiEntity(PlainTag{}), desc_(desc) {
        CreateAndBind(cls);
    }
    ClassDescriptor* ClassDesc() const override { return desc_; }

private:
    ClassDescriptor* desc_;
};

// A memory filer of a chosen kind.
class KindFiler : public MemoryFiler {
public:
    // Storage and reading stay those of MemoryFiler. Only the reported kind differs, and that is
    // what the container goes by when it decides what to write.
    explicit KindFiler(FilerKind kind) : kind_(kind) {}
    FilerKind Kind() const override { return kind_; }

private:
    FilerKind kind_;
};

class BlockEntitiesFixture : public EntityComplexFixture {
protected:
    // The base SetUp has to come first, since it starts the model the makers are installed into.
    // TearDown removes the two makers before the base stops the model.
    void SetUp() override {
        EntityComplexFixture::SetUp();
        ObjectFactoryMakerInstall(ApiClass::kPoint, &EntityBlockBeginImplCreate);
        ObjectFactoryMakerInstall(ApiClass::kShape, &EntityBlockEndImplCreate);
    }
    void TearDown() override {
        ObjectFactoryMakerInstall(ApiClass::kPoint, nullptr);
        ObjectFactoryMakerInstall(ApiClass::kShape, nullptr);
        EntityComplexFixture::TearDown();
    }
    // An unchecked cast: the object passed must be a block record.
    static BlockRecordImpl* Record(ApiObject* record) {
        return static_cast<BlockRecordImpl*>(ObjectImpl(record));
    }
    // A block record in the database with count plain entities (appended before the record was added),
    // and with its two markers when asked. Closed.
    ObjectId AddBlock(int count, bool markers, std::vector<ObjectId>* entities) {
        auto* record = new ApiBlockRecord();
        for (int i = 0; i < count; ++i) {
            // A non-null start value, so the check below shows that the append really writes a
            // null id rather than leaving the argument alone.
            ObjectId id = 7;
            EXPECT_EQ(kStatusOk, ApiBlockRecordAppendEntity(record, &id, new ApiEntity()));
            EXPECT_EQ(kNullObjectId, id) << "no id before the record is in a database";
        }
        ObjectId recordId = kNullObjectId;
        EXPECT_EQ(kStatusOk, db_->AddObject(&recordId, record));
        EntityContainer* list = Record(record)->EntityList();
        // Adding the record attaches its list and gives the waiting entities their ids, so those
        // can be collected only from here on. They are added to *entities in chain order, behind
        // whatever the vector already holds.
        EXPECT_EQ(1, list->Attached());
        EntityReader reader;
        EntityReaderStart(&reader, list);
        for (ObjectId id = EntityReaderStep(&reader, list, 0, 0); id;
             id = EntityReaderStep(&reader, list, 0, 0))
            entities->push_back(id);
        if (markers) {
            // The markers are not part of the entity chain; the record knows them by these two
            // ids. They are set while the record is still open from being added.
            Record(record)->beginId = AddMarker(ApiClass::kPoint, EntityBlockBeginImplClassDesc(), recordId);
            Record(record)->endId = AddMarker(ApiClass::kShape, EntityBlockEndImplClassDesc(), recordId);
        }
        EXPECT_EQ(kStatusOk, ObjectClose(record));
        return recordId;
    }
    ObjectId AddMarker(ApiClass cls, ClassDescriptor* desc, ObjectId owner) {
        auto* marker = new TestMarker(cls, desc);
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, db_->AddObject(&id, marker));
        // The owner is set by hand because the marker was added to the database by itself. A
        // reader set on a marker finds the block through it.
        DbObjectSetOwnerId(ObjectImpl(marker), owner);
        EXPECT_EQ(kStatusOk, ObjectClose(marker));
        return id;
    }
    void SetErased(ObjectId id, int erase) {
        ApiObject* object = Open(id);
        ASSERT_EQ(kStatusOk, ObjectImpl(object)->Erase(erase));
        ASSERT_EQ(kStatusOk, ObjectClose(object));
    }
};

using BlockEntitiesTest = BlockEntitiesFixture;

TEST_F(BlockEntitiesTest, ReaderSetOnAMarkerWalksThroughTheOtherMarker) {
    std::vector<ObjectId> e;
    const ObjectId full = AddBlock(3, true, &e);
    // The middle entity is erased, so the skipping rows differ from the plain ones: {e0, e1, e2}
    // against {e0, e2}.
    SetErased(e[1], 1);
    std::vector<ObjectId> none;
    const ObjectId empty = AddBlock(0, true, &none);
    const ObjectId bare = AddBlock(2, false, &none);
    ApiObject* record = Open(full, kOpenForRead);
    const ObjectId begin = Record(record)->beginId;
    const ObjectId end = Record(record)->endId;
    EXPECT_EQ(kStatusOk, ObjectClose(record));
    record = Open(empty, kOpenForRead);
    const ObjectId emptyBegin = Record(record)->beginId;
    const ObjectId emptyEnd = Record(record)->endId;
    EXPECT_EQ(kStatusOk, ObjectClose(record));

    struct Case {
        const char* name;
        ObjectId start;
        int backwards, skipErased;
        std::vector<ObjectId> visited;
    };
    // The start is never among the visited ids. From one marker towards the block the walk passes
    // the entities and ends on the other marker; away from the block it gives nothing. In an empty
    // block it goes straight from marker to marker. Started on an entity, it ends with the chain
    // and does not go on to the marker.
    const Case cases[] = {
        {"begin forwards", begin, 0, 0, {e[0], e[1], e[2], end}},
        {"begin forwards skipping", begin, 0, 1, {e[0], e[2], end}},
        {"end backwards", end, 1, 0, {e[2], e[1], e[0], begin}},
        {"end backwards skipping", end, 1, 1, {e[2], e[0], begin}},
        {"begin backwards", begin, 1, 0, {}},
        {"end forwards", end, 0, 0, {}},
        {"empty block forwards", emptyBegin, 0, 0, {emptyEnd}},
        {"empty block backwards", emptyEnd, 1, 0, {emptyBegin}},
        {"entity forwards", e[0], 0, 0, {e[1], e[2]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EntityReader reader;
        EntityReaderInit(&reader);
        EntityReaderSet(&reader, c.start);
        std::vector<ObjectId> seen;
        // The list argument is null because EntityReaderSet has already placed the reader by id.
        for (ObjectId id = EntityReaderStep(&reader, nullptr, c.backwards, c.skipErased); id;
             id = EntityReaderStep(&reader, nullptr, c.backwards, c.skipErased)) {
            EXPECT_EQ(id, EntityReaderCurrent(&reader));
            seen.push_back(id);
            // The longest expected walk has 4 ids, so this bound stops a walk that goes in
            // circles.
            ASSERT_LT(seen.size(), 10u);
        }
        EXPECT_EQ(c.visited, seen);
        EXPECT_TRUE(EntityReaderAtEnd(&reader));
    }
    // Set on a marker the reader stands on it, the owner at its head.
    EntityReader reader;
    EntityReaderInit(&reader);
    EntityReaderSet(&reader, end);
    EXPECT_EQ(kEntityReaderOnEnd, reader.state);
    EXPECT_EQ(full, reader.head);
    EXPECT_EQ(end, EntityReaderCurrent(&reader));
    EXPECT_FALSE(EntityReaderAtEnd(&reader));
    // A block without markers: the walk ends at the chain's end.
    std::vector<ObjectId> bareIds;
    record = Open(bare, kOpenForRead);
    EntityContainer* list = Record(record)->EntityList();
    EXPECT_EQ(kStatusOk, ObjectClose(record));
    EntityReaderStart(&reader, list);
    for (ObjectId id = EntityReaderStep(&reader, list, 0, 0); id; id = EntityReaderStep(&reader, list, 0, 0))
        bareIds.push_back(id);
    EXPECT_EQ(2u, bareIds.size());
}

TEST_F(BlockEntitiesTest, AppendInTheDatabaseAndTheRecordIterator) {
    std::vector<ObjectId> e;
    const ObjectId recordId = AddBlock(2, false, &e);
    ApiObject* record = Open(recordId);
    auto* entity = new ApiEntity();
    ObjectId id = kNullObjectId;
    ASSERT_EQ(kStatusOk, ApiBlockRecordAppendEntity(static_cast<ApiBlockRecord*>(record), &id, entity));
    EXPECT_NE(kNullObjectId, id);
    // An entity appended to a record already in the database comes back open, and the caller
    // closes it.
    EXPECT_EQ(kStatusOk, ObjectClose(entity));
    e.push_back(id);
    // Sub-entities and markers are refused.
    auto* vertex = new ApiVertex2d();
    // id still holds the value of the previous append, so the null check shows that a refusal
    // clears it. The refused vertex stays with the caller, who deletes it.
    EXPECT_EQ(kStatusEntityRefused,
              ApiBlockRecordAppendEntity(static_cast<ApiBlockRecord*>(record), &id, vertex));
    EXPECT_EQ(kNullObjectId, id);
    delete vertex;
    EXPECT_EQ(kStatusOk, ObjectClose(record));
    SetErased(e[1], 1);

    struct Case {
        int fromStart, skipErased;
        std::vector<ObjectId> visited;
    };
    const Case cases[] = {
        {1, 0, {e[0], e[1], e[2]}},
        {1, 1, {e[0], e[2]}},
        {0, 0, {e[2], e[1], e[0]}},
        {0, 1, {e[2], e[0]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from start " << c.fromStart << " skip " << c.skipErased);
        record = Open(recordId, kOpenForRead);
        ApiBlockRecordIterator* iterator = nullptr;
        ASSERT_EQ(kStatusOk, ApiBlockRecordNewIterator(static_cast<ApiBlockRecord*>(record), &iterator,
                                                       c.fromStart, c.skipErased));
        // The record is closed before the first step, so the iterator has to work without it being
        // open.
        EXPECT_EQ(kStatusOk, ObjectClose(record));
        std::vector<ObjectId> seen;
        // fromStart serves as the direction too: 1 goes forwards and 0 backwards, the opposite
        // sense of the reader's backwards argument.
        for (; !ApiBlockRecordIteratorDone(iterator);
             ApiBlockRecordIteratorStep(iterator, c.fromStart, c.skipErased)) {
            ObjectId current = kNullObjectId;
            ASSERT_EQ(kStatusOk, ApiBlockRecordIteratorEntityId(iterator, &current));
            ApiEntity* opened = nullptr;
            ASSERT_EQ(kStatusOk, ApiBlockRecordIteratorEntity(iterator, kOpenForRead, &opened, 1));
            EXPECT_EQ(current, IdOf(opened));
            EXPECT_EQ(kStatusOk, ObjectClose(opened));
            seen.push_back(current);
        }
        EXPECT_EQ(c.visited, seen);
        delete iterator;
    }
}

TEST_F(BlockEntitiesTest, AppendAndRemoveReplayFromTheRecordsRecords) {
    std::vector<ObjectId> e;
    const ObjectId recordId = AddBlock(3, false, &e);
    db_->SetUndoRecorder(&recorder_);
    g_snapshots.clear();
    ApiObject* record = Open(recordId);
    EntityContainer* list = Record(record)->EntityList();
    // From {e0, e1, e2} the list goes to {e0, e2} and then to {e0, e2, added}. Both edits fall
    // under one write open of the record, so replaying its one snapshot has to bring back the
    // first order.
    EntityContainerRemove(list, e[1]);
    auto* entity = new ApiEntity();
    ObjectId added = kNullObjectId;
    ASSERT_EQ(kStatusOk, ApiBlockRecordAppendEntity(static_cast<ApiBlockRecord*>(record), &added, entity));
    EXPECT_EQ(kStatusOk, ObjectClose(entity));
    EXPECT_EQ(kStatusOk, ObjectClose(record));
    ASSERT_EQ(kStatusOk, Replay(recordId));
    record = Open(recordId, kOpenForRead);
    list = Record(record)->EntityList();
    std::vector<ObjectId> ids;
    EntityReader reader;
    EntityReaderStart(&reader, list);
    for (ObjectId id = EntityReaderStep(&reader, list, 0, 0); id; id = EntityReaderStep(&reader, list, 0, 0))
        ids.push_back(id);
    EXPECT_EQ(e, ids);
    EXPECT_EQ(kStatusOk, ObjectClose(record));
}

TEST_F(BlockEntitiesTest, ListEditsFilingAndLocalWalk) {
    std::vector<ObjectId> e;
    const ObjectId recordId = AddBlock(3, false, &e);
    // Erasing the first entity makes the filing kinds give different words: the ends are e0 and
    // e2, while the live entities are e1 and e2.
    SetErased(e[0], 1);
    ApiObject* record = Open(recordId);
    EntityContainer* list = Record(record)->EntityList();
    EXPECT_EQ(e[0], Record(record)->firstEntityId) << "the record files the container's ends";
    EXPECT_EQ(e[2], Record(record)->lastEntityId);

    // Filing by kind: the ends only, the erase state first in the full-state kind, live entities else.
    struct Case {
        FilerKind kind;
        std::vector<std::uint32_t> words;
    };
    const Case cases[] = {
        {kFilerKindNoOwner, {e[0], e[2]}},
        {kFilerKindUndoSnapshot, {e[0], e[2]}},
        {kFilerKindMemory, {e[1], e[2]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        KindFiler filer(c.kind);
        ASSERT_EQ(kStatusOk, EntityContainerWriteBinary(list, &filer));
        ASSERT_EQ(kStatusOk, filer.Rewind());
        std::vector<std::uint32_t> words;
        // Reads as many ids as the case expects; anything written behind them would go unnoticed
        // here.
        for (std::size_t i = 0; i < c.words.size(); ++i) {
            ObjectId id = kNullObjectId;
            ASSERT_EQ(kStatusOk, filer.ReadHardOwnerId(&id));
            words.push_back(id);
        }
        EXPECT_EQ(c.words, words);
    }
    KindFiler full(kFilerKindFullState);
    ASSERT_EQ(kStatusOk, EntityContainerWriteBinary(list, &full));
    ASSERT_EQ(kStatusOk, full.Rewind());
    // A second container made on the same record but not attached. Reading the full-state form
    // into it checks that the reader gets past the leading erase state to the ends, and being
    // unattached it also serves for the refusal below.
    EntityContainerOwned copy(record);
    ASSERT_EQ(kStatusOk, EntityContainerReadBinary(&copy, &full));
    EXPECT_EQ(e[2], copy.LastId());
    // An unattached container cannot be filed: 124 to the filer.
    KindFiler refused(kFilerKindMemory);
    EXPECT_EQ(kStatusNoHandle, EntityContainerWriteBinary(&copy, &refused));
    EXPECT_EQ(kStatusNoHandle, refused.Status());

    // Of-class appends take vertices only; add-with-handle links after the given entity.
    auto* plain = new ApiEntity();
    // The refusal leaves the entity with the caller, so the same object can be added by the next
    // call.
    EXPECT_EQ(kStatusEntityRefused, EntityContainerAppendOfClass(list, plain));
    ObjectId added = kNullObjectId;
    // The pin supplies the object pointer of e1 without an open through the helper, and is matched
    // by the unpin after the call.
    ApiObject* given = ObjectPin(e[1]);
    ASSERT_EQ(kStatusOk, EntityContainerAddWithHandle(list, &added, given, plain, nullptr));
    ObjectUnpin(e[1]);
    ASSERT_NE(kNullObjectId, added);
    EXPECT_EQ(kStatusOk, ObjectClose(plain));
    std::vector<ObjectId> ids;
    EntityReader reader;
    EntityReaderStart(&reader, list);
    for (ObjectId id = EntityReaderStep(&reader, list, 0, 0); id; id = EntityReaderStep(&reader, list, 0, 0))
        ids.push_back(id);
    EXPECT_EQ((std::vector<ObjectId>{e[0], e[1], added, e[2]}), ids);

    // Clearing leaves no ends.
    EntityContainerClear(list);
    EXPECT_EQ(kNullObjectId, list->FirstId());
    EXPECT_EQ(kNullObjectId, list->LastId());
    // The record's own first id is emptied with the container, so a cleared list is not filed with
    // an old end.
    EXPECT_EQ(kNullObjectId, Record(record)->firstEntityId);
    EXPECT_EQ(kStatusOk, ObjectClose(record));

    // The local walk over a pending chain, both ways.
    auto* pendingOwner = new ApiPolyline2d();
    EntityContainer* pending = Complex(pendingOwner)->EntityList();
    ApiObject* vertices[3] = {new ApiVertex2d(), new ApiVertex2d(), new ApiVertex2d()};
    for (ApiObject* v : vertices) ASSERT_EQ(kStatusOk, EntityContainerAppendOfClass(pending, v));
    EntityContainerLocalIter iter;
    // The iterator stands on the object given and does not return it: the first step from
    // vertices[0] gives vertices[1]. The second argument of the step is the direction, 1 being
    // backwards.
    EntityContainerLocalIterStart(&iter, vertices[0]);
    EXPECT_EQ(vertices[1], EntityContainerLocalIterStep(&iter, 0));
    EXPECT_EQ(vertices[2], EntityContainerLocalIterStep(&iter, 0));
    EXPECT_EQ(nullptr, EntityContainerLocalIterStep(&iter, 0));
    EntityContainerLocalIterStart(&iter, vertices[2]);
    EXPECT_EQ(vertices[1], EntityContainerLocalIterStep(&iter, 1));
    // Taking out the middle vertex has to join its neighbours, so the step back from vertices[2]
    // now gives vertices[0]. The removed vertex loses its local owner and is the test's to delete;
    // the other two enter the database with the polyline.
    ASSERT_EQ(kStatusOk, EntityContainerRemoveLocal(pending, vertices[1]));
    EntityContainerLocalIterStart(&iter, vertices[2]);
    EXPECT_EQ(vertices[0], EntityContainerLocalIterStep(&iter, 1));
    EXPECT_EQ(nullptr, EntityImplOf(ObjectImpl(vertices[1]))->LocalOwner());
    delete vertices[1];
    ObjectId pendingId = kNullObjectId;
    ASSERT_EQ(kStatusOk, db_->AddObject(&pendingId, pendingOwner));
    ASSERT_EQ(kStatusOk, ObjectClose(pendingOwner));
    EXPECT_EQ(2u, ShapeOf(pendingId).vertices.size());
}

}  // namespace entity_complex_test
}  // namespace drafter
