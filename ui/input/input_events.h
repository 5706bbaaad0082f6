// Input events and user break: how the window side and the editor meet while a command runs.
//
// The window side posts fixed-size event records into the input status block's event queue
// (InputEventPost) and keys into its key queue (the drawing view's DrawingViewOnKeyDown and OnChar). The
// editor reads the event queue when it needs a pointer or character input (InputEventWait, which keeps the
// window messages flowing while it waits) and polls the block's break bits while it computes
// (CheckUserBreak, installed as the program's break test). Everything runs on the main thread; the window
// handlers that post run inside the pumps the editor calls.
//
//     PointerInputRequest request{};
//     request.acceptMask = kAcceptMouse | kAcceptCharacters;
//     input_events::InputEventWait(&request);      // kind 2 state 3: a pick at (x, y); kind 4: a character
//     ...
//     if (input_events::CheckUserBreak()) return;  // Ctrl+C or Esc in a view, SIGINT on the console host
//
// No Qt here: the console host links this module too. The host (app/application.h) pumps, waits and keeps
// the clock; the other services the editor's pieces give are a record of hooks (InputEventServicesSet), a
// null member doing nothing. The Part's operations live in namespace input_events, since the engine names
// three of them for its own dispatchers (CheckUserBreak, MessagePumpNow, ProgressShow), which these fill.
#pragma once

#include <cstdint>

#include "input/display_queue.h"

