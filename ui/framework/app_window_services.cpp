// The application's window services.
#include "ui/framework/app_window_services.h"

#include "app/application.h"
#include "app/frame_commands.h"
#include "app/session_loop.h"

namespace drafter {

namespace {

// Lets the Qt-free program reach the host's windows, clock and idle work through records of
// function pointers kept in this unit. A host installs a record with a Set function and gets the
// previous one back; the helpers test each pointer they need and do nothing, or answer null or 0,
// when it is empty. The idle step ties the records together: the one-argument AppOnIdle reads the
// session state and runs the general one over the installed record and the shared state, which
// AppSplashShown also changes.
AppEventNotifier g_notifier = nullptr;
AppIdleServices g_idle;
AppIdleState g_idleState;
MainFrameServices g_frame;
AppWindowFlags g_flags;
TextWindowServices g_text;
AppPumpFn g_pumpHook = nullptr;
SurfaceViewServices g_surface;

std::int64_t HostTicks() {
    // The host is looked up at each call, so the clock can be installed before there is a host;
    // until then it reads 0.
    const Host* host = AppGet().host;
    return host ? host->Ticks() : 0;
}

}  // namespace

int AppOnIdle(int count, AppIdleState& state, const AppIdleServices& services) {
    // Without a counter function the value already in the state is kept, so a caller can set it
    // directly.
    if (services.dragCount) state.dragCount = services.dragCount();
    // A drag skips everything below, including the class library's idle and the splash time-out,
    // and asks for more idle time.
    if (state.dragCount != 0) return 1;
    // The pop-ups are updated only on the first pass of an idle run, and not while the splash
    // covers the start-up.
    if (count == 0 && !state.splashUp && services.popupIdleUpdate) services.popupIdleUpdate();
    const int result = services.baseIdle ? services.baseIdle(count) : 0;
    if (state.sessionState == 2 && count == 0 && services.sessionRefresh) services.sessionRefresh();
    if (state.splashUp) {
        const std::int64_t now = services.ticks ? services.ticks() : 0;
        // The limit itself still counts as showing: 2500 ms after the start the splash stays, at
        // 2501 it closes.
        if (now - state.splashShownAt <= kSplashMilliseconds) return 1;  // keep idling until it goes
        // The flag is cleared before the close function runs, so an idle pass started from inside
        // it does not close the splash twice.
        state.splashUp = 0;
        if (services.splashClose) services.splashClose();
    }
    return result;
}

AppIdleServices AppIdleServicesSet(const AppIdleServices& services) {
    const AppIdleServices previous = g_idle;
    g_idle = services;
    return previous;
}

const AppIdleServices& AppIdleServicesGet() {
    return g_idle;
}

AppIdleState& AppIdleStateGet() {
    return g_idleState;
}

int AppSessionState() {
    // A running session wins over a request that is still set.
    if (SessionLoopStateGet().sessionRunning) return 2;
    return AppGet().sessionRequest ? 1 : 0;
}

int AppOnIdle(int count) {
    g_idleState.sessionState = AppSessionState();
    return AppOnIdle(count, g_idleState, g_idle);
}

void AppSplashShown() {
    g_idleState.splashUp = 1;
    g_idleState.splashShownAt = g_idle.ticks ? g_idle.ticks() : 0;
}

void AppWindowServicesInstall(int (*baseIdle)(int count)) {
    // Starts from the installed record, so functions set earlier by windows survive; only the
    // clock and the class library's idle are replaced.
    AppIdleServices services = g_idle;
    services.ticks = &HostTicks;
    services.baseIdle = baseIdle;
    g_idle = services;
}

// ---- The main frame, the text window and the surface view
// --------------------------------------------------

MainFrameServices MainFrameServicesSet(const MainFrameServices& services) {
    const MainFrameServices previous = g_frame;
    g_frame = services;
    return previous;
}

AppWindowFlags& AppWindowFlagsGet() {
    return g_flags;
}

int MainFrameDockedConsoleShow(int flag) {
    // A missing visible function counts as hidden, while a missing minimised function counts as
    // not minimised.
    if (!g_frame.visible || !g_frame.visible()) return 0;
    if (g_frame.minimised && g_frame.minimised()) return 0;
    if (g_frame.dockedConsoleShow) g_frame.dockedConsoleShow(flag ? 1 : 0);
    return 1;
}

void MainFrameOnActivateApp(int active, std::uintptr_t thread) {
    // The class library goes first, so its handler still sees the old activation flag.
    if (g_frame.baseActivateApp) g_frame.baseActivateApp(active, thread);
    g_flags.active = active ? 1 : 0;
}

TextWindowServices TextWindowServicesSet(const TextWindowServices& services) {
    const TextWindowServices previous = g_text;
    g_text = services;
    return previous;
}

const TextWindowServices& TextWindowServicesGet() {
    return g_text;
}

void* TextTemplateFirst() {
    return g_text.templateFirst ? g_text.templateFirst() : nullptr;
}

void* TextWindowFirstView() {
    void* templ = TextTemplateFirst();
    // Template, view and frame handle form a chain; a missing link or a null answer gives null to
    // the callers further along.
    return templ && g_text.firstView ? g_text.firstView(templ) : nullptr;
}

void* AuxWindowHandle() {
    void* view = TextWindowFirstView();
    return view && g_text.frameHandle ? g_text.frameHandle(view) : nullptr;
}

AppPumpFn AppPumpHookSet(AppPumpFn hook) {
    const AppPumpFn previous = g_pumpHook;
    g_pumpHook = hook;
    return previous;
}

void AppPumpHook() {
    if (g_pumpHook) g_pumpHook();
}

SurfaceViewServices SurfaceViewServicesSet(const SurfaceViewServices& services) {
    const SurfaceViewServices previous = g_surface;
    g_surface = services;
    return previous;
}

void SurfaceViewSetState(int state) {
    if (g_surface.setState) g_surface.setState(state);
}

void BitmapWindowToolClosed(int id) {
    // Only the low 16 bits are compared, so 0x10005 names surface 5.
    const int surface = static_cast<std::uint16_t>(id);
    if (g_surface.currentId && (surface == 0 || surface == g_surface.currentId()) && g_surface.showLive)
        g_surface.showLive();
    // The record's id is asked for after the live surface is shown, and 0 never matches a record,
    // because it stands for the live surface.
    if (g_surface.recordId && surface != 0 && surface == g_surface.recordId() && g_surface.forgetRecord)
        g_surface.forgetRecord();
}

void BitmapWindowToolRefresh(int id) {
    if (g_surface.currentId && static_cast<std::uint16_t>(id) == g_surface.currentId() &&
        g_surface.afterViewChange)
        g_surface.afterViewChange(1);
}

void BitmapWindowToolEvent(int kind, int id) {
    if (g_surface.attach) g_surface.attach(kind, id);
}

// Without a message test no idling is done and the pump is called at once. When idle answers 0 the
// loop ends as well, and the pump is left to deal with the next message. A missing pump answers 1,
// which is not the quit answer.
int IdlePumpStepWith(int (*messageWaiting)(), int (*idle)(int count), int (*pumpOne)()) {
    int count = 0;
    while (messageWaiting && !messageWaiting()) {
        if (!idle || !idle(count++)) break;
    }
    return pumpOne ? pumpOne() : 1;
}

// The result points into the caller's vector and is lost when that vector grows or the record is
// erased.
ToolWindowRecord* MainFrameToolWindowFind(std::vector<ToolWindowRecord>& list, const void* key) {
    if (!key) return nullptr;
    for (ToolWindowRecord& record : list)
        if (record.key == key) return &record;
    return nullptr;
}

int PanelWindowCountIsNotOne(std::size_t panelWindows) {
    return panelWindows == 1 ? 0 : 1;
}

AppEventNotifier AppEventNotifierSet(AppEventNotifier notifier) {
    const AppEventNotifier previous = g_notifier;
    g_notifier = notifier;
    return previous;
}

void AppEventNotify(int sessionState, int code, std::intptr_t window, std::intptr_t data) {
    // Both tests come before the record is built, so a caller may notify at any time, with or
    // without a notifier.
    if (sessionState == 0 || !g_notifier) return;
    g_notifier(code, AppEventRecord{window, data});
}

int DocumentReactorNotify(int code, std::int32_t data, std::int32_t extra) {
    return SessionEventNotify(AppGet().sessionDocument, code, data, extra);
}

}  // namespace drafter
