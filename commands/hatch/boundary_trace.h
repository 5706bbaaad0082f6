// Boundary tracing: the closed loop of edge pieces around a seed point, with its inside test; and the small
// numeric helpers that sit beside it (a determinant and Cramer's rule, device conversion with clamping, box
// helpers, the length of a bulge segment).
//
//     EntityChain* chain = EntityChainCreate();
//     const double none[2] = {0.0, 0.0};                       // towards the nearest edge
//     switch (BoundaryTrace(seed, none, &edges, chain, 0)) {   // edges: commands/hatch/boundary_edges.h
//         case 0: ...            // chain holds the loop, counter-clockwise around the seed
//         case kTraceOutside: ... // the loop found does not hold the seed (records kept)
//     }
//
// The walk starts where a ray from the seed first meets an edge and turns as far left as it can at every
// crossing or shared end, so that the seed stays on its left; it ends when it comes back to its start.
// Crossings are found through a grid of the edges' boxes, so a loop of n pieces costs about n steps of
// constant work. The records are BoundaryChainRecordNew's: their command data is the piece, with the
// source object (and polyline) of the edge it was cut from.
#pragma once

#include <cstdint>

#include "geometry/point_vector.h"

namespace drafter {

struct BoundaryEdgeList;
struct EntityChain;

// Answers of BoundaryTrace.
constexpr int kTraceDone = 0;
constexpr int kTraceNoEdge = -1;
constexpr int kTraceOpen = -2;
constexpr int kTraceOutside = -3;
constexpr int kTraceOnEdge = -4;
// Flags: 2 = no inside test (the loop stands even when it does not hold the seed).
constexpr int kTraceNoInsideTest = 2;

// The module's constants: the point tolerance (a seed closer to an edge is on it; ends and crossings closer
// together are one point), the arc step that traced arc ends are snapped to, the walk's step limit per
// edge, and the inside test's seed and attempts.
constexpr double kTracePointTolerance = 1.0e-6;
constexpr double kTraceArcStep = 1.0e-9;
constexpr int kTraceStepsPerEdge = 4;
constexpr std::uint32_t kTraceRandomSeed = 123456;
constexpr int kTraceRayAttempts = 20;

// Traces the loop around seed into result (which should be empty) → 0, -1 no edge, -2 the loop does not
// close (result emptied), -3 the seed lies outside the loop (unless flags has 2; the records are kept), -4
// the seed lies on an edge. direction (0, 0) means none: the walk starts on the nearest edge.
int BoundaryTrace(const Point3& seed, const double direction[2], BoundaryEdgeList** edges, EntityChain* result,
                  int flags);
// 1 when point lies inside the loop of the chain's records, 0 outside or undecided: rays in random
// directions (the module's generator seeded with 123456) count their crossings; a ray through a record's end
// or touching a record is void; after 20 void rays 0.
int PointInsideLoop(const Point3& point, EntityChain* loop, BoundaryEdgeList** edges);
// The number of crossings of the ray (origin, direction) with the edges, or -1 when the ray passes through
// an end or touches an edge (the inside test's count, on an edge list).
int RayCrossingsCount(const Point3& origin, double dx, double dy, BoundaryEdgeList* edges);

// ---- Numeric helpers ----------------------------------------------------------------------------------

// The determinant of the n x n matrix of row pointers (rows are swapped in place and put back).
double DeterminantRows(int n, double** rows);
// Solves the n x n system given by its column pointers → 0 with the values in out, -1 when the determinant
// is exactly 0.
int SolveLinearCramer(int n, double** columns, const double* rhs, double* out);
// Display coordinates to device integers through origin and scale: a value not above the lower 32-bit limit
// gives the smallest integer, one at or above the upper limit the largest → 0, -1 when any was clamped.
int ViewToDeviceCheckedWith(double originX, double originY, double scaleX, double scaleY, double x, double y,
                            std::int32_t* outX, std::int32_t* outY);
// The same with the current viewport's margin window and virtual scales (-1 without a viewport).
int ViewToDeviceChecked(double x, double y, std::int32_t* outX, std::int32_t* outY);
// box = {min x, min y, min z, max x, max y, max z}: inside the limits box, the coordinates less the limits'
// lower corner, scaled by the axis factors and truncated; otherwise the fixed default.
void BoxToIntegerCoords(const double box[6], std::int32_t out[6]);
constexpr double kBoxLimitsLow[3] = {-1.0e6, -1.0e6, -1.0e6};
constexpr double kBoxLimitsHigh[3] = {1.0e6, 1.0e6, 1.0e6};
constexpr double kBoxIntegerFactors[3] = {1000.0, 1000.0, 1000.0};
constexpr std::int32_t kBoxIntegerDefault[6] = {0, 0, 0, 0, 0, 0};
// box grows to hold other.
void BoxUnion(double box[6], const double other[6]);
// The length of the segment, or of the bulge arc on it.
double BulgeSegmentLength(double x1, double y1, double x2, double y2, double bulge);
// Does nothing (a hook's empty entry).
void NoOperationHook();

}  // namespace drafter
