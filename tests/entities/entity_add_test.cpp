// Adding a new entity that the caller lets go of (EntityAddToSpaceOrFree): an entity the drawing never
// took is deleted once, and one it took before the add failed (the space record's close refused) stays
// the drawing's, never deleted.
#include <gtest/gtest.h>

#include <vector>

#include "database/api/api_curve.h"
#include "database/api/api_entity_classes.h"
#include "entities/geometry_helpers.h"
#include "foundation/status.h"
#include "tests/entities/entity_drawing_fixture.h"

namespace drafter {
namespace entity_add_test {

// A space record whose close from a write can be refused (the notices of the append still close).
class RefusingRecord : public ApiBlockRecord {
public:
    int CloseNotify() override {
        if (refuse && ObjectImpl(this)->OpenMode() == kOpenModeWrite) return kStatusFailed;
        return ApiBlockRecord::CloseNotify();
    }
    static inline int refuse = 0;
};

// A line that counts its deletions.
class CountedLine : public ApiLine {
public:
    ~CountedLine() override { ++deleted; }
    static inline int deleted = 0;
};

class EntityAddOrFree : public entity_drawing_fixture::EntityDrawing {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartObjectModel());
        ASSERT_NO_FATAL_FAILURE(OpenDrawing());
        ASSERT_NO_FATAL_FAILURE(AddLayerAndLinetype());
        ApiObject* table = nullptr;
        SymbolTableImpl* blocks = NewTable<ApiBlockTable>(kRecordKindBlock, &table);
        record_ = new RefusingRecord();
        model_ = AddRecord(blocks, record_, kBlockModelSpaceName);
        paper_ = AddRecord(blocks, new ApiBlockRecord(), kBlockPaperSpaceName);
        ASSERT_EQ(kStatusOk, ObjectClose(table));
        RefusingRecord::refuse = 0;
        CountedLine::deleted = 0;
    }
    void TearDown() override {
        RefusingRecord::refuse = 0;
        CloseDrawing();
        StopObjectModel();
    }
    CountedLine* NewLine() {
        auto* line = new CountedLine();
        Prepare(line);
        ApiLineSetEnd(line, Point3{1, 0, 0});
        return line;
    }
    RefusingRecord* record_ = nullptr;
};

TEST_F(EntityAddOrFree, AnEntityTheDrawingTookStaysItsAndOneItRefusedIsDeletedOnce) {
    enum Failure { kNone, kRecordCloseRefused, kSpaceHeldOpen, kNoDrawing };
    const struct {
        Failure failure;
        bool ownedByDrawing;
    } cases[] = {
        {kNone, true},
        {kRecordCloseRefused, true},  // appended, then the record's close failed
        {kSpaceHeldOpen, false},      // the space record cannot be opened: nothing appended
        {kNoDrawing, false},          // no current drawing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failure);
        CountedLine::deleted = 0;
        const std::size_t before = entity_drawing_fixture::BlockRecordEntityIds(model_).size();
        ApiObject* held = nullptr;
        if (c.failure == kRecordCloseRefused) RefusingRecord::refuse = 1;
        if (c.failure == kSpaceHeldOpen) held = Open(model_, kOpenForWrite);
        if (c.failure == kNoDrawing) CurrentDatabaseWrapperSet(nullptr);

        ObjectId id = kNullObjectId;
        const int status = EntityAddToSpaceOrFree(NewLine(), &id);

        if (c.failure == kRecordCloseRefused) {
            RefusingRecord::refuse = 0;
            EXPECT_EQ(kStatusOk, ObjectClose(record_));  // the refused close left the record open
        }
        if (held) {
            EXPECT_EQ(kStatusOk, ObjectClose(held));
        }
        if (c.failure == kNoDrawing) CurrentDatabaseWrapperSet(database_);

        EXPECT_EQ(c.failure == kNone, status == kStatusOk) << status;
        if (c.ownedByDrawing) {
            EXPECT_EQ(0, CountedLine::deleted);
            ASSERT_NE(kNullObjectId, id);
            EXPECT_EQ(before + 1, entity_drawing_fixture::BlockRecordEntityIds(model_).size());
            // Closed and whole: it opens again from the drawing.
            ApiObject* again = Open(id, kOpenForRead);
            ASSERT_NE(nullptr, again);
            EXPECT_EQ(kStatusOk, ObjectClose(again));
        } else {
            EXPECT_EQ(1, CountedLine::deleted);
            EXPECT_EQ(kNullObjectId, id);
            EXPECT_EQ(before, entity_drawing_fixture::BlockRecordEntityIds(model_).size());
        }
    }
}

}  // namespace entity_add_test
}  // namespace drafter
