// Hatch patterns and hatch lines: the pattern-file reader and its faults, names and style suffixes, the
// user-defined pattern, scale and angle on the table, the sweep over hand-made boundaries in the three
// styles, boundaries read from real entities (circle, bulged polyline, solid against face corner order, a
// layer that is off against a block reference on it), a break mid-sweep, the nothing-made results; and, end
// to end, a drawing hatched by a script through the command loop, saved and reopened.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "app/command_numbers.h"
#include "commands/common/entity_prep.h"
#include "commands/hatch/hatch_generate.h"
#include "commands/hatch/hatch_pattern.h"
#include "commands/hatch/hatch_state.h"
#include "database/api/api_curve.h"
#include "database/core/fixed_names.h"
#include "display/fonts/text_draw.h"
#include "display/viewport.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/layer_colours.h"
#include "editing/legacy_tables.h"
#include "editing/selection_set.h"
#include "foundation/memory.h"
#include "geometry/view_services.h"
#include "input/object_select.h"
#include "input/point_input.h"
#include "tests/app/headless_session.h"
#include "tests/app/program_environment.h"

namespace drafter {
namespace hatch_pattern_test {

constexpr double kPi = 3.14159265358979323846;

const testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new program_environment::ProgramEnvironment);

// ---- Helpers
// ---------------------------------------------------------------------------------------------------

// Sums the lengths (and counts) of what a sweep emits.
struct Sink {
    double length = 0.0;
    long count = 0;
    long stopAfter = -1;
    std::vector<std::pair<Point2, Point2>> pieces;
};
int SinkEmit(void* context, const Point2& a, const Point2& b) {
    Sink* s = static_cast<Sink*>(context);
    s->length += std::hypot(b.x - a.x, b.y - a.y);
    s->pieces.push_back({a, b});
    ++s->count;
    return s->stopAfter >= 0 && s->count >= s->stopAfter ? 1 : 0;
}

// A table of one continuous family: horizontal lines y = y0 + k * step.
HatchPatternTable* HorizontalTable(double y0, double step, int style) {
    HatchPatternTable* t = HatchPatternTableAlloc(1);
    t->lines[0].originY = y0;
    t->lines[0].offsetY = step;
    t->style = static_cast<std::int16_t>(style);
    return t;
}

void AddSquare(HatchBoundary* b, double x0, double y0, double x1, double y1, int loop) {
    HatchBoundaryAddSegment(b, Point2(x0, y0), Point2(x1, y0), 0.0, loop);
    HatchBoundaryAddSegment(b, Point2(x1, y0), Point2(x1, y1), 0.0, loop);
    HatchBoundaryAddSegment(b, Point2(x1, y1), Point2(x0, y1), 0.0, loop);
    HatchBoundaryAddSegment(b, Point2(x0, y1), Point2(x0, y0), 0.0, loop);
}

HatchBoundary EmptyBoundary() {
    HatchBoundary b;
    b.box[0] = b.box[1] = 1e300;
    b.box[2] = b.box[3] = -1e300;
    b.loops = 0;
    return b;
}

class HatchPatternTest : public HeadlessSession {
protected:
    void SetUp() override {
        HeadlessSession::SetUp();
        HatchPatternReset();
        HatchStateReset();
        // The default pattern file, from beside the message file, in the test's folder (searched first).
        const std::filesystem::path built =
            std::filesystem::path(MsgTableDefaultPath()).parent_path() / kHatchPatternFileName;
        std::filesystem::copy_file(built, Path(kHatchPatternFileName));
    }
    void TearDown() override {
        HatchPatternReset();
        HatchStateReset();
        SetCheckUserBreakHook(nullptr);
        HeadlessSession::TearDown();
    }
    // A pattern file of the test's own (in the test's folder, the first place searched).
    void WriteFile(const std::string& name, const std::string& text) {
        std::ofstream(Path(name), std::ios::binary) << text;
    }
};

// ---- The pattern file
// ------------------------------------------------------------------------------------------

// Each damaged pattern is refused with its message, and the current name is cleared.
TEST_F(HatchPatternTest, DamagedPatternFilesAreRefusedWithTheirMessage) {
    struct Case {
        const char* what;
        const char* body;
        int item;
    };
    const Case cases[] = {
        {"seven dashes", "*BAD\n0,0,0,0,1,1,-1,1,-1,1,-1,1\n", kPatternManyDashes},
        {"four numbers", "*BAD\n0,0,0,1\n", kPatternFewNumbers},
        {"empty pattern", "*BAD\n*OTHER\n0,0,0,0,1\n", kPatternNoLine},
        {"pattern at the end", "; only a header\n*BAD, nothing follows\n", kPatternNoLine},
        {"a word for a number", "*BAD\n0,0,zero,0,1\n", kPatternFewNumbers},
    };
    for (const Case& c : cases) {
        WriteFile("bad.dfh", c.body);
        std::strcpy(HatchSettingsGet().name, "BAD");
        testing::internal::CaptureStdout();
        EXPECT_EQ(0, HatchPatternDefine(0)) << c.what;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(std::string::npos, out.find(MsgTextOr(kHatchPatternGroup, c.item, "?"))) << c.what << out;
        EXPECT_STREQ("", HatchSettingsGet().name) << c.what;
        EXPECT_EQ(nullptr, HatchPatternTableHolder()) << c.what;
    }
}

// Lines are read 81 characters at a time; comments and trailing blanks go; empty lines are skipped.
TEST_F(HatchPatternTest, LinesAreReadInPiecesOf81WithoutCommentsOrTrailingBlanks) {
    const std::string longLine = std::string(81, 'A') + "BCDEFGHIJ";  // 90 characters
    WriteFile("lines.txt", longLine + "\n\n   \nkeep ; comment\nend   \t\n");
    std::FILE* f = std::fopen(Path("lines.txt").c_str(), "rb");
    ASSERT_NE(nullptr, f);
    char line[kPatternLineChars + 2];
    std::vector<std::string> read;
    while (PatternFileReadLine(f, line)) read.push_back(line);
    std::fclose(f);
    EXPECT_EQ((std::vector<std::string>{std::string(81, 'A'), "BCDEFGHIJ", "keep", "end"}), read);
}

// Without the default pattern file a pattern of its own file is not sought: the definition fails without a
// message of its own and the name stays.
TEST_F(HatchPatternTest, NoDefaultFileFailsWithoutAMessage) {
    WriteFile("own.dfh", "*OWN\n0,0,0,0,1\n");
    std::filesystem::remove(Path(kHatchPatternFileName));
    std::strcpy(HatchSettingsGet().name, "OWN");
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, HatchPatternDefine(0));
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_STREQ("OWN", HatchSettingsGet().name);
    EXPECT_EQ(-1, HatchPatternCheck("OWN"));
    EXPECT_EQ(-1, PatternFileFind(kHatchPatternFileName, "STRIPES", 1));
}

