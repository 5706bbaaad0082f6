// Points and vectors: raw three-double arithmetic with aliased outputs, normalisation failures, the
// inclusive, strict and relative tolerance tests at their limits, the perpendicular and arbitrary-axis
// rules, and the angle of a 2-D vector.
#include "geometry/point_vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace drafter {
namespace {

constexpr double kPi = HalfTurn;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// EXPECT_DOUBLE_EQ allows four units in the last place and treats 0.0 and -0.0 as equal, so the
// expected values needn't care about the sign of a zero.
void ExpectVec(double x, double y, double z, const double* v, const char* what = "") {
    EXPECT_DOUBLE_EQ(x, v[0]) << what;
    EXPECT_DOUBLE_EQ(y, v[1]) << what;
    EXPECT_DOUBLE_EQ(z, v[2]) << what;
}
void ExpectVec(double x, double y, double z, const Vector3& v, const char* what = "") {
    ExpectVec(x, y, z, v.Data(), what);
}

TEST(PointRaw, ArithmeticWithAliasedOutputs) {
    const double a[3] = {1, 2, 3};
    const double b[3] = {4, -5, 6};
    double out[3];
    // What is checked here is the value the call returns, so these lines cover the return value as
    // well as the arithmetic.
    ExpectVec(-3, 7, -3, VectorSubtract(out, a, b));
    ExpectVec(5, -3, 9, VectorAdd(out, a, b));
    ExpectVec(2, 4, 6, VectorScale(out, 2, a));
    ExpectVec(2 + 12, 4 - 15, 6 + 18, VectorCombine(out, 2, a, 3, b));
    EXPECT_EQ(4 - 10 + 18, DotProduct(a, b));
    EXPECT_EQ(14.0, LengthSquared(a));
    EXPECT_DOUBLE_EQ(std::sqrt(14.0), VectorLength(a));

    // a x b = (2*6 - 3*(-5), 3*4 - 1*6, 1*(-5) - 2*4) = (27, 6, -13), whichever argument is the output.
    double u[3] = {1, 2, 3}, v[3] = {4, -5, 6};
    // Writing x straight into u would spoil the next component: y would become 3*4 - 27*6 = -150
    // instead of 6. The inputs therefore have to be read before the output is written.
    ExpectVec(27, 6, -13, CrossProduct(u, u, v), "out is a");
    double p[3] = {1, 2, 3}, q[3] = {4, -5, 6};
    ExpectVec(27, 6, -13, CrossProduct(q, p, q), "out is b");
    double r[3] = {1, 2, 3}, s[3] = {4, -5, 6};
    VectorCross3(r, s, r);
    ExpectVec(27, 6, -13, r, "second set, out is a");
    double c[3] = {1, 2, 3}, d[3] = {4, -5, 6};
    // 2*(1, 2, 3) + 3*(4, -5, 6). Each component needs inputs of its own index alone, so the
    // output may share storage with an input.
    VectorCombine(c, 2, c, 3, d);
    ExpectVec(14, -11, 24, c, "combine into an input");
}

TEST(PointRaw, NormalizeRefusesShortVectorsAndLeavesOutputUnwritten) {
    const struct {
        double v[3];
        int expected;
    } cases[] = {
        {{3, 4, 0}, 0},       {{0, 0, -2}, 0}, {{1.1e-5, 0, 0}, 0},  // |v|^2 just above TolSquaredLength
        {{0.9e-5, 0, 0}, -1}, {{0, 0, 0}, -1}, {{kNaN, 0, 0}, -1},
    };
    // The limit applies to the squared length: 1.1e-5 squared is 1.21e-10 and passes, 0.9e-5
    // squared is 8.1e-11 and is refused. NaN must take the refusing path too, although each
    // ordered comparison with it is false.
    for (const auto& c : cases) {
        double out[3] = {7, 8, 9};
        EXPECT_EQ(c.expected, Normalize(out, c.v)) << c.v[0];
        if (c.expected == 0) {
            EXPECT_DOUBLE_EQ(1.0, LengthSquared(out));
            // Unit length alone would also accept a reversed vector; the positive dot product
            // rules that out.
            EXPECT_GT(DotProduct(out, c.v), 0.0);
        } else {
            ExpectVec(7, 8, 9, out, "untouched");
        }
    }
    double v[3] = {0, 3, 4};
    // (0, 3, 4) has length 5. The length must be taken before the first component is overwritten.
    EXPECT_EQ(0, Normalize(v, v));
    ExpectVec(0, 0.6, 0.8, v, "in place");

    const double p[3] = {1, 1, 5}, q[3] = {1, 1, 1};
    double out[3] = {7, 8, 9};
    EXPECT_EQ(0, UnitDirection(out, p, q));
    ExpectVec(0, 0, 1, out, "direction from q to p");
    // The successful call above left 1 here, so the marker is put back before the failing call can
    // be checked for leaving it alone.
    out[2] = 9;
    EXPECT_EQ(-1, UnitDirection(out, p, p));
    EXPECT_EQ(9, out[2]);
    EXPECT_EQ(4.0, PointDistance(p, q));
}

TEST(PointRaw, EqualityTests) {
    const double a[3] = {1, 2, 3};
    const double zero[3] = {0, 0, 0};
    const double negative_zero[3] = {-0.0, -0.0, -0.0};
    EXPECT_EQ(1, PointsEqualExact(a, a));
    // Zero and negative zero have different bit patterns but compare equal as numbers, so a
    // bytewise comparison could not replace this test.
    EXPECT_EQ(1, PointsEqualExact(zero, negative_zero));
    const double b[3] = {1, 2, std::nextafter(3.0, 4.0)};
    EXPECT_EQ(0, PointsEqualExact(a, b));

    // Strict per coordinate: a difference of exactly TolCoordinate in any one coordinate is not equal.
    for (int i = 0; i < 3; ++i) {
        double at_limit[3] = {0, 0, 0};
        at_limit[i] = TolCoordinate;
        EXPECT_EQ(0, PointsEqualTol(zero, at_limit)) << i;
        double below[3] = {0, 0, 0};
        // The negative difference makes sure that the magnitude is compared, and 0.99 keeps it
        // clearly inside the limit.
        below[i] = -0.99 * TolCoordinate;
        EXPECT_EQ(1, PointsEqualTol(zero, below)) << i;
    }
}

TEST(PointRaw, CoincideRelIsAbsoluteNearTheOriginAndRelativeElsewhere) {
    const struct {
        double a[3], b[3];
        int expected;
        const char* what;
    } cases[] = {
        {{1e6, 0, 0}, {1e6 + 1, 0, 0}, 1, "a unit apart, far out: relative 1e-12"},
        {{1e6, 0, 0}, {1e6 + 100, 0, 0}, 0, "relative 1e-8"},
        {{0, 0, 0}, {1e-6, 0, 0}, 1, "near the origin: squared distance 1e-12"},
        {{0, 0, 0}, {0, 0, 1e-4}, 0, "relative once the larger reaches the limit: ratio 1"},
        {{1, 2, 3}, {1, 2, 3}, 1, "same point"},
        {{0, 1, 0}, {0, 1 + 1e-6, 0}, 1, "unit vectors 1e-6 apart"},
        {{0, 1, 0}, {0, 1, 1e-4}, 0, "unit vectors 1e-4 apart"},
    };
    // The table works with squared ratios: 1 unit at 1e6 is 1/1e12 = 1e-12 and coincides, 100
    // units is 1e4/1e12 = 1e-8 and does not. The limit lies between the two. From the origin to
    // 1e-4 the ratio is 1, however small the gap. Each pair runs both ways because the result must
    // not depend on which point comes first.
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, PointsCoincideRel(c.a, c.b)) << c.what;
        EXPECT_EQ(c.expected, PointsCoincideRel(c.b, c.a)) << c.what << " (swapped)";
    }
}

