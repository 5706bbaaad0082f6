// Lines, segments and planes: the plane frame and its matrices, intersections and their parallel limits,
// nearest points on segments (ends, feet, short segments), the strict end tests of containment, problems
// seen along a direction, and the plane records of plain doubles.
#include "geometry/line_plane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace drafter {
namespace {

// Checks the plane, line and segment functions on small inputs whose answers can be worked by
// hand, and tests identities on pseudo-random planes drawn from fixed seeds. The tests share no
// state: each builds its own inputs and compares through ExpectPoint, ExpectVector or the gtest
// macros. In several miss cases the output is first filled with a marker such as (9, 9, 9), so
// that a write on failure shows up. Return codes are part of what is checked, and they differ
// between the Plane and PlaneRecord functions. kEps is an absolute tolerance, suited to
// coordinates of about ten units.
constexpr double kEps = 1e-9;

// The three checks are non-fatal, so one failure still reports the other coordinates; the test
// then runs on with whatever it got.
void ExpectPoint(const Point3& want, const Point3& got, const char* what = "") {
    EXPECT_NEAR(want.x, got.x, kEps) << what;
    EXPECT_NEAR(want.y, got.y, kEps) << what;
    EXPECT_NEAR(want.z, got.z, kEps) << what;
}

// Compares component by component, so a vector of the right line but opposite sign fails. Tests
// that leave the sign open use std::fabs instead.
void ExpectVector(const Vector3& want, const Vector3& got, const char* what = "") {
    EXPECT_NEAR(want.x, got.x, kEps) << what;
    EXPECT_NEAR(want.y, got.y, kEps) << what;
    EXPECT_NEAR(want.z, got.z, kEps) << what;
}

// Advances the caller's generator by six draws. The order in which the arguments are evaluated is
// not fixed by the language, so one seed can give different planes on different compilers; tests
// must rely on properties that hold for any plane, not on particular values.
Plane RandomPlane(std::mt19937& rng) {
    std::uniform_real_distribution<double> u(-10.0, 10.0);
    return PlaneFromPointNormal(Point3(u(rng), u(rng), u(rng)), Vector3(u(rng), u(rng), u(rng)));
}

// --- Plane -----------------------------------------------------------------------------------------------

TEST(PlaneTest, ConstructorsNormaliseAndDefaultIsXyPlane) {
    const Plane def = PlaneDefault();
    ExpectVector(Vector3(0, 0, 1), def.normal);
    EXPECT_EQ(0.0, def.d);

    // A plane is normal . p + d = 0, and the whole equation is scaled: 2z - 4 = 0 divided by the
    // normal's length 2 becomes z - 2 = 0, so d is -2 and not -4.
    const Plane z2 = PlaneFromCoefficients(0, 0, 2, -4);
    ExpectVector(Vector3(0, 0, 1), z2.normal);
    EXPECT_DOUBLE_EQ(-2.0, z2.d);

    // d follows from the unit normal, not the given one: -(0 * 1 + 0 * 2 + 1 * 3) = -3. Using (0,
    // 0, 5) unscaled would give -15.
    const Plane p = PlaneFromPointNormal(Point3(1, 2, 3), Vector3(0, 0, 5));
    ExpectVector(Vector3(0, 0, 1), p.normal);
    EXPECT_DOUBLE_EQ(-3.0, p.d);
    double a, b, c, d;
    PlaneGetCoefficients(p, &a, &b, &c, &d);
    EXPECT_EQ(1.0, c);
    EXPECT_EQ(-3.0, d);
}

TEST(PlaneTest, DistanceFootProjectionAndContainment) {
    const Plane z2 = PlaneFromCoefficients(0, 0, 1, -2);
    const Point3 p(1, 1, 5);
    // The height of p above z = 2 is 5 - 2 = 3, which the tolerances 3.0 and 2.999 below then
    // bracket.
    EXPECT_DOUBLE_EQ(3.0, PlaneDistanceTo(z2, p));
    ExpectPoint(Point3(1, 1, 2), PlaneFootOfPoint(z2, p), "foot");
    ExpectPoint(Point3(1, 1, 2), PlaneProjectPoint(p, z2), "projection");
    ExpectPoint(Point3(0, 0, 2), PlaneNearestToOrigin(z2), "nearest to origin");
    EXPECT_EQ(1, PlaneContainsPoint(z2, p, 3.0));  // inclusive
    EXPECT_EQ(0, PlaneContainsPoint(z2, p, 2.999));
}

// Pins the frame convention: the origin is the foot of the world origin on the plane, and x cross
// y gives the normal, here Y cross Z = X. Code that stores 2-D coordinates depends on this choice
// of axes.
TEST(PlaneTest, AxesOfPlaneXEquals3) {
    const Plane x3 = PlaneFromCoefficients(1, 0, 0, -3);
    Point3 origin;
    Vector3 x, y;
    PlaneAxes(x3, &origin, &x, &y);
    ExpectPoint(Point3(3, 0, 0), origin);
    ExpectVector(Vector3(0, 1, 0), x, "x");
    ExpectVector(Vector3(0, 0, 1), y, "y");
    // 2-D coordinates measure from the plane origin; frame projections from the world origin.
    const Point2 uv = PlanePointToUV(x3, Point3(7, 2, 5));
    // The offset from the origin (3, 0, 0) is (4, 2, 5). Its 4 lies along the normal and is
    // dropped, leaving (2, 5); lifting that back gives (3, 2, 5), not the starting point.
    EXPECT_NEAR(2.0, uv.x, kEps);
    EXPECT_NEAR(5.0, uv.y, kEps);
    ExpectPoint(Point3(3, 2, 5), PlanePointFromUV(x3, uv));
    // A vector has no origin to subtract: (9, 1, -1) loses its normal part 9 and keeps (1, -1).
    const Vector2 vuv = PlaneVectorToUV(x3, Vector3(9, 1, -1));
    EXPECT_NEAR(1.0, vuv.x, kEps);
    EXPECT_NEAR(-1.0, vuv.y, kEps);
    // Within the plane (4, 0, 1) reduces to (0, 1), a quarter turn from the frame's x axis.
    EXPECT_NEAR(QuarterTurn, AngleInPlane(Vector3(4, 0, 1), x3), kEps);
}

TEST(PlaneTest, FramePointLiftedBackIsTheOrthogonalProjection) {
    std::mt19937 rng(7);
    for (int i = 0; i < 20; ++i) {
        const Plane plane = RandomPlane(rng);
        const Point3 p(1.5 * i - 4, 3.0 - i, 0.25 * i);
        // The frame point and the UV point agree although they measure from different origins,
        // because the plane origin differs from the world origin only along the normal, which both
        // 2-D axes ignore.
        const Point2 framePt = PlaneFramePoint(PlaneFrameFromPlane(plane), p);
        ExpectPoint(PlaneFootOfPoint(plane, p), PlanePointFromUV(plane, framePt));
        ExpectPoint(PlaneFootOfPoint(plane, p), PlanePointFromUV(plane, PlanePointToUV(plane, p)));
        const Line3 lifted = PlaneLineFromUV(plane, ParametricLine2Init(framePt, Vector2(3, 4)));
        EXPECT_EQ(1, Line3InPlane(lifted, plane, 1e-9));
    }
}

TEST(PlaneTest, MatricesAreInversesAndKeepTheXyPlaneUntranslated) {
    Matrix44 m, local;
    const Plane z5 = PlaneFromCoefficients(0, 0, 1, -5);
    // For a plane parallel to XY the matrix is the plain identity, without the shift to z = 5. A
    // frame point (u, v, 0) therefore stays at z = 0, so the lift check in the loop below would
    // fail for this plane.
    EXPECT_EQ(0, Matrix44Differs(PlaneToMatrix(z5, &m), &IdentityMatrix44));
    EXPECT_EQ(0, Matrix44Differs(PlaneToLocalMatrix(z5, &local), &IdentityMatrix44));

    std::mt19937 rng(11);
    for (int i = 0; i < 20; ++i) {
        const Plane plane = RandomPlane(rng);
        PlaneToMatrix(plane, &m);
        // DirectionToMatrix gives the world-to-plane matrix here. Inverse matrices multiply to the
        // identity in either order, so the check does not depend on how Matrix44Multiply orders
        // its operands.
        DirectionToMatrix(plane, &local);
        Matrix44 product;
        Matrix44Multiply(&product, &local, &m);
        EXPECT_TRUE(Matrix44Near(&product, &IdentityMatrix44, 1e-9)) << "plane " << i;
        // Plane frame (u, v, 0) to world is PlanePointFromUV; world points of the plane land at z = 0.
        const Point3 uv0(2, -3, 0);
        Point3 world;
        Point3Transform(&world, &m, &uv0);
        ExpectPoint(PlanePointFromUV(plane, Point2(2, -3)), world);
        Point3 back;
        Point3Transform(&back, &local, &world);
        ExpectPoint(uv0, back);
    }
}

TEST(PlaneTest, TransformByKeepsTransformedPointsInThePlane) {
    const Plane z0 = PlaneDefault();
    Matrix44 move;
    // Translation sits in the last column for plane and point transforms. Moving z = 0 up by 5
    // gives z - 5 = 0, hence d = -5.
    move.At(2, 3) = 5.0;
    Plane moved;
    PlaneTransformBy(&moved, z0, move);
    ExpectVector(Vector3(0, 0, 1), moved.normal);
    EXPECT_NEAR(-5.0, moved.d, kEps);

    // A general affine map (rotation, non-uniform scale, shear, translation); written over the source.
    Matrix44 m;
    // Read by rows: the fourth column holds the translation (1, 2, -4) and the last row 0 0 0 1
    // keeps the map affine. Shear and uneven scale would tilt a normal that was transformed like
    // an ordinary vector, so this map tells the two methods apart.
    const double v[16] = {2, 0.5, 0, 1, 0, 1, -0.3, 2, 0.2, 0, 3, -4, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) {
        m.m[i] = v[i];
    }
    Plane plane = PlaneFromPointNormal(Point3(1, 2, 3), Vector3(1, -1, 2));
    // The sample points must be taken before the next call, which overwrites plane with its own
    // image.
    const Point3 pts[3] = {Point3(1, 2, 3), PlanePointFromUV(plane, Point2(4, 1)),
                           PlanePointFromUV(plane, Point2(-2, 7))};
    PlaneTransformBy(&plane, plane, m);
    // The stretched normal must come back to unit length, otherwise the distances below would be
    // scaled.
    EXPECT_NEAR(1.0, Vector3Length(plane.normal), kEps);
    for (const Point3& p : pts) {
        Point3 q;
        Point3Transform(&q, &m, &p);
        EXPECT_NEAR(0.0, PlaneDistanceTo(plane, q), 1e-9);
    }
}

TEST(PlaneTest, LineIntersectionAndItsParallelLimit) {
    const Plane z2 = PlaneFromCoefficients(0, 0, 1, -2);
    Point3 out(9, 9, 9);
    EXPECT_EQ(1, PlaneLineIntersection(z2, MakeLine3(Point3(0, 0, 0), Vector3(1, 0, 1)), &out));
    ExpectPoint(Point3(2, 0, 2), out);
    // Direction length and sign do not matter: from z = 7 at -3 per step, z = 2 is reached at 5/3
    // of a step.
    EXPECT_EQ(1, IntersectPlaneLine(z2, Point3(1, 1, 7), Vector3(0, 0, -3), &out));
    ExpectPoint(Point3(1, 1, 2), out);

    out = Point3(9, 9, 9);
    // A line lying in the plane has no single crossing point, so it counts as parallel and gives
    // 0, even though it touches the plane everywhere.
    const Line3 inPlane = MakeLine3(Point3(0, 0, 2), Vector3(1, 1, 0));
    EXPECT_EQ(0, Line3PlaneIntersection(inPlane, z2, &out));
    ExpectPoint(Point3(9, 9, 9), out, "untouched");
    // Just beyond PlaneParallelTolerance the line still meets the plane.
    EXPECT_EQ(1, PlaneLineIntersection(z2, MakeLine3(Point3(0, 0, 2), Vector3(1, 0, 1e-9)), &out));
}

TEST(PlaneTest, IntersectPlanes) {
    Line3 line;
    const Plane x1 = PlaneFromCoefficients(1, 0, 0, -1);
    const Plane y2 = PlaneFromCoefficients(0, 1, 0, -2);
    ASSERT_EQ(1, IntersectPlanes(x1, y2, &line));
    // The line may run either way along z and its point may sit at any height, so the sign and
    // line.point.z are left unchecked.
    EXPECT_NEAR(1.0, std::fabs(line.direction.z), kEps);
    EXPECT_NEAR(1.0, line.point.x, kEps);
    EXPECT_NEAR(2.0, line.point.y, kEps);

    const Plane a = PlaneFromPointNormal(Point3(1, 2, 3), Vector3(1, 1, 1));
    const Plane b = PlaneFromPointNormal(Point3(-4, 0, 1), Vector3(0, 2, -1));
    ASSERT_EQ(1, IntersectPlanes(a, b, &line));
    EXPECT_EQ(1, Line3InPlane(line, a, 1e-9));
    EXPECT_EQ(1, Line3InPlane(line, b, 1e-9));

    const Line3 before = line;
    // -2x + 8 = 0 is the plane x = 4 facing the other way, parallel to x = 1, so opposite normals
    // must also be seen as parallel.
    EXPECT_EQ(0, IntersectPlanes(x1, PlaneFromCoefficients(-2, 0, 0, 8), &line));
    ExpectPoint(before.point, line.point, "untouched");
}

TEST(PlaneTest, CoincidenceAndOrientationTests) {
    const Vector3 n = Vector3Unit(Vector3(1, 2, 2));
    const Plane a{n, 5};
    // Negating both normal and d describes the same points, so that pair coincides. Negating just
    // one moves the plane to the other side of the origin, 10 units away, and the last case tilts
    // the normal far beyond 1e-9.
    struct Case {
        Plane other;
        int want;
    } cases[] = {
        {Plane{n, 5}, 1},
        {Plane{-n, -5}, 1},
        {Plane{n, -5}, 0},
        {Plane{-n, 5}, 0},
        {Plane{Vector3Unit(Vector3(1, 2, 2.1)), 5}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.want, PlanesCoincide(a, c.other, 1e-9)) << c.other.normal.x << " " << c.other.d;
    }

    const Plane z0 = PlaneDefault();
    const Line3 along = MakeLine3(Point3(0, 0, 3), Vector3(1, 0, 0));
    const Line3 up = MakeLine3(Point3(0, 0, 3), Vector3(0, 0, -1));
    EXPECT_EQ(1, PlaneParallelToLine(z0, along, 1e-12));
    EXPECT_EQ(0, PlaneParallelToLine(z0, up, 1e-12));
    EXPECT_EQ(1, PlaneNormalAlongLine(z0, up, 1e-12));
    // A zero tolerance still succeeds when the value is exactly zero, so these comparisons are
    // inclusive; the next line also accepts a vector opposite to the normal.
    EXPECT_EQ(1, PlaneParallelToVector(z0, Vector3(3, 4, 0), 0.0));
    EXPECT_EQ(1, Vector3AlongNormal(Vector3(0, 0, -1), z0, 0.0));
    EXPECT_DOUBLE_EQ(3.0, PlaneDistanceToLine(z0, along));
    // The line's own point is 3 above the plane, but the line crosses it further on, so the
    // distance is 0. Only a parallel line has a distance to report.
    EXPECT_DOUBLE_EQ(0.0, Line3DistanceToPlane(MakeLine3(Point3(0, 0, 3), Vector3(1, 0, 1)), z0));
    EXPECT_EQ(1, Line3NormalToPlane(up, z0, 1e-12));
    EXPECT_EQ(0, Line3InPlane(along, z0, 1e-9));
    EXPECT_EQ(1, Line3InPlane(along, PlaneFromCoefficients(0, 0, 1, -3), 1e-9));
}

// These functions return 0 for success and -1 for failure, unlike the 1 and 0 of the Plane
// functions, so the results must not be tested the same way.
TEST(PlaneRecordTest, SetFromPointsAndIntersect) {
    PlaneRecord rec;
    const double p[3] = {1, 2, 3};
    const double zero[3] = {0, 0, 0};
    rec.d = 42;
    // A zero normal is refused before anything is stored: the marker 42 in d survives.
    EXPECT_EQ(-1, PlaneSetPointNormal(&rec, p, zero));
    EXPECT_EQ(42, rec.d);
    const double n[3] = {0, 0, 4};
    EXPECT_EQ(0, PlaneSetPointNormal(&rec, p, n));
    EXPECT_DOUBLE_EQ(1.0, rec.normal[2]);
    EXPECT_DOUBLE_EQ(-3.0, rec.d);

    // The turn from p0 through p1 to p2 sets the side the normal faces: (1, 0, 0) cross (1, 1, 0)
    // points to +z, and z = 1 gives d = -1.
    const double p0[3] = {0, 0, 1}, p1[3] = {1, 0, 1}, p2[3] = {1, 1, 1};
    EXPECT_EQ(0, PlaneFrom3Points(&rec, p0, p1, p2));
    EXPECT_DOUBLE_EQ(1.0, rec.normal[2]);
    EXPECT_DOUBLE_EQ(-1.0, rec.d);
    const double collinear[3] = {2, 0, 1};
    EXPECT_EQ(-1, PlaneFrom3Points(&rec, p0, p1, collinear));

    double out[3];
    EXPECT_EQ(0, PlaneNormalFrom3Points(out, p0, p1, p2));
    // The length of the result is the sine of the angle at the first point, here 45 degrees.
    EXPECT_DOUBLE_EQ(std::sqrt(0.5), out[2]) << "unit(q - p) x unit(r - p), not normalised";
    out[0] = 7;
    // On failure the output is overwritten with a fallback pointing along z, in contrast to
    // PlaneSetPointNormal, which leaves its record alone. The repeated point p0 below fails as
    // well, since its edge has no direction.
    EXPECT_EQ(-1, PlaneNormalFrom3Points(out, p0, p1, collinear));
    EXPECT_EQ(0.0, out[0]);
    EXPECT_EQ(1.0, out[2]);
    EXPECT_EQ(-1, PlaneNormalFrom3Points(out, p0, p0, p2));

    PlaneSetPointNormal(&rec, p, n);  // z = 3
    const double P[3] = {1, 1, 0}, D[3] = {0, 0, 2}, flat[3] = {1, 0, 0};
    // From z = 0 at 2 per step, the plane z = 3 is reached at 1.5 steps.
    EXPECT_EQ(0, IntersectLinePlane(out, P, D, &rec));
    EXPECT_DOUBLE_EQ(3.0, out[2]);
    EXPECT_EQ(-1, IntersectLinePlane(out, P, flat, &rec));
    // A parallel line also writes to out: the 3 from the call before is gone.
    EXPECT_EQ(0.0, out[2]);

    const PointNormalRecord pn{{1, 1, 1}, {0, 1, 0}};
    const double q[3] = {5, -2, 9};
    // The offset from (1, 1, 1) is (4, -3, 8) and its part along the normal is -3; both functions
    // return it without the sign.
    EXPECT_DOUBLE_EQ(3.0, ModelPlaneDistance(q, &pn));
    EXPECT_DOUBLE_EQ(3.0, PlaneRecordDistance(q, &pn));
    EXPECT_EQ(1, NotPerpendicular(pn.normal, q));
    EXPECT_EQ(0, NotPerpendicular(pn.normal, flat));
}

// --- Line3 -----------------------------------------------------------------------------------------------

TEST(LineTest, ConstructionFootAndDistance) {
    const Line3 def = Line3Default();
    EXPECT_DOUBLE_EQ(1.0, Vector3Length(def.direction));
    const Line3 line = Line3FromPoints(Point3(1, 1, 0), Point3(4, 5, 0));
    ExpectVector(Vector3(0.6, 0.8, 0), Line3GetDirection(line));
    ExpectVector(Vector3(0.6, 0.8, 0), AxisFromPoints(Point3(1, 1, 0), Point3(4, 5, 0)).direction);
    // The offset (4, -3, 2) is perpendicular to (0.6, 0.8, 0), since 2.4 - 2.4 = 0. The foot is
    // therefore the line's own point and the distance is the root of 16 + 9 + 4.
    const Point3 q(1 + 4, 1 - 3, 2);  // 5 from the line in the plane, 2 above
    ExpectPoint(Point3(1, 1, 0), Line3FootOfPoint(line, q));
    EXPECT_NEAR(std::sqrt(29.0), Line3DistanceTo(line, q), kEps);
    EXPECT_NEAR(std::sqrt(29.0), Point3DistanceToLine(q, line), kEps);
    EXPECT_EQ(1, Point3NearLine(Point3(1, 1, 3), line, 3.0));  // inclusive
    EXPECT_EQ(0, Point3NearLine(Point3(1, 1, 3), line, 2.999));
}

TEST(LineTest, LineDistanceAndClosestPoint) {
    const Line3 xAxis = MakeLine3(Point3(0, 0, 0), Vector3(1, 0, 0));
    const Line3 skew = MakeLine3(Point3(3, 7, 2), Vector3(0, 1, 0));
    EXPECT_NEAR(2.0, Line3LineDistance(xAxis, skew), kEps);
    Point3 out;
    // The result lies on the first argument, so swapping the lines gives the other end of the
    // shared perpendicular, from (3, 0, 0) to (3, 0, 2).
    Line3ClosestPointToLine(xAxis, &out, skew);
    ExpectPoint(Point3(3, 0, 0), out);
    Line3ClosestPointToLine(skew, &out, xAxis);
    ExpectPoint(Point3(3, 0, 2), out);

    // Parallel lines have no unique closest pair and their cross product vanishes, so the distance
    // has to come from a point-to-line measure. The opposite direction checks that sign does not
    // matter.
    const Line3 parallel = MakeLine3(Point3(5, 0, 4), Vector3(-2, 0, 0));
    EXPECT_NEAR(4.0, Line3LineDistance(xAxis, parallel), kEps);
    Line3ClosestPointToLine(parallel, &out, xAxis);
    ExpectPoint(Point3(5, 0, 4), out, "parallel: own point");
}

TEST(LineTest, IntersectUsesTheBestConditionedCoordinates) {
    // The lines lie in planes x = 0 and x = 1e-3: only y and z determine the crossing.
    const Line3 l1 = MakeLine3(Point3(0, 0, 0), Vector3(0, 1, 0));
    const Line3 l2 = MakeLine3(Point3(1e-3, 0, 5), Vector3(0, 0, 1));
    Point3 out(9, 9, 9);
    // The lines pass 1e-3 apart in x, so the same pair misses with tolerance 1e-6 and meets with
    // 1e-2.
    EXPECT_EQ(0, Line3Intersect(l1, l2, &out, 1e-6));
    ExpectPoint(Point3(9, 9, 9), out, "untouched");
    EXPECT_EQ(1, Line3Intersect(l1, l2, &out, 1e-2));
    ExpectPoint(Point3(1e-3, 0, 0), out, "on the second line");

    const Line3 a = Line3FromPoints(Point3(1, 2, 3), Point3(4, 6, 3));
    const Line3 b = Line3FromPoints(Point3(0, 0, 0), Point3(4, 6, 3));
    EXPECT_EQ(1, Line3Intersect(a, b, &out, 1e-9));
    ExpectPoint(Point3(4, 6, 3), out);
    // The same line twice gives 0: coincident lines are treated as parallel, not as meeting.
    EXPECT_EQ(0, Line3Intersect(a, MakeLine3(Point3(1, 2, 3), a.direction), &out, 1e-9));
}

TEST(LineTest, NearestPointAsSeenAlongDirection) {
    const Line3 xAxis = MakeLine3(Point3(0, 0, 0), Vector3(1, 0, 0));
    Point3 out;
    // Seen along -z the depth drops out: the eye point appears at (3, 5), and the nearest spot on
    // the axis is (3, 0).
    Line3PointNearestRay(xAxis, &out, Point3(3, 5, 10), Vector3(0, 0, -1));
    ExpectPoint(Point3(3, 0, 0), out, "seen from above");
    // Seen obliquely along (0, 1, 1): the ray from (3, -5, -5) passes over the axis at (3, 0, 0).
    Line3PointNearestRay(xAxis, &out, Point3(3, -5, -5), Vector3(0, 1, 1));
    ExpectPoint(Point3(3, 0, 0), out, "oblique");
    Line3PointNearestRay(MakeLine3(Point3(2, 2, 2), Vector3(0, 0, 1)), &out, Point3(3, 5, 10),
                         Vector3(0, 0, -1));
    ExpectPoint(Point3(2, 2, 2), out, "parallel: own point");
}

// --- Segment3 --------------------------------------------------------------------------------------------

TEST(SegmentTest, ValueOperations) {
    const Segment3 def = Segment3Default();
    EXPECT_GT(Segment3Length(def), MinSegmentLength);
    const Point3 pair[2] = {Point3(1, 2, 3), Point3(5, 2, 6)};
    Segment3 seg = Segment3CopyFrom(pair);
    EXPECT_DOUBLE_EQ(5.0, Segment3Length(seg));
    ExpectPoint(Point3(3, 2, 4.5), Segment3Midpoint(seg));
    // The parameter is a fraction of the length and is not clamped: 2.0 goes one full length past
    // the end, 1 + 2 * 4 = 9 and 3 + 2 * 3 = 9.
    ExpectPoint(Point3(9, 2, 9), Segment3PointAt(seg, 2.0));
    ExpectPoint(Point3(5, 2, 6), Segment3GetEnd(seg));
    // Row-vector form: the translation sits in the last row.
    Matrix44 m;
    // This is the transpose of the layout that PlaneTransformBy and Point3Transform take, so a
    // matrix cannot be passed to both unchanged. The segment is changed in place: x becomes 2x +
    // 10, taking 1 to 12 and 5 to 20.
    m.At(3, 0) = 10.0;
    m.At(0, 0) = 2.0;
    Segment3Transform(seg, m);
    ExpectPoint(Point3(12, 2, 3), seg.start);
    ExpectPoint(Point3(20, 2, 6), seg.end);
}

TEST(SegmentTest, NearestToPoint) {
    const Segment3 seg = Segment3Init(Point3(0, 0, 0), Point3(4, 0, 0));
    struct Case {
        Point3 p;
        Point3 want;
    } cases[] = {
        {Point3(-3, 1, 0), Point3(0, 0, 0)},  // foot before start
        {Point3(7, -2, 1), Point3(4, 0, 0)},  // foot beyond end
        {Point3(1, 5, 5), Point3(1, 0, 0)},   // foot inside
        {Point3(4, 3, 0), Point3(4, 0, 0)},   // foot on the end
    };
    for (const Case& c : cases) {
        Point3 out;
        Segment3NearestToPoint(seg, &out, c.p);
        ExpectPoint(c.want, out);
    }
    Point3 out;
    // A segment without length has no direction to project on, so the start is returned instead of
    // a division by zero.
    Segment3NearestToPoint(Segment3Init(Point3(1, 1, 1), Point3(1, 1, 1)), &out, Point3(9, 9, 9));
    ExpectPoint(Point3(1, 1, 1), out, "zero length: start");
}

TEST(SegmentTest, ContainsPointEndTestsAreStrict) {
    const double t = 1e-3;
    const Segment3 seg = Segment3Init(Point3(0, 0, 0), Point3(4, 0, 0));
    // The tolerance t applies around the ends and along the line, not sideways: a point 0.5 t off
    // the line passes beside the start but fails in the middle.
    struct Case {
        Point3 p;
        int want;
    } cases[] = {
        {Point3(2, 0, 0), 1},            // inside
        {Point3(4 + 0.5 * t, 0, 0), 1},  // end test
        {Point3(4 + 1.5 * t, 0, 0), 0},  // past end + t
        {Point3(4 + t, 0, 0), 1},        // s = length + t, inclusive
        {Point3(-2 * t, 0, 0), 0},       // before start
        {Point3(0, 0.5 * t, 0), 1},      // near start, off the line
        {Point3(2, 0.5 * t, 0), 0},      // off the line inside
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.want, Segment3ContainsPoint(seg, c.p, t)) << c.p.x << " " << c.p.y;
    }
    EXPECT_EQ(0, Segment3ContainsPoint(seg, Point3(0, 0, 0), 0.0)) << "strict end test with t = 0";
}

