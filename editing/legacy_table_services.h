// The editing layer's table services for the object layer.
//
// The multiline style and the block-begin marker call these through the hooks of database/tables/table_services.h:
// look a record up by name in a legacy table and fetch the legacy entry at an index (the legacy tables'
// own, legacy_tables.h), keep the node of the block under definition in the editing state, and load a
// linetype from the linetype definition file (-1 until linetype definition files are read). Start-up
// installs them with LegacyTableServicesInstall.
#pragma once

namespace drafter {

struct HandleNode;

// Installs the services (TableServicesSetHooks).
void LegacyTableServicesInstall();
// The node of the block under definition (null when none).
HandleNode* EditStateBlockUnderDefinition();

}  // namespace drafter
