// Geometry helpers shared by the entity classes, and the append of a new entity to the active space.
#include "entities/geometry_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/entity/entity_complex.h"
#include "database/entity/entity_container.h"
#include "database/entity/entity_impl.h"
#include "database/core/fixed_names.h"
#include "database/core/object_factory.h"
#include "database/core/object_open.h"
#include "database/core/object_services.h"
#include "entities/arc.h"
#include "entities/attribute.h"
#include "entities/block_reference.h"
#include "entities/circle.h"
#include "entities/dimension.h"
#include "entities/entity_group.h"
#include "entities/formatted_text/formatted_text.h"
#include "entities/leader.h"
#include "entities/line.h"
#include "entities/multiline.h"
#include "entities/ole_frame.h"
#include "entities/polyface_mesh.h"
#include "entities/polyline.h"
#include "entities/quad.h"
#include "entities/shape.h"
#include "entities/text.h"
#include "entities/tolerance_frame.h"
#include "entities/viewport_entity.h"
#include "foundation/fatal.h"
#include "foundation/message_file.h"
#include "foundation/path.h"
#include "foundation/status.h"
#include "geometry/matrix.h"
#include "geometry/point_vector.h"

namespace drafter {

// Carries entities through transforms, keeps bounding boxes, and adds new entities to a drawing
// space or a container. For a transform, EntityPlaneMapMake turns a world matrix and a normal into
// a map from old to new plane coordinates, which the other EntityPlaneMap functions apply to
// points, angles, sweeps and placements. Boxes start out inverted and are widened point by point.
// Appends register an object first and hand out its id, and their callers use the status and the
// id together to tell who owns the object afterwards. Face tests, box tests and the current-object
// notification go through global hooks that count as 0 while unset.
int EntityAddToSpaceOrFree(ApiEntity* entity, ObjectId* outId) {
    ObjectId made = kNullObjectId;
    const int status = EntityAddToSpace(entity, &made);
    if (outId) *outId = made;
    // Appended: the entity is closed and the drawing's, whatever the record's close answered.
    if (status == kStatusOk || made != kNullObjectId) return status;
    // After a failed append the id decides the cleanup: an entity with an id belongs to a database
    // and may only be closed, one without is still a loose allocation and is deleted. Either way
    // the caller must not use the pointer again.
    ObjectId held = kNullObjectId;
    DbObjectGetId(entity, &held);
    if (held != kNullObjectId)
        static_cast<void>(ObjectClose(entity));
    else
        delete entity;
    return status;
}

namespace entity_geometry_detail {

FaceClassifyHook g_faceClassify = nullptr;
PointInBoxTolHook g_pointInBox = nullptr;
CurrentObjectNotifyHook g_currentObjectNotify = nullptr;

}  // namespace entity_geometry_detail

// ---- Transforms of entities --------------------------------------------------------------------------

namespace {

// The object-to-world frame of a normal as a Matrix44 (the same rule as EntityObjectToWorld).
Matrix44 NormalFrame(const Vector3& normal) {
    Matrix44 frame;
    // The default normal returns the frame as constructed, matching EntityObjectToWorld, which
    // leaves the point unchanged in that case.
    if (!Vector3Differs(normal, kEntityDefaultNormal)) return frame;
    Transform34 t;
    TransformFromNormal(&t, &normal);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) frame.At(r, c) = t.m[r][c];
    }
    return frame;
}

}  // namespace

