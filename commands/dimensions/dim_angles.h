// The dimension angle and the definition points in and out of the dimension frame.
//
// The dimension commands lay a dimension out in its frame: a coordinate system in the dimension's plane
// whose x axis runs along the dimension line. They work on the dimension in the current-entity record:
//
//     DimStoreNormal(normal);          // the dimension's plane
//     DimTransformDefPoints(1);        // world -> plane, on the points the sub-type uses
//     DimAngleCompute();               // the dimension angle by sub-type, folded to read upright
//     DimDefPointsRotate();            // turn the points into the frame
//     ... build the picture ...
//     DimDefPointsUnrotate();          // and back out
//     DimTransformDefPoints(0);        // plane -> world
//
// The six definition points, numbered 1 to 6 here, lie in the record's slots the entity bridge fills:
// 1 = point 13 (P5), 2 = point 14 (P6), 3 = point 15 (P7), 4 = point 10 (P8), 5 = the arc point 16
// (ArcPoint), 6 = the text point 11 (TextMidpoint). Which of them a sub-type uses is one table
// (DimDefPointsOf). The angle is folded into the readable half-turn [-90, 90] degrees; a fold that turns
// the text by a half turn raises the flipped flag.
//
// Also here: the intersection of two implicit lines at the current elevation (Line2Intersect), the sort
// of a few angles (AnglesSort) and the working state of the dimension being built (DimWork), of which
// these helpers and the angular picture use the part that undo records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geometry/plane_helpers.h"
#include "geometry/point_vector.h"
#include "geometry/tolerance.h"
#include "geometry/transform34.h"

