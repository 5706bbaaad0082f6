// The Type 1 charstring engine: outlines of glyphs of our writer (lines, curves, flex, hint replacement,
// accented characters), its limits (stack, subroutine depth, one accent level, unknown operators), the
// cubic flattening, and, for a table of glyphs of a packaged font, boxes and advances equal to FreeType's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "display/fonts/outline_engine_type1.h"
#include "display/fonts/type1_reader.h"
#include "tests/support/type1_charstring.h"

#ifdef DRAFTER_HAVE_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#endif

namespace drafter {
namespace {

struct Recorder : Type1PathSink {
    std::string log;
    void Add(const char* what, std::initializer_list<double> v) {
        log += what;
        for (const double d : v) log += " " + std::to_string(static_cast<long>(std::lround(d)));
        log += ";";
    }
    void MoveTo(double x, double y) override { Add("M", {x, y}); }
    void LineTo(double x, double y) override { Add("L", {x, y}); }
    void CurveTo(double a, double b, double c, double d, double e, double f) override { Add("C", {a, b, c, d, e, f}); }
    void ClosePath() override { log += "Z;"; }
};

struct Font {
    Type1FontRecord* font = nullptr;
    explicit Font(const Type1FontSpec& spec) {
        const auto bytes = Type1FontWrite(spec);
        int error = 0;
        EXPECT_EQ(1, Type1FontReadBytes(bytes.data(), bytes.size(), &font, &error)) << error;
    }
    ~Font() { Type1FontFree(font); }
};

Type1FontSpec EngineFont() {
    Type1FontSpec spec;
    // The conventional first four subroutines: flex end, flex start, flex point, hint replacement.
    spec.subrs = {Type1CharStringOf({3, 0, 2016, 2017, 2017, 2033, 1011}), Type1CharStringOf({0, 1, 2016, 1011}), Type1CharStringOf({0, 2, 2016, 1011}),
                  Type1CharStringOf({3, 1, 3, 2016, 2017, 1010, 1011}),
                  Type1CharStringOf({100, 50, 1001, 1011}),                 // 4: a stem (hint replacement target)
                  Type1CharStringOf({5, 1010, 1011}),                        // 5: calls 5 again, without end
                  Type1CharStringOf({300, 0, 1005, 1011})};                  // 6: a line
    spec.glyphs = {
        {".notdef", Type1CharStringOf({0, 500, 1013, 1014})},
        // A triangle: sidebearing 20, advance 600.
        {"A", Type1CharStringOf({20, 600, 1013, 0, 1004, 560, 700, 1005, -560, -700, 1005, 1009, 1014})},
        // A curve through the h/v forms and a subroutine line.
        {"B", Type1CharStringOf({30, 620, 1013, 100, 1022, 100, 1006, 100, 100, 100, 100, 1031, 100, 100, 100, 0, 1030, 1009, 1014})},
        // Flex: reference point then six points, ending with the flex-end subroutine.
        {"C", Type1CharStringOf({0, 500, 1013, 0, 1004, 1, 1010, 50, 0, 1021, 2, 1010, 0, 0, 1021, 2, 1010, 50, 10, 1021, 2,
                  1010, 50, 0, 1021, 2, 1010, 50, -10, 1021, 2, 1010, 50, 0, 1021, 2, 1010, 50, 0, 1021, 2, 1010,
                  50, 300, 0, 3, 0, 1010, 0, 100, 1005, 1009, 1014})},
        // Hint replacement in the middle of a contour.
        {"D", Type1CharStringOf({0, 400, 1013, 0, 1004, 4, 1, 3, 2016, 2017, 1010, 200, 1006, 200, 1007, 1009, 1014})},
        // An accented character: base A, accent "grave" (code 193) moved by (100 - 10, 300).
        {"Agrave", Type1CharStringOf({20, 600, 1013, 10, 100, 300, 65, 193, 2006})},
        {"grave", Type1CharStringOf({10, 300, 1013, 0, 1004, 50, 50, 1005, 1009, 1014})},
        // Div, sbw.
        {"E", Type1CharStringOf({0, 0, 700, 0, 2007, 0, 1004, 900, 3, 2012, 0, 1005, 1009, 1014})},
        // Damaged ones.
        {"deep", Type1CharStringOf({0, 500, 1013, 5, 1010, 1014})},
        {"stack", Type1CharStringOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 1014})},
        {"badop", Type1CharStringOf({0, 500, 1013, 1002, 1014})},
        {"twoseac", Type1CharStringOf({0, 600, 1013, 0, 0, 0, 65, 194, 2006})},
        {"circumflex", Type1CharStringOf({0, 300, 1013, 0, 0, 0, 65, 193, 2006})},
        {"nosubr", Type1CharStringOf({0, 500, 1013, 99, 1010, 1014})},
    };
    return spec;
}

