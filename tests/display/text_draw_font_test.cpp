// Text drawing with the program's own compiled font: a text style naming plain.dff measures "ABC" to the box
// its source gives, and truncated or damaged copies of the font answer failures or '?' without ending the
// program.
#include "display/fonts/text_draw.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/font_files.h"
#include "database/core/fixed_names.h"
#include "database/tables/legacy_table.h"
#include "display/annotation_primitives.h"
#include "display/entity_draw.h"
#include "display/fonts/shape_compile.h"
#include "display/fonts/shape_font_file.h"
#include "display/fonts/type1_reader.h"
#include "display/viewport_chain.h"
#include "editing/editing_hooks.h"
#include "editing/legacy_tables.h"
#include "entities/shape.h"
#include "entities/text.h"
#include "entities/tolerance_frame.h"
#include "tests/editing/legacy_table_world.h"

namespace drafter {
namespace text_draw_font_test {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void WriteAll(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A drawing whose text style 0 names a font, with the font files installed and every record put back after.
class TextDrawFontTest : public legacy_table_world::LegacyTableWorld {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LegacyTableWorld::SetUp());
        LegacyTablesInstall();
        LegacyDatabaseBind(first_, 0);
        loader_ = FontLoaderServicesSet(FontLoaderServices{});
        FontLoaderServicesSet(loader_);
        shapes_ = ShapeFontServicesSet(ShapeFontServices{});
        ShapeFontServicesSet(shapes_);
        frames_ = ToleranceFrameServicesSet(ToleranceFrameServices{});
        ToleranceFrameServicesSet(frames_);
        app_ = EditingAppHooksGet();
        FontFilesInstall();
        char dir[] = "/tmp/drafter-text-font-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        *TextStyleCurrent() = TextCurrentStyle{};
    }
    void TearDown() override {
        FontsReleaseAll();
        FontLoaderServicesSet(loader_);
        ShapeFontServicesSet(shapes_);
        ToleranceFrameServicesSet(frames_);
        EditingAppHooksInstall(app_);
        std::remove((dir_ + "/copy.dff").c_str());
        std::remove(dir_.c_str());
        LegacyDatabaseForget();
        LegacyTablesRemove();
        LegacyTableWorld::TearDown();
    }
    static void StyleSet(const std::string& font, const std::string& bigFont = "") {
        auto entry = std::make_unique<LegacyTableEntry>();
        const LegacyTableHandle* handle = LegacyTableHandleOf(kLegacyTableTextStyle);
        ASSERT_EQ(0, LegacyTableFetch(handle, 0, entry.get()));
        std::snprintf(entry->fontFile, sizeof entry->fontFile, "%s", font.c_str());
        std::snprintf(entry->bigFontFile, sizeof entry->bigFontFile, "%s", bigFont.c_str());
        entry->flags = static_cast<std::uint8_t>(entry->flags & ~0x01);
        ASSERT_EQ(0, LegacyTableStore(handle, 0, entry.get()));
    }

