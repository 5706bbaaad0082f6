// ARRAY: copies a selection into a rectangular grid of rows and columns, or around a centre (polar).
//
// Rectangular: rows and columns (1..32767, empty 1), then a distance between rows (also taken for the
// columns) or a unit cell picked by two corners (x the column, y the row spacing), then the column
// distance when no cell was given. Rows and columns run along the current snap rotation in the user
// coordinate system. Polar: a centre, then either the angle between items and the item count (option 2,
// keyword "Angle") or the item count and the angle to fill (option 3, keyword "Polar"; an empty count
// asks for the angle between items and works the count out), and whether the copies are rotated.
//
// Each copy is one copy context (copy_context.h) run over the selection by the selection walker; a user
// break between copies ends the command and keeps the copies made so far.
//
//     ArrayCommand();   // a command entry of the dispatcher
#pragma once

#include <cstdint>

#include "geometry/point_vector.h"

namespace drafter {

struct SelectionSet;

// ---- Module constants
// --------------------------------------------------------------------------------------

constexpr int kArrayGroup = 25;

// Array kinds (the remembered default of the next command).
constexpr std::int16_t kArrayRectangular = 0;
constexpr std::int16_t kArrayPolar = 1;

// Options of the first question.
constexpr int kArrayOptionRectangular = 1;
constexpr int kArrayOptionPolarStep = 2;  // angle between items, then the count
constexpr int kArrayOptionPolarFill = 3;  // the count, then the angle to fill

// Row and column limits.
constexpr int kArrayCountMin = 1;
constexpr int kArrayCountMax = 32767;
// A polar count of 0 or below this counts as it (a full turn to fill, in degrees).
constexpr int kArrayPolarFullCount = -360;

// Request flags of the steps.
constexpr std::uint32_t kArrayFlagsOption = 0x0C;
constexpr std::uint32_t kArrayFlagsCount = 0x1804;
constexpr std::uint32_t kArrayFlagsStepWithCount = 0x801;
constexpr std::uint32_t kArrayFlagsStepAlone = 0x1801;
constexpr std::uint32_t kArrayFlagsFill = 0x5;

// Walker flags: rectangular copies redraw once per column, polar copies each.
constexpr int kArrayWalkRectangular = 0x21;
constexpr int kArrayWalkPolar = 0x1;

// The module's base angle of the grid (added to the snap rotation).
constexpr double kArrayBaseAngle = 0.0;
// A full turn, its tolerance, the part of a full turn per degree, and the rounding constant of counts
// (added before the truncation).
constexpr double kArrayFullTurn = 6.28318530717958647692;
constexpr double kArrayFullTurnTolerance = 1e-6;
constexpr double kArrayDegreeFactor = 1.0 / 360.0;
constexpr double kArrayRounding = 0.5;

// ---- Remembered state
// --------------------------------------------------------------------------------------

struct ArraySettings {
    std::int16_t kind = kArrayRectangular;
};
// Recorded for undo at every run.
ArraySettings& ArraySettingsGet();

// ---- Helpers
// -----------------------------------------------------------------------------------------------

// How InputGetCellOrDistance answered.
constexpr int kCellDistance = 1;
constexpr int kCellUnit = 2;
// Reads one distance (typed, or two points) or a unit cell (two corners: its x and y sizes) → the input
// result; *how kCellDistance with *dx the distance, or kCellUnit with *dx, *dy the cell's sizes.
int InputGetCellOrDistance(const char* prompt, int* how, double* dx, double* dy);
// An angle as the user gave it, in the counter-clockwise sense the copies are made in: negated when the
// drawing measures angles clockwise.
double ArrayAngleNormalise(double angle);
// The polar count of option 2: 0 or below -360 is -360; -k asks for k degrees filled with items of the
// angle between them (plus one item unless k is 360). A positive count stays.
int ArrayPolarCount(int count, double step);
// The angle between items of option 3 for a count and an angle to fill (not zero).
double ArrayStepForFill(int count, double fill);
// The count of option 3 without a count: the fill by the angle between items (plus one item unless the
// fill is a full turn).
int ArrayCountForFill(double fill, double step);
// The reference point of a selection's first entity that has one, in world coordinates → 1, or 0.
int ArrayReferencePoint(SelectionSet* selection, Point3* out);

// Copies the selection once per cell (not cell (0, 0)): columns along the column step, rows along the
// row step → the number of copies made; a user break stops it (message (25, 10)).
int ArrayRectangularCopy(SelectionSet* selection, int rows, int columns, const Vector3& columnStep,
                         const Vector3& rowStep);
// Copies the selection count - 1 times about the centre (world) around the normal, by the angle between
// items; rotated copies, or moved so that the reference point follows → the number of copies made; a
// user break stops it (message (25, 25)).
int ArrayPolarCopy(SelectionSet* selection, const Point3& centre, const Vector3& normal, int count,
                   double step, bool rotate);

// ---- The command
// -------------------------------------------------------------------------------------------

int ArrayCommand();

}  // namespace drafter
