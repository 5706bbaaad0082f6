// The entity container and the entity reader.
#include "database/entity/entity_container.h"

#include <vector>

#include "database/core/database_impl.h"
#include "database/core/db_object_impl.h"
#include "database/entity/entity_complex.h"
#include "database/entity/entity_impl.h"
#include "database/filing/filer.h"
#include "database/core/handle_node.h"
#include "database/filing/memory_filer.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/core/object_services.h"
#include "database/core/open_helpers.h"
#include "database/filing/ref_list.h"
#include "database/tables/symbol_table.h"
#include "foundation/fatal.h"
#include "foundation/status.h"

namespace drafter {

namespace entity_container_detail {

// Reports the caller's line, which is why call sites pass __LINE__. It is declared noreturn, so
// callers go on to use pointers and statuses after a check without a return of their own.
[[noreturn]] void Fail(int status, int line) {
    FatalReport("%s(%d): %s", __FILE__, line, StatusText(status));
}

// An object without an implementation answers the null id, so callers can test the id alone.
ObjectId IdOfObject(const ApiObject* object) {
    const DbObjectImpl* impl = ObjectImpl(object);
    return impl ? ObjectIdFromNode(impl->Node()) : kNullObjectId;
}

// Pins the id for one step; remembers whether the pin was ours. An object that does not pin is a fatal
// report, unless the step allows it (then object stays null: a damaged drawing's entity that was not read).
struct StepPin {
    // Whether the id was already pinned has to be asked before ObjectPin runs, because afterwards
    // it would be pinned in either case. The member order id, ours, object keeps that sequence.
    explicit StepPin(ObjectId pinnedId, bool required = true) : id(pinnedId), ours(!ObjectIsPinned(pinnedId)) {
        object = ObjectPin(id);
        if (!object && required) Fail(kStatusNoObject, __LINE__);
        // A failed pin leaves nothing to release, so the destructor must not unpin.
        if (!object) ours = false;
    }
    ~StepPin() {
        // A pin that existed before this step belongs to an outer holder and stays in place.
        if (ours) ObjectUnpin(id);
    }
    // A copy would carry the same ours flag and release the one pin twice.
    StepPin(const StepPin&) = delete;
    StepPin& operator=(const StepPin&) = delete;
    EntityImpl* Entity() const { return EntityImplOf(ObjectImpl(object)); }

