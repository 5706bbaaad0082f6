// End to end through the real command loop: MENU records the drawing's menu name, which the saved drawing
// keeps and its reopening loads again; UNDO after a MENU of another name gives the first name back, while a
// MENU of the same name records no step; HELP prints the help page's path and topic on the console.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "app/command_numbers.h"
#include "app/menus/frame_menus.h"
#include "app/menus/menu_set.h"
#include "tests/app/headless_session.h"

namespace drafter {
namespace menu_load_end_to_end_test {

std::string g_drawingMenu;
int ReadDrawingMenu(const char*) {
    g_drawingMenu = DrawingMenuNameGet();
    return kCommandDone;
}

class MenuLoadEndToEnd : public HeadlessSession {
protected:
    void SetUp() override {
        HeadlessSession::SetUp();
        Forget();
        for (const char* group : {"first", "second"})
            std::ofstream(Path(std::string(group) + ".dfm"))
                << "group = " << group << "\n:: pulldown A\nnamed as POP1\n[A]\n^X^ [x] X\n";
    }
    void TearDown() override {
        Forget();
        HeadlessSession::TearDown();
    }
    // No menu loaded and no name remembered.
    static void Forget() {
        MenuSetClear(&MenuSetOfSession());
        MenuNameSet(nullptr, nullptr);
        ConfiguredMenuNameWrite("");
    }
};

TEST_F(MenuLoadEndToEnd, TheSavedDrawingKeepsItsMenuAndLoadsItWhenReopened) {
    const std::string plan = Path("plan.dfd");
    EXPECT_EQ(0, Run(plan, Script("MENU\n" + Path("first") + "\nEND\n"))) << Output();
    ASSERT_TRUE(Exists(plan)) << Output();
    Forget();
    SessionLoopReset();
    Probe(kCmdStatus, &ReadDrawingMenu);
    EXPECT_EQ(0, Run(plan, Script("STATUS\nQUIT\n"))) << Output();
    EXPECT_EQ(Path("first"), g_drawingMenu);
    EXPECT_NE(nullptr, MenuSetFind(&MenuSetOfSession(), "FIRST")) << Output();
    EXPECT_EQ(Path("first"), std::string(MenuNameGet()));
}

TEST_F(MenuLoadEndToEnd, UndoGivesBackTheDrawingsFormerMenuName) {
    struct Case {
        const char* what;
        const char* second;
        const char* after;  // the drawing's menu name after UNDO 1
    };
    const Case cases[] = {
        {"another name: the first comes back", "second", "first"},
        {"the same name: no step, nothing changes", "first", "first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Forget();
        SessionLoopReset();
        Probe(kCmdStatus, &ReadDrawingMenu);
        g_drawingMenu = "unread";
        const std::string script =
            "MENU\n" + Path("first") + "\nMENU\n" + Path(c.second) + "\nUNDO\n1\nSTATUS\nQUIT\n";
        EXPECT_EQ(0, Run(Path(std::string(c.second) + ".dfd"), Script(script))) << Output();
        EXPECT_EQ(Path(c.after), g_drawingMenu) << Output();
    }
}

TEST_F(MenuLoadEndToEnd, HelpPrintsThePagesPathAndTopic) {
    EXPECT_EQ(0, Run("", Script("HELP\n"))) << Output();
    EXPECT_TRUE(Has(Output(), std::string(kHelpFileName) + "#topic-0")) << Output();
}

}  // namespace menu_load_end_to_end_test
}  // namespace drafter
