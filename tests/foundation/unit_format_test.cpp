/*
 * Checks the text that FormatReal gives for distances and angles once UnitFormatInstall has put
 * the unit formatter behind it. The drawing's settings, the requested units, the angle reduction
 * and the hook are shared state, so the fixture resets them around each test. A test writes the
 * settings, packs kind and options into one word with RealKindWord, and compares the string
 * returned by Real. The modes are covered by tables of rows, while UnitSettingsFor, the %q
 * conversion and the message file texts have tests of their own.
 */
#include "foundation/unit_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "foundation/format.h"
#include "foundation/message_file.h"

namespace drafter {
namespace {

constexpr double kPi = 3.14159265358979323846;

double Radians(double degrees) {
    return degrees * kPi / 180.0;
}

// Every test starts from the settings of a new drawing with FormatReal installed, and leaves them so.
class UnitFormatTest : public testing::Test {
protected:
    void SetUp() override {
        DrawingUnits() = kDrawingUnitDefaults;
        RequestedUnitsCurrent() = {kDistDecimal, 4};
        UnitFormatNormalizeAngleSet(nullptr);
        UnitFormatInstall();
    }
    void TearDown() override {
        DrawingUnits() = kDrawingUnitDefaults;
        RequestedUnitsCurrent() = {kDistDecimal, 4};
        UnitFormatNormalizeAngleSet(nullptr);
        FormatRealHookSet(nullptr);
    }