TEST(SegmentTest, ClosestToLine) {
    const Segment3 seg = Segment3Init(Point3(0, 0, 0), Point3(1, 0, 0));
    struct Case {
        // The lines run along z through (x, 1), so the closest spot is x clamped to the segment's
        // range 0 to 1. Both functions must agree on it.
        double x;
        Point3 want;
    } cases[] = {{0.5, Point3(0.5, 0, 0)}, {3.0, Point3(1, 0, 0)}, {-2.0, Point3(0, 0, 0)}};
    for (const Case& c : cases) {
        Point3 out;
        Segment3ClosestToLine(seg, &out, MakeLine3(Point3(c.x, 1, 0), Vector3(0, 0, 1)));
        ExpectPoint(c.want, out);
        Segment3NearestPoint(seg, &out, MakeLine3(Point3(c.x, 1, 0), Vector3(0, 0, 1)));
        ExpectPoint(c.want, out);
    }
}

TEST(SegmentTest, IntersectLine) {
    const double t = 1e-9;
    const Segment3 seg = Segment3Init(Point3(0, 0, 0), Point3(4, 0, 0));
    Point3 out(9, 9, 9);
    EXPECT_EQ(1, Segment3IntersectLine(seg, MakeLine3(Point3(1, -1, 0), Vector3(0, 1, 0)), &out, t));
    ExpectPoint(Point3(1, 0, 0), out);
    out = Point3(9, 9, 9);
    EXPECT_EQ(0, Segment3IntersectLine(seg, MakeLine3(Point3(5, -1, 0), Vector3(0, 1, 0)), &out, t));
    ExpectPoint(Point3(9, 9, 9), out, "beyond the end: untouched");

    // A zero-length segment acts as a point: it is hit when the line passes within t. The diagonal
    // goes through (1, 1, 1), while the x axis misses it by the root of 2.
    const Segment3 dot = Segment3Init(Point3(1, 1, 1), Point3(1, 1, 1));
    EXPECT_EQ(1, Segment3IntersectLine(dot, MakeLine3(Point3(0, 0, 0), Vector3(1, 1, 1)), &out, t));
    ExpectPoint(Point3(1, 1, 1), out);
    EXPECT_EQ(0, Segment3IntersectLine(dot, MakeLine3(Point3(0, 0, 0), Vector3(1, 0, 0)), &out, t));

    // The line is built from the point and the plane's normal, so (3, 0, 8) drops straight down
    // onto the segment.
    EXPECT_EQ(1, Segment3IntersectNormalLine(seg, PlaneDefault(), Point3(3, 0, 8), &out, t));
    ExpectPoint(Point3(3, 0, 0), out);
}

