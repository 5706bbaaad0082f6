// The leader: path, hook line, style, annotation, drawing, filing, listing and the update notifier.
#include "entities/leader.h"

#include <cmath>
#include <cstring>

#include "database/api/api_annotation.h"
#include "database/api/api_curve.h"
#include "database/api/api_entity_classes.h"
#include "database/core/db_object_root.h"
#include "database/tables/dim_vars.h"
#include "database/entity/entity_impl.h"
#include "database/filing/filer.h"
#include "database/filing/filer_stub.h"
#include "database/filing/group_code_filer.h"
#include "database/core/handle_node.h"
#include "database/tables/legacy_table.h"
#include "database/core/object_factory.h"
#include "database/core/object_open.h"
#include "database/core/object_services.h"
#include "database/tables/symbol_table.h"
#include "entities/dimension.h"
#include "entities/geometry_helpers.h"
#include "foundation/fatal.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/status.h"
#include "geometry/matrix.h"
#include "geometry/tolerance.h"

namespace drafter {

namespace leader_detail {

// The hooks the drawing code calls. They are held by value for the whole program, and callers test
// the one they need before using it. Without a drawing hook that step is left out; without a
// coordinate hook the world value passes through unchanged.
LeaderDrawServices g_draw;
// The threshold of HookLine, in radians. One value serves the whole program, so changing it
// changes both what is drawn and what WriteGroupCodes writes for existing leaders.
double g_hookAngle = kLeaderHookAngleDefault;

// The unit shapes, by arrowhead kind 0..7 (kind 6: none).
const LeaderArrowShape kShapes[8] = {
    {4, {{0.0, 0.0}, {-1.0, 1.0 / 6.0}, {-1.0, -1.0 / 6.0}, {-1.0, 0.0}}},  // 0 filled closed
    {4, {{0.0, 0.0}, {-1.0, 1.0 / 6.0}, {-1.0, -1.0 / 6.0}, {-1.0, 0.0}}},  // 1 closed outline
    {4, {{-1.0, 1.0 / 6.0}, {0.0, 0.0}, {-1.0, -1.0 / 6.0}, {-1.0, 0.0}}},  // 2 open
    {1, {{-0.5, 0.0}}},                                                     // 3 filled dot
    {1, {{-0.5, 0.0}}},                                                     // 4 dot outline
    {3, {{-0.5, 0.5}, {0.0, 0.0}, {-0.5, -0.5}}},                           // 5 right angle
    {0, {}},                                                                // 6 none
    {2, {{-0.5, -0.5}, {0.5, 0.5}}},                                        // 7 tick
};
// A shape with no points, so that LeaderArrowShapeOf can return a reference even for a kind
// outside the table.
const LeaderArrowShape kNoShape = {0, {}};

Point3 ToUcs(const Point3& p) {
    return g_draw.pointWorldToUcs ? g_draw.pointWorldToUcs(p) : p;
}
Vector3 VectorToUcs(const Vector3& v) {
    return g_draw.vectorWorldToUcs ? g_draw.vectorWorldToUcs(v) : v;
}

void Marker(void* context, int marker) {
    if (g_draw.marker) g_draw.marker(context, marker);
}
void Polyline(void* context, int count, const Point3* points) {
    if (g_draw.polyline) g_draw.polyline(context, count, points);
}

// The current dimension variables' value of a group code (0 / null when the block or field is missing).
double VarReal(const DimVars* vars, int code) {
    // The descriptor gives the value's type and its index in the array of that type, so the index
    // means nothing without the type. The numeric types all come back as double, and callers
    // narrow the result again.
    const DimVarsField* field = DimVarsFieldOfCode(code);
    if (!vars || !field) return 0.0;
    switch (field->type) {
        case kDimVarsReal:
            return vars->reals[field->index];
        case kDimVarsSignedByte:
            // Goes through a signed type to keep the sign: the bit pattern 0xFF comes back as -1
            // here.
            return static_cast<std::int8_t>(vars->bytes[field->index]);
        case kDimVarsByte:
            return vars->bytes[field->index];
        case kDimVarsBool:
            return vars->flags[field->index];
        case kDimVarsShort:
            return vars->shorts[field->index];
        case kDimVarsColor:
            return ColorValueGet(&vars->colors[field->index]);
        default:
            return 0.0;
    }
}
const char* VarText(const DimVars* vars, int code) {
    const DimVarsField* field = DimVarsFieldOfCode(code);
    // A code that exists but is not of text type also gives null, because its index belongs to a
    // different array.
    if (!vars || !field || field->type != kDimVarsText) return nullptr;
    return vars->texts[field->index];
}

// The legacy index of a dimension style record (-1 for none or one that does not open).
int StyleIndexOf(ObjectId styleId) {
    int index = -1;
    if (TableIndexOfId(&index, styleId, 0) != kStatusOk) return -1;
    return index;
}

// The dimension style table of the current drawing opened for read, or null.
ApiSymbolTable* OpenStyleTable() {
    ApiDatabase* database = CurrentDatabaseWrapper();
    if (!database) return nullptr;
    ApiDimStyleTable* table = nullptr;
    if (ApiDatabaseGetDimStyleTable(database, &table, kOpenForRead) != kStatusOk) return nullptr;
    return table;
}

// The record id of a legacy style index in the current drawing (null when there is none).
ObjectId StyleIdOfIndex(int index) {
    // An installed converter takes precedence. The dimension style table is opened only when there
    // is none.
    if (const auto convert = DimensionServicesGet().styleIdOfIndex) return convert(index);
    ObjectId id = kNullObjectId;
    ApiSymbolTable* table = OpenStyleTable();
    if (!table) return id;
    if (SymbolTableImpl* impl = SymbolTableImplOf(table)) impl->SymbolTableIdAtPosition(index, &id);
    ObjectClose(table);
    return id;
}

// The current dimension style of the current drawing.
ObjectId CurrentStyleId() {
    ObjectId id = kNullObjectId;
    if (ApiDatabase* database = CurrentDatabaseWrapper()) database->GetHeaderDimStyleId(&id);
    return id;
}

// A style made current for the dimension variables with the entity's overrides, and the saved state put
// back at the end of the scope (the services' saved style index and variables).
class StyleScope {
public:
    // The state is saved before the overrides are loaded; the other way round, the destructor
    // would put back the leader's own values instead of the user's. Without overridesLoad nothing
    // is saved or loaded, Loaded() stays false and the destructor does nothing. A style without an
    // index is passed on as -1.
    StyleScope(ObjectId styleId, ApiEntity* entity) : services_(DimensionServicesGet()) {
        if (!services_.overridesLoad) return;
        if (services_.stateSave) state_ = services_.stateSave();
        services_.overridesLoad(StyleIndexOf(styleId), entity);
        loaded_ = true;
    }
    // Runs on every way out of the enclosing block, so the early returns in LeaderUpdateFromStyle
    // also put the saved state back.
    ~StyleScope() {
        if (loaded_ && services_.stateRestore) services_.stateRestore(state_);
    }
    // A copied scope would restore the same saved state twice.
    StyleScope(const StyleScope&) = delete;
    StyleScope& operator=(const StyleScope&) = delete;
    bool Loaded() const { return loaded_; }
    // Points at the current variables, which hold the leader's values while this scope lives. Read
    // what is needed before the scope ends.
    const DimVars* Vars() const { return services_.currentDimVars ? services_.currentDimVars() : nullptr; }
    // Without a view service the factor is 1.0, so the style's sizes are taken as they stand.
    double Scale() const { return services_.viewPixelSize ? services_.viewPixelSize() : 1.0; }

private:
    DimensionServices services_;
    void* state_ = nullptr;
    bool loaded_ = false;
};

// An object without a node is not in a database yet and gives the null id.
ObjectId OwnId(const DbObjectImpl* impl) {
    return impl->Node() ? ObjectIdFromNode(impl->Node()) : kNullObjectId;
}

// A failed close is reported as fatal instead of being returned, so callers have no status to pass
// on.
void CloseOrDie(ApiObject* object) {
    if (const int status = ObjectClose(object); status != kStatusOk) {
        FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(status));
    }
}

// The subclass marker that must come next in a tagged read.
int AcceptMarker(FilerStub* filer) {
    // A group code filer has its own marker test. Other filers have the next item read and
    // compared here, which consumes that item even when it does not match. The text pointer is
    // tested before strcmp because an item can come without text.
    if (GroupCodeFiler* reader = KindCast<GroupCodeFiler>(filer))
        return reader->AtSubclass(kLeaderSubclassMarker);
    TypedValueNode item{};
    if (filer->ReadNext(&item) == kStatusOk && item.item.code == kGroupCodeSubclass && item.item.value.text &&
        std::strcmp(item.item.value.text, kLeaderSubclassMarker) == 0) {
        return 1;
    }
    return 0;
}

}  // namespace leader_detail

