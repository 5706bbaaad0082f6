// The entity container: the ends of the doubly linked chain of entities that a block record or a
// complex entity owns, and the reader that walks such a chain.
//
// Before its owner is in a database the container collects new entities as a pending chain of public
// objects (the entities' local links). Attaching the container to the owner's node adds every pending
// entity to that database and turns the chain into ids: each entity then holds the ids of its previous
// and next entity, and the container keeps the first and the last. The container also carries the erase
// state its owner passes on to its entities.
//
// EntityReader steps through the ids of a chain, forwards or backwards, optionally passing over erased
// entities. It holds no pins between steps: every entity it loads for a step is pinned for that step
// only (and only when it was not pinned already).
#pragma once

#include <cstdint>

#include "database/core/api_object.h"
#include "foundation/handle_values.h"
#include "foundation/object_id.h"

namespace drafter {

class EntityImpl;
class FilerBase;
struct HandleNode;

// ---- EntityContainer -------------------------------------------------------------------------------

class EntityContainer {
public:
    // A null owner is a fatal report.
    explicit EntityContainer(ApiObject* owner);
    // No entity is deleted: the database owns them.
    virtual ~EntityContainer();
    EntityContainer(const EntityContainer&) = delete;
    EntityContainer& operator=(const EntityContainer&) = delete;

    int Erased() const { return erased_; }
    int Attached() const { return attached_; }
    // The space mark: set on the entity lists of the two space block records (the editing layer marks
    // them), so that an entity's owner list tells whether the entity lies in a space. walkEntities is the
    // walk option kept with the mark.
    int SpaceMark() const { return spaceMark_; }
    int SpaceMarkWalk() const { return spaceMarkWalk_; }
    void SetSpaceMark(int walkEntities) {
        spaceMark_ = 1;
        spaceMarkWalk_ = walkEntities;
    }
    // Before attach: the owner object and the head of the pending chain.
    ApiObject* OwnerObject() const { return attached_ ? nullptr : ownerObject_; }
    ApiObject* PendingHead() const { return attached_ ? nullptr : pendingHead_; }
    // After attach: the owner's node and the ends of the chain (0 when empty).
    HandleNode* OwnerNode() const { return attached_ ? ownerNode_ : nullptr; }
    ObjectId FirstId() const { return attached_ ? *firstRef_ : kNullObjectId; }
    ObjectId LastId() const { return *lastRef_; }
    void SetFirstId(ObjectId id) { *firstRef_ = id; }
    void SetLastId(ObjectId id) { *lastRef_ = id; }
    // Keeps the ends in the owner's own fields from now on (a block record files them with its other
    // fields); the fields take the ends as they stand unless keepFields is set.
    void BindEnds(ObjectId* first, ObjectId* last, int keepFields) {
        if (!keepFields) {
            *first = *firstRef_;
            *last = *lastRef_;
        }
        firstRef_ = first;
        lastRef_ = last;
    }

