/*
 * Reads, writes, renames, erases and counts groups kept as entries of a group dictionary, and
 * links other editing code to them through a table of callbacks. A group's state travels in a
 * GroupRecord whose member list is an owned byte buffer, so the routines copy or free that list
 * wherever a record and a group meet. Operations by name go through GroupDictionaryOpen, while
 * reads and entry changes by id open the group object directly. What a routine opens it closes
 * before returning, on failure paths too. GroupsInstall registers the callbacks and the
 * changed-entity receiver, and GroupsRemove takes both away again.
 */
#include "editing/groups.h"

#include <cstring>

#include "database/api/api_annotation.h"
#include "database/core/api_object.h"
#include "database/core/db_object_impl.h"
#include "database/entity/entity_impl.h"
#include "database/core/handle_node.h"
#include "database/core/object_open.h"
#include "database/core/open_helpers.h"
#include "drawingfile/new_drawing.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "editing/selection_set.h"
#include "editing/viewport_words.h"
#include "entities/entity_group.h"
#include "entities/seq_end.h"
#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/status.h"

namespace drafter {

namespace groups_detail {

bool NameEmpty(const char* name) {
    return !name || !*name;
}

// An object without an implementation or without a node yields the null id, so callers need no
// test of their own before asking.
ObjectId IdOf(const ApiObject* object) {
    DbObjectImpl* impl = object ? ObjectImpl(object) : nullptr;
    return impl && impl->Node() ? ObjectIdFromNode(impl->Node()) : kNullObjectId;
}

// Closes what the caller opened; a close failure inside the group operations is an internal error.
void CloseOrFatal(ApiObject* object, const char* what) {
    // For objects the caller opened successfully itself. GroupErase does not use this and returns
    // the close status instead.
    if (const int status = ObjectClose(object); status != kStatusOk)
        FatalReport("The %s did not close: %s", what, StatusText(status));
}

// The group's state into the record, the record's old member list freed first.
void FillRecord(EntityGroupImpl* group, GroupRecord* record) {
    // The record must be initialised before it comes here, because its members pointer is freed
    // before the new state overwrites it.
    MemFreeAndNull(&record->members);
    group->EntityGroupGetState(record);
}

// The group takes a copy of the record in the change type mode: the group owns the list it is given, the
// record keeps its own.
int SetFromRecord(EntityGroupImpl* group, const GroupRecord* record, int mode) {
    GroupRecord next = *record;
    // The struct copy above also copied the record's list pointer. Clearing it keeps group and
    // record from owning one buffer, and leaves null in place when the record has no members.
    next.members = nullptr;
    const std::uint32_t count = EntityGroupItemCount(record->members);
    // The last argument is the count less one, so a list of 3 members passes 2. The guard keeps an
    // empty list from passing -1.
    if (count > 0) ByteBufferCopyFirst(record->members, &next.members, static_cast<std::int32_t>(count) - 1);
    // Members the record no longer holds leave the group's reactor (the reset does so itself).
    if (mode != kGroupChangeReset) {
        // This walks the list the group still holds, so it has to run before EntityGroupSetState
        // replaces that list.
        ByteBuffer* held = group->State()->members;
        const std::uint32_t heldCount = EntityGroupItemCount(held);
        for (std::uint32_t i = 0; i < heldCount; ++i) {
            const std::uint8_t* item = EntityGroupItemAt(held, i);
            // Entries already marked erased are passed over; just the live ones are candidates for
            // detaching.
            if (EntityGroupItemFlags(item) & kGroupItemErased) continue;
            bool kept = false;
            for (std::uint32_t j = 0; j < count && !kept; ++j)
                kept = std::memcmp(EntityGroupItemAt(next.members, j), item, kGroupMemberEntrySize - 4) == 0;
            // The comparison above leaves out the last four bytes of an entry, so a member whose
            // entry differs only there counts as kept and stays attached.
            if (!kept) IgnoreResult(group->EntityGroupDetachMember(item));
        }
    }
    const int status = group->EntityGroupSetState(next, mode);
    // After a failure the copy is freed here unless the group's state already points to it;
    // freeing it then would leave the group with a dangling list.
    if (status != kStatusOk && group->State()->members != next.members) MemFree(next.members);
    return status;
}

// ---- The services of the membership routines ------------------------------------------------------------

int DictionaryName(ObjectId groupId, char** outName) {
    *outName = nullptr;
    // On success the name is a buffer the caller has to release with MemFree, as GroupFindOrCreate
    // does. On failure to open the dictionary it stays null.
    ApiDictionary* dictionary = nullptr;
    if (const int status = GroupDictionaryOpen(&dictionary, kOpenForRead); status != kStatusOk) return status;
    const int status = ApiDictionaryNameOf(dictionary, groupId, outName);
    CloseOrFatal(dictionary, "group dictionary");
    return status;
}

ObjectId IdFromHandle(const std::uint8_t* handle) {
    ApiDatabase* database = CurrentDatabaseWrapper();
    if (!database || !handle) return kNullObjectId;
    // The null id is the answer for each failure: no database, no handle, an unknown handle, or an
    // object that will not open.
    ObjectId id = kNullObjectId;
    if (ApiDatabaseIdFromHandle(database, &id, 0, Handle64FromBytes(handle), 0) != kStatusOk)
        return kNullObjectId;
    // The object is opened only to prove that it can be, and is closed again at once; the caller
    // gets the id and no open object.
    ApiObject* object = nullptr;
    // Erased objects do not open without the erased flag.
    if (id == kNullObjectId || ObjectOpen(&object, id, kOpenForRead, 0) != kStatusOk) return kNullObjectId;
    CloseOrFatal(object, "member");
    return id;
}

int LoadById(ObjectId id, std::uint8_t* handle) {
    // The entity lands in the shared entity record, replacing what was there. A negative type code
    // counts as a failed load.
    if (EntityLoadById(id) != 0 || EntityRecord().TypeCode < 0) return -1;
    // The handle is optional. When given, its buffer must have room for the record's whole Handle
    // field.
    if (handle) std::memcpy(handle, EntityRecord().Handle, sizeof EntityRecord().Handle);
    return 0;
}

SelectionSet* SetCreate() {
    return SelSetNew();
}
void SetAdd(SelectionSet* set, ObjectId id) {
    SelSetAdd(set, id, nullptr, nullptr, 0);
}
int SetRewind(SelectionSet* set) {
    return SelSetRewind(set);
}
int SetReadNext(SelectionSet* set, ObjectId* outId) {
    SelectionMember member;
    // A nonzero result of the set's reader becomes -1, and outId is then left unchanged.
    if (SelSetReadNext(set, &member) != 0) return -1;
    *outId = member.entity;
    return 0;
}
void SetFree(SelectionSet* set) {
    SelSetFree(set);
}
int GroupWrite(GroupRecord* record, const char* name, ObjectId* outId, int mode) {
    return GroupFindOrCreate(record, name, outId, mode);
}

// The group command's preparation before members are taken out or added: the shared record is emptied,
// so that nothing of a group read earlier (its member list, its id) is carried into the next one.
void Prepare() {
    GroupRecord* record = GroupSharedRecord();
    // The list is freed before the record is reset, since the assignment that follows overwrites
    // the only pointer to it.
    MemFreeAndNull(&record->members);
    *record = GroupRecord{};
}

// One member entry applied to the group: the member of its handle takes the entry's flag word (a member
// made live again or marked erased is counted so); a handle the group does not hold is appended, when it
// names an object of the group's drawing. Every change goes through the group's state, with undo.
int ApplyEntry(EntityGroupImpl* group, const std::uint8_t* entry) {
    const std::uint32_t flags = EntityGroupItemFlags(entry);
    const bool erased = (flags & kGroupItemErased) != 0;
    // The change is prepared on a fetched state whose member list this routine must free on every
    // path that does not hand it to the group.
    EntityGroupState next{};
    if (const int status = group->EntityGroupGetState(&next); status != kStatusOk) return status;
    const std::uint32_t count = EntityGroupItemCount(next.members);
    std::uint8_t* held = nullptr;
    for (std::uint32_t i = 0; i < count && !held; ++i) {
        std::uint8_t* item = EntityGroupItemAt(next.members, i);
        // Entries match on everything but their last four bytes, so a changed flag word still
        // finds the member it belongs to.
        if (std::memcmp(item, entry, kGroupMemberEntrySize - 4) == 0) held = item;
    }
    int type = kGroupChangeAdded;
    if (held) {
        const std::uint32_t was = EntityGroupItemFlags(held);
        // An identical flag word means there is nothing to change, so the group's state is not
        // set.
        if (was == flags) {
            MemFree(next.members);
            return kStatusOk;
        }
        const bool wasErased = (was & kGroupItemErased) != 0;
        // The old flags were read into wasErased first, because this copy overwrites them. With 5
        // live members, erasing one gives 4 and the type kGroupChangeRemoved; reviving it gives 5
        // and keeps kGroupChangeAdded.
        std::memcpy(held, entry, kGroupMemberEntrySize);
        if (wasErased && !erased) {
            ++next.memberCount;
        } else if (!wasErased && erased) {
            --next.memberCount;
            type = kGroupChangeRemoved;
        } else {
            type = kGroupChangeReset;  // other flag bits: the whole state, so that undo restores them
        }
    } else {
        ObjectId id = kNullObjectId;
        // The handle has to resolve to an object before it may join the list. A lookup that
        // succeeds but yields the null id is reported as kStatusHandleNotFound.
        if (const int status = group->ItemId(entry, &id); status != kStatusOk || id == kNullObjectId) {
            MemFree(next.members);
            return status != kStatusOk ? status : kStatusHandleNotFound;
        }
        // A group without a list gets its first buffer here, with entries of the fixed member
        // size.
        if (!next.members) ByteBufferAlloc(&next.members, kGroupMemberEntrySize, kGroupMemberEntrySize);
        ByteBufferAppend(&next.members, entry, kGroupMemberEntrySize);
        // An entry that arrives already erased is stored but does not raise the count, which
        // covers live members only.
        if (!erased) ++next.memberCount;
    }
    const int status = group->EntityGroupSetState(next, type);
    if (status != kStatusOk) MemFree(next.members);
    return status;
}

// Opens the group for write (its id's forward chain followed by the open) and applies the entry → 0, the
// open's failure, 21 for an object that is no group, or the entry's failure.
int MemberEntryApply(ObjectId groupId, const std::uint8_t* entry) {
    ApiObject* object = nullptr;
    if (const int status = ObjectOpen(&object, groupId, kOpenForWrite, 0); status != kStatusOk) return status;
    EntityGroupImpl* group = EntityGroupImplOf(object);
    // A refused object was still opened for write, so the close below runs in both cases.
    const int status = group ? ApplyEntry(group, entry) : kStatusEntityRefused;
    CloseOrFatal(object, "group");
    return status;
}

// Drops the collector's result, which the changed-entity hook has no use for.
void ChangedReceiver(ApiObject* object) {
    ChangedEntityCollect(object);
}

}  // namespace groups_detail

using namespace groups_detail;

// ---- The group dictionary --------------------------------------------------------------------------------

int GroupDictionaryOpen(ApiDictionary** out, int mode) {
    *out = nullptr;
    ApiDatabase* database = CurrentDatabaseWrapper();
    if (!database) return kStatusNoDatabase;
    ApiDictionary* root = nullptr;
    if (const int status = ApiDatabaseGetRootDictionary(database, &root, kOpenForRead); status != kStatusOk)
        return status;
    // The entry opens in the caller's mode, although the root is only read. The root is closed
    // before the status is tested, so no path leaves it open.
    ApiObject* object = nullptr;
    int status = ApiDictionaryGetAt(root, kSecondDictionaryKey, mode, &object);
    CloseOrFatal(root, "named-object dictionary");
    if (status != kStatusOk) return status;
    *out = KindCast<ApiDictionary>(object);
    // The entry exists but is no dictionary. It must be closed through object, as the caller
    // receives null and could not close it.
    if (!*out) {
        CloseOrFatal(object, "group dictionary entry");
        return kStatusWrongClass;
    }
    return kStatusOk;
}

ObjectId GroupDictionaryId() {
    ApiDictionary* dictionary = nullptr;
    if (GroupDictionaryOpen(&dictionary, kOpenForRead) != kStatusOk) return kNullObjectId;
    // The id is taken while the dictionary is still open, since it is read through the object
    // pointer.
    const ObjectId id = IdOf(dictionary);
    CloseOrFatal(dictionary, "group dictionary");
    return id;
}

int GroupCount(std::int32_t* out) {
    *out = 0;
    // A caller that ignores the status sees a count of 0 when the dictionary cannot be opened.
    ApiDictionary* dictionary = nullptr;
    const int status = GroupDictionaryOpen(&dictionary, kOpenForRead);
    if (status != kStatusOk) return status;
    *out = static_cast<std::int32_t>(ApiDictionaryCount(dictionary));
    CloseOrFatal(dictionary, "group dictionary");
    return status;
}

// ---- Groups ----------------------------------------------------------------------------------------------

int GroupFindOrCreate(GroupRecord* record, const char* name, ObjectId* outId, int mode) {
    *outId = record->groupId;
    // Until a group is found or created, outId holds the id the record came with. The dictionary
    // is opened for write because a missing name adds an entry.
    ApiDictionary* dictionary = nullptr;
    if (const int status = GroupDictionaryOpen(&dictionary, kOpenForWrite); status != kStatusOk)
        return status;

    ApiObject* object = nullptr;
    int status = ApiDictionaryGetAt(dictionary, name, kOpenForWrite, &object);
    // Only a missing name leads to creation; other lookup failures skip both blocks and are
    // returned once the dictionary is closed.
    if (status == kStatusNameNotFound) {
        object = new ApiGroup();
        ObjectId id = kNullObjectId;
        status = ApiDictionarySetAt(dictionary, name, object, &id);
        if (status != kStatusOk) {
            // The dictionary did not take the new group, so it is still owned here and has to be
            // deleted. After a successful insertion it is closed like a group that was found.
            delete object;
            CloseOrFatal(dictionary, "group dictionary");
            *outId = id;
            return status;
        }
        record->groupId = id;
        if (name && name[0] == '*') {
            // The dictionary named the entry itself; the name is not needed here.
            char* given = nullptr;
            if (ApiDictionaryNameOf(dictionary, id, &given) == kStatusOk) MemFree(given);
        }
    }
    if (status == kStatusOk && object) {
        EntityGroupImpl* group = EntityGroupImplOf(object);
        if (group) {
            // Found and new groups take the record the same way. If this fails, outId below still
            // receives the group's id and the status tells of the failure.
            status = SetFromRecord(group, record, mode);
        } else {
            status = kStatusEntityRefused;
        }
        *outId = IdOf(object);
        CloseOrFatal(object, "group");
    }
    CloseOrFatal(dictionary, "group dictionary");
    return status;
}

int GroupReadByName(const char* name, GroupRecord* record) {
    // On every failure the record keeps its old contents, because FillRecord runs only once a
    // group is open.
    if (NameEmpty(name)) return kGroupStatusNoName;
    ApiDictionary* dictionary = nullptr;
    if (const int status = GroupDictionaryOpen(&dictionary, kOpenForRead); status != kStatusOk) return status;
    ApiObject* object = nullptr;
    int status = ApiDictionaryGetAt(dictionary, name, kOpenForRead, &object);
    if (status == kStatusOk) {
        if (EntityGroupImpl* group = EntityGroupImplOf(object)) {
            FillRecord(group, record);
        } else {
            status = kStatusEntityRefused;
        }
        CloseOrFatal(object, "group");
    }
    CloseOrFatal(dictionary, "group dictionary");
    return status;
}

int GroupReadById(ObjectId id, GroupRecord* record) {
    ApiObject* object = nullptr;
    int status = ObjectOpen(&object, id, kOpenForRead, 0);
    if (status != kStatusOk) return status;
    // An id may name any kind of object; one that is not a group is refused and the record stays
    // as it was.
    if (EntityGroupImpl* group = EntityGroupImplOf(object)) {
        FillRecord(group, record);
    } else {
        status = kStatusEntityRefused;
    }
    CloseOrFatal(object, "group");
    return status;
}

int GroupRename(const char* oldName, const char* newName) {
    if (!oldName || !newName) return kGroupStatusNoName;
    // A leading asterisk is kept for names the dictionary assigns itself, so it is refused before
    // anything is opened.
    if (newName[0] == '*') return kGroupStatusAnonymousName;
    ApiDictionary* dictionary = nullptr;
    if (const int status = GroupDictionaryOpen(&dictionary, kOpenForWrite); status != kStatusOk)
        return status;
    ApiObject* object = nullptr;
    // Opening the entry for write first proves that the old name exists and that the group can be
    // changed.
    int status = ApiDictionaryGetAt(dictionary, oldName, kOpenForWrite, &object);
    if (status == kStatusOk) {
        // A failure of the rename itself is reported as kStatusNameNotFound, whatever its cause.
        if (ApiDictionaryRename(dictionary, oldName, newName) != kStatusOk) status = kStatusNameNotFound;
        CloseOrFatal(object, "group");
    }
    CloseOrFatal(dictionary, "group dictionary");
    return status;
}

int GroupErase(ObjectId id) {
    ApiDictionary* dictionary = nullptr;
    int status = GroupDictionaryOpen(&dictionary, kOpenForWrite);
    if (status != kStatusOk) return status;
    // The entry goes first: if it cannot be removed, the group object is left untouched. If the
    // open further down fails, the entry is already gone.
    status = ApiDictionaryRemoveId(dictionary, id);
    CloseOrFatal(dictionary, "group dictionary");
    if (status != kStatusOk) return status;
    ApiObject* object = nullptr;
    status = ObjectOpen(&object, id, kOpenForWrite, 0);
    if (status != kStatusOk) return status;
    status = DbObjectErase(object, 1);
    const int closed = ObjectClose(object);
    // An erase failure takes precedence over a close failure.
    return status != kStatusOk ? status : closed;
}

int GroupAppendEntity(ObjectId groupId, ObjectId entity) {
    ApiDictionary* dictionary = nullptr;
    // The dictionary serves as a gate here: when it cannot be opened, the group is not touched.
    if (const int status = GroupDictionaryOpen(&dictionary, kOpenForRead); status != kStatusOk) return status;
    ApiObject* object = nullptr;
    const int opened = ObjectOpen(&object, groupId, kOpenForWrite, 0);
    // Remembers whether this call did the opening. A group someone else holds for write must not
    // be closed here, or their open would end early.
    bool close = opened == kStatusOk;
    if (opened == kStatusOpenForWrite) {
        // Whoever opened it for write holds it; the resident object takes the member.
        if (ObjectLoad(ObjectIdToNode(groupId), &object) != kStatusOk) object = nullptr;
    } else if (!close) {
        object = nullptr;
    }
    if (object) {
        // The result describes the open alone: a refused append is not reported, and
        // kStatusOpenForWrite comes back even when the resident object was given the member.
        if (EntityGroupImpl* group = EntityGroupImplOf(object))
            IgnoreResult(group->EntityGroupAppend(entity));
        if (close) CloseOrFatal(object, "group");
    }
    CloseOrFatal(dictionary, "group dictionary");
    return opened;
}

// ---- Changed entities -------------------------------------------------------------------------------------

int ChangedEntityCollect(ApiObject* object) {
    if (!object) return 0;
    DbObjectImpl* impl = ObjectImpl(object);
    EntityImpl* entity = impl ? EntityImplOf(impl) : nullptr;
    // Objects that are no entities, have no node yet or carry no companion are not collected and
    // answer 0.
    if (!entity || !impl->Node() || !EntityCompanionGet(entity)) return 0;
    // These objects are recorded through their owner: a change to a sub-entity or a sequence end
    // adds the owner's id instead of its own.
    const bool byOwner = object->ClassDesc() == nullptr || ObjectIsSubEntity(object) ||
                         object->ClassDesc() == EntitySeqEndImplClassDesc();
    ObjectId id = kNullObjectId;
    if (byOwner) {
        impl->OwnerId(&id);
    } else {
        // A nonzero marker value is returned as it is, and nothing is added to the changed
        // entities.
        if (const int marker = ObjectIsMarker(object)) return marker;
        id = ObjectIdFromNode(impl->Node());
    }
    return ChangedEntityAdd(id);
}

// ---- Start-up
// ----------------------------------------------------------------------------------------------

void GroupsInstall() {
    // From here on changes reported through the hook reach ChangedEntityCollect; GroupsRemove
    // undoes this.
    EntityChangedHookSet(&ChangedReceiver);
    GroupServices s;
    s.prepare = &Prepare;
    s.memberEntryApply = &MemberEntryApply;
    s.objectGroupsCollect = &ObjectGroupsCollect;
    s.groupRead = &GroupReadById;
    s.groupWrite = &GroupWrite;
    s.groupDictionaryName = &DictionaryName;
    s.objectIdFromHandle = &IdFromHandle;
    s.entityLoadById = &LoadById;
    s.selSetCreate = &SetCreate;
    s.selSetAdd = &SetAdd;
    s.selSetRewind = &SetRewind;
    s.selSetReadNext = &SetReadNext;
    s.selSetFree = &SetFree;
    GroupServicesSet(s);
}

void GroupsRemove() {
    // The receiver is taken out before the list is discarded, so that no change reported in
    // between is collected into it again.
    EntityChangedHookSet(nullptr);
    // An empty table replaces the callbacks, so the membership routines no longer reach into this
    // code.
    GroupServicesSet(GroupServices{});
    ChangedEntitiesDiscard();
}

}  // namespace drafter
