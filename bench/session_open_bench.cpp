// The session's open road against the normal open of the same drawing, in one run: DrawingStreamLoad (the
// version check, the current-format loader, the whole drawing brought into memory and the file let go)
// and the normal open it wraps (a new database, the loader, DatabaseDetachFromFile), on a saved drawing of
// 100 000 and of 1 000 000 lines held in a memory stream. Only the opens are timed; each opened database is
// deleted outside the timing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <vector>

#include "app/drawing_operations.h"
#include "bench/drawing_bench_world.h"
#include "database/api/api_curve.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/object_open.h"
#include "drawingfile/drawing_load.h"
#include "drawingfile/drawing_save.h"
#include "drawingfile/file_version.h"
#include "foundation/status.h"
#include "foundation/stream.h"

namespace drafter {
namespace session_open_bench {

constexpr int kLineCount = 100000;
constexpr int kMillionLines = 1000000;

bool Started() {
    static const bool started = DrawingBenchStart();
    return started;
}

// The saved bytes of a new drawing with lineCount lines in model space, made once per size.
const std::vector<std::uint8_t>* SavedDrawing(int lineCount) {
    static std::map<int, std::vector<std::uint8_t>> files;
    if (auto found = files.find(lineCount); found != files.end()) return &found->second;
    if (!Started()) return nullptr;
    auto* database = new ApiDatabase(1);
    DatabaseImpl* db = DatabaseImplOf(database);
    ApiObject* model = nullptr;
    if (!db || ObjectOpen(&model, db->SpaceBlockRecordId(kSpaceBlockRecordFirst), kOpenForWrite, 0) != kStatusOk)
        return nullptr;
    for (int i = 0; i < lineCount; ++i) {
        auto* line = new ApiLine();
        ApiLineSetStart(line, Point3(i, 0, 0));
        ApiLineSetEnd(line, Point3(i, 10, 0));
        ObjectId id = kNullObjectId;
        if (ApiBlockRecordAppendEntity(static_cast<ApiBlockRecord*>(model), &id, line) != kStatusOk) return nullptr;
        ObjectClose(line);
    }
    ObjectClose(model);
    std::vector<std::uint8_t> bytes = DrawingFileBytes(db);
    if (bytes.empty()) return nullptr;
    delete database;
    return &files.emplace(lineCount, std::move(bytes)).first->second;
}

PagedFile* StreamOver(const std::vector<std::uint8_t>& bytes) {
    PagedFile* stream = StreamOpen(nullptr, "t");
    StreamWrite(bytes.data(), 1, bytes.size(), stream);
    StreamSeek(stream, 0, 0);
    return stream;
}

// The normal open: a new database reads the file and then lets it go with the whole drawing in memory.
ApiDatabase* NormalOpen(const std::vector<std::uint8_t>& bytes) {
    auto* filer = new DrawingFileFiler();
    filer->Attach(StreamOver(bytes));
    auto* database = new ApiDatabase(0);
    DatabaseImpl* db = DatabaseImplOf(database);
    if (!db || db->EnsureHandleTable() != kStatusOk || DatabaseReadFromFiler(db, filer) != kStatusOk) {
        delete filer;
        delete database;
        return nullptr;
    }
    DatabaseDetachFromFile(db);
    return database;
}

ApiDatabase* SessionOpen(const std::vector<std::uint8_t>& bytes) {
    ApiDatabase* database = nullptr;
    PagedFile* stream = StreamOver(bytes);
    if (!DrawingStreamLoad(&database, stream, 0, 0, nullptr)) {
        StreamClose(stream);
        return nullptr;
    }
    return database;
}

template <ApiDatabase* (*Open)(const std::vector<std::uint8_t>&)>
void Run(benchmark::State& state) {
    const int lineCount = static_cast<int>(state.range(0));
    const std::vector<std::uint8_t>* bytes = SavedDrawing(lineCount);
    if (!bytes) {
        state.SkipWithError("the drawing could not be made");
        return;
    }
    // One untimed open first: the fresh memory the first open touches is paid for outside the timing.
    if (ApiDatabase* warm = Open(*bytes))
        delete warm;
    else {
        state.SkipWithError("the open failed");
        return;
    }
    for (auto _ : state) {
        ApiDatabase* database = Open(*bytes);
        if (!database) {
            state.SkipWithError("the open failed");
            return;
        }
        state.PauseTiming();
        delete database;
        state.ResumeTiming();
    }
    state.counters["file_bytes"] = static_cast<double>(bytes->size());
    state.SetItemsProcessed(state.iterations() * lineCount);
}

// What DrawingStreamLoad adds before the loader: the version check of the stream.
void BM_VersionCheck(benchmark::State& state) {
    const std::vector<std::uint8_t>* bytes = SavedDrawing(kLineCount);
    if (!bytes) {
        state.SkipWithError("the drawing could not be made");
        return;
    }
    PagedFile* stream = StreamOver(*bytes);
    for (auto _ : state) {
        benchmark::DoNotOptimize(DrawingFileIsCurrent(stream));
        benchmark::DoNotOptimize(DrawingStreamIsOlderFormat(stream));
    }
    StreamClose(stream);
}
BENCHMARK(BM_VersionCheck)->Unit(benchmark::kMicrosecond);

BENCHMARK(Run<NormalOpen>)->Name("BM_NormalOpen")->Arg(kLineCount)->Arg(kMillionLines)->Unit(benchmark::kMillisecond);
BENCHMARK(Run<SessionOpen>)->Name("BM_DrawingStreamLoad")->Arg(kLineCount)->Arg(kMillionLines)->Unit(benchmark::kMillisecond);

}  // namespace session_open_bench
}  // namespace drafter
