// Legacy table access.
#include "editing/legacy_tables.h"
#include "editing/layer_colours.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "database/tables/header_vars.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/entity/entity_access.h"
#include "database/core/handle_node.h"
#include "database/filing/memory_filer.h"
#include "database/core/object_open.h"
#include "database/tables/symbol_table.h"
#include "database/tables/table_record_filing.h"
#include "database/tables/table_services.h"
#include "editing/editing_hooks.h"
#include "editing/entity_services.h"
#include "editing/legacy_ids.h"
#include "editing/settings_copy.h"
#include "editing/table_entries.h"
#include "foundation/fatal.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/status.h"

namespace drafter {

namespace legacy_tables_detail {

// Callers pass their own __LINE__, so the report points at the failing step and not at this
// helper. Because it never returns, code after a failed check can go on using the pointer or
// status without a further test.
[[noreturn]] void TablesFatal(int line, int status) {
    FatalReport("%s(%d): %s", __FILE__, line, StatusText(status));
}

// A failed close is treated like any other database failure: nothing in this module goes on after
// it.
void CloseOrFatal(int line, ApiObject* object) {
    if (const int status = ObjectClose(object); status != kStatusOk) TablesFatal(line, status);
}

// The handles but the layer's (legacy_table.h keeps that one), indexed by table number.
LegacyTableHandle g_handles[kLegacyTableCount + 1] = {};
// These entries are working buffers shared by all callers. Code fills one, edits it and calls the
// matching store routine, so another fetch into the same entry in between replaces the edits.
LegacyTableEntry g_blockEntry{};
LegacyTableEntry g_textStyleEntry{};
LegacyTableEntry g_linetypeEntry{};
ObjectId g_spaceIds[2] = {kNullObjectId, kNullObjectId};
// One bit per layer: 4096 bytes hold 32768 bits, which covers the legacy indexes 0 to 32767.
std::uint8_t g_layerBits[kLayerFlagBitsSize] = {};
ListingThresholdHook g_listingThreshold = nullptr;

// The listing state of TableListMatching.
struct ListingState {
    // The name given out last in the name-ordered part. The empty text sorts before every other
    // name, so it stands for "nothing given out yet".
    char lastName[kLegacyNameMax + 1] = {};
    // low and high bound the indexes still worth scanning, both included. The starting values 0
    // and -1 make an empty range, so a call without restart before any listing has begun answers
    // -1.
    int low = 0;
    int high = -1;
    int qualifying = 0;
    // Records at indexes below this limit are given out in index order, the others in name order.
    int indexLimit = 0;
};
// There is one listing for the whole program: a restart for one table drops the position of a
// listing still running on another.
ListingState g_listing;

// The legacy index limits of a store or flag change.
constexpr int kLegacyIndexMax = 32767;
// Message (642, 1): the linetype table is full.
constexpr int kTablesMessageGroup = 642;
constexpr int kLinetypeTableFullItem = 1;
constexpr const char* kLinetypeTableFullText = "The linetype table is full: at most %d linetypes.\n";
// The flag every store of a global entry sets, and the bits the linetype store keeps.
constexpr std::uint8_t kEntryFlagStored = 0x40;
constexpr std::uint8_t kEntryFlagErased = 0x80;
constexpr std::uint8_t kLinetypeKeptFlags = 0x3F;

// Returns the implementation object behind an open table; a table object without one ends in a
// report of the wrong class.
SymbolTableImpl* TableImplOrFatal(int line, ApiSymbolTable* table) {
    SymbolTableImpl* impl = SymbolTableImplOf(table);
    if (!impl) TablesFatal(line, kStatusWrongClass);
    return impl;
}

// Leaves the two special records out of the total: a table that has them and reports 5 records
// counts as 3. Legacy indexes below this count name existing records.
int OrdinaryCount(const SymbolTableImpl* table) {
    return table->SymbolTableCount() - (table->HasSpecialRecords() ? 2 : 0);
}

// Opens record index of an open table for write, erased records included (fatal).
ApiTableRecord* OpenRecordForWrite(int line, SymbolTableImpl* table, int index) {
    ApiTableRecord* record = nullptr;
    if (const int status = table->SymbolTableOpenRecordAt(index, &record, kOpenForWrite, 1); status != kStatusOk)
        TablesFatal(line, status);
    return record;
}

// Erases the record when wanted, unerases it otherwise (fatal).
void SetErased(int line, ApiTableRecord* record, bool erased) {
    // A record already in the wanted state is left alone, so DbObjectErase is called for a real
    // change only.
    if ((DbObjectIsErased(record) != 0) == erased) return;
    if (const int status = DbObjectErase(record, erased ? 1 : 0); status != kStatusOk) TablesFatal(line, status);
}

int StoreGlobal(int table, LegacyTableEntry* entry, int index) {
    // The flag is set in the caller's entry itself, so the global entry still carries 0x40 after
    // the store.
    entry->flags = static_cast<std::uint8_t>(entry->flags | kEntryFlagStored);
    return LegacyTableStore(LegacyTableHandleOf(table), index, entry);
}

// The id of an erased record of the name (mapped through the code page) → 0, or 22 when there is none.
int FindErasedByName(SymbolTableImpl* table, const char* name, ObjectId* outId) {
    // The key is cut to kLegacyNameMax characters and mapped before the comparison, which is exact
    // and case-sensitive.
    char key[kLegacyNameMax + 1];
    std::snprintf(key, sizeof key, "%s", name);
    StrMapCodePage(key);
    const int count = OrdinaryCount(table);
    // Positions are walked upwards, so when several erased records share the name the lowest
    // position wins. Records that cannot be reached or opened are passed over, not reported.
    for (int i = 0; i < count; ++i) {
        ObjectId id = kNullObjectId;
        if (table->SymbolTableIdAtPosition(i, &id) != kStatusOk || id == kNullObjectId) continue;
        // The erased state is read from the node, which spares opening the live records.
        if (!HandleNodeIsErased(ObjectIdToNode(id))) continue;
        ApiTableRecord* record = nullptr;
        if (ObjectOpenAsTableRecord(&record, id, kOpenForRead, 1) != kStatusOk) continue;
        const TableRecordImpl* impl = TableRecordImplOf(record);
        const bool same = impl && impl->NameField() && std::strcmp(impl->NameField(), key) == 0;
        // The record is closed before the result is used; the caller gets the id alone and opens
        // the record again itself.
        CloseOrFatal(__LINE__, record);
        if (same) {
            *outId = id;
            return kStatusOk;
        }
    }
    return kStatusNameNotFound;
}

// The hook is asked on each call, so a changed setting takes effect at the next listing restart.
int ListingThreshold() {
    return g_listingThreshold ? g_listingThreshold() : kListingThreshold;
}


// Turns a legacy reference, a kind and an index, into an object id. Kinds 1 to 11 are read as
// table numbers and translated first; other kinds are taken as legacy kinds as they stand. For
// example, kLegacyTableBlock with value 3 asks for the id at index 3 of kLegacyKindBlock.
std::uint32_t MemoryFilerReference(std::int16_t kind, std::uint32_t value) {
    int legacyKind = kind;
    if (kind >= 1 && kind <= kLegacyTableCount) {
        // A table number: the legacy kind of its table, where it has one.
        switch (kind) {
            case kLegacyTableBlock:
                legacyKind = kLegacyKindBlock;
                break;
            case kLegacyTableLayer:
                legacyKind = kLegacyKindLayer;
                break;
            case kLegacyTableTextStyle:
                legacyKind = kLegacyKindTextStyle;
                break;
            case kLegacyTableLinetype:
                legacyKind = kLegacyKindLinetype;
                break;
            case kLegacyTableUcs:
                legacyKind = kLegacyKindUcs;
                break;
            case kLegacyTableAppId:
                legacyKind = kLegacyKindAppId;
                break;
            case kLegacyTableDimStyle:
                legacyKind = kLegacyKindDimStyle;
                break;
            case kLegacyTableViewport:
                legacyKind = kLegacyKindViewport;
                break;
            default:
                // A table with no legacy kind in this list has no index to resolve, so the value
                // goes back unchanged.
                return value;
        }
    }
    // A kind that is not valid also hands the value back unchanged, unlike a valid kind whose
    // index does not resolve, which gives the null id below.
    if (!LegacyKindValid(legacyKind)) return value;
    ObjectId id = kNullObjectId;
    // The value is read as signed: 0xFFFFFFFF becomes index -1.
    const int index = static_cast<std::int32_t>(value);
    if (ObjectIdFromIndexSlow(&id, index, legacyKind, nullptr) != kStatusOk) return kNullObjectId;
    return id;
}

// An entity of a damaged drawing may name a record that is no linetype: index 0 then, never a fatal
// report.
std::uint16_t LinetypeIndexOf(ObjectId linetype) {
    int index = 0;
    // The index is set to 0 again on failure, so nothing the failed call may have left in it is
    // used.
    if (IndexOfObjectId(&index, linetype, kLegacyKindLinetype) != kStatusOk) index = 0;
    return static_cast<std::uint16_t>(index);
}

}  // namespace legacy_tables_detail

using namespace legacy_tables_detail;

// ---- Handles ----------------------------------------------------------------------------------------------

LegacyTableHandle* LegacyTableHandleOf(int table) {
    // The layer table is answered first because its handle lives elsewhere. Slot 0 and the layer's
    // slot of g_handles are therefore never handed out; the extra element lets table numbers serve
    // as indexes directly.
    if (table == kLegacyTableLayer) return LegacyTableSecondHandle();
    if (table < 1 || table > kLegacyTableCount) return nullptr;
    return &g_handles[table];
}

LegacyTableEntry* LegacyBlockEntry() {
    return &g_blockEntry;
}
LegacyTableEntry* LegacyLayerEntry() {
    return LegacyTableSecondEntry();
}
LegacyTableEntry* LegacyTextStyleEntry() {
    return &g_textStyleEntry;
}
LegacyTableEntry* LegacyLinetypeEntry() {
    return &g_linetypeEntry;
}

// The range test guards the two-element array: a number other than 0 or 1 gives the null id.
ObjectId LegacySpaceBlockId(int which) {
    return which == 0 || which == 1 ? g_spaceIds[which] : kNullObjectId;
}

void LegacyDatabaseForget() {
    // Going through LegacyTableHandleOf reaches the layer handle too, which a plain loop over
    // g_handles would miss.
    for (int table = 1; table <= kLegacyTableCount; ++table) LegacyTableHandleOf(table)->tableId = kNullObjectId;
    g_spaceIds[0] = g_spaceIds[1] = kNullObjectId;
    // A listing position belongs to the old drawing's table, so it must not carry over to the next
    // one.
    g_listing = ListingState{};
    LegacyIdCachesReset();
    LayerColourTableClear();
}

void LegacyDatabaseBind(ApiDatabase* database, int copyHeader) {
    // Clearing first means a null database leaves everything unbound, and no id of the previous
    // drawing survives a bind.
    LegacyDatabaseForget();
    DatabaseImpl* db = DatabaseImplOf(database);
    if (!db) return;
    // A damaged drawing's header may name a table that is missing or is no table of its kind: that
    // handle stays null (as for a drawing without the table) and the reference is counted.
    for (int table = 1; table <= kLegacyTableCount; ++table) {
        const ObjectId id = db->TableId(table);
        // A null id is an absent table and is not counted as unresolved; only an id that is
        // present but unusable is.
        const bool usable = id != kNullObjectId && LegacyTableIdUsable(id, table);
        if (id != kNullObjectId && !usable) LegacyUnresolvedNote();
        LegacyTableHandleOf(table)->tableId = usable ? id : kNullObjectId;
    }
    g_spaceIds[0] = db->SpaceBlockRecordId(kSpaceBlockRecordFirst);
    g_spaceIds[1] = db->SpaceBlockRecordId(kSpaceBlockRecordSecond);
    // The header's references that do not resolve come over as the standard records (counted there): what
    // fails here is no legacy copy installed or no memory.
    if (copyHeader) {
        if (const int status = HeaderSyncToLegacy(db->HeaderVariables()); status != kStatusOk)
            TablesFatal(__LINE__, status);
        // The view settings the drawing was saved with (fast zoom, resolution, isometric plane, ...); a
        // damaged record leaves the settings in force.
        static_cast<void>(ActiveViewportSettingsCopy(db, 0));
    }
    // The forget at the top emptied the colour table; it is filled again only here, once the layer
    // handle names the new drawing's table.
    LayerColourTableRebuild();
}

// ---- Counts and kinds -------------------------------------------------------------------------------------

int LegacyTableCount(const LegacyTableHandle* handle) {
    // Opens and closes the table on each call, so callers need not hold it open. A table that
    // cannot be opened counts as 0, the same answer as for an empty one.
    ApiSymbolTable* table = LegacyTableOpen(handle, kOpenForRead);
    if (!table) return 0;
    const int count = OrdinaryCount(TableImplOrFatal(__LINE__, table));
    CloseOrFatal(__LINE__, table);
    return count;
}

int LegacyTableMaxIndex(const LegacyTableHandle* handle) {
    ApiSymbolTable* table = LegacyTableOpen(handle, kOpenForRead);
    if (!table) return 0;
    // This is the table's own legacy count, taken as it is: the special records are not subtracted
    // here as they are in LegacyTableCount.
    const int count = TableImplOrFatal(__LINE__, table)->TableLegacyCount();
    CloseOrFatal(__LINE__, table);
    return count;
}

int TableKind(const LegacyTableHandle* handle) {
    ApiSymbolTable* table = LegacyTableOpen(handle, kOpenForRead);
    // 0 is not a table number, so it tells the caller that the table could not be opened.
    if (!table) return 0;
    const int kind = TableImplOrFatal(__LINE__, table)->Kind();
    CloseOrFatal(__LINE__, table);
    return kind;
}

// ---- Fetch and store --------------------------------------------------------------------------------------

int LegacyTableFetchAltInTables(const LegacyTableHandle* handle, int index, LegacyTableEntry* entry) {
    if (!handle) TablesFatal(__LINE__, kStatusNullArgument);
    // The missing table is answered here, before LegacyTableFetch sees a handle with the null id.
    if (handle->tableId == kNullObjectId) return kStatusNameNotFound;
    return LegacyTableFetch(handle, index, entry);
}

int LegacyTableFetchFirst(int index) {
    // Fills the same entry that BlockEntryStore writes, so fetch, edit and store form one
    // sequence.
    return LegacyTableFetch(LegacyTableHandleOf(kLegacyTableBlock), index, &g_blockEntry);
}

int LegacyTableStore(const LegacyTableHandle* handle, int index, const LegacyTableEntry* entry) {
    if (!handle || !entry) TablesFatal(__LINE__, kStatusNullArgument);
    // The range is checked before the table is opened. An index inside the range but past the last
    // record is allowed and leads to an append.
    if (index < 0 || index > kLegacyIndexMax) TablesFatal(__LINE__, kStatusIndexOutOfRange);
    ApiSymbolTable* table = LegacyTableOpen(handle, kOpenForWrite);
    if (!table) return kStatusNotOpen;
    SymbolTableImpl* impl = TableImplOrFatal(__LINE__, table);
    ApiTableRecord* record = nullptr;
    // An entry stored past the end lands at the end.
    const bool existing = index < OrdinaryCount(impl);
    // With 5 ordinary records, index 2 stays 2 and index 40 becomes 5. The count is taken before
    // the append, so this is the index the new record gets; the colour update at the end relies on
    // it.
    const int stored = existing ? index : OrdinaryCount(impl);
    if (existing) {
        record = OpenRecordForWrite(__LINE__, impl, index);
    } else {
        // Past the end: one record is appended, whatever the index.
        record = ApiTableRecordNewOfKind(impl->Kind());
        ObjectId id = kNullObjectId;
        if (!record) TablesFatal(__LINE__, kStatusOutOfMemory);
        // The record joins the table before its fields are filled, so a conversion that fails
        // later finds it already appended.
        if (const int status = impl->SymbolTableAppend(&id, record, 0, 0); status != kStatusOk) {
            TablesFatal(__LINE__, status);
        }
    }
    // Only the table is closed here. The record stays open for the conversion and is closed
    // separately on each path that returns.
    CloseOrFatal(__LINE__, table);
    TableRecordImpl* recordImpl = TableRecordImplOf(record);
    if (!recordImpl) TablesFatal(__LINE__, kStatusWrongClass);
    if (const int status = EntryToRecord(recordImpl, entry); status != kStatusOk) {
        // An entry that names what the drawing does not have (a damaged drawing's tables) leaves an existing
        // record as it was: the entry checks come before any field is written, and the caller hears why.
        if (existing) {
            // This return also skips the erase step and the colour update, so the record's erased
            // state and the display colours stay as they were.
            CloseOrFatal(__LINE__, record);
            return status;
        }
        // A new record cannot be left as it was: it is already in the table without its values, so
        // the failure is fatal.
        TablesFatal(__LINE__, status);
    }
    // The flag works both ways: storing an entry without 0x80 over an erased record brings that
    // record back.
    SetErased(__LINE__, record, (entry->flags & kEntryFlagErased) != 0);
    CloseOrFatal(__LINE__, record);
    // The display's colour table follows the layer table.
    if (handle->tableId == LegacyTableHandleOf(kLegacyTableLayer)->tableId)
        LayerColourEntryUpdate(stored, entry);
    return kStatusOk;
}

int BlockEntryStore(int index) {
    return StoreGlobal(kLegacyTableBlock, &g_blockEntry, index);
}

int LayerEntryStore(int index) {
    // Checked before the entry is touched, so a negative linetype index stops the store before
    // flags or table change.
    if (LegacyLayerEntry()->linetypeIndex < 0) TablesFatal(__LINE__, kStatusBadArgument);
    return StoreGlobal(kLegacyTableLayer, LegacyLayerEntry(), index);
}

int TableEntryStoreThird(int index) {
    return StoreGlobal(kLegacyTableTextStyle, &g_textStyleEntry, index);
}

int TableEntryStoreFourth(int index) {
    // The limit applies to the requested index, not to the number of linetypes in the table.
    if (index >= kLinetypePositionByBlock) {
        ConsolePrint(MsgTextOr(kTablesMessageGroup, kLinetypeTableFullItem, kLinetypeTableFullText),
                     kLinetypeIndexLast);
        // The caller gets the same 0 as after a store; the printed message is the only sign that
        // nothing was written.
        return kStatusOk;
    }
    // Clearing 0x80 means a linetype store never erases and always leaves its record unerased. For
    // example, flags 0xC5 become 0x05 here, and StoreGlobal then makes them 0x45.
    g_linetypeEntry.flags = static_cast<std::uint8_t>(g_linetypeEntry.flags & kLinetypeKeptFlags);
    return StoreGlobal(kLegacyTableLinetype, &g_linetypeEntry, index);
}

// ---- Names ------------------------------------------------------------------------------------------------

int TableLookupByNameInTables(const LegacyTableHandle* handle, const char* name, LegacyTableEntry* entry) {
    // All three pointers are needed, since a found record is converted straight into the entry.
    if (!handle || !name || !entry) TablesFatal(__LINE__, kStatusNullArgument);
    if (handle->tableId == kNullObjectId) return -1;  // a drawing without the table
    ApiSymbolTable* table = LegacyTableOpen(handle, kOpenForRead);
    if (!table) return -1;
    SymbolTableImpl* impl = TableImplOrFatal(__LINE__, table);
    ObjectId id = kNullObjectId;
    int found = impl->SymbolTableLookup(name, &id, 0, 0);
    // The table's look-up walks live records only: an erased one of the name is looked for by position.
    if (found == kStatusNameNotFound) found = FindErasedByName(impl, name, &id);
    // On this path the entry has not been written. A caller that wants to tell "none" from
    // "erased" must clear the entry's flags before the call.
    if (found == kStatusNameNotFound || found == kStatusErased) {
        CloseOrFatal(__LINE__, table);
        return -1;
    }
    if (found != kStatusOk) TablesFatal(__LINE__, found);
    ApiTableRecord* record = nullptr;
    // The last argument admits erased records; without it a record found by FindErasedByName could
    // not be opened.
    if (const int status = ObjectOpenAsTableRecord(&record, id, kOpenForRead, 1); status != kStatusOk)
        TablesFatal(__LINE__, status);
    TableRecordImpl* recordImpl = TableRecordImplOf(record);
    if (!recordImpl) TablesFatal(__LINE__, kStatusWrongClass);
    RecordToEntry(recordImpl, entry);
    // Stays -1 for an erased record, though the entry is filled: callers that test only the index
    // treat the name as absent.
    int index = -1;
    if (DbObjectIsErased(record)) {
        entry->flags = static_cast<std::uint8_t>(entry->flags | kEntryFlagErased);
    } else {
        // The look-up yields an id, so the index is asked of the record while it is still open.
        index = TableRecordIndex(recordImpl);
    }
    CloseOrFatal(__LINE__, record);
    CloseOrFatal(__LINE__, table);
    return index;
}

// Works through the global layer entry, which holds the found or newly made layer when an index is
// returned. Whatever a caller had prepared in that entry is lost.
int LayerFindOrCreateInTables(const char* name) {
    if (!name) return -1;
    char mapped[kLegacyNameMax + 1];
    // The name is cut to kLegacyNameMax characters before mapping and checking, so the checks see
    // the text that will be stored.
    std::snprintf(mapped, sizeof mapped, "%s", name);
    StrMapCodePage(mapped);
    // A name holding * or ? is refused even if NameIsValid accepts it.
    if (!NameIsValid(mapped, 0) || std::strpbrk(mapped, "*?")) return -1;
    const LegacyTableHandle* handle = LegacyTableHandleOf(kLegacyTableLayer);
    // A new layer takes linetype 0: a drawing without both tables gets none.
    if (handle->tableId == kNullObjectId || LegacyTableHandleOf(kLegacyTableLinetype)->tableId == kNullObjectId)
        return -1;
    LegacyTableEntry* entry = LegacyLayerEntry();
    // An erased layer of the name also answers -1, so the code goes on to append a new record
    // instead of reviving the old one.
    if (const int index = TableLookupByNameInTables(handle, mapped, entry); index >= 0) return index;
    // The copy takes the full size of the entry's name field, so the mapped buffer must stay at
    // least that large.
    std::memcpy(entry->name, mapped, sizeof entry->name);
    // The look-up may have filled the entry from an erased layer, so its values are set afresh
    // here before the store.
    entry->colorIndex = kLayerMadeColor;
    entry->linetypeIndex = 0;
    entry->flags = 0;
    entry->dependencyIndex = -1;
    // The count is one past the last index, which makes the store append: with 4 layers the new
    // one gets index 4.
    const int index = LegacyTableCount(handle);
    LayerEntryStore(index);
    FontTablesResize();
    return index;
}

int TableRecordName(int index, char* buffer, std::size_t size) {
    if (!buffer || size == 0) return 0;
    // Emptied before the checks, so each later return of 0 leaves an empty text in the buffer.
    buffer[0] = '\0';
    const LegacyTableHandle* handle = LegacyTableHandleOf(kLegacyTableDimStyle);
    // The null handle is tested before the count is asked for. Index -1 passes this line and is
    // turned away by the next test, with the same empty result.
    if (index < -1 || handle->tableId == kNullObjectId || index >= LegacyTableCount(handle)) return 0;
    LegacyTableEntry entry{};
    if (index < 0 || LegacyTableFetch(handle, index, &entry) != kStatusOk) return 0;
    if (entry.flags & kEntryFlagErased) return 0;
    if (entry.flags & 0x01) {
        // A style named "A" at index 3 gives "A|3". Text longer than the buffer is cut to size - 1
        // characters.
        std::snprintf(buffer, size, kTableRecordNameFormat, entry.name, index);
    } else {
        std::snprintf(buffer, size, "%s", entry.name);
    }
    return 1;
}

// ---- Flags ------------------------------------------------------------------------------------------------

int TableSetRecordFlags(const LegacyTableHandle* handle, int index, int mask, int bits) {
    if (index < 0 || index > kLegacyIndexMax) TablesFatal(__LINE__, kStatusIndexOutOfRange);
    // Opening the table for read is enough, because only the record changes; the record itself is
    // opened for write.
    ApiSymbolTable* table = LegacyTableOpen(handle, kOpenForRead);
    if (!table) return kStatusNotOpen;
    ApiTableRecord* record = OpenRecordForWrite(__LINE__, TableImplOrFatal(__LINE__, table), index);
    CloseOrFatal(__LINE__, table);
    TableRecordImpl* impl = TableRecordImplOf(record);
    if (!impl) TablesFatal(__LINE__, kStatusWrongClass);
    int flags = TableRecordLegacyFlags(impl);
    // The erased state is kept by the object and not by the record's flags, so it is added here.
    // Without this, a mask of 255 would unerase an erased record.
    if (DbObjectIsErased(record)) flags |= kEntryFlagErased;
    // Mask 255 with bits 128 turns 0x41 into 0xC1, which erases; mask 0x7F with bits 0 turns 0xC1
    // back into 0x41, which unerases.
    flags = (flags & mask) | (bits & 0xFF);
    TableRecordApplyFlags(impl, flags);
    SetErased(__LINE__, record, (flags & kEntryFlagErased) != 0);
    CloseOrFatal(__LINE__, record);
    return kStatusOk;
}

void TableEraseRecord(const LegacyTableHandle* handle, int index) {
    // Mask 255 keeps all present flags and 128 adds 0x80, the erase bit.
    TableSetRecordFlags(handle, index, 255, 128);
}

void TableMarkRecord(const LegacyTableHandle* handle, int index) {
    // Adds 0x40 and keeps the rest; an erased record stays erased, since its 0x80 is read back and
    // kept.
    TableSetRecordFlags(handle, index, 255, 64);
}

std::uint8_t* LayerFlagBits() {
    // Gives out the module's own array, not a copy: its contents change with the next
    // LayerFlagBitsCollect.
    return g_layerBits;
}

int LayerFlagBitsCollect() {
    const LegacyTableHandle* handle = LegacyTableHandleOf(kLegacyTableLayer);
    ApiSymbolTable* table = LegacyTableOpen(handle, kOpenForRead);
    if (!table) return 0;
    SymbolTableImpl* impl = TableImplOrFatal(__LINE__, table);
    // The cap keeps i / 8 inside the array: at most 4096 * 8 = 32768 layers are recorded.
    const int count = std::min(OrdinaryCount(impl), kLayerFlagBitsSize * 8);
    LegacyTableEntry entry{};
    for (int i = 0; i < count; ++i) {
        // A layer that cannot be fetched keeps the bit it had from an earlier collection.
        if (LegacyTableFetchRecord(impl, i, &entry) != kStatusOk) continue;
        // Layer 10 falls in byte 1, bit 2, which is the value 0x04.
        const auto bit = static_cast<std::uint8_t>(1u << (i % 8));
        if (entry.flags & 0x02) {
            g_layerBits[i / 8] = static_cast<std::uint8_t>(g_layerBits[i / 8] | bit);
        } else {
            // Clearing is needed because the array is not emptied first. Bits at or past the
            // current count are not touched and keep their earlier values.
            g_layerBits[i / 8] = static_cast<std::uint8_t>(g_layerBits[i / 8] & ~bit);
        }
    }
    CloseOrFatal(__LINE__, table);
    return 0;
}

// ---- Listing ----------------------------------------------------------------------------------------------

ListingThresholdHook ListingThresholdHookSet(ListingThresholdHook hook) {
    // The previous hook is returned so a caller can put it back; null brings back
    // kListingThreshold.
    return std::exchange(g_listingThreshold, hook);
}

int TableListMatching(const LegacyTableHandle* handle, LegacyTableEntry* entry, int sortFrom, int skipFlags,
                      int restart) {
    // Erased records are skipped whatever the caller asks. The mask is built anew on each call, so
    // skipFlags must stay the same through a listing, while sortFrom is read at restart only.
    const int mask = skipFlags | kEntryFlagErased;
    ApiSymbolTable* table = LegacyTableOpen(handle, kOpenForRead);
    if (!table) return -1;
    SymbolTableImpl* impl = TableImplOrFatal(__LINE__, table);
    ListingState& s = g_listing;
    LegacyTableEntry scratch{};
    if (restart) {
        s = ListingState{};
        const int count = OrdinaryCount(impl);
        s.high = count - 1;
        s.indexLimit = sortFrom;
        // Counts over the whole table, including records below sortFrom, because the threshold
        // concerns the full length of the listing.
        for (int i = 0; i < count; ++i) {
            if (LegacyTableFetchRecord(impl, i, &scratch) == kStatusOk && (scratch.flags & mask) == 0) ++s.qualifying;
        }
        // Raising the limit to the count leaves no record for the name-ordered part, whose scan
        // refetches the remaining records on each call. The comparison is strict: with the default
        // threshold, 200 records are still sorted and 201 are not.
        if (s.qualifying > ListingThreshold()) s.indexLimit = count;
    }
    int answer = -1;
    char best[kLegacyNameMax + 1] = {};
    // Each call scans what is left of the window and gives out one record. With sortFrom 0 and the
    // names C, A, B at indexes 0, 1, 2, the calls answer 1, 2, 0 and then -1.
    for (int i = s.low; i <= s.high; ++i) {
        const bool fetched = LegacyTableFetchRecord(impl, i, &scratch) == kStatusOk;
        if (!fetched || (scratch.flags & mask) != 0) {
            // Skipped records at either end are cut off the window, so later calls do not fetch
            // them again; those in the middle are passed over each time.
            if (i == s.low) ++s.low;
            else if (i == s.high) --s.high;
            continue;
        }
        // In the index-ordered part the first qualifying record is the answer, so the scan can
        // stop at once.
        if (i < s.indexLimit) {
            answer = i;
            s.lastName[0] = '\0';
            break;
        }
        // Looks for the smallest name greater than the last one given out. Of several equal names
        // only the lowest index is given out, because the next call requires a greater name.
        if (std::strcmp(scratch.name, s.lastName) > 0) {
            if (answer < 0 || std::strcmp(scratch.name, best) < 0) {
                answer = i;
                std::memcpy(best, scratch.name, sizeof best);
            }
        } else if (i == s.low) {
            // This name has been given out already, so at the lower end it can leave the window
            // for good.
            ++s.low;
        }
    }
    if (answer >= 0) {
        // scratch holds whichever record was scanned last, so the answer is fetched again into the
        // caller's entry. When nothing is left the entry stays untouched.
        if (LegacyTableFetchRecord(impl, answer, entry) != kStatusOk) TablesFatal(__LINE__, kStatusNotOpen);
        // Only the name-ordered part keeps its place by name; the index-ordered part moves on
        // through low alone.
        if (answer >= s.indexLimit) std::memcpy(s.lastName, entry->name, sizeof s.lastName);
        // An answer in the middle of the window stays inside it and is held back later by the name
        // comparison.
        if (answer == s.low) ++s.low;
        else if (answer == s.high) --s.high;
    }
    CloseOrFatal(__LINE__, table);
    return answer;
}

// ---- Records ----------------------------------------------------------------------------------------------

int TableAddRecord(const LegacyTableHandle* handle, ApiTableRecord* record) {
    if (!handle || !record) TablesFatal(__LINE__, kStatusNullArgument);
    ApiSymbolTable* table = LegacyTableOpen(handle, kOpenForWrite);
    // This 0 leaves ProgramErrorNumber as it was; only a name clash sets it.
    if (!table) return 0;
    ObjectId id = kNullObjectId;
    const int status = TableImplOrFatal(__LINE__, table)->SymbolTableAdd(record, &id);
    // A taken name is the one failure a caller can handle, so the table is closed and control
    // returns. The record is not closed here on either path.
    if (status == kStatusDuplicateRecordName) {
        ProgramErrorNumber = kProgramErrorNameTaken;
        CloseOrFatal(__LINE__, table);
        return 0;
    }
    if (status != kStatusOk) TablesFatal(__LINE__, status);
    CloseOrFatal(__LINE__, table);
    return 1;
}

int ObjectIsEntityOrRecord(HandleNode* node) {
    ApiObject* object = nullptr;
    // Erased objects are opened too, so an erased entity still answers 1. An object that cannot be
    // opened answers 0.
    if (ObjectOpen(&object, ObjectIdFromNode(node), kOpenForRead, 1) != kStatusOk) return 0;
    const ClassDescriptor* desc = object->ClassDesc();
    const int result = !desc || IsKindOf(desc, ApiEntityClassDesc()) || IsKindOf(desc, ApiTableRecordClassDesc());
    CloseOrFatal(__LINE__, object);
    return result ? 1 : 0;
}

namespace legacy_tables_detail {

// On success the object stays open in the requested mode and the caller must close it; on failure
// nothing is left open and *out is null.
int OpenChecked(ApiTableRecord** out, ObjectId id, int mode, const ClassDescriptor* wanted) {
    *out = nullptr;
    ApiObject* object = nullptr;
    // The last argument is 0 here, where the calls that accept erased objects pass 1.
    if (const int status = ObjectOpen(&object, id, mode, 0); status != kStatusOk) return status;
    const ClassDescriptor* desc = object->ClassDesc();
    // This test must come before the cast below, because static_cast does not check the class
    // itself.
    if (!desc || !IsKindOf(desc, wanted)) {
        CloseOrFatal(__LINE__, object);
        return kStatusWrongClass;
    }
    *out = static_cast<ApiTableRecord*>(object);
    return kStatusOk;
}

}  // namespace legacy_tables_detail

int OpenObjectCheckedB(ApiTableRecord** out, ObjectId id, int mode) {
    return OpenChecked(out, id, mode, ApiBlockRecordClassDesc());
}

int OpenObjectCheckedC(ApiTableRecord** out, ObjectId id, int mode) {
    return OpenChecked(out, id, mode, ApiViewportRecordClassDesc());
}

int TableRecordUnsupported(const ApiTableRecord* record) {
    DbObjectAssertOpen(TableRecordImplOf(record));
    return -1;
}

// ---- Installation -----------------------------------------------------------------------------------------

void LegacyTablesInstall() {
    // The struct is read, changed and set back, so hooks installed by other modules stay in force.
    TableServiceHooks hooks = TableServicesGetHooks();
    hooks.tableLookupByName = &TableLookupByNameInTables;
    hooks.legacyTableFetchAlt = &LegacyTableFetchAltInTables;
    TableServicesSetHooks(hooks);
    LegacyTableLookupHookSet(&MemoryFilerReference);
    LegacyLinetypeIndexHookSet(&LinetypeIndexOf);
    // The header's text-height setter keeps the current text style's last height in step.
    HeaderLegacyHooks header = HeaderLegacyHooksGet();
    header.textStyleEntry = &LegacyTextStyleEntry;
    HeaderLegacyHooksSet(header);
    // The entity and table-entry modules install their own hooks. LegacyTablesRemove takes those
    // out one by one, so a hook added there needs a matching line in it.
    EntityServicesInstall();
    TableEntriesInstall();
}

void LegacyTablesRemove() {
    // Only the two fields set by LegacyTablesInstall are cleared; the block-definition and
    // linetype-loading hooks of LegacyTableServicesInstall remain.
    TableServiceHooks hooks = TableServicesGetHooks();
    hooks.tableLookupByName = nullptr;
    hooks.legacyTableFetchAlt = nullptr;
    TableServicesSetHooks(hooks);
    LegacyTableLookupHookSet(nullptr);
    LegacyLinetypeIndexHookSet(nullptr);
    HeaderLegacyHooks header = HeaderLegacyHooksGet();
    header.textStyleEntry = nullptr;
    HeaderLegacyHooksSet(header);
    // These last three hooks are not set directly in LegacyTablesInstall; they belong to the two
    // install calls at its end.
    LayerFindOrCreateHookSet(nullptr);
    IndexIdCacheLookupHookSet(nullptr);
    LegacyRecordToEntryHookSet(nullptr);
}

}  // namespace drafter
