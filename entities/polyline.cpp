// 2-D and 3-D polylines.
#include "entities/polyline.h"

#include <cmath>
#include <vector>

#include "entities/tagged_read.h"
#include "database/api/api_curve.h"
#include "database/api/api_entity_classes.h"
#include "database/entity/entity_complex.h"
#include "database/entity/entity_container.h"
#include "database/filing/filer.h"
#include "database/filing/filer_stub.h"
#include "database/core/fixed_names.h"
#include "database/filing/group_code_filer.h"
#include "database/core/handle_node.h"
#include "database/core/object_factory.h"
#include "database/core/object_open.h"
#include "database/core/object_services.h"
#include "database/core/open_helpers.h"
#include "entities/arc.h"
#include "entities/geometry_helpers.h"
#include "entities/seq_end.h"
#include "entities/vertex.h"
#include "foundation/status.h"
#include "geometry/circle_conic.h"
#include "geometry/line_plane.h"

namespace drafter {

namespace polyline_detail {

// A vertex list takes vertices of every kind and polyface face records (21 for anything else); the list's
// append makes the polyline the owner.
int VertexListAppend(ApiObject* owner, ObjectId* outId, ApiObject* object) {
    // The attribute test is by exact class descriptor: an attribute is also a sub-entity, so the
    // first test alone would let it into a vertex list.
    if (!ObjectIsSubEntity(object) || object->ClassDesc() == EntityAttributeImplClassDesc())
        return kStatusEntityRefused;
    // Only a complex entity has a list to append to, so an owner of another class is refused with
    // the same status as an unsuitable object.
    EntityComplexImpl* complex = EntityComplexOf(ObjectImpl(owner));
    if (!complex) return kStatusEntityRefused;
    // The id is written only after the append has succeeded. On every refusal *outId keeps what
    // the caller put there, which is why AppendVertex starts it as null. outId itself must not be
    // null here.
    if (const int status = EntityContainerAppend(complex->EntityList(), object); status != kStatusOk)
        return status;
    *outId = ObjectIdFromNode(ObjectImpl(object)->Node());
    return kStatusOk;
}

// Hands the vertex to the database, with VertexListAppend as the callback that links it into the
// list. Both polyline classes append through here. Here outId may be null, because the callback
// gets the address of a local id instead.
int AppendVertex(EntityComplexImpl* polyline, ObjectId* outId, ApiObject* vertex) {
    ObjectId id = kNullObjectId;
    const int status = ContainerAddObjectNewHandle(polyline->PublicObject(), &VertexListAppend, &id, vertex);
    // The callback may already have filled id when a later part of the database call fails, so the
    // id is passed on only with an ok status. Any failure gives the caller a null id.
    if (outId) *outId = status == kStatusOk ? id : kNullObjectId;
    return status;
}

// Opens one vertex by id for the public open calls and for WalkVertices. *outVertex is cleared
// first, so the caller finds null there when the id is refused.
int OpenVertex(EntityComplexImpl* polyline, ApiObject** outVertex, ObjectId id, int mode, int openErased) {
    *outVertex = nullptr;
    // This test comes before the flag is set, so the early return leaves the complex flags
    // untouched.
    if (id == kNullObjectId) return kStatusNullId;
    // The opening flag is up only for the duration of the open call. A return added between
    // setting and clearing it would leave the polyline marked as opening after the call has ended.
    polyline->SetComplexFlags(static_cast<std::uint16_t>(polyline->ComplexFlags() | kComplexOpeningSeqEnd));
    const int status = ObjectOpenEntity(id, outVertex, mode, openErased, 0);
    polyline->SetComplexFlags(static_cast<std::uint16_t>(polyline->ComplexFlags() & ~kComplexOpeningSeqEnd));
    return status;
}

// Calls visit with every vertex in list order: opened for read by id (a vertex that does not open is
// passed over, its status kept in *failure) and closed again, or, before the list is in a database, the
// pending vertex objects themselves.
template <typename Visit>
void WalkVertices(EntityComplexImpl* polyline, int* failure, Visit visit) {
    // The same walk serves a list that is still in memory and one that is in a database, so
    // closest point, extents and transform need not know which they have. Visit gets a vertex that
    // is usable only during the call: it should copy what it needs and keep no pointer.
    EntityContainer* list = polyline->EntityList();
    // Before attachment the vertices are reached through their links, without opening or closing,
    // and *failure is never written on this path.
    if (!list->Attached()) {
        // The next link is read after visit returns, so visit must not unlink or delete the object
        // it is given.
        for (ApiObject* object = list->PendingHead(); object;
             object = EntityImplOf(ObjectImpl(object))->LocalNext()) {
            // Objects in the list that are not vertices are skipped without being reported as
            // failures.
            if (EntityVertexBaseImpl* vertex = EntityVertexOf(ObjectImpl(object))) visit(vertex);
        }
        return;
    }
    EntityReader reader;
    EntityReaderInit(&reader);
    EntityReaderStart(&reader, list);
    // The reader steps by id and ends at the null id, so an empty list calls visit not at all.
    for (ObjectId id = EntityReaderStep(&reader, list, 0, 0); id != kNullObjectId;
         id = EntityReaderStep(&reader, list, 0, 0)) {
        ApiObject* object = nullptr;
        const int status = OpenVertex(polyline, &object, id, kOpenForRead, 0);
        // An ok status with no object counts as a failure too, as kStatusNoObject. Each failure
        // overwrites the one before, so the caller learns the last one, and the walk goes on to
        // the next id.
        if (status != kStatusOk || !object) {
            if (failure) *failure = status != kStatusOk ? status : kStatusNoObject;
            continue;
        }
        if (EntityVertexBaseImpl* vertex = EntityVertexOf(ObjectImpl(object))) visit(vertex);
        // Every object opened here is closed here, also when it turned out not to be a vertex.
        // Visit must therefore not close it.
        ObjectClose(object);
    }
}

// The sequence-end id as the complex entity files it (kind 5 relative to the owner, else a hard owner).
void WriteSeqEnd(EntityComplexImpl* polyline, FilerBase* filer) {
    const ObjectId stored = polyline->SeqEndField();
    // kSeqEndNone is a marker in memory for having no sequence end. It is turned into the null id
    // so that the marker itself is never filed.
    const ObjectId id = stored == kSeqEndNone ? kNullObjectId : stored;
    if (filer->Kind() == kFilerKindFullState) {
        filer->WriteRelativeId(id, ObjectIdFromNode(polyline->Node()));
    } else {
        filer->WriteHardOwnerId(id);
    }
}

// The counterpart of WriteSeqEnd: the kind of filer must choose the same form of id on both sides,
// or the reader takes the wrong item from the stream.
void ReadSeqEnd(EntityComplexImpl* polyline, FilerBase* filer) {
    ObjectId id = kNullObjectId;
    if (filer->Kind() == kFilerKindFullState) {
        filer->ReadRelativeId(&id, ObjectIdFromNode(polyline->Node()));
    } else {
        filer->ReadHardOwnerId(&id);
    }
    // After a failed read the id is not stored, and the polyline keeps the sequence end it had.
    if (filer->Status() == kStatusOk) polyline->SetSeqEndField(id);
}

// The filer takes a point, so the vector travels as one with the same three components. The 2-D
// polyline's ReadBinary reads its normal back the same way.
void WriteVector(FilerBase* filer, const Vector3& v) {
    filer->WritePoint3(Point3(v.x, v.y, v.z));
}

// A stored 2-D position at the polyline's elevation, in world coordinates.
Point3 World(const Point3& p, double elevation, const Vector3& normal) {
    // The elevation is added while the point is still in entity coordinates, along the normal.
    // Adding it after the conversion would move the point along the world z axis instead.
    Point3 q(p.x, p.y, p.z + elevation);
    EntityObjectToWorld(normal, &q);
    return q;
}

// m turned about the z axis of the entity coordinate system by the angle.
Vector3 TurnAboutZ(const Vector3& m, double angle) {
    // A plain rotation in x and y that leaves z alone. A quarter turn takes (1, 0, 0) to (0, 1,
    // 0).
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    return Vector3(m.x * c - m.y * s, m.x * s + m.y * c, m.z);
}

// Grows the box by P + v and Q + v (entity coordinates) carried to world.
void GrowByOffset(Point3* box, const Point3& p, const Point3& q, const Vector3& v, double elevation,
                  const Vector3& normal) {
    // The offset is applied in entity coordinates, before World, because v was turned in the plane
    // of the polyline. The two unshifted points are not added here.
    EntityBoxGrow(World(Point3(p.x + v.x, p.y + v.y, p.z + v.z), elevation, normal), box);
    EntityBoxGrow(World(Point3(q.x + v.x, q.y + v.y, q.z + v.z), elevation, normal), box);
}

// The world arc of the segment from p to q (entity coordinates) with the bulge of p: counter-clockwise
// about the normal for a positive bulge, clockwise for a negative one. 0 for coincident points.
int SegmentArc(const Point3& p, const Point3& q, double bulge, double elevation, const Vector3& normal,
               Arc3* out) {
    // Only x and y make the chord; the arc lies in the plane at the height of p. The bulge must
    // not be zero, since the centre's offset is divided by it, and CurveGetClosestPoint tests for
    // that before calling.
    const Vector2 chord(q.x - p.x, q.y - p.y);
    const double length = Vector2Length(chord);
    if (length == 0.0) return 0;
    // The centre lies off the chord's midpoint by the chord times (1 - b^2) / (4b), to its left.
    const double offset = (1.0 - bulge * bulge) / (4.0 * bulge);
    const Vector2 side = Vector2Perp(chord);
    const Point3 centre2((p.x + q.x) / 2.0 + offset * side.x, (p.y + q.y) / 2.0 + offset * side.y, p.z);
    const double radius = std::hypot(p.x - centre2.x, p.y - centre2.y);
    const Point3 centre = World(centre2, elevation, normal);
    const Point3 start = World(p, elevation, normal);
    const Point3 end = World(q, elevation, normal);
    Vector3 axis = Vector3Unit(normal);
    // Turning the axis over makes a clockwise arc counter-clockwise about its own axis. The arc
    // can then run from p to q for either sign, with no swapping of its ends.
    if (bulge < 0.0) axis = Vector3(-axis.x, -axis.y, -axis.z);
    const PlaneFrame frame = PlaneFrameFromPlane(PlaneFromPointNormal(centre, axis));
    // Both angles are measured in the frame built on the possibly reversed axis, so this has to
    // follow the sign test above.
    const double a = Vector2Angle(PlaneFrameVector(frame, Point3Sub(start, centre)));
    const double b = Vector2Angle(PlaneFrameVector(frame, Point3Sub(end, centre)));
    *out = Arc3Init(centre, axis, radius, a, b);
    return 1;
}

// Grows the box by the extreme points of the arc of the segment from p to q (entity coordinates) with the
// bulge of p: along each world axis the arc's farthest points lie where the axis's component of the
// circle's radius vector is largest or smallest, taken when they lie on the arc's sweep.
void GrowBySegmentArc(Point3* box, const Point3& p, const Point3& q, double bulge, double elevation,
                      const Vector3& normal) {
    const double cx = q.x - p.x;
    const double cy = q.y - p.y;
    // Coincident ends have no chord and so no arc. The box is left as it is, which loses nothing
    // because GetExtents has already added the end point. As in SegmentArc, the bulge must not be
    // zero.
    if (cx == 0.0 && cy == 0.0) return;
    // The centre lies off the chord's midpoint by the chord times (1 - b^2) / (4b), to its left.
    const double offset = (1.0 - bulge * bulge) / (4.0 * bulge);
    const double centreX = (p.x + q.x) / 2.0 - offset * cy;
    const double centreY = (p.y + q.y) / 2.0 + offset * cx;
    // With p = (0, 0), q = (2, 0) and a bulge of 0.5, the centre is (1, 0.75) and the radius 1.25.
    // The arc runs from about 217 to 323 degrees. With the normal along world z, the lowest angle
    // for y is 270 degrees, on the sweep, and gives y = -0.5; the highest, 90 degrees, is off it
    // and is dropped.
    const double radius = std::hypot(p.x - centreX, p.y - centreY);
    const double a = NormalizeAngle(std::atan2(p.y - centreY, p.x - centreX));
    const double b = NormalizeAngle(std::atan2(q.y - centreY, q.x - centreX));
    // A positive bulge runs counter-clockwise from p to q, a negative one clockwise (counter-clockwise
    // from q to p).
    const double sweepStart = bulge > 0.0 ? a : b;
    // The sweep test wants a counter-clockwise range, so the two ends trade places for a negative
    // bulge.
    const double sweepEnd = bulge > 0.0 ? b : a;
    // The entity system's x and y axes in world coordinates.
    const Point3 origin = World(Point3(0.0, 0.0, 0.0), 0.0, normal);
    // Unit points are carried over and the carried origin is taken off, which leaves the pure
    // directions of the two axes.
    const Point3 xEnd = World(Point3(1.0, 0.0, 0.0), 0.0, normal);
    const Point3 yEnd = World(Point3(0.0, 1.0, 0.0), 0.0, normal);
    const double u[3] = {xEnd.x - origin.x, xEnd.y - origin.y, xEnd.z - origin.z};
    const double v[3] = {yEnd.x - origin.x, yEnd.y - origin.y, yEnd.z - origin.z};
    for (int axis = 0; axis < 3; ++axis) {
        // The normal runs along this world axis, so every point of the circle has the same
        // coordinate on it. There is no highest point to find, and the angle of (0, 0) would mean
        // nothing.
        if (u[axis] == 0.0 && v[axis] == 0.0) continue;
        // On this axis a point at angle t lies at the centre's coordinate plus radius times (u cos
        // t + v sin t). That is largest at the angle of (u, v) and smallest half a turn away.
        const double highest = NormalizeAngle(std::atan2(v[axis], u[axis]));
        const double lowest = NormalizeAngle(highest + HalfTurn);
        for (const double angle : {highest, lowest}) {
            // A point off the sweep belongs to the rest of the circle and would make the box too
            // large. The ends of the arc are not added here; GetExtents adds them.
            if (!ArcAngleOnSweep(angle, sweepStart, sweepEnd)) continue;
            const Point3 at(centreX + radius * std::cos(angle), centreY + radius * std::sin(angle), p.z);
            EntityBoxGrow(World(at, elevation, normal), box);
        }
    }
}

}  // namespace polyline_detail

using namespace polyline_detail;

// ---- EntityPolyline2dImpl -------------------------------------------------------------------------------

EntityPolyline2dImpl::EntityPolyline2dImpl(ApiObject* publicObject) : Polyline2dImplInterface(publicObject) {}

ClassDescriptor* EntityPolyline2dImpl::ClassDesc() const {
    return EntityPolyline2dImplClassDesc();
}

int EntityPolyline2dImpl::CurveIsClosed() {
    EntityCheckOpen(this);
    return (polylineFlags_ & kPolylineClosed) != 0;
}

// The write open is asserted although the call always refuses and changes nothing, so a caller
// must hold the polyline open for write even to get the refusal.
int EntityPolyline2dImpl::CurveExtendToPoint(int, const Point3&) {
    AssertWriteWhole();
    return kStatusNotAvailable;
}

int EntityPolyline2dImpl::CurveExtendToParam(double) {
    AssertWriteWhole();
    return kStatusNotAvailable;
}

// Splits into two ways: a spline-fit polyline lets a temporary spline answer, and the others are
// searched segment by segment. The extend argument matters only to the spline.
int EntityPolyline2dImpl::CurveGetClosestPoint(const Point3& point, Point3* outPoint, int extend) {
    EntityCheckOpen(this);
    const int fitType = PolylineGetFitType();
    // Fit types 2 and 3 are the two spline fits of PolylineGetFitType. Type 1, the curve fit, is
    // searched through its vertices and bulges below.
    if (fitType == 2 || fitType == 3) {
        // The public polyline's spline curve answers for a spline-fit polyline.
        auto* polyline = static_cast<ApiCurve*>(PublicObject());
        ApiCurve* spline = nullptr;
        int status = ApiCurveMakeSpline(polyline, &spline);
        if (status != kStatusOk) return status;
        if (!spline) return kStatusNotAvailable;
        status = ApiCurveClosestPoint(spline, point, outPoint, extend);
        // The spline was made for this one question and belongs to this method, so it is deleted
        // whatever the status of the search.
        delete spline;
        return status;
    }
    // A vertex that does not open is left out and its neighbours are joined directly. The search
    // still runs on what was read, and the status of the last such failure is returned beside the
    // point found.
    int result = kStatusOk;
    std::vector<Point3> positions;
    std::vector<double> bulges;
    // Positions and bulges are copied in step, because the vertices are closed again before the
    // search. The bulge at index i belongs to the segment from vertex i to vertex i + 1.
    WalkVertices(this, &result, [&](EntityVertexBaseImpl* vertex) {
        Point3 position;
        vertex->VertexGetPosition(&position);
        positions.push_back(position);
        bulges.push_back(vertex->Vertex2dGetBulge());
    });
    *outPoint = Point3{};
    bool found = false;
    double best = 0.0;
    // Writing the test as i + 1 < size keeps it right for an empty list, where size - 1 would wrap
    // round to a huge unsigned number.
    for (std::size_t i = 0; i + 1 < positions.size(); ++i) {
        Point3 candidate;
        Arc3 arc;
        // The tolerance is tested first, so SegmentArc never sees a bulge of zero. When it returns
        // 0 for coincident points, the pair is handled as a straight segment below.
        if (std::fabs(bulges[i]) > kPolylineBulgeTolerance &&
            SegmentArc(positions[i], positions[i + 1], bulges[i], elevation_, normal_, &arc)) {
            Arc3NearestPoint(arc, candidate, point, GeomTolerance);
        } else {
            const Segment3 segment = Segment3FromPoints(World(positions[i], elevation_, normal_),
                                                        World(positions[i + 1], elevation_, normal_));
            Segment3NearestToPoint(segment, &candidate, point);
        }
        const double distance = Point3DistanceTo(candidate, point);
        // The first candidate is taken whatever its distance. After that only a strictly nearer
        // one replaces it, so of two equally near segments the earlier wins.
        if (!found || distance < best) {
            *outPoint = candidate;
            best = distance;
            found = true;
        }
    }
    return result;
}

// Derives the type from the flag bits and the curve type: 1 for curve fit, 2 and 3 for the spline
// fits, 0 for none. Curve fit is tested first and wins if both bits are set.
int EntityPolyline2dImpl::PolylineGetFitType() {
    EntityCheckOpen(this);
    if (polylineFlags_ & kPolylineCurveFit) return 1;
    if (polylineFlags_ & kPolylineSplineFit) {
        // Bits are tested, not whole values: a curve type of 5 gives 2 and 6 gives 3. A spline-fit
        // polyline whose curve type has neither bit, such as 8, reports 0.
        if (curveType_ & 1) return 2;
        if (curveType_ & 2) return 3;
    }
    return 0;
}

void EntityPolyline2dImpl::PolylineSetFitType(int fitType) {
    AssertWriteWhole();
    // Old fit information is cleared before the new is set, so nothing of the previous type is
    // mixed in. A value outside 1 to 3 stops at this cleared state, with curve type 0.
    polylineFlags_ = static_cast<std::uint16_t>(polylineFlags_ & kPolylineKeptByFitType);
    curveType_ = 0;
    switch (fitType) {
        case 1:
            polylineFlags_ |= kPolylineCurveFit;
            break;
        case 2:
            polylineFlags_ |= kPolylineSplineFit;
            curveType_ = kPolylineCurveQuadratic;
            break;
        case 3:
            polylineFlags_ |= kPolylineSplineFit;
            curveType_ = kPolylineCurveCubic;
            break;
        default:
            break;
    }
}

// Closing is a single flag bit and adds no vertex. GetExtents supplies the closing segment by
// going from the last corner back to the first.
void EntityPolyline2dImpl::PolylineSetClosed(int closed) {
    AssertWriteWhole();
    polylineFlags_ = static_cast<std::uint16_t>(closed ? polylineFlags_ | kPolylineClosed
                                                       : polylineFlags_ & ~kPolylineClosed);
}

double EntityPolyline2dImpl::PolylineGetStartWidth() {
    EntityCheckOpen(this);
    return startWidth_;
}
void EntityPolyline2dImpl::PolylineSetStartWidth(double width) {
    AssertWriteWhole();
    startWidth_ = width;
}
double EntityPolyline2dImpl::PolylineGetEndWidth() {
    EntityCheckOpen(this);
    return endWidth_;
}
void EntityPolyline2dImpl::PolylineSetEndWidth(double width) {
    AssertWriteWhole();
    endWidth_ = width;
}
double EntityPolyline2dImpl::PolylineGetThickness() {
    EntityCheckOpen(this);
    return thickness_;
}
void EntityPolyline2dImpl::PolylineSetThickness(double thickness) {
    AssertWriteWhole();
    thickness_ = thickness;
}
double EntityPolyline2dImpl::PolylineGetElevation() {
    EntityCheckOpen(this);
    return elevation_;
}
void EntityPolyline2dImpl::PolylineSetElevation(double elevation) {
    AssertWriteWhole();
    elevation_ = elevation;
}
// Fills the caller's vector and returns that same pointer, so the result can be used directly in
// an expression. It must not be null.
Vector3* EntityPolyline2dImpl::PolylineGetNormal(Vector3* outNormal) {
    EntityCheckOpen(this);
    *outNormal = normal_;
    return outNormal;
}
// The normal is stored as given, without being brought to unit length.
void EntityPolyline2dImpl::PolylineSetNormal(const Vector3& normal) {
    AssertWriteWhole();
    normal_ = normal;
}

int EntityPolyline2dImpl::PolylineAppendVertex(ObjectId* outId, ApiObject* vertex) {
    // The list and the database record the append; the polyline itself is not recorded.
    DbObjectNotifyWriter(this, 0, 0, kUndoKindSetter);
    // The id is cleared before the handle test, so the early return also leaves a null id.
    if (outId) *outId = kNullObjectId;
    if (!Node()) return kStatusNoHandle;
    return AppendVertex(this, outId, vertex);
}

int EntityPolyline2dImpl::PolylineAppendVertex(ApiObject* vertex) {
    return PolylineAppendVertex(nullptr, vertex);
}

int EntityPolyline2dImpl::PolylineOpenVertex(ApiObject** outVertex, ObjectId id, int mode, int openErased) {
    return OpenVertex(this, outVertex, id, mode, openErased);
}

ApiDbObjectHolder* EntityPolyline2dImpl::PolylineVertexIterator() {
    return SubEntityIteratorCreate(PublicObject());
}

// The calls from here to Polyline2dNewVertexIterator forward to the Polyline methods, so the open
// checks and undo recording are done there. The setters among them always return ok.
int EntityPolyline2dImpl::Polyline2dDefaultStartWidth(double width) {
    PolylineSetStartWidth(width);
    return kStatusOk;
}
int EntityPolyline2dImpl::Polyline2dDefaultEndWidth(double width) {
    PolylineSetEndWidth(width);
    return kStatusOk;
}
// The value set here is the elevation.
int EntityPolyline2dImpl::Polyline2dRealProperty(double value) {
    PolylineSetElevation(value);
    return kStatusOk;
}
// wordA is passed on as the open mode and wordB as the flag for opening erased vertices.
int EntityPolyline2dImpl::Polyline2dOpenVertex(ApiObject** outVertex, ObjectId vertexId, int wordA,
                                               int wordB) {
    return PolylineOpenVertex(outVertex, vertexId, wordA, wordB);
}
ApiDbObjectHolder* EntityPolyline2dImpl::Polyline2dNewVertexIterator() {
    return PolylineVertexIterator();
}

// Builds the box in world coordinates, with the low corner in outPair[0] and the high one in
// outPair[1]. Arcs, tangent offsets and thickness are included; the widths are not. Without a
// readable vertex it returns ok and leaves outPair untouched, so callers should set it beforehand.
int EntityPolyline2dImpl::GetExtents(Point3* outPair) {
    EntityCheckOpen(this);
    struct Corner {
        Point3 position;
        double bulge;
        double tangent;
    };
    // The corners are gathered first because each segment needs both of its ends, and the closing
    // one needs the first corner again after the last.
    std::vector<Corner> corners;
    WalkVertices(this, nullptr, [&](EntityVertexBaseImpl* vertex) {
        Point3 p;
        vertex->VertexGetPosition(&p);
        // A vertex of another kind gives null from the cast. It then counts as a corner with no
        // bulge and no tangent.
        auto* vertex2d = static_cast<EntityVertex2dImpl*>(
            KindCast(static_cast<ObjectBase*>(vertex), EntityVertex2dImplClassDesc()));
        corners.push_back({p, vertex2d ? vertex2d->VertexGetBulge() : 0.0,
                           vertex2d ? vertex2d->VertexGetTangent() : 0.0});
    });
    if (corners.empty()) return kStatusOk;
    // The box starts at a real corner. Starting from zeros would pull the world origin into it.
    outPair[0] = World(corners[0].position, elevation_, normal_);
    outPair[1] = outPair[0];
    // Every segment, the closing one of a closed polyline included, grows the box by its end and its
    // extreme points.
    const std::size_t count = corners.size();
    // Four corners make four segments when closed and three when open. A single corner makes none,
    // closed or not, and the box stays that one point. The empty case has returned already, so
    // count - 1 cannot wrap.
    const std::size_t segments = (polylineFlags_ & kPolylineClosed) && count > 1 ? count : count - 1;
    for (std::size_t i = 0; i < segments; ++i) {
        const Corner& from = corners[i];
        // The remainder matters only for the closing segment: with four corners, i = 3 leads back
        // to corner 0.
        const Corner& to = corners[(i + 1) % count];
        const Point3& previous = from.position;
        const Point3& p = to.position;
        EntityBoxGrow(World(p, elevation_, normal_), outPair);
        // The bulge is that of the corner where the segment starts. An arc segment ends here, so
        // the tangents of its corners add nothing to the box.
        if (from.bulge != 0.0) {
            GrowBySegmentArc(outPair, previous, p, from.bulge, elevation_, normal_);
            continue;
        }
        // This vector runs backwards, from the segment's end to its start, so the turns below are
        // measured from that direction.
        const Vector3 m(previous.x - p.x, previous.y - p.y, previous.z - p.z);
        // The tangent at the end corner and the one at the start corner are handled separately,
        // each with its own step angle. Both may apply to one segment, and each adds two more
        // points.
        if (to.tangent != 0.0) {
            const int k = AngleSide(to.tangent);
            const Vector3 v = Vector3Scaled(TurnAboutZ(m, k * kPolylineTangentStepAngle), kPolylineOffsetFactor);
            GrowByOffset(outPair, p, previous, v, elevation_, normal_);
        }
        if (from.tangent != 0.0) {
            const int k = AngleSide(from.tangent);
            const Vector3 v = Vector3Scaled(TurnAboutZ(m, k * kPolylineBulgeStepAngle), kPolylineOffsetFactor);
            GrowByOffset(outPair, p, previous, v, elevation_, normal_);
        }
    }
    if (thickness_ != 0.0) {
        const Vector3 d = Vector3Scaled(normal_, thickness_);
        // Both corners are copied before the box grows, since the first call below may already
        // change outPair. With normal (0, 0, 1), thickness 5 and a flat box at z = 2, z then runs
        // from 2 to 7; thickness -5 gives -3 to 2.
        const Point3 low = outPair[0];
        const Point3 high = outPair[1];
        EntityBoxGrow(Point3(low.x + d.x, low.y + d.y, low.z + d.z), outPair);
        EntityBoxGrow(Point3(high.x + d.x, high.y + d.y, high.z + d.z), outPair);
    }
    return kStatusOk;
}

// Reads in exactly the order WriteBinary writes: two shorts, four doubles, the normal, the vertex
// list, the sequence end. A change to one needs the same change in the other.
int EntityPolyline2dImpl::ReadBinary(FilerBase* filer) {
    if (const int status = EntityImplReadBinary(this, filer); status != kStatusOk) return status;
    std::int16_t flags = 0;
    std::int16_t curveType = 0;
    filer->ReadInt16(&flags);
    filer->ReadInt16(&curveType);
    double startWidth = 0.0;
    double endWidth = 0.0;
    double thickness = 0.0;
    double elevation = 0.0;
    filer->ReadDouble(&startWidth);
    filer->ReadDouble(&endWidth);
    filer->ReadDouble(&thickness);
    filer->ReadDouble(&elevation);
    Point3 normal;
    filer->ReadPoint3(&normal);
    // The values are read into locals and stored only when all of them came through, so a broken
    // header leaves the old fields in place.
    if (filer->Status() != kStatusOk) return filer->Status();
    polylineFlags_ = static_cast<std::uint16_t>(flags);
    curveType_ = static_cast<std::uint16_t>(curveType);
    startWidth_ = startWidth;
    endWidth_ = endWidth;
    thickness_ = thickness;
    elevation_ = elevation;
    normal_ = Vector3(normal.x, normal.y, normal.z);
    if (const int status = EntityContainerReadBinary(EntityList(), filer); status != kStatusOk) return status;
    ReadSeqEnd(this, filer);
    return filer->Status();
}

int EntityPolyline2dImpl::WriteBinary(FilerBase* filer) {
    if (const int status = EntityImplWriteBinary(this, filer); status != kStatusOk) return status;
    filer->WriteInt16(static_cast<std::int16_t>(polylineFlags_));
    filer->WriteInt16(static_cast<std::int16_t>(curveType_));
    filer->WriteDouble(startWidth_);
    filer->WriteDouble(endWidth_);
    filer->WriteDouble(thickness_);
    filer->WriteDouble(elevation_);
    WriteVector(filer, normal_);
    if (const int status = EntityContainerWriteBinary(EntityList(), filer); status != kStatusOk)
        return status;
    WriteSeqEnd(this, filer);
    return filer->Status();
}

// Writes only the header of the polyline. With a nonzero variant the optional groups are written
// even at their defaults, apart from the thickness; otherwise defaults are left out.
int EntityPolyline2dImpl::WriteGroupCodes(FilerStub* filer) {
    if (const int status = EntityImplWriteTagged(this, filer); status != kStatusOk) return status;
    const int variant = filer->Variant();
    filer->WriteGroupText(kGroupCodeSubclass, kPolyline2dSubclassMarker);
    filer->WriteGroupInt16(kGroupCodeEntitiesFollow, 1);
    // The point exists only to carry the elevation as its z; x and y are always 0. ReadGroupCodes
    // takes just the z back.
    const double point[3] = {0.0, 0.0, elevation_};
    filer->WriteGroupPoint(kGroupCodePolylinePoint, point, -1);
    // The thickness alone ignores the variant: +0 and NaN are not written, -0 is.
    if (!std::isnan(thickness_) && (thickness_ != 0.0 || std::signbit(thickness_)))
        filer->WriteGroupReal(kGroupCodeThickness, thickness_, -1);
    if (variant || polylineFlags_ != 0)
        filer->WriteGroupInt16(kGroupCodePolylineFlags, static_cast<std::int16_t>(polylineFlags_));
    // This plain comparison leaves out both +0 and -0 and would write NaN, the reverse of the
    // thickness rule above.
    if (variant || startWidth_ != 0.0) filer->WriteGroupReal(kGroupCodePolylineStartWidth, startWidth_, -1);
    if (variant || endWidth_ != 0.0) filer->WriteGroupReal(kGroupCodePolylineEndWidth, endWidth_, -1);
    if (variant || Vector3Differs(normal_, kEntityDefaultNormal))
        filer->WriteGroupPoint(kGroupCodePolylineNormal, normal_.Data(), -1);
    if (variant) {
        // Four consecutive count groups, all zero. The reader ignores them.
        for (int i = 0; i < 4; ++i)
            filer->WriteGroupInt16(static_cast<std::int16_t>(kGroupCodePolylineCountFirst + i), 0);
    }
    if (variant || curveType_ != 0)
        filer->WriteGroupInt16(kGroupCodePolylineCurveType, static_cast<std::int16_t>(curveType_));
    return filer->Status();
}

// Values go straight into the fields as they arrive, and a group that is absent leaves its field
// alone. Since the writer leaves out defaults, the object must hold its defaults when reading
// starts.
int EntityPolyline2dImpl::ReadGroupCodes(FilerStub* filer) {
    if (EntityImplReadTagged(this, filer) != kStatusOk) return filer->Status();
    const int status = TaggedSubsectionRead(filer, kPolyline2dSubclassMarker, [this](const TypedValue& item) {
        switch (item.code) {
            case kGroupCodePolylinePoint:
                elevation_ = item.value.point[2];
                break;
            case kGroupCodeThickness:
                thickness_ = item.value.real;
                break;
            case kGroupCodePolylineFlags:
                // The cast from the signed short keeps the bit pattern, matching the opposite cast
                // in WriteGroupCodes.
                polylineFlags_ = static_cast<std::uint16_t>(item.value.int16);
                break;
            case kGroupCodePolylineStartWidth:
                startWidth_ = item.value.real;
                break;
            case kGroupCodePolylineEndWidth:
                endWidth_ = item.value.real;
                break;
            case kGroupCodePolylineNormal:
                normal_ = TaggedVector(item);
                break;
            case kGroupCodePolylineCurveType:
                curveType_ = static_cast<std::uint16_t>(item.value.int16);
                break;
            default:
                break;
        }
    });
    // This comes after the subsection, so a thickness it stores takes precedence over one read
    // there. It runs whatever the subsection's status was.
    TaggedCapturedThickness(filer, &thickness_);
    return status;
}

// ---- EntityPolyline3dImpl -------------------------------------------------------------------------------

EntityPolyline3dImpl::EntityPolyline3dImpl(ApiObject* publicObject)
    : ComplexCurveImplInterface(publicObject) {}

ClassDescriptor* EntityPolyline3dImpl::ClassDesc() const {
    return EntityPolyline3dImplClassDesc();
}

// Returns the stored value itself, so any nonzero result means closed and callers should not
// compare it with 1.
int EntityPolyline3dImpl::CurveIsClosed() {
    EntityCheckOpen(this);
    return closed_;
}

int EntityPolyline3dImpl::CurveExtendToPoint(int, const Point3&) {
    AssertWriteWhole();
    return kStatusNotAvailable;
}

int EntityPolyline3dImpl::CurveExtendToParam(double) {
    AssertWriteWhole();
    return kStatusNotAvailable;
}

int EntityPolyline3dImpl::PolylineGetFitType() {
    EntityCheckOpen(this);
    return fitType_;
}

// The numbering differs from the 2-D polyline: here 1 is the quadratic spline and 2 the cubic, as
// WriteGroupCodes shows, whereas there they are 2 and 3. The value is stored unchecked.
void EntityPolyline3dImpl::PolylineSetFitType(int fitType) {
    AssertWriteWhole();
    fitType_ = fitType;
}

void EntityPolyline3dImpl::PolylineSetClosed(int closed) {
    AssertWriteWhole();
    closed_ = closed;
}

int EntityPolyline3dImpl::PolylineAppendVertex(ObjectId* outId, ApiObject* vertex) {
    // As with the 2-D polyline, this announces the change without asserting a record of the whole
    // object.
    DbObjectNotifyWriter(this, 0, 0, kUndoKindSetter);
    if (outId) *outId = kNullObjectId;
    return AppendVertex(this, outId, vertex);
}

int EntityPolyline3dImpl::PolylineAppendVertex(ApiObject* vertex) {
    return PolylineAppendVertex(nullptr, vertex);
}

int EntityPolyline3dImpl::PolylineOpenVertex(ApiObject** outVertex, ObjectId id, int mode, int openErased) {
    return OpenVertex(this, outVertex, id, mode, openErased);
}

ApiDbObjectHolder* EntityPolyline3dImpl::PolylineVertexIterator() {
    return SubEntityIteratorCreate(PublicObject());
}

// The positions are already in world coordinates, so there is no elevation or normal to apply. A
// closing segment needs no extra step: a straight line between two vertices stays inside their
// box. With no vertices outPair is left untouched.
int EntityPolyline3dImpl::GetExtents(Point3* outPair) {
    EntityCheckOpen(this);
    bool first = true;
    WalkVertices(this, nullptr, [&](EntityVertexBaseImpl* vertex) {
        Point3 p;
        vertex->VertexGetPosition(&p);
        if (first) {
            outPair[0] = p;
            outPair[1] = p;
            first = false;
        } else {
            EntityBoxGrow(p, outPair);
        }
    });
    return kStatusOk;
}

int EntityPolyline3dImpl::ReadBinary(FilerBase* filer) {
    if (const int status = EntityImplReadBinary(this, filer); status != kStatusOk) return status;
    // The fit type and the closed flag take one byte each, in this order, and reach the fields
    // only after both have been read. The vertex list and the sequence end follow, as WriteBinary
    // puts them.
    std::uint8_t fitType = 0;
    std::uint8_t closed = 0;
    filer->ReadByte(&fitType);
    filer->ReadByte(&closed);
    if (filer->Status() != kStatusOk) return filer->Status();
    fitType_ = fitType;
    closed_ = closed;
    if (const int status = EntityContainerReadBinary(EntityList(), filer); status != kStatusOk) return status;
    ReadSeqEnd(this, filer);
    return filer->Status();
}

int EntityPolyline3dImpl::WriteBinary(FilerBase* filer) {
    if (const int status = EntityImplWriteBinary(this, filer); status != kStatusOk) return status;
    filer->WriteByte(static_cast<std::uint8_t>(fitType_));
    filer->WriteByte(static_cast<std::uint8_t>(closed_));
    if (const int status = EntityContainerWriteBinary(EntityList(), filer); status != kStatusOk)
        return status;
    WriteSeqEnd(this, filer);
    return filer->Status();
}

int EntityPolyline3dImpl::WriteGroupCodes(FilerStub* filer) {
    if (const int status = EntityImplWriteTagged(this, filer); status != kStatusOk) return status;
    const int variant = filer->Variant();
    // A fit type other than 1 or 2 is written as no fit, with neither the spline flag nor a curve
    // type.
    const bool fitted = fitType_ == 1 || fitType_ == 2;
    filer->WriteGroupText(kGroupCodeSubclass, kPolyline3dSubclassMarker);
    filer->WriteGroupInt16(kGroupCodeEntitiesFollow, 1);
    const double origin[3] = {0.0, 0.0, 0.0};
    filer->WriteGroupPoint(kGroupCodePolylinePoint, origin, -1);
    // There is no flag field in this class: the flags are put together here from the fit type and
    // closed_, and ReadGroupCodes takes them apart again. A closed cubic gives the 3-D, spline and
    // closed bits together.
    const int flags =
        kPolyline3dFlag + (fitted ? kPolylineSplineFit : 0) + (closed_ != 0 ? kPolylineClosed : 0);
    filer->WriteGroupInt16(kGroupCodePolylineFlags, static_cast<std::int16_t>(flags));
    if (variant) {
        filer->WriteGroupReal(kGroupCodePolylineStartWidth, 0.0, -1);
        filer->WriteGroupReal(kGroupCodePolylineEndWidth, 0.0, -1);
        filer->WriteGroupPoint(kGroupCodePolylineNormal, kEntityDefaultNormal.Data(), -1);
        for (int i = 0; i < 4; ++i)
            filer->WriteGroupInt16(static_cast<std::int16_t>(kGroupCodePolylineCountFirst + i), 0);
    }
    if (variant || fitted) {
        const int curveType = fitType_ == 1   ? kPolylineCurveQuadratic
                              : fitType_ == 2 ? kPolylineCurveCubic
                                              : 0;
        filer->WriteGroupInt16(kGroupCodePolylineCurveType, static_cast<std::int16_t>(curveType));
    }
    return filer->Status();
}

int EntityPolyline3dImpl::ReadGroupCodes(FilerStub* filer) {
    if (EntityImplReadTagged(this, filer) != kStatusOk) return filer->Status();
    // Flags and curve type are gathered first and interpreted after the section, because the fit
    // type depends on both and they may arrive in either order. Missing groups count as 0, which
    // gives an open polyline without a fit.
    int flags = 0;
    int curveType = 0;
    const int status = TaggedSubsectionRead(filer, kPolyline3dSubclassMarker, [&](const TypedValue& item) {
        if (item.code == kGroupCodePolylineFlags) flags = static_cast<std::uint16_t>(item.value.int16);
        if (item.code == kGroupCodePolylineCurveType) curveType = static_cast<std::uint16_t>(item.value.int16);
    });
    closed_ = (flags & kPolylineClosed) != 0 ? 1 : 0;
    // The curve type counts only when the spline flag is set. A spline flag with some other curve
    // type gives 0, no fit.
    fitType_ = !(flags & kPolylineSplineFit)              ? 0
               : curveType == kPolylineCurveQuadratic ? 1
               : curveType == kPolylineCurveCubic     ? 2
                                                      : 0;
    return status;
}

// ---- Kinds and makers -----------------------------------------------------------------------------------

EntityPolyline2dImpl* EntityPolyline2dOf(DbObjectImpl* impl) {
    // Null is accepted and returned. An implementation of another class also gives null, so one
    // test on the result covers both cases.
    if (!impl) return nullptr;
    return static_cast<EntityPolyline2dImpl*>(
        KindCast(static_cast<ObjectBase*>(impl), EntityPolyline2dImplClassDesc()));
}

EntityPolyline3dImpl* EntityPolyline3dOf(DbObjectImpl* impl) {
    if (!impl) return nullptr;
    return static_cast<EntityPolyline3dImpl*>(
        KindCast(static_cast<ObjectBase*>(impl), EntityPolyline3dImplClassDesc()));
}

DbObjectImpl* EntityPolyline2dImplCreate(ApiObject* object) {
    return ImplNewTracked<EntityPolyline2dImpl>(object);
}

DbObjectImpl* EntityPolyline3dImplCreate(ApiObject* object) {
    return ImplNewTracked<EntityPolyline3dImpl>(object);
}

// Covers every vertex kind and the sequence end as well as the two polylines. It has to run before
// the object factory is asked for any of these classes.
void PolylineMakersInstall() {
    ObjectFactoryMakerInstall(ApiClass::kSequenceEnd, &EntitySeqEndImplCreate);
    ObjectFactoryMakerInstall(ApiClass::kVertex, &EntityVertexBaseImplCreate);
    ObjectFactoryMakerInstall(ApiClass::kVertex2d, &EntityVertex2dImplCreate);
    ObjectFactoryMakerInstall(ApiClass::kVertex3d, &EntityVertex3dImplCreate);
    ObjectFactoryMakerInstall(ApiClass::kPolygonMeshVertex, &EntityMeshVertexImplCreate);
    ObjectFactoryMakerInstall(ApiClass::kPolyFaceMeshVertex, &EntityFaceMeshVertexImplCreate);
    ObjectFactoryMakerInstall(ApiClass::kPolyline2d, &EntityPolyline2dImplCreate);
    ObjectFactoryMakerInstall(ApiClass::kPolyline3d, &EntityPolyline3dImplCreate);
}

// ---- Transforms -----------------------------------------------------------------------------------------

int EntityPolyline2dImpl::TransformBy(const Matrix44& matrix) {
    // Vertices are transformed first and the polyline's own fields last. Each early return
    // therefore comes before any of those fields has changed.
    AssertWriteWhole();
    EntityPlaneMap map;
    if (EntityPlaneMapMake(matrix, normal_, &map) != kStatusOk) return kStatusBadArgument;
    // Without a similar map a circle in the plane does not stay a circle, so any bulge rules the
    // transform out. Straight polylines still go through.
    if (!map.similar) {
        // An arc segment would become an elliptical one, which a polyline cannot hold.
        bool arcs = false;
        WalkVertices(this, nullptr, [&](EntityVertexBaseImpl* vertex) {
            // The same tolerance as in CurveGetClosestPoint, so a segment treated as straight
            // there does not block the transform here.
            if (std::fabs(vertex->Vertex2dGetBulge()) > kPolylineBulgeTolerance) arcs = true;
        });
        if (arcs) return kStatusBadArgument;
    }
    // The point at the old elevation on the normal is carried over, and its new z becomes the
    // elevation.
    const double elevation = EntityPlaneMapPoint(map, Point3(0.0, 0.0, elevation_)).z;
    // The vertices hold x and y (and an optional z) above the elevation: their matrix adds the old
    // elevation before the map and takes the new one off after it.
    const Vector3 up(0.0, 0.0, elevation_);
    const Vector3 down(0.0, 0.0, -elevation);
    Matrix44 raise;
    Matrix44 lower;
    Matrix44Translation(&up, &raise);
    Matrix44Translation(&down, &lower);
    Matrix44 vertexMatrix;
    // The order is raise, then map, then lower. If the map scales by 2 and the elevation is 3, a
    // vertex at z = 0 goes to 3, then 6, and back to 0 under the new elevation of 6.
    Matrix44Multiply(&vertexMatrix, &map.toNew, &raise);
    // The product is written over one of its own operands, so Matrix44Multiply has to allow that.
    Matrix44Multiply(&vertexMatrix, &lower, &vertexMatrix);
    if (const int status = EntitySubEntitiesTransformBy(this, EntityList(), vertexMatrix); status != kStatusOk) {
        return status;
    }
    // Widths lie in the plane and follow its scale, while the thickness runs along the normal and
    // has its own factor.
    startWidth_ *= map.scale;
    endWidth_ *= map.scale;
    thickness_ *= map.extrusion;
    // Only now may the elevation change, since the vertex matrix was built from the old one.
    elevation_ = elevation;
    normal_ = map.normal;
    return kStatusOk;
}

// The vertices hold world positions, so the matrix applies to them as it stands. The polyline's
// own fields, fit type and closed flag, do not depend on position.
int EntityPolyline3dImpl::TransformBy(const Matrix44& matrix) {
    AssertWriteWhole();
    return EntitySubEntitiesTransformBy(this, EntityList(), matrix);
}

}  // namespace drafter
