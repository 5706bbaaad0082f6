// View window and pixel mapping: the compute-window cases against windows and scales, corner fractions
// against pixel rectangles, pan and zoom against ViewportWindowFromCentre, the maps, floating viewports of
// the paper layout, the window layer's virtual screen sizes, extents fitting and cell ranges, borders and
// the default view block.
#include "display/view_window.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "database/tables/symbol_table.h"
#include "display/display_services.h"
#include "display/screen_output.h"
#include "display/viewport.h"
#include "display/window_hooks.h"
#include "geometry/view_services.h"
#include "tests/support/console_capture.h"
#include "tests/support/recording_driver.h"
#include "tests/support/viewport_list.h"

namespace drafter {
namespace view_window_test {

// FakeBounds serves index 0 for the model and index 1 for any nonzero paper argument. SetUp
// refills both entries, so a test changes just the space it exercises and nothing carries over to
// the next test.
SpaceBounds g_bounds[2];
void FakeBounds(int paper, SpaceBounds* out) {
    *out = g_bounds[paper ? 1 : 0];
}
SpaceBounds Bounds(Point3 extMin, Point3 extMax, Point2 limMin, Point2 limMax) {
    return SpaceBounds{extMin, extMax, limMin, limMax, 0};
}
// The minimum lies above the maximum on all three axes, so this is an inverted box that contains
// no point. The limits stay separate, which lets a test have empty extents with usable limits.
SpaceBounds EmptyExtents(Point2 limMin, Point2 limMax) {
    return Bounds(Point3(1e20, 1e20, 1e20), Point3(-1e20, -1e20, -1e20), limMin, limMax);
}

class ViewWindowTest : public testing::Test {
protected:
    void SetUp() override {
        savedHooks_ = WindowHooksSet(WindowHooks{});
        savedServices_ = DisplayServicesSet(DisplayServices{});
        g_bounds[0] = Bounds(Point3(0, 0, 0), Point3(12, 9, 0), Point2{0, 0}, Point2{12, 9});
        g_bounds[1] = g_bounds[0];
        // The setter hands back the table it replaces. Installing a blank one first is how the
        // existing table is obtained. The copy then differs in spaceBounds alone, so the other
        // view services keep working, and savedView_ keeps the untouched table for TearDown.
        ViewGeometryServices view = ViewGeometryServicesSet(ViewGeometryServices{});
        savedView_ = view;
        view.spaceBounds = &FakeBounds;
        ViewGeometryServicesSet(view);
    }
    void TearDown() override {
        list_.RemoveAll();
        WindowHooksSet(savedHooks_);
        DisplayServicesSet(savedServices_);
        ViewGeometryServicesSet(savedView_);
        // This is a global that the border test turns on, so it is cleared here along with the
        // service tables.
        MultipleViewports = 0;
    }
    // A tiled viewport of sw x sh pixels at (x0, y0) showing height units about (cx, cy).
    static void Setup(Viewport* v, int sw, int sh, double height, double cx, double cy, int x0 = 0,
                      int y0 = 0) {
        TestViewportList::Place(v, sw, sh, height, cx, cy, x0, y0);
    }
    // The defaults show y 0 to 10 and, at 640 x 480, x from 5 - 6.667 = -1.667 to 11.667. Many of
    // the tested functions take no viewport argument and leave their results in this one, so the
    // tests depend on it being the current viewport.
    Viewport* Tiled(int sw = 640, int sh = 480, double height = 10, double cx = 5, double cy = 5) {
        Viewport* v = TestViewportList::Add(1, 0);
        Setup(v, sw, sh, height, cx, cy);
        return v;
    }

