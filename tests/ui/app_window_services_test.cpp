// The application's idle step, the pump step and the window host's idle pass, the main-frame helpers, the
// tool-window lookup, the event notifier and the forwards to the surface view.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <vector>

#include "app/application.h"
#include "app/session_loop.h"
#include "ui/framework/app_window_services.h"
#include "ui/framework/qt_host.h"

namespace drafter {
namespace app_window_services_test {

// Counters and answers behind the fake idle services. Reset clears only the counters; now and
// baseAnswer are inputs, which the test sets for each case before the call.
struct Calls {
    static inline std::int64_t now = 0;
    static inline int popups = 0, refreshes = 0, splashClosed = 0, baseAnswer = 0;
    static void Reset() { popups = refreshes = splashClosed = 0; }
};

// The drag counter is not filled in here because these cases hand AppOnIdle a ready state; only
// the installed form of the step has to look the drag up.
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
        // The initialisers run: drag counter, session state (1 requested, 2 running), splash up,
        // and the tick at which the splash was shown.
        AppIdleState state;
        int count;
        std::int64_t now;
        // baseAnswer is 0 in all the cases, so a result of 1 comes from the drag or from a splash
        // that is still up. The splash limit is strict: shown at 1000, it stays at 3500 (2500 ms)
        // and goes at 3501 (2501 ms). Pop-ups and refreshes belong to the pass with count 0, which
        // is why count 3 gives neither.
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
        // A copy, because the step writes to the state: it clears splashUp when it closes the
        // splash.
        AppIdleState state = c.state;
        EXPECT_EQ(c.result, AppOnIdle(c.count, state, services));
        EXPECT_EQ(c.popups, Calls::popups);
        EXPECT_EQ(c.refreshes, Calls::refreshes);
        EXPECT_EQ(c.closed, Calls::splashClosed);
        EXPECT_EQ(c.splashAfter, state.splashUp);
    }
}

TEST(IdlePump, IdlesWithARisingCountUntilAMessageWaitsOrIdlingStops) {
    // Static, so that the lambdas can reach them without a capture. They outlive the test body,
    // hence the explicit clearing before each use.
    static std::vector<int> counts;
    static int waitingAfter = 0;
    counts.clear();
    // A message waits once three passes are counted, so idle runs with 0, 1 and 2 although it
    // keeps asking for more. The step then returns the pump's answer, here 1.
    waitingAfter = 3;
    const auto waiting = [] { return static_cast<int>(counts.size()) >= waitingAfter ? 1 : 0; };
    const auto idle = [](int count) {
        counts.push_back(count);
        return 1;
    };
    EXPECT_EQ(1, IdlePumpStepWith(waiting, idle, [] { return 1; }));
    EXPECT_EQ((std::vector<int>{0, 1, 2}), counts);

    counts.clear();
    // The limit of 100 is not reached: this time idle itself ends the passes by answering 0 at
    // count 1. The pump runs all the same, and its 0 is what the step returns.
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
    // &b stands in two records, and the first match wins. &c is only the second member of a
    // record, so looking for it finds nothing, and a null key finds nothing either.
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
    // The old notifier is put back before the ASSERT, which would leave the test early and keep
    // this one installed.
    AppEventNotifierSet(old);
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(5, seen[0].first);
    EXPECT_EQ(7, seen[0].second.window);
    EXPECT_EQ(9, seen[0].second.data);
    EXPECT_EQ(kAppEventRunEnd, seen[1].first);
    EXPECT_EQ(0, seen[1].second.window);
}

// ---- The installed idle step and the window host's idle pass
// ----------------------------------------------------------------

struct Installed {
    static inline int drag = 0, refreshes = 0, closed = 0;
    static inline std::int64_t now = 0;
    static inline std::vector<int> counts;
    // Starts from zero on each use, since the statics carry over between the tests that install
    // these services. It has to run before a test sets drag or shows the splash.
    static AppIdleServices Make() {
        drag = refreshes = closed = 0;
        now = 0;
        counts.clear();
        AppIdleServices s;
        s.ticks = [] { return now; };
        s.dragCount = [] { return drag; };
        s.sessionRefresh = [] { ++refreshes; };
        // The class library's idle: one more pass after the first; each pass takes a second.
        s.baseIdle = [](int count) {
            counts.push_back(count);
            // The clock moves only here: 1000 after the first pass, 2000 after the second and 3000
            // after the third, so the splash limit of 2500 ms is passed without real waiting.
            now += 1000;
            // Asks for one more pass at count 0 only; passes after count 1 happen because the
            // splash is still up.
            return count < 1 ? 1 : 0;
        };
        // Closing the splash updates the main frame: an event, which ends the host's wait.
        s.splashClose = [] {
            ++closed;
            QTimer::singleShot(0, qApp, [] {});
        };
        return s;
    }
};

