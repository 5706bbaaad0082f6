#include "foundation/scanner.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/char_class.h"
#include "foundation/pool.h"
#include "foundation/stream.h"

namespace drafter {
namespace scanner_test {
namespace {

constexpr int kUnset = 777;

// ---- Integers ---------------------------------------------------------------------------------------------

struct IntCase {
    const char* text;
    const char* format;  // takes up to three int pointers
    int result;
    int a, b, c;  // kUnset where nothing is stored
};

const IntCase kIntCases[] = {
    // End of input and failures.
    {"", "%d", -1, kUnset, kUnset, kUnset},
    {"   \t\n", "%d", -1, kUnset, kUnset, kUnset},
    {"", "x", -1, kUnset, kUnset, kUnset},
    {"x", "%d", 0, kUnset, kUnset, kUnset},
    {"12", "%d %d", 1, 12, kUnset, kUnset},
    {"abc", "%d", 0, kUnset, kUnset, kUnset},
    // Decimal, signs and widths.
    {"  42", "%d", 1, 42, kUnset, kUnset},
    {"+7", "%d", 1, 7, kUnset, kUnset},
    {"-5", "%2d", 1, -5, kUnset, kUnset},
    {"-5", "%1d", 0, kUnset, kUnset, kUnset},  // no room for a sign and a digit
    {"-5", "%u", 0, kUnset, kUnset, kUnset},   // u takes no sign
    {"-x", "%d", 0, kUnset, kUnset, kUnset},
    {"12345", "%3d%d", 2, 123, 45, kUnset},
    {"-123", "%3d%d", 2, -12, 3, kUnset},  // the sign counts against the width
    {"123", "%0d", 1, 123, kUnset, kUnset},
    {"1 2", "%*d %d", 1, 2, kUnset, kUnset},
    {"4294967297", "%d", 1, 1, kUnset, kUnset},  // wraps modulo 2^32
    {"12D", "%D%d", 1, 12, kUnset, kUnset},
    // The i conversion and prefixes.
    {"0x1A", "%i", 1, 26, kUnset, kUnset},
    {"0X1f", "%i", 1, 31, kUnset, kUnset},
    {"017", "%i", 1, 15, kUnset, kUnset},
    {"17", "%i", 1, 17, kUnset, kUnset},
    {"-0x1A", "%i", 1, -26, kUnset, kUnset},
    {"-017", "%i", 1, -15, kUnset, kUnset},
    {"08", "%i%d", 2, 0, 8, kUnset},
    {"0xg", "%i%n", 1, 0, 1, kUnset},  // x and g are given back
    {"0x1A", "%3i%x", 2, 1, 10, kUnset},
    {"0x5", "%1i%n", 1, 0, 1, kUnset},
    // Other bases.
    {"ff", "%x", 1, 255, kUnset, kUnset},
    {"0xFF", "%X", 1, 255, kUnset, kUnset},
    {"0x", "%x%n", 1, 0, 1, kUnset},
    {"777", "%o", 1, 511, kUnset, kUnset},
    {"-17", "%O", 1, -15, kUnset, kUnset},
    {"1011", "%b", 1, 11, kUnset, kUnset},
    {"102", "%B%d", 2, 2, 2, kUnset},
    // Literals, %% and the count of characters.
    {"1,2", "%d,%d", 2, 1, 2, kUnset},
    {"1 , 2", "%d,%d", 2, 1, 2, kUnset},  // input white space before a literal is skipped
    {"1;2", "%d,%d", 1, 1, kUnset, kUnset},
    {"50%3", "%d%%%d", 2, 50, 3, kUnset},
    {"  12  34", "%d%n%d", 2, 12, 4, 34},
    {"  12", "%n%d", 1, 0, 12, kUnset},
    {"12 34", "%d %y %d", 2, 12, 34, kUnset},   // an unknown conversion is passed over
    {"12 34", "%d %5", 1, 12, kUnset, kUnset},  // the format ends inside a directive
};

TEST(ScanIntegers, Table) {
    for (const IntCase& c : kIntCases) {
        int a = kUnset, b = kUnset, d = kUnset;
        EXPECT_EQ(ScanText(c.text, c.format, &a, &b, &d), c.result) << '"' << c.text << "\" " << c.format;
        EXPECT_EQ(a, c.a) << '"' << c.text << "\" " << c.format;
        EXPECT_EQ(b, c.b) << '"' << c.text << "\" " << c.format;
        EXPECT_EQ(d, c.c) << '"' << c.text << "\" " << c.format;
    }
}

TEST(ScanIntegers, SizesOfTheStores) {
    // h stores 16 bits and leaves the neighbours alone; l still stores 32 bits.
    std::int16_t h[3] = {111, 111, 111};
    EXPECT_EQ(ScanText("70000 65535", "%hd%hu", &h[1], &h[2]), 2);
    EXPECT_EQ(h[0], 111);
    EXPECT_EQ(h[1], 4464);
    EXPECT_EQ(h[2], -1);
    std::int16_t n[2] = {111, 111};
    EXPECT_EQ(ScanText("abc", "%*s%hn", &n[0]), 0);
    EXPECT_EQ(n[0], 3);
    EXPECT_EQ(n[1], 111);
    std::int32_t l[2] = {111, 111};
    EXPECT_EQ(ScanText("-9", "%ld", &l[0]), 1);
    EXPECT_EQ(l[0], -9);
    EXPECT_EQ(l[1], 111);
}

// ---- Reals ------------------------------------------------------------------------------------------------

struct RealCase {
    const char* text;
    const char* format;  // takes a double pointer and an int pointer
    int result;
    double value;  // NaN where nothing is stored
    int after;     // the int stored after the real, kUnset for none
};

const double kNone = std::nan("");

const RealCase kRealCases[] = {
    {"1.5e3", "%lf", 1, 1500.0, kUnset},
    {"3.14159", "%lf", 1, 3.14159, kUnset},
    {"-.5", "%lf", 1, -0.5, kUnset},
    {"+2.", "%lf", 1, 2.0, kUnset},
    {"  7", "%lf", 1, 7.0, kUnset},
    {"2.5E-2", "%F", 1, 0.025, kUnset},
    {"1e-99", "%E", 1, 1e-99, kUnset},
    {"6e+07", "%G", 1, 6e7, kUnset},
    {"1e123", "%lf%d", 2, 1e12, 3},  // at most two exponent digits
    {"2em", "%lf%n", 1, 2.0, 1},     // an exponent marker without digits is given back
    {"2e+x", "%lf%n", 1, 2.0, 1},
    {"1.2345", "%3lf%d", 2, 1.2, 345},
    {"1.2.3", "%lf%n", 1, 1.2, 3},
    {"12345678901234567890123", "%lf", 1, 12345678901234567890123.0, kUnset},
    {"0.000000000000000000000000000001", "%lf", 1, 1e-30, kUnset},
    {"0", "%lf", 1, 0.0, kUnset},
    {".", "%lf", 0, kNone, kUnset},
    {"-", "%lf", 0, kNone, kUnset},
    {"-e5", "%lf", 0, kNone, kUnset},
    {"", "%lf", -1, kNone, kUnset},
};

TEST(ScanReals, Table) {
    for (const RealCase& c : kRealCases) {
        double value = kNone;
        int after = kUnset;
        EXPECT_EQ(ScanText(c.text, c.format, &value, &after), c.result) << '"' << c.text << "\" " << c.format;
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(value)) << c.text;
        } else {
            EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        }
        EXPECT_EQ(after, c.after) << c.text;
    }
}

TEST(ScanReals, FloatUnlessLongOrCapital) {
    struct {
        float f[2];
        float guard;
    } floats = {{-1.0f, -1.0f}, -1.0f};
    EXPECT_EQ(ScanText("0.5 2", "%f%e", &floats.f[0], &floats.f[1]), 2);
    EXPECT_EQ(floats.f[0], 0.5f);
    EXPECT_EQ(floats.f[1], 2.0f);
    EXPECT_EQ(floats.guard, -1.0f);
    float g = 0.0f;
    double lg = 0.0;
    EXPECT_EQ(ScanText("1.25 2.5", "%g%lg", &g, &lg), 2);
    EXPECT_EQ(g, 1.25f);
    EXPECT_EQ(lg, 2.5);
}

// ---- Characters and strings -------------------------------------------------------------------------------

struct TextCase {
    const char* text;
    const char* format;  // takes two char buffers
    int result;
    const char* first;  // the expected bytes of each buffer up to the first '#' (the fill)
    const char* second;
};

const TextCase kTextCases[] = {
    {"abc def", "%s%s", 2, "abc", "def"},
    {"abcdef", "%3s%s", 2, "abc", "def"},
    {" x", "%c", 1, " ", ""},  // c keeps white space and stores no terminator
    {"abcd", "%3c%s", 2, "abc", "d"},
    {"ab", "%3c", 0, "ab", ""},  // the input ended first: nothing counted
    {"a", "%c%c", 1, "a", ""},
    {"  ", "%c%c%c", 2, " ", " "},  // values stored: not -1 though only white space was read
    {"", "%s", -1, "", ""},
    {"  ", "%s", -1, "", ""},
    {"0x1A", "%*2i%s", 1, "x1A", ""},
    {"0x5", "%*1i%s", 1, "x5", ""},
    {"0xg", "%*i%s", 1, "xg", ""},
    {"12345", "%*3d%s", 1, "45", ""},
    {"2em", "%*lf%s", 1, "em", ""},
    {"1e123", "%*lf%s", 1, "3", ""},
    {"1.2.3", "%*lf%s", 1, ".3", ""},
};

// The bytes stored at the front of buffer: those before the fill character or a terminator.
std::string Stored(const char* buffer) {
    std::string out;
    for (int i = 0; i < 15 && buffer[i] != '#' && buffer[i] != '\0'; ++i) out += buffer[i];
    return out;
}

TEST(ScanText, CharactersAndStrings) {
    for (const TextCase& c : kTextCases) {
        char first[16], second[16];
        std::memset(first, '#', 15);
        std::memset(second, '#', 15);
        first[15] = second[15] = '\0';
        EXPECT_EQ(ScanText(c.text, c.format, first, second), c.result) << '"' << c.text << "\" " << c.format;
        EXPECT_EQ(Stored(first), c.first) << c.text << ' ' << c.format;
        EXPECT_EQ(Stored(second), c.second) << c.text << ' ' << c.format;
    }
}

TEST(ScanText, TerminatorsOfStringsAndCharacters) {
    char s[8];
    std::memset(s, '#', sizeof s);
    ASSERT_EQ(ScanText("ab cd", "%s", s), 1);
    EXPECT_STREQ(s, "ab");
    std::memset(s, '#', sizeof s);
    ASSERT_EQ(ScanText("abcd", "%2c", s), 1);
    EXPECT_EQ(s[2], '#');  // no terminator after c
}

TEST(ScanText, MixedDirectives) {
    int n = 0;
    char word[8] = {};
    EXPECT_EQ(ScanText("12 abc", "%d %s", &n, word), 2);
    EXPECT_EQ(n, 12);
    EXPECT_STREQ(word, "abc");
    // A byte above 127 is a character, never the end of the input.
    char high[4] = {};
    EXPECT_EQ(ScanText("\xFF\xFE", "%s", high), 1);
    EXPECT_STREQ(high, "\xFF\xFE");
}

TEST(ScanText, BadArguments) {
    int n = kUnset;
    EXPECT_EQ(ScanText(nullptr, "%d", &n), -1);
    EXPECT_EQ(ScanText("1", nullptr), -1);
    EXPECT_EQ(ScanStream(nullptr, "%d", &n), -1);
    EXPECT_EQ(n, kUnset);
}

TEST(ScanText, FollowsTheCharacterTable) {
    // White space and digits are what the current code page says.
    struct Restore {
        ~Restore() { CharClassResetDefault(); }
    } restore;
    ASSERT_EQ(CharClassSet('_', kCharSpace, '_', '_'), 0);
    int a = 0, b = 0;
    EXPECT_EQ(ScanText("1_2", "%d%d", &a, &b), 2);
    EXPECT_EQ(b, 2);
    ASSERT_EQ(CharClassSet('7', kCharPunct, '7', '7'), 0);
    a = 0;
    EXPECT_EQ(ScanText("17", "%d", &a), 1);
    EXPECT_EQ(a, 1);
    CharClassResetDefault();
    EXPECT_EQ(ScanText("17", "%d", &a), 1);
    EXPECT_EQ(a, 17);
}

TEST(ScanText, ReadingStepsOutsideAScan) {
    // A scan that stopped inside its text leaves no input behind.
    int n = 0;
    EXPECT_EQ(ScanText("1 rest", "%d", &n), 1);
    EXPECT_EQ(ScanNextChar(), -1);
    ScanUngetChar('x');
    EXPECT_EQ(ScanNextChar(), -1);
    EXPECT_EQ(ScanIsDigitOfBase(10), -1);
}

// ---- Streams ----------------------------------------------------------------------------------------------

// The shared fixed-size pool takes the size of its first caller; memory-stream pages need it at theirs.
void ResetSharedFixedPool() {
    Pool* shared = FixedBlockPool();
    PoolQueryRecord record{};
    if (shared && PoolQuery(shared, &record) == 1 && record.fixedSize < kPageBlockSize) PoolDestroy(shared);
}

class ScanStreamTest : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        ResetSharedFixedPool();
        char pattern[] = "/tmp/scanner_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        StreamCloseAll();
        std::filesystem::remove_all(dir_);
    }
    // A stream over text: a disk file opened with the mode, or a temporary memory stream ("t").
    PagedFile* Open(const std::string& text) {
        const std::string mode = GetParam();
        if (mode == "t") {
            PagedFile* s = StreamOpen(nullptr, "w+t");
            if (!s) return nullptr;
            StreamWrite(text.data(), 1, text.size(), s);
            StreamSeek(s, 0, 0);
            return s;
        }
        const std::string path = dir_ + "/input";
        std::ofstream(path, std::ios::binary) << text;
        return StreamOpen(path.c_str(), mode.c_str());
    }
    std::string dir_;
};

