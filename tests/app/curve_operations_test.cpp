// The geometric operations under OFFSET and TRIM on tables of cases: bulges of arc ends, the foot on a
// segment, intersections of plan and 3-D curve records, the piece walk of a polyline and the polyline
// offset.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "commands/modify/break_command.h"
#include "commands/modify/curve_records.h"
#include "commands/modify/extend_boundary.h"
#include "commands/modify/offset_command.h"

namespace drafter {
namespace curve_operations_test {

// Holds tables of named cases for the curve functions and compares what they return with the
// figures in the rows. The builders Line, Arc and Vertices turn short lists of numbers into the
// records the functions take; Near then compares points and kTol bounds bulges, widths and feet.
// SCOPED_TRACE puts the name of the row into a failure message, so a row needs a distinct text.
// Two tests first set a process-wide tolerance through an accessor that returns a reference, and
// that must happen before the calls it governs.
constexpr double kTol = 1e-9;
// Const, not constexpr, because std::acos is not a constant expression in standard C++. The test
// bodies that use it run after such constants are initialised.
const double kPi = std::acos(-1.0);

// Compares axis by axis, so the tolerance is a box and not a distance. A NaN coordinate fails,
// since its comparison is false. With z left at its default, a plan result must also lie at height
// 0.
bool Near(const Point3& p, double x, double y, double z = 0.0) {
    return std::fabs(p.x - x) < 1e-7 && std::fabs(p.y - y) < 1e-7 && std::fabs(p.z - z) < 1e-7;
}

// The expected bulge is the tangent of a quarter of the swept angle, positive counter-clockwise. A
// quarter circle sweeps pi/2 and gives tan(pi/8); the same ends joined clockwise sweep 3*pi/2 and
// give -tan(3*pi/8).
TEST(BulgeFromArcEndsTest, MinorAndMajorArcsInBothSenses) {
    // Sine and cosine of 45 degrees, so that (s, s) lies on the unit circle like the other ends.
    const double s = std::sqrt(0.5);
    const struct {
        const char* what;
        // The sign of direction selects the arc. For ends on a diameter both arcs are half circles
        // with tan(pi/4) = 1, so direction alone decides the sign, and 0 counts as
        // counter-clockwise there.
        double sx, sy, ex, ey, direction, bulge;
    } cases[] = {
        {"quarter counter-clockwise", 1, 0, 0, 1, 1, std::tan(kPi / 8)},
        {"three quarters clockwise", 1, 0, 0, 1, -1, -std::tan(3 * kPi / 8)},
        {"three quarters counter-clockwise", 0, 1, 1, 0, 1, std::tan(3 * kPi / 8)},
        {"eighth clockwise", s, s, 1, 0, -1, -std::tan(kPi / 16)},
        {"diameter counter-clockwise", 1, 0, -1, 0, 1, 1},
        {"diameter clockwise", 1, 0, -1, 0, -1, -1},
        {"diameter with direction 0", 1, 0, -1, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixed 1.0, 0.0, 0.0 go with ends that lie on the unit circle about the origin; a new
        // row must keep its ends there.
        EXPECT_NEAR(BulgeFromArcEnds(c.sx, c.sy, c.ex, c.ey, 1.0, 0.0, 0.0, c.direction), c.bulge, kTol);
    }
}

TEST(ClosestPointOnSegment2DTest, FeetClampsAndShortSegments) {
    // The last row needs this limit: its segment is 0.0001 long, 1e-8 squared, which is below
    // 1e-6, so the start (1, 1) is the answer. Handled as an ordinary segment it would clamp to
    // (1.0001, 1) and miss by far more than kTol.
    SharedMinimumSquaredLength() = 1e-6;
    const struct {
        const char* what;
        double px, py, x1, y1, x2, y2;
        // With 0 the foot may lie anywhere on the infinite line; with 1 it is held to the segment.
        // The point (12, 4) over a segment ending at x = 10 therefore gives (12, 0) or (10, 0).
        int clamp;
        double x, y;
    } cases[] = {
        {"foot inside", 3, 4, 0, 0, 10, 0, 1, 3, 0},
        {"foot beyond the end, unclamped", 12, 4, 0, 0, 10, 0, 0, 12, 0},
        {"foot beyond the end, clamped", 12, 4, 0, 0, 10, 0, 1, 10, 0},
        {"foot before the start, clamped", -2, 4, 0, 0, 10, 0, 1, 0, 0},
        {"slanted segment", 0, 2, 0, 0, 2, 2, 1, 1, 1},
        {"segment under the shared minimum", 5, 5, 1, 1, 1.0001, 1, 1, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // No row expects 99, so a call that leaves its outputs unwritten fails.
        double x = 99, y = 99;
        ClosestPointOnSegment2D(c.px, c.py, c.x1, c.y1, c.x2, c.y2, &x, &y, c.clamp);
        EXPECT_NEAR(x, c.x, kTol);
        EXPECT_NEAR(y, c.y, kTol);
    }
    // The limit outlives this test, so it goes back to 0 for whatever runs next in the process.
    SharedMinimumSquaredLength() = 0.0;
}

// The record is zeroed first, so the arc fields of a line hold 0 and not stray values.
PlaneCurveRecord Line(double x1, double y1, double x2, double y2) {
    PlaneCurveRecord r{};
    r.kind = kCurveRecordLine;
    r.x1 = x1;
    r.y1 = y1;
    r.x2 = x2;
    r.y2 = y2;
    return r;
}
// Angles are in radians and run from start to end; 0 to 2*kPi is the whole circle.
PlaneCurveRecord Arc(double cx, double cy, double radius, double start, double end) {
    PlaneCurveRecord r{};
    r.kind = kCurveRecordArc;
    r.cx = cx;
    r.cy = cy;
    r.radius = radius;
    r.start = start;
    r.end = end;
    return r;
}

// The same two lines show the asymmetry. With the long horizontal first, extending lets the short
// vertical reach it at (5, 0); with the short one first there is no hit, because the extension
// never applies to the first curve.
TEST(PlaneCurvesIntersectTest, TheFirstIsAlwaysBoundedTheSecondOnlyWithoutExtend) {
    const struct {
        const char* what;
        PlaneCurveRecord a, b;
        int extend;
        // The size of the list is the expected count, so a tangent must give one hit and not the
        // same point twice. The two circles have centres 8 apart and radius 5, hence x = 4 and y =
        // plus or minus sqrt(25 - 16) = 3; bounding the second to its upper half leaves (4, 3).
        std::vector<Point3> hits;
    } cases[] = {
        {"crossing lines", Line(0, 0, 10, 0), Line(5, -5, 5, 5), 0, {{5, 0, 0}}},
        {"second line stops short", Line(0, 0, 10, 0), Line(5, 1, 5, 5), 0, {}},
        {"second line stops short, extended", Line(0, 0, 10, 0), Line(5, 1, 5, 5), 1, {{5, 0, 0}}},
        {"first line stops short, extended", Line(5, 1, 5, 5), Line(0, 0, 10, 0), 1, {}},
        {"parallel lines", Line(0, 0, 10, 0), Line(0, 1, 10, 1), 1, {}},
        {"line through a circle", Line(-10, 0, 10, 0), Arc(0, 0, 5, 0, 2 * kPi), 0, {{-5, 0, 0}, {5, 0, 0}}},
        {"line stops short of a circle", Line(-3, 0, 3, 0), Arc(0, 0, 5, 0, 2 * kPi), 0, {}},
        {"circle against a short line, extended", Arc(0, 0, 5, 0, 2 * kPi), Line(-3, 0, 3, 0), 1,
         {{-5, 0, 0}, {5, 0, 0}}},
        {"upper half arc against a line", Line(-10, 0, 10, 0), Arc(0, 0, 5, 0.5, kPi - 0.5), 0, {}},
        {"arc first keeps its range", Arc(0, 0, 5, 0, kPi / 2), Line(0, -10, 0, 10), 1, {{0, 5, 0}}},
        {"line tangent to a circle", Line(-10, 5, 10, 5), Arc(0, 0, 5, 0, 2 * kPi), 0, {{0, 5, 0}}},
        {"two circles", Arc(0, 0, 5, 0, 2 * kPi), Arc(8, 0, 5, 0, 2 * kPi), 0, {{4, -3, 0}, {4, 3, 0}}},
        {"two circles, second arc bounded", Arc(0, 0, 5, 0, 2 * kPi), Arc(8, 0, 5, 0, kPi), 0, {{4, 3, 0}}},
        {"two circles, second arc extended", Arc(0, 0, 5, 0, 2 * kPi), Arc(8, 0, 5, 0, kPi), 1,
         {{4, -3, 0}, {4, 3, 0}}},
        {"concentric circles", Arc(0, 0, 5, 0, 2 * kPi), Arc(0, 0, 3, 0, 2 * kPi), 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Room for two points, the most that a line and a circle or two different circles can
        // share.
        Point3 out[2];
        const int n = PlaneCurvesIntersect(c.a, c.b, c.extend, out);
        // Must be fatal: the loop below indexes both the expected hits and out by this count.
        ASSERT_EQ(n, static_cast<int>(c.hits.size()));
        // Expected hits within a row differ from each other, so finding both among two results
        // leaves no room for a wrong or repeated one.
        for (int i = 0; i < n; ++i) {
            // Either order of two hits.
            const bool found = Near(out[0], c.hits[i].x, c.hits[i].y) || (n == 2 && Near(out[1], c.hits[i].x, c.hits[i].y));
            EXPECT_TRUE(found) << i << ": " << out[i].x << "," << out[i].y;
        }
    }
}

TEST(CurveRecordsIntersectTest, WorksInThePlaneOfTheFirstAndKeepsTheLinesHeight) {
    // A sloping line in the x-z plane and a vertical one: their crossing, with the first line's height.
    CurveRecord slope{};
    slope.kind = kCurveRecordLine;
    slope.pointA = Point3(0, 0, 0);
    slope.pointB = Point3(10, 0, 10);
    CurveRecord post{};
    post.kind = kCurveRecordLine;
    post.pointA = Point3(4, -5, 0);
    post.pointB = Point3(4, 5, 0);
    Point3 out[2];
    // At (4, 0) the slope is 4 high and the post lies at 0, so they do not touch in space; the hit
    // exists because they cross when seen along z.
    ASSERT_EQ(CurveRecordsIntersect(slope, post, 0, 0, Vector3(0, 0, 1), out), 1);
    EXPECT_TRUE(Near(out[0], 4, 0, 4)) << out[0].z;
    // A circle in the x-z plane (normal -y, so its own frame differs from world) against a line along x at
    // height 0 in that plane.
    CurveRecord circle{};
    circle.kind = kCurveRecordCircle;
    circle.normal = Vector3(0, -1, 0);
    // The centre is stored in the circle's own frame, so the world origin is converted with the
    // same normal.
    circle.pointA = ExtendWorldToLocal(circle.normal, Point3(0, 0, 0));
    // For a circle or arc this is not a point: it packs the radius, the start angle and the end
    // angle.
    circle.pointB = Point3(5, 0, 2 * kPi);
    CurveRecord along{};
    along.kind = kCurveRecordLine;
    along.pointA = Point3(-10, 0, 0);
    along.pointB = Point3(10, 0, 0);
    const int n = CurveRecordsIntersect(circle, along, 0, 0, Vector3(0, 0, 1), out);
    ASSERT_EQ(n, 2);
    // The hits are in world coordinates. Which comes first is left open.
    EXPECT_TRUE((Near(out[0], -5, 0) && Near(out[1], 5, 0)) || (Near(out[0], 5, 0) && Near(out[1], -5, 0)))
        << out[0].x << "," << out[0].y << "," << out[0].z;
    // An arc whose normal points the other way is turned into the first's orientation: the upper half of
    // the circle about the origin seen from below still meets the vertical line at (0, 5).
    CurveRecord up{};
    up.kind = kCurveRecordCircle;
    up.normal = Vector3(0, 0, 1);
    up.pointA = Point3(0, 0, 0);
    up.pointB = Point3(5, 0, 2 * kPi);
    CurveRecord below{};
    below.kind = kCurveRecordArc;
    below.normal = Vector3(0, 0, -1);
    below.pointA = ExtendWorldToLocal(below.normal, Point3(0, 0, 0));
    const Point3 top = ExtendWorldToLocal(below.normal, Point3(0, 5, 0));
    // The angle of the world point (0, 5) as measured in the arc's own frame, so the test need not
    // know how that frame's x axis lies.
    const double a = std::atan2(top.y - below.pointA.y, top.x - below.pointA.x);
    // A narrow arc reaching 0.1 radians to either side of (0, 5).
    below.pointB = Point3(5, a - 0.1, a + 0.1);
    // Both curves lie on the same circle of radius 5, and overlapping curves count as no
    // intersection.
    ASSERT_EQ(CurveRecordsIntersect(up, below, 0, 0, Vector3(0, 0, 1), out), 0);
    CurveRecord radius{};
    radius.kind = kCurveRecordLine;
    radius.pointA = Point3(0, 0, 0);
    radius.pointB = Point3(0, 10, 0);
    ASSERT_EQ(CurveRecordsIntersect(below, radius, 0, 0, Vector3(0, 0, 1), out), 1);
    EXPECT_TRUE(Near(out[0], 0, 5)) << out[0].x << "," << out[0].y << "," << out[0].z;
}

// A row needs at least x and y; bulge, start width and end width may be left off from the right
// and become 0.
std::vector<PolylinePieceVertex> Vertices(const std::vector<std::vector<double>>& rows) {
    std::vector<PolylinePieceVertex> v;
    for (const auto& r : rows) {
        PolylinePieceVertex p;
        p.point = Point3(r[0], r[1], 0);
        p.bulge = r.size() > 2 ? r[2] : 0.0;
        p.startWidth = r.size() > 3 ? r[3] : 0.0;
        p.endWidth = r.size() > 4 ? r[4] : 0.0;
        v.push_back(p);
    }
    return v;
}

TEST(PolylinePieceWalkTest, CopiesThePieceBetweenTwoPoints) {
    CurveMatchTolerance() = 1e-12;
    // The first segment widens from 2 to 4 over 10 units. The second, with bulge 1, is a half
    // circle about (15, 0) that runs counter-clockwise through (15, -5).
    const std::vector<PolylinePieceVertex> open = Vertices({{0, 0, 0, 2, 4}, {10, 0, 1}, {20, 0}});
    const std::vector<PolylinePieceVertex> square = Vertices({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    // Cutting the half circle at its middle leaves a quarter turn, whose bulge is tan(pi/8) and
    // not half of 1.
    const double quarter = std::tan(kPi / 8);
    const struct {
        const char* what;
        // A reference, so the vertex lists above must outlive the table.
        const std::vector<PolylinePieceVertex>& v;
        bool closed;
        // With 0 the start point is ignored and the walk begins at the first vertex. With endFlag
        // 0 it runs to the last vertex, or round to the first one when closed.
        int startFlag;
        Point3 start;
        int endFlag;
        Point3 end;
        // A start on no segment refuses the walk, while an end on no segment still succeeds with
        // the whole rest and endFound 0.
        int ok, endFound;
        // Widths are interpolated at a cut: halfway from 2 to 4 is 3, so a piece starting there
        // runs 3 to 4 and one ending there runs 2 to 3.
        std::vector<std::vector<double>> piece;  // x, y, bulge, start width, end width
    } cases[] = {
        {"start on a vertex keeps its bulge and widths", open, false, 1, {10, 0, 0}, 0, {}, 1, 0,
         {{10, 0, 1, 0, 0}, {20, 0, 0, 0, 0}}},
        {"start inside a tapered segment", open, false, 1, {5, 0, 0}, 0, {}, 1, 0,
         {{5, 0, 0, 3, 4}, {10, 0, 1, 0, 0}, {20, 0, 0, 0, 0}}},
        {"start in the middle of the half circle", open, false, 1, {15, -5, 0}, 0, {}, 1, 0,
         {{15, -5, quarter, 0, 0}, {20, 0, 0, 0, 0}}},
        {"end in the middle of the half circle", open, false, 0, {}, 1, {15, -5, 0}, 1, 1,
         {{0, 0, 0, 2, 4}, {10, 0, quarter, 0, 0}, {15, -5, 0, 0, 0}}},
        {"end inside a tapered segment", open, false, 0, {}, 1, {5, 0, 0}, 1, 1,
         {{0, 0, 0, 2, 3}, {5, 0, 0, 0, 0}}},
        {"end on a vertex", open, false, 0, {}, 1, {10, 0, 0}, 1, 1, {{0, 0, 0, 2, 4}, {10, 0, 0, 0, 0}}},
        {"start on no segment", open, false, 1, {5, 5, 0}, 0, {}, 0, 0, {}},
        {"end on no segment runs to the end", open, false, 0, {}, 1, {5, 5, 0}, 1, 0,
         {{0, 0, 0, 2, 4}, {10, 0, 1, 0, 0}, {20, 0, 0, 0, 0}}},
        {"closed runs through its closing segment", square, true, 1, {5, 10, 0}, 0, {}, 1, 0,
         {{5, 10, 0, 0, 0}, {0, 10, 0, 0, 0}, {0, 0, 0, 0, 0}}},
        {"closed between two points", square, true, 1, {5, 0, 0}, 1, {5, 10, 0}, 1, 1,
         {{5, 0, 0, 0, 0}, {10, 0, 0, 0, 0}, {10, 10, 0, 0, 0}, {5, 10, 0, 0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<PolylinePieceVertex> out;
        int endFound = -1;
        ASSERT_EQ(PolylinePieceWalk(c.v, c.closed, false, c.startFlag, c.start, c.endFlag, c.end, &out, &endFound),
                  c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(endFound, c.endFound);
        ASSERT_EQ(out.size(), c.piece.size());
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_TRUE(Near(out[i].point, c.piece[i][0], c.piece[i][1])) << i << ": " << out[i].point.x << "," << out[i].point.y;
            EXPECT_NEAR(out[i].bulge, c.piece[i][2], kTol) << i;
            // No segment leaves the last vertex of a piece, so its widths are not compared. Its
            // bulge is, and must be 0.
            if (i + 1 < out.size()) {
                EXPECT_NEAR(out[i].startWidth, c.piece[i][3], kTol) << i;
                EXPECT_NEAR(out[i].endWidth, c.piece[i][4], kTol) << i;
            }
        }
    }
}

TEST(OffsetPolylineVerticesTest, SegmentsMovedAndJoined) {
    const struct {
        const char* what;
        std::vector<std::vector<double>> v;
        bool closed;
        double distance;
        // 1 is the left of the direction of travel and -1 the right. The square runs
        // counter-clockwise, so its right side is the outside and 2 moves (0, 0) to (-2, -2).
        int side;
        std::vector<std::vector<double>> out;  // x, y, bulge
    } cases[] = {
        {"an L to the left meets at its inner corner", {{0, 0}, {10, 0}, {10, 10}}, false, 1, 1,
         {{0, 1, 0}, {9, 1, 0}, {9, 10, 0}}},
        {"an L to the right meets at its outer corner", {{0, 0}, {10, 0}, {10, 10}}, false, 1, -1,
         {{0, -1, 0}, {11, -1, 0}, {11, 10, 0}}},
        {"a collinear continuation needs no join", {{0, 0}, {5, 0}, {10, 0}}, false, 2, 1,
         {{0, 2, 0}, {5, 2, 0}, {10, 2, 0}}},
        // The half circle of radius 1 from (10, 0) to (10, 2) would shrink below nothing: the two parallel
        // sides around it are joined by a straight piece.
        {"an arc shrinking to nothing is dropped", {{0, 0}, {10, 0, 1}, {10, 2}, {0, 2}}, false, 1.5, 1,
         {{0, 1.5, 0}, {10, 1.5, 0}, {10, 0.5, 0}, {0, 0.5, 0}}},
        {"a closed square grows outward", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true, 2, -1,
         {{-2, -2, 0}, {12, -2, 0}, {12, 12, 0}, {-2, 12, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<PolylinePieceVertex> out =
            OffsetPolylineVertices(Vertices(c.v), c.closed, c.distance, c.side);
        // Also proves that joining adds or drops no vertex in these rows; unlike the intersection
        // hits, the vertices must come in order.
        ASSERT_EQ(out.size(), c.out.size());
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_TRUE(Near(out[i].point, c.out[i][0], c.out[i][1])) << i << ": " << out[i].point.x << "," << out[i].point.y;
            EXPECT_NEAR(out[i].bulge, c.out[i][2], kTol) << i;
        }
    }
}

}  // namespace curve_operations_test
}  // namespace drafter
