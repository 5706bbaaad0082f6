// Tests of the editing layer's table services over a drawing with a linetype table, and of the multiline
// style's linetype names and ids through them.
#include "editing/legacy_table_services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "database/api/api_impl_interfaces.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/filing/filer_stub.h"
#include "database/core/fixed_names.h"
#include "database/tables/legacy_table.h"
#include "database/tables/mline_style_impl.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/core/object_services.h"
#include "database/tables/symbol_table.h"
#include "database/tables/table_services.h"
#include "foundation/class_families.h"
#include "foundation/memory.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "tests/support/object_model_stop.h"

namespace drafter {
namespace legacy_table_services_test {

// Records the texts of code 6 written.
class LinetypeNameStub : public FilerStub {
public:
    // Only code 6 is kept, so the list holds the linetype names in the order written. Each text is
    // copied into a string, which means it outlives the caller's buffer but must not be null.
    int WriteGroupText(std::int16_t code, const char* text) override {
        if (code == 6) names.push_back(text);
        return Status();
    }
    // The other groups are accepted and dropped, so a whole style can be written while only its
    // names are looked at.
    int WriteGroupInt16(std::int16_t, std::int16_t) override { return Status(); }
    int WriteGroupReal(std::int16_t, double, int) override { return Status(); }
    int WriteGroupHandle(std::int16_t, const Handle64*) override { return Status(); }
    int WriteGroupId(std::int16_t, const ObjectId*) override { return Status(); }
    std::vector<std::string> names;
};

// A current drawing whose linetype table holds CONTINUOUS, DASHED and an erased HIDDEN, with a by-layer
// record in the second special place.
class LegacyTableServicesWorld : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(0, RegistryInit());
        ServicesRegister();
        ObjectModelStartup();
        database_ = new ApiDatabase(0);
        db_ = DatabaseImplOf(database_);
        ASSERT_NE(nullptr, db_);
        ASSERT_EQ(kStatusOk, db_->EnsureHandleTable());
        // The table stays open after AddObject, so records can be appended through impl until it
        // is closed below.
        auto* table = new ApiLinetypeTable();
        ObjectId tableId = kNullObjectId;
        ASSERT_EQ(kStatusOk, db_->AddObject(&tableId, table));
        // From here the drawing's linetype kind leads to this table, which is how the tests reach
        // it through the current drawing.
        db_->SetTableId(kRecordKindLinetype, tableId);
        SymbolTableImpl* impl = SymbolTableImplOf(table);
        continuous_ = AddRecord(impl, "CONTINUOUS");
        dashed_ = AddRecord(impl, "DASHED");
        hidden_ = AddRecord(impl, "HIDDEN");
        // BYLAYER is added to the drawing but not appended to the table, so it takes no ordinary
        // position. Special places count from 0, so 1 is the second.
        auto* byLayer = new ApiLinetypeRecord();
        ASSERT_EQ(kStatusOk, TableRecordImplOf(byLayer)->StoreName("BYLAYER"));
        ASSERT_EQ(kStatusOk, db_->AddObject(&byLayer_, byLayer));
        ASSERT_EQ(kStatusOk, ObjectClose(byLayer));
        impl->SetSpecialId(1, byLayer_);
        ASSERT_EQ(kStatusOk, ObjectClose(table));
        // HIDDEN is erased only after it was appended: the tests need a record that the table once
        // took in but that a look-up by name must pass over.
        ApiObject* hidden = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&hidden, hidden_, kOpenForWrite, 0));
        ASSERT_EQ(kStatusOk, DbObjectErase(hidden, 1));
        ASSERT_EQ(kStatusOk, ObjectClose(hidden));
        CurrentDatabaseWrapperSet(database_);
        // The hooks must be read before the install replaces them, or TearDown would have nothing
        // to put back.
        old_ = TableServicesGetHooks();
        LegacyTableServicesInstall();
    }
    // The hooks and the current drawing are reset before the database is deleted, so neither is
    // left leading to a dead drawing.
    void TearDown() override {
        TableServicesSetHooks(old_);
        CurrentDatabaseWrapperSet(nullptr);
        delete database_;
        ObjectModelTestStop();
    }
    // Positions follow the order of the calls: CONTINUOUS 0, DASHED 1, HIDDEN 2. The checks are
    // EXPECT because ASSERT cannot be used in a function that returns a value.
    ObjectId AddRecord(SymbolTableImpl* table, const char* name) {
        auto* record = new ApiLinetypeRecord();
        EXPECT_EQ(kStatusOk, TableRecordImplOf(record)->SetName(name));
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, table->SymbolTableAppend(&id, record, 1, 0));
        EXPECT_EQ(kStatusOk, ObjectClose(record));
        return id;
    }

    ApiDatabase* database_ = nullptr;
    DatabaseImpl* db_ = nullptr;
    ObjectId continuous_ = kNullObjectId;
    ObjectId dashed_ = kNullObjectId;
    ObjectId hidden_ = kNullObjectId;
    ObjectId byLayer_ = kNullObjectId;
    TableServiceHooks old_;
};

