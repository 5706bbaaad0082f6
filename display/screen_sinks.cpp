// Screen geometry sinks (screen_sinks.h).
#include "display/screen_sinks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "display/entity_draw.h"
#include "display/graphics/graphics_context.h"
#include "display/graphics/graphics_data.h"
#include "display/regen.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "editing/face_output.h"
#include "editing/legacy_tables.h"
#include "geometry/line_plane.h"
#include "geometry/plane_helpers.h"
#include "geometry/scalar_math.h"
#include "geometry/transform34.h"
#include "geometry/triangulate.h"
#include "geometry/view_geometry.h"

namespace drafter {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// The sinks' drawing methods return this value on every path, early exits included. A caller
// learns whether the drawing is to be abandoned, not whether something was drawn.
int Answer() {
    return GraphicsDrawAbortPending();
}

// ---- Segments -----------------------------------------------------------------------------------------

// One segment in entity coordinates into the chained viewports, with the linetype (0: solid; cont 1 runs
// the pattern on).
void SinkSegment(const Point3& a, const Point3& b, int linetype, int cont) {
    // Linetype 0 bypasses the pattern code, so cont has no effect on a solid segment.
    if (linetype == 0) {
        EntitySegmentDraw(&a, &b);
        return;
    }
    // The linetype travels to the pattern code through the shared EntityDrawState rather than as
    // an argument. It is put back straight after the call, so that later entities do not inherit
    // this segment's pattern.
    const std::int16_t saved = EntityDrawState.effectiveLinetype;
    EntityDrawState.effectiveLinetype = static_cast<std::int16_t>(linetype);
    EntityLinetypedSegmentDraw(&a, &b, cont);
    EntityDrawState.effectiveLinetype = saved;
}

// The first segment passes cont 0 and later ones 1, so a dash pattern flows round the corners
// instead of restarting at each vertex. The closing segment needs more than two points, since with
// two it would retrace the only segment. Fewer than two points draw nothing.
inline void PolylineRoutine(int n, const Point3* points, int closed, int linetype) {
    for (int i = 0; i + 1 < n; ++i) SinkSegment(points[i], points[i + 1], linetype, i > 0 ? 1 : 0);
    if (closed && n > 2) SinkSegment(points[n - 1], points[0], linetype, 1);
}

// ---- Filled areas -------------------------------------------------------------------------------------

struct TriangleState {
    // Borrowed from the caller and indexed by the triangulator's vertex numbers, so it must be the
    // same array that was handed to TriangulatePolygon.
    const Point3* points;
};

// Callback of TriangulatePolygon, which hands back vertex indices rather than points. The corners
// are copied out of the const array because FaceEntityDraw is given an array of its own to work
// on.
void FillTriangle(void* user, int i0, int i1, int i2) {
    const auto* state = static_cast<TriangleState*>(user);
    Point3 corners[3] = {state->points[i0], state->points[i1], state->points[i2]};
    FaceEntityDraw(corners, 3, kFaceFill);
}

}  // namespace

// Sums one term per edge, which gives a vector along the normal whose length is twice the enclosed
// area. A counter-clockwise unit square in the xy plane sums to (0, 0, 2) and comes back as (0, 0,
// 1); clockwise order flips the sign.
Vector3 PolygonNormal(int n, const Point3* points) {
    // Newell's normal: robust for concave loops.
    Vector3 normal{0, 0, 0};
    for (int i = 0; i < n; ++i) {
        const Point3& a = points[i];
        // The modulo joins the last point to the first, so callers pass the loop without repeating
        // its first point.
        const Point3& b = points[(i + 1) % n];
        normal.x += (a.y - b.y) * (a.z + b.z);
        normal.y += (a.z - b.z) * (a.x + b.x);
        normal.z += (a.x - b.x) * (a.y + b.y);
    }
    // A loop without area, or an empty one, sums to zero. It is returned as the zero vector,
    // because normalising would divide by a zero length; callers cannot count on a unit vector.
    if (Vector3Length(normal) > 0.0) Vector3Normalize(normal);
    return normal;
}

