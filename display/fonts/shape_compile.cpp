#include "display/fonts/shape_compile.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "database/core/fixed_names.h"
#include "display/fonts/shape_codes.h"
#include "display/fonts/shape_font_file.h"
#include "foundation/char_class.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/path.h"
#include "foundation/stream.h"

namespace drafter {

namespace {

// ---- Messages ----

// The compiler's own error numbers and the message item of each; the argument kinds follow the table.
struct ErrorMessage {
    int error;
    int item;
    const char* text;
};
constexpr ErrorMessage kErrorMessages[] = {
    {1, 4, "Each shape must start with a line beginning with '*'.\n"},
    {2, 5, "Shape number %d is too high for this kind of font.\n"},
    {3, 6, "A shape cannot have %d code bytes.\n"},
    {4, 7, "A code byte is out of range.\n"},
    {5, 8, "A code byte holds a character that is not a number.\n"},
    {6, 9, "The line goes on after the shape's last code byte.\n"},
    {7, 10, "Parentheses do not match.\n"},
    {8, 11, "The shape's code bytes end inside a command or parenthesis.\n"},
    {9, 12, "Operand %d must lie in -128 to 127.\n"},
    {10, 13, "Operand %d must lie in 0 to 255.\n"},
    {11, 14, "Operand %d of a scale change cannot be 0.\n"},
    {12, 15, "Shape number %d is defined twice.\n"},
    {13, 16, "The shape's last code byte must be its end byte 0.\n"},
    {14, 17, "Code byte 15 is not valid.\n"},
    {15, 18, "A line or a number is too long.\n"},
    {16, 22, "The shape number is not a number.\n"},
};
constexpr int kItemCompiling = 1;
constexpr int kItemNoShapes = 2;
constexpr int kItemErrorAt = 3;
constexpr int kItemCompiled = 19;
constexpr int kItemNotWritten = 20;

void Print(int item, const char* fallback, ...) {
    va_list args;
    va_start(args, fallback);
    char buffer[512];
    // Our own formatter, through a va_list: format into a buffer, then print it as it stands.
    std::vsnprintf(buffer, sizeof buffer, MsgTextOr(kShapeCompileMessageGroup, item, fallback), args);
    va_end(args);
    ConsolePrint("%s", buffer);
}

// ---- The byte reader's pending state ----

// What the next code byte is to the command it belongs to.
enum class Expect {
    Command,        // a command byte
    Unsigned,       // an operand 0..255
    Signed,         // an operand -128..127
    Scale,          // the operand of 3 or 4: 1..255
    Octant,         // an octant byte: 0..255, or -1..-127 for clockwise (bit 7 with the magnitude)
    SubShape,       // the operand of code 7 in a file font: 0 starts the extended form
    PairX,          // the dx of a list pair (9, 13)
    PairY,          // its dy; (0, 0) ends the list
    Bulge,          // the bulge of a list triple (13)
    Data,           // a header byte 0..255 (shape 0)
    Ended,          // after the end byte
};

struct Pending {
    Expect queue[8];
    int head = 0;
    int size = 0;
    int listCode = 0;  // 9 or 13 while a list runs
    int listX = 0;
};

// ---- Module state (one compile at a time) ----

struct CompileState {
    PagedFile* source = nullptr;
    std::string displayName;
    char line[kShapeLineBufferSize] = {};
    int lineNumber = 0;
    const char* cursor = nullptr;  // the byte reader's place in line
    int kind = 0;
    int shapeCount = 0;
    int lowest = kShapeMaxNumberWide + 1;
    int highest = -1;
    std::vector<bool> defined;
    std::vector<ShapeRecord> records;
    std::vector<BigFontRange> ranges;
    ShapeRecord record;
    int remaining = 0;
    int depth = 0;  // open parentheses
    Pending pending;
    int errorValue = 0;
};
CompileState* g_state = nullptr;

// Reads the next line into the buffer (without its line end) → 1, 0 at the end of the file, -1 when the line
// is longer than the buffer holds.
int LineRead(CompileState& s) {
    int n = 0, c = 0;
    bool any = false, tooLong = false;
    while ((c = StreamGetChar(s.source)) != -1) {
        any = true;
        if (c == '\n') break;
        if (c == '\r') continue;
        if (n < kShapeLineBufferSize - 2) s.line[n++] = static_cast<char>(c);
        else tooLong = true;
    }
    s.line[n] = '\0';
    if (!any) return 0;
    ++s.lineNumber;
    s.cursor = s.line;
    return tooLong ? -1 : 1;
}

bool BlankOrComment(const char* p) {
    while (*p == ' ' || *p == '\t') ++p;
    return *p == '\0' || *p == ';';
}

// Parses a number at p: decimal, or hexadecimal after a leading 0 → 1 decimal, -1 the hexadecimal form, 0 no
// number, 15 too many digits. end gets the first character after it.
int NumberParse(const char* p, long* value, const char** end) {
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    if (!std::isdigit(static_cast<unsigned char>(*p))) return 0;
    int form = 1;
    long v = 0;
    int digits = 0;
    if (*p == '0' && std::isxdigit(static_cast<unsigned char>(p[1]))) {
        form = -1;
        ++p;
        while (std::isxdigit(static_cast<unsigned char>(*p))) {
            const int c = std::tolower(static_cast<unsigned char>(*p++));
            v = v * 16 + (std::isdigit(c) ? c - '0' : c - 'a' + 10);
            if (++digits > 6) return 15;
        }
    } else {
        while (std::isdigit(static_cast<unsigned char>(*p))) {
            v = v * 10 + (*p++ - '0');
            if (++digits > 6) return 15;
        }
    }
    *value = negative ? -v : v;
    *end = p;
    return form;
}

void Expecting(Pending& q, Expect e) {
    if (q.size < 8) q.queue[(q.head + q.size++) % 8] = e;
}

// What follows a command byte.
int CommandQueue(CompileState& s, int code) {
    Pending& q = s.pending;
    switch (code) {
        case kShapeCodeEnd:
            Expecting(q, Expect::Ended);
            return 0;
        case kShapeCodeScaleDivide:
        case kShapeCodeScaleMultiply:
            Expecting(q, Expect::Scale);
            return 0;
        case kShapeCodeSubShape:
            if (s.kind == 1) {
                Expecting(q, Expect::Unsigned);
                Expecting(q, Expect::Unsigned);
            } else {
                Expecting(q, Expect::SubShape);
            }
            return 0;
        case kShapeCodeDisplacement:
            Expecting(q, Expect::Signed);
            Expecting(q, Expect::Signed);
            return 0;
        case kShapeCodeDisplacementList:
        case kShapeCodeBulgeArcList:
            q.listCode = code;
            Expecting(q, Expect::PairX);
            return 0;
        case kShapeCodeOctantArc:
            Expecting(q, Expect::Unsigned);
            Expecting(q, Expect::Octant);
            return 0;
        case kShapeCodeFractionalArc:
            for (int i = 0; i < 4; ++i) Expecting(q, Expect::Unsigned);
            Expecting(q, Expect::Octant);
            return 0;
        case kShapeCodeBulgeArc:
            Expecting(q, Expect::Signed);
            Expecting(q, Expect::Signed);
            Expecting(q, Expect::Signed);
            return 0;
        case kShapeCodeInvalid:
            return 14;
        default:
            return 0;  // 1, 2, 5, 6, 14 and the vectors stand alone
    }
}

// Checks one code byte against the pending state and stores it → 0 or the byte reader's error.
int ByteTake(CompileState& s, long v) {
    if (v < -128 || v > 255) return 4;
    Pending& q = s.pending;
    Expect e = q.size ? q.queue[q.head] : Expect::Command;
    if (q.size) {
        q.head = (q.head + 1) % 8;
        --q.size;
    }
    std::uint8_t byte = static_cast<std::uint8_t>(v & 0xFF);
    s.errorValue = static_cast<int>(v);
    switch (e) {
        case Expect::Ended:
            return 13;
        case Expect::Data:
            if (v < 0) return 10;
            break;
        case Expect::Command:
            if (v < 0) return 4;
            if (const int error = CommandQueue(s, static_cast<int>(v))) return error;
            break;
        case Expect::Unsigned:
            if (v < 0) return 10;
            break;
        case Expect::Signed:
            if (v > 127) return 9;
            break;
        case Expect::Scale:
            if (v < 0) return 10;
            if (v == 0) return 11;
            break;
        case Expect::Octant:
            if (v < 0) byte = static_cast<std::uint8_t>(kShapeOctantClockwise | (-v & 0x7F));
            break;
        case Expect::SubShape:
            if (v < 0) return 10;
            if (v == 0) {
                // The extended form: code high and low, origin x and y, width and height.
                Expecting(q, Expect::Unsigned);
                Expecting(q, Expect::Unsigned);
                Expecting(q, Expect::Signed);
                Expecting(q, Expect::Signed);
                Expecting(q, Expect::Unsigned);
                Expecting(q, Expect::Unsigned);
            }
            break;
        case Expect::PairX:
            if (v > 127) return 9;
            q.listX = static_cast<int>(v);
            Expecting(q, Expect::PairY);
            break;
        case Expect::PairY:
            if (v > 127) return 9;
            if (q.listX != 0 || v != 0) {
                if (q.listCode == kShapeCodeBulgeArcList) Expecting(q, Expect::Bulge);
                else Expecting(q, Expect::PairX);
            }
            break;
        case Expect::Bulge:
            if (v > 127) return 9;
            Expecting(q, Expect::PairX);
            break;
    }
    s.record.bytes.push_back(byte);
    --s.remaining;
    return 0;
}

// Reads code bytes from the lines until the shape's count is used up → 0 or an error number.
int CodeBytesRead(CompileState& s) {
    while (s.remaining > 0) {
        const char* p = s.cursor;
        while (*p == ' ' || *p == '\t' || *p == ',') ++p;
        if (*p == '\0' || *p == ';') {
            const int got = LineRead(s);
            if (got == 0) return 8;
            if (got < 0) return 15;
            continue;
        }
        if (*p == '(') {
            if (s.depth) return 7;
            ++s.depth;
            s.cursor = p + 1;
            continue;
        }
        if (*p == ')') {
            if (!s.depth) return 7;
            --s.depth;
            s.cursor = p + 1;
            continue;
        }
        long value = 0;
        const char* end = p;
        const int form = NumberParse(p, &value, &end);
        if (form == 0) return 5;
        if (form == 15) return 15;
        s.cursor = end;
        if (const int error = ByteTake(s, value)) return error;
    }
    // The rest of the line may close a parenthesis; anything else is text left over.
    const char* p = s.cursor;
    for (;; ++p) {
        if (*p == ' ' || *p == '\t' || *p == ',') continue;
        if (*p == ')' && s.depth) {
            --s.depth;
            continue;
        }
        break;
    }
    if (*p == ')') return 7;
    if (*p != '\0' && *p != ';') return 6;
    if (s.depth) return 8;
    // The last byte must be the end byte, reached at command level.
    const Pending& q = s.pending;
    if (q.size == 0 || q.queue[q.head] != Expect::Ended) {
        return q.size && q.queue[q.head] != Expect::Ended ? 8 : 13;
    }
    return 0;
}

// Parses "*number,count,name" and reads the shape's code bytes into s.record → 0 or an error number.
int ShapeParse(CompileState& s) {
    const char* p = s.line;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p != '*') return 1;
    ++p;
    while (*p == ' ' || *p == '\t') ++p;
    long number = 0;
    const char* end = p;
    const int form = NumberParse(p, &number, &end);
    if ((form != 1 && form != -1) || number < 0) return 16;
    p = end;
    s.errorValue = static_cast<int>(number);
    const int limit = s.kind == 0 ? kShapeMaxNumberOrdinary : kShapeMaxNumberWide;
    if (number > limit) return 2;
    if (s.defined[static_cast<std::size_t>(number)]) return 12;
    if (number < s.lowest) s.lowest = static_cast<int>(number);
    if (number > s.highest) s.highest = static_cast<int>(number);
    while (*p == ' ' || *p == '\t') ++p;
    long count = 0;
    if (*p != ',') return 3;
    ++p;
    while (*p == ' ' || *p == '\t') ++p;
    const int countForm = NumberParse(p, &count, &end);
    s.errorValue = static_cast<int>(countForm == 1 || countForm == -1 ? count : 0);
    if (countForm != 1 && countForm != -1) return 3;
    if (count < 1 || count > kShapeMaxCodeBytes) return 3;
    if (number == 0 && s.kind == 0 && (count < 4 || count > 5)) return 3;
    if (number == 0 && s.kind == 2 && (count < 6 || count > 7)) return 3;
    p = end;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == ',') ++p;
    // The name: the rest of the line, without surrounding blanks.
    std::string name(p);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    std::size_t lead = 0;
    while (lead < name.size() && (name[lead] == ' ' || name[lead] == '\t')) ++lead;
    name.erase(0, lead);
    if (number != 0) {
        std::string upper = name;
        StrUpperInPlace(upper.data());
        // A name with lower-case letters is stored empty.
        if (upper != name) name.clear();
    }
    s.record.number = static_cast<int>(number);
    s.record.bytes.assign(name.begin(), name.end());
    s.record.bytes.push_back(0);
    s.remaining = static_cast<int>(count);
    s.depth = 0;
    s.pending = Pending{};
    if (number == 0) {
        // The header shape holds data bytes, the last of them the end byte.
        for (long i = 0; i + 1 < count; ++i) Expecting(s.pending, Expect::Data);
    }
    s.cursor = s.line + std::strlen(s.line);
    return CodeBytesRead(s);
}

