// Circle and arc display: circles, arcs and the bulge arcs of polylines as chords into the chained
// viewports, the number of chords chosen from the radius in virtual pixels of the finest viewport.
//
//     ArcDisplayInstall();          // start-up: circles and arcs in the entity drawing's per-type table
//     ArcDrawVisible(1, 0);         // the current circle or arc, with its linetype
#pragma once

#include <cstdint>

#include "geometry/point_vector.h"

namespace drafter {

// The chord rule: r = radius times ViewCircleScale in virtual pixels of the finest chained viewport, d =
// kArcChordPixels / curveResolution (0 counts as kArcDefaultResolution); chords per turn
// ceil(pi / acos(1 - d / r)) within kArcMinChords .. kArcMaxChords (kArcMinChords when d >= r); an arc its
// share of them, at least 1.
constexpr double kArcChordPixels = 50.0;
constexpr int kArcDefaultResolution = 100;
constexpr int kArcMinChords = 8;
constexpr int kArcMaxChords = 1024;
int ArcModuleSteps(double radius, double sweep);
// The scale of the current entity matrix and the current viewport's view in the plane: display units a
// drawing unit (the larger principal scale when circles become ellipses; 1 when the plane collapses).
double ViewCircleScale();

// Draws the arc about the centre (entity coordinates, z the elevation) from start over sweep radians,
// counterclockwise, or clockwise when clockwise is set; the last point is exactly the end.
void ArcChordsDraw(const Point3& centre, double radius, double start, double sweep, int clockwise,
                   int useLinetype);
// Draws the current circle (type 3) or arc (type 8) of the entity record; useLinetype 0 draws it solid.
// A circle that encloses the window of every chained viewport (in a plain view) draws nothing.
void ArcDrawVisible(int useLinetype, int arg);
inline constexpr auto& CurrentEntityDraw = ArcDrawVisible;
// One arc segment of a polyline from (x1, y1) to (x2, y2) at the record's elevation: bulge b (the tangent
// of a quarter of the included angle; negative clockwise) → centre = midpoint + (1/b - b)/4 x (-(y2 - y1),
// x2 - x1). A bulge of 0 draws nothing (the caller draws a straight segment). Widths are limited to twice
// the radius.
void BulgeArcDraw(int flag, double x1, double y1, double x2, double y2, double bulge, double startWidth,
                  double endWidth, int reversed);
// A wide arc (a polyline's arc segment with widths) as filled four-corner pieces, one a chord, the width
// running from startWidth to endWidth.
void WideArcDraw(const Point3& centre, double radius, double start, double sweep, int clockwise,
                 double startWidth, double endWidth);
// Puts the circle and arc primitives into the entity drawing's per-type table and the polyline curve hooks
// (display/entity_primitives.h).
// The arc length of the arc of radius r from a to b (radians; clockwise as the module's flag says) as the
// current viewport shows it: r times the sweep in a plain view; where the entity matrix or the view turns,
// scales or shears the plane, the length of the ellipse the circle becomes (semi-axes A r and B r of the
// plane's images, parameters of the two end directions). An ellipse thinner than kEllipseMinAxis answers
// kEllipseDegenerateLength.
constexpr double kEllipseAxisTolerance = 1e-12;
constexpr double kEllipseMinAxis = 1e-12;
constexpr double kEllipseDegenerateLength = 0.0;
// Steps of the ellipse length integration (Simpson's rule over the parameter range).
constexpr int kEllipseLengthSteps = 64;
double ViewEllipseSetUp(double radius, double start, double end);

// The module's drawing state: the current arc, its clockwise flag, the linetype it draws with, its length
// and the width terms. A nested drawing saves it (ArcDrawStateSave → a snapshot, null without memory) and
// puts it back (ArcDrawStateRestore frees the snapshot; null does nothing).
struct ArcDrawState {
    std::int16_t clockwise;
    double centreX, centreY, elevation, radius, startAngle, endAngle, sweep;
    std::int16_t linetype;
    double arcLength;
    double innerRadius;
    std::int16_t widthKind;  // 0 none, 1 equal widths, 3 tapering
    double startWidth, endWidth;
};
ArcDrawState& ArcDrawStateCurrent();
ArcDrawState* ArcDrawStateSave();
void ArcDrawStateRestore(ArcDrawState* snapshot);

// The visible range of a circle about centre (view coordinates, radius in view units) against the window
// {xMin, xMax, yMin, yMax}: 1 when every window corner lies within the radius (nothing shows); 2 with the
// counterclockwise range start..end (radians) that can show when the centre lies outside the window; 0 when
// the centre lies inside it (the whole circle may show).
int CircleVisibleRange(double cx, double cy, double radius, const double window[4], double* start,
                       double* end);

// Puts the circle and arc primitives into the entity drawing's per-type table.
void ArcDisplayInstall();

}  // namespace drafter