    // Runs one value through FormatReal and returns the text. The kind word carries the kind
    // together with the option flags, so a bare kind such as 0 or kRealKindAngle means no options.
    // The value goes in by address.
    static std::string Real(int kind_word, double value, int width = kFormatRealDefaultWidth) {
        char buffer[kFormatRealBufferSize];
        // Filling with a nonzero letter makes a missing terminator visible: strnlen then runs on
        // to the end of the array, n equals its size, and the check below fails without a read
        // past the end.
        std::memset(buffer, 'Z', sizeof buffer);
        FormatReal(kind_word, buffer, &value, width);
        const std::size_t n = strnlen(buffer, sizeof buffer);
        EXPECT_LT(n, sizeof buffer) << "text not terminated within the buffer";
        return std::string(buffer, n);
    }
};

// ---- Distances --------------------------------------------------------------------------------------------

struct DistanceCase {
    // Stored in distance_mode: 1 is scientific, 2 decimal, 3 engineering, 4 architectural and 5
    // fractional. Another number, such as 9, is formatted as decimal.
    int mode;
    // Counts decimals in the decimal, scientific and engineering rows. In the architectural and
    // fractional rows it is the power of two of the denominator: 0 rounds to whole inches, 4 to
    // sixteenths and 7 to 128ths.
    int precision;
    // Flags for this one call, packed into the kind word. They can overrule the drawing:
    // kUnitOptNeverCompact keeps the space before the fraction even when unit_options holds
    // kUnitsCompact.
    int options;
    unsigned unit_options;
    double value;
    // Room for the text, sign included. A text that does not fit turns into exponent form with as
    // many decimals as there is room for; a stacked fraction is exempt.
    int width;
    const char* expected;
};

using UnitFormatDistanceTest = UnitFormatTest;

// Traces, with values in inches: 18.5 is one foot and 6.5, and 0.5 is 8/16, reduced to 1/2, hence
// 1'-6 1/2". For 11.99 the sixteenths come to 191.84, rounded to 192, which is twelve whole inches
// and carries into 1'-0". At width 6 the nine characters of the first text do not fit, and
// exponent form with 6 - 6 = 0 decimals gives 2E+01.
TEST_F(UnitFormatDistanceTest, ModesAndOptions) {
    const int w = kFormatRealDefaultWidth;
    const DistanceCase cases[] = {
        // Architectural.
        {4, 4, 0, 0, 18.5, w, "1'-6 1/2\""},
        {4, 4, 0, kUnitsCompact, 18.5, w, "1'-6-1/2\""},
        {4, 4, kUnitOptNeverCompact, kUnitsCompact, 18.5, w, "1'-6 1/2\""},
        {4, 4, kUnitOptDegreeText, 0, 18.5, w, "1'-6\\F{1/2}\""},
        {4, 4, 0, 0, -18.5, w, "-1'-6 1/2\""},
        {4, 4, 0, 0, 0.25, w, "0'-0 1/4\""},
        {4, 4, kUnitOptNoZeroFeet, 0, 0.25, w, "1/4\""},
        {4, 4, kUnitOptNoZeroInches, 0, 0.25, w, "0'-0 1/4\""},  // only zero inches without a fraction go
        {4, 4, 0, 0, 11.99, w, "1'-0\""},                        // rounds into a whole foot
        {4, 4, kUnitOptNoZeroInches, 0, 12.0, w, "1'"},
        {4, 4, kUnitOptNoZeroInches, 0, 24.0, w, "2'"},
        {4, 4, 0, 0, 0.0, w, "0'-0\""},
        {4, 4, kUnitOptNoZeroFeet | kUnitOptNoZeroInches, 0, 0.0, w, "0\""},
        {4, 4, 0, 0, 30.0 + 6.0 / 16.0, w, "2'-6 3/8\""},              // 6/16 reduced
        {4, 0, 0, 0, 18.5, w, "1'-7\""},                               // denominator 1: half rounds up
        {4, 7, kUnitOptNoZeroFeet, 0, 127.0 / 128.0, w, "127/128\""},  // a fraction beginning with 12
        {4, 4, 0, 0, 18.5, 6, "2E+01"},                                // too wide for the width
        {4, 4, kUnitOptDegreeText, 0, 18.5, 6, "1'-6\\F{1/2}\""},      // stacked: no width limit
        {4, 4, 0, 0, 1.0e13, w, "1.0000E+13"},                         // above the feet-and-inch range
        // Engineering.
        {3, 2, 0, 0, 18.5, w, "1'-6.50\""},
        {3, 2, kUnitOptNoZeroFeet, 0, 0.5, w, "0.50\""},
        {3, 2, kUnitOptNoZeroFeet | kUnitOptNoLeadingZero, 0, 0.5, w, ".50\""},
        {3, 2, kUnitOptNoTrailingZeros, 0, 18.5, w, "1'-6.5\""},
        {3, 2, 0, 0, 11.999, w, "1'-0.00\""},
        {3, 2, kUnitOptNoZeroInches, 0, 12.0, w, "1'"},
        {3, 2, kUnitOptNoZeroInches | kUnitOptNoLeadingZero, 0, 36.001, w, "3'"},
        // Fractional: no feet, no inch mark, no carry into feet.
        {5, 4, 0, 0, 18.5, w, "18 1/2"},
        {5, 4, 0, 0, 0.25, w, "1/4"},
        {5, 4, 0, 0, 0.0, w, "0"},
        {5, 4, 0, 0, 11.99, w, "12"},
        {5, 4, 0, kUnitsCompact, 3.75, w, "3-3/4"},
        // Decimal and the zero options.
        {2, 4, 0, 0, 2.5, w, "2.5000"},
        {2, 4, kUnitOptNoTrailingZeros, 0, 2.5, w, "2.5"},
        {2, 4, kUnitOptNoTrailingZeros, 0, 3.0, w, "3"},
        {2, 4, kUnitOptNoLeadingZero, 0, 0.25, w, ".2500"},
        {2, 4, kUnitOptNoLeadingZero | kUnitOptNoTrailingZeros, 0, 0.25, w, ".25"},
        {2, 4, kUnitOptNoLeadingZero | kUnitOptNoTrailingZeros, 0, -0.25, w, "-.25"},
        {2, 4, kUnitOptNoLeadingZero | kUnitOptNoTrailingZeros, 0, 0.0, w, "0"},
        {2, 0, kUnitOptNoLeadingZero | kUnitOptNoTrailingZeros, 0, 10.0, w, "10"},  // no point: as it stands
        {2, 4, 0, 0, -0.00001, w, "0.0000"},     // no sign on a text of zeros
        {2, 4, 0, 0, 12345.678, 8, "1.23E+04"},  // wider than the width: min(4, 8 - 6) decimals
        {2, 2, 0, 0, -1234.5, 6, "-1E+03"},      // the sign takes one place of the width
        {2, 4, 0, 0, 1.0e200, w, "********"},    // three-digit exponent
        {9, 3, 0, 0, 2.5, w, "2.500"},           // an unknown mode shows decimal
        // Scientific.
        {1, 2, 0, 0, 18.5, w, "1.85E+01"},
        {1, 2, 0, 0, 0.00001, w, "1.00E-05"},
        {1, 4, 0, 0, 0.0, w, "0.0000E+00"},
        {1, 2, 0, 0, 1.0e150, w, "********"},
        {1, 2, kUnitOptNoTrailingZeros, 0, 18.0, w, "1.80E+01"},  // a text with an E keeps its zeros
    };
    for (const DistanceCase& c : cases) {
        DrawingUnits().distance_mode = static_cast<std::int16_t>(c.mode);
        DrawingUnits().distance_precision = static_cast<std::int16_t>(c.precision);
        DrawingUnits().unit_options = static_cast<std::uint16_t>(c.unit_options);
        EXPECT_EQ(Real(RealKindWord(kRealKindDistance, c.options), c.value, c.width), c.expected)
            << "mode " << c.mode << " precision " << c.precision << " options " << c.options << " value "
            << c.value << " width " << c.width;
    }
}

TEST_F(UnitFormatDistanceTest, NonFiniteValuesAndLongTexts) {
    for (int mode = 1; mode <= 5; ++mode) {
        DrawingUnits().distance_mode = static_cast<std::int16_t>(mode);
        EXPECT_EQ(Real(0, std::numeric_limits<double>::quiet_NaN()), "NAN") << mode;
        EXPECT_EQ(Real(0, std::numeric_limits<double>::infinity()), "INF") << mode;
        EXPECT_EQ(Real(0, -std::numeric_limits<double>::infinity()), "-INF") << mode;
    }
    // The largest precision and width still give a terminated text within the hook's buffer.
    DrawingUnits().distance_mode = kDistDecimal;
    DrawingUnits().distance_precision = 32767;
    EXPECT_EQ(Real(0, -1.0e-3, 100000).substr(0, 8), "-0.00100");
    DrawingUnits().distance_mode = kDistArchitectural;
    DrawingUnits().distance_precision = 32767;
    EXPECT_EQ(Real(0, 18.5, 100000), "1'-6 1/2\"");
    DrawingUnits().angle_mode = kAngleDegMinSec;
    DrawingUnits().angle_precision = 32767;
    // Degrees of 102 digits and seconds with every decimal the formatter gives still fit.
    const std::string dms = Real(kRealKindAngleDelta, -1.0e100, 100000);
    // 1e100 radians is about 5.7295779513e101 degrees. The sign and eleven leading digits are
    // compared, as digits beyond the accuracy of a double carry no meaning.
    EXPECT_EQ(dms.substr(0, 12), "-57295779513") << dms;
    EXPECT_LT(dms.size(), static_cast<std::size_t>(kFormatRealBufferSize));
}

// ---- Settings: kinds, options and scale factors -----------------------------------------------------------

TEST_F(UnitFormatTest, SettingsForKindsAndOptions) {
    DrawingUnitSettings& units = DrawingUnits();
    units.distance_mode = kDistArchitectural;
    // Precisions 4, 3 and 5 and factors 2 and 10 differ from one another, so each result shows
    // which source it was taken from.
    units.distance_precision = 4;
    units.angle_mode = kAngleGrads;
    units.angle_precision = 3;
    units.scale_factor = 2.0;
    units.scale_factor_alt = 10.0;
    RequestedUnitsCurrent() = {kDistEngineering, 5};

    struct Case {
        // Kind 0 takes the distance settings and kinds 2 and 3 the angle settings; the other kinds
        // tried, 1, 7 and 255, take the requested units. kUnitOptRequested sends kinds 0 and 2 to
        // the requested units as well.
        int kind;
        int options;
        unsigned unit_options;
        int mode;
        int precision;
        // The call starts from 1.0, so this is the factor applied: 2.0 is the main one, 10.0 the
        // alternative, and 1.0 means no scaling.
        double value;
    } const cases[] = {
        {0, 0, 0, kDistArchitectural, 4, 1.0},
        {0, 0, kUnitsApplyScale, kDistArchitectural, 4, 2.0},
        {0, kUnitOptRequested, 0, kDistEngineering, 5, 1.0},
        {0, kUnitOptAltScale, kUnitsApplyScale, kDistDecimal, 5, 10.0},  // engineering shown as decimal
        {0, kUnitOptAltScale, 0, kDistDecimal, 5, 1.0},                  // no scaling without the bit
        {1, 0, kUnitsApplyScale, kDistEngineering, 5, 1.0},              // only kind 0 is scaled
        {7, kUnitOptRequested, 0, kDistEngineering, 5, 1.0},
        {255, 0, 0, kDistEngineering, 5, 1.0},
        {2, 0, kUnitsApplyScale, kAngleGrads, 3, 1.0},
        {3, 0, 0, kAngleGrads, 3, 1.0},
        {2, kUnitOptRequested, 0, kDistEngineering, 5, 1.0},
    };
    for (const Case& c : cases) {
        units.unit_options = static_cast<std::uint16_t>(c.unit_options);
        double value = 1.0;
        // None of the rows expects -1, so an output left unwritten shows up as a mismatch.
        int mode = -1;
        int precision = -1;
        UnitSettingsFor(c.kind, c.options, &value, &mode, &precision);
        EXPECT_EQ(mode, c.mode) << "kind " << c.kind << " options " << c.options;
        EXPECT_EQ(precision, c.precision) << "kind " << c.kind << " options " << c.options;
        EXPECT_DOUBLE_EQ(value, c.value) << "kind " << c.kind << " options " << c.options;
    }

    // Option 0x40 with requested architectural units: decimal with (p + 2) / 3 decimals.
    RequestedUnitsCurrent() = {kDistArchitectural, 4};
    int mode = 0;
    int precision = 0;
    // The value may be null when just mode and precision are wanted. The precision comes from
    // integer division: (4 + 2) / 3 = 2.
    UnitSettingsFor(0, kUnitOptAltScale, nullptr, &mode, &precision);
    EXPECT_EQ(mode, kDistDecimal);
    EXPECT_EQ(precision, 2);
    // A negative precision becomes 0.
    RequestedUnitsCurrent() = {kDistDecimal, -3};
    UnitSettingsFor(1, 0, nullptr, &mode, &precision);
    EXPECT_EQ(precision, 0);
}

TEST_F(UnitFormatTest, ScaledAndRequestedDistances) {
    DrawingUnits().unit_options = kUnitsApplyScale;
    DrawingUnits().scale_factor = 2.0;
    DrawingUnits().scale_factor_alt = -0.5;
    RequestedUnitsCurrent() = {kDistArchitectural, 4};
    EXPECT_EQ(Real(0, 1.25), "2.5000");
    EXPECT_EQ(Real(1, 18.5), "1'-6 1/2\"");                                   // requested units, not scaled
    // Scaling comes before formatting: 9.25 times 2 is 18.5 inches.
    EXPECT_EQ(Real(RealKindWord(0, kUnitOptRequested), 9.25), "1'-6 1/2\"");  // scaled, requested units
    EXPECT_EQ(Real(RealKindWord(0, kUnitOptAltScale), 5.0), "-2.50");  // second factor, decimal (4+2)/3
}

// ---- Angles -----------------------------------------------------------------------------------------------

struct AngleCase {
    // Stored in angle_mode: 0 is decimal degrees, 1 degrees, minutes and seconds, 2 grads, 3
    // radians and 4 surveyor's bearings.
    int mode;
    // Decimals for degrees, grads and radians. With minutes and seconds it selects the parts: 0
    // stops at degrees, 2 adds minutes, 4 adds seconds, and the excess over 4 is the number of
    // decimals of the seconds, so 6 gives 45.00.
    int precision;
    // kRealKindAngle is a direction, measured from the base angle and brought into one turn.
    // kRealKindAngleDelta is a difference, which keeps its sign and may exceed a turn, as 400
    // does.
    int kind;
    int options;
    // Subtracted before the direction is applied: angle 0 with base 90 gives -90, shown as 270,
    // and clockwise turns that into 90.
    double base_degrees;
    bool clockwise;
    unsigned unit_options;
    double degrees;
    // Limits the decimals to width - 4 for decimal degrees, so width 6 leaves two. For minutes and
    // seconds it cuts whole parts, and the last part kept is rounded.
    int width;
    const char* expected;
};

using UnitFormatAngleTest = UnitFormatTest;

// Traces: 45.5125 degrees leave 0.5125 * 60 = 30.75 minutes, and 0.75 * 60 = 45 seconds; cut at
// minutes it rounds to 31. A bearing counts from north or south: 100 lies 10 past north towards
// west, and 300 lies 30 past south towards east. An angle on an axis gives its letter alone.
TEST_F(UnitFormatAngleTest, ModesBaseAndDirection) {
    const int w = kFormatRealDefaultWidth;
    const int a = kRealKindAngle;
    const int d = kRealKindAngleDelta;
    const int deg = kUnitOptDegreeText;
    const AngleCase cases[] = {
        // Decimal degrees, base angle and direction.
        {0, 0, a, 0, 90, false, 0, 0, w, "270"},
        {0, 0, a, 0, 90, true, 0, 0, w, "90"},
        {0, 0, a, 0, 0, true, 0, 30, w, "330"},
        {0, 0, d, 0, 90, true, 0, 30, w, "30"},  // a difference ignores base and direction
        {0, 2, a, 0, 0, false, 0, 45, w, "45.00"},
        {0, 2, a, deg, 0, false, 0, 45, w, "45.00\xB0"},
        {0, 2, a, deg | kUnitOptNoTrailingZeros, 0, false, 0, 45, w, "45\xB0"},
        {0, 4, a, 0, 0, false, 0, 359.99999, w, "0.0000"},  // 360 is shown as 0
        {0, 4, a, 0, 0, false, 0, 360.0 - 1e-12, w, "0.0000"},
        {0, 4, a, 0, 0, false, 0, 45, 6, "45.00"},  // decimals bounded by width - 4
        {0, 4, a, 0, 0, false, 0, 45, 3, "45"},
        {0, 2, d, 0, 0, false, 0, -45, w, "-45.00"},
        {0, 2, d, 0, 0, false, 0, -1e-9, w, "0.00"},
        {0, 0, d, 0, 0, false, 0, 400, w, "400"},
        {0, 0, d, 0, 0, false, 0, 3600, w, "3600"},  // only a text of exactly 360 is taken as 0
        {0, 3, d, kUnitOptNoLeadingZero | kUnitOptNoTrailingZeros, 0, false, 0, 0.25, w, ".25"},
        {9, 1, a, 0, 0, false, 0, 45, w, "45.0"},  // an unknown mode shows degrees
        // Grads and radians.
        {2, 2, d, 0, 0, false, 0, 90, w, "100.00g"},
        {2, 2, d, kUnitOptNoTrailingZeros, 0, false, 0, 90, w, "100g"},
        {2, 2, a, kUnitOptNoTrailingZeros, 0, false, 0, 45.9, w, "51g"},
        {3, 4, d, 0, 0, false, 0, 180, w, "3.1416r"},
        {3, 4, d, kUnitOptNoLeadingZero, 0, false, 0, -18, w, "-.3142r"},
        // Degrees, minutes and seconds.
        {1, 4, a, 0, 0, false, 0, 45.5125, w, "45d30'45\""},
        {1, 6, a, 0, 0, false, 0, 45.5125, w, "45d30'45.00\""},
        {1, 6, a, deg, 0, false, 0, 45.5125, w,
         "45\xB0"
         "30'45.00\""},
        {1, 0, a, 0, 0, false, 0, 359.9999, w, "0d"},
        {1, 2, a, 0, 0, false, 0, 10.9999, w, "11d0'"},
        {1, 4, a, 0, 0, false, 0, 10.0 + 59.0 / 60.0 + 59.9999 / 3600.0, w,
         "11d0'0\""},                                            // seconds and minutes carry
        {1, 4, a, 0, 0, false, 0, 45.5125, 12, "45d30'45\""},    // a = width - 7 = 5 is cut by precision 4
        {1, 8, a, 0, 0, false, 0, 45.5125, 11, "45d30'45.0\""},  // a = width - 6 = 5
        {1, 8, a, 0, 0, false, 0, 45.5125, 9, "45d30'45\""},     // a = width - 5 = 4
        {1, 8, a, 0, 0, false, 0, 45.5125, 7, "45d31'"},         // a = 2: half a minute added
        {1, 8, a, 0, 0, false, 0, 45.5125, 6, "46d"},            // a = 0: half a degree added
        {1, 4, d, 0, 0, false, 0, -45.5125, w, "-45d30'45\""},
        // Surveyor's units.
        {4, 4, a, 0, 0, false, 0, 100, w, "N 10d0'0\" W"},
        {4, 4, a, 0, 0, false, 0, 300, w, "S 30d0'0\" E"},
        {4, 4, a, 0, 0, false, 0, 10, w, "N 80d0'0\" E"},
        {4, 4, a, 0, 0, false, 0, 200, w, "S 70d0'0\" W"},
        {4, 4, a, 0, 0, false, 0, 0, w, "E"},
        {4, 4, a, 0, 0, false, 0, 90, w, "N"},
        {4, 4, a, 0, 0, false, 0, 180, w, "W"},
        {4, 4, a, 0, 0, false, 0, 270, w, "S"},
        {4, 4, a, 0, 0, false, 0, 90 + 1e-10, w, "N"},  // within the angular tolerance
        {4, 4, a, 0, 0, false, 0, -260, w, "N 10d0'0\" W"},
        {4, 4, a, 0, 0, false, kUnitsCompact, 100, w, "N10d0'0\"W"},
        {4, 4, a, kUnitOptNeverCompact, 0, false, kUnitsCompact, 100, w, "N 10d0'0\" W"},
        {4, 4, a, 0, 90, true, 0, 0, w, "N"},                   // base and direction come first
        {4, 4, a, 0, 0, false, 0, 100.5125, 11, "N 10d31' W"},  // DMS width reduced by 4: a = 2
        {4, 4, d, 0, 0, false, 0, 100, w, "100d0'0\""},         // a difference is never a bearing
    };
    for (const AngleCase& c : cases) {
        DrawingUnits().angle_mode = static_cast<std::int16_t>(c.mode);
        DrawingUnits().angle_precision = static_cast<std::int16_t>(c.precision);
        // Five settings are written for each row, because the base angle, the direction and the
        // compact bit would otherwise carry over from the row before.
        DrawingUnits().base_angle = Radians(c.base_degrees);
        DrawingUnits().angle_direction = c.clockwise ? 1 : 0;
        DrawingUnits().unit_options = static_cast<std::uint16_t>(c.unit_options);
        EXPECT_EQ(Real(RealKindWord(c.kind, c.options), Radians(c.degrees), c.width), c.expected)
            << "mode " << c.mode << " precision " << c.precision << " kind " << c.kind << " options "
            << c.options << " angle " << c.degrees << " width " << c.width;
    }
}

TEST_F(UnitFormatAngleTest, ReductionGoesThroughTheHook) {
    // Static storage lets the lambda below count its calls without a capture.
    static int calls;
    // A static keeps its value when the test is repeated in one process, so it is cleared here.
    calls = 0;
    // A reduction that also counts its calls and snaps to whole degrees, so that its use shows in the text.
    const NormalizeAngleHook previous = UnitFormatNormalizeAngleSet([](double x) {
        ++calls;
        const double turn = 2.0 * kPi;
        // fmod keeps the sign of x, so a negative remainder needs one turn added: -44.7 degrees
        // becomes 315.3, and the rounding makes it 315.
        double r = std::fmod(x, turn);
        if (r < 0) r += turn;
        return std::round(r * 180.0 / kPi) * kPi / 180.0;
    });
    // The setter returns the reduction that was active, and that is not null even while the
    // built-in one is in use.
    EXPECT_NE(previous, nullptr);
    DrawingUnits().angle_precision = 2;
    EXPECT_EQ(Real(kRealKindAngle, Radians(-44.7)), "315.00");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Real(kRealKindAngleDelta, Radians(-44.7)), "-44.70");  // a difference is not reduced
    EXPECT_EQ(calls, 1);
    // Null restores the built-in reduction.
    UnitFormatNormalizeAngleSet(nullptr);
    EXPECT_EQ(Real(kRealKindAngle, Radians(-44.7)), "315.30");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Real(kRealKindAngle, Radians(720.0 + 30.0)), "30.00");
}

