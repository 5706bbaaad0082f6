// Outline fonts: the fixed-point helpers, engine codes to messages, the quadratic contour walk and its
// flattening, and a packaged TrueType-format font opened, listed, drawn as a shell or polylines and
// measured; damaged copies of it fail with their codes.
#include "display/fonts/outline_fonts.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BBOX_H

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "display/fonts/fixed_point.h"
#include "display/fonts/font_context.h"
#include "display/graphics/graphics_context.h"
#include "display/fonts/outline_engine.h"
#include "display/fonts/outline_engine_truetype.h"
#include "display/fonts/text_draw.h"
#include "display/viewport_chain.h"
#include "entities/text.h"
#include "foundation/console.h"
#include "foundation/memory.h"

namespace drafter {
namespace outline_fonts_test {

// ---- Fixed point ------------------------------------------------------------------------------------------

TEST(FixedPoint, ProductsQuotientsAndRoots) {
    // Products and quotients of 16.16 numbers are 16.16 again: 3 times one half gives one and a
    // half.
    EXPECT_EQ(FixedMul(kFixedOne * 3, kFixedOne / 2), kFixedOne * 3 / 2);
    EXPECT_EQ(FixedMul(-kFixedOne, kFixedOne / 4), -kFixedOne / 4);
    EXPECT_EQ(FixedMul(0x7FFF0000, 0x7FFF0000), kFixedLargest);        // saturates
    EXPECT_EQ(FixedMul(-0x7FFF0000, 0x7FFF0000), kFixedMostNegative);  // saturates negative
    EXPECT_EQ(F2Dot30Mul(kF2Dot30One, kF2Dot30One), kF2Dot30One);
    // The lowest 2.30 value is -2. Its square, 4, lies beyond the top of the format, just under 2,
    // so the product saturates.
    EXPECT_EQ(F2Dot30Mul(kFixedMostNegative, kFixedMostNegative), kFixedLargest);
    // Mixed formats: a 16.16 value times a 2.14 factor stays in 16.16.
    EXPECT_EQ(F2Dot14Mul(kFixedOne, kF2Dot14One / 2), kFixedOne / 2);
    EXPECT_EQ(FixedDiv(kFixedOne, kFixedOne * 4), kFixedOne / 4);
    // Dividing by zero does not trap. It gives the limit with the sign of the dividend, in 16.16
    // here and in 26.6 below.
    EXPECT_EQ(FixedDiv(5, 0), kFixedLargest);
    EXPECT_EQ(FixedDiv(-5, 0), kFixedMostNegative);
    // The quotient would be 2^30 * 2^16 = 2^46, so a nonzero divisor can saturate too.
    EXPECT_EQ(FixedDiv(0x40000000, 1), kFixedLargest);
    EXPECT_EQ(F26Dot6Div(64, 0), kFixedLargest);
    EXPECT_EQ(F26Dot6Div(-64, 0), kFixedMostNegative);
    EXPECT_EQ(FixedSqrt(kFixedOne * 4), kFixedOne * 2);
    EXPECT_EQ(FixedSqrt(kFixedOne * 2), 92681);  // 1.41421 in 16.16, truncated
    // A negative argument has no root and gives the most negative number, which a caller can tell
    // from the 0 returned for 0.
    EXPECT_EQ(FixedSqrt(-1), kFixedMostNegative);
    EXPECT_EQ(FixedSqrt(0), 0);
}

TEST(FixedPoint, TwentySixDotSixAtTheOverflowLimits) {
    // 46340 squared fits 32 bits; 46341 squared does not, so it goes through floating point.
    EXPECT_EQ(F26Dot6Mul(46340, 46340), (46340 * 46340 + 32) >> 6);
    EXPECT_EQ(F26Dot6Mul(46341, 46341), static_cast<std::int32_t>(std::llround(46341.0 * 46341.0 / 64.0)));
    EXPECT_EQ(F26Dot6Mul(-46341, 46341), -static_cast<std::int32_t>(std::llround(46341.0 * 46341.0 / 64.0)));
    // The true product is about 2^56, far beyond 32 bits, so the floating-point path has to
    // saturate as well.
    EXPECT_EQ(F26Dot6Mul(0x7FFFFFFF, 0x7FFFFFFF), kFixedLargest);
    // A dividend above 0x2000000 would overflow when shifted: floating point gives the exact quotient.
    EXPECT_EQ(F26Dot6Div(0x2000001, 64 * 2), 0x2000001 / 2 + 1);
    EXPECT_EQ(F26Dot6Div(64 * 3, 64 * 2), 96);
}

// ---- Messages ---------------------------------------------------------------------------------------------

TEST(OutlineFontError, CodesToItems) {
    // In the rows with a message, codes from 4002 to 4056 map to the code less 3979, so 4047 gives
    // 68; the small codes follow no such offset. Item 0 means that there is no message, and it
    // also covers gaps inside the range such as 4004, 4009 and 4053.
    const struct {
        int code, item;
    } cases[] = {{1, 13},    {3, 14},    {4, 15},    {7, 17},    {9, 19},    {4002, 23}, {4003, 24},
                 {4010, 31}, {4047, 68}, {4052, 73}, {4054, 75}, {4056, 77}, {0, 0},     {2, 0},
                 {5, 0},     {6, 0},     {8, 0},     {4000, 0},  {4004, 0},  {4009, 0},  {4053, 0},
                 {4057, 0},  {4096, 0},  {5125, 0}};
    for (const auto& c : cases) EXPECT_EQ(OutlineErrorItem(c.code), c.item) << c.code;
}

std::string g_console;
void Capture(void*, int ch) {
    g_console.push_back(static_cast<char>(ch));
}
// Sends console output to g_console for one scope. The destructor takes the writer away even when
// a failed ASSERT leaves the test early. It sets a null writer and not the previous one, so two
// captures cannot be nested.
struct ConsoleCapture {
    ConsoleCapture() {
        g_console.clear();
        ConsoleWriterSet(&Capture, nullptr);
    }
    ~ConsoleCapture() { ConsoleWriterSet(nullptr, nullptr); }
};

TEST(OutlineFontError, PrintsOnlyCodesWithMessages) {
    ConsoleCapture capture;
    // Both codes have item 0 in the table above, so nothing at all may reach the console.
    OutlineFontError(nullptr, 4053);
    OutlineFontError(nullptr, 4096);
    EXPECT_EQ(g_console, "");
    OutlineFontError(nullptr, 4047);
    EXPECT_NE(g_console.find("4047"), std::string::npos);
}

// ---- The contour walk ---------------------------------------------------------------------------------------

struct Op {
    char kind;  // B begin, L line, C curve, E contour end
    std::int32_t v[6];
};
// The recording callbacks append here and OpsText reads it. A test clears it before each case,
// since the callbacks themselves never do.
std::vector<Op> g_ops;
void RecBegin(FontEngine*, std::int32_t x, std::int32_t y) { g_ops.push_back({'B', {x, y}}); }
void RecLine(FontEngine*, std::int32_t x, std::int32_t y) { g_ops.push_back({'L', {x, y}}); }
void RecCurve(FontEngine*, const std::int32_t p[6]) { g_ops.push_back({'C', {p[0], p[1], p[2], p[3], p[4], p[5]}}); }
void RecEnd(FontEngine*) { g_ops.push_back({'E', {}}); }
int RecGlyphEnd(FontEngine*) { return 1; }
const FontEngineOutput kRecord = {nullptr, nullptr, nullptr, &RecBegin, &RecCurve, &RecLine, &RecEnd, nullptr,
                                  &RecGlyphEnd};

// Every operation is followed by a space, the last one too, which is why the expected strings end
// in one.
std::string OpsText() {
    std::string s;
    char buf[96];
    for (const Op& op : g_ops) {
        if (op.kind == 'E') {
            s += "E ";
        } else if (op.kind == 'C') {
            std::snprintf(buf, sizeof buf, "C%d,%d,%d,%d,%d,%d ", op.v[0], op.v[1], op.v[2], op.v[3], op.v[4],
                          op.v[5]);
            s += buf;
        } else {
            std::snprintf(buf, sizeof buf, "%c%d,%d ", op.kind, op.v[0], op.v[1]);
            s += buf;
        }
    }
    return s;
}

// The flags decide what the walk reports: with kRequestCubic each quadratic arrives as one C
// operation, without it as flattened lines. The box of -1000 to 1000 is what turns 5000 into 1000
// in the clamping case.
FontEngine WalkClient(std::uint32_t flags) {
    FontEngine client;
    client.output = &kRecord;
    client.request.flags = flags;
    client.flatness = 1;
    client.glyphBox[0] = -1000, client.glyphBox[1] = 1000, client.glyphBox[2] = -1000, client.glyphBox[3] = 1000;
    return client;
}

TEST(ContourWalk, OnAndOffCurvePointsGiveTheExpectedLines) {
    // ends holds the index of each contour's last point, counted through the whole array. With
    // ends 0 and 3 the first contour is point 0 alone and the second is points 1 to 3.
    const struct {
        const char* name;
        std::vector<QuadPoint> points;
        std::vector<std::int16_t> ends;
        std::uint32_t flags;
        const char* expected;
    } cases[] = {
        {"square of on-curve points", {{0, 0, 1}, {10, 0, 1}, {10, 10, 1}, {0, 10, 1}}, {3}, 0,
         "B0,0 L10,0 L10,10 L0,10 L0,0 E "},
        {"a one-point contour is skipped", {{5, 5, 1}, {0, 0, 1}, {10, 0, 1}, {0, 10, 1}}, {0, 3}, 0,
         "B0,0 L10,0 L0,10 L0,0 E "},
        // Off-curve start: the walk starts where its curve ends; the control points are collinear with the
        // chord, so each curve is one line.
        {"off-curve first point", {{5, 0, 0}, {10, 0, 1}, {10, 10, 1}, {0, 0, 1}}, {3}, 0,
         "B10,0 L10,10 L0,0 L10,0 E "},
        // Two off-curve points in a row: the midpoint between them is on the path (as cubics: exact).
        {"midpoint between off-curve points", {{0, 0, 1}, {30, 0, 0}, {30, 30, 0}, {0, 30, 1}}, {3},
         kRequestCubic, "B0,0 C20,0,30,5,30,15 C30,25,20,30,0,30 L0,0 E "},
        {"cubic control points rounded", {{0, 0, 1}, {10, 10, 0}, {20, 0, 1}}, {2}, kRequestCubic,
         "B0,0 C7,7,13,7,20,0 L0,0 E "},
        {"points clamped into the glyph box", {{0, 0, 1}, {5000, 0, 1}, {0, 10, 1}}, {2}, 0,
         "B0,0 L1000,0 L0,10 L0,0 E "},
    };
    for (const auto& c : cases) {
        FontEngine client = WalkClient(c.flags);
        g_ops.clear();
        // As cubics, the control points lie two thirds of the way from each end to the quadratic
        // control. From 0,0 by 30,0 to the midpoint 30,15 this gives 20,0 and 30,5. In the
        // rounding case 6.67 becomes 7 and 13.33 becomes 13.
        TrueTypeContourStep(&client, c.points.data(), c.ends.data(), static_cast<int>(c.ends.size()));
        EXPECT_EQ(OpsText(), c.expected) << c.name;
    }
}

TEST(ContourWalk, FlatteningDepthFollowsTheDeviation) {
    // Deviation = |cross| / L: control 1 unit off a 100-unit chord gives 1 > 0.5: one level (2 lines);
    // 64 units off: 64 -> 16 -> 4 -> 1 -> 0 (four levels, 16 lines).
    const struct {
        std::int32_t cy;
        std::size_t lines;
    } cases[] = {{0, 1}, {1, 2}, {64, 16}};
    for (const auto& c : cases) {
        FontEngine client = WalkClient(0);
        g_ops.clear();
        // Called without the contour walk, so no B or E is recorded and the number of operations
        // is the number of lines.
        QuadraticFlatten(&client, 0, 0, 50, c.cy, 100, 0);
        ASSERT_EQ(g_ops.size(), c.lines) << c.cy;
        // Whatever the depth, the last line has to end exactly on the curve's end point, or the
        // next segment of a contour would start from the wrong place.
        EXPECT_EQ(g_ops.back().v[0], 100);
        EXPECT_EQ(g_ops.back().v[1], 0);
    }
}

TEST(FontEngine, RequestCheckAndUnknownKinds) {
    FontEngineRequest r;
    // A request left at its defaults passes. The two bad bits below are turned down with different
    // codes, so the test pins which check catches which bit.
    EXPECT_EQ(FontEngineRequestCheck(&r), kEngineOk);
    r.flags = 0x4;
    EXPECT_EQ(FontEngineRequestCheck(&r), kEngineErrRequestBits);
    r.flags = 0x1000;
    EXPECT_EQ(FontEngineRequestCheck(&r), kEngineErrRefused);
    r.flags = kRequestCubic | kRequestHinted;
    EXPECT_EQ(FontEngineRequestCheck(&r), kEngineOk);
    FontEngine client;
    EXPECT_EQ(FontEngineSelect(&client, 3, 3), kEngineErrUnknownKind);
    EXPECT_EQ(FontEngineSelect(&client, 3, 9), kEngineErrUnknownKind);
}

// ---- Font data access ---------------------------------------------------------------------------------------

TEST(FontDataAccess, OddAddressesComeBackAsCopiesFreedOnRelease) {
    // The alignment makes the array start at an even address, so an odd offset is also an odd
    // address. Without it the two cases could change places.
    alignas(4) static const std::uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const void* even = FontDataAccess(bytes, 2, 2);
    EXPECT_EQ(even, bytes + 2);
    const void* odd = FontDataAccess(bytes, 3, 3);
    EXPECT_NE(odd, bytes + 3);
    EXPECT_EQ(std::memcmp(odd, bytes + 3, 3), 0);
    // The depth counts both accesses, although the even one is a pointer into the array itself.
    // Each access therefore needs its release, whether or not a copy was made.
    EXPECT_EQ(FontDataAccessDepth(), 2);
    FontDataRelease(odd);
    FontDataRelease(even);
    EXPECT_EQ(FontDataAccessDepth(), 0);
}

// ---- A packaged TrueType-format font ---------------------------------------------------------------------------

std::vector<std::uint8_t> ReadFile(const char* path) {
    // A file that cannot be opened gives an empty vector; the size check in SetUp then reports the
    // path.
    std::vector<std::uint8_t> out;
    if (FILE* f = std::fopen(path, "rb")) {
        std::uint8_t buf[65536];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
        std::fclose(f);
    }
    return out;
}

std::string WriteTemp(const std::vector<std::uint8_t>& bytes, const char* tag) {
    std::string path = ::testing::TempDir() + "outline_" + tag + ".ttf";
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

std::uint32_t Be32(const std::uint8_t* p) {
    // The top byte is cast before its shift, because a byte of 0x80 or more, promoted to int and
    // shifted by 24, would run into the sign bit.
    return static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

// The offset of a table of the font bytes, 0 when absent.
std::size_t TableOffset(const std::vector<std::uint8_t>& b, const char* tag) {
    // The table count is a big-endian 16-bit number at byte 4. Records of 16 bytes follow from
    // byte 12, so the third starts at 12 + 16 * 2 = 44, and each keeps its table's offset at byte
    // 8.
    const int count = b[4] << 8 | b[5];
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* e = b.data() + 12 + 16 * i;
        if (std::memcmp(e, tag, 4) == 0) return Be32(e + 8);
    }
    return 0;
}

struct RecordingAttributes : GraphicsAttributes {
    void SetLinetypeIndex(std::int16_t index) override { linetypes.push_back(index); }
    void SetFillType(std::int32_t type) override { fills.push_back(type); }
    std::vector<int> linetypes, fills;
};
// Copies the points and face list of each call, so a test can still compare a glyph after later
// ones have been drawn. Shells and closed polylines are kept apart because the fill mode decides
// which of them a glyph becomes.
struct RecordingGeometry : GraphicsGeometry {
    int Shell(int count, const Point3* points, int faceListSize, const std::int32_t* faceList,
              EdgeAttributesHandle*, FaceAttributesHandle*, VertexAttributesHandle*) override {
        shells.push_back({std::vector<Point3>(points, points + count),
                          std::vector<std::int32_t>(faceList, faceList + faceListSize)});
        return 0;
    }
    int Polyline(int count, const Point3* points) override {
        polylines.emplace_back(points, points + count);
        return 0;
    }
    struct ShellCall {
        std::vector<Point3> points;
        std::vector<std::int32_t> faces;
    };
    std::vector<ShellCall> shells;
    std::vector<std::vector<Point3>> polylines;
};

// Runs each test with the packaged font's bytes in memory and with recording sinks in place of
// real graphics. The active font, the font list and the sinks are global state that outlives a
// test, so TearDown has to undo all of it.
class TrueTypeFont : public ::testing::Test {
protected:
    void SetUp() override {
        bytes_ = ReadFile(DRAFTER_TEST_TRUETYPE_FONT);
        ASSERT_GT(bytes_.size(), 1000u) << DRAFTER_TEST_TRUETYPE_FONT;
        OutlineGlyphSinksSet(&attributes_, &geometry_);
    }
    void TearDown() override {
        // The sinks point at members of this fixture, so they are detached before the fixture goes
        // away.
        OutlineGlyphSinksSet(nullptr, nullptr);
        OutlineFontKindSet(0);
        OutlineFontRelease();
        // Without this a later test could be served a font from memory that it expects to be read
        // from its file.
        OutlineFontListClear();
        for (const std::string& p : temps_) std::remove(p.c_str());
    }
    // Notes the path so that TearDown deletes the file. Tests give different tags, since the tag
    // is what tells the file names apart.
    std::string Temp(const std::vector<std::uint8_t>& b, const char* tag) {
        temps_.push_back(WriteTemp(b, tag));
        return temps_.back();
    }
    // Draws one character at the origin at unit height.
    void DrawChar(unsigned code) {
        const Point3 at(0, 0, 0);
        TextDrawWithFont(0.0, 1.0, &at, 1.0, 0.0, 0);
        ShapeCharDraw(code, 0);
        // Takes off the matrix that starting the text put on the stack. Each start in these tests
        // has its own pop, so the next text begins from the same state.
        EntityMatrixPop();
    }
    std::vector<std::uint8_t> bytes_;
    std::vector<std::string> temps_;
    RecordingAttributes attributes_;
    RecordingGeometry geometry_;
};

TEST_F(TrueTypeFont, OIsOneShellWithAnOuterContourAndAHole) {
    ASSERT_EQ(OutlineFontOpen(nullptr, 1, Temp(bytes_, "o").c_str(), kOutlineKindTrueType, 0), 0);
    ASSERT_TRUE(OutlineFontActive());
    DrawChar('o');
    ASSERT_EQ(geometry_.shells.size(), 1u);
    const auto& faces = geometry_.shells[0].faces;
    const auto& points = geometry_.shells[0].points;
    ASSERT_GE(faces.size(), 4u);
    // The face list is a positive count and that many point indices for the outer contour, a
    // negative count and its indices for the hole, then a closing 0.
    const std::int32_t a = faces[0];
    ASSERT_GT(a, 2);
    const std::int32_t b = faces[1 + static_cast<std::size_t>(a)];
    EXPECT_LT(b, -2);
    // The indices number a plus -b; the two counts and the closing 0 add 3.
    EXPECT_EQ(faces.size(), static_cast<std::size_t>(a - b + 3));
    EXPECT_EQ(faces.back(), 0);
    EXPECT_EQ(points.size(), static_cast<std::size_t>(a - b));
    for (std::size_t i = 1; i <= static_cast<std::size_t>(a); ++i) EXPECT_EQ(faces[i], static_cast<int>(i - 1));
    // Everything inside the em: x-height about half of it, the pen advanced by the glyph's width.
    for (const Point3& p : points) {
        EXPECT_GT(p.x, -0.01);
        EXPECT_LT(p.x, 0.7);
        EXPECT_GT(p.y, -0.05);
        EXPECT_LT(p.y, 0.6);
    }
    EXPECT_GT(OutlineAdvanceX(), 0.5);
    EXPECT_LT(OutlineAdvanceX(), 0.7);
    EXPECT_EQ(attributes_.linetypes, std::vector<int>{0});
    EXPECT_EQ(attributes_.fills, std::vector<int>{1});
    // Closed polylines in the other fill mode: n + 1 points each, the first repeated.
    OutlineFillModeSet(0);
    DrawChar('o');
    // The fill mode is global, so it is set back before the checks; an ASSERT that ends the test
    // early cannot leave the next one in polyline mode.
    OutlineFillModeSet(kOutlineFillShell);
    ASSERT_EQ(geometry_.polylines.size(), 2u);
    EXPECT_EQ(geometry_.polylines[0].size(), static_cast<std::size_t>(a + 1));
    EXPECT_EQ(geometry_.polylines[1].size(), static_cast<std::size_t>(-b + 1));
    EXPECT_EQ(geometry_.polylines[0].front().x, geometry_.polylines[0].back().x);
    // The count runs on from the shell drawn first: one fill type for that, then one for each of
    // the two polylines.
    EXPECT_EQ(attributes_.fills.size(), 3u);
}

// Glyphs of many flattened points: the shared point and face buffers grow past their first size, and keep
// every point, as one shell and as closed polylines.
TEST_F(TrueTypeFont, GlyphsOfThousandsOfPointsKeepEveryPoint) {
    ASSERT_EQ(OutlineFontOpen(nullptr, 1, Temp(bytes_, "big").c_str(), kOutlineKindTrueType, 0), 0);
    const std::int32_t counts[] = {1500, 700, 3000};
    // Feeds the glyph sink directly and bypasses the font's own outlines, which makes the contour
    // sizes free to choose.
    const auto drawGlyph = [&] {
        const Point3 at(0, 0, 0);
        TextDrawWithFont(0.0, 1.0, &at, 1.0, 0.0, 0);
        ASSERT_NE(GlyphOutlineBegin(100, 0), 0);
        for (std::size_t c = 0; c < std::size(counts); ++c) {
            GlyphContourBegin(0, static_cast<std::int32_t>(c));
            // Starts at 1 because GlyphContourBegin has already given the first point: 1 + 1499
            // makes the 1500 of the first contour.
            for (std::int32_t i = 1; i < counts[c]; ++i) GlyphContourPoint(i, static_cast<std::int32_t>(c));
            GlyphContourEnd();
        }
        GlyphOutlineEnd();
        EntityMatrixPop();
    };
    drawGlyph();
    ASSERT_EQ(geometry_.shells.size(), 1u);
    const auto& faces = geometry_.shells[0].faces;
    const auto& points = geometry_.shells[0].points;
    ASSERT_EQ(points.size(), 5200u);
    // 5200 indices, one count for each of the three contours, and the closing 0.
    ASSERT_EQ(faces.size(), 5200u + 3 + 1);
    std::size_t f = 0;
    std::int32_t next = 0;
    for (std::size_t c = 0; c < std::size(counts); ++c) {
        EXPECT_EQ(faces[f], c == 0 ? counts[c] : -counts[c]) << c;
        for (std::int32_t i = 0; i < counts[c]; ++i) {
            ASSERT_EQ(faces[f + 1 + static_cast<std::size_t>(i)], next) << c;
            // All points of a contour share one y. f has also passed c counts, so f - c is the
            // index of the contour's first point: for the second contour f is 1501 and the index
            // 1500.
            EXPECT_EQ(points[static_cast<std::size_t>(next)].y, points[static_cast<std::size_t>(f - c)].y);
            ++next;
        }
        f += 1 + static_cast<std::size_t>(counts[c]);
    }
    EXPECT_EQ(faces.back(), 0);
    EXPECT_EQ(points[1500].x, points[0].x);  // the second contour starts again at x = 0
    EXPECT_GT(points[1499].x, points[0].x);
    OutlineFillModeSet(0);
    drawGlyph();
    OutlineFillModeSet(kOutlineFillShell);
    ASSERT_EQ(geometry_.polylines.size(), 3u);
    for (std::size_t c = 0; c < std::size(counts); ++c) {
        const auto& ring = geometry_.polylines[c];
        ASSERT_EQ(ring.size(), static_cast<std::size_t>(counts[c] + 1)) << c;
        EXPECT_EQ(ring.front().x, ring.back().x);
        EXPECT_EQ(ring.front().y, ring.back().y);
    }
}

TEST_F(TrueTypeFont, TextMeasuresThroughTheOutlineFont) {
    ASSERT_EQ(OutlineFontOpen(nullptr, 1, Temp(bytes_, "m").c_str(), kOutlineKindTrueType, 0), 0);
    // The box is global and grows with what is measured, so it has to be emptied first or it would
    // keep the extents of earlier text.
    TextBoxSetEmpty();
    TextMeasureModeSet(1);
    const Point3 at(0, 0, 0);
    TextDrawWithFont(0.0, 2.0, &at, 1.0, 0.0, 0);
    TextStringArgs args;
    args.text = "oo";
    // The return value is the number of characters handled. In measuring mode they widen the box
    // and no shell is drawn, which the last check confirms.
    EXPECT_EQ(TextDrawString(args), 2);
    EntityMatrixPop();
    TextMeasureModeSet(0);
    const TextBox* box = TextBoxGlobal();
    // Two o's of about 1.2 wide each at height 2, sitting on the baseline.
    EXPECT_GT(box->highX - box->lowX, 2.0);
    EXPECT_LT(box->highX - box->lowX, 2.6);
    EXPECT_NEAR(box->lowY, 0.0, 0.05);
    EXPECT_GT(box->highY, 1.0);
    EXPECT_TRUE(geometry_.shells.empty());
}

TEST_F(TrueTypeFont, OneCharactersExtentsAreItsBoxInTextUnits) {
    ASSERT_EQ(OutlineFontOpen(nullptr, 1, Temp(bytes_, "x").c_str(), kOutlineKindTrueType, 0), 0);
    TextBoxSetEmpty();
    const Point3 at(0, 0, 0);
    TextDrawWithFont(0.0, 2.0, &at, 1.0, 0.0, 0);
    // 'x' of the font: 1120 units of 2048 high, from the baseline; at height 2.
    ASSERT_EQ(OutlineCharExtents('x'), 0);
    EntityMatrixPop();
    const TextBox* box = TextBoxGlobal();
    EXPECT_NEAR(box->lowY, 0.0, 1e-6);
    // 2 * 1120 / 2048 is 1.09375. The narrow tolerance asks for the glyph's own box and would not
    // accept one taken from coarsely rounded points.
    EXPECT_NEAR(box->highY, 2.0 * 1120.0 / 2048.0, 1e-6);
    EXPECT_GT(box->highX - box->lowX, 0.9);
    EXPECT_LT(box->highX - box->lowX, 1.3);
}

TEST_F(TrueTypeFont, AListedFontOpensWithoutReadingItsFile) {
    const std::string path = Temp(bytes_, "listed");
    ASSERT_EQ(OutlineFontOpen(nullptr, 1, path.c_str(), kOutlineKindTrueType, 0), 0);
    // With the file gone, the second open can succeed only from the bytes the list kept. TearDown
    // removes the path once more, which fails without harm.
    std::remove(path.c_str());
    ASSERT_EQ(OutlineFontOpen(nullptr, 1, path.c_str(), kOutlineKindTrueType, 0), 0);
    // Opening a listed font again uses its entry and does not add a second one.
    EXPECT_EQ(OutlineFontListCount(), 1);
    DrawChar('o');
    EXPECT_EQ(geometry_.shells.size(), 1u);
}

TEST_F(TrueTypeFont, TheListMovesFindsToTheFrontAndTrimsFontObjects) {
    for (int i = 0; i < kOutlineFontListKeep + 2; ++i) {
        const std::string name = "font" + std::to_string(i);
        // The list takes over the allocated block, so the test does not free it. New entries go to
        // the front, which leaves font9 first and font0 last.
        OutlineFontListAdd(name.c_str(), MemAlloc(16), 16, kOutlineKindTrueType);
    }
    ASSERT_EQ(OutlineFontListCount(), kOutlineFontListKeep + 2);
    EXPECT_STREQ(OutlineFontListName(0), "font9");
    // The front entries keep their font objects and the ones behind them just their names, so the
    // count still includes entries that a find reports as absent.
    EXPECT_TRUE(OutlineFontListHeld(kOutlineFontListKeep - 1));
    EXPECT_FALSE(OutlineFontListHeld(kOutlineFontListKeep));
    EXPECT_EQ(OutlineFontListFind("font0"), nullptr);  // trimmed: as if absent
    // A successful find has a side effect: it moves the entry to the front, so the order of these
    // checks matters.
    ASSERT_NE(OutlineFontListFind("font3"), nullptr);
    EXPECT_STREQ(OutlineFontListName(0), "font3");
    // Adding a name again drops the old entry.
    OutlineFontListAdd("font3", MemAlloc(8), 8, kOutlineKindTrueType);
    // The count stays the same because the new font3 replaces the old one; two entries of one name
    // would leave it open which block a find returns.
    EXPECT_EQ(OutlineFontListCount(), kOutlineFontListKeep + 2);
    EXPECT_STREQ(OutlineFontListName(0), "font3");
    EXPECT_STRNE(OutlineFontListName(1), "font3");
}

TEST_F(TrueTypeFont, DamagedCopiesFailWithTheirCodes) {
    ConsoleCapture capture;
    // Another head magic.
    std::vector<std::uint8_t> magic = bytes_;
    const std::size_t head = TableOffset(magic, "head");
    ASSERT_NE(head, 0u);
    // Flipping all bits of one byte of the magic number, which sits at byte 12 of the table, is
    // certain to change it whatever its value.
    magic[head + 12] ^= 0xFF;
    EXPECT_EQ(TrueTypeFontCheck(magic.data(), magic.size()), kEngineErrHeadMagic);
    // The undamaged font has to pass the same check, otherwise the failure above would prove
    // nothing about the changed byte.
    EXPECT_EQ(TrueTypeFontCheck(bytes_.data(), bytes_.size()), kEngineOk);
    // Opening reports each failure as -1, so the exact code is tested on the check function
    // instead.
    EXPECT_EQ(OutlineFontOpen(nullptr, 1, Temp(magic, "magic").c_str(), kOutlineKindTrueType, 0), -1);
    EXPECT_FALSE(OutlineFontActive());
    // No map of platform 3.
    std::vector<std::uint8_t> nomap = bytes_;
    const std::size_t cmap = TableOffset(nomap, "cmap");
    ASSERT_NE(cmap, 0u);
    const int subtables = nomap[cmap + 2] << 8 | nomap[cmap + 3];
    // Subtable records are 8 bytes long, start at byte 4 and begin with a 16-bit platform number.
    // Writing its low byte is enough to rename the platform in each record.
    for (int i = 0; i < subtables; ++i) nomap[cmap + 4 + 8 * i + 1] = 9;  // platform 9
    EXPECT_EQ(TrueTypeCmapSelect(nomap.data(), nomap.size(), 3, 1), kEngineErrNoCmapPair);
    EXPECT_EQ(TrueTypeCmapSelect(bytes_.data(), bytes_.size(), 3, 1), kEngineOk);
    // Emptied so that the text searched for below must come from this open and not from the
    // damaged magic above.
    g_console.clear();
    EXPECT_EQ(OutlineFontOpen(nullptr, 1, Temp(nomap, "nomap").c_str(), kOutlineKindTrueType, 0), -1);
    EXPECT_NE(g_console.find("character map"), std::string::npos);
    EXPECT_FALSE(OutlineFontActive());
    // A truncated file, a missing file and no outline kind.
    std::vector<std::uint8_t> shortFile(bytes_.begin(), bytes_.begin() + 40);
    EXPECT_EQ(OutlineFontOpen(nullptr, 1, Temp(shortFile, "short").c_str(), kOutlineKindTrueType, 0), -1);
    EXPECT_EQ(OutlineFontOpen(nullptr, 1, "/nonexistent/font.ttf", kOutlineKindTrueType, 0), -1);
    EXPECT_EQ(OutlineFontOpen(nullptr, 1, "x", 1, 0), -1);
    EXPECT_FALSE(OutlineFontActive());
}

TEST_F(TrueTypeFont, GlyphIndexZeroAndMissingCodesDrawNothing) {
    ASSERT_EQ(OutlineFontOpen(nullptr, 1, Temp(bytes_, "z").c_str(), kOutlineKindTrueType, 0), 0);
    FontEngine* client = OutlineEngineClient();
    // A code without a glyph maps to glyph 0, and this is reported as an error where a placeholder
    // might have been drawn.
    EXPECT_EQ(FontEngineGlyph(client, 0xE0FF), kEngineErrGlyphZero);  // private use: not in the font
    std::int32_t box[4];
    EXPECT_EQ(FontEngineGlyphBox(client, 'o', box), kEngineOk);
    // The result is ordered low x, low y, high x, high y, unlike the client's glyphBox, which
    // keeps the two x limits together.
    EXPECT_LT(box[0], box[2]);
    EXPECT_LT(box[1], box[3]);
    EXPECT_TRUE(geometry_.shells.empty());
}

// With an outline font active every code counts as defined (the shape-font draw hands it to the outline font);
// the variant that leaves the outline font out, and both once the font is gone, answer from the shape fonts.
TEST_F(TrueTypeFont, EveryCodeIsDefinedWhileAnOutlineFontIsActive) {
    EXPECT_EQ(CharDefined('A'), 0);
    ASSERT_EQ(OutlineFontOpen(nullptr, 1, Temp(bytes_, "defined").c_str(), kOutlineKindTrueType, 0), 0);
    ASSERT_TRUE(OutlineFontActive());
    for (unsigned code : {unsigned('A'), unsigned('o'), 0xE0FFu}) {
        // Holds even for 0xE0FF, which the font does not contain: being defined here says who
        // handles the code, not that a glyph exists.
        EXPECT_EQ(CharDefined(code), 1) << code;
        EXPECT_EQ(CharDefinedNoOutline(code), 0) << code;
    }
    // TearDown makes the same two calls again, so releasing with no font open has to be harmless.
    OutlineFontKindSet(0);
    OutlineFontRelease();
    EXPECT_FALSE(OutlineFontActive());
    EXPECT_EQ(CharDefined('A'), 0);
}

}  // namespace outline_fonts_test
}  // namespace drafter

// ---- A packaged Type 1 font through engine 2, against FreeType's unscaled outlines ---------------------------

namespace drafter {
namespace outline_fonts_test {

TEST_F(TrueTypeFont, Type1GlyphsMatchFreeTypesUnscaledBoxesAndAdvances) {
    ASSERT_EQ(OutlineFontOpen(nullptr, 1, DRAFTER_TEST_TYPE1_FONT, kOutlineKindType1, 0), 0);
    DrawChar('o');
    ASSERT_EQ(geometry_.shells.size(), 1u);
    const auto& faces = geometry_.shells[0].faces;
    ASSERT_GT(faces[0], 2);
    // The second count sits right after the first contour's indices; being negative, it marks the
    // hole of the 'o'.
    EXPECT_LT(faces[1 + static_cast<std::size_t>(faces[0])], -2);
    EXPECT_EQ(faces.back(), 0);

    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(library, DRAFTER_TEST_TYPE1_FONT, 0, &face), 0);
    FontEngine* client = OutlineEngineClient();
    for (const char c : std::string("oAgHxQ&8")) {
        // Without scaling, FreeType gives the outline in font units, the same units as the
        // engine's glyph box, so the two can be compared directly.
        ASSERT_EQ(FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_NO_SCALE), 0) << c;
        FT_BBox exact;
        // This is the box of the curve itself. A box around the control points could be larger and
        // would not match.
        FT_Outline_Get_BBox(&face->glyph->outline, &exact);
        std::int32_t box[4];
        ASSERT_EQ(FontEngineGlyphBox(client, static_cast<unsigned char>(c), box), kEngineOk) << c;
        // One unit of difference is allowed because the engine's box is in whole units and a
        // curve's extreme can fall between two of them.
        EXPECT_NEAR(box[0], exact.xMin, 1) << c;
        EXPECT_NEAR(box[1], exact.yMin, 1) << c;
        EXPECT_NEAR(box[2], exact.xMax, 1) << c;
        EXPECT_NEAR(box[3], exact.yMax, 1) << c;
        ASSERT_EQ(OutlineCodeDraw(static_cast<unsigned char>(c), 1), 0);
        // The advance is a fraction of the em. This font has 1000 units to the em, so the product
        // is in FreeType's font units.
        EXPECT_NEAR(OutlineAdvanceX() * 1000.0, static_cast<double>(face->glyph->metrics.horiAdvance), 1.0) << c;
    }
    // The face belongs to the library, so it is released first.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

}  // namespace outline_fonts_test
}  // namespace drafter

