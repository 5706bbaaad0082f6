// The boundary pick loop: internal points picked by the user become traced boundary chains of the hatch
// context, with the islands inside each boundary when island detection is on (message groups 491, 495).
//
//     HatchContext& c = HatchContextGet();
//     HatchContextInit(&c);
//     const int end = BoundaryPickLoop(&c, HatchIslandDetection() ? 1 : RayDirectionIndex());
//     // -1: the user ended the picks (c.chains holds them), -2: cancelled
//
// Each chain's first command word holds its flags (hatch_state.h kTraceChain...), the second the number of
// the pick that made it. The edge lists are built from everything visible (or from the boundary set) on the
// first pick and kept across picks; the islands are found among the objects wholly inside the boundary.
#pragma once

#include "geometry/point_vector.h"

namespace drafter {

struct BoundaryEdgeList;
struct EntityChain;
struct HatchContext;
struct SelectionSet;

// Answers of one pick.
constexpr int kPickTraced = 0;
constexpr int kPickNothing = 1;
constexpr int kPickUndo = 2;
constexpr int kPickEnd = -1;
constexpr int kPickCancel = -2;

// -1 when the loop ended normally, -2 when cancelled, -1 with BoundaryPickError() set when a chain could not
// be allocated.
int BoundaryPickLoop(HatchContext* context, int directionIndex);
// One pick without and with island detection: the point prompt, the edge list, the trace → 0 traced into
// chain, 1 nothing (reported), 2 undo, -2 cancel, -1 end.
int BoundaryTraceSimple(HatchContext* owner, Point3* point, int flag, BoundaryEdgeList** edges, EntityChain* chain);
int BoundaryTraceIslands(HatchContext* owner, Point3* point, int flag, BoundaryEdgeList** edges, EntityChain* chain);
// -1 when chain repeats a chain of the list (kinds, points and bulges matched from any record position of
// the older chain); otherwise chain is appended to the list → 0.
int BoundaryChainIsDuplicate(EntityChain** list, EntityChain* chain);
// Removes from set one member for the source of each record (the polyline for polyline pieces) → how many.
int ChainEntitiesRemoveFromSet(SelectionSet* set, EntityChain* chain);
// Selects the objects wholly inside the chain's outline (arcs as chords) into BoundaryIslandSelection()
// → 1, 0 for a chain without records.
int IslandCandidatesSelect(EntityChain* chain);
SelectionSet* BoundaryIslandSelection();

// The edge list the picks share, the list saved across picks, and the error text of a failed allocation.
BoundaryEdgeList** BoundaryPickEdges();
BoundaryEdgeList** BoundaryPickSavedEdges();
const char* BoundaryPickError();
// Frees the lists and sets the module holds.
void BoundaryPickReset();

// The module's constants.
constexpr double kPickPointTolerance = 1.0e-6;
constexpr double kPickBulgeTolerance = 1.0e-6;
constexpr int kPickChordsPerTurn = 32;
constexpr int kPickChordsMax = 64;

// Messages.
constexpr int kPickGroup = 491;
constexpr int kPickNoMemory = 9;
constexpr int kPickNothingToUndo = 11;
constexpr int kPickNoPieces = 13;
constexpr int kPickIslandsLooking = 14;
constexpr int kPickIslandsNoMemory = 15;
constexpr int kPickDuplicate = 47;
constexpr int kTraceGroup = 495;
constexpr int kTraceLooking = 9;
constexpr int kTraceSetNoMemory = 24;
constexpr int kTraceChainNoMemory = 25;
constexpr int kTraceNoEdgeText = 27;
constexpr int kTraceOpenText = 28;
constexpr int kTraceOutsideText = 29;
constexpr int kTraceOnEdgeText = 30;
// The fixed entries of the dialogs that show the drawing (commands/dialogs/dialog_fields.h).
constexpr int kPickDialogOutside = 1;
constexpr int kPickDialogOpen = 2;
constexpr int kPickDialogOnEdge = 3;
constexpr int kPickDialogNoEdges = 4;
constexpr int kPickDialogIslandsNoEdge = 5;
constexpr int kPickDialogDuplicate = 6;

}  // namespace drafter
