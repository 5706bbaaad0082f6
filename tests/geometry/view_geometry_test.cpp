// View geometry helpers against fake view services: axis scales of the spaces (empty drawings, single
// points, clamping), the fitted window, the four scroll-bar cases with the negated horizontal axis and the
// layout switch, the limits check, the point marker, the perspective values and their projection, and quad
// records through a byte-vector archive.
#include "geometry/view_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace drafter {
namespace view_geometry_test {

// Checks numbers worked out by hand against the view geometry functions, which reach the program
// through a table of plain function pointers. The fixture fills that table with fakes that read
// and write one FakeViewSide through g_side, so a test sets up the side, calls a function and then
// reads the results and call counts back from the same object. The fakes use g_side unchecked, so
// it must be set before a function under test runs. The old table is put back after each fixture
// test, and the last test relies on that to see the defaults.
constexpr double kEps = 1e-9;

// ---- Fake view services ----

struct FakeViewSide {
    // FakeViewport hands out this very object, so what the functions under test write here is
    // visible to the test.
    ViewportGeometry viewport;
    // Index 0 holds the model space bounds and index 1 the paper space bounds.
    SpaceBounds bounds[2];
    int paperView = 0;
    // Starts at 1 so that the layout switch stays out of tests that are not about it.
    int modelOnly = 1;
    int switches = 0;
    int restores = 0;
    ViewWindow window{};
    // Height, centre x, centre y and width, in that order.
    double fit[4] = {0, 0, 0, 0};
    // Starts negative, so a fit that was never asked for cannot pass for one with the real margin.
    double fitMargin = -1.0;
    int flushes = 0;
    std::vector<std::pair<int, int>> markers;
    int pixelStatus = 0;
    std::vector<std::uint8_t> archive;
    // Read position in bytes. Writing appends and does not move it, so a second read from the
    // start needs it set back to 0.
    std::size_t archiveRead = 0;
};
// The service functions take no context argument, so this pointer is how they find the running
// test's state. It points into the fixture and is null between fixture tests.
FakeViewSide* g_side = nullptr;

// Returns the live record rather than a copy, which lets UpdatePerspectiveParams store its results
// where the test can read them.
ViewportGeometry* FakeViewport() {
    return &g_side->viewport;
}
int FakePaperView() {
    return g_side->paperView;
}
void FakeBounds(int paper, SpaceBounds* out) {
    *out = g_side->bounds[paper ? 1 : 0];
}
void FakeWindow(ViewWindow* out) {
    *out = g_side->window;
}
// Keeps the margin for the test to check but does not apply it: the numbers in fit come back
// unchanged.
int FakeFit(double* out, double margin) {
    g_side->fitMargin = margin;
    std::memcpy(out, g_side->fit, sizeof g_side->fit);
    return 1;
}
int FakeModelOnly() {
    return g_side->modelOnly;
}
void FakeSwitch() {
    ++g_side->switches;
}
void FakeRestore() {
    ++g_side->restores;
}
// Ten pixels a unit; the status the test chose.
int FakeEyeToPixel(double x, double y, int* px, int* py) {
    *px = static_cast<int>(std::lround(x * 10));
    *py = static_cast<int>(std::lround(y * 10));
    // The pixel is written even when the status reports a failure, so a caller has to go by the
    // status and not by the pixel.
    return g_side->pixelStatus;
}
void FakeMarker(int px, int py) {
    g_side->markers.emplace_back(px, py);
}
void FakeFlush() {
    ++g_side->flushes;
}
// The archive: doubles as 8 little-endian bytes each.
int FakeWritePoint(void* archive, const Point3* p) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(archive);
    for (double v : {p->x, p->y, p->z}) {
        // The bits are taken out by shifts on an integer, so the byte order is the same on any
        // host: 1.0 is stored as six zero bytes, then F0 and 3F.
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        for (int i = 0; i < 8; ++i) bytes->push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
    return 0;
}
int FakeReadPoint(void* archive, Point3* out) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(archive);
    // The three values are gathered here first, so a read that runs out part way leaves the
    // caller's point as it was.
    double v[3];
    for (double& d : v) {
        // Tested for the whole eight bytes before the first is taken, so the index below stays
        // inside the vector.
        if (g_side->archiveRead + 8 > bytes->size()) return 1;
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits |= static_cast<std::uint64_t>((*bytes)[g_side->archiveRead++]) << (8 * i);
        std::memcpy(&d, &bits, 8);
    }
    *out = Point3(v[0], v[1], v[2]);
    return 0;
}