TEST(PointRaw, SecondAndThirdSetsKeepTheirArgumentOrder) {
    const double a[3] = {1, -2, 3};
    const double b[3] = {4, 5, -6};
    double out[3];
    // The position of the output differs between these functions: some take it last, as here,
    // others first, as VectorDifference does. The inputs are const, so passing one where the
    // output belongs does not compile.
    VectorScaleTo(a, 2, out);
    ExpectVec(2, -4, 6, out, "VectorScaleTo");
    VectorSum3(a, b, out);
    ExpectVec(5, 3, -3, out, "VectorSum3");
    Point3Difference(a, b, out);
    ExpectVec(-3, -7, 9, out, "Point3Difference");
    VectorDifference(out, a, b);
    ExpectVec(-3, -7, 9, out, "VectorDifference");
    CrossProduct3(out, a, b);
    // The products come to (12 - 15, 12 + 6, 5 + 8) = (-3, 18, 13).
    ExpectVec(-2 * -6 - 3 * 5, 3 * 4 - 1 * -6, 1 * 5 - -2 * 4, out, "CrossProduct3");
    Negate3(a, out);
    ExpectVec(-1, 2, -3, out, "Negate3");
    LinearCombine3(out, 1, a, -1, b);
    ExpectVec(-3, -7, 9, out, "LinearCombine3");
    double abs[3] = {-1, 0, -0.5};
    VectorAbs3(abs);
    ExpectVec(1, 0, 0.5, abs, "VectorAbs3");
    double v[3] = {0, 0, -4};
    VectorNormalizeInPlace(v);
    ExpectVec(0, 0, -1, v, "VectorNormalizeInPlace");

    EXPECT_EQ(4 - 10 - 18, VectorDot3(a, b));
    EXPECT_EQ(VectorDot3(a, b), DotProduct3(a, b));
    EXPECT_EQ(14.0, VectorNormSquared(a));
    EXPECT_DOUBLE_EQ(std::sqrt(14.0), VectorNorm(a));
    EXPECT_DOUBLE_EQ(std::sqrt(14.0), Length3(a));
    EXPECT_DOUBLE_EQ(std::sqrt(9.0 + 49.0 + 81.0), PointDistance3(a, b));
    // This is the z component of the cross product above, 13; the z values of a and b play no
    // part.
    EXPECT_EQ(1 * 5 - -2 * 4, Cross2(a, b));

    // Normalize3Checked uses the solid helpers' own, smaller squared-length limit.
    double dst[3] = {7, 7, 7};
    const double tiny[3] = {1e-11, 0, 0};
    // The return convention is the reverse of Normalize's: 0 here means refused and 1 means done,
    // where Normalize gives -1 and 0. Exchanging one function for the other therefore means
    // changing the caller's test as well as accepting another limit.
    EXPECT_EQ(0, Normalize3Checked(dst, tiny));
    ExpectVec(7, 7, 7, dst, "untouched");
    const double small[3] = {0, 1e-9, 0};
    // A length of 1e-9 is accepted here and refused by Normalize below, so the two limits must not
    // be merged.
    EXPECT_EQ(1, Normalize3Checked(dst, small));
    ExpectVec(0, 1, 0, dst, "normalised below Normalize's limit");
    EXPECT_EQ(-1, Normalize(dst, small));
}

