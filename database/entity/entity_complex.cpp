// The legacy type-code mapping.
#include "database/entity/entity_complex.h"

#include "database/api/api_curve.h"
#include "database/api/api_entity_classes.h"
#include "database/core/database_impl.h"
#include "database/filing/filer.h"
#include "database/core/handle_node.h"
#include "database/filing/memory_filer.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/core/object_services.h"
#include "database/core/open_helpers.h"
#include "database/core/undo_replay.h"
#include "foundation/fatal.h"
#include "foundation/format.h"
#include "foundation/status.h"

namespace drafter {

namespace entity_complex_detail {
// Chooses and makes entity classes from legacy type codes, and implements the owners of
// sub-entities such as polylines, meshes and block references. A type code leads to a class
// descriptor and then to a new object, which is returned or takes the place of the current object.
// An EntityComplexImpl keeps a container, attached once the owner has a handle node, and the id of
// a sequence end. Undo records replay through PartialUndo, and a write close makes a sequence end
// that is still missing. SubEntityIterator walks the container, whether attached or pending.
LegacyTypeFieldsHook g_legacyTypeFields = nullptr;
}  // namespace entity_complex_detail

// Works from the fields alone and touches no hook or global state. A code without a case gives
// null, which callers must expect.
ClassDescriptor* ClassDescForTypeCodeOf(const LegacyTypeFields& fields) {
    switch (fields.typeCode) {
        case 1:
            return EntityLineImplClassDesc();
        case 2:
            return EntityPointImplClassDesc();
        case 3:
            return EntityCircleImplClassDesc();
        case 4:
            return EntityShapeImplClassDesc();
        case 7:
            return EntityTextImplClassDesc();
        case 8:
            return EntityArcImplClassDesc();
        case 9:
            return EntityQuadImplClassDesc();
        case 11:
            return EntityQuadVariantImplClassDesc();
        case 12:
            return EntityBlockBeginImplClassDesc();
        case 13:
            return EntityBlockEndImplClassDesc();
        case kTypeCodeBlockRef:
            // One positive count is enough: 3 columns and 0 rows already select the array class,
            // and the plain reference needs both counts at 0 or below.
            if (fields.columns > 0 || fields.rows > 0) return EntityBlockRefArrayImplClassDesc();
            return EntityBlockRefImplClassDesc();
        case 15:
            return EntityAttributeDefImplClassDesc();
        case 16:
            return EntityAttributeImplClassDesc();
        case 17:
            return EntitySeqEndImplClassDesc();
        case kTypeCodePolyline:
            // The first matching flag wins, so the order matters when several are set: poly face
            // before mesh, mesh before 3d. A polyline with none of the three is the 2d class.
            if (fields.polylineFlags & kPolylineFlagPolyFace) return EntityPolyFaceMeshImplClassDesc();
            if (fields.polylineFlags & kPolylineFlagMesh) return EntityPolyMeshImplClassDesc();
            if (fields.polylineFlags & kPolylineFlag3d) return EntityPolyline3dImplClassDesc();
            return EntityPolyline2dImplClassDesc();
        case kTypeCodeVertex:
            // The pair has to be tested before its single bits. Both bits mean a vertex of a face
            // mesh, the face-record bit alone a face record, and the mesh bit alone a mesh vertex;
            // with either single test first, the pair would never be recognised.
            if ((fields.vertexFlags & kVertexFlagFaceRecord) && (fields.vertexFlags & kVertexFlagMesh))
                return EntityFaceMeshVertexImplClassDesc();
            if (fields.vertexFlags & kVertexFlagFaceRecord) return EntityPolyFaceRecordImplClassDesc();
            if (fields.vertexFlags & kVertexFlagMesh) return EntityMeshVertexImplClassDesc();
            if (fields.vertexFlags & kVertexFlag3d) return EntityVertex3dImplClassDesc();
            return EntityVertex2dImplClassDesc();
        case 22:
            return EntityFaceImplClassDesc();
        case kTypeCodeDimension:
            // The mask drops whatever other bits share the field. A masked value above 6 gives
            // null, like an unknown type code.
            switch (fields.dimensionKind & kDimensionKindMask) {
                case 0:
                    return EntityDimRotatedImplClassDesc();
                case 1:
                    return EntityDimAlignedImplClassDesc();
                case 2:
                    return EntityDimAngularLinesImplClassDesc();
                case 3:
                    return EntityDimDiameterImplClassDesc();
                case 4:
                    return EntityDimRadiusImplClassDesc();
                case 5:
                    return EntityDimAngularPointsImplClassDesc();
                case 6:
                    return EntityDimOrdinateImplClassDesc();
                default:
                    return nullptr;
            }
        case 24:
            return EntityViewportImplClassDesc();
        default:
            return nullptr;
    }
}

LegacyTypeFieldsHook LegacyTypeFieldsHookSet(LegacyTypeFieldsHook hook) {
    LegacyTypeFieldsHook previous = entity_complex_detail::g_legacyTypeFields;
    entity_complex_detail::g_legacyTypeFields = hook;
    return previous;
}

ClassDescriptor* ClassDescForTypeCode() {
    // Null covers a missing hook, a hook without fields and a type code without a class; callers
    // cannot tell these apart.
    if (!entity_complex_detail::g_legacyTypeFields) return nullptr;
    const LegacyTypeFields* fields = entity_complex_detail::g_legacyTypeFields();
    return fields ? ClassDescForTypeCodeOf(*fields) : nullptr;
}

// ---- Current object and the type-code operations ---------------------------------------------------

namespace entity_complex_detail {
LegacyCurrentObjectHooks g_currentObject;
int g_internalErase = 0;

// The line comes from the caller's __LINE__, so the report names the step that failed and not this
// helper. Since the call does not return, the code after a check may rely on what was checked.
[[noreturn]] void ComplexFail(int status, int line) {
    FatalReport("%s(%d): %s", __FILE__, line, StatusText(status));
}
void CloseOrFail(ApiObject* object, int line) {
    const int status = ObjectClose(object);
    if (status != kStatusOk) ComplexFail(status, line);
}
// The public classes of the type-code table, by their descriptors: their registered constructors make
// the implementation through the factory's maker of the class.
template <typename Cls>
ApiObject* NewPublic() {
    return new Cls();
}
// Pairs a descriptor getter with a plain function that makes the public object. NewPublic gives
// each class such a function, because the address of a constructor cannot be stored in a table.
struct PublicMaker {
    ClassDescriptor* (*desc)();
    ApiObject* (*make)();
};
// The rows hold getters and not descriptors, so the table can be a compile-time constant and each
// descriptor is fetched when a search runs. Block begin and block end have no row: for these two
// classes MakeOfClass yields just what the descriptor's own CreateInstance makes. A class newly
// added to the type-code switch needs a row here unless its descriptor can create instances.
constexpr PublicMaker kPublicMakers[] = {
    {EntityLineImplClassDesc, NewPublic<ApiLine>},
    {EntityPointImplClassDesc, NewPublic<ApiPoint>},
    {EntityCircleImplClassDesc, NewPublic<ApiCircle>},
    {EntityShapeImplClassDesc, NewPublic<ApiShape>},
    {EntityTextImplClassDesc, NewPublic<ApiText>},
    {EntityArcImplClassDesc, NewPublic<ApiArc>},
    {EntityQuadImplClassDesc, NewPublic<ApiQuadrangle>},
    {EntityQuadVariantImplClassDesc, NewPublic<ApiQuadrangleVariant>},
    {EntityBlockRefImplClassDesc, NewPublic<ApiBlockReference>},
    {EntityBlockRefArrayImplClassDesc, NewPublic<ApiBlockRefArray>},
    {EntityAttributeDefImplClassDesc, NewPublic<ApiAttributeDef>},
    {EntityAttributeImplClassDesc, NewPublic<ApiAttribute>},
    {EntitySeqEndImplClassDesc, NewPublic<ApiSequenceEnd>},
    {EntityPolyFaceMeshImplClassDesc, NewPublic<ApiPolyFaceMesh>},
    {EntityPolyMeshImplClassDesc, NewPublic<ApiPolygonMesh>},
    {EntityPolyline3dImplClassDesc, NewPublic<ApiPolyline3d>},
    {EntityPolyline2dImplClassDesc, NewPublic<ApiPolyline2d>},
    {EntityFaceMeshVertexImplClassDesc, NewPublic<ApiPolyFaceMeshVertex>},
    {EntityPolyFaceRecordImplClassDesc, NewPublic<ApiPolyFaceRecord>},
    {EntityMeshVertexImplClassDesc, NewPublic<ApiPolygonMeshVertex>},
    {EntityVertex3dImplClassDesc, NewPublic<ApiVertex3d>},
    {EntityVertex2dImplClassDesc, NewPublic<ApiVertex2d>},
    {EntityFaceImplClassDesc, NewPublic<ApiFace>},
    {EntityDimRotatedImplClassDesc, NewPublic<ApiDimRotated>},
    {EntityDimAlignedImplClassDesc, NewPublic<ApiDimAligned>},
    {EntityDimAngularLinesImplClassDesc, NewPublic<ApiDimAngularLines>},
    {EntityDimDiameterImplClassDesc, NewPublic<ApiDimDiameter>},
    {EntityDimRadiusImplClassDesc, NewPublic<ApiDimRadius>},
    {EntityDimAngularPointsImplClassDesc, NewPublic<ApiDimAngularPoints>},
    {EntityDimOrdinateImplClassDesc, NewPublic<ApiDimOrdinate>},
    {EntityViewportImplClassDesc, NewPublic<ApiViewport>},
};

// A new public object of the class: its descriptor's create operation, else the public class of the
// table; null when neither makes an object with an implementation.
ApiObject* MakeOfClass(ClassDescriptor* desc) {
    if (!desc) return nullptr;
    if (ObjectBase* made = desc->CreateInstance()) return static_cast<ApiObject*>(made);
    for (const PublicMaker& maker : kPublicMakers) {
        // The first row with the descriptor decides. If its object comes without an
        // implementation, it is deleted and the answer is null; later rows are not tried.
        if (maker.desc() != desc) continue;
        ApiObject* object = maker.make();
        if (object && ObjectImpl(object)) return object;
        delete object;
        return nullptr;
    }
    return nullptr;
}
bool IsApiObject(const ObjectBase* object) {
    // An object without a descriptor, or an ApiObject class that is not registered, counts as no
    // ApiObject instead of being dereferenced.
    const ClassDescriptor* desc = object ? object->ClassDesc() : nullptr;
    return desc && ApiObjectClassDesc() && desc->IsKindOf(ApiObjectClassDesc());
}
}  // namespace entity_complex_detail

using namespace entity_complex_detail;

LegacyCurrentObjectHooks LegacyCurrentObjectHooksSet(const LegacyCurrentObjectHooks& hooks) {
    const LegacyCurrentObjectHooks previous = g_currentObject;
    g_currentObject = hooks;
    return previous;
}

ApiObject* LegacyCurrentObject() {
    return g_currentObject.get ? g_currentObject.get() : nullptr;
}

void CommandErrorReport(int code) {
    ConsolePrint("%s\n", StatusText(code));
}

// Ignores its argument and always succeeds, so both callers in this file answer kStatusOk once
// their object is in place.
int ObjectPrepare(DbObjectImpl*) {
    return kStatusOk;
}

int EntityCreateForTypeCode(ApiObject** out) {
    *out = nullptr;
    ClassDescriptor* desc = ClassDescForTypeCode();
    // An unknown type code and a class that cannot be made both answer kStatusEntityRefused, with
    // *out left null. On success the new object belongs to no database yet.
    if (!desc) return kStatusEntityRefused;
    ApiObject* made = MakeOfClass(desc);
    if (!made || !ObjectImpl(made)) {
        delete made;
        return kStatusEntityRefused;
    }
    *out = made;
    return ObjectPrepare(ObjectImpl(made));
}

int CurrentObjectReclass(const void*) {
    ApiObject* current = LegacyCurrentObject();
    if (!current) {
        CommandErrorReport(kStatusNullId);
        return kStatusNullId;
    }
    ClassDescriptor* wanted = ClassDescForTypeCode();
    // No class for the type code, or the class the object already has, leaves the current object
    // as it is and the call still succeeds.
    if (wanted && current->ClassDesc() != wanted) {
        ApiObject* made = nullptr;
        ObjectBase* instance = wanted->CreateInstance();
        if (!instance) instance = MakeOfClass(wanted);
        // A wrong kind of instance is disposed of through ObjectDelete, since it cannot be treated
        // as an ApiObject. No instance at all ends with the same status.
        if (!IsApiObject(instance)) {
            if (instance) ObjectDelete(instance, 0);
            CommandErrorReport(kStatusEntryNotSet);
            return kStatusEntryNotSet;
        }
        made = static_cast<ApiObject*>(instance);
        // The identity moves into the new object (a hand-over answers 36); an object in no database has
        // no identity yet, and the new one takes its entity properties.
        int moved = kStatusIdentityHandedOver;
        // The status begins at its success value, so when neither branch applies, for example with
        // a current object that has no node and is no entity, the replacement goes ahead without
        // anything being carried over.
        if (ObjectImpl(current) && ObjectImpl(current)->Node()) {
            moved = ApiObjectHandOverTo(current, made);
        } else if (EntityImplOf(ObjectImpl(current)) && EntityImplOf(ObjectImpl(made))) {
            if (ApiEntitySetPropertiesFrom(static_cast<ApiEntity*>(made), static_cast<ApiEntity*>(current)) !=
                kStatusOk)
                moved = kStatusFailed;
        }
        if (moved != kStatusIdentityHandedOver) {
            // The old object stays the current one and keeps its place; just the unused
            // replacement is deleted.
            delete made;
            CommandErrorReport(kStatusAlreadyHasId);
            return kStatusAlreadyHasId;
        }
        // The holder of the current object learns of the new one before the old one is deleted, so
        // that it does not keep a pointer to freed memory.
        if (g_currentObject.set) g_currentObject.set(made);
        delete current;
        current = made;
    }
    return ObjectPrepare(ObjectImpl(current));
}

int InternalEraseFlag() {
    return g_internalErase;
}
void InternalEraseFlagSet(int flag) {
    g_internalErase = flag;
}

// ---- Sub-entity owners --------------------------------------------------------------------------------

int ClassIsComplexOwner(const ClassDescriptor* desc) {
    if (!desc) return 0;
    // The comparison is by exact descriptor, so a class derived from one of these six is not
    // accepted. EntityComplexOf bases its cast on this list and PartialUndo uses it to recognise
    // its own records, so every class listed must be built on EntityComplexImpl.
    return desc == EntityPolyline2dImplClassDesc() || desc == EntityPolyline3dImplClassDesc() ||
           desc == EntityPolyFaceMeshImplClassDesc() || desc == EntityPolyMeshImplClassDesc() ||
           desc == EntityBlockRefImplClassDesc() || desc == EntityBlockRefArrayImplClassDesc();
}

EntityComplexImpl* EntityComplexOf(DbObjectImpl* impl) {
    // The static cast below does no check of its own; this test is what makes it valid. Anything
    // that is no entity or no listed owner gives null.
    if (!EntityImplOf(impl) || !ClassIsComplexOwner(impl->ClassDesc())) return nullptr;
    return static_cast<EntityComplexImpl*>(impl);
}

EntityComplexImpl::EntityComplexImpl(ApiObject* publicObject)
    : EntityImpl(publicObject), container_(publicObject) {}

EntityComplexImpl::~EntityComplexImpl() = default;

// The holder has three states: kSeqEndNone refuses, kNullObjectId makes a marker, and any other id
// is opened as it is. A new id is written through holder, so the caller's own field changes during
// the call. Refusals come back as a status, while a failure halfway through making a marker is
// fatal.
int OpenOrMakeSequenceEnd(ApiObject** out, ObjectId* holder, ApiDatabase* database, HandleNode* ownerNode,
                          ClassDescriptor* seqEndClass, int mode) {
    *out = nullptr;
    if (!ownerNode) return kStatusNoHandle;
    HandleNode* resolved = HandleNodeResolve(ownerNode);
    ApiObject* owner = HandleNodeObject(resolved);
    if (!owner) {
        // The owner may not be resident. It is loaded here just to be examined; opening it remains
        // the caller's duty, as the next test demands.
        const int status = ObjectLoad(resolved, &owner);
        if (status != kStatusOk || !owner)
            ComplexFail(status != kStatusOk ? status : kStatusNoObject, __LINE__);
    }
    if (!DbObjectIsOpen(owner)) {
        CommandErrorReport(118);
        return mode == kOpenForWrite ? kStatusOwnerNotOpenForWrite : kStatusOwnerNotOpen;
    }
    // Opening the marker for write needs the owner open for write as well; a read-open owner is
    // enough for a read.
    if (mode == kOpenForWrite && !DbObjectIsWriteOpen(owner)) return kStatusOwnerNotOpenForWrite;
    if (*holder == kSeqEndNone) return kStatusNullArgument;
    if (*holder == kNullObjectId) {
        ApiObject* marker = MakeOfClass(seqEndClass);
        if (!marker || !ObjectImpl(marker)) ComplexFail(kStatusOutOfMemory, __LINE__);
        DatabaseImpl* db = database ? DatabaseImplOf(database) : nullptr;
        if (!db) ComplexFail(kStatusNoDatabase, __LINE__);
        ObjectId id = kNullObjectId;
        int status = db->AddObject(&id, marker);
        if (status != kStatusOk) ComplexFail(status, __LINE__);
        *holder = id;
        auto* markerEntity = static_cast<ApiEntity*>(marker);
        // A plain sequence end takes its entity properties from its owner. A marker of another
        // class starts with the database defaults.
        if (seqEndClass == EntitySeqEndImplClassDesc()) {
            status = ApiEntitySetPropertiesFrom(markerEntity, static_cast<ApiEntity*>(owner));
        } else {
            status = ApiEntitySetDatabaseDefaults(markerEntity, database);
        }
        if (status != kStatusOk) ComplexFail(status, __LINE__);
        DbObjectSetOwnerId(ObjectImpl(marker), ObjectIdFromNode(ownerNode));
        // The new marker is closed first and then opened again below in the mode the caller asked
        // for, so a new marker and an existing one reach the caller by the same path.
        CloseOrFail(marker, __LINE__);
    }
    return OpenObjectOfKind(out, *holder, mode, 1);
}

int EntityComplexImpl::OpenSequenceEnd(ApiObject** out, int mode) {
    // The flag marks the owner for as long as the marker is being opened. There is a single return
    // after it is cleared, so a refused open does not leave it set.
    complexFlags_ = static_cast<std::uint16_t>(complexFlags_ | kComplexOpeningSeqEnd);
    // Comparing the id before and after is how this method learns that the call below made a
    // marker rather than opening an existing one.
    const ObjectId before = seqEndId_;
    const int status =
        OpenOrMakeSequenceEnd(out, &seqEndId_, Database(), Node(), EntitySeqEndImplClassDesc(), mode);
    if (before == kNullObjectId && seqEndId_ != kNullObjectId && seqEndId_ != kSeqEndNone) {
        // A new marker: the id is part of the owner's state.
        if (HandleNode* node = Node()) {
            HandleNode* resolved = HandleNodeResolve(node);
            // The state bits are cleared on the node that HandleNodeResolve answers, not directly
            // on Node().
            resolved->flags = static_cast<std::uint16_t>(resolved->flags & ~kHandleNodeStateMask);
        }
    }
    complexFlags_ = static_cast<std::uint16_t>(complexFlags_ & ~kComplexOpeningSeqEnd);
    return status;
}

ObjectId EntityComplexImpl::SequenceEndId() const {
    DbObjectAssertOpen(this);
    // Callers see null both for a marker not made yet and for an owner that shall have none. Code
    // that must tell the two apart has to read seqEndId_ itself.
    return seqEndId_ == kSeqEndNone ? kNullObjectId : seqEndId_;
}

namespace entity_complex_detail {
void RecordSeqEnd(EntityComplexImpl* owner, ObjectId old) {
    // A null filer means that nothing is to be recorded. The record holds the class token, the
    // 16-bit kind and the old id, in that order. PartialUndo reads the kind and then the id, so a
    // change of this layout must be made in both places.
    if (UndoSnapshotFiler* filer = DbObjectBeginPartialRecord(owner, kUndoKindSetter)) {
        filer->WriteInt32(static_cast<std::int32_t>(ClassTokenOf(owner->ClassDesc())));
        filer->WriteInt16(kComplexUndoSeqEnd);
        filer->WriteSoftPointerId(old);
        if (filer->Status() != kStatusOk) ComplexFail(filer->Status(), __LINE__);
    }
}
}  // namespace entity_complex_detail

int EntityComplexImpl::SetSequenceEnd(ApiObject* marker) {
    // The old id has to be recorded before any assignment below, because it is the value an undo
    // puts back.
    RecordSeqEnd(this, seqEndId_);
    if (!marker) {
        seqEndId_ = kNullObjectId;
        return kStatusOk;
    }
    DbObjectImpl* markerImpl = ObjectImpl(marker);
    if (!markerImpl) ComplexFail(kStatusNoObject, __LINE__);
    const ObjectId ownId = ObjectIdFromNode(Node());
    // The marker is told its owner when it has another one (opened for write for it when needed).
    if (static_cast<ObjectId>(markerImpl->SlotWord(0)) != ownId) {
        ApiObject* opened = nullptr;
        // A marker that is already open for write is used as it is and stays open for whoever
        // opened it; opened remains null, which is how the close below knows to leave it alone.
        if (!markerImpl->IsWriteOpen()) {
            const int status = ObjectOpen(&opened, ObjectIdFromNode(markerImpl->Node()), kOpenForWrite, 1);
            if (status != kStatusOk) ComplexFail(status, __LINE__);
        }
        markerImpl->SetOwnerId(ownId);
        if (opened) CloseOrFail(opened, __LINE__);
    }
    // The marker's access data is renewed when the owner holds some (its legacy view changed).
    if (EntityCompanionGet(this)) {
        if (EntityImpl* markerEntity = EntityImplOf(markerImpl)) EntityResetAccessData(markerEntity);
    }
    seqEndId_ = ObjectIdFromNode(markerImpl->Node());
    return kStatusOk;
}

// This differs from SetSequenceEnd with null. After a null id the next write close makes a new
// marker; after kSeqEndNone it makes none, and OpenSequenceEnd is refused with
// kStatusNullArgument.
int EntityComplexImpl::SetNoSequenceEnd() {
    RecordSeqEnd(this, seqEndId_);
    seqEndId_ = kSeqEndNone;
    return kStatusOk;
}

// The entity is made resident but is not opened here. A null id answers kStatusNullId, and a
// failed load is passed back instead of ending the program.
int EntityComplexImpl::AppendSubEntity(ObjectId id) {
    // The modification is recorded by the list operation (its partial undo record on this owner).
    EntityList();
    HandleNode* node = ObjectIdToNode(id);
    ApiObject* entity = nullptr;
    const int status = node ? ObjectLoad(node, &entity) : kStatusNullId;
    if (status != kStatusOk) return status;
    return EntityContainerAppend(&container_, entity);
}

int EntityComplexImpl::RemoveSubEntity(ObjectId id) {
    // The modification is recorded by the list operation (its partial undo record on this owner).
    EntityList();
    EntityContainerRemove(&container_, id);
    return kStatusOk;
}

// Attaches the container on demand, so the methods that use container_ directly call this first
// for its effect alone. An owner without a node keeps an unattached container whose entities hang
// in the pending chain. The answer is not null, so callers test Attached() and not the pointer.
EntityContainer* EntityComplexImpl::EntityList() {
    if (!container_.Attached() && Node()) {
        const int status = EntityContainerAttach(&container_, Node());
        if (status != kStatusOk) ComplexFail(status, __LINE__);
    }
    return &container_;
}

void EntityComplexImpl::Attach(HandleNode* node) {
    EntityImpl::Attach(node);
    // A null node is passed to the base class alone; the container is left as it was.
    if (!node) return;
    const int status = EntityContainerAttach(&container_, node);
    if (status != kStatusOk) ComplexFail(status, __LINE__);
}

int EntityComplexImpl::Erase(int flag) {
    // Must be read before the base class changes the erased state. It is what the container
    // compares the new flag against, as explained below.
    const int before = Node() ? IsErased() : 0;
    const int status = EntityImpl::Erase(flag);
    if (status != kStatusOk) return status;
    // Without an attached container there is no cascade at all, and the sequence end is not
    // touched either.
    if (!EntityList()->Attached()) return kStatusOk;
    // An erase replayed from undo reaches the node only: the container takes the owner's state before
    // this change, so that the cascade runs exactly when the owner's state changes.
    EntityContainerSyncErased(&container_, before);
    EntityContainerSetErased(&container_, flag, 1);
    if (seqEndId_ != kNullObjectId && seqEndId_ != kSeqEndNone) {
        // The pin keeps the marker resident from the open to the close. It is released only when
        // it was taken here; otherwise the pin of another holder would be dropped.
        const bool ours = !ObjectIsPinned(seqEndId_);
        if (!ObjectPin(seqEndId_)) ComplexFail(kStatusNoObject, __LINE__);
        ApiObject* marker = nullptr;
        int result = ObjectOpen(&marker, seqEndId_, kOpenForWrite, 1);
        if (result != kStatusOk) ComplexFail(result, __LINE__);
        // The marker gets the same flag as the owner, so the two change state together. It must be
        // open for write for this, and a failure in any of these steps is fatal because the owner
        // has already changed.
        result = ObjectImpl(marker)->Erase(flag);
        if (result != kStatusOk) ComplexFail(result, __LINE__);
        CloseOrFail(marker, __LINE__);
        if (ours) ObjectUnpin(seqEndId_);
    }
    return kStatusOk;
}

int EntityComplexImpl::PartialUndo(UndoSnapshotFiler* filer, const ClassDescriptor* descriptor) {
    // Records of other classes in the hierarchy go to the base class with nothing read from the
    // filer, so it finds its data from the start.
    if (!ClassIsComplexOwner(descriptor)) return EntityImpl::PartialUndo(filer, descriptor);
    EntityList();
    std::int16_t type = 0;
    if (filer->ReadInt16(&type) != kStatusOk) ComplexFail(filer->Status(), __LINE__);
    // The kind names what the replay does, not what was done before: kComplexUndoInsert puts an
    // entity back into the list and kComplexUndoRemove takes one out.
    switch (type) {
        case kComplexUndoInsert: {
            ObjectId position = kNullObjectId;
            ObjectId id = kNullObjectId;
            // The position comes first and then the entity. Both are read before the status is
            // looked at, so one test covers the two.
            filer->ReadSoftPointerId(&position);
            filer->ReadSoftPointerId(&id);
            if (filer->Status() != kStatusOk) ComplexFail(filer->Status(), __LINE__);
            // The entity is pinned so that it stays resident while it is inserted, and a pin that
            // existed before is left in place.
            const bool ours = !ObjectIsPinned(id);
            ApiObject* entity = ObjectPin(id);
            if (!entity || !EntityImplOf(ObjectImpl(entity))) ComplexFail(kStatusNotAnEntity, __LINE__);
            const int status = EntityContainerInsertAfter(&container_, position, entity);
            if (ours) ObjectUnpin(id);
            if (status != kStatusOk) ComplexFail(status, __LINE__);
            return kStatusOk;
        }
        case kComplexUndoSeqEnd: {
            ObjectId id = kNullObjectId;
            if (filer->ReadSoftPointerId(&id) != kStatusOk) ComplexFail(filer->Status(), __LINE__);
            if (id == kNullObjectId || id == kSeqEndNone) {
                // The two special values must stay distinct: a null id allows a marker to be made
                // later, while kSeqEndNone forbids it. Both go through the public setters, which
                // call RecordSeqEnd again, so the replay itself can be recorded.
                const int status = id == kSeqEndNone ? SetNoSequenceEnd() : SetSequenceEnd(nullptr);
                if (status != kStatusOk) ComplexFail(status, __LINE__);
                return kStatusOk;
            }
            const bool ours = !ObjectIsPinned(id);
            ApiObject* marker = ObjectPin(id);
            if (!marker) ComplexFail(kStatusNoObject, __LINE__);
            // The marker's owner is already this entity: its owner is set only when it differs.
            const int status = SetSequenceEnd(marker);
            if (ours) ObjectUnpin(id);
            if (status != kStatusOk) ComplexFail(status, __LINE__);
            return kStatusOk;
        }
        case kComplexUndoRemove: {
            ObjectId id = kNullObjectId;
            if (filer->ReadSoftPointerId(&id) != kStatusOk) ComplexFail(filer->Status(), __LINE__);
            // Goes through the same method as a normal removal, so the container is treated alike
            // in both cases.
            const int status = RemoveSubEntity(id);
            if (status != kStatusOk) ComplexFail(status, __LINE__);
            return kStatusOk;
        }
        case kComplexUndoClear:
            EntityContainerClear(&container_);
            return kStatusOk;
        default:
            return kStatusOk;
    }
}

void EntityComplexImpl::AfterClose() {
    // Only the write close of an object of a database: not an undo close, not a new object in no database.
    if (Node() && OpenMode() == kOpenModeWrite) {
        EntityList();
        // Only the null id leads to a new marker; kSeqEndNone passes this test by. A polyline
        // closed for the first time therefore gets its sequence end here and not when it is
        // constructed.
        if (seqEndId_ == kNullObjectId) {
            ApiObject* marker = nullptr;
            // OpenOrMakeSequenceEnd refuses a write open unless the owner is open for write, so
            // this has to run while the owner still counts as open, before the base class does its
            // part.
            const int status = OpenSequenceEnd(&marker, kOpenForWrite);
            if (status != kStatusOk) ComplexFail(status, __LINE__);
            CloseOrFail(marker, __LINE__);
        }
        if ((Flags() & kDbFlagEraseChanged) && container_.Attached()) {
            EntityReader reader;
            EntityReaderStart(&reader, &container_);
            for (ObjectId id = EntityReaderStep(&reader, &container_, 0, 0); id != kNullObjectId;
                 id = EntityReaderStep(&reader, &container_, 0, 0)) {
                ApiObject* sub = nullptr;
                // Nothing is read from the sub-entity. The open and the close are done for their
                // own effect after the owner's erased state has changed, and a failure of either
                // is fatal.
                const int status = ObjectOpen(&sub, id, kOpenForRead, 1);
                if (status != kStatusOk) ComplexFail(status, __LINE__);
                CloseOrFail(sub, __LINE__);
            }
            if (seqEndId_ != kNullObjectId && seqEndId_ != kSeqEndNone) {
                ApiObject* marker = nullptr;
                if (ObjectOpen(&marker, seqEndId_, kOpenForRead, 1) != kStatusOk) {
                    // The marker is lost: the entity after-close still runs; the caller cannot be told.
                    CommandErrorReport(kStatusOpenFailed);
                } else {
                    CloseOrFail(marker, __LINE__);
                }
            }
        }
    }
    // Runs in every case, also when the block above was skipped, and comes last because the work
    // above depends on the owner's open mode and flags.
    EntityImpl::AfterClose();
}

EntityAccessData* EntityComplexImpl::ResetAccessData() {
    // The owner's own record is renewed first and is the one returned; the records of the
    // sub-entities are renewed as a side effect.
    EntityAccessData* own = EntityImpl::ResetAccessData();
    EntityContainer* list = EntityList();
    if (!list->Attached()) {
        // Entities of an owner without a node are reached through their LocalNext links, since the
        // reader works on an attached container only. They are already in memory and need no pin.
        for (ApiObject* sub = list->PendingHead(); sub; sub = EntityImplOf(ObjectImpl(sub))->LocalNext())
            EntityResetAccessData(EntityImplOf(ObjectImpl(sub)));
        return own;
    }
    EntityReader reader;
    EntityReaderStart(&reader, list);
    for (ObjectId id = EntityReaderStep(&reader, list, 0, 0); id != kNullObjectId;
         id = EntityReaderStep(&reader, list, 0, 0)) {
        // Each sub-entity is pinned just for its own renewal, so a long polyline does not hold all
        // its vertices resident at once. One that was pinned before stays pinned.
        const bool ours = !ObjectIsPinned(id);
        ApiObject* sub = ObjectPin(id);
        if (!sub) ComplexFail(kStatusNoObject, __LINE__);
        if (EntityImpl* entity = EntityImplOf(ObjectImpl(sub))) EntityResetAccessData(entity);
        if (ours) ObjectUnpin(id);
    }
    return own;
}

int EntityComplexImpl::ReadBinary(FilerBase* filer) {
    int status = EntityImpl::ReadBinary(filer);
    if (status != kStatusOk) return status;
    ObjectId id = kNullObjectId;
    // The full-state kind stores the id relative to the owner's own id, the other kinds as a hard
    // owner id. WriteBinary makes the same choice; the two must agree or the data cannot be read
    // back.
    if (filer->Kind() == kFilerKindFullState) {
        filer->ReadRelativeId(&id, ObjectIdFromNode(Node()));
    } else {
        filer->ReadHardOwnerId(&id);
    }
    // The member is set only after a successful read, so a failed read leaves the earlier id in
    // place.
    if (filer->Status() == kStatusOk) seqEndId_ = id;
    return filer->Status();
}

int EntityComplexImpl::WriteBinary(FilerBase* filer) {
    int status = EntityImpl::WriteBinary(filer);
    if (status != kStatusOk) return status;
    // kSeqEndNone exists in memory only and is written as a null id, so ReadBinary does not bring
    // it back.
    const ObjectId id = seqEndId_ == kSeqEndNone ? kNullObjectId : seqEndId_;
    if (filer->Kind() == kFilerKindFullState) {
        filer->WriteRelativeId(id, ObjectIdFromNode(Node()));
    } else {
        filer->WriteHardOwnerId(id);
    }
    return filer->Status();
}

int EntityComplexImpl::FlagBit9() const {
    // Flags may be looked at only while the object is open, which this assertion enforces.
    DbObjectAssertOpen(this);
    return (Flags() & 0x0200) != 0;
}
int EntityComplexImpl::FlagBit8() const {
    DbObjectAssertOpen(this);
    return (Flags() & 0x0100) != 0;
}
void EntityComplexImpl::RecordModifyMarked() {
    // The undo record is made before the flag is set, so it is taken from the state before the
    // modification.
    RecordModify(1, kUndoKindSetter);
    SetFlags(Flags() | kDbFlagModified);
}

// ---- SubEntityIterator --------------------------------------------------------------------------------

SubEntityIterator::SubEntityIterator(ApiObject* owner) : owner_(owner) {
    EntityReaderInit(&reader_);
    EntityContainer* container = Container();
    if (!container) return;
    if (container->Attached()) {
        // The start leaves the reader in front of the first entity, so one step is needed to make
        // that entity the current one. A new iterator can therefore be asked for its current
        // object at once, without a call to NextId.
        EntityReaderStart(&reader_, container);
        EntityReaderStep(&reader_, container, 0, 0);
    } else {
        pending_ = container->PendingHead();
    }
}

ClassDescriptor* SubEntityIterator::ClassDesc() const {
    return SubEntityIteratorClassDesc();
}

EntityContainer* SubEntityIterator::Container() const {
    // The container is looked up from the owner on each call and not kept, and a null owner or one
    // without an implementation gives null. The owner must outlive the iterator.
    DbObjectImpl* impl = owner_ ? ObjectImpl(owner_) : nullptr;
    return impl ? impl->EntityList() : nullptr;
}

int SubEntityIterator::Done() {
    EntityContainer* container = Container();
    // No container counts as finished, so a loop over an owner without sub-entities ends at once.
    if (!container) return 1;
    return container->Attached() ? EntityReaderAtEnd(&reader_) : pending_ == nullptr;
}

// Moves forward and answers the id then current, or null at the end. In a pending list the
// position moves too but the id stays null, so a null id does not by itself mean the end there;
// Done answers that. The last parameter is not used.
ObjectId* SubEntityIterator::NextId(ObjectId* outId, int flagA, int) {
    EntityContainer* container = Container();
    *outId = kNullObjectId;
    if (!container) return outId;
    if (container->Attached()) {
        if (!EntityReaderAtEnd(&reader_)) *outId = EntityReaderStep(&reader_, container, 0, flagA);
    } else if (pending_) {
        pending_ = EntityImplOf(ObjectImpl(pending_))->LocalNext();
    }
    return outId;
}

// The id from NextId is dropped on purpose: asking for the current object afterwards works for
// attached and pending lists alike.
ApiObject* SubEntityIterator::NextObject(int flag) {
    ObjectId id = kNullObjectId;
    NextId(&id, flag, 0);
    return CurrentObject();
}

ApiObject* SubEntityIterator::CurrentObject() {
    EntityContainer* container = Container();
    if (!container) return nullptr;
    if (!container->Attached()) return pending_;
    const ObjectId id = EntityReaderCurrent(&reader_);
    HandleNode* node = id != kNullObjectId ? ObjectIdToNode(id) : nullptr;
    // The object is neither loaded nor opened here, so the answer can be null for a valid current
    // id whose object is not in memory. OpenCurrent is the way to reach such an entity.
    return node ? HandleNodeObject(HandleNodeResolve(node)) : nullptr;
}

// Answers from the reader alone; the position in a pending list is kept in pending_ and does not
// show here.
ObjectId* SubEntityIterator::CurrentId(ObjectId* outId) {
    *outId = EntityReaderCurrent(&reader_);
    return outId;
}

// Moves the reader of an attached container. The position in a pending list is not changed by it.
void SubEntityIterator::Seek(ObjectId id) {
    EntityReaderSet(&reader_, id);
}

int SubEntityIterator::OpenCurrent(ApiObject** out, int mode, int openErased) {
    *out = nullptr;
    const ObjectId id = EntityReaderCurrent(&reader_);
    // Past the end there is no current id, so the caller gets kStatusNullId and a null object. Any
    // other status is that of the open, and after a success the caller has to close the object.
    if (id == kNullObjectId) return kStatusNullId;
    const int status = ObjectOpenEntity(id, out, mode, openErased, 0);
    return status;
}

ApiDbObjectHolder* SubEntityIteratorCreate(ApiObject* owner) {
    DbObjectImpl* impl = owner ? ObjectImpl(owner) : nullptr;
    // An owner without an implementation or without a sub-entity list gives null, so callers must
    // test the answer before using it. An empty list still gives an iterator, one that is done
    // from the start.
    if (!impl || !impl->EntityList()) return nullptr;
    auto* holder = new ApiDbObjectHolder();
    if (!holder) return nullptr;
    auto* iterator = new SubEntityIterator(owner);
    if (!iterator) {
        delete holder;
        return nullptr;
    }
    holder->SetOwned(iterator);
    return holder;
}

}  // namespace drafter
