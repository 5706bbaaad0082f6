#include "entities/tagged_read.h"

#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/object_open.h"
#include "database/tables/symbol_table.h"

namespace drafter {

namespace {
ObjectId g_readOwner = kNullObjectId;
}  // namespace

ObjectId TaggedReadOwner() {
    return g_readOwner;
}

void TaggedReadOwnerPlace(ObjectId owner) {
    g_readOwner = owner;
}

ObjectId TaggedRecordIdByName(int recordKind, const char* name) {
    ObjectId id = kNullObjectId;
    ApiDatabase* database = CurrentDatabaseWrapper();
    DatabaseImpl* db = database ? DatabaseImplOf(database) : nullptr;
    if (!db) return id;
    ApiSymbolTable* table = nullptr;
    if (ObjectOpenAsTable(&table, db->TableId(recordKind), kOpenForRead, 0) != kStatusOk || !table) return id;
    SymbolTableImpl* impl = SymbolTableImplOf(table);
    if (name) {
        if (impl->TableFindRecord(name, &id, 0, 0) != kStatusOk) id = kNullObjectId;
    } else if (impl->SymbolTableIdAtPosition(0, &id) != kStatusOk) {
        id = kNullObjectId;
    }
    (void)ObjectClose(table);
    return id;
}

}  // namespace drafter