// A 90-character family line: its tail is read as a further line, which is no family.
TEST_F(HatchPatternTest, ALongFamilyLineContinuesAsAFurtherLine) {
    std::string family = "0, 0,0, 0,1";
    while (family.size() < 85) family += " ";
    family += ",1,-1";  // past the 81st character
    WriteFile("long.dfh", "*LONG\n" + family + "\n");
    std::strcpy(HatchSettingsGet().name, "LONG");
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, HatchPatternDefine(0));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find(MsgTextOr(kHatchPatternGroup, kPatternFewNumbers, "?"))) << out;
}

// Finding: in the default file, by name upper-cased and cut at ","; a missing file answers -1.
TEST_F(HatchPatternTest, PatternsAreFoundByNameAndAMissingFileIsMinusOne) {
    WriteFile("own.dfh", "; a file of one pattern\n*Own, the pattern of its own file\n0,0,0,0,1\n");
    struct Case {
        const char* file;
        const char* name;
        int result;
    };
    const Case cases[] = {
        {kHatchPatternFileName, "STRIPES", 1},
        {kHatchPatternFileName, "stripes,o", 1},
        {kHatchPatternFileName, "NOPE", 0},
        {"own.dfh", "OWN", 1},
        {"own.dfh", "STRIPES", 0},
        {"missing.dfh", "STRIPES", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, PatternFileFind(c.file, c.name, 1)) << c.file << " " << c.name;
    // Kept open: positioned after the header, the families follow.
    ASSERT_EQ(1, PatternFileFind(kHatchPatternFileName, "GRID", 0));
    std::vector<HatchPatternLine> families;
    EXPECT_EQ(0, PatternFamiliesRead(PatternFileStream(), &families));
    PatternFileClose();
    ASSERT_EQ(2u, families.size());
    EXPECT_NEAR(kPi / 2, families[1].angle, 1e-12);
}

// A family's offsets are given in its own direction: turned by a non-zero angle when read.
TEST_F(HatchPatternTest, OffsetsAreTurnedByTheFamilyAngle) {
    HatchPatternLine l;
    ASSERT_EQ(0, PatternLineParse("90, 1,2, 0.5,1, 2,-1", &l));
    EXPECT_NEAR(kPi / 2, l.angle, 1e-12);
    EXPECT_DOUBLE_EQ(1.0, l.originX);
    EXPECT_DOUBLE_EQ(2.0, l.originY);
    EXPECT_NEAR(-1.0, l.offsetX, 1e-12);
    EXPECT_NEAR(0.5, l.offsetY, 1e-12);
    EXPECT_EQ(2, l.dashCount);
    ASSERT_EQ(0, PatternLineParse("0, 0,0, 0.5,1", &l));
    EXPECT_DOUBLE_EQ(0.5, l.offsetX);
    EXPECT_DOUBLE_EQ(1.0, l.offsetY);
    EXPECT_EQ(0, l.dashCount);
}

// ---- Names and suffixes
// ---------------------------------------------------------------------------------------

TEST_F(HatchPatternTest, NamesAndSuffixesAreClassified) {
    WriteFile("mine.dfh", "*MINE\n0,0,0,0,1\n");
    struct Case {
        const char* name;
        int check;
        int style;
    };
    const Case cases[] = {
        {"STRIPES", 0, 0}, {"_stripes,o", 0, 1}, {"*GRID,I", 0, 2}, {"GRID,N", 0, 0},
        {"U", 1, 0},       {"u,Outer", 1, 1},    {"_*U,ign", 1, 2}, {"MINE", 2, 0},
        {"NOPE", -1, 0},   {"GRID,Q", -1, 0},    {"UNDER", -1, 0},  {"", -1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.check, HatchPatternCheck(c.name)) << c.name;
        EXPECT_EQ(c.style, HatchPatternStyle(c.name)) << c.name;
    }
}

// "_" goes, "*" clears the block flag, the name is stored as typed, at most 34 characters.
TEST_F(HatchPatternTest, TheNameIsStoredAndTheStarAsksForLinesWithoutABlock) {
    std::strcpy(HatchSettingsGet().name, "_*grid,o");
    ASSERT_EQ(1, HatchPatternDefine(0));
    EXPECT_STREQ("*grid,o", HatchSettingsGet().name);
    EXPECT_EQ(1, HatchExplodeRequested());
    EXPECT_EQ(0, HatchPatternTableHolder()->blockFlag);
    EXPECT_EQ(1, HatchPatternTableHolder()->style);
    EXPECT_EQ(2, HatchPatternTableHolder()->count);

    const std::string longName(40, 'L');
    WriteFile(std::string(34, 'l') + ".dfh", "*" + std::string(34, 'L') + "\n0,0,0,0,1\n");
    std::strncpy(HatchSettingsGet().name, longName.c_str(), kPatternNameStored);
    ASSERT_EQ(1, HatchPatternDefine(0));
    EXPECT_EQ(34u, std::strlen(HatchSettingsGet().name));
    EXPECT_EQ(1, HatchPatternTableHolder()->blockFlag);
}

// ---- User-defined pattern, scale and angle
// ---------------------------------------------------------------------

TEST_F(HatchPatternTest, UserDefinedLinesSingleAndDouble) {
    struct Case {
        int doubleHatch;
        double angleDeg, spacing;
    };
    for (const Case& c : {Case{0, 30, 2}, Case{1, 30, 2}, Case{1, 0, 0.5}}) {
        HatchSettings& s = HatchSettingsGet();
        std::strcpy(s.name, "U");
        s.doubleHatch = static_cast<std::int16_t>(c.doubleHatch);
        s.angle = c.angleDeg * kPi / 180;
        s.spacing = c.spacing;
        ASSERT_EQ(1, HatchPatternDefine(0));
        const HatchPatternTable* t = HatchPatternTableHolder();
        ASSERT_EQ(c.doubleHatch ? 2 : 1, t->count);
        for (int i = 0; i < t->count; ++i) {
            const double a = c.angleDeg * kPi / 180 + i * kPi / 2;
            EXPECT_NEAR(a, t->lines[i].angle, 1e-12);
            EXPECT_NEAR(-std::sin(a) * c.spacing, t->lines[i].offsetX, 1e-12);
            EXPECT_NEAR(std::cos(a) * c.spacing, t->lines[i].offsetY, 1e-12);
            EXPECT_EQ(0, t->lines[i].dashCount);
        }
    }
}

// Scale 1 leaves the table as read; another scale multiplies origins, offsets and dashes; the angle turns.
TEST_F(HatchPatternTest, ScaleAndAngleApplyToTheTable) {
    WriteFile("sc.dfh", "*SC\n0, 1,2, 0.5,1, 2,-1\n");
    struct Case {
        double scale, angleDeg;
    };
    for (const Case& c : {Case{1, 0}, Case{3, 0}, Case{2, 90}}) {
        HatchSettings& s = HatchSettingsGet();
        std::strcpy(s.name, "SC");
        s.scale = c.scale;
        s.angle = c.angleDeg * kPi / 180;
        ASSERT_EQ(1, HatchPatternDefine(0));
        const HatchPatternLine& l = HatchPatternTableHolder()->lines[0];
        const double k = c.scale, a = c.angleDeg * kPi / 180;
        const double cs = std::cos(a), sn = std::sin(a);
        EXPECT_NEAR(a, l.angle, 1e-12);
        EXPECT_NEAR(k * (1 * cs - 2 * sn), l.originX - (CurrentViewport ? CurrentViewport->snapBaseX : 0),
                    1e-12);
        EXPECT_NEAR(k * (1 * sn + 2 * cs), l.originY - (CurrentViewport ? CurrentViewport->snapBaseY : 0),
                    1e-12);
        EXPECT_NEAR(k * (0.5 * cs - 1 * sn), l.offsetX, 1e-12);
        EXPECT_NEAR(k * (0.5 * sn + 1 * cs), l.offsetY, 1e-12);
        EXPECT_DOUBLE_EQ(2 * k, l.dashes[0]);
        EXPECT_DOUBLE_EQ(-1 * k, l.dashes[1]);
        if (c.scale == 1) {
            EXPECT_DOUBLE_EQ(1.0, l.originX - (CurrentViewport ? CurrentViewport->snapBaseX : 0));
        }
    }
}

// ---- The sweep over hand-made boundaries
// ---------------------------------------------------------------------------

// A square with an island holding an island of its own, in the three styles.
TEST_F(HatchPatternTest, SquareWithNestedIslandsInTheThreeStyles) {
    HatchBoundary b = EmptyBoundary();
    AddSquare(&b, 0, 0, 10, 10, 1);
    AddSquare(&b, 3, 3, 7, 7, 2);
    AddSquare(&b, 4.2, 4.2, 5.8, 5.8, 3);
    b.loops = 3;
    struct Case {
        int style;
        double length;
    };
    for (const Case& c : {Case{kHatchStyleNormal, 100 - 16 + 3.2}, Case{kHatchStyleOuter, 100 - 16},
                          Case{kHatchStyleIgnore, 100}}) {
        const HatchPatternTable* t = HorizontalTable(0.5, 1.0, c.style);
        Sink sink;
        const HatchSweepResult r = HatchSweep(b, *t, c.style, &SinkEmit, &sink, 0);
        EXPECT_NEAR(c.length, sink.length, 1e-9) << c.style;
        EXPECT_EQ(0, r.broken);
        for (const auto& [p, q] : sink.pieces) {
            EXPECT_GE(std::min(p.x, q.x), -1e-9);
            EXPECT_LE(std::max(p.x, q.x), 10 + 1e-9);
        }
    }
}

// A circle, and the same circle as a closed polyline of two bulged halves: the chords of a circle.
TEST_F(HatchPatternTest, CircleAndBulgedPolylineGiveTheChords) {
    double expected = 0.0;
    for (int k = -5; k < 5; ++k) expected += 2 * std::sqrt(25 - (k + 0.5) * (k + 0.5));
    HatchBoundary circle = EmptyBoundary();
    HatchBoundaryAddArc(&circle, Point2(0, 0), 5, 0, 2 * kPi, 1);
    HatchBoundary bulged = EmptyBoundary();
    HatchBoundaryAddSegment(&bulged, Point2(-5, 0), Point2(5, 0), 1.0, 1);
    HatchBoundaryAddSegment(&bulged, Point2(5, 0), Point2(-5, 0), 1.0, 1);
    for (const HatchBoundary* b : {&circle, &bulged}) {
        const HatchPatternTable* t = HorizontalTable(0.5, 1.0, 0);
        Sink sink;
        HatchSweep(*b, *t, 0, &SinkEmit, &sink, 0);
        EXPECT_NEAR(expected, sink.length, 1e-9);
        EXPECT_EQ(10, sink.count);
    }
}

// A line through a vertex of the boundary is crossed once there (y = 0.5 passes the diamond's corners).
TEST_F(HatchPatternTest, LinesThroughVerticesCrossOnce) {
    HatchBoundary b = EmptyBoundary();
    HatchBoundaryAddSegment(&b, Point2(0, 0.5), Point2(5, -4.5), 0.0, 1);
    HatchBoundaryAddSegment(&b, Point2(5, -4.5), Point2(10, 0.5), 0.0, 1);
    HatchBoundaryAddSegment(&b, Point2(10, 0.5), Point2(5, 5.5), 0.0, 1);
    HatchBoundaryAddSegment(&b, Point2(5, 5.5), Point2(0, 0.5), 0.0, 1);
    const HatchPatternTable* t = HorizontalTable(0.5, 1.0, 0);
    Sink sink;
    HatchSweep(b, *t, 0, &SinkEmit, &sink, 0);
    double longest = 0.0;
    for (const auto& [p, q] : sink.pieces) longest = std::max(longest, std::fabs(q.x - p.x));
    EXPECT_NEAR(10.0, longest, 1e-9);
    EXPECT_NEAR(50.0, sink.length, 1e-9);  // the diamond's area over a spacing of 1
}

// Dashes: positive drawn, negative gaps, zero dots; anchored at each line's base point.
TEST_F(HatchPatternTest, DashesDrawGapsAndDots) {
    HatchBoundary b = EmptyBoundary();
    AddSquare(&b, 0, 0, 10, 1, 1);
    HatchPatternTable* t = HorizontalTable(0.5, 1.0, 0);
    t->lines[0].dashCount = 3;
    t->lines[0].dashes[0] = 1.0;
    t->lines[0].dashes[1] = 0.0;
    t->lines[0].dashes[2] = -1.0;
    Sink sink;
    HatchSweep(b, *t, 0, &SinkEmit, &sink, 0);
    EXPECT_NEAR(5.0, sink.length, 1e-9);
    int dots = 0;
    for (const auto& [p, q] : sink.pieces) dots += p.x == q.x ? 1 : 0;
    EXPECT_EQ(5, dots);
    EXPECT_EQ(10, sink.count);
}

// A family whose numbers cannot advance over the region is refused before anything is swept: a dash
// period lost beside a far origin along the lines, a line number past what a double counts, numbers that
// are not finite. A far origin that only moves continuous lines along themselves, or dashes by whole
// periods, is swept as if it were near, its pieces inside the square.
TEST_F(HatchPatternTest, FamiliesThatCannotAdvanceAreRefusedAndFarOnesThatCanAreSwept) {
    struct Case {
        const char* what;
        double originX, originY, offsetX, offsetY;
        std::vector<double> dashes;
        int fits;
        double length;  // of the pieces in the 10 x 10 square (lines y = k + 0.5 unless said)
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"near", 0, 0.5, 0, 1, {1, -1}, 1, 50},
        {"dashes beside an origin far along", 1e17, 0.5, 0, 1, {1, -1}, 0, 0},
        {"dashes beside an origin far along, by whole periods", 4e6, 0.5, 0, 1, {1, -1}, 1, 50},
        {"continuous beside an origin far along", 1e17, 0.5, 0, 1, {}, 1, 100},
        {"an origin so far across that the lines cannot be counted", 0, 1e17, 0, 1, {}, 0, 0},
        {"each line shifted far along its dashes", 0, 0.5, 1e17, 1, {1, -1}, 0, 0},
        {"an infinite origin", inf, 0.5, 0, 1, {}, 0, 0},
        {"an infinite dash", 0, 0.5, 0, 1, {inf, -1}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HatchBoundary b = EmptyBoundary();
        AddSquare(&b, 0, 0, 10, 10, 1);
        HatchPatternTable* t = HorizontalTable(c.originY, c.offsetY, 0);
        t->lines[0].originX = c.originX;
        t->lines[0].offsetX = c.offsetX;
        t->lines[0].dashCount = static_cast<std::int16_t>(c.dashes.size());
        for (std::size_t i = 0; i < c.dashes.size(); ++i) t->lines[0].dashes[i] = c.dashes[i];
        EXPECT_EQ(c.fits, HatchFamilyFits(t->lines[0], b.box));
        Sink sink;
        const HatchSweepResult r = HatchSweep(b, *t, 0, &SinkEmit, &sink, 0);
        EXPECT_EQ(c.fits ? 0 : 1, r.refused);
        EXPECT_NEAR(c.length, sink.length, 1e-6);
        for (const auto& [p, q] : sink.pieces)
            for (const Point2& e : {p, q}) {
                EXPECT_GE(e.x, -1e-9);
                EXPECT_LE(e.x, 10 + 1e-9);
            }
        HatchPatternTableFree();
    }
}

// The sink's stop (as a break) ends the sweep at once.
TEST_F(HatchPatternTest, AStoppedSweepEndsAtOnce) {
    HatchBoundary b = EmptyBoundary();
    AddSquare(&b, 0, 0, 10, 10, 1);
    const HatchPatternTable* t = HorizontalTable(0.5, 1.0, 0);
    Sink sink;
    sink.stopAfter = 3;
    const HatchSweepResult r = HatchSweep(b, *t, 0, &SinkEmit, &sink, 0);
    EXPECT_EQ(1, r.broken);
    EXPECT_EQ(3, sink.count);
}

// ---- Boundaries of real entities and the generator
// -----------------------------------------------------------

ObjectId AddEntity(EntityTypeCode type, const std::vector<Point3>& points, double radius = 0.0) {
    EntityNewOfType(type);
    LegacyEntityRecord& r = EntityRecord();
    if (type == kTypeCodeCircle) {
        r.Center = points[0];
        r.Radius = radius;
    } else {
        Point3* slots[4] = {&r.P1, &r.P2, &r.P3, &r.P4};
        for (std::size_t i = 0; i < points.size() && i < 4; ++i) *slots[i] = points[i];
    }
    EXPECT_EQ(0, EntityAppendAndDraw());
    return EntityLast(1);
}

ObjectId AddBulgedPolyline(const std::vector<Point3>& vertices, const std::vector<double>& bulges) {
    EntityNewOfType(kTypeCodePolyline);
    EntityRecord().EntitiesFollow = 1;
    EntityRecord().PolylineFlags = 1;
    EXPECT_EQ(0, EntityAppendToSpace());
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        EntityNewOfType(kTypeCodeVertex);
        EntityRecord().P2 = vertices[i];
        EntityRecord().Bulge = bulges[i];
        EXPECT_EQ(0, EntityAppendToSpace());
    }
    EntityNewOfTypeRaw(kTypeCodeSeqEnd);
    EXPECT_EQ(0, EntityAppendToSpace());
    return EntityLast(1);
}

