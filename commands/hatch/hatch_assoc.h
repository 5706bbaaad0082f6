// Associative hatches: the links between a hatch and the objects that bound it, kept both ways in
// extended data; the hatch edit command (HATCHEDIT: change the pattern or drop the link) and the update
// that rebuilds associative hatches whose boundary objects changed or were erased. Message group 484.
//
//     ObjectHatchLinkAdd(boundary, kNullObjectId, hatch, kHatchLinkBoundary);  // boundary → hatch
//     HatchAssocWrite(hatch, &context, point);                                  // hatch → boundaries
//     HatchEdit(boundary, 0, 0);                                                // rebuild its hatches
//
// The data, under applications of our own that the first write registers in the drawing (the names
// are written in drawing files: never change them):
//   boundary object, kHatchLinkAppName: {link text, control 0, 16-bit 19, one handle per hatch, control 1}
//   hatch, kHatchAppName: {hatch link text, control 0, 16-bit 19, pattern name, real (spacing of a
//     user-defined pattern, else scale), real angle, [16-bit 70 double flag: user-defined only], style
//     keyword, 16-bit group count, per group {16-bit flags, 16-bit member count, member handles},
//     control 1, point: the internal point in world coordinates}
//   hatch, kHatchPointAppName: {world position (kind 11): the internal point}
// Items of other applications are copied unchanged around ours.
//
// While the program runs, the module's start hook subscribes it to editor events 11, 13, 9, 8, 4 and 1:
// objects reported changed are collected in the pending set, and at the next prompt (event 1) the
// hatches linked to them are rebuilt (HatchEdit(null, 0)).
#pragma once

#include <cstdint>

#include "commands/hatch/hatch_state.h"
#include "database/core/db_object_root.h"
#include "foundation/object_id.h"
#include "geometry/point_vector.h"

