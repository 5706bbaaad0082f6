// Operations on the current object entity: kind tests, queries, edits, snap candidates and intersections,
// and the drag of reference objects.
#include "editing/object_entity_ops.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "database/api/api_annotation.h"
#include "database/api/api_curve.h"
#include "database/api/api_geometry.h"
#include "database/core/api_object.h"
#include "database/core/db_object_impl.h"
#include "database/core/db_object_root.h"
#include "database/entity/entity_impl.h"
#include "database/core/handle_node.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/tables/symbol_table.h"
#include "editing/current_entity.h"
#include "editing/legacy_ids.h"
#include "entities/geometry_helpers.h"
#include "foundation/fatal.h"
#include "foundation/format.h"
#include "foundation/lists.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/status.h"
#include "geometry/scalar_math.h"
#include "geometry/tolerance.h"
#include "geometry/view_services.h"

namespace drafter {

namespace {

// Each pointer is tested before it is called; a null hook skips its step or takes the fallback
// beside the test.
ObjectEntityOpsHooks g_hooks;

// Must not return: the code after a failed status goes on to use results that the failed call did
// not deliver.
[[noreturn]] void Fatal(const char* file, int line, int status) {
    FatalReport("%s(%d): %s", file, line, StatusText(status));
}
// A macro, so that the reported file and line are those of the failing call and not of Fatal.
#define OBJECT_OPS_FATAL(status) Fatal(__FILE__, __LINE__, (status))

// Two of these texts carry a %s, for which the caller of PrintMessage must pass the class name.
const char* BuiltInText(int item) {
    switch (item) {
        case kObjectOpsMsgBreakClosed:
            return "A closed curve cannot be broken at a single point.";
        case kObjectOpsMsgNotExplodable:
            return "%s objects cannot be exploded.";
        case kObjectOpsMsgEditLeader:
            return "Leaders cannot be edited this way.";
        case kObjectOpsMsgEditClosed:
            return "Only open curves can be edited this way.";
        case kObjectOpsMsgBreakFailed:
            return "The curve cannot be broken at these points.";
        case kObjectOpsMsgExplodeFailed:
            return "The %s object could not be broken into simpler objects; it is kept as it is.";
        default:
            return "";
    }
}

// The looked-up text becomes the format of vsnprintf, so a text in the message file must use the
// same conversions as the built-in one. The result is cut at 511 characters. It is printed through
// "%s\n", so a percent sign in an inserted name is not read as a conversion.
int PrintMessage(int item, ...) {
    char format[256];
    MsgTextCopyOr(kObjectOpsMessageGroup, item, BuiltInText(item), format, sizeof format);
    char text[512];
    va_list args;
    va_start(args, item);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return ConsolePrint("%s\n", text);
}

ApiObject* Current() {
    return EntityRecord().CurrentObject;
}

// 1 when the object's class derives from wanted, and when the object has no class descriptor.
int ObjectIsKind(const ApiObject* object, const ClassDescriptor* wanted) {
    if (!object) return 0;
    const ClassDescriptor* have = object->ClassDesc();
    if (!have) return 1;
    return wanted && IsKindOf(have, wanted) ? 1 : 0;
}
// Differs from ObjectIsKind for an object without a class descriptor: that one answers 1, this one
// 0. It guards the branches that need a definite class, such as the region hooks and most casts to
// a concrete class.
int ObjectIsKindStrict(const ApiObject* object, const ClassDescriptor* wanted) {
    if (!object || !wanted) return 0;
    const ClassDescriptor* have = object->ClassDesc();
    return have && IsKindOf(have, wanted) ? 1 : 0;
}

// Uses the lenient test, so an object without a class descriptor passes as a curve. Null gives
// null, which lets callers pass Current() without a test of their own.
ApiCurve* AsCurve(ApiObject* object) {
    if (!ObjectIsKind(object, ApiCurveClassDesc())) return nullptr;
    return static_cast<ApiCurve*>(object);
}
ApiEntity* AsEntity(ApiObject* object) {
    if (!ObjectIsKind(object, ApiEntityClassDesc())) return nullptr;
    return static_cast<ApiEntity*>(object);
}

// Erases the current object inside the write bracket.
void EraseCurrent() {
    // The status is judged after the bracket is closed, so that a failed erase does not enter the
    // fatal report with the object still open for write.
    CurrentObjectOpenWrite();
    const int status = DbObjectErase(Current(), 1);
    CurrentObjectCloseWrite();
    if (status != kStatusOk) OBJECT_OPS_FATAL(status);
}

// Adds an entity to the current space; a refused entity is deleted.
void AddPiece(ApiObject* piece) {
    // Takes over the piece in every case, so the caller must not delete it afterwards. A null
    // piece ends in a delete of null, which does nothing.
    auto* entity = AsEntity(piece);
    if (!entity) {
        delete piece;
        return;
    }
    // A piece the drawing did not take is deleted; one it took stays with it.
    static_cast<void>(EntityAddToSpaceOrFree(entity));
}

// For pieces that nobody has taken over yet. The count goes to zero so that a second call cannot
// delete them again.
void DeletePieces(PtrArray* pieces) {
    for (std::int32_t i = 0; i < pieces->count; ++i) delete static_cast<ApiObject*>(pieces->items[i]);
    pieces->count = 0;
}

// The object's plane and planarity kind: a curve's, a region's (kind 1). 0 when it has none.
int ObjectPlane(ApiObject* object, Plane* plane, int* kind) {
    if (ApiCurve* curve = AsCurve(object)) {
        if (ApiCurveGetPlane(curve, plane, kind) != kStatusOk) return 0;
        return 1;
    }
    if (ObjectIsKindStrict(object, BodyClass37Desc())) {
        // Without the hook a region counts as having no plane, just as when the hook reports a
        // failure.
        if (!ModelEntityMeasureHooksGet().regionPlane ||
            ModelEntityMeasureHooksGet().regionPlane(object, plane) != kStatusOk)
            return 0;
        *kind = 1;
        return 1;
    }
    return 0;
}

// The UCS and the elevation reference of the current object: 1 with the reference point in the UCS.
int ElevationReference(Point3* outUcsPoint, Matrix44* outUcs) {
    ApiObject* object = Current();
    Plane plane;
    int kind = 0;
    if (!object || !ObjectPlane(object, &plane, &kind)) return 0;
    Matrix44 ucs;
    CurrentUcsMatrix(&ucs);
    Point3 origin;
    Vector3 ux, uy, uz;
    Matrix44GetAxes(&ucs, &origin, &ux, &uy, &uz);
    Point3 reference;
    // Kind 1 is a planar object, which has one elevation only when its plane lies parallel to the
    // UCS plane, that is, when the two normals are parallel.
    if (kind == 1) {
        if (!Vector3Parallel(plane.normal, uz, GeomTolerance)) return 0;
        // The plane is normal·p + d = 0, so -d times the unit normal is its point nearest the
        // world origin. With normal (0,0,1) and d = -5 this gives (0,0,5).
        reference = Point3{-plane.d * plane.normal.x, -plane.d * plane.normal.y, -plane.d * plane.normal.z};
    } else if (kind == 2) {
        // Kind 2 is handled as a straight curve: many planes contain it, so its direction is
        // tested instead. It has one elevation when the direction is perpendicular to the UCS z
        // axis, and then one point on it is enough as the reference.
        ApiCurve* curve = AsCurve(object);
        if (!curve) return 0;
        double param = kConstructionLineParam;
        // A construction line runs without end both ways and has no start to ask for, so it is
        // evaluated at the fixed parameter.
        if (!ObjectIsKindStrict(object, ApiConstructionLineClassDesc())) {
            const int s = ApiCurveGetStartParam(curve, &param);
            if (s != kStatusOk) OBJECT_OPS_FATAL(s);
        }
        Vector3 derivative;
        int s = ApiCurveFirstDerivativeAtParam(curve, param, &derivative);
        if (s != kStatusOk) OBJECT_OPS_FATAL(s);
        if (!Vector3Perpendicular(derivative, uz, GeomTolerance)) return 0;
        s = ApiCurvePointAtParam(curve, param, &reference);
        if (s != kStatusOk) OBJECT_OPS_FATAL(s);
    } else {
        return 0;
    }
    // The reference is a world point; the inverse of the UCS matrix brings it into the UCS, where
    // its z is the elevation.
    Matrix44 inverse;
    Matrix44Inverse(&ucs, &inverse);
    Point3Transform(outUcsPoint, &inverse, &reference);
    *outUcs = ucs;
    return 1;
}

// ---- Drag slots

struct DragSlot {
    // One place for a running drag. The drag input takes plain function pointers without a context
    // argument, so each slot has its own pair of functions that know their slot by the template
    // number.
    int (*drag)(DragPointBlock* block);
    void (*draw)(const DragPointBlock* block);
    ReferenceObject* object;
};

// Declared ahead because the table below needs the addresses of these functions, while their
// bodies read the table.
template <int N>
int SlotDrag(DragPointBlock*);
template <int N>
void SlotDraw(const DragPointBlock*);

// A non-null object marks a slot as taken. The entries are written out one by one, so raising
// kReferenceDragSlots needs a new line here as well; an entry without one would have null
// functions.
DragSlot g_slots[kReferenceDragSlots] = {
    {&SlotDrag<0>, &SlotDraw<0>, nullptr},
    {&SlotDrag<1>, &SlotDraw<1>, nullptr},
    {&SlotDrag<2>, &SlotDraw<2>, nullptr},
};

// Looks its object up at each call, so ReferenceDrag must fill the slot before it starts the
// input. 0 when the slot is empty or the step hook is missing.
template <int N>
int SlotDrag(DragPointBlock* block) {
    ReferenceObject* object = g_slots[N].object;
    if (!object || !g_hooks.referenceDragStep) return 0;
    return g_hooks.referenceDragStep(object->Entity(), block);
}
template <int N>
void SlotDraw(const DragPointBlock* block) {
    ReferenceObject* object = g_slots[N].object;
    if (object && g_hooks.referenceDraw) g_hooks.referenceDraw(object->Entity(), block);
}

}  // namespace

// Replaces the whole set at once. The returned set lets a caller put the earlier hooks back.
ObjectEntityOpsHooks ObjectEntityOpsHooksInstall(const ObjectEntityOpsHooks& hooks) {
    const ObjectEntityOpsHooks previous = g_hooks;
    g_hooks = hooks;
    return previous;
}

// ---- Kind tests -------------------------------------------------------------------------------------------

int CurrentObjectIsCurve() {
    // The kind tests here share the lenient rule of ObjectIsKind: an object without a class
    // descriptor answers 1 to each of them. Code that needs certainty tests ClassDesc first, as
    // CurveEditEntryOne does.
    return ObjectIsKind(Current(), ApiCurveClassDesc());
}
int CurrentObjectIsConstructionLine() {
    return ObjectIsKind(Current(), ApiConstructionLineClassDesc());
}
int CurrentObjectIsRay() {
    return ObjectIsKind(Current(), ApiRayClassDesc());
}
int CurrentObjectIsMText() {
    return ObjectIsKind(Current(), ApiMTextClassDesc());
}
int CurrentObjectIsLeader() {
    return ObjectIsKind(Current(), ApiLeaderClassDesc());
}
int CurrentObjectIsMultiline() {
    return ObjectIsKind(Current(), ApiMultilineClassDesc());
}
int CurrentObjectIsBody38() {
    return ObjectIsKind(Current(), BodyClass38Desc());
}

// ---- Queries ----------------------------------------------------------------------------------------------

void CurrentObjectClassName(char* buffer, int size) {
    // The buffer is emptied before the lookups, so a missing object, descriptor or name leaves an
    // empty string. A longer name is cut to size - 1 characters.
    if (!buffer || size <= 0) return;
    buffer[0] = '\0';
    ApiObject* object = Current();
    const ClassDescriptor* descriptor = object ? object->ClassDesc() : nullptr;
    const char* name = descriptor ? descriptor->NameText() : nullptr;
    if (!name) return;
    std::snprintf(buffer, static_cast<std::size_t>(size), "%s", name);
}

// The status starts as not applicable and changes only where a measure is really taken. An object
// of another kind, or a region or body whose hook is missing, thus ends in
// kObjectAreaNotApplicable without a branch of its own.
double CurrentObjectArea() {
    ApiObject* object = Current();
    double area = 0.0;
    int status = kStatusMeasureNotApplicable;
    if (ApiCurve* curve = AsCurve(object)) {
        status = ApiCurveGetArea(curve, &area);
    } else if (ObjectIsKindStrict(object, BodyClass37Desc())) {
        if (ModelEntityMeasureHooksGet().regionArea)
            status = ModelEntityMeasureHooksGet().regionArea(object, &area);
    } else if (ObjectIsKindStrict(object, BodyClass38Desc())) {
        if (ModelEntityMeasureHooksGet().solidArea)
            status = ModelEntityMeasureHooksGet().solidArea(object, &area);
    }
    if (status == kStatusOk) return area;
    // A curve class that offers no area (a line) is not applicable either, not a fault. Nor is a shape
    // the kernel cannot measure (a degenerate curve of a damaged drawing): the caller reports that the
    // object has no area, and the session goes on. Only memory running out stays fatal.
    if (status == kStatusOutOfMemory) OBJECT_OPS_FATAL(status);
    return kObjectAreaNotApplicable;
}

// A curve's length is the length measured up to its end parameter. If either query fails, the
// curve has no length to report and the caller gets kObjectLengthNotApplicable.
double CurrentObjectLength() {
    ApiObject* object = Current();
    if (ApiCurve* curve = AsCurve(object)) {
        double end = 0.0;
        double length = 0.0;
        if (ApiCurveGetEndParam(curve, &end) != kStatusOk) return kObjectLengthNotApplicable;
        if (ApiCurveLengthAtParam(curve, end, &length) != kStatusOk) return kObjectLengthNotApplicable;
        return length;
    }
    if (ObjectIsKindStrict(object, BodyClass37Desc())) {
        // A region does not use the not-applicable value: without the hook the answer is 0.0.
        double length = 0.0;
        if (ModelEntityMeasureHooksGet().regionLength)
            IgnoreResult(ModelEntityMeasureHooksGet().regionLength(object, &length));
        return length;
    }
    return kObjectLengthNotApplicable;
}

int CurrentCurveIsClosed() {
    ApiCurve* curve = AsCurve(Current());
    return curve ? ApiCurveIsClosed(curve) : 0;
}

// On 0 the two outputs are left as they were, since the box is collected locally first.
int CurrentObjectExtents(Point3* outMin, Point3* outMax) {
    ApiEntity* entity = AsEntity(Current());
    if (!entity) return 0;
    Point3 box[2];
    if (ApiEntityGetExtents(entity, box) != kStatusOk) return 0;
    *outMin = box[0];
    *outMax = box[1];
    return 1;
}

int CurrentObjectEcsTransform(Transform34* out) {
    Matrix44 matrix;
    if (ApiEntity* entity = AsEntity(Current())) ApiEntityGetCoordMatrix(entity, &matrix);
    Point3 origin;
    Vector3 x, y, z;
    // The matrix is taken apart into axes and origin, which become the four columns of the 3-by-4
    // transform.
    Matrix44GetAxes(&matrix, &origin, &x, &y, &z);
    return TransformFromColumns(out, &x, &y, &z, &origin);
}

int CurrentCurvePlaneNormal(Vector3* out) {
    ApiCurve* curve = AsCurve(Current());
    if (!curve) return 0;
    Plane plane;
    int kind = 0;
    // A curve of another kind is refused even though the query succeeded: a straight one, for
    // example, lies in many planes and has no normal of its own.
    if (ApiCurveGetPlane(curve, &plane, &kind) != kStatusOk || kind != 1) return 0;
    *out = plane.normal;
    return 1;
}

// Unlike CurrentCurvePlaneNormal this accepts regions too. Once the object is open, each path runs
// down to the single ObjectClose; a return in between would leave it open for read.
int CurvePlaneNormalById(ObjectId id, Vector3* out) {
    ApiObject* object = nullptr;
    if (ObjectOpen(&object, id, kOpenForRead, 0) != kStatusOk || !object) return 0;
    int result = 0;
    Plane plane;
    int kind = 0;
    if (ApiCurve* curve = AsCurve(object)) {
        result = ApiCurveGetPlane(curve, &plane, &kind) == kStatusOk && kind == 1;
    } else if (ObjectIsKindStrict(object, BodyClass37Desc()) && ModelEntityMeasureHooksGet().regionPlane) {
        result = ModelEntityMeasureHooksGet().regionPlane(object, &plane) == kStatusOk;
    }
    if (result) *out = plane.normal;
    IgnoreResult(ObjectClose(object));
    return result ? 1 : 0;
}

// ElevationReference has already brought the point into the UCS, so its z is the answer. 0 when
// the object is not parallel to the UCS plane.
int CurrentObjectElevation(double* out) {
    Point3 reference;
    Matrix44 ucs;
    if (!ElevationReference(&reference, &ucs)) return 0;
    *out = reference.z;
    return 1;
}

int CurrentObjectLineData(Point3* outBase, Vector3* outDirection) {
    ApiObject* object = Current();
    ApiCurve* curve = AsCurve(object);
    if (!curve || !(ObjectIsKindStrict(object, ApiConstructionLineClassDesc()) ||
                    ObjectIsKindStrict(object, ApiRayClassDesc())))
        return 0;
    // Both kinds are evaluated at the same parameter: the point there is the base and the first
    // derivative the direction, which is not normalised here. When the derivative fails, outBase
    // has already been set although the result is 0.
    double param = kConstructionLineParam;
    if (ApiCurvePointAtParam(curve, param, outBase) != kStatusOk) return 0;
    if (ApiCurveFirstDerivativeAtParam(curve, param, outDirection) != kStatusOk) return 0;
    return 1;
}

int CurrentMTextBoundary(Point3Array* out) {
    ApiObject* object = Current();
    if (!ObjectIsKindStrict(object, ApiMTextClassDesc())) return 0;
    // The corners are gathered locally, so a failure leaves out unchanged. On success they are
    // appended to whatever out already holds; it is not cleared.
    Point3Array points;
    if (ApiMTextGetExtents(static_cast<ApiMText*>(object), &points) != kStatusOk) return 0;
    for (std::int32_t i = 0; i < points.Count(); ++i) out->Append(points.Get(i));
    return 1;
}

void CurrentCurveClosestPoint(const Point3& point, const Vector3& direction, Point3* out,
                              Vector3* outTangent) {
    ApiCurve* curve = AsCurve(Current());
    // The caller must have made sure that the current object is a curve, for instance with
    // CurrentObjectIsCurve; otherwise the program ends here.
    if (!curve) OBJECT_OPS_FATAL(kStatusFailed);
    int status = ApiCurveClosestPointAlong(curve, point, direction, out, 0);
    if (status != kStatusOk) OBJECT_OPS_FATAL(status);
    if (outTangent) {
        // The tangent is taken at the point just found on the curve, not at the point that was
        // passed in.
        status = ApiCurveFirstDerivativeAtPoint(curve, *out, outTangent);
        if (status != kStatusOk) OBJECT_OPS_FATAL(status);
    }
}

int CurrentCurvePointAtDistance(double distance, Point3* out, double* outAngle) {
    ApiCurve* curve = AsCurve(Current());
    if (!curve) return 0;
    if (ApiCurvePointAtLength(curve, distance, out) != kStatusOk) return 0;
    // The angle is the direction of the first derivative at that distance, measured in the UCS
    // plane: a derivative of (0,1) there gives a quarter turn. Without the hook the world vector
    // is used as it is. A failed derivative does not fail the call, since the point has been
    // found.
    if (outAngle) {
        Vector3 derivative;
        double param = 0.0;
        if (ApiCurveParamAtLength(curve, distance, &param) == kStatusOk)
            IgnoreResult(ApiCurveFirstDerivativeAtParam(curve, param, &derivative));
        Vector3 inPlane = derivative;
        if (g_hooks.vectorWorldToUcsPlane) g_hooks.vectorWorldToUcsPlane(&derivative, &inPlane);
        *outAngle = NormalizeAngle(ArcTangent2(inPlane.y, inPlane.x));
    }
    return 1;
}

// Succeeds only when there is at least one edit point; out is not touched otherwise.
int CurrentObjectFirstGripPoint(Point3* out) {
    ApiEntity* entity = AsEntity(Current());
    if (!entity) return 0;
    Point3Array points;
    IntArray modes;
    IntArray ids;
    if (ApiEntityGetEditPoints(entity, &points, &modes, &ids) != kStatusOk || points.Count() == 0) return 0;
    *out = points.Get(0);
    return 1;
}

// Walks the grip points with a list kept in *state between the calls. The caller starts at index 0
// with *state null or left over from an earlier walk, and counts up. With two grips, indices 0 and
// 1 return 1; index 2 returns 0, frees the list and sets *state to null. A caller that stops
// sooner still owns the list.
int CurrentObjectGripPointNext(Point3Array** state, int index, Point3* out) {
    if (index == 0) {
        delete *state;
        *state = new Point3Array();
        ApiEntity* entity = AsEntity(Current());
        IntArray modes;
        IntArray ids;
        // A failed query may leave points behind; clearing them sends the call to the cleanup
        // below.
        if (!entity || ApiEntityGetEditPoints(entity, *state, &modes, &ids) != kStatusOk) (*state)->Clear();
    }
    if (*state && index >= 0 && index < (*state)->Count()) {
        *out = (*state)->Get(index);
        return 1;
    }
    delete *state;
    *state = nullptr;
    return 0;
}

void* CurrentObjectCompanion() {
    ApiObject* object = Current();
    if (!object) return nullptr;
    EntityImpl* impl = EntityImplOf(ObjectImpl(object));
    // An entity without access data is answered with null before the companion is asked for.
    if (!impl || !impl->AccessData()) return nullptr;
    return EntityCompanionGet(impl);
}

// The id starts as the null id, which is what callers get when there is no current database.
ObjectId NamedObjectDictionaryId() {
    ApiDatabase* database = CurrentDatabaseWrapper();
    ObjectId id = kNullObjectId;
    if (database) database->GetHeaderRootDictionaryId(&id);
    return id;
}

int NamedObjectLookup(const char* name, ObjectId* out) {
    ApiObject* object = nullptr;
    const ObjectId id = NamedObjectDictionaryId();
    if (id == kNullObjectId || ObjectOpen(&object, id, kOpenForRead, 0) != kStatusOk || !object) return 0;
    int found = 0;
    if (ObjectIsKindStrict(object, ApiDictionaryClassDesc())) {
        *out = kNullObjectId;
        // An entry that holds the null id counts as missing, so a result of 1 comes with a usable
        // id. When the dictionary itself cannot be opened, out is not touched at all.
        found = ApiDictionaryGetIdAt(static_cast<ApiDictionary*>(object), name, out) == kStatusOk &&
                *out != kNullObjectId;
        if (!found) *out = kNullObjectId;
    }
    IgnoreResult(ObjectClose(object));
    return found ? 1 : 0;
}

int MlineStyleNameById(ObjectId id, char* out, int size) {
    ApiObject* object = nullptr;
    // The buffer is tested before the object is opened, so a bad buffer returns with nothing to
    // close.
    if (!out || size <= 0 || ObjectOpen(&object, id, kOpenForRead, 0) != kStatusOk || !object) return 0;
    int done = 0;
    if (ObjectIsKindStrict(object, ApiMlineStyleClassDesc())) {
        const char* name = ApiMlineStyleGetName(static_cast<ApiMlineStyle*>(object));
        if (name) {
            // Copied while the object is still open, because the name is the record's own text.
            std::snprintf(out, static_cast<std::size_t>(size), "%s", name);
            done = 1;
        }
    }
    IgnoreResult(ObjectClose(object));
    return done;
}

// Marks one application-id record, and first stores value in it when setValue is non-zero. The
// table is opened for read and only the record for write. The result is 1 when the mark is set and
// the record has also closed without error.
int AppIdMarkRecord(int index, int setValue, std::uintptr_t value) {
    ApiDatabase* database = CurrentDatabaseWrapper();
    ApiAppIdTable* table = nullptr;
    if (!database || ApiDatabaseGetAppIdTable(database, &table, kOpenForRead) != kStatusOk || !table)
        return 0;
    int done = 0;
    SymbolTableImpl* tableImpl = SymbolTableImplOf(table);
    ApiTableRecord* record = nullptr;
    if (tableImpl && tableImpl->SymbolTableOpenRecordAt(index, &record, kOpenForWrite, 0) == kStatusOk &&
        record) {
        TableRecordImpl* recordImpl = TableRecordImplOf(record);
        // The kind is tested before the cast to ApiAppIdRecord; a record of another kind is closed
        // again unchanged.
        if (recordImpl && recordImpl->Kind() == kRecordKindAppId) {
            const int stored =
                setValue ? ApiAppIdRecordSetValue(static_cast<ApiAppIdRecord*>(record), value) : kStatusOk;
            if (stored == kStatusOk) {
                // The mark is written straight into the field and not through a setter, so the
                // writer notice has to be given here, ahead of the change.
                DbObjectNotifyWriter(recordImpl, 1, 1, kUndoKindSetter);
                recordImpl->value = kAppIdRecordMarked;
                done = 1;
            }
        }
        // A close that fails takes the success back, although the field was already written.
        if (ObjectClose(record) != kStatusOk) done = 0;
    }
    IgnoreResult(ObjectClose(table));
    return done;
}

int DatabaseTransform(const Matrix44& matrix) {
    ApiDatabase* database = CurrentDatabaseWrapper();
    if (!database) return 0;
    // The matrix goes in the operation's matrix slot; status 0 means the drawing was transformed.
    return ApiDatabaseMatrixOperationDefault(database, reinterpret_cast<std::uintptr_t>(&matrix), 0) ==
                   kStatusOk
               ? 1
               : 0;
}

// ---- Edits ------------------------------------------------------------------------------------------------

int CurrentObjectTransform(const Matrix44& matrix) {
    // Answers 0 when the object was transformed, 2 when the entity says it cannot be transformed,
    // and 1 for everything else: no entity, a matrix with a determinant near zero, or another
    // failure. A matrix that scales z to 0 has determinant 0 and is refused before the object is
    // opened.
    ApiEntity* entity = AsEntity(Current());
    if (!entity) return 1;
    // A matrix that does not span the space cannot be applied.
    if (std::fabs(Matrix44Determinant3(&matrix)) <= InverseTolerance) return 1;
    CurrentObjectOpenWrite();
    const int status = ApiEntityTransformBy(entity, matrix);
    CurrentObjectCloseWrite();
    if (status == kStatusOk) return 0;
    return status == kStatusNotTransformable ? 2 : 1;
}

// Opens no write bracket, does not test the determinant and returns the plain status, in contrast
// to CurrentObjectTransform.
int CurrentObjectTransformBy(const Matrix44& matrix) {
    ApiEntity* entity = AsEntity(Current());
    return entity ? ApiEntityTransformBy(entity, matrix) : kStatusFailed;
}

void CurrentObjectTranslate(const Vector3* displacement) {
    if (!displacement) return;
    Matrix44 translation;
    Matrix44Translation(displacement, &translation);
    // The result is dropped, so a caller that must know whether the object moved has to use
    // CurrentObjectTransform itself.
    IgnoreResult(CurrentObjectTransform(translation));
}

int CurrentObjectSetElevation(double z) {
    Point3 reference;
    Matrix44 ucs;
    if (!ElevationReference(&reference, &ucs)) return 0;
    Point3 origin;
    Vector3 ux, uy, uz;
    Matrix44GetAxes(&ucs, &origin, &ux, &uy, &uz);
    // Moves along the UCS z axis by the difference alone: an object at elevation 2 that is to lie
    // at 5 moves by 3 times uz. Its position within the UCS plane stays the same.
    const Vector3 move = Vector3Scaled(uz, z - reference.z);
    Matrix44 translation;
    Matrix44Translation(&move, &translation);
    CurrentObjectOpenWrite();
    // Cast without a test, because ElevationReference succeeds only for curves and regions.
    const int status = ApiEntityTransformBy(static_cast<ApiEntity*>(Current()), translation);
    CurrentObjectCloseWrite();
    if (status != kStatusOk) OBJECT_OPS_FATAL(status);
    return 1;
}

// The setters here share one pattern: without an entity kStatusFailed, otherwise the change inside
// the write bracket, with its status returned after the bracket is closed.
int CurrentObjectSetLinetypeScale(double scale) {
    ApiEntity* entity = AsEntity(Current());
    if (!entity) return kStatusFailed;
    CurrentObjectOpenWrite();
    const int status = ApiEntitySetLinetypeScale(entity, scale);
    CurrentObjectCloseWrite();
    return status;
}

int CurrentObjectSetLayerByIndex(int index) {
    ApiEntity* entity = AsEntity(Current());
    if (!entity) return kStatusFailed;
    ObjectId layer = kNullObjectId;
    // The index is resolved to an object id before the write bracket opens; the layer is then set
    // by id on the implementation object.
    ObjectIdFromIndex(&layer, index, 22, nullptr);
    DbObjectImpl* impl = CurrentObjectOpenWrite();
    EntityImpl* entityImpl = EntityImplOf(impl);
    const int status = entityImpl ? entityImpl->SetLayerId(layer) : kStatusFailed;
    CurrentObjectCloseWrite();
    return status;
}

int CurrentObjectSetColour(int colour) {
    ApiEntity* entity = AsEntity(Current());
    if (!entity) return kStatusFailed;
    CurrentObjectOpenWrite();
    const int status = ApiEntitySetColorIndex(entity, colour);
    CurrentObjectCloseWrite();
    return status;
}

// Changes no data of its own: it gives the writer notice inside a write bracket, as if a setter
// had run.
void CurrentObjectMarkWritten() {
    if (!Current()) return;
    DbObjectImpl* impl = CurrentObjectOpenWrite();
    if (impl) DbObjectNotifyWriter(impl, 1, 1, kUndoKindSetter);
    CurrentObjectCloseWrite();
}

// Sets or clears kDbFlagNoUndo directly on the flags, without a write bracket or a writer notice.
void CurrentObjectSetKeepFlag(int flag) {
    ApiObject* object = Current();
    if (!object) return;
    DbObjectImpl* impl = ObjectImpl(object);
    if (!impl) return;
    const std::uint32_t before = impl->Flags();
    const std::uint32_t after = flag ? (before | kDbFlagNoUndo) : (before & ~kDbFlagNoUndo);
    impl->SetFlags(after);
    // Only a real change touches the node, whose two lowest flag bits are then cleared: 0x7
    // becomes 0x4. Setting the same state again leaves them alone.
    if (after != before && impl->Node()) impl->Node()->flags &= static_cast<std::uint16_t>(~0x3u);
}

int CurrentObjectMoveGripPoints(int count, const std::int32_t* indices, const Vector3& offset) {
    ApiEntity* entity = AsEntity(Current());
    if (!entity) return kStatusFailed;
    // The plain indices are copied into the list type that the entity call takes. A count of zero
    // gives an empty list, which is still passed on.
    IntArray list;
    for (int i = 0; i < count; ++i) list.Append(indices[i]);
    CurrentObjectOpenWrite();
    const int status = ApiEntityMoveEditPoints(entity, &list, offset);
    CurrentObjectCloseWrite();
    return status;
}

// With a null offset this only tests whether the stretch window catches the object. It returns 1
// when at least one stretch point is inside, and also when the entity has no stretch points at
// all; 0 means no entity or no point inside.
int CurrentObjectStretch(const Vector3* offset) {
    ApiEntity* entity = AsEntity(Current());
    if (!entity) return 0;
    Point3Array points;
    const int status = ApiEntityGetStretchPoints(entity, &points);
    if (status != kStatusOk) OBJECT_OPS_FATAL(status);
    if (points.Count() == 0) return 1;
    IntArray inside;
    for (std::int32_t i = 0; i < points.Count(); ++i) {
        const Point3 p = points.Get(i);
        // Collects indices, not points, because the move call addresses the points by index. For a
        // line with one end in the window the list has one entry and the other end stays. Without
        // the hook each point counts as inside.
        if (!g_hooks.stretchWindowContains || g_hooks.stretchWindowContains(&p)) inside.Append(i);
    }
    if (inside.Count() == 0) return 0;
    if (offset) {
        CurrentObjectOpenWrite();
        const int moved = ApiEntityMoveStretchPoints(entity, &inside, *offset);
        CurrentObjectCloseWrite();
        if (moved != kStatusOk) OBJECT_OPS_FATAL(moved);
    }
    return 1;
}

// Removes the part of the curve between p1 and p2, or cuts it in two when the points coincide. The
// split leaves the original as it is and yields new curves; then one piece may replace the
// original, one may be added as a new entity, and the others are deleted. The original is changed
// only after the pieces have been checked.
void CurrentCurveBreak(const Point3& p1, const Point3& p2) {
    ApiCurve* curve = AsCurve(Current());
    if (!curve) return;
    PtrArray pieces;
    // One cut opens a closed periodic curve, such as a circle, but does not divide it, so a single
    // point is refused.
    const bool closedPeriodic = ApiCurveIsClosed(curve) && ApiCurveIsPeriodic(curve);
    const bool onePoint = Point3Near(p1, p2, GeomTolerance);
    if (closedPeriodic && onePoint) {
        PrintMessage(kObjectOpsMsgBreakClosed);
        return;
    }
    ApiObject* replace = nullptr;
    ApiObject* add = nullptr;
    bool erase = false;
    // A wrong piece count or a point without parameter changes nothing.
    auto failed = [&pieces]() {
        DeletePieces(&pieces);
        PrintMessage(kObjectOpsMsgBreakFailed);
    };
    if (onePoint) {
        Point3 start, end;
        // A cut at either end would split off nothing, so the curve stays as it is and no message
        // appears.
        if (ApiCurveStartPoint(curve, &start) == kStatusOk && Point3Near(p1, start, GeomTolerance)) return;
        if (ApiCurveEndPoint(curve, &end) == kStatusOk && Point3Near(p1, end, GeomTolerance)) return;
        Point3Array points;
        points.Append(p1);
        // One cut inside a curve must yield two pieces: the first takes the original's place, the
        // second becomes a new entity.
        if (ApiCurveSplitAtPoints(curve, points, &pieces) != kStatusOk || pieces.count != 2) return failed();
        replace = static_cast<ApiObject*>(pieces.items[0]);
        add = static_cast<ApiObject*>(pieces.items[1]);
    } else {
        double t1 = 0.0, t2 = 0.0, startParam = 0.0, endParam = 0.0;
        if (ApiCurveParamAtPoint(curve, p1, &t1) != kStatusOk ||
            ApiCurveParamAtPoint(curve, p2, &t2) != kStatusOk ||
            ApiCurveGetStartParam(curve, &startParam) != kStatusOk ||
            ApiCurveGetEndParam(curve, &endParam) != kStatusOk)
            return failed();
        // The split gets its points in rising parameter order whatever order they were picked in;
        // inOrder remembers which came first.
        const bool inOrder = t1 <= t2;
        const double first = inOrder ? t1 : t2;
        const double second = inOrder ? t2 : t1;
        const bool atStart = std::fabs(first - startParam) <= kBreakParamTolerance;
        const bool atEnd = std::fabs(second - endParam) <= kBreakParamTolerance;
        // The points span the whole curve, so nothing would be left: the object is erased without
        // a split.
        if (atStart && atEnd) {
            EraseCurrent();
            return;
        }
        Point3Array points;
        points.Append(inOrder ? p1 : p2);
        points.Append(inOrder ? p2 : p1);
        if (ApiCurveSplitAtPoints(curve, points, &pieces) != kStatusOk) return failed();
        // Two cuts inside an open curve give three pieces. If one cut falls on an end, or the
        // curve is closed and periodic, there are two. For a curve with parameters 0 to 10 broken
        // at 3 and 7 the pieces are 0-3, 3-7 and 7-10; the first replaces the original, the last
        // is added and the middle one is dropped.
        const std::int32_t want = (closedPeriodic || atStart || atEnd) ? 2 : 3;
        if (pieces.count != want) return failed();
        if (closedPeriodic) {
            // On a closed curve the order of the picks decides which side goes: the same two
            // points given the other way round keep the other piece.
            replace = static_cast<ApiObject*>(pieces.items[inOrder ? 1 : 0]);
        } else if (atStart) {
            // The first piece is the part to remove. The original is erased and the remainder
            // enters the drawing as a new entity instead of replacing it.
            erase = true;
            add = static_cast<ApiObject*>(pieces.items[1]);
        } else if (atEnd) {
            replace = static_cast<ApiObject*>(pieces.items[0]);
        } else {
            replace = static_cast<ApiObject*>(pieces.items[0]);
            add = static_cast<ApiObject*>(pieces.items[2]);
        }
    }
    // Pieces that neither replace nor go into the drawing are dropped.
    for (std::int32_t i = 0; i < pieces.count; ++i) {
        auto* piece = static_cast<ApiObject*>(pieces.items[i]);
        // Runs before the hand-over below, while all the pieces still belong to this method.
        if (piece != replace && piece != add) delete piece;
    }
    if (replace) {
        CurrentObjectReplace(replace);
    } else if (erase) {
        EraseCurrent();
    }
    if (add) AddPiece(add);
}

// Returns 1 when the offset call succeeded, even if its list is empty, and 0 when there is no
// curve or no offset can be made. A status other than the two handled here is fatal.
int CurrentCurveOffset(double distance) {
    ApiCurve* curve = AsCurve(Current());
    if (!curve) return 0;
    PtrArray curves;
    const int status = ApiCurveMakeOffsets(curve, distance, &curves);
    // A degenerate offset, and a curve class that makes none, add nothing.
    if (status == kStatusOffsetDegenerate || status == kStatusNotAvailable) {
        DeletePieces(&curves);
        return 0;
    }
    if (status != kStatusOk) OBJECT_OPS_FATAL(status);
    // AddPiece takes over each curve, so the list needs no cleanup afterwards.
    for (std::int32_t i = 0; i < curves.count; ++i) AddPiece(static_cast<ApiObject*>(curves.items[i]));
    return 1;
}

void CurrentObjectExplode(ViewportSetNode* node) {
    ApiEntity* entity = AsEntity(Current());
    if (!entity) return;
    LinkedList pieces;
    const int status = ApiEntityExplode(entity, &pieces);
    if (status == kStatusCannotExplode || status == kStatusExplodeFailed) {
        // An object of a class that never explodes, and one whose decomposition failed (a model entity the
        // kernel cannot break down): said, and the object stays as it is.
        for (ListNode* n = pieces.First(); n; n = n->next) delete static_cast<ApiObject*>(n->value);
        // A class name longer than 31 characters is cut in the message.
        char name[32];
        CurrentObjectClassName(name, sizeof name);
        PrintMessage(status == kStatusCannotExplode ? kObjectOpsMsgNotExplodable : kObjectOpsMsgExplodeFailed,
                     name);
        // The object stays in the drawing, so its highlight has to be taken off; a null node means
        // there is none to remove.
        if (node && g_hooks.currentEntityUnhighlight) g_hooks.currentEntityUnhighlight(node);
        return;
    }
    if (status != kStatusOk) OBJECT_OPS_FATAL(status);
    // The original goes only after the decomposition has succeeded; its pieces are already
    // separate objects held by the list.
    EraseCurrent();
    for (ListNode* n = pieces.First(); n; n = n->next) AddPiece(static_cast<ApiObject*>(n->value));
}

// 0 means either that the object was brought back or that there was nothing to do: no object, no
// node, or an object that is not erased. Any other value is the status of the failed call.
int CurrentObjectUnerase() {
    ApiObject* object = Current();
    if (!object) return 0;
    DbObjectImpl* impl = ObjectImpl(object);
    if (!impl || !impl->Node() || !DbObjectIsErased(object)) return 0;
    CurrentObjectOpenWrite();
    // The same call as in EraseCurrent, with 0 in place of 1 to take the erasure back.
    const int status = DbObjectErase(object, 0);
    CurrentObjectCloseWrite();
    if (status != kStatusOk) return status;
    // The entity must be reported as modified so that the display learns it is there again.
    if (ApiEntity* entity = AsEntity(object)) IgnoreResult(ApiEntityGraphicsModified(entity, 0));
    return 0;
}

int CurrentObjectForward(std::uintptr_t word) {
    ApiEntity* entity = AsEntity(Current());
    return entity ? ApiEntityQueryWord(entity, word) : 0;
}

// The write bracket works on the current object, so it is opened only when that is the object
// given; for another object the caller must see to write access. The mode and b are accepted but
// have no effect.
int CurveEditAtPoint(ApiObject* object, int a, const Point3& point, int mode, int b) {
    (void)mode;
    (void)b;
    ApiCurve* curve = AsCurve(object);
    if (!curve) return kStatusFailed;
    const bool current = object == Current();
    if (current) CurrentObjectOpenWrite();
    const int status = ApiCurveExtendToPoint(curve, a, point);
    if (current) CurrentObjectCloseWrite();
    return status;
}

int CurveEditEntryOne(int a, const Point3& point, int b) {
    ApiObject* object = Current();
    // CurrentObjectIsCurve answers 1 for an object without a class descriptor, so the descriptor
    // is tested first. A refusal returns what PrintMessage returns, not a status.
    if (!object || !object->ClassDesc() || !CurrentObjectIsCurve() ||
        ObjectIsKindStrict(object, ApiLeaderClassDesc()))
        return PrintMessage(kObjectOpsMsgEditLeader);
    Point3 world;
    // The point arrives in the UCS plane, while the curve is edited in world coordinates.
    PointUcsPlaneToWorld(&point, &world);
    return CurveEditAtPoint(object, a, world, 1, b);
}

// Since CurveEditAtPoint ignores the mode, the difference from CurveEditEntryOne lies in what is
// refused: closed curves, construction lines and one body class here, leaders there.
int CurveEditEntryTwo(int a, const Point3& point, int b) {
    ApiObject* object = Current();
    if (!object || !object->ClassDesc() || !CurrentObjectIsCurve() ||
        ObjectIsKindStrict(object, ApiConstructionLineClassDesc()) ||
        ObjectIsKindStrict(object, BodyClass36Desc()) || CurrentCurveIsClosed())
        return PrintMessage(kObjectOpsMsgEditClosed);
    Point3 world;
    PointUcsPlaneToWorld(&point, &world);
    return CurveEditAtPoint(object, a, world, 0, b);
}

// ---- Snap and intersections -------------------------------------------------------------------------------

int SnapCandidatesCollect(std::uint32_t modes, const Point3* pickPoint, const Point3* lastPoint,
                          std::uintptr_t marker, const void* viewMatrix, int* outCount, IntArray** outModes,
                          Point3Array** outPoints, IntArray** outIds) {
    *outCount = 0;
    *outModes = nullptr;
    *outPoints = nullptr;
    *outIds = nullptr;
    // The outputs are already cleared, so each return of 0 leaves a zero count and null arrays. On
    // 1 the caller owns the three arrays and must release them with SnapCandidatesFree.
    ApiObject* object = Current();
    EntityImpl* impl = object ? EntityImplOf(ObjectImpl(object)) : nullptr;
    if (!impl) return 0;
    auto* modeArray = new (std::nothrow) IntArray();
    auto* pointArray = new (std::nothrow) Point3Array();
    // Handed out empty: nothing here fills it, and SnapCandidateAt answers 0 for the missing ids.
    auto* idArray = new (std::nothrow) IntArray();
    // All three or none: those that were allocated are freed, and deleting a null pointer does
    // nothing.
    if (!modeArray || !pointArray || !idArray) {
        delete modeArray;
        delete pointArray;
        delete idArray;
        return 0;
    }
    for (const SnapModeBitNumber& entry : kSnapModeBitTable) {
        if ((modes & entry.bit) == 0) continue;
        // Each query appends to the same point array, so the points from this index on belong to
        // the present mode. Tagging them keeps both arrays in step: two points from a first mode
        // and one from a second give the tags first, first, second.
        const std::int32_t before = pointArray->Count();
        IgnoreResult(
            impl->GetSnapPoints(entry.mode, marker, pickPoint, lastPoint, viewMatrix, 0, pointArray));
        for (std::int32_t i = before; i < pointArray->Count(); ++i)
            modeArray->Append(static_cast<std::int32_t>(entry.bit));
    }
    *outCount = pointArray->Count();
    if (*outCount == 0) {
        SnapCandidatesFree(nullptr, modeArray, pointArray, idArray);
        return 0;
    }
    *outModes = modeArray;
    *outPoints = pointArray;
    *outIds = idArray;
    return 1;
}

// Offers the candidates one by one under the current entity's id, with the index i telling them
// apart. Without the hook nothing is collected.
void ObjectEntitySnapOffer(std::uint32_t modes, const Point3* pick, const Point3* last) {
    if (!g_hooks.snapCandidateOffer) return;
    int count = 0;
    IntArray* modeArray = nullptr;
    Point3Array* pointArray = nullptr;
    IntArray* idArray = nullptr;
    if (!SnapCandidatesCollect(modes, pick, last, 0, nullptr, &count, &modeArray, &pointArray, &idArray)) return;
    const ObjectId id = EntityState().CurrentEntityId;
    for (std::int32_t i = 0; i < count; ++i) {
        const Point3 point = pointArray->Get(i);
        g_hooks.snapCandidateOffer(static_cast<std::uint32_t>(modeArray->Get(i)), id, i, 0, 0, &point);
    }
    SnapCandidatesFree(nullptr, modeArray, pointArray, idArray);
}

// The points array sets the valid range; a shorter modes or ids array yields 0 for its value and
// does not fail the call.
int SnapCandidateAt(const IntArray* modes, const Point3Array* points, const IntArray* ids, int index,
                    std::uint32_t* outMode, Point3* outPoint, std::int32_t* outId) {
    if (!modes || !points || !ids || index < 0 || index >= points->Count()) return 0;
    *outPoint = points->Get(index);
    *outId = index < ids->Count() ? ids->Get(index) : 0;
    *outMode = index < modes->Count() ? static_cast<std::uint32_t>(modes->Get(index)) : 0;
    return 1;
}

// The first argument is ignored. Null arrays are accepted.
void SnapCandidatesFree(void*, IntArray* modes, Point3Array* points, IntArray* ids) {
    delete modes;
    delete points;
    delete ids;
}

// The option names the two arguments of the intersection call, where "this" is the first one. With
// order 0 this object is passed second, so the roles swap: extending only this object then gives
// kIntersectExtendOther.
int IntersectExtendOption(int extendThis, int extendOther, int order) {
    if (extendThis && extendOther) return kIntersectExtendBoth;
    if (extendThis) return order ? kIntersectExtendThis : kIntersectExtendOther;
    if (extendOther) return order ? kIntersectExtendOther : kIntersectExtendThis;
    return kIntersectExtendNone;
}

// Builds an entity that is not part of the drawing and belongs to the caller, who must delete it.
// Null for a missing pick, an unknown kind or an object that cannot be opened. The second argument
// has no effect.
ApiEntity* PickTemporaryObject(const CurveRecord* pick, int) {
    if (!pick) return nullptr;
    switch (pick->kind) {
        case kCurveRecordLine: {
            auto* line = new ApiLine();
            ApiLineSetStart(line, pick->pointA);
            ApiLineSetEnd(line, pick->pointB);
            return line;
        }
        case kCurveRecordCircle: {
            auto* circle = new ApiCircle();
            ApiCircleSetNormal(circle, pick->normal);
            ApiCircleSetCenter(circle, pick->pointA);
            // A circle keeps its radius in pointB.x; an arc does the same and has its start and
            // end angles in pointB.y and pointB.z.
            ApiCircleSetRadius(circle, pick->pointB.x);
            return circle;
        }
        case kCurveRecordArc: {
            auto* arc = new ApiArc();
            ApiArcSetNormal(arc, pick->normal);
            ApiArcSetCenter(arc, pick->pointA);
            ApiArcSetRadius(arc, pick->pointB.x);
            ApiArcSetStartAngle(arc, pick->pointB.y);
            ApiArcSetEndAngle(arc, pick->pointB.z);
            return arc;
        }
        case kCurveRecordObject: {
            ApiObject* object = nullptr;
            if (ObjectOpen(&object, CurveRecordObjectId(*pick), kOpenForRead, 0) != kStatusOk || !object)
                return nullptr;
            DbObjectImpl* impl = ObjectImpl(object);
            // Working on a clone lets the drawing's object be closed at once and leaves it
            // unaffected by what the caller does.
            ApiObject* clone = impl ? DbObjectClone(impl) : nullptr;
            IgnoreResult(ObjectClose(object));
            ApiEntity* entity = AsEntity(clone);
            if (!entity) delete clone;
            return entity;
        }
        default:
            return nullptr;
    }
}

int PickedIntersections(const CurveRecord* pick1, const CurveRecord* pick2, int extend1, int extend2,
                        const double* plane, Point3** result) {
    *result = nullptr;
    // An object picked twice is not intersected with itself. Two picks of other kinds are not
    // compared.
    if (pick1->kind == kCurveRecordObject && pick2->kind == kCurveRecordObject &&
        CurveRecordObjectId(*pick1) == CurveRecordObjectId(*pick2))
        return 0;
    ApiEntity* first = PickTemporaryObject(pick1, 0);
    if (!first) return 0;
    ApiEntity* second = PickTemporaryObject(pick2, 0);
    if (!second) {
        delete first;
        return 0;
    }
    // Bit 1 extends the first entity and bit 2 the second, so extending both gives 3.
    const int option = extend1 && extend2 ? 3 : extend1 ? 1 : extend2 ? 2 : 0;
    Point3Array points;
    int status;
    if (plane) {
        const Plane projection = PlaneFromCoefficients(plane[0], plane[1], plane[2], plane[3]);
        status = ApiEntityIntersectWith(first, second, option, &projection, &points, 0, 0);
    } else {
        status = ApiEntityIntersectWith(first, second, option, &points, 0, 0);
    }
    delete first;
    delete second;
    if (status != kStatusOk || points.Count() == 0) return 0;
    // The points must outlive the local array, so they are copied to a block from MemAlloc that
    // the caller has to free. With a count of 0 there is no block and *result stays null.
    auto* block = static_cast<Point3*>(MemAlloc(sizeof(Point3) * static_cast<std::size_t>(points.Count())));
    if (!block) return 0;
    for (std::int32_t i = 0; i < points.Count(); ++i) block[i] = points.Get(i);
    *result = block;
    return points.Count();
}

// Intersects the picked object with the other pick and offers each point as an intersection snap.
// The steps are nested instead of returning early, so that each path after the open reaches the
// cleanup at the end.
void SnapIntersectionReport(const PickCurveRecord* pick, const SnapPickInfo* pickInfo, int extendThis,
                            int extendOther, const double* plane, int order) {
    if (pick->record.kind != kCurveRecordObject) return;
    const ObjectId id = CurveRecordObjectId(pick->record);
    ApiObject* opened = nullptr;
    if (ObjectOpen(&opened, id, kOpenForRead, 0) != kStatusOk || !opened) return;
    ApiEntity* openedEntity = AsEntity(opened);
    ApiEntity* other = openedEntity ? PickTemporaryObject(&pickInfo->other, 1) : nullptr;
    ApiObject* cloneObject = other ? DbObjectClone(ObjectImpl(opened)) : nullptr;
    ApiEntity* clone = AsEntity(cloneObject);
    // The pick's transform is applied to the clone, which puts it where it was picked while the
    // opened object stays unchanged.
    if (clone && ApiEntityTransformBy(clone, pick->transform) == kStatusOk) {
        const int option = IntersectExtendOption(extendThis, extendOther, order);
        // Converted by way of 32 unsigned bits so that a negative marker is not sign-extended on a
        // 64-bit platform: -1 becomes 0xFFFFFFFF.
        const std::uintptr_t thisMarker =
            static_cast<std::uintptr_t>(static_cast<std::uint32_t>(CurveRecordMarker(pick->record)));
        const std::uintptr_t otherMarker =
            pickInfo->other.kind == kCurveRecordObject
                ? static_cast<std::uintptr_t>(static_cast<std::uint32_t>(CurveRecordMarker(pickInfo->other)))
                : 0;
        // Entities, markers and the extend option must all follow the same order; swapping one
        // alone would extend or mark the wrong entity.
        ApiEntity* a = order ? clone : other;
        ApiEntity* b = order ? other : clone;
        const std::uintptr_t wordA = order ? thisMarker : otherMarker;
        const std::uintptr_t wordB = order ? otherMarker : thisMarker;
        Point3Array points;
        int status;
        if (plane) {
            const Plane projection = PlaneFromCoefficients(plane[0], plane[1], plane[2], plane[3]);
            status = ApiEntityIntersectWith(a, b, option, &projection, &points, wordA, wordB);
        } else {
            status = ApiEntityIntersectWith(a, b, option, &points, wordA, wordB);
        }
        if (status == kStatusOk && g_hooks.snapCandidateOffer) {
            for (std::int32_t i = 0; i < points.Count(); ++i) {
                const Point3 world = points.Get(i);
                Point3 inPlane;
                // The intersection is computed in world coordinates, while the offer is made in
                // the UCS plane.
                PointWorldToUcsPlane(&world, &inPlane);
                g_hooks.snapCandidateOffer(kSnapBitIntersection, id, 0, pickInfo->word0, 0, &inPlane);
            }
        }
    }
    // clone and cloneObject are the same object, so just one of them is deleted. The second branch
    // catches a clone that is not an entity, or none at all.
    if (clone) {
        delete clone;
    } else {
        delete cloneObject;
    }
    delete other;
    IgnoreResult(ObjectClose(opened));
}

// ---- Reference objects ------------------------------------------------------------------------------------

ReferenceObject::~ReferenceObject() = default;

int ReferenceObject::Drag() {
    return ReferenceDrag(this);
}

// Null for a number out of range as well as for a free slot.
ReferenceObject* ReferenceDragSlotObject(int slot) {
    return slot >= 0 && slot < kReferenceDragSlots ? g_slots[slot].object : nullptr;
}

// Runs one drag with the object's entity as the current object. The order matters: find a slot,
// set the outer drag's entity aside, fill the slot, run the input, free the slot, drop the inner
// entity and bring the outer one back.
int ReferenceDrag(ReferenceObject* object) {
    DragSlot* slot = nullptr;
    for (DragSlot& s : g_slots) {
        if (!s.object) {
            slot = &s;
            break;
        }
    }
    // A fourth nested drag finds no slot: refused, nothing changes.
    if (!slot || !object) return kReferenceDragNoSlot;
    // A nested drag must not release the entity of the drag around it (the release would delete an owned
    // object): that entity is taken off the record for the inner drag and put back afterwards.
    ApiObject* outer = nullptr;
    int outerCloseFlag = 0;
    ObjectId outerId = kNullObjectId;
    for (const DragSlot& s : g_slots) {
        // Only an entity that a running drag has placed on the record is set aside; another owned
        // object is left to CurrentObjectSet.
        if (s.object && s.object->Entity() && EntityState().OwnedObject == s.object->Entity()) {
            outer = EntityState().OwnedObject;
            outerCloseFlag = EntityState().OwnedCloseFlag;
            outerId = EntityState().CurrentEntityId;
            // With both pointers cleared, setting the inner entity finds nothing of the outer drag
            // to release.
            EntityState().OwnedObject = nullptr;
            EntityRecord().CurrentObject = nullptr;
            break;
        }
    }
    // Filled before the input starts, because the slot's functions read the object from here.
    slot->object = object;
    CurrentObjectSet(object->Entity(), 0);
    int result = 0;
    if (g_hooks.dragInput)
        result = g_hooks.dragInput(kReferenceDragFlags, slot->drag, nullptr, slot->draw, 0);
    slot->object = nullptr;
    // A result of 0 stands only if the object accepts it; otherwise it becomes
    // kReferenceDragRefused. A missing input hook also leaves 0 and passes through this test.
    if (result == 0 && object->ZeroResultStands() == 0) result = kReferenceDragRefused;
    CurrentObjectDrop();
    if (outer) {
        CurrentObjectSet(outer, outerCloseFlag);
        // Written after CurrentObjectSet, so that the saved id is the one that remains.
        EntityState().CurrentEntityId = outerId;
    }
    return result;
}

int ReferenceAddToSpace(ReferenceObject* object, ObjectId* outId) {
    // An object that has no entity yet cannot be added and is reported as kStatusFailed, with
    // outId untouched.
    if (!object || !object->Entity()) return kStatusFailed;
    return EntityAddToSpace(object->Entity(), outId);
}

}  // namespace drafter
