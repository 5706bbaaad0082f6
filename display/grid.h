// The grid of the current viewport, snap, the crosshair axes and cursor tracking.
//
// Each viewport can show a grid of dots on the construction plane, snap points to its snap grid and draw
// its crosshair along axes that follow the snap angle and, in isometric style, the isometric plane. The
// settings are the viewport's (snapOn, gridOn, snapStyle, isoPlane, snapAngle, snapBase..., snapSpacing...,
// gridSpacing...). Everything works on CurrentViewport:
//
//     CurrentViewport->gridShown = 0;
//     GridDraw();                        // the dots go to the display driver, one zero-length vector each
//     SnapPoint(&x, &y);                 // a UCS-plane point onto the snap grid
//     CursorPixelX = x; CursorPixelY = y; CursorTrackState = 0;   // the pointer moved
//     CursorTrack(nullptr, 2);           // CursorPoint (snapped) and CursorPointFinal (after ortho)
//     CoordinateText(text, sizeof text); // the status line's coordinates; 0 when the cursor did not move
//
// The grid is computed in the snap frame: the UCS plane rotated about the snap base by minus the snap
// angle, with its origin at the snap base. Grid dots and snap points are multiples of the spacings in that
// frame (odd rows of the isometric style shifted by half the x spacing), so the two agree.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geometry/point_vector.h"

namespace drafter {

// ---- Constants (choices of this program; nothing stored depends on them) ----------------------------------

constexpr double kGridRightAngle = 1.5707963267948966;  // R
constexpr double kGridIsoAngle = 0.5235987755982988;    // I: 30 degrees
constexpr double kGridFullTurn = 6.283185307179586;
// A grid step below this many pixels is too dense to show.
constexpr double kGridDensityFactor = 2.0;
// The accepted range of gridStepX / gridStepY (the limits themselves are accepted).
constexpr double kGridAspectMax = 100.0;
constexpr double kGridAspectMin = 0.01;
// Relative tolerance of the precision test, the corner passing test and the rounding to the grid.
constexpr double kGridRelativeTolerance = 1e-10;
// Starting values of the edge intersections of a row: a row that keeps one met no edge.
constexpr double kGridNoLeft = -1e300;
constexpr double kGridNoRight = 1e300;
// gridState once the grid was drawn.
constexpr double kGridDrawnState = 1.0;
// The elevation the grid plane is measured from.
constexpr double kGridBaseElevation = 0.0;
// The crosshair axes: |planeC| below this is an edge-on construction plane; the axes then take the default
// pair. The ordering tolerances and the flip limits of the axis angles, and the length of the crossAxis
// vectors (fixed point: cosine and sine times the length).
constexpr double kAxisPlaneTolerance = 1e-10;
constexpr double kAxisDefaultFirst = 0.0;
constexpr double kAxisDefaultSecond = kGridRightAngle;
constexpr double kAxisOrderTolerance1 = 1e-6;
constexpr double kAxisOrderTolerance2 = kGridRightAngle / 2.0;
constexpr double kAxisLowerLimit = kGridRightAngle;
constexpr double kAxisUpperLimit = 3.0 * kGridRightAngle;
constexpr int kCrossAxisLength = 10000;
// The four coordinate formats of the status line (the formatter's unit-aware %q: kind 0 distance, kind 2
// angle): x, y, the polar distance and the polar angle.
constexpr const char* kCoordinateFormatX = "%q0";
constexpr const char* kCoordinateFormatY = ",%q0";
constexpr const char* kCoordinateFormatDistance = "%q0";
constexpr const char* kCoordinateFormatAngle = "<%q2";
// snapStyle values.
constexpr std::int16_t kSnapStyleStandard = 0;
constexpr std::int16_t kSnapStyleIsometric = 1;

// Messages of the grid (group 185).
constexpr int kGridMessageGroup = 185;
constexpr int kGridTooDense = 1;       // too dense, or the grid plane seen edge-on
constexpr int kGridBadAspect = 2;      // gridStepX / gridStepY out of range
constexpr int kGridTooLarge = 3;       // coordinates too large for the pixel size

// ---- State ------------------------------------------------------------------------------------------------

// Bit 0: do not draw the grid now; bit 1: a grid was asked for meanwhile.
extern std::int16_t GridDeferral;
// 1 while the grid is being drawn.
extern std::int32_t GridDrawing;
// The size on the grid plane of the smaller pixel dimension; the UCS elevation minus the base elevation.
extern double GridPixelSize;
extern double GridElevationOffset;

// Cursor tracking: the state (0 new pixel, 1 snapped, 2 final, 3 final and ortho adjusted), the cursor's
// screen pixel, the tracked point and the final point (UCS plane).
extern std::int32_t CursorTrackState;
extern int CursorPixelX;
extern int CursorPixelY;
extern Point3 CursorPoint;
extern Point3 CursorPointFinal;

// ---- Operations -------------------------------------------------------------------------------------------

// Draws the current viewport's grid when it is on and not yet shown. Answers 0, or the item of the group-185
// message it printed (no grid is drawn then, gridShown stays 1).
int GridDraw();
// The base point the cursor's ortho step works from: the current UCS record's last point, given in user
// coordinates (the point reader's last point).
void CursorTrackFrom(const Point3& user);
// Snaps a point of the UCS plane in place (nothing when snap is off or the view is in perspective).
void SnapPoint(double* x, double* y);
// The two crosshair axis angles before ordering: standard (a, a + R); isometric by isoPlane 0 (a - I,
// a + R), 1 (a - I, a + I), 2 (a + I, a + R).
void CrossAxisAngles(double snapAngle, int snapStyle, int isoPlane, double out[2]);
// Recomputes crossAxis1, crossAxis2, axisFlipX and axisFlipY of the current viewport.
void ViewportAxesUpdate();
// A point adjuster: non-zero when it has taken the point over.
using CursorAdjuster = int (*)(Point3* point);
// Advances the cursor pipeline to at least level (1 the snapped point, 2 the final point). A non-null
// adjuster is tried before the session's adjusters.
void CursorTrack(CursorAdjuster adjuster, int level);
// The cursor coordinates for the status line into text (size bytes) → 1 when rebuilt, 0 when the cursor
// did not move since the last text.
int CoordinateText(char* text, std::size_t size);
// Forgets the last coordinate text (a new drawing).
void CoordinateTextReset();

}  // namespace drafter