void Select(const std::vector<ObjectId>& ids) {
    PreviousSelectionReset();
    for (ObjectId id : ids) SelSetAdd(SelectionPreviousSet(), id, nullptr, nullptr, 0);
}

double BoundaryLength(const std::vector<ObjectId>& ids) {
    Select(ids);
    HatchBoundary b;
    HatchBoundaryCollect(SelectionPreviousSet(), &b);
    const HatchPatternTable* t = HorizontalTable(0.5, 1.0, 0);
    Sink sink;
    HatchSweep(b, *t, 0, &SinkEmit, &sink, 0);
    HatchPatternTableFree();
    return sink.length;
}

TEST_F(HatchPatternTest, EntitiesGiveTheirBoundaries) {
    MakeDrawing("entities", [] {
        double circle = 0.0;
        for (int k = -5; k < 5; ++k) circle += 2 * std::sqrt(25 - (k + 0.5) * (k + 0.5));
        EXPECT_NEAR(circle, BoundaryLength({AddEntity(kTypeCodeCircle, {Point3(0, 0, 0)}, 5)}), 1e-6);
        EXPECT_NEAR(circle,
                    BoundaryLength({AddBulgedPolyline({Point3(-5, 0, 0), Point3(5, 0, 0)}, {1.0, 1.0})}),
                    1e-6);
        // Corners laid out as a square by 1, 2, 4, 3: a solid fills it, a face (1, 2, 3, 4) is a bow tie.
        const std::vector<Point3> corners = {Point3(20, 0, 0), Point3(30, 0, 0), Point3(20, 10, 0),
                                             Point3(30, 10, 0)};
        EXPECT_NEAR(100.0, BoundaryLength({AddEntity(kTypeCodeSolid, corners)}), 1e-6);
        EXPECT_NEAR(50.0, BoundaryLength({AddEntity(kTypeCodeFace, corners)}), 1e-6);
        // A curve object (an ellipse of half-axes 10 and 5): chords along it, within their sag.
        ApiEllipse* ellipse =
            ApiEllipseCreate(Point3(50, 0, 0), Vector3(0, 0, 1), Vector3(10, 0, 0), 0.5, 0.0, 2 * kPi);
        ASSERT_NE(nullptr, ellipse);
        IgnoreResult(CurrentObjectRelease());
        EntityReaderReset();
        ASSERT_EQ(0, ObjectAppendToSpace(ellipse, 0));
        double expected = 0.0;
        for (int k = -5; k < 5; ++k) expected += 20 * std::sqrt(1 - ((k + 0.5) / 5) * ((k + 0.5) / 5));
        EXPECT_NEAR(expected, BoundaryLength({EntityLast(1)}), expected * 0.01);
    });
}

