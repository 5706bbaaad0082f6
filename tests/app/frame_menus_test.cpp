// The menu set and the frame menus: command ids across builds and a clear, the recent-file placeholder, the
// menu-pick range, tool bars, the screen-page history, accelerators, label codes and the pair lists.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/frame_commands.h"
#include "app/menus/frame_menus.h"
#include "app/menus/menu_compiler.h"
#include "app/menus/menu_files.h"
#include "app/menus/menu_set.h"
#include "database/core/fixed_names.h"
#include "devices/command_queue.h"
#include "tests/support/temp_folder.h"

namespace drafter {
namespace {

using testing_support::TempFolder;

// Two pull-downs (the first with the recent-file placeholder, a separator and a submenu), a pop-up, keys and
// a tool bar of two buttons and a spacer.
const char kMenu[] =
    "group = T\n"
    ":: pulldown FIRST\n"
    "named as POP1\n"
    "[&First]\n"
    "^A^ [Alpha] ^C^CLINE\n"
    "^ID_RECENT_FILES^ [Recent]\n"
    "{separator} [-]\n"
    "{popup} ^SUB^ [More]\n"
    "{end} ^B^ [Beta] ^C^CARC\n"
    "^C^ [Gamma] ^C^CCIRCLE\n"
    ":: pulldown SECOND\n"
    "named as POP2\n"
    "[&Second]\n"
    "^D^ [Delta] ^C^CERASE\n"
    ":: pulldown CURSOR\n"
    "named as POP0\n"
    "[Cursor]\n"
    "^E^ [Epsilon] ^C^CMOVE\n"
    ":: keys\n"
    "ctrl+\"K\" KEYTEXT\n"
    "^D^ ctrl+\"D\"\n"
    "^NOSUCH^ ctrl+\"Q\"\n"
    ":: toolbars\n"
    "bar ^Tools^ [Tools] 1 1 0\n"
    "button ^TB1^ [One] [first] [f] ONE\n"
    "space ^TB2^\n"
    "button ^TB3^ [Three] [third] [t] THREE\n";

class FrameMenusTest : public ::testing::Test {
protected:
    void SetUp() override {
        MenuSetClear(&set_);
        previous_ = MenuWindowHooksSet(MenuWindowHooks{&ToolBarBuildHook, nullptr, nullptr, nullptr});
    }
    void TearDown() override {
        MenuSetClear(&set_);
        MenuWindowHooksSet(previous_);
    }
    MenuDocument* Open(const std::string& name, const std::string& text) {
        folder_.Write(name + kMenuSourceExtension, text);
        return MenuDocumentOpen(&set_, (folder_.Dir() + name).c_str());
    }
    static PopupMenuItem* Item(MenuDocument* doc, const char* section, std::size_t i) {
        return static_cast<PopupMenuItem*>(DocNamedEntryFind(doc, section)->items[i].get());
    }
    // The ids of a model's items, submenus inline.
    static void Ids(const MenuModel* model, std::vector<std::uint32_t>* out) {
        for (const MenuModelItem& item : model->items) {
            if (item.submenu)
                Ids(item.submenu, out);
            else if (item.kind != MenuModelKind::kSeparator)
                out->push_back(item.id);
        }
    }

