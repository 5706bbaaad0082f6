// Entity groups: the group object, its member reactor and its member iterators.
#include "entities/entity_group.h"

#include <algorithm>
#include <cstring>

#include "database/core/api_object.h"
#include "database/core/db_object_root.h"
#include "database/filing/filer.h"
#include "database/filing/filer_stub.h"
#include "database/filing/group_code_filer.h"
#include "database/core/handle_node.h"
#include "database/filing/memory_filer.h"
#include "database/core/object_factory.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/core/object_services.h"
#include "database/core/open_helpers.h"
#include "database/filing/ref_list.h"
#include "foundation/fatal.h"
#include "foundation/lists.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/registry_names.h"
#include "foundation/service_objects.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"

namespace drafter {

// Keeps the ordered member list of a group as packed items, a handle with flags, in step with the
// member entities. The group's one reactor sits on its live members; their erase and goodbye
// notices come back through it and open the group by its id. A reference list stands beside the
// items in the same order, so list edits end by rebuilding it. Iterators walk a copy of the list
// and are registered with the group, which detaches them when it is destroyed. Filing and undo
// split the state into references and flags and build it up again.
DRAFTER_DEFINE_ABSTRACT_CLASS(EntityGroupMemberReactor, "EntityGroupMemberReactor", "ObjectReactor")
DRAFTER_DEFINE_ABSTRACT_CLASS(EntityGroupIteratorBase, "EntityGroupIteratorBase", "ObjectBase")
DRAFTER_DEFINE_ABSTRACT_CLASS(EntityGroupIterator, "EntityGroupIterator", "EntityGroupIteratorBase")

namespace entity_group_detail {

// Both hooks stay null until EntityGroupSeamsSet is called, so their callers test them first.
GroupCurrentObjectReleaseHook g_currentObjectRelease = nullptr;
GroupRedrawEntityHook g_redrawEntity = nullptr;

// Does not return. Callers rely on that and go on without a branch of their own, for instance
// using an opened object right after the check.
[[noreturn]] void GroupFatal(int line, int status) {
    FatalReport("%s(%d): %s", "entity_group.cpp", line, StatusText(status));
}

// For objects this code has opened itself. A failed close would leave the object in an unknown
// open state, so it ends the program instead of being reported upward.
void CloseOrFatal(ApiObject* object) {
    if (const int status = ObjectClose(object); status != kStatusOk) GroupFatal(__LINE__, status);
}

// The items start right behind the buffer's header. ByteBufferAppend takes the address of the list
// pointer and so can replace the block: a pointer obtained here must not be kept across an append
// to the same list.
std::uint8_t* ItemData(ByteBuffer* list) {
    return reinterpret_cast<std::uint8_t*>(list) + kByteBufferHeaderSize;
}

// A new empty member list.
ByteBuffer* NewList() {
    ByteBuffer* list = nullptr;
    ByteBufferAlloc(&list, kGroupItemSize, kGroupItemSize);
    return list;
}

// A copy of a member list (every item), rewound; an empty list for null.
ByteBuffer* CopyList(ByteBuffer* source) {
    ByteBuffer* copy = NewList();
    const std::uint32_t n = EntityGroupItemCount(source);
    // Skipped for an empty or null source, so ItemData is not asked for an address inside a null
    // list.
    if (n > 0) ByteBufferAppend(&copy, ItemData(source), n * kGroupItemSize);
    return copy;
}

// The handle starts zeroed, so the result is defined whatever ApiObjectGetHandle reports.
Handle64 HandleOf(const ApiObject* object) {
    Handle64 handle{};
    ApiObjectGetHandle(object, &handle);
    return handle;
}

// Copies a text into the description array, cut at its room.
void CopyDescription(char* target, const char* text) {
    if (!text) text = "";
    // The target needs room for kGroupDescriptionMax bytes and the closing zero. Longer text is
    // cut here without notice; EntityGroupSetDescription refuses it beforehand instead.
    const std::size_t n = std::min(std::strlen(text), kGroupDescriptionMax);
    std::memcpy(target, text, n);
    target[n] = '\0';
}

// The index of the first item of the handle, or -1.
std::int32_t FindHandle(ByteBuffer* list, const Handle64& handle) {
    const std::uint32_t n = EntityGroupItemCount(list);
    for (std::uint32_t i = 0; i < n; ++i) {
        // Flags are not looked at, so an item marked erased is found as well. InsertItem therefore
        // refuses an entity whose erased item is still in the list.
        if (Handle64Equal(EntityGroupItemHandle(EntityGroupItemAt(list, i)), handle)) {
            return static_cast<std::int32_t>(i);
        }
    }
    return -1;
}

// Whether the id names an object that is present and not erased.
bool IdIsLive(ObjectId id) {
    const HandleNode* node = ObjectIdToNode(id);
    if (!node) return false;
    node = HandleNodeResolve(node);
    // The node may be present but not resident: such an object counts as live and is loaded when
    // it is opened. Compare IdIsResident, which turns it down.
    if (!node || HandleNodeIsErased(node) || (node->flags & kHandleNodeAbsent) != 0) return false;
    // A node whose object was deleted stays resident without an object.
    return (node->flags & kHandleNodeResident) == 0 || node->word0 != 0;
}

// Whether the id names an object that is resident now (so that it can be opened without a load).
bool IdIsResident(ObjectId id) {
    const HandleNode* node = ObjectIdToNode(id);
    if (!node) return false;
    node = HandleNodeResolve(node);
    // Stricter than IdIsLive on residence, yet it does not test the erased flag: the destructor
    // and AdoptRefs have to reach erased members too, to take the reactor off.
    return node && (node->flags & kHandleNodeResident) && node->word0 != 0;
}

// The setters from here on share one signature so that OnAllMembers can take them as a function
// pointer. The untyped value must point to exactly the type the setter casts to, here an int; the
// compiler cannot check that.
int SetColorIndex(ApiEntity* entity, const void* value) {
    return ApiEntitySetColorIndex(entity, *static_cast<const int*>(value));
}
int SetColorValue(ApiEntity* entity, const void* value) {
    return ApiEntitySetColor(entity, *static_cast<const ColorValue*>(value));
}
// For names the value is the text pointer itself, not the address of one, so the caller passes the
// name without taking its address.
int SetLayerName(ApiEntity* entity, const void* value) {
    return ApiEntitySetLayerName(entity, static_cast<const char*>(value));
}
int SetLayerId(ApiEntity* entity, const void* value) {
    return ApiEntitySetLayerId(entity, *static_cast<const ObjectId*>(value));
}
int SetLinetypeName(ApiEntity* entity, const void* value) {
    return ApiEntitySetLinetypeName(entity, static_cast<const char*>(value));
}
int SetLinetypeId(ApiEntity* entity, const void* value) {
    return ApiEntitySetLinetypeId(entity, *static_cast<const ObjectId*>(value));
}
int SetLinetypeScale(ApiEntity* entity, const void* value) {
    return ApiEntitySetLinetypeScale(entity, *static_cast<const double*>(value));
}
int SetVisibility(ApiEntity* entity, const void* value) {
    return ApiEntitySetVisibility(entity, *static_cast<const int*>(value));
}

}  // namespace entity_group_detail

// ---- Messages ---------------------------------------------------------------------------------------

const char* EntityGroupMessageText(int item) {
    static const char* const kBuiltIn[] = {
        "",
        "Group \"%s\": its handle is not in the drawing.",
        "Group \"%s\": its member list cannot be built.",
    };
    // Slot 0 is a placeholder, so message numbers index the table directly; numbers outside the
    // range give an empty text and no read past the array.
    if (item < 1 || item > kGroupMsgNotBuilt) return "";
    // A text from the loaded message table wins. The built-in one stands in when no table is
    // loaded, or when the lookup gives null, an empty text or a fixed text.
    if (MsgTableLoaded()) {
        int length = 0;
        const char* text = MsgTableLookup(kGroupMessageGroup, item, &length);
        if (text && length > 0 && !MsgTableIsFixedText(text)) return text;
    }
    return kBuiltIn[item];
}

// ---- Items and lists --------------------------------------------------------------------------------

void EntityGroupItemMake(std::uint8_t* item, const Handle64& handle, std::uint32_t flags) {
    // The handle passes through an 8-byte form, which is what the packed entry takes.
    // EntityGroupItemHandle goes the same way back, so the two must use the matching pair of
    // conversions.
    std::uint8_t bytes[8];
    Handle64ToBytes(handle, bytes);
    GroupMemberEntryPack(item, bytes, flags);
}

Handle64 EntityGroupItemHandle(const std::uint8_t* item) {
    std::uint8_t bytes[8];
    GroupMemberEntryUnpack(item, bytes);
    return Handle64FromBytes(bytes);
}

std::uint32_t EntityGroupItemFlags(const std::uint8_t* item) {
    // Null for the bytes asks the unpacking for the flags alone.
    return GroupMemberEntryUnpack(item, nullptr);
}

std::uint32_t EntityGroupItemCount(const ByteBuffer* list) {
    // An offset below the header size would make the unsigned subtraction wrap to a huge count.
    // Null counts as an empty list, which lets callers pass a list that was not made yet.
    if (!list || list->writeOffset < kByteBufferHeaderSize) return 0;
    return (list->writeOffset - kByteBufferHeaderSize) / kGroupItemSize;
}

// Does not check the index: i has to be below EntityGroupItemCount(list).
std::uint8_t* EntityGroupItemAt(ByteBuffer* list, std::uint32_t i) {
    return entity_group_detail::ItemData(list) + static_cast<std::size_t>(i) * kGroupItemSize;
}

void ByteBufferCopyFirst(ByteBuffer* source, ByteBuffer** target, std::int32_t k) {
    // k is the index of the last item to copy, not a count, and -1 copies nothing. From five
    // items, k = 2 copies three and k = 9 copies five.
    if (k < 0 || !source) return;
    const std::uint32_t n = std::min(static_cast<std::uint32_t>(k) + 1, EntityGroupItemCount(source));
    if (n > 0) ByteBufferAppend(target, entity_group_detail::ItemData(source), n * kGroupItemSize);
}

void ByteBufferCopyRest(ByteBuffer* source, ByteBuffer** target) {
    // Both offsets are measured from the start of the block, header included. Callers place the
    // read offset first with ByteBufferSetReadOffset; at or past the write offset nothing is left
    // to copy.
    if (!source || source->readOffset >= source->writeOffset) return;
    ByteBufferAppend(target, reinterpret_cast<std::uint8_t*>(source) + source->readOffset,
                     source->writeOffset - source->readOffset);
}

// ---- Seams ------------------------------------------------------------------------------------------

void EntityGroupSeamsSet(GroupCurrentObjectReleaseHook release, GroupRedrawEntityHook redraw) {
    // Replaces both hooks at once; passing null for one turns that hook off.
    entity_group_detail::g_currentObjectRelease = release;
    entity_group_detail::g_redrawEntity = redraw;
}

GroupRedrawEntityHook EntityGroupRedrawSeam() {
    return entity_group_detail::g_redrawEntity;
}

// ---- The member reactor -----------------------------------------------------------------------------

EntityGroupMemberReactor::EntityGroupMemberReactor() {
    // Registration needs the class table, so it is left out while there is none.
    // EntityGroupInstall registers the class as well.
    if (ClassTableGet()) EntityGroupMemberReactorClassRegister();
}

// Runs when a member is erased or unerased. The item stays at its place and just its erased flag
// is flipped, so an unerased member returns to its old position in the order.
void EntityGroupMemberReactor::Erased(ApiObject* member, int erased) {
    ApiObject* object = nullptr;
    const int status = ObjectOpenTyped(&object, groupId, kOpenForRead, 1, GroupObjectImplClassDesc());
    // The reactor holds the group's id, not a pointer to it, so the group has to be opened for
    // each notice. A group that does not open is fatal here.
    if (status != kStatusOk) entity_group_detail::GroupFatal(__LINE__, status);
    EntityGroupImpl* group = EntityGroupImplOf(object);
    EntityGroupState* state = group->State();
    const Handle64 handle = entity_group_detail::HandleOf(member);
    // The list is edited in place: no undo record, the references stay as they are.
    const std::uint32_t n = EntityGroupItemCount(state->members);
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint8_t* item = EntityGroupItemAt(state->members, i);
        if (!Handle64Equal(EntityGroupItemHandle(item), handle)) continue;
        const std::uint32_t flags = EntityGroupItemFlags(item);
        // The count moves just when the flag really changes, so a repeated notice is harmless.
        // With three live members, an erase gives 2, a second erase of the same member still 2,
        // and the unerase 3.
        if (erased && (flags & kGroupItemErased) == 0) {
            EntityGroupItemMake(item, handle, flags | kGroupItemErased);
            --state->memberCount;
        } else if (!erased && (flags & kGroupItemErased) != 0) {
            EntityGroupItemMake(item, handle, flags & ~kGroupItemErased);
            ++state->memberCount;
        }
    }
    entity_group_detail::CloseOrFatal(object);
}