    FontLoaderServices loader_;
    ShapeFontServices shapes_;
    ToleranceFrameServices frames_;
    EditingAppHooks app_;
    std::string dir_;
};

TEST_F(TextDrawFontTest, OurFontMeasuresABCToTheBoxOfItsSource) {
    ASSERT_NO_FATAL_FAILURE(StyleSet(kStandardFontFileName));
    // The source's grid: A spans x 0..4, B 6..10 and C 12..16 with their advances of 6, up to y 6; at height 6
    // one unit is one drawing unit. C's closing move runs on to x 18.
    EXPECT_EQ(TextExtents("ABC", 6.0, 0, -1, 0), 0);
    const TextBox* b = TextBoxGlobal();
    EXPECT_NEAR(b->lowX, 0.0, 1e-9);
    EXPECT_NEAR(b->highX, 16.0, 1e-9);
    EXPECT_NEAR(b->lowY, 0.0, 1e-9);
    EXPECT_NEAR(b->highY, 6.0, 1e-9);
    EXPECT_EQ(TextExtents("ABC", 6.0, 1, -1, 0), 0);
    EXPECT_NEAR(TextBoxGlobal()->highX, 18.0, 1e-9);
    // The unit-height corners.
    Point3 c[4];
    EXPECT_EQ(TextBoxCorners("ABC", c, -1, 0), 0);
    EXPECT_NEAR(c[2].x, 16.0 / 6.0, 1e-9);
    EXPECT_NEAR(c[2].y, 1.0, 1e-9);
    // The entity layer's own measuring reaches the same box through the services.
    const ShapeDrawFn oldShape = ShapeDrawSeamSet(nullptr);
    const GlyphContextMaker oldMaker = GlyphContextMakerGet();
    TextDrawInstall();
    TextBoxSetEmpty();
    TextDrawSetup setup;
    setup.height = 6.0;
    const TextFontServices services = TextFontServicesSet(TextFontServices{});
    TextFontServicesSet(services);
    ASSERT_EQ(TextStyleFontsLoad(0), 1);
    services.measureString(setup, "ABC");
    EXPECT_NEAR(TextBoxGlobal()->highX, 16.0, 1e-9);
    EXPECT_NEAR(services.descent(), 2.0 / 6.0, 1e-9);
    // Names come from the font.
    char name[32];
    EXPECT_EQ(ShapeNameLookup('A', name, sizeof name), 1);
    EXPECT_STREQ(name, "CHAR_65");
    TextDrawSeamsSet(TextDrawSeams{});
    TextFontServicesSet(TextFontServices{});
    ShapeDrawSeamSet(oldShape);
    GlyphContextMakerSet(oldMaker);
}

TEST_F(TextDrawFontTest, DamagedCopiesAnswerFailuresOrQuestionMarks) {
    const Bytes good = ReadAll(std::string(FontProgramFolder()) + kStandardFontFileName);
    ASSERT_GT(good.size(), 200u);
    const std::string copy = dir_ + "/copy.dff";
    int measured = 0;
    auto tryCopy = [&](const Bytes& bytes) {
        FontsReleaseAll();
        WriteAll(copy, bytes);
        StyleSet(copy);
        if (TextExtents("ABC %%d%%p%%c", 2.0, 1, -1, 0) == 0) ++measured;
        Point3 corners[4];
        TextBoxCorners("AB?", corners, -1, 0);
        ShapeExtents('A', 1.0);
    };
    // Cut at points through the index and the records.
    for (std::size_t cut = 0; cut < good.size(); cut += good.size() / 23 + 1)
        tryCopy(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)));
    // Bytes of the records turned into other codes: 15, a stack push, a sub-shape call, large operands.
    for (const std::uint8_t value : {std::uint8_t{15}, std::uint8_t{5}, std::uint8_t{7}, std::uint8_t{0xFF}, std::uint8_t{0}}) {
        Bytes damaged = good;
        for (std::size_t i = good.size() / 3; i < good.size(); i += 13) damaged[i] = value;
        tryCopy(damaged);
    }
    EXPECT_GT(measured, 0);
}

TEST_F(TextDrawFontTest, Type1BigFontDrawsItsConvertedGlyphs) {
    // Our Type 1 font: "A" a triangle (20, 0), (300, 700), (580, 0), advance 600, in 1000 units per em.
    Type1FontSpec spec;
    auto cs = [](std::initializer_list<int> items) {
        Bytes out;
        for (const int v : items) {
            if (v >= 1000) Type1CharStringOp(out, v - 1000);
            else Type1CharStringNumber(out, v);
        }
        return out;
    };
    spec.glyphs = {{".notdef", cs({0, 500, 1013, 1014})},
                   {"A", cs({20, 600, 1013, 0, 1004, 280, 700, 1005, 280, -700, 1005, 1009, 1014})}};
    const std::string big = dir_ + "/small.pfa";
    WriteAll(big, Type1FontWrite(spec));
    ASSERT_NO_FATAL_FAILURE(StyleSet(kStandardFontFileName, big));
    // Converted at 128 shape units per em with 96 above the baseline: at height 96 one unit is one drawing
    // unit, and the triangle spans x 3..74 (20 and 580 of 1000 units), y 0..90 (700).
    ASSERT_EQ(TextExtents("A", 96.0, 0, -1, 0), 0);
    const TextBox* b = TextBoxGlobal();
    EXPECT_NEAR(b->lowX, 3.0, 1e-9);
    EXPECT_NEAR(b->highX, 74.0, 1e-9);
    EXPECT_NEAR(b->lowY, 0.0, 1e-9);
    EXPECT_NEAR(b->highY, 90.0, 1e-9);
    // With the moves: the pen ends at the advance, 77 units (600 of 1000).
    ASSERT_EQ(TextExtents("A", 96.0, 1, -1, 0), 0);
    EXPECT_NEAR(TextBoxGlobal()->highX, 77.0, 1e-9);
    // 'B' is not in the big font: the main font draws it (its box at height 6 is 0..4 by 0..6).
    ASSERT_EQ(TextExtents("B", 6.0, 0, -1, 0), 0);
    EXPECT_NEAR(TextBoxGlobal()->highX, 4.0, 1e-9);
    EXPECT_NEAR(TextBoxGlobal()->highY, 6.0, 1e-9);
    FontsReleaseAll();
    std::remove(big.c_str());
}

