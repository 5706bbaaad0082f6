// Tests of the geometry and screen helpers of the command layer: the outcode clip of screen segments, the
// scan-line fill of small screen polygons, the meeting point of two 3-D segments and the tolerant box test.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "commands/display/screen_clip.h"
#include "commands/display/segment_services.h"
#include "entities/geometry_helpers.h"
#include "geometry/view_services.h"

namespace drafter {
namespace screen_helpers_test {

// ---- Screen segment clip --------------------------------------------------------------------------------

struct ClipCase {
    const char* what;
    std::array<int, 4> segment;
    ScreenClipWindow window;
    int flags;
    int result;
    std::array<int, 4> out;  // checked only when result is 1
};

TEST(ScreenClipSegmentTest, TableOfCases) {
    const ScreenClipWindow w{0, 0, 10, 10, 1.0, 1.0, 1};
    const ScreenClipWindow noClip{0, 0, 10, 10, 1.0, 1.0, 0};
    const ScreenClipWindow scaled{10, 20, 30, 40, 2.0, 0.5, 1};
    const ClipCase cases[] = {
        {"inside unchanged", {1, 2, 9, 8}, w, 0, 1, {1, 2, 9, 8}},
        {"both left: common bit", {-5, 1, -1, 9}, w, 0, 0, {}},
        {"both above: common bit", {1, 11, 9, 20}, w, 0, 0, {}},
        {"left and above, missing the corner", {-5, 8, 2, 20}, w, 0, 0, {}},
        // The first end is coded 5 (below and left): moved to the minimum y first (x stays by the
        // truncated step), then re-coded 1 and moved to the minimum x, y raised by the whole slope.
        {"corner code 5, below first", {-1, -2, 2, 7}, w, 0, 1, {0, 3, 2, 7}},
        // The inside end is swapped second: the outside end is moved and comes out first.
        {"inside end swapped second", {5, 5, 15, 5}, w, 0, 1, {10, 5, 5, 5}},
        // Both ends outside: once the first is inside the ends are swapped, so they come out reversed.
        {"crossing both sides", {-10, 5, 20, 5}, w, 0, 1, {10, 5, 0, 5}},
        {"vertical through top and bottom", {4, -3, 4, 30}, w, 0, 1, {4, 10, 4, 0}},
        {"no clipping needed: passed unchanged", {-50, 3, 70, 3}, noClip, 0, 1, {-50, 3, 70, 3}},
        {"flag 2 clips all the same", {-50, 3, 70, 3}, noClip, kClipOutputForce, 1, {10, 3, 0, 3}},
        {"flag 1 scales to the window", {10, 20, 20, 30}, scaled, kClipOutputScaled, 1, {0, 0, 20, 5}},
        {"flag 1 after a clip", {0, 30, 40, 30}, scaled, kClipOutputScaled, 1, {40, 5, 0, 5}},
    };
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.what);
        int out[4] = {};
        ASSERT_EQ(c.result, ScreenClipSegmentInWindow(c.segment[0], c.segment[1], c.segment[2], c.segment[3],
                                                      c.window, c.flags, out));
        if (c.result) {
            EXPECT_EQ(c.out, (std::array<int, 4>{out[0], out[1], out[2], out[3]}));
        }
    }
}

TEST(ScreenClipSegmentTest, OutcodesNameTheSides) {
    const ScreenClipWindow w{0, 0, 10, 10, 1.0, 1.0, 1};
    EXPECT_EQ(0, ScreenClipOutcode(w, 5, 5));
    EXPECT_EQ(kClipCodeAbove, ScreenClipOutcode(w, 5, 11));
    EXPECT_EQ(kClipCodeBelow, ScreenClipOutcode(w, 5, -1));
    EXPECT_EQ(kClipCodeRight, ScreenClipOutcode(w, 11, 5));
    EXPECT_EQ(kClipCodeLeft, ScreenClipOutcode(w, -1, 5));
    EXPECT_EQ(5, ScreenClipOutcode(w, -1, -1));
    EXPECT_EQ(10, ScreenClipOutcode(w, 11, 11));
}

// ---- Scan fill ------------------------------------------------------------------------------------------

struct Step {
    int op, x, y;
    bool operator==(const Step&) const = default;
};

struct Recorder {
    std::vector<Step> steps;
    static int Emit(void* context, int op, int x, int y) {
        static_cast<Recorder*>(context)->steps.push_back({op, x, y});
        return 7;
    }
};

ScanFillPolygon Polygon(std::initializer_list<std::array<int, 2>> points) {
    ScanFillPolygon p;
    p.count = static_cast<std::int16_t>(points.size());
    int i = 0;
    for (const auto& pt : points) {
        p.xy[2 * i] = pt[0];
        p.xy[2 * i + 1] = pt[1];
        ++i;
    }
    return p;
}

