// The code conversion table of the outline fonts: codes of the code pages and of the Type 1 standard encoding
// to Unicode and glyph names and back, whatever kind the table was last sorted by; and engine 2 finding a
// packaged Type 1 font's glyphs by the names the table gives (against FreeType's unscaled boxes).
#include "display/fonts/code_convert.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BBOX_H

#include <cstring>
#include <string>
#include <vector>

#include "display/fonts/outline_engine.h"
#include "display/fonts/outline_fonts.h"
#include "display/fonts/text_draw.h"
#include "display/fonts/type1_reader.h"

namespace drafter {
namespace {

struct Case {
    int from;
    int to;
    std::uint32_t code;  // the code given (kinds 2 to 5)
    const char* name;    // or the name given (kind 6)
    int found;
    std::uint32_t wantCode;
    const char* wantName;
};

std::string Describe(const Case& c) {
    return std::to_string(c.from) + "->" + std::to_string(c.to) + " " + (c.name ? c.name : std::to_string(c.code));
}

TEST(CodeConvert, CodesAndNamesBetweenKinds) {
    const std::vector<Case> cases = {
        // Unicode to glyph names: the standard encoding's own names, accented letters, Windows-1252's extras.
        {kCodeKindUnicode, kCodeKindName, 'A', nullptr, 1, 0, "A"},
        {kCodeKindUnicode, kCodeKindName, 0x27, nullptr, 1, 0, "quotesingle"},
        {kCodeKindUnicode, kCodeKindName, 0x60, nullptr, 1, 0, "grave"},
        {kCodeKindUnicode, kCodeKindName, 0xE4, nullptr, 1, 0, "adieresis"},
        {kCodeKindUnicode, kCodeKindName, 0x2019, nullptr, 1, 0, "quoteright"},
        {kCodeKindUnicode, kCodeKindName, 0x20AC, nullptr, 1, 0, "Euro"},
        {kCodeKindUnicode, kCodeKindName, 0xFB01, nullptr, 1, 0, "fi"},
        {kCodeKindUnicode, kCodeKindName, 0xA0, nullptr, 1, 0, "space"},
        {kCodeKindUnicode, kCodeKindName, 0x4E00, nullptr, 0, 0, ""},
        {kCodeKindUnicode, kCodeKindName, 0xFFFF, nullptr, 0, 0, ""},
        // Names back: a name two characters share gives the first.
        {kCodeKindName, kCodeKindUnicode, 0, "space", 1, 0x20, nullptr},
        {kCodeKindName, kCodeKindUnicode, 0, "hyphen", 1, 0x2D, nullptr},
        {kCodeKindName, kCodeKindUnicode, 0, "quoteright", 1, 0x2019, nullptr},
        {kCodeKindName, kCodeKindStandard, 0, "quotesingle", 1, 0xA9, nullptr},
        {kCodeKindName, kCodeKindStandard, 0, "adieresis", 0, 0, nullptr},
        {kCodeKindName, kCodeKindUnicode, 0, "nosuchglyph", 0, 0, nullptr},
        // The standard encoding differs from the code pages at its quotes and above 127.
        {kCodeKindStandard, kCodeKindUnicode, 0x27, nullptr, 1, 0x2019, nullptr},
        {kCodeKindStandard, kCodeKindUnicode, 0x60, nullptr, 1, 0x2018, nullptr},
        {kCodeKindStandard, kCodeKindUnicode, 0xE1, nullptr, 1, 0xC6, nullptr},
        {kCodeKindStandard, kCodeKindUnicode, 0xF5, nullptr, 1, 0x131, nullptr},
        {kCodeKindStandard, kCodeKindWindows, 0xA4, nullptr, 0, 0, nullptr},  // fraction: not in Windows-1252
        {kCodeKindStandard, kCodeKindUnicode, 0xE4, nullptr, 0, 0, nullptr},  // no character there
        // Code pages.
        {kCodeKindWindows, kCodeKindUnicode, 0x80, nullptr, 1, 0x20AC, nullptr},
        {kCodeKindWindows, kCodeKindName, 0x92, nullptr, 1, 0, "quoteright"},
        {kCodeKindWindows, kCodeKindUnicode, 0x81, nullptr, 0, 0, nullptr},
        {kCodeKindWindows, kCodeKindLatin1, 0x80, nullptr, 0, 0, nullptr},
        {kCodeKindWindows, kCodeKindLatin1, 0xE4, nullptr, 1, 0xE4, nullptr},
        {kCodeKindLatin1, kCodeKindStandard, 0xDF, nullptr, 1, 0xFB, nullptr},
        {kCodeKindLatin1, kCodeKindUnicode, 0x85, nullptr, 0, 0, nullptr},
        // Kinds 0 and 1 and equal kinds leave the value; unknown kinds fail.
        {0, kCodeKindName, 0x41, nullptr, 1, 0x41, ""},
        {kCodeKindUnicode, 1, 0x2019, nullptr, 1, 0x2019, nullptr},
        {kCodeKindWindows, kCodeKindWindows, 0x81, nullptr, 1, 0x81, nullptr},
        {7, kCodeKindUnicode, 0x41, nullptr, 0, 0x41, nullptr},
        {kCodeKindUnicode, -1, 0x41, nullptr, 0, 0x41, nullptr},
    };
    // Twice over, so that every case also meets a table last sorted by another kind.
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(Describe(c));
            CodeValue v;
            v.code = c.code;
            if (c.name) std::snprintf(v.name, sizeof v.name, "%s", c.name);
            ASSERT_EQ(c.found, CodeConvert(c.from, c.to, &v));
            if (!c.found) {
                EXPECT_EQ(c.code, v.code) << "a failed conversion leaves the value";
                continue;
            }
            if (c.wantName) {
                EXPECT_STREQ(c.wantName, v.name);
            } else {
                EXPECT_EQ(c.wantCode, v.code);
            }
        }
    }
}

