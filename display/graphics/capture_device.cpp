// The capture device: geometry calls into new drawing entities.
#include "display/graphics/capture_device.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "database/api/api_curve.h"
#include "database/api/api_entity_classes.h"
#include "database/core/api_object.h"
#include "database/tables/legacy_table.h"
#include "display/graphics/graphics_data.h"
#include "display/screen_sinks.h"
#include "display/viewport_chain.h"
#include "editing/legacy_ids.h"
#include "editing/legacy_tables.h"
#include "entities/polygon_mesh.h"
#include "entities/polyline.h"
#include "entities/text.h"
#include "foundation/status.h"
#include "geometry/line_plane.h"
#include "geometry/plane_helpers.h"
#include "geometry/scalar_math.h"
#include "geometry/transform34.h"
#include "geometry/triangulate.h"
#include "geometry/view_services.h"

namespace drafter {

DRAFTER_DEFINE_CLASS(CaptureDevice, "CaptureDevice", "GraphicsGeometry")

namespace {

// The id of the record at a legacy index of a table kind (22 layer, 23 linetype, 24 text style) in the
// current drawing; the null id when there is none. A failed look-up is not fatal here: the indices come
// from recorded graphics, which may be outside input.
ObjectId IdByIndex(int index, int kind) {
    ObjectId id = kNullObjectId;
    if (ObjectIdFromIndexSlow(&id, index, kind, nullptr) != kStatusOk) return kNullObjectId;
    return id;
}

// The id of a named layer or linetype of the current drawing (null when the table holds none). New
// entities are in no database yet, so their own by-name setters could not look the name up.
ObjectId IdByName(const char* name, int table, int kind) {
    const int index = GraphicsTableIndexOf(table, name);
    return index < 0 ? kNullObjectId : IdByIndex(index, kind);
}

Vector3 VectorBy(const Transform34& t, const Vector3& v) {
    Point3 out;
    const Point3 in{v.x, v.y, v.z};
    TransformPoint(&out, &in, &t, 0);
    return Vector3{out.x, out.y, out.z};
}

Point3 PointBy(const Transform34& t, const Point3& p) {
    Point3 out;
    TransformPoint(&out, &p, &t, 1);
    return out;
}

// The object coordinate system of a unit normal: T (object to world) and its inverse.
struct NormalFrame {
    Transform34 toWorld;
    Transform34 toObject;
    explicit NormalFrame(const Vector3& n) {
        TransformFromNormal(&toWorld, &n);
        InvertTransform(&toObject, &toWorld);
    }
};

// The unit normal of the plane through three points, false when they span none.
bool ThreePointNormal(const Point3& a, const Point3& b, const Point3& c, Vector3* out) {
    double n[3];
    if (PlaneNormalFrom3Points(n, a.Data(), b.Data(), c.Data()) != 0) return false;
    Vector3 v{n[0], n[1], n[2]};
    if (Vector3Length(v) == 0.0) return false;
    Vector3Normalize(v);
    *out = v;
    return true;
}

bool Usable(ApiEntity* entity) {
    if (entity && ObjectImpl(entity)) return true;
    delete entity;
    return false;
}

// How a made entity is finished: colour, layer and linetype ids (null: left as the entity has them).
struct CaptureLook {
    std::int16_t colour = 256;
    ObjectId layer = kNullObjectId;
    ObjectId linetype = kNullObjectId;
};

void ApplyLook(ApiEntity* entity, const CaptureLook& look) {
    ApiEntitySetColorIndex(entity, look.colour);
    if (look.layer != kNullObjectId) ApiEntitySetLayerId(entity, look.layer);
    if (look.linetype != kNullObjectId) ApiEntitySetLinetypeId(entity, look.linetype);
    ApiEntitySetLinetypeScale(entity, 1.0);
}

void Finish(ApiEntity* entity, const CaptureLook& look, CaptureTarget* target) {
    ApplyLook(entity, look);
    if (target) {
        target->Append(entity);
    } else {
        delete entity;
    }
}

// Vertices of kind Vertex at the points, each with the look, appended to their owner by append; a vertex the
// owner refuses is deleted.
template <class Vertex, class AppendVertex>
void AppendVertices(std::int64_t n, const Point3* points, const CaptureLook& look, AppendVertex append) {
    for (std::int64_t i = 0; i < n; ++i) {
        auto* vertex = new Vertex();
        if (!Usable(vertex)) continue;
        ApiVertexSetPosition(vertex, points[i]);
        ApplyLook(vertex, look);
        if (append(vertex) != kStatusOk) delete vertex;
    }
}

void MakeLine(const Point3& a, const Point3& b, const CaptureLook& look, CaptureTarget* target) {
    auto* line = new ApiLine();
    if (!Usable(line)) return;
    ApiLineSetStart(line, a);
    ApiLineSetEnd(line, b);
    Finish(line, look, target);
}

// A solid of three points with the plane's normal: the points unchanged for the normal exactly (0, 0, 1),
// else the normal set and the points in its object coordinates; the fourth corner repeats the third.
void MakeSolid(const Point3& p0, const Point3& p1, const Point3& p2, const Vector3& normal, const CaptureLook& look,
               CaptureTarget* target) {
    auto* solid = new ApiQuadrangle();
    if (!Usable(solid)) return;
    Point3 corners[3] = {p0, p1, p2};
    if (!(normal.x == 0.0 && normal.y == 0.0 && normal.z == 1.0)) {
        ApiQuadrangleSetNormal(solid, normal);
        const NormalFrame frame(normal);
        for (Point3& c : corners) c = PointBy(frame.toObject, c);
    }
    for (int i = 0; i < 4; ++i) ApiQuadrangleSetPointAt(solid, i, corners[i < 3 ? i : 2]);
    Finish(solid, look, target);
}

// A solid of three points with their own plane normal ((0, 0, 1) when they span no plane).
void MakeSolid3(const Point3& p0, const Point3& p1, const Point3& p2, const CaptureLook& look,
                CaptureTarget* target) {
    Vector3 n{0.0, 0.0, 1.0};
    ThreePointNormal(p0, p1, p2, &n);
    MakeSolid(p0, p1, p2, n, look, target);
}

struct TriangleState {
    const Point3* points;
    Vector3 normal;
    CaptureLook look;
    CaptureTarget* target;
};

void TriangleToSolid(void* user, int i0, int i1, int i2) {
    const auto* s = static_cast<TriangleState*>(user);
    MakeSolid(s->points[i0], s->points[i1], s->points[i2], s->normal, s->look, s->target);
}

// A 3-D polyline with a vertex at each point, all with the look; appended whole.
void MakePolyline3d(int n, const Point3* points, const CaptureLook& look, CaptureTarget* target) {
    auto* polyline = new ApiPolyline3d();
    if (!Usable(polyline)) return;
    if (EntityPolyline3dImpl* impl = EntityPolyline3dOf(ObjectImpl(polyline))) {
        AppendVertices<ApiVertex3d>(n, points, look, [impl](ApiVertex3d* v) { return impl->PolylineAppendVertex(v); });
    }
    Finish(polyline, look, target);
}

// The element's looks from mesh or shell data arrays at index i (the device's own where an array is absent).
std::int16_t ColourAt(const std::int16_t* colours, std::int64_t i, std::int16_t fallback) {
    return colours ? colours[i] : fallback;
}

ObjectId LayerAt(const char** names, const std::int16_t* indices, std::int64_t i, ObjectId fallback) {
    if (names) {
        const ObjectId id = IdByName(names[i], kLegacyTableLayer, kLegacyKindLayer);
        return id != kNullObjectId ? id : fallback;
    }
    if (indices) {
        const ObjectId id = IdByIndex(indices[i], kLegacyKindLayer);
        return id != kNullObjectId ? id : fallback;
    }
    return fallback;
}

ObjectId LinetypeAt(const char** names, const std::int16_t* indices, std::int64_t i, ObjectId linetypeZero) {
    if (names) {
        const ObjectId id = IdByName(names[i], kLegacyTableLinetype, kLegacyKindLinetype);
        return id != kNullObjectId ? id : linetypeZero;
    }
    if (indices) {
        const ObjectId id = IdByIndex(indices[i], kLegacyKindLinetype);
        return id != kNullObjectId ? id : linetypeZero;
    }
    return linetypeZero;
}

bool Visible(const std::int32_t* visibility, std::int64_t i) {
    return !visibility || visibility[i] != 0;
}

CaptureLook FaceLook(const FaceAttributesHandle* faces, std::int64_t i, const CaptureLook& base) {
    CaptureLook look = base;
    if (!faces) return look;
    look.colour = ColourAt(faces->Colours(), i, base.colour);
    look.layer = LayerAt(faces->LayerNames(), faces->LayerIndices(), i, base.layer);
    return look;
}

CaptureLook EdgeLook(const EdgeAttributesHandle* edges, std::int64_t i, const CaptureLook& base) {
    CaptureLook look = base;
    look.colour = ColourAt(edges->Colours(), i, base.colour);
    look.layer = LayerAt(edges->LayerNames(), edges->LayerIndices(), i, base.layer);
    look.linetype = LinetypeAt(edges->LinetypeNames(), edges->LinetypeIndices(), i, base.linetype);
    return look;
}

// The rotation of a text: the angle from the x axis of the normal's object coordinate system to the
// direction, measured about the normal, in [0, full turn).
double TextRotation(const NormalFrame& frame, const Vector3& normal, const Vector3& direction) {
    const Vector3 xAxis = VectorBy(frame.toWorld, Vector3{1.0, 0.0, 0.0});
    Vector3 d = direction;
    if (Vector3Length(d) == 0.0) return 0.0;
    Vector3Normalize(d);
    // Rounding may carry the cosine just past 1 in magnitude: it is held to [-1, 1].
    const double c = std::clamp(Vector3Dot(xAxis, d), -1.0, 1.0);
    double angle = std::acos(c);
    if (Vector3Dot(Vector3Cross(xAxis, d), normal) < 0.0) angle = -angle;
    return NormalizeAngle(angle);
}

Vector3 UnitNormal(const Vector3& normal) {
    Vector3 n = normal;
    if (Vector3Length(n) == 0.0) return Vector3{0.0, 0.0, 1.0};
    Vector3Normalize(n);
    return n;
}

// ---- Box clipping -------------------------------------------------------------------------------------

struct Box {
    Point3 low, high;
    double tolerance;
    Box(const Point3& l, const Point3& h) : low(l), high(h) {
        const double extent = std::max({high.x - low.x, high.y - low.y, high.z - low.z, 1.0});
        tolerance = kCaptureBoxTolerance * extent;
    }
    bool Empty() const { return high.x < low.x || high.y < low.y || high.z < low.z; }
    bool Holds(const Point3& p) const {
        return p.x >= low.x - tolerance && p.x <= high.x + tolerance && p.y >= low.y - tolerance &&
               p.y <= high.y + tolerance && p.z >= low.z - tolerance && p.z <= high.z + tolerance;
    }
    // Face planes: 0 x-min, 1 x-max, 2 y-min, 3 y-max, 4 z-min, 5 z-max.
    Plane Face(int k) const {
        static const Vector3 axes[3] = {Vector3{1, 0, 0}, Vector3{0, 1, 0}, Vector3{0, 0, 1}};
        return PlaneFromPointNormal((k & 1) ? high : low, axes[k / 2]);
    }
};

enum : int { kXMin, kXMax, kYMin, kYMax, kZMin, kZMax };

// Collects the hits of the line with the planes in order until two are found. A crossing that repeats one
// already found (the line through an edge or corner of the box) is not a second hit. With takeFourth (four
// planes), no hit on the first three answers -1 and one hit takes the crossing with the fourth as the second
// point without the box test.
int CollectHits(const Box& box, const Line3& line, const int* planes, int count, bool takeFourth, Point3* p,
                Point3* q) {
    Point3 hits[2];
    int found = 0;
    for (int i = 0; i < count && found < 2; ++i) {
        if (takeFourth && i == 3 && found == 0) return -1;
        Point3 at;
        if (!Line3PlaneIntersection(line, box.Face(planes[i]), &at)) continue;
        if (takeFourth && i == 3) {
            hits[found++] = at;
            break;
        }
        if (!box.Holds(at)) continue;
        if (found == 1 && Point3DistanceTo(at, hits[0]) <= box.tolerance) continue;
        hits[found++] = at;
    }
    if (found < 2) return -1;
    *p = hits[0];
    *q = hits[1];
    return 1;
}

}  // namespace

int LineClipToBoxOf(const Point3& low, const Point3& high, Point3* p, Point3* q) {
    const Box box(low, high);
    if (box.Empty()) return 0;
    const Line3 line = Line3FromPoints(*p, *q);
    const double t = kCaptureParallelTolerance;
    // Along an axis: z, then x, then y.
    static const int alongOrder[3][2] = {{kZMin, kZMax}, {kXMin, kXMax}, {kYMin, kYMax}};
    for (const auto& pair : alongOrder) {
        const Plane lowFace = box.Face(pair[0]);
        if (!Line3NormalToPlane(line, lowFace, t)) continue;
        Point3 a, b;
        if (!Line3PlaneIntersection(line, lowFace, &a) || !box.Holds(a)) return -1;
        if (!Line3PlaneIntersection(line, box.Face(pair[1]), &b)) return -1;
        *p = a;
        *q = b;
        return 1;
    }
    // Parallel to the faces of one axis: the four other faces in order.
    static const int parallelOrder[3][5] = {{kZMin, kXMin, kXMax, kYMin, kYMax},
                                            {kXMin, kZMin, kZMax, kYMin, kYMax},
                                            {kYMin, kXMin, kXMax, kZMin, kZMax}};
    for (const auto& row : parallelOrder) {
        if (!Line3PerpendicularToVector(line, box.Face(row[0]), t)) continue;
        return CollectHits(box, line, row + 1, 4, true, p, q);
    }
    static const int all[6] = {kXMin, kXMax, kYMin, kYMax, kZMin, kZMax};
    return CollectHits(box, line, all, 6, false, p, q);
}

int LineClipToBox(Point3* p, Point3* q) {
    SpaceBounds bounds;
    SpaceBoundsGet(OverallPaperViewCurrent() ? 1 : 0, &bounds);
    return LineClipToBoxOf(bounds.extentsMin, bounds.extentsMax, p, q);
}

int RayClipToBoxOf(const Point3& low, const Point3& high, Point3* base, Point3* through) {
    const Point3 b = *base;
    const Vector3 d = *through - b;
    Point3 c1 = b, c2 = *through;
    if (LineClipToBoxOf(low, high, &c1, &c2) != 1) return 1;
    const auto outside = [&](int axis) {
        return b.Data()[axis] < low.Data()[axis] || b.Data()[axis] > high.Data()[axis];
    };
    if (outside(0) && outside(1) && outside(2)) {
        const bool towards = b.x < low.x ? d.x > 0.0 : d.x < 0.0;
        if (!towards) return -1;
        *base = c1;
        *through = c2;
        return 1;
    }
    for (int axis = 0; axis < 3; ++axis) {
        const double da = d.Data()[axis];
        if (da == 0.0) continue;
        const double span = c2.Data()[axis] - c1.Data()[axis];
        // The crossing that comes first along d is replaced by the base.
        const bool replaceSecond = span != 0.0 && (span < 0.0) != (da < 0.0);
        const Point3 kept = replaceSecond ? c1 : c2;
        // The crossing kept must lie ahead of the base: a base outside the box with the ray running away
        // from it has nothing to draw.
        if (Vector3Dot(kept - b, d) < 0.0) return -1;
        *base = b;
        *through = kept;
        return 1;
    }
    return -1;
}

int RayClipToBox(Point3* base, Point3* through) {
    SpaceBounds bounds;
    SpaceBoundsGet(OverallPaperViewCurrent() ? 1 : 0, &bounds);
    return RayClipToBoxOf(bounds.extentsMin, bounds.extentsMax, base, through);
}

// ---- The target of a block record ----------------------------------------------------------------------

int BlockRecordCaptureTarget::Append(ApiEntity* entity) {
    if (!entity) return kStatusNullArgument;
    ObjectId id = kNullObjectId;
    const int status = record ? ApiBlockRecordAppendEntity(record, &id, entity) : kStatusNullArgument;
    if (status != kStatusOk) {
        lastFailure = status;
        delete entity;
        return status;
    }
    ++appended;
    return ObjectClose(entity);
}

// ---- CaptureDevice -------------------------------------------------------------------------------------

CaptureDevice::~CaptureDevice() {
    Uninstall();
}

namespace {

// The look of the attributes: its colour, layer id and the linetype of its legacy index.
CaptureLook LookOf(CaptureAttributes* attributes, bool linetypeZero) {
    CaptureLook look;
    if (!attributes) {
        look.linetype = IdByIndex(0, kLegacyKindLinetype);
        return look;
    }
    look.colour = attributes->Colour();
    look.layer = *attributes->LayerId();
    look.linetype = IdByIndex(linetypeZero ? 0 : attributes->Linetype(), kLegacyKindLinetype);
    return look;
}

}  // namespace

void CaptureDevice::ModelTransform(Matrix44* out) {
    *out = Matrix44();
}

void CaptureDevice::ModelTransformInverse(Matrix44* out) {
    *out = Matrix44();
}

int CaptureDevice::ExtentsBox(const Point3&, const Point3&) {
    return 0;
}

namespace {

// The circle through three points in the object coordinates of their plane: the normal, the centre (with
// the z of the first point) and the radius; false when there is none.
bool CircleThrough(const Point3& p1, const Point3& p2, const Point3& p3, Vector3* normal, Point3* centre,
                   double* radius, double* startAngle, double* endAngle) {
    Vector3 n;
    if (!ThreePointNormal(p2, p3, p1, &n)) return false;
    const NormalFrame frame(n);
    const Point3 q1 = PointBy(frame.toObject, p1);
    const Point3 q2 = PointBy(frame.toObject, p2);
    const Point3 q3 = PointBy(frame.toObject, p3);
    double circle[3];
    if (!CircleFrom3Points(q1.Data(), q2.Data(), q3.Data(), circle)) return false;
    *normal = n;
    *centre = Point3{circle[0], circle[1], q1.z};
    *radius = circle[2];
    if (startAngle) *startAngle = ArcTangent2(q1.y - circle[1], q1.x - circle[0]);
    if (endAngle) *endAngle = ArcTangent2(q3.y - circle[1], q3.x - circle[0]);
    return true;
}

}  // namespace

int CaptureDevice::CircleThrough3(const Point3& p1, const Point3& p2, const Point3& p3) {
    Vector3 n;
    Point3 centre;
    double radius = 0.0;
    if (!CircleThrough(p1, p2, p3, &n, &centre, &radius, nullptr, nullptr)) return 0;
    auto* circle = new ApiCircle();
    if (!Usable(circle)) return 0;
    ApiCircleSetCenter(circle, centre);
    ApiCircleSetRadius(circle, radius);
    ApiCircleSetNormal(circle, n);
    ApiCircleSetThickness(circle, 0.0);
    Finish(circle, LookOf(attributes, false), target);
    return 0;
}

int CaptureDevice::Circle(const Point3& centre, double radius, const Vector3& normal) {
    const Vector3 n = UnitNormal(normal);
    const NormalFrame frame(n);
    auto* circle = new ApiCircle();
    if (!Usable(circle)) return 0;
    ApiCircleSetCenter(circle, PointBy(frame.toObject, centre));
    ApiCircleSetRadius(circle, radius);
    ApiCircleSetNormal(circle, n);
    ApiCircleSetThickness(circle, 0.0);
    Finish(circle, LookOf(attributes, false), target);
    return 0;
}

int CaptureDevice::ArcThrough3(const Point3& p1, const Point3& p2, const Point3& p3, int arcType) {
    Vector3 n;
    Point3 centre;
    double radius = 0.0, start = 0.0, end = 0.0;
    if (!CircleThrough(p1, p2, p3, &n, &centre, &radius, &start, &end)) return 0;
    const CaptureLook look = LookOf(attributes, false);
    auto* arc = new ApiArc();
    if (!Usable(arc)) return 0;
    ApiArcSetCenter(arc, centre);
    ApiArcSetRadius(arc, radius);
    ApiArcSetStartAngle(arc, start);
    ApiArcSetEndAngle(arc, end);
    ApiArcSetThickness(arc, 0.0);
    ApiArcSetNormal(arc, n);
    Finish(arc, look, target);
    if (arcType == kArcTypeSector) {
        const Point3 c = PointBy(NormalFrame(n).toWorld, centre);
        MakeLine(p1, c, look, target);
        MakeLine(p3, c, look, target);
    } else if (arcType == kArcTypeChord) {
        MakeLine(p1, p3, look, target);
    }
    return 0;
}

int CaptureDevice::Arc(const Point3& centre, double radius, const Vector3& normal, const Vector3& start,
                       double sweep, int arcType) {
    const Vector3 n = UnitNormal(normal);
    const NormalFrame frame(n);
    const Vector3 v = VectorBy(frame.toObject, start);
    const double a = AngleFromCoords(0.0, 0.0, v.x, v.y);
    const CaptureLook look = LookOf(attributes, false);
    auto* arc = new ApiArc();
    if (!Usable(arc)) return 0;
    ApiArcSetCenter(arc, PointBy(frame.toObject, centre));
    ApiArcSetRadius(arc, radius);
    ApiArcSetStartAngle(arc, a);
    ApiArcSetEndAngle(arc, a + sweep);
    ApiArcSetThickness(arc, 0.0);
    ApiArcSetNormal(arc, n);
    Finish(arc, look, target);
    if (arcType != kArcTypeSector && arcType != kArcTypeChord) return 0;
    if (Vector3Length(start) == 0.0) return 0;
    const Vector3 u = Vector3Unit(start);
    const Vector3 w = Vector3Unit(Vector3Cross(n, u));
    const Point3 p0 = centre + radius * u;
    const Point3 p1 = centre + radius * (Cosine(sweep) * u + Sine(sweep) * w);
    if (arcType == kArcTypeSector) {
        MakeLine(centre, p0, look, target);
        MakeLine(centre, p1, look, target);
    } else {
        MakeLine(p0, p1, look, target);
    }
    return 0;
}

int CaptureDevice::Polyline(int count, const Point3* points) {
    if (count < 0 || (count > 0 && !points)) return 0;
    const bool linetypeZero = !attributes || attributes->Linetype() == 0;
    const CaptureLook look = LookOf(attributes, linetypeZero);
    if (linetypeZero) {
        // Fewer than two points draw nothing: no polyline of them either.
        if (count >= 2) MakePolyline3d(count, points, look, target);
        return 0;
    }
    for (int i = 0; i + 1 < count; ++i) MakeLine(points[i], points[i + 1], look, target);
    return 0;
}

int CaptureDevice::Polygon(int count, const Point3* points) {
    if (count < 1 || !points) return 0;
    if (attributes && attributes->FillType() == kGraphicsFillOutlines) {
        Polyline(count, points);
        const Point3 closing[2] = {points[count - 1], points[0]};
        Polyline(2, closing);
        return 0;
    }
    const CaptureLook look = LookOf(attributes, true);
    if (count == 3) {
        MakeSolid3(points[0], points[1], points[2], look, target);
        return 0;
    }
    if (count < 3) return 0;
    std::vector<int> loop;
    loop.reserve(static_cast<std::size_t>(count) + 2);
    loop.push_back(count);
    for (int i = 0; i < count; ++i) loop.push_back(i);
    loop.push_back(0);
    TriangleState state{points, PolygonNormal(count, points), look, target};
    TriangulatePolygon(points, &state.normal, loop.data(), count + 1, &TriangleToSolid, &state);
    return 0;
}

int CaptureDevice::Mesh(int rows, int columns, const Point3* points, EdgeAttributesHandle* edges,
                        FaceAttributesHandle* faces, VertexAttributesHandle* /*vertices*/) {
    if (rows < 1 || columns < 1 || !points) return 0;
    const CaptureLook look = LookOf(attributes, true);
    const auto at = [&](int i, int j) { return points[static_cast<std::int64_t>(i) * columns + j]; };
    if (!edges && !faces) {
        auto* mesh = new ApiPolygonMesh();
        if (!Usable(mesh)) return 0;
        ApiPolygonMeshSetRowCount(mesh, rows);
        ApiPolygonMeshSetColumnCount(mesh, columns);
        ApiPolygonMeshSetRowDensity(mesh, 0);
        ApiPolygonMeshSetColumnDensity(mesh, 0);
        if (EntityPolyMeshImpl* impl = EntityPolyMeshOf(ObjectImpl(mesh))) {
            AppendVertices<ApiPolygonMeshVertex>(static_cast<std::int64_t>(rows) * columns, points, look,
                                                 [impl](ApiPolygonMeshVertex* v) { return impl->MeshAppendVertex(v); });
        }
        Finish(mesh, look, target);
        return 0;
    }
    const bool outlines = attributes && attributes->FillType() == kGraphicsFillOutlines;
    if (faces && !outlines) {
        std::int64_t face = 0;
        for (int i = 0; i + 1 < rows; ++i) {
            for (int j = 0; j + 1 < columns; ++j, ++face) {
                if (!Visible(faces->Visibility(), face)) continue;
                auto* entity = new ApiFace();
                if (!Usable(entity)) continue;
                const Point3 corners[4] = {at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)};
                for (int k = 0; k < 4; ++k) {
                    ApiFaceSetVertexAt(entity, k, corners[k]);
                    ApiFaceSetEdgeFlag(entity, k, 0);
                }
                Finish(entity, FaceLook(faces, face, look), target);
            }
        }
    }
    if (edges) {
        std::int64_t edge = 0;
        const auto edgeLine = [&](const Point3& a, const Point3& b) {
            if (Visible(edges->Visibility(), edge)) MakeLine(a, b, EdgeLook(edges, edge, look), target);
            ++edge;
        };
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j + 1 < columns; ++j) edgeLine(at(i, j), at(i, j + 1));
        for (int j = 0; j < columns; ++j)
            for (int i = 0; i + 1 < rows; ++i) edgeLine(at(i, j), at(i + 1, j));
    }
    return 0;
}