TEST(PointRaw, PlanarDistancesIgnoreZ) {
    const double p[3] = {1, 2, 100};
    const double q[3] = {4, 6, -100};
    // The x and y differences are 3 and 4, so the planar distance is 5. The z values lie 200 apart
    // and would add 40000 to the square, as the last distance check shows, so any leak of z into a
    // planar function is plain to see.
    EXPECT_EQ(25.0, DistanceSquaredFromCoords(1, 2, 4, 6));
    EXPECT_EQ(5.0, DistanceFromCoords(1, 2, 4, 6));
    EXPECT_EQ(25.0, DistanceSquared2(p, q));
    EXPECT_EQ(5.0, Distance2(p, q));
    EXPECT_EQ(5.0, PlanarDistance(p, q));
    EXPECT_EQ(25.0, PlanarDistanceSquared2(p, q));
    EXPECT_EQ(25.0, PlanarDistanceSquared(p, q));
    EXPECT_EQ(25.0 + 40000.0, DistanceSquared3(p, q));

    double r[3];
    Point3SetXyz(r, 1, 2, 3);
    ExpectVec(1, 2, 3, r);
    const double x = 7, y = 8, z = 9;
    // The coordinates come from three separate doubles, which need not lie next to each other as
    // they do in a point.
    Point3FromRefs(r, &x, &y, &z);
    ExpectVec(7, 8, 9, r);
    double ox = 0, oy = 0, oz = 0;
    Point3ToRefs(r, &ox, &oy, &oz);
    EXPECT_EQ(7, ox);
    EXPECT_EQ(8, oy);
    EXPECT_EQ(9, oz);
}