// ---- Tables and settings ----------------------------------------------------------------------------------

int LeaderArrowKindOfBlockName(const char* name) {
    // A missing or empty block name means the default filled arrowhead. A name that is not in the
    // list gives the same result at the end of the function.
    if (!name || !name[0]) return kLeaderArrowFilled;
    for (int i = 0; i < kLeaderArrowBlockCount; ++i) {
        // The name and kind tables run in parallel, so a new entry must go into both at the same
        // position. The comparison is exact, including case.
        if (std::strcmp(name, kLeaderArrowBlockNames[i]) == 0) return kLeaderArrowBlockKinds[i];
    }
    return kLeaderArrowFilled;
}

const LeaderArrowShape& LeaderArrowShapeOf(int arrowKind) {
    // The arrow kind can come straight from a drawing through ReadBinary, which does not check its
    // range. This test keeps such a value from indexing outside the shape table.
    if (arrowKind < 0 || arrowKind > kLeaderArrowTick) return leader_detail::kNoShape;
    return leader_detail::kShapes[arrowKind];
}

// Replaces the whole set of hooks at once and hands back the old one, so a caller can install its
// own for a while and then restore what was there.
LeaderDrawServices LeaderDrawServicesSet(const LeaderDrawServices& services) {
    const LeaderDrawServices previous = leader_detail::g_draw;
    leader_detail::g_draw = services;
    return previous;
}

double LeaderHookAngle() {
    return leader_detail::g_hookAngle;
}

// HookLine compares this with an angle between 0 and a quarter turn. A threshold above a quarter
// turn therefore switches the hook line off for all leaders, and zero or less gives one to each
// leader that passes the other tests.
double LeaderHookAngleSet(double angle) {
    const double previous = leader_detail::g_hookAngle;
    leader_detail::g_hookAngle = angle;
    return previous;
}

// ---- The update notifier ----------------------------------------------------------------------------------

LeaderUpdateNotifier::~LeaderUpdateNotifier() {
    // The service holds a pointer to this notifier, so it must be taken off the service before its
    // memory goes.
    Leave();
}

int LeaderUpdateNotifier::Register() {
    // The flag keeps the notifier from being registered twice, however many changes arrive before
    // the update runs.
    if (registered) return 1;
    DeferredUpdateService* service = DeferredUpdateServiceGet();
    if (!service) return 0;
    service->Register(this);
    registered = 1;
    return 1;
}

// The flag is cleared even when the service no longer exists, so a later Register starts afresh.
void LeaderUpdateNotifier::Leave() {
    if (!registered) return;
    if (DeferredUpdateService* service = DeferredUpdateServiceGet()) service->Leave(this);
    registered = 0;
}

void LeaderUpdateNotifier::DeferredUpdateRun() {
    ApiObject* object = nullptr;
    // The leader is looked up by id and not by a kept pointer, because it may have been erased
    // between scheduling and running. It is opened for write since the update moves its last
    // vertex.
    const int status = ObjectOpen(&object, leaderId, kOpenForWrite, 0);
    if (status == kStatusErased || status == kStatusNoObject || status == kStatusNullId) {
        // The leader went away before the update ran: nothing to bring up to date.
        Leave();
        return;
    }
    if (status != kStatusOk) FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(status));
    auto* leader = KindCast<EntityLeaderImpl>(ObjectImpl(object));
    if (!leader) FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(kStatusWrongClass));
    // Leaving first: the update may schedule the leader again.
    Leave();
    leader->LeaderDeferredUpdateWith(spare);
    leader_detail::CloseOrDie(object);
}

// ---- Construction ---------------------------------------------------------------------------------------

EntityLeaderImpl::EntityLeaderImpl(ApiObject* publicObject) : LeaderImplInterface(publicObject) {}

EntityLeaderImpl::~EntityLeaderImpl() {
    // Deleting the notifier also takes it off the update service through its destructor. A leader
    // that was never scheduled has a null pointer here, which delete accepts.
    delete updateNotifier_;
}

ClassDescriptor* EntityLeaderImpl::ClassDesc() const {
    return EntityLeaderImplClassDesc();
}

// LeaderAppendVertex and LeaderSetVertexAt pass their points through here, which keeps the path in
// the leader's plane. ReadBinary and LeaderEvaluate store points without it: the first takes them
// as saved, the second has checked that the planes coincide.
Point3 EntityLeaderImpl::OntoPlane(const Point3& point) const {
    return PlaneFootOfPoint(plane_, point);
}

int EntityLeaderImpl::NeedPath() const {
    return Point3ArrayCount(&vertices_) < 2 ? kLeaderStatusTooFewVertices : kStatusOk;
}

// ---- Vertices and plane ---------------------------------------------------------------------------------

Plane* EntityLeaderImpl::LeaderGetPlane(Plane* outPlane) {
    EntityCheckOpen(this);
    *outPlane = plane_;
    return outPlane;
}

// Moves the leader along with its plane: one change matrix, built from the new and the old plane,
// is applied to the vertices and to the horizontal direction. The old plane goes into that matrix,
// so plane_ may be replaced only after it has been made.
int EntityLeaderImpl::LeaderSetPlane(const Plane& plane) {
    AssertWriteWhole();
    Matrix44 toNew;
    Matrix44 fromOld;
    PlaneToMatrix(plane, &toNew);
    DirectionToMatrix(plane_, &fromOld);
    Matrix44 change;
    Matrix44Multiply(&change, &toNew, &fromOld);
    for (std::int32_t i = 0; i < Point3ArrayCount(&vertices_); ++i) {
        Point3TransformBy(&Point3ArrayAt(&vertices_, i), &change);
    }
    Vector3TransformBy(&horizontalDirection_, &change);
    plane_ = plane;
    return kStatusOk;
}

Vector3* EntityLeaderImpl::LeaderGetNormal(Vector3* outNormal) {
    EntityCheckOpen(this);
    *outNormal = plane_.normal;
    return outNormal;
}

int EntityLeaderImpl::LeaderVertexCount() {
    EntityCheckOpen(this);
    return Point3ArrayCount(&vertices_);
}

// Returns 1 when the point was added and 0 when it was dropped as a repeat of the last vertex. The
// comparison comes after the projection, so points that differ only along the normal count as
// equal: in the plane z = 0 with last vertex (5,5,0), the point (5,5,3) lands on (5,5,0) and is
// dropped.
int EntityLeaderImpl::LeaderAppendVertex(const Point3& point) {
    AssertWriteWhole();
    const Point3 p = OntoPlane(point);
    const std::int32_t n = Point3ArrayCount(&vertices_);
    if (n > 0 && Point3NearDefault(p, Point3ArrayGet(&vertices_, n - 1))) return 0;
    Point3ArrayAppend(&vertices_, p);
    return 1;
}

int EntityLeaderImpl::LeaderRemoveLastVertex() {
    AssertWriteWhole();
    const std::int32_t n = Point3ArrayCount(&vertices_);
    // Removing from an empty path changes nothing and still succeeds.
    if (n > 0) Point3ArrayRemoveAt(&vertices_, n - 1);
    return kStatusOk;
}

Point3* EntityLeaderImpl::LeaderFirstVertex(Point3* outPoint) {
    EntityCheckOpen(this);
    // For an empty path the caller's point is left as it was, so the caller must set it or check
    // the vertex count first. LeaderLastVertex and LeaderVertexAt behave the same way.
    if (Point3ArrayCount(&vertices_) > 0) *outPoint = Point3ArrayGet(&vertices_, 0);
    return outPoint;
}

Point3* EntityLeaderImpl::LeaderLastVertex(Point3* outPoint) {
    EntityCheckOpen(this);
    const std::int32_t n = Point3ArrayCount(&vertices_);
    if (n > 0) *outPoint = Point3ArrayGet(&vertices_, n - 1);
    return outPoint;
}

Point3* EntityLeaderImpl::LeaderVertexAt(Point3* outPoint, int index) {
    EntityCheckOpen(this);
    if (index >= 0 && index < Point3ArrayCount(&vertices_)) *outPoint = Point3ArrayGet(&vertices_, index);
    return outPoint;
}

int EntityLeaderImpl::LeaderSetVertexAt(int index, const Point3& point) {
    AssertWriteWhole();
    const std::int32_t n = Point3ArrayCount(&vertices_);
    // An index outside the path changes nothing.
    if (index < 0 || index >= n) return 0;
    const Point3 p = OntoPlane(point);
    // A vertex may not land on either neighbour, since that would make a segment without length or
    // direction. The move is then refused with 0 and the old vertex stays.
    if (index > 0 && Point3NearDefault(p, Point3ArrayGet(&vertices_, index - 1))) return 0;
    if (index + 1 < n && Point3NearDefault(p, Point3ArrayGet(&vertices_, index + 1))) return 0;
    Point3ArraySet(&vertices_, index, p);
    return 1;
}

// ---- Arrowhead and hook line ------------------------------------------------------------------------------

