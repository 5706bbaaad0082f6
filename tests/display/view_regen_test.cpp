// Regeneration after view changes: a table of view changes against what the display does (redraw only,
// the current viewport regenerated, refused, declined, the question asked or not), the whole paper layout,
// the regeneration request of a setting change and the mode word, and the layer filter's table of chains.
#include "commands/view/view_regen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "commands/view/ucs_commands.h"
#include "display/display_list.h"
#include "display/display_services.h"
#include "display/regen.h"
#include "display/view_window.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "display/window_hooks.h"
#include "editing/layer_colours.h"
#include "geometry/view_services.h"
#include "input/line_input.h"
#include "tests/input/input_world.h"
#include "tests/support/console_capture.h"
#include "tests/support/viewport_list.h"

namespace drafter {
namespace view_regen_test {

// What the fakes saw: one entry per entity pass, the numbers of the viewports on the chain it drew into.
std::vector<std::vector<int>> g_passes;
int g_depth = 0;
int g_script = 0;

int Pass(int, int, int) {
    std::vector<int> chain;
    for (const Viewport* v = ActiveChainHead; v; v = v->chainNext) chain.push_back(v->number);
    g_passes.push_back(chain);
    return 1;
}
int Depth() {
    return g_depth;
}
int Script() {
    return g_script;
}
void Bounds(int, SpaceBounds* out) {
    *out = SpaceBounds{Point3(0, 0, 0), Point3(12, 9, 0), Point2{0, 0}, Point2{12, 9}, 0};
}
MinMaxBox g_boxes[2];
MinMaxBox* Box(int paper) {
    return &g_boxes[paper ? 1 : 0];
}

std::vector<int> Numbers(const Viewport* head) {
    std::vector<int> numbers;
    for (const Viewport* v = head; v; v = v->chainNext) numbers.push_back(v->number);
    return numbers;
}

class ViewRegenTest : public InputWorld {
protected:
    void SetUp() override {
        InputWorld::SetUp();
        g_passes.clear();
        g_depth = 1;
        g_script = 0;
        savedPass_ = RegenEntityPassSet(&Pass);
        savedSources_ = ViewRegenSourcesSet(ViewRegenSources{&Depth, &Script});
        savedSettings_ = ViewRegenSettingsGet();
        savedHooks_ = WindowHooksSet(WindowHooks{});
        DisplayServices services = DisplayServicesGet();
        savedServices_ = services;
        services.extentsRecord = &Box;
        DisplayServicesSet(services);
        ViewGeometryServices view = ViewGeometryServicesSet(ViewGeometryServices{});
        savedView_ = view;
        view.spaceBounds = &Bounds;
        ViewGeometryServicesSet(view);
        RegenModeWord = 0;
        RegenNoticeFlag = 0;
    }
    void TearDown() override {
        list_.RemoveAll();
        RegenEntityPassSet(savedPass_);
        ViewRegenSourcesSet(savedSources_);
        ViewRegenSettingsGet() = savedSettings_;
        WindowHooksSet(savedHooks_);
        DisplayServicesSet(savedServices_);
        ViewGeometryServicesSet(savedView_);
        DisplayListFileClose();
        LayerColourTableClear();
        MultipleViewports = 0;
        RegenModeWord = 0;
        RegenNoticeFlag = 0;
        InputWorld::TearDown();
    }
    // Two tiled viewports, the first current with its window computed over the virtual screen, so that an
    // unchanged view can be shown from its display list.
    Viewport* TiledPair() {
        Viewport* first = TestViewportList::Add(1, 0);
        TestViewportList::Place(first, 640, 480, 10, 5, 5);
        Viewport* second = TestViewportList::Add(2, 0);
        TestViewportList::Place(second, 640, 480, 10, 5, 5);
        MultipleViewports = 1;
        CurrentViewport = first;
        EXPECT_EQ(0, ViewportComputeWindow(kWindowAllowVirtual));
        ViewportsChainAll();
        return first;
    }