// A text is a closed box at its point: lines meet it inside its measured box, scaled by its height.
TEST_F(HatchPatternTest, ATextGivesItsBox) {
    MakeDrawing("text", [] {
        EntityNewOfType(kTypeCodeText);
        LegacyEntityRecord& r = EntityRecord();
        r.TextHeight = 4.0;
        r.WidthFactor = 1.0;
        r.TextPoint = Point3(0, 0, 0);
        StrDupInto("ABC", &r.TextString);
        ASSERT_EQ(0, EntityAppendAndDraw());
        const ObjectId text = EntityLast(1);
        Point3 corners[4];
        ASSERT_GE(TextBoxCorners("ABC", corners, -1, 0), 0);
        double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
        for (const Point3& c : corners) {
            x0 = std::min(x0, c.x * 4), x1 = std::max(x1, c.x * 4);
            y0 = std::min(y0, c.y * 4), y1 = std::max(y1, c.y * 4);
        }
        ASSERT_GT(x1 - x0, 0.0);
        Select({text});
        HatchBoundary b;
        HatchBoundaryCollect(SelectionPreviousSet(), &b);
        EXPECT_EQ(4u, b.pieces.size());
        EXPECT_EQ(1, b.loops);
        const HatchPatternTable* t = HorizontalTable(0.05, 0.1, 0);
        Sink sink;
        HatchSweep(b, *t, 0, &SinkEmit, &sink, 0);
        EXPECT_GT(sink.count, 0);
        for (const auto& [p, q] : sink.pieces) {
            EXPECT_NEAR(x0, std::min(p.x, q.x), 1e-9);
            EXPECT_NEAR(x1, std::max(p.x, q.x), 1e-9);
            EXPECT_GE(p.y, y0 - 1e-9);
            EXPECT_LE(p.y, y1 + 1e-9);
        }
        HatchPatternTableFree();
    });
}

