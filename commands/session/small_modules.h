// Small command modules: object selection (SELECT), erase and unerase (ERASE, OOPS), the applications
// command (APPLOAD), the plan-view warning and the expansion of macro texts.
//
//     SelectCommand();                 // objects into the previous selection set
//     EraseCommand();                  // selected objects erased; they become the last-erase set
//     UneraseLastErased();             // the last erase brought back (CommandFailedFlag when none)
//     MacroTextExpand(text, record);   // → source characters used; record ends "$?"
#pragma once

#include "geometry/point_vector.h"

namespace drafter {

// Texts of the applications command (483) and of the plan-view warning (242).
constexpr int kApplicationGroup = 483;
constexpr int kPlanViewGroup = 242;
constexpr int kPaperViewportGroup = 225;
constexpr int kTiledViewportsGroup = 240;

// The record of an expanded macro text: at most this many characters, then "$?" and a NUL.
constexpr int kMacroRecordChars = 236;
constexpr int kMacroRecordSize = kMacroRecordChars + 3;
// What the record holds when the expansion would not fit. Ours.
inline constexpr const char* kMacroOverflowText = "*** The menu text is too long ***";

// MVIEW: a paper-space viewport from two corners, or one of its keyword operations (ON, OFF, Fit, 2, 3, 4,
// Restore, Hideplot). → 1 when a viewport was made.
int ViewportCreateCommand();
// A paper-space viewport over the paper rectangle of two corners (world coordinates of paper space),
// showing model space at the paper view's centre and height → its number, or 0 when it could not be made.
int PaperViewportCreate(const Point3& corner0, const Point3& corner1);

// VIEWPORTS: the tiled model viewports (Save, Restore, Delete, Join, Single, ?, 2, 3, 4); refused in the
// paper layout.
void TiledViewportsCommand();
// Asks a configuration name of the viewport table (keyword ? lists the saved ones and asks again) → 0
// with the name in the command-line buffer, or the input's result.
int ViewportConfigNameAsk(const char* prompt, int tableOption, int listing);
// Splits the current tiled viewport into n (2 or 3 side by side, or stacked with horizontal; 4 in a
// grid) → the number of viewports made, -1 when there is no room for them.
int TiledViewportsSplit(int n, int horizontal);

// Runs the refresh that follows a change of the numbered setting (3, 4, 6, 8, 9, 10, 20, 29, 35, 36, 53,
// 62 to 66, 72 and 77); any other number is an internal error (FatalReport).
void SettingChangedDispatch(int setting);
// The last name the dispatch of settings 64, 65 and 77 stored.
const char* SettingLastName();

void SelectCommand();
void EraseCommand();
void UneraseLastErased();
void ApplicationCommand();
void PlanViewWarning();
// Expands source into record (kMacroRecordSize bytes): "^" and a character give its control character,
// ";" a line end, "\" a pause for input ("\x01" in the record); everything else as it stands.
int MacroTextExpand(const char* source, char* record);

}  // namespace drafter