namespace {

// The loops (count, indices... with negative counts for holes; no terminator) filled by triangles.
void FillLoops(const Point3* points, const std::vector<int>& loops, const Vector3& normal) {
    // The state lives on this stack frame, so it serves the triangle callbacks made while
    // TriangulatePolygon runs and must not be kept beyond that. The size passed on counts the
    // integers of the list, loop counts included, not the vertices.
    TriangleState state{points};
    TriangulatePolygon(points, &normal, loops.data(), static_cast<int>(loops.size()), &FillTriangle, &state);
}

// The fill goes first and the outline second, so the edges stay visible on top of the area. The
// no-draw kind stops just the fill here; the outline relies on the callers having tested the kind
// already.
void PolygonRoutine(int n, const Point3* points, int regenKind, int linetype, int fillType) {
    if (fillType == kGraphicsFillAreas && regenKind != kRegenKindNoDraw) {
        std::vector<int> loop;
        loop.reserve(static_cast<std::size_t>(n) + 2);
        loop.push_back(n);
        for (int i = 0; i < n; ++i) loop.push_back(i);
        FillLoops(points, loop, PolygonNormal(n, points));
    }
    PolylineRoutine(n, points, 1, linetype);
}

// ---- Curves ---------------------------------------------------------------------------------------------

double DeviationOf(double (*deviation)(const void*, const Point3&), const void* context, const Point3& at) {
    // A deviation of 0 makes CurveStepCount fall back to its default number of steps per turn.
    return deviation ? deviation(context, at) : 0.0;
}

// The arc's points from the centre, in the plane of the normal, starting along start, over sweep.
std::vector<Point3> ArcPoints(const Point3& centre, double radius, const Vector3& normal, const Vector3& start,
                              double sweep, double deviation) {
    // A zero normal is taken as the z axis, so the division inside the normalising step is never
    // by zero.
    Vector3 n = normal;
    if (Vector3Length(n) == 0.0) n = Vector3{0, 0, 1};
    Vector3Normalize(n);
    // Removes the part of start that lies along the normal, so the first point falls in the arc's
    // plane even if the caller's direction is tilted. A start that is zero or parallel to the
    // normal leaves nothing, and an axis derived from the normal takes its place.
    Vector3 u = start - n * Vector3Dot(start, n);
    if (Vector3Length(u) == 0.0) ExtrusionXAxis(&u, n);
    Vector3Normalize(u);
    // n, u and v form a right-handed set, so a positive sweep runs counter-clockwise when seen
    // from the tip of the normal, and a negative one runs clockwise.
    const Vector3 v = Vector3Cross(n, u);
    // CurveStepCount returns at least 1, which keeps the division by steps below valid. Both ends
    // are included, so there is one point more than there are steps.
    const int steps = CurveStepCount(radius, sweep, deviation);
    std::vector<Point3> points(static_cast<std::size_t>(steps) + 1);
    for (int i = 0; i <= steps; ++i) {
        const double t = sweep * i / steps;
        points[i] = centre + u * (radius * std::cos(t)) + v * (radius * std::sin(t));
    }
    return points;
}

// A sector becomes the loop centre, arc start to arc end, and back to the centre. A chord closes
// from the arc's end to its start. Other arc types stay open and are not filled, whatever the fill
// type says.
void ArcRoutine(const Point3& centre, double radius, const Vector3& normal, const Vector3& start, double sweep,
                int linetype, int arcType, int fillType, double deviation, int regenKind) {
    std::vector<Point3> points = ArcPoints(centre, radius, normal, start, sweep, deviation);
    // The centre must be inserted before the loop is closed or filled, since the loop order alone
    // makes the two straight sides of the sector.
    if (arcType == kArcTypeSector) points.insert(points.begin(), centre);
    const bool closed = arcType == kArcTypeSector || arcType == kArcTypeChord;
    if (closed && fillType == kGraphicsFillAreas) {
        PolygonRoutine(static_cast<int>(points.size()), points.data(), regenKind, linetype, fillType);
        return;
    }
    PolylineRoutine(static_cast<int>(points.size()), points.data(), closed ? 1 : 0, linetype);
}

void CircleRoutine(const Point3& centre, double radius, const Vector3& normal, int linetype, int fillType,
                   double deviation, int regenKind) {
    // The normal is settled here as well as in ArcPoints, because ExtrusionXAxis needs a usable
    // normal to derive the starting direction from. Where the circle starts matters for a
    // linetype, whose pattern begins there.
    Vector3 n = normal;
    if (Vector3Length(n) == 0.0) n = Vector3{0, 0, 1};
    Vector3Normalize(n);
    Vector3 x;
    ExtrusionXAxis(&x, n);
    std::vector<Point3> points = ArcPoints(centre, radius, n, x, kTwoPi, deviation);
    // Both routines below close the loop themselves; a repeated point would add a closing segment
    // of no length.
    points.pop_back();  // the closing point equals the first
    if (fillType == kGraphicsFillAreas)
        PolygonRoutine(static_cast<int>(points.size()), points.data(), regenKind, linetype, fillType);
    else
        PolylineRoutine(static_cast<int>(points.size()), points.data(), 1, linetype);
}

// The circle through three points: its centre (world), radius and unit normal, plane coordinates of the
// ends and the centre → 0 when the points do not give one.
struct Circle3 {
    Point3 centre;
    double radius;
    Vector3 normal;
    // The first and third points in plane coordinates. ArcThrough3On takes its start and end
    // angles from them; the middle point is not needed once the normal has fixed the direction.
    Point3 q1, q3;
    double cx, cy;
};
// The three points are turned into the coordinates of their own plane, where the problem is
// two-dimensional, and the centre found there is turned back. On failure the result is 0 and out
// is left untouched, so callers must test the result before reading it.
int CircleThrough(const Point3& p1, const Point3& p2, const Point3& p3, Circle3* out) {
    double n[3];
    if (PlaneNormalFrom3Points(n, p2.Data(), p3.Data(), p1.Data()) != 0) return 0;
    Vector3 normal{n[0], n[1], n[2]};
    if (Vector3Length(normal) == 0.0) return 0;
    Vector3Normalize(normal);
    Transform34 t, ti;
    TransformFromNormal(&t, &normal);
    TransformToNormal(&ti, &normal);
    Point3 q1, q2, q3;
    TransformPoint(&q1, &p1, &ti, 1);
    TransformPoint(&q2, &p2, &ti, 1);
    TransformPoint(&q3, &p3, &ti, 1);
    double c[3];
    if (!CircleFrom3Points(q1.Data(), q2.Data(), q3.Data(), c)) return 0;
    // The points share one height in their plane's coordinates, so q1.z is the centre's height
    // too. Without it the centre would land on the parallel plane through the origin.
    const Point3 local{c[0], c[1], q1.z};
    TransformPoint(&out->centre, &local, &t, 1);
    out->radius = c[2];
    out->normal = normal;
    out->q1 = q1;
    out->q3 = q3;
    out->cx = c[0];
    out->cy = c[1];
    return 1;
}

// ---- Meshes and shells ----------------------------------------------------------------------------------

// Sets an element's colour and layer from the data arrays on the attribute sink; the sink's own values
// come back with Restore.
struct AttributeOverride {
    GraphicsAttributes* sink;
    // Taken when the override is built, so build it before the first Apply; otherwise Restore
    // would bring back an element's values instead of the sink's own.
    std::int16_t colour, layer, linetype;
    explicit AttributeOverride(GraphicsAttributes* s)
        : sink(s), colour(s ? s->Colour() : 0), layer(s ? s->Layer() : 0), linetype(s ? s->Linetype() : 0) {}
    void Apply(const std::int16_t* colours, const std::int16_t* layerIndices, const char** layerNames, int i) {
        if (!sink) return;
        // A name takes precedence over an index. A null entry in the name array falls through to
        // the index for that element, and without a colour array the colour is left alone.
        if (layerNames && layerNames[i])
            sink->SetLayerName(layerNames[i]);
        else if (layerIndices)
            sink->SetLayerIndex(layerIndices[i]);
        if (colours) sink->SetColour(colours[i]);
    }
    // The linetype is returned to be passed along with the segment and is not written to the sink.
    // The order is name, then index, then the sink's own value; a name not found in the table
    // gives 0, a solid line.
    int Linetype(const std::int16_t* indices, const char** names, int i) const {
        if (names && names[i]) {
            const int found = GraphicsTableIndexOf(kLegacyTableLinetype, names[i]);
            return found >= 0 ? found : 0;
        }
        if (indices) return indices[i];
        return linetype;
    }
    // Puts back layer and colour alone, since Apply changes nothing else. The comparisons spare
    // the sink a setter call when the value already matches. The layer returns by index even if
    // Apply set it by name.
    void Restore() {
        if (!sink) return;
        if (sink->Layer() != layer) sink->SetLayerIndex(layer);
        if (sink->Colour() != colour) sink->SetColour(colour);
    }
};

// The index must be the element's position in the attribute arrays, so callers go on counting over
// edges that are hidden here. Edges pass cont 0: the dash pattern starts afresh on every one.
void EdgeDraw(const Point3& a, const Point3& b, EdgeAttributesHandle* edges, int index, AttributeOverride* o) {
    if (edges) {
        if (const std::int32_t* vis = edges->Visibility(); vis && vis[index] == 0) return;
        o->Apply(edges->Colours(), edges->LayerIndices(), edges->LayerNames(), index);
        SinkSegment(a, b, o->Linetype(edges->LinetypeIndices(), edges->LinetypeNames(), index), 0);
        return;
    }
    SinkSegment(a, b, o->linetype, 0);
}

// Expects rows times columns points, stored row by row. Faces are filled first and edges drawn
// over them. Unlike in ShellRoutine, the filling needs a face attribute handle as well as the fill
// type.
void MeshRoutine(int rows, int columns, const Point3* points, EdgeAttributesHandle* edges,
                 FaceAttributesHandle* faces, int regenKind, GraphicsAttributes* sink) {
    if (regenKind == kRegenKindNoDraw || rows < 1 || columns < 1 || !points) return;
    AttributeOverride o(sink);
    const int fillType = sink ? sink->FillType() : 0;
    if (faces && fillType == kGraphicsFillAreas) {
        int face = 0;
        for (int i = 0; i + 1 < rows; ++i) {
            // The face number advances in the loop header, so the continue for a hidden face still
            // moves it on and later faces keep their own attributes.
            for (int j = 0; j + 1 < columns; ++j, ++face) {
                if (const std::int32_t* vis = faces->Visibility(); vis && vis[face] == 0) continue;
                o.Apply(faces->Colours(), faces->LayerIndices(), faces->LayerNames(), face);
                // The corners run round the cell, not row by row, as a row-by-row order would give
                // a crossed quadrilateral. With 4 columns, i = 1 and j = 2 take points 6, 7, 11
                // and 10.
                Point3 corners[4] = {points[i * columns + j], points[i * columns + j + 1],
                                     points[(i + 1) * columns + j + 1], points[(i + 1) * columns + j]};
                FaceEntityDraw(corners, 4, kFaceFill);
            }
        }
    }
    // One counter numbers both directions: first the edges along the rows, then those along the
    // columns, column by column. A mesh of 3 rows and 4 columns has edges 0 to 8 along its rows
    // and 9 to 16 along its columns. Changing the loop order would shift the edge attributes.
    int edge = 0;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j + 1 < columns; ++j, ++edge)
            EdgeDraw(points[i * columns + j], points[i * columns + j + 1], edges, edge, &o);
    for (int j = 0; j < columns; ++j)
        for (int i = 0; i + 1 < rows; ++i, ++edge)
            EdgeDraw(points[i * columns + j], points[(i + 1) * columns + j], edges, edge, &o);
    o.Restore();
}