// The fill spans (move, draw pairs) before the outline, and the outline's steps.
struct Split {
    std::vector<std::array<Step, 2>> spans;
    std::vector<Step> outline;
};
Split SplitSteps(const Recorder& r, int vertices) {
    Split s;
    const size_t fillEnd = r.steps.size() - 2 * static_cast<size_t>(vertices);
    for (size_t i = 0; i + 1 < fillEnd; i += 2) s.spans.push_back({r.steps[i], r.steps[i + 1]});
    s.outline.assign(r.steps.begin() + static_cast<long>(fillEnd), r.steps.end());
    return s;
}

TEST(PolygonScanFillTest, TriangleApexOnAScanLineIsADotAndTheBaseIsFilled) {
    const ScanFillPolygon tri = Polygon({{0, 0}, {10, 0}, {5, 10}});
    Recorder r;
    EXPECT_EQ(7, PolygonScanFill(tri, &Recorder::Emit, &r, 1));
    const Split s = SplitSteps(r, 3);
    ASSERT_EQ(11u, s.spans.size());  // lines 10 down to 0
    // The apex: one crossing pair of equal x.
    EXPECT_EQ((Step{kScanFillMove, 5, 10}), s.spans[0][0]);
    EXPECT_EQ((Step{kScanFillDraw, 5, 10}), s.spans[0][1]);
    // The base line (a horizontal edge at a local bottom) spans the whole edge.
    const int lo = std::min(s.spans[10][0].x, s.spans[10][1].x);
    const int hi = std::max(s.spans[10][0].x, s.spans[10][1].x);
    EXPECT_EQ(0, lo);
    EXPECT_EQ(10, hi);
    EXPECT_EQ(0, s.spans[10][0].y);
    // The middle line: x = 5 -/+ 2.5, rounded.
    const int midLo = std::min(s.spans[5][0].x, s.spans[5][1].x);
    const int midHi = std::max(s.spans[5][0].x, s.spans[5][1].x);
    EXPECT_EQ(3, midLo);
    EXPECT_EQ(8, midHi);
}

TEST(PolygonScanFillTest, SpansAlternateDirectionAndTheOutlineComesLast) {
    const ScanFillPolygon rect = Polygon({{0, 0}, {10, 0}, {10, 4}, {0, 4}});
    Recorder r;
    PolygonScanFill(rect, &Recorder::Emit, &r, 1);
    const Split s = SplitSteps(r, 4);
    ASSERT_EQ(5u, s.spans.size());
    for (size_t i = 0; i < s.spans.size(); ++i) {
        SCOPED_TRACE(i);
        const int y = 4 - static_cast<int>(i);
        // Every line of a rectangle is one span of its whole width; horizontal edges add no crossing.
        const bool ascending = i % 2 == 0;
        EXPECT_EQ((Step{kScanFillMove, ascending ? 0 : 10, y}), s.spans[i][0]);
        EXPECT_EQ((Step{kScanFillDraw, ascending ? 10 : 0, y}), s.spans[i][1]);
    }
    const std::vector<Step> outline = {{0, 0, 0},  {1, 10, 0}, {0, 10, 0}, {1, 10, 4},
                                       {0, 10, 4}, {1, 0, 4},  {0, 0, 4},  {1, 0, 0}};
    EXPECT_EQ(outline, s.outline);
}

TEST(PolygonScanFillTest, HorizontalEdgesOfAStaircaseKeepEveryLineEven) {
    // A step (monotonic horizontal edge at y 5) and a flat top at y 10.
    const ScanFillPolygon stairs = Polygon({{0, 0}, {10, 0}, {10, 5}, {5, 5}, {5, 10}, {0, 10}});
    Recorder r;
    PolygonScanFill(stairs, &Recorder::Emit, &r, 1);
    const Split s = SplitSteps(r, 6);
    ASSERT_EQ(11u, s.spans.size());
    for (const auto& span : s.spans) {
        const int y = span[0].y;
        ASSERT_EQ(y, span[1].y);
        EXPECT_EQ(0, std::min(span[0].x, span[1].x)) << y;
        EXPECT_EQ(y > 5 ? 5 : 10, std::max(span[0].x, span[1].x)) << y;
    }
}

