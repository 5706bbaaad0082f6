// Tests of the undo log's object records: a line changed and erased by commands comes back byte for byte
// when the commands are undone, an object whose node lost it is re-created under its id, and a record
// whose object no longer opens is consumed so that the records before it still replay.
#include "editing/object_record_replay.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "app/editing_services.h"
#include "database/api/api_curve.h"
#include "database/core/db_object_impl.h"
#include "database/core/handle_node.h"
#include "database/filing/memory_filer.h"
#include "database/core/object_services.h"
#include "editing/editing_hooks.h"
#include "editing/undo_log.h"
#include "foundation/stream.h"
#include "tests/editing/undo_log_reader.h"
#include "tests/entities/entity_drawing_fixture.h"

namespace drafter {
namespace object_record_replay_test {

class ObjectRecordReplayTest : public entity_drawing_fixture::EntityDrawing {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartObjectModel());
        ASSERT_NO_FATAL_FAILURE(OpenDrawing());
        ASSERT_NO_FATAL_FAILURE(AddLayerAndLinetype());
        oldEditing_ = EditingAppHooksGet();
        EditingServicesInstall();
        UndoLogReset();
        UndoLogInstall();
        UndoLogBindDrawing(database_);
    }
    void TearDown() override {
        UndoLogRemove();
        UndoLogReset();
        db_->SetUndoRecorder(nullptr);
        CloseDrawing();
        StopObjectModel();
        EditingAppHooksInstall(oldEditing_);
    }

    ObjectId AddLine(const Point3& start) {
        auto* line = new ApiLine();
        ApiLineSetStart(line, start);
        ApiLineSetEnd(line, Point3(10, 10, 0));
        Prepare(line);
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, db_->AddObject(&id, line));
        EXPECT_EQ(kStatusOk, ObjectClose(line));
        return id;
    }
    // The object's full state as its filer writes it.
    std::vector<std::uint8_t> State(ObjectId id) {
        ApiObject* object = nullptr;
        EXPECT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForRead, 1));
        if (!object) return {};
        MemoryFiler filer;
        EXPECT_EQ(kStatusOk, DbObjectWriteFullState(ObjectImpl(object), &filer));
        EXPECT_EQ(kStatusOk, ObjectClose(object));
        return std::vector<std::uint8_t>(filer.Data(), filer.Data() + filer.Size());
    }
    void MoveStart(ObjectId id, const Point3& start) {
        UndoCommandMark(1, "MOVE");
        ApiObject* line = Open(id);
        ASSERT_NE(nullptr, line);
        EXPECT_EQ(kStatusOk, ApiLineSetStart(static_cast<ApiLine*>(line), start));
        EXPECT_EQ(kStatusOk, ObjectClose(line));
        UndoCommandMark(0, nullptr);
    }
    static Point3 Start(ApiObject* line) {
        Point3 p;
        ApiLineGetStart(static_cast<ApiLine*>(line), &p);
        return p;
    }
    static int CountObjectRecords() {
        int count = 0;
        for (const undo_log_reader::Record& r : undo_log_reader::LogRecords()) count += r.code == kUndoCodeObject;
        return count;
    }

    EditingAppHooks oldEditing_;
};

TEST_F(ObjectRecordReplayTest, ALineChangedErasedAndUndoneComesBackByteForByte) {
    const ObjectId id = AddLine(Point3(1, 2, 0));
    const std::vector<std::uint8_t> original = State(id);
    ASSERT_FALSE(original.empty());
    UndoLogReset();

    MoveStart(id, Point3(5, 6, 0));
    const std::vector<std::uint8_t> moved = State(id);
    UndoCommandMark(1, "ERASE");
    ApiObject* line = Open(id);
    ASSERT_NE(nullptr, line);
    EXPECT_EQ(kStatusOk, DbObjectErase(line, 1));
    EXPECT_EQ(kStatusOk, ObjectClose(line));
    UndoCommandMark(0, nullptr);
    EXPECT_GE(CountObjectRecords(), 2);
    ApiObject* gone = nullptr;
    EXPECT_NE(kStatusOk, ObjectOpen(&gone, id, kOpenForRead, 0));

    EXPECT_EQ(0, UndoReplay(1, 1));
    line = Open(id, kOpenForRead);
    ASSERT_NE(nullptr, line);
    EXPECT_EQ(5.0, Start(line).x);
    EXPECT_EQ(6.0, Start(line).y);
    EXPECT_EQ(kStatusOk, ObjectClose(line));
    EXPECT_EQ(moved, State(id));

    EXPECT_EQ(0, UndoReplay(1, 1));
    EXPECT_EQ(original, State(id));
    // The undo closes wrote their redo into the second holder; the redo puts the move back.
    EXPECT_EQ(0, UndoRedoEntry());
    EXPECT_EQ(moved, State(id));
    // The redo's own closes went to the log, so it can be taken back again.
    EXPECT_EQ(0, UndoReplay(1, 1));
    EXPECT_EQ(original, State(id));
}

TEST_F(ObjectRecordReplayTest, AnObjectWhoseNodeLostItIsRecreatedUnderItsId) {
    const ObjectId id = AddLine(Point3(1, 2, 0));
    const std::vector<std::uint8_t> original = State(id);
    UndoLogReset();
    MoveStart(id, Point3(5, 6, 0));

    // The node loses its object.
    ApiObject* line = Open(id, kOpenForRead);
    ASSERT_NE(nullptr, line);
    EXPECT_EQ(kStatusOk, ObjectClose(line));
    DbObjectDetach(ObjectImpl(line));
    delete line;
    EXPECT_EQ(nullptr, HandleNodeObject(ObjectIdToNode(id)));

    EXPECT_EQ(0, UndoReplay(1, 1));
    ApiObject* back = HandleNodeObject(ObjectIdToNode(id));
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(id, ObjectIdFromNode(ObjectImpl(back)->Node()));
    EXPECT_EQ(original, State(id));
}

TEST_F(ObjectRecordReplayTest, ARecordWhoseObjectNoLongerOpensIsConsumed) {
    // Apply on its own: the stream ends up right behind the record.
    PagedFile* stream = StreamOpen(nullptr, "t");
    ASSERT_NE(nullptr, stream);
    const std::uint8_t record[] = {0, 0, 0, 0, 1, 3, 0, 0, 0, 0xA, 0xB, 0xC, 0x77};
    StreamWrite(record, 1, sizeof record, stream);
    StreamSeek(stream, 0, SEEK_SET);
    EXPECT_EQ(0, ObjectRecordApply(stream, kUndoCodeObject));
    EXPECT_EQ(12, StreamTell(stream));
    StreamDiscardAndNull(&stream);

    // In the log: the value recorded before it still comes back.
    static std::int32_t value = 1;
    const int region = UndoRegionRegister(&value, sizeof value);
    UndoLogReset();
    UndoCommandMark(1, "EDIT");
    UndoRecordChange(0, &value, sizeof value, 1, "test");
    value = 2;
    PagedFile* log = UndoRecordStart(kUndoCodeObject);
    ASSERT_NE(nullptr, log);
    StreamWrite(record, 1, sizeof record - 1, log);
    UndoRecordEnd();
    UndoCommandMark(0, nullptr);
    EXPECT_EQ(0, UndoReplay(1, 1));
    EXPECT_EQ(1, value);
    UndoRegionUnregister(region);
}

}  // namespace object_record_replay_test
}  // namespace drafter
