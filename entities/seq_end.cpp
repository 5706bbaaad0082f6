// The sequence-end marker and the operations every sub-entity answers alike.
#include "entities/seq_end.h"

#include "database/core/db_object_impl.h"
#include "database/entity/entity_complex.h"
#include "database/entity/entity_container.h"
#include "database/filing/filer.h"
#include "database/filing/filer_stub.h"
#include "database/core/handle_node.h"
#include "database/core/object_factory.h"
#include "database/core/object_open.h"
#include "foundation/fatal.h"
#include "foundation/status.h"

namespace drafter {

namespace seq_end_detail {

// Does not return, so the lines after a failed status test can count on the object being there.
// The line is passed in because __LINE__ has to be taken at the failing call.
[[noreturn]] void SubEntityFail(int status, int line) {
    FatalReport("%s(%d): %s", __FILE__, line, StatusText(status));
}

// The owner's id lies in slot word 0. It is read without an open check, so GetBlockId can use it
// on the owner as well as on the marker.
ObjectId StoredOwnerId(const DbObjectImpl* impl) {
    return static_cast<ObjectId>(impl->SlotWord(0));
}

}  // namespace seq_end_detail

using seq_end_detail::StoredOwnerId;
using seq_end_detail::SubEntityFail;

// ---- Sub-entity operations ------------------------------------------------------------------------------

EntityImpl* SubEntityOwnerObject(const EntityImpl* sub) {
    const ObjectId ownerId = StoredOwnerId(sub);
    if (ownerId == kNullObjectId) return nullptr;
    HandleNode* node = ObjectIdToNode(ownerId);
    // An id without a node counts as having no owner; only a node whose object fails to load is
    // fatal.
    if (!node) return nullptr;
    ApiObject* owner = nullptr;
    // The load takes no open mode, so nothing is closed here, unlike the open and close pair in
    // SubEntityNotifyOwner.
    const int status = ObjectLoad(node, &owner);
    if (status != kStatusOk) SubEntityFail(status, __LINE__);
    return owner ? EntityImplOf(ObjectImpl(owner)) : nullptr;
}

ObjectId SubEntityBlockId(const EntityImpl* sub) {
    EntityCheckOpen(sub);
    if (!sub->Node()) return kNullObjectId;
    const ObjectId ownerId = StoredOwnerId(sub);
    if (ownerId == kNullObjectId) return kNullObjectId;
    // Asks the list that holds the owner, where the marker's GetBlockId reads the owner's own
    // owner slot.
    EntityContainer* list = EntityOwnerList(ownerId);
    return list && list->Attached() ? EntityContainerOwnerId(list) : kNullObjectId;
}

EntityAccessData* SubEntityResetAccessData(EntityImpl* sub) {
    if (EntityAccessData* held = sub->AccessData()) return held;
    EntityAccessData* record = EntityAccessDataInit(EntityAccessDataAlloc(kAccessDataShortSize));
    // A null record is stored too, so the next call finds nothing held and tries the allocation
    // again.
    sub->SetAccessDataField(record);
    return record;
}

void SubEntityNotifyOwner(EntityImpl* sub) {
    // Only the write close of an object of a database: a read open tells nothing.
    if (!sub->Node() || sub->OpenMode() != kOpenModeWrite) return;
    // Comes before the owner is looked up, so a sub-entity without an owner still reports its
    // change to the database.
    DbObjectNotifyDatabase(sub);
    const ObjectId ownerId = StoredOwnerId(sub);
    if (ownerId == kNullObjectId) return;
    ApiObject* owner = nullptr;
    int status = ObjectOpen(&owner, ownerId, kOpenForNotify, 1);
    if (status != kStatusOk) SubEntityFail(status, __LINE__);
    ApiObject* subObject = sub->PublicObject();
    // The owner hears of the change before its reactors do, and it stays open for notify until the
    // last of them has been called.
    owner->SubObjectNotice(subObject);
    DbObjectImpl* ownerImpl = ObjectImpl(owner);
    // A walk that was begun must be ended on the same implementation. A null iterator means there
    // is no walk to end.
    if (ObjectReactorIter* it = ownerImpl ? DbObjectReactorWalkBegin(ownerImpl) : nullptr) {
        for (; it->Valid(); it->Next()) it->Value()->SubObjectModified(subObject);
        DbObjectReactorWalkEnd(ownerImpl, it);
    }
    status = ObjectClose(owner);
    if (status != kStatusOk) SubEntityFail(status, __LINE__);
}

// ---- EntitySeqEndImpl -----------------------------------------------------------------------------------

EntitySeqEndImpl::EntitySeqEndImpl(ApiObject* publicObject) : EntityImpl(publicObject) {}

ClassDescriptor* EntitySeqEndImpl::ClassDesc() const {
    return EntitySeqEndImplClassDesc();
}

void EntitySeqEndImpl::SeqEndCheckOpen() const {
    EntityCheckOpen(this);
}

ObjectId* EntitySeqEndImpl::GetBlockId(ObjectId* outId) {
    SeqEndCheckOpen();
    *outId = kNullObjectId;
    if (!Node()) return outId;
    // Goes two steps up: from the marker to its owner, then to the id in that owner's slot. The id
    // stays null when the owner does not resolve to an entity.
    if (const EntityImpl* owner = SubEntityOwnerObject(this)) *outId = StoredOwnerId(owner);
    return outId;
}

EntityAccessData* EntitySeqEndImpl::ResetAccessData() {
    return SubEntityResetAccessData(this);
}

int EntitySeqEndImpl::Erase(int flag) {
    // The marker goes with its owner: the owner's erase reaches it after the owner's own state changed.
    if (flag && !InternalEraseFlag()) {
        // Without a node no owner is looked up, and a null owner is refused like a standing one.
        // Only the internal erase flag or an erased owner lets a non-zero flag through.
        const EntityImpl* owner = Node() ? SubEntityOwnerObject(this) : nullptr;
        if (!owner || !owner->Node() || !owner->IsErased()) return kSeqEndEraseRefused;
    }
    // A flag of 0, the unerase, skips the test above and comes straight here.
    return EntityImpl::Erase(flag);
}

void EntitySeqEndImpl::AfterClose() {
    // Passes on each close; the filter for write closes sits in the called function.
    SubEntityNotifyOwner(this);
}

int EntitySeqEndImpl::ReadBinary(FilerBase* filer) {
    return EntityImplReadBinary(this, filer);
}

int EntitySeqEndImpl::WriteBinary(FilerBase* filer) {
    return EntityImplWriteBinary(this, filer);
}

int EntitySeqEndImpl::WriteGroupCodes(FilerStub* filer) {
    if (const int status = EntityImplWriteTagged(this, filer); status != kStatusOk) return status;
    if (filer->Variant()) {
        // The writer takes the id by address, hence the local copy.
        const ObjectId owner = StoredOwnerId(this);
        filer->WriteGroupId(kGroupCodeSeqEndOwner, &owner);
    }
    return filer->Status();
}

int EntitySeqEndImpl::ReadGroupCodes(FilerStub* filer) {
    // The header alone: the owner is the complex entity the sequence end closes, set when it is appended.
    return EntityImplReadTagged(this, filer);
}

DbObjectImpl* EntitySeqEndImplCreate(ApiObject* object) {
    return ImplNewTracked<EntitySeqEndImpl>(object);
}

}  // namespace drafter
