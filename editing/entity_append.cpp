// Entity commit, append and erase, and the editing-state snapshot.
#include "editing/entity_append.h"

#include <cstdlib>

#include "database/api/api_entity_classes.h"
#include "database/core/api_object.h"
#include "database/tables/block_markers.h"
#include "database/core/database_impl.h"
#include "database/core/db_object_impl.h"
#include "database/entity/entity_complex.h"
#include "database/entity/entity_container.h"
#include "database/entity/entity_impl.h"
#include "database/core/handle_node.h"
#include "database/tables/legacy_table.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/core/open_helpers.h"
#include "database/tables/symbol_table.h"
#include "editing/current_entity.h"
#include "editing/editing_hooks.h"
#include "editing/entity_messages.h"
#include "editing/legacy_ids.h"
#include "editing/packed_codec.h"
#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/status.h"

namespace drafter {

namespace entity_append_detail {

AppendTarget g_targets[3]{};  // current space, block, spare
ObjectId g_pendingBlock = kNullObjectId;
std::uint32_t g_appendCounter = 0;
ObjectId g_insertContainer = kNullObjectId;
ObjectId g_insertAfter = kNullObjectId;
EntityAppendHooks g_hooks{};
int g_eraseLocked = 0;

// Add results the failure routine decides on.
bool AddRefused(int status) {
    return status >= 10 && status <= 12;
}

[[noreturn]] void Fail(int status, int line) {
    FatalReport("%s(%d): %s", __FILE__, line, StatusText(status));
}
void Ok(int status, int line) {
    if (status != kStatusOk) Fail(status, line);
}

EntityTypeCode Code() {
    const EntityTypeCode code = EntityRecord().TypeCode;
    return static_cast<EntityTypeCode>(code < 0 ? -code : code);
}

bool IsSpace(ObjectId id) {
    return id != kNullObjectId && (id == ModelSpaceId() || id == PaperSpaceId());
}

// The new object thrown away: it never reached a database.
void Discard(ApiObject* object) {
    if (object && ObjectImpl(object) && ObjectImpl(object)->Node()) return;
    delete object;
}

// Whether the legacy index names a record of the kind in the current drawing.
bool IndexKnown(int index, int kind) {
    ObjectId id = kNullObjectId;
    return ObjectIdFromIndexSlow(&id, index, kind, CurrentDatabaseWrapper()) == kStatusOk &&
           id != kNullObjectId;
}

// The record's handle, most significant byte first.
Handle64 RecordHandle() {
    return Handle64FromBytes(EntityRecord().Handle);
}
void SetRecordHandle(Handle64 h) {
    std::uint8_t* b = EntityRecord().Handle;
    for (int k = 0; k < 4; ++k) {
        b[k] = static_cast<std::uint8_t>(h.high >> (24 - 8 * k));
        b[4 + k] = static_cast<std::uint8_t>(h.low >> (24 - 8 * k));
    }
}

// Class tests by the implementation's class (a block marker made here has a plain public object).
bool ImplIs(const ApiObject* object, const ClassDescriptor* desc) {
    const DbObjectImpl* impl = ObjectImpl(object);
    return impl && impl->ClassDesc() == desc;
}
bool IsAttribute(const ApiObject* object) {
    return ImplIs(object, EntityAttributeImplClassDesc());
}
bool IsBlockBegin(const ApiObject* object) {
    return ImplIs(object, EntityBlockBeginImplClassDesc());
}
bool IsBlockEnd(const ApiObject* object) {
    return ImplIs(object, EntityBlockEndImplClassDesc());
}
bool IsSeqEnd(const ApiObject* object) {
    return ImplIs(object, EntitySeqEndImplClassDesc());
}
bool IsMarker(const ApiObject* object) {
    return IsBlockBegin(object) || IsBlockEnd(object) || IsSeqEnd(object);
}

// Whether the owner takes the entity into its list: a polyline its vertices and face records, a block
// reference its attributes, a block record anything but sub-entities.
bool OwnerTakes(ApiObject* owner, ApiObject* entity) {
    if (EntityComplexOf(ObjectImpl(owner))) {
        if (ObjectIsPolyline(owner)) return ObjectIsSubEntity(entity) && !IsAttribute(entity);
        return IsAttribute(entity);
    }
    return !ObjectIsSubEntity(entity);
}

// A new object of the class the record's type code asks for (a block marker made here) → 0 or 21.
int CreateForRecord(ApiObject** out) {
    if (Code() == kTypeCodeBlockBegin || Code() == kTypeCodeBlockEnd) {
        *out = BlockMarkerObjectCreate(Code() == kTypeCodeBlockBegin);
        return *out && ObjectImpl(*out) ? kStatusOk : kStatusEntityRefused;
    }
    return EntityCreateForTypeCode(out);
}

// The new-entity routine: a new entity gets its access data (and with it its creation order number) when
// it has none yet; then the installed routine.
void NewEntity(ObjectId id, ApiObject* object) {
    if (EntityImpl* entity = EntityImplOf(ObjectImpl(object)); entity && !entity->AccessData())
        EntityResetAccessData(entity);
    if (g_hooks.newEntity) g_hooks.newEntity(id);
}

// The owner the target adds into: the pending complex entity, else the block record.
ObjectId AddOwner(const AppendTarget* target) {
    return target->PendingComplexId != kNullObjectId ? target->PendingComplexId : target->OwnerId;
}

// Adds a new object (in no database) to the target's owner → the object layer's status.
int AppendNewObject(AppendTarget* target, ObjectId* outId, int assignNewHandle, ApiObject* object) {
    *outId = kNullObjectId;
    const ObjectId ownerId = AddOwner(target);
    if (ownerId == kNullObjectId) return kStatusNoOwner;
    ApiObject* owner = nullptr;
    if (const int status = ObjectOpenById(ownerId, &owner, kOpenForWrite, 0, 0); status != kStatusOk)
        return status;
    DbObjectImpl* ownerImpl = ObjectImpl(owner);
    DatabaseImpl* db = ownerImpl->Database() ? DatabaseImplOf(ownerImpl->Database()) : nullptr;
    const bool marker = IsMarker(object);
    EntityContainer* list = ownerImpl->EntityList();
    int status = kStatusOk;
    if (!db) {
        status = kStatusNoDatabase;
    } else if (!marker && !list) {
        status = kStatusNoOwner;
    } else if (!marker && !OwnerTakes(owner, object)) {
        status = kStatusEntityRefused;
    } else {
        for (;;) {
            Handle64 handle = RecordHandle();
            if (assignNewHandle) DatabaseNextHandle(db, &handle);
            HandleNode* node = nullptr;
            status = DatabaseAddObjectWithHandle(db, &node, object, handle);
            if (status == kStatusOk) {
                const ObjectId id = ObjectIdFromNode(node);
                if (assignNewHandle) SetRecordHandle(handle);
                if (marker) {
                    BlockMarkerRegister(owner, object, id);
                } else if (EntityComplexImpl* complex = EntityComplexOf(ownerImpl)) {
                    Ok(complex->AppendSubEntity(id), __LINE__);
                } else {
                    Ok(EntityContainerAppend(list, object), __LINE__);
                }
                *outId = id;
                NewEntity(id, object);
                break;
            }
            if (AddRefused(status) && assignNewHandle) {
                if (AppendFailure(kAppendFailAdd) != 0) break;
                assignNewHandle = 0;
                continue;
            }
            // A handle in use: the next one when handing out new handles; the record's own is refused.
            if (status == kStatusHandleInUse && assignNewHandle) continue;
            break;
        }
    }
    Ok(ObjectClose(owner), __LINE__);
    return status;
}

// A refusal of the block structure or the owner: the object discarded; -1 when the failure routine gives
// up, else 0.
int Refuse(ApiObject* object) {
    const int answer = AppendFailure(kAppendFailStructure);
    Discard(object);
    return answer != 0 ? -1 : 0;
}

// Whether the object's place in the block structure fits the target.
bool StructureFits(const AppendTarget* target, bool blockBegin, bool blockEnd) {
    if ((target->OwnerId == kNullObjectId) != blockBegin) return false;
    if (blockEnd && IsSpace(target->OwnerId)) return false;
    return true;
}

// Adds the object with the pending-complex retry; the status of the add that counts.
int AddWithRetry(AppendTarget* target, ObjectId* id, int assignNewHandle, ApiObject* object,
                 int (*add)(AppendTarget*, ObjectId*, int, ApiObject*)) {
    int status = add(target, id, assignNewHandle, object);
    if (status == kStatusEntityRefused && target->PendingComplexId != kNullObjectId) {
        // The pending complex entity does not take it: close the complex out, then into the block record.
        if (AppendFailure(kAppendFailComplex) != 0) return status;
        target->PendingComplexId = kNullObjectId;
        status = add(target, id, assignNewHandle, object);
        if (status == kStatusEntityRefused) return -status;  // not to be retried as a structure refusal
    }
    return status;
}

// After a successful add: the target's state, the reader, the current object.
void AfterAdd(AppendTarget* target, ObjectId id, ApiObject* object) {
    DrawingMarkModified(1);
    if (IsSeqEnd(object)) {
        target->PendingComplexId = kNullObjectId;
    } else if (ObjectIsSubEntity(object) && target->PendingComplexId != kNullObjectId) {
        // A vertex or attribute went into the pending complex entity, which keeps taking them.
    } else if (EntityComplexOf(ObjectImpl(object)) && EntityRecord().EntitiesFollow) {
        target->PendingComplexId = id;
    } else {
        target->PendingComplexId = kNullObjectId;
        if (IsBlockEnd(object)) target->OwnerId = kNullObjectId;
    }
    if (IsBlockBegin(object)) {
        EntityContainer* blockList = nullptr;
        if (ApiObject* owner = nullptr;
            ObjectLoad(ObjectIdToNode(target->OwnerId), &owner) == kStatusOk && owner)
            blockList = ObjectImpl(owner)->EntityList();
        if (!blockList || blockList->FirstId() == kNullObjectId) {
            IdResolveAndForward(&GlobalEntityReader(), target->OwnerId, 1);
        } else {
            EntityReaderPlace(id);
        }
    } else {
        EntityReaderPlace(id);
    }
    LegacyEntityRecord& record = EntityRecord();
    CurrentEntityState& state = EntityState();
    record.CurrentObject = object;
    state.CurrentEntityId = id;
    state.CurrentEntityIdCopy = id;
    state.HeldEntityId = kNullObjectId;
    if (g_hooks.appended) g_hooks.appended(id, object);
    ++g_appendCounter;
}

// The common tail of both appends: structure check, add with its refusals, the state after it.
int AppendObject(AppendTarget* target, ApiObject* object, int assignNewHandle,
                 int (*add)(AppendTarget*, ObjectId*, int, ApiObject*)) {
    const bool blockBegin = IsBlockBegin(object);
    if (!StructureFits(target, blockBegin, IsBlockEnd(object))) return Refuse(object);
    if (target->OwnerId == kNullObjectId) {
        target->OwnerId = g_pendingBlock;
        g_pendingBlock = kNullObjectId;
    }
    ObjectId id = kNullObjectId;
    const int status = AddWithRetry(target, &id, assignNewHandle, object, add);
    if (status != kStatusOk) {
        if (status == kStatusEntityRefused || status == kStatusNoOwner) return Refuse(object);
        if (status > 0 && !AddRefused(status)) EntityAccessMessage(kEntityMsgAddRefused, StatusText(status));
        if (status < 0) EntityAccessMessage(kEntityMsgRefused, nullptr);
        Discard(object);
        return -1;
    }
    AfterAdd(target, id, object);
    return kStatusOk;
}

// Adds an object that already lives in a database: linked into the owner's list.
int AppendResidentObject(AppendTarget* target, ObjectId* outId, int, ApiObject* object) {
    *outId = kNullObjectId;
    DbObjectImpl* impl = ObjectImpl(object);
    if (!impl->Database()) return kStatusNoDatabase;
    const ObjectId ownerId = AddOwner(target);
    if (ownerId == kNullObjectId) return kStatusNoOwner;
    ApiObject* owner = nullptr;
    if (const int status = ObjectOpenById(ownerId, &owner, kOpenForWrite, 0, 0); status != kStatusOk)
        return status;
    const bool marker = IsMarker(object);
    EntityContainer* list = ObjectImpl(owner)->EntityList();
    int status = kStatusOk;
    if (!marker && !list) {
        status = kStatusNoOwner;
    } else if (!marker && !OwnerTakes(owner, object)) {
        status = kStatusEntityRefused;
    } else {
        const ObjectId id = ObjectIdFromNode(impl->Node());
        if (marker) {
            BlockMarkerRegister(owner, object, id);
        } else if (EntityComplexImpl* complex = EntityComplexOf(ObjectImpl(owner))) {
            Ok(complex->AppendSubEntity(id), __LINE__);
        } else {
            Ok(EntityContainerAppend(list, object), __LINE__);
        }
        *outId = id;
        NewEntity(id, object);
    }
    Ok(ObjectClose(owner), __LINE__);
    return status;
}

int AddNewOrResident(AppendTarget* target, ObjectId* outId, int assignNewHandle, ApiObject* object) {
    if (ObjectImpl(object)->Node()) return AppendResidentObject(target, outId, assignNewHandle, object);
    return AppendNewObject(target, outId, assignNewHandle, object);
}

// Raises the current object's open to write unless it is open for write already (a new object) → whether
// it was raised (and is to be lowered by Lower).
bool Raise() {
    if (DbObjectIsWriteEnabled(ObjectImpl(EntityRecord().CurrentObject))) return false;
    IgnoreResult(CurrentObjectOpenWrite());
    return true;
}
void Lower(bool raised) {
    if (raised) CurrentObjectCloseWrite();
}

// The space the entity lies in: 1 for paper space.
int SpaceOf(ApiObject* object) {
    ObjectId owner = kNullObjectId;
    ObjectImpl(object)->OwnerId(&owner);
    if (owner == kNullObjectId) return PaperSpaceActive() ? 1 : 0;
    return owner == PaperSpaceId() ? 1 : 0;
}

}  // namespace entity_append_detail

using namespace entity_append_detail;

// The table indexes of the record that writing it into an object resolves: a record from outside (a
// program, a damaged drawing) may name records the drawing does not have.
int EntityRecordIndexesKnown() {
    const LegacyEntityRecord& r = EntityRecord();
    if (Code() == kTypeCodeObjectEntity) return 1;
    // Markers (block begin and end, sequence end) may go without a layer, but a layer or linetype they
    // name is looked up like any other entity's.
    const bool marker =
        Code() == kTypeCodeBlockBegin || Code() == kTypeCodeBlockEnd || Code() == kTypeCodeSeqEnd;
    if (r.LayerIndex < 0 ? !marker : !IndexKnown(r.LayerIndex, kLegacyKindLayer)) return 0;
    // The by-block and by-layer linetypes are looked up too: a damaged drawing may lack them.
    if (r.LinetypeIndex >= 0 && !IndexKnown(r.LinetypeIndex, kLegacyKindLinetype)) return 0;
    const bool text =
        Code() == kTypeCodeText || Code() == kTypeCodeAttributeDef || Code() == kTypeCodeAttribute;
    if (text && r.TextStyleIndex >= 0 && !IndexKnown(r.TextStyleIndex, kLegacyKindTextStyle)) return 0;
    if (Code() == kTypeCodeShape && r.ShapeStyleIndex >= 0 &&
        !IndexKnown(r.ShapeStyleIndex, kLegacyKindTextStyle))
        return 0;
    // A reference's block and a dimension's picture block and style (a negative index asks for none).
    const bool dimension = Code() == kTypeCodeDimension;
    if ((dimension || Code() == kTypeCodeBlockRef) && r.BlockIndex >= 0 &&
        !IndexKnown(r.BlockIndex, kLegacyKindBlock))
        return 0;
    if (dimension && r.DimStyleIndex >= 0 && !IndexKnown(r.DimStyleIndex, kLegacyKindDimStyle)) return 0;
    return 1;
}

Handle64 EntityRecordHandle() {
    return RecordHandle();
}

int MarkerTypeCode(const ApiObject* object) {
    if (IsBlockBegin(object)) return kTypeCodeBlockBegin;
    if (IsBlockEnd(object)) return kTypeCodeBlockEnd;
    if (IsSeqEnd(object)) return kTypeCodeSeqEnd;
    return 0;
}

ApiObject* BlockMarkerObjectCreate(int begin) {
    // The public classes of the markers, so that the file records their own class and reads them back.
    if (begin) return new ApiBlockBegin();
    return new ApiBlockEnd();
}

void BlockMarkerRegister(ApiObject* owner, ApiObject* marker, ObjectId markerId) {
    DbObjectImpl* ownerImpl = ObjectImpl(owner);
    if (EntityComplexImpl* complex = EntityComplexOf(ownerImpl)) {
        if (!IsSeqEnd(marker)) return;
        // The owner's write close made a marker while its sub-entities were arriving: the record's own
        // sequence end replaces it, and the one made is erased rather than left behind unowned.
        const ObjectId made = complex->SeqEndField();
        Ok(complex->SetSequenceEnd(marker), __LINE__);
        if (made != kNullObjectId && made != kSeqEndNone && made != markerId) {
            ApiObject* left = nullptr;
            if (ObjectOpen(&left, made, kOpenForWrite, 0) == kStatusOk) {
                // A marker is erased only on the model's behalf (its owner's erase): this is such an erase.
                const int internal = InternalEraseFlag();
                InternalEraseFlagSet(1);
                IgnoreResult(DbObjectErase(left, 1));
                InternalEraseFlagSet(internal);
                Ok(ObjectClose(left), __LINE__);
            }
        }
        return;
    }
    if (owner->ClassDesc() != ApiBlockRecordClassDesc()) return;
    auto* record = static_cast<BlockRecordImpl*>(ownerImpl);
    const ObjectId ownerId = ObjectIdFromNode(ownerImpl->Node());
    if (IsBlockBegin(marker)) {
        BlockBeginSetOwner(static_cast<EntityBlockBeginImpl*>(ObjectImpl(marker)), ownerId);
        record->beginId = markerId;
    } else if (IsBlockEnd(marker)) {
        DbObjectSetOwnerId(ObjectImpl(marker), ownerId);
        record->endId = markerId;
    }
}

int BlockMarkerMake(BlockRecordImpl* record, int which, ApiObject** outMarker) {
    *outMarker = nullptr;
    ApiObject* const owner = record ? record->PublicObject() : nullptr;
    DatabaseImpl* const db = owner && record->Database() ? DatabaseImplOf(record->Database()) : nullptr;
    if (!db) return kStatusNoDatabase;
    ApiObject* marker = BlockMarkerObjectCreate(which == 0 ? 1 : 0);
    if (!marker) return kStatusOutOfMemory;
    Handle64 handle{};
    DatabaseNextHandle(db, &handle);
    HandleNode* node = nullptr;
    if (const int status = DatabaseAddObjectWithHandle(db, &node, marker, handle); status != kStatusOk) {
        delete marker;
        return status;
    }
    BlockMarkerRegister(owner, marker, ObjectIdFromNode(node));
    *outMarker = marker;
    return kStatusOk;
}

// ---- Targets ---------------------------------------------------------------------------------------------

AppendTarget& CurrentSpaceTarget() {
    return g_targets[0];
}
AppendTarget& BlockTarget() {
    return g_targets[1];
}
AppendTarget& SpareTarget() {
    return g_targets[2];
}
ObjectId PendingBlockRecord() {
    return g_pendingBlock;
}
void PendingBlockRecordSet(HandleNode* node) {
    g_pendingBlock = node ? ObjectIdFromNode(node) : kNullObjectId;
}
std::uint32_t AppendCounter() {
    return g_appendCounter;
}
ObjectId InsertContainerId() {
    return g_insertContainer;
}
ObjectId InsertAfterId() {
    return g_insertAfter;
}

EntityAppendHooks EntityAppendHooksSet(const EntityAppendHooks& hooks) {
    const EntityAppendHooks previous = g_hooks;
    g_hooks = hooks;
    return previous;
}

int AppendFailure(int mode) {
    if (mode == kAppendFailComplex) return 0;
    EntityAccessMessage(kEntityMsgRefused, nullptr);
    return 1;
}

// ---- Appending the record --------------------------------------------------------------------------------

int EntityRecordToObject(AppendTarget* target, int assignNewHandle) {
    LegacyEntityRecord& record = EntityRecord();
    CurrentEntityState& state = EntityState();
    record.AuxLast = 0;
    ApiObject* object = nullptr;
    if (Code() == kTypeCodeObjectEntity) {
        if (record.CurrentObject && ObjectImpl(record.CurrentObject)->Node()) CurrentObjectTakeClone();
        object = record.CurrentObject;
        if (!object) return Refuse(nullptr);
        EntityFromRecord(ObjectImpl(object));
        // The appended clone is the database's from here on: the state no longer owns it.
        record.CurrentObject = nullptr;
        if (state.OwnedObject == object) state.OwnedObject = nullptr;
    } else {
        IgnoreResult(CurrentObjectRelease());
        if (!EntityRecordIndexesKnown()) return Refuse(nullptr);
        if (CreateForRecord(&object) != kStatusOk || !object) return Refuse(nullptr);
        EntityFromRecord(ObjectImpl(object));
    }
    const bool blockBegin = IsBlockBegin(object);
    const int status = AppendObject(target, object, assignNewHandle, &AppendNewObject);
    // A block begin keeps its base point and extra text in its block record, which owns it only once it
    // is added: written again now, or they would be lost.
    if (status == kStatusOk && blockBegin) EntityFromRecord(ObjectImpl(object));
    return status;
}

int EntityAppendToSpaceMode(int keepHandle) {
    CurrentSpaceTarget().OwnerId = EntityRecord().PaperSpace ? PaperSpaceId() : ModelSpaceId();
    if (EntityRecordToObject(&CurrentSpaceTarget(), keepHandle ? 0 : 1) != kStatusOk) return -1;
    CurrentEntityWriteBack();
    return kStatusOk;
}
int EntityAppendToSpace() {
    return EntityAppendToSpaceMode(0);
}
int EntityAppendToBlockMode(int keepHandle) {
    return EntityRecordToObject(&BlockTarget(), keepHandle ? 0 : 1);
}
int EntityAppendToBlock() {
    return EntityAppendToBlockMode(0);
}
int EntityAppendToSpare() {
    return EntityRecordToObject(&SpareTarget(), 1);
}
int EntityAppendRegenerated() {
    if (Code() == kTypeCodeDimension) {
        EntityRecord().BlockIndex = -1;
        if (g_hooks.dimensionRegenerate) g_hooks.dimensionRegenerate();
    }
    return EntityAppendToSpace();
}

int ObjectAppendToTarget(AppendTarget* target, ApiObject* object) {
    if (!object || !ObjectImpl(object)) return -1;
    if (AppendObject(target, object, 1, &AddNewOrResident) != kStatusOk) return -1;
    EntityToRecord(ObjectImpl(object));
    return kStatusOk;
}
int ObjectAppendToSpace(ApiObject* object, int toPaper) {
    CurrentSpaceTarget().OwnerId = toPaper ? PaperSpaceId() : ModelSpaceId();
    if (ObjectAppendToTarget(&CurrentSpaceTarget(), object) != kStatusOk) return -1;
    CurrentEntityWriteBack();
    return kStatusOk;
}
int ObjectAppendToBlock(ApiObject* object) {
    return ObjectAppendToTarget(&BlockTarget(), object);
}

// ---- Pending complex entities ----------------------------------------------------------------------------

void PendingComplexFinish() {
    AppendTarget& target = CurrentSpaceTarget();
    if (target.PendingComplexId == kNullObjectId) return;
    IgnoreResult(AppendFailure(kAppendFailComplex));
    const ObjectId complex = target.PendingComplexId;
    target.PendingComplexId = kNullObjectId;
    if (EntityLoadById(complex) != kStatusOk) Fail(kEntityErrorLoad, __LINE__);
    EntityWriteBackAB();
}

void PendingComplexForget(AppendTarget* target, ApiObject* object) {
    if (object && ObjectImpl(object) && ObjectImpl(object)->Node() &&
        target->PendingComplexId == ObjectIdFromNode(ObjectImpl(object)->Node()))
        target->PendingComplexId = kNullObjectId;
}

// ---- Inserting a sub-entity ------------------------------------------------------------------------------

ObjectId SubEntityInsertPoint() {
    ApiObject* current = EntityRecord().CurrentObject;
    const ObjectId id = EntityState().CurrentEntityId;
    if (current && ObjectIsPolyline(current)) {
        g_insertContainer = id;
        g_insertAfter = kNullObjectId;
    } else {
        ObjectId owner = kNullObjectId;
        if (current) ObjectImpl(current)->OwnerId(&owner);
        g_insertContainer = owner;
        g_insertAfter = id;
    }
    return id;
}

int SubEntityInsert() {
    IgnoreResult(CurrentObjectRelease());
    if (!EntityRecordIndexesKnown()) return Refuse(nullptr);
    ApiObject* object = nullptr;
    if (CreateForRecord(&object) != kStatusOk || !object) return Refuse(nullptr);
    EntityFromRecord(ObjectImpl(object));
    ApiObject* container = nullptr;
    Ok(OpenObjectOfKind(&container, g_insertContainer, kOpenForWrite, 0), __LINE__);
    EntityContainer* list = ObjectImpl(container)->EntityList();
    if (!list || !OwnerTakes(container, object)) {
        Ok(ObjectClose(container), __LINE__);
        return Refuse(object);
    }
    ApiObject* after = nullptr;
    if (g_insertAfter != kNullObjectId) {
        Ok(ObjectLoad(ObjectIdToNode(g_insertAfter), &after), __LINE__);
    }
    ObjectId id = kNullObjectId;
    Ok(EntityContainerAddWithHandle(list, &id, after, object, nullptr), __LINE__);
    Ok(ObjectClose(container), __LINE__);
    // The inserted part gets its access data as an appended one does: without it the display lists keep
    // no position for it, and what it draws (a fit curve's spans) is never found by a pick.
    NewEntity(id, object);
    g_insertAfter = id;
    EntityRecord().CurrentObject = object;
    EntityState().CurrentEntityId = id;
    EntityState().CurrentEntityIdCopy = id;
    // The record takes the new entity's handle (it still names the entity it was loaded from), so that
    // the write-back below writes to the entity it describes.
    EntityToRecord(ObjectImpl(object));
    if (g_hooks.appended) g_hooks.appended(id, object);
    CurrentEntityWriteBack();
    return kStatusOk;
}

void SubEntityInsertReset() {
    g_insertContainer = kNullObjectId;
}

// ---- Commit of an existing entity
// --------------------------------------------------------------------------

int CurrentObjectCommit() {
    if (!EntityRecord().CurrentObject) return kStatusOk;
    if (!EntityRecordIndexesKnown()) {
        EntityAccessMessage(kEntityMsgRefused, nullptr);
        return -1;
    }
    const bool raised = Raise();
    IgnoreResult(CurrentObjectReclass(&EntityState().AccessRecord));
    ApiObject* object = EntityRecord().CurrentObject;
    EntityFromRecord(ObjectImpl(object));
    const int paper = EntityRecord().PaperSpace ? 1 : 0;
    if (ObjectImpl(object)->Node() && SpaceOf(object) != paper)
        Ok(EntityMoveToSpace(object, paper), __LINE__);
    if (EntityImplOf(ObjectImpl(object)))
        IgnoreResult(ApiEntityGraphicsModified(static_cast<ApiEntity*>(object), 0));
    Lower(raised);
    return kStatusOk;
}

int CurrentEntityCommit() {
    LegacyEntityRecord& record = EntityRecord();
    if (Code() == kTypeCodeDimension) {
        if (record.DimStyleIndex == -1 && g_hooks.dimStyleForSubtype)
            record.DimStyleIndex =
                static_cast<std::int16_t>(g_hooks.dimStyleForSubtype(record.DimensionFlags));
        if (g_hooks.dimOverridesWrite) g_hooks.dimOverridesWrite(record.DimStyleIndex);
        if (CurrentObjectCommit() != kStatusOk) return -1;
        if (g_hooks.dimensionRegenerate) g_hooks.dimensionRegenerate();
    }
    return CurrentObjectCommit();
}

int EntityMoveToSpace(ApiObject* object, int toPaper) {
    DbObjectImpl* impl = ObjectImpl(object);
    const ObjectId id = ObjectIdFromNode(impl->Node());
    EntityContainer* from = EntityOwnerList(id);
    const ObjectId target = toPaper ? PaperSpaceId() : ModelSpaceId();
    ApiObject* space = nullptr;
    if (const int status = ObjectOpenById(target, &space, kOpenForWrite, 0, 0); status != kStatusOk)
        return status;
    EntityContainer* to = ObjectImpl(space)->EntityList();
    int status = to ? kStatusOk : kStatusNoOwner;
    if (to) {
        if (from) EntityContainerRemove(from, id);
        status = EntityContainerAppend(to, object);
    }
    Ok(ObjectClose(space), __LINE__);
    return status;
}

void EntityWriteBack(int release, int notify, int keep) {
    ApiObject* object = EntityRecord().CurrentObject;
    if (!object) return;
    if (!EntityRecordIndexesKnown()) {
        EntityAccessMessage(kEntityMsgRefused, nullptr);
    } else if (ObjectImpl(object)->Node()) {
        const bool raised = Raise();
        EntityFromRecord(ObjectImpl(object));
        if (notify && EntityImplOf(ObjectImpl(object)))
            IgnoreResult(ApiEntityGraphicsModified(static_cast<ApiEntity*>(object), 0));
        Lower(raised);
    } else {
        EntityFromRecord(ObjectImpl(object));
    }
    if (keep) {
        CurrentEntityKeep();
    } else if (release) {
        IgnoreResult(CurrentObjectRelease());
    }
}

static EntityIndexHooks g_indexHooks{};

EntityIndexHooks EntityIndexHooksSet(const EntityIndexHooks& hooks) {
    const EntityIndexHooks previous = g_indexHooks;
    g_indexHooks = hooks;
    return previous;
}

void EntityIndexEraseNotify(ObjectId entity, int erased) {
    if (entity == kNullObjectId) return;
    if (erased && g_indexHooks.remove) g_indexHooks.remove(entity);
    if (!erased && g_indexHooks.update) g_indexHooks.update(entity);
}

void CurrentEntityWriteBack() {
    const ObjectId entity = EntityState().CurrentEntityId;
    if (g_hooks.writeBack) {
        g_hooks.writeBack();
    } else {
        EntityWriteBackAB();
    }
    // The index entry from the entity as written.
    if (g_indexHooks.update && entity != kNullObjectId) g_indexHooks.update(entity);
}

// ---- Erase ---------------------------------------------------------------------------------------------

namespace entity_append_detail {
// Erases (1) or unerases (0) the current object through its open raised to write.
void CurrentEraseAs(int erase) {
    const bool raised = Raise();
    ApiObject* object = EntityRecord().CurrentObject;
    Ok(DbObjectErase(object, erase), __LINE__);
    if (EntityImplOf(ObjectImpl(object)))
        IgnoreResult(ApiEntityGraphicsModified(static_cast<ApiEntity*>(object), 0));
    Lower(raised);
}
}  // namespace entity_append_detail

void CurrentEntityDbErase() {
    if (!EntityRecord().CurrentObject) return;
    CurrentObjectDecode();
    CurrentEraseAs(1);
    EntityState().AccessRecord.flags |= kAccessErased;
    if (g_indexHooks.remove && EntityState().CurrentEntityId != kNullObjectId)
        g_indexHooks.remove(EntityState().CurrentEntityId);
    EntityRecord().TypeCode = static_cast<EntityTypeCode>(-EntityRecord().TypeCode);
    EntityState().ChangedMarker = 1;
    DrawingMarkModified(1);
}

int CurrentEntityDbUnerase() {
    if (!EntityRecord().CurrentObject) return EntityRecord().TypeCode;
    CurrentEraseAs(0);
    EntityState().AccessRecord.flags =
        static_cast<std::uint8_t>(EntityState().AccessRecord.flags & ~kAccessErased);
    if (g_indexHooks.update && EntityState().CurrentEntityId != kNullObjectId)
        g_indexHooks.update(EntityState().CurrentEntityId);
    EntityRecord().TypeCode = static_cast<EntityTypeCode>(-EntityRecord().TypeCode);
    return EntityRecord().TypeCode;
}

void EntityEraseLockSet(int locked) {
    g_eraseLocked = locked;
}

int EntityEraseToggle(ObjectId id) {
    if (g_eraseLocked) return 0;
    ApiObject* object = nullptr;
    if (ObjectOpen(&object, id, kOpenForWrite, 1) != kStatusOk) return 0;
    const bool wasErased = DbObjectIsErased(object) != 0;
    bool refused = false;
    if (EntityImplOf(ObjectImpl(object))) {
        if (object->ClassDesc() == EntityViewportImplClassDesc() && !wasErased &&
            g_hooks.viewportEraseAllowed && !g_hooks.viewportEraseAllowed(object))
            refused = true;
        if (ObjectIsSubEntity(object)) refused = true;
        if (wasErased && g_hooks.drawModeFlags && g_hooks.drawModeFlags() != 0) refused = true;
        if (!EntityInSpace(id)) refused = true;
    } else if (TableRecordImplOf(object)) {
        refused = true;
    }
    bool changed = false;
    if (!refused) changed = DbObjectErase(object, wasErased ? 0 : 1) == kStatusOk;
    Ok(ObjectClose(object), __LINE__);
    if (changed) {
        // The entity index drops an erased entity and takes an unerased one back.
        if (wasErased && g_indexHooks.update) g_indexHooks.update(id);
        if (!wasErased && g_indexHooks.remove) g_indexHooks.remove(id);
    }
    if (changed && EntityImplOf(ObjectImpl(object))) {
        EditStateSnapshot* saved = EditStateCreate();
        if (EntityLoadById(id) == kStatusOk && g_hooks.highlightControl)
            g_hooks.highlightControl(wasErased ? 'U' : 'E');
        EditStateRelease(saved);
    }
    ChangedEntitiesRedraw();
    return changed ? 1 : 0;
}

int EntityIdIsLive(ObjectId id) {
    ApiObject* object = nullptr;
    if (OpenObjectOfKind(&object, id, kOpenForRead, 0) != kStatusOk) {
        ProgramErrorNumber = kNavNotLive;
        return 1;
    }
    Ok(ObjectClose(object), __LINE__);
    return 0;
}

int EntityInSpace(ObjectId id) {
    const EntityContainer* list = EntityOwnerList(id);
    return list && list->SpaceMark() ? 1 : 0;
}

// ---- Snapshots -----------------------------------------------------------------------------------------

void EditStateSave(EditStateSnapshot* snapshot) {
    LegacyEntityRecord& record = EntityRecord();
    CurrentEntityState& state = EntityState();
    snapshot->PackedRecord = EntityRecordPack();
    snapshot->AccessRecordCopy = state.AccessRecord;
    snapshot->ReaderPos = EntityReaderPosition();
    snapshot->EntityId = state.CurrentEntityId;
    snapshot->HeldId = state.HeldEntityId;
    snapshot->Flags = 0;
    snapshot->Object = record.CurrentObject;
    if (!record.CurrentObject) return;
    if (state.OwnedObject) {
        snapshot->Flags = kSnapshotOwned | (state.OwnedCloseFlag ? kSnapshotCloseFlag : 0);
        state.OwnedObject = nullptr;
    }
    record.CurrentObject = nullptr;
    state.CurrentEntityId = kNullObjectId;
    state.HeldEntityId = kNullObjectId;
    record.TypeCode = 0;
}

void EditStateRestore(EditStateSnapshot* snapshot) {
    LegacyEntityRecord& record = EntityRecord();
    CurrentEntityState& state = EntityState();
    IgnoreResult(CurrentObjectRelease());
    EntityReaderSeek(snapshot->ReaderPos);
    state.CurrentEntityId = snapshot->EntityId;
    state.CurrentEntityIdCopy = snapshot->EntityId;
    state.HeldEntityId = snapshot->HeldId;
    EntityRecordUnpack(snapshot->PackedRecord);
    snapshot->PackedRecord = nullptr;
    state.AccessRecord = snapshot->AccessRecordCopy;
    record.CurrentObject = snapshot->Object;
    if (snapshot->Object && (snapshot->Flags & kSnapshotOwned)) {
        state.OwnedObject = snapshot->Object;
        state.OwnedCloseFlag = (snapshot->Flags & kSnapshotCloseFlag) ? 1 : 0;
    }
}

EditStateSnapshot* EditStateCreate() {
    void* memory = MemAllocObject(sizeof(EditStateSnapshot));
    if (!memory) return nullptr;
    auto* snapshot = static_cast<EditStateSnapshot*>(memory);
    EditStateSave(snapshot);
    return snapshot;
}

void EditStateRelease(EditStateSnapshot* snapshot) {
    if (!snapshot) return;
    EditStateRestore(snapshot);
    MemFreeObject(snapshot);
}

void EntityAppendReset() {
    for (AppendTarget& target : g_targets) target = AppendTarget{};
    g_pendingBlock = kNullObjectId;
    g_insertContainer = kNullObjectId;
    g_insertAfter = kNullObjectId;
}

}  // namespace drafter
