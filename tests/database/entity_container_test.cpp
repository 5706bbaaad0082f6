// Tests of the entity container (pending chain, attach and its unwinding, cascading erase) and of the
// entity reader.
#include "database/entity/entity_container.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/entity/entity_access.h"
#include "database/entity/entity_impl.h"
#include "database/core/handle_node.h"
#include "database/core/handle_table.h"
#include "database/core/object_factory.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/core/object_services.h"
#include "foundation/class_families.h"
#include "foundation/object_base.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"

namespace drafter {
namespace entity_container_test {

using testing::ExitedWithCode;

// A database with its handle table, an owner object added to it, and new entities made by the factory.
class EntityContainerFixture : public testing::Test {
protected:
    // TearDown undoes these steps from the other end: objects and databases go first, then the
    // earlier factory returns, and the class table is destroyed near the end. A test that
    // registers further classes does so after this, once the table exists.
    void SetUp() override {
        // In this style the child process of a death test starts the test binary again and reruns
        // the test from its beginning, SetUp included, up to the statement that must exit.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        ASSERT_NE(nullptr, ClassTableCreate());
        ASSERT_NE(nullptr, RootClassRegister());
        ApiObjectClassesRegister();
        previousFactory_ = ObjectFactoryInstall(&factory_);
        database_ = MakeDatabase();
        owner_ = AddOwner(database_, &ownerId_);
    }
    // Containers are locals of the test bodies, so they are gone before this runs. Objects are
    // deleted before the databases that hold their handle nodes. A test may leave an object open,
    // as AddLoose does, so each one is forced closed and detached before its memory goes.
    void TearDown() override {
        for (ApiObject* object : objects_) {
            ObjectImpl(object)->ForceClose();
            ObjectImpl(object)->Detach();
            delete object;
        }
        for (ApiDatabase* database : databases_) delete database;
        ObjectFactoryInstall(previousFactory_);
        ClassTableDestroy();
        ServiceRegistryDelete();
    }
    // The database is recorded before the check, so TearDown deletes it even when the handle table
    // fails. The table has to exist before AddObject can give out ids.
    ApiDatabase* MakeDatabase() {
        auto* database = new ApiDatabase(0);
        databases_.push_back(database);
        EXPECT_EQ(kStatusOk, DatabaseImplOf(database)->EnsureHandleTable());
        return database;
    }
    // A plain object added to the database and closed.
    ApiObject* AddOwner(ApiDatabase* database, ObjectId* id) {
        // Closing does not end the object's life: the fixture holds the pointer until TearDown, so
        // tests can go on using it after the close.
        auto* owner = new ApiObject();
        objects_.push_back(owner);
        EXPECT_EQ(kStatusOk, DatabaseImplOf(database)->AddObject(id, owner));
        EXPECT_EQ(kStatusOk, ObjectClose(owner));
        return owner;
    }
    // A new entity (open for write, in no database).
    ApiObject* NewEntity() {
        // The entity has no id and no handle node until something adds it to a database. The
        // fixture deletes it, so a test must not do so, whether or not a container accepted it.
        auto* entity = new ApiEntity();
        objects_.push_back(entity);
        return entity;
    }
    // A new entity added to the database (open for write as new, in no list).
    ObjectId AddLoose(ApiObject** out) {
        // The insert and append tests need this state: the entity already has an id to link by,
        // while its owner is still to be set by the container.
        ApiObject* entity = NewEntity();
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, DatabaseImplOf(database_)->AddObject(&id, entity));
        *out = entity;
        return id;
    }
    static HandleNode* NodeOf(ObjectId id) { return ObjectIdToNode(id); }
    static EntityImpl* Entity(ApiObject* object) { return EntityImplOf(ObjectImpl(object)); }
    static ObjectId IdOf(ApiObject* object) { return ObjectIdFromNode(ObjectImpl(object)->Node()); }

