// Object ids of the legacy table kinds.
#include "editing/legacy_ids.h"

#include <strings.h>

#include <utility>

#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/handle_node.h"
#include "database/core/handle_table.h"
#include "database/core/object_open.h"
#include "database/tables/symbol_table.h"
#include "foundation/fatal.h"
#include "foundation/status.h"

namespace drafter {

namespace legacy_ids_detail {

// Converts between small table indexes, handles or names and object ids, working on the current
// drawing unless a database is passed. For four of the kinds an index is first tried in a
// two-entry forward cache; otherwise the kind's symbol table is opened for read, asked and closed,
// and the id found is pushed into the cache. The opposite direction tries a reverse cache before
// asking the table module. These caches are shared state that must be emptied when the current
// drawing changes. Some functions hand a failure back as a status or a null id, while the plain
// conversions turn it into a fatal report.
[[noreturn]] void IdsFatal(int line, int status) {
    FatalReport("%s(%d): %s", __FILE__, line, StatusText(status));
}

// A failed close ends in the fatal report, so callers continue only once the object is closed. The
// line number is the caller's, so the report points to the place that asked for the close.
void CloseOrFatal(int line, ApiObject* object) {
    if (const int status = ObjectClose(object); status != kStatusOk) IdsFatal(line, status);
}

// Forward caches of 22, 23, 24 and 28, in that order.
IndexIdCache g_forward[4] = {{kLegacyKindLayer, {}, {}},
                             {kLegacyKindLinetype, {}, {}},
                             {kLegacyKindTextStyle, {}, {}},
                             {kLegacyKindBlock, {}, {}}};

SymbolTableLookupByNameHook g_tableByName = nullptr;

// The recent entry moves down and the older one is lost: pushing index 5 onto recent 3 and
// previous 1 leaves 5 and 3.
void CachePush(IndexIdCache* cache, std::int16_t index, ApiDatabase* database, ObjectId id) {
    cache->previous = cache->recent;
    cache->recent = IndexIdCacheEntry{index, database, id};
}

// The table id of a record kind in the current drawing (null without one).
ObjectId CurrentTableId(int recordKind) {
    DatabaseImpl* db = DatabaseImplOf(CurrentDatabaseWrapper());
    return db ? db->TableId(recordKind) : kNullObjectId;
}

}  // namespace legacy_ids_detail

using namespace legacy_ids_detail;

// ---- Kinds ------------------------------------------------------------------------------------------------

int LegacyKindRecordKind(int kind) {
    switch (kind) {
        case kLegacyKindLayer:
            return kRecordKindLayer;
        case kLegacyKindLinetype:
            return kRecordKindLinetype;
        case kLegacyKindTextStyle:
            return kRecordKindTextStyle;
        case kLegacyKindUcs:
            return kRecordKindUcs;
        case kLegacyKindDimStyle:
            return kRecordKindDimStyle;
        case kLegacyKindViewport:
            return kRecordKindViewport;
        case kLegacyKindBlock:
            return kRecordKindBlock;
        case kLegacyKindAppId:
            return kRecordKindAppId;
        default:
            return 0;
    }
}

int LegacyKindValid(int kind) {
    return LegacyKindRecordKind(kind) != 0;
}

int LegacyKindCached(int kind) {
    return LegacyForwardCacheOf(kind) != nullptr;
}

// ---- Index to id ------------------------------------------------------------------------------------------

IndexIdCache* LegacyForwardCacheOf(int kind) {
    // The positions must follow the order in which g_forward is initialised, because each cache
    // also carries its own kind.
    switch (kind) {
        case kLegacyKindLayer:
            return &g_forward[0];
        case kLegacyKindLinetype:
            return &g_forward[1];
        case kLegacyKindTextStyle:
            return &g_forward[2];
        case kLegacyKindBlock:
            return &g_forward[3];
        default:
            return nullptr;
    }
}

int ObjectIdFromIndexSlow(ObjectId* outId, int index, int kind, ApiDatabase* database) {
    *outId = kNullObjectId;
    // The two space blocks have negative indexes, so they are let past the negative test below;
    // for the layer kind the same -2 gives the null id.
    const bool spaceBlock =
        kind == kLegacyKindBlock && (index == kBlockPositionModelSpace || index == kBlockPositionPaperSpace);
    if (index < 0 && !spaceBlock) return kStatusOk;
    if (kind == kLegacyKindViewport && index <= 0) return kStatusOk;
    // The kind is checked after the index, so an unknown kind with index -1 still answers 0, while
    // with index 0 it answers the out-of-range status.
    const int recordKind = LegacyKindRecordKind(kind);
    if (recordKind == 0) return kStatusIndexOutOfRange;
    // Resolved before the cache push, so the entry holds the real database and not null, which the
    // cached form needs for a hit.
    if (!database) database = CurrentDatabaseWrapper();
    DatabaseImpl* db = DatabaseImplOf(database);
    if (!db) return kStatusNullArgument;
    ApiSymbolTable* table = nullptr;
    if (const int status = DatabaseOpenTableFromHeader(db, &table, recordKind, kOpenForRead);
        status != kStatusOk) {
        return status;
    }
    const SymbolTableImpl* impl = SymbolTableImplOf(table);
    const int status = impl ? impl->SymbolTableIdAtPosition(index, outId) : kStatusWrongClass;
    // Closed before the look-up's status is judged, so the failure path does not leave the table
    // open.
    CloseOrFatal(__LINE__, table);
    if (status != kStatusOk) {
        *outId = kNullObjectId;
        return status;
    }
    if (IndexIdCache* cache = LegacyForwardCacheOf(kind)) {
        CachePush(cache, static_cast<std::int16_t>(index), database, *outId);
    }
    return kStatusOk;
}

ObjectId* ObjectIdFromIndex(ObjectId* outId, int index, int kind, ApiDatabase* database) {
    if (!database) database = CurrentDatabaseWrapper();
    if (IndexIdCache* cache = LegacyForwardCacheOf(kind)) {
        const auto key = static_cast<std::int16_t>(index);
        // Index and database must both match, since index 2 is a different record in another
        // drawing. The non-null test keeps an entry without a database from matching when there is
        // no current drawing.
        if (cache->recent.index == key && cache->recent.database == database && database) {
            *outId = cache->recent.id;
            return outId;
        }
        if (cache->previous.index == key && cache->previous.database == database && database) {
            // Swapping keeps both entries, so a caller that alternates between layers 2 and 7
            // keeps hitting the cache once both are held.
            std::swap(cache->recent, cache->previous);
            *outId = cache->recent.id;
            return outId;
        }
    }
    // The slow form pushes what it finds into the cache.
    if (const int status = ObjectIdFromIndexSlow(outId, index, kind, database); status != kStatusOk) {
        IdsFatal(__LINE__, status);
    }
    return outId;
}

ObjectId* IndexIdCacheLookupInTables(IndexIdCache* cache, ObjectId* outId, std::int16_t index,
                                     ApiDatabase* database) {
    *outId = kNullObjectId;
    if (index < 0) return outId;
    // Only the previous entry is compared here; a match on the recent one goes on to the slow
    // form. An entry with a null id does not count as a hit.
    if (cache->previous.index == index && cache->previous.database == database &&
        cache->previous.id != kNullObjectId) {
        std::swap(cache->recent, cache->previous);
        *outId = cache->recent.id;
        return outId;
    }
    if (const int status = ObjectIdFromIndexSlow(outId, index, cache->kind, database); status != kStatusOk) {
        IdsFatal(__LINE__, status);
    }
    if (LegacyKindCached(cache->kind)) CachePush(cache, index, database, *outId);
    return outId;
}

// ---- Id to index ------------------------------------------------------------------------------------------

int IndexOfObjectId(int* outIndex, ObjectId id, int kind) {
    // The null id bypasses the cache, so it cannot match an entry that holds no id; the table
    // module decides its answer.
    if (LegacyIndexCache* cache = LegacyIndexCacheOf(kind); cache && id != kNullObjectId) {
        if (cache->id == id) {
            *outIndex = cache->index;
            return kStatusOk;
        }
        if (cache->previousId == id) {
            // Index and id are swapped as a pair; swapping one alone would tie an id to the other
            // record's index.
            std::swap(cache->index, cache->previousIndex);
            std::swap(cache->id, cache->previousId);
            *outIndex = cache->index;
            return kStatusOk;
        }
    }
    return TableIndexOfId(outIndex, id, kind);
}

int IndexFromObjectId(ObjectId id, int kind) {
    int index = -1;
    if (const int status = IndexOfObjectId(&index, id, kind); status != kStatusOk) IdsFatal(__LINE__, status);
    return index;
}

void LegacyIdCachesReset() {
    for (IndexIdCache& cache : g_forward) {
        // Only the entries are cleared. The cache's kind stays, because IndexIdCacheLookupInTables
        // takes the table to search from it.
        cache.recent = IndexIdCacheEntry{};
        cache.previous = IndexIdCacheEntry{};
    }
    // Reverse entries are matched by id alone, with no database beside it, so they have to be
    // emptied together with the forward ones.
    for (const int kind : {kLegacyKindLayer, kLegacyKindLinetype, kLegacyKindTextStyle, kLegacyKindBlock}) {
        LegacyIndexCacheReset(LegacyIndexCacheOf(kind));
    }
}

// ---- Handles and names ------------------------------------------------------------------------------------

int ObjectIdFromHandle(const Handle64& handle, ObjectId* outId) {
    *outId = kNullObjectId;
    DatabaseImpl* db = DatabaseImplOf(CurrentDatabaseWrapper());
    if (!db || !db->Handles()) return 0;
    HandleNode* node = HandleTableLookup(db->Handles(), handle);
    // The absent flag is tested on the node the handle names, before its forwarding links are
    // followed.
    if (!node || (node->flags & kHandleNodeAbsent) != 0) return 0;
    const HandleNode* resolved = HandleNodeResolve(node);
    // Residence and loadability are judged on the resolved node, but the id is made from the node
    // first found.
    const bool resident = (resolved->flags & kHandleNodeResident) != 0;
    const bool loadable = HandleNodeStateOf(resolved) != kHandleNodeStateResidentOnly;
    if (!resident && !loadable) return 0;
    *outId = ObjectIdFromNode(node);
    return *outId != kNullObjectId ? 1 : 0;
}

void HandleFromNode(const HandleNode* node, std::uint8_t outHandle[8]) {
    Handle64ToBytes(HandleNodeHandle(node), outHandle);
}

ObjectId IdThroughOwner(ObjectId id) {
    ApiTableRecord* record = nullptr;
    if (ObjectOpenAsTableRecord(&record, id, kOpenForRead, 0) != kStatusOk) return id;
    ObjectId result = id;
    // The cast to BlockRecordImpl relies on the kind test before it. When the begin id is null,
    // the record's own id stands.
    if (TableRecordImpl* impl = TableRecordImplOf(record); impl && impl->Kind() == kRecordKindBlock) {
        const ObjectId begin = static_cast<BlockRecordImpl*>(impl)->beginId;
        if (begin != kNullObjectId) result = begin;
    }
    CloseOrFatal(__LINE__, record);
    return result;
}

SymbolTableLookupByNameHook SymbolTableLookupByNameHookSet(SymbolTableLookupByNameHook hook) {
    // Installing null brings back the match on fixed names; the hook returned lets a caller
    // restore what was there.
    return std::exchange(g_tableByName, hook);
}

ObjectId SymbolTableLookupByName(const char* tableName) {
    if (!tableName) return kNullObjectId;
    // An installed hook has the last word: when it answers the null id, the fixed names are not
    // tried.
    if (g_tableByName) return g_tableByName(tableName);
    for (int kind = 1; kind <= kRecordKindCount; ++kind) {
        const char* fixed = SymbolTableFixedName(kind);
        // A kind without a fixed name is passed over, and the first match in kind order wins.
        if (fixed && strcasecmp(fixed, tableName) == 0) return CurrentTableId(kind);
    }
    return kNullObjectId;
}

ObjectId SymbolIdByName(const char* tableName, const char* name) {
    const ObjectId tableId = SymbolTableLookupByName(tableName);
    if (tableId == kNullObjectId || !name) return kNullObjectId;
    ApiSymbolTable* table = nullptr;
    if (ObjectOpenAsTable(&table, tableId, kOpenForRead, 0) != kStatusOk) return kNullObjectId;
    ObjectId id = kNullObjectId;
    SymbolTableImpl* impl = SymbolTableImplOf(table);
    // The id is set back to null on failure, so nothing a failed look-up left in it gets through.
    if (!impl || impl->SymbolTableLookup(name, &id, 0, 0) != kStatusOk) id = kNullObjectId;
    CloseOrFatal(__LINE__, table);
    // Runs after the table is closed, and opens the record itself. A block name therefore yields
    // the id of the block's begin marker when there is one.
    return id == kNullObjectId ? kNullObjectId : IdThroughOwner(id);
}

}  // namespace drafter
