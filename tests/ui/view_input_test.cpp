// The view's input binding (Qt keys against key-queue entries, break bits and texts) and the pump
// contract that both hosts keep.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "devices/input_status_block.h"
#include "tests/ui/input_world.h"
#include "ui/framework/host_choice.h"
#include "ui/framework/qt_host.h"
#include "ui/view/view_input.h"

namespace drafter {
namespace view_input_test {

using input_events::CheckUserBreak;
using input_events::DisplayQueueSync;
using input_events::DrawingViewOnChar;
using input_events::DrawingViewOnKeyDown;
using input_events::InputEventPost;
using input_events::InputEventRead;
using input_events::InputEventWait;
using input_events::KeyModifiersSet;
using input_events::MessagePumpNow;
using input_events::PendingBreakKey;
using input_events::ProgressShow;
using input_events::PumpPendingEvents;
using input_events::SecondViewOnChar;
using input_events::SecondViewOnKeyDown;
using input_events::UserBreakKeyPoll;
using input_events::UserBreakPoll;

class ViewInputTest : public InputWorld {
protected:
    // Copies the waiting entries as code and value pairs without consuming them, so a second call
    // would see the same entries. The index runs straight from keyRead to keyWrite, which holds as
    // long as the write index has not wrapped below the read index.
    std::vector<std::pair<int, std::int32_t>> Queued() {
        std::vector<std::pair<int, std::int32_t>> keys;
        for (int i = Block().keyRead; i < Block().keyWrite; ++i) keys.emplace_back(Block().keys[i].code, Block().keys[i].value);
        return keys;
    }
};

// Qt gives the key and its text in one event: the entries come from the key-down or from the text, never
// both; Ctrl+C and Esc break without an entry.
TEST_F(ViewInputTest, QtKeysGiveTheirEntriesBitsAndTexts) {
    // An entry's value carries the repeat count in its low word and the key flags above it, so a
    // held 'a' is expected as 1 | kRepeat while a first press is plain 1.
    const int kRepeat = kKeyFlagRepeat << 16;
    // Ctrl+C and Esc appear both with and without text, because the break must come out the same
    // whichever half of the event carries it.
    const struct {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* text;
        bool autoRepeat;
        // Left, Page Down and F7 share the code 999 here; what tells them apart is the virtual key
        // left in the history, 37, 34 and 118.
        std::vector<std::pair<int, std::int32_t>> entries;
        // Zero means no break is expected, and then the pager's bit set before the key press must
        // still be there.
        std::uint32_t breakBits;
        int history;  // the virtual key in the ring, -1 none
    } cases[] = {
        {"a letter", Qt::Key_L, Qt::NoModifier, "l", false, {{'l', 1}}, 0, -1},
        {"a capital", Qt::Key_L, Qt::ShiftModifier, "L", false, {{'L', 1}}, 0, -1},
        {"a comma (no virtual key)", Qt::Key_Comma, Qt::NoModifier, ",", false, {{',', 1}}, 0, -1},
        {"Return", Qt::Key_Return, Qt::NoModifier, "\r", false, {{13, 1}}, 0, -1},
        {"Enter without text", Qt::Key_Enter, Qt::NoModifier, "", false, {{13, 1}}, 0, -1},
        {"a repeated key", Qt::Key_A, Qt::NoModifier, "a", true, {{'a', 1 | kRepeat}}, 0, -1},
        {"Left: the navigation entry, no text", Qt::Key_Left, Qt::NoModifier, "", false, {{999, 1}}, 0, 37},
        {"Page Down", Qt::Key_PageDown, Qt::NoModifier, "", false, {{999, 1}}, 0, 34},
        {"F7", Qt::Key_F7, Qt::NoModifier, "", false, {{999, 1}}, 0, 118},
        {"Delete with its text: one 127", Qt::Key_Delete, Qt::NoModifier, "\x7f", false, {{127, 1}}, 0, -1},
        {"Ctrl+C with its text", Qt::Key_C, Qt::ControlModifier, "\x03", false, {}, kStatusBreakKey, -1},
        {"Ctrl+C without text", Qt::Key_C, Qt::ControlModifier, "", false, {}, kStatusBreakKey, -1},
        {"Esc", Qt::Key_Escape, Qt::NoModifier, "\x1b", false, {}, kStatusBreakKey, -1},
        {"Esc without text", Qt::Key_Escape, Qt::NoModifier, "", false, {}, kStatusBreakKey, -1},
        {"Ctrl+Z without text gives 26", Qt::Key_Z, Qt::ControlModifier, "", false, {{26, 1}}, 0, -1},
        {"Shift alone", Qt::Key_Shift, Qt::ShiftModifier, "", false, {}, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Neither the queue comparison nor a failed expectation empties the queue, so without this
        // an entry of one case would show up in the next.
        KeyQueueClear();
        KeyHistoryClear();
        // Starting from the pager's bit tests both directions: a plain key must leave it alone,
        // and a break must replace it with kStatusBreakKey rather than add to it.
        Block().flags = kStatusBreakPager;
        DrawingViewKeyPress(c.key, c.modifiers, QString::fromLatin1(c.text), c.autoRepeat, 1);
        EXPECT_EQ(c.entries, Queued());
        EXPECT_EQ(c.breakBits ? c.breakBits : kStatusBreakPager, Block().flags & kStatusBreakBits);
        // An empty ring pops as -1. For Left the pop gives 37, while a letter must leave nothing
        // there.
        EXPECT_EQ(c.history, KeyHistoryPop());
    }
}

// Letters and digits map to their upper-case ASCII codes (A is 65, 0 is 48) and F1 to F12 run from
// 112 to 123. Comma and Print have no virtual key and give 0.
TEST_F(ViewInputTest, VirtualKeysOfQtKeys) {
    const struct {
        int qt;
        int virtualKey;
    } cases[] = {{Qt::Key_A, 65},      {Qt::Key_Z, 90},     {Qt::Key_0, 48},       {Qt::Key_9, 57},
                 {Qt::Key_PageUp, 33}, {Qt::Key_Home, 36},  {Qt::Key_Down, 40},    {Qt::Key_Insert, 45},
                 {Qt::Key_Delete, 46}, {Qt::Key_F1, 112},   {Qt::Key_F12, 123},    {Qt::Key_Escape, 27},
                 {Qt::Key_Comma, 0},   {Qt::Key_Print, 0},  {Qt::Key_Backspace, 8}, {Qt::Key_Tab, 9}};
    for (const auto& c : cases) EXPECT_EQ(c.virtualKey, VirtualKeyFromQt(c.qt)) << c.qt;
}

TEST_F(ViewInputTest, AKeyBindingTakesTheKeyAndItsText) {
    // A nonzero answer claims the key. This binding claims B with exactly Ctrl and declines
    // everything else.
    Services().keyBinding = [](int virtualKey, int modifiers) {
        return virtualKey == 'B' && modifiers == kBindingControl ? 1 : 0;
    };
    // The press also brings the control character 2 as text; the empty queue shows that the claim
    // swallows the text along with the key.
    DrawingViewKeyPress(Qt::Key_B, Qt::ControlModifier, QString::fromLatin1("\x02"), false, 1);
    EXPECT_TRUE(Queued().empty());
    // Without Ctrl the binding declines, so 'b' is queued as usual and the earlier claim has not
    // carried over to this press.
    DrawingViewKeyPress(Qt::Key_B, Qt::NoModifier, QStringLiteral("b"), false, 1);
    EXPECT_EQ((std::vector<std::pair<int, std::int32_t>>{{'b', 1}}), Queued());
}

// A mouse press in the view widget becomes input event 513, its y flipped against the view's last row.
TEST_F(ViewInputTest, MouseEventsOfTheViewWidgetArePosted) {
    // Sends the posts straight into the input event queue, where the test can read them back, and
    // keeps the previous hook for restoring.
    const InputEventPostHook old = InputEventPostHookSet(
        [](int code, std::int32_t keyState, std::int32_t x, std::int32_t y) { InputEventPost(code, keyState, x, y); });
    FrameViewState& frame = FrameViewStateGet();
    // The frame state is reached by reference and outlives the test, so a copy is taken before the
    // two fields change.
    const FrameViewState saved = frame;
    frame.inputFlags = 0x1;
    frame.statusState = 1;
    DrawingViewWidget view;
    view.resize(300, 200);
    view.show();
    // Lets Qt deliver the pending show and resize events; the view's last row, 199 for a height of
    // 200, must be known before a click can be flipped.
    QCoreApplication::processEvents();
    EXPECT_EQ(199, Block().viewMaxRow);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 50), QPointF(10, 50), Qt::RightButton, Qt::RightButton,
                      Qt::ShiftModifier);
    QApplication::sendEvent(&view, &press);
    // Hook and frame state go back before the ASSERT below, which leaves the test at once when it
    // fails and would otherwise leak both into later tests.
    InputEventPostHookSet(old);
    frame = saved;
    ASSERT_EQ(1, Block().eventWrite);
    EXPECT_EQ(516, Block().events[0].code);
    EXPECT_EQ(10, Block().events[0].x);
    // Row 50 from the top becomes 199 - 50 = 149 from the bottom.
    EXPECT_EQ(149, Block().events[0].y);
    EXPECT_EQ(kMouseStateRight | kMouseStateShift, Block().events[0].keyState);
}

// An empty display variable counts as absent, and a console request of "0" or an empty one does
// not count as a request. A request of "1" wins even with a display present.
TEST(HostChoiceTest, TheWindowHostNeedsADisplayAndNoConsoleRequest) {
    const struct {
        const char* display;
        const char* wayland;
        const char* console;
        HostKind kind;
    } cases[] = {
        {":0", nullptr, nullptr, HostKind::kWindow},  {nullptr, "wayland-0", nullptr, HostKind::kWindow},
        {":0", nullptr, "1", HostKind::kConsole},     {nullptr, nullptr, nullptr, HostKind::kConsole},
        {"", "", nullptr, HostKind::kConsole},        {":0", nullptr, "0", HostKind::kWindow},
        {":0", nullptr, "", HostKind::kWindow},
    };
    const char* names[] = {"DISPLAY", "WAYLAND_DISPLAY", "DRAFTER_CONSOLE"};
    std::string saved[3];
    // Kept apart from the text so that a variable that was set but empty is restored as empty, not
    // removed.
    bool had[3];
    for (int i = 0; i < 3; ++i) {
        const char* v = std::getenv(names[i]);
        had[i] = v != nullptr;
        if (v) saved[i] = v;
    }
    for (const auto& c : cases) {
        const char* values[] = {c.display, c.wayland, c.console};
        // A null entry removes the variable and an empty string sets it to empty. All three are
        // written for every case, so nothing remains from the case before.
        for (int i = 0; i < 3; ++i) values[i] ? setenv(names[i], values[i], 1) : unsetenv(names[i]);
        EXPECT_EQ(c.kind, HostChoose()) << (c.display ? c.display : "-") << " " << (c.console ? c.console : "-");
    }
    for (int i = 0; i < 3; ++i) had[i] ? setenv(names[i], saved[i].c_str(), 1) : unsetenv(names[i]);
}

// ---- The pump contract of both hosts -------------------------------------------------------------------------

// Every host: a clock that never goes back; PumpPending returns without waiting; WaitEvent with a time-out
// comes back when nothing happens; what arrives during a wait is dispatched and ends it.
void PumpContract(Host& host, const std::function<void()>& arrange, const std::function<bool()>& arrived) {
    const std::int64_t t0 = host.Ticks();
    host.PumpPending();
    EXPECT_GE(host.Ticks(), t0);
    EXPECT_GE(host.WaitEvent(20), 0);  // nothing comes: the time-out ends it
    EXPECT_GE(host.Ticks(), t0);
    arrange();
    // The long time-out leaves the arranged event to end the wait. The result is checked straight
    // afterwards with no further pumping, so this one call must both wake and dispatch.
    host.WaitEvent(60000);
    EXPECT_TRUE(arrived());
}

TEST(PumpContractTest, TheQtHostDispatchesWhatArrivesWhileItWaits) {
    QtHost host;
    static bool ran = false;
    // The flag is static so that the captureless lambdas can reach it, and it is reset here
    // because its initialiser runs just once per process.
    ran = false;
    PumpContract(
        host, [] { QTimer::singleShot(1, [] { ran = true; }); }, [] { return ran; });
    // Without a main window set the host has one until it is closed; a set window that goes ends it.
    EXPECT_EQ(1, host.HasMainWindow());
    auto* window = new QWidget;
    host.MainWindowSet(window);
    EXPECT_EQ(1, host.HasMainWindow());
    // The host is not told that the window goes; it has to notice the deletion by itself.
    delete window;
    EXPECT_EQ(0, host.HasMainWindow());
}

TEST(PumpContractTest, TheConsoleHostWakesOnSigintAndTurnsItIntoTheBreakBit) {
    InputDeviceServices saved = InputDeviceServicesGet();
    InputDeviceServices devices = saved;
    // Points the input services at the console's own block, the one in which the test looks for
    // the break bit.
    devices.statusBlock = &ConsoleStatusBlock;
    InputDeviceServicesSet(devices);
    ConsoleStatusBlock()->flags &= ~kStatusBreakBits;
    // The handler must be in place before the signal is raised, since the default action of SIGINT
    // ends the process. The take that follows discards a break left pending earlier.
    BreakSignalInstall();
    UserBreakTake();
    ConsoleHost host;
    // The signal is raised before the wait begins, so the host must also honour a break that is
    // already pending when it starts waiting.
    PumpContract(
        host, [] { std::raise(SIGINT); }, [] { return (ConsoleStatusBlock()->flags & kStatusBreakKey) != 0; });
    EXPECT_EQ(0, UserBreakTake());  // the pump took it
    ConsoleStatusBlock()->flags &= ~kStatusBreakBits;
    std::signal(SIGINT, SIG_DFL);
    InputDeviceServicesSet(saved);
}

}  // namespace view_input_test
}  // namespace drafter
