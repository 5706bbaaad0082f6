/*
 * Turns polyline and coordinate-system data of the public layer into plain geometry and gathers
 * converted entities into lists. Point translation and setting look-ups run through two shared
 * hooks that answer an error until real services are installed, so arcs and the user coordinate
 * system depend on that installation. A bulge segment is solved in the flat system of its normal
 * and then carried into world coordinates. The collector recurses through exploded pieces and
 * takes back its own additions when a step fails.
 */
#include "database/api/api_geometry.h"

#include <cstring>

#include "database/api/api_curve.h"
#include "database/api/api_entity_classes.h"
#include "database/core/api_object.h"
#include "foundation/fatal.h"
#include "foundation/lists.h"
#include "foundation/registry_names.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "geometry/circle_conic.h"
#include "geometry/line_plane.h"

namespace drafter {

namespace api_geometry_detail {

int NoTranslatePoint(const double*, const TypedValueNode*, const TypedValueNode*, int, double*) {
    return kApiRtError;
}
int NoGetVariable(const char*, TypedValueNode*) {
    return kApiRtError;
}

// Both hooks hold function addresses fixed at compile time, so they are never null, even for code
// that runs during static initialisation; the calls through them need no null test.
ApiTranslatePointHook g_translatePoint = &NoTranslatePoint;
ApiGetVariableHook g_getVariable = &NoGetVariable;

TypedValueNode WorldDesignator() {
    TypedValueNode node{};
    node.item.code = kApiTypeShort;
    node.item.value.int16 = 0;
    return node;
}

TypedValueNode NormalDesignator(const Vector3& normal) {
    TypedValueNode node{};
    node.item.code = kApiTypePoint;
    node.item.value.point[0] = normal.x;
    node.item.value.point[1] = normal.y;
    node.item.value.point[2] = normal.z;
    return node;
}

// The input is copied to a local array and the answer is built in another, so in and out may be
// the same point, and a failed translation leaves out untouched.
int Translate(const Point3* in, Point3* out, const TypedValueNode& from, const TypedValueNode& to,
              int displacement) {
    const double point[3] = {in->x, in->y, in->z};
    double result[3] = {0.0, 0.0, 0.0};
    if (ApiTranslatePoint(point, &from, &to, displacement, result) != kApiRtNormal) return 0;
    *out = Point3{result[0], result[1], result[2]};
    return 1;
}

// Reads a point-valued setting into out: 1, or 0 when the look-up fails.
int ReadPointSetting(const char* name, double out[3]) {
    TypedValueNode value{};
    if (ApiGetVariable(name, &value) != kApiRtNormal) return 0;
    if (value.item.code != kApiTypePoint) {
        ErrorLogf("CurrentUcsMatrix: the setting %s is not a point\n", name);
    }
    std::memcpy(out, value.item.value.point, sizeof(double) * 3);
    return 1;
}

// A new empty list from the collection factory; made here when the factory is not registered or answers
// something else (that object is not touched: an entry of someone else's).
LinkedList* NewPieceList() {
    // The cast decides whether the factory's answer is used: a missing entry and an object of
    // another kind both fall through to LinkedListNew.
    if (ServiceEntry* entry = ServiceEntryFind(kCollectionDirectoryName, kLinkedListEntryName)) {
        if (LinkedList* list = KindCast<LinkedList>(entry->SharedObject())) return list;
    }
    return LinkedListNew();
}

// Empties the piece list, deleting the pieces, and deletes it.
void DeletePieceList(LinkedList* pieces) {
    // Keeping the first 0 items deletes all the pieces; the list object goes afterwards, since the
    // walk still needs it.
    ListKeepFirst(pieces, 0, 1);
    delete pieces;
}

}  // namespace api_geometry_detail

// The first call returns the built-in default rather than null, so a caller can put back whatever
// it received. Passing null also restores the default.
ApiTranslatePointHook ApiSetTranslatePointHook(ApiTranslatePointHook hook) {
    const ApiTranslatePointHook previous = api_geometry_detail::g_translatePoint;
    api_geometry_detail::g_translatePoint = hook ? hook : &api_geometry_detail::NoTranslatePoint;
    return previous;
}

ApiGetVariableHook ApiSetGetVariableHook(ApiGetVariableHook hook) {
    const ApiGetVariableHook previous = api_geometry_detail::g_getVariable;
    api_geometry_detail::g_getVariable = hook ? hook : &api_geometry_detail::NoGetVariable;
    return previous;
}

int ApiTranslatePoint(const double* point, const TypedValueNode* from, const TypedValueNode* to,
                      int displacement, double* outPoint) {
    // The point and both designators are checked here for all hooks; outPoint is passed on
    // unchecked.
    if (!point || !from || !to) return kApiRtError;
    return api_geometry_detail::g_translatePoint(point, from, to, displacement, outPoint);
}

int ApiGetVariable(const char* name, TypedValueNode* out) {
    if (!name) return kApiRtError;
    return api_geometry_detail::g_getVariable(name, out);
}

int PointToNormalCoords(const Point3* in, Point3* out, const Vector3* normal, int displacement) {
    using namespace api_geometry_detail;
    return Translate(in, out, WorldDesignator(), NormalDesignator(*normal), displacement);
}

int PointFromNormalCoords(const Point3* in, Point3* out, const Vector3* normal, int displacement) {
    using namespace api_geometry_detail;
    return Translate(in, out, NormalDesignator(*normal), WorldDesignator(), displacement);
}

int CurrentUcsMatrix(Matrix44* out) {
    using api_geometry_detail::ReadPointSetting;
    // The identity is written before the settings are read, so an early return leaves a usable
    // matrix instead of a half-filled one.
    Matrix44SetIdentity(out);
    double origin[3];
    double x[3];
    double y[3];
    if (!ReadPointSetting(kUcsOriginSetting, origin)) return 0;
    if (!ReadPointSetting(kUcsXAxisSetting, x)) return 0;
    if (!ReadPointSetting(kUcsYAxisSetting, y)) return 0;
    const Point3 o{origin[0], origin[1], origin[2]};
    const Vector3 xAxis{x[0], x[1], x[2]};
    const Vector3 yAxis{y[0], y[1], y[2]};
    // The z axis is derived, not read: x (1,0,0) and y (0,1,0) give z (0,0,1). Nothing is
    // normalised here, so the lengths of the two settings carry into the matrix.
    const Vector3 zAxis = Vector3Cross(xAxis, yAxis);
    Matrix44FromAxes(out, &o, &xAxis, &yAxis, &zAxis);
    return 1;
}

int BulgeSegmentToArc(double x1, double y1, double z1, double x2, double y2, double z2, double bulge,
                      const Vector3* normal, Arc3* out) {
    const Point2 p{x1, y1};
    const Point2 q{x2, y2};
    const Vector2 chord = q - p;
    // Both tests guard the arithmetic below: a zero bulge would divide by zero in the offset, and
    // coincident points have no chord to place a centre on.
    if (bulge == 0.0 || Vector2Length(chord) == 0.0) return kApiRtError;
    // The centre lies off the chord's midpoint by half the chord times (1 - b^2) / (2b), to the left of
    // the chord for 0 < b < 1 (the arc turns counter-clockwise from p to q for a positive bulge).
    const double offset = (1.0 - bulge * bulge) / (4.0 * bulge);
    const Point2 middle{(x1 + x2) / 2.0, (y1 + y2) / 2.0};
    const Point2 centre2 = middle + offset * Vector2Perp(chord);
    const double radius = Vector2Length(p - centre2);

    // In the normal's system the arc turns about +z for a positive bulge, about -z for a negative one, so
    // that in either case it runs from the first point to the second.
    Point3 centre{centre2.x, centre2.y, z1};
    Point3 axis{0.0, 0.0, bulge > 0.0 ? 1.0 : -1.0};
    Point3 start{x1, y1, z1};
    Point3 end{x2, y2, z2};
    // The axis goes through with the displacement flag set because it is a direction; the three
    // others are positions. All four are locals, so a failure here has not touched out.
    if (!PointFromNormalCoords(&centre, &centre, normal, 0) ||
        !PointFromNormalCoords(&axis, &axis, normal, 1) ||
        !PointFromNormalCoords(&start, &start, normal, 0) || !PointFromNormalCoords(&end, &end, normal, 0)) {
        return kApiRtError;
    }
    const Vector3 direction{axis.x, axis.y, axis.z};
    // The angles are measured in the world arc's own frame (from AnyPerpendicular of its normal), which is
    // not the image of the normal system's x axis.
    const PlaneFrame frame = PlaneFrameFromPlane(PlaneFromPointNormal(centre, direction));
    const double startAngle = Vector2Angle(PlaneFrameVector(frame, start - centre));
    const double endAngle = Vector2Angle(PlaneFrameVector(frame, end - centre));
    *out = Arc3Init(centre, direction, radius, startAngle, endAngle);
    return 0;
}

int PolylineVertexArrays(ApiPolyline2d* polyline, Point3Array* points, DoubleArray* bulges) {
    ApiDbObjectHolder* walk = ApiPolyline2dNewVertexIterator(polyline);
    if (!walk) return kApiRtError;
    ObjectId polylineId = kNullObjectId;
    DbObjectGetId(polyline, &polylineId);
    // A null id means the polyline is not in a database, and its vertices can then be reached only
    // as objects. The choice holds for the whole walk.
    const bool byId = polylineId != kNullObjectId;
    int status = 0;
    ObjectId id = kNullObjectId;
    ApiObject* vertex = nullptr;
    if (byId) {
        ApiDbObjectHolderCurrentId(walk, &id);
    } else {
        vertex = ApiDbObjectHolderCurrentObject(walk);
    }
    while (!ApiDbObjectHolderDone(walk)) {
        if (byId) {
            vertex = nullptr;
            status = ApiPolyline2dOpenVertex(polyline, &vertex, id, 0, 0);
            // Without this the walk would go on to read position and bulge through a null pointer.
            if (status == 0 && !vertex) status = kApiRtError;  // an open that gives no vertex
            if (status != 0) break;
        }
        Point3 position;
        ApiVertexGetPosition(static_cast<ApiVertex*>(vertex), &position);
        points->Append(position);
        bulges->Append(ApiVertex2dGetBulge(static_cast<ApiVertex2d*>(vertex)));
        if (byId) {
            // The vertex is closed before the walk moves on, so at most one is held open at a
            // time. Position and bulge have been copied out by then.
            ObjectClose(vertex);
            ApiDbObjectHolderNextId(walk, &id, 0, 0);
        } else {
            vertex = ApiDbObjectHolderNextObject(walk, 0);
        }
    }
    // The iterator belongs to this function and is deleted on the failure path too, which leaves
    // the loop by break. Vertices read before a failure stay in the two arrays.
    delete walk;
    return status;
}

void ListKeepFirst(LinkedList* list, std::uint32_t n, int deleteItems) {
    // With five items and n = 2, the iterator steps over two and the loop below removes three.
    if (!list || list->Count() <= n) return;
    ListIter it(list, 1);
    for (std::uint32_t i = 0; i < n && it.Valid(); ++i) it.Next();
    while (it.Valid()) {
        // The value is fetched before its node is removed. The loop has no Next of its own: it
        // relies on RemoveAt moving the iterator on.
        ObjectBase* value = it.Value();
        list->RemoveAt(&it);
        if (deleteItems) delete value;
    }
}

int EntityCollectConverted(const ApiEntity* entity, int kind, LinkedList* list) {
    using namespace api_geometry_detail;
    // The length on entry marks where this call's additions begin. Nested calls take their own
    // mark, so each level cuts back no further than what it added itself.
    const std::uint32_t countOnEntry = list->Count();
    ObjectBase* converted = nullptr;
    int status = ApiEntityConvert(entity, kind, &converted);
    if (status == kStatusOk) {
        if (list->Append(converted)) return kStatusOk;
        delete converted;  // no node for it: the caller would never see it
        return kStatusOutOfMemory;
    }
    // Any other status is a real failure; nothing has been appended yet, so there is nothing to
    // undo.
    if (status != kStatusMustExplode) return status;

    LinkedList* pieces = NewPieceList();
    if (!pieces) return kStatusOutOfMemory;
    status = ApiEntityExplode(entity, pieces);
    if (status != kStatusOk) {
        ListKeepFirst(list, countOnEntry, 1);
        DeletePieceList(pieces);
        return status;
    }
    for (ListIter it(pieces, 1); it.Valid(); it.Next()) {
        const ApiEntity* piece = KindCast<ApiEntity>(it.Value());
        if (!piece) continue;
        // The recursion appends to the caller's list, not to pieces, so the list being iterated
        // does not change under the iterator.
        status = EntityCollectConverted(piece, kind, list);
        if (status != kStatusOk) {
            ListKeepFirst(list, countOnEntry, 1);
            DeletePieceList(pieces);
            return status;
        }
    }
    // The pieces served only as sources for conversion and go here, while the converted forms stay
    // in list.
    DeletePieceList(pieces);
    return kStatusOk;
}

}  // namespace drafter
