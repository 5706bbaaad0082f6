// Pixel geometry: segment and ray tests, clipping, the vector merge store and the vector stream.
#include "input/pixel_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "input/input_services.h"
#include "platform/temp_dir.h"

namespace drafter {
namespace {

// ---- Segment intersection, ray crossing, edge classification -------------------------------------------

struct IntersectCase {
    const char* name;
    // Goes in through TestSegmentSet; the edge is the argument of the call. A segment whose two
    // ends are equal is a point, and the point rows then test nearness to the edge rather than a
    // crossing.
    int segment[4];
    int edge[4];
    int result;
    // The expected meeting point, compared only when result is 1; rows with result 0 just fill it
    // with zeros.
    int x, y;
};

// The rounding rows meet at half pixels: (0,0)-(3,1) and (0,1)-(3,0) cross at (1.5, 0.5), reported
// as (1, 0), and the mirrored pair at (-1.5, -0.5) gives (-1, 0), where rounding down would give
// (-2, -1). A point is allowed one pixel off the edge, measured across its longer direction: the
// edge (0,0)-(2,10) has x = 1 at y = 5, so (2, 5) hits and (3, 5), two pixels away, does not.
TEST(PixelSegmentIntersect, Cases) {
    const IntersectCase cases[] = {
        {"crossing", {0, 0, 10, 10}, {0, 10, 10, 0}, 1, 5, 5},
        {"boxes apart", {0, 0, 1, 1}, {5, 5, 6, 9}, 0, 0, 0},
        {"both ends on one side", {0, 0, 10, 10}, {6, 0, 10, 3}, 0, 0, 0},
        {"end on the edge counts", {0, 0, 5, 5}, {5, 5, 10, 0}, 1, 5, 5},
        {"T junction", {5, 0, 5, 5}, {0, 5, 10, 5}, 1, 5, 5},
        {"rounded toward zero", {0, 0, 3, 1}, {0, 1, 3, 0}, 1, 1, 0},
        {"negative rounded toward zero", {0, 0, -3, -1}, {0, -1, -3, 0}, 1, -1, 0},
        {"collinear overlapping", {0, 0, 10, 0}, {5, 0, 20, 0}, 1, 10, 0},
        {"collinear apart", {0, 0, 4, 0}, {5, 0, 9, 0}, 0, 0, 0},
        {"point on a diagonal within tolerance", {5, 6, 5, 6}, {0, 0, 10, 10}, 1, 5, 6},
        {"point off a diagonal", {5, 7, 5, 7}, {0, 0, 10, 10}, 0, 0, 0},
        {"point one pixel off a horizontal", {5, 1, 5, 1}, {0, 0, 10, 0}, 1, 5, 1},
        {"point measured across a steep edge", {2, 5, 2, 5}, {0, 0, 2, 10}, 1, 2, 5},
        {"point too far across a steep edge", {3, 5, 3, 5}, {0, 0, 2, 10}, 0, 0, 0},
    };
    for (const IntersectCase& c : cases) {
        // The segment under test is state held by the module, so it has to be set before each
        // query; the query itself receives only the edge.
        TestSegmentSet(c.segment[0], c.segment[1], c.segment[2], c.segment[3]);
        int x = 0;
        int y = 0;
        EXPECT_EQ(PixelSegmentIntersect(c.edge, &x, &y), c.result) << c.name;
        // The coordinates are part of the expectation only for a hit; on a miss the table makes no
        // statement about x and y.
        if (c.result) {
            EXPECT_EQ(x, c.x) << c.name;
            EXPECT_EQ(y, c.y) << c.name;
        }
    }
}

struct RayCase {
    const char* name;
    // The point from which the ray runs upward, towards larger y.
    int px, py;
    int edge[4];
    int result;
};

// An edge counts when it lies over the point or passes through it. Where the ray meets an end of
// an edge, the edge counts only if its other end lies to the left, so two edges that share a
// vertex and go off to opposite sides add one crossing between them. A vertical edge on the ray
// adds nothing.
TEST(PixelRayCrosses, Cases) {
    const RayCase cases[] = {
        {"edge above", 5, 0, {0, 10, 10, 10}, 1},
        {"edge below", 5, 0, {0, -10, 10, -10}, 0},
        {"x outside the edge", 20, 0, {0, 10, 10, 10}, 0},
        {"sloped edge above the point", 5, -1, {0, -10, 10, 10}, 1},
        {"sloped edge below the point", 5, 1, {0, -10, 10, 10}, 0},
        {"point on the edge", 5, 0, {0, -10, 10, 10}, 1},
        {"through an end, other end left", 5, 0, {5, 10, 0, 20}, 1},
        {"through an end, other end right", 5, 0, {5, 10, 10, 20}, 0},
        {"through a vertical edge", 5, 0, {5, 10, 5, 20}, 0},
        {"end equal to the point", 5, 0, {5, 0, 0, 10}, 0},
        {"end below the point is no vertex case", 5, 10, {5, 0, 10, 20}, 0},
    };
    for (const RayCase& c : cases) {
        // The point is handed over as a segment of zero length, through the same shared state the
        // intersection test uses.
        TestSegmentSet(c.px, c.py, c.px, c.py);
        EXPECT_EQ(PixelRayCrosses(c.edge), c.result) << c.name;
    }
}

// Counts the edges of a closed outline that the upward ray from (px, py) crosses; an odd count
// means the point is inside. The outline is a flat list of x, y pairs without a repeated first
// point. An empty list gives 0.
int Crossings(int px, int py, const std::vector<int>& outline) {
    TestSegmentSet(px, py, px, py);
    int count = 0;
    int n = static_cast<int>(outline.size()) / 2;
    for (int i = 0; i < n; ++i) {
        // The index wraps, so the last vertex is joined to the first; without that closing edge
        // the parity would be wrong for some points.
        int j = (i + 1) % n;
        int edge[4] = {outline[2 * i], outline[2 * i + 1], outline[2 * j], outline[2 * j + 1]};
        count += PixelRayCrosses(edge);
    }
    return count;
}

// From (5, 5) the two sloped sides of the triangle meet the ray at the apex (5, 10). Only the side
// whose other end is (0, 0), on the left, counts, which makes 1. From (5, -5) the base adds one
// more and the sum 2 is even. Only the parity is checked, since that is what decides inside or
// outside.
TEST(PixelRayCrosses, RayThroughAVertexCountsItOnce) {
    const std::vector<int> triangle = {0, 0, 10, 0, 5, 10};
    EXPECT_EQ(Crossings(5, 5, triangle) % 2, 1);   // inside, ray through the apex
    EXPECT_EQ(Crossings(5, -5, triangle) % 2, 0);  // below, ray through the base and the apex
    const std::vector<int> notch = {0, 0, 10, 0, 10, 10, 5, 5, 0, 10};  // the ray touches the notch's tip
    EXPECT_EQ(Crossings(5, 2, notch) % 2, 1);
}

// The three results in turn: 2 when the segment really crosses the edge, 1 when it stops short but
// the edge lies above it, so that the upward ray meets it, and 0 when neither holds. The second
// segment ends at y = 5, below the edge at y = 10, with x of 5 and 6 inside the edge's 0 to 10.
TEST(PixelEdgeClassify, CrossingInsideOutside) {
    const int edge[4] = {0, 10, 10, 10};
    TestSegmentSet(5, 0, 5, 20);
    EXPECT_EQ(PixelEdgeClassify(edge), 2);
    TestSegmentSet(5, 0, 6, 5);
    EXPECT_EQ(PixelEdgeClassify(edge), 1);
    TestSegmentSet(20, 0, 21, 5);
    EXPECT_EQ(PixelEdgeClassify(edge), 0);
}

// ---- Segment clipping ----------------------------------------------------------------------------------

struct ClipCase {
    const char* name;
    // Smallest x, smallest y, largest x, largest y, in the order ClipRectSet takes them.
    int rect[4];
    int in[4];
    int result;
    // The ends after clipping, in the direction of the input; read only when result is 1.
    int out[4];
};

// The corner row fixes the order of the sides. From (-10, 120) to (50, 50) the top y = 100 is
// reached at x = 7.14, so 7, which is already inside the left side. Cutting at the left first
// would round to (0, 108) and then reach the top at x = 6. In the rounding row the ends fall at x
// = -2.25 and -0.75 and become -2 and 0.
TEST(ClipSegment, Cases) {
    const ClipCase cases[] = {
        {"inside", {0, 0, 100, 100}, {10, 10, 90, 90}, 1, {10, 10, 90, 90}},
        {"both ends left", {0, 0, 100, 100}, {-5, 10, -1, 90}, 0, {}},
        {"crossing the left side", {0, 0, 100, 100}, {-50, 50, 50, 50}, 1, {0, 50, 50, 50}},
        {"second end outside keeps the order", {0, 0, 100, 100}, {50, 50, 150, 50}, 1, {50, 50, 100, 50}},
        {"top-left corner: top side first", {0, 0, 100, 100}, {-10, 120, 50, 50}, 1, {7, 100, 50, 50}},
        {"passing by a corner", {0, 0, 100, 100}, {-10, 5, 5, -10}, 0, {}},
        {"rounded toward zero", {-100, -100, 100, 100}, {-3, -200, 0, 200}, 1, {-2, -100, 0, 100}},
        {"through both sides", {0, 0, 100, 100}, {-100, 50, 200, 50}, 1, {0, 50, 100, 50}},
    };
    for (const ClipCase& c : cases) {
        ClipRectSet(c.rect[0], c.rect[1], c.rect[2], c.rect[3]);
        TestSegmentSet(c.in[0], c.in[1], c.in[2], c.in[3]);
        // ClipSegment works in place on the shared segment, so both the rectangle and the segment
        // must be set before it, and the clipped ends are fetched afterwards with TestSegmentGet.
        ASSERT_EQ(ClipSegment(), c.result) << c.name;
        if (!c.result) continue;
        int out[4];
        TestSegmentGet(out);
        EXPECT_EQ(std::vector<int>(out, out + 4), std::vector<int>(c.out, c.out + 4)) << c.name;
    }
}

TEST(ClipSegment, Outcodes) {
    ClipRectSet(0, 0, 100, 100);
    EXPECT_EQ(ClipOutcode(50, 50), 0);
    EXPECT_EQ(ClipOutcode(-1, 50), kOutLeft);
    EXPECT_EQ(ClipOutcode(101, 50), kOutRight);
    EXPECT_EQ(ClipOutcode(50, -1), kOutBelow);
    EXPECT_EQ(ClipOutcode(50, 101), kOutAbove);
    EXPECT_EQ(ClipOutcode(-1, 101), kOutLeft | kOutAbove);
    EXPECT_EQ(ClipOutcode(100, 0), 0);  // the bounds are inclusive
}

// ---- Polygons against the viewport ---------------------------------------------------------------------

class PolygonClip : public ::testing::Test {
protected:
    void SetUp() override { Install(true); }
    void TearDown() override { InputDisplayServicesSet({}); }