// The face list is a run of loops, each a count followed by that many point indices; a negative
// count marks a hole of the face before it. {4,0,1,2,3,-3,4,5,6} is one quadrilateral with a
// triangular hole. The list is walked twice, for fills and then for edges.
void ShellRoutine(int n, const Point3* points, int m, const std::int32_t* faceList, EdgeAttributesHandle* edges,
                  FaceAttributesHandle* faces, int regenKind, GraphicsAttributes* sink) {
    if (regenKind == kRegenKindNoDraw || !points || !faceList) return;
    AttributeOverride o(sink);
    const int fillType = sink ? sink->FillType() : 0;
    // Indices come from the caller's list, so they are checked against the point count before
    // points is read through them.
    auto valid = [n](int index) { return index >= 0 && index < n; };
    // Faces: a loop and the hole loops after it.
    if (fillType == kGraphicsFillAreas) {
        int face = 0;
        int pos = 0;
        while (pos < m) {
            const int count = faceList[pos];
            // A face has to open with a positive count of at least 3 whose indices fit in the
            // list. Anything else ends the filling, because the start of the next face can no
            // longer be told.
            if (count < 3 || pos + 1 + count > m) break;
            std::vector<int> loops;
            int end = pos;
            bool ok = true;
            // Collects the outer loop, then each following loop with a negative count. In the
            // example above, the first pass moves end from 0 to 5, where -3 continues the face,
            // and the second moves it to 9, the end of the list.
            do {
                const int k = std::abs(faceList[end]);
                if (end + 1 + k > m) {
                    ok = false;
                    break;
                }
                // The sign is rebuilt for the triangulator: positive for the outer loop, negative
                // for holes.
                loops.push_back(end == pos ? k : -k);
                for (int i = 0; i < k; ++i) {
                    ok = ok && valid(faceList[end + 1 + i]);
                    loops.push_back(faceList[end + 1 + i]);
                }
                end += 1 + k;
            } while (end < m && faceList[end] < 0);
            // A bad index or a loop running past the list ends the filling altogether, before a
            // point is read through it. The edge pass below still runs and makes its own checks.
            if (!ok) break;
            const bool visible = !faces || !faces->Visibility() || faces->Visibility()[face] != 0;
            if (visible) {
                if (faces) o.Apply(faces->Colours(), faces->LayerIndices(), faces->LayerNames(), face);
                // PolygonNormal wants points in a row, so the outer loop is gathered here. Holes
                // are left out: they may run the other way round and would weaken or turn the
                // normal.
                std::vector<Point3> outer;
                for (int i = 0; i < count; ++i) outer.push_back(points[faceList[pos + 1 + i]]);
                FillLoops(points, loops, PolygonNormal(count, outer.data()));
            }
            // Hidden faces are counted and hole loops are not, so the number matches the position
            // in the face attribute arrays.
            ++face;
            pos = end;
        }
    }
    // Edges of every loop.
    int edge = 0;
    int pos = 0;
    while (pos < m) {
        // The sign has no meaning for edges: the outlines of holes are drawn like those of faces.
        // A count of 0 or one that overruns the list ends the walk.
        const int k = std::abs(faceList[pos]);
        if (k == 0 || pos + 1 + k > m) break;
        // The edge number advances even if an index is bad and the edge is skipped, which keeps
        // later edges on their own attributes. An edge shared by two faces is listed, numbered and
        // drawn once for each.
        for (int i = 0; i < k; ++i, ++edge) {
            const int a = faceList[pos + 1 + i];
            const int b = faceList[pos + 1 + (i + 1) % k];
            if (valid(a) && valid(b)) EdgeDraw(points[a], points[b], edges, edge, &o);
        }
        pos += 1 + k;
    }
    o.Restore();
}

// ---- Text -----------------------------------------------------------------------------------------------

