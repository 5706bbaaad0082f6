// Hatch line generation: the line families of the pattern table (commands/hatch/hatch_pattern.h) swept across the
// boundaries of the current selection; the pieces the hatch style puts inside become the entities of a new
// anonymous block (letter X), and a reference to that block is the hatch. Message group 188.
//
//     ObjectId hatch = HatchGenerate(0);          // the table in HatchPatternTableHolder(), the objects in
//     if (!hatch) ... HatchNothingMadeResult()    // SelectionPreviousSet(); flag 2 keeps quiet when nothing
//
// Preparation caches every boundary piece in pattern space once (HatchBoundaryCollect); each line then visits
// the cached pieces. Pattern space is the construction plane of the current coordinate system.
//
// Emission by style (normal toggles inside at every crossing; outer keeps only the spans inside exactly one
// closed loop; ignore fills from the first to the last crossing of each line).
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/object_id.h"
#include "geometry/point_vector.h"

namespace drafter {

struct HatchPatternLine;
struct HatchPatternTable;
struct SelectionSet;

// ---- Messages
// ----------------------------------------------------------------------------------------------

constexpr int kHatchGenerateGroup = 188;
constexpr int kGenerateNoCrossings = 1;
constexpr int kGenerateBroken = 2;
constexpr int kGenerateNoLines = 7;

// Results of HatchNothingMadeResult.
constexpr int kNothingMadeNoLines = -1;  // crossings were found, but no line was made
constexpr int kNothingMadeNoCrossings = -2;

// ---- The module's constants (ours) ------------------------------------------------------------------------

constexpr double kHatchToleranceFactor = 1.0e-3;  // times the viewport's resolution value
constexpr int kHatchExpectedCrossings = 64;
constexpr int kHatchArcChords = 64;            // chords of a full turn where a block scales unevenly
constexpr double kHatchLinesMax = 1.0e6;       // more lines of one family across the boundary: left out
constexpr int kHatchCurveChords = 128;         // chords of a curve object (spline, ellipse)
constexpr long kHatchDashPeriodsMax = 100000;  // more periods on one span: the span is drawn whole
// A family is swept only while its numbers resolve its own steps over the region: the largest magnitude
// its line positions across and its dash positions along the lines reach there, times this, must stay
// below its line spacing and its dash period; else adding a step changes nothing (or only by rounding)
// and the sweep would not advance.
constexpr double kHatchStepResolution = 0x1p-40;
constexpr const char* kHatchBlockName = "*X";
constexpr std::uint8_t kHatchBlockFlags = 0x01;

// ---- Boundary pieces
// -----------------------------------------------------------------------------------------

constexpr int kHatchPieceSegment = 0;
constexpr int kHatchPieceArc = 1;
struct HatchPiece {
    int kind;
    int loop;       // the closed object it belongs to; 0 for loose lines and arcs
    Point2 a, b;    // segment ends; an arc's start and end
    Point2 centre;  // arcs
    double radius;
    double start;  // start angle
    double sweep;  // signed; 2 pi for a full circle
};

struct HatchBoundary {
    std::vector<HatchPiece> pieces;
    double box[4];  // minimum x, minimum y, maximum x, maximum y
    int loops;      // closed loops numbered 1..loops
};

// Adds the segment or the bulged segment (bulge 0: straight) to the boundary.
void HatchBoundaryAddSegment(HatchBoundary* boundary, const Point2& a, const Point2& b, double bulge,
                             int loop);
void HatchBoundaryAddArc(HatchBoundary* boundary, const Point2& centre, double radius, double start,
                         double sweep, int loop);
// Reads every object of the set (walking into block references and polylines) into pieces in pattern space
// → the number of pieces.
int HatchBoundaryCollect(SelectionSet* set, HatchBoundary* boundary);

// ---- The sweep
// -----------------------------------------------------------------------------------------------

// Receives each piece to emit (a dot has a = b) → 0 to go on, non-zero to stop.
using HatchEmitFn = int (*)(void* context, const Point2& a, const Point2& b);
struct HatchSweepResult {
    long crossings;
    long emitted;
    long lines;
    int broken;   // the user broke off (or the sink stopped)
    int refused;  // a family cannot be swept over this boundary (HatchFamilyFits): nothing was swept
};
// 1 when the family's numbers are finite and advance over the region box (minimum x, minimum y, maximum x,
// maximum y): see kHatchStepResolution.
int HatchFamilyFits(const HatchPatternLine& family, const double box[4]);
// Sweeps every family of the table across the boundary; a table with a family that does not fit sweeps
// nothing and answers refused. With pollBreak the user break is asked after every line and prints (188, 2).
HatchSweepResult HatchSweep(const HatchBoundary& boundary, const HatchPatternTable& table, int style,
                            HatchEmitFn emit, void* context, int pollBreak);

// ---- The generator
// ------------------------------------------------------------------------------------------

// The hatch: a block reference, or the last piece made without the block flag; null when nothing was made.
ObjectId HatchGenerate(int flags);
// 1 when the last generation made nothing because a family of the pattern does not fit the boundary
// (HatchFamilyFits); the pattern fault (187, 28) is printed then.
int HatchGenerateRefused();
// After a null result with flag 2: kNothingMadeNoLines or kNothingMadeNoCrossings.
int HatchNothingMadeResult();
inline int HatchNothingMadeResultAlias() {
    return HatchNothingMadeResult();
}
// The id of the block the last generation made (null when none).
ObjectId HatchLastBlockId();

// Pattern space: the construction plane of the current coordinate system.
void PointToPatternSpace(const Point3& point, Point3* out);
void VectorToPatternSpace(const Vector3& vector, Vector3* out);
void PointFromPatternSpace(const Point3& point, Point3* out);

}  // namespace drafter