TEST(Type1Engine, GlyphsDrawAsContours) {
    Font f(EngineFont());
    struct Case {
        const char* glyph;
        const char* expected;
        double advance;
    };
    const Case cases[] = {
        {"A", "M 20 0;L 580 700;L 20 0;Z;", 600},
        {"B", "M 130 0;L 230 0;C 330 0 430 100 430 200;C 430 300 530 400 530 400;Z;", 620},
        {"C", "M 0 0;C 50 0 100 10 150 10;C 200 0 250 0 300 0;L 300 100;Z;", 500},
        {"D", "M 0 0;L 200 0;L 200 200;Z;", 400},
        {"Agrave", "M 20 0;L 580 700;L 20 0;Z;M 100 300;L 150 350;Z;", 600},
        {"E", "M 0 0;L 300 0;Z;", 700},
    };
    for (const Case& c : cases) {
        Recorder r;
        Type1GlyphMetrics m;
        EXPECT_EQ(0, Type1GlyphOutline(f.font, c.glyph, 0, 0, &r, &m)) << c.glyph;
        EXPECT_EQ(c.expected, r.log) << c.glyph;
        EXPECT_DOUBLE_EQ(c.advance, m.advanceX) << c.glyph;
    }
    // The origin moves the whole outline.
    Recorder moved;
    EXPECT_EQ(0, Type1GlyphOutline(f.font, "A", 1000, -5, &moved, nullptr));
    EXPECT_EQ("M 1020 -5;L 1580 695;L 1020 -5;Z;", moved.log);
    double box[4];
    Type1GlyphMetrics m;
    EXPECT_EQ(0, Type1GlyphBox(f.font, "B", box, &m));
    EXPECT_EQ(130, box[0]);
    EXPECT_EQ(0, box[1]);
    EXPECT_EQ(530, box[2]);
    EXPECT_EQ(400, box[3]);
    EXPECT_EQ(0, Type1GlyphBox(f.font, ".notdef", box, &m));
    EXPECT_EQ(0, box[0] + box[1] + box[2] + box[3]);
}

TEST(Type1Engine, DamagedCharStringsFailWithoutDrawingOutsideTheirLimits) {
    Font f(EngineFont());
    const struct {
        const char* glyph;
        int expected;
    } cases[] = {
        {"deep", kType1ErrCharStringBad},     // a subroutine calling itself: depth above 10
        {"stack", kType1ErrCharStringBad},    // 25 operands
        {"badop", kType1ErrCharStringBad},    // operator 2 is not one
        {"twoseac", kType1ErrCharStringBad},  // the accent is itself accented
        {"nosubr", kType1ErrCharStringBad},   // subroutine 99 of 7
        {"missing", kType1ErrNoGlyph},
    };
    for (const auto& c : cases) {
        Recorder r;
        EXPECT_EQ(c.expected, Type1GlyphOutline(f.font, c.glyph, 0, 0, &r, nullptr)) << c.glyph;
    }
}

