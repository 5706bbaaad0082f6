// The editing layer's services for the entity base.
#include "editing/entity_services.h"

#include "editing/legacy_tables.h"

namespace drafter {

void EntityServicesInstall() {
    LayerFindOrCreateHookSet(&LayerFindOrCreateInTables);
    IndexIdCacheLookupHookSet(&IndexIdCacheLookupInTables);
}

}  // namespace drafter
