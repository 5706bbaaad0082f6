#include "foundation/char_class.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

namespace drafter {
namespace {

// Every test starts and ends with the built-in default table and identity.
class CharClassTest : public testing::Test {
protected:
    void SetUp() override { CharClassResetDefault(); }
    void TearDown() override { CharClassResetDefault(); }
};

// A small double-byte code page: 0x81 to 0x9F are lead bytes whose pairs are checked, 0xE0 is a lead byte
// without the check, and 0x40 to 0x7E and 0x80 to 0xFC are valid trail bytes (so a lead byte value can
// also be a trail, as in real double-byte code pages).
class CharClassDbcsTest : public CharClassTest {
protected:
    static constexpr char kLead = '\x81';
    void SetUp() override {
        CharClassTest::SetUp();
        for (int c = 0; c < 256; ++c) {
            const CharClassEntry e = CharClassTable()[c];
            unsigned flags = e.flags;
            if (c >= 0x81 && c <= 0x9F) flags |= kCharLeadByte | kCharLeadChecked;
            if (c == 0xE0) flags |= kCharLeadByte;
            if ((c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC)) flags |= kCharTrailByte;
            ASSERT_EQ(CharClassSet(c, flags, e.other_case, e.weight), 0);
        }
        ASSERT_EQ(CodePageSetKind(kCodePageKindDoubleByte), kCodePageKindDoubleByte);
    }
};

TEST_F(CharClassTest, DefaultTableGivesTheAsciiAnswers) {
    for (int c = 0; c < 128; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(CharIsLetter(c) != 0, std::isalpha(c) != 0);
        EXPECT_EQ(CharIsLower(c) != 0, std::islower(c) != 0);
        EXPECT_EQ(CharIsDigit(c) != 0, std::isdigit(c) != 0);
        EXPECT_EQ(CharIsSpace(c) != 0, std::isspace(c) != 0);
        EXPECT_EQ(CharIsGraph(c) != 0, std::isgraph(c) != 0);
        EXPECT_EQ(CharIsPrint(c) != 0, std::isprint(c) != 0);
        EXPECT_EQ(CharIsControl(c) != 0, std::iscntrl(c) != 0);
        EXPECT_EQ(CharIsHexDigit(c) != 0, std::isxdigit(c) != 0);
        EXPECT_EQ(CharToUpper(c), std::toupper(c));
        EXPECT_EQ(CharToLower(c), std::tolower(c));
        EXPECT_EQ(CharIsWildcard(c) != 0, c == '*' || c == '?');
        EXPECT_EQ(CharIsLeadByte(c), 0u);
    }
    for (int c = 128; c < 256; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(CharClassTable()[c].flags, 0);
        EXPECT_EQ(CharToUpper(c), c);
        EXPECT_EQ(CharToLower(c), c);
    }
    EXPECT_EQ(CodePageKind(), 1);
    EXPECT_EQ(CodePageNumber(), 0);
}

TEST_F(CharClassTest, TestsReturnTheMaskedFlags) {
    ASSERT_EQ(CharClassSet(0xA0, 0xFFFF, 0xA0, 0), 0);
    ASSERT_EQ(CodePageSetKind(kCodePageKindDoubleByte), kCodePageKindDoubleByte);
    const struct {
        const char* name;
        unsigned (*test)(int);
        unsigned mask;
    } cases[] = {
        {"Letter", CharIsLetter, 0x03},      {"Lower", CharIsLower, 0x02},
        {"Digit", CharIsDigit, 0x04},        {"Space", CharIsSpace, 0x08},
        {"Graph", CharIsGraph, 0x17},        {"Print", CharIsPrint, 0x97},
        {"Control", CharIsControl, 0x20},    {"HexDigit", CharIsHexDigit, 0x44},
        {"LeadByte", CharIsLeadByte, 0x100}, {"Wildcard", CharIsWildcard, 0x800},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(k.test(0xA0), k.mask);
        // Only the low 8 bits select the entry: a sign-extended char and a value above 255 reach it too.
        EXPECT_EQ(k.test(static_cast<char>(0xA0)), k.mask);
        EXPECT_EQ(k.test(0x3A0), k.mask);
    }
    // Each single flag answers only the tests whose mask holds it.
    for (unsigned bit = 1; bit <= 0x800; bit <<= 1) {
        ASSERT_EQ(CharClassSet(0xA1, bit, 0xA1, 0), 0);
        for (const auto& k : cases) {
            SCOPED_TRACE(testing::Message() << k.name << " bit " << bit);
            EXPECT_EQ(k.test(0xA1), k.mask & bit);
        }
    }
}

TEST_F(CharClassTest, CaseConversionFollowsItsOwnFlag) {
    // 0xE9 is a lower-case letter with the upper form 0xC9; 0xC9 is marked upper-case; 0xD0 carries an
    // other-case character but neither case flag; 0xD1 has flag 1 only, 0xD2 flag 2 only.
    ASSERT_EQ(CharClassSet(0xE9, kCharLower, 0xC9, 0x45), 0);
    ASSERT_EQ(CharClassSet(0xC9, kCharUpper, 0xE9, 0x45), 0);
    ASSERT_EQ(CharClassSet(0xD0, 0, 0xF0, 0), 0);
    ASSERT_EQ(CharClassSet(0xD1, kCharUpper, 0xF1, 0), 0);
    ASSERT_EQ(CharClassSet(0xD2, kCharLower, 0xF2, 0), 0);
    const struct {
        int c, upper, lower;
    } cases[] = {
        {0xE9, 0xC9, 0xE9}, {0xC9, 0xC9, 0xE9}, {0xD0, 0xD0, 0xD0}, {0xD1, 0xD1, 0xF1}, {0xD2, 0xF2, 0xD2},
        {'q', 'Q', 'q'},    {'Q', 'Q', 'q'},    {'5', '5', '5'},    {0xFF, 0xFF, 0xFF},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.c);
        EXPECT_EQ(CharToUpper(k.c), k.upper);
        EXPECT_EQ(CharToLower(k.c), k.lower);
    }
    // A character without the flag comes back exactly as given, whatever its high bits.
    EXPECT_EQ(CharToUpper(0x1D0), 0x1D0);
    EXPECT_EQ(CharToUpper(-1), -1);
}

TEST_F(CharClassTest, SetStoresAnEntryAndRefusesOutOfRange) {
    ASSERT_EQ(CharClassSet(0x41, 0x1FFFF, 0x361, 0x1C2), 0);
    EXPECT_EQ(CharClassTable()[0x41].flags, 0xFFFF);
    EXPECT_EQ(CharClassTable()[0x41].other_case, 0x61);
    EXPECT_EQ(CharClassTable()[0x41].weight, 0xC2);  // the weight comes from a byte

    const CharClassEntry before0 = CharClassTable()[0];
    const CharClassEntry before255 = CharClassTable()[255];
    EXPECT_EQ(CharClassSet(-1, 0xFFFF, 1, 1), -1);
    EXPECT_EQ(CharClassSet(256, 0xFFFF, 1, 1), -1);
    EXPECT_EQ(CharClassTable()[0].flags, before0.flags);
    EXPECT_EQ(CharClassTable()[255].flags, before255.flags);
    EXPECT_EQ(CharClassTable()[255].weight, before255.weight);
}

TEST_F(CharClassTest, ResetRestoresTheDefault) {
    ASSERT_EQ(CharClassSet('a', 0, 'a', 200), 0);
    ASSERT_EQ(CodePageSetKind(3), 3);
    ASSERT_EQ(CodePageSetIdentity("name", "AB"), 0);
    CharClassResetDefault();
    EXPECT_EQ(CharToUpper('a'), 'A');
    EXPECT_EQ(StrEqualNoCase("a", "A"), 0);
    EXPECT_EQ(CodePageKind(), 1);
    EXPECT_STREQ(CodePageName(), "");
    EXPECT_STREQ(CodePageSubName(), "");
    EXPECT_EQ(CodePageNumber(), 0);
}

TEST_F(CharClassTest, CodePageKindAcceptsOneToThree) {
    const struct {
        int kind, result, kind_after;
    } cases[] = {
        {2, 2, 2}, {0, -1, 2}, {4, -1, 2}, {-1, -1, 2}, {3, 3, 3}, {1, 1, 1}, {0, -1, 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.kind);
        EXPECT_EQ(CodePageSetKind(k.kind), k.result);
        EXPECT_EQ(CodePageKind(), k.kind_after);
    }
}

TEST_F(CharClassTest, IdentitySetsNameSubNameAndNumber) {
    const std::string name20(20, 'n');
    const struct {
        const char* name;
        const char* sub_name;
        int number;
    } accepted[] = {
        {"ansi", "AB", 'A' * 128 + 'B'},
        {name20.c_str(), "12345678", '1' * 128 + '2'},
        {"one", "Z", 'Z' * 128},
        {"", "", 0},
        {"high", "\xE4\xF6", 0xE4 * 128 + 0xF6},  // characters count as unsigned bytes
    };
    for (const auto& k : accepted) {
        SCOPED_TRACE(k.sub_name);
        EXPECT_EQ(CodePageSetIdentity(k.name, k.sub_name), 0);
        EXPECT_STREQ(CodePageName(), k.name);
        EXPECT_STREQ(CodePageSubName(), k.sub_name);
        EXPECT_EQ(CodePageNumber(), k.number);
    }

    ASSERT_EQ(CodePageSetIdentity("kept", "KP"), 0);
    const std::string name21(21, 'n');
    const struct {
        const char* name;
        const char* sub_name;
    } refused[] = {{name21.c_str(), "AB"}, {"ok", "123456789"}, {nullptr, "AB"}, {"ok", nullptr}};
    for (const auto& k : refused) {
        EXPECT_EQ(CodePageSetIdentity(k.name, k.sub_name), -1);
        EXPECT_STREQ(CodePageName(), "kept");
        EXPECT_STREQ(CodePageSubName(), "KP");
        EXPECT_EQ(CodePageNumber(), 'K' * 128 + 'P');
    }
}

TEST_F(CharClassTest, AsciiHelpersUseCodeRangesNotTheTable) {
    // Take the table's letter flag away from 'A' and give one to 0xC0: the ASCII helpers do not notice.
    ASSERT_EQ(CharClassSet('A', 0, 'A', 'A'), 0);
    ASSERT_EQ(CharClassSet(0xC0, kCharUpper, 0xE0, 0xC0), 0);
    const struct {
        int c, strip, ascii, alnum;
    } cases[] = {
        {'A', 'A', 1, 1},  {'z', 'z', 1, 1},       {'0', '0', 1, 1}, {'9', '9', 1, 1},   {'@', '@', 1, 0},
        {'[', '[', 1, 0},  {'`', '`', 1, 0},       {'{', '{', 1, 0}, {'/', '/', 1, 0},   {':', ':', 1, 0},
        {0, 0, 1, 0},      {0x7F, 0x7F, 1, 0},     {0x80, 0, 0, 0},  {0xC0, 0x40, 0, 0}, {0xC1, 0x41, 0, 0},
        {-63, 0x41, 0, 0}, {'A' + 256, 'A', 0, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.c);
        EXPECT_EQ(CharStripHighBit(k.c), k.strip);
        EXPECT_EQ(CharIsAscii(k.c), k.ascii);
        EXPECT_EQ(CharIsAsciiAlnum(k.c), k.alnum);
    }
}

TEST_F(CharClassDbcsTest, DbcsKindAndLeadKind) {
    const struct {
        unsigned v;
        int kind, lead_kind;
    } cases[] = {
        {0x81, 1, 1},                     // a lead byte alone starts a double-byte character
        {0xE0, 1, 1},                     // unchecked lead byte alone
        {0x41, 0, 0},                     // single-byte character
        {0x8141, 3, 2},                   // checked lead, valid trail
        {0x8120, 2, 2},                   // checked lead, invalid trail: still a lead byte
        {0xE041, 2, 2},                   // unchecked lead: the trail is not looked at
        {0x4181, 0, 1},                   // high byte not a lead, low byte is: only the lead kind sees it
        {0x4141, 0, 0},                   // two single-byte characters
        {0x0000, 0, 0}, {0x18141, 3, 2},  // bits above 16 are ignored
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << k.v);
        EXPECT_EQ(CharDbcsKind(k.v), k.kind);
        EXPECT_EQ(CharDbcsLeadKind(k.v), k.lead_kind);
    }
    EXPECT_EQ(CharIsLeadByte(kLead), kCharLeadByte);

