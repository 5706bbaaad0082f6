// Command text with its cancel-first form, status texts and tool-bar tips, the save question and message
// boxes (Qt's on the window host), menu groups, clipboard text, window placement, the accessors and the
// plot progress dialog the break poll lets run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>

#include <string>
#include <vector>

#include "app/application.h"
#include "app/display_binding.h"
#include "app/frame_commands.h"
#include "app/menus/menu_set.h"
#include "app/session_loop.h"
#include "database/core/def_load.h"
#include "devices/command_queue.h"
#include "devices/input_status_block.h"
#include "devices/key_queue.h"
#include "display/display_services.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "input/display_queue.h"
#include "input/input_services.h"
#include "input/request_loop.h"
#include "platform/message_box.h"
#include "ui/console/console_store.h"
#include "ui/framework/command_text.h"
#include "ui/framework/command_text_qt.h"
#include "ui/input/input_events.h"

namespace drafter {
namespace command_text_test {

// What the fake main frame was asked.
struct Frame {
    static inline std::vector<std::string> texts;
    static inline std::vector<int> ids;
    static inline std::vector<int> inputs;
    static inline std::vector<std::pair<int, int>> client;
    static inline std::vector<std::pair<int, int>> indicator;
    static inline void* focus = nullptr;
    static inline void* focusGiven = nullptr;
    static inline int shown = -1;
    // shown and the lists are static and keep their content between tests. shown starts at -1 so
    // that a call with 0 can be told from no call.
    static void Reset() {
        texts.clear();
        ids.clear();
        inputs.clear();
        client.clear();
        indicator.clear();
        focus = focusGiven = nullptr;
        shown = -1;
    }
    static CommandTextFrameServices Services() {
        // Only the address matters: it serves as the handle of a main frame that exists.
        static int window = 0;
        CommandTextFrameServices s;
        s.frame = &window;
        s.messageString = [](const char* text, int id) {
            // A call carries either a text or an id. With a text the id is left unrecorded, so
            // each message lands in just one of the two lists.
            if (text)
                texts.push_back(text);
            else
                ids.push_back(id);
            return 0;
        };
        s.inputEnable = [](int on) { inputs.push_back(on); };
        s.focusGet = [] { return focus; };
        s.focusSet = [](void* w) { focusGiven = w; };
        s.menuText = [](int id, char* out, int size) {
            // Id 600 has both an '&' and an accelerator after a tab; 601 is longer than a tip may
            // be; any other id has an empty menu text.
            const std::string text = id == 600 ? "&Line\tCtrl+L" : id == 601 ? std::string(300, 'x') : "";
            std::snprintf(out, static_cast<std::size_t>(size), "%s", text.c_str());
            // The length is counted after the copy, so a text that snprintf cut to the buffer
            // reports its cut length and not the full 300.
            return static_cast<int>(std::strlen(out));
        };
        s.clientMessage = [](int message, int argument) { client.emplace_back(message, argument); };
        s.indicatorSet = [](int which, int value) { indicator.emplace_back(which, value); };
        s.toolWindowsHideShow = [](int flag) { shown = flag; };
        return s;
    }
};

// What the fake tool bar showed.
struct Shown {
    static inline std::vector<std::string> tips;
    static inline std::vector<std::pair<int, int>> at;
    static inline int resets = 0;
};

// Swaps state that the whole program shares (message table, device services, status block, both
// input queues, message box hook) for a known start and puts it back after each test. The main
// frame is left out on purpose: a test that needs one sets Frame::Services itself, so what happens
// without a frame can be checked first.
class CommandTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        Frame::Reset();
        // The table may already be loaded by something else. It is opened only if it is not, and
        // openedMessages_ makes TearDown close only what this fixture opened.
        if (!MsgTableLoaded()) {
            ASSERT_GE(MsgTableOpen(MsgTableDefaultPath(), nullptr), 0);
            openedMessages_ = true;
        }
        CommandTextReset();
        savedDevices_ = InputDeviceServicesGet();
        // A copy of the services in use, with only the status block replaced, so the other device
        // entries keep working.
        InputDeviceServices devices = savedDevices_;
        devices.statusBlock = &ConsoleStatusBlock;
        InputDeviceServicesSet(devices);
        ConsoleStatusBlock()->flags = 0;
        KeyQueueClear();
        CommandQueueClear();
        // With no hook set, a question takes its default answer instead of waiting for somebody to
        // press a button.
        savedBox_ = MessageBoxSetHook(nullptr);
    }
    void TearDown() override {
        CommandTextReset();
        if (openedMessages_) MsgTableClose(0);
        CommandQueueClear();
        KeyQueueClear();
        ConsoleStatusBlock()->flags = 0;
        InputDeviceServicesSet(savedDevices_);
        MessageBoxSetHook(savedBox_);
        ClipboardServicesSet(ClipboardServices{});
        PlotProgressServicesSet(PlotProgressServices{});
        // Set directly by the accessor test, so it is cleared here for the next one.
        FrameViewStateGet().acceleratorsSuspended = 0;
    }
    // Built from pointer and length, so control characters in the queue are compared like any
    // others.
    static std::string Queued() { return std::string(CommandQueuePeek(), CommandQueueSize()); }

