// The spline edit command's state, marker counts and fit-point moves.
#include "modelling/commands/spline_edit.h"

#include <cmath>

#include "commands/common/entity_prep.h"
#include "commands/hatch/hatch_assoc.h"
#include "database/core/api_object.h"
#include "database/core/object_open.h"
#include "database/core/object_services.h"
#include "database/entity/entity_complex.h"
#include "display/highlight_control.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/undo_log.h"
#include "entities/geometry_helpers.h"
#include "foundation/fatal.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/status.h"
#include "input/input_services.h"
#include "input/object_select.h"
#include "input/point_input.h"
#include "input/value_readers.h"
#include "modelling/commands/solid_create.h"
#include "modelling/entities/current_geometry.h"
#include "modelling/entities/model_entity.h"
#include "modelling/entities/model_spline.h"
#include "modelling/kernel/kernel.h"

namespace drafter {

namespace {

// One state for the whole module: SplineEdit fills it when editing starts and clears it at the
// end. In between, SplineMarkerCounts reads its mode flags and SplineMoveFitPoints its point
// tolerance, so both depend on whether an edit is running.
SplineEditState g_state;
// Either hook may be null. The two helpers below then supply the defaults: prompts are echoed and
// the control frame is off. Resetting the edit state leaves the hooks alone.
SplineEditHooks g_hooks;

int EchoPrompts() {
    return g_hooks.echoPrompts ? g_hooks.echoPrompts() : 1;
}
int ControlFrame() {
    return g_hooks.controlFrame ? g_hooks.controlFrame() : 0;
}

const char* EditText(int item, const char* fallback) {
    return MsgTextOr(kSplineEditMessageGroup, item, fallback);
}

// The four prompts, by closed and fit data. Options 1 and 2 appear only with fit data; a closed spline
// offers Open (option 4) where an open one offers Close (option 3).
const SplineEditPrompt kSplineEditPrompts[4] = {
    {3, 4, "Fit Purge Open Move Refine Reverse Undo Exit",
     "Fit data/Purge/Open/Move vertex/Refine/Reverse/Undo/Exit <X>",
     {kSplineOptFitData, kSplineOptPurge, kSplineOptOpen, kSplineOptMoveVertex, kSplineOptRefine,
      kSplineOptReverse, kSplineOptUndo, kSplineOptExit, 0}},
    {7, 8, "Open Move Refine Reverse Undo Exit", "Open/Move vertex/Refine/Reverse/Undo/Exit <X>",
     {kSplineOptOpen, kSplineOptMoveVertex, kSplineOptRefine, kSplineOptReverse, kSplineOptUndo,
      kSplineOptExit, 0, 0, 0}},
    {5, 6, "Fit Purge Close Move Refine Reverse Undo Exit",
     "Fit data/Purge/Close/Move vertex/Refine/Reverse/Undo/Exit <X>",
     {kSplineOptFitData, kSplineOptPurge, kSplineOptClose, kSplineOptMoveVertex, kSplineOptRefine,
      kSplineOptReverse, kSplineOptUndo, kSplineOptExit, 0}},
    {9, 10, "Close Move Refine Reverse Undo Exit", "Close/Move vertex/Refine/Reverse/Undo/Exit <X>",
     {kSplineOptClose, kSplineOptMoveVertex, kSplineOptRefine, kSplineOptReverse, kSplineOptUndo,
      kSplineOptExit, 0, 0, 0}},
};

// A keyword answer of a list in (597, item).
int EditAskKeyword(int keywordsItem, const char* keywords, int promptItem, const char* prompt) {
    // The answer is the keyword's position in the list, counted from 1, and callers switch on that
    // number. A replacement text for the keyword list must therefore keep the keywords in the same
    // order. An empty answer is allowed, and the callers treat it as Exit.
    InputRequest request{};
    request.flags = kInputKeywords | kInputCallerPrompt | kInputAllowEmpty;
    request.keywords = EditText(keywordsItem, keywords);
    request.prompt = PromptTextFormat(EditText(promptItem, prompt), nullptr);
    return InputGetOption(&request);
}

// A point (world) read with the prompt (597, item). → kInputOk, or the input's other answer.
int EditAskPoint(int item, const char* prompt, Point3* world) {
    InputRequest request{};
    request.flags = kInputCallerPrompt;
    request.prompt = PromptTextFormat(EditText(item, prompt), nullptr);
    Point3 p{};
    const int got = InputGetPoint(&request, &p);
    // The point is converted from user to world coordinates only on kInputOk. On any other answer
    // *world keeps its old value, so callers must test the result before using it.
    if (got == kInputOk) PointUcsToWorld(&p, world);
    return got;
}

int EditAskReal(int item, const char* prompt, double* value) {
    InputRequest request{};
    request.flags = kInputCallerPrompt;
    request.prompt = PromptTextFormat(EditText(item, prompt), nullptr);
    return InputGetReal(&request, value);
}

void EditRefuse(int item, const char* fallback) {
    // Refusals are silent when the echo hook returns 0. The edit is still refused, only the
    // message is left out.
    if (EchoPrompts()) MessagePrint(EditText(item, fallback));
}

// A control-point edit drops the fit data the control points no longer pass through.
void EditDropFitData(ApiSpline* spline) {
    // Callers do this after their prompts are answered and their own checks have passed, so an
    // edit cancelled at a prompt leaves the fit data in place.
    if (ApiSplineHasFitData(spline)) IgnoreResult(ApiSplinePurgeFitData(spline));
}

ModelSpline* EditImplOf(ApiSpline* spline) {
    return ModelSplineOf(spline);
}

}  // namespace

// The pointer stays valid for the life of the program, because a reset overwrites the state in
// place. What it points at changes with each edit.
SplineEditState* SplineEditStateGet() {
    return &g_state;
}
void SplineEditStateReset() {
    g_state = SplineEditState();
}
void SplineEditHooksSet(const SplineEditHooks& hooks) {
    g_hooks = hooks;
}

// The table holds the closed pair first, then the open pair, each with its fit-data variant in
// front. An open spline without fit data gives 2 + 1 = 3, the prompt that begins with Close and
// has no Fit or Purge.
const SplineEditPrompt& SplineEditPromptOf(int closed, int hasFitData) {
    return kSplineEditPrompts[(closed ? 0 : 2) + (hasFitData ? 0 : 1)];
}

// Turns a keyword position into an option number, since the same position means different things
// in different prompts: answer 1 is Fit data with fit data, but Open or Close without it. Unused
// slots hold 0, and answers outside 1 to 9 give 0 too, which SplineEdit handles like Exit.
int SplineEditOptionOf(const SplineEditPrompt& prompt, int answer) {
    if (answer < 1 || answer > 9) return 0;
    return prompt.options[answer - 1];
}

// Tests the count before the removal. An open spline with 3 fit points may lose one and keep 2; a
// closed one with 3 is refused, because it must keep 3. The refusal message is printed here, so
// callers only need to stop.
int SplineCanDropPoint(ApiSpline* spline) {
    const int n = ApiSplineFitCount(spline);
    if (n <= 2 || (n == 3 && ApiCurveIsClosed(spline))) {
        EditRefuse(kSplineEditMsgTooFewFitPoints, "A spline needs at least two fit points (three when closed).\n");
        return 0;
    }
    return 1;
}

// Linear search over the fit points (fit nonzero) or the control points. There is no distance
// limit, so a pick far from the spline still finds a point. The result is -1 only when no point
// could be read.
int SplineNearestPoint(ApiSpline* spline, const Point3& point, int fit) {
    const int n = fit ? ApiSplineFitCount(spline) : ApiSplineControlCount(spline);
    int best = -1;
    double bestDistance = 0;
    for (int i = 0; i < n; ++i) {
        Point3 p{};
        if (fit ? ApiSplineFitPoint(spline, i, &p) != 0 : ApiSplineControlPoint(spline, i, &p) != 0) continue;
        const double d = Point3DistanceTo(p, point);
        // The test of best makes the first readable point the candidate whatever its distance. The
        // strict comparison then gives a tie to the lower index.
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

// ---- Option routines ------------------------------------------------------------------------------------

int SplineEditPurge(ApiSpline* spline) {
    return ApiSplinePurgeFitData(spline);
}

int SplineEditClose(ApiSpline* spline) {
    // An already closed spline returns before the fit data is dropped, so a needless Close changes
    // nothing. SplineEditOpen has the matching test for an open spline.
    if (ApiCurveIsClosed(spline)) return kStatusOk;
    ModelSpline* impl = EditImplOf(spline);
    if (!impl) return kModelFailed;
    EditDropFitData(spline);
    return impl->SplineMakeClosed();
}

int SplineEditOpen(ApiSpline* spline) {
    if (!ApiCurveIsClosed(spline)) return kStatusOk;
    ModelSpline* impl = EditImplOf(spline);
    if (!impl) return kModelFailed;
    EditDropFitData(spline);
    return impl->SplineMakeOpen();
}

int SplineEditReverse(ApiSpline* spline) {
    return ApiSplineReverse(spline);
}

// Both points are asked before anything is changed. Leaving either prompt returns kStatusOk with
// the spline and its fit data untouched, while a spline with no readable control point gives
// kModelFailed.
int SplineEditMoveVertex(ApiSpline* spline) {
    Point3 at{}, to{};
    if (EditAskPoint(11, "Select a control point:", &at) != kInputOk) return kStatusOk;
    const int index = SplineNearestPoint(spline, at, 0);
    if (index < 0) return kModelFailed;
    if (EditAskPoint(12, "New location:", &to) != kInputOk) return kStatusOk;
    EditDropFitData(spline);
    return ApiSplineSetControlPoint(spline, index, to);
}

int SplineEditRefine(ApiSpline* spline) {
    for (;;) {
        const int got = EditAskKeyword(13, "Add Elevate Weight Exit", 14, "Add control point/Elevate order/Weight/Exit <X>");
        if (got == 1) {
            Point3 at{}, on{};
            if (EditAskPoint(15, "Point on the spline:", &at) != kInputOk) continue;
            double t = 0;
            // The picked point need not lie exactly on the curve: it is first replaced by the
            // closest point on it, and the knot parameter is taken from that point.
            if (ApiCurveClosestPoint(spline, at, &on, 0) != 0 || ApiCurveParamAtPoint(spline, on, &t) != 0) {
                EditRefuse(16, "The point is not on the spline.\n");
                continue;
            }
            EditDropFitData(spline);
            if (ApiSplineInsertKnot(spline, t) != 0) EditRefuse(17, "No control point can be added there.\n");
        } else if (got == 2) {
            InputRequest request{};
            request.flags = kInputCallerPrompt;
            request.prompt = PromptTextFormat(EditText(18, "New order:"), nullptr);
            int order = 0;
            if (InputGetInteger(&request, &order) != kInputOk) continue;
            ModelSpline* impl = EditImplOf(spline);
            // Order is degree plus one. For a cubic, degree 3 and order 4, the lowest accepted
            // answer is 5, which is handed on below as degree 4. The upper limit is
            // kSplineEditMaxOrder itself, inclusive.
            if (!impl || order <= ApiSplineDegree(spline) + 1 || order > kSplineEditMaxOrder) {
                EditRefuse(19, "The order must be above the current one.\n");
                continue;
            }
            EditDropFitData(spline);
            if (ApiSplineElevateDegree(spline, order - 1) != 0) EditRefuse(19, "The order must be above the current one.\n");
        } else if (got == 3) {
            Point3 at{};
            if (EditAskPoint(11, "Select a control point:", &at) != kInputOk) continue;
            const int index = SplineNearestPoint(spline, at, 0);
            double weight = 0;
            // The index is tested first, so no weight is asked when there is no control point to
            // give it to.
            if (index < 0 || EditAskReal(20, "New weight:", &weight) != kInputOk) continue;
            // Tested before the fit data is dropped, so a refused weight leaves the spline as it
            // was.
            if (weight <= 0) {
                EditRefuse(21, "A weight must be above zero.\n");
                continue;
            }
            EditDropFitData(spline);
            if (ApiSplineSetWeight(spline, index, weight) != 0) EditRefuse(21, "A weight must be above zero.\n");
        } else {
            // Exit, an empty answer and a cancel all end up here and return to the main prompt;
            // the edits already made stay.
            return kStatusOk;
        }
    }
}

// Runs the fit-data submenu until it is left. *again tells SplineEdit whether to show its main
// prompt afterwards: it is 1 for Exit or an empty answer and 0 only for a cancel, which ends the
// whole command. A null again is accepted.
int SplineEditFitData(ApiSpline* spline, int* again) {
    if (again) *again = 1;
    for (;;) {
        // Tested on every pass, not just on entry, because an edit below can leave the spline
        // without fit data. The submenu then has nothing to work on and returns to the main
        // prompt.
        if (!ApiSplineHasFitData(spline)) return kStatusOk;
        const int got = EditAskKeyword(22, "Add Delete Move Close Open Tangents Tolerance Exit", 23,
                                   "Add/Delete/Move/Close/Open/Tangents/Tolerance/Exit <X>");
        switch (got) {
        case 1: {  // a new fit point after the nearest one
            Point3 at{}, p{};
            if (EditAskPoint(24, "Select a fit point:", &at) != kInputOk) break;
            const int index = SplineNearestPoint(spline, at, 1);
            if (index < 0 || EditAskPoint(25, "Point to add:", &p) != kInputOk) break;
            // The new point goes directly behind the nearest one: with nearest index 2 it becomes
            // index 3 and the later points move up. If the nearest is the last of n points, the
            // insert index is n, the end of the list.
            if (ApiSplineInsertFitPoint(spline, index + 1, p) != 0) EditRefuse(26, "The fit point cannot be added.\n");
            break;
        }
        case 2: {
            Point3 at{};
            if (EditAskPoint(24, "Select a fit point:", &at) != kInputOk) break;
            const int index = SplineNearestPoint(spline, at, 1);
            if (index < 0 || !SplineCanDropPoint(spline)) break;
            if (ApiSplineRemoveFitPoint(spline, index) != 0) EditRefuse(27, "The fit point cannot be deleted.\n");
            break;
        }
        case 3: {
            Point3 at{}, to{}, from{};
            if (EditAskPoint(24, "Select a fit point:", &at) != kInputOk) break;
            const int index = SplineNearestPoint(spline, at, 1);
            if (index < 0 || ApiSplineFitPoint(spline, index, &from) != 0) break;
            if (EditAskPoint(12, "New location:", &to) != kInputOk) break;
            IntArray indices;
            indices.Append(index);
            // The offset is measured from the fit point itself, not from the pick, so the point
            // lands exactly on the new location however roughly it was selected.
            if (SplineMoveFitPoints(spline, &indices, to - from) != 0) EditRefuse(28, "The fit point cannot be moved.\n");
            break;
        }
        case 4:
        case 5: {  // closed or open through the same fit points
            ModelSpline* impl = EditImplOf(spline);
            if (!impl) break;
            const int closed = ApiCurveIsClosed(spline);
            // Skips a change that is already in effect: Close on a closed spline or Open on an
            // open one. Unlike SplineEditClose and SplineEditOpen, this path does not purge the
            // fit data first.
            if ((got == 4) == (closed != 0)) break;
            if ((got == 4 ? impl->SplineMakeClosed() : impl->SplineMakeOpen()) != 0)
                EditRefuse(29, "The spline cannot be changed so.\n");
            break;
        }
        case 6: {
            Point3 a{}, b{};
            if (EditAskPoint(30, "Start tangent direction:", &a) != kInputOk) break;
            // Both directions are read before either is set, so leaving the second prompt keeps
            // the old tangents.
            if (EditAskPoint(31, "End tangent direction:", &b) != kInputOk) break;
            const Vector3 start{a.x, a.y, a.z}, end{b.x, b.y, b.z};
            if (ApiSplineSetFitTangents(spline, start, end) != 0) EditRefuse(32, "The tangents cannot be set.\n");
            break;
        }
        case 7: {
            double tolerance = 0;
            if (EditAskReal(33, "Fit tolerance:", &tolerance) != kInputOk) break;
            if (tolerance < 0 || ApiSplineSetFitTolerance(spline, tolerance) != 0)
                EditRefuse(34, "The fit tolerance cannot be negative.\n");
            break;
        }
        case kInputCancel:
            if (again) *again = 0;
            return kStatusOk;
        default:
            return kStatusOk;
        }
    }
}

// ---- The command ----------------------------------------------------------------------------------------

namespace {

// The spline of a pick: a spline opened for write; a spline-fit polyline converted into a new spline
// (appended and opened for write). → 1 with *spline and *id, 0 refused (ask again), -1 the command ends.
int SplineOfPick(ObjectId picked, ApiSpline** spline, ObjectId* id) {
    *spline = nullptr;
    // The pick left the entity open as the current object: released, so that it opens for write.
    IgnoreResult(CurrentObjectRelease());
    // A spline is edited in place under its own id. If the pick does not open as a spline, the
    // code below tries it as a spline-fit polyline.
    if (OpenSplineForWrite(spline, picked) == 0) {
        *id = picked;
        return 1;
    }
    // Loading makes the picked entity the reader's current object, so each way out after this
    // releases it. The release must wait until SplineFromFitPolyline has run, since that call
    // works from the loaded entity.
    if (EntityLoadById(picked) != 0) return 0;
    const LegacyEntityRecord& r = EntityRecord();
    if (r.TypeCode != kTypeCodePolyline || !(r.PolylineFlags & kSplineEditSplineFitFlag)) {
        IgnoreResult(CurrentObjectRelease());
        return 0;
    }
    ApiSpline* made = nullptr;
    if (SplineFromFitPolyline(&made) != 0 || !made) {
        IgnoreResult(CurrentObjectRelease());
        return -1;
    }
    IgnoreResult(CurrentObjectRelease());
    // The spline takes the polyline's properties.
    ApiObject* polyline = nullptr;
    if (ObjectOpen(&polyline, picked, kOpenForRead, 0) == 0) {
        IgnoreResult(ApiEntitySetPropertiesFrom(made, static_cast<ApiEntity*>(polyline)));
        IgnoreResult(ObjectClose(polyline));
    }
    // The new spline is not in the drawing yet and still belongs to this function, so it is
    // deleted here.
    if (ApiStateTest(made)) {
        delete made;
        return -1;
    }
    ObjectId madeId = kNullObjectId;
    if (EntityAddToSpace(made, &madeId) != 0 || madeId == kNullObjectId) return -1;
    if (OpenSplineForWrite(spline, madeId) != 0) return -1;
    // The polyline is written back unchanged (its display restored).
    if (EntityLoadById(picked) == 0) EntityWriteBackAB();
    *id = madeId;
    return 1;
}

}  // namespace

// Picks a spline, then repeats the prompt with one option per pass until Exit or a cancel. The
// returned status is that of the last option that set one, so a later success replaces an earlier
// failure; Undo and Exit leave it alone.
int SplineEdit() {
    ApiSpline* spline = nullptr;
    ObjectId id = kNullObjectId;
    for (;;) {
        if (PickEntity(EditText(kSplineEditMsgSelect, "Select a spline: "), nullptr, 1, nullptr) == 0)
            return kStatusOk;
        PickRecord pick{};
        const int found = ResolvePickWithKinds(&pick, kResolveFillPoint, kSplineEditPickKinds);
        PickQueryRelease();
        // A pick that resolves to no entity just asks again. Only PickEntity returning 0 ends the
        // command without an edit.
        if (found == 0 || pick.entity == kNullObjectId) continue;
        const int got = SplineOfPick(pick.entity, &spline, &id);
        if (got < 0) return kModelFailed;
        if (got > 0) break;
        EditRefuse(kSplineEditMsgNotSpline, "The object is not a spline or a spline-fit polyline.\n");
    }

    // Start of editing: undo recording suspended inside one group, the spline pinned while it is edited.
    UndoSuspend(1);
    UndoRecordMark(kSplineEditGroupMark);
    SplineEditStateReset();
    g_state.spline = spline;
    // Fit points no farther apart than this are merged by SplineMoveFitPoints. It must be set
    // after the reset above, which would clear it.
    g_state.pointTolerance = KernelResolution() * kSplineEditToleranceFactor;
    g_state.editActive = 1;
    // 1 only when this command did the pinning. A spline that was already pinned gives 0, so the
    // end of the command does not remove a pin that someone else holds.
    const int pinned = ObjectIsPinned(id) ? 0 : (ObjectPin(id) != nullptr);

    int status = kStatusOk;
    for (bool again = true; again;) {
        const SplineEditPrompt& prompt =
            SplineEditPromptOf(ApiCurveIsClosed(spline), ApiSplineHasFitData(spline));
        // The markers are drawn from the drawing, which reads the spline: it is open for reading meanwhile.
        IgnoreResult(DbObjectDowngradeOpen(spline));
        IgnoreResult(EntityMarkerPointsInSpace(id));
        // The options below write through this pointer, so failing to get write access back cannot
        // be passed over.
        if (const int s = DbObjectUpgradeOpen(spline)) FatalReport("%s(%d): %s", "spline_edit", __LINE__, StatusText(s));
        const int answer = EditAskKeyword(prompt.keywordsItem, prompt.keywords, prompt.promptItem, prompt.prompt);
        // This leaves the loop before the marker removal at its end, which is why the markers are
        // removed once more after the loop.
        if (answer == kInputCancel) break;
        const int option = SplineEditOptionOf(prompt, answer);
        int more = 1;
        switch (option) {
        case kSplineOptFitData:
        case kSplineOptPurge:
            if (ApiSplineHasFitData(spline)) {
                // While this flag is set, SplineMarkerCounts reports fit points instead of control
                // points. It is cleared as soon as the option returns, so the main prompt shows
                // control points again.
                g_state.fitDataMode = 1;
                status = option == kSplineOptFitData ? SplineEditFitData(spline, &more) : SplineEditPurge(spline);
                g_state.fitDataMode = 0;
            }
            break;
        case kSplineOptClose: status = SplineEditClose(spline); break;
        case kSplineOptOpen: status = SplineEditOpen(spline); break;
        case kSplineOptMoveVertex: status = SplineEditMoveVertex(spline); break;
        case kSplineOptRefine: status = SplineEditRefine(spline); break;
        case kSplineOptReverse: status = SplineEditReverse(spline); break;
        case kSplineOptUndo: {
            // Back to the last step's mark: the spline is closed for the undo and opened again.
            IgnoreResult(ObjectClose(spline));
            // The old pointer is not used after the close; the id is what carries the spline
            // across the undo. The reopened pointer must also be stored in g_state below.
            spline = nullptr;
            IgnoreResult(UndoCheckEnabled(0));
            if (const int s = OpenSplineForWrite(&spline, id))
                FatalReport("%s(%d): %s", "spline_edit", __LINE__, StatusText(s));
            g_state.spline = spline;
            break;
        }
        default:  // exit, or an answer the prompt has not
            more = 0;
            break;
        }
        if (!more) again = false;
        // The option may have moved, added or removed points, so the markers are taken away here
        // and drawn afresh at the top of the next pass.
        IgnoreResult(MarkersRemove(id));
        UndoRecordMark(kSplineEditStepMark);
    }

    // End of editing.
    IgnoreResult(MarkersRemove(id));
    if (pinned) ObjectUnpin(id);
    // Cleared before the spline is closed, so the shared state does not keep a pointer to an
    // object this command no longer has open.
    SplineEditStateReset();
    UndoSuspend(0);
    IgnoreResult(EntityNotifyChange(id, 0));
    IgnoreResult(ObjectClose(spline));
    return status;
}

// Says how many markers of each kind to show. Take 5 fit points and 7 control points: outside an
// edit the counts are 5 and 0, or 5 and 7 with the control frame on. During an edit they are 0 and
// 7, or 5 and 0 in fit-data mode. Either output pointer may be null.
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

// Works on a copy of the fit data and writes it back in one call, so an early return leaves the
// spline unchanged. Degree, tolerance and end tangents go back as they were read.
int SplineMoveFitPoints(ApiSpline* spline, const IntArray* indices, const Vector3& offset) {
    Point3Array points;
    int degree = 0, flag = 0;
    double tolerance = 0.0;
    Vector3 start, end;
    if (const int status = ApiSplineGetFitData(spline, &points, &degree, &tolerance, &flag, &start, &end))
        return status;
    const int n = points.Count();
    // A null index list moves nothing, but the merging below still runs. Indices out of range are
    // skipped, and an index listed twice is moved twice.
    for (int k = 0; indices && k < indices->Count(); ++k) {
        const int i = indices->Get(k);
        if (i >= 0 && i < n) points.Set(i, points.Get(i) + offset);
    }
    // Each point equal to its next goes; the later indices move down by those removed before them.
    IntArray equal;
    for (int i = 0; i + 1 < n; ++i)
        if (Point3DistanceTo(points.Get(i), points.Get(i + 1)) <= g_state.pointTolerance) equal.Append(i);
    // For points A, A, A, B the list holds 0 and 1. The first removal is at 0, the second at 1 - 1
    // = 0, which leaves A, B. Without subtracting k, the second would take a point one place too
    // far along.
    for (int k = 0; k < equal.Count(); ++k) points.RemoveAt(equal.Get(k) - k);
    const int left = points.Count();
    // The count is tested after merging, so moving one point onto its neighbour can trigger it: at
    // least 2 points must remain, or 3 on a closed spline. The result is still kStatusOk, so the
    // caller adds no message of its own.
    if (left <= 1 || (left == 2 && ApiCurveIsClosed(spline))) {
        if (EchoPrompts())
            ErrorLogf("%s\n", MsgTextOr(kSplineEditMessageGroup, kSplineEditMsgTooFewFitPoints,
                                        "A spline needs more fit points."));
        return kStatusOk;
    }
    return ApiSplineSetFitData(spline, points, degree, tolerance, start, end);
}

}  // namespace drafter
