// Hatch from traced boundaries: the chains of the hatch context (commands/hatch/hatch_state.h) become boundary
// polylines, the boundary objects go to the hatch maker (commands/hatch/hatch_pattern.h HatchCreate), and the
// objects that bound the new hatch are recorded in the boundary group list for the associative links
// (commands/hatch/hatch_assoc.h). Message group 495.
//
//     HatchContext& c = HatchContextGet();            // chains from BoundaryPickLoop
//     if (HatchFromContext(&c, 0) == 0 && c.hatch) ... // the hatch made, its boundaries linked
//
// Chain points lie in the chain module's plane (editing/entity_chain.h); the polylines are made in the
// current user plane's object coordinates through the mapping HatchChainMappingGet gives. A mapping that
// mirrors turns every arc the other way, so the builders negate the bulges then.
#pragma once

#include <cstdint>

#include "foundation/object_id.h"
#include "geometry/transform34.h"

namespace drafter {

struct EntityChain;
struct HatchContext;
struct SelectionSet;

// ---- Boundary groups
// ---------------------------------------------------------------------------------------

// Group flags: 1 the boundary objects of a chain or of the kept set (traced), 2 the selected objects.
constexpr std::int32_t kBoundaryGroupTraced = 0x1;
constexpr std::int32_t kBoundaryGroupSelected = 0x2;

// A member: the object's id and its handle (8 bytes, most significant first).
struct BoundaryGroupMember {
    BoundaryGroupMember* next;
    ObjectId entity;
    std::uint8_t handle[8];
};
struct BoundaryGroup {
    BoundaryGroup* next;
    std::int32_t flags;
    std::int32_t count;  // members (or a marker while a group is read)
    BoundaryGroupMember* members;
};

// The program-wide list (null when empty).
BoundaryGroup*& BoundaryGroupList();
// A new empty group appended to the list → it (null when memory is short).
BoundaryGroup* BoundaryGroupNew(std::int32_t flags);
// Appends a member unless the entity is a member of any group of the list → 1 added, 0 present (or no
// memory). A null handle takes the entity's own.
int GroupMemberAddUnique(BoundaryGroup* group, const std::uint8_t* handle, ObjectId entity);
// The same, checking only the given group.
int GroupMemberAdd(BoundaryGroup* group, const std::uint8_t* handle, ObjectId entity);
// Unlinks the group from the list and frees it with its members.
void BoundaryGroupRemove(BoundaryGroup* group);
// Frees every group and its members.
void BoundaryGroupsFree();
inline void BoundaryGroupsFreeAlias() {
    BoundaryGroupsFree();
}
// The number of groups.
int BoundaryGroupCount();

// ---- Polylines from chains
// -----------------------------------------------------------------------------------

// The mapping from chain points to the object coordinates of a polyline of the current user plane, with
// its classification (flag 4: it mirrors).
constexpr int kChainMappingMirrors = 0x4;
struct HatchChainMapping {
    Transform34 transform;
    int flags;
};
void HatchChainMappingGet(HatchChainMapping* out);

// One closed polyline (flag 1) from every record of the chain, appended to the current space; its id is
// kept in the chain (chain->entity) → 0, -1 for a chain without records or when the polyline is refused.
int BoundaryPolylineFromChain(EntityChain* chain);
// A chain traced in island style: a run of records read from one existing polyline adds that polyline to
// set; every other run of records becomes a new open polyline (its last vertex at the run's end, the first
// point for a whole loop), added to set → 0, -1 without records.
int BoundaryPolylinesFromChain(EntityChain* chain, SelectionSet* set);
// The polylines the builders made since the last clear (the hatch step releases those it does not keep).
int HatchMadePolylineCount();
ObjectId HatchMadePolylineAt(int i);
void HatchMadePolylinesClear();

// The kept-boundary routine: the work set of kept boundary objects, whose members it may replace by
// objects of the chosen kind. Polylines serve for both kinds here: the other kind is made on the modelling
// side, which the commands cannot reach.
void HatchKeptBoundaries(SelectionSet* work);
// The polyline of the chain made by the first pick itself: the hatch's reference boundary (null: none).
ObjectId HatchReferenceBoundary();
void HatchReferenceBoundarySet(ObjectId polyline);

// ---- The hatch of a context
// ---------------------------------------------------------------------------------

// The drawing's current pattern settings from a context's (the dialog chose them): the name upper-cased
// and cut at ",", with the suffix of styles 1 and 2; scale, angle, spacing and double hatching.
struct HatchPatternSettings;
void HatchPatternSettingsApply(const HatchPatternSettings& settings);
// Makes the hatch of the context → 0 (the hatch id in context->hatch; null when none was made: (495, 26)
// printed), or the failure code of a polyline build.
int HatchFromContext(HatchContext* context, int preview);
// For the current entity (a hatch): its boundary objects collected, the hatch erased, and its handle taken
// out of every boundary object's link data.
void HatchAssociationsRemove();

// The link texts of the association data written by the hatch commands: the first for the boundary
// objects of every group, the second for kept boundaries of object kind 1, the third for the other kept
// boundaries; the rebuild's own (written when a hatch is rebuilt). Written in drawing files: never change.
inline constexpr const char* kHatchLinkBoundary = "HATCH_BOUNDARY";
inline constexpr const char* kHatchLinkKeptKind = "HATCH_BOUNDARY_KIND";
inline constexpr const char* kHatchLinkKept = "HATCH_BOUNDARY_KEPT";
inline constexpr const char* kHatchLinkRebuilt = "HATCH_BOUNDARY_REBUILT";

// Messages.
constexpr int kHatchChainsGroup = 495;
constexpr int kHatchNotMadeText = 26;
constexpr int kHatchKeptKindText = 44;
// The fixed entry of the dialogs that show the drawing for a failed polyline build.
constexpr int kHatchBuildFailedDialog = 7;

// Puts the module back to its start (groups, made polylines).
void HatchFromChainsReset();

}  // namespace drafter
