/*
 * Drives the formatted text parser over small buffers and checks what it hands to its callback,
 * what it answers and what it leaves in the buffer. The parser works in place on a caller-owned
 * state, so a test first builds a buffer with spare room, then parses it through a recorder that
 * stores a callback before choosing the answer sent back. Tables pair contents with the expected
 * runs, formats, line numbers and faults, while further tests steer the parse by stopping it,
 * replacing runs or breaking lines. The buffer operations and the number reader are also called
 * directly. Style and setting lookups are process-wide hooks, so the test that installs them also
 * puts them back.
 */
#include "entities/formatted_text/formatted_text_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "foundation/path.h"

namespace drafter {
namespace formatted_text_parser_test {

// One callback as the recorder saw it.
struct Event {
    std::string text;   // "<P>" for a paragraph break (null text)
    std::string lower;  // the lower text of a stacked text
    std::uint32_t flags = 0;
    int line = 0;
    // A copy of the whole struct, font names included, so later codes cannot alter an event
    // already recorded. Its replacement member is only a pointer and is copied as such.
    RunFormat format{};
    // The pen as the parser left it before this call; what the answer function does to the pen
    // shows only in a later event.
    double penX = 0.0;
};

// Text owned by the test with the spare bytes a formatted text keeps (or as many as asked).
class Contents {
public:
    // The spare bytes are the room for inserted breaks and longer replacements. "abcd" with 1
    // spare byte gives 4 + 1 + 1 = 6 bytes, enough for exactly one inserted character.
    explicit Contents(const std::string& text, std::size_t spare = kFormattedTextSpareBytes)
        : buffer_(text.size() + 1 + spare, '\0') {
        std::memcpy(buffer_.data(), text.c_str(), text.size() + 1);
        // The state borrows the bytes of buffer_, so this object has to outlive every use of its
        // state, and a copied state would still point here.
        state.contents = buffer_.data();
        // This is the capacity, with terminator and spare bytes, not the length of the text;
        // growth is checked against it.
        state.contentsSize = buffer_.size();
        // Height 1 and colour 7 are the values the format cases expect back when a code is ignored
        // or a group closes.
        state.height = 1.0;
        state.colour = 7;
    }
    // Stops at the first null byte, so unused spare bytes never show in a comparison.
    std::string Text() const { return std::string(state.contents); }
    FormattedTextParseState state;

private:
    std::vector<char> buffer_;
};

// Records every callback; answer(i, event) decides the answer to the i-th call (1 by default).
class Recorder {
public:
    std::vector<Event> events;
    // The index counts from 0 and the event is already stored. The RunFormat is the parser's own,
    // so a replacement set there reaches the parser, whereas the event is only the recorder's
    // copy.
    std::function<int(std::size_t, const Event&, RunFormat*)> answer;
    FormattedTextParseState* state = nullptr;

