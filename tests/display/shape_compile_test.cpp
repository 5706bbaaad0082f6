// The shape-font compiler: the source kinds, the rules on numbers, counts and names, the byte reader's
// errors with their messages and lines, the search for the source, outline fonts, and that a failed compile
// leaves the older compiled font as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "display/fonts/shape_codes.h"
#include "display/fonts/shape_compile.h"
#include "display/fonts/outline_font_convert.h"
#include "display/fonts/shape_font_file.h"
#include "display/fonts/type1_reader.h"
#include "foundation/stream.h"
#include "tests/support/console_capture.h"

namespace drafter {
namespace {

// Fixture for the tests below. Each test gets a fresh folder of its own, puts sources into it with
// WriteFile, and mostly compiles src.dfs into out.dff through Compile. The result is then read
// back with the font reader's own functions, so a test checks the compiler and the reader against
// each other.
class ShapeCompileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X's, so this has to be a writable array and
        // not a pointer to a string literal.
        char folder[] = "/tmp/shape_compile_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(folder));
        folder_ = folder;
    }
    // Runs after failed tests too, so nothing a test writes into its folder outlives it.
    void TearDown() override { std::system(("rm -rf '" + folder_ + "'").c_str()); }

    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    void WriteFile(const std::string& name, const std::string& text) const {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the compiler opens it. An existing file of that name is overwritten.
        std::ofstream(Path(name), std::ios::binary) << text;
    }
    std::vector<std::uint8_t> ReadFile(const std::string& name) const {
        // A missing file gives an empty vector, not an error, so callers that need the file check
        // the size or compare it with known bytes.
        std::ifstream in(Path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    bool Exists(const std::string& name) const { return access(Path(name).c_str(), F_OK) == 0; }
    // Compiles the text as src.dfs into out.dff → the compiler's answer; the console output in *said.
    int Compile(const std::string& text, std::string* said = nullptr) {
        // Only the source is replaced here. An out.dff from an earlier call stays where it is,
        // which the test of failed compiles depends on and the tables of cases have to clear away.
        WriteFile("src.dfs", text);
        // The capture has to exist before the compiler runs, or its messages would be missed.
        ConsoleCapture capture;
        const int result = ShapeFileCompileTo(Path("src.dfs").c_str(), Path("out.dff").c_str());
        if (said) *said = capture.Text();
        return result;
    }
    // The record of a shape of the compiled ordinary font: name and codes; false when it is not there.
    bool OrdinaryRecord(int number, std::string* name, std::vector<std::uint8_t>* codes) {
        PagedFile* stream = StreamOpen(Path("out.dff").c_str(), "rb");
        if (!stream) return false;
        ShapeFontIndex index;
        // The order of these tests matters: the index follows the text at the head of the file,
        // and the range check must come before the subscript. Offsets are counted from
        // index.first, so with a first number of 0 shape 65 is at offsets[65]. An offset of 0
        // marks a number in the range that has no shape.
        bool found = ShapeFontSkipText(stream) && ShapeFontIndexRead(stream, &index) && number >= index.first &&
                     number <= index.last && index.offsets[static_cast<std::size_t>(number - index.first)] != 0;
        std::vector<std::uint8_t> rawName;
        if (found) {
            // The offset is absolute, counted from the start of the file, whatever position
            // reading the index left behind.
            StreamSeek(stream, static_cast<long>(index.offsets[static_cast<std::size_t>(number - index.first)]), 0);
            found = ShapeRecordRead(stream, &rawName, codes);
        }
        StreamClose(stream);
        // On failure name keeps its old value, so a caller must look at the answer before it
        // trusts the name.
        if (found) name->assign(rawName.begin(), rawName.end());
        return found;
    }

    std::string folder_;
};

// The header shape of an ordinary font followed by a line.
const char* const kHeader = "*0,5,test\n6,2,0,0,0\n";

TEST_F(ShapeCompileTest, OrdinaryFontCompilesItsShapesIntoTheIndex) {
    // The count in each shape line is in compiled bytes, not in characters or commands. LETTER_A
    // has 7: 2, 8, the pair 1 and -2, 1, 014 and the closing 0. Parentheses, the comment and the
    // line break inside the codes add nothing.
    const std::string source = std::string("; a comment before the shapes\n") + kHeader +
                               "*65,7,LETTER_A\n"
                               "2,8,(1,-2),1,014,  ; a vector in hexadecimal\n"
                               "0\n"
                               "\n"
                               "*0102,3,HEX_NUMBERED\n"
                               "1,020,0\n";
    ASSERT_EQ(1, Compile(source));
    const std::vector<std::uint8_t> file = ReadFile("out.dff");
    ASSERT_GE(file.size(), 19u);
    EXPECT_EQ(kFontFileShape, ShapeFontKindOf(file.data(), file.size()));
    std::string name;
    std::vector<std::uint8_t> codes;
    ASSERT_TRUE(OrdinaryRecord(65, &name, &codes));
    EXPECT_EQ("LETTER_A", name);
    // A negative displacement is stored in two's complement, so -2 becomes 0xFE, and 014 is read
    // as hexadecimal 0x14, not as octal 12.
    const std::vector<std::uint8_t> expected{2, 8, 1, 0xFE, 1, 0x14, 0};
    // The record may hold more bytes than the codes, so only the first seven are compared.
    ASSERT_GE(codes.size(), expected.size());
    EXPECT_EQ(expected, std::vector<std::uint8_t>(codes.begin(), codes.begin() + 7));
    // 0x102 is 258, the highest number an ordinary font accepts.
    ASSERT_TRUE(OrdinaryRecord(0x102, &name, &codes)) << "a number after a leading 0 is hexadecimal";
    EXPECT_EQ("HEX_NUMBERED", name);
    ASSERT_TRUE(OrdinaryRecord(0, &name, &codes));
    EXPECT_EQ("test", name) << "the header shape keeps its name as written";
    // 66 lies between 65 and 258, both found above, so the range check in OrdinaryRecord cannot be
    // what refuses it.
    EXPECT_FALSE(OrdinaryRecord(66, &name, &codes));
}

TEST_F(ShapeCompileTest, LowerCaseNameIsStoredEmpty) {
    // One lower-case letter is enough to lose the name, as "Mixed" shows, while digits and
    // underscores do no harm. The shape itself is compiled either way.
    ASSERT_EQ(1, Compile(std::string(kHeader) + "*66,2,lower\n1,0\n*67,2,Mixed\n1,0\n*68,2,UPPER_1\n1,0\n"));
    // Starts non-empty so that the comparison with "" proves the name was really assigned.
    std::string name = "x";
    std::vector<std::uint8_t> codes;
    ASSERT_TRUE(OrdinaryRecord(66, &name, &codes));
    EXPECT_EQ("", name);
    ASSERT_TRUE(OrdinaryRecord(67, &name, &codes));
    EXPECT_EQ("", name);
    ASSERT_TRUE(OrdinaryRecord(68, &name, &codes));
    EXPECT_EQ("UPPER_1", name);
}

// One source per rule: the answer, and what the report must say (the line and the error's own text).
struct CompileCase {
    const char* what;
    std::string source;
    int result;
    // Each string may stand anywhere in the console text, in any order. An empty list means that
    // only the answer is checked.
    std::vector<std::string> said;
};

TEST_F(ShapeCompileTest, RulesOnNumbersCountsAndHeaderShapes) {
    const std::vector<CompileCase> cases = {
        {"258 is the last number of an ordinary font", std::string(kHeader) + "*258,2,LAST\n1,0\n", 1, {}},
        {"259 is too high (error 2)", std::string(kHeader) + "*259,2,HIGH\n1,0\n", 0, {"line 3", "259"}},
        {"a count of 2001 (error 3)", std::string(kHeader) + "*65,2001,BIG\n1,0\n", 0, {"line 3", "2001"}},
        {"a count of 0 (error 3)", std::string(kHeader) + "*65,0,NONE\n", 0, {"line 3"}},
        {"ordinary header of 3 bytes (error 3)", "*0,3,hdr\n6,2,0\n*65,2,A\n1,0\n", 0, {"line 1", " 3 "}},
        {"ordinary header of 6 bytes (error 3)", "*0,6,hdr\n6,2,0,0,0,0\n*65,2,A\n1,0\n", 0, {"line 1", " 6 "}},
        {"ordinary header of 4 bytes", "*0,4,hdr\n6,2,0,0\n*65,2,A\n1,0\n", 1, {}},
        {"big-font header of 6 bytes", "BIG FONT 129,159\n*0,6,hdr\n8,0,0,0,8,0\n*08140,2,A\n1,0\n", 1, {}},
        {"big-font header of 5 bytes (error 3)", "BIG FONT\n*0,5,hdr\n8,0,0,0,0\n*08140,2,A\n1,0\n", 0,
         {"line 2"}},
        {"a shape defined twice (error 12)", std::string(kHeader) + "*65,2,A\n1,0\n*65,2,B\n1,0\n", 0,
         {"line 5", "65"}},
        {"a line without '*' (error 1)", std::string(kHeader) + "65,2,A\n", 0, {"line 3"}},
        {"a number that is not one (error 16)", std::string(kHeader) + "*A,2,A\n1,0\n", 0, {"line 3"}},
        {"no shapes at all", "; nothing\n", 0, {}},
    };
    for (const CompileCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string said;
        EXPECT_EQ(c.result, Compile(c.source, &said));
        for (const std::string& s : c.said) EXPECT_NE(std::string::npos, said.find(s)) << said;
        // A failed compile leaves an older out.dff alone, so one from an earlier passing case is
        // removed here. When there is none, unlink just fails and that is ignored.
        if (c.result == 0) unlink(Path("out.dff").c_str());
    }
}

TEST_F(ShapeCompileTest, ByteReaderErrorsReportTheirLineAndValue) {
    const std::vector<CompileCase> cases = {
        {"a byte above 255 (error 4)", std::string(kHeader) + "*65,2,A\n300,0\n", 0, {"line 4"}},
        {"a letter among the bytes (error 5)", std::string(kHeader) + "*65,2,A\n1,x\n", 0, {"line 4"}},
        {"text after the last byte (error 6)", std::string(kHeader) + "*65,2,A\n1,0,5\n", 0, {"line 4"}},
        {"a stray closing parenthesis (error 7)", std::string(kHeader) + "*65,2,A\n1),0\n", 0, {"line 4"}},
        {"codes that end inside a command (error 8)", std::string(kHeader) + "*65,2,A\n1,8\n", 0, {"line 4"}},
        {"an open parenthesis at the end (error 8)", std::string(kHeader) + "*65,4,A\n8,(1,2,0\n", 0,
         {"line 4"}},
        {"the file ends inside the codes (error 8)", std::string(kHeader) + "*65,4,A\n1,0\n", 0, {}},
        {"a displacement of 200 (error 9)", std::string(kHeader) + "*65,4,A\n8,(200,1),0\n", 0,
         {"line 4", "200"}},
        {"a negative radius (error 10)", std::string(kHeader) + "*65,4,A\n10,(-3,012),0\n", 0, {"line 4", "-3"}},
        {"a scale change by 0 (error 11)", std::string(kHeader) + "*65,3,A\n3,0,0\n", 0, {"line 4"}},
        {"no end byte (error 13)", std::string(kHeader) + "*65,2,A\n1,020\n", 0, {"line 4"}},
        {"bytes after the end byte (error 13)", std::string(kHeader) + "*65,3,A\n0,1,0\n", 0, {"line 4"}},
        {"code 15 (error 14)", std::string(kHeader) + "*65,2,A\n15,0\n", 0, {"line 4"}},
        {"a number with too many digits (error 15)", std::string(kHeader) + "*65,2,A\n1234567,0\n", 0,
         {"line 4"}},
        {"a list ends at its (0, 0) pair", std::string(kHeader) + "*65,6,A\n9,(1,1),(0,0),0\n", 1, {}},
        {"a bulge list's end pair has no bulge", std::string(kHeader) + "*65,7,A\n13,(2,0,127),(0,0),0\n", 1,
         {}},
        {"a clockwise octant written negative", std::string(kHeader) + "*65,4,A\n10,(2,-043),0\n", 1, {}},
        {"the extended sub-shape takes six more bytes", std::string(kHeader) + "*65,9,A\n7,0,0,65,0,0,6,6,0\n",
         1, {}},
        {"a comment and spaces after the last byte", std::string(kHeader) + "*65,2,A\n1 , 0 ) ; done\n", 0,
         {"line 4"}},
    };
    for (const CompileCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string said;
        EXPECT_EQ(c.result, Compile(c.source, &said));
        for (const std::string& s : c.said) EXPECT_NE(std::string::npos, said.find(s)) << said;
        // The case where the file ends inside the codes expects no particular text, so it is left
        // out of this check as well.
        if (c.result == 0 && !c.said.empty()) {
            // The name looked for is that of the output, not of the source being read.
            EXPECT_NE(std::string::npos, said.find("out.dff")) << "the report names the file: " << said;
        }
    }
}

TEST_F(ShapeCompileTest, ExtendedFormDecodesANegativeOctantAsClockwise) {
    ASSERT_EQ(1, Compile(std::string(kHeader) + "*65,4,A\n10,(2,-043),0\n"));
    std::string name;
    std::vector<std::uint8_t> codes;
    ASSERT_TRUE(OrdinaryRecord(65, &name, &codes));
    ASSERT_GE(codes.size(), 3u);
    // The sign becomes the top bit here and not a two's complement: 0x43 with 0x80 added is 0xC3,
    // whereas -0x43 as a displacement would be stored as 0xBD. The index is 2 because code 10 and
    // the radius come first.
    EXPECT_EQ(0xC3, codes[2]) << "clockwise bit with start octant 4 and 3 octants";
}

TEST_F(ShapeCompileTest, WideAndBigSourcesMakeTheirKinds) {
    std::string said;
    // The first line selects the kind of font and is matched without regard to case, as the
    // lower-case form here and "Big Font" below show.
    ASSERT_EQ(1, Compile("wide font\n*0,5,wide\n6,2,0,1,0\n*08364,4,EURO\n7,0,65,0\n*65,2,A\n1,0\n", &said));
    EXPECT_NE(std::string::npos, said.find("out.dff")) << "the size report names the output: " << said;
    std::vector<std::uint8_t> file = ReadFile("out.dff");
    EXPECT_EQ(kFontFileGlyph, ShapeFontKindOf(file.data(), file.size()));
    PagedFile* stream = StreamOpen(Path("out.dff").c_str(), "rb");
    ASSERT_NE(nullptr, stream);
    GlyphTable table;
    // Moves the stream past the text at the head of the file; the body is loaded from the position
    // this leaves.
    ASSERT_TRUE(ShapeFontSkipText(stream));
    ASSERT_EQ(1, GlyphFontBodyLoad(&table, stream));
    StreamClose(stream);
    // The header shape counts as an entry, next to 65 and 0x8364.
    EXPECT_EQ(3, table.count);
    EXPECT_EQ(1, table.type) << "byte 4 of entry 0";
    const GlyphRecord* euro = GlyphRecordGet(&table, 0x8364);
    ASSERT_NE(nullptr, euro);
    // A glyph record keeps name and codes in one run: four letters, a NUL, then the four code
    // bytes. 0 and 65 are together the operand of code 7, so that 0 does not end the shape.
    EXPECT_EQ((std::vector<std::uint8_t>{'E', 'U', 'R', 'O', 0, 7, 0, 65, 0}), euro->bytes)
        << "code 7 of a glyph font takes two bytes";

    EXPECT_EQ(0, Compile("BIG FONT 0x81\n", &said)) << "a range list must be numbers";
    // The numbers after the mark are pairs of low and high lead bytes: 129 to 159 and 224 to 239.
    // The first byte of 0x8140 is 0x81, or 129, and so falls in the first pair. Shape 65 shows
    // that single-byte numbers may stand beside them.
    ASSERT_EQ(1, Compile("Big Font 129,159,224,239\n*0,7,big\n8,0,0,0,8,8,0\n*08140,2,A\n1,0\n*65,2,B\n1,0\n"));
    file = ReadFile("out.dff");
    EXPECT_EQ(kFontFileBig, ShapeFontKindOf(file.data(), file.size()));
    stream = StreamOpen(Path("out.dff").c_str(), "rb");
    ASSERT_NE(nullptr, stream);
    BigFontIndex index;
    ASSERT_TRUE(ShapeFontSkipText(stream));
    ASSERT_TRUE(BigFontIndexRead(stream, &index));
    ASSERT_EQ(2u, index.ranges.size());
    EXPECT_EQ(224, index.ranges[1].low);
    EXPECT_EQ(239, index.ranges[1].high);
    BigFontEntry entry;
    // The lookup reads through the stream, so it stays open until the last search. A result above
    // 0 means found, and a missing number gives one below 0.
    EXPECT_GT(BigFontIndexFind(0x8140, &entry, stream, index.indexOffset, index.slotCount), 0);
    EXPECT_EQ(4, entry.length) << "name, NUL and two code bytes";
    EXPECT_GT(BigFontIndexFind(65, &entry, stream, index.indexOffset, index.slotCount), 0);
    EXPECT_LT(BigFontIndexFind(66, &entry, stream, index.indexOffset, index.slotCount), 0);
    StreamClose(stream);
}

TEST_F(ShapeCompileTest, FailedCompileKeepsTheOlderFont) {
    // Makes the good font that both failing sources below must leave byte for byte as it was.
    ASSERT_EQ(1, Compile(std::string(kHeader) + "*65,2,A\n1,0\n"));
    const std::vector<std::uint8_t> before = ReadFile("out.dff");
    // The first source fails in its first shape after the header. The second is of another kind
    // and fails only at its second shape, after one good one, so a half-built result must not
    // reach out.dff either.
    for (const std::string& bad : {std::string(kHeader) + "*65,2,A\n1,x\n",
                                   std::string("WIDE FONT\n*65,2,A\n1,0\n*66,2,B\n15,0\n")}) {
        EXPECT_EQ(0, Compile(bad));
        EXPECT_EQ(before, ReadFile("out.dff"));
    }
    // No temporary file is left beside it.
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
        entries.push_back(entry.path().filename().string());
    // The directory is listed in no fixed order, so the names are sorted before the comparison.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ((std::vector<std::string>{"out.dff", "src.dfs"}), entries);
}

TEST_F(ShapeCompileTest, SourceWithCarriageReturnsCompiles) {
    // The carriage return comes after the name and after the last byte. It must not count as text
    // after the last byte, which is otherwise an error.
    ASSERT_EQ(1, Compile("*0,5,crlf\r\n6,2,0,0,0\r\n*65,2,A\r\n1,0\r\n"));
}

TEST_F(ShapeCompileTest, FindsTheSourceAndWritesBesideIt) {
    // "abc" and five underscores make the 8 characters. The compiled font takes the filled name
    // too, not the short one that was asked for.
    WriteFile("abc_____.dfs", std::string(kHeader) + "*65,2,A\n1,0\n");
    ConsoleCapture capture;
    EXPECT_EQ(1, ShapeFileCompile(Path("abc").c_str())) << "a short base name is filled to 8 characters";
    EXPECT_TRUE(Exists("abc_____.dff"));
    WriteFile("named.dfs", std::string(kHeader) + "*65,2,A\n1,0\n");
    // Only the source exists at this point, so loading the font has to compile it first. The name
    // is found as it stands, without being filled to 8 characters.
    EXPECT_EQ(1, ShapeFontLoad(Path("named").c_str()));
    EXPECT_TRUE(Exists("named.dff"));
    EXPECT_EQ(0, ShapeFileCompile(Path("missing").c_str()));
    EXPECT_EQ(0, ShapeFileCompile(""));
}

TEST_F(ShapeCompileTest, OutlineMarkGoesToTheOutlineConverter) {
    // "%!" within the first 16 bytes, even in a file of the source extension.
    WriteFile("outline.dfs", "   %!PS-AdobeFont-1.0: Test\n*65,2,A\n1,0\n");
    ConsoleCapture capture;
    // The mark starts at byte 3, so the shape lines after it are not tried as a source. The
    // converter cannot use this text as a font, hence the answer 0 and no output.
    EXPECT_EQ(0, ShapeFileCompile(Path("outline").c_str()));
    EXPECT_NE(std::string::npos, capture.Text().find("Outline")) << capture.Text();
    EXPECT_FALSE(Exists("outline.dff"));
    // Past the first 16 bytes it is an ordinary source.
    WriteFile("late.dfs", std::string("; seventeen bytes %!\n") + kHeader + "*65,2,A\n1,0\n");
    EXPECT_EQ(1, ShapeFileCompile(Path("late").c_str()));
}

// A small Type 1 font of our writer: a triangle "A" and a curved "B".
std::string SmallType1Font(bool binary) {
    Type1FontSpec spec;
    // Items of 1000 and more are charstring operators with 1000 added, and smaller ones are
    // operands, which come before their operator. So 0, 600, 1013 is sidebearing 0 and width 600
    // for operator 13, hsbw.
    auto cs = [](std::initializer_list<int> items) {
        std::vector<std::uint8_t> out;
        for (const int v : items) {
            if (v >= 1000) Type1CharStringOp(out, v - 1000);
            else Type1CharStringNumber(out, v);
        }
        return out;
    };
    // "A" starts at (20, 0), goes to (580, 700) and returns to (20, 0) with its second line, so
    // closing the path adds no further side. "B" is a single curve from the origin, closed by a
    // straight line.
    spec.glyphs = {{".notdef", cs({0, 500, 1013, 1014})},
                   {"A", cs({20, 600, 1013, 0, 1004, 560, 700, 1005, -560, -700, 1005, 1009, 1014})},
                   {"B", cs({0, 600, 1013, 0, 1004, 0, 300, 500, 300, 500, 0, 1008, 1009, 1014})}};
    spec.binaryLayout = binary;
    const auto bytes = Type1FontWrite(spec);
    return {bytes.begin(), bytes.end()};
}

TEST_F(ShapeCompileTest, Type1FontsConvertIntoShapeFonts) {
    // Both layouts must give the same shapes, so the expected codes below are shared by the two
    // passes.
    for (const bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "segments" : "text");
        const std::string file = binary ? "t1font.pfb" : "t1font.pfa";
        WriteFile(file, SmallType1Font(binary));
        ConsoleCapture capture;
        ASSERT_EQ(1, ShapeFileCompile(Path("t1font").c_str())) << capture.Text();
        ASSERT_TRUE(Exists("t1font.dff"));
        // OrdinaryRecord reads only out.dff, so the result, which is named after the font, is
        // moved there.
        ASSERT_EQ(0, std::rename(Path("t1font.dff").c_str(), Path("out.dff").c_str()));
        std::string name;
        std::vector<std::uint8_t> codes;
        ASSERT_TRUE(OrdinaryRecord(0, &name, &codes));
        EXPECT_EQ("Drafter Test", name);
        // At 128 units per em: pen up to (3, 0), pen down, one list around the triangle, pen up to the advance.
        ASSERT_TRUE(OrdinaryRecord('A', &name, &codes));
        // The em is 1000 units, so the scale is 0.128. Points are rounded first and then
        // subtracted: (20, 0) gives (3, 0) and (580, 700) gives (74, 90), a step of 71, where
        // rounding 560 x 0.128 = 71.68 by itself would give 72. 185 and 166 are -71 and -90. The
        // advance of 600 gives 77, which is 74 to the right of the start.
        const std::vector<std::uint8_t> triangle{2, 8, 3, 0, 1, 9, 71, 90, 185, 166, 0, 0, 2, 8, 74, 0, 0};
        ASSERT_GE(codes.size(), triangle.size());
        EXPECT_EQ(triangle, std::vector<std::uint8_t>(codes.begin(), codes.begin() + 17));
        // No sidebearing: pen up without a move, pen down, the flattened curve in one list.
        ASSERT_TRUE(OrdinaryRecord('B', &name, &codes));
        ASSERT_GT(codes.size(), 14u);
        EXPECT_EQ((std::vector<std::uint8_t>{2, 1, 9}), std::vector<std::uint8_t>(codes.begin(), codes.begin() + 3));
        EXPECT_FALSE(OrdinaryRecord('C', &name, &codes));
        // Removes the result so that the next pass cannot read a stale one, and the font below so
        // that the base name "t1font" matches just one file.
        std::remove(Path("out.dff").c_str());
        std::remove(Path(file).c_str());
    }
    // A damaged font converts to nothing, with the message.
    WriteFile("bad.pfa", SmallType1Font(false).substr(0, 900));
    ConsoleCapture capture;
    EXPECT_EQ(0, ShapeFileCompile(Path("bad").c_str()));
    EXPECT_NE(std::string::npos, capture.Text().find("Outline font")) << capture.Text();
    EXPECT_FALSE(Exists("bad.dff"));
}

TEST_F(ShapeCompileTest, Type1GlyphsTakeTheCodePagesCodesOrThoseOfTheFontsOwnEncoding) {
    // Builds the same small outline for every glyph, with only the advance differing. The test
    // looks at which codes exist, not at the shapes.
    auto bar = [](int width) {
        std::vector<std::uint8_t> out;
        for (const int v : {0, width}) Type1CharStringNumber(out, v);
        Type1CharStringOp(out, 13);  // hsbw
        for (const int v : {0, 0}) Type1CharStringNumber(out, v);
        Type1CharStringOp(out, 21);  // rmoveto
        for (const int v : {50, 600}) Type1CharStringNumber(out, v);
        Type1CharStringOp(out, 5);  // rlineto
        for (const int v : {50, -600}) Type1CharStringNumber(out, v);
        Type1CharStringOp(out, 5);  // rlineto
        Type1CharStringOp(out, 9);  // closepath
        Type1CharStringOp(out, 14);  // endchar
        return out;
    };
    struct Case {
        const char* what;
        std::vector<std::pair<int, std::string>> encoding;
        std::vector<int> present;
        std::vector<int> absent;
    };
    // The standard encoding puts quoteright at 0x27, where the code page has the straight quote, and has no
    // code for adieresis; a font with an encoding of its own keeps its codes.
    const std::vector<Case> cases = {
        {"standard", {}, {0xE4}, {0x27, 'A', 200}},
        {"own", {{0x27, "quoteright"}, {200, "adieresis"}}, {0x27, 200}, {0xE4, 'A'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Type1FontSpec spec;
        spec.glyphs = {{".notdef", bar(500)}, {"quoteright", bar(300)}, {"adieresis", bar(550)}};
        // An empty list makes the font use the standard encoding. With a list of its own, its
        // codes win even where the code page has a place for the glyph: adieresis is then at 200
        // and not also at 0xE4.
        spec.encoding = c.encoding;
        const auto bytes = Type1FontWrite(spec);
        WriteFile("font.pfa", std::string(bytes.begin(), bytes.end()));
        PagedFile* stream = StreamOpen(Path("font.pfa").c_str(), "rb");
        ASSERT_NE(nullptr, stream);
        ConsoleCapture capture;
        // Calls the converter directly, without the search for a source file. A null name and 0
        // make it write an ordinary font to the given path. The stream remains the caller's to
        // close.
        ASSERT_EQ(1, OutlineFontConvert(stream, Path("out.dff").c_str(), nullptr, 0)) << capture.Text();
        StreamClose(stream);
        std::string name;
        std::vector<std::uint8_t> codes;
        for (const int code : c.present) EXPECT_TRUE(OrdinaryRecord(code, &name, &codes)) << code;
        for (const int code : c.absent) EXPECT_FALSE(OrdinaryRecord(code, &name, &codes)) << code;
    }
}

TEST_F(ShapeCompileTest, PackagedType1FontConvertsToAFileAndABigFontInMemory) {
    const char* path = "/usr/share/fonts/X11/Type1/NimbusSans-Regular.pfb";
    PagedFile* stream = StreamOpen(path, "rb");
    // The font belongs to a system package, so a machine without it skips the test and does not
    // fail it.
    if (!stream) GTEST_SKIP() << "fonts-urw-base35 is not installed";
    ConsoleCapture capture;
    EXPECT_EQ(1, OutlineFontConvert(stream, Path("out.dff").c_str(), nullptr, 0)) << capture.Text();
    StreamClose(stream);
    std::string name;
    std::vector<std::uint8_t> codes;
    // "o": two contours, two displacement lists.
    ASSERT_TRUE(OrdinaryRecord('o', &name, &codes));
    // Walk the codes the converter writes: pen up/down, displacements, lists up to (0, 0), the end.
    int lists = 0;
    // A zero ends the walk only where a code is expected. Zeros among operands are stepped over,
    // so each code must advance i by exactly the bytes it owns.
    for (std::size_t i = 0; i < codes.size() && codes[i] != 0;) {
        const int code = codes[i++];
        if (code == 8) {
            i += 2;
        } else if (code == 9) {
            // The list ends at the pair with both bytes zero; a pair such as 74, 0 is an ordinary
            // horizontal step. The addition after the loop steps over the end pair.
            ++lists;
            while (i + 1 < codes.size() && (codes[i] || codes[i + 1])) i += 2;
            i += 2;
        } else {
            // For an unknown code the number of operand bytes is not known either, so the walk
            // stops here and does not go on out of step.
            ASSERT_TRUE(code == 1 || code == 2) << code;
        }
    }
    EXPECT_EQ(2, lists);
    EXPECT_TRUE(OrdinaryRecord('A', &name, &codes));
    EXPECT_TRUE(OrdinaryRecord(251, &name, &codes));  // ucircumflex, 0xFB of the code page
    EXPECT_TRUE(OrdinaryRecord(0xE4, &name, &codes)) << "adieresis: no code of the standard encoding";

    stream = StreamOpen(path, "rb");
    ASSERT_NE(nullptr, stream);
    // With a name and 1 the result is a big font kept in memory under that name, and
    // OutlineFontConverted looks it up.
    EXPECT_EQ(1, OutlineFontConvert(stream, path, "nimbus", 1));
    StreamClose(stream);
    const auto* image = OutlineFontConverted("nimbus");
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(kFontFileBig, ShapeFontKindOf(image->data(), image->size()));
    // image came from this entry, so it must not be used after the drop.
    OutlineFontConvertedDrop("nimbus");
    EXPECT_EQ(nullptr, OutlineFontConverted("nimbus"));
}

TEST_F(ShapeCompileTest, ProgramFontsCompile) {
    for (const char* name : {"plain.dfs", "plainbig.dfs"}) {
        SCOPED_TRACE(name);
        ConsoleCapture capture;
        // DRAFTER_SOURCE_DIR has to be defined by the build as a string. The output goes to the
        // test's folder, so the source tree is only read.
        const std::string source = std::string(DRAFTER_SOURCE_DIR) + "/data/fonts/" + name;
        EXPECT_EQ(1, ShapeFileCompileTo(source.c_str(), Path("out.dff").c_str())) << capture.Text();
    }
}

}  // namespace
}  // namespace drafter