TEST(AppOnIdleInstalled, TheDragCounterAndTheApplicationsSessionStateAreReadEachPass) {
    const AppIdleServices saved = AppIdleServicesSet(Installed::Make());
    const AppIdleState savedState = AppIdleStateGet();
    const int savedRequest = AppGet().sessionRequest;
    const int savedRunning = SessionLoopStateGet().sessionRunning;
    // Both flags start at 0, so the session state goes through 0, 1 and 2 under the test's
    // control. The old values are put back at the end because these objects are shared by the
    // whole program.
    AppGet().sessionRequest = 0;
    SessionLoopStateGet().sessionRunning = 0;

    Installed::drag = 1;
    EXPECT_EQ(1, AppOnIdle(0));  // a drag: keep idling, nothing else runs
    // An empty list shows that the drag returns before the class library's idle is reached; the 1
    // is the step's own answer.
    EXPECT_TRUE(Installed::counts.empty());
    Installed::drag = 0;
    EXPECT_EQ(0, AppSessionState());
    EXPECT_EQ(1, AppOnIdle(0));
    AppGet().sessionRequest = 1;
    EXPECT_EQ(1, AppSessionState());
    EXPECT_EQ(1, AppOnIdle(0));
    // Two passes with count 0 have run since the drag, one without a session and one with a
    // session only requested, and neither refreshed.
    EXPECT_EQ(0, Installed::refreshes);
    SessionLoopStateGet().sessionRunning = 1;
    // sessionRequest is still 1 here: a running session takes precedence over a requested one.
    EXPECT_EQ(2, AppSessionState());
    EXPECT_EQ(1, AppOnIdle(0));
    EXPECT_EQ(0, AppOnIdle(1));
    EXPECT_EQ(1, Installed::refreshes);  // only the first pass of a running session refreshes

    AppGet().sessionRequest = savedRequest;
    SessionLoopStateGet().sessionRunning = savedRunning;
    AppIdleStateGet() = savedState;
    AppIdleServicesSet(saved);
}

// The window host idles with a rising count while nothing waits: the splash stays through the first
// passes, goes after 2500 ms, and the host then waits for the next event (the frame's update).
TEST(WindowHostIdle, TheIdlePassRunsTheIdleStepUntilTheSplashGoes) {
    const AppIdleServices saved = AppIdleServicesSet(Installed::Make());
    const AppIdleState savedState = AppIdleStateGet();
    // Takes its time from the installed ticks, so the services with their clock at 0 must be set
    // first.
    AppSplashShown();  // at 0 ms
    ASSERT_EQ(1, AppIdleStateGet().splashUp);
    QtHost host;
    // A guard: a fault that never closes the splash still ends the wait.
    QTimer guard;
    guard.setSingleShot(true);
    // The guard raises the counter but leaves splashUp at 1, so a run it had to end still fails
    // the check of the state below.
    QObject::connect(&guard, &QTimer::timeout, [] { ++Installed::closed; });
    guard.start(10000);
    // One step may return early because of some other Qt event, so several are allowed. Each must
    // answer 1, the sign that no quit message came.
    for (int i = 0; i < 20 && Installed::closed == 0; ++i) EXPECT_EQ(1, host.IdlePumpStep());
    guard.stop();
    EXPECT_EQ(1, Installed::closed);
    EXPECT_EQ(0, AppIdleStateGet().splashUp);
    ASSERT_GE(Installed::counts.size(), 3u);
    // The last step idled three times without an event between: counts 0, 1, 2.
    const std::vector<int> last(Installed::counts.end() - 3, Installed::counts.end());
    EXPECT_EQ((std::vector<int>{0, 1, 2}), last);
    AppIdleStateGet() = savedState;
    AppIdleServicesSet(saved);
}

// ---- Main frame, text window and surface view
// -------------------------------------------------------------------------------

struct Frame {
    // activeSeenByBase holds the activation flag as it stood while the class library's handler
    // ran, which is how the order of the two is observed.
    static inline int visible = 0, minimised = 0, activeSeenByBase = -1;
    static inline std::vector<int> shows;
};