// The limits check is off unless a test asks for it, since most callers care about ranges alone.
SpaceBounds Bounds(Point3 extMin, Point3 extMax, Point2 limMin, Point2 limMax, int check = 0) {
    return SpaceBounds{extMin, extMax, limMin, limMax, check};
}
// An empty box has its minimum above its maximum. The same inverted corners serve as limits, which
// then count as not set.
SpaceBounds EmptyBounds() {
    MinMaxBox box;
    ExtentsSetEmpty(&box);
    return Bounds(box.min, box.max, Point2(box.min.x, box.min.y), Point2(box.max.x, box.max.y));
}

// The test framework builds a new fixture for each test, so counters, markers and the archive
// start fresh without being cleared here.
class ViewGeometryFixture : public testing::Test {
protected:
    void SetUp() override {
        ViewportGeometryInit(&side.viewport);
        side.bounds[0] = side.bounds[1] = EmptyBounds();
        // Must be set before any function under test runs, because the fakes dereference it
        // without a check.
        g_side = &side;
        ViewGeometryServices services;
        services.viewportGeometry = FakeViewport;
        services.overallPaperView = FakePaperView;
        services.spaceBounds = FakeBounds;
        services.viewWindowValues = FakeWindow;
        services.viewFitExtents = FakeFit;
        services.layoutIsModelOnly = FakeModelOnly;
        services.layoutSwitch = FakeSwitch;
        services.layoutRestore = FakeRestore;
        services.eyeToPixel = FakeEyeToPixel;
        services.drawPointMarker = FakeMarker;
        services.archiveReadPoint3 = FakeReadPoint;
        services.archiveWritePoint3 = FakeWritePoint;
        services.notificationFlush = FakeFlush;
        // The table is shared by the whole test program, so the one in force is kept for TearDown.
        previous = ViewGeometryServicesSet(services);
    }
    void TearDown() override {
        // The fakes leave the table before g_side becomes null, so no installed service can meet
        // the null pointer.
        ViewGeometryServicesSet(previous);
        g_side = nullptr;
    }

    FakeViewSide side;
    ViewGeometryServices previous;
};

// ---- Axis scales ----

using ViewGeometryAxisScalesTest = ViewGeometryFixture;

