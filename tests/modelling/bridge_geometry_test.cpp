// Geometry helpers of the kernel bridge and the plane fits: plain computations, checked against the
// program's own matrix maps and against ellipses built from known axes.
#include "modelling/display/bridge_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry/tolerance.h"
#include "modelling/display/plane_fit.h"

namespace drafter {
namespace bridge_geometry_test {

// Checks small geometry routines by comparing their results with values worked out another way: a
// matrix map, clip points on a unit box, or an ellipse built from known axes. Most tests walk a
// table of rows, with SCOPED_TRACE naming the failing row, while the rest call a routine directly
// with hand-computed numbers. Refused input is tested beside good input through the returned code.
// ExpectNear and Len are shared by the tests, which otherwise keep no common state and can run in
// any order.
void ExpectNear(const Point3& a, const Point3& b, double t = 1e-9) {
    EXPECT_NEAR(a.x, b.x, t);
    EXPECT_NEAR(a.y, b.y, t);
    EXPECT_NEAR(a.z, b.z, t);
}

double Len(const Vector3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// Rigid motion, even scale and mirroring must be accepted with the matching flag. Unequal axis
// lengths or a zero axis must be refused.
TEST(KernelTransformFromMatrixTable, MapsPointsAsTheMatrixDoesOrRefuses) {
    Matrix44 rigid;  // 30 degrees about x, moved
    const double c = std::cos(HalfTurn / 6), s = std::sin(HalfTurn / 6);
    rigid.At(1, 1) = c, rigid.At(1, 2) = -s, rigid.At(2, 1) = s, rigid.At(2, 2) = c;
    rigid.At(0, 3) = 1, rigid.At(1, 3) = 2, rigid.At(2, 3) = 3;
    // Only the upper 3 by 3 block is doubled, so the translation stays (1, 2, 3) and a point maps
    // to twice its rotated position plus that same move.
    Matrix44 scaled = rigid;
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) scaled.At(r, k) *= 2;
    Matrix44 mirrored = rigid;
    // Negating one column turns the right-handed axes into left-handed ones without changing any
    // length, so reflection is tested apart from scale.
    for (int r = 0; r < 3; ++r) mirrored.At(r, 1) = -mirrored.At(r, 1);
    Matrix44 uneven;
    uneven.At(1, 1) = 2;
    Matrix44 flat;
    flat.At(0, 0) = 0;
    Matrix44 zero;
    zero.At(0, 0) = zero.At(1, 1) = zero.At(2, 2) = 0;
    struct Row {
        const char* name;
        Matrix44 m;
        int result;
        int flags;
    };
    const Row rows[] = {{"rigid", rigid, kModelOk, 0},
                        {"scale 2", scaled, kModelOk, kKernelTransformScaled},
                        {"mirrored", mirrored, kModelOk, kKernelTransformReflected},
                        {"1-2-1", uneven, kModelFailed, 0},
                        {"zero axis", flat, kModelFailed, 0},
                        {"all zero", zero, kModelFailed, 0}};
    const Point3 samples[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.5, -2, 7}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KernelTransform t;
        ASSERT_EQ(row.result, KernelTransformFromMatrix(&row.m, &t));
        // A refused matrix has no transform worth comparing, so neither the flags nor the sample
        // points are looked at for it.
        if (row.result != kModelOk) continue;
        EXPECT_EQ(row.flags, t.flags);
        // The origin tests the translation alone and the unit points add one axis each. The last
        // sample mixes all three axes, with a negative coordinate among them.
        for (const Point3& p : samples) {
            Point3 expected;
            Matrix44MapPoint(&expected, &row.m, &p);
            ExpectNear(expected, KernelTransformApply(t, p));
        }
    }
}

TEST(SegmentClipToBoxTable, ClipsLinesRaysAndSegments) {
    const Point3 low(0, 0, 0), high(1, 1, 1);
    struct Row {
        const char* name;
        Point3 a, b;
        int mode;
        int hit;
        Point3 near, far;
    };
    // The mode decides what counts beyond the two points. From x = -3 to -2 a segment stops short
    // of the box, while a line through the same points runs on and crosses it from x = 0 to x = 1.
    // Touching a face, as at z = 0, still counts as a hit.
    const Row rows[] = {
        {"segment through", {-1, 0.5, 0.5}, {2, 0.5, 0.5}, kClipSegment, 1, {0, 0.5, 0.5}, {1, 0.5, 0.5}},
        {"segment ending inside",
         {-1, 0.5, 0.5},
         {0.5, 0.5, 0.5},
         kClipSegment,
         1,
         {0, 0.5, 0.5},
         {0.5, 0.5, 0.5}},
        {"segment on a face", {-1, 0.5, 0}, {2, 0.5, 0}, kClipSegment, 1, {0, 0.5, 0}, {1, 0.5, 0}},
        {"segment short of the box", {-3, 0.5, 0.5}, {-2, 0.5, 0.5}, kClipSegment, 0, {}, {}},
        {"line behind its points",
         {-3, 0.5, 0.5},
         {-2, 0.5, 0.5},
         kClipLine,
         1,
         {0, 0.5, 0.5},
         {1, 0.5, 0.5}},
        {"ray pointing away", {-3, 0.5, 0.5}, {-4, 0.5, 0.5}, kClipRay, 0, {}, {}},
        {"line missing", {-1, 2, 0.5}, {2, 2, 0.5}, kClipLine, 0, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Point3 near, far;
        // The value -1 is neither hit nor miss, so the check below also shows that the call wrote
        // its output and did not merely return the answer.
        int hit = -1;
        EXPECT_EQ(row.hit, SegmentClipToBox(row.a, row.b, low, high, &near, &far, &hit, row.mode));
        EXPECT_EQ(row.hit, hit);
        if (!row.hit) continue;
        ExpectNear(row.near, near, 1e-6);
        ExpectNear(row.far, far, 1e-6);
    }
}

TEST(BridgeLinePlane, MeetingPointAndTriangleSide) {
    Point3 x;
    // The line starts at z = 5 and drops 1 per step, so it needs 3 steps to reach the plane z = 2.
    // Meanwhile x grows from 1 to 4, which gives (4, 1, 2).
    LinePlaneMeet(Point3(1, 1, 5), Point3(0, 0, 2), Vector3(0, 0, 1), Vector3(1, 0, -1), &x);
    ExpectNear(Point3(4, 1, 2), x);
    // The centre lies opposite the corner at a when a is a concave corner.
    EXPECT_EQ(1, PointInTriangleSide(Point3(0.2, 0, 0), Point3(), Point3(0.5, -0.9, 0), Point3(0.5, 0.9, 0)));
    // This centre lies past the edge x = 0.5 that joins the other two corners, whereas 0.2 in the
    // call above lies between that edge and the corner at the origin.
    EXPECT_EQ(0, PointInTriangleSide(Point3(1, 0, 0), Point3(), Point3(0.5, -0.9, 0), Point3(0.5, 0.9, 0)));
}

TEST(EllipseThroughPoints, CentreAndThreePointsRecoverTheAxes) {
    // a = 2, b = 1, axis at 30 degrees, about (1, 1).
    const double th = HalfTurn / 6, a = 2, b = 1;
    // Gives the point of the tilted ellipse at parameter t. For example, t = 0 gives the end of
    // the major axis, about (2.732, 2).
    auto at = [&](double t) {
        return Point3(1 + a * std::cos(t) * std::cos(th) - b * std::sin(t) * std::sin(th),
                      1 + a * std::cos(t) * std::sin(th) + b * std::sin(t) * std::cos(th), 0);
    };
    struct Row {
        double t0, t1, t2;
    };
    // The second row gives the first row's points in reverse, and the third runs across parameter
    // zero, from 5.5 to 0.3, so both direction and wrap-around are covered.
    const Row rows[] = {{0.2, 1.0, 2.5}, {2.5, 1.0, 0.2}, {5.5, 0.3, 1.2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.t0);
        EllipseRecord e;
        double start = 0, end = 0;
        // The nines cannot pass for a result: success has to put -1 in the first entry.
        int order[3] = {9, 9, 9};
        ASSERT_EQ(kModelOk, EllipseFromCentreAndThreePoints(Point3(1, 1, 0), at(row.t0), at(row.t1),
                                                            at(row.t2), &e, &start, &end, order));
        EXPECT_EQ(-1, order[0]);
        EXPECT_NEAR(2.0, Len(e.majorAxis), 1e-9);
        EXPECT_NEAR(0.5, e.ratio, 1e-9);
        EXPECT_NEAR(0.0, std::sin(std::atan2(e.majorAxis.y, e.majorAxis.x) - th), 1e-9);  // either direction
        EXPECT_LT(start, end);
        // The arc passes the middle point: its parameter, brought after start, lies before end.
        const double sign = std::cos(std::atan2(e.majorAxis.y, e.majorAxis.x) - th) > 0 ? 0 : HalfTurn;
        // If the axis found points the opposite way, its parameters are half a turn away from
        // those of at(), so 1.0 becomes about -2.14. Full turns are then added until the value is
        // no longer below start, because only then can it be compared with end.
        double t1 = row.t1 - sign;
        while (t1 < start) t1 += FullTurn;
        EXPECT_LT(t1, end);
    }
    EllipseRecord e;
    double start, end;
    int order[3];
    // Two points in line with the centre.
    EXPECT_EQ(kModelFailed, EllipseFromCentreAndThreePoints(Point3(), Point3(1, 0, 0), Point3(-2, 0, 0),
                                                            Point3(0, 1, 0), &e, &start, &end, order));
    // Three points on one side whose mirrored hexagon is not convex.
    EXPECT_EQ(kModelFailed, EllipseFromCentreAndThreePoints(Point3(), Point3(1, 0.1, 0), Point3(0.3, 0.3, 0),
                                                            Point3(0.1, 1, 0), &e, &start, &end, order));
    // The point (0.3, 0.3) lies on the centre's side of the chord between the other two, which
    // crosses the diagonal at (0.55, 0.55). This refusal puts 1 in the first entry, unlike the -1
    // of success.
    EXPECT_EQ(1, order[0]);
}

TEST(EllipseThroughPoints, DiameterAndPoint) {
    // The ends (3, 1) and (-1, 1) give the centre (1, 1) and a half length of 2. The remaining
    // point is 1 away from the axis, hence the ratio 0.5.
    const Point3 points[3] = {{3, 1, 0}, {1, 2, 0}, {-1, 1, 0}};
    EllipseRecord e;
    double start, end;
    ASSERT_EQ(kModelOk, EllipseFromDiameterAndPoint(points, 0, 2, 0, 1, &e, &start, &end));
    ExpectNear(Point3(1, 1, 0), e.centre);
    EXPECT_NEAR(2.0, e.majorAxis.x, 1e-12);
    EXPECT_NEAR(0.5, e.ratio, 1e-12);
    EXPECT_NEAR(HalfTurn, std::fabs(end - start), 1e-9);
    // Of the two halves between the diameter's ends, the one through the middle point.
    const struct {
        Point3 middle;
        double start, end;
    } halves[] = {{{1, 2, 0}, 0, HalfTurn}, {{1, 0, 0}, HalfTurn, FullTurn}};
    // Both runs share the same diameter, so only the middle point can choose the half: y = 2
    // selects 0 to half a turn, and y = 0 selects the other half.
    for (const auto& half : halves) {
        const Point3 run[3] = {{3, 1, 0}, half.middle, {-1, 1, 0}};
        ASSERT_EQ(kModelOk, EllipseFromDiameterAndPoint(run, 0, 2, 0, 1, &e, &start, &end));
        EXPECT_NEAR(half.start, start, 1e-9) << half.middle.y;
        EXPECT_NEAR(half.end, end, 1e-9) << half.middle.y;
    }
    const Point3 level[3] = {{3, 1, 0}, {2, 1, 0}, {-1, 1, 0}};  // third point on the axis
    EXPECT_EQ(kModelFailed, EllipseFromDiameterAndPoint(level, 0, 2, 0, 1, &e, &start, &end));
}

TEST(EllipseProjection, ConjugateDirectionsAndAxes) {
    Point3 end1, end2;
    double angle = 0;
    // d in the plane of u and w, projected onto the plane x = 0.
    ASSERT_EQ(1, EllipseFromConjugateDirections(Point3(), Vector3(1, 0, 0), Vector3(1, 0, 0), Point3(3, 1, 1),
                                                Vector3(1, 0, 0), Vector3(0, 1, 0), &end1, &end2, &angle));
    EXPECT_NEAR(QuarterTurn, angle, 1e-12);
    // Projected along x, the centre (3, 1, 1) lands on (0, 1, 1), the first direction vanishes and
    // the second keeps its length 1. The ellipse collapses to a segment, whose ends are the centre
    // plus and minus (0, 1, 0).
    ExpectNear(Point3(0, 2, 1), end1);
    ExpectNear(Point3(0, 0, 1), end2);
    // In this call and the next the two leading vectors are at right angles, so the projection
    // runs along the plane and never meets it. Both must return 0.
    EXPECT_EQ(0, EllipseFromConjugateDirections(Point3(), Vector3(1, 0, 0), Vector3(0, 0, 1), Point3(),
                                                Vector3(1, 0, 0), Vector3(0, 1, 0), &end1, &end2, &angle));
    EXPECT_EQ(0, EllipseFromConjugateDirections(Point3(), Vector3(0, 0, 1), Vector3(1, 0, 0), Point3(),
                                                Vector3(1, 0, 0), Vector3(0, 1, 0), &end1, &end2, &angle));

    // Conjugate semi-diameters of the ellipse a = 2, b = 1 on the x and y axes.
    const double t = 0.3;
    Point3 r(0, 0, 4);
    // The second vector is the ellipse point a quarter turn of the parameter after the first,
    // which is what makes the pair conjugate. The call overwrites r, u and w with its results.
    Vector3 u(2 * std::cos(t), std::sin(t), 0), w(-2 * std::sin(t), std::cos(t), 0);
    EllipseAxesFromConjugate(Point3(), Vector3(0, 0, 1), Vector3(0, 0, 1), &r, &u, &w);
    ExpectNear(Point3(), r);
    EXPECT_NEAR(2.0, Len(u), 1e-9);
    EXPECT_NEAR(1.0, Len(w), 1e-9);
    EXPECT_NEAR(0.0, u.y, 1e-9);
    // Both along one line: a flat ellipse.
    u = Vector3(1, 0, 0), w = Vector3(1, 0, 0);
    EllipseAxesFromConjugate(Point3(), Vector3(0, 0, 1), Vector3(0, 0, 1), &r, &u, &w);
    // The sum cos t + sin t peaks at the square root of 2, which is the half length of the
    // flattened ellipse. The other axis must be exactly zero, not merely small.
    EXPECT_NEAR(std::sqrt(2.0), Len(u), 1e-9);
    EXPECT_EQ(0.0, Len(w));
}

TEST(PlaneFitTable, PlanarOffPlaneAndCollinear) {
    struct Row {
        const char* name;
        std::vector<Point3> points;
        int result;
        Vector3 normal;  // up to sign; zero: not checked
    };
    // Collinear points do not fix a plane, yet the two rows of three such points still expect a
    // definite normal, (0, 1, 0), at right angles to their line. The tilted triangle's normal is
    // the cross product of (1, 0, 1) and (0, 1, 0), scaled to length 1.
    const Row rows[] = {
        {"two points", {{0, 0, 0}, {1, 1, 1}}, kPlaneFitCollinear, {}},
        {"three collinear along x", {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}}, kPlaneFitCollinear, {0, 1, 0}},
        {"collinear along z", {{0, 0, 0}, {0, 0, 1}, {0, 0, 3}}, kPlaneFitCollinear, {0, 1, 0}},
        {"flat square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, kPlaneFitPlanar, {0, 0, 1}},
        {"tilted triangle",
         {{0, 0, 0}, {1, 0, 1}, {0, 1, 0}},
         kPlaneFitPlanar,
         {-1 / std::sqrt(2.0), 0, 1 / std::sqrt(2.0)}},
        {"bent quadrilateral", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0.1}, {0, 1, 0}}, kPlaneFitOffPlane, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Point3 base;
        Vector3 normal;
        EXPECT_EQ(row.result,
                  PlaneFitPoints(static_cast<int>(row.points.size()), row.points.data(), &base, &normal));
        if (Len(row.normal) > 0) {
            // The absolute value accepts a normal pointing either way: two unit vectors on one
            // line have a dot product of 1 or -1.
            EXPECT_NEAR(
                1.0, std::fabs(normal.x * row.normal.x + normal.y * row.normal.y + normal.z * row.normal.z),
                1e-12);
        }
        // The same points go through the array form, which must classify them just as the pointer
        // form does.
        Point3Array array;
        for (const Point3& p : row.points) array.Append(p);
        EXPECT_EQ(row.result, PlaneFitPointArray(array, &base, &normal));
    }
    // Here 1 means that the three points lie on one line; raising the last z from 2 to 3 takes it
    // off that line.
    EXPECT_EQ(1, PlaneFitThree(Point3(0, 0, 0), Point3(1, 1, 1), Point3(2, 2, 2)));
    EXPECT_EQ(0, PlaneFitThree(Point3(0, 0, 0), Point3(1, 1, 1), Point3(2, 2, 3)));
}

TEST(MatrixColumnSetters, WriteTheColumnThatGetMatrixColumnReads) {
    Matrix44 m;
    const Point3 p(4, 5, 6);
    SetMatrixColumn(m.Data(), 3, &p);
    // Column 1 is written after column 3 and before either is read back, so a setter that spilled
    // into the other column would show.
    SetMatrixColumnValues(m.Data(), 1, 7, 8, 9);
    Point3 back;
    GetMatrixColumn(&back, m.Data(), 3);
    ExpectNear(p, back);
    GetMatrixColumn(&back, m.Data(), 1);
    ExpectNear(Point3(7, 8, 9), back);
    // Setting column 3 must leave its bottom entry at 1, since the setter receives only three
    // coordinates.
    EXPECT_EQ(1.0, m.At(3, 3));
}

}  // namespace bridge_geometry_test
}  // namespace drafter