int EntityLeaderImpl::LeaderArrowheadFits(const Point3Array& points) {
    // Callers pass the points of LeaderOutputVertices and not the bare vertices. With a two-vertex
    // path and a hook line, the first segment ends at the hook start, so its length differs from
    // the distance between the vertices.
    if (Point3ArrayCount(&points) < 2 || arrowKind_ == kLeaderArrowNone || !arrowheadOn_ ||
        arrowSize_ == 0.0) {
        return 0;
    }
    // The first segment must be at least the arrow size times the margin factor; an exact match
    // still fits. On a shorter segment the arrowhead is left out altogether, not shrunk.
    const double first = Point3DistanceTo(Point3ArrayGet(&points, 0), Point3ArrayGet(&points, 1));
    return first >= arrowSize_ * kLeaderMarginFactor ? 1 : 0;
}

int EntityLeaderImpl::LeaderHasArrowhead() {
    EntityCheckOpen(this);
    Point3Array points;
    LeaderOutputVertices(&points);
    return LeaderArrowheadFits(points);
}

// Decides from the current fields whether the path ends in a short piece along the annotation's
// direction. The answer is not stored, so it follows changes to the vertices, the arrow size and
// the annotation kind. Splines, block references and leaders without an annotation kind have none.
int EntityLeaderImpl::HookLine() const {
    if (splinePath_) return 0;
    if (annotationKind_ != kLeaderAnnotationText && annotationKind_ != kLeaderAnnotationFrame) return 0;
    if (arrowSize_ == 0.0) return 0;
    const std::int32_t n = Point3ArrayCount(&vertices_);
    if (n < 2) return 0;
    const Vector3 last = Point3Sub(Point3ArrayGet(&vertices_, n - 1), Point3ArrayGet(&vertices_, n - 2));
    // An end that lies on the vertex before it has no direction to measure, and normalising it
    // would divide by zero.
    if (Vector3IsShorter(last, GeomTolerance)) return 0;
    // The absolute value makes approaching from the left or the right count alike, so the angle
    // lies between 0 and a quarter turn. With direction (1,0,0), a last segment (-3,0,0) gives 1
    // and angle 0, while (0,5,0) gives 0 and a quarter turn.
    const double dot = std::fabs(Vector3Dot(Vector3Unit(last), horizontalDirection_));
    // Rounding can push the product of two unit vectors slightly above 1, where acos gives NaN.
    // Such a value counts as parallel.
    const double angle = dot >= 1.0 ? 0.0 : std::acos(dot);
    return angle >= leader_detail::g_hookAngle ? 1 : 0;
}

int EntityLeaderImpl::LeaderHasHookLine() {
    EntityCheckOpen(this);
    return HookLine();
}

// Gives the path as it is drawn and written: the vertices, plus the start of the hook line when
// there is one. The stored vertices are not touched, so the hook can be worked out afresh whenever
// something changes.
int EntityLeaderImpl::LeaderOutputVertices(Point3Array* outPoints) {
    Point3ArrayAssign(outPoints, &vertices_);
    if (!HookLine()) return kStatusOk;
    const std::int32_t n = Point3ArrayCount(outPoints);
    const Point3 last = Point3ArrayGet(outPoints, n - 1);
    // The hook start takes the place of the last vertex, which is then appended again. With
    // vertices (0,0), (10,10), direction (1,0) and arrow size 2, the result is (0,0), (12,10),
    // (10,10) when hookAlongDirection_ is set, and (0,0), (8,10), (10,10) when it is not.
    const double along = hookAlongDirection_ ? arrowSize_ : -arrowSize_;
    Point3ArraySet(outPoints, n - 1, Point3Add(last, Vector3Scaled(horizontalDirection_, along)));
    Point3ArrayAppend(outPoints, last);
    return kStatusOk;
}

// ---- Flags and the public getters -------------------------------------------------------------------------

int EntityLeaderImpl::LeaderComputedQuery() {
    return LeaderHasArrowhead();
}

int EntityLeaderImpl::LeaderSetFlag71() {
    AssertWriteWhole();
    arrowheadOn_ = 1;
    return kStatusOk;
}

int EntityLeaderImpl::LeaderClearFlag71() {
    AssertWriteWhole();
    arrowheadOn_ = 0;
    return kStatusOk;
}

int EntityLeaderImpl::LeaderQuery75() {
    return LeaderHasHookLine();
}

int EntityLeaderImpl::LeaderSetFlag72() {
    AssertWriteWhole();
    splinePath_ = 1;
    return kStatusOk;
}

int EntityLeaderImpl::LeaderClearFlag72() {
    AssertWriteWhole();
    splinePath_ = 0;
    return kStatusOk;
}

int EntityLeaderImpl::LeaderGetFlag72() {
    EntityCheckOpen(this);
    return splinePath_ == 1 ? 1 : 0;
}

ObjectId* EntityLeaderImpl::LeaderGetDimStyle(ObjectId* outId) {
    EntityCheckOpen(this);
    *outId = dimensionStyle_;
    return outId;
}

int EntityLeaderImpl::LeaderSetDimStyle(const ObjectId* styleId) {
    AssertWriteWhole();
    // A null pointer clears the style. The gap, arrow size, arrow kind and style colour taken from
    // the old style stay in force until LeaderUpdateFromStyle runs.
    dimensionStyle_ = styleId ? *styleId : kNullObjectId;
    return kStatusOk;
}

int EntityLeaderImpl::LeaderSetDimStyleCurrent() {
    return LeaderSetStyleFromCurrent();
}

ObjectId* EntityLeaderImpl::LeaderGetAnnotation(ObjectId* outId) {
    EntityCheckOpen(this);
    *outId = annotationId_;
    return outId;
}

int EntityLeaderImpl::SetColorIndex(int index) {
    return LeaderSetColour(index);
}

int EntityLeaderImpl::LeaderSetColour(int colour) {
    // Tested before the write assertion, so a refused colour neither needs the leader open for
    // write nor changes it.
    if (colour > 256) return kLeaderStatusColourTooLarge;
    AssertWriteWhole();
    leaderColour_ = static_cast<std::int16_t>(colour);
    // A style colour other than 0 wins over the requested one, which is still remembered in
    // leaderColour_ for when the style stops giving one. With style colour 1, asking for 3 stores
    // 3 but the entity keeps showing 1.
    return EntityImpl::SetColorIndex(styleColour_ != 0 ? styleColour_ : colour);
}

int EntityLeaderImpl::QueryWord(std::uintptr_t) {
    return kStatusOk;
}

int EntityLeaderImpl::ReplaceIdHolder(ObjectId) {
    return kStatusOk;
}

// ---- Notices and the deferred update ----------------------------------------------------------------------

int EntityLeaderImpl::LeaderChange1(std::uintptr_t) {
    return LeaderScheduleUpdate();
}

int EntityLeaderImpl::LeaderChange2(std::uintptr_t, std::uintptr_t) {
    // Records the change before scheduling; the deferred update clears the flag. Both pending
    // flags are also saved in the binary form.
    pendingB_ = 1;
    return LeaderScheduleUpdate();
}

int EntityLeaderImpl::LeaderChange3(std::uintptr_t) {
    // Drops the id alone. The annotation kind stays, so the hook line and the underline or frame
    // keep being worked out as before; LeaderDetach clears both.
    annotationId_ = kNullObjectId;
    return kStatusOk;
}

int EntityLeaderImpl::LeaderChange4(std::uintptr_t, std::uintptr_t) {
    return kStatusOk;
}

// Asks for one update later instead of changing the leader now. The notifier is made on first use
// and then kept, and further changes before it runs are covered by the same registration. Success
// is returned even when no update service exists; no update is queued then.
int EntityLeaderImpl::LeaderScheduleUpdate() {
    if (!updateNotifier_) {
        updateNotifier_ = new LeaderUpdateNotifier();
        if (!updateNotifier_) return kStatusOutOfMemory;
    }
    // Refreshed on each call, because the leader gains its id only once it is in a database.
    updateNotifier_->leaderId = leader_detail::OwnId(this);
    if (!updateNotifier_->registered) updateNotifier_->Register();
    return kStatusOk;
}

int EntityLeaderImpl::LeaderDeferredUpdateWith(std::uintptr_t) {
    AssertWriteWhole();
    // The flags are cleared before the annotation is looked at, so they do not stay set when there
    // is none or it cannot be opened. Neither case is an error for the caller.
    pendingA_ = 0;
    pendingB_ = 0;
    // Follow the annotation: place the end beside it again.
    if (annotationId_ == kNullObjectId) return kStatusOk;
    ApiObject* annotation = nullptr;
    if (ObjectOpen(&annotation, annotationId_, kOpenForRead, 0) != kStatusOk) return kStatusOk;
    // The result is not needed: when the annotation cannot be followed, LeaderEvaluate leaves the
    // leader as it was.
    LeaderEvaluate(annotation);
    leader_detail::CloseOrDie(annotation);
    return kStatusOk;
}