    // Remembers the state before parsing because the callback reads the pen from it. Events are
    // appended and not cleared, so a second parse with the same recorder would add to the first
    // one's list.
    int Parse(FormattedTextParseState* text, int wrapFlag) {
        state = text;
        return FormattedTextParse(text, &Recorder::Callback, wrapFlag, this);
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const Event& e : events) texts.push_back(e.text);
        return texts;
    }
    std::vector<int> Lines() const {
        std::vector<int> lines;
        for (const Event& e : events) lines.push_back(e.line);
        return lines;
    }

private:
    // Static because the parser takes a plain function and an opaque user pointer; Parse passes
    // the recorder itself as that pointer.
    static int Callback(const char* text, std::size_t length, RunFormat* format, int lineIndex, void* user) {
        auto* self = static_cast<Recorder*>(user);
        Event e;
        // The run is a slice of a larger buffer, so the length bounds it and not a terminator. A
        // null pointer means a paragraph break, which differs from a run of length 0.
        e.text = text ? std::string(text, length) : "<P>";
        // The lower text begins one byte past the end of the upper text and is read up to its own
        // terminator. For "\S1/2;" the length is 1, so the lower "2" starts at text + 2. The null
        // check comes first because a paragraph break has no text to offset from.
        if (text && (format->runFlags & kRunFlagStacked)) e.lower = text + length + 1;
        e.flags = format->runFlags;
        e.line = lineIndex;
        e.format = *format;
        e.penX = self->state ? self->state->pen.x : 0.0;
        // Stored before the answer is chosen, so a run answered with stop still appears in the
        // list.
        self->events.push_back(e);
        return self->answer ? self->answer(self->events.size() - 1, e, format) : kRunAnswerGoOn;
    }
};

// ---- The recorded callback sequence -----------------------------------------------------------------------

struct SequenceCase {
    const char* contents;
    int wrap;
    // Texts, flags and lines run in parallel, with one entry for each callback in the order of the
    // calls.
    std::vector<std::string> texts;
    std::vector<std::uint32_t> flags;
    // A paragraph break already carries the number of the line it opens: "a\Pb" gives 0, 1, 1.
    // Line-break characters make no callback but still count, so "a\n\nb" gives 0, 2.
    std::vector<int> lines;
    // Groups left open count once together: "{{a" gives 1. Eight opening braces give 2, one for
    // the refused eighth and one for the open end.
    int faults;
    // Faults alone do not make this 0; most faulty contents still answer 1. A stacked code with
    // neither a divider nor an end, as in "ab\S12", does, and its characters are handed over as
    // plain text.
    int result;
};

TEST(FormattedTextParseSequence, ContentsGiveTheirRunsFlagsLinesAndFaults) {
    // The flags value 12 is underline and overline together: after "\L\O" both are on, and "\l"
    // then leaves only the overline.
    const SequenceCase cases[] = {
        {"", 0, {""}, {0}, {0}, 0, 1},
        {"abc", 0, {"abc"}, {0}, {0}, 0, 1},
        {"a b", 0, {"a b"}, {0}, {0}, 0, 1},
        {"a\\Pb", 0, {"a", "<P>", "b"}, {0, 0, 0}, {0, 1, 1}, 0, 1},
        {"\\Pa", 0, {"<P>", "a"}, {0, 0}, {1, 1}, 0, 1},
        {"a\nb", 0, {"a", "b"}, {0, 0}, {0, 1}, 0, 1},
        {"a\n\nb", 0, {"a", "b"}, {0, 0}, {0, 2}, 0, 1},
        {"{\\Lx}y", 0, {"x", "y"}, {kRunFlagUnderline, 0}, {0, 0}, 0, 1},
        {"\\L\\Ox\\ly", 0, {"x", "y"}, {12, kRunFlagOverline}, {0, 0}, 0, 1},
        // Stacked texts: bit 0 while handed over; '/' sets bit 1, which stays until the next \S.
        {"\\S1/2;x", 0, {"1", "x"}, {3, 2}, {0, 0}, 0, 1},
        {"\\S1^2;x", 0, {"1", "x"}, {1, 0}, {0, 0}, 0, 1},
        {"\\S1;", 0, {"1", ""}, {1, 0}, {0, 0}, 0, 1},
        {"\\S1/2", 0, {"1", ""}, {3, 2}, {0, 0}, 0, 1},
        {"ab\\S12", 0, {"ab", "\\S12"}, {0, 0}, {0, 0}, 1, 0},
        // Literal characters, fixed texts and unrecognised codes.
        {"\\\\a\\{\\}", 0, {"\\", "a", "{", "}", ""}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, 0, 1},
        {"a\\~b", 0, {"a", " ", "b"}, {0, 0, 0}, {0, 0, 0}, 0, 1},
        {"\\Xy", 0, {"\\", "Xy"}, {0, 0}, {0, 0}, 1, 1},
        {"\\h2;y", 0, {"\\", "h2;y"}, {0, 0}, {0, 0}, 1, 1},
        {"a\\", 0, {"a", "\\", ""}, {0, 0, 0}, {0, 0, 0}, 1, 1},
        // Escapes of one character stay inside the run, also when the text ends early.
        {"x\\U+0041y", 0, {"x\\U+0041y"}, {0}, {0}, 0, 1},
        {"x\\M+12345y", 0, {"x\\M+12345y"}, {0}, {0}, 0, 1},
        {"x\\U+00", 0, {"x\\U+00"}, {0}, {0}, 0, 1},
        // Groups: seven open at most; the eighth, a close without a group and an open end each count.
        {"{{{{{{{{", 0, {""}, {0}, {0}, 2, 1},
        {"{{{{{{{{}}}}}}}}", 0, {""}, {0}, {0}, 2, 1},
        {"}a", 0, {"a"}, {0}, {0}, 1, 1},
        {"{{a", 0, {"a"}, {0}, {0}, 1, 1},
        // \A reads its value past blanks but passes over only the digits right after the letter.
        {"\\A 1;x", 0, {" 1;x"}, {0}, {0}, 0, 1},
        // The wrapping pass: words with their trailing blanks; the hard space joins two words.
        {"ab  cd", 1, {"ab  ", "cd"}, {0, 0}, {0, 0}, 0, 1},
        {"  x", 1, {"  ", "x"}, {0, 0}, {0, 0}, 0, 1},
        {"ab\\~cd ef", 1, {"ab\\~cd ", "ef"}, {0, 0}, {0, 0}, 0, 1},
        {"a \\Pb", 1, {"a ", "<P>", "b"}, {0, 0, 0}, {0, 1, 1}, 0, 1},
    };
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.contents << "\" wrap " << c.wrap);
        // Text and recorder are new for each case, since the recorder gathers events and a parse
        // may change the buffer.
        Contents text(c.contents);
        Recorder recorder;
        EXPECT_EQ(recorder.Parse(&text.state, c.wrap), c.result);
        EXPECT_EQ(recorder.Texts(), c.texts);
        EXPECT_EQ(recorder.Lines(), c.lines);
        std::vector<std::uint32_t> flags;
        for (const Event& e : recorder.events) flags.push_back(e.flags);
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(text.state.faultCount, c.faults);
        EXPECT_EQ(text.Text(), c.contents) << "only breaks and replacements change the contents";
    }
}

