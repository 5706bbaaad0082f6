// SPLINEEDIT (message group 597): one spline edited through a loop of numbered options, and the fit-point
// operations its option routines share: how many fit and control points the marker display shows, and
// moving fit points (coinciding neighbours merged).
//
// The command picks a spline (a spline-fit polyline is converted into a new spline first), suspends undo
// recording, pins the spline and loops: the prompt depends on whether the spline is closed and whether it
// has fit data (SplineEditPromptOf). From a script:
//
//   SPLINEEDIT  2,0   Close   Reverse   Move 4,0 4,1   Exit
//
// Options: 1 fit data (its own loop: Add, Delete, Move, Close, Open, Tangents, Tolerance, Exit), 2 purge
// fit data, 3 close, 4 open, 5 move vertex, 6 refine (Add a knot, Elevate the order, Weight, Exit),
// 7 reverse, 8 exit, 9 undo (back to the last step's mark). Options 1 and 2 are offered only with fit data.
#pragma once

#include <cstdint>

#include "database/api/api_curve.h"
#include "foundation/small_array.h"
#include "geometry/point_vector.h"

namespace drafter {

// Messages of the command, group 597: (597, 1) the pick prompt, (597, 2) not a spline, (597, 3 to 10) the
// four keyword lists and prompts, (597, 35) a spline that cannot lose another fit point; 11 to 34 the
// option routines' prompts.
constexpr int kSplineEditMessageGroup = 597;
constexpr int kSplineEditMsgSelect = 1;
constexpr int kSplineEditMsgNotSpline = 2;
constexpr int kSplineEditMsgTooFewFitPoints = 35;
// The pick's kinds mask.
constexpr std::uint32_t kSplineEditPickKinds = 416;
// The group mark at the start of the command and the step mark after each option.
constexpr int kSplineEditGroupMark = 2048;
constexpr int kSplineEditStepMark = 4;
// Polyline flag bit of a spline-fit polyline.
constexpr int kSplineEditSplineFitFlag = 0x04;

// The options of the loop, as the keyword lists map onto them.
enum SplineEditOption : int {
    kSplineOptFitData = 1,
    kSplineOptPurge = 2,
    kSplineOptClose = 3,
    kSplineOptOpen = 4,
    kSplineOptMoveVertex = 5,
    kSplineOptRefine = 6,
    kSplineOptReverse = 7,
    kSplineOptExit = 8,
    kSplineOptUndo = 9,
};

// One of the four prompts: the keyword list (597, keywordsItem), the prompt (597, promptItem), their
// fallbacks, and the option each keyword answer (1-based) stands for (0 ends the list).
struct SplineEditPrompt {
    int keywordsItem;
    int promptItem;
    const char* keywords;
    const char* prompt;
    int options[9];
};
// The prompt of a spline by its two tests: closed, and has fit data.
const SplineEditPrompt& SplineEditPromptOf(int closed, int hasFitData);
// The option of a keyword answer under a prompt; 0 for an answer the prompt has not.
int SplineEditOptionOf(const SplineEditPrompt& prompt, int answer);
// Fit points closer than this are one point; while the command edits, the kernel resolution times the
// factor.
constexpr double kSplineEditPointTolerance = 1e-9;
constexpr double kSplineEditToleranceFactor = 10.0;
// The highest order the refine option raises to.
constexpr int kSplineEditMaxOrder = 26;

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

// ---- The command and its option routines --------------------------------------------------------------

// The command: → the last status.
int SplineEdit();
// 1 when a fit point may be removed; 0 after (597, 35) (when prompts are echoed) for a spline with two fit
// points, or three and closed.
int SplineCanDropPoint(ApiSpline* spline);
// The option routines on an open-for-write spline, reading their points from the input layer. → 0, or
// the failing call's status; *again := 0 when the routine asks the loop to end.
int SplineEditFitData(ApiSpline* spline, int* again);
int SplineEditPurge(ApiSpline* spline);
int SplineEditClose(ApiSpline* spline);
int SplineEditOpen(ApiSpline* spline);
int SplineEditMoveVertex(ApiSpline* spline);
int SplineEditRefine(ApiSpline* spline);
int SplineEditReverse(ApiSpline* spline);
// The control point (fit point when fit is set) nearest to a point, or -1.
int SplineNearestPoint(ApiSpline* spline, const Point3& point, int fit);

// The numbers of fit points and control points the marker display shows.
void SplineMarkerCounts(ApiSpline* spline, int* fitCount, int* controlCount);
// Moves the fit points of the indices by the offset, removes each fit point equal to its next and writes
// the fit data back (its status). One point left, or two of a closed spline: (597, 35) when prompts are
// echoed, 0, nothing written.
int SplineMoveFitPoints(ApiSpline* spline, const IntArray* indices, const Vector3& offset);

}  // namespace drafter
