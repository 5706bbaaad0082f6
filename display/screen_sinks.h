// Screen geometry sinks: the screen forms of the geometry interface (graphics_context.h).
//
// GraphicsGeometry (for the GraphicsContext) and ViewportGeometrySink (for the ViewGraphicsContext) draw an
// object's geometry calls into the viewports through the entity drawing's segment and face output, so that
// regeneration records the result in the display lists. Curves become vectors within the context's
// Deviation, linetypes run through the entity drawing's linetyped segments, fill type 1 fills areas.
// Construction lines and rays are extended to each viewport's margin window (LineExtendToView,
// RayExtendToView). Every operation answers 1 while a drawing abort is pending, else 0; regeneration kind
// 5 draws nothing.
//
//     TheGraphicsContext->SetGeometry(&screenGeometry);   // GraphicsGeometry screenGeometry(TheGraphicsContext)
//     TheGraphicsContext->Geometry()->Circle(centre, 2.0, Vector3{0, 0, 1});
#pragma once

#include "geometry/point_vector.h"

namespace drafter {

// Module constants (choices of this program): perspective clipping of unbounded lines puts the near end
// at eyeDistance x kLineNearFactor and, without back clipping, the far end kLineDepthMargin before the front
// clip depth; curves take at least kCurveMinSteps and at most kCurveMaxSteps vectors a full turn, and
// kCurveDefaultSteps when the view gives no deviation.
constexpr double kLineNearFactor = 0.9;
constexpr double kLineDepthMargin = 1e-3;
constexpr int kCurveMinSteps = 8;
constexpr int kCurveMaxSteps = 1024;
constexpr int kCurveDefaultSteps = 64;

// The number of vectors for an arc of the radius and sweep within the deviation.
int CurveStepCount(double radius, double sweep, double deviation);

// Extends the segment (world) to the current viewport in eye coordinates → 1 extended, 0 nothing to draw.
int LineExtendToView(Point3* p, Point3* q);
int RayExtendToView(Point3* base, Point3* through);

// The unit normal of a loop of n points (Newell's, robust for concave loops); the zero vector when the points
// span no plane.
Vector3 PolygonNormal(int n, const Point3* points);

// A three- or four-point face in the current viewport: mode 0 / 1 draw an eye-coordinate copy (outline /
// filled); mode 2 turns the caller's points into eye coordinates, mode 3 takes them as they are, and the
// face drawers of the command layer draw them (clipped in depth when viewMode has bits 0-2).
void FaceDraw(Point3* points, int count, int mode);

}  // namespace drafter
