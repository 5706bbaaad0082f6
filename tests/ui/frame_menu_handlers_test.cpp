// The main frame's menu handlers on a small built menu: the status text of a highlighted item by flags, id
// and tag, F1's help, the pull-down rewritten from its section when it opens (recent entries, separators,
// bitmaps, cascades, assignments), the tool windows hidden and shown with the frame, and the small commands.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tests/support/message_table.h"
#include "app/frame_commands.h"
#include "app/menus/frame_menus.h"
#include "app/menus/menu_document.h"
#include "app/menus/menu_set.h"
#include "devices/key_queue.h"
#include "foundation/message_file.h"
#include "ui/frame/frame_menu_handlers.h"
#include "ui/frame/tool_button_image_list_qt.h"
#include "ui/framework/tool_panel.h"

namespace drafter {
namespace frame_menu_handlers_test {

using Messages = testing_support::MessageTableScope;

// Builds an item whose macro is the label between two cancels and a space, so Item("Grid",
// "ID_GRID") carries "^C^CGrid ". The tests tell items apart by label and tag, not by this text.
std::unique_ptr<PopupMenuItem> Item(const char* label, const char* tag, std::uint32_t flags = 0) {
    return std::make_unique<PopupMenuItem>(label, std::string("^C^C") + label + " ", tag, flags);
}

// Group G, one pull-down "&File" (tag ID_FILE):
//   0 &New (help text)   1 separator   2 recent placeholder (0xE110)   3 &Options > Snap
//   4 a bitmap item      5 Grid (no help text)                         6 E&xit
struct BuiltMenu : testing::Test {
    // Declared before the table and the menus, so it is constructed first and destroyed last: the
    // message table outlives whatever the other members hold.
    Messages messages;
    MenuGroupTable table;
    // Not owned here. The pointer is taken before the document is handed to MenuSetAddDocument,
    // and the later setup steps go on adding to the document through it.
    MenuDocument* doc = nullptr;
    MenuModel bar;
    MenuModel* file = nullptr;
    // The source section behind the built menu, also not owned. Tests edit it after the build to
    // check that a fill carries the change over into the model that file points to.
    PopupMenuSection* section = nullptr;