// Composes old plane to world, the matrix, and world to new plane, so that toNew maps plane
// coordinates directly. A matrix that flattens the plane to a line or a point is refused before
// out is touched. With keepHanded set, a mirroring matrix leaves the in-plane map unmirrored and
// shows up as a negative extrusion instead.
int EntityPlaneMapMake(const Matrix44& matrix, const Vector3& normal, EntityPlaneMap* out, int keepHanded) {
    const Matrix44 oldFrame = NormalFrame(normal);
    Vector3 x;
    Vector3 y;
    Matrix44GetAxes(&oldFrame, nullptr, &x, &y, nullptr);
    Vector3TransformBy(&x, &matrix);
    Vector3TransformBy(&y, &matrix);
    Vector3 image = Vector3Cross(x, y);
    // The tolerance is squared because the length of a cross product is a product of two lengths.
    if (Vector3IsShorter(image, GeomTolerance * GeomTolerance)) return kStatusBadArgument;
    // The image plane's normal on the side the old normal goes to: a mirror turns x cross y over.
    if (EntityMatrixMirrors(matrix) && !keepHanded) image = Vector3Scaled(image, -1.0);
    out->normal = Vector3Unit(image);
    // Has to come after the normal is settled, since the new plane's axes are derived from it.
    const Matrix44 newFrame = NormalFrame(out->normal);
    Matrix44 toWorld;
    Matrix44Multiply(&toWorld, &matrix, &oldFrame);
    Matrix44 back;
    Matrix44Inverse(&newFrame, &back);
    Matrix44Multiply(&out->toNew, &back, &toWorld);
    EntityPlaneMapFromPlaneMatrix(out->toNew, out);
    return kStatusOk;
}

// Fills every derived field but the normal, which a caller using this function directly has to
// set. EntityPlaneMapMake passes out->toNew itself as the matrix, so the first assignment then
// copies the matrix onto itself.
void EntityPlaneMapFromPlaneMatrix(const Matrix44& toNew, EntityPlaneMap* out) {
    out->toNew = toNew;
    const Matrix44& t = toNew;
    out->extrusion = t.At(2, 2);
    const double det = t.At(0, 0) * t.At(1, 1) - t.At(0, 1) * t.At(1, 0);
    out->mirrored = det < 0.0 ? 1 : 0;
    // The root of the area factor is the geometric mean of the two stretches: x by 2 and y by 8
    // give a determinant of 16 and a scale of 4, while similar comes out false. The scale is
    // therefore exact for lengths only when similar holds.
    out->scale = std::sqrt(std::fabs(det));
    // In-plane similarity: the images of the two axes are as long as each other and at right angles.
    const double lx = std::hypot(t.At(0, 0), t.At(1, 0));
    const double ly = std::hypot(t.At(0, 1), t.At(1, 1));
    const double dot = t.At(0, 0) * t.At(0, 1) + t.At(1, 0) * t.At(1, 1);
    // At least 1, so the tolerance is absolute for small maps and grows with large ones. The dot
    // product is a product of two lengths and is therefore compared with reach squared.
    const double reach = std::max(1.0, std::max(lx, ly));
    out->similar = std::fabs(lx - ly) <= GeomTolerance * reach && std::fabs(dot) <= GeomTolerance * reach * reach;
}

Point3 EntityPlaneMapPoint(const EntityPlaneMap& map, const Point3& point) {
    Point3 p = point;
    Point3TransformBy(&p, &map.toNew);
    return p;
}

// Maps the angle as a direction, so a shift of the origin has no part in it, and folds the result
// to at least 0 and below FullTurn.
double EntityPlaneMapAngle(const EntityPlaneMap& map, double angle) {
    Vector3 v(std::cos(angle), std::sin(angle), 0.0);
    Vector3TransformBy(&v, &map.toNew);
    double a = std::atan2(v.y, v.x);
    if (a < 0.0) a += FullTurn;
    // A tiny negative angle plus FullTurn can round to FullTurn itself, which is the same
    // direction as 0.
    return a >= FullTurn ? 0.0 : a;
}

// Gives the factor by which a length in this direction grows: with x stretched by 3, angle 0
// answers 3 and a quarter turn answers 1.
double EntityPlaneMapLengthAt(const EntityPlaneMap& map, double angle) {
    Vector3 v(std::cos(angle), std::sin(angle), 0.0);
    Vector3TransformBy(&v, &map.toNew);
    return std::hypot(v.x, v.y);
}

// A mirror reverses the sense of rotation, so the ends are swapped to keep the sweep running from
// start to end with rising angle. Under y to -y, 0 to 90 degrees maps to 0 and 270 and is returned
// as 270 to 0; the end may thus be smaller than the start.
void EntityPlaneMapSweep(const EntityPlaneMap& map, double a, double b, double* outStart, double* outEnd) {
    const double start = EntityPlaneMapAngle(map, a);
    const double end = EntityPlaneMapAngle(map, b);
    *outStart = map.mirrored ? end : start;
    *outEnd = map.mirrored ? start : end;
}

