// Typed distances and angles: tables of texts under each unit mode and suffix setting against the value or
// the refusal, the character counts of the fraction reader, unit suffixes through a stand-in of the unit
// conversion file, and the input's hooks as the program's start-up fills them (the prompts and the request
// channel read through them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "commands/common/distance_angle_text.h"
#include "foundation/unit_format.h"
#include "input/input_services.h"
#include "tests/app/program_environment.h"

namespace drafter {
namespace distance_angle_text_test {

// Tables of typed texts go through the fraction, distance and angle parsers, and each row is
// checked for its result code and its value, or for an output left at the sentinel when the text
// is refused. The parsers take their mode from the shared drawing units and conversion settings,
// so every row sets these just before the call, and the fixture puts the old ones back. The last
// test goes through the input's own functions instead and therefore needs the environment
// registered here, which gtest sets up before the first test runs.
const testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new program_environment::ProgramEnvironment);

// Radians in one degree. The angle parser answers in radians while the tables are in degrees, so
// results are divided by this before they are compared.
constexpr double kDeg = 3.14159265358979323846 / 180.0;
// Result codes of the distance and angle parsers. The fraction reader differs: it returns a
// character count, with 0 for a refusal.
constexpr int kFails = 0;
constexpr int kGives = 1;

// The drawing's units and the conversion settings, put back after each test.
class TypedTextTest : public ::testing::Test {
protected:
    // The null hook makes each test start without unit conversion, whatever the start-up
    // installed. The set call hands back the former hook, which is kept for TearDown.
    void SetUp() override {
        units_ = DrawingUnits();
        conversion_ = UnitConversionSettingsCurrent();
        hook_ = UnitExprParseHookSet(nullptr);
    }
    void TearDown() override {
        DrawingUnits() = units_;
        UnitConversionSettingsCurrent() = conversion_;
        UnitExprParseHookSet(hook_);
    }
    // Takes the base angle in degrees and stores it in radians, so 90 becomes about 1.5708. Both
    // modes and the direction are overwritten on each call, and an omitted base or direction goes
    // back to 0. The conversion settings are not touched.
    static void Units(int distanceMode, int angleMode, double baseDegrees = 0.0, int clockwise = 0) {
        DrawingUnits().distance_mode = static_cast<std::int16_t>(distanceMode);
        DrawingUnits().angle_mode = static_cast<std::int16_t>(angleMode);
        DrawingUnits().base_angle = baseDegrees * kDeg;
        DrawingUnits().angle_direction = static_cast<std::int16_t>(clockwise);
    }

private:
    // Copies, not references: the tests write straight into the shared settings, so only a copy
    // still has the old values at the end.
    DrawingUnitSettings units_{};
    UnitConversionSettings conversion_{};
    UnitExprParseHook hook_ = nullptr;
};

// ---- Fractions -------------------------------------------------------------------------------------------

TEST_F(TypedTextTest, FractionReaderCountsTheCharactersItUsed) {
    struct Case {
        const char* text;
        // Nonzero lets other text follow the number: "3/4x" then uses 3 characters, and without it
        // the text is refused.
        int allow;
        int used;  // 0: refused
        double value;
    };
    // A space or dash after a whole number has to introduce a fraction smaller than one. So
    // "1-3/4" is 1 + 0.75 = 1.75, while "1-2", "1-4/3", "1-3/3" and even "12 " with trailing text
    // allowed are refused. After a complete fraction the rest is free: "1 3/4 rest" stops at 5
    // characters.
    const Case cases[] = {
        {"-2.5", 0, 4, -2.5},      {"+7", 0, 2, 7.0},         {"3/4", 0, 3, 0.75},
        {"-3/4", 0, 4, -0.75},     {"3/4x", 1, 3, 0.75},      {"3/4x", 0, 0, 0.0},
        {"1 3/4 rest", 1, 5, 1.75}, {"1-3/4\"", 1, 5, 1.75},  {"2.5abc", 1, 3, 2.5},
        {"2.5abc", 0, 0, 0.0},     {"12 ", 1, 0, 0.0},        {"1-2", 1, 0, 0.0},
        {"1-4/3", 0, 0, 0.0},      {"1-3/3", 0, 0, 0.0},      {"3/0", 0, 0, 0.0},
        {"--2", 0, 0, 0.0},        {"+-2", 0, 0, 0.0},        {"", 1, 0, 0.0},
        {"x", 1, 0, 0.0},          {"1/", 1, 0, 0.0},         {"1 /4", 1, 0, 0.0},
        {".5", 0, 2, 0.5},         {"1e2", 0, 3, 100.0},
    };
    for (const Case& c : cases) {
        // No row expects -99, so finding it afterwards proves that nothing was written. The
        // literal is never computed with, which makes the exact comparison below sound.
        double out = -99.0;
        // The count is also the offset of the remaining text: "2.5abc" gives 3, and text + 3 is
        // "abc".
        const int used = ParseFractionText(c.text, &out, c.allow);
        EXPECT_EQ(c.used, used) << "'" << c.text << "' allow " << c.allow;
        if (c.used)
            EXPECT_DOUBLE_EQ(c.value, out) << c.text;
        else
            EXPECT_EQ(-99.0, out) << c.text << ": a refusal leaves the output alone";
    }
}

// ---- Distances -------------------------------------------------------------------------------------------

struct DistanceCase {
    int mode;  // kDist...
    int suffixes;
    const char* text;
    int result;
    // In drawing units; rows that are refused carry a 0 that is not compared.
    double value;
};

// Sets the mode and the suffix flag for each row but leaves the hook and the factors as the
// calling test set them, so the same check serves with and without unit conversion. It restores
// nothing itself and relies on the fixture for that. The checks are EXPECTs, so one bad row does
// not hide the rows after it.
void CheckDistances(const DistanceCase* cases, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const DistanceCase& c = cases[i];
        DrawingUnits().distance_mode = static_cast<std::int16_t>(c.mode);
        // Assigns the whole flag word instead of setting one bit, so a row with suffixes off is
        // not affected by the row before it.
        UnitConversionSettingsCurrent().flags = c.suffixes ? kUnitSuffixesOn : 0;
        double out = -99.0;
        const int result = ParseDistanceText(c.text, &out);
        EXPECT_EQ(c.result, result) << "'" << c.text << "' mode " << c.mode << " suffixes " << c.suffixes;
        if (c.result == kGives)
            EXPECT_NEAR(c.value, out, 1e-9) << c.text;
        else
            EXPECT_EQ(-99.0, out) << c.text;
    }
}

