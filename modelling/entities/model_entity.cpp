// The operations of the model-entity base (model_entity.h).
#include "modelling/entities/model_entity.h"
#include "modelling/topology/iterators.h"

#include <cmath>
#include <cstring>

#include "database/api/api_curve.h"
#include "database/core/color_value.h"
#include "database/core/db_object_root.h"
#include "database/filing/filer.h"
#include "database/core/handle_node.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/core/object_services.h"
#include "foundation/fatal.h"
#include "foundation/status.h"
#include "geometry/line_plane.h"
#include "modelling/display/body_queries.h"
#include "modelling/commands/body_draw.h"
#include "modelling/entities/body_records.h"
#include "modelling/entities/model_startup.h"
#include "modelling/kernel/curve_ops.h"
#include "modelling/kernel/measures.h"
#include "modelling/kernel/spline_ops.h"

namespace drafter {

namespace {

// The source lines the filing and replay failures report (the reports name them).
constexpr int kLineSourceOpen = 631;
constexpr int kLineSourceCopy = 638;
constexpr int kLineSourceClose = 642;
constexpr int kLineBodyRead = 653;
constexpr int kLineCacheRead = 654;
constexpr int kLineReplay = 745;

// Callers rely on this not returning. In ModelReadBinary the line after a failed source check uses
// the pointer without testing it again.
[[noreturn]] void ModelFatal(int line, int status) {
    FatalReport("%s(%d): %s", "model_entity", line, StatusText(status));
}

// Set to 1 by ModelCopyFrom around the generic copy and put back to 0, not to its former value, so
// it does not count nested copies. While it is 1, a memory filer neither gets nor gives the id and
// address in ModelWriteBinary and ModelReadBinary.
int g_copying = 0;

// A null descriptor marks a free slot. The table is searched by exact descriptor, so a class
// derived from a registered one needs its own entry.
struct CasterEntry {
    const ClassDescriptor* descriptor;
    ModelEntityCaster caster;
};
constexpr int kCasterSlots = 8;
CasterEntry g_casters[kCasterSlots] = {};

// Null both for a null implementation and for one that has no public object bound, so the kind
// tests built on it answer 0 in either case.
const ClassDescriptor* PublicDescOf(const DbObjectImpl* impl) {
    const ApiObject* object = impl ? impl->PublicObject() : nullptr;
    return object ? object->ClassDesc() : nullptr;
}

// Accepts null, which lets callers pass a body that was never made, such as the unused conversion
// in ModelExplode.
void DeleteBody(KernelBody* body) {
    if (body) KernelDeleteEntity(KernelBodyEntity(body));
}

}  // namespace

// ---- Kinds and casts ----------------------------------------------------------------------------------

int ModelEntityKindOfDesc(const ClassDescriptor* d) {
    if (!d) return 0;
    if (d == BodyClass35Desc()) return kModelClassEllipse;
    if (d == BodyClass36Desc()) return kModelClassSpline;
    if (d == BodyClass37Desc()) return kModelClassRegion;
    if (d == BodyClass38Desc()) return kModelClassSolid;
    if (d == BodyClass39Desc()) return kModelClassBody;
    return 0;
}

int ModelEntityKind(const DbObjectImpl* impl) {
    return ModelEntityKindOfDesc(PublicDescOf(impl));
}

// Unlike ModelEntityKind, this follows the class hierarchy through IsKindOf, so descriptors
// derived from the curve class count as well.
int ModelEntityIsCurve(const DbObjectImpl* impl) {
    const ClassDescriptor* d = PublicDescOf(impl);
    return d && IsKindOf(d, CurveClassDesc()) ? 1 : 0;
}

// One pass looks for the descriptor and remembers the first free slot on the way. An existing
// entry is overwritten in place, so installing twice does not use a second slot. Removing clears
// the descriptor too, which frees the slot. When the table is full, a new caster is not stored.
void ModelEntityCasterInstall(const ClassDescriptor* descriptor, ModelEntityCaster caster) {
    CasterEntry* free = nullptr;
    for (CasterEntry& e : g_casters) {
        if (e.descriptor == descriptor) {
            e.caster = caster;
            if (!caster) e.descriptor = nullptr;
            return;
        }
        if (!e.descriptor && !free) free = &e;
    }
    if (caster && free) *free = CasterEntry{descriptor, caster};
}

// The cast goes through the installed function because DbObjectImpl and ModelEntity are separate
// bases of the template class. Only code that knows the concrete class can convert one pointer to
// the other.
ModelEntity* ModelEntityOfImpl(DbObjectImpl* impl) {
    const ClassDescriptor* d = PublicDescOf(impl);
    if (!d) return nullptr;
    for (const CasterEntry& e : g_casters) {
        if (e.descriptor == d && e.caster) return e.caster(impl);
    }
    return nullptr;
}

ModelEntity* ModelEntityOf(const ApiObject* object) {
    return object ? ModelEntityOfImpl(ObjectImpl(const_cast<ApiObject*>(object))) : nullptr;
}

int ModelCopyingFlag() {
    return g_copying;
}

void ModelEntityEnsureKernel() {
    KernelEnsureStarted();
}

// Pairs with the new[] in ModelSubentityPaths; null is fine.
void SubentityPathsFree(SubentityId* paths) {
    delete[] paths;
}

// ---- Body and change notice ---------------------------------------------------------------------------

void ModelEntity::ModelCheckOpen() {
    EntityCheckOpen(Entity());
}

// Run by each edit. The sub-entity lists are tied to the body, so they are dropped whatever the
// flag is. Pass 0 only when the caller brings the display cache up to date itself, as the colour
// and transform operations do; with 1 the cache is reset. The stamp is unsigned and wraps to 0
// after its largest value.
void ModelEntity::BodyChanged(int flag) {
    ModelEntityState* s = State();
    Entity()->GraphicsModified(1);
    if (flag) BodyCacheReset(&s->bodyCache);
    EntityListCacheFree(&s->entityLists);
    ++s->changeStamp;
}

int ModelEntity::HasNoBody() {
    return State()->kernelBody ? 0 : 1;
}

KernelBody* ModelEntity::Body() {
    return State()->kernelBody;
}

// The copy is independent of this entity, so later edits here do not reach it. A null answer does
// not tell a missing body from a failed copy; ask HasNoBody when the difference matters.
KernelBody* ModelEntity::BodyCopy() {
    ModelCheckOpen();
    if (HasNoBody()) return nullptr;
    KernelBody* copy = nullptr;
    if (KernelCopyBody(State()->kernelBody, &copy) != kModelOk) return nullptr;
    return copy;
}

// Takes ownership of the body passed in, which the caller must not delete afterwards. Null is
// allowed and leaves the entity without a body.
KernelBody* ModelEntity::SetBody(KernelBody* body) {
    // The write notice comes before the change, so that undo recording can still see the old body.
    // The other edits keep the same order.
    DbObjectNotifyWriter(Entity(), 1, 1, kUndoKindSetter);
    BodyChanged(1);
    ModelEntityState* s = State();
    // Handing back the pointer already held, for example after editing it in place through Body(),
    // must not delete it; the caches and the stamp are still renewed.
    if (s->kernelBody != body) DeleteBody(s->kernelBody);
    s->kernelBody = body;
    return body;
}

std::uint32_t ModelEntity::ChangeStamp() {
    return State()->changeStamp;
}

// ---- Measures -----------------------------------------------------------------------------------------

int ModelEntity::Area(double* out) {
    ModelCheckOpen();
    *out = kModelDefaultMeasure;
    // Having no body is not an error here: the caller gets kModelOk and the default measure of
    // 0.0.
    if (HasNoBody()) return kModelOk;
    return KernelBodyArea(State()->kernelBody, out);
}

double ModelEntity::Length() {
    ModelCheckOpen();
    double length = kModelDefaultMeasure;
    // There is no status to return, so a failed measurement also gives 0.0, whereas Area passes
    // the kernel's status on.
    if (HasNoBody() || KernelBodyLength(State()->kernelBody, &length) != kModelOk)
        return kModelDefaultMeasure;
    return length;
}

// ---- Sub-entities -------------------------------------------------------------------------------------

SubentityId* ModelEntity::SubentityOf(SubentityId* out, KernelEntity* entity) {
    ModelEntityState* s = State();
    // The lists are tied to the current body before each translation, because BodyChanged may have
    // freed them since the last call.
    EntityListCacheSetBody(&s->entityLists, s->kernelBody);
    *out = EntityListCacheIdOf(&s->entityLists, entity);
    return out;
}

KernelEntity* ModelEntity::KernelEntityOf(const SubentityId& id) {
    ModelEntityState* s = State();
    // The same binding as in SubentityOf, so that an id is resolved against the body held now and
    // not an earlier one. Null means the id was not found.
    EntityListCacheSetBody(&s->entityLists, s->kernelBody);
    return EntityListCacheEntityOf(&s->entityLists, id);
}

ApiEntity* ModelEntity::SubentityToEntity(const SubentityId& id) {
    ModelCheckOpen();
    KernelEntity* entity = KernelEntityOf(id);
    // An edge without a curve has no geometry to build a drawing entity from, so it gets the same
    // null answer as an unknown id.
    if (!entity || EdgeHasNoCurve(entity)) return nullptr;
    return KernelEntityToApi(entity, 0, 0, nullptr);
}

// The cursor is kept in this entity's list cache and not by the caller, so two walks over the same
// kind on one entity disturb each other. Call this before the first SubentityNext.
int ModelEntity::SubentityCursorReset(int kind) {
    ModelCheckOpen();
    ModelEntityState* s = State();
    EntityListCacheSetBody(&s->entityLists, s->kernelBody);
    return EntityListCacheResetCursor(&s->entityLists, kind);
}

int ModelEntity::SubentityNext(SubentityId* out, int kind) {
    ModelCheckOpen();
    ModelEntityState* s = State();
    EntityListCacheSetBody(&s->entityLists, s->kernelBody);
    *out = EntityListCacheNextId(&s->entityLists, kind);
    // An id of kind 0 marks the end of the list. The failure status is therefore the normal way
    // for a walk to finish, not a sign of damage.
    return out->kind ? kModelOk : kModelFailed;
}

int ModelEntity::SubentitySetColor(const SubentityId& id, int colour) {
    DbObjectNotifyWriter(Entity(), 1, 1, kUndoKindSetter);
    // Must come before the lookup: it frees the lists, and KernelEntityOf then binds them again to
    // the body.
    BodyChanged(1);
    KernelEntity* entity = KernelEntityOf(id);
    if (!entity) return kModelFailed;
    // Only the low 16 bits are stored, so 65537 becomes 1 and -1 becomes 65535. SubentityColor
    // applies the same mask when reading.
    return SubentityTagsSet(entity, colour & 0xFFFF, 1);
}

int ModelEntity::SubentityColor(const SubentityId& id) {
    ModelCheckOpen();
    KernelEntity* entity = KernelEntityOf(id);
    int value = 0;
    // An unknown id and a sub-entity without a tag both answer 0, which cannot be told from a
    // stored 0.
    if (!entity || SubentityTagValue(entity, &value) != kModelOk) return 0;
    return value & 0xFFFF;
}

// ---- Topology mirror ----------------------------------------------------------------------------------

TopologyMirror* ModelEntity::MirrorPeek() {
    return State()->topologyMirror;
}

// Creates the mirror on first use and keeps it until MirrorDiscard. Only solids, regions and
// bodies have one; ellipses, splines and entities without a body get null.
TopologyMirror* ModelEntity::MirrorGet() {
    ModelEntityState* s = State();
    if (s->topologyMirror) return s->topologyMirror;
    int kind = -1;
    switch (ModelEntityKind(Entity())) {
        case kModelClassSolid:
            kind = kMirrorKindSolid;
            break;
        case kModelClassRegion:
            kind = kMirrorKindRegion;
            break;
        case kModelClassBody:
            kind = kMirrorKindBody;
            break;
        default:
            return nullptr;
    }
    if (!s->kernelBody) return nullptr;
    // The mirror receives the change stamp as it is now. BodyChanged moves the entity's stamp but
    // does not replace the mirror.
    s->topologyMirror = MirrorCreate(s->kernelBody, kind, s->changeStamp);
    return s->topologyMirror;
}

// Clears the pointer after the release, so the next MirrorGet builds a new mirror from the current
// body. The answer is what MirrorRelease hands back, or null when there was no mirror.
void* ModelEntity::MirrorDiscard() {
    ModelEntityState* s = State();
    if (!s->topologyMirror) return nullptr;
    void* result = MirrorRelease(s->topologyMirror);
    s->topologyMirror = nullptr;
    return result;
}

// Called from the template's destructor, not from ~ModelEntity: Entity() and State() are pure
// virtual here, and the state is a member of the template, so both must still exist while these
// steps run. The body pointer is cleared at once so that later steps cannot reach the deleted
// body.
void ModelEntity::ModelDestroy() {
    ModelEntityState* s = State();
    DeleteBody(s->kernelBody);
    s->kernelBody = nullptr;
    if (DragActive()) KernelResetState();
    // Iterators of the topology interface still held by a client forget this entity (they answer 103).
    TopologyIteratorsForgetContainer(this);
    MirrorDiscard();
    EntityListCacheFree(&s->entityLists);
    BodyCacheReset(&s->bodyCache);
}

// ---- Copies and filing --------------------------------------------------------------------------------

int ModelEntity::ModelCopyFrom(ApiObject* source) {
    // Null when the source is null or its class has no caster installed; the copy then fails
    // before this entity's body is touched.
    ModelEntity* from = ModelEntityOf(source);
    DbObjectNotifyWriter(Entity(), 1, 1, kUndoKindSetter);
    if (!from) return kModelFailed;
    // The source's state is read directly further down, so it must be open as well.
    EntityCheckOpen(from->Entity());
    BodyChanged(1);
    ModelEntityState* s = State();
    DeleteBody(s->kernelBody);
    s->kernelBody = nullptr;
    // This function copies the body and the display cache itself. The flag keeps a memory filing
    // made during the generic copy from carrying them a second time.
    g_copying = 1;
    DbObjectCopyFrom(Entity(), source);
    g_copying = 0;
    const int kind = ModelEntityKind(Entity());
    // During a drag, a region, solid or body is copied without its kernel body and only its
    // display cache is taken over. ModelDraw allows for this by drawing from the cache when there
    // is no body. Curves get a real body even then.
    if (!(DragActive() && kind != 0 && !ModelEntityIsCurve(Entity()))) {
        KernelBody* copy = nullptr;
        if (KernelCopyBody(from->State()->kernelBody, &copy) == kModelOk) s->kernelBody = copy;
    }
    return BodyCacheCopy(&s->bodyCache, &from->State()->bodyCache);
}

int ModelEntity::ModelWriteBinary(FilerBase* filer) {
    // The entity's own data goes first, then the body, then the cache. ModelReadBinary takes them
    // in this order, so a change to one needs the same change in the other.
    if (const int status = EntityImplWriteBinary(Entity(), filer); status != kStatusOk) return status;
    ModelEntityState* s = State();
    switch (filer->Kind()) {
        case kFilerKindFile:
        case kFilerKindUndoSnapshot:
        case kFilerKindFullState: {
            // A body (or its display cache) that cannot be written fails the object's record, and with it
            // the save: the drawing never loses an entity silently.
            if (const int status = BodyWrite(filer, s->kernelBody); status != kStatusOk) return status;
            // The cache record is written in either case; this value, 1 when at least one of the
            // two settings is on, is passed to BodyCacheWrite. The reader calls BodyCacheRead
            // without looking at the settings.
            const int include = ModelCacheSetting() != 0 || ModelSilhouetteSetting() != 0 ? 1 : 0;
            if (const int status = BodyCacheWrite(&s->bodyCache, filer, include); status != kStatusOk)
                return status;
            break;
        }
        case kFilerKindMemory:
            // The test must match the one in ModelReadBinary. If only one side skipped these
            // values, the reader would take other data for the id and the address.
            if (!g_copying) {
                // In-process only: the id's token, then this implementation's address in raw bytes.
                ObjectId id = kNullObjectId;
                // An entity that is not in a database has no node. It files the null id, and the
                // reader then depends on the address alone.
                if (Entity()->Node()) id = ObjectIdFromNode(Entity()->Node());
                filer->WriteInt32(static_cast<std::int32_t>(id));
                ModelEntity* self = this;
                filer->WriteBytes(&self, sizeof self);
            }
            break;
        default:
            break;
    }
    return filer->Status();
}

int ModelEntity::ModelReadBinary(FilerBase* filer) {
    if (const int status = EntityImplReadBinary(Entity(), filer); status != kStatusOk) return status;
    ModelEntityState* s = State();
    const FilerKind kind = filer->Kind();
    // These three filers carry the full body, as in ModelWriteBinary; the memory filer carries
    // only a reference to the source.
    if (kind == kFilerKindFile || kind == kFilerKindUndoSnapshot || kind == kFilerKindFullState) {
        BodyChanged(1);
        // The old body goes before the new one is read, so a failed read leaves the entity without
        // a body.
        DeleteBody(s->kernelBody);
        s->kernelBody = nullptr;
        KernelBody* body = nullptr;
        int status = BodyRead(filer, &body);
        if (status == kModelOk) {
            // The body is adopted before the cache is read. If the cache then fails, the body
            // already belongs to the entity and is deleted with it.
            s->kernelBody = body;
            status = BodyCacheRead(&s->bodyCache, filer);
            // An undo snapshot that does not read back ends in a fatal report, while the file and
            // full-state filers return a status to their caller.
            if (status != kModelOk && kind == kFilerKindUndoSnapshot) ModelFatal(kLineCacheRead, status);
        } else if (kind == kFilerKindUndoSnapshot) {
            ModelFatal(kLineBodyRead, status);
        }
        // A damaged drawing or page is the filer's status, never a fatal report.
        if (status != kModelOk) return filer->Status() != kStatusOk ? filer->Status() : status;
    } else if (kind == kFilerKindMemory && !g_copying) {
        BodyChanged(1);
        DeleteBody(s->kernelBody);
        s->kernelBody = nullptr;
        std::int32_t token = 0;
        ModelEntity* pointer = nullptr;
        filer->ReadInt32(&token);
        filer->ReadBytes(&pointer, sizeof pointer);
        // Checked before either value is used: after a failed read the address may be incomplete
        // and must not be followed.
        if (filer->Status() != kStatusOk) return filer->Status();
        const auto id = static_cast<ObjectId>(token);
        ModelEntity* source = pointer;
        ApiObject* opened = nullptr;
        // The source opened by id, unless it is the object the address names and it is open already.
        const bool sameOpen = pointer && pointer->Entity()->Node() &&
                              ObjectIdFromNode(pointer->Entity()->Node()) == id &&
                              pointer->Entity()->OpenMode() != kOpenModeClosed;
        // Opening by id replaces the address as the source. With a null id the address is used as
        // it is, so the source must still be alive at that point. An object already open at that
        // address is used directly and not opened again.
        if (id != kNullObjectId && !sameOpen) {
            if (const int status = ObjectOpen(&opened, id, kOpenForRead, 0); status != kStatusOk)
                ModelFatal(kLineSourceOpen, status);
            source = ModelEntityOf(opened);
        }
        // Reached with null when the opened object has no caster, or when neither an id nor an
        // address was filed.
        if (!source) ModelFatal(kLineSourceOpen, kModelFailed);
        KernelBody* copy = nullptr;
        // The body is duplicated, not shared, because each entity deletes its own body.
        if (const int status = KernelCopyBody(source->State()->kernelBody, &copy); status != kModelOk)
            ModelFatal(kLineSourceCopy, status);
        s->kernelBody = copy;
        BodyCacheCopy(&s->bodyCache, &source->State()->bodyCache);
        // Closes only what was opened here; a source that was already open stays open for its
        // owner.
        if (opened) {
            if (const int status = ObjectClose(opened); status != kStatusOk)
                ModelFatal(kLineSourceClose, status);
        }
    }
    return filer->Status();
}

// ---- Undo, erase, colour ------------------------------------------------------------------------------

int ModelEntity::ModelPartialUndo(UndoSnapshotFiler* filer, const ClassDescriptor* descriptor) {
    // A record filed for a class that is not one of the five belongs to the general entity code.
    // The filer has not been read yet at this point, so that code starts at its own data.
    if (!ModelEntityKindOfDesc(descriptor)) return EntityPartialUndo(filer, descriptor);
    std::int16_t property = 0;
    if (filer->ReadInt16(&property) != kStatusOk) ModelFatal(kLineReplay, filer->Status());
    // The transform is the one property replayed here. Another number is accepted with kStatusOk
    // and nothing more is read.
    if (property != kModelUndoTransform) return kStatusOk;
    Point3 origin;
    Point3 axes[3];
    filer->ReadPoint3(&origin);
    for (Point3& a : axes) filer->ReadPoint3(&a);
    if (filer->Status() != kStatusOk) ModelFatal(kLineReplay, filer->Status());
    // The axes were filed as points, because ModelTransform writes them with WritePoint3; here
    // they become vectors again.
    const Vector3 x(axes[0].x, axes[0].y, axes[0].z);
    const Vector3 y(axes[1].x, axes[1].y, axes[1].z);
    const Vector3 z(axes[2].x, axes[2].y, axes[2].z);
    Matrix44 m;
    Matrix44FromAxes(&m, &origin, &x, &y, &z);
    // The record holds the transform that was made, so undoing it means applying the inverse. A
    // move by (5, 0, 0) is filed as origin (5, 0, 0) with unit axes, and the inverse moves by (-5,
    // 0, 0).
    Matrix44Invert(&m);
    // Goes through the virtual TransformBy, so overrides in derived classes take part. Where
    // ModelTransform runs again, it can file a record of its own.
    if (const int status = OwnTransform(m); status != kModelOk) ModelFatal(kLineReplay, status);
    return kStatusOk;
}

// A nonzero flag erases and 0 unerases. Unerasing without a body is refused with
// kModelUnerasedWithoutBody, unless the entity's undo-suppress flag is set.
int ModelEntity::ModelErase(int flag) {
    BodyChanged(1);
    // Refused before anything changes: an entity without a body stays erased.
    if (!flag && HasNoBody() && !DbObjectUndoSuppressFlag(Entity())) return kModelUnerasedWithoutBody;
    return EntityErase(flag);
}

ColorValue* ModelEntity::ModelGetColor(ColorValue* out) {
    ModelCheckOpen();
    // The qualified call is needed: the virtual GetColor is overridden by the template to call
    // this function, so a plain call would recurse without end.
    return Entity()->EntityImpl::GetColor(out);
}

int ModelEntity::ModelGetColorIndex() {
    ModelCheckOpen();
    // Qualified for the same reason as in ModelGetColor.
    return Entity()->EntityImpl::GetColorIndex();
}

int ModelEntity::ModelSetColor(const ColorValue& color) {
    DbObjectNotifyWriter(Entity(), 1, 1, kUndoKindSetter);
    // The display cache is kept, since the new colour is put into it below.
    BodyChanged(0);
    ModelEntityState* s = State();
    // The colour is also tagged on the body itself. ModelSetColorIndex looks for such tags and
    // removes them.
    if (s->kernelBody) SubentityTagsSet(KernelBodyEntity(s->kernelBody), color.Get(), 1);
    BodyCacheSetValue(&s->bodyCache, color.Get());
    return EntitySetColor(color);
}

int ModelEntity::ModelSetColorIndex(int index) {
    ModelEntityState* s = State();
    // Decided before anything changes. Only a tagged body is altered by this call, so the two
    // notice arguments are 1 just when tags are going to be removed.
    const int tagged = s->kernelBody && SubentityTagsAny(KernelBodyEntity(s->kernelBody));
    DbObjectNotifyWriter(Entity(), tagged, tagged, kUndoKindSetter);
    const int status = EntitySetColorIndex(index);
    BodyChanged(0);
    if (tagged) SubentityTagsRemove(KernelBodyEntity(s->kernelBody));
    // Read back after the change instead of using the argument, so the cache holds the index the
    // entity really has.
    BodyCacheSetValue(&s->bodyCache, EntityGetColorIndex(Entity()));
    return status;
}

// ---- Geometry -----------------------------------------------------------------------------------------

int ModelEntity::ModelGetExtents(Point3* outPair) {
    ModelCheckOpen();
    // The caller's array must have room for two points, the two corners of the box.
    return KernelBodyBox(State()->kernelBody, &outPair[0], &outPair[1]);
}

int ModelEntity::ModelEditPoints(Point3Array* points, IntArray* modes, IntArray* ids) {
    ModelCheckOpen();
    return KernelBodySnapPoints(State()->kernelBody, points, modes, ids);
}

// The sign of the marker tells faces from edges: marker -3 with the face kind gives the id {face,
// 3}, and marker 3 with the edge kind gives {edge, 3}. A kind that does not fit the sign, such as
// a face with marker 3, is kModelOk with a count of 0. Marker 0 fails. Either output may be null.
int ModelEntity::ModelSubentityPaths(int kind, int marker, int* outCount, SubentityId** outPaths) {
    ModelCheckOpen();
    if (outCount) *outCount = 0;
    if (outPaths) *outPaths = nullptr;
    if (marker == 0) return kModelFailed;
    const bool face = kind == kSubentityFace && marker < 0;
    const bool edge = kind == kSubentityEdge && marker > 0;
    if (!face && !edge) return kModelOk;
    auto* paths = new SubentityId[1];
    paths[0] = SubentityId{kind, marker < 0 ? -marker : marker};
    if (outCount) *outCount = 1;
    if (outPaths) {
        *outPaths = paths;
    } else {
        // A caller that asks only for the count never sees the array, so it is freed here.
        delete[] paths;
    }
    return kModelOk;
}

int ModelEntity::ModelTransform(const Matrix44& matrix) {
    EntityImpl* entity = Entity();
    // A filer comes back only when a partial record is to be made. The matrix is filed in place of
    // the whole body, which is enough because ModelPartialUndo can apply its inverse.
    if (UndoSnapshotFiler* filer = DbObjectBeginPartialRecord(entity, kUndoKindSetter)) {
        const ApiObject* object = entity->PublicObject();
        const ClassDescriptor* d = object ? object->ClassDesc() : nullptr;
        // The layout is the class token, the property number, the origin and three axes.
        // ModelPartialUndo starts at the property number, so the token has to be read before it is
        // called.
        filer->WriteInt32(static_cast<std::int32_t>(ModelEntityKindOfDesc(d) ? ClassTokenOf(d) : 0));
        filer->WriteInt16(kModelUndoTransform);
        Point3 origin;
        Vector3 x, y, z;
        Matrix44GetAxes(&matrix, &origin, &x, &y, &z);
        filer->WritePoint3(origin);
        filer->WritePoint3(Point3(x.x, x.y, x.z));
        filer->WritePoint3(Point3(y.x, y.y, y.z));
        filer->WritePoint3(Point3(z.x, z.y, z.z));
        if (filer->Status() != kStatusOk) ModelFatal(kLineReplay, filer->Status());
    }
    // The display cache is kept because KernelTransformCache moves it along with the body below.
    BodyChanged(0);
    ModelEntityState* s = State();
    if (s->kernelBody) {
        // A refused matrix returns before the cache and the entity's own data are moved, so these
        // two stay as they were.
        if (const int status = KernelApplyMatrix(s->kernelBody, matrix); status != kModelOk) return status;
    }
    KernelTransformCache(&s->bodyCache, matrix, DragActive());
    EntityTransform(matrix);
    return kModelOk;
}

int ModelEntity::ModelExplode(LinkedList* out) {
    ModelCheckOpen();
    ModelEntityState* s = State();
    if (!s->kernelBody) return kModelNothingToExplode;
    const ClassDescriptor* d = PublicDescOf(Entity());
    KernelBody* source = s->kernelBody;
    KernelBody* converted = nullptr;
    // Splines, and implementations without a public object, are decomposed from a temporary
    // converted body. The other classes use their own body directly.
    if (!d || d == BodyClass36Desc()) {
        converted = KernelSplineCopy(KernelBodyEntity(s->kernelBody), 0);
        if (!converted) return kModelNothingToExplode;
        source = converted;
    }
    PtrArray pieces;
    const int status = BodyDecompose(source, &pieces);
    // Frees only the temporary body; without a conversion this is null. The pieces are used after
    // this point, so they must not depend on it.
    DeleteBody(converted);
    if (status != kModelOk) return kModelFailed;
    const int count = PtrArrayCount(&pieces);
    if (count == 0) return kModelNothingToExplode;
    for (int i = 0; i < count; ++i) {
        auto* piece = static_cast<KernelEntity*>(pieces.items[i]);
        // Tags are taken off before the entity is made, so that it does not start with those of
        // the exploded body.
        SubentityTagsRemove(piece);
        // A piece that cannot become an entity is left out, and the call still answers kModelOk.
        if (ApiEntity* made = KernelEntityToApi(piece, 1, 0, nullptr)) out->Append(made);
    }
    return kModelOk;
}

int ModelEntity::ModelDraw(void* context) {
    ModelCheckOpen();
    ModelEntityState* s = State();
    // Without a body there is normally nothing to draw. During a drag the entity may be a copy
    // that ModelCopyFrom left without one, and its cache is drawn instead.
    if (!s->kernelBody && !DragActive()) return 1;
    BodyDrawCached(s->kernelBody, context, EntityGetColorIndex(Entity()) & 0xFFFF, &s->bodyCache,
                   &s->entityLists);
    return 0;
}

int ModelEntity::ModelDrawViewDependent(void* context) {
    ModelCheckOpen();
    ModelEntityState* s = State();
    // Silhouettes depend on the view, so they are drawn in this per-viewport pass, and only while
    // the setting is on.
    if (ModelSilhouetteSetting())
        return BodyDrawSilhouettes(s->kernelBody, context, EntityGetColorIndex(Entity()) & 0xFFFF,
                                   &s->bodyCache);
    return 0;
}

// ---- Snaps at edge markers ----------------------------------------------------------------------------

namespace {

// Modes outside this list, such as 4, 6 or 7, make ModelSnapPoints return kModelOk without adding
// points.
int SnapModeHandled(int mode) {
    switch (mode) {
        case kSnapEnd:
        case kSnapMid:
        case kSnapCentre:
        case kSnapQuadrant:
        case kSnapPerpendicular:
        case kSnapTangent:
        case kSnapNearest:
            return 1;
        default:
            return 0;
    }
}

// The nearest-mode point of a straight edge a-b for a pick seen along the view direction.
Point3 StraightNearest(KernelEntity* edge, const Point3& a, const Point3& b, const Point3& pick,
                       const Vector3& view) {
    const Vector3 ab = b - a;
    const double length = Vector3Length(ab);
    Point3 g = a;
    // An edge that is too short, or that is seen end-on, gives no usable direction for the plane
    // below; the answer stays at the start point a.
    if (!(length < kModelSnapTolerance || DirectionsEqual(ab, view, kModelSnapTolerance))) {
        Vector3 d = ab;
        Vector3Normalize(d);
        Vector3 x;
        ExtrusionXAxis(&x, d);
        const Vector3 y = Vector3Cross(d, x);
        // Both x and y are perpendicular to the edge, so either one defines a plane through it.
        // The one more nearly along the view is taken, which keeps the division below away from
        // zero.
        const Vector3 n = std::fabs(Vector3Dot(x, view)) >= std::fabs(Vector3Dot(y, view)) ? x : y;
        const double denominator = Vector3Dot(view, n);
        Point3 meet = pick;
        if (std::fabs(denominator) > kModelSnapTolerance) {
            // Moves the pick along the view onto the plane that contains the edge. For the edge
            // (0,0,0)-(10,0,0), pick (4,3,5), view (0,0,1) and n = (0,0,1), t is -5 and the
            // meeting point is (4,3,0); the nearest point on the edge is then (4,0,0).
            const double t = Vector3Dot(a - pick, n) / denominator;
            meet = pick + view * t;
        }
        double parameter = 0.0;
        KernelNearestParam(edge, meet, &g, &parameter, 0);
    }
    // Keeps the answer between the two ends. On an edge of length 10, a point 13 from a lies
    // beyond b and becomes b; a point 13 from b lies before a and becomes a.
    if (length < Vector3Length(g - a)) {
        g = b;
    } else if (length < Vector3Length(g - b)) {
        g = a;
    }
    return g;
}

}  // namespace

int ModelEntity::ModelSnapPoints(int mode, int marker, const Point3& pick, const Point3& last,
                                 const Vector3* viewDirection, Point3Array* out) {
    ModelCheckOpen();
    ModelEntityState* s = State();
    if (!s->kernelBody || marker == 0 || !SnapModeHandled(mode)) return kModelOk;
    int count = 0;
    SubentityId* paths = nullptr;
    if (const int status = ModelSubentityPaths(kSubentityEdge, marker, &count, &paths); status != kModelOk)
        return status;
    // A negative marker names a face, so no edge path comes back; that counts as having no snaps,
    // not as an error.
    if (count != 1) {
        SubentityPathsFree(paths);
        return kModelOk;
    }
    KernelEntity* edge = KernelEntityOf(paths[0]);
    SubentityPathsFree(paths);
    if (!edge) return kModelFailed;
    const Vector3 view = viewDirection ? *viewDirection : Vector3(0, 0, 1);
    if (EdgeHasNoCurve(edge)) {
        Point3 p, q;
        // With no curve, one point stands for the edge, so only the first end is added, and only
        // for the end and nearest modes.
        if ((mode == kSnapEnd || mode == kSnapNearest) && KernelEdgeEnds(edge, &p, &q) == kModelOk)
            Point3ArrayAppend(out, p);
        return kModelOk;
    }
    if (CurveIsStraight(edge)) {
        Point3 a, b;
        if (KernelEdgeEnds(edge, &a, &b) != kModelOk) return kModelFailed;
        switch (mode) {
            case kSnapEnd:
                Point3ArrayAppend(out, a);
                Point3ArrayAppend(out, b);
                break;
            case kSnapMid:
                // Ends (0, 0, 0) and (4, 2, 0) give (2, 1, 0).
                Point3ArrayAppend(out, Point3((a.x + b.x) * kModelHalf, (a.y + b.y) * kModelHalf,
                                              (a.z + b.z) * kModelHalf));
                break;
            case kSnapPerpendicular: {
                Point3 q;
                double t = 0.0;
                // The perpendicular is dropped from the last point, not from the pick. If the
                // kernel finds none, nothing is added.
                if (KernelNearestParam(edge, last, &q, &t, 0) == kModelOk) Point3ArrayAppend(out, q);
                break;
            }
            case kSnapNearest:
                Point3ArrayAppend(out, StraightNearest(edge, a, b, pick, view));
                break;
            // Centre, quadrant and tangent have no meaning on a straight edge, so they add
            // nothing.
            default:
                break;
        }
        return kModelOk;
    }
    if (CurveIsEllipse(edge) || CurveIsSpline(edge)) {
        // A temporary curve entity of the edge's kind answers for it.
        ApiObject* temporary = CurveIsEllipse(edge) ? static_cast<ApiObject*>(new ApiEllipse())
                                                    : static_cast<ApiObject*>(new ApiSpline());
        ModelEntity* curve = ModelEntityOf(temporary);
        int status = kModelOk;
        if (curve) {
            KernelBody* wire = KernelCopyCurveAsWire(edge);
            // The temporary entity now owns the wire, and ModelDestroy deletes it together with
            // the implementation. It must not be freed here as well.
            curve->State()->kernelBody = wire;
            // The marker passed is 0, for which ModelSnapPoints adds nothing, so the points must
            // come from the curve class's own override. This also keeps the call from coming back
            // here without end.
            status = curve->Entity()->GetSnapPoints(mode, 0, &pick, &last, &view, 0, out);
        }
        delete temporary;
        return status;
    }
    return kModelOk;
}

}  // namespace drafter
