#include "foundation/text_match.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/char_class.h"
#include "foundation/code_page.h"
#include "foundation/code_page_tables.h"
#include "foundation/lists.h"
#include "foundation/memory.h"

namespace drafter {
namespace {

class TextMatchTest : public testing::Test {
protected:
    void SetUp() override { CharClassResetDefault(); }
    void TearDown() override { CharClassResetDefault(); }
};

// ---- Wildcards -------------------------------------------------------------------------------------------

TEST_F(TextMatchTest, PatternTable) {
    const struct {
        const char* text;
        const char* pattern;
        int answer;
    } cases[] = {
        // Exact characters are case-sensitive; text and pattern run to their ends.
        {"ABC", "ABC", 1},
        {"ABC", "abc", 0},
        {"ABCD", "ABC", 0},
        {"AB", "ABC", 0},
        {"", "", 1},
        // "*": any run, empty too; several in a row are one; a trailing "*" takes the rest.
        {"", "*", 1},
        {"", "***", 1},
        {"LAYER1", "L*", 1},
        {"LAYER1", "*1", 1},
        {"LAYER1", "*Y*", 1},
        {"LAYER1", "L**R1", 1},
        {"LAYER1", "*2", 0},
        {"aXbXc", "a*X*c", 1},
        {"aXbXd", "a*X*c", 0},
        // "#" digit, "@" letter, "." neither, "?" any one.
        {"A1", "@#", 1},
        {"11", "@#", 0},
        {"A-", "@.", 1},
        {"AB", "@.", 0},
        {"A", "?", 1},
        {"", "?", 0},
        {"AB", "?", 0},
        // A blank matches one or more blanks; blanks in a row on either side are taken together.
        {"A B", "A B", 1},
        {"A   B", "A B", 1},
        {"A B", "A   B", 1},
        {"AB", "A B", 0},
        {"A  B", "* B", 1},
        // Sets, negated sets, ranges, a leading "]" and an unclosed "[".
        {"b", "[abc]", 1},
        {"d", "[abc]", 0},
        {"m", "[a-z]", 1},
        {"M", "[a-z]", 0},
        {"m", "[~a-z]", 0},
        {"M", "[~a-z]", 1},
        {"]", "[]x]", 1},
        {"x", "[]x]", 1},
        {"]", "[~]x]", 0},
        {"-", "[a-]", 1},
        {"[a", "[a", 1},
        // The grave accent takes the next character literally.
        {"*", "`*", 1},
        {"A", "`*", 0},
        {"#", "`#", 1},
        {"`", "`", 1},
        {"]", "[`]]", 1},
        // "~" reverses, only at the top: elsewhere it is a character.
        {"ABC", "~ABC", 0},
        {"ABD", "~ABC", 1},
        {"DOG", "~*G", 0},
        {"DOT", "~*G", 1},
        {"", "~*G", 1},
        {"A~", "*~", 1},
        {"AB", "*~", 0},
        {"x", "~", 1},
        {"", "~", 0},
        // Patterns that a backtracking matcher takes exponential time over answer at once.
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "*a*a*a*a*a*a*a*a*a*a*a*b", 0},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*a*a*a*b", 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << '"' << k.text << "\" against \"" << k.pattern << '"');
        EXPECT_EQ(WildcardMatch(k.text, k.pattern), k.answer);
    }
    EXPECT_EQ(WildcardMatch(nullptr, "*"), 0);
    EXPECT_EQ(WildcardMatch("A", nullptr), 0);
}

TEST_F(TextMatchTest, PathologicalStarPatternOverALongTextAnswers) {
    // 4000 bytes against 40 "*a" pieces: bounded by text x pattern, not by choices of 40 stars.
    const std::string text(4000, 'a');
    std::string pattern;
    for (int i = 0; i < 40; ++i) pattern += "*a";
    EXPECT_EQ(WildcardMatch(text.c_str(), (pattern + "*b").c_str()), 0);
    EXPECT_EQ(WildcardMatch(text.c_str(), pattern.c_str()), 1);
}

TEST_F(TextMatchTest, PatternListSplitsAtUnescapedCommas) {
    const struct {
        const char* text;
        const char* patterns;
        int answer;
    } cases[] = {
        {"B", "A*,B*", 1},  {"C", "A*,B*", 0},
        {"B,C", "B`,C", 1},                      // one grave: the comma belongs to the pattern
        {"B", "B`,C", 0},   {"B`", "B``,C", 1},  // two graves: an escaped grave, then a separator
        {"C", "B``,C", 1},  {"", "A,", 1},       // an empty pattern matches the empty text
        {"X", "~X,X", 1},                        // the first pattern answers 0, the second 1
        {"Y", "~X,X", 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << '"' << k.text << "\" against \"" << k.patterns << '"');
        std::string patterns = k.patterns;
        EXPECT_EQ(WildcardMatchList(k.text, patterns.c_str()), k.answer);
        EXPECT_EQ(patterns, k.patterns);  // the list is left as it was
    }
}

TEST_F(TextMatchTest, DigitsAndLettersFollowTheCharacterClasses) {
    ASSERT_EQ(CharClassSet(0xE9, kCharLower, 0xC9, 0xE9), 0);
    EXPECT_EQ(WildcardMatch("\xE9", "@"), 1);
    EXPECT_EQ(WildcardMatch("\xE9", "."), 0);
}

// ---- Comparison ------------------------------------------------------------------------------------------

TEST_F(TextMatchTest, CompareNoCaseOverALength) {
    const struct {
        const char* a;
        const char* b;
        std::size_t n;
        int result;
    } cases[] = {
        {"abcX", "ABCy", 3, 0},  {"abcX", "ABCy", 4, -1},  // 'X' (88) < 'y' (121) as they stand
        {"ab", "abc", 3, -1},    {"ab", "abc", 2, 0},
        {"a", "B", 1, 1},         // lowered they differ; raw 'a' (97) > 'B' (66)
        {"ab\xE9", "ab", 3, -1},  // the high byte is negative: smaller than the terminator
        {"x", "y", 0, 0},        {nullptr, "", 5, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.n);
        EXPECT_EQ(StrCompareNoCaseN(k.a, k.b, k.n), k.result);
    }
}

// ---- String holder ---------------------------------------------------------------------------------------

TEST_F(TextMatchTest, HolderTakesRoomForConversionAndReusesItsBlock) {
    char* holder = nullptr;
    char* first = StrAssignHolder("abc", &holder);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, holder);
    EXPECT_STREQ(holder, "abc");
    EXPECT_GE(MemBlockSize(holder), 8 * 3 + 1);