// A boundary on a layer that is off gives nothing; a block reference on such a layer is still entered.
TEST_F(HatchPatternTest, LayerOffSkipsObjectsButNotBlockReferences) {
    MakeDrawing("layers", [] {
        const int off = LayerFindOrCreateInTables("HIDDEN");
        ASSERT_GT(off, 0);
        ASSERT_EQ(
            0, LegacyTableFetchAltInTables(LegacyTableHandleOf(kLegacyTableLayer), off, LegacyLayerEntry()));
        LegacyLayerEntry()->colorIndex = static_cast<std::int16_t>(-std::abs(LegacyLayerEntry()->colorIndex));
        ASSERT_EQ(0, LayerEntryStore(off));
        ASSERT_LE(LayerColourOf(off), 0);

        // A square block (made by a hatch of its own: no, by hand) and its reference on the layer that is
        // off.
        const ObjectId circle = AddEntity(kTypeCodeCircle, {Point3(0, 0, 0)}, 5);
        ASSERT_EQ(0, EntityLoadById(circle));
        EntityRecord().LayerIndex = static_cast<std::int16_t>(off);
        ASSERT_EQ(0, CurrentObjectCommit());
        EXPECT_NEAR(0.0, BoundaryLength({circle}), 1e-9);

        // The hatch block of a square, referenced on the layer that is off: its lines are no boundary, but
        // a square drawn in a block is.
        const LegacyTableHandle* blocks = LegacyTableHandleOf(kLegacyTableBlock);
        const int index = LegacyTableCount(blocks);
        LegacyTableEntry* entry = LegacyBlockEntry();
        *entry = LegacyTableEntry{};
        std::strcpy(entry->name, "SQUARE");
        entry->dependencyIndex = -1;
        entry->entityListA = -1;
        entry->entityListB = -1;
        ASSERT_EQ(0, BlockEntryStore(index));
        EntityNewOfType(kTypeCodeBlockBegin);
        ASSERT_EQ(0, EntityAppendToBlock());
        const double sq[5][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
        for (int i = 0; i < 4; ++i) {
            EntityNewOfType(kTypeCodeLine);
            EntityRecord().P1 = Point3(sq[i][0], sq[i][1], 0);
            EntityRecord().P2 = Point3(sq[i + 1][0], sq[i + 1][1], 0);
            ASSERT_EQ(0, EntityAppendToBlock());
        }
        EntityNewOfType(kTypeCodeBlockEnd);
        ASSERT_EQ(0, EntityAppendToBlock());
        IgnoreResult(CurrentObjectRelease());
        EntityNewOfType(kTypeCodeBlockRef);
        LegacyEntityRecord& r = EntityRecord();
        r.BlockIndex = static_cast<std::int16_t>(index);
        r.P1 = Point3(100, 0, 0);
        r.Scale[0] = r.Scale[1] = r.Scale[2] = 2.0;
        r.LayerIndex = static_cast<std::int16_t>(off);
        ASSERT_EQ(0, EntityAppendAndDraw());
        const ObjectId reference = EntityLast(1);
        // The block's lines sit on layer 0, which is on: the scaled square (20 by 20) is filled.
        EXPECT_NEAR(400.0, BoundaryLength({reference}), 1e-6);
    });
}

// The generator: a block reference to an anonymous block of lines; "*" puts the lines in the drawing; a break
// leaves no hatch; nothing made gives -1 or -2 with flag 2, the messages without.
TEST_F(HatchPatternTest, GeneratorMakesTheHatchOrReportsWhyNot) {
    MakeDrawing("generate", [] {
        const ObjectId square = AddBulgedPolyline(
            {Point3(0, 0, 0), Point3(10, 0, 0), Point3(10, 10, 0), Point3(0, 10, 0)}, {0, 0, 0, 0});
        // The block and its reference.
        Select({square});
        HorizontalTable(0.5, 1.0, 0);
        const ObjectId hatch = HatchGenerate(0);
        ASSERT_NE(kNullObjectId, hatch);
        ASSERT_EQ(0, EntityLoadById(hatch));
        EXPECT_EQ(kTypeCodeBlockRef, EntityRecord().TypeCode);
        ASSERT_NE(kNullObjectId, HatchLastBlockId());
        IdResolveAndForward(&GlobalEntityReader(), HatchLastBlockId(), 1);
        int lines = 0;
        while (EntityReadNext() == 0 && EntityRecord().TypeCode != kTypeCodeBlockEnd)
            lines += EntityRecord().TypeCode == kTypeCodeLine ? 1 : 0;
        EXPECT_EQ(10, lines);

        // Without the block flag the lines go in directly.
        Select({square});
        HorizontalTable(0.5, 1.0, 0)->blockFlag = 0;
        const ObjectId last = HatchGenerate(0);
        ASSERT_NE(kNullObjectId, last);
        ASSERT_EQ(0, EntityLoadById(last));
        EXPECT_EQ(kTypeCodeLine, EntityRecord().TypeCode);

        // A break after the third line: (188, 2), and nothing is left of the hatch.
        const ObjectId before = EntityLast(1);
        static int polls;
        polls = 0;
        SetCheckUserBreakHook([] { return ++polls >= 3 ? 1 : 0; });
        for (int blockFlag : {1, 0}) {
            polls = 0;
            Select({square});
            HorizontalTable(0.5, 1.0, 0)->blockFlag = static_cast<std::int16_t>(blockFlag);
            testing::internal::CaptureStdout();
            EXPECT_EQ(kNullObjectId, HatchGenerate(0));
            const std::string out = testing::internal::GetCapturedStdout();
            EXPECT_NE(std::string::npos, out.find(Message(kHatchGenerateGroup, kGenerateBroken))) << out;
            EXPECT_EQ(before, EntityLast(1)) << blockFlag;
        }
        SetCheckUserBreakHook(nullptr);

        // Nothing made: no boundary at all (-2, (188, 1)); a lone line crossed once by each line (-1, (188,
        // 7)).
        const ObjectId lone = AddEntity(kTypeCodeLine, {Point3(50, 0, 0), Point3(50, 10, 0)});
        struct Case {
            std::vector<ObjectId> boundary;
            int result, item;
        };
        for (const Case& c : {Case{{}, kNothingMadeNoCrossings, kGenerateNoCrossings},
                              Case{{lone}, kNothingMadeNoLines, kGenerateNoLines}}) {
            Select(c.boundary);
            HorizontalTable(0.5, 1.0, 0);
            EXPECT_EQ(kNullObjectId, HatchGenerate(kHatchReportNothing));
            EXPECT_EQ(c.result, HatchNothingMadeResult());
            Select(c.boundary);
            HorizontalTable(0.5, 1.0, 0);
            testing::internal::CaptureStdout();
            EXPECT_EQ(kNullObjectId, HatchGenerate(0));
            const std::string out = testing::internal::GetCapturedStdout();
            EXPECT_NE(std::string::npos, out.find(Message(kHatchGenerateGroup, c.item))) << out;
        }
        HatchPatternTableFree();
    });
}

}  // namespace hatch_pattern_test
}  // namespace drafter

