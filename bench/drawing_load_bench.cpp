// Saves a new drawing with 100 000 and 1 000 000 lines in model space and loads it back: the save alone, the
// normal open (file header, object map, header variables, class records) followed by opening every line, the
// recovering open (sentinel scan, trailer, map walk checking every record, post-load pass), and the close of
// a loaded drawing (deleting its database), which also reports what the loaded drawing holds in memory.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

#include "database/api/api_curve.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/entity/entity_impl.h"
#include "database/core/handle_node.h"
#include "database/core/handle_table.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "drawingfile/drawing_load.h"
#include "drawingfile/drawing_save.h"
#include "drawingfile/file_layout.h"
#include "drawingfile/new_drawing.h"
#include "entities/geometry_helpers.h"
#include "foundation/class_families.h"
#include "foundation/pool.h"
#include "foundation/pool_internal.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "foundation/stream.h"
#include "bench/drawing_bench_world.h"

namespace drafter {
namespace drawing_load_bench {

constexpr int kLineCount = 100000;
constexpr int kMillionLines = 1000000;

struct LoadWorld {
    DatabaseImpl* db = nullptr;
    std::vector<Handle64> lines;
    std::vector<std::uint8_t> file;
};

bool Started() {
    static const bool started = DrawingBenchStart();
    return started;
}

// A drawing of `lineCount` lines and its saved bytes, made once for the whole run.
LoadWorld* MakeWorld(int lineCount) {
    if (!Started()) return nullptr;
    auto* made = new LoadWorld();
    made->db = DatabaseImplOf(new ApiDatabase(1));
    if (!made->db) return nullptr;
    ApiObject* model = nullptr;
    if (ObjectOpen(&model, made->db->SpaceBlockRecordId(kSpaceBlockRecordFirst), kOpenForWrite, 0) !=
        kStatusOk)
        return nullptr;
    made->lines.reserve(static_cast<std::size_t>(lineCount));
    for (int i = 0; i < lineCount; ++i) {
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
}

LoadWorld* World(int lineCount = kLineCount) {
    static std::map<int, LoadWorld*> worlds;
    auto found = worlds.find(lineCount);
    if (found == worlds.end()) found = worlds.emplace(lineCount, MakeWorld(lineCount)).first;
    return found->second;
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

// Over every pool of the process: the bytes they count as committed, the empty page regions they keep for
// reuse, and the bytes of the blocks in use in them.
struct PoolBytes {
    double committed = 0;
    double cached = 0;
    double live = 0;
};

PoolBytes MeasurePools(bool walk) {
    PoolBytes bytes;
    PoolQueryRecord record{};
    for (int more = PoolFirst(&record); more == 1; more = PoolNext(&record)) {
        Pool* pool = record.pool;
        bytes.committed += static_cast<double>(PoolInfo(pool));
        bytes.cached += static_cast<double>(pool->cachedBytes);
        if (!walk) continue;
        PoolWalkEntry entry{};
        entry.listIndex = -1;
        while (PoolWalk(pool, &entry) == 1) {
            if (entry.inUse) bytes.live += static_cast<double>(entry.size);
        }
    }
    return bytes;
}

// Resident bytes of the process.
double ResidentBytes() {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

void Save(benchmark::State& state, int lineCount) {
    LoadWorld* world = World(lineCount);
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
    state.SetItemsProcessed(state.iterations() * lineCount);
}

// Opens the saved drawing and every line in it; null (with the benchmark stopped) when either fails.
ApiDatabase* OpenEveryLine(benchmark::State& state, LoadWorld* world) {
    auto* database = new ApiDatabase(0);
    DatabaseImpl* db = DatabaseImplOf(database);
    DrawingFileFiler* filer = FilerOverFile(world->file);
    if (db->EnsureHandleTable() != kStatusOk || DatabaseReadFromFiler(db, filer) != kStatusOk) {
        state.SkipWithError("the open failed");
        StreamClose(filer->Stream());
        delete filer;
        delete database;
        return nullptr;
    }
    for (const Handle64& handle : world->lines) {
        ApiObject* line = nullptr;
        HandleNode* node = HandleTableLookup(db->Handles(), handle);
        const int opened = node ? ObjectOpen(&line, ObjectIdFromNode(node), kOpenForRead, 0) : -1;
        if (opened != kStatusOk) {
            std::fprintf(stderr, "line %zu: %d\n", static_cast<std::size_t>(&handle - world->lines.data()),
                         opened);
            state.SkipWithError("a line did not open");
            delete database;
            return nullptr;
        }
        ObjectClose(line);
    }
    return database;
}

// The first open of a drawing in a process also pays for the fresh memory it is the first to touch (the
// system maps and clears each page on first use): the timed opens come after one untimed open and close,
// so that both sizes measure the same thing; BM_DrawingFirstOpen1M gives the first open alone.
void OpenAndReadEveryLine(benchmark::State& state, int lineCount) {
    LoadWorld* world = World(lineCount);
    if (!world) {
        state.SkipWithError("the drawing could not be made");
        return;
    }
    if (ApiDatabase* warm = OpenEveryLine(state, world))
        delete warm;
    else
        return;
    for (auto _ : state) {
        ApiDatabase* database = OpenEveryLine(state, world);
        if (!database) return;
        delete database;
    }
    state.counters["file_bytes"] = static_cast<double>(world->file.size());
    state.SetItemsProcessed(state.iterations() * lineCount);
}

// The first open of the million-line drawing in the process, with its fresh memory: one iteration.
void BM_DrawingFirstOpen1M(benchmark::State& state) {
    LoadWorld* world = World(kMillionLines);
    if (!world) {
        state.SkipWithError("the drawing could not be made");
        return;
    }
    for (auto _ : state) {
        ApiDatabase* database = OpenEveryLine(state, world);
        if (!database) return;
        state.PauseTiming();
        delete database;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kMillionLines);
}

void Recover(benchmark::State& state, int lineCount) {
    LoadWorld* world = World(lineCount);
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
    state.SetItemsProcessed(state.iterations() * lineCount);
}

// Deleting the database of a drawing opened with every line read; only the delete is timed. The first
// iteration also reports the memory of the loaded drawing: the bytes the pools commit for it and the bytes
// of its live blocks, each a line, and once it is deleted, the committed bytes left over, the empty regions
// the pools keep and the change in the process's resident bytes.
void Close(benchmark::State& state, int lineCount) {
    LoadWorld* world = World(lineCount);
    if (!world) {
        state.SkipWithError("the drawing could not be made");
        return;
    }
    bool measured = false;
    for (auto _ : state) {
        state.PauseTiming();
        const PoolBytes before = measured ? PoolBytes{} : MeasurePools(true);
        const double residentBefore = ResidentBytes();
        ApiDatabase* database = OpenEveryLine(state, world);
        if (!database) return;
        if (!measured) {
            const PoolBytes loaded = MeasurePools(true);
            state.counters["pool_per_line"] = (loaded.committed - before.committed) / lineCount;
            state.counters["live_per_line"] = (loaded.live - before.live) / lineCount;
            state.counters["pool_to_live"] =
                (loaded.committed - before.committed) / (loaded.live - before.live);
            state.counters["resident_per_line"] = (ResidentBytes() - residentBefore) / lineCount;
        }
        state.ResumeTiming();
        delete database;
        if (!measured) {
            state.PauseTiming();
            const PoolBytes after = MeasurePools(false);
            state.counters["committed_after_close_MB"] =
                (after.committed - before.committed) / (1024.0 * 1024.0);
            state.counters["cached_after_close_MB"] = after.cached / (1024.0 * 1024.0);
            state.counters["resident_after_close_MB"] =
                (ResidentBytes() - residentBefore) / (1024.0 * 1024.0);
            measured = true;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * lineCount);
}

// Registered first, so that no case before it has left pages in the pools' caches.
BENCHMARK(BM_DrawingFirstOpen1M)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DrawingSave100kLines(benchmark::State& state) {
    Save(state, kLineCount);
}
BENCHMARK(BM_DrawingSave100kLines)->Unit(benchmark::kMillisecond);
void BM_DrawingSave1MLines(benchmark::State& state) {
    Save(state, kMillionLines);
}
BENCHMARK(BM_DrawingSave1MLines)->Unit(benchmark::kMillisecond);

void BM_DrawingOpenAndReadEveryLine100k(benchmark::State& state) {
    OpenAndReadEveryLine(state, kLineCount);
}
BENCHMARK(BM_DrawingOpenAndReadEveryLine100k)->Unit(benchmark::kMillisecond);
void BM_DrawingOpenAndReadEveryLine1M(benchmark::State& state) {
    OpenAndReadEveryLine(state, kMillionLines);
}
BENCHMARK(BM_DrawingOpenAndReadEveryLine1M)->Unit(benchmark::kMillisecond);

void BM_DrawingRecover100kLines(benchmark::State& state) {
    Recover(state, kLineCount);
}
BENCHMARK(BM_DrawingRecover100kLines)->Unit(benchmark::kMillisecond);
void BM_DrawingRecover1MLines(benchmark::State& state) {
    Recover(state, kMillionLines);
}
BENCHMARK(BM_DrawingRecover1MLines)->Unit(benchmark::kMillisecond);

void BM_DrawingClose100kLines(benchmark::State& state) {
    Close(state, kLineCount);
}
BENCHMARK(BM_DrawingClose100kLines)->Unit(benchmark::kMillisecond);
void BM_DrawingClose1MLines(benchmark::State& state) {
    Close(state, kMillionLines);
}
BENCHMARK(BM_DrawingClose1MLines)->Unit(benchmark::kMillisecond);

}  // namespace drawing_load_bench
}  // namespace drafter
