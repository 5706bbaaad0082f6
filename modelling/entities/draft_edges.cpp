// Kernel edges and regions from drafting curves (draft_edges.h).
#include "modelling/entities/draft_edges.h"

#include <cmath>

#include "database/api/api_curve.h"
#include "database/api/api_model_entities.h"
#include "database/core/api_object.h"
#include "display/polyline_walk.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "entities/geometry_helpers.h"
#include "geometry/point_vector.h"
#include "geometry/tolerance.h"
#include "modelling/display/body_queries.h"
#include "modelling/display/entity_lists.h"
#include "modelling/display/plane_fit.h"
#include "modelling/entities/current_geometry.h"
#include "modelling/entities/model_curve.h"
#include "modelling/entities/model_region.h"
#include "modelling/entities/model_services.h"
#include "modelling/kernel/curve_ops.h"
#include "modelling/kernel/hit_list.h"
#include "modelling/kernel/primitives.h"

namespace drafter {

namespace {

// Turns drafting curves into kernel edge bodies, builds planar regions from tracked edges, and
// keeps the graph of nodes and edges in which closed outlines are found. EdgeFromDraftCurve reads
// a public entity or, without one, the shared current entity record; an ok status with a null edge
// means the curve gives no edge. RegionFromTrackedEdges joins copies of the edges, checks the
// wire, covers it and attaches the body to a new region. In the graph, TrackedEdgeGraphAttach has
// to run before pruning and walking, which rely on its node pointers and lists. Flag bits on edges
// and nodes carry the used and visited state between steps.
constexpr double kFullTurn = 6.283185307179586;

// Accepts null, so failure paths can call it without knowing whether a body was made.
void DeleteBody(KernelBody* body) {
    if (body) KernelDeleteEntity(KernelBodyEntity(body));
}

// The tight test for points of one curve. The wire check and the graph nodes use a tolerance a
// thousand times wider.
bool Same(const Point3& a, const Point3& b) {
    return Vector3Length(b - a) <= kDraftEdgeTolerance;
}

int IsClassOrKind(const ApiObject* object, const ClassDescriptor* wanted) {
    const ClassDescriptor* have = object ? object->ClassDesc() : nullptr;
    return have && IsKindOf(have, wanted);
}

// The point at angle a on the circle about centre (unit frame x, y of its plane).
Point3 OnCircle(const Point3& centre, const Vector3& x, const Vector3& y, double r, double a) {
    return centre + x * (r * std::cos(a)) + y * (r * std::sin(a));
}

// The caller's output pointers, bundled so the helpers can pass them on. None may be null, as the
// helpers write through them untested. EdgeFromDraftCurve fills in the defaults first, so a helper
// sets only what it finds.
struct EdgeOut {
    KernelBody** edge;
    Point3* start;
    Point3* end;
    int* closed;
    int* shape;
    Vector3* normal;
};

// A straight edge between the points; none when they meet.
int LineEdge(const EdgeOut& out, const Point3& a, const Point3& b) {
    *out.start = a;
    *out.end = b;
    *out.shape = kDraftShapeStraight;
    // Ends and shape are already written at this point, so a caller can still read them when the
    // line has no length and no edge is made.
    if (Same(a, b)) return kModelOk;
    KernelEntity* made = KernelLineEdge(a, b, 1);
    if (!made) return kModelFailed;
    *out.edge = KernelEntityBody(made);
    return kModelOk;
}

// An arc edge (a circle for a full turn) about the world centre.
int ArcEdge(const EdgeOut& out, const Point3& centre, const Vector3& normal, double radius, double start,
            double end, int circle) {
    const double t = kDraftEdgeTolerance;
    *out.normal = normal;
    *out.shape = kDraftShapePlanar;
    if (circle) {
        start = 0.0;
        end = kFullTurn;
        *out.closed = 1;
    } else if (std::fabs((kFullTurn - std::fabs(end - start)) * radius) <= t) {
        // The gap to a full turn is measured as a length, angle times radius: a gap of 1e-7
        // radians is 1e-7 long at radius 1 but 1e-3 at radius 10000. An arc that counts as closed
        // gets an exact full turn, so that no sliver stays open.
        end = start + kFullTurn;
        *out.closed = 1;
    }
    // Too small a radius or sweep gives no edge but is no failure; normal, shape and closed flag
    // are set all the same.
    if (radius < t || std::fabs(start - end) < t) return kModelOk;
    Vector3 x;
    if (ExtrusionXAxis(&x, normal) != 0) return kModelOk;
    // Normal cross x gives a right-handed frame, so angles grow counter-clockwise about the
    // normal.
    const Vector3 y = Vector3Cross(Vector3Unit(normal), x);
    KernelEntity* made = KernelArcEdge(centre, normal, x * radius, 1.0, start, end, 1);
    if (!made) return kModelFailed;
    *out.edge = KernelEntityBody(made);
    *out.start = OnCircle(centre, x, y, radius, start);
    *out.end = OnCircle(centre, x, y, radius, end);
    return kModelOk;
}

// A kernel-backed curve entity: a one-edge wire copy of its curve, unless it is empty or crosses itself.
int ModelCurveEdge(const EdgeOut& out, ModelCurve* curve) {
    if (curve->HasNoBody()) return kModelOk;
    // A curve whose parameter range has no extent gives no edge.
    if (std::fabs(curve->StartParam() - curve->EndParam()) < kDraftEdgeTolerance) return kModelOk;
    *out.closed = curve->IsClosed() ? 1 : 0;
    HitList hits;
    const int crossings = KernelSplineSelfIntersections(curve->Curve(), &hits);
    // A closed curve may report up to two meetings, which leaves room for the seam where its end
    // returns to its start; three are refused. An open curve may report none.
    if ((!*out.closed && crossings > 0) || (*out.closed && crossings > 2)) return kModelOk;
    Point3 point;
    Vector3 vector;
    *out.shape = curve->PlaneOrLine(&point, &vector);
    // The result of PlaneOrLine is used directly as the shape, so the two sets of constants have
    // to agree. A curve that is not planar keeps the default normal.
    if (*out.shape == kCurvePlanar) *out.normal = vector;
    curve->StartPoint(out.start);
    curve->EndPoint(out.end);
    // The wire is a copy, so the caller may delete it without touching the entity's own curve.
    KernelBody* copy = KernelCopyCurveAsWire(curve->Curve());
    if (!copy) return kModelFailed;
    *out.edge = copy;
    return kModelOk;
}

// A public drafting entity: lines, circles and arcs; kernel-backed curves; others give no edge.
int EntityEdge(const EdgeOut& out, ApiEntity* entity) {
    // Tried first, so a kernel-backed entity does not reach the class tests below.
    if (ModelCurve* curve = ModelCurveOf(entity)) return ModelCurveEdge(out, curve);
    if (IsClassOrKind(entity, ApiLineClassDesc())) {
        Point3 a, b;
        ApiLineGetStart(static_cast<ApiLine*>(entity), &a);
        ApiLineGetEnd(static_cast<ApiLine*>(entity), &b);
        return LineEdge(out, a, b);
    }
    // For a circle the angles stay 0, since ArcEdge sets the full turn itself.
    const int circle = IsClassOrKind(entity, ApiCircleClassDesc());
    if (circle || IsClassOrKind(entity, ApiArcClassDesc())) {
        Point3 centre;
        Vector3 normal;
        double radius = 0.0, start = 0.0, end = 0.0;
        if (circle) {
            const auto* c = static_cast<const ApiCircle*>(entity);
            ApiCircleGetCenter(c, &centre);
            ApiCircleGetNormal(c, &normal);
            radius = ApiCircleGetRadius(c);
        } else {
            const auto* a = static_cast<const ApiArc*>(entity);
            ApiArcGetCenter(a, &centre);
            ApiArcGetNormal(a, &normal);
            radius = ApiArcGetRadius(a);
            start = ApiArcGetStartAngle(a);
            end = ApiArcGetEndAngle(a);
        }
        // The centre is kept in the object frame of the normal.
        PointOcsToWorld(&centre, normal);
        return ArcEdge(out, centre, normal, radius, start, end, circle);
    }
    // Another kind of entity is reported as ok without an edge, so callers have to test the edge
    // as well as the status.
    return kModelOk;
}

// The corners of a four-corner entity as a closed wire, when they span a plane.
int QuadEdge(const EdgeOut& out, const Point3 corners[4]) {
    Point3 base;
    Vector3 normal;
    const int fit = PlaneFitPoints(4, corners, &base, &normal);
    // Corners that do not span a plane give no edge, and the outputs keep their defaults.
    if (fit != kPlaneFitPlanar) return kModelOk;
    *out.shape = fit;
    *out.normal = normal;
    *out.closed = 1;
    *out.start = *out.end = corners[0];
    // A triangle repeats a corner: the wire takes each point once.
    std::vector<Point3> points;
    // Corners A, B, C, C become A, B, C. The test after the loop does the same for a last corner
    // equal to the first, so A, B, C, A also leaves A, B, C.
    for (int i = 0; i < 4; ++i)
        if (points.empty() || !Same(points.back(), corners[i])) points.push_back(corners[i]);
    if (Same(points.back(), points.front())) points.pop_back();
    // Fewer than three distinct points enclose no area.
    if (points.size() < 3) return kModelOk;
    // Repeating the first point closes the wire. There is one bulge per point, and 0 makes each
    // side straight.
    points.push_back(points.front());
    std::vector<double> bulges(points.size(), 0.0);
    if (KernelWireFromPoints(static_cast<int>(points.size()), points.data(), bulges.data(), out.edge) != kModelOk)
        return kModelFailed;
    return kModelOk;
}

// A 2-D polyline of the record: its vertices as a wire in the plane of its extrusion at its elevation.
int PolylineEdge(const EdgeOut& out) {
    const LegacyEntityRecord& r = EntityRecord();
    if (r.PolylineFlags & (kDraftPolyline3D | kDraftPolylineMesh | kDraftPolylineFaceMesh)) return kModelOk;
    // Copied before the vertices are read, because r refers to the shared record and the vertex
    // walk overwrites it.
    const Vector3 extrusion(r.Normal[0], r.Normal[1], r.Normal[2]);
    int count = 0;
    Point3Array points;
    DoubleArray bulges;
    if (CollectPolylineVertices(&count, &points, &bulges, out.shape, 1) != kModelOk) return kModelOk;
    // A straight polyline fixes no plane, so it keeps the default normal.
    if (*out.shape != kDraftShapeStraight) *out.normal = extrusion;
    if (count < 2) return kModelOk;
    *out.closed = Same(points.At(0), points.At(count - 1)) ? 1 : 0;
    // A closed polyline with all its points on one line only runs back over itself and encloses
    // nothing.
    if (*out.closed && *out.shape == kDraftShapeStraight) return kModelOk;
    std::vector<Point3> p(count);
    std::vector<double> b(count);
    for (int i = 0; i < count; ++i) {
        p[i] = points.At(i);
        b[i] = bulges.At(i);
    }
    KernelBody* wire = nullptr;
    if (KernelWireFromPoints(count, p.data(), b.data(), &wire) != kModelOk || !wire) return kModelFailed;
    // The vertices are flat points in the polyline's own frame, so the wire is built there and
    // then moved to world. The matrix comes from the current record, which must hold the polyline
    // header again by now.
    Matrix44 frame;
    Matrix44FromCurrentExtrusion(&frame);
    if (KernelTransformBody(wire, frame) != kModelOk) {
        // The wire is not yet in out.edge, so the clean-up in EdgeFromDraftCurve would not reach
        // it.
        DeleteBody(wire);
        return kModelFailed;
    }
    // The height is set to 0 to match the wire, whose vertices were flattened when collected. The
    // ends then go through the same matrix as the wire.
    Point3 first(p.front().x, p.front().y, 0.0), last(p.back().x, p.back().y, 0.0);
    *out.start = *Point3TransformBy(&first, &frame);
    *out.end = *Point3TransformBy(&last, &frame);
    *out.edge = wire;
    return kModelOk;
}

// The current entity record by its type.
int RecordEdge(const EdgeOut& out) {
    const LegacyEntityRecord& r = EntityRecord();
    switch (r.TypeCode) {
        case kTypeCodePolyline:
            return PolylineEdge(out);
        case kTypeCodeCircle:
        case kTypeCodeArc: {
            Vector3 normal;
            Point3 centre;
            double radius = 0.0, start = 0.0, end = 0.0;
            const int circle = r.TypeCode == kTypeCodeCircle;
            const int read = circle ? CurrentCircleData(&normal, &centre, &radius)
                                    : CurrentArcData(&normal, &centre, &radius, &start, &end);
            // A record that cannot be read counts as a curve without an edge, not as a failure;
            // the line and corner cases below do the same.
            if (read != kModelOk) return kModelOk;
            return ArcEdge(out, centre, normal, radius, start, end, circle);
        }
        case kTypeCodeLine:
        case kTypeCodeOldLine: {
            Point3 a, b;
            if (CurrentLineEnds(&a, &b) != kModelOk) return kModelOk;
            return LineEdge(out, a, b);
        }
        case kTypeCodeSolid:
        case kTypeCodeTrace:
        case kTypeCodeFace: {
            Point3 corners[4];
            const int read = r.TypeCode == kTypeCodeFace ? CurrentFaceCorners(corners) : CurrentQuadCorners(corners);
            if (read != kModelOk) return kModelOk;
            return QuadEdge(out, corners);
        }
        default:
            return kModelOk;
    }
}

}  // namespace

// ---- Edges from curves --------------------------------------------------------------------------------

ApiObject* AsObjectEntity(ApiObject* object, int type) {
    // The record's object is used only when the type code says that the record stands for an
    // object entity.
    return type == kTypeCodeObjectEntity ? object : nullptr;
}

ObjectId PublicObjectId(ApiObject* object) {
    ObjectId id = kNullObjectId;
    if (object) DbObjectGetId(object, &id);
    return id;
}

// Each output is set to a default before any work, so the values are defined even when no edge
// results.
int EdgeFromDraftCurve(KernelBody** edge, Point3* start, Point3* end, int* closed, int* shape, Vector3* normal,
                       ApiEntity* entity) {
    *edge = nullptr;
    *closed = 0;
    *shape = kDraftShapeStraight;
    *start = *end = Point3();
    *normal = Vector3(0, 0, 1);
    const EdgeOut out{edge, start, end, closed, shape, normal};
    if (!entity) {
        const LegacyEntityRecord& r = EntityRecord();
        ApiObject* object = AsObjectEntity(r.CurrentObject, r.TypeCode);
        // An object that is not an entity is left to RecordEdge, where its type code falls to the
        // default case and gives no edge.
        if (object && IsKindOf(object->ClassDesc(), ApiEntityClassDesc())) entity = static_cast<ApiEntity*>(object);
    }
    const int status = entity ? EntityEdge(out, entity) : RecordEdge(out);
    // On failure a body that was already stored is deleted, so the caller has nothing to free.
    if (status != kModelOk) {
        DeleteBody(*edge);
        *edge = nullptr;
    }
    return status;
}

int EdgeObjectFromDraftCurve(ApiRegion** region, int addToDrawing, int redrawWhenReleased) {
    *region = nullptr;
    KernelBody* edge = nullptr;
    Point3 start, end;
    int closed = 0, shape = 0;
    Vector3 normal;
    if (EdgeFromDraftCurve(&edge, &start, &end, &closed, &shape, &normal, nullptr) != kModelOk) return kModelFailed;
    // Here a missing edge is a failure too: a region needs a closed planar curve.
    if (!edge || !closed || shape != kDraftShapePlanar) {
        DeleteBody(edge);
        return kModelFailed;
    }
    TrackedEdge* tracked = TrackedEdgeNew(edge, start, end, normal, EntityState().CurrentEntityId);
    if (redrawWhenReleased) tracked->flags |= kTrackedEdgeWriteBack;
    int status = kRegionBuildOk;
    const int made = RegionFromTrackedEdges({tracked}, region, &status);
    // The region was built from a copy of the edge, so the tracked edge can go whether or not the
    // build succeeded.
    TrackedEdgeDelete(tracked);
    if (made != kModelOk) return kModelFailed;
    // The pointer is cleared on failure so that the caller does not keep a region that was not
    // added.
    if (addToDrawing && EntityAddToSpaceOrFree(*region) != 0) {
        *region = nullptr;
        return kModelFailed;
    }
    return kModelOk;
}

int CollectPolylineVertices(int* count, Point3Array* points, DoubleArray* bulges, int* shape, int dropDuplicates) {
    *count = 0;
    *shape = kDraftShapeStraight;
    points->Clear();
    bulges->Clear();
    // A live reference: each step of the vertex walk changes what r shows. The 3-D and closed
    // flags are therefore read before the first step.
    LegacyEntityRecord& r = EntityRecord();
    const int threeD = (r.PolylineFlags & kDraftPolyline3D) != 0;
    auto append = [&](Point3 p, double bulge) {
        // A 2-D polyline gets its height from the extrusion matrix later, so any z in the vertex
        // is dropped.
        if (!threeD) p.z = 0.0;
        // A bulge belongs to the segment that starts at its vertex. Of two equal neighbours the
        // earlier goes, and with it the bulge of the segment without length: (0,0) bulge 1, (0,0)
        // bulge 0.5, (4,0) leaves (0,0) with bulge 0.5 and then (4,0).
        if (dropDuplicates && points->Count() > 0 && Same(points->At(points->Count() - 1), p)) {
            points->RemoveAt(points->Count() - 1);
            bulges->RemoveAt(bulges->Count() - 1);
        }
        points->Append(p);
        bulges->Append(bulge);
    };
    // The vertices are read one by one, each with its own bulge (the segment walk keeps the first vertex's
    // bulge for every later segment); the record holds the polyline header again afterwards.
    const ObjectId header = EntityState().CurrentEntityId;
    const int closed = (r.PolylineFlags & kPolylineClosed) != 0;
    if (PolylineSkipToVertex() != 0) return kModelFailed;
    bool any = false;
    Point3 first;
    while (r.TypeCode == kTypeCodeVertex) {
        double bulge = r.Bulge;
        // A negligible bulge becomes exactly 0, while any larger one settles that the polyline is
        // planar.
        if (std::fabs(bulge) <= kDraftEdgeTolerance)
            bulge = 0.0;
        else
            *shape = kDraftShapePlanar;
        if (!any) first = r.P2;
        append(r.P2, bulge);
        any = true;
        // If the next record cannot be read, the walk stops and the vertices gathered so far are
        // used.
        if (PolylineSkipToVertex() != 0) break;
    }
    // PolylineEdge takes its matrix from the current record after this call, so the header has to
    // be back in place.
    if (header != kNullObjectId) EntityLoadById(header);
    if (any && closed) {
        // A closed square of four vertices gives five points. If the last vertex already equals
        // the first and duplicates are dropped, the appended point replaces it and no closing
        // segment without length arises.
        append(first, 0.0);
    } else if (any) {
        // The last vertex of an open polyline starts no segment.
        bulges->At(bulges->Count() - 1) = 0.0;
    }
    const int n = points->Count();
    // Neighbours that still coincide are refused. The collinearity test below also needs this,
    // because a triple with a repeated point says nothing about direction.
    for (int i = 1; i < n; ++i)
        if (Same(points->At(i - 1), points->At(i))) return kModelFailed;
    if (*shape == kDraftShapeStraight) {
        // Successive triples share two distinct points, so if each triple is collinear the whole
        // polyline lies on one line. The first triple that is not collinear decides the shape;
        // with fewer than three points it stays straight.
        for (int i = 0; i + 2 < n; ++i) {
            const Point3 triple[3] = {points->At(i), points->At(i + 1), points->At(i + 2)};
            Point3 base;
            Vector3 normal;
            const int fit = PlaneFitPoints(3, triple, &base, &normal);
            if (fit != kPlaneFitCollinear) {
                *shape = fit;
                break;
            }
        }
    }
    *count = n;
    return kModelOk;
}

// ---- Regions from tracked edges -----------------------------------------------------------------------

int WireSelfCheck(KernelBody* wire, int* status) {
    *status = kRegionBuildOk;
    // The return value tells whether the check could run, and status tells what it found. Callers
    // need both.
    if (!wire) return kModelFailed;
    PtrArray list;
    if (BodyEdges(wire, &list, 0) != kModelOk) return kModelFailed;
    std::vector<KernelEntity*> edges;
    for (int i = 0; i < PtrArrayCount(&list); ++i) edges.push_back(static_cast<KernelEntity*>(list.items[i]));
    const double t = kDraftEdgeTolerance * 1e3;
    // Set back to 1 at the end. Nothing in between returns early, and any new exit would have to
    // restore it as well.
    KernelSetSwitch(0);
    const std::size_t n = edges.size();
    for (std::size_t i = 0; i < n && *status == kRegionBuildOk; ++i) {
        Point3 si, ei;
        KernelEdgeEnds(edges[i], &si, &ei);
        int contacts = 0;
        // The inner loop covers all the other edges, since contacts are counted per edge. The
        // crossing tests look only at j > i, so that a pair is judged once.
        for (std::size_t j = 0; j < n && *status == kRegionBuildOk; ++j) {
            if (j == i) continue;
            Point3 sj, ej;
            KernelEdgeEnds(edges[j], &sj, &ej);
            HitList hits;
            const int found = KernelCurveIntersections(edges[i], edges[j], &hits);
            for (int k = 0; k < found; ++k) {
                const Point3 p = HitListAt(&hits, k)->point;
                const bool endOfI = Vector3Length(p - si) <= t || Vector3Length(p - ei) <= t;
                const bool endOfJ = Vector3Length(p - sj) <= t || Vector3Length(p - ej) <= t;
                // A meeting is allowed only at an end of both edges. The end of one touching the
                // middle of the other counts as a crossing.
                if (j > i && (!endOfI || !endOfJ)) *status = kRegionBuildCrossing;
            }
            // The ends of i that j's ends touch (the intersector need not report a meeting at the ends).
            for (const Point3& endOfI : {si, ei})
                for (const Point3& endOfJ : {sj, ej})
                    if (Vector3Length(endOfI - endOfJ) <= t) ++contacts;
            if (j > i && found > 2) *status = kRegionBuildCrossing;
        }
        // In a simple loop each edge touches one neighbour at either end, which makes two
        // contacts. A third means that several edges run into the same point.
        if (*status == kRegionBuildOk && contacts > 2) *status = kRegionBuildManyEnds;
    }
    if (*status == kRegionBuildOk && n == 2) {
        // Two edges that lie on each other: the middle of the first is on the second, inside its range.
        double s0 = 0.0, s1 = 0.0, r0 = 0.0, r1 = 0.0;
        KernelCurveRange(edges[0], &s0, &s1);
        KernelCurveRange(edges[1], &r0, &r1);
        Point3 middle, nearest;
        double at = 0.0;
        // A segment drawn twice meets itself only at the ends and passes the loops above, but its
        // middle lies on the other copy. Two half circles of radius 1 forming a circle pass: the
        // middle of one is about 1.41 from the nearest point of the other.
        if (KernelCurveEval(edges[0], (s0 + s1) / 2, &middle) == kModelOk &&
            KernelNearestParam(edges[1], middle, &nearest, &at, 0) == kModelOk &&
            Vector3Length(nearest - middle) <= t && at >= r0 - t && at <= r1 + t)
            *status = kRegionBuildOverlap;
    }
    KernelSetSwitch(1);
    return kModelOk;
}

int RegionFromTrackedEdges(const std::vector<TrackedEdge*>& edges, ApiRegion** region, int* status) {
    *region = nullptr;
    *status = kRegionBuildOk;
    KernelBody* joined = nullptr;
    // Failure exits go through this, so that the reason is recorded and the joined body deleted.
    // It captures joined by reference and sees its value at the time of the call.
    auto fail = [&](int why) {
        *status = why;
        DeleteBody(joined);
        return kModelFailed;
    };
    for (TrackedEdge* tracked : edges) {
        KernelBody* copy = nullptr;
        // Copies are joined, so the tracked edges keep their own bodies whatever happens here.
        if (!tracked || KernelCopyBody(tracked->edge, &copy) != kModelOk || !copy) return fail(kRegionBuildJoin);
        // The first copy becomes the body that the others are joined into. A later copy is deleted
        // here only when its join fails.
        if (!joined) {
            joined = copy;
        } else if (KernelJoinBodies(copy, joined) != kModelOk) {
            DeleteBody(copy);
            return fail(kRegionBuildJoin);
        }
    }
    // Reached with an empty list of edges.
    if (!joined) return fail(kRegionBuildJoin);
    int checked = kRegionBuildOk;
    if (WireSelfCheck(joined, &checked) != kModelOk || checked != kRegionBuildOk) return fail(checked);
    if (KernelCoverWires(joined, 0) != kModelOk) return fail(kRegionBuildKernel);
    if (!BodyIsPlanarRegion(joined)) return fail(kRegionBuildNotPlanar);
    Point3 point;
    Vector3 normal;
    if (KernelRegionPlane(joined, &point, &normal) != kModelOk) return fail(kRegionBuildKernel);
    const Vector3 ucs = ModelVectorWorldToUcs(normal);
    const double t = kDraftEdgeTolerance;
    double orientation = 0.0;
    // Picks the number whose sign decides the orientation. A single closed curve tilted against
    // the user coordinate system follows its own normal. Otherwise the first component of the
    // normal that is clearly not zero counts, tried in the order z, y, x: a normal of (0,-1,0)
    // there gives -1, and the body goes through KernelBodyTidy before it is attached.
    if (edges.size() == 1 && EndsCoincide(edges[0]) && std::fabs(ucs.z) < 1.0 - t)
        orientation = Vector3Dot(normal, edges[0]->normal);
    else if (ucs.z * ucs.z > t * t)
        orientation = ucs.z;
    else if (ucs.y * ucs.y > t * t)
        orientation = ucs.y;
    else
        orientation = ucs.x;
    if (orientation < 0.0 && KernelBodyTidy(joined) != kModelOk) return fail(kRegionBuildKernel);
    ApiRegion* made = ApiRegionCreate();
    if (!made) return fail(kRegionBuildKernel);
    // On failure both the region and the joined body are deleted here; after success the body is
    // left to the region.
    if (ApiRegionAttachBody(made, joined) != kModelOk) {
        delete made;
        return fail(kRegionBuildNotPlanar);
    }
    // Set only once the region exists, so a failed build leaves the edges' flags as they were.
    for (TrackedEdge* tracked : edges) tracked->flags |= kTrackedEdgeWriteBack;
    *region = made;
    return kModelOk;
}

// ---- The tracked-edge graph ---------------------------------------------------------------------------

TrackedEdgeNode* TrackedEdgeGraphNodeAt(TrackedEdgeGraph* graph, const Point3& point) {
    // Ends closer than the wide tolerance share a node, which bridges small gaps between drawn
    // curves; the first node in range wins. A new node is owned by the graph.
    for (TrackedEdgeNode* node : graph->nodes)
        if (Vector3Length(node->point - point) <= kDraftEdgeTolerance * 1e3) return node;
    auto* node = new TrackedEdgeNode;
    TrackedEdgeNodeInit(node, point);
    graph->nodes.push_back(node);
    return node;
}

int TrackedEdgeGraphAttach(TrackedEdgeGraph* graph, const std::vector<TrackedEdge*>& edges) {
    graph->outlines = 0;
    for (TrackedEdge* edge : edges) {
        TrackedEdgeNode* from = TrackedEdgeGraphNodeAt(graph, edge->start.point);
        TrackedEdgeNode* to = TrackedEdgeGraphNodeAt(graph, edge->end.point);
        // Refuses an edge whose ends fall on one node, such as a closed curve or one shorter than
        // the node tolerance. Edges attached before it stay in the lists.
        if (!from || !to || from == to) return kModelFailed;
        edge->start.node = from;
        edge->end.node = to;
        from->starting.push_back(edge);
        to->ending.push_back(edge);
    }
    return kModelOk;
}

namespace {

void Unlist(std::vector<TrackedEdge*>* list, TrackedEdge* edge) {
    for (auto it = list->begin(); it != list->end();)
        it = *it == edge ? list->erase(it) : it + 1;
}

// Takes the edge off both its nodes' lists.
void Detach(TrackedEdge* edge) {
    // The edge keeps its own node pointers, so detaching it a second time does no harm as long as
    // the nodes exist.
    if (edge->start.node) Unlist(&edge->start.node->starting, edge);
    if (edge->end.node) Unlist(&edge->end.node->ending, edge);
}

// The one edge of a dead-end node.
TrackedEdge* DeadEndEdge(const TrackedEdgeNode* node) {
    // The node must have at least one edge; front() of an empty list is undefined.
    return !node->starting.empty() ? node->starting.front() : node->ending.front();
}

}  // namespace

// Removes edges that cannot belong to a closed outline by working inwards from dead ends. The
// flagged edges are then moved to usedEdges.
void TrackedEdgeGraphPrune(TrackedEdgeGraph* graph, std::vector<TrackedEdge*>* edges,
                           std::vector<TrackedEdge*>* usedEdges) {
    for (TrackedEdge* edge : *edges) {
        if (edge->flags & kTrackedEdgeUsed) continue;
        TrackedEdgeNode* node = nullptr;
        if (edge->start.node && TrackedEdgeNodeIsDeadEnd(edge->start.node))
            node = edge->start.node;
        else if (edge->end.node && TrackedEdgeNodeIsDeadEnd(edge->end.node))
            node = edge->end.node;
        // Taking off one edge may turn the next node into a dead end. With a tail A-B-C hanging on
        // a loop at C, starting from A removes AB, then BC, and stops at C because the loop's two
        // edges remain there.
        while (node && TrackedEdgeNodeIsDeadEnd(node)) {
            TrackedEdge* gone = DeadEndEdge(node);
            TrackedEdgeNode* other = gone->start.node == node ? gone->end.node : gone->start.node;
            Detach(gone);
            gone->flags |= kTrackedEdgeUsed;
            node->flags |= kTrackedEdgeUsed;
            node = other;
        }
        // The last node of a chain that hung on nothing is left without edges and is marked as
        // well.
        if (node && node->starting.empty() && node->ending.empty()) node->flags |= kTrackedEdgeUsed;
    }
    TrackedEdgeGraphRemoveUsed(graph, edges, usedEdges);
}

// Used edges are moved to usedEdges, not deleted. Nodes left without edges are deleted.
void TrackedEdgeGraphRemoveUsed(TrackedEdgeGraph* graph, std::vector<TrackedEdge*>* edges,
                                std::vector<TrackedEdge*>* usedEdges) {
    std::vector<TrackedEdge*> kept;
    for (TrackedEdge* edge : *edges) {
        if (edge->flags & kTrackedEdgeUsed) {
            Detach(edge);
            usedEdges->push_back(edge);
        } else {
            kept.push_back(edge);
        }
    }
    *edges = kept;
    std::vector<TrackedEdgeNode*> nodes;
    for (TrackedEdgeNode* node : graph->nodes) {
        if (node->starting.empty() && node->ending.empty()) {
            // The pointers to a node must be cleared before it goes. The whole list is searched,
            // since edges moved there by an earlier call may still point to this node.
            for (TrackedEdge* edge : *usedEdges) {
                if (edge->start.node == node) edge->start.node = nullptr;
                if (edge->end.node == node) edge->end.node = nullptr;
            }
            delete node;
        } else {
            nodes.push_back(node);
        }
    }
    graph->nodes = nodes;
}

// Follows edges from start to end until a node comes up a second time. On success edges holds just
// the loop, its edges marked used; on failure edges is empty and those marks are taken back.
int TrackedEdgeGraphWalk(TrackedEdgeGraph* graph, TrackedEdge* edge, TrackedEdgeNode* startNode,
                         const Vector3* reference, std::vector<TrackedEdge*>* edges, int* sameOutline,
                         std::vector<TrackedEdgeNode*>* branchNodes) {
    edges->clear();
    *sameOutline = 0;
    // Holds one entry more than edges: nodes[i] is where edges[i] begins, so startNode must be the
    // start of the first edge.
    std::vector<TrackedEdgeNode*> nodes{startNode};
    startNode->flags |= kTrackedEdgeVisited;
    TrackedEdge* current = edge;
    auto clearVisits = [&] {
        for (TrackedEdgeNode* node : nodes) node->flags &= static_cast<std::uint16_t>(~kTrackedEdgeVisited);
    };
    for (;;) {
        edges->push_back(current);
        current->flags |= kTrackedEdgeUsed;
        TrackedEdgeNode* node = current->end.node;
        nodes.push_back(node);
        if (node->flags & kTrackedEdgeVisited) break;
        node->flags |= kTrackedEdgeVisited;
        // With no way onward there is no outline. The used marks are withdrawn so that the edges
        // can take part in another walk.
        TrackedEdge* next = TrackedEdgeNextAtEnd(current, reference);
        if (!next) {
            for (TrackedEdge* walked : *edges) walked->flags &= static_cast<std::uint16_t>(~kTrackedEdgeUsed);
            edges->clear();
            clearVisits();
            return kModelFailed;
        }
        current = next;
    }
    // The lead-in: the edges before the loop's closing node was first reached.
    TrackedEdgeNode* closing = nodes.back();
    // For nodes N0, N1, N2, N3, N1 the closing node is N1 and first becomes 1. The edge from N0 to
    // N1 is released and erased, and three edges remain. The search must end, because the closing
    // node was already in the list when it was reached again.
    std::size_t first = 0;
    while (nodes[first] != closing) ++first;
    for (std::size_t i = 0; i < first; ++i) (*edges)[i]->flags &= static_cast<std::uint16_t>(~kTrackedEdgeUsed);
    edges->erase(edges->begin(), edges->begin() + static_cast<std::ptrdiff_t>(first));
    clearVisits();
    // Stops before the last entry, which repeats the closing node. A node where more than one edge
    // starts or ends is reported as a place where another walk could branch off.
    for (std::size_t i = first; i + 1 < nodes.size(); ++i)
        if (nodes[i]->starting.size() > 1 || nodes[i]->ending.size() > 1) branchNodes->push_back(nodes[i]);
    const TrackedEdge* head = edges->front();
    // If the partners of all the edges carry one and the same outline number, this loop is that
    // outline walked through its partners. It then gets no number of its own.
    if (head->partner && head->partner->index >= 0) {
        *sameOutline = 1;
        for (TrackedEdge* walked : *edges)
            if (!walked->partner || walked->partner->index != head->partner->index) *sameOutline = 0;
    }
    if (!*sameOutline) {
        const int number = graph->outlines++;
        for (TrackedEdge* walked : *edges) walked->index = number;
    }
    return kModelOk;
}

// An edge stands in the lists of both its nodes, so the visited bit keeps it from being added
// twice. The bit is cleared afterwards, because walks rely on finding it unset.
void TrackedEdgeGraphEdges(const std::vector<TrackedEdgeNode*>& nodes, std::vector<TrackedEdge*>* out) {
    for (TrackedEdgeNode* node : nodes)
        for (const auto* list : {&node->starting, &node->ending})
            for (TrackedEdge* edge : *list)
                if (!(edge->flags & kTrackedEdgeVisited)) {
                    edge->flags |= kTrackedEdgeVisited;
                    out->push_back(edge);
                }
    for (TrackedEdge* edge : *out) edge->flags &= static_cast<std::uint16_t>(~kTrackedEdgeVisited);
}

// Deletes only the nodes. The edges belong to the caller, and their node pointers must not be
// followed afterwards.
void TrackedEdgeGraphFree(TrackedEdgeGraph* graph) {
    for (TrackedEdgeNode* node : graph->nodes) delete node;
    graph->nodes.clear();
}

}  // namespace drafter