TEST(FormattedTextParseSequence, NullContentsCallNothing) {
    FormattedTextParseState state;
    // Line index, fault count and pen start with values other than zero so that the checks below
    // prove the parse resets them even when there is nothing to read.
    state.lineIndex = 5;
    state.faultCount = 3;
    state.pen = Vector3(1, 2, 3);
    Recorder recorder;
    EXPECT_EQ(recorder.Parse(&state, 0), 1);
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(state.lineIndex, 0);
    EXPECT_EQ(state.faultCount, 0);
    EXPECT_EQ(state.pen.x, 0.0);
}

TEST(FormattedTextParseSequence, StackedTextsCarryTheLowerTextBehindTheUpper) {
    struct Case {
        const char* contents;
        std::string upper;
        std::string lower;
    };
    // The first unescaped '/' or '^' divides the halves, and a ';' or the end of the contents
    // closes the code. A backslash that protects a character is dropped, so "\\" gives one
    // backslash, while a \U+ escape is kept whole for later conversion.
    const Case cases[] = {
        {"\\S1/2;", "1", "2"},
        {"\\S1^2;", "1", "2"},
        {"\\S1;", "1", ""},
        {"\\Sab/cd", "ab", "cd"},
        {"\\S1\\/2/3;", "1/2", "3"},    // an escaped '/' is part of the upper text
        {"\\S1/2/3^4;", "1", "2/3^4"},  // '/' and '^' are ordinary in the lower text
        {"\\S\\U+0041/\\\\;", "\\U+0041", "\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contents);
        Contents text(c.contents);
        Recorder recorder;
        recorder.Parse(&text.state, 0);
        // The checks below index the first event, so an empty list has to end the test here.
        ASSERT_FALSE(recorder.events.empty());
        EXPECT_EQ(recorder.events[0].text, c.upper);
        EXPECT_EQ(recorder.events[0].lower, c.lower);
        EXPECT_EQ(text.state.faultCount, 0);
    }
}

TEST(FormattedTextParseSequence, AStackedTextLongerThanItsBufferIsCutWithOneFault) {
    // The upper text alone has to be longer than the parser's stacked buffer; a shorter one would
    // not reach the cut.
    const std::string upper(1100, 'u');
    Contents text("\\S" + upper + "/" + std::string(10, 'l') + ";x");
    Recorder recorder;
    EXPECT_EQ(recorder.Parse(&text.state, 0), 1);
    ASSERT_EQ(recorder.events.size(), 2u);
    // Two bytes are held back for the terminators of the two halves, so reading the lower text one
    // byte past the upper still finds an ended string.
    EXPECT_EQ(recorder.events[0].text.size(), kStackedTextBufferSize - 2);
    EXPECT_EQ(recorder.events[0].lower, "");
    EXPECT_EQ(recorder.events[1].text, "x") << "the whole code was passed over";
    EXPECT_EQ(text.state.faultCount, 1);
}

// ---- Formats ----------------------------------------------------------------------------------------------

struct FormatCase {
    const char* contents;
    // A std::function and not a plain function pointer, because the \Q checks capture the degree
    // factor.
    std::function<bool(const RunFormat&)> check;
};

TEST(FormattedTextParseFormat, CodesChangeTheFormatOfTheRunAfterThem) {
    // \Q is written in degrees and stored in radians, so 30 becomes about 0.5236; the checks allow
    // for rounding in the product.
    const double degree = std::numbers::pi / 180.0;
    // The bounds are inclusive: tracking accepts 0.75 and 4 but not 0.5 or 4.5, and width accepts
    // 0.1 and 10 but not 0.05 or 10.5. A refused value keeps the one in force and not a default,
    // so "\Q30;\Q-5;" stays at 30 degrees. The closing ';' may be left out, as in "\H2.5x".
    const FormatCase cases[] = {
        {"\\H2.5;x", [](const RunFormat& f) { return f.height == 2.5; }},
        {"\\H2.5x", [](const RunFormat& f) { return f.height == 2.5; }},
        {"\\H0;x", [](const RunFormat& f) { return f.height == 1.0; }},
        {"\\H-3;x", [](const RunFormat& f) { return f.height == 1.0; }},
        {"\\H1e999;x", [](const RunFormat& f) { return f.height == 1.0; }},
        {"\\Q30;x", [&](const RunFormat& f) { return std::abs(f.obliqueAngle - 30 * degree) < 1e-12; }},
        {"\\Q30;\\Q-5;x", [&](const RunFormat& f) { return std::abs(f.obliqueAngle - 30 * degree) < 1e-12; }},
        {"\\T2;x", [](const RunFormat& f) { return f.trackingFactor == 2.0; }},
        {"\\T0.75;x", [](const RunFormat& f) { return f.trackingFactor == 0.75; }},
        {"\\T4;x", [](const RunFormat& f) { return f.trackingFactor == 4.0; }},
        {"\\T4.5;x", [](const RunFormat& f) { return f.trackingFactor == 1.0; }},
        {"\\T0.5;x", [](const RunFormat& f) { return f.trackingFactor == 1.0; }},
        {"\\W0.1;x", [](const RunFormat& f) { return f.widthFactor == kFormattedTextWrapThresholdFactor; }},
        {"\\W10;x", [](const RunFormat& f) { return f.widthFactor == 10.0; }},
        {"\\W10.5;x", [](const RunFormat& f) { return f.widthFactor == 1.0; }},
        {"\\W0.05;x", [](const RunFormat& f) { return f.widthFactor == 1.0; }},
        {"\\A2;x", [](const RunFormat& f) { return f.alignment == 2; }},
        {"\\A1x", [](const RunFormat& f) { return f.alignment == 1; }},
        {"\\A2;\\A3;x", [](const RunFormat& f) { return f.alignment == 2; }},
        {"\\C5;x", [](const RunFormat& f) { return f.colour == 5; }},
        {"\\C300x", [](const RunFormat& f) { return f.colour == 300; }},
        {"\\Farial,big;x",
         [](const RunFormat& f) {
             // Wrapped in std::string to compare characters; the names are arrays in the struct,
             // and a plain == would compare addresses.
             return std::string(f.fontName) == "arial" && std::string(f.bigFontName) == "big";
         }},
        {"\\Fa,b;\\Fc;x",
         [](const RunFormat& f) {
             // A font code without a comma changes only the main font, so "b" from the first code
             // remains.
             return std::string(f.fontName) == "c" && std::string(f.bigFontName) == "b";
         }},
        {"\\F;x", [](const RunFormat& f) { return f.fontName[0] == '\0'; }},
        {"{\\H3;\\C1;a}x", [](const RunFormat& f) { return f.height == 1.0 && f.colour == 7; }},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.contents);
        Contents text(c.contents);
        Recorder recorder;
        EXPECT_EQ(recorder.Parse(&text.state, 0), 1);
        ASSERT_FALSE(recorder.events.empty());
        // The last run is the one under test. In the group case the first run "a" has the changed
        // format and "x" shows that closing the group brought back the old one. The text also
        // proves that the code's own characters were consumed.
        EXPECT_EQ(recorder.events.back().text, "x");
        EXPECT_TRUE(c.check(recorder.events.back().format));
        EXPECT_EQ(text.state.faultCount, 0) << "out-of-bounds values are ignored, not faults";
    }
}

