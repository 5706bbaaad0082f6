// The hatch and boundary commands (HATCH, BOUNDARY): the internal points picked by the user are traced
// into boundaries (commands/hatch/boundary_pick.h) and become a hatch (commands/hatch/hatch_from_chains.h) or kept
// polylines. With the dialog flag, while no script reads, they run in their dialogs (the hatch dialog here,
// the option dialogs in commands/hatch/hatch_dialogs.h); otherwise on the command line. Message groups 491
// (command line) and 496 (entries).
//
// The command line of HATCH: the pattern (name, scale and angle, or angle, spacing and double hatching),
// then the options menu, then the internal points:
//
//     HATCH
//     STRIPES          pattern
//     1                scale
//     0                angle
//     A                options: Associative → yes/no
//     <Enter>          the options end: internal points follow
//     5,5              an internal point
//     <Enter>          the hatch is made
#pragma once

#include <cstdint>

#include "commands/hatch/hatch_state.h"
#include "foundation/object_id.h"

namespace drafter {

// ---- The entries
// --------------------------------------------------------------------------------------------

int HatchCommand(int dialog);
int BoundaryCommand(int dialog);
// 1 when a command given the dialog flag runs its dialog: no script reads.
int HatchDialogMode(int dialog);

// ---- The hatch dialog
// ------------------------------------------------------------------------------------------

// Runs the hatch (mode 1) or boundary (mode 2) dialog until OK or cancel → 1 applied, 0 cancelled or failed,
// 2 a boundary point was picked (boundary mode).
int HatchDialogLoop(HatchContext* context);
// The hatch dialog on a picked hatch's settings for the hatch edit command → 1 applied, 0 cancelled.
int HatchEditDialog(HatchContext* context, ObjectId hatch);
// Statuses of the hatch dialog (its tiles' actions).
constexpr int kHatchDialogCancel = 0;
constexpr int kHatchDialogOk = 1;
constexpr int kHatchDialogOptions = 3;
constexpr int kHatchDialogView = 5;
constexpr int kHatchDialogPreview = 6;
constexpr int kHatchDialogSelect = 7;
constexpr int kHatchDialogPick = 8;
constexpr int kHatchDialogIslands = 9;
constexpr int kHatchDialogInherit = 10;
inline constexpr const char* kHatchDialogName = "hatch";
inline constexpr const char* kBoundaryDialogName = "boundary";
// A callback run after a preview hatch is made (null: none).
using HatchPreviewCallback = void (*)(ObjectId hatch);
void HatchPreviewCallbackSet(HatchPreviewCallback callback);

// ---- The command line
// ----------------------------------------------------------------------------------------

// Runs the options menu, then the pick loop with the current ray direction (1 with island detection) → 0
// after a cancel (the restore set written back, the selection unhighlighted), 1 otherwise.
int BoundaryPickStart(HatchContext* context);
inline int BoundaryPickStartEntry(HatchContext* context) {
    return BoundaryPickStart(context);
}
// The options menu, repeated until an answer outside 1 to 5 → the last answer.
int BoundaryOptionsPrompt(HatchContext* context);
// The current direction index for the answer at the ray-direction menu (text the typed word) → the new
// index, or -1 when the answer names a direction the menu refuses ((491, 48) printed).
int RayDirectionAnswer(int answer, const char* text, int current);

// ---- The context's actions
// -------------------------------------------------------------------------------------

// The drawing's current pattern name, scale, angle, spacing and double-hatch flag into settings; the kind
// from the name.
void HatchPatternSettingsLoad(HatchPatternSettings* settings);
// The context's own pattern settings (program-wide).
HatchPatternSettings& HatchContextPattern();
// Picks an existing associative hatch into the context → its id, null when none was picked.
ObjectId HatchContextPickHatch(HatchContext* context);
// Selects objects as boundaries into the context's selection → how many were added.
int HatchContextSelectObjects(HatchContext* context);
// Drops the chains that are not the first of their pick (the islands) → how many were dropped.
int HatchContextRemoveIslands(HatchContext* context);
// The callback of the options dialog: asks for the boundary set and builds its edges → 1 when built.
int BoundarySetDefine(HatchContext* context);
// The boundary command's routine: the context's chains become polylines kept in the drawing → how many.
int BoundaryObjectsFromChains(HatchContext* context);

// Messages.
constexpr int kHatchCommandGroup = 491;
constexpr int kHatchKeepQuestion = 22;
constexpr int kHatchIslandQuestion = 23;
constexpr int kHatchRayCurrent = 24;
constexpr int kHatchRayKeywords = 25;
constexpr int kHatchOptionsPrompt = 26;
constexpr int kHatchOptionsKeywords = 27;
constexpr int kHatchSetText1 = 28;
constexpr int kHatchSetText2 = 29;
constexpr int kHatchSetKeywords = 30;
constexpr int kHatchRayNameFirst = 31;  // 31 to 36: the names of directions 0 to 5
constexpr int kHatchRayAnglePrompt = 37;
constexpr int kHatchAssocQuestion = 39;
constexpr int kBoundaryOptionsPrompt = 40;
constexpr int kBoundaryOptionsKeywords = 41;
constexpr int kHatchKindNameFirst = 42;  // 42, 43: the names of object kinds 0 and 1
constexpr int kHatchKindCurrent = 45;
constexpr int kHatchKindKeywords = 46;
constexpr int kHatchRayRefused = 48;
constexpr int kHatchBoundariesMade = 49;
constexpr int kHatchEntryGroup = 496;
constexpr int kHatchPerspectiveRefused = 14;

// Puts the module back to its start (tests).
void HatchCommandReset();

}  // namespace drafter