// Each case gives the extents and limits of model space and the range that must come out per axis.
// Equal ends are spread so that the width is not zero: 100 becomes 90 to 110, ten units each way,
// while -3 becomes -4 to -2, one unit each way.
TEST_F(ViewGeometryAxisScalesTest, RangesFromExtentsLimitsAndDefaults) {
    MinMaxBox empty;
    ExtentsSetEmpty(&empty);
    EXPECT_GT(empty.min.x, empty.max.x);
    EXPECT_GT(empty.min.z, empty.max.z);
    // The inverted corners of the empty box stand for limits that were not set.
    const Point2 noLimMin(empty.min.x, empty.min.y), noLimMax(empty.max.x, empty.max.y);

    struct Case {
        const char* what;
        SpaceBounds bounds;
        double xlo, xhi, ylo, yhi;  // the range each axis must map
    };
    const Case cases[] = {
        {"empty drawing, empty limits: fallback range", EmptyBounds(), AxisFallbackLow, AxisFallbackHigh,
         AxisFallbackLow, AxisFallbackHigh},
        {"empty drawing: the limits", Bounds(empty.min, empty.max, Point2(0, 0), Point2(12, 9)), 0, 12, 0, 9},
        {"single point, empty limits: default range",
         Bounds(Point3(5, 5, 0), Point3(5, 5, 0), noLimMin, noLimMax), AxisDefaultLow, AxisDefaultHigh,
         AxisDefaultLow, AxisDefaultHigh},
        {"ordinary drawing widened by its limits",
         Bounds(Point3(-2, 1, 0), Point3(8, 4, 0), Point2(0, 0), Point2(12, 9)), -2, 12, 0, 9},
        {"equal ends widened", Bounds(empty.min, empty.max, Point2(100, -3), Point2(100, -3)), 90, 110, -4,
         -2},
        {"huge drawing clamped", Bounds(Point3(-1e30, -1e30, 0), Point3(1e30, 1e30, 0), noLimMin, noLimMax),
         -1e18, 1e18, -1e18, 1e18},
        {"beyond the bounds: fallback", Bounds(empty.min, empty.max, Point2(5e18, 5e18), Point2(5e18, 5e18)),
         AxisFallbackLow, AxisFallbackHigh, AxisFallbackLow, AxisFallbackHigh},
    };
    for (const Case& c : cases) {
        side.bounds[0] = c.bounds;
        // Cleared for each case, so the check at the end of the loop proves one flush per setup
        // and not a running total.
        side.flushes = 0;
        SetupAxisScales(0);
        const AxisScaleRecord* r = AxisScales(0);
        const double lo[2] = {c.xlo, c.ylo}, hi[2] = {c.xhi, c.yhi};
        for (int i = 0; i < 2; ++i) {
            // With limits of 0 to 12 the width is 12: the scale is AxisScaleUnits / 12, the offset
            // 0 and the reciprocal 12 x AxisScaleWidthFactor.
            const double width = hi[i] - lo[i];
            // Comes first because the next tolerance is a fraction of the scale itself, which
            // means nothing for an infinite or negative scale.
            EXPECT_TRUE(std::isfinite(r->scales[i]) && r->scales[i] > 0) << c.what;
            EXPECT_NEAR(AxisScaleUnits / width, r->scales[i], r->scales[i] * 1e-12)
                << c.what << " axis " << i;
            // The relative part serves the ends at 1e18, where a fixed tolerance is finer than a
            // double can resolve; kEps serves a low end of 0, where the relative part vanishes.
            EXPECT_NEAR(lo[i], r->offsets[i], std::abs(lo[i]) * 1e-12 + kEps) << c.what << " axis " << i;
            EXPECT_NEAR(width * AxisScaleWidthFactor, r->reciprocals[i], width * 1e-12) << c.what;
        }
        EXPECT_EQ(1, side.flushes) << c.what;
    }
}

// Both records are set up before either is read, so storage shared by the two spaces would show:
// model space would report the scale for 20 units instead of 100. The small limits lie inside the
// extents and do not widen them.
TEST_F(ViewGeometryAxisScalesTest, EachSpaceHasItsOwnRecord) {
    side.bounds[0] = Bounds(Point3(0, 0, 0), Point3(100, 100, 0), Point2(0, 0), Point2(1, 1));
    side.bounds[1] = Bounds(Point3(0, 0, 0), Point3(20, 10, 0), Point2(0, 0), Point2(1, 1));
    SetupAxisScales(0);
    SetupAxisScales(1);
    EXPECT_NEAR(AxisScaleUnits / 100, AxisScales(0)->scales[0], kEps);
    EXPECT_NEAR(AxisScaleUnits / 20, AxisScales(1)->scales[0], kEps);
    EXPECT_NEAR(AxisScaleUnits / 10, AxisScales(1)->scales[1], kEps);
}

// ---- Fitted window and scroll bars ----

using ViewGeometryScrollTest = ViewGeometryFixture;

