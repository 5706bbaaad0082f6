// Tests of the extension core: which entities are refused, the end each kind moves to along a sorted hit
// list, the width taper of a lengthened segment, and the point-on-record and intersection predicates.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "commands/modify/extend_boundary.h"
#include "commands/modify/extend_polyline.h"

namespace drafter {
namespace extend_boundary_test {

constexpr double kPi = 3.14159265358979323846;

// A hit list in the given order (already sorted by the caller's key).
struct Hits {
    // The links point into this vector's own storage. A move keeps them valid, but a copy would
    // still point into the source's nodes, so build a Hits in place.
    std::vector<BoundaryHit> nodes;
    explicit Hits(std::initializer_list<Point3> points) {
        double key = 0.0;
        // Keys run 1, 2, 3 in the order given, so the list counts as sorted however the points
        // lie.
        for (const Point3& p : points) nodes.push_back({nullptr, p, key += 1.0, kNullObjectId});
        // Linking waits until the vector is full, because growing it would move the nodes and
        // leave earlier links dangling. Writing the bound as i + 1 also keeps an empty vector from
        // wrapping below zero.
        for (size_t i = 0; i + 1 < nodes.size(); ++i) nodes[i].next = &nodes[i + 1];
    }
    // An empty list is passed on as a null head.
    const BoundaryHit* head() const { return nodes.empty() ? nullptr : &nodes[0]; }
};

TEST(ExtendKindRefusalTest, TableOfKinds) {
    // An item of 0 means the entity may be extended; otherwise it is the refusal to report. Flags
    // work together: 0x10 alone refuses, 0x18 does not because 0x08 is also set, and 0x09 is
    // refused as closed in spite of 0x08. For dimensions, 0x00A1 and 0x0026 are accepted like
    // kinds 1 and 6, and 0x8001, which is -32767 as a signed 16-bit number, is accepted too.
    const struct {
        const char* what;
        int kind, flags, dimKind, item;
    } cases[] = {
        {"line", 1, 0, 0, 0},
        {"line variant", 21, 0, 0, 0},
        {"arc", 8, 0, 0, 0},
        {"circle", 3, 0, 0, kExtendCannotExtend},
        {"text", 7, 0, 0, kExtendCannotExtend},
        {"open 2-D polyline", 19, 0, 0, 0},
        {"3-D polyline", 19, 0x08, 0, 0},
        {"mesh", 19, 0x10, 0, kExtendCannotExtend},
        {"polyface mesh", 19, 0x40, 0, kExtendCannotExtend},
        {"0x10 with 0x08 is not a mesh", 19, 0x18, 0, 0},
        {"closed polyline", 19, 0x01, 0, kExtendClosedPolyline},
        {"closed 3-D polyline", 19, 0x09, 0, kExtendClosedPolyline},
        {"dimension kind 0", 23, 0, 0, 0},
        {"dimension kind 1", 23, 0, 1, 0},
        {"dimension kind 6", 23, 0, 6, 0},
        {"dimension kind 2", 23, 0, 2, kExtendCannotExtend},
        {"dimension kind 1 with high flag bits", 23, 0, 0x00A1, 0},
        {"dimension kind 6 with bit 0x20", 23, 0, 0x0026, 0},
        {"dimension 0x8001 reads negative", 23, 0, 0x8001, 0},
        {"dimension kind 3", 23, 0, 3, kExtendCannotExtend},
    };
    for (const auto& c : cases) {
        // Rows are checked without stopping, so one run names each kind that answers wrongly.
        EXPECT_EQ(c.item, ExtendKindRefusal(c.kind, c.flags, c.dimKind)) << c.what;
    }
}

TEST(ExtendLineEndTest, TableOfHitLists) {
    // The line runs along +x from 0 to 10, so a hit lies beyond the moving end when its x is above
    // 10.
    const Point3 fixed(0, 0, 0);
    const Point3 end(10, 0, 0);
    // List order decides, not distance: with 15 before 12 the end goes to 15, since the list is
    // expected to come sorted. In planar mode a hit at (14, 0, 3) moves the end to (14, 0, 0), and
    // one at (10, 0, 5) counts as the end itself because height is ignored.
    const struct {
        const char* what;
        Hits hits;
        int planar;
        int result;
        Point3 at;
    } cases[] = {
        {"first hit beyond", Hits{{15, 0, 0}, {12, 0, 0}}, 0, 1, {15, 0, 0}},
        {"hit at the moving end skipped", Hits{{10, 0, 0}, {13, 0, 0}}, 0, 1, {13, 0, 0}},
        {"hits behind the end skipped", Hits{{5, 0, 0}, {-4, 0, 0}, {20, 0, 0}}, 0, 1, {20, 0, 0}},
        {"none beyond", Hits{{5, 0, 0}, {-1, 0, 0}}, 0, 0, {}},
        {"empty list", Hits{}, 0, 0, {}},
        {"3-D replaces the whole point", Hits{{14, 0, 3}}, 0, 1, {14, 0, 3}},
        {"planar keeps z", Hits{{14, 0, 3}}, 1, 1, {14, 0, 0}},
        {"planar skips a hit over the end", Hits{{10, 0, 5}, {11, 0, 5}}, 1, 1, {11, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Point3 moving = end;
        ASSERT_EQ(c.result, ExtendLineEnd(fixed, &moving, c.hits.head(), c.planar));
        // When nothing is found, the moving end must be left exactly as it was.
        const Point3 expected = c.result ? c.at : end;
        EXPECT_DOUBLE_EQ(expected.x, moving.x);
        EXPECT_DOUBLE_EQ(expected.y, moving.y);
        EXPECT_DOUBLE_EQ(expected.z, moving.z);
    }
}

TEST(ExtendArcEndTest, SmallestMeasureWinsAndTheMovingEndIsSkipped) {
    // A unit arc from 0 to a quarter turn about the origin.
    const Point3 centre(0, 0, 0);
    const Vector3 up(0, 0, 1);
    // Three points of the unit circle. The rows list 135 degrees last although it is nearest for a
    // moving end, so taking the first hit would fail.
    const Point3 at180(-1, 0, 0), at270(0, -1, 0), at135(-std::sqrt(0.5), std::sqrt(0.5), 0);
    const struct {
        const char* what;
        int startMoves;
        Hits hits;
        int result;
        double start, end;
    } cases[] = {
        // The start moves clockwise: among 180, 270 and 135 degrees the nearest going clockwise from 0 is
        // 270.
        {"start moves clockwise", 1, Hits{at180, at270, at135}, 1, -kPi / 2, kPi / 2},
        // The end moves counter-clockwise: 135 degrees is nearest.
        {"end moves counter-clockwise", 0, Hits{at180, at270, at135}, 1, 0.0, 3 * kPi / 4},
        {"hit at the moving end skipped", 0, Hits{{0, 1, 0}, at180}, 1, 0.0, kPi},
        {"ties: the earlier hit", 0, Hits{{-2, 0, 0}, at180}, 1, 0.0, kPi},
        {"only the moving end: unchanged", 1, Hits{{1, 0, 0}}, 0, 0.0, kPi / 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both angles are read and written by the call, so each row starts again from the quarter
        // arc.
        double start = 0.0, end = kPi / 2;
        // Going clockwise from 0, the hits lie 180, 90 and 225 degrees away, so 270 wins. It comes
        // back as -pi / 2, which keeps the start below the end. Going counter-clockwise from 90
        // degrees, the hit at 135 is only 45 away.
        ASSERT_EQ(c.result, ExtendArcEnd(centre, up, 1.0, &start, &end, c.startMoves, c.hits.head()));
        EXPECT_NEAR(c.start, start, 1e-12);
        EXPECT_NEAR(c.end, end, 1e-12);
    }
}

TEST(ExtendArcEndTest, HitsAreTakenIntoTheArcsCoordinateSystem) {
    // An arc on the plane of normal -Z: its own x axis is world -x, so world (-1, 0, 0) lies at angle 0.
    double start = kPi / 2, end = kPi;
    Hits hits{{-1, 0, 0}};
    // Read in world axes the hit would stand at pi, which is the moving end, and would be skipped.
    // In the arc's own axes it stands at 0. The new end may thus be smaller than the start, here 0
    // against pi / 2, for an arc that runs through the zero angle.
    ASSERT_EQ(1, ExtendArcEnd(Point3(0, 0, 0), Vector3(0, 0, -1), 1.0, &start, &end, 0, hits.head()));
    EXPECT_NEAR(0.0, end, 1e-12);
}

TEST(ExtendTaperTest, WidthAlongTheNewLength) {
    // The width follows the old slope to the new length: fixed + (moved - fixed) * newLength /
    // oldLength. From 3 to 1 over 10, a length of 12.5 gives 3 - 2 * 1.25 = 0.5. The result never
    // drops below zero, and an old length of zero has no slope to follow.
    const struct {
        double fixed, moved, oldLength, newLength, width;
    } cases[] = {
        {1.0, 3.0, 10.0, 20.0, 5.0},  // twice the length: fixed + 2 (moved - fixed)
        {3.0, 1.0, 10.0, 20.0, 0.0},  // 3 + 2 (-2) = -1, floored
        {3.0, 1.0, 10.0, 12.5, 0.5}, {2.0, 2.0, 10.0, 30.0, 2.0},  // equal widths stay
        {1.0, 3.0, 0.0, 5.0, 3.0},                                 // no old length: the moved width kept
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(c.width, ExtendTaperWidth(c.fixed, c.moved, c.oldLength, c.newLength))
            << c.fixed << " " << c.moved << " " << c.newLength;
    }
    // A half circle (bulge 1) of chord 2 is pi long; a straight segment is its chord.
    EXPECT_NEAR(kPi, ExtendArcSegmentLength(2.0, 1.0), 1e-12);
    // The sign of a bulge gives only the direction of travel, so the length is the same as for +1.
    EXPECT_NEAR(kPi, ExtendArcSegmentLength(2.0, -1.0), 1e-12);
    // A bulge of zero has no finite radius, so the chord itself is the answer.
    EXPECT_DOUBLE_EQ(2.0, ExtendArcSegmentLength(2.0, 0.0));
}

CurveRecord Line(Point3 a, Point3 b) {
    // The empty braces zero the fields that are not set below.
    CurveRecord r{};
    r.kind = kCurveRecordLine;
    r.pointA = a;
    r.pointB = b;
    r.normal = Vector3(0, 0, 1);
    return r;
}
// An arc record packs numbers into its second point: x is the radius, y the start angle and z the
// end angle, in radians. The kind can be replaced to make a full circle, for which the tests pass
// 0 for both angles.
CurveRecord Arc(Point3 centre, double radius, double start, double end, short kind = kCurveRecordArc) {
    CurveRecord r{};
    r.kind = kind;
    r.pointA = centre;
    r.pointB = Point3(radius, start, end);
    r.normal = Vector3(0, 0, 1);
    return r;
}

TEST(CurveRecordContainsPointTest, TableOfRecords) {
    // Left zeroed apart from its kind, so an answer of 1 for the far point (5, 5, 5) cannot come
    // from geometry.
    CurveRecord object{};
    object.kind = kCurveRecordObject;
    // The point (4, 4.01) is about 0.007 from the line, already too far to count as on it. An arc
    // includes its end point, (0, 1) at a quarter turn, and a point straight above a circle is
    // refused although it fits in plan.
    const struct {
        const char* what;
        CurveRecord record;
        Point3 point;
        int result;
    } cases[] = {
        {"on a line", Line({0, 0, 0}, {10, 10, 0}), {4, 4, 0}, 1},
        {"beside a line", Line({0, 0, 0}, {10, 10, 0}), {4, 4.01, 0}, 0},
        {"beyond a line's end", Line({0, 0, 0}, {10, 10, 0}), {11, 11, 0}, 0},
        {"on a circle", Arc({1, 1, 0}, 2, 0, 0, kCurveRecordCircle), {1, -1, 0}, 1},
        {"inside a circle", Arc({1, 1, 0}, 2, 0, 0, kCurveRecordCircle), {1, 0, 0}, 0},
        {"above a circle", Arc({1, 1, 0}, 2, 0, 0, kCurveRecordCircle), {1, -1, 1}, 0},
        {"on an arc", Arc({0, 0, 0}, 1, 0, kPi / 2, kCurveRecordArc), {0, 1, 0}, 1},
        {"on the arc's circle outside it", Arc({0, 0, 0}, 1, 0, kPi / 2), {0, -1, 0}, 0},
        {"an object entity answers 1", object, {5, 5, 5}, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(c.result, CurveRecordContainsPoint(c.point, c.record)) << c.what;
}

TEST(BoundaryCurvesIntersectTest, TableOfPairs) {
    const CurveRecord xAxis = Line({-5, 0, 0}, {5, 0, 0});
    const CurveRecord shortLine = Line({2, -1, 0}, {2, 1, 0});
    const CurveRecord farLine = Line({7, -1, 0}, {7, 1, 0});
    const CurveRecord circle = Arc({0, 0, 0}, 2, 0, 0, kCurveRecordCircle);
    const CurveRecord upperArc = Arc({0, 0, 0}, 2, 0, kPi);
    const CurveRecord leftArc = Arc({0, 0, 0}, 2, kPi / 2, 3 * kPi / 2);
    // This arc starts at a negative angle and passes through 0, so testing a point on it must cope
    // with angles that differ by a full turn.
    const CurveRecord rightArc = Arc({0, 0, 0}, 2, -kPi / 2, kPi / 2);
    const CurveRecord circle2 = Arc({2, 0, 0}, 2, 0, 0, kCurveRecordCircle);
    // The lower half of circle2. The crossing (1, h) lies on the upper half, so this arc has it
    // only when treated as unbounded.
    const CurveRecord lowerArc2 = Arc({2, 0, 0}, 2, kPi, 2 * kPi);
    CurveRecord object{};
    object.kind = kCurveRecordObject;
    // Circles of radius 2 centred at x = 0 and x = 2 meet at x = 1, where y is plus or minus the
    // root of 4 - 1.
    const double h = std::sqrt(3.0);
    const struct {
        const char* what;
        // References to the records above, which outlive the table; a temporary record should not
        // be put here.
        const CurveRecord& a;
        const CurveRecord& b;
        // Frees only the second curve from its ends; the first stays bounded. The x axis and the
        // line at x = 7 cross at (7, 0), outside the axis record, so they meet only when the axis
        // is passed second.
        int unbounded;
        std::vector<Point3> points;
    } cases[] = {
        {"line line", xAxis, shortLine, 0, {{2, 0, 0}}},
        {"line beyond the second", xAxis, farLine, 0, {}},
        {"second unbounded, still beyond the first", xAxis, farLine, 1, {}},
        {"first unbounded meets only on the second's line", farLine, xAxis, 1, {{7, 0, 0}}},
        {"line circle", xAxis, circle, 0, {{-2, 0, 0}, {2, 0, 0}}},
        {"circle line", circle, xAxis, 0, {{-2, 0, 0}, {2, 0, 0}}},
        // Only the second candidate of the pair lies on the arc: it goes to out[0].
        {"x axis with the right arc: the second candidate to out[0]", xAxis, rightArc, 0, {{2, 0, 0}}},
        {"bounded first, unbounded second: the tangent point", shortLine, leftArc, 1, {{2, 0, 0}}},
        {"x axis with the left arc", xAxis, leftArc, 0, {{-2, 0, 0}}},
        {"circle circle", circle, circle2, 0, {{1, -h, 0}, {1, h, 0}}},
        {"arc keeps the upper point", upperArc, circle2, 0, {{1, h, 0}}},
        {"the second arc's lower point unless unbounded", upperArc, lowerArc2, 0, {}},
        {"unbounded second", upperArc, lowerArc2, 1, {{1, h, 0}}},
        {"object entity", object, xAxis, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Room for two points, the most that a line and a circle, or two different circles, can
        // share.
        Point3 out[2];
        const int n = BoundaryCurvesIntersect(c.a, c.b, c.unbounded, out);
        // Must stop on a mismatch, since the loop below indexes the expected points with the count
        // returned.
        ASSERT_EQ(static_cast<int>(c.points.size()), n);
        for (int i = 0; i < n; ++i) {
            // Points are compared by position, so the order in which the function writes them is
            // part of what is tested.
            EXPECT_NEAR(c.points[i].x, out[i].x, 1e-9) << i;
            EXPECT_NEAR(c.points[i].y, out[i].y, 1e-9) << i;
        }
    }
}

// ---- The shared hit list and the end choice
// ----------------------------------------------------------------

TEST(BoundaryHitsBuildTest, SortedByKeyWithNeighboursAtOnePointDropped) {
    // The hits live in state shared by the extension code, so the list is emptied first in case
    // something is left in it.
    BoundaryHitsClear();
    const struct {
        Point3 point;
        ObjectId id;
        double key;
    } inserted[] = {
        {{3, 0, 0}, 1, 9.0}, {{1, 0, 0}, 2, 1.0},
        {{2, 0, 0}, 3, 4.0}, {{2, 0, 0}, 4, 4.0},  // the same point as its neighbour: dropped
        {{5, 0, 0}, 5, 4.0},                       // an equal key keeps its order of arrival
        {{1, 0, 0}, 6, 1.0},                       // the first one again: dropped
    };
    // After id 1 with key 9, id 2 goes in front and id 3 between them. Id 4 repeats the point of
    // id 3 and is dropped, id 5 follows id 3 on an equal key, and id 6 repeats id 2 and is
    // dropped.
    for (const auto& h : inserted) BoundaryHitsBuild(h.point, h.id, h.key);
    std::vector<ObjectId> order;
    for (const BoundaryHit* hit = ExtendShared().hits; hit; hit = hit->next) order.push_back(hit->id);
    EXPECT_EQ(order, (std::vector<ObjectId>{2, 3, 5, 1}));
    // Six insertions less two dropped: the counter must leave out duplicates and agree with the
    // length of the chain.
    EXPECT_EQ(ExtendShared().hitCount, 4);
    BoundaryHitsClear();
    // Clearing has to reset head and count together.
    EXPECT_EQ(ExtendShared().hits, nullptr);
    EXPECT_EQ(ExtendShared().hitCount, 0);
}

TEST(PickNearerEndTest, PlanarDistanceWithTiesToTheFirst) {
    // An answer of 1 means the first end and 0 the second. In the last row the first end is 50
    // units up, so a distance in space would choose the second; in plan it is 1 away against 9.
    const struct {
        Point3 pick, first, second;
        int answer;
    } cases[] = {
        {{1, 0, 0}, {0, 0, 0}, {10, 0, 0}, 1},
        {{9, 0, 0}, {0, 0, 0}, {10, 0, 0}, 0},
        {{5, 3, 0}, {0, 0, 0}, {10, 0, 0}, 1},   // a tie: the first
        {{1, 0, 0}, {0, 0, 50}, {10, 0, 0}, 1},  // height is not seen on the screen
    };
    for (const auto& c : cases) {
        // The pick is not an argument but is read from the shared state, so it must be set before
        // the call.
        ExtendShared().pickPoint = c.pick;
        EXPECT_EQ(c.answer, PickNearerEnd(c.first, c.second));
    }
}

// ---- Polyline segments -----------------------------------------------------------------------------------

TEST(BulgeForArcEndTest, SweepInTheArcsSense) {
    const Point3 centre(0, 0, 0);
    // A bulge is the tangent of a quarter of the swept angle, negative for clockwise travel. A
    // quarter turn gives tan(pi / 8), about 0.414. The same two points joined clockwise sweep 270
    // degrees and give about -2.414.
    const struct {
        Point3 from, to;
        double sense, bulge;
    } cases[] = {
        {{1, 0, 0}, {0, 1, 0}, 1, std::tan(kPi / 8)},        // a quarter counter-clockwise
        {{1, 0, 0}, {0, 1, 0}, -1, -std::tan(3 * kPi / 8)},  // three quarters clockwise
        {{1, 0, 0}, {-1, 0, 0}, 1, 1.0},                     // a half circle
        {{0, 1, 0}, {1, 0, 0}, -1, -std::tan(kPi / 8)},
    };
    for (const auto& c : cases) EXPECT_NEAR(c.bulge, BulgeForArcEnd(c.from, c.to, centre, c.sense), 1e-12);
}

TEST(ExtendArcSegmentEndTest, SmallestBulgeBeyondTheMovingEnd) {
    // A quarter circle about (0, 0) from (1, 0) to (0, 1), counter-clockwise.
    const double quarter = std::tan(kPi / 8);
    // Coordinate of the points at 45 degrees to the axes on the unit circle; (-s, s) is at 135
    // degrees.
    const double s = std::sqrt(0.5);
    // Extending from 0 to 135 degrees gives a bulge of tan(135 / 4 degrees) = tan(3 pi / 16),
    // about 0.668, against 1 for the hit at 180, so the second hit wins. Moving the start back to
    // -45 degrees gives the same sweep and thus the same bulge.
    const struct {
        const char* what;
        int startMoves;
        std::vector<Point3> hits;
        int found;
        double bulge;
        Point3 end;
    } cases[] = {
        {"end moves to the nearer hit", 0, {{-1, 0, 0}, {-s, s, 0}}, 1, std::tan(3 * kPi / 16), {-s, s, 0}},
        {"hit at the moving end skipped", 0, {{0, 1, 0}, {-1, 0, 0}}, 1, 1.0, {-1, 0, 0}},
        {"start moves clockwise back", 1, {{s, -s, 0}, {0, -1, 0}}, 1, std::tan(3 * kPi / 16), {s, -s, 0}},
        {"only the moving end", 0, {{0, 1, 0}}, 0, quarter, {0, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BoundaryHit> nodes;
        // The keys are equal, so the choice can rest only on the measured bulge.
        for (const Point3& p : c.hits) nodes.push_back({nullptr, p, 0.0, kNullObjectId});
        for (std::size_t i = 0; i + 1 < nodes.size(); ++i) nodes[i].next = &nodes[i + 1];
        // Which end is fixed depends on the row, but the bulge keeps its positive sign because it
        // describes the segment from start to end.
        const Point3 fixed = c.startMoves ? Point3(0, 1, 0) : Point3(1, 0, 0);
        const Point3 moving = c.startMoves ? Point3(1, 0, 0) : Point3(0, 1, 0);
        // Both outputs begin with the old values, so the row that finds nothing also shows that
        // they are left alone.
        double bulge = quarter;
        Point3 end = moving;
        EXPECT_EQ(c.found,
                  ExtendArcSegmentEnd(fixed, moving, quarter, c.startMoves, nodes.data(), &bulge, &end));
        EXPECT_NEAR(c.bulge, bulge, 1e-12);
        EXPECT_NEAR(c.end.x, end.x, 1e-12);
        EXPECT_NEAR(c.end.y, end.y, 1e-12);
    }
}

TEST(SegmentCurveRecordTest, LinesArcsAndTheirLengths) {
    const Vector3 up(0, 0, 1);
    // A half circle above the chord from (2, 0) to (0, 0) counter-clockwise (bulge 1): centre (1, 0).
    const CurveRecord half = SegmentCurveRecord({2, 0, 5}, {0, 0, 5}, 1.0, up, 0);
    EXPECT_EQ(half.kind, kCurveRecordArc);
    EXPECT_NEAR(half.pointA.x, 1.0, 1e-12);
    EXPECT_NEAR(half.pointA.y, 0.0, 1e-12);
    EXPECT_NEAR(half.pointA.z, 5.0, 1e-12);
    // For an arc record this x is the radius: half the chord of 2.
    EXPECT_NEAR(half.pointB.x, 1.0, 1e-12);
    EXPECT_NEAR(CurveRecordLength(half), kPi, 1e-12);
    // Clockwise: the record runs counter-clockwise from the segment's end to its start.
    const CurveRecord cw = SegmentCurveRecord({1, 0, 0}, {0, 1, 0}, -std::tan(3 * kPi / 8), up, 0);
    EXPECT_EQ(cw.kind, kCurveRecordArc);
    // The bulge sweeps 270 degrees on a unit circle, so the length is three quarters of 2 pi.
    EXPECT_NEAR(CurveRecordLength(cw), 1.5 * kPi, 1e-9);
    // This point lies on the long way round and the next one in the quarter left open, so a record
    // with its ends exchanged would get both answers wrong.
    EXPECT_TRUE(CurveRecordContainsPoint({0, -1, 0}, cw));
    EXPECT_FALSE(CurveRecordContainsPoint({std::sqrt(0.5), std::sqrt(0.5), 0}, cw));
    // A 3-D segment is a line whatever its bulge; a 2-D straight one goes to world at its height.
    const CurveRecord line3 = SegmentCurveRecord({0, 0, 0}, {3, 4, 12}, 0.5, up, 1);
    EXPECT_EQ(line3.kind, kCurveRecordLine);
    // The straight distance, the root of 9 + 16 + 144; the bulge of 0.5 must add nothing to it.
    EXPECT_NEAR(CurveRecordLength(line3), 13.0, 1e-12);
    const CurveRecord line2 = SegmentCurveRecord({0, 0, 2}, {3, 4, 2}, 0.0, up, 0);
    EXPECT_EQ(line2.kind, kCurveRecordLine);
    EXPECT_NEAR(line2.pointB.z, 2.0, 1e-12);
    EXPECT_NEAR(CurveRecordLength(line2), 5.0, 1e-12);
}

TEST(SplineFitPointsTest, ClampedToTheFrameEnds) {
    const Point3 frame[] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {20, 10, 0}};
    const struct {
        // The number made is perSpan * (count - 1) + 1, whatever the degree: 4 * 3 + 1 = 13 for
        // the first row and 5 * 1 + 1 = 6 for two points.
        int count, degree, perSpan, made;
    } cases[] = {
        {4, 3, 4, 13}, {4, 2, 2, 7}, {3, 2, 1, 3}, {2, 3, 5, 6},  // two points: a straight line
    };
    for (const auto& c : cases) {
        // Packs the row into one number for the failure message, so 434 is count 4, degree 3 and 4
        // per span.
        SCOPED_TRACE(c.count * 100 + c.degree * 10 + c.perSpan);
        // The fitting call gets a bare pointer and no size, so the buffer has to be sized by the
        // matching count function beforehand.
        std::vector<Point3> out(static_cast<std::size_t>(SplineFitPointCount(c.count, c.degree, c.perSpan)));
        int made = 0;
        SplineFitPoints(frame, c.count, c.degree, c.perSpan, out.data(), &made);
        ASSERT_EQ(made, c.made);
        // The curve must start and finish on the frame's own end points, not merely near them.
        EXPECT_NEAR(out.front().x, 0.0, 1e-12);
        EXPECT_NEAR(out.back().x, frame[c.count - 1].x, 1e-12);
        EXPECT_NEAR(out.back().y, frame[c.count - 1].y, 1e-12);
    }
    // The quadratic of three points at its middle: (p0 + 2 p1 + p2) / 4.
    Point3 five[5];
    int made = 0;
    // Two steps per span over three points give 2 * 2 + 1 = 5 points, which just fill the array
    // and put index 2 at the middle.
    SplineFitPoints(frame, 3, 2, 2, five, &made);
    ASSERT_EQ(made, 5);
    // From the frame, x is (0 + 2 * 10 + 10) / 4 = 7.5 and y is (0 + 0 + 10) / 4 = 2.5.
    EXPECT_NEAR(five[2].x, 7.5, 1e-12);
    EXPECT_NEAR(five[2].y, 2.5, 1e-12);
    // Two points on a line: evenly spaced along it.
    Point3 two[6];
    SplineFitPoints(frame, 2, 3, 5, two, &made);
    // Five steps over a length of 10 are 2 apart, although the degree asked for is more than two
    // points can carry.
    EXPECT_NEAR(two[1].x, 2.0, 1e-12);
}

}  // namespace extend_boundary_test
}  // namespace drafter
