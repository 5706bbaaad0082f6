// Tests of the editing layer's services for the entity base: layers made on demand, legacy index to id
// conversion and the cache of the last two conversions.
#include "editing/entity_services.h"

#include <gtest/gtest.h>

#include <vector>

#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/entity/entity_impl.h"
#include "database/tables/legacy_table.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/tables/symbol_table.h"
#include "editing/legacy_tables.h"
#include "foundation/class_families.h"
#include "foundation/memory.h"
#include "foundation/pool.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"

namespace drafter {
namespace entity_services_test {

using testing::ExitedWithCode;

// A current database with a layer table holding "0" and "WALLS" and a linetype table.
class EntityServicesWorld : public testing::Test {
protected:
    // The registry, services and object model come up before the database is created, and TearDown
    // takes them down in the reverse order after deleting it. A failed ASSERT here returns at once
    // and skips the test body, but TearDown still runs, so it has to cope with a database_ that is
    // still null.
    void SetUp() override {
        // In this style the death test's child process starts the test binary again and goes
        // through SetUp itself, so it builds its own copy of this world.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        ASSERT_EQ(0, RegistryInit());
        ServicesRegister();
        ObjectModelStartup();
        database_ = new ApiDatabase(0);
        db_ = DatabaseImplOf(database_);
        ASSERT_NE(nullptr, db_);
        ASSERT_EQ(kStatusOk, db_->EnsureHandleTable());
        CurrentDatabaseWrapperSet(database_);
        auto* table = new ApiLayerTable();
        ASSERT_EQ(kStatusOk, db_->AddObject(&tableId_, table));
        // AddObject only yields the table's id; this step files that id in the database under the
        // layer kind.
        db_->SetTableId(kRecordKindLayer, tableId_);
        SymbolTableImpl* impl = SymbolTableImplOf(table);
        // The order matters: "0" gets legacy index 0 and "WALLS" index 1, so layers_[i] is the id
        // behind index i. The table stays open until both records are in and closed.
        for (const char* name : {"0", "WALLS"}) {
            auto* record = new ApiLayerRecord();
            ASSERT_EQ(kStatusOk, TableRecordImplOf(record)->SetName(name));
            ObjectId id = kNullObjectId;
            ASSERT_EQ(kStatusOk, impl->TableAddRecord(&id, record, 1, 0));
            ASSERT_EQ(kStatusOk, ObjectClose(record));
            layers_.push_back(id);
        }
        ASSERT_EQ(kStatusOk, ObjectClose(table));
        // The linetype table with its continuous linetype (the linetype of a layer made on demand).
        auto* linetypes = new ApiLinetypeTable();
        ObjectId linetypesId = kNullObjectId;
        ASSERT_EQ(kStatusOk, db_->AddObject(&linetypesId, linetypes));
        db_->SetTableId(kRecordKindLinetype, linetypesId);
        auto* continuous = new ApiLinetypeRecord();
        ASSERT_EQ(kStatusOk, TableRecordImplOf(continuous)->SetName("CONTINUOUS"));
        ObjectId continuousId = kNullObjectId;
        ASSERT_EQ(kStatusOk, SymbolTableImplOf(linetypes)->TableAddRecord(&continuousId, continuous, 1, 0));
        ASSERT_EQ(kStatusOk, ObjectClose(continuous));
        ASSERT_EQ(kStatusOk, ObjectClose(linetypes));
        LegacyIdCachesReset();
    }
    // The two hooks outlive a fixture, so they are set back to null here. A layer hook left over
    // from another test would break the check that LayerFindOrCreate answers -1 before the
    // install.
    void TearDown() override {
        LegacyDatabaseForget();
        LayerFindOrCreateHookSet(nullptr);
        IndexIdCacheLookupHookSet(nullptr);
        // Cleared before the delete, so that the current database never points at a destroyed
        // object.
        CurrentDatabaseWrapperSet(nullptr);
        delete database_;
        ObjectModelShutdown();
        ServicesShutdown();
        RegistryShutdown();
        ObjectPoolDestroy();
        ItemPoolDestroy();
    }

