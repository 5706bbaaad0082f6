/*
 * Compares the formatter's output with tables of format, argument and expected text. The
 * conversion tables go through Format, which hands its arguments to FormatCore and gathers the
 * pieces that FormatCore passes to a writer callback; the writer tests look at the pieces
 * themselves. Further tests cover formatting into buffers, integer conversion and printing on the
 * console and streams. The real-number hook, the console writer and the alternate output are
 * global, so the fixtures that change them put them back in TearDown.
 */
#include "foundation/format.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/console.h"
#include "foundation/stream.h"

namespace drafter {
namespace {

// Gathers the output of FormatCore as a string. The writer gets the address of cursor and moves it
// on by each piece, so a case's whole output has to fit in the 512 bytes. A negative result
// becomes "<failed>", which lets the failure cases compare texts like the others.
std::string Format(const char* format, ...) {
    char buffer[512];
    std::memset(buffer, 'Z', sizeof buffer);
    va_list args;
    va_start(args, format);
    char* cursor = buffer;
    const int n = FormatCore(
        [](void* user, const char* text, int length) {
            char** c = static_cast<char**>(user);
            std::memcpy(*c, text, static_cast<std::size_t>(length));
            *c += length;
            return 0;
        },
        &cursor, format, args);
    va_end(args);
    if (n < 0) return "<failed>";
    EXPECT_EQ(n, cursor - buffer) << format;
    return std::string(buffer, static_cast<std::size_t>(cursor - buffer));
}

// ---- Conversions -----------------------------------------------------------------------------------

struct IntCase {
    const char* format;
    int value;
    const char* expected;
};

TEST(FormatIntegerTest, ConversionsWidthsAndDecimalPoint) {
    // A precision on an integer sets a decimal point that many digits from the right: 12345 with
    // .2 gives 123.45, and 7 is first filled up to 0.07. Zero padding goes between the sign and
    // the digits, so -5 with %08.2d gives -0000.05. Together with '-' the zeros go on the right,
    // which turns 42 into 42000.
    const IntCase cases[] = {
        {"%d", 42, "42"},
        {"%5d", 42, "   42"},
        {"%-5d|", 42, "42   |"},
        {"%05d", -42, "-0042"},
        {"%-05d", 42, "42000"},
        {"%5d", -42, "  -42"},
        {"%1d", 12345, "12345"},
        {"%d", INT_MIN, "-2147483648"},
        {"%D", -3, "-3"},
        {"%ld", 3, "3"},
        {"%u", -1, "4294967295"},
        {"%x", 255, "FF"},
        {"%X", 0xabc, "ABC"},
        {"%x", -1, "FFFFFFFF"},
        {"%o", 8, "10"},
        {"%b", 5, "101"},
        {"%B", 0, "0"},
        {"%.2d", 7, "0.07"},
        {"%.2d", 12345, "123.45"},
        {"%.0d", 7, "7."},
        {"%.2d", -5, "-0.05"},
        {"%.3x", 255, "0.0FF"},
        {"%08.2d", -5, "-0000.05"},
        {"%c", 'A', "A"},
        {"%3c", 'A', "  A"},
        {"%03c", 'A', "00A"},  // not numeric: the zeros go before the character
        {"%-3c|", 'A', "A  |"},
    };
    for (const IntCase& c : cases) EXPECT_EQ(Format(c.format, c.value), c.expected) << c.format;
}

TEST(FormatIntegerTest, StarWidthAndPrecision) {
    EXPECT_EQ(Format("%*d", 6, 42), "    42");
    EXPECT_EQ(Format("%-*d|", 4, 42), "42  |");
    EXPECT_EQ(Format("%*d|", -4, 42), "42  |");  // a negative width left-justifies
    EXPECT_EQ(Format("%.*d", 3, 5), "0.005");
    // Stars take width and precision before the value: width 7 and precision 1 turn -25 into -2.5
    // with three blanks in front.
    EXPECT_EQ(Format("%*.*d", 7, 1, -25), "   -2.5");
}

struct RealCase {
    const char* format;
    double value;
    const char* expected;
};

TEST(FormatRealTest, FixedExponentAndGeneral) {
    // For %g the decimal exponent picks the form: 99999 (exponent 4) and 0.0001 (exponent -4) stay
    // fixed, while 123456 (5) and 1e-5 (-5) take the exponent form. Exponents are written with
    // three digits. %.0f of 2.5 is 3, where rounding halves to even would give 2.
    const RealCase cases[] = {
        {"%f", 1.5, "1.500000"},
        {"%e", 1234.5, "1.234500E+003"},
        {"%g", 0.5, "0.500000"},
        {"%g", 123456.0, "1.234560E+005"},
        {"%g", 0.0001, "0.000100"},
        {"%g", 1e-5, "1.000000E-005"},
        {"%g", 99999.0, "99999.000000"},
        {"%.0f", 2.5, "3"},
        {"%.0f", 0.5, "1"},
        {"%.0f", 0.04, "0"},
        {"%.3f", 3.14159, "3.142"},
        {"%.3f", 0.0005, "0.001"},
        {"%.2f", 0.006, "0.01"},
        {"%.2f", 9.999, "10.00"},
        {"%.1f", 1234.56, "1234.6"},
        {"%f", 0.0, "0.000000"},
        {"%f", -0.0, "0.000000"},
        {"%e", 0.0, "0.000000E+000"},
        {"%.2e", 1e-300, "1.00E-300"},
        {"%e", 1.7976931348623157e308, "1.797693E+308"},
        {"%e", 5e-324, "4.940656E-324"},
        {"%.0e", 9.5, "1E+001"},
        {"%.3e", -0.00012346, "-1.235E-004"},
        {"%10.2f", -1.5, "     -1.50"},
        {"%010.2f", -1.5, "-000001.50"},
        {"%-8.1f|", 2.25, "2.3     |"},
        {"%.3e", 1234.5, "1.235E+003"},  // exact halves round up
        {"%.1f", 0.25, "0.3"},
        {"%.2f", 1.005, "1.00"},  // stored just below the half
        {"%.2f", 999.995, "1000.00"},
        {"%f", INFINITY, "INF"},
        {"%f", -INFINITY, "-INF"},
        {"%e", NAN, "NAN"},
    };
    for (const RealCase& c : cases) EXPECT_EQ(Format(c.format, c.value), c.expected) << c.format;
}

TEST(FormatRealTest, NegativeValuesThatRoundToZeroLoseTheirSign) {
    // The sign is decided after rounding: -0.004 at two decimals is 0.00 and loses it, -0.006
    // becomes -0.01 and keeps it.
    const RealCase cases[] = {
        {"%.2f", -0.001, "0.00"}, {"%.2f", -0.004, "0.00"},    {"%.2f", -0.006, "-0.01"}, {"%.0f", -0.4, "0"},
        {"%.2f", -1e-10, "0.00"}, {"%f", -1e-300, "0.000000"}, {"%.1f", -0.05, "-0.1"},
    };
    for (const RealCase& c : cases) EXPECT_EQ(Format(c.format, c.value), c.expected) << c.format;
}

TEST(FormatRealTest, AtMostSixteenDigits) {
    // The limit of 16 counts significant digits. 12345678.9 uses 8 of them before the point and so
    // gets 8 of the 10 decimals asked for, and a 16-digit integer has none left and drops its
    // point too. Larger values are not cut but filled with zeros, as 1e20 shows.
    const RealCase cases[] = {
        {"%.20f", 1.0 / 3.0, "0.3333333333333333"},     {"%.10f", 12345678.9, "12345678.90000000"},
        {"%.20f", 1e-3, "0.001000000000000000"},  // leading zeros, then 16 significant digits
        {"%f", 1e20, "100000000000000000000"},          {"%.3f", 1234567890123456.0, "1234567890123456"},
        {"%.15e", 1.0 / 3.0, "3.333333333333333E-001"}, {"%.30e", 2.0, "2.000000000000000E+000"},
    };
    for (const RealCase& c : cases) EXPECT_EQ(Format(c.format, c.value), c.expected) << c.format;
}

TEST(FormatRealTest, TextsStayWithinTheirBufferForHugePrecisionsAndValues) {
    const std::string huge = Format("%f", 1e300);
    EXPECT_EQ(huge, "1.000000E+300");  // a fixed form of 301 digits would not fit
    const std::string tiny = Format("%.500f", 1e-200);
    EXPECT_LE(tiny.size(), 125u);
    EXPECT_EQ(tiny.substr(0, 3), "0.0");
    // A precision of 200 is held to 100 digits: "0." and 100 decimals make 102 characters.
    EXPECT_EQ(Format("%.200d", 1).size(), 102u);
    EXPECT_EQ(Format("%f", 1.5e119), "15" + std::string(118, '0'));
}

TEST(FormatTextTest, TextsCharactersAndPlainCharacters) {
    struct TextCase {
        const char* format;
        const char* value;
        const char* expected;
    };
    // A precision cuts a text and a width pads it, with zeros if asked. A null pointer prints as
    // (null) instead of being read.
    const TextCase cases[] = {
        {"%s", "abc", "abc"},    {"%.3s", "abcdefghij", "abc"}, {"%.0s|", "abc", "|"},
        {"%.9s", "ab", "ab"},    {"%5s", "ab", "   ab"},        {"%-5s|", "ab", "ab   |"},
        {"%05s", "ab", "000ab"}, {"%s", nullptr, "(null)"},     {"[%s]", "", "[]"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(Format(c.format, c.value), c.expected) << c.format;

    struct LiteralCase {
        const char* format;
        const char* expected;
    };
    // An unknown conversion letter prints itself. A width still applies to the percent sign, so
    // %5% gives four blanks and the sign.
    const LiteralCase literals[] = {
        {"plain text", "plain text"},
        {"100%%", "100%"},
        {"%y", "y"},
        {"%E", "E"},  // only lower-case e, f and g are real conversions
        {"%5%", "    %"},
        {"%-3%|", "%  |"},
        {"abc%", "abc"},  // a '%' at the very end ends the output
        {"ab%5", "ab"},
        {"%qz", "qz"},  // q without a kind is a plain 'q'
        {"%q", "q"},
        {"", ""},
    };
    for (const LiteralCase& c : literals) EXPECT_EQ(Format(c.format), c.expected) << c.format;
}

TEST(FormatToBufferTest, TerminatesAndCountsPadding) {
    char buffer[64];
    std::memset(buffer, 'Z', sizeof buffer);
    // The count takes in padding but not the terminator: two characters and a field of five make
    // 7.
    EXPECT_EQ(FormatToBuffer(buffer, "%s=%5d", "n", 7), 7);
    EXPECT_STREQ(buffer, "n=    7");
    std::memset(buffer, 'Z', sizeof buffer);
    EXPECT_EQ(FormatToBuffer(buffer, ""), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(FormatToBuffer(buffer, "%q"), 1);
    EXPECT_STREQ(buffer, "q");
}

// ---- Numbered arguments ----------------------------------------------------------------------------

TEST(FormatNumberedTest, ArgumentsAreTakenByPosition) {
    EXPECT_EQ(Format("%2$d-%1$d", 1, 2), "2-1");
    EXPECT_EQ(Format("%3$s:%1$d:%2$.1f", 7, 2.5, "x"), "x:7:2.5");
    EXPECT_EQ(Format("%2$s %1$c", 'z', "first"), "first z");
    EXPECT_EQ(Format("%1$d %1$X", 255), "255 FF");
    EXPECT_EQ(Format("%1$05d%%", -42), "-0042%");
    EXPECT_EQ(Format("%1$*2$d|", 42, 5), "   42|");
    EXPECT_EQ(Format("%1$.*2$d", 7, 2), "0.07");
    EXPECT_EQ(Format("%2$*1$s|", -4, "ab"), "ab  |");
    EXPECT_EQ(Format("%1$*2d|", 42, 4), "  42|");  // the star's '$' is optional
    EXPECT_EQ(Format("%2$u %1$d", -1, -1), "4294967295 -1");
    EXPECT_EQ(Format("%1$ld %2$lx", -4, 255), "-4 FF");
}

TEST(FormatNumberedTest, FormatsThatCannotBeFilledFail) {
    // Arguments in a va_list can be stepped over only when their types are known, so position 3
    // cannot be reached while nothing names position 2.
    EXPECT_EQ(Format("%1$d %3$d", 1, 2, 3), "<failed>");   // position 2 is never given a type
    EXPECT_EQ(Format("%1$d %d", 1, 2), "<failed>");        // every conversion must be numbered
    EXPECT_EQ(Format("%1$s %1$f", "a", 1.0), "<failed>");  // one position, two kinds of argument
    EXPECT_EQ(Format("%5$d", 1), "<failed>");              // beyond the number of conversions
    EXPECT_EQ(Format("%0$d", 1), "<failed>");
    EXPECT_EQ(Format("%1$*d", 1, 2), "<failed>");  // the star has no position
}

// ---- %q ----------------------------------------------------------------------------------------------

struct HookCall {
    int kind = -1;
    double value = 0;
    int width = -1;
};
// The hook has no user pointer, so what it receives and what it should write pass through these
// globals.
HookCall g_hook_call;
const char* g_hook_text = "";

void RecordingHook(int kind, char* buffer, double* value, int width) {
    g_hook_call = {kind, *value, width};
    std::snprintf(buffer, kFormatRealBufferSize, "%s", g_hook_text);
}

class FormatUnitRealTest : public testing::Test {
protected:
    void TearDown() override { FormatRealHookSet(nullptr); }
};

TEST_F(FormatUnitRealTest, WithoutHookWritesPlainDecimals) {
    // Without a hook %q writes four decimals unless a precision is given, and the character after
    // q selects the kind and is not printed.
    EXPECT_EQ(Format("%q0", 3.14159), "3.1416");
    EXPECT_EQ(Format("%.2q1", 3.14159), "3.14");
    EXPECT_EQ(Format("%8q0|", 1.5), "  1.5000|");
    EXPECT_EQ(Format("%q0", -0.00001), "0.0000");
    // %q* takes an int for the kind and then the value. The %d behind it reads 7, which shows that
    // just those two arguments were used up.
    EXPECT_EQ(Format("%q*|%d", 0x0102, 2.5, 7), "2.5000|7");  // the kind comes before the value
    EXPECT_EQ(Format("%2$q*1$", 0, 1.5), "1.5000");
}

TEST_F(FormatUnitRealTest, HookReceivesKindValueAndWidth) {
    // The setter returns the hook it replaces, null here since TearDown clears it after each test.
    EXPECT_EQ(FormatRealHookSet(RecordingHook), nullptr);
    g_hook_text = "1'-6\"";
    EXPECT_EQ(Format("%q2", 18.0), "1'-6\"");
    EXPECT_EQ(g_hook_call.kind, 2);
    EXPECT_EQ(g_hook_call.value, 18.0);
    EXPECT_EQ(g_hook_call.width, kFormatRealDefaultWidth);

    // A precision reaches the hook as its width, and the star hands over the kind unchanged.
    EXPECT_EQ(Format("%.7q*", 0x8003, 0.25), "1'-6\"");
    EXPECT_EQ(g_hook_call.kind, 0x8003);
    EXPECT_EQ(g_hook_call.width, 7);
    EXPECT_EQ(g_hook_call.value, 0.25);

    EXPECT_EQ(Format("%3$s %2$.5q*1$", 0x4000, 9.0, "at"), "at 1'-6\"");
    EXPECT_EQ(g_hook_call.kind, 0x4000);
    EXPECT_EQ(g_hook_call.width, 5);
    EXPECT_EQ(g_hook_call.value, 9.0);
}

TEST_F(FormatUnitRealTest, MinusSignOfAZeroTextIsDropped) {
    FormatRealHookSet(RecordingHook);
    struct Case {
        const char* hook_text;
        const char* expected;
    };
    // The minus sign goes when no digit other than 0 comes before an exponent: the 5 in -0.00E+05
    // does not count, the 1 in -0.01 does.
    const Case cases[] = {
        {"-0.00", "0.00"},
        {"-0'-0\"", "0'-0\""},
        {"-0.00E+05", "0.00E+05"},
        {"-0.00E-01", "0.00E-01"},
        {"-0.01", "-0.01"},
        {"-", ""},
        {"-1'", "-1'"},
    };
    for (const Case& c : cases) {
        g_hook_text = c.hook_text;
        EXPECT_EQ(Format("%q0", -1.0), c.expected) << c.hook_text;
    }
}

// ---- Writers ------------------------------------------------------------------------------------------

struct Recorder {
    std::vector<std::string> pieces;
    int fail_at = -1;  // the call that returns -1
};

int RecordingWriter(void* user, const char* text, int length) {
    auto* r = static_cast<Recorder*>(user);
    // The number of stored pieces is the index of the current call, counted from 0. The default of
    // -1 never matches, so such a recorder accepts everything.
    if (static_cast<int>(r->pieces.size()) == r->fail_at) return -1;
    r->pieces.emplace_back(text, static_cast<std::size_t>(length));
    return 0;
}

int CallCore(Recorder* r, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = FormatCore(RecordingWriter, r, format, args);
    va_end(args);
    return n;
}

TEST(FormatWriterTest, LiteralRunsAndPaddingGoInPieces) {
    Recorder r;
    // The digit in a field of 65 needs 64 blanks, sent as 30, 30 and 4. The total is 2 + 1 + 2 +
    // 65 = 70.
    EXPECT_EQ(CallCore(&r, "ab%dcd%65d", 5, 1), 70);
    const std::vector<std::string> expected = {
        "ab", "5", "cd", std::string(30, ' '), std::string(30, ' '), std::string(4, ' '), "1"};
    EXPECT_EQ(r.pieces, expected);
}

TEST(FormatWriterTest, WriterRefusalStopsFormatting) {
    // The pieces are ab, 7, thirty blanks, nine blanks and the bar, so these four values refuse
    // the literal, the number and both parts of the padding.
    for (int fail_at : {0, 1, 2, 3}) {
        Recorder r;
        r.fail_at = fail_at;
        EXPECT_EQ(CallCore(&r, "ab%-40d|", 7), -1) << fail_at;
        EXPECT_EQ(static_cast<int>(r.pieces.size()), fail_at);
    }
    Recorder numbered;
    numbered.fail_at = 0;
    EXPECT_EQ(CallCore(&numbered, "%1$d", 7), -1);
}

TEST(FormatWriterTest, PadOutWritesPiecesOfThirty) {
    Recorder r;
    EXPECT_EQ(PadOut(65, '*', RecordingWriter, &r), 0);
    const std::vector<std::string> expected = {std::string(30, '*'), std::string(30, '*'),
                                               std::string(5, '*')};
    EXPECT_EQ(r.pieces, expected);
    Recorder none;
    EXPECT_EQ(PadOut(0, '*', RecordingWriter, &none), 0);
    EXPECT_TRUE(none.pieces.empty());
    Recorder refusing;
    refusing.fail_at = 1;
    EXPECT_EQ(PadOut(40, ' ', RecordingWriter, &refusing), -1);
    EXPECT_EQ(refusing.pieces.size(), 1u);
}

TEST(FormatIntToTextTest, BasesSignsAndLimits) {
    struct Case {
        int value;
        int base;
        const char* expected;
    };
    // The sign of the base says how to read the value: a positive base takes it as unsigned, so -1
    // in base 10 is 4294967295, and a negative base writes negative values with a minus sign. The
    // magnitude is held between 2 and 36.
    const Case cases[] = {
        {255, 16, "FF"},
        {-255, -16, "-FF"},
        {-1, 16, "FFFFFFFF"},
        {-1, 10, "4294967295"},
        {INT_MIN, -10, "-2147483648"},
        {0, -10, "0"},
        {35, 36, "Z"},
        {5, 1, "101"},  // below 2: base 2
        {5, -1, "101"},
        {35, 40, "Z"},     // above 36: base 36
        {-10, -50, "-A"},  // a negative base keeps its sign, its magnitude is limited to 36
        {-5, 2, "11111111111111111111111111111011"},
    };
    for (const Case& c : cases) {
        char buffer[40];
        EXPECT_EQ(IntToText(c.value, buffer, c.base), buffer);
        EXPECT_STREQ(buffer, c.expected) << c.value << " base " << c.base;
    }
    EXPECT_EQ(IntToText(5, nullptr, 10), nullptr);
}

// ---- Console and streams ---------------------------------------------------------------------------

class FormatConsoleTest : public testing::Test {
protected:
    void SetUp() override { ConsoleWriterSet(Capture, &captured_); }
    // captured_ goes away with the fixture, so the writer that points to it has to be taken out
    // first.
    void TearDown() override {
        ConsoleWriterSet(nullptr, nullptr);
        AlternateOutputSet(nullptr);
        AlternateOutputModeSet(0);
    }
    static void Capture(void* user, int character) {
        static_cast<std::string*>(user)->push_back(static_cast<char>(character));
    }
    std::string captured_;
};

TEST_F(FormatConsoleTest, ConsoleTextGetsCarriageReturnsBeforeLineFeeds) {
    // The count is that of the text before conversion: a, line feed, 5, line feed. The two
    // carriage returns are left out.
    EXPECT_EQ(ConsolePrint("a\n%d\n", 5), 4);
    EXPECT_EQ(StreamPrint(ConsoleStream(), "b\n"), 2);
    EXPECT_EQ(StreamWriteString("c\n", ConsoleStream()), 0);
    EXPECT_EQ(StreamWriteText(ConsoleStream(), "dx", 1), 0);
    EXPECT_EQ(captured_, "a\r\n5\r\nb\r\nc\r\nd");
}

TEST_F(FormatConsoleTest, OtherStreamsTakeTheBytesThemselves) {
    const std::string path = testing::TempDir() + "format_test_stream_" + std::to_string(getpid());
    PagedFile* stream = StreamOpen(path.c_str(), "w+b");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(StreamWriteText(stream, "ab\n", 3), '\n');  // the last byte written
    EXPECT_EQ(StreamPrint(stream, "x%d", 1), 2);
    char back[8] = {};
    StreamSeek(stream, 0, 0);
    EXPECT_EQ(StreamRead(back, 1, sizeof back, stream), 5u);
    EXPECT_STREQ(back, "ab\nx1");  // no carriage return for streams that are not the console
    StreamCloseAndDelete(stream);

    // A stream that refuses the bytes stops the writing.
    stream = StreamOpen("/dev/null", "r");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(StreamWriteText(stream, "x", 1), -1);
    EXPECT_EQ(StreamPrint(stream, "x%d", 1), -1);
    StreamClose(stream);

    EXPECT_EQ(StreamWriteText(nullptr, "x", 1), -1);
    EXPECT_EQ(StreamWriteString(nullptr, ConsoleStream()), -1);
    EXPECT_EQ(captured_, "");
}

TEST_F(FormatConsoleTest, StreamOnAConsoleDeviceAndSlotTwoGoToTheConsole) {
    EXPECT_EQ(StreamWriteText(StreamTableSlot(2), "e\n", 2), 0);
    EXPECT_EQ(captured_, "e\r\n");
}

TEST_F(FormatConsoleTest, SlotTwoFileIsStandardErrorWithoutCarriageReturns) {
    testing::internal::CaptureStderr();
    EXPECT_GE(StreamWriteText(kStreamSlot2File, "err\n", 4), 0);
    std::fflush(stderr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "err\n");
    EXPECT_EQ(captured_, "");
}

TEST_F(FormatConsoleTest, DefaultWriterDropsCarriageReturns) {
    // With no writer set the text goes to standard output, and the carriage return put before each
    // line feed is dropped again.
    ConsoleWriterSet(nullptr, nullptr);
    EXPECT_EQ(ConsoleWriterGet(), nullptr);
    testing::internal::CaptureStdout();
    ConsolePrint("x\ny\n");
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "x\ny\n");
}

std::vector<std::pair<std::string, int>> g_alternate;

TEST_F(FormatConsoleTest, MessagePrintUsesTheAlternateWriterOnlyInItsMode) {
    g_alternate.clear();
    AlternateOutputSet([](const char* text, int flag) { g_alternate.emplace_back(text, flag); });
    MessagePrint("50%% done\n");
    EXPECT_EQ(captured_, "50% done\r\n");
    EXPECT_TRUE(g_alternate.empty());

    AlternateOutputModeSet(1);
    EXPECT_EQ(AlternateOutputMode(), 1);
    MessagePrint("50%% done");
    ASSERT_EQ(g_alternate.size(), 1u);
    // The alternate writer gets the format itself, unformatted: both percent signs are still
    // there.
    EXPECT_EQ(g_alternate[0].first, "50%% done");
    EXPECT_EQ(g_alternate[0].second, 0);
}

TEST_F(FormatConsoleTest, MessagePrintReadsNoArgumentsForStrayConversions) {
    MessagePrint("[%d|%s|%.1f|%1$s]");
    // MessagePrint has no arguments to give, so numbers print as 0 and texts as nothing.
    EXPECT_EQ(captured_, "[0||0.0|]");
}

TEST(FormatToBufferN, CutsToTheBufferAndTerminates) {
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    // Returns the characters stored, not the length the full text would need: abcdef-42 has 9, and
    // 8 bytes hold 7 and the terminator.
    EXPECT_EQ(7, FormatToBufferN(buffer, sizeof buffer, "%s-%d", "abcdef", 42));
    EXPECT_STREQ("abcdef-", buffer);
    EXPECT_EQ(4, FormatToBufferN(buffer, sizeof buffer, "%c%s", 'a', "bcd"));
    EXPECT_STREQ("abcd", buffer);
    EXPECT_EQ(0, FormatToBufferN(buffer, 1, "%s", "abc"));
    EXPECT_STREQ("", buffer);
    EXPECT_EQ(-1, FormatToBufferN(buffer, 0, "%s", "abc"));
    EXPECT_EQ(-1, FormatToBufferN(nullptr, 8, "%s", "abc"));
}

}  // namespace
}  // namespace drafter