TEST(Type1Engine, CubicFlatteningEndsAtTheEndPointWithinTheCurve) {
    struct Collect {
        std::vector<std::int32_t> xy;
        static void Line(std::int32_t x, std::int32_t y, void* self) {
            static_cast<Collect*>(self)->xy.insert(static_cast<Collect*>(self)->xy.end(), {x, y});
        }
    };
    // A flat curve is one leaf: its midpoint, then the end point.
    const std::int32_t flat[8] = {0, 0, 0x10000, 0, 0x20000, 0, 0x30000, 0};
    Collect a;
    Type1CubicFlatten(flat, Collect::Line, &a);
    EXPECT_EQ((std::vector<std::int32_t>{0x18000, 0, 0x30000, 0}), a.xy);
    // A deep curve splits; every point lies in the control polygon's box and x rises.
    const std::int32_t deep[8] = {0, 0, 0, 100 << 16, 100 << 16, 100 << 16, 100 << 16, 0};
    Collect b;
    Type1CubicFlatten(deep, Collect::Line, &b);
    ASSERT_GT(b.xy.size(), 16u);
    EXPECT_EQ(100 << 16, b.xy[b.xy.size() - 2]);
    EXPECT_EQ(0, b.xy.back());
    for (std::size_t i = 0; i + 2 < b.xy.size(); i += 2) {
        EXPECT_LE(b.xy[i], b.xy[i + 2]);
        EXPECT_GE(b.xy[i + 1], 0);
        EXPECT_LE(b.xy[i + 1], 75 << 16);
    }
}

#ifdef DRAFTER_HAVE_FREETYPE
TEST(Type1Engine, PackagedFontBoxesAndAdvancesEqualFreeType) {
    const char* path = "/usr/share/fonts/X11/Type1/NimbusSans-Regular.pfb";
    FT_Library library = nullptr;
    ASSERT_EQ(0, FT_Init_FreeType(&library));
    FT_Face face = nullptr;
    if (FT_New_Face(library, path, 0, &face) != 0) {
        FT_Done_FreeType(library);
        GTEST_SKIP() << "fonts-urw-base35 is not installed";
    }
    std::FILE* file = std::fopen(path, "rb");
    ASSERT_NE(nullptr, file);
    std::vector<std::uint8_t> bytes;
    for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<std::uint8_t>(c));
    std::fclose(file);
    Type1FontRecord* font = nullptr;
    int error = 0;
    ASSERT_EQ(1, Type1FontReadBytes(bytes.data(), bytes.size(), &font, &error)) << error;
    // Straight lines, curves, flex, hint replacement and accented characters among them.
    const char* glyphs[] = {"A", "a", "o", "O", "g", "S", "ampersand", "percent", "at", "eacute", "Aring",
                            "Ccedilla", "ntilde", "zero", "eight", "dollar", "parenleft", "braceleft", "Q", "W"};
    for (const char* name : glyphs) {
        const FT_UInt index = FT_Get_Name_Index(face, name);
        ASSERT_NE(0u, index) << name;
        ASSERT_EQ(0, FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING)) << name;
        FT_BBox ft;
        FT_Outline_Get_CBox(&face->glyph->outline, &ft);
        double box[4];
        Type1GlyphMetrics m;
        ASSERT_EQ(0, Type1GlyphBox(font, name, box, &m)) << name;
        EXPECT_NEAR(ft.xMin, box[0], 1.0) << name;
        EXPECT_NEAR(ft.yMin, box[1], 1.0) << name;
        EXPECT_NEAR(ft.xMax, box[2], 1.0) << name;
        EXPECT_NEAR(ft.yMax, box[3], 1.0) << name;
        EXPECT_NEAR(face->glyph->metrics.horiAdvance, m.advanceX, 1.0) << name;
    }
    Type1FontFree(font);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
#endif

}  // namespace
}  // namespace drafter