TEST(CodeConvert, EveryRowAndStandardCodeGoesThereAndBack) {
    // Every name of the standard encoding has its row, and its code comes back from the name.
    int standardNames = 0;
    for (int code = 32; code < 256; ++code) {
        const char* name = Type1StandardName(code);
        if (!name || !std::strcmp(name, kType1NotDef)) continue;
        ++standardNames;
        CodeValue v;
        v.code = static_cast<std::uint32_t>(code);
        ASSERT_EQ(1, CodeConvert(kCodeKindStandard, kCodeKindName, &v)) << code;
        EXPECT_STREQ(name, v.name) << code;
        ASSERT_EQ(1, CodeConvert(kCodeKindName, kCodeKindStandard, &v)) << name;
        EXPECT_EQ(static_cast<std::uint32_t>(code), v.code) << name;
    }
    EXPECT_EQ(149, standardNames);
    // Every row's Unicode value gives its name and comes back from it (but for the two shared names), and the
    // code-page bytes are those of the Unicode values they stand for.
    const int rows = CodeConvertRowCount();
    ASSERT_GT(rows, 200);
    std::vector<CodeValue> unicode(static_cast<std::size_t>(rows)), windows(unicode), latin1(unicode);
    for (int i = 0; i < rows; ++i) {
        ASSERT_EQ(1, CodeConvertRow(i, kCodeKindUnicode, &unicode[static_cast<std::size_t>(i)]));
        CodeConvertRow(i, kCodeKindWindows, &windows[static_cast<std::size_t>(i)]);
        CodeConvertRow(i, kCodeKindLatin1, &latin1[static_cast<std::size_t>(i)]);
    }
    for (int i = 0; i < rows; ++i) {
        const std::uint32_t u = unicode[static_cast<std::size_t>(i)].code;
        SCOPED_TRACE(u);
        CodeValue v;
        v.code = u;
        ASSERT_EQ(1, CodeConvert(kCodeKindUnicode, kCodeKindName, &v));
        ASSERT_EQ(1, CodeConvert(kCodeKindName, kCodeKindUnicode, &v));
        if (u != 0xA0 && u != 0xAD) {
            EXPECT_EQ(u, v.code);
        }
        const std::uint32_t l = latin1[static_cast<std::size_t>(i)].code;
        EXPECT_EQ(u < 0x100 ? u : kCodeAbsent, l);
        const std::uint32_t w = windows[static_cast<std::size_t>(i)].code;
        if (w != kCodeAbsent) {
            v.code = w;
            ASSERT_EQ(1, CodeConvert(kCodeKindWindows, kCodeKindUnicode, &v));
            EXPECT_EQ(u, v.code);
        } else {
            EXPECT_TRUE(u >= 0x100) << "Windows-1252 holds every character of ISO 8859-1 above its controls";
        }
    }
}

