/*
 * Checks circles and arcs in space and in the plane, the ellipses and conics that circles project
 * to, and a small polynomial root finder. Helper functions build planes and lines with unit
 * vectors and place points on a circle by angle. Expected results come from hand-worked figures,
 * from a second route to the same curve, or from dense sampling. One frame rule runs through the
 * tests: AnyPerpendicular of the normal is the first axis and the normal crossed with it the
 * second, for arc angles and for view coordinates alike.
 */
#include "geometry/circle_conic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "geometry/scalar_math.h"
#include "geometry/tolerance.h"

namespace drafter {
namespace {

// The tolerance handed to the functions under test. Cases at half and at twice this distance lie
// on either side of the limit.
constexpr double kT = 1e-6;

void ExpectPoint3(const Point3& a, const Point3& b, double tol = 1e-9) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

void ExpectPoint2(const Point2& a, const Point2& b, double tol = 1e-9) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
}

// Gives the plane as the points with normal . p + d = 0, so the point (0, 0, 10) with normal Z has
// d = -10.
Plane PlaneOf(const Point3& p, const Vector3& n) {
    Plane pl;
    pl.normal = Vector3Unit(n);
    pl.d = -Vector3Dot(pl.normal, p - Point3());
    return pl;
}

Line3 LineOf(const Point3& p, const Vector3& d) {
    Line3 l;
    l.point = p;
    l.direction = Vector3Unit(d);
    return l;
}

// A point of the circle at parameter a, in an arbitrary in-plane frame.
Point3 OnCircle(const Circle3& c, double a) {
    // This is the frame that arc angles are measured in, so a matches the start and end angles of
    // an Arc3. The normal must have length 1, or y would stretch the circle.
    const Vector3 x = AnyPerpendicular(c.normal);
    const Vector3 y = Vector3Cross(c.normal, x);
    return c.centre + (c.radius * std::cos(a)) * x + (c.radius * std::sin(a)) * y;
}

double DistanceToLine(const Point3& p, const Vector3& unitDir, const Point3& q) {
    const Vector3 w = q - p;
    return Vector3Length(w - Vector3Dot(w, unitDir) * unitDir);
}

// --- Circle3 -------------------------------------------------------------------------------------------

TEST(Circle3Test, ConstructorsAndContains) {
    const Circle3 d = Circle3Default();
    EXPECT_NEAR(Vector3Length(d.normal), 1.0, 1e-15);
    const Circle3 made = MakeCircle3(Point3(1, 2, 3), Vector3(0, 0, 5), 2.0);
    ExpectPoint3(Point3() + made.normal, Point3(0, 0, 1));
    // Circle3Init keeps the normal as given, whereas MakeCircle3 above brings it to length 1.
    EXPECT_EQ(Circle3Init(Point3(), Vector3(0, 0, 5), 1.0).normal.z, 5.0);

    const Circle3 c = MakeCircle3(Point3(1, 1, 1), Vector3(0, 0, 1), 2.0);
    struct Case {
        Point3 p;
        // 1 when the point lies on the curve within t, both radially and off the plane. The disc
        // inside does not count, so the centre gives 0.
        int in;
    } cases[] = {
        {Point3(3, 1, 1), 1},             // on the circle
        {Point3(3 + 0.5 * kT, 1, 1), 1},  // radially within t
        {Point3(3 + 2 * kT, 1, 1), 0},    // radially beyond t
        {Point3(3, 1, 1 + 0.5 * kT), 1},  // off the plane within t
        {Point3(3, 1, 1 + 2 * kT), 0},    // off the plane beyond t
        {Point3(1, 1, 1), 0},             // the centre
    };
    for (const Case& k : cases) {
        EXPECT_EQ(Circle3Contains(c, k.p, kT), k.in) << k.p.x << " " << k.p.z;
    }
    const Plane pl = Circle3Plane(c);
    EXPECT_NEAR(pl.d, -1.0, 1e-15);
}

TEST(Circle3Test, NearestProjectsOntoCircleAndCentreGivesAngleZero) {
    const Circle3 c = MakeCircle3(Point3(1, 2, 3), Vector3(1, 1, 1), 2.0);
    Point3 out;
    // A point on the axis is equally far from the whole circle, so the first axis of the frame,
    // angle 0, is the fixed answer.
    Circle3Nearest(c, out, c.centre + 3.0 * c.normal, kT);
    ExpectPoint3(out, c.centre + 2.0 * AnyPerpendicular(c.normal));

    // Moved off the plane by 0.7 and outwards by 0.3 of the radius; the projection has to undo
    // both.
    const Point3 p = OnCircle(c, 1.0) + 0.7 * c.normal + 0.3 * (OnCircle(c, 1.0) - c.centre);
    Circle3Nearest(c, out, p, kT);
    ExpectPoint3(out, OnCircle(c, 1.0));
}

TEST(Circle3Test, TransformUsesRowVectorFormAndScalesRadius) {
    Matrix44 m;  // uniform scale 3, then translation (1, 2, 3) in the bottom row
    m.m[0] = m.m[5] = m.m[10] = 3.0;
    m.m[12] = 1.0;
    m.m[13] = 2.0;
    m.m[14] = 3.0;
    Circle3 c = MakeCircle3(Point3(1, 0, 0), Vector3(0, 0, 1), 2.0);
    Circle3Transform(c, m);
    // (1, 0, 0) times 3 is (3, 0, 0), and the translation makes it (4, 2, 3). The normal must not
    // stay scaled: it comes back with length 1.
    ExpectPoint3(c.centre, Point3(4, 2, 3));
    ExpectPoint3(Point3() + c.normal, Point3(0, 0, 1));
    EXPECT_DOUBLE_EQ(c.radius, 6.0);
}

TEST(Circle3Test, TangentAt) {
    const Circle3 c = MakeCircle3(Point3(0, 0, 2), Vector3(0, 0, 1), 1.0);
    Line3 tangent;
    ASSERT_EQ(Circle3TangentAt(c, Point3(1, 0, 2), tangent, kT), 1);
    ExpectPoint3(tangent.point, Point3(1, 0, 2));
    EXPECT_NEAR(std::fabs(tangent.direction.y), 1.0, 1e-12);
    EXPECT_EQ(Circle3TangentAt(c, Point3(2, 0, 2), tangent, kT), 0);
}

// A line in the circle's plane gives two, one or no points by its distance from the centre, and
// one whose distance is within t of the radius counts as a tangent. A line that crosses the plane
// meets it once, and that point counts if it is on the circle. A line parallel to the plane but
// off it gives none.
TEST(Circle3Test, IntersectLineCases) {
    const Circle3 c = MakeCircle3(Point3(1, 1, 1), Vector3(0, 0, 1), 2.0);
    struct Case {
        const char* name;
        Line3 line;
        int result;
        int count;
        Point3 p1;
    } cases[] = {
        {"perpendicular through centre", LineOf(Point3(1, 1, 5), Vector3(0, 0, 1)), 0, 0, Point3()},
        {"parallel above", LineOf(Point3(1, 1, 2), Vector3(1, 0, 0)), 0, 0, Point3()},
        {"in plane, tangent outside by t/2", LineOf(Point3(0, 3 + kT / 2, 1), Vector3(1, 0, 0)), 1, 1,
         Point3(1, 3 + kT / 2, 1)},
        {"in plane, tangent inside by t/2", LineOf(Point3(0, 3 - kT / 2, 1), Vector3(1, 0, 0)), 1, 1,
         Point3(1, 3 - kT / 2, 1)},
        {"in plane, beyond", LineOf(Point3(0, 3 + 2 * kT, 1), Vector3(1, 0, 0)), 0, 0, Point3()},
        {"perpendicular through circle point", LineOf(Point3(3, 1, -4), Vector3(0, 0, 1)), 1, 1,
         Point3(3, 1, 1)},
        {"oblique through circle point", LineOf(Point3(3, 1, 1), Vector3(1, 1, 1)), 1, 1, Point3(3, 1, 1)},
        {"oblique missing", LineOf(Point3(1, 1, 1), Vector3(1, 1, 1)), 0, 0, Point3()},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Starting at -1 shows whether the count is set to 0 on a miss as well.
        int count = -1;
        Point3 p1;
        Point3 p2;
        EXPECT_EQ(Circle3IntersectLine(c, k.line, count, p1, p2, kT), k.result);
        EXPECT_EQ(count, k.count);
        if (k.result) {
            ExpectPoint3(p1, k.p1, 1e-6);
        }
    }
    // In the plane at distance radius - 2t: two points, symmetric about the foot.
    int count = 0;
    Point3 p1;
    Point3 p2;
    // Half the chord is the root of 2^2 - (2 - 2t)^2, about sqrt(8t) = 0.0028, so a line just 2t
    // inside the circle already gives two points far more than t apart.
    ASSERT_EQ(Circle3IntersectLine(c, LineOf(Point3(0, 3 - 2 * kT, 1), Vector3(1, 0, 0)), count, p1, p2, kT),
              1);
    EXPECT_EQ(count, 2);
    EXPECT_NEAR(p1.x + p2.x, 2.0, 1e-9);
    EXPECT_GT(std::fabs(p1.x - p2.x), 0.0);
    EXPECT_TRUE(Circle3Contains(c, p1, kT));
    EXPECT_TRUE(Circle3Contains(c, p2, kT));
    // A line through the centre in the plane gives both diameter ends.
    ASSERT_EQ(Circle3IntersectLine(c, LineOf(Point3(-5, 1, 1), Vector3(1, 0, 0)), count, p1, p2, kT), 1);
    EXPECT_EQ(count, 2);
    // The point further along the line's direction comes first.
    ExpectPoint3(p1, Point3(3, 1, 1));
    ExpectPoint3(p2, Point3(-1, 1, 1));
}

// Intersections are judged as they appear along the view normal: the line's own height, 7 here,
// plays no part, and the answers are points of the circle in space.
TEST(Circle3Test, IntersectLineSeenObliqueAndEdgeOn) {
    const Plane view = PlaneOf(Point3(0, 0, 10), Vector3(0, 0, 1));  // looking along Z
    // Circle tilted 60 degrees about X: seen as an ellipse with minor radius r/2 along Y.
    const Circle3 tilted = MakeCircle3(Point3(0, 0, 0), Vector3(0, -std::sin(HalfTurn / 3), 0.5), 2.0);
    int count = 0;
    Point3 p1;
    Point3 p2;
    // The view shortens the Y radius to 2 * 0.5 = 1, so the line over x = 0 meets the ellipse at y
    // = 1 and y = -1.
    ASSERT_EQ(
        Circle3IntersectLineSeen(tilted, view, LineOf(Point3(0, -5, 7), Vector3(0, 1, 0)), count, p1, p2, kT),
        1);
    ASSERT_EQ(count, 2);
    for (const Point3& p : {p1, p2}) {
        EXPECT_TRUE(Circle3Contains(tilted, p, 1e-9));
        EXPECT_NEAR(p.x, 0.0, 1e-9);
        EXPECT_NEAR(std::fabs(p.y), 1.0, 1e-9);
    }
    // The line seen missing the ellipse.
    EXPECT_EQ(Circle3IntersectLineSeen(tilted, view, LineOf(Point3(0, 1.5, 7), Vector3(1, 0, 0)), count, p1,
                                       p2, kT),
              0);

    // Edge-on: circle in the XZ plane, line across at x = 1.
    const Circle3 edge = MakeCircle3(Point3(0, 0, 0), Vector3(0, 1, 0), 2.0);
    ASSERT_EQ(
        Circle3IntersectLineSeen(edge, view, LineOf(Point3(1, -5, 7), Vector3(0, 1, 0)), count, p1, p2, kT),
        1);
    ASSERT_EQ(count, 2);
    // Edge-on the circle looks like a segment from x = -2 to 2, and an inner x hides two points,
    // one behind the other: z is plus and minus sqrt(2^2 - 1^2).
    ExpectPoint3(p1, Point3(1, 0, -std::sqrt(3.0)));
    ExpectPoint3(p2, Point3(1, 0, std::sqrt(3.0)));
    // Edge-on, line through the diameter's end: one point.
    ASSERT_EQ(
        Circle3IntersectLineSeen(edge, view, LineOf(Point3(2, -5, 7), Vector3(0, 1, 0)), count, p1, p2, kT),
        1);
    EXPECT_EQ(count, 1);
    ExpectPoint3(p1, Point3(2, 0, 0));
    // Edge-on, line beyond the diameter.
    EXPECT_EQ(
        Circle3IntersectLineSeen(edge, view, LineOf(Point3(3, -5, 7), Vector3(0, 1, 0)), count, p1, p2, kT),
        0);
}

TEST(Circle3Test, NearestToRayMatchesBruteForce) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int trial = 0; trial < 20; ++trial) {
        const Circle3 c = MakeCircle3(Point3(u(rng), u(rng), u(rng)), Vector3(u(rng), u(rng), 1.0 + u(rng)),
                                      1.0 + 0.5 * u(rng));
        const Vector3 dir = Vector3Unit(Vector3(0.3 * u(rng), 0.3 * u(rng), -1.0));
        const Point3 p(2.0 * u(rng), 2.0 * u(rng), 5.0);
        Point3 out;
        Circle3NearestToRay(c, out, p, dir, kT);
        EXPECT_TRUE(Circle3Contains(c, out, 1e-7)) << trial;
        double best = 1e300;
        // The samples approach the true minimum from above. With a radius up to 1.5 their spacing
        // is at most 2 * pi * 1.5 / 20000, about 0.0005, and near a smooth minimum the error goes
        // with the square of that, which fits the 1e-5 allowed.
        for (int i = 0; i < 20000; ++i) {
            best = std::fmin(best, DistanceToLine(p, dir, OnCircle(c, FullTurn * i / 20000.0)));
        }
        EXPECT_NEAR(DistanceToLine(p, dir, out), best, 1e-5) << trial;
    }
    // Edge-on: the circle in the XZ plane seen along -Z from above x = 1: the upper point over x = 1.
    const Circle3 edge = MakeCircle3(Point3(0, 0, 0), Vector3(0, 1, 0), 2.0);
    Point3 out;
    Circle3NearestToRay(edge, out, Point3(1, 0.5, 9), Vector3(0, 0, -1), kT);
    EXPECT_TRUE(Circle3Contains(edge, out, 1e-9));
    EXPECT_NEAR(out.x, 1.0, 1e-9);
}