// The big font's lead-byte ranges after its keyword → 0 or an error number.
int BigRangesParse(CompileState& s, const char* p) {
    std::vector<long> values;
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == ',') ++p;
        if (*p == '\0' || *p == ';') break;
        long value = 0;
        const char* end = p;
        const int form = NumberParse(p, &value, &end);
        if (form == 0) return 5;
        if (form == 15) return 15;
        if (value < 0 || value > 0xFFFF) return 4;
        values.push_back(value);
        p = end;
    }
    if (values.size() % 2) return 8;
    for (std::size_t i = 0; i < values.size(); i += 2)
        s.ranges.push_back(BigFontRange{static_cast<std::uint16_t>(values[i]), static_cast<std::uint16_t>(values[i + 1])});
    return 0;
}

int ErrorReport(CompileState& s, int error) {
    for (const ErrorMessage& m : kErrorMessages) {
        if (m.error != error) continue;
        Print(kItemErrorAt, "\nError in line %d of %s:\n", s.lineNumber, s.displayName.c_str());
        Print(m.item, m.text, s.errorValue);
        break;
    }
    return 0;
}

// Compiles the open source into outputName → 1 or 0.
int CompileOpenSource(CompileState& s) {
    s.defined.assign(kShapeMaxNumberWide + 1, false);
    const int first = LineRead(s);
    if (first <= 0) return ErrorReport(s, first < 0 ? 15 : 1);
    std::string upper(s.line);
    StrUpperInPlace(upper.data());
    const std::size_t wideLength = sizeof kShapeKeywordWide - 1;
    const std::size_t bigLength = sizeof kShapeKeywordBig - 1;
    bool haveLine = true;
    if (upper.compare(0, wideLength, kShapeKeywordWide) == 0) {
        s.kind = 1;
        haveLine = false;
    } else if (upper.compare(0, bigLength, kShapeKeywordBig) == 0) {
        s.kind = 2;
        if (const int error = BigRangesParse(s, s.line + bigLength)) return ErrorReport(s, error);
        haveLine = false;
    }
    for (;;) {
        if (!haveLine) {
            const int got = LineRead(s);
            if (got == 0) break;
            if (got < 0) return ErrorReport(s, 15);
        }
        haveLine = false;
        if (BlankOrComment(s.line)) continue;
        if (const int error = ShapeParse(s)) return ErrorReport(s, error);
        s.defined[static_cast<std::size_t>(s.record.number)] = true;
        s.records.push_back(std::move(s.record));
        s.record = ShapeRecord{};
        ++s.shapeCount;
    }
    if (s.shapeCount == 0 || s.highest < s.lowest) {
        Print(kItemNoShapes, "\nThe source holds no shapes.\n");
        return 0;
    }
    const int kind = s.kind == 0 ? kFontFileShape : s.kind == 1 ? kFontFileGlyph : kFontFileBig;
    std::vector<std::uint8_t> image;
    if (!ShapeFontImage(kind, s.records, s.ranges.data(), static_cast<int>(s.ranges.size()), &image) ||
        !FontFileReplace(s.displayName.c_str(), image.data(), image.size())) {
        Print(kItemNotWritten, "\nThe compiled font could not be written.\n");
        return 0;
    }
    if (s.kind == 1)
        Print(kItemCompiled, "\nCompiled %s: %d bytes.\n", s.displayName.c_str(), static_cast<int>(image.size()));
    return 1;
}

