// The screen-menu highlight, the pointing device's input mask and failures, the screen layout tree, the
// window-side helpers (tool windows, the interpreter poll, the request call's end, the server's save
// question, the title) and the view accessors before any viewport.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/change_marks.h"
#include "app/menus/screen_menu.h"
#include "app/session_loop.h"
#include "app/view_access.h"
#include "app/window_helpers.h"
#include "display/list_request.h"
#include "display/viewport.h"
#include "foundation/memory.h"
#include "input/request_channel.h"

namespace drafter {
namespace {

// ---- Screen menu -------------------------------------------------------------------------------------------

std::vector<std::string> g_drawn;
// Line count the fake menu reports. It is a global because the fixture's lambdas capture nothing;
// a test sets it to 0 to act as if no screen menu were shown.
int g_lines = 10;

class ScreenMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        MenuMacroReset();
        g_drawn.clear();
        g_lines = 10;
        // This copy must be taken before the assignments below, since they write through a
        // reference into the same shared record.
        saved_ = ScreenMenuOutputGet();
        ScreenMenuOutput& out = ScreenMenuOutputGet();
        out.lineCount = [] { return g_lines; };
        out.lineText = [](int line) {
            // Static so that the returned pointer outlives the call. The next call overwrites the
            // text, so a caller can hold one line at a time.
            static std::string text;
            text = "L" + std::to_string(line);
            return text.c_str();
        };
        out.drawLine = [](int line, const char* text, int highlighted) {
            g_drawn.push_back((highlighted ? "+" : "-") + std::to_string(line) + ":" + text);
        };
    }
    void TearDown() override {
        ScreenMenuOutputGet() = saved_;
        MenuMacroReset();
    }
    ScreenMenuOutput saved_;
};

// Each step builds on the picks left by the one before, so the order matters. The answer of
// ScreenMenuSelect is the level that was current before the call: 0 at first, then 1, then 3 for
// as long as level 3 holds a pick.
TEST_F(ScreenMenuTest, TheHighestPickedLevelIsCurrentAndOnlyMenuLinesHighlight) {
    EXPECT_EQ(0, ScreenMenuSelect(1, 4));
    EXPECT_EQ((std::vector<std::string>{"+4:L4"}), g_drawn);
    EXPECT_EQ(4, ScreenMenuPickStateGet().lastLine);
    // Level 3 outranks level 1; the old highlight goes first.
    EXPECT_EQ(1, ScreenMenuSelect(3, 6));
    EXPECT_EQ((std::vector<std::string>{"+4:L4", "-4:L4", "+6:L6"}), g_drawn);
    // A level-2 pick under level 3 changes nothing shown.
    EXPECT_EQ(3, ScreenMenuSelect(2, 2));
    EXPECT_EQ(3u, g_drawn.size());
    // Level 3 freed: level 2 is current.
    EXPECT_EQ(3, ScreenMenuSelect(3, -1));
    EXPECT_EQ(2, ScreenMenuPickStateGet().currentLevel);
    EXPECT_EQ("+2:L2", g_drawn.back());
    // A line of 500 or more (a tablet box) is never highlighted; the old highlight goes.
    g_drawn.clear();
    ScreenMenuSelect(3, 500);
    EXPECT_EQ((std::vector<std::string>{"-2:L2"}), g_drawn);
    EXPECT_EQ(-1, ScreenMenuPickStateGet().highlighted);
    // A line beyond the shown page is not highlighted and not remembered.
    g_drawn.clear();
    ScreenMenuSelect(3, 12);
    EXPECT_TRUE(g_drawn.empty());
    // The fake page has 10 lines, so 12 is past its end. lastLine still holds 2 from the last line
    // that was highlighted; neither 500 nor 12 replaced it.
    EXPECT_EQ(2, ScreenMenuPickStateGet().lastLine);
    // Slot 0 clears every level.
    ScreenMenuSelect(3, 5);
    EXPECT_EQ(3, ScreenMenuSelect(0, 0));
    EXPECT_EQ(0, ScreenMenuPickStateGet().currentLevel);
    EXPECT_EQ("-5:L5", g_drawn.back());
    // No screen menu shown: nothing is drawn.
    g_lines = 0;
    g_drawn.clear();
    ScreenMenuSelect(1, 3);
    EXPECT_TRUE(g_drawn.empty());
}