int EntityLeaderImpl::LeaderDeferredUpdate() {
    AssertWriteWhole();
    pendingA_ = 0;
    pendingB_ = 0;
    return kStatusOk;
}

int EntityLeaderImpl::LeaderDeferredUpdateAgain() {
    AssertWriteWhole();
    pendingA_ = 0;
    pendingB_ = 0;
    return kStatusOk;
}

int EntityLeaderImpl::NotifyGraphics() {
    if (const int status = EntityImpl::NotifyGraphics(); status != kStatusOk) return status;
    // Set by ReadGroupCodes, because the tagged form carries the style's name but not the gap,
    // arrow size, arrow kind, text placement or style colour. They are fetched from the style
    // here, the first time the graphics are notified after the read.
    if (needsUpdate_) {
        needsUpdate_ = 0;
        LeaderUpdateFromStyle();
    }
    return kStatusOk;
}

// ---- Style ------------------------------------------------------------------------------------------------

int EntityLeaderImpl::LeaderUpdateFromStyle() {
    // Without the command layer's style services there is nothing to update from.
    if (!DimensionServicesGet().overridesLoad) return kStatusOk;
    AssertWriteWhole();
    // From here to the end of the function the current dimension variables are those of the
    // leader's style with its own overrides.
    leader_detail::StyleScope scope(dimensionStyle_, static_cast<ApiEntity*>(PublicObject()));
    const DimVars* vars = scope.Vars();
    if (!vars) return kStatusOk;
    const double s = scope.Scale();
    // One variable carries two settings: its magnitude is the gap and a negative sign asks for a
    // frame round the text. With a value of -0.09 and a scale of 2, gap_ becomes 0.18 and
    // textFrame_ becomes 1.
    const double gapVar = leader_detail::VarReal(vars, kLeaderVarGap);
    gap_ = std::fabs(s * gapVar);
    arrowSize_ = std::fabs(s * leader_detail::VarReal(vars, kLeaderVarArrowSize));
    textFrame_ = gapVar < 0.0 ? 1 : 0;
    textAbove_ = leader_detail::VarReal(vars, kLeaderVarTextAbove) != 0.0 ? 1 : 0;
    styleColour_ = static_cast<std::int16_t>(leader_detail::VarReal(vars, kLeaderVarLineColour));
    // Calls the base class on purpose. The leader's own SetColorIndex would store the style's
    // colour in leaderColour_ and lose the colour the user chose.
    EntityImpl::SetColorIndex(styleColour_ != 0 ? styleColour_ : leaderColour_);
    arrowKind_ = LeaderArrowKindOfBlockName(leader_detail::VarText(vars, kLeaderVarArrowBlock));
    return kStatusOk;
}

// Takes over the current style together with the overrides in force. The overrides are stored on
// the entity first, because LeaderUpdateFromStyle at the end loads the style with the entity's
// overrides on top.
int EntityLeaderImpl::LeaderSetStyleFromCurrent() {
    AssertWriteWhole();
    const DimensionServices& services = DimensionServicesGet();
    if (services.overridesWrite) {
        void* list = nullptr;
        const int current = services.currentStyleIndex
                                ? services.currentStyleIndex()
                                : leader_detail::StyleIndexOf(leader_detail::CurrentStyleId());
        services.overridesWrite(current, &list);
        // A list that is still null means there is nothing to store. Otherwise it is freed here
        // after storing.
        if (list) {
            if (services.overridesStore)
                services.overridesStore(list, static_cast<ApiEntity*>(PublicObject()));
            if (services.overridesFree) services.overridesFree(list);
        }
    }
    // With this service the style is the one it names for leaders, and the present style is kept
    // when that index has no record. Without the service the drawing's current style is used
    // directly.
    if (services.styleForSubtype) {
        const ObjectId child = leader_detail::StyleIdOfIndex(services.styleForSubtype(kLeaderDimSubtype));
        if (child != kNullObjectId) dimensionStyle_ = child;
    } else {
        dimensionStyle_ = leader_detail::CurrentStyleId();
    }
    return LeaderUpdateFromStyle();
}

// ---- Annotation -------------------------------------------------------------------------------------------

namespace leader_detail {

// What the leader reads of its annotation.
struct AnnotationView {
    int kind = kLeaderAnnotationNone;
    Vector3 direction;
    double height = 0.0;
    double width = 0.0;
    Plane plane;
    // The two places where the leader may end, one on each side of the annotation. For a block
    // reference they are the same point.
    Point3 left;
    Point3 right;
};

int AnnotationKindOf(ApiObject* object) {
    const auto* base = static_cast<ObjectBase*>(object);
    if (!object) return kLeaderAnnotationNone;
    if (KindCast(base, EntityFormattedTextImplClassDesc())) return kLeaderAnnotationText;
    if (KindCast(base, EntityToleranceFrameImplClassDesc())) return kLeaderAnnotationFrame;
    if (KindCast(base, EntityBlockRefImplClassDesc())) return kLeaderAnnotationBlockRef;
    return kLeaderAnnotationNone;
}

// The block reference's insertion point in world coordinates, and its normal.
Point3 BlockRefWorldPosition(ApiObject* object, Vector3* outNormal) {
    auto* reference = static_cast<ApiBlockReference*>(object);
    Point3 position;
    Vector3 normal(0.0, 0.0, 1.0);
    // The position is stored in the coordinate system of the normal, so both are read before the
    // conversion to world.
    ApiBlockReferenceGetPosition(reference, &position);
    ApiBlockReferenceGetNormal(reference, &normal);
    EntityObjectToWorld(normal, &position);
    if (outNormal) *outNormal = normal;
    return position;
}

}  // namespace leader_detail