TEST(SegmentTest, IntersectLineInPlaneReturnsThePointOnTheRealSegment) {
    // Seen along the normal, the segment covers x from 0 to 2 and the line is x = 1, so they cross
    // halfway. The same fraction on the sloping segment gives z = 2, although the line itself runs
    // at z = 0 and does not touch it.
    const Segment3 seg = Segment3Init(Point3(0, 0, 1), Point3(2, 0, 3));
    const Line3 line = MakeLine3(Point3(1, -5, 0), Vector3(0, 1, 0));
    Point3 out;
    ASSERT_EQ(1, Segment3IntersectLineInPlane(seg, PlaneDefault(), line, &out, 1e-9));
    ExpectPoint(Point3(1, 0, 2), out);
    const Line3 miss = MakeLine3(Point3(3, -5, 0), Vector3(0, 1, 0));
    EXPECT_EQ(0, Segment3IntersectLineInPlane(seg, PlaneDefault(), miss, &out, 1e-9));
}

TEST(SegmentTest, NearestToLineAsSeenAlongDirection) {
    const Segment3 seg = Segment3Init(Point3(0, 0, 0), Point3(4, 0, 0));
    Point3 out;
    SegmentNearestToLine(seg, &out, Point3(2.5, 3, 10), Vector3(0, 0, -1));
    ExpectPoint(Point3(2.5, 0, 0), out, "seen from above");
    SegmentNearestToLine(seg, &out, Point3(9, 3, 10), Vector3(0, 0, -1));
    ExpectPoint(Point3(4, 0, 0), out, "beyond the end");
    // Looking along the segment shrinks it to one point, so no place on it is nearer than another
    // and the start is chosen.
    SegmentNearestToLine(seg, &out, Point3(2, 3, 10), Vector3(-1, 0, 0));
    ExpectPoint(Point3(0, 0, 0), out, "along the segment: start");
}