    InputDeviceServices savedDevices_;
    MessageBoxHook savedBox_ = nullptr;
    bool openedMessages_ = false;
};

// ---- Cancel first
// ------------------------------------------------------------------------------------------

TEST_F(CommandTextTest, CancelFirstBreaksOnlyWhatRunsAndDropsWhatWasTypedAhead) {
    static int activity = 0;
    const DisplayServices savedDisplay = DisplayServicesGet();
    // Only the activity level is replaced; the rest of the display services stay as they were.
    DisplayServices display = savedDisplay;
    display.commandActivityLevel = [] { return activity; };
    DisplayServicesSet(display);
    const struct {
        const char* name;
        // Any one of these three being non-zero makes the editor count as busy, and each case sets
        // exactly one of them.
        int command, servingDepth, engineBusy;
        // When idle, the new text is appended to what waits. When busy, the waiting OLD is dropped
        // and two 0x03 characters go in front of the new text. The hex escape ends at the L
        // because that is no hex digit; a command beginning with A to F would need its literal
        // split after the escape.
        std::string queued;
        bool keysLeft;
        std::uint32_t flags;
    } cases[] = {
        {"idle: the text follows what waits", 0, 0, 0, "OLD\nLINE\n", true, kStatusBreakPager},
        {"a command runs", 1, 0, 0, "\x03\x03LINE\n", false, kStatusBreakKey},
        {"an input request of a program is served", 0, 1, 0, "\x03\x03LINE\n", false, kStatusBreakKey},
        {"the engine's busy flag", 0, 0, 1, "\x03\x03LINE\n", false, kStatusBreakKey},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        activity = c.command;
        RequestLoopStateGet().servingDepth = static_cast<std::int16_t>(c.servingDepth);
        EngineBusy() = c.engineBusy;
        CommandQueueClear();
        KeyQueueClear();
        // Typed-ahead input of both kinds: text in the command queue and a key in the key queue. A
        // cancel has to drop both, or the leftovers would reach the new command.
        CommandTextSend("OLD\n");
        DisplayQueueAddPair('x', 1);
        // An earlier break of another kind is pending. The idle case leaves it as it is; the busy
        // cases end with the key break as the only break bit.
        ConsoleStatusBlock()->flags = kStatusBreakPager;
        EXPECT_EQ(1, CommandSendCancelFirst("LINE\n"));
        EXPECT_EQ(c.queued, Queued());
        EXPECT_EQ(c.keysLeft ? 'x' : 0, KeyQueueRead());
        EXPECT_EQ(c.flags, ConsoleStatusBlock()->flags & kStatusBreakBits);
    }
    // The fixture does not restore these globals, and a value left at 1 would make later tests
    // look busy.
    RequestLoopStateGet().servingDepth = 0;
    EngineBusy() = 0;
    DisplayServicesSet(savedDisplay);
    EXPECT_EQ(0, CommandSendCancelFirst(nullptr));
}

// ---- Status texts and tips
// ---------------------------------------------------------------------------------