    ApiDatabase* database_ = nullptr;
    DatabaseImpl* db_ = nullptr;
    ObjectId tableId_ = kNullObjectId;
    std::vector<ObjectId> layers_;
};

using EntityServicesTest = EntityServicesWorld;
using EntityServicesDeathTest = EntityServicesWorld;

// A new layer takes the next index after the existing ones: with "0" and "WALLS" at 0 and 1,
// "DOORS" becomes 2 and "ROOF" 3.
TEST_F(EntityServicesTest, LayersAreFoundOrMadeWithColourSeven) {
    LegacyDatabaseBind(database_, 0);
    EXPECT_EQ(1, LayerFindOrCreateInTables("WALLS"));
    EXPECT_EQ(2, LayerFindOrCreateInTables("DOORS"));
    EXPECT_EQ(2, LayerFindOrCreateInTables("DOORS"));  // made once
    ObjectId id = kNullObjectId;
    // No database is passed here, unlike in the other conversions; the drawing is both current and
    // bound at this point.
    ASSERT_EQ(kStatusOk, ObjectIdFromIndexSlow(&id, 2, kIndexKindLayer, nullptr));
    ApiTableRecord* record = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpenAsTableRecord(&record, id, kOpenForRead, 0));
    char* name = nullptr;
    ASSERT_EQ(kStatusOk, ApiTableRecordGetName(record, &name));
    EXPECT_STREQ("DOORS", name);
    // The caller owns the name it was handed and frees it.
    MemFree(name);
    // The downcast holds because the id was converted with the layer kind.
    EXPECT_EQ(kLayerMadeColor, static_cast<LayerRecordImpl*>(TableRecordImplOf(record))->color.Get());
    EXPECT_EQ(kStatusOk, ObjectClose(record));

    // Through the entity base's hook once installed; nothing without a bound drawing.
    EXPECT_EQ(-1, LayerFindOrCreate("ROOF"));
    EntityServicesInstall();
    EXPECT_EQ(3, LayerFindOrCreate("ROOF"));
    // The hook stays installed and "ROOF" already exists, yet the answer is -1 again: the binding
    // alone decides.
    LegacyDatabaseForget();
    EXPECT_EQ(-1, LayerFindOrCreate("ROOF"));
}

TEST_F(EntityServicesTest, IndexConversionAndTheCacheOfTwo) {
    // Starts as a non-null value, so the null id expected below proves that the call wrote its
    // output.
    ObjectId id = 99;
    EXPECT_EQ(kStatusOk, ObjectIdFromIndexSlow(&id, -1, kIndexKindLayer, database_));
    EXPECT_EQ(kNullObjectId, id);
    // First an unknown kind with a valid index, then a valid kind with an index beyond the two
    // layers.
    EXPECT_EQ(kStatusIndexOutOfRange, ObjectIdFromIndexSlow(&id, 0, 99, database_));
    EXPECT_EQ(kStatusIndexOutOfRange, ObjectIdFromIndexSlow(&id, 7, kIndexKindLayer, database_));

    EntityServicesInstall();
    IndexIdCache cache;
    cache.kind = kIndexKindLayer;
    EXPECT_EQ(layers_[0], *ObjectIdFromIndexCached(&cache, &id, 0, database_));
    EXPECT_EQ(layers_[1], *ObjectIdFromIndexCached(&cache, &id, 1, database_));
    // After looking up 0 and then 1, the newer conversion is in recent and the older has moved to
    // previous. Looking up 0 again swaps them, and repeating 0 changes nothing.
    EXPECT_EQ(1, cache.recent.index);
    EXPECT_EQ(0, cache.previous.index);
    // The previous entry comes to the front; the most recent one is answered at once.
    EXPECT_EQ(layers_[0], *ObjectIdFromIndexCached(&cache, &id, 0, database_));
    EXPECT_EQ(0, cache.recent.index);
    EXPECT_EQ(layers_[1], cache.previous.id);
    EXPECT_EQ(layers_[0], *ObjectIdFromIndexCached(&cache, &id, 0, database_));
    // A negative index is the null id and leaves the cache alone.
    EXPECT_EQ(kNullObjectId, *ObjectIdFromIndexCached(&cache, &id, -1, database_));
    EXPECT_EQ(0, cache.recent.index);
    EXPECT_EQ(1, cache.previous.index);
}

// The cached lookup returns a pointer to the id and no status, so a failed conversion ends the
// process with the status text. Index 40 lies beyond the two layers, and the cache is new, so the
// lookup has to go through the conversion.
TEST_F(EntityServicesDeathTest, AFailedConversionIsFatal) {
    EntityServicesInstall();
    IndexIdCache cache;
    cache.kind = kIndexKindLayer;
    ObjectId id = kNullObjectId;
    EXPECT_EXIT(ObjectIdFromIndexCached(&cache, &id, 40, database_), ExitedWithCode(1),
                StatusText(kStatusIndexOutOfRange));
}

}  // namespace entity_services_test
}  // namespace drafter
