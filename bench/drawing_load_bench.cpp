// Saves a new drawing with 100 000 lines in model space and loads it back: the save alone, the normal open
// (file header, object map, header variables, class records) followed by opening every line, and the
// recovering open (sentinel scan, trailer, map walk checking every record, post-load pass).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "database/api_curve.h"
#include "database/api_object.h"
#include "database/database_impl.h"
#include "database/entity_impl.h"
#include "database/handle_node.h"
#include "database/handle_table.h"
#include "database/object_model.h"
#include "database/object_open.h"
#include "drawingfile/drawing_load.h"
#include "drawingfile/drawing_save.h"
#include "drawingfile/file_layout.h"
#include "drawingfile/new_drawing.h"
#include "entities/geometry_helpers.h"
#include "foundation/class_families.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "foundation/stream.h"

namespace drafter {
namespace drawing_load_bench {

constexpr int kLineCount = 100000;

struct LoadWorld {
    DatabaseImpl* db = nullptr;
    std::vector<Handle64> lines;
    std::vector<std::uint8_t> file;
};

// The drawing and its saved bytes, made once for the whole run.
LoadWorld* World() {
    static LoadWorld* world = []() -> LoadWorld* {
        if (RegistryInit() != 0) return nullptr;
        ServicesRegister();
        ObjectModelStartup();
        FileLayoutHooksInstall();
        EntityMakersInstall();
        NewDrawingHooksInstall();
        DrawingLoadHooksInstall();
        auto* made = new LoadWorld();
        made->db = DatabaseImplOf(new ApiDatabase(1));
        if (!made->db) return nullptr;
        ApiObject* model = nullptr;
        if (ObjectOpen(&model, made->db->SpaceBlockRecordId(kSpaceBlockRecordFirst), kOpenForWrite, 0) !=
            kStatusOk)
            return nullptr;
        made->lines.reserve(kLineCount);
        for (int i = 0; i < kLineCount; ++i) {
            auto* line = new ApiLine();
            ApiLineSetStart(line, Point3(i, 0, 0));
            ApiLineSetEnd(line, Point3(i, 10, 0));
            ObjectId id = kNullObjectId;
            if (ApiBlockRecordAppendEntity(static_cast<ApiBlockRecord*>(model), &id, line) != kStatusOk)
                return nullptr;
            ObjectClose(line);
            made->lines.push_back(HandleNodeHandle(ObjectIdToNode(id)));
        }
        ObjectClose(model);
        PagedFile* stream = StreamOpen(nullptr, "t");
        DrawingFileFiler filer;
        filer.Attach(stream);
        if (DrawingFileWrite(made->db, &filer, 0) != kStatusOk) return nullptr;
        StreamSeek(stream, 0, 2);
        made->file.resize(static_cast<std::size_t>(StreamTell(stream)));
        StreamSeek(stream, 0, 0);
        StreamRead(made->file.data(), 1, made->file.size(), stream);
        filer.Attach(nullptr);
        StreamClose(stream);
        return made;
    }();
    return world;
}

// A filer over a new stream holding the saved bytes (the database that reads it owns both).
DrawingFileFiler* FilerOverFile(const std::vector<std::uint8_t>& bytes) {
    PagedFile* stream = StreamOpen(nullptr, "t");
    StreamWrite(bytes.data(), 1, bytes.size(), stream);
    StreamSeek(stream, 0, 0);
    auto* filer = new DrawingFileFiler();
    filer->Attach(stream);
    return filer;
}

void BM_DrawingSave100kLines(benchmark::State& state) {
    LoadWorld* world = World();
    if (!world) {
        state.SkipWithError("the drawing could not be made");
        return;
    }
    for (auto _ : state) {
        PagedFile* stream = StreamOpen(nullptr, "t");
        DrawingFileFiler filer;
        filer.Attach(stream);
        if (DrawingFileWrite(world->db, &filer, 0) != kStatusOk) state.SkipWithError("the save failed");
        filer.Attach(nullptr);
        StreamClose(stream);
    }
    state.counters["file_bytes"] = static_cast<double>(world->file.size());
    state.SetItemsProcessed(state.iterations() * kLineCount);
}
BENCHMARK(BM_DrawingSave100kLines)->Unit(benchmark::kMillisecond);

void BM_DrawingOpenAndReadEveryLine100k(benchmark::State& state) {
    LoadWorld* world = World();
    if (!world) {
        state.SkipWithError("the drawing could not be made");
        return;
    }
    for (auto _ : state) {
        auto* database = new ApiDatabase(0);
        DatabaseImpl* db = DatabaseImplOf(database);
        DrawingFileFiler* filer = FilerOverFile(world->file);
        if (db->EnsureHandleTable() != kStatusOk || DatabaseReadFromFiler(db, filer) != kStatusOk) {
            state.SkipWithError("the open failed");
            StreamClose(filer->Stream());
            delete filer;
            delete database;
            return;
        }
        for (const Handle64& handle : world->lines) {
            ApiObject* line = nullptr;
            HandleNode* node = HandleTableLookup(db->Handles(), handle);
            const int opened = node ? ObjectOpen(&line, ObjectIdFromNode(node), kOpenForRead, 0) : -1;
            if (opened != kStatusOk) {
                std::fprintf(stderr, "line %zu: %d\n",
                             static_cast<std::size_t>(&handle - world->lines.data()), opened);
                state.SkipWithError("a line did not open");
                break;
            }
            ObjectClose(line);
        }
        delete database;
    }
    state.counters["file_bytes"] = static_cast<double>(world->file.size());
    state.SetItemsProcessed(state.iterations() * kLineCount);
}
BENCHMARK(BM_DrawingOpenAndReadEveryLine100k)->Unit(benchmark::kMillisecond);

void BM_DrawingRecover100kLines(benchmark::State& state) {
    LoadWorld* world = World();
    if (!world) {
        state.SkipWithError("the drawing could not be made");
        return;
    }
    // The recovery's progress lines would swamp the report: standard output goes to /dev/null meanwhile.
    std::fflush(stdout);
    const int saved = dup(1);
    const int sink = open("/dev/null", O_WRONLY);
    if (sink >= 0) dup2(sink, 1);
    for (auto _ : state) {
        ApiDatabase* database = nullptr;
        DrawingFileFiler* filer = FilerOverFile(world->file);
        const int recovered = ApiDatabaseRecoverOnStream(&database, filer);
        if (recovered != kStatusOk) {
            std::fprintf(stderr, "recover: %d\n", recovered);
            state.SkipWithError("the recovering open failed");
            StreamClose(filer->Stream());
            delete filer;
            delete database;
            break;
        }
        delete database;
    }
    std::fflush(stdout);
    if (saved >= 0) {
        dup2(saved, 1);
        close(saved);
    }
    if (sink >= 0) close(sink);
    state.SetItemsProcessed(state.iterations() * kLineCount);
}
BENCHMARK(BM_DrawingRecover100kLines)->Unit(benchmark::kMillisecond);

}  // namespace drawing_load_bench
}  // namespace drafter