int CaptureDevice::Shell(int count, const Point3* points, int faceListSize, const std::int32_t* faceList,
                         EdgeAttributesHandle* edges, FaceAttributesHandle* faces,
                         VertexAttributesHandle* /*vertices*/) {
    if (count < 0 || faceListSize < 0 || (count > 0 && !points) || (faceListSize > 0 && !faceList)) return 0;
    const CaptureLook look = LookOf(attributes, true);
    const int m = faceListSize;
    const auto valid = [count](std::int32_t index) { return index >= 0 && index < count; };
    // The loop at pos when it lies within the list with valid indices: its length, else 0.
    const auto loopLength = [&](int pos) -> int {
        const std::int64_t k = std::llabs(static_cast<std::int64_t>(faceList[pos]));
        if (k == 0 || pos + 1 + k > m) return 0;
        for (std::int64_t i = 0; i < k; ++i)
            if (!valid(faceList[pos + 1 + i])) return 0;
        return static_cast<int>(k);
    };
    const bool outlines = attributes && attributes->FillType() == kGraphicsFillOutlines;
    if (!outlines) {
        std::int64_t face = 0;
        int pos = 0;
        while (pos < m && faceList[pos] >= 3) {
            const int k = loopLength(pos);
            if (k == 0) break;
            // The loop and the hole loops after it.
            std::vector<int> loops;
            loops.push_back(k);
            for (int i = 0; i < k; ++i) loops.push_back(faceList[pos + 1 + i]);
            int end = pos + 1 + k;
            bool whole = true;
            while (end < m && faceList[end] < 0) {
                const int h = loopLength(end);
                if (h == 0) {
                    whole = false;
                    break;
                }
                loops.push_back(-h);
                for (int i = 0; i < h; ++i) loops.push_back(faceList[end + 1 + i]);
                end += 1 + h;
            }
            if (!whole) break;
            const CaptureLook faceLook = FaceLook(faces, face, look);
            const bool visible = !faces || Visible(faces->Visibility(), face);
            const int* idx = loops.data() + 1;
            if (visible && k == 3 && end == pos + 4) {
                MakeSolid3(points[idx[0]], points[idx[1]], points[idx[2]], faceLook, target);
            } else if (visible) {
                Vector3 normal{0.0, 0.0, 1.0};
                for (int i = 0; i + 2 < k; ++i) {
                    if (ThreePointNormal(points[idx[i]], points[idx[i + 1]], points[idx[i + 2]], &normal)) break;
                }
                TriangleState state{points, normal, faceLook, target};
                TriangulatePolygon(points, &state.normal, loops.data(), static_cast<int>(loops.size()),
                                   &TriangleToSolid, &state);
            }
            ++face;
            pos = end;
        }
    }
    if (!edges && !outlines) return 0;
    // Edges of every loop; without edge data (outlines) each loop is drawn as a closed outline.
    std::int64_t edge = 0;
    int pos = 0;
    while (pos < m) {
        const int k = loopLength(pos);
        if (k == 0) break;
        const std::int32_t* idx = faceList + pos + 1;
        if (edges) {
            for (int i = 0; i < k; ++i, ++edge) {
                if (!Visible(edges->Visibility(), edge)) continue;
                MakeLine(points[idx[i]], points[idx[(i + 1) % k]], EdgeLook(edges, edge, look), target);
            }
        } else {
            std::vector<Point3> loop;
            loop.reserve(static_cast<std::size_t>(k));
            for (int i = 0; i < k; ++i) loop.push_back(points[idx[i]]);
            Polyline(k, loop.data());
            const Point3 closing[2] = {loop.back(), loop.front()};
            Polyline(2, closing);
        }
        pos += 1 + k;
    }
    return 0;
}