TEST_F(ViewGeometryScrollTest, FittedWindowFromHeightCentreAndWidth) {
    // Height 4 about centre y 20 gives 18 to 22, and width 6 about centre x 10 gives 7 to 13. Four
    // different numbers make a mix-up of the order visible.
    const double fit[4] = {4, 10, 20, 6};
    std::memcpy(side.fit, fit, sizeof fit);
    double xmin, xmax, ymin, ymax;
    ViewWindowExtents(&xmin, &xmax, &ymin, &ymax);
    EXPECT_DOUBLE_EQ(7, xmin);
    EXPECT_DOUBLE_EQ(13, xmax);
    EXPECT_DOUBLE_EQ(18, ymin);
    EXPECT_DOUBLE_EQ(22, ymax);
    EXPECT_EQ(ViewFitMargin, side.fitMargin);
}

// Width and height are worked out from the edges, so the two descriptions of the window agree. The
// one margin is used for both axes: Window(0, 1, 20, 60) is 1 wide and 40 high with no margin.
ViewWindow Window(double left, double right, double bottom, double top, double margin = 0) {
    return ViewWindow{right - left, top - bottom, margin, margin, left, right, bottom, top};
}

// Vertical bars count from the top: the view from 20 to 60 has 40 units above it and 100 - 40 = 60
// to scroll, so 40 / 60 x 1000 rounds to 667. Horizontal bars negate x, which makes the left end
// play the part of the top and give 0.
TEST_F(ViewGeometryScrollTest, ThumbPositionCases) {
    // The drawing fills (0, 0)-(100, 100); bars run 0..1000 with 900 stored first and 123 current.
    const double fit[4] = {100, 50, 50, 100};
    std::memcpy(side.fit, fit, sizeof fit);
    ScrollWindowRecord bars{};
    // The first value, 900, is the answer for a view past the bottom or right end, although a view
    // exactly at the right end gives 1000. The last, 123, comes back when there is nothing to
    // scroll.
    bars.bars[0] = bars.bars[1] = ScrollBarValues{900, 0, 1000, 123};

    struct Case {
        const char* what;
        int axis;
        ViewWindow view;
        int position;
    };
    // With a margin of 5 the view of height 105 just covers the drawing's 100 plus the margin, so
    // it counts as nothing to scroll. Past both ends, 30 units stick out above and 20 below, which
    // makes the 30 / 50 of that case.
    const Case cases[] = {
        {"inside the range", 1, Window(0, 1, 20, 60), 667},  // 40 of 60 scrollable units from the top
        {"inside, at the top", 1, Window(0, 1, 60, 100), 0},
        {"past the bottom", 1, Window(0, 1, -10, 30), 900},
        {"past the top", 1, Window(0, 1, 70, 110), 0},
        {"past both ends", 1, Window(0, 1, -20, 130), 400},  // (1 - 30 / 50) x 1000
        {"nothing to scroll", 1, Window(0, 1, 0, 100), 123},
        {"nothing to scroll beyond the margin", 1, Window(0, 1, -2.5, 102.5, 5), 123},
        {"horizontal: left end is the minimum", 0, Window(0, 40, 0, 1), 0},
        {"horizontal: right end is the maximum", 0, Window(60, 100, 0, 1), 1000},
        {"horizontal: past the right end", 0, Window(70, 110, 0, 1), 900},
        {"horizontal: past the left end", 0, Window(-10, 30, 0, 1), 0},
    };
    for (const Case& c : cases) {
        side.window = c.view;
        EXPECT_EQ(c.position, ScrollThumbPosition(&bars, c.axis)) << c.what;
    }
    // The side says the layout is model only, so none of the calls above may have switched it.
    EXPECT_EQ(0, side.switches);
}

