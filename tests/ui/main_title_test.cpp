// The main window's title by the document title and the display mode word, and on Qt's offscreen platform
// the title after a menu load and a mode change and the menus' pop-up at the cursor ("$P0=*").
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/application.h"
#include "app/menus/frame_menus.h"
#include "app/menus/menu_set.h"
#include "app/menus/menu_swaps.h"
#include "app/menus/screen_menu.h"
#include "app/session_loop.h"
#include "foundation/message_file.h"
#include "ui/frame/main_frame.h"
#include "ui/frame/main_title.h"
#include "ui/view/session_document.h"

namespace drafter {
namespace main_title_test {

// Both tests work on state that outlives a single case: the session document pointer and the title
// state, which holds the mode word and the title kept from earlier calls. The pointer is saved and
// put back, and the title state is emptied before and after each test, so a title kept in one
// cannot show up in the next.
class MainTitleTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!MsgTableLoaded()) {
            ASSERT_GE(MsgTableOpen(MsgTableDefaultPath(), nullptr), 0);
            // Set only when this fixture opened the message table, so that TearDown leaves a table
            // opened elsewhere in place.
            openedMessages_ = true;
        }
        savedSession_ = AppGet().sessionDocument;
        MainTitleStateGet() = MainTitleState{};
    }
    void TearDown() override {
        AppGet().sessionDocument = savedSession_;
        MainTitleStateGet() = MainTitleState{};
        if (openedMessages_) MsgTableClose(0);
    }
    SessionDocument* savedSession_ = nullptr;
    bool openedMessages_ = false;
};

TEST_F(MainTitleTest, TheTitleJoinsProgramDocumentAndModeText) {
    SessionDocument session;
    // The flag reset decides whether the kept title is dropped. With a session the session's title
    // takes its place, or Untitled when that is empty; without a session nothing does, which is
    // why plan.dfd does not appear in the first row.
    struct Case {
        const char* name;
        bool started;      // a session document exists
        const char* text;  // given text (null: none)
        int reset;
        const char* sessionTitle;
        int mode;
        const char* title;
    } cases[] = {
        {"before the start-up", false, nullptr, 1, "plan.dfd", 0, "Drafter"},
        {"a given title", false, "plan.dfd", 0, "", 0, "Drafter - plan.dfd"},
        {"kept until reset", false, nullptr, 0, "", 0, "Drafter - plan.dfd"},
        {"reset after the start-up: the session's", true, nullptr, 1, "house.dfd", 0, "Drafter - house.dfd"},
        {"no title at all: string 284", true, nullptr, 1, "", 0, "Drafter - Untitled"},
        {"mode 5", true, "a", 0, "", 5, "Drafter - a - Display mode 5"},
        {"mode 6", true, nullptr, 0, "", 6, "Drafter - a - Display mode 6"},
        {"mode 9", true, nullptr, 0, "", 9, "Drafter - a - Display mode 9"},
        {"mode 10", true, nullptr, 0, "", 10, "Drafter - a - Display mode 10"},
        {"mode 17", true, nullptr, 0, "", 17, "Drafter - a - Display mode 17"},
        {"mode 18", true, nullptr, 0, "", 18, "Drafter - a - Display mode 18"},
        {"a mode without text", true, nullptr, 0, "", 7, "Drafter - a"},
        {"mode without document", false, nullptr, 1, "", 9, "Drafter - Display mode 9"},
    };
    // The rows run in order over one title state, so they cannot be moved freely. The row with
    // mode 5 gives the title "a", and the rows up to mode 7 pass no text and still expect "a"; the
    // last row's reset drops it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppGet().sessionDocument = c.started ? &session : nullptr;
        MainTitleStateGet().modeWord = c.mode;
        EXPECT_EQ(c.title, MainWindowTitleCompose(c.text, c.reset, c.sessionTitle));
    }
    EXPECT_EQ("", MainTitleModeText(0));
}

TEST_F(MainTitleTest, TheWindowShowsTheTitleAfterAMenuLoadAndAModeChangeAndThePopupAtTheCursor) {
    char pattern[] = "/tmp/main_title_XXXXXX";
    // mkdtemp writes the directory's name over the X characters, so the pattern must be a writable
    // array and not a literal's pointer.
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string dir = pattern;
    // The pulldown named POP0 stands second in the file, so the cursor pop-up has to be found by
    // its name and not by its place. Showing the first one would give the single item Alpha.
    std::ofstream(dir + "/pop.dfm") << "group = POP\n"
                                       ":: pulldown FIRST\n"
                                       "named as POP1\n"
                                       "[&First]\n"
                                       "^A^ [Alpha] ALPHA\n"
                                       ":: pulldown CURSOR\n"
                                       "named as POP0\n"
                                       "[Cursor]\n"
                                       "{gray} ^B^ [Beta] BETA\n"
                                       "{separator} [-]\n"
                                       "^C^ [Gamma] GAMMA\n";
    MainFrame frame;
    ASSERT_EQ(0, frame.MainFrameOnCreate());
    // The application now holds a pointer to a local frame, which must be cleared before the test
    // returns.
    AppMainFrameSet(&frame);
    SessionDocument session;
    AppGet().sessionDocument = &session;
    SessionDocumentStateReset();
    MenuSet& set = MenuSetOfSession();
    MenuSetClear(&set);
    // The name is passed without its extension, and the load still finds pop.dfm.
    ASSERT_EQ(0, MenuFileLoad((dir + "/pop").c_str()));
    MainWindowTitleSet(nullptr, 1);
    EXPECT_EQ(QStringLiteral("Drafter - Untitled"), frame.windowTitle());
    // The mode word is set first because the title is composed inside the following call.
    MainTitleStateGet().modeWord = 17;
    MainWindowTitleSet("pop.dfd", 0);
    EXPECT_EQ(QStringLiteral("Drafter - pop.dfd - Display mode 17"), frame.windowTitle());

    // "$P0=*": the cursor pop-up's model shown as a menu of the main frame.
    const PopupMenuShowHook previous = PopupMenuShowHookSet(&MainFramePopupShow);
    // The macro expands to empty text; its result is the menu that the hook shows as a child of
    // the frame.
    EXPECT_EQ("", MenuTextExpand("$P0=*", nullptr));
    QMenu* shown = frame.findChild<QMenu*>();
    ASSERT_NE(nullptr, shown);
    EXPECT_TRUE(shown->isVisible());
    const QList<QAction*> actions = shown->actions();
    // The separator counts as an action, so Beta, the separator and Gamma make three.
    ASSERT_EQ(3, actions.size());
    EXPECT_EQ(QStringLiteral("Beta"), actions[0]->text());
    EXPECT_FALSE(actions[0]->isEnabled());  // a greyed item
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(QStringLiteral("Gamma"), actions[2]->text());
    EXPECT_TRUE(actions[2]->isEnabled());
    shown->close();
    // The last lookup expects the frame to have no menu child, so the closed pop-up must be gone
    // before it runs.
    QApplication::processEvents();
    // P1=* shows nothing.
    EXPECT_EQ("", MenuTextExpand("$P1=*", nullptr));
    EXPECT_EQ(nullptr, frame.findChild<QMenu*>());

    (void)PopupMenuShowHookSet(previous);
    MenuSetClear(&set);
    MenuNameSet(nullptr, nullptr);
    // Done while the frame still exists, since it is destroyed at the end of this scope.
    AppMainFrameSet(nullptr);
    std::filesystem::remove_all(dir);
}

}  // namespace main_title_test
}  // namespace drafter
