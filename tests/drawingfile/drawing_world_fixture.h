// The world the drawing-file tests share: the object model started with the file-layout hooks, the entity
// makers and the new-drawing hooks; the databases, streams and filers a test makes, dropped at its end.
// Each test file's fixture derives from DrawingWorld and adds its own hooks and makers between the steps.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/filing/stream_filer.h"
#include "drawingfile/drawing_save.h"
#include "drawingfile/file_layout.h"
#include "drawingfile/new_drawing.h"
#include "entities/geometry_helpers.h"
#include "foundation/class_families.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "foundation/stream.h"

namespace drafter {
namespace drawing_world_fixture {

class DrawingWorld : public testing::Test {
protected:
    // The registry, services and object model started, with the file-layout hooks, the entity makers and
    // the new-drawing hooks.
    static void StartDrawingWorld() {
        ASSERT_EQ(0, RegistryInit());
        ServicesRegister();
        ObjectModelStartup();
        FileLayoutHooksInstall();
        EntityMakersInstall();
        NewDrawingHooksInstall();
    }
    // The streams, filers and databases the test made, closed and deleted.
    void DropDrawings() {
        for (PagedFile* stream : streams_) StreamClose(stream);
        for (DrawingFileFiler* filer : filers_) delete filer;
        for (ApiDatabase* d : databases_) delete d;
    }
    // The new-drawing hooks removed; the object model, services and registry shut down and the pools freed.
    static void StopDrawingWorld() {
        NewDrawingHooksRemove();
        ObjectModelShutdown();
        ServicesShutdown();
        RegistryShutdown();
        ObjectPoolDestroy();
        ItemPoolDestroy();
    }

    // Takes ownership of a database (none is fine); the database.
    ApiDatabase* Keep(ApiDatabase* database) {
        if (database) databases_.push_back(database);
        return database;
    }
    // A filer on a new memory stream holding the bytes, at its start.
    DrawingFileFiler* NewFiler(const std::vector<std::uint8_t>& bytes = {}) {
        PagedFile* stream = StreamOpen(nullptr, "t");
        EXPECT_NE(nullptr, stream);
        streams_.push_back(stream);
        auto* filer = new DrawingFileFiler();
        filer->Attach(stream);
        filers_.push_back(filer);
        if (!bytes.empty()) {
            EXPECT_EQ(bytes.size(), StreamWrite(bytes.data(), 1, bytes.size(), stream));
        }
        StreamSeek(stream, 0, 0);
        return filer;
    }
    // The database keeps a filer it read successfully.
    void HandOver(DrawingFileFiler* filer) {
        std::erase(filers_, filer);
        std::erase(streams_, filer->Stream());
    }
    // Every byte of the filer's stream.
    static std::vector<std::uint8_t> All(DrawingFileFiler* filer) {
        PagedFile* stream = filer->Stream();
        StreamSeek(stream, 0, 2);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(StreamTell(stream)));
        StreamSeek(stream, 0, 0);
        if (!bytes.empty()) {
            EXPECT_EQ(StreamRead(bytes.data(), 1, bytes.size(), stream), bytes.size());
        }
        return bytes;
    }
    // The drawing written by the binary drawing writer into a new filer: its bytes.
    std::vector<std::uint8_t> Save(DatabaseImpl* db) {
        DrawingFileFiler* filer = NewFiler();
        EXPECT_EQ(kStatusOk, DrawingFileWrite(db, filer, 0));
        return All(filer);
    }
    // The entity appended to the drawing's model space (both closed); its id.
    static ObjectId Append(DatabaseImpl* db, ApiEntity* entity) {
        ApiObject* model = nullptr;
        EXPECT_EQ(kStatusOk,
                  ObjectOpen(&model, db->SpaceBlockRecordId(kSpaceBlockRecordFirst), kOpenForWrite, 0));
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, ApiBlockRecordAppendEntity(static_cast<ApiBlockRecord*>(model), &id, entity));
        EXPECT_EQ(kStatusOk, ObjectClose(entity));
        EXPECT_EQ(kStatusOk, ObjectClose(model));
        return id;
    }

    std::vector<PagedFile*> streams_;
    std::vector<DrawingFileFiler*> filers_;
    std::vector<ApiDatabase*> databases_;
};

}  // namespace drawing_world_fixture
}  // namespace drafter
