// The program's printf-style formatter: directive parsing, numbered arguments, integer and real
// conversions, padding, and the front functions over it.
#include "foundation/format.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "foundation/console.h"
#include "foundation/memory.h"
#include "foundation/stream.h"

namespace drafter {

namespace {

// ---- Real conversion tables --------------------------------------------------------------------------

// Powers of ten 10^(2^i) and their reciprocals, as many levels as the double range allows; the decimal
// exponent of a real is found by a binary search over them.
constexpr int kPowerLevelsMax = 9;

struct RealTables {
    int levels = 0;
    double power[kPowerLevelsMax];
    double reciprocal[kPowerLevelsMax];
    long double exact[28];  // 10^0 .. 10^27, exact in extended precision
};

const RealTables& Tables() {
    // Built on the first call. The literals are the correctly rounded powers; squaring would add error
    // at the upper levels.
    static const RealTables tables = [] {
        static constexpr double kPowers[kPowerLevelsMax] = {1e1,  1e2,  1e4,   1e8,  1e16,
                                                            1e32, 1e64, 1e128, 1e256};
        static constexpr double kReciprocals[kPowerLevelsMax] = {1e-1,  1e-2,  1e-4,   1e-8,  1e-16,
                                                                 1e-32, 1e-64, 1e-128, 1e-256};
        RealTables t;
        for (int i = 0; i < kPowerLevelsMax && std::isfinite(kPowers[i]); ++i) {
            t.power[i] = kPowers[i];
            t.reciprocal[i] = kReciprocals[i];
            t.levels = i + 1;
        }
        long double p = 1.0L;
        for (long double& e : t.exact) {
            e = p;
            p *= 10.0L;
        }
        return t;
    }();
    return tables;
}

// Real texts never exceed this many characters (the buffers hold one more for the NUL).
constexpr int kRealTextMax = 125;
// Significant digits written at most.
constexpr int kRealDigitsMax = 16;
// Precisions above these are treated as these (the texts must fit their buffers).
constexpr int kRealPrecisionMax = 100;
constexpr int kIntPrecisionMax = 100;
// A fixed-form number with more integer digits than this is written in E form (it would not fit).
constexpr int kFixedIntegerDigitsMax = 120;
static_assert(kRealPrecisionMax + 4 <= kRealTextMax && kFixedIntegerDigitsMax + 2 <= kRealTextMax);

// The decimal exponent of a (finite, > 0), by a binary search over the powers-of-ten tables. The
// scaling rounds, so the result may be one off next to a power of ten; callers settle it on the digits.
int DecimalExponent(double a) {
    const RealTables& t = Tables();
    int u = 0;
    if (a >= 10.0) {
        for (int i = t.levels - 1; i >= 0; --i) {
            if (a >= t.power[i]) {
                a /= t.power[i];
                u += 1 << i;
            }
        }
    } else if (a < 1.0) {
        for (int i = t.levels - 1; i >= 0; --i) {
            if (a < t.reciprocal[i]) {
                a *= t.power[i];
                u -= 1 << i;
            }
        }
        if (a < 1.0) --u;
    }
    return u;
}

// a x 10^k in extended precision.
long double ScaleByPowerOfTen(long double a, int k) {
    const RealTables& t = Tables();
    const int n = k < 0 ? -k : k;
    const long double power = n < 28 ? t.exact[n] : std::pow(10.0L, static_cast<long double>(n));
    return k < 0 ? a / power : a * power;
}

// The digits of a real: digits[0] stands at the decimal place 'top' (10^top), the rest follow; places
// below the last digit read as '0'.
struct RealDigits {
    char digits[24];
    int count = 0;
    int top = 0;

