// Entity sinks of the older-format conversion: where each converted entity goes.
//
// Every entity the older-format reader converts arrives as a new public object that must get a handle, be
// added to the database and be placed: in the block record that takes the next entities (OwnerId), or in
// the complex entity that is still taking its vertices or attributes (PendingComplex). A plain sink
// (EntitySinkAdd) places objects; a checked sink (CheckedSinkAdd) also runs every entity through the
// sequence state machine (editing/older_format/older_format_sequence.h) and repairs broken sequences:
//
//   CheckedEntitySink sink;
//   EntitySinkInit(&sink, database);
//   sink.Checker = &table;
//   CheckedSinkSetOwner(&sink, modelSpaceId, 0);
//   for each entity: CheckedSinkAdd(&sink, object, fileHandle, 1);   // the record describes the object
//   CheckedSinkFinish(&sink);
//
// Handles: while KeepHandles is on, the handles of the file are kept where they can be; the highest met
// so far is HandleHighMark and raises the database's handle seed. A handle the checked sink had to
// replace is reported with message (643, 26).
//
// Ownership: an object the sink answers 0 for belongs to the database (closed when closeAfter is set and
// it is not the pending complex entity), or was dropped by a repair and deleted. On another answer an
// object without a node is still the caller's; one whose placement failed is in the database, open for
// write (the conversion then fails and its database goes with it). Main thread only.
#pragma once

#include <cstdint>

#include "foundation/handle_values.h"
#include "foundation/object_id.h"

namespace drafter {

class ApiObject;
class DatabaseImpl;
class SequenceStateTable;

// ---- Codes and messages -------------------------------------------------------------------------------

constexpr int kSinkNullObject = 15;  // EntitySinkAdd of a null object
constexpr int kSinkBusy = 190;       // a complex entity is pending (or the owner is already set)
// The conversion's message group; item 26: a handle of the file replaced (old, new as hexadecimal).
constexpr int kOlderFormatMessageGroup = 643;
constexpr int kOlderFormatMsgHandleReplaced = 26;

// ---- Conversion state ---------------------------------------------------------------------------------

// The keep-handles mode of the conversion and the highest handle of the file met so far.
extern std::int16_t KeepHandles;
extern Handle64 HandleHighMark;

// ---- Sinks --------------------------------------------------------------------------------------------

class EntitySink {
public:
    EntitySink() = default;
    EntitySink(const EntitySink&) = delete;
    EntitySink& operator=(const EntitySink&) = delete;
    virtual ~EntitySink() = default;

    // A block begin becomes the owner block record's begin marker; a block end its end marker and OwnerId
    // is cleared; a complex entity that takes sub-entities (a polyline, a block reference whose record
    // says attributes follow) becomes PendingComplex; everything else but markers is appended to the
    // owner's list. With closeAfter and no complex pending the object is closed → 0 or a status.
    virtual int PlaceInBlock(ApiObject* object, int closeAfter);
    // A sequence end becomes the pending entity's sequence end, which is then closed and PendingComplex
    // cleared; anything else is appended to the pending entity's list; with closeAfter the object is
    // closed → 0 or a status.
    virtual int PlaceInComplex(ApiObject* object, int closeAfter);

    DatabaseImpl* Database = nullptr;
    ObjectId OwnerId = kNullObjectId;
    ApiObject* PendingComplex = nullptr;  // open for write while pending
};

class CheckedEntitySink : public EntitySink {
public:
    // EntitySinkAssignHandle.
    virtual int AssignHandle(const Handle64* source, Handle64* out);

    SequenceStateTable* Checker = nullptr;
};

// Database set; OwnerId and PendingComplex cleared.
void EntitySinkInit(EntitySink* sink, DatabaseImpl* database);
// 190 when a complex entity is pending, or when onlyWhenFree is set and an owner is set already; else
// OwnerId = ownerId → 0.
int EntitySinkSetOwner(EntitySink* sink, ObjectId ownerId, int onlyWhenFree);
// 190 when a complex entity is pending; else Database and OwnerId cleared → 0.
int EntitySinkClear(EntitySink* sink);
// OwnerId set and the machine's state 12 (waiting for a block begin) with blockStart, else 0 → 0.
int CheckedSinkSetOwner(CheckedEntitySink* sink, ObjectId ownerId, int blockStart);

// The plain sink's add: 15 for null; the file handle with KeepHandles (raising the high mark and the
// seed), else the database's next one; a vertex whose handle is taken (14) is added once more under the
// database's next handle; a failed add is answered; then the placement's answer.
int EntitySinkAdd(EntitySink* sink, ApiObject* object, const Handle64* sourceHandle, int closeAfter);
// The checked sink's add: AssignHandle, the database's add, the event of the current record fired (61
// when refused), a repair when the cell asks for one (191: the object is deleted, 0), then the
// placement's answer. A failed add is answered before any placement.
int CheckedSinkAdd(CheckedEntitySink* sink, ApiObject* object, const Handle64* sourceHandle, int closeAfter);
// out = the source handle when KeepHandles is on and it is not null, free in the database and below its
// handle seed (unsigned); else the database's next handle ((643, 26) printed when a source handle was
// replaced) → 0.
int EntitySinkAssignHandle(CheckedEntitySink* sink, const Handle64* sourceHandle, Handle64* out);
// Closes a complex entity still pending (a stream that ended or failed inside its sequence): one without
// a sequence end gets a new one, which closes it → 0 or the close's status.
int EntitySinkClosePending(EntitySink* sink);
// The end of the stream: 61 while the state is a repair value; else event 28 fired (61 when refused) and,
// unless the state is then 13, the final repair with no object; Database and OwnerId cleared → status.
int CheckedSinkFinish(CheckedEntitySink* sink);

}  // namespace drafter