namespace drafter {
namespace outline_fonts_test {

// Our small font (tools/truetype_seed.py, also the fuzz seed): 'b' is a composite of 'o' and a bar.
TEST_F(TrueTypeFont, OurSmallFontsCompositeGlyphIsOneShellOfThreeContours) {
    ASSERT_EQ(OutlineFontOpen(nullptr, 1, DRAFTER_SOURCE_DIR "/fuzz/corpus/truetype_font/seed-small.ttf",
                              kOutlineKindTrueType, 0),
              0);
    DrawChar('b');
    DrawChar('o');
    ASSERT_EQ(geometry_.shells.size(), 2u);
    std::vector<int> counts[2];
    for (int s = 0; s < 2; ++s) {
        const auto& f = geometry_.shells[static_cast<std::size_t>(s)].faces;
        // Steps from count to count: each contour takes its count plus the absolute number of
        // indices, and the closing 0 ends the walk.
        for (std::size_t i = 0; i < f.size() && f[i] != 0; i += 1 + static_cast<std::size_t>(std::abs(f[i])))
            counts[s].push_back(f[i]);
    }
    ASSERT_EQ(counts[0].size(), 3u);
    EXPECT_GT(counts[0][0], 0);
    EXPECT_LT(counts[0][1], 0);
    EXPECT_EQ(counts[0][2], -5);  // the bar: its four on-curve points and the closing point
    // The 'o' inside 'b' is the 'o' itself, 100 units (of 2048) to the right (each text starts at the origin).
    ASSERT_EQ(counts[1].size(), 2u);
    // A composite reuses the component's outline, so the outer contour must flatten to the same
    // number of points in both glyphs.
    EXPECT_EQ(counts[1][0], counts[0][0]);
    const Point3 inB = geometry_.shells[0].points[0];
    const Point3 inO = geometry_.shells[1].points[0];
    // At unit height one em is 1, so the component's shift of 100 units comes out as 100 / 2048,
    // about 0.0488.
    EXPECT_NEAR(inB.x - inO.x, 100.0 / 2048.0, 1e-9);
    EXPECT_NEAR(inO.y, inB.y, 1e-9);
}

}  // namespace outline_fonts_test
}  // namespace drafter