    // The pending chain from the head, forwards, checking the backward links on the way.
    static std::vector<ApiObject*> PendingChain(const EntityContainer& container) {
        std::vector<ApiObject*> chain;
        ApiObject* previous = nullptr;
        // The walk ends at the first null forward link. A wrong backward link is reported but does
        // not stop it, so the caller still gets the whole chain to compare.
        for (ApiObject* e = container.PendingHead(); e; e = Entity(e)->LocalNext()) {
            EXPECT_EQ(previous, Entity(e)->LocalPrev());
            chain.push_back(e);
            previous = e;
        }
        return chain;
    }
    // A container attached with count entities; their ids in chain order.
    std::vector<ObjectId> Attached(EntityContainer* container, int count) {
        // With a count of 0 the container is still attached, only empty, and the returned list is
        // empty too.
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(kStatusOk, EntityContainerAppendLocal(container, NewEntity()));
        // The owner is the fixture's own, so a container passed in should have been made for
        // owner_.
        EXPECT_EQ(kStatusOk, EntityContainerAttach(container, NodeOf(ownerId_)));
        std::vector<ObjectId> ids;
        EntityReader reader;
        EntityReaderStart(&reader, container);
        // The first step after a start yields the first entity, and a null id ends the loop.
        // Erased entities would be listed as well, since skipping is off.
        for (ObjectId id = EntityReaderStep(&reader, container, 0, 0); id;
             id = EntityReaderStep(&reader, container, 0, 0))
            ids.push_back(id);
        return ids;
    }
    // Sets an entity's erase state through a write open.
    static void SetErased(ObjectId id, int erase) {
        // A failed ASSERT here leaves only this helper; the calling test records the failure and
        // runs on.
        ApiObject* object = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForWrite, 1));
        ASSERT_EQ(kStatusOk, ObjectImpl(object)->Erase(erase));
        ASSERT_EQ(kStatusOk, ObjectClose(object));
    }
    // Reads the flag from the handle node, so the entity need not be opened and its open state is
    // not disturbed.
    static int IsErased(ObjectId id) { return HandleNodeIsErased(NodeOf(id)); }

    // Installed by pointer, so it has to live until TearDown has put the previous factory back.
    ObjectFactory factory_;
    ApiDatabase* database_ = nullptr;
    ApiObject* owner_ = nullptr;
    ObjectId ownerId_ = kNullObjectId;
    // Owning list: whatever is pushed here is deleted in TearDown, so an object must be pushed
    // exactly once.
    std::vector<ApiObject*> objects_;
    std::vector<ApiDatabase*> databases_;

private:
    ApiFactoryInterface* previousFactory_ = nullptr;
};

using EntityContainerTest = EntityContainerFixture;
using EntityContainerDeathTest = EntityContainerFixture;