namespace drafter {

class Host;

// ---- Event codes -------------------------------------------------------------------------------------

// The codes of InputEventRecord (the mouse codes are the window messages' numbers).
constexpr int kInputEventRefresh = 15;
constexpr int kInputEventMouseMove = 512;
constexpr int kInputEventLeftDown = 513;
constexpr int kInputEventLeftUp = 514;
constexpr int kInputEventRightDown = 516;
constexpr int kInputEventRightUp = 517;
constexpr int kInputEventMiddleDown = 519;
constexpr int kInputEventButtonPick = 1029;  // x: the button number; above 100 a command button
constexpr int kInputEventDigitizerA = 1031;  // x: the digitizer event type, y: the button number
constexpr int kInputEventDigitizerB = 1032;  // x, y: the digitizer's coordinates
constexpr int kInputEventEmbeddedRepaint = 1042;
// Button numbers above this name command buttons: taken by any request.
constexpr int kCommandButtonFirst = 100;
// Key-state bits of a mouse message.
constexpr std::uint16_t kKeyStateShift = 0x4;
constexpr std::uint16_t kKeyStateControl = 0x8;

// ---- The pointing-input request --------------------------------------------------------------------------

struct PointerInputRequest {
    std::uint16_t acceptMask = 0;  // kAccept...
    std::uint16_t kind = 0;        // kResult...
    std::uint16_t character = 0;   // the character of a kind-4 result
    std::int32_t x = 0;            // the point, or a button number in x
    std::int32_t y = 0;
    std::uint16_t state = 0;          // kState...
    std::uint16_t releaseMarker = 0;  // 1 with kStateSecondReleased
    std::uint32_t modifiers = 0;      // kModifier...
};
constexpr std::uint16_t kAcceptDigitizer = 0x01;
constexpr std::uint16_t kAcceptMouse = 0x02;
constexpr std::uint16_t kAcceptCharacters = 0x04;
constexpr std::uint16_t kAcceptNoWait = 0x08;
constexpr std::uint16_t kAcceptReleases = 0x20;
constexpr std::uint16_t kResultNone = 0;
constexpr std::uint16_t kResultDigitizer = 1;
constexpr std::uint16_t kResultMouse = 2;
constexpr std::uint16_t kResultCharacter = 4;
constexpr std::uint16_t kStateNone = 0;
constexpr std::uint16_t kStateMoved = 2;
constexpr std::uint16_t kStatePick = 3;
constexpr std::uint16_t kStateButton = 4;
constexpr std::uint16_t kStateButtonPoint = 5;  // the point of the preceding button result
constexpr std::uint16_t kStateWake = 6;
constexpr std::uint16_t kStatePickReleased = 7;
constexpr std::uint16_t kStateSecondReleased = 8;
constexpr std::uint32_t kModifierShift = 0x1;
constexpr std::uint32_t kModifierControl = 0x2;

// ---- Words of the window side ----------------------------------------------------------------------------

// Window-side flags: the engine is ready (posting allowed); a resize also raises the break bit.
constexpr std::uint32_t kWindowEngineReady = 0x10;
constexpr std::uint32_t kWindowResizeBreaks = 0x20;
// Pointer-state word of the drawing view (FrameViewState::inputFlags): a navigation key was pressed.
constexpr std::uint32_t kPointerNavigationKey = 0x10;
// The engine state word's values.
constexpr std::uint16_t kEngineReading = 1;
constexpr std::uint16_t kEngineBusy = 2;
constexpr std::uint16_t kEngineSynchronised = 3;

// ---- Constants -------------------------------------------------------------------------------------------

// Messages are pumped from UserBreakPoll at most once per interval; the longer one while a view changes.
constexpr int kBreakPumpIntervalMs = 333;
constexpr int kBreakPumpIntervalViewChangeMs = 4000;
// A resize interrupts the running work for this many waits (the last one turns console output back on).
constexpr int kResizeCountdown = 8;
// Every this many passes of a wait that does not pump for the user, the idle count restarts.
constexpr int kIdleRestartPasses = 1000;
// What the break tests add to the work budget.
constexpr int kWorkBudgetBreakTest = 12;
constexpr int kWorkBudgetKeyPoll = 1;
// Keys: Ctrl+C and Esc break; Delete is queued as 127; navigation keys as 999.
constexpr int kKeyCtrlC = 3;
constexpr int kKeyEscape = 27;
constexpr int kKeyDeleteCharacter = 127;
// Virtual keys the drawing view acts on.
constexpr int kVirtualKeyPageUp = 33;
constexpr int kVirtualKeyDown = 40;
constexpr int kVirtualKeyInsert = 45;
constexpr int kVirtualKeyDelete = 46;
constexpr int kVirtualKeyF1 = 112;
constexpr int kVirtualKeyF2 = 113;
constexpr int kVirtualKeyF4 = 115;
constexpr int kVirtualKeyF9 = 120;
constexpr int kVirtualKeyF12 = 123;
// The key-queue entry of a pick of the view (its point waits in the pick queue).
constexpr int kKeyPickCode = 998;
// Modifier bits of a key-binding look-up.
constexpr int kBindingShift = 1;
constexpr int kBindingControl = 2;

// ---- Services --------------------------------------------------------------------------------------------

// What the editor's other pieces give this module. A null member does nothing (answers 0).
struct InputEventServices {
    // The host that pumps, waits and keeps the clock (null: nothing is pumped, the clock stands at 0).
    Host* host;
    // The window side's display-queue consumer: reads the block's records, answers nonzero when console
    // text came (null: echoed characters, record 49, go to standard output and the queue is emptied).
    int (*displayQueueConsume)(InputStatusBlock* block);
    // Flushes the console's pending lines into its history.
    void (*consoleFlush)();
    // 1 while an external display driver owns the screen (the queue is not handed over).
    int (*externalDriverOwnsScreen)();
    // 1 when a main frame window exists (null: the host's answer).
    int (*hasMainFrame)();
    // The main frame status object's progress bar: -1 when none is shown, else 0.
    int (*progressBarSet)(int percent);
    // The refresh-request handler, given the refresh bits of a record 15.
    void (*refreshRequest)(int bits);
    // The drawing view's repaint of its embedded-item frames (record 1042).
    void (*embeddedFramesRepaint)();
    // The console's pending character: 0 or a character.
    int (*pendingCharacter)();
    // The key source of the break poll: 0 or a key (null: the block's key queue).
    int (*keySource)();
    // The pointing-device hook, run with the request when the bound output device enables it.
    void (*pointingDevice)(PointerInputRequest* request);
    // The device link: 1 while connected, 1 while in its link mode, and its poll.
    int (*deviceLinkConnected)();
    int (*deviceLinkMode)();
    void (*deviceLinkPoll)();
    // The display's resize handling (after the eighth wait that followed a resize).
    void (*resizeHandling)();
    // The view-change nesting counter (not 0: a view change is in progress).
    int (*viewChangeNesting)();
    // The modeless progress dialog: 1 while it is up; its own input pump.
    int (*progressDialogUp)();
    void (*progressDialogPump)();
    // Restarts the application's idle count.
    void (*idleCountRestart)();
    // Looks a key up among the menu document's key bindings (modifiers kBinding...): 1 when a binding was
    // found and its command text sent, else 0 (null: no menu document).
    int (*keyBinding)(int virtualKey, int modifiers);
    // F2: the text window toggle; F12: the device-link window sync.
    void (*textWindowToggle)();
    void (*deviceLinkWindowSync)();
};
void InputEventServicesSet(const InputEventServices& services);
InputEventServices& InputEventServicesGet();

// The window-side flags word (kWindow...).
std::uint32_t& WindowSideFlags();
// Every static of the reader, the wait and the break poll back to zero (a new session, tests).
void InputEventStateReset();

namespace input_events {

// ---- Posting ---------------------------------------------------------------------------------------------

// Appends one record: at write index 98 both indexes restart at 0 first (unread records dropped); nothing
// more when the engine is not ready or posting is refused (wait word above 1); else the wait word becomes
// 0 and the record is written, y as the view's largest pixel row minus y (1031 and 1032 as posted).
void InputEventPost(int code, int keyState, std::int32_t x, std::int32_t y);
// InputEventPost(1030, 0, 0, 0).
void InputEventPostWake();

// ---- Reading ---------------------------------------------------------------------------------------------

// Consumes queued records into the request.
void InputEventRead(PointerInputRequest* request);
// Fills the request, pumping messages while it waits. 0.
int InputEventWait(PointerInputRequest* request);

// ---- Break tests -----------------------------------------------------------------------------------------

// 1 when a break is requested (a script is suspended), else 0; pumps at most once a call and an interval.
int UserBreakPoll();
// The program-wide break test (installed with SetCheckUserBreakHook).
int CheckUserBreak();
// Advances the work budget by 1; the pending break key (read from the key source when none) or 0.
int UserBreakKeyPoll();
// The pending break key (0 none), shared with the window host's key fetch.
int& PendingBreakKey();

// ---- Pumps -----------------------------------------------------------------------------------------------

// Clears the wait word, PumpPendingEvents, restarts the poll interval.
void MessagePumpNow();
// Hands the display queue over and lets the window side run.
void PumpPendingEvents();
// The window host's key fetch, which the engine's DisplayQueueSync (devices/key_queue.h) runs when no key is
// pending: the next key-queue entry, pumping while there is none; queued command text counts as keys;
// kInputKeyEnd once the session is shutting down or the host's main window is gone.
int KeyFetch();
// The engine's DisplayQueueSync on the window host: a pick of the view comes as kInputKeyPick while a point
// is read or the command prompt reads (the point reader or the command loop then takes it); at any other
// read it is dropped, never read as text.
int DisplayQueueSync();
// The next key when one is waiting (a typed key, then queued command text), without waiting:
// kInputKeyNone when none is, kInputKeyEnd when the session is shutting down or the window is gone.
int DisplayQueuePoll();

// 1 while the key fetch waits for the user (the editor computes nothing meanwhile).
int WaitingForKeys();

// ---- Picks of the view -------------------------------------------------------------------------------------

// A click of the drawing view at screen pixel (x, y) (y upward), toggle 1 with Shift held: its point waits
// in the pick queue and a kKeyPickCode entry in the key queue keeps its place among the keys typed.
void ViewPickPost(int x, int y, int toggle);
// A move of the pointer over the drawing view to screen pixel (x, y) while a drag reads the point
// (InputPointerRequest().moves): it waits like a pick and answers the point as a move (kPointerMove). A move
// still waiting takes the new pixel instead of queueing another, so that a drag follows the pointer's last
// place however fast it moves. Nothing is queued when no drag reads the point.
void ViewMovePost(int x, int y);
// The host's answer to whether a pointer can drag: 1 while the main window is up.
int PointerDragsOnWindow();

// ---- Progress ----------------------------------------------------------------------------------------------

// -1 without a main frame or without a progress bar, else 0 (the bar set to percent).
int ProgressShow(int percent);
// Lets pending messages through on the platform without threads only: nothing here.
void ProgressPump();

// ---- Keyboard handlers of the drawing views ----------------------------------------------------------------

void DrawingViewOnChar(int character, int repeat, int flags);
void DrawingViewOnKeyDown(int virtualKey, int repeat, int flags);
void SecondViewOnChar(int character, int repeat, int flags);
void SecondViewOnKeyDown(int virtualKey, int repeat, int flags);
// The key-state the view's key-binding look-up takes (kBinding...), set by the view before each key-down.
void KeyModifiersSet(int modifiers);

}  // namespace input_events

// Installs the module on a host: the break test, the message pump of the display queue and, on a window
// host (window 1), the posting of the frame command layer and the window host's key fetch.
void InputEventsInstall(Host* host, int window);
// The input layer of the console host (AppInputLayerSet): InputEventsInstall on the host, no window.
int ConsoleInputLayerInstall(Host* host);

}  // namespace drafter
