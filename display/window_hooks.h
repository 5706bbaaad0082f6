// The window side's callbacks that the display calls: each starts as a routine that does nothing (a null
// member), and the window side (ui/) installs its own when it attaches:
//
//     WindowHooks hooks = WindowHooksGet();
//     hooks.attached = 1;
//     hooks.place = &MyPlace;
//     WindowHooksSet(hooks);
//
// Two groups: the window layer of the view windows (place, select, notify, query, line; called only while
// attached is set, line only in its line mode), and the screen output hooks, which the front end
// (display/screen_output.h) compares with their default: a null hook makes it take its own fallback path.
#pragma once

namespace drafter {

struct WindowHooks {
    // The window side's viewport update, after the viewport list changed order.
    void (*viewportUpdate)() = nullptr;

    // ---- The window layer
    int attached = 0;  // WindowLayerAttached: 1 while the window side is attached
    int lineMode = 0;  // 1: PixelLineDraw hands lines of obscured virtual-screen viewports to line
    // Places window number at the pixel rectangle; may change the virtual screen's width and height.
    void (*place)(int number, int x0, int y0, int x1, int y1, int* virtualWidth,
                  int* virtualHeight) = nullptr;
    void (*select)(int number) = nullptr;
    // The window a viewport shows (fitFlag: the window was widened to the virtual screen).
    void (*viewNotify)(int number, int windowValue, double xMin, double yMin, double xMax, double yMax,
                       int fitFlag, int shareId) = nullptr;
    // Flags of the window over the pixel rectangle; bit 2 set: not obscured.
    int (*query)(int number, int x0, int y0, int x1, int y1) = nullptr;
    // A line in virtual pixels of an obscured window.
    void (*line)(int x0, int y0, int x1, int y1, int minusOne, int value, int number,
                 int colourFlags) = nullptr;
    // The window layer's value of the current window (windowValue).
    int (*windowValue)() = nullptr;
    // The window side's repaint flag (1: a changed view repaints itself).
    int repaintFlag = 0;
    // WindowRefresh (number, a, 0, 0, 0, 0, 0): the window refresh of viewport number (null: the default,
    // which the refresh request replaces by its own answer).
    int (*refresh)(int number, int a, int b, int c, int d, int e, int f) = nullptr;
    // WindowRegenBracket (code): told of every regeneration bracket code (null answers 0).
    int (*regenBracket)(int code) = nullptr;
    // The three refresh steps run in order after a bracket ends (-2) or aborts (-4) (null answers 0).
    int (*refreshSteps[3])() = {nullptr, nullptr, nullptr};

    // ---- Screen output hooks
    void (*character)(int character) = nullptr;
    void (*text)(int a, int b, int c, int d, const char* text, int f, int g) = nullptr;
    void (*pair)(int a, int b) = nullptr;
    void (*listVector)(int x1, int y1, int x2, int y2, int colour, int highlight, int windowId) = nullptr;
    void (*flaggedVector)(int x1, int y1, int x2, int y2, int colour, int highlight, int windowId,
                          int flags) = nullptr;
    void (*popNotice)(int windowId, int dragDrawing) = nullptr;
    void (*targetVector)(int windowId, int x1, int y1, int x2, int y2, int colour) = nullptr;
    int (*windowPair)(int windowId, int a, int b) = nullptr;
    int (*window)(int windowId) = nullptr;
    int (*paint)(int windowId, int zero, int one, int a, int b, int c, int d) = nullptr;
    void (*placement)(int windowId, int x0, int y0, int x1, int y1) = nullptr;
    void (*nine)(const int values[9], int windowId) = nullptr;
    void* (*viewport)(int value) = nullptr;
    int (*repaintQuery)(int value) = nullptr;

    // ---- Steps the window side provides to the front end
    // The screen-menu hit test: a positive line number, 0 for none, -1 outside the menu.
    int (*menuHitTest)(int x, int y) = nullptr;
    // The pull-down hit test: -1 for none, else its answer.
    int (*pullDownHitTest)(int x, int y) = nullptr;
    // The screen-menu notices of a point in the side menu area.
    void (*menuNotice)(int x) = nullptr;
    // Resets the screen after the driver re-initialised it; the screen-state step (1 on, 0 off).
    void (*screenReset)() = nullptr;
    void (*screenState)(int on) = nullptr;
};
// Installs the hooks (copied; null members do nothing) and returns the previous set.
WindowHooks WindowHooksSet(const WindowHooks& hooks);
// The installed hooks.
const WindowHooks& WindowHooksGet();

void WindowViewportUpdate();
// The window side's regeneration bracket and refresh steps through the installed hooks.
int WindowRegenBracket(int code);
int WindowRefreshStep(int step);
int WindowLayerAttached();

}  // namespace drafter