// Places the last vertex beside the annotation and returns 1, or returns 0 with the leader
// unchanged. To keep that promise, everything that can refuse comes before the first field is
// written. The gap and text placement must already be current, so LeaderAttach refreshes the style
// first.
int EntityLeaderImpl::LeaderEvaluate(ApiObject* annotation) {
    const std::int32_t n = Point3ArrayCount(&vertices_);
    if (n < 2 || !annotation) return 0;
    leader_detail::AnnotationView view;
    view.kind = leader_detail::AnnotationKindOf(annotation);
    switch (view.kind) {
        case kLeaderAnnotationText: {
            auto* text = static_cast<ApiMText*>(annotation);
            Point3 location;
            Vector3 normal;
            ApiMTextGetDirection(text, &view.direction);
            view.height = ApiMTextRealProperty(text);  // the actual height
            view.width = ApiMTextGetActualWidth(text);
            ApiMTextGetLocation(text, &location);
            ApiMTextGetNormal(text, &normal);
            if (Vector3IsShorter(normal, GeomTolerance)) return 0;
            view.plane = PlaneFromPointNormal(location, normal);
            Point3Array corners;
            ApiMTextGetExtents(text, &corners);  // the box corners TL, TR, BL, BR
            if (Point3ArrayCount(&corners) < 4) return 0;
            const Point3 tl = Point3ArrayGet(&corners, 0);
            const Point3 tr = Point3ArrayGet(&corners, 1);
            const Point3 bl = Point3ArrayGet(&corners, 2);
            const Point3 br = Point3ArrayGet(&corners, 3);
            // Text that stands above the line is reached at a bottom corner, otherwise at half its
            // height. With bottom left (10,0) and top left (10,4), the left end is (10,0) in the
            // first case and (10,2) in the second.
            if (textAbove_) {
                view.left = bl;
                view.right = br;
            } else {
                view.left = Point3Add(bl, Vector3Scaled(Point3Sub(tl, bl), 0.5));
                view.right = Point3Add(br, Vector3Scaled(Point3Sub(tr, br), 0.5));
            }
            break;
        }
        case kLeaderAnnotationFrame: {
            auto* frame = static_cast<ApiToleranceFrame*>(annotation);
            Vector3 normal;
            ApiToleranceFrameGetDirection(frame, &view.direction);
            ApiToleranceFrameGetNormal(frame, &normal);
            ApiToleranceFrameGetLocation(frame, &view.left);
            view.height = ApiToleranceFrameHeight(frame);
            view.width = ApiToleranceFrameWidth(frame);
            if (Vector3IsShorter(normal, GeomTolerance)) return 0;
            view.plane = PlaneFromPointNormal(view.left, normal);
            Point3Array boundary;
            ApiToleranceFrameGetBoundary(frame, &boundary);
            view.right = view.left;
            // The first edge of the boundary gives the step from the left end to the right one.
            // With location (3,1) and boundary points (0,0), (6,0), the right end is (9,1).
            // Without two boundary points both ends stay at the location.
            if (Point3ArrayCount(&boundary) >= 2) {
                view.right = Point3Add(view.left,
                                       Point3Sub(Point3ArrayGet(&boundary, 1), Point3ArrayGet(&boundary, 0)));
            }
            break;
        }
        case kLeaderAnnotationBlockRef: {
            Vector3 normal;
            const Point3 position = leader_detail::BlockRefWorldPosition(annotation, &normal);
            // A block reference gives no text direction, so the leader keeps the one it has.
            view.direction = horizontalDirection_;
            if (Vector3IsShorter(normal, GeomTolerance)) return 0;
            view.plane = PlaneFromPointNormal(position, normal);
            // The offset was recorded by LeaderAttach as last vertex minus insertion point, so the
            // end keeps its distance when the block moves. With the end at (10,5) and the block at
            // (8,5) the offset is (2,0); once the block is at (20,5), the end becomes (22,5).
            view.left = Point3Add(position, annotationOffset_);
            view.right = view.left;
            break;
        }
        default:
            return 0;
    }
    // A leader can point only at an annotation in its own plane. An annotation lying in another
    // plane, or one without a usable direction, is refused.
    if (!PlanesCoincide(plane_, view.plane, GeomTolerance) ||
        Vector3IsShorter(view.direction, GeomTolerance)) {
        return 0;
    }
    AssertWriteWhole();
    horizontalDirection_ = Vector3Unit(view.direction);
    annotationHeight_ = view.height;
    annotationWidth_ = view.width;
    // The vertex before the end decides the side, because the end itself is about to be replaced.
    const Point3 before = Point3ArrayGet(&vertices_, n - 2);
    // With a single end point there are no distances to compare, so the side comes from the sign
    // along the direction. With direction (1,0), an end at (10,0) and the vertex before at (0,0),
    // the product is -10 and the flag becomes 0.
    if (Point3NearDefault(view.left, view.right)) {
        hookAlongDirection_ = Vector3Dot(Point3Sub(before, view.right), horizontalDirection_) >= 0.0 ? 1 : 0;
    } else {
        // The nearer side wins and a tie goes to the left. With ends at (10,0) and (30,0), a path
        // coming from (0,0) stops at the left one, and one coming from (50,0) at the right one.
        hookAlongDirection_ =
            Point3DistanceTo(before, view.right) < Point3DistanceTo(before, view.left) ? 1 : 0;
    }
    Vector3 end(0.0, 0.0, 0.0);
    if (view.kind == kLeaderAnnotationText) {
        // Keeps the gap between the line and the text by stepping away from it: a left end at
        // (10,2) with a gap of 1 becomes (9,2), while a right end moves the other way.
        end = Vector3Scaled(horizontalDirection_, hookAlongDirection_ ? gap_ : -gap_);
        if (textAbove_) {
            // Normal cross direction points to the upper side of the text. For text above the line
            // the end is also lowered by the gap, so that the line passes beneath the letters.
            const Vector3 up = Vector3Cross(plane_.normal, horizontalDirection_);
            if (!Vector3IsShorter(up, GeomTolerance))
                end = Vector3Sub(end, Vector3Scaled(Vector3Unit(up), gap_));
        }
    }
    // The end is stored without the neighbour test of LeaderSetVertexAt. If it lands on the vertex
    // before it, HookLine sees the short segment and gives no hook.
    Point3ArraySet(&vertices_, n - 1, Point3Add(hookAlongDirection_ ? view.right : view.left, end));
    return 1;
}

// Prepares the leader for an annotation: kind, offset, style values and end position. It does not
// store the id; LeaderSetAnnotation does that and adds the reactor. Attaching has to come first,
// because a leader that already has an annotation id is refused here.
int EntityLeaderImpl::LeaderAttach(ObjectId annotationId) {
    AssertWriteWhole();
    if (annotationId_ != kNullObjectId || annotationId == kNullObjectId || Point3ArrayCount(&vertices_) < 2) {
        return kLeaderStatusNotApplicable;
    }
    ApiObject* object = nullptr;
    if (ObjectOpen(&object, annotationId, kOpenForWrite, 0) != kStatusOk)
        return kLeaderStatusAnnotationNotOpen;
    const int kind = leader_detail::AnnotationKindOf(object);
    if (kind == kLeaderAnnotationNone) {
        // An object of another kind is refused, and the leader forgets the kind and size it held
        // for an earlier annotation.
        annotationKind_ = kLeaderAnnotationNone;
        annotationHeight_ = 0.0;
        annotationWidth_ = 0.0;
        leader_detail::CloseOrDie(object);
        return kStatusEntityRefused;
    }
    annotationKind_ = kind;
    if (kind == kLeaderAnnotationBlockRef) {
        const Point3 position = leader_detail::BlockRefWorldPosition(object, nullptr);
        // Must be recorded before LeaderEvaluate, which adds it to the insertion point to find the
        // end. The last vertex therefore comes back to where the user placed it.
        annotationOffset_ = Point3Sub(Point3ArrayGet(&vertices_, Point3ArrayCount(&vertices_) - 1), position);
    }
    // LeaderEvaluate uses gap_ and textAbove_, so they are brought up to date before it runs.
    LeaderUpdateFromStyle();
    const int placed = LeaderEvaluate(object);
    leader_detail::CloseOrDie(object);
    if (placed) return kStatusOk;
    // The kind was set before placing was tried. It is taken back here so that a leader without an
    // annotation does not get a hook line or a frame.
    annotationKind_ = kLeaderAnnotationNone;
    annotationHeight_ = 0.0;
    annotationWidth_ = 0.0;
    return kLeaderStatusNotApplicable;
}

int EntityLeaderImpl::LeaderDetach() {
    AssertWriteWhole();
    if (annotationId_ == kNullObjectId) return kLeaderStatusNotApplicable;
    ApiObject* object = nullptr;
    // An erased annotation still lets go of the leader.
    const int status = ObjectOpen(&object, annotationId_, kOpenForWrite, 1);
    if (status != kStatusOk) FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(status));
    // Undoes the reactor added by LeaderSetAnnotation. This needs the annotation's id, so the id
    // is cleared afterwards.
    DbObjectRemovePersistentReactor(ObjectImpl(object), leader_detail::OwnId(this));
    leader_detail::CloseOrDie(object);
    annotationId_ = kNullObjectId;
    // Without a kind, the hook line and the underline or frame disappear as well, since both
    // depend on it.
    annotationKind_ = kLeaderAnnotationNone;
    return kStatusOk;
}

// Ties the leader to the annotation: the leader becomes a persistent reactor of it, which is how
// its later changes reach the leader. The id is stored only once the reactor is in place.
int EntityLeaderImpl::LeaderSetAnnotation(ObjectId annotationId) {
    AssertWriteWhole();
    if (annotationId == kNullObjectId) return kLeaderStatusNotApplicable;
    ApiObject* object = nullptr;
    if (const int status = ObjectOpen(&object, annotationId, kOpenForWrite, 0); status != kStatusOk)
        return status;
    const int status = DbObjectAddPersistentReactor(ObjectImpl(object), leader_detail::OwnId(this));
    // Adding the reactor changes the annotation, and its close tells the leader at once: that notice is not
    // a change the leader has to follow.
    const int wasPending = updateNotifier_ && updateNotifier_->registered;
    leader_detail::CloseOrDie(object);
    // Drops only an update caused by this close. One that was already waiting beforehand stands
    // for an earlier change and must still run.
    if (!wasPending && updateNotifier_) updateNotifier_->Leave();
    // Tested after the close, so the annotation is closed whether or not the reactor could be
    // added.
    if (status != kStatusOk) return status;
    annotationId_ = annotationId;
    return kStatusOk;
}

int EntityLeaderImpl::LeaderAttachAnnotation(ObjectId annotationId) {
    return LeaderAttach(annotationId);
}

int EntityLeaderImpl::LeaderDetachAnnotation() {
    return LeaderDetach();
}

// ---- Geometry of the annotation ---------------------------------------------------------------------------