TEST_F(TypedTextTest, DistancesInEachUnitMode) {
    // A foot counts twelve inches: "5'6" is 5 * 12 + 6 = 66. A leading minus covers the whole
    // length, so "-5'6" is -66 and not -54. One dash or space after the foot mark only separates.
    // Inches that follow feet stay below 12, hence 11.99 passes and 12 does not. The row with
    // suffixes on that expects 10 for "10" needs a noSuffixFactor of 1, which this test takes from
    // the settings it finds.
    const DistanceCase cases[] = {
        // Decimal: reals and fractions only.
        {kDistDecimal, 0, "12.5", kGives, 12.5},
        {kDistDecimal, 0, "-2.5", kGives, -2.5},
        {kDistDecimal, 0, "3/4", kGives, 0.75},
        {kDistDecimal, 0, "1-3/4", kGives, 1.75},
        {kDistDecimal, 0, "1 3/4", kGives, 1.75},
        {kDistDecimal, 0, "1-4/3", kFails, 0},
        {kDistDecimal, 0, "3/0", kFails, 0},
        {kDistDecimal, 0, "--2", kFails, 0},
        {kDistDecimal, 0, "12 ", kFails, 0},
        {kDistDecimal, 0, "1-2", kFails, 0},
        {kDistDecimal, 0, "5'6", kFails, 0},
        {kDistDecimal, 0, "5'", kFails, 0},
        {kDistDecimal, 0, "10\"", kFails, 0},
        {kDistDecimal, 0, "", kFails, 0},
        {kDistDecimal, 0, "1e400", kFails, 0},
        {kDistScientific, 0, "1.5E+01", kGives, 15.0},
        {kDistFractional, 0, "2 1/2", kGives, 2.5},
        // Architectural: feet and inches.
        {kDistArchitectural, 0, "5'6", kGives, 66.0},
        {kDistArchitectural, 0, "5'-6", kGives, 66.0},
        {kDistArchitectural, 0, "5' 6", kGives, 66.0},
        {kDistArchitectural, 0, "5'6.5\"", kGives, 66.5},
        {kDistArchitectural, 0, "5'6-1/2\"", kGives, 66.5},
        {kDistArchitectural, 0, "5'6 1/2", kGives, 66.5},
        {kDistArchitectural, 0, "-5'6", kGives, -66.0},
        {kDistArchitectural, 0, "5'12", kFails, 0},
        {kDistArchitectural, 0, "5'11.99", kGives, 71.99},
        {kDistArchitectural, 0, "5'", kGives, 60.0},
        {kDistArchitectural, 0, "5'--6", kFails, 0},
        {kDistArchitectural, 0, "5'6\"x", kFails, 0},
        {kDistArchitectural, 0, "5'6'", kFails, 0},
        {kDistArchitectural, 0, "10\"", kGives, 10.0},
        {kDistArchitectural, 0, "10(\")", kGives, 10.0},
        {kDistArchitectural, 0, "2.5'", kGives, 30.0},
        {kDistArchitectural, 0, "10mm", kFails, 0},
        {kDistArchitectural, 0, "10(", kFails, 0},
        {kDistArchitectural, 0, "1 3/4\"", kGives, 1.75},
        {kDistArchitectural, 0, "12", kGives, 12.0},
        // Engineering: feet and decimal inches.
        {kDistEngineering, 0, "2'3.5", kGives, 27.5},
        {kDistEngineering, 0, "2'3.5\"", kGives, 27.5},
        // Suffixes on without the unit conversion file: plain values take the factor, suffixes are refused.
        {kDistDecimal, 1, "10", kGives, 10.0},
        {kDistDecimal, 1, "10mm", kFails, 0},
        {kDistDecimal, 1, "5'6", kFails, 0},
    };
    CheckDistances(cases, sizeof cases / sizeof cases[0]);
}

