#include "entities/formatted_text/formatted_text_parser.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <system_error>

#include "foundation/path.h"

namespace drafter {

namespace formatted_text_parser_detail {

RunFormatStyleHook g_styleHook = nullptr;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Blanks that the run-time library's integer conversion passes over before the number.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Copies at most 255 characters of text into a name field and terminates it.
void NameCopy(char* field, const char* text) {
    std::size_t n = 0;
    while (text && text[n] != '\0' && n < kRunFormatNameSize - 1) {
        field[n] = text[n];
        ++n;
    }
    field[n] = '\0';
}

// The value of a \A or \C code as the run-time library's integer conversion reads it: leading blanks and a
// sign allowed, the digits after them; saturated to 32 bits instead of overflowing.
std::int32_t IntegerRead(const char* s) {
    while (IsSpace(*s)) ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    std::int64_t value = 0;
    for (; IsDigit(*s); ++s) {
        value = value * 10 + (*s - '0');
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) {
            value = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
        }
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int32_t>::max()) value = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

// Where a flush happens: it decides which answers count.
enum class FlushAt {
    kLineBreak,  // a line-break character: answers 0 and 2 only
    kCode,       // a code or a brace
    kBlanks,     // the blanks of the wrapping pass: on a break the leading blanks stay on the old line
    kEnd,        // the end of the text: also an empty run is handed over
};

// One parse: the format stack, the stacked-text buffer and the two positions (offsets into the contents,
// re-read after every callback so that nothing depends on where the contents stood before).
class FormattedTextScan {
public:
    FormattedTextScan(FormattedTextParseState* text, RunCallback callback, int wrapFlag, void* userValue)
        : text_(text), callback_(callback), wrap_(wrapFlag != 0), user_(userValue) {
        RunFormatBase(text, &stack_[0]);
    }

    int Run();

private:
    char At(std::size_t i) const { return text_->contents[i]; }
    RunFormat& Current() { return stack_[depth_]; }
    int Call(const char* runText, std::size_t length) {
        return callback_(runText, length, &Current(), text_->lineIndex, user_);
    }
    int CallPending() { return Call(text_->contents + runStart_, pos_ - runStart_); }

    bool Flush(FlushAt at);
    void Replace();
    void LineAdvance();
    bool Code();
    bool Literal(std::size_t backslash);
    bool Stacked(std::size_t backslash);
    std::size_t StackedCopy(std::size_t p, std::size_t limit);
    void FontCode(std::size_t p);
    std::size_t SemicolonPass(std::size_t p) const { return At(p) == ';' ? p + 1 : p; }