namespace {

// One text entity: the style of legacy index 0, the position in the normal's object coordinates, the
// rotation about the normal, the mirror flags, the text.
void MakeText(const Point3& position, const Vector3& normal, const Vector3& direction, double height,
              double widthFactor, double obliqueAngle, const char* text, int mirrorX, int mirrorY,
              const CaptureLook& look, CaptureTarget* target) {
    const Vector3 n = UnitNormal(normal);
    const NormalFrame frame(n);
    auto* entity = new ApiText();
    if (!Usable(entity)) return;
    const ObjectId style = IdByIndex(0, kLegacyKindTextStyle);
    if (style != kNullObjectId) ApiTextSetStyle(entity, style);
    ApiTextSetPosition(entity, PointBy(frame.toObject, position));
    ApiTextSetRotation(entity, TextRotation(frame, n, direction));
    ApiTextSetNormal(entity, n);
    ApiTextSetHeight(entity, height);
    ApiTextSetWidthFactor(entity, widthFactor);
    ApiTextSetOblique(entity, obliqueAngle);
    if (mirrorX || mirrorY) {
        if (auto* impl = dynamic_cast<EntityTextImpl*>(ObjectImpl(entity))) {
            impl->TextSetMirroredX(mirrorX != 0);
            impl->TextSetMirroredY(mirrorY != 0);
        }
    }
    ApiTextSetString(entity, text ? text : "");
    Finish(entity, look, target);
}

}  // namespace