TEST(Point3Value, DefaultsLayoutAndArithmetic) {
    const Point3 origin;
    ExpectVec(0, 0, 0, origin.Data());
    const Vector2 v2;
    EXPECT_EQ(0.0, v2.x);
    EXPECT_EQ(0.0, v2.y);

    // A Point3 is three doubles for the raw functions.
    Point3 p = MakePoint3(3, 0, 4);
    double out[3];
    // Data() hands the object's own coordinates to a raw function; that works as long as x, y and
    // z stay three consecutive doubles in this order.
    EXPECT_EQ(0, Normalize(out, p.Data()));
    ExpectVec(0.6, 0, 0.8, out);

    const Point3 q = Point3Init(1, 1, 1);
    const Vector3 v = MakeVector3(1, 2, 3);
    ExpectVec(2, 3, 4, Point3Add(q, v).Data());
    ExpectVec(0, -1, -2, Point3SubVector(q, v).Data());
    // The difference runs from the second point to the first: (3, 0, 4) - (1, 1, 1).
    ExpectVec(2, -1, 3, Point3Sub(p, q));
    Point3 r = q;
    Point3AddInPlace(r, v);
    ExpectVec(2, 3, 4, r.Data());
    Point3SubtractInPlace(r, v);
    ExpectVec(1, 1, 1, r.Data());
    // The operators have to agree with the named functions: (1, 1, 1) + (1, 2, 3) - (1, 1, 1) =
    // (1, 2, 3).
    r += v;
    r -= Vector3Init(1, 1, 1);
    ExpectVec(1, 2, 3, r.Data());
    EXPECT_DOUBLE_EQ(5.0, Point3DistanceTo(p, Point3()));
    Point3 s;
    Point3Assign(s, p);
    Point3CopyOut(s, out);
    ExpectVec(3, 0, 4, out);
}

TEST(Point3Value, NearIsInclusiveAtItsTolerance) {
    const Point3 p(1, 2, 3);
    // With a tolerance of zero a point is still near itself, which holds because the comparison is
    // <= and not <.
    EXPECT_EQ(1, Point3Near(p, p, 0.0));
    const Point3 origin;
    const Point3 at_tolerance(GeomTolerance, 0, 0);
    EXPECT_EQ(1, Point3NearDefault(origin, at_tolerance));
    EXPECT_EQ(0, Point3Differs(origin, at_tolerance));
    // One unit in the last place could be lost to rounding when the distance is squared, so the
    // extra factor moves the point clearly past the limit.
    const Point3 beyond(0, 0, std::nextafter(GeomTolerance, 1.0) * 1.0000001);
    EXPECT_EQ(0, Point3NearDefault(origin, beyond));
    EXPECT_EQ(1, Point3Differs(origin, beyond));
    // The 3-4-5 triangle gives a distance of exactly 5 without rounding, so the inclusive limit
    // can be tested at the limit itself.
    EXPECT_EQ(1, Point3Near(Point3(0, 3, 4), origin, 5.0));
    EXPECT_EQ(0, Point3Near(Point3(0, 3, 4), origin, 4.999));

    const Vector3 v(GeomTolerance, 0, 0);
    EXPECT_EQ(1, Vector3NearDefault(Vector3(), v));
    // The Differs functions are the complement of the Near ones: at exactly the tolerance, Near
    // gives 1 and Differs gives 0.
    EXPECT_EQ(0, Vector3Differs(Vector3(), v));
    EXPECT_EQ(1, Vector3Differs(Vector3(), Vector3(0, 2 * GeomTolerance, 0)));
    // Despite its name this test is inclusive: a length of 5 passes a limit of 5.
    EXPECT_EQ(1, Vector3IsShorter(Vector3(3, 4, 0), 5.0));
    EXPECT_EQ(0, Vector3IsShorter(Vector3(3, 4, 0), 4.999));
    EXPECT_EQ(1, Vector3IsUnit(Vector3(0, 0, -1), 0.0));
    // The tolerance applies to the length, which is off by 0.001. The squared length would be off
    // by 0.002001 and fail at 0.002.
    EXPECT_EQ(1, Vector3IsUnit(Vector3(0, 0, 1.001), 0.002));
    EXPECT_EQ(0, Vector3IsUnit(Vector3(0, 0, 1.001), 0.0005));
}