TEST(FormattedTextParseFormat, AFontNameKeepsItsFirst255CharactersAndTheRestIsText) {
    const std::string name(300, 'n');
    Contents text("\\F" + name + ";x");
    Recorder recorder;
    recorder.Parse(&text.state, 0);
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(std::string(recorder.events[0].format.fontName), name.substr(0, 255));
    // 300 - 255 = 45 characters are left over. Scanning resumes right behind the cut, so the ';'
    // is no longer the end of a code and becomes text as well.
    EXPECT_EQ(recorder.events[0].text, std::string(45, 'n') + ";x");
}

// The base format comes from the style when its fonts load, else from the alternate font setting or the
// default font.
namespace base_format {
// Null stands for a setting that is not there.
const char* g_alternate = nullptr;
const char* AlternateFont(const char* name) {
    return std::strcmp(name, kFormattedTextAlternateFontSetting) == 0 ? g_alternate : nullptr;
}
// Stands in for the style lookup: only style 42 loads. For others it answers 0 and leaves the
// format untouched, so the caller has to supply the fonts and factors itself.
int StyleLoads(ObjectId style, RunFormat* format) {
    if (style != 42) return 0;
    std::strcpy(format->fontName, "style.dff");
    std::strcpy(format->bigFontName, "big.dff");
    format->widthFactor = 0.8;
    format->obliqueAngle = 0.25;
    return 1;
}
}  // namespace base_format

