// Saving a drawing whose entities are paged out under a heap limit: the save steps each block's entity chain
// itself as it writes the entities, so every entity is paged in once and the heap stays within its limit,
// and the file is the one a resident drawing gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/paging_startup.h"
#include "database/api/api_curve.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/handle_node.h"
#include "database/core/object_open.h"
#include "database/filing/object_paging.h"
#include "database/filing/page_file.h"
#include "drawingfile/drawing_load.h"
#include "drawingfile/drawing_save.h"
#include "editing/paging_trim.h"
#include "foundation/memory.h"
#include "foundation/pool.h"
#include "foundation/status.h"
#include "tests/drawingfile/drawing_world_fixture.h"

namespace drafter {
namespace paged_save_test {

using Bytes = std::vector<std::uint8_t>;

constexpr int kLines = 400;

class PagedSaveTest : public drawing_world_fixture::DrawingWorld {
protected:
    // Paging goes on before anything lives in the object heap, as at the program's start.
    void SetUp() override {
        previousPool_ = ObjectPoolSet(nullptr);
        ObjectPoolCreate();
        ItemPoolCreate();
        ASSERT_EQ(1, PageFilesOpen("paged_save_test"));
        ResidentPageBudgetSet(kPagingResidentBudget);
        PagingMinResidentSet(1);
        PagingSuspendCount = 0;
        ObjectPagingTrimHookSet(&ObjectPagingTrim);
        ASSERT_EQ(1, PagingSwitchOn());
        StartDrawingWorld();
    }
    void TearDown() override {
        DropDrawings();
        PagingHeapLimitSet(kPagingHeapUnlimited);
        PagingSwitchOff();
        PagingHooksRemove();
        ObjectPagingTrimHookSet(nullptr);
        PageFilesClose();
        StopDrawingWorld();
        ObjectPoolSet(previousPool_);
        PagingMinResidentSet(0);
    }

    // Model space of lines at x = 0, 1, ...; every 37th erased.
    DatabaseImpl* BuildLines(std::vector<ObjectId>* live) {
        ApiDatabase* database = Keep(new ApiDatabase(1));
        DatabaseImpl* db = DatabaseImplOf(database);
        ApiObject* model = nullptr;
        EXPECT_EQ(kStatusOk,
                  ObjectOpen(&model, db->SpaceBlockRecordId(kSpaceBlockRecordFirst), kOpenForWrite, 0));
        for (int i = 0; i < kLines; ++i) {
            auto* line = new ApiLine();
            ApiLineSetStart(line, Point3(i, 0, 0));
            ApiLineSetEnd(line, Point3(i, 10, 0));
            ObjectId id = kNullObjectId;
            EXPECT_EQ(kStatusOk, ApiBlockRecordAppendEntity(static_cast<ApiBlockRecord*>(model), &id, line));
            if (i % 37 == 5) {
                EXPECT_EQ(kStatusOk, DbObjectErase(line, 1));
            } else {
                live->push_back(id);
            }
            EXPECT_EQ(kStatusOk, ObjectClose(line));
        }
        EXPECT_EQ(kStatusOk, ObjectClose(model));
        return db;
    }
    Bytes SaveOf(DatabaseImpl* db) {
        DrawingFileFiler* filer = NewFiler();
        EXPECT_EQ(kStatusOk, DrawingFileWrite(db, filer, 0));
        return All(filer);
    }
    static int Resident(ObjectId id) { return HandleNodeObject(ObjectIdToNode(id)) != nullptr ? 1 : 0; }
    static std::uint64_t PagedIn() {
        return PagingCountersGet().pagedInSingle + PagingCountersGet().pagedInMulti;
    }
    static std::size_t Heap() { return static_cast<std::size_t>(PoolInfo(ObjectPool())); }

    Pool* previousPool_ = nullptr;
};

TEST_F(PagedSaveTest, EachEntityIsPagedInOnceWithinTheLimitAndTheFileIsTheResidentOne) {
    std::vector<ObjectId> live;
    DatabaseImpl* db = BuildLines(&live);
    const Bytes resident = SaveOf(db);

    // Most lines go out under a limit of a quarter of the heap.
    const std::size_t limit = Heap() / 4;
    PagingHeapLimitSet(limit);
    ObjectPagingTrim(0);
    int out = 0;
    for (ObjectId id : live) out += 1 - Resident(id);
    ASSERT_GT(out, kLines / 2);

    // Every object of the drawing that is out, lines or not.
    std::uint64_t outOfAll = 0;
    IdSetIterator* nodes = nullptr;
    ASSERT_EQ(kStatusOk, IdSetIterCreate(db->Handles(), &nodes));
    for (; !IdSetIterDone(nodes); IdSetIterNext(nodes))
        outOfAll += HandleNodeObject(IdSetIterCurrent(nodes)) ? 0 : 1;
    IdSetIterDestroy(nodes);

    const std::uint64_t before = PagedIn();
    EXPECT_TRUE(resident == SaveOf(db)) << "the paged drawing saves to the same bytes";
    const std::uint64_t pagedIn = PagedIn() - before;
    EXPECT_GE(pagedIn, static_cast<std::uint64_t>(out));
    // A few objects written early (tables, dictionaries) may go out and come back for a later reference;
    // a second pass over the entities would read nearly all of them twice.
    EXPECT_LE(pagedIn, outOfAll + outOfAll / 10) << "each object that was out is read about once";
    // Within the limit, but for the page the last allocation opened.
    EXPECT_LE(Heap(), limit + 64 * 1024);

    // The file opens with the live lines in their order.
    PagingHeapLimitSet(kPagingHeapUnlimited);
    ApiDatabase* reread = Keep(new ApiDatabase(0));
    DrawingFileFiler* input = NewFiler(resident);
    ASSERT_EQ(kStatusOk, DatabaseImplOf(reread)->EnsureHandleTable());
    ASSERT_EQ(kStatusOk, DatabaseReadFromFiler(DatabaseImplOf(reread), input));
    HandOver(input);
    ApiObject* model = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&model, DatabaseImplOf(reread)->SpaceBlockRecordId(kSpaceBlockRecordFirst),
                                    kOpenForRead, 0));
    ApiBlockRecordIterator* it = nullptr;
    ASSERT_EQ(kStatusOk, ApiBlockRecordNewIterator(static_cast<ApiBlockRecord*>(model), &it, 1, 1));
    std::vector<double> xs;
    for (; !ApiBlockRecordIteratorDone(it); ApiBlockRecordIteratorStep(it, 1, 1)) {
        ObjectId id = kNullObjectId;
        ASSERT_EQ(kStatusOk, ApiBlockRecordIteratorEntityId(it, &id));
        ApiObject* line = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&line, id, kOpenForRead, 0));
        Point3 start;
        ApiLineGetStart(static_cast<ApiLine*>(line), &start);
        xs.push_back(start.x);
        ASSERT_EQ(kStatusOk, ObjectClose(line));
    }
    delete it;
    ASSERT_EQ(kStatusOk, ObjectClose(model));
    ASSERT_EQ(live.size(), xs.size());
    for (std::size_t i = 1; i < xs.size(); ++i) EXPECT_LT(xs[i - 1], xs[i]) << i;
}

}  // namespace paged_save_test
}  // namespace drafter
