/*
 * Finds table records of the current drawing for entity readers, by name or by position, and holds
 * two process-wide values that a reader asks for while it runs: the owner of the sub-entity being
 * read and the picture-block choice. Both lookups share one helper, which opens the table for read
 * and closes it again before answering, so no table stays open between calls.
 */
#include "entities/tagged_read.h"

#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/object_open.h"
#include "database/tables/symbol_table.h"

namespace drafter {

namespace {
ObjectId g_readOwner = kNullObjectId;
int g_keepPictureBlocks = 1;
}  // namespace

int TaggedReadKeepsPictureBlocks() {
    return g_keepPictureBlocks;
}

void TaggedReadPictureBlocksKeep(int keep) {
    g_keepPictureBlocks = keep ? 1 : 0;
}

ObjectId TaggedReadOwner() {
    return g_readOwner;
}

void TaggedReadOwnerPlace(ObjectId owner) {
    g_readOwner = owner;
}

namespace {

// The record of the name, or (null name) at the position, of the current drawing's table of the kind.
ObjectId RecordOf(int recordKind, const char* name, int position) {
    // Stays null when there is no drawing or the table does not open, so callers test one value.
    ObjectId id = kNullObjectId;
    ApiDatabase* database = CurrentDatabaseWrapper();
    DatabaseImpl* db = database ? DatabaseImplOf(database) : nullptr;
    if (!db) return id;
    ApiSymbolTable* table = nullptr;
    if (ObjectOpenAsTable(&table, db->TableId(recordKind), kOpenForRead, 0) != kStatusOk || !table) return id;
    SymbolTableImpl* impl = SymbolTableImplOf(table);
    if (name) {
        if (impl->TableFindRecord(name, &id, 0, 0) != kStatusOk) id = kNullObjectId;
    } else if (impl->SymbolTableIdAtPosition(position, &id) != kStatusOk) {
        id = kNullObjectId;
    }
    (void)ObjectClose(table);
    return id;
}

}  // namespace

ObjectId TaggedRecordIdByName(int recordKind, const char* name) {
    return RecordOf(recordKind, name, 0);
}

ObjectId TaggedRecordIdAtPosition(int recordKind, int position) {
    return RecordOf(recordKind, nullptr, position);
}

}  // namespace drafter
