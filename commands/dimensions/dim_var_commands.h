// Dimension variables set by name: at the dimensioning mode's prompt and at every prompt of a dimension
// sub-command that accepts a typed word, the word is looked up among the 58 variable names and, when it
// names one, its new value is asked for by the variable's value type. Also the listings of the variables.
//
//     // the current input word is in the command-line buffer (InputStateGet().line)
//     switch (DimVarSetCommand(1)) {
//         case -3: /* no variable of that name */ break;
//         case -2: /* the value was refused; InputReportInvalid reports it */ break;
//         default: /* set (or left as it was on an empty answer) */ break;
//     }
//
// Names: the local names of (119, 1), or the language-neutral ones with a leading "_"; the common prefix of
// (119, 66) may be left out ("ARROWSIZE" finds "DVARROWSIZE"). Each change is recorded for undo (the
// variables live in an undoable block, dim_vars.h) inside a command of its own (kDimVarSetterName).
// The empty-value answer kDimBlockNameNone (".") empties a block-name or text variable.
#pragma once

#include "commands/dimensions/dim_vars.h"

namespace drafter {

// ---- Messages of group 119 --------------------------------------------------------------------------------

constexpr int kDimVarListHeaderItem = 44;    // the listing's header
constexpr int kDimVarShowStyleItem = 45;     // the style whose variables are listed (with its name)
constexpr int kDimVarNoDifferenceItem = 46;  // the comparison found no difference
constexpr int kDimVarStyleNameItem = 47;     // the read-only style name (with the name)
constexpr int kDimVarPromptItem = 48;        // the value prompt: (48) value (52)
constexpr int kDimVarViewportKeywordsItem = 50;
constexpr int kDimVarViewportPromptEndItem = 51;
constexpr int kDimVarPromptEndItem = 52;
constexpr int kDimVarPickViewportItem = 53;
constexpr int kDimVarViewportScaleItem = 54;  // (with the value)
constexpr int kDimVarBlockRefusedItem = 55;   // (with the name)
constexpr int kDimVarSwitchKeywordsItem = 56;
constexpr int kDimVarTextTooLongItem = 57;
constexpr int kDimVarStyleRefusedItem = 58;   // (with the name)
constexpr int kDimVarUnknownPrefixItem = 61;  // a word starting like this is reported when unknown
constexpr int kDimVarUnknownItem = 62;        // (with the name)
constexpr int kDimVarCompareHeaderItem = 63;
constexpr int kDimVarCommonPrefixItem = 66;  // put before a name that is not found as typed
constexpr int kDimVarNotViewportItem = 67;

// ---- Constants --------------------------------------------------------------------------------------------

// The setter's command name on the command stack (the program's own).
inline constexpr const char* kDimVarSetterName = "DIMVARSET";
// The setter's flag character on the command stack.
constexpr char kDimVarSetterFlag = 39;
// Names are compared in at most this many characters.
constexpr int kDimVarNameMax = 50;
// A text variable must fit a field of this many bytes (terminator included).
constexpr int kDimVarTextField = 121;
// The internal codes the setter treats apart: the length factor (the viewport keyword) and the text
// position above the line (the switch keywords).
constexpr int kDimVarCodeLengthFactor = 144;
constexpr int kDimVarCodeTextAbove = 87;
// Text styles with any of these flags cannot be dimension text styles (shape files, vertical, erased).
constexpr int kDimVarTextStyleRefusedFlags = 0x91;
// Lines of a listing page.
constexpr int kDimVarListPage = 20;

// ---- Lookup and setting -----------------------------------------------------------------------------------

// The index (0..57) of the variable the current input word names, -2 for an empty word, -3 for none (the
// input-rejected flag then set). fromPrompt: called from another prompt (an unknown word that starts like
// a variable name is then reported).
int DimVarMatchName(int fromPrompt);
// Sets the variable the current input word names → -3 / -2 from DimVarMatchName, -2 when the value was
// refused, else 0.
int DimVarSetCommand(int fromPrompt);

// The input limits of an input kind: request flags (always with kInputAllowEmpty) and the integer range.
struct DimVarInputLimits {
    unsigned flags;
    int low;
    int high;
};
DimVarInputLimits DimVarInputLimitsOf(int inputKind);

// ---- Listings ---------------------------------------------------------------------------------------------

// Every variable: name, value and description, paged.
void DimVarsList();
// The variables of another style, chosen through the style restore question (flag passed on); nothing
// changes.
void DimStyleShowVars(int flag);
// The variables of record that differ from the current ones: name, the record's value, the current value.
void DimVarsCompare(const LegacyTableEntry* record);

// Installs DimensionServices::variablesList (DimVarsList).
void DimVarCommandsInstall();

}  // namespace drafter
