// The drawing the legacy table tests share: two new drawings with the default contents of a new drawing
// (the first one current), layers, linetypes and text styles added by name, and the legacy caches emptied
// around each test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/object_open.h"
#include "database/tables/symbol_table.h"
#include "editing/legacy_ids.h"
#include "foundation/memory.h"
#include "foundation/status.h"
#include "tests/drawingfile/drawing_world_fixture.h"

namespace drafter {
namespace legacy_table_world {

class LegacyTableWorld : public drawing_world_fixture::DrawingWorld {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        ASSERT_NO_FATAL_FAILURE(StartDrawingWorld());
        first_ = Keep(new ApiDatabase(1));
        second_ = Keep(new ApiDatabase(1));
        ASSERT_NE(nullptr, DatabaseImplOf(first_));
        ASSERT_NE(nullptr, DatabaseImplOf(second_));
        CurrentDatabaseWrapperSet(first_);
        LegacyIdCachesReset();
    }
    void TearDown() override {
        LegacyIdCachesReset();
        CurrentDatabaseWrapperSet(nullptr);
        DropDrawings();
        StopDrawingWorld();
    }

    // The table of a record kind of a drawing (default: the current one).
    ObjectId TableOf(int recordKind, ApiDatabase* database = nullptr) const {
        return DatabaseImplOf(database ? database : first_)->TableId(recordKind);
    }
    // A record of the kind added under the name to the drawing's table and closed → its id.
    template <typename Record>
    ObjectId Add(int recordKind, const char* name, ApiDatabase* database = nullptr) {
        ApiSymbolTable* table = nullptr;
        EXPECT_EQ(kStatusOk, ObjectOpenAsTable(&table, TableOf(recordKind, database), kOpenForWrite, 0));
        auto* record = new Record();
        EXPECT_EQ(kStatusOk, TableRecordImplOf(record)->SetName(name));
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, SymbolTableImplOf(table)->TableAddRecord(&id, record, 1, 0));
        EXPECT_EQ(kStatusOk, ObjectClose(record));
        EXPECT_EQ(kStatusOk, ObjectClose(table));
        return id;
    }
    // A dictionary added to the drawing's root dictionary under key, with empty dictionaries as entries (their
    // ids appended to entryIds when given) → its id.
    ObjectId AddDictionary(const char* key, const std::vector<const char*>& entries,
                           std::vector<ObjectId>* entryIds = nullptr) {
        ApiDictionary* root = nullptr;
        EXPECT_EQ(kStatusOk, DatabaseImplOf(first_)->OpenRootDictionary(&root, kOpenForWrite));
        auto* dictionary = new ApiDictionary();
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, ApiDictionarySetAt(root, key, dictionary, &id));
        for (const char* name : entries) {
            auto* entry = new ApiDictionary();
            ObjectId entryId = kNullObjectId;
            EXPECT_EQ(kStatusOk, ApiDictionarySetAt(dictionary, name, entry, &entryId));
            if (entryIds) entryIds->push_back(entryId);
            EXPECT_EQ(kStatusOk, ObjectClose(entry));
        }
        EXPECT_EQ(kStatusOk, ObjectClose(dictionary));
        EXPECT_EQ(kStatusOk, ObjectClose(root));
        return id;
    }
    // The id at a position of a drawing's table of the kind.
    ObjectId IdAt(int recordKind, int position, ApiDatabase* database = nullptr) const {
        ApiSymbolTable* table = nullptr;
        EXPECT_EQ(kStatusOk, ObjectOpenAsTable(&table, TableOf(recordKind, database), kOpenForRead, 0));
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, SymbolTableImplOf(table)->SymbolTableIdAtPosition(position, &id));
        EXPECT_EQ(kStatusOk, ObjectClose(table));
        return id;
    }
    // The ordinary record count of a table (specials not counted).
    int CountOf(int recordKind) const {
        ApiSymbolTable* table = nullptr;
        EXPECT_EQ(kStatusOk, ObjectOpenAsTable(&table, TableOf(recordKind), kOpenForRead, 0));
        SymbolTableImpl* impl = SymbolTableImplOf(table);
        const int count = impl->SymbolTableCount() - (impl->HasSpecialRecords() ? 2 : 0);
        EXPECT_EQ(kStatusOk, ObjectClose(table));
        return count;
    }

    ApiDatabase* first_ = nullptr;
    ApiDatabase* second_ = nullptr;
};

}  // namespace legacy_table_world
}  // namespace drafter
