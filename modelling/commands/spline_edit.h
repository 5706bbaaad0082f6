// The spline edit command's shared state and the fit-point operations its option routines share: how many
// fit and control points the marker display shows, and moving fit points (coinciding neighbours merged).
#pragma once

#include "database/api/api_curve.h"
#include "foundation/small_array.h"
#include "geometry/point_vector.h"

namespace drafter {

// Messages of the command, group 597: (597, 35) a spline that cannot lose another fit point.
constexpr int kSplineEditMessageGroup = 597;
constexpr int kSplineEditMsgTooFewFitPoints = 35;
// Fit points closer than this are one point.
constexpr double kSplineEditPointTolerance = 1e-9;

// The edit state of the command: the spline it edits, its point tolerance, the edit-active flag, the
// fit-data-mode flag (set while the fit-data routine runs) and two working directions.
struct SplineEditState {
    ApiSpline* spline = nullptr;
    double pointTolerance = kSplineEditPointTolerance;
    int editActive = 0;
    int fitDataMode = 0;
    Vector3 directions[2];
};
SplineEditState* SplineEditStateGet();
void SplineEditStateReset();

// Settings the command reads from above this layer: whether prompts are echoed, and the drawing's
// control-frame setting. Unset: echoed, and off.
struct SplineEditHooks {
    int (*echoPrompts)() = nullptr;
    int (*controlFrame)() = nullptr;
};
void SplineEditHooksSet(const SplineEditHooks& hooks);

// The numbers of fit points and control points the marker display shows.
void SplineMarkerCounts(ApiSpline* spline, int* fitCount, int* controlCount);
// Moves the fit points of the indices by the offset, removes each fit point equal to its next and writes
// the fit data back (its status). One point left, or two of a closed spline: (597, 35) when prompts are
// echoed, 0, nothing written.
int SplineMoveFitPoints(ApiSpline* spline, const IntArray* indices, const Vector3& offset);

}  // namespace drafter
