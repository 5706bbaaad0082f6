// Unit-aware real formatting: the %q conversion of the formatter.
//
// Distances and angles are shown in the units the drawing asks for. The formatter's %q directive hands its
// double to FormatReal, which reads the drawing's unit settings (or the units a caller requested), converts
// the value and builds the text: decimal, scientific, engineering (feet and decimal inches), architectural
// (feet, inches and fractions) or fractional distances; decimal degrees, degrees/minutes/seconds, grads,
// radians or surveyor's bearings for angles. Base angle, direction and zero suppression are applied here, so
// that every prompt and listing agrees.
//
// The kind word of a %q value: low byte the kind, second byte the options (kUnitOpt...).
//   0       distance in drawing units (the requested units under kUnitOptRequested), scaled when the unit
//           options ask for it
//   1, 4-255 distance in the requested units
//   2       angle: base angle and direction applied
//   3       angle difference: no base angle, no direction
//
// The foundation does not include the geometry library: the angle reduction is reached through a hook that
// geometry may install; until then a local reduction into [0, 2 pi) is used.
#pragma once

#include <cstdint>

namespace drafter {

// ---- Settings ---------------------------------------------------------------------------------------------

// Distance unit modes.
constexpr int kDistScientific = 1;
constexpr int kDistDecimal = 2;
constexpr int kDistEngineering = 3;
constexpr int kDistArchitectural = 4;
constexpr int kDistFractional = 5;
// Angle unit modes.
constexpr int kAngleDegrees = 0;
constexpr int kAngleDegMinSec = 1;
constexpr int kAngleGrads = 2;
constexpr int kAngleRadians = 3;
constexpr int kAngleSurveyor = 4;

// Bits of DrawingUnitSettings::unit_options.
constexpr unsigned kUnitsCompact = 0x1;     // compact form of feet/inch and bearing texts (no blanks)
constexpr unsigned kUnitsApplyScale = 0x2;  // multiply kind-0 distances by a scale factor

// The drawing's unit settings as the header-variable layer keeps them for fast reading. The drawing-file
// subsystem writes them from its header-variable setters; the formatter only reads them.
struct DrawingUnitSettings {
    std::int16_t distance_mode;       // kDist...
    std::int16_t distance_precision;  // decimals, or the power of two of the fraction's denominator
    std::int16_t angle_mode;          // kAngle...
    std::int16_t angle_precision;
    std::uint16_t unit_options;    // kUnits...
    double scale_factor;           // ordinary distances
    double scale_factor_alt;       // distances under kUnitOptAltScale
    double base_angle;             // radians
    std::int16_t angle_direction;  // nonzero = clockwise
};

// The settings of a new drawing: decimal distances with 4 decimals, decimal degrees without decimals,
// no options, scale factors 1, base angle 0, counter-clockwise.
constexpr DrawingUnitSettings kDrawingUnitDefaults = {kDistDecimal, 4, kAngleDegrees, 0, 0, 1.0, 1.0, 0.0, 0};

// The process's record of the current drawing's settings (starts as kDrawingUnitDefaults).
DrawingUnitSettings& DrawingUnits();

// A unit mode and precision set explicitly by a caller (the programming interface's conversions, some
// commands). Used by kinds 1 and 4-255, and by kinds 0, 2 and 3 under kUnitOptRequested. For angles the mode
// is an angle mode.
struct RequestedUnits {
    std::int16_t mode;
    std::int16_t precision;
};
// The process's requested units (start as decimal with 4 decimals).
RequestedUnits& RequestedUnitsCurrent();

// ---- Kinds and options of a %q value ----------------------------------------------------------------------

constexpr int kRealKindDistance = 0;
constexpr int kRealKindRequested = 1;
constexpr int kRealKindAngle = 2;
constexpr int kRealKindAngleDelta = 3;

// Option bits (the second byte of the kind word; the constants are the byte's values).
constexpr int kUnitOptNoZeroFeet = 0x01;       // leave out feet of 0 (engineering, architectural)
constexpr int kUnitOptNoZeroInches = 0x02;     // leave out zero inches when feet are shown
constexpr int kUnitOptNoLeadingZero = 0x04;    // ".25" for "0.25"
constexpr int kUnitOptNoTrailingZeros = 0x08;  // "2.5" for "2.5000"
constexpr int kUnitOptNeverCompact = 0x10;     // never the compact form
constexpr int kUnitOptRequested = 0x20;        // the requested units instead of the drawing's
constexpr int kUnitOptAltScale = 0x40;         // kind 0: second scale factor, requested units, no feet
constexpr int kUnitOptDegreeText = 0x80;       // angles: the degree text; fractions: stacked form

// The kind word of a kind with options.
constexpr int RealKindWord(int kind, int options) {
    return (kind & 0xFF) | ((options & 0xFF) << 8);
}

// ---- Marks, separators and limits of the texts ------------------------------------------------------------

inline constexpr char kFeetMark[] = "'";
inline constexpr char kInchMark[] = "\"";
inline constexpr char kFeetSeparator[] = "-";  // after the feet mark; always ends in '-'
inline constexpr char kFeetSeparatorCompact[] = "-";
inline constexpr char kFractionSeparator[] = " ";  // between whole inches and the fraction
inline constexpr char kFractionSeparatorCompact[] = "-";
inline constexpr char kDegreeMark[] = "d";
inline constexpr char kMinuteMark[] = "'";
inline constexpr char kSecondMark[] = "\"";
inline constexpr char kGradsMark[] = "g";
inline constexpr char kRadiansMark[] = "r";
// The stacked form of a fraction in drawing texts: kStackedOpen numerator '/' denominator kStackedClose.
inline constexpr char kStackedOpen[] = "\\F{";
inline constexpr char kStackedClose[] = "}";
// Shown in place of a scientific text whose exponent needs three digits.
inline constexpr char kExponentOverflow[] = "********";
// Distances above this (in drawing units) are shown in scientific form in the feet-and-inch modes.
constexpr double kFeetInchesMax = 1.0e12;
// Angles within this of a reduced angle or a compass point count as that point (radians).
constexpr double kUnitAngleTolerance = 1.0e-10;

// Texts of message group 74; the built-in texts stand in when the message file is not open.
constexpr int kUnitTextGroup = 74;
constexpr int kUnitTextEast = 1;  // the compass texts; the first character is a bearing's direction letter
constexpr int kUnitTextNorth = 2;
constexpr int kUnitTextWest = 3;
constexpr int kUnitTextSouth = 4;
constexpr int kUnitTextDegree = 5;

// ---- Operations -------------------------------------------------------------------------------------------

// Chooses mode and precision for a kind and its options (a negative precision becomes 0). For kind 0 with
// kUnitsApplyScale set, multiplies *value by the chosen scale factor.
void UnitSettingsFor(int kind, int options, double* value, int* mode, int* precision);

// Writes the text of *value for the kind word into buffer (kFormatRealBufferSize bytes, NUL-terminated). The
// width is the greatest length of a distance before it is shown in scientific form, and bounds the decimals
// of angles. The signature is the formatter's %q hook.
void FormatReal(int kind, char* buffer, double* value, int width);

// Installs FormatReal as the formatter's %q hook.
void UnitFormatInstall();

// The reduction of an angle into [0, 2 pi). Null restores the built-in reduction. Returns the previous one.
using NormalizeAngleHook = double (*)(double angle);
NormalizeAngleHook UnitFormatNormalizeAngleSet(NormalizeAngleHook hook);

}  // namespace drafter