int CaptureDevice::Text(const Point3& position, const Vector3& normal, const Vector3& direction, double height,
                        double widthFactor, double obliqueAngle, const char* text) {
    MakeText(position, normal, direction, height, widthFactor, obliqueAngle, text, 0, 0,
             LookOf(attributes, false), target);
    return 0;
}

int CaptureDevice::StyledText(const Point3& position, const Vector3& normal, const Vector3& direction,
                              const char* text, int length, int /*raw*/, TextStyleParamsHandle* style) {
    const char* whole = text ? text : "";
    const std::size_t available = std::strlen(whole);
    const std::size_t take = length < 0 ? available : std::min(available, static_cast<std::size_t>(length));
    const std::string kept(whole, take);
    const double height = style ? style->Height() : kTextStyleDefaultHeight;
    const double widthFactor = style ? style->WidthFactor() : 1.0;
    const double oblique = style ? style->ObliqueAngle() : 0.0;
    MakeText(position, normal, direction, height, widthFactor, oblique, kept.c_str(), style ? style->Backward() : 0,
             style ? style->UpsideDown() : 0, LookOf(attributes, false), target);
    return 0;
}

namespace {

// An unbounded line's segment within the drawing extents: the points through the entity matrix, clipped,
// and back.
template <typename Clip>
void UnboundedLine(const Point3& a, const Point3& b, Clip clip, const CaptureLook& look, CaptureTarget* target) {
    // Two coinciding points give no direction: nothing to make.
    if (Point3NearDefault(a, b)) return;
    Point3 p = PointBy(*EntityMatrix(), a);
    Point3 q = PointBy(*EntityMatrix(), b);
    if (clip(&p, &q) != 1) return;
    Transform34 inverse;
    InvertTransform(&inverse, EntityMatrix());
    MakeLine(PointBy(inverse, p), PointBy(inverse, q), look, target);
}

}  // namespace

