// The application's window services that the rest of the program reaches without knowing the window
// classes: the idle step (a drag keeps idling; the splash goes after 2500 ms; the refreshes while the
// session runs), the pump step that idles until a message waits, the main frame's tool-window lookup, the
// panel-window count test and the event notifier of a running session.
//
// Qt-free: the host gives the clock, the message test and the class library's idle through the records.
//
//     AppIdleServices services{...};
//     while (AppOnIdle(count++, state, services)) {}
#pragma once

#include <cstdint>
#include <vector>

namespace drafter {

// The splash window stays at least this long.
constexpr std::int64_t kSplashMilliseconds = 2500;
// The code the application sends through its notifier when its run loop ends.
constexpr int kAppEventRunEnd = 17;

struct AppIdleState {
    int dragCount = 0;     // the interactive-drag counter: non-zero keeps idling
    int sessionState = 0;  // 0 none, 1 requested, 2 running
    int splashUp = 0;
    std::int64_t splashShownAt = 0;
};

struct AppIdleServices {
    std::int64_t (*ticks)() = nullptr;     // milliseconds (null: 0)
    int (*baseIdle)(int count) = nullptr;  // the class library's idle (null: 0)
    void (*popupIdleUpdate)() = nullptr;   // idle update of the main frame's pop-ups (count 0)
    void (*sessionRefresh)() = nullptr;    // layer, colour and linetype controls (session running)
    void (*splashClose)() = nullptr;       // destroys the splash and updates the main frame
};

// The application's idle operation: non-zero while more idle time is wanted.
int AppOnIdle(int count, AppIdleState& state, const AppIdleServices& services);
// Idles (count rising from 0) while no message waits and idling is wanted, then pumps one message; the
// pump's answer (0: the quit message).
int IdlePumpStepWith(int (*messageWaiting)(), int (*idle)(int count), int (*pumpOne)());

// The first record whose key (its first field) is key; null for a null key or none.
struct ToolWindowRecord {
    const void* key = nullptr;
    void* window = nullptr;
};
ToolWindowRecord* MainFrameToolWindowFind(std::vector<ToolWindowRecord>& list, const void* key);
// 1 unless the list holds exactly one panel window.
int PanelWindowCountIsNotOne(std::size_t panelWindows);

// The application's event notifier (null: none) and the notify of a running session: nothing while the
// session state is 0. window is the window's handle (0 for none).
struct AppEventRecord {
    std::intptr_t window = 0;
    std::intptr_t data = 0;
};
using AppEventNotifier = void (*)(int code, const AppEventRecord& record);
AppEventNotifier AppEventNotifierSet(AppEventNotifier notifier);
void AppEventNotify(int sessionState, int code, std::intptr_t window, std::intptr_t data);
// Tells the session document's reactors the code with the pair (data, extra); the last reactor's result.
int DocumentReactorNotify(int code, std::int32_t data, std::int32_t extra);

}  // namespace drafter
