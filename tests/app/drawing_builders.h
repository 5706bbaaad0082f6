// Small builders of the current drawing for the tests that go through the command loop: the id of a
// symbol table, a named record added to one, and a clean entity record of a type.
#pragma once

#include <gtest/gtest.h>

#include "app/current_database.h"
#include "database/core/database_impl.h"
#include "database/core/object_open.h"
#include "database/tables/symbol_table.h"
#include "editing/current_entity.h"
#include "foundation/status.h"
#include "tests/editing/record_clean.h"

namespace drafter {

// The current drawing's table of a record kind.
inline ObjectId TableOf(int kind) {
    return DatabaseImplOf(CurrentDatabaseWrapper())->TableId(kind);
}

// Adds a record of the public class Record named name to the table of kind → its id.
template <typename Record>
ObjectId AddRecord(int kind, const char* name) {
    ApiSymbolTable* table = nullptr;
    EXPECT_EQ(kStatusOk, ObjectOpenAsTable(&table, TableOf(kind), kOpenForWrite, 0));
    auto* record = new Record();
    EXPECT_EQ(kStatusOk, TableRecordImplOf(record)->SetName(name));
    ObjectId id = kNullObjectId;
    EXPECT_EQ(kStatusOk, SymbolTableImplOf(table)->TableAddRecord(&id, record, 1, 0));
    EXPECT_EQ(kStatusOk, ObjectClose(record));
    EXPECT_EQ(kStatusOk, ObjectClose(table));
    return id;
}

// The entity record, released from its object and cleaned, set to the type.
inline LegacyEntityRecord& Fresh(EntityTypeCode code) {
    IgnoreResult(CurrentObjectRelease());
    LegacyEntityRecord& r = EntityRecord();
    RecordClean(r);
    r.TypeCode = code;
    return r;
}

}  // namespace drafter