// --- Arc3 ----------------------------------------------------------------------------------------------

TEST(Arc3Test, EndPointsAndContains) {
    const Arc3 whole = Arc3Default();
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(Arc3Contains(whole, OnCircle(whole.circle, FullTurn * i / 16.0), kT), 1) << i;
    }
    const Arc3 quarter = MakeArc3(Point3(1, 2, 3), Vector3(1, 2, 2), 2.0, 0.0, QuarterTurn);
    const Vector3 x = AnyPerpendicular(quarter.circle.normal);
    const Vector3 y = Vector3Cross(quarter.circle.normal, x);
    // Angle 0 falls on x and a quarter turn on y, which fixes both the zero direction and the
    // sense of arc angles.
    ExpectPoint3(Arc3StartPoint(quarter), quarter.circle.centre + 2.0 * x);
    ExpectPoint3(Arc3EndPoint(quarter), quarter.circle.centre + 2.0 * y);

    // Start 270 and end 90 degrees: the range runs through angle 0, so 0.5 is inside, while 180
    // degrees and 2.0 radians, just past the end at 1.57, are outside.
    const Arc3 wrap = MakeArc3(Point3(), Vector3(0, 0, 1), 1.0, 3 * QuarterTurn, QuarterTurn);
    struct Case {
        double angle;
        int in;
    } cases[] = {{0.0, 1}, {0.5, 1}, {HalfTurn, 0}, {3 * QuarterTurn, 1}, {QuarterTurn, 1}, {2.0, 0}};
    for (const Case& k : cases) {
        EXPECT_EQ(Arc3Contains(wrap, OnCircle(wrap.circle, k.angle), kT), k.in) << k.angle;
    }
    // Off the circle but within t of an end point still counts.
    EXPECT_EQ(Arc3Contains(wrap, Arc3StartPoint(wrap) + Vector3(0, 0, 0.5 * kT), kT), 1);
}