TEST(MainFrame, TheDockedConsoleShowsOnlyWhileTheFrameIsVisibleAndNotMinimised) {
    EXPECT_EQ(0, MainFrameDockedConsoleShow(1));  // no main frame
    MainFrameServices frame;
    frame.visible = [] { return Frame::visible; };
    frame.minimised = [] { return Frame::minimised; };
    frame.dockedConsoleShow = [](int show) { Frame::shows.push_back(show); };
    const MainFrameServices saved = MainFrameServicesSet(frame);
    // The result is 1 only if the call was passed on to the frame. A flag of 5 arrives as 1, so
    // the frame sees just 0 or 1.
    const struct {
        int visible, minimised, flag;
        int result;
        std::vector<int> shows;
    } cases[] = {
        {0, 0, 1, 0, {}}, {1, 1, 1, 0, {}}, {1, 0, 1, 1, {1}}, {1, 0, 0, 1, {0}}, {1, 0, 5, 1, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.visible << c.minimised << c.flag);
        Frame::visible = c.visible;
        Frame::minimised = c.minimised;
        Frame::shows.clear();
        EXPECT_EQ(c.result, MainFrameDockedConsoleShow(c.flag));
        EXPECT_EQ(c.shows, Frame::shows);
    }
    MainFrameServicesSet(saved);
}

TEST(MainFrame, TheActivationFlagIsKeptAfterTheClassLibrarysHandling) {
    MainFrameServices frame;
    frame.baseActivateApp = [](int, std::uintptr_t) { Frame::activeSeenByBase = AppWindowFlagsGet().active; };
    const MainFrameServices saved = MainFrameServicesSet(frame);
    AppWindowFlagsGet().active = 0;
    MainFrameOnActivateApp(1, 42);
    // The flag was 0 and the argument 1: the handler still sees 0 because the new value is written
    // after it returns. The second call shows the same the other way round, seeing 1 while 0 is
    // coming.
    EXPECT_EQ(0, Frame::activeSeenByBase);
    EXPECT_EQ(1, AppWindowFlagsGet().active);
    MainFrameOnActivateApp(0, 42);
    EXPECT_EQ(1, Frame::activeSeenByBase);
    EXPECT_EQ(0, AppWindowFlagsGet().active);
    MainFrameServicesSet(saved);
    MainFrameOnActivateApp(1, 0);  // no main frame: the flag still follows
    EXPECT_EQ(1, AppWindowFlagsGet().active);
    AppWindowFlagsGet().active = 0;

    static int pumped = 0;
    pumped = 0;
    AppPumpHook();  // none: nothing
    const AppPumpFn old = AppPumpHookSet([] { ++pumped; });
    AppPumpHook();
    AppPumpHookSet(old);
    EXPECT_EQ(1, pumped);
}

struct Surface {
    static inline int live = 0, forgotten = 0, refreshed = 0, cursor = -1, kind = 0, id = 0;
    // The comma ends the chain of zeros, so cursor alone becomes -1 and a refresh that passes 0
    // could be told from none at all.
    static void Reset() { live = forgotten = refreshed = kind = id = 0, cursor = -1; }
};

TEST(SurfaceViewForwards, ClosedRefreshAndEventReachTheSurfaceViewByItsIds) {
    Surface::Reset();
    BitmapWindowToolClosed(0);  // no surface view: nothing
    BitmapWindowToolRefresh(5);
    BitmapWindowToolEvent(1, 5);
    EXPECT_EQ(0, Surface::live + Surface::refreshed + Surface::kind);

    SurfaceViewServices view;
    // The surface view shows id 5 and keeps a record of id 7; the cases below are chosen around
    // these two.
    view.currentId = [] { return 5; };
    view.recordId = [] { return 7; };
    view.showLive = [] { ++Surface::live; };
    view.forgetRecord = [] { ++Surface::forgotten; };
    view.afterViewChange = [](int cursor) {
        ++Surface::refreshed;
        Surface::cursor = cursor;
    };
    view.attach = [](int kind, int id) {
        Surface::kind = kind;
        Surface::id = id;
    };
    const SurfaceViewServices saved = SurfaceViewServicesSet(view);
    const struct {
        int id;
        int live, forgotten;
    } closed[] = {{0, 1, 0}, {5, 1, 0}, {0x10005, 1, 0}, {7, 0, 1}, {9, 0, 0}};
    for (const auto& c : closed) {
        SCOPED_TRACE(c.id);
        Surface::Reset();
        BitmapWindowToolClosed(c.id);
        EXPECT_EQ(c.live, Surface::live);
        EXPECT_EQ(c.forgotten, Surface::forgotten);
    }
    Surface::Reset();
    BitmapWindowToolRefresh(7);
    // A refresh answers to the current id alone; the recorded id 7 is ignored.
    EXPECT_EQ(0, Surface::refreshed);
    BitmapWindowToolRefresh(5);
    EXPECT_EQ(1, Surface::refreshed);
    EXPECT_EQ(1, Surface::cursor);  // with the cursor shown
    // Id 9 is neither current nor recorded and still arrives: events are passed on without a
    // comparison of ids.
    BitmapWindowToolEvent(3, 9);
    EXPECT_EQ(3, Surface::kind);
    EXPECT_EQ(9, Surface::id);
    SurfaceViewServicesSet(saved);
}

}  // namespace app_window_services_test
}  // namespace drafter
