// The application's window services that the rest of the program reaches without knowing the window
// classes: the idle step (a drag keeps idling; the splash goes after 2500 ms; the refreshes while the
// session runs), the pump step that idles until a message waits, the main frame's helpers (the docked
// console's show and hide, the tool-window lookup, the activation flag), the text window's lookups, the
// panel-window count test, the event notifier of a running session and the forwards to the surface view.
//
// Qt-free: the host gives the clock, the message test and the class library's idle through the records;
// the main frame, the text window and the surface view are reached through their records (each empty
// until its window exists: the helpers then do nothing and answer null or 0).
//
//     AppIdleServices services{...};
//     while (AppOnIdle(count++, state, services)) {}
//     AppWindowServicesInstall(baseIdle);   // the window host's start-up: its idle pass runs AppOnIdle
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
    int (*dragCount)() = nullptr;          // the interactive-drag counter (null: 0, no drag)
};

// The application's idle operation: non-zero while more idle time is wanted.
int AppOnIdle(int count, AppIdleState& state, const AppIdleServices& services);
// Idles (count rising from 0) while no message waits and idling is wanted, then pumps one message; the
// pump's answer (0: the quit message).
int IdlePumpStepWith(int (*messageWaiting)(), int (*idle)(int count), int (*pumpOne)());

// ---- The installed idle step
// ------------------------------------------------------------------------------

// The record the host's idle pass runs with; answers the previous one.
AppIdleServices AppIdleServicesSet(const AppIdleServices& services);
const AppIdleServices& AppIdleServicesGet();
// The splash and drag state of the installed idle step.
AppIdleState& AppIdleStateGet();
// The application's session state: 2 while the command loop runs a session, 1 while one is asked for,
// else 0.
int AppSessionState();
// The idle operation the window host's idle pass calls: the installed record over the application's
// session state and the drag counter read now.
int AppOnIdle(int count);
// The splash window went up now: the idle step keeps idling and closes it after 2500 ms.
void AppSplashShown();
// The window host's start-up: the installed record gets the host's clock and the given class-library
// idle (null: none); the drag counter, the pop-up idle update, the session refreshes and the splash
// close stay empty until their windows exist.
void AppWindowServicesInstall(int (*baseIdle)(int count));

// ---- The main frame, the text window and the surface view
// --------------------------------------------------

// What the main frame answers (each empty until the main frame exists).
struct MainFrameServices {
    int (*visible)() = nullptr;                     // the frame is visible
    int (*minimised)() = nullptr;                   // the frame is minimised
    void (*dockedConsoleShow)(int show) = nullptr;  // shows or hides the docked console's parent window
    void (*baseActivateApp)(int active, std::uintptr_t thread) = nullptr;  // the class library's handling
};
// Installs the main frame's record; answers the previous one.
MainFrameServices MainFrameServicesSet(const MainFrameServices& services);

// The application's window flags that the frames set (the tool-window focus flag is ToolWindowActive).
struct AppWindowFlags {
    int active = 0;  // 1 while the application is the active one
};
AppWindowFlags& AppWindowFlagsGet();

// Shows (1) or hides (0) the docked console's parent window, only while the main frame is visible and not
// minimised: 1 when it was asked, 0 without a main frame or while it is hidden or minimised.
int MainFrameDockedConsoleShow(int flag);
// After the class library's handling, keeps the activation flag in the application.
void MainFrameOnActivateApp(int active, std::uintptr_t thread);

// The text window's document template and view (each null until the text window exists).
struct TextWindowServices {
    void* (*templateFirst)() = nullptr;                   // the first template of the text-window slot
    void* (*firstView)(void* templ) = nullptr;            // its first document's first view
    void* (*frameHandle)(void* view) = nullptr;           // the view's parent frame's window handle
    void (*frameAction)(void* view, int kind) = nullptr;  // AuxWindowAction's table on the view's frame
};
TextWindowServices TextWindowServicesSet(const TextWindowServices& services);
const TextWindowServices& TextWindowServicesGet();
void* TextTemplateFirst();
void* TextWindowFirstView();
// The window handle of the text window's frame, or null.
void* AuxWindowHandle();
// Runs the application's operation that follows a pump step (null: nothing).
void AppPumpHook();
// The operation AppPumpHook runs; answers the previous one.
using AppPumpFn = void (*)();
AppPumpFn AppPumpHookSet(AppPumpFn hook);

// The surface view window (null record members: the application has none; every forward does nothing).
struct SurfaceViewServices {
    int (*currentId)() = nullptr;                   // the id of the surface shown (0: the live surface)
    int (*recordId)() = nullptr;                    // the id of the current surface record (0: none)
    void (*showLive)() = nullptr;                   // SurfaceViewShowLive
    void (*forgetRecord)() = nullptr;               // forgets the current surface record
    void (*afterViewChange)(int cursor) = nullptr;  // SurfaceViewAfterViewChange
    void (*attach)(int kind, int id) = nullptr;     // SurfaceViewAttach
    // Sets the surface view's repaint state (1: repaint everything), then invalidates and updates it.
    void (*setState)(int state) = nullptr;
};
SurfaceViewServices SurfaceViewServicesSet(const SurfaceViewServices& services);
// The surface view's setState when there is a surface view; nothing otherwise.
void SurfaceViewSetState(int state);
// The id (16-bit) is the surface's: 0 or the current one shows the live surface again; the current
// record of that id is forgotten.
void BitmapWindowToolClosed(int id);
// The current surface is refreshed with the cursor shown.
void BitmapWindowToolRefresh(int id);
void BitmapWindowToolEvent(int kind, int id);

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
