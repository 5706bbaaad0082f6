// Grid, snap, crosshair axes and cursor tracking: grid cases against the (185, n) answers and the dots the
// driver receives, snap cases, the isometric planes against the axis angles, the cursor pipeline's levels
// with a fake adjuster, and the coordinate text.
#include "display/grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <utility>

#include "commands/display/grid_services.h"
#include "display/display_services.h"
#include "display/view_window.h"
#include "display/viewport.h"
#include "foundation/unit_format.h"
#include "geometry/transform34.h"
#include "geometry/view_services.h"
#include "tests/support/console_capture.h"
#include "tests/support/recording_driver.h"
#include "tests/support/viewport_list.h"

namespace drafter {
namespace grid_test {

constexpr double kPi = 3.141592653589793;

// What FakeBounds hands out as the drawing limits. Reset puts back (0, 0)-(10, 10), so a case may
// overwrite it freely after Reset has run.
SpaceBounds g_bounds;
void FakeBounds(int, SpaceBounds* out) {
    *out = g_bounds;
}

class GridTest : public testing::Test {
protected:
    // Both service tables are saved before Reset replaces them. Reset also builds its view
    // geometry table from savedView_, so it must not run before that member is filled.
    void SetUp() override {
        savedServices_ = DisplayServicesGet();
        savedView_ = ViewGeometryServicesSet(ViewGeometryServices{});
        Reset();
    }
    // A fresh viewport and services: the command layer's rotation, the fake limits.
    void Reset() {
        // v_ points at a removed viewport from here until Add below gives it a new one. Code that
        // holds v_ across a Reset has to read the member again.
        list_.RemoveAll();
        // The table is emptied first and then filled by the install. In the other order the empty
        // table would wipe out what the install had put in.
        DisplayServicesSet(DisplayServices{});
        GridCommandServicesInstall();
        // Starts from the saved table and swaps a single entry, so the other view geometry
        // functions stay the ones that were installed before the test.
        ViewGeometryServices view = savedView_;
        view.spaceBounds = &FakeBounds;
        ViewGeometryServicesSet(view);
        g_bounds = SpaceBounds{Point3(), Point3(), Point2{0, 0}, Point2{10, 10}, 0};
        // 100 x 100 pixels showing (0, 0)-(10, 10): 0.1 units a pixel.
        v_ = TestViewportList::Add(1, 0);
        Place(10, 5, 5);
        v_->gridOn = 1;
        // GridDraw draws nothing for a viewport whose grid counts as shown, as the "already shown"
        // case checks, so the flag has to start at 0.
        v_->gridShown = 0;
        v_->snapSpacingX = v_->snapSpacingY = 1.0;
        v_->gridSpacingX = v_->gridSpacingY = 1.0;
        v_->snapAngle = v_->snapBaseX = v_->snapBaseY = 0.0;
        v_->snapStyle = kSnapStyleStandard;
        // These are globals, not viewport fields, so a new viewport does not clear them. The
        // coordinate text also remembers earlier output, which the padding and the "not moved"
        // answer depend on.
        GridDeferral = 0;
        CursorTrackState = 0;
        CoordinateTextReset();
    }
    void TearDown() override {
        list_.RemoveAll();
        DisplayServicesSet(savedServices_);
        ViewGeometryServicesSet(savedView_);
    }
    // The viewport as 100 x 100 pixels showing height units about (cx, cy).
    void Place(double height, double cx, double cy) {
        // Changes the viewport in v_ and then recomputes its window. Pixels worked out before a
        // call to Place no longer stand for the same points after it.
        TestViewportList::Place(v_, 100, 100, height, cx, cy);
        static_cast<void>(ViewportComputeWindow(0));
    }
    // The screen pixels of the UCS-plane points.
    std::multiset<std::pair<int, int>> Pixels(const std::vector<std::pair<double, double>>& points) {
        // A multiset, so that a dot drawn twice, or two points falling on one pixel, counts in the
        // comparison instead of vanishing as it would in a set.
        std::multiset<std::pair<int, int>> out;
        for (const auto& [x, y] : points) {
            const Point3 p(x, y, 0.0);
            int px = 0;
            int py = 0;
            PixelOfPointScreen(&p, &px, &py);
            out.insert({px, py});
        }
        return out;
    }
    static std::multiset<std::pair<int, int>> Dots(const RecordingDriver& driver) {
        std::multiset<std::pair<int, int>> out;
        // Reads the dots back from the recorded text of the driver calls. The flags are parsed to
        // check that the call has five numbers, but their value is not compared.
        for (const std::string& call : driver.CallsOf("complement ")) {
            int x1, y1, x2, y2, flags;
            EXPECT_EQ(5, std::sscanf(call.c_str(), "complement %d %d %d %d %d", &x1, &y1, &x2, &y2, &flags));
            EXPECT_EQ(x1, x2);  // every dot is a zero-length vector
            EXPECT_EQ(y1, y2);
            out.insert({x1, y1});
        }
        return out;
    }