// --- 2-D -------------------------------------------------------------------------------------------------

TEST(SegmentTest, TwoDimensionalLinesAndSegments) {
    const ParametricLine2 l1 = ParametricLine2FromPoints(Point2(0, 0), Point2(2, 2));
    const ParametricLine2 l2 = ParametricLine2Init(Point2(0, 4), Vector2(3, 0));
    EXPECT_NEAR(1.0, Vector2Length(ParametricLine2GetDirection(l2)), kEps);
    Point2 out(9, 9);
    ASSERT_EQ(1, ParametricLine2Intersect(l1, l2, &out, 1e-12));
    EXPECT_NEAR(4.0, out.x, kEps);
    EXPECT_NEAR(4.0, out.y, kEps);
    out = Point2(9, 9);
    // Opposite directions still count as parallel, and out keeps its marker.
    EXPECT_EQ(0, ParametricLine2Intersect(l2, ParametricLine2Init(Point2(0, 0), Vector2(-1, 0)), &out, 1e-12));
    EXPECT_EQ(9.0, out.x);
    EXPECT_NEAR(4.0, ParametricLine2DistanceTo(l2, Point2(7, 0)), kEps);

    const Segment2 seg = Segment2Init(Point2(0, 0), Point2(4, 0));
    EXPECT_DOUBLE_EQ(4.0, Segment2Length(seg));
    // Feet outside the segment are clamped to its ends, x = -1 to 0 and x = 6 to 4, while a foot
    // inside is kept.
    const Point2 n1 = Segment2NearestPoint(seg, Point2(-1, 3));
    const Point2 n2 = Segment2NearestPoint(seg, Point2(6, -1));
    const Point2 n3 = Segment2NearestPoint(seg, Point2(3, -1));
    EXPECT_EQ(0.0, n1.x);
    EXPECT_EQ(4.0, n2.x);
    EXPECT_NEAR(3.0, n3.x, kEps);
    EXPECT_EQ(1, Segment2ContainsPoint(seg, Point2(4.0005, 0), 1e-3));
    EXPECT_EQ(0, Segment2ContainsPoint(seg, Point2(2, 0.1), 1e-3));
    EXPECT_EQ(1, Segment2IntersectLine(seg, ParametricLine2Init(Point2(1, 5), Vector2(0, -1)), &out, 1e-9));
    EXPECT_NEAR(1.0, out.x, kEps);
    EXPECT_EQ(0, Segment2IntersectLine(seg, ParametricLine2Init(Point2(5, 5), Vector2(0, -1)), &out, 1e-9));

    // The bisector passes through the midpoint (2, 0); its direction may point up or down, hence
    // the fabs.
    const ParametricLine2 bis = Segment2Bisector(seg);
    EXPECT_DOUBLE_EQ(2.0, bis.point.x);
    EXPECT_NEAR(1.0, std::fabs(bis.direction.y), kEps);
    // The perpendicular starts at the given point even though (1, 1) is not on the segment.
    const ParametricLine2 perp = Segment2PerpendicularAt(seg, Point2(1, 1));
    EXPECT_DOUBLE_EQ(1.0, perp.point.x);
    EXPECT_NEAR(0.0, perp.direction.x, kEps);
}

}  // namespace
}  // namespace drafter