void TextRoutine(const Point3& position, const Vector3& normal, const Vector3& direction, double height,
                 double widthFactor, double oblique, const char* text, int length, int raw, int regenKind) {
    if (regenKind == kRegenKindNoDraw || !text) return;
    Vector3 n = normal;
    if (Vector3Length(n) == 0.0) n = Vector3{0, 0, 1};
    Vector3Normalize(n);
    Transform34 plane, toPlane;
    // plane leads from the text's plane to entity coordinates and toPlane back. Position and
    // direction go through toPlane so that the text can be laid out in two dimensions.
    TransformFromNormal(&plane, &n);
    TransformToNormal(&toPlane, &n);
    Point3 at;
    TransformPoint(&at, &position, &toPlane, 1);
    Vector3 d;
    // The last argument is 0 here and 1 for the position, because the direction is a vector and
    // not a place.
    TransformPoint(reinterpret_cast<Point3*>(&d), reinterpret_cast<const Point3*>(&direction), &toPlane, 0);
    // A direction along the normal leaves nothing in the plane, and the text is then not rotated.
    // Otherwise the angle is that of the direction's shadow in the plane: d = (0, 1, 0) gives a
    // quarter turn.
    const double rotation = (d.x == 0.0 && d.y == 0.0) ? 0.0 : ArcTangent2(d.y, d.x);
    Transform34 textMatrix;
    TextDrawWithFont(&textMatrix, rotation, height, &at, widthFactor, oblique, 0);
    Transform34 inPlane, t;
    // The matrices are chained from the inside out: text layout, then the text's plane, then the
    // entity matrix already in force. Another order would turn the text about the wrong origin.
    ComposeTransforms(&inPlane, &textMatrix, &plane);
    ComposeTransforms(&t, &inPlane, EntityMatrix());
    // The set must be matched by the pop after the string is drawn, or what is drawn next would be
    // placed by the text's matrix.
    EntityMatrixSet(&t);
    TextDrawString(text, length, raw, 1);
    EntityMatrixPop();
}

// ---- Unbounded lines --------------------------------------------------------------------------------------

// The point of the line a + t (b - a) at depth z.
Point3 AtDepth(const Point3& a, const Point3& b, double z) {
    // The depths of a and b must differ; callers test this first. t is not limited to 0..1, so the
    // point may lie outside the segment: from a.z = 0 and b.z = -10, a depth of -20 gives t = 2.
    const double dz = b.z - a.z;
    const double t = (z - a.z) / dz;
    return a + (b - a) * t;
}
Point3 AtX(const Point3& a, const Point3& b, double x) {
    // Needs a.x and b.x to differ. The y and z values follow along the line, so z is altered too,
    // which the perspective code has to undo.
    const double t = (x - a.x) / (b.x - a.x);
    return a + (b - a) * t;
}
Point3 AtY(const Point3& a, const Point3& b, double y) {
    const double t = (y - a.y) / (b.y - a.y);
    return a + (b - a) * t;
}

// Uses CurrentViewport, as ToWorld does, so code that walks the viewport chain must set it before
// calling either one.
void ToEye(Point3* p) {
    Point3 e;
    TransformPoint(&e, p, &CurrentViewport->viewMatrix(), 1);
    *p = e;
}
void ToWorld(Point3* p) {
    Point3 w;
    TransformPoint(&w, p, &CurrentViewport->inverseViewMatrix(), 1);
    *p = w;
}

double NearDepth() {
    return CurrentViewport->eyeDistance() * kLineNearFactor;
}
double FarDepth() {
    // Depth falls with distance from the eye, so without back clipping the far limit is the front
    // clip depth less a margin, which lies further away.
    Viewport* const v = CurrentViewport;
    return (v->viewMode & kViewModeBackClip) ? v->geometry.backClipDepth
                                             : v->geometry.frontClipDepth - kLineDepthMargin;
}

// A world segment with a linetype in the current viewport alone (the entity matrix is already applied).
void LinetypeSegmentRoutine(const Point3& a, const Point3& b, int linetype) {
    // The segment routine draws into the whole active chain, so the chain is cut down to this
    // viewport for one call. Both links must be restored before returning: UnboundedWorldDraw goes
    // on through chainNext afterwards.
    Viewport* const v = CurrentViewport;
    Viewport* const head = ActiveChainHead;
    Viewport* const next = v->chainNext;
    ActiveChainHead = v;
    v->chainNext = nullptr;
    TransformStateSave(0);
    SinkSegment(a, b, linetype, 0);
    TransformStateSave(1);
    v->chainNext = next;
    ActiveChainHead = head;
}

void EyeSegmentClipped(Point3 a, Point3 b) {
    // Without an installed hook nothing is drawn. The points are passed by value, so the hook
    // receives the addresses of copies and cannot disturb the caller's points.
    if (FaceOutputHooksGet().vectorClipped) FaceOutputHooksGet().vectorClipped(&a, &b);
}
void EyeSegmentDirect(Point3 a, Point3 b) {
    if (FaceOutputHooksGet().vectorDirect) FaceOutputHooksGet().vectorDirect(&a, &b);
}

using ExtendFn = int (*)(Point3*, Point3*);

// Steps 3 to 5 of the unbounded lines of GraphicsGeometry: p and q are in world coordinates.
void UnboundedWorldDraw(Point3 p, Point3 q, ExtendFn extend) {
    Viewport* const current = CurrentViewport;
    if (!current || current->listRecordingOff) return;
    const int lt = EffectiveLinetypeIndex();
    // viewKind 2 draws in the current viewport alone, through the branch at the end; other kinds
    // draw in each viewport of the active chain.
    if (current->viewKind != 2) {
        for (Viewport* v = ActiveChainHead; v; v = v->chainNext) {
            // extend, ToWorld and the linetype routine read CurrentViewport, so it has to follow
            // the walk.
            CurrentViewport = v;
            // extend overwrites its points with eye coordinates fitted to one viewport, so each
            // viewport starts from a new copy of the world points.
            Point3 a = p, b = q;
            if (!extend(&a, &b)) continue;
            if (lt != 0) {
                // After extend the points are in eye coordinates, while the linetype path takes
                // world points and applies the view itself.
                ToWorld(&a);
                ToWorld(&b);
                LinetypeSegmentRoutine(a, b, lt);
            } else if (v->viewMode & 0x7) {
                DrawClippedVector(&a, &b);
            } else {
                EyeSegmentClipped(a, b);
            }
        }
        // The walk leaves CurrentViewport on the last viewport, so it is set to the chain's head.
        // With an empty chain it was never moved.
        if (ActiveChainHead) CurrentViewport = ActiveChainHead;
        return;
    }
    if (!extend(&p, &q)) return;
    if (lt != 0) {
        ToWorld(&p);
        ToWorld(&q);
        LinetypeSegmentRoutine(p, q, lt);
    } else if (current->viewMode & 0x7) {
        EyeSegmentClipped(p, q);
    } else {
        EyeSegmentDirect(p, q);
    }
}

