// Symbol names and code pages: the name rule, the fit in the code pages, the conversions and the rewrite of
// the three special symbols, over the message file's code pages.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <stdlib.h>
#include <unistd.h>

#include "commands/common/symbol_names.h"
#include "database/core/fixed_names.h"
#include "foundation/char_class.h"
#include "foundation/code_page.h"
#include "foundation/message_file.h"
#include "foundation/stream.h"

namespace drafter {
namespace {

// Index 1 is the current code page (the filers answer 0 without a drawing: taken as 1); 6 a double-byte
// page that writes a CJK character in two bytes.
const char* NameOf(int index) {
    // Slot 0 stays null and the return checks the range first, so index 0, negative values and
    // anything above 6 give a null name instead of reading past the table. The order matters: the
    // tests below rely on 1 being the single-byte page and 6 being CP936.
    static const char* const kNames[] = {nullptr, "ISO8859-1", "CP932", "CP950", "CP949", "CP1361", "CP936"};
    return index >= 1 && index <= 6 ? kNames[index] : nullptr;
}

std::string Repeat(const std::string& piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

class SymbolNamesTest : public testing::Test {
protected:
    // The message table has to be open before any test converts text, because the code pages come
    // from it. Pages left loaded by an earlier test are dropped before the name hook is set, so
    // later lookups go through NameOf.
    void SetUp() override {
        ASSERT_GE(MsgTableOpen(MsgTableDefaultPath(), nullptr), 0);
        CodePageUnloadAll();
        CodePageSetNameOf(NameOf);
    }
    // Runs even when SetUp stops at its assertion. The character classes are reset because the
    // lead-byte test marks 0x81 in a table that outlives the fixture.
    void TearDown() override {
        CodePageUnloadAll();
        CodePageSetNameOf(nullptr);
        CharClassResetDefault();
        MsgTableClose(0);
    }
};

TEST_F(SymbolNamesTest, NamesFollowTheRule) {
    // Length is judged on the converted text, not on the characters typed. Thirty letters and
    // \U+00C9 are 37 characters in the source but count as 31, the longest valid name. Fifteen
    // \U+4E2D take 30 bytes in a double-byte page and pass; sixteen take 32 and fail. In \M+10041B
    // the escape ends after 0041, the letter A, and B is an ordinary letter. \U+007C is a bar, so
    // it is refused at the end of a name even with the flag set.
    struct Case {
        const char* what;
        std::string name;
        int allowBar;
        int valid;
    } cases[] = {
        {"letters, digits and the three signs", "Wall_2-$x", 0, 1},
        {"empty", "", 0, 0},
        {"a blank", "A B", 0, 0},
        {"a full stop", "A.B", 1, 0},
        {"bar without the flag", "A|B", 0, 0},
        {"bar with the flag", "A|B", 1, 1},
        {"leading bar", "|AB", 1, 0},
        {"trailing bar", "AB|", 1, 0},
        {"trailing bar as an escape", "AB\\U+007C", 1, 0},
        {"31 letters", Repeat("A", 31), 0, 1},
        {"32 letters", Repeat("A", 32), 0, 0},
        {"a letter escape counts by its converted form", Repeat("A", 30) + "\\U+00C9", 0, 1},
        {"... and makes the 32nd character", Repeat("A", 31) + "\\U+00C9", 0, 0},
        {"an escape of a sign", "A\\U+00B0", 0, 0},
        {"an escape cut short", "AB\\U+00C", 0, 0},
        {"a code-page escape cut short", "AB\\M+182A", 0, 0},
        {"a code-page escape of a pair", "A\\M+182A0", 0, 1},
        {"a code-page escape of an ASCII letter", "\\M+10041B", 0, 1},
        {"a code-page escape of a byte above 127", "A\\M+100E9", 0, 0},
        {"too long here, short enough in another page", Repeat("\\U+4E2D", 15), 0, 1},
        {"too long in every page", Repeat("\\U+4E2D", 16), 0, 0},
        {"a backslash alone", "A\\B", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SymbolNameIsValid(c.name.c_str(), c.allowBar), c.valid);
    }
    // A null name is answered as invalid, even with the bar allowed.
    EXPECT_EQ(SymbolNameIsValid(nullptr, 1), 0);
}

TEST_F(SymbolNamesTest, FixedNamesOfTheProgramStayValid) {
    // The bar flag is clear here, so none of these names may contain a bar.
    for (const char* name : {kLinetypeByLayerName, kLinetypeByBlockName, kLinetypeContinuousName,
                             kUcsWorldName, kLayerDimPointsName, kExtDataViewportAppName, kLayerBaseName}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(SymbolNameIsValid(name, 0), 1);
    }
}

TEST_F(SymbolNamesTest, LeadBytesCountUnlessTheCodePageIsNumbered13807) {
    ASSERT_EQ(CodePageSetKind(kCodePageKindDoubleByte), kCodePageKindDoubleByte);
    ASSERT_EQ(CharClassSet(0x81, kCharLeadByte, 0x81, 0x81), 0);
    ASSERT_EQ(CodePageSetIdentity("TEST", "ja"), 0);
    // The literal is split because B is a hex digit and would otherwise be read as part of the
    // \x40 escape. With 0x81 as a lead byte, it and 0x40 are taken as one pair, and 0x40 is not
    // judged as a separate @ sign.
    EXPECT_EQ(SymbolNameIsValid("A\x81\x40"
                                "B",
                                0),
              1);
    // Only the language changes; the kind and the lead-byte mark stay set. The identity alone
    // changes the page number, and the same four bytes are then refused.
    ASSERT_EQ(CodePageSetIdentity("TEST", "ko"), 0);
    ASSERT_EQ(CodePageNumber(), kCodePageNumberNoLeadBytes);
    EXPECT_EQ(SymbolNameIsValid("A\x81\x40"
                                "B",
                                0),
              0);
}

TEST_F(SymbolNamesTest, TruncationKeepsWhatFitsTheField) {
    char out[kSymbolNameWidth];
    const std::string forty = Repeat("B", 40);
    EXPECT_EQ(std::string(NameTruncateToFit(out, forty.c_str(), kSymbolNameWidth)), Repeat("B", 31));
    // Escapes that the current page cannot shorten are cut until the rest fits.
    const std::string wide = Repeat("\\U+4E2D", 20);
    // The input is 140 characters as written, and would still need 40 bytes at two per character,
    // so it has to be cut. The checks ask only that the result fits and is shorter, not where the
    // cut falls.
    NameTruncateToFit(out, wide.c_str(), kSymbolNameWidth);
    EXPECT_EQ(NameFitsLength(kSymbolNameWidth, out), 1);
    EXPECT_LT(std::string(out).size(), wide.size());
    // A field sets aside eight bytes per character and one for the end of the text: (9 - 1) / 8 =
    // 1.
    EXPECT_EQ(NameFitsLength(9, "ABCD"), 0) << "width 9 holds one character";
    EXPECT_EQ(NameFitsLength(9, "A"), 1);
}

TEST_F(SymbolNamesTest, TextsConvertBetweenCodePagesInPlace) {
    char text[64] = "x\\U+4E2Dy";
    // The first argument is the page to convert to, the last the page the text is in.
    ConvertTextInPlace(6, 0, text, 1);
    EXPECT_STREQ(text, "x\xD6\xD0y");
    // Page 1 has no such character, so the pair goes back to its escape and the text grows from 4
    // to 9 bytes. An in-place caller must leave room for that.
    ConvertTextInPlace(1, 0, text, 6);
    EXPECT_STREQ(text, "x\\U+4E2Dy");
    // The same page without escapes: the text itself comes back.
    int length = 0;
    const char* plain = "plain";
    // This compares addresses, not contents: with nothing to convert, the caller gets its own
    // pointer back and no copy.
    EXPECT_EQ(TextCodePageConvertText(1, &length, 1, plain), plain);
    EXPECT_EQ(length, 5);
    // The same page with an escape it can express: expanded.
    char latin[16] = "\\U+00E9";
    ConvertTextInPlace(1, 0, latin, 1);
    EXPECT_STREQ(latin, "\xE9");
}

TEST_F(SymbolNamesTest, SpecialSymbolsBecomeTheirTextCodes) {
    struct Case {
        const char* in;
        const char* out;
        int replaced;
    } cases[] = {
        {"30\xB0", "30%%d", 1},
        {"\\U+00B1"
         "0.5",
         "%%p0.5", 1},
        {"\\U+2205"
         "12",
         "%%c12", 1},
        {"\\U+00C9t\xE9", "\\U+00C9t\xE9", 0},
        {"", "", 0},
    };
    // The raw byte 0xB0 counts as the degree sign because page 1 is current. Accented letters, raw
    // or escaped, pass through unchanged with the answer 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        char out[64];
        EXPECT_EQ(TextSpecialCharsToCodes(out, c.in), c.replaced);
        EXPECT_STREQ(out, c.out);
    }
}

// A name field of width 17 holds (17 - 1) / 8 = 2 characters: the plain reader takes 3 bytes, the reader with
// a code page 1 byte and 2; both end the text after 2 and answer the bytes read, 0 when the file ends first
// or the check refuses the text.
TEST_F(SymbolNamesTest, NameFieldReadersTakeTheFieldsWidthAndCheckIt) {
    // A writable array, because mkstemp puts the real name in place of the X characters. Only the
    // name is needed, so the descriptor is closed at once.
    char pattern[] = "/tmp/name_fields_XXXXXX";
    const int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    close(fd);
    struct Case {
        const char* what;
        // Texts with a zero byte are built with an explicit length, since the plain constructor
        // would stop at the zero and leave the file a byte short.
        std::string bytes;
        bool withPage, crc;
        int answer;
        const char* text;
        int page;
    } cases[] = {
        {"plain", std::string("AB\0", 3), false, false, 3, "AB", 0},
        {"plain, the third byte dropped", "ABC", false, true, 3, "AB", 0},
        {"with a code page", std::string("\x06XY", 3), true, false, 2, "XY", 6},
        {"short", "A", false, false, 0, nullptr, 0},
        {"refused by the check", std::string("A.\0", 3), false, false, 0, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before StreamOpen reads it. Opening it also discards the bytes of the previous
        // case.
        std::ofstream(pattern, std::ios::binary) << c.bytes;
        PagedFile* stream = StreamOpen(pattern, "rb");
        ASSERT_NE(stream, nullptr);
        // Static so that the check below can write to it without capturing anything. It is
        // initialised only once, hence the separate reset for each case.
        static int seenPage = -1;
        seenPage = -1;
        std::uint16_t crc = 0;
        NameFieldSource source;
        source.stream = stream;
        source.crc = &crc;
        source.check = [](const char* text, int page) {
            seenPage = page;
            return SymbolNameIsValid(text, 1);
        };
        char out[17] = {};
        const int got = c.withPage
                            ? (c.crc ? NameFieldReadWithCodePageCrc(&source, out, 17)
                                     : NameFieldReadWithCodePage(&source, out, 17))
                            : (c.crc ? NameFieldReadCrc(&source, out, 17) : NameFieldRead(&source, out, 17));
        EXPECT_EQ(got, c.answer);
        // A null text marks the cases that answer 0; what the buffer holds then is not checked.
        if (c.text) {
            EXPECT_STREQ(out, c.text);
            EXPECT_EQ(seenPage, c.page);
        }
        // The register starts at 0 for each case, so a nonzero value shows that bytes went through
        // it.
        EXPECT_EQ(crc != 0, c.crc && c.answer > 0)
            << "only the Crc forms pass their bytes through the register";
        StreamClose(stream);
    }
    unlink(pattern);
}

}  // namespace
}  // namespace drafter