// A stand-in for the unit conversion file: millimetres, inches and feet in metres; kilograms are not lengths.
int FakeUnits(const char* expression, UnitRecord* out, const UnitRecord* compareWith, int mode) {
    // Checked on every call: the parser has to pass the length record for comparison, since that
    // is what lets a conversion file turn down units of another dimension.
    EXPECT_EQ(1, mode);
    EXPECT_EQ(&LengthUnitRecord(), compareWith);
    struct Unit {
        const char* name;
        // Metres in one unit.
        double scale;
        int length;
    };
    // "kg" is listed so that a unit that is found but is not a length can be told from a name that
    // is missing, such as "parsec", which falls through to the last return.
    static const Unit kUnits[] = {{"mm", 0.001, 1}, {"\"", 0.0254, 1}, {"'", 0.3048, 1}, {"kg", 1.0, 0},
                                  {"any", 0.5, 1}};
    for (const Unit& u : kUnits) {
        // "any" is matched by its first three characters and the other names as a whole. A suffix
        // padded to whatever length is thus still a known unit, and a refusal of it can only come
        // from the parser's own limit.
        const bool any = std::strcmp(u.name, "any") == 0 && std::strncmp(expression, "any", 3) == 0;
        if (!any && std::strcmp(u.name, expression) != 0) continue;
        if (!u.length) return 0;
        *out = UnitRecord{};
        // Together with the zeroed rest of the record this describes a plain length, the dimension
        // the parser asked for.
        out->exponents[0] = 1;
        out->scale = u.scale;
        return 1;
    }
    return 0;
}