TEST_F(CommandTextTest, StatusTextsNeedTheMainFrame) {
    static int idle = 0;
    const StatusBarIdleTextFn savedIdle = StatusBarIdleTextSet([] { ++idle; });
    // With no frame set, showing a text or an id fails with -1, and the pane call below leaves no
    // trace in the indicator list.
    EXPECT_EQ(-1, StatusTextSet("Draws a line"));
    EXPECT_EQ(-1, StatusTextSetId(600));
    StatusBarPanesSet(1, 2);
    EXPECT_EQ(0, StatusTextSet(nullptr));  // the idle text needs no frame
    EXPECT_EQ(1, idle);
    CommandTextFrameServicesSet(Frame::Services());
    EXPECT_EQ(0, StatusTextShow("Draws a line"));
    EXPECT_EQ(0, StatusTextSetId(600));
    StatusBarPanesSet(1, 2);
    EXPECT_EQ(std::vector<std::string>{"Draws a line"}, Frame::texts);
    EXPECT_EQ(std::vector<int>{600}, Frame::ids);
    // One call fills two panes: pane 0 gets the first value and pane 1 the second. Only the call
    // made with a frame is in the list.
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 1}, {1, 2}}), Frame::indicator);
    StatusBarIdleTextSet(savedIdle);
}

TEST_F(CommandTextTest, ToolBarTipsAndPrompts) {
    CommandTextFrameServicesSet(Frame::Services());
    Shown::tips.clear();
    Shown::at.clear();
    Shown::resets = 0;
    static int tipWindow = 0;
    ToolBarTipBar bar;
    // Four buttons, each 16 pixels wide, side by side: one with a tip, one whose id gives only a
    // prompt, one without a command and one with an overlong text.
    bar.buttons = {{RectI{0, 0, 16, 16}, 600},
                   {RectI{16, 0, 32, 16}, kToolBarNoTipId},
                   {RectI{32, 0, 48, 16}, 0},
                   {RectI{48, 0, 64, 16}, 601}};
    bar.tipWindow = &tipWindow;
    bar.tipReset = [](ToolBarTipBar*, int, int) { ++Shown::resets; };
    // Puts the bar's corner at screen position (100, 50). The tip updates below take screen
    // points: (105, 55) becomes (5, 5) on the first button, (120, 55) becomes (20, 5) on the
    // second and (150, 55) becomes (50, 5) on the fourth. The hit test takes client points
    // directly.
    bar.screenToClient = [](const ToolBarTipBar*, int* x, int* y) {
        *x -= 100;
        *y -= 50;
    };
    bar.tipShow = [](void*, int x, int y, const char* text) {
        Shown::tips.emplace_back(text);
        Shown::at.emplace_back(x, y);
    };
    // The hit test: a button's id, -1 for a button without one and off every button.
    EXPECT_EQ(600, ToolBarHitCommand(bar, 5, 5));
    // x = 40 falls on the third button, whose id 0 is reported just like a point off the bar.
    EXPECT_EQ(-1, ToolBarHitCommand(bar, 40, 5));
    EXPECT_TRUE(Frame::ids.empty()) << "no prompt shown yet: the idle message is not put back";
    EXPECT_EQ(-1, ToolBarHitCommand(bar, 500, 5));
    EXPECT_TRUE(Frame::ids.empty());

    // The tip is the menu text without its first '&', cut at the accelerator separator, at the client point.
    ToolBarTipUpdate(&bar, 105, 55, 600);
    EXPECT_EQ(std::vector<std::string>{"Line"}, Shown::tips);
    EXPECT_EQ((std::pair<int, int>{5, 5}), Shown::at[0]);
    EXPECT_EQ(1, StatusTextShownFlag());
    // The same button again does nothing.
    ToolBarTipUpdate(&bar, 106, 56, 600);
    EXPECT_EQ(1u, Shown::tips.size());
    EXPECT_EQ(1, Shown::resets);
    // Id 527 never tips but prompts.
    ToolBarTipUpdate(&bar, 120, 55, kToolBarNoTipId);
    EXPECT_EQ(1u, Shown::tips.size());
    // 600 appears once: the repeated update on the same button sent no second prompt either.
    EXPECT_EQ((std::vector<int>{600, kToolBarNoTipId}), Frame::ids);
    // A long text is cut at 256 characters.
    ToolBarTipUpdate(&bar, 150, 55, 601);
    ASSERT_EQ(2u, Shown::tips.size());
    EXPECT_EQ(256u, Shown::tips[1].size());
    // Tips off: prompts only.
    ToolTipsFlag() = 0;
    // The last button was 601, so 600 counts as a change and is not skipped as a repeat.
    ToolBarTipUpdate(&bar, 105, 55, 600);
    EXPECT_EQ(2u, Shown::tips.size());
    EXPECT_EQ(600, Frame::ids.back());
    // Off every button the idle message comes back once.
    EXPECT_EQ(-1, ToolBarHitCommand(bar, 500, 5));
    EXPECT_EQ(kIdleMessageId, Frame::ids.back());
    // This flag is what makes the idle message a one-time matter: it is cleared as the message
    // goes out, and the next miss finds nothing to put back.
    EXPECT_EQ(0, StatusTextShownFlag());
    const std::size_t idsNow = Frame::ids.size();
    EXPECT_EQ(-1, ToolBarHitCommand(bar, 500, 5));
    EXPECT_EQ(idsNow, Frame::ids.size());
}