TEST(Vector3Value, Arithmetic) {
    const Vector3 v(1, 2, 3);
    const Vector3 w(4, -5, 6);
    ExpectVec(5, -3, 9, Vector3Add(v, w));
    ExpectVec(-3, 7, -3, Vector3Sub(v, w));
    ExpectVec(-1, -2, -3, Vector3Negate(v));
    ExpectVec(2, 4, 6, Vector3Scaled(v, 2));
    ExpectVec(2, 4, 6, ScaleVector3(2, v));
    ExpectVec(27, 6, -13, Vector3Cross(v, w));
    EXPECT_EQ(4 - 10 + 18, Vector3Dot(v, w));
    EXPECT_DOUBLE_EQ(std::sqrt(14.0), Vector3Length(v));
    EXPECT_DOUBLE_EQ(std::sqrt(14.0), LengthFromCoords(1, 2, 3));
    // The length is 5, so the components become 3/5 and -4/5.
    ExpectVec(0, 0.6, -0.8, Vector3Unit(Vector3(0, 3, -4)));

    Vector3 u = v;
    // Adding w and taking v away leaves w; halving and negating (4, -5, 6) then gives (-2, 2.5,
    // -3).
    Vector3AddInPlace(u, w);
    Vector3SubtractInPlace(u, v);
    ExpectVec(4, -5, 6, u);
    Vector3ScaleInPlace(u, 0.5);
    Vector3NegateInPlace(u);
    ExpectVec(-2, 2.5, -3, u);
    Vector3 n(0, -2, 0);
    Vector3Normalize(n);
    ExpectVec(0, -1, 0, n);
    ExpectVec(5, -3, 9, v + w);
    ExpectVec(3, 6, 9, 3.0 * v);
    ExpectVec(-3, -6, -9, -(v * 3.0));
    Vector3 t;
    Vector3Assign(t, w);
    double raw[3];
    Vector3CopyOut(t, raw);
    ExpectVec(4, -5, 6, raw);
}