TEST_F(LegacyTableServicesWorld, LookupAndFetchGoThroughTheCurrentDrawingsTable) {
    const LegacyTableHandle table = CurrentDrawingTableHandle(kRecordKindLinetype);
    ASSERT_NE(kNullObjectId, table.tableId);
    LegacyTableEntry entry{};
    // The result is a position, not a yes: DASHED is the second record, hence 1. Case is ignored,
    // and the entry receives the name as stored.
    EXPECT_EQ(1, TableLookupByName(&table, "dashed", &entry));
    EXPECT_STREQ("DASHED", entry.name);
    EXPECT_EQ(-1, TableLookupByName(&table, "HIDDEN", &entry));  // erased
    EXPECT_EQ(-1, TableLookupByName(&table, "NOWHERE", &entry));
    // A handle without a table is an ordinary miss: -1 from the look-up, a status from the fetch
    // below.
    const LegacyTableHandle none{kNullObjectId};
    EXPECT_EQ(-1, TableLookupByName(&none, "DASHED", &entry));

    LegacyTableEntry fetched{};
    EXPECT_EQ(kStatusOk, LegacyTableFetchAlt(&table, 0, &fetched));
    EXPECT_STREQ("CONTINUOUS", fetched.name);
    EXPECT_EQ(kStatusNameNotFound, LegacyTableFetchAlt(&none, 0, &fetched));
    // The load answers -1 even for a name the current table holds.
    EXPECT_EQ(-1, LinetypeLoadFromFile("DASHED", kLinetypeDefinitionFileName));

    EditStateSetBlockUnderDefinition(nullptr);
    EXPECT_EQ(nullptr, EditStateBlockUnderDefinition());
}

TEST_F(LegacyTableServicesWorld, StyleElementsNameTheirLinetypesAndFindTheirIds) {
    // The style is never added to a drawing, so the test owns it and deletes it at the end; style
    // is only a view of its implementation.
    auto* publicStyle = new ApiMlineStyle();
    auto* style = static_cast<MlineStyleImpl*>(ApiImplOfForWrite(publicStyle));
    style->Reset();
    style->SetName("S");
    // The last argument picks the linetype: 1 is the position of DASHED, the constant stands for
    // the by-layer record, and 42 lies past the three records of the table.
    style->AddElement(nullptr, 1.0, 1, 1);
    style->AddElement(nullptr, 0.0, 1, kMlineStyleLinetypeByLayer);
    style->AddElement(nullptr, -1.0, 1, 42);
    EXPECT_EQ(dashed_, ElementLinetypeId(style->ElementAt(0)));
    // The look-up also leaves the id it found in the element.
    EXPECT_EQ(dashed_, style->ElementAt(0)->linetypeIdCache);
    EXPECT_EQ(byLayer_, ElementLinetypeId(style->ElementAt(1)));
    EXPECT_EQ(kNullObjectId, ElementLinetypeId(style->ElementAt(2)));

    LinetypeNameStub out;
    ASSERT_EQ(kStatusOk, style->WriteGroupCodes(&out));
    // One name comes out per element, in element order. The unresolved index 42 gives an empty
    // name and does not make the write fail.
    EXPECT_EQ((std::vector<std::string>{"DASHED", "BYLAYER", ""}), out.names);
    delete publicStyle;
}

}  // namespace legacy_table_services_test
}  // namespace drafter
