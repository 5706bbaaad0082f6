// Viewports against the viewport table of a drawing: the viewports stored under a configuration name and
// rebuilt from it, the refusal of a configuration with too many viewports, the erasure by name, the layer
// bits sized by the layer table and the names of UCS records.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "editing/legacy_tables.h"
#include "editing/table_entries.h"
#include "tests/editing/legacy_table_world.h"
#include "tests/support/viewport_list.h"

namespace drafter {
namespace viewport_table_test {

// Checks the round trip between live viewports and the drawing's viewport table: storing the list
// under a configuration name, rebuilding it and erasing it, and beside that the layer bits and UCS
// names that depend on other tables. The fixture binds a database and installs a record conversion
// hook before viewports are made. SnapSpacings and Numbers read the list in order; the snap
// spacing serves as each viewport's mark, because a rebuild gives out new numbers.
class ViewportTableTest : public legacy_table_world::LegacyTableWorld {
protected:
    void SetUp() override {
        // Stops here if the base set-up fails, before a database is bound.
        ASSERT_NO_FATAL_FAILURE(LegacyTableWorld::SetUp());
        LegacyDatabaseBind(first_, 0);
        savedConversion_ = LegacyRecordToEntryHookSet(&RecordToEntry);
        list_ = std::make_unique<TestViewportList>();
    }
    void TearDown() override {
        // The viewports go first, while the hook and the database binding are still in place.
        list_.reset();
        LegacyRecordToEntryHookSet(savedConversion_);
        LegacyDatabaseForget();
        LegacyTableWorld::TearDown();
    }
    static std::vector<double> SnapSpacings() {
        std::vector<double> values;
        for (Viewport* v = ViewportListHead; v; v = v->next) values.push_back(v->snapSpacingX);
        return values;
    }
    static std::vector<int> Numbers() {
        std::vector<int> values;
        for (Viewport* v = ViewportListHead; v; v = v->next) values.push_back(v->number);
        return values;
    }
    std::unique_ptr<TestViewportList> list_;
    LegacyRecordToEntryHook savedConversion_ = nullptr;
};

TEST_F(ViewportTableTest, AConfigurationStoredFromTheViewportsRebuildsThem) {
    for (int n = 1; n <= 3; ++n) TestViewportList::Add(n, 0)->snapSpacingX = 0.25 * n;
    CurrentViewport = ViewportListHead->next;
    EXPECT_EQ(0, ViewportsApplyAll("WORK"));
    EXPECT_EQ(ViewportListHead, CurrentViewport);
    // A second configuration with the same viewports, there to show that erasing WORK leaves other
    // names alone.
    EXPECT_EQ(0, ViewportsApplyAll("OTHER"));

    TestViewportList::RemoveAll();
    // The rebuild must overwrite this 9.0 with 0.25, since the first stored viewport goes into the
    // current one.
    TestViewportList::Add(1, 0)->snapSpacingX = 9.0;
    EXPECT_EQ(0, ViewportsFromTable("NONE"));
    EXPECT_EQ(1, ViewportsFromTable("WORK"));
    EXPECT_EQ((std::vector<double>{0.25, 0.5, 0.75}), SnapSpacings())
        << "the first reuses the current viewport";
    // The reused viewport is renumbered as well, so the list reads 2, 3, 4 and not 1, 2, 3.
    EXPECT_EQ((std::vector<int>{2, 3, 4}), Numbers());
    EXPECT_EQ(ViewportListHead, CurrentViewport);
    EXPECT_EQ(1, MultipleViewports);

    ViewportTableEraseName("WORK");
    EXPECT_EQ(0, ViewportsFromTable("WORK"));
    EXPECT_EQ(1, ViewportsFromTable("OTHER"));
}

TEST_F(ViewportTableTest, AConfigurationOfMoreThanTheMostViewportsIsRefused) {
    TestViewportList::Add(1, 0);
    LegacyTableHandle* table = LegacyTableHandleOf(kLegacyTableViewport);
    ViewportToSettings();
    LegacyTableEntry* entry = LegacyViewportEntry();
    std::strcpy(entry->name, "MANY");
    // The loop includes kMaxViewports and so stores one entry too many; storing at the index equal
    // to the count appends.
    for (int i = 0; i <= kMaxViewports; ++i) LegacyTableStore(table, LegacyTableCount(table), entry);
    EXPECT_EQ(0, ViewportsFromTable("MANY"));
    EXPECT_EQ(nullptr, ViewportListHead->next) << "nothing made";
}

TEST_F(ViewportTableTest, LayerBitsStartSizedByTheLayerTable) {
    Viewport* v = TestViewportList::Add(1, 0);
    const int layers = LegacyTableCount(LegacyTableHandleOf(kLegacyTableLayer));
    ASSERT_EQ(0, ViewportLayerBitSet(0));
    // One bit for each layer, rounded up to whole bytes: 8 layers take 1 byte and 9 take 2.
    EXPECT_EQ((layers + 7) / 8, v->layerBitsLength);
    EXPECT_EQ(1, ViewportBitTest(v, 0));
}

TEST_F(ViewportTableTest, UcsNamesComeFromLiveRecordsOnly) {
    Add<ApiUcsRecord>(kRecordKindUcs, "TILTED");
    char name[16] = "x";
    EXPECT_NE(0, UcsNameByIndex(0, name, sizeof name));
    EXPECT_STREQ("TILTED", name);
    // The buffer still holds TILTED, so the failed look-up has to empty it.
    EXPECT_EQ(0, UcsNameByIndex(-1, name, sizeof name));
    EXPECT_STREQ("", name);
}

}  // namespace viewport_table_test
}  // namespace drafter