// Runs a compile of the open source (reopened as text) with the output name; frees everything.
int CompileRun(PagedFile* source, const char* outputName) {
    CompileState state;
    state.source = source;
    state.displayName = outputName;
    CompileState* outer = g_state;
    g_state = &state;
    const int result = CompileOpenSource(state);
    g_state = outer;
    StreamClose(source);
    return result;
}

// The output name of a source path: its extension replaced by the compiled font's.
std::string OutputNameOf(const char* path) {
    std::string out(path);
    const std::size_t slash = out.find_last_of('/');
    const std::size_t dot = out.find('.', slash == std::string::npos ? 0 : slash + 1);
    if (dot != std::string::npos) out.erase(dot);
    return out + kShapeFontExtension;
}

// Whether "%!" stands within the first bytes of the stream (an outline font).
bool OutlineMarked(PagedFile* stream) {
    std::uint8_t probe[kShapeProbeBytes];
    const std::size_t n = StreamRead(probe, 1, sizeof probe, stream);
    const std::size_t window = n < static_cast<std::size_t>(kShapeOutlineMarkWindow) ? n : kShapeOutlineMarkWindow;
    for (std::size_t i = 0; i + 1 < window; ++i)
        if (probe[i] == '%' && probe[i + 1] == '!') return true;
    return false;
}

}  // namespace