namespace drafter {
namespace hatch_pattern_test {

// The style comes from the table, or with flag 4 from the options dialog.
int BlockLineCount(ObjectId block) {
    IdResolveAndForward(&GlobalEntityReader(), block, 1);
    int lines = 0;
    while (EntityReadNext() == 0 && EntityRecord().TypeCode != kTypeCodeBlockEnd)
        lines += EntityRecord().TypeCode == kTypeCodeLine ? 1 : 0;
    return lines;
}

TEST_F(HatchPatternTest, TheDialogStyleWinsWithFlag4) {
    MakeDrawing("styles", [] {
        const ObjectId outer = AddBulgedPolyline(
            {Point3(0, 0, 0), Point3(10, 0, 0), Point3(10, 10, 0), Point3(0, 10, 0)}, {0, 0, 0, 0});
        const ObjectId island = AddBulgedPolyline(
            {Point3(3, 3, 0), Point3(7, 3, 0), Point3(7, 7, 0), Point3(3, 7, 0)}, {0, 0, 0, 0});
        struct Case {
            int tableStyle, dialogStyle, flags, lines;
        };
        const Case cases[] = {
            {kHatchStyleNormal, kHatchStyleIgnore, 0, 14},
            {kHatchStyleNormal, kHatchStyleIgnore, kHatchDialogStyle, 10},
            {kHatchStyleIgnore, kHatchStyleNormal, kHatchDialogStyle, 14},
            {kHatchStyleIgnore, kHatchStyleNormal, 0, 10},
        };
        for (const Case& c : cases) {
            Select({outer, island});
            HorizontalTable(0.5, 1.0, c.tableStyle);
            HatchDialogStyleSet(c.dialogStyle);
            EXPECT_EQ(c.dialogStyle, HatchDialogStyleGet());
            ASSERT_NE(kNullObjectId, HatchGenerate(c.flags));
            EXPECT_EQ(c.lines, BlockLineCount(HatchLastBlockId())) << c.tableStyle << " " << c.flags;
        }
        HatchPatternTableFree();
    });
    // The style word of the context's pattern settings.
    HatchPatternSettings settings{};
    HatchContextGet().pattern = &settings;
    HatchStyleSet(kHatchStyleOuter);
    EXPECT_EQ(kHatchStyleOuter, settings.style);
    EXPECT_EQ(kHatchStyleOuter, HatchStyleGet());
    HatchContextGet().pattern = nullptr;
    EXPECT_EQ(kHatchStyleNormal, HatchStyleGet());
    HatchDialogStyleSet(7);
    EXPECT_EQ(kHatchStyleNormal, HatchDialogStyleGet());
}

// ---- End to end
// ------------------------------------------------------------------------------------------------

// What the probe found in the reopened drawing.
struct Found {
    int references = 0;
    std::string blockName;
    std::vector<std::pair<Point3, Point3>> blockLines;
    int looseLines = 0;
    int polylines = 0;
};
Found g_found;
std::vector<HatchSettings> g_settingsSeen;

int Inspect(const char*) {
    g_found = Found{};
    g_settingsSeen.push_back(HatchSettingsGet());
    std::vector<int> blocks;
    EntityReaderRewind();
    while (EntityReadNext() == 0) {
        const LegacyEntityRecord& r = EntityRecord();
        if (r.TypeCode == kTypeCodeBlockRef) {
            ++g_found.references;
            blocks.push_back(r.BlockIndex);
        }
        if (r.TypeCode == kTypeCodeLine) ++g_found.looseLines;
        if (r.TypeCode == kTypeCodePolyline) ++g_found.polylines;
    }
    for (int index : blocks) {
        IgnoreResult(LegacyTableFetchFirst(index));
        g_found.blockName = LegacyBlockEntry()->name;
        ObjectId block = kNullObjectId;
        ObjectIdFromIndex(&block, index, kLegacyKindBlock, CurrentDatabaseWrapper());
        IdResolveAndForward(&GlobalEntityReader(), block, 1);
        while (EntityReadNext() == 0 && EntityRecord().TypeCode != kTypeCodeBlockEnd)
            if (EntityRecord().TypeCode == kTypeCodeLine)
                g_found.blockLines.push_back({EntityRecord().P1, EntityRecord().P2});
    }
    return kCommandDone;
}

// The pieces a family of lines (angle a, spacing s through the origin) leaves inside a rectangle with a round
// hole, counted the plain way: each line clipped to the rectangle, split in two where it passes the hole.
int ExpectedPieces(double a, double s, double w, double h, Point2 centre, double radius) {
    const Point2 d(std::cos(a), std::sin(a)), n(-std::sin(a), std::cos(a));
    int pieces = 0;
    for (int k = -100; k <= 100; ++k) {
        const Point2 base(n.x * k * s, n.y * k * s);
        double t0 = -1e9, t1 = 1e9;
        const double lo[2] = {0, 0}, hi[2] = {w, h}, b[2] = {base.x, base.y}, v[2] = {d.x, d.y};
        bool none = false;
        for (int i = 0; i < 2; ++i) {
            if (std::fabs(v[i]) < 1e-15) {
                if (b[i] < lo[i] || b[i] > hi[i]) none = true;
                continue;
            }
            double ta = (lo[i] - b[i]) / v[i], tb = (hi[i] - b[i]) / v[i];
            if (ta > tb) std::swap(ta, tb);
            t0 = std::max(t0, ta);
            t1 = std::min(t1, tb);
        }
        if (none || t1 <= t0) continue;
        const double c = (centre.x - base.x) * n.x + (centre.y - base.y) * n.y;
        pieces += std::fabs(c) < radius ? 2 : 1;
    }
    return pieces;
}

class HatchEndToEndTest : public HatchPatternTest {
protected:
    void SetUp() override {
        HatchPatternTest::SetUp();
        g_settingsSeen.clear();
        Probe(kCmdStatus, &Inspect);
    }
};

// A script draws a rectangle with a circle inside and hatches it (our pattern, scale 2, angle 30); the
// drawing is saved and reopened: the block's lines lie inside the rectangle and outside the circle, as many
// as computed. A "*" pattern then puts its lines in the drawing itself.
TEST_F(HatchEndToEndTest, AHatchMadeByAScriptSurvivesSaveAndReopen) {
    const std::string plan = MakeDrawing("plan");
    ASSERT_EQ(0, Run(plan, Script("POLYLINE\n0,0\n10,0\n10,8\n0,8\nC\nCIRCLE\n5,4\n2\n"
                                  "HATCH\nSTRIPES\n2\n30\nS\nALL\n\n\nEND\n",
                                  "make")))
        << Output();
    SessionLoopReset();
    ASSERT_EQ(0, Run(plan, "", "STATUS\n")) << Output();
    EXPECT_EQ(1, g_found.references) << Output();
    EXPECT_EQ(0, g_found.looseLines);
    EXPECT_EQ(0, g_found.blockName.rfind("*X", 0)) << g_found.blockName;
    const int expected = ExpectedPieces(30 * kPi / 180, 2.0, 10, 8, Point2(5, 4), 2);
    EXPECT_GT(expected, 4);
    EXPECT_EQ(expected, static_cast<int>(g_found.blockLines.size()));
    for (const auto& [p, q] : g_found.blockLines) {
        for (const Point3& e : {p, q}) {
            EXPECT_GE(e.x, -1e-9);
            EXPECT_LE(e.x, 10 + 1e-9);
            EXPECT_GE(e.y, -1e-9);
            EXPECT_LE(e.y, 8 + 1e-9);
            EXPECT_GE(std::hypot(e.x - 5, e.y - 4), 2 - 1e-9);
        }
        const Point3 mid((p.x + q.x) / 2, (p.y + q.y) / 2, 0);
        EXPECT_GT(std::hypot(mid.x - 5, mid.y - 4), 2 - 1e-9) << "a piece crosses the hole";
    }

    // A "*" pattern: the same lines go in directly, without a block.
    SessionLoopReset();
    const std::string star = MakeDrawing("star");
    ASSERT_EQ(0, Run(star, Script("POLYLINE\n0,0\n10,0\n10,8\n0,8\nC\nCIRCLE\n5,4\n2\n"
                                  "HATCH\n*STRIPES\n2\n30\nS\nALL\n\n\nEND\n",
                                  "star")))
        << Output();
    SessionLoopReset();
    ASSERT_EQ(0, Run(star, "", "STATUS\n")) << Output();
    EXPECT_EQ(0, g_found.references);
    EXPECT_EQ(expected, g_found.looseLines) << Output();
}

// Failures through the command loop: an unknown pattern and a bad style each print their messages and the
// failure text, and leave nothing behind.
TEST_F(HatchEndToEndTest, FailuresPrintTheirMessagesAndMakeNothing) {
    const std::string plan = MakeDrawing("plan");
    ASSERT_EQ(0, Run(plan, Script("POLYLINE\n0,0\n10,0\n10,8\n0,8\nC\nHATCH\nNOPE\nHATCH\nSTRIPES,Q\n"
                                  "HATCH\nU\n0\n1\nN\nS\nALL\n\n\nEND\n",
                                  "fail")))
        << Output();
    EXPECT_TRUE(Has(Output(), Message(kHatchPatternGroup, kPatternNotFound))) << Output();
    EXPECT_TRUE(Has(Output(), Message(kHatchPatternGroup, kPatternBadStyle1))) << Output();
    EXPECT_EQ(2, Count(Output(), Message(kHatchPatternGroup, kPatternFailed))) << Output();
    SessionLoopReset();
    ASSERT_EQ(0, Run(plan, "", "STATUS\n")) << Output();
    EXPECT_EQ(1, g_found.references) << "the user-defined hatch";
    EXPECT_EQ(8, static_cast<int>(g_found.blockLines.size()));
}

// A pattern whose dashes cannot advance beside its far origin: HATCH ends with the pattern's fault and the
// failure text, makes nothing and the script goes on (it would never end before).
TEST_F(HatchEndToEndTest, APatternThatCannotAdvanceEndsWithItsFault) {
    WriteFile("far.dfh", "*FAR, dashes beside a far origin\n0, 1e17,0, 0,1, 1,-1\n");
    const std::string plan = MakeDrawing("plan");
    ASSERT_EQ(0, Run(plan, Script("POLYLINE\n0,0\n10,0\n10,10\n0,10\nC\nHATCH\nFAR\n1\n0\nS\nALL\n\n\n"
                                  "STATUS\nEND\n",
                                  "far")))
        << Output();
    EXPECT_TRUE(Has(Output(), Message(kHatchPatternGroup, kPatternCannotAdvance))) << Output();
    EXPECT_EQ(1, Count(Output(), Message(kHatchPatternGroup, kPatternFailed))) << Output();
    EXPECT_EQ(0, g_found.references) << Output();
    EXPECT_EQ(1, g_found.polylines);
    SessionLoopReset();
    ASSERT_EQ(0, Run(plan, "", "STATUS\n")) << Output();
    EXPECT_EQ(0, g_found.references);
    EXPECT_EQ(0, g_found.looseLines);
}

// The pattern definition with its own object selection (HatchCreate interactive), run by a stand-in command.
int RunInteractiveHatch(const char*) {
    IgnoreResult(HatchCreate(kHatchInteractive));
    return kCommandDone;
}

// Nothing selected: boundaries are drawn there and then, kept or released by the answer; the hatch stays.
// (Looked at in the session that made it: see the disabled reopen test below.)
TEST_F(HatchEndToEndTest, DrawnBoundariesAreKeptOrReleasedByTheAnswer) {
    Probe(kCmdDist, &RunInteractiveHatch);
    struct Case {
        const char* keep;
        int polylines;
    };
    for (const Case& c : {Case{"Y", 2}, Case{"N", 0}}) {
        SessionLoopReset();
        const std::string plan = MakeDrawing(std::string("drawn") + c.keep);
        ASSERT_EQ(0, Run(plan, Script(std::string("DIST\nSTRIPES\n1\n0\n\n") + c.keep +
                                          "\n0,0\n4,0\n4,4\n0,4\nC\n10,0\n14,0\n14,4\nC\n\nSTATUS\nEND\n",
                                      "drawn")))
            << Output();
        EXPECT_EQ(c.polylines, g_found.polylines) << c.keep;
        EXPECT_EQ(1, g_found.references) << c.keep << Output();
        // Lines at y = 1, 2, 3 and along the top edge of the square; the triangle's top is a point.
        EXPECT_EQ(4 + 3, static_cast<int>(g_found.blockLines.size())) << c.keep;
    }
    // Cancelled while drawing: the command fails and nothing is left.
    SessionLoopReset();
    const std::string plan = MakeDrawing("cancelled");
    Run(plan, "", "DIST\nSTRIPES\n1\n0\n\nY\n0,0\n4,0\n\x03");
    EXPECT_TRUE(Has(Output(), Message(kHatchPatternGroup, kPatternFailed))) << Output();
    SessionLoopReset();
    ASSERT_EQ(0, Run(plan, "", "STATUS\n")) << Output();
    EXPECT_EQ(0, g_found.references);
}

// The settings are recorded for undo before they change: undoing the hatch gives them back.
TEST_F(HatchEndToEndTest, UndoGivesTheSettingsBack) {
    const std::string plan = MakeDrawing("undo");
    ASSERT_EQ(0, Run(plan, Script("POLYLINE\n0,0\n10,0\n10,8\n0,8\nC\nHATCH\nU,O\n45\n2\nY\nS\nALL\n\n\n"
                                  "STATUS\nUNDO\n2\nSTATUS\nEND\n",
                                  "undo")))
        << Output();
    ASSERT_EQ(2u, g_settingsSeen.size()) << Output();
    EXPECT_STREQ("U,O", g_settingsSeen[0].name);
    EXPECT_NEAR(kPi / 4, g_settingsSeen[0].angle, 1e-12);
    EXPECT_DOUBLE_EQ(2.0, g_settingsSeen[0].spacing);
    EXPECT_EQ(1, g_settingsSeen[0].doubleHatch);
    EXPECT_STREQ("", g_settingsSeen[1].name) << Output();
    EXPECT_DOUBLE_EQ(0.0, g_settingsSeen[1].angle);
    EXPECT_DOUBLE_EQ(1.0, g_settingsSeen[1].spacing);
    EXPECT_EQ(0, g_settingsSeen[1].doubleHatch);
    EXPECT_EQ(0, g_found.references) << "the hatch is undone with its settings";
}

}  // namespace hatch_pattern_test
}  // namespace drafter
namespace drafter {
namespace hatch_pattern_test {

// Erases the first entity of model space.
int EraseFirst(const char*) {
    EntityReaderRewind();
    if (EntityReadNext() == 0) {
        const ObjectId id = EntityState().CurrentEntityId;
        IgnoreResult(CurrentObjectRelease());
        EXPECT_EQ(1, EntityEraseToggle(id));
    }
    return kCommandDone;
}

// A drawing that holds the hatch's block reference beside an erased entity (the boundary, erased) reopens with
// the hatch whole: the block record's saved ends skip the erased entity.
TEST_F(HatchEndToEndTest, AnErasedEntityBesideAHatchKeepsTheHatchOnReopen) {
    Probe(kCmdDist, &EraseFirst);
    const std::string plan = MakeDrawing("erased");
    ASSERT_EQ(0, Run(plan, Script("CIRCLE\n5,4\n2\nPOLYLINE\n0,0\n10,0\n10,8\n0,8\nC\nHATCH\nSTRIPES\n1\n0\n"
                                  "S\nALL\n\n\nDIST\nEND\n",
                                  "erased")))
        << Output();
    SessionLoopReset();
    ASSERT_EQ(0, Run(plan, "", "STATUS\n")) << Output();
    EXPECT_EQ(1, g_found.references) << Output();
    EXPECT_EQ(1, g_found.polylines);
}

// The stop query: keyword 1 goes on, keyword 2 stops (the command-stop flag set); other answers come back as
// they are.
int g_stop = 0, g_stopFlag = 0;
int RunStopQuery(const char*) {
    g_stop = StopQueryCommand();
    g_stopFlag = CommandErrorFlag();
    return kCommandDone;
}

TEST_F(HatchEndToEndTest, StopQueryGoesOnOrStops) {
    Probe(kCmdDist, &RunStopQuery);
    const std::string plan = MakeDrawing("stop");
    struct Case {
        const char* keys;
        int result, flag, item;
    };
    for (const Case& c : {Case{"DIST\nC\n", 1, 0, kStopQueryGoOn}, Case{"DIST\nS\n", 2, 1, kStopQueryStopped},
                          Case{"DIST\n\x03", kInputCancel, -1, 0}}) {
        SessionLoopReset();
        g_stop = -100;
        Run(plan, "", c.keys);
        EXPECT_EQ(c.result, g_stop) << c.keys << Output();
        if (c.flag >= 0) {
            EXPECT_EQ(c.flag, g_stopFlag) << c.keys;
        }
        if (c.item) {
            EXPECT_TRUE(Has(Output(), Message(kStopQueryGroup, c.item))) << Output();
        }
    }
}

}  // namespace hatch_pattern_test
}  // namespace drafter
