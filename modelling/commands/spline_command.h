// SPLINE: a fitted spline through picked points, with optional end tangents and a fit tolerance, or the
// conversion of selected spline-fit polylines into spline entities (message group 598).
//
//   First point or [Object]:        a point starts the spline, Object converts polylines
//   Next point or [Close/Fit tolerance/eXit/Undo]: points until Enter; Close closes it, Undo drops the last
//   Enter start tangent:            a point (the tangent runs from the first fit point to it) or Enter
//   Enter end tangent:              the same from the last fit point (not asked for a closed spline)
//
// A tangent point found with the tangent or perpendicular snap takes the snapped object's direction at the
// pick instead (TangentFromObject, spline_tangents.h). While the command runs the spline is the current
// object: the point drag rebuilds it and draws it as the drag image.
//
// Points are read in the user coordinate system and kept in world coordinates.
#pragma once

#include "geometry/point_arrays.h"
#include "geometry/point_vector.h"

namespace drafter {

// ---- Constants ----------------------------------------------------------------------------------------

constexpr int kSplineCommandGroup = 598;
// The fit-point constructors' order: a cubic.
constexpr int kSplineCommandOrder = 4;
// Two fit points closer than this are one (the second is asked again).
constexpr double kSplineCommandPointTolerance = 1e-10;
// Two directions are parallel when the length of the cross product of their units is at most this.
constexpr double kSplineCommandParallelTolerance = 1e-10;
// Input flags of the first point, the second point, the further points and the tangents.
constexpr unsigned kSplineFirstPointFlags = 0x400C;
constexpr unsigned kSplineSecondPointFlags = 0x4045;
constexpr unsigned kSplineNextPointFlags = 0x401D;
constexpr unsigned kSplineTangentFlags = 0x4115;
// Keyword numbers of the point loop (598, 7).
constexpr int kSplineKeyClose = 1;
constexpr int kSplineKeyFitTolerance = 2;
constexpr int kSplineKeyExit = 3;
constexpr int kSplineKeyUndo = 4;
// The undo marks: the command's start and each completed change.
constexpr int kSplineGroupMark = 2048;
constexpr int kSplineStepMark = 4;
// Which tangents SplineEndTangents computes.
constexpr int kSplineTangentStart = 0;
constexpr int kSplineTangentEnd = 1;
constexpr int kSplineTangentBoth = 2;

// ---- Operations ---------------------------------------------------------------------------------------

// The command.
void SplineCommand();
// 1 while SPLINE runs (its spline is then the current object).
int SplineCommandActive();
// The default end tangents of fit points: which 0 start, 1 end, 2 both; a closed spline's end tangent is
// its start tangent. 0, or 150 when the kernel gives no tangent.
int SplineEndTangents(const Point3Array& points, Vector3* startOut, Vector3* endOut, int which, int closed);

}  // namespace drafter