// Reads macro texts item by item through an 8-byte buffer. The last argument of MenuMacroItemRead
// is 0 at the prompt and 1 inside a command, which changes what a cancel character does.
TEST_F(ScreenMenuTest, MacroItemsAndTheEndOfAMacro) {
    MenuMacroLoad("LINE 0,0 4,4\n\nTEXT");
    char item[8];
    char end = 0;
    struct Step {
        int length;
        const char* text;
        // The character that ended the item. A space is reported as itself, a newline as '\r', and
        // the end of the text also as '\r', as TEXT shows. The blank line gives an item of length
        // 0, which differs from the -1 that means no item at all.
        char end;
    } steps[] = {{4, "LINE", ' '}, {3, "0,0", ' '}, {3, "4,4", '\r'}, {0, "", '\r'}, {4, "TEXT", '\r'}};
    int i = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(i++);
        EXPECT_EQ(s.length, MenuMacroItemRead(item, sizeof item, &end, 0));
        EXPECT_STREQ(s.text, item);
        EXPECT_EQ(s.end, end);
    }
    // A long item is cut to the buffer.
    MenuMacroReset();
    MenuMacroLoad("ABCDEFGHIJK\n");
    // Seven characters and the terminating null fill the 8 bytes. The remaining HIJK is dropped
    // and not handed out as a second item, so the next read answers -1.
    EXPECT_EQ(7, MenuMacroItemRead(item, sizeof item, &end, 0));
    EXPECT_STREQ("ABCDEFG", item);
    EXPECT_EQ(-1, MenuMacroItemRead(item, sizeof item, &end, 0));
    // At the prompt a macro of cancels alone gives no item (an empty one would repeat the last command).
    MenuMacroLoad("\x03\x03");
    EXPECT_EQ(-1, MenuMacroItemRead(item, sizeof item, &end, 0));
    MenuMacroEndCheck(0);
    EXPECT_EQ(nullptr, MenuMacroStateGet().pending);
    // Inside a command a cancel answers -4 and the rest stays.
    MenuMacroLoad("\x03" "ERASE\n");
    // The literal is written in two pieces because a hex escape takes in all hex digits that
    // follow it, and the E of ERASE is one.
    EXPECT_EQ(-4, MenuMacroItemRead(item, sizeof item, &end, 1));
    EXPECT_EQ(1, MenuMacroPending());
    EXPECT_EQ(5, MenuMacroItemRead(item, sizeof item, &end, 1));
    // A finished macro is freed; mode 2 becomes 1; the end step runs once nothing is pending.
    static int ended = 0;
    MenuMacroState& m = MenuMacroStateGet();
    m.endRequest = 1;
    m.endStep = [] { ++ended; };
    EXPECT_EQ(2, m.mode);
    MenuMacroEndCheck(0);
    EXPECT_EQ(1, m.mode);
    EXPECT_EQ(nullptr, m.pending);
    EXPECT_EQ(1, ended);
    // With nothing new loaded, a second check does not run the step again, so the count stays at
    // 1.
    MenuMacroEndCheck(0);
    EXPECT_EQ(1, ended);
    // m refers to the shared macro state, so the test's step is taken out again here.
    m.endStep = nullptr;
    // Deep input keeps mode 2.
    MenuMacroLoad("X\n");
    MenuMacroEndCheck(3);
    EXPECT_EQ(2, m.mode);
}

// For "$(" the holder receives all the text behind the bracket, closing bracket included, while
// the answer is what follows the first space. "$(now) rest of it" thus leaves "now) rest of it" in
// the holder and returns "rest of it".
TEST_F(ScreenMenuTest, ExpressionAndReferenceTextsGoToTheHolder) {
    std::string holder;
    EXPECT_EQ("rest of it", MenuTextExpand("$(now) rest of it", &holder));
    EXPECT_EQ("now) rest of it", holder);
    // A menu text goes to the menus: a swap of no known letter changes nothing and answers nothing.
    EXPECT_EQ("", MenuTextExpand("$M=size=1", &holder));
    // The holder still had the expression text from the call above, so this shows that it is
    // emptied when there is nothing to hand over.
    EXPECT_EQ("", holder);
    // Without a holder an unknown name loads nothing.
    EXPECT_EQ("tail", MenuTextExpand("NOSUCHITEM tail", nullptr));
    EXPECT_EQ(0, MenuMacroPending());
}

