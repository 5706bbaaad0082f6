// Object ids of the legacy table kinds.
//
// The command layer names symbol-table records by small legacy indexes (layer 5, text style 2, viewport
// number 3) of a legacy kind (legacy_table.h: 22 to 28 and 30), the database by ObjectId. This module
// converts both ways for every kind:
//   - ObjectIdFromIndexSlow opens the kind's table of a database and asks it for the id at the index;
//   - ObjectIdFromIndex answers the layer, linetype, text-style and block kinds from a forward cache of the
//     last two (index, database, id) triples and goes to the slow form otherwise; a failure is fatal;
//   - IndexFromObjectId answers the same four kinds from the reverse cache of legacy_table.h
//     (LegacyIndexCache, filled by TableIndexOfId); a failure is fatal.
// Beside them: an id from a 64-bit handle of the current drawing, the 8-byte handle of a node, the id a
// block record stands for, and the id of a record named in a table named.
//
// The caches hold ids of one drawing; LegacyIdCachesReset empties them when the current drawing goes.
#pragma once

#include <cstdint>

#include "database/entity/entity_impl.h"
#include "database/tables/legacy_table.h"
#include "foundation/handle_values.h"
#include "foundation/object_id.h"

namespace drafter {

class ApiDatabase;
struct HandleNode;

// ---- Kinds ------------------------------------------------------------------------------------------------

// 1 for 22 to 28 and 30, else 0.
int LegacyKindValid(int kind);
// The symbol-table record kind (symbol_table.h) behind a legacy kind; 0 for another kind. Kind 27 is the
// viewport table.
int LegacyKindRecordKind(int kind);
// 1 for the kinds with caches (22, 23, 24, 28).
int LegacyKindCached(int kind);

// ---- Index to id ------------------------------------------------------------------------------------------

// The id of the record at a legacy index of the table of a legacy kind of the database (null: the current
// drawing) → 0 and the id, or the status of the table's open or of the look-up (24 for an index without a
// record or another kind; 15 without a database or table). A negative index, and for kind 27 an index of 0
// or below, gives the null id and 0 without a look-up. Block indexes -3 and -2 name the two space blocks.
// The cached kinds push a found id into their forward cache.
int ObjectIdFromIndexSlow(ObjectId* outId, int index, int kind, ApiDatabase* database);

// The cached conversion: for 22, 23, 24, 28 the current entry of the kind's forward cache when (index,
// database) equals it; the previous entry swapped to the front when it equals that; else the slow form.
// Other kinds go straight to the slow form. A failed look-up is a fatal report. Answers outId.
ObjectId* ObjectIdFromIndex(ObjectId* outId, int index, int kind, ApiDatabase* database);

// The forward cache of a cached kind (null for another kind); its entries keep the database asked for.
IndexIdCache* LegacyForwardCacheOf(int kind);

// The entity base's caches (IndexIdCacheLookupHook): the previous entry swapped to the front, else the
// slow form made the most recent entry; a failure is fatal. Answers outId.
ObjectId* IndexIdCacheLookupInTables(IndexIdCache* cache, ObjectId* outId, std::int16_t index,
                                     ApiDatabase* database);

// ---- Id to index ------------------------------------------------------------------------------------------

// The legacy index of a record id: for 22, 23, 24, 28 through the reverse cache (current entry, or the
// previous one swapped to the front), else TableIndexOfId; its failure is a fatal report. The null id
// gives -1 (0 for kind 27).
int IndexFromObjectId(ObjectId id, int kind);
// The same, answering the failure instead (out index, id, kind) → 0 or the look-up's status.
int IndexOfObjectId(int* outIndex, ObjectId id, int kind);

// Empties the forward and reverse caches (the current drawing changed or went).
void LegacyIdCachesReset();

// ---- Handles and names ------------------------------------------------------------------------------------

// The id of a handle of the current drawing → 1 with the node's id, or 0 (no drawing, no such handle, an
// undone creation, or a node that is neither resident nor loadable after its forwarding links).
int ObjectIdFromHandle(const Handle64& handle, ObjectId* outId);

// The node's handle as 8 bytes, most significant first (a forwarded node answers its target's handle).
void HandleFromNode(const HandleNode* node, std::uint8_t outHandle[8]);

// The id an object stands for in the command layer: a block record answers the id of its block-begin
// marker when it has one; any other object, a record without a marker, or an id that does not open,
// answers itself.
ObjectId IdThroughOwner(ObjectId id);

// Finds a symbol table of the current drawing by its name → its id, or the null id. The programming
// layer installs the full look-up; without it the tables' fixed names (SymbolTableFixedName) are matched,
// ignoring case. The installer answers the previous hook.
using SymbolTableLookupByNameHook = ObjectId (*)(const char* tableName);
SymbolTableLookupByNameHook SymbolTableLookupByNameHookSet(SymbolTableLookupByNameHook hook);
ObjectId SymbolTableLookupByName(const char* tableName);

// The record of that name in the table of that name (IdThroughOwner of it) → its id, or the null id when
// the table or the record cannot be found or opened.
ObjectId SymbolIdByName(const char* tableName, const char* name);

}  // namespace drafter
