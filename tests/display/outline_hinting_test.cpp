// Hinted outlines of both engines and what the request's bits select: engine 2's stems on whole pixels,
// blue zones (overshoot suppressed or kept), hint replacement, three-stem hints and quarter turns on glyphs
// of our Type 1 writer and of a packaged Type 1 font; engine 1's precision selection and FreeType's glyph
// programs on a packaged TrueType-format font.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "display/fonts/outline_engine.h"
#include "display/fonts/outline_engine_truetype.h"
#include "display/fonts/type1_reader.h"
#include "tests/support/type1_charstring.h"

namespace drafter {
namespace outline_hinting_test {

// ---- Recording output -------------------------------------------------------------------------------------

struct Recording {
    std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> contours;
    int curves = 0;
    std::int32_t advance[2] = {0, 0};
    std::int16_t box[4] = {0, 0, 0, 0};
    int begun = 0;
};
Recording g_rec;

int RecBegin(FontEngine*, std::int32_t ax, std::int32_t ay, const std::int16_t box[4]) {
    g_rec.advance[0] = ax, g_rec.advance[1] = ay;
    std::copy(box, box + 4, g_rec.box);
    ++g_rec.begun;
    return 1;
}
void RecNothing(FontEngine*) {}
void RecContour(FontEngine*, std::int32_t x, std::int32_t y) { g_rec.contours.push_back({{x, y}}); }
void RecLine(FontEngine*, std::int32_t x, std::int32_t y) {
    if (!g_rec.contours.empty()) g_rec.contours.back().emplace_back(x, y);
}
void RecCurve(FontEngine*, const std::int32_t p[6]) {
    ++g_rec.curves;
    RecLine(nullptr, p[4], p[5]);
}
int RecEnd(FontEngine*) { return 1; }
const FontEngineOutput kRecord = {nullptr, &RecBegin, &RecNothing, &RecContour, &RecCurve,
                                  &RecLine, &RecNothing, &RecNothing, &RecEnd};

// Glyphs under standard-encoding names: 'I' a stem from the baseline zone to an overshooting top zone,
// 'p' a descender in an OtherBlues zone, 'K' two stems with hint replacement between its contours, 'm'
// three stems under vstem3, 'o' curves, 'C' a shallow flex.
Type1FontSpec HintFont() {
    Type1FontSpec spec;
    spec.otherBlues = {-215, -200};
    spec.subrs = {Type1CharStringOf({3, 0, 2016, 2017, 2017, 2033, 1011}), Type1CharStringOf({0, 1, 2016, 1011}), Type1CharStringOf({0, 2, 2016, 1011}),
                  Type1CharStringOf({3, 1, 3, 2016, 2017, 1010, 1011}),
                  Type1CharStringOf({120, 83, 1003, 1011})};  // 4: the second hint set of 'K'
    spec.glyphs = {
        {".notdef", Type1CharStringOf({0, 500, 1013, 1014})},
        {"I", Type1CharStringOf({50, 300, 1013, 0, 80, 1001, 630, 80, 1001, 60, 83, 1003, 60, 0, 1021, 83, 1006, 710, 1007, -83,
                  1006, 1009, 1014})},
        {"p", Type1CharStringOf({0, 300, 1013, -210, 80, 1001, 0, -210, 1021, 100, 1006, 710, 1007, -100, 1006, 1009, 1014})},
        {"K", Type1CharStringOf({0, 500, 1013, 100, 83, 1003, 100, 0, 1021, 83, 1006, 300, 1007, -83, 1006, 1009, 4, 1, 3, 2016,
                  2017, 1010, 20, 100, 1021, 83, 1006, 300, 1007, -83, 1006, 1009, 1014})},
        {"m", Type1CharStringOf({0, 700, 1013, 100, 60, 300, 60, 500, 60, 2001, 100, 0, 1021, 60, 1006, 500, 1007, -60, 1006,
                  1009, 200, -500, 1021, 60, 1006, 500, 1007, -60, 1006, 1009, 200, -500, 1021, 60, 1006, 500,
                  1007, -60, 1006, 1009, 1014})},
        {"o", Type1CharStringOf({0, 600, 1013, 100, 0, 1021, 0, 200, 200, 200, 1031, 200, 200, 200, 0, 1030, 1009, 1014})},
        // A flex 10 units deep with a threshold of half a pixel, then a line up.
        {"C", Type1CharStringOf({0, 500, 1013, 0, 1004, 1, 1010, 50, 0, 1021, 2, 1010, 0, 0, 1021, 2, 1010, 50, 10, 1021, 2, 1010,
                  50, 0, 1021, 2, 1010, 50, -10, 1021, 2, 1010, 50, 0, 1021, 2, 1010, 50, 0, 1021, 2, 1010, 50, 300,
                  0, 0, 1010, 0, 100, 1005, 1009, 1014})},
    };
    return spec;
}

struct Type1Client {
    Type1FontRecord* font = nullptr;
    FontEngine client;
    explicit Type1Client(const Type1FontSpec& spec) {
        const auto bytes = Type1FontWrite(spec);
        int error = 0;
        EXPECT_EQ(1, Type1FontReadBytes(bytes.data(), bytes.size(), &font, &error)) << error;
        Type1EngineInstall();
        client.output = &kRecord;
        EXPECT_EQ(kEngineOk, FontEngineSelect(&client, 3, kEngineType1));
    }
    ~Type1Client() {
        FontEngineRelease(&client);
        Type1FontFree(font);
    }
    // Binds at the size (pixels per em) with the flags and the 2 x 2 terms → the bind's answer.
    int Bind(std::uint32_t flags, double size, std::initializer_list<double> m = {1, 0, 0, 1}) {
        client.request.flags = flags;
        client.request.size = size;
        std::copy(m.begin(), m.end(), client.request.transform);
        client.request.transform[4] = client.request.transform[5] = 0;
        const FontDataRecord data{font, sizeof(Type1FontRecord)};
        return FontEngineBind(&client, &data);
    }
    int Draw(char code) {
        g_rec = Recording{};
        return FontEngineGlyph(&client, static_cast<unsigned char>(code));
    }
    std::int32_t One() const { return 1 << client.fractionBits; }
};

std::vector<std::pair<std::int32_t, std::int32_t>> Points() {
    std::vector<std::pair<std::int32_t, std::int32_t>> all;
    for (const auto& c : g_rec.contours) all.insert(all.end(), c.begin(), c.end());
    return all;
}

// ---- Engine 2 ---------------------------------------------------------------------------------------------

TEST(Type1Hinting, UnhintedGlyphsStayInFontUnitsWhateverTheSize) {
    Type1Client t(HintFont());
    ASSERT_TRUE(t.Bind(0, 12));
    ASSERT_EQ(kEngineOk, t.Draw('I'));
    using P = std::pair<std::int32_t, std::int32_t>;
    EXPECT_EQ(Points(), (std::vector<P>{{110, 0}, {193, 0}, {193, 710}, {110, 710}}));
    EXPECT_EQ(g_rec.advance[0], 300);
    EXPECT_DOUBLE_EQ(t.client.emScale, 0.001);
}

TEST(Type1Hinting, StemsLandOnWholePixelsAndZoneEdgesOnTheirFlatPixel) {
    const struct {
        const char* name;
        char glyph;
        double size;
        double blueScale;
        int blueShift;
        bool otherBlues;
        std::vector<double> familyBlues;
        std::int32_t unhintedY;  // a point's font y ...
        std::int32_t pixels;     // ... lands on this pixel row
    } cases[] = {
        {"small: the overshoot is suppressed", 'I', 12, 0.039625, 7, true, {}, 710, 8},
        {"small: the baseline", 'I', 12, 0.039625, 7, true, {}, 0, 0},
        {"large: an overshoot from BlueShift on keeps a pixel", 'I', 100, 0.039625, 7, true, {}, 710, 71},
        {"large: an overshoot below BlueShift is suppressed", 'I', 100, 0.039625, 20, true, {}, 710, 70},
        {"large but below BlueScale: suppressed", 'I', 100, 0.2, 7, true, {}, 710, 70},
        {"a descender on its OtherBlues zone", 'p', 12, 0.039625, 7, true, {}, -210, -2},
        {"the same descender without the zone", 'p', 12, 0.039625, 7, false, {}, -210, -3},
        // The family's top zone at 710: 0.12 pixels from the font's own at 12 pixels per em, a whole pixel
        // at 100.
        {"small: the family's zone within a pixel", 'I', 12, 0.039625, 7, true, {-15, 0, 710, 725}, 710, 9},
        {"large: the font's own zone", 'I', 100, 0.2, 7, true, {-15, 0, 710, 725}, 710, 70},
    };
    for (const auto& c : cases) {
        Type1FontSpec spec = HintFont();
        spec.blueScale = c.blueScale;
        spec.blueShift = c.blueShift;
        if (!c.otherBlues) spec.otherBlues.clear();
        spec.familyBlues = c.familyBlues;
        Type1Client t(spec);
        ASSERT_TRUE(t.Bind(0, 1000)) << c.name;
        ASSERT_EQ(kEngineOk, t.Draw(c.glyph)) << c.name;
        const auto plain = Points();
        ASSERT_TRUE(t.Bind(kRequestHinted, c.size)) << c.name;
        ASSERT_EQ(kEngineOk, t.Draw(c.glyph)) << c.name;
        const auto hinted = Points();
        ASSERT_EQ(plain.size(), hinted.size()) << c.name;
        bool found = false;
        for (std::size_t k = 0; k < plain.size(); ++k) {
            // Every point of 'I' lies on a stem edge: whole pixels in both axes.
            if (c.glyph == 'I') {
                EXPECT_EQ(hinted[k].first % t.One(), 0) << c.name << " point " << k;
                EXPECT_EQ(hinted[k].second % t.One(), 0) << c.name << " point " << k;
            }
            if (plain[k].second != c.unhintedY) continue;
            found = true;
            EXPECT_EQ(hinted[k].second, c.pixels * t.One()) << c.name;
        }
        EXPECT_TRUE(found) << c.name;
    }
}

TEST(Type1Hinting, StemWidthsAndTheAdvanceAreWholePixelsOfAtLeastOne) {
    Type1Client t(HintFont());
    ASSERT_TRUE(t.Bind(kRequestHinted, 12));
    ASSERT_EQ(kEngineOk, t.Draw('I'));
    // The 83-unit stem is 0.996 pixels: one pixel, from x = 1 to 2; the advance 3.6 pixels becomes 4.
    const auto p = Points();
    EXPECT_EQ(p[0].first, 1 * t.One());
    EXPECT_EQ(p[1].first, 2 * t.One());
    EXPECT_EQ(g_rec.advance[0], 4 * t.One());
    EXPECT_EQ(g_rec.advance[1], 0);
    // The glyph box holds the hinted points; the em scale turns output units back into ems.
    EXPECT_EQ(g_rec.box[0], 1 * t.One());
    EXPECT_EQ(g_rec.box[1], 2 * t.One());
    EXPECT_EQ(g_rec.box[3], 8 * t.One());
    EXPECT_DOUBLE_EQ(t.client.emScale * t.One() * 12, 1.0);
    // Two pixels thin: still one pixel, not zero.
    ASSERT_TRUE(t.Bind(kRequestHinted, 5));
    ASSERT_EQ(kEngineOk, t.Draw('I'));
    const auto thin = Points();
    EXPECT_EQ(thin[1].first - thin[0].first, t.One());
}

TEST(Type1Hinting, HintReplacementGivesEachContourItsOwnStems) {
    Type1Client t(HintFont());
    ASSERT_TRUE(t.Bind(kRequestHinted, 12));
    ASSERT_EQ(kEngineOk, t.Draw('K'));
    ASSERT_EQ(g_rec.contours.size(), 2u);
    // The second contour (x 120..203) lies inside the first hint set's stem (100..183): only the replaced
    // set puts its edges on whole pixels (1.44 and 2.44 pixels unhinted).
    for (const auto& contour : g_rec.contours)
        for (const auto& [x, y] : contour) EXPECT_EQ(x % t.One(), 0) << x;
    EXPECT_EQ(g_rec.contours[1][0].first, 1 * t.One());
    EXPECT_EQ(g_rec.contours[1][1].first, 2 * t.One());
}

TEST(Type1Hinting, ThreeStemsAreSpacedEvenly) {
    Type1Client t(HintFont());
    ASSERT_TRUE(t.Bind(kRequestHinted, 12));
    ASSERT_EQ(kEngineOk, t.Draw('m'));
    ASSERT_EQ(g_rec.contours.size(), 3u);
    // Centres at 1.56, 3.96 and 6.36 pixels would round to left edges 1, 3, 6; evened out: 1, 3, 5.
    std::vector<std::int32_t> left, width;
    for (const auto& c : g_rec.contours) {
        left.push_back(c[0].first / t.One());
        width.push_back(c[1].first - c[0].first);
    }
    EXPECT_EQ(left, (std::vector<std::int32_t>{1, 3, 5}));
    EXPECT_EQ(width, (std::vector<std::int32_t>{t.One(), t.One(), t.One()}));
}

TEST(Type1Hinting, QuarterTurnsKeepTheHintsAndOtherAnglesTheMatrix) {
    Type1Client t(HintFont());
    ASSERT_TRUE(t.Bind(kRequestHinted, 12));
    ASSERT_EQ(kEngineOk, t.Draw('I'));
    const auto upright = Points();
    // x' = -y, y' = x: every point is the upright one turned.
    ASSERT_TRUE(t.Bind(kRequestHinted, 12, {0, 1, -1, 0}));
    ASSERT_EQ(kEngineOk, t.Draw('I'));
    const auto turned = Points();
    ASSERT_EQ(turned.size(), upright.size());
    for (std::size_t k = 0; k < turned.size(); ++k) {
        EXPECT_EQ(turned[k].first, -upright[k].second) << k;
        EXPECT_EQ(turned[k].second, upright[k].first) << k;
    }
    // 30 degrees: no hints, the matrix alone.
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    ASSERT_TRUE(t.Bind(kRequestHinted, 12, {c, s, -s, c}));
    ASSERT_EQ(kEngineOk, t.Draw('I'));
    const auto rotated = Points();
    const std::pair<double, double> font[] = {{110, 0}, {193, 0}, {193, 710}, {110, 710}};
    ASSERT_EQ(rotated.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
        const double x = (c * font[k].first - s * font[k].second) * 0.012 * t.One();
        const double y = (s * font[k].first + c * font[k].second) * 0.012 * t.One();
        EXPECT_NEAR(rotated[k].first, x, 1.0) << k;
        EXPECT_NEAR(rotated[k].second, y, 1.0) << k;
    }
}

TEST(Type1Hinting, AFlexShallowerThanItsThresholdIsALine) {
    Type1Client t(HintFont());
    const struct {
        std::uint32_t flags;
        double size;
        int curves;
    } cases[] = {
        {kRequestCubic, 12, 2},                    // unhinted: always the two curves
        {kRequestCubic | kRequestHinted, 12, 0},   // 0.12 pixels deep: a line
        {kRequestCubic | kRequestHinted, 100, 2},  // a pixel deep: the curves
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(t.Bind(c.flags, c.size));
        ASSERT_EQ(kEngineOk, t.Draw('C'));
        EXPECT_EQ(g_rec.curves, c.curves) << c.flags << " " << c.size;
        ASSERT_EQ(g_rec.contours.size(), 1u);
        // Either way the contour goes on from the flex's end point.
        EXPECT_EQ(g_rec.contours[0].size(), c.curves ? 4u : 3u);
    }
}

// Reads the packaged Type 1 font into *font.
void ReadPackagedType1(Type1FontRecord** font) {
    std::FILE* file = std::fopen(DRAFTER_TEST_TYPE1_FONT, "rb");
    ASSERT_NE(file, nullptr);
    std::vector<std::uint8_t> bytes;
    for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<std::uint8_t>(c));
    std::fclose(file);
    int error = 0;
    ASSERT_EQ(1, Type1FontReadBytes(bytes.data(), bytes.size(), font, &error)) << error;
}

// A packaged font at small sizes: the round 'o' and the flat 'x' share their top and bottom pixel rows
// (the overshoot suppressed) and the vertical stem of 'l' is whole pixels; unhinted they differ.
TEST(Type1Hinting, PackagedFontAlignsRoundAndFlatTopsAtSmallSizes) {
    Type1FontRecord* font = nullptr;
    ASSERT_NO_FATAL_FAILURE(ReadPackagedType1(&font));
    Type1EngineInstall();
    FontEngine client;
    client.output = &kRecord;
    ASSERT_EQ(kEngineOk, FontEngineSelect(&client, 3, kEngineType1));
    const FontDataRecord data{font, sizeof(Type1FontRecord)};
    auto rows = [&](char glyph) {
        g_rec = Recording{};
        EXPECT_EQ(kEngineOk, FontEngineGlyph(&client, static_cast<unsigned char>(glyph)));
        std::int32_t lo = INT32_MAX, hi = INT32_MIN;
        for (const auto& [x, y] : Points()) lo = std::min(lo, y), hi = std::max(hi, y);
        return std::make_pair(lo, hi);
    };
    for (const double size : {9.0, 11.0, 13.0, 16.0}) {
        client.request.flags = kRequestHinted;
        client.request.size = size;
        ASSERT_TRUE(FontEngineBind(&client, &data));
        const std::int32_t one = 1 << client.fractionBits;
        const auto o = rows('o'), x = rows('x');
        EXPECT_EQ(o, x) << size;
        EXPECT_EQ(x.first, 0) << size;
        EXPECT_EQ(x.second % one, 0) << size;
        g_rec = Recording{};
        ASSERT_EQ(kEngineOk, FontEngineGlyph(&client, 'l'));
        std::set<std::int32_t> xs;
        for (const auto& [px, py] : Points()) xs.insert(px);
        EXPECT_EQ(xs.size(), 2u) << size;
        for (const std::int32_t px : xs) EXPECT_EQ(px % one, 0) << size;
    }
    client.request.flags = 0;
    ASSERT_TRUE(FontEngineBind(&client, &data));
    EXPECT_NE(rows('o'), rows('x'));
    FontEngineRelease(&client);
    Type1FontFree(font);
}

// Every glyph of a packaged font, hinted at a few sizes: points move by a pixel and a half at most from their
// unhinted places (curves kept as cubics, so the points pair up), and stay inside the glyph box.
TEST(Type1Hinting, PackagedFontsPointsMoveByAboutAPixelAtMost) {
    Type1FontRecord* font = nullptr;
    ASSERT_NO_FATAL_FAILURE(ReadPackagedType1(&font));
    Type1EngineInstall();
    FontEngine client;
    client.output = &kRecord;
    ASSERT_EQ(kEngineOk, FontEngineSelect(&client, 3, kEngineType1));
    const FontDataRecord data{font, sizeof(Type1FontRecord)};
    int compared = 0;
    for (std::uint32_t code = 33; code < 256; ++code) {
        client.request.flags = kRequestCubic;
        client.request.size = 1000;
        ASSERT_TRUE(FontEngineBind(&client, &data));
        g_rec = Recording{};
        ASSERT_EQ(kEngineOk, FontEngineGlyph(&client, code)) << code;
        const auto plain = Points();
        for (const double size : {8.0, 11.0, 16.0, 24.0}) {
            client.request.flags = kRequestCubic | kRequestHinted;
            client.request.size = size;
            ASSERT_TRUE(FontEngineBind(&client, &data));
            g_rec = Recording{};
            ASSERT_EQ(kEngineOk, FontEngineGlyph(&client, code)) << code;
            const auto hinted = Points();
            if (hinted.size() != plain.size()) continue;  // a flex drawn as a line
            const double one = 1 << client.fractionBits;
            for (std::size_t k = 0; k < hinted.size(); ++k) {
                EXPECT_NEAR(hinted[k].first / one, plain[k].first * size / 1000, 1.5) << code << " " << size;
                EXPECT_NEAR(hinted[k].second / one, plain[k].second * size / 1000, 1.5) << code << " " << size;
                EXPECT_GE(hinted[k].first, g_rec.box[0]);
                EXPECT_LE(hinted[k].first, g_rec.box[1]);
            }
            ++compared;
        }
    }
    EXPECT_GT(compared, 600);
    FontEngineRelease(&client);
    Type1FontFree(font);
}

// ---- Precision and request bits ----------------------------------------------------------------------------

TEST(FontEnginePrecision, FractionalBitsFollowTheLargestDeviceCoordinate) {
    const double dejavu[4] = {-2090, -948, 3673, 2524};
    const double ours[4] = {0, -200, 800, 900};
    const struct {
        const char* name;
        int unitsPerEm;
        double size;
        const double* box;
        int status, fractionBits, scaleBits, rounding;
    } cases[] = {
        {"the em at its own units: quarter pixels", 2048, 2048, dejavu, kEngineOk, 2, 14, 2048},
        {"small sizes: at most 8 bits", 1000, 12, ours, kEngineOk, 8, 14, 32},
        {"twice the units: one bit less to scale", 2048, 4096, dejavu, kEngineOk, 1, 13, 2048},
        {"the box's corner beyond 14 bits of pixels", 2048, 12000, dejavu, kEngineErrPrecision, 0, 0, 0},
        {"no units per em", 0, 12, ours, kEngineErrPrecision, 0, 0, 0},
    };
    for (const auto& c : cases) {
        FontEngine client;
        const double m[6] = {c.size, 0, 0, c.size, 0, 0};
        ASSERT_EQ(FontEnginePrecision(&client, c.unitsPerEm, m, c.box), c.status) << c.name;
        if (c.status != kEngineOk) continue;
        EXPECT_EQ(client.fractionBits, c.fractionBits) << c.name;
        EXPECT_EQ(client.outputShift, 16 - c.fractionBits) << c.name;
        EXPECT_EQ(client.flatness, 1 << c.fractionBits) << c.name;
        EXPECT_EQ(client.mask, -(1 << c.fractionBits)) << c.name;
        EXPECT_EQ(client.scaleBits, c.scaleBits) << c.name;
        EXPECT_EQ(client.rounding, c.rounding) << c.name;
    }
}

std::vector<std::uint8_t> ReadFile(const char* path) {
    std::vector<std::uint8_t> bytes;
    if (std::FILE* file = std::fopen(path, "rb")) {
        for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<std::uint8_t>(c));
        std::fclose(file);
    }
    return bytes;
}

