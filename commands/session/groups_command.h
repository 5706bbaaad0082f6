// The group command (dialog and command-line forms), the selection of entities by group name, and the
// members of a picked entity's groups taken along by picks. Message group 569.
//
// A group's selectable flag is its second 16-bit value (EntityGroupGetFlags: non-zero selectable). A
// member is taken into a selection only when it is live, in the current drawing, on a layer that exists,
// in the current space, and its layer is on and not frozen.
//
//     GroupCommandLine();                      // GROUP at the command line
//     SelectionSet* set = SelSetNew();  GroupMembersCollect(picked, set, 0, 0);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/object_id.h"

namespace drafter {

struct SelectionSet;

constexpr int kGroupCommandGroup = 569;
// The undo marker the dialog writes before it runs.
constexpr int kGroupDialogUndoMarker = 2048;
// Results of the command's routines: cancelled, nothing done.
constexpr int kGroupRoutineCancelled = -4;
constexpr int kGroupRoutineNothing = 0;
// The rename errors (editing/groups.h): no name, a name beginning with '*', a refused rename.
constexpr int kGroupRenameNoName = 33;
constexpr int kGroupRenameAnonymous = 38;
constexpr int kGroupRenameRefused = 22;
// The layer colour that marks a missing layer in the layer state words.
constexpr int kGroupMissingLayerMark = -32700;

// Options of the command line, in the order of the keyword list (569, 1).
enum GroupOption : int {
    kGroupOptList = 1,
    kGroupOptCreate = 2,
    kGroupOptAdd = 3,
    kGroupOptRemove = 4,
    kGroupOptExplode = 5,
    kGroupOptRename = 6,
    kGroupOptSelectable = 7,
    kGroupOptPick = 8,
};

// The dialog form (in console mode the command-line form, with the undo marker around it) → 0.
int GroupDialogCommand();
// The command-line form → the option's result (0 nothing done, -4 cancelled, else what changed).
int GroupCommandLine();
// Asks for group names (a comma-separated wildcard list, asked again while none matches) → a new set of
// the eligible members of every matching selectable group (the caller frees it with SelSetDelete), or
// null when cancelled or empty.
SelectionSet* GroupSelectByName();
// The selection option of object selection: the members of the groups named into set → 1, or 0.
int GroupSelectionOption(SelectionSet* set);
// Adds to set the eligible members of the groups that contain entity → the number of groups handled
// (cycling: the count or 1), 0 when the entity is in no group or nothing was added while cycling.
// cycle < 0 resets the cycling index; cycle > 0 handles one group per call in turn; by_name handles the
// group last remembered.
int GroupMembersCollect(ObjectId entity, SelectionSet* set, int cycle, int by_name);

// ---- Helpers the command and tests share ----------------------------------------------------------------

struct GroupInfo {
    std::string name;
    ObjectId id = kNullObjectId;
    std::string description;
    int selectable = 0;
    std::vector<ObjectId> members;  // live members, in the group's order
};
// Every group of the current drawing, by name order of the dictionary.
std::vector<GroupInfo> GroupList();
// Makes a group of the entities → 0, 95 (the name is taken), or the group services' failure.
int GroupCreate(const char* name, const char* description, int selectable,
                const std::vector<ObjectId>& entities);
// Sets the selectable flag of a group → 0 or the failure.
int GroupSetSelectable(const char* name, int selectable);
// The member test of a selection by group name → 1 when the entity may be selected.
int GroupMemberEligible(ObjectId entity);
// Installs GroupSelectionOption as object selection's named-group option and GroupMembersCollect as the
// members its picks take along.
void GroupCommandInstall();
// The module's state cleared (cycling index and remembered name).
void GroupCommandReset();

}  // namespace drafter
