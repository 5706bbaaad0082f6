// Small message handlers and operations of the window classes that need no module of their own: the
// child-window creation style, the minimum tracking size, the repaint on resize, the dialog code of edit
// fields that want Enter and Escape, the periodic timer, the tool-window activity word and two operations
// of the embedded-object server document. Qt-free: the widgets call these with their own values (the
// painting primitives and the operations on a widget are in paint_utils.h).
#pragma once

#include <cstdint>
#include <string>

namespace drafter {

// ---- Creation and sizing
// -----------------------------------------------------------------------------------

// Child, visible and clip-siblings: added to the style of a window created as a child.
constexpr std::uint32_t kChildStyleBits = 0x54000000;
// The class library's pre-create result (baseResult) decides: 1 with the bits added to *style, else 0.
int ChildStylePreCreate(std::uint32_t* style, int baseResult);

// The minimum tracking size every resizable tool window keeps.
constexpr int kMinTrackWidth = 256;
constexpr int kMinTrackHeight = 128;
struct MinMaxInfo {
    int minTrackWidth = 0;
    int minTrackHeight = 0;
};
// Raises the minimum tracking size to at least 256 x 128.
void WindowMinTrackSize(MinMaxInfo* info);

// The redraw flags of a resize: invalidate, erase now, all children.
constexpr std::uint32_t kRedrawOnResizeFlags = 0x285;
struct ResizeState {
    int seen = 0;  // a first size was recorded
    int width = 0;
    int height = 0;
};
// The first size only records width and height; a later different size answers kRedrawOnResizeFlags (the
// window redraws with them) and records it; otherwise 0.
std::uint32_t WindowRedrawOnResize(ResizeState* state, int sizeType, int width, int height);

// ---- Dialog codes
// ------------------------------------------------------------------------------------------

constexpr int kMessageKeyDown = 0x0100;
constexpr int kKeyEnter = 13;
constexpr int kKeyEscapeCode = 27;
// Wants all keys and all characters.
constexpr int kDialogWantsKeys = 0x84;
// The dialog code of an edit field: the default plus 0x84 for a key-down of Enter or Escape.
int EditWantsEnterEscape(int message, int key, int defaultCode);

// ---- Periodic timer
// ----------------------------------------------------------------------------------------

// The countdown restarts here after the periodic function ran.
constexpr int kPeriodicCountdownRestart = 90;
// The periodic function (entry 7 of the window side's function table); null: nothing runs (answers 0).
using PeriodicFunction = int (*)();
PeriodicFunction PeriodicFunctionSet(PeriodicFunction function);
// The countdown (starts at kPeriodicCountdownRestart); the setter is for tests.
int PeriodicCountdown();
void PeriodicCountdownReset(int value);
// When timerId is the window's own (ownTimerId), defaultHandling runs first (may be null). Then the
// countdown goes down by one: while it was non-zero, the old value is answered; at 0 it restarts at 90 and
// the periodic function's result is answered.
int PeriodicTimerHandler(int timerId, int ownTimerId, void (*defaultHandling)(int timerId));

// ---- Tool windows
// ------------------------------------------------------------------------------------------

// The tool-window activity word (1 while a tool window is active), read by the screen output and status
// items.
void ToolWindowActiveSet(int flag);
int ToolWindowActive();

// ---- Embedded-object server document
// -----------------------------------------------------------------------

// String 2099 (the server's short type name), loaded once into a 40-byte buffer.
constexpr int kStringServerTypeName = 2099;
constexpr int kServerTypeNameSize = 40;
const char* ServerTypeNameText();

// The server document's update state (the document record itself: app/window_helpers.h).
struct ServerDocState {
    int skipOnce = 0;
    int updated = 0;
    std::string title;
    // The class library's server-document update: 1 on success (null: 1).
    int (*update)(ServerDocState* document) = nullptr;
};
// With skipOnce set: clears it, 1. Otherwise the title becomes the composed window title, the update runs
// and on success the updated flag is set: 1; 0 on failure.
int ServerDocUpdate(ServerDocState* document);

}  // namespace drafter
