// The dialogs of the hatch and boundary commands: the hatch dialog (pattern, scale, angle, spacing, double
// hatching and explode, with the buttons that pick points, select objects, preview and the rest) and the
// two option dialogs (boundary set, island detection and ray direction, style, object kind). The option
// dialogs work on copies of the option values and write them back only on OK. Message group 492.
//
//     HatchDialogState& state = HatchDialogStateGet();
//     int r = HatchOptionsDialog(&state, nullptr, 0, 1);
//     while (r == 2) {                       // "define a new boundary set" was chosen
//         BoundarySetDefine(&context);
//         r = HatchOptionsDialog(&state, nullptr, 1, 1);   // shown again, the working values kept
//     }
//
// The dialogs are ours (commands/dialogs/dialog_model.h): any host runs them, the console form in scripts-free
// console sessions.
#pragma once

#include <cstdint>

#include "commands/hatch/hatch_state.h"

namespace drafter {

// → 1 OK (values written back), 2 the user asked for a new boundary set (the callback is BoundarySetDefine;
// the working values kept for the re-entry), 0 cancel or failure. Any other status of the dialog is fatal
// (492, 4). name: the dialog's name (null: the module's own).
int HatchOptionsDialog(HatchDialogState* state, const char* name, int reentry, int useStateMode);
int BoundaryOptionsDialog(HatchDialogState* state, const char* name, int reentry);
// The hatch dialog once (its tiles filled from the context's pattern and read back) → its status, -1 when
// it could not start ((492, 6) in an alert box).
int HatchMainDialog(HatchContext* context);
// The boundary dialog's option value (program-wide).
std::int32_t& HatchBoundaryOptionValue();
// The state of the last boundary-set attempt: 1 built, 2 failed (the re-entry shows (492, 1)).
int HatchBoundarySetState();

// Names and the statuses of the option dialogs.
inline constexpr const char* kHatchOptionsDialogName = "hatch_options";
inline constexpr const char* kBoundaryOptionsDialogName = "boundary_options";
constexpr int kOptionsStatusOk = 1;
constexpr int kOptionsStatusBadValue = 2;
constexpr int kOptionsStatusNewSet = 3;
// The texts of island detection (tile "islands").
inline constexpr const char* kIslandsOnText = "Islands are traced";
inline constexpr const char* kIslandsOffText = "Rays are cast";

// Messages.
constexpr int kHatchDialogGroup = 492;
constexpr int kHatchDialogSetFailed = 1;
constexpr int kHatchDialogBadValue = 3;
constexpr int kHatchDialogBadStatus = 4;
constexpr int kHatchDialogNoStart = 6;

// Registers the three definitions with the dialog model (done on first use).
void HatchDialogDefinitionsAdd();
void HatchDialogsReset();

}  // namespace drafter