TEST_F(CommandTextTest, ToolTipTextTable) {
    // Only the first '&' is removed, which also turns the doubled one in A&&B into a single
    // character. The text then ends at the tab, if there is one.
    const struct {
        const char* menu;
        std::string tip;
    } cases[] = {
        {"&Line\tCtrl+L", "Line"}, {"Save &As...", "Save As..."}, {"A&&B", "A&B"}, {"", ""},
        {"Plain", "Plain"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.tip, ToolTipTextOf(c.menu)) << c.menu;
}

// ---- Message boxes
// -----------------------------------------------------------------------------------------

struct Box {
    static inline std::string text, caption;
    static inline unsigned style = 0;
    static inline int answer = 0;
    // Stands in for the message box: it copies what it was given into strings, so the test can
    // compare after the call has returned, and gives the answer set beforehand. A null text or
    // caption is kept as empty.
    static int Hook(const char* t, const char* c, unsigned s) {
        text = t ? t : "";
        caption = c ? c : "";
        style = s;
        return answer;
    }
};

TEST_F(CommandTextTest, AskSaveChangesAnswersAndTheFramesInputAroundTheBox) {
    MessageBoxSetHook(&Box::Hook);
    static int focused = 0;
    CommandTextFrameServicesSet(Frame::Services());
    Frame::focus = &focused;
    // An empty name and a null name both show as Untitled; the answer depends on the button alone.
    const struct {
        const char* name;
        int box;
        int answer;
        const char* shown;
    } cases[] = {
        {"plan.dfd", kBoxAnswerYes, kAskSaveYes, "Save changes to plan.dfd?"},
        {"plan.dfd", kBoxAnswerNo, kAskSaveNo, "Save changes to plan.dfd?"},
        {"plan.dfd", kBoxAnswerCancel, kAskSaveCancel, "Save changes to plan.dfd?"},
        {"", kBoxAnswerYes, kAskSaveYes, "Save changes to Untitled?"},
        {nullptr, kBoxAnswerNo, kAskSaveNo, "Save changes to Untitled?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        Frame::inputs.clear();
        Frame::focusGiven = nullptr;
        Box::answer = c.box;
        EXPECT_EQ(c.answer, AskSaveChanges(c.name));
        EXPECT_EQ(c.shown, Box::text);
        // Masked, so that only the set of buttons is compared and other style bits may vary.
        EXPECT_EQ(kBoxYesNoCancel, Box::style & kBoxButtonMask);
        // The frame's input goes off before the box and on again after it, exactly once each. A
        // missing 1 would mean a main window left without input.
        EXPECT_EQ((std::vector<int>{0, 1}), Frame::inputs);
        // The window that had the focus before the box gets it back.
        EXPECT_EQ(&focused, Frame::focusGiven);
    }
    // Without a window the console takes the default answer (Yes).
    MessageBoxSetHook(nullptr);
    EXPECT_EQ(kAskSaveYes, AskSaveChanges("plan.dfd"));
}

TEST_F(CommandTextTest, EscapeOnQtsSaveQuestionIsCancel) {
    MessageBoxSetHook(&QtMessageBox);
    // AskSaveChanges does not return while the box is open, so the key has to be arranged
    // beforehand. The zero timer fires inside the box's own event loop, when the box is the active
    // modal widget.
    QTimer::singleShot(0, [] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(nullptr, box);
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(box, &escape);
    });
    EXPECT_EQ(kAskSaveCancel, AskSaveChanges(""));
    // Enter takes the default button (Yes).
    QTimer::singleShot(0, [] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(nullptr, box);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(box, &enter);
    });
    EXPECT_EQ(kAskSaveYes, AskSaveChanges("plan.dfd"));
}