// Sends the three scaled local axes through the map and reads the new rotation and scales off
// their images. Where the result cannot be written as one rotation plus three scales it answers
// kStatusBadArgument and leaves both outputs untouched.
int EntityPlaneMapPlacement(const EntityPlaneMap& map, double rotation, const Scale3& scale, double* outRotation,
                            Scale3* outScale) {
    const double c = std::cos(rotation);
    const double s = std::sin(rotation);
    Vector3 x(scale.sx * c, scale.sx * s, 0.0);
    Vector3 y(-scale.sy * s, scale.sy * c, 0.0);
    Vector3 z(0.0, 0.0, scale.sz);
    Vector3TransformBy(&x, &map.toNew);
    Vector3TransformBy(&y, &map.toNew);
    Vector3TransformBy(&z, &map.toNew);
    const double lx = std::hypot(x.x, x.y);
    const double ly = std::hypot(y.x, y.y);
    if (lx <= GeomTolerance || ly <= GeomTolerance) return kStatusBadArgument;
    const double reach = std::max(1.0, std::max(lx, ly));
    // Skewed axes are refused. Stretching x by 2 is fine at rotation 0, but at 45 degrees with
    // unit scales the images are (1.414, 0.707) and (-1.414, 0.707), whose dot product is -1.5.
    if (std::fabs(x.x * y.x + x.y * y.y) > GeomTolerance * reach * reach) return kStatusBadArgument;
    // The local z axis must stay along the new normal; a tilt has no place in a rotation within
    // the plane.
    if (std::hypot(z.x, z.y) > GeomTolerance * std::max(reach, std::fabs(z.z))) return kStatusBadArgument;
    // Opposite handedness is always expressed as a negative sx, with sy kept positive. An incoming
    // negative sy therefore returns as a negative sx with the rotation half a turn further, which
    // draws the same.
    const int turned = x.x * y.y - x.y * y.x < 0.0;
    // The x image points against the rotated axis when sx is negative, hence the half turn.
    // Mirroring x at rotation 0 gives an image at 180 degrees; 180 + 180 folds to 0, with sx = -1.
    double angle = std::atan2(x.y, x.x) + (turned ? HalfTurn : 0.0);
    angle = std::fmod(angle, FullTurn);
    // fmod keeps the sign of its argument, so a negative angle still needs one turn added.
    if (angle < 0.0) angle += FullTurn;
    *outRotation = angle;
    outScale->sx = turned ? -lx : lx;
    outScale->sy = ly;
    outScale->sz = z.z;
    return kStatusOk;
}

// A negative determinant means the matrix reverses handedness; a flattening matrix with
// determinant 0 does not count as a mirror.
int EntityMatrixMirrors(const Matrix44& matrix) {
    return Matrix44Determinant3(&matrix) < 0.0 ? 1 : 0;
}

// The cube root of the volume factor: 2, 2, 2 gives the root of 8, which is 2, but so does 1, 1,
// 8. It is the true length factor only for a uniform scale.
double EntityMatrixScale(const Matrix44& matrix) {
    return std::cbrt(std::fabs(Matrix44Determinant3(&matrix)));
}

Vector3 EntityTransformDirection(const Matrix44& matrix, const Vector3& direction) {
    Vector3 v = direction;
    Vector3TransformBy(&v, &matrix);
    // A direction that the matrix collapses is returned as it came in, not normalised; otherwise
    // the result has unit length.
    return Vector3IsShorter(v, GeomTolerance) ? direction : Vector3Unit(v);
}

// The inverse of EntityObjectToWorld; both turn about the origin and leave the point alone for the
// default normal.
void EntityWorldToObject(const Vector3& normal, Point3* point) {
    if (!Vector3Differs(normal, kEntityDefaultNormal)) return;
    Transform34 toObject;
    TransformToNormal(&toObject, &normal);
    // Copied so that the source is not overwritten while the result is being written to the same
    // point.
    const Point3 in = *point;
    TransformPoint(point, &in, &toObject, 1);
}