TEST(FormattedTextParseFormat, TheBaseFormatComesFromTheStyleOrTheFallbackFont) {
    SettingLookupSet(&base_format::AlternateFont);
    // The earlier hook is kept so that it can be put back at the end; the hook outlives this test.
    const RunFormatStyleHook previous = RunFormatStyleHookSet(&base_format::StyleLoads);
    FormattedTextParseState text;
    text.height = 2.5;
    text.colour = 3;
    RunFormat format;
    // Filled with a non-zero pattern so that a field RunFormatBase forgets to set cannot pass as a
    // zero or null default.
    std::memset(&format, 0x55, sizeof format);

    text.textStyle = 42;
    RunFormatBase(&text, &format);
    EXPECT_STREQ(format.fontName, "style.dff");
    EXPECT_STREQ(format.bigFontName, "big.dff");
    EXPECT_EQ(format.widthFactor, 0.8);
    EXPECT_EQ(format.obliqueAngle, 0.25);
    // The style hook sets only fonts, width factor and oblique angle. Height and colour come from
    // the text state, and the remaining fields have to be set by RunFormatBase itself.
    EXPECT_EQ(format.height, 2.5);
    EXPECT_EQ(format.colour, 3);
    EXPECT_EQ(format.trackingFactor, 1.0);
    EXPECT_EQ(format.alignment, 0);
    EXPECT_EQ(format.runFlags, 0u);
    EXPECT_EQ(format.replacement, nullptr);

    text.textStyle = 43;  // its fonts do not load
    // The format still holds the values of style 42, so these checks also show that a failed style
    // leaves nothing behind from an earlier call.
    RunFormatBase(&text, &format);
    EXPECT_STREQ(format.fontName, kFormattedTextDefaultFontName);
    EXPECT_STREQ(format.bigFontName, "");
    EXPECT_EQ(format.widthFactor, 1.0);
    EXPECT_EQ(format.obliqueAngle, 0.0);

    base_format::g_alternate = "alt.dff";
    RunFormatBase(&text, &format);
    EXPECT_STREQ(format.fontName, "alt.dff");
    base_format::g_alternate = "";
    RunFormatBase(&text, &format);
    EXPECT_STREQ(format.fontName, kFormattedTextDefaultFontName);

    // Both hooks are process-wide; left in place they would change the fonts that later tests see.
    RunFormatStyleHookSet(previous);
    SettingLookupSet(nullptr);
    base_format::g_alternate = nullptr;
}

