// Purge marking: the reference mark every database object carries, and the walks that set it.
//
// The purge command (editing/purge.h) clears every mark (mode 0), lets every table record and
// dictionary entry mark what it refers to (mode 1, the walk), marks the objects that must always
// survive, and then offers the records whose mark is still clear. Marking is the virtual
// MarkReferences of the implementations (db_object_impl.h): the base sets or clears the object's own
// mark (DbObjectSetExtFlags) and each class marks the ids it refers to through the helpers below:
//
//     void LayerRecordImpl::MarkReferences(int mode) {
//         DbObjectImpl::MarkReferences(mode);     // base first
//         MarkIdForMode(linetypeId, mode);        // then the id: cleared in mode 0, marked otherwise
//     }
//
// Containers pass the walk down to their members (MarkMembers): mode 0 clears them, mode 1 walks them,
// mode 2 marks them.
#pragma once

#include "foundation/object_id.h"

namespace drafter {

class ApiObject;
class DbObjectImpl;
class EntityContainer;

// Marking modes (fixed: every class's marking reads them).
constexpr int kMarkClear = 0;
constexpr int kMarkWalk = 1;
constexpr int kMarkSet = 2;
constexpr int kMarkSecondClear = 3;
constexpr int kMarkSecondSet = 4;

// The step of each mode: a null or erased object is passed over; otherwise SetMarking(1),
// MarkReferences(mode), SetMarking(0) → 0.
int MarkClearStep(ApiObject* object);
int MarkWalkStep(ApiObject* object);
int MarkStep(ApiObject* object);
int MarkStepOfMode(ApiObject* object, int mode);

// Open the object of the id for read, run the step of the mode and close it; an id that cannot be
// opened (null, erased, gone) is passed over.
void MarkIdUnset(ObjectId id);
void MarkIdWalk(ObjectId id);
void MarkId(ObjectId id);
// The rule for an id an object refers to: MarkIdUnset in mode 0, MarkId in modes 1 and 2; nothing in the
// modes of the second mark.
void MarkIdForMode(ObjectId id, int mode);

// Calls step(id, mode) for every member of the container that is not erased (after a first member that
// is), in chain order.
void ForEachMemberOf(const EntityContainer* container, void (*step)(ObjectId id, int mode), int mode);
// The members of a container: mode 0 MarkIdUnset, 1 MarkIdWalk, 2 MarkId (the walk goes down into the
// members); nothing in the modes of the second mark or for a null container.
void MarkMembers(const EntityContainer* container, int mode);

// The entity marking (two reference ids, layer and linetype) of an entity implementation: mode 0 clears
// both, then the base; mode 1 marks both, runs the base with mode 1 and then with mode 2; mode 2 and the
// others: the base only.
void EntityMarkReferences(DbObjectImpl* entity, ObjectId layer, ObjectId linetype, int mode);

}  // namespace drafter