int UnboundedGeometry(const Point3& p1, const Point3& p2, ExtendFn extend) {
    // Two points that nearly coincide give no usable direction, so the line is dropped before
    // anything is changed.
    if (Point3NearDefault(p1, p2)) return Answer();
    // The extended segment ends at the window's edges and depends on the view, so it must not
    // count towards the drawing's extents. Tracking is off during the drawing and comes back with
    // its earlier value.
    const std::int16_t tracking = ExtentsTracking;
    ExtentsTracking = 0;
    Point3 p, q;
    TransformPoint(&p, &p1, EntityMatrix(), 1);
    TransformPoint(&q, &p2, EntityMatrix(), 1);
    UnboundedWorldDraw(p, q, extend);
    ExtentsTracking = tracking;
    return Answer();
}

// The per-viewport form: no linetype case, tracking left alone. walkKinds: the largest viewKind that walks
// the chain (-1: any but 2).
int UnboundedViewport(const Point3& p1, const Point3& p2, ExtendFn extend, int isRay) {
    if (Point3NearDefault(p1, p2)) return Answer();
    Viewport* const current = CurrentViewport;
    if (!current || current->listRecordingOff) return Answer();
    Point3 p, q;
    TransformPoint(&p, &p1, EntityMatrix(), 1);
    TransformPoint(&q, &p2, EntityMatrix(), 1);
    const int kind = current->viewKind;
    if (kind == 2) {
        if (!extend(&p, &q)) return Answer();
        if (current->viewMode & 0x7)
            EyeSegmentClipped(p, q);
        else
            EyeSegmentDirect(p, q);
        return Answer();
    }
    // Kind 2 has been dealt with above, so this stops rays for kinds above 2; construction lines
    // of those kinds still walk the chain.
    if (isRay && kind > 1) return Answer();
    for (Viewport* v = ActiveChainHead; v; v = v->chainNext) {
        CurrentViewport = v;
        Point3 a = p, b = q;
        if (!extend(&a, &b)) continue;
        if (v->viewKind == 0 && !v->chainNext) {
            ToWorld(&a);
            ToWorld(&b);
        }
        if (v->viewMode & 0x7)
            DrawClippedVector(&a, &b);
        else
            EyeSegmentClipped(a, b);
    }
    if (ActiveChainHead) CurrentViewport = ActiveChainHead;
    return Answer();
}

// ---- Extents ------------------------------------------------------------------------------------------

void ExtentsAdd(const Point3& a, const Point3& b) {
    if (FaceOutputHooksGet().extentsAdd) FaceOutputHooksGet().extentsAdd(&a, &b);
}

void ModelTransformOf(Matrix44* out) {
    const Transform34* t = EntityMatrix();
    // The entity matrix holds three rows of four values. Starting from identity supplies the
    // fourth row, 0 0 0 1, which the loops do not write.
    Matrix44SetIdentity(out);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) out->At(r, c) = t->m[r][c];
}

int ExtentsBoxWorld(const Point3& low, const Point3& high) {
    if (!ExtentsTracking) return Answer();
    Point3 a = low, b = high;
    const Transform34* m = EntityMatrix();
    // Without element bits in the mask the matrix changes nothing, and the corners are passed on
    // as they are.
    if (m->mask & kTransformElementBits) {
        TransformPoint(&a, &low, m, 1);
        TransformPoint(&b, &high, m, 1);
    }
    ExtentsAdd(a, b);
    return Answer();
}

// ---- The road's deviation -------------------------------------------------------------------------------

double WorldDeviation(const void* context, const Point3& at) {
    // The cast holds only if the context is a GraphicsContext. The macro below keeps to that by
    // pairing this function with GraphicsGeometry, whose owner is the context passed.
    return static_cast<const GraphicsContext*>(context)->Deviation(0, at);
}
double ViewDeviation(const void* context, const Point3& at) {
    return static_cast<const ViewGraphicsContext*>(context)->Deviation(0, at);
}

// The face routine of FaceDraw: an eye-coordinate face, outlined (mode 1) or filled (mode 2).
void FaceRoutine(const Point3* points, int count, int mode) {
    // PolygonOutput receives the points and the count by address and may change both, so it works
    // on copies. count must not exceed kPolygonPointsMax; FaceDraw passes 3 or 4.
    Point3 copy[kPolygonPointsMax];
    std::copy(points, points + count, copy);
    int n = count;
    const std::int16_t saved = FaceFillSuppressed;
    // Mode 1 suppresses the fill and leaves the outline. Mode 2 does not force a fill: it keeps
    // the flag as found, so a suppression already in force still holds.
    if (mode != 2) FaceFillSuppressed = 1;
    PolygonOutput(copy, &n);
    FaceFillSuppressed = saved;
}

// The triangle routine of PolygonEye: each triangle filled, in display coordinates.
struct EyeTriangleState {
    const Point3* points;
    int regenKind;
};
void EyeTriangle(void* user, int i0, int i1, int i2) {
    const auto* state = static_cast<EyeTriangleState*>(user);
    Point3 corners[3] = {state->points[i0], state->points[i1], state->points[i2]};
    int n = 3;
    PolygonOutput(corners, &n);
}

}  // namespace

// ---- Shared routines --------------------------------------------------------------------------------------

int CurveStepCount(double radius, double sweep, double deviation) {
    // The step count is worked out per full turn and then scaled by the sweep, so arcs and circles
    // of one radius are equally smooth. The absolute value lets clockwise sweeps through.
    const double turn = std::fabs(sweep) / kTwoPi;
    int perTurn = kCurveDefaultSteps;
    const double r = std::fabs(radius);
    if (deviation > 0.0 && r > 0.0) {
        // A tolerance as large as the radius accepts the coarsest curve. Sorting this case out
        // first also keeps the argument of acos above 0 and within its domain.
        if (deviation >= r) {
            perTurn = kCurveMinSteps;
        } else {
            // The gap between a chord and its arc is r(1 - cos(step / 2)), solved here for the
            // step. A radius of 10 and a deviation of 0.1 give a step of about 0.283 and, rounded
            // up, 23 steps per turn before clamping; a half turn then takes 12.
            const double step = 2.0 * std::acos(1.0 - deviation / r);
            const double wanted = std::ceil(kTwoPi / step);
            // Compared as a double before the cast, since a tiny deviation can ask for more steps
            // than an int holds, or for infinitely many if the step rounds to 0.
            perTurn = wanted > kCurveMaxSteps ? kCurveMaxSteps : static_cast<int>(wanted);
        }
    }
    perTurn = std::clamp(perTurn, kCurveMinSteps, kCurveMaxSteps);
    const int steps = static_cast<int>(std::ceil(perTurn * turn));
    // A zero sweep would give 0 steps; ArcPoints divides by this count.
    return std::max(1, steps);
}