// ---- Answers ----------------------------------------------------------------------------------------------

TEST(FormattedTextParseAnswers, StopEndsTheParseAtOnce) {
    // The second callback comes from a different place in each text: a paragraph break, a stacked
    // text, a literal character, a fixed text, an unknown code and a run after a closed group.
    // Stop has to be obeyed at each of them.
    for (const char* contents : {"a\\Pb\\Pc", "a\\S1/2;b", "a\\\\b", "a\\~b", "a\\Xb", "{a}b"}) {
        SCOPED_TRACE(contents);
        Contents text(contents);
        Recorder recorder;
        recorder.answer = [](std::size_t i, const Event&, RunFormat*) { return i == 1 ? kRunAnswerStop : 1; };
        EXPECT_EQ(recorder.Parse(&text.state, 0), 0);
        // The call answered with stop is counted, and nothing may follow it.
        EXPECT_EQ(recorder.events.size(), 2u);
    }
}

TEST(FormattedTextParseAnswers, ReplaceSwapsThePendingRunAndScanningGoesOnAfterIt) {
    Contents text("ab cd\\Pef");
    Recorder recorder;
    // The replacement is passed through the format and counts only together with the replace
    // answer. String literals are used, so the pointer stays valid after the callback returns.
    recorder.answer = [](std::size_t, const Event& e, RunFormat* format) {
        if (e.text == "ab ") format->replacement = "WXYZ ";
        if (e.text == "ef") format->replacement = "";
        return e.text == "ab " || e.text == "ef" ? kRunAnswerReplace : kRunAnswerGoOn;
    };
    EXPECT_EQ(recorder.Parse(&text.state, 1), 1);
    EXPECT_EQ(text.Text(), "WXYZ cd\\P");
    // "WXYZ " never appears here: the parser moves on by the new length, so a replacement is not
    // scanned or handed over itself.
    EXPECT_EQ(recorder.Texts(), (std::vector<std::string>{"ab ", "cd", "<P>", "ef"}));
    EXPECT_EQ(text.state.faultCount, 0);
}

TEST(FormattedTextParseAnswers, AReplacementThatDoesNotFitLeavesTheRunAndCountsAFault) {
    // The buffer has 5 + 1 + 2 = 8 bytes. Replacing "ab " by 7 characters would need 10, so it is
    // refused; the parse goes on and "cd" still becomes "c".
    Contents text("ab cd", 2);
    Recorder recorder;
    recorder.answer = [](std::size_t i, const Event&, RunFormat* format) {
        format->replacement = i == 0 ? "abcdef " : "c";  // grows by 4, then shrinks by 1
        return kRunAnswerReplace;
    };
    EXPECT_EQ(recorder.Parse(&text.state, 1), 1);
    EXPECT_EQ(text.Text(), "ab c");
    EXPECT_EQ(text.state.faultCount, 1);
}