// What each request selects in each engine: the bind's answer and status, cubic curves, and stems on whole
// pixels ('l' of the packaged fonts: its stem lies between pixels unhinted at these sizes).
TEST(FontEngineRequest, BitsSelectCurvesHintingOrRefusal) {
    const std::vector<std::uint8_t> trueType = ReadFile(DRAFTER_TEST_TRUETYPE_FONT);
    const std::vector<std::uint8_t> type1Bytes = ReadFile(DRAFTER_TEST_TYPE1_FONT);
    ASSERT_FALSE(trueType.empty());
    Type1FontRecord* type1 = nullptr;
    int error = 0;
    ASSERT_EQ(1, Type1FontReadBytes(type1Bytes.data(), type1Bytes.size(), &type1, &error)) << error;
    TrueTypeEngineInstall();
    Type1EngineInstall();
    enum { kNotWhole = 0, kWhole = 1, kAny = -1 };
    const struct {
        int engine;
        std::uint32_t flags;
        double size;
        int status;  // of the bind
        bool curves;
        int whole;
    } cases[] = {
        {kEngineTrueType, 0, 12, kEngineOk, false, kNotWhole},
        {kEngineTrueType, kRequestCubic, 12, kEngineOk, true, kNotWhole},
        {kEngineTrueType, kRequestHinted, 12, kEngineOk, false, kWhole},
        {kEngineTrueType, kRequestHinted | kRequestCubic, 12, kEngineOk, true, kWhole},
        {kEngineTrueType, kRequestHinted, 1.5, kEngineOk, false, kNotWhole},  // below 2 pixels: no programs
        {kEngineTrueType, 0x100, 12, kEngineOk, false, kNotWhole},
        {kEngineTrueType, 0x1, 12, kEngineErrRequestBits, false, kAny},
        {kEngineTrueType, 0x4 | kRequestHinted, 12, kEngineErrRequestBits, false, kAny},
        {kEngineTrueType, 0x1000, 12, kEngineErrRefused, false, kAny},
        {kEngineTrueType, 0x8000, 12, kEngineErrRefused, false, kAny},
        {kEngineTrueType, 0, 0, kEngineErrPrecision, false, kAny},
        {kEngineType1, 0, 12, kEngineOk, false, kAny},  // font units
        {kEngineType1, kRequestCubic, 12, kEngineOk, true, kAny},
        {kEngineType1, kRequestHinted, 12, kEngineOk, false, kWhole},
        {kEngineType1, kRequestHinted | kRequestCubic, 12, kEngineOk, true, kWhole},
        {kEngineType1, 0x2, 12, kEngineErrRequestBits, false, kAny},
        {kEngineType1, 0x2000 | kRequestHinted, 12, kEngineErrRefused, false, kAny},
    };
    for (const auto& c : cases) {
        const std::string name = "engine " + std::to_string(c.engine) + " flags " + std::to_string(c.flags) +
                                 " size " + std::to_string(c.size);
        FontEngine client;
        client.output = &kRecord;
        ASSERT_EQ(kEngineOk, FontEngineSelect(&client, 3, c.engine)) << name;
        client.request.flags = c.flags;
        client.request.size = c.size;
        const FontDataRecord data = c.engine == kEngineTrueType
                                        ? FontDataRecord{trueType.data(), trueType.size()}
                                        : FontDataRecord{type1, sizeof(Type1FontRecord)};
        EXPECT_EQ(FontEngineBind(&client, &data), c.status == kEngineOk ? 1 : 0) << name;
        EXPECT_EQ(client.status, c.status) << name;
        g_rec = Recording{};
        const int drawn = FontEngineGlyph(&client, 'o');
        if (c.status != kEngineOk) {
            EXPECT_NE(drawn, kEngineOk) << name;
            EXPECT_EQ(g_rec.begun, 0) << name;
            FontEngineRelease(&client);
            continue;
        }
        ASSERT_EQ(drawn, kEngineOk) << name;
        EXPECT_EQ(g_rec.curves > 0, c.curves) << name;
        g_rec = Recording{};
        ASSERT_EQ(kEngineOk, FontEngineGlyph(&client, 'l')) << name;
        if (c.whole != kAny) {
            bool whole = true;
            for (const auto& [x, y] : Points()) whole = whole && x % (1 << client.fractionBits) == 0;
            EXPECT_EQ(whole, c.whole == kWhole) << name;
        }
        FontEngineRelease(&client);
    }
    Type1FontFree(type1);
}

