// Regeneration and redraw drivers: chains against the extents decisions and the pass arguments, a cancelled
// pass, bracket codes against a fake window side, the drag image's modes, refresh requests, and redraws of
// whole lists.
#include "display/regen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/display_list.h"
#include "display/display_services.h"
#include "display/draw_state.h"
#include "display/screen_output.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "display/window_hooks.h"
#include "editing/layer_colours.h"
#include "geometry/view_services.h"
#include "tests/support/console_capture.h"
#include "tests/support/recording_driver.h"
#include "tests/support/viewport_list.h"

namespace drafter {
namespace regen_test {

// What the fakes saw.
struct Seen {
    std::vector<std::vector<int>> passes;  // {cause, p, v}
    int passAnswer = 1;
    std::vector<int> extentsSteps;
    std::vector<std::string> window;  // bracket codes and refresh steps, in order
    std::vector<std::vector<int>> images;  // {index, aux, DrawMode}
    int highlight = 0;
    std::vector<std::vector<int>> refreshes;  // {number, a}
    int refreshAnswer = 0;
};
Seen g;
MinMaxBox g_boxes[2];

int Pass(int cause, int p, int v) {
    g.passes.push_back({cause, p, v});
    // The pass grows both boxes, as drawing entities would.
    g_boxes[0].max.x = g_boxes[1].max.x = 99.0;
    return g.passAnswer;
}
MinMaxBox* Box(int paper) {
    return &g_boxes[paper ? 1 : 0];
}
void ExtentsStep(int cause) {
    g.extentsSteps.push_back(cause);
}
int On() {
    return 1;
}
int Highlight() {
    return g.highlight;
}
int Bracket(int code) {
    g.window.push_back("bracket " + std::to_string(code));
    return 100 + code;
}
int Step1() {
    g.window.push_back("step 1");
    return 71;
}
int Step2() {
    g.window.push_back("step 2");
    return 72;
}
int Step3() {
    g.window.push_back("step 3");
    return 73;
}
int Refresh(int number, int a, int, int, int, int, int) {
    g.refreshes.push_back({number, a});
    return g.refreshAnswer;
}
void Image(int index, int aux) {
    g.images.push_back({index, aux, DrawMode});
}

constexpr MinMaxBox kFullBox{Point3(-1, -2, -3), Point3(4, 5, 6)};

class RegenTest : public testing::Test {
protected:
    void SetUp() override {
        g = Seen{};
        g_boxes[0] = g_boxes[1] = kFullBox;
        DisplayServices services = DisplayServicesGet();
        savedServices_ = services;
        services.extentsRecord = &Box;
        services.extentsStep = &ExtentsStep;
        services.graphicsScreenActive = &On;
        services.highlightSetting = &Highlight;
        DisplayServicesSet(services);
        savedPass_ = RegenEntityPassSet(&Pass);
        savedDraw_ = DragImageDrawSet(&Image);
        RegenDepth = 0;
        ExtentsFlags = 0;
        ForceExtents = 0;
        ExtentsCause = 0;
        ExtentsTracking = 0;
    }
    void TearDown() override {
        DisplayServicesSet(savedServices_);
        RegenEntityPassSet(savedPass_);
        DragImageDrawSet(savedDraw_);
        WindowHooksSet(WindowHooks{});
        RegenDepth = 0;
        ExtentsFlags = 0;
        ForceExtents = 0;
        ExtentsCause = 0;
        ExtentsTracking = 0;
        ExtentsRecompute = 0;
        DragPending = -1;
        DragKind = 0;
        DragEraseFirst = 0;
        DrawMode = 0;
        ScreenSettingsGet().repaintInProgress = 0;
        CurrentViewport = &OverallPaperView;
        DisplayListFileClose();
        LayerColourTableClear();
        ChainHold = 0;
    }
    // A list of viewports: in the paper layout OverallPaperView first; the active chain holds the ones
    // marked in chained (list order).
    std::vector<Viewport*> Make(int paper, int count, const std::vector<int>& chained) {
        std::vector<Viewport*> all;
        for (int n = 1; n <= count; ++n) all.push_back(TestViewportList::Add(n, paper && n == 1));
        TiledLayout = static_cast<std::int16_t>(paper ? 0 : 1);
        MultipleViewports = 1;
        ActiveChainHead = nullptr;
        for (auto it = chained.rbegin(); it != chained.rend(); ++it) {
            Viewport* v = all[static_cast<std::size_t>(*it)];
            v->chainNext = ActiveChainHead;
            ActiveChainHead = v;
        }
        CurrentViewport = all.back();
        return all;
    }
    static bool Empty(const MinMaxBox& box) { return box.min.x > box.max.x; }