TEST_P(ScanStreamTest, StoppingCharactersStayInTheStream) {
    PagedFile* s = Open("12 abc\n 0xg -x 2em 017");
    ASSERT_NE(s, nullptr);
    int n = 0;
    char word[8] = {};
    EXPECT_EQ(ScanStream(s, "%d %s", &n, word), 2);
    EXPECT_EQ(n, 12);
    EXPECT_STREQ(word, "abc");
    EXPECT_EQ(StreamGetChar(s), '\n');
    EXPECT_EQ(ScanStream(s, "%i", &n), 1);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(StreamGetChar(s), 'x');  // two characters were given back
    EXPECT_EQ(StreamGetChar(s), 'g');
    EXPECT_EQ(ScanStream(s, "%d", &n), 0);
    EXPECT_EQ(StreamGetChar(s), '-');  // the sign was given back with the character after it
    EXPECT_EQ(StreamGetChar(s), 'x');
    double d = 0.0;
    EXPECT_EQ(ScanStream(s, "%lf", &d), 1);
    EXPECT_EQ(d, 2.0);
    EXPECT_EQ(StreamGetChar(s), 'e');
    EXPECT_EQ(ScanStream(s, "%*s%i", &n), 1);
    EXPECT_EQ(n, 15);
    EXPECT_EQ(ScanStream(s, "%d", &n), -1);
}

INSTANTIATE_TEST_SUITE_P(ScanStreams, ScanStreamTest, testing::Values("rb", "r", "t"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             const std::string mode = info.param;
                             return mode == "t" ? std::string("Memory") : "Disk_" + mode;
                         });

}  // namespace
}  // namespace scanner_test
}  // namespace drafter