    // A shorter text fits: the same block.
    EXPECT_EQ(StrAssignHolder("xy", &holder), first);
    EXPECT_STREQ(holder, "xy");

    // A text inside the held block itself, once where it fits and once where the block must grow.
    std::strcpy(holder, "hello");
    EXPECT_STREQ(StrAssignHolder(holder + 1, &holder), "ello");
    std::memset(holder, 'z', 20);
    holder[20] = '\0';  // 20 characters need 161 bytes: more than the block has
    ASSERT_LT(MemBlockSize(holder), 161);
    char* grown = StrAssignHolder(holder + 2, &holder);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(std::string(grown), std::string(18, 'z'));
    EXPECT_GE(MemBlockSize(holder), 8 * 18 + 1);

    EXPECT_EQ(StrAssignHolder(nullptr, &holder), nullptr);
    EXPECT_EQ(holder, nullptr);
}

TEST_F(TextMatchTest, HolderCountsADoubleByteCharacterOnce) {
    ASSERT_EQ(CodePageSetKind(kCodePageKindDoubleByte), kCodePageKindDoubleByte);
    ASSERT_EQ(CharClassSet(0x81, kCharLeadByte, 0x81, 0x81), 0);
    char* holder = nullptr;
    ASSERT_NE(StrAssignHolder("\x81\x40\x81\x40", &holder), nullptr);  // two characters
    EXPECT_GE(MemBlockSize(holder), 8 * 2 + 1);
    EXPECT_LT(MemBlockSize(holder), 8 * 4 + 1);
    StrAssignHolder(nullptr, &holder);
}

// ---- Bit tables and object lists --------------------------------------------------------------------------

TEST_F(TextMatchTest, BitTableReadsWordSixOnward) {
    std::uint16_t table[6 + 16] = {};
    table[6 + 0] = 0x8000;   // code 0
    table[6 + 4] = 0x0001;   // code 4 * 16 + 15 = 79
    table[6 + 15] = 0x4000;  // code 241
    const struct {
        int code;
        int set;
    } cases[] = {{0, 1}, {1, 0}, {79, 1}, {78, 0}, {241, 1}, {240, 0}, {256, 1}, {335, 1}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.code);
        EXPECT_EQ(BitTableTest(k.code, table), k.set);  // 256 and 335 wrap to 0 and 79
    }
    EXPECT_EQ(BitTableTest(0, nullptr), 0);
}

class Counted : public ObjectBase {
public:
    explicit Counted(int* deaths) : deaths_(deaths) {}
    ~Counted() override { ++*deaths_; }
    ClassDescriptor* ClassDesc() const override { return nullptr; }

private:
    int* deaths_;
};

TEST_F(TextMatchTest, ObjectListDeleteAllDeletesEveryObjectAndEmpties) {
    int deaths = 0;
    LinkedList list;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(list.Append(new Counted(&deaths)), 1);
    ObjectListDeleteAll(&list);
    EXPECT_EQ(deaths, 3);
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(list.First(), nullptr);
    ObjectListDeleteAll(nullptr);
}

// ---- Code-page mapping of names ---------------------------------------------------------------------------