void EntityGroupMemberReactor::Goodbye(ApiObject* member) {
    // The returned status is dropped, as a notice has no caller to give it to.
    EntityGroupReactorRemoved(this, member);
}

void EntityGroupMemberReactor::Modified(ApiObject*) {}

// Takes a departing member out of the group for good, unlike Erased, which keeps the item. It
// builds a new list without the member and installs it through EntityGroupSetState.
int EntityGroupReactorRemoved(EntityGroupMemberReactor* reactor, ApiObject* member) {
    // A member without a node or database (the database is going) opens nothing.
    const DbObjectImpl* impl = member ? ObjectImpl(member) : nullptr;
    if (!impl || !impl->Node() || !impl->Database()) return kStatusOk;
    // The node gives the id without opening the member, which is on its way out.
    const ObjectId memberId = ObjectIdFromNode(impl->Node());
    ApiObject* object = nullptr;
    const int status =
        ObjectOpenTyped(&object, reactor->groupId, kOpenForWrite, 1, GroupObjectImplClassDesc());
    if (status != kStatusOk) return status;
    EntityGroupImpl* group = EntityGroupImplOf(object);
    // Copies the struct, pointer included. The next line replaces the copied list pointer at once,
    // since appending to the shared list would change the old state too.
    EntityGroupState next = *group->State();
    next.members = entity_group_detail::NewList();
    // The references stand in step with the items.
    RefListIterator it;
    // Two walks in parallel: the iterator over the references and i over the items. Comparing
    // references avoids turning each handle into an id.
    ObjectIteratorInit(&it, group->MemberRefs());
    ObjectIteratorStart(&it);
    const std::uint32_t n = EntityGroupItemCount(group->State()->members);
    for (std::uint32_t i = 0; i < n; ++i) {
        ObjectId ref = kNullObjectId;
        int kind = 0;
        // When the references run short, the null id matches no member, so the item is kept.
        if (ObjectIteratorGet(&it, &ref, &kind) != kStatusOk) ref = kNullObjectId;
        ObjectIteratorNext(&it);
        std::uint8_t* item = EntityGroupItemAt(group->State()->members, i);
        if (ref == memberId) {
            // Only a live item was counted.
            if ((EntityGroupItemFlags(item) & kGroupItemErased) == 0 && next.memberCount > 0)
                --next.memberCount;
            continue;
        }
        ByteBufferAppend(&next.members, item, kGroupItemSize);
    }
    // The whole state is recorded, so that undo brings the membership back.
    ByteBuffer* old = nullptr;
    // On return the group owns the new list and old holds the replaced one, which is why it is
    // freed here and not inside the call.
    group->EntityGroupSetState(next, kGroupChangeReset, &old);
    MemFree(old);
    return ObjectClose(object);
}

int EntityGroupReactorGetGroup(const EntityGroupMemberReactor* reactor, ObjectId* outId) {
    *outId = reactor->groupId;
    return kStatusOk;
}

// ---- Iterators --------------------------------------------------------------------------------------

EntityGroupIterator::EntityGroupIterator(EntityGroupImpl* group)
    : group_(group), database_(group ? group->HandleDatabase() : CurrentDatabaseWrapper()) {
    if (ClassTableGet()) {
        EntityGroupIteratorBaseClassRegister();
        EntityGroupIteratorClassRegister();
    }
    // A copy of its own, with erased items included. Edits to the group during a walk neither move
    // nor invalidate it, and do not show up in it. The database was kept too, so ids can still be
    // found after the group is gone.
    items_ = entity_group_detail::CopyList(group ? group->State()->members : nullptr);
}

EntityGroupIterator::~EntityGroupIterator() {
    // An iterator that the group has already let go has no group left and skips this.
    if (group_) EntityGroupIteratorDetach();
    MemFree(items_);
}

// Asks for one whole item between the read and write offsets. It does not tell whether the item
// can be turned into an id, so a step may still return 0 after this returned 1.
int EntityGroupIterator::EntityGroupIteratorHasMore() const {
    return items_ && items_->writeOffset - items_->readOffset >= kGroupItemSize ? 1 : 0;
}

// Reads the next item, moving the copy's read offset, and turns its handle into the current id. A
// result of 0 has two meanings: the end was reached, or this one handle was not resolved;
// EntityGroupIteratorHasMore tells them apart.
int EntityGroupIterator::EntityGroupIteratorStep() {
    std::uint8_t item[kGroupItemSize];
    if (!items_ || ByteBufferRead(items_, item, kGroupItemSize) != 0) {
        // At the end the group lets the iterator go; it is forgotten too, so that a later delete does not
        // reach a group that may be gone.
        if (group_) EntityGroupIteratorDetach();
        current_ = kNullObjectId;
        return 0;
    }
    ObjectId id = kNullObjectId;
    if (!database_ ||
        ApiDatabaseIdFromHandle(database_, &id, 0, EntityGroupItemHandle(item), 0) != kStatusOk) {
        // The item has been consumed and the iterator stays registered, so a caller can go on with
        // the next step.
        current_ = kNullObjectId;
        return 0;
    }
    current_ = id;
    return 1;
}

int EntityGroupIterator::EntityGroupIteratorId(ObjectId* outId) const {
    *outId = current_;
    return kStatusOk;
}

int EntityGroupIterator::EntityGroupIteratorOpen(int mode, ApiObject** outObject) {
    // Opens the current id, which is null before the first step and after a failed one. Write
    // access goes through its own opening function.
    if (mode == kOpenForWrite) return ObjectOpenForWrite(outObject, current_, kOpenForWrite, 0);
    return ObjectOpen(outObject, current_, mode, 0);
}

void EntityGroupIterator::EntityGroupIteratorDetach() {
    // The group pointer is cleared before the group is told. When the destructor of the group or
    // of the iterator calls this, a later call finds null and does nothing.
    EntityGroupImpl* group = group_;
    group_ = nullptr;
    if (group) group->EntityGroupReleaseIterator(this);
}

// ---- The group: construction ------------------------------------------------------------------------

EntityGroupImpl::EntityGroupImpl(ApiObject* publicObject) : GroupImplInterface(publicObject) {
    memberReactor_ = new EntityGroupMemberReactor();
    state_ = static_cast<EntityGroupState*>(MemAllocZeroed(sizeof(EntityGroupState)));
    // Takes the collection for the iterators from the shared object of a registered service entry,
    // if there is one of the right kind, and makes a new one otherwise.
    ServiceEntry* service = ServiceEntryFind(kModelServiceDirectoryName, kDictionaryServiceEntryName);
    iterators_ = service ? KindCast<ListCollection>(service->SharedObject()) : nullptr;
    if (!iterators_) iterators_ = ListCollectionNew();
    if (!memberReactor_ || !state_ || !iterators_)
        entity_group_detail::GroupFatal(__LINE__, kStatusOutOfMemory);
    // Members hold the address of memberReactor_ and iterators that of the group, so the object
    // must stay in memory as long as it exists.
    SetFlags(Flags() & ~kDbFlagPageable);
}

