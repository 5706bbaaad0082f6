// Typed distances and angles (distance_angle_text.h).
#include "commands/common/distance_angle_text.h"

#include <cmath>
#include <cstring>

#include "foundation/char_class.h"
#include "foundation/message_file.h"
#include "foundation/scanner.h"
#include "foundation/unit_format.h"
#include "geometry/scalar_math.h"
#include "geometry/tolerance.h"

namespace drafter {

namespace {

// The message group of the compass letters (the first character of items 1 to 4: east, north, west, south).
constexpr int kCompassGroup = 74;
constexpr int kCompassEast = 1;
constexpr int kCompassNorth = 2;
constexpr int kCompassWest = 3;
constexpr int kCompassSouth = 4;

constexpr char kTypedFeetMark = '\'';
constexpr char kTypedInchMark = '"';
constexpr double kInchesPerFoot = 12.0;

// Radians per degree, grad, minute and second of arc.
constexpr double kRadiansPerDegree = HalfTurn / 180.0;
constexpr double kRadiansPerGrad = HalfTurn / 200.0;
constexpr double kMinutesPerDegree = 60.0;
constexpr double kSecondsPerDegree = 3600.0;

UnitConversionSettings g_conversion{0, 1.0, 1.0};
UnitExprParseHook g_unitExprParse = nullptr;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// An unsigned run of decimal digits at *cursor: its value with the cursor past it, or -1 (cursor unchanged)
// when no digit stands there. The value is kept as a real, so a long run cannot overflow.
double DigitRun(const char** cursor) {
    const char* p = *cursor;
    if (!IsDigit(*p)) return -1.0;
    double value = 0.0;
    for (; IsDigit(*p); ++p) value = value * 10.0 + (*p - '0');
    *cursor = p;
    return value;
}

// A decimal real at text → 1 with the value and the characters used, else 0.
bool ScanReal(const char* text, double* value, int* used) {
    int n = 0;
    double v = 0.0;
    if (ScanText(text, "%F%n", &v, &n) != 1 || n <= 0) return false;
    *value = v;
    *used = n;
    return true;
}

bool IsSign(char c) {
    return c == '-' || c == '+';
}

// ---- Angles -----------------------------------------------------------------------------------------------

// What a general angle gave: a real in the drawing's angular units, degrees, or radians.
enum class AngleKind { kUnits, kDegrees, kRadians };

// The degrees of a degree-minute-second text → true with the value, else false.
bool DegMinSec(const char* text, double* degrees) {
    const char* p = text;
    const double first = DigitRun(&p);
    if (first < 0.0 || *p == '.' || *p == '\0') return false;
    const char firstMark = *p++;
    const double firstDivisor =
        firstMark == kTypedInchMark ? kSecondsPerDegree : firstMark == kTypedFeetMark ? kMinutesPerDegree : 1.0;
    double total = first / firstDivisor;
    if (*p == '\0') {
        *degrees = total;
        return true;
    }
    if (firstMark == kTypedInchMark) return false;
    // The second component: a real when it is the last (a number and its mark end the text), else a run.
    if (!IsDigit(*p) && *p != '.') return false;
    double second = 0.0;
    int used = 0;
    const char* afterSecond = nullptr;
    if (ScanReal(p, &second, &used) && p[used] != '\0' && p[used + 1] == '\0') {
        afterSecond = p + used;
    } else {
        second = DigitRun(&p);
        if (second < 0.0) return false;
        afterSecond = p;
    }
    const char secondMark = *afterSecond;
    if (secondMark == kTypedFeetMark && firstMark != kTypedFeetMark) {
        total += second / kMinutesPerDegree;
    } else if (secondMark == kTypedInchMark) {
        total += second / kSecondsPerDegree;
    } else {
        return false;
    }
    p = afterSecond + 1;
    if (*p == '\0') {
        *degrees = total;
        return true;
    }
    // A third component only after minutes: a real in seconds, ending the text.
    if (secondMark != kTypedFeetMark || (!IsDigit(*p) && *p != '.')) return false;
    double third = 0.0;
    if (!ScanReal(p, &third, &used) || p[used] != kTypedInchMark || p[used + 1] != '\0') return false;
    *degrees = total + third / kSecondsPerDegree;
    return true;
}

// A general angle: a real, a real with a unit letter (outside the raw and bearing modes), or degrees,
// minutes and seconds → true with the value and its kind.
bool GeneralAngle(const char* text, bool plainMarks, double* value, AngleKind* kind) {
    double real = 0.0;
    int used = 0;
    const bool isReal = (IsDigit(*text) || *text == '.') && ScanReal(text, &real, &used);
    if (isReal && text[used] == '\0') {
        *value = real;
        *kind = AngleKind::kUnits;
        return true;
    }
    if (isReal && !plainMarks && text[used + 1] == '\0') {
        const int unit = CharToUpper(static_cast<unsigned char>(text[used]));
        double factor = 0.0;
        if (unit == 'D') {
            factor = kRadiansPerDegree;
        } else if (unit == 'G') {
            factor = kRadiansPerGrad;
        } else if (unit == 'R') {
            factor = 1.0;
        } else if (unit == kTypedFeetMark) {
            factor = kRadiansPerDegree / kMinutesPerDegree;
        } else if (unit == kTypedInchMark) {
            factor = kRadiansPerDegree / kSecondsPerDegree;
        } else {
            return false;
        }
        *value = real * factor;
        *kind = AngleKind::kRadians;
        return true;
    }
    if (!DegMinSec(text, value)) return false;
    *kind = AngleKind::kDegrees;
    return true;
}

// The general angle in radians: raw angles and degree texts in degrees, others by the angular units.
bool GeneralAngleRadians(const char* text, bool raw, bool bearing, double* radians) {
    double value = 0.0;
    AngleKind kind = AngleKind::kUnits;
    if (!GeneralAngle(text, raw || bearing, &value, &kind)) return false;
    if (kind == AngleKind::kRadians) {
        *radians = value;
    } else if (kind == AngleKind::kDegrees || raw) {
        *radians = value * kRadiansPerDegree;
    } else {
        switch (DrawingUnits().angle_mode) {
            case kAngleGrads:
                *radians = value * kRadiansPerGrad;
                break;
            case kAngleRadians:
                *radians = value;
                break;
            default:
                *radians = value * kRadiansPerDegree;
                break;
        }
    }
    return true;
}

// The compass point a letter names: 1 east, 2 north, 3 west, 4 south, 0 none. fixed: the letters E, N, W, S
// (after "_"); otherwise the local letters of the message file, case-blind.
int CompassPoint(char letter, bool fixed) {
    static const char kFixed[4] = {'E', 'N', 'W', 'S'};
    const int wanted = CharToUpper(static_cast<unsigned char>(letter));
    for (int point = kCompassEast; point <= kCompassSouth; ++point) {
        int local = kFixed[point - 1];
        if (!fixed) {
            const char* text = MsgTextOr(kCompassGroup, point, nullptr);
            if (text && *text) local = CharToUpper(static_cast<unsigned char>(*text));
        }
        if (local == wanted) return point;
    }
    return 0;
}

// A compass point at *cursor, optionally after "_" → the point with the cursor past it, else 0.
int CompassAt(const char** cursor) {
    const char* p = *cursor;
    const bool fixed = *p == '_';
    if (fixed) ++p;
    if (*p == '\0') return 0;
    const int point = CompassPoint(*p, fixed);
    if (point) *cursor = p + 1;
    return point;
}

// A surveyor's bearing → 1 with the angle (radians, before sign, base and direction), 0 when the text is not
// a bearing (it is then read as a general angle), -1 when it is a malformed one.
int Bearing(const char* text, double* angle) {
    // A single compass letter.
    const char* p = text;
    const int single = CompassAt(&p);
    if (single && *p == '\0') {
        static const double kTurns[5] = {0.0, 0.0, QuarterTurn, HalfTurn, 3.0 * QuarterTurn};
        *angle = kTurns[single];
        return 1;
    }
    p = text;
    const int start = CompassAt(&p);
    if (start != kCompassNorth && start != kCompassSouth) return 0;
    if (*p == ' ') ++p;
    // The final east or west letter, optionally after "_", then at most one blank before it.
    const std::size_t length = std::strlen(p);
    if (length < 2) return -1;
    const char* last = p + length - 1;
    const bool fixedEnd = last - 1 >= p && last[-1] == '_';
    const int end = CompassPoint(*last, fixedEnd);
    if (end != kCompassEast && end != kCompassWest) return -1;
    const char* middleEnd = fixedEnd ? last - 1 : last;
    if (middleEnd > p && middleEnd[-1] == ' ') --middleEnd;
    if (middleEnd <= p) return -1;
    char middle[kUnitSuffixSize];
    const std::size_t middleLength = static_cast<std::size_t>(middleEnd - p);
    if (middleLength >= sizeof middle) return -1;
    std::memcpy(middle, p, middleLength);
    middle[middleLength] = '\0';
    double value = 0.0;
    if (!GeneralAngleRadians(middle, false, true, &value)) return -1;
    if (value > QuarterTurn) return -1;
    if (start == kCompassNorth)
        *angle = end == kCompassEast ? QuarterTurn - value : QuarterTurn + value;
    else
        *angle = end == kCompassEast ? 3.0 * QuarterTurn + value : 3.0 * QuarterTurn - value;
    return 1;
}

}  // namespace

UnitConversionSettings& UnitConversionSettingsCurrent() {
    return g_conversion;
}

const UnitRecord& LengthUnitRecord() {
    static const UnitRecord kLength = {{1, 0, 0, 0, 0}, "length", 1.0, 0.0};
    return kLength;
}

UnitExprParseHook UnitExprParseHookSet(UnitExprParseHook hook) {
    const UnitExprParseHook previous = g_unitExprParse;
    g_unitExprParse = hook;
    return previous;
}

int ParseFractionText(const char* text, double* out, int allow) {
    if (!text) return 0;
    const char* p = text;
    char sign = 0;
    if (IsSign(*p)) {
        sign = *p++;
        if (IsSign(*p)) return 0;
    }
    const char* afterSign = p;
    const char* q = p;
    const double whole = DigitRun(&q);
    if (whole >= 0.0 && (*q == '/' || *q == '-' || *q == ' ')) {
        double value = 0.0;
        if (*q++ == '/') {
            const double denominator = DigitRun(&q);
            if (denominator < 1.0) return 0;
            value = whole / denominator;
        } else {
            const double numerator = DigitRun(&q);
            if (numerator < 0.0 || *q != '/') return 0;
            ++q;
            const double denominator = DigitRun(&q);
            if (denominator < 1.0 || !(numerator < denominator)) return 0;
            value = whole + numerator / denominator;
        }
        if (!allow && *q != '\0') return 0;
        *out = sign == '-' ? -value : value;
        return static_cast<int>(q - text);
    }
    double real = 0.0;
    int used = 0;
    if (!ScanReal(afterSign, &real, &used)) return 0;
    if (!allow && afterSign[used] != '\0') return 0;
    *out = sign == '-' ? -real : real;
    return used + (sign ? 1 : 0);
}

int ParseDistanceText(const char* text, double* out) {
    if (!text) return 0;
    const UnitConversionSettings& conversion = g_conversion;
    const bool suffixesOn = (conversion.flags & kUnitSuffixesOn) != 0;
    const int linear = DrawingUnits().distance_mode;
    const bool feetForms = suffixesOn || linear == kDistEngineering || linear == kDistArchitectural;

    // The feet form: [sign] feet, the feet mark, at most one "-" or blank, then the inches.
    const char* p = text;
    double feet = -1.0;
    char feetSign = 0;
    if (feetForms) {
        const char* q = text;
        char sign = 0;
        if (IsSign(*q)) sign = *q++;
        const double f = DigitRun(&q);
        if (f >= 0.0 && *q == kTypedFeetMark) {
            const char* inches = q + 1;
            if (*inches == '-' || *inches == ' ') ++inches;
            if (IsDigit(*inches) || *inches == '.') {
                feet = f;
                feetSign = sign;
                p = inches;
            }
        }
    }
    double value = 0.0;
    const int used = ParseFractionText(p, &value, feetForms ? 1 : 0);
    if (used == 0) return 0;
    p += used;
    const char* suffixText = p;
    if (feet >= 0.0) {
        // The inches end at the inch mark or at the end of the text (read as the inch mark).
        if (*p != kTypedInchMark && *p != '\0') return 0;
        if (!(value < kInchesPerFoot)) return 0;
        value = feet * kInchesPerFoot + value;
        if (feetSign == '-') value = -value;
        if (*p == '\0') suffixText = "\"";
    }

    // The suffix: one leading "(" dropped, then one trailing ")" when anything is left.
    // A suffix that was typed but is left empty (a bare "(" or ")") is refused.
    const bool typedSuffix = *suffixText != '\0';
    if (*suffixText == '(') ++suffixText;
    std::size_t length = std::strlen(suffixText);
    if (length > 0 && suffixText[length - 1] == ')') --length;
    if (typedSuffix && length == 0) return 0;
    if (length >= static_cast<std::size_t>(kUnitSuffixSize)) return 0;
    char suffix[kUnitSuffixSize];
    std::memcpy(suffix, suffixText, length);
    suffix[length] = '\0';

    if (length > 0) {
        if (!feetForms) return 0;
        if (suffixesOn) {
            UnitRecord unit{};
            if (!g_unitExprParse || !g_unitExprParse(suffix, &unit, &LengthUnitRecord(), 1)) return 0;
            if (!(conversion.drawingUnitFactor != 0.0)) return 0;
            value = unit.scale / conversion.drawingUnitFactor * value;
        } else if (suffix[0] == kTypedFeetMark && suffix[1] == '\0') {
            value *= kInchesPerFoot;
        } else if (!(suffix[0] == kTypedInchMark && suffix[1] == '\0')) {
            return 0;
        }
    } else if (suffixesOn) {
        value *= conversion.noSuffixFactor;
    }
    if (!std::isfinite(value)) return 0;
    *out = value;
    return 1;
}

int ParseAngleText(const char* text, int prefixCount, double* normalised, double* raw) {
    if (!text) return 0;
    const char* p = text;
    int prefixes = prefixCount;
    for (; *p == '<'; ++p) ++prefixes;
    if (prefixes > 3) return 0;
    const bool rawAngle = prefixes == 2;
    bool negative = false;
    if (IsSign(*p)) negative = *p++ == '-';

    const DrawingUnitSettings& units = DrawingUnits();
    double angle = 0.0;
    int bearing = 0;
    if (units.angle_mode == kAngleSurveyor && !rawAngle) {
        bearing = Bearing(p, &angle);
        if (bearing < 0) return 0;
    }
    if (!bearing && !GeneralAngleRadians(p, rawAngle, false, &angle)) return 0;

    if (prefixes < 2) {
        if (negative != (units.angle_direction != 0)) angle = -angle;
        angle += units.base_angle;
    } else if (negative) {
        angle = -angle;
    }
    if (!(std::fabs(angle) <= kAngleLimit)) return 0;
    *raw = angle;
    *normalised = NormalizeAngle(angle);
    return 1;
}

int ParseDistanceTextHook(const char* text, double* out) {
    return ParseDistanceText(text, out);
}

int ParseAngleTextHook(const char* text, double* out) {
    double normalised = 0.0;
    return ParseAngleText(text, 0, &normalised, out);
}

double AngleToUserDirection(double angle) {
    const DrawingUnitSettings& units = DrawingUnits();
    double user = angle - units.base_angle;
    if (units.angle_direction != 0) user = -user;
    return NormalizeAngle(user);
}

std::uint16_t ModeBitsToFlags(std::uint8_t bits) {
    return static_cast<std::uint16_t>(kModeBitsTable[bits & 0x3] | (bits & 0x8) | (bits & 0x4));
}

}  // namespace drafter
