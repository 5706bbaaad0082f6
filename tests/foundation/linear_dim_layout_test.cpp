// The layout step of linear dimensions: a table of dimensions laid out by the plain helpers, the order in
// which installed helpers are called, and the save / try / restore round trip of the point records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/small_services.h"

namespace drafter {
namespace linear_dim_layout_test {
namespace {

constexpr double kPi = 3.14159265358979323846;
// An absolute tolerance: the expected coordinates stay below about 13, where rounding in a double
// is far smaller than this.
constexpr double kTol = 1e-12;

DimPointRecord P(double x, double y, double z = 0.0) {
    return {x, y, z};
}

void ExpectRecord(const DimPointRecord& want, const DimPointRecord& got, const char* what) {
    EXPECT_NEAR(want.x, got.x, kTol) << what;
    EXPECT_NEAR(want.y, got.y, kTol) << what;
    EXPECT_NEAR(want.z, got.z, kTol) << what;
}

// Fresh records with text height 1, scale 1 and arrows of 0.25: the effective text height is 1, so the
// gap is 0.5, the extension lines run 1 past the line and start 0.35 from their origins, each character
// is 1 wide and an outside line runs 0.5 past its extension line.
void Fill(const DimPointRecord& def1, const DimPointRecord& def2, const DimPointRecord& dimPoint,
          double angle, std::uint16_t flags, int kind, double fixed) {
    // The whole record is reset first, so flags, text and extension lines from an earlier case
    // cannot leak into the next one. This also zeroes the text point, so a test that needs a
    // preset text point must set it after calling Fill.
    g_linearDim = LinearDimRecords{};
    g_linearDim.def1 = def1;
    g_linearDim.def2 = def2;
    g_linearDim.dimPoint = dimPoint;
    g_linearDim.angle = angle;
    g_linearDim.textHeight = 1.0;
    g_linearDim.scale = 1.0;
    g_linearDim.arrowSize = 0.25;
    g_linearDim.flags = flags;
    g_linearDim.kind = kind;
    g_linearDim.fixedExtension = fixed;
}

class LinearDimLayout : public ::testing::Test {
protected:
    // Installing a default set gives the test the plain helpers. The call hands back the set that
    // was active before, which TearDown must put back because the helpers are global and would
    // otherwise stay changed for later tests.
    void SetUp() override { saved_ = LinearDimHelpersSet(LinearDimHelpers{}); }
    void TearDown() override {
        LinearDimHelpersSet(saved_);
        g_linearDim = LinearDimRecords{};
    }
    LinearDimHelpers saved_;
};

TEST_F(LinearDimLayout, PlainLayoutOfATableOfDimensions) {
    // Sine and cosine of 45 degrees, about 0.7071: a distance d along the oblique extension lines
    // moves x and y by d * r each.
    const double r = std::sqrt(0.5);
    const DimPointRecord none{};
    struct Case {
        const char* name;
        DimPointRecord def1, def2, dimPoint;
        double angle;
        std::uint16_t flags;
        int kind;
        double fixed;
        // Expected: the answer, the flags kept in the records, text and side, both extension lines (start,
        // end; a suppressed one is not set), the line's ends and the text point.
        std::uint16_t answer;
        // This differs from the answer: the records keep the above and outside bits that the step
        // worked out, while the answer leaves them out. The stale-bits row shows both, with 0x0100
        // answered and the two working bits added to it in the records.
        std::uint16_t kept;
        const char* text;
        int side;
        DimPointRecord ext1Start, ext1End, ext2Start, ext2End;
        DimPointRecord end1, end2, textPoint;
    };
    // The first row needs 2 for "10", 1 for two gaps and 0.5 for two arrows, 3.5 in all, which
    // fits in 10, so the text sits at the middle, x = 5, one unit beyond the line. In the second
    // row the line runs outside to x = 3, and the text centre follows at 3 + 0.5 + 1.5 = 5: the
    // end, a gap and half the text width. In the 45 degree row the first extension line meets y =
    // 2 at x = 2 and ends at 2 + r.
    const Case cases[] = {
        {"room for the text: inside, above", P(0, 0), P(10, 0), P(5, 3), kPi / 2, 0, 0, 0.0, 0x0000,
         kLinearDimPointAbove, "10", 1, P(0, 0.35), P(0, 4), P(10, 0.35), P(10, 4), P(0, 3), P(10, 3),
         P(5, 4)},
        // "2.5": 3 wide, 3 + two gaps + two arrows = 4.5 do not fit in 2.5.
        {"no room: outside, below", P(0, 0), P(2.5, 0), P(1, -2), kPi / 2, 0, 0, 0.0, 0x0000,
         kLinearDimTextOutside, "2.5", -1, P(0, -0.35), P(0, -3), P(2.5, -0.35), P(2.5, -3), P(-0.5, -2),
         P(3, -2), P(5, -3)},
        {"second point left of the first", P(10, 0), P(0, 0), P(5, 3), kPi / 2, 0, 0, 0.0, 0x0000,
         kLinearDimPointAbove, "10", 1, P(10, 0.35), P(10, 4), P(0, 0.35), P(0, 4), P(10, 3), P(0, 3),
         P(5, 4)},
        {"oblique extension lines at 45 degrees", P(0, 0), P(10, 0), P(0, 2), kPi / 4, 0, 0, 0.0, 0x0000,
         kLinearDimPointAbove, "10", 1, P(0.35 * r, 0.35 * r), P(2 + r, 2 + r), P(10 + 0.35 * r, 0.35 * r),
         P(12 + r, 2 + r), P(2, 2), P(12, 2), P(7, 3)},
        {"extension lines along the line are taken square", P(0, 0), P(10, 0), P(5, 3), 0.0, 0, 0, 0.0,
         0x0000, kLinearDimPointAbove, "10", 1, P(0, 0.35), P(0, 4), P(10, 0.35), P(10, 4), P(0, 3), P(10, 3),
         P(5, 4)},
        {"origins on both sides of the line, elevation kept", P(0, 0, 2), P(10, 6, 2), P(5, 3, 2), kPi / 2, 0,
         0, 0.0, 0x0000, kLinearDimPointAbove, "10", 1, P(0, 0.35, 2), P(0, 4, 2), P(10, 5.65, 2),
         P(10, 2, 2), P(0, 3, 2), P(10, 3, 2), P(5, 4, 2)},
        // The user's text point (preset below) stays.
        {"first line suppressed, text placed by the user", P(0, 0), P(10, 0), P(5, 3), kPi / 2,
         kLinearDimSuppressExt1 | kLinearDimTextUserPlaced, 0, 0.0,
         kLinearDimSuppressExt1 | kLinearDimTextUserPlaced,
         kLinearDimSuppressExt1 | kLinearDimTextUserPlaced | kLinearDimPointAbove, "10", 1, none, none,
         P(10, 0.35), P(10, 4), P(0, 3), P(10, 3), P(7, 7)},
        {"kind 3: the first line has a fixed length", P(0, 0), P(10, 0), P(5, 3), kPi / 2, 0, 3, 1.5, 0x0000,
         kLinearDimPointAbove, "10", 1, P(0, 1.5), P(0, 4), P(10, 0.35), P(10, 4), P(0, 3), P(10, 3),
         P(5, 4)},
        {"kind 4 below: the second line has a fixed length", P(0, 0), P(10, 0), P(5, -3), kPi / 2, 0, 4, 1.5,
         0x0000, 0x0000, "10", 1, P(0, -0.35), P(0, -4), P(10, -1.5), P(10, -4), P(0, -3), P(10, -3),
         P(5, -4)},
        {"a fixed length on another kind changes nothing", P(0, 0), P(10, 0), P(5, 3), kPi / 2, 0, 1, 1.5,
         0x0000, kLinearDimPointAbove, "10", 1, P(0, 0.35), P(0, 4), P(10, 0.35), P(10, 4), P(0, 3), P(10, 3),
         P(5, 4)},
        // Working bits left from an earlier step are recomputed, the dimension's own bits kept.
        {"stale working bits, high byte kept", P(0, 0), P(0.125, 0), P(0, 1), kPi / 2,
         0x0100 | kLinearDimPointAbove, 0, 0.0, 0x0100, 0x0100 | kLinearDimPointAbove | kLinearDimTextOutside,
         "0.125", -1, P(0, 0.35), P(0, 2), P(0.125, 0.35), P(0.125, 2), P(-0.5, 1), P(0.625, 1),
         P(0.625 + 0.5 + 2.5, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(c.def1, c.def2, c.dimPoint, c.angle, c.flags, c.kind, c.fixed);
        // A recognisable preset: the user-placed row must find it untouched, and the other rows
        // must see it replaced by the computed point.
        g_linearDim.textPoint = P(7, 7);
        EXPECT_EQ(c.answer, LinearDimLayoutStep());
        EXPECT_EQ(c.kept, g_linearDim.flags);
        EXPECT_EQ(std::string(c.text), g_linearDim.text);
        EXPECT_EQ(c.side, g_linearDim.side);
        // The measured value is the horizontal distance alone. The row with origins (0,0) and
        // (10,6) still measures 10, and swapping the two points does not make it negative.
        EXPECT_EQ(std::fabs(c.def2.x - c.def1.x), g_linearDim.measured);
        ExpectRecord(c.def1, g_linearDim.current, "current point");
        // The first extension line is compared just when it exists, since its points are not set
        // when it is suppressed.
        EXPECT_EQ(!(c.flags & kLinearDimSuppressExt1), g_linearDim.hasExt1 != 0);
        if (g_linearDim.hasExt1) {
            ExpectRecord(c.ext1Start, g_linearDim.ext1[0], "first line start");
            ExpectRecord(c.ext1End, g_linearDim.ext1[1], "first line end");
        }
        // No row suppresses the second line, so its absence is an error, and the assertion stops
        // before its points are read.
        ASSERT_EQ(1, g_linearDim.hasExt2);
        ExpectRecord(c.ext2Start, g_linearDim.ext2[0], "second line start");
        ExpectRecord(c.ext2End, g_linearDim.ext2[1], "second line end");
        ExpectRecord(c.end1, g_linearDim.end1, "first end");
        ExpectRecord(c.end2, g_linearDim.end2, "second end");
        ExpectRecord(c.textPoint, g_linearDim.textPoint, "text point");
    }
}

// What the installed helpers were called with, in order.
struct HelperLog {
    std::vector<std::string> calls;
    // What LogSideTest will answer: positive keeps the text inside, negative sends it outside.
    // Resetting the log puts it back to 1, so a case must set it after the reset.
    int sideAnswer = 1;
};
// The logging helpers have no context argument, so they reach the log through this global.
HelperLog g_log;

// %g drops trailing zeros, which is why the expected strings read (0,0.35) and (4,3). The z value
// is left out of the log.
std::string Describe(const DimPointRecord& p) {
    char text[64];
    std::snprintf(text, sizeof text, "(%g,%g)", p.x, p.y);
    return text;
}
// std::to_string writes a double with six decimals, so a span of 4 is logged as 4.000000. The 7 in
// the expected strings is the argument passed by the step; the kind in the records is 0 in that
// test.
void LogTextBuild(int kind, double measured) {
    g_log.calls.push_back("text " + std::to_string(kind) + " " + std::to_string(measured));
}
int LogSideTest() {
    g_log.calls.push_back("side");
    return g_log.sideAnswer;
}
void LogDefinitionPoints(int line, const DimPointRecord& start, const DimPointRecord& end) {
    g_log.calls.push_back("ext " + std::to_string(line) + " " + Describe(start) + Describe(end));
}
void LogLineEnds(DimPointRecord* end1, const DimPointRecord& a, const DimPointRecord& b, DimPointRecord* end2,
                 int flag) {
    // The outputs are recognised by address, so the log shows which end record receives which
    // point. That exposes the swap made for outside text, which the coordinates alone would not
    // show.
    const char* first = end1 == &g_linearDim.end1 ? "end1" : end1 == &g_linearDim.end2 ? "end2" : "?";
    const char* second = end2 == &g_linearDim.end1 ? "end1" : end2 == &g_linearDim.end2 ? "end2" : "?";
    // The flag follows the second name without a space: "end21" is end2 with flag 1, and "end10"
    // is end1 with flag 0. The two assignments below then fill the ends, because the step passes
    // them on to the line helper, where they appear as the outer points.
    g_log.calls.push_back(std::string("ends ") + first + Describe(a) + Describe(b) + second +
                          std::to_string(flag));
    *end1 = a;
    *end2 = b;
}
void LogLine(const DimPointRecord& end1, const DimPointRecord& a, const DimPointRecord& b,
             const DimPointRecord& end2, int flag) {
    g_log.calls.push_back("line " + Describe(end1) + Describe(a) + Describe(b) + Describe(end2) +
                          std::to_string(flag));
}
void LogTextPlace(int mode) {
    g_log.calls.push_back("place " + std::to_string(mode));
}

TEST_F(LinearDimLayout, InstalledHelpersAreCalledInTheOrderTheSideDecides) {
    // Six helpers are replaced and signOf is left as it is, so that the checks at the end can show
    // that a partly filled set still has a plain signOf.
    LinearDimHelpers helpers;
    helpers.textBuild = &LogTextBuild;
    helpers.sideTest = &LogSideTest;
    helpers.setDefinitionPoints = &LogDefinitionPoints;
    helpers.computeLineEnds = &LogLineEnds;
    helpers.buildLineWithArrows = &LogLine;
    helpers.textPlace = &LogTextPlace;
    LinearDimHelpersSet(helpers);
    struct Case {
        const char* name;
        int side;
        std::uint16_t flags;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"inside: A to B, flag 1",
         1,
         0,
         {"text 7 4.000000", "side", "ext 1 (0,0.35)(0,4)", "ext 2 (4,0.35)(4,4)", "ends end1(0,3)(4,3)end21",
          "line (0,3)(0,3)(4,3)(4,3)1", "place 0"}},
        {"outside: B to A, flag 0",
         -1,
         0,
         {"text 7 4.000000", "side", "ext 1 (0,0.35)(0,4)", "ext 2 (4,0.35)(4,4)", "ends end2(4,3)(0,3)end10",
          "line (4,3)(4,3)(0,3)(0,3)0", "place 0"}},
        {"both suppressed, user text",
         1,
         kLinearDimSuppressExt1 | kLinearDimSuppressExt2 | kLinearDimTextUserPlaced,
         {"text 7 4.000000", "side", "ends end1(0,3)(4,3)end21", "line (0,3)(0,3)(4,3)(4,3)1", "place 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_log = HelperLog{};
        g_log.sideAnswer = c.side;
        // With a span of 4, even a one-character text needs just 1 + 1 + 0.5 = 2.5, so the plain
        // side test would choose inside. The outside case can therefore come only from the answer
        // of the installed helper.
        Fill(P(0, 0), P(4, 0), P(2, 3), kPi / 2, c.flags, 0, 0.0);
        LinearDimLayoutStep();
        // Comparing the whole vector checks the order and also that nothing extra was called: with
        // both extension lines suppressed, no "ext" entry may appear.
        EXPECT_EQ(c.want, g_log.calls);
        EXPECT_EQ(c.side < 0, (g_linearDim.flags & kLinearDimTextOutside) != 0);
    }
    // An installed side test decides over the plain one; the helpers left out keep their plain forms.
    EXPECT_EQ(&LogSideTest, LinearDimHelpersGet().sideTest);
    EXPECT_NE(nullptr, LinearDimHelpersGet().signOf);
    EXPECT_EQ(1.0, LinearDimHelpersGet().signOf(0.5));
    // Zero counts as negative here, so the sign is never 0.
    EXPECT_EQ(-1.0, LinearDimHelpersGet().signOf(0.0));
}

// A command saves the three point records, tries a layout with moved points and restores them: the
// records come back bit for bit, and the step then lays the dimension out as before the try.
TEST_F(LinearDimLayout, SaveTryRestoreRoundTripIsExact) {
    // These values show up small losses: 0.1 + 0.2 is not the double nearest to 0.3, -0.0 differs
    // from 0.0 in its sign bit alone, and 1e-300 would vanish if it were added to an ordinary
    // coordinate and subtracted again.
    Fill(P(0.1 + 0.2, -0.0, 1e-300), P(10.0 / 3.0, 0.7, 2.0), P(1.0 / 7.0, 3.3, 2.0), kPi / 2, 0, 0, 0.0);
    const LinearDimRecords before = g_linearDim;
    EXPECT_EQ(0, LinearDimLayoutStep());
    const LinearDimRecords first = g_linearDim;

    LinearDimSaved saved;
    LinearDimSaveState(&saved);
    // The tried span is 0.2, far too narrow for text, gaps and arrows, so the outside bit must
    // appear. The dimension point at y = -8 lies above the first origin at -50 but below the
    // second at 9, and the above bit is still expected, so it follows the first origin.
    g_linearDim.def1 = P(0, -50);
    g_linearDim.def2 = P(0.2, 9);
    g_linearDim.dimPoint = P(0.1, -8);
    LinearDimLayoutStep();
    EXPECT_EQ(kLinearDimTextOutside | kLinearDimPointAbove, g_linearDim.flags);
    LinearDimRestoreState(saved);
    // Bytes are compared because == treats -0.0 and 0.0 as equal and would miss a lost sign. The
    // signbit check below covers that case by itself.
    EXPECT_EQ(0, std::memcmp(&before.def1, &g_linearDim.def1, sizeof(DimPointRecord)));
    EXPECT_EQ(0, std::memcmp(&before.def2, &g_linearDim.def2, sizeof(DimPointRecord)));
    EXPECT_EQ(0, std::memcmp(&before.dimPoint, &g_linearDim.dimPoint, sizeof(DimPointRecord)));
    EXPECT_TRUE(std::signbit(g_linearDim.def1.y));

    EXPECT_EQ(0, LinearDimLayoutStep());
    EXPECT_EQ(first.flags, g_linearDim.flags);
    EXPECT_STREQ(first.text, g_linearDim.text);
    // Pointers to members let one loop compare all these results byte by byte. The list must hold
    // a single type, so just DimPointRecord fields can be added to it.
    for (const auto member :
         {&LinearDimRecords::lineA, &LinearDimRecords::lineB, &LinearDimRecords::end1,
          &LinearDimRecords::end2, &LinearDimRecords::textPoint, &LinearDimRecords::ext1End,
          &LinearDimRecords::ext2End, &LinearDimRecords::ext1Offset, &LinearDimRecords::ext2Offset}) {
        EXPECT_EQ(0, std::memcmp(&(first.*member), &(g_linearDim.*member), sizeof(DimPointRecord)));
    }
}

}  // namespace
}  // namespace linear_dim_layout_test
}  // namespace drafter