TEST(Vector3Value, DirectionTests) {
    const Vector3 x(1, 0, 0);
    const Vector3 minus_2x(-2, 0, 0);
    EXPECT_EQ(1, Vector3Parallel(x, minus_2x, GeomTolerance));  // antiparallel counts
    EXPECT_EQ(0, DirectionsEqual(x, minus_2x, GeomTolerance));  // same direction only
    EXPECT_EQ(1, Vector3Parallel(x, Vector3(5, 0, 0), GeomTolerance));
    EXPECT_EQ(1, DirectionsEqual(x, Vector3(5, 0, 0), GeomTolerance));
    EXPECT_EQ(0, Vector3Parallel(x, Vector3(1, 1e-3, 0), GeomTolerance));
    // The tolerance is not an angle in radians. The vectors are about 1e-3 apart in direction, yet
    // 1e-6 accepts them, because the measured deviation is of second order, at most about 1e-6.
    EXPECT_EQ(1, Vector3Parallel(x, Vector3(1, 1e-3, 0), 1e-6));

    // A zero vector is perpendicular to nothing, although its dot product is zero.
    EXPECT_EQ(0, Vector3Perpendicular(Vector3(), x, 1.0));
    // A length of exactly GeomTolerance still counts as zero, so this vector is refused even with
    // the generous limit of 1.0.
    EXPECT_EQ(0, Vector3Perpendicular(x, Vector3(0, GeomTolerance, 0), 1.0));
    EXPECT_EQ(1, Vector3Perpendicular(x, Vector3(0, 5, 0), 0.0));
    EXPECT_EQ(1, Vector3Perpendicular(x, Vector3(0.5, 5, 0), 0.5));  // |v . w| <= t, inclusive
    // The dot product is not divided by the lengths: it is 0.5 here, above 0.49, whereas the
    // cosine would be about 0.1 and would pass. The tolerance therefore scales with the vectors.
    EXPECT_EQ(0, Vector3Perpendicular(x, Vector3(0.5, 5, 0), 0.49));

    const struct {
        Vector3 v;
        int axis;
    } axes[] = {
        {{1, 1, 1}, 0},  {{1, 2, 2}, 1},  {{0, 0, 0}, 0},  {{-3, 1, 2}, 0},
        {{1, -3, 2}, 1}, {{1, 2, -3}, 2}, {{2, 1, -2}, 0}, {{0, 0, -1e-300}, 2},
    };
    // Magnitudes are compared, and a tie goes to the earlier axis: (1, 2, 2) gives y and (2, 1,
    // -2) gives x. The zero vector is a tie of all three and gives x. The entry of -1e-300 shows
    // that there is no tolerance, and that squaring won't do, since its square underflows to zero.
    for (const auto& c : axes)
        EXPECT_EQ(c.axis, Vector3MajorAxis(c.v)) << c.v.x << " " << c.v.y << " " << c.v.z;
}

TEST(Vector3Value, PerpendicularRule) {
    // This is the largest double below the limit, so the table tests both sides of the switch with
    // no gap between them.
    const double below = std::nextafter(PerpendicularLimit, 0.0);
    const struct {
        Vector3 v, expected;
        const char* what;
    } cases[] = {
        {{0, 0, 1}, {1, 0, 0}, "Z axis: world Y x v"},
        {{1, 0, 0}, {0, 1, 0}, "X axis: world Z x v"},
        {{0, 2, 0}, {-2, 0, 0}, "Y axis: world Z x v"},
        {{PerpendicularLimit, 0, 1}, {0, PerpendicularLimit, 0}, "x at the limit: world Z (inclusive)"},
        {{0, -PerpendicularLimit, 1}, {PerpendicularLimit, 0, 0}, "y at the limit: world Z"},
        {{below, below, 1}, {1, 0, -below}, "both just below: world Y"},
    };
    // World Y x v is (v.z, 0, -v.x) and world Z x v is (-v.y, v.x, 0), so (0, 2, 0) gives (-2, 0,
    // 0). World Y takes over when x and y are both small, because v then runs almost along Z and a
    // product with Z would nearly vanish. The raw result keeps its length; AnyPerpendicular brings
    // it to 1.
    for (const auto& c : cases) {
        ExpectVec(c.expected.x, c.expected.y, c.expected.z, PerpendicularRaw(c.v), c.what);
        const Vector3 any = AnyPerpendicular(c.v);
        EXPECT_NEAR(1.0, Vector3Length(any), 1e-15) << c.what;
        EXPECT_NEAR(0.0, Vector3Dot(any, c.v), 1e-15) << c.what;
    }
}

Vector3 FixedPerpendicular(const Vector3&) {
    // The argument is ignored and the length is 2, so a result of (0, 0, 1) shows both that this
    // function was called and that AnyPerpendicular does the normalising itself.
    return Vector3(0, 0, 2);
}

