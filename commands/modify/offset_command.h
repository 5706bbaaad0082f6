// OFFSET: a parallel copy of a picked curve at a distance, on the side the user points to, or through a
// point. Lines (1, 21), circles, arcs, two-dimensional polylines and object entities (construction lines,
// rays, planar curves) are offset; the picked entity itself never changes. The command repeats pick after
// pick until an empty reply.
//
// The module also holds geometric operations other commands use: ProjectPickToElevation,
// ClosestPointOnSegment2D, SegmentClosestPointInView and BulgeFromArcEnds.
//
//     OffsetCommand();   // a command entry of the dispatcher
#pragma once

#include <cstdint>
#include <vector>

#include "commands/modify/break_command.h"
#include "geometry/point_vector.h"

namespace drafter {

// ---- Messages (group 241) ---------------------------------------------------------------------------------

inline constexpr int kOffsetGroup = 241;
inline constexpr int kOffsetPromptThroughDefault = 1;
inline constexpr int kOffsetPromptDistance = 2;
inline constexpr int kOffsetKeywords = 3;
inline constexpr int kOffsetPromptPick = 4;
inline constexpr int kOffsetPromptThrough = 5;
inline constexpr int kOffsetPromptSide = 6;
inline constexpr int kOffsetOnCurve = 7;
inline constexpr int kOffsetInward = 8;
inline constexpr int kOffsetCannot = 9;
inline constexpr int kOffsetEdgeOn = 11;

// ---- Constants --------------------------------------------------------------------------------------------

// The tolerance factor: times the display-unit size the least distance of a through point; the relative
// floor of an inward circle offset; the edge-on limit.
inline constexpr double kOffsetToleranceFactor = 1e-6;
// The stored distance of through mode.
inline constexpr double kOffsetThroughMode = -1.0;
// The small limit of SegmentClosestPointInView under which a segment counts as seen end-on.
inline constexpr double kOffsetEndOnLimit = 1e-10;
// Pick resolution flags and kind mask; the side point request (3-D value, empty reply allowed).
inline constexpr int kOffsetPickFlags = 2;
inline constexpr std::uint32_t kOffsetPickMask = 0x1A0;
inline constexpr std::uint32_t kOffsetPointFlags = 0x4004;
// Polyline flags refused: 3-D, polygon mesh, polyface mesh.
inline constexpr std::int16_t kOffsetPolylineRefused = 0x08 | 0x10 | 0x40;

// ---- Module state -----------------------------------------------------------------------------------------

// The stored offset distance (negative: through mode), kept between runs of the session.
double& OffsetDistanceSetting();
// The shared minimum squared length read by ClosestPointOnSegment2D.
double& SharedMinimumSquaredLength();

// ---- Geometric operations ---------------------------------------------------------------------------------

// Moves a picked point along the current viewing direction (in the user plane's system) until its z is
// the elevation.
void ProjectPickToElevation(double* x, double* y, double* z, double elevation);
// The foot of (px, py) on the line through the two ends; a segment shorter than the shared minimum gives
// the first end. With clamp a foot beyond either end gives the nearer end (the first on a tie).
void ClosestPointOnSegment2D(double px, double py, double x1, double y1, double x2, double y2, double* x,
                             double* y, int clamp);
// The point of the user-coordinate segment a-b nearest the eye-coordinate point in, as seen: out in eye
// coordinates with the segment's depth there.
void SegmentClosestPointInView(Point3 a, Point3 b, const Point3* in, Point3* out);
// The bulge of the arc of radius about the centre from the start to the end point; direction < 0 runs
// clockwise. A chord of the diameter or more gives +1 (direction >= 0) or -1.
double BulgeFromArcEnds(double startX, double startY, double endX, double endY, double radius, double centreX,
                        double centreY, double direction);

// ---- The command ------------------------------------------------------------------------------------------

// Asks the offset distance: 0 with the distance (the stored one on an empty reply, the through-mode value
// for the keyword), -4 when cancelled.
int OffsetAskDistance(double* distance);
inline int OffsetDistanceInput(double* distance) {
    return OffsetAskDistance(distance);
}

// The parallel of a 2-D polyline (its vertices in its own coordinate system): each segment moved by
// distance to the side (+1 left of the direction of travel, -1 right), neighbours joined where their
// offsets cross nearest the old vertex, else by a straight segment; arcs whose radius would reach 0 are
// dropped; widths are kept. Empty when nothing is left.
std::vector<PolylinePieceVertex> OffsetPolylineVertices(const std::vector<PolylinePieceVertex>& vertices,
                                                        bool closed, double distance, int side);
// The side (+1 left, -1 right) of a plan point against a polyline's nearest segment and its distance.
int OffsetPolylineSide(const std::vector<PolylinePieceVertex>& vertices, bool closed, double x, double y,
                       double* distance);

int OffsetCommand();

}  // namespace drafter