    FormattedTextParseState* text_;
    RunCallback callback_;
    bool wrap_;
    void* user_;
    RunFormat stack_[kRunFormatStackSize];
    int depth_ = 0;
    char stacked_[kStackedTextBufferSize];
    std::size_t stackedUsed_ = 0;
    bool stackedCut_ = false;
    std::size_t runStart_ = 0;
    std::size_t pos_ = 0;
};

// Hands the pending run over. False when the parse must end with 0.
bool FormattedTextScan::Flush(FlushAt at) {
    if (pos_ == runStart_ && at != FlushAt::kEnd) return true;
    const int answer = CallPending();
    if (answer == kRunAnswerStop) return false;
    if (answer == kRunAnswerReplace) {
        Replace();
        return true;
    }
    if (answer != kRunAnswerBreak || at == FlushAt::kLineBreak) return true;
    if (at == FlushAt::kBlanks) {
        while (runStart_ < pos_ && At(runStart_) == ' ') ++runStart_;
    }
    if (LineBreakInsert(text_, runStart_)) {
        ++runStart_;
        ++pos_;
    }
    return CallPending() != kRunAnswerStop;
}

// Answer 2: the pending run becomes the format's replacement. One that cannot be made leaves the run as it
// is and counts as a fault.
void FormattedTextScan::Replace() {
    const char* replacement = Current().replacement;
    Current().replacement = nullptr;
    const std::ptrdiff_t difference = RunReplace(text_, runStart_, pos_ - runStart_, replacement);
    if (difference == kRunReplaceRefused) {
        ++text_->faultCount;
        return;
    }
    pos_ = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(pos_) + difference);
}

// A line-break character or paragraph break: one line on, except on the last line.
void FormattedTextScan::LineAdvance() {
    if (text_->lineIndex < kFormattedTextLastLine) ++text_->lineIndex;
}

int FormattedTextScan::Run() {
    for (;;) {
        const char c = At(pos_);
        if (c == '\0') break;
        if (c == kFormattedTextLineBreak) {
            if (!Flush(FlushAt::kLineBreak)) return 0;
            runStart_ = ++pos_;
            if (text_->lineIndex < kFormattedTextLastLine) {
                ++text_->lineIndex;
                text_->pen = Vector3();
                text_->advance = 0.0;
            }
        } else if (c == ' ' && wrap_) {
            while (At(pos_) == ' ') ++pos_;
            if (!Flush(FlushAt::kBlanks)) return 0;
            runStart_ = pos_;
        } else if (c == '\\' && (At(pos_ + 1) == 'U' || At(pos_ + 1) == 'M')) {
            // An escape of one character stays inside the run.
            std::size_t count = At(pos_ + 1) == 'U' ? 7 : 8;
            while (count-- > 0 && At(pos_) != '\0') ++pos_;
        } else if (c == '\\' && At(pos_ + 1) == '~' && wrap_) {
            pos_ += 2;  // a hard space is no break opportunity
        } else if (c == '\\') {
            if (!Flush(FlushAt::kCode)) return 0;
            if (!Code()) return 0;
        } else if (c == '{') {
            if (!Flush(FlushAt::kCode)) return 0;
            if (depth_ < kRunFormatMaxGroups) {
                stack_[depth_ + 1] = stack_[depth_];
                ++depth_;
            } else {
                ++text_->faultCount;
            }
            runStart_ = ++pos_;
        } else if (c == '}') {
            if (!Flush(FlushAt::kCode)) return 0;
            if (depth_ > 0) {
                --depth_;
            } else {
                ++text_->faultCount;
            }
            runStart_ = ++pos_;
        } else {
            ++pos_;
        }
    }
    if (!Flush(FlushAt::kEnd)) return 0;
    if (depth_ > 0) ++text_->faultCount;
    return 1;
}

// The code whose backslash stands at the current position. False when the parse must end with 0.
bool FormattedTextScan::Code() {
    const std::size_t backslash = pos_;
    std::size_t p = backslash + 2;
    RunFormat& format = Current();
    switch (At(backslash + 1)) {
        case 'A':
        case 'C': {
            const std::int32_t value = IntegerRead(text_->contents + p);
            if (At(backslash + 1) == 'A') {
                if (value >= 0 && value <= 2) format.alignment = value;
            } else {
                format.colour = static_cast<std::int16_t>(value);
            }
            while (IsDigit(At(p))) ++p;
            pos_ = SemicolonPass(p);
            break;
        }
        case 'F':
            FontCode(p);
            break;
        case 'H': {
            const double value = CodeNumberRead(text_->contents, &p, 0, format.height);
            if (value > 0.0) format.height = value;
            pos_ = SemicolonPass(p);
            break;
        }
        case 'Q': {
            const double value = CodeNumberRead(text_->contents, &p, 1, 0.0);
            if (value >= 0.0) format.obliqueAngle = value;
            pos_ = SemicolonPass(p);
            break;
        }
        case 'T': {
            const double value = CodeNumberRead(text_->contents, &p, 0, format.trackingFactor);
            if (value >= kRunFormatMinTrackingFactor && value <= kRunFormatMaxTrackingFactor) {
                format.trackingFactor = value;
            }
            pos_ = SemicolonPass(p);
            break;
        }
        case 'W': {
            const double value = CodeNumberRead(text_->contents, &p, 0, format.widthFactor);
            if (value >= kFormattedTextWrapThresholdFactor && value <= kRunFormatMaxWidthFactor) {
                format.widthFactor = value;
            }
            pos_ = SemicolonPass(p);
            break;
        }
        case 'L':
            format.runFlags |= kRunFlagUnderline;
            pos_ = p;
            break;
        case 'l':
            format.runFlags &= ~kRunFlagUnderline;
            pos_ = p;
            break;
        case 'O':
            format.runFlags |= kRunFlagOverline;
            pos_ = p;
            break;
        case 'o':
            format.runFlags &= ~kRunFlagOverline;
            pos_ = p;
            break;
        case 'P':
            pos_ = p;
            LineAdvance();
            text_->pen = Vector3();
            text_->advance = 0.0;
            if (Call(nullptr, 0) == kRunAnswerStop) return false;
            break;
        case 'S':
            if (!Stacked(backslash)) return false;
            break;
        case '\\':
        case '{':
        case '}':
            if (!Literal(backslash)) return false;
            break;
        case '~':  // outside the wrapping pass (there it stays inside the run)
            pos_ = p;
            if (Call(kFormattedTextHardSpaceText, 1) == kRunAnswerStop) return false;
            break;
        default:
            // Unrecognised (also a backslash at the end): the fault text stands for the backslash and the
            // character after it starts the next run, so the code stays in the text as written.
            ++text_->faultCount;
            pos_ = backslash + 1;
            if (Call(kFormattedTextFaultText, 1) == kRunAnswerStop) return false;
            break;
    }
    runStart_ = pos_;
    return true;
}

// \\, \{ and \}: the character after the backslash as a run of one.
bool FormattedTextScan::Literal(std::size_t backslash) {
    pos_ = backslash + 2;
    int answer = Call(text_->contents + backslash + 1, 1);
    if (answer == kRunAnswerStop) return false;
    if (answer == kRunAnswerBreak) {
        if (LineBreakInsert(text_, backslash)) {
            ++backslash;
            ++pos_;
        }
        answer = Call(text_->contents + backslash + 1, 1);
        if (answer == kRunAnswerStop) return false;
    }
    return true;
}

// \F: the main font name up to ',', ';' or the end, then after a ',' the big font name up to ';' or the
// end; at most 255 characters each, the rest of a longer name is scanned as text.
void FormattedTextScan::FontCode(std::size_t p) {
    RunFormat& format = Current();
    std::size_t n = 0;
    while (At(p) != '\0' && At(p) != ',' && At(p) != ';' && n < kRunFormatNameSize - 1) {
        format.fontName[n++] = At(p++);
    }
    format.fontName[n] = '\0';
    if (At(p) == ',') {
        ++p;
        n = 0;
        while (At(p) != '\0' && At(p) != ';' && n < kRunFormatNameSize - 1) {
            format.bigFontName[n++] = At(p++);
        }
        format.bigFontName[n] = '\0';
    }
    pos_ = SemicolonPass(p);
}

// Copies one character of a stacked text at p into the buffer (a backslash before anything but the end,
// 'U' or 'M' is dropped and the next character copied as it is). Characters beyond the limit are passed
// over and mark the text as cut. Answers the position after what was read.
std::size_t FormattedTextScan::StackedCopy(std::size_t p, std::size_t limit) {
    char c = At(p);
    if (c == '\\') {
        const char next = At(p + 1);
        if (next != '\0' && next != 'U' && next != 'M') c = At(++p);
    }
    if (stackedUsed_ < limit) {
        stacked_[stackedUsed_++] = c;
    } else {
        stackedCut_ = true;
    }
    return p + 1;
}

// \S: upper text, '/' (with a bar), '^' (without) or ';' (empty lower text), lower text, ';'. The upper
// text is handed over with the lower text behind its terminator.
bool FormattedTextScan::Stacked(std::size_t backslash) {
    RunFormat& format = Current();
    format.runFlags = (format.runFlags & ~kRunFlagFractionBar) | kRunFlagStacked;
    stackedUsed_ = 0;
    stackedCut_ = false;
    std::size_t p = backslash + 2;
    // The upper text leaves room for both terminators.
    while (At(p) != '\0' && At(p) != '/' && At(p) != '^' && At(p) != ';') {
        p = StackedCopy(p, kStackedTextBufferSize - 2);
    }
    if (At(p) == '\0') {
        // Unended: the rest of the text from the backslash as one plain run, and the parse ends.
        ++text_->faultCount;
        format.runFlags &= ~kRunFlagStacked;
        const char* rest = text_->contents + backslash;
        Call(rest, std::strlen(rest));
        return false;
    }
    const std::size_t upperLength = stackedUsed_;
    stacked_[stackedUsed_++] = '\0';
    if (At(p) == '/') {
        format.runFlags |= kRunFlagFractionBar;
        ++p;
    } else if (At(p) == '^') {
        ++p;
    }
    while (At(p) != '\0' && At(p) != ';') p = StackedCopy(p, kStackedTextBufferSize - 1);
    stacked_[stackedUsed_] = '\0';
    pos_ = SemicolonPass(p);
    if (stackedCut_) ++text_->faultCount;

    int answer = Call(stacked_, upperLength);
    if (answer == kRunAnswerStop) return false;
    if (answer == kRunAnswerBreak) {
        if (LineBreakInsert(text_, backslash)) ++pos_;
        answer = Call(stacked_, upperLength);
        if (answer == kRunAnswerStop) return false;
    }
    Current().runFlags &= ~kRunFlagStacked;
    return true;
}

}  // namespace formatted_text_parser_detail

