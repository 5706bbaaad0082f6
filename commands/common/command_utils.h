// Small utilities the command modules share: text and path helpers, swaps, the beep, the script
// suspension on a user break, the drag-active word and two settings words.
//
// The path helpers hand a folder and a name to one path routine (CommandPathCompose): the folder, a '/'
// when it lacks one, and the name, into a buffer of the module that the next call reuses.
#pragma once

#include <cstdint>

#include "geometry/point_vector.h"

namespace drafter {

// ---- Constants ------------------------------------------------------------------------------------------

// The two default folders of the path helpers (the drawing's folder, then the support folder) and the
// fixed suffix PathWithSuffix adds (the drawing extension).
constexpr const char* kCommandFolderFirst = "./";
constexpr const char* kCommandFolderSecond = "support/";
// Room of PathsEqual's rebuilt paths.
constexpr int kPathsEqualBuffer = 80;

// ---- Block definitions ----------------------------------------------------------------------------------

// Begins a new block definition: its table entry (name, flags) stored at the end of the block table and its
// begin marker (base point at the origin) appended, so that the entities appended next go into it → the
// block's index; -1 when the drawing has no block table, the table is full, another block is being
// defined, or a step failed (the entry made is erased again).
int BlockDefinitionBegin(const char* name, std::uint8_t flags);

// ---- Text -----------------------------------------------------------------------------------------------

// Lower-cases in place: the lead byte of a double-byte character and the byte after it are skipped, and so
// are characters whose class has bit 0x800 (the wildcard characters).
void TextLowerInPlace(char* text);
// The module's text transform into a zeroed copy; when it answers nonzero the copy replaces the text → 0.
// The transform: blanks at both ends dropped and each run of blanks inside made one blank.
int TextTransformInPlace(char* text);

// ---- Swaps and the beep ----------------------------------------------------------------------------------

void SwapPair(double* a, double* b);
void SwapPoints(Point3* a, Point3* b);
// The beep setting (on by default).
std::int16_t& BeepSetting();
// Beeps when the setting is on → 1; else 0.
int BeepIfEnabled();

// ---- Paths -----------------------------------------------------------------------------------------------

// The path routine: folder + name into the module's buffer → the buffer; null when it does not fit.
const char* CommandPathCompose(const char* folder, const char* name, int x, int y);
// 1 when PathResolve with the flags answers with bit 0 clear for the path.
int PathResolveBitClear(int flags, const char* path);
const char* PathInDefaultFolder(const char* name, int x, int y);
// The folder null: the first default folder when the name has no folder part, else the second... see the
// source; the name extended by the fixed suffix.
const char* PathWithSuffix(const char* folder, const char* name, int x, int y);
// Both null: 1; one null: 0; else 1 when both rebuild to the same path (the default extension taken by a
// path without one; a leading point of an extension dropped). Case is kept: names are case-sensitive here.
int PathsEqual(const char* a, const char* b, const char* defaultExtension);

// ---- Words and steps -------------------------------------------------------------------------------------

// While a script runs: the script suspended and the script-pending word cleared. The user-break poll's
// script step.
void ScriptSuspendOnBreak();
std::int16_t& ScriptPendingWord();
// The drag-active word (read by many modules and by the programming interface). The modelling layer's
// DragActive (modelling/entities/model_services.h) holds the name: this module's reader is DragActiveValue.
std::int16_t& DragActiveWord();
int DragActiveValue();
// The recovery module's step: installed by the module that builds it; 0 without one.
using RecoveryStepHook = int (*)(int value);
RecoveryStepHook RecoveryStepHookSet(RecoveryStepHook hook);
int RecoveryStep(int value);
// The two words of the settings block.
void SettingsWordA(int value);
void SettingsWordB(int value);
std::int16_t SettingsWordAValue();
std::int16_t SettingsWordBValue();

}  // namespace drafter
