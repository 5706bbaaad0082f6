// Scalar math: truncation, angle reduction, the library's trigonometry against the C library, the
// special values of the arc tangents, the checked and clamped inverse functions and the comparisons.
#include "geometry/scalar_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "foundation/console.h"
#include "tests/support/console_capture.h"

namespace drafter {
namespace scalar_math_test {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Pi as the library holds it, so the exact comparisons below work with the library's own double.
constexpr double kPi = HalfTurn;


// Same value, and for zeros the same sign.
void ExpectSameDouble(double expected, double actual, const char* what) {
    // EXPECT_EQ takes 0.0 and -0.0 as equal, so the sign bit is compared as well. A NaN equals
    // nothing, not even itself, so NaN results need isnan instead of this helper.
    EXPECT_EQ(expected, actual) << what;
    EXPECT_EQ(std::signbit(expected), std::signbit(actual)) << what;
}

TEST(ScalarMathTruncate, SpecialValues) {
    const double two40 = 1099511627776.0;  // 2^40
    const double two31 = 2147483648.0;
    // The value 4503599627370495.5 is 2^52 - 0.5. From 2^52 on, neighbouring doubles are at least
    // 1 apart, so no larger number has a fraction to cut off.
    const struct {
        double x, expected;
        const char* what;
    } cases[] = {
        {-2.7, -2.0, "negative toward zero"},
        {2.7, 2.0, "positive toward zero"},
        {-0.5, -0.0, "negative fraction keeps the sign"},
        {0.0, 0.0, "zero"},
        {two31 - 0.5, two31 - 1.0, "just below the direct limit"},
        {two31 + 0.75, two31, "just above the direct limit (split path)"},
        {two40 + 0.5, two40, "split path"},
        {-(two40 + 0.5), -two40, "split path, negative"},
        {4503599627370495.5, 4503599627370495.0, "largest magnitudes with a fraction"},
        {1e300, 1e300, "no fraction: unchanged"},
        {kInf, kInf, "infinity"},
        {-kInf, -kInf, "negative infinity"},
    };
    for (const auto& c : cases) ExpectSameDouble(c.expected, TruncateReal(c.x), c.what);
    EXPECT_TRUE(std::isnan(TruncateReal(kNaN)));
}

TEST(ScalarMathNormalizeAngle, SpecialValues) {
    // 1e20 divided by a full turn is above 2^53, where doubles are whole numbers, so no part of a
    // turn is left and 0 is expected. Infinities and NaN also come back as 0, not as NaN.
    const struct {
        double x, expected;
        const char* what;
    } cases[] = {
        {-kPi / 2, 3 * kPi / 2, "negative quarter"},
        {FullTurn, 0.0, "full turn"},
        {0.0, 0.0, "zero"},
        {kPi, kPi, "half turn"},
        {-1e-20, 0.0, "tiny negative rounds to a full turn, which wraps to 0"},
        {1e20, 0.0, "no fraction"},
        {kInf, 0.0, "infinity"},
        {-kInf, 0.0, "negative infinity"},
        {kNaN, 0.0, "not a number"},
    };
    // The margin of 1e-15 allows one step of rounding: doubles near 3 pi / 2 are about 8.9e-16
    // apart.
    for (const auto& c : cases) EXPECT_NEAR(c.expected, NormalizeAngle(c.x), 1e-15) << c.what;
}

TEST(ScalarMathNormalizeAngle, AlwaysWithinOneTurnAndSameDirection) {
    // Covers almost eight turns either way. Sine and cosine are both compared because one alone
    // would let a mirrored angle pass: x and pi - x have the same sine.
    for (double x = -50.0; x <= 50.0; x += 0.37) {
        const double r = NormalizeAngle(x);
        ASSERT_GE(r, 0.0) << x;
        ASSERT_LT(r, FullTurn) << x;
        EXPECT_NEAR(std::sin(x), std::sin(r), 1e-13) << x;
        EXPECT_NEAR(std::cos(x), std::cos(r), 1e-13) << x;
    }
    // The angle is that of the direction from the first point to the second, so (1, 1) to (0, 1)
    // points along -x. Straight down gives 3 pi / 2 and not -pi / 2, and coinciding points give 0.
    EXPECT_NEAR(kPi, AngleFromCoords(1, 1, 0, 1), 1e-15);
    EXPECT_NEAR(3 * kPi / 2, AngleFromCoords(0, 0, 0, -1), 1e-15);
    EXPECT_EQ(0.0, AngleFromCoords(2, 2, 2, 2));
}

TEST(ScalarMathTrig, SpecialValues) {
    // Exact comparisons: the C library gives about 1.2e-16 for the sine of the double nearest pi,
    // while Sine has to give a true zero there.
    EXPECT_EQ(0.0, Sine(0.0));
    EXPECT_EQ(1.0, Sine(QuarterTurn));
    EXPECT_EQ(0.0, Sine(HalfTurn));
    EXPECT_EQ(0.0, Sine(FullTurn));
    EXPECT_DOUBLE_EQ(-1.0, Sine(7 * kPi / 2));
    EXPECT_DOUBLE_EQ(-1.0, Sine(-kPi / 2));
    EXPECT_EQ(1.0, Cosine(0.0));
    EXPECT_EQ(0.0, Cosine(QuarterTurn));
    EXPECT_DOUBLE_EQ(-1.0, Cosine(-kPi));
    EXPECT_DOUBLE_EQ(-1.0, Cosine(kPi));
    // A cosine of exactly zero: Tangent divides by TinyCosine, TangentGuarded gives its fixed value.
    EXPECT_EQ(1.0 / TinyCosine, Tangent(QuarterTurn));
    EXPECT_TRUE(std::isfinite(Tangent(QuarterTurn)));
    EXPECT_EQ(TangentGuardedValue, TangentGuarded(QuarterTurn));
    EXPECT_DOUBLE_EQ(1.0, Tangent(kPi / 4));
    EXPECT_DOUBLE_EQ(1.0, TangentGuarded(kPi / 4));
}

TEST(ScalarMathTrig, NonFiniteAndHugeArgumentsEnd) {
    EXPECT_TRUE(std::isnan(Sine(kNaN)));
    EXPECT_TRUE(std::isnan(Sine(kInf)));
    EXPECT_TRUE(std::isnan(Sine(-kInf)));
    EXPECT_TRUE(std::isnan(Cosine(kInf)));
    // Doubles near 1e20 are 16384 apart, so taking off one turn at a time would leave the value
    // unchanged and never finish. With no meaningful angle left in such arguments, only the range
    // of the result is checked.
    for (double x : {1e300, -1e300, 1e20, -3e17}) {
        const double s = Sine(x);
        EXPECT_TRUE(s >= -1.0 && s <= 1.0) << x;
        const double c = Cosine(x);
        EXPECT_TRUE(c >= -1.0 && c <= 1.0) << x;
    }
}

TEST(ScalarMathTrig, MatchesTheCLibrary) {
    // Within one turn the only error is rounding; farther out, the rounding of 2 pi itself adds up.
    for (double x = -FullTurn; x <= 2 * FullTurn; x += 0.001) {
        ASSERT_NEAR(std::sin(x), Sine(x), 6e-16) << x;
        ASSERT_NEAR(std::cos(x), Cosine(x), 6e-16) << x;
    }
    for (double x = -200.0; x <= 200.0; x += 0.0731) {
        // The allowance grows with the number of turns taken off: about 4e-16 near zero, 8e-14 at
        // x = 200.
        const double angle_error = 4e-16 * (1.0 + std::fabs(x));
        ASSERT_NEAR(std::sin(x), Sine(x), angle_error) << x;
        ASSERT_NEAR(std::cos(x), Cosine(x), angle_error) << x;
        // The slope of the tangent is 1 + t * t, so an error in the angle is magnified by that
        // much: a cosine of 0.01 gives a factor of 10000. Closer to the poles the comparison would
        // say little and is skipped.
        if (std::fabs(std::cos(x)) > 1e-3) {
            const double t = std::tan(x);
            ASSERT_NEAR(t, Tangent(x), angle_error * (1 + t * t)) << x;
        }
    }
    // Small positive arguments keep their relative precision; negative ones are first carried into one
    // turn, so they keep only the absolute precision of values near 2 pi.
    for (double x : {1e-300, 1e-20, 1e-8, 3e-5}) EXPECT_DOUBLE_EQ(std::sin(x), Sine(x)) << x;
    for (double x : {-1e-300, -1e-20, -3e-5}) EXPECT_NEAR(std::sin(x), Sine(x), 1e-15) << x;
}

TEST(ScalarMathArcTangent, MatchesTheCLibraryAcrossTheReductions) {
    // Below the table, every table step and its boundaries, the reciprocal range, and extremes.
    for (double m = 1e-300; m < 1e300; m *= 1.0137) {
        for (double x : {m, -m}) {
            const double expected = std::atan(x);
            ASSERT_NEAR(expected, ArcTangent(x), 4e-16 * std::fabs(expected)) << x;
        }
    }
    for (int d = 0; d <= 64; ++d) {
        // Each sixteenth up to 4 is tried with the doubles just below and above it, so both sides
        // of a boundary are hit. At d = 0 the tolerance itself becomes 0, and zero and the
        // smallest positive double must come back exactly.
        for (double x : {d / 16.0, std::nextafter(d / 16.0, 0.0), std::nextafter(d / 16.0, 10.0)}) {
            ASSERT_NEAR(std::atan(x), ArcTangent(x), 4e-16 * std::fabs(std::atan(x))) << x;
        }
    }
}

TEST(ScalarMathArcTangent, SpecialValues) {
    EXPECT_EQ(QuarterTurn, ArcTangent(kInf));
    EXPECT_EQ(-QuarterTurn, ArcTangent(-kInf));
    EXPECT_TRUE(std::isnan(ArcTangent(kNaN)));
    EXPECT_EQ(0.0, ArcTangent(0.0));
    EXPECT_NEAR(kPi / 4, ArcTangent(1.0), 1e-16);

    // Negative zeros differ from the C library here: std::atan2(-0.0, -1.0) is -pi and
    // std::atan2(-0.0, -0.0) is -pi, where ArcTangent2 gives pi and 0.
    const struct {
        double y, x, expected;
        const char* what;
    } cases[] = {
        {0.0, 0.0, 0.0, "origin"},
        {-0.0, -0.0, 0.0, "origin, negative zeros"},
        {1.0, 0.0, QuarterTurn, "up"},
        {-1.0, 0.0, -QuarterTurn, "down"},
        {1.0, -0.0, QuarterTurn, "up, x = -0"},
        {0.0, -1.0, kPi, "left"},
        {-0.0, -1.0, kPi, "left, y = -0 still gives pi"},
        {-1e-300, -1.0, -kPi, "just below the negative x axis"},
        {0.0, 1.0, 0.0, "right"},
        {1.0, 1.0, kPi / 4, "first quadrant"},
        {1.0, -1.0, 3 * kPi / 4, "second quadrant"},
        {-1.0, -1.0, -3 * kPi / 4, "third quadrant"},
        {-1.0, 1.0, -kPi / 4, "fourth quadrant"},
    };
    for (const auto& c : cases) EXPECT_NEAR(c.expected, ArcTangent2(c.y, c.x), 1e-15) << c.what;
    // The two sides of the jump at the negative x axis, this time without a margin: any y below
    // zero, however small, gives -pi.
    EXPECT_EQ(kPi, ArcTangent2(0.0, -1.0));
    EXPECT_EQ(-kPi, ArcTangent2(-1e-300, -1.0));
}

TEST(ScalarMathArcTangent, GuardedGivesAQuarterTurnOnlyWhenBothAreTiny) {
    // Half the tolerance counts as tiny, the tolerance itself doesn't. Without the guard (small,
    // -small) would give 3 pi / 4 and (0, 0) would give 0. One coordinate at the limit is enough
    // for the plain result.
    const double small = 0.5 * SolidUtilTolerance;
    EXPECT_EQ(QuarterTurn, ArcTangent2Guarded(small, -small));
    EXPECT_EQ(QuarterTurn, ArcTangent2Guarded(0.0, 0.0));
    EXPECT_EQ(ArcTangent2(-1.0, SolidUtilTolerance), ArcTangent2Guarded(-1.0, SolidUtilTolerance));
    EXPECT_EQ(ArcTangent2(small, -SolidUtilTolerance), ArcTangent2Guarded(small, -SolidUtilTolerance));
}

TEST(ScalarMathInverse, CheckedMatchesTheCLibraryWithoutReport) {
    ConsoleCapture capture;
    // 1/64 is exact in binary, so the steps add up without rounding and the loop lands on -1, 0
    // and 1 themselves. Both ends belong to the domain and must not cause a report.
    for (double x = -1.0; x <= 1.0; x += 1.0 / 64) {
        EXPECT_NEAR(std::asin(x), ArcSinChecked(x), 1e-15) << x;
        EXPECT_NEAR(std::acos(x), ArcCosChecked(x), 1e-15) << x;
    }
    EXPECT_EQ(QuarterTurn, ArcSinChecked(1.0));
    EXPECT_EQ(-QuarterTurn, ArcSinChecked(-1.0));
    EXPECT_EQ("", capture.Text());
}

TEST(ScalarMathInverse, DomainErrorIsLoggedAndGivesNotANumber) {
    for (double x : {1.0000001, -2.0, 1e300}) {
        // A fresh capture for each value, so a message logged for one can't satisfy the check for
        // the next.
        ConsoleCapture capture;
        EXPECT_TRUE(std::isnan(ArcSinChecked(x))) << x;
        EXPECT_NE(std::string::npos, capture.Text().find("Domain error 2")) << x;
    }
    ConsoleCapture capture;
    EXPECT_TRUE(std::isnan(ArcCosChecked(-1.5)));
    EXPECT_NE(std::string::npos, capture.Text().find("Domain error 2"));
}

TEST(ScalarMathInverse, ClampedNeverReachTheDomainError) {
    ConsoleCapture capture;
    // Values beyond the ends are treated as the nearest end, infinity included, while 0.5 passes
    // through unchanged. The empty console text checked last shows that clamping happens before
    // the domain check could log anything.
    const struct {
        double x, asin, acos;
    } cases[] = {
        {1.5, QuarterTurn, 0.0}, {-1.5, -QuarterTurn, kPi}, {kInf, QuarterTurn, 0.0},
        {1.0, QuarterTurn, 0.0}, {-1.0, -QuarterTurn, kPi}, {0.5, kPi / 6, kPi / 3},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(c.asin, ArcSinClamped(c.x), 1e-15) << c.x;
        EXPECT_NEAR(c.acos, ArcCosClamped(c.x), 1e-15) << c.x;
    }
    EXPECT_EQ("", capture.Text());
}

TEST(ScalarMathCompare, NearlyEqualRel) {
    // 1e10 and 1e10 + 1 differ by a relative 1e-10 and still count as equal, 1 and 1 + 1e-9 don't.
    // Against 0.0 the difference is as large as the other value, so even 1e-300 fails. Infinity
    // minus infinity is NaN, so equal infinities can't be recognised by their difference.
    const struct {
        double a, b;
        int expected;
    } cases[] = {
        {1e10, 1e10 + 1, 1},  // relative far from zero
        {0.0, 1e-300, 0},     // very strict near zero
        {1.0, 1.0, 1},        // equal
        {-5.0, -5.0, 1},     {1.0, 1.0 + 1e-11, 1}, {1.0, 1.0 + 1e-9, 0},
        {1.0, -1.0, 0},      {kInf, kInf, 1},       {kNaN, kNaN, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, NearlyEqualRel(c.a, c.b)) << c.a << " " << c.b;
}

TEST(ScalarMathCompare, AngleInRange) {
    // The reduction keeps a full period for positive values: 720 becomes 360, which lies in the
    // wrapping range 350 to 10 but not in 0 to 90, whereas -360 becomes 0 and does lie in 0 to 90.
    // A period of zero or less gives 0 even when x lies between start and end, as 45 does here.
    const struct {
        double start, end, period, x;
        int expected;
        const char* what;
    } cases[] = {
        {3 * kPi / 2, kPi / 2, FullTurn, 0.0, 1, "range wraps through zero"},
        {3 * kPi / 2, kPi / 2, FullTurn, kPi, 0, "outside a wrapping range"},
        {kPi / 2, 3 * kPi / 2, FullTurn, -kPi, 1, "-pi reduces to pi"},
        {kPi / 2, 3 * kPi / 2, FullTurn, 0.0, 0, "outside a plain range"},
        {kPi / 2, 3 * kPi / 2, FullTurn, kPi / 2, 1, "start inclusive"},
        {kPi / 2, 3 * kPi / 2, FullTurn, 3 * kPi / 2, 1, "end inclusive"},
        {kPi / 4, kPi / 2, FullTurn, kPi / 3 + 1e6 * FullTurn, 1, "far value reduced"},
        {kPi / 4, kPi / 2, FullTurn, kPi / 3 - 1e6 * FullTurn, 1, "far negative value reduced"},
        {350.0, 10.0, 360.0, 0.0, 1, "degrees, wrapping"},
        {350.0, 10.0, 360.0, 720.0, 1, "period is kept: 720 reduces to 360"},
        {0.0, 90.0, 360.0, 720.0, 0, "period is kept, so 720 is not 0"},
        {0.0, 90.0, 360.0, -360.0, 1, "-360 reduces to 0"},
        {10.0, 10.0, 360.0, 10.0, 1, "empty range holds its own end"},
        {0.0, 90.0, 360.0, kInf, 0, "infinite value"},
        {0.0, 90.0, 360.0, kNaN, 0, "not a number"},
        {0.0, 90.0, 0.0, 45.0, 0, "zero period"},
        {0.0, 90.0, -360.0, -45.0, 0, "negative period"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, AngleInRange(c.start, c.end, c.period, c.x)) << c.what;
}

TEST(ScalarMathCompare, SmallHelpers) {
    EXPECT_EQ(0, IsNearZero(PlaneZeroTolerance));  // strict
    EXPECT_EQ(0, IsNearZero(-PlaneZeroTolerance));
    EXPECT_EQ(1, IsNearZero(0.5 * PlaneZeroTolerance));
    EXPECT_EQ(1, IsNearZero(-0.0));

    EXPECT_EQ(1, TriSign(1e-300));
    EXPECT_EQ(-1, TriSign(-kInf));
    EXPECT_EQ(0, TriSign(-0.0));
    // NaN is neither above nor below zero, so it shares the answer of zero.
    EXPECT_EQ(0, TriSign(kNaN));

    EXPECT_EQ(50.0, LinearInterpolate(0, 10, 0, 100, 5));
    // The arguments are the two positions, their two values and the place asked for: 100 + (20 /
    // 10) * (0 - 100) = -100. When the positions coincide, the answer is 0 and neither of the
    // given values.
    EXPECT_EQ(-100.0, LinearInterpolate(0, 10, 100, 0, 20));  // extrapolates
    EXPECT_EQ(0.0, LinearInterpolate(3, 3, 7, 9, 3));         // a equal to b

    EXPECT_EQ(2.0, AbsValue(-2.0));
    EXPECT_EQ(1.0, MinReal(1.0, 2.0));
    EXPECT_EQ(1.0, MinReal(2.0, 1.0));
    EXPECT_EQ(2.0, MaxReal(1.0, 2.0));
    EXPECT_EQ(2.0, MaxReal(2.0, 1.0));
    // Equal values: MinReal answers a, MaxReal answers a.
    ExpectSameDouble(-0.0, MinReal(-0.0, 0.0), "min of equal zeros");
    // The two zeros compare equal, so only the sign shows which argument came back. Swapping the
    // operands of the comparison inside either function could change that.
    ExpectSameDouble(-0.0, MaxReal(-0.0, 0.0), "max of equal zeros");
}

}  // namespace
}  // namespace scalar_math_test
}  // namespace drafter
