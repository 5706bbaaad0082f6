// Table services of the editing layer that the object layer calls upward.
#include "database/tables/table_services.h"

#include <utility>

#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/tables/legacy_table.h"
#include "foundation/status.h"

namespace drafter {

namespace table_services_detail {
// The one set of hooks that the functions here share for the whole process. Its members start
// null, and nothing here locks it, so installation must not overlap with calls.
TableServiceHooks g_tableServiceHooks;
}  // namespace table_services_detail

// Replaces the whole set, not single hooks: a caller that changes one must start from a copy of
// the installed set, or the others become null. Installing the returned set again undoes the
// change.
TableServiceHooks TableServicesSetHooks(const TableServiceHooks& hooks) {
    return std::exchange(table_services_detail::g_tableServiceHooks, hooks);
}

const TableServiceHooks& TableServicesGetHooks() {
    return table_services_detail::g_tableServiceHooks;
}

int TableLookupByName(const LegacyTableHandle* table, const char* name, LegacyTableEntry* outEntry) {
    const TableServiceHooks& hooks = table_services_detail::g_tableServiceHooks;
    // Without a hook the answer reads as "record absent", and outEntry is left untouched.
    return hooks.tableLookupByName ? hooks.tableLookupByName(table, name, outEntry) : -1;
}

int LegacyTableFetchAlt(const LegacyTableHandle* table, int index, LegacyTableEntry* outEntry) {
    const TableServiceHooks& hooks = table_services_detail::g_tableServiceHooks;
    return hooks.legacyTableFetchAlt ? hooks.legacyTableFetchAlt(table, index, outEntry)
                                     : kStatusNameNotFound;
}

void EditStateSetBlockUnderDefinition(HandleNode* node) {
    const TableServiceHooks& hooks = table_services_detail::g_tableServiceHooks;
    if (hooks.blockUnderDefinitionSet) hooks.blockUnderDefinitionSet(node);
}

int LinetypeLoadFromFile(const char* name, const char* fileName) {
    const TableServiceHooks& hooks = table_services_detail::g_tableServiceHooks;
    return hooks.linetypeLoadFromFile ? hooks.linetypeLoadFromFile(name, fileName) : -1;
}

LegacyTableHandle CurrentDrawingTableHandle(int recordKind) {
    // The id stays null unless both the wrapper and its implementation are there, so callers must
    // test it before using the handle.
    LegacyTableHandle handle{kNullObjectId};
    if (ApiDatabase* database = CurrentDatabaseWrapper()) {
        if (DatabaseImpl* impl = DatabaseImplOf(database)) handle.tableId = impl->TableId(recordKind);
    }
    return handle;
}

}  // namespace drafter
