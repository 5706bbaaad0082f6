// Saving a drawing whose objects are paged out under a heap limit: 100 000 and 1 000 000 lines in model
// space, built while the limit holds (about 32 bytes of object heap a line), then saved; and the 100 000-line
// drawing opened from its file under the limit, then saved. Besides the time,
// the case reports how many page-ins and page-outs the save made a line: a save that passes over the
// objects once pages each line in about once. Compare with bench_drawing_load's unpaged save.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <vector>

#include "app/paging_startup.h"
#include "database/api/api_curve.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/filing/object_paging.h"
#include "database/filing/page_file.h"
#include "drawingfile/drawing_load.h"
#include "drawingfile/drawing_save.h"
#include "drawingfile/file_layout.h"
#include "drawingfile/new_drawing.h"
#include "editing/paging_trim.h"
#include "entities/geometry_helpers.h"
#include "foundation/class_families.h"
#include "foundation/memory.h"
#include "foundation/pool.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "foundation/stream.h"
#include "bench/drawing_bench_world.h"

namespace drafter {
namespace paged_save_bench {

constexpr int kLineCount = 100000;
constexpr int kMillionLines = 1000000;
constexpr std::size_t kHeapBytesPerLine = 32;

// Paging goes on before any object exists: tracked storage made before it carries no paging header.
bool Started() {
    static const bool started = []() {
        ObjectPoolCreate();
        ItemPoolCreate();
        if (!PageFilesOpen("paged_save_bench")) return false;
        ResidentPageBudgetSet(kPagingResidentBudget);
        PagingMinResidentSet(kPagingMinResidentDefault);
        ObjectPagingTrimHookSet(&ObjectPagingTrim);
        if (PagingSwitchOn() != 1) return false;
        return DrawingBenchStart();
    }();
    return started;
}

// A drawing of lineCount lines built under the heap limit of its size; null when it cannot be made.
ApiDatabase* MakeDrawing(int lineCount) {
    if (!Started()) return nullptr;
    PagingHeapLimitSet(static_cast<std::size_t>(lineCount) * kHeapBytesPerLine);
    auto* database = new ApiDatabase(1);
    DatabaseImpl* db = DatabaseImplOf(database);
    ApiObject* model = nullptr;
    if (ObjectOpen(&model, db->SpaceBlockRecordId(kSpaceBlockRecordFirst), kOpenForWrite, 0) != kStatusOk)
        return nullptr;
    for (int i = 0; i < lineCount; ++i) {
        auto* line = new ApiLine();
        ApiLineSetStart(line, Point3(i, 0, 0));
        ApiLineSetEnd(line, Point3(i, 10, 0));
        ObjectId id = kNullObjectId;
        if (ApiBlockRecordAppendEntity(static_cast<ApiBlockRecord*>(model), &id, line) != kStatusOk)
            return nullptr;
        ObjectClose(line);
    }
    ObjectClose(model);
    return database;
}

ApiDatabase* Drawing(int lineCount) {
    static std::map<int, ApiDatabase*> drawings;
    auto found = drawings.find(lineCount);
    if (found == drawings.end()) found = drawings.emplace(lineCount, MakeDrawing(lineCount)).first;
    // Each size saves under its own limit.
    PagingHeapLimitSet(static_cast<std::size_t>(lineCount) * kHeapBytesPerLine);
    return found->second;
}

std::uint64_t PagedIn() {
    const PagingCounters& counters = PagingCountersGet();
    return counters.pagedInSingle + counters.pagedInMulti;
}
std::uint64_t PagedOut() {
    const PagingCounters& counters = PagingCountersGet();
    return counters.pagedOutWritten + counters.pagedOutDropped;
}
std::uint64_t PagedOutWritten() {
    return PagingCountersGet().pagedOutWritten;
}

// Each save starts from the drawing trimmed to its limit, as a user's drawing stands after editing.
void PagedSaveOf(benchmark::State& state, ApiDatabase* database, int lineCount) {
    std::uint64_t pagedIn = 0, pagedOut = 0, written = 0;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ObjectPagingTrim(0);
        const std::uint64_t inBefore = PagedIn(), outBefore = PagedOut(), writtenBefore = PagedOutWritten();
        state.ResumeTiming();
        PagedFile* stream = StreamOpen(nullptr, "t");
        DrawingFileFiler filer;
        filer.Attach(stream);
        if (DrawingFileWrite(DatabaseImplOf(database), &filer, 0) != kStatusOk)
            state.SkipWithError("the save failed");
        StreamSeek(stream, 0, 2);
        bytes = StreamTell(stream);
        filer.Attach(nullptr);
        StreamClose(stream);
        state.PauseTiming();
        pagedIn += PagedIn() - inBefore;
        pagedOut += PagedOut() - outBefore;
        written += PagedOutWritten() - writtenBefore;
        state.ResumeTiming();
    }
    const double saved = static_cast<double>(state.iterations()) * lineCount;
    state.counters["paged_in_per_line"] = static_cast<double>(pagedIn) / saved;
    state.counters["paged_out_per_line"] = static_cast<double>(pagedOut) / saved;
    state.counters["written_per_line"] = static_cast<double>(written) / saved;
    state.counters["heap_MB_after"] = static_cast<double>(PoolInfo(ObjectPool())) / (1024.0 * 1024.0);
    state.counters["limit_MB"] = static_cast<double>(PagingHeapLimit()) / (1024.0 * 1024.0);
    state.counters["file_bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations() * lineCount);
}

// The saved bytes of the drawing of lineCount lines (empty when it cannot be made or saved).
const std::vector<std::uint8_t>& SavedBytes(int lineCount) {
    static std::map<int, std::vector<std::uint8_t>> saved;
    auto found = saved.find(lineCount);
    if (found != saved.end()) return found->second;
    std::vector<std::uint8_t>& bytes = saved[lineCount];
    ApiDatabase* made = Drawing(lineCount);
    if (!made) return bytes;
    bytes = DrawingFileBytes(DatabaseImplOf(made));
    return bytes;
}

// A new database opened from the bytes (its objects not read yet); null when the open fails.
ApiDatabase* OpenFromBytes(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) return nullptr;
    PagedFile* stream = StreamOpen(nullptr, "t");
    StreamWrite(bytes.data(), 1, bytes.size(), stream);
    StreamSeek(stream, 0, 0);
    auto* filer = new DrawingFileFiler();
    filer->Attach(stream);
    auto* database = new ApiDatabase(0);
    DatabaseImpl* db = DatabaseImplOf(database);
    if (db->EnsureHandleTable() != kStatusOk || DatabaseReadFromFiler(db, filer) != kStatusOk) return nullptr;
    return database;
}

// The first save of a freshly opened drawing without a limit: it reads every object from the file once,
// which is what a save of an opened drawing under the limit must do as well.
void BM_SaveOfFreshlyOpened100kLinesUnlimited(benchmark::State& state) {
    const std::vector<std::uint8_t>& bytes = SavedBytes(kLineCount);
    for (auto _ : state) {
        state.PauseTiming();
        PagingHeapLimitSet(kPagingHeapUnlimited);
        ApiDatabase* database = OpenFromBytes(bytes);
        if (!database) {
            state.SkipWithError("the drawing could not be opened");
            return;
        }
        state.ResumeTiming();
        PagedFile* stream = StreamOpen(nullptr, "t");
        DrawingFileFiler filer;
        filer.Attach(stream);
        if (DrawingFileWrite(DatabaseImplOf(database), &filer, 0) != kStatusOk)
            state.SkipWithError("the save failed");
        filer.Attach(nullptr);
        StreamClose(stream);
        state.PauseTiming();
        delete database;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLineCount);
}
BENCHMARK(BM_SaveOfFreshlyOpened100kLinesUnlimited)->Unit(benchmark::kMillisecond);

// The drawing as a user meets it: saved, then opened from its file under the limit (its objects load on
// demand and, unchanged, go out again without being written), and saved.
ApiDatabase* OpenedDrawing(int lineCount) {
    static std::map<int, ApiDatabase*> opened;
    auto found = opened.find(lineCount);
    if (found == opened.end()) {
        const std::vector<std::uint8_t>& bytes = SavedBytes(lineCount);
        PagingHeapLimitSet(static_cast<std::size_t>(lineCount) * kHeapBytesPerLine);
        found = opened.emplace(lineCount, OpenFromBytes(bytes)).first;
    }
    PagingHeapLimitSet(static_cast<std::size_t>(lineCount) * kHeapBytesPerLine);
    return found->second;
}

void BM_PagedSaveOfOpened100kLines(benchmark::State& state) {
    ApiDatabase* database = OpenedDrawing(kLineCount);
    if (!database) {
        state.SkipWithError("the drawing could not be opened");
        return;
    }
    PagedSaveOf(state, database, kLineCount);
}
BENCHMARK(BM_PagedSaveOfOpened100kLines)->Unit(benchmark::kMillisecond);

// The drawing as it stands after its first save: the objects still resident after the build have their
// images written by that save's page-outs (about one line in seven under this limit). Every timed save then
// finds the same state whatever its size and however many iterations it runs; without this the single
// iteration of the million writes those images and the many iterations of the 100 000 spread them thin.
void PagedSave(benchmark::State& state, int lineCount) {
    ApiDatabase* database = Drawing(lineCount);
    if (!database || SavedBytes(lineCount).empty()) {
        state.SkipWithError("the drawing could not be made");
        return;
    }
    PagedSaveOf(state, database, lineCount);
}

void BM_PagedSave100kLines(benchmark::State& state) {
    PagedSave(state, kLineCount);
}
BENCHMARK(BM_PagedSave100kLines)->Unit(benchmark::kMillisecond);

void BM_PagedSave1MLines(benchmark::State& state) {
    PagedSave(state, kMillionLines);
}
BENCHMARK(BM_PagedSave1MLines)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace paged_save_bench
}  // namespace drafter