TEST_F(ViewGeometryScrollTest, LayoutSwitchedOutsidePaperSpaceAndModelOnlyLayout) {
    const double fit[4] = {100, 50, 50, 100};
    std::memcpy(side.fit, fit, sizeof fit);
    side.window = Window(0, 1, 20, 60);
    ScrollWindowRecord bars{};
    bars.bars[1] = ScrollBarValues{900, 0, 1000, 123};
    struct Case {
        int paper, modelOnly, switches;
    };
    // Of the three combinations, the one outside the paper view with a layout that is not model
    // only switches. Restores are held to the same count, so a switch without its restore fails.
    for (const Case& c : {Case{0, 0, 1}, Case{0, 1, 0}, Case{1, 0, 0}}) {
        side.paperView = c.paper;
        side.modelOnly = c.modelOnly;
        side.switches = side.restores = 0;
        ScrollThumbPosition(&bars, 1);
        EXPECT_EQ(c.switches, side.switches);
        EXPECT_EQ(c.switches, side.restores);
    }
}

// ---- Limits check ----

using ViewGeometryLimitsTest = ViewGeometryFixture;

// Moves x by 100, enough to turn an inside point into an outside one and the reverse.
void ShiftUcs(const Point3* p, Point3* out) {
    *out = Point3(p->x + 100, p->y, p->z);
}

TEST_F(ViewGeometryLimitsTest, InsideWidenedLimitsOfTheSpaceInEffect) {
    // The two spaces get limits of different size, so the point (5, 5) is inside for model space
    // and outside for paper space.
    side.bounds[0] = Bounds(Point3(), Point3(), Point2(0, 0), Point2(10, 10), 1);
    side.bounds[1] = Bounds(Point3(), Point3(), Point2(0, 0), Point2(1, 1), 1);
    struct Case {
        const char* what;
        Point3 p;
        int paper;
        int inside;
    };
    // The margin is (10 + 10) x 1e-10 = 2e-9, so an excess of 1e-9 passes and one of 1e-8 does
    // not. The z of 7 in the first case has no say.
    const Case cases[] = {
        {"inside", Point3(5, 5, 7), 0, 1},
        {"on the edge", Point3(10, 0, 0), 0, 1},
        {"within the margin", Point3(10 + 1e-9, 5, 0), 0, 1},  // margin 20 x 1e-10
        {"beyond the margin", Point3(10 + 1e-8, 5, 0), 0, 0},
        {"below", Point3(5, -1, 0), 0, 0},
        {"paper limits", Point3(5, 5, 0), 1, 0},
        {"inside paper limits", Point3(0.5, 0.5, 0), 1, 1},
    };
    for (const Case& c : cases) {
        side.paperView = c.paper;
        EXPECT_EQ(c.inside, PointWithinLimits(&c.p)) << c.what;
    }

    // The check off: anything goes.
    side.paperView = 0;
    // The same limits stay in place with just the check cleared, so the flag alone lets the far
    // point through.
    side.bounds[0].limitsCheck = 0;
    const Point3 far(1e9, -1e9, 0);
    EXPECT_EQ(1, PointWithinLimits(&far));

    // User coordinates go to world first.
    side.bounds[0].limitsCheck = 1;
    // With the shift, -95 becomes 5 and lies inside, while 5 becomes 105 and lies outside. Testing
    // the raw coordinates would give the opposite answers.
    const PointMapHook old = SetPointUcsPlaneToWorldHook(ShiftUcs);
    const Point3 user(-95, 5, 0);
    EXPECT_EQ(1, PointWithinLimits(&user));
    const Point3 userOutside(5, 5, 0);
    EXPECT_EQ(0, PointWithinLimits(&userOutside));
    // The hook outlives the test, so the former one has to go back or later limit checks would be
    // shifted too.
    SetPointUcsPlaneToWorldHook(old);
}

// ---- Point marker and perspective ----

using ViewGeometryPerspectiveTest = ViewGeometryFixture;

// A viewport in perspective with e = 10, d = 4, c = 6.
void SetPerspective(ViewportGeometry* v) {
    // The target plane lies at e - d = 10 - 4 = 6. The factor d / (e - z) is then 4 / 4 = 1 on
    // that plane and 4 / 10 = 0.4 at z = 0.
    v->viewFlags |= kViewPerspective;
    v->eyeDistance = 10;
    v->perspectiveFactor = 4;
    v->targetPlaneZ = 6;
}