EntityGroupImpl::~EntityGroupImpl() {
    // Iterators live on as detached ones.
    std::vector<EntityGroupIteratorBase*> live;
    // The iterators are gathered in a vector first, because detaching one takes it off the very
    // list that is being walked.
    for (ListNode* n = iterators_->List()->First(); n; n = n->next) {
        if (auto* it = static_cast<EntityGroupIteratorBase*>(n->value)) live.push_back(it);
    }
    // Emptied before the iterators are detached. EntityGroupReleaseIterator then finds nothing to
    // remove, but it still needs the collection, so the delete comes after the loop.
    iterators_->RemoveAll();
    for (EntityGroupIteratorBase* it : live) it->EntityGroupIteratorDetach();
    delete iterators_;
    iterators_ = nullptr;
    // The reactor leaves every member that is still there. Members already gone (the database being
    // destroyed deletes its objects one by one) are not opened.
    RefListIterator it;
    ObjectIteratorInit(&it, &memberRefs_);
    // Walks the references, not the items, so no handle has to be looked up in a database that may
    // be going.
    for (ObjectIteratorStart(&it); !ObjectIteratorDone(&it); ObjectIteratorNext(&it)) {
        ObjectId id = kNullObjectId;
        int kind = 0;
        if (ObjectIteratorGet(&it, &id, &kind) != kStatusOk || !entity_group_detail::IdIsResident(id))
            continue;
        ApiObject* member = nullptr;
        // Opened for notification, and a member that refuses is passed over: a destructor has no
        // way to report it.
        if (ObjectOpen(&member, id, kOpenForNotify, 1) != kStatusOk) continue;
        ApiObjectRemoveReactor(member, memberReactor_);
        ObjectClose(member);
    }
    // Comes after the loop above, since members keep the plain address of the reactor until it is
    // removed from them.
    delete memberReactor_;
    memberReactor_ = nullptr;
    // The list hangs from the state, so it has to go first.
    MemFree(state_->members);
    MemFree(state_);
    state_ = nullptr;
    ChunkListClear(&memberRefs_);
}

ClassDescriptor* EntityGroupImpl::ClassDesc() const {
    return GroupObjectImplClassDesc();
}

int EntityGroupImpl::GroupObjectOp(std::uintptr_t, std::uintptr_t) {
    // The writer is notified even though the operation itself is not available here.
    DbObjectNotifyWriter(this, 0, 0, kUndoKindSetter);
    return kStatusNotAvailable;
}

void EntityGroupImpl::AssertReadable() const {
    DbObjectAssertOpen(this);
}

ApiDatabase* EntityGroupImpl::HandleDatabase() const {
    // A group not yet in a database resolves its handles in the current one. The result can still
    // be null, which ItemId turns into kStatusNoDatabase.
    if (ApiDatabase* own = Database()) return own;
    return CurrentDatabaseWrapper();
}

int EntityGroupImpl::ItemId(const std::uint8_t* item, ObjectId* outId) const {
    ApiDatabase* database = HandleDatabase();
    if (!database) return kStatusNoDatabase;
    return ApiDatabaseIdFromHandle(database, outId, 0, EntityGroupItemHandle(item), 0);
}

// ---- State ------------------------------------------------------------------------------------------

int EntityGroupImpl::EntityGroupSetState(const EntityGroupState& next, int type, ByteBuffer** oldList) {
    // An alias of the live state, not a copy. It gives the old values until the new state is
    // installed further down; code after that point must not read it as the old state.
    EntityGroupState* old = state_;
    // Both counts take in erased items, so they can be larger than the two memberCount values.
    const std::uint32_t oldN = EntityGroupItemCount(old->members);
    const std::uint32_t newN = EntityGroupItemCount(next.members);
    // An object that is new or flagged for no undo gets no record of its own; it takes the plain
    // writer notice below.
    const bool exempt = (Flags() & (kDbFlagNoUndo | kDbFlagNew)) != 0;
    UndoSnapshotFiler* filer = nullptr;
    // Writes a record that holds just the change, where the plain notice is used for the other
    // cases. From here on, the layout has to match what EntityGroupUndoApply reads, field by
    // field.
    if (type != kGroupChangeNone && !exempt && DbObjectUndoEnabled(this)) {
        filer = DbObjectBeginPartialRecord(this, kUndoKindSetter);
    } else {
        DbObjectNotifyWriter(this, 0, 0, kUndoKindSetter);
    }
    if (filer) {
        // Members are recorded as ids, not handles. One that cannot be resolved is fatal, since a
        // record with a gap could not be replayed.
        auto writeId = [&](const std::uint8_t* item) {
            ObjectId id = kNullObjectId;
            if (const int status = ItemId(item, &id); status != kStatusOk)
                entity_group_detail::GroupFatal(__LINE__, status);
            filer->WriteHardPointerId(id);
        };
        // 64-bit: the record's class is its 32-bit class token.
        filer->WriteInt32(static_cast<std::int32_t>(ClassTokenOf(GroupObjectImplClassDesc())));
        // Read first by EntityGroupUndoApply, which picks the layout of the rest from it.
        filer->WriteInt32(type);
        const std::uint32_t common = std::min(oldN, newN);
        switch (type) {
            case kGroupChangeAdded:
                // The number of ids that follow. With old items A and B, B erased, and new items
                // A, B and C, the live count goes from 1 to 3: the record holds 2, then B from the
                // first loop and C from the second.
                filer->WriteInt32(static_cast<std::int32_t>(next.memberCount - old->memberCount));
                for (std::uint32_t i = 0; i < common; ++i) {
                    const std::uint8_t* was = EntityGroupItemAt(old->members, i);
                    const std::uint8_t* now = EntityGroupItemAt(next.members, i);
                    if ((EntityGroupItemFlags(was) & kGroupItemErased) &&
                        !(EntityGroupItemFlags(now) & kGroupItemErased)) {
                        writeId(now);
                    }
                }
                for (std::uint32_t i = oldN; i < newN; ++i) writeId(EntityGroupItemAt(next.members, i));
                break;
            case kGroupChangeRemoved:
                // Removal here means newly marked as erased, with the item still in place, so
                // comparing the common positions finds them. The count is taken the other way
                // round to stay positive.
                filer->WriteInt32(static_cast<std::int32_t>(old->memberCount - next.memberCount));
                for (std::uint32_t i = 0; i < common; ++i) {
                    const std::uint8_t* was = EntityGroupItemAt(old->members, i);
                    const std::uint8_t* now = EntityGroupItemAt(next.members, i);
                    if (!(EntityGroupItemFlags(was) & kGroupItemErased) &&
                        (EntityGroupItemFlags(now) & kGroupItemErased)) {
                        writeId(now);
                    }
                }
                break;
            case kGroupChangeOrder:
                // Records the old order as a plain row of ids. Flags are left out, because the
                // replay takes whole items from the current list.
                filer->WriteInt32(static_cast<std::int32_t>(oldN));
                for (std::uint32_t i = 0; i < oldN; ++i) writeId(EntityGroupItemAt(old->members, i));
                break;
            case kGroupChangeDescription:
                filer->WriteString(old->description);
                break;
            case kGroupChangeFlags:
                filer->WriteInt16(static_cast<std::int16_t>(old->copyFlag));
                break;
            case kGroupChangeReset:
                // The whole old state, so that the reset can be taken back.
                filer->WriteInt32(static_cast<std::int32_t>(old->flags));
                filer->WriteInt32(static_cast<std::int32_t>(old->memberCount));
                filer->WriteInt16(static_cast<std::int16_t>(old->copyFlag));
                filer->WriteString(old->description);
                filer->WriteInt32(static_cast<std::int32_t>(oldN));
                for (std::uint32_t i = 0; i < oldN; ++i) {
                    const std::uint8_t* item = EntityGroupItemAt(old->members, i);
                    writeId(item);
                    filer->WriteInt32(static_cast<std::int32_t>(EntityGroupItemFlags(item)));
                }
                break;
            default:
                break;
        }
        if (filer->Status() != kStatusOk) entity_group_detail::GroupFatal(__LINE__, filer->Status());
    }

    // A reset leaves the members that the new list does not hold.
    if (type == kGroupChangeReset) {
        // Done before the new state goes in, as EntityGroupDetachMember works from state_. Erased
        // items are skipped, and members that the new list also holds keep the reactor.
        for (std::uint32_t i = 0; i < oldN; ++i) {
            const std::uint8_t* item = EntityGroupItemAt(old->members, i);
            if (EntityGroupItemFlags(item) & kGroupItemErased) continue;
            if (entity_group_detail::FindHandle(next.members, EntityGroupItemHandle(item)) >= 0) continue;
            EntityGroupDetachMember(item);
        }
    }

    // Install the new state; the old list goes to the caller.
    ByteBuffer* oldMembers = state_->members;
    // The fields are copied one by one, so state_ keeps its address and pointers from State()
    // remain good.
    state_->flags = next.flags;
    state_->memberCount = next.memberCount;
    state_->copyFlag = next.copyFlag;
    // Skipped when the caller passes the group's own state, where source and target of the copy
    // would be the same memory.
    if (&next != state_) entity_group_detail::CopyDescription(state_->description, next.description);
    state_->members = next.members;
    state_->groupId = next.groupId;
    // With a new list, the old one goes to the caller or is freed here. With the same list there
    // is nothing to give back, and the caller gets null, so that freeing the result cannot free
    // the live list.
    if (oldMembers != next.members) {
        if (oldList) {
            *oldList = oldMembers;
        } else {
            MemFree(oldMembers);
        }
    } else if (oldList) {
        *oldList = nullptr;
    }

    // Members added (or made live again) get the reactor.
    if (state_->memberCount > 0 && (type == kGroupChangeAdded || type == kGroupChangeReset)) {
        const std::uint32_t n = EntityGroupItemCount(state_->members);
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint8_t* item = EntityGroupItemAt(state_->members, i);
            if (EntityGroupItemFlags(item) & kGroupItemErased) continue;
            ObjectId id = kNullObjectId;
            // Members that cannot be resolved, or are erased or absent, are left without the
            // reactor. The test stands before the open because a failed open is fatal below.
            if (ItemId(item, &id) != kStatusOk || !entity_group_detail::IdIsLive(id)) continue;
            // The hook gets its chance before each open for write, as a refused open would end the
            // program.
            if (entity_group_detail::g_currentObjectRelease) entity_group_detail::g_currentObjectRelease();
            ApiObject* member = nullptr;
            if (const int status = ObjectOpenForWrite(&member, id, kOpenForWrite, 1); status != kStatusOk) {
                entity_group_detail::GroupFatal(__LINE__, status);
            }
            // One reactor serves all members and carries the group id, so the id has to be current
            // before it is attached.
            memberReactor_->groupId = state_->groupId;
            ApiObjectAddReactor(member, memberReactor_);
            entity_group_detail::CloseOrFatal(member);
        }
    }
    // Comes last, because it resolves the items of the newly installed list.
    if (const int status = RegenerateRefs(); status != kStatusOk)
        entity_group_detail::GroupFatal(__LINE__, status);
    return kStatusOk;
}