int ShapeFileCompile(const char* name) {
    if (!name || !*name) return 0;
    char path[kPathMax];
    PagedFile* stream = nullptr;
    std::string displayName;
    // The source, then a binary outline font, each quietly.
    if (PathResolve(kPathQuiet, nullptr, name, kShapeSourceExtension, "rb", &stream, path) == kPathDone && stream) {
        displayName = OutputNameOf(path);
    } else if (PathResolve(kPathQuiet, nullptr, name, ".pfb", "rb", &stream, path) == kPathDone && stream) {
        displayName = OutputNameOf(path);
    } else {
        // A short base name filled to 8 characters.
        char directory[kPathMax], fileName[kPathNameMax], base[kPathNameMax], extension[kPathNameMax];
        bool found = false;
        if (PathSplit(name, true, directory, fileName, false) >= 0 &&
            PathSplitExt(fileName, base, extension, false) >= 0 && std::strlen(base) < 8) {
            std::string filled(base);
            filled.append(8 - filled.size(), kShapeSourceFillChar);
            const std::string tried = std::string(directory) + filled + extension;
            if (PathResolve(kPathQuiet, nullptr, tried.c_str(), kShapeSourceExtension, "rb", &stream, path) ==
                    kPathDone &&
                stream) {
                displayName = std::string(directory) + filled + kShapeFontExtension;
                found = true;
            }
        }
        // Last, a text outline font, with the not-found report.
        if (!found) {
            if (PathResolve(0, nullptr, name, ".pfa", "rb", &stream, path) != kPathDone || !stream) return 0;
            displayName = OutputNameOf(path);
        }
    }
    Print(kItemCompiling, "\nCompiling shape font...\n");
    if (OutlineMarked(stream)) {
        StreamSeek(stream, 0, 0);
        const int result = OutlineFontConvert(stream, displayName.c_str(), nullptr, 0);
        StreamClose(stream);
        return result;
    }
    StreamClose(stream);
    PagedFile* source = nullptr;
    char reopened[kPathMax];
    if (PathResolve(0, nullptr, path, kShapeSourceExtension, "r", &source, reopened) != kPathDone || !source)
        return 0;
    return CompileRun(source, displayName.c_str());
}

int ShapeFileCompileTo(const char* path, const char* outputPath) {
    if (!path || !outputPath) return 0;
    PagedFile* source = StreamOpen(path, "r");
    if (!source) return 0;
    return CompileRun(source, outputPath);
}


}  // namespace drafter