namespace drafter {

struct SelectionSet;

// Answers of HatchAssocKind.
constexpr int kHatchAssocNone = 0;
constexpr int kHatchAssocHatch = 12;
constexpr int kHatchAssocBoundary = 19;
// The 16-bit item that follows the opening brace of both kinds of data.
constexpr int kHatchAssocMarker = 19;

// Application names and the hatch link texts (ours; written in drawing files: never change).
inline constexpr const char* kHatchAppName = "DRAFTER_HATCH";
inline constexpr const char* kHatchLinkAppName = "DRAFTER_HATCH_LINK";
inline constexpr const char* kHatchPointAppName = "DRAFTER_HATCH_POINT";
inline constexpr const char* kHatchLinkHatch = "HATCH";
inline constexpr const char* kHatchLinkHatchRebuilt = "HATCH_REBUILT";

// What a hatch's data holds.
struct HatchAssocRecord {
    ObjectId hatch;
    char name[kHatchPatternNameMax + 1];
    double scale;    // file patterns
    double spacing;  // the user-defined pattern
    double angle;    // radians
    std::int32_t doubleHatch;
    std::int32_t style;
    Point3 point;  // the internal point in the construction plane (world as read by the quick read)
};

// ---- Reading ----------------------------------------------------------------------------------------------

// The association kind of an object: 12 an associative hatch, 19 a boundary object linked to at least one
// hatch, 0 otherwise (and 0 for every object while a hatch command runs).
int HatchAssocKindOf(ObjectId entity);
// The same for the current entity.
int HatchAssocKind();
// Reads the current hatch's data into record and its boundary groups into BoundaryGroupList() (members
// found through their handles; those that no longer exist are skipped and counted in
// HatchAssocMissingMembers()), adding each member to set (may be null) → 1 when the data was complete.
int HatchAssocRead(SelectionSet* set, HatchAssocRecord* record);
int HatchAssocReadOf(ObjectId hatch, SelectionSet* set, HatchAssocRecord* record);
// With a record and a current boundary object: follows its first link to the hatch first; then reads as
// HatchAssocRead without checking that the members exist; the point stays in world coordinates.
int HatchAssocReadQuick(SelectionSet* set, HatchAssocRecord* record);
// The pattern name, the reals and the style of the current hatch → 1 when complete.
int HatchAssocSettingsRead(HatchAssocRecord* record);
// Members of the last read that could not be found.
int HatchAssocMissingMembers();
// The hatches an object's link data names (erased objects included).
int HatchAssocLinkedHatches(ObjectId entity, ObjectId* out, int max);
// The handle items of an object's link data, repeats counted (-1 without the data).
int HatchLinkHandleCount(ObjectId entity);

// ---- Writing ----------------------------------------------------------------------------------------------

// Adds the new hatch's handle to the object's link data (made with link_text when absent); a handle equal
// to the old hatch's is replaced instead, and one equal to the new hatch's is not added twice → 0, -1 when
// an id is null or the object cannot be opened.
int ObjectHatchLinkAdd(ObjectId object, ObjectId oldHatch, ObjectId newHatch, const char* linkText);
// Removes every handle equal to hatchHandle from the object's link data → 1, 0 for an erased object or one
// without the data. The data goes when its last handle goes.
int ObjectHatchLinkRemove(ObjectId object, const std::uint8_t* hatchHandle);
// Writes the hatch's own data from the context's pattern (or the drawing's current pattern settings) and
// the boundary groups, with the internal point (user coordinates) → 0, -1 when the hatch cannot be opened.
int HatchAssocWrite(ObjectId hatch, const HatchContext* context, const Point3& point);
// Replaces the point items of the hatch's data with the context's internal point.
void HatchInternalPointUpdate(ObjectId hatch);
// Kind 19 (the current entity a boundary object): the hatch it links to is read quickly and, with addAll,
// every member and the hatch go to set. Otherwise (the current entity a hatch): its groups are read and
// the members not in exclude go to set. → the hatch found (null when none).
ObjectId HatchBoundaryObjectsCollect(SelectionSet* set, SelectionSet* exclude, int kind, int addAll);
inline ObjectId HatchBoundaryObjectsCollectEntry(SelectionSet* set, SelectionSet* exclude, int kind,
                                                 int addAll) {
    return HatchBoundaryObjectsCollect(set, exclude, kind, addAll);
}

// ---- The same on a list of items
// -------------------------------------------------------------------------------

// The forms above on an extended-data list (the current drawing's applications): the kind, the read (groups
// into BoundaryGroupList(), members checked), the link added and removed (handles in byte form; a null old
// handle replaces nothing), the hatch's data written from the drawing's current pattern settings and the
// group list with a world point.
using ExtDataList = LegacyExtDataHolder;
int HatchAssocKindOfList(ExtDataList* list);
int HatchAssocReadList(ExtDataList* list, SelectionSet* set, HatchAssocRecord* record);
int HatchLinkAddToList(ExtDataList* list, const std::uint8_t* oldHandle, const std::uint8_t* newHandle,
                       const char* linkText);
int HatchLinkRemoveFromList(ExtDataList* list, const std::uint8_t* hatchHandle);
int HatchAssocWriteToList(ExtDataList* list, int style, const Point3& world);
// Registers the three applications, in a fixed order (a new drawing's indexes then do not depend on which
// write came first).
void HatchAssocAppsRegister();

// ---- Edit and update --------------------------------------------------------------------------------------

// For a valid entity linked to a hatch: editor event 13 with {16, entity, value} → the notification's
// result (1), or 0.
int EntityNotifyChange(ObjectId entity, int value);
constexpr int kHatchNotifyKind = 16;
// Copies a set into the pending-update set.
void HatchUpdateSetCopy(SelectionSet* set);
// The pending-update set (null before the start hook).
SelectionSet* HatchPendingSet();
// Mode 1: the hatch edit command. Any other mode: the hatches linked to entity (or to the pending objects
// when entity is null; the current selection when none is pending) are rebuilt; bit 0x100 takes erased
// objects only and keeps quiet. → the number of hatches rebuilt (the command: 0 done, -1 nothing).
int HatchEdit(ObjectId entity, int mode, int dialog);
constexpr int kHatchEditCommand = 1;
constexpr int kHatchEditErasedOnly = 0x100;
// The layer and colour of the hatch being rebuilt (kept for the new hatch).
int HatchOldLayer();
int HatchOldColour();
// What the last update counted.
struct HatchUpdateCounts {
    int rebuilt;
    int skipped;  // on locked layers
    int dropped;  // lost their association
};
const HatchUpdateCounts& HatchUpdateCountsGet();

// The command entry: HATCHEDIT (the dialog form while no script reads when dialog is set).
int HatchEditCommand(int dialog);

// ---- Start and stop
// ------------------------------------------------------------------------------------------

// The start hook: clears the state word, makes the pending set and subscribes the module to editor events
// 11, 13, 9, 8, 4 and 1, in that order (its notifiers go in front of the slots'). The stop hook frees it.
void HatchAssocStart();
void HatchAssocStop();
// The receiver name the module subscribes under.
inline constexpr const char* kHatchAssocReceiver = "HATCH_ASSOC";

// Messages.
constexpr int kHatchAssocGroup = 484;
constexpr int kHatchEditPrompt = 3;
constexpr int kHatchEditKeywords = 4;
constexpr int kHatchLinkDropped = 5;
constexpr int kHatchEditPick = 6;
constexpr int kHatchUpdateSkipped = 7;
constexpr int kHatchUpdateDroppedCount = 8;
constexpr int kHatchUpdating = 10;
constexpr int kHatchNotAssociativeText = 12;

// Puts the module back to its start (tests).
void HatchAssocReset();

}  // namespace drafter