// Before the attach the entities are chained by object pointers, as they have no ids yet.
// Afterwards the same order must be readable through ids alone, from the container's ends and from
// each entity's previous and next id.
TEST_F(EntityContainerTest, AttachTurnsThePendingChainIntoLinkedIds) {
    EntityContainerOwned container(owner_);
    ApiObject* entities[3] = {NewEntity(), NewEntity(), NewEntity()};
    for (ApiObject* e : entities) ASSERT_EQ(kStatusOk, EntityContainerAppendLocal(&container, e));
    EXPECT_EQ((std::vector<ApiObject*>{entities[0], entities[1], entities[2]}), PendingChain(container));
    EXPECT_EQ(owner_, Entity(entities[1])->LocalOwner());

    ASSERT_EQ(kStatusOk, EntityContainerAttach(&container, NodeOf(ownerId_)));
    EXPECT_EQ(1, container.Attached());
    EXPECT_EQ(ownerId_, EntityContainerOwnerId(&container));
    EXPECT_EQ(database_, EntityContainerDatabase(&container));
    EXPECT_EQ(IdOf(entities[0]), container.FirstId());
    EXPECT_EQ(IdOf(entities[2]), container.LastId());
    // For three entities the expected links are: the first has no previous and points to the
    // second, the second points both ways, and the third has no next. Each is opened for read
    // because the attach left it closed.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(0, ObjectImpl(entities[i])->OpenMode()) << "closed once linked";
        ObjectId owner = kNullObjectId;
        ApiObject* object = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&object, IdOf(entities[i]), kOpenForRead, 0));
        EXPECT_EQ(ownerId_, *ObjectImpl(object)->OwnerId(&owner));
        EXPECT_EQ(i > 0 ? IdOf(entities[i - 1]) : kNullObjectId, EntityGetPrevId(Entity(object)));
        EXPECT_EQ(i < 2 ? IdOf(entities[i + 1]) : kNullObjectId, EntityGetNextId(Entity(object)));
        ASSERT_EQ(kStatusOk, ObjectClose(object));
    }

    // Attach again: the same node 0; another node of the same database 35; another database re-owns.
    EXPECT_EQ(kStatusOk, EntityContainerAttach(&container, NodeOf(ownerId_)));
    ObjectId otherId = kNullObjectId;
    AddOwner(database_, &otherId);
    // The refusal must also leave the container with its first owner, which the next check
    // confirms.
    EXPECT_EQ(kStatusNoDatabase, EntityContainerAttach(&container, NodeOf(otherId)));
    EXPECT_EQ(ownerId_, EntityContainerOwnerId(&container));
    ObjectId foreignId = kNullObjectId;
    // The second database is recorded by MakeDatabase, so TearDown deletes both.
    AddOwner(MakeDatabase(), &foreignId);
    EXPECT_EQ(kStatusOk, EntityContainerAttach(&container, NodeOf(foreignId)));
    EXPECT_EQ(foreignId, EntityContainerOwnerId(&container));
}

// Attached and non-empty are separate states: the container reports itself attached while both end
// ids are null. A reader may be started on it and is at its end after one step.
TEST_F(EntityContainerTest, AttachingAnEmptyContainerLeavesNoEnds) {
    EntityContainerOwned container(owner_);
    ASSERT_EQ(kStatusOk, EntityContainerAttach(&container, NodeOf(ownerId_)));
    EXPECT_EQ(1, container.Attached());
    EXPECT_EQ(kNullObjectId, container.FirstId());
    EXPECT_EQ(kNullObjectId, container.LastId());
    EntityReader reader;
    EntityReaderStart(&reader, &container);
    EXPECT_EQ(kNullObjectId, EntityReaderStep(&reader, &container, 0, 0));
    EXPECT_TRUE(EntityReaderAtEnd(&reader));
}

// The entity that will be refused stands last, so an attach working down the chain has two
// entities to put back when it meets the error. The container must then look as if the attach had
// not been tried.
TEST_F(EntityContainerTest, FailedAttachLeavesChainAndContainerAsBefore) {
    EntityContainerOwned container(owner_);
    ApiObject* entities[3] = {NewEntity(), NewEntity(), NewEntity()};
    // The third already has an id: the database refuses to add it again.
    ObjectId elsewhere = kNullObjectId;
    ASSERT_EQ(kStatusOk, DatabaseImplOf(database_)->AddObject(&elsewhere, entities[2]));
    for (ApiObject* e : entities) ASSERT_EQ(kStatusOk, EntityContainerAppendLocal(&container, e));

    EXPECT_EQ(kStatusAlreadyHasId, EntityContainerAttach(&container, NodeOf(ownerId_)));
    EXPECT_EQ(0, container.Attached());
    EXPECT_EQ(entities[0], container.PendingHead());
    EXPECT_EQ(owner_, container.OwnerObject());
    EXPECT_EQ(kNullObjectId, container.LastId());
    EXPECT_EQ((std::vector<ApiObject*>{entities[0], entities[1], entities[2]}), PendingChain(container));
    // The loop stops before the third entity, which had its id before the attach and so was not
    // new to begin with.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(ObjectImpl(entities[i])->IsWriteOpen()) << "open for write as a new entity is";
        EXPECT_EQ(kNullObjectId, EntityGetNextId(Entity(entities[i])));
        EXPECT_EQ(kNullObjectId, EntityGetPrevId(Entity(entities[i])));
        // Starts from a value that is not null, so the check fails if the call leaves the variable
        // untouched.
        ObjectId owner = 7;
        EXPECT_EQ(kNullObjectId, *ObjectImpl(entities[i])->OwnerId(&owner));
    }
}

