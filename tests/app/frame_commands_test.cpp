// The frame command layer: dropped files (a file name never enters command text), system commands of a
// drawing's child window, frame commands and menu picks, mouse events and device-link notices.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/command_dispatch.h"
#include "app/frame_commands.h"
#include "input/display_queue.h"
#include "app/menus/frame_menus.h"
#include "app/menus/menu_set.h"
#include "app/menus/screen_menu.h"
#include "app/session_loop.h"
#include "devices/command_queue.h"
#include "platform/message_box.h"
#include "tests/support/temp_folder.h"

namespace drafter {
namespace {

using testing_support::TempFolder;

std::vector<std::string> g_boxes;

int RecordBox(const char* text, const char* caption, unsigned) {
    g_boxes.push_back(std::string(caption) + "|" + text);
    return kBoxAnswerOk;
}

class FrameCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        FrameCommandsReset();
        CommandQueueClear();
        CommandStackReset();
        MenuMacroReset();
        g_boxes.clear();
        previousBox_ = MessageBoxSetHook(&RecordBox);
    }
    void TearDown() override {
        MessageBoxSetHook(previousBox_);
        FrameCommandsReset();
        CommandQueueClear();
        CommandStackReset();
        MenuMacroReset();
    }
    static std::string Queued() { return std::string(CommandQueuePeek(), CommandQueueSize()); }

    MessageBoxHook previousBox_ = nullptr;
};