TEST(PolygonScanFillTest, LocalBottomVertexKeepsBothCrossings) {
    // A V: the lowest vertex is a local bottom, a dot on its line; the notch top splits the top line.
    const ScanFillPolygon v = Polygon({{0, 10}, {5, 0}, {10, 10}, {5, 6}});
    Recorder r;
    PolygonScanFill(v, &Recorder::Emit, &r, 1);
    const Split s = SplitSteps(r, 4);
    const auto& last = s.spans.back();
    EXPECT_EQ(0, last[0].y);
    EXPECT_EQ(5, last[0].x);
    EXPECT_EQ(5, last[1].x);
    // The top line (y 10) has the two tips, each a dot: two spans.
    int topSpans = 0;
    for (const auto& span : s.spans) topSpans += span[0].y == 10;
    EXPECT_EQ(2, topSpans);
}

TEST(PolygonScanFillTest, TallPolygonsAreFilledAlongTheirLength) {
    const ScanFillPolygon tall = Polygon({{0, 0}, {2, 0}, {1, 20}});
    Recorder r;
    PolygonScanFill(tall, &Recorder::Emit, &r, 1);
    const Split s = SplitSteps(r, 3);
    ASSERT_EQ(3u, s.spans.size());  // x 2, 1, 0
    for (const auto& span : s.spans) EXPECT_EQ(span[0].x, span[1].x);
    // The outline is on the polygon's own axes.
    EXPECT_EQ((Step{kScanFillMove, 0, 0}), s.outline[0]);
    EXPECT_EQ((Step{kScanFillDraw, 1, 20}), s.outline[3]);
    // A wide aspect keeps the lines horizontal.
    Recorder wide;
    PolygonScanFill(tall, &Recorder::Emit, &wide, 1000);
    const Split w = SplitSteps(wide, 3);
    EXPECT_EQ(21u, w.spans.size());
}

TEST(PolygonScanFillTest, StepAndCounts) {
    const ScanFillPolygon rect = Polygon({{0, 0}, {20, 0}, {20, 10}, {0, 10}});
    Recorder dense;
    PolygonScanFill(rect, &Recorder::Emit, &dense, 1, 1);
    EXPECT_EQ(3u, SplitSteps(dense, 4).spans.size());  // y 10, 5, 0
    Recorder empty;
    EXPECT_EQ(0, PolygonScanFill(ScanFillPolygon{}, &Recorder::Emit, &empty, 1));
    EXPECT_TRUE(empty.steps.empty());
    // Ten vertices are filled.
    const ScanFillPolygon ten =
        Polygon({{10, 0}, {18, 4}, {20, 10}, {18, 16}, {10, 20}, {2, 16}, {0, 10}, {2, 4}, {5, 1}, {8, 0}});
    Recorder r;
    EXPECT_EQ(7, PolygonScanFillEntry(ten, &Recorder::Emit, &r, 1));
    EXPECT_EQ(21u, SplitSteps(r, 10).spans.size());
}

int g_breaks = 0;
int BreakNow() {
    ++g_breaks;
    return 1;
}

TEST(PolygonScanFillTest, ABreakEndsTheFillWithItsResult) {
    const ScanFillPolygon rect = Polygon({{0, 0}, {100, 0}, {100, 80}, {0, 80}});
    const BreakPollHook previous = SetCheckUserBreakHook(&BreakNow);
    Recorder r;
    g_breaks = 0;
    EXPECT_EQ(1, PolygonScanFill(rect, &Recorder::Emit, &r, 1));
    SetCheckUserBreakHook(previous);
    EXPECT_EQ(1, g_breaks);
    EXPECT_EQ(2u * kScanFillBreakInterval, r.steps.size());  // no outline
}

TEST(PolygonScanFillDeathTest, ElevenVerticesAreFatal) {
    ScanFillPolygon p;
    p.count = kScanFillMaxVertices + 1;
    Recorder r;
    EXPECT_DEATH(PolygonScanFill(p, &Recorder::Emit, &r, 1), "");
}

std::vector<std::array<int, 4>> g_lines;
void Line(int x1, int y1, int x2, int y2) {
    g_lines.push_back({x1, y1, x2, y2});
}

TEST(RegionFillLinesScanTest, FillsThreeToTenVerticesAndLeavesTheRestToTheDriver) {
    const int square[8] = {0, 0, 4, 0, 4, 4, 0, 4};
    g_lines.clear();
    EXPECT_EQ(1, RegionFillLinesScan(square, 4, &Line, 1));
    EXPECT_EQ(5u + 4u, g_lines.size());  // five spans and four outline edges
    EXPECT_EQ((std::array<int, 4>{0, 4, 4, 4}), g_lines[0]);
    int eleven[22] = {};
    g_lines.clear();
    EXPECT_EQ(0, RegionFillLinesScan(eleven, 11, &Line, 1));
    EXPECT_EQ(0, RegionFillLinesScan(square, 2, &Line, 1));
    EXPECT_TRUE(g_lines.empty());
}

