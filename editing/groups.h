// Group objects of the current drawing, and the collection of changed entities.
//
// Named groups are group objects kept in the drawing's group dictionary (the root dictionary's group
// entry). The group command and object selection reach them only through the operations here: find or
// make a group by name, read a group into the group record, rename, count, erase, append a member. Names
// that begin with '*' are anonymous: the dictionary gives such entries names of its own.
//
// The same module fills the changed-entity list (editing/viewport_words.h) from the object layer's
// modification notice: GroupsInstall, run once at start-up, installs ChangedEntityCollect as the
// receiver of that notice and the whole GroupServices record of the membership routines
// (database/core/group_membership.h): the groups here, the selection sets and the entity load. Its preparation
// step empties the shared group record; its member-entry step opens the group for write and applies one
// 12-byte entry: the member of that handle takes the entry's flag word, an unknown handle that names an
// object of the drawing is appended (0, the open's failure, 21 for no group, 13 for a handle that names
// nothing).
//
//     GroupsInstall();                                            // start-up
//     GroupFindOrCreate(GroupSharedRecord(), "*", &id, kGroupWriteNew);
//     GroupReadByName("DOORS", GroupSharedRecord());
//
// Statuses are the object layer's (foundation/status.h) with the two of this module below.
#pragma once

#include <cstdint>

#include "database/core/group_membership.h"
#include "foundation/object_id.h"

namespace drafter {

class ApiObject;
class ApiDictionary;

// A null or empty group name (the object layer's "no or invalid name").
constexpr int kGroupStatusNoName = 33;
// A new name that begins with '*': a group cannot be renamed to an anonymous name.
constexpr int kGroupStatusAnonymousName = 38;

// ---- The group dictionary --------------------------------------------------------------------------------

// Opens the current drawing's group dictionary for read (0) or write (1) → 0 with *out, or the failure of
// the root dictionary's open or lookup (35 without a current drawing).
int GroupDictionaryOpen(ApiDictionary** out, int mode);
// The group dictionary's id (opened for read and closed again); null when it cannot be opened.
ObjectId GroupDictionaryId();
// The number of entries into *out (0 when the dictionary cannot be opened) → the open's status.
int GroupCount(std::int32_t* out);

// ---- Groups ----------------------------------------------------------------------------------------------

// *outId takes the record's remembered group id; then the group under the name (opened for write) takes
// its contents from the record in mode (1, 2 or 7: the group's change types). A name not in the
// dictionary gets a new group, whose id the record remembers. → 0 with *outId the group's id, or the
// dictionary's failure.
int GroupFindOrCreate(GroupRecord* record, const char* name, ObjectId* outId, int mode);
// The group under the name fills the record (its member list replaced) → 0, 33 for a null or empty name,
// 21 when the entry is no group, or the dictionary's or lookup's failure.
int GroupReadByName(const char* name, GroupRecord* record);
// The group of the id fills the record → 0, 21 when the object is no group, or the open's failure.
int GroupReadById(ObjectId id, GroupRecord* record);
// → 0; 33 when either name is null; 38 when the new name begins with '*'; 22 when the dictionary refuses
// the rename; the open's or lookup's failure.
int GroupRename(const char* oldName, const char* newName);
// Takes the group's entry out of the dictionary and erases the group → 0, or the first failure (the
// remaining steps are not run).
int GroupErase(ObjectId id);
// Appends the entity to the group's members. A group already open for write (83) is taken as it is
// resident and not closed here; any other failed open changes nothing. → the status of the group's open
// (the dictionary's open failure first).
int GroupAppendEntity(ObjectId groupId, ObjectId entity);

// ---- Changed entities -------------------------------------------------------------------------------------

// The modification notice's receiver: records the changed entity in the changed-entity list. An entity
// with a handle node and access data is recorded by its own id; a sub-entity (vertex, face record,
// attribute), a sequence end or an object without class descriptor by its owner's. Block begin and end
// are not recorded (answers 1, the marker test). → 0, or 6 when memory ran out; 0 when nothing is
// recorded for an object without node or access data.
int ChangedEntityCollect(ApiObject* object);

// ---- Start-up
// ----------------------------------------------------------------------------------------------

// Installs ChangedEntityCollect and the GroupServices record; again changes nothing.
void GroupsInstall();
// Program end: both removed, and the changed entities still listed dropped without their update (the
// list's nodes come from the pool that goes next).
void GroupsRemove();

}  // namespace drafter