namespace drafter {
namespace outline_fonts_test {

TEST_F(TrueTypeFont, TheOutlineContextDrawsWithItsOwnPen) {
    ASSERT_EQ(OutlineFontOpen(nullptr, 1, Temp(bytes_, "ctx").c_str(), kOutlineKindTrueType, 0), 0);
    FontContext* ctx = OutlineFontContextCreate();
    ASSERT_NE(ctx, nullptr);
    TextDrawParams params;
    const Point3 at(10, 20, 0);
    params.at = &at;
    params.height = 2.0;
    FontContextBegin(ctx, params);
    // The pen is read before and after the draw, so the check measures the step itself and does
    // not depend on where the text starts.
    Point3 before;
    FontContextPenGet(ctx, &before);
    EXPECT_EQ(FontContextDrawCode(ctx, 'o'), 1);
    Point3 after;
    FontContextPenGet(ctx, &after);
    EntityMatrixPop();
    ASSERT_EQ(geometry_.shells.size(), 1u);
    // OutlineAdvanceX is for unit height, so the pen moves by that advance times the text height
    // of 2.
    EXPECT_NEAR(after.x - before.x, 2.0 * OutlineAdvanceX(), 1e-9);
    EXPECT_NEAR(after.y, 20.0, 1e-9);
    for (const Point3& p : geometry_.shells[0].points) {
        // The shell's points are already placed: they start near x = 10 and stay less than 1.5
        // above the baseline at 20, as an 'o' at height 2 should.
        EXPECT_GT(p.x, 9.9);
        EXPECT_LT(p.y, 21.5);
    }
    FontContextRelease(ctx);
}

}  // namespace outline_fonts_test
}  // namespace drafter
