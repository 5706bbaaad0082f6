// Scanner: the program's scanf-style reader.
#include "foundation/scanner.h"

#include <cstdint>
#include <cstdio>

#include "foundation/char_class.h"

namespace drafter {

namespace {

// The reading state of the scan in progress, saved and restored around every ScanCore.
struct ScanState {
    int current = -1;       // the character last read, -1 at the end of the input
    long consumed = 0;      // characters consumed so far (given-back ones excluded)
    bool nonWhite = false;  // a character other than white space has been read
    bool ended = false;     // a read met the end of the input
    const char* text = nullptr;
    PagedFile* stream = nullptr;
    int kind = -1;  // kScanInputText, kScanInputStream, or -1 outside a scan
};

thread_local ScanState g_scan;

// Significant digits accumulated into a real; further digits only move the decimal exponent. 19 digits are
// more than a double holds, so the dropped ones cannot change the result beyond its last bit.
constexpr int kRealSignificantDigits = 19;

bool IsSpace(int c) {
    return c >= 0 && CharIsSpace(c) != 0;
}

// The value of c as a digit of base, or -1.
int DigitValue(int c, int base) {
    if (c < 0) return -1;
    int value = -1;
    if (CharIsDigit(c) && c >= '0' && c <= '9') {
        value = c - '0';
    } else if (base == 16 && CharIsHexDigit(c)) {
        const int upper = CharToUpper(c);
        if (upper >= 'A' && upper <= 'F') value = upper - 'A' + 10;
    }
    return value >= 0 && value < base ? value : -1;
}

// 10 to the power n (n >= 0) by repeated squaring.
double PowerOfTen(int n) {
    double result = 1.0;
    double square = 10.0;
    while (n > 0) {
        if (n & 1) result *= square;
        square *= square;
        n >>= 1;
    }
    return result;
}

// Reads the characters of one conversion, keeping what it read (for giving back when the conversion
// fails) and the width left.
class Reader {
public:
    explicit Reader(unsigned width) : left_(width) {}