// Expects a unit normal, because the length of its image is taken as the stretch of the thickness:
// normal (0, 0, 1) with z scaled by 3 turns thickness 2 into 6.
void EntityExtrusionTransform(const Matrix44& matrix, Vector3* normal, double* thickness) {
    Vector3 v = *normal;
    Vector3TransformBy(&v, &matrix);
    const double f = Vector3Length(v);
    // A collapsed normal cannot be scaled back to unit length, so the old one stays and the
    // thickness becomes 0.
    if (f <= GeomTolerance) {
        *thickness = 0.0;
        return;
    }
    *normal = Vector3Scaled(v, 1.0 / f);
    *thickness *= f;
}

// Stops at the first failure without undoing the sub-entities already transformed, so a failing
// status can leave the list partly changed. A null list counts as success.
int EntitySubEntitiesTransformBy(EntityComplexImpl* owner, EntityContainer* list, const Matrix44& matrix) {
    if (!list) return kStatusOk;
    // Sub-entities of an unattached list are reached through their local links; those of an
    // attached list have to be opened by id, one at a time.
    if (!list->Attached()) {
        for (ApiObject* object = list->PendingHead(); object;) {
            EntityImpl* sub = EntityImplOf(ObjectImpl(object));
            if (!sub) return kStatusNoObject;
            if (const int status = sub->TransformBy(matrix); status != kStatusOk) return status;
            object = sub->LocalNext();
        }
        return kStatusOk;
    }
    EntityReader reader;
    EntityReaderInit(&reader);
    EntityReaderStart(&reader, list);
    for (ObjectId id = EntityReaderStep(&reader, list, 0, 0); id != kNullObjectId;
         id = EntityReaderStep(&reader, list, 0, 0)) {
        ApiObject* object = nullptr;
        owner->SetComplexFlags(static_cast<std::uint16_t>(owner->ComplexFlags() | kComplexOpeningSeqEnd));
        int status = ObjectOpenEntity(id, &object, kOpenForWrite, 0, 0);
        // Cleared before the status is looked at, so that a failed open does not leave the flag
        // set on the owner.
        owner->SetComplexFlags(static_cast<std::uint16_t>(owner->ComplexFlags() & ~kComplexOpeningSeqEnd));
        if (status != kStatusOk) return status;
        EntityImpl* sub = EntityImplOf(ObjectImpl(object));
        status = sub ? sub->TransformBy(matrix) : kStatusNoObject;
        // Closed even when the transform failed; the transform's status then takes precedence over
        // that of the close.
        const int closed = ObjectClose(object);
        if (status != kStatusOk) return status;
        if (closed != kStatusOk) return closed;
    }
    return kStatusOk;
}

int EntityMirrorTextOn() {
    const char* setting = SettingLookup(kMTextMirrorTextSetting);
    // A missing setting, or one that does not start with a number, counts as off.
    return setting && std::atoi(setting) != 0 ? 1 : 0;
}

// ---- Start-up -----------------------------------------------------------------------------------------

void EntityMakersInstall() {
    // Each call ties a class to the function that creates its implementation. Polylines, meshes,
    // dimensions, leaders and groups go through install functions of their own.
    ObjectFactoryMakerInstall(ApiClass::kLine, &EntityLineImplCreate);
    ObjectFactoryMakerInstall(ApiClass::kCircle, &EntityCircleImplCreate);
    ObjectFactoryMakerInstall(ApiClass::kArc, &EntityArcImplCreate);
    ObjectFactoryMakerInstall(ApiClass::kQuadrangle, &EntityQuadImplCreate);
    ObjectFactoryMakerInstall(ApiClass::kQuadrangleVariant, &EntityQuadVariantImplCreate);
    ObjectFactoryMakerInstall(ApiClass::kShape, &EntityShapeImplCreate);
    ObjectFactoryMakerInstall(ApiClass::kViewport, &EntityViewportImplCreate);
    ObjectFactoryMakerInstall(ApiClass::kOleFrame, &EntityOleFrameImplCreate);
    ObjectFactoryMakerInstall(ApiClass::kMultiline, &EntityMultilineImplCreate);
    ObjectFactoryMakerInstall(ApiClass::kText, &EntityTextImplCreate);
    ObjectFactoryMakerInstall(ApiClass::kMText, &EntityFormattedTextImplCreate);
    ObjectFactoryMakerInstall(ApiClass::kAttribute, &EntityAttributeImplCreate);
    ObjectFactoryMakerInstall(ApiClass::kAttributeDef, &EntityAttributeDefImplCreate);
    ObjectFactoryMakerInstall(ApiClass::kBlockReference, &EntityBlockRefImplCreate);
    ObjectFactoryMakerInstall(ApiClass::kBlockRefArray, &EntityBlockRefArrayImplCreate);
    EntityGroupInstall();
    PolylineMakersInstall();
    MeshMakersInstall();
    DimensionMakersInstall();
    ObjectFactoryMakerInstall(ApiClass::kToleranceFrame, &EntityToleranceFrameImplCreate);
    LeaderMakersInstall();
}

