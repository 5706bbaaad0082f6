// Legacy table access: the eleven table handles of the current drawing and their entries by index.
//
// Command code addresses symbol-table records by a legacy index into a table and through the flat entry
// of legacy_table.h (LegacyTableEntry). This module keeps the handles of the current drawing's tables
// (filled by LegacyDatabaseBind, cleared when the drawing goes), and fetches, stores, looks up, lists,
// flags, erases and marks records by index. Entries convert to and from records through table_entries.h.
//
// Tables, in the handles' order (never change: command code names the handles by number):
//   1 block, 2 layer, 3 text style, 4 text font, 5 linetype, 6 view, 7 coordinate system, 8 viewport,
//   9 application id, 10 dimension style, 11 viewport entity.
// A table's number is also its legacy kind, which decides the record class of a new record.
//
// Misuse (a null handle, an index out of range) and database failures are fatal reports; look-ups and
// listings answer -1 for "none".
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/tables/legacy_table.h"
#include "foundation/object_id.h"

namespace drafter {

class ApiDatabase;
class ApiTableRecord;
struct HandleNode;

// ---- Handles ----------------------------------------------------------------------------------------------

// The handles' numbers are the tables' record kinds (symbol_table.h).
constexpr int kLegacyTableBlock = kRecordKindBlock;
constexpr int kLegacyTableLayer = kRecordKindLayer;
constexpr int kLegacyTableTextStyle = kRecordKindTextStyle;
constexpr int kLegacyTableTextFont = kRecordKindFourth;
constexpr int kLegacyTableLinetype = kRecordKindLinetype;
constexpr int kLegacyTableView = kRecordKindView;
constexpr int kLegacyTableUcs = kRecordKindUcs;
constexpr int kLegacyTableViewport = kRecordKindViewport;
constexpr int kLegacyTableAppId = kRecordKindAppId;
constexpr int kLegacyTableDimStyle = kRecordKindDimStyle;
constexpr int kLegacyTableViewportEntity = kRecordKindViewportNumber;
constexpr int kLegacyTableCount = kRecordKindCount;

// The handle of a table 1..11 (the layer handle is legacy_table.h's second handle); null for another
// number. A handle holds the null id while no drawing is bound.
LegacyTableHandle* LegacyTableHandleOf(int table);

// The global entries of the block, layer, text-style and linetype tables (the store shortcuts' records).
LegacyTableEntry* LegacyBlockEntry();
LegacyTableEntry* LegacyLayerEntry();
LegacyTableEntry* LegacyTextStyleEntry();
LegacyTableEntry* LegacyLinetypeEntry();

// The ids of the two space block records of the bound drawing (0 model, 1 paper).
ObjectId LegacySpaceBlockId(int which);

// Binds the command layer to a drawing that becomes current: the eleven handles, the space ids, empty
// caches, and with copyHeader the header settings copied into the legacy globals (HeaderSyncToLegacy; a
// failure is a fatal report). A null database unbinds.
void LegacyDatabaseBind(ApiDatabase* database, int copyHeader);
// Clears the handles, the space ids and the caches (the current drawing went).
void LegacyDatabaseForget();

// ---- Counts and kinds -------------------------------------------------------------------------------------

// The table's ordinary record count (the special records of the block and linetype tables not counted).
int LegacyTableCount(const LegacyTableHandle* handle);
// The most records the command layer addresses in the table.
int LegacyTableMaxIndex(const LegacyTableHandle* handle);
// The table's legacy kind 1..11.
int TableKind(const LegacyTableHandle* handle);

// ---- Fetch and store --------------------------------------------------------------------------------------

// The second fetch routine (the object layer's LegacyTableFetchAlt): LegacyTableFetch, or 22 when the
// drawing has no such table. A null handle is a fatal report.
int LegacyTableFetchAltInTables(const LegacyTableHandle* handle, int index, LegacyTableEntry* entry);
// LegacyTableFetch (legacy_table.h) of the block table into the global block entry.
int LegacyTableFetchFirst(int index);

// Stores the entry as record index of the table: below the count the record is opened, otherwise a new
// record of the table's kind is appended (whatever the index). The entry converts after the table
// closes; flag 0x80 erases the record, else it is unerased → 0. An entry the checks refuse (an index
// naming nothing the drawing has) leaves an existing record unchanged and answers the check's status. A
// null handle or entry, an index outside 0..32767, and every other database failure are fatal reports.
int LegacyTableStore(const LegacyTableHandle* handle, int index, const LegacyTableEntry* entry);

// Store the global entry of their table as record index, with flag 0x40 set. The layer store needs the
// entry's linetype index to be 0 or more (fatal). The linetype store keeps flags 0x01 to 0x20 and clears
// 0x80; an index of 32766 or more prints message (642, 1) with 32765 and stores nothing.
int BlockEntryStore(int index);
int LayerEntryStore(int index);
int TableEntryStoreThird(int index);
int TableEntryStoreFourth(int index);
// The highest number message (642, 1) names.
constexpr int kLinetypeIndexLast = 32765;

// ---- Names ------------------------------------------------------------------------------------------------

// The record of that name, erased records included → its index, or -1 when there is none (22 and 80
// from the table; also a handle of a drawing without the table) or when it is erased (the entry is then
// filled, with flag 0x80 set). Null arguments and other failures are fatal reports. The object layer's
// TableLookupByName (table_services.h) comes here once installed.
int TableLookupByNameInTables(const LegacyTableHandle* handle, const char* name, LegacyTableEntry* entry);

// The layer of that name (mapped through the code page) → its index; made with colour 7, linetype 0 at
// the end of the table when absent (the per-style font tables are resized); -1 for an invalid name and
// without a bound drawing with layer and linetype tables.
int LayerFindOrCreateInTables(const char* name);

// The name of dimension style index into the buffer (size bytes) → 1; a style with flag 0x01 is written
// with its index (kTableRecordNameFormat). An erased style or an index below -1 or not below the count
// gives the empty text and 0.
int TableRecordName(int index, char* buffer, std::size_t size);
constexpr const char* kTableRecordNameFormat = "%s|%d";

// ---- Flags ------------------------------------------------------------------------------------------------

// Record index's legacy flags (0x80 when erased) become (flags AND mask) OR (bits AND 0xFF); bit 0x80
// erases the record, else it is unerased → 0. Index outside 0..32767 and failures are fatal reports.
int TableSetRecordFlags(const LegacyTableHandle* handle, int index, int mask, int bits);
void TableEraseRecord(const LegacyTableHandle* handle, int index);
void TableMarkRecord(const LegacyTableHandle* handle, int index);

// One bit per layer index (byte i / 8, bit i mod 8): set when the layer has flag 0x02.
constexpr int kLayerFlagBitsSize = 4096;
std::uint8_t* LayerFlagBits();
int LayerFlagBitsCollect();

// ---- Listing ----------------------------------------------------------------------------------------------

// Hands out a table's records one per call: the qualifying records (not erased, none of skipFlags) below
// sortFrom in index order, then the others in ascending name order; with more qualifying records than the
// listing threshold all of them in index order. restart starts a new listing → the index (entry filled),
// or -1 when none is left.
int TableListMatching(const LegacyTableHandle* handle, LegacyTableEntry* entry, int sortFrom, int skipFlags,
                      int restart);
// The listing threshold: a drawing-wide setting the application installs; without it kListingThreshold.
using ListingThresholdHook = int (*)();
ListingThresholdHook ListingThresholdHookSet(ListingThresholdHook hook);
constexpr int kListingThreshold = 200;

// ---- Records ----------------------------------------------------------------------------------------------

// Adds the record to the table → 1, or 0 with ProgramErrorNumber 1095 when the name is taken. Null
// arguments and other failures are fatal reports.
int TableAddRecord(const LegacyTableHandle* handle, ApiTableRecord* record);
constexpr std::int16_t kProgramErrorNameTaken = 1095;

// 1 when the node's object is an entity or a symbol-table record (or has no class), else 0.
int ObjectIsEntityOrRecord(HandleNode* node);

// Open an object by id and check its class: a block record (B), a viewport record (C) → status; a class
// mismatch closes it again and answers 46 with null.
int OpenObjectCheckedB(ApiTableRecord** out, ObjectId id, int mode);
int OpenObjectCheckedC(ApiTableRecord** out, ObjectId id, int mode);
// The table records' two operations the command layer does not support: each only checks that the record
// is open (fatal report 44 otherwise) and answers -1.
int TableRecordUnsupported(const ApiTableRecord* record);

// Installs the table services of the object layer: the look-up and fetch of TableServicesSetHooks, the
// memory filer's legacy references, the entity access's linetype index, the entity base's layer maker and
// cache (EntityServicesInstall) and the full record-to-entry conversion. The forget of the current drawing
// goes through the current-entity record's hook (CurrentEntityHooksInstall).
void LegacyTablesInstall();
// Removes what LegacyTablesInstall installed (the object layer's defaults come back).
void LegacyTablesRemove();

}  // namespace drafter
