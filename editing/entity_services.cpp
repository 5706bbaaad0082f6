// The editing layer's services for the entity base, in their least form.
#include "editing/entity_services.h"

#include "database/api_object.h"
#include "database/database_impl.h"
#include "database/legacy_table.h"
#include "database/object_open.h"
#include "database/symbol_table.h"
#include "foundation/fatal.h"
#include "foundation/status.h"

namespace drafter {

namespace entity_services_detail {

[[noreturn]] void ServiceFatal(int line, int status) {
    FatalReport("%s(%d): %s", __FILE__, line, StatusText(status));
}

// The record kind of the table behind a legacy kind; 0 for a kind without a table here.
int RecordKindOfIndexKind(int kind) {
    switch (kind) {
        case kIndexKindLayer:
            return kRecordKindLayer;
        case kIndexKindLinetype:
            return kRecordKindLinetype;
        case kIndexKindTextStyle:
            return kRecordKindTextStyle;
        case kIndexKindBlock:
            return kRecordKindBlock;
        case kIndexKindAppId:
            return kRecordKindAppId;
        default:
            return 0;
    }
}

void CloseOrFatal(int line, ApiObject* object) {
    if (const int status = ObjectClose(object); status != kStatusOk) ServiceFatal(line, status);
}

}  // namespace entity_services_detail

int LayerFindOrCreateInCurrent(const char* name) {
    using entity_services_detail::CloseOrFatal;
    DatabaseImpl* db = DatabaseImplOf(CurrentDatabaseWrapper());
    if (!db || !name) return -1;
    ApiSymbolTable* table = nullptr;
    if (DatabaseOpenTableFromHeader(db, &table, kRecordKindLayer, kOpenForWrite) != kStatusOk) return -1;
    ObjectId id = kNullObjectId;
    if (ApiSymbolTableGetRecordId(table, name, &id, 0) != kStatusOk) {
        auto* record = new ApiLayerRecord();
        ColorValue color;
        color.Set(kLayerMadeColor);
        int status = ApiTableRecordSetName(record, name);
        if (status == kStatusOk) status = ApiLayerRecordSetColor(record, color);
        if (status == kStatusOk) {
            status = ApiLayerTableAddWithId(reinterpret_cast<ApiLayerTable*>(table), &id, record);
        }
        if (status != kStatusOk) {
            // Never added: the record is ours to delete.
            delete record;
            CloseOrFatal(__LINE__, table);
            return -1;
        }
        CloseOrFatal(__LINE__, record);
    }
    CloseOrFatal(__LINE__, table);
    int index = -1;
    if (TableIndexOfId(&index, id, kIndexKindLayer) != kStatusOk) return -1;
    return index;
}

int ObjectIdFromIndexSlow(ObjectId* outId, int index, int kind, ApiDatabase* database) {
    *outId = kNullObjectId;
    if (index < 0) return kStatusOk;
    const int recordKind = entity_services_detail::RecordKindOfIndexKind(kind);
    if (recordKind == 0) return kStatusIndexOutOfRange;
    DatabaseImpl* db = DatabaseImplOf(database ? database : CurrentDatabaseWrapper());
    if (!db) return kStatusNullArgument;
    ApiSymbolTable* table = nullptr;
    if (const int status = DatabaseOpenTableFromHeader(db, &table, recordKind, kOpenForRead);
        status != kStatusOk) {
        return status;
    }
    const SymbolTableImpl* impl = SymbolTableImplOf(table);
    const int status = impl ? impl->SymbolTableIdAtPosition(index, outId) : kStatusWrongClass;
    entity_services_detail::CloseOrFatal(__LINE__, table);
    if (status != kStatusOk) *outId = kNullObjectId;
    return status;
}

ObjectId* IndexIdCacheLookupInTables(IndexIdCache* cache, ObjectId* outId, std::int16_t index,
                                     ApiDatabase* database) {
    *outId = kNullObjectId;
    if (index < 0) return outId;
    if (cache->previous.index == index && cache->previous.database == database &&
        cache->previous.id != kNullObjectId) {
        const IndexIdCacheEntry recent = cache->recent;
        cache->recent = cache->previous;
        cache->previous = recent;
        *outId = cache->recent.id;
        return outId;
    }
    if (const int status = ObjectIdFromIndexSlow(outId, index, cache->kind, database); status != kStatusOk) {
        entity_services_detail::ServiceFatal(__LINE__, status);
    }
    // Only the kinds with caches keep the pair.
    if (cache->kind == kIndexKindLayer || cache->kind == kIndexKindLinetype ||
        cache->kind == kIndexKindTextStyle || cache->kind == kIndexKindBlock) {
        cache->previous = cache->recent;
        cache->recent = IndexIdCacheEntry{index, database, *outId};
    }
    return outId;
}

void EntityServicesInstall() {
    LayerFindOrCreateHookSet(&LayerFindOrCreateInCurrent);
    IndexIdCacheLookupHookSet(&IndexIdCacheLookupInTables);
}

}  // namespace drafter
