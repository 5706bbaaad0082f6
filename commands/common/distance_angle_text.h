// Typed distances and angles: the parsers every prompt, the request channel and the commands read through.
//
// ParseFractionText reads a decimal real or a fraction (3/4, 1-3/4, 1 3/4); ParseDistanceText adds the
// feet-and-inches forms (5'6, 5'-6, 5' 6, 5'6-1/2") and unit suffixes, in drawing units; ParseAngleText
// reads angles in the drawing's angular units, with a unit letter (45.5d, 50g, 1.2r), in degrees, minutes
// and seconds (45d30'15"), as a surveyor's bearing (N45d30'E) and with the "<" prefixes ("<<" takes the
// angle in degrees without base angle and direction).
//
// Settings come from the drawing's unit record (DrawingUnits(): distance and angle modes, base angle and
// direction) and from UnitConversionSettingsCurrent(): suffixes are off and both factors 1 until something
// turns them on. A suffix with suffixes on is read by the unit conversion file's expression parser, reached
// through UnitExprParseHookSet; without it such a suffix is refused.
//
// At start-up the input's hooks are filled with ParseDistanceTextHook and ParseAngleTextHook (the angle hook
// answers the angle with base and direction applied, not reduced).
#pragma once

#include <cstdint>

namespace drafter {

// ---- Settings -------------------------------------------------------------------------------------------

// The bit of UnitConversionSettings::flags that turns unit suffixes on.
constexpr std::int16_t kUnitSuffixesOn = 2;

struct UnitConversionSettings {
    std::int16_t flags;
    double drawingUnitFactor;  // the base-unit scale of one drawing unit
    double noSuffixFactor;     // applied to a distance without a suffix while suffixes are on
};
// The process's settings (start as: suffixes off, factors 1).
UnitConversionSettings& UnitConversionSettingsCurrent();

// ---- Unit expressions ----------------------------------------------------------------------------------

// One unit of the unit conversion file: exponents of the five base dimensions (length first), its name, and
// the factor and offset that take a value into base units.
constexpr int kUnitBaseDimensions = 5;
constexpr int kUnitNameSize = 249;
struct UnitRecord {
    std::int8_t exponents[kUnitBaseDimensions];
    char name[kUnitNameSize];
    double scale;
    double offset;
};
// The record typed distances are compared with: a plain length in base units.
const UnitRecord& LengthUnitRecord();

// The expression parser of the unit conversion file: (expression, out record, record to compare with or
// null, mode) → 1 when understood (and compatible), else 0. Answers the previous hook; null removes it.
using UnitExprParseHook = int (*)(const char* expression, UnitRecord* out, const UnitRecord* compareWith,
                                  int mode);
UnitExprParseHook UnitExprParseHookSet(UnitExprParseHook hook);

// The suffix of a distance is held in a buffer of this size; a longer one is refused.
constexpr int kUnitSuffixSize = 136;
// Angles of a larger magnitude (radians) are refused: their reduction into one turn means nothing.
constexpr double kAngleLimit = 1.0e10;

// ---- Parsers -------------------------------------------------------------------------------------------

// A real or a fraction at the start of text → the characters used (a sign included), 0 when none stands
// there; out is written only on success. With allow non-zero text may follow the number.
int ParseFractionText(const char* text, double* out, int allow);
// A distance in the drawing's units → 1 with the value in drawing units, else 0 (out untouched).
int ParseDistanceText(const char* text, double* out);
// An angle → 1 with raw (radians, base and direction applied) and normalised (raw reduced into one turn),
// else 0 (outputs untouched). prefixCount: the "<" the caller consumed already (0 for most callers).
int ParseAngleText(const char* text, int prefixCount, double* normalised, double* raw);

// The hooks of the interactive input (input/input_services.h).
int ParseDistanceTextHook(const char* text, double* out);
int ParseAngleTextHook(const char* text, double* out);

// ---- Converters ----------------------------------------------------------------------------------------

// The angle minus the base angle, negated when the direction is clockwise, reduced into one turn.
double AngleToUserDirection(double angle);
// The flags of a mode byte: an entry of kModeBitsTable by bits 0-1, with bits 2 (4) and 3 (8) added.
constexpr std::uint16_t kModeBitsTable[4] = {0, 1, 2, 3};
std::uint16_t ModeBitsToFlags(std::uint8_t bits);

}  // namespace drafter