    // The same table under any other kind: every double-byte test answers 0.
    for (int kind : {1, 3}) {
        ASSERT_EQ(CodePageSetKind(kind), kind);
        for (const auto& k : cases) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " value " << std::hex << k.v);
            EXPECT_EQ(CharDbcsKind(k.v), 0);
            EXPECT_EQ(CharDbcsLeadKind(k.v), 0);
            EXPECT_EQ(CharIsLeadByte(static_cast<int>(k.v)), 0u);
        }
        EXPECT_EQ(IsDbcsTrailAtEnd("\x81"
                                   "a",
                                   "\x81"
                                   "a" +
                                       2),
                  0);
    }
}

TEST_F(CharClassDbcsTest, UpperInPlaceLeavesDoubleByteCharactersAlone) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"abc xyz_1", "ABC XYZ_1"},
        {"\x81"
         "ab",
         "\x81"
         "aB"},  // the trail 'a' belongs to the lead byte
        {"a\x81\x81"
         "b",
         "A\x81\x81"
         "B"},  // a lead byte value as a trail is skipped with its lead
        {"\xE0"
         "z\xE0"
         "zz",
         "\xE0"
         "z\xE0"
         "zZ"},
        {"ab\x81", "AB\x81"},  // a lead byte right before the NUL: no read past the end
        {"", ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.out);
        // An exact-size heap copy, so that the sanitizer sees any step past the NUL.
        const std::size_t n = std::strlen(k.in) + 1;
        char* text = new char[n];
        std::memcpy(text, k.in, n);
        EXPECT_EQ(StrUpperInPlace(text), text);
        EXPECT_STREQ(text, k.out);
        delete[] text;
    }
    // Under a single-byte kind the same bytes are plain characters.
    ASSERT_EQ(CodePageSetKind(1), 1);
    char text[] =
        "\x81"
        "ab";
    EXPECT_STREQ(StrUpperInPlace(text),
                 "\x81"
                 "AB");
    EXPECT_EQ(StrUpperInPlace(nullptr), nullptr);
}