// In the wrapping pass answer 3 breaks the line in front of the run and hands it over again.
TEST(FormattedTextParseAnswers, BreakInsertsALineBreakInFrontOfThePiece) {
    struct Case {
        const char* contents;
        const char* breakBefore;  // the piece that answers 3 the first time it is handed over
        const char* after;
        std::vector<std::string> texts;
        std::vector<int> lines;
    };
    const Case cases[] = {
        {"aa bb cc", "bb ", "aa \nbb cc", {"aa ", "bb ", "bb ", "cc"}, {0, 0, 1, 1}},
        {"aa", "aa", "\naa", {"aa", "aa"}, {0, 1}},
        // The blanks of an all-blank run stay on the old line.
        {"a{}  b", "  ", "a{}  \nb", {"a", "  ", "", "b"}, {0, 0, 1, 1}},
        {"a\\{", "{", "a\n\\{", {"a", "{", "{", ""}, {0, 0, 1, 1}},
        {"a\\S1/2;", "1", "a\n\\S1/2;", {"a", "1", "1", ""}, {0, 0, 1, 1}},
        {"ab\\Lcd", "ab", "\nab\\Lcd", {"ab", "ab", "cd"}, {0, 1, 1}},
        // Not at a line-break character, a paragraph break or a fixed text.
        {"a\nb", "a", "a\nb", {"a", "b"}, {0, 1}},
        {"\\Pa", "<P>", "\\Pa", {"<P>", "a"}, {1, 1}},
        {"\\Xa", "\\", "\\Xa", {"\\", "Xa"}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contents);
        Contents text(c.contents);
        Recorder recorder;
        // Break is answered once only, because the piece is handed over again after the insertion
        // and then has to be let through.
        bool broken = false;
        recorder.answer = [&](std::size_t, const Event& e, RunFormat*) {
            if (broken || e.text != c.breakBefore) return kRunAnswerGoOn;
            broken = true;
            return kRunAnswerBreak;
        };
        EXPECT_EQ(recorder.Parse(&text.state, 1), 1);
        EXPECT_EQ(text.Text(), c.after);
        EXPECT_EQ(recorder.Texts(), c.texts);
        EXPECT_EQ(recorder.Lines(), c.lines);
    }
}

// Past the hundredth line nothing is inserted or counted any more; \P still resets the pen, a line-break
// character does not.
TEST(FormattedTextParseAnswers, TheLineLimitStopsBreaksAndCounting) {
    std::string contents;
    // 120 words are more than the line limit allows, so the later break answers meet the limit and
    // must not end the parse.
    for (int i = 0; i < 120; ++i) contents += "w ";
    Contents text(contents);
    Recorder recorder;
    recorder.answer = [](std::size_t, const Event&, RunFormat*) { return kRunAnswerBreak; };
    EXPECT_EQ(recorder.Parse(&text.state, 1), 1);
    EXPECT_EQ(text.state.lineIndex, kFormattedTextLastLine);
    const std::string after = text.Text();
    // The contents hold no line-break character of their own, so those counted are the inserted
    // ones, one for each step of the line index from 0.
    EXPECT_EQ(static_cast<int>(std::count(after.begin(), after.end(), '\n')), kFormattedTextLastLine);

    struct PenCase {
        const char* lastBreak;
        double penAfter;
    };
    for (const PenCase& c : {PenCase{"\\P", 0.0}, PenCase{"\n", 5.0}}) {
        SCOPED_TRACE(c.lastBreak);
        std::string lines;
        // These paragraph breaks bring the index exactly to its limit, so the break after "y" is
        // the first one that can no longer count.
        for (int i = 0; i < kFormattedTextLastLine; ++i) lines += "x\\P";
        Contents limited(lines + "y" + c.lastBreak + "z");
        Recorder pen;
        pen.answer = [&](std::size_t, const Event& e, RunFormat*) {
            // "y" leaves the pen at 5. The event for "z" records the pen before this function runs
            // again, so it shows what the break in between did: 0 after \P, still 5 after the
            // line-break character.
            if (e.text != "<P>") limited.state.pen.x = 5.0;  // a run moves the pen
            return kRunAnswerGoOn;
        };
        EXPECT_EQ(pen.Parse(&limited.state, 0), 1);
        EXPECT_EQ(limited.state.lineIndex, kFormattedTextLastLine);
        EXPECT_EQ(pen.events.back().text, "z");
        EXPECT_EQ(pen.events.back().line, kFormattedTextLastLine);
        EXPECT_EQ(pen.events.back().penX, c.penAfter);
    }
}

// ---- Buffer operations ------------------------------------------------------------------------------------

