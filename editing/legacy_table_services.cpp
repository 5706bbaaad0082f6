// The editing layer's table services for the object layer, in their least form.
#include "editing/legacy_table_services.h"

#include "database/legacy_table.h"
#include "database/object_open.h"
#include "database/open_helpers.h"
#include "database/symbol_table.h"
#include "database/table_services.h"
#include "foundation/status.h"

namespace drafter {

namespace legacy_table_services_detail {

HandleNode* g_blockUnderDefinition = nullptr;

int LookupByName(const LegacyTableHandle* handle, const char* name, LegacyTableEntry* outEntry) {
    if (!handle || handle->tableId == kNullObjectId || !name) return -1;
    ApiSymbolTable* table = nullptr;
    if (ObjectOpenAsTable(&table, handle->tableId, kOpenForRead, 0) != kStatusOk) return -1;
    int index = -1;
    SymbolTableImpl* impl = SymbolTableImplOf(table);
    ObjectId id = kNullObjectId;
    if (impl && impl->SymbolTableLookup(name, &id, 0, 0) == kStatusOk &&
        impl->SymbolTablePositionOf(id, &index) == kStatusOk) {
        if (outEntry && LegacyTableFetchRecord(impl, index, outEntry) != kStatusOk) index = -1;
    } else {
        index = -1;
    }
    ObjectClose(table);
    return index;
}

int FetchAlt(const LegacyTableHandle* handle, int index, LegacyTableEntry* outEntry) {
    if (!handle || handle->tableId == kNullObjectId) return kStatusNameNotFound;
    return LegacyTableFetch(handle, index, outEntry);
}

void SetBlockUnderDefinition(HandleNode* node) {
    g_blockUnderDefinition = node;
}

// No linetype definition files are read yet.
int LoadLinetype(const char*, const char*) {
    return -1;
}

}  // namespace legacy_table_services_detail

void LegacyTableServicesInstall() {
    TableServiceHooks hooks;
    hooks.tableLookupByName = &legacy_table_services_detail::LookupByName;
    hooks.legacyTableFetchAlt = &legacy_table_services_detail::FetchAlt;
    hooks.blockUnderDefinitionSet = &legacy_table_services_detail::SetBlockUnderDefinition;
    hooks.linetypeLoadFromFile = &legacy_table_services_detail::LoadLinetype;
    TableServicesSetHooks(hooks);
}

HandleNode* EditStateBlockUnderDefinition() {
    return legacy_table_services_detail::g_blockUnderDefinition;
}

}  // namespace drafter