// Takes world points and leaves eye coordinates in the same variables. 0 means there is nothing to
// draw, and the points may have been converted by then, so a caller that needs them again must
// pass copies.
int LineExtendToView(Point3* p, Point3* q) {
    Viewport* const v = CurrentViewport;
    if (!v) return 0;
    ToEye(p);
    ToEye(q);
    const bool perspective = (v->viewMode & kViewModePerspective) != 0;
    double pz = 0.0, qz = 0.0;
    if (perspective) {
        const double dz = q->z - p->z;
        const double near = NearDepth();
        // A line parallel to the screen keeps its depth and is dropped if that lies nearer than
        // the near limit. Other lines are cut to the near and far depths, so that both ends can be
        // projected.
        if (dz == 0.0) {
            if (p->z > near) return 0;
        } else {
            const Point3 a = *p, b = *q;
            *p = AtDepth(a, b, near);
            *q = AtDepth(a, b, FarDepth());
        }
        pz = p->z;
        qz = q->z;
        PerspectivePoint(p);
        PerspectivePoint(q);
    }
    const double* w = v->marginWindow;
    const double dx = q->x - p->x;
    const double dy = q->y - p->y;
    const Point3 a = *p, b = *q;
    // Stretches along the axis with the larger difference, which keeps the other coordinate from
    // running far out. From (0, 0) to (4, 1) with x limits -10 and 10, the ends become (-10, -2.5)
    // and (10, 2.5). A line seen end-on has neither difference and stays as it is.
    if (dx != 0.0 && (dy == 0.0 || std::fabs(dx) > std::fabs(dy))) {
        *p = AtX(a, b, w[0]);
        *q = AtX(a, b, w[1]);
    } else if (dy != 0.0) {
        *p = AtY(a, b, w[2]);
        *q = AtY(a, b, w[3]);
    }
    if (perspective) {
        // AtX and AtY changed z as well, so the depths saved before the projection go back in
        // before it is undone.
        p->z = pz;
        q->z = qz;
        PerspectiveUndo(p);
        PerspectiveUndo(q);
    }
    return 1;
}

// Uses the same conventions as LineExtendToView, but stretches one way: through is moved out to
// the window edge the ray heads for, and base is changed only to cut off a part outside the view.
int RayExtendToView(Point3* base, Point3* through) {
    Viewport* const v = CurrentViewport;
    if (!v) return 0;
    ToEye(base);
    ToEye(through);
    const bool perspective = (v->viewMode & kViewModePerspective) != 0;
    double bz = 0.0, sz = 0.0;
    if (perspective) {
        const Point3 b = *base, s = *through;
        const double dz = s.z - b.z;
        const double near = NearDepth();
        const double far = FarDepth();
        if (dz == 0.0) {
            if (b.z > near) return 0;
        } else if (dz < 0.0) {
            // The ray leads away from the eye. A base beyond the near depth is kept; one at or
            // before it is replaced by the point where the ray passes the near depth.
            if (b.z < near) {
                *through = AtDepth(b, s, far);
            } else if (b.z >= far) {
                *base = AtDepth(b, s, near);
                *through = AtDepth(b, s, far);
            } else {
                return 0;
            }
        } else {
            // The ray comes towards the eye. If its base is already nearer than the near limit it
            // can only move further out of view, so nothing is drawn.
            if (b.z > near) return 0;
            *base = AtDepth(b, s, near);
            *through = AtDepth(b, s, b.z > far ? b.z : far);
        }
        bz = base->z;
        sz = through->z;
        PerspectivePoint(base);
        PerspectivePoint(through);
    }
    const double* w = v->marginWindow;
    const Point3 b = *base, s = *through;
    const double dx = s.x - b.x;
    const double dy = s.y - b.y;
    if (dx != 0.0 && dy != 0.0) {
        if (std::fabs(dx) > std::fabs(dy)) {
            // The sign of the larger difference picks the edge. A base at (2, 1) and a through
            // point at (4, 2) with a right limit of 10 give t = 4 and the end (10, 5). If the base
            // is already past that edge, the end stays put.
            const double edge = dx < 0.0 ? w[0] : w[1];
            if (dx < 0.0 ? b.x >= edge : b.x <= edge) *through = AtX(b, s, edge);
        } else {
            const double edge = dy < 0.0 ? w[2] : w[3];
            if (dy < 0.0 ? b.y >= edge : b.y <= edge) *through = AtY(b, s, edge);
        }
    } else if (dx != 0.0) {
        const double edge = dx < 0.0 ? w[0] : w[1];
        if (dx < 0.0 ? b.x >= edge : b.x <= edge) through->x = edge;
        // A base outside the window on the side the ray comes from is pulled in to that edge: at x
        // = 50, heading left with a right limit of 10, it moves to 10. Only x changes, since the
        // ray is parallel to the axis.
        if (dx < 0.0 && b.x >= w[1]) base->x = w[1];
        if (dx > 0.0 && b.x <= w[0]) base->x = w[0];
    } else if (dy != 0.0) {
        const double edge = dy < 0.0 ? w[2] : w[3];
        if (dy < 0.0 ? b.y >= edge : b.y <= edge) through->y = edge;
        if (dy < 0.0 && b.y >= w[3]) base->y = w[3];
        if (dy > 0.0 && b.y <= w[2]) base->y = w[2];
    }
    if (perspective) {
        base->z = bz;
        through->z = sz;
        PerspectiveUndo(base);
        PerspectiveUndo(through);
    }
    return 1;
}

