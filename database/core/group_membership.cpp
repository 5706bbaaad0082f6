// Group membership maintenance.
#include "database/core/group_membership.h"

#include <cstring>

#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/status.h"

namespace drafter {

// Keeps object groups in step with their entities: copies groups when entities are copied, takes
// an object out of its groups, adds an entity to listed groups and re-applies member entries.
// Group reads and writes, handle lookups and selection sets go through a replaceable table of
// callbacks, so nothing here reaches the drawing until GroupServicesSet has installed them. The
// copy, remove and add runs read each group into one shared record, change its packed member list
// and write it back, so one run must finish with that record before another starts.
const char* const kGroupAnonymousName = "*A";

namespace group_membership_detail {

// ---- Defaults of the services: everything fails, nothing is written ----

void NoPrepare() {}
int NoGroupsCollected(ObjectId, ByteBuffer**) {
    // Nonzero means no list was collected: copying skips the member, and GroupsRemoveObject
    // returns -1.
    return 1;
}
int NoGroupRead(ObjectId, GroupRecord*) {
    return kStatusEntityRefused;
}
int NoGroupWrite(GroupRecord*, const char*, ObjectId*, int) {
    return kStatusNameNotFound;
}
int NoMemberEntryApply(ObjectId, const std::uint8_t*) {
    return kStatusEntityRefused;
}
int NoGroupName(ObjectId, char**) {
    return kStatusNameNotFound;
}
ObjectId NoIdFromHandle(const std::uint8_t*) {
    return kNullObjectId;
}
int NoEntityLoad(ObjectId, std::uint8_t*) {
    // The handle is left unwritten, so callers must test the result before they pack it.
    return -1;
}
SelectionSet* NoSelSetCreate() {
    return nullptr;
}
void NoSelSetAdd(SelectionSet*, ObjectId) {}
int NoSelSetRewind(SelectionSet*) {
    return -1;
}
int NoSelSetReadNext(SelectionSet*, ObjectId*) {
    // Nonzero ends a reading loop, so a set without a reader behaves as an empty one.
    return -1;
}
void NoSelSetFree(SelectionSet*) {}

// Fills each null callback with its failing default, so the routines can call any service without
// a null test. A table may therefore be installed with only some of its callbacks set.
GroupServices WithDefaults(const GroupServices& in) {
    GroupServices s = in;
    if (!s.prepare) s.prepare = NoPrepare;
    if (!s.objectGroupsCollect) s.objectGroupsCollect = NoGroupsCollected;
    if (!s.groupRead) s.groupRead = NoGroupRead;
    if (!s.groupWrite) s.groupWrite = NoGroupWrite;
    if (!s.memberEntryApply) s.memberEntryApply = NoMemberEntryApply;
    if (!s.groupDictionaryName) s.groupDictionaryName = NoGroupName;
    if (!s.objectIdFromHandle) s.objectIdFromHandle = NoIdFromHandle;
    if (!s.entityLoadById) s.entityLoadById = NoEntityLoad;
    if (!s.selSetCreate) s.selSetCreate = NoSelSetCreate;
    if (!s.selSetAdd) s.selSetAdd = NoSelSetAdd;
    if (!s.selSetRewind) s.selSetRewind = NoSelSetRewind;
    if (!s.selSetReadNext) s.selSetReadNext = NoSelSetReadNext;
    if (!s.selSetFree) s.selSetFree = NoSelSetFree;
    return s;
}

// Kept apart from g_services so that GroupServicesSet returns the table with its nulls intact
// rather than with defaults filled in.
GroupServices g_installed;                                 // as installed, for handing back
GroupServices g_services = WithDefaults(GroupServices{});  // what the routines call

// Holds the group being worked on. Its member buffer stays with the record after a run, so callers
// must not free it or expect its contents to outlast the next read.
GroupRecord g_sharedRecord{};

// Keeps the first failure of a run of group operations.
void KeepFirst(int* result, int status) {
    // Later failures do not replace the first: statuses 0, 5, 0, -1 leave 5. The run goes on after
    // a failure, so a nonzero result does not mean that no group was changed.
    if (status != 0 && *result == 0) *result = status;
}

// 1 when the 4-byte id is in the buffer of handled groups.
int IdListed(ByteBuffer* list, ObjectId id) {
    ByteBufferRewind(list);
    ObjectId listed = kNullObjectId;
    while (ByteBufferRead(list, &listed, sizeof listed) == 0) {
        if (listed == id) return 1;
    }
    return 0;
}

// The group's name from the dictionary and a read of the group into the shared record: 0 or the first
// failure.
int ReadGroupAndName(ObjectId groupId, GroupRecord* record, char* name) {
    // A failed read returns before the name is fetched, leaving the name buffer unset; callers
    // skip the group on any nonzero status.
    if (const int status = g_services.groupRead(groupId, record)) return status;
    return GroupNameGet(groupId, name);
}

}  // namespace group_membership_detail

namespace gmd = group_membership_detail;

// ---- Member entries --------------------------------------------------------------------------------

void GroupMemberEntryPack(std::uint8_t* entry, const std::uint8_t* handle, std::uint32_t flags) {
    // An entry is the handle bytes followed by the flags, lowest byte first whatever the machine's
    // byte order: flags 0x00000102 are stored as 02 01 00 00.
    HandleBytesCopy(entry, handle);
    for (int i = 0; i < 4; ++i) entry[kHandleBytesSize + i] = static_cast<std::uint8_t>(flags >> (8 * i));
}

std::uint32_t GroupMemberEntryUnpack(const std::uint8_t* entry, std::uint8_t* handle) {
    // The handle may be null when only the flags are wanted.
    if (handle) HandleBytesCopy(handle, entry);
    std::uint32_t flags = 0;
    for (int i = 0; i < 4; ++i) flags |= static_cast<std::uint32_t>(entry[kHandleBytesSize + i]) << (8 * i);
    return flags;
}

// ---- Record and services ---------------------------------------------------------------------------

GroupRecord* GroupSharedRecord() {
    return &gmd::g_sharedRecord;
}

// Returns the table installed before, so a caller can put it back by passing it to a second call.
GroupServices GroupServicesSet(const GroupServices& services) {
    const GroupServices previous = gmd::g_installed;
    gmd::g_installed = services;
    gmd::g_services = gmd::WithDefaults(services);
    return previous;
}

// ---- Copying groups with their entities ------------------------------------------------------------

void GroupsCopyForIdMap(ApiIdMapping* idMap) {
    // This is a reference to the live table, so services installed during the run would take
    // effect at once.
    const GroupServices& s = gmd::g_services;
    SelectionSet* keys = s.selSetCreate();
    // With the default services this is where the copy ends, before any group is read.
    if (!keys) return;
    {
        // The keys are gathered first and the iterator's scope closed, so the map is no longer
        // being walked when ApiIdMappingCompute looks up members in it below.
        ApiIdIterator iterator(idMap);
        for (ApiIdIteratorStart(&iterator); !ApiIdIteratorDone(&iterator); ApiIdIteratorStep(&iterator)) {
            IdPair pair;
            if (!ApiIdIteratorGetId(&iterator, &pair)) break;
            s.selSetAdd(keys, pair.key);
        }
    }

    ByteBuffer* handled = nullptr;
    ByteBufferAlloc(&handled, 0, 4 * sizeof(ObjectId));
    GroupRecord* record = GroupSharedRecord();
    ObjectId member = kNullObjectId;
    if (s.selSetRewind(keys) == 0) {
        while (s.selSetReadNext(keys, &member) == 0) {
            ByteBuffer* groups = nullptr;
            if (s.objectGroupsCollect(member, &groups) != 0) {
                MemFree(groups);
                continue;
            }
            ByteBufferRewind(groups);
            ObjectId groupId = kNullObjectId;
            while (ByteBufferRead(groups, &groupId, sizeof groupId) == 0) {
                // A group is met once for each of its copied members; this test keeps three copied
                // members from producing three new groups.
                if (gmd::IdListed(handled, groupId)) continue;
                if (s.groupRead(groupId, record) != 0 || record->copyFlag == 0) continue;

                // Every member that takes part in copying must have been copied.
                SelectionSet* copied = s.selSetCreate();
                if (!copied) continue;
                int allCopied = 1;
                std::uint8_t entry[kGroupMemberEntrySize];
                std::uint8_t handle[kHandleBytesSize];
                ByteBufferRewind(record->members);
                while (ByteBufferRead(record->members, entry, kGroupMemberEntrySize) == 0) {
                    // Members flagged no-copy neither block the copy nor join the new group. With
                    // members A, B and C, of which only A and B are in the map, the group is
                    // copied as A and B if C has the flag, and not copied at all if it lacks it.
                    if (GroupMemberEntryUnpack(entry, handle) & kGroupMemberNoCopy) continue;
                    IdPair pair;
                    pair.key = s.objectIdFromHandle(handle);
                    if (pair.key == kNullObjectId || !ApiIdMappingCompute(idMap, &pair)) {
                        allCopied = 0;
                        break;
                    }
                    s.selSetAdd(copied, pair.key);
                }
                if (!allCopied) {
                    s.selSetFree(copied);
                    continue;
                }
                // Noted only once the group qualifies and before it is written, so a failed write
                // is not tried again from the next member.
                ByteBufferAppend(&handled, &groupId, sizeof groupId);

                // The new group: the copies that load, in the order of the original's members.
                ByteBufferAlloc(&record->members, kGroupMemberEntrySize, kGroupMemberEntrySize);
                // The record still holds the original group, so these resets keep its count,
                // description and id out of the new one. Fields not reset, such as copyFlag, pass
                // over as they were read.
                record->memberCount = 0;
                record->flags = 1;
                record->description[0] = '\0';
                record->groupId = kNullObjectId;
                ObjectId original = kNullObjectId;
                if (s.selSetRewind(copied) == 0) {
                    while (s.selSetReadNext(copied, &original) == 0) {
                        IdPair pair;
                        pair.key = original;
                        if (!ApiIdMappingCompute(idMap, &pair)) {
                            // Each id in this set was found in the map a moment ago, so a miss
                            // here means the map changed during the run.
                            FatalReport("%s(%d): %s", __FILE__, __LINE__, "group member without a copy");
                        }
                        // Loading also supplies the copy's own handle, which the new entry needs.
                        // A copy that does not load is left out and not counted.
                        if (s.entityLoadById(pair.value, handle) != 0) continue;
                        GroupMemberEntryPack(entry, handle, 0);
                        ByteBufferAppend(&record->members, entry, kGroupMemberEntrySize);
                        ++record->memberCount;
                    }
                }
                ObjectId newId = kNullObjectId;
                s.groupWrite(record, kGroupAnonymousName, &newId, kGroupWriteNew);
                s.selSetFree(copied);
            }
            MemFree(groups);
        }
    }
    s.selSetFree(keys);
    MemFree(handled);
}

// ---- Removing and adding ---------------------------------------------------------------------------

int GroupsRemoveObject(ByteBuffer** groupIds, ObjectId objectId) {
    // Rewrites each group of the object without it. On return the caller's buffer lists the groups
    // collected, in the form GroupsAddObject reads.
    const GroupServices& s = gmd::g_services;
    s.prepare();
    // The buffer is filled afresh: ids left from an earlier use must not be taken for this object's.
    if (*groupIds) (*groupIds)->readOffset = (*groupIds)->writeOffset = kByteBufferHeaderSize;
    if (s.objectGroupsCollect(objectId, groupIds) != 0) return -1;
    int result = 0;
    GroupRecord* record = GroupSharedRecord();
    ByteBufferRewind(*groupIds);
    ObjectId groupId = kNullObjectId;
    while (ByteBufferRead(*groupIds, &groupId, sizeof groupId) == 0) {
        char name[kGroupNameSize];
        if (const int status = gmd::ReadGroupAndName(groupId, record, name)) {
            gmd::KeepFirst(&result, status);
            continue;
        }
        ByteBuffer* kept = nullptr;
        ByteBufferAlloc(&kept, 0, kGroupMemberEntrySize);
        std::uint32_t count = 0;
        std::uint8_t entry[kGroupMemberEntrySize];
        std::uint8_t handle[kHandleBytesSize];
        ByteBufferRewind(record->members);
        while (ByteBufferRead(record->members, entry, kGroupMemberEntrySize) == 0) {
            GroupMemberEntryUnpack(entry, handle);
            // Compares ids, not handle bytes, and drops every matching entry: removing A from A,
            // B, A keeps B with a count of 1. Kept entries are copied whole, so their flags and
            // order survive.
            if (s.objectIdFromHandle(handle) == objectId) continue;
            ByteBufferAppend(&kept, entry, kGroupMemberEntrySize);
            ++count;
        }
        // The copy carries the new list while the shared record still owns the old one, which is
        // freed only after the write returns.
        GroupRecord rewritten = *record;
        rewritten.members = kept;
        rewritten.memberCount = count;
        ObjectId outId = groupId;
        gmd::KeepFirst(&result, s.groupWrite(&rewritten, name, &outId, kGroupWriteRewrite));
        MemFree(record->members);
        // Ownership of the new list passes to the shared record, so it must not be freed here.
        record->members = kept;
        record->memberCount = count;
    }
    return result;
}

int GroupsAddObject(ByteBuffer* groupIds, ObjectId entityId) {
    const GroupServices& s = gmd::g_services;
    s.prepare();
    int result = 0;
    GroupRecord* record = GroupSharedRecord();
    ByteBufferRewind(groupIds);
    ObjectId groupId = kNullObjectId;
    while (ByteBufferRead(groupIds, &groupId, sizeof groupId) == 0) {
        char name[kGroupNameSize];
        if (const int status = gmd::ReadGroupAndName(groupId, record, name)) {
            gmd::KeepFirst(&result, status);
            continue;
        }
        // A group read without a member buffer gets an empty one, since the next step uses its
        // write offset.
        if (!record->members) ByteBufferAlloc(&record->members, 0, kGroupMemberEntrySize);
        // The group takes the entries after the read position as its new members.
        ByteBufferSetReadOffset(record->members, record->members->writeOffset);
        std::uint8_t handle[kHandleBytesSize];
        // The load is made for the entity's handle, which is what member entries store. On failure
        // this group is left unwritten and -1 is kept unless an earlier failure stands.
        if (s.entityLoadById(entityId, handle) != 0) {
            gmd::KeepFirst(&result, -1);
            continue;
        }
        std::uint8_t entry[kGroupMemberEntrySize];
        GroupMemberEntryPack(entry, handle, 0);
        ByteBufferAppend(&record->members, entry, kGroupMemberEntrySize);
        ++record->memberCount;
        ObjectId outId = groupId;
        gmd::KeepFirst(&result, s.groupWrite(record, name, &outId, kGroupWriteAdd));
    }
    return result;
}

// ---- Re-applying and names -------------------------------------------------------------------------

int GroupMembersApply(GroupRecord* record) {
    int result = 0;
    ByteBufferRewind(record->members);
    std::uint8_t entry[kGroupMemberEntrySize];
    while (ByteBufferRead(record->members, entry, kGroupMemberEntrySize) == 0) {
        // Uses the group id held in the record, so the record must have been filled first. A
        // refused entry does not stop the rest; the first failure is returned.
        gmd::KeepFirst(&result, gmd::g_services.memberEntryApply(record->groupId, entry));
    }
    return result;
}

int GroupNameGet(ObjectId groupId, char* name) {
    // Set first, so the caller has an empty string when the lookup fails or gives no text. The
    // buffer must hold kGroupNameSize bytes.
    name[0] = '\0';
    char* block = nullptr;
    const int status = gmd::g_services.groupDictionaryName(groupId, &block);
    if (status == 0 && block) {
        // At most kGroupNameSize - 1 characters, always terminated.
        const std::size_t n = strnlen(block, kGroupNameSize - 1);
        std::memcpy(name, block, n);
        name[n] = '\0';
    }
    // The service hands over the block, so it is released here on success and failure alike.
    MemFree(block);
    return status;
}

}  // namespace drafter
