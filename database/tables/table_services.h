// Table services of the editing layer that the object layer calls upward.
//
// The multiline style and the block-begin marker need a few services that belong to the editing layer:
// looking a record up by name in a legacy table, fetching the legacy entry at an index, naming the block
// under definition, and loading a linetype from the standard linetype definition file (the flag
// application of a table record is table_record_filing.h's). The editing layer installs them at start-up
// (TableServicesSetHooks); the front functions below call the installed hook or, without one, give the answer
// of "nothing there".
#pragma once

#include "foundation/object_id.h"

namespace drafter {

struct HandleNode;
struct LegacyTableEntry;
struct LegacyTableHandle;

struct TableServiceHooks {
    // The index of the named record in the handle's table, -1 when it is absent or erased; the entry
    // receives the record's legacy entry.
    int (*tableLookupByName)(const LegacyTableHandle* table, const char* name,
                             LegacyTableEntry* outEntry) = nullptr;
    // The legacy entry of the record at an index of the handle's table → 0 or a status.
    int (*legacyTableFetchAlt)(const LegacyTableHandle* table, int index,
                               LegacyTableEntry* outEntry) = nullptr;
    // Stores the node of the block under definition in the editing state (null: none).
    void (*blockUnderDefinitionSet)(HandleNode* node) = nullptr;
    // Loads the named linetype from the definition file into the current drawing's linetype table → its
    // index, -1 when it cannot.
    int (*linetypeLoadFromFile)(const char* name, const char* fileName) = nullptr;
};

// Installs the hooks and returns the previous ones.
TableServiceHooks TableServicesSetHooks(const TableServiceHooks& hooks);
const TableServiceHooks& TableServicesGetHooks();

// The front functions. Without a hook: -1; 22 (nothing fetched); nothing; -1.
int TableLookupByName(const LegacyTableHandle* table, const char* name, LegacyTableEntry* outEntry);
int LegacyTableFetchAlt(const LegacyTableHandle* table, int index, LegacyTableEntry* outEntry);
void EditStateSetBlockUnderDefinition(HandleNode* node);
int LinetypeLoadFromFile(const char* name, const char* fileName);

// The legacy handle of a table of the current drawing by record kind (a null table id when there is no
// current drawing).
LegacyTableHandle CurrentDrawingTableHandle(int recordKind);

}  // namespace drafter