TEST(Arc3Test, NearestPointFallsBackToNearerEnd) {
    const Arc3 a = MakeArc3(Point3(), Vector3(0, 0, 1), 1.0, 0.0, QuarterTurn);
    const Vector3 x = AnyPerpendicular(a.circle.normal);
    const Vector3 y = Vector3Cross(a.circle.normal, x);
    Point3 out;
    Arc3NearestPoint(a, out, Point3() + 3.0 * Vector3Unit(x + y), kT);  // inside the range
    ExpectPoint3(out, Point3() + Vector3Unit(x + y));
    // The nearest circle point lies near angle 177 degrees, off the arc, so an end is chosen by
    // distance: about 2.2 to the end point against 3.0 to the start.
    Arc3NearestPoint(a, out, Point3() - 2.0 * x + 0.1 * y, kT);  // opposite side, nearer the end
    ExpectPoint3(out, Arc3EndPoint(a));
    Arc3NearestPoint(a, out, Point3() - 2.0 * y + 0.1 * x, kT);  // nearer the start
    ExpectPoint3(out, Arc3StartPoint(a));
}

TEST(Arc3Test, PointNearRaySnapsAndFallsBack) {
    const Arc3 a = MakeArc3(Point3(), Vector3(0, 0, 1), 1.0, 0.0, QuarterTurn);
    const Point3 s = Arc3StartPoint(a);
    const Point3 e = Arc3EndPoint(a);
    const Vector3 down(0, 0, -1);
    Point3 out;
    const Point3 mid = OnCircle(a.circle, QuarterTurn / 2);
    // The ray starts 5 above the point and runs straight down through it. At 45 degrees both ends
    // are much further off than 1e-3, so no snapping takes place.
    Arc3PointNearRay(a, out, mid + Vector3(0, 0, 5), down, 1e-3);
    ExpectPoint3(out, mid, 1e-7);
    const Point3 nearStart = OnCircle(a.circle, 1e-4);
    // The ray passes 1e-4 from the start, inside the tolerance of 1e-2, and the answer must be the
    // end point itself: ExpectPoint3 allows 1e-9 here.
    Arc3PointNearRay(a, out, nearStart + Vector3(0, 0, 5), down, 1e-2);
    ExpectPoint3(out, s);
    const Point3 nearEnd = OnCircle(a.circle, QuarterTurn - 1e-4);
    Arc3PointNearRay(a, out, nearEnd + Vector3(0, 0, 5), down, 1e-2);
    ExpectPoint3(out, e);
    // The nearest circle point lies outside the arc: the end nearer the ray.
    Arc3PointNearRay(a, out, OnCircle(a.circle, QuarterTurn + 1.0) + Vector3(0, 0, 5), down, 1e-3);
    ExpectPoint3(out, e);
}