TEST_F(CharClassDbcsTest, TrailAtEndWalksFromTheStart) {
    const struct {
        const char* text;
        int result;
    } cases[] = {
        {"", 0},
        {"\x81", 0},  // one byte: nothing before the last
        {"ab", 0},    // byte before the last is no lead byte
        {"\x81"
         "a",
         1},
        {"x\x81"
         "a",
         1},
        {"\x81\x81", 1},      // lead, then a lead-valued trail
        {"\x81\x81\x81", 0},  // the first two are a pair; the last is a lone lead byte
        {"\x81\x81\x81\x81", 1},
        {"a\x81\x81\x81", 0},  // single, pair, lone lead byte
        {"\x81"
         "ab\x81"
         "c",
         1},
        {"\x81\x81"
         "a",
         0},  // last byte is single: the byte before it is a trail
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&k - cases));
        EXPECT_EQ(IsDbcsTrailAtEnd(k.text, k.text + std::strlen(k.text)) != 0, k.result != 0);
    }
    EXPECT_EQ(IsDbcsTrailAtEnd(nullptr, nullptr), 0);
}

TEST_F(CharClassTest, EqualNoCaseComparesWeightsThroughTheNul) {
    const struct {
        const char* a;
        const char* b;
        int result;
    } cases[] = {
        {"layer", "LAYER", 0}, {"Layer_1", "lAYER_1", 0}, {"abc", "abd", -1}, {"abd", "ABC", 1},
        {"ab", "abc", -1},     {"abc", "ab", 1},          {"", "", 0},        {nullptr, "", 0},
        {"a", nullptr, 1},     {"Zebra", "apple", 1},     {"a_b", "aZb", -1},  // '_' weighs less than letters
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << (k.a ? k.a : "(null)") << " / " << (k.b ? k.b : "(null)"));
        EXPECT_EQ(StrEqualNoCase(k.a, k.b), k.result);
    }
}