TEST_F(CommandTextTest, FormattedBoxesTakeTheirCaptionForTheBoxOnly) {
    MessageBoxSetHook(&Box::Hook);
    CommandTextInstall();
    // Kept as a string of its own, so it can be compared with the caption after the boxes have
    // changed it and put it back.
    const std::string program = AppMessageBoxCaption();
    EXPECT_EQ("Drafter", program);
    Box::answer = kBoxAnswerOk;
    // The first two arguments are string ids for text and caption; the last one, the file name, is
    // filled into the text.
    EXPECT_EQ(kBoxAnswerOk, MessageBoxFormatted(kStringSaveChanges, kStringUntitled, kBoxOk, 0, "plan.dfd"));
    EXPECT_EQ("Save changes to plan.dfd?", Box::text);
    EXPECT_EQ("Untitled", Box::caption);
    EXPECT_EQ(program, AppMessageBoxCaption());
    // Caption id 0 means no caption of its own, so the program's is used.
    EXPECT_EQ(kBoxAnswerOk, MessageBoxFormatted(kStringSaveChanges, 0, kBoxOk, 0, "x"));
    EXPECT_EQ(program, Box::caption);
    // This form takes its text and caption as plain strings instead of ids.
    EXPECT_EQ(kBoxAnswerOk, MessageBoxWithHelp(nullptr, "Text", "Own", kBoxOk));
    EXPECT_EQ("Own", Box::caption);
}

// ---- Menu groups
// -------------------------------------------------------------------------------------------

TEST_F(CommandTextTest, MenuGroupUnloadRemovesTheGroupOnlyWithASessionDocument) {
    MenuSet& set = MenuSetOfSession();
    // The set belongs to the session and is shared, so it is emptied before the test and again at
    // the end.
    MenuSetClear(&set);
    auto document = std::make_unique<MenuDocument>();
    document->name = "EXTRA";
    ASSERT_EQ(1, MenuSetAddDocument(&set, document));
    SessionDocument* savedDocument = AppGet().sessionDocument;
    // Without a session document the unload is refused even though the group is loaded, and no
    // menu item is found either.
    AppGet().sessionDocument = nullptr;
    EXPECT_EQ(-1, MenuGroupUnload("extra"));
    EXPECT_EQ(nullptr, MenuItemFind(500));
    SessionDocument session;
    AppGet().sessionDocument = &session;
    EXPECT_EQ(-1, MenuGroupUnload(nullptr));
    EXPECT_EQ(-1, MenuGroupUnload("missing"));
    // None of the three refused calls touched the group. The unload that follows finds EXTRA by
    // the name extra, so upper and lower case do not matter, and a repeat fails because the group
    // is gone.
    EXPECT_NE(nullptr, MenuSetFind(&set, "EXTRA"));
    EXPECT_EQ(0, MenuGroupUnload("extra"));
    EXPECT_EQ(nullptr, MenuSetFind(&set, "EXTRA"));
    EXPECT_EQ(-1, MenuGroupUnload("extra"));
    EXPECT_EQ(nullptr, MenuItemFind(123456));
    // session is a local object, so the program's pointer must leave it before the test ends.
    AppGet().sessionDocument = savedDocument;
    MenuSetClear(&set);
}

// ---- Clipboard
// ---------------------------------------------------------------------------------------------

