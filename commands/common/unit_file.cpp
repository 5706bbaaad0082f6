// The unit conversion file: the definition search, the entry reader, the expression parser, conversion,
// name forms and the drawing-unit names.
#include "commands/common/unit_file.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "database/core/fixed_names.h"
#include "foundation/char_class.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/path.h"
#include "foundation/stream.h"

namespace drafter {
namespace {

// The factor and offset a parse starts from: the unit constant and the base value.
constexpr double kUnitConstant = 1.0;
constexpr double kUnitBaseValue = 0.0;
// The letters of the base dimensions, in record order.
constexpr char kDimensionLetters[kUnitBaseDimensions + 1] = "LMTKA";
// A definition read over continuation lines holds at most this many characters.
constexpr std::size_t kEntryMax = 4 * kUnitLineMax;

// Null while no file is open; UnitFileFind then answers 0. ReadLine reads from it without a test,
// so it may be called only after UnitFileFind has checked it.
PagedFile* g_unitFile = nullptr;
bool g_searched = false;  // the support path was searched (or a file given, or the file closed)
// A failed search leaves it at the end of the file, so a following search without
// kUnitFindFromStart finds nothing.
long g_position = 0;      // after the last definition line tried
DrawingUnitNames g_drawingUnits;

bool Blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string Trim(const std::string& text) {
    // The two ends close in on each other; for an all-blank text a reaches b and the answer is the
    // empty string.
    std::size_t a = 0, b = text.size();
    while (a < b && Blank(text[a])) ++a;
    while (b > a && Blank(text[b - 1])) --b;
    return text.substr(a, b - a);
}

// One line of the file without its line end → false at the end of the file. A longer line is cut at
// kUnitLineMax characters and the rest of it skipped, so that its tail never reads as a line of its own.
bool ReadLine(std::string* line) {
    char buffer[kUnitLineMax + 1];
    if (!StreamGetLine(buffer, sizeof buffer, g_unitFile)) return false;
    *line = buffer;
    // No line end in the buffer means either a line that was cut or a last line without one. In
    // the second case the skip loop ends at once on -1.
    if (line->empty() || line->back() != '\n') {
        for (int c = StreamGetChar(g_unitFile); c != -1 && c != '\n'; c = StreamGetChar(g_unitFile)) {
        }
    }
    while (!line->empty() && (line->back() == '\n' || line->back() == '\r')) line->pop_back();
    return true;
}

// Runs on each physical line before lines are joined, so a "\" inside a comment does not continue
// a definition. The "\" must be the last character left: followed by a blank, it does not continue
// either.
void CutComment(std::string* line) {
    const std::size_t at = line->find(';');
    if (at != std::string::npos) line->erase(at);
}

// A whole real in text → true with its value.
bool WholeReal(const std::string& text, double* out) {
    // On an empty text strtod stops at the start, which is also the end, and the test below would
    // take it as 0.
    if (text.empty()) return false;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // Trailing characters refuse the text, so "3x" is no number. Overflowing text such as "1e999"
    // reads as infinity and is refused, as are "inf" and "nan".
    if (end != text.c_str() + text.size() || !std::isfinite(value)) return false;
    *out = value;
    return true;
}

// The value part of a definition ("factor dimensions [@ offset]") → true with the record's numbers.
bool ReadValuePart(const std::string& text, UnitRecord* record) {
    // Works on a copy: the offset is cut off first, then the rest is read as blank-separated
    // tokens, the factor before the dimensions. "1/2 L2 T-1 @ 5" gives factor 0.5, exponents 2 for
    // L and -1 for T, and offset 5.
    std::string body = text;
    double offset = kUnitBaseValue;
    const std::size_t at = body.find('@');
    if (at != std::string::npos) {
        // An "@" with nothing after it refuses the definition, since WholeReal does not take an
        // empty text.
        if (!WholeReal(Trim(body.substr(at + 1)), &offset)) return false;
        body.erase(at);
    }
    std::size_t p = 0;
    // Gives the next token and moves p past it; the empty string marks the end of the text.
    auto next = [&]() {
        while (p < body.size() && Blank(body[p])) ++p;
        const std::size_t start = p;
        while (p < body.size() && !Blank(body[p])) ++p;
        return body.substr(start, p - start);
    };
    const std::string factorText = next();
    double factor = 0.0;
    // A quotient has to be written without blanks. In "1 / 3" the factor is 1 and the "/" is then
    // refused as a dimension letter.
    const std::size_t slash = factorText.find('/');
    if (slash != std::string::npos) {
        double a = 0.0, b = 0.0;
        if (!WholeReal(factorText.substr(0, slash), &a) || !WholeReal(factorText.substr(slash + 1), &b) ||
            b == 0.0)
            return false;
        factor = a / b;
    } else if (!WholeReal(factorText, &factor)) {
        return false;
    }
    // UnitConvertValue divides by the factor, so zero is refused here, also one reached by
    // underflow of the quotient; an overflowing quotient fails the second test.
    if (!(factor != 0.0) || !std::isfinite(factor)) return false;
    std::int8_t exponents[kUnitBaseDimensions] = {};
    for (std::string token = next(); !token.empty(); token = next()) {
        // Letters are taken case-blind. strchr also matches the terminating zero of the letter
        // list, hence the second test on the next line.
        const char* letter = std::strchr(kDimensionLetters, CharToUpper(static_cast<unsigned char>(token[0])));
        if (!letter || !*letter) return false;
        long exponent = 1;
        if (token.size() > 1) {
            char* end = nullptr;
            // The rest of the token must be a whole integer within the power limit: "T-1" gives
            // -1, "Lx" and "L1.5" are refused.
            exponent = std::strtol(token.c_str() + 1, &end, 10);
            if (*end != '\0' || exponent < -kUnitPowerMax || exponent > kUnitPowerMax) return false;
        }
        // A letter given twice keeps its last exponent; the two are not added. The limit of 127
        // makes the cast lossless.
        exponents[letter - kDimensionLetters] = static_cast<std::int8_t>(exponent);
    }
    // The record is written after every check has passed, so a refused text leaves it as it was.
    std::memcpy(record->exponents, exponents, sizeof exponents);
    record->scale = factor;
    record->offset = offset;
    return true;
}

// Compares two names case-blind.
bool SameName(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (CharToUpper(static_cast<unsigned char>(*a)) != CharToUpper(static_cast<unsigned char>(*b)))
            return false;
    // The loop stops where the shorter name ends; the names are equal only if both end there, so
    // "inch" does not match "inches".
    return *a == *b;
}

// The entry reader: the definition whose first line (marker removed) is text, read on over continuation
// lines; compared with the wanted name → true with the record when one of its names matches.
bool ReadEntry(std::string text, const char* wanted, UnitRecord* entry) {
    // Lines are joined with nothing between them: "0.30\" followed by "48 L" reads as "0.3048 L".
    // A blank needed between two tokens must stand before the "\" or at the start of the next
    // line.
    while (!text.empty() && text.back() == '\\') {
        text.pop_back();
        std::string more;
        // A "\" on the last line of the file is dropped and the definition is judged by what was
        // read so far.
        if (!ReadLine(&more)) break;
        CutComment(&more);
        // Bounds the joined text, so a long chain of continuation lines cannot grow it without
        // end; the whole definition is refused.
        if (text.size() + more.size() > kEntryMax) return false;
        text += more;
    }
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    const std::string names = text.substr(0, colon);
    bool named = false;
    std::size_t p = 0;
    // Running up to p equal to the size covers a list ending in ","; the empty last name is
    // skipped below.
    while (p <= names.size() && !named) {
        std::size_t end = names.find(',', p);
        if (end == std::string::npos) end = names.size();
        const std::string name = Trim(names.substr(p, end - p));
        p = end + 1;
        // The length is that of the raw name with its parentheses. Neither form is longer than
        // that, so both fit their buffers whole and no shortened name is ever compared.
        if (name.empty() || name.size() >= static_cast<std::size_t>(kUnitNameSize)) continue;
        char singular[kUnitNameSize], plural[kUnitNameSize];
        UnitNameForms(name.c_str(), singular, plural);
        named = SameName(singular, wanted) || SameName(plural, wanted);
    }
    // The value part is read for a matching name only. If it is malformed the entry is refused and
    // UnitFileFind goes on, so a later definition of the same name can still answer.
    if (!named) return false;
    UnitRecord record{};
    if (!ReadValuePart(text.substr(colon + 1), &record)) return false;
    StrCopyBounded(record.name, wanted, kUnitNameSize - 1);
    *entry = record;
    return true;
}

// The unit reader of the parser: a name anywhere in the file.
bool UnitLookup(const char* name, UnitRecord* record) {
    // Starting from the beginning makes the order of definitions irrelevant to a parse, but it
    // also moves the shared g_position. A caller stepping through the file with UnitFileFind loses
    // its place if it parses a named unit in between.
    return UnitFileFind(record, name, kUnitFindFromStart) == 1;
}

// A token: the longest run of word characters and - + . _ " '.
bool TokenChar(unsigned char c) {
    // "*", "/", "^" and blanks end a token. Since "-", "+" and "." belong to it, "1e-3" is one
    // number and "a-b" is one name, not a difference.
    return std::isalnum(c) || c >= 0x80 || c == '-' || c == '+' || c == '.' || c == '_' || c == '"' ||
           c == '\'';
}

// The range is that of the signed 8-bit exponents in UnitRecord, into which the parser's int sums
// are narrowed at the end.
bool ExponentsFit(const int* exponents) {
    for (int i = 0; i < kUnitBaseDimensions; ++i)
        if (exponents[i] < -128 || exponents[i] > 127) return false;
    return true;
}

}  // namespace

// ---- The file --------------------------------------------------------------------------------------------

void UnitFileClose() {
    if (g_unitFile) StreamCloseAndNull(&g_unitFile);
    g_position = 0;
    // Marks the search as done, so that a closed file stays closed: UnitFileFind would otherwise
    // open it again at its next call.
    g_searched = true;
}

void UnitFileForget() {
    UnitFileClose();
    // Must follow UnitFileClose, which sets the flag.
    g_searched = false;
}

int UnitFileOpenPath(const char* path) {
    // The old file is closed before the path is looked at, so after a failed open no file is in
    // use, and the support path is not searched in its place.
    UnitFileClose();
    if (!path || !*path) return 0;
    g_unitFile = StreamOpen(path, "r");
    return g_unitFile ? 1 : 0;
}

int UnitFileOpen() {
    // Also sets g_searched, so when no file is found along the support path the search is not
    // repeated for every name looked up.
    UnitFileClose();
    char found[kPathMax];
    if (!SupportPathFileExists(kUnitFileName, "", found)) return 0;
    return UnitFileOpenPath(found);
}

int UnitFileFind(UnitRecord* entry, const char* wanted, int flags) {
    // The file is searched for on first use: the support path is known only once the session started.
    if (!g_searched) (void)UnitFileOpen();
    if (!g_unitFile || !entry || !wanted || !*wanted) return 0;
    const bool base = (flags & kUnitFindBase) != 0;
    const std::size_t markerLength = base ? std::strlen(kUnitBaseMarker) : 1;
    if (flags & kUnitFindFromStart) g_position = 0;
    // The stream may stand anywhere, for instance after the continuation lines of the last match,
    // so a search returns to the kept position first.
    if (StreamSeek(g_unitFile, g_position, 0) != 0) return 0;
    std::string line;
    while (ReadLine(&line)) {
        // The marker must be the very first character; a line with a blank before it is ignored.
        const bool marked = base ? line.compare(0, markerLength, kUnitBaseMarker) == 0
                                 : !line.empty() && line[0] == kUnitDefinitionMarker;
        if (!marked) continue;
        // Taken before ReadEntry reads any continuation lines. After a mismatch the search resumes
        // directly below the first line, so a definition swallowed by a stray "\" on the line
        // above it is still tried.
        g_position = StreamTell(g_unitFile);
        CutComment(&line);
        // A base definition read by the one-character search: its second marker character goes too.
        std::size_t skip = markerLength;
        // Without this "==metre" would leave "=metre" as the name, and base units could not be
        // found by an ordinary search.
        if (!base && line.compare(0, std::strlen(kUnitBaseMarker), kUnitBaseMarker) == 0)
            skip = std::strlen(kUnitBaseMarker);
        if (ReadEntry(line.substr(skip), wanted, entry)) return 1;
        if (StreamSeek(g_unitFile, g_position, 0) != 0) return 0;
    }
    g_position = StreamTell(g_unitFile);
    return 0;
}

// ---- Expressions --------------------------------------------------------------------------------------------

int UnitRecordsCompatible(const UnitRecord& a, const UnitRecord& b) {
    // Compares the exponents alone; factor, offset and name may differ.
    return std::memcmp(a.exponents, b.exponents, sizeof a.exponents) == 0 ? 1 : 0;
}

// One pass from left to right gathers a factor, an offset and the sums of the exponents. With ft
// as "0.3048 L" and s as "1 T", "ft/s^2" gives the factor 0.3048 and the exponents 1 for L and -2
// for T.
int UnitExprParse(const char* expression, UnitRecord* out, const UnitRecord* compareWith, int mode) {
    (void)mode;
    if (!expression || !out) return 0;
    const std::size_t length = std::strlen(expression);
    if (length > static_cast<std::size_t>(kUnitExprMax)) return 0;

    double factor = kUnitConstant;
    double offset = kUnitBaseValue;
    int exponents[kUnitBaseDimensions] = {};
    // Stays set once a "/" was met: in "a/b*c" both b and c divide.
    bool denominator = false;
    int tokens = 0;
    bool sole = true;  // one name, in the numerator, without an exponent
    UnitRecord soleRecord{};

    const char* p = expression;
    for (;;) {
        // Separators: blanks and "*" between factors, "/" once.
        while (*p && (Blank(*p) || *p == '*' || *p == '/')) {
            if (*p == '/') {
                // A second "/" is refused rather than given a meaning. "*" counts as a blank, so a
                // leading, trailing or repeated one does no harm.
                if (denominator) return 0;
                denominator = true;
                sole = false;
            }
            ++p;
        }
        if (!*p) break;
        const char* start = p;
        while (*p && TokenChar(static_cast<unsigned char>(*p))) ++p;
        // Reached by a character that is neither separator nor token, such as "(", or a "^" after
        // a number: "2^3" is refused, as exponents belong to names.
        if (p == start) return 0;
        const std::string token(start, p);
        ++tokens;
        const unsigned char first = static_cast<unsigned char>(token[0]);
        // The first character decides: "m2" is looked up as a name, while "2m" is taken as a
        // number and refused. Quote marks are names too and need a definition in the file.
        if (std::isalpha(first) || first >= 0x80 || first == '_' || first == '"' || first == '\'') {
            UnitRecord unit{};
            if (!UnitLookup(token.c_str(), &unit)) return 0;
            long power = 1;
            // Looks ahead for "^" with a second pointer; p moves only if one is found, which
            // leaves the blanks in "a b" to the separator loop.
            const char* q = p;
            while (Blank(*q)) ++q;
            if (*q == '^') {
                ++q;
                while (Blank(*q)) ++q;
                const char* powerStart = q;
                while (*q && TokenChar(static_cast<unsigned char>(*q))) ++q;
                const std::string powerText(powerStart, q);
                char* end = nullptr;
                power = powerText.empty() ? 0 : std::strtol(powerText.c_str(), &end, 10);
                // An empty power is tested first because end is still null then. "2.5" stops
                // strtol at the point and is refused.
                if (powerText.empty() || *end != '\0' || power < -kUnitPowerMax || power > kUnitPowerMax) return 0;
                p = q;
                sole = false;
            }
            double unitFactor = unit.scale;
            if (power < 0) {
                if (unitFactor == 0.0) return 0;
                unitFactor = std::pow(1.0 / unitFactor, static_cast<double>(-power));
            } else {
                unitFactor = std::pow(unitFactor, static_cast<double>(power));
            }
            // A negative power in the denominator counts upwards: for "1/s^-2" the exponent of T
            // grows by -1 x 1 x -2 = 2.
            for (int i = 0; i < kUnitBaseDimensions; ++i)
                exponents[i] += (denominator ? -1 : 1) * static_cast<int>(unit.exponents[i]) * static_cast<int>(power);
            // Tested after each unit: one term adds at most 128 x 127 in magnitude, so the int
            // sums cannot overflow before the test sees them.
            if (!ExponentsFit(exponents)) return 0;
            if (denominator)
                factor /= unitFactor;
            else
                factor *= unitFactor;
            offset += unit.offset;
            if (tokens == 1) soleRecord = unit;
        } else {
            double number = 0.0;
            if (!WholeReal(token, &number)) return 0;
            if (denominator)
                factor /= number;
            else
                factor *= number;
            sole = false;
        }
        // Also catches a division by the number 0, which makes the factor infinite or not a
        // number.
        if (!std::isfinite(factor)) return 0;
    }
    // An empty expression, or one of separators alone, is no unit.
    if (tokens == 0) return 0;

    UnitRecord result{};
    if (sole && tokens == 1) {
        result = soleRecord;
    } else {
        // A unit of no size (or one that overflowed) converts nothing: refused.
        if (!(factor != 0.0) || !std::isfinite(factor) || !std::isfinite(offset)) return 0;
        // The cast loses nothing, since ExponentsFit passed after the last unit.
        for (int i = 0; i < kUnitBaseDimensions; ++i) result.exponents[i] = static_cast<std::int8_t>(exponents[i]);
        result.scale = factor;
        result.offset = offset;
    }
    // An expression too long for the name field is replaced by the default name, not cut, as a cut
    // one could read as another unit.
    if (length < static_cast<std::size_t>(kUnitNameSize))
        StrCopyBounded(result.name, expression, kUnitNameSize - 1);
    else
        StrCopyBounded(result.name, kUnitDefaultName, kUnitNameSize - 1);
    // Tested before *out is written, which keeps the promise that a failure leaves it untouched
    // and lets out and compareWith be the same record.
    if (compareWith && !UnitRecordsCompatible(result, *compareWith)) return 0;
    *out = result;
    return 1;
}

double UnitConvertValue(double value, const UnitRecord* from, const UnitRecord* to) {
    const double base = value * from->scale + from->offset;
    return (base - to->offset) / to->scale;
}

void UnitNameForms(const char* name, char* singular, char* plural) {
    // Both forms are built aside and copied at the end, so name may lie in one of the output
    // buffers.
    std::string one, many;
    const char* p = name ? name : "";
    while (*p) {
        if (*p != '(') {
            one += *p;
            many += *p;
            ++p;
            continue;
        }
        const char* close = std::strchr(p + 1, ')');
        // A group without ")" runs to the end of the name: "metre(s" gives the same forms as
        // "metre(s)".
        const char* end = close ? close : p + std::strlen(p);
        const std::string group(p + 1, end);
        // The first "." splits the group; in "inch(.es)" it stands at 0, so the singular gains
        // nothing and the plural "es".
        const std::size_t dot = group.find('.');
        if (dot == std::string::npos) {
            many += group;
        } else {
            one += group.substr(0, dot);
            many += group.substr(dot + 1);
        }
        p = close ? close + 1 : end;
    }
    if (singular) StrCopyBounded(singular, one.c_str(), kUnitNameSize - 1);
    if (plural) StrCopyBounded(plural, many.c_str(), kUnitNameSize - 1);
}

int UnitNotAvailable() {
    MessagePrint(MsgTextOr(kUnitFileGroup, kUnitNotAvailableItem, "Not available.\n"));
    return 0;
}

// ---- Drawing-unit names ------------------------------------------------------------------------------------

DrawingUnitNames& DrawingUnitNamesCurrent() {
    // One record shared by the whole program. Its factors are 0 until DrawingUnitDefaults has run.
    return g_drawingUnits;
}

void DrawingUnitDefaults() {
    DrawingUnitNames& d = g_drawingUnits;
    d.baseLength = kDrawingUnitDefaultLength;
    UnitNameForms(kDrawingUnitDefaultName, d.singular, nullptr);
    // The factor comes first because the reciprocal and the square derive from it: 0.0254 gives
    // about 39.37 and 0.00064516.
    d.factor = d.baseLength * kDrawingUnitScale;
    d.reciprocal = kUnitConstant / d.factor;
    d.square = d.factor * d.factor;
    const char* name = MsgTextOr(kUnitNamesGroup, kUnitNamesPluralItem, "inches");
    StrCopyBounded(d.name, name, kUnitNameSize - 1);
    StrCopyBounded(d.nameAlt, name, kUnitNameSize - 1);
    const std::string area = std::string(MsgTextOr(kUnitNamesGroup, kUnitNamesSquareItem, "square")) + " " + name;
    StrCopyBounded(d.areaName, area.c_str(), kUnitNameSize - 1);
    // The typed-distance settings hold their own copy of the factor, so code that changes d.factor
    // must set this one too.
    UnitConversionSettingsCurrent().drawingUnitFactor = d.factor;
}

void UnitFileInstall() {
    UnitExprParseHookSet(&UnitExprParse);
    // Closes a file opened earlier and leaves the search to the first UnitFileFind, when the
    // support path is known.
    UnitFileForget();
    DrawingUnitDefaults();
}

}  // namespace drafter