int EntityGroupImpl::RegenerateRefs() {
    // EntityGroupStateSplit delivers the flags with the references; they are of no use here and
    // are dropped.
    std::vector<std::uint32_t> flags;
    // A group outside every database has nothing to resolve its handles in: no references.
    if (!HandleDatabase()) {
        ChunkListClear(&memberRefs_);
        return kStatusOk;
    }
    return EntityGroupStateSplit(&memberRefs_, &flags);
}

// Empties the group through a recorded change, so undo can bring the members back. The first two
// arguments are ignored. The description ends up empty, as next starts zeroed.
int EntityGroupImpl::EntityGroupReset(std::uintptr_t, std::uintptr_t, std::int16_t value) {
    EntityGroupState next{};
    // Clears the lowest eight bits and keeps the others: 0x00010203 becomes 0x00010200.
    next.flags = state_->flags & ~0xFFu;
    next.members = entity_group_detail::NewList();
    next.memberCount = 0;
    next.copyFlag = static_cast<std::uint16_t>(value);
    next.groupId = state_->groupId;
    ByteBuffer* old = nullptr;
    const int status = EntityGroupSetState(next, kGroupChangeReset, &old);
    MemFree(old);
    return status;
}

int EntityGroupImpl::EntityGroupGetState(EntityGroupState* out) {
    // The caller gets a full copy with a list of its own, which it has to free. Changing it does
    // not touch the group.
    AssertReadable();
    *out = *state_;
    out->members = entity_group_detail::CopyList(state_->members);
    return kStatusOk;
}

void EntityGroupImpl::EntityGroupRecordOwnId() {
    // A group without a node has no id yet and records null; InsertItem tries again when it finds
    // null.
    state_->groupId = Node() ? ObjectIdFromNode(Node()) : kNullObjectId;
}

int EntityGroupImpl::EntityGroupSetDescription(const char* text) {
    DbObjectNotifyWriter(this, 0, 0, kUndoKindSetter);
    if (!text) text = "";
    // Too long a text is refused whole and the old description stays, instead of being cut as
    // CopyDescription would do. The limit counts bytes without the closing zero.
    if (std::strlen(text) > kGroupDescriptionMax) return kStatusNameTooLong;
    entity_group_detail::CopyDescription(state_->description, text);
    return kStatusOk;
}

const char* EntityGroupImpl::EntityGroupGetDescription() {
    AssertReadable();
    // Points into the live state: the text changes with the next description set and is gone when
    // the group is destroyed.
    return state_->description;
}

int EntityGroupImpl::EntityGroupSetFlags(std::int16_t value) {
    DbObjectNotifyWriter(this, 0, 0, kUndoKindSetter);
    // Sets copyFlag, not the field called flags, which goes unchanged. EntityGroupGetFlags reads
    // the same one back.
    state_->copyFlag = static_cast<std::uint16_t>(value);
    return kStatusOk;
}

std::int16_t EntityGroupImpl::EntityGroupGetFlags() {
    AssertReadable();
    return static_cast<std::int16_t>(state_->copyFlag);
}

// ---- Iterators --------------------------------------------------------------------------------------

EntityGroupIterator* EntityGroupImpl::EntityGroupNewIterator() {
    auto* it = new EntityGroupIterator(this);
    if (!it) return nullptr;
    // Registered so that the destructor can detach it. The caller owns the iterator and deletes
    // it.
    iterators_->Add(it);
    return it;
}

void EntityGroupImpl::EntityGroupReleaseIterator(EntityGroupIteratorBase* iterator) {
    // The collection is null once the destructor has deleted it.
    if (iterators_) iterators_->Remove(iterator);
}

// ---- List edits -------------------------------------------------------------------------------------

int EntityGroupImpl::EntityGroupReverse() {
    DbObjectNotifyWriter(this, 0, 0, kUndoKindSetter);
    ByteBuffer* reversed = entity_group_detail::NewList();
    // Counts n down to 1 and uses n - 1, since an unsigned index cannot drop below 0 to end the
    // loop. Items are copied whole, so A, B, C becomes C, B, A with the erased flags still on
    // their members.
    for (std::uint32_t n = EntityGroupItemCount(state_->members); n > 0; --n) {
        ByteBufferAppend(&reversed, EntityGroupItemAt(state_->members, n - 1), kGroupItemSize);
    }
    MemFree(state_->members);
    state_->members = reversed;
    // The references must be in item order, because EntityGroupReactorRemoved pairs the two by
    // position.
    if (const int status = RegenerateRefs(); status != kStatusOk)
        entity_group_detail::GroupFatal(__LINE__, status);
    return kStatusOk;
}

int EntityGroupImpl::EntityGroupClear() {
    DbObjectNotifyWriter(this, 0, 0, kUndoKindSetter);
    const std::uint32_t n = EntityGroupItemCount(state_->members);
    for (std::uint32_t i = 0; i < n; ++i) {
        if (const int status = EntityGroupDetachMember(EntityGroupItemAt(state_->members, i));
            status != kStatusOk) {
            return status;
        }
    }
    // Freed after the loop, as EntityGroupDetachMember finds the member through the handle in the
    // item.
    MemFree(state_->members);
    state_->members = entity_group_detail::NewList();
    state_->memberCount = 0;
    ChunkListClear(&memberRefs_);
    return kStatusOk;
}

// Live members, not items: a list of A, B and C with B erased counts 2.
std::uint32_t EntityGroupImpl::EntityGroupCount() {
    AssertReadable();
    return state_->memberCount;
}

int EntityGroupImpl::EntityGroupAppend(ObjectId entity) {
    return InsertItem(entity, 0, 0, 0);
}

int EntityGroupImpl::EntityGroupPrepend(ObjectId entity) {
    return InsertItem(entity, 1, 0, 0);
}

// The index is a position in the item list, erased items included, so it can differ from the
// position among the live members. An index equal to the item count appends.
int EntityGroupImpl::EntityGroupInsertAt(ObjectId entity, std::int32_t index, int after) {
    return InsertItem(entity, 2, index, after);
}

// where: 0 append, 1 prepend, 2 at the index.
int EntityGroupImpl::InsertItem(ObjectId entity, int where, std::int32_t index, int after) {
    DbObjectNotifyWriter(this, 0, 0, kUndoKindSetter);
    std::int32_t found = -1;
    int status = EntityGroupFind(entity, &found);
    // Finding the entity is the failure here, since a member may stand in the list once.
    if (status == kStatusOk) return kStatusAlreadyHasId;
    // An index out of range means that the entity opened but is not in the list, which is what an
    // insertion needs. Other statuses are real failures.
    if (status != kStatusIndexOutOfRange) return status;
    const std::uint32_t count = EntityGroupItemCount(state_->members);
    if (where == 2) {
        if (index < 0 || static_cast<std::uint32_t>(index) > count) return kStatusIndexOutOfRange;
        // There is no item to stand before or after at this index, so it becomes an append,
        // whatever the value of after.
        if (static_cast<std::uint32_t>(index) == count) where = 0;
    }
    ApiObject* object = nullptr;
    // Stays open until the reactor has been added. The returns above come before it, so none of
    // them has to close it.
    status = ObjectOpen(&object, entity, kOpenForRead, 1);
    if (status != kStatusOk) return status;
    std::uint8_t item[kGroupItemSize];
    EntityGroupItemMake(item, entity_group_detail::HandleOf(object), 0);

    ByteBuffer* source = state_->members;
    ByteBuffer* next = entity_group_detail::NewList();
    if (where == 0) {
        // count - 1 is the last index. For an empty list this is -1, which copies nothing, and the
        // new item stands alone.
        ByteBufferCopyFirst(source, &next, static_cast<std::int32_t>(count) - 1);
        ByteBufferAppend(&next, item, kGroupItemSize);
    } else {
        // The items before the new one, the new one, then the rest from the read position.
        const std::int32_t last = where == 1 ? -1 : (after ? index : index - 1);
        // For A, B, C and index 1: with after 0, last is 0 and the result is A, new, B, C; with
        // after 1, last is 1 and the result is A, B, new, C. A prepend has -1 and copies nothing
        // ahead of the new item.
        ByteBufferCopyFirst(source, &next, last);
        ByteBufferAppend(&next, item, kGroupItemSize);
        if (source) {
            // Sets the read position to the item behind last. For a prepend last + 1 is 0, so
            // reading starts right after the header and the whole list follows.
            ByteBufferSetReadOffset(
                source, kByteBufferHeaderSize + static_cast<std::uint32_t>(last + 1) * kGroupItemSize);
            ByteBufferCopyRest(source, &next);
        }
    }
    // Freed after both parts were copied out of it.
    MemFree(source);
    state_->members = next;
    ++state_->memberCount;
    // A group filled before it had an id records it now; the reactor takes it from the state on
    // the next line and needs it to find the group.
    if (state_->groupId == kNullObjectId) EntityGroupRecordOwnId();
    memberReactor_->groupId = state_->groupId;
    ApiObjectAddReactor(object, memberReactor_);
    entity_group_detail::CloseOrFatal(object);
    if (const int regenerated = RegenerateRefs(); regenerated != kStatusOk)
        entity_group_detail::GroupFatal(__LINE__, regenerated);
    return kStatusOk;
}

