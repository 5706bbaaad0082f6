// Console character output with paging, and the status items of the session.
//
// Everything the engine prints reaches the console one character at a time through ConsolePutChar
// (foundation/console.h). The program installs ConsoleOutputWrite behind it with ConsoleWriterSet; that
// writer drops characters while the console is disabled, counts lines for paged output and pauses per
// page, hands each character to the alternate writer when one is set (else to the echo: the writer that
// was installed before, or standard output), and advances the poll countdown that keeps messages flowing.
//
// Paging is started by ConsolePagingReset (foundation/service_registry.h), which runs ConsolePagingStart
// here: it sets the page length and a line counter of 1, so the first pause comes on the n-th line feed and
// every later one on the (n + 1)-th. Paging stays off unless standard input is a terminal and no script
// feeds the input: a pause must never eat piped input. At a pause the prompt (text 196) is printed, one
// key is read (a whole line on a terminal); the quit key drops all output until paging is reset and asks
// for a soft break.
//
// The status items keep the last colour and text shown in the layer item so that an unchanged item is not
// redrawn. The console host never shows the drawing windows (window mode 3), so the items keep their state
// there and draw nothing.
#pragma once

#include <cstdint>

#include "foundation/console.h"

namespace drafter {

// ---- Console output state ----------------------------------------------------------------------------------

// The pause prompt (a session text) and the key that stops the output at a pause.
constexpr int kConsolePauseText = 196;
constexpr int kConsoleQuitKey = 'q';
// Every character adds this much to the poll countdown; the poll runs once it is not negative.
constexpr std::int32_t kConsolePollStep = 2;
// The countdown the program's poll starts from again: a message pump every 2048 characters.
constexpr std::int32_t kConsolePollRestart = -4096;
// The break bits of the input status block's flags: a hard break and a soft break.
constexpr std::uint8_t kBreakHard = 0x1;
constexpr std::uint8_t kBreakSoft = 0x2;

struct ConsoleOutputState {
    std::int16_t enabled = 1;      // 0: characters are dropped
    std::int32_t pageLength = 0;   // 0 no paging; n > 0 a pause per page; -1 all output dropped
    std::int32_t lineCounter = 0;  // line feeds since the last pause
    std::int16_t outputSeen = 0;   // set by every character written
    ConsoleCharWriter alternate = nullptr;
    void* alternateData = nullptr;
    std::int32_t* pollCountdown = nullptr;  // with poll: advanced by kConsolePollStep a character
    void (*poll)() = nullptr;               // keeps messages flowing; sets the countdown negative again
    int quitKey = kConsoleQuitKey;
};

// The process-wide state.
ConsoleOutputState& ConsoleOutput();

// ---- The writer --------------------------------------------------------------------------------------------

// The writer installed behind ConsolePutChar.
void ConsoleOutputWrite(void* user_data, int character);
// Writes a character to the console echo: the writer in place before ConsoleOutputInstall, or standard
// output.
void ConsoleEchoChar(int character);
// A tap that sees every character ConsoleEchoChar writes, after the echo (null: none): the window side's
// console text store on the window host, the command log on the console host. Answers the previous one.
using ConsoleEchoTap = void (*)(int character);
ConsoleEchoTap ConsoleEchoTapSet(ConsoleEchoTap tap);

// Installs ConsoleOutputWrite over the writer in place (which becomes the echo), the paging hooks of the
// service registry, the poll that pumps messages, and the layer item's update and the deferred refresh in
// the editing layer's application hooks and the display's services. ConsoleOutputRemove puts the previous writer back.
void ConsoleOutputInstall();
void ConsoleOutputRemove();
// Console output back to the plain writer: enabled, no paging, no alternate writer (the display device's
// stop and the fatal exit).
void ConsoleOutputPlain();

// Turns the console on (1) or off (0); returns the previous value.
int ConsoleOutputEnable(int on);
// The alternate writer that receives each character instead of the echo; null removes it. A command that
// captures what is printed sets it for the length of its work.
void ConsoleAlternateWriterSet(ConsoleCharWriter writer, void* user_data);

// ---- Paging ------------------------------------------------------------------------------------------------

// What ConsolePagingReset and ConsolePagingOff run: the page length (0 or less: no paging; positive
// lengths only when paging is allowed), the line counter 1, a pending break dropped; and paging off.
void ConsolePagingStart(int pageLength);
// The page length ConsolePagingStart sets: 0 when the input is not interactive or lines is 0 or less;
// otherwise the console window's height in lines less 2 when the window reports one (25 with a window of
// 30 lines: 28), else lines.
int ConsolePageLength(int lines, int interactive, int windowLines);
// The console window's height in lines: the terminal's rows, 0 when standard output is no terminal.
int ConsoleWindowLines();
void ConsolePagingStop();
// Whether a pause may read a key: standard input is a terminal and no script feeds the input.
bool ConsolePagingAllowed();

// Reads the key answered at a pause: the first character of a line (-1 at the end of input).
using ConsoleKeyReader = int (*)();
// The reader of pause keys (test seam; null reads the keyboard through the input's device services, and a terminal test decides whether paging
// is allowed). With a reader set, paging is allowed whatever standard input is.
void ConsolePauseKeySourceSet(ConsoleKeyReader reader);

// Waits for an input line while the session is interactive (paging allowed); nothing otherwise.
void PauseForKey();

// ---- Console window helpers --------------------------------------------------------------------------------

// The number of console lines that fit height pixels: 0 when height or lineHeight is not positive;
// otherwise (height - inputHeight - 9) / lineHeight + 1 when height - inputHeight - 8 is not negative, else 0.
// inputHeight is the height of the window's input part.
int ConsoleLinesForHeight(int height, int inputHeight, int lineHeight);

// Sets the prompt-echo flag and prints message (65, 5): the command prompt.
void CommandPromptShow();
// The prompt-echo flag CommandPromptShow sets; cleared by the caller that consumes it.
int ShouldEchoPrompts();
void PromptEchoClear();

// Clears the shared input line and the last key; when a prompt is shown and bit 0x4 of the output mode is
// clear, waits for a key (PauseForKey).
void ScreenPauseIfNeeded(int promptShown, int outputMode);

// Formats a time of day as hours and minutes ("14:05") into buffer (size bytes). The length written.
int TimeTextFormat(int hour, int minute, char* buffer, int size);

// ---- Status items ------------------------------------------------------------------------------------------

// The status state of the session. The session notes the current colour, the layer's colour and its name
// here as they change; the layer item shows them.
constexpr int kStatusTextMax = 256;
constexpr int kStatusWindowModeDrawing = 3;
struct StatusItemsState {
    int windowMode = 0;          // 3 while the frame shows the drawing windows; never 3 on the console host
    int barOn = 1;               // the status bar is shown
    int suspended = 0;           // updates wait
    int textScreenCovers = 0;    // the text screen covers the drawing
    int viewMode = 0;            // 1 and 4: the text screen may cover the drawing
    int specialMode = 0;         // the program start-up's special mode: the item shows message (406, 40)
    int currentColour = 256;     // the current entity colour (0 by block, 256 by layer)
    int layerColour = 7;         // the current layer's colour (negative: the layer is off)
    char layerName[kStatusTextMax] = "0";
    char formatText[kStatusTextMax] = {};  // when set: expanded instead of the layer name
    // What the layer item shows now.
    int lastColour = -1;
    char lastText[kStatusTextMax] = {};
    int pending = 0;     // an update waits for the status bar
    int redraws = 0;     // times the layer item was drawn
};
StatusItemsState& StatusItems();

// Notes the current colour, the layer's colour and the layer's name.
void StatusItemsLayerNote(int currentColour, int layerColour, const char* layerName);

// Mode 0: with a status format text set, updates the layer item (a time-dependent text is refreshed at each
// command); mode 1: forgets the last text shown, so the next update redraws the item.
void StatusItemsRefresh(int mode);
// The layer item's update, which the editing layer's StatusLayerItemUpdate (editing/editing_hooks.h)
// reaches once ConsoleOutputInstall has run. Updates the layer item (only while the drawing windows are shown): colour 0 gives 7, 256 the absolute
// layer colour; the layer's name or the expanded format text; redrawn only when colour or text changed.
// With the bar off or suspended the update is remembered as pending.
void AppStatusLayerItemUpdate();
// The status callback's item: StatusCallbackItemUpdate (app/display_binding.h).
// Brings the drawing back to the front when the text screen covers it, and carries out a pending status
// update: what the display's PendingUiRefresh (display/display_services.h) reaches once
// ConsoleOutputInstall has run.
void AppPendingUiRefresh();
// Refreshes by flag bits: 0x1 forgets the last status text and updates the status items; the other bits
// (regeneration, screen menu, menu file, text screen) belong to the window side. Returns 0.
int UiRefreshByFlags(int flags);
// Resets the console's text (outside window mode 3 the console's own reset: nothing to do on the host).
void TextScreenReset();

// ---- Device link state -------------------------------------------------------------------------------------

// The device link's state words as the link keeps them.
struct DeviceLinkState {
    int active = 0;
    int secondWord = 0;
    int modeWord = 0;
    int windowWidth = 0;
    int windowHeight = 0;
    int windowShown = 0;
};
DeviceLinkState& DeviceLinkStateWords();
// 0x1 active, 0x2 the second word set, 0x4 the mode word set, 0x8 the link window has a positive size,
// 0x10 it is also shown.
int DeviceLinkStateBits();
int DeviceLinkIsActive();       // bit 0x1
int DeviceLinkWindowHasSize();  // bit 0x8

}  // namespace drafter
