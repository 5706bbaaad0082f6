// Screen-menu coordinates and picks through stand-in window hooks, menu lines, tablet areas (edges, rotated
// areas, areas of no cell size) and the calibration transform (a vanishing denominator), the point rotation,
// and the layer filter (the saved default 4681, "~1", each flag bit).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "commands/display/tablet_menu.h"

namespace drafter {
namespace tablet_menu_test {

struct WindowSeen {
    int hitLine = -1;
    int hitResult = 0;
    std::vector<int> highlights;
    int dragClears = 0;
    std::vector<std::string> rows;
    int flushes = 0;
    int refreshes = 0;
};
WindowSeen g_window;

TabletMenuWindowHooks FakeHooks() {
    TabletMenuWindowHooks h;
    h.menuHit = [](int, int, int* line) {
        *line = g_window.hitLine;
        return g_window.hitResult;
    };
    h.menuHighlight = [](int line) { g_window.highlights.push_back(line); };
    h.dragFeedbackClear = [] { ++g_window.dragClears; };
    h.menuRowWrite = [](int row, const char* text) { g_window.rows.push_back(std::to_string(row) + "|" + text); };
    h.menuFlush = [] { ++g_window.flushes; };
    h.linetypeName = [](int linetype) { return linetype == 1 ? "DASHED" : "CONTINUOUS"; };
    h.calibrationRefresh = [] {
        ++g_window.refreshes;
        TabletStateCurrent().calibrationElevation = TabletStateCurrent().elevation;
    };
    return h;
}

class TabletMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_window = WindowSeen{};
        savedHooks_ = TabletMenuWindowHooksSet(FakeHooks());
        savedMapping_ = ScreenMenuMappingCurrent();
        savedMenu_ = ScreenMenuStateCurrent();
        savedTablet_ = TabletStateCurrent();
        savedCurrent_ = LayerFilterCurrent();
        savedSaved_ = LayerFilterSaved();
    }
    void TearDown() override {
        TabletMenuWindowHooksSet(savedHooks_);
        ScreenMenuMappingCurrent() = savedMapping_;
        ScreenMenuStateCurrent() = savedMenu_;
        TabletStateCurrent() = savedTablet_;
        LayerFilterCurrent() = savedCurrent_;
        LayerFilterSaved() = savedSaved_;
    }

private:
    TabletMenuWindowHooks savedHooks_;
    ScreenMenuMapping savedMapping_;
    ScreenMenuState savedMenu_;
    TabletState savedTablet_;
    LayerFilter savedCurrent_, savedSaved_;
};

// ---- Screen menu --------------------------------------------------------------------------------------------

TEST_F(TabletMenuTest, WindowPositionsMapToClampedMenuCoordinatesAndTheUnclampedY) {
    ScreenMenuMapping& m = ScreenMenuMappingCurrent();
    m = ScreenMenuMapping{};
    m.windowWidth = 200;
    m.windowHeight = 100;
    m.scaleX = 400;
    m.scaleY = 300;
    m.rangeX = 400;
    m.rangeY = 300;
    m.topLimit = 250;
    m.bottomLimit = 10;
    struct Case {
        int a, b, fullRange;
        int x, y, unclamped;
    } cases[] = {
        {100, 50, 0, 200, 150, 150},     // the middle
        {0, 0, 0, 0, 0, 0},              // the corner: x = -200 + 200
        {-50, -20, 0, 0, 0, -60},        // x clamped at 0; y at the smaller of the bottom limit (10) and 0
        {250, 100, 0, 400, 250, 300},    // x clamped at Lx, y at the top limit
        {250, 100, 1, 400, 300, 300},    // the full-range mode lifts the top clamp
        {101, 51, 0, 202, 153, 153},     // integer arithmetic
    };
    for (const Case& c : cases) {
        m.fullRange = c.fullRange;
        int x = -1, y = -1;
        EXPECT_EQ(c.unclamped, ScreenToMenuCoords(c.a, c.b, &x, &y)) << c.a << "," << c.b;
        EXPECT_EQ(c.x, x) << c.a << "," << c.b;
        EXPECT_EQ(c.y, y) << c.a << "," << c.b;
    }
    // The bottom clamp is the smaller of the bottom limit and 0.
    m.bottomLimit = -30;
    int x = 0, y = 0;
    EXPECT_EQ(-60, ScreenToMenuCoords(-50, -20, &x, &y));
    EXPECT_EQ(-30, y);
    // Offsets move the origin.
    m.offsetX = 10;
    ScreenToMenuCoords(110, 50, &x, &y);
    EXPECT_EQ(200, x);
    // A window of no size is never divided by.
    m.windowWidth = 0;
    m.windowHeight = 0;
    EXPECT_EQ(150, ScreenToMenuCoords(5, 5, &x, &y));
    EXPECT_EQ(200, x);
}