int EntityLeaderImpl::LeaderAnnotationGeometry(Point3Array* path, Point3Array* outExtra) {
    const std::int32_t n = Point3ArrayCount(&vertices_);
    if (annotationKind_ != kLeaderAnnotationText || n < 1) return kStatusOk;
    const Vector3 d = horizontalDirection_;
    // The direction from the leader's end across the text: forwards when the path ends on the
    // left, backwards when it ends on the right.
    const double s = hookAlongDirection_ ? -1.0 : 1.0;
    const Vector3 up = Vector3Cross(plane_.normal, d);
    const Point3 p = Point3ArrayGet(&vertices_, n - 1);
    const bool hook = HookLine() != 0;
    // With a hook line, the last point is moved on to the far end, so the hook and the line under
    // the text become one segment. With path (0,5), (7,0), (9,0) and a new end at (30,0), the
    // result is (0,5), (7,0), (30,0). Without a hook the point is appended.
    auto endPath = [&](const Point3& q) {
        const std::int32_t m = Point3ArrayCount(path);
        if (hook && m > 0) {
            Point3ArraySet(path, m - 1, q);
        } else {
            Point3ArrayAppend(path, q);
        }
    };
    if (textFrame_) {
        const double margin = gap_ * kLeaderMarginFactor;
        const Vector3 w = Vector3Scaled(d, s * (margin + annotationWidth_));
        const Vector3 h = Vector3Scaled(up, margin + annotationHeight_);
        // For text above the line, the path's end is the near bottom corner of the frame.
        // Otherwise it is the middle of the near side, so the corner lies half the frame's height
        // lower: with margin 2 and text height 4 the frame is 6 high and runs from 3 below to 3
        // above.
        const Point3 c0 = textAbove_ ? p : Point3SubVector(p, Vector3Scaled(h, 0.5));
        const Point3 c1 = Point3Add(c0, w);
        if (textAbove_) {
            endPath(c1);
            Point3ArrayAppend(path, Point3Add(c1, h));
            Point3ArrayAppend(path, Point3Add(c0, h));
            Point3ArrayAppend(path, c0);
        } else {
            // The first corner is repeated as a fifth point, because DrawInto draws the segments
            // between neighbouring points and would otherwise leave the frame open.
            Point3ArrayAppend(outExtra, c0);
            Point3ArrayAppend(outExtra, c1);
            Point3ArrayAppend(outExtra, Point3Add(c1, h));
            Point3ArrayAppend(outExtra, Point3Add(c0, h));
            Point3ArrayAppend(outExtra, c0);
        }
    } else if (textAbove_) {
        // The line runs from the end across the gap and the whole text. With the end at (9,0), a
        // gap of 1 and a width of 20 it reaches (30,0).
        endPath(Point3Add(p, Vector3Scaled(d, s * (gap_ + annotationWidth_))));
    }
    return kStatusOk;
}

// ---- Spline -----------------------------------------------------------------------------------------------

ApiSpline* EntityLeaderImpl::LeaderFitSpline(const Point3Array& points) {
    // Makes a spline through the points, or returns null with fewer than two points or when the
    // factory cannot make splines. It is not added to a drawing here; DrawInto deletes the one it
    // asks for.
    const std::int32_t n = Point3ArrayCount(&points);
    if (n < 2 || !ObjectFactoryMaker(ApiClass::kSpline)) return nullptr;
    auto tangent = [](const Point3& from, const Point3& to) {
        const Vector3 v = Point3Sub(to, from);
        // Two points in the same place have no direction. The short vector is returned as it is,
        // because normalising it would divide by zero.
        return Vector3IsShorter(v, GeomTolerance) ? v : Vector3Unit(v);
    };
    const Vector3 start = tangent(Point3ArrayGet(&points, 0), Point3ArrayGet(&points, 1));
    Vector3 end = tangent(Point3ArrayGet(&points, n - 2), Point3ArrayGet(&points, n - 1));
    if (annotationKind_ == kLeaderAnnotationText || annotationKind_ == kLeaderAnnotationFrame) {
        // The curve must arrive level with the text and heading towards it. On the right side that
        // is against the text direction, so (1,0,0) becomes (-1,0,0).
        end = hookAlongDirection_ ? Vector3Negate(horizontalDirection_) : horizontalDirection_;
    }
    ApiSpline* spline =
        ApiSplineFromFitDataTangents(points, start, end, kLeaderSplineOrder, kLeaderSplineFitTolerance);
    if (!spline) return nullptr;
    ApiEntitySetDatabaseDefaults(spline, nullptr);
    if (const auto* self = static_cast<const ApiEntity*>(PublicObject()))
        ApiEntitySetPropertiesFrom(spline, self);
    return spline;
}

ApiSpline* EntityLeaderImpl::PathSpline() {
    return LeaderFitSpline(vertices_);
}

// ---- Drawing ----------------------------------------------------------------------------------------------

int EntityLeaderImpl::LeaderArrowShapeTransform(const Vector3& direction, int count, Point3* points) {
    // points[0] holds the tip on entry; the shape replaces the points.
    const LeaderArrowShape& shape = LeaderArrowShapeOf(arrowKind_);
    // Limits the count to the points the shape has, which also makes a kind without points return
    // 0.
    if (count > shape.count) count = shape.count;
    if (count <= 0 || Vector3IsShorter(direction, GeomTolerance)) return 0;
    // Copied first, because the loop overwrites points[0] and still needs the tip for the later
    // points.
    const Point3 tip = points[0];
    // The direction runs from the path towards the tip, and the shapes lie mostly at negative x,
    // behind the tip. With the tip at (0,0), direction (-1,0), normal (0,0,1) and size 3, the
    // shape point (-1, 1/6) becomes (3, -0.5).
    const Vector3 x = Vector3Unit(direction);
    const Vector3 y = Vector3Cross(plane_.normal, x);
    for (int i = 0; i < count; ++i) {
        const Point2& u = shape.points[i];
        points[i] = Point3Add(
            tip, Vector3Add(Vector3Scaled(x, u.x * arrowSize_), Vector3Scaled(y, u.y * arrowSize_)));
    }
    return count;
}

// Draws the arrowhead and returns 1, or 0 when there is none. For closed heads and dots it also
// moves the first path point to the back of the head or the centre of the dot, so the path must be
// drawn afterwards from the same array.
int EntityLeaderImpl::LeaderDrawArrowhead(Point3Array* points, void* drawContext) {
    if (!LeaderArrowheadFits(*points)) return 0;
    const LeaderArrowShape& shape = LeaderArrowShapeOf(arrowKind_);
    if (shape.count == 0) return 0;
    const Point3 p0 = Point3ArrayGet(points, 0);
    // Four places hold the largest shape in the table. The transform reads the tip from the first
    // one.
    Point3 s[4] = {p0, p0, p0, p0};
    const int count = LeaderArrowShapeTransform(Point3Sub(p0, Point3ArrayGet(points, 1)), shape.count, s);
    if (count == 0) return 0;
    const auto& draw = leader_detail::g_draw;
    if (draw.fillMode) {
        if (arrowKind_ == kLeaderArrowFilled || arrowKind_ == kLeaderArrowDot)
            draw.fillMode(drawContext, kLeaderFillSolid);
        if (arrowKind_ == kLeaderArrowClosed || arrowKind_ == kLeaderArrowDotOutline)
            draw.fillMode(drawContext, kLeaderFillOutline);
    }
    switch (arrowKind_) {
        case kLeaderArrowFilled:
        case kLeaderArrowClosed:
            leader_detail::Marker(drawContext, kLeaderArrowPolygonMarker);
            if (draw.polygon) draw.polygon(drawContext, 3, s);
            // The fourth shape point is the middle of the back edge and is not part of the
            // polygon. The path starts there so that its line does not run through the head: with
            // size 3 it begins 3 units behind the tip.
            Point3ArraySet(points, 0, s[3]);
            break;
        case kLeaderArrowOpen:
            leader_detail::Marker(drawContext, kLeaderArrowPolylineMarker);
            leader_detail::Polyline(drawContext, 3, s);
            break;
        case kLeaderArrowDot:
        case kLeaderArrowDotOutline:
            leader_detail::Marker(drawContext, kLeaderArrowPolygonMarker);
            // The centre lies half an arrow size behind the tip and the radius is the same length,
            // so the circle touches the tip. With the tip at (0,0), a path going right and size 2,
            // the centre is (1,0) and the radius 1.
            if (draw.circle) draw.circle(drawContext, s[0], arrowSize_ * 0.5, plane_.normal);
            Point3ArraySet(points, 0, s[0]);
            break;
        case kLeaderArrowRightAngle:
            leader_detail::Marker(drawContext, kLeaderArrowPolylineMarker);
            leader_detail::Polyline(drawContext, 3, s);
            break;
        case kLeaderArrowTick:
            leader_detail::Marker(drawContext, kLeaderArrowPolylineMarker);
            leader_detail::Polyline(drawContext, 2, s);
            break;
        default:
            return 0;
    }
    return 1;
}

int EntityLeaderImpl::DrawInto(void* drawContext) {
    EntityCheckOpen(this);
    if (Point3ArrayCount(&vertices_) <= 1) return 1;
    Point3Array points;
    LeaderOutputVertices(&points);
    const auto& draw = leader_detail::g_draw;
    if (draw.colour) draw.colour(drawContext, DrawnColour());
    // Comes before the path because it may move the first point back. Both the spline and the
    // straight segments start from the moved point.
    LeaderDrawArrowhead(&points, drawContext);
    if (splinePath_) {
        if (ApiSpline* spline = LeaderFitSpline(points)) {
            ApiEntitySetColorIndex(spline, static_cast<std::int16_t>(DrawnColour()));
            if (auto* impl = static_cast<EntityImpl*>(ObjectImpl(spline))) impl->DrawInto(drawContext);
            // The spline exists just for this drawing and is not in a database, so it is deleted
            // here.
            delete spline;
        }
        // The curve stands for the path, so the points are emptied to keep the straight segments
        // from being drawn over it. The parts added for the annotation below are still drawn.
        Point3ArrayClear(&points);
    }
    Point3Array extra;
    LeaderAnnotationGeometry(&points, &extra);
    // The number runs on from the path into the extra list, so no two segments of one drawing
    // share a marker.
    int marker = kLeaderFirstSegmentMarker;
    for (const Point3Array* list : {&points, &extra}) {
        for (std::int32_t i = 0; i + 1 < Point3ArrayCount(list); ++i) {
            const Point3 segment[2] = {Point3ArrayGet(list, i), Point3ArrayGet(list, i + 1)};
            leader_detail::Marker(drawContext, marker++);
            leader_detail::Polyline(drawContext, 2, segment);
        }
    }
    return 1;
}