// Modes 0 and 1 take world points and outline or fill the face, working on a copy. Mode 2 converts
// the caller's own array to eye coordinates, and mode 3 expects it converted already; both go to
// the hooks. Other modes and counts are ignored.
void FaceDraw(Point3* points, int count, int mode) {
    Viewport* const v = CurrentViewport;
    if (!v || !points || (count != 3 && count != 4) || mode < 0 || mode > 3) return;
    if (mode <= 1) {
        Point3 copy[4];
        for (int i = 0; i < count; ++i) TransformPoint(&copy[i], &points[i], &v->viewMatrix(), 1);
        FaceRoutine(copy, count, mode + 1);
        return;
    }
    if (mode == 2)
        for (int i = 0; i < count; ++i) ToEye(&points[i]);
    const FaceOutputHooks& hooks = FaceOutputHooksGet();
    if (v->viewMode & 0x7) {
        if (hooks.faceClipped) hooks.faceClipped(points, count, 0);
    } else if (hooks.facePlain) {
        hooks.facePlain(points, count, 0);
    }
}

// ---- GraphicsGeometry and ViewportGeometrySink, screen form ----------------------------------------------------
// The world and the per-viewport geometry draw alike; they differ in the deviation of their curves and in how
// construction lines and rays reach the view.

namespace {

template <class G>
int KindOf(const G* g) {
    return g->owner ? g->owner->RegenKind() : 0;
}
template <class G>
GraphicsAttributes* SinkOf(const G* g) {
    return g->owner ? g->owner->Attributes() : nullptr;
}
int LinetypeOf(GraphicsAttributes* a) {
    // Without an attribute sink a shape is drawn solid, and FillOf likewise answers 0 for the fill
    // type.
    return a ? a->Linetype() : 0;
}
int FillOf(GraphicsAttributes* a) {
    return a ? a->FillType() : 0;
}

using DeviationFn = double (*)(const void*, const Point3&);

template <class G>
int CircleOn(G* g, DeviationFn deviation, const Point3& centre, double radius, const Vector3& normal) {
    if (KindOf(g) == kRegenKindNoDraw) return Answer();
    GraphicsAttributes* a = SinkOf(g);
    CircleRoutine(centre, radius, normal, LinetypeOf(a), FillOf(a), DeviationOf(deviation, g->owner, centre),
                  KindOf(g));
    return Answer();
}

template <class G>
int CircleThrough3On(G* g, const Point3& p1, const Point3& p2, const Point3& p3) {
    if (KindOf(g) == kRegenKindNoDraw) return Answer();
    Circle3 c;
    if (!CircleThrough(p1, p2, p3, &c)) return Answer();
    // Goes back through the sink's own Circle, so attributes and deviation are settled in one
    // place for both ways of giving a circle.
    return g->Circle(c.centre, c.radius, c.normal);
}

template <class G>
int ArcOn(G* g, DeviationFn deviationOf, const Point3& centre, double radius, const Vector3& normal,
          const Vector3& start, double sweep, int arcType) {
    if (KindOf(g) == kRegenKindNoDraw) return Answer();
    GraphicsAttributes* a = SinkOf(g);
    const double deviation = g->owner ? DeviationOf(deviationOf, g->owner, centre) : 0.0;
    ArcRoutine(centre, radius, normal, start, sweep, LinetypeOf(a), arcType, FillOf(a), deviation, KindOf(g));
    return Answer();
}

template <class G>
int ArcThrough3On(G* g, const Point3& p1, const Point3& p2, const Point3& p3, int arcType) {
    if (KindOf(g) == kRegenKindNoDraw) return Answer();
    Circle3 c;
    if (!CircleThrough(p1, p2, p3, &c)) return Answer();
    // The angles are measured in the circle's plane, about the centre in plane coordinates, not in
    // world x and y.
    const double start = ArcTangent2(c.q1.y - c.cy, c.q1.x - c.cx);
    const double end = ArcTangent2(c.q3.y - c.cy, c.q3.x - c.cx);
    // The raw difference may run the wrong way round: the arc drawn is the one through the middle point,
    // which is the counter-clockwise arc in the plane of the normal (PlaneNormalFrom3Points orders it so).
    double sweep = end - start;
    // For a start at 350 degrees and an end at 10, the raw difference of -340 becomes 20. Equal
    // angles give a full turn.
    if (sweep <= 0.0) sweep += kTwoPi;
    return g->Arc(c.centre, c.radius, c.normal, p1 - c.centre, sweep, arcType);
}

template <class G>
int PolylineOn(G* g, int count, const Point3* points) {
    if (KindOf(g) == kRegenKindNoDraw || count <= 0 || !points) return Answer();
    // A single point is drawn as a segment of no length, since PolylineRoutine would draw nothing
    // for it.
    if (count == 1) {
        SinkSegment(points[0], points[0], LinetypeOf(SinkOf(g)), 0);
        return Answer();
    }
    PolylineRoutine(count, points, 0, LinetypeOf(SinkOf(g)));
    return Answer();
}

template <class G>
int PolygonOn(G* g, int count, const Point3* points) {
    if (KindOf(g) == kRegenKindNoDraw || count < 3 || !points) return Answer();
    GraphicsAttributes* a = SinkOf(g);
    PolygonRoutine(count, points, KindOf(g), LinetypeOf(a), FillOf(a));
    return Answer();
}

template <class G>
int StyledTextOn(G* g, const Point3& position, const Vector3& normal, const Vector3& direction, const char* text,
                 int length, int raw, TextStyleParamsHandle* style) {
    // Without a style there is no height or width factor, so nothing is drawn. The fonts are
    // loaded before the text is drawn with them.
    if (style && KindOf(g) != kRegenKindNoDraw) {
        style->LoadFonts();
        TextRoutine(position, normal, direction, style->Height(), style->WidthFactor(), style->ObliqueAngle(), text,
                    length, raw, KindOf(g));
    }
    return Answer();
}

}  // namespace

