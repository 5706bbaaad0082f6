// Deep clone: inserting one drawing into another, and copying one object with everything it owns.
//
// DatabaseDeepClone copies a source database into a destination through an id mapping (source id → copy
// id). The symbol tables come first, in the order blocks, linetypes, layers, text styles, dimension styles,
// application ids: a record whose name the destination already has is mapped onto that record, any other
// is copied (a block record with its entities). Then the source's model-space entities are copied: with a
// block name into a new block of that name, moved so that the source's insertion base point lands on the
// origin; without one into the destination's model space, under the transform. At the end every copy's
// references are translated through the mapping.
//
// The clone listeners of the event hub (service_hub.h) hear each stage; the positions below are the hub's
// listener positions by argument shape. A failure leaves the objects copied so far in the destination;
// the listeners are told that the insert was aborted and may take them back.
//
// Usage: DatabaseDeepClone(source, 0, "PART", nullptr, destination) inserts the source as block PART;
// DatabaseDeepClone(source, 0, nullptr, &matrix, destination) merges it into model space.
#pragma once

#include "foundation/object_id.h"
#include "geometry/matrix.h"

namespace drafter {

class ApiDatabase;
class ApiIdMapping;
class ApiObject;
class ApiSymbolTable;
class DatabaseImpl;
class IdSetImpl;

// ---- Status codes and messages -------------------------------------------------------------------------

// A block of the name to insert under is already present.
constexpr int kStatusBlockNameExists = 97;
// Message group of the insert of a drawing; item 5 names a block already present (with the name).
constexpr int kInsertMessageGroup = 678;
constexpr int kInsertMsgBlockExists = 5;

// ---- Clone listeners
// ---------------------------------------------------------------------------------------

// The event hub's listener positions of the clone events (fan-outs by argument shape).
constexpr int kCloneEventInsertBeginsName = 15;       // (name, destination)
constexpr int kCloneEventInsertBeginsTransform = 16;  // (transform, destination)
constexpr int kCloneEventInsertEnded = 20;            // (destination)
constexpr int kCloneEventInsertAborted = 21;          // (destination)
constexpr int kCloneEventWriteAllBegins = 22;         // (new database, source)
constexpr int kCloneEventWriteBlockBegins = 23;       // (new database, source, block id)
constexpr int kCloneEventWriteObjectsBegins = 24;     // (new database, source, id set, base point)
constexpr int kCloneEventObjectsCopied = 25;          // (new database, id mapping, source)
constexpr int kCloneEventWriteEnded = 26;             // (new database)
constexpr int kCloneEventAboutToCopy = 34;            // (id mapping, destination)

// The announcements (nothing without an event hub).
void CloneAnnounceInsertBeginsName(const char* name, ApiDatabase* destination);
void CloneAnnounceInsertBeginsTransform(const Matrix44* transform, ApiDatabase* destination);
void CloneAnnounceAboutToCopy(ApiIdMapping* mapping, ApiDatabase* destination);
void CloneAnnounceInsertEnded(ApiDatabase* destination);
void CloneAnnounceInsertAborted(ApiDatabase* destination);
void CloneAnnounceWriteAllBegins(ApiDatabase* newDatabase, ApiDatabase* source);
void CloneAnnounceWriteBlockBegins(ApiDatabase* newDatabase, ApiDatabase* source, ObjectId blockId);
void CloneAnnounceWriteObjectsBegins(ApiDatabase* newDatabase, ApiDatabase* source, const void* idSet,
                                     const Point3* basePoint);
void CloneAnnounceObjectsCopied(ApiDatabase* newDatabase, ApiIdMapping* mapping, ApiDatabase* source);
void CloneAnnounceWriteEnded(ApiDatabase* newDatabase);

// ---- Deep clone
// ---------------------------------------------------------------------------------------------

// Inserts the source into the destination (see the head of this file): with a block name as a new block
// (the block flag is kept for the block-building step), else into model space under the transform (null:
// the identity). → 0; 97 after printing message (678, 5) when the destination has a block of that name
// (the six tables are copied by then); 3 for a transform or base-point move the transform check refuses;
// a table that cannot be opened; the failing copy step.
int DatabaseDeepClone(ApiDatabase* source, int blockFlag, const char* blockName, const Matrix44* transform,
                      ApiDatabase* destination);

// Copies the object and everything it owns into the database through the mapping, giving the copy open
// for write in out; an object the mapping already has a copy of gives that copy (opened for read) and is
// not copied again. → 0 or the first failure.
int DatabaseCloneObject(DatabaseImpl* db, ApiObject** outCopy, ApiIdMapping* mapping, ApiObject* object,
                        int flag);

// ---- Steps (also used by the copy to a new drawing)
// ----------------------------------------------------------

// The transform check: 1 when the matrix moves entities without distortion (rotation, uniform scale,
// mirror, translation), else 0.
int CloneTransformAccepted(const Matrix44* matrix);
// Copies a table's records: a name the destination table has maps onto that record (a pair not marked
// as copied); another record is copied with what it owns and added to the destination table. The space
// block records map onto the destination's. The tables themselves map onto each other. → status.
int CloneTableCopy(ApiSymbolTable* sourceTable, ApiIdMapping* mapping, ApiSymbolTable* destinationTable);
// Maps the source's remaining database-level references (table ids, dictionaries) onto the
// destination's → status.
int CloneHeaderCopy(DatabaseImpl* source, DatabaseImpl* destination, ApiIdMapping* mapping);
// Copies every live entity of the source record into the destination block record (open for write),
// appending the copies in order; each copy's id joins the id set when one is given, and maps onto itself
// so that the translation keeps the new list's links. → status.
int CloneEntitiesInto(DatabaseImpl* destination, ObjectId sourceRecordId, ApiObject* destinationRecord,
                      ApiIdMapping* mapping, IdSetImpl* ids);
// Transforms every entity of the id set by the matrix → the first failure.
int CloneMoveEntities(const IdSetImpl* ids, const Matrix44* matrix);

}  // namespace drafter
