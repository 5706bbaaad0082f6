#include "foundation/unit_format.h"

#include <cmath>
#include <cstring>

#include "foundation/format.h"
#include "foundation/message_file.h"

namespace drafter {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kFullTurn = 2.0 * kPi;
// Fractions finer than 2^-30 inch are not shown: the denominator stays an exact integer.
constexpr int kFractionPrecisionMax = 30;

DrawingUnitSettings g_units = kDrawingUnitDefaults;
RequestedUnits g_requested = {kDistDecimal, 4};

// The reduction used until geometry installs its own.
double LocalNormalizeAngle(double x) {
    if (!std::isfinite(x)) return 0.0;
    double r = std::fmod(x, kFullTurn);
    if (r < 0.0) r += kFullTurn;
    if (r >= kFullTurn) r = 0.0;
    return r;
}

NormalizeAngleHook g_normalize = LocalNormalizeAngle;

// A text being built, bounded by the %q buffer; what does not fit is dropped.
struct TextOut {
    static constexpr int kMax = kFormatRealBufferSize - 1;
    char text[kFormatRealBufferSize] = {};
    int length = 0;

    void Add(const char* s, int n) {
        if (n > kMax - length) n = kMax - length;
        if (n <= 0) return;
        std::memcpy(text + length, s, static_cast<std::size_t>(n));
        length += n;
        text[length] = '\0';
    }
    void Add(const char* s) { Add(s, static_cast<int>(std::strlen(s))); }
    void Clear() {
        length = 0;
        text[0] = '\0';
    }
};

// A number in the formatter's own decimal form: "%.*f" (integers: precision 0).
struct Number {
    char text[160];
    Number(double value, int decimals) { FormatToBuffer(text, "%.*f", decimals, value); }
};

bool StartsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Whether a number text stands for exactly 360 (360, 360.0, ...).
bool IsExactly360(const char* text) {
    if (!StartsWith(text, "360")) return false;
    const char* p = text + 3;
    if (*p == '\0') return true;
    if (*p != '.') return false;
    ++p;
    while (*p == '0') ++p;
    return *p == '\0';
}

// The zero options on a number text (no unit suffix). A text without a point or with an E stays as it is.
void TrimZeros(char* text, int options) {
    if (!std::strchr(text, '.') || std::strchr(text, 'E')) return;
    if (options & kUnitOptNoTrailingZeros) {
        std::size_t n = std::strlen(text);
        while (n > 0 && text[n - 1] == '0') --n;
        if (n > 0 && text[n - 1] == '.') --n;
        text[n] = '\0';
    }
    if (options & kUnitOptNoLeadingZero) {
        char* p = text[0] == '-' ? text + 1 : text;
        if (p[0] == '0' && p[1] == '.') std::memmove(p, p + 1, std::strlen(p));
    }
}

// The text of a group-74 item into out (32 bytes): from the message file when it is open, else built in.
const char* UnitText(int item, char* out) {
    static const char* const kBuiltIn[] = {"", "E", "N", "W", "S", "\xB0"};
    if (MsgTableLoaded()) {
        int length = 0;
        const char* text = MsgTableLookup(kUnitTextGroup, item, &length);
        if (text && !MsgTableIsFixedText(text) && length > 0) {
            if (length > 31) length = 31;
            std::memcpy(out, text, static_cast<std::size_t>(length));
            out[length] = '\0';
            return out;
        }
    }
    std::strcpy(out, kBuiltIn[item]);
    return out;
}

// ---- Distances --------------------------------------------------------------------------------------------

// The scientific form: min(precision, width - 6) decimals; a 3-digit exponent starting with 0 keeps two
// digits, a larger one gives the overflow text.
void Scientific(TextOut* out, double value, int precision, int width) {
    int decimals = precision < width - 6 ? precision : width - 6;
    if (decimals < 0) decimals = 0;
    char text[160];
    FormatToBuffer(text, "%.*e", decimals, value);
    char* e = std::strchr(text, 'E');
    if (e && e[1] && e[2]) {
        char* digits = e + 2;  // after 'E' and the sign
        if (digits[0] != '0') {
            out->Add(kExponentOverflow);
            return;
        }
        std::memmove(digits, digits + 1, std::strlen(digits));
    }
    out->Add(text);
}

// Feet and inches (modes 3 to 5) of a value >= 0. Returns whether a stacked fraction was written.
bool FeetAndInches(TextOut* out, double value, int mode, int precision, int options, bool compact) {
    double feet = mode == kDistFractional ? 0.0 : std::floor(value / 12.0);
    double inches = value - 12.0 * feet;
    if (inches < 0.0) inches = 0.0;
    const int fraction_precision = precision < kFractionPrecisionMax ? precision : kFractionPrecisionMax;
    const double denominator = std::ldexp(1.0, fraction_precision);

    // Built again while a rounding of the inches carries into a whole foot.
    for (;;) {
        out->Clear();
        bool stacked = false;
        bool feet_written = false;
        if (mode != kDistFractional && (feet != 0.0 || !(options & kUnitOptNoZeroFeet))) {
            out->Add(Number(feet, 0).text);
            out->Add(kFeetMark);
            out->Add(compact ? kFeetSeparatorCompact : kFeetSeparator);
            feet_written = true;
        }

        TextOut in;
        bool carry = false;
        if (mode == kDistEngineering) {
            Number n(inches, precision);
            TrimZeros(n.text, options);
            const bool zero = std::strspn(n.text, "0.") == std::strlen(n.text);
            if (!(feet_written && (options & kUnitOptNoZeroInches) && zero)) in.Add(n.text);
        } else {
            double whole = std::floor(inches);
            double t = std::floor((inches - whole) * denominator + 0.5);
            if (t >= denominator) {
                whole += 1.0;
                t = 0.0;
            }
            bool write_whole = true;
            if (whole == 0.0)
                write_whole = feet_written ? !(t == 0.0 && (options & kUnitOptNoZeroInches)) : t == 0.0;
            carry = whole >= 12.0;
            if (write_whole) in.Add(Number(whole, 0).text);
            if (t != 0.0) {
                if (write_whole && !(options & kUnitOptDegreeText))
                    in.Add(compact ? kFractionSeparatorCompact : kFractionSeparator);
                double numerator = t;
                double den = denominator;
                while (std::fmod(numerator, 2.0) == 0.0) {
                    numerator /= 2.0;
                    den /= 2.0;
                }
                if (options & kUnitOptDegreeText) {
                    in.Add(kStackedOpen);
                    stacked = true;
                }
                in.Add(Number(numerator, 0).text);
                in.Add("/");
                in.Add(Number(den, 0).text);
                if (stacked) in.Add(kStackedClose);
            }
        }

        // A rounding up to 12 inches makes one more foot. The whole inches decide, not the text: a lone
        // fraction such as 127/128 also begins with 12.
        if (mode == kDistEngineering) carry = StartsWith(in.text, "12");
        if (mode != kDistFractional && carry) {
            feet += 1.0;
            inches = 0.0;
            continue;
        }
        out->Add(in.text, in.length);
        if (in.length == 0 && feet_written) {
            if (out->length > 0 && out->text[out->length - 1] == '-') out->text[--out->length] = '\0';
        } else if (mode != kDistFractional) {
            out->Add(kInchMark);
        }
        return stacked;
    }
}

// A distance >= 0 in the mode.
void Distance(TextOut* out, double value, int mode, int precision, int options, bool compact, int width) {
    if (mode < kDistScientific || mode > kDistFractional) mode = kDistDecimal;  // unknown modes show decimal
    if (mode >= kDistEngineering && value > kFeetInchesMax) mode = kDistScientific;
    TextOut text;
    bool stacked = false;
    if (mode == kDistDecimal) {
        Number n(value, precision);
        TrimZeros(n.text, options);
        text.Add(n.text);
    } else if (mode != kDistScientific) {
        stacked = FeetAndInches(&text, value, mode, precision, options, compact);
    }
    // Scientific form: mode 1, a text too long for the width (a stacked fraction has no limit), or a value
    // too large for the fixed form.
    if (mode == kDistScientific || (!stacked && text.length > width) || std::strchr(text.text, 'E'))
        Scientific(out, value, precision, width);
    else
        out->Add(text.text, text.length);
}

// ---- Angles -----------------------------------------------------------------------------------------------

// Degrees, minutes and seconds of degrees >= 0; the digits come from the width and the precision.
void DegMinSec(TextOut* out, double degrees, int precision, int options, int width) {
    int a = width < 7 ? 0 : width <= 9 ? width - 5 : width <= 11 ? width - 6 : width - 7;
    if (a > precision) a = precision;
    // Rounding by adding half of the last unit shown; the parts below are truncated.
    if (a < 1)
        degrees += 0.5;
    else if (a <= 2)
        degrees += 0.5 / 60.0;
    double d = std::floor(degrees);
    const double rest = (degrees - d) * 60.0;
    double m = std::floor(rest);
    double s = (rest - m) * 60.0;
    Number seconds(s, a - 4 > 0 ? a - 4 : 0);
    if (a >= 3 && StartsWith(seconds.text, "60")) {
        m += 1.0;
        seconds = Number(0.0, a - 4 > 0 ? a - 4 : 0);
    }
    if (m >= 60.0) {
        m -= 60.0;
        d += 1.0;
    }
    if (d == 360.0) d = 0.0;

    char degree_text[32];
    out->Add(Number(d, 0).text);
    out->Add((options & kUnitOptDegreeText) ? UnitText(kUnitTextDegree, degree_text) : kDegreeMark);
    if (a >= 1) {
        out->Add(Number(m, 0).text);
        out->Add(kMinuteMark);
    }
    if (a >= 3) {
        out->Add(seconds.text);
        out->Add(kSecondMark);
    }
}

// A decimal angle text (degrees, grads or radians) with its suffix.
void DecimalAngle(TextOut* out, double value, int decimals, int options, const char* suffix, bool wrap_360) {
    Number n(value, decimals);
    if (wrap_360 && IsExactly360(n.text)) n = Number(0.0, decimals);
    TrimZeros(n.text, options);
    out->Add(n.text);
    out->Add(suffix);
}

// A surveyor's bearing of an angle in [0, full turn).
void Bearing(TextOut* out, double angle, int precision, int options, bool compact, int width) {
    static const struct {
        double angle;
        int item;
    } kPoints[] = {{0.0, kUnitTextEast},
                   {0.5 * kPi, kUnitTextNorth},
                   {kPi, kUnitTextWest},
                   {1.5 * kPi, kUnitTextSouth},
                   {kFullTurn, kUnitTextEast}};
    char text[32];
    for (const auto& point : kPoints) {
        if (std::fabs(angle - point.angle) <= kUnitAngleTolerance) {
            out->Add(UnitText(point.item, text));
            return;
        }
    }
    int start = kUnitTextNorth;
    double deviation = angle - 0.5 * kPi;
    int end = deviation > 0.0 ? kUnitTextWest : kUnitTextEast;
    if (angle >= kPi) {
        start = kUnitTextSouth;
        deviation = angle - 1.5 * kPi;
        end = deviation > 0.0 ? kUnitTextEast : kUnitTextWest;
    }
    out->Add(UnitText(start, text), 1);
    if (!compact) out->Add(" ");
    DegMinSec(out, std::fabs(deviation) * 180.0 / kPi, precision, options, width - 4);
    if (!compact) out->Add(" ");
    out->Add(UnitText(end, text), 1);
}

void Angle(TextOut* out, double value, int kind, int mode, int precision, int options, bool compact,
           int width) {
    if (mode < kAngleDegrees || mode > kAngleSurveyor) mode = kAngleDegrees;  // unknown modes show degrees
    if (kind == kRealKindAngleDelta && mode == kAngleSurveyor) mode = kAngleDegMinSec;
    if (mode == kAngleSurveyor) {
        value = g_normalize(value);
    } else if (value < 0.0) {
        out->Add("-");
        value = -value;
        --width;
    }
    int decimals = width - 4 > 0 ? width - 4 : 0;
    if (decimals > precision) decimals = precision;
    char degree_text[32];
    switch (mode) {
        case kAngleDegrees:
            DecimalAngle(out, value * 180.0 / kPi, decimals, options,
                         (options & kUnitOptDegreeText) ? UnitText(kUnitTextDegree, degree_text) : "", true);
            break;
        case kAngleGrads:
            DecimalAngle(out, value * 200.0 / kPi, decimals, options, kGradsMark, false);
            break;
        case kAngleRadians:
            DecimalAngle(out, value, decimals, options, kRadiansMark, false);
            break;
        case kAngleDegMinSec:
            DegMinSec(out, value * 180.0 / kPi, precision, options, width);
            break;
        default:
            Bearing(out, value, precision, options, compact, width);
            break;
    }
}

// A '-' before a text whose digits (before any E) are all zero is dropped.
void DropNegativeZero(TextOut* out) {
    if (out->length == 0 || out->text[0] != '-') return;
    bool digit = false;
    for (int i = 1; i < out->length && out->text[i] != 'E'; ++i) {
        const char c = out->text[i];
        if (c >= '1' && c <= '9') return;
        if (c == '0') digit = true;
    }
    if (!digit) return;
    std::memmove(out->text, out->text + 1, static_cast<std::size_t>(out->length));
    --out->length;
}

}  // namespace