// --- Circle2 and Arc2 ----------------------------------------------------------------------------------

TEST(Circle2Test, IntersectLineSegmentAndTangent) {
    const Circle2 c = Circle2Init(Point2(0, 0), 1.0);
    ParametricLine2 l;
    l.point = Point2(-3, 0);
    l.direction = Vector2(1, 0);
    int count = 0;
    Point2 q1;
    Point2 q2;
    ASSERT_EQ(Circle2IntersectLine(c, l, count, q1, q2, kT), 1);
    EXPECT_EQ(count, 2);
    ExpectPoint2(q1, Point2(1, 0));
    ExpectPoint2(q2, Point2(-1, 0));

    struct Case {
        const char* name;
        Segment2 seg;
        int result;
        int count;
        // When one crossing lies on the segment it is returned in q1, whichever of the two it is:
        // from (-3, 0) to (0, 0) the crossing at (1, 0) is dropped and (-1, 0) moves up.
        Point2 q1;
    } cases[] = {
        {"ends inside", {Point2(0, 0), Point2(3, 0)}, 1, 1, Point2(1, 0)},
        {"starts inside, only the second crossing", {Point2(-3, 0), Point2(0, 0)}, 1, 1, Point2(-1, 0)},
        {"crosses twice", {Point2(-3, 0), Point2(3, 0)}, 1, 2, Point2(1, 0)},
        {"wholly inside", {Point2(-0.5, 0), Point2(0.5, 0)}, 0, 0, Point2()},
        {"line misses", {Point2(-3, 2), Point2(3, 2)}, 0, 0, Point2()},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        count = -1;
        EXPECT_EQ(Circle2IntersectSegment(c, k.seg, count, q1, q2, kT), k.result);
        EXPECT_EQ(count, k.count);
        if (k.result) {
            ExpectPoint2(q1, k.q1);
        }
    }

    ParametricLine2 tangent;
    ASSERT_EQ(Circle2TangentAt(c, Point2(0, 1), tangent, kT), 1);
    ExpectPoint2(tangent.point, Point2(0, 1));
    EXPECT_NEAR(std::fabs(tangent.direction.x), 1.0, 1e-15);
    EXPECT_EQ(Circle2TangentAt(c, Point2(0, 2), tangent, kT), 0);
    EXPECT_EQ(Circle2ContainsPoint(c, Point2(0, 1 + kT / 2), kT), 1);
}