TEST_F(TabletMenuTest, APickAnswersAsTheMenuWasHit) {
    struct Case {
        int disabled, mode, line, result;
        int answer, dragClears;
    } cases[] = {
        {1, 0, 3, 7, -1, 0},                            // disabled
        {0, 0, 3, 7, 7, 1},                             // a line hit: its value
        {0, 0, -1, 0, 0, 0},                            // nothing hit
        {0, kScreenMenuPickLook, 3, 7, -2, 1},          // looking: hit
        {0, kScreenMenuPickLook, -1, 0, -1, 0},         // looking: nothing
        {0, 0, 3, kScreenMenuEscape | 7, -2, 1},        // the escape bit: hit
        {0, 0, -1, kScreenMenuEscape, -1, 0},           // the escape bit: nothing
    };
    for (const Case& c : cases) {
        g_window = WindowSeen{};
        ScreenMenuStateCurrent().disabled = c.disabled;
        g_window.hitLine = c.line;
        g_window.hitResult = c.result;
        EXPECT_EQ(c.answer, ScreenMenuPick(10, 20, c.mode)) << c.mode << " " << c.line << " " << c.result;
        EXPECT_EQ(c.dragClears, g_window.dragClears);
        if (c.disabled) {
            EXPECT_TRUE(g_window.highlights.empty());
            continue;
        }
        ASSERT_FALSE(g_window.highlights.empty());
        EXPECT_EQ(c.line, g_window.highlights.front());  // the line at the position is highlighted
        const bool keeps = c.mode == kScreenMenuPickLook || (c.result & kScreenMenuEscape);
        EXPECT_EQ(keeps ? c.line : -1, g_window.highlights.back());  // a pick removes the highlight
    }
}

TEST_F(TabletMenuTest, MenuLinesArePaddedToTheWidthAndOnlyMarkedWhileBlanked) {
    ScreenMenuState& s = ScreenMenuStateCurrent();
    s.rows = 3;
    s.width = 6;
    s.blanked = 0;
    s.redrawPending = 0;
    ScreenMenuLineDraw(1, "ZOOM");
    ScreenMenuLineDraw(3, "OUT");   // below the menu
    ScreenMenuLineDraw(-1, "OUT");
    ScreenMenuLineDraw(0, "LONGER TEXT");
    EXPECT_EQ((std::vector<std::string>{"1|ZOOM  ", "0|LONGER TEXT"}), g_window.rows);
    EXPECT_EQ(2, g_window.flushes);
    s.blanked = 1;
    ScreenMenuLineDraw(1, "PAN");
    EXPECT_EQ(2u, g_window.rows.size());
    EXPECT_EQ(1, s.redrawPending);
    ScreenMenuStateCurrent().mode = 0;
    EXPECT_EQ(0, ScreenMenuModeSet(5));
    EXPECT_EQ(5, ScreenMenuModeSet(0));
}

// ---- Tablet -------------------------------------------------------------------------------------------------

