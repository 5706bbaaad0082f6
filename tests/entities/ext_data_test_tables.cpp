// Symbol tables for the extended-data tests, kept apart from the group-code filer's header (both headers
// define a model-wide unset real of their own).
#include "tests/entities/ext_data_test_tables.h"

#include <gtest/gtest.h>

#include "database/core/database_impl.h"
#include "database/tables/legacy_table.h"
#include "database/core/object_open.h"
#include "database/tables/symbol_table.h"
#include "entities/ext_data.h"
#include "foundation/status.h"

namespace drafter {
namespace ext_data_test_tables {

// Builds symbol tables in a test database and hands back their record ids. MakeTables runs the
// template once per table; each run adds and registers the table, then appends one id per name to
// the caller's vector without clearing it, so position follows name order: "APP_B" lands at 1 in
// an initially empty vector. A failed ASSERT only leaves the current function, so MakeTables would
// still go on to the layer table.
template <typename Table, typename Record>
void MakeTable(DatabaseImpl* db, int kind, std::initializer_list<const char*> names,
               std::vector<ObjectId>* ids) {
    auto* table = new Table();
    ObjectId tableId = kNullObjectId;
    ASSERT_EQ(kStatusOk, db->AddObject(&tableId, table));
    db->SetTableId(kind, tableId);
    SymbolTableImpl* impl = SymbolTableImplOf(table);
    for (const char* name : names) {
        auto* record = new Record();
        ASSERT_EQ(kStatusOk, TableRecordImplOf(record)->SetName(name));
        ObjectId id = kNullObjectId;
        ASSERT_EQ(kStatusOk, impl->TableAddRecord(&id, record, 1, 0));
        ASSERT_EQ(kStatusOk, ObjectClose(record));
        ids->push_back(id);
    }
    // Closed last, because the loop adds records through the table's implementation.
    ASSERT_EQ(kStatusOk, ObjectClose(table));
}

void MakeTables(ApiDatabase* database, std::vector<ObjectId>* apps, std::vector<ObjectId>* layers) {
    DatabaseImpl* db = DatabaseImplOf(database);
    ASSERT_NE(nullptr, db);
    // These caches are fetched by kind alone, with no database argument, so they are reset before
    // the new tables are filled.
    for (int kind : {kLegacyKindLayer, kLegacyKindLinetype, kLegacyKindTextStyle, kLegacyKindBlock})
        LegacyIndexCacheReset(LegacyIndexCacheOf(kind));
    MakeTable<ApiAppIdTable, ApiAppIdRecord>(db, kRecordKindAppId, {"APP_A", "APP_B", "APP_C"}, apps);
    MakeTable<ApiLayerTable, ApiLayerRecord>(db, kRecordKindLayer, {"0", "WALLS", "DOORS"}, layers);
}

int AppIndexOf(ObjectId id) {
    int index = -1;
    // The status decides: a failed lookup gives -1 whatever was stored in index.
    return TableIndexOfId(&index, id, kLegacyKindAppId) == kStatusOk ? index : -1;
}

}  // namespace ext_data_test_tables
}  // namespace drafter