// ---- Pointing device ---------------------------------------------------------------------------------------

struct FakeDevice {
    // Results FakeRead hands out in order, with at as the index of the next one. modes logs the
    // switches FakeMode receives.
    std::vector<int> answers;
    std::size_t at = 0;
    std::vector<int> modes;
};

// Sets x to 100 plus the number of scripted answers used so far, so x tells which read a point
// came from: the third gives 103. Once the answers run out it reports a point, which lets a read
// that retries come to an end.
int FakeRead(DeviceInputRecord* device, int, int, int* x, int* y) {
    auto* fake = static_cast<FakeDevice*>(device->context);
    const int answer = fake->at < fake->answers.size() ? fake->answers[fake->at++] : kDeviceStatePoint;
    *x = 100 + static_cast<int>(fake->at);
    *y = 200;
    return answer;
}
void FakeMode(DeviceInputRecord* device, int mode) {
    static_cast<FakeDevice*>(device->context)->modes.push_back(mode);
}

// Levels 2 and 3 give 15; levels 0 and 1 give 23, which has bit 16 but lacks bit 8. Level 1 with
// mode 1 and the option on gets bit 8 as well, making 31. Either the flag word or byte 3 of the
// device flags adds 0x20, so 15 becomes 47.
TEST(DeviceInputTest, InputMaskByLevelModeAndOption) {
    DeviceInputState& s = DeviceInputStateGet();
    const DeviceInputState saved = s;
    DeviceInputRecord device;
    struct Case {
        int level, mode, option, flagWord, byte3, mask;
    } cases[] = {
        {2, 1, 1, 0, 0, 15}, {3, 4, 0, 0, 0, 15}, {1, 1, 1, 0, 0, 31}, {0, 1, 0, 0, 0, 23},
        {1, 2, 1, 0, 0, 23}, {2, 4, 0, 1, 0, 15 | 0x20}, {0, 4, 0, 0, 1, 23 | 0x20},
    };
    for (const Case& c : cases) {
        s.tabletMode = c.mode;
        s.tabletOption = c.option;
        s.inputFlagWord = c.flagWord;
        device.flags[3] = static_cast<std::uint8_t>(c.byte3);
        EXPECT_EQ(c.mask, DeviceInputMask(&device, c.level)) << c.level << " " << c.mode << " " << c.option;
    }
    s = saved;
}

TEST(DeviceInputTest, FailedReportsAndModeSwitches) {
    DeviceInputState& s = DeviceInputStateGet();
    const DeviceInputState saved = s;
    FakeDevice fake;
    DeviceInputRecord device;
    device.read = &FakeRead;
    device.modeSet = &FakeMode;
    // The context stays valid through the test because later steps assign new contents to the same
    // fake object, which keeps its address.
    device.context = &fake;
    int x = 0, y = 0;
    // Mode 1: switched in, failures at level 1 read again, the point ends it and the mode is switched out.
    s = DeviceInputState{};
    s.tabletMode = 1;
    fake.answers = {-7, -7, kDeviceStatePoint};
    EXPECT_EQ(kDeviceStatePoint, DeviceInputRead(&device, &x, &y, 1));
    // Two failures and the point make three reads, hence 100 + 3.
    EXPECT_EQ(103, x);
    EXPECT_EQ((std::vector<int>{1, 0}), fake.modes);
    // A failure in state 14 keeps the last point; with the tablet option it is a tablet point.
    fake = FakeDevice{{-14}, 0, {}};
    s.tabletMode = 4;
    s.tabletOption = 1;
    EXPECT_EQ(kDeviceStatePointTablet, DeviceInputRead(&device, &x, &y, 1));
    // FakeRead reported 101 for this read, so 103 shows that the earlier point is given back and
    // not the coordinates of the failed report.
    EXPECT_EQ(103, x);
    fake = FakeDevice{{-3}, 0, {}};
    s.tabletOption = 0;
    EXPECT_EQ(kDeviceStatePoint, DeviceInputRead(&device, &x, &y, 1));
    // At level 0 a failure ends the read; a result other than a point switches the device out.
    fake = FakeDevice{{-7}, 0, {}};
    EXPECT_EQ(-7, DeviceInputRead(&device, &x, &y, 0));
    EXPECT_EQ((std::vector<int>{0}), fake.modes);
    // A script running: no second try.
    fake = FakeDevice{{-7, kDeviceStatePoint}, 0, {}};
    s.scriptRunning = 1;
    // The point queued behind the failure would be the answer if the device were read again.
    EXPECT_EQ(-7, DeviceInputRead(&device, &x, &y, 2));
    // Wait level -1 is the drawing level.
    s = DeviceInputState{};
    s.drawingLevel = 2;
    fake = FakeDevice{};
    DeviceInputRead(&device, &x, &y, -1);
    // By the mask table above, 15 belongs to level 2, while levels 0 and 1 would carry bit 16. The
    // mask therefore proves that -1 was replaced by drawingLevel.
    EXPECT_EQ(15, s.lastMask);
    s = saved;
}