// ---- Segment services ---------------------------------------------------------------------------------

void EntitySegmentServicesSet(FaceClassifyHook faceClassify, PointInBoxTolHook pointInBox) {
    // Both hooks are replaced together, so a null argument removes that hook. The previous ones
    // are not returned, unlike in CurrentObjectNotifyHookSet.
    entity_geometry_detail::g_faceClassify = faceClassify;
    entity_geometry_detail::g_pointInBox = pointInBox;
}

int FaceClassify(const Point3& p0, const Point3& p1, const Point3& p2, const Point3& p3, int segmentFlag,
                 Point3* outPoint) {
    // Without a hook outPoint is not written, so a caller can use it only after a non-zero answer.
    if (!entity_geometry_detail::g_faceClassify) return 0;
    return entity_geometry_detail::g_faceClassify(p0, p1, p2, p3, segmentFlag, outPoint);
}

int PointInBoxTol(const Point3& point, const Point3& a, const Point3& b, double tolerance) {
    if (!entity_geometry_detail::g_pointInBox) return 0;
    return entity_geometry_detail::g_pointInBox(point, a, b, tolerance);
}

// ---- Boxes --------------------------------------------------------------------------------------------

void EntityBoxSetEmpty(Point3* box) {
    // The corners are inverted on purpose: the low one has to start above and the high one below
    // real coordinates, so that the first point grown in replaces both.
    box[0] = Point3(kEntityBoxEmptyLow, kEntityBoxEmptyLow, kEntityBoxEmptyLow);
    box[1] = Point3(kEntityBoxEmptyHigh, kEntityBoxEmptyHigh, kEntityBoxEmptyHigh);
}

void EntityBoxGrow(double x, double y, double z, Point3* box) {
    box[0].x = std::min(box[0].x, x);
    box[0].y = std::min(box[0].y, y);
    box[0].z = std::min(box[0].z, z);
    box[1].x = std::max(box[1].x, x);
    box[1].y = std::max(box[1].y, y);
    box[1].z = std::max(box[1].z, z);
}

// The added box must hold something: an empty one from EntityBoxSetEmpty would push the corners
// out to its extreme values.
void EntityBoxUnion(double lowX, double lowY, double lowZ, double highX, double highY, double highZ,
                    Point3* box) {
    EntityBoxGrow(lowX, lowY, lowZ, box);
    EntityBoxGrow(highX, highY, highZ, box);
}

// Turns all eight corners, because under a rotation any of them can become an extreme. The result
// encloses the turned box and may be larger than its contents: a unit square turned by 45 degrees
// becomes about 1.414 wide.
void BoxTransform(const Transform34& transform, Point3* box) {
    // Both corners are saved first because the box is reset and refilled in place.
    const Point3 low = box[0];
    const Point3 high = box[1];
    EntityBoxSetEmpty(box);
    for (int corner = 0; corner < 8; ++corner) {
        // Each bit of corner picks high or low for one axis: corner 5 is high x, low y, high z.
        const Point3 in((corner & 1) ? high.x : low.x, (corner & 2) ? high.y : low.y,
                        (corner & 4) ? high.z : low.z);
        Point3 out;
        TransformPoint(&out, &in, &transform, 1);
        EntityBoxGrow(out, box);
    }
}

// ---- Coordinate systems and angles --------------------------------------------------------------------

