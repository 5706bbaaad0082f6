// Menu swap texts, positional and named item states, the texts behind menu identifiers and areas, the
// screen-menu line and screen-page accessors, and the one door of menu texts (MenuTextExpand), on a small
// menu loaded into the session's set.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/engine_startup.h"
#include "app/frame_commands.h"
#include "app/menus/frame_menus.h"
#include "app/menus/menu_assign.h"
#include "app/menus/menu_entry_texts.h"
#include "app/menus/menu_files.h"
#include "app/menus/menu_set.h"
#include "app/menus/menu_swaps.h"
#include "app/menus/screen_menu.h"
#include "commands/display/tablet_menu.h"
#include "commands/draw/sketch_command.h"
#include "database/core/fixed_names.h"
#include "devices/command_queue.h"
#include "input/display_queue.h"
#include "input/line_input.h"
#include "tests/support/temp_folder.h"

namespace drafter {
namespace {

using testing_support::TempFolder;

// Group G: three pull-downs (FIRST holds a submenu: positions 1 A, 2 SUB, 3 B, 4 C, 5 D), a cursor pop-up,
// two screen pages, two button menus and the string areas 16 and 20.
const char kTextsMenu[] =
    "group = G\n"
    ":: buttons BUTTONS1\n"
    ";\n"
    "^C^C\n"
    ":: buttons BUTTONS2\n"
    "B2FIRST\n"
    "$$(getvar)\n"
    ":: pulldown FIRST\n"
    "named as POP1\n"
    "[&First]\n"
    "^A^ [Alpha] ^C^CLINE\n"
    "{popup} ^SUB^ [More]\n"
    "^B^ [Beta] ^C^CARC\n"
    "{end} ^C^ [Gamma] ^C^CCIRCLE\n"
    "^D^ [Delta] ^C^CERASE\n"
    ":: pulldown SECOND\n"
    "named as POP2\n"
    "[&Second]\n"
    "^E^ [Epsilon] ^C^CMOVE\n"
    ":: pulldown THIRD\n"
    "[Third]\n"
    "^F^ [Zeta] ZETA\n"
    ":: pulldown CURSOR\n"
    "named as POP0\n"
    "[Cursor]\n"
    "^H^ [Eta] ^C^CCOPY\n"
    ":: screen MAIN\n"
    "named as S\n"
    "[MAIN] MAINCMD\n"
    "[DRAW] $S=DRAW\n"
    "*DRAW 2\n"
    "[LINE] LINECMD\n"
    "[ARC] ARCCMD\n"
    "[CIRCLE] CIRCLECMD\n"
    ":: lists AREA16\n"
    "SIXTEEN0\n"
    "sixteen1\n"
    ":: strings AREA20\n"
    "TWENTY0\n";

std::vector<std::string> g_rowsDrawn;

class MenuTextsTest : public ::testing::Test {
protected:
    void SetUp() override {
        MenuSet& set = MenuSetOfSession();
        MenuSetClear(&set);
        folder_.Write(std::string("g") + kMenuSourceExtension, kTextsMenu);
        ASSERT_EQ(0, MenuFileLoad((folder_.Dir() + "g").c_str()));
        ASSERT_NE(nullptr, MenuSetFind(&set, "G"));
        InputEventsClear();
    }
    void TearDown() override {
        MenuSet& set = MenuSetOfSession();
        MenuSetClear(&set);
        MenuNameSet(nullptr, nullptr);
        InputEventsClear();
        (void)PopupMenuShowHookSet(nullptr);
    }
    static MenuSet& Set() { return MenuSetOfSession(); }
    static MenuDocument* Doc() { return MenuSetFind(&Set(), "G"); }
    // The menu bar's section names in order.
    static std::string Bar() {
        std::string names;
        for (const MenuPair& pair : Set().menuBarPairs)
            names += (names.empty() ? "" : " ") + pair.sectionName;
        return names;
    }
    static PullDownItem* Tagged(const char* tag) { return MenuItemByTag(Doc(), tag); }
    static std::uint32_t Marks(const char* tag) {
        return Tagged(tag)->flags & (kItemStateTilde | kItemStateBang);
    }
    TempFolder folder_;
};

// ---- Swap texts ----------------------------------------------------------------------------------------

TEST_F(MenuTextsTest, PullDownSwapsInsertRemoveAndReplaceMenuBarEntries) {
    struct Case {
        const char* text;
        const char* bar;  // the menu bar afterwards (from POP1 POP2)
    } cases[] = {
        {"P3=+G.THIRD", "POP1 POP2 THIRD"},  // insert at index 2
        {"P1=+G.THIRD", "THIRD POP1 POP2"},
        {"p2=-", "POP1"},              // either case
        {"P1=G.THIRD", "THIRD POP2"},  // replace
        {"P1=THIRD", "THIRD POP2"},    // no group: the current one
        {"P0x2=-", "POP1"},            // C prefixes
        {"P1=+G.THIRD extra", "THIRD POP1 POP2"},
        {"P1=G.THIRD\nP2=-", "THIRD POP2"},  // cut at the line end
        {"P1=*", "POP1 POP2"},               // the pop-up form is P0's alone
        {"P5=-", "POP1 POP2"},               // no such entry
        {"P1=+G.NOSUCH", "POP1 POP2"},
        {"P1=+G.", "POP1 POP2"},        // no section
        {"P1.2=G.THIRD", "POP1 POP2"},  // a dot before '='
        {"P=-", "POP1 POP2"},           // no number
        {"Px=-", "POP1 POP2"},
        {"=P1", "POP1 POP2"},  // '=' at index 0
        {"", "POP1 POP2"},
        {"P2 =-", "POP1 POP2"},  // cut at the blank: no '='
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SetUp();
        const std::uint32_t serial = FrameMenuStateGet().serial;
        EXPECT_EQ(0, MenuSwapCommand(c.text));
        EXPECT_EQ(c.bar, Bar());
        // A change rebuilds the frame's menus: one top entry per bar entry.
        if (std::string(c.bar) != "POP1 POP2") {
            EXPECT_GT(FrameMenuStateGet().serial, serial);
            ASSERT_NE(nullptr, FrameMenuStateGet().bar);
            EXPECT_EQ(Set().menuBarPairs.size(), FrameMenuStateGet().bar->items.size());
        } else {
            EXPECT_EQ(serial, FrameMenuStateGet().serial);
        }
    }
}

TEST_F(MenuTextsTest, ButtonImageAndPopupSwaps) {
    // T: only 1 to 4.
    EXPECT_EQ(0, MenuSwapCommand("T5=G.BUTTONS1"));
    EXPECT_EQ(0, MenuSwapCommand("T0=G.BUTTONS1"));
    EXPECT_EQ(DocNamedEntryFindAlt(Doc(), "BUTTONS2"), MacroMenuCurrent(&Set(), 1));
    EXPECT_EQ(0, MenuSwapCommand("T2=BUTTONS1"));
    EXPECT_EQ(DocNamedEntryFindAlt(Doc(), "BUTTONS1"), MacroMenuCurrent(&Set(), 1));
    EXPECT_EQ(0, MenuSwapCommand("t4=G.BUTTONS2"));
    EXPECT_EQ(DocNamedEntryFindAlt(Doc(), "BUTTONS2"), MacroMenuCurrent(&Set(), 3));
    // I: the marker shows the image menu (its least form answers 0) and pushes nothing; another name is
    // pushed as a screen page reference.
    Set().screenPageStack.clear();
    EXPECT_EQ(0, MenuSwapCommand("I=IMAGE"));
    EXPECT_TRUE(Set().screenPageStack.empty());
    EXPECT_EQ(0, MenuSwapCommand("I=DRAW"));
    ASSERT_EQ(1u, Set().screenPageStack.size());
    EXPECT_EQ("DRAW", Set().screenPageStack.front().sectionName);
    EXPECT_EQ("G", MenuUpper(Set().screenPageStack.front().documentName));
    // P0=* shows the current pop-up's model with the right-button tracking; P1=* shows nothing.
    static std::vector<std::pair<const MenuModel*, int>> shown;
    shown.clear();
    (void)PopupMenuShowHookSet([](const MenuModel* model, int flags) {
        shown.emplace_back(model, flags);
        return 1;
    });
    EXPECT_EQ(0, MenuSwapCommand("P1=*"));
    EXPECT_EQ(0, MenuSwapCommand("P0=*x"));  // not a lone asterisk
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(0, MenuSwapCommand("P0=*"));
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ(Set().currentPopupHandle.get(), shown[0].first);
    EXPECT_EQ(kPopupTrackRightButton, shown[0].second);
    ASSERT_NE(nullptr, shown[0].first);
    EXPECT_EQ("Eta", shown[0].first->items.at(0).label);
}

TEST_F(MenuTextsTest, ScreenPageSwapsPushPopAndRedraw) {
    ScreenMenuState& menu = ScreenMenuStateCurrent();
    const ScreenMenuState saved = menu;
    menu = ScreenMenuState{};
    menu.rows = 4;
    menu.width = 6;
    TabletMenuWindowHooks hooks;
    hooks.menuRowWrite = [](int row, const char* text) { g_rowsDrawn.push_back(std::to_string(row) + text); };
    const TabletMenuWindowHooks previous = TabletMenuWindowHooksSet(hooks);
    g_rowsDrawn.clear();

    ASSERT_EQ(1u, Set().screenPages.pages.size());  // the first page, MAIN, as loaded
    // One page: S= does nothing.
    EXPECT_EQ(0, MenuSwapCommand("S="));
    EXPECT_EQ(1u, Set().screenPages.pages.size());
    EXPECT_TRUE(g_rowsDrawn.empty());
    // A page by name: pushed (DRAW's lines from line 2 over MAIN's) and drawn, only the word before the blank
    // counting.
    EXPECT_EQ(0, MenuSwapCommand("S=DRAW extra"));
    ASSERT_EQ(2u, Set().screenPages.pages.size());
    EXPECT_EQ((std::vector<std::string>{"0MAIN  ", "1LINE  ", "2ARC   ", "3CIRCLE"}), g_rowsDrawn);
    EXPECT_STREQ("LINE", ScreenMenuLineText(&Set(), 1));
    // An unknown page: nothing.
    g_rowsDrawn.clear();
    EXPECT_EQ(0, MenuSwapCommand("S=G.NOSUCH"));
    EXPECT_EQ(2u, Set().screenPages.pages.size());
    EXPECT_TRUE(g_rowsDrawn.empty());
    // Two pages: S= goes back to the first.
    EXPECT_EQ(0, MenuSwapCommand("S="));
    ASSERT_EQ(1u, Set().screenPages.pages.size());
    EXPECT_STREQ("MAIN", ScreenMenuLineText(&Set(), 0));
    EXPECT_EQ((std::vector<std::string>{"0MAIN  ", "1DRAW  ", "2      ", "3      "}), g_rowsDrawn);
    // Only the word before the blank: MAIN pushed again.
    g_rowsDrawn.clear();
    EXPECT_EQ(0, MenuSwapCommand("S=MAIN extra"));
    EXPECT_EQ(2u, Set().screenPages.pages.size());
    EXPECT_EQ(4u, g_rowsDrawn.size());
    EXPECT_STREQ("MAIN", ScreenMenuLineText(&Set(), 0));
    // The redraw does nothing while the menu is off or has no lines.
    g_rowsDrawn.clear();
    menu.disabled = 1;
    ScreenMenuRedraw();
    menu.disabled = 0;
    menu.rows = 0;
    ScreenMenuRedraw();
    EXPECT_TRUE(g_rowsDrawn.empty());

    TabletMenuWindowHooksSet(previous);
    menu = saved;
}

// ---- Positional item states ----------------------------------------------------------------------------

TEST_F(MenuTextsTest, PositionalTextsSetAndAnswerTheMarks) {
    struct Case {
        const char* text;
        int result;
        const char* answer;   // the answer of a query ("-": untouched)
        const char* tag;      // the item to look at
        std::uint32_t marks;  // its marks afterwards
    } cases[] = {
        {"P0.3=~!", 1, "-", "B", kItemStateTilde | kItemStateBang},
        {"P0.3=?", 1, "~!", "B", kItemStateTilde | kItemStateBang},
        {"P0.3=#?", 1, "P0.3=~!", "B", kItemStateTilde | kItemStateBang},
        {"P0.3=~", 1, "-", "B", kItemStateTilde},  // an absent mark clears
        {"P0.3=#?", 1, "P0.3=~", "B", kItemStateTilde},
        {"P0.3=", 1, "-", "B", 0},
        {"P0.3=?", 1, "", "B", 0},
        {"p0.2=!", 1, "-", "C", 0},  // position 2 is the sub-menu item, before its contents
        {"P0.4=!~", 1, "-", "C", kItemStateTilde | kItemStateBang},
        {"P0.5=~ rest", 1, "-", "D", kItemStateTilde},
        {"P1.1=!", 1, "-", "E", kItemStateBang},  // menu indexes from 0
        {"P0x1.0x1=#?", 1, "P0x1.0x1=!", "E", kItemStateBang},
        {"P0.1=~?", 1, "", "A", 0},  // the walk stops at '?': a query
        // Invalid texts and missing items.
        {"P0.0=~", 0, "-", "A", 0},
        {"P0.6=~", 0, "-", "A", 0},
        {"P9.1=~", 0, "-", "A", 0},
        {"P0.1=~#?", 0, "-", "A", 0},
        {"P0.1=#", 0, "-", "A", 0},
        {"P0.1=#~?", 0, "-", "A", 0},
        {"P0.1=##?", 0, "-", "A", 0},
        {"Q0.1=~", 0, "-", "A", 0},
        {"P0=1.~", 0, "-", "A", 0},
        {"Px.1=~", 0, "-", "A", 0},
        {"P0.=~", 0, "-", "A", 0},
        {"P0.1", 0, "-", "A", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string answer = "-";
        EXPECT_EQ(c.result, MenuItemStatePositional(c.text, &answer));
        EXPECT_EQ(c.answer, answer);
        EXPECT_EQ(c.marks, Marks(c.tag));
    }
    // The sub-menu item took the mark; its other flag bits stay.
    const PullDownItem* sub = MenuItemByPosition(Doc(), 0, 2);
    ASSERT_NE(nullptr, sub);
    EXPECT_EQ("SUB", sub->tag);
    EXPECT_EQ(kItemStateBang | kMenuFlagPopup,
              sub->flags & (kItemStateTilde | kItemStateBang | kMenuFlagPopup));
}

TEST_F(MenuTextsTest, PositionsCountDepthFirstFromOne) {
    const char* const order[] = {"A", "SUB", "B", "C", "D"};
    for (int position = 1; position <= 5; ++position) {
        const PullDownItem* item = MenuItemByPosition(Doc(), 0, position);
        ASSERT_NE(nullptr, item) << position;
        EXPECT_EQ(order[position - 1], item->tag);
    }
    EXPECT_EQ(Tagged("B"), MenuItemByPosition(Doc(), 0, 3));
    EXPECT_EQ(nullptr, MenuItemByPosition(Doc(), 0, 6));
    EXPECT_EQ(nullptr, MenuItemByPosition(Doc(), 0, 0));
    EXPECT_EQ(nullptr, MenuItemByPosition(Doc(), -1, 1));
    EXPECT_EQ(nullptr, MenuItemByPosition(Doc(), 4, 1));
    EXPECT_EQ(nullptr, MenuItemByPosition(nullptr, 0, 1));
    EXPECT_EQ(Tagged("F"), MenuItemByPosition(Doc(), 2, 1));
    EXPECT_EQ(nullptr, MenuItemByTag(Doc(), nullptr));
    EXPECT_EQ(nullptr, MenuItemByTag(nullptr, "A"));
    EXPECT_EQ(nullptr, MenuItemByTag(Doc(), "SUBX"));
    // By position, bit by bit, and the answer of the getter.
    std::uint32_t flags = 0;
    EXPECT_EQ(1, MenuItemStateSetByPosition(0, 4, kItemRequestBang));
    EXPECT_EQ(1, MenuItemStateGetByPosition(0, 4, &flags));
    EXPECT_EQ(kItemStateBang, flags & (kItemStateTilde | kItemStateBang));
    EXPECT_EQ(0, MenuItemStateSetByPosition(0, 9, kItemRequestBang));
    EXPECT_EQ(0, MenuItemStateGetByPosition(3, 2, &flags));
}

TEST_F(MenuTextsTest, AStateSetShowsInTheFramesMenuModel) {
    ASSERT_NE(nullptr, FrameMenuStateGet().bar);
    const std::uint32_t id = Tagged("B")->commandId;
    ASSERT_NE(0u, id);
    auto modelFlags = [id]() -> std::uint32_t {
        for (const MenuModelItem& top : FrameMenuStateGet().bar->items)
            for (const MenuModelItem& item : top.submenu->items) {
                if (item.id == id) return item.flags;
                if (item.submenu)
                    for (const MenuModelItem& inner : item.submenu->items)
                        if (inner.id == id) return inner.flags;
            }
        return 0xFFFFFFFF;
    };
    const std::uint32_t serial = FrameMenuStateGet().serial;
    ASSERT_EQ(1, MenuItemStatePositional("P0.3=~!", nullptr));
    EXPECT_EQ(kMenuFlagGrayed | kMenuFlagChecked, modelFlags() & (kMenuFlagGrayed | kMenuFlagChecked));
    EXPECT_GT(FrameMenuStateGet().serial, serial);
    EXPECT_EQ(nullptr, MenuItemAssignByName("$G.B="));
    EXPECT_EQ(0u, modelFlags() & (kMenuFlagGrayed | kMenuFlagChecked));
}

// ---- Named assignments ---------------------------------------------------------------------------------

TEST_F(MenuTextsTest, NamedAssignmentsSetClearAndAnswer) {
    struct Case {
        const char* text;
        const char* result;   // null: a null result
        std::uint32_t marks;  // the marks of B afterwards
    } cases[] = {
        {"$G.B=~", nullptr, kItemStateTilde},
        {"$G.B=!", nullptr, kItemStateTilde | kItemStateBang},  // the first character only: '~' stays
        {"$G.B=?", "~!", kItemStateTilde | kItemStateBang},
        {"$G.B=#?", "G.B=~!", kItemStateTilde | kItemStateBang},
        {"$G.B=", nullptr, 0},
        {"$G.B=?", "", 0},                      // empty, not null
        {"$G.B=~!", nullptr, kItemStateTilde},  // only the first value character counts
        {"$G.B=#?", "G.B=~", kItemStateTilde},
        {"$g.b=!", nullptr, kItemStateTilde | kItemStateBang},  // group and tag folded
        {"$G.B=#x?", nullptr, kItemStateTilde | kItemStateBang},
        {"$G.B=#", nullptr, kItemStateTilde | kItemStateBang},
        {"$G.B=x", nullptr, kItemStateTilde | kItemStateBang},
        {"$G.NOSUCH=", nullptr, kItemStateTilde | kItemStateBang},
        {"$X.B=", nullptr, kItemStateTilde | kItemStateBang},
        {"$.B=", nullptr, kItemStateTilde | kItemStateBang},   // empty group
        {"$G.=", nullptr, kItemStateTilde | kItemStateBang},   // empty tag
        {".G.B=", nullptr, kItemStateTilde | kItemStateBang},  // '.' at index 0
        {"$GB=", nullptr, kItemStateTilde | kItemStateBang},
        {"$G=B.", nullptr, kItemStateTilde | kItemStateBang},  // '.' after '='
        {"$G.B", nullptr, kItemStateTilde | kItemStateBang},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const char* result = MenuItemAssignByName(c.text);
        if (c.result) {
            ASSERT_NE(nullptr, result);
            EXPECT_STREQ(c.result, result);
        } else {
            EXPECT_EQ(nullptr, result);
        }
        EXPECT_EQ(c.marks, Marks("B"));
    }
    EXPECT_EQ(nullptr, MenuItemAssignByName(nullptr));
}

TEST_F(MenuTextsTest, NamedRunPostsTheItemsPickAndAnswersItsText) {
    PullDownItem* item = Tagged("A");
    ASSERT_NE(0u, item->commandId);
    const char* result = MenuItemAssignByName("$G.A=|");
    ASSERT_NE(nullptr, result);
    EXPECT_EQ(item->secondText, result);
    InputEvent event;
    ASSERT_EQ(1, InputEventTake(&event));
    EXPECT_EQ(kEventMenuPick, event.code);
    EXPECT_EQ(static_cast<std::int32_t>(item->commandId), event.a);
    EXPECT_EQ(0, event.b);
    EXPECT_EQ(0, event.c);
    // The pick expands to the item's text as the editor reads it.
    MenuMacroReset();
    ASSERT_NE(nullptr, MenuItemAssignByName("$G.A=|"));
    EXPECT_EQ(-1, WindowInputRead());
    EXPECT_EQ(1, MenuMacroPending());
    MenuMacroReset();
}

// On the window host (a post hook installed) a pick run by name waits for WindowInputRead as on the console:
// nothing goes to the editor as command text, nothing is posted to the block, and the entry takes it at once.
TEST_F(MenuTextsTest, OnTheWindowHostAPickWaitsForWindowInputRead) {
    static std::vector<int> posted;
    posted.clear();
    const InputEventPostHook previous = InputEventPostHookSet(
        [](int code, std::int32_t, std::int32_t, std::int32_t) { posted.push_back(code); });
    CommandQueueClear();
    MenuMacroReset();
    ASSERT_NE(nullptr, MenuItemAssignByName("$G.D=|"));
    InputEventPostHookSet(previous);
    EXPECT_EQ(0, CommandQueuePending());
    EXPECT_TRUE(posted.empty());
    ASSERT_EQ(1, InputEventCount());
    EXPECT_EQ(-1, WindowInputRead());
    EXPECT_EQ(1, MenuMacroPending());
    MenuMacroReset();
}

// ---- Entry texts -----------------------------------------------------------------------------------------

TEST_F(MenuTextsTest, EntryTextsByIdentifierAndArea) {
    // The first built item (the cursor pop-up's) has the first id: 500 is an item, 499 an area entry.
    ASSERT_EQ(kMenuFirstCommandId, Tagged("H")->commandId);
    struct Case {
        std::int32_t id;
        int area;
        int result;
        const char* text;
    } cases[] = {
        // Macros end in their line end: a blank (a ';' is a line end too).
        {500, kMenuAreaButtons, 1,
         "\x03\x03"
         "COPY "},
        {499, kMenuAreaButtons, 0, ""},
        {499, kMenuAreaScreen, 0, ""},
        {0, kMenuAreaScreen, 1, "MAINCMD "},  // a screen line's macro ends in its line end (a blank)
        {1, kMenuAreaScreen, 1, "$S=DRAW "},
        {2, kMenuAreaScreen, 0, ""},
        {0, kMenuAreaButtons, 1, "\n"},
        {0, kMenuAreaButtons + 1, 1, "B2FIRST "},
        {1, kMenuAreaButtons + 1, 1, "$(getvar) "},  // the escape loses its first character
        {0, kMenuAreaButtons + 2, 0, ""},            // no button menu 2
        {1, kMenuAreaStrings16, 1, "sixteen1 "},
        {2, kMenuAreaStrings16, 0, ""},
        {0, kMenuAreaStrings16 + 1, 0, ""},  // no AREA17 section
        {0, kMenuAreaStrings20, 1, "TWENTY0 "},
        {-1, kMenuAreaStrings20, 0, ""},
        {0, 5, 0, ""},
        {0, 24, 0, ""},
        {0, 11, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " area " + std::to_string(c.area));
        std::string text = "old", copy = "keep";
        const char* alias = nullptr;
        int flag = 0, mark = 7, extra = 7;
        EXPECT_EQ(c.result, MenuEntryTextForId(c.id, c.area, &text, &alias, &flag, &copy, &mark, &extra));
        EXPECT_EQ(1, flag);
        EXPECT_EQ(c.text, text);
        if (c.result) {
            EXPECT_EQ(text.c_str(), alias);
            EXPECT_EQ(0, mark);
            EXPECT_EQ(0, extra);
            // The copy is made only for an escaped text, and is a text of its own.
            if (std::string(c.text).rfind("$(", 0) == 0) {
                EXPECT_EQ(text, copy);
                EXPECT_NE(text.c_str(), copy.c_str());
            } else {
                EXPECT_EQ("keep", copy);
            }
        }
    }
    std::string area;
    EXPECT_EQ(0, AreaEntryText(0, kMenuAreaScreen, &area));  // the screen is not an area of AreaEntryText
    EXPECT_EQ(1, AreaEntryText(0, kMenuAreaStrings16, &area));
    EXPECT_EQ("SIXTEEN0 ", area);
}

TEST_F(MenuTextsTest, ScreenLineAndScreenPageAccessorsAtBothEnds) {
    // Screen-menu lines of the built page count from 0; a line beyond the page is "" (not null).
    EXPECT_EQ(2, ScreenMenuLineCount());
    EXPECT_STREQ("MAIN", ScreenMenuLineText(&Set(), 0));
    EXPECT_STREQ("DRAW", ScreenMenuLineText(&Set(), 1));
    EXPECT_STREQ("", ScreenMenuLineText(&Set(), 2));
    EXPECT_STREQ("", ScreenMenuLineText(&Set(), -1));
    EXPECT_STREQ("MAINCMD ", ScreenMenuLineCommand(0));
    EXPECT_EQ(nullptr, ScreenMenuLineCommand(2));
    // Screen pages count from 1: the named page of the reference stack.
    Set().screenPageStack.clear();
    EXPECT_EQ(nullptr, ScreenPageTitle());
    EXPECT_EQ(0, ScreenPageLineCount());
    EXPECT_EQ(nullptr, ScreenPageLineLabel(1));
    ASSERT_EQ(1, ScreenPagePush(&Set(), "G", "DRAW"));
    EXPECT_STREQ("LINE", ScreenPageTitle());  // the compiler keeps a page's first label as its title
    EXPECT_EQ(3, ScreenPageLineCount());
    EXPECT_EQ(nullptr, ScreenPageLineLabel(0));
    EXPECT_STREQ("LINE", ScreenPageLineLabel(1));
    EXPECT_STREQ("CIRCLE", ScreenPageLineLabel(3));
    EXPECT_EQ(nullptr, ScreenPageLineLabel(4));
    EXPECT_EQ(0u, ScreenPageLineCommandId(0));
    EXPECT_EQ(0u, ScreenPageLineCommandId(4));
    // Without a built page.
    Set().screenPages.pages.clear();
    EXPECT_EQ(0, ScreenMenuLineCount());
    EXPECT_STREQ("", ScreenMenuLineText(&Set(), 0));
    EXPECT_EQ(nullptr, ScreenMenuLineCommand(0));
}

TEST_F(MenuTextsTest, ControlKeysGoToTheSketchKeyHandler) {
    // Kind 2 is button menu 0, whose line 0 is a line end: the sketch handler takes it as its end key
    // (kKeyHandled); a letter the sketch does not know answers 0.
    EXPECT_EQ(kKeyHandled, ControlKeyForEntry(2, 0));
    EXPECT_EQ(SketchKeyHandler('M'), ControlKeyForEntry(0, 0));  // the screen line's command
    EXPECT_EQ(SketchKeyHandler('B'), ControlKeyForEntry(3, 0));  // button menu 1
    EXPECT_EQ(0, ControlKeyForEntry(6, 0));                      // area 20: 'T'
    EXPECT_EQ(0, ControlKeyForEntry(1, 0));                      // area 16: 'S'
    EXPECT_EQ(0, ControlKeyForEntry(7, 0));
    EXPECT_EQ(0, ControlKeyForEntry(-1, 0));
    EXPECT_EQ(0, ControlKeyForEntry(4, 0));  // no button menu 2
    EXPECT_EQ(0, ControlKeyForEntry(0, 9));
}

// ---- The group's picture folder -------------------------------------------------------------------------

TEST_F(MenuTextsTest, ThePictureFolderIsTakenFromTheSupportDirectoryOnly) {
    StartupState& startup = ProgramStartupState();
    char savedSupport[sizeof startup.supportDirectory];
    std::memcpy(savedSupport, startup.supportDirectory, sizeof savedSupport);
    char savedCwd[4096];
    ASSERT_NE(nullptr, getcwd(savedCwd, sizeof savedCwd));
    TempFolder support, planted;
    std::snprintf(startup.supportDirectory, sizeof startup.supportDirectory, "%s", support.Dir().c_str());
    // A folder of the group's name in the working directory does not count.
    std::filesystem::create_directories(planted.Dir() + kItemModuleFolder + "G");
    ASSERT_EQ(0, chdir(planted.Dir().c_str()));
    Doc()->resourceModule = nullptr;
    EXPECT_EQ(nullptr, ItemModuleLoad(Doc()));
    // The support directory's is found once and kept.
    std::filesystem::create_directories(support.Dir() + kItemModuleFolder + "G");
    const std::string* folder = ItemModuleLoad(Doc());
    ASSERT_NE(nullptr, folder);
    EXPECT_EQ(support.Dir() + kItemModuleFolder + "G/", *folder);
    EXPECT_EQ(folder, ItemModuleLoad(Doc()));
    EXPECT_EQ(folder, Doc()->resourceModule);
    EXPECT_EQ(nullptr, ItemModuleLoad(nullptr));
    EXPECT_EQ(1, MenuGroupsForEach(&Set()));
    EXPECT_EQ(0, MenuGroupsForEach(nullptr));
    Doc()->resourceModule = nullptr;
    ASSERT_EQ(0, chdir(savedCwd));
    std::memcpy(startup.supportDirectory, savedSupport, sizeof savedSupport);
}

// ---- The one door ----------------------------------------------------------------------------------------

TEST_F(MenuTextsTest, MenuTextExpandRoutesEachFormAndFillsTheHolder) {
    std::string holder = "stale";
    EXPECT_EQ("after", MenuTextExpand("$P0.3=~ after", &holder));
    EXPECT_EQ("", holder);
    EXPECT_EQ(kItemStateTilde, Marks("B"));
    EXPECT_EQ("", MenuTextExpand("$P0.3=#?", &holder));
    EXPECT_EQ("P0.3=~", holder);
    EXPECT_EQ("", MenuTextExpand("$G.B=#?", &holder));
    EXPECT_EQ("G.B=~", holder);
    EXPECT_EQ("", MenuTextExpand("$G.B=", &holder));
    EXPECT_EQ(0u, Marks("B"));
    // A group named P with a tag that reads as a number is a named text only when it does not scan.
    EXPECT_EQ("", MenuTextExpand("$P2=-", &holder));
    EXPECT_EQ("POP1", Bar());
    EXPECT_EQ("", holder);
    EXPECT_EQ("x", MenuTextExpand("$S=DRAW x", nullptr));
    EXPECT_STREQ("LINE", ScreenMenuLineText(&Set(), 1));
    // Which words command entry hands over.
    const struct {
        const char* text;
        int is;
    } words[] = {{"$S=MAIN", 1}, {"$P1.1=?", 1}, {"$(getvar x)", 0}, {"$=", 0}, {"$5", 0},
                 {"S=MAIN", 0},  {"", 0}};
    for (const auto& w : words) EXPECT_EQ(w.is, MenuTextIsCommand(w.text)) << w.text;
}

}  // namespace
}  // namespace drafter
