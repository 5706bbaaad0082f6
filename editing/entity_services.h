// The editing layer's services for the entity base, in their least form.
//
// The entity base calls these through the hooks of database/entity_impl.h: the tagged entity-header reader
// makes sure a layer exists before it sets it by name (LayerFindOrCreate), and the bridge between the
// entity header and the legacy entity record turns legacy layer and linetype indexes into ids through a
// cache of the last two conversions (IndexIdCacheLookup, with ObjectIdFromIndexSlow behind it). Start-up
// installs them with EntityServicesInstall.
#pragma once

#include <cstdint>

#include "database/entity_impl.h"
#include "foundation/object_id.h"

namespace drafter {

class ApiDatabase;

// Legacy kinds of the index conversions (legacy record kinds of the command layer).
constexpr int kIndexKindLayer = 22;
constexpr int kIndexKindLinetype = 23;
constexpr int kIndexKindTextStyle = 24;
constexpr int kIndexKindBlock = 28;
constexpr int kIndexKindAppId = 30;

// The colour a layer made on demand gets.
constexpr int kLayerMadeColor = 7;

// The layer of that name in the current drawing's layer table, made (colour 7, no linetype) when no live
// record has the name → its legacy table index (its position), or -1 when there is no current drawing, no
// layer table, or the layer cannot be made.
int LayerFindOrCreateInCurrent(const char* name);

// The id of the record at a legacy index of the table of a legacy kind (22, 23, 24, 28, 30) of the
// database (null: the current drawing) → 0 and the id; a negative index gives the null id and 0; 15 when
// the database or table is missing, 24 for another kind, or the position's failure.
int ObjectIdFromIndexSlow(ObjectId* outId, int index, int kind, ApiDatabase* database);

// The cache's look-up (see IndexIdCacheLookupHook): the previous entry swapped to the front, else the
// table's conversion made the most recent entry; a failed conversion is a fatal report. Answers outId.
ObjectId* IndexIdCacheLookupInTables(IndexIdCache* cache, ObjectId* outId, std::int16_t index,
                                     ApiDatabase* database);

// Installs LayerFindOrCreateInCurrent and IndexIdCacheLookupInTables into the entity base's hooks.
void EntityServicesInstall();

}  // namespace drafter