TEST(Vector3Value, AnyPerpendicularGoesThroughTheRoutinePointer) {
    // The pointer is global state. The test stops here if something else is installed, since it
    // would otherwise restore the wrong routine.
    ASSERT_EQ(&PerpendicularRaw, PerpendicularRoutine);
    PerpendicularRoutine = FixedPerpendicular;
    const Vector3 r = AnyPerpendicular(Vector3(1, 0, 0));
    // The standard routine goes back before the result is checked, so later tests find it in place
    // whatever the outcome.
    PerpendicularRoutine = PerpendicularRaw;
    ExpectVec(0, 0, 1, r);
}

TEST(Vector3Value, ExtrusionXAxisFollowsTheArbitraryAxisRule) {
    const struct {
        Vector3 n, expected;
        const char* what;
    } cases[] = {
        {{0, 0, 1}, {1, 0, 0}, "+Z"},
        {{0, 0, -1}, {-1, 0, 0}, "-Z"},
        {{0, 0, 7}, {1, 0, 0}, "any length"},
        {{1, 0, 0}, {0, 1, 0}, "+X: world Z as reference"},
        {{0, 1, 0}, {-1, 0, 0}, "+Y: world Z as reference"},
        {{ArbitraryAxisLimit, 0, 1}, {0, 1, 0}, "x at the limit: world Z"},
    };
    // The same choice of reference as in the perpendicular rule, but with its own limit and a unit
    // result. For -Z, world Y x n gives (-1, 0, 0); for (0, 0, 7) the length 7 is divided out.
    for (const auto& c : cases) {
        Vector3 out(9, 9, 9);
        EXPECT_EQ(0, ExtrusionXAxis(&out, c.n)) << c.what;
        ExpectVec(c.expected.x, c.expected.y, c.expected.z, out, c.what);
    }

    // Just below the limit the reference is world Y: the x axis is (n.z, 0, -n.x), normalised.
    const double below = std::nextafter(ArbitraryAxisLimit, 0.0);
    Vector3 out;
    // Compare the last row of the table: with x at the limit the axis is (0, 1, 0), while here it
    // lies almost along +X. The axis swings by about a quarter turn at the limit, so changing < to
    // <= would rotate the coordinates of any normal exactly there.
    EXPECT_EQ(0, ExtrusionXAxis(&out, Vector3(below, below, 1)));
    EXPECT_EQ(0.0, out.y);
    EXPECT_GT(out.x, 0.99);
    EXPECT_NEAR(0.0, Vector3Dot(out, Vector3(below, below, 1)), 1e-16);

    // A tilted normal gives a unit axis perpendicular to it, in the world XY plane.
    const Vector3 tilted(0.3, -0.4, 0.5);
    // World Z x n is (0.4, 0.3, 0) with length 0.5, which gives (0.8, 0.6, 0).
    EXPECT_EQ(0, ExtrusionXAxis(&out, tilted));
    EXPECT_NEAR(1.0, Vector3Length(out), 1e-15);
    EXPECT_NEAR(0.0, Vector3Dot(out, tilted), 1e-15);
    EXPECT_EQ(0.0, out.z);

    // Too short to normalise: -1, out untouched.
    Vector3 untouched(9, 9, 9);
    EXPECT_EQ(-1, ExtrusionXAxis(&untouched, Vector3(1e-6, 0, 0)));
    EXPECT_EQ(-1, ExtrusionXAxis(&untouched, Vector3()));
    ExpectVec(9, 9, 9, untouched);
}

