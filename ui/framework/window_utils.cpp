// Small window handlers.
#include "ui/framework/window_utils.h"

#include <algorithm>

#include "app/application.h"
#include "app/window_helpers.h"

namespace drafter {

namespace {

// Answers window messages from plain values passed in by the widgets. Resize and server-document
// state belongs to the caller, while the periodic function, its countdown, the tool-window flag
// and the server type name are shared by all windows.
PeriodicFunction g_periodic = nullptr;
int g_countdown = kPeriodicCountdownRestart;
int g_toolWindowActive = 0;

}  // namespace

int ChildStylePreCreate(std::uint32_t* style, int baseResult) {
    if (!baseResult || !style) return 0;
    *style |= kChildStyleBits;
    return 1;
}

void WindowMinTrackSize(MinMaxInfo* info) {
    if (!info) return;
    // Each side is raised on its own and larger values stay: 100 x 300 becomes 256 x 300.
    info->minTrackWidth = std::max(info->minTrackWidth, kMinTrackWidth);
    info->minTrackHeight = std::max(info->minTrackHeight, kMinTrackHeight);
}

std::uint32_t WindowRedrawOnResize(ResizeState* state, int sizeType, int width, int height) {
    (void)sizeType;
    if (!state) return 0;
    // A flag marks the first size because 0 x 0 can be a real one. Sizes 300 x 200, 300 x 240 and
    // 300 x 240 answer 0, the redraw flags and 0.
    if (!state->seen) {
        state->seen = 1;
        state->width = width;
        state->height = height;
        return 0;
    }
    if (width == state->width && height == state->height) return 0;
    state->width = width;
    state->height = height;
    return kRedrawOnResizeFlags;
}

int EditWantsEnterEscape(int message, int key, int defaultCode) {
    if (message == kMessageKeyDown && (key == kKeyEnter || key == kKeyEscapeCode)) {
        return defaultCode | kDialogWantsKeys;
    }
    return defaultCode;
}

PeriodicFunction PeriodicFunctionSet(PeriodicFunction function) {
    const PeriodicFunction previous = g_periodic;
    g_periodic = function;
    return previous;
}

int PeriodicCountdown() {
    return g_countdown;
}

void PeriodicCountdownReset(int value) {
    g_countdown = value;
}

int PeriodicTimerHandler(int timerId, int ownTimerId, void (*defaultHandling)(int timerId)) {
    if (timerId == ownTimerId && defaultHandling) defaultHandling(timerId);
    // Timers of any id count down. From 90, ninety calls answer 90 down to 1, and the next finds
    // 0, restarts the countdown and runs the function.
    const int old = g_countdown--;
    if (old != 0) return old;
    g_countdown = kPeriodicCountdownRestart;
    return g_periodic ? g_periodic() : 0;
}

void ToolWindowActiveSet(int flag) {
    g_toolWindowActive = flag != 0 ? 1 : 0;
}

int ToolWindowActive() {
    return g_toolWindowActive;
}

const char* ServerTypeNameText() {
    static char text[kServerTypeNameSize];
    static bool loaded = false;
    if (!loaded) {
        ResStringLoad(kStringServerTypeName, "", text, sizeof text);
        // Set whatever the load gave, so a missing string is not looked up again.
        loaded = true;
    }
    return text;
}

int ServerDocUpdate(ServerDocState* document) {
    if (!document) return 0;
    if (document->skipOnce) {
        document->skipOnce = 0;
        return 1;
    }
    document->title = WindowTitleCompose();
    // On failure the new title stays, but the updated flag is left as it was.
    if (document->update && !document->update(document)) return 0;
    document->updated = 1;
    return 1;
}

}  // namespace drafter