using formatted_text_parser_detail::FormattedTextScan;

RunFormatStyleHook RunFormatStyleHookSet(RunFormatStyleHook hook) {
    const RunFormatStyleHook previous = formatted_text_parser_detail::g_styleHook;
    formatted_text_parser_detail::g_styleHook = hook;
    return previous;
}

void RunFormatBase(const FormattedTextParseState* text, RunFormat* format) {
    const RunFormatStyleHook styleHook = formatted_text_parser_detail::g_styleHook;
    if (text->textStyle == kNullObjectId || !styleHook || styleHook(text->textStyle, format) != 1) {
        const char* alternate = SettingLookup(kFormattedTextAlternateFontSetting);
        formatted_text_parser_detail::NameCopy(
            format->fontName, alternate && alternate[0] != '\0' ? alternate : kFormattedTextDefaultFontName);
        format->bigFontName[0] = '\0';
        format->widthFactor = 1.0;
        format->obliqueAngle = 0.0;
    }
    format->trackingFactor = 1.0;
    format->height = text->height;
    format->colour = text->colour;
    format->alignment = 0;
    format->runFlags = 0;
    format->replacement = nullptr;
}

int FormattedTextParse(FormattedTextParseState* text, RunCallback callback, int wrapFlag, void* userValue) {
    text->pen = Vector3();
    text->advance = 0.0;
    text->lineIndex = 0;
    text->faultCount = 0;
    if (!text->contents) return 1;
    FormattedTextScan scan(text, callback, wrapFlag, userValue);
    return scan.Run();
}