// ---- Engine 2 finds glyphs by the table's names ----------------------------------------------------------

TEST(CodeConvert, Type1FontDrawsCodesByTheTablesGlyphNames) {
    ASSERT_EQ(0, OutlineFontOpen(nullptr, 1, DRAFTER_TEST_TYPE1_FONT, kOutlineKindType1, 0));
    FontEngine* client = OutlineEngineClient();
    ASSERT_EQ(kEngineModeCode, client->mode) << "a font of the standard encoding is drawn by codes";
    FT_Library library = nullptr;
    ASSERT_EQ(0, FT_Init_FreeType(&library));
    FT_Face face = nullptr;
    ASSERT_EQ(0, FT_New_Face(library, DRAFTER_TEST_TYPE1_FONT, 0, &face));
    struct Glyph {
        unsigned code;  // Unicode
        const char* name;
    };
    // Characters whose standard-encoding code differs from their Unicode value, or that it lacks.
    for (const Glyph& g : std::vector<Glyph>{{'A', "A"},
                                             {0x27, "quotesingle"},
                                             {0x60, "grave"},
                                             {0xE4, "adieresis"},
                                             {0xC5, "Aring"},
                                             {0x2019, "quoteright"},
                                             {0x20AC, "Euro"},
                                             {0x0141, "Lslash"}}) {
        SCOPED_TRACE(g.name);
        const FT_UInt index = FT_Get_Name_Index(face, const_cast<char*>(g.name));
        ASSERT_NE(0u, index);
        ASSERT_EQ(0, FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE));
        FT_BBox exact;
        FT_Outline_Get_BBox(&face->glyph->outline, &exact);
        std::int32_t box[4];
        ASSERT_EQ(kEngineOk, FontEngineGlyphBox(client, g.code, box));
        EXPECT_STREQ(g.name, client->glyphName);
        EXPECT_NEAR(box[0], exact.xMin, 1);
        EXPECT_NEAR(box[1], exact.yMin, 1);
        EXPECT_NEAR(box[2], exact.xMax, 1);
        EXPECT_NEAR(box[3], exact.yMax, 1);
        // Drawn as a wide code, and as a byte of the code page when it is one.
        ASSERT_EQ(0, OutlineCodeDraw(g.code, 1));
        EXPECT_NEAR(OutlineAdvanceX() * 1000.0, static_cast<double>(face->glyph->metrics.horiAdvance), 1.0);
        if (g.code < 0x80) {
            ASSERT_EQ(0, OutlineCodeDraw(g.code, 0));
            EXPECT_STREQ(g.name, client->glyphName);
        }
    }
    // A character the table does not hold draws nothing and leaves the box empty.
    std::int32_t box[4] = {1, 1, 1, 1};
    EXPECT_EQ(kEngineOk, FontEngineGlyphBox(client, 0x4E00, box));
    EXPECT_STREQ("", client->glyphName);
    EXPECT_EQ(0, box[0] | box[1] | box[2] | box[3]);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    OutlineFontKindSet(0);
    OutlineFontRelease();
    OutlineFontListClear();
}

}  // namespace
}  // namespace drafter