std::vector<Point3> g_ends;
void RecordSegment(const Point3* a, const Point3* b) {
    g_ends.push_back(*a);
    g_ends.push_back(*b);
}

TEST_F(TextDrawFontTest, GlyphFontsLoadAsContextsAndDrawThroughTheTextEntryPoints) {
    const ShapeDrawFn oldShape = ShapeDrawSeamSet(nullptr);
    const GlyphContextMaker oldMaker = GlyphContextMakerGet();
    TextDrawInstall();
    // A wide font: A is an open square, B draws A through code 7 (two operand bytes) and moves on.
    const std::string source = dir_ + "/wide.dfs", compiled = dir_ + "/wide.dff";
    {
        std::ofstream out(source);
        out << "WIDE FONT\n*0,5,wide\n4,1,0,0,0\n*65,6,A\n1,044,040,2,04C,0\n*66,5,B\n7,0,65,040,0\n"
               "*63,3,Q\n2,040,0\n";
    }
    ASSERT_EQ(ShapeFileCompileTo(source.c_str(), compiled.c_str()), 1);
    ASSERT_NO_FATAL_FAILURE(StyleSet(compiled));
    ASSERT_EQ(TextStyleFontsLoad(0), 1);
    ASSERT_TRUE(FontFlagWord() & kFontFlagContext);
    ASSERT_NE(CurrentGlyphFont(), nullptr);
    EXPECT_EQ(TextExtents("AB", 4.0, 0, -1, 0), 0);
    const TextBox* b = TextBoxGlobal();
    EXPECT_NEAR(b->lowX, 0.0, 1e-9);
    EXPECT_NEAR(b->highX, 8.0, 1e-9);
    EXPECT_NEAR(b->highY, 4.0, 1e-9);
    EXPECT_EQ(TextExtents("AB", 4.0, 1, -1, 0), 0);
    EXPECT_NEAR(TextBoxGlobal()->highX, 12.0, 1e-9);
    // Drawn: two segments a square; a missing code draws '?' (a move).
    const FontVectorFn oldVector = FontVectorOutputSet(&RecordSegment);
    g_ends.clear();
    const Point3 at(10, 0, 0);
    TextDrawWithFont(0.0, 4.0, &at, 1.0, 0.0, 0);
    TextStringArgs args;
    args.text = "ABZ";
    EXPECT_EQ(TextDrawString(args), 3);
    Point3 pen;
    TextPenGet(&pen);
    EntityMatrixPop();
    EXPECT_EQ(g_ends.size(), 8u);
    EXPECT_NEAR(pen.x, 26.0, 1e-9);
    char name[16];
    EXPECT_EQ(ShapeNameFind('A', name, sizeof name), 0);
    EXPECT_STREQ(name, "A");
    FontVectorOutputSet(oldVector);
    FontsReleaseAll();
    std::remove(source.c_str());
    std::remove(compiled.c_str());
    TextDrawSeamsSet(TextDrawSeams{});
    TextFontServicesSet(TextFontServices{});
    ShapeDrawSeamSet(oldShape);
    GlyphContextMakerSet(oldMaker);
}

}  // namespace text_draw_font_test
}  // namespace drafter