    TempFolder folder_;
    MenuSet set_;
    MenuWindowHooks previous_;
};

TEST_F(FrameMenusTest, IdsAcrossTwoBuildsAndAClear) {
    MenuDocument* doc = Open("t", kMenu);
    ASSERT_NE(nullptr, doc);
    ToolBarSection* bar = MenuToolBarFind(doc, "Tools");
    ASSERT_NE(nullptr, bar);
    // Opening built the tool bar: three items take 500..502.
    EXPECT_EQ(503u, set_.nextCommandId);
    ASSERT_EQ(1, MenuBarPairAdd(&set_, "T", "POP1", nullptr));
    ASSERT_EQ(1, MenuBarPairAdd(&set_, "T", "POP2", nullptr));
    ASSERT_EQ(1, MenuCurrentPopupSet(&set_, "T", "POP0"));

    ASSERT_EQ(1, FrameMenusSwitch(&set_));
    const FrameMenuState& frame = FrameMenuStateGet();
    ASSERT_TRUE(frame.bar);
    EXPECT_FALSE(frame.isDefault);
    ASSERT_EQ(2u, frame.bar->items.size());
    EXPECT_EQ("&First", frame.bar->items[0].label);
    // The current pop-up first (503), then Alpha, the placeholder (the first recent id), Beta in the submenu,
    // Gamma, Delta; then the tool bar renumbered after them.
    EXPECT_EQ(503u, Item(doc, "POP0", 0)->commandId);
    std::vector<std::uint32_t> ids;
    Ids(frame.bar.get(), &ids);
    EXPECT_EQ((std::vector<std::uint32_t>{504, kIdFileRecent1, 505, 506, 507}), ids);
    PopupMenuItem* recent = Item(doc, "POP1", 1);
    EXPECT_TRUE(recent->flags & kMenuFlagGrayed);  // kept gray from the first build on
    EXPECT_FALSE(frame.bar->items[0].submenu->items[1].flags & kMenuFlagGrayed);  // shown with the flags read
    EXPECT_EQ(508u, bar->items[0]->commandId);
    EXPECT_EQ(510u, bar->items[2]->commandId);
    EXPECT_EQ(511u, set_.nextCommandId);
    // The model follows the renumbering: the spacer keeps its place between the two buttons.
    ToolBarModel* model = ToolBarModelOf(bar);
    ASSERT_NE(nullptr, model);
    ASSERT_EQ(3u, model->buttons.size());
    EXPECT_EQ(4, model->buttons[1].mode);
    EXPECT_EQ(6, model->buttons[1].width);
    EXPECT_EQ(508u, model->buttons[0].id);
    EXPECT_EQ(&model->buttons[2], ToolBarButtonById(bar, 510));

    // A second switch without a reload goes on from the counter; the placeholder is found again.
    const std::uint32_t serial = frame.serial;
    ASSERT_EQ(1, FrameMenusSwitch(&set_));
    EXPECT_EQ(serial + 1, frame.serial);
    ids.clear();
    Ids(frame.bar.get(), &ids);
    EXPECT_EQ((std::vector<std::uint32_t>{512, kIdFileRecent1, 513, 514, 515}), ids);
    EXPECT_TRUE(frame.bar->items[0].submenu->items[1].flags & kMenuFlagGrayed);
    EXPECT_EQ(519u, set_.nextCommandId);

    // Clear: everything goes and the counter starts again at 500.
    MenuSetClear(&set_);
    EXPECT_EQ(kMenuFirstCommandId, set_.firstCommandId);
    EXPECT_EQ(kMenuFirstCommandId, set_.nextCommandId);
    EXPECT_TRUE(set_.documents.empty());
    EXPECT_TRUE(set_.menuBarPairs.empty());
    EXPECT_EQ(nullptr, ToolBarModelOf(bar));
    // An empty set takes the built-in menu.
    ASSERT_EQ(1, FrameMenusSwitch(&set_));
    EXPECT_TRUE(frame.isDefault);
    ASSERT_FALSE(frame.bar->items.empty());
}

TEST_F(FrameMenusTest, ASetThatGoesTakesItsToolBarModels) {
    const ToolBarSection* bar = nullptr;
    {
        MenuSet local;
        folder_.Write(std::string("l") + kMenuSourceExtension, kMenu);
        MenuDocument* doc = MenuDocumentOpen(&local, (folder_.Dir() + "l").c_str());
        ASSERT_NE(nullptr, doc);
        bar = MenuToolBarFind(doc, "Tools");
        ASSERT_NE(nullptr, ToolBarModelOf(bar));
    }
    EXPECT_EQ(nullptr, ToolBarModelOf(bar));
}

TEST_F(FrameMenusTest, MenuPickRangeIncludesBothEnds) {
    MenuSet& session = MenuSetOfSession();
    MenuSetClear(&session);
    session.nextCommandId = 510;
    struct Case {
        std::uint32_t id;
        int inRange;
    } cases[] = {{499, 0}, {500, 1}, {505, 1}, {510, 1}, {511, 0}};
    for (const Case& c : cases) EXPECT_EQ(c.inRange, MenuPickInRange(c.id)) << c.id;
    // First beyond next: no id is in range.
    session.firstCommandId = 520;
    EXPECT_EQ(0, MenuPickInRange(515));
    EXPECT_EQ(0, MenuPickInRange(520));
    MenuSetClear(&session);
    EXPECT_EQ(1, MenuPickInRange(500));
}

TEST_F(FrameMenusTest, AFailingBarKeepsThePresentMenu) {
    MenuDocument* doc = Open("t", kMenu);
    ASSERT_NE(nullptr, doc);
    ASSERT_EQ(1, MenuBarPairAdd(&set_, "T", "POP1", nullptr));
    ASSERT_EQ(1, FrameMenusSwitch(&set_));
    const MenuModel* shown = FrameMenuStateGet().bar.get();
    // A pair whose section does not exist aborts the build.
    set_.menuBarPairs.push_back(MenuPair{"T", "NOSUCH"});
    EXPECT_EQ(0, FrameMenusSwitch(&set_));
    EXPECT_EQ(shown, FrameMenuStateGet().bar.get());
}

TEST_F(FrameMenusTest, PopupBuildNeedsThePopupFlagAndStopsAtAFailingSubmenu) {
    MenuDocument* doc = Open("t", kMenu);
    ASSERT_NE(nullptr, doc);
    PopupMenuSection* first = DocNamedEntryFind(doc, "POP1");
    std::uint32_t counter = 700;
    first->flags &= ~kMenuFlagPopup;
    EXPECT_EQ(nullptr, PopupBuild(doc, first, &counter));
    first->flags |= kMenuFlagPopup;
    // The submenu (item 3) cannot be built: what came before it is the result.
    Item(doc, "POP1", 3)->submenu->flags = 0;
    auto model = PopupBuild(doc, first, &counter);
    ASSERT_TRUE(model);
    ASSERT_EQ(3u, model->items.size());
    EXPECT_EQ(700u, model->items[0].id);
    EXPECT_EQ(MenuModelKind::kSeparator, model->items[2].kind);
    EXPECT_EQ(701u, counter);
    EXPECT_EQ(model.get(), first->menuHandle);
}

TEST_F(FrameMenusTest, BarPairsGoBeforeTheirPositionOnlyWhenTheirDocumentIsInTheBar) {
    ASSERT_NE(nullptr, Open("a", "group = A\n:: pulldown P\n[P]\n[x] X\n"));
    ASSERT_NE(nullptr, Open("b", "group = B\n:: pulldown Q\n[Q]\n[y] Y\n"));
    EXPECT_EQ(0, MenuBarPairAdd(&set_, "NOSUCH", "P", nullptr));
    ASSERT_EQ(1, MenuBarPairAdd(&set_, "A", "P", nullptr));
    ASSERT_EQ(1, MenuBarPairAdd(&set_, "B", "Q", nullptr));
    // B has a pair in the bar: the new one goes before A's first pair.
    ASSERT_EQ(1, MenuBarPairAdd(&set_, "B", "Q", "a"));
    ASSERT_EQ(3u, set_.menuBarPairs.size());
    EXPECT_EQ("B", set_.menuBarPairs[0].documentName);
    // A new document's first pair is appended even with a position.
    set_.menuBarPairs.erase(set_.menuBarPairs.begin());
    set_.menuBarPairs.erase(set_.menuBarPairs.begin() + 1);
    ASSERT_EQ(1, MenuBarPairAdd(&set_, "B", "Q", "A"));
    EXPECT_EQ("B", set_.menuBarPairs.back().documentName);
}

TEST(ScreenPagePushTest, PagesLayOverTheNewestAndAFullListDropsItsTail) {
    auto section = [](int page, std::vector<const char*> names) {
        auto s = std::make_unique<ScreenMenuSection>();
        s->page = page;
        for (const char* n : names) s->items.push_back(std::make_unique<MenuItemBase>(n, std::string("M") + n));
        return s;
    };
    auto names = [](const ScreenMenuSection& s) {
        std::string out;
        for (const auto& item : s.items) out += item->firstText;
        return out;
    };
    struct Case {
        int page;
        std::vector<const char*> given;
        const char* expected;
    } cases[] = {
        {5, {"x", "y"}, "abcxy"},      // page 5 over three lines: appended from line 4, in order
        {2, {"x"}, "axc"},             // line 2 replaced
        {3, {"x", "y"}, "abxy"},       // line 3 replaced, the next appended
        {1, {"w", "x", "y", "z"}, "wxyz"},
        {0, {"x"}, "xbc"},             // no page: from line 1
    };
    for (const Case& c : cases) {
        ScreenPageList list;
        ASSERT_EQ(1, ScreenPagePush(&list, section(1, {"a", "b", "c"}).get()));
        EXPECT_EQ("abc", names(*list.pages.front()));  // an empty list copies the given section
        ASSERT_EQ(1, ScreenPagePush(&list, section(c.page, c.given).get()));
        EXPECT_EQ(c.expected, names(*list.pages.front())) << "page " << c.page;
        EXPECT_EQ(kScreenPageName, list.pages.front()->name);
        EXPECT_EQ("abc", names(*list.pages.back()));  // the older page is untouched
        EXPECT_EQ("Mc", list.pages.back()->items[2]->secondText);
    }
    ScreenPageList full;
    for (int i = 0; i < 10; ++i) ASSERT_EQ(1, ScreenPagePush(&full, section(1, {i % 2 ? "o" : "e"}).get()));
    EXPECT_EQ(kMenuRecentMax, full.pages.size());
    EXPECT_EQ(0, ScreenPagePush(nullptr, section(1, {"a"}).get()));
    EXPECT_EQ(0, ScreenPagePush(&full, nullptr));
}

TEST_F(FrameMenusTest, AcceleratorsMatchTheLowBitsAndSendTheirText) {
    MenuDocument* doc = Open("t", kMenu);
    ASSERT_NE(nullptr, doc);
    ASSERT_EQ(1, MenuBarPairAdd(&set_, "T", "POP2", nullptr));
    ASSERT_EQ(1, AccelTableAdd(&set_, "T"));
    EXPECT_EQ(0, AccelTableAdd(&set_, "NOSUCH"));
    const AcceleratorRecord* k = AccelFind(&set_, 'K', kAccelControl);
    ASSERT_NE(nullptr, k);
    EXPECT_EQ(nullptr, AccelFind(&set_, 'K', kAccelControl | kAccelShift));
    // Flags beyond the low three bits do not change the match.
    const_cast<AcceleratorRecord*>(k)->flags |= 0x30;
    EXPECT_EQ(k, AccelFind(&set_, 'K', kAccelControl));

    // The session's set: the plain text, the text of the tagged item, nothing for an unknown tag or while
    // the command-block word is set.
    MenuSet& session = MenuSetOfSession();
    MenuSetClear(&session);
    session.documents = std::move(set_.documents);
    session.menuBarPairs = set_.menuBarPairs;
    ASSERT_EQ(1, AccelTableAdd(&session, "T"));
    CommandQueueClear();
    EXPECT_EQ(1, AccelDispatch(nullptr, 'K', kAccelControl));
    EXPECT_EQ(1, AccelDispatch(nullptr, 'D', kAccelControl));
    EXPECT_EQ(std::string("KEYTEXT ") + "\x03\x03" "ERASE ", std::string(CommandQueuePeek(), CommandQueueSize()));
    EXPECT_EQ(0, AccelDispatch(nullptr, 'Q', kAccelControl));
    EXPECT_EQ(0, AccelDispatch(nullptr, 'Z', kAccelControl));
    FrameViewStateGet().commandBlock = 1;
    EXPECT_EQ(0, AccelDispatch(nullptr, 'K', kAccelControl));
    FrameViewStateGet().commandBlock = 0;
    CommandQueueClear();
    MenuSetClear(&session);
}

TEST(MenuLabelEvaluateTest, LeadingCodesSetFlagsAndTheMnemonic) {
    struct Case {
        const char* label;
        std::uint32_t oldFlags;
        std::uint32_t flags;
        const char* text;
    } cases[] = {
        {"~!xSave", 0, kMenuFlagGrayed | kMenuFlagChecked, "Save"},
        {"!x~Save", kMenuFlagSeparator, kMenuFlagSeparator | kMenuFlagGrayed | kMenuFlagChecked, "Save"},
        {"/aSave as", 0, 0, "S&ave as"},
        {"/zSave", 0, 0, "Save"},
        {"Plain", kMenuFlagGrayed | kMenuFlagChecked, 0, "Plain"},
        {"!", 0, 0, "!"},
        {"/", kMenuFlagChecked, 0, "/"},
        {"~/S~Sub", 0, kMenuFlagGrayed | kMenuFlagGrayed, "&Sub"},
    };
    for (const Case& c : cases) {
        PopupMenuItem item(c.label, "", "", c.oldFlags);
        std::string out;
        EXPECT_EQ(0, MenuLabelEvaluate(&item, &out)) << c.label;
        EXPECT_EQ(c.text, out) << c.label;
        EXPECT_EQ(c.flags, item.flags) << c.label;
    }
    // The evaluator's error text changes nothing.
    PopupMenuItem failed(kLabelEvalErrorText, "", "", kMenuFlagChecked);
    std::string out = "kept";
    EXPECT_EQ(-1, MenuLabelEvaluate(&failed, &out));
    EXPECT_EQ("kept", out);
    EXPECT_EQ(kMenuFlagChecked, failed.flags);
}

TEST_F(FrameMenusTest, QualifiedNamesAndMacroMenus) {
    MenuDocument* doc = Open("t", kMenu + std::string(":: buttons BUTTONS1\nPICK\n"));
    ASSERT_NE(nullptr, doc);
    static std::string seen;
    auto op = [](MenuDocument* d, const char* name) -> void* {
        seen = name;
        return d;
    };
    EXPECT_EQ(doc, MenuQualifiedCall(&set_, "t.SECTION_NAME", op));
    EXPECT_EQ("SECTION_NAME", seen);
    for (const char* bad : {".SECTION_NAME", "T.", "T", "NOSUCH.SECTION_NAME", ""})
        EXPECT_EQ(nullptr, MenuQualifiedCall(&set_, bad, op)) << bad;

    EXPECT_EQ(0, MenuCurrentPopupSet(&set_, "T", "NOSUCH"));
    EXPECT_EQ(nullptr, MenuCurrentPopup(&set_));
    ASSERT_EQ(1, MenuCurrentPopupSet(&set_, "T", "POP0"));
    EXPECT_EQ(DocNamedEntryFind(doc, "POP0"), MenuCurrentPopup(&set_));

    EXPECT_EQ(0, MacroMenuSelect(&set_, "T", "BUTTONS1", 4));
    EXPECT_EQ(0, MacroMenuSelect(&set_, "T", "BUTTONS1", -1));
    EXPECT_EQ(0, MacroMenuSelect(&set_, "NOSUCH", "BUTTONS1", 0));
    ASSERT_EQ(1, MacroMenuSelect(&set_, "T", "BUTTONS1", 2));
    EXPECT_EQ(DocNamedEntryFindAlt(doc, "BUTTONS1"), MacroMenuCurrent(&set_, 2));
    EXPECT_EQ(nullptr, MacroMenuCurrent(&set_, 0));
    for (int i = 0; i < 12; ++i) ASSERT_EQ(1, RecentPairAdd(&set_, "T", "S", &set_.recent[0]));
    EXPECT_EQ(kMenuRecentMax, set_.recent[0].pairs.size());
}

}  // namespace
}  // namespace drafter
