// The small services between the window side and the editor: command text with its cancel-first form
// (app/frame_commands.h), the main frame's status texts, the tool bars' tips and prompts, message boxes
// and the save question, menu groups, clipboard text, the ARRANGE command, the screen flip, the placement
// of a window inside another, the application's small accessors and the plot progress forwards.
//
// Qt-free: the main frame reaches these through its record (CommandTextFrameServicesSet, empty until the
// main frame exists: the status services then answer -1), boxes through the platform box hook
// (platform/message_box.h: Qt boxes on the window host, printed with the default answer on the console
// host), the clipboard and the plot progress dialog through records the window host installs.
//
//     StatusTextSet("Draws a line");       // the frame's message pane; -1 without a main frame
//     if (AskSaveChanges("plan.dfd") == kAskSaveCancel) return;
//     PointI at = WindowPlaceInsidePosition(&outer, window, kPlaceCentred, screenW, screenH);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/profile/profile_values.h"

namespace drafter {

// ---- String resources (group 900)
// ----------------------------------------------------------------------------

constexpr int kStringProgramName = 8290;      // the program's name (the boxes' caption)
constexpr int kStringUntitled = 325;          // the document name of the save question when it has none
constexpr int kStringSaveChanges = 8411;      // the save question (%s: the name)
constexpr int kStringMenuLoaded = 8400;       // a menu file reloaded (%s: the name)
constexpr int kStringMenuNotLoaded = 8401;    // it could not be (%s: the name)
constexpr int kStringArrangeHeading = 8504;   // ARRANGE's first line
constexpr int kStringArrangePrompt = 8505;    // its prompt, followed by the keywords in brackets
constexpr int kStringArrangeKeywords = 8414;  // its keyword list
// The frame's own idle message id (the status text put back when the pointer leaves every button).
constexpr int kIdleMessageId = 0xE001;
// The set-message-string message of the main frame.
constexpr int kMessageSetMessageString = 0x362;

// ---- The main frame
// ----------------------------------------------------------------------------------------

// What the main frame answers; every member empty until it exists (frame null: there is no main frame).
struct CommandTextFrameServices {
    void* frame = nullptr;                                     // the main frame's window
    int (*messageString)(const char* text, int id) = nullptr;  // set-message-string: a text, or an id
    void (*inputEnable)(int on) = nullptr;                     // MainFrameEnableInput
    void* (*focusGet)() = nullptr;                             // the window with the focus
    void (*focusSet)(void* window) = nullptr;
    // The text of the frame menu's item with the command id into out (at most size - 1 characters): its
    // length, 0 when none.
    int (*menuText)(int commandId, char* out, int size) = nullptr;
    void (*clientMessage)(int message, int argument) = nullptr;  // to the document-window client
    void* (*zOrderFlip)(void* other) = nullptr;                  // puts one of the two in front of the other
    void (*indicatorSet)(int which, int value) = nullptr;        // the status indicator's two values
    int (*indicatorExists)() = nullptr;
    void (*toolWindowsHideShow)(int flag) = nullptr;  // the frame's floating tool windows
};
// Installs the record; answers the previous one.
CommandTextFrameServices CommandTextFrameServicesSet(const CommandTextFrameServices& services);
const CommandTextFrameServices& CommandTextFrameServicesGet();
// The main frame's window, or null.
void* MainFrameWindow();

// ---- Status bar
// --------------------------------------------------------------------------------------------

// Null shows the idle text (0); a text goes to the main frame (0), -1 without one.
int StatusTextSet(const char* text);
inline int StatusTextShow(const char* text) {
    return StatusTextSet(text);
}
// The string resource id to the main frame: 0, or -1 without one.
int StatusTextSetId(int id);
// The status indicator's first value, then its second (nothing without the frame's indicator).
void StatusBarPanesSet(int a, int b);
// 1 while a button's prompt is shown in the status bar.
int& StatusTextShownFlag();

// ---- Tool-bar tips and prompts
// -----------------------------------------------------------------------------

// The tip of command id 527 is never shown (its prompt is).
constexpr int kToolBarNoTipId = 527;
// A tip is the menu text of the command, at most this long.
constexpr int kToolTipTextMax = 256;
// The menu text's accelerator separator: the tip ends before the first of these.
inline constexpr const char* kToolTipSeparators = "\t";

struct ToolBarButtonHit {
    RectI rect;  // client coordinates
    int commandId = 0;
};
// The tool-bar base's record: its buttons, its tip window and what the tool bar does with them.
struct ToolBarTipBar {
    std::vector<ToolBarButtonHit> buttons;
    void* tipWindow = nullptr;  // null: the tool bar has none
    void (*tipReset)(ToolBarTipBar* bar, int a, int b) = nullptr;
    void (*screenToClient)(const ToolBarTipBar* bar, int* x, int* y) = nullptr;
    void (*tipShow)(void* tipWindow, int x, int y, const char* text) = nullptr;
};
// The index of the button under (x, y) in client coordinates, or -1.
int ToolBarButtonIndexAt(const ToolBarTipBar& bar, int x, int y);
// The command id of the button under the point (-1 when its id is 0). Off every button: the idle message
// comes back when a prompt is shown (the flag then cleared), -1.
int ToolBarHitCommand(const ToolBarTipBar& bar, int x, int y);
// The tip and prompt of command id at (x, y) in screen coordinates (see the file's head).
void ToolBarTipUpdate(ToolBarTipBar* bar, int x, int y, int commandId);
// The tip text of a menu text: the first '&' removed, cut before the first separator, at most 256.
std::string ToolTipTextOf(const char* menuText);
// The tool-tips setting (16-bit, 0: no tips; ToolTipsEnable sets it, the tool-bar state save writes it).
std::int16_t& ToolTipsFlag();
// Forgets the tip cache and the prompt-shown flag (tests, a new frame).
void ToolTipCacheReset();

// ---- Message boxes
// -----------------------------------------------------------------------------------------

// AskSaveChanges's answers.
constexpr int kAskSaveYes = 1;
constexpr int kAskSaveNo = 0;
constexpr int kAskSaveCancel = 255;
// Yes / No / Cancel on the save question for name (null or empty: string 325), the main frame's input off
// around the box and the focus given back.
int AskSaveChanges(const char* name);
// String textId formatted with the arguments, in a box of type; a caption id replaces the application's
// box caption for the box. The box's answer.
int MessageBoxFormatted(int textId, int captionId, unsigned type, int helpId, ...);
// The same with the text and caption given (caption null: the application's).
int MessageBoxWithHelp(void* owner, const char* text, const char* caption, unsigned type);
// The application's box caption (the program's name until replaced).
std::string& AppMessageBoxCaption();

// ---- Menu groups
// -------------------------------------------------------------------------------------------

// Removes the named group and reinstalls the frame menus: 0; -1 for a null name, without a session
// document or when the group is not loaded.
int MenuGroupUnload(const char* name);
// The macro of the item with the command id across the loaded groups, or null (no session document, no
// item, an empty macro).
const char* MenuItemFind(std::uint32_t commandId);

// ---- Clipboard
// ---------------------------------------------------------------------------------------------

// One typed piece of the clipboard: its MIME type and its bytes.
struct ClipboardData {
    std::string format;
    std::vector<std::uint8_t> bytes;
};
// The window host's clipboard: its text (UTF-8) and a new text; its typed pieces, and new pieces (the
// clipboard emptied first, the pieces in the order given, which is the receiver's order of preference);
// null members: no clipboard.
struct ClipboardServices {
    int (*textGet)(std::string* utf8) = nullptr;  // 1 with the text, 0 when the clipboard holds none
    int (*textSet)(const std::string& utf8) = nullptr;
    int (*dataGet)(std::vector<ClipboardData>* pieces) = nullptr;  // 1, or 0 without a clipboard
    int (*dataSet)(const std::vector<ClipboardData>& pieces) = nullptr;
};
ClipboardServices ClipboardServicesSet(const ClipboardServices& services);
// The typed pieces onto the clipboard → 1, or 0 when there is no clipboard (nothing changes).
int ClipboardDataSet(const std::vector<ClipboardData>& pieces);
// The clipboard's typed pieces → 1, or 0 when there is no clipboard.
int ClipboardDataGet(std::vector<ClipboardData>* pieces);
// 1 when typed pieces can be put on the clipboard.
int ClipboardDataAvailable();
// The clipboard's text in the drawing's code page as a new block (MemFree it), or null (no main frame,
// no clipboard, no text, no memory).
char* ClipboardTextCopy();
// The drawing's code page to UTF-8 and back (a character the code page cannot hold becomes its Unicode
// escape).
std::string CodePageTextToUtf8(const std::string& text);
std::string Utf8ToCodePageText(const std::string& utf8);
// The range of the console history to the clipboard (ConsoleCopyRangeText's range): 1, or 0 when it
// could not be put there.
int ConsoleCopyRangeToClipboard(int firstLine, int lastLine, int firstColumn, int lastColumn, int nonEmpty);
// Every line of the application's console to the clipboard; nothing without a store.
void ConsoleHistoryCopy();
// The console paste: the clipboard's text up to its first line end as command text; 1 when sent.
int ConsolePasteFromClipboard();

// ---- ARRANGE, the screen flip and window placement
// ---------------------------------------------------------

// The document-window messages ARRANGE sends (with their arguments).
constexpr int kMessageCascade = 0x0227;
constexpr int kMessageTile = 0x0226;
constexpr int kMessageIconArrange = 0x0228;
// ARRANGE: nothing without a main frame; heading, then the option: cascade, tile across, tile down,
// arrange the minimised windows. 0.
int WindowsArrangeCommand();
// The text window's frame and the main frame in the other order: the frame's answer; null without a text
// window.
void* AuxWindowFlip();
// FLIPWINDOW's command: the flip, or the message that there is no text window (8522). 1 flipped, else 0.
constexpr int kStringNoTextWindow = 8522;
int AuxWindowFlipCommand();

// Placement types.
constexpr int kPlaceCentred = 0;
constexpr int kPlaceTopLeft = 1;
constexpr int kPlaceTopRight = 2;
constexpr int kPlaceBottomLeft = 3;
constexpr int kPlaceBottomRight = 4;
struct PointI {
    int x = 0, y = 0;
    bool operator==(const PointI&) const = default;
};
// Where a window of rectangle window goes inside outer (null: the screen cx x cy) by type, kept on the
// screen.
PointI WindowPlaceInsidePosition(const RectI* outer, const RectI& window, int type, int cx, int cy);

// ---- Accessors and forwards
// --------------------------------------------------------------------------------

// The application's fields these read and write (the window side's part of the application object).
struct AppWindowFields {
    std::int32_t flag = 0;              // read by the menu-item state code
    std::int32_t drawingViewState = 0;  // a state field of the drawing view
    void* drawingView = nullptr;        // the drawing view's window
    std::int32_t eventReset = 0;        // asked for by the input-event wait
    int (*query[2])(std::int32_t* out) = {nullptr, nullptr};
    int (*preferencesDialog)(void* owner) = nullptr;  // the preferences dialog (null: 0)
};
AppWindowFields& AppWindowFieldsGet();
int AppFlagGet();
void AppFlagSet(int flag);
int DrawingViewState();
void* DrawingViewHandle();
void AppEventResetClear();
int AcceleratorsSuspendedGet();
// Kind 0 or 1: that query's out value; 0 for another kind or no query.
std::int32_t AppSlotQuery(AppWindowFields* app, int kind);
void ToolWindowsHideShow(int flag);
int PreferencesDialogShow();

// ---- Plot progress
// -----------------------------------------------------------------------------------------

// The plot progress dialog: a value and three lines, made and pumped by the window host (null members:
// the dialog is a record only).
struct PlotProgressDialog {
    std::int32_t value = 0;
    std::string lines[3];
    void* window = nullptr;
};
struct PlotProgressServices {
    void* (*make)(PlotProgressDialog* dialog) = nullptr;  // the modeless dialog (resource 107)
    void (*destroy)(void* window) = nullptr;
    void (*lineSet)(void* window, int line, const char* text) = nullptr;
    void (*pump)() = nullptr;  // the application's busy pump, once
};
PlotProgressServices PlotProgressServicesSet(const PlotProgressServices& services);
// Makes the dialog (null when it cannot be had); it is the one CheckUserBreak lets run.
PlotProgressDialog* PlotProgressCreate(std::int32_t value);
void PlotProgressClose(PlotProgressDialog* dialog);
void PlotProgressLine1Set(PlotProgressDialog* dialog, const char* text);
// Line 2 runs the busy pump once after it.
void PlotProgressLine2Set(PlotProgressDialog* dialog, const char* text);
void PlotProgressLine3Set(PlotProgressDialog* dialog, const char* text);
void PlotProgressPump();
// The dialog up now, or null.
PlotProgressDialog* PlotProgressCurrent();

// ---- Start-up
// ----------------------------------------------------------------------------------------------

// The host's input layer (InputEventsInstall): the ARRANGE command, the break poll's plot progress members
// and the boxes' caption. (The window host's Qt side adds its clipboard, boxes and dialog.)
void CommandTextInstall();
// The state back to its start (tests).
void CommandTextReset();

}  // namespace drafter
