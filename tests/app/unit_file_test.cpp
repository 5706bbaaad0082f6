// The unit conversion file: the definition search on small hand-made files (markers, comments, continued
// definitions, the kept position), unit expressions against records and conversions on the shipped
// drafter.dfu, name forms, the drawing-unit defaults, and typed distances with suffixes through the
// parser's hook as the program's start-up installs it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include "app/command_numbers.h"
#include "app/session_loop.h"
#include "commands/common/distance_angle_text.h"
#include "commands/common/unit_file.h"
#include "foundation/message_file.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "foundation/unit_format.h"
#include "tests/app/headless_session.h"
#include "tests/app/program_environment.h"
#include "tests/support/console_capture.h"

namespace drafter {
namespace unit_file_test {

const testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new program_environment::ProgramEnvironment);

// The program's message file, open while a test reads its texts.
class Messages {
public:
    Messages() {
        if (!MsgTableLoaded()) opened_ = MsgTableOpen(MsgTableDefaultPath(), nullptr) >= 0;
    }
    ~Messages() {
        if (opened_) MsgTableClose(0);
    }

private:
    bool opened_ = false;
};

constexpr const char* kShippedFile = DRAFTER_SOURCE_DIR "/data/support/drafter.dfu";

// A unit file written for the test, removed afterwards.
class UnitFileFixture {
public:
    explicit UnitFileFixture(const std::string& text) {
        char pattern[] = "/tmp/unit_file_XXXXXX";
        const int fd = mkstemp(pattern);
        EXPECT_GE(fd, 0);
        close(fd);
        path_ = pattern;
        std::ofstream(path_, std::ios::binary) << text;
    }
    ~UnitFileFixture() { std::remove(path_.c_str()); }
    const char* Path() const { return path_.c_str(); }

private:
    std::string path_;
};

class UnitFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(1, UnitFileOpenPath(kShippedFile)); }
    void TearDown() override { UnitFileForget(); }

    static UnitRecord Parse(const char* text) {
        UnitRecord r{};
        EXPECT_EQ(1, UnitExprParse(text, &r, nullptr, 0)) << text;
        return r;
    }
};

std::string Exponents(const UnitRecord& r) {
    std::string s;
    for (int i = 0; i < kUnitBaseDimensions; ++i) s += std::to_string(r.exponents[i]) + (i + 1 < kUnitBaseDimensions ? "," : "");
    return s;
}

// ---- The search ------------------------------------------------------------------------------------------

constexpr const char* kSmallFile =
    "; a comment line\n"
    "metre : 1 L      this line has no marker and defines nothing\n"
    "==metre(s), m : 1 L ; the base unit\n"
    "=step(s) : 0.75 L\n"
    "=span(s), \\\n"
    "  sp : 0.2286 L\n"
    "=weight(s) : 2 M ; =hidden : 9 L\n"
    "=celsius : 1 K @ 273.15\r\n"
    "=broken : zero L\n";