TEST_F(TabletMenuTest, AreasHoldTheirEdgesAndCellsCountInIntegers) {
    TabletState& t = TabletStateCurrent();
    t.areaCount = 3;
    // 1: of no cell size, covering everything: skipped.
    t.areas[0] = {0, 0, 1000, 1000, 0, 0, 1000, 1000, 1, 0};
    t.cells[0] = {100, 50, 0, 10};
    // 2: unrotated, origin (0, 0), 100 x 50, cells 10 x 10.
    t.areas[1] = {0, 0, 100, 50, 0, 0, 100, 50, 1, 0};
    t.cells[1] = {100, 50, 10, 10};
    // 3: turned a quarter, origin (300, 0): its own axes run up (d) and to the left (e).
    t.areas[2] = {200, 0, 300, 100, 300, 0, 100, 100, 0, 1};
    t.cells[2] = {100, 100, 10, 10};
    struct Case {
        double x, y;
        int area, cell;
    } cases[] = {
        {0, 0, 2, 45},       // the corner: e = 0, d = 0 → 5 x (10 - 0 - 1) + 0
        {100, 50, 2, 30},    // the far corner, on both edges → 5 x (10 - 5 - 1) + 10
        {25, 15, 2, 42},     // 5 x (10 - 1 - 1) + 2
        {100.5, 10, 0, -1},  // outside every box
        {290, 20, 3, 82},    // dx = -10, dy = 20: e = 10, d = 20 → 10 x (10 - 1 - 1) + 2
        {300, 100, 3, 100},  // its edge: e = 0, d = 100
    };
    for (const Case& c : cases) {
        int cell = -1;
        EXPECT_EQ(c.area, TabletAreaHit(c.x, c.y, &cell)) << c.x << "," << c.y;
        EXPECT_EQ(c.cell, cell) << c.x << "," << c.y;
    }
    t.areaCount = 0;
    EXPECT_EQ(0, TabletAreaHit(1, 1, nullptr));
}

TEST_F(TabletMenuTest, TheCalibrationMapsPointsAndAVanishingDenominatorFails) {
    TabletState& t = TabletStateCurrent();
    const double affine[3][3] = {{2, 0, 1}, {0, 3, 2}, {0, 0, 1}};
    std::memcpy(t.m, affine, sizeof affine);
    t.mode = 0;
    t.elevation = 4;
    t.calibrationElevation = 4;
    double p[3] = {};
    EXPECT_EQ(0, TabletToDrawing(1, 1, p));
    EXPECT_DOUBLE_EQ(3, p[0]);
    EXPECT_DOUBLE_EQ(5, p[1]);
    EXPECT_DOUBLE_EQ(4, p[2]);
    EXPECT_EQ(0, g_window.refreshes);
    // Another elevation: the calibration is refreshed first.
    t.elevation = 6;
    EXPECT_EQ(0, TabletToDrawing(1, 1, p));
    EXPECT_EQ(1, g_window.refreshes);
    EXPECT_DOUBLE_EQ(6, p[2]);

    // Projective: W = x - y; W = 2 divides, W = 0 and W below the tolerance fail and leave the point alone.
    const double projective[3][3] = {{1, 0, 0}, {0, 1, 0}, {1, -1, 0}};
    std::memcpy(t.m, projective, sizeof projective);
    t.mode = kTabletProjective;
    EXPECT_EQ(0, TabletToDrawing(4, 2, p));
    EXPECT_DOUBLE_EQ(2, p[0]);
    EXPECT_DOUBLE_EQ(1, p[1]);
    for (const double y : {3.0, 3.0 + 1e-12, 3.0 - 1e-12}) {
        p[0] = p[1] = 99;
        EXPECT_EQ(-1, TabletToDrawing(3, y, p)) << y;
        EXPECT_EQ(99, p[0]);
        EXPECT_EQ(99, p[1]);
    }
    // Without the projective bit the third row is not read.
    t.mode = 0;
    EXPECT_EQ(0, TabletToDrawing(3, 3, p));
}

TEST(PointsRotateAboutTest, MovesToTheBaseAndTurnsWithoutAddingItBack) {
    double xs[3] = {2, 1, 1};
    double ys[3] = {1, 2, 1};
    PointsRotateAbout(xs, ys, 3, 1, 1, std::acos(-1.0) / 2);
    const double ex[3] = {0, 1, 0}, ey[3] = {-1, 0, 0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(ex[i], xs[i], 1e-12) << i;
        EXPECT_NEAR(ey[i], ys[i], 1e-12) << i;
    }
    PointsRotateAbout(xs, ys, 0, 5, 5, 1);  // no points: nothing read
}

// ---- Layer filter -------------------------------------------------------------------------------------------

TEST_F(TabletMenuTest, TheSavedDefaultPassesEveryLayerWhoseNameMatches) {
    EXPECT_EQ(kLayerFilterSavedDefault, LayerFilterSaved().flags);
    EXPECT_STREQ("*", LayerFilterSaved().name);
    const LayerFilterEntry layers[] = {
        {"0", 7, 0, 0}, {"WALLS", -1, 1, kLayerEntryFrozen}, {"doors", 3, 0, kLayerEntryLocked | kLayerEntryFrozenNew},
        {"X", -250, 1, 7},
    };
    for (const LayerFilterEntry& layer : layers) {
        for (int viewport : {0, 1}) EXPECT_EQ(1, LayerFilterMatch(&layer, viewport, 1)) << layer.name;
    }
    std::strcpy(LayerFilterSaved().name, "W*,D*");  // names compared case-blind
    const int expected[] = {0, 1, 1, 0};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(expected[i], LayerFilterMatch(&layers[i], 0, 1)) << layers[i].name;
    EXPECT_EQ(0, LayerFilterMatch(nullptr, 0, 1));
}