DrawingUnitSettings& DrawingUnits() {
    return g_units;
}

RequestedUnits& RequestedUnitsCurrent() {
    return g_requested;
}

void UnitSettingsFor(int kind, int options, double* value, int* mode, int* precision) {
    const bool requested = (options & kUnitOptRequested) != 0;
    if (kind == kRealKindAngle || kind == kRealKindAngleDelta) {
        *mode = requested ? g_requested.mode : g_units.angle_mode;
        *precision = requested ? g_requested.precision : g_units.angle_precision;
    } else if (kind == kRealKindDistance) {
        if (options & kUnitOptAltScale) {
            *mode = g_requested.mode;
            *precision = g_requested.precision;
            if (*mode == kDistArchitectural) *precision = (*precision + 2) / 3;
            if (*mode == kDistEngineering || *mode == kDistArchitectural) *mode = kDistDecimal;
        } else {
            *mode = requested ? g_requested.mode : g_units.distance_mode;
            *precision = requested ? g_requested.precision : g_units.distance_precision;
        }
        if ((g_units.unit_options & kUnitsApplyScale) && value)
            *value *= (options & kUnitOptAltScale) ? g_units.scale_factor_alt : g_units.scale_factor;
    } else {
        *mode = g_requested.mode;
        *precision = g_requested.precision;
    }
    if (*precision < 0) *precision = 0;
}