// Without perspective (3, 4) lands on pixel (30, 40) at ten pixels a unit. With the factor 0.4 it
// is first drawn in to (1.2, 1.6), hence (12, 16).
TEST_F(ViewGeometryPerspectiveTest, MarkerAtThePixelOfTheProjectedPoint) {
    const Point3 p(3, 4, 0);
    EXPECT_EQ(1, MarkPointInView(&p));
    // An assertion that ends the test, because the next line indexes the vector.
    ASSERT_EQ(1u, side.markers.size());
    EXPECT_EQ(std::make_pair(30, 40), side.markers[0]);

    SetPerspective(&side.viewport);
    EXPECT_EQ(1, MarkPointInView(&p));  // f = 0.4
    ASSERT_EQ(2u, side.markers.size());
    EXPECT_EQ(std::make_pair(12, 16), side.markers[1]);

    // A depth of e x PerspectiveEyeFactor counts as too near the eye to project, so the call
    // returns 0.
    const Point3 behind(3, 4, 10 * PerspectiveEyeFactor);
    EXPECT_EQ(0, MarkPointInView(&behind));
    // A negative status from the pixel service must stop the call before the marker is drawn.
    side.pixelStatus = -1;
    EXPECT_EQ(0, MarkPointInView(&p));
    // Neither refused call left a marker behind.
    EXPECT_EQ(2u, side.markers.size());
}

TEST_F(ViewGeometryPerspectiveTest, ProjectionAndUndo) {
    SetPerspective(&side.viewport);
    Point3 p(2, 4, 0);
    PerspectivePoint(&p);  // f = 4 / 10
    EXPECT_NEAR(0.8, p.x, kEps);
    EXPECT_NEAR(1.6, p.y, kEps);
    EXPECT_NEAR(6 + 0.4 * (0 - 6), p.z, kEps);
    // Despite the name, the value at depth 0 is the factor d / (e - 0) = 4 / 10.
    EXPECT_NEAR(0.4, PerspectiveEyeDistance(0), kEps);

    // The undo divides x and y by the factor of the eye depth.
    p.z = 0;
    // The undo takes its factor from the z it is given, so the eye depth 0 was put back first.
    // With the projected z of 3.6 the factor would be 4 / 6.4 = 0.625 and x would come out as 1.28
    // instead of 2.
    PerspectiveUndo(&p);
    EXPECT_NEAR(2, p.x, kEps);
    EXPECT_NEAR(4, p.y, kEps);
    EXPECT_EQ(0, p.z);

    // On the target plane the projection keeps z, so the undo inverts it as it stands.
    Point3 q(-3, 5, 6);
    PerspectivePoint(&q);
    PerspectiveUndo(&q);
    EXPECT_NEAR(-3, q.x, kEps);
    EXPECT_NEAR(5, q.y, kEps);

    // Point lists and eye points only in perspective.
    Point3 list[2] = {Point3(2, 4, 0), Point3(1, 1, 2)};
    // Each point has its own factor: the second, at z = 2, gets 4 / (10 - 2) = 0.5.
    PerspectivePoints(list, 2);
    EXPECT_NEAR(0.8, list[0].x, kEps);
    EXPECT_NEAR(0.5, list[1].x, kEps);
    Point3 r(1, 2, 3);
    PerspectivePointToEye(&r);
    // The z comes out at 6, the value of targetPlaneZ.
    EXPECT_NEAR(6, r.z, kEps);

    // With the perspective flag cleared both functions must leave their points untouched, so the
    // checks below compare exactly.
    side.viewport.viewFlags = 0;
    Point3 plain[1] = {Point3(2, 4, 0)};
    PerspectivePoints(plain, 1);
    EXPECT_EQ(2, plain[0].x);
    Point3 s(1, 2, 3);
    PerspectivePointToEye(&s);
    EXPECT_EQ(3, s.z);
}

