// LENGTHEN (curve_length.h).
#include "commands/modify/curve_length.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "commands/common/entity_prep.h"
#include "commands/modify/break_command.h"
#include "commands/modify/extend_polyline.h"
#include "commands/session/area_command.h"
#include "database/api/api_curve.h"
#include "database/core/api_object.h"
#include "database/core/object_open.h"
#include "database/tables/header_vars.h"
#include "display/entity_draw.h"
#include "display/entity_redraw.h"
#include "display/polyline_walk.h"
#include "display/viewport.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/undo_log.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/small_array.h"
#include "foundation/unit_format.h"
#include "geometry/plane_helpers.h"
#include "geometry/scalar_math.h"
#include "geometry/tolerance.h"
#include "geometry/view_services.h"
#include "input/drag_input.h"
#include "input/object_select.h"
#include "input/point_input.h"
#include "input/value_readers.h"

namespace drafter {

namespace {

// Shared by the whole command: the mode and measure kind, the stored defaults, the measures of the
// entity in hand and the end to move. The check functions fill currentLength and currentSpan, and
// the change functions read them afterwards, so a change must follow the check of the same entity.
CurveLengthState g_state;
// The drag callbacks receive only a block pointer, which they ignore, so everything they need is
// put here before DragInput starts: the cursor, the fixed geometry and, for an ellipse, the open
// object.
CurveDragState g_drag;

const char* Text(int item) {
    return MsgTextOr(kCurveLengthGroup, item, "");
}

void Say(int item) {
    MessagePrint(Text(item));
}

std::string DistanceText(double value) {
    char text[kFormatRealBufferSize];
    FormatReal(kRealKindDistance, text, &value, kFormatRealDefaultWidth);
    return text;
}

// Angles in the drawing's angle units, as an included angle (no base angle, no compass).
std::string AngleText(double value) {
    char text[kFormatRealBufferSize];
    FormatReal(kRealKindAngleDelta, text, &value, kFormatRealDefaultWidth);
    return text;
}

// The drawing's last measured length (the header real AREA also sets), written without an undo record.
void LastMeasuredLengthSet(double value) {
    if (HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy) copy->reals[kHeaderPosLastPerimeter] = value;
}

// Gives 0 both for a null object and for one without a class descriptor. InRecordGroup and
// IsArcObject therefore test for the missing descriptor themselves, because there it counts as a
// match.
int IsKind(const ApiObject* object, const ClassDescriptor* wanted) {
    const ClassDescriptor* have = object ? object->ClassDesc() : nullptr;
    return have && IsKindOf(have, wanted);
}

// The record group: the classes the current-entity record handles (or an object without a descriptor).
bool InRecordGroup(const ApiObject* object) {
    if (!object->ClassDesc()) return true;
    // Circles belong here although their length cannot be changed: they can still be measured
    // through the record, and CurveCheckByRecord refuses them later with a message.
    for (const ClassDescriptor* desc : {ApiLineClassDesc(), ApiArcClassDesc(), ApiCircleClassDesc(),
                                        ApiPolyline2dClassDesc(), ApiPolyline3dClassDesc()})
        if (IsKind(object, desc)) return true;
    return false;
}

bool IsArcObject(const ApiObject* object) {
    return !object->ClassDesc() || IsKind(object, ApiArcClassDesc());
}

bool IsEllipse(const ApiObject* object) {
    return IsKind(object, ApiEllipseClassDesc()) != 0;
}
bool IsSpline(const ApiObject* object) {
    return IsKind(object, ApiSplineClassDesc()) != 0;
}

Vector3 NormalOfRecord(const LegacyEntityRecord& r) {
    Vector3 n(r.Normal[0], r.Normal[1], r.Normal[2]);
    // A record whose normal has no length is taken to lie in the world xy plane, so the transforms
    // built from the normal have a direction to work with.
    if (Vector3Length(n) <= 0.0) n = Vector3(0.0, 0.0, 1.0);
    return n;
}

Point3 Apply(const Transform34& t, const Point3& p, int isPoint) {
    Point3 out;
    TransformPoint(&out, &p, &t, isPoint);
    return out;
}

// A world direction in display coordinates (the linear part of the viewing transform; without a viewport the
// user coordinate system's axes).
Vector3 DisplayDirection(const Vector3& v) {
    if (CurrentViewport) {
        const Point3 in(v.x, v.y, v.z);
        const Point3 out = Apply(CurrentViewport->geometry.viewTransform, in, 0);
        return Vector3(out.x, out.y, out.z);
    }
    Point3 origin, tip;
    const Point3 zero, end(v.x, v.y, v.z);
    PointWorldToUcsPlane(&zero, &origin);
    PointWorldToUcsPlane(&end, &tip);
    // Taking the difference of two converted points cancels the origin of the user coordinate
    // system and leaves a pure direction.
    return tip - origin;
}

// The viewing direction: the current viewport's, else the user coordinate system's z axis in world.
Vector3 ViewDirectionNow() {
    if (CurrentViewport) return CurrentViewport->viewDirection();
    Point3 origin, tip;
    const Point3 zero, up(0.0, 0.0, 1.0);
    PointUcsPlaneToWorld(&zero, &origin);
    PointUcsPlaneToWorld(&up, &tip);
    return tip - origin;
}

// The moving end becomes the last point and the rubber band's base.
void RubberBandBaseSet(const Point3& world) {
    Point3 ucs;
    PointWorldToUcsPlane(&world, &ucs);
    InputLastPointSet(ucs);
    PointInputStateGet().rubberBandBase = ucs;
}

// The value stored for the mode and measure kind.
double& StoredDefault() {
    // Hands out a reference, so that LengthDefaultStore writes and LengthValueAsk reads through
    // the same choice. Mode and kind must be set before the call; scale has a single value
    // whatever the kind, and the last branch serves the total.
    switch (g_state.mode) {
        case kLengthModeIncrement:
            return g_state.kind == kLengthKindAngle ? g_state.incrementAngle : g_state.incrementLength;
        case kLengthModeScale:
            return g_state.scaleValue;
        default:
            return g_state.kind == kLengthKindAngle ? g_state.totalAngle : g_state.totalLength;
    }
}

InputRequest Request(std::uint32_t flags, const char* keywords, int item, const std::string& current) {
    InputRequest r{};
    r.flags = flags | kInputCallerPrompt;
    r.keywords = keywords;
    r.prompt = PromptTextFormat(Text(item), current.c_str());
    return r;
}

std::string NumberText(double value) {
    // Six significant digits without trailing zeros: 150.0 is shown as 150 and 1.50 as 1.5.
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// An angle read at prompt item with the stored angle as default.
int AskAngle(int item, double stored, double* value) {
    InputRequest r = Request(kLengthFlagsAngle, nullptr, item, AngleText(stored));
    return InputGetAngleChecked(&r, value);
}

// The polyline record of the loaded header: flags, normal and elevation (for its plane coordinates).
struct PolylineFrame {
    std::int16_t flags = 0;
    double normal[3] = {0.0, 0.0, 1.0};
    double elevation = 0.0;
    bool threeD() const { return (flags & kLengthPolyline3D) != 0; }
};
// Copies the header's values out of the record, so they stay usable after the vertices are read
// and after the current object is released.
PolylineFrame FrameOfRecord() {
    PolylineFrame f;
    const LegacyEntityRecord& r = EntityRecord();
    f.flags = r.PolylineFlags;
    const Vector3 n = NormalOfRecord(r);
    f.normal[0] = n.x;
    f.normal[1] = n.y;
    f.normal[2] = n.z;
    f.elevation = r.Elevation;
    return f;
}
Point3 VertexToWorld(const PolylineFrame& f, const Point3& p) {
    // The vertices of a 3D polyline are already world points. Those of a 2D polyline lie in its
    // own plane, and the header's elevation replaces whatever z the vertex carries.
    if (f.threeD()) return p;
    return BreakPlaneToWorld(Point3(p.x, p.y, f.elevation), f.normal);
}

// Refusal of a target for the measure kind: too small or negative.
int TargetRefused(double target) {
    // A target of zero, or nearer to zero than the tolerance, is refused like a negative one:
    // shortening a line of 10 by 10 or by 12 both end here.
    if (std::fabs(target) < kLengthTolerance || target < 0.0) {
        Say(g_state.kind == kLengthKindAngle ? kLengthMsgInvalidAngle : kLengthMsgInvalidLength);
        return 1;
    }
    return 0;
}

double CurrentMeasure(int kind) {
    // The angle kind compares spans: the included angle of an arc or the parameter range of an
    // ellipse. Every other kind compares lengths.
    return kind == kLengthKindAngle ? g_state.currentSpan : g_state.currentLength;
}

// The measures and the target of modes 1 to 3 after the type checks → 1 go on, 0 refused or nothing to do.
int TargetAfterMeasure(double value, double* target) {
    // An impossible target is refused with a message, while a target equal to the present measure,
    // such as an increment of 0, stops silently because there is nothing to do.
    if (!LengthTargetCompute(value, target)) return 0;
    if (TargetRefused(*target)) return 0;
    if (std::fabs(*target - CurrentMeasure(g_state.kind)) < kLengthTolerance) return 0;
    return 1;
}

// Writes the record back and draws it; the pictures recorded for picking hold the old shape and go.
void RecordWriteBack() {
    // The commit comes first, so that the picture drawn at the end and the database agree on the
    // new shape.
    IgnoreResult(CurrentObjectCommit());
    EntityDisplayIndexClear(CurrentEntityId());
    IgnoreResult(DrawCurrentEntity());
}

// An object entity changed through its public object drawn again as it now is.
void ObjectRedrawn(ObjectId entity) {
    EntityErase(entity);
    EntityDisplayIndexClear(entity);
    EntityRedraw(entity);
}

// ---- Drag helpers

// An arc's end points in world.
void ArcEnds(const LegacyEntityRecord& r, const Transform34& toWorld, Point3* start, Point3* end) {
    // The centre and angles are in the arc's own plane at the record's elevation, so each end is
    // built there and then carried to world. With centre (1, 1), radius 2 and start angle 0 the
    // start is (3, 1) before the transform.
    const double z = r.Elevation;
    *start = Apply(toWorld,
                   Point3(r.Center.x + r.Radius * std::cos(r.StartAngle),
                          r.Center.y + r.Radius * std::sin(r.StartAngle), z),
                   1);
    *end = Apply(
        toWorld,
        Point3(r.Center.x + r.Radius * std::cos(r.EndAngle), r.Center.y + r.Radius * std::sin(r.EndAngle), z),
        1);
}

// The cursor's line along the view direction meets the curve's plane: the meeting point in object
// coordinates → 1, 0 when the view direction is parallel to the plane.
int CursorInObject(Point3* out) {
    Point3 hit;
    // A direction without length gives no line to intersect, so the drag update leaves the curve
    // as it was.
    if (Vector3Length(g_drag.viewDirection) <= 0.0) return 0;
    if (!PlaneLineIntersection(g_drag.plane, Line3FromPointDir(g_drag.cursor, g_drag.viewDirection), &hit))
        return 0;
    *out = Apply(g_drag.toObject, hit, 1);
    return 1;
}

// The ellipse's new end parameter from the cursor → 1, 0 when the view is parallel to its plane.
int EllipseCursorParam(double* param) {
    Point3 p;
    if (!CursorInObject(&p)) return 0;
    // The polar angle is taken from the major axis first, since an ellipse's parameters are
    // counted from there; DragEllipseParam then turns that angle into a parameter.
    const double t = AngleOfLine2(g_drag.centre.Data(), p.Data()) - g_drag.majorAngle;
    *param = DragEllipseParam(t, g_drag.axisRatio);
    return 1;
}

void EllipseParamsSet(ApiEllipse* ellipse, double start, double end) {
    // The caller holds the ellipse open for read. It is raised to write just for the two settings
    // and lowered again, so the caller's own close still fits.
    if (DbObjectUpgradeOpen(ellipse) != kStatusOk) return;
    IgnoreResult(ApiEllipseSetStartParam(ellipse, start));
    IgnoreResult(ApiEllipseSetEndParam(ellipse, end));
    IgnoreResult(DbObjectDowngradeOpen(ellipse));
}

}  // namespace

CurveLengthState& CurveLengthStateGet() {
    return g_state;
}

CurveDragState& CurveDragStateGet() {
    return g_drag;
}

// ---- Measuring
// ------------------------------------------------------------------------------------------------

int CurveMeasureByRecord(ObjectId entity, double* length, double* span) {
    // A load that succeeds is matched by the release at the end, also for a type that cannot be
    // measured. The vertices of a polyline are walked before that release.
    if (EntityLoadById(entity) != 0) {
        Say(kLengthMsgCannotMeasure);
        return 0;
    }
    const LegacyEntityRecord& r = EntityRecord();
    int measured = 1;
    switch (r.TypeCode) {
        case kTypeCodeLine:
            *length = std::sqrt(DistanceSquared3(r.P1.Data(), r.P2.Data()));
            *span = *length;
            break;
        case kTypeCodeCircle:
            *length = r.Radius * kLengthFullTurn;
            // A circle has no span to report and leaves *span as the caller set it, which is why
            // the callers give it a value beforehand.
            break;
        // The difference is wrapped because an arc may cross the zero direction: from 350 to 10
        // degrees it is -340, which wraps to a span of 20. The length is the span in radians times
        // the radius.
        case kTypeCodeArc:
            *span = NormalizeAngle(r.EndAngle - r.StartAngle);
            *length = *span * r.Radius;
            break;
        case kTypeCodePolyline: {
            // The total length with the reader's vertex-mode word at 0, put back afterwards.
            const std::int16_t mode = VertexWalkNesting;
            VertexWalkNesting = 0;
            *length = PolylineLength(0);
            VertexWalkNesting = mode;
            *span = *length;
            break;
        }
        default:
            Say(kLengthMsgCannotMeasure);
            measured = 0;
            break;
    }
    IgnoreResult(CurrentObjectRelease());
    return measured;
}

// Measures ellipses and splines through the public curve calls. The results are written only when
// all three calls succeed, and the length at the end parameter serves as the whole length. The
// span is a plain parameter range, which is why CurveCheckByParams accepts angles for ellipses but
// not for splines.
int CurveMeasureByParams(const ApiObject* object, double* length, double* span) {
    if (!IsEllipse(object) && !IsSpline(object)) {
        Say(kLengthMsgCannotMeasure);
        return 0;
    }
    const auto* curve = static_cast<const ApiCurve*>(object);
    double s = 0.0, e = 0.0, l = 0.0;
    if (ApiCurveGetStartParam(curve, &s) != 0 || ApiCurveGetEndParam(curve, &e) != 0 ||
        ApiCurveLengthAtParam(curve, e, &l) != 0) {
        Say(kLengthMsgCannotMeasure);
        return 0;
    }
    *length = l;
    *span = e - s;
    return 1;
}

// ---- Values and targets
// --------------------------------------------------------------------------------------

int LengthValueAsk(double* value) {
    // Each request starts as a length; only the angle keyword switches the kind. A scale therefore
    // works on the length, for an arc too.
    g_state.kind = kLengthKindLength;
    double got = 0.0;
    int result = kInputCancel;
    switch (g_state.mode) {
        case kLengthModeIncrement: {
            InputRequest r = Request(kLengthFlagsIncrement, Text(kLengthMsgAngleKeyword),
                                     kLengthMsgIncrementPrompt, DistanceText(g_state.incrementLength));
            int how = 0;
            result = InputGetDistanceEx(&r, &how, &got, nullptr, nullptr, nullptr, nullptr);
            // Two points give no sign: a stored negative increment makes the distance a shortening.
            if (result == kInputOk && how == kDistanceTwoPoints && g_state.incrementLength < 0.0)
                got = -std::fabs(got);
            // Result 1 is the single keyword of the request, the one for an angle. The kind
            // changes before the angle is asked for, so that the value is later stored in the
            // angle's slot and not in the length's.
            if (result == 1) {
                g_state.kind = kLengthKindAngle;
                result = AskAngle(kLengthMsgIncrementAnglePrompt, g_state.incrementAngle, &got);
            }
            break;
        }
        case kLengthModeScale: {
            InputRequest r =
                Request(kLengthFlagsScale, nullptr, kLengthMsgScalePrompt, NumberText(g_state.scaleValue));
            result = InputGetReal(&r, &got);
            break;
        }
        case kLengthModeTotal: {
            InputRequest r = Request(kLengthFlagsTotal, Text(kLengthMsgAngleKeyword), kLengthMsgTotalPrompt,
                                     DistanceText(g_state.totalLength));
            result = InputGetDistance(&r, &got);
            if (result == 1) {
                g_state.kind = kLengthKindAngle;
                // A typed total angle must lie strictly between zero and a full turn, and the
                // question repeats until it does. An empty answer or a cancel leaves the loop at
                // once; with the empty answer the stored angle is used.
                for (;;) {
                    result = AskAngle(kLengthMsgTotalAnglePrompt, g_state.totalAngle, &got);
                    if (result != kInputOk) break;
                    if (got > 0.0 && got < kLengthFullTurn) break;
                    Say(kLengthMsgTotalAngleRange);
                }
            }
            break;
        }
        default:
            break;
    }
    // A value that was entered becomes the default of the next request, and an empty answer takes
    // the stored one. Any other result gives 0 and is passed on, and CurveLengthCommand ends with
    // it.
    if (result == kInputOk) {
        LengthDefaultStore(got);
        *value = got;
        return kInputOk;
    }
    if (result == kInputEmpty) {
        *value = StoredDefault();
        return kInputEmpty;
    }
    *value = 0.0;
    return result;
}

// Turns the entered value into the wanted measure. For a length of 10, an increment of 3 gives 13
// and one of -3 gives 7, while a total of 7 gives 7 whatever the old length. Drag mode has no
// target and returns 0.
int LengthTargetCompute(double value, double* target) {
    const double m = CurrentMeasure(g_state.kind);
    switch (g_state.mode) {
        case kLengthModeIncrement:
            *target = value + m;
            return 1;
        case kLengthModeScale:
            *target = value * m * kLengthScaleConstant;
            return 1;
        case kLengthModeTotal:
            *target = value;
            return 1;
        default:
            return 0;
    }
}

void LengthDefaultStore(double value) {
    // The slot depends on the current mode and kind, so both must already be those of the value
    // being stored.
    StoredDefault() = value;
}

// ---- Choosing the end
// ---------------------------------------------------------------------------------------

Point3 CurveLengthDisplayPoint(const Point3& world) {
    Point3 out;
    if (!CurrentViewport) {
        PointWorldToUcsPlane(&world, &out);
        return out;
    }
    // The point goes through the viewing transform and then the perspective step. When that step
    // answers 0, the point from the viewing transform is used as it is.
    const Point3 eye = Apply(CurrentViewport->geometry.viewTransform, world, 1);
    if (!ApplyPerspective(&eye, &out)) out = eye;
    return out;
}

// Sets g_state.nearStart, which the trimming, extending and dragging code reads to know which end
// moves. Distances are compared in display coordinates without depth, so the end that looks nearer
// on the screen wins even if the other is nearer in space. With the ends at x = 0 and 10 and the
// pick at 2, 4 is below 64 and the start moves; a tie also goes to the start.
void PickNearerEnd(const Point3& pickWorld, const Point3& startWorld, const Point3& endWorld) {
    const Point3 p = CurveLengthDisplayPoint(pickWorld);
    const Point3 s = CurveLengthDisplayPoint(startWorld);
    const Point3 e = CurveLengthDisplayPoint(endWorld);
    g_state.nearStart = DistanceSquared2(s.Data(), p.Data()) <= DistanceSquared2(e.Data(), p.Data()) ? 1 : 0;
}

// ---- Checks
// ---------------------------------------------------------------------------------------------------

int CurveCheckByParams(ApiObject* object, double value, double* target) {
    // The class test stands first because the closed test casts the object to a curve. The object
    // stays open on every path; closing it is the caller's task.
    if (!IsKind(object, ApiCurveClassDesc()) || ApiCurveIsClosed(static_cast<ApiCurve*>(object)) ||
        (!IsEllipse(object) && !IsSpline(object))) {
        Say(kLengthMsgCannotChange);
        return 0;
    }
    // A spline's end cannot be dragged, and its parameter range is no angle. A scale passes, since
    // its kind is length.
    if (IsSpline(object)) {
        if (g_state.mode == kLengthModeDrag) {
            Say(kLengthMsgDragNotValid);
            return 0;
        }
        if ((g_state.mode == kLengthModeIncrement || g_state.mode == kLengthModeTotal) &&
            g_state.kind == kLengthKindAngle) {
            Say(kLengthMsgAngleNotValid);
            return 0;
        }
    }
    // Dragging needs neither measures nor a target, so *target and the stored measures stay
    // untouched.
    if (g_state.mode == kLengthModeDrag) return 1;
    if (!CurveMeasureByParams(object, &g_state.currentLength, &g_state.currentSpan)) return 0;
    return TargetAfterMeasure(value, target);
}

// The counterpart of CurveCheckByParams for entities handled through the record. The reason for a
// refusal is only noted while the record is loaded and told after the release, so a single release
// serves every type. Measuring then loads the entity again by itself.
int CurveCheckByRecord(ObjectId entity, double value, double* target) {
    if (EntityLoadById(entity) != 0) {
        Say(kLengthMsgCannotChange);
        return 0;
    }
    const LegacyEntityRecord& r = EntityRecord();
    const bool angleMode = (g_state.mode == kLengthModeIncrement || g_state.mode == kLengthModeTotal) &&
                           g_state.kind == kLengthKindAngle;
    int refusal = 0;
    switch (r.TypeCode) {
        case kTypeCodeLine:
            if (angleMode) refusal = kLengthMsgAngleNotValid;
            break;
        case kTypeCodeArc:
            break;
        case kTypeCodePolyline: {
            // A closed polyline has no end to move, and one with a mesh bit set is refused unless
            // it is a 3D polyline. This is tested before the mode, so a closed polyline gets the
            // general refusal even when an angle was given.
            const std::int16_t flags = r.PolylineFlags;
            if ((flags & kLengthPolylineClosed) ||
                ((flags & kLengthPolylineMeshBits) && !(flags & kLengthPolyline3D)))
                refusal = kLengthMsgCannotChange;
            else if (angleMode)
                refusal = kLengthMsgAngleNotValid;
            else if (g_state.mode == kLengthModeDrag)
                refusal = kLengthMsgDragNotValid;
            break;
        }
        default:
            refusal = kLengthMsgCannotChange;
            break;
    }
    IgnoreResult(CurrentObjectRelease());
    if (refusal) {
        Say(refusal);
        return 0;
    }
    // As with the curves measured by parameters, a drag stops here without measuring.
    if (g_state.mode == kLengthModeDrag) return 1;
    if (!CurveMeasureByRecord(entity, &g_state.currentLength, &g_state.currentSpan)) return 0;
    return TargetAfterMeasure(value, target);
}

// ---- Polylines
// -------------------------------------------------------------------------------------------------

int PolylineEnds(Point3* first, Point3* last) {
    // Expects the polyline's header in the current record and takes the frame before reading the
    // vertices. The record stays loaded, so the release is left to the caller, and fewer than two
    // vertices give no ends.
    const PolylineFrame f = FrameOfRecord();
    std::vector<PolylinePieceVertex> v;
    PolylineVerticesRead(&v);
    if (v.size() < 2) return 0;
    *first = VertexToWorld(f, v.front().point);
    *last = VertexToWorld(f, v.back().point);
    return 1;
}

// Walks the segments until their summed length reaches d. With vertices (0, 0), (4, 0), (4, 6) and
// d = 7, the first segment covers 0 to 4 and the second 4 to 10, so the rest of 3 on a length of 6
// gives (4, 3). The result is in the polyline's own coordinates; the caller takes it to world.
int PolylinePointAtDistanceOn(const std::vector<PolylinePieceVertex>& v, bool threeD, double d, double total,
                              Point3* out) {
    if (v.empty() || d < 0.0 || d > total) return 0;
    // A distance of nearly zero is the first vertex itself. Answering here keeps a first segment
    // without length from failing the search.
    if (std::fabs(d) < kLengthTolerance) {
        *out = v.front().point;
        return 1;
    }
    double sum = 0.0;
    for (std::size_t i = 0; i + 1 < v.size(); ++i) {
        const PolylineSegmentRecord s =
            PolylineSegmentRecordOf(v[i].point, v[i + 1].point, v[i].bulge, threeD);
        // Both bounds are inclusive, so a distance that falls exactly on a vertex is found at the
        // end of the earlier segment.
        if (sum <= d && d <= sum + s.length) {
            const double r = d - sum;
            // Straight pieces are interpolated along the chord; bulges count only in 2D. There z
            // is dropped from the direction, so that the length and the step stay in the
            // polyline's plane.
            if (threeD || IsNearZero(v[i].bulge)) {
                Vector3 u = s.b - s.a;
                if (!threeD) u.z = 0.0;
                const double len = Vector3Length(u);
                if (len < kLengthTolerance) return 0;
                *out = s.a + (r / len) * u;
            } else {
                *out = PolylineSegmentPointAt(s, r);
            }
            return 1;
        }
        sum += s.length;
    }
    return 0;
}

// Measures against g_state.currentLength, so the same polyline must have been measured just
// before. It loads and releases the record itself, and its caller must not rely on the record
// afterwards.
int PolylinePointAtDistance(ObjectId polyline, double d, Point3* out) {
    if (EntityLoadById(polyline) != 0 || EntityRecord().TypeCode != kTypeCodePolyline) {
        IgnoreResult(CurrentObjectRelease());
        return 0;
    }
    const PolylineFrame f = FrameOfRecord();
    std::vector<PolylinePieceVertex> v;
    // For a closed polyline, or one with a mesh bit other than the 3D bit, the list stays empty
    // and the test below answers 0.
    if (!(f.flags & kLengthPolylineClosed) && !(f.flags & (kLengthPolylineMeshBits & ~kLengthPolyline3D)))
        PolylineVerticesRead(&v);
    IgnoreResult(CurrentObjectRelease());
    Point3 p;
    if (v.empty() || !PolylinePointAtDistanceOn(v, f.threeD(), d, g_state.currentLength, &p)) return 0;
    *out = VertexToWorld(f, p);
    return 1;
}

// ---- Changes
// ---------------------------------------------------------------------------------------------------

int CurveChangeByRecord(ObjectId entity, const Point3& pick, int kind, double target) {
    // Expects that CurveCheckByRecord has accepted the entity and computed the target, because the
    // polyline branch also needs the measured length. Each branch sets changed only after its work
    // is done, so a break on the way reports no change and the caller drops the undo step.
    if (EntityLoadById(entity) != 0) return 0;
    LegacyEntityRecord& r = EntityRecord();
    int changed = 0;
    switch (r.TypeCode) {
        case kTypeCodeLine: {
            PickNearerEnd(pick, r.P1, r.P2);
            // The moving end is a reference into the record, so assigning it edits the record; the
            // fixed end is a copy.
            Point3& moving = g_state.nearStart ? r.P1 : r.P2;
            const Point3 fixed = g_state.nearStart ? r.P2 : r.P1;
            const Vector3 d = moving - fixed;
            const double len = Vector3Length(d);
            // A line without length has no direction to grow along.
            if (len < GeomTolerance) break;
            // The picture is erased while the record still holds the old ends. Then the vector
            // from the fixed end is rescaled: from (0, 0) to (10, 0) with target 15, the factor
            // 1.5 puts the end at (15, 0).
            CurrentEntityErase();
            moving = fixed + (target / len) * d;
            RecordWriteBack();
            changed = 1;
            break;
        }
        case kTypeCodeArc: {
            Transform34 toWorld;
            const Vector3 n = NormalOfRecord(r);
            TransformFromNormal(&toWorld, &n);
            Point3 start, end;
            ArcEnds(r, toWorld, &start, &end);
            PickNearerEnd(pick, start, end);
            // An angle is the new span itself, and a length becomes one by division by the radius:
            // length 3 on radius 2 spans 1.5 radians.
            const double span = kind == kLengthKindAngle ? target : target / r.Radius;
            // An arc cannot span a full turn or more. The test comes before the erase, so a
            // refusal leaves the picture alone.
            if (span >= kLengthFullTurn) {
                Say(kind == kLengthKindAngle ? kLengthMsgInvalidAngle : kLengthMsgInvalidLength);
                break;
            }
            CurrentEntityErase();
            // The other angle stays where it is and the moving one is counted from it. With the
            // end at 90 degrees and a span of 120, the start becomes -30, wrapped to 330.
            if (g_state.nearStart)
                r.StartAngle = NormalizeAngle(r.EndAngle - span);
            else
                r.EndAngle = NormalizeAngle(r.StartAngle + span);
            RecordWriteBack();
            changed = 1;
            break;
        }
        case kTypeCodePolyline: {
            // The undo entry is made while the header is loaded and before anything is changed.
            UndoRecordEntity(64);
            const PolylineFrame f = FrameOfRecord();
            Point3 first, last;
            if (!PolylineEnds(&first, &last)) break;
            // The polyline helpers below work from the entity's id and load it themselves, so the
            // record is let go first; the frame and both ends are already copies.
            IgnoreResult(CurrentObjectRelease());
            PickNearerEnd(pick, first, last);
            // Lengthening passes on just the difference: from 10 to 13 the chosen end grows by 3.
            if (target > g_state.currentLength) {
                changed = PolylineEndLengthen(entity, g_state.nearStart, target - g_state.currentLength);
                break;
            }
            // Shortening needs the cut as a distance from the first vertex. From length 10 to 7,
            // moving the start cuts at 3 and moving the end cuts at 7.
            const double at = g_state.nearStart ? g_state.currentLength - target : target;
            Point3 p;
            if (!PolylinePointAtDistance(entity, at, &p)) break;
            // Exactly one flag is set: the first when the start moves, the second when the end
            // moves. Both point arguments are the same cut point.
            const int fromStart = g_state.nearStart, toEnd = g_state.nearStart ? 0 : 1;
            ObjectId made = kNullObjectId;
            if (f.threeD()) {
                made = PolylineFindSegment(entity, fromStart, p, toEnd, p);
            } else {
                // The cut point is in world coordinates, but the 2D routine takes x and y in the
                // polyline's plane, so the point is projected back.
                const Point3 local = BreakProjectToPlane(p, f.normal, f.elevation);
                made = PolylineFindSegment2D(entity, fromStart, local.x, local.y, toEnd, local.x, local.y);
            }
            if (made == kNullObjectId) break;
            // The rebuilt polyline takes the picked one's place.
            EntityWriteBackById(entity);
            DrawEntityWithSubentities(made, 1);
            changed = 1;
            break;
        }
        default:
            break;
    }
    IgnoreResult(CurrentObjectRelease());
    return changed;
}

// Cuts amount off the chosen end, in the unit of the kind. The amount must be above zero and below
// the whole measure, so that something remains on both sides of the cut.
int CurveTrimAtParam(ApiCurve* curve, int nearStart, int kind, double amount) {
    if (amount <= 0.0 || amount >= CurrentMeasure(kind)) return 0;
    double s = 0.0, e = 0.0, cut = 0.0;
    if (ApiCurveGetStartParam(curve, &s) != 0 || ApiCurveGetEndParam(curve, &e) != 0) return 0;
    // An angle is a step in parameters from the moving end. A length is first turned into a
    // distance from the start: taking 3 off a length of 10 cuts at 3 when the start moves and at 7
    // when the end moves.
    if (kind == kLengthKindAngle) {
        cut = nearStart ? s + amount : e - amount;
    } else if (ApiCurveParamAtLength(curve, nearStart ? amount : g_state.currentLength - amount, &cut) != 0) {
        return 0;
    }
    DoubleArray params;
    params.Append(cut);
    PtrArray pieces;
    int done = 0;
    if (ApiCurveSplitAtParams(curve, params, &pieces) == 0 && pieces.count >= 2) {
        // The pieces are in order along the curve, so moving the start keeps the second and moving
        // the end keeps the first. The copy below is made only between objects of the same class.
        auto* kept = static_cast<ApiObject*>(pieces.items[nearStart ? 1 : 0]);
        // The curve takes over the kept piece's geometry in place, keeping its id.
        if (kept && kept->ClassDesc() == curve->ClassDesc() && DbObjectUpgradeOpen(curve) == kStatusOk) {
            ObjectImpl(curve)->CopyFrom(kept);
            IgnoreResult(DbObjectDowngradeOpen(curve));
            done = 1;
        }
    }
    // The pieces belong to this function once the split has made them. The kept one goes too,
    // since its geometry has been copied by now.
    for (std::int32_t i = 0; i < pieces.count; ++i) delete static_cast<ApiObject*>(pieces.items[i]);
    return done;
}

int CurveExtendToParam(ApiCurve* curve, int nearStart, int kind, double amount) {
    // A spline passes the earlier check because it can be shortened; only when the target turns
    // out longer is it refused, here.
    if (IsSpline(curve)) {
        Say(kLengthMsgCannotChange);
        return 0;
    }
    if (amount <= 0.0) return 0;
    double s = 0.0, e = 0.0, t = 0.0;
    if (ApiCurveGetStartParam(curve, &s) != 0 || ApiCurveGetEndParam(curve, &e) != 0) return 0;
    if (kind == kLengthKindAngle) {
        // The curve grows outwards, so the new start parameter lies below the old one and the new
        // end parameter above it.
        t = nearStart ? s - amount : e + amount;
    } else {
        // Lengths beyond the curve are asked for from its start: adding 2 to a length of 10 asks
        // for -2 when the start moves and for 12 when the end moves.
        if (ApiCurveParamAtLength(curve, nearStart ? -amount : g_state.currentLength + amount, &t) != 0)
            return 0;
        // An elliptical arc's parameters go round: the new start lies before the start, the new end after the
        // end.
        if (IsEllipse(curve)) {
            // With the start at 1.0, an answer of 6.0 lies on the wrong side; less a full turn it
            // is about -0.28, just before the start.
            if (nearStart && t > s) t -= kLengthFullTurn;
            if (!nearStart && t < e) t += kLengthFullTurn;
        }
    }
    if (DbObjectUpgradeOpen(curve) != kStatusOk) return 0;
    const int result = ApiCurveExtendToParam(curve, t);
    IgnoreResult(DbObjectDowngradeOpen(curve));
    // The curve call answers 0 for success, while the functions here answer 1 for a change made.
    return result == 0 ? 1 : 0;
}

// Picks the end, then trims or extends by the difference from the measured value. The object comes
// in open for read, and the two helpers raise it to write around the change itself.
int CurveChangeByParams(ApiObject* object, const Point3& pick, int kind, double target) {
    if (!IsKind(object, ApiCurveClassDesc()) || target <= 0.0) return 0;
    auto* curve = static_cast<ApiCurve*>(object);
    if (ApiCurveIsClosed(curve)) return 0;
    Point3 start, end;
    if (ApiCurveStartPoint(curve, &start) != 0 || ApiCurveEndPoint(curve, &end) != 0) return 0;
    PickNearerEnd(pick, start, end);
    // A current length of 10 with target 7 gives 3 to trim; target 12 gives -2, passed on as an
    // extension by 2. A difference of 0 reaches the extension and changes nothing.
    const double h = CurrentMeasure(kind) - target;
    if (h > 0.0) return CurveTrimAtParam(curve, g_state.nearStart, kind, h);
    return CurveExtendToParam(curve, g_state.nearStart, kind, -h);
}

// ---- Dragging an end
// -------------------------------------------------------------------------------------------

int DragLineProjection(const Point3& fixed, const Point3& moving, const Point3& cursor, Point3* out) {
    // Finds the point on the line whose picture lies closest to the cursor on the screen. The
    // direction from the fixed end is made one unit long, so that its picture shows how many
    // display units one world unit covers.
    Vector3 u = moving - fixed;
    const double len = Vector3Length(u);
    if (len < GeomTolerance) return 0;
    u = (1.0 / len) * u;
    const Vector3 ud = DisplayDirection(u);
    const Point3 fd = CurveLengthDisplayPoint(fixed);
    const Point3 cd = CurveLengthDisplayPoint(cursor);
    const double flat = std::hypot(ud.x, ud.y);
    // A line seen end-on shrinks to a point on the screen, and the cursor says nothing about its
    // length.
    if (flat < GeomTolerance) return 0;
    const double wx = ud.x / flat, wy = ud.y / flat;
    // s is the signed distance on the screen from the fixed end, and dividing by c turns it into
    // world units. If one unit of the line shows as 0.5, a cursor 3 display units along puts the
    // end 6 units out; a negative s puts it on the other side of the fixed end.
    const double s = (cd.x - fd.x) * wx + (cd.y - fd.y) * wy;
    const double c = std::fabs(wx * ud.x + wy * ud.y);
    if (c == 0.0) return 0;
    *out = fixed + (s / c) * u;
    return 1;
}

// Converts the angle seen from the centre into the ellipse's parameter. A point at parameter p
// lies at (cos p, ratio sin p) in units of the major radius, so the tangent of p is that of t
// divided by the ratio. With ratio 0.5, 45 degrees becomes about 63.4, while 0 and 90 stay as they
// are.
double DragEllipseParam(double t, double ratio) {
    return NormalizeAngle(ArcTangent2(std::sin(t), ratio * std::cos(t)));
}

int DragPointRead(DragPointBlock*) {
    InputRequest r{};
    r.flags = kLengthFlagsDragPoint;
    r.rubberBandKind = kLengthDragRubberBand;
    Point3 p;
    // Any result but a point goes back unchanged, with the cursor left at its last place.
    const int got = InputGetPoint(&r, &p);
    if (got != kInputOk) return got;
    Point3 world;
    PointUcsPlaneToWorld(&p, &world);
    // A point equal to the last one asks the drag to go on without recording anything new. The
    // cursor is unset before each drag, so that the comparison does not start from the place of an
    // earlier one.
    if (PointsEqualTol(world.Data(), g_drag.cursor.Data())) return kDragContinue;
    g_drag.cursor = world;
    return kInputOk;
}

void DragLineEndUpdate(const DragPointBlock*) {
    // Projects onto the line as it was when the drag began, kept in g_drag, and not onto the
    // record it is changing; the direction therefore holds even after the end has crossed the
    // fixed one. Without a projection the end stays at its last place.
    Point3 p;
    if (!DragLineProjection(g_drag.fixedEnd, g_drag.movingEnd, g_drag.cursor, &p)) return;
    (g_state.nearStart ? EntityRecord().P1 : EntityRecord().P2) = p;
}

void DragArcEndUpdate(const DragPointBlock*) {
    Point3 p;
    if (!CursorInObject(&p)) return;
    // Only the angle of the moving end follows the cursor; the centre, radius and other angle
    // stay, so the cursor need not be on the arc.
    const double angle = AngleOfLine2(g_drag.centre.Data(), p.Data());
    (g_state.nearStart ? EntityRecord().StartAngle : EntityRecord().EndAngle) = angle;
}

void DragEllipseEndUpdate(const DragPointBlock*) {
    double t = 0.0;
    // The pointer is set only while DragEllipseEnd runs, and without it the update does nothing.
    // Write access is taken and given back on each update.
    if (!g_drag.ellipse || !EllipseCursorParam(&t)) return;
    if (DbObjectUpgradeOpen(g_drag.ellipse) != kStatusOk) return;
    if (g_state.nearStart)
        IgnoreResult(ApiEllipseSetStartParam(g_drag.ellipse, t));
    else
        IgnoreResult(ApiEllipseSetEndParam(g_drag.ellipse, t));
    IgnoreResult(DbObjectDowngradeOpen(g_drag.ellipse));
}

// Edits the record during the drag and commits it only when the drag ends with a usable point.
// Otherwise the old values go back into the record and are drawn again. The result is that of the
// drag, or kLengthDragOtherType if the entity cannot be loaded or is neither a line nor an arc.
int DragLineOrArcEnd(ObjectId entity, const Point3& pickWorld) {
    if (EntityLoadById(entity) != 0) return kLengthDragOtherType;
    LegacyEntityRecord& r = EntityRecord();
    const EntityTypeCode type = r.TypeCode;
    if (type != kTypeCodeLine && type != kTypeCodeArc) {
        IgnoreResult(CurrentObjectRelease());
        return kLengthDragOtherType;
    }
    // Copies for the way back. All four values are taken whatever the type, so the restoring code
    // need not tell a line from an arc.
    const Point3 p1 = r.P1, p2 = r.P2;
    const double a0 = r.StartAngle, a1 = r.EndAngle;
    g_drag.cursor = PointUnset();
    DragDrawCallback update = &DragLineEndUpdate;
    if (type == kTypeCodeLine) {
        PickNearerEnd(pickWorld, p1, p2);
        g_drag.movingEnd = g_state.nearStart ? p1 : p2;
        g_drag.fixedEnd = g_state.nearStart ? p2 : p1;
        RubberBandBaseSet(g_drag.movingEnd);
    } else {
        update = &DragArcEndUpdate;
        const Vector3 n = NormalOfRecord(r);
        // The centre is in the arc's own coordinates, as the angles are, while the plane is built
        // in world, where the cursor's line is intersected with it. CursorInObject brings the
        // meeting point back to the arc's coordinates.
        g_drag.centre = Point3(r.Center.x, r.Center.y, r.Elevation);
        TransformFromNormal(&g_drag.toWorld, &n);
        TransformToNormal(&g_drag.toObject, &n);
        Point3 start, end;
        ArcEnds(r, g_drag.toWorld, &start, &end);
        g_drag.plane = PlaneFromPointNormal(Apply(g_drag.toWorld, g_drag.centre, 1), n);
        g_drag.viewDirection = ViewDirectionNow();
        PickNearerEnd(pickWorld, start, end);
        RubberBandBaseSet(g_state.nearStart ? start : end);
    }
    CurrentEntityErase();
    int result = DragInput(0, &DragPointRead, nullptr, update, 0);
    if (result == kInputOk) {
        // Applies the last cursor point once more, so that the record matches the accepted point
        // before it is tested and written.
        update(nullptr);
        const bool degenerate = type == kTypeCodeLine
                                    ? PointsEqualTol(r.P1.Data(), r.P2.Data()) != 0
                                    : std::fabs(r.StartAngle - r.EndAngle) < kLengthTolerance;
        if (degenerate) {
            Say(kLengthMsgInvalidLength);
            // A line or arc dragged down to nothing counts as an empty answer: the old shape
            // returns, and the change loop goes on to the next pick instead of ending.
            result = kInputEmpty;
        }
    }
    if (result == kInputOk) {
        RecordWriteBack();
    } else {
        r.P1 = p1;
        r.P2 = p2;
        r.StartAngle = a0;
        r.EndAngle = a1;
        IgnoreResult(DrawCurrentEntity());
    }
    IgnoreResult(CurrentObjectRelease());
    return result;
}

// The ellipse counterpart of DragLineOrArcEnd. It changes the open database object itself, so a
// drag that is not accepted must set the old parameters again. Every early return after a
// successful open closes the object first.
int DragEllipseEnd(ObjectId entity, const Point3& pickWorld) {
    ApiObject* object = nullptr;
    if (ObjectOpen(&object, entity, kOpenForRead, 0) != kStatusOk || !object) return kLengthDragNotOpened;
    if (!IsEllipse(object)) {
        ObjectClose(object);
        return kLengthDragOtherType;
    }
    auto* ellipse = static_cast<ApiEllipse*>(object);
    if (ApiCurveIsClosed(ellipse)) {
        ObjectClose(object);
        return kLengthDragClosed;
    }
    Point3 start, end, centre;
    double s = 0.0, e = 0.0;
    Vector3 normal, major;
    IgnoreResult(ApiCurveStartPoint(ellipse, &start));
    IgnoreResult(ApiCurveEndPoint(ellipse, &end));
    IgnoreResult(ApiCurveGetStartParam(ellipse, &s));
    IgnoreResult(ApiCurveGetEndParam(ellipse, &e));
    ApiEllipseGetCenter(ellipse, &centre);
    ApiEllipseGetNormal(ellipse, &normal);
    ApiEllipseGetMajorAxis(ellipse, &major);
    TransformToNormal(&g_drag.toObject, &normal);
    TransformFromNormal(&g_drag.toWorld, &normal);
    // The centre and the end of the major axis are taken into the ellipse's own coordinates, where
    // the angle between them becomes the zero direction for the cursor's angle.
    g_drag.centre = Apply(g_drag.toObject, centre, 1);
    const Point3 axisEnd = Apply(g_drag.toObject, centre + major, 1);
    g_drag.majorAngle = AngleOfLine2(g_drag.centre.Data(), axisEnd.Data());
    g_drag.axisRatio = ApiEllipseGetRadiusRatio(ellipse);
    g_drag.plane = PlaneFromPointNormal(centre, normal);
    g_drag.viewDirection = ViewDirectionNow();
    g_drag.cursor = PointUnset();
    PickNearerEnd(pickWorld, start, end);
    RubberBandBaseSet(g_state.nearStart ? start : end);
    // The callback reaches the ellipse through this pointer. It is cleared below only after the
    // last update, which still needs it, and before the object is closed.
    g_drag.ellipse = ellipse;
    g_drag.dragging = 1;
    const int result = DragInput(0, &DragPointRead, nullptr, &DragEllipseEndUpdate, 0);
    g_drag.dragging = 0;
    if (result == kInputOk)
        DragEllipseEndUpdate(nullptr);
    else
        EllipseParamsSet(ellipse, s, e);
    g_drag.ellipse = nullptr;
    ObjectClose(object);
    // Redrawn after an abandoned drag too, since the picture may show a position in between.
    ObjectRedrawn(entity);
    return result;
}

// ---- The command
// -----------------------------------------------------------------------------------------------

namespace {

// One entity picked at the prompt with the keywords, resolved: 1 with the entity and its world pick point;
// 0 with *answer telling a keyword (> 0), an empty answer (-1) or a cancel (-4). A resolution that leaves
// more picked entities waiting skips the next prompt.
int PickOne(int promptItem, int keywordItem, bool* pending, ObjectId* entity, Point3* pickWorld,
            int* answer) {
    for (;;) {
        if (!*pending) {
            // Answer 0 means that no entity was picked. A cancel is looked at before a keyword,
            // and when there is neither, the answer counts as empty.
            const int kind =
                PickEntityCore(PromptTextFormat(Text(promptItem), nullptr), nullptr, 1, Text(keywordItem), 0);
            if (kind == 0) {
                const PickAnswer& a = PickAnswerGet();
                *answer = a.cancelled ? kInputCancel : a.keyword > 0 ? a.keyword : kInputEmpty;
                return 0;
            }
        }
        PickRecord pick{};
        // When the resolution reports more entities waiting, the query is kept and the next call
        // resolves again without a prompt; otherwise it is released at once.
        const int found =
            ResolvePickDefault(&pick, kResolveNoNesting | kResolveFillPoint | kResolveKeepQuery);
        *pending = found == kLengthPickPending;
        if (!*pending) PickQueryRelease();
        // The resolution may leave the entity loaded in the record: let it go, so that it can be opened for
        // write.
        IgnoreResult(CurrentObjectRelease());
        // A pick that resolves to nothing goes round again instead of returning to the caller.
        if (found == 0 || pick.entity == kNullObjectId) continue;
        *entity = pick.entity;
        // The pick point is given in the user coordinate system, while the ends it is compared
        // with are world points.
        PointUcsPlaneToWorld(&pick.point, pickWorld);
        return 1;
    }
}

void ReleasePending(bool pending) {
    if (pending) PickQueryRelease();
}

// Measures one picked entity and reports it.
void MeasurePicked(ObjectId entity) {
    ApiObject* object = nullptr;
    if (ObjectOpen(&object, entity, kOpenForRead, 0) != kStatusOk || !object) return;
    // Settled while the object is open, because in the record group it is closed before the
    // measuring starts.
    const bool arc = IsArcObject(object);
    double length = 0.0, span = 0.0;
    int measured = 0;
    if (InRecordGroup(object)) {
        // The record loads the entity by its id, so the object opened here is closed first. The
        // other branch measures the open object and closes it afterwards.
        ObjectClose(object);
        measured = CurveMeasureByRecord(entity, &length, &span);
    } else {
        measured = CurveMeasureByParams(object, &length, &span);
        ObjectClose(object);
    }
    if (!measured) return;
    char line[256];
    if (arc)
        std::snprintf(line, sizeof line, Text(kLengthMsgReportAngle), DistanceText(length).c_str(),
                      AngleText(span).c_str());
    else
        std::snprintf(line, sizeof line, Text(kLengthMsgReport), DistanceText(length).c_str());
    MessagePrint(line);
    LastMeasuredLengthSet(length);
}

}  // namespace

int CurveLengthChangeLoop(double value) {
    bool pending = false;
    for (;;) {
        ObjectId entity = kNullObjectId;
        Point3 pick;
        int answer = 0;
        if (!PickOne(kLengthMsgChangePrompt, kLengthMsgUndoKeyword, &pending, &entity, &pick, &answer)) {
            // Keyword 1 is the undo; an empty answer ends the command normally. No query is
            // waiting here, because PickOne reads an answer only when none is pending.
            if (answer != 1) return answer == kInputCancel ? kInputCancel : kInputOk;
            // Undo: the last change rolled back to the mark before it.
            IgnoreResult(UndoCheckEnabled(0));
            continue;
        }
        ApiObject* object = nullptr;
        if (ObjectOpen(&object, entity, kOpenForRead, 0) != kStatusOk || !object) continue;
        double target = 0.0;
        int changed = 0;
        int dragged = kInputOk;  // a drag's input result
        const bool drag = g_state.mode == kLengthModeDrag;
        if (InRecordGroup(object)) {
            ObjectClose(object);
            if (!CurveCheckByRecord(entity, value, &target)) continue;
            // The mark is set after the check and before the change, so a refused entity leaves
            // none and each change made can be undone by itself.
            UndoRecordMark(kUndoMarkNested);
            if (drag) {
                dragged = DragLineOrArcEnd(entity, pick);
                // Drag results other than a point, such as that for a closed ellipse, count as no
                // change; of these only a cancel ends the loop.
                changed = dragged == kInputOk;
            } else {
                changed = CurveChangeByRecord(entity, pick, g_state.kind, target);
            }
        } else {
            if (!CurveCheckByParams(object, value, &target)) {
                ObjectClose(object);
                continue;
            }
            UndoRecordMark(kUndoMarkNested);
            if (drag) {
                // DragEllipseEnd opens the entity for itself, so the reference held here is given
                // up first.
                ObjectClose(object);
                dragged = DragEllipseEnd(entity, pick);
                changed = dragged == kInputOk;
            } else {
                changed = CurveChangeByParams(object, pick, g_state.kind, target);
                ObjectClose(object);
                // Drawn only after the object is closed.
                if (changed) ObjectRedrawn(entity);
            }
        }
        // A change that did not happen leaves no step: whatever it recorded goes with its mark.
        if (!changed) IgnoreResult(UndoCheckEnabled(1));
        // A cancelled drag ends the command.
        if (dragged == kInputCancel) {
            // Entities still waiting from the last pick will not be resolved any more, so their
            // query is released before leaving.
            ReleasePending(pending);
            return kInputCancel;
        }
    }
}

// Measures picked entities until a mode keyword comes, then asks for that mode's value and hands
// over to the change loop, whose result ends the command. Measuring does not resume after that.
int CurveLengthCommand() {
    UndoRecordMark(kUndoMarkModule);
    bool pending = false;
    for (;;) {
        ObjectId entity = kNullObjectId;
        Point3 pick;
        int answer = 0;
        if (PickOne(kLengthMsgMeasurePrompt, kLengthMsgModeKeywords, &pending, &entity, &pick, &answer)) {
            MeasurePicked(entity);
            continue;
        }
        // The keyword numbers are the mode numbers. Anything outside their range ends the command:
        // an empty answer as a normal end, a cancel with its own code.
        if (answer < kLengthModeIncrement || answer > kLengthModeDrag)
            return answer == kInputEmpty ? kInputOk : answer;
        // The mode is set before the value is asked for, since it selects the prompt, the kind of
        // input and the stored default.
        g_state.mode = answer;
        double value = 0.0;
        if (answer == kLengthModeDrag) {
            Say(kLengthMsgDragChosen);
        } else {
            const int got = LengthValueAsk(&value);
            // An empty answer is accepted because the value then holds the stored default; any
            // other result ends the command before an entity is changed.
            if (got != kInputOk && got != kInputEmpty) return got;
        }
        return CurveLengthChangeLoop(value);
    }
}

}  // namespace drafter