void FormatReal(int kind_word, char* buffer, double* value, int width) {
    const int kind = kind_word & 0xFF;
    const int options = (kind_word >> 8) & 0xFF;
    const bool compact = (g_units.unit_options & kUnitsCompact) && !(options & kUnitOptNeverCompact);
    const bool angle = kind == kRealKindAngle || kind == kRealKindAngleDelta;

    int mode = 0;
    int precision = 0;
    UnitSettingsFor(kind, options, value, &mode, &precision);
    double v = *value;
    TextOut out;
    if (!std::isfinite(v)) {
        FormatToBuffer(buffer, "%f", v);  // NAN, INF, -INF
        return;
    }
    if (!angle) {
        // The sign is written once, after scaling, so that the digits always see a magnitude.
        if (v < 0.0) {
            out.Add("-");
            v = -v;
            --width;
        }
        Distance(&out, v, mode, precision, options, compact, width);
    } else {
        if (kind == kRealKindAngle) {
            v = g_units.angle_direction ? g_units.base_angle - v : v - g_units.base_angle;
            v = g_normalize(v);
            if (std::fabs(v) < kUnitAngleTolerance) v = 0.0;
        }
        Angle(&out, v, kind, mode, precision, options, compact, width);
    }
    DropNegativeZero(&out);
    std::memcpy(buffer, out.text, static_cast<std::size_t>(out.length) + 1);
}

void UnitFormatInstall() {
    FormatRealHookSet(FormatReal);
}

NormalizeAngleHook UnitFormatNormalizeAngleSet(NormalizeAngleHook hook) {
    NormalizeAngleHook previous = g_normalize;
    g_normalize = hook ? hook : LocalNormalizeAngle;
    return previous;
}

}  // namespace drafter