// Erasing the first, middle and last of five makes a skipping walk pass over an erased entity at
// its start, between two live ones and at its end, in both directions.
TEST_F(EntityContainerTest, ReaderWalksBothWaysSkippingErasedOnRequest) {
    EntityContainerOwned container(owner_);
    const std::vector<ObjectId> ids = Attached(&container, 5);
    ASSERT_EQ(5u, ids.size());
    SetErased(ids[0], 1);
    SetErased(ids[2], 1);
    SetErased(ids[4], 1);

    struct Case {
        int backwards, skipErased;
        std::vector<int> visited;  // indexes into ids
    };
    // Forwards with skipping, for example, passes 0, stops at 1, passes 2, stops at 3, passes 4
    // and ends, which gives {1, 3}. Without skipping, erased entities are visited like the others.
    const Case cases[] = {
        {0, 0, {0, 1, 2, 3, 4}},
        {1, 0, {4, 3, 2, 1, 0}},
        {0, 1, {1, 3}},
        {1, 1, {3, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "backwards " << c.backwards << " skip " << c.skipErased);
        std::vector<ObjectId> expected;
        for (int i : c.visited) expected.push_back(ids[i]);
        std::vector<ObjectId> seen;
        EntityReader reader;
        EntityReaderStart(&reader, &container);
        for (ObjectId id = EntityReaderStep(&reader, &container, c.backwards, c.skipErased); id;
             id = EntityReaderStep(&reader, &container, c.backwards, c.skipErased)) {
            EXPECT_EQ(id, EntityReaderCurrent(&reader));
            EXPECT_FALSE(ObjectIsPinned(id)) << "no pin is held between steps";
            seen.push_back(id);
        }
        EXPECT_EQ(expected, seen);
        EXPECT_TRUE(EntityReaderAtEnd(&reader));
    }

    // Set on an entity in the middle: its owner is the head, and the walk goes on from there.
    EntityReader reader;
    EntityReaderInit(&reader);
    // The pin is made here, outside the reader, to show that setting the reader releases only what
    // it pinned itself. It is released again right after the check.
    ObjectPin(ids[1]);
    EntityReaderSet(&reader, ids[1]);
    EXPECT_TRUE(ObjectIsPinned(ids[1])) << "a pin the reader did not make stays";
    ObjectUnpin(ids[1]);
    EXPECT_EQ(ownerId_, reader.head);
    // From ids[1] the next entity is ids[2], which is erased, so the skipping step lands on
    // ids[3].
    EXPECT_EQ(ids[3], EntityReaderStep(&reader, &container, 0, 1));
    // Set on a non-entity: nothing current.
    EntityReaderSet(&reader, ownerId_);
    EXPECT_TRUE(EntityReaderAtEnd(&reader));
}

// The container has an erased state of its own beside those of its entities. The third argument
// decides whether a change is passed on to them.
TEST_F(EntityContainerTest, ErasingCascadesAndRestores) {
    EntityContainerOwned container(owner_);
    const std::vector<ObjectId> ids = Attached(&container, 3);
    SetErased(ids[1], 1);  // erased on its own before the owner

    EntityContainerSetErased(&container, 1, 1);
    EXPECT_EQ(1, container.Erased());
    for (ObjectId id : ids) EXPECT_EQ(1, IsErased(id));
    EXPECT_EQ(0, HandleNodeStateOf(NodeOf(ownerId_))) << "the owner's file copy is stale";

    EntityContainerSetErased(&container, 1, 1);  // same state: nothing
    // Restoring brings back ids[1] too, although it had been erased on its own: the cascade keeps
    // no record of who was erased before it.
    EntityContainerSetErased(&container, 0, 1);
    EXPECT_EQ(0, container.Erased());
    for (ObjectId id : ids) EXPECT_EQ(0, IsErased(id));

    // Without cascade only the state changes.
    EntityContainerSetErased(&container, 1, 0);
    EXPECT_EQ(1, container.Erased());
    for (ObjectId id : ids) EXPECT_EQ(0, IsErased(id));
}

// Ownership decides what the cascade may touch, not the chain alone. Only ids[0] gets another
// owner here, yet ids[1] must stay unerased as well, so the cascade does not go on past a first
// entity that belongs elsewhere. The container's own state still changes.
TEST_F(EntityContainerTest, EntitiesMovedAwayAreNotTouched) {
    EntityContainerOwned container(owner_);
    const std::vector<ObjectId> ids = Attached(&container, 2);
    ObjectId otherOwner = kNullObjectId;
    AddOwner(database_, &otherOwner);
    ApiObject* first = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&first, ids[0], kOpenForWrite, 0));
    DbObjectSetOwnerId(ObjectImpl(first), otherOwner);
    ASSERT_EQ(kStatusOk, ObjectClose(first));

    EntityContainerSetErased(&container, 1, 1);
    EXPECT_EQ(1, container.Erased());
    for (ObjectId id : ids) EXPECT_EQ(0, IsErased(id));
}

