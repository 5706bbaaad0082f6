// Docking rules without a window: the row a dropped window takes in a dock bar, a bar's row and column, the
// profile's side numbers and a bar's place saved and loaded, the dock sites' drop rectangles and hit test,
// the drag band and the tracking loop fed event lists.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/message_table.h"
#include "foundation/message_file.h"
#include "platform/ini.h"
#include "ui/framework/dock_bar.h"
#include "ui/framework/docking.h"
#include "ui/framework/tool_drag.h"
#include "ui/profile/profile_values.h"

namespace drafter {
namespace docking_test {

// Feeds fake windows, bars and sites with hand-computed rectangles to the docking code, then
// checks the returned codes and the state left behind. RowWindow objects fill a DockBarModel for
// the row tests, FakeBar records what a profile load asks for, and Sites joins FakeDragWindow
// inside Drag to play a whole drag. A drag runs in a fixed order: ToolWindowDragStart,
// DragTrackBegin, tracked events with band moves between them, then ToolWindowDragFinish. The
// table cases build fresh models, bars or drags, so no case depends on the one before it; the
// profile tests also share an ini file within their fixture.
class RowWindow : public DockBarWindow {
public:
    RowWindow(int w, int h, RectI at = RectI{-1, -1, -1, -1}) : w_(w), h_(h), rect_(at) {}
    int DockVisible() const override { return 1; }
    RectI DockRect() const override { return rect_; }
    // The side argument is ignored, so one object has the same size on a horizontal and a vertical
    // bar. Tests for a left bar therefore need their own windows with width and height exchanged,
    // such as va and vb.
    void DockFixedSize(std::uint32_t, int* width, int* height) const override {
        *width = w_;
        *height = h_;
    }
    void DockPlace(const RectI& r) override { rect_ = r; }
    int w_, h_;
    RectI rect_;
};

// Turns the entry list into text so that a failure shows the whole order at once. The names and
// letters arguments run in parallel, and letters needs at least as many characters as names has
// windows. A window that is not in names adds nothing, which shows up as a missing letter.
std::string Slots(const DockBarModel& bar, const std::vector<const DockBarWindow*>& names, const char* letters) {
    std::string out;
    for (const DockBarWindow* e : bar.entries) {
        if (!e) {
            out += '|';
            continue;
        }
        // There is no break after a match, so a window listed twice in names would print two
        // letters.
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == e) out += letters[i];
    }
    return out;
}

// ---- The row a dropped window takes --------------------------------------------------------------------------------

TEST(DockRowInsert, SlotListsRectanglesAndStretchingWindows) {
    const int full = kDockFullLength;
    // Top bar: row 1 holds A and B (30 high), row 2 holds C; rows end at 29 and 58 across.
    RowWindow a(100, 30, RectI{-1, -1, 99, 29}), b(100, 30, RectI{98, -1, 198, 29}), c(100, 30, RectI{-1, 28, 99, 58});
    // A stretching window alone on its row.
    RowWindow s(full, 30, RectI{-1, -1, 601, 29});
    // Left bar: one column of A and B (30 wide).
    RowWindow va(30, 100, RectI{-1, -1, 29, 99}), vb(30, 100, RectI{-1, 98, 29, 198});
    // These are the windows being dropped: w has a plain size, wide stretches along a top bar, and
    // tall suits a left bar. They are absent from the slots, so each starts outside the bar it is
    // inserted into.
    RowWindow w(50, 30), wide(full, 30), tall(30, 50);
    const std::vector<const DockBarWindow*> names{&a, &b, &c, &s, &va, &vb, &w, &wide, &tall};
    // The three dropped windows share the letter W, since a case inserts just one of them;
    // lower-case a and b are the left bar's va and vb.
    const char* letters = "ABCSabWWW";
    struct Case {
        const char* what;
        std::uint32_t side;
        std::vector<DockBarWindow*> slots;
        DockBarWindow* window;
        RectI rect;  // the band, centred on the drop point
        // Position of the window in the entries after the insertion, counting nulls. In "|AB|C|W|"
        // the nulls are at 0, 3, 5 and 7, so W is at 6.
        int index;
        const char* expected;
    };
    // Builds a 50 x 30 band whose centre is exactly (x, y), because the cases are chosen by that
    // centre. at(100, 10) lies between the middles of A (49) and B (148), so W lands between them;
    // at(170, 10) is past B's middle. For the stretching S, spanning -1 to 29, the middle is 14,
    // so a centre at 10 goes before it and one at 20 after it.
    auto at = [](int x, int y) { return RectI{x - 25, y - 15, x + 25, y + 15}; };
    const Case cases[] = {
        {"between A and B", kDockSideTop, {nullptr, &a, &b, nullptr, &c, nullptr}, &w, at(100, 10), 2, "|AWB|C|"},
        {"before the row's first", kDockSideTop, {nullptr, &a, &b, nullptr, &c, nullptr}, &w, at(0, 10), 1, "|WAB|C|"},
        {"end of the second row", kDockSideTop, {nullptr, &a, &b, nullptr, &c, nullptr}, &w, at(300, 40), 5, "|AB|CW|"},
        {"below the last row: a new row", kDockSideTop, {nullptr, &a, &b, nullptr, &c, nullptr}, &w, at(100, 200), 6,
         "|AB|C|W|"},
        {"above the first row: a new row first", kDockSideTop, {nullptr, &a, &b, nullptr, &c, nullptr}, &w,
         at(100, -10), 1, "|W|AB|C|"},
        {"empty bar", kDockSideTop, {nullptr}, &w, at(100, 10), 1, "|W|"},
        {"stretching, before B: its own row before", kDockSideTop, {nullptr, &a, &b, nullptr, &c, nullptr}, &wide,
         at(100, 10), 1, "|W|AB|C|"},
        {"stretching, after B: its own row after", kDockSideTop, {nullptr, &a, &b, nullptr, &c, nullptr}, &wide,
         at(170, 10), 4, "|AB|W|C|"},
        {"next to a stretching neighbour, above its middle", kDockSideTop, {nullptr, &s, nullptr, &c, nullptr}, &w,
         at(300, 10), 1, "|W|S|C|"},
        {"next to a stretching neighbour, below its middle", kDockSideTop, {nullptr, &s, nullptr, &c, nullptr}, &w,
         at(300, 20), 3, "|S|W|C|"},
        {"left bar walks down the column", kDockSideLeft, {nullptr, &va, &vb, nullptr}, &tall,
         RectI{-5, 75, 25, 125}, 2, "|aWb|"},
        {"left bar, right of the column: a new column", kDockSideLeft, {nullptr, &va, &vb, nullptr}, &tall,
         RectI{35, 75, 65, 125}, 4, "|ab|W|"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        DockBarModel bar;
        // The style has to be set before the insertion, because it decides whether rows are told
        // apart by y, as on a top bar, or by x, as on a left bar.
        bar.style = k.side;
        bar.entries = k.slots;
        EXPECT_EQ(k.index, DockRowInsert(&bar, k.window, k.rect));
        EXPECT_EQ(k.expected, Slots(bar, names, letters));
        // The returned index is checked against the list itself, so it must be valid after the
        // nulls for a new row have been added, not before.
        EXPECT_EQ(k.window, bar.entries[static_cast<std::size_t>(k.index)]);
        // Never two nulls together, and the list still starts and ends with a null.
        for (std::size_t i = 1; i < bar.entries.size(); ++i)
        {
            // Two adjacent nulls would be a row without windows, and the nulls at both ends bound
            // the first and last rows. Code that walks the list by nulls relies on both rules.
            EXPECT_FALSE(bar.entries[i] == nullptr && bar.entries[i - 1] == nullptr) << i;
        }
        EXPECT_EQ(nullptr, bar.entries.front());
        EXPECT_EQ(nullptr, bar.entries.back());
    }
}

// Starts with a alone in its row and b with c in the next. Taking a out leaves two nulls side by
// side and one of them must go; taking c out leaves the row standing because b is still there.
TEST(DockBarRemoveBar, EmptiedRowsCloseUpAndTheLastWindowEmptiesTheBar) {
    RowWindow a(100, 30), b(100, 30), c(100, 30);
    DockBarModel bar;
    bar.entries = {nullptr, &a, nullptr, &b, &c, nullptr};
    // The last argument is an index to leave alone, and -1 skips none. The return value 1 says
    // that an entry was removed.
    EXPECT_EQ(1, DockBarRemoveBar(&bar, &a, -1));
    EXPECT_EQ((std::vector<DockBarWindow*>{nullptr, &b, &c, nullptr}), bar.entries);
    EXPECT_EQ(0, DockBarModelEmpty(bar));
    EXPECT_EQ(1, DockBarRemoveBar(&bar, &c, -1));
    EXPECT_EQ(1, DockBarRemoveBar(&bar, &b, -1));
    // An empty bar is a single null, not an empty list, so the next insertion still finds the
    // separator it starts from.
    EXPECT_EQ((std::vector<DockBarWindow*>{nullptr}), bar.entries);
    EXPECT_EQ(1, DockBarModelEmpty(bar));
    EXPECT_EQ(-1, DockBarFindBar(bar, &b, -1));
}

// Uses one entry list, "|ab|c|", for all four sides. On a top or bottom bar c is row 1, column 0;
// on a right bar the same entry reads as row 0, column 1, because there the nulls separate
// columns. The windows' 1 x 1 sizes play no part in the expected positions.
TEST(ControlBarDockPosition, RowsCountFromMinusOneAndLeftRightSwap) {
    RowWindow a(1, 1), b(1, 1), c(1, 1), missing(1, 1);
    struct Case {
        std::uint32_t side;
        const DockBarWindow* window;
        int found, row, column;
    };
    const Case cases[] = {
        {kDockSideTop, &a, 1, 0, 0},  {kDockSideTop, &b, 1, 0, 1},   {kDockSideBottom, &c, 1, 1, 0},
        {kDockSideLeft, &a, 1, 0, 0}, {kDockSideLeft, &b, 1, 1, 0},  {kDockSideRight, &c, 1, 0, 1},
        {kDockSideTop, &missing, 0, -9, -9},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << k.side);
        DockBarModel bar;
        bar.style = k.side;
        bar.entries = {nullptr, &a, &b, nullptr, &c, nullptr};
        // The -9 values cannot be real positions. They show that a window that is not found leaves
        // both outputs untouched, so a caller has to test the return value before using them.
        int row = -9, column = -9;
        EXPECT_EQ(k.found, DockBarPosition(bar, k.window, &row, &column));
        EXPECT_EQ(k.row, row);
        EXPECT_EQ(k.column, column);
    }
}

// ---- Profile -------------------------------------------------------------------------------------------------------

TEST(ControlBarProfileSide, FirstMatchInTopBottomLeftRightOrder) {
    const struct {
        std::uint32_t style;
        int side;
    } cases[] = {
        {kDockSideTop, 1},   {kDockSideBottom, 2}, {kDockSideLeft, 3},           {kDockSideRight, 4},
        {0xFF00, 1},         {0x9600, 2},          {0x0800, 0},                  {0, 0},
        {0x14F0, 3},  // bits below the side byte do not count
    };
    for (const auto& k : cases) EXPECT_EQ(k.side, ControlBarProfileSide(k.style)) << std::hex << k.style;
    // The reverse direction, from stored number to side word. Numbers outside 1 to 4 give 0, which
    // is what makes an unknown stored side detectable.
    EXPECT_EQ(kDockSideRight, ControlBarSideWord(4));
    EXPECT_EQ(0u, ControlBarSideWord(5));
    EXPECT_EQ(0u, ControlBarSideWord(0));
}

using Messages = testing_support::MessageTableScope;

// Records the placement that a load requests and answers the getters that a save reads. The -9
// fields mean "not floated", and calls counts float and dock requests together, so a load that did
// both would be noticed.
class FakeBar : public ControlBar {
public:
    int BarDocked() const override { return docked; }
    std::uint32_t BarStyle() const override { return style; }
    RectI BarWindowRect() const override { return rect; }
    int BarFloat(const RectI& r, int show) override {
        floated = r;
        floatShow = show;
        ++calls;
        return 1;
    }
    int BarDockAt(std::uint32_t side) override {
        dockedOn = side;
        ++calls;
        return 1;
    }
    int docked = 0;
    std::uint32_t style = 0;
    RectI rect;
    RectI floated{-9, -9, -9, -9};
    int floatShow = -9;
    std::uint32_t dockedOn = 0;
    int calls = 0;
};

// Gives each test its own temporary directory and a fixed 800 x 600 screen. The screen services
// are replaced through a setter that hands back the previous ones, so TearDown must put them back
// or later tests would see the fake size.
class BarProfile : public ::testing::Test {
protected:
    Messages messages_;
    void SetUp() override {
        // This has to be a writable array, because mkdtemp replaces the six X characters in place
        // with the name it created.
        char pattern[] = "/tmp/docking_test_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir_ = pattern;
        file_ = dir_ + "/bars.ini";
        ProfileScreenServices screen;
        screen.screenSize = [](int* w, int* h) {
            *w = 800;
            *h = 600;
        };
        saved_ = ProfileScreenServicesSet(screen);
    }
    void TearDown() override {
        ProfileScreenServicesSet(saved_);
        std::filesystem::remove_all(dir_);
    }
    const char* F() const { return file_.c_str(); }
    std::string dir_, file_;
    ProfileScreenServices saved_;
};

// Loads a bar named "Draw" from the section "Bars", where its side and rectangle are stored under
// DrawSide and DrawRect. A stored side wins over the style; the style is used when no side is
// stored. A rectangle that is stored but unreadable makes the load fail even when the bar would
// dock and not need it.
TEST_F(BarProfile, StoredSideAndRectangleGivePlacement) {
    ASSERT_TRUE(messages_.opened || MsgTableLoaded());
    const RectI fallback{30, 40, 130, 90};
    struct Case {
        const char* what;
        const char* side;  // null: not stored
        const char* rect;
        std::uint32_t style;
        int result;
        RectI floated;   // -9s: not floated
        std::uint32_t dockedOn;
    };
    const RectI none{-9, -9, -9, -9};
    const Case cases[] = {
        {"side 0 floats at the stored rectangle", "0", "10 20 110 70", kDockSideTop, 1, {10, 20, 110, 70}, 0},
        {"side 2 docks at the bottom whatever the rectangle", "2", "10 20 110 70", 0, 1, none, kDockSideBottom},
        {"side 3 without a rectangle docks left", "3", nullptr, 0, 1, none, kDockSideLeft},
        {"no side: the style's side", nullptr, nullptr, kDockSideRight, 1, none, kDockSideRight},
        {"no side and no side bits: floats at the default", nullptr, nullptr, 0, 1, fallback, 0},
        {"another side gives 0", "7", "10 20 110 70", 0, 0, none, 0},
        {"an unreadable rectangle gives 0 when floating", "0", "ten 20", 0, 0, none, 0},
        {"an unreadable rectangle gives 0 when docked too", "1", "10 20 110", 0, 0, none, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Starts without a file, so that keys written by the previous case cannot stand in for the
        // ones this case leaves out.
        std::filesystem::remove(file_);
        if (k.side) {
            ASSERT_TRUE(IniWriteString(F(), "Bars", "DrawSide", k.side));
        }
        if (k.rect) {
            ASSERT_TRUE(IniWriteString(F(), "Bars", "DrawRect", k.rect));
        }
        FakeBar bar;
        EXPECT_EQ(k.result, ControlBarStateLoad(&bar, F(), "Bars", "Draw", fallback, 5, k.style));
        EXPECT_EQ(k.floated, bar.floated);
        EXPECT_EQ(k.dockedOn, bar.dockedOn);
        // The expected result doubles as the expected call count: a successful load makes exactly
        // one request, and a failed one leaves the bar where it was.
        EXPECT_EQ(k.result, bar.calls);
        if (k.floated.left != -9) {
            // The 5 passed to the load has to reach BarFloat unchanged. It is checked just for
            // floating cases, since BarDockAt takes no show value.
            EXPECT_EQ(5, bar.floatShow);
        }
    }
}

// A floating bar is saved with side 0 even if its style still names a side, as in the first case,
// and a docked bar whose style names no side also gets 0. Both therefore come back floating.
TEST_F(BarProfile, SavesSideAndWindowRectangle) {
    struct Case {
        int docked;
        std::uint32_t style;
        int side;
    };
    const Case cases[] = {{0, kDockSideLeft, 0}, {1, kDockSideLeft, 3}, {1, kDockSideBottom, 2}, {1, 0, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.side);
        FakeBar bar;
        bar.docked = k.docked;
        bar.style = k.style;
        bar.rect = RectI{5, 6, 205, 56};
        EXPECT_EQ(1, ControlBarStateSave(&bar, F(), "Bars", "Draw"));
        // The default of -1 tells a missing key from a stored 0, which is a valid side here.
        EXPECT_EQ(k.side, IniReadInt(F(), "Bars", "DrawSide", -1));
        RectI back;
        EXPECT_EQ(1, ProfileReadRect("Bars", "DrawRect", &back, F()));
        EXPECT_EQ(bar.rect, back);
        // Saved and loaded: back where it was.
        FakeBar again;
        // The fallbacks differ from what was saved: an empty rectangle, and the top side, which no
        // case uses. A load that ignored the file would therefore fail one of the checks below.
        EXPECT_EQ(1, ControlBarStateLoad(&again, F(), "Bars", "Draw", RectI{}, 5, kDockSideTop));
        if (k.side == 0) {
            EXPECT_EQ(bar.rect, again.floated);
        } else {
            EXPECT_EQ(k.style, again.dockedOn);
        }
    }
}

// ---- Sites ---------------------------------------------------------------------------------------------------------

struct Sites {
    Sites() {
        const std::uint32_t sides[4] = {kDockSideTop, kDockSideBottom, kDockSideLeft, kDockSideRight};
        for (int i = 0; i < 4; ++i) {
            site[i].side = sides[i];
            site[i].scrollWidth = 16;
            site[i].scrollHeight = 16;
            set.sites[i] = &site[i];
        }
        set.frameClient = RectI{0, 0, 800, 600};
    }
    DockSite site[4];
    DockSiteSet set;
    int bar = 1;
};

// A site without a dock bar offers a band inside the client, while one with a bar offers the bar's
// rectangle grown by its scroll size across the bar. Far edges are exclusive: the top band covers
// y 0 to 23, so 24 misses, and a 30 high top bar grown by 16 misses at 46. Where areas overlap,
// the lower site index wins.
TEST(DockSiteHitTest, SharedEdgesGoToTheFirstSiteWithAndWithoutDockBars) {
    struct Case {
        const char* what;
        int leftBar, topBar;  // 1: that side has a dock bar
        int x, y;
        int site;  // 4: none
    };
    const Case cases[] = {
        // Bands 1.5 x 16 = 24 inside the client.
        {"corner: top before left", 0, 0, 10, 10, 0},
        {"bottom-left corner: bottom before left", 0, 0, 10, 590, 1},
        {"right band", 0, 0, 790, 300, 3},
        {"middle", 0, 0, 400, 300, 4},
        {"top band's last row", 0, 0, 400, 23, 0},
        {"just below the top band", 0, 0, 400, 24, 4},
        {"left band's last column", 0, 0, 23, 300, 2},
        {"just right of the left band", 0, 0, 24, 300, 4},
        // A left dock bar 0..40 from y 30 grows 16 across: x -16..56.
        {"left dock bar grown across", 1, 0, 50, 300, 2},
        {"left dock bar does not grow along", 1, 0, 50, 26, 4},
        {"top still first in the corner", 1, 0, 10, 10, 0},
        // A top dock bar 0..30 grows to y -16..46 and wins over the left bar.
        {"top dock bar over the left one", 1, 1, 10, 40, 0},
        {"beyond the top dock bar's growth", 1, 1, 400, 46, 4},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Sites s;
        int dummy = 0;
        if (k.leftBar) {
            // Any non-null dockBar marks the side as having a bar; its area comes from barRect.
            // The bar starts at y 30, so the point (50, 26) is above it and, being past 24, also
            // below the top band.
            s.site[2].dockBar = &dummy;
            s.site[2].barRect = RectI{0, 30, 40, 600};
        }
        if (k.topBar) {
            s.site[0].dockBar = &dummy;
            s.site[0].barRect = RectI{0, 0, 800, 30};
        }
        // Starts at a value the hit test never reports, so the checks prove that changed is
        // written even when nothing was hit.
        int changed = -1;
        DockSite* hit = DockSiteHitTest(&s.set, k.x, k.y, &changed);
        EXPECT_EQ(k.site == 4 ? nullptr : &s.site[k.site], hit);
        EXPECT_EQ(k.site == 4 ? 0 : 1, changed);  // the set starts at "none"
        EXPECT_EQ(k.site, s.set.last);
        // The same site again: null and unchanged.
        EXPECT_EQ(nullptr, DockSiteHitTest(&s.set, k.x, k.y, &changed));
        EXPECT_EQ(0, changed);
    }
    // Leaving a site for none reports the change with a null site.
    Sites s;
    // A null return has two meanings, "still the same site" and "now over no site", so a caller
    // needs changed to tell them apart.
    int changed = 0;
    ASSERT_EQ(&s.site[0], DockSiteHitTest(&s.set, 400, 5, &changed));
    EXPECT_EQ(nullptr, DockSiteHitTest(&s.set, 400, 300, &changed));
    EXPECT_EQ(1, changed);
}

// ---- The band and the loop ---------------------------------------------------------------------------------------------

class FakeDragWindow : public DragWindow {
public:
    int DragDocked() const override { return docked; }
    std::uint32_t DragAllowedSides() const override { return allowed; }
    void DragFixedSize(std::uint32_t side, int* width, int* height) const override {
        const bool horizontal = (side & kDockHorizontalBits) != 0;
        *width = horizontal ? across.x : along.x;
        *height = horizontal ? across.y : along.y;
    }
    void DragFloatingSize(int* width, int* height) const override {
        *width = floating.x;
        *height = floating.y;
    }
    RectI DragWindowRect() const override { return rect; }
    int docked = 0;
    std::uint32_t allowed = 0xFF00;
    PointI across{200, 30}, along{30, 200}, floating{100, 40};
    RectI rect{10, 10, 110, 50};
};

// Covers the three ways the band is positioned. A floating window with the floating look moves by
// the drag: from (20, 20) to (70, 40) adds (50, 20) to its rectangle. A docked window over the
// same kind of side keeps the grab offset: (300, 590) less (5, 7) gives (295, 583). Other
// combinations are centred on the pointer, so 30 x 200 at (10, 300) spans x -5 to 25 and y 200 to
// 400.
TEST(DragRectDraw, FloatingAndDockedLooks) {
    const int full = kDockFullLength;
    DragMetrics metrics;  // frame 4, border 1
    struct Case {
        const char* what;
        int docked;
        PointI across;
        std::uint32_t lookMask;
        int floatingLook;
        std::uint32_t side;
        // Supplies the length of a stretching window: the band is 800 long over the client and 640
        // long over the narrower dock bar, starting at 295 in both cases.
        RectI area;
        PointI at;
        RectI expected;
        int thickness;
    };
    const RectI client{0, 0, 800, 600};
    const Case cases[] = {
        {"docked window, floating look: floating size centred", 1, {200, 30}, 0xAA00, 1, 0, client, {200, 100},
         {150, 80, 250, 120}, 3},
        {"floating window moves by the drag", 0, {200, 30}, 0, 1, 0, client, {70, 40}, {60, 30, 160, 70}, 3},
        {"same kind of side keeps the start offsets", 1, {200, 30}, 0xAA00, 0, kDockSideBottom, client, {300, 590},
         {295, 583, 495, 613}, 1},
        {"stretching takes the frame client's length", 1, {full, 30}, 0xAA00, 0, kDockSideTop, client, {300, 10},
         {295, 3, 1095, 33}, 1},
        {"stretching takes the dock bar's length", 1, {full, 30}, 0xAA00, 0, kDockSideTop, RectI{0, 0, 640, 30},
         {300, 10}, {295, 3, 935, 33}, 1},
        {"the other kind of side is centred", 1, {200, 30}, 0xAA00, 0, kDockSideLeft, client, {10, 300},
         {-5, 200, 25, 400}, 1},
        {"floating window over a side is centred", 0, {200, 30}, 0, 0, kDockSideTop, client, {300, 10},
         {200, -5, 400, 25}, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        FakeDragWindow w;
        w.docked = k.docked;
        w.across = k.across;
        ToolDragState state;
        state.start = PointI{20, 20};
        state.offset = PointI{5, 7};
        // Describes where the drag began. With 0xAA00 the horizontal sides keep the grab offset
        // and the left side is centred; with 0 the top side is centred as well.
        state.lookMask = k.lookMask;
        DragRectDraw(&state, w, metrics, 1, k.at.x, k.at.y, k.floatingLook, k.side, k.area);
        EXPECT_EQ(k.expected, state.rect);
        EXPECT_EQ(k.thickness, state.thicknessX);
        EXPECT_EQ(k.thickness, state.thicknessY);
        // The erase keeps the band.
        DragRectDraw(&state, w, metrics, 0, 0, 0, 1, 0, client);
        EXPECT_EQ(k.expected, state.rect);
    }
}

// The codes are the ones the tracking loop returns: 0 goes on, 1 drops and 2 cancels. Cancelling
// wins over a button that is still held, and Alt changes nothing by itself.
TEST(DragStateFromKeys, CancelButtonAndAlt) {
    EXPECT_EQ(2, DragStateFromKeys(1, kDragKeyLeftButton));
    EXPECT_EQ(0, DragStateFromKeys(0, kDragKeyLeftButton | kDragKeyAlt));
    EXPECT_EQ(1, DragStateFromKeys(0, kDragKeyAlt));
    EXPECT_EQ(1, DragStateFromKeys(0, 0));
}

// Holds everything one drag needs. The tracking state is given the addresses of the sites, the
// drag state and the window beside it, so a Drag must stay where it is once Start has run.
struct Drag {
    Sites sites;
    FakeDragWindow window;
    ToolDragState state;
    DragTrackState track;
    int begin = -1;
    void Start(int x, int y, std::uint32_t side = 0, int focus = 1, int capture = 1) {
        // The drag state is filled in before tracking begins, because DragTrackBegin receives it
        // together with the same start point. begin is 0 when tracking started and 2 when it was
        // refused.
        ToolWindowDragStart(&state, window, &sites.set, side, x, y);
        begin = DragTrackBegin(&track, &sites.set, &state, &window, focus, capture, x, y);
    }
    // Runs the events: the loop's end (0 when it did not end), the drop's result and what the drag does.
    int Run(const std::vector<DragEvent>& events, int* result, DragEnd* end) {
        *result = 0;
        int code = 0;
        for (const DragEvent& e : events) {
            // Tracking comes before the band move because it enters or leaves a site and updates
            // state.dropSite, so the move already sees the site under the pointer.
            code = DragTrackEvent(&track, e, result);
            if (e.kind == DragEventKind::kMouse && code == 0)
                ToolWindowDragMove(&state, window, DragMetrics{}, sites.set, e.x, e.y);
            // Events after the end are dropped. The ending event does not move the band either, so
            // the lists place a Move at the release point before Up; otherwise the final rectangle
            // would belong to an earlier point.
            if (code) break;
        }
        *end = ToolWindowDragFinish(&state, window, code, *result);
        return code;
    }
};

DragEvent Move(int x, int y) {
    return DragEvent::Mouse(x, y, kDragKeyLeftButton);
}
// A mouse event without the left button in its key state is what the loop takes as the release.
DragEvent Up(int x, int y) {
    return DragEvent::Mouse(x, y, 0);
}

// Traces whole drags to their outcome. A release over an accepting site gives result 2 and docks;
// a release elsewhere gives 0. A floating window then moves by the pointer's travel, (10 - 400, 0)
// = (-390, 0), or is merely raised when that travel is zero. A docked window released in the view
// floats, centred on the pointer. Escape ends with code 2 and no outcome, and the Up after it is
// never read.
TEST(DragTrack, EventListsDecideDockFloatMoveRaiseOrCancel) {
    struct Case {
        const char* what;
        int docked;
        std::uint32_t allowed;
        PointI start;
        std::vector<DragEvent> events;
        int code;
        int result;
        DragOutcome outcome;
        int site;  // kDock: the site's index
        RectI rect;
        PointI delta;
    };
    const DragEvent escape = DragEvent::Key(DragEventKind::kKeyDown, kDragKeyEscape);
    const Case cases[] = {
        {"floating dragged onto the left band docks there", 0, 0xFF00, {400, 300},
         {Move(300, 300), Move(10, 300), Up(10, 300)}, 1, 2, DragOutcome::kDock, 2, {-5, 200, 25, 400}, {}},
        {"a side the window refuses floats it", 0, kDockSideTop, {400, 300},
         {Move(300, 300), Move(10, 300), Up(10, 300)}, 1, 0, DragOutcome::kMoveBy, -1, {}, {-390, 0}},
        {"released where it started: only raised", 0, 0xFF00, {400, 300}, {Move(420, 300), Move(400, 300), Up(400, 300)}, 1, 0,
         DragOutcome::kRaise, -1, {}, {}},
        {"docked dropped in the view: floating size centred", 1, 0xFF00, {100, 10},
         {Move(300, 200), Move(300, 250), Up(300, 250)}, 1, 0, DragOutcome::kFloatAt, -1, {250, 230, 350, 270}, {}},
        {"Escape leaves the site and cancels", 0, 0xFF00, {400, 300}, {Move(10, 300), escape, Up(10, 300)}, 2, 0,
         DragOutcome::kNone, -1, {}, {}},
        {"other messages and Shift do not end it", 0, 0xFF00, {400, 300},
         {DragEvent{}, DragEvent::Key(DragEventKind::kKeyDown, kDragKeyShift), Move(400, 5), Up(400, 5)}, 1, 2,
         DragOutcome::kDock, 0, {300, -10, 500, 20}, {}},
        {"docked on top picked up and put back keeps its offset", 1, 0xFF00, {100, 10}, {Move(150, 12), Up(150, 12)},
         1, 2, DragOutcome::kDock, 0, {60, 1, 260, 31}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Drag d;
        d.window.docked = k.docked;
        d.window.allowed = k.allowed;
        // The docked rectangle is the horizontal 200 x 30 size, and the floating one is 100 x 40
        // centred on the start point. Picking up the docked one at (100, 10) gives the offset (90,
        // 11), so putting it back at (150, 12) yields a band starting at (60, 1).
        d.window.rect = k.docked ? RectI{10, -1, 210, 29} : RectI{350, 280, 450, 320};
        d.Start(k.start.x, k.start.y, k.docked ? kDockSideTop : 0);
        ASSERT_EQ(0, d.begin);
        int result = 0;
        DragEnd end;
        EXPECT_EQ(k.code, d.Run(k.events, &result, &end));
        EXPECT_EQ(k.result, result);
        EXPECT_EQ(k.outcome, end.outcome);
        if (k.outcome == DragOutcome::kDock) {
            EXPECT_EQ(&d.sites.site[k.site], end.site);
            EXPECT_EQ(k.rect, end.rect);
        }
        if (k.outcome == DragOutcome::kFloatAt) {
            EXPECT_EQ(k.rect, end.rect);
        }
        if (k.outcome == DragOutcome::kMoveBy) {
            EXPECT_EQ(k.delta, end.delta);
        }
        EXPECT_EQ(0, d.state.dragging);
        EXPECT_EQ(nullptr, d.state.dropSite);
        // However the drag ends, no site may still hold the window and the drag state must be
        // idle; a leftover entry would leak into the next drag.
        for (const DockSite& s : d.sites.site) EXPECT_EQ(nullptr, s.accepted);
    }
}

TEST(DragTrack, RefusedWithoutFocusOrCaptureAndCursorsFollowTheSite) {
    for (int focus = 0; focus < 2; ++focus) {
        Drag d;
        // Each pass withholds exactly one of the two, first the focus and then the capture, so
        // either one missing is shown to be enough for a refusal.
        d.Start(400, 300, 0, focus, focus ? 0 : 1);
        EXPECT_EQ(2, d.begin);
    }
    Drag d;
    d.Start(400, 300);
    int result = 0;
    EXPECT_EQ(0, DragTrackEvent(&d.track, Move(10, 300), &result));
    EXPECT_EQ(kDragCursorSecond, d.track.cursor);  // an accepting site
    EXPECT_EQ(&d.sites.site[2], d.state.dropSite);
    EXPECT_EQ(0, DragTrackEvent(&d.track, DragEvent::Mouse(400, 300, kDragKeyLeftButton, 1), &result));
    EXPECT_EQ(kDragCursorFourth, d.track.cursor);
    EXPECT_EQ(nullptr, d.state.dropSite);  // left the site
    EXPECT_EQ(0x21, d.track.lastKeyState);  // Alt adds 0x20
    EXPECT_EQ(0, DragTrackEvent(&d.track, DragEvent::Key(DragEventKind::kKeyDown, kDragKeyControl), &result));
    EXPECT_EQ(1, d.track.ctrl);
    EXPECT_EQ(0, DragTrackEvent(&d.track, DragEvent::Key(DragEventKind::kKeyUp, kDragKeyControl), &result));
    EXPECT_EQ(0, d.track.ctrl);
    // No site holds the window: the move to the message's point answers 3; on the left band it moves it.
    EXPECT_EQ(3, DragMoveToMessagePos(&d.sites.site[2], &d.state, d.window, DragMetrics{}, d.sites.set, 10, 300));
    // The call above failed although (10, 300) lies in the left band, because the site must
    // already hold the window. Tracking a move there enters the site, and the list runs out
    // without an ending event, hence 0. The same kind of call then succeeds and updates
    // state.last.
    EXPECT_EQ(0, DragTrack(&d.track, {Move(10, 300)}, &result));
    EXPECT_EQ(0, DragMoveToMessagePos(&d.sites.site[2], &d.state, d.window, DragMetrics{}, d.sites.set, 10, 310));
    EXPECT_EQ((PointI{10, 310}), d.state.last);
    // Keys: default processing without a drag; Escape ends the dragging state.
    ToolDragState idle;
    EXPECT_EQ(0, ToolWindowDragKey(&idle, kDragKeyEscape));
    // During a drag an ordinary key is reported as handled, so it gets no default processing, but
    // it does not stop the drag.
    EXPECT_EQ(1, ToolWindowDragKey(&d.state, 'a'));
    EXPECT_EQ(1, d.state.dragging);
    EXPECT_EQ(1, ToolWindowDragKey(&d.state, kDragKeyEscape));
    EXPECT_EQ(0, d.state.dragging);
    // ToolWindowDragKey cleared the drag state's flag without ending the tracking, so the loop
    // still accepts events and reports its own cancel code when Escape arrives.
    EXPECT_EQ(2, DragTrack(&d.track, {Move(20, 300), DragEvent::Key(DragEventKind::kKeyDown, kDragKeyEscape)}, &result));
}

}  // namespace docking_test
}  // namespace drafter