    // Installs display services with a viewport of 0 to 100 on both axes, or, with false, services
    // whose viewport callback is left unset. Each call replaces the whole set, so a test can
    // switch in the middle.
    static void Install(bool viewport) {
        InputDisplayServices display{};
        if (viewport) {
            display.viewportPixelRect = [](int rect[4]) {
                rect[0] = 0;
                rect[1] = 0;
                rect[2] = 100;
                rect[3] = 100;
                return 1;
            };
        }
        InputDisplayServicesSet(display);
    }

    // Pairs up a flat x, y list; an odd value left at the end is ignored.
    static std::vector<PixelPoint> Points(const std::vector<int>& xy) {
        std::vector<PixelPoint> points;
        for (std::size_t i = 0; i + 1 < xy.size(); i += 2) points.push_back({xy[i], xy[i + 1]});
        return points;
    }
    static std::vector<int> Flat(const std::vector<PixelPoint>& points) {
        std::vector<int> xy;
        for (const PixelPoint& p : points) {
            xy.push_back(p.x);
            xy.push_back(p.y);
        }
        return xy;
    }
};

// Clipping can add vertices: in the row poking out on the right, the edges to and from (150, 50)
// cross x = 100 at y = 30 and y = 70, so that one vertex becomes two and the triangle has four
// points. The row with vertices outside on different sides has no single side that rules it out,
// yet nothing may remain.
TEST_F(PolygonClip, Cases) {
    struct Case {
        const char* name;
        std::vector<int> in;
        std::vector<int> out;
    };
    const Case cases[] = {
        {"all inside", {10, 10, 90, 10, 50, 90}, {10, 10, 90, 10, 50, 90}},
        {"all left", {-30, 10, -10, 10, -20, 90}, {}},
        {"outside on different sides", {-10, 5, 5, -10, -20, -20}, {}},
        {"poking out on the right gains a point",
         {50, 10, 150, 50, 50, 90},
         {50, 10, 100, 30, 100, 70, 50, 90}},
        {"around the viewport", {-10, -10, 110, -10, 110, 110, -10, 110}, {0, 0, 100, 0, 100, 100, 0, 100}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases) {
        std::vector<PixelPoint> polygon = Points(c.in);
        int count = PolygonClipToView(polygon);
        EXPECT_EQ(count, static_cast<int>(c.out.size() / 2)) << c.name;
        // Made a std::string so that the text is compared and not the addresses of two literals.
        if (c.name == std::string("around the viewport")) {
            // The corners, in whatever rotation the clipping leaves them.
            std::vector<std::pair<int, int>> corners;
            for (const PixelPoint& p : polygon) corners.emplace_back(p.x, p.y);
            std::sort(corners.begin(), corners.end());
            EXPECT_EQ(corners, (std::vector<std::pair<int, int>>{{0, 0}, {0, 100}, {100, 0}, {100, 100}}));
        } else {
            EXPECT_EQ(Flat(polygon), c.out) << c.name;
        }
    }
}

// Without a viewport rectangle the polygon itself must be emptied, not just reported as 0, because
// callers get the result in the same vector.
TEST_F(PolygonClip, NoViewportLeavesNothing) {
    Install(false);
    std::vector<PixelPoint> polygon = Points({10, 10, 90, 10, 50, 90});
    EXPECT_EQ(PolygonClipToView(polygon), 0);
    EXPECT_TRUE(polygon.empty());
}

// ---- Vector merge store --------------------------------------------------------------------------------

struct Drawn {
    int colour, x1, y1, x2, y2;
    // EXPECT_EQ on vectors of Drawn needs this comparison; it covers the colour as well as all
    // four coordinates.
    bool operator==(const Drawn&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Drawn;
// failures then show the vectors' values.
void PrintTo(const Drawn& d, std::ostream* os) {
    *os << "{" << d.colour << ", " << d.x1 << ", " << d.y1 << ", " << d.x2 << ", " << d.y2 << "}";
}

class MergeStore : public ::testing::Test {
protected:
    // Runs after each test, including those where a replay has already ended the store, so
    // VectorMergeEnd is also called with no store open.
    void TearDown() override { VectorMergeEnd(); }

    // Opens a store whose replay appends to drawn_. The origin is (ox, oy), and ex and ey are
    // lengths from it, not the far corner. The result is handed back unchecked so that the error
    // test can expect -1.
    int Begin(int ox, int oy, int ex, int ey, VectorMergePenSettings pens = {}) {
        drawn_.clear();
        // The callback captures nothing and reaches the vector through the context pointer, so
        // drawn_ must outlive the open store; TearDown ends the store before the fixture is
        // destroyed.
        return VectorMergeBegin(
            [](void* context, int colour, int x1, int y1, int x2, int y2) {
                static_cast<std::vector<Drawn>*>(context)->push_back({colour, x1, y1, x2, y2});
            },
            &drawn_, ox, oy, ex, ey, pens);
    }
    // Usable once per Begin, because a successful replay also ends the store.
    std::vector<Drawn> Replay() {
        EXPECT_EQ(VectorMergeReplay(), 0);
        return drawn_;
    }

    std::vector<Drawn> drawn_;
};

// The spans 1010 to 1100 and 1050 to 1200 on the same y become 1010 to 1200, which also shows that
// the ends are put in order before merging.
TEST_F(MergeStore, OverlappingHorizontalsAreStoredAsOne) {
    ASSERT_EQ(Begin(1000, 2000, 3000, 3000), 0);
    EXPECT_EQ(VectorMergeAdd(7, 1010, 2100, 1100, 2100), kVectorMergeStored);
    EXPECT_EQ(VectorMergeAdd(7, 1200, 2100, 1050, 2100), kVectorMergeJoined);  // ends given right to left
    EXPECT_EQ(Replay(), (std::vector<Drawn>{{7, 1010, 2100, 1200, 2100}}));
}

// The stored vertical ends at y = 200, so with the allowance of 5 a start at 205 still joins and
// one at 206 is stored separately. The extent is tested before any joining counts: the vector
// reaching y = 1001 overlaps the stored one and is dropped all the same.
TEST_F(MergeStore, WhatJoinsAndWhatDoesNot) {
    struct Case {
        const char* name;
        int colour, x1, y1, x2, y2;
        int result;
    };
    // Each case is added after the vertical {1, 100, 100} .. {1, 100, 200} on a fresh store with an
    // allowance of 5.
    const Case cases[] = {
        {"overlapping", 1, 100, 150, 100, 300, kVectorMergeJoined},
        {"touching", 1, 100, 200, 100, 250, kVectorMergeJoined},
        {"gap within the allowance", 1, 100, 205, 100, 250, kVectorMergeJoined},
        {"gap beyond the allowance", 1, 100, 206, 100, 250, kVectorMergeStored},
        {"another colour", 2, 100, 150, 100, 300, kVectorMergeStored},
        {"another x", 1, 101, 150, 101, 300, kVectorMergeStored},
        {"outside the extent", 1, 100, 150, 100, 1001, kVectorMergeDropped},
        {"below the origin", 1, 100, -1, 100, 50, kVectorMergeDropped},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Begin(0, 0, 1000, 1000, {0, 5}), 0);
        ASSERT_EQ(VectorMergeAdd(1, 100, 100, 100, 200), kVectorMergeStored);
        EXPECT_EQ(VectorMergeAdd(c.colour, c.x1, c.y1, c.x2, c.y2), c.result) << c.name;
        // Ended inside the loop so that the next row does not meet vectors left by this one.
        VectorMergeEnd();
    }
}

// All the vectors rise by 1 in 2. The second, given backwards, lies on the line of the first and
// extends it to (200, 100); the third runs 3 pixels above and stays separate.
TEST_F(MergeStore, CollinearObliquesJoinAndParallelOnesDoNot) {
    ASSERT_EQ(Begin(0, 0, 3000, 3000), 0);
    EXPECT_EQ(VectorMergeAdd(3, 0, 0, 100, 50), kVectorMergeStored);
    EXPECT_EQ(VectorMergeAdd(3, 200, 100, 50, 25), kVectorMergeJoined);
    EXPECT_EQ(VectorMergeAdd(3, 0, 3, 100, 53), kVectorMergeStored);
    EXPECT_EQ(VectorMergeAdd(3, 300, 150, 400, 200), kVectorMergeStored);  // on the line, but apart
    EXPECT_EQ(Replay(),
              (std::vector<Drawn>{{3, 0, 0, 200, 100}, {3, 0, 3, 100, 53}, {3, 300, 150, 400, 200}}));
}

// In this mode even two identical obliques are kept apart, while horizontals still join: two
// obliques and one merged horizontal make the 3 vectors replayed.
TEST_F(MergeStore, UnmergedObliqueOutputMode) {
    ASSERT_EQ(Begin(0, 0, 1000, 1000, {kPenOutputModeUnmergedOblique, 0}), 0);
    EXPECT_EQ(VectorMergeAdd(1, 0, 0, 100, 50), kVectorMergeStored);
    EXPECT_EQ(VectorMergeAdd(1, 0, 0, 100, 50), kVectorMergeStored);
    EXPECT_EQ(VectorMergeAdd(1, 0, 10, 100, 10), kVectorMergeStored);
    EXPECT_EQ(VectorMergeAdd(1, 50, 10, 150, 10), kVectorMergeJoined);
    EXPECT_EQ(Replay().size(), 3u);
}

// An address is the base of the direction class plus 4 for each bucket. A vertical at x = 1234
// falls in bucket 1234 / 10 = 123; x = 3000 would give 300 and is held at the last bucket, 299.
// The falling obliques fit their intercept over 45: 100 / 45 gives 2 for the flat one, and the
// steep one reaches y = 0 at x = 200, giving 4. A slope of 300 in 400 is still flat, 301 in 400 is
// diagonal.
TEST_F(MergeStore, ChainAddresses) {
    ASSERT_EQ(Begin(0, 0, 3000, 3000), 0);  // bucket widths 10, oblique scale 45
    struct Case {
        const char* name;
        int x1, y1, x2, y2;
        int address;
    };
    const Case cases[] = {
        {"vertical at 0", 0, 0, 0, 10, kMergeClassVertical},
        {"vertical at x = extent: bucket 299", 3000, 0, 3000, 10, kMergeClassVertical + 4 * 299},
        {"vertical at 1234", 1234, 5, 1234, 10, kMergeClassVertical + 4 * 123},
        {"horizontal at y = extent", 0, 3000, 10, 3000, kMergeClassHorizontal + 4 * 299},
        {"rising flat", 0, 0, 100, 10, kMergeClassRisingFlat + 4 * 33},
        {"rising steep", 0, 0, 10, 100, kMergeClassRisingSteep + 4 * 33},
        {"falling flat", 0, 100, 100, 90, kMergeClassFallingFlat + 4 * 2},
        {"falling steep", 100, 1000, 200, 0, kMergeClassFallingSteep + 4 * 4},
        {"rising diagonal", 0, 0, 100, 100, kMergeClassRisingDiagonal + 4 * 50},
        {"falling diagonal", 0, 3000, 3000, 0, kMergeClassFallingDiagonal + 4 * 50},
        {"falling diagonal clamped to 0", 0, 100, 100, 0, kMergeClassFallingDiagonal},
        {"ratio exactly 3/4 is not diagonal", 0, 0, 400, 300, kMergeClassRisingFlat + 4 * 33},
        {"ratio above 3/4 is diagonal", 0, 0, 400, 301, kMergeClassRisingDiagonal + 4 * 50},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VectorMergeChainAddress(c.x1, c.y1, c.x2, c.y2), c.address) << c.name;
    }
}

// With the origin at -50 and an extent of 3000, x = 2950 is the far bound itself, and y = 620 is
// 20 + 600, so both bounds are inclusive. The replay must return drawing coordinates, with the
// negative origin added back.
TEST_F(MergeStore, VerticalAtTheExtentIsStoredAndReplayedWithTheOrigin) {
    ASSERT_EQ(Begin(-50, 20, 3000, 600), 0);
    EXPECT_EQ(VectorMergeAdd(9, 2950, 30, 2950, 20), kVectorMergeStored);
    EXPECT_EQ(VectorMergeAdd(9, 2950, 25, 2950, 620), kVectorMergeJoined);
    EXPECT_EQ(Replay(), (std::vector<Drawn>{{9, 2950, 20, 2950, 620}}));
}

TEST_F(MergeStore, OpenCloseAndErrors) {
    EXPECT_EQ(VectorMergeAdd(1, 0, 0, 1, 1), kVectorMergeFailed);  // not open
    EXPECT_EQ(VectorMergeReplay(), -1);
    EXPECT_EQ(Begin(0, 0, 0, 10), -1);
    EXPECT_EQ(Begin(0, 0, 10, kVectorMergeMaxExtent + 1), -1);
    ASSERT_EQ(Begin(0, 0, 10, 10), 0);
    // The file lives unlinked in the private directory: nothing of it is left to find.
    for (const auto& entry : std::filesystem::directory_iterator(TempDirPrivate(nullptr))) {
        // A search from position 0 backwards can match only at the start, so this tests for the
        // prefix alone.
        EXPECT_EQ(entry.path().filename().string().rfind("vector-merge-", 0), std::string::npos);
    }
    EXPECT_EQ(VectorMergeAdd(1, 0, 0, 10, 0), kVectorMergeStored);
    EXPECT_EQ(Replay().size(), 1u);
    EXPECT_EQ(VectorMergeReplay(), -1);  // the replay ended the store
}

// ---- Vector stream -------------------------------------------------------------------------------------

class Stream : public ::testing::Test {
protected:
    // The record is static and outlives each fixture, so it has to be emptied here.
    void SetUp() override { calls_.clear(); }
    void TearDown() override {
        // The state is asked first because ending a closed stream exits the whole program.
        if (VectorStreamState() != kVectorStreamClosed) VectorStreamEnd();
    }

    // The callbacks capture nothing, which is why they write to a static record through Add and
    // ignore their context argument.
    static VectorStreamWriter Writer() {
        VectorStreamWriter writer{};
        writer.start = [](void*, double x, double y, int a, int b) { Add("start", x, y, a, b); };
        writer.piece = [](void*, double x, double y, int a, int b) { Add("piece", x, y, a, b); };
        return writer;
    }
    // Records a call as one line of text; the coordinates are cut to whole numbers, so the tests
    // use points that come out whole.
    static void Add(const char* kind, double x, double y, int a, int b) {
        calls_.push_back(std::string(kind) + " " + std::to_string(static_cast<int>(x)) + " " +
                         std::to_string(static_cast<int>(y)) + " " + std::to_string(a) + " " +
                         std::to_string(b));
    }

    static inline std::vector<std::string> calls_;
};

// A start opens a run and pieces continue it. In the leaving row the line is cut at (100, 50), the
// stretch at x = 150 writes nothing, and the return enters at (100, 60), which needs a new start
// because the pen is no longer there.
TEST_F(Stream, PolylinesThroughTheWindow) {
    struct Case {
        const char* name;
        std::vector<double> points;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"inside", {10, 10, 50, 10, 50, 50}, {"start 10 10 0 0", "piece 50 10 0 0", "piece 50 50 0 0"}},
        {"leaving and coming back",
         {10, 50, 150, 50, 150, 60, 10, 60},
         {"start 10 50 0 0", "piece 100 50 0 0", "start 100 60 0 0", "piece 10 60 0 0"}},
        {"first point outside", {-50, 50, 50, 50}, {"start 0 50 0 0", "piece 50 50 0 0"}},
        {"entirely outside", {-50, 50, -10, 60}, {}},
        {"a single point", {20, 30}, {"start 20 30 0 0"}},
    };
    for (const Case& c : cases) {
        calls_.clear();
        VectorStreamBegin(0, 0, 100, 100, 0, Writer());
        // The first argument counts points, half the number of values in the array.
        VectorStreamPoints(static_cast<int>(c.points.size() / 2), c.points.data());
        VectorStreamEnd();
        EXPECT_EQ(calls_, c.calls) << c.name;
    }
}

// The pens travel with the pieces, and a start carries 0 0. The second segment begins at (20, 10),
// where the first ended, so it continues the run without another start.
TEST_F(Stream, SegmentsCarryTheirPens) {
    VectorStreamBegin(0, 0, 100, 100, 0, Writer());
    EXPECT_EQ(VectorStreamState(), kVectorStreamFirstPending);
    VectorStreamSegment(3, 4, 10, 10, 20, 10);
    EXPECT_EQ(VectorStreamState(), kVectorStreamDrawing);
    VectorStreamSegment(5, 6, 20, 10, 30, 10);
    const double more[] = {30, 20};
    VectorStreamPoints(1, more);                // a point goes on with the current piece's pens
    VectorStreamSegment(7, 8, 50, 50, 60, 50);  // a jump starts a new run
    VectorStreamEnd();
    EXPECT_EQ(VectorStreamState(), kVectorStreamClosed);
    EXPECT_EQ(calls_, (std::vector<std::string>{"start 10 10 0 0", "piece 20 10 3 4", "piece 30 10 5 6",
                                                "piece 30 20 5 6", "start 50 50 0 0", "piece 60 50 7 8"}));
}

// At scale 10 the points at x = 3 and 6 are too close to the start and are left out, so the piece
// to 20 is drawn straight from 0. The last point, 23, is only 3 further on, but the end of the
// stream writes it so that the line keeps its full length.
TEST_F(Stream, ShortPiecesAreHeldBackAndTheEndWritesThem) {
    const double diagonal = 141.42135623730951;  // of the window; the divisor makes the scale 10
    VectorStreamBegin(0, 0, 100, 100, diagonal / 10, Writer());
    const double points[] = {0, 0, 3, 0, 6, 0, 20, 0, 23, 0};
    VectorStreamPoints(5, points);
    VectorStreamEnd();
    EXPECT_EQ(calls_, (std::vector<std::string>{"start 0 0 0 0", "piece 20 0 0 0", "piece 23 0 0 0"}));
}

TEST(StreamDeathTest, UsedWhileClosedEndsTheProgram) {
    // This style runs the test binary afresh for each expected exit instead of continuing from a
    // plain fork, which matters if other threads are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const double point[] = {1, 1};
    // The statement runs in a child process, so its exit with code 1 does not end the test run;
    // the text is matched against what the child wrote to standard error.
    EXPECT_EXIT(VectorStreamPoints(1, point), testing::ExitedWithCode(1), "vector stream used while closed");
    EXPECT_EXIT(VectorStreamSegment(0, 0, 1, 1, 2, 2), testing::ExitedWithCode(1), "vector stream");
    EXPECT_EXIT(VectorStreamEnd(), testing::ExitedWithCode(1), "vector stream");
}

}  // namespace
}  // namespace drafter
