// Entity sinks of the older-format conversion.
#include "editing/older_format/older_format_sinks.h"

#include "database/api/api_entity_classes.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/db_object_impl.h"
#include "database/entity/entity_complex.h"
#include "database/entity/entity_container.h"
#include "database/core/handle_node.h"
#include "database/core/object_open.h"
#include "database/core/open_helpers.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/older_format/older_format_sequence.h"
#include "entities/block_reference.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/status.h"

namespace drafter {

// Gives each converted entity a handle, adds it to the database and places it. The plain and the
// checked add share AddUnder and Place; the checked one also fires the sequence state machine
// between choosing the handle and adding, so a broken sequence can be repaired or refused first.
// PlaceInBlock sets PendingComplex when an entity takes sub-entities, and from then on Place sends
// objects to PlaceInComplex until a sequence end closes that entity. A sink therefore needs its
// database and owner set before the first add, and its pending entity closed before it is reused.
std::int16_t KeepHandles = 0;
// Raised in EntitySinkAdd while KeepHandles is on. Nothing here resets it, so its value carries
// over from one sink to the next.
Handle64 HandleHighMark;

namespace older_format_sinks_detail {

inline constexpr const char* kHandleReplacedText = "Handle %s of the file was in use or out of range: %s given.\n";

bool IsZero(const Handle64& h) {
    return h.low == 0 && h.high == 0;
}
// a < b, unsigned.
bool Below(const Handle64& a, const Handle64& b) {
    // Swapping the operands and negating gives a strict test: for equal handles b <= a holds, so
    // the answer is false.
    return !Handle64LessOrEqual(b, a);
}

bool IsBlockBegin(const ApiObject* object) {
    return MarkerTypeCode(object) == kTypeCodeBlockBegin;
}
bool IsBlockEnd(const ApiObject* object) {
    return MarkerTypeCode(object) == kTypeCodeBlockEnd;
}
bool IsSeqEnd(const ApiObject* object) {
    return MarkerTypeCode(object) == kTypeCodeSeqEnd;
}

// A complex entity that takes sub-entities: a polyline always, a block reference when its record says
// attributes follow.
bool TakesSubEntities(const ApiObject* object) {
    if (ObjectIsPolyline(object)) return true;
    // Reads the current entity record, not the object, so that record must still describe this
    // object when it is placed.
    return KindCast<ApiBlockReference>(static_cast<const ObjectBase*>(object)) && object->ClassDesc() &&
           EntityRecord().EntitiesFollow != 0;
}

// Raises the database's handle seed past the handle.
void SeedPast(DatabaseImpl* db, const Handle64& handle) {
    // The seed only ever grows: handle 2F gives next = 30, which replaces a seed of 20 but leaves
    // a seed of 40 alone.
    Handle64 next = handle;
    Handle64Increment(next);
    if (Below(db->HandleSeed(), next)) db->SetHandleSeed(next);
}

int AddUnder(DatabaseImpl* db, ApiObject* object, const Handle64& handle) {
    HandleNode* node = nullptr;
    // The node is not passed on, because placement reads it back from the object through IdOf.
    return DatabaseAddObjectWithHandle(db, &node, object, handle);
}

int Place(EntitySink* sink, ApiObject* object, int closeAfter) {
    // Decided afresh for each object, since the placement of the one before may have set or
    // cleared PendingComplex.
    return sink->PendingComplex ? sink->PlaceInComplex(object, closeAfter)
                                : sink->PlaceInBlock(object, closeAfter);
}

ObjectId IdOf(const ApiObject* object) {
    // Valid only for an object with an implementation; both placement methods check that and the
    // node before they call it.
    return ObjectIdFromNode(ObjectImpl(object)->Node());
}

}  // namespace older_format_sinks_detail

using namespace older_format_sinks_detail;

// ---- Placement ----------------------------------------------------------------------------------------

int EntitySink::PlaceInBlock(ApiObject* object, int closeAfter) {
    if (!object || !ObjectImpl(object) || !ObjectImpl(object)->Node()) return kSinkNullObject;
    // This is also the answer for an entity that follows a block end, until a new owner is set.
    if (OwnerId == kNullObjectId) return kStatusNoOwner;
    ApiObject* owner = nullptr;
    // From here on the owner is open for write, so every later path has to run through the
    // ObjectClose below instead of returning early.
    if (const int status = ObjectOpenById(OwnerId, &owner, kOpenForWrite, 0, 0); status != kStatusOk)
        return status;
    int status = kStatusOk;
    const bool begin = IsBlockBegin(object);
    const bool end = IsBlockEnd(object);
    if (begin || end) {
        // Only a block record can hold begin and end markers; with another owner the marker is
        // refused and OwnerId stays set.
        if (owner->ClassDesc() != ApiBlockRecordClassDesc()) {
            status = kStatusEntityRefused;
        } else {
            BlockMarkerRegister(owner, object, IdOf(object));
            if (end) OwnerId = kNullObjectId;
        }
    } else if (IsSeqEnd(object) || ObjectIsSubEntity(object)) {
        status = kStatusEntityRefused;  // a sub-entity or sequence end without its complex entity
    } else if (EntityContainer* list = ObjectImpl(owner)->EntityList(); !list) {
        status = kStatusNoOwner;
    } else {
        status = EntityContainerAppend(list, object);
        // Set only after the append succeeded, so a refused polyline never collects the vertices
        // that follow it.
        if (status == kStatusOk && TakesSubEntities(object)) PendingComplex = object;
    }
    const int closed = ObjectClose(owner);
    // The first failure wins: the owner's close status counts only when the placement itself went
    // well.
    if (status == kStatusOk) status = closed;
    // A new pending entity stays open even with closeAfter, because its sub-entities are still to
    // be appended; PlaceInComplex closes it at the sequence end.
    if (status == kStatusOk && closeAfter && !PendingComplex) status = ObjectClose(object);
    return status;
}

int EntitySink::PlaceInComplex(ApiObject* object, int closeAfter) {
    if (!object || !ObjectImpl(object) || !ObjectImpl(object)->Node()) return kSinkNullObject;
    EntityComplexImpl* complex = PendingComplex ? EntityComplexOf(ObjectImpl(PendingComplex)) : nullptr;
    if (!complex) return kStatusNoOwner;
    int status = kStatusOk;
    if (IsSeqEnd(object)) {
        // If this is refused, PendingComplex stays set and open, and EntitySinkClosePending can
        // still close it.
        status = complex->SetSequenceEnd(object);
        if (status == kStatusOk) {
            if (closeAfter) status = ObjectClose(object);
            const int closed = ObjectClose(PendingComplex);
            // Cleared even when the close failed, so the next object goes to the block again; the
            // failure is still answered.
            PendingComplex = nullptr;
            if (status == kStatusOk) status = closed;
        }
        return status;
    }
    // A block reference keeps its attribute list only once it is marked as having attributes.
    if (const ClassDescriptor* desc = ObjectImpl(PendingComplex)->ClassDesc();
        desc && IsKindOf(desc, EntityBlockRefImplClassDesc())) {
        auto* reference = static_cast<EntityBlockRefImpl*>(ObjectImpl(PendingComplex));
        if (!reference->HasAttributesField()) reference->SetHasAttributesField(1);
    }
    status = complex->AppendSubEntity(IdOf(object));
    if (status == kStatusOk && closeAfter) status = ObjectClose(object);
    return status;
}

int CheckedEntitySink::AssignHandle(const Handle64* source, Handle64* out) {
    // Virtual, and called through the sink by CheckedSinkAdd, so a derived sink can choose handles
    // in its own way.
    return EntitySinkAssignHandle(this, source, out);
}

// ---- Set-up -------------------------------------------------------------------------------------------

void EntitySinkInit(EntitySink* sink, DatabaseImpl* database) {
    sink->Database = database;
    sink->OwnerId = kNullObjectId;
    // The pointer is dropped without a close, so a sink in reuse must have had its pending entity
    // closed before. A checked sink's Checker is not touched and is set separately.
    sink->PendingComplex = nullptr;
}

int EntitySinkSetOwner(EntitySink* sink, ObjectId ownerId, int onlyWhenFree) {
    if (sink->PendingComplex) return kSinkBusy;
    if (onlyWhenFree && sink->OwnerId != kNullObjectId) return kSinkBusy;
    sink->OwnerId = ownerId;
    return kStatusOk;
}

int EntitySinkClear(EntitySink* sink) {
    if (sink->PendingComplex) return kSinkBusy;
    sink->Database = nullptr;
    sink->OwnerId = kNullObjectId;
    return kStatusOk;
}

int CheckedSinkSetOwner(CheckedEntitySink* sink, ObjectId ownerId, int blockStart) {
    // Unlike EntitySinkSetOwner this replaces the owner without looking at PendingComplex or at an
    // owner already set. Without a Checker only the owner changes, and CheckedSinkAdd then refuses
    // every object.
    sink->OwnerId = ownerId;
    if (sink->Checker)
        sink->Checker->SequenceStateTableSetCurrent(blockStart ? kSequenceStateWaitBlockBegin
                                                               : kSequenceStateEntities);
    return kStatusOk;
}

// ---- Adding -------------------------------------------------------------------------------------------

int EntitySinkAdd(EntitySink* sink, ApiObject* object, const Handle64* sourceHandle, int closeAfter) {
    if (!object) return kSinkNullObject;
    DatabaseImpl* db = sink->Database;
    if (!db) return kStatusNoDatabase;
    Handle64 handle;
    if (KeepHandles && sourceHandle) {
        handle = *sourceHandle;
        if (Below(HandleHighMark, handle)) HandleHighMark = handle;
        // The seed moves past every kept handle, so that a handle given later cannot collide with it.
        SeedPast(db, handle);
    } else {
        DatabaseNextHandle(db, &handle);
    }
    int status = AddUnder(db, object, handle);
    // Only a vertex gets this second try; another entity whose handle is taken fails with the
    // status and is not placed.
    if (status == kStatusHandleInUse && KindCast<ApiVertex>(static_cast<ObjectBase*>(object))) {
        DatabaseNextHandle(db, &handle);
        status = AddUnder(db, object, handle);
    }
    if (status != kStatusOk) return status;
    return Place(sink, object, closeAfter);
}

int EntitySinkAssignHandle(CheckedEntitySink* sink, const Handle64* sourceHandle, Handle64* out) {
    DatabaseImpl* db = sink->Database;
    if (!db) return kStatusNoDatabase;
    if (!KeepHandles || !sourceHandle) {
        DatabaseNextHandle(db, out);
        return kStatusOk;
    }
    *out = *sourceHandle;
    // With a seed of 100, a free handle 2A is kept, while 100 itself is not below the seed and is
    // replaced. Unlike the plain add, this does not raise the seed, so a file handle survives only
    // if the seed already lies above it.
    if (!IsZero(*out) && !DatabaseHandleTaken(db, *out) && Below(*out, db->HandleSeed())) return kStatusOk;
    DatabaseNextHandle(db, out);
    // Two buffers, because both texts must be alive at once in the single print call.
    char oldText[kHandleHexSize];
    char newText[kHandleHexSize];
    ConsolePrint(MsgTextOr(kOlderFormatMessageGroup, kOlderFormatMsgHandleReplaced, kHandleReplacedText),
                 Handle64ToHex(*sourceHandle, oldText), Handle64ToHex(*out, newText));
    return kStatusOk;
}

int CheckedSinkAdd(CheckedEntitySink* sink, ApiObject* object, const Handle64* sourceHandle, int closeAfter) {
    if (!object) return kSinkNullObject;
    if (!sink->Checker || !sink->Database) return kSequenceInvalid;
    Handle64 handle;
    if (const int status = sink->AssignHandle(sourceHandle, &handle); status != kStatusOk) return status;
    // The event is fired before the add, so that an entity the repair drops never takes a handle of the
    // database: it is deleted as it came.
    const LegacyEntityRecord& record = EntityRecord();
    // The event comes from the current entity record, which must describe this object at the time
    // of the call.
    const SequenceToken event = SequenceEventOf(record.TypeCode, record.EntitiesFollow);
    // On a refusal the object has no node yet, so it still belongs to the caller.
    if (!sink->Checker->SequenceStateTableFire(event.Value())) return kSequenceInvalid;
    const std::int32_t current = sink->Checker->SequenceStateTableCurrent();
    // The table's new value can be a state or a tagged request for a repair; the stripped value
    // tells SequenceRepair which repair is meant.
    if (SequenceIsRepairValue(current)) {
        const int repaired =
            SequenceRepair(sink, event, StripRepairTag(current), object, sink->PendingComplex);
        if (repaired == kSequenceConsumed) {
            // The object was never added to the database, so it can simply be deleted; the caller
            // gets success and must not use the pointer again.
            delete object;
            return kStatusOk;
        }
        if (repaired != kStatusOk) return repaired;
    }
    // An object that did not get into the database is never placed.
    if (const int added = AddUnder(sink->Database, object, handle); added != kStatusOk) return added;
    // Reads PendingComplex only now, after any repair, so the object follows the sink's state as
    // the repair left it.
    return Place(sink, object, closeAfter);
}

int EntitySinkClosePending(EntitySink* sink) {
    if (!sink->PendingComplex) return kStatusOk;
    EntityComplexImpl* complex = EntityComplexOf(ObjectImpl(sink->PendingComplex));
    // Needs Database still set: once CheckedSinkFinish has cleared it, a pending entity is closed
    // without a new sequence end.
    if (complex && complex->SeqEndField() == kNullObjectId && sink->Database) {
        // Its own sequence end closes it (a complex entity with sub-entities is never left without one).
        ApiObject* seqEnd = new ApiSequenceEnd();
        Handle64 handle;
        DatabaseNextHandle(sink->Database, &handle);
        if (seqEnd && ObjectImpl(seqEnd) && AddUnder(sink->Database, seqEnd, handle) == kStatusOk)
            return sink->PlaceInComplex(seqEnd, 1);
        // Reached when the add failed, so the new object is still owned here; the pending entity
        // is then closed without a sequence end.
        delete seqEnd;
    }
    const int status = ObjectClose(sink->PendingComplex);
    sink->PendingComplex = nullptr;
    return status;
}

int CheckedSinkFinish(CheckedEntitySink* sink) {
    int result = kStatusOk;
    SequenceStateTable* checker = sink->Checker;
    // A repair value still standing means the sequence was not settled, so the end event is not
    // even fired.
    if (!checker || SequenceIsRepairValue(checker->SequenceStateTableCurrent())) {
        result = kSequenceInvalid;
    } else if (!checker->SequenceStateTableFire(kSequenceEventEnd)) {
        result = kSequenceInvalid;
    } else if (checker->SequenceStateTableCurrent() != kSequenceStateFinished) {
        const SequenceToken end(kSequenceEventEnd);
        // There is no entity at the end of the stream, hence the null object; the repair works on
        // the sink and its pending entity alone.
        result = SequenceRepair(sink, end, StripRepairTag(checker->SequenceStateTableCurrent()), nullptr,
                                sink->PendingComplex);
    }
    // Done on failure too, so the sink takes no more objects until it is set up again.
    // PendingComplex is left as it is.
    sink->Database = nullptr;
    sink->OwnerId = kNullObjectId;
    return result;
}

}  // namespace drafter