    void Set(std::uint64_t r) {
        char reversed[24];
        count = 0;
        do {
            reversed[count++] = static_cast<char>('0' + r % 10);
            r /= 10;
        } while (r);
        for (int i = 0; i < count; ++i) digits[i] = reversed[count - 1 - i];
    }
    char At(int place) const {
        const int index = top - place;
        return index >= 0 && index < count ? digits[index] : '0';
    }
};

std::uint64_t PowerOfTenInt(int n) {
    std::uint64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

// The first 16 significant digits of a, truncated (no rounding), with the exponent settled.
void TruncatedDigits(long double a, int u, RealDigits* out) {
    std::uint64_t r = 0;
    for (int tries = 0; tries < 4; ++tries) {
        r = static_cast<std::uint64_t>(ScaleByPowerOfTen(a, kRealDigitsMax - 1 - u));
        if (r >= PowerOfTenInt(kRealDigitsMax))
            ++u;
        else if (r < PowerOfTenInt(kRealDigitsMax - 1))
            --u;
        else
            break;
    }
    out->Set(r);
    out->top = u;
}

// Writes x with conversion 'e', 'f' or 'g' and the precision (>= 0) into out (kRealTextMax + 1 bytes).
// Returns the length.
//
// Rounding adds half a unit of the last digit to be printed, when that digit lies within the 16
// significant digits that can be shown; the addition is made on the value scaled to an integer at that
// digit, in extended precision, so that a carry is never lost to the binary representation (2.25 with
// one decimal gives 2.3). A negative value that rounds to zero is shown without its sign.
int RealToText(double x, char conversion, int precision, char* out) {
    char* p = out;
    if (std::isnan(x)) {
        std::strcpy(out, "NAN");
        return 3;
    }
    bool negative = std::signbit(x);
    if (std::isinf(x)) {
        std::strcpy(out, negative ? "-INF" : "INF");
        return negative ? 4 : 3;
    }
    if (precision > kRealPrecisionMax) precision = kRealPrecisionMax;

    const long double a = std::fabs(static_cast<long double>(x));
    int u = 0;
    if (x != 0.0)
        u = DecimalExponent(std::fabs(x));
    else
        negative = false;

    if (conversion == 'g') conversion = (u >= -4 && u <= 4) ? 'f' : 'e';
    if (conversion == 'f' && u >= kFixedIntegerDigitsMax) conversion = 'e';
    const long double rounding_limit = static_cast<long double>(PowerOfTenInt(kRealDigitsMax)) - 0.5L;

    RealDigits digits;
    bool zero = (x == 0.0);
    if (!zero && conversion == 'f') {
        // The last digit stands at 10^-precision.
        const long double scaled = ScaleByPowerOfTen(a, precision);
        if (scaled < rounding_limit) {
            const auto r = static_cast<std::uint64_t>(scaled + 0.5L);
            if (r == 0) {
                zero = true;  // rounds to zero; u (below the shown places) keeps the leading zeros
            } else {
                digits.Set(r);
                u = digits.count - 1 - precision;
                digits.top = u;
            }
        } else {
            TruncatedDigits(a, u, &digits);
            u = digits.top;
        }
    } else if (!zero) {
        // The last digit stands at 10^(u - precision); settle u on the rounded digits.
        if (precision < kRealDigitsMax) {
            std::uint64_t r = 0;
            for (int tries = 0; tries < 4; ++tries) {
                r = static_cast<std::uint64_t>(ScaleByPowerOfTen(a, precision - u) + 0.5L);
                if (r >= PowerOfTenInt(precision + 1))
                    ++u;
                else if (r < PowerOfTenInt(precision))
                    --u;
                else
                    break;
            }
            digits.Set(r);
            digits.top = u;
        } else {
            TruncatedDigits(a, u, &digits);
            u = digits.top;
        }
    }
    if (zero) {
        negative = false;
        if (x == 0.0) u = 0;
    }

    if (negative) *p++ = '-';
    if (conversion == 'f') {
        if (u >= 0) {
            for (int place = u; place >= 0; --place)
                *p++ = (u - place < kRealDigitsMax) ? digits.At(place) : '0';
            int decimals = kRealDigitsMax - (u + 1);
            if (decimals > precision) decimals = precision;
            *p++ = '.';
            for (int place = -1; place >= -decimals; --place) *p++ = digits.At(place);
        } else {
            // No integer digits: 0, the point, the leading zeros, then the significant decimals.
            *p++ = '0';
            *p++ = '.';
            int zeros = -u - 1;
            if (zeros > precision) zeros = precision;
            int decimals = precision - zeros;
            if (decimals > kRealDigitsMax) decimals = kRealDigitsMax;
            for (int i = 0; i < zeros; ++i) *p++ = '0';
            for (int i = 0; i < decimals; ++i) *p++ = zero ? '0' : digits.At(u - i);
        }
        if (p[-1] == '.') --p;
    } else {
        *p++ = zero ? '0' : digits.At(u);
        *p++ = '.';
        const int decimals = precision < kRealDigitsMax - 1 ? precision : kRealDigitsMax - 1;
        for (int i = 1; i <= decimals; ++i) *p++ = zero ? '0' : digits.At(u - i);
        if (p[-1] == '.') --p;
        if (zero) u = 0;
        *p++ = 'E';
        *p++ = u < 0 ? '-' : '+';
        const int e = u < 0 ? -u : u;
        *p++ = static_cast<char>('0' + e / 100 % 10);
        *p++ = static_cast<char>('0' + e / 10 % 10);
        *p++ = static_cast<char>('0' + e % 10);
    }
    *p = '\0';
    return static_cast<int>(p - out);
}

// ---- Arguments ---------------------------------------------------------------------------------------

// Argument types of the numbered-argument table.
enum ArgType : int {
    kArgNone = 0,
    kArgInt = 1,
    kArgChar = 2,
    kArgText = 3,
    kArgIntUnsigned = 4,  // an int of an unsigned conversion
    kArgUnsigned = 5,
    kArgDouble = 6,
};

// One entry per argument position. The word holds characters and texts; with 64-bit pointers it is
// pointer-sized. Integers and reals are kept as a double.
struct FormatArgEntry {
    std::uintptr_t word;
    double value;
    int type;
};

// What an argument is read as from the argument list: the types of one family may share a position.
int ArgFamily(int type) {
    switch (type) {
        case kArgText:
            return 2;
        case kArgDouble:
            return 3;
        case kArgNone:
            return 0;
        default:
            return 1;
    }
}

// The source of arguments: the argument list in order, the numbered table, or nothing at all.
struct ArgSource {
    va_list* list = nullptr;
    const FormatArgEntry* table = nullptr;
};

int TableInt(const FormatArgEntry& e) {
    if (e.type == kArgChar) return static_cast<int>(e.word);
    // The value came from an int (or an unsigned int): wrap it back into 32 bits.
    return static_cast<int>(static_cast<std::uint32_t>(static_cast<std::int64_t>(e.value)));
}

int ArgInt(const ArgSource& src, int position) {
    if (src.table) return TableInt(src.table[position - 1]);
    if (src.list) return va_arg(*src.list, int);
    return 0;
}

const char* ArgText(const ArgSource& src, int position) {
    if (src.table) return reinterpret_cast<const char*>(src.table[position - 1].word);
    if (src.list) return va_arg(*src.list, const char*);
    return "";
}

double ArgDouble(const ArgSource& src, int position) {
    if (src.table) return src.table[position - 1].value;
    if (src.list) return va_arg(*src.list, double);
    return 0.0;
}

// ---- Directives --------------------------------------------------------------------------------------

struct Directive {
    int position = 0;  // numbered formats: the argument position (0: none written)
    bool left = false;
    char pad = ' ';
    bool width_star = false;
    int width = 0;
    int width_position = 0;
    bool has_precision = false;
    bool precision_star = false;
    int precision = 0;
    int precision_position = 0;
    char conversion = '\0';
    // %q: the kind written as a digit, or taken from an argument (kind_star).
    bool real_unit = false;  // a q or Q conversion with a kind (else the directive is a plain 'q')
    bool kind_star = false;
    int kind = 0;
    int kind_position = 0;
};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

int ReadNumber(const char** p) {
    long n = 0;
    while (IsDigit(**p)) {
        if (n < 100000000) n = n * 10 + (**p - '0');
        ++*p;
    }
    return static_cast<int>(n);
}

// A star's position in a numbered format: digits and an optional '$'.
int ReadStarPosition(const char** p, bool numbered) {
    if (!numbered) return 0;
    const int n = ReadNumber(p);
    if (**p == '$') ++*p;
    return n;
}

// Parses one directive starting after its '%'. Returns the position after it, or null when the format
// ends inside the directive (a '%' at the very end ends the output).
const char* ParseDirective(const char* p, bool numbered, Directive* d) {
    if (numbered && IsDigit(*p)) d->position = ReadNumber(&p);
    if (*p == '$') ++p;
    for (;; ++p) {
        if (*p == '-')
            d->left = true;
        else if (*p == '0')
            d->pad = '0';
        else
            break;
    }
    if (*p == '*') {
        ++p;
        d->width_star = true;
        d->width_position = ReadStarPosition(&p, numbered);
    } else {
        d->width = ReadNumber(&p);
    }
    if (*p == '.') {
        ++p;
        d->has_precision = true;
        if (*p == '*') {
            ++p;
            d->precision_star = true;
            d->precision_position = ReadStarPosition(&p, numbered);
        } else {
            d->precision = ReadNumber(&p);
        }
    }
    while (*p == 'l' || *p == 'L') ++p;
    if (*p == '\0') return nullptr;
    d->conversion = *p++;
    if (d->conversion == 'q' || d->conversion == 'Q') {
        if (IsDigit(*p)) {
            d->real_unit = true;
            d->kind = *p++ - '0';
        } else if (*p == '*') {
            ++p;
            d->real_unit = true;
            d->kind_star = true;
            d->kind_position = ReadStarPosition(&p, numbered);
        }
    }
    return p;
}

// The table type of a conversion's own argument, or kArgNone when it takes none.
int ConversionType(const Directive& d, bool* unsigned_seen) {
    switch (d.conversion) {
        case 'b':
        case 'o':
        case 'u':
        case 'x':
        case 'B':
        case 'O':
        case 'U':
        case 'X':
            *unsigned_seen = true;
            return kArgIntUnsigned;
        case 'D':
            return kArgIntUnsigned;  // the upper-case (long) forms all take type 4
        case 'd':
            return *unsigned_seen ? kArgIntUnsigned : kArgInt;
        case 'c':
            return kArgChar;
        case 's':
            return kArgText;
        case 'e':
        case 'f':
        case 'g':
            return kArgDouble;
        case 'q':
        case 'Q':
            return d.real_unit ? kArgDouble : kArgNone;
        default:
            return kArgNone;
    }
}

// Whether the format numbers its arguments: some '%' or '*' directly followed by digits and a '$'.
bool IsNumberedFormat(const char* format) {
    for (const char* p = format; *p; ++p) {
        if (*p != '%' && *p != '*') continue;
        const char* q = p + 1;
        if (!IsDigit(*q)) continue;
        while (IsDigit(*q)) ++q;
        if (*q == '$') return true;
    }
    return false;
}

// Builds the numbered-argument table: types from a first pass over the format, then the arguments
// taken from the list in position order. Returns false when the format does not number every argument,
// a position is missing or out of range, or one position is used for arguments of different kinds.
bool FillArgTable(const char* format, va_list* list, FormatArgEntry* table, int capacity, int* used) {
    std::memset(table, 0, sizeof(FormatArgEntry) * static_cast<std::size_t>(capacity));
    bool unsigned_seen = false;
    int largest = 0;
    auto assign = [&](int position, int type) {
        if (position < 1 || position > capacity) return false;
        FormatArgEntry& e = table[position - 1];
        if (e.type != kArgNone && ArgFamily(e.type) != ArgFamily(type)) return false;
        e.type = type;
        if (position > largest) largest = position;
        return true;
    };
    for (const char* p = format; *p;) {
        if (*p++ != '%') continue;
        Directive d;
        p = ParseDirective(p, true, &d);
        if (!p) break;
        if (d.width_star && !assign(d.width_position, kArgInt)) return false;
        if (d.precision_star && !assign(d.precision_position, kArgInt)) return false;
        if (d.kind_star && !assign(d.kind_position, kArgInt)) return false;
        const int type = ConversionType(d, &unsigned_seen);
        if (type != kArgNone && !assign(d.position, type)) return false;
    }
    for (int i = 0; i < largest; ++i) {
        FormatArgEntry& e = table[i];
        switch (e.type) {
            case kArgInt:
            case kArgIntUnsigned:
                e.value = va_arg(*list, int);
                break;
            case kArgUnsigned:
                e.value = va_arg(*list, unsigned);
                break;
            case kArgChar:
                e.word = static_cast<std::uintptr_t>(va_arg(*list, int));
                break;
            case kArgText:
                e.word = reinterpret_cast<std::uintptr_t>(va_arg(*list, const char*));
                break;
            case kArgDouble:
                e.value = va_arg(*list, double);
                break;
            default:
                return false;  // a gap: the argument's type is unknown
        }
    }
    *used = largest;
    return true;
}

// Upper bound of the table's size: one entry per conversion and per star.
int CountArgSlots(const char* format) {
    int n = 0;
    for (const char* p = format; *p; ++p) {
        if (*p == '%' || *p == '*') ++n;
    }
    return n;
}

// ---- Output ------------------------------------------------------------------------------------------

struct Output {
    FormatWriter writer;
    void* user_data;
    int count = 0;
    bool failed = false;

    bool Write(const char* text, int length) {
        if (length <= 0) return true;
        if (writer(user_data, text, length) == -1) {
            failed = true;
            return false;
        }
        count += length;
        return true;
    }
    bool Pad(int n, char pad) {
        if (n <= 0) return true;
        if (PadOut(n, pad, writer, user_data) == -1) {
            failed = true;
            return false;
        }
        count += n;
        return true;
    }
};

// Writes the converted text with the directive's padding.
bool WriteField(Output* out, const Directive& d, int width, const char* text, int length, bool numeric) {
    const int fill = width - length;
    if (fill <= 0) return out->Write(text, length);
    if (d.left) return out->Write(text, length) && out->Pad(fill, d.pad);
    if (numeric && d.pad == '0' && length > 0 && text[0] == '-') {
        return out->Write(text, 1) && out->Pad(fill, '0') && out->Write(text + 1, length - 1);
    }
    return out->Pad(fill, d.pad) && out->Write(text, length);
}

// Integer conversion: digits in the base, a leading '-' for signed negatives, and a decimal point
// inserted by the precision. Returns the length written into out (kIntPrecisionMax + 40 bytes).
int IntegerText(int value, bool is_signed, unsigned base, bool has_precision, int precision, char* out) {
    char digits[40];
    int n = 0;
    const bool negative = is_signed && value < 0;
    std::uint32_t magnitude = static_cast<std::uint32_t>(value);
    if (negative) magnitude = 0u - magnitude;
    do {
        const unsigned digit = magnitude % base;
        digits[n++] = static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10);
        magnitude /= base;
    } while (magnitude);
    char* p = out;
    if (negative) *p++ = '-';
    if (!has_precision) {
        while (n) *p++ = digits[--n];
    } else {
        if (precision > kIntPrecisionMax) precision = kIntPrecisionMax;
        const int total = n > precision + 1 ? n : precision + 1;
        for (int i = total; i > 0; --i) {
            if (i == precision) *p++ = '.';
            *p++ = i > n ? '0' : digits[i - 1];
        }
        if (precision == 0) *p++ = '.';
    }
    return static_cast<int>(p - out);
}

// Drops the minus sign of a %q text that shows only zeros (up to its end or an E).
int DropNegativeZero(char* text, int length) {
    if (length == 0 || text[0] != '-') return length;
    for (int i = 1; i < length && text[i] != 'E'; ++i) {
        if (IsDigit(text[i]) && text[i] != '0') return length;
    }
    std::memmove(text, text + 1, static_cast<std::size_t>(length));
    return length - 1;
}

FormatRealHook g_real_hook = nullptr;

// Formats through the writer with arguments from the source (the table, the list, or none).
int FormatWith(Output* out, const char* format, const ArgSource& src, bool numbered) {
    char buffer[kFormatRealBufferSize + kIntPrecisionMax + 40];
    const char* p = format;
    while (*p) {
        if (*p != '%') {
            const char* run = p;
            while (*p && *p != '%') ++p;
            if (!out->Write(run, static_cast<int>(p - run))) return -1;
            continue;
        }
        Directive d;
        p = ParseDirective(p + 1, numbered, &d);
        if (!p) break;
        int width = d.width;
        if (d.width_star) width = ArgInt(src, d.width_position);
        if (width < 0) {  // a negative width from an argument left-justifies
            d.left = true;
            width = width == INT32_MIN ? 0 : -width;
        }
        int precision = d.precision;
        bool has_precision = d.has_precision;
        if (d.precision_star) {
            precision = ArgInt(src, d.precision_position);
            if (precision < 0) has_precision = false;
        }

        const char* text = buffer;
        int length = 0;
        bool numeric = true;
        switch (d.conversion) {
            case 'd':
            case 'D':
                length = IntegerText(ArgInt(src, d.position), true, 10, has_precision, precision, buffer);
                break;
            case 'u':
            case 'U':
                length = IntegerText(ArgInt(src, d.position), false, 10, has_precision, precision, buffer);
                break;
            case 'o':
            case 'O':
                length = IntegerText(ArgInt(src, d.position), false, 8, has_precision, precision, buffer);
                break;
            case 'x':
            case 'X':
                length = IntegerText(ArgInt(src, d.position), false, 16, has_precision, precision, buffer);
                break;
            case 'b':
            case 'B':
                length = IntegerText(ArgInt(src, d.position), false, 2, has_precision, precision, buffer);
                break;
            case 'c':
                buffer[0] = static_cast<char>(ArgInt(src, d.position));
                length = 1;
                numeric = false;
                break;
            case 's': {
                text = ArgText(src, d.position);
                if (!text) text = "(null)";
                const std::size_t limit = has_precision ? static_cast<std::size_t>(precision) : SIZE_MAX;
                length = static_cast<int>(strnlen(text, limit < INT32_MAX ? limit : INT32_MAX));
                numeric = false;
                break;
            }
            case 'e':
            case 'f':
            case 'g':
                length = RealToText(ArgDouble(src, d.position), d.conversion, has_precision ? precision : 6,
                                    buffer);
                break;
            case 'q':
            case 'Q': {
                if (!d.real_unit) {  // no kind after it: a plain 'q'
                    buffer[0] = d.conversion;
                    length = 1;
                    numeric = false;
                    break;
                }
                const int kind = d.kind_star ? ArgInt(src, d.kind_position) : d.kind;
                double value = ArgDouble(src, d.position);
                if (g_real_hook) {
                    buffer[0] = '\0';
                    g_real_hook(kind, buffer, &value, has_precision ? precision : kFormatRealDefaultWidth);
                    length = static_cast<int>(strnlen(buffer, kFormatRealBufferSize - 1));
                } else {
                    length = RealToText(value, 'f', has_precision ? precision : 4, buffer);
                }
                length = DropNegativeZero(buffer, length);
                break;
            }
            default:  // any other character stands for itself
                buffer[0] = d.conversion;
                length = 1;
                numeric = false;
                break;
        }
        if (!WriteField(out, d, width, text, length, numeric)) return -1;
    }
    return out->count;
}

}  // namespace

// ---- The formatter -----------------------------------------------------------------------------------

int FormatCore(FormatWriter writer, void* user_data, const char* format, va_list args) {
    if (!writer || !format) return -1;
    Output out{writer, user_data};
    va_list list;
    va_copy(list, args);
    int result;
    if (!IsNumberedFormat(format)) {
        ArgSource src;
        src.list = &list;
        result = FormatWith(&out, format, src, false);
    } else {
        // The table and a working copy of the format live for this call only.
        const std::size_t format_size = std::strlen(format) + 1;
        const int capacity = CountArgSlots(format);
        auto* table = static_cast<FormatArgEntry*>(
            MemAlloc(sizeof(FormatArgEntry) * static_cast<std::size_t>(capacity)));
        auto* copy = static_cast<char*>(MemAlloc(format_size));
        int used = 0;
        if (!table || !copy) {
            result = -1;
        } else {
            std::memcpy(copy, format, format_size);
            if (!FillArgTable(copy, &list, table, capacity, &used)) {
                result = -1;
            } else {
                ArgSource src;
                src.table = table;
                result = FormatWith(&out, copy, src, true);
            }
        }
        MemFree(copy);
        MemFree(table);
    }
    va_end(list);
    return result;
}

namespace {

int BufferWriter(void* user_data, const char* text, int length) {
    char** cursor = static_cast<char**>(user_data);
    std::memcpy(*cursor, text, static_cast<std::size_t>(length));
    *cursor += length;
    **cursor = '\0';
    return 0;
}

int StreamWriter(void* user_data, const char* text, int length) {
    return StreamWriteText(static_cast<PagedFile*>(user_data), text, length) < 0 ? -1 : 0;
}

// Formats with no arguments at all: conversions that would take one read 0 or an empty text.
int FormatNoArgs(FormatWriter writer, void* user_data, const char* format) {
    Output out{writer, user_data};
    return FormatWith(&out, format, ArgSource{}, IsNumberedFormat(format));
}

AlternateOutputWriter g_alternate_writer = nullptr;
short g_alternate_mode = 0;

}  // namespace

int FormatToBuffer(char* buffer, const char* format, ...) {
    if (!buffer) return -1;
    buffer[0] = '\0';
    char* cursor = buffer;
    va_list args;
    va_start(args, format);
    const int result = FormatCore(BufferWriter, &cursor, format, args);
    va_end(args);
    return result;
}

namespace {

struct BoundedBuffer {
    char* buffer;
    std::size_t size;
    std::size_t used;
};

int BoundedBufferWriter(void* user_data, const char* text, int length) {
    auto* out = static_cast<BoundedBuffer*>(user_data);
    for (int i = 0; i < length && out->used + 1 < out->size; ++i) out->buffer[out->used++] = text[i];
    out->buffer[out->used] = '\0';
    return 0;
}

}  // namespace

int FormatToBufferN(char* buffer, std::size_t size, const char* format, ...) {
    if (!buffer || size == 0) return -1;
    buffer[0] = '\0';
    BoundedBuffer out{buffer, size, 0};
    va_list args;
    va_start(args, format);
    FormatCore(BoundedBufferWriter, &out, format, args);
    va_end(args);
    return static_cast<int>(out.used);
}

int ConsolePrint(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = FormatCore(StreamWriter, ConsoleStream(), format, args);
    va_end(args);
    return result;
}

int StreamPrint(PagedFile* stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = FormatCore(StreamWriter, stream, format, args);
    va_end(args);
    return result;
}

void MessagePrint(const char* text) {
    if (!text) return;
    if (g_alternate_mode != 0 && g_alternate_writer) {
        g_alternate_writer(text, 0);
        return;
    }
    // The text is a format without arguments: "%%" still gives '%', and a stray conversion reads
    // nothing from the caller's stack.
    FormatNoArgs(StreamWriter, ConsoleStream(), text);
}

void AlternateOutputSet(AlternateOutputWriter writer) {
    g_alternate_writer = writer;
}
void AlternateOutputModeSet(short mode) {
    g_alternate_mode = mode;
}
short AlternateOutputMode() {
    return g_alternate_mode;
}

PagedFile* ConsoleStream() {
    return StreamTableSlot(kStreamConsoleSlot);
}

int StreamWriteText(PagedFile* stream, const char* text, int length) {
    if (!text || length <= 0) return 0;
    if (stream == kStreamSlot2File) {
        // The C library file of stream slot 2 (standard error), byte by byte.
        PagedFile* slot2 = StreamTableSlot(kStreamStderrSlot);
        std::FILE* file = slot2 && slot2->file ? slot2->file : stderr;
        int result = 0;
        for (int i = 0; i < length; ++i) {
            result = std::fputc(static_cast<unsigned char>(text[i]), file);
            if (result == EOF) return -1;
        }
        return result;
    }
    if (!stream) return -1;
    if (stream == ConsoleStream() || stream == StreamTableSlot(kStreamStderrSlot) ||
        (stream->flags & kStreamConsoleDevice)) {
        for (int i = 0; i < length; ++i) {
            if (text[i] == '\n') ConsolePutChar('\r');
            ConsolePutChar(static_cast<unsigned char>(text[i]));
        }
        return 0;
    }
    // Any other stream takes the bytes one by one; the result is that of the last byte written.
    int result = 0;
    for (int i = 0; i < length; ++i) {
        result = StreamPutChar(static_cast<unsigned char>(text[i]), stream);
        if (result == -1) return -1;
    }
    return result;
}

int StreamWriteString(const char* text, PagedFile* stream) {
    if (!text) return -1;
    return StreamWriteText(stream, text, static_cast<int>(std::strlen(text)));
}

char* IntToText(int value, char* buffer, int base) {
    if (!buffer) return nullptr;
    bool is_signed = false;
    if (base <= -2) {
        is_signed = true;
        base = -base;
    }
    if (base < 2) base = 2;
    if (base > 36) base = 36;
    const int length = IntegerText(value, is_signed, static_cast<unsigned>(base), false, 0, buffer);
    buffer[length] = '\0';
    return buffer;
}

int PadOut(int n, char pad, FormatWriter writer, void* user_data) {
    constexpr int kPiece = 30;
    char pieces[kPiece];
    std::memset(pieces, pad, sizeof pieces);
    while (n > 0) {
        const int k = n < kPiece ? n : kPiece;
        if (writer(user_data, pieces, k) == -1) return -1;
        n -= k;
    }
    return 0;
}

FormatRealHook FormatRealHookSet(FormatRealHook hook) {
    FormatRealHook previous = g_real_hook;
    g_real_hook = hook;
    return previous;
}

}  // namespace drafter
