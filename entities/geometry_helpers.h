// Geometry helpers shared by the entity classes, and the append of a new entity to the active space.
//
// Boxes are two Point3, low corner then high corner (box[0], box[1]); the empty box is the inverted box of
// EntityImpl::GetExtents (kEntityBoxEmptyLow / High), so the first point grown into it becomes both
// corners. Points stored in an entity's own coordinate system (the arbitrary-axis system of its normal)
// come to world through EntityObjectToWorld.
//
// The segment services of the command layer (the four-point meeting test and the tolerant box test) are
// reached through hooks that commands/ installs (EntitySegmentServicesSet); without them no two lines
// meet and no point lies in a box.
//
// The named constants of the line, circle and arc classes live here too, in one place.
#pragma once

#include <cstdint>

#include "database/core/api_object.h"
#include "foundation/handle_values.h"
#include "foundation/object_id.h"
#include "geometry/matrix.h"
#include "geometry/point_vector.h"
#include "geometry/tolerance.h"
#include "geometry/transform34.h"

namespace drafter {

class ApiBlockRecord;
class ApiDatabase;
class ApiEntity;
class ApiObject;
class EntityComplexImpl;
class EntityContainer;

// ---- Constants of the entity geometry ---------------------------------------------------------------

// The default normal of every entity: entities write code 210 only when their normal differs from it.
inline constexpr Vector3 kEntityDefaultNormal{0.0, 0.0, 1.0};
// The relative factor of LinearIntersect: its tolerance is the largest absolute coordinate of the four
// points times this.
inline constexpr double kLinearIntersectRelFactor = 1e-10;
// The sweep tolerance of AngleWithinSweep (radians).
inline constexpr double kSweepAngleTolerance = 1e-10;
// The midpoint factor of the line's midpoint snap.
inline constexpr double kLineMidpointFactor = 0.5;
// The small constant of the circle's and arc's extents: a normal component below it in magnitude does not
// make the axis it governs an extreme direction.
inline constexpr double kCircleExtentsAxisLimit = 1e-10;
// The temporary elliptical curve of circles and arcs: a circle is an ellipse of ratio 1; a whole circle
// runs from parameter 0 to a full turn.
inline constexpr double kCircleCurveRatio = 1.0;
inline constexpr double kCircleCurveStartParam = 0.0;
inline constexpr double kCircleCurveEndParam = FullTurn;
// The tolerance the arc passes to Arc3NearestPoint.
inline constexpr double kArcNearestTolerance = GeomTolerance;
// AngleSide: its tolerance and its reference angle (a half turn).
inline constexpr double kAngleSideTolerance = 1e-10;
inline constexpr double kAngleSideReference = HalfTurn;

// Group codes of the line's, circle's and arc's tagged output (interchange files: never change).
inline constexpr std::int16_t kGroupCodeFirstPoint = 10;
inline constexpr std::int16_t kGroupCodeSecondPoint = 11;
inline constexpr std::int16_t kGroupCodeRadius = 40;
inline constexpr std::int16_t kGroupCodeStartAngle = 50;
inline constexpr std::int16_t kGroupCodeEndAngle = 51;
inline constexpr std::int16_t kGroupCodeNormal = 210;

// Object-snap modes the line answers.
inline constexpr int kSnapModeEndpoint = 1;
inline constexpr int kSnapModeMidpoint = 2;
inline constexpr int kSnapModeEndpointAlt = 7;
inline constexpr int kSnapModePerpendicular = 8;
inline constexpr int kSnapModeNearest = 10;

// Intersection kinds of EntityIntersectWith: extend neither, this one, the other one, both.
inline constexpr int kIntersectExtendNone = 0;
inline constexpr int kIntersectExtendThis = 1;
inline constexpr int kIntersectExtendOther = 2;
inline constexpr int kIntersectExtendBoth = 3;

// Pair kinds of LinearIntersect: 3 x first + second + 1, each 0 segment, 1 ray, 2 infinite line.
inline constexpr int kLinearSegment = 0;
inline constexpr int kLinearRay = 1;
inline constexpr int kLinearLine = 2;
constexpr int LinearPairKind(int first, int second) {
    return 3 * first + second + 1;
}

// Messages of BlockEntitiesExtents (data/messages/0709_entity_geometry.txt).
inline constexpr int kEntityGeometryMessageGroup = 709;
inline constexpr int kEntityGeometryMsgIteratorFailed = 1;
inline constexpr int kEntityGeometryMsgIteratorStatus = 2;

// ---- Start-up -----------------------------------------------------------------------------------------

// Installs in the object factory the makers of the public classes whose implementations live in this
// folder (line, circle, arc). Later entity classes add theirs here. Installing again changes nothing.
void EntityMakersInstall();

// ---- Segment services of the command layer ------------------------------------------------------------

// The four-point meeting test: 1 and the meeting point of the lines p0-p1 and p2-p3 when they meet within
// a tolerance derived from the largest absolute coordinate; 0 when parallel or skew. With the segment flag
// set the point must also lie on both segments.
using FaceClassifyHook = int (*)(const Point3& p0, const Point3& p1, const Point3& p2, const Point3& p3,
                                 int segmentFlag, Point3* outPoint);
// 1 when the point lies in the axis box spanned by a and b grown by the tolerance on every axis.
using PointInBoxTolHook = int (*)(const Point3& point, const Point3& a, const Point3& b, double tolerance);
// Installs both (null removes one); commands/ does it at start-up.
void EntitySegmentServicesSet(FaceClassifyHook faceClassify, PointInBoxTolHook pointInBox);
// The installed services; 0 without a hook.
int FaceClassify(const Point3& p0, const Point3& p1, const Point3& p2, const Point3& p3, int segmentFlag,
                 Point3* outPoint);
int PointInBoxTol(const Point3& point, const Point3& a, const Point3& b, double tolerance);

// ---- Boxes --------------------------------------------------------------------------------------------

// Sets the box to the empty (inverted) box.
void EntityBoxSetEmpty(Point3* box);
// Grows the box by a point: each low coordinate becomes the smaller, each high one the larger.
void EntityBoxGrow(double x, double y, double z, Point3* box);
inline void EntityBoxGrow(const Point3& p, Point3* box) {
    EntityBoxGrow(p.x, p.y, p.z, box);
}
// Grows the box by another box given as six coordinates.
void EntityBoxUnion(double lowX, double lowY, double lowZ, double highX, double highY, double highZ,
                    Point3* box);
// Replaces the box with the box of its eight corners under the transform.
void BoxTransform(const Transform34& transform, Point3* box);

// ---- Coordinate systems and angles --------------------------------------------------------------------

// A point of the normal's coordinate system to world; unchanged for the default normal (Vector3Differs).
void EntityObjectToWorld(const Vector3& normal, Point3* point);
// The world point of the circle at the angle: (r cos a, r sin a, 0) in the normal's system, converted to
// world and placed at the (world) centre.
Point3 ArcPointAtAngle(const Point3& centre, const Vector3& normal, double radius, double angle);
// 0 when |a| or |a - half turn| is below the tolerance; 1 when 0 < a < half turn; else -1.
int AngleSide(double angle);

// ---- Transforms of entities --------------------------------------------------------------------------

// What a matrix does to an entity's plane (the plane of its normal through its entity coordinates).
// toNew takes points of the old normal's coordinate system to points of the new normal's system; the new
// normal is the unit normal of the image plane on the side the old normal is carried to, so an extrusion
// keeps its side and a mirror shows as a negative in-plane determinant.
struct EntityPlaneMap {
    Matrix44 toNew;
    Vector3 normal{0.0, 0.0, 1.0};
    // The length the old unit normal takes along the new normal (the factor of thickness).
    double extrusion = 1.0;
    // The in-plane length factor: the square root of the in-plane determinant's magnitude.
    double scale = 1.0;
    // 1 when the in-plane part reflects (the matrix mirrors the plane).
    int mirrored = 0;
    // 1 when the in-plane part is a similarity (circles stay circles, angles keep their size).
    int similar = 0;
};
// Makes the map of the matrix for the normal → 0; 3 when the matrix squeezes the plane to a line or a
// point (nothing useful can be made of the entity then). With keepHanded a mirror turns the plane over
// instead (the new normal faces the other way, the extrusion factor is negative and the in-plane part
// keeps its orientation): an entity with no mirrored form is then seen from behind, which mirrors it.
int EntityPlaneMapMake(const Matrix44& matrix, const Vector3& normal, EntityPlaneMap* out, int keepHanded = 0);
// The map of a matrix that already works in an entity's plane coordinates (a polyline passes its map to
// its vertices this way): toNew is the matrix, the factors and flags are read from it; the normal is not
// touched.
void EntityPlaneMapFromPlaneMatrix(const Matrix44& toNew, EntityPlaneMap* out);
// A point of the old entity coordinates in the new ones.
Point3 EntityPlaneMapPoint(const EntityPlaneMap& map, const Point3& point);
// The angle (in the old plane, from its x axis) of a direction → the angle of its image in the new plane,
// in [0, full turn).
double EntityPlaneMapAngle(const EntityPlaneMap& map, double angle);
// The length the unit vector at the angle (old plane) takes under the map.
double EntityPlaneMapLengthAt(const EntityPlaneMap& map, double angle);
// The sweep of an arc from a to b (counter-clockwise about the old normal) under the map: its new start
// and end angles; a mirror swaps the ends so the arc keeps running counter-clockwise.
void EntityPlaneMapSweep(const EntityPlaneMap& map, double a, double b, double* outStart, double* outEnd);
// A placement in the plane (a rotation about the normal after three scale factors, as block references
// and dimension pictures are placed) under the map → 0 with the new rotation in [0, full turn) and
// scales; a mirror makes the x scale negative. 3 when the image is no rotation after scales (a shear, or
// an unequal scale across the rotation).
int EntityPlaneMapPlacement(const EntityPlaneMap& map, double rotation, const Scale3& scale, double* outRotation,
                            Scale3* outScale);
// 1 when the matrix reverses orientation (negative determinant of its 3 x 3 part).
int EntityMatrixMirrors(const Matrix44& matrix);
// The uniform length factor of a matrix: the cube root of its determinant's magnitude (exact for a
// similarity).
double EntityMatrixScale(const Matrix44& matrix);
// A unit vector transformed by the matrix and normalised; the old vector when the image is too short.
Vector3 EntityTransformDirection(const Matrix44& matrix, const Vector3& direction);
// A world point to the normal's coordinate system (the inverse of EntityObjectToWorld).
void EntityWorldToObject(const Vector3& normal, Point3* point);
// An extrusion (unit normal and thickness along it) through the matrix: the normal becomes the unit image
// of the normal and the thickness grows by the image's length; a normal squeezed to nothing is kept and
// the thickness becomes 0.
void EntityExtrusionTransform(const Matrix44& matrix, Vector3* normal, double* thickness);
// Transforms every sub-entity in the owner's list (vertices, attributes, face records) by the matrix:
// each opened for write and closed again (the owner's opening flag set around the open), or before the
// list is in a database, the pending objects themselves. 0, or the first failure (the walk stops there).
// A null list has nothing to transform.
int EntitySubEntitiesTransformBy(EntityComplexImpl* owner, EntityContainer* list, const Matrix44& matrix);
// The program's mirror-text setting: 1 when mirrored text is drawn mirrored, 0 when it stays readable
// (the default).
int EntityMirrorTextOn();

// ---- Blocks, spaces and containers --------------------------------------------------------------------

// The box of every entity of a block whose extents succeed (erased ones are passed over by the iterator).
// 0 (the box stays empty when no entity gave extents), or the iterator's creation failure after logging
// the two messages (709, 1) and (709, 2), or a step's failure (the box of the entities before it).
int BlockEntitiesExtents(ApiBlockRecord* block, Point3* outBox);
// Appends a new entity to the block record of the active space of the current database (paper space when
// PaperSpaceActive, else model space), gives it its access data when it has none (as the commands' append
// does), closes the entity and the record; the id goes out when asked.
// Answers the record's close, or the first failure (the entity is then left open to the caller); 124
// without a current database.
int EntityAddToSpace(ApiEntity* entity, ObjectId* outId);
inline int EntityAddToSpaceSimple(ApiEntity* entity) {
    return EntityAddToSpace(entity, nullptr);
}
// EntityAddToSpace for a new entity the caller lets go of whatever happens: when the add fails, an entity
// the drawing never took is deleted, and one it took (the append succeeded, then the record's close failed;
// or the database holds it though the list refused it) stays the drawing's: closed, never deleted. The id
// goes out when asked (null when the drawing did not take it); answers EntityAddToSpace's status.
int EntityAddToSpaceOrFree(ApiEntity* entity, ObjectId* outId = nullptr);

// The owner's own append operation of ContainerAddObject (a polyline's, block reference's or mesh's
// sub-entity append, a symbol table's record append): takes the object, which is already in the owner's
// database when the owner is in one → 0 and the object's id, or a failure code.
using ContainerAppendOp = int (*)(ApiObject* owner, ObjectId* outId, ApiObject* object);
// Adds an object to a container owner under a handle: 20 for a null object (3 without an append); when the
// owner belongs to a database, 124 when the database cannot be found, else the database makes the object
// resident under the handle (its failure is returned); then the owner's append takes it: 0 and the new id
// out, or, when the append fails, the database takes the object back (it leaves its node and stays the
// caller's) and the append's code is returned.
int ContainerAddObject(ApiObject* owner, ContainerAppendOp append, ObjectId* outId, ApiObject* object,
                       Handle64 handle);
// The same under the next handle of the owner's database (the null handle when the owner has none); 124
// when the owner's database cannot be found.
int ContainerAddObjectNewHandle(ApiObject* owner, ContainerAppendOp append, ObjectId* outId,
                                ApiObject* object);

// The operation of the program's current object that CurrentObjectNotify calls (the editing layer
// installs it). Without one CurrentObjectNotify answers 0.
using CurrentObjectNotifyHook = int (*)();
CurrentObjectNotifyHook CurrentObjectNotifyHookSet(CurrentObjectNotifyHook hook);
int CurrentObjectNotify();

}  // namespace drafter
