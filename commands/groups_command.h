// Object groups as the marker points and the pick path use them: the members of the groups an entity
// belongs to.
//
//     GroupMembersCollect(entity, &set, 0, nullptr);   // the other members of the entity's groups
//
// This is the least form over the groups' member reactors (entities/entity_group.h: ObjectGroupsCollect):
// every selectable group of the entity gives its live members.
#pragma once

#include "foundation/object_id.h"

namespace drafter {

struct SelectionSet;

// Adds to the set every member of every group the entity belongs to (the entity itself excluded) that
// the set does not hold yet, not highlighted. cycle and byName are the group command's (cycling through
// the groups of the entity, a group picked by name) and are not used by the least form. → the number of
// members added; 0 when the entity belongs to no group.
int GroupMembersCollect(ObjectId entity, SelectionSet* set, int cycle, const char* byName);

}  // namespace drafter