namespace drafter {

// ---- Dimension sub-types and flags of the record's dimension word -------------------------------------

// The sub-type: the dimension word masked with 0xFF0F (bits 4 to 7 are flags). Stored in drawings: never
// change.
constexpr std::int16_t kDimSubtypeMask = static_cast<std::int16_t>(0xFF0F);
constexpr std::int16_t kDimRotated = 0;
constexpr std::int16_t kDimAligned = 1;
constexpr std::int16_t kDimAngular2Line = 2;
constexpr std::int16_t kDimDiameter = 3;
constexpr std::int16_t kDimRadius = 4;
constexpr std::int16_t kDimAngular3Point = 5;
constexpr std::int16_t kDimOrdinate = 6;
// Ordinate measured along the other axis; text placed by the user; the entity owns a picture block.
constexpr std::int16_t kDimFlagOrdinateX = 0x40;
constexpr std::int16_t kDimFlagUserText = 0x80;
constexpr std::int16_t kDimFlagOwnsBlock = 0x20;

// The sub-type of the current-entity record.
std::int16_t DimSubtype();

// ---- Fold windows ------------------------------------------------------------------------------------

// T: the width of each fold window (radians); a window is centred on its angle, so w = T/2 reaches either
// side. c1 and c2 place the windows around the upward and the downward quarter turn.
constexpr double kDimAngleTolerance = 1e-8;
constexpr double kDimAngleWindow = kDimAngleTolerance / 2.0;
constexpr double kDimQuarterWindowUp = QuarterTurn - kDimAngleWindow;
constexpr double kDimQuarterWindowDown = QuarterTurn + kDimAngleWindow;

// ---- The working state of the dimension being built -----------------------------------------------------

// The fields in their order; undo records the whole record (DimSaveStateForUndo). The picture's preview
// flag and text box values follow it where the picture needs them.
struct DimWorkState {
    Point3 savedPoints[2];        // definition points kept aside while a command builds the picture
    Point3 lineEnds[2];           // the dimension line's ends
    double lineAngle;             // the dimension angle: the frame's x axis runs along the dimension line
    double measuredValue;         // what the text shows
    double effectiveScale;        // every size variable is multiplied by it
    std::int16_t textKind;        // the measurement kind handed to the text builder
    std::int16_t workingSubtype;  // the sub-type being built (-1 for radius and diameter picks)
    std::int16_t aboveLine;       // 1 when the text does not sit inside the dimension line
    std::int16_t arrowSide;       // 1 arrows inside the extension lines, -1 outside, 0 not chosen
    std::int16_t textSide;        // 1 text inside, -1 outside
};
// The bytes undo records: the fields from the first saved point through the text side.
constexpr std::size_t kDimWorkStateUndoBytes = 136;
static_assert(sizeof(DimWorkState) == kDimWorkStateUndoBytes);

DimWorkState& DimWork();
// 1 when a fold turned the text by a half turn (set by DimAngleFold).
std::int16_t& DimAngleFlipped();
// Set to 1 by DimAngleCompute: the measurement of this build has begun.
std::int16_t& DimMeasureDone();

// ---- Small helpers ---------------------------------------------------------------------------------------

// -1.0 for a negative argument, else +1.0.
double SignOf(double x);

// Sorts the n angles in place, ascending.
void AnglesSort(double* angles, int n);

// The crossing of two implicit lines a x + b y + c = 0 → 1 with out = (x, y, current elevation), or 0 with
// out untouched when a1 b2 and a2 b1 are nearly equal (parallel, relative test).
int Line2Intersect(const Line2* a, const Line2* b, Point3* out);

// ---- The rotation by the dimension angle ---------------------------------------------------------------

// Stores cos, sin and -sin of the angle → 1 when the sine is not zero.
int DimRotationSet(double angle);
// x' = x cos - y sin, y' = y cos + x sin (forward into the frame) and its inverse.
void DimRotateForward(double* x, double* y);
void DimRotateBack(double* x, double* y);
void DimRotatePointForward(Point3* p);
void DimRotatePointBack(Point3* p);

// ---- Definition points by sub-type ---------------------------------------------------------------------

// Which column of the sub-type's points: turned by DimDefPointsRotate and DimDefPointsUnrotate,
// transformed by DimTransformDefPoints, turned by DimDefPointsRotateBy.
enum class DimPointSet { kRotate, kTransform, kRotateBy };
// The record's points of the sub-type for that column, in their order → their count (at most 6).
int DimDefPointsOf(std::int16_t subtype, DimPointSet set, Point3** out);

// Turns the points of the sub-type (the last column) about the origin by the angle, unless the angle is
// zero within the fold window.
void DimDefPointsRotateBy(double angle);
// DimRotationSet with the dimension angle; when the sine is not zero, turns the points into the frame.
void DimDefPointsRotate();
// When the stored sine is not zero, turns the points back out of the frame.
void DimDefPointsUnrotate();

// ---- The dimension angle -------------------------------------------------------------------------------

// Computes the dimension angle (DimWork().lineAngle) by the sub-type of the record, then folds it:
//   0 rotated     -(rotation + horizontal direction)
//   1 aligned     -(direction 13 -> 14)
//   3, 4          -(direction 15 -> 10)
//   6 ordinate    a quarter turn with the flag 0x40, else 0
//   2, 5 angular  the vertex (2: the crossing of 13-14 and 15-10 at 16's z, parallel lines give 0;
//                 5: 15); with the flag 0x80 a quarter turn minus the direction vertex -> 11, else the
//                 mean of the arc's start and end (end + a turn when start > end) plus a quarter turn
//   other         unchanged
// Clears the flipped flag, sets the measure-done flag and the measured value to zero first.
void DimAngleCompute();
// Folds the dimension angle into the readable half-turn: the windows around 0 and around the two quarter
// turns snap to 0 and to the upward quarter turn; any other angle turns by a half turn when it would read
// upside down (the flipped flag then set).
void DimAngleFold();

// ---- The dimension transform ---------------------------------------------------------------------------

// Stores the normal of the dimension's plane, from which DimTransformDefPoints builds its transform.
void DimStoreNormal(const Point3& normal);
// The dimension transform: toPlane 1 makes it world -> the plane of the stored normal, 0 the way back.
void DimTransformSetup(int toPlane);
// Transforms the point (as a point) by the dimension transform.
void DimTransformPoint(Point3* p);
// DimTransformSetup(toPlane), then transforms the sub-type's points (the middle column).
void DimTransformDefPoints(int toPlane);

// ---- Undo ----------------------------------------------------------------------------------------------

// Records the working state (136 bytes) and the last point of the current coordinate-system record.
void DimSaveStateForUndo();

}  // namespace drafter