TEST(UnitFileSearch, OnlyMarkerLinesDefineAndCommentsAndContinuationsAreRead) {
    UnitFileFixture file(kSmallFile);
    ASSERT_EQ(1, UnitFileOpenPath(file.Path()));
    struct Case {
        const char* wanted;
        int flags;
        int found;
        double scale;
        double offset;
    } cases[] = {
        {"step", kUnitFindFromStart, 1, 0.75, 0.0},
        {"STEPS", kUnitFindFromStart, 1, 0.75, 0.0},            // plural, case-blind
        {"sp", kUnitFindFromStart, 1, 0.2286, 0.0},             // a name on the continued line
        {"spans", kUnitFindFromStart, 1, 0.2286, 0.0},
        {"hidden", kUnitFindFromStart, 0, 0.0, 0.0},            // after ";": a comment
        {"celsius", kUnitFindFromStart, 1, 1.0, 273.15},        // CR LF line end
        {"metres", kUnitFindFromStart, 1, 1.0, 0.0},            // a base unit is a unit too
        {"metre", kUnitFindFromStart | kUnitFindBase, 1, 1.0, 0.0},
        {"step", kUnitFindFromStart | kUnitFindBase, 0, 0.0, 0.0},  // the base search skips "=" lines
        {"broken", kUnitFindFromStart, 0, 0.0, 0.0},            // a factor that is not a number
        {"furlong", kUnitFindFromStart, 0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        UnitRecord r{};
        EXPECT_EQ(c.found, UnitFileFind(&r, c.wanted, c.flags)) << c.wanted;
        if (!c.found) continue;
        EXPECT_DOUBLE_EQ(c.scale, r.scale) << c.wanted;
        EXPECT_DOUBLE_EQ(c.offset, r.offset) << c.wanted;
        EXPECT_STREQ(c.wanted, r.name);
    }
    UnitFileForget();
}

TEST(UnitFileSearch, TheSearchGoesOnFromThePositionAfterTheLastDefinitionTried) {
    UnitFileFixture file(kSmallFile);
    ASSERT_EQ(1, UnitFileOpenPath(file.Path()));
    UnitRecord r{};
    ASSERT_EQ(1, UnitFileFind(&r, "weight", kUnitFindFromStart));
    // The step lies before the remembered position: not found without starting over, found with it.
    EXPECT_EQ(0, UnitFileFind(&r, "step", 0));
    EXPECT_EQ(1, UnitFileFind(&r, "step", kUnitFindFromStart));
    // From the step on, the weight lies ahead.
    EXPECT_EQ(1, UnitFileFind(&r, "weight", 0));
    UnitFileForget();
}

TEST(UnitFileSearch, WithoutTheFileEverySearchAndEveryNamedParseFails) {
    UnitFileClose();
    UnitRecord r{};
    r.scale = 42.0;
    EXPECT_EQ(0, UnitFileFind(&r, "m", kUnitFindFromStart));
    EXPECT_EQ(0, UnitExprParse("m", &r, nullptr, 0));
    EXPECT_DOUBLE_EQ(42.0, r.scale);  // untouched
    // A plain number needs no file.
    EXPECT_EQ(1, UnitExprParse("12", &r, nullptr, 0));
    EXPECT_DOUBLE_EQ(12.0, r.scale);
    UnitFileForget();
}

TEST(UnitFileSearch, ALineLongerThanTheLimitIsCutAndItsTailDefinesNothing) {
    // A comment line whose 280th character begins a definition: the tail is not a line of its own.
    std::string text = ";" + std::string(278, 'x') + "=tail : 1 L\n=after : 3 L\n";
    UnitFileFixture file(text);
    ASSERT_EQ(1, UnitFileOpenPath(file.Path()));
    UnitRecord r{};
    EXPECT_EQ(0, UnitFileFind(&r, "tail", kUnitFindFromStart));
    EXPECT_EQ(1, UnitFileFind(&r, "after", kUnitFindFromStart));
    UnitFileForget();
}

// ---- Expressions --------------------------------------------------------------------------------------------

TEST_F(UnitFileTest, ExpressionsReduceToTheirRecords) {
    const double ft = 0.3048;
    struct Case {
        const char* text;
        const char* exponents;
        double scale;
        double offset;
    } cases[] = {
        {"m", "1,0,0,0,0", 1.0, 0.0},
        {"inches", "1,0,0,0,0", 0.0254, 0.0},
        {"'", "1,0,0,0,0", ft, 0.0},               // the feet mark names a unit
        {"\"", "1,0,0,0,0", 0.0254, 0.0},
        {"ft^2", "2,0,0,0,0", ft * ft, 0.0},
        {"ft^-2", "-2,0,0,0,0", 1.0 / (ft * ft), 0.0},  // divides by the square of the factor
        {"m ^ 3", "3,0,0,0,0", 1.0, 0.0},
        {"km/h", "1,0,-1,0,0", 1000.0 / 3600.0, 0.0},
        {"3 ft", "1,0,0,0,0", 3 * ft, 0.0},
        {"ft*3", "1,0,0,0,0", 3 * ft, 0.0},
        {"m / 1000", "1,0,0,0,0", 0.001, 0.0},
        {"kg*m/s^2", "1,1,-2,0,0", 1.0, 0.0},
        {"N/m^2", "-1,1,-2,0,0", 1.0, 0.0},
        {"12", "0,0,0,0,0", 12.0, 0.0},
        {"degC", "0,0,0,1,0", 1.0, 273.15},         // a sole name keeps its offset
        {"degF", "0,0,0,1,0", 5.0 / 9.0, 255.37222222222222},
        {"2 degC", "0,0,0,1,0", 2.0, 273.15},       // offsets of the names are added
    };
    for (const Case& c : cases) {
        UnitRecord r{};
        ASSERT_EQ(1, UnitExprParse(c.text, &r, nullptr, 0)) << c.text;
        EXPECT_EQ(c.exponents, Exponents(r)) << c.text;
        EXPECT_NEAR(c.scale, r.scale, 1e-12 * std::fabs(c.scale)) << c.text;
        EXPECT_NEAR(c.offset, r.offset, 1e-9) << c.text;
        EXPECT_STREQ(c.text, r.name);  // the expression names its record
    }
}

TEST_F(UnitFileTest, BadExpressionsFailAndLeaveTheRecordAlone) {
    const std::string tooLong(kUnitExprMax + 1, 'm');
    const char* cases[] = {
        "",          "   ",        "m/s/s",    // a second "/"
        "furlong",   "m^",         "m^x",      "m^1.5", "m + s", "(m)", "m-s",
        "1e400 m",   // a factor that is not finite
        "0 m",       // a unit of no size
        "m / 0",     "m^200",      "m^-128",
        tooLong.c_str(),
    };
    for (const char* text : cases) {
        UnitRecord r{};
        r.scale = -7.0;
        EXPECT_EQ(0, UnitExprParse(text, &r, nullptr, 0)) << text;
        EXPECT_DOUBLE_EQ(-7.0, r.scale) << text;
    }
}

TEST_F(UnitFileTest, ASecondRecordMustMeasureTheSameBaseDimensions) {
    struct Case {
        const char* text;
        const char* with;
        int parsed;
    } cases[] = {
        {"ft", "m", 1},  {"mm", "mile", 1}, {"kg", "m", 0},   {"ha", "m^2", 1},
        {"m^2", "m", 0}, {"degF", "K", 1},  {"l", "m^3", 1},  {"km/h", "m/s", 1},
        {"Hz", "1/s", 1}, {"Hz", "s", 0},
    };
    for (const Case& c : cases) {
        const UnitRecord with = Parse(c.with);
        UnitRecord r{};
        EXPECT_EQ(c.parsed, UnitExprParse(c.text, &r, &with, 0)) << c.text << " against " << c.with;
    }
    UnitRecord r{};
    EXPECT_EQ(1, UnitExprParse("yd", &r, &LengthUnitRecord(), 1));
}

TEST_F(UnitFileTest, ValuesConvertThroughBaseUnitsWithOffsets) {
    struct Case {
        double value;
        const char* from;
        const char* to;
        double expected;
    } cases[] = {
        {1, "ft", "in", 12},           {1, "mile", "km", 1.609344},    {1, "acre", "m^2", 4046.8564224},
        {100, "degC", "degF", 212},    {32, "degF", "degC", 0},        {-40, "degC", "degF", -40},
        {0, "degC", "K", 273.15},      {0, "K", "degC", -273.15},      {491.67, "degR", "degC", 0},
        {1, "hp", "W", 745.69987158227022}, {36, "km/h", "m/s", 10},   {1, "l", "ml", 1000},
        {2.54, "cm", "inch", 1},       {1, "ft^2", "in^2", 144},
    };
    for (const Case& c : cases) {
        const UnitRecord from = Parse(c.from);
        UnitRecord to{};
        ASSERT_EQ(1, UnitExprParse(c.to, &to, &from, 0)) << c.to;
        EXPECT_NEAR(c.expected, UnitConvertValue(c.value, &from, &to), 1e-9 * std::max(1.0, std::fabs(c.expected)))
            << c.value << " " << c.from << " → " << c.to;
    }
}

// ---- Name forms and messages --------------------------------------------------------------------------------

TEST(UnitNameFormsTest, GroupsSplitIntoSingularAndPlural) {
    struct Case {
        const char* name;
        const char* singular;
        const char* plural;
    } cases[] = {
        {"inch(.es)", "inch", "inches"},   // a group beginning with "." leaves the singular without it
        {"f(oot.eet)", "foot", "feet"},
        {"metre(s)", "metre", "metres"},   // a group without "." adds to the plural only
        {"a(.b)c", "ac", "abc"},
        {"box(.es) car(s)", "box car", "boxes cars"},
        {"plain", "plain", "plain"},
        {"x(y", "x", "xy"},                // an open group runs to the end
        {"", "", ""},
    };
    for (const Case& c : cases) {
        char one[kUnitNameSize], many[kUnitNameSize];
        UnitNameForms(c.name, one, many);
        EXPECT_STREQ(c.singular, one) << c.name;
        EXPECT_STREQ(c.plural, many) << c.name;
    }
    char one[kUnitNameSize];
    UnitNameForms("mi(.les)", one, nullptr);  // either output may be left out
    EXPECT_STREQ("mi", one);
}

TEST(UnitNotAvailableTest, PrintsItsMessageAndAnswersZero) {
    Messages messages;
    ConsoleCapture capture;
    EXPECT_EQ(0, UnitNotAvailable());
    EXPECT_NE(std::string::npos, capture.Text().find(MsgTextOr(kUnitFileGroup, kUnitNotAvailableItem, "?")))
        << capture.Text();
}

TEST(DrawingUnitDefaultsTest, SetTheNamesTheFactorsAndTheTypedDistanceFactor) {
    Messages messages;
    const UnitConversionSettings saved = UnitConversionSettingsCurrent();
    UnitConversionSettingsCurrent().drawingUnitFactor = 1.0;
    DrawingUnitDefaults();
    const DrawingUnitNames& d = DrawingUnitNamesCurrent();
    EXPECT_DOUBLE_EQ(kDrawingUnitDefaultLength, d.baseLength);
    EXPECT_DOUBLE_EQ(kDrawingUnitDefaultLength * kDrawingUnitScale, d.factor);
    EXPECT_DOUBLE_EQ(1.0 / d.factor, d.reciprocal);
    EXPECT_DOUBLE_EQ(d.factor * d.factor, d.square);
    EXPECT_STREQ("inch", d.singular);
    const std::string name = MsgTextOr(kUnitNamesGroup, kUnitNamesPluralItem, "?");
    EXPECT_EQ(name, d.name);
    EXPECT_EQ(name, d.nameAlt);
    EXPECT_EQ(std::string(MsgTextOr(kUnitNamesGroup, kUnitNamesSquareItem, "?")) + " " + name, d.areaName);
    EXPECT_DOUBLE_EQ(d.factor, UnitConversionSettingsCurrent().drawingUnitFactor);
    UnitConversionSettingsCurrent() = saved;
}

// ---- Typed distances ---------------------------------------------------------------------------------------

TEST_F(UnitFileTest, TypedDistancesWithSuffixesConvertIntoDrawingUnits) {
    const UnitConversionSettings saved = UnitConversionSettingsCurrent();
    const DrawingUnitSettings units = DrawingUnits();
    DrawingUnits().distance_mode = kDistDecimal;
    UnitConversionSettingsCurrent().flags = kUnitSuffixesOn;
    UnitConversionSettingsCurrent().drawingUnitFactor = 0.0254;  // a drawing in inches
    UnitConversionSettingsCurrent().noSuffixFactor = 1.0;
    struct Case {
        const char* text;
        int parsed;
        double value;
    } cases[] = {
        {"1ft", 1, 12},     {"25.4mm", 1, 1},   {"2(ft)", 1, 24}, {"1yd", 1, 36},   {"5'", 1, 60},
        {"5'6", 1, 66},     {"7", 1, 7},        {"3kg", 0, 0},    {"2m^2", 0, 0},  {"1furlong", 0, 0},
        {"2ft/s", 0, 0},
    };
    for (const Case& c : cases) {
        double value = -1.0;
        EXPECT_EQ(c.parsed, ParseDistanceText(c.text, &value)) << c.text;
        if (c.parsed) {
            EXPECT_NEAR(c.value, value, 1e-9) << c.text;
        }
    }
    DrawingUnits() = units;
    UnitConversionSettingsCurrent() = saved;
}

// ---- End to end --------------------------------------------------------------------------------------------

// What the STATUS probe saw of the drawing: the polyline's vertices and the circles' radii.
std::vector<std::pair<double, double>> g_vertices;
std::vector<double> g_radii;
int LookAtDrawing(const char*) {
    g_vertices.clear();
    g_radii.clear();
    EntityReaderRewind();
    while (EntityReadNext() == 0) {
        const LegacyEntityRecord& r = EntityRecord();
        if (r.TypeCode == kTypeCodeVertex) g_vertices.emplace_back(r.P2.x, r.P2.y);
        if (r.TypeCode == kTypeCodeCircle) g_radii.push_back(r.Radius);
    }
    IgnoreResult(CurrentObjectRelease());
    return kCommandDone;
}

class UnitSuffixSessionTest : public HeadlessSession {
protected:
    void SetUp() override {
        HeadlessSession::SetUp();
        saved_ = UnitConversionSettingsCurrent();
        units_ = DrawingUnits();
        // The shipped unit file in the session's folder, found along the search path (the working directory
        // first) on first use, as the program finds it.
        std::filesystem::copy_file(kShippedFile, Path("drafter.dfu"));
        UnitFileForget();
        DrawingUnitDefaults();
        UnitConversionSettingsCurrent().flags = kUnitSuffixesOn;
    }
    void TearDown() override {
        UnitConversionSettingsCurrent() = saved_;
        DrawingUnits() = units_;
        UnitFileForget();
        HeadlessSession::TearDown();
    }

private:
    UnitConversionSettings saved_{};
    DrawingUnitSettings units_{};
};

// A script draws lines (a polyline's segments) and a circle with lengths typed in feet, millimetres, yards
// and inches into a drawing in inches; saved, the reopened drawing holds them converted.
TEST_F(UnitSuffixSessionTest, AScriptDrawsWithLengthsInOtherUnitsAndTheReopenedDrawingHoldsThemConverted) {
    SessionLoopReset();
    const std::string plan = MakeDrawing("plan");
    UnitRecord foot{};
    ASSERT_EQ(1, UnitExprParse("ft", &foot, nullptr, 0)) << "the unit file is found along the search path";
    EXPECT_EQ(0, Run(plan, Script("POLYLINE\n0,0\n1ft,0\n@0,25.4mm\n@0.5yd<180\n\n"
                                  "CIRCLE\n0,0\n2(ft)\n"
                                  "END\n")))
        << Output();
    SessionLoopReset();
    Probe(kCmdStatus, &LookAtDrawing);
    EXPECT_EQ(0, Run(plan, Script("STATUS\nQUIT\n", "probe"))) << Output();
    const std::vector<std::pair<double, double>> expected = {{0, 0}, {12, 0}, {12, 1}, {-6, 1}};
    ASSERT_EQ(expected.size(), g_vertices.size()) << Output();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(expected[i].first, g_vertices[i].first, 1e-9) << i;
        EXPECT_NEAR(expected[i].second, g_vertices[i].second, 1e-9) << i;
    }
    ASSERT_EQ(1u, g_radii.size());
    EXPECT_NEAR(24.0, g_radii[0], 1e-9);
}

// A length in a unit the file does not know, or in a unit of another kind, is refused: the script stops.
TEST_F(UnitSuffixSessionTest, AnUnknownOrIncompatibleUnitIsRefused) {
    for (const char* radius : {"2furlongs", "3kg"}) {
        SessionLoopReset();
        const std::string plan = MakeDrawing("refused");
        EXPECT_EQ(2, Run(plan, Script(std::string("CIRCLE\n0,0\n") + radius + "\nEND\n"))) << radius << Output();
    }
}

}  // namespace unit_file_test
}  // namespace drafter
