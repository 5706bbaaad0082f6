// The layout of a dimension line: where the arrows and the text go, the line's ends, the text offset, and
// the line drawn with its arrows or ticks.
//
// Everything works in the dimension frame (dim_angles.h), where the dimension line runs along x. A and B are
// the definition points on the line, d = +1 when B lies right of A, else -1; the text point is the
// dimension's text point turned into the frame (DimLayoutTextPoint, a working copy the builders fill).
//
//     DimFitDecide(text, A.x, B.x);                   // arrow side and text side (DimWork)
//     DimComputeLineEnds(&end1, A, B, &end2, flag);   // the two ends of the line
//     DimBuildLineWithArrows(end1, A, B, end2, flag); // the line, the arrows or ticks, the text leader
//
// flag tells which suppress flag belongs to A: set, the second-end flag applies to A's side and the
// first-end flag to B's side; clear, the other way about. The arrow at A is end (not flag), at B end
// (flag).
//
// Fit modes (a byte variable): 0 text and arrows go out together; 1 the arrows leave first; 2 the text
// leaves first; 3 either, whichever fits; 4 like 2 but a linear dimension puts an outside text on a leader.
// Text modes: 1 and 3 send the text to the other end; 3 and 4 change the rules of linear dimensions whose
// text the user did not place.
#pragma once

#include <cstdint>

#include "geometry/point_vector.h"

namespace drafter {

// ---- Constants of the layout ------------------------------------------------------------------------

// The outward factors of the line ends with the arrows outside (k2 negative: end 1 lies beyond A), the
// half width of a solid arrow per arrow size, the leader factor of fit mode 4.
constexpr double kDimOutwardK1 = 2.0;
constexpr double kDimOutwardK2 = -2.0;
constexpr double kDimHalfWidthK3 = 1.0 / 6.0;
constexpr double kDimLeaderK4 = 1.0;
// The angle tolerances of the sloped-line test (from zero and from a full turn), the distance tolerance of
// the text's height against B's, the shift and the limit of the text-runs-on test.
constexpr double kDimLayoutAngleTol = 1e-8;
constexpr double kDimLayoutTurnTol = 1e-8;
constexpr double kDimLayoutDistanceTol = 1e-8;
constexpr double kDimLayoutAngleShift = 1e-8;
constexpr double kDimLayoutAngleLimit = 2e-8;

// Fit modes.
constexpr int kDimFitTogether = 0;
constexpr int kDimFitArrowsFirst = 1;
constexpr int kDimFitTextFirst = 2;
constexpr int kDimFitBest = 3;
constexpr int kDimFitLeader = 4;

// The working copy of the text point in the frame.
Point3& DimLayoutTextPoint();

// ---- The placement ----------------------------------------------------------------------------------

// Sets the arrow side and the text side for A.x = a and B.x = b.
void DimFitDecide(const Point3& text, double a, double b);
// The three fit tests between a and b: 1 the text and both arrows, 0 the text alone, 2 the arrows alone.
int DimFitTest(int which, double a, double b);
// The placement of the forced-inside flag: the text inside; the arrows inside when arg is 1 and they fit,
// else outside.
void DimForcedInside(int arg, double a, double b);
// The text offset from a line end.
void DimTextOffset(double* dx, double* dy);
// The text placed at a point the user drags to (A and B frame points).
void DimTextDragTo(const Point3& point, const Point3& a, const Point3& b);
// The fit of radius and diameter dimensions → 1 when the text goes to the side of point 10.
int DimTextSideChoose(double x10, double x15);
// The fit of a line with a leader length → 1 when the text mode asks for the other end.
int DimTextSideAndLeader(const Point3& a, const Point3& b);
// Moves the text point by (dx, dy) (the text-shift routine).
void DimTextShift(double dx, double dy);

// ---- The line ---------------------------------------------------------------------------------------

void DimComputeLineEnds(Point3* end1, const Point3& a, const Point3& b, Point3* end2, int flag);
void DimBuildLineWithArrows(const Point3& end1, const Point3& a, const Point3& b, const Point3& end2,
                            int flag);

}  // namespace drafter