    // The order matters: the document enters the table, the pull-down enters the document under
    // the alias POP1, the bar pair names group and alias, and only then is the bar built from that
    // pair. The order of the push_back calls fixes the positions the tests use, 0 for New up to 6
    // for Exit, which are the same in the section and in the freshly built model.
    void SetUp() override {
        auto owned = std::make_unique<MenuDocument>();
        owned->name = "G";
        doc = owned.get();
        ASSERT_EQ(1, MenuSetAddDocument(&table, owned));
        auto menu = std::make_unique<PopupMenuSection>("&File", "ID_FILE", kMenuFlagPopup);
        menu->items.push_back(Item("&New", "ID_NEW"));
        menu->items.push_back(Item("", "", kMenuFlagSeparator));
        menu->items.push_back(Item("Recent", "ID_RECENT_FILES"));
        auto options = std::make_unique<PopupMenuSection>("&Options", "ID_OPTIONS", kMenuFlagPopup);
        options->items.push_back(Item("Snap", "ID_SNAP"));
        menu->items.push_back(std::make_unique<PopupMenuItem>("&Options", std::move(options)));
        menu->items.push_back(Item("tiles", "ID_TILES", kMenuFlagBitmap));
        menu->items.push_back(Item("Grid", "ID_GRID"));
        menu->items.push_back(Item("E&xit", "ID_EXIT"));
        section = menu.get();
        std::unique_ptr<MenuObject> content(std::move(menu));
        ASSERT_EQ(1, PullDownMenuAdd(doc, content, {"POP1"}));
        // Help text is stored by tag, not by item. New is the only item given one, so Grid can
        // stand for an item with a tag but no text.
        ASSERT_EQ(1, HelpTextSet(doc, "ID_NEW", "Makes a new drawing"));
        ASSERT_EQ(1, MenuBarPairAdd(&table, "G", "POP1", nullptr));
        ASSERT_EQ(1, MenuBarBuild(&table, &bar, -1));
        ASSERT_EQ(1u, bar.items.size());
        file = bar.items[0].submenu;
        ASSERT_NE(nullptr, file);
        ASSERT_EQ(7u, file->items.size());
        // The recent names are shared by the whole process, so they are cleared before each test
        // as well as after it. A leftover name would add entries and shift the positions that
        // follow.
        for (std::string& name : std::span(RecentFileNames(), kRecentFileCount)) name.clear();
    }
    void TearDown() override {
        for (std::string& name : std::span(RecentFileNames(), kRecentFileCount)) name.clear();
    }
    // Takes a position in the built model, not in the section, and does no range check. The two
    // agree until a recent fill adds entries: with two names Grid stays at 5 in the section but
    // moves to 6 in the model.
    std::uint32_t IdAt(int position) const { return file->items[position].id; }
};

// ---- Menu select -----------------------------------------------------------------------------------------

TEST_F(BuiltMenu, SelectByFlagsIdsAndTagsGivesTheStatusText) {
    const std::uint32_t newId = IdAt(0), gridId = IdAt(5);
    // The placeholder must keep its fixed id through the build, since the recent rows below count
    // from it. If it had another id those rows would test something else.
    ASSERT_EQ(kIdFileRecent1, IdAt(2));
    // Each row is one highlight and the full answer expected for it. With flag 0x10 the id is a
    // position in the menu: 3 finds Options and remembers its tag. Without that flag it is a
    // command id, and the row using nextCommandId shows that this value still counts as in range:
    // it finds no item, yet it is not passed to the class library.
    const struct Case {
        const char* what;
        int session, helpMode;
        std::uint32_t id, flags;
        // what comes out
        int classLibrary, shown, idle;
        // Only the two closed-menu rows set idle, and they differ in this id alone: 0xE001
        // normally, 0xE002 in help mode. It is 0 in the other rows.
        std::uint32_t idleId;
        const char* text;
        const char* tag;
        // Falls to 0 only when the menu closes. Rows that find no item, or that go to the class
        // library, still count as a menu being tracked.
        int tracking;
    } cases[] = {
        {"menu closed", 1, 0, 0, 0xFFFF, 0, 1, 1, 0xE001, "", "", 0},
        {"menu closed in help mode", 1, 1, 0, 0xFFFF, 0, 1, 1, 0xE002, "", "", 0},
        {"item with help", 1, 0, newId, 0, 0, 1, 0, 0, "Makes a new drawing", "ID_NEW", 1},
        {"item without help shows empty", 1, 0, gridId, 0, 0, 1, 0, 0, "", "ID_GRID", 1},
        {"in range, no such item: nothing", 1, 0, table.nextCommandId, 0, 0, 0, 0, 0, "", "", 1},
        {"recent entry takes tag 8506", 1, 0, kIdFileRecent1 + 2, 0, 1, 0, 0, 0, "", "ID_RECENT_FILES", 1},
        {"frame command outside range", 1, 0, kIdFileNew, 0, 1, 0, 0, 0, "", "", 1},
        {"separator bit passes over", 1, 0, newId, 0x800, 0, 1, 0, 0, "", "", 1},
        {"menu-bar break passes over", 1, 0, newId, 0x20, 0, 1, 0, 0, "", "", 1},
        {"pop-up remembers its menu's tag", 1, 0, 3, 0x10, 0, 1, 0, 0, "", "ID_OPTIONS", 1},
        {"pop-up at position 0 is id 0", 1, 0, 0, 0x10, 0, 1, 0, 0, "", "", 1},
        {"no session: class library", 0, 0, newId, 0, 1, 0, 0, 0, "", "", 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        MenuTracking track;
        // A leftover from an earlier highlight. The rows that expect an empty tag pass only if the
        // handler clears it, otherwise F1 would open help for the item highlighted before.
        track.tag = "stale";
        const MenuSelectAnswer a = MainFrameOnMenuSelect(track, &table, k.session, k.helpMode, k.id, k.flags, file);
        EXPECT_EQ(k.classLibrary, a.classLibrary);
        EXPECT_EQ(k.shown, a.shown);
        EXPECT_EQ(k.idle, a.idle);
        EXPECT_EQ(k.idleId, a.idleId);
        EXPECT_EQ(k.text, a.text);
        EXPECT_EQ(k.tag, track.tag);
        EXPECT_EQ(k.tracking, track.tracking);
    }
}

TEST_F(BuiltMenu, AnEmptyIdRangeMatchesNothing) {
    // With the first id above the next one, no id can lie in the range. New's own id then goes to
    // the class library and leaves no tag, although the menu passed in still holds that item.
    table.firstCommandId = table.nextCommandId + 1;
    MenuTracking track;
    const MenuSelectAnswer a = MainFrameOnMenuSelect(track, &table, 1, 0, IdAt(0), 0, file);
    EXPECT_EQ(1, a.classLibrary);
    EXPECT_EQ("", track.tag);
}

TEST_F(BuiltMenu, HelpOpensTheTagsTopicOrAsksForTheContents) {
    // The lambdas below capture nothing, so they reach the record and the answer through static
    // storage. Statics keep their contents when the test is repeated in one process, hence the
    // reset that follows.
    static std::vector<std::string> opened;
    static int answer = 0;
    opened.clear();
    MenuHelpServices services;
    services.openHelp = [](const char* group, const char* tag, int mode) {
        // A null tag is recorded as "-", because building a string from a null pointer is
        // undefined. This also keeps the contents request distinct from a request with an empty
        // tag.
        opened.push_back(std::string(group) + "|" + (tag ? tag : "-") + "|" + std::to_string(mode));
        return 1;
    };
    services.askContents = [] { return answer; };

    MenuTracking track;
    EXPECT_EQ(0, MainFrameOnMenuHelp(track, services));  // no menu tracked
    (void)MainFrameOnMenuSelect(track, &table, 1, 0, IdAt(0), 0, file);
    EXPECT_EQ(1, MainFrameOnMenuHelp(track, services));
    (void)MainFrameOnMenuSelect(track, &table, 1, 0, 0, 0x800, file);  // a separator: no tag
    answer = 0;
    // A declined question still returns 1: the key has been dealt with although no help opens.
    // Only the call before any tracking returns 0.
    EXPECT_EQ(1, MainFrameOnMenuHelp(track, services));
    answer = 1;
    EXPECT_EQ(1, MainFrameOnMenuHelp(track, services));
    // Four calls leave two records. The untracked call and the declined one add nothing, the
    // tracked New opens its own topic in mode 0, and the accepted question opens with no tag in
    // mode 3.
    EXPECT_EQ((std::vector<std::string>{"G|ID_NEW|0", "G|-|3"}), opened);
}

// ---- Pop-up fill -----------------------------------------------------------------------------------------

TEST_F(BuiltMenu, PopupFillRewritesEachPositionFromItsItem) {
    // An assignment greys Grid; New is relabelled; Exit reads a check prefix.
    static_cast<PopupMenuItem*>(section->items[5].get())->flags |= kMenuFlagGrayed;
    section->items[0]->firstText = "&New drawing";
    // The leading "!." is consumed by the fill: the expected label is plain "E&xit" and the mark
    // comes out as kMenuFlagChecked.
    section->items[6]->firstText = "!.E&xit";
    // Two names give one entry more than the single placeholder, so the model grows from 7 to 8
    // items and everything after the recent block moves down by one.
    RecentFileNames()[0] = "a.dfd";
    RecentFileNames()[1] = "b.dfd";

    std::vector<PopupFillAction> acts;
    ASSERT_EQ(1, MainFrameOnInitMenuPopup(&table, 1, file, 0, &acts, &RecentFilesFillModel));
    // The recent fill put 0xE111 at 3; the walk skips it without taking an item, so the rest stay paired.
    ASSERT_EQ(8u, file->items.size());
    // The second recent entry now sits where Options was. Options must therefore be paired with
    // position 4, which the expected actions below check.
    EXPECT_EQ(kIdFileRecent1 + 1, file->items[3].id);
    // Five actions for eight positions: the separator at 1 and the recent entries at 2 and 3
    // produce none. Positions are those after the recent fill, so Grid, item 5 of the section, is
    // expected at 6.
    const struct {
        int position;
        PopupFillKind kind;
        const char* label;
        std::uint32_t flags;
    } expected[] = {
        {0, PopupFillKind::kModify, "&New drawing", 0},
        {4, PopupFillKind::kReinsert, "&Options", kMenuFlagPopup},
        {5, PopupFillKind::kBitmap, "tiles", kMenuFlagBitmap},
        {6, PopupFillKind::kModify, "Grid", kMenuFlagGrayed},
        {7, PopupFillKind::kModify, "E&xit", kMenuFlagChecked},
    };
    // Must stop the test on a mismatch, because the loop below runs to acts.size() and would read
    // past the end of expected if there were more actions.
    ASSERT_EQ(std::size(expected), acts.size());
    for (std::size_t i = 0; i < acts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].position, acts[i].position);
        EXPECT_EQ(expected[i].kind, acts[i].kind);
        EXPECT_EQ(expected[i].label, acts[i].label);
        EXPECT_EQ(expected[i].flags, acts[i].flags);
    }
    // Applied to the model: the recent names stay, Grid opens greyed, Exit checked.
    EXPECT_EQ("&1 a.dfd", file->items[2].label);
    EXPECT_EQ("&2 b.dfd", file->items[3].label);
    EXPECT_EQ(kMenuFlagGrayed, file->items[6].flags & kMenuFlagGrayed);
    EXPECT_EQ(MenuModelKind::kBitmap, file->items[5].kind);
    EXPECT_EQ("E&xit", file->items[7].label);
}

TEST_F(BuiltMenu, PopupFillEndsAtAMissingItemAndLeavesOthersToTheClassLibrary) {
    // Only the section shrinks; the model built in SetUp still has seven positions. The walk runs
    // out of items at position 6, so the last action is Grid's at 5 and Exit keeps its built
    // label.
    section->items.pop_back();  // Exit's item is gone: its position keeps what it had
    std::vector<PopupFillAction> acts;
    ASSERT_EQ(1, MainFrameOnInitMenuPopup(&table, 1, file, 0, &acts));
    // Calling back() on an empty vector is undefined, so the test has to stop here if the fill did
    // nothing.
    ASSERT_FALSE(acts.empty());
    EXPECT_EQ(5, acts.back().position);
    EXPECT_EQ("E&xit", file->items[6].label);

    MenuModel stranger;
    // The copied item is a known one, with New's id. The refusal below therefore depends on which
    // menu is opening, not on what it contains.
    stranger.items.push_back(file->items[0]);
    EXPECT_EQ(0, MainFrameOnInitMenuPopup(&table, 1, &stranger, 0, &acts));  // not one of the menus
    EXPECT_EQ(0, MainFrameOnInitMenuPopup(&table, 1, file, 1, &acts));      // the system menu
    EXPECT_EQ(0, MainFrameOnInitMenuPopup(&table, 0, file, 0, &acts));      // no session
}

TEST_F(BuiltMenu, RecentFillWithoutNamesKeepsTheGreyedPlaceholder) {
    // The arguments are the block's first position and the model's current item count. No item is
    // added or removed when there are no names, so the count stays at 7.
    RecentFilesFillModel(file, 2, static_cast<int>(file->items.size()));
    EXPECT_EQ(7u, file->items.size());
    EXPECT_EQ(kIdFileRecent1, file->items[2].id);
    EXPECT_NE(0u, file->items[2].flags & kMenuFlagGrayed);
    // Names then fewer names: a second fill replaces the first's entries.
    for (int i = 0; i < kRecentFileCount; ++i) RecentFileNames()[i] = "f" + std::to_string(i);
    RecentFilesFillModel(file, 2, static_cast<int>(file->items.size()));
    // Seven items less the placeholder plus four names make ten.
    EXPECT_EQ(10u, file->items.size());
    RecentFileNames()[2].clear();
    RecentFileNames()[3].clear();
    // The count is taken afresh, since the previous fill changed it. Two names remain, so the four
    // old entries give way to two: 10 - 4 + 2 = 8.
    RecentFilesFillModel(file, 2, static_cast<int>(file->items.size()));
    ASSERT_EQ(8u, file->items.size());
    EXPECT_EQ("&2 f1", file->items[3].label);
    // Options directly after the second name shows that the entries for f2 and f3 were removed and
    // not just left blank.
    EXPECT_EQ("&Options", file->items[4].label);
}

// ---- Tool windows with the frame ------------------------------------------------------------------------

TEST(ToolWindowsShowHide, HidesOnlyVisibleOverlappingWindowsAndShowsExactlyThose) {
    const RectI frame{0, 0, 100, 100};
    const RectI inside{10, 10, 40, 40}, outside{200, 200, 240, 240};
    struct Case {
        const char* what;
        int overlap;
        // Indexes into the windows vector below, in the order the pass returns them.
        std::vector<int> hidden, shown;
        std::vector<std::uint32_t> bitsAfterHide, bitsAfterShow;
    };
    // Window 0 starts with a stale 0x1, which the hide pass clears because the window is visible.
    // Window 1 is not visible and gets 0x1, which makes the show pass leave it alone. Window 3 is
    // listed although it is not visible, and keeps 0x2 until the show pass clears it. Window 2 is
    // hidden only when overlap is not asked for, but is shown in both cases, since it never gets
    // 0x1.
    const Case cases[] = {
        // 0 visible inside; 1 hidden inside; 2 visible off the frame; 3 registered while hidden (0x2).
        {"with overlap", 1, {0, 3}, {0, 2, 3}, {0, 1, 0, 2}, {0, 1, 0, 0}},
        {"without overlap", 0, {0, 2, 3}, {0, 2, 3}, {0, 1, 0, 2}, {0, 1, 0, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Built anew for each case because both passes rewrite the bits. The show pass then has to
        // run on the same vector, as it works from the bits the hide pass left.
        std::vector<ShowHideWindow> windows = {
            {0x1, 1, inside}, {0, 0, inside}, {0, 1, outside}, {kToolWindowAddedHidden, 0, inside}};
        EXPECT_EQ(k.hidden, ToolWindowsShowHidePass(windows, 0, k.overlap, frame));
        for (std::size_t i = 0; i < windows.size(); ++i) EXPECT_EQ(k.bitsAfterHide[i], windows[i].bits) << i;
        EXPECT_EQ(k.shown, ToolWindowsShowHidePass(windows, 1, k.overlap, frame));
        for (std::size_t i = 0; i < windows.size(); ++i) EXPECT_EQ(k.bitsAfterShow[i], windows[i].bits) << i;
    }
}

// ---- Commands ------------------------------------------------------------------------------------------

TEST(FrameSmallCommands, FunctionKeysPostTheSpecialEntryAndTheKey) {
    // The queue and the history are shared by the whole process. Anything left by an earlier test
    // would be read in place of the entries posted here.
    KeyQueueClear();
    KeyHistoryClear();
    // By the numbering in which 116 is F5, these are F4 and F6 to F9. Each key leaves one entry in
    // the queue and the key itself in the history, and both are taken out before the next turn.
    for (int key : {115, 117, 118, 119, 120}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(1, FrameFunctionKeyCommand(key));
        EXPECT_EQ(kKeyNavigationCode, KeyQueueRead());
        EXPECT_EQ(key, KeyHistoryPop());
    }
    EXPECT_EQ(0, FrameFunctionKeyCommand(116));  // F5 has no command here
    // An empty queue reads as 0, so this shows both that the refused key posted nothing and that
    // the loop left nothing behind.
    EXPECT_EQ(0, KeyQueueRead());
}

TEST(FrameSmallCommands, CommandTextsByEditorState) {
    // A busy editor is sent cancels (\x03) before the newline, two when active and one when not.
    // An idle one needs no cancel, and when it is also active nothing is sent at all, which null
    // keeps apart from an empty text.
    const struct {
        int idle, active;
        const char* text;  // null: nothing
    } cases[] = {{0, 1, "\x03\x03\n"}, {0, 0, "\x03\n"}, {1, 0, "\n"}, {1, 1, nullptr}};
    for (const auto& k : cases) {
        const char* text = CommandTextForState(k.idle, k.active);
        if (!k.text)
            EXPECT_EQ(nullptr, text);
        else
            EXPECT_STREQ(k.text, text);
    }
    EXPECT_STREQ("\x03\x03\n", CommandTextRepeatForState(1));
    EXPECT_STREQ("\n", CommandTextRepeatForState(0));
    // The system uses the low four bits of a system command for itself, so a restore can arrive
    // with some of them set and must still be recognised.
    EXPECT_EQ(1, SysCommandShowsToolWindows(kScRestore | 0x2));
    EXPECT_EQ(1, SysCommandShowsToolWindows(kScMaximize));
    EXPECT_EQ(0, SysCommandShowsToolWindows(kScMinimize));
}

TEST(ToolButtonImageList, OrderByColourSumThenComponents) {
    // The sum adds the three colour bytes: 0x000300 gives 3 against 1 for 0x000001, so it sorts
    // later. 0x000102 and 0x000201 both give 3, and the second's lowest byte, 01 against 02,
    // decides for 1.
    const struct {
        std::uint32_t a, b;
        int order;
    } cases[] = {
        {0x000000, 0x000000, 0},  {0x000001, 0x000002, -1}, {0x000300, 0x000001, 1},
        // Equal sums: the second first when any of its components is smaller.
        {0x000102, 0x000201, 1},  {0x010100, 0x000101, 1},  {0x000003, 0x000102, 1},
        {0x000102, 0x000003, 1},
    };
    for (const auto& k : cases) EXPECT_EQ(k.order, ToolButtonImageCompare(k.a, k.b)) << std::hex << k.a << " " << k.b;
    EXPECT_EQ(17, ToolButtonImageItemHeight(16));
    // Half the spare width is added to the left edge: (48 - 32) / 2 = 8, so the image starts at
    // 18.
    EXPECT_EQ(10 + 8, ToolButtonImageDrawX(10, 48, 32));
    EXPECT_EQ(10, ToolButtonImageDrawX(10, 32, 32));  // not wider than the button: at the left edge
}

// The Qt list: rows of the button size + 1, the entry's image from the small strip centred in the row, a
// selected row inverted, entries owned (the bar's strips freed with the last).
TEST(ToolButtonImageList, RowsDrawTheirImageCentredAndOwnTheirEntries) {
    // The strip below is laid out as two cells of 16 by 16 pixels. With another button size the
    // cells would be cut elsewhere and the colours checked later would mean nothing.
    ASSERT_EQ(16, ToolButtonSize());
    auto strip = std::make_shared<DecodedBitmap>();
    strip->width = 32;
    strip->height = 16;
    strip->pixels.resize(32 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) strip->pixels[y * 32 + x] = x < 16 ? 0xFFFF0000u : 0xFF0000FFu;
    {
        // The inner block ends the list's life before the last use count is read, which is how the
        // release of the strips is tested.
        ToolButtonImageList list;
        EXPECT_EQ(0, list.ToolButtonImageListAdd(nullptr));
        // Added in reverse, so row 0 holds image 1. A list that drew by row number instead of by
        // imageIndex would show the colours swapped.
        for (int index : {1, 0}) {
            auto entry = std::make_unique<ToolButtonImage>();
            entry->strips.small = strip;
            entry->imageIndex = index;
            EXPECT_EQ(1, list.ToolButtonImageListAdd(std::move(entry)));
        }
        ASSERT_EQ(2, list.count());
        EXPECT_EQ(1, list.Entry(0)->imageIndex);
        EXPECT_EQ(17, list.ItemHeight());
        // One reference is the test's own and one is held by each of the two entries.
        EXPECT_EQ(3, strip.use_count());
        list.resize(60, 80);
        list.show();
        // The show and layout events must be handled before the row rectangles are read and the
        // widget is grabbed.
        QCoreApplication::processEvents();
        const QRect row0 = list.visualItemRect(list.item(0));
        const QRect row1 = list.visualItemRect(list.item(1));
        EXPECT_EQ(17, row0.height());
        // Item rectangles are in the viewport's coordinates, while grab() pictures the whole
        // widget with its frame, so the points are mapped before they are used as pixel positions.
        const QPoint centre0 = list.viewport()->mapTo(&list, row0.center());
        const QPoint centre1 = list.viewport()->mapTo(&list, row1.center());
        QImage shot = list.grab().toImage();
        EXPECT_EQ(QColor(0, 0, 255), QColor(shot.pixel(centre0)));  // image 1: blue
        EXPECT_EQ(QColor(255, 0, 0), QColor(shot.pixel(centre1)));  // image 0: red
        list.setCurrentRow(0);
        QCoreApplication::processEvents();
        // The earlier image is a snapshot and does not follow the selection, so the list is
        // grabbed again. Inverting blue (0, 0, 255) gives (255, 255, 0).
        shot = list.grab().toImage();
        EXPECT_EQ(QColor(255, 255, 0), QColor(shot.pixel(centre0)));  // inverted
    }
    // Only the test's own reference is left once the list has destroyed its entries.
    EXPECT_EQ(1, strip.use_count());
}

}  // namespace frame_menu_handlers_test
}  // namespace drafter
