// The application's idle step, the pump step, the tool-window lookup and the event notifier.
#include <gtest/gtest.h>

#include <vector>

#include "ui/framework/app_window_services.h"

namespace drafter {
namespace app_window_services_test {

struct Calls {
    static inline std::int64_t now = 0;
    static inline int popups = 0, refreshes = 0, splashClosed = 0, baseAnswer = 0;
    static void Reset() { popups = refreshes = splashClosed = 0; }
};

AppIdleServices Services() {
    AppIdleServices s;
    s.ticks = [] { return Calls::now; };
    s.baseIdle = [](int) { return Calls::baseAnswer; };
    s.popupIdleUpdate = [] { ++Calls::popups; };
    s.sessionRefresh = [] { ++Calls::refreshes; };
    s.splashClose = [] { ++Calls::splashClosed; };
    return s;
}

TEST(AppOnIdle, DragSplashAndRunningSession) {
    const AppIdleServices services = Services();
    const struct {
        const char* name;
        AppIdleState state;
        int count;
        std::int64_t now;
        int result, popups, refreshes, closed, splashAfter;
    } cases[] = {
        {"a drag keeps idling and does nothing else", {1, 2, 0, 0}, 0, 0, 1, 0, 0, 0, 0},
        {"session running: pop-ups and refreshes", {0, 2, 0, 0}, 0, 0, 0, 1, 1, 0, 0},
        {"a later pass refreshes nothing", {0, 2, 0, 0}, 3, 0, 0, 0, 0, 0, 0},
        {"session requested: no refresh", {0, 1, 0, 0}, 0, 0, 0, 1, 0, 0, 0},
        {"splash younger than 2500 ms stays", {0, 0, 1, 1000}, 0, 3500, 1, 0, 0, 0, 1},
        {"splash older than 2500 ms goes", {0, 0, 1, 1000}, 0, 3501, 0, 0, 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Calls::Reset();
        Calls::now = c.now;
        Calls::baseAnswer = 0;
        AppIdleState state = c.state;
        EXPECT_EQ(c.result, AppOnIdle(c.count, state, services));
        EXPECT_EQ(c.popups, Calls::popups);
        EXPECT_EQ(c.refreshes, Calls::refreshes);
        EXPECT_EQ(c.closed, Calls::splashClosed);
        EXPECT_EQ(c.splashAfter, state.splashUp);
    }
}

TEST(IdlePump, IdlesWithARisingCountUntilAMessageWaitsOrIdlingStops) {
    static std::vector<int> counts;
    static int waitingAfter = 0;
    counts.clear();
    waitingAfter = 3;
    const auto waiting = [] { return static_cast<int>(counts.size()) >= waitingAfter ? 1 : 0; };
    const auto idle = [](int count) {
        counts.push_back(count);
        return 1;
    };
    EXPECT_EQ(1, IdlePumpStepWith(waiting, idle, [] { return 1; }));
    EXPECT_EQ((std::vector<int>{0, 1, 2}), counts);

    counts.clear();
    waitingAfter = 100;
    const auto idleTwice = [](int count) {
        counts.push_back(count);
        return count < 1 ? 1 : 0;
    };
    EXPECT_EQ(0, IdlePumpStepWith(waiting, idleTwice, [] { return 0; }));  // the quit message
    EXPECT_EQ((std::vector<int>{0, 1}), counts);
}

TEST(MainFrame, ToolWindowLookupPanelCountAndTheEventNotifier) {
    int a = 0, b = 0, c = 0;
    std::vector<ToolWindowRecord> list{{&a, nullptr}, {&b, &c}, {&b, nullptr}};
    EXPECT_EQ(&list[1], MainFrameToolWindowFind(list, &b));
    EXPECT_EQ(nullptr, MainFrameToolWindowFind(list, &c));
    EXPECT_EQ(nullptr, MainFrameToolWindowFind(list, nullptr));
    EXPECT_EQ(1, PanelWindowCountIsNotOne(0));
    EXPECT_EQ(0, PanelWindowCountIsNotOne(1));
    EXPECT_EQ(1, PanelWindowCountIsNotOne(2));

    static std::vector<std::pair<int, AppEventRecord>> seen;
    seen.clear();
    const AppEventNotifier old =
        AppEventNotifierSet([](int code, const AppEventRecord& record) { seen.emplace_back(code, record); });
    AppEventNotify(0, 5, 7, 9);  // no session: nothing
    AppEventNotify(2, 5, 7, 9);
    AppEventNotify(1, kAppEventRunEnd, 0, 3);
    AppEventNotifierSet(old);
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(5, seen[0].first);
    EXPECT_EQ(7, seen[0].second.window);
    EXPECT_EQ(9, seen[0].second.data);
    EXPECT_EQ(kAppEventRunEnd, seen[1].first);
    EXPECT_EQ(0, seen[1].second.window);
}

}  // namespace app_window_services_test
}  // namespace drafter
