/*
 * Keeps the one flat record and its state in step with the object they stand for. Reading goes
 * from object to record through FillRecordFrom, writing back through RecordToObjectIn, and
 * CurrentObjectOpenWrite and CurrentObjectCloseWrite bracket a change of the open object. The
 * state's OwnedObject decides how a held object ends: an owned one is deleted, an opened one is
 * closed. The small functions in the detail namespace are handed to the object layer as hooks, so
 * lower layers reach the same globals without calling this code by name.
 */
#include "editing/current_entity.h"

#include <cstdlib>

#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/db_object_impl.h"
#include "database/core/undo_replay.h"
#include "editing/editing_hooks.h"
#include "editing/entity_append.h"
#include "editing/entity_bridge.h"
#include "editing/entity_reader.h"
#include "editing/ext_data_list.h"
#include "entities/ext_data_filing.h"
#include "editing/legacy_tables.h"
#include "entities/entity_group.h"
#include "entities/geometry_helpers.h"
#include "entities/ext_data.h"
#include "foundation/fatal.h"
#include "foundation/status.h"

namespace drafter {

namespace current_entity_detail {

LegacyEntityRecord g_record{};
CurrentEntityState g_state{};

[[noreturn]] void EntityFatal(int line, int status) {
    FatalReport("%s(%d): %s", "current_entity.cpp", line, StatusText(status));
}

// The record-fill of an object through its class's pair (entity_bridge.h).
void FillRecordFrom(ApiObject* object) {
    // An object without an implementation leaves the record exactly as it was; earlier field
    // values are not cleared.
    if (DbObjectImpl* impl = ObjectImpl(object)) EntityToRecord(impl);
}

// The end of a write through the record: the root class has nothing to finish.
int ObjectEndWrite(DbObjectImpl*) {
    return kStatusOk;
}

// ---- Hooks of the object layer ----------------------------------------------------------------------

LegacyRecordBridge g_bridge{};
// The bridge holds pointers into the global record, not copies, so whatever the object layer
// writes through it lands directly in the type, handle and extended-data fields.
LegacyRecordBridge* BridgeRecord() {
    g_bridge.type = &g_record.TypeCode;
    g_bridge.handle = g_record.Handle;
    g_bridge.extData = &g_record.ExtData;
    return &g_bridge;
}

// An erased entity's code is negated; its absolute value picks the class.
LegacyTypeFields g_typeFields{};
// Refreshes one static snapshot per call, so the pointer shows the record as of the latest call
// and later record changes need another. An erased polyline with code -19 is reported as 19.
const LegacyTypeFields* TypeFields() {
    g_typeFields.typeCode = static_cast<std::int16_t>(std::abs(g_record.TypeCode));
    g_typeFields.polylineFlags = static_cast<std::uint16_t>(g_record.PolylineFlags);
    g_typeFields.vertexFlags = static_cast<std::uint16_t>(g_record.VertexFlags);
    g_typeFields.dimensionKind = static_cast<std::uint16_t>(g_record.DimensionFlags);
    g_typeFields.columns = g_record.Columns;
    g_typeFields.rows = g_record.Rows;
    return &g_typeFields;
}

ApiObject* CurrentObjectGet() {
    return g_record.CurrentObject;
}
// A replacement of the current object keeps its ownership: an owned object's successor is owned.
void CurrentObjectPut(ApiObject* object) {
    // The comparison needs the old current object, so it must come before the next line overwrites
    // it. Otherwise OwnedObject would keep pointing at the replaced object.
    if (g_state.OwnedObject && g_state.OwnedObject == g_record.CurrentObject) g_state.OwnedObject = object;
    g_record.CurrentObject = object;
}

void GroupRelease() {
    IgnoreResult(CurrentObjectRelease());
}

// Entity access goes first, because it may still hold an object of the drawing that the legacy
// layer is about to forget.
int ForgetCurrentDrawing() {
    EntityAccessShutdown();
    LegacyDatabaseForget();
    return kStatusOk;
}

// The current object's graphics-modified notice (0 without a current entity).
int NotifyCurrentObject() {
    // The cast to ApiEntity is valid only once EntityImplOf has confirmed that the object is an
    // entity; other objects give 0 as well.
    ApiObject* object = g_record.CurrentObject;
    if (!object || !ObjectImpl(object) || !EntityImplOf(ObjectImpl(object))) return 0;
    return ApiEntityGraphicsModified(static_cast<ApiEntity*>(object), 0);
}

}  // namespace current_entity_detail

using namespace current_entity_detail;

LegacyEntityRecord& EntityRecord() {
    return g_record;
}
CurrentEntityState& EntityState() {
    return g_state;
}

// ---- The current object ----------------------------------------------------------------------------------

int CurrentObjectRelease() {
    ApiObject* object = g_record.CurrentObject;
    if (!object) return kStatusOk;
    // Ownership is tested before the open state, so an owned object is never closed here, only
    // deleted.
    if (g_state.OwnedObject) {
        delete object;
        g_state.OwnedObject = nullptr;
    } else if (DbObjectIsOpen(object)) {
        if (const int status = ObjectClose(object); status != kStatusOk) EntityFatal(__LINE__, status);
    }
    g_record.CurrentObject = nullptr;
    g_state.CurrentEntityId = kNullObjectId;
    return kStatusOk;
}

// The release comes first and deletes an owned predecessor, so the object passed in must not be
// the one already owned.
void CurrentObjectSet(ApiObject* object, int closeFlag) {
    IgnoreResult(CurrentObjectRelease());
    FillRecordFrom(object);
    g_record.CurrentObject = object;
    g_state.OwnedObject = object;
    g_state.OwnedCloseFlag = closeFlag;
}

void CurrentObjectDrop() {
    // Unlike CurrentObjectRelease, this honours the close flag: with flag 0 the object is only
    // forgotten and stays with whoever else holds it.
    if (g_state.OwnedCloseFlag && g_state.OwnedObject) delete g_state.OwnedObject;
    g_state.OwnedObject = nullptr;
    g_record.CurrentObject = nullptr;
    g_state.HeldEntityId = kNullObjectId;
}

void CurrentObjectTakeClone() {
    ApiObject* object = g_record.CurrentObject;
    DbObjectImpl* impl = object ? ObjectImpl(object) : nullptr;
    // Cloning must precede the release, which deletes or closes the source. A failed clone returns
    // before anything has changed, so the original stays current.
    ApiObject* clone = impl ? DbObjectClone(impl) : nullptr;
    if (!clone) return;
    IgnoreResult(CurrentObjectRelease());
    g_record.CurrentObject = clone;
    g_state.OwnedObject = clone;
    g_state.OwnedCloseFlag = 1;
}

void CurrentEntityKeep() {
    // The id is saved before the switch because both the clone and the release path clear
    // CurrentEntityId.
    g_state.HeldEntityId = g_state.CurrentEntityId;
    const int code = std::abs(g_record.TypeCode);
    if (code == kTypeCodeObjectEntity) {
        CurrentObjectTakeClone();
    } else if (code != kTypeCodeSeqEnd) {
        IgnoreResult(CurrentObjectRelease());
    }
}

ObjectId CurrentEntityId() {
    return g_state.CurrentEntityId;
}

ObjectId HeldEntityId() {
    return g_state.HeldEntityId;
}

void CurrentObjectDecode() {
    if (g_record.CurrentObject) FillRecordFrom(g_record.CurrentObject);
}

DbObjectImpl* CurrentObjectOpenWrite() {
    ApiObject* object = g_record.CurrentObject;
    DbObjectImpl* impl = object ? ObjectImpl(object) : nullptr;
    if (!impl) EntityFatal(__LINE__, kStatusNullId);
    // The flag is up only for the duration of the upgrade call and is taken down before the status
    // is judged.
    impl->SetFlags(impl->Flags() | kDbFlagUpgrading);
    const int status = DbObjectUpgradeOpen(object);
    impl->SetFlags(impl->Flags() & ~kDbFlagUpgrading);
    if (status != kStatusOk) EntityFatal(__LINE__, status);
    return impl;
}

void CurrentObjectCloseWrite() {
    ApiObject* object = g_record.CurrentObject;
    DbObjectImpl* impl = object ? ObjectImpl(object) : nullptr;
    if (!impl) EntityFatal(__LINE__, kStatusNullId);
    // The implementation finishes its write while the object is still open for write; only then is
    // the open lowered.
    if (const int status = ObjectEndWrite(impl); status != kStatusOk) EntityFatal(__LINE__, status);
    if (const int status = DbObjectDowngradeOpen(object); status != kStatusOk) EntityFatal(__LINE__, status);
}

void CurrentObjectReplace(ApiObject* object) {
    CurrentObjectOpenWrite();
    ApiObject* old = g_record.CurrentObject;
    const int moved = ApiObjectHandOverTo(old, object);
    // Success here is kStatusIdentityHandedOver, not kStatusOk; any other status, kStatusOk
    // included, is fatal.
    if (moved != kStatusIdentityHandedOver) EntityFatal(__LINE__, moved);
    // Must run before the delete: it moves both the record and, for an owned object, OwnedObject
    // to the successor, so neither is left pointing at freed memory.
    CurrentObjectPut(object);
    delete old;
    if (const int status = DbObjectDowngradeOpen(object); status != kStatusOk) EntityFatal(__LINE__, status);
}

ObjectId CurrentObjectRecord() {
    ObjectId owner = kNullObjectId;
    // The absolute value lets an erased sequence end, code -17, still report its owner.
    if (g_record.CurrentObject && std::abs(g_record.TypeCode) == kTypeCodeSeqEnd) {
        ApiObjectGetOwnerId(g_record.CurrentObject, &owner);
    }
    return owner;
}

int CurrentEntityRole() {
    // Tested before the type code, so an entity with sub-entities following gives 1 whatever its
    // code. Without them, an erased attribute (-16) gives 2.
    if (g_record.EntitiesFollow) return 1;
    switch (std::abs(g_record.TypeCode)) {
        case kTypeCodeAttribute:
        case kTypeCodeVertex:
            return 2;
        case kTypeCodeSeqEnd:
            return 3;
        default:
            return 0;
    }
}

int RecordToObjectIn(ApiObject* object, ApiDatabase* database) {
    DbObjectImpl* impl = object ? ObjectImpl(object) : nullptr;
    if (!impl) return kStatusNullId;
    ApiDatabase* previous = CurrentDatabaseWrapper();
    // The previous database is put back only if it was replaced, so a call for the current
    // database never touches the setting.
    const bool swap = database != previous;
    if (swap) CurrentDatabaseWrapperSet(database);
    EntityFromRecord(impl);
    if (swap) CurrentDatabaseWrapperSet(previous);
    return kStatusOk;
}

// ---- Drawing state ---------------------------------------------------------------------------------------

void DrawingStateReset() {
    DrawingStateTreeRebuild();
    EntityReaderReset();
    EntityAppendReset();
}

void DrawingStateRelease() {
    DrawingStateTreeRelease();
}

void EntityAccessShutdown() {
    if (g_state.OwnedObject) CurrentObjectDrop();
    IgnoreResult(CurrentObjectRelease());
    LegacyExtDataHolderRelease(&g_record.ExtData);
    EntityReaderReset();
    EntityAppendReset();
}

// ---- Binding to the object layer -------------------------------------------------------------------------

void CurrentEntityHooksInstall() {
    // The hook set is read, changed in one member and written back, so the other root hooks
    // survive. The group's redraw seam is likewise passed back unchanged.
    DbObjectRootHooks root = DbObjectRootGetHooks();
    root.legacyRecord = &BridgeRecord;
    DbObjectRootSetHooks(root);
    LegacyTypeFieldsHookSet(&TypeFields);
    LegacyCurrentObjectHooksSet({&CurrentObjectGet, &CurrentObjectPut});
    EntityGroupSeamsSet(&GroupRelease, EntityGroupRedrawSeam());
    ForgetCurrentDatabaseHookSet(&ForgetCurrentDrawing);
    ExtDataListHooksInstall();
    EntityBridgeInstall();
    CurrentObjectNotifyHookSet(&NotifyCurrentObject);
}

void CurrentEntityHooksRemove() {
    DbObjectRootHooks root = DbObjectRootGetHooks();
    root.legacyRecord = nullptr;
    DbObjectRootSetHooks(root);
    LegacyTypeFieldsHookSet(nullptr);
    LegacyCurrentObjectHooksSet({});
    EntityGroupSeamsSet(nullptr, EntityGroupRedrawSeam());
    ForgetCurrentDatabaseHookSet(nullptr);
    ExtDataStreamHooksSet(nullptr, nullptr);
    EntityBridgeRemove();
    CurrentObjectNotifyHookSet(nullptr);
}

}  // namespace drafter