TEST_F(ViewGeometryPerspectiveTest, UpdateParameters) {
    // A reference to the live viewport: each step below starts from what the earlier updates left
    // in it, so the order of the steps matters.
    ViewportGeometry& v = side.viewport;
    // Repeats the formula for d, with aspect a, so that the expected values follow the library's
    // constants.
    const auto expectedD = [](double a, double size, double lens) {
        return std::sqrt(a * a + PerspectiveAspectTerm) * size * lens * PerspectiveFilmFactor;
    };

    // Ordinary view; front clipping off.
    v.viewDirection = Vector3(0, 6, 8);
    v.viewSize = 2;
    v.aspect = 1.5;
    v.lensLength = 50;
    UpdatePerspectiveParams();
    const double d = expectedD(1.5, 2, 50);
    EXPECT_NEAR(10, v.eyeDistance, kEps);
    EXPECT_NEAR(d, v.perspectiveFactor, kEps);
    EXPECT_NEAR(10 - d, v.targetPlaneZ, kEps);
    EXPECT_NEAR(10 * PerspectiveFrontClipFactor, v.frontClipDepth, kEps);
    // The view size changes just when d has to give way to e, which is not so here.
    EXPECT_EQ(2, v.viewSize);

    // The lens is clamped.
    v.lensLength = 0;
    UpdatePerspectiveParams();
    EXPECT_NEAR(expectedD(1.5, 2, PerspectiveLensMin), v.perspectiveFactor, kEps);

    // In the overall paper view the window's aspect counts.
    v.lensLength = 50;
    // A window 4 by 2 has the aspect 2, different from the viewport's own 1.5, so the result shows
    // which one was used.
    v.windowMin = Point2(0, 0);
    v.windowMax = Point2(4, 2);
    side.paperView = 1;
    UpdatePerspectiveParams();
    EXPECT_NEAR(expectedD(2, 2, 50), v.perspectiveFactor, kEps);
    // Has to go back to 0 here: the view size expected below uses the d worked out with aspect
    // 1.5.
    side.paperView = 0;

    // An eye much farther than d: d takes e and the view size follows.
    v.viewDirection = Vector3(0, 0, 1e9);
    UpdatePerspectiveParams();
    EXPECT_NEAR(1e9, v.perspectiveFactor, 1e-3);
    EXPECT_NEAR(0, v.targetPlaneZ, 1e-3);
    // The size grows by the ratio of the new d to the old one, 1e9 / d, starting from 2.
    EXPECT_NEAR(2 * 1e9 / d, v.viewSize, 1e-3 * v.viewSize);

    // A view of no size: d is 0, the size stays 0 rather than becoming not-a-number.
    v.viewSize = 0;
    v.viewDirection = Vector3(0, 0, 10);
    UpdatePerspectiveParams();
    EXPECT_EQ(0, v.viewSize);
    EXPECT_NEAR(10, v.perspectiveFactor, kEps);

    // Clipping.
    struct Clip {
        std::uint32_t flags;
        double front, back, frontDepth, backDepth;
    };
    // The eye is still at 10 from the step above, and its clip depth is 9.99. A front clip of 20
    // with the at-eye flag lies beyond the eye and gives way to 9.99, while 5 is kept. With front
    // clipping off the depth is 9.99 as well.
    for (const Clip& c :
         {Clip{kClipFrontOn, 3, 0, 3, -7}, Clip{kClipFrontOn | kClipFrontAtEye, 20, 0, 9.99, -7},
          Clip{kClipFrontOn | kClipFrontAtEye, 5, 0, 5, -7}, Clip{kClipBackOn, 0, -2, 9.99, -2}}) {
        // Set again for each case because the step before left it at 0.
        v.viewSize = 2;
        v.clipFlags = c.flags;
        v.frontClip = c.front;
        v.backClip = c.back;
        // A marker value: it must survive the cases without back clipping and be replaced by -2 in
        // the last.
        v.backClipDepth = -7;
        UpdatePerspectiveParams();
        EXPECT_NEAR(c.frontDepth, v.frontClipDepth, kEps) << c.flags;
        EXPECT_NEAR(c.backDepth, v.backClipDepth, kEps) << c.flags;
    }
}

