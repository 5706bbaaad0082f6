// The menu side's helpers that the session calls: the highlight of the side screen menu, the pending menu
// macro (what a menu pick, a screen line or a button puts in and command entry reads item by item), the
// expansion of menu-item texts, the page switch that follows the command name, the end of a finished macro,
// the reading of the pointing device in its tablet modes and the tree of screen areas of the display layout.
//
//     MenuMacroLoad("\x03\x03" "CIRCLE\n0,0\n5\n");   // a picked item's (translated) macro
//     char item[256]; char end;
//     while (MenuMacroItemRead(item, sizeof item, &end) > 0) ...  // "CIRCLE", "0,0", "5"
//     MenuMacroEndCheck();                                       // read to its end: freed
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace drafter {

class ScreenMenuSection;

// ---- Screen-menu pick state --------------------------------------------------------------------------------

// Lines at or above this number are not screen-menu lines (they are never highlighted).
inline constexpr int kScreenMenuLineLimit = 500;

struct ScreenMenuPickState {
    std::int16_t levels[4] = {-1, -1, -1, -1};  // levels 1..3 (index 0 unused); -1 = no pick
    std::int16_t currentLevel = 0;
    std::int16_t currentLine = -1;
    std::int16_t highlighted = -1;  // -1 = none
    std::int16_t lastLine = -1;     // the last line remembered for the page
};
ScreenMenuPickState& ScreenMenuPickStateGet();

// The screen menu's window side: its line count (0 when it is not shown), the text of line n (from 1), and
// the highlight output (a line drawn highlighted or plain, then flushed). Null members do nothing.
struct ScreenMenuOutput {
    int (*lineCount)() = nullptr;
    const char* (*lineText)(int line) = nullptr;
    void (*drawLine)(int line, const char* text, int highlighted) = nullptr;
    void (*flush)() = nullptr;
};
ScreenMenuOutput& ScreenMenuOutputGet();

// With a non-zero slot stores line in it and makes the highest level (3, 2, 1) whose slot is not negative
// current; slot 0 clears every level. Moves the highlight (lines below kScreenMenuLineLimit only). The
// previous current level.
int ScreenMenuSelect(int slot, int line);
// Draws the highlighted line plain again, flushes and forgets it.
void ScreenMenuUnhighlight();

// ---- Menu macro state --------------------------------------------------------------------------------------

inline constexpr std::uint16_t kMenuControlPageFollowsCommand = 0x1;
inline constexpr std::uint16_t kMenuTraceExpressions = 0x8;
// The one-character menu reference prefix, the two-character expression prefix and the page prefix.
inline constexpr char kMenuReferencePrefix = '$';
inline constexpr const char* kMenuExpressionPrefix = "$(";
inline constexpr const char* kMenuPagePrefix = "$S=";

struct MenuMacroState {
    std::unique_ptr<std::string> pending;  // the pending macro text (owned), null when none
    std::size_t readAt = 0;                // its read pointer
    std::int16_t nesting = 0;              // macro nesting counter
    std::int16_t mode = 0;                 // 2 while a macro feeds the input, 1 after
    std::uint16_t control = kMenuControlPageFollowsCommand;  // the menu control word
    std::uint16_t trace = 0;                                   // the trace flag word
    int endRequest = 0;                                        // the end step runs once nothing is pending
    void (*endStep)() = nullptr;                               // the macro end step (null: nothing)
};
MenuMacroState& MenuMacroStateGet();

// Makes macro the pending text (a macro already pending keeps the rest it has not read after the new one).
void MenuMacroLoad(const char* macro);
// 1 while macro text is left to read.
int MenuMacroPending();
// The next item of the pending macro into out: the characters up to a blank or line end (cancel characters
// before an item are skipped; inside a running command one of them answers -4). The item's length, 0 for an
// empty item (a lone line end), -1 when nothing (or nothing but cancels) is pending. *terminator gets the
// character that ended it.
int MenuMacroItemRead(char* out, std::size_t size, char* terminator, int insideCommand);
// Ends a finished macro: mode 2 becomes 1 (no nesting, input depth below 3); a text read to its end is
// freed; with nothing pending and the end request set, the end step runs.
void MenuMacroEndCheck(int inputDepth = 0);
// Forgets the pending macro and the pick state (a new session, tests).
void MenuMacroReset();

// ---- Menu texts --------------------------------------------------------------------------------------------

// Expands one menu text. A text beginning with the expression prefix, with holder, is expanded by the
// status text formatter (trace lines (179, 26) and (179, 27) when tracing; an empty holder when it fails).
// Another text beginning with the reference prefix is a menu text: with a dot before its '=' a positional
// item text (MenuItemStatePositional) or a named assignment (MenuItemAssignByName), without one a swap
// (MenuSwapCommand, "$S=NAME" shows that page); the answer, when there is one, goes to *holder (emptied
// first). Otherwise a name of a pull-down item loads that item's macro. The rest of the text after its
// first blank or line feed (or the joined pending text).
std::string MenuTextExpand(const char* text, std::string* holder);
// 1 for a word command entry hands to MenuTextExpand: it begins with the reference prefix (not the
// expression prefix) and has a '=' after its first two characters.
int MenuTextIsCommand(const char* text);
// The screen menu's page named after the command (when the control word asks for it, no script runs and the
// line did not come from a menu).
void CommandMenuPageSwitch(const char* commandName);
// The screen page shown now (the newest of the history), or null.
const ScreenMenuSection* ScreenMenuPageCurrent();

// ---- The pointing device -----------------------------------------------------------------------------------

// A pointing device as the reader sees it. read converts one report in the given tablet mode (1, 2 or 4) into
// device coordinates and answers the input state (< 0 failure); modeSet switches the device into a mode
// (0 = out of its modes). flags byte 3 bit 0x1 adds 0x20 to the input mask.
struct DeviceInputRecord {
    std::uint8_t flags[4] = {0, 0, 0, 0};
    int (*read)(DeviceInputRecord* device, int mask, int mode, int* x, int* y) = nullptr;
    void (*modeSet)(DeviceInputRecord* device, int mode) = nullptr;
    void* context = nullptr;
};
struct DeviceInputState {
    int tabletMode = 4;     // 1, 2 or 4
    int tabletOption = 0;   // the tablet option
    int drawingLevel = 0;   // the current drawing level (wait level -1)
    int inputFlagWord = 0;  // the input layer's first flag word
    int scriptRunning = 0;
    int inputPending = 0;
    int pendingPick = 0;
    int lastX = 0, lastY = 0;  // the last device point
    int lastMask = 0;          // the mask of the last read (tests)
};
DeviceInputState& DeviceInputStateGet();
// Input states that carry a point.
inline constexpr int kDeviceStatePoint = 5;
inline constexpr int kDeviceStatePointTablet = 15;
// Reads the device until an input arrives → the input state; the device point in *x, *y.
int DeviceInputRead(DeviceInputRecord* device, int* x, int* y, int waitLevel);
// The input mask for a level and the device (exposed for the tests).
int DeviceInputMask(const DeviceInputRecord* device, int level);

// ---- Screen areas ------------------------------------------------------------------------------------------

struct ScreenAreaNode {
    int kind = 0;       // 0..7
    int splitKind = 1;  // 1, 2 or 3
    std::unique_ptr<ScreenAreaNode> first, second;
    int extentFirst = 0, extentLast = 0;
    int splitPosition = 0;
};
struct ScreenLayoutState {
    std::unique_ptr<ScreenAreaNode> root;
    int screenWidth = 0, screenHeight = 0;
    int layoutOption = 0;
    int requested = 0;
    int areaCount = 0;
};
ScreenLayoutState& ScreenLayoutStateGet();
// Builds the tree of screen areas; the root.
ScreenAreaNode* ScreenLayoutBuild();
// Frees the tree and clears the layout counters.
void ScreenLayoutFree();
// Asks for a new layout when forced or when the root is not of kind 7: 1 when asked.
int ScreenLayoutRequest(int force);

}  // namespace drafter