// Defines the methods that the two sinks share, so a change here reaches both. Deviation is the
// function that reads the curve tolerance from the class's owner. Mesh and Shell accept vertex
// attributes but do not use them.
#define DRAFTER_SCREEN_GEOMETRY_COMMON(Class, Deviation)                                                            \
    void Class::ModelTransform(Matrix44* out) { ModelTransformOf(out); }                                          \
    void Class::ModelTransformInverse(Matrix44* out) {                                                           \
        ModelTransformOf(out);                                                                                   \
        Matrix44Invert(out);                                                                                     \
    }                                                                                                            \
    int Class::ExtentsBox(const Point3& low, const Point3& high) { return ExtentsBoxWorld(low, high); }          \
    int Class::Circle(const Point3& centre, double radius, const Vector3& normal) {                              \
        return CircleOn(this, &Deviation, centre, radius, normal);                                               \
    }                                                                                                            \
    int Class::CircleThrough3(const Point3& p1, const Point3& p2, const Point3& p3) {                           \
        return CircleThrough3On(this, p1, p2, p3);                                                               \
    }                                                                                                            \
    int Class::Arc(const Point3& centre, double radius, const Vector3& normal, const Vector3& start, double sweep, \
                   int arcType) {                                                                                \
        return ArcOn(this, &Deviation, centre, radius, normal, start, sweep, arcType);                          \
    }                                                                                                            \
    int Class::ArcThrough3(const Point3& p1, const Point3& p2, const Point3& p3, int arcType) {                  \
        return ArcThrough3On(this, p1, p2, p3, arcType);                                                         \
    }                                                                                                            \
    int Class::Polyline(int count, const Point3* points) { return PolylineOn(this, count, points); }             \
    int Class::Polygon(int count, const Point3* points) { return PolygonOn(this, count, points); }               \
    int Class::Mesh(int rows, int columns, const Point3* points, EdgeAttributesHandle* edges,                    \
                    FaceAttributesHandle* faces, VertexAttributesHandle*) {                                      \
        MeshRoutine(rows, columns, points, edges, faces, KindOf(this), SinkOf(this));                            \
        return Answer();                                                                                         \
    }                                                                                                            \
    int Class::Shell(int count, const Point3* points, int faceListSize, const std::int32_t* faceList,            \
                     EdgeAttributesHandle* edges, FaceAttributesHandle* faces, VertexAttributesHandle*) {        \
        ShellRoutine(count, points, faceListSize, faceList, edges, faces, KindOf(this), SinkOf(this));           \
        return Answer();                                                                                         \
    }                                                                                                            \
    int Class::Text(const Point3& position, const Vector3& normal, const Vector3& direction, double height,      \
                    double widthFactor, double obliqueAngle, const char* text) {                                 \
        TextRoutine(position, normal, direction, height, widthFactor, obliqueAngle, text, -1, 0, KindOf(this));  \
        return Answer();                                                                                         \
    }                                                                                                            \
    int Class::StyledText(const Point3& position, const Vector3& normal, const Vector3& direction,               \
                          const char* text, int length, int raw, TextStyleParamsHandle* style) {                 \
        return StyledTextOn(this, position, normal, direction, text, length, raw, style);                       \
    }

DRAFTER_SCREEN_GEOMETRY_COMMON(GraphicsGeometry, WorldDeviation)
DRAFTER_SCREEN_GEOMETRY_COMMON(ViewportGeometrySink, ViewDeviation)
#undef DRAFTER_SCREEN_GEOMETRY_COMMON

int GraphicsGeometry::ConstructionLine(const Point3& p1, const Point3& p2) {
    return UnboundedGeometry(p1, p2, &LineExtendToView);
}

int GraphicsGeometry::Ray(const Point3& base, const Point3& through) {
    return UnboundedGeometry(base, through, &RayExtendToView);
}

int ViewportGeometrySink::ConstructionLine(const Point3& p1, const Point3& p2) {
    return UnboundedViewport(p1, p2, &LineExtendToView, 0);
}

int ViewportGeometrySink::Ray(const Point3& base, const Point3& through) {
    return UnboundedViewport(base, through, &RayExtendToView, 1);
}

int ViewportGeometrySink::ExtentsBoxEye(const Point3& c1, const Point3& c2) {
    Viewport* const v = CurrentViewport;
    if (!ExtentsTracking || !v) return Answer();
    // Without element bits the view matrix changes nothing: eye and world coordinates agree and
    // the box can be added as it is.
    if (!(v->viewMatrixChanged & kTransformElementBits)) {
        ExtentsAdd(c1, c2);
        return Answer();
    }
    // Bit 1 says that the inverse matches the view matrix. It is computed on demand and the bit
    // then set, so repeated boxes in one view do not invert the matrix again.
    if (!(v->viewMatrixChanged & 1)) {
        InvertTransform(&v->inverseViewMatrix(), &v->viewMatrix());
        v->viewMatrixChanged |= 1;
    }
    Point3 low, high;
    // A turned box needs all eight corners, as its two extreme ones no longer bound it. The bits
    // of i choose x, y and z: i = 5 takes x and z from c2 and y from c1.
    for (int i = 0; i < 8; ++i) {
        const Point3 corner{(i & 1) ? c2.x : c1.x, (i & 2) ? c2.y : c1.y, (i & 4) ? c2.z : c1.z};
        Point3 w;
        TransformPoint(&w, &corner, &v->inverseViewMatrix(), 1);
        // The first corner seeds both limits, which have no starting value otherwise.
        if (i == 0) {
            low = high = w;
            continue;
        }
        low = Point3{std::min(low.x, w.x), std::min(low.y, w.y), std::min(low.z, w.z)};
        high = Point3{std::max(high.x, w.x), std::max(high.y, w.y), std::max(high.z, w.z)};
    }
    ExtentsAdd(low, high);
    return Answer();
}

int ViewportGeometrySink::PolylineEye(int count, const Point3* points) {
    Viewport* const v = CurrentViewport;
    const int kind = KindOf(this);
    // Regeneration kinds 3 and 4 draw nothing here, although PolygonEye lets them through.
    if (!v || v->listRecordingOff || kind == 3 || kind == 4 || kind == kRegenKindNoDraw || !points) return Answer();
    // The points are in eye coordinates already, so they skip the entity and view transforms. No
    // linetype is applied, and a single point draws nothing.
    for (int i = 0; i + 1 < count; ++i) EyeSegmentClipped(points[i], points[i + 1]);
    return Answer();
}

int ViewportGeometrySink::PolygonEye(int count, const Point3* points) {
    Viewport* const v = CurrentViewport;
    const int kind = KindOf(this);
    if (!v || v->listRecordingOff || kind == kRegenKindNoDraw || count < 3 || !points) return Answer();
    std::vector<int> loop;
    loop.reserve(static_cast<std::size_t>(count) + 2);
    loop.push_back(count);
    for (int i = 0; i < count; ++i) loop.push_back(i);
    // This closing 0 is not counted in the size passed below, which is the loop's count plus its
    // indices.
    loop.push_back(0);
    double n[3];
    PlaneNormalFrom3Points(n, points[0].Data(), points[1].Data(), points[2].Data());
    const Vector3 normal{n[0], n[1], n[2]};
    EyeTriangleState state{points, kind};
    // Draws the triangles alone: no outline is added and the fill type is not consulted, unlike in
    // PolygonOn.
    TriangulatePolygon(points, &normal, loop.data(), count + 1, &EyeTriangle, &state);
    return Answer();
}

}  // namespace drafter