TEST_F(TypedTextTest, SuffixesGoThroughTheUnitConversionFileWhenTurnedOn) {
    UnitExprParseHookSet(&FakeUnits);
    UnitConversionSettingsCurrent().drawingUnitFactor = 0.001;  // a drawing in millimetres
    // Applies only to numbers without a suffix and only while suffixes are on: "10" gives 20,
    // "10mm" stays 10, and the last row below gives 10 with suffixes off although the factor is
    // still 2.
    UnitConversionSettingsCurrent().noSuffixFactor = 2.0;
    // A suffix that fills its buffer, and one a character longer.
    const std::string longest = "10any" + std::string(kUnitSuffixSize - 4, 'x');
    // The suffix in longest is 3 + kUnitSuffixSize - 4 characters, which leaves one place for the
    // terminating zero. This one needs that place too and is refused, although FakeUnits would
    // accept its name.
    const std::string tooLong = longest + "x";
    // A suffixed number becomes number * scale / drawingUnitFactor: 2" is 2 * 0.0254 / 0.001 =
    // 50.8, and the padded "any" gives 10 * 0.5 / 0.001 = 5000. In "5'6" the inches need no mark
    // of their own: 5 * 304.8 + 6 * 25.4 = 1676.4, even in decimal mode.
    const DistanceCase cases[] = {
        {kDistDecimal, 1, "10mm", kGives, 10.0},
        {kDistDecimal, 1, "10(mm)", kGives, 10.0},
        {kDistDecimal, 1, "2\"", kGives, 50.8},
        {kDistDecimal, 1, "5'6", kGives, 66 * 25.4},
        {kDistDecimal, 1, "1'", kGives, 304.8},
        {kDistDecimal, 1, "10kg", kFails, 0},
        {kDistDecimal, 1, "10parsec", kFails, 0},
        {kDistDecimal, 1, "10", kGives, 20.0},
        {kDistDecimal, 1, longest.c_str(), kGives, 5000.0},
        {kDistDecimal, 1, tooLong.c_str(), kFails, 0},
        // Off: the file is not asked and only the two marks are suffixes.
        {kDistArchitectural, 0, "10mm", kFails, 0},
        {kDistArchitectural, 0, "10", kGives, 10.0},
    };
    CheckDistances(cases, sizeof cases / sizeof cases[0]);
}

// ---- Angles ----------------------------------------------------------------------------------------------

struct AngleCase {
    int mode;  // kAngle...
    // In degrees; Units converts it.
    double base;
    // Nonzero measures typed angles clockwise from the base, so base 90 and "10" give 80.
    int clockwise;
    const char* text;
    int result;
    double degrees;  // raw, in degrees
};