void EntityObjectToWorld(const Vector3& normal, Point3* point) {
    if (!Vector3Differs(normal, kEntityDefaultNormal)) return;
    Transform34 toWorld;
    TransformFromNormal(&toWorld, &normal);
    const Point3 in = *point;
    TransformPoint(point, &in, &toWorld, 1);
}

// The centre is already in world coordinates; only the offset is turned into the plane of the
// normal. Centre (10, 0, 0), radius 2 and a quarter turn under the default normal give (10, 2, 0).
Point3 ArcPointAtAngle(const Point3& centre, const Vector3& normal, double radius, double angle) {
    Point3 offset(radius * std::cos(angle), radius * std::sin(angle), 0.0);
    EntityObjectToWorld(normal, &offset);
    return Point3(centre.x + offset.x, centre.y + offset.y, centre.z + offset.z);
}

// Answers 0 close to either end of the half range, 1 strictly between them and -1 elsewhere. The
// angle is not folded first, so one just below a full turn does not count as close to 0.
int AngleSide(double angle) {
    if (std::fabs(angle) < kAngleSideTolerance ||
        std::fabs(angle - kAngleSideReference) < kAngleSideTolerance) {
        return 0;
    }
    return (angle > 0.0 && angle < kAngleSideReference) ? 1 : -1;
}

// ---- Blocks, spaces and containers --------------------------------------------------------------------

int BlockEntitiesExtents(ApiBlockRecord* block, Point3* outBox) {
    // Stays the result when no entity has extents, so a status of kStatusOk does not by itself
    // mean that the box holds anything.
    EntityBoxSetEmpty(outBox);
    ApiBlockRecordIterator* iterator = nullptr;
    if (const int status = ApiBlockRecordNewIterator(block, &iterator, 1, 1);
        status != kStatusOk || !iterator) {
        // A null iterator with a good status is reported as out of memory, so the caller never
        // sees success without a walk.
        const int code = status != kStatusOk ? status : kStatusOutOfMemory;
        ErrorLogf("%s", MsgTextOr(kEntityGeometryMessageGroup, kEntityGeometryMsgIteratorFailed,
                                  "The entities of the block could not be walked."));
        ErrorLogf("%s %d",
                  MsgTextOr(kEntityGeometryMessageGroup, kEntityGeometryMsgIteratorStatus, "Status:"), code);
        return code;
    }
    bool any = false;
    // A step that fails (an entity that did not read in a damaged file) ends the walk with its status.
    int step = kStatusOk;
    for (; step == kStatusOk && !ApiBlockRecordIteratorDone(iterator);
         step = ApiBlockRecordIteratorStep(iterator, 1, 1)) {
        ApiEntity* entity = nullptr;
        // An entity that cannot be opened is passed over, as is one without extents below; only a
        // failing step ends the walk.
        if (ApiBlockRecordIteratorEntity(iterator, 0, &entity, 0) != kStatusOk || !entity) continue;
        Point3 box[2];
        if (ApiEntityGetExtents(entity, box) == kStatusOk) {
            if (!any) {
                outBox[0] = box[0];
                outBox[1] = box[1];
                any = true;
            } else {
                EntityBoxUnion(box[0].x, box[0].y, box[0].z, box[1].x, box[1].y, box[1].z, outBox);
            }
        }
        if (const int closed = ObjectClose(entity); closed != kStatusOk) {
            FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(closed));
        }
    }
    delete iterator;
    // After a failed step the box still covers the entities visited before it.
    return step;
}

