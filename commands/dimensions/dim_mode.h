// The dimensioning mode: the DIMMODE command's loop and the small inputs every dimension sub-command shares.
//
// The loop prints its prompt (112, 4), reads one word and runs it as one of the 28 sub-commands of
// DimSubCommandTable (named by message (112, 1): 28 local names, then the same 28 language-neutral ones; a
// unique prefix is enough, a leading "_" looks among the neutral names), or sets the dimension variable it
// names (DimVarSetCommand, dim_var_commands.h), or runs it as a transparent command. An empty line repeats
// the previous sub-command or transparent command; cancel leaves the mode. After each line an undo group end
// is written, so UNDO takes back one line of the mode at a time.
//
//     DimModeCommand(0);       // the DIMMODE command: until EXIT or cancel
//     DimModeCommand(1);       // one line only
//
// The mode needs the command layer of the session (the command stack, the transparent command runner, the
// command table's lookup, the script's key check and the names-check option): the session installs them
// with DimModeServicesSet at start-up. Without them nothing is pushed on the command stack, no transparent
// command runs and every command word counts as known.
#pragma once

#include <cstdint>

#include "geometry/point_vector.h"

namespace drafter {

// ---- Messages ---------------------------------------------------------------------------------------------

constexpr int kDimModeMessages = 112;
constexpr int kDimModeNamesItem = 1;        // the 56 sub-command names
constexpr int kDimModePromptItem = 4;       // the mode's prompt
constexpr int kDimModeUnknownItem = 5;      // a word that names nothing (with the word)
constexpr int kDimModeScriptNameItem = 15;  // a script used a local name while names are checked
constexpr int kDimModeScriptNameWordItem = 16;
// The inputs shared by the sub-commands: the angle prompt and the note of a zero angle.
constexpr int kDimInputMessages = 121;
constexpr int kDimAngleItem = 4;
constexpr int kDimAngleZeroItem = 5;

// ---- The sub-commands -------------------------------------------------------------------------------------

constexpr int kDimSubCommandCount = 28;
// The previous line keeps at most this many characters.
constexpr int kDimPreviousLineMax = 60;
// The command stack's flag character of a running sub-command.
constexpr char kDimSubCommandFlag = 58;  // ':'

// One sub-command: its handler (null: not built yet, answered with (112, 5)), the command word it stands
// for (a sub-command is refused when that word is no command or a switched-off one; null: none) and
// whether it leaves the mode.
using DimSubCommandHandler = int (*)();
struct DimSubCommand {
    DimSubCommandHandler handler;
    const char* commandWord;
    int leaves;
};
// The 28 entries, in the order of the names of (112, 1). The creation and text-editing handlers are filled
// by the dimension creation commands (DimSubCommandHandlerSet).
const DimSubCommand* DimSubCommandTable();
// Replaces the handler of entry index (0..27) → the previous one (null out of range).
DimSubCommandHandler DimSubCommandHandlerSet(int index, DimSubCommandHandler handler);
// Indexes of the entries the style commands fill.
enum DimSubCommandIndex {
    kDimSubHorizontal = 0,
    kDimSubVertical,
    kDimSubAligned,
    kDimSubRotated,
    kDimSubOrdinate,
    kDimSubRadius,
    kDimSubDiameter,
    kDimSubAngular,
    kDimSubCenter,
    kDimSubLeader,
    kDimSubBaseline,
    kDimSubContinue,
    kDimSubHomeText,
    kDimSubNewText,
    kDimSubTextEdit,
    kDimSubTextRotate,
    kDimSubOblique,
    kDimSubUpdate,
    kDimSubSave,
    kDimSubRestore,
    kDimSubStatus,
    kDimSubVariables,
    kDimSubOverride,
    kDimSubStyles,
    kDimSubRedraw,
    kDimSubUndo,
    kDimSubStyle,
    kDimSubExit,
};

// ---- The session's services -------------------------------------------------------------------------------

struct DimModeServices {
    // The command stack (CommandBegin, CommandEnd).
    int (*commandBegin)(char flag, const char* name) = nullptr;
    void (*commandEnd)() = nullptr;
    // Runs the word in the command-line buffer as a transparent command → 1 run, 0 not.
    int (*transparentCommandRun)() = nullptr;
    // 1 when the word is no command or a switched-off one.
    int (*commandWordUnknown)(const char* word) = nullptr;
    // Drains the keyboard while a script reads.
    void (*scriptKeyCheck)() = nullptr;
    // The names-check mode flag: scripts must give language-neutral names.
    int (*namesCheck)() = nullptr;
};
// Installs the services (a copy is kept) → the previous ones.
DimModeServices DimModeServicesSet(const DimModeServices& services);
const DimModeServices& DimModeServicesGet();

// ---- The mode ---------------------------------------------------------------------------------------------

// The mode flag: 0 while the dimensioning mode runs, 1 otherwise.
std::int32_t& DimModeFlag();
// The previous line (empty when none).
const char* DimModePreviousLine();
// Forgets the previous line (a new drawing, tests).
void DimModeReset();

// The mode loop; single nonzero runs one line only.
int DimModeCommand(int single);
// The complaint routine: beeps and stops a running script.
void DimModeComplain();

// ---- Shared inputs ----------------------------------------------------------------------------------------

// Flags of DimPointInput beside the request's own.
constexpr std::uint32_t kDimPointFromLast = 0x2;        // rubber band from the last point
constexpr std::uint32_t kDimPointElevation = 0x4000;    // z starts at the current elevation
constexpr std::uint32_t kDimPointRequestFlags = 0x404;  // always added: empty answers, typed words

// The dimension commands' text handler: the word typed at another command's prompt (still in the
// command-line buffer) is taken as a dimension variable to set → 0 when it was one and was set, nonzero when
// it was not one or its value was refused.
int DimensionTextHandler(int fromPrompt);
// Offers the typed word to DimensionTextHandler(1) and prints the invalid-input message when it was not
// taken; the word is used up either way (the caller asks again).
void DimTypedTextOffer();
// Point input of the sub-commands: a typed word is tried as a dimension variable and the point asked again.
// → the input result (never -3). handled, when given, is cleared.
int DimPointInput(const char* prompt, Point3* point, std::uint32_t flags, const char* keywords, int* handled);
// Selects objects → 0 when nothing was selected, else 1 when any dimension is among them (0 when none).
// eraseFirst: each dimension is erased from the screen so that it can be drawn again after the change.
int DimSelectDimensions(int eraseFirst);
// Angle input (121, 4) relative to the current UCS; typed words go to the variable setter → the result.
int DimAngleInput(double* angle);

}  // namespace drafter
