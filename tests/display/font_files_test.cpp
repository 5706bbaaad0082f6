// The font-file loader: finding fonts by path, in the drawing's and the program's folders; the loaded-font
// table; GlyphLocate's order (big font, index, '?') and the fonts that forbid the substitute; kind checks;
// glyph fonts as contexts; text styles naming fonts; and damaged or truncated fonts, which fail or draw '?'
// but never end the program.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/font_files.h"
#include "database/core/fixed_names.h"
#include "database/tables/legacy_table.h"
#include "display/fonts/outline_font_convert.h"
#include "display/fonts/outline_fonts.h"
#include "display/fonts/shape_codes.h"
#include "display/fonts/shape_compile.h"
#include "display/fonts/shape_font_file.h"
#include "display/fonts/type1_reader.h"
#include "editing/editing_hooks.h"
#include "editing/legacy_tables.h"
#include "entities/shape.h"
#include "entities/tolerance_frame.h"
#include "foundation/stream.h"
#include "tests/editing/legacy_table_world.h"
#include "tests/support/console_capture.h"

namespace drafter {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The loader installed for a test and every record it fills put back after it.
class LoaderInstalled {
public:
    // Each setter answers the record it replaces, so putting in an empty one and setting the
    // answer straight back reads the record without a getter. All four are read before
    // FontFilesInstall, since afterwards they would hold the loader's own entries and nothing
    // could be put back.
    LoaderInstalled() {
        loader_ = FontLoaderServicesSet(FontLoaderServices{});
        FontLoaderServicesSet(loader_);
        shapes_ = ShapeFontServicesSet(ShapeFontServices{});
        ShapeFontServicesSet(shapes_);
        frames_ = ToleranceFrameServicesSet(ToleranceFrameServices{});
        ToleranceFrameServicesSet(frames_);
        app_ = EditingAppHooksGet();
        FontFilesInstall();
    }
    // The fonts are released first, while the loader's services are still in place. Clearing both
    // folders keeps a path set by one test from steering the look-ups of the next.
    ~LoaderInstalled() {
        FontsReleaseAll();
        FontDrawingFolderSet(nullptr);
        FontProgramFolderSet(nullptr);
        FontLoaderServicesSet(loader_);
        ShapeFontServicesSet(shapes_);
        ToleranceFrameServicesSet(frames_);
        EditingAppHooksInstall(app_);
    }

private:
    FontLoaderServices loader_;
    ShapeFontServices shapes_;
    ToleranceFrameServices frames_;
    EditingAppHooks app_;
};

// A temporary folder with compiled fonts made from sources.
class FontFolder {
public:
    FontFolder() {
        // mkdtemp writes the chosen name over the six X in place, so this must be a writable array
        // and not a pointer to a literal.
        char folder[] = "/tmp/font_files_XXXXXX";
        if (mkdtemp(folder)) path_ = folder;
    }
    // The quotes keep the path one word for the shell; compiled fonts and their sources go
    // together with the folder.
    ~FontFolder() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    std::string Path(const std::string& name) const { return path_ + "/" + name; }
    const std::string& Dir() const { return path_; }
    // Compiles the source into name (a .dff) → its path; empty on failure.
    std::string Compile(const std::string& name, const std::string& source) const {
        // The source lies beside the result with its extension changed: "text.dff" is compiled
        // from "text.dfs" in the same folder.
        const std::string src = Path(std::filesystem::path(name).replace_extension(".dfs").string());
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the compiler opens it.
        std::ofstream(src, std::ios::binary) << source;
        ConsoleCapture quiet;
        return ShapeFileCompileTo(src.c_str(), Path(name).c_str()) ? Path(name) : std::string();
    }
    // Opening truncates a file already there, so one name can be written again with other bytes,
    // as the damage test does.
    void Write(const std::string& name, const Bytes& bytes) const {
        std::ofstream out(Path(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

private:
    std::string path_;
};

// A file that cannot be opened gives an empty vector and no error, so callers check the size
// before they use the bytes.
Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The name of the record GlyphLocate positioned the stream at ("<none>" for none).
std::string LocatedName(int code) {
    PagedFile* stream = GlyphLocate(code);
    if (!stream) return "<none>";
    std::string name;
    // One round more than the longest name, so that the zero after a name of full length is still
    // read. The bound also ends the loop on damaged data that holds no zero.
    for (int i = 0; i <= kShapeMaxNameBytes; ++i) {
        char c = 0;
        if (StreamRead(&c, 1, 1, stream) != 1) return "<unreadable>";
        if (c == 0) return name;
        name += c;
    }
    return "<unreadable>";
}

// A text font: header 6 high, 'A', 'B', '?'; flags as given.
std::string TextSource(int flags = 0) {
    // The 5 in the first line counts the numbers 6, 2, 0, flags and 0, so another header number
    // needs a higher count. The letters have the least body that serves, because the tests tell
    // them apart by name alone.
    return "*0,5,text\n6,2,0," + std::to_string(flags) +
           ",0\n*65,2,LETTER_A\n1,0\n*66,2,LETTER_B\n1,0\n*63,2,QUESTION\n1,0\n";
}
// A big font with 'A' of its own and one double-byte character; 8 high.
const char* const kBigSource = "BIG FONT 129,159\n*0,6,big\n8,0,0,0,8,0\n*65,2,BIG_A\n1,0\n*08140,2,SQUARE\n1,0\n";
// A shape file: no header shape.
const char* const kShapeSource = "*1,2,BOX\n1,0\n*2,2,CIRCLE\n1,0\n";

class FontFilesTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse, so the folder is deleted first and the fonts loaded from
    // it are released after that.
    LoaderInstalled installed_;
    FontFolder folder_;
};

TEST_F(FontFilesTest, FindsByPathKeepsItLoadedAndLocatesWithTheSubstitute) {
    const std::string text = folder_.Compile("text.dff", TextSource());
    ASSERT_FALSE(text.empty());
    // FontFileFind takes a writable buffer with its size, so the path is copied here;
    // FontFileFindConst below takes a constant string.
    char name[512];
    std::snprintf(name, sizeof name, "%s", text.c_str());
    ASSERT_EQ(1, FontFileFind(name, sizeof name, kFontWantText, 0));
    EXPECT_EQ(1, FontLoadedCount());
    EXPECT_EQ(0, FontLoadedFlags(0)) << "a font with a header shape is a text font";
    EXPECT_EQ("LETTER_A", LocatedName('A'));
    EXPECT_EQ("QUESTION", LocatedName('Z')) << "a code the font lacks draws '?'";
    EXPECT_EQ("QUESTION", LocatedName(300));
    EXPECT_EQ(1, FontHasCode('B'));
    EXPECT_EQ(0, FontHasCode('Z'));
    EXPECT_EQ(6.0, FontCurrentHeader()->aboveBaseline);
    EXPECT_EQ(0, FontFlagWord());
    // The range starts at the header's code 0 and ends at the highest code, 66 for 'B', although
    // '?' (63) stands last in the source.
    int first = 0, last = 0;
    ShapeFontRange(&first, &last);
    EXPECT_EQ(0, first);
    EXPECT_EQ(66, last);
    // Asked again, with or without its extension, the loaded entry serves.
    std::string stripped = text.substr(0, text.size() - 4);
    // The four characters cut off are ".dff"; the count below stays 1 because the loader matches
    // the shorter name to the entry it has.
    std::snprintf(name, sizeof name, "%s", stripped.c_str());
    EXPECT_EQ(1, FontFileFind(name, sizeof name, kFontWantText, 0));
    EXPECT_EQ(1, FontLoadedCount());
    EXPECT_EQ(0, FontIndexByName(text.c_str()));
    // An empty name clears the text font.
    name[0] = '\0';
    // The 0 answered here belongs to clearing, not to a failed search. Afterwards the current
    // entry is -1 and even 'A', located a moment ago, finds nothing.
    EXPECT_EQ(0, FontFileFind(name, sizeof name, kFontWantText, 0));
    EXPECT_EQ(-1, FontCurrentEntry());
    EXPECT_EQ("<none>", LocatedName('A'));
    // The tolerance frames' look-up goes the same way.
    EXPECT_EQ(1, FontFileFindConst(text.c_str(), kFontWantText, 0));
    EXPECT_EQ(0, FontFileFindConst(folder_.Path("missing.dff").c_str(), kFontWantText, 0));
}

TEST_F(FontFilesTest, FontWithoutSubstituteAnswersNothingForMissingCodes) {
    // Here the font does have a '?' record, so the flag alone must keep 'Z' from being drawn with
    // it.
    const std::string text = folder_.Compile("strict.dff", TextSource(kShapeFlagNoSubstitute | kShapeFlagEscapes));
    ASSERT_FALSE(text.empty());
    ASSERT_EQ(1, FontFileFindConst(text.c_str(), kFontWantText, 0));
    EXPECT_EQ("LETTER_A", LocatedName('A'));
    EXPECT_EQ("<none>", LocatedName('Z'));
    // The source is written with the file's flag constants and the answer is compared with the
    // loader's, so this also checks the step from one set to the other.
    EXPECT_EQ(kFontFlagNoSubstitute | kFontFlagEscapes, FontFlagWord());
    // A font without '?' answers nothing either.
    const std::string bare = folder_.Compile("bare.dff", "*0,4,bare\n6,2,0,0\n*65,2,A\n1,0\n");
    // The opposite case: the header carries no flag that forbids the substitute, but the font has
    // no shape 63 to fall back on.
    ASSERT_EQ(1, FontFileFindConst(bare.c_str(), kFontWantText, 0));
    EXPECT_EQ("<none>", LocatedName('Z'));
}

TEST_F(FontFilesTest, BigFontComesFirstWithItsMetrics) {
    const std::string text = folder_.Compile("text.dff", TextSource());
    const std::string big = folder_.Compile("big.dff", kBigSource);
    ASSERT_FALSE(text.empty() || big.empty());
    ASSERT_EQ(1, FontFileFindConst(text.c_str(), kFontWantText, 0));
    ASSERT_EQ(1, FontFileFindConst(big.c_str(), kFontWantBig, 0));
    // Entries are numbered in the order of loading, text 0 and big 1, and both are current at the
    // same time.
    EXPECT_EQ(0, FontCurrentEntry());
    EXPECT_EQ(1, FontCurrentBigEntry());
    // Both fonts define 'A', so the name shows which was searched first. FontCurrentHeader follows
    // the last glyph located: 8 after the big font's 'A', 6 after 'B' from the text font. Moving
    // these checks apart from their LocatedName calls would change what they see.
    EXPECT_EQ("BIG_A", LocatedName('A'));
    EXPECT_EQ(8.0, FontCurrentHeader()->aboveBaseline);
    EXPECT_EQ("LETTER_B", LocatedName('B'));
    EXPECT_EQ(6.0, FontCurrentHeader()->aboveBaseline);
    // The lead byte 0x81 is 129, the lower end of the range 129 to 159 in the source's first line;
    // the leading 0 in "*08140" makes that number hexadecimal.
    EXPECT_EQ("SQUARE", LocatedName(0x8140));
    int count = 0;
    const BigFontRange* ranges = FontBigRanges(&count);
    ASSERT_EQ(1, count);
    EXPECT_EQ(129, ranges[0].low);
    EXPECT_EQ(159, ranges[0].high);
    // Clearing the big font leaves the text font.
    char empty[8] = "";
    // The kind decides which of the two current fonts an empty name clears, so the text font is
    // still there for 'A', now answered by LETTER_A.
    EXPECT_EQ(0, FontFileFind(empty, sizeof empty, kFontWantBig, 0));
    EXPECT_EQ("LETTER_A", LocatedName('A'));
    // The count was 1 from the call above, so the 0 checked next proves it is written even when
    // there are no ranges.
    EXPECT_EQ(nullptr, FontBigRanges(&count));
    EXPECT_EQ(0, count);
}

TEST_F(FontFilesTest, KindChecksRefuseAFontForTheWrongUse) {
    const std::string text = folder_.Compile("text.dff", TextSource());
    const std::string big = folder_.Compile("big.dff", kBigSource);
    const std::string shapes = folder_.Compile("shapes.dff", kShapeSource);
    ASSERT_FALSE(text.empty() || big.empty() || shapes.empty());
    // A null in said means that nothing is checked about the console for that row.
    struct Case {
        std::string path;
        int kinds;
        int result;
        const char* said;
    };
    // The order matters: big and shapes are first asked for a wrong use and then for the right
    // one, so the second row meets an entry that was just refused. The last row shows that kinds
    // is a mask, where one fitting bit is enough.
    const std::vector<Case> cases = {
        {big, kFontWantText, 0, "big font"},      {big, kFontWantBig, 1, nullptr},
        {shapes, kFontWantText, 0, "shape file"}, {shapes, kFontWantShape, 1, nullptr},
        {text, kFontWantShape, 0, "text font"},   {text, kFontWantBig, 0, "text font"},
        {text, kFontWantText | kFontWantShape | kFontWantBig, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.kinds));
        // A new capture for each row keeps a message of an earlier refusal from satisfying the
        // search below.
        ConsoleCapture capture;
        EXPECT_EQ(c.result, FontFileFindConst(c.path.c_str(), c.kinds, 0));
        if (c.said) {
            EXPECT_NE(std::string::npos, capture.Text().find(c.said)) << capture.Text();
        }
    }
    EXPECT_EQ(kFontFileShape, FontLoadedFlags(FontIndexByName(shapes.c_str())));
    EXPECT_EQ(kFontFileBig, FontLoadedFlags(FontIndexByName(big.c_str())));
    // Seven look-ups of three files leave three entries: neither a refusal nor a repeated request
    // adds another.
    EXPECT_EQ(3, FontLoadedCount()) << "a refused font stays loaded for its right use";
}

TEST_F(FontFilesTest, FoldersAreSearchedForPlainNames) {
    // The program's own font, by its plain name.
    EXPECT_EQ(1, FontFileFindConst(kStandardFontFileName, kFontWantText, 0));
    // The program's font names its shapes after their codes, CHAR_65 for 'A', while the font
    // compiled below says LETTER_A. That difference tells which folder a font came from.
    EXPECT_EQ("CHAR_65", LocatedName('A'));
    EXPECT_EQ("PLUS_MINUS", LocatedName(kShapeSymbolCodes[1]));
    EXPECT_EQ(1, FontFileFindConst("plainbig", kFontWantBig, 0));
    // Without this release the loaded entry could answer for "plain" below, and the drawing's
    // folder would not be tried at all.
    FontsReleaseAll();
    // The drawing's folder comes before the program's.
    ASSERT_FALSE(folder_.Compile("plain.dff", TextSource()).empty());
    FontDrawingFolderSet(folder_.Dir().c_str());
    EXPECT_EQ(1, FontFileFindConst("plain", kFontWantText, 0));
    EXPECT_EQ("LETTER_A", LocatedName('A'));
    FontsReleaseAll();
    // With the program's folder pointing nowhere and no such file in the drawing's folder,
    // "plainbig" must fail, though it was found above. The release before it keeps a loaded font
    // from hiding that.
    FontProgramFolderSet(folder_.Path("nowhere").c_str());
    EXPECT_EQ(0, FontFileFindConst("plainbig", kFontWantBig, 0));
}

TEST_F(FontFilesTest, NotAFontAndOutlineFilesAreRefusedWithTheirMessage) {
    struct Case {
        std::string bytes;
        const char* said;
    };
    // The rows fail at different depths: no known signature, fewer bytes than the check needs, the
    // two openings of a Type 1 file (80 01 for segments, "%!PS-AdobeFont" for text), and a right
    // signature with a wrong continuation. The Type 1 rows are outline files, which this look-up
    // does not take as a text font.
    const std::vector<Case> cases = {
        {"this is plain text, not a font at all", "not a font"},
        {"short", "too short"},
        {std::string("\x80\x01") + std::string(30, 'x'), "not a font"},
        {std::string("%!PS-AdobeFont-1.0 ") + std::string(30, 'x'), "not a font"},
        {std::string(kShapeFontSignature) + "no end of text byte follows", "damaged"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        // Each row has a file name of its own, f1.dff to f5.dff, so that no row can be answered by
        // what an earlier one left.
        const std::string name = "f" + std::to_string(++n) + ".dff";
        folder_.Write(name, Bytes(c.bytes.begin(), c.bytes.end()));
        ConsoleCapture capture;
        EXPECT_EQ(0, FontFileFindConst(folder_.Path(name).c_str(), kFontWantText, 0));
        EXPECT_NE(std::string::npos, capture.Text().find(c.said)) << capture.Text();
    }
    // Unlike a font of the wrong kind, which stays loaded, a file that is no readable font leaves
    // no entry behind.
    EXPECT_EQ(0, FontLoadedCount());
}

// A glyph context stand-in: the table it was made over, and how often it was released.
struct FakeContexts {
    static inline const GlyphTable* made = nullptr;
    static inline int releases = 0;
    // Builds nothing: the table's own address is passed off as the context, which gives a pointer
    // that is not null. The test compares it with null and must not use it as a real context.
    static FontContext* Make(const GlyphTable* table) {
        made = table;
        return reinterpret_cast<FontContext*>(const_cast<GlyphTable*>(table));
    }
    static void Release(FontContext*) { ++releases; }
};

TEST_F(FontFilesTest, GlyphFontBecomesTheCurrentContext) {
    // The leading 0 makes 08364 hexadecimal, so the glyph's code is 0x8364 and not decimal 8364;
    // the look-up below uses the same value.
    const std::string wide = folder_.Compile("wide.dff", "WIDE FONT\n*0,5,wide\n6,2,0,0,0\n*08364,2,EURO\n1,0\n");
    ASSERT_FALSE(wide.empty());
    {
        // Without a maker it loads but no context is current.
        GlyphContextMaker saved = GlyphContextMakerSet(GlyphContextMaker{});
        ASSERT_EQ(1, FontFileFindConst(wide.c_str(), kFontWantText, 0));
        EXPECT_EQ(nullptr, FontCurrentContext());
        EXPECT_EQ(0, FontFlagWord() & kFontFlagContext);
        // The font was loaded without a context, so it is dropped before the fake maker goes in;
        // the next find then loads it afresh and asks for one.
        FontsReleaseAll();
        GlyphContextMakerSet(saved);
    }
    GlyphContextMaker saved = GlyphContextMakerSet(GlyphContextMaker{&FakeContexts::Make, &FakeContexts::Release});
    // The counter is static and outlives a test, so it starts from zero here when the test is
    // repeated in one process.
    FakeContexts::releases = 0;
    ASSERT_EQ(1, FontFileFindConst(wide.c_str(), kFontWantText, 0));
    EXPECT_EQ(kLoadedFontGlyphTable, FontLoadedFlags(0));
    ASSERT_NE(nullptr, FakeContexts::made);
    EXPECT_NE(nullptr, GlyphRecordGet(FakeContexts::made, 0x8364));
    EXPECT_NE(nullptr, FontCurrentContext());
    EXPECT_EQ(kFontFlagContext, FontFlagWord() & kFontFlagContext);
    EXPECT_EQ(nullptr, GlyphLocate(0x8364)) << "a glyph font draws through its context";
    // Released while the fake maker is still installed, because the count below expects its
    // Release to be called exactly once for the one font.
    FontsReleaseAll();
    EXPECT_EQ(1, FakeContexts::releases);
    EXPECT_EQ(nullptr, FontCurrentContext());
    GlyphContextMakerSet(saved);
}

TEST_F(FontFilesTest, TruncatedAndDamagedFontsFailOrDrawTheSubstitute) {
    // The folder and the file name are joined without a slash, so FontProgramFolder has to answer
    // a path that ends in one.
    const Bytes good = ReadAll(std::string(FontProgramFolder()) + kStandardFontFileName);
    ASSERT_GT(good.size(), 1000u);
    const Bytes big = ReadAll(std::string(FontProgramFolder()) + kStandardBigFontFileName);
    ASSERT_GT(big.size(), 50u);
    // Every cut and a spread of damaged bytes: each font loads or not, and each code answers a record, '?'
    // or nothing.
    std::vector<std::pair<std::string, Bytes>> damaged;
    // Cuts are close together at the front, 0, 19, 38 and so on, and 211 apart from the first
    // length of 1100 or more: 1083, 1102, 1313. The first cut is an empty file.
    for (std::size_t n = 0; n < good.size(); n += (n < 1100 ? 19 : 211))
        damaged.emplace_back("cut", Bytes(good.begin(), good.begin() + static_cast<long>(n)));
    for (std::size_t n = 0; n < big.size(); n += 3)
        damaged.emplace_back("bigcut", Bytes(big.begin(), big.begin() + static_cast<long>(n)));
    // The first 18 bytes stay whole here. Offsets 18, 59, up to 1084 are 27 places, and three
    // values at each make 81 fonts; 0x00 and 0xFF are the ends of a byte, 0x7F the largest that is
    // positive when signed.
    for (std::size_t at = 18; at < 1100; at += 41) {
        for (std::uint8_t value : {0x00, 0xFF, 0x7F}) {
            Bytes copy = good;
            copy[at] = value;
            damaged.emplace_back("byte", copy);
        }
    }
    for (std::size_t at = 18; at < big.size(); at += 2) {
        Bytes copy = big;
        copy[at] = 0xFF;
        damaged.emplace_back("bigbyte", copy);
    }
    int loaded = 0;
    for (const auto& [what, bytes] : damaged) {
        // The same path is used for every damaged font, so the release at the end of the round is
        // needed: a font still loaded would answer for the next file's bytes.
        folder_.Write("damaged.dff", bytes);
        ConsoleCapture quiet;
        // rfind with start 0 can match at the front only, so this is a prefix test that holds for
        // "bigcut" and "bigbyte".
        const bool isBig = what.rfind("big", 0) == 0;
        const int found = FontFileFindConst(folder_.Path("damaged.dff").c_str(), isBig ? kFontWantBig : kFontWantText, 0);
        if (found) {
            ++loaded;
            // Runs two past the largest ordinary code to cover the codes just outside. The names
            // are thrown away, since the test is that each look-up returns at all.
            for (int code = 0; code <= kShapeMaxNumberOrdinary + 2; ++code) (void)LocatedName(code);
            (void)LocatedName(0x8140);
        }
        FontsReleaseAll();
    }
    // Guards against a loop that tests nothing: if every damaged font were refused at loading, no
    // glyph would ever be read.
    EXPECT_GT(loaded, 0) << "damage in the records leaves the font loadable";
}

// A small Type 1 font of our writer whose "A" is a triangle over x 20..580, y 0..700 with an advance of 600.
Bytes SmallType1Font(bool binary, bool damaged = false) {
    Type1FontSpec spec;
    // Items from 1000 up are operators with 1000 added, the rest numbers: 1013 writes operator 13,
    // 600 the number 600. Numbers must therefore stay below 1000. For "A" the pen starts at (20,
    // 0), goes by (280, 700) to (300, 700), then by (280, -700) to (580, 0), and closes.
    auto cs = [](std::initializer_list<int> items) {
        Bytes out;
        for (const int v : items) {
            if (v >= 1000) Type1CharStringOp(out, v - 1000);
            else Type1CharStringNumber(out, v);
        }
        return out;
    };
    // hsbw, vmoveto, two rlineto, closepath, endchar.
    spec.glyphs = {{".notdef", cs({0, 500, 1013, 1014})},
                   {"A", cs({20, 600, 1013, 0, 1004, 280, 700, 1005, 280, -700, 1005, 1009, 1014})}};
    spec.binaryLayout = binary;
    // The damage lies in the font's structure and not in its glyphs; the converter is expected to
    // refuse such a font.
    spec.earlyClosefile = damaged;
    return Type1FontWrite(spec);
}

// A drawing whose text style 0 names a font.
class StyleFontsTest : public legacy_table_world::LegacyTableWorld {
protected:
    // A failed assertion in the base only returns from the base's function, so the wrapper is
    // needed to stop here as well. The loader comes last, so the records it saves are those the
    // steps above left, and TearDown undoes it all in reverse.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LegacyTableWorld::SetUp());
        LegacyTablesInstall();
        LegacyDatabaseBind(first_, 0);
        installed_ = std::make_unique<LoaderInstalled>();
    }
    void TearDown() override {
        installed_.reset();
        LegacyDatabaseForget();
        LegacyTablesRemove();
        LegacyTableWorld::TearDown();
    }
    // Style 0 given the font files and the shape-file flag.
    static void StyleSet(const std::string& font, const std::string& bigFont, bool shapeFile = false) {
        // The entry is fetched, changed and stored whole, so the fields not named here keep their
        // values. The assertions end only this function, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        auto entry = std::make_unique<LegacyTableEntry>();
        const LegacyTableHandle* handle = LegacyTableHandleOf(kLegacyTableTextStyle);
        ASSERT_EQ(0, LegacyTableFetch(handle, 0, entry.get()));
        std::snprintf(entry->fontFile, sizeof entry->fontFile, "%s", font.c_str());
        std::snprintf(entry->bigFontFile, sizeof entry->bigFontFile, "%s", bigFont.c_str());
        // Bit 0x01 is set or cleared and the other flags stay; the arithmetic is done in int,
        // hence the cast back to a byte.
        entry->flags = static_cast<std::uint8_t>(shapeFile ? (entry->flags | 0x01) : (entry->flags & ~0x01));
        ASSERT_EQ(0, LegacyTableStore(handle, 0, entry.get()));
    }
    static int FontTableCount() { return LegacyTableCount(LegacyTableHandleOf(kLegacyTableTextFont)); }
    // Held by pointer so that TearDown can end it before the tables go; a plain member would live
    // until after TearDown.
    std::unique_ptr<LoaderInstalled> installed_;
    FontFolder folder_;
};

TEST_F(StyleFontsTest, StyleNamingOurFontMakesItCurrent) {
    ASSERT_NO_FATAL_FAILURE(StyleSet(kStandardFontFileName, ""));
    EXPECT_EQ(1, TextStyleFontsLoad(0));
    EXPECT_EQ("CHAR_65", LocatedName('A'));
    EXPECT_EQ(6.0, FontCurrentHeader()->aboveBaseline);
    int first = 0, last = 0;
    ShapeFontRange(&first, &last);
    EXPECT_EQ(0, first);
    EXPECT_EQ(kShapeMaxNumberOrdinary, last);
    // With the big font.
    ASSERT_NO_FATAL_FAILURE(StyleSet(kStandardFontFileName, kStandardBigFontFileName));
    EXPECT_EQ(1, TextStyleFontsLoad(0));
    EXPECT_EQ("SQUARE", LocatedName(0x8140));
    EXPECT_EQ("CHAR_65", LocatedName('A'));
    // A lower bound, as the count takes in whatever styles the table holds and not just style 0.
    EXPECT_GE(TextStyleFontsLoadAll(0), 1);
    // The repeated loads name the same two files, so the table still has one entry for the main
    // font and one for the big font.
    EXPECT_EQ(2, FontLoadedCount());
}

TEST_F(StyleFontsTest, MissingOrWrongFontsAnswerNoFont) {
    ASSERT_NO_FATAL_FAILURE(StyleSet(folder_.Path("missing.dff"), ""));
    // -1 means that the style exists but its font could not be had; an index that names no style
    // answers 0, as checked at the end.
    EXPECT_EQ(-1, TextStyleFontsLoad(0));
    ASSERT_NO_FATAL_FAILURE(StyleSet(kStandardFontFileName, "", true));
    {
        ConsoleCapture quiet;
        EXPECT_EQ(-1, TextStyleFontsLoad(0)) << "a shape-file style naming a text font";
    }
    const std::string shapes = folder_.Compile("shapes.dff", kShapeSource);
    ASSERT_NO_FATAL_FAILURE(StyleSet(shapes, "", true));
    EXPECT_EQ(1, TextStyleFontsLoad(0));
    EXPECT_EQ("BOX", LocatedName(1));
    EXPECT_EQ(0, TextStyleFontsLoad(-1));
    EXPECT_EQ(0, TextStyleFontsLoad(4000));
    // The editing layer's resize reaches the loader.
    FontTablesResize();
}

TEST_F(StyleFontsTest, OpenedOutlineFontsEnterTheFontTableOnceAndNotWithTheNoTableFlag) {
    // The table must start empty, because the counts that follow are absolute.
    ASSERT_EQ(0, FontTableCount());
    ASSERT_NO_FATAL_FAILURE(StyleSet(DRAFTER_TEST_TRUETYPE_FONT, ""));
    ASSERT_EQ(1, TextStyleFontsLoad(0));
    ASSERT_EQ(1, FontTableCount());
    auto entry = std::make_unique<LegacyTableEntry>();
    ASSERT_EQ(0, LegacyTableFetch(LegacyTableHandleOf(kLegacyTableTextFont), 0, entry.get()));
    EXPECT_STREQ("DejaVuSans.ttf", entry->name) << "the file's name, without its folder";
    // Loaded again after a release: the table keeps its one entry of that name.
    FontsReleaseAll();
    ASSERT_EQ(1, TextStyleFontsLoad(0));
    EXPECT_EQ(1, FontTableCount());
    // Opened with the no-table flag: no entry; without it: one more.
    ASSERT_EQ(0, OutlineFontOpen(nullptr, 1, DRAFTER_TEST_TYPE1_FONT, kOutlineKindType1, 0));
    EXPECT_EQ(1, FontTableCount());
    // The same file as in the open before, so the second argument alone, 1 then 0, explains why it
    // enters the table this time.
    ASSERT_EQ(0, OutlineFontOpen(nullptr, 0, DRAFTER_TEST_TYPE1_FONT, kOutlineKindType1, 0));
    EXPECT_EQ(2, FontTableCount());
    // A failed open adds nothing.
    {
        ConsoleCapture quiet;
        EXPECT_EQ(-1, OutlineFontOpen(nullptr, 0, folder_.Path("missing.pfb").c_str(), kOutlineKindType1, 0));
    }
    EXPECT_EQ(2, FontTableCount());
}

TEST_F(StyleFontsTest, Type1BigFontIsConvertedInMemoryAndLocatedThere) {
    // The binary layout is written as segments (.pfb) and the other as text (.pfa); both must lead
    // to the same converted font.
    for (const bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "segments" : "text");
        const std::string big = folder_.Path(binary ? "small.pfb" : "small.pfa");
        folder_.Write(binary ? "small.pfb" : "small.pfa", SmallType1Font(binary));
        ASSERT_NO_FATAL_FAILURE(StyleSet(kStandardFontFileName, big));
        ConsoleCapture capture;
        ASSERT_EQ(1, TextStyleFontsLoad(0)) << capture.Text();
        // Kept to show further down that the font gets the same entry back after another big font
        // was current.
        const int entry = FontCurrentBigEntry();
        ASSERT_GE(entry, 0);
        EXPECT_EQ(kFontFileBig, FontLoadedFlags(entry));
        EXPECT_NE(nullptr, OutlineFontConverted(big.c_str())) << "held under the name the style gives";
        // The big font comes first: its 'A' (converted records carry no name) before the main font's.
        EXPECT_EQ("", LocatedName('A'));
        EXPECT_EQ(96.0, FontCurrentHeader()->aboveBaseline) << "the conversion's parameters";
        EXPECT_EQ("CHAR_66", LocatedName('B')) << "codes the big font lacks come from the main font";
        // Made current again from memory after another big font, and dropped with the fonts.
        ASSERT_NO_FATAL_FAILURE(StyleSet(kStandardFontFileName, kStandardBigFontFileName));
        ASSERT_EQ(1, TextStyleFontsLoad(0));
        // The standard big font has no 'A', so the main font answers; that proves the converted
        // font is no longer the one searched.
        EXPECT_EQ("CHAR_65", LocatedName('A'));
        ASSERT_NO_FATAL_FAILURE(StyleSet(kStandardFontFileName, big));
        ASSERT_EQ(1, TextStyleFontsLoad(0));
        EXPECT_EQ(entry, FontCurrentBigEntry());
        EXPECT_EQ("", LocatedName('A'));
        // The release also empties the table for the next layout, and the converted image must go
        // with the entry that used it.
        FontsReleaseAll();
        EXPECT_EQ(nullptr, OutlineFontConverted(big.c_str()));
    }
    // A damaged Type 1 big font fails the style with the converter's message and loads nothing.
    folder_.Write("bad.pfa", SmallType1Font(false, true));
    ASSERT_NO_FATAL_FAILURE(StyleSet(kStandardFontFileName, folder_.Path("bad.pfa")));
    ConsoleCapture capture;
    EXPECT_EQ(-1, TextStyleFontsLoad(0));
    EXPECT_NE(std::string::npos, capture.Text().find("could not be converted")) << capture.Text();
    // The one entry left is the style's main font, loaded although the style as a whole failed.
    EXPECT_EQ(1, FontLoadedCount());
    EXPECT_EQ(-1, FontCurrentBigEntry());
}

}  // namespace
}  // namespace drafter