TEST_F(TypedTextTest, AnglesInEachUnitModeWithBaseDirectionAndPrefixes) {
    const double sec = 1.0 / 3600.0;
    // Degrees, minutes and seconds come in that order, each at most once and each with its mark;
    // only the last part may have decimals, so "45d30.5'" passes and "45.5d30'" does not. A
    // bearing turns from north (90) or south (270) towards the second letter: S45E is 270 + 45 =
    // 315, S45W is 270 - 45 = 225, and N100E exceeds the quarter turn.
    const AngleCase cases[] = {
        {kAngleDegrees, 0, 0, "90", kGives, 90.0},
        {kAngleDegrees, 0, 0, "-90", kGives, -90.0},
        {kAngleDegrees, 0, 0, "+90", kGives, 90.0},
        {kAngleDegrees, 0, 0, "45.5d", kGives, 45.5},
        {kAngleDegrees, 0, 0, "45.5D", kGives, 45.5},
        {kAngleDegrees, 0, 0, "45d30'", kGives, 45.5},
        {kAngleDegrees, 0, 0, "30'15\"", kGives, 0.5 + 15 * sec},
        {kAngleDegrees, 0, 0, "45d30'15.5\"", kGives, 45.5 + 15.5 * sec},
        {kAngleDegrees, 0, 0, "45d30.5'", kGives, 45.0 + 30.5 / 60},
        {kAngleDegrees, 0, 0, "45d15\"", kGives, 45.0 + 15 * sec},
        {kAngleDegrees, 0, 0, "100g", kGives, 90.0},
        {kAngleDegrees, 0, 0, "1r", kGives, 1.0 / kDeg},
        {kAngleDegrees, 0, 0, "90'", kGives, 1.5},
        {kAngleDegrees, 0, 0, "36\"", kGives, 0.01},
        {kAngleDegrees, 0, 0, "45.5d30'", kFails, 0},
        {kAngleDegrees, 0, 0, "45x", kFails, 0},
        {kAngleDegrees, 0, 0, "45d30", kFails, 0},
        {kAngleDegrees, 0, 0, "30\"15'", kFails, 0},
        {kAngleDegrees, 0, 0, "30'15'", kFails, 0},
        {kAngleDegrees, 0, 0, "45d15\"10\"", kFails, 0},
        {kAngleDegrees, 0, 0, "45d30'15", kFails, 0},
        {kAngleDegrees, 0, 0, "45d-30'", kFails, 0},
        {kAngleDegrees, 0, 0, "", kFails, 0},
        {kAngleDegrees, 0, 0, "N", kFails, 0},
        {kAngleDegrees, 0, 0, "1e9r", kGives, 1e9 / kDeg},
        {kAngleDegrees, 0, 0, "1e11r", kFails, 0},
        {kAngleDegrees, 0, 0, "1e400", kFails, 0},
        // Base angle and direction; "<" keeps them, "<<" takes degrees without them, "<<<" only drops them.
        {kAngleDegrees, 90, 0, "10", kGives, 100.0},
        {kAngleDegrees, 90, 1, "10", kGives, 80.0},
        {kAngleDegrees, 90, 1, "-10", kGives, 100.0},
        {kAngleDegrees, 90, 1, "<10", kGives, 80.0},
        {kAngleDegrees, 90, 1, "<<10", kGives, 10.0},
        {kAngleDegrees, 90, 1, "<<-10", kGives, -10.0},
        {kAngleDegrees, 90, 1, "<<<10", kGives, 10.0},
        {kAngleDegrees, 0, 0, "<<<<10", kFails, 0},
        {kAngleGrads, 30, 1, "<<90", kGives, 90.0},
        {kAngleGrads, 0, 0, "<<90g", kGives, 90.0},
        {kAngleRadians, 0, 0, "<<90", kGives, 90.0},
        // The angular units convert a plain real.
        {kAngleGrads, 0, 0, "100", kGives, 90.0},
        {kAngleGrads, 0, 0, "<<<100", kGives, 90.0},
        {kAngleRadians, 0, 0, "1", kGives, 1.0 / kDeg},
        {kAngleRadians, 0, 0, "90d", kGives, 90.0},
        {kAngleDegMinSec, 0, 0, "12.25", kGives, 12.25},
        {kAngleDegMinSec, 0, 0, "12d15'", kGives, 12.25},
        // Surveyor's bearings.
        {kAngleSurveyor, 0, 0, "N45d30'E", kGives, 90.0 - 45.5},
        {kAngleSurveyor, 0, 0, "N45E", kGives, 45.0},
        {kAngleSurveyor, 0, 0, "n 45 e", kGives, 45.0},
        {kAngleSurveyor, 0, 0, "N45W", kGives, 135.0},
        {kAngleSurveyor, 0, 0, "S45E", kGives, 315.0},
        {kAngleSurveyor, 0, 0, "S45W", kGives, 225.0},
        {kAngleSurveyor, 0, 0, "N90E", kGives, 0.0},
        {kAngleSurveyor, 0, 0, "_N45_E", kGives, 45.0},
        {kAngleSurveyor, 0, 0, "N45.5E", kGives, 44.5},
        {kAngleSurveyor, 0, 0, "E", kGives, 0.0},
        {kAngleSurveyor, 0, 0, "n", kGives, 90.0},
        {kAngleSurveyor, 0, 0, "W", kGives, 180.0},
        {kAngleSurveyor, 0, 0, "_S", kGives, 270.0},
        {kAngleSurveyor, 0, 0, "30", kGives, 30.0},
        {kAngleSurveyor, 0, 0, "45d30'", kGives, 45.5},
        {kAngleSurveyor, 0, 0, "N100E", kFails, 0},
        {kAngleSurveyor, 0, 0, "N45", kFails, 0},
        {kAngleSurveyor, 0, 0, "N45S", kFails, 0},
        {kAngleSurveyor, 0, 0, "N45.5dE", kFails, 0},
        {kAngleSurveyor, 0, 0, "45.5d", kGives, 45.5},
        {kAngleSurveyor, 0, 0, "45.5d30'", kFails, 0},
        {kAngleSurveyor, 0, 0, "N  45E", kFails, 0},
        {kAngleSurveyor, 0, 0, "X", kFails, 0},
        {kAngleSurveyor, 0, 0, "<<N45E", kFails, 0},
        {kAngleSurveyor, 0, 0, "<<45", kGives, 45.0},
    };
    for (const AngleCase& c : cases) {
        // Base and direction are set for each row, because a row before it may have left 90
        // degrees clockwise.
        Units(kDistDecimal, c.mode, c.base, c.clockwise);
        double raw = -99.0, normalised = -99.0;
        // The 0 says that the caller has not consumed any "<" itself, so only those in the text
        // count.
        const int result = ParseAngleText(c.text, 0, &normalised, &raw);
        EXPECT_EQ(c.result, result) << "'" << c.text << "' mode " << c.mode;
        if (c.result != kGives) {
            // A refused row has no expected angle, so the checks below are skipped.
            EXPECT_EQ(-99.0, raw) << c.text;
            continue;
        }
        // The tolerance grows with the angle. "1e9r" is about 5.7e10 degrees, where neighbouring
        // doubles are already some 7.6e-6 apart, so a fixed 1e-9 would demand more than a double
        // can hold.
        EXPECT_NEAR(c.degrees, raw / kDeg, 1e-9 * std::max(1.0, std::fabs(c.degrees))) << c.text;
        EXPECT_GE(normalised, 0.0) << c.text;
        EXPECT_LT(normalised, 2 * 180.0 * kDeg) << c.text;
        // Both outputs must be the same direction, whole turns apart: -90 against 270 differs by
        // -360, which leaves 0. std::remainder goes to the nearest multiple, so a rounding error
        // on either side of a full turn stays near 0 instead of showing up as almost 360.
        EXPECT_NEAR(0.0, std::remainder(raw - normalised, 360.0 * kDeg), 1e-6) << c.text;
    }
}