int CaptureDevice::ConstructionLine(const Point3& p1, const Point3& p2) {
    UnboundedLine(p1, p2, &LineClipToBox, LookOf(attributes, true), target);
    return 0;
}

int CaptureDevice::Ray(const Point3& base, const Point3& through) {
    UnboundedLine(base, through, &RayClipToBox, LookOf(attributes, true), target);
    return 0;
}

void CaptureDevice::Install(GraphicsContext* context) {
    Uninstall();
    GraphicsContext* into = context ? context : owner;
    if (!into) return;
    installedIn_ = into;
    savedGeometry_ = into->Geometry();
    savedAttributes_ = into->Attributes();
    into->SetGeometry(this);
    into->SetAttributes(attributes);
}

void CaptureDevice::Uninstall() {
    if (!installedIn_) return;
    installedIn_->SetGeometry(savedGeometry_);
    installedIn_->SetAttributes(savedAttributes_);
    installedIn_ = nullptr;
    savedGeometry_ = nullptr;
    savedAttributes_ = nullptr;
}

int GraphicsCaptureObject(GraphicsRecordDrawFn draw, void* object, CaptureAttributes* attributes,
                          CaptureTarget* target) {
    GraphicsContext* context = TheGraphicsContext;
    if (!context || !draw) return 0;
    CaptureDevice device(context, attributes, target);
    device.Install();
    const int answer = draw(object, context);
    device.Uninstall();
    return answer;
}

}  // namespace drafter