// Each statement runs in a child process, so its exit leaves this test's container and reader as
// they were for the next one. Exit code 1 is the expected way to stop.
TEST_F(EntityContainerDeathTest, MisuseIsFatal) {
    EntityContainerOwned container(owner_);
    EXPECT_EXIT(EntityContainerSetErased(&container, 1, 1), ExitedWithCode(1), "");
    EntityReader reader;
    EntityReaderInit(&reader);
    // Filled in by hand, because starting a reader on this unattached container is itself fatal,
    // as the check after next shows.
    reader.head = ownerId_;
    EXPECT_EXIT(EntityReaderStep(&reader, &container, 0, 0), ExitedWithCode(1), "");
    EXPECT_EXIT(EntityReaderStart(&reader, &container), ExitedWithCode(1), "");
    EXPECT_EXIT(EntityContainerOwned(nullptr), ExitedWithCode(1), "");
}

// ---- List edits ------------------------------------------------------------------------------------------

TEST_F(EntityContainerTest, InsertAndRemoveKeepChainAndEnds) {
    EntityContainerOwned container(owner_);
    std::vector<ObjectId> ids = Attached(&container, 2);
    // Each call starts a new reader, so it sees the list as the latest edit left it. Comparing
    // both directions catches a link that was mended on one side only.
    auto walk = [&](int backwards) {
        std::vector<ObjectId> seen;
        EntityReader reader;
        EntityReaderStart(&reader, &container);
        for (ObjectId id = EntityReaderStep(&reader, &container, backwards, 0); id;
             id = EntityReaderStep(&reader, &container, backwards, 0))
            seen.push_back(id);
        return seen;
    };
    auto reversed = [](std::vector<ObjectId> v) { return std::vector<ObjectId>(v.rbegin(), v.rend()); };

    ApiObject* first = nullptr;
    const ObjectId a = AddLoose(&first);
    // A null id means insert before the first entity, so this one becomes the new first id.
    ASSERT_EQ(kStatusOk, EntityContainerInsertAfter(&container, kNullObjectId, first));
    EXPECT_EQ(a, container.FirstId());
    ApiObject* last = nullptr;
    const ObjectId b = AddLoose(&last);
    ASSERT_EQ(kStatusOk, EntityContainerAppend(&container, last));
    EXPECT_EQ(b, container.LastId());
    ApiObject* middle = nullptr;
    const ObjectId c = AddLoose(&middle);
    ASSERT_EQ(kStatusOk, EntityContainerInsertAfter(&container, ids[0], middle));
    // The two attached entities start as ids[0], ids[1]. Inserting at the front gives a, ids[0],
    // ids[1]; the append adds b at the end; inserting after ids[0] puts c between the two.
    const std::vector<ObjectId> expected{a, ids[0], c, ids[1], b};
    EXPECT_EQ(expected, walk(0));
    EXPECT_EQ(reversed(expected), walk(1));
    ObjectId owner = kNullObjectId;
    // Inserting also makes the container's owner the owner of the entity, as the attach does for
    // pending ones.
    EXPECT_EQ(ownerId_, *ObjectImpl(middle)->OwnerId(&owner));

    // A given id that is no entity: 93.
    ApiObject* stray = nullptr;
    AddLoose(&stray);
    // The refused entity must not enter the list; the exact comparisons after each removal below
    // would show it.
    EXPECT_EQ(kStatusNotAnEntity, EntityContainerInsertAfter(&container, ownerId_, stray));

    struct Step {
        ObjectId removed;
        std::vector<ObjectId> left;
    };
    // The steps build on each other, so their order matters. They remove from the middle, the
    // front, the back, the front of a pair, and finally the only entity left.
    const Step steps[] = {
        {c, {a, ids[0], ids[1], b}},
        {a, {ids[0], ids[1], b}},
        {b, {ids[0], ids[1]}},
        {ids[0], {ids[1]}},
        {ids[1], {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.removed);
        EntityContainerRemove(&container, step.removed);
        EXPECT_EQ(step.left, walk(0));
        EXPECT_EQ(reversed(step.left), walk(1));
        // Once the last entity is gone both ends must be null again, as in a container attached
        // empty.
        EXPECT_EQ(step.left.empty() ? kNullObjectId : step.left.front(), container.FirstId());
        EXPECT_EQ(step.left.empty() ? kNullObjectId : step.left.back(), container.LastId());
    }
}

// A public entity that answers a chosen class (for the refusals of the checked appends).
class ClassedEntity : public ApiEntity {
public:
    explicit ClassedEntity(ClassDescriptor* desc) : desc_(desc) {}
    // Only the class answer changes; the object is otherwise a plain entity. That lets one type
    // stand for every class in the table, provided the checks ask the object for its class.
    ClassDescriptor* ClassDesc() const override { return desc_; }

private:
    // Borrowed, not deleted here. The fixture deletes its objects before it destroys the class
    // table.
    ClassDescriptor* desc_;
};

TEST_F(EntityContainerTest, CheckedAppendsRefuseSubEntitiesAndMarkers) {
    EntityVertexBaseImplClassRegister();
    EntityVertex2dImplClassRegister();
    EntityTextImplClassRegister();
    EntityAttributeImplClassRegister();
    EntitySeqEndImplClassRegister();
    EntityBlockBeginImplClassRegister();
    // Comes after the registrations above, so that it covers all of them, and before the
    // descriptors are used.
    ClassResolveAll();
    EntityContainerOwned container(owner_);
    Attached(&container, 0);
    struct Case {
        ClassDescriptor* desc;
        int checked, attribute;
    };
    // Vertices, sequence ends and block begins are refused by both appends. The other two rows are
    // opposites: an attribute passes only the attribute append, and a plain entity only the
    // checked one.
    const Case cases[] = {
        {EntityVertex2dImplClassDesc(), kStatusEntityRefused, kStatusEntityRefused},
        {EntityAttributeImplClassDesc(), kStatusEntityRefused, kStatusOk},
        {EntitySeqEndImplClassDesc(), kStatusEntityRefused, kStatusEntityRefused},
        {EntityBlockBeginImplClassDesc(), kStatusEntityRefused, kStatusEntityRefused},
        {ApiEntityClassDesc(), kStatusOk, kStatusEntityRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        ASSERT_NE(nullptr, c.desc);
        // Each append gets an entity of its own, since an accepted one is already in the list and
        // could not test the other call.
        for (int attribute = 0; attribute < 2; ++attribute) {
            auto* entity = new ClassedEntity(c.desc);
            objects_.push_back(entity);
            ObjectId id = kNullObjectId;
            ASSERT_EQ(kStatusOk, DatabaseImplOf(database_)->AddObject(&id, entity));
            const int status = attribute ? EntityContainerAppendAttribute(&container, entity)
                                         : EntityContainerAppendChecked(&container, entity);
            EXPECT_EQ(attribute ? c.attribute : c.checked, status);
            // Compares two truths: the entity is last exactly when it was accepted. A refused
            // entity that had been linked anyway would fail here, as would an accepted one that
            // was not put at the end.
            EXPECT_EQ(status == kStatusOk, container.LastId() == id);
        }
    }

    ApiObject* object = nullptr;
    EntityImpl* entity = nullptr;
    EXPECT_EQ(kStatusNotAnEntity, EntityOpenChecked(ownerId_, kOpenForRead, &object, &entity));
    EXPECT_EQ(nullptr, entity);
    // The last id belongs to the plain entity from the final table row, which the checked append
    // accepted. It is closed first so that the read open below starts from a closed object.
    ASSERT_EQ(kStatusOk, ObjectClose(HandleNodeObject(NodeOf(container.LastId()))));  // new entities are open
    ASSERT_EQ(kStatusOk, EntityOpenChecked(container.LastId(), kOpenForRead, &object, &entity));
    // The object and the implementation handed out must be two views of the same entity.
    EXPECT_EQ(EntityImplOf(ObjectImpl(object)), entity);
}

// Unlike appending to the pending chain, which is allowed before the attach, edits that work by id
// need an attached container and end the process without one.
TEST_F(EntityContainerDeathTest, ListEditsOfAnUnattachedContainerAreFatal) {
    EntityContainerOwned container(owner_);
    ApiObject* entity = NewEntity();
    EXPECT_EXIT(EntityContainerInsertAfter(&container, kNullObjectId, entity), ExitedWithCode(1), "");
    EXPECT_EXIT(EntityContainerRemove(&container, ownerId_), ExitedWithCode(1), "");
}

// ---- Access records ------------------------------------------------------------------------------------

using EntityAccessTest = EntityContainerFixture;

TEST_F(EntityAccessTest, ColourAndErasedFlagFillTheRecord) {
    EntityContainerOwned container(owner_);
    const std::vector<ObjectId> ids = Attached(&container, 1);
    struct Case {
        int colorIndex;
        std::uint8_t colorByte;
    };
    // Index 256 does not fit in a byte and is stored as 0, so index 0 cannot keep that value and
    // is stored as 7. In the record, 0 and 7 can therefore no longer be told apart; 5 passes
    // unchanged.
    const Case cases[] = {{0, 7}, {256, 0}, {5, 5}, {7, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colorIndex);
        ApiObject* object = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&object, ids[0], kOpenForWrite, 1));
        EntitySetColorIndex(Entity(object), c.colorIndex);
        ASSERT_EQ(kStatusOk, ObjectClose(object));
        EntityAccessRecord record{};
        // With a null object pointer the entity is closed again before the call returns. The later
        // call passes a pointer, gets the entity still open, and has to close it itself.
        ASSERT_EQ(kStatusOk, EntityAccessFill(ids[0], &record, nullptr, 0));
        EXPECT_EQ(c.colorByte, record.color);
        EXPECT_EQ(0, record.flags);
        EXPECT_EQ(0, ObjectImpl(object)->OpenMode()) << "opened here, closed again";
    }
    SetErased(ids[0], 1);
    EntityAccessRecord record{};
    ApiObject* out = nullptr;
    // An erased entity is not an error: the fill succeeds and reports the state in the flags.
    ASSERT_EQ(kStatusOk, EntityAccessFill(ids[0], &record, &out, 0));
    EXPECT_EQ(kAccessErased, record.flags);
    ASSERT_NE(nullptr, out);
    EXPECT_NE(0, ObjectImpl(out)->OpenMode()) << "handed out open";
    ASSERT_EQ(kStatusOk, ObjectClose(out));

    EXPECT_EQ(kStatusNotAnEntity, EntityAccessFill(ownerId_, &record, nullptr, 0));
}