    TestViewportList list_;
    RegenPassFn savedPass_ = nullptr;
    ViewRegenSources savedSources_;
    ViewRegenSettings savedSettings_;
    WindowHooks savedHooks_;
    DisplayServices savedServices_;
    ViewGeometryServices savedView_;
};

// ---- View changes ---------------------------------------------------------------------------------------

// Each case changes the current viewport after its view was saved, then runs ViewChangeRegen with the ask
// flag. An unchanged view is redrawn (no pass); any change, down to the last bit of one value, regenerates
// the current viewport alone unless a transparent command refuses it or the user declines.
TEST_F(ViewRegenTest, ViewChangesAgainstWhatTheDisplayDoes) {
    const std::string refused = "A regeneration is needed; it cannot be done inside a transparent command.\n";
    const std::string question = "Regenerate drawing? <Y> ";
    struct Case {
        const char* name;
        void (*change)(Viewport* v);
        int depth, ask, autoRegen, script, editorInput, noQuestion, forced;
        const char* keys;
        int result;
        bool regenerated;
        std::string console;
        int beeps;
    };
    const auto none = [](Viewport*) {};
    const auto targetBit = [](Viewport* v) { v->viewTarget.z = std::nextafter(v->viewTarget.z, 1.0); };
    const auto twistBit = [](Viewport* v) { v->twistAngle = std::nextafter(v->twistAngle, 1.0); };
    const auto direction = [](Viewport* v) { v->viewDirection().x = std::nextafter(v->viewDirection().x, 1.0); };
    const auto lens = [](Viewport* v) { v->lensLength() += 1.0; };
    const auto backClip = [](Viewport* v) { v->backClip() = std::nextafter(v->backClip(), 1.0); };
    const auto flags = [](Viewport* v) { v->viewMode = kViewModeFrontClip; };
    const Case cases[] = {
        {"equal: redraw only", none, 1, 1, 0, 0, 0, 0, 0, "", 1, false, "", 0},
        {"equal inside a transparent command: redraw only", none, 2, 1, 0, 0, 0, 0, 0, "", 1, false, "", 0},
        {"equal but forced", none, 1, 0, 0, 0, 0, 0, 1, "", 1, true, "", 0},
        {"last bit of the target", targetBit, 1, 0, 1, 0, 0, 0, 0, "", 1, true, "", 0},
        {"last bit of the twist", twistBit, 1, 0, 1, 0, 0, 0, 0, "", 1, true, "", 0},
        {"last bit of the direction", direction, 1, 0, 1, 0, 0, 0, 0, "", 1, true, "", 0},
        {"lens", lens, 1, 0, 1, 0, 0, 0, 0, "", 1, true, "", 0},
        {"last bit of the back clip", backClip, 1, 0, 1, 0, 0, 0, 0, "", 1, true, "", 0},
        {"view flags", flags, 1, 0, 1, 0, 0, 0, 0, "", 1, true, "", 0},
        {"depth 2 refuses", targetBit, 2, 1, 1, 0, 0, 0, 0, "", 0, false, refused, 1},
        {"asked, answer no", targetBit, 1, 1, 0, 0, 0, 0, 0, "n\r", 0, false, question + "n\n", 0},
        {"asked, default yes", targetBit, 1, 1, 0, 0, 0, 0, 0, "\r", 1, true, question + "\n", 0},
        {"not asked without the ask flag", targetBit, 1, 0, 0, 0, 0, 0, 0, "", 1, true, "", 0},
        {"automatic regeneration: no question", targetBit, 1, 1, 1, 0, 0, 0, 0, "", 1, true, "", 0},
        {"a script: no question", targetBit, 1, 1, 0, 1, 0, 0, 0, "", 1, true, "", 0},
        {"input-mode 4: no question", targetBit, 1, 1, 0, 0, 1, 0, 0, "", 1, true, "", 0},
        {"no-question setting", targetBit, 1, 1, 0, 0, 0, 1, 0, "", 1, true, "", 0},
        {"between commands (depth 0)", targetBit, 0, 0, 1, 0, 0, 0, 0, "", 1, true, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list_.RemoveAll();
        Viewport* const v = TiledPair();
        std::uint8_t saved[kStoredViewSize];
        ViewportSaveView(saved);
        c.change(v);
        g_depth = c.depth;
        g_script = c.script;
        InputStateGet().inputSource = c.editorInput ? kViewRegenInputModeNoAsk : 0;
        ViewRegenSettings& settings = ViewRegenSettingsGet();
        settings.autoRegen = static_cast<std::int16_t>(c.autoRegen);
        settings.noQuestion = static_cast<std::int16_t>(c.noQuestion);
        settings.forcedRegen = static_cast<std::int16_t>(c.forced);
        g_passes.clear();
        Type(c.keys);
        const int beeps = Beeps();
        const std::vector<int> chainBefore = Numbers(ActiveChainHead);
        ConsoleCapture console;
        EXPECT_EQ(c.result, ViewChangeRegen(saved, c.ask));
        EXPECT_EQ(c.console, console.Text().substr(0, c.console.size()));
        if (!c.regenerated) {
            EXPECT_EQ(c.console, console.Text());
        }
        EXPECT_EQ(c.beeps, Beeps() - beeps);
        EXPECT_EQ(0u, KeysLeft());
        // A regeneration draws into the current viewport alone; the chain and the current viewport come back.
        EXPECT_EQ(c.regenerated ? std::vector<std::vector<int>>{{1}} : std::vector<std::vector<int>>{}, g_passes);
        EXPECT_EQ(chainBefore, Numbers(ActiveChainHead));
        EXPECT_EQ(v, CurrentViewport);
        InputStateGet().inputSource = 0;
    }
}

// Both refreshes regenerate the current viewport alone and give back the chain and the current viewport;
// only the paper form computes the window from the changed view first.
TEST_F(ViewRegenTest, RefreshesRegenerateTheCurrentViewportAlone) {
    struct Case {
        const char* name;
        void (*refresh)();
        bool windowComputed;
    };
    const Case cases[] = {{"paper form", &ViewRefreshCurrentPaper, true},
                          {"current only", &ViewRefreshCurrentOnly, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list_.RemoveAll();
        Viewport* const v = TiledPair();
        CurrentViewport = v->next;
        ASSERT_EQ(0, ViewportComputeWindow(kWindowAllowVirtual));
        const double windowBefore = CurrentViewport->windowYMax();
        CurrentViewport->viewHeight() = 20;
        g_passes.clear();
        c.refresh();
        EXPECT_EQ(std::vector<std::vector<int>>{{2}}, g_passes);
        EXPECT_EQ((std::vector<int>{1, 2}), Numbers(ActiveChainHead));
        EXPECT_EQ(v->next, CurrentViewport);
        EXPECT_EQ(c.windowComputed, CurrentViewport->windowYMax() != windowBefore);
    }
}

// In the paper layout with its overall view current every viewport's window is computed and the overall
// view regenerates the layout, even when the view did not change and inside a transparent command; every
// viewport is chained afterwards.
TEST_F(ViewRegenTest, PaperLayoutWithTheOverallViewRegeneratesEveryViewport) {
    Viewport* overall = TestViewportList::Add(1, 1);
    TestViewportList::Place(overall, 640, 480, 10, 5, 5);
    Viewport* second = TestViewportList::Add(2, 0);
    Viewport* third = TestViewportList::Add(3, 0);
    ASSERT_TRUE(second && third);
    for (Viewport* v : {second, third}) {
        v->cornerX0 = 1;
        v->cornerY0 = 1;
        v->cornerX1 = 4;
        v->cornerY1 = 4;
        v->viewHeight() = 3;
    }
    TiledLayout = 0;
    MultipleViewports = 1;
    CurrentViewport = overall;
    std::uint8_t saved[kStoredViewSize];
    ViewportSaveView(saved);
    // Only the second floating viewport on the chain before.
    ActiveChainHead = third;
    third->chainNext = nullptr;
    const double windowBefore = third->windowYMax();
    g_depth = 2;
    ConsoleCapture console;
    EXPECT_EQ(1, ViewChangeRegen(saved, 1));
    EXPECT_EQ(std::string::npos, console.Text().find("transparent")) << "not refused";
    ASSERT_EQ(1u, g_passes.size());
    EXPECT_EQ(std::vector<int>{1}, g_passes[0]) << "the overall view alone on the regeneration list";
    EXPECT_EQ((std::vector<int>{1, 2, 3}), Numbers(ActiveChainHead));
    EXPECT_EQ(overall, CurrentViewport);
    EXPECT_NE(windowBefore, third->windowYMax()) << "the floating viewports' windows were computed";
}

// ---- The regeneration request and the mode word ------------------------------------------------------------

int g_echo = 1;
int Echo() {
    return g_echo;
}

TEST_F(ViewRegenTest, RegenIfAllowedRegeneratesAnnouncesOrOnlySetsTheModeWord) {
    struct Case {
        const char* name;
        int autoRegen, depth, echo;
        std::string console;
        int notice;
    };
    const std::string needed = "A regeneration is needed to show the change.\n";
    const Case cases[] = {
        {"automatic, in a command: regenerated", 1, 1, 1, "", 0},
        {"automatic, between commands: regenerated", 1, 0, 1, "", 0},
        {"automatic, transparent: announced", 1, 2, 1, needed, 1},
        {"manual: announced", 0, 1, 1, needed, 1},
        {"manual, prompts suppressed: only the mode word", 0, 1, 0, "", 0},
        {"transparent, prompts suppressed: only the mode word", 1, 3, 0, "", 0},
    };
    InputSessionServices session{};
    session.shouldEchoPrompts = &Echo;
    InputSessionServicesSet(session);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegenModeWord = 0;
        RegenNoticeFlag = 0;
        ViewRegenSettingsGet().autoRegen = static_cast<std::int16_t>(c.autoRegen);
        g_depth = c.depth;
        g_echo = c.echo;
        ConsoleCapture console;
        RegenIfAllowed();
        EXPECT_EQ(kRegenModeRequested, RegenModeWord);
        EXPECT_EQ(c.console, console.Text());
        EXPECT_EQ(c.notice, RegenNoticeFlag);
    }
    InputSessionServicesInstall();
}

TEST_F(ViewRegenTest, RegenModeQueryDropsThePaperBitInModelLayout) {
    struct Case {
        std::int16_t word;
        std::int16_t tiled;
        int answer;
        std::int16_t after;
    };
    const Case cases[] = {{0, 1, 0, 0}, {3, 1, 1, 1}, {2, 1, 0, 0}, {2, 0, 1, 2}, {3, 0, 1, 3}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        RegenModeWord = c.word;
        TiledLayout = c.tiled;
        EXPECT_EQ(c.answer, RegenModeQuery()) << c.word << " tiled " << c.tiled;
        EXPECT_EQ(c.after, RegenModeWord) << c.word << " tiled " << c.tiled;
    }
    TiledLayout = 1;
}

// ---- The layer filter -------------------------------------------------------------------------------------

// Viewports 1 to 4 with their frozen-layer bit sets; the regeneration list holds 1, 2, 3 in order and the
// second list starts empty or with 4.
TEST_F(ViewRegenTest, LayerFilterMovesTheViewportsOfFrozenLayers) {
    struct Bits {
        int length;                    // the byte count the viewport claims
        std::vector<int> setBits;      // set in the bytes (which may reach past the count)
    };
    struct Case {
        const char* name;
        int tiled, layer, frozen, headMarked, single, secondFour;
        std::vector<int> active, second;
    };
    // Viewport 1: none. 2: two bytes, layers 3 and 8. 3: one byte claimed, layers 0 and 8 (8 lies past it).
    const Bits bits[3] = {{0, {}}, {2, {3, 8}}, {1, {0, 8}}};
    const Case cases[] = {
        {"layer 8: frozen in 2 only", 0, 8, 0, 0, 0, 0, {1, 3}, {2}},
        {"layer 8 with a second list: moved to its front", 0, 8, 0, 0, 0, 1, {1, 3}, {2, 4}},
        {"layer 0: frozen in 3", 0, 0, 0, 0, 0, 0, {1, 2}, {3}},
        {"layer 3: frozen in 2", 0, 3, 0, 0, 0, 0, {1, 3}, {2}},
        {"layer 5: frozen nowhere", 0, 5, 0, 0, 0, 0, {1, 2, 3}, {}},
        {"layer 40: past every bit set", 0, 40, 0, 0, 0, 0, {1, 2, 3}, {}},
        {"frozen everywhere: the list appended", 0, 5, 1, 0, 0, 1, {}, {4, 1, 2, 3}},
        {"frozen, head skip-marked: kept", 0, 5, 1, 1, 0, 0, {1, 2, 3}, {}},
        {"head skip-marked: no viewport filtered", 0, 8, 0, 1, 0, 0, {1, 2, 3}, {}},
        {"model layout: no viewport filtered", 1, 8, 0, 0, 0, 0, {1, 2, 3}, {}},
        {"model layout, frozen everywhere", 1, 8, 1, 0, 0, 0, {}, {1, 2, 3}},
        {"single viewport: the last put back", 0, 5, 1, 0, 1, 1, {3}, {4, 1, 2}},
        {"single viewport, some left: nothing put back", 0, 8, 0, 0, 1, 0, {1, 3}, {2}},
    };
    std::vector<Viewport*> all;
    for (int n = 1; n <= 4; ++n) all.push_back(TestViewportList::Add(n, 0));
    for (int i = 0; i < 3; ++i) {
        CurrentViewport = all[static_cast<std::size_t>(i)];
        for (int bit : bits[i].setBits) ASSERT_EQ(0, ViewportLayerBitSet(bit));
        if (all[static_cast<std::size_t>(i)]->layerBits)
            all[static_cast<std::size_t>(i)]->layerBitsLength = static_cast<std::int16_t>(bits[i].length);
    }
    RegenSkipMark = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TiledLayout = static_cast<std::int16_t>(c.tiled);
        LayerColourTableClear();
        LayerColourSet(c.layer, c.frozen ? kLayerFrozenWord : 3);
        ViewRegenSettingsGet().singleViewport = static_cast<std::int16_t>(c.single);
        for (Viewport* v : all) v->skipMark = 0;
        all[0]->skipMark = static_cast<std::int16_t>(c.headMarked ? RegenSkipMark : RegenSkipMark - 1);
        ActiveChainHead = all[0];
        all[0]->chainNext = all[1];
        all[1]->chainNext = all[2];
        all[2]->chainNext = nullptr;
        all[3]->chainNext = nullptr;
        SecondaryChainHead = c.secondFour ? all[3] : nullptr;
        RegenViewportsForLayer(c.layer);
        EXPECT_EQ(c.active, Numbers(ActiveChainHead));
        EXPECT_EQ(c.second, Numbers(SecondaryChainHead));
        if (c.single && c.active.size() == 1) {
            EXPECT_EQ(RegenSkipMark, all[2]->skipMark);
        }
    }
    // An empty regeneration list is left alone.
    ActiveChainHead = nullptr;
    SecondaryChainHead = all[3];
    RegenViewportsForLayer(8);
    EXPECT_EQ(nullptr, ActiveChainHead);
    EXPECT_EQ(std::vector<int>{4}, Numbers(SecondaryChainHead));
    ActiveChainHead = SecondaryChainHead = nullptr;
    TiledLayout = 1;
}

// The filter runs only while an entity pass draws, and each outermost pass steps the skip mark (never 0), so
// marks of an earlier pass do not count.
int g_filtered = 0;
void CountLayer(int) {
    ++g_filtered;
}
TEST_F(ViewRegenTest, TheLayerCallbackRunsOnlyInsideAPass) {
    const RegenLayerFn saved = RegenLayerCallbackSet(&CountLayer);
    g_filtered = 0;
    RegenLayerFilter(1);
    EXPECT_EQ(0, g_filtered);
    RegenSkipMark = INT16_MAX;
    RegenLayerPassBegin();
    EXPECT_EQ(1, RegenSkipMark);
    RegenLayerPassBegin();  // nested: the same pass
    EXPECT_EQ(1, RegenSkipMark);
    RegenLayerFilter(1);
    RegenLayerPassEnd();
    RegenLayerFilter(2);
    RegenLayerPassEnd();
    RegenLayerFilter(3);
    EXPECT_EQ(2, g_filtered);
    RegenLayerPassBegin();
    EXPECT_EQ(2, RegenSkipMark);
    RegenLayerPassEnd();
    RegenLayerCallbackSet(saved);
}

}  // namespace view_regen_test
}  // namespace drafter