TEST_F(TabletMenuTest, ColourPatternsMatchNamesBeforeNumbersAndTildeNegates) {
    LayerFilter& f = LayerFilterCurrent();
    f = LayerFilter{};
    f.flags = kLayerFilterSavedDefault;
    struct Case {
        const char* pattern;
        int colour;
        int passes;
    } cases[] = {
        {"~1", 1, 0},    {"~1", -1, 0},   {"~1", 2, 1},   {"~1", 10, 1},   {"~1", 7, 1},
        {"1", 1, 1},     {"red", 1, 1},   {"RE*", 1, 1},  {"red", 2, 0},   {"1*", 12, 1},
        {"~RED", 1, 0},  {"~RED", 3, 1},  {"2,5", 5, 1},  {"BLUE", -5, 1}, {"#", 7, 1}, {"#", 17, 0},
    };
    for (const Case& c : cases) {
        std::strcpy(f.colour, c.pattern);
        const LayerFilterEntry layer{"A", c.colour, 0, 0};
        EXPECT_EQ(c.passes, LayerFilterMatch(&layer, 0, 0)) << c.pattern << " " << c.colour;
    }
    std::strcpy(f.colour, "*");
    std::strcpy(f.linetype, "DASH*");
    const LayerFilterEntry dashed{"A", 1, 1, 0}, plain{"A", 1, 0, 0};
    EXPECT_EQ(1, LayerFilterMatch(&dashed, 0, 0));
    EXPECT_EQ(0, LayerFilterMatch(&plain, 0, 0));
}

TEST_F(TabletMenuTest, EachFlagBitIsOneRequirement) {
    LayerFilter& f = LayerFilterCurrent();
    f = LayerFilter{};
    // Layers: on and plain; off, frozen, locked and frozen in new viewports.
    const LayerFilterEntry plain{"A", 5, 0, 0};
    const LayerFilterEntry all{"B", -5, 0, kLayerEntryFrozen | kLayerEntryLocked | kLayerEntryFrozenNew};
    struct Case {
        std::uint16_t bit;
        int plainPasses, allPasses;  // viewport flag 0
        int plainInViewport;          // viewport flag 1
    } cases[] = {
        {kLayerFilterOn, 1, 0, 1},         {kLayerFilterOff, 0, 1, 0},
        {kLayerFilterFrozen, 0, 1, 0},     {kLayerFilterThawed, 1, 0, 1},
        {kLayerFilterLocked, 0, 1, 0},     {kLayerFilterUnlocked, 1, 0, 1},
        {kLayerFilterViewport, 0, 0, 1},   {kLayerFilterNoViewport, 1, 1, 0},
        {kLayerFilterNewFrozen, 0, 1, 0},  {kLayerFilterNewThawed, 1, 0, 1},
        {0x1, 1, 1, 1}, {0x8, 1, 1, 1},    {0x40, 1, 1, 1}, {0x200, 1, 1, 1}, {0x1000, 1, 1, 1},
    };
    for (const Case& c : cases) {
        f.flags = c.bit;
        EXPECT_EQ(c.plainPasses, LayerFilterMatch(&plain, 0, 0)) << std::hex << c.bit;
        EXPECT_EQ(c.allPasses, LayerFilterMatch(&all, 0, 0)) << std::hex << c.bit;
        EXPECT_EQ(c.plainInViewport, LayerFilterMatch(&plain, 1, 0)) << std::hex << c.bit;
    }
    // Bits together: every requirement must hold.
    f.flags = kLayerFilterOn | kLayerFilterThawed;
    EXPECT_EQ(1, LayerFilterMatch(&plain, 0, 0));
    const LayerFilterEntry frozenOn{"C", 5, 0, kLayerEntryFrozen};
    EXPECT_EQ(0, LayerFilterMatch(&frozenOn, 0, 0));
}

}  // namespace tablet_menu_test
}  // namespace drafter
