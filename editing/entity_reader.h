// The command layer's entity reader: the one global EntityReader that command code walks the drawing
// with, the record read from the entity it stands on, kept positions, access opens, and the navigation
// that programs use (first, next and last entity of the drawing in creation order).
//
// A walk rewinds, then reads entity after entity into EntityRecord() until the reading answers nonzero:
//
//   EntityReaderRewind();                  // model space first; paper space when model space is empty
//   while (EntityReadNext() == 0) {        // descends into the vertices or attributes of a complex
//       ... EntityRecord() holds the entity, CurrentObject its open object ...   // entity, then its end
//   }
//
// The reader walks the entity list of one owner (a space block record, a block under definition or a
// complex entity). Erased entities are passed over while stepping; an entity read by id or a restored
// position may be erased (its TypeCode is negative then). A space never hands out its own block markers;
// a block definition and a complex entity hand out their end marker (block end 13, sequence end 17) as
// the last entity of their list.
//
// A damaged drawing can hold an entity that did not read: a step at it or a load of an id that is no
// entity prints a message and answers failure; nothing is fatal for what a file held.
#pragma once

#include <cstdint>

#include "database/entity/entity_access.h"
#include "database/entity/entity_container.h"
#include "foundation/object_id.h"

namespace drafter {

struct PagedFile;

// ---- Spaces -----------------------------------------------------------------------------------------------

// The model-space and paper-space block records of the current drawing (null without one).
ObjectId ModelSpaceId();
ObjectId PaperSpaceId();

// ---- The global reader ------------------------------------------------------------------------------------

// The reader all command code shares.
EntityReader& GlobalEntityReader();
// Positions the reader at the start of the owner's entity list. Mode 1 lets the walk hand out the owner's
// end marker after its last entity (never for a space); mode 0 does not. An owner without a list leaves
// the reader on nothing.
void IdResolveAndForward(EntityReader* reader, ObjectId ownerId, int mode);
// The owner whose list the reader walks (the owner of the list end it stands at).
ObjectId EntityReaderOwnerId(const EntityReader* reader);

// Sets the global reader on the entity (a space's markers are not handed out).
void EntityReaderPlace(ObjectId id);
// The start of model space (mode 0); the start of paper space when model space has no entity.
void EntityReaderRewind();
// The start of paper space (mode 1).
void EntityReaderToPaper();

// A kept position of the global reader. In-process only: never filed.
constexpr int kReaderPosNone = 0;    // id null: rewind; else the reader stood on the entity id
constexpr int kReaderPosBefore = 1;  // the reader stood just before the entity id
constexpr int kReaderPosOwner = 2;   // the reader stood at the end of the owner id's list
constexpr int kReaderPosInvalid = 3;
struct ReaderPosition {
    ObjectId id;
    std::int32_t tag;
};
// Where the global reader stands.
ReaderPosition EntityReaderPosition();
// Puts the global reader back where the position says; an invalid tag is an internal error (fatal, 70).
void EntityReaderSeek(ReaderPosition position);

// ---- Reading into the record
// -------------------------------------------------------------------------------

// The reading routine: advance moves the global reader to the next entity of the walk, decode fills the
// record from the entity it then stands on (CurrentObject its object, opened for the current entity's
// access record). 0 when the reader stands on an entity; nonzero at the end of the walk or when an entity
// could not be read (a message says so).
int EntityReadStep(int decode, int advance);
// Advance and decode / advance only / decode again.
int EntityReadNext();
int EntityStepNext();
int EntityReadHere();
// The reading's second entry: advance and decode → 0, or -1 when no entity follows.
int EntityReadNextRaw();
// Sets the global reader on the id and decodes it → 0; an id that is no entity or does not open prints a
// message and answers 30.
int EntityLoadById(ObjectId id);
// Reads an entity header from a drawing stream (packed_codec.h); special entities (18) are skipped by
// their length, counted from base → the status of the last read.
int PackedEntityReadSkipping(PagedFile* stream, long base);

// ---- Opening entities for access --------------------------------------------------------------------------

// Opens the entity for the access record (a failure is fatal). For the current entity's own access record
// the object becomes CurrentObject (the previous one released), the id CurrentEntityId, HeldEntityId is
// cleared and TypeCode 0; any other access record's object is closed again at once.
void EntityOpenForAccess(ObjectId id, EntityAccessRecord* accessRecord);
// Stores the access record back into the entity's access data.
void EntityCloseAccess(ObjectId id, const EntityAccessRecord* accessRecord);
// EntityOpenForAccess → id.
ObjectId EntityOpenInto(ObjectId id, EntityAccessRecord* accessRecord);
// The global reader set on the id first.
ObjectId EntityOpenAtReader(ObjectId id, EntityAccessRecord* accessRecord);
// A private reader set on the id: null when it stands on nothing; else opened, *out the id.
ObjectId EntityOpenFresh(ObjectId id, ObjectId* out, EntityAccessRecord* accessRecord);
// The global reader stepped forward: null when nothing follows; else opened, *out the id.
ObjectId EntityOpenNext(ObjectId* out, EntityAccessRecord* accessRecord);
// The entity the global reader stands on: null when none; else opened, *out the id.
ObjectId EntityOpenAtReaderPos(ObjectId* out, EntityAccessRecord* accessRecord);

// ---- Navigation for programs ------------------------------------------------------------------------------

// Error numbers the navigation leaves in ProgramErrorNumber (editing_hooks.h); read by programs.
constexpr std::int16_t kNavNoNext = 8;
constexpr std::int16_t kNavNoNextInBlock = 9;
constexpr std::int16_t kNavNoEntity = 10;
constexpr std::int16_t kNavNotLive = 101;
constexpr std::int16_t kNavNoOwner = 102;

// The creation order number of an entity (bits 0-29 of its access word 0; 0 when it has none).
std::uint32_t EntityOrderNumber(ObjectId id);
// The entity created after the id over both spaces (null id: the first entity of the drawing); inside a
// block definition or a complex entity, the next one there. Null sets 8, 9 or 102.
ObjectId EntityNextAfter(ObjectId id);
// The last live entity of the drawing (paper space wins when its order number is not below model
// space's). Null when there is none; then, unless noFlush, pending type-ahead is dropped.
ObjectId EntityLast(int noFlush);

// The entity after id in its owner's list, erased ones included (the fit writers reuse erased fit vertices);
// null at the end of the list or when id is no entity of a list. The global reader is not moved.
ObjectId EntityNextInListAny(ObjectId id);
// For a new drawing: the global reader on nothing and both navigation rings empty.
void EntityReaderReset();

}  // namespace drafter