// ---- 3-D segments and boxes -----------------------------------------------------------------------------

struct MeetCase {
    const char* what;
    std::array<Point3, 4> points;
    int bounded;
    int result;
    Point3 at;
};

TEST(SegmentsIntersect3DTest, TableOfCases) {
    const MeetCase cases[] = {
        {"crossing in space",
         {Point3(0, 0, 1), Point3(4, 4, 1), Point3(0, 4, 1), Point3(4, 0, 1)},
         1,
         1,
         Point3(2, 2, 1)},
        {"skew, apart in z", {Point3(0, 0, 0), Point3(1, 0, 0), Point3(3, 1, 2), Point3(3, 2, 2)}, 0, 0, {}},
        {"skew", {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 0, 1), Point3(0, 1, 1)}, 0, 0, {}},
        {"meeting in a slanted plane",
         {Point3(0, 0, 0), Point3(2, 2, 2), Point3(2, 0, 0), Point3(0, 2, 2)},
         1,
         1,
         Point3(1, 1, 1)},
        {"unbounded beyond the ends",
         {Point3(0, 0, 0), Point3(1, 0, 0), Point3(5, -1, 0), Point3(5, 1, 0)},
         0,
         1,
         Point3(5, 0, 0)},
        {"bounded beyond the ends",
         {Point3(0, 0, 0), Point3(1, 0, 0), Point3(5, -1, 0), Point3(5, 1, 0)},
         1,
         0,
         {}},
        {"parallel", {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0), Point3(1, 1, 0)}, 0, 0, {}},
        {"collinear", {Point3(0, 0, 0), Point3(1, 0, 0), Point3(2, 0, 0), Point3(3, 0, 0)}, 0, 0, {}},
        {"both points", {Point3(1, 1, 1), Point3(1, 1, 1), Point3(1, 1, 1), Point3(1, 1, 1)}, 0, 0, {}},
        {"first a point on the second line",
         {Point3(2, 3, 4), Point3(2, 3, 4), Point3(0, 0, 0), Point3(4, 6, 8)},
         1,
         1,
         Point3(2, 3, 4)},
        {"second a point on the first line, beyond it unbounded",
         {Point3(0, 0, 0), Point3(1, 0, 0), Point3(7, 0, 0), Point3(7, 0, 0)},
         0,
         1,
         Point3(7, 0, 0)},
        {"second a point beyond the first segment bounded",
         {Point3(0, 0, 0), Point3(1, 0, 0), Point3(7, 0, 0), Point3(7, 0, 0)},
         1,
         0,
         {}},
        {"a point off the line",
         {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0.5, 0.01, 0), Point3(0.5, 0.01, 0)},
         0,
         0,
         {}},
    };
    for (const MeetCase& c : cases) {
        SCOPED_TRACE(c.what);
        Point3 at(-99, -99, -99);
        ASSERT_EQ(c.result, SegmentsIntersect3D(c.points.data(), c.bounded, &at));
        if (!c.result) continue;
        EXPECT_NEAR(c.at.x, at.x, 1e-9);
        EXPECT_NEAR(c.at.y, at.y, 1e-9);
        EXPECT_NEAR(c.at.z, at.z, 1e-9);
        // The four-point entry answers the same.
        Point3 again;
        EXPECT_EQ(1,
                  SegmentsIntersect3D(c.points[0], c.points[1], c.points[2], c.points[3], c.bounded, &again));
    }
}

TEST(SegmentsIntersect3DTest, PointInBoxTolAndHypot) {
    const struct {
        Point3 p;
        double tol;
        int result;
    } cases[] = {
        {Point3(1, 1, 1), 0.0, 1},    {Point3(2, 0, 3), 0.0, 1},    {Point3(2.05, 1, 1), 0.1, 1},
        {Point3(2.2, 1, 1), 0.1, 0},  {Point3(1, -0.2, 1), 0.1, 0}, {Point3(1, 1, 3.05), 0.1, 1},
        {Point3(1, 1, -0.5), 0.1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.result, PointInBoxTol(c.p, Point3(2, 2, 0), Point3(0, 0, 3), c.tol))
            << c.p.x << " " << c.p.y << " " << c.p.z;
    }
    EXPECT_DOUBLE_EQ(5.0, Hypot(3.0, 4.0));
    EXPECT_DOUBLE_EQ(5.0, Hypot(-4.0, 3.0));
    EXPECT_DOUBLE_EQ(0.0, Hypot(0.0, 0.0));
}

}  // namespace screen_helpers_test
}  // namespace drafter