TEST_F(TypedTextTest, PrefixesTheCallerConsumedCountWithTheTyped) {
    Units(kDistDecimal, kAngleGrads, 30.0, 1);
    double raw = 0.0, normalised = 0.0;
    // One consumed prefix and one typed act as "<<". Were the consumed one forgotten, the 90 would
    // be grads, 81 degrees, taken clockwise from 30, and the answer would be -51.
    ASSERT_EQ(1, ParseAngleText("<90", 1, &normalised, &raw));
    EXPECT_NEAR(90.0, raw / kDeg, 1e-9) << "two prefixes in all: degrees, no base";
    EXPECT_EQ(0, ParseAngleText("<<90", 2, &normalised, &raw)) << "four in all";
}

TEST_F(TypedTextTest, UserDirectionAndModeFlags) {
    Units(kDistDecimal, kAngleDegrees, 90.0, 1);
    // Measures the angle from the base in the user's direction and reduces it to one turn:
    // clockwise 90 - 10 = 80, and counterclockwise below 10 - 90 = -80, which becomes 280.
    EXPECT_NEAR(80.0, AngleToUserDirection(10.0 * kDeg) / kDeg, 1e-9);
    Units(kDistDecimal, kAngleDegrees, 90.0, 0);
    EXPECT_NEAR(280.0, AngleToUserDirection(10.0 * kDeg) / kDeg, 1e-9);
    EXPECT_EQ(0, ModeBitsToFlags(0));
    EXPECT_EQ(kModeBitsTable[3] | 4 | 8, ModeBitsToFlags(0xFF));
    // 0x0A is binary 1010: the low two bits pick table entry 2, the bit worth 8 is carried over,
    // and the bit worth 4 is clear.
    EXPECT_EQ(kModeBitsTable[2] | 8, ModeBitsToFlags(0x0A));
}

// ---- The input's hooks -------------------------------------------------------------------------------------

// The program's start-up fills the hooks: every prompt and the request channel read these forms.
TEST_F(TypedTextTest, TheInputReadsThroughTheParsersAfterStartUp) {
    Units(kDistArchitectural, kAngleSurveyor, 90.0, 0);
    double value = 0.0;
    ASSERT_EQ(1, InputParseDistanceText("5'6", &value));
    EXPECT_DOUBLE_EQ(66.0, value);
    EXPECT_EQ(0, InputParseDistanceText("5'12", &value));
    // N45d30'E is 90 - 45.5 = 44.5 degrees, and the base of 90 is added to it, giving 134.5.
    ASSERT_EQ(1, InputParseAngleText("N45d30'E", &value));
    EXPECT_NEAR(90.0 + 44.5, value / kDeg, 1e-9) << "the raw angle: base applied, not reduced";
    // Two prefixes drop the base. The result stays at -90 and is not turned into 270, which shows
    // that the input receives the raw angle.
    ASSERT_EQ(1, InputParseAngleText("<<-90", &value));
    EXPECT_NEAR(-90.0, value / kDeg, 1e-9);
}

}  // namespace distance_angle_text_test
}  // namespace drafter