TEST(ScreenLayoutTest, TheFixedTreeAndTheRequest) {
    ScreenLayoutState& l = ScreenLayoutStateGet();
    // Without a screen width the build still answers a root, of kind 7; the full tree below needs
    // the 640 by 480 size.
    l.screenWidth = 0;
    ScreenAreaNode* root = ScreenLayoutBuild();
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(7, root->kind);
    EXPECT_EQ(0, ScreenLayoutRequest(0));
    EXPECT_EQ(1, ScreenLayoutRequest(1));
    l.screenWidth = 640;
    l.screenHeight = 480;
    root = ScreenLayoutBuild();
    EXPECT_EQ(6, root->kind);
    EXPECT_EQ(5, root->first->kind);
    EXPECT_EQ(4, root->first->second->kind);
    EXPECT_EQ(4, root->first->second->first->kind);
    EXPECT_EQ(7, root->second->kind);
    // A borrowed pointer into the tree that l.root holds. It and last are not used after the next
    // ScreenLayoutBuild.
    const ScreenAreaNode* side = root->second->first.get();
    EXPECT_EQ(7, side->kind);
    EXPECT_EQ(3, side->first->kind);
    EXPECT_EQ(7, side->first->first->kind);
    EXPECT_EQ(0, side->first->first->first->kind);
    EXPECT_EQ(-4, side->first->first->first->splitPosition);
    const ScreenAreaNode* last = side->first->first->first->first.get();
    EXPECT_EQ(3, last->splitKind);
    // Half of the screen width of 640.
    EXPECT_EQ(320, last->splitPosition);
    EXPECT_EQ(2, root->second->second->first->first->first->first->splitKind);
    l.layoutOption = 1;
    // This path leads to the same place as last above, where splitKind was 3. With layoutOption
    // set it is 2, and ScreenLayoutRequest(0) now answers 1 although its argument is 0.
    EXPECT_EQ(2, ScreenLayoutBuild()->second->first->first->first->first->first->splitKind);
    EXPECT_EQ(1, ScreenLayoutRequest(0));
    ScreenLayoutFree();
    EXPECT_EQ(nullptr, l.root);
    l = ScreenLayoutState{};
}

// ---- Window-side helpers -----------------------------------------------------------------------------------

