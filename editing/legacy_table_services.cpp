// The editing layer's table services for the object layer.
#include "editing/legacy_table_services.h"

#include "database/tables/legacy_table.h"
#include "database/core/object_open.h"
#include "database/core/open_helpers.h"
#include "database/tables/symbol_table.h"
#include "database/tables/table_services.h"
#include "editing/entity_append.h"
#include "editing/legacy_tables.h"
#include "database/core/handle_node.h"
#include "foundation/status.h"

namespace drafter {

namespace legacy_table_services_detail {

// No linetype definition files are read yet.
int LoadLinetype(const char*, const char*) {
    // LegacyTableServicesInstall puts this behind the linetypeLoadFromFile hook, so a load asked
    // for through the hook answers -1 whatever the two arguments are.
    return -1;
}

}  // namespace legacy_table_services_detail

void LegacyTableServicesInstall() {
    // Starting from the hooks in force keeps every field not assigned below. LegacyTablesInstall
    // sets the same look-up and fetch functions, so either order of the two installs gives the
    // same result.
    TableServiceHooks hooks = TableServicesGetHooks();
    hooks.tableLookupByName = &TableLookupByNameInTables;
    hooks.legacyTableFetchAlt = &LegacyTableFetchAltInTables;
    hooks.blockUnderDefinitionSet = &PendingBlockRecordSet;
    hooks.linetypeLoadFromFile = &legacy_table_services_detail::LoadLinetype;
    TableServicesSetHooks(hooks);
}

HandleNode* EditStateBlockUnderDefinition() {
    return ObjectIdToNode(PendingBlockRecord());
}

}  // namespace drafter
