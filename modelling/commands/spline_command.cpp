// SPLINE: fitted splines through picked points and spline-fit polyline conversion (see spline_command.h).
#include "modelling/commands/spline_command.h"

#include <cmath>
#include <string>
#include <vector>

#include "commands/common/entity_prep.h"
#include "database/api/api_curve.h"
#include "database/api/api_model_entities.h"
#include "database/core/api_object.h"
#include "database/core/object_model.h"
#include "display/entity_draw.h"
#include "display/entity_redraw.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_bridge.h"
#include "editing/entity_reader.h"
#include "editing/selection_set.h"
#include "editing/undo_log.h"
#include "database/entity/entity_impl.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "geometry/tolerance.h"
#include "geometry/view_services.h"
#include "input/drag_input.h"
#include "input/line_input.h"
#include "input/object_select.h"
#include "input/snap_report.h"
#include "input/point_input.h"
#include "input/value_readers.h"
#include "modelling/commands/solid_create.h"
#include "modelling/commands/solid_sets.h"
#include "modelling/commands/spline_tangents.h"
#include "modelling/entities/current_geometry.h"
#include "modelling/kernel/curve_ops.h"
#include "modelling/kernel/kernel.h"

namespace drafter {

namespace {

constexpr int kTypePolyline = 19;
constexpr int kPolylineSplineFit = 0x04;
constexpr int kPolylineMesh = 0x10;
constexpr int kPolylineFaceMesh = 0x40;
constexpr int kSplineFitDegree = kSplineCommandOrder - 1;

const char* Text(int item, const char* fallback) {
    return MsgTextOr(kSplineCommandGroup, item, fallback);
}

void Print(int item, const char* fallback, const std::vector<std::string>& values = {}) {
    SolidSetsPrint(kSplineCommandGroup, item, fallback, values);
}

// The module's state for the life of one command.
struct SplineModule {
    Point3Array fit;   // world points
    Point3 lastAccepted;
    int closed = 0;
    int tolerancePending = 0;
    int startDefault = 1;
    int endDefault = 1;
    int active = 0;
    int dragPoint = 0;  // the list's last point is the dragged, not yet accepted one
    Vector3 startTangent;
    Vector3 endTangent;
    ApiSpline* spline = nullptr;
    InputRequest request{};
};
SplineModule g;
// The fit tolerance of the drawing, kept between commands.
double g_fitTolerance = 0.0;

Point3 ToWorld(const Point3& p) {
    Point3 out;
    PointUcsPlaneToWorld(&p, &out);
    return out;
}

Point3 ToUcs(const Point3& p) {
    Point3 out;
    PointWorldToUcsPlane(&p, &out);
    return out;
}

std::int32_t Count() {
    return g.fit.Count();
}

Point3 FitAt(std::int32_t i) {
    return g.fit.Get(i);
}

// The fit points the spline is built from: a closed spline repeats its first point at the end.
Point3Array BuildPoints() {
    Point3Array points;
    for (std::int32_t i = 0; i < Count(); ++i) points.Append(FitAt(i));
    if (g.closed && Count() > 2) points.Append(FitAt(0));
    return points;
}

// Rebuilds the spline from the module's fit points, tolerance and tangents: 0, or the spline's status.
int Rebuild() {
    if (!g.spline) return kModelFailed;
    const Point3Array points = BuildPoints();
    const int status = ApiSplineSetFitData(g.spline, points, kSplineFitDegree, g_fitTolerance,
                                           g.startDefault ? kSplineDefaultTangent : g.startTangent,
                                           g.endDefault ? kSplineDefaultTangent : g.endTangent);
    return status != 0 ? status : ApiStateTest(g.spline);
}

// 1 when the spline is the current object.
bool SplineIsCurrent() {
    return g.spline && EntityRecord().CurrentObject == g.spline;
}

// The spline becomes the current object (not owned: the module deletes or appends it).
void SplineMakeCurrent() {
    if (g.spline && !SplineIsCurrent()) CurrentObjectSet(g.spline, 0);
}

// The spline stops being the current object (it is not deleted).
void SplineDropCurrent() {
    if (SplineIsCurrent()) CurrentObjectDrop();
}

void DropSpline() {
    SplineDropCurrent();
    delete g.spline;
    g.spline = nullptr;
}

// The drag image: the spline as it stands, drawn while a pointer drags it.
void SplineImage(const DragPointBlock*) {
    if (DragInputActiveWord() && SplineIsCurrent()) IgnoreResult(DrawCurrentEntity());
}

void Reset() {
    g.fit.Clear();
    g.closed = 0;
    g.tolerancePending = 0;
    g.startDefault = 1;
    g.endDefault = 1;
    g.active = 1;
    g.dragPoint = 0;
    g.startTangent = Vector3(0, 0, 0);
    g.endTangent = Vector3(0, 0, 0);
}

InputRequest* Request(unsigned flags, int item, const char* fallback, const char* keywords) {
    g.request = InputRequest{};
    g.request.flags = flags | kInputCallerPrompt | (keywords ? kInputKeywords : 0u);
    g.request.keywords = keywords;
    g.request.prompt = PromptTextFormat(Text(item, fallback), nullptr);
    return &g.request;
}

// The point loop's drag: reads the next point (rubber band from the last one), puts it at the end of the
// fit points (in place of an earlier dragged one) and rebuilds the spline.
int PointDrag(DragPointBlock* block) {
    InputLastPointSet(ToUcs(FitAt(Count() - 1 - g.dragPoint)));
    Point3 p;
    const int got = InputGetPoint(&g.request, &p);
    if (got != kInputOk) return got;
    const Point3 world = ToWorld(p);
    const Point3 previous = FitAt(Count() - 1 - g.dragPoint);
    // The pointer moving onto the last point keeps the image; a point given there is asked again.
    if (Point3Near(world, previous, kSplineCommandPointTolerance))
        return InputPointFromMove() ? kDragContinue : kInputRetry;
    if (g.dragPoint)
        g.fit.Set(Count() - 1, world);
    else
        g.fit.Append(world);
    g.dragPoint = 1;
    if (block) block->current = p;
    IgnoreResult(Rebuild());
    return kInputOk;
}

// The fit tolerance's drag: reads a distance.
int ToleranceDrag(DragPointBlock*) {
    double value = 0.0;
    const int got = InputGetDistance(&g.request, &value);
    if (got != kInputOk) return got;
    g_fitTolerance = value;
    IgnoreResult(Rebuild());
    return kInputOk;
}

// What ReadTangent gives besides the input results: the tangent came from a snapped object (*out set),
// the object gave none (the default stays), or the family failed otherwise.
constexpr int kTangentFromObject = 100;
constexpr int kTangentObjectNone = 101;
constexpr int kTangentObjectFailed = 102;

// The tangent prompts' drag: the fit point the tangent starts from, and the point read last.
struct TangentDragState {
    std::int32_t index = 0;
    Point3 point;
};
TangentDragState g_tangentDrag;

// The tangent from the dragged tangent's fit point toward a point (current coordinates); false when the
// point lies on the fit point.
bool TangentToward(const Point3& p, Vector3* out) {
    Vector3 d = ToWorld(p) - FitAt(g_tangentDrag.index);
    if (Vector3Length(d) <= GeomTolerance) return false;
    *out = Vector3Normalize(d);
    return true;
}

// Reads the tangent's point; while the pointer moves, the spline is rebuilt with the tangent toward it (the
// end's tangent, the start's, or both on a closed spline), so that the image shows the spline it gives.
int TangentDrag(DragPointBlock* block) {
    Point3 p;
    const int got = InputGetPoint(&g.request, &p);
    if (got != kInputOk) return got;
    g_tangentDrag.point = p;
    if (block) block->current = p;
    if (!InputPointFromMove()) return kInputOk;
    Vector3 t;
    if (!TangentToward(p, &t)) return kDragContinue;
    const bool atStart = g_tangentDrag.index == 0;
    if (atStart || g.closed) {
        g.startTangent = t;
        g.startDefault = 0;
    }
    if (!atStart || g.closed) {
        g.endTangent = t;
        g.endDefault = 0;
    }
    IgnoreResult(Rebuild());
    return kInputOk;
}

// A tangent from the fit point at index to a point read, dragged with the spline's image: the input result.
// A point found with the tangent or perpendicular snap takes the snapped object's direction instead.
int ReadTangent(std::int32_t index, int item, const char* fallback, Vector3* out) {
    Request(kSplineTangentFlags, item, fallback, nullptr);
    InputLastPointSet(ToUcs(FitAt(index)));
    g_tangentDrag = TangentDragState{index, Point3()};
    // The drag's tangents are the image's only: the answer decides the spline's.
    const Vector3 startBefore = g.startTangent, endBefore = g.endTangent;
    const int startDefaultBefore = g.startDefault, endDefaultBefore = g.endDefault;
    const int got = DragInput(0, &TangentDrag, nullptr, &SplineImage, 0);
    g.startTangent = startBefore;
    g.endTangent = endBefore;
    g.startDefault = startDefaultBefore;
    g.endDefault = endDefaultBefore;
    IgnoreResult(Rebuild());
    if (got != kInputOk) return got;
    const Point3 p = g_tangentDrag.point;
    const SnapReport report = SnapReportLast();
    if (report.flags & kResultSnapTangentOrPerp) {
        const int atStart = index == 0 ? 1 : 0;
        Vector3 defaults[2];
        IgnoreResult(SplineEndTangents(BuildPoints(), &defaults[0], &defaults[1],
                                       atStart ? kSplineTangentStart : kSplineTangentEnd, g.closed));
        int dropped = 0;
        TangentDropCurrentOnce(SplineIsCurrent() ? 1 : 0, &dropped);
        const int status = TangentFromObject(report.entity, ToWorld(report.pick), report.subEntity, atStart,
                                             report.flags == kResultSnapPerpendicular ? 1 : 0, FitAt(index), out);
        if (dropped) SplineMakeCurrent();
        if (status == 0) return kTangentFromObject;
        return status == kTangentNone ? kTangentObjectNone : kTangentObjectFailed;
    }
    if (!TangentToward(p, out)) return kInputEmpty;
    return kInputOk;
}

// Appends the finished spline to the current space and draws it: 0, or the append's status.
int AppendSpline() {
    ApiSpline* spline = g.spline;
    g.spline = nullptr;
    ObjectId id = kNullObjectId;
    if (EntityRecord().CurrentObject == spline)
        CurrentObjectDrop();
    else
        IgnoreResult(CurrentObjectRelease());
    const int status = SolidSpaceAppend(spline, &id);
    if (status == 0 && id != kNullObjectId) EntityRedraw(id);
    if (status == 0) UndoRecordMark(kSplineStepMark);
    return status;
}

// Object conversion: each selected spline-fit polyline becomes a spline.
void ConvertPolylines() {
    MessagePrint(Text(3, "Select the spline-fit polylines to convert:\n"));
    const int selected = SelectObjects(0, nullptr);
    if (selected <= 0) {
        Print(4, "No objects were selected.\n");
        return;
    }
    std::vector<ObjectId> ids;
    SelectionMember member;
    for (std::int32_t slot = -1; SelSetNext(SelectionPreviousSet(), &slot, &member) == 0;) ids.push_back(member.entity);
    int rejected = 0;
    for (ObjectId id : ids) {
        if (EntityLoadById(id) != 0) {
            ++rejected;
            continue;
        }
        const LegacyEntityRecord& r = EntityRecord();
        if (r.TypeCode != kTypePolyline || !(r.PolylineFlags & kPolylineSplineFit) ||
            (r.PolylineFlags & (kPolylineMesh | kPolylineFaceMesh))) {
            ++rejected;
            continue;
        }
        ApiSpline* spline = nullptr;
        if (SplineFromFitPolyline(&spline) != 0 || !spline) break;
        // The polyline again (the walk moved the reader to its vertices): the spline takes its properties.
        if (EntityLoadById(id) != 0) {
            delete spline;
            break;
        }
        ApiEntitySetDatabaseDefaults(spline, CurrentDatabaseWrapper());
        if (EntityImpl* entity = EntityImplOf(ObjectImpl(spline))) EntityHeaderFromRecord(entity);
        if (ApiStateTest(spline) != 0) {
            delete spline;
            continue;
        }
        ObjectId made = kNullObjectId;
        // The polyline is the reader's current object: released, so the space opens for the spline.
        IgnoreResult(CurrentObjectRelease());
        if (SolidSpaceAppend(spline, &made) == 0) {
            if (made != kNullObjectId) EntityRedraw(made);
            if (SourceEntitySetting() != 0) SourceEntityWriteBack(id);
            UndoRecordMark(kSplineStepMark);
        }
    }
    if (rejected >= 1) Print(12, "Only spline-fit polylines can be converted.\n");
    if (rejected == 1) {
        if (ids.size() == 1)
            Print(13, "The selected object is not a spline-fit polyline.\n");
        else
            Print(14, "One object is not a spline-fit polyline.\n");
    } else if (rejected > 1) {
        Print(15, "%s objects are not spline-fit polylines.\n", {std::to_string(rejected)});
    }
}

// The point loop: 0 when it stopped, kInputCancel on a cancel.
int PointLoop() {
    for (;;) {
        if (g.tolerancePending) {
            const std::string current = std::to_string(g_fitTolerance);
            const double before = g_fitTolerance;
            Request(kInputNoNegative, 6, "Fit tolerance <%s>", nullptr);
            g.request.prompt = PromptTextFormat(Text(6, "Fit tolerance"), current.c_str());
            InputLastPointSet(ToUcs(FitAt(Count() - 1)));
            const int got = Count() < 2 ? ToleranceDrag(nullptr) : DragInput(0, &ToleranceDrag, nullptr, nullptr, 0);
            g.tolerancePending = 0;
            if (got == kInputCancel) {
                g_fitTolerance = before;
                IgnoreResult(Rebuild());
                return 0;
            }
            continue;
        }
        Request(kSplineNextPointFlags, 8, "Enter point or [Close/Fit tolerance/eXit/Undo]",
                Text(7, "Close Fit eXit Undo"));
        const Point3 lastBefore = FitAt(Count() - 1);
        g.dragPoint = 0;
        const int got = DragInput(0, &PointDrag, nullptr, &SplineImage, 0);
        if (got == kInputOk) {
            g.lastAccepted = FitAt(Count() - 1);
            g.dragPoint = 0;
            continue;
        }
        if (g.dragPoint) {
            // A dragged point that was not accepted leaves the list again.
            g.fit.RemoveAt(Count() - 1);
            g.dragPoint = 0;
            IgnoreResult(Rebuild());
        }
        if (got == kInputEmpty || got == kInputCancel) {
            if (got == kInputEmpty && !g.closed && !Point3Near(lastBefore, g.lastAccepted, kSplineCommandPointTolerance))
                g.fit.RemoveAt(Count() - 1);
            return got == kInputCancel ? kInputCancel : 0;
        }
        switch (got) {
            case kSplineKeyClose:
                if (Count() > 2) {
                    g.closed = 1;
                    IgnoreResult(Rebuild());
                    return 0;
                }
                break;
            case kSplineKeyFitTolerance:
                g.tolerancePending = 1;
                break;
            case kSplineKeyExit:
                return 0;
            case kSplineKeyUndo:
                if (Count() > 1) {
                    g.fit.RemoveAt(Count() - 1);
                    g.lastAccepted = FitAt(Count() - 1);
                    IgnoreResult(Rebuild());
                }
                break;
            default:
                break;
        }
    }
}

void DrawSpline() {
    Reset();
    Point3 first;
    const int start = InputGetPoint(Request(kSplineFirstPointFlags, 2, "Enter first point or [Object]",
                                            Text(1, "Object")),
                                    &first);
    if (start == 1) {
        ConvertPolylines();
        return;
    }
    if (start != kInputOk) return;
    g.fit.Append(ToWorld(first));
    g.lastAccepted = FitAt(0);
    Point3 second;
    for (;;) {
        InputLastPointSet(first);
        const int got = InputGetPointFromLast(Request(kSplineSecondPointFlags, 5, "Enter point", nullptr), &second);
        if (got != kInputOk) return;
        if (!Point3Near(ToWorld(second), FitAt(0), kSplineCommandPointTolerance)) break;
    }
    g.fit.Append(ToWorld(second));
    g.lastAccepted = FitAt(1);
    g.spline = ApiSplineFromFitData(g.fit, kSplineCommandOrder, g_fitTolerance);
    if (!g.spline) return;
    ApiEntitySetDatabaseDefaults(g.spline, CurrentDatabaseWrapper());
    if (ApiStateTest(g.spline) != 0) {
        DropSpline();
        return;
    }
    SplineMakeCurrent();
    if (PointLoop() == kInputCancel || Count() < 2) {
        DropSpline();
        return;
    }
    // Start tangent, then (open splines) end tangent; Enter keeps the default.
    Vector3 t;
    int got = ReadTangent(0, g.closed ? 10 : 9, g.closed ? "Enter tangent" : "Enter start tangent", &t);
    if (got == kInputCancel) {
        DropSpline();
        return;
    }
    if (got == kInputOk || got == kTangentFromObject) {
        g.startTangent = t;
        g.startDefault = 0;
    } else if (got == kTangentObjectNone) {
        g.startDefault = 1;
    }
    if (!g.closed) {
        got = ReadTangent(Count() - 1, 11, "Enter end tangent", &t);
        if (got == kInputCancel || got == kTangentObjectFailed) {
            DropSpline();
            return;
        }
        if (got == kInputOk || got == kTangentFromObject) {
            g.endTangent = t;
            g.endDefault = 0;
        } else if (got == kTangentObjectNone) {
            g.endDefault = 1;
        }
    } else if (!g.startDefault) {
        g.endTangent = g.startTangent;
        g.endDefault = 0;
    }
    if (Rebuild() != 0) {
        DropSpline();
        return;
    }
    IgnoreResult(AppendSpline());
}

}  // namespace

int SplineEndTangents(const Point3Array& points, Vector3* startOut, Vector3* endOut, int which, int closed) {
    const std::int32_t n = points.Count();
    if (n < 2) return kModelFailed;
    auto p = [&](std::int32_t i) { return points.Get(i); };
    auto unitUnlessShort = [](Vector3 v) { return Vector3Length(v) < GeomTolerance ? v : Vector3Normalize(v); };
    auto parallel = [&]() {
        Vector3 a = p(1) - p(0), b = p(2) - p(1);
        if (Vector3Length(a) < GeomTolerance || Vector3Length(b) < GeomTolerance) return true;
        return Vector3Length(Vector3Cross(Vector3Normalize(a), Vector3Normalize(b))) <= kSplineCommandParallelTolerance;
    };
    if (which == kSplineTangentStart || which == kSplineTangentBoth) {
        if (n <= 2) {
            *startOut = unitUnlessShort(p(1) - p(0));
        } else if (n >= 4) {
            const Point3 q[4] = {p(0), p(1), p(2), p(3)};
            if (KernelTangentFromFourPoints(q, startOut) != kModelOk) return kModelFailed;
        } else if (parallel()) {
            *startOut = p(1) - p(0);
        } else {
            const Point3 q[3] = {p(0), p(1), p(2)};
            if (KernelTangentFromThreePoints(q, startOut) != kModelOk) return kModelFailed;
        }
    }
    if (closed) {
        *endOut = *startOut;
        return kModelOk;
    }
    if (which == kSplineTangentEnd || which == kSplineTangentBoth) {
        if (n <= 2) {
            *endOut = p(1) - p(0);
        } else if (n >= 4) {
            const Point3 q[4] = {p(n - 1), p(n - 2), p(n - 3), p(n - 4)};
            Vector3 back;
            if (KernelTangentFromFourPoints(q, &back) != kModelOk) return kModelFailed;
            *endOut = back * -1.0;
        } else if (parallel()) {
            *endOut = unitUnlessShort(p(2) - p(1));
        } else {
            const Point3 q[3] = {p(2), p(1), p(0)};
            Vector3 back;
            if (KernelTangentFromThreePoints(q, &back) != kModelOk) return kModelFailed;
            *endOut = back * -1.0;
        }
    }
    return kModelOk;
}

int SplineCommandActive() {
    return g.active;
}

void SplineCommand() {
    UndoRecordMark(kSplineGroupMark);
    DrawSpline();
    DropSpline();
    g.fit.Clear();
    g.active = 0;
}

}  // namespace drafter
