// The application's window services.
#include "ui/framework/app_window_services.h"

#include "app/application.h"
#include "app/frame_commands.h"

namespace drafter {

namespace {

AppEventNotifier g_notifier = nullptr;

}  // namespace

int AppOnIdle(int count, AppIdleState& state, const AppIdleServices& services) {
    if (state.dragCount != 0) return 1;
    if (count == 0 && !state.splashUp && services.popupIdleUpdate) services.popupIdleUpdate();
    const int result = services.baseIdle ? services.baseIdle(count) : 0;
    if (state.sessionState == 2 && count == 0 && services.sessionRefresh) services.sessionRefresh();
    if (state.splashUp) {
        const std::int64_t now = services.ticks ? services.ticks() : 0;
        if (now - state.splashShownAt <= kSplashMilliseconds) return 1;  // keep idling until it goes
        state.splashUp = 0;
        if (services.splashClose) services.splashClose();
    }
    return result;
}

int IdlePumpStepWith(int (*messageWaiting)(), int (*idle)(int count), int (*pumpOne)()) {
    int count = 0;
    while (messageWaiting && !messageWaiting()) {
        if (!idle || !idle(count++)) break;
    }
    return pumpOne ? pumpOne() : 1;
}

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
    if (sessionState == 0 || !g_notifier) return;
    g_notifier(code, AppEventRecord{window, data});
}

int DocumentReactorNotify(int code, std::int32_t data, std::int32_t extra) {
    return SessionEventNotify(AppGet().sessionDocument, code, data, extra);
}

}  // namespace drafter
