// Geometry helpers of the public layer: points carried between world coordinates and the coordinate system
// of a normal vector, the matrix of the current user coordinate system, a polyline segment as an arc, the
// vertex positions and bulges of a polyline, trimming a list to its first items, and the collector that
// converts an entity, or the pieces it explodes into, into a list.
//
// The coordinate translation and the setting look-up belong to the programming interface, which installs
// them here (ApiSetTranslatePointHook, ApiSetGetVariableHook); until then both answer kApiRtError.
#pragma once

#include <cstdint>

#include "database/core/typed_value.h"
#include "foundation/small_array.h"
#include "geometry/matrix.h"
#include "geometry/point_arrays.h"
#include "geometry/point_vector.h"

namespace drafter {

class LinkedList;
class ApiEntity;
class ApiPolyline2d;
struct Arc3;

// Answers of the programming interface's services.
constexpr int kApiRtNormal = 5100;
constexpr int kApiRtError = -5001;
// Type codes of the typed values used here.
constexpr std::int16_t kApiTypeShort = 5003;  // a 16-bit integer: with value 0, world coordinates
constexpr std::int16_t kApiTypePoint = 5009;  // three reals: a point, or the system of a normal vector

// The names of the three settings of the current user coordinate system (point-valued).
constexpr const char* kUcsOriginSetting = "UCSORIGIN";
constexpr const char* kUcsXAxisSetting = "UCSXAXIS";
constexpr const char* kUcsYAxisSetting = "UCSYAXIS";

// (point, from designator, to designator, displacement flag, out point) → kApiRtNormal, or kApiRtError on
// failure or when the point or a designator is null.
using ApiTranslatePointHook = int (*)(const double* point, const TypedValueNode* from,
                                      const TypedValueNode* to, int displacement, double* outPoint);
// (setting name, out record) → kApiRtNormal, or kApiRtError when the name is null or the look-up fails.
using ApiGetVariableHook = int (*)(const char* name, TypedValueNode* out);
// Install a service (null puts back the default, which answers kApiRtError); return the previous one.
ApiTranslatePointHook ApiSetTranslatePointHook(ApiTranslatePointHook hook);
ApiGetVariableHook ApiSetGetVariableHook(ApiGetVariableHook hook);
// The services as installed.
int ApiTranslatePoint(const double* point, const TypedValueNode* from, const TypedValueNode* to,
                      int displacement, double* outPoint);
int ApiGetVariable(const char* name, TypedValueNode* out);

// Carries in from world coordinates into the system of normal (a vector with displacement set): 1 when
// the translation answers kApiRtNormal, else 0. out may be in.
int PointToNormalCoords(const Point3* in, Point3* out, const Vector3* normal, int displacement);
// The reverse direction, from the normal's system into world coordinates.
int PointFromNormalCoords(const Point3* in, Point3* out, const Vector3* normal, int displacement);

// The arc of a polyline segment from (x1, y1, z1) to (x2, y2, z2) with the bulge of its first vertex,
// given in the system of normal, as an arc in world coordinates running from the first point to the
// second: counter-clockwise about normal for a positive bulge, clockwise for a negative one. The points
// are expected at the same z. Returns 0; kApiRtError, out unchanged, for a straight segment (a zero
// bulge or coincident points) or when a point cannot be carried into world coordinates.
int BulgeSegmentToArc(double x1, double y1, double z1, double x2, double y2, double z2, double bulge,
                      const Vector3* normal, Arc3* out);

// Appends the position and the bulge of every vertex of polyline, in order, to points and bulges. A
// polyline in a database is walked by vertex id, each vertex opened and closed again; one not yet in a
// database by its vertex objects. Returns the status of the last vertex open (0 for a walk by object,
// and for a polyline without vertices); a vertex that cannot be opened ends the walk with its status.
// kApiRtError when the polyline gives no vertex iterator.
int PolylineVertexArrays(ApiPolyline2d* polyline, Point3Array* points, DoubleArray* bulges);

// The current user coordinate system as a matrix (columns x, y, z = x × y, origin): 1; 0 when a setting
// cannot be read (out is the identity then). A setting of another type than a point is reported in the
// error log and used as it stands.
int CurrentUcsMatrix(Matrix44* out);

// Removes every item of list after its first n (each deleted when deleteItems is set); nothing when the
// list has no more than n items.
void ListKeepFirst(LinkedList* list, std::uint32_t n, int deleteItems);

// ---- Converting collector --------------------------------------------------------------------------------

// Appends the converted form of entity of the given kind (ApiEntityConvert) to list; an entity that must be
// exploded first (135) is exploded into a list from the collection factory (kCollectionDirectoryName,
// kLinkedListEntryName) and each of its pieces that is an entity is collected the same way, recursively;
// other pieces are skipped. The pieces are deleted afterwards, the converted forms belong to list.
// Returns 0; else the first failing status (of a convert, an explode, or kStatusOutOfMemory), with list cut
// back to its length on entry and the items cut deleted.
int EntityCollectConverted(const ApiEntity* entity, int kind, LinkedList* list);

}  // namespace drafter