// ---- The %q conversion and the texts of group 74 ----------------------------------------------------------

std::string Format(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    char* cursor = buffer;
    // The formatter hands over its output in pieces. The writer copies each piece to the cursor
    // and moves the cursor on; user is the address of that cursor, so the position survives from
    // call to call.
    const int n = FormatCore(
        [](void* user, const char* text, int length) {
            char** c = static_cast<char**>(user);
            std::memcpy(*c, text, static_cast<std::size_t>(length));
            *c += length;
            return 0;
        },
        &cursor, format, args);
    va_end(args);
    // No terminator is written, so the length is the distance the cursor has moved. A negative
    // result yields a text that matches none of the expected ones.
    return n < 0 ? "<failed>" : std::string(buffer, static_cast<std::size_t>(cursor - buffer));
}

// The character after %q gives the kind: 0 for a distance, 1 for the requested units, 2 for an
// angle. An asterisk takes the whole kind word from the arguments, ahead of the value, which is
// how options get in.
TEST_F(UnitFormatTest, PercentQUsesTheInstalledHook) {
    DrawingUnits().distance_mode = kDistArchitectural;
    DrawingUnits().distance_precision = 4;
    DrawingUnits().angle_mode = kAngleSurveyor;
    DrawingUnits().angle_precision = 4;
    EXPECT_EQ(Format("%q0", 18.5), "1'-6 1/2\"");
    // The text has nine characters, so a field of twelve puts three spaces in front.
    EXPECT_EQ(Format("[%12q0]", 18.5), "[   1'-6 1/2\"]");
    EXPECT_EQ(Format("%.6q0", 18.5), "2E+01");  // the directive's precision is the width
    EXPECT_EQ(Format("%q*", RealKindWord(0, kUnitOptNoZeroFeet), 0.25), "1/4\"");
    EXPECT_EQ(Format("%q2 and %q2", Radians(100), Radians(180)), "N 10d0'0\" W and W");
    RequestedUnitsCurrent() = {kDistDecimal, 2};
    EXPECT_EQ(Format("%q1", 18.5), "18.50");
    // Removing the hook gives the formatter's plain decimal form.
    FormatRealHookSet(nullptr);
    // The architectural mode set above has no effect any more, since it is the hook that applies
    // the drawing's settings.
    EXPECT_EQ(Format("%q0", 18.5), "18.5000");
}

TEST_F(UnitFormatTest, TextsFromTheMessageFile) {
    ASSERT_NE(MsgTableOpen(MsgTableDefaultPath(), nullptr), -1);
    // Items 1 to 4 follow the axes from angle 0 in quarter turns, and item 5 is the degree sign.
    const char* const expected[] = {"E", "N", "W", "S", "\xB0"};
    for (int item = 1; item <= 5; ++item) {
        int length = 0;
        const char* text = MsgTableLookup(kUnitTextGroup, item, &length);
        EXPECT_EQ(std::string(text, static_cast<std::size_t>(length)), expected[item - 1]) << item;
    }
    DrawingUnits().angle_mode = kAngleSurveyor;
    DrawingUnits().angle_precision = 2;
    EXPECT_EQ(Real(kRealKindAngle, Radians(300)), "S 30d0' E");
    EXPECT_EQ(Real(kRealKindAngle, Radians(270)), "S");
    DrawingUnits().angle_mode = kAngleDegrees;
    EXPECT_EQ(Real(RealKindWord(kRealKindAngle, kUnitOptDegreeText), Radians(12.5)), "12.50\xB0");
    MsgTableClose(0);
}

}  // namespace
}  // namespace drafter