    TestViewportList list_;
    Viewport* v_ = nullptr;
    DisplayServices savedServices_;
    ViewGeometryServices savedView_;
};

// The dots of a square grid of spacing 1 over (0, 0)-(10, 10), standard or isometric (odd rows shifted).
std::vector<std::pair<double, double>> SquareGrid(bool iso) {
    // The standard grid has 11 x 11 = 121 dots. The isometric one has 116, because the five odd
    // rows start at 0.5 and their last dot, at 10.5, falls outside the limits and is dropped.
    std::vector<std::pair<double, double>> out;
    for (int j = 0; j <= 10; ++j) {
        const bool shifted = iso && (j % 2 == 1);
        for (int i = 0; i <= 10; ++i) {
            const double x = i + (shifted ? 0.5 : 0.0);
            if (x <= 10.0) out.push_back({x, static_cast<double>(j)});
        }
    }
    return out;
}

TEST_F(GridTest, GridCasesAgainstMessagesAndDots) {
    struct Case {
        const char* name;
        std::function<void(Viewport*)> setup;
        // The result expected of GridDraw: 0, or the number of the message it prints. A refused
        // grid still ends with gridShown at 1, unlike one that is off or in perspective.
        int item;
        int dots;           // -1: the dots of SquareGrid(false), -2: of SquareGrid(true)
        std::int16_t shown;  // gridShown afterwards
    };
    // Some of the numbers: spacing 0.1 is one pixel, hence too dense. A y spacing of 101 against
    // an x spacing of 1 is refused, while 100 passes and leaves the row y = 0 with 11 dots. Limits
    // cut at (4, 2) leave 5 x 3 = 15 dots. A quarter turn about the origin maps the square grid
    // onto itself, so the standard dots are expected. In "zero step" the snap spacing that would
    // replace the zero grid spacing is zero too.
    const Case cases[] = {
        {"off", [](Viewport* v) { v->gridOn = 0; }, 0, 0, 0},
        {"already shown", [](Viewport* v) { v->gridShown = 1; }, 0, 0, 1},
        {"perspective", [](Viewport* v) { v->viewMode = kViewModePerspective; }, 0, 0, 0},
        {"standard", [](Viewport*) {}, 0, -1, 1},
        {"isometric", [](Viewport* v) { v->snapStyle = kSnapStyleIsometric; }, 0, -2, 1},
        {"rotated snap, quarter turn", [](Viewport* v) { v->snapAngle = kPi / 2; }, 0, -1, 1},
        {"grid spacing 0 takes the snap spacing", [](Viewport* v) { v->gridSpacingX = v->gridSpacingY = 0; }, 0,
         -1, 1},
        {"dense", [](Viewport* v) { v->gridSpacingX = v->gridSpacingY = 0.1; }, kGridTooDense, 0, 1},
        {"zero step", [](Viewport* v) { v->gridSpacingX = v->snapSpacingX = 0; }, kGridTooDense, 0, 1},
        {"edge-on",
         [](Viewport* v) {
             // Looking along the plane: eye y is world z, eye z is -world y.
             Transform34& m = v->viewMatrix();
             // With eye y taken from world z, the points of the plane, which have z = 0, share a
             // single eye y. The grid rows fall onto one line of the screen.
             m.m[1][1] = 0, m.m[1][2] = 1, m.m[2][1] = -1, m.m[2][2] = 0;
             // The matrix elements were written directly, so the mask that goes with them has to
             // be brought up to date.
             UpdateTransformMask(&m);
         },
         kGridTooDense, 0, 1},
        {"bad aspect", [](Viewport* v) { v->gridSpacingY = 101; }, kGridBadAspect, 0, 1},
        {"aspect at its limit", [](Viewport* v) { v->gridSpacingY = 100; }, 0, 11, 1},
        {"too large",
         [](Viewport* v) {
             // The window still spans ten units, so there are no more dots than in the standard
             // case. What is too large here is the distance from the snap base, about 1e10 steps.
             TestViewportList::Place(v, 100, 100, 10, 1e10, 1e10);
             static_cast<void>(ViewportComputeWindow(0));
         },
         kGridTooLarge, 0, 1},
        {"limits wholly below the window",
         [](Viewport*) { g_bounds.limitsMin = {0, -20}, g_bounds.limitsMax = {10, -10}; }, 0, 0, 1},
        {"limits cut the window", [](Viewport*) { g_bounds.limitsMax = {4, 2}; }, 0, 15, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Setups change the viewport, its matrix and g_bounds, so each case begins with a full
        // Reset. The setup has to come after it and before GridDraw.
        Reset();
        c.setup(v_);
        // Created anew in each pass, so the recorded calls belong to this case alone.
        RecordingDriver driver;
        ConsoleCapture console;
        EXPECT_EQ(c.item, GridDraw());
        const std::string printed = console.Text();
        EXPECT_EQ(c.shown, v_->gridShown);
        // The in-progress flag must be down again after every way out, including the refusals.
        EXPECT_EQ(0, GridDrawing);
        // The two negative codes compare the pixel of each dot. Other cases compare just the
        // number of dots.
        if (c.dots == -1 || c.dots == -2)
            EXPECT_EQ(Pixels(SquareGrid(c.dots == -2)), Dots(driver));
        else
            EXPECT_EQ(static_cast<std::size_t>(c.dots), Dots(driver).size());
        // Text reaches the console exactly when a message number is returned.
        EXPECT_EQ(c.item != 0, !printed.empty()) << printed;
    }
}

TEST_F(GridTest, DeferralRecordsTheWishAndDrawsNothing) {
    RecordingDriver driver;
    GridDeferral = 1;
    EXPECT_EQ(0, GridDraw());
    // The deferral was 1 and the refused draw adds the 2, giving 3. That added bit is the record
    // that a grid was asked for.
    EXPECT_EQ(3, GridDeferral);
    EXPECT_EQ(0, v_->gridShown);
    EXPECT_TRUE(driver.CallsOf("complement").empty());
    // TearDown does not touch this global, so it is cleared here.
    GridDeferral = 0;
}

TEST_F(GridTest, RotatedGridDotsLieOnTheSnapGrid) {
    // A grid turned by 30 degrees about (1, 2): every dot drawn snaps to itself, and dots exist.
    v_->snapAngle = kPi / 6;
    v_->snapBaseX = 1;
    v_->snapBaseY = 2;
    // GridDraw does not need this, but SnapPoint below leaves the point alone while snap is off.
    v_->snapOn = 1;
    RecordingDriver driver;
    EXPECT_EQ(0, GridDraw());
    const auto dots = Dots(driver);
    // One dot per square unit over a 10 x 10 area makes about 100. The exact number depends on how
    // the turned rows meet the edges, so a range is checked.
    EXPECT_GT(dots.size(), 60u);
    EXPECT_LT(dots.size(), 140u);
    // The snap of (1, 2) + 3 steps along the rotated x axis is a grid dot.
    double x = 1 + 3 * std::cos(kPi / 6) + 0.2;
    double y = 2 + 3 * std::sin(kPi / 6) - 0.1;
    SnapPoint(&x, &y);
    // Compared as pixels, because the driver receives whole pixels. The count of 1 also rules out
    // a dot drawn twice.
    EXPECT_EQ(1u, dots.count(*Pixels({{x, y}}).begin()));
}

TEST_F(GridTest, SnapCases) {
    struct Case {
        const char* name;
        std::int16_t style;
        double sx, sy, angle, bx, by;
        double x, y, ex, ey;
    };
    // Worked rows: -1.3 / 0.5 = -2.6 rounds to -3, giving -1.5, and -2.9 / 2 = -1.45 rounds to -1,
    // giving -2. In isometric style, row 1 is shifted by half the x spacing of 2, so x = 0.9 goes
    // to 1, while in the even row it goes to 0. With the base (0.5, 0.5) and a quarter turn, the
    // offset (1.9, 3.1) becomes (3.1, -1.9) in the snap frame, rounds to (3, -2) and turns back to
    // (2.5, 3.5).
    const Case cases[] = {
        {"standard", kSnapStyleStandard, 1, 1, 0, 0, 0, 2.4, 3.6, 2, 4},
        {"standard, negative", kSnapStyleStandard, 0.5, 2, 0, 0, 0, -1.3, -2.9, -1.5, -2},
        {"isometric even row", kSnapStyleIsometric, 2, 1, 0, 0, 0, 0.9, 2.1, 0, 2},
        {"isometric odd row", kSnapStyleIsometric, 2, 1, 0, 0, 0, 0.9, 1.1, 1, 1},
        {"isometric odd negative row", kSnapStyleIsometric, 2, 1, 0, 0, 0, -0.9, -1.1, -1, -1},
        {"rotated base", kSnapStyleStandard, 1, 1, kPi / 2, 0.5, 0.5, 2.4, 3.6, 2.5, 3.5},
        {"base only", kSnapStyleStandard, 1, 1, 0, 0.25, 0.25, 2.4, 3.6, 2.25, 3.25},
    };
    v_->snapOn = 1;
    // No Reset is needed between cases, since each one sets all the snap fields it depends on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        v_->snapStyle = c.style;
        v_->snapSpacingX = c.sx;
        v_->snapSpacingY = c.sy;
        v_->snapAngle = c.angle;
        v_->snapBaseX = c.bx;
        v_->snapBaseY = c.by;
        double x = c.x;
        double y = c.y;
        SnapPoint(&x, &y);
        EXPECT_NEAR(c.ex, x, 1e-9);
        EXPECT_NEAR(c.ey, y, 1e-9);
    }
    // Snap off, perspective: unchanged.
    for (int perspective = 0; perspective < 2; ++perspective) {
        // The first pass has snap off in an ordinary view, the second has snap on in perspective,
        // so each condition is seen to stop the snap by itself. The settings of "base only" still
        // hold and would otherwise move the point to (2.25, 3.25).
        v_->snapOn = static_cast<std::int16_t>(perspective);
        v_->viewMode = perspective ? kViewModePerspective : 0;
        double x = 2.4;
        double y = 3.6;
        SnapPoint(&x, &y);
        // Compared exactly, since an untouched point must not even pass through a rotation and
        // back.
        EXPECT_EQ(2.4, x);
        EXPECT_EQ(3.6, y);
    }
}

TEST_F(GridTest, IsoPlanesGiveTheirAxisPairs) {
    const double R = kGridRightAngle;
    const double I = kGridIsoAngle;
    // A nonzero snap angle, so that the test sees it added to both axis angles.
    const double a = 0.1;
    struct Case {
        int style, plane;
        double first, second;
    };
    // The standard row passes plane 1 to show that the plane is ignored outside isometric style.
    // There the axes stay a right angle apart.
    const Case cases[] = {
        {kSnapStyleStandard, 1, a, a + R},
        {kSnapStyleIsometric, 0, a - I, a + R},
        {kSnapStyleIsometric, 1, a - I, a + I},
        {kSnapStyleIsometric, 2, a + I, a + R},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plane);
        double out[2];
        CrossAxisAngles(a, c.style, c.plane, out);
        EXPECT_DOUBLE_EQ(c.first, out[0]);
        EXPECT_DOUBLE_EQ(c.second, out[1]);
    }
}

TEST_F(GridTest, AxesOfThePlanView) {
    struct Case {
        const char* name;
        std::int16_t style, plane;
        double angle;
        std::int32_t axis1[2], axis2[2];
        std::int16_t flipX, flipY;
    };
    const int L = kCrossAxisLength;
    const int c30 = static_cast<int>(std::lround(L * std::cos(kPi / 6)));
    // The first axis has length L. Plane 0 tilts it down by 30 degrees, to (L cos 30, -L / 2), and
    // plane 2 tilts it up by the same angle.
    const Case cases[] = {
        {"standard", kSnapStyleStandard, 0, 0, {L, 0}, {L, 0}, 0, 0},
        {"iso plane 0", kSnapStyleIsometric, 0, 0, {c30, -L / 2}, {L, 0}, 0, 0},
        {"iso plane 2", kSnapStyleIsometric, 2, 0, {c30, L / 2}, {L, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        v_->snapStyle = c.style;
        v_->isoPlane = c.plane;
        v_->snapAngle = c.angle;
        v_->planeC = 1.0;
        ViewportAxesUpdate();
        EXPECT_EQ(c.axis1[0], v_->crossAxis1[0]);
        EXPECT_EQ(c.axis1[1], v_->crossAxis1[1]);
        EXPECT_EQ(c.axis2[0], v_->crossAxis2[0]);
        EXPECT_EQ(c.axis2[1], v_->crossAxis2[1]);
        EXPECT_EQ(c.flipX, v_->axisFlipX);
        EXPECT_EQ(c.flipY, v_->axisFlipY);
    }
}

// The fake adjuster moves the point to (7, 7) and takes it over while g_take is set.
int g_take = 0;
int g_adjusterCalls = 0;
// 7.25 is off the snap grid of spacing 1, so a snap applied after the adjuster would show up as 7.
// A return of 0 leaves the point untouched and lets the snap go ahead.
int FakeAdjuster(Point3* point) {
    ++g_adjusterCalls;
    if (!g_take) return 0;
    *point = Point3(7.25, 7.25, 0);
    return 1;
}
int OrthoOn() {
    return 1;
}
// Drops the point onto y = 0 whatever the base is. A point that went through this step is then
// easy to tell from the snapped one.
int OrthoAdjusts(const Point3*, const Point3* point, Point3* out) {
    *out = Point3(point->x, 0.0, point->z);
    return 1;
}

TEST_F(GridTest, CursorTrackLevels) {
    v_->snapOn = 1;
    // The pixel at the centre of (2.4, 3.6).
    const Point3 target(2.44, 3.64, 0);
    // CursorTrack takes no position: it reads the cursor from these two globals.
    PixelOfPointScreen(&target, &CursorPixelX, &CursorPixelY);

    struct Case {
        const char* name;
        int take;
        int ortho;
        int level;
        int state;
        double x, y;  // CursorPoint
    };
    // The level says how far the pipeline is asked to go, and the state how far it got. Level 2
    // ends in state 2, or in state 3 when an ortho step has adjusted the point.
    const Case cases[] = {
        {"level 1 snaps", 0, 0, 1, 1, 2, 4},
        {"level 2 final = snapped", 0, 0, 2, 2, 2, 4},
        {"adjuster takes the point: no snap", 1, 0, 2, 2, 7.25, 7.25},
        {"ortho adjusts: state 3", 0, 1, 2, 3, 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_take = c.take;
        // A copy of the current table keeps the other entries. The null pointers matter as well,
        // because they take out what an ortho case may have installed.
        DisplayServices services = DisplayServicesGet();
        services.orthoOn = c.ortho ? &OrthoOn : nullptr;
        services.orthoStep = c.ortho ? &OrthoAdjusts : nullptr;
        DisplayServicesSet(services);
        CursorTrackState = 0;
        CursorTrack(&FakeAdjuster, c.level);
        EXPECT_EQ(c.state, CursorTrackState);
        EXPECT_NEAR(c.x, CursorPoint.x, 1e-9);
        EXPECT_NEAR(c.y, CursorPoint.y, 1e-9);
        if (c.level == 2) {
            // Ortho changes the final point and not the snapped one: CursorPoint keeps y = 4 while
            // CursorPointFinal gets 0.
            EXPECT_NEAR(c.ortho ? 0.0 : c.y, CursorPointFinal.y, 1e-9);
        }
    }
    // A higher level than the pipeline has ends at the last state.
    CursorTrackState = 0;
    // The ortho functions of the last case are still installed here, and no adjuster is passed.
    CursorTrack(nullptr, 5);
    EXPECT_EQ(3, CursorTrackState);
}

// The ortho constraint from a base point: the nearer axis through the base in the snap frame (a tie takes
// the vertical), the rotated frame of a snap angle, and the isometric axes of each plane.
TEST_F(GridTest, OrthoConstrainsThePointToTheAxesThroughTheBase) {
    const double t = std::tan(kGridIsoAngle);
    const int kStd = kSnapStyleStandard, kIso = kSnapStyleIsometric;
    const double kQuarter = 1.5707963267948966;
    struct Case {
        const char* name;
        int style, plane;
        double angle;
        Point3 base, cursor;
        double x, y;
    };
    // One rule gives all the results: the cursor slides parallel to the axis not chosen until it
    // meets the chosen one. In "iso top" the axes run at +30 and -30 degrees. From (4, 4t + 0.1)
    // the point moves right by 0.05 / t along the falling axis and so drops by 0.05, reaching (4 +
    // 0.05 / t, 4t + 0.05), which is on y = t x. In "iso right" it slides back 0.2 along the
    // rising axis and loses 0.2t in height.
    const Case cases[] = {
        {"flat: the horizontal", kStd, 0, 0, {1, 1, 0}, {5, 2, 0}, 5, 1},
        {"steep: the vertical", kStd, 0, 0, {1, 1, 0}, {2, -4, 0}, 1, -4},
        {"a diagonal tie: the vertical", kStd, 0, 0, {1, 1, 0}, {3, 3, 0}, 1, 3},
        {"snap rotated a quarter turn", kStd, 0, kQuarter, {0, 0, 0}, {4, 1, 0}, 4, 0},
        {"iso top: along +30 degrees", kIso, 1, 0, {0, 0, 0}, {4, 4 * t + 0.1, 0}, 4 + 0.05 / t, 4 * t + 0.05},
        {"iso left: the slanted axis", kIso, 0, 0, {0, 0, 0}, {4, -4 * t + 0.1, 0}, 4, -4 * t},
        {"iso right: the vertical", kIso, 2, 0, {0, 0, 0}, {0.2, 5, 0}, 0, 5 - 0.2 * t},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        v_->snapStyle = static_cast<std::int16_t>(c.style);
        v_->isoPlane = static_cast<std::int16_t>(c.plane);
        v_->snapAngle = c.angle;
        Point3 out;
        EXPECT_EQ(1, OrthoConstrainPoint(&c.base, &c.cursor, &out));
        EXPECT_NEAR(c.x, out.x, 1e-9);
        EXPECT_NEAR(c.y, out.y, 1e-9);
        EXPECT_DOUBLE_EQ(c.base.z, out.z);
    }
}

TEST_F(GridTest, CoordinateTextOnlyWhenTheCursorMoved) {
    char text[64];
    const Point3 first(2, 3, 0);
    PixelOfPointScreen(&first, &CursorPixelX, &CursorPixelY);
    // With snap on, the text shows whole coordinates although the cursor lies on a pixel and not
    // exactly on the point.
    v_->snapOn = 1;
    CursorTrackState = 0;
    EXPECT_EQ(1, CoordinateText(text, sizeof text));
    EXPECT_STREQ("2.0000,3.0000", text);
    // Nothing has changed since the last call, so the answer is 0.
    EXPECT_EQ(0, CoordinateText(text, sizeof text));
    // A longer first part, then a shorter one padded to it.
    const Point3 far(-12, 3, 0);
    PixelOfPointScreen(&far, &CursorPixelX, &CursorPixelY);
    // The window now runs from -20 to 20 both ways, which brings x = -12 into view. A pixel is 0.4
    // units, still less than half a snap step.
    Place(40, 0, 0);
    // The same point has another pixel in the new window, so it is computed again after Place.
    PixelOfPointScreen(&far, &CursorPixelX, &CursorPixelY);
    CursorTrackState = 0;
    EXPECT_EQ(1, CoordinateText(text, sizeof text));
    EXPECT_STREQ("-12.0000,3.0000", text);
    PixelOfPointScreen(&first, &CursorPixelX, &CursorPixelY);
    CursorTrackState = 0;
    EXPECT_EQ(1, CoordinateText(text, sizeof text));
    // The x part is padded to the eight characters of "-12.0000", with the two blanks in front of
    // the comma, so that the comma keeps its place.
    EXPECT_STREQ("2.0000  ,3.0000", text);
    // Perspective: empty text.
    v_->viewMode = kViewModePerspective;
    // The tracking state is not reset this time, and the call still answers 1 along with the empty
    // text.
    EXPECT_EQ(1, CoordinateText(text, sizeof text));
    EXPECT_STREQ("", text);
}

// A single function answers both the coordinate setting and the drawing mode below, as the test
// needs the value 2 from each.
int Polar() {
    return 2;
}

TEST_F(GridTest, CoordinateTextPolarWhileRubberBanding) {
    DisplayServices services = DisplayServicesGet();
    services.coordinateSetting = &Polar;
    services.drawingMode = &Polar;
    DisplayServicesSet(services);
    UnitFormatInstall();  // %q in the drawing's units: decimal degrees for angles
    // The polar text is measured from this point. From the origin, (3, 4) is at distance 5 and at
    // atan(4 / 3) = 53.13 degrees, printed without decimals as 53.
    DisplayUcsRecord()->lastPoint = Point3(0, 0, 0);
    v_->snapOn = 1;
    const Point3 p(3, 4, 0);
    PixelOfPointScreen(&p, &CursorPixelX, &CursorPixelY);
    CursorTrackState = 0;
    char text[64];
    EXPECT_EQ(1, CoordinateText(text, sizeof text));
    EXPECT_STREQ("5.0000<53", text);
}

}  // namespace grid_test
}  // namespace drafter