TEST_F(FrameCommandsTest, DropTable) {
    TempFolder t;
    t.Write("note.txt", "hello there");
    const std::string note = t.Dir() + "note.txt";
    const std::string noMatch = FrameString(kResDropNoMatch);
    const std::string caption = FrameString(kResDropCaption) + "|";
    struct Case {
        const char* what;
        const char* running;  // the running command, or null
        std::vector<std::string> files;
        std::string queued;
        std::vector<std::string> answers;
        std::vector<std::string> boxes;
    } cases[] = {
        {"a drawing among others is refused whole", nullptr, {"plan.dfd", "job.dfc"}, "", {},
         {caption + FrameString(kResDropDrawingAmongOthers)}},
        {"an unknown extension is reported and the rest goes on", nullptr, {"photo.png", "job.dfc"}, "SCRIPT\n",
         {"job.dfc"}, {caption + noMatch + "photo.png"}},
        {"a name with blanks and ';' opens that file and runs nothing else", nullptr,
         {"my plan; ERASE ALL.dfd"}, "OPEN\n", {"my plan; ERASE ALL.dfd"}, {}},
        {"a name with a line end is refused", nullptr, {"a\nERASE.dfd"}, "", {}, {caption + noMatch + "a\nERASE.dfd"}},
        {"extensions compare without case", nullptr, {"MENU.DFM"}, "MENU\n", {"MENU.DFM"}, {}},
        {"no extension, and a dot in a folder name", nullptr, {"plain", "dir.dfd/file"}, "", {},
         {caption + noMatch + "plain", caption + noMatch + "dir.dfd/file"}},
        {"a running command other than the two ends the drop", "LINE", {"photo.png", "job.dfc"}, "", {}, {}},
        {"while TEXT runs only a text file counts, as typed input", "TEXT", {"job.dfc", note}, "hello there", {},
         {}},
        {"a text file without a command is placed, not typed", nullptr, {note}, "", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrameCommandsReset();
        CommandQueueClear();
        CommandStackReset();
        g_boxes.clear();
        if (c.running) {
            ASSERT_EQ(1, CommandBegin(0, c.running));
        }
        EXPECT_EQ(1, FrameFilesDrop(c.files));
        EXPECT_EQ(c.queued, Queued());
        EXPECT_EQ(c.answers, FileAnswersLeft());
        EXPECT_EQ(c.boxes, g_boxes);
    }
    EXPECT_EQ(std::vector<std::string>{"hello there"}, DropResultGet().placedTexts);
}

TEST_F(FrameCommandsTest, SeveralFilesTakeTheirAnswersOneAfterAnother) {
    FrameViewStateGet().mode = 1;
    ASSERT_EQ(1, FrameFilesDrop({"a.dfc", "b.dfm", "c.dfs"}));
    EXPECT_EQ("SCRIPT\n", Queued());
    EXPECT_EQ(std::vector<std::string>{"a.dfc"}, FileAnswersLeft());
    // Entries with flag bit 0 count one more pending operation in mode 1 (the shape source does not).
    EXPECT_EQ(2, FrameViewStateGet().pendingOperations);
    // The next one waits while the first command's text is unread.
    EXPECT_EQ(0, WindowInputRead());
    while (CommandQueueNextChar() >= 0) {
    }
    EXPECT_EQ(-1, WindowInputRead());
    EXPECT_EQ("MENU\n", Queued());
    EXPECT_EQ((std::vector<std::string>{"a.dfc", "b.dfm"}), FileAnswersLeft());
    while (CommandQueueNextChar() >= 0) {
    }
    EXPECT_EQ(-1, WindowInputRead());
    EXPECT_EQ("COMPILE\n", Queued());
    while (CommandQueueNextChar() >= 0) {
    }
    EXPECT_EQ(0, WindowInputRead());
}

// Text sent to the editor wakes its wait on the window host (a post hook installed): text sent while the
// editor idles at the prompt is read at once. Without the hook (the console) nothing is posted.
TEST_F(FrameCommandsTest, SentTextWakesTheEditorsWaitOnTheWindowHost) {
    static std::vector<int> posted;
    posted.clear();
    const InputEventPostHook old = InputEventPostHookSet([](int code, std::int32_t, std::int32_t, std::int32_t) {
        posted.push_back(code);
    });
    EXPECT_EQ(1, CommandTextSend("QUIT\n"));
    EXPECT_EQ(1, CommandSendCancelFirst("LINE\n"));
    InputEventPostHookSet(nullptr);
    InputEventsClear();
    EXPECT_EQ(1, CommandTextSend("ZOOM\n"));
    EXPECT_EQ(0, InputEventCount());
    InputEventPostHookSet(old);
    EXPECT_EQ((std::vector<int>{kInputEventWake, kInputEventWake}), posted);
    EXPECT_EQ("QUIT\nLINE\nZOOM\n", Queued());
}

TEST_F(FrameCommandsTest, RecentFilesQueueTheOpenCommandAlone) {
    RecentFileNames()[1] = "old plan; ERASE ALL.dfd";
    FrameViewStateGet().mode = 1;
    EXPECT_EQ(1, FrameCommand(kIdFileRecent1 + 1, 0));
    EXPECT_EQ("OPEN\n", Queued());
    EXPECT_EQ(std::vector<std::string>{"old plan; ERASE ALL.dfd"}, FileAnswersLeft());
    EXPECT_EQ(1, FrameViewStateGet().pendingOperations);
    // An empty slot does nothing.
    EXPECT_EQ(1, RecentFileOpen(kIdFileRecent1 + 3));
    EXPECT_EQ(1u, FileAnswersLeft().size());
}

TEST_F(FrameCommandsTest, FrameCommandsAndMenuPicks) {
    MenuSet& set = MenuSetOfSession();
    MenuSetClear(&set);
    set.nextCommandId = 505;
    SessionDocument document;
    AppGet().sessionDocument = &document;
    // Standard ids send their text (nothing runs: no cancel text goes first).
    EXPECT_EQ(1, FrameCommand(kIdFileSave, 0));
    EXPECT_EQ("SAVE\n", Queued());
    CommandQueueClear();
    // A control's command and id 0 go to the platform.
    EXPECT_EQ(0, FrameCommand(600, 0x10001));
    EXPECT_EQ(0, FrameCommand(0, 0));
    // Menu ids: both ends of the range are picks, others go to the platform.
    EXPECT_EQ(1, FrameCommand(505, 0));
    EXPECT_EQ(1, FrameCommand(500, 0));
    EXPECT_EQ(0, FrameCommand(506, 0));
    ASSERT_EQ(2, InputEventCount());
    InputEvent e;
    ASSERT_EQ(1, InputEventTake(&e));
    EXPECT_EQ(kEventMenuPick, e.code);
    EXPECT_EQ(505, e.a);
    // Without a session document every other id is a pick.
    AppGet().sessionDocument = nullptr;
    InputEventsClear();
    EXPECT_EQ(1, FrameCommand(9999, 0));
    EXPECT_EQ(1, InputEventCount());
    // While the platform is blocked the command is consumed with a notice.
    FrameViewStateGet().blocking = 1;
    EXPECT_EQ(1, FrameCommand(kIdFileSave, 0));
    EXPECT_EQ("", Queued());
    ASSERT_EQ(1u, g_boxes.size());
    EXPECT_NE(std::string::npos, g_boxes[0].find(FrameString(kResFrameBlocked)));
    InputEventsClear();
}

TEST_F(FrameCommandsTest, APickLoadsItsItemsMacro) {
    MenuSet& set = MenuSetOfSession();
    MenuSetClear(&set);
    auto doc = std::make_unique<MenuDocument>();
    doc->name = "P";
    ASSERT_EQ(1, MenuDocumentListsCreate(doc.get()));
    auto section = std::make_unique<PopupMenuSection>("POP1", "Title", kMenuFlagPopup);
    section->items.push_back(std::make_unique<PopupMenuItem>("Circle", "\x03\x03" "CIRCLE\n1,1\n2\n", "", 0));
    std::unique_ptr<MenuObject> object(std::move(section));
    std::vector<std::string> labels{"POP1"};
    ASSERT_EQ(1, MenuSectionRegister(doc->popupSections, object, labels));
    ASSERT_EQ(1, MenuSetAddDocument(&set, doc));
    ASSERT_EQ(1, MenuBarPairAdd(&set, "P", "POP1", nullptr));
    ASSERT_EQ(1, FrameMenusSwitch(&set));
    ASSERT_EQ(1, FrameCommand(500, 0));
    EXPECT_EQ(-1, WindowInputRead());
    ASSERT_EQ(1, MenuMacroPending());
    char item[64];
    char end = 0;
    // At the prompt the cancels go; inside a command the first one cancels it.
    EXPECT_EQ(6, MenuMacroItemRead(item, sizeof item, &end, 0));
    EXPECT_STREQ("CIRCLE", item);
    EXPECT_EQ('\r', end);
    EXPECT_EQ(3, MenuMacroItemRead(item, sizeof item, &end, 1));
    EXPECT_STREQ("1,1", item);
    // An event that is no pick is consumed; an unknown id loads nothing.
    InputEventPost(kMouseMove, 0, 1, 2);
    InputEventPost(kEventMenuPick, 4000, 0, 0);
    EXPECT_EQ(-1, WindowInputRead());
    EXPECT_EQ(-1, WindowInputRead());
    EXPECT_EQ(0, WindowInputRead());
    EXPECT_EQ(1, MenuMacroItemRead(item, sizeof item, &end, 1));
    EXPECT_STREQ("2", item);
    EXPECT_EQ(0, MenuMacroPending());
    MenuMacroEndCheck();
    EXPECT_EQ(nullptr, MenuMacroStateGet().pending);
    MenuSetClear(&set);
}

// The window host's route: a pick of the frame waits for WindowInputRead; the editor idling at its prompt
// is woken by one cancel character, which is read before the pick is taken.
TEST_F(FrameCommandsTest, OnTheWindowHostAFramePickWakesThePromptAndWaitsForTheEntry) {
    MenuSet& set = MenuSetOfSession();
    MenuSetClear(&set);
    auto doc = std::make_unique<MenuDocument>();
    doc->name = "P";
    ASSERT_EQ(1, MenuDocumentListsCreate(doc.get()));
    auto section = std::make_unique<PopupMenuSection>("POP1", "Title", kMenuFlagPopup);
    section->items.push_back(std::make_unique<PopupMenuItem>("Line", "\x03\x03" "LINE\n", "", 0));
    std::unique_ptr<MenuObject> object(std::move(section));
    std::vector<std::string> labels{"POP1"};
    ASSERT_EQ(1, MenuSectionRegister(doc->popupSections, object, labels));
    ASSERT_EQ(1, MenuSetAddDocument(&set, doc));
    ASSERT_EQ(1, MenuBarPairAdd(&set, "P", "POP1", nullptr));
    ASSERT_EQ(1, FrameMenusSwitch(&set));
    static std::vector<int> posted;
    posted.clear();
    const InputEventPostHook old = InputEventPostHookSet([](int code, std::int32_t, std::int32_t, std::int32_t) {
        posted.push_back(code);
    });
    ASSERT_EQ(1, FrameCommand(500, 0));
    InputEventPostHookSet(old);
    // Nothing of the pick went to the block: only the wake of the sent cancel.
    EXPECT_EQ((std::vector<int>{kInputEventWake}), posted);
    EXPECT_EQ(std::string(kPickWakeText), Queued());
    ASSERT_EQ(1, InputEventCount());
    // The sent text goes first; then the entry takes the pick.
    EXPECT_EQ(0, WindowInputRead());
    EXPECT_EQ(0, MenuMacroPending());
    CommandQueueClear();
    EXPECT_EQ(-1, WindowInputRead());
    EXPECT_EQ(1, MenuMacroPending());
    EXPECT_EQ(0, InputEventCount());
    MenuSetClear(&set);
}

TEST_F(FrameCommandsTest, SystemCommandsOfADrawingWindow) {
    FrameViewState& v = FrameViewStateGet();
    // Close does nothing and stops the platform's handling.
    EXPECT_EQ(0, FrameSysCommand(kScClose, 0, 7));
    EXPECT_EQ(0u, v.pending);
    // Mapped commands answer 0, others their masked code.
    EXPECT_EQ(0u, SysCommandNotify(kScMinimize | 0x3, 0));
    EXPECT_EQ(0xF100u, SysCommandNotify(0xF105, 0));

    // Minimise: the window-moved notice only with the notices bit, the view saved the first time and
    // restored the second, the view-size notice twice.
    v.mode = 1;
    v.statusBits = kStatusNotices;
    v.viewCurrent = 3;
    EXPECT_EQ(1, FrameSysCommand(kScMinimize, 0, 7));
    ASSERT_EQ(3u, FrameNoticesGet().size());
    EXPECT_EQ(kNoticeWindowMoved, FrameNoticesGet()[0].code);
    EXPECT_EQ(7, FrameNoticesGet()[0].window);
    EXPECT_EQ(kNoticeViewSize, FrameNoticesGet()[1].code);
    EXPECT_EQ(1, FrameNoticesGet()[1].options[0]);
    EXPECT_EQ(0, FrameNoticesGet()[2].options[0]);
    EXPECT_EQ(3, v.viewSaved);
    EXPECT_TRUE(v.pending & kPendingMinimized);
    v.viewCurrent = 9;
    FrameSysCommand(kScMinimize, 0, 7);
    EXPECT_EQ(3, v.viewCurrent);
    // Maximise after a minimise with another alternative view: it becomes current, suspended.
    v.viewAlternative = 5;
    FrameNoticesGet().clear();
    FrameSysCommand(kScMaximize, 0, 7);
    EXPECT_EQ(5, v.viewCurrent);
    EXPECT_TRUE(v.flags & 0x1);
    EXPECT_TRUE(v.pending & kPendingMaximized);
    EXPECT_EQ(2u, FrameNoticesGet().size());
    // Suspended: moves post nothing even with the move pending.
    v.movePending = true;
    FrameNoticesGet().clear();
    FrameSysCommand(kScMove, 0, 7);
    EXPECT_TRUE(FrameNoticesGet().empty());
    v.flags = 0;
    FrameSysCommand(kScMove, 0, 7);
    EXPECT_EQ(1u, FrameNoticesGet().size());
    EXPECT_FALSE(v.movePending);
    // Without the notices bit no window-moved notice goes out.
    v.statusBits = 0;
    FrameNoticesGet().clear();
    FrameSysCommand(kScNextWindow, 0, 7);
    EXPECT_TRUE(FrameNoticesGet().empty());
    EXPECT_TRUE(v.flags & 0x1);
    // Not a drawing window: only the platform's handling.
    v.activeIsDrawing = false;
    v.pending = 0;
    EXPECT_EQ(1, FrameSysCommand(kScClose, 0, 7));
    EXPECT_EQ(0u, v.pending);
}

TEST_F(FrameCommandsTest, MouseEventsAndCursor) {
    FrameViewState& v = FrameViewStateGet();
    ViewMouseEventPost(kMouseLeftDown, 1, 10, 20);
    EXPECT_EQ(0, InputEventCount());  // mouse input not wanted
    EXPECT_TRUE(v.movePending);
    v.inputFlags = 0x11;
    ViewMouseEventPost(kMouseLeftDown, 1, 10, 20);
    ASSERT_EQ(1, InputEventCount());
    EXPECT_EQ(0x1, v.inputFlags);
    v.statusState = 2;
    ViewMouseEventPost(kMouseMove, 0, 1, 1);
    EXPECT_EQ(1, InputEventCount());
    v.statusState = 0;
    v.deviceAttached = 1;
    ViewMouseEventPost(kMouseMove, 0, 1, 1);
    EXPECT_EQ(1, InputEventCount());
    v.mouseWithDevice = 1;
    ViewMouseEventPost(kMouseMove, 0, 1, 1);
    EXPECT_EQ(2, InputEventCount());
    InputEventsClear();

    EXPECT_EQ(-1, ViewSetCursor(2, 1));
    v.statusState = 1;
    EXPECT_EQ(1, ViewSetCursor(1, 1));
    EXPECT_EQ(0, ViewSetCursor(1, 0));
    v.cursorOverride = 1;
    EXPECT_EQ(0, ViewSetCursor(1, 1));
}

std::vector<std::vector<std::uint8_t>> g_requests;
int LinkEntry(const std::uint8_t* request, int length, std::int32_t reply[4]) {
    g_requests.emplace_back(request, request + length);
    reply[0] = 0x12345;  // only its low 16 bits count
    reply[1] = -2;
    reply[2] = 70000;
    reply[3] = -70000;
    return 0;
}

TEST_F(FrameCommandsTest, DeviceLinkNoticesAndPolls) {
    g_requests.clear();
    DeviceLinkEntryGet() = &LinkEntry;
    EXPECT_EQ(0, LinkWindowNotice(3, 0x01020304, 5, -1));
    ASSERT_EQ(1u, g_requests.size());
    const std::vector<std::uint8_t> expected{25, 0, 18, 0, 4, 3, 2, 1, 0xF3, 0x7F, 5, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(expected, g_requests[0]);
    EXPECT_EQ(0, LinkWindowNotice(7, 0, 0, 0));  // no seventh notice
    EXPECT_EQ(1u, g_requests.size());
    EXPECT_EQ(0, LinkWindowPoll(1));
    EXPECT_EQ(0xF0, g_requests[1][8]);
    InputEvent a, b;
    ASSERT_EQ(1, InputEventTake(&a));
    ASSERT_EQ(1, InputEventTake(&b));
    EXPECT_EQ(kEventTabletA, a.code);
    EXPECT_EQ(0x2345, a.a);
    EXPECT_EQ(-2, a.b);
    EXPECT_EQ(kEventTabletB, b.code);
    EXPECT_EQ(70000, b.a);
    EXPECT_EQ(-70000, b.b);
    TabletEventPost(0xA123, 0x00050006);
    ASSERT_EQ(1, InputEventTake(&a));
    EXPECT_EQ(0xA, a.a);
    EXPECT_EQ(0x123, a.b);
    ASSERT_EQ(1, InputEventTake(&b));
    EXPECT_EQ(5, b.a);
    EXPECT_EQ(6, b.b);
    DeviceLinkEntryGet() = nullptr;
}

TEST_F(FrameCommandsTest, HelpAndStateWord) {
    EXPECT_EQ(0, HelpCommandSend());
    EXPECT_EQ(FrameString(kResHelpCommand) + "\n", Queued());
    EXPECT_EQ(1, AppStateWordSet(4));
    EXPECT_EQ(0, AppStateWordSet(4));
    EXPECT_EQ(1, AppStateWordSet(0));
}

int g_helpAsked = 0;

TEST_F(FrameCommandsTest, SmallHandlers) {
    // Only the nine mouse codes reach the view's post.
    FrameViewStateGet().inputFlags = 1;
    for (int code : {511, 521}) EXPECT_EQ(0, ViewMouseMessage(code, 0, 0, 0)) << code;
    for (int code = kMouseMove; code <= kMouseMiddleUp; ++code) EXPECT_EQ(1, ViewMouseMessage(code, 0, 0, 0));
    EXPECT_EQ(9, InputEventCount());
    InputEventsClear();
    // Help: the first window that answers ends the request.
    g_helpAsked = 0;
    std::vector<int (*)()> chain{[] { return ++g_helpAsked, 0; }, [] { return ++g_helpAsked, 1; },
                                 [] { return ++g_helpAsked, 1; }};
    EXPECT_EQ(1, ContextHelpRequest(chain));
    EXPECT_EQ(2, g_helpAsked);
    // The two status texts.
    EXPECT_EQ(1, FrameNoticeTextSet(1));
    EXPECT_EQ(kFrameNoticeTexts[1], FrameViewStateGet().statusItem16);
    EXPECT_EQ(0, FrameNoticeTextSet(2));
    // Overlap: only with the test switched on, only visible windows, touching edges do not overlap.
    const WindowRect frame{0, 0, 100, 100, true};
    const std::vector<WindowRect> above{{100, 0, 200, 100, true}, {50, 50, 60, 60, false}};
    EXPECT_EQ(0, FrameOverlapped(frame, above));
    FrameViewStateGet().flags = 0x10;
    EXPECT_EQ(0, FrameOverlapped(frame, above));
    EXPECT_EQ(1, FrameOverlapped(frame, {{99, 99, 120, 120, true}}));
    FrameViewStateGet().flags = 0;
    EXPECT_EQ(0, FrameOverlapped(frame, {{99, 99, 120, 120, true}}));
}

}  // namespace
}  // namespace drafter
