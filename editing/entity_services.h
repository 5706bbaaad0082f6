// The editing layer's services for the entity base.
//
// The entity base calls these through the hooks of database/entity/entity_impl.h: the tagged entity-header reader
// makes sure a layer exists before it sets it by name (LayerFindOrCreate, the legacy tables' layer maker),
// and the bridge between the entity header and the legacy entity record turns legacy layer and linetype
// indexes into ids through a cache of the last two conversions (IndexIdCacheLookup, with
// ObjectIdFromIndexSlow behind it). Start-up installs them with EntityServicesInstall.
#pragma once

#include <cstdint>

#include "database/entity/entity_impl.h"
#include "database/tables/legacy_table.h"
#include "editing/legacy_ids.h"
#include "foundation/object_id.h"

namespace drafter {

class ApiDatabase;

// Legacy kinds of the index conversions (the one set of legacy_table.h).
constexpr int kIndexKindLayer = kLegacyKindLayer;
constexpr int kIndexKindLinetype = kLegacyKindLinetype;
constexpr int kIndexKindTextStyle = kLegacyKindTextStyle;
constexpr int kIndexKindBlock = kLegacyKindBlock;
constexpr int kIndexKindAppId = kLegacyKindAppId;

// The colour a layer made on demand gets.
constexpr int kLayerMadeColor = 7;

// Installs LayerFindOrCreateInTables (legacy_tables.h) and IndexIdCacheLookupInTables (legacy_ids.h) into
// the entity base's hooks.
void EntityServicesInstall();

}  // namespace drafter