// Engine 1 at small sizes: the glyph programs put the x-height of 'o' and 'x' on one pixel row and keep
// the advance on whole pixels; unhinted, the em scale still turns output units into ems.
TEST(TrueTypeHinting, GlyphProgramsAlignRowsAndRoundTheAdvance) {
    const std::vector<std::uint8_t> bytes = ReadFile(DRAFTER_TEST_TRUETYPE_FONT);
    TrueTypeEngineInstall();
    FontEngine client;
    client.output = &kRecord;
    ASSERT_EQ(kEngineOk, FontEngineSelect(&client, 3, kEngineTrueType));
    const FontDataRecord data{bytes.data(), bytes.size()};
    auto top = [&](char glyph) {
        g_rec = Recording{};
        EXPECT_EQ(kEngineOk, FontEngineGlyph(&client, static_cast<unsigned char>(glyph)));
        std::int32_t hi = INT32_MIN;
        for (const auto& [x, y] : Points()) hi = std::max(hi, y);
        return hi;
    };
    for (const double size : {9.0, 11.0, 13.0, 16.0}) {
        client.request.flags = kRequestHinted;
        client.request.size = size;
        ASSERT_TRUE(FontEngineBind(&client, &data)) << size;
        const std::int32_t one = 1 << client.fractionBits;
        const std::int32_t x = top('x');
        EXPECT_EQ(top('o'), x) << size;
        EXPECT_EQ(x % one, 0) << size;
        EXPECT_EQ(g_rec.advance[0] % one, 0) << size;
    }
    client.request.flags = 0;
    client.request.size = 2048;
    ASSERT_TRUE(FontEngineBind(&client, &data));
    EXPECT_NE(top('o'), top('x'));
    // 'x' is 1120 units of 2048 high: its top row times the em scale.
    EXPECT_NEAR(top('x') * client.emScale, 1120.0 / 2048.0, 1e-9);
    FontEngineRelease(&client);
}

}  // namespace outline_hinting_test
}  // namespace drafter