// ---- Listing ----------------------------------------------------------------------------------------------

int EntityLeaderImpl::List() {
    EntityCheckOpen(this);
    // Each label copied out of the message table (its texts need not end in a NUL).
    char labels[11][kLeaderLabelSize];
    // Each item has its own buffer because several texts are in use at once; "Yes" and "No" are
    // held while further labels are fetched. The item number is the index, so it must stay below
    // 11.
    auto text = [&labels](int item, const char* fallback) {
        return MsgTextCopyOr(kLeaderMessageGroup, item, fallback, labels[item], kLeaderLabelSize);
    };
    const Vector3 n = leader_detail::VectorToUcs(plane_.normal);
    const Vector3 d = leader_detail::VectorToUcs(horizontalDirection_);
    ConsolePrint("%s X=%.4f  Y=%.4f  Z=%.4f\n", text(kLeaderMsgNormal, "Normal:"), n.x, n.y, n.z);
    ConsolePrint("%s X=%.4f  Y=%.4f  Z=%.4f\n", text(kLeaderMsgDirection, "Horizontal direction:"), d.x, d.y,
                 d.z);
    for (std::int32_t i = 0; i < Point3ArrayCount(&vertices_); ++i) {
        const Point3 p = leader_detail::ToUcs(Point3ArrayGet(&vertices_, i));
        ConsolePrint("%s X=%.4f  Y=%.4f  Z=%.4f\n", text(kLeaderMsgVertex, "Vertex:"), p.x, p.y, p.z);
    }
    const char* yes = text(kLeaderMsgYes, "Yes");
    const char* no = text(kLeaderMsgNo, "No");
    ConsolePrint("%s %s\n", text(kLeaderMsgHookLine, "Hook line:"), HookLine() ? yes : no);
    Point3Array points;
    LeaderOutputVertices(&points);
    ConsolePrint("%s %s\n", text(kLeaderMsgArrowhead, "Arrowhead:"), LeaderArrowheadFits(points) ? yes : no);
    ConsolePrint("%s %s\n", text(kLeaderMsgPath, "Path type:"),
                 splinePath_ ? text(kLeaderMsgSpline, "Spline") : text(kLeaderMsgStraight, "Straight"));
    {
        // The variables are listed while the leader's style and overrides are loaded, so the
        // user's current ones are not shown by mistake. The inner block ends the scope before the
        // last line is printed.
        leader_detail::StyleScope scope(dimensionStyle_, static_cast<ApiEntity*>(PublicObject()));
        if (scope.Loaded() && DimensionServicesGet().variablesList) DimensionServicesGet().variablesList();
    }
    ConsolePrint("\n");
    return kStatusOk;
}

// ---- Binary filing ----------------------------------------------------------------------------------------

int EntityLeaderImpl::WriteBinary(FilerBase* filer) {
    if (EntityImplWriteBinary(this, filer) != kStatusOk) return filer->Status();
    filer->WriteHardPointerId(annotationId_);
    filer->WriteBool(extraFlag_ != 0);
    filer->WriteUInt16(static_cast<std::uint16_t>(annotationKind_));
    filer->WriteHardPointerId(dimensionStyle_);
    filer->WriteUInt16(static_cast<std::uint16_t>(splinePath_));
    const std::int32_t n = Point3ArrayCount(&vertices_);
    filer->WriteInt32(n);
    for (std::int32_t i = 0; i < n; ++i) filer->WritePoint3(Point3ArrayGet(&vertices_, i));
    // The plane is saved as a point and a normal, the two things ReadBinary needs to make it
    // again.
    filer->WritePoint3(PlaneNearestToOrigin(plane_));
    const Vector3& normal = plane_.normal;
    filer->WritePoint3(Point3(normal.x, normal.y, normal.z));
    filer->WritePoint3(Point3(horizontalDirection_.x, horizontalDirection_.y, horizontalDirection_.z));
    filer->WritePoint3(Point3(annotationOffset_.x, annotationOffset_.y, annotationOffset_.z));
    filer->WriteDouble(gap_);
    filer->WriteDouble(annotationHeight_);
    filer->WriteDouble(annotationWidth_);
    filer->WriteBool(hookAlongDirection_ != 0);
    filer->WriteBool(arrowheadOn_ != 0);
    filer->WriteUInt16(static_cast<std::uint16_t>(arrowKind_));
    filer->WriteDouble(arrowSize_);
    filer->WriteBool(textFrame_ != 0);
    filer->WriteBool(textAbove_ != 0);
    filer->WriteUInt16(static_cast<std::uint16_t>(styleColour_));
    filer->WriteUInt16(static_cast<std::uint16_t>(leaderColour_));
    filer->WriteBool(pendingA_ != 0);
    filer->WriteBool(pendingB_ != 0);
    return filer->Status();
}

int EntityLeaderImpl::ReadBinary(FilerBase* filer) {
    if (EntityImplReadBinary(this, filer) != kStatusOk) return filer->Status();
    // These three helpers leave a field as it was when its value cannot be read, so a record that
    // stops early does not fill the rest with zeros.
    auto readBool = [&](std::int32_t* field) {
        bool value = false;
        if (filer->ReadBool(&value) == kStatusOk) *field = value ? 1 : 0;
    };
    auto readWord = [&](auto* field) {
        std::uint16_t value = 0;
        // Written as an unsigned word; the cast brings negative values back, so 65535 becomes -1.
        if (filer->ReadUInt16(&value) == kStatusOk) *field = static_cast<std::int16_t>(value);
    };
    auto readVector = [&](Vector3* field) {
        Point3 p;
        if (filer->ReadPoint3(&p) == kStatusOk) *field = Vector3(p.x, p.y, p.z);
    };
    filer->ReadHardPointerId(&annotationId_);
    readBool(&extraFlag_);
    readWord(&annotationKind_);
    filer->ReadHardPointerId(&dimensionStyle_);
    readWord(&splinePath_);
    std::int32_t n = 0;
    if (const int status = filer->ReadInt32(&n); status != kStatusOk) return status;
    // Refused before the old vertices are cleared, so a bad count leaves the path as it was.
    if (n < 0) return kLeaderStatusBadCount;
    Point3ArrayClear(&vertices_);
    for (std::int32_t i = 0; i < n; ++i) {
        Point3 p;
        // A damaged record stops at the first vertex that cannot be read.
        if (const int status = filer->ReadPoint3(&p); status != kStatusOk) return status;
        Point3ArrayAppend(&vertices_, p);
    }
    Point3 origin;
    Vector3 normal(0.0, 0.0, 1.0);
    filer->ReadPoint3(&origin);
    readVector(&normal);
    // A normal without length cannot define a plane, so the present plane is kept in that case or
    // after a failed read.
    if (filer->Status() == kStatusOk && !Vector3IsShorter(normal, GeomTolerance)) {
        plane_ = PlaneFromPointNormal(origin, normal);
    }
    readVector(&horizontalDirection_);
    readVector(&annotationOffset_);
    filer->ReadDouble(&gap_);
    filer->ReadDouble(&annotationHeight_);
    filer->ReadDouble(&annotationWidth_);
    readBool(&hookAlongDirection_);
    readBool(&arrowheadOn_);
    readWord(&arrowKind_);
    filer->ReadDouble(&arrowSize_);
    readBool(&textFrame_);
    readBool(&textAbove_);
    readWord(&styleColour_);
    readWord(&leaderColour_);
    readBool(&pendingA_);
    readBool(&pendingB_);
    return filer->Status();
}

// ---- Tagged filing ----------------------------------------------------------------------------------------