TEST_F(CommandTextTest, ClipboardTextAndTheConsolesCopyAndPaste) {
    CommandTextQtInstall();
    MessageBoxSetHook(nullptr);
    QGuiApplication::clipboard()->setText(QStringLiteral("LINE 1,1 5,5\nsecond line"));
    // The clipboard already holds text at this point, so the null comes from the absent frame.
    EXPECT_EQ(nullptr, ClipboardTextCopy()) << "no main frame";
    CommandTextFrameServicesSet(Frame::Services());
    char* copy = ClipboardTextCopy();
    ASSERT_NE(nullptr, copy);
    EXPECT_STREQ("LINE 1,1 5,5\nsecond line", copy);
    // The copy belongs to the caller and goes back through MemFree, not free or delete.
    MemFree(copy);
    // The paste sends the first line.
    EXPECT_EQ(1, ConsolePasteFromClipboard());
    // Everything from the first line break on is left out, the break included, so the pasted line
    // is queued without a newline.
    EXPECT_EQ("LINE 1,1 5,5", Queued());
    // The whole console history to the clipboard.
    ConsoleTextStore* store = AppConsoleStore();
    // There may be no console store in this run; the history part is then skipped.
    if (store) {
        const auto savedHistory = store->history;
        store->history = {"Command: LINE", "", "Command: ERASE"};
        ConsoleHistoryCopy();
        // Each history line ends with a newline, the last one too, and the empty line in the
        // middle is kept.
        EXPECT_EQ(QStringLiteral("Command: LINE\n\nCommand: ERASE\n"), QGuiApplication::clipboard()->text());
        store->history = savedHistory;
    }
    // Text of the code page: plain ASCII and Latin letters go through UTF-8 unchanged.
    EXPECT_EQ("abc", Utf8ToCodePageText(CodePageTextToUtf8("abc")));
}

// ---- Placement
// ---------------------------------------------------------------------------------------------

TEST(WindowPlaceInside, TypesCornersAndTheScreenEdge) {
    // The window is 100 by 50 and the screen 800 by 600 in all the cases of the table.
    const RectI window{0, 0, 100, 50};
    const RectI outer{200, 100, 600, 400};
    const RectI pastEdge{700, 500, 1100, 900};
    const RectI offEdge{750, 580, 900, 700};
    const struct {
        const char* name;
        const RectI* outer;
        int type;
        // Centred on the screen gives (800 - 100) / 2 = 350 and (600 - 50) / 2 = 275; centred in
        // the outer window, 200 + (400 - 100) / 2 = 350 and 100 + (300 - 50) / 2 = 225. Top right
        // is 400 - 100 = 300, counted from the outer window's own corner, while bottom right
        // includes that corner: 200 + 300 and 100 + 250. The last two cases run past the screen
        // and are pulled back to 800 - 100 = 700 and 600 - 50 = 550.
        PointI at;
    } cases[] = {
        {"centred on the screen", nullptr, kPlaceCentred, {350, 275}},
        {"centred in the outer window", &outer, kPlaceCentred, {350, 225}},
        {"top left", &outer, kPlaceTopLeft, {0, 0}},
        {"top right", &outer, kPlaceTopRight, {300, 0}},
        {"bottom left", &outer, kPlaceBottomLeft, {0, 250}},
        {"bottom right", &outer, kPlaceBottomRight, {500, 350}},
        {"another type keeps the outer corner", &outer, 9, {200, 100}},
        {"bottom right past the screen edge comes back", &pastEdge, kPlaceBottomRight, {700, 550}},
        {"another type at the outer corner past both edges", &offEdge, 9, {700, 550}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.at, WindowPlaceInsidePosition(c.outer, window, c.type, 800, 600));
    }
    // A window larger than its outer one is centred at 0, not at a negative place.
    const RectI big{0, 0, 500, 400};
    // The sum would be 200 + (400 - 900) / 2 = -50 across and 100 + (300 - 700) / 2 = -100 down;
    // both are raised to 0.
    EXPECT_EQ((PointI{0, 0}),
              WindowPlaceInsidePosition(&outer, RectI{0, 0, 900, 700}, kPlaceCentred, 1000, 800));
    // Larger than the outer window but still on the screen: 200 - 50 = 150 and 100 - 50 = 50 are
    // kept, so only a negative result is changed.
    EXPECT_EQ((PointI{150, 50}), WindowPlaceInsidePosition(&outer, big, kPlaceCentred, 1000, 800));
}

