// The ellipse, ring and polygon commands, and the curve fit of new polylines.
#include "commands/draw/ellipse_ring_polygon.h"

#include <cmath>
#include <string>
#include <vector>

#include "commands/common/entity_prep.h"
#include "database/tables/header_vars.h"
#include "display/entity_redraw.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/settings_copy.h"
#include "editing/undo_log.h"
#include "foundation/fatal.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/unit_format.h"
#include "geometry/plane_helpers.h"
#include "geometry/scalar_math.h"
#include "geometry/tolerance.h"
#include "geometry/transform34.h"
#include "geometry/view_services.h"
#include "input/drag_input.h"
#include "input/input_services.h"
#include "input/point_input.h"
#include "input/value_readers.h"
#include "commands/draw/polyline_commands.h"

namespace drafter {

namespace {

// Working values shared by the prompts, the drag callbacks and the final build. The polygon
// command reuses the ellipse's fields: axisAngle holds half the angle between vertices and
// firstHalfAxis a radius factor, so a value left there by one command means nothing to the next.
ErpModuleState g_module;
// Answers remembered between commands, plus the fit and drag state. SettingRecord registers this
// whole object as one undo region, so a field that undo should restore has to be recorded through
// it before it is written.
ErpSettings g_settings;
// There is one request for all the prompts here. IsoCircleSizeInput, RingDrag and PolygonDrag read
// it directly, so Request must be called with the right prompt before any of them runs.
InputRequest g_request{};  // the module's own request
// While no hook is set, EllipseEntityCreateCall answers -1 and only the polyline form of the
// ellipse can be drawn.
EllipseEntityCreateFn g_ellipseCreate = nullptr;

// The record-relative positions of the isometric planes' major axes (left, top, right).
constexpr double kIsoMajorAngles[3] = {2.0 * kErpEighthTurn * 4.0 / 3.0, 0.0, 2.0 * kErpEighthTurn * 2.0 / 3.0};

const char* Text(int item, const char* fallback) {
    return MsgTextOr(kErpGroup, item, fallback);
}

std::string RealText(double value) {
    char text[kFormatRealBufferSize];
    FormatReal(0, text, &value, kFormatRealDefaultWidth);
    return text;
}

// Sets the module's request: flags, keywords (null: none) and the prompt with its default.
InputRequest* Request(std::uint32_t flags, const char* keywords, const char* prompt, const char* defaultText = nullptr) {
    // Starting from an empty request keeps the flags and keywords of the previous prompt from
    // leaking into this one. The keyword flag is added only when a list is given. The returned
    // pointer is to the shared request, so the next call overwrites it.
    g_request = InputRequest{};
    g_request.flags = flags | kInputCallerPrompt | (keywords ? kInputKeywords : 0u);
    g_request.keywords = keywords;
    g_request.prompt = PromptTextFormat(prompt, defaultText);
    return &g_request;
}

// Works in plan only; the z values of both points are ignored.
double Angle2(const Point3& from, const Point3& to) {
    const double a[2] = {from.x, from.y};
    const double b[2] = {to.x, to.y};
    return AngleOfLine2(a, b);
}

// The result keeps the z of the centre, so points built from a centre at the elevation stay at
// that elevation.
Point3 Polar(const Point3& centre, double angle, double distance) {
    return Point3(centre.x + distance * std::cos(angle), centre.y + distance * std::sin(angle), centre.z);
}

// The remembered values are one undoable region; each is recorded before it changes.
void SettingRecord(const void* value, int size) {
    std::uint16_t region = 0, offset = 0;
    // The region is registered on first use, when the address of the settings cannot yet be
    // encoded. The record that follows depends on that registration.
    if (!UndoAddressEncode(&g_settings, sizeof g_settings, &region, &offset))
        UndoRegionRegister(&g_settings, sizeof g_settings);
    UndoRecordChange(0, value, size, 0, "ellipse, ring and polygon settings");
}

int LinetypeGenerationOn() {
    // Without a legacy header copy the generation counts as off.
    const HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
    return copy && copy->values[kHeaderPosPolylineLinetypeGen] != 0 ? 1 : 0;
}

ObjectId ReaderId() {
    return EntityReaderCurrent(&GlobalEntityReader());
}

// The plane coordinates of the UCS normal of a point of the UCS, and the rotation of the UCS x axis there.
Point3 UcsToPlane(const Point3& ucs) {
    Point3 plane;
    // Transforms a point, so the origin shift of the UCS applies as well as its rotation. A pure
    // direction needs UcsRotationInPlane instead.
    TransformPoint(&plane, &ucs, &UcsTransforms()->userToWorld[0], 1);
    return plane;
}
double UcsRotationInPlane() {
    const Transform34& t = UcsTransforms()->userToWorld[0];
    // The first column of the matrix is the image of the UCS x axis, and its angle is the amount a
    // UCS direction turns on the way to the plane.
    return ArcTangent2(t.m[1][0], t.m[0][0]);
}

double DefaultElevation() {
    return InputSpaceSettings()->elevation;
}

void LastPointAt(const Point3& p) {
    // The z of the point is replaced by the current elevation, so the next distance or angle is
    // measured from a base on the drawing level.
    InputLastPointSet(Point3(p.x, p.y, DefaultElevation()));
}

// The direction of the world X axis measured in the UCS.
double BaseAngle() {
    const Vector3 worldX(1.0, 0.0, 0.0);
    Vector3 inUcs;
    VectorWorldToUcs(&worldX, &inUcs);
    return NormalizeAngle(ArcTangent2(inUcs.y, inUcs.x));
}

// The snap settings of the current viewport; without one (a console session before any viewport) those
// of the drawing's active viewport record.
int SnapIsometric() {
    return (CurrentViewport ? CurrentViewport->snapStyle : LegacyViewSettingsGet()->snapStyle) != 0 ? 1 : 0;
}
double SnapAngle() {
    return CurrentViewport ? CurrentViewport->snapAngle : LegacyViewSettingsGet()->snapAngle;
}
int IsoPlane() {
    // The value is passed on unchecked; IsoCircleSizeInput does the range test before it indexes
    // its table.
    return CurrentViewport ? CurrentViewport->isoPlane : LegacyViewSettingsGet()->isometricPair;
}

// ---- The common polyline build ---------------------------------------------------------------------------------

struct NewVertex {
    Point3 ucs;  // in the user coordinate system (z: the elevation)
    std::int16_t flags;
    double tangent;  // UCS radians (with kErpVertexTangent)
    // The tangent of a quarter of the arc's sweep to the next vertex: 0 is a straight segment, 1 a
    // half circle, and positive values run counterclockwise.
    double bulge;
    double width;
};

// Header, vertices, sequence end → the header's id (null when the header was refused).
ObjectId PolylineBuild(const std::vector<NewVertex>& vertices, double width) {
    // The first vertex sets the elevation of the header, so callers give all their vertices the
    // same z. An empty list falls back to the current elevation.
    const double elevation = vertices.empty() ? DefaultElevation() : vertices.front().ucs.z;
    const double rotation = UcsRotationInPlane();
    EntityNewOfType(kTypeCodePolyline);
    LegacyEntityRecord& h = EntityRecord();
    h.Elevation = UcsToPlane(Point3(0.0, 0.0, elevation)).z;
    h.P2 = Point3(0.0, 0.0, 0.0);
    // Set while the header is appended, to announce the vertices and the sequence end that come
    // after it. It is cleared again on both the refused and the accepted path.
    h.EntitiesFollow = 1;
    // The polylines built here are closed in every case, so callers do not repeat the first point
    // at the end.
    h.PolylineFlags = static_cast<std::int16_t>(kErpPolylineClosed | (LinetypeGenerationOn() ? kErpPolylineLinetypeGen : 0));
    h.MeshCountM = h.MeshCountN = h.SmoothCountM = h.SmoothCountN = 0;
    h.DefaultStartWidth = h.DefaultEndWidth = width;
    if (EntityAppendAndDraw() < 0) {
        EntityRecord().EntitiesFollow = 0;
        return kNullObjectId;
    }
    EntityRecord().EntitiesFollow = 0;
    // Taken right after the header's append, because the vertex appends below use the same reader.
    const ObjectId header = ReaderId();
    for (const NewVertex& v : vertices) {
        EntityNewOfType(kTypeCodeVertex);
        LegacyEntityRecord& r = EntityRecord();
        const Point3 plane = UcsToPlane(v.ucs);
        // The transformed z goes into the elevation and the point itself is stored flat, with a z
        // of 0.
        r.Elevation = plane.z;
        r.P2 = Point3(plane.x, plane.y, 0.0);
        r.VertexFlags = v.flags;
        // Tangents arrive as UCS angles and are stored as plane angles, hence the added rotation.
        // For a vertex without the tangent flag the field is 0 and carries no meaning.
        r.TangentDirection = (v.flags & kErpVertexTangent) ? NormalizeAngle(v.tangent + rotation) : 0.0;
        for (std::int16_t& f : r.FaceVertex) f = 0;
        r.Bulge = v.bulge;
        r.VertexStartWidth = r.VertexEndWidth = width;
        IgnoreResult(EntityAppendAndDraw());
    }
    // The sequence end must follow the last vertex: PolylineFitCurve stops the program when a
    // vertex list does not finish with one.
    EntityNewOfTypeRaw(kTypeCodeSeqEnd);
    IgnoreResult(EntityAppendAndDraw());
    return header;
}

// ---- The fit pass ---------------------------------------------------------------------------------------------

struct FitVertex {
    // Vertices are remembered by id because the fit loads each one again after the reading pass
    // has gone past it.
    ObjectId id;
    Point3 p;  // plane coordinates (x, y)
    std::int16_t flags;
    double tangent;
    double startWidth, endWidth;
};

// The tangent bulge of the arc from a leaving at direction to b: the tangent of half the turn from the
// direction to the chord, taken in (-half turn, half turn].
double TangentBulge(const Point3& a, const Point3& b, double direction) {
    // The turn to the chord is half the sweep of the arc, so half of it again gives the bulge.
    // Leaving (0,0) at angle 0 for (1,1), the chord is at 45 degrees, the sweep is 90 and the
    // bulge is tan 22.5 = 0.414. The remainder keeps the short way round even when the direction
    // is off by full turns.
    double turn = std::remainder(std::atan2(b.y - a.y, b.x - a.x) - direction, FullTurn);
    return std::tan(turn * kErpHalf);
}

// The tangent direction at each vertex: the one stored (flag 2), else that of the circle through the
// vertex and its neighbours; an open polyline's ends mirror their neighbour's tangent about the chord.
std::vector<double> FitTangents(const std::vector<FitVertex>& v, int closed) {
    const int n = static_cast<int>(v.size());
    std::vector<double> t(static_cast<std::size_t>(n), 0.0);
    // Chord angles come from atan2 and are not normalised after being combined. That does no harm,
    // since the tangents are used only through cos, sin and the remainder in TangentBulge.
    auto chord = [&](int i, int j) { return std::atan2(v[j].p.y - v[i].p.y, v[j].p.x - v[i].p.x); };
    for (int i = 0; i < n; ++i) {
        if (v[i].flags & kErpVertexTangent) {
            t[i] = v[i].tangent;
            continue;
        }
        // -1 stands for a missing neighbour, which happens only at the ends of an open polyline; a
        // closed one wraps around.
        const int prev = i > 0 ? i - 1 : (closed ? n - 1 : -1);
        const int next = i < n - 1 ? i + 1 : (closed ? 0 : -1);
        // The last test excludes a closed polyline of two vertices, where both neighbours are the
        // same point and no circle is defined. Its vertices take the chord to the next one.
        if (prev >= 0 && next >= 0 && prev != next) {
            // This is the tangent of the circle through the three points. For (0,0), (1,1), (2,0)
            // the chords are at 45, -45 and 0 degrees, so the tangent at the middle point is 0:
            // level at the top of the circle.
            t[i] = chord(prev, i) + chord(i, next) - chord(prev, next);
        } else if (next >= 0) {
            t[i] = chord(i, next);
        } else if (prev >= 0) {
            t[i] = chord(prev, i);
        }
    }
    // Needs a third vertex, because the end takes its direction from an inner neighbour. In the
    // example (0,0), (1,1), (2,0) the first tangent becomes 2 * 45 - 0 = 90 degrees, again that of
    // the circle. With two vertices both tangents stay on the chord unless stored, which gives a
    // straight line.
    if (!closed && n > 2) {
        if (!(v[0].flags & kErpVertexTangent)) t[0] = 2.0 * chord(0, 1) - t[1];
        if (!(v[n - 1].flags & kErpVertexTangent)) t[n - 1] = 2.0 * chord(n - 2, n - 1) - t[n - 2];
    }
    return t;
}

// Two tangent arcs from a (direction ta) to b (direction tb) meeting at *joint: their bulges.
void Biarc(const Point3& a, double ta, const Point3& b, double tb, Point3* joint, double* bulge1, double* bulge2) {
    // Both arcs are given the same tangent length d. Going d forward from a and d back from b
    // gives q0 and q1, and the arcs meet halfway between them when q0 and q1 are 2d apart. That
    // condition is a quadratic in d, solved below.
    const double vx = b.x - a.x, vy = b.y - a.y;
    const double t0x = std::cos(ta), t0y = std::sin(ta), t1x = std::cos(tb), t1y = std::sin(tb);
    const double vv = vx * vx + vy * vy;
    const double vt = vx * (t0x + t1x) + vy * (t0y + t1y);
    const double c = t0x * t1x + t0y * t1y;
    double d = -1.0;
    // With parallel tangents the quadratic term vanishes and the general formula would divide by
    // zero, so the linear form is used. For a = (0,0), b = (2,2) and both tangents at 0, vv is 8
    // and vt1 is 2, so d = 1, the joint is (1,1) and the bulges are 0.414 and -0.414: an S curve.
    // If b does not lie ahead, d keeps its -1.
    if (1.0 - c < 1e-12) {
        const double vt1 = vx * t1x + vy * t1y;
        if (vt1 > 0.0) d = vv / (4.0 * vt1);
    } else {
        d = (-vt + std::sqrt(vt * vt + 2.0 * (1.0 - c) * vv)) / (2.0 * (1.0 - c));
    }
    // Coincident points, no positive length or a result that is not finite end in two straight
    // halves meeting at the midpoint. The negated comparisons also catch NaN.
    if (!(vv > 0.0) || !(d > 0.0) || !std::isfinite(d)) {
        *joint = Point3((a.x + b.x) * kErpHalf, (a.y + b.y) * kErpHalf, 0.0);
        *bulge1 = *bulge2 = 0.0;
        return;
    }
    const Point3 q0(a.x + d * t0x, a.y + d * t0y, 0.0), q1(b.x - d * t1x, b.y - d * t1y, 0.0);
    *joint = Point3((q0.x + q1.x) * kErpHalf, (q0.y + q1.y) * kErpHalf, 0.0);
    // The line from q0 to q1 is tangent to both arcs at the joint. Measuring the second bulge from
    // it is what makes the curve pass the joint without a corner.
    const double tj = std::atan2(q1.y - q0.y, q1.x - q0.x);
    *bulge1 = TangentBulge(a, *joint, ta);
    *bulge2 = TangentBulge(*joint, b, tj);
}

}  // namespace

ErpModuleState& ErpModule() {
    return g_module;
}
ErpSettings& ErpSettingsGet() {
    return g_settings;
}

void EllipseEntityCreateHookSet(EllipseEntityCreateFn fn) {
    g_ellipseCreate = fn;
}
int EllipseEntityCreateCall(const Point3& centre, const Point3& axisEnd, double otherHalfAxis, double elevation) {
    // The hook's result is handed back unchanged; -1 also stands for a missing hook.
    return g_ellipseCreate ? g_ellipseCreate(centre, axisEnd, otherHalfAxis, elevation) : -1;
}

void PolygonVertices(const Point3& centre, double radius, double startAngle, int n, Point3* out) {
    // The vertices run counterclockwise from startAngle, and out must have room for n points. With
    // n = 4 and a start of 45 degrees they lie at 45, 135, 225 and 315. The first point is not
    // repeated, and n must not be 0.
    const double step = FullTurn / n;
    for (int k = 0; k < n; ++k) out[k] = Polar(centre, startAngle + k * step, radius);
}

int NewPolylineFinish(ObjectId header) {
    // Accepting a null header lets callers pass the result of PolylineBuild straight in and get -1
    // when it was refused.
    if (header == kNullObjectId) return -1;
    EntityRedraw(header);
    // The header is made current and released at once, so that the command does not end with the
    // sequence end or a fitted vertex as the loaded object.
    if (EntityLoadById(header) != 0) return -1;
    IgnoreResult(CurrentObjectRelease());
    return 0;
}

// ---- The fit ---------------------------------------------------------------------------------------------------

void PolylineFitCurve(int mode) {
    LegacyEntityRecord& r = EntityRecord();
    // Works on the header that is current, so callers load it first. Other entity types and 3D
    // polylines are left untouched.
    if (r.TypeCode != kTypeCodePolyline || (r.PolylineFlags & kErpPolyline3d)) return;
    // The id and the closed state are taken now because reading the vertices replaces the contents
    // of the shared record.
    const ObjectId header = ReaderId();
    const int closed = (r.PolylineFlags & kErpPolylineClosed) ? 1 : 0;
    // The fit state is held at 0 during the pass and put back at the end, so a new return added in
    // between would have to restore it too.
    const std::int16_t savedFit = g_settings.fitState;
    g_settings.fitState = 0;

    // The pass reads the vertices to the sequence end; fit vertices of an earlier fit go.
    std::vector<FitVertex> controls;
    std::vector<ObjectId> oldFit;
    while (EntityReadNext() == 0 && EntityRecord().TypeCode == kTypeCodeVertex) {
        const LegacyEntityRecord& v = EntityRecord();
        if (v.VertexFlags & kErpVertexFitExtra) {
            // Only noted here and erased after the loop, so the sequence is not altered while it
            // is being read. Removing them makes a repeated fit start from the control vertices
            // alone.
            oldFit.push_back(ReaderId());
            continue;
        }
        // A spline's frame vertices lie off the curve: the arcs go through its spline vertices.
        if (v.VertexFlags & kErpVertexSplineFrame) continue;
        controls.push_back({ReaderId(), v.P2, v.VertexFlags, v.TangentDirection, v.VertexStartWidth, v.VertexEndWidth});
    }
    // The loop also ends on a read error or a foreign entity. Going on would fit an incomplete
    // vertex list, so the program stops instead.
    if (EntityRecord().TypeCode != kTypeCodeSeqEnd)
        FatalErrorExit("polyline fit: the vertices of a polyline do not end in its sequence end");
    IgnoreResult(CurrentObjectRelease());
    for (ObjectId id : oldFit) {
        if (EntityLoadById(id) != 0) continue;
        CurrentEntityDbErase();
        IgnoreResult(CurrentObjectRelease());
    }

    const int n = static_cast<int>(controls.size());
    if (n >= 2) {
        const std::vector<double> tangents = FitTangents(controls, closed);
        // A closed polyline has one span more, from the last vertex back to the first; the modulo
        // below closes that loop.
        const int spans = closed ? n : n - 1;
        for (int i = 0; i < spans; ++i) {
            const int j = (i + 1) % n;
            Point3 joint;
            double b1 = 0.0, b2 = 0.0;
            Biarc(controls[i].p, tangents[i], controls[j].p, tangents[j], &joint, &b1, &b2);
            if (EntityLoadById(controls[i].id) != 0) continue;
            // The control vertex keeps its place and receives the first arc. It is committed
            // before the insertion, which then uses the same record for the new vertex.
            EntityRecord().Bulge = b1;
            IgnoreResult(CurrentObjectCommit());
            // The fit vertex goes in right after it, with the second arc.
            IgnoreResult(SubEntityInsertPoint());
            LegacyEntityRecord& f = EntityRecord();
            f.P2 = Point3(joint.x, joint.y, 0.0);
            f.Bulge = b2;
            // Mode 1 marks the joint as a fit vertex, which a later fit finds and erases. In any
            // other mode it becomes an ordinary vertex and stays for good, as the ellipse needs.
            f.VertexFlags = mode == 1 ? kErpVertexFitExtra : 0;
            f.TangentDirection = 0.0;
            const double w = (controls[i].startWidth + controls[i].endWidth) * kErpHalf;
            f.VertexStartWidth = w;
            f.VertexEndWidth = controls[i].endWidth;
            IgnoreResult(SubEntityInsert());
            IgnoreResult(CurrentObjectRelease());
        }
    }

    if (EntityLoadById(header) == 0) {
        LegacyEntityRecord& h = EntityRecord();
        // A header marked as spline fit keeps its flags. Otherwise the curve fit flag is set for
        // mode 1 and cleared for the other modes, matching the kind of vertices inserted above.
        if (!(h.PolylineFlags & kErpPolylineSplineFit)) {
            h.PolylineFlags = static_cast<std::int16_t>(h.PolylineFlags & ~(kErpPolylineCurveFit | kErpPolylineSplineFit));
            if (mode == 1) h.PolylineFlags = static_cast<std::int16_t>(h.PolylineFlags | kErpPolylineCurveFit);
            IgnoreResult(CurrentObjectCommit());
        }
    }
    g_settings.fitState = savedFit;
}

// ---- ELLIPSE ---------------------------------------------------------------------------------------------------

std::int16_t IsoCircleSizeInput(int mode) {
    double value = 0.0;
    // Uses the request the caller has prepared. A result other than success is returned as it is,
    // so the caller sees the Diameter keyword as 1, and the axes are left unchanged.
    const int got = InputGetDistance(&g_request, &value);
    if (got != kInputOk) return static_cast<std::int16_t>(got);
    const double radius = mode == 2 ? value * kErpHalf : value;
    const int plane = IsoPlane();
    // The table gives 120, 0 and 60 degrees for the left, top and right planes, added to the snap
    // angle. A plane number outside the table is treated as top.
    g_module.axisAngle = NormalizeAngle(SnapAngle() + kIsoMajorAngles[plane >= 0 && plane < 3 ? plane : 1]);
    // A circle in an isometric plane appears as an ellipse with half axes of r * sqrt(1.5) and r *
    // sqrt(0.5). A radius of 10 gives 12.247 and 7.071.
    g_module.firstHalfAxis = radius * std::sqrt(1.5);
    g_module.otherHalfAxis = radius * std::sqrt(kErpHalf);
    return 0;
}

int EllipseOtherAxisInput() {
    for (;;) {
        // Needs the centre and firstHalfAxis set beforehand: distances are measured from the
        // centre, and the rotation answer scales the first half axis. Returns 1 with otherHalfAxis
        // set, 0 when the input ended otherwise.
        InputLastPointSet(g_module.centre);
        double value = 0.0;
        const int got = InputGetDistance(Request(kInputBasePoint | kInputNoZero | kInputNoNegative, Text(13, "Rotation"),
                                                 Text(12, "Distance to other axis or [Rotation]")),
                                         &value);
        if (got == kInputOk) {
            g_module.otherHalfAxis = value;
            return 1;
        }
        // 1 is the Rotation keyword; an empty answer, a cancel or another result ends the input.
        if (got != 1) return 0;
        double angle = 0.0;
        InputLastPointSet(g_module.centre);
        if (InputGetAngle(Request(0, nullptr, Text(14, "Rotation around major axis")), &angle) != kInputOk)
            return 0;
        // The minor axis is the major one seen turned by the angle: cos of the angle folded into a quarter turn.
        double folded = std::fabs(std::remainder(angle, HalfTurn));
        // Near a quarter turn the cosine approaches 0 and the ellipse would collapse into a line,
        // so the question is put again from the start.
        if (folded > kEllipseMaxRotation) {
            MessagePrint(Text(34, "The rotation must be less than 89.4 degrees.\n"));
            continue;
        }
        // An angle of 150 degrees folds to 30, so a first half axis of 10 gives an other half axis
        // of 8.66.
        g_module.otherHalfAxis = g_module.firstHalfAxis * std::cos(folded);
        return 1;
    }
}

int EllipseCommand() {
    // The circle record serves as a working record for the normal and the centre while the input
    // runs; the polyline build starts records of its own.
    EntityNewOfType(kTypeCodeCircle);
    LegacyEntityRecord& r = EntityRecord();
    r.Normal[0] = 0.0;
    r.Normal[1] = 0.0;
    r.Normal[2] = 1.0;
    const int iso = SnapIsometric();
    const double elevation = DefaultElevation();
    Point3 p1, p2, c;
    int got = 0;
    // Asks without the Arc option. Keywords 1 and 2 are two spellings of the centre choice, and 3
    // is the isocircle, offered only with isometric snap.
    auto firstPrompt = [&]() {
        return InputGetPoint(Request(0, iso ? Text(3, "Centre Center Isocircle") : Text(4, "Centre Center"),
                                     iso ? Text(1, "Axis endpoint of ellipse or [Centre/Isocircle]")
                                         : Text(2, "Axis endpoint of ellipse or [Centre]")),
                             &p1);
    };
    if (g_settings.polylineEllipse == 0) {
        r.Thickness = 0.0;
        g_module.ellipseArcFlag = 0;
        got = InputGetPoint(Request(0, iso ? Text(30, "Centre Center Isocircle Arc") : Text(31, "Centre Center Arc"),
                                    iso ? Text(28, "Axis endpoint of ellipse or [Arc/Centre/Isocircle]")
                                        : Text(29, "Axis endpoint of ellipse or [Arc/Centre]")),
                            &p1);
        // Arc is the last keyword of either list, so its number depends on whether Isocircle
        // stands before it. The flag is set and the first point is asked for again, this time
        // without Arc.
        if (got == (iso ? 4 : 3)) {
            g_module.ellipseArcFlag = 1;
            got = firstPrompt();
        }
    } else {
        got = firstPrompt();
    }
    // From here on 3 can only mean Isocircle, because a 3 from the list without it was Arc and has
    // been replaced by a second answer.
    if (got < 0 || got > 3) return got;

    if (got == 0) {
        LastPointAt(p1);
        const int second = InputGetPointFromLast(Request(0, nullptr, Text(5, "Other endpoint of axis")), &p2);
        if (second != kInputOk) return second;
        c = Point3((p1.x + p2.x) * kErpHalf, (p1.y + p2.y) * kErpHalf, elevation);
    } else if (got == 1 || got == 2) {
        double x = 0.0, y = 0.0, z = elevation;
        const int centre = InputGetPointXYZ(Request(0, nullptr, Text(6, "Centre of ellipse")), &x, &y, &z);
        if (centre != kInputOk) return centre;
        c = Point3(x, y, elevation);
        LastPointAt(c);
        const int end = InputGetPointFromLast(Request(0, nullptr, Text(7, "Endpoint of axis")), &p1);
        if (end != kInputOk) return end;
        // The opposite axis end is the first one mirrored through the centre: centre (5,5) and end
        // (8,5) give (2,5).
        p2 = Point3(kErpTwo * c.x - p1.x, kErpTwo * c.y - p1.y, elevation);
    } else {
        double x = 0.0, y = 0.0, z = elevation;
        const int centre = InputGetPointXYZ(Request(0, nullptr, Text(8, "Centre of isocircle")), &x, &y, &z);
        if (centre != kInputOk) return centre;
        c = Point3(x, y, elevation);
        LastPointAt(c);
        // Only fills the shared request, which IsoCircleSizeInput then reads. The same pairing is
        // repeated for the diameter, where mode 2 halves the answer.
        Request(kErpFlagsIsoRadius, Text(9, "Diameter"), Text(10, "Radius of isocircle or [Diameter]"));
        const std::int16_t size = IsoCircleSizeInput(1);
        if (size == 1) {
            Request(kErpFlagsIsoDiameter, nullptr, Text(11, "Diameter of isocircle"));
            const std::int16_t diameter = IsoCircleSizeInput(2);
            if (diameter != 0) return diameter;
        } else if (size != 0) {
            return size;
        }
        // The isocircle has no picked axis end, so both ends are derived from the angle and half
        // axis that IsoCircleSizeInput has just stored.
        p1 = Polar(c, g_module.axisAngle, g_module.firstHalfAxis);
        p2 = Point3(kErpTwo * c.x - p1.x, kErpTwo * c.y - p1.y, elevation);
    }
    p1.z = p2.z = elevation;
    g_module.centre = c;
    EntityRecord().Center = c;
    // An isocircle already has both half axes and its angle. The other choices take them from the
    // picked axis and still have to ask for the second one.
    if (got != 3) {
        g_module.axisAngle = Angle2(c, p1);
        g_module.firstHalfAxis = std::hypot(p1.x - c.x, p1.y - c.y);
        LastPointAt(c);
        if (EllipseOtherAxisInput() == 0) return 0;
    }

    // The ellipse entity is described by its centre, one axis end and the other half axis, so
    // nothing below is needed for it.
    if (g_settings.polylineEllipse == 0) return EllipseEntityCreateCall(c, p1, g_module.otherHalfAxis, elevation);

    // The closed polyline of eight vertices at the parametric angles 0, 45, ..., 315 degrees.
    const double a = g_module.firstHalfAxis, b = g_module.otherHalfAxis, theta = g_module.axisAngle;
    // The point at parameter 45 degrees is (s*a, s*b) from the centre: phi is its direction, l its
    // distance and psi the direction of the tangent there. With a = 2 and b = 1 these are 26.57
    // degrees, 1.581 and 153.43 degrees. The other three diagonal points follow by symmetry.
    const double s = std::sin(kErpEighthTurn);
    const double phi = std::atan2(s * b, s * a);
    const double l = s * std::sqrt(a * a + b * b);
    const double psi = std::atan2(s * b, -s * a);
    // Only the four diagonal vertices store a tangent. At an axis end the two neighbours lie
    // symmetrically about the axis, so the circle through them that FitTangents uses already gives
    // a tangent square to that axis.
    const std::vector<NewVertex> vertices = {
        {p1, 0, 0.0, 0.0, 0.0},
        {Polar(c, theta + phi, l), kErpVertexTangent, NormalizeAngle(theta + psi), 0.0, 0.0},
        {Polar(c, theta + QuarterTurn, b), 0, 0.0, 0.0, 0.0},
        {Polar(c, theta + HalfTurn - phi, l), kErpVertexTangent, NormalizeAngle(theta - psi), 0.0, 0.0},
        {p2, 0, 0.0, 0.0, 0.0},
        {Polar(c, theta + phi + HalfTurn, l), kErpVertexTangent, NormalizeAngle(theta + psi) + HalfTurn, 0.0, 0.0},
        {Polar(c, theta + 3.0 * QuarterTurn, b), 0, 0.0, 0.0, 0.0},
        {Polar(c, theta - phi + FullTurn, l), kErpVertexTangent, NormalizeAngle(theta - psi) + HalfTurn, 0.0, 0.0},
    };
    const ObjectId header = PolylineBuild(vertices, 0.0);
    if (header == kNullObjectId) return -1;
    // The fit works on the current entity, so the header is loaded again first. Mode 0 turns the
    // eight vertices into sixteen ordinary ones, two arcs to each span.
    if (EntityLoadById(header) == 0) PolylineFitCurve(0);
    return NewPolylineFinish(header);
}

// ---- RING ------------------------------------------------------------------------------------------------------

namespace {

// The ring's drag image: the centre is all it needs (no image is drawn without a display).
void RingImage(const DragPointBlock*) {}

}  // namespace

int RingDrag(DragPointBlock* block) {
    Point3 p;
    // Reads with the request set by RingCommand and leaves the centre in the module state, where
    // the command picks it up after the drag. The block is optional.
    const int got = InputGetPoint(&g_request, &p);
    if (got != kInputOk) return got;
    g_module.centre = p;
    if (block) block->current = p;
    return 0;
}

int RingCommand() {
    EntityNewOfType(kTypeCodeCircle);
    // Both diameters are recorded before the prompts because an answer is written straight into
    // the settings, and the swap below may change them as well.
    SettingRecord(&g_settings.ringInside, sizeof g_settings.ringInside);
    SettingRecord(&g_settings.ringOutside, sizeof g_settings.ringOutside);
    const struct {
        double* value;
        std::uint32_t flags;
        int item;
        const char* fallback;
    } diameters[2] = {{&g_settings.ringInside, kErpFlagsRingInside, 15, "Inside diameter of ring"},
                      {&g_settings.ringOutside, kErpFlagsRingOutside, 16, "Outside diameter of ring"}};
    for (const auto& d : diameters) {
        const std::string def = RealText(*d.value);
        double value = 0.0;
        const int got = InputGetDistance(Request(d.flags, nullptr, Text(d.item, d.fallback), def.c_str()), &value);
        // An empty answer keeps the remembered diameter shown as the default. Any other failure
        // ends the command, though an inside diameter already entered stays remembered.
        if (got == kInputOk) {
            *d.value = value;
        } else if (got != kInputEmpty) {
            return got;
        }
    }
    // Diameters given in the wrong order are exchanged, and the exchanged values are also the next
    // defaults.
    if (g_settings.ringOutside < g_settings.ringInside) std::swap(g_settings.ringInside, g_settings.ringOutside);
    // The ring is a wide polyline along the middle of the band. Diameters 2 and 4 give a width of
    // 1 on a radius of 1.5, covering 1 to 2. With an inside diameter of 0 the width is twice the
    // radius and the ring becomes a filled disc.
    const double width = std::fabs(g_settings.ringInside - g_settings.ringOutside) * kErpHalf;
    const double radius = (g_settings.ringInside + g_settings.ringOutside) / 4.0;
    // Rings of the same size are placed until the centre input returns something other than a
    // point; that result ends the command.
    for (;;) {
        Request(kErpFlagsRingCentre, nullptr, Text(17, "Centre of ring"));
        const int got = DragInput(kRingDragFlags, &RingDrag, nullptr, &RingImage, 0);
        if (got != 0) return got;
        const Point3 c(g_module.centre.x, g_module.centre.y, DefaultElevation());
        // Two vertices at opposite ends of the horizontal diameter, each starting a half circle,
        // make the full circle because the polyline is closed.
        const std::vector<NewVertex> vertices = {
            {Point3(c.x - radius, c.y, c.z), 0, 0.0, kRingHalfCircleBulge, width},
            {Point3(c.x + radius, c.y, c.z), 0, 0.0, kRingHalfCircleBulge, width},
        };
        const int finished = NewPolylineFinish(PolylineBuild(vertices, width));
        if (finished != 0) return finished;
    }
}

// ---- POLYGON ---------------------------------------------------------------------------------------------------

int PolygonDrag(DragPointBlock* block) {
    // PolygonCommand prepares half the step angle here and, for the edge and circumscribed modes,
    // the radius factor in firstHalfAxis. Without them the results below are meaningless.
    const double halfStep = g_module.axisAngle;
    if (g_module.polygonDragMode == kPolygonDragEdge) {
        Point3 e2;
        InputLastPointSet(g_module.edgeStart);
        const int got = InputGetPoint(&g_request, &e2);
        if (got != kInputOk) return got;
        const Point3& e1 = g_module.edgeStart;
        const double length = std::hypot(e2.x - e1.x, e2.y - e1.y);
        // A second point on top of the first gives the edge no direction and would divide by zero,
        // so another point is asked for.
        if (!(length > 0.0)) return kInputRetry;
        const double ux = (e2.x - e1.x) / length, uy = (e2.y - e1.y) / length;
        const double apothem = length * kErpHalf / std::tan(halfStep);
        // The centre lies to the left of the direction from the first to the second endpoint. For
        // a square with the edge (0,0) to (2,0) the apothem is 1 and the centre (1,1); the radius
        // is 1.414 and the start angle 225 degrees, which puts the first two vertices back on the
        // endpoints.
        g_module.centre = Point3((e1.x + e2.x) * kErpHalf - uy * apothem, (e1.y + e2.y) * kErpHalf + ux * apothem,
                                 DefaultElevation());
        g_module.radius = length * g_module.firstHalfAxis;
        g_module.startAngle = Angle2(g_module.centre, e1);
        if (block) block->current = e2;
        return 0;
    }
    int how = 0;
    double value = 0.0, angle = 0.0;
    InputLastPointSet(g_module.centre);
    const int got = InputGetDistanceEx(&g_request, &how, &value, &angle, nullptr, nullptr, nullptr);
    if (got != kInputOk) return got;
    const int circumscribed = g_module.polygonDragMode == kPolygonDragCircumscribed;
    // For a circumscribed polygon the value reaches the middle of a side and is enlarged to reach
    // a vertex: with six sides, 10 becomes 11.547.
    g_module.radius = circumscribed ? value * g_module.firstHalfAxis : value;
    // Only a picked point turns the polygon; a typed distance keeps the start angle set by the
    // command. The point marks a vertex when inscribed and the middle of a side when
    // circumscribed, hence the extra half step.
    if (how == kDistanceTwoPoints) g_module.startAngle = NormalizeAngle(circumscribed ? angle + halfStep : angle);
    return 0;
}

int PolygonCommand() {
    EntityNewOfType(kTypeCodeCircle);
    SettingRecord(&g_settings.polygonSides, sizeof g_settings.polygonSides);
    int sides = g_settings.polygonSides;
    {
        const std::string def = std::to_string(sides);
        const int got = InputGetIntegerInRange(Request(kErpFlagsPolygonSides, nullptr, Text(18, "Number of sides"), def.c_str()),
                                               &sides, kPolygonSidesMin, kPolygonSidesMax);
        if (got != kInputOk && got != kInputEmpty) return got;
        // An empty answer takes the remembered number again, whatever the reader left in the
        // variable.
        if (got == kInputEmpty) sides = g_settings.polygonSides;
        g_settings.polygonSides = static_cast<std::int16_t>(sides);
    }
    const double step = FullTurn / sides;
    g_module.axisAngle = step * kErpHalf;
    double start = SnapAngle() + BaseAngle() + QuarterTurn;
    // An odd polygon starts with a vertex straight up. An even one is turned by half a step so
    // that a side lies on top: a square starts at 135 degrees and a hexagon at 120, before the
    // snap and base angles are added.
    if (sides % 2 == 0) start += step * kErpHalf;
    g_module.startAngle = NormalizeAngle(start);
    EntityNewOfType(kTypeCodeArc);
    EntityRecord().StartAngle = g_module.startAngle;
    SettingRecord(&g_settings.polygonDragSides, sizeof g_settings.polygonDragSides);
    // Nonzero only while the polygon input is running. The early exits below go through stop,
    // which clears it, and the successful path clears it itself.
    g_settings.polygonDragSides = static_cast<std::int16_t>(sides);

    auto stop = [](int result) {
        g_settings.polygonDragSides = 0;
        return result;
    };
    double x = 0.0, y = 0.0, z = DefaultElevation();
    const int first = InputGetPointXYZ(Request(0, Text(19, "Edge"), Text(20, "Centre of polygon or [Edge]")), &x, &y, &z);
    if (first == kInputOk) {
        g_module.centre = Point3(x, y, DefaultElevation());
        SettingRecord(&g_settings.polygonChoice, sizeof g_settings.polygonChoice);
        const char* circumscribed = Text(23, "Circumscribed");
        const char* inscribed = Text(24, "Inscribed");
        const char def[2] = {g_settings.polygonChoice == 1 ? circumscribed[0] : inscribed[0], '\0'};
        int option = InputGetOption(Request(kInputAllowEmpty | kInputKeywords, Text(21, "Inscribed Circumscribed"),
                                             Text(22, "Inscribed in circle or Circumscribed about circle [Inscribed/Circumscribed]"),
                                             def));
        // Empty repeats the last choice. The stored choice is 0 or 1, while the keyword numbers
        // are 1 for inscribed and 2 for circumscribed.
        if (option == kInputEmpty) option = g_settings.polygonChoice == 1 ? 2 : 1;
        if (option == kInputCancel) return stop(option);
        if (option == 1) {
            g_module.polygonDragMode = kPolygonDragInscribed;
            g_settings.polygonChoice = 0;
        } else if (option == 2) {
            g_module.polygonDragMode = kPolygonDragCircumscribed;
            g_settings.polygonChoice = 1;
            // One over the cosine of half the step: the factor from the inner circle to the
            // vertices. The inscribed mode needs no factor, since its radius already reaches them.
            g_module.firstHalfAxis = 1.0 / std::sin(QuarterTurn - g_module.axisAngle);
        } else {
            return stop(option);
        }
        // The request must be in place before DragInput, because PolygonDrag reads it instead of
        // building its own.
        Request(kErpFlagsPolygonRadius, nullptr, Text(25, "Radius of circle"));
        LastPointAt(g_module.centre);
        g_module.radius = kPolygonDefaultRadius;
        EntityRecord().Radius = g_module.radius;
        g_module.polygonDragFlag = 1;
        const int got = DragInput(0, &PolygonDrag, nullptr, nullptr, 0);
        if (got != 0) return stop(got);
    } else if (first == 1) {
        // The radius through the vertices for an edge of length 1. Six sides give 0.5 / sin 30 =
        // 1, so a hexagon's radius equals its edge.
        g_module.firstHalfAxis = kErpHalf / std::sin(g_module.axisAngle);
        Point3 e1;
        const int got = InputGetPoint(Request(0, nullptr, Text(26, "First endpoint of edge")), &e1);
        if (got != kInputOk) return stop(got);
        g_module.edgeStart = Point3(e1.x, e1.y, DefaultElevation());
        Request(kErpFlagsPolygonEdge, nullptr, Text(27, "Second endpoint of edge"));
        LastPointAt(g_module.edgeStart);
        g_module.polygonDragMode = kPolygonDragEdge;
        const int dragged = DragInput(0, &PolygonDrag, nullptr, nullptr, 0);
        if (dragged != 0) return stop(dragged);
    } else {
        return stop(first);
    }
    g_settings.polygonDragSides = 0;
    LegacyEntityRecord& r = EntityRecord();
    r.Center = g_module.centre;
    r.Radius = g_module.radius;
    r.StartAngle = g_module.startAngle;
    std::vector<Point3> points(static_cast<std::size_t>(sides));
    // The drag has left the centre, radius and start angle in the same form for all three modes,
    // so one calculation serves them all. The sides are straight, with a bulge of 0, and the
    // closed flag adds the last one.
    PolygonVertices(Point3(g_module.centre.x, g_module.centre.y, DefaultElevation()), g_module.radius,
                    g_module.startAngle, sides, points.data());
    std::vector<NewVertex> vertices;
    for (const Point3& p : points) vertices.push_back({p, 0, 0.0, 0.0, 0.0});
    return NewPolylineFinish(PolylineBuild(vertices, 0.0));
}

}  // namespace drafter