TEST(WindowHelpersTest, ToolWindowRegistry) {
    // Registers a window under the given id. A freshly initialised window has id -1, so the id is
    // set before ToolWindowCreate.
    auto make = [](std::int32_t id) {
        ToolWindow* w = ToolWindowInit(new ToolWindow);
        EXPECT_EQ(-1, w->id);
        ToolWindowSetId(w, id);
        EXPECT_EQ(1, ToolWindowCreate(w, nullptr, id * 10));
        return w;
    };
    // Counted first so that the checks hold whatever windows are already registered.
    const int before = ToolWindowCount();
    ToolWindow* a = make(7);
    make(8);
    EXPECT_EQ(before + 2, ToolWindowCount());
    EXPECT_EQ(kToolWindowClassName, a->className);
    ToolWindowSetValues(7, 1, 2, 3, 4);
    const std::int32_t rectangle[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ToolWindowSetPlacement(7, 9, 10, rectangle);
    EXPECT_EQ(4, ToolWindowById(7)->values[3]);
    EXPECT_EQ(8, ToolWindowById(7)->rectangle[7]);
    // Unknown ids change nothing.
    ToolWindowSetValues(99, 1, 1, 1, 1);
    ToolWindowRemove(99);
    EXPECT_EQ(before + 2, ToolWindowCount());
    ToolWindowRemove(7);
    EXPECT_EQ(nullptr, ToolWindowById(7));
    EXPECT_NE(nullptr, ToolWindowById(8));
    ToolWindowRemove(8);
    EXPECT_EQ(before, ToolWindowCount());
}

std::int64_t g_now = 0;
int g_evals = 0;

// A fake clock drives the poll. At 1000 it evaluates; at 1499 only 499 have passed and it answers
// 0 without evaluating; at 1500 it evaluates again. The answer is 1 only when the channel then
// holds the poll's answer op, so the last poll counts as an evaluation yet answers 0.
TEST(WindowHelpersTest, InterpreterPollAtMostEveryHalfSecond) {
    ListRequestHooks hooks;
    hooks.eval = [](int op) {
        EXPECT_EQ(kInterpreterPollRequest, op);
        ++g_evals;
        return 0;
    };
    const ListRequestHooks previous = ListRequestHooksInstall(hooks);
    const PollClock clock = InterpreterPollClock();
    InterpreterPollClock() = [] { return g_now; };
    InterpreterPollReset();
    g_evals = 0;
    g_now = 1000;
    RequestChannel& channel = RequestChannelMain();
    const std::int16_t op = ChannelOpGet(channel);
    ChannelOpSet(channel, kInterpreterPollAnswerOp);
    EXPECT_EQ(1, InterpreterPoll());
    g_now = 1499;
    EXPECT_EQ(0, InterpreterPoll());
    EXPECT_EQ(1, g_evals);
    g_now = 1500;
    ChannelOpSet(channel, 1);
    EXPECT_EQ(0, InterpreterPoll());
    EXPECT_EQ(2, g_evals);
    ChannelOpSet(channel, op);
    InterpreterPollClock() = clock;
    // The last poll was timed by the fake clock, so that time is forgotten before the real clock
    // is used again.
    InterpreterPollReset();
    ListRequestHooksInstall(previous);
}

// A successful finish normalises the channel's op: 0, 500 and -500 become 1, another negative
// loses its sign (-7 to 7), and a positive such as 9 stays. A failed answer leaves the op at -7
// and marks the call with kRequestFailed.
TEST(WindowHelpersTest, RequestCallFinishAndTransports) {
    RequestChannel& channel = RequestChannelMain();
    const std::int16_t saved = ChannelOpGet(channel);
    struct Case {
        std::int16_t op, after;
    } cases[] = {{0, 1}, {500, 1}, {-500, 1}, {-7, 7}, {9, 9}};
    for (const Case& c : cases) {
        RequestCall call;
        call.answer = [](RequestCall*) { return 1; };
        call.argumentText = static_cast<char*>(MemAlloc(8));
        ChannelOpSet(channel, c.op);
        EXPECT_EQ(0, RequestCallFinish(&call));
        EXPECT_EQ(c.after, ChannelOpGet(channel)) << c.op;
        EXPECT_EQ(1, call.completed);
        EXPECT_EQ(nullptr, call.argumentText);
    }
    RequestCall failing;
    failing.answer = [](RequestCall*) { return 0; };
    ChannelOpSet(channel, -7);
    EXPECT_EQ(-1, RequestCallFinish(&failing));
    EXPECT_EQ(kRequestFailed, failing.flags);
    EXPECT_EQ(-7, ChannelOpGet(channel));
    ChannelOpSet(channel, saved);

    // The kind picks the callback: 3 uses wake, 5 uses signal. Both turn a callback result of 1
    // into 0, but a result of 0 gives -1 for kind 3 and 1 for kind 5. Kind 4, with neither
    // callback, gives -1.
    ChannelTransport polled{3, [] { return 1; }, nullptr};
    EXPECT_EQ(0, ChannelTransportSignal(&polled));
    polled.wake = [] { return 0; };
    EXPECT_EQ(-1, ChannelTransportSignal(&polled));
    ChannelTransport events{5, nullptr, [] { return 1; }};
    EXPECT_EQ(0, ChannelTransportSignal(&events));
    events.signal = [] { return 0; };
    EXPECT_EQ(1, ChannelTransportSignal(&events));
    ChannelTransport other{4, nullptr, nullptr};
    EXPECT_EQ(-1, ChannelTransportSignal(&other));
}

int g_asked = 0;

TEST(WindowHelpersTest, ServerSaveQuestionAndTitle) {
    ServerDocument& server = ServerDocumentGet();
    const ServerDocument saved = server;
    server = ServerDocument{};
    server.ask = [] {
        ++g_asked;
        return 1;
    };
    g_asked = 0;
    server.flags = kServerSilentClose;
    server.state = 2;
    EXPECT_EQ(2, ServerSaveQuestion());
    EXPECT_EQ(0, g_asked);
    // Assigning the flags also drops kServerSilentClose, so this time the question is put, and the
    // update flag is cleared afterwards.
    server.flags = kServerUpdateFlag;
    EXPECT_EQ(1, ServerSaveQuestion());
    EXPECT_EQ(1, g_asked);
    EXPECT_FALSE(server.flags & kServerUpdateFlag);
    server.ask = [] { return 2; };
    EXPECT_EQ(0, ServerUpdateAsk());
    server.ask = [] { return 7; };
    // In state 2 the reply is translated: 1 stays 1, 2 becomes 0, and 7 becomes 3. In state 1 the
    // same reply of 7 gives 2.
    EXPECT_EQ(3, ServerUpdateAsk());
    server.state = 1;
    EXPECT_EQ(2, ServerUpdateAsk());

    const std::int32_t edit = AppCurrentEditFlag();
    AppCurrentEditFlag() = 0;
    server.drawingDirectory = "/plans";
    server.drawingName = "house";
    EXPECT_EQ("/plans/house.dfd", WindowTitleCompose());
    server.drawingDirectory.clear();
    server.drawingName.clear();
    // With no directory and no name the title is empty, with no stray slash or extension.
    EXPECT_EQ("", WindowTitleCompose());
    AppCurrentEditFlag() = 1;
    server.documentName = "Embedded";
    EXPECT_EQ("Embedded", WindowTitleCompose());
    AppCurrentEditFlag() = edit;
    server = saved;
}

// ---- View accessors ----------------------------------------------------------------------------------------

TEST(ViewAccessTest, GuardedAccessorsAnswerZeroBeforeAnyViewport) {
    Viewport* const saved = CurrentViewport;
    CurrentViewport = nullptr;
    const Point3 in{1, 2, 3};
    // The 7s are markers: each guarded call must answer 0 and leave its outputs as they were,
    // which the checks at the end confirm.
    Point3 out{7, 7, 7};
    double x = 7, y = 7;
    EXPECT_EQ(0, CurrentViewportWord());
    EXPECT_EQ(nullptr, CurrentViewportGet());
    EXPECT_EQ(0, PointWorldToUcsPlaneIfView(&in, &out));
    EXPECT_EQ(0, PointUcsPlaneToUcsIfView(&in, &out));
    EXPECT_EQ(0, PointFromScreenIfView(1, 2, &out));
    EXPECT_EQ(0, PointMapIfView(&in, &x, &y));
    EXPECT_EQ(0, PixelToViewIfView(3, 4, &x, &y));
    const Vector3 v{1, 0, 0};
    EXPECT_EQ(0, ViewVectorApply(&v));
    EXPECT_EQ(0, ViewNextStep());
    EXPECT_EQ(7, out.x);
    EXPECT_EQ(7, out.z);
    EXPECT_EQ(7, x);
    EXPECT_EQ(7, y);
    CurrentViewport = saved;
}

// Both conditions are tested apart: layout 1 with the overall viewport at the head gives 0, and so
// does layout 0 with an empty viewport list. The list head and the layout are shared state and are
// put back at the end.
TEST(ViewAccessTest, ModelOnlyNeedsNoLayoutAndTheOverallViewportFirst) {
    Viewport* const head = ViewportListHead;
    const int layout = SessionModesGet().layout;
    ViewportListHead = &OverallPaperView;
    SessionModesGet().layout = 0;
    EXPECT_EQ(1, ViewLayoutIsModelOnly());
    SessionModesGet().layout = 1;
    EXPECT_EQ(0, ViewLayoutIsModelOnly());
    SessionModesGet().layout = 0;
    ViewportListHead = nullptr;
    EXPECT_EQ(0, ViewLayoutIsModelOnly());
    ViewportListHead = head;
    SessionModesGet().layout = layout;
}

}  // namespace
}  // namespace drafter