TEST_F(EntityAccessTest, CompanionWordsRoundTripThroughTheRecord) {
    EntityContainerOwned container(owner_);
    const std::vector<ObjectId> ids = Attached(&container, 1);
    // A long companion: first word with the long bit and bit 30, second word, third and fourth ids with
    // their flag bits, and 24 data bytes.
    std::uint8_t bytes[kEntityCompanionLongSize] = {};
    // The low bit of the third and fourth words is a flag, the rest the id. So 0x101 is id 0x100
    // with its flag set, and 0x200 is an id with the flag clear.
    const std::uint32_t words[4] = {kEntityCompanionLongBit | (1u << 30), 0x1234, 0x101, 0x200};
    std::memcpy(bytes, words, sizeof words);
    // The data follows the four 4-byte words, at offset 16, and counts from 1 to 24, so a shifted
    // or shortened copy shows in the last byte.
    for (int i = 0; i < 24; ++i) bytes[16 + i] = static_cast<std::uint8_t>(i + 1);
    void* companion = nullptr;
    ASSERT_EQ(kStatusOk, EntityCompanionRead(bytes, &companion));
    EntityImpl* entity = EntityImplOf(ObjectImpl(HandleNodeObject(NodeOf(ids[0]))));
    // The entity keeps this very pointer, as the EntityAccessOf check below confirms, so the
    // companion is not freed here.
    EntityCompanionSet(entity, companion);

    EntityAccessRecord record{};
    ASSERT_EQ(kStatusOk, EntityAccessFill(ids[0], &record, nullptr, 1));
    // The two flags come from the low bit of the third word and from bit 30 of the first. The
    // fourth word's flag is clear and adds nothing.
    EXPECT_EQ(kAccessThirdWordBit | kAccessFirstWordBit, record.flags);
    EXPECT_EQ(0x1234u, record.companionWord);
    // The ids change places: the fourth word goes to idWords[0] and the third to idWords[1]. The
    // store has to swap them back.
    EXPECT_EQ(0x200u, record.idWords[0]);
    EXPECT_EQ(0x100u, record.idWords[1]);
    EXPECT_EQ(24, record.data[23]);
    EXPECT_EQ(companion, EntityAccessOf(ids[0]));

    // Store the changed record back: the third word takes flag bit 7, the fourth bit 6.
    record.flags = static_cast<std::uint8_t>(kAccessFourthWordBit);
    record.idWords[0] = 0x300;
    record.idWords[1] = 0x400;
    record.data[0] = 99;
    EXPECT_EQ(0, EntityAccessStore(ids[0], &record));
    std::uint32_t stored[4] = {};
    std::memcpy(stored, EntityCompanionGet(entity), sizeof stored);
    // With only the fourth word's flag set, idWords[1] = 0x400 returns to the third word without
    // its low bit, and idWords[0] = 0x300 to the fourth as 0x301.
    EXPECT_EQ(0x400u, stored[2]);
    EXPECT_EQ(0x301u, stored[3]);
    // The first data byte lands right after the four words.
    EXPECT_EQ(99, static_cast<const std::uint8_t*>(EntityCompanionGet(entity))[16]);

    // Kind bits 2 and 3 change nothing.
    for (std::uint8_t kind : {kAccessKindFlagged, kAccessKindSeqEnd}) {
        EntityAccessRecord other = record;
        other.flags = kind;
        // An id that differs from the stored one, so a store that went through would replace 0x301
        // and be noticed.
        other.idWords[0] = 0x500;
        // The call returns the kind bits it found, and 0 for the ordinary record stored above.
        EXPECT_EQ(kind, EntityAccessStore(ids[0], &other));
        std::memcpy(stored, EntityCompanionGet(entity), sizeof stored);
        EXPECT_EQ(0x301u, stored[3]);
    }
}

}  // namespace entity_container_test
}  // namespace drafter