TEST(Arc2Test, FromPointsSideAndDirection) {
    // A negative last argument puts the centre to the left of the way from p to q. The radius is
    // the distance from (1, 1) to either point, sqrt(1 + 1), and q seen from the centre is (1,
    // -1), at 7/4 of a half turn.
    const Arc2 left = Arc2FromPoints(Point2(0, 0), Point2(2, 0), -1.0);
    ExpectPoint2(Arc2GetCentre(left), Point2(1, 1));
    EXPECT_NEAR(Arc2GetRad(left), std::sqrt(2.0), 1e-15);
    EXPECT_NEAR(Arc2GetStart(left), 7 * HalfTurn / 4, 1e-12);  // starts at q
    EXPECT_NEAR(Arc2GetEnd(left), 5 * HalfTurn / 4, 1e-12);
    const Arc2 right = Arc2FromPoints(Point2(0, 0), Point2(2, 0), 1.0);
    ExpectPoint2(Arc2GetCentre(right), Point2(1, -1));
    EXPECT_NEAR(Arc2GetStart(right), 3 * HalfTurn / 4, 1e-12);  // starts at p
    EXPECT_NEAR(Arc2GetEnd(right), HalfTurn / 4, 1e-12);
}

// --- Ellipse2 ------------------------------------------------------------------------------------------

