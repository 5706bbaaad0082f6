// MIRROR, MOVE, COPY, ROTATE and SCALE (transform_commands.h).
#include "commands/modify/transform_commands.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "commands/common/entity_prep.h"
#include "commands/modify/copy_context.h"
#include "commands/modify/prompt_pick_edit.h"
#include "display/fonts/text_draw.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/object_entity_ops.h"
#include "editing/selection_set.h"
#include "entities/geometry_helpers.h"
#include "entities/text.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "geometry/scalar_math.h"
#include "geometry/view_services.h"
#include "input/drag_input.h"
#include "input/keywords.h"
#include "input/line_input.h"
#include "input/object_select.h"
#include "input/point_input.h"
#include "input/request_channel.h"
#include "input/value_readers.h"

namespace drafter {

namespace {

constexpr double kHalfTurn = 3.141592653589793;
// Polyline header flags whose vertices are in world coordinates (3-D polyline, mesh, polyface) and the
// vertex flags of such vertices; the vertex flag of a defined tangent.
constexpr std::int16_t kWorldPolylineFlags = 0x08 | 0x10 | 0x40;
constexpr std::int16_t kWorldVertexFlags = 0x20 | 0x40;
constexpr std::int16_t kVertexTangentDefined = 0x02;

struct MirrorState {
    MirrorTransformRecord record{};
    bool ready = false;
    // The polyline header's coordinate systems, for its vertices: the old object system to the new one.
    Transform34 polylinePlane{};
    bool polylineWorld = false;
    int built = kMirrorBuilt;  // the last build's result of the drag
};
MirrorState g_mirror;

InputRequest g_request{};
// The drag callbacks' data.
struct DragState {
    Point3 base{};       // user coordinates
    Point3 point{};      // the answer (user coordinates)
    double value = 0.0;  // an angle or a factor
    int kind = 0;        // 0 point, 1 angle, 2 distance
};
DragState g_drag;
// The reference values, kept between commands.
double g_referenceAngle = kRotateReferenceDefault;
double g_referenceLength = kScaleReferenceDefault;

const char* Text(int group, int item, const char* fallback) {
    return MsgTextOr(group, item, fallback);
}

InputRequest* Request(unsigned flags, const char* keywords, const char* prompt,
                      const char* defaultText = nullptr) {
    g_request = InputRequest{};
    g_request.flags = flags | kInputCallerPrompt | (keywords ? kInputKeywords : 0u);
    if (!keywords) g_request.flags &= ~kInputKeywords;
    g_request.keywords = keywords;
    g_request.prompt = PromptTextFormat(prompt, defaultText);
    return &g_request;
}

MirrorTransformRecord& Record() {
    if (!g_mirror.ready) {
        TransformSetIdentity(&g_mirror.record.transform);
        g_mirror.record.angle = kMirrorAngleUnset;
        g_mirror.ready = true;
    }
    return g_mirror.record;
}

Transform34 UserToWorld() {
    Transform34 t;
    ComposeTransforms(&t, &UcsTransforms()->userToWorld[0], &UcsTransforms()->userToWorld[1]);
    return t;
}
Transform34 WorldToUser() {
    Transform34 t;
    ComposeTransforms(&t, &UcsTransforms()->worldToUser[0], &UcsTransforms()->worldToUser[1]);
    return t;
}

Vector3 Linear(const Transform34& t, const Vector3& v) {
    Point3 in(v.x, v.y, v.z), out;
    TransformPointSparse(&out, &in, &t, 0);
    return Vector3(out.x, out.y, out.z);
}

Vector3 Unit(const Vector3& v) {
    const double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return l > 0.0 ? Vector3(v.x / l, v.y / l, v.z / l) : Vector3(0.0, 0.0, 1.0);
}

// The mirror carried into an entity's object system: out of the old normal's system, mirrored, into the
// new normal's (the mirrored normal). normal is replaced by the new one.
Transform34 PlaneMirror(double normal[3]) {
    const Transform34& m = Record().transform;
    const Vector3 oldNormal(normal[0], normal[1], normal[2]);
    const Vector3 newNormal = Unit(Linear(m, oldNormal));
    Transform34 out, in, t;
    TransformFromNormal(&out, &oldNormal);
    TransformToNormal(&in, &newNormal);
    ComposeTransforms(&t, &out, &m);
    ComposeTransforms(&t, &t, &in);
    normal[0] = newNormal.x;
    normal[1] = newNormal.y;
    normal[2] = newNormal.z;
    return t;
}

void MapPoint(const Transform34& t, Point3* p) {
    TransformPointSparse(p, p, &t, 1);
}

// A point of the object system with its z the elevation.
void MapPlanePoint(const Transform34& t, Point3* p, double* elevation) {
    Point3 q(p->x, p->y, *elevation);
    TransformPointSparse(&q, &q, &t, 1);
    *p = Point3(q.x, q.y, q.z);
    *elevation = q.z;
}

// The direction angle a (in the x-y plane of the transform's source) after the transform.
double MapAngle(const Transform34& t, double a) {
    const Vector3 d = Linear(t, Vector3(std::cos(a), std::sin(a), 0.0));
    return NormalizeAngle(std::atan2(d.y, d.x));
}

// The width of a text's box (oblique 0 for the measure): the text's unit box scaled by its height and
// width factor; without a font, one height per character.
double TextBoxWidth(const LegacyEntityRecord& r) {
    const char* text = r.TextString ? r.TextString : "";
    const int length = static_cast<int>(std::strlen(text));
    if (length == 0) return 0.0;
    TextCurrentStyle* style = TextStyleCurrent();
    const TextCurrentStyle saved = *style;
    style->styleIndex = r.TextStyleIndex;
    style->widthFactor = 1.0;
    style->oblique = 0.0;
    style->flags = 0;
    Point3 corners[4];
    const int measured = TextBoxCorners(text, corners, length, 0);
    *style = saved;
    const double factor = r.WidthFactor != 0.0 ? std::fabs(r.WidthFactor) : 1.0;
    double unit = measured == 0 ? corners[1].x - corners[0].x : 0.0;
    if (!(unit > 0.0)) unit = length;
    return unit * r.TextHeight * factor;
}

// A text or attribute: the points mirrored, the text readable or mirrored by the mirror-text setting.
void MirrorText(LegacyEntityRecord& r) {
    const Transform34 t = PlaneMirror(r.Normal);
    const double mirrored = MapAngle(t, r.Rotation);  // the mirrored baseline direction
    if (EntityMirrorTextOn()) {
        // Mirrored glyphs: the backward flag toggles and the baseline keeps its mirrored direction.
        MapPlanePoint(t, &r.TextPoint, &r.Elevation);
        double z = r.Elevation;
        MapPlanePoint(t, &r.AlignPoint, &z);
        r.Rotation = NormalizeAngle(mirrored + kHalfTurn);
        r.TextGenFlags = static_cast<std::int16_t>(r.TextGenFlags ^ kTextMirroredX);
        return;
    }
    // Readable: the new text covers the mirrored box and reads left to right along one of its long
    // sides, the one closer to the old reading direction.
    const double w = TextBoxWidth(r);
    const double h = r.TextHeight;
    const Point3 p = r.TextPoint;
    const Vector3 d(std::cos(r.Rotation), std::sin(r.Rotation), 0.0);
    const Vector3 u(-d.y, d.x, 0.0);
    auto boxOf = [&](const Point3& q) {
        const double dx = q.x - p.x, dy = q.y - p.y;
        return std::pair<double, double>(dx * d.x + dy * d.y, dx * u.x + dy * u.y);
    };
    const auto align = boxOf(r.AlignPoint);
    Point3 start = p;
    double elevation = r.Elevation;
    MapPlanePoint(t, &start, &elevation);
    const Vector3 m(std::cos(mirrored), std::sin(mirrored), 0.0);
    // Candidate A: reads back along the mirrored baseline from its far end; candidate B: reads along it,
    // one height across.
    const double rotationA = NormalizeAngle(mirrored + kHalfTurn);
    const double rotationB = mirrored;
    const bool takeA = std::cos(rotationA - r.Rotation) > std::cos(rotationB - r.Rotation) + 1e-12;
    Point3 origin;
    double rotation;
    if (takeA) {
        origin = Point3(start.x + w * m.x, start.y + w * m.y, start.z);
        rotation = rotationA;
    } else {
        origin = Point3(start.x + h * m.y, start.y - h * m.x, start.z);
        rotation = rotationB;
    }
    const Vector3 nd(std::cos(rotation), std::sin(rotation), 0.0);
    const Vector3 nu(-nd.y, nd.x, 0.0);
    r.TextPoint = origin;
    r.Elevation = elevation;
    r.AlignPoint = Point3(origin.x + align.first * nd.x + align.second * nu.x,
                          origin.y + align.first * nd.y + align.second * nu.y, origin.z);
    r.Rotation = rotation;
}

// The entity the object layer transforms itself (an object entity; a dimension): the mirror widened to
// four by four through the class's TransformBy.
void MirrorThroughClass() {
    if (!EntityRecord().CurrentObject) return;
    IgnoreResult(CurrentObjectOpenWrite());
    IgnoreResult(CurrentObjectTransformBy(CopyMatrixOf(Record().transform)));
    CurrentObjectCloseWrite();
    CurrentObjectDecode();
}

struct TypeName {
    EntityTypeCode type;
    const char* name;
};
constexpr TypeName kTypeNames[] = {
    {kTypeCodeBlockBegin, "block header"},
    {kTypeCodeBlockEnd, "block end"},
    {kTypeCodeSpecial, "special record"},
};

const char* NameOfType(EntityTypeCode type) {
    for (const TypeName& row : kTypeNames)
        if (row.type == type) return row.name;
    return "unknown object";
}

// ---- Drag callbacks ----

int PointDrag(DragPointBlock* block) {
    InputLastPointSet(g_drag.base);
    Point3 p;
    const int got = InputGetPoint(&g_request, &p);
    if (got != kInputOk) return got;
    g_drag.point = p;
    if (block) block->current = p;
    return 0;
}

int MirrorDrag(DragPointBlock* block) {
    const int got = PointDrag(block);
    if (got != kInputOk) return got;
    g_mirror.built = MirrorTransformBuild(g_mirror.record.first, g_drag.point);
    return 0;
}

int AngleDrag(DragPointBlock*) {
    InputLastPointSet(g_drag.base);
    // The angle reader takes a base point as a request for a second point: a typed angle must stay one.
    g_request.flags &= ~kInputBasePoint;
    double a = 0.0;
    const int got = InputGetAngleRaw(&g_request, &a);
    if (got == kInputOk) g_drag.value = a;
    return got;
}

int FactorDrag(DragPointBlock*) {
    InputLastPointSet(g_drag.base);
    double f = 0.0;
    const int got = InputGetDistance(&g_request, &f);
    if (got == kInputOk) g_drag.value = f;
    return got;
}

Point3 ToWorld(const Point3& p) {
    Point3 w;
    PointUcsPlaneToWorld(&p, &w);
    return w;
}

// The user z axis in world coordinates.
Vector3 UserNormal() {
    return Unit(Linear(UserToWorld(), Vector3(0.0, 0.0, 1.0)));
}

Vector3 Turned(const Vector3& v, const Vector3& n, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    const double dot = n.x * v.x + n.y * v.y + n.z * v.z;
    const Vector3 cross(n.y * v.z - n.z * v.y, n.z * v.x - n.x * v.z, n.x * v.y - n.y * v.x);
    return Vector3(v.x * c + cross.x * s + n.x * dot * (1 - c), v.y * c + cross.y * s + n.y * dot * (1 - c),
                   v.z * c + cross.z * s + n.z * dot * (1 - c));
}

// Applies the open context to the set in the mode and closes it; the event (0: none) first.
void ApplyContext(SelectionSet* set, int mode, int event) {
    const Transform34& t = CopyContextTransform();
    const Transform34 world = t;
    if (event != 0) EditorEventNotify(event, &world);
    SelectionApply(set, mode & kCopyModeCopy ? &CopyContextStep : &CopyContextTransformInPlace, mode);
    CopyContextEnd();
}

// The selection of a command (mode 1) → the set, or null when nothing was selected.
SelectionSet* Select() {
    if (SelectObjects(1, nullptr) <= 0) return nullptr;
    SelectionSet* set = SelectionPreviousSet();
    return set && SelSetCount(set) > 0 ? set : nullptr;
}

int Cancelled() {
    PreviousSelectionUnhighlight(1);
    return kInputCancel;
}

// The base point of rotate and scale → 0 with it, or the input's result.
int AskBase(Point3* base) {
    int option = 0;
    for (;;) {
        const int got = InputGetPoint(
            Request(option, nullptr, Text(kTransformGroup, kTransformMsgCopyBaseMultiple, "Base point")),
            base);
        if (got == kDragNoInput) {
            option |= kTransformDragOption;
            continue;
        }
        return got;
    }
}

// Rotate (scale 0) or scale (1): the state machine of both.
int RotateScale(int scale) {
    SelectionSet* set = Select();
    if (!set) return 0;
    Point3 base;
    int got = AskBase(&base);
    if (got == kInputCancel) return Cancelled();
    if (got != kInputOk) return got;
    g_drag.base = base;
    const char* keyword = Text(kTransformGroup, kTransformMsgReference, "Reference");
    double reference = scale ? g_referenceLength : g_referenceAngle;
    double value = 0.0;
    int option = 0;
    int state = 1;
    bool usedReference = false;
    while (state != 4) {
        if (state == 1 || state == 3) {
            const bool first = state == 1;
            if (scale)
                Request(first ? kScaleFactorFlags : kScaleNewFlags, first ? keyword : nullptr,
                        Text(kTransformGroup, first ? kTransformMsgFactor : kTransformMsgNewLength,
                             first ? "Scale factor" : "New length"));
            else
                Request(first ? kRotateAngleFlags : kRotateNewFlags, first ? keyword : nullptr,
                        Text(kTransformGroup, first ? kTransformMsgAngle : kTransformMsgNewAngle,
                             first ? "Rotation angle" : "New angle"));
            got = DragInputFlagged(option, scale ? &FactorDrag : &AngleDrag, set, nullptr, 0);
            if (got == kDragNoInput) {
                option |= kTransformDragOption;
                continue;
            }
            if (got == kInputCancel) return Cancelled();
            if (first && got == 1) {
                state = 2;
                continue;
            }
            if (got != kInputOk) return Cancelled();
            value = g_drag.value;
            state = 4;
            continue;
        }
        // State 2: the reference.
        char text[64];
        double answer = reference;
        if (scale) {
            std::snprintf(text, sizeof text, "%g", reference);
            got = InputGetDistance(
                Request(kScaleReferenceFlags, nullptr,
                        Text(kTransformGroup, kTransformMsgRefLength, "Reference length"), text),
                &answer);
        } else {
            std::snprintf(text, sizeof text, "%g", reference * 180.0 / kHalfTurn);
            got = InputGetAngleRaw(
                Request(kRotateReferenceFlags, nullptr,
                        Text(kTransformGroup, kTransformMsgRefAngle, "Reference angle"), text),
                &answer);
        }
        if (got == kInputCancel) return Cancelled();
        if (got == kInputEmpty)
            answer = reference;
        else if (got != kInputOk)
            continue;
        reference = answer;
        usedReference = true;
        state = 3;
    }
    if (scale) {
        if (usedReference) {
            g_referenceLength = reference;
            value = reference != 0.0 ? value / reference : 1.0;
        }
        const Point3 at = ToWorld(base);
        CopyContextBegin(&at, &at, &value, nullptr);
        ApplyContext(set, kCopyModeScale, kEditorEventScale);
    } else {
        if (usedReference) {
            g_referenceAngle = reference;
            value -= reference;  // the rotation is the new angle less the reference
        }
        const Point3 at = ToWorld(base);
        const Vector3 n = UserNormal();
        const Vector3 axes[2] = {Turned(Vector3(1.0, 0.0, 0.0), n, value),
                                 Turned(Vector3(0.0, 1.0, 0.0), n, value)};
        CopyContextBegin(&at, &at, nullptr, axes);
        ApplyContext(set, kCopyModeReplace, kEditorEventRotate);
    }
    return 0;
}

}  // namespace

// ---- The mirror transform ----

int MirrorTransformBuild(const Point3& a, const Point3& b) {
    MirrorTransformRecord& rec = Record();
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double l = dx * dx + dy * dy;
    if (l == 0.0) {
        TransformSetIdentity(&rec.transform);
        rec.angle = kMirrorAngleUnset;
        return kMirrorCoincide;
    }
    const double angle = NormalizeAngle(2.0 * std::atan2(dy, dx));
    if (angle == rec.angle) {
        rec.angle = angle;
        return kMirrorUnchanged;
    }
    rec.angle = angle;
    Transform34 t;
    TransformSetIdentity(&t);
    t.m[0][0] = 1.0 - 2.0 * dy * dy / l;
    t.m[0][1] = 2.0 * dx * dy / l;
    t.m[1][0] = 2.0 * dx * dy / l;
    t.m[1][1] = 1.0 - 2.0 * dx * dx / l;
    UpdateTransformMask(&t);
    // The line through b stays where it is.
    const Point3 fixed(b.x, b.y, 0.0);
    Point3 moved;
    TransformPointSparse(&moved, &fixed, &t, 0);
    t.m[0][3] = b.x - moved.x;
    t.m[1][3] = b.y - moved.y;
    UpdateTransformMask(&t);
    // In world coordinates: out of the user system, mirrored, back into it.
    const Transform34 toUser = WorldToUser();
    const Transform34 toWorld = UserToWorld();
    Transform34 w;
    ComposeTransforms(&w, &toUser, &t);
    ComposeTransforms(&w, &w, &toWorld);
    rec.transform = w;
    return kMirrorBuilt;
}

const MirrorTransformRecord& MirrorTransformGet() {
    return Record();
}

// ---- The entity step ----
//
// | type | treatment |
// | 1, 2, 21, 22 | every point (world) |
// | 3, 9, 11 | the points in the entity's plane |
// | 4 shape | position; rotation the mirrored direction turned half a turn; width factor negated |
// | 7, 15, 16 | MirrorText |
// | 8 arc | centre; the mirrored start and end angles swapped |
// | 14 block reference | position; rotation as the shape's; x scale and column spacing negated |
// | 17 | nothing |
// | 19 polyline header | normal and elevation; its vertices' systems kept for them |
// | 20 vertex | world vertices: the point; others: location and tangent in the new system, bulge negated,
// |             tangent 0 unless defined |
// | 23, 26 | the class's own transform |
// | 24 viewport | centre |
int MirrorEntity() {
    LegacyEntityRecord& r = EntityRecord();
    const Transform34& m = Record().transform;
    switch (r.TypeCode) {
        case kTypeCodeLine:
        case kTypeCodeOldLine:
        case kTypeCodePoint:
        case kTypeCodeFace: {
            for (Point3* p : {&r.P1, &r.P2, &r.P3, &r.P4}) MapPoint(m, p);
            const Vector3 n = Unit(Linear(m, Vector3(r.Normal[0], r.Normal[1], r.Normal[2])));
            r.Normal[0] = n.x, r.Normal[1] = n.y, r.Normal[2] = n.z;
            break;
        }
        case kTypeCodeCircle: {
            const Transform34 t = PlaneMirror(r.Normal);
            MapPlanePoint(t, &r.Center, &r.Elevation);
            break;
        }
        case kTypeCodeTrace:
        case kTypeCodeSolid: {
            const Transform34 t = PlaneMirror(r.Normal);
            const double elevation = r.Elevation;
            for (Point3* p : {&r.P1, &r.P2, &r.P3, &r.P4}) {
                r.Elevation = elevation;
                MapPlanePoint(t, p, &r.Elevation);
            }
            break;
        }
        case kTypeCodeShape: {
            const Transform34 t = PlaneMirror(r.Normal);
            MapPlanePoint(t, &r.TextPoint, &r.Elevation);
            r.Rotation = NormalizeAngle(MapAngle(t, r.Rotation) + kHalfTurn);
            r.WidthFactor = -r.WidthFactor;
            break;
        }
        case kTypeCodeText:
        case kTypeCodeAttributeDef:
        case kTypeCodeAttribute:
            MirrorText(r);
            break;
        case kTypeCodeArc: {
            const Transform34 t = PlaneMirror(r.Normal);
            MapPlanePoint(t, &r.Center, &r.Elevation);
            const double start = MapAngle(t, r.EndAngle);
            const double end = MapAngle(t, r.StartAngle);
            r.StartAngle = start;
            r.EndAngle = end;
            break;
        }
        case kTypeCodeBlockRef: {
            const Transform34 t = PlaneMirror(r.Normal);
            MapPlanePoint(t, &r.P1, &r.Elevation);
            r.InsertRotation = NormalizeAngle(MapAngle(t, r.InsertRotation) + kHalfTurn);
            r.Scale[0] = -r.Scale[0];
            r.SpanWidth = -r.SpanWidth;
            break;
        }
        case kTypeCodeSeqEnd:
            break;
        case kTypeCodePolyline: {
            g_mirror.polylineWorld = (r.PolylineFlags & kWorldPolylineFlags) != 0;
            if (g_mirror.polylineWorld) {
                g_mirror.polylinePlane = m;
                break;
            }
            g_mirror.polylinePlane = PlaneMirror(r.Normal);
            Point3 origin(0.0, 0.0, 0.0);
            MapPlanePoint(g_mirror.polylinePlane, &origin, &r.Elevation);
            break;
        }
        case kTypeCodeVertex: {
            if (g_mirror.polylineWorld || (r.VertexFlags & kWorldVertexFlags)) {
                MapPoint(m, &r.P2);
                break;
            }
            double elevation = r.P2.z;
            MapPlanePoint(g_mirror.polylinePlane, &r.P2, &elevation);
            r.TangentDirection = (r.VertexFlags & kVertexTangentDefined)
                                     ? MapAngle(g_mirror.polylinePlane, r.TangentDirection)
                                     : 0.0;
            r.Bulge = -r.Bulge;
            break;
        }
        case kTypeCodeDimension:
        case kTypeCodeObjectEntity:
            MirrorThroughClass();
            break;
        case kTypeCodeViewport:
            MapPoint(m, &r.Center);
            break;
        default: {
            char text[160];
            std::snprintf(text, sizeof text,
                          Text(kMirrorGroup, kMirrorMsgCannot, "An object of type %s cannot be mirrored.\n"),
                          NameOfType(r.TypeCode));
            MessagePrint(text);
            break;
        }
    }
    return kMirrorEntityGoOn;
}

int MirrorEntityStep() {
    const EntityTypeCode type = EntityRecord().TypeCode;
    if (type <= 0) return kWalkStepWritten;
    IgnoreResult(MirrorEntity());
    if (type == kTypeCodeDimension || type == kTypeCodeObjectEntity || type == kTypeCodeSeqEnd)
        return kWalkStepWritten;
    IgnoreResult(CurrentEntityCommit());
    return kWalkStepWritten;
}

// ---- The commands ----

int MirrorCommand() {
    SelectionSet* set = Select();
    if (!set) return 0;
    int option = 0;
    Point3 first;
    int got = kDragNoInput;
    while (got == kDragNoInput) {
        got = InputGetPoint(Request(kMirrorFirstFlags | option, nullptr,
                                    Text(kMirrorGroup, kMirrorMsgFirst, "First point of mirror line")),
                            &first);
        if (got == kDragNoInput) option |= kTransformDragOption;
    }
    if (got != kInputOk) return Cancelled();
    // A fresh line: the first call with both points equal resets the transform.
    g_mirror.record.first = first;
    IgnoreResult(MirrorTransformBuild(first, first));
    g_mirror.record.first = first;
    g_drag.base = first;
    Request(kInputBasePoint | kInputRubberBand, nullptr,
            Text(kMirrorGroup, kMirrorMsgSecond, "Second point"));
    g_mirror.built = kMirrorBuilt;
    got = DragInputFlagged(option, &MirrorDrag, set, nullptr, 0);
    if (got == 0 && g_mirror.built == kMirrorCoincide) {
        InputPrintMessage(Text(kMirrorGroup, kMirrorMsgCoincide, "The two points coincide.\n"), 0);
    } else if (got != 0) {
        return Cancelled();
    }
    const int yes = AskYesNo(Text(kMirrorGroup, kMirrorMsgDelete, "Delete source objects?"), 0);
    if (InputWasCancelled()) return Cancelled();
    const Transform34 world = Record().transform;
    EditorEventNotify(kEditorEventMirror, &world);
    SelectionApply(set, &MirrorEntityStep, yes ? kCopyModeReplace : kCopyModeKeep);
    return 0;
}

int MoveCopyCommand(int moveFlag, const Point3* given) {
    SelectionSet* set = Select();
    if (!set) return 0;
    const char* keywords = moveFlag ? nullptr : Text(kTransformGroup, kTransformMsgMultiple, "Multiple");
    unsigned flags = moveFlag ? kMoveDragFlags : kCopyDragFlags;
    int option = 0;
    int multiple = 0;
    Point3 base;
    if (given) {
        base = *given;
        option |= kTransformDragOption;
    } else {
        for (;;) {
            const int item = moveFlag ? kTransformMsgMoveBase
                                      : (multiple ? kTransformMsgCopyBaseMultiple : kTransformMsgCopyBase);
            const char* fallback =
                moveFlag ? "Base point or displacement"
                         : (multiple ? "Base point" : "Base point or displacement or [Multiple]");
            const int got = InputGetPoint(
                Request(flags, multiple ? nullptr : keywords, Text(kTransformGroup, item, fallback)), &base);
            if (got == kInputCancel) return Cancelled();
            if (got == kDragNoInput) {
                option |= kTransformDragOption;
                continue;
            }
            if (got == 1 && !moveFlag && !multiple) {
                multiple = 1;
                flags &= ~kInputKeywords;
                continue;
            }
            if (got != kInputOk) return Cancelled();
            break;
        }
    }
    g_drag.base = base;
    for (;;) {
        Request((flags & ~kInputKeywords) | kInputBasePoint | kInputRubberBand | kInputAllowEmpty, nullptr,
                Text(kTransformGroup, kTransformMsgSecond, "Second point of displacement"));
        const int got = DragInput(option, &PointDrag, set, nullptr, 0);
        Point3 to;
        if (got == kInputOk) {
            to = g_drag.point;
        } else if (got == kInputEmpty && !multiple) {
            // An empty reply: the base point is the displacement itself.
            to = Point3(base.x * 2.0, base.y * 2.0, base.z * 2.0);
        } else {
            if (got == kInputCancel && !multiple) return Cancelled();
            break;
        }
        const Point3 from = ToWorld(base);
        const Point3 at = ToWorld(to);
        CopyContextBegin(&from, &at, nullptr, nullptr);
        ApplyContext(set, moveFlag ? kCopyModeMove : kCopyModeCopy, 0);
        if (!multiple) break;
    }
    return 0;
}

int RotateCommand() {
    return RotateScale(0);
}

int ScaleCommand() {
    return RotateScale(1);
}

}  // namespace drafter
