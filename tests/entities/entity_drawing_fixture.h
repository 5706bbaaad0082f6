// The drawing the entity tests share: the object model started with the entity makers, a current database
// with its handle table, and helpers that make symbol tables and their records. Each test file's fixture
// derives from EntityDrawing and adds its own makers, records and hooks between the steps.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/entity/entity_container.h"
#include "database/entity/entity_impl.h"
#include "database/core/handle_node.h"
#include "database/core/fixed_names.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/tables/symbol_table.h"
#include "entities/entity_group.h"
#include "entities/geometry_helpers.h"
#include "foundation/class_families.h"
#include "foundation/handle_values.h"
#include "foundation/object_id.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"

namespace drafter {
namespace entity_drawing_fixture {

// The entity ids of a block record (a space or a block) in list order.
inline std::vector<ObjectId> BlockRecordEntityIds(ObjectId recordId) {
    std::vector<ObjectId> ids;
    ApiObject* record = nullptr;
    EXPECT_EQ(kStatusOk, ObjectOpen(&record, recordId, kOpenForRead, 0));
    if (!record) return ids;
    EntityContainer* list = ObjectImpl(record)->EntityList();
    if (list && list->Attached()) {
        EntityReader reader;
        EntityReaderStart(&reader, list);
        for (ObjectId id = EntityReaderStep(&reader, list, 0, 1); id != kNullObjectId;
             id = EntityReaderStep(&reader, list, 0, 1))
            ids.push_back(id);
    }
    EXPECT_EQ(kStatusOk, ObjectClose(record));
    return ids;
}

class EntityDrawing : public testing::Test {
protected:
    // The registry, services and object model started; the entity makers installed unless a test installs
    // only its own.
    static void StartObjectModel(bool installEntityMakers = true) {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        ASSERT_EQ(0, RegistryInit());
        ServicesRegister();
        ObjectModelStartup();
        if (installEntityMakers) EntityMakersInstall();
    }
    // A new database with its handle table, made the current one.
    void OpenDrawing() {
        database_ = new ApiDatabase(0);
        db_ = DatabaseImplOf(database_);
        ASSERT_NE(nullptr, db_);
        ASSERT_EQ(kStatusOk, db_->EnsureHandleTable());
        CurrentDatabaseWrapperSet(database_);
    }
    // The layer table with layer 0 and the linetype table with the continuous linetype.
    void AddLayerAndLinetype() {
        ApiObject* table = nullptr;
        layer_ = AddRecord(NewTable<ApiLayerTable>(kRecordKindLayer, &table), new ApiLayerRecord(), "0");
        ASSERT_EQ(kStatusOk, ObjectClose(table));
        continuous_ = AddRecord(NewTable<ApiLinetypeTable>(kRecordKindLinetype, &table),
                                new ApiLinetypeRecord(), "CONTINUOUS");
        ASSERT_EQ(kStatusOk, ObjectClose(table));
    }
    // The block table with the model and paper space records (model_, paper_), left open in *outTable for
    // the test's own records; the caller closes it.
    SymbolTableImpl* AddSpaceRecords(ApiObject** outTable) {
        SymbolTableImpl* blocks = NewTable<ApiBlockTable>(kRecordKindBlock, outTable);
        model_ = AddRecord(blocks, new ApiBlockRecord(), kBlockModelSpaceName);
        paper_ = AddRecord(blocks, new ApiBlockRecord(), kBlockPaperSpaceName);
        return blocks;
    }
    // The block table with the model and paper space records only.
    void AddSpaces() {
        ApiObject* table = nullptr;
        AddSpaceRecords(&table);
        ASSERT_EQ(kStatusOk, ObjectClose(table));
    }
    // The current database dropped and deleted.
    void CloseDrawing() {
        CurrentDatabaseWrapperSet(nullptr);
        delete database_;
    }
    // The object model, services and registry shut down and the pools freed.
    static void StopObjectModel() {
        ObjectModelShutdown();
        ServicesShutdown();
        RegistryShutdown();
        ObjectPoolDestroy();
        ItemPoolDestroy();
    }

    // A new symbol table of the kind in the drawing, left open in *outTable.
    template <typename Table>
    SymbolTableImpl* NewTable(int kind, ApiObject** outTable) {
        auto* table = new Table();
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, db_->AddObject(&id, table));
        db_->SetTableId(kind, id);
        *outTable = table;
        return SymbolTableImplOf(table);
    }
    // The record added to the table under the name and closed; its id.
    ObjectId AddRecord(SymbolTableImpl* table, ApiTableRecord* record, const char* name) {
        EXPECT_EQ(kStatusOk, TableRecordImplOf(record)->SetName(name));
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, table->TableAddRecord(&id, record, 1, 0));
        EXPECT_EQ(kStatusOk, ObjectClose(record));
        return id;
    }

    // The entity on layer 0 with the continuous linetype, colour by layer (AddLayerAndLinetype first).
    void Prepare(ApiObject* object) {
        EntityImpl* impl = EntityImplOf(ObjectImpl(object));
        impl->SetLayerField(layer_);
        EntityStoreLinetype(impl, continuous_);
        EntityStoreColor(impl, 256);
    }
    // The prepared entity added to the current space; its id.
    ObjectId AddEntity(ApiEntity* entity) {
        Prepare(entity);
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, EntityAddToSpace(entity, &id));
        return id;
    }
    // The group's current state with one more live item for the entity (for EntityGroupSetState).
    static EntityGroupState PlusMember(EntityGroupImpl* g, ObjectId entity) {
        EntityGroupState next{};
        g->EntityGroupGetState(&next);
        std::uint8_t item[kGroupItemSize];
        EntityGroupItemMake(item, HandleNodeHandle(ObjectIdToNode(entity)), 0);
        ByteBufferAppend(&next.members, item, kGroupItemSize);
        ++next.memberCount;
        return next;
    }
    // The object opened in the mode; null when the open fails (the test has failed then).
    ApiObject* Open(ObjectId id, int mode = kOpenForWrite) {
        ApiObject* object = nullptr;
        EXPECT_EQ(kStatusOk, ObjectOpen(&object, id, mode, 0));
        return object;
    }

    ApiDatabase* database_ = nullptr;
    DatabaseImpl* db_ = nullptr;
    ObjectId layer_ = kNullObjectId;
    ObjectId continuous_ = kNullObjectId;
    // The space block records AddSpaceRecords makes.
    ObjectId model_ = kNullObjectId;
    ObjectId paper_ = kNullObjectId;
};

}  // namespace entity_drawing_fixture
}  // namespace drafter