TEST(EllipseTest, FromCircleAndMatrix) {
    const Plane view = PlaneOf(Point3(0, 0, 4), Vector3(0, 0, 1));
    // The normal points away from the view's normal, and that sign must not show up in the radii.
    const Circle3 flat = MakeCircle3(Point3(1, 2, 0), Vector3(0, 0, -1), 2.0);
    Ellipse2 e = EllipseFromCircle(flat, view);
    EXPECT_DOUBLE_EQ(e.minor, 2.0);
    EXPECT_DOUBLE_EQ(e.major, 2.0);

    const Circle3 tilted = MakeCircle3(Point3(1, 2, 0), Vector3(0, -std::sin(HalfTurn / 3), 0.5), 2.0);
    e = EllipseFromCircle(tilted, view);
    // The minor radius is the radius times the cosine between the two normals, 2 * 0.5.
    EXPECT_NEAR(e.minor, 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(e.major, 2.0);
    for (int i = 0; i < 12; ++i) {  // projected circle points lie on the ellipse
        const Point3 p = OnCircle(tilted, FullTurn * i / 12.0);
        const Vector3 x = AnyPerpendicular(view.normal);
        const Vector3 y = Vector3Cross(view.normal, x);
        const Point2 uv(Vector3Dot(x, p - Point3()), Vector3Dot(y, p - Point3()));
        EXPECT_EQ(EllipseContainsPoint(e, uv, 1e-9), 1) << i;
    }

    // Points are columns here: the first column is the minor axis, the second the major axis and
    // the third the centre, unlike the row form used with Matrix44 above.
    const Matrix33 m = EllipseToMatrix33(e);
    const Vector2 minorDir = EllipseMinorDirection(e);
    // (1, 0) of the unit circle goes to the minor vertex, (0, 1) to the major vertex.
    ExpectPoint2(Point2(m.m[0] + m.m[2], m.m[3] + m.m[5]), e.centre + e.minor * minorDir);
    ExpectPoint2(Point2(m.m[1] + m.m[2], m.m[4] + m.m[5]), e.centre + e.major * e.direction);
}

TEST(EllipseTest, NearestPointNormalPassesThroughPoint) {
    Ellipse2 e;
    e.centre = Point2(1, -1);
    e.direction = Vector2(std::cos(0.4), std::sin(0.4));
    e.major = 3.0;
    e.minor = 1.0;
    // a and b are the half axes as vectors, so centre + s * a + t * b lies on the curve when s^2 +
    // t^2 = 1.
    const Vector2 a = e.major * e.direction;
    const Vector2 b = e.minor * EllipseMinorDirection(e);
    Point2 out;
    // On the major axis line outside: the major vertex on that side (both sides).
    EllipseNearestPoint(e, out, e.centre + 2.0 * a, kT);
    ExpectPoint2(out, e.centre + a);
    EllipseNearestPoint(e, out, e.centre - 2.0 * a, kT);
    ExpectPoint2(out, e.centre - a);
    EllipseNearestPoint(e, out, e.centre - 3.0 * b, kT);
    ExpectPoint2(out, e.centre - b);
    // A point on the curve is its own answer.
    const Point2 on = e.centre + std::cos(1.0) * a + std::sin(1.0) * b;
    EllipseNearestPoint(e, out, on, kT);
    ExpectPoint2(out, on);
    // General points on both sides of the minor axis: the answer matches dense sampling.
    const Point2 probes[] = {e.centre + 1.5 * a + 2.0 * b, e.centre - 1.2 * a + 1.7 * b,
                             e.centre - 0.8 * a - 2.5 * b, e.centre + 0.3 * a - 1.5 * b,
                             // inside, where several normals pass through the point
                             e.centre - 0.3 * a - 0.1 * b, e.centre + 0.2 * a + 0.3 * b,
                             e.centre - 0.5 * a + 0.05 * b};
    for (const Point2& p : probes) {
        // Inside the ellipse more than one normal can pass through p, and the foot of a far one is
        // on the curve too. The distance check against the samples tells the nearest from the
        // others.
        EllipseNearestPoint(e, out, p, kT);
        EXPECT_EQ(EllipseContainsPoint(e, out, 1e-7), 1);
        double best = 1e300;
        for (int i = 0; i < 200000; ++i) {
            const double th = FullTurn * i / 200000.0;
            best = std::fmin(best, Point2DistanceTo(p, e.centre + std::cos(th) * a + std::sin(th) * b));
        }
        EXPECT_NEAR(Point2DistanceTo(p, out), best, 1e-7) << p.x << "," << p.y;
    }
}

// --- Conic2 --------------------------------------------------------------------------------------------

TEST(ConicTest, EvaluationAndMatrixRoundTrip) {
    // The members are the factors of x^2, xy, y^2, x, y and 1, in that order.
    const Conic2 q{1, 2, 3, 4, 5, 6};
    const Point2 p(2, -1);
    EXPECT_DOUBLE_EQ(ConicValue(q, p), 4 - 4 + 3 + 8 - 5 + 6);
    const Vector2 g = ConicGrad(q, p);
    EXPECT_DOUBLE_EQ(g.x, 2 * 2 + 2 * -1 + 4);
    EXPECT_DOUBLE_EQ(g.y, 2 * 2 + 6 * -1 + 5);
    const Vector2 d(1, 1);
    EXPECT_DOUBLE_EQ(ConicQuadratic(q, d), 6.0);
    // value (p + u d) = Quadratic u^2 + 2 Mixed u + value (p)
    const double u = 0.7;
    // ConicMixed is half the slope along d: the gradient (6, 3) dotted with (1, 1) is 9, so Mixed
    // is 4.5. With u = 0.7 both sides come to 2.94 + 6.3 + 12 = 21.24.
    EXPECT_NEAR(ConicValue(q, p + u * d),
                ConicQuadratic(q, d) * u * u + 2 * ConicMixed(q, p, d) * u + ConicValue(q, p), 1e-12);
    const Conic2 back = ConicFromMatrix33(ConicToMatrix33(q));
    EXPECT_EQ(back.A, 1);
    EXPECT_EQ(back.B, 2);
    EXPECT_EQ(back.C, 3);
    EXPECT_EQ(back.D, 4);
    EXPECT_EQ(back.E, 5);
    EXPECT_EQ(back.F, 6);
    Conic2 copy;
    ConicAssign(copy, q);
    EXPECT_EQ(copy.E, 5);
}

TEST(ConicTest, IntersectLineOrderTangentAndDegenerate) {
    const Conic2 unit = ConicFromCircle2Transformed(Circle2Init(Point2(0, 0), 1.0), Matrix33());
    int count = 0;
    Point2 q1;
    Point2 q2;
    ParametricLine2 xAxis;
    ASSERT_EQ(ConicIntersectLine(unit, xAxis, count, q1, q2, kT), 1);
    EXPECT_EQ(count, 2);
    // The order is the reverse of the circle functions: the point with the smaller x comes first.
    ExpectPoint2(q1, Point2(-1, 0));
    ExpectPoint2(q2, Point2(1, 0));

    ParametricLine2 tangent;
    tangent.point = Point2(0, 1);
    ASSERT_EQ(ConicIntersectLine(unit, tangent, count, q1, q2, kT), 1);
    EXPECT_EQ(count, 1);
    ExpectPoint2(q1, Point2(0, 1));

    ParametricLine2 miss;
    miss.point = Point2(0, 2);
    EXPECT_EQ(ConicIntersectLine(unit, miss, count, q1, q2, kT), 0);
    EXPECT_EQ(count, 0);

    // Hyperbola xy = 1 along its asymptote direction: no finite pair, answered as none.
    const Conic2 hyperbola{0, 1, 0, 0, 0, -1};
    ParametricLine2 along;
    along.point = Point2(0, 1);
    // Along y = 1 the conic x * y - 1 has no quadratic term, and the function reports that case as
    // a miss.
    EXPECT_EQ(ConicIntersectLine(hyperbola, along, count, q1, q2, kT), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ConicOnCurve(hyperbola, Point2(2, 0.5), kT), 1);
    EXPECT_EQ(ConicOnCurve(hyperbola, Point2(2, 0.6), kT), 0);
}

TEST(ConicTest, ProjectedCirclePointsLieOnConic) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int trial = 0; trial < 20; ++trial) {
        const Circle3 c =
            MakeCircle3(Point3(3 * u(rng), 3 * u(rng), 3 * u(rng)),
                        Vector3(u(rng), u(rng), 0.2 + std::fabs(u(rng))), 0.5 + std::fabs(u(rng)));
        const Plane view = PlaneOf(Point3(u(rng), u(rng), 8.0), Vector3(0.3 * u(rng), 0.3 * u(rng), 1.0));
        const Conic2 q = ConicFromCircle(c, view);
        const Vector3 x = AnyPerpendicular(view.normal);
        const Vector3 y = Vector3Cross(view.normal, x);
        for (int i = 0; i < 8; ++i) {
            const Point3 p = OnCircle(c, FullTurn * i / 8.0);
            const Point2 uv(Vector3Dot(x, p - Point3()), Vector3Dot(y, p - Point3()));
            EXPECT_EQ(ConicOnCurve(q, uv, 1e-9), 1) << trial << " " << i;
        }
        // The ellipse of the same projection gives the same curve.
        const Conic2 qe = ConicFromEllipse(EllipseFromCircle(c, view));
        const Point3 p = OnCircle(c, 0.3);
        EXPECT_EQ(ConicOnCurve(qe, Point2(Vector3Dot(x, p - Point3()), Vector3Dot(y, p - Point3())), 1e-9),
                  1);
    }
}

