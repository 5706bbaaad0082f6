// The bridge between database objects and the command layer's current-entity record.
//
// Every drawing-entity class has a pair: its record-fill (the object fills EntityRecord()) and its
// record-write (the record is written into the object, which the caller holds open for write). Each pair
// is layered, every level calling the one below first:
//
//   object level    ObjectToRecord / ObjectFromRecord: type code 26 (negated when erased), the handle and
//                   the record's extended-data list (db_object_root.h)
//   header level    EntityHeaderToRecord / EntityHeaderFromRecord: layer, colour, linetype, linetype
//                   scale, visibility and space
//   class level     one pair per class, picked from a table by the object's class descriptor (exact
//                   class first, then its bases); the record-fill ends with the class's type code
//
// EntityBridgeInstall puts the class pairs behind EntityToRecord / EntityFromRecord (database/
// entity_impl.h), through which the current-entity record is filled and written; a class without a pair
// of its own (the object entities) works at the object level only.
//
// Symbol-table references cross as legacy indexes in the record and ids in the object. Layers and
// linetypes convert through the four caches below (the last two conversions in each direction); the other
// kinds through ObjectIdFromIndex / IndexFromObjectId (legacy_ids.h). A failed conversion, a failed open
// or close of a block record and the object layer's own assertions are internal errors: fatal reports.
#pragma once

#include <cstdint>

#include "foundation/object_id.h"

namespace drafter {

class ApiDatabase;
class DbObjectImpl;
class EntityImpl;

// ---- Levels -------------------------------------------------------------------------------------------

// The object level: asserts open (fatal 44), type code and handle, then the record's extended-data list
// released and naming the object (flag 0x01 when it has no extended data).
void ObjectToRecord(DbObjectImpl* impl);
// Asserts write with undo; another handle than that of an object of a database is fatal; a list the
// command layer changed (flag 0x02) replaces the object's extended data.
void ObjectFromRecord(DbObjectImpl* impl);

// The header level. To: EntitiesFollow 0, Elevation and Thickness the default real, LayerIndex and
// LinetypeIndex through the caches, Color the colour bits (an unset colour, 257, goes as 256: a record
// colour is 0..256), PaperSpace from the owner (no owner: whether paper space is active), LinetypeScale
// and Invisible. From: layer, linetype, scale and visibility stored without further undo; a Color outside
// 0..256 leaves the entity's colour as it is.
void EntityHeaderToRecord(EntityImpl* entity);
void EntityHeaderFromRecord(EntityImpl* entity);

// The class pairs through the table (object level only for an object of a class without a pair).
void EntityBridgeToRecord(DbObjectImpl* impl);
void EntityBridgeFromRecord(DbObjectImpl* impl);

// Installs the class pairs as the entity base's record hook; Remove puts back the object level.
void EntityBridgeInstall();
void EntityBridgeRemove();

// ---- Conversion caches --------------------------------------------------------------------------------

// Index to id: the owner value (the table change count the entries belong to), the index and database
// keys of the last two conversions, newer first, and their ids. Reset: keys -1 (the database key null),
// results 0. 64-bit: the database key is pointer-sized.
struct BridgeIndexIdCache {
    std::uint32_t Owner;
    std::int16_t Index[2];
    ApiDatabase* Database[2];
    ObjectId Id[2];
};
// Id to index: the owner value, the two indexes and the two id keys. Reset: all four -1.
struct BridgeIdIndexCache {
    std::uint32_t Owner;
    std::int16_t Index[2];
    ObjectId Id[2];
};
struct EntityBridgeCaches {
    BridgeIndexIdCache LayerIds;
    BridgeIndexIdCache LinetypeIds;
    BridgeIdIndexCache LayerIndexes;
    BridgeIdIndexCache LinetypeIndexes;
};
// The bridge's four caches.
EntityBridgeCaches& EntityBridgeCachesGet();
// Empties all four.
void EntityBridgeCachesReset();

// The id of an index of a legacy kind in the database: the cache's newer entry, else its older one
// (swapped to the front), else the table (the result becomes the newer entry). A negative index gives the
// null id without a look-up. Entries made before the table change count moved are dropped first. A
// failed look-up is fatal.
ObjectId BridgeIdFromIndex(BridgeIndexIdCache* cache, int index, int kind, ApiDatabase* database);
// The index of an id in the same way; the null id gives -1.
int BridgeIndexFromId(BridgeIdIndexCache* cache, ObjectId id, int kind);

}  // namespace drafter