int EntityGroupImpl::EntityGroupRemove(ObjectId entity) {
    DbObjectNotifyWriter(this, 0, 0, kUndoKindSetter);
    std::int32_t found = -1;
    // Finds the item by handle. An entity that is not a member comes back as
    // kStatusIndexOutOfRange.
    int status = EntityGroupFind(entity, &found);
    if (status != kStatusOk) return status;
    ApiObject* object = nullptr;
    status = ObjectOpen(&object, entity, kOpenForRead, 1);
    if (status != kStatusOk) return status;
    // Kept aside, because the list it comes from is freed before the flags are tested and the
    // member is detached.
    std::uint8_t removed[kGroupItemSize];
    std::memcpy(removed, EntityGroupItemAt(state_->members, static_cast<std::uint32_t>(found)),
                kGroupItemSize);
    ByteBuffer* next = entity_group_detail::NewList();
    // Copies the items before the found one. For A, B, C and found = 1 that is A; the read offset
    // is then put at item 2, so C follows. With found = 0 the first copy gets -1 and takes
    // nothing.
    ByteBufferCopyFirst(state_->members, &next, found - 1);
    ByteBufferSetReadOffset(state_->members,
                            kByteBufferHeaderSize + static_cast<std::uint32_t>(found + 1) * kGroupItemSize);
    ByteBufferCopyRest(state_->members, &next);
    MemFree(state_->members);
    state_->members = next;
    // An erased item was not counted.
    if ((EntityGroupItemFlags(removed) & kGroupItemErased) == 0 && state_->memberCount > 0)
        --state_->memberCount;
    // Closed first, because EntityGroupDetachMember opens the same entity itself.
    entity_group_detail::CloseOrFatal(object);
    if (const int regenerated = RegenerateRefs(); regenerated != kStatusOk)
        entity_group_detail::GroupFatal(__LINE__, regenerated);
    return EntityGroupDetachMember(removed);
}

int EntityGroupImpl::EntityGroupFind(ObjectId entity, std::int32_t* outIndex) {
    ApiObject* object = nullptr;
    // The entity is opened just to get its handle, as the list stores handles and not ids.
    const int status = ObjectOpen(&object, entity, kOpenForRead, 1);
    if (status != kStatusOk) return status;
    const Handle64 handle = entity_group_detail::HandleOf(object);
    entity_group_detail::CloseOrFatal(object);
    // Gives a position in the item list, with erased items both counted and found.
    const std::int32_t index = entity_group_detail::FindHandle(state_->members, handle);
    if (index < 0) return kStatusIndexOutOfRange;
    *outIndex = index;
    return kStatusOk;
}

// Takes the reactor off one member and leaves the item list and the count alone; callers edit
// those themselves.
int EntityGroupImpl::EntityGroupDetachMember(const std::uint8_t* item) {
    ObjectId id = kNullObjectId;
    int status = ItemId(item, &id);
    if (status != kStatusOk) return status;
    ApiObject* object = nullptr;
    status = ObjectOpen(&object, id, kOpenForRead, 1);
    if (status != kStatusOk) return status;
    memberReactor_->groupId = state_->groupId;
    ApiObjectRemoveReactor(object, memberReactor_);
    entity_group_detail::CloseOrFatal(object);
    return kStatusOk;
}

// ---- Operations on all members ----------------------------------------------------------------------

int EntityGroupImpl::OnAllMembers(int (*set)(ApiEntity* entity, const void* value), const void* value) {
    // Walks a copy of the list, so a setter that causes changes in the group does not upset the
    // loop.
    EntityGroupIterator* it = EntityGroupNewIterator();
    if (!it) return kStatusOutOfMemory;
    int result = kStatusOk;
    while (it->EntityGroupIteratorHasMore()) {
        // A step can fail for one handle that does not resolve. The item is used up all the same,
        // so continuing moves on and the loop comes to its end.
        if (!it->EntityGroupIteratorStep()) continue;
        ApiObject* member = nullptr;
        // Members that do not open for write, such as erased ones or ones open elsewhere, are
        // passed over without an error.
        if (it->EntityGroupIteratorOpen(kOpenForWrite, &member) != kStatusOk) continue;
        int status = kStatusOk;
        // Members that are not entities are opened and closed unchanged.
        if (auto* entity = KindCast<ApiEntity>(member)) status = set(entity, value);
        entity_group_detail::CloseOrFatal(member);
        // The first failing setter ends the walk. Members handled before it keep their new value,
        // as nothing is rolled back.
        if (status != kStatusOk) {
            result = status;
            break;
        }
    }
    // Leaving the loop does not detach the iterator; its destructor takes it off the group's
    // collection.
    delete it;
    return result;
}

// The address of the parameter is enough, because OnAllMembers is finished with it before this
// returns.
int EntityGroupImpl::EntityGroupSetColor(int index) {
    return OnAllMembers(&entity_group_detail::SetColorIndex, &index);
}
int EntityGroupImpl::EntityGroupSetColorValue(const ColorValue& color) {
    return OnAllMembers(&entity_group_detail::SetColorValue, &color);
}
int EntityGroupImpl::EntityGroupSetLayerName(const char* name) {
    return OnAllMembers(&entity_group_detail::SetLayerName, name);
}
int EntityGroupImpl::EntityGroupSetLayerId(ObjectId layer) {
    return OnAllMembers(&entity_group_detail::SetLayerId, &layer);
}
int EntityGroupImpl::EntityGroupSetLinetypeName(const char* name) {
    return OnAllMembers(&entity_group_detail::SetLinetypeName, name);
}
int EntityGroupImpl::EntityGroupSetLinetypeId(ObjectId linetype) {
    return OnAllMembers(&entity_group_detail::SetLinetypeId, &linetype);
}
int EntityGroupImpl::EntityGroupSetLinetypeScale(double scale) {
    return OnAllMembers(&entity_group_detail::SetLinetypeScale, &scale);
}
int EntityGroupImpl::EntityGroupSetVisibility(int visibility) {
    return OnAllMembers(&entity_group_detail::SetVisibility, &visibility);
}

int EntityGroupImpl::EntityGroupHighlight(int flag) {
    EntityGroupIterator* it = EntityGroupNewIterator();
    if (!it) return kStatusOutOfMemory;
    int result = kStatusOk;
    while (it->EntityGroupIteratorHasMore()) {
        if (!it->EntityGroupIteratorStep()) continue;
        ApiObject* member = nullptr;
        result = it->EntityGroupIteratorOpen(kOpenForRead, &member);
        if (result != kStatusOk) continue;
        ObjectId id = kNullObjectId;
        it->EntityGroupIteratorId(&id);
        // The open was a test that the member can be reached. It is closed before the hook runs,
        // and the hook gets the id.
        entity_group_detail::CloseOrFatal(member);
        if (entity_group_detail::g_redrawEntity)
            entity_group_detail::g_redrawEntity(id, flag ? kGroupRedrawHighlight : kGroupRedrawUnhighlight);
    }
    delete it;
    return result;
}

// ---- Split, build, attach ---------------------------------------------------------------------------

int EntityGroupImpl::EntityGroupStateSplit(RefList* refs, std::vector<std::uint32_t>* flags) {
    // Turns the item list into two lists in step: references[i] and flags[i] belong to item i.
    // Erased items are included, so readers of the result test the flags. After a failure both
    // lists hold just the part done so far.
    ChunkListClear(refs);
    flags->clear();
    const std::uint32_t n = EntityGroupItemCount(state_->members);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint8_t* item = EntityGroupItemAt(state_->members, i);
        ObjectId id = kNullObjectId;
        if (const int status = ItemId(item, &id); status != kStatusOk) return status;
        if (const int status = RefListAppend(refs, id, kRefHardPointer); status != kStatusOk) return status;
        flags->push_back(EntityGroupItemFlags(item));
    }
    return kStatusOk;
}