    TestViewportList list_;
    RecordingDriver driver_;
    WindowHooks savedHooks_;
    DisplayServices savedServices_;
    ViewGeometryServices savedView_;
};

// ---- Compute window -------------------------------------------------------------------------------------

TEST_F(ViewWindowTest, ComputeWindowWithoutVirtualScreenMapsTheWindowOntoTheScreen) {
    Viewport* v = Tiled();
    EXPECT_EQ(0, ViewportComputeWindow(0));
    EXPECT_EQ(0, v->virtualScreenOn);
    // Half the height of 10 times the pixel aspect: 5 x 1.3333 = 6.6667. The pixels come out
    // square, because 13.333 / 640 and 10 / 480 are both 0.0208333.
    const double halfWidth = 5 * 640.0 / 480;
    EXPECT_DOUBLE_EQ(5 - halfWidth, v->windowXMin());
    EXPECT_DOUBLE_EQ(5 + halfWidth, v->windowXMax());
    EXPECT_DOUBLE_EQ(0, v->windowYMin());
    EXPECT_DOUBLE_EQ(10, v->windowYMax());
    EXPECT_DOUBLE_EQ(5 - halfWidth, v->limitWindow[0]);
    EXPECT_DOUBLE_EQ(10, v->limitWindow[3]);
    // The margin window reaches further left than the limit window, so maps that start from the
    // margin origin differ slightly from the plain window.
    EXPECT_LT(v->marginWindow[0], v->limitWindow[0]);
    EXPECT_EQ((std::vector<int>{0, 0, 639, 479}),
              (std::vector<int>{v->windowPixelX0, v->windowPixelY0, v->windowPixelX1, v->windowPixelY1}));
    EXPECT_EQ(640, v->pixelExtentX);
    EXPECT_DOUBLE_EQ(2 * halfWidth / 640, v->unitsPerPixelX);
    EXPECT_DOUBLE_EQ(10.0 / 480, v->unitsPerPixelY);
    EXPECT_DOUBLE_EQ(v->virtualHeight * 640.0 / 480, LastLimitWidth);
}

TEST_F(ViewWindowTest, ComputeWindowFlagsAgainstTheVirtualView) {
    struct Case {
        const char* name;
        int flags;
        int tiled;
        int fastZoom;
        int perspective;
        int virtualOn;
        double virtualHeight;  // 0: not checked here
    };
    // With the default virtual screen of 2,147,483,646 pixels: R = 2147483646 / 640 = 3355443.
    const Case cases[] = {
        {"no virtual screen asked", 0, 1, 1, 0, 0, 10},
        {"virtual: union with the fit box x K3", kWindowAllowVirtual, 1, 1, 0, 1, 20.5},
        {"virtual equals displayed", kWindowAllowVirtual | kWindowVirtualIsDisplay, 1, 1, 0, 1, 10},
        {"virtual scaled by R", kWindowAllowVirtual | kWindowVirtualScaled, 1, 1, 0, 1, 10.0 * 3355443},
        {"fast zoom off", kWindowAllowVirtual, 1, 0, 0, 0, 10},
        {"perspective", kWindowAllowVirtual, 1, 1, 1, 0, 0},
        {"paper layout clears flag 1", kWindowAllowVirtual, 0, 1, 0, 0, 10},
    };
    for (const Case& c : cases) {
        // A fresh viewport per case keeps virtual screen state left by one row from deciding the
        // next.
        list_.RemoveAll();
        TiledLayout = static_cast<std::int16_t>(c.tiled);
        Viewport* v = c.tiled ? Tiled() : TestViewportList::Add(1, 1);
        // The paper row needs a viewport added with different arguments than Tiled() uses, so it
        // is given the same size and view by hand.
        if (!c.tiled) Setup(v, 640, 480, 10, 5, 5);
        // Fast zoom and view mode are inputs of ViewportComputeWindow and must be set before the
        // call. Either one can turn the virtual screen down even though kWindowAllowVirtual is
        // passed.
        v->fastZoom = static_cast<std::int16_t>(c.fastZoom);
        v->viewMode = static_cast<std::int16_t>(c.perspective ? kViewModePerspective : 0);
        static_cast<void>(ViewportComputeWindow(c.flags));
        EXPECT_EQ(c.virtualOn, v->virtualScreenOn) << c.name;
        if (c.virtualHeight != 0) {
            // The expected heights run from 10 to about 33,554,430, so the tolerance is relative.
            // A height of 0 in the table skips this check, as in the perspective row.
            EXPECT_NEAR(c.virtualHeight, v->virtualHeight, 1e-9 * c.virtualHeight) << c.name;
        }
        // When the virtual screen is off, the virtual width falls back to the viewport's own 640
        // pixels.
        EXPECT_DOUBLE_EQ(v->virtualPixelsX, c.virtualOn ? kVirtualScreenDefault : 640) << c.name;
    }
    // TiledLayout is global and this fixture's TearDown does not touch it. The last row sets it to
    // 0, so it has to be put back for the tests that follow.
    TiledLayout = 1;
}

// The smallest height grows with the size of the coordinates. A centre at x = 1e6 lifts the floor
// well above 1e-12, so that view is raised and -1 is returned, while a height of 10 about the same
// centre is left alone and answers 0.
TEST_F(ViewWindowTest, ATinyViewIsRaisedToTheSmallestHeightAndAnswersMinusOne) {
    Viewport* v = Tiled(640, 480, 1e-12, 1e6, 0);
    EXPECT_EQ(-1, ViewportComputeWindow(0));
    // L = max(K2 x 1e6, K1) per pixel.
    EXPECT_NEAR(480 * kCoordinatePrecision * 1e6, v->viewHeight(), 1e-15);
    Viewport* w = Tiled(640, 480, 10, 1e6, 0);
    EXPECT_EQ(0, ViewportComputeWindow(0));
    EXPECT_DOUBLE_EQ(10, w->viewHeight());
}

TEST_F(ViewWindowTest, PanInsideTheVirtualWindowRedrawsZoomOutDoesNot) {
    Viewport* v = Tiled();
    ASSERT_EQ(0, ViewportComputeWindow(kWindowAllowVirtual));
    // The steps below mean something only with an active virtual window, so the test stops here if
    // there is none.
    ASSERT_EQ(1, v->virtualScreenOn);
    // 0 means the displayed window can be shown from what the virtual window already covers, and
    // -1 means it cannot. The view has not moved yet, so this is the base case.
    EXPECT_EQ(0, ViewportWindowFromCentre());
    v->displayCentreX += 1;  // a pan inside the virtual window
    EXPECT_EQ(0, ViewportWindowFromCentre());
    v->displayCentreX += 100;  // a pan out of it
    EXPECT_EQ(-1, ViewportWindowFromCentre());
    // Takes back both pans (1 + 100), so the centre is at 5 again and the next failure can come
    // from the height alone.
    v->displayCentreX -= 101;
    v->displayHeight = 100;  // a zoom out beyond it
    EXPECT_EQ(-1, ViewportWindowFromCentre());
    // Without the virtual screen the window must map exactly onto the screen; the margin makes every
    // screen pixel cover less than its virtual pixel's height, so a redraw is never enough.
    ASSERT_EQ(0, ViewportComputeWindow(0));
    EXPECT_EQ(-1, ViewportWindowFromCentre());
}

// ---- Placement --------------------------------------------------------------------------------------

TEST_F(ViewWindowTest, CornerFractionsGiveThePixelRectangle) {
    struct Case {
        double x0, y0, x1, y1;
        int px0, py0, px1, py1;
    };
    // The drawing area is 639 x 479: lows add the rounding offset, highs subtract it.
    const Case cases[] = {
        {0, 0, 1, 1, 0, 0, 639, 479},          // exactly full: the whole area
        {0, 0, 1, 0.9999999, 0, 0, 638, 478},  // not exactly full: rounded
        {0, 0, 0.5, 1, 0, 0, 319, 478},
        {0.5, 0, 1, 1, 320, 0, 638, 478},
        {0.25, 0.5, 0.75, 1, 160, 240, 478, 478},
    };
    for (const Case& c : cases) {
        Viewport* v = Tiled();
        v->cornerX0 = c.x0;
        v->cornerY0 = c.y0;
        v->cornerX1 = c.x1;
        v->cornerY1 = c.y1;
        // For a shared edge at 0.5, 0.5 x 639 = 319.5 becomes 319 as a high side and 320 as a low
        // side. Two viewports that meet there neither overlap nor leave a pixel column between
        // them.
        static_cast<void>(ViewportScreenLimits(0, 0));
        EXPECT_EQ((std::vector<int>{c.px0, c.py0, c.px1, c.py1}),
                  (std::vector<int>{v->pixelX0, v->pixelY0, v->pixelX1, v->pixelY1}))
            << c.x0 << " " << c.y0 << " " << c.x1 << " " << c.y1;
        // Both ends of the pixel rectangle belong to the viewport, hence the + 1: columns 0 to 639
        // make 640.
        EXPECT_EQ(static_cast<std::uint32_t>(c.px1 - c.px0 + 1), v->screenWidth);
        list_.RemoveAll();
    }
}

// The old view is 2 x 10 = 20 units wide. At the new aspect of 1.25 that width needs a height of
// 20 / 1.25 = 16, so the view grows upward from its corner at (-5, 0) and its centre becomes (5,
// 8).
TEST_F(ViewWindowTest, ScreenLimitsKeepTheLowerLeftCornerOfTheView) {
    Viewport* v = Tiled(640, 480, 10, 5, 5);
    v->aspectRatio() = 2.0;  // the old aspect: the view's left edge at 5 - 10 = -5, bottom 0
    static_cast<void>(ViewportScreenLimits(0, 0));
    // m = (640 / 640) / (480 / 480) x 1.25.
    EXPECT_DOUBLE_EQ(1.25, v->aspectRatio());
    EXPECT_DOUBLE_EQ(16, v->viewHeight());  // max(10, 2 / 1.25 x 10)
    EXPECT_DOUBLE_EQ(-5 + 16 * 1.25 / 2, v->viewCentreX);
    EXPECT_DOUBLE_EQ(8, v->viewCentreY);
}

TEST_F(ViewWindowTest, AdaptToScreenZoomsToTheLimitsOrKeepsTheLowerLeftCorner) {
    Viewport* v = Tiled(640, 480, 10, 5, 5);
    v->aspectRatio() = 1.25;
    g_bounds[0] = Bounds(Point3(0, 0, 0), Point3(1, 1, 0), Point2{2, 1}, Point2{14, 10});
    // This global remembers the aspect between calls and the fixture does not reset it, so the
    // test sets it before each stage and clears it at the end.
    RememberedScreenAspect = 0;
    // The limits span 12 x 9, and 12 / 1.25 = 9.6 exceeds 9, so the width decides the height. The
    // centre follows from the lower left limit (2, 1): x = 2 + 6 = 8 and y = 1 + 4.8 = 5.8.
    static_cast<void>(ViewportAdaptToScreen(0));  // to the limits: max(12 / 1.25, 9)
    EXPECT_DOUBLE_EQ(9.6, v->viewHeight());
    EXPECT_DOUBLE_EQ(2 + 1.25 * 9.6 / 2, v->viewCentreX);
    EXPECT_DOUBLE_EQ(1 + 4.8, v->viewCentreY);
    EXPECT_DOUBLE_EQ(1.25, RememberedScreenAspect);
    // The drawing area grew narrower (2.5 -> 1.25): the view grows by the ratio and keeps its corner.
    RememberedScreenAspect = 2.5;
    v->viewHeight() = 4;
    v->viewCentreX = 10;
    v->viewCentreY = 6;
    // The ratio 2.5 / 1.25 = 2 takes the height from 4 to 8. The corner stays at (5, 4). The
    // centre's x stays at 10, because 4 x 2.5 and 8 x 1.25 are both 10 units wide, while its y
    // moves from 6 to 8.
    static_cast<void>(ViewportAdaptToScreen(1));
    EXPECT_DOUBLE_EQ(8, v->viewHeight());
    const double left = 10 - 4 * 2.5 / 2, bottom = 6 - 2;
    EXPECT_DOUBLE_EQ(left + 1.25 * 8 / 2, v->viewCentreX);
    EXPECT_DOUBLE_EQ(bottom + 4, v->viewCentreY);
    // Unchanged aspect: the view stays.
    static_cast<void>(ViewportAdaptToScreen(1));
    EXPECT_DOUBLE_EQ(8, v->viewHeight());
    RememberedScreenAspect = 0;
}

TEST_F(ViewWindowTest, WindowPlaceVirtualScreenSizes) {
    struct Case {
        const char* name;
        int attached;
        int answerW, answerH;  // what the layer writes (-1: leaves the preset)
        int width, height;
    };
    const Case cases[] = {
        {"no window layer", 0, -1, -1, kVirtualScreenDefault, kVirtualScreenDefault},
        {"layer leaves the preset", 1, -1, -1, kVirtualScreenDefault, kVirtualScreenDefault},
        {"layer answers a size", 1, 9999, 7999, 10000, 8000},
        {"smaller than the screen", 1, 100, 7999, 640, 480},
        {"the largest integer", 1, INT_MAX, INT_MAX, 640, 480},
    };
    // The hook below is a lambda without captures, so it reaches the current row's answers through
    // statics.
    static int s_w, s_h;
    for (const Case& c : cases) {
        s_w = c.answerW;
        s_h = c.answerH;
        WindowHooks hooks{};
        hooks.attached = c.attached;
        hooks.place = [](int, int, int, int, int, int* w, int* h) {
            if (s_w >= 0) *w = s_w;
            if (s_h >= 0) *h = s_h;
        };
        WindowHooksSet(hooks);
        Viewport* v = Tiled();
        // The layer answers the last pixel index, so the size is one more: 9999 gives 10000. If
        // either side is too small, both fall back to the screen, as with 100 x 7999, which
        // becomes 640 x 480. INT_MAX also falls back, since adding one to it would overflow.
        ViewportWindowPlace();
        EXPECT_EQ(c.width, v->virtualScreenWidth) << c.name;
        EXPECT_EQ(c.height, v->virtualScreenHeight) << c.name;
        list_.RemoveAll();
    }
}

TEST_F(ViewWindowTest, WindowLayerIsToldTheWindowAndAnswersObscured) {
    static std::vector<std::string> s_calls;
    // The vector is static so that the hook can reach it, and it would keep entries if the test
    // ran again in the same process.
    s_calls.clear();
    WindowHooks hooks{};
    hooks.attached = 1;
    hooks.viewNotify = [](int number, int, double xMin, double yMin, double xMax, double yMax, int fit, int) {
        s_calls.push_back("notify " + std::to_string(number) + " " + std::to_string(xMin) + " " +
                          std::to_string(yMin) + " " + std::to_string(xMax) + " " + std::to_string(yMax) +
                          " " + std::to_string(fit));
    };
    hooks.query = [](int, int, int, int, int) { return 0; };  // bit 2 clear: obscured
    WindowHooksSet(hooks);
    Viewport* v = Tiled(640, 480, 10, 5, 5);
    // The virtual size and the limit window are set by hand because no ViewportComputeWindow call
    // precedes the notification here.
    v->virtualScreenWidth = 640;
    v->virtualScreenHeight = 480;
    ViewportSetLimits(640.0 / 480);
    ViewportWindowNotify(1);
    ASSERT_EQ(1u, s_calls.size());
    // ViewportWindowQuery has not been called yet, so the notification itself must have consulted
    // the query hook and stored its answer.
    EXPECT_EQ(1, v->windowObscured);
    // Without the layer nothing is told and nothing is obscured.
    WindowHooksSet(WindowHooks{});
    ViewportWindowNotify(1);
    // windowObscured is still 1 from the first half, so this also shows that the old state is
    // cleared once the layer is detached.
    ViewportWindowQuery();
    EXPECT_EQ(1u, s_calls.size());
    EXPECT_EQ(0, v->windowObscured);
}

// ---- Floating viewports -------------------------------------------------------------------------------

class FloatingTest : public ViewWindowTest {
protected:
    // The overall paper view over paper (0, 0)-(16, 12) on 640 x 480 pixels, and one floating viewport.
    Viewport* Paper() {
        // The overall view shows 16 x 12 paper units on 640 x 480 pixels, which is 40 pixels per
        // unit. The floating viewport starts with a 1 x 1 pixel rectangle and a model view of
        // height 4 about (50, 50). Its real rectangle comes from ViewportDeriveParams, after the
        // test has set the corners.
        TiledLayout = 0;
        Viewport* overall = TestViewportList::Add(1, 1);
        Setup(overall, 640, 480, 12, 8, 6);
        static_cast<void>(ViewportComputeWindow(0));
        Viewport* floating = TestViewportList::Add(2, 0);
        Setup(floating, 1, 1, 4, 50, 50);
        // The derivation works against the overall view's window, so that view is made current
        // again after the floating one has been added.
        CurrentViewport = overall;
        return floating;
    }
    void TearDown() override {
        TiledLayout = 1;
        ViewWindowTest::TearDown();
    }
    // The overall view takes the drawing area's aspect: 640 x 480 square pixels here.
    RecordingDriver paperDriver_{[](DisplayDriverOps& ops) { ops.screenAspect = 640.0 / 480; }};
};

TEST_F(FloatingTest, AFloatingViewportInsideTheOverallViewIsInsetOnEverySideWhenBordersShow) {
    Viewport* f = Paper();
    // In the paper layout the corners are paper units, not the 0 to 1 fractions of tiled
    // viewports. At 40 pixels per unit, (4, 3) lands on pixel (160, 120).
    f->cornerX0 = 4;
    f->cornerY0 = 3;
    f->cornerX1 = 12;
    f->cornerY1 = 9;
    EXPECT_EQ(0, ViewportDeriveParams(f));
    // Success leaves the overall view current, whereas the failing cases further down leave
    // CurrentViewport as the caller had it.
    EXPECT_EQ(&OverallPaperView, CurrentViewport);
    const int plain[4] = {f->pixelX0, f->pixelY0, f->pixelX1, f->pixelY1};
    EXPECT_EQ(160, plain[0]);
    EXPECT_EQ(120, plain[1]);
    EXPECT_DOUBLE_EQ(4, f->displayHeight);
    EXPECT_NEAR(8.0 / 6, f->aspectRatio(), 1e-12);
    EXPECT_DOUBLE_EQ(50, f->displayCentreX);

    DisplayServices services{};
    services.floatingBorderShown = [] { return 1; };
    DisplayServicesSet(services);
    EXPECT_EQ(0, ViewportDeriveParams(f));
    EXPECT_EQ((std::vector<int>{plain[0] + 1, plain[1] + 1, plain[2] - 1, plain[3] - 1}),
              (std::vector<int>{f->pixelX0, f->pixelY0, f->pixelX1, f->pixelY1}));
    // The inset takes a pixel from each side. The model scale stays the same, so the height shown
    // falls a little below 4 instead of being stretched to fit.
    EXPECT_LT(f->displayHeight, 4);
}

TEST_F(FloatingTest, AClippedFloatingViewportTakesTheOverallEdgeAndIsNotInsetThere) {
    Viewport* f = Paper();
    f->cornerX0 = -4;  // left of the overall view
    f->cornerY0 = 3;
    f->cornerX1 = 4;
    f->cornerY1 = 9;
    DisplayServices services{};
    services.floatingBorderShown = [] { return 1; };
    DisplayServicesSet(services);
    EXPECT_EQ(0, ViewportDeriveParams(f));
    EXPECT_EQ(0, f->pixelX0);  // the overall window's edge, not inset
    // The lower edge is at 3 x 40 = 120 and was not clipped, so it still gets the one-pixel inset.
    EXPECT_EQ(121, f->pixelY0);
    // The model window lost the clipped half: width 8 - 4 paper units of 8, less one pixel on the right.
    const double s = 4.0 / 6;
    EXPECT_NEAR(4 * s - OverallPaperView.unitsPerPixelY * s, f->aspectRatio() * f->displayHeight, 1e-9);
    EXPECT_NEAR(50 + 2 * s - (OverallPaperView.unitsPerPixelY * s) / 2, f->displayCentreX, 1e-9);
}

TEST_F(FloatingTest, TooSmallFloatingViewportsCannotBeShown) {
    Viewport* f = Paper();
    f->cornerX0 = 4;
    f->cornerY0 = 3;
    f->cornerX1 = 4.1;  // 4 pixels wide
    f->cornerY1 = 9;
    // The floating viewport is made current on purpose, so that a failing call that left another
    // viewport current would be noticed.
    CurrentViewport = f;
    EXPECT_EQ(-1, ViewportDeriveParams(f));
    EXPECT_EQ(f, CurrentViewport);
    // The rectangle is made wide enough again, so this second failure comes from the model window
    // alone.
    f->cornerX1 = 12;
    f->viewHeight() = 1e-12;  // a model window below the minimum size
    EXPECT_EQ(-1, ViewportDeriveParams(f));
    EXPECT_EQ(f, CurrentViewport);
}

TEST_F(FloatingTest, TheOverallViewTakesTheWholeDrawingArea) {
    static_cast<void>(Paper());
    Viewport* overall = &OverallPaperView;
    // A wrong pixel edge shows that the derivation recomputes the rectangle from the drawing area
    // and does not keep what was stored.
    overall->pixelX1 = 5;
    EXPECT_EQ(0, ViewportDeriveParams(overall));
    EXPECT_EQ(639, overall->pixelX1);
    EXPECT_EQ(480u, overall->screenHeight);
    EXPECT_DOUBLE_EQ(640.0 / 480, overall->aspectRatio());  // the drawing area's aspect
}

// ---- Maps -------------------------------------------------------------------------------------------------

TEST_F(ViewWindowTest, MapsTruncateTowardZeroAndAddThePixelCentre) {
    Viewport* v = Tiled();
    // Zero origins leave just the scale in the arithmetic. The scale and its reciprocal are
    // separate fields, one used in each direction, so both must be set consistently: 2 and 0.5.
    v->marginWindow[0] = 0;
    v->marginWindow[2] = 0;
    v->virtualScaleX = v->virtualScaleY = 2;
    v->unitsPerVirtualPixelX = v->unitsPerVirtualPixelY = 0.5;
    int px, py;
    ViewToPixel(1.9, -0.6, &px, &py);
    EXPECT_EQ(3, px);
    EXPECT_EQ(-1, py);  // -1.2 toward zero
    ViewToPixel(1e300, -1e300, &px, &py);
    EXPECT_EQ(INT_MAX, px);  // clamped, not undefined
    EXPECT_EQ(INT_MIN, py);
    double x, y;
    // The way back goes to the pixel's centre: (3 + 0.5) x 0.5 = 1.75 and (-1 + 0.5) x 0.5 =
    // -0.25. A round trip therefore gives 1.75 for 1.9, not the original value.
    PixelToView(3, -1, &x, &y);
    EXPECT_DOUBLE_EQ(1.75, x);
    EXPECT_DOUBLE_EQ(-0.25, y);

    v->windowPixelX0 = 10;
    v->windowPixelY0 = 20;
    v->screenPerVirtualX = v->screenPerVirtualY = 0.5;
    int a = 15, b = 15;
    // The window's pixel origin is subtracted before scaling: (15 - 10) x 0.5 = 2.5 and (15 - 20)
    // x 0.5 = -2.5. Flooring would give -3 for the second.
    VirtualToScreenPixel(&a, &b);
    EXPECT_EQ(2, a);
    EXPECT_EQ(-2, b);  // -2.5 toward zero
    v->pixelExtentX = 200;
    v->pixelExtentY = 100;
    v->screenWidth = 100;
    v->screenHeight = 100;
    a = 3;
    b = 3;
    ScreenToVirtualPixel(&a, &b);
    EXPECT_EQ(17, a);  // (3 + 0.5) x 2 + 10
    EXPECT_EQ(23, b);  // (3 + 0.5) x 1 + 20
    // With the viewport's corner at (100, 50), screen pixel (103, 53) is local pixel (3, 3), so
    // the results must equal those of the previous conversion.
    v->pixelX0 = 100;
    v->pixelY0 = 50;
    ScreenPixelToVirtual(103, 53, &a, &b);
    EXPECT_EQ(17, a);
    EXPECT_EQ(23, b);
}

TEST_F(ViewWindowTest, PixelOfPointVisibleAnswersOnlyInsideTheWindow) {
    Viewport* v = Tiled(640, 480, 10, 5, 5);
    v->pixelX0 = 100;
    static_cast<void>(ViewportComputeWindow(0));
    int px, py;
    // The point (5, 5) would fall right on the boundary of pixel 320, where a rounding error could
    // give 319. The extra 0.01 moves it to about 320.48 across and 240.48 up.
    const Point3 inside(5.01, 5.01, 0), outside(50, 5, 0);
    EXPECT_EQ(1, PixelOfPointVisible(&inside, &px, &py));
    EXPECT_EQ(100 + 320, px);
    EXPECT_EQ(240, py);
    EXPECT_EQ(0, PixelOfPointVisible(&outside, &px, &py));
    EXPECT_EQ(-1, px);
    int sx, sy;
    PixelOfPointScreen(&inside, &sx, &sy);
    EXPECT_EQ(420, sx);
    // The geometry library's eye-to-pixel map is this module's.
    EXPECT_EQ(0, EyeToPixel(5.01, 5.01, &px, &py));
    // This map stays in the viewport's own pixels, so the 100 of pixelX0 that the two functions
    // above add is absent.
    EXPECT_EQ(320, px);
}

// ---- Extents ------------------------------------------------------------------------------------------

TEST_F(ViewWindowTest, FitExtentsOfTheDrawingAndOfTheLimitsWhenEmpty) {
    static_cast<void>(Tiled());
    struct Case {
        const char* name;
        SpaceBounds bounds;
        double aspect;
        double fit[4];
    };
    const Case cases[] = {
        {"extents",
         Bounds(Point3(0, 0, 0), Point3(10, 5, 0), Point2{0, 0}, Point2{1, 1}),
         0,
         {5, 5, 2.5, 10}},
        {"aspect widens",
         Bounds(Point3(0, 0, 0), Point3(10, 5, 0), Point2{0, 0}, Point2{1, 1}),
         1,
         {10, 5, 5, 10}},
        {"empty: the limits", EmptyExtents(Point2{0, 0}, Point2{4, 2}), 0, {2, 2, 1, 4}},
        {"empty, point limits: the default box",
         EmptyExtents(Point2{3, 3}, Point2{3, 3}),
         0,
         {kFitDefaultHeight, kFitDefaultWidth / 2, kFitDefaultHeight / 2, kFitDefaultWidth}},
    };
    for (const Case& c : cases) {
        g_bounds[0] = c.bounds;
        double fit[4];
        // The four results are height, centre x, centre y and width. In the second row a width of
        // 10 at aspect 1 raises the height from 5 to 10 about the same centre. For point limits
        // the default box starts at the origin, not at (3, 3).
        ASSERT_EQ(1, ViewFitExtents(fit, c.aspect)) << c.name;
        for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(c.fit[i], fit[i]) << c.name << " " << i;
    }
}

TEST_F(ViewWindowTest, PaperExtentsSkipAndReportADamagedViewportRecord) {
    TiledLayout = 0;
    Viewport* overall = TestViewportList::Add(1, 1);
    Setup(overall, 640, 480, 12, 8, 6);
    g_bounds[1] = Bounds(Point3(0, 0, 0), Point3(10, 5, 0), Point2{0, 0}, Point2{1, 1});
    DisplayServices services{};
    services.viewportEntityRect = [](int index, double rect[4]) {
        // The sign of the answer tells the caller what it got: 1 comes with a filled rectangle,
        // and the other values leave rect unwritten.
        if (index == 2) return -1;  // not a paper-space viewport
        if (index == 3) return 0;   // erased
        if (index > 4) return -2;
        // The order is x min, y min, x max, y max, which differs from the x min, x max, y min, y
        // max order of the window arrays.
        rect[0] = -2;
        rect[1] = 1;
        rect[2] = 4;
        rect[3] = 8;
        return 1;
    };
    DisplayServicesSet(services);
    ConsoleCapture console;
    double fit[4];
    ASSERT_EQ(1, ViewFitExtents(fit, 0));
    EXPECT_DOUBLE_EQ(8, fit[0]);   // y from 0 to 8
    EXPECT_DOUBLE_EQ(12, fit[3]);  // x from -2 to 10
    EXPECT_NE(std::string::npos, console.Text().find("skipped"));
    TiledLayout = 1;
}

// The extents reach z = 5 while the eye is at distance 1, so part of the box cannot be projected.
// The function answers 0, and the contents of fit are not examined.
TEST_F(ViewWindowTest, FitExtentsBehindThePerspectiveEyeFails) {
    Viewport* v = Tiled();
    v->viewMode = kViewModePerspective;
    v->eyeDistance() = 1;
    g_bounds[0] = Bounds(Point3(0, 0, 0), Point3(10, 5, 5), Point2{0, 0}, Point2{1, 1});
    double fit[4];
    EXPECT_EQ(0, ViewFitExtents(fit, 0));
}

TEST_F(ViewWindowTest, CellRangeMissesWidensOrPassesNoIndex) {
    static_cast<void>(Tiled());
    g_bounds[0] = Bounds(Point3(0, 0, 0), Point3(10, 10, 0), Point2{0, 0}, Point2{10, 10});
    int cells[6];
    // The query box lies wholly outside the extents of 0 to 10, which is reported with
    // kCellRangeMissed. That has to stay distinct from the -1 values given when there is no index.
    ExtentsCellRange(20, 20, 30, 30, cells);
    EXPECT_EQ((std::vector<int>(6, kCellRangeMissed)), std::vector<int>(cells, cells + 6));
    ExtentsCellRange(2, 2, 5, 5, cells);  // no index: as answered
    EXPECT_EQ((std::vector<int>(6, -1)), std::vector<int>(cells, cells + 6));

    static double s_box[6];
    DisplayServices services{};
    services.spatialCellRange = [](int, const double box[6], int out[6]) {
        for (int i = 0; i < 6; ++i) s_box[i] = box[i];
        const int answer[6] = {0, 3, 1, 5, -2, -7};
        for (int i = 0; i < 6; ++i) out[i] = answer[i];
    };
    DisplayServicesSet(services);
    ExtentsCellRange(2, 2, 15, 5, cells);
    // The first three values are lows and drop by one, and the last three are highs and rise by
    // one. The low of 0 and the high of -2 stay as they are, since a further step would turn
    // either into -1, the value that stands for no index.
    EXPECT_EQ((std::vector<int>{0, 2, 0, 6, -2, -6}), std::vector<int>(cells, cells + 6));
    EXPECT_DOUBLE_EQ(2, s_box[0]);
    EXPECT_DOUBLE_EQ(10, s_box[3]);  // the intersection with the extents
}

// ---- Drawing ----------------------------------------------------------------------------------------

TEST_F(ViewWindowTest, BorderDrawsTheSidesThatWereNotClampedBottomRightTopLeft) {
    Viewport* v = Tiled(320, 240, 10, 5, 5);
    MultipleViewports = 1;
    // Growing the rectangle by one pixel puts the left and bottom sides at -1, off the screen.
    // Those sides are left out, and the remaining two start from the clamped corner at 0.
    ViewportDrawBorder(1);  // (-1, -1)-(320, 240): bottom and left clamped
    EXPECT_EQ((std::vector<std::string>{"complement 320 0 320 240 16", "complement 320 240 0 240 16"}),
              driver_.Calls());
    driver_.Clear();
    v->pixelX0 = 10;
    v->pixelY0 = 10;
    // An offset of 2 from (10, 10)-(319, 239) gives (8, 8)-(321, 241). Nothing is clamped, so four
    // sides are drawn, each starting where the last one ended.
    ViewportDrawBorder(2);
    EXPECT_EQ((std::vector<std::string>{"complement 8 8 321 8 16", "complement 321 8 321 241 16",
                                        "complement 321 241 8 241 16", "complement 8 241 8 8 16"}),
              driver_.Calls());
    driver_.Clear();
    MultipleViewports = 0;
    ViewportDrawBorder(2);
    EXPECT_TRUE(driver_.Calls().empty());
}

TEST_F(ViewWindowTest, PixelLinesGoToTheDriverOrToTheObscuredWindowInVirtualPixels) {
    Viewport* v = Tiled();
    v->pixelX0 = 100;
    v->pixelY0 = 10;
    // The coordinates are relative to the viewport's corner: (1, 2) becomes (101, 12). With
    // UnhighlightFlag set, 4096 is added to the mode, so 32 becomes 4128.
    PixelLineDraw(1, 2, 3, 4, 0x20);
    UnhighlightFlag = 1;
    PixelLineDraw(1, 2, 3, 4, 0x20);
    UnhighlightFlag = 0;
    EXPECT_EQ((std::vector<std::string>{"complement 101 12 103 14 32", "complement 101 12 103 14 4128"}),
              driver_.Calls());
    static int s_lines = 0;
    WindowHooks hooks{};
    hooks.lineMode = 1;
    hooks.line = [](int, int, int, int, int, int, int, int) { ++s_lines; };
    WindowHooksSet(hooks);
    // The line goes to the window hook here, with the hook's line mode on, the virtual screen on
    // and the window obscured. The driver's call count staying at 2 shows that it is not drawn
    // twice.
    v->virtualScreenOn = 1;
    v->windowObscured = 1;
    // The conversion to virtual pixels scales by the pixel extent over these sizes, so they must
    // not be zero.
    v->screenWidth = v->screenHeight = 1;
    PixelLineDraw(1, 2, 3, 4, 0x20);
    EXPECT_EQ(1, s_lines);
    EXPECT_EQ(2u, driver_.Calls().size());
}

// ---- Table records ----------------------------------------------------------------------------------

TEST_F(ViewWindowTest, ViewBlockInitTakesThePaperLimitsAtTheScreenAspect) {
    Viewport* v = Tiled();
    v->viewHeight() = 4;
    g_bounds[1] = Bounds(Point3(0, 0, 0), Point3(1, 1, 0), Point2{1, 2}, Point2{13, 11});
    ViewBlock block;
    ViewBlockInit(&block);
    EXPECT_DOUBLE_EQ(9.6, block.height);  // max(12 / 1.25, 9)
    EXPECT_DOUBLE_EQ(12, block.width);
    // The centre comes from the current view's height of 4, not from the block's own 9.6, measured
    // from the paper limits' corner (1, 2): 4 x 1.25 / 2 + 1 = 3.5 and 4 / 2 + 2 = 4.
    EXPECT_DOUBLE_EQ(4 * 1.25 / 2 + 1, block.centre.x);
    EXPECT_DOUBLE_EQ(4.0 / 2 + 2, block.centre.y);
    EXPECT_DOUBLE_EQ(1, block.direction.z);
    EXPECT_DOUBLE_EQ(kPaperViewDefaultLens, block.lensLength);
    EXPECT_EQ((std::vector<int>{0, 0, 0, 1}), (std::vector<int>{block.perspective, block.frontClipOn,
                                                                block.backClipOn, block.frontClipNotAtEye}));
}

// ---- Default view records ---------------------------------------------------------------------------------

// A new view record is sized from the paper limits; without limits (an empty box) or without a sensible current
// view it still gets a positive finite height, which its own reader accepts.
TEST_F(ViewWindowTest, DefaultViewBlockHasAPositiveHeightWithOrWithoutLimits) {
    struct Case {
        bool emptyLimits;
        bool current;
        double currentHeight;
        double wantHeight;  // 0: from the limits, or a new drawing's (9 at the screen's aspect or wider)
    };
    const Case cases[] = {
        {false, false, 0.0, 0.0},
        {false, true, 10.0, 0.0},
        {true, false, 0.0, 0.0},
        {true, true, 10.0, 10.0},
        {true, true, -2e20, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "empty " << c.emptyLimits << " current " << c.current << " height "
                                        << c.currentHeight);
        // The extents are empty in both branches, so the rows differ in the limits alone: an
        // inverted box or the 12 x 9 sheet.
        g_bounds[1] = c.emptyLimits ? EmptyExtents(Point2{1e20, 1e20}, Point2{-1e20, -1e20})
                                    : EmptyExtents(Point2{0, 0}, Point2{12, 9});
        Viewport* saved = CurrentViewport;
        if (c.current) {
            CurrentViewport = Tiled();
            CurrentViewport->viewHeight() = c.currentHeight;
        } else {
            // A null current viewport is a valid input here, and the defaults have to be found
            // without reading from it.
            CurrentViewport = nullptr;
        }
        // The record starts zeroed, so a function that left the height unset would fail the check
        // for a positive value.
        ViewBlock block{};
        ViewBlockInitDefaults(&block);
        // The pointer is put back before the list is emptied below, so it does not go on pointing
        // at the viewport added for this row.
        CurrentViewport = saved;
        EXPECT_TRUE(std::isfinite(block.height));
        EXPECT_GT(block.height, 0.0);
        EXPECT_TRUE(std::isfinite(block.centre.x));
        EXPECT_TRUE(std::isfinite(block.centre.y));
        if (c.wantHeight > 0.0) {
            // An exact height is expected in the one row where the limits are empty and the
            // current view is sensible: its height of 10 is taken over. A current height of -2e20
            // is rejected, and the result must then be at least 9.
            EXPECT_DOUBLE_EQ(block.height, c.wantHeight);
        } else {
            EXPECT_GE(block.height, 9.0);
        }
        list_.RemoveAll();
    }
}

}  // namespace view_window_test
}  // namespace drafter