TEST(FormattedTextBuffer, LineBreakInsertShiftsTheRestAndResetsTheLine) {
    Contents text("abcd", 1);
    text.state.lineIndex = 3;
    text.state.pen = Vector3(2, 0, 0);
    text.state.advance = 4;
    EXPECT_EQ(LineBreakInsert(&text.state, 2), 1);
    EXPECT_EQ(text.Text(), "ab\ncd");
    EXPECT_EQ(text.state.lineIndex, 4);
    EXPECT_EQ(text.state.pen.x, 0.0);
    EXPECT_EQ(text.state.advance, 0.0);
    // "ab\ncd" and its terminator fill the 6 bytes, so a further break is refused and the text
    // stays as it was.
    EXPECT_EQ(LineBreakInsert(&text.state, 0), 0) << "no spare byte left";
    EXPECT_EQ(text.Text(), "ab\ncd");

    Contents last("ab");
    // Here there is spare room, so the refusal comes from the line limit alone.
    last.state.lineIndex = kFormattedTextLastLine;
    EXPECT_EQ(LineBreakInsert(&last.state, 1), 0);
    EXPECT_EQ(last.Text(), "ab");
    EXPECT_EQ(LineBreakInsert(&text.state, 99), 0) << "past the end";
}

TEST(FormattedTextBuffer, RunReplaceAnswersTheDifferenceOrRefuses) {
    struct Case {
        const char* contents;
        std::size_t spare;
        std::size_t position;
        std::size_t length;
        const char* replacement;
        // The new length minus the old one, by which a caller can move its own position; a refusal
        // has its own value and leaves the text unchanged.
        std::ptrdiff_t answer;
        const char* after;
    };
    // With 3 spare bytes, replacing 5 characters by 8 just fits and by 9 does not. Shrinking needs
    // no spare room. A range past the end of the text, such as 3 + 5 in "hello", is refused
    // however much room the buffer has.
    const Case cases[] = {
        {"hello world", 0, 0, 5, "bye", -2, "bye world"},
        {"hello world", 3, 6, 5, "planet", 1, "hello planet"},
        {"hello world", 3, 6, 5, "planets!!", kRunReplaceRefused, "hello world"},
        {"hello world", 3, 6, 5, "planetxx", 3, "hello planetxx"},
        {"hello", 0, 5, 0, "", 0, "hello"},
        {"hello", 9, 3, 5, "x", kRunReplaceRefused, "hello"},
        {"hello", 9, 0, 1, nullptr, kRunReplaceRefused, "hello"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.contents << " " << c.position << " " << c.length);
        Contents text(c.contents, c.spare);
        EXPECT_EQ(RunReplace(&text.state, c.position, c.length, c.replacement), c.answer);
        EXPECT_EQ(text.Text(), c.after);
    }
}

TEST(FormattedTextBuffer, CodeNumberReadTakesARealOrKeepsTheCurrentValue) {
    struct Case {
        const char* text;
        // Mode 1 turns degrees into radians, so "180" answers pi; mode 0 answers the number as
        // written.
        int mode;
        double answer;
        // Counts only the characters of the number; a closing ';' is left for the caller.
        std::size_t passed;
    };
    // An exponent needs digits, so "1e;" reads 1 and passes one character, and "0x10" stops after
    // the 0. An overflowing "1e999" keeps the current value yet is passed over in full, while text
    // without any digit passes nothing.
    const Case cases[] = {
        {"2.5;", 0, 2.5, 3},   {"-3x", 0, -3.0, 2}, {"+.5", 0, 0.5, 3},    {"7.", 0, 7.0, 2},
        {"1e2;", 0, 100.0, 3}, {"1e;", 0, 1.0, 1},  {";", 0, 9.0, 0},      {".;", 0, 9.0, 0},
        {"-;", 0, 9.0, 0},     {"0x10", 0, 0.0, 1}, {"1e999;", 0, 9.0, 5}, {"180", 1, std::numbers::pi, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::size_t position = 0;
        // 9.0 is the current value, which no valid case yields, so an answer of 9 means that the
        // number was not taken.
        EXPECT_DOUBLE_EQ(CodeNumberRead(c.text, &position, c.mode, 9.0), c.answer);
        EXPECT_EQ(position, c.passed);
    }
}

}  // namespace formatted_text_parser_test
}  // namespace drafter
