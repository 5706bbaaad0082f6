// Dimension styles: the current variables saved as a named style, a style made current (by name, or by
// picking a dimension), styles listed by pattern, the current style applied to selected dimensions, and
// per-dimension overrides set or cleared. DIMSTYLE asks for one of these; the dimensioning mode runs each as
// a sub-command (dim_mode.h); DIMOVERRIDE is the override step.
//
//     DimStyleSave();        // → 1 empty answer, 0 cancelled, else saved
//     DimStyleRestore(1);    // the current overrides reported first
//
// Leaders and tolerance frames are styled the same way as dimensions: DimStyleApply and DimStyleOverride
// hand them to ToleranceFrameApplyStyle / ToleranceFrameOverrides (entities/tolerance_frame.h) and to
// LeaderApplyCurrentStyle / LeaderApplyOverrides (leaders, below).
//
// Saving over an existing style asks (114, 2) while the confirmation setting (DimStyleConfirmSetting, read
// from the named setting kDimStyleConfirmSettingName, default 0) is 4 or less; above 4 the style is redefined
// without a question. A redefined style brings every dimension that uses it (or one of its child styles) up
// to date (DimStyleUpdate).
#pragma once

#include "commands/dimensions/dim_vars.h"

namespace drafter {

// ---- Messages ---------------------------------------------------------------------------------------------

constexpr int kDimStyleMessages = 114;
constexpr int kDimStyleSaveItem = 1;
constexpr int kDimStyleRedefineItem = 2;  // (with the name)
constexpr int kDimStyleRestoreItem = 4;
constexpr int kDimStylePickItem = 5;
constexpr int kDimStyleNoStyleItem = 6;
constexpr int kDimStyleNotDimensionItem = 8;
constexpr int kDimStyleUnknownItem = 9;  // (with the name)
constexpr int kDimStyleListPromptItem = 20;
constexpr int kDimStyleListHeaderItem = 21;
constexpr int kDimStyleExternalItem = 22;  // (with the drawing's name)
constexpr int kDimStyleUnresolvedItem = 23;
constexpr int kDimStyleNoneMatchedItem = 24;
constexpr int kDimStyleOverridePromptItem = 30;
constexpr int kDimStyleOverrideKeywordsItem = 31;
constexpr int kDimStyleOverrideValueItem = 32;  // (with the variable's name)
constexpr int kDimStyleSelectItem = 33;
// DIMSTYLE's option question (group 112).
constexpr int kDimStyleOptionsItem = 13;
constexpr int kDimStyleOptionPromptItem = 14;

// ---- Constants --------------------------------------------------------------------------------------------

// Flags of a style record: attached from an external drawing, and that drawing resolved.
constexpr int kDimStyleFlagExternal = 0x10;
constexpr int kDimStyleFlagResolved = 0x20;
constexpr int kDimStyleFlagErased = 0x80;
// The pattern an empty list answer stands for.
inline constexpr const char* kDimStyleListAll = "*";
// The named setting of the save question's level.
inline constexpr const char* kDimStyleConfirmSettingName = "DimStyleConfirm";
constexpr int kDimStyleConfirmAskMax = 4;
// Answers of the name reader.
constexpr int kDimNameCancel = -4;
constexpr int kDimNameEmpty = -1;

// The confirmation setting (read once from kDimStyleConfirmSettingName; tests set it).
int& DimStyleConfirmSetting();

// ---- The commands -----------------------------------------------------------------------------------------

int DimStyleCommand();
// → 1 empty answer, 0 cancelled, 2 saved.
int DimStyleSave();
// → 0 when a style was made current, -1 when nothing changed (cancelled, empty, no style).
int DimStyleRestore(int reportFlag);
void DimStyleApply();
void DimStyleOverride();
void DimStyleList();
// The dimension in the current entity record takes the current style (its child style for its sub-type)
// and the overrides of the current variables against it.
void DimStyleAssignChild();

// ---- Helpers the commands rely on -------------------------------------------------------------------------

// The name reader: prompt, then one word → kDimNameCancel, kDimNameEmpty, or 0 with the word (upper case)
// in the command-line buffer.
int DimNameRead(const char* prompt);
// The override reader: variables named and given values (the current variables change while it asks; the
// caller keeps and restores them), ended by an empty answer (set) or the clear keyword → 0 with *nodes
// (null when none) and *set (1 set, 0 clear), or -4 when cancelled.
int DimOverrideRead(DimOverrideNode** nodes, int* set);
// Every dimension whose style is style or one of its child styles rebuilt with the style's values and its
// own overrides → the number brought up to date.
int DimStyleUpdate(int style);
// The style a picked dimension's style stands for: its parent when it is a child style ("NAME$n").
int DimStyleParentOf(int style);

// ---- The second dimension-styled class (leaders) ----------------------------------------------------------

// The current object, when it is a leader, takes the current dimension style and the overrides of the
// current variables → 1, or 0 when it is no leader (or cannot be opened for write).
int LeaderApplyCurrentStyle();
// The current object, when it is a leader: build 1 applies the list over its style and overrides and
// stores the override list built from the variables; build 0 stores the list as it is (null clears) → 1,
// or 0 when it is no leader.
int LeaderApplyOverrides(void* overrideList, int build);
// The names the dimension-style commands used before.
inline int StyledEntityApplyStyle() {
    return LeaderApplyCurrentStyle();
}
inline int StyledEntityOverrides(void* overrideList, int keep) {
    return LeaderApplyOverrides(overrideList, keep);
}

// Installs the tolerance frame's override apply service (DimOverridesApply).
void DimStyleCommandsInstall();

}  // namespace drafter