int EntityLeaderImpl::WriteGroupCodes(FilerStub* filer) {
    if (EntityImplWriteTagged(this, filer) != kStatusOk) return filer->Status();
    // In full mode the values that are normally left out are written as well. ReadGroupCodes does
    // not touch most fields whose code is missing, so leaving a value out is right only when the
    // reading leader already holds it.
    const bool full = filer->OutputMode() == kLeaderFullOutputMode;
    filer->WriteGroupText(kGroupCodeSubclass, kLeaderSubclassMarker);
    if (dimensionStyle_ != kNullObjectId) {
        ApiTableRecord* record = nullptr;
        if (const int status = ObjectOpenAsTableRecord(&record, dimensionStyle_, kOpenForRead, 0);
            status != kStatusOk) {
            return status;
        }
        char* name = nullptr;
        const int status = ApiTableRecordGetName(record, &name);
        // The record is closed before the status is tested, so a failure to get the name does not
        // leave it open. The name belongs to this function and is freed after it is written.
        leader_detail::CloseOrDie(record);
        if (status != kStatusOk) return status;
        filer->WriteGroupText(kLeaderCodeStyleName, name ? name : "");
        MemFree(name);
    }
    const int hook = HookLine();
    if (!arrowheadOn_ || full)
        filer->WriteGroupInt16(kLeaderCodeArrowhead, static_cast<std::int16_t>(arrowheadOn_));
    if (splinePath_ != 0 || full)
        filer->WriteGroupInt16(kLeaderCodeSpline, static_cast<std::int16_t>(splinePath_));
    if (annotationKind_ != kLeaderAnnotationNone || full) {
        filer->WriteGroupInt16(kLeaderCodeKind, static_cast<std::int16_t>(annotationKind_));
    }
    const bool textKind =
        annotationKind_ == kLeaderAnnotationText || annotationKind_ == kLeaderAnnotationFrame;
    // Outside full mode the side is written only when it is 0 and something depends on it: a hook
    // line, a frame, text above the line, or the end tangent of a spline.
    if (full ||
        (hookAlongDirection_ == 0 && (hook || textFrame_ || textAbove_ || (splinePath_ && textKind)))) {
        filer->WriteGroupInt16(kLeaderCodeHookDirection, static_cast<std::int16_t>(hookAlongDirection_));
    }
    if (hook || full) filer->WriteGroupInt16(kLeaderCodeHookLine, static_cast<std::int16_t>(hook));
    if (annotationHeight_ != 0.0 || full) filer->WriteGroupReal(kLeaderCodeHeight, annotationHeight_, -1);
    if (annotationWidth_ != 0.0 || full) filer->WriteGroupReal(kLeaderCodeWidth, annotationWidth_, -1);
    Point3Array points;
    // Other programs read the path as drawn, so the hook start is included: a two-vertex path with
    // a hook line writes a count of 3. The hook line code written above tells ReadGroupCodes to
    // take that point out again.
    LeaderOutputVertices(&points);
    filer->WriteGroupInt16(kLeaderCodeVertexCount, static_cast<std::int16_t>(Point3ArrayCount(&points)));
    for (std::int32_t i = 0; i < Point3ArrayCount(&points); ++i) {
        filer->WriteGroupPoint(kLeaderCodeVertex, Point3ArrayGet(&points, i).Data(), -1);
    }
    filer->WriteGroupInt16(kLeaderCodeColour, leaderColour_);
    if (annotationId_ != kNullObjectId || full) filer->WriteGroupId(kLeaderCodeAnnotation, &annotationId_);
    const Vector3& d = horizontalDirection_;
    if (d.x != 1.0 || d.y != 0.0 || d.z != 0.0 || full)
        filer->WriteGroupPoint(kLeaderCodeDirection, d.Data(), -1);
    const Vector3& n = plane_.normal;
    if (n.x != 0.0 || n.y != 0.0 || n.z != 1.0 || full)
        filer->WriteGroupPoint(kLeaderCodeNormal, n.Data(), -1);
    const Vector3& o = annotationOffset_;
    if (o.x != 0.0 || o.y != 0.0 || o.z != 0.0 || full)
        filer->WriteGroupPoint(kLeaderCodeOffset, o.Data(), -1);
    return filer->Status();
}

int EntityLeaderImpl::ReadGroupCodes(FilerStub* filer) {
    if (EntityImplReadTagged(this, filer) != kStatusOk) return filer->Status();
    if (!leader_detail::AcceptMarker(filer)) {
        return filer->Status() != kStatusOk ? filer->Status() : kStatusUnexpectedGroupCode;
    }
    // Starts from the present normal, because the code is left out when the normal is the default
    // one.
    Vector3 normal = plane_.normal;
    // The vertices are collected first and stored after the loop. The normal comes after them in
    // the output, and LeaderAppendVertex projects onto the plane, which must be final by then.
    Point3Array read;
    int hookMark = 0;
    ObjectId annotation = kNullObjectId;
    for (;;) {
        TypedValueNode node{};
        // Set beforehand so that an item the filer did not fill in ends the loop.
        node.item.code = kNoGroupCode;
        if (filer->ReadNext(&node) != kStatusOk || node.item.code == kNoGroupCode) break;
        const TypedValueData& value = node.item.value;
        const double* v = value.point;
        switch (node.item.code) {
            case kLeaderCodeStyleName: {
                ObjectId id = kNullObjectId;
                ApiSymbolTable* table = leader_detail::OpenStyleTable();
                int found = 0;
                if (table) {
                    found = value.text && ApiSymbolTableGetRecordId(table, value.text, &id, 0) == kStatusOk;
                    ObjectClose(table);
                }
                // A name that is missing from the table falls back to the drawing's current style,
                // so the leader still has one to draw with.
                dimensionStyle_ = found ? id : leader_detail::CurrentStyleId();
                break;
            }
            case kLeaderCodeVertex:
                Point3ArrayAppend(&read, Point3(v[0], v[1], v[2]));
                break;
            case kLeaderCodeHeight:
                annotationHeight_ = value.real;
                break;
            case kLeaderCodeWidth:
                annotationWidth_ = value.real;
                break;
            case kLeaderCodeArrowhead:
                arrowheadOn_ = value.int16 != 0 ? 1 : 0;
                break;
            case kLeaderCodeSpline:
                splinePath_ = value.int16;
                break;
            case kLeaderCodeKind:
                annotationKind_ = value.int16;
                break;
            case kLeaderCodeHookDirection:
                hookAlongDirection_ = value.int16 != 0 ? 1 : 0;
                break;
            case kLeaderCodeHookLine:
                hookMark = value.int16 != 0 ? 1 : 0;
                break;
            case kLeaderCodeColour:
                leaderColour_ = value.int16;
                break;
            case kLeaderCodeNormal:
                normal = Vector3(v[0], v[1], v[2]);
                break;
            case kLeaderCodeDirection:
                horizontalDirection_ = Vector3(v[0], v[1], v[2]);
                break;
            case kLeaderCodeOffset:
                annotationOffset_ = Vector3(v[0], v[1], v[2]);
                break;
            case kLeaderCodeAnnotation:
                annotation = value.id;
                break;
            default:
                break;  // 76 and any other code pass without a report
        }
    }
    // Running out of data is the normal end of the loop and is not reported as a failure.
    const int status = filer->Status() == kStatusEndOfData ? kStatusOk : filer->Status();
    // The plane goes through the first vertex that was read, so that point is not moved by the
    // projection. Without new vertices it goes through the first old one, or else keeps its old
    // position with the new normal.
    if (!Vector3IsShorter(normal, GeomTolerance)) {
        if (Point3ArrayCount(&read) > 0) {
            plane_ = PlaneFromPointNormal(Point3ArrayGet(&read, 0), normal);
        } else if (Point3ArrayCount(&vertices_) > 0) {
            plane_ = PlaneFromPointNormal(Point3ArrayGet(&vertices_, 0), normal);
        } else {
            plane_ = PlaneFromPointNormal(PlaneNearestToOrigin(plane_), normal);
        }
    }
    if (Point3ArrayCount(&read) > 0) {
        Point3ArrayClear(&vertices_);
        for (std::int32_t i = 0; i < Point3ArrayCount(&read); ++i)
            LeaderAppendVertex(Point3ArrayGet(&read, i));
        // Counted after storing, since repeated points were dropped. With (0,0), (12,10), (10,10)
        // and the hook mark, the middle point is removed and the path is (0,0), (10,10) again. At
        // least two vertices are left in any case.
        const std::int32_t n = Point3ArrayCount(&vertices_);
        // The written hook start is not a vertex of the path.
        if (hookMark && n > 2) Point3ArrayRemoveAt(&vertices_, n - 2);
    }
    needsUpdate_ = 1;
    // Assigned even when the code was missing, so an annotation from before the read does not
    // survive it.
    annotationId_ = annotation;
    return status;
}

// ---- Making ---------------------------------------------------------------------------------------------

DbObjectImpl* EntityLeaderImplCreate(ApiObject* object) {
    return ImplNewTracked<EntityLeaderImpl>(object);
}

// Until this has run the factory gets no leader maker from here, so it belongs to start-up, before
// drawings with leaders are read.
void LeaderMakersInstall() {
    ObjectFactoryMakerInstall(ApiClass::kLeader, &EntityLeaderImplCreate);
}

}  // namespace drafter