int EntityGroupImpl::EntityGroupStateBuild(ObjectId ownId, const RefList* refs,
                                           const std::vector<std::uint32_t>& flags, const char* description,
                                           std::int16_t first, std::int16_t second) {
    // The opposite of EntityGroupStateSplit: packs references and flags into a new item list. The
    // state is replaced once the whole list stands, so an id without a node leaves the old members
    // in place.
    ByteBuffer* list = entity_group_detail::NewList();
    std::uint32_t live = 0;
    RefListIterator it;
    ObjectIteratorInit(&it, refs);
    std::size_t i = 0;
    for (ObjectIteratorStart(&it); !ObjectIteratorDone(&it); ObjectIteratorNext(&it), ++i) {
        ObjectId id = kNullObjectId;
        int kind = 0;
        ObjectIteratorGet(&it, &id, &kind);
        const HandleNode* node = ObjectIdToNode(id);
        if (!node) {
            MemFree(list);
            return kStatusHandleNotFound;
        }
        // A missing flag counts as 0, a live member. A shorter flag list is therefore allowed.
        const std::uint32_t itemFlags = i < flags.size() ? flags[i] : 0;
        std::uint8_t item[kGroupItemSize];
        EntityGroupItemMake(item, HandleNodeHandle(node), itemFlags);
        ByteBufferAppend(&list, item, kGroupItemSize);
        // The live count is taken from the flags, so it agrees with the list whatever the caller
        // believed.
        if ((itemFlags & kGroupItemErased) == 0) ++live;
    }
    MemFree(state_->members);
    state_->members = list;
    state_->memberCount = live;
    // The upper 16 bits stay and the lower 16 come from first: 0x00050001 with first = 3 gives
    // 0x00050003. The cast to unsigned keeps a negative value from spreading into the upper half.
    state_->flags = (state_->flags & 0xFFFF0000u) | static_cast<std::uint16_t>(first);
    state_->copyFlag = static_cast<std::uint16_t>(second);
    entity_group_detail::CopyDescription(state_->description, description);
    // Neither reactors nor memberRefs_ are touched here; callers see to them with
    // EntityGroupAttachAll and AdoptRefs.
    state_->groupId = ownId;
    return kStatusOk;
}

int EntityGroupImpl::EntityGroupAttachAll(const RefList* refs, const std::vector<std::uint32_t>& flags,
                                          int attach) {
    // Opens the members in order and puts the reactor on or takes it off. It stops at the first
    // member that does not open, with the earlier ones already done.
    RefListIterator it;
    ObjectIteratorInit(&it, refs);
    std::size_t i = 0;
    for (ObjectIteratorStart(&it); !ObjectIteratorDone(&it); ObjectIteratorNext(&it), ++i) {
        ObjectId id = kNullObjectId;
        int kind = 0;
        ObjectIteratorGet(&it, &id, &kind);
        ApiObject* member = nullptr;
        // A member that does not open (a damaged file) is the caller's failure, not a fatal one.
        if (const int status = ObjectOpenForWrite(&member, id, kOpenForWrite, 1); status != kStatusOk)
            return status;
        memberReactor_->groupId = state_->groupId;
        const std::uint32_t itemFlags = i < flags.size() ? flags[i] : 0;
        // An erased member goes to the other branch even when attaching, so it ends without the
        // reactor.
        if (attach && (itemFlags & kGroupItemErased) == 0) {
            ApiObjectAddReactor(member, memberReactor_);
        } else {
            ApiObjectRemoveReactor(member, memberReactor_);
        }
        entity_group_detail::CloseOrFatal(member);
    }
    return kStatusOk;
}

// ---- Erase ------------------------------------------------------------------------------------------

void EntityGroupImpl::AdoptRefs(RefList* refs) {
    // Members of the old list that the new one does not hold lose the reactor.
    RefListIterator old;
    // memberRefs_ still holds the old members here, so this has to run before anything regenerates
    // the references.
    ObjectIteratorInit(&old, &memberRefs_);
    for (ObjectIteratorStart(&old); !ObjectIteratorDone(&old); ObjectIteratorNext(&old)) {
        ObjectId id = kNullObjectId;
        int kind = 0;
        if (ObjectIteratorGet(&old, &id, &kind) != kStatusOk || !entity_group_detail::IdIsResident(id))
            continue;
        // A plain search through the new list for each old member, so the work grows with the
        // product of the two sizes.
        bool kept = false;
        RefListIterator now;
        ObjectIteratorInit(&now, refs);
        for (ObjectIteratorStart(&now); !kept && !ObjectIteratorDone(&now); ObjectIteratorNext(&now)) {
            ObjectId have = kNullObjectId;
            ObjectIteratorGet(&now, &have, &kind);
            kept = have == id;
        }
        if (kept) continue;
        ApiObject* member = nullptr;
        if (ObjectOpen(&member, id, kOpenForRead, 1) != kStatusOk) continue;
        ApiObjectRemoveReactor(member, memberReactor_);
        entity_group_detail::CloseOrFatal(member);
    }
    // The group takes the new list over and the old references, now in the caller's list, are
    // cleared. The caller ends up with an empty list.
    RefListSwap(&memberRefs_, refs);
    ChunkListClear(refs);
}

int EntityGroupImpl::UndoReplay(UndoSnapshotFiler* filer) {
    // The replay restores the erase state without the erase hook: the reactor follows it here.
    const int wasErased = IsErased();
    const int status = DbObjectImpl::UndoReplay(filer);
    const int isErased = IsErased();
    // Acts just when the replay really changed the erase state. The members are split from the
    // state as it stands after the replay.
    if (isErased != wasErased && state_->memberCount > 0) {
        RefList refs;
        std::vector<std::uint32_t> flags;
        if (EntityGroupStateSplit(&refs, &flags) == kStatusOk)
            EntityGroupAttachAll(&refs, flags, isErased ? 0 : 1);
    }
    return status;
}

int EntityGroupImpl::Erase(int flag) {
    DbObjectNotifyWriter(this, 0, 0, kUndoKindSetter);
    // The base class goes first: if it refuses, the members keep their reactors as they were.
    if (const int status = DbObjectImpl::Erase(flag); status != kStatusOk) return status;
    // Without live members there is no reactor to move.
    if (state_->memberCount < 1) return kStatusOk;
    RefList refs;
    std::vector<std::uint32_t> flags;
    if (const int status = EntityGroupStateSplit(&refs, &flags); status != kStatusOk) return status;
    // Erasing detaches from every member; unerasing attaches to the live ones.
    return EntityGroupAttachAll(&refs, flags, flag ? 0 : 1);
}

// ---- Binary filing ----------------------------------------------------------------------------------

int EntityGroupImpl::WriteBinary(FilerBase* filer) {
    AssertReadable();
    // The order from here on is description, two 16-bit values, member count and members.
    // ReadBinary takes them in the same order, and the kind of filer decides on both sides whether
    // flags go with the members.
    if (DbObjectWriteHeader(this, filer) != kStatusOk) return filer->Status();
    RefList refs;
    std::vector<std::uint32_t> flags;
    if (const int status = EntityGroupStateSplit(&refs, &flags); status != kStatusOk) return status;
    filer->WriteString(state_->description);
    filer->WriteInt16(static_cast<std::int16_t>(state_->flags & 0xFFFFu));
    filer->WriteInt16(static_cast<std::int16_t>(state_->copyFlag));
    const FilerKind kind = filer->Kind();
    // Undo and full-state filers get the erased items and their flags as well, so that the list
    // comes back item for item. Other filers get the live members alone.
    const bool everything = kind == kFilerKindUndoSnapshot || kind == kFilerKindFullState;
    if (membersFromSource_ && !everything) {
        // A copy not translated yet: the source's members, as the translation is to map them.
        filer->WriteInt32(static_cast<std::int32_t>(RefListCount(&memberRefs_)));
        RefListIterator source;
        ObjectIteratorInit(&source, &memberRefs_);
        for (ObjectIteratorStart(&source); !ObjectIteratorDone(&source); ObjectIteratorNext(&source)) {
            ObjectId id = kNullObjectId;
            int refKind = 0;
            ObjectIteratorGet(&source, &id, &refKind);
            filer->WriteHardPointerId(id);
        }
        return filer->Status();
    }
    RefListIterator it;
    ObjectIteratorInit(&it, &refs);
    ObjectIteratorStart(&it);
    if (everything) {
        // The number of items, erased ones included, since each of them is written below.
        filer->WriteInt32(static_cast<std::int32_t>(flags.size()));
        for (std::size_t i = 0; i < flags.size(); ++i, ObjectIteratorNext(&it)) {
            ObjectId id = kNullObjectId;
            int refKind = 0;
            ObjectIteratorGet(&it, &id, &refKind);
            filer->WriteHardPointerId(id);
            // Flags are cut to 16 bits here; ReadBinary reads the same width.
            filer->WriteInt16(static_cast<std::int16_t>(flags[i]));
        }
    } else {
        // The live count has to equal the number of items that pass the test below, as the reader
        // takes exactly that many ids.
        filer->WriteInt32(static_cast<std::int32_t>(state_->memberCount));
        for (std::size_t i = 0; i < flags.size(); ++i, ObjectIteratorNext(&it)) {
            // Continuing still runs the loop header, so the iterator moves along with i and the
            // two stay paired.
            if (flags[i] & kGroupItemErased) continue;
            ObjectId id = kNullObjectId;
            int refKind = 0;
            ObjectIteratorGet(&it, &id, &refKind);
            filer->WriteHardPointerId(id);
        }
    }
    return filer->Status();
}