TEST_F(CharClassTest, EqualNoCaseUsesTheTableWeights) {
    // 'x' weighs less than 'a', and '#' the same as 'a': the raw codes do not decide.
    ASSERT_EQ(CharClassSet('x', kCharLower, 'X', 1), 0);
    ASSERT_EQ(CharClassSet('#', kCharPunct, '#', 'a'), 0);
    EXPECT_EQ(StrEqualNoCase("x", "a"), -1);
    EXPECT_EQ(StrEqualNoCase("a", "x"), 1);
    EXPECT_EQ(StrEqualNoCase("a#c", "#ac"), 0);

    // A character that weighs like the NUL does not make the walk run past the shorter text.
    ASSERT_EQ(CharClassSet('z', kCharLower, 'Z', 0), 0);
    char shorter[] = {'a', '\0'};
    char longer[] = {'a', 'z', 'z', '\0'};
    EXPECT_EQ(StrEqualNoCase(shorter, longer), -1);
    EXPECT_EQ(StrEqualNoCase(longer, shorter), 1);
}

TEST_F(CharClassTest, CompareNoCaseLowersButOrdersByRawCharacters) {
    const struct {
        const char* a;
        const char* b;
        int result;
    } cases[] = {
        {"Continuous", "CONTINUOUS", 0},
        {"abc", "abd", -1},
        {"abd", "abc", 1},
        {"ab", "abc", -1},
        {"abc", "ab", 1},
        {"", "", 0},
        {nullptr, "", 0},
        {nullptr, "a", -1},
        // The difference is found after lowering, its sign taken from the raw characters.
        {"a", "B", 1},
        {"B", "a", -1},
        {"\xE9", "\xC9", 1},  // bytes above 127 order as signed: 0xE9 (-23) > 0xC9 (-55)
        {"a", "\xE9", 1},      // a byte above 127 is negative, so it sorts before every ASCII letter
        {"ab", "ab\xE9", 1},   // the shorter text is smaller only through its terminator
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << (k.a ? k.a : "(null)") << " / " << (k.b ? k.b : "(null)"));
        EXPECT_EQ(StrCompareNoCase(k.a, k.b), k.result);
    }
    // Lowering goes through the table: with 0xC9 and 0xE9 made a case pair they compare equal.
    ASSERT_EQ(CharClassSet(0xC9, kCharUpper, 0xE9, 0xC9), 0);
    EXPECT_EQ(StrCompareNoCase("caf\xE9", "CAF\xC9"), 0);
}

TEST_F(CharClassTest, CopyBoundedAlwaysTerminates) {
    const struct {
        const char* source;
        std::size_t n;
        const char* expected;
    } cases[] = {
        {"hello", 3, "hel"}, {"hi", 5, "hi"},  {"hello", 5, "hello"},
        {"hello", 0, ""},    {nullptr, 4, ""}, {"", 4, ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.expected);
        char buffer[8];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(StrCopyBounded(buffer, k.source, k.n), buffer);
        EXPECT_STREQ(buffer, k.expected);
        // Nothing is written after the terminator.
        const std::size_t len = std::strlen(k.expected);
        for (std::size_t i = len + 1; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], '#') << i;
    }
    EXPECT_EQ(StrCopyBounded(nullptr, "x", 1), nullptr);
}

}  // namespace
}  // namespace drafter