    ObjectId id;
    bool ours;
    ApiObject* object = nullptr;
};

// The owner id stored in an implementation (no open check).
ObjectId StoredOwner(const DbObjectImpl* impl) {
    return static_cast<ObjectId>(impl->SlotWord(0));
}

// Whether a walk can step from the id → status: the object loads and is an entity.
int ChainStepStatus(ObjectId id) {
    // Answers a status where a required StepPin would end in a fatal report.
    // EntityReaderStepChecked uses this to turn a broken chain into an ordinary failure.
    const bool ours = !ObjectIsPinned(id);
    ApiObject* object = ObjectPin(id);
    if (!object) return kStatusNoObject;
    const bool entity = EntityImplOf(ObjectImpl(object)) != nullptr;
    // The kind of the object is read before the unpin, and the pointer is not used after it.
    if (ours) ObjectUnpin(id);
    return entity ? kStatusOk : kStatusNotAnEntity;
}

}  // namespace entity_container_detail

using namespace entity_container_detail;

// ---- EntityContainer -------------------------------------------------------------------------------

EntityContainer::EntityContainer(ApiObject* owner) : ownerObject_(owner) {
    // The owner object becomes the local owner of each entity put in the pending chain, so a
    // container without one is refused at once.
    if (!owner) Fail(kStatusNullArgument, __LINE__);
}

EntityContainer::~EntityContainer() = default;

// Before EntityContainerAttach has run there is no owner node to take an id from, hence the null
// id.
ObjectId EntityContainerOwnerId(const EntityContainer* container) {
    return container->Attached() ? ObjectIdFromNode(container->OwnerNode()) : kNullObjectId;
}

// Unlike EntityContainerOwnerId, a container with no owner node is a fatal report here and not an
// empty answer.
ApiDatabase* EntityContainerDatabase(const EntityContainer* container) {
    HandleNode* node = container->OwnerNode();
    if (!node) Fail(kStatusNoHandle, __LINE__);
    return HandleNodeDatabase(node);
}

// Finds the list by one of two routes. An entity without a handle node follows its local owner
// pointer; one with a node follows the stored owner id and loads the owner if need be. No entity,
// no owner or an owner id without a node gives null.
EntityContainer* EntityOwnerListOf(const EntityImpl* entity) {
    if (!entity) return nullptr;
    if (!entity->Node()) {
        ApiObject* owner = entity->LocalOwner();
        return owner && ObjectImpl(owner) ? ObjectImpl(owner)->EntityList() : nullptr;
    }
    const ObjectId ownerId = StoredOwner(entity);
    if (ownerId == kNullObjectId) return nullptr;
    HandleNode* node = ObjectIdToNode(ownerId);
    if (!node) return nullptr;
    ApiObject* owner = nullptr;
    const int status = ObjectLoad(node, &owner);
    // The entity names an owner that cannot be loaded, which is fatal. In EntityOwnerList a load
    // failure of the entity itself just gives null.
    if (status != kStatusOk) Fail(status, __LINE__);
    return owner && ObjectImpl(owner) ? ObjectImpl(owner)->EntityList() : nullptr;
}

EntityContainer* EntityOwnerList(ObjectId id) {
    HandleNode* node = ObjectIdToNode(id);
    if (!node) return nullptr;
    ApiObject* object = nullptr;
    if (ObjectLoad(node, &object) != kStatusOk || !object) return nullptr;
    return EntityOwnerListOf(EntityImplOf(ObjectImpl(object)));
}

// Adds at the tail of the pending chain, which is linked by object pointers because its entities
// have no ids in the container yet. The tail is found by walking from the head, so the cost grows
// with the chain.
int EntityContainerAppendLocal(EntityContainer* container, ApiObject* entity) {
    // Once attached the list is linked by ids, and a pointer link made now would not be seen by
    // the id walks.
    if (container->attached_) Fail(kStatusNoDatabase, __LINE__);
    EntityImpl* impl = EntityImplOf(ObjectImpl(entity));
    if (!impl) return kStatusNotAnEntity;
    ApiObject* last = container->pendingHead_;
    while (last && EntityImplOf(ObjectImpl(last))->LocalNext())
        last = EntityImplOf(ObjectImpl(last))->LocalNext();
    impl->SetLocalPrev(last);
    impl->SetLocalNext(nullptr);
    impl->SetLocalOwner(container->ownerObject_);
    if (last) {
        EntityImplOf(ObjectImpl(last))->SetLocalNext(entity);
    } else {
        // An empty chain has no last entity, so the new one becomes the head.
        container->pendingHead_ = entity;
    }
    return kStatusOk;
}

// Moves the container from pointer links to id links: each pending entity is added to the owner's
// database, given the owner id and linked to the one before it; then all are notified and closed,
// and the container is marked attached. A failed add is unwound and its status returned.
int EntityContainerAttach(EntityContainer* container, HandleNode* ownerNode) {
    if (container->attached_) {
        if (ownerNode == container->ownerNode_) return kStatusOk;
        // An attached container may change its owner node only when the new node lies in another
        // database. In that case the node alone is replaced and the entities are left as they are;
        // a different node in the same database is refused.
        if (HandleNodeDatabase(ownerNode) == HandleNodeDatabase(container->ownerNode_))
            return kStatusNoDatabase;
        container->ownerNode_ = ownerNode;
        return kStatusOk;
    }
    ApiDatabase* database = HandleNodeDatabase(ownerNode);
    DatabaseImpl* db = database ? DatabaseImplOf(database) : nullptr;
    if (!db) return kStatusNoDatabase;
    const ObjectId ownerId = ObjectIdFromNode(ownerNode);

    struct Added {
        ApiObject* object;
        ObjectId id;
        ObjectId oldOwner;
    };
    // Keeps what the unwind needs, and its last element is the predecessor for the next link.
    std::vector<Added> added;
    for (ApiObject* entity = container->pendingHead_; entity;
         entity = EntityImplOf(ObjectImpl(entity))->LocalNext()) {
        EntityImpl* impl = EntityImplOf(ObjectImpl(entity));
        ObjectId id = kNullObjectId;
        // The database's own add: the public non-entity add refuses entities.
        const int status = db->AddObject(&id, entity);
        if (status != kStatusOk) {
            // Unwind from the last added entity back: open again what was closed, clear the id links
            // and the owner; the local links were never touched, so the pending chain stands as before.
            for (auto it = added.rbegin(); it != added.rend(); ++it) {
                EntityImpl* done = EntityImplOf(ObjectImpl(it->object));
                if (!done->IsWriteOpen()) {
                    ApiObject* reopened = nullptr;
                    const int open = ObjectOpen(&reopened, it->id, kOpenForWrite, 1);
                    if (open != kStatusOk) Fail(open, __LINE__);
                }
                EntityNextIdSet(done, kNullObjectId);
                EntityPrevIdSet(done, kNullObjectId);
                // Puts back the owner id that was stored before this call replaced it.
                DbObjectSetOwnerId(done, it->oldOwner);
            }
            *container->firstRef_ = kNullObjectId;
            // The container still counts as unattached here, and pendingHead_ still points at the
            // same chain.
            return status;
        }
        // Has to be read before the next line overwrites it, or the unwind would have nothing to
        // restore.
        const ObjectId oldOwner = StoredOwner(impl);
        DbObjectSetOwnerId(impl, ownerId);
        if (added.empty()) {
            *container->firstRef_ = id;
            // The first entity has no predecessor. With A, B, C pending, A gets a null previous id
            // here; the pass for B then sets A's next to B and B's previous to A, and the pass for
            // C does the same for B and C.
            EntityPrevIdSet(impl, kNullObjectId);
        } else {
            Added& previous = added.back();
            EntityImpl* prevImpl = EntityImplOf(ObjectImpl(previous.object));
            EntityNextIdSet(prevImpl, id);
            EntityPrevIdSet(impl, previous.id);
        }
        added.push_back({entity, id, oldOwner});
    }
    // Every entity is linked: tell and close them in order.
    for (const Added& entry : added) {
        // This is a second pass because an entity's next id is known only once its successor has
        // been added.
        EntityImpl* impl = EntityImplOf(ObjectImpl(entry.object));
        // The other entities got their next id from their successor's pass; the last one had none,
        // so its link is ended here while it is still open.
        if (&entry == &added.back()) EntityNextIdSet(impl, kNullObjectId);
        ApiEntityNotifyHook(static_cast<ApiEntity*>(entry.object));
        const int close = ObjectClose(entry.object);
        if (close != kStatusOk) Fail(close, __LINE__);
    }
    *container->lastRef_ = added.empty() ? kNullObjectId : added.back().id;
    // An empty pending chain still attaches, with both ends null.
    if (added.empty()) *container->firstRef_ = kNullObjectId;
    container->ownerNode_ = ownerNode;
    container->pendingHead_ = nullptr;
    // Set after all links and both ends are in place, because Attached() decides between pointer
    // and id handling in the other functions.
    container->attached_ = 1;
    return kStatusOk;
}

// Brings the container's flag in line with a state decided elsewhere; the entities are not
// touched.
void EntityContainerSyncErased(EntityContainer* container, int erased) {
    container->erased_ = erased ? 1 : 0;
}

// Changes the erased state of the container and, with cascade, of each entity in its list. The
// flag is stored last, after the entities have followed.
void EntityContainerSetErased(EntityContainer* container, int erase, int cascade) {
    if (!container->attached_) Fail(kStatusNoHandle, __LINE__);
    // Reduced to 0 or 1 so that the comparison below holds: a passed 5 becomes 1 and equals a
    // stored 1.
    erase = erase ? 1 : 0;
    if (erase == container->erased_) return;
    HandleNode* owner = HandleNodeResolve(container->ownerNode_);
    // Clears just the state bits and keeps the other flags. The cast is needed because the bit
    // operation is done in int.
    owner->flags = static_cast<std::uint16_t>(owner->flags & ~kHandleNodeStateMask);
    const ObjectId ownerId = ObjectIdFromNode(container->ownerNode_);
    if (cascade && *container->firstRef_ != kNullObjectId) {
        bool ours = false;
        {
            // The inner block releases this pin before the walk below starts pinning entities
            // itself.
            StepPin first(*container->firstRef_);
            // The first entity stands for the whole list: if it names another owner, the cascade
            // is skipped and only the container's own flag changes.
            ours = StoredOwner(ObjectImpl(first.object)) == ownerId;
        }
        if (ours) {
            EntityReader reader;
            EntityReaderStart(&reader, container);
            // Erased entities are not skipped, because when erase is 0 they are the very ones to
            // be brought back.
            for (ObjectId id = EntityReaderStep(&reader, container, 0, 0); id != kNullObjectId;
                 id = EntityReaderStep(&reader, container, 0, 0)) {
                StepPin pin(id);
                ApiObject* object = nullptr;
                int status = ObjectOpen(&object, id, kOpenForWrite, 1);
                if (status != kStatusOk) Fail(status, __LINE__);
                // A failure is fatal at this point; entities already changed in this walk are not
                // put back.
                status = ObjectImpl(object)->Erase(erase);
                if (status != kStatusOk) Fail(status, __LINE__);
                status = ObjectClose(object);
                if (status != kStatusOk) Fail(status, __LINE__);
            }
        }
    }
    container->erased_ = erase;
}

// ---- List operations ---------------------------------------------------------------------------------

namespace entity_container_detail {
// One set for the whole program. Each entry may be empty, and the calling functions test for that.
EntityContainerHooks g_hooks;

// The entity of an id opened for write (erased allowed), or the status; a non-entity is closed and 93.
int OpenEntityForWrite(ObjectId id, ApiObject** out, bool* openedHere) {
    HandleNode* node = ObjectIdToNode(id);
    ApiObject* resident = node ? HandleNodeObject(node) : nullptr;
    // An entity someone already holds open for write is used as it is. openedHere is then false,
    // so CloseIfOpenedHere leaves the closing to that holder.
    if (resident && ObjectImpl(resident)->IsWriteOpen()) {
        *out = resident;
        *openedHere = false;
        return EntityImplOf(ObjectImpl(resident)) ? kStatusOk : kStatusNotAnEntity;
    }
    *openedHere = true;
    return ObjectOpenEntity(id, out, kOpenForWrite, 1, 0);
}
// Counterpart of OpenEntityForWrite. It also takes null, so that a missing neighbour needs no test
// at the call.
void CloseIfOpenedHere(ApiObject* object, bool openedHere) {
    if (!object || !openedHere) return;
    const int status = ObjectClose(object);
    if (status != kStatusOk) Fail(status, __LINE__);
}
}  // namespace entity_container_detail

// Hands back the former set, so a caller can install its own hooks for a while and then restore
// the old ones.
EntityContainerHooks EntityContainerHooksSet(const EntityContainerHooks& hooks) {
    EntityContainerHooks previous = g_hooks;
    g_hooks = hooks;
    return previous;
}
void EntityEraseFollow(ApiObject* entity) {
    if (g_hooks.eraseFollow) g_hooks.eraseFollow(entity);
}
void EntityLeaveNotice(ApiObject* entity, int flag) {
    if (g_hooks.leaveNotice) g_hooks.leaveNotice(entity, flag);
}
void DisplayEntityRemove(ObjectId id) {
    if (g_hooks.displayRemove) g_hooks.displayRemove(id);
}

// Writes one partial undo record on the owner for a single insert or removal. The owner is loaded
// and, if necessary, opened for write around the record. second is the entity before a removed one
// and is written only for removals.
void EntityContainerUndoRecord(ObjectId ownerId, std::int16_t property, ObjectId id, ObjectId second) {
    HandleNode* node = ObjectIdToNode(ownerId);
    ApiObject* owner = nullptr;
    int status = node ? ObjectLoad(node, &owner) : kStatusNullId;
    if (status != kStatusOk || !owner) Fail(status != kStatusOk ? status : kStatusNoObject, __LINE__);
    bool openedHere = false;
    if (!ObjectImpl(owner)->IsWriteOpen()) {
        status = ObjectOpen(&owner, ownerId, kOpenForWrite, 1);
        if (status != kStatusOk) Fail(status, __LINE__);
        openedHere = true;
    }
    DbObjectImpl* impl = ObjectImpl(owner);
    // No filer means no record is wanted, and the function then just closes what it opened.
    if (UndoSnapshotFiler* filer = DbObjectBeginPartialRecord(impl, kUndoKindSetter)) {
        // The class token goes first, ahead of the operation and its ids, in both branches.
        filer->WriteInt32(static_cast<std::int32_t>(ClassTokenOf(impl->ClassDesc())));
        if (ClassIsComplexOwner(impl->ClassDesc())) {
            // A complex owner's records name their replay: a removal replays as an insert at the
            // position of the entity before it, an insert as a removal (type 2 is its sequence end).
            if (property == kContainerUndoRemoved) {
                // Removing B from A, B, C arrives with id B and second A. This branch writes
                // insert, A, B, while the branch for other owners writes the property, B, A. A
                // change to the order must be matched by the code that replays the record.
                filer->WriteInt16(kComplexUndoInsert);
                filer->WriteSoftPointerId(second);
                filer->WriteSoftPointerId(id);
            } else {
                filer->WriteInt16(kComplexUndoRemove);
                filer->WriteSoftPointerId(id);
            }
        } else {
            filer->WriteInt16(property);
            filer->WriteSoftPointerId(id);
            if (property == kContainerUndoRemoved) filer->WriteSoftPointerId(second);
        }
        if (filer->Status() != kStatusOk) Fail(filer->Status(), __LINE__);
    }
    CloseIfOpenedHere(owner, openedHere);
}

// Links an entity that already has an id after givenId, or at the front when givenId is null.
// Inserting B after A in A, C finds C as the former next, sets A's next and C's previous to B, and
// then B's previous to A and next to C.
int EntityContainerInsertAfter(EntityContainer* container, ObjectId givenId, ApiObject* entity) {
    if (!container->Attached()) Fail(kStatusNoHandle, __LINE__);
    const ObjectId ownerId = EntityContainerOwnerId(container);
    const ObjectId id = IdOfObject(entity);
    EntityImpl* impl = EntityImplOf(ObjectImpl(entity));
    if (!impl || id == kNullObjectId) return kStatusNotAnEntity;
    // Recorded before any link or end of the list changes.
    EntityContainerUndoRecord(ownerId, kContainerUndoInserted, id, kNullObjectId);

    ObjectId formerNext = kNullObjectId;
    if (givenId != kNullObjectId) {
        ApiObject* given = nullptr;
        bool opened = false;
        const int status = OpenEntityForWrite(givenId, &given, &opened);
        if (status != kStatusOk) return status;
        // The old next id must be read before the following line replaces it; it is the sole way
        // to the rest of the chain.
        EntityNextId(EntityImplOf(ObjectImpl(given)), &formerNext, 0);
        EntityNextIdSet(EntityImplOf(ObjectImpl(given)), id);
        CloseIfOpenedHere(given, opened);
    } else {
        // Insertion at the front: the old first entity becomes the follower, or null if the list
        // was empty.
        formerNext = container->FirstId();
        container->SetFirstId(id);
    }
    if (formerNext != kNullObjectId) {
        ApiObject* next = nullptr;
        bool opened = false;
        const int status = OpenEntityForWrite(formerNext, &next, &opened);
        if (status != kStatusOk) return status;
        EntityPrevIdSet(EntityImplOf(ObjectImpl(next)), id);
        CloseIfOpenedHere(next, opened);
    }
    bool opened = false;
    ApiObject* self = nullptr;
    // The caller may well hold the new entity open for write already, in which case this leaves it
    // open afterwards.
    const int status = OpenEntityForWrite(id, &self, &opened);
    if (status != kStatusOk) Fail(status, __LINE__);
    EntityPrevIdSet(impl, givenId);
    EntityNextIdSet(impl, formerNext);
    // The end moves when the entity goes after the last one or into an empty list. For a front
    // insertion into a filled list givenId is null and LastId is not, so the end stays.
    if (givenId == container->LastId() || container->LastId() == kNullObjectId) container->SetLastId(id);
    DbObjectSetOwnerId(impl, ownerId);
    // An entity that enters an erased container is passed to the erase hook, unless it has a
    // companion.
    if (container->Erased() && !EntityCompanionGet(impl)) EntityEraseFollow(entity);
    CloseIfOpenedHere(self, opened);
    return kStatusOk;
}

namespace entity_container_detail {
// Raised by EntityContainerAppend and EntityContainerAddWithHandle. Direct calls to the insert
// functions and removals leave it alone.
std::uint32_t g_changeCount = 0;
// Sets the filer's status when it is still good (the first failure wins) and answers the filer's status.
int FilerFailWith(FilerBase* filer, int status) {
    if (filer->Status() == kStatusOk) filer->SetStatus(status);
    return filer->Status();
}
// Answers null for an empty chain, which EntityContainerInsertAfterLocal takes as insertion at the
// head, so the append works for both cases.
ApiObject* LastPending(const EntityContainer* container) {
    ApiObject* last = container->PendingHead();
    while (last && EntityImplOf(ObjectImpl(last))->LocalNext())
        last = EntityImplOf(ObjectImpl(last))->LocalNext();
    return last;
}
}  // namespace entity_container_detail

// The count is unsigned and wraps to 0, so compare two readings for being different and not for
// which is larger.
std::uint32_t EntityContainerChangeCount() {
    return g_changeCount;
}

// Chooses the pointer chain or the id list by the attached state. The count goes up first, so an
// append that then fails is counted too.
int EntityContainerAppend(EntityContainer* container, ApiObject* entity) {
    ++g_changeCount;
    if (!container->Attached())
        return EntityContainerInsertAfterLocal(container, LastPending(container), entity);
    return EntityContainerInsertAfter(container, container->LastId(), entity);
}

// Gives the entity an existing handle node before the append, because EntityContainerInsertAfter
// refuses an entity without an id. For an unattached container the node is ignored.
int EntityContainerAppendOnNode(EntityContainer* container, ApiObject* entity, HandleNode* node) {
    if (container->Attached() && node) {
        DbObjectImpl* impl = ObjectImpl(entity);
        if (!impl) return kStatusNotAnEntity;
        // An object that already has a node keeps it; a second one is refused before anything
        // changes.
        if (impl->Node()) return kStatusAlreadyHasId;
        DbObjectAttach(impl, node);
    }
    return EntityContainerAppend(container, entity);
}

// Pointer version of the insert, with a null given meaning the head. Inserting B after A in A, C
// takes C as next, then sets B's links, A's next and last C's previous.
int EntityContainerInsertAfterLocal(EntityContainer* container, ApiObject* given, ApiObject* entity) {
    if (container->attached_) Fail(kStatusNoDatabase, __LINE__);
    EntityImpl* impl = EntityImplOf(ObjectImpl(entity));
    if (!impl) return kStatusNotAnEntity;
    EntityImpl* givenImpl = given ? EntityImplOf(ObjectImpl(given)) : nullptr;
    if (given && !givenImpl) return kStatusNotAnEntity;
    // Read before given or the head is redirected to the new entity, otherwise the rest of the
    // chain would be lost.
    ApiObject* next = givenImpl ? givenImpl->LocalNext() : container->pendingHead_;
    impl->SetLocalPrev(given);
    impl->SetLocalNext(next);
    impl->SetLocalOwner(container->ownerObject_);
    if (givenImpl) {
        givenImpl->SetLocalNext(entity);
    } else {
        container->pendingHead_ = entity;
    }
    if (next) EntityImplOf(ObjectImpl(next))->SetLocalPrev(entity);
    return kStatusOk;
}

int EntityContainerRemoveLocal(EntityContainer* container, ApiObject* entity) {
    if (container->attached_) Fail(kStatusNoDatabase, __LINE__);
    EntityImpl* impl = EntityImplOf(ObjectImpl(entity));
    if (!impl) return kStatusNotAnEntity;
    ApiObject* prev = impl->LocalPrev();
    ApiObject* next = impl->LocalNext();
    if (prev) {
        // Having no previous entity does not prove that this one is the head, so the branch below
        // compares it with pendingHead_ before moving the head on.
        EntityImplOf(ObjectImpl(prev))->SetLocalNext(next);
    } else if (container->pendingHead_ == entity) {
        container->pendingHead_ = next;
    }
    if (next) EntityImplOf(ObjectImpl(next))->SetLocalPrev(prev);
    impl->SetLocalPrev(nullptr);
    impl->SetLocalNext(nullptr);
    // With the owner cleared, EntityOwnerListOf answers null for the entity as long as it has no
    // node.
    impl->SetLocalOwner(nullptr);
    return kStatusOk;
}

// Gives the owner in either state: the stored pointer before attaching, the object loaded through
// its node afterwards. A load failure gives null here, not a fatal report.
ApiObject* EntityContainerOwnerEntity(const EntityContainer* container) {
    if (!container->Attached()) return container->OwnerObject();
    ApiObject* owner = nullptr;
    HandleNode* node = container->OwnerNode();
    if (!node || ObjectLoad(node, &owner) != kStatusOk) return nullptr;
    return owner;
}

// Takes the entities out from the last to the first without erasing them. With A, B, C it removes
// C, reads B from C's own previous link, and goes on until removing A leaves the list with no last
// entity.
void EntityContainerClear(EntityContainer* container) {
    if (!container->Attached()) Fail(kStatusNoHandle, __LINE__);
    ObjectId id = container->LastId();
    while (id != kNullObjectId) {
        EntityContainerRemove(container, id);
        ApiObject* object = nullptr;
        EntityImpl* entity = nullptr;
        int status = EntityOpenChecked(id, kOpenForRead, &object, &entity);
        if (status != kStatusOk) Fail(status, __LINE__);
        ObjectId prev = kNullObjectId;
        // Works after the removal because EntityContainerRemove changes the neighbours' links but
        // not those of the removed entity.
        status = EntityPrevId(entity, &prev, 0);
        if (status != kStatusOk) Fail(status, __LINE__);
        status = ObjectClose(object);
        if (status != kStatusOk) Fail(status, __LINE__);
        // The removed entity keeps its old links; the walk ends at the list's start.
        id = container->LastId() == kNullObjectId ? kNullObjectId : prev;
    }
    container->SetFirstId(kNullObjectId);
    container->SetLastId(kNullObjectId);
}

// Accepts the vertex class and classes derived from it, but the face record class only as an exact
// match. A null entity or one without a class is refused, and so is everything if neither
// descriptor exists.
int EntityContainerAppendOfClass(EntityContainer* container, ApiObject* entity) {
    const ClassDescriptor* vertexFamily = EntityVertexBaseImplClassDesc();
    const ClassDescriptor* faceRecord = EntityPolyFaceRecordImplClassDesc();
    const ClassDescriptor* desc = entity ? entity->ClassDesc() : nullptr;
    const bool accepted =
        desc && ((vertexFamily && desc->IsKindOf(vertexFamily)) || (faceRecord && desc == faceRecord));
    if (!accepted) return kStatusEntityRefused;
    return EntityContainerAppend(container, entity);
}

// Adds a new entity to the database under a wanted or a fresh handle and then links it after
// given. Unattached containers take the entity into the pending chain, and there outId stays null.
int EntityContainerAddWithHandle(EntityContainer* container, ObjectId* outId, ApiObject* given,
                                 ApiObject* entity, const Handle64* handle) {
    *outId = kNullObjectId;
    // Tested before a handle is drawn, so a wrong object does not use one up.
    if (!EntityImplOf(ObjectImpl(entity))) return kStatusNotAnEntity;
    if (!container->Attached()) {
        ++g_changeCount;
        return EntityContainerInsertAfterLocal(container, given, entity);
    }
    ApiDatabase* database = HandleNodeDatabase(container->OwnerNode());
    DatabaseImpl* db = database ? DatabaseImplOf(database) : nullptr;
    if (!db) return kStatusNoHandle;
    Handle64 wanted{};
    // A null pointer and a handle whose two halves are both zero mean the same: take the
    // database's next free handle.
    if (handle && (handle->low != 0 || handle->high != 0)) {
        wanted = *handle;
    } else {
        DatabaseNextHandle(db, &wanted);
    }
    HandleNode* node = nullptr;
    const int status = DatabaseAddObjectWithHandle(db, &node, entity, wanted);
    if (status != kStatusOk) return status;
    *outId = ObjectIdFromNode(node);
    ++g_changeCount;
    // A null given puts the entity at the front. By now outId is filled, so the caller has the id
    // even if this insert returns a failure.
    return EntityContainerInsertAfter(container, given ? IdOfObject(given) : kNullObjectId, entity);
}

// ---- Filing ------------------------------------------------------------------------------------------

int EntityContainerWriteBinary(EntityContainer* container, FilerBase* filer) {
    // Writes the two ends of the list, and for some filers the ids between them. Failures are put
    // on the filer, and the status returned is always the filer's own.
    if (!container->Attached()) return FilerFailWith(filer, kStatusNoHandle);
    const int kind = filer->Kind();
    if (kind == kFilerKindFullState) filer->WriteBool(container->Erased() != 0);
    // These kinds get the stored ends as they stand, erased entities included and without a walk.
    // The erased flag above goes ahead of the ids for the full state, and
    // EntityContainerReadBinary expects that order.
    if (kind == kFilerKindUndoSnapshot || kind == kFilerKindNoOwner || kind == kFilerKindFullState) {
        filer->WriteHardOwnerId(container->FirstId());
        filer->WriteHardOwnerId(container->LastId());
        return filer->Status();
    }
    // For the other kinds the ends are worked out from the entities that are not erased. With A
    // erased and B, C live, the ends written are B and C, and A is missing from the collected
    // list.
    RefList live;
    ObjectId first = kNullObjectId;
    ObjectId last = kNullObjectId;
    EntityReader reader;
    EntityReaderStart(&reader, container);
    // A broken chain fails the write (and the save, which keeps the old file).
    ObjectId id = kNullObjectId;
    // The checked step matters here: the plain step would report a broken chain as fatal instead
    // of answering a status.
    int step = EntityReaderStepChecked(&reader, container, 0, 1, &id);
    for (; step == kStatusOk && id != kNullObjectId;
         step = EntityReaderStepChecked(&reader, container, 0, 1, &id)) {
        if (first == kNullObjectId) first = id;
        last = id;
        if (RefListAppend(&live, id, kRefHardOwner) != kStatusOk)
            return FilerFailWith(filer, kStatusOutOfMemory);
    }
    // The loop ends both at the end of the chain and on a failed step; only the status tells them
    // apart.
    if (step != kStatusOk) return FilerFailWith(filer, step);
    filer->WriteHardOwnerId(first);
    filer->WriteHardOwnerId(last);
    // Just this kind of filer takes the list of entities; others get the two end ids alone.
    if (ObjectReader* collector = KindCast<ObjectReader>(filer)) {
        const int status = ObjectFilerAddRefList(collector, &live);
        if (status != kStatusOk) return FilerFailWith(filer, status);
    }
    return filer->Status();
}

// Reads in the order of EntityContainerWriteBinary: the erased flag for a full state, then the
// first and last ids. The entities themselves are not loaded.
int EntityContainerReadBinary(EntityContainer* container, FilerBase* filer) {
    if (filer->Kind() == kFilerKindFullState) {
        bool erased = false;
        if (filer->ReadBool(&erased) == kStatusOk) container->erased_ = erased ? 1 : 0;
    }
    ObjectId first = kNullObjectId;
    ObjectId last = kNullObjectId;
    filer->ReadHardOwnerId(&first);
    filer->ReadHardOwnerId(&last);
    // Both ends are stored together or not at all, so a failed read cannot pair a new first id
    // with an old last one.
    if (filer->Status() == kStatusOk) {
        *container->firstRef_ = first;
        *container->lastRef_ = last;
    }
    return filer->Status();
}

// ---- Local walk ----------------------------------------------------------------------------------------

void EntityContainerLocalIterStart(EntityContainerLocalIter* iter, ApiObject* object) {
    *iter = EntityContainerLocalIter{};
    if (!object) Fail(kStatusNullArgument, __LINE__);
    const ClassDescriptor* seqEnd = EntitySeqEndImplClassDesc();
    if (seqEnd && object->ClassDesc() == seqEnd) Fail(kStatusEntityRefused, __LINE__);
    EntityImpl* entity = EntityImplOf(ObjectImpl(object));
    if (!entity) Fail(kStatusNotAnEntity, __LINE__);
    const ObjectId id = IdOfObject(object);
    // An entity with an id is merely remembered by ids. EntityContainerLocalIterStep refuses such
    // an iterator, so it serves for asking the current object and not for walking.
    if (id != kNullObjectId) {
        iter->withIds = 1;
        iter->ownerId = StoredOwner(entity);
        iter->currentId = id;
        return;
    }
    iter->ownerObject = entity->LocalOwner();
    iter->current = object;
}

// Moves along the pointer links in either direction. Once past an end the current entity is null
// and stays so, even if the direction is reversed.
ApiObject* EntityContainerLocalIterStep(EntityContainerLocalIter* iter, int backwards) {
    if (iter->withIds) Fail(kStatusNoDatabase, __LINE__);
    if (!iter->current) return nullptr;
    EntityImpl* entity = EntityImplOf(ObjectImpl(iter->current));
    iter->current = backwards ? entity->LocalPrev() : entity->LocalNext();
    return iter->current;
}

// With ids the object is looked up through its node, without a load call here, so the answer can
// be null.
ApiObject* EntityContainerLocalIterCurrent(const EntityContainerLocalIter* iter) {
    if (!iter->withIds) return iter->current;
    HandleNode* node = ObjectIdToNode(iter->currentId);
    return node ? HandleNodeObject(HandleNodeResolve(node)) : nullptr;
}

// Sub-entities and markers are turned away before EntityContainerAppend runs, so a refusal does
// not raise the change count.
int EntityContainerAppendChecked(EntityContainer* container, ApiObject* entity) {
    if (ObjectIsSubEntity(entity) || ObjectIsMarker(entity)) return kStatusEntityRefused;
    return EntityContainerAppend(container, entity);
}

int EntityContainerAppendAttribute(EntityContainer* container, ApiObject* entity) {
    const ClassDescriptor* attribute = EntityAttributeImplClassDesc();
    // The match is exact: a class derived from the attribute class is refused, as is every entity
    // when the descriptor is missing.
    if (!attribute || entity->ClassDesc() != attribute) return kStatusEntityRefused;
    return EntityContainerAppend(container, entity);
}

// Opens an entity, erased or not, and gives its implementation along with it. On success the
// caller has to close outObject; on failure outEntity is null.
int EntityOpenChecked(ObjectId id, int mode, ApiObject** outObject, EntityImpl** outEntity) {
    *outEntity = nullptr;
    int status = ObjectOpenEntity(id, outObject, mode, 1, 0);
    // Callers see one status both for an id without an object and for an object that is not an
    // entity.
    if (status == kStatusNoObject) status = kStatusNotAnEntity;
    if (status == kStatusOk) *outEntity = EntityImplOf(ObjectImpl(*outObject));
    return status;
}

// Unlinks an entity by joining its neighbours. In A, B, C removing B sets A's next to C and C's
// previous to A; removing A makes B the first and clears B's previous. The entity is not erased,
// and any failure is fatal.
void EntityContainerRemove(EntityContainer* container, ObjectId id) {
    if (!container->Attached()) Fail(kStatusNoHandle, __LINE__);
    ApiObject* entity = nullptr;
    bool opened = false;
    int status = OpenEntityForWrite(id, &entity, &opened);
    if (status != kStatusOk) Fail(status, __LINE__);
    EntityImpl* impl = EntityImplOf(ObjectImpl(entity));
    // The display and the notice hook are told while the entity is still linked in the list.
    if (EntityCompanionGet(impl)) DisplayEntityRemove(id);
    EntityLeaveNotice(entity, 0);
    ObjectId next = kNullObjectId;
    ObjectId prev = kNullObjectId;
    status = EntityNextId(impl, &next, 0);
    if (status == kStatusOk) status = EntityPrevId(impl, &prev, 0);
    if (status != kStatusOk) Fail(status, __LINE__);
    // An implicit neighbour past the container's ends is no neighbour.
    if (id == container->FirstId()) prev = kNullObjectId;
    if (id == container->LastId()) next = kNullObjectId;
    // prev is passed along because the replay needs the place to put the entity back; it is null
    // for the first one.
    EntityContainerUndoRecord(EntityContainerOwnerId(container), kContainerUndoRemoved, id, prev);

    ApiObject* prevObject = nullptr;
    ApiObject* nextObject = nullptr;
    bool prevOpened = false;
    bool nextOpened = false;
    if (prev != kNullObjectId) {
        // Both neighbours are opened before any link changes, so a failed open cannot leave the
        // chain half joined.
        status = OpenEntityForWrite(prev, &prevObject, &prevOpened);
        if (status != kStatusOk) Fail(status, __LINE__);
    }
    if (next != kNullObjectId) {
        status = OpenEntityForWrite(next, &nextObject, &nextOpened);
        if (status != kStatusOk) Fail(status, __LINE__);
    }
    // When the sole entity goes, both this test and the next one hold, and both ends become null.
    if (prev == kNullObjectId && id == container->FirstId()) container->SetFirstId(next);
    if (next == kNullObjectId && id == container->LastId()) container->SetLastId(prev);
    // Only the neighbours are changed. The removed entity keeps its own previous and next ids, and
    // EntityContainerClear depends on that.
    if (prevObject) EntityNextIdSet(EntityImplOf(ObjectImpl(prevObject)), next);
    if (nextObject) EntityPrevIdSet(EntityImplOf(ObjectImpl(nextObject)), prev);
    CloseIfOpenedHere(prevObject, prevOpened);
    CloseIfOpenedHere(nextObject, nextOpened);
    CloseIfOpenedHere(entity, opened);
}

// ---- EntityReader ----------------------------------------------------------------------------------

void EntityReaderInit(EntityReader* reader) {
    *reader = EntityReader{};
}

namespace entity_container_detail {
// Exact class comparison; a descriptor that does not exist matches nothing.
bool ClassIsOneOf(const ApiObject* object, const ClassDescriptor* wanted) {
    return wanted && object && object->ClassDesc() == wanted;
}
// The entity list of the owner of the id (loaded; a load failure is a fatal report).
EntityContainer* OwnerListOfId(ObjectId ownerId) {
    HandleNode* node = ObjectIdToNode(ownerId);
    if (!node) return nullptr;
    ApiObject* owner = nullptr;
    const int status = ObjectLoad(node, &owner);
    if (status != kStatusOk || !owner) Fail(status != kStatusOk ? status : kStatusNoObject, __LINE__);
    return ObjectImpl(owner)->EntityList();
}
// Steps from the current entity over its links (a closed entity is opened for read for the query).
ObjectId NeighbourOf(ObjectId current, int backwards, int skipErased) {
    // The pin keeps the entity resident while its links are read.
    StepPin pin(current);
    EntityImpl* entity = pin.Entity();
    if (!entity) Fail(kStatusNotAnEntity, __LINE__);
    ApiObject* opened = nullptr;
    // Opened only if nobody has it open, and closed below under the same condition, so an outer
    // holder's open mode is left as it was.
    if (entity->OpenMode() == 0) {
        const int open = ObjectOpen(&opened, current, kOpenForRead, 1);
        if (open != kStatusOk) Fail(open, __LINE__);
    }
    ObjectId next = kNullObjectId;
    const int status =
        backwards ? EntityPrevId(entity, &next, skipErased) : EntityNextId(entity, &next, skipErased);
    if (opened) {
        const int close = ObjectClose(opened);
        if (close != kStatusOk) Fail(close, __LINE__);
    }
    if (status != kStatusOk) Fail(status, __LINE__);
    return next;
}
}  // namespace entity_container_detail

// Looks up the entity that frames an owner's list. A block record has one at each end, a complex
// entity has just a sequence end, and other owners have none.
ObjectId EntityOwnerMarkerId(ObjectId ownerId, int which) {
    HandleNode* node = ObjectIdToNode(ownerId);
    if (!node) return kNullObjectId;
    ApiObject* owner = nullptr;
    if (ObjectLoad(node, &owner) != kStatusOk || !owner) return kNullObjectId;
    DbObjectImpl* impl = ObjectImpl(owner);
    if (ClassIsOneOf(owner, ApiBlockRecordClassDesc())) {
        auto* record = static_cast<BlockRecordImpl*>(impl);
        return which == kEntityReaderOnBegin ? record->beginId : record->endId;
    }
    if (EntityComplexImpl* complex = EntityComplexOf(impl)) {
        const ObjectId seqEnd = complex->SeqEndField();
        // An absent sequence end is stored as its own value, kSeqEndNone, and is turned into the
        // null id here so that callers test for one thing.
        return which == kEntityReaderOnEnd && seqEnd != kSeqEndNone ? seqEnd : kNullObjectId;
    }
    return kNullObjectId;
}

// Places the reader on a given entity. A marker sets the state and switches marker mode on; an
// ordinary entity becomes the current one. An id that does not load or is no entity leaves the
// reader at the end of its walk.
void EntityReaderSet(EntityReader* reader, ObjectId id) {
    reader->attached = 1;
    reader->state = kEntityReaderOnEntity;
    // The pin is not required here, since an unreadable entity is an expected case and handled
    // below.
    StepPin pin(id, false);
    EntityImpl* entity = pin.object ? pin.Entity() : nullptr;
    if (!entity) {
        reader->current = kNullObjectId;
        return;
    }
    reader->head = StoredOwner(entity);
    if (ClassIsOneOf(pin.object, EntityBlockBeginImplClassDesc())) {
        reader->state = kEntityReaderOnBegin;
        reader->markers = 1;
        // A marker is not kept as the current entity: EntityReaderCurrent finds it again from head
        // and state.
        reader->current = kNullObjectId;
    } else if (ClassIsOneOf(pin.object, EntityBlockEndImplClassDesc()) ||
               ClassIsOneOf(pin.object, EntitySeqEndImplClassDesc())) {
        reader->state = kEntityReaderOnEnd;
        reader->markers = 1;
        reader->current = kNullObjectId;
    } else {
        reader->current = id;
    }
}

// Afterwards the reader stands before the list, and its first step gives the first or the last
// entity, depending on the direction.
void EntityReaderStart(EntityReader* reader, const EntityContainer* container) {
    if (!container->Attached()) Fail(kStatusNoDatabase, __LINE__);
    EntityReaderInit(reader);
    reader->attached = 1;
    reader->head = EntityContainerOwnerId(container);
}

ObjectId EntityReaderStep(EntityReader* reader, const EntityContainer* container, int backwards,
                          int skipErased) {
    // Moves one place and answers the new id, or null at the end. The container may be null for a
    // reader placed by EntityReaderSet, in which case the list is found through head. Having
    // ended, the reader is back in its starting state, so one more step with a container begins
    // the walk again.
    if (!reader->attached) Fail(kStatusNoDatabase, __LINE__);
    if (reader->head == kNullObjectId) return kNullObjectId;
    if (reader->state != kEntityReaderOnEntity) {
        // 1. On a marker: out past it, or into the list, or straight to the other marker.
        const bool onBegin = reader->state == kEntityReaderOnBegin;
        // True when the walk leads away from the list: on the begin marker going backwards (true
        // and true) or on the end marker going forwards (false and false). The other two
        // combinations lead into the list.
        if (onBegin == (backwards != 0)) {
            reader->state = kEntityReaderOnEntity;
            reader->current = kNullObjectId;
            return kNullObjectId;
        }
        const EntityContainer* list = container ? container : OwnerListOfId(reader->head);
        const ObjectId start = list ? (backwards ? list->LastId() : list->FirstId()) : kNullObjectId;
        // With an empty list the walk goes directly to the opposite marker, or ends if the owner
        // has none there.
        if (start == kNullObjectId) {
            const int other = onBegin ? kEntityReaderOnEnd : kEntityReaderOnBegin;
            if (EntityOwnerMarkerId(reader->head, other) == kNullObjectId) {
                reader->state = kEntityReaderOnEntity;
                reader->current = kNullObjectId;
                return kNullObjectId;
            }
            reader->state = other;
            return EntityReaderCurrent(reader);
        }
        // The repositioning: the list's first (forwards) or last (backwards) entity.
        reader->state = kEntityReaderOnEntity;
        reader->current = start;
        // An erased end entity becomes the current one and is stepped over. The inner call finds
        // the reader on an entity, so it goes through NeighbourOf and does not recurse again.
        if (skipErased && HandleNodeIsErased(ObjectIdToNode(start))) {
            return EntityReaderStep(reader, container, backwards, skipErased);
        }
        return start;
    }
    ObjectId next = kNullObjectId;
    if (reader->current == kNullObjectId) {
        // From the start: the chain's end in the direction of the walk.
        if (!container || !container->Attached()) Fail(kStatusNoDatabase, __LINE__);
        next = backwards ? container->LastId() : container->FirstId();
        if (next != kNullObjectId && skipErased && HandleNodeIsErased(ObjectIdToNode(next))) {
            reader->current = next;
            return EntityReaderStep(reader, container, backwards, skipErased);
        }
    } else {
        next = NeighbourOf(reader->current, backwards, skipErased);
        // A neighbour past the list's end (an implicit one) is none.
        if (next != kNullObjectId) {
            // The list's own ends decide where the walk stops, not the entity's link alone,
            // because the link query can give a neighbour beyond them.
            const EntityContainer* list = container ? container : OwnerListOfId(reader->head);
            if (list && list->Attached() && reader->current == (backwards ? list->FirstId() : list->LastId()))
                next = kNullObjectId;
        }
        if (next == kNullObjectId && reader->markers) {
            // 4. Off the chain in marker mode: the marker of that side, or the end of the walk.
            const int side = backwards ? kEntityReaderOnBegin : kEntityReaderOnEnd;
            reader->current = kNullObjectId;
            if (EntityOwnerMarkerId(reader->head, side) == kNullObjectId) return kNullObjectId;
            reader->state = side;
            return EntityReaderCurrent(reader);
        }
    }
    reader->current = next;
    return next;
}

// Tests the current entity before the plain step, which would report a missing one as fatal. A
// good status with a null outId means the walk has ended.
int EntityReaderStepChecked(EntityReader* reader, const EntityContainer* container, int backwards,
                            int skipErased, ObjectId* outId) {
    *outId = kNullObjectId;
    // On a marker or at the start there is no entity to step from, so nothing is tested. An id
    // handed out by one call is tested by the next.
    if (reader->attached && reader->state == kEntityReaderOnEntity && reader->current != kNullObjectId) {
        if (const int status = ChainStepStatus(reader->current); status != kStatusOk) return status;
    }
    *outId = EntityReaderStep(reader, container, backwards, skipErased);
    return kStatusOk;
}

int EntityChainStepStatus(ObjectId id) {
    return ChainStepStatus(id);
}

// For a marker the id is looked up from the owner on each call, so it can be null if the owner no
// longer loads.
ObjectId EntityReaderCurrent(const EntityReader* reader) {
    if (reader->state == kEntityReaderOnEntity) return reader->current;
    return EntityOwnerMarkerId(reader->head, reader->state);
}

// Also true for a reader that has been started and not yet stepped, so test it after a step.
// Standing on a marker does not count as the end.
int EntityReaderAtEnd(const EntityReader* reader) {
    return reader->state == kEntityReaderOnEntity && reader->current == kNullObjectId;
}

}  // namespace drafter