namespace drafter {
namespace view_regen_test {

// ---- A change of the current UCS ----------------------------------------------------------------------------

// A frame turned a quarter about world x: its z is world -y.
UcsFrame Turned() {
    UcsFrame frame{};
    frame.origin = Point3(0, 0, 0);
    frame.xAxis = Vector3(1, 0, 0);
    frame.yAxis = Vector3(0, 0, 1);
    return frame;
}

// Tiled viewports: the one that follows the UCS gets the frame's plan view and is the only one regenerated
// (and only when the change asks viewports to follow); the chain and the current viewport are given back.
TEST_F(ViewRegenTest, AUcsChangeRegeneratesOnlyTheViewportsThatFollowIt) {
    for (const int follow : {1, 0}) {
        SCOPED_TRACE(follow ? "follow" : "no follow");
        list_.RemoveAll();
        Viewport* const first = TiledPair();
        Viewport* const second = first->next;
        second->viewMode = static_cast<std::int16_t>(second->viewMode | kViewModeFollowUcs);
        first->markerSetting = kUcsMarkerOn;
        g_passes.clear();
        UcsMakeCurrent(Turned(), -1, follow);
        if (follow) {
            EXPECT_EQ(std::vector<std::vector<int>>{{2}}, g_passes);
            EXPECT_NEAR(-1.0, second->viewDirection().y, 1e-12);
        } else {
            EXPECT_TRUE(g_passes.empty() || g_passes == std::vector<std::vector<int>>{{1}});
            EXPECT_NEAR(1.0, second->viewDirection().z, 1e-12);
        }
        EXPECT_NEAR(1.0, first->viewDirection().z, 1e-12) << "the viewport that does not follow keeps its view";
        EXPECT_EQ((std::vector<int>{1, 2}), Numbers(ActiveChainHead));
        EXPECT_EQ(first, CurrentViewport);
        UcsMakeCurrent(UcsFrame{Point3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)}, -1, 0);
    }
}

// The paper layout shown alone: its floating viewports keep their views even when they follow the UCS.
TEST_F(ViewRegenTest, APaperLayoutShownAloneLeavesItsFloatingViewportsViews) {
    Viewport* overall = TestViewportList::Add(1, 1);
    TestViewportList::Place(overall, 640, 480, 10, 5, 5);
    Viewport* floating = TestViewportList::Add(2, 0);
    ASSERT_TRUE(floating);
    floating->viewMode = static_cast<std::int16_t>(floating->viewMode | kViewModeFollowUcs);
    TiledLayout = 0;
    MultipleViewports = 1;
    CurrentViewport = overall;
    UcsMakeCurrent(Turned(), -1, 1);
    EXPECT_NEAR(1.0, floating->viewDirection().z, 1e-12);
    EXPECT_EQ(overall, CurrentViewport);
    UcsMakeCurrent(UcsFrame{Point3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)}, -1, 0);
}

}  // namespace view_regen_test
}  // namespace drafter
