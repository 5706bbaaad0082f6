// The dimensioning mode and the inputs the dimension sub-commands share (dim_mode.h).
#include "commands/dimensions/dim_mode.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "commands/dimensions/dim_style_commands.h"
#include "commands/dimensions/dim_var_commands.h"
#include "commands/view/ucs_commands.h"
#include "display/entity_redraw.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "editing/selection_set.h"
#include "editing/undo_log.h"
#include "foundation/char_class.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/small_services.h"
#include "input/input_services.h"
#include "input/keywords.h"
#include "input/line_input.h"
#include "input/object_select.h"
#include "input/point_input.h"
#include "input/value_readers.h"

namespace drafter {

namespace {

// Sub-commands that change styles and variables run here; the creation and text-editing ones come with the
// dimension creation commands (null until then).
int SaveHandler() {
    // The style call's status is dropped and 0 returned, which costs nothing in this mode:
    // DimModeCommand ignores handler results as well.
    IgnoreResult(DimStyleSave());
    return 0;
}
int RestoreHandler() {
    IgnoreResult(DimStyleRestore(1));
    return 0;
}
int StatusHandler() {
    DimVarsList();
    return 0;
}
int VariablesHandler() {
    DimStyleShowVars(0);
    return 0;
}
int OverrideHandler() {
    DimStyleOverride();
    return 0;
}
int UpdateHandler() {
    DimStyleApply();
    return 0;
}
int StylesHandler() {
    DimStyleList();
    return 0;
}
int StyleHandler() {
    return DimStyleCommand();
}

// In the order of the names of (112, 1).
DimSubCommand g_table[kDimSubCommandCount] = {
    {nullptr, "DIMLINEAR", 0},             // HORIZONTAL
    {nullptr, "DIMLINEAR", 0},             // VERTICAL
    {nullptr, "DIMALIGNED", 0},            // ALIGNED
    {nullptr, "DIMLINEAR", 0},             // ROTATED
    {nullptr, "DIMORDINATE", 0},           // ORDINATE
    {nullptr, "DIMRADIUS", 0},             // RADIUS
    {nullptr, "DIMDIAMETER", 0},           // DIAMETER
    {nullptr, "DIMANGULAR", 0},            // ANGULAR
    {nullptr, "DIMCENTER", 0},             // CENTER
    {nullptr, "LEADER", 0},                // LEADER
    {nullptr, "DIMBASELINE", 0},           // BASELINE
    {nullptr, "DIMCONTINUE", 0},           // CONTINUE
    {nullptr, "DIMTEDIT", 0},              // HOMETEXT
    {nullptr, "DIMEDIT", 0},               // NEWTEXT
    {nullptr, "DIMTEDIT", 0},              // TEDIT
    {nullptr, "DIMEDIT", 0},               // TROTATE
    {nullptr, "DIMEDIT", 0},               // OBLIQUE
    {&UpdateHandler, "DIMSTYLE", 0},       // UPDATE
    {&SaveHandler, "DIMSTYLE", 0},         // SAVE
    {&RestoreHandler, "DIMSTYLE", 0},      // RESTORE
    {&StatusHandler, "DIMSTYLE", 0},       // STATUS
    {&VariablesHandler, "DIMSTYLE", 0},    // VARIABLES
    {&OverrideHandler, "DIMOVERRIDE", 0},  // OVERRIDE
    {&StylesHandler, "DIMSTYLE", 0},       // STYLES
    {nullptr, "REDRAW", 0},                // REDRAW
    {nullptr, "UNDO", 0},                  // UNDO
    {&StyleHandler, "DIMSTYLE", 0},        // STYLE
    {nullptr, nullptr, 1},                 // EXIT
};

DimModeServices g_services;

// The 56 names of (112, 1): local, then language-neutral.
const char* g_names[2 * kDimSubCommandCount] = {};

// The names are split in a copy of their own: the message reader's cached block may be split already.
std::vector<char> g_namesText;

// Copies the names message into g_namesText and cuts it into words in place, so g_names points
// into that vector's buffer. Resizing the vector later would leave those pointers dangling; each
// call therefore refills the text and all 56 pointers together.
void NamesLoad() {
    int length = 0;
    const char* text = MsgTableLookup(kDimModeMessages, kDimModeNamesItem, &length);
    if (!text) text = "";
    g_namesText.assign(text, text + (length > 0 ? static_cast<std::size_t>(length) : std::strlen(text)));
    // The closing NUL ends both scans below, so the last word needs no blank after it.
    g_namesText.push_back('\0');
    int n = 0;
    char* p = g_namesText.data();
    while (n < 2 * kDimSubCommandCount) {
        while (*p == ' ' || *p == '\t') ++p;
        if (!*p) break;
        g_names[n++] = p;
        while (*p && *p != ' ' && *p != '\t') ++p;
        // Ends the word by overwriting the blank after it. At the final NUL the pointer stays put,
        // so the next pass finds it and stops instead of running past the buffer.
        if (*p) *p++ = '\0';
    }
    // A message with fewer than 56 words leaves the tail null, not pointing at words of an earlier
    // load.
    for (; n < 2 * kDimSubCommandCount; ++n) g_names[n] = nullptr;
}

std::int32_t g_modeFlag = 1;
// Outlives a run of the mode: an empty first line in a later DimModeCommand repeats what is kept
// here, until DimModeReset clears it.
char g_previous[kDimPreviousLineMax + 1] = {};

const char* Text(int item, const char* fallback) {
    return MsgTextOr(kDimModeMessages, item, fallback);
}

void Mark() {
    UndoRecordMark(4);
}

// Strips the transparent quote and the underscore of a language-neutral name at the word's start.
const char* StripPrefixes(const char* word, int* underscore, int* transparent) {
    *underscore = *transparent = 0;
    // Takes the two prefixes in either order but each just once: "'_SAVE" and "_'SAVE" both give
    // "SAVE" with both flags set, while "''SAVE" gives "'SAVE", which then matches as it stands.
    for (;;) {
        if (*word == '\'' && !*transparent) {
            *transparent = 1;
        } else if (*word == '_' && !*underscore) {
            *underscore = 1;
        } else {
            return word;
        }
        ++word;
    }
}

// a then b into out (size bytes), cut to fit.
void Join(char* out, std::size_t size, const char* a, const char* b = "") {
    // Needs a size of at least 1, since the NUL is written in any case; a size of 61 takes 60
    // characters. The output must not overlap either input, as it is written while they are still
    // being read.
    std::size_t n = 0;
    for (const char* part : {a, b})
        for (; *part && n + 1 < size; ++part) out[n++] = *part;
    out[n] = '\0';
}

void KeepPrevious(const char* line) {
    Join(g_previous, sizeof g_previous, line);
}

}  // namespace

// Points at the live table, so handlers installed later through DimSubCommandHandlerSet show up
// through a pointer taken earlier.
const DimSubCommand* DimSubCommandTable() {
    return g_table;
}

// A null return has two meanings: the index was out of range, or the entry had no handler yet. A
// null handler is accepted and makes the sub-command answer as unknown again.
DimSubCommandHandler DimSubCommandHandlerSet(int index, DimSubCommandHandler handler) {
    if (index < 0 || index >= kDimSubCommandCount) return nullptr;
    const DimSubCommandHandler previous = g_table[index].handler;
    g_table[index].handler = handler;
    return previous;
}

// Replaces the whole set, so a member left null in the argument switches that service off. The
// returned copy lets a caller put the earlier set back.
DimModeServices DimModeServicesSet(const DimModeServices& services) {
    const DimModeServices previous = g_services;
    g_services = services;
    return previous;
}

const DimModeServices& DimModeServicesGet() {
    return g_services;
}

std::int32_t& DimModeFlag() {
    return g_modeFlag;
}

const char* DimModePreviousLine() {
    return g_previous;
}

void DimModeReset() {
    g_previous[0] = '\0';
    g_modeFlag = 1;
}

void DimModeComplain() {
    BeepAndStopScript();
}

// Each pass tries the word in a fixed order: sub-command, dimension variable, transparent command.
// A sub-command name or its prefix therefore wins over a variable spelled the same. The result is
// 0 however the loop ends.
int DimModeCommand(int single) {
    NamesLoad();
    InputState& s = InputStateGet();
    g_modeFlag = 0;
    // Closes the undo group before the first line, so undoing that line does not reach into what
    // was done before the mode started.
    Mark();
    s.inputPending = 0;
    bool skipPrompt = false;
    bool leave = false;
    while (!leave) {
        if (!skipPrompt) PromptOutput(Text(kDimModePromptItem, "Dim: "));
        skipPrompt = false;
        if (g_services.scriptKeyCheck) g_services.scriptKeyCheck();
        InputReadLine(kLineKindWord);
        if (InputWasCancelled()) break;
        if (s.line[0] == '\0') {
            // The end of the input, or a refusal the line itself carried, leaves; so does an empty first line
            // of a single pass. Otherwise the previous line runs again.
            if (s.inputPending || s.inputAtEnd) break;
            if (g_previous[0] == '\0') {
                if (single) break;
                DimModeComplain();
                continue;
            }
            // Puts the kept line into the command-line buffer and falls through, so a repeat
            // passes the same matching and checks as a typed line.
            Join(s.line, sizeof s.line, g_previous);
            if (InputShouldEchoPrompts()) ConsolePrint("%s\n", s.line);
        }
        s.inputPending = 0;

        // The typed line as it was (the setter and the transparent run read it again).
        char typed[kCommandLineSize];
        Join(typed, sizeof typed, s.line);
        char word[kCommandLineSize];
        // Only this copy is upper-cased for matching; the typed spelling stays for the messages,
        // the repeat and the variable setter.
        Join(word, sizeof word, s.line);
        StrUpperInPlace(word);
        int underscore = 0, transparent = 0;
        const char* bare = StripPrefixes(word, &underscore, &transparent);
        // The neutral names start 28 entries into g_names, so "_" just moves the start of the
        // search. The match counts from 1, with 0 for none: the first name gives 1 and table index
        // 0. A line of prefixes alone, such as "'", skips the search.
        const int found = bare[0] ? MatchKeyword(bare, underscore ? g_names + kDimSubCommandCount : g_names,
                                                 kDimSubCommandCount, sizeof g_names[0], 1)
                                  : 0;
        if (found > 0) {
            const int index = found - 1;
            const DimSubCommand& entry = g_table[index];
            // Applies to script input only, when the check is on: a local name is refused, its "_"
            // form passes. A refused line is not kept for repeating and writes no undo mark.
            if (g_services.namesCheck && g_services.namesCheck() && !InputIsInteractive() && !underscore) {
                ConsolePrint(
                    "%s",
                    Text(kDimModeScriptNameItem,
                         "A script must name dimension sub-commands by their language-neutral names.\n"));
                ConsolePrint(Text(kDimModeScriptNameWordItem, "Refused: %s\n"), typed);
            } else if (!transparent && entry.commandWord && g_services.commandWordUnknown &&
                       g_services.commandWordUnknown(entry.commandWord)) {
                ConsolePrint(Text(kDimModeUnknownItem, "Unknown dimension command %s.\n"), typed);
            } else {
                const char* neutral = g_names[kDimSubCommandCount + index];
                if (g_services.commandBegin)
                    IgnoreResult(g_services.commandBegin(kDimSubCommandFlag, neutral ? neutral : ""));
                // Kept before the handler runs, from the local copy, because a handler may read
                // further input into the command-line buffer.
                if (!s.interpreterCommandMode) KeepPrevious(typed);
                if (entry.leaves) {
                    // Sets the flag instead of breaking out, so the undo mark and the commandEnd
                    // that pairs with commandBegin still run for EXIT.
                    leave = true;
                } else if (entry.handler) {
                    IgnoreResult(entry.handler());
                } else {
                    ConsolePrint(Text(kDimModeUnknownItem, "Unknown dimension command %s.\n"), typed);
                }
                Mark();
                if (g_services.commandEnd) g_services.commandEnd();
            }
        } else {
            Join(s.line, sizeof s.line, typed);
            const int result = DimVarSetCommand(0);
            // -3 alone means the word names no variable. Any other result, a refused value
            // included, ends the line here and does not try a transparent command.
            if (result != -3) {
                Mark();
            } else {
                // Not a variable: the word runs as a transparent command.
                s.inputPending = 0;
                // Rebuilds the line with a single leading quote: "zoom" and "'zoom" both become
                // "'zoom". It reads the local copy because the output is the buffer itself.
                Join(s.line, sizeof s.line, "'", transparent ? typed + 1 : typed);
                const int ran = g_services.transparentCommandRun ? g_services.transparentCommandRun() : 0;
                if (ran) {
                    KeepPrevious(s.line);
                    Mark();
                    // The next pass reads without printing the mode's prompt again.
                    skipPrompt = true;
                } else {
                    if (!s.interpreterCommandMode)
                        ConsolePrint(Text(kDimModeUnknownItem, "Unknown dimension command %s.\n"), typed);
                    if (!single) DimModeComplain();
                }
                s.inputPending = 0;
            }
        }
        InputReportInvalid();
        s.inputPending = 0;
        if (single) leave = true;
    }
    // Every way out of the loop ends here, cancel and end of input included, so the flag cannot
    // stay 0 after the mode.
    g_modeFlag = 1;
    return 0;
}

// ---- Shared inputs ----------------------------------------------------------------------------------------

int DimensionTextHandler(int fromPrompt) {
    // Folds all negative results into 1, so a caller cannot tell an unknown word from a refused
    // value.
    return DimVarSetCommand(fromPrompt) < 0 ? 1 : 0;
}

void DimTypedTextOffer() {
    if (DimensionTextHandler(1) != 0) InputReportInvalid();
    InputStateGet().inputPending = 0;
}

int DimPointInput(const char* prompt, Point3* point, std::uint32_t flags, const char* keywords,
                  int* handled) {
    if (handled) *handled = 0;
    InputRequest request{};
    // The from-last bit only chooses between the two input calls below, so it is taken out of the
    // request; the elevation bit is passed on.
    request.flags = (flags | kDimPointRequestFlags | kInputCallerPrompt) & ~kDimPointFromLast;
    request.keywords = keywords;
    request.prompt = prompt;
    for (;;) {
        // Set anew on each pass, because the variable typed in between or the previous attempt may
        // have changed what the point should start from.
        if (flags & kDimPointElevation) point->z = InputSpaceSettings()->elevation;
        const int result = (flags & kDimPointFromLast) ? InputGetPointFromLast(&request, point)
                                                       : InputGetPoint(&request, point);
        if (result != kInputText) return result;
        DimTypedTextOffer();
    }
}

// Loads each member into the current-entity record, so whatever the caller had there is lost. A
// member that fails to load is skipped. With eraseFirst, the members that are no dimensions lose
// their highlight, since they will not be redrawn.
int DimSelectDimensions(int eraseFirst) {
    if (SelectObjects(1, nullptr) <= 0) return 0;
    SelectionSet* set = SelectionPreviousSet();
    int any = 0;
    SelectionMember member;
    for (std::int32_t slot = -1; SelSetNext(set, &slot, &member) == 0;) {
        if (EntityLoadById(member.entity) != 0) continue;
        if (EntityRecord().TypeCode == kTypeCodeDimension) {
            any = 1;
            if (eraseFirst) EntityErase(member.entity);
        } else if (eraseFirst) {
            EntityUnhighlight(member.entity, nullptr);
        }
    }
    return any;
}

// Writes the angle only when the input succeeds; on cancel or an empty answer the caller's value
// stays.
int DimAngleInput(double* angle) {
    InputRequest request{};
    request.flags = kDimPointRequestFlags | kInputCallerPrompt;
    request.prompt = MsgTextOr(kDimInputMessages, kDimAngleItem, "Angle: ");
    double value = 0.0;
    int result = 0;
    for (;;) {
        result = InputGetAngle(&request, &value);
        if (result != kInputText) break;
        DimTypedTextOffer();
    }
    if (result == kInputOk) {
        // Subtracts the direction of the UCS x axis without normalising: with the axis at 30
        // degrees, an input of 75 stores 45 and one of 10 stores -20, both in radians.
        const UcsFrame ucs = UcsCurrentFrame();
        *angle = value - std::atan2(ucs.xAxis.y, ucs.xAxis.x);
        if (*angle == 0.0 && InputShouldEchoPrompts())
            ConsolePrint("%s", MsgTextOr(kDimInputMessages, kDimAngleZeroItem, "The angle is zero.\n"));
    }
    return result;
}

}  // namespace drafter