TEST(Vector2Value, ArithmeticAndTests) {
    const Point2 p = MakePoint2(1, 2);
    const Vector2 v = MakeVector2(3, -4);
    // (1, 2) + (3, -4) = (4, -2). The difference is again a 3-4-5 triangle, so the distance and
    // tolerance checks below work with an exact 5.
    const Point2 q = Point2AddVector(p, v);
    EXPECT_EQ(4, q.x);
    EXPECT_EQ(-2, q.y);
    const Point2 back = Point2SubVector(q, v);
    EXPECT_EQ(1, back.x);
    EXPECT_EQ(2, back.y);
    const Vector2 d = Point2Sub(q, p);
    EXPECT_EQ(3, d.x);
    EXPECT_EQ(-4, d.y);
    EXPECT_EQ(5.0, Point2DistanceTo(p, q));
    EXPECT_EQ(5.0, Vector2Length(v));
    Point2 r;
    Point2Assign(r, p);
    Point2AddInPlace(r, Vector2Init(1, 1));
    EXPECT_EQ(2, r.x);
    EXPECT_EQ(3, r.y);

    EXPECT_EQ(1, Point2Near(p, q, 5.0));  // inclusive
    EXPECT_EQ(0, Point2Near(p, q, 4.999));
    // A gap of exactly GeomTolerance is not yet a difference, the same rule as for Point3.
    EXPECT_EQ(0, Point2Differs(Point2(), Point2(0, GeomTolerance)));
    EXPECT_EQ(1, Point2Differs(Point2(), Point2(0, 2 * GeomTolerance)));

    // The vector is turned a quarter counter-clockwise: (x, y) becomes (-y, x), here (3, -4)
    // becomes (4, 3). Turning it the other way would give a zero dot product as well, so the
    // components are checked for their signs.
    const Vector2 perp = Vector2Perp(v);
    EXPECT_EQ(4, perp.x);
    EXPECT_EQ(3, perp.y);
    EXPECT_EQ(0.0, Vector2Dot(v, perp));
    const Vector2 neg = Vector2Negate(ScaleVector2(2, v));
    EXPECT_EQ(-6, neg.x);
    EXPECT_EQ(8, neg.y);
    Vector2 u = v;
    Vector2Normalize(u);
    EXPECT_DOUBLE_EQ(0.6, u.x);
    EXPECT_DOUBLE_EQ(-0.8, u.y);
    Vector2 w;
    Vector2Assign(w, v);
    // (-6, 8) is -2 times the vector, so opposite directions count as parallel in the plane too.
    EXPECT_EQ(1, Vector2Parallel(w, Vector2(-6, 8), GeomTolerance));
    EXPECT_EQ(0, Vector2Parallel(w, perp, GeomTolerance));
    const Vector3 lifted = Vector2To3(v);
    ExpectVec(3, -4, 0, lifted);
}

TEST(Vector2Value, Angle) {
    const struct {
        double x, y, expected;
        const char* what;
    } cases[] = {
        {1, 0, 0.0, "+X"},
        {1, 1, kPi / 4, "first quadrant"},
        {0, 1, kPi / 2, "+Y"},
        {-1, 0, kPi, "-X"},
        {-1, -1, 5 * kPi / 4, "third quadrant"},
        {0, -1, 3 * kPi / 2, "-Y"},
        {1, -0.001, FullTurn - std::atan(0.001), "just below +X"},
        {0, 0, 3 * kPi / 2, "zero vector counts as pointing down"},
        {GeomTolerance, 1, kPi / 2, "x within the vertical tolerance"},
        {-GeomTolerance, -1, 3 * kPi / 2, "x within the vertical tolerance, downward"},
    };
    // Angles run counter-clockwise from +X and are not negative. When x is within GeomTolerance
    // the angle snaps to straight up for positive y and otherwise straight down, which is where
    // the zero vector ends up. Above 4 radians neighbouring doubles are about 8.9e-16 apart, so
    // 1e-15 leaves room for a single rounding step.
    for (const auto& c : cases) EXPECT_NEAR(c.expected, Vector2Angle(Vector2(c.x, c.y)), 1e-15) << c.what;
    // A negative angle below the rounding unit of 2 pi comes out as 2 pi itself.
    EXPECT_EQ(FullTurn, Vector2Angle(Vector2(1, -1e-300)));
}

}  // namespace
}  // namespace drafter
