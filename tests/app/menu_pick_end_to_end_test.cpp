// End to end through the real command loop: a script loads a compiled test menu with MENU; a test host then
// posts a pick of a pull-down item whose macro draws a circle and presses an accelerator whose text draws
// another; END saves the drawing, which is reopened: both circles are there. Menu texts typed in scripts
// ($P4=+GROUP.MENU, $GROUP.TAG=? and $GROUP.TAG=|) change the default menu and run its items.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "app/command_numbers.h"
#include "app/frame_commands.h"
#include "app/menus/frame_menus.h"
#include "app/menus/menu_set.h"
#include "app/menus/screen_menu.h"
#include "devices/command_queue.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "foundation/message_file.h"
#include "tests/app/headless_session.h"

namespace drafter {
namespace menu_pick_test {

std::vector<std::pair<double, double>> g_circles;  // centre x and radius
std::vector<std::pair<Point3, Point3>> g_lines;

int LookForLines(const char*) {
    g_lines.clear();
    EntityReaderRewind();
    while (EntityReadNext() == 0) {
        const LegacyEntityRecord& r = EntityRecord();
        if (r.TypeCode == kTypeCodeLine) g_lines.emplace_back(r.P1, r.P2);
    }
    return kCommandDone;
}

int LookForCircles(const char*) {
    g_circles.clear();
    EntityReaderRewind();
    while (EntityReadNext() == 0) {
        const LegacyEntityRecord& r = EntityRecord();
        if (r.TypeCode == kTypeCodeCircle) g_circles.emplace_back(r.Center.x, r.Radius);
    }
    return kCommandDone;
}

// The keyboard of the host: queued command text first (what the accelerator sent), then the keys, then
// the end of the input.
std::string g_keys;
std::size_t g_at = 0;
int HostKey() {
    const int queued = CommandQueueNextChar();
    if (queued >= 0) return queued;
    return g_at < g_keys.size() ? static_cast<unsigned char>(g_keys[g_at++]) : kInputKeyEnd;
}

class MenuPickTest : public HeadlessSession {
protected:
    void SetUp() override {
        HeadlessSession::SetUp();
        InputDeviceServices devices{};
        devices.displayQueueSync = &HostKey;
        devices.displayQueuePoll = [] { return kInputKeyNone; };
        devices.beep = [] {};
        InputDeviceServicesSet(devices);
        CommandQueueClear();
        FrameCommandsReset();
        MenuMacroReset();
        MenuSetClear(&MenuSetOfSession());
    }
    void TearDown() override {
        CommandQueueClear();
        FrameCommandsReset();
        MenuMacroReset();
        MenuSetClear(&MenuSetOfSession());
        MenuNameSet(nullptr, nullptr);
        HeadlessSession::TearDown();
    }
    int RunWithKeys(const std::string& drawing, const std::string& script, const std::string& keys) {
        g_keys = keys;
        g_at = 0;
        return Run(drawing, script);
    }
};

TEST_F(MenuPickTest, APickAndAnAcceleratorDrawCirclesThatAreSavedAndReopened) {
    // The test menu, compiled by the first load (its compiled file is written beside it).
    std::ofstream(Path("picks.dfm")) << "group = PICKS\n"
                                        ":: pulldown DRAW\n"
                                        "named as POP1\n"
                                        "^DRAW^ [&Draw]\n"
                                        "^CIRC^ [&Circle] ^C^CCIRCLE;0,0;5;\n"
                                        ":: keys\n"
                                        "ctrl+\"K\" ^C^CCIRCLE;20,0;3;\n";
    const std::string plan = Path("plan.dfd");
    EXPECT_EQ(0, RunWithKeys("", Script("MENU\n" + Path("picks") + "\n"), "")) << Output();
    EXPECT_TRUE(Has(Output(), "Menu " + Path("picks") + " loaded.")) << Output();
    EXPECT_TRUE(Exists(Path("picks.dfn")));
    const MenuSet& set = MenuSetOfSession();
    ASSERT_EQ(1u, set.documents.size());
    ASSERT_EQ(1u, set.menuBarPairs.size());
    ASSERT_TRUE(FrameMenuStateGet().bar);
    EXPECT_EQ("&Draw", FrameMenuStateGet().bar->items[0].label);

    // The host: the item's id from the shown menu, picked; the accelerator pressed.
    const std::uint32_t id = FrameMenuStateGet().bar->items[0].submenu->items[0].id;
    EXPECT_EQ(kMenuFirstCommandId, id);
    EXPECT_EQ(1, FrameCommand(id, 0));
    EXPECT_EQ(1, AccelDispatch(nullptr, 'K', kAccelControl));
    SessionLoopReset();
    EXPECT_EQ(0, RunWithKeys(plan, "", "END\n")) << Output();
    EXPECT_TRUE(Exists(plan)) << Output();

    // Reopened: both circles.
    SessionLoopReset();
    Probe(kCmdStatus, &LookForCircles);
    EXPECT_EQ(0, RunWithKeys(plan, "", "STATUS\nQUIT\n")) << Output();
    ASSERT_EQ(2u, g_circles.size()) << Output();
    // The typed text of the key may come before the pick's macro: the order is the input's, not the host's.
    std::sort(g_circles.begin(), g_circles.end());
    EXPECT_DOUBLE_EQ(0.0, g_circles[0].first);
    EXPECT_DOUBLE_EQ(5.0, g_circles[0].second);
    EXPECT_DOUBLE_EQ(20.0, g_circles[1].first);
    EXPECT_DOUBLE_EQ(3.0, g_circles[1].second);
}

// A menu that cannot be loaded leaves the loaded one in place and asks again; "." unloads it.
TEST_F(MenuPickTest, AFailedLoadKeepsTheMenuAndADotUnloadsIt) {
    std::ofstream(Path("keep.dfm")) << "group = KEEP\n:: pulldown A\nnamed as POP1\n[A]\n[x] X\n";
    EXPECT_EQ(0, RunWithKeys("", Script("MENU\n" + Path("keep") + "\n"), "")) << Output();
    ASSERT_EQ(1u, MenuSetOfSession().documents.size());
    SessionLoopReset();
    EXPECT_EQ(0, RunWithKeys("", Script("MENU\n" + Path("nosuch") + "\n"), "")) << Output();
    EXPECT_TRUE(Has(Output(), "The menu " + Path("nosuch") + " cannot be loaded.")) << Output();
    ASSERT_EQ(1u, MenuSetOfSession().documents.size());
    EXPECT_NE(nullptr, MenuSetFind(&MenuSetOfSession(), "KEEP"));
    SessionLoopReset();
    EXPECT_EQ(0, RunWithKeys("", Script("MENU\n.\n"), "")) << Output();
    EXPECT_TRUE(MenuSetOfSession().documents.empty());
    EXPECT_TRUE(FrameMenuStateGet().isDefault);
}

// The default menu changed by menu texts a script types: a menu inserted and removed, the marks of ID_LINE
// set and asked for (the reply shows them), the item run by name with the points typed after it.
TEST_F(MenuPickTest, MenuTextsInAScriptChangeTheMenusAndRunAnItem) {
    const MenuSet& set = MenuSetOfSession();
    auto topLabels = [] {
        std::string labels;
        for (const MenuModelItem& top : FrameMenuStateGet().bar->items) labels += top.label + "|";
        return labels;
    };
    auto lineItem = []() -> const MenuModelItem* {
        for (const MenuModelItem& top : FrameMenuStateGet().bar->items)
            if (top.submenu)
                for (const MenuModelItem& item : top.submenu->items)
                    if (item.label == "&Line") return &item;
        return nullptr;
    };
    // The program's default menu, beside the message file in the support folder, loaded from a copy (its
    // compiled file goes beside the copy).
    std::string support = MsgTableDefaultPath();
    support.erase(support.find_last_of('/') + 1);
    {
        std::ifstream in(support + "drafter.dfm");
        ASSERT_TRUE(in.good()) << support;
        std::ofstream(Path("drafter.dfm")) << in.rdbuf();
    }
    EXPECT_EQ(0, RunWithKeys("", Script("MENU\n" + Path("drafter") + "\n"), "")) << Output();
    ASSERT_NE(nullptr, MenuSetFind(&set, "DRAFTER")) << Output();
    ASSERT_TRUE(FrameMenuStateGet().bar);
    EXPECT_EQ("&File|&Edit|&Draw|", topLabels());

    // Inserted as the fourth menu, then removed.
    SessionLoopReset();
    EXPECT_EQ(0, RunWithKeys("", Script("$P4=+DRAFTER.EDIT\n"), "")) << Output();
    EXPECT_EQ("&File|&Edit|&Draw|&Edit|", topLabels());
    SessionLoopReset();
    EXPECT_EQ(0, RunWithKeys("", Script("$P2=-\n"), "")) << Output();
    EXPECT_EQ("&File|&Draw|&Edit|", topLabels());

    // The marks of ID_LINE: set, answered as the reply, shown in the frame's model.
    SessionLoopReset();
    EXPECT_EQ(0, RunWithKeys("", Script("$DRAFTER.ID_LINE=~\n$DRAFTER.ID_LINE=#?\n"), "")) << Output();
    EXPECT_TRUE(Has(Output(), "DRAFTER.ID_LINE=~\n")) << Output();
    ASSERT_NE(nullptr, lineItem());
    EXPECT_EQ(kMenuFlagGrayed, lineItem()->flags & (kMenuFlagGrayed | kMenuFlagChecked));
    SessionLoopReset();
    EXPECT_EQ(0, RunWithKeys("", Script("$DRAFTER.ID_LINE=\n$DRAFTER.ID_LINE=?\n"), "")) << Output();
    EXPECT_EQ(0u, lineItem()->flags & (kMenuFlagGrayed | kMenuFlagChecked));

    // Run by name: the item's pick reaches the editor at its prompt, and the typed points draw the line.
    const std::string plan = Path("lines.dfd");
    SessionLoopReset();
    EXPECT_EQ(0, RunWithKeys(plan, Script("$DRAFTER.ID_LINE=|\n0,0\n10,5\n\nEND\n"), "")) << Output();
    EXPECT_TRUE(Exists(plan)) << Output();
    EXPECT_EQ("&File|&Draw|&Edit|", topLabels());
    SessionLoopReset();
    Probe(kCmdStatus, &LookForLines);
    EXPECT_EQ(0, RunWithKeys(plan, "", "STATUS\nQUIT\n")) << Output();
    ASSERT_EQ(1u, g_lines.size()) << Output();
    EXPECT_DOUBLE_EQ(0.0, g_lines[0].first.x);
    EXPECT_DOUBLE_EQ(10.0, g_lines[0].second.x);
    EXPECT_DOUBLE_EQ(5.0, g_lines[0].second.y);
}

}  // namespace menu_pick_test
}  // namespace drafter