// A code-page group of one record: "MAP TEST", lead byte 0x81, page 0 ASCII plus 0xE9 -> U+00E9 and
// 0xC9 -> U+00C9, page 0x81 with 0x8161 -> U+3001.
std::vector<std::vector<std::uint16_t>> g_units;
std::vector<std::string> g_texts;
int ReadMapGroup(int item, CodePageItem* out) {
    if (item < 1 || item > static_cast<int>(g_units.size())) return -1;
    const auto& units = g_units[static_cast<std::size_t>(item - 1)];
    const auto& text = g_texts[static_cast<std::size_t>(item - 1)];
    out->text = units.empty() ? text.c_str() : nullptr;
    out->wide = units.empty() ? nullptr : units.data();
    out->length = static_cast<int>(units.empty() ? text.size() : units.size());
    return 0;
}

class StrMapTest : public TextMatchTest {
protected:
    void SetUp() override {
        TextMatchTest::SetUp();
        auto text = [](const char* t) {
            g_texts.push_back(t);
            g_units.push_back({});
        };
        auto units = [](std::vector<std::uint16_t> u) {
            g_texts.push_back("");
            g_units.push_back(std::move(u));
        };
        g_texts.clear();
        g_units.clear();
        text("Code pages");
        units({1});
        text("MAP TEST");
        units({2});
        std::vector<std::uint16_t> bitmap(16, 0);
        bitmap[0x81 >> 4] |= static_cast<std::uint16_t>(1u << (15 - (0x81 & 15)));
        units(bitmap);
        std::vector<std::uint16_t> page0(257, kCodeUnmapped);
        page0[0] = 0;
        for (int i = 0; i < 128; ++i) page0[1 + i] = static_cast<std::uint16_t>(i);
        page0[1 + 0xE9] = 0xE9;
        page0[1 + 0xC9] = 0xC9;
        units(page0);
        std::vector<std::uint16_t> page81(257, kCodeUnmapped);
        page81[0] = 0x81;
        page81[1 + 0x61] = 0x3001;
        units(page81);
        units({0xFF});
        CodePageUnloadAll();
        CodePageSetItemReader(ReadMapGroup);
        ASSERT_EQ(CodePageSetIdentity("MAP TEST", ""), 0);
        ASSERT_NE(CodePageCurrentRecord(), nullptr);
        // é and É a case pair; þ lower-case of a byte the code page does not map.
        ASSERT_EQ(CharClassSet(0xE9, kCharLower, 0xC9, 0xE9), 0);
        ASSERT_EQ(CharClassSet(0xC9, kCharUpper, 0xE9, 0xC9), 0);
        ASSERT_EQ(CharClassSet(0xFE, kCharLower, 0xDE, 0xFE), 0);
    }
    void TearDown() override {
        CodePageUnloadAll();
        CodePageSetItemReader(nullptr);
        TextMatchTest::TearDown();
    }
};

TEST_F(StrMapTest, MapsThroughTheCodePageUpperCase) {
    const struct {
        const char* text;
        const char* mapped;
    } cases[] = {
        {"layer1", "LAYER1"},
        {"caf\xE9", "CAF\xC9"},
        {"\x81"
         "ab",
         "\x81"
         "aB"},              // the pair 0x81 0x61 is one character: its trail byte stays
        {"x\xFE", "X\xFE"},  // 0xFE has no code in the code page: left as it is
        {"", ""},
    };
    for (const auto& k : cases) {
        std::string text = k.text;
        StrMapCodePage(text.data());
        EXPECT_EQ(text, k.mapped);
    }
    StrMapCodePage(nullptr);
}

TEST_F(StrMapTest, SetupInstallsTheRecordsAndShutdownClearsTheByte) {
    EXPECT_EQ(CodePageSetup(nullptr, nullptr), -1);
    EXPECT_EQ(CodePageSetup("NO SUCH PAGE", nullptr), -1);  // no record for the name
    CodePageUnloadAll();
    ASSERT_EQ(CodePageSetup("map test", "MAP TEST"), 0);
    EXPECT_STREQ(CodePageSetupName(), "map test");
    EXPECT_STREQ(CodePageSetupSecondName(), "MAP TEST");
    EXPECT_EQ(CodePageByte(), 0);  // without a message file no name is listed
    EXPECT_NE(CodePageLoad("MAP TEST"), nullptr);
    CodePageShutdown();
    EXPECT_EQ(CodePageByte(), 0);
    EXPECT_STREQ(CodePageSetupName(), "");
    EXPECT_STREQ(CodePageSetupSecondName(), "");
}

TEST_F(TextMatchTest, MapsByCharacterClassesWithoutACodePage) {
    std::string text = "layer1";
    StrMapCodePage(text.data());
    EXPECT_EQ(text, "LAYER1");
}

}  // namespace
}  // namespace drafter
