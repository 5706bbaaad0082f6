// The main frame's command layer: what the window side hands the application core from the frame and the
// drawing views, turned into editor actions. System commands, the frame's standard commands, menu picks,
// recent and dropped files, mouse events of the views, device-link notices, help and a few modal helpers
// become command text sent to the editor's input, input events posted to the window queue, or notices of
// the session document. Window messages arrive as neutral codes (the mouse codes 512..520 as they are).
//
//     FrameCommand(id, 0);             // a menu pick: input event 1029 with the id when it is a menu id
//     InputEvent e; InputEventTake(&e); // command entry reads the window queue
//     FrameFilesDrop(files);           // a drawing dropped: OPEN queued, its name left as the file answer
//
// A file name never enters command text: a dropped or recent file queues its command word alone and leaves
// the name as the pending answer of the next file request (FileDropPendingLeave, kind 101).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "input/display_queue.h"

namespace drafter {

struct SessionDocument;
class ReactorListHolder;

// ---- Input events (the window queue) ---------------------------------------------------------------------

inline constexpr int kEventMenuPick = 1029;
inline constexpr int kEventTabletA = 1031;
inline constexpr int kEventTabletB = 1032;
inline constexpr int kEventPick = 1042;
// Mouse codes of the views (kept as the window side gives them).
inline constexpr int kMouseMove = 512;
inline constexpr int kMouseLeftDown = 513;
inline constexpr int kMouseLeftUp = 514;
inline constexpr int kMouseLeftDouble = 515;
inline constexpr int kMouseRightDown = 516;
inline constexpr int kMouseRightUp = 517;
inline constexpr int kMouseRightDouble = 518;
inline constexpr int kMouseMiddleDown = 519;
inline constexpr int kMouseMiddleUp = 520;

struct InputEvent {
    int code = 0;
    std::int32_t a = 0, b = 0, c = 0;
};
// Posts an event to the window queue. 1. With a post hook installed (the window host's input layer,
// ui/input/input_events.h) the event goes to the input status block's event queue instead, except a menu
// pick: on both hosts a pick waits in the window queue for WindowInputRead (see MenuPickWake).
int InputEventPost(int code, std::int32_t a, std::int32_t b, std::int32_t c);
using InputEventPostHook = void (*)(int code, std::int32_t keyState, std::int32_t x, std::int32_t y);
// Installs the hook (null: the window queue here) and answers the previous one.
InputEventPostHook InputEventPostHookSet(InputEventPostHook hook);
// Takes the oldest event: 1, or 0 when the queue is empty.
int InputEventTake(InputEvent* event);
int InputEventCount();
void InputEventsClear();
// The window queue's reader for command entry: a menu pick loads its item's macro (-1: read again from the
// macro), other events are consumed (-1); 0 when nothing waits, or while sent text waits to be read (it goes
// first). On both hosts the menu picks reach the editor here.
int WindowInputRead();
// One cancel character: the text that wakes an editor waiting at its idle prompt for a pick (MenuPickWake).
inline constexpr const char* kPickWakeText = "\x03";

// ---- Command text ------------------------------------------------------------------------------------------

// Sends text to the editor as typed input (after what is already queued). 1, or 0 when it does not fit.
int CommandTextSend(const char* text);
// The text that cancels whatever runs: one cancel character ends a pending input, the second the command.
inline constexpr const char* kCommandCancelText = "\x03\x03";
// 1 while the editor is busy: a command runs, the request loop serves an input request for a program, or
// the engine's busy flag is up.
int CommandEditorBusy();
// Sends text, first breaking what runs: while the editor is busy the break bit goes up (the pager's bit
// down), the command queue and the key queue are emptied and the cancel text is sent. → CommandTextSend's
// answer for the text.
int CommandSendCancelFirst(const char* text);

// ---- Frame view state --------------------------------------------------------------------------------------

inline constexpr std::uint32_t kPendingMaximize = 0x1;
inline constexpr std::uint32_t kPendingMaximized = 0x2;
inline constexpr std::uint32_t kPendingRestore = 0x4;
inline constexpr std::uint32_t kPendingMinimized = 0x8;
// Input status bits the frame reads: kStatusBit4 and kStatusNotices (input/display_queue.h).

struct FrameViewState {
    int mode = 0;              // the application's mode word (1: the editor runs in the frame)
    int modal = 0;             // the modal word
    std::uint32_t flags = 0;   // bit 0: suspended; 0x10: FrameOverlapped walks the windows
    bool movePending = false;  // set by every mouse event of a view
    std::uint32_t pending = 0; // kPending...
    int viewCurrent = 0, viewSaved = 0, viewAlternative = 0;
    bool hasSavedView = false;
    std::uint32_t statusBits = 0;  // the input status block's bits the frame reads
    int statusState = 0;           // the input status block's state word
    int inputFlags = 0;            // the window side's input flag word (bit 0: mouse input wanted; 0x10)
    int deviceAttached = 0;        // an input-device channel is attached
    int mouseWithDevice = 0;       // the mouse works beside the device
    int cursorOverride = 0;        // the window side's cursor-override word
    int commandBlock = 0;          // the command-input lock: key bindings and accelerators send nothing
    int acceleratorsSuspended = 0;  // the accelerators-suspended setting: the accelerator lookup does nothing
    int blocking = 0;              // the platform layer reports a blocking state
    int pendingOperations = 0;     // file operations queued while the mode word is 1
    bool activeIsDrawing = true;   // the active child window is a drawing frame
    std::uint32_t appStateWord = 0;
    std::string statusItem16;  // item 16 of the frame's status object
};
FrameViewState& FrameViewStateGet();

// Notices handed to the window side's notification callback.
inline constexpr int kNoticeWindowMoved = 135;
inline constexpr int kNoticeViewSize = 32;
struct FrameNotice {
    int code = 0;
    std::int32_t window = 0;
    std::int16_t fields[4] = {0, 0, 0, 0};
    std::int16_t options[2] = {0, 0};
};
// The notices posted (the window side drains them).
std::vector<FrameNotice>& FrameNoticesGet();

// ---- System commands and frame commands --------------------------------------------------------------------

inline constexpr std::uint32_t kScSize = 0xF000;
inline constexpr std::uint32_t kScMove = 0xF010;
inline constexpr std::uint32_t kScMinimize = 0xF020;
inline constexpr std::uint32_t kScMaximize = 0xF030;
inline constexpr std::uint32_t kScNextWindow = 0xF040;
inline constexpr std::uint32_t kScPrevWindow = 0xF050;
inline constexpr std::uint32_t kScClose = 0xF060;
inline constexpr std::uint32_t kScRestore = 0xF120;

// The reactor list of the session document (null: none) that SessionEventNotify tells.
const ReactorListHolder*& SessionReactorList();
// Notifies the session document's reactors with the event and the pair {first, second}. The last result.
int SessionEventNotify(SessionDocument* document, int event, std::int32_t first, std::int32_t second);
// Maps a system command to its event and notifies: 0 when mapped, else the masked command code.
std::uint32_t SysCommandNotify(std::uint32_t id, std::int32_t argument);
// The event of a system command (low 4 bits ignored): Size 12, Move 4, Minimise 6, Maximise 8, Close 2,
// Restore 10; 0 for another command.
int SysCommandEvent(std::uint32_t id);
// The frame's system command. 1 when the platform's handling should follow, 0 when it must not (close).
int FrameSysCommand(std::uint32_t id, std::int32_t argument, std::int32_t childWindow);
// The frame's command: 1 when handled here, 0 when it goes to the platform's handler.
int FrameCommand(std::uint32_t id, std::uint32_t argument);
// The window host's one route of menu picks (FrameCommand posts the pick, then calls this with a post hook
// installed): the pick waits in the window queue for WindowInputRead, which the editor runs at its idle
// prompt. While a command runs and the pick's macro opens with a cancel character, what runs is broken as
// CommandSendCancelFirst breaks it (the cancel text sent): the command ends and the prompt takes the pick; a
// macro without one waits for the command's end. An editor waiting at its idle prompt is woken by one
// cancel character sent as command text, which makes its line read give way to the pick.
void MenuPickWake(std::uint32_t id);
// 1 when id lies in the menu set's first..next range.
int MenuPickInRange(std::uint32_t id);

// ---- Recent and dropped files ------------------------------------------------------------------------------

inline constexpr int kRecentFileCount = 4;
std::string* RecentFileNames();  // kRecentFileCount names
// Opens recent file id - 0xE110: the open command queued, the name left as the file answer. 1.
int RecentFileOpen(std::uint32_t id);

struct DropEntry {
    const char* command;    // the command word queued for the file
    const char* extension;  // without the dot
    std::uint32_t flags;
};
inline constexpr int kDropEntryCount = 21;
inline constexpr int kDropEntryDrawing = 0;
inline constexpr int kDropEntryText = 12;
inline constexpr int kDropEntryPicture = 16;
inline constexpr std::uint32_t kDropCountsPending = 0x1;
inline constexpr std::uint32_t kDropNotOnNt = 0x2;
inline constexpr std::uint32_t kDropNotOnWin32s = 0x4;
const DropEntry* DropTable();
// The first entry whose extension matches (case ignored) and which is offered here, or -1.
int DropEntryFind(const char* path);
// The two commands a drop may interrupt.
inline constexpr const char* kDropAllowedCommands[2] = {"INSERT", "TEXT"};
// String resources of the drops.
inline constexpr int kResDropPicture = 8544;
inline constexpr int kResDropText = 8545;
inline constexpr int kResDropCaption = 8548;
inline constexpr int kResDropDrawingAmongOthers = 8549;
inline constexpr int kResDropNoMatch = 8550;
// What a drop leaves for the window side: the text of a dropped text file while no command runs, placed at
// the drop point, and the picture file to place.
struct DropResult {
    std::vector<std::string> placedTexts;
    std::vector<std::string> placedPictures;
};
DropResult& DropResultGet();
// The file names handed over as file answers so far, oldest first (the window side may show them).
std::vector<std::string>& FileAnswersLeft();
// Handles dropped files: 1 (the drop is finished in every case).
int FrameFilesDrop(const std::vector<std::string>& files);

// ---- Views, devices and helpers ----------------------------------------------------------------------------

// Posts a view's mouse event when mouse input is wanted; marks the move pending.
void ViewMouseEventPost(int code, std::int32_t flags, std::int32_t x, std::int32_t y);
// 1: the view draws its own cursor (none is shown), 0: the drawing cursor is set, -1: the platform handles it.
int ViewSetCursor(int hitTest, int viewIsFocus);
// The device-link window notices (codes 0x7FF1..0x7FF6 by index 1..6), and the poll (0x7FF0) whose reply
// becomes input events 1031 and 1032. The link's entry takes a request of 18 bytes and fills a reply.
using DeviceLinkEntry = int (*)(const std::uint8_t* request, int length, std::int32_t reply[4]);
DeviceLinkEntry& DeviceLinkEntryGet();
int LinkWindowNotice(int index, std::int32_t window, std::int32_t first, std::int32_t second);
int LinkWindowPoll(std::int32_t window);
int TabletEventPost(std::uint32_t a, std::uint32_t b);
int PickEventPost();
// Sends the help command (8509), cancelling a running command first. 0.
int HelpCommandSend();
// Shows a message box with the frame's input disabled → the box's result.
int ModalMessageBox(const char* text, const char* caption, unsigned style);
// Sets the application's state word: 1 when it changed.
int AppStateWordSet(std::uint32_t value);

// The file dialog of the application's open and save callbacks: the record of the dialog (the 76-byte
// record's fields as named values), run by the window side's runner; copied back unless cancelled.
struct FrameFileDialogRecord {
    std::string defaultExtension, fileTitle, filter, file;
    std::uint32_t flags = 0;
    std::int32_t owner = 0;
};
using FrameFileDialogRunner = int (*)(int save, FrameFileDialogRecord* record);  // 2 = cancelled, -1 none
FrameFileDialogRunner& FrameFileDialogRunnerGet();
// 1 when the dialog ran and the record was copied back, else 0.
int FrameFileDialogRun(int save, FrameFileDialogRecord* record);

// The mouse messages of a view (codes 512..520), each handed to ViewMouseEventPost; 0 for another code.
int ViewMouseMessage(int code, std::int32_t flags, std::int32_t x, std::int32_t y);

// The frame's own reactor list (null: none); its two notices (events 24 and 25 by which 0 or 1).
const ReactorListHolder*& FrameReactorList();
int FrameReactorNotify(int which, std::int32_t argument);
// The three frame messages that notify the session document's reactors (events 2, 15, 14 by which 0..2).
int FrameEventNotify(int which, std::int32_t window, std::int32_t argument);
// Item 16 of the frame's status object: one of two fixed texts (which 0 or 1).
inline constexpr const char* kFrameNoticeTexts[2] = {"Ready", "Busy"};
int FrameNoticeTextSet(int which);
// Help: the active window and then its parents are asked (answer non-zero ends it); without an answer the
// help file's contents are opened. The windows' help answers in order, innermost first.
int ContextHelpRequest(const std::vector<int (*)()>& windowChain);
int HelpTopicLoad(const char* topic, int mode);
// The device link: synchronise its window, acquire it (and post message 1041 with the value), and the
// state notices (kind 2 re-initialises, kind 3 acquires with 2).
struct DeviceLinkHooks {
    void (*windowSync)() = nullptr;
    void (*acquire)(int how) = nullptr;
    void (*reinitialise)() = nullptr;
};
DeviceLinkHooks& DeviceLinkHooksGet();
inline constexpr int kMessageLinkAcquired = 1041;
int LinkSyncRequest();
int LinkAcquirePost(std::int32_t value, std::int32_t window);
int LinkStateNotice(int kind);
// 1 when the overlapped test is on (flag 0x10) and a visible window above the frame meets its rectangle.
struct WindowRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool visible = true;
};
int FrameOverlapped(const WindowRect& frame, const std::vector<WindowRect>& windowsAbove);

// The window side's ARRANGE command (its document windows cascaded or tiled): installed by the host's input
// layer; null answers 0. WindowsArrangeRun runs it → its answer.
using WindowsArrangeFn = int (*)();
WindowsArrangeFn WindowsArrangeHookSet(WindowsArrangeFn hook);
int WindowsArrangeRun();

// COPYLINK: the current view on the clipboard as a link (the object server's formats, installed by either
// host's start-up; null answers 0). CopyLinkRun runs it → its answer.
using CopyLinkFn = int (*)();
CopyLinkFn CopyLinkHookSet(CopyLinkFn hook);
int CopyLinkRun();

// FLIPWINDOW: the text window and the main frame change places (installed by the host's input layer; null
// answers 0). AuxWindowFlipRun runs it → its answer.
using AuxWindowFlipFn = int (*)();
AuxWindowFlipFn AuxWindowFlipHookSet(AuxWindowFlipFn hook);
int AuxWindowFlipRun();

// Forgets the queue, notices, drops, recent names and the view state (tests, a new frame).
void FrameCommandsReset();

}  // namespace drafter
