// Tests of the entity geometry helpers, the linear-geometry routines of the line file and the command
// layer's segment services they stand on.
#include <gtest/gtest.h>

#include <cmath>

#include "commands/display/segment_services.h"
#include "entities/geometry_helpers.h"
#include "entities/line.h"
#include "geometry/tolerance.h"
#include "geometry/transform34.h"
#include "tests/entities/expect_point.h"

namespace drafter {
namespace entity_geometry_test {

using entity_test_points::ExpectPoint;

class SegmentServicesOn : public testing::Test {
protected:
    void SetUp() override { SegmentServicesInstall(); }
    void TearDown() override { EntitySegmentServicesSet(nullptr, nullptr); }
};

using EntityLinearIntersect = SegmentServicesOn;
using EntitySegmentServices = SegmentServicesOn;

// Line A runs from (0, 0) to (2, 0); B is a vertical line at x. Each row: B's two points, and the
// expected answer of the nine pair kinds (1..9).
TEST_F(EntityLinearIntersect, PairKindsAgainstCrossingsInsideAndOutsideEachSegment) {
    struct Case {
        const char* name;
        Point3 b0;
        Point3 b1;
        int expected[9];
    };
    const Point3 a0(0, 0, 0);
    const Point3 a1(2, 0, 0);
    const Case cases[] = {
        {"inside both", {1, -1, 0}, {1, 1, 0}, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
        // The crossing (1, 0) lies behind B's start and off its segment.
        {"behind B", {1, 1, 0}, {1, 3, 0}, {0, 0, 1, 0, 0, 1, 0, 0, 1}},
        // The crossing (3, 0) lies beyond A's end: on A's ray, inside B.
        {"beyond A's end", {3, -1, 0}, {3, 1, 0}, {0, 0, 0, 1, 1, 1, 1, 1, 1}},
        // The crossing (-1, 0) lies behind A's start.
        {"behind A", {-1, -1, 0}, {-1, 1, 0}, {0, 0, 0, 0, 0, 0, 1, 1, 1}},
        // Beyond A's end and behind B's start.
        {"beyond A, behind B", {3, 1, 0}, {3, 2, 0}, {0, 0, 0, 0, 0, 1, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        for (int kind = 1; kind <= 9; ++kind) {
            Point3 at;
            EXPECT_EQ(c.expected[kind - 1], LinearIntersect(&at, a0, a1, c.b0, c.b1, kind))
                << c.name << ", kind " << kind;
        }
        Point3 at;
        ASSERT_EQ(1, LinearIntersect(&at, a0, a1, c.b0, c.b1, 9));
        ExpectPoint(Point3(c.b0.x, 0, 0), at);
    }
    // A kind outside 1..9 is two lines.
    Point3 at;
    EXPECT_EQ(1, LinearIntersect(&at, a0, a1, Point3(-1, -1, 0), Point3(-1, 1, 0), 42));
}

TEST_F(EntityLinearIntersect, APointJustBehindARaysOriginCountsAsOnTheRay) {
    const Point3 a0(0, 0, 0);
    const Point3 a1(2, 0, 0);
    Point3 at;
    // Rounding puts the crossing 1e-14 behind the origin: near0 keeps it on the ray.
    EXPECT_EQ(1, LinearIntersect(&at, a0, a1, Point3(-1e-14, -1, 0), Point3(-1e-14, 1, 0),
                                 LinearPairKind(kLinearRay, kLinearLine)));
    EXPECT_EQ(0, LinearIntersect(&at, a0, a1, Point3(-1e-3, -1, 0), Point3(-1e-3, 1, 0),
                                 LinearPairKind(kLinearRay, kLinearLine)));
    // The second line's origin the same way.
    EXPECT_EQ(1, LinearIntersect(&at, Point3(-1, 1e-14, 0), Point3(1, 1e-14, 0), Point3(0, 0, 0),
                                 Point3(0, 5, 0), LinearPairKind(kLinearLine, kLinearRay)));
}

TEST_F(EntityLinearIntersect, ParallelAndSkewLinesDoNotMeet) {
    Point3 at;
    EXPECT_EQ(0, LinearIntersect(&at, Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0), Point3(1, 1, 0), 9));
    EXPECT_EQ(0,
              LinearIntersect(&at, Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, -1, 1), Point3(0, 1, 1), 9));
}

TEST_F(EntityLinearIntersect, ProjectedLinesMeetInThePlaneWhenTheLinesAreSkew) {
    const Plane xy = PlaneFromPointNormal(Point3(0, 0, 0), Vector3(0, 0, 1));
    Point3 at;
    ASSERT_EQ(1, LinearIntersectProjected(&at, Point3(0, 0, 0), Point3(2, 0, 0), Point3(1, -1, 5),
                                          Point3(1, 1, 5), 1, xy));
    ExpectPoint(Point3(1, 0, 0), at);
    // Seen along z the crossing lies beyond the second segment.
    EXPECT_EQ(0, LinearIntersectProjected(&at, Point3(0, 0, 0), Point3(2, 0, 0), Point3(1, 1, 5),
                                          Point3(1, 3, 5), 1, xy));
    // Lines that meet unprojected answer at once.
    ASSERT_EQ(1, LinearIntersectProjected(&at, Point3(0, 0, 3), Point3(2, 0, 3), Point3(1, -1, 3),
                                          Point3(1, 1, 3), 1, xy));
    ExpectPoint(Point3(1, 0, 3), at);
}

TEST(EntityLinearIntersectWithoutServices, NothingMeetsWithoutTheCommandLayer) {
    Point3 at;
    EXPECT_EQ(0,
              LinearIntersect(&at, Point3(0, 0, 0), Point3(2, 0, 0), Point3(1, -1, 0), Point3(1, 1, 0), 1));
}

TEST_F(EntitySegmentServices, SegmentFlagKeepsTheMeetingPointOnBothSegments) {
    Point3 at;
    EXPECT_EQ(
        1, SegmentsIntersect3D(Point3(0, 0, 0), Point3(2, 0, 0), Point3(3, -1, 0), Point3(3, 1, 0), 0, &at));
    ExpectPoint(Point3(3, 0, 0), at);
    EXPECT_EQ(
        0, SegmentsIntersect3D(Point3(0, 0, 0), Point3(2, 0, 0), Point3(3, -1, 0), Point3(3, 1, 0), 1, &at));
    EXPECT_EQ(
        0, SegmentsIntersect3D(Point3(0, 0, 0), Point3(0, 0, 0), Point3(3, -1, 0), Point3(3, 1, 0), 0, &at));
    EXPECT_EQ(1, SegmentPointInBoxTol(Point3(2.05, 1, 0), Point3(2, 0, 0), Point3(0, 2, 0), 0.1));
    EXPECT_EQ(0, SegmentPointInBoxTol(Point3(2.2, 1, 0), Point3(2, 0, 0), Point3(0, 2, 0), 0.1));
}

TEST(EntityLineClosestPoint, RayClampsAtItsOriginAndAZeroDirectionIsRefused) {
    Point3 out(9, 9, 9);
    EXPECT_EQ(3, LineClosestPoint(Point3(1, 1, 0), Point3(0, 0, 0), Vector3(0, 0, 0), &out, 1));
    ExpectPoint(Point3(9, 9, 9), out);
    ASSERT_EQ(0, LineClosestPoint(Point3(-3, 1, 0), Point3(0, 0, 0), Vector3(2, 0, 0), &out, 0));
    ExpectPoint(Point3(0, 0, 0), out);
    ASSERT_EQ(0, LineClosestPoint(Point3(-3, 1, 0), Point3(0, 0, 0), Vector3(2, 0, 0), &out, 1));
    ExpectPoint(Point3(-3, 0, 0), out);
    ASSERT_EQ(0, LineClosestPoint(Point3(5, 1, 0), Point3(0, 0, 0), Vector3(2, 0, 0), &out, 0));
    ExpectPoint(Point3(5, 0, 0), out);
}

TEST(EntityAngleWithinSweep, WrappingSweepAndPlainSweep) {
    const Point3 c(1, 1, 0);
    const Vector3 z(0, 0, 1);
    auto at = [&](double angle) { return Point3(c.x + std::cos(angle), c.y + std::sin(angle), 0); };
    EXPECT_EQ(1, AngleWithinSweep(at(6.0), c, z, 5.5, 0.5));
    EXPECT_EQ(1, AngleWithinSweep(at(0.2), c, z, 5.5, 0.5));
    EXPECT_EQ(0, AngleWithinSweep(at(3.0), c, z, 5.5, 0.5));
    EXPECT_EQ(1, AngleWithinSweep(at(3.0), c, z, 0.5, 5.5));
    EXPECT_EQ(0, AngleWithinSweep(at(6.0), c, z, 0.5, 5.5));
    // The angles are not reduced: a sweep from -1 to 1 does not take 6.0 (about -0.28).
    EXPECT_EQ(0, AngleWithinSweep(at(6.0), c, z, -1.0, 1.0));
    // About (0, 0, -1) the x axis is mirrored: world angle pi/2 - 0.1 lies at local pi/2 + 0.1.
    EXPECT_EQ(1, AngleWithinSweep(at(QuarterTurn - 0.1), c, Vector3(0, 0, -1), QuarterTurn, HalfTurn));
}

TEST(EntityBoxes, GrowUnionAndTransform) {
    Point3 box[2];
    EntityBoxSetEmpty(box);
    EntityBoxGrow(1, 2, 3, box);
    ExpectPoint(Point3(1, 2, 3), box[0]);
    ExpectPoint(Point3(1, 2, 3), box[1]);
    EntityBoxUnion(-1, 5, 3, 0, 6, 4, box);
    ExpectPoint(Point3(-1, 2, 3), box[0]);
    ExpectPoint(Point3(1, 6, 4), box[1]);
    // A quarter turn about z, then a move by (10, 0, 0).
    Point3 turned[2] = {Point3(0, 0, 0), Point3(2, 1, 1)};
    Transform34 t;
    const Vector3 x(0, 1, 0);
    const Vector3 y(-1, 0, 0);
    const Vector3 zAxis(0, 0, 1);
    const Point3 origin(10, 0, 0);
    TransformFromColumns(&t, &x, &y, &zAxis, &origin);
    BoxTransform(t, turned);
    ExpectPoint(Point3(9, 0, 0), turned[0]);
    ExpectPoint(Point3(10, 2, 1), turned[1]);
}

TEST(EntityObjectToWorldTest, DefaultNormalKeepsThePointAndTheOppositeNormalMirrorsX) {
    Point3 p(1, 2, 3);
    EntityObjectToWorld(Vector3(0, 0, 1), &p);
    ExpectPoint(Point3(1, 2, 3), p);
    EntityObjectToWorld(Vector3(0, 0, -1), &p);
    ExpectPoint(Point3(-1, 2, -3), p);
    // The normal (1, 0, 0): object x is world y, object z is world x.
    Point3 q(1, 0, 5);
    EntityObjectToWorld(Vector3(1, 0, 0), &q);
    ExpectPoint(Point3(5, 1, 0), q);
}

TEST(EntityArcPointAtAngle, PointsOfTheCircleInWorld) {
    ExpectPoint(Point3(1, 3, 0), ArcPointAtAngle(Point3(1, 1, 0), Vector3(0, 0, 1), 2, QuarterTurn));
    ExpectPoint(Point3(-1, 1, 0), ArcPointAtAngle(Point3(1, 1, 0), Vector3(0, 0, 1), 2, HalfTurn));
    // About (0, 0, -1) angle 0 points along world -x.
    ExpectPoint(Point3(-2, 0, 0), ArcPointAtAngle(Point3(0, 0, 0), Vector3(0, 0, -1), 2, 0));
}

TEST(EntityAngleSide, ZeroNearTheAxisPositiveBelowAHalfTurn) {
    struct Case {
        double angle;
        int side;
    };
    const Case cases[] = {{0.0, 0}, {1e-12, 0}, {HalfTurn, 0}, {1.0, 1}, {3.0, 1}, {4.0, -1}, {-1.0, -1}};
    for (const Case& c : cases) EXPECT_EQ(c.side, AngleSide(c.angle)) << c.angle;
}

TEST(EntityLinePairKind, IntersectionKindsMapToPairKinds) {
    EXPECT_EQ(1, LinePairKindForIntersect(0));
    EXPECT_EQ(7, LinePairKindForIntersect(1));
    EXPECT_EQ(3, LinePairKindForIntersect(2));
    EXPECT_EQ(9, LinePairKindForIntersect(3));
    EXPECT_EQ(9, LinePairKindForIntersect(-4));
}

int CountingNotify() {
    static int calls = 0;
    return ++calls;
}

TEST(EntityCurrentObjectNotify, AnswersZeroWithoutAHookAndTheHooksResultWithOne) {
    EXPECT_EQ(0, CurrentObjectNotify());
    const CurrentObjectNotifyHook previous = CurrentObjectNotifyHookSet(&CountingNotify);
    EXPECT_EQ(1, CurrentObjectNotify());
    EXPECT_EQ(2, CurrentObjectNotify());
    EXPECT_EQ(&CountingNotify, CurrentObjectNotifyHookSet(previous));
    EXPECT_EQ(0, CurrentObjectNotify());
}

}  // namespace entity_geometry_test
}  // namespace drafter