int LineBreakInsert(FormattedTextParseState* text, std::size_t position) {
    if (text->lineIndex >= kFormattedTextLastLine || !text->contents) return 0;
    if (text->insertedBreakCount >= kFormattedTextLastLine || text->insertedBreakCount < 0) return 0;
    char* contents = text->contents;
    const std::size_t total = std::strlen(contents);
    if (position > total || total + 2 > text->contentsSize) return 0;
    std::memmove(contents + position + 1, contents + position, total - position + 1);
    contents[position] = kFormattedTextLineBreak;
    // Record the break in order; breaks at or after it move one on.
    std::int32_t at = text->insertedBreakCount;
    while (at > 0 && text->insertedBreaks[at - 1] >= position) {
        text->insertedBreaks[at] = text->insertedBreaks[at - 1] + 1;
        --at;
    }
    text->insertedBreaks[at] = static_cast<std::uint32_t>(position);
    ++text->insertedBreakCount;
    ++text->lineIndex;
    text->pen = Vector3();
    text->advance = 0.0;
    return 1;
}

std::ptrdiff_t RunReplace(FormattedTextParseState* text, std::size_t position, std::size_t length,
                          const char* replacement) {
    if (!replacement || !text->contents) return kRunReplaceRefused;
    char* contents = text->contents;
    const std::size_t total = std::strlen(contents);
    if (position > total || length > total - position) return kRunReplaceRefused;
    const std::size_t replacementLength = std::strlen(replacement);
    if (replacementLength > length && total - length + replacementLength + 1 > text->contentsSize) {
        return kRunReplaceRefused;
    }
    std::memmove(contents + position + replacementLength, contents + position + length,
                 total - position - length + 1);
    std::memcpy(contents + position, replacement, replacementLength);
    const std::ptrdiff_t difference =
        static_cast<std::ptrdiff_t>(replacementLength) - static_cast<std::ptrdiff_t>(length);
    // Recorded breaks behind the run move with the rest of the text.
    for (std::int32_t i = 0; i < text->insertedBreakCount; ++i) {
        if (text->insertedBreaks[i] >= position + length) {
            text->insertedBreaks[i] =
                static_cast<std::uint32_t>(static_cast<std::ptrdiff_t>(text->insertedBreaks[i]) + difference);
        }
    }
    return difference;
}

void ContentsStripBreaks(FormattedTextParseState* text) {
    char* contents = text->contents;
    const std::int32_t count = text->insertedBreakCount;
    text->insertedBreakCount = 0;
    if (!contents || count <= 0) return;
    // One forward pass: copy everything but the recorded breaks (each checked to be a break still).
    const std::size_t total = std::strlen(contents);
    std::size_t read = 0;
    std::size_t write = 0;
    std::int32_t next = 0;
    for (; read < total; ++read) {
        if (next < count && text->insertedBreaks[next] == read) {
            ++next;
            if (contents[read] == kFormattedTextLineBreak) continue;
        }
        contents[write++] = contents[read];
    }
    contents[write] = '\0';
}

double CodeNumberRead(const char* text, std::size_t* position, int mode, double current) {
    using formatted_text_parser_detail::IsDigit;
    const char* s = text + *position;
    std::size_t end = 0;
    if (s[end] == '+' || s[end] == '-') ++end;
    std::size_t digits = 0;
    for (; IsDigit(s[end]); ++end) ++digits;
    if (s[end] == '.') {
        for (++end; IsDigit(s[end]); ++end) ++digits;
    }
    if (digits == 0) return current;
    if (s[end] == 'e' || s[end] == 'E') {
        std::size_t exponent = end + 1;
        if (s[exponent] == '+' || s[exponent] == '-') ++exponent;
        if (IsDigit(s[exponent])) {
            while (IsDigit(s[exponent])) ++exponent;
            end = exponent;
        }
    }
    *position += end;
    // from_chars takes no '+'.
    const char* first = s[0] == '+' ? s + 1 : s;
    double value = 0.0;
    const std::from_chars_result result = std::from_chars(first, s + end, value);
    if (result.ec != std::errc() || !std::isfinite(value)) return current;
    if (mode == 1) value = value * std::numbers::pi / 180.0;
    return value;
}

}  // namespace drafter
