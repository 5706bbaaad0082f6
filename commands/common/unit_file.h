// The unit conversion file (drafter.dfu, found along the support path) and the drawing-unit names.
//
// A unit is written as an expression of unit names, numbers, "*", one "/" and "^" exponents; UnitExprParse
// reduces it to a UnitRecord (exponents of the five base dimensions, a factor and an offset into base
// units), and UnitConvertValue converts a value between two records of the same dimensions:
//
//     UnitRecord from, to;
//     if (UnitExprParse("ft", &from, nullptr, 0) && UnitExprParse("mm", &to, &from, 0))
//         mm = UnitConvertValue(feet, &from, &to);
//
// The file (see data/support/drafter.dfu): a line beginning with the definition marker "=" defines one
// unit, a line beginning with the base marker "==" one base unit; everything from ";" is a comment, other
// lines are ignored; a definition that ends in "\" goes on over the next line. A definition is
//
//     =names : factor dimensions [@ offset]
//
// names separated by ","; the factor a real or a quotient "a/b" of two reals; the dimensions letters L
// (length), M (mass), T (time), K (temperature), A (current), each followed by its exponent when it is not
// 1 ("L2", "T-1"); the offset a real. value x factor + offset is the value in base units. A name may hold
// groups "(" singular "." plural ")": "inch(.es)" names "inch" and "inches", "f(oot.eet)" "foot" and
// "feet", a group without "." adds to the plural only: "metre(s)".
//
// Texts are in message groups 76 (the module) and 77 (the drawing-unit names). Without the file every
// search answers 0 and every named-unit parse fails.
#pragma once

#include <cstdint>

#include "commands/common/distance_angle_text.h"

namespace drafter {

// ---- Texts -----------------------------------------------------------------------------------------------

constexpr int kUnitFileGroup = 76;
constexpr int kUnitNotAvailableItem = 10;
constexpr int kUnitNamesGroup = 77;
constexpr int kUnitNamesPluralItem = 1;  // the drawing unit's plural name ("inches")
constexpr int kUnitNamesSquareItem = 2;  // the word put before it (and a blank) for areas ("square")

// ---- The file --------------------------------------------------------------------------------------------

// A line holds at most this many characters (the buffer one more).
constexpr int kUnitLineMax = 279;
// The markers of a definition and of a base-unit definition (written in users' unit files: never change).
constexpr char kUnitDefinitionMarker = '=';
inline constexpr const char* kUnitBaseMarker = "==";
// UnitFileFind flags: start at the beginning of the file; look at base-unit definitions only.
constexpr int kUnitFindFromStart = 0x1;
constexpr int kUnitFindBase = 0x2;

// Closes the unit file and opens the one found along the support path → 1 when found.
int UnitFileOpen();
// Opens the file at path in its place (tests and tools) → 1 when it opened.
int UnitFileOpenPath(const char* path);
// Closes it (searches answer 0 afterwards).
void UnitFileClose();
// Closes it and lets the next search look along the support path again (the first search of a session
// opens the file).
void UnitFileForget();
// Finds the definition that names the wanted unit (singular or plural form, case-blind) → 1 with its
// record in *entry (named as wanted), else 0 (also without the file). See the flags above; the position
// after the last definition tried is kept for the next search.
int UnitFileFind(UnitRecord* entry, const char* wanted, int flags);

// ---- Expressions and conversion ---------------------------------------------------------------------------

// An expression holds at most this many characters.
constexpr int kUnitExprMax = 132;
// The name of a result whose expression does not fit the record's name.
inline constexpr const char* kUnitDefaultName = "unit";
// The largest magnitude of a "^" exponent (exponents are kept in signed 8-bit fields).
constexpr int kUnitPowerMax = 127;

// Parses expression into *out → 1 when understood (and, with compareWith, measuring the same base
// dimensions), else 0 with *out untouched. mode is the caller's (1 for typed distances); the parse is the
// same for every mode. A sole unit name gives its record unchanged, offset included.
int UnitExprParse(const char* expression, UnitRecord* out, const UnitRecord* compareWith, int mode);
// 1 when the two records measure the same base dimensions.
int UnitRecordsCompatible(const UnitRecord& a, const UnitRecord& b);
// The value in the from unit expressed in the to unit (through base units, offsets included).
double UnitConvertValue(double value, const UnitRecord* from, const UnitRecord* to);
// The singular and plural forms of a unit name (either output may be null; kUnitNameSize bytes each).
void UnitNameForms(const char* name, char* singular, char* plural);
// Prints (76, 10) → 0.
int UnitNotAvailable();

// ---- Drawing-unit names ------------------------------------------------------------------------------------

// The default drawing unit: its name (with its name forms), its length in base units (metres) and the
// scale constant by which that length becomes the drawing unit's factor.
inline constexpr const char* kDrawingUnitDefaultName = "inch(.es)";
constexpr double kDrawingUnitDefaultLength = 0.0254;
constexpr double kDrawingUnitScale = 1.0;

struct DrawingUnitNames {
    double baseLength = 0.0;
    double factor = 0.0;      // baseLength x kDrawingUnitScale: base units per drawing unit
    double reciprocal = 0.0;  // 1 / factor
    double square = 0.0;      // factor x factor
    char singular[kUnitNameSize] = {};
    char name[kUnitNameSize] = {};      // (77, 1)
    char nameAlt[kUnitNameSize] = {};   // (77, 1)
    char areaName[kUnitNameSize] = {};  // (77, 2), a blank and (77, 1)
};
DrawingUnitNames& DrawingUnitNamesCurrent();
// Sets the drawing-unit names to the defaults and the typed-distance drawing-unit factor to its factor.
void DrawingUnitDefaults();

// Installs UnitExprParse as the typed-distance parser's unit hook, leaves the unit file to be found on
// first use and sets the drawing-unit defaults (the program's start-up).
void UnitFileInstall();

}  // namespace drafter