// ---- Quad records ----

using ViewGeometryQuadTest = ViewGeometryFixture;

TEST_F(ViewGeometryQuadTest, CornersFiledInOrder0132AndBack) {
    QuadRecord quad;
    QuadRecordInit(&quad);
    for (const Point3& c : quad.corners) {
        EXPECT_EQ(QuadInitValue, c.x);
        EXPECT_EQ(QuadInitValue, c.y);
        EXPECT_EQ(QuadInitValue, c.z);
    }
    // The x of a corner is its own number, so the order in the archive can be read straight off
    // the x values.
    for (int i = 0; i < 4; ++i) quad.corners[i] = Point3(i, 10 + i, 100 + i);

    ASSERT_EQ(0, QuadWriteCorners(&side.archive, &quad));
    ASSERT_EQ(12u * 8u, side.archive.size());
    // Decoded by hand rather than with FakeReadPoint, which would move the read position needed
    // below.
    double filed[12];
    for (int i = 0; i < 12; ++i) {
        std::uint64_t bits = 0;
        for (int b = 0; b < 8; ++b) bits |= static_cast<std::uint64_t>(side.archive[8 * i + b]) << (8 * b);
        std::memcpy(&filed[i], &bits, 8);
    }
    const int order[4] = {0, 1, 3, 2};
    // Three doubles make a corner, so filed[3 * k] is the x of the k-th corner filed.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(order[k], filed[3 * k]) << k;

    QuadRecord back;
    QuadRecordInit(&back);
    ASSERT_EQ(0, QuadReadCorners(&side.archive, &back));
    // The reader must undo the swap of the last two corners, so the record comes back in its own
    // order.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(quad.corners[i].x, back.corners[i].x);
        EXPECT_EQ(quad.corners[i].y, back.corners[i].y);
        EXPECT_EQ(quad.corners[i].z, back.corners[i].z);
    }

    // A short archive fails and leaves the record alone.
    side.archive.resize(11 * 8);
    // The full read above left the position at 96, past the end of the shortened archive.
    side.archiveRead = 0;
    QuadRecord kept;
    QuadRecordInit(&kept);
    EXPECT_NE(0, QuadReadCorners(&side.archive, &kept));
    for (const Point3& c : kept.corners) EXPECT_EQ(QuadInitValue, c.x);
}

// A plain test without the fixture, so the functions run on the default services.
TEST(ViewGeometryDefaultsTest, WithoutServicesNothingBreaks) {
    // Empty extents and limits give the fallback range; no archive; pixels beyond the integer range clamp.
    SetupAxisScales(1);
    EXPECT_NEAR(AxisScaleUnits / (AxisFallbackHigh - AxisFallbackLow), AxisScales(1)->scales[0], kEps);
    QuadRecord quad;
    QuadRecordInit(&quad);
    EXPECT_NE(0, QuadWriteCorners(nullptr, &quad));
    int px = 0, py = 0;
    // Ten to the twentieth does not fit an int, and the status says so.
    EXPECT_EQ(-1, EyeToPixel(1e20, 0, &px, &py));
    // Rounds to the nearest pixel: -2.6 becomes -3, where cutting off the fraction would give -2.
    EXPECT_EQ(0, EyeToPixel(3.4, -2.6, &px, &py));
    EXPECT_EQ(3, px);
    EXPECT_EQ(-3, py);
    const Point3 p(1e9, 1e9, 0);
    EXPECT_EQ(1, PointWithinLimits(&p));
}

}  // namespace view_geometry_test
}  // namespace drafter