// Appends to paper or model space, whichever is active, and closes the entity afterwards. If it
// fails before the append succeeds, the entity is still open and the caller's to deal with.
int EntityAddToSpace(ApiEntity* entity, ObjectId* outId) {
    ApiDatabase* database = CurrentDatabaseWrapper();
    if (!database) return kStatusNoHandle;
    ApiBlockTable* table = nullptr;
    if (const int status = ApiDatabaseGetBlockTable(database, &table, 0); status != kStatusOk) return status;
    const char* spaceName = PaperSpaceActive() ? kBlockPaperSpaceName : kBlockModelSpaceName;
    ApiBlockRecord* record = nullptr;
    const int opened = ApiBlockTableGetRecord(table, spaceName, 1, &record, 0);
    // The table is closed before the record's status is checked, so that both outcomes release it.
    if (const int closed = ObjectClose(table); closed != kStatusOk) {
        FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(closed));
    }
    if (opened != kStatusOk) return opened;
    ObjectId id = kNullObjectId;
    if (const int appended = ApiBlockRecordAppendEntity(record, &id, entity); appended != kStatusOk) {
        if (const int closed = ObjectClose(record); closed != kStatusOk) {
            FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(closed));
        }
        return appended;
    }
    // Handed out before the closes, so the id is set even if the record's close fails.
    // EntityAddToSpaceOrFree relies on this to know that the entity was appended.
    if (outId) *outId = id;
    // A new entity of the drawing gets its access data as the commands' append gives it: without it the
    // display keeps no list position for the entity, so that a pick or a redraw never finds it.
    if (EntityImpl* impl = EntityImplOf(ObjectImpl(entity)); impl && !EntityCompanionGet(impl))
        EntityResetAccessData(impl);
    if (const int closed = ObjectClose(entity); closed != kStatusOk) {
        FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(closed));
    }
    return ObjectClose(record);
}

namespace entity_geometry_detail {

// The owner's database: 0 and null for an owner outside any database, 0 and the database, or 124 when the
// owner has a node but its database cannot be found.
int OwnerDatabase(ApiObject* owner, DatabaseImpl** out) {
    *out = nullptr;
    const DbObjectImpl* impl = owner ? ObjectImpl(owner) : nullptr;
    if (!impl || !impl->Node()) return kStatusOk;
    ApiDatabase* database = DbObjectNodeDatabase(impl);
    DatabaseImpl* db = database ? DatabaseImplOf(database) : nullptr;
    if (!db) return kStatusNoHandle;
    *out = db;
    return kStatusOk;
}

}  // namespace entity_geometry_detail

// Registers the object in the owner's database under the given handle, then lets append link it
// into the container. For an owner outside any database the handle is ignored and only append
// runs. outId is written only on success.
int ContainerAddObject(ApiObject* owner, ContainerAppendOp append, ObjectId* outId, ApiObject* object,
                       Handle64 handle) {
    if (!object) return kStatusNoObjectGiven;
    if (!append) return kStatusBadArgument;
    DatabaseImpl* db = nullptr;
    if (const int status = entity_geometry_detail::OwnerDatabase(owner, &db); status != kStatusOk)
        return status;
    if (db) {
        HandleNode* node = nullptr;
        if (const int status = DatabaseAddObjectWithHandle(db, &node, object, handle); status != kStatusOk) {
            return status;
        }
    }
    ObjectId id = kNullObjectId;
    if (const int status = append(owner, &id, object); status != kStatusOk) {
        // Takes back the registration above, so a refused object does not stay in the database
        // without a place in its container.
        if (db) DbObjectDetach(ObjectImpl(object));
        return status;
    }
    if (outId) *outId = id;
    return kStatusOk;
}

int ContainerAddObjectNewHandle(ApiObject* owner, ContainerAppendOp append, ObjectId* outId,
                                ApiObject* object) {
    DatabaseImpl* db = nullptr;
    if (const int status = entity_geometry_detail::OwnerDatabase(owner, &db); status != kStatusOk)
        return status;
    Handle64 handle{};
    // Without a database the handle stays zero, which does no harm because ContainerAddObject then
    // does not use it.
    if (db) DatabaseNextHandle(db, &handle);
    return ContainerAddObject(owner, append, outId, object, handle);
}

// Returns the hook that was installed before, so that a caller can put it back later; null removes
// the hook.
CurrentObjectNotifyHook CurrentObjectNotifyHookSet(CurrentObjectNotifyHook hook) {
    const CurrentObjectNotifyHook previous = entity_geometry_detail::g_currentObjectNotify;
    entity_geometry_detail::g_currentObjectNotify = hook;
    return previous;
}

int CurrentObjectNotify() {
    return entity_geometry_detail::g_currentObjectNotify ? entity_geometry_detail::g_currentObjectNotify()
                                                         : 0;
}

}  // namespace drafter