    friend int EntityContainerAttach(EntityContainer* container, HandleNode* ownerNode);
    friend void EntityContainerSetErased(EntityContainer* container, int erase, int cascade);
    friend int EntityContainerAppendLocal(EntityContainer* container, ApiObject* entity);
    friend void EntityContainerSyncErased(EntityContainer* container, int erased);
    friend int EntityContainerReadBinary(EntityContainer* container, FilerBase* filer);
    friend int EntityContainerInsertAfterLocal(EntityContainer* container, ApiObject* given,
                                               ApiObject* entity);
    friend int EntityContainerRemoveLocal(EntityContainer* container, ApiObject* entity);

private:
    std::int32_t erased_ = 0;
    std::int32_t attached_ = 0;
    std::int32_t spaceMark_ = 0;
    std::int32_t spaceMarkWalk_ = 0;
    ApiObject* ownerObject_ = nullptr;  // before attach
    HandleNode* ownerNode_ = nullptr;   // after attach
    ApiObject* pendingHead_ = nullptr;  // before attach
    ObjectId firstId_ = kNullObjectId;  // after attach
    ObjectId lastId_ = kNullObjectId;
    ObjectId* firstRef_ = &firstId_;  // where the ends are kept
    ObjectId* lastRef_ = &lastId_;
};

// The container that block records and complex entities hold.
class EntityContainerOwned : public EntityContainer {
public:
    explicit EntityContainerOwned(ApiObject* owner) : EntityContainer(owner) {}
};

// The owner's id once attached (null before).
ObjectId EntityContainerOwnerId(const EntityContainer* container);
// The database of the attached owner; a container without an owner node is a fatal report.
ApiDatabase* EntityContainerDatabase(const EntityContainer* container);

// Appends an entity to the pending chain of an unattached container and makes the owner its local owner:
// 0; 35 for an attached container (fatal: lists inside a database are edited through ids); 93 when the
// object is not an entity.
int EntityContainerAppendLocal(EntityContainer* container, ApiObject* entity);

// Attaches the container to its owner's node:
//   already attached: the same node 0; another node of the same database 35; a node of another database
//   becomes the owner, 0;
//   otherwise every pending entity is added to the node's database and linked by ids to its neighbours;
//   each entity is closed once its successor is linked (the last one at the end). When an add fails the
//   entities already added are opened for write again and their id links cleared, the pending chain and
//   the container stay exactly as before, and the failure is answered.
int EntityContainerAttach(EntityContainer* container, HandleNode* ownerNode);

// Sets the erase state (erasing an unattached container is a fatal report, 124). The same state does
// nothing. With cascade, every entity of the chain is erased or unerased through its implementation,
// unless the first entity's owner is no longer this container's owner (the entities moved away).
void EntityContainerSetErased(EntityContainer* container, int erase, int cascade);

// The container of the owner of an entity: the owner's implementation answers its entity list (block
// records and complex entities). Null when the id is no entity or cannot be loaded, when the entity has
// no owner, or when the owner keeps no list. The owner is loaded when needed (a load failure is a fatal
// report); an entity without a node names its owner object through its local links.
EntityContainer* EntityOwnerList(ObjectId id);
// The same for an entity implementation at hand.
EntityContainer* EntityOwnerListOf(const EntityImpl* entity);

// Takes the erase state as it stands without touching any entity (the owner's state after an undo).
void EntityContainerSyncErased(EntityContainer* container, int erased);

// ---- List operations of an attached container ------------------------------------------------------

// Undo properties of list changes, recorded on the owner under its class (replayed by the owner class).
constexpr std::int16_t kContainerUndoRemoved = 1;   // (removed id, the id before it)
constexpr std::int16_t kContainerUndoInserted = 2;  // (the new id)

// Services of the entity, editing and display layers that the list operations call; each null member
// does nothing. eraseFollow: an entity without a companion record joins a container whose erase state is
// set; leaveNotice: an entity leaves its container; displayRemove: an entity with a companion record is
// taken off the display before it leaves.
struct EntityContainerHooks {
    void (*eraseFollow)(ApiObject* entity) = nullptr;
    void (*leaveNotice)(ApiObject* entity, int flag) = nullptr;
    void (*displayRemove)(ObjectId id) = nullptr;
};
EntityContainerHooks EntityContainerHooksSet(const EntityContainerHooks& hooks);
void EntityEraseFollow(ApiObject* entity);
void EntityLeaveNotice(ApiObject* entity, int flag);
void DisplayEntityRemove(ObjectId id);

// Records a list change on the owner (opened for write for the record when it is not already).
void EntityContainerUndoRecord(ObjectId ownerId, std::int16_t property, ObjectId id, ObjectId second);
// Links the entity (in the owner's database, with an id) after the given id, or first for the null id:
// 0; 93 when the given entity or the former next one is not an entity. Undo property 2 is recorded first.
// An unattached container is a fatal report (124).
int EntityContainerInsertAfter(EntityContainer* container, ObjectId givenId, ApiObject* entity);
// Inserts after the last entity: through the id chain in a database, else locally. Counts a change.
int EntityContainerAppend(EntityContainer* container, ApiObject* entity);
// The same after putting the entity on the given node when the list is in a database (an entity that
// already has a node: 26).
int EntityContainerAppendOnNode(EntityContainer* container, ApiObject* entity, HandleNode* node);
// Checked appends: 21 for a sub-entity (vertex kinds, polyface face records, attributes) or a marker
// (block begin, block end, sequence end); else EntityContainerAppend.
int EntityContainerAppendChecked(EntityContainer* container, ApiObject* entity);
// 21 unless the entity is exactly an attribute; else EntityContainerAppend (which sets its owner).
int EntityContainerAppendAttribute(EntityContainer* container, ApiObject* entity);
// Opens the id as an entity (erased allowed) → status; 93 when the object is missing or no entity.
int EntityOpenChecked(ObjectId id, int mode, ApiObject** outObject, EntityImpl** outEntity);
// Unlinks the entity from its neighbours and the container's ends, after the display removal and the
// leave notice; undo property 1 (id, previous id). Any open that fails is a fatal report, as is an
// unattached container (124).
void EntityContainerRemove(EntityContainer* container, ObjectId id);

// ---- EntityReader ----------------------------------------------------------------------------------

// Reader states.
constexpr int kEntityReaderOnEntity = 0;
constexpr int kEntityReaderOnBegin = 1;
constexpr int kEntityReaderOnEnd = 2;

struct EntityReader {
    std::int32_t state;
    std::int32_t attached;
    ObjectId head;         // the owner
    ObjectId current;      // the entity the reader stands on
    std::int32_t markers;  // set on a marker: the walk passes the owner's markers at the chain's ends
};

// All fields zero.
void EntityReaderInit(EntityReader* reader);
// Places the reader on the id: an entity makes its owner the head and the id current; a non-entity
// leaves nothing current. A block-begin marker (state 1) or a block-end or sequence-end marker (state 2)
// makes its owner the head with nothing current, and the walk then passes the markers: forwards from the
// end marker or backwards from the begin marker ends it, an empty list moves straight to the other
// marker, and stepping off the chain reaches the marker of that side (the walk ends when the owner has
// none). An entity that does not load (an object a damaged drawing left unread) leaves nothing current.
void EntityReaderSet(EntityReader* reader, ObjectId id);
// Places the reader at the start of a container's chain (nothing current; a forward step answers the
// first entity, a backward step the last). A reader of an unattached container is a fatal report (35).
void EntityReaderStart(EntityReader* reader, const EntityContainer* container);
// Steps to the next (or, backwards, previous) entity, passing over erased ones when asked; the new
// current id, null at the end of the chain. A reader outside a database is a fatal report (35).
ObjectId EntityReaderStep(EntityReader* reader, const EntityContainer* container, int backwards,
                          int skipErased);
// The step as a status for walks over what a file held (the save): the current entity must load and be an
// entity, else 81 (93 for a link to an object that is no entity) and the reader stays; *outId the new id.
// An entity whose record did not read (a damaged file opened normally) breaks the chain its links hold.
// Whether a walk could step from the id, as that step checks it: 0, 81 or 93.
int EntityChainStepStatus(ObjectId id);
int EntityReaderStepChecked(EntityReader* reader, const EntityContainer* container, int backwards,
                            int skipErased, ObjectId* outId);
// The current id in state 0; on a marker the owner's begin or end marker id.
ObjectId EntityReaderCurrent(const EntityReader* reader);
// Whether the reader stands on nothing (on a marker it stands on the marker).
int EntityReaderAtEnd(const EntityReader* reader);
// The owner's begin (which 1) or end (which 2) marker: a block record's block-begin or block-end entity,
// a complex entity's sequence end (no begin marker); null when there is none.
ObjectId EntityOwnerMarkerId(ObjectId ownerId, int which);

// ---- Further list operations ------------------------------------------------------------------------

// The owner object of an unattached container, or the owner loaded from its id (null when missing).
ApiObject* EntityContainerOwnerEntity(const EntityContainer* container);

// Removes every entity from the last backwards; first and last end null. Failures are fatal reports.
void EntityContainerClear(EntityContainer* container);

// 21 unless the entity is of the vertex family (the vertex base class) or exactly the polyface face
// record; then appended (in a database through the id chain, else locally) with the container's owner.
int EntityContainerAppendOfClass(EntityContainer* container, ApiObject* entity);

// Adds the entity and links it after the given one (null: first). In a database the owner's database
// adds it under the handle (handle null: the database's next handle) and *outId receives the id (124
// when the owner has no database); outside one it is linked locally (its id stays null).
int EntityContainerAddWithHandle(EntityContainer* container, ObjectId* outId, ApiObject* given,
                                 ApiObject* entity, const Handle64* handle);

// The local list edits of an unattached container (35 inside a database, a fatal report).
int EntityContainerInsertAfterLocal(EntityContainer* container, ApiObject* given, ApiObject* entity);
int EntityContainerRemoveLocal(EntityContainer* container, ApiObject* entity);

// Binary filing. Kind 5: the erase state as a bool first; kinds 2, 4 and 5: the first and last ids (as
// owner ids) only; other kinds: the first and last live (unerased) entity, the live entities going to the
// filer's reference list as owned (kind 48) when the filer collects references. An unattached container
// sets the filer's status 124 and answers it; a chain broken by an entity that does not load (or is no
// entity) sets and answers 81 (93 for a link to an object that is no entity).
int EntityContainerWriteBinary(EntityContainer* container, FilerBase* filer);
// Reads the erase state (kind 5) and the two ids → the filer's status.
int EntityContainerReadBinary(EntityContainer* container, FilerBase* filer);

// The walk over the pending chain of an unattached container, or over ids once the start has an id.
struct EntityContainerLocalIter {
    ApiObject* ownerObject;  // before ids
    ApiObject* current;      // before ids
    ObjectId ownerId;        // with ids
    ObjectId currentId;
    std::int32_t withIds;
};
// Starts at the object (with an id: owner = its owner id, current = its id; else its local owner and
// itself). A null object or a sequence end is a fatal report.
void EntityContainerLocalIterStart(EntityContainerLocalIter* iter, ApiObject* object);
// One step over the local links (35 when the walk is over ids: a fatal report); the new current.
ApiObject* EntityContainerLocalIterStep(EntityContainerLocalIter* iter, int backwards);
ApiObject* EntityContainerLocalIterCurrent(const EntityContainerLocalIter* iter);

// The program-wide count of appends.
std::uint32_t EntityContainerChangeCount();

}  // namespace drafter