// --- Polynomial ----------------------------------------------------------------------------------------

TEST(PolynomialTest, InitReverseNegate) {
    Polynomial p;
    ASSERT_EQ(PolynomialInit(p, 3), 1);
    EXPECT_EQ(p.degree, 3);
    EXPECT_EQ(p.c[3], 1.0);
    EXPECT_EQ(p.c[0], 0.0);
    EXPECT_EQ(PolynomialInit(p, PolynomialMaxDegree + 1), 0);
    EXPECT_EQ(PolynomialInit(p, -1), 0);

    struct Case {
        int degree;
        // Coefficients by rising power, c[i] for x^i.
        double c[3];
        int wantDegree;
        double want[3];
    } cases[] = {
        {2, {2, 0, 0}, 0, {2, 0, 0}},  // 2 + 0x + 0x^2 -> 2
        {1, {0, 0, 0}, 0, {0, 0, 0}},  // 0x -> 0
        {2, {1, 2, 3}, 2, {3, 2, 1}},  // plain reversal
        {2, {0, 2, 3}, 1, {3, 2, 0}},  // zero constant term lowers the degree
    };
    for (const Case& k : cases) {
        Polynomial q;
        q.degree = k.degree;
        for (int i = 0; i <= k.degree; ++i) {
            q.c[i] = k.c[i];
        }
        // Zero leading coefficients are dropped before the reversal, or 2 + 0x + 0x^2 would become
        // 2x^2. They are dropped after it too: 2x + 3x^2 reverses to 3 + 2x with degree 1.
        PolynomialReverse(q);
        EXPECT_EQ(q.degree, k.wantDegree);
        for (int i = 0; i <= q.degree; ++i) {
            EXPECT_EQ(q.c[i], k.want[i]) << i;
        }
    }

    Polynomial r;
    r.degree = 3;
    r.c[0] = 1;
    r.c[1] = 2;
    r.c[2] = 3;
    r.c[3] = 4;
    PolynomialNegateOdd(r);
    // Negating the odd terms gives the polynomial at -x: r(-2) = 1 - 4 + 12 - 32 = -23.
    EXPECT_EQ(PolynomialValue(r, 2.0, nullptr), 1 - 4 + 12 - 32);
}