int EntityGroupImpl::ReadBinary(FilerBase* filer) {
    DbObjectNotifyWriter(this, 0, 0, kUndoKindSetter);
    if (DbObjectReadHeader(this, filer) != kStatusOk) return filer->Status();
    char* description = nullptr;
    std::int16_t first = 0;
    std::int16_t second = 0;
    std::int32_t count = 0;
    // The filer allocates the text; the paths out of this method free it.
    filer->ReadString(&description);
    filer->ReadInt16(&first);
    filer->ReadInt16(&second);
    // Read into a list of its own: a failure leaves the group as it was.
    RefList refs;
    filer->ReadInt32(&count);
    // A negative count is reported as bad input through the filer, so the failure path below
    // handles it like the other read errors.
    if (filer->Status() == kStatusOk && count < 0) filer->SetStatus(kStatusUnexpectedGroupCode);
    const FilerKind kind = filer->Kind();
    const bool everything = kind == kFilerKindUndoSnapshot || kind == kFilerKindFullState;
    std::vector<std::uint32_t> flags;
    bool fromSource = false;
    for (std::int32_t i = 0; i < count && filer->Status() == kStatusOk; ++i) {
        ObjectId id = kNullObjectId;
        std::int16_t itemFlags = 0;
        filer->ReadHardPointerId(&id);
        if (everything) filer->ReadInt16(&itemFlags);
        if (filer->Status() != kStatusOk) break;
        // A null id stands for no member and is left out. For undo and full-state filers it stays,
        // as the list must come back item for item.
        if (!everything && id == kNullObjectId) continue;
        // A member of another drawing: a copy's member not copied with it is left out once translated.
        const HandleNode* memberNode = ObjectIdToNode(id);
        const ApiDatabase* memberDatabase = memberNode ? HandleNodeDatabase(memberNode) : nullptr;
        if (!everything && memberDatabase != HandleDatabase()) {
            // A member from another database is dropped, unless it comes through a memory filer;
            // then the data is a copy whose ids are still to be translated.
            if (kind != kFilerKindMemory) continue;
            fromSource = true;
        }
        if (const int status = RefListAppend(&refs, id, kRefHardPointer); status != kStatusOk) {
            filer->SetStatus(status);
            break;
        }
        // Goes through the unsigned type, so that a set top bit does not fill the upper half of
        // the 32-bit flags.
        flags.push_back(static_cast<std::uint16_t>(itemFlags));
    }
    if (filer->Status() != kStatusOk) {
        MemFree(description);
        return filer->Status();
    }
    const ObjectId ownId = Node() ? ObjectIdFromNode(Node()) : kNullObjectId;
    // Set before the members are attached, because EntityGroupAttachAll copies it into the
    // reactor.
    state_->groupId = ownId;
    if (fromSource) {
        // A copy into another drawing keeps the source's members aside until its ids are translated:
        // neither a reactor on the source's objects nor a handle the copy's drawing does not know.
        RefList none;
        // Builds an empty member list with the description and the two values. The source's ids go
        // to memberRefs_ below, where WriteBinary picks them up.
        const int built = EntityGroupStateBuild(ownId, &none, {}, description, first, second);
        MemFree(description);
        if (built != kStatusOk) return built;
        RefListSwap(&memberRefs_, &refs);
        ChunkListClear(&refs);
        membersFromSource_ = true;
        return filer->Status();
    }
    // The references still name the source's objects, on which no reactor of this group was put.
    // Cleared here, they do not reach AdoptRefs as former members.
    if (membersFromSource_) ChunkListClear(&memberRefs_);
    membersFromSource_ = false;
    // Attach, then build, then adopt. AdoptRefs comes last because it compares the new members
    // with the old references and then replaces them.
    int status = EntityGroupAttachAll(&refs, flags, 1);
    if (status == kStatusOk) status = EntityGroupStateBuild(ownId, &refs, flags, description, first, second);
    if (status == kStatusOk) AdoptRefs(&refs);
    MemFree(description);
    return status != kStatusOk ? status : filer->Status();
}

// ---- Tagged filing ----------------------------------------------------------------------------------

int EntityGroupImpl::WriteGroupCodes(FilerStub* filer) {
    AssertReadable();
    if (DbObjectWriteHeaderCodes(this, filer) != kStatusOk) return filer->Status();
    filer->WriteGroupText(kGroupCodeSubclass, kGroupSubclassMarker);
    RefList refs;
    std::vector<std::uint32_t> flags;
    if (const int status = EntityGroupStateSplit(&refs, &flags); status != kStatusOk) return status;
    // The description, the two values and then the live members. ReadGroupCodes tells them apart
    // by code, so their order does not matter to it, except that it sets the order of the members.
    filer->WriteGroupText(kGroupCodeDescription, state_->description);
    filer->WriteGroupInt16(kGroupCodeFirstValue, static_cast<std::int16_t>(state_->flags & 0xFFFFu));
    filer->WriteGroupInt16(kGroupCodeSecondValue, static_cast<std::int16_t>(state_->copyFlag));
    RefListIterator it;
    ObjectIteratorInit(&it, &refs);
    ObjectIteratorStart(&it);
    for (std::size_t i = 0; i < flags.size(); ++i, ObjectIteratorNext(&it)) {
        // The flags themselves have no group code, so an erased member is left out altogether.
        if (flags[i] & kGroupItemErased) continue;
        ObjectId id = kNullObjectId;
        int kind = 0;
        ObjectIteratorGet(&it, &id, &kind);
        filer->WriteGroupId(kGroupCodeMember, &id);
    }
    return filer->Status();
}

int EntityGroupImpl::ReadGroupCodes(FilerStub* filer) {
    DbObjectNotifyWriter(this, 0, 0, kUndoKindSetter);
    if (DbObjectReadHeaderCodes(this, filer) != kStatusOk) return filer->Status();
    if (!GroupCodeSubclassAccept(filer, kGroupSubclassMarker)) return filer->Status();

    // Read into a list of its own, so that input without items leaves the group as it was.
    RefList refs;
    // The present values are the defaults, so input that lacks one of the codes leaves that value
    // unchanged.
    std::int16_t first = static_cast<std::int16_t>(state_->flags & 0xFFFFu);
    std::int16_t second = static_cast<std::int16_t>(state_->copyFlag);
    char* description = nullptr;
    int items = 0;
    int ended = kStatusOk;
    for (;;) {
        TypedValueNode item{};
        ended = filer->ReadNext(&item);
        if (ended != kStatusOk || item.item.code == kNoGroupCode) break;
        switch (item.item.code) {
            case kGroupCodeFirstValue:
                first = item.item.value.int16;
                break;
            case kGroupCodeSecondValue:
                second = item.item.value.int16;
                break;
            case kGroupCodeDescription: {
                const char* text = item.item.value.text ? item.item.value.text : "";
                const std::size_t n = std::min(std::strlen(text), kGroupDescriptionMax);
                // The description may occur more than once; the last one stands and the earlier
                // copy is freed.
                MemFree(description);
                description = static_cast<char*>(MemAlloc(n + 1));
                if (!description) entity_group_detail::GroupFatal(__LINE__, kStatusOutOfMemory);
                std::memcpy(description, text, n);
                description[n] = '\0';
                break;
            }
            case kGroupCodeMember:
                if (const int status = RefListAppend(&refs, item.item.value.id, kRefHardPointer);
                    status != kStatusOk) {
                    MemFree(description);
                    return status;
                }
                break;
            default:
                // Not a group code: it belongs to whoever reads on.
                filer->PushBack();
                // This break leaves just the switch. Changing ended is what makes the test behind
                // the switch leave the loop, before the item is counted.
                ended = kStatusEndOfData;
                break;
        }
        if (ended != kStatusOk) break;
        // Counts items accepted, not members: a section with nothing but a description has one.
        ++items;
    }
    // The section ends at its end (41, or the end of the items); any other failure is an input error.
    if (ended == kStatusOk || ended == kStatusEndOfData) {
        // A group code filer is judged by its status word, where the end of the data is no error;
        // other filers by their plain status.
        if (GroupCodeFiler* reader = KindCast<GroupCodeFiler>(filer)) {
            if (reader->StatusWord() != kStatusOk && reader->StatusWord() != kStatusEndOfData)
                ended = kStatusIoError;
        } else if (filer->Status() != kStatusOk) {
            ended = kStatusIoError;
        }
    } else {
        ended = kStatusIoError;
    }
    if (ended == kStatusIoError) {
        MemFree(description);
        return kStatusIoError;
    }
    // An empty section leaves a group that is already in a database as it was. Without a node it
    // goes on and builds an empty group.
    if (items == 0 && Node()) {
        MemFree(description);
        return kStatusOk;
    }

    ObjectId ownId = kNullObjectId;
    if (Node()) {
        ownId = ObjectIdFromNode(Node());
    } else if (GroupCodeFiler* reader = KindCast<GroupCodeFiler>(filer)) {
        // Without a node the group has no id of its own yet, so it is found from the handle the
        // reader holds. Without it the reactor could not lead back to the group.
        ApiDatabase* database = CurrentDatabaseWrapper();
        const int status =
            database ? ApiDatabaseIdFromHandle(database, &ownId, 0, reader->Handle(), 0) : kStatusNoDatabase;
        if (status != kStatusOk) {
            ErrorLogf(EntityGroupMessageText(kGroupMsgNoHandle), description ? description : "");
            ErrorLogf("\n");
            MemFree(description);
            return status;
        }
    }
    // Has to precede the attaching below, which copies it into the reactor.
    state_->groupId = ownId;
    // Erased members are not written in this form, so the members read count as live.
    const std::vector<std::uint32_t> flags(RefListCount(&refs), 0);
    if (const int status = EntityGroupAttachAll(&refs, flags, 1); status != kStatusOk) {
        MemFree(description);
        return status;
    }
    const char* text = description ? description : state_->description;
    char kept[kGroupDescriptionSize];
    // Copied to a local buffer, because text may point into the state's own description, which
    // EntityGroupStateBuild writes to. The buffer also outlives the freed text for the error
    // report.
    entity_group_detail::CopyDescription(kept, text);
    MemFree(description);
    if (const int status = EntityGroupStateBuild(ownId, &refs, flags, kept, first, second);
        status != kStatusOk) {
        return filer->Report(status, EntityGroupMessageText(kGroupMsgNotBuilt), kept);
    }
    // Runs after the build. Former members that are not among the new ones lose the reactor here.
    AdoptRefs(&refs);
    return filer->Status();
}

// ---- Undo -------------------------------------------------------------------------------------------

int EntityGroupImpl::PartialUndo(UndoSnapshotFiler* filer, const ClassDescriptor* descriptor) {
    return EntityGroupUndoApply(filer, descriptor);
}