TEST(WindowPlaceInside, RealWidgetsMoveInsideTheirParent) {
    QWidget outer;
    outer.setGeometry(100, 100, 400, 300);
    // Qt::Window makes the child a window of its own despite its parent, so its position is in
    // screen coordinates like the parent's.
    QWidget child(&outer, Qt::Window);
    child.resize(100, 50);
    WindowPlaceInParent(&child, kPlaceCentred);
    // Frame geometry includes any border and title bar the platform adds, so the check also holds
    // where windows are decorated.
    const QRect frame = outer.frameGeometry();
    EXPECT_EQ(frame.left() + (frame.width() - child.frameGeometry().width()) / 2,
              child.frameGeometry().left());
}

// ---- Accessors, forwards and the plot progress
// ----------------------------------------------------------------

TEST_F(CommandTextTest, AccessorsReadAndWriteTheirFieldOnly) {
    // Any non-zero value is stored as 1.
    AppFlagSet(5);
    EXPECT_EQ(1, AppFlagGet());
    AppFlagSet(0);
    EXPECT_EQ(0, AppFlagGet());
    AppWindowFields& fields = AppWindowFieldsGet();
    fields.eventReset = 7;
    AppEventResetClear();
    EXPECT_EQ(0, fields.eventReset);
    // Only slot 1 gets a function. Its value comes back through the out parameter, and asking for
    // slot 0 or slot 2 gives 0.
    fields.query[1] = [](std::int32_t* out) {
        *out = 42;
        return 1;
    };
    EXPECT_EQ(42, AppSlotQuery(&fields, 1));
    EXPECT_EQ(0, AppSlotQuery(&fields, 0));
    EXPECT_EQ(0, AppSlotQuery(&fields, 2));
    FrameViewStateGet().acceleratorsSuspended = 1;
    EXPECT_EQ(1, AcceleratorsSuspendedGet());
    ToolWindowsHideShow(0);
    // No frame is set yet, so the call reached nobody and shown still has its start value.
    EXPECT_EQ(-1, Frame::shown);
    CommandTextFrameServicesSet(Frame::Services());
    ToolWindowsHideShow(0);
    EXPECT_EQ(0, Frame::shown);
    EXPECT_EQ(0, PreferencesDialogShow());
    EXPECT_EQ(nullptr, AuxWindowFlip()) << "no text window";
}

TEST_F(CommandTextTest, ThePlotProgressDialogIsWhatTheBreakPollLetsRun) {
    static int pumps = 0;
    static std::vector<std::string> lines;
    pumps = 0;
    lines.clear();
    PlotProgressServices services;
    static int window = 0;
    // Any non-null handle counts as a window that was made; nothing is ever drawn through it.
    services.make = [](PlotProgressDialog*) -> void* { return &window; };
    services.destroy = [](void*) {};
    services.lineSet = [](void*, int line, const char* text) {
        lines.push_back(std::to_string(line) + text);
    };
    services.pump = [] { ++pumps; };
    PlotProgressServicesSet(services);
    // Saved before CommandTextInstall, since the install puts the dialog's entries into these
    // shared services.
    const InputEventServices savedEvents = InputEventServicesGet();
    CommandTextInstall();
    EXPECT_EQ(nullptr, PlotProgressCurrent());
    PlotProgressDialog* dialog = PlotProgressCreate(9);
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ(9, dialog->value);
    EXPECT_EQ(dialog, PlotProgressCurrent());
    PlotProgressLine1Set(dialog, "Plotting");
    PlotProgressLine3Set(dialog, "page 1");
    EXPECT_EQ(0, pumps);
    PlotProgressLine2Set(dialog, "50%");
    EXPECT_EQ(1, pumps);
    // "150%" reads as index 1 and the text "50%".
    EXPECT_EQ((std::vector<std::string>{"0Plotting", "2page 1", "150%"}), lines);
    // While it is up the break poll pumps it instead of polling.
    ASSERT_NE(nullptr, InputEventServicesGet().progressDialogUp);
    EXPECT_EQ(1, InputEventServicesGet().progressDialogUp());
    (void)input_events::CheckUserBreak();
    // One pump came from the second line and one from the break check.
    EXPECT_EQ(2, pumps);
    PlotProgressClose(dialog);
    EXPECT_EQ(nullptr, PlotProgressCurrent());
    // Closing clears the current dialog, so the break check goes back to its ordinary polling.
    EXPECT_EQ(0, InputEventServicesGet().progressDialogUp());
    InputEventServicesSet(savedEvents);
}

}  // namespace command_text_test
}  // namespace drafter
