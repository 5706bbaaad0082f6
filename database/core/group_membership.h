// Group membership maintenance: keeping the member lists of groups right when entities are copied,
// added or removed.
//
// A group (a named set of entities, kept as a group object in the drawing's group dictionary) stores its
// members as 12-byte entries in a ByteBuffer. The routines here copy the groups of copied entities as new
// anonymous groups, take an object out of every group it is in, add an entity to a set of groups,
// re-apply a record's entries to its group object and read a group's name. They work through one
// process-wide GroupRecord that the group object fills and takes back.
//
// The group objects, the group dictionary, selection sets and the current entity belong to the editing
// layer, which installs them here as one GroupServices record at start-up. Without it every service
// answers failure (nothing is collected, read, loaded or written).
#pragma once

#include <cstdint>

#include "database/core/api_id_mapping.h"
#include "foundation/handle_values.h"
#include "foundation/object_id.h"

namespace drafter {

// ---- Member entries --------------------------------------------------------------------------------

// A member entry: the member's handle in byte form (8 bytes, most significant first), then a 32-bit flag
// word, little-endian. Filed by the group object: never change.
constexpr std::uint32_t kGroupMemberEntrySize = 12;
// Flag bit 2: the member is left out of copying and of the all-copied test.
constexpr std::uint32_t kGroupMemberNoCopy = 0x4;

void GroupMemberEntryPack(std::uint8_t* entry, const std::uint8_t* handle, std::uint32_t flags);
// The handle bytes into handle (8 bytes, when not null); answers the flag word.
std::uint32_t GroupMemberEntryUnpack(const std::uint8_t* entry, std::uint8_t* handle);

// ---- The group record ------------------------------------------------------------------------------

// Room for the description text and its NUL.
constexpr std::size_t kGroupDescriptionSize = 514;
// Room GroupNameGet fills: at most 247 characters and the NUL.
constexpr std::size_t kGroupNameSize = 248;

// The contents of one group as the group object hands them over. It never leaves the process, so the
// member buffer is a pointer and the group id a token.
struct GroupRecord {
    std::uint32_t flags;  // 1 for a newly made group
    ByteBuffer* members;  // member entries, owned by the record
    std::uint32_t memberCount;
    std::uint16_t copyFlag;  // 0: the group is never copied
    char description[kGroupDescriptionSize];
    ObjectId groupId;  // null for a group not yet written
};

// The process-wide record the routines below work through.
GroupRecord* GroupSharedRecord();

// Write modes of the group write.
constexpr int kGroupWriteAdd = 1;      // the entries after the read position are added as members
constexpr int kGroupWriteRewrite = 2;  // the entries replace the members
constexpr int kGroupWriteNew = 7;      // a new group

// The name new anonymous groups are written under; the group dictionary replaces a name that begins with
// an asterisk by an anonymous name of its own.
extern const char* const kGroupAnonymousName;

// ---- Services of the editing layer -----------------------------------------------------------------

struct SelectionSet;  // the editing layer's selection set, only passed through

struct GroupServices {
    // The preparation step of the group code that removal and addition run first.
    void (*prepare)() = nullptr;
    // Fills *groupIds (a ByteBuffer handle; made when null) with the 4-byte ids of the groups that
    // contain the object: 0, or non-zero when the object's reactors cannot be read.
    int (*objectGroupsCollect)(ObjectId objectId, ByteBuffer** groupIds) = nullptr;
    // Opens the group and lets it fill the record (its member buffer replaced through ByteBufferAlloc or
    // appended to): 0, 21 when the object is not a group, or the open error.
    int (*groupRead)(ObjectId groupId, GroupRecord* record) = nullptr;
    // The group dictionary's write: (record, name, out group id, write mode) → 0 or the dictionary's
    // error. A name not in the dictionary makes a new group object; its id is stored in the record too.
    int (*groupWrite)(GroupRecord* record, const char* name, ObjectId* outId, int mode) = nullptr;
    // Hands one 12-byte member entry to the group object (opened for write) → 0 or the open error.
    int (*memberEntryApply)(ObjectId groupId, const std::uint8_t* entry) = nullptr;
    // The name under which the group stands in the group dictionary: a block from MemAlloc that the
    // caller frees, into *outName → 0 or the dictionary's error.
    int (*groupDictionaryName)(ObjectId groupId, char** outName) = nullptr;
    // The id of the 8-byte handle in the current database when the object exists, is not erased and can
    // be loaded; else the null id.
    ObjectId (*objectIdFromHandle)(const std::uint8_t* handle) = nullptr;
    // Makes the entity current (EntityLoadById): 0 when the current entity type is not negative
    // afterwards, with the current handle bytes copied to handle (8 bytes); non-zero otherwise.
    int (*entityLoadById)(ObjectId id, std::uint8_t* handle) = nullptr;
    // Selection sets: a new empty set (null when it cannot be made), append a member, rewind (-1 when
    // empty), read the next member's id (-1 at the end), free.
    SelectionSet* (*selSetCreate)() = nullptr;
    void (*selSetAdd)(SelectionSet* set, ObjectId id) = nullptr;
    int (*selSetRewind)(SelectionSet* set) = nullptr;
    int (*selSetReadNext)(SelectionSet* set, ObjectId* outId) = nullptr;
    void (*selSetFree)(SelectionSet* set) = nullptr;
};

// Installs the services (copied) and returns the previous ones.
GroupServices GroupServicesSet(const GroupServices& services);

// ---- Membership routines ---------------------------------------------------------------------------

// Copies the groups of the copied entities: for every key of the mapping, every group that contains it
// and allows copies (copy flag not 0), whose members without the no-copy bit are all keys of the
// mapping, and that was not handled before, becomes a new anonymous group (flags 1, empty description)
// of the copies that load, written with kGroupWriteNew. A member whose copy is missing from the mapping
// when the new group is built is a fatal report. Groups whose list or record cannot be read are skipped.
void GroupsCopyForIdMap(ApiIdMapping* idMap);

// Takes the object out of every group that contains it (collected into *groupIds, emptied first): each
// group is rewritten (kGroupWriteRewrite, under its own name) with the entries whose handle does not
// resolve to the object; the shared record keeps the new buffer. 0; -1 when the object's groups cannot
// be collected; otherwise the first error of a group read, name or write (the other groups are still
// done).
int GroupsRemoveObject(ByteBuffer** groupIds, ObjectId objectId);

// Adds the entity to each group whose id is in the buffer: an entry with its handle and flags 0 after the
// members, written with kGroupWriteAdd. 0; otherwise the first error of a group read, name or write, or -1
// when the entity cannot be loaded (nothing is added to that group then).
int GroupsAddObject(ByteBuffer* groupIds, ObjectId entityId);

// Hands every member entry of the record, from the start, with the record's group id to the group
// object. 0, or the first error (the remaining entries are still handed over).
int GroupMembersApply(GroupRecord* record);

// The name under which the group stands in the group dictionary, at most kGroupNameSize - 1 characters
// and a NUL, into name (kGroupNameSize bytes). 0, or the dictionary's error with name empty.
int GroupNameGet(ObjectId groupId, char* name);

}  // namespace drafter
