// The spline edit command's state, marker counts and fit-point moves.
#include "modelling/commands/spline_edit.h"

#include "foundation/fatal.h"
#include "foundation/message_file.h"
#include "foundation/status.h"

namespace drafter {

namespace {

SplineEditState g_state;
SplineEditHooks g_hooks;

int EchoPrompts() {
    return g_hooks.echoPrompts ? g_hooks.echoPrompts() : 1;
}
int ControlFrame() {
    return g_hooks.controlFrame ? g_hooks.controlFrame() : 0;
}

}  // namespace

SplineEditState* SplineEditStateGet() {
    return &g_state;
}
void SplineEditStateReset() {
    g_state = SplineEditState();
}
void SplineEditHooksSet(const SplineEditHooks& hooks) {
    g_hooks = hooks;
}

void SplineMarkerCounts(ApiSpline* spline, int* fitCount, int* controlCount) {
    int f = 0, c = 0;
    if (g_state.editActive) {
        if (g_state.fitDataMode)
            f = ApiSplineFitCount(spline);
        else
            c = ApiSplineControlCount(spline);
    } else {
        const int hasFit = ApiSplineHasFitData(spline);
        if (hasFit) f = ApiSplineFitCount(spline);
        if (!hasFit || ControlFrame()) c = ApiSplineControlCount(spline);
    }
    if (fitCount) *fitCount = f;
    if (controlCount) *controlCount = c;
}

int SplineMoveFitPoints(ApiSpline* spline, const IntArray* indices, const Vector3& offset) {
    Point3Array points;
    int degree = 0, flag = 0;
    double tolerance = 0.0;
    Vector3 start, end;
    if (const int status = ApiSplineGetFitData(spline, &points, &degree, &tolerance, &flag, &start, &end))
        return status;
    const int n = points.Count();
    for (int k = 0; indices && k < indices->Count(); ++k) {
        const int i = indices->Get(k);
        if (i >= 0 && i < n) points.Set(i, points.Get(i) + offset);
    }
    // Each point equal to its next goes; the later indices move down by those removed before them.
    IntArray equal;
    for (int i = 0; i + 1 < n; ++i)
        if (Point3DistanceTo(points.Get(i), points.Get(i + 1)) <= g_state.pointTolerance) equal.Append(i);
    for (int k = 0; k < equal.Count(); ++k) points.RemoveAt(equal.Get(k) - k);
    const int left = points.Count();
    if (left <= 1 || (left == 2 && ApiCurveIsClosed(spline))) {
        if (EchoPrompts())
            ErrorLogf("%s\n", MsgTextOr(kSplineEditMessageGroup, kSplineEditMsgTooFewFitPoints,
                                        "A spline needs more fit points."));
        return kStatusOk;
    }
    return ApiSplineSetFitData(spline, points, degree, tolerance, start, end);
}

}  // namespace drafter