    TestViewportList list_;
    DisplayServices savedServices_;
    RegenPassFn savedPass_ = nullptr;
    DragImageDrawFn savedDraw_ = nullptr;
};

// The chain decides V (model viewports: 0 none, 1 some, 2 all) and p (2 with the overall paper view); with
// the extents recomputed the model box is emptied when V > 0 and the paper box when p > 0.
TEST_F(RegenTest, ChainsDecideTheExtentsAndThePassArguments) {
    struct Case {
        const char* name;
        int paper, count;
        std::vector<int> chained;
        int force, flags;
        int v, p, recompute, flagsAfter;
    };
    const Case cases[] = {
        {"tiled, empty chain", 0, 3, {}, 1, 0, 0, 0, 1, 0},
        {"tiled, partial chain", 0, 3, {1}, 1, 0, 1, 0, 1, 0},
        {"tiled, all chained", 0, 3, {0, 1, 2}, 1, 0, 2, 0, 1, 0},
        {"paper: the overall view alone", 1, 3, {0}, 1, 0, 0, 2, 1, 0},
        {"paper: the overall view and one", 1, 3, {0, 1}, 1, 0, 1, 2, 1, 0},
        {"paper: the floating viewports", 1, 3, {1, 2}, 1, 0, 2, 0, 1, 0},
        {"paper: everything", 1, 3, {0, 1, 2}, 1, 0, 2, 2, 1, 0},
        {"paper: no floating viewport", 1, 1, {0}, 0, 3, 0, 2, 1, 2},
        {"tiled: flags only, model bit", 0, 2, {0}, 0, 3, 1, 0, 1, 1},
        {"tiled: nothing asked", 0, 2, {0, 1}, 0, 0, 2, 0, 0, 0},
        {"paper: paper bit without the overall view", 1, 2, {1}, 0, 2, 2, 0, 0, 2},
    };
    for (const Case& c : cases) {
        TestViewportList::RemoveAll();
        const std::vector<Viewport*> all = Make(c.paper, c.count, c.chained);
        g = Seen{};
        g_boxes[0] = g_boxes[1] = kFullBox;
        ForceExtents = static_cast<std::int16_t>(c.force);
        ExtentsFlags = static_cast<std::int16_t>(c.flags);
        Viewport* const current = CurrentViewport;
        Viewport* const head = ActiveChainHead;
        ConsoleCapture console;
        EXPECT_EQ(0, RegenMarkedViewports()) << c.name;
        EXPECT_EQ("Regenerating drawing.\n", console.Text()) << c.name;
        ASSERT_EQ(1u, g.passes.size()) << c.name;
        EXPECT_EQ((std::vector<int>{0, c.p, c.v}), g.passes[0]) << c.name;
        EXPECT_EQ(c.recompute ? 1u : 0u, g.extentsSteps.size()) << c.name;
        EXPECT_EQ(c.flagsAfter, ExtentsFlags) << c.name;
        // The pass grew the boxes; a box that was not reset kept its minimum.
        EXPECT_EQ(c.recompute && c.v > 0, g_boxes[0].min.x != kFullBox.min.x) << c.name;
        EXPECT_EQ(c.recompute && c.p > 0, g_boxes[1].min.x != kFullBox.min.x) << c.name;
        EXPECT_EQ(0, ForceExtents) << c.name;
        EXPECT_EQ(1, ExtentsRecompute) << c.name;
        EXPECT_EQ(1, ExtentsTracking) << c.name;
        EXPECT_EQ(0, RegenDepth) << c.name;
        EXPECT_EQ(current, CurrentViewport) << c.name;
        EXPECT_EQ(head, ActiveChainHead) << c.name;
    }
}

// A cancelled pass puts both records back; the cause reaches the extents step and (as -1) the pass.
TEST_F(RegenTest, ACancelledPassRestoresTheExtents) {
    Make(1, 3, {0, 1, 2});
    ExtentsCause = 5;
    g.passAnswer = 0;
    ConsoleCapture console;
    RegenMarkedViewports();
    EXPECT_EQ((std::vector<int>{5}), g.extentsSteps);
    EXPECT_EQ((std::vector<int>{-1, 2, 2}), g.passes[0]);
    for (const MinMaxBox& box : g_boxes) {
        EXPECT_EQ(kFullBox.min.x, box.min.x);
        EXPECT_EQ(kFullBox.max.x, box.max.x) << "the pass's growth is undone";
    }
    // Without a recompute, a cancel leaves what the pass did and the tracking was off during it.
    ExtentsCause = 0;
    g_boxes[0] = kFullBox;
    RegenMarkedViewports();
    EXPECT_EQ(99.0, g_boxes[0].max.x);
    EXPECT_EQ(1, ExtentsTracking) << "on again afterwards";
}

// Every viewport is chained for the regeneration and the chain is put back afterwards; a UCS change
// recomputes every viewport's plane and refreshes the coordinate item.
TEST_F(RegenTest, RecomputingEveryViewport) {
    const std::vector<Viewport*> all = Make(0, 3, {1});
    RecordingDriver driver;
    ConsoleCapture console;
    ViewportsRecomputeAll();
    ASSERT_EQ(1u, g.passes.size());
    EXPECT_EQ(2, g.passes[0][2]) << "all three viewports regenerated";
    EXPECT_EQ(all[1], ActiveChainHead);
    EXPECT_EQ(nullptr, all[1]->chainNext);
    EXPECT_EQ(all[2], CurrentViewport);
    static int items = 0;
    DisplayServices services = DisplayServicesGet();
    services.statusCoordItemUpdate = [] { ++items; };
    DisplayServicesSet(services);
    for (Viewport* v : all) v->planeD = 12345.0;
    DragPending = 1;
    ViewportsRecompute();
    EXPECT_EQ(1, items);
    EXPECT_EQ(-2, DragPending) << "the drag image went first";
    for (Viewport* v : all) EXPECT_NE(12345.0, v->planeD);
    EXPECT_EQ(all[2], CurrentViewport);
}

// Every code reaches the window side; 2 and -2 count the brackets; -2 and -4 answer the last refresh step.
TEST_F(RegenTest, BracketCodesAgainstTheWindowSide) {
    Make(0, 2, {0, 1});
    WindowHooks hooks;
    hooks.regenBracket = &Bracket;
    hooks.refreshSteps[0] = &Step1;
    hooks.refreshSteps[1] = &Step2;
    hooks.refreshSteps[2] = &Step3;
    WindowHooksSet(hooks);
    CurrentViewport->viewChanged = 1;
    struct Case {
        int code, result, depth;
        std::vector<std::string> window;
    };
    const std::vector<Case> cases = {
        {2, 102, 1, {"bracket 2"}},
        {2, 102, 2, {"bracket 2"}},
        {1, 101, 2, {"bracket 1"}},
        {-1, 99, 2, {"bracket -1"}},
        {3, 103, 2, {"bracket 3"}},
        {-3, 97, 2, {"bracket -3"}},
        {4, 104, 2, {"bracket 4"}},
        {-4, 73, 2, {"bracket -4", "step 1", "step 2", "step 3"}},
        {-2, 73, 1, {"bracket -2", "step 1", "step 2", "step 3"}},
        {-2, 73, 0, {"bracket -2", "step 1", "step 2", "step 3"}},
    };
    for (const Case& c : cases) {
        g.window.clear();
        EXPECT_EQ(c.result, RegenBracket(c.code)) << c.code;
        EXPECT_EQ(c.depth, RegenDepth) << c.code;
        EXPECT_EQ(c.window, g.window) << c.code;
    }
    EXPECT_EQ(0, CurrentViewport->viewChanged) << "a start clears the current viewport's change";
    // Without a window side every answer is 0.
    WindowHooksSet(WindowHooks{});
    EXPECT_EQ(0, RegenBracket(2));
    EXPECT_EQ(0, RegenBracket(-2));
}

using RegenDeathTest = RegenTest;

TEST_F(RegenDeathTest, EndingABracketThatIsNotOpenIsAnInternalError) {
    EXPECT_EXIT(RegenBracket(-2), testing::ExitedWithCode(1), "");
}

// The drag image is drawn in the modes that remove it; a second clear does nothing.
TEST_F(RegenTest, DragImageModes) {
    RecordingDriver driver;
    Make(0, 1, {0});
    struct Case {
        const char* name;
        int kind, perspective, axes, eraseFirst, highlight;
        std::vector<int> modes;  // DrawMode of each image drawing
        bool driverRemoves;
    };
    const Case cases[] = {
        {"0 plain", 0, 0, 0, 0, 0, {0}, false},
        {"0 with axes becomes 5", 0, 0, 1, 0, 0, {5}, false},
        {"2 draws once, then 3", 2, 0, 0, 0, 0, {2, 3}, false},
        {"2 with axes: then 6", 2, 0, 1, 0, 0, {2, 6}, false},
        {"7 becomes 0", 7, 0, 0, 0, 0, {0}, false},
        {"14 without a setting", 14, 0, 0, 0, 0, {14}, false},
        {"14 with highlighting draws in 9 first", 14, 0, 0, 0, 1, {9, 14}, false},
        {"14 with highlighting and axes", 14, 0, 1, 0, 1, {9, 5}, false},
        {"erase first", 3, 0, 0, 1, 0, {4, 3}, false},
        {"perspective turns 2 into 0", 2, 1, 0, 0, 0, {0}, false},
        {"perspective keeps 9", 9, 1, 0, 0, 0, {9}, false},
        {"perspective keeps 14", 14, 1, 0, 0, 0, {14}, false},
        {"10: the driver removes it", 10, 0, 0, 1, 0, {}, true},
        {"11: the driver removes it", 11, 1, 1, 0, 0, {}, true},
    };
    for (const Case& c : cases) {
        g.images.clear();
        driver.Clear();
        DragPending = 6;
        DragKind = static_cast<std::int16_t>(c.kind);
        DragAux = 44;
        DragEraseFirst = static_cast<std::int16_t>(c.eraseFirst);
        g.highlight = c.highlight;
        CurrentViewport->viewMode = static_cast<std::int16_t>(c.perspective ? kViewModePerspective : 0);
        CurrentViewport->crossAxis1[0] = c.axes;
        DrawMode = 12;
        DragFeedbackClear();
        std::vector<int> modes;
        for (const auto& image : g.images) {
            EXPECT_EQ(6, image[0]) << c.name;
            EXPECT_EQ(44, image[1]) << c.name;
            modes.push_back(image[2]);
        }
        EXPECT_EQ(c.modes, modes) << c.name;
        EXPECT_EQ(c.driverRemoves ? std::vector<std::string>{"cursorImageRemove 6 44"} : std::vector<std::string>{},
                  driver.CallsOf("cursorImageRemove"))
            << c.name;
        EXPECT_EQ(-7, DragPending) << c.name;
        EXPECT_EQ(12, DrawMode) << c.name << ": the mode comes back";
        g.images.clear();
        DragFeedbackClear();
        EXPECT_TRUE(g.images.empty()) << c.name << ": a second clear does nothing";
        EXPECT_EQ(-7, DragPending) << c.name;
    }
    CurrentViewport->viewMode = 0;
    CurrentViewport->crossAxis1[0] = 0;
    // Without the graphics screen nothing happens.
    DisplayServices services = DisplayServicesGet();
    services.graphicsScreenActive = nullptr;
    DisplayServicesSet(services);
    DragPending = 3;
    DragKind = 0;
    g.images.clear();
    DragFeedbackClear();
    EXPECT_EQ(3, DragPending);
    EXPECT_TRUE(g.images.empty());
}

TEST_F(RegenTest, RefreshRequests) {
    const std::vector<Viewport*> all = Make(0, 2, {0, 1});
    CurrentViewport = all[0];
    WindowHooks hooks;
    hooks.attached = 1;
    WindowHooksSet(hooks);
    // Another viewport's view changed: all are regenerated, and the request is answered 0.
    all[1]->viewChanged = 1;
    EXPECT_EQ(0, ViewportRefreshRequest(0));
    EXPECT_EQ(1, ScreenSettingsGet().repaintInProgress);
    // While that runs, a request goes on to the refresh: more than one viewport asks the caller to repaint.
    EXPECT_EQ(-1, ViewportRefreshRequest(0));
    ScreenSettingsGet().repaintInProgress = 0;
    all[1]->viewChanged = 0;
    // The current viewport's own change is cleared and answered -1.
    all[0]->viewChanged = 1;
    EXPECT_EQ(-1, ViewportRefreshRequest(0));
    EXPECT_EQ(0, all[0]->viewChanged);
    // An installed refresh answers with the viewport's number and a.
    hooks.refresh = &Refresh;
    WindowHooksSet(hooks);
    g.refreshAnswer = 9;
    EXPECT_EQ(9, ViewportRefreshRequest(1));
    EXPECT_EQ((std::vector<std::vector<int>>{{1, 1}}), g.refreshes);
    // One viewport without a window side: the pending repaint decides.
    WindowHooksSet(WindowHooks{});
    TestViewportList::RemoveAll();
    Make(0, 1, {0});
    EXPECT_EQ(0, ViewportRefreshRequest(1));
    CurrentViewport->viewChanged = 1;
    EXPECT_EQ(-1, ViewportRefreshRequest(0));
}

// A list of many chunks over several windows is redrawn whole, in order; a layer switched off leaves its
// items out; the drag image goes first.
TEST_F(RegenTest, RedrawReplaysEveryChunkOfTheList) {
    RecordingDriver driver;
    Make(0, 1, {0});
    Viewport* const v = CurrentViewport;
    v->pixelX0 = v->pixelY0 = 0;
    DisplayListStart();
    LayerColourSet(1, 3);
    LayerColourSet(2, 5);
    constexpr int kChunks = 150;
    for (int i = 0; i < kChunks; ++i) {
        DisplayListWriteAttr(1, 1 + i % 2, 256, kNullObjectId);
        DisplayListWriteVector(1, i, 1, i, 2);
        DisplayListWriteVector(1, i, 3, i, 4);
        DisplayListEntityBracket(1);
    }
    ASSERT_GT(v->displayList.listEnd, 4u * kDisplayListWindowSize) << "more than one window";
    driver.Clear();
    DragPending = 2;
    RedrawCurrentViewport();
    EXPECT_EQ(-3, DragPending);
    std::vector<std::string> want;
    for (int i = 0; i < kChunks; ++i)
        for (int y : {1, 3})
            want.push_back("vector " + std::to_string(i) + " " + std::to_string(y) + " " + std::to_string(i) +
                           " " + std::to_string(y + 1) + " " + (i % 2 ? "5" : "3") + " 0 0 0");
    EXPECT_EQ(want, driver.CallsOf("vector"));
    LayerColourSet(2, -5);
    driver.Clear();
    RedrawCurrentViewport();
    EXPECT_EQ(static_cast<std::size_t>(kChunks), driver.CallsOf("vector").size()) << "layer 2 is off";
    // An empty list draws nothing; so does a viewport without one.
    DisplayListStart();
    driver.Clear();
    RedrawCurrentViewport();
    DisplayListFileClose();
    RedrawCurrentViewport();
    EXPECT_TRUE(driver.CallsOf("vector").empty());
}

std::vector<int> g_borders;

// Borders: in the paper layout each viewport's entity is redrawn; the tiled layout draws none here. The
// refresh of a chain asks each chained viewport's window refresh, only when the current viewport has a list.
TEST_F(RegenTest, BordersAndTheRefreshOfAChain) {
    std::vector<Viewport*> all = Make(1, 3, {0, 1, 2});
    DisplayServices services = DisplayServicesGet();
    services.viewportEntityRedraw = [](int number) { g_borders.push_back(number); };
    DisplayServicesSet(services);
    g_borders.clear();
    ViewportsDrawBorders();
    EXPECT_EQ((std::vector<int>{2, 3}), g_borders) << "the overall paper view has no border";
    EXPECT_EQ(all[2], CurrentViewport);
    TestViewportList::RemoveAll();
    all = Make(0, 3, {0, 2});
    g_borders.clear();
    ViewportsDrawBorders();
    EXPECT_TRUE(g_borders.empty());

    WindowHooks hooks;
    hooks.refresh = &Refresh;
    WindowHooksSet(hooks);
    ViewportsRefreshChain(ActiveChainHead);
    EXPECT_TRUE(g.refreshes.empty()) << "the current viewport has no list";
    DisplayListStart();
    ViewportsRefreshChain(ActiveChainHead);
    EXPECT_EQ((std::vector<std::vector<int>>{{1, 1}, {3, 1}}), g.refreshes);
    EXPECT_EQ(all[2], CurrentViewport);
}

TEST_F(RegenTest, RedrawAllClearsTheScreenAndTheViewportsState) {
    RecordingDriver driver;
    const std::vector<Viewport*> all = Make(0, 2, {0, 1});
    for (Viewport* v : all) v->gridShown = 1;
    RedrawAllViewports();
    EXPECT_EQ(1u, driver.CallsOf("clearScreen").size());
    for (Viewport* v : all) EXPECT_EQ(0, v->gridShown);
    EXPECT_TRUE(driver.CallsOf("complement").empty()) << "no borders while the session does not run";
    DisplayServices services = DisplayServicesGet();
    services.sessionState = [] { return kSessionRunning; };
    DisplayServicesSet(services);
    RedrawAllViewports();
    EXPECT_FALSE(driver.CallsOf("complement").empty()) << "the tiled borders";
    EXPECT_EQ(all[1], CurrentViewport);
}

}  // namespace regen_test
}  // namespace drafter