int EntityGroupImpl::EntityGroupUndoApply(UndoSnapshotFiler* filer, const ClassDescriptor* descriptor) {
    DbObjectNotifyWriter(this, 0, 0, kUndoKindSetter);
    // A record of another class level goes to the base class; the one written by
    // EntityGroupSetState carries this class's descriptor.
    if (descriptor != GroupObjectImplClassDesc()) return DbObjectImpl::PartialUndo(filer, descriptor);
    std::int32_t type = 0;
    if (filer->ReadInt32(&type) != kStatusOk) entity_group_detail::GroupFatal(__LINE__, filer->Status());
    if (type == kGroupChangeNone) return kStatusOk;

    EntityGroupState next = *state_;
    // The struct copy shares the live list. It is cleared so that the cases below bring a list of
    // their own, as the old one is freed at the end.
    next.members = nullptr;
    // The type the reversal is recorded under, so that it can be undone in turn. It is the
    // recorded type, except that added and removed change places.
    int replay = type;
    // The index of the current item whose handle names the id (a failure is fatal).
    auto itemOf = [&](ByteBuffer* list, ObjectId id) -> std::int32_t {
        const std::uint32_t n = EntityGroupItemCount(list);
        for (std::uint32_t i = 0; i < n; ++i) {
            ObjectId have = kNullObjectId;
            if (const int status = ItemId(EntityGroupItemAt(list, i), &have); status != kStatusOk) {
                entity_group_detail::GroupFatal(__LINE__, status);
            }
            if (have == id) return static_cast<std::int32_t>(i);
        }
        return -1;
    };
    switch (type) {
        case kGroupChangeAdded:
        case kGroupChangeRemoved: {
            // Works on a copy, so the live list still holds the old flags when EntityGroupSetState
            // compares the two.
            next.members = entity_group_detail::CopyList(state_->members);
            std::int32_t n = 0;
            if (filer->ReadInt32(&n) != kStatusOk) entity_group_detail::GroupFatal(__LINE__, filer->Status());
            // Reverses the recorded difference: with 5 live members and n = 2, undoing an addition
            // gives 3 and undoing a removal gives 7.
            next.memberCount = type == kGroupChangeAdded
                                   ? state_->memberCount - static_cast<std::uint32_t>(n)
                                   : state_->memberCount + static_cast<std::uint32_t>(n);
            for (std::int32_t k = 0; k < n; ++k) {
                ObjectId id = kNullObjectId;
                if (filer->ReadHardPointerId(&id) != kStatusOk)
                    entity_group_detail::GroupFatal(__LINE__, filer->Status());
                const std::int32_t at = itemOf(next.members, id);
                // A member no longer in the list is passed over.
                if (at < 0) continue;
                std::uint8_t* item = EntityGroupItemAt(next.members, static_cast<std::uint32_t>(at));
                const std::uint32_t flags = EntityGroupItemFlags(item);
                // Undoing an addition marks the item as erased and leaves it in place; undoing a
                // removal clears the mark. The length and the order of the list stay the same.
                EntityGroupItemMake(
                    item, EntityGroupItemHandle(item),
                    type == kGroupChangeAdded ? flags | kGroupItemErased : flags & ~kGroupItemErased);
                ApiObject* member = nullptr;
                if (const int status = ObjectOpenForWrite(&member, id, kOpenForWrite, 1);
                    status != kStatusOk) {
                    entity_group_detail::GroupFatal(__LINE__, status);
                }
                // The reactor follows the mark: off for a member taken back, on for one restored.
                memberReactor_->groupId = state_->groupId;
                if (type == kGroupChangeAdded) {
                    ApiObjectRemoveReactor(member, memberReactor_);
                } else {
                    ApiObjectAddReactor(member, memberReactor_);
                }
                entity_group_detail::CloseOrFatal(member);
            }
            replay = type == kGroupChangeAdded ? kGroupChangeRemoved : kGroupChangeAdded;
            break;
        }
        case kGroupChangeOrder: {
            next.members = entity_group_detail::NewList();
            std::int32_t n = 0;
            if (filer->ReadInt32(&n) != kStatusOk) entity_group_detail::GroupFatal(__LINE__, filer->Status());
            for (std::int32_t k = 0; k < n; ++k) {
                ObjectId id = kNullObjectId;
                if (filer->ReadHardPointerId(&id) != kStatusOk)
                    entity_group_detail::GroupFatal(__LINE__, filer->Status());
                // Looks the id up in the current list and copies the whole item, so the order
                // comes from the record and the flags from today's items.
                const std::int32_t at = itemOf(state_->members, id);
                if (at < 0) entity_group_detail::GroupFatal(__LINE__, kStatusHandleNotFound);
                ByteBufferAppend(&next.members,
                                 EntityGroupItemAt(state_->members, static_cast<std::uint32_t>(at)),
                                 kGroupItemSize);
            }
            break;
        }
        case kGroupChangeDescription: {
            char* text = nullptr;
            if (filer->ReadString(&text) != kStatusOk)
                entity_group_detail::GroupFatal(__LINE__, filer->Status());
            // CopyDescription takes a null text as empty and cuts a long one to its room.
            entity_group_detail::CopyDescription(next.description, text);
            MemFree(text);
            next.members = entity_group_detail::CopyList(state_->members);
            break;
        }
        case kGroupChangeFlags: {
            std::int16_t value = 0;
            if (filer->ReadInt16(&value) != kStatusOk)
                entity_group_detail::GroupFatal(__LINE__, filer->Status());
            next.copyFlag = static_cast<std::uint16_t>(value);
            next.members = entity_group_detail::CopyList(state_->members);
            break;
        }
        case kGroupChangeReset: {
            std::int32_t flags = 0;
            std::int32_t live = 0;
            std::int16_t copyFlag = 0;
            std::int32_t n = 0;
            char* text = nullptr;
            filer->ReadInt32(&flags);
            filer->ReadInt32(&live);
            filer->ReadInt16(&copyFlag);
            filer->ReadString(&text);
            filer->ReadInt32(&n);
            // One check covers the five reads above; none of their values is used before it.
            if (filer->Status() != kStatusOk) entity_group_detail::GroupFatal(__LINE__, filer->Status());
            next.flags = static_cast<std::uint32_t>(flags);
            next.memberCount = static_cast<std::uint32_t>(live);
            next.copyFlag = static_cast<std::uint16_t>(copyFlag);
            entity_group_detail::CopyDescription(next.description, text);
            MemFree(text);
            // Built from the record alone, without the current list. Ids and flags are read in the
            // pairs in which the reset case of EntityGroupSetState wrote them.
            next.members = entity_group_detail::NewList();
            for (std::int32_t k = 0; k < n; ++k) {
                ObjectId id = kNullObjectId;
                std::int32_t itemFlags = 0;
                filer->ReadHardPointerId(&id);
                filer->ReadInt32(&itemFlags);
                if (filer->Status() != kStatusOk) entity_group_detail::GroupFatal(__LINE__, filer->Status());
                const HandleNode* node = ObjectIdToNode(id);
                // Fatal, since a member without a node has no handle to store.
                if (!node) entity_group_detail::GroupFatal(__LINE__, kStatusHandleNotFound);
                std::uint8_t item[kGroupItemSize];
                EntityGroupItemMake(item, HandleNodeHandle(node), static_cast<std::uint32_t>(itemFlags));
                ByteBufferAppend(&next.members, item, kGroupItemSize);
            }
            break;
        }
        default:
            return kStatusOk;  // a record of a type this class does not write
    }
    ByteBuffer* old = nullptr;
    // Does the rest: it records the reversal, installs the list, attaches reactors where the type
    // asks for it and rebuilds the references. The replaced list comes back through old.
    EntityGroupSetState(next, replay, &old);
    MemFree(old);
    return kStatusOk;
}

// ---- Factory and start-up ---------------------------------------------------------------------------

EntityGroupImpl* EntityGroupImplOf(ApiObject* object) {
    // The class is compared before the cast, so an object of another class gives null. The extra
    // test of the descriptor covers an unregistered class, where two nulls would compare equal.
    DbObjectImpl* impl = object ? ObjectImpl(object) : nullptr;
    if (!impl || impl->ClassDesc() != GroupObjectImplClassDesc() || !GroupObjectImplClassDesc())
        return nullptr;
    return static_cast<EntityGroupImpl*>(impl);
}

DbObjectImpl* EntityGroupImplCreate(ApiObject* object) {
    return ImplNewTracked<EntityGroupImpl>(object);
}

void EntityGroupInstall() {
    // Ties the group class to the function that makes its implementation. The classes are
    // registered just when the class table exists already; constructors register theirs later
    // otherwise.
    ObjectFactoryMakerInstall(ApiClass::kGroup, &EntityGroupImplCreate);
    if (ClassTableGet()) {
        EntityGroupMemberReactorClassRegister();
        EntityGroupIteratorBaseClassRegister();
        EntityGroupIteratorClassRegister();
    }
}

// ---- Groups of an object ----------------------------------------------------------------------------

int ObjectGroupsCollect(ObjectId objectId, ByteBuffer** groupIds) {
    // Finds the groups from the entity's side: a group leaves its reactor on its live members, so
    // the reactor list names the groups without a search through them.
    ApiObject* object = nullptr;
    const int status = ObjectOpen(&object, objectId, kOpenForRead, 1);
    if (status != kStatusOk) return status;
    const ClassDescriptor* reactorClass = EntityGroupMemberReactorClassDesc();
    if (const ObjectReactorList* list = DbObjectGetReactorList(ObjectImpl(object)); list && reactorClass) {
        for (int i = 0; i < list->Count(); ++i) {
            const ObjectReactor* reactor = list->At(i);
            // The exact class is required, which is what makes the cast below valid.
            if (!reactor || reactor->ClassDesc() != reactorClass) continue;
            const ObjectId groupId = static_cast<const EntityGroupMemberReactor*>(reactor)->groupId;
            // Appends the bytes of the id behind what the buffer already holds. The caller owns
            // the buffer; an entity in no group leaves it unchanged and still gives kStatusOk.
            ByteBufferAppend(groupIds, &groupId, sizeof groupId);
        }
    }
    entity_group_detail::CloseOrFatal(object);
    return kStatusOk;
}

}  // namespace drafter