    unsigned Left() const { return left_; }
    // Reads the next character and keeps it; -1 (nothing kept) at the end or when the width is used up.
    int Next() {
        if (left_ == 0) return -1;
        const int c = ScanNextChar();
        if (c < 0) return -1;
        --left_;
        if (count_ < kKeep) kept_[count_] = c;
        ++count_;
        return c;
    }
    // Gives back the character last read by Next (c is that character, or -1 for none).
    void Back(int c) {
        if (c < 0) return;
        ScanUngetChar(c);
        ++left_;
        --count_;
    }
    // Gives back everything read so far, last first.
    void BackAll() {
        while (count_ > 0) {
            const int i = count_ - 1;
            ScanUngetChar(i < kKeep ? kept_[i] : -1);
            --count_;
            ++left_;
        }
    }
    int Count() const { return count_; }

private:
    // A conversion that fails has read at most a sign, a point, a prefix and one more character.
    static constexpr int kKeep = 8;
    unsigned left_;
    int count_ = 0;
    int kept_[kKeep] = {};
};

void SkipWhite() {
    int c;
    do {
        c = ScanNextChar();
    } while (IsSpace(c));
    ScanUngetChar(c);
}

// Reads an integer of the conversion conv. Returns whether a digit was read; value is the result.
bool ReadInteger(char conv, unsigned width, std::uint32_t* value) {
    Reader in(width);
    int base = 10;
    switch (conv) {
        case 'o':
        case 'O':
            base = 8;
            break;
        case 'x':
        case 'X':
            base = 16;
            break;
        case 'b':
        case 'B':
            base = 2;
            break;
        default:
            break;
    }
    bool negative = false;
    int c = in.Next();
    if ((c == '-' || c == '+') && width > 1 && conv != 'u') {
        negative = c == '-';
        c = in.Next();
        const int probe = conv == 'i' ? 10 : base;  // 0x and 0 prefixes begin with a decimal digit
        if (DigitValue(c, probe) < 0) {
            in.Back(c);
            in.BackAll();
            return false;
        }
    }
    std::uint32_t result = 0;
    bool digits = false;
    if ((conv == 'i' || conv == 'x' || conv == 'X') && c == '0') {
        // The leading 0: a digit of every base; for i it makes the number octal unless 0x follows.
        digits = true;
        if (conv == 'i') base = 8;
        const int x = in.Next();  // -1 when the width is used up
        if (x == 'x' || x == 'X') {
            const int h = in.Next();
            if (DigitValue(h, 16) >= 0) {
                base = 16;
                c = h;
            } else {
                in.Back(h);
                in.Back(x);
                *value = 0;
                return true;
            }
        } else {
            c = x;
        }
    }
    for (;;) {
        const int d = DigitValue(c, base);
        if (d < 0) break;
        result = result * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
        digits = true;
        c = in.Next();
    }
    in.Back(c);
    if (!digits) {
        in.BackAll();
        return false;
    }
    *value = negative ? 0u - result : result;
    return true;
}

// Reads a real. Returns whether a digit was read; value is the result.
bool ReadReal(unsigned width, double* value) {
    Reader in(width);
    bool negative = false;
    int c = in.Next();
    if (c == '-' || c == '+') {
        negative = c == '-';
        c = in.Next();
        if (c != '.' && DigitValue(c, 10) < 0) {
            in.Back(c);
            in.BackAll();
            return false;
        }
    }
    double mantissa = 0.0;
    int significant = 0;
    int exponent = 0;
    bool digits = false;
    bool point = false;
    for (;;) {
        if (c == '.' && !point) {
            point = true;
        } else {
            const int d = DigitValue(c, 10);
            if (d < 0) break;
            digits = true;
            if (significant < kRealSignificantDigits) {
                mantissa = mantissa * 10.0 + d;
                if (mantissa != 0.0) ++significant;
                if (point) --exponent;
            } else if (!point) {
                ++exponent;  // an integer digit beyond the precision kept
            }
        }
        c = in.Next();
    }
    if (!digits) {
        in.Back(c);
        in.BackAll();
        return false;
    }
    if ((c == 'e' || c == 'E') && in.Left() > 0) {
        // An exponent marker without a digit after it (and its sign) is given back: it is not part of the
        // number.
        const int marker = c;
        bool expNegative = false;
        int sign = -1;
        c = in.Next();
        if (c == '-' || c == '+') {
            sign = c;
            expNegative = c == '-';
            c = in.Next();
        }
        int expValue = 0;
        int expDigits = 0;
        while (expDigits < 2) {
            const int d = DigitValue(c, 10);
            if (d < 0) break;
            expValue = expValue * 10 + d;
            ++expDigits;
            c = expDigits < 2 ? in.Next() : -2;
        }
        if (expDigits == 0) {
            in.Back(c);
            in.Back(sign);
            c = marker;
        } else {
            exponent += expNegative ? -expValue : expValue;
            if (c == -2) c = -1;  // two digits read: nothing further was read
        }
    }
    in.Back(c);
    double result = mantissa;
    if (exponent > 0) {
        result *= PowerOfTen(exponent);
    } else if (exponent < 0 && result != 0.0) {
        result /= PowerOfTen(-exponent);
    }
    *value = negative ? -result : result;
    return true;
}

template <typename T>
T* NextPointer(std::va_list* args) {
    return static_cast<T*>(va_arg(*args, void*));
}

void StoreInteger(std::va_list* args, char size, std::uint32_t value) {
    if (size == 'h') {
        *NextPointer<std::uint16_t>(args) = static_cast<std::uint16_t>(value);
    } else {
        *NextPointer<std::uint32_t>(args) = value;
    }
}

// Runs the format over the input of g_scan. Returns the number of values stored.
int RunFormat(const char* format, std::va_list* args) {
    int stored = 0;
    const char* f = format;
    while (*f) {
        const int fc = static_cast<unsigned char>(*f);
        if (IsSpace(fc)) {
            ++f;
            continue;
        }
        if (fc != '%' || f[1] == '%') {
            // A literal character (or "%%") must match the input.
            if (fc != '%') SkipWhite();
            const int c = ScanNextChar();
            if (c != fc) {
                ScanUngetChar(c);
                return stored;
            }
            f += fc == '%' ? 2 : 1;
            continue;
        }
        ++f;
        bool suppress = false;
        if (*f == '*') {
            suppress = true;
            ++f;
        }
        unsigned width = 0;
        bool hasWidth = false;
        while (*f >= '0' && *f <= '9') {
            hasWidth = true;
            width = width * 10 + static_cast<unsigned>(*f - '0');
            if (width > kScanWidthUnlimited) width = kScanWidthUnlimited;
            ++f;
        }
        const bool zeroWidth = hasWidth && width == 0;
        if (!hasWidth || zeroWidth) width = kScanWidthUnlimited;
        char size = 0;
        if (*f == 'l' || *f == 'h') size = *f++;
        const char conv = *f;
        if (conv == '\0') return stored;  // the format ended inside a directive
        ++f;
        if (conv != 'c' && conv != 'n') SkipWhite();
        switch (conv) {
            case 'd':
            case 'D':
            case 'u':
            case 'o':
            case 'O':
            case 'x':
            case 'X':
            case 'b':
            case 'B':
            case 'i': {
                std::uint32_t value = 0;
                if (!ReadInteger(conv, width, &value)) return stored;
                if (!suppress) {
                    StoreInteger(args, size, value);
                    ++stored;
                }
                break;
            }
            case 'e':
            case 'f':
            case 'g':
            case 'E':
            case 'F':
            case 'G': {
                double value = 0.0;
                if (!ReadReal(width, &value)) return stored;
                if (!suppress) {
                    const bool isDouble = size == 'l' || conv == 'E' || conv == 'F' || conv == 'G';
                    if (isDouble) {
                        *NextPointer<double>(args) = value;
                    } else {
                        *NextPointer<float>(args) = static_cast<float>(value);
                    }
                    ++stored;
                }
                break;
            }
            case 'c': {
                const unsigned count = hasWidth && !zeroWidth ? width : 1;
                char* out = suppress ? nullptr : NextPointer<char>(args);
                unsigned got = 0;
                while (got < count) {
                    const int c = ScanNextChar();
                    if (c < 0) break;
                    if (out) out[got] = static_cast<char>(c);
                    ++got;
                }
                if (got < count) return stored;  // the input ended first
                if (out) ++stored;
                break;
            }
            case 's': {
                char* out = suppress ? nullptr : NextPointer<char>(args);
                unsigned got = 0;
                int c = -1;
                while (got < width) {
                    c = ScanNextChar();
                    if (c < 0 || IsSpace(c)) break;
                    if (out) out[got] = static_cast<char>(c);
                    ++got;
                    c = -1;
                }
                ScanUngetChar(c);
                if (got == 0) return stored;
                if (out) {
                    out[got] = '\0';
                    ++stored;
                }
                break;
            }
            case 'n':
                if (!suppress) StoreInteger(args, size, static_cast<std::uint32_t>(g_scan.consumed));
                break;
            default:
                break;  // an unknown conversion is passed over
        }
    }
    return stored;
}

}  // namespace

int ScanNextChar() {
    ScanState& s = g_scan;
    int c = -1;
    if (s.kind == kScanInputText) {
        if (s.text && *s.text) c = static_cast<unsigned char>(*s.text++);
    } else if (s.kind == kScanInputStream) {
        if (s.stream) c = StreamGetChar(s.stream);
    }
    s.current = c;
    if (c < 0) {
        s.ended = s.kind >= 0;
        return -1;
    }
    ++s.consumed;
    if (!IsSpace(c)) s.nonWhite = true;
    return c;
}

void ScanUngetChar(int c) {
    ScanState& s = g_scan;
    if (c < 0) return;
    if (s.kind == kScanInputText) {
        if (!s.text) return;
        --s.text;
    } else if (s.kind == kScanInputStream) {
        if (!s.stream) return;
        if (s.stream->flags & kStreamMemory) {
            if (StreamSeek(s.stream, -1, 1) != 0) return;
        } else {
            // glibc keeps any number of characters given back to a file.
            if (!s.stream->file || std::ungetc(c, s.stream->file) == EOF) return;
        }
    } else {
        return;
    }
    --s.consumed;
}

int ScanIsDigitOfBase(int base) {
    return DigitValue(g_scan.current, base);
}

int ScanCore(int input_kind, const void* input, const char* format, std::va_list args) {
    if (!format || (input_kind != kScanInputText && input_kind != kScanInputStream)) return -1;
    const ScanState saved = g_scan;
    g_scan = ScanState{};
    g_scan.kind = input_kind;
    if (input_kind == kScanInputText) {
        g_scan.text = static_cast<const char*>(input);
    } else {
        g_scan.stream = static_cast<PagedFile*>(const_cast<void*>(input));
    }
    std::va_list local;
    va_copy(local, args);
    const int stored = RunFormat(format, &local);
    va_end(local);
    const bool onlyWhite = !g_scan.nonWhite && g_scan.ended;
    g_scan = saved;
    return stored == 0 && onlyWhite ? -1 : stored;
}

int ScanText(const char* text, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    const int result = ScanCore(kScanInputText, text, format, args);
    va_end(args);
    return result;
}

int ScanStream(PagedFile* stream, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    const int result = ScanCore(kScanInputStream, stream, format, args);
    va_end(args);
    return result;
}

}  // namespace drafter