TEST(PolynomialTest, NewtonRoot) {
    Polynomial p;  // x^2 - 0.25
    PolynomialInit(p, 2);
    p.c[0] = -0.25;
    double root = 0;
    // Both 0.5 and -0.5 lie in the interval, and the answer is the one reached from the lower end.
    // At -1 the value is 0.75 and the slope -2, so a Newton step goes to -0.625, towards -0.5.
    ASSERT_EQ(PolynomialNewtonRoot(p, root, -1.0, 1.0, 1e-12), 1);
    EXPECT_NEAR(root, -0.5, 1e-10);
    // -(x - 0.5)(x + 1.5): the tangent at lo points away from the interval, so the root comes from hi.
    Polynomial fromHi;
    PolynomialInit(fromHi, 2);
    fromHi.c[2] = -1;
    fromHi.c[1] = -1;
    fromHi.c[0] = 0.75;
    // At -1 the value is 0.75 and the slope 1, so the step leads to -1.75. At 1 they are -1.25 and
    // -3, and the step leads to about 0.58, on the way to 0.5.
    ASSERT_EQ(PolynomialNewtonRoot(fromHi, root, -1.0, 1.0, 1e-12), 1);
    EXPECT_NEAR(root, 0.5, 1e-10);
    Polynomial lin;  // 2x - 1.5: root 0.75
    PolynomialInit(lin, 1);
    lin.c[1] = 2;
    lin.c[0] = -1.5;
    // For a straight line one Newton step lands on the root: -1 + 3.5 / 2 = 0.75.
    ASSERT_EQ(PolynomialNewtonRoot(lin, root, -1.0, 1.0, 1e-12), 1);
    EXPECT_NEAR(root, 0.75, 1e-12);
    // No root in the interval.
    Polynomial none;  // x^2 + 1
    PolynomialInit(none, 2);
    none.c[0] = 1;
    EXPECT_EQ(PolynomialNewtonRoot(none, root, -1.0, 1.0, 1e-12), 0);
    Polynomial outside;  // x - 3
    PolynomialInit(outside, 1);
    outside.c[0] = -3;
    // The root 3 exists but lies beyond the upper end, which counts as none.
    EXPECT_EQ(PolynomialNewtonRoot(outside, root, -1.0, 1.0, 1e-12), 0);
}

}  // namespace
}  // namespace drafter
