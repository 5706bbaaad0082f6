// The tagged interchange file whole: a drawing of 100,000 (and 1,000,000) lines, exported through the export
// command's drawing writer and imported through the import command's reader into a new drawing, against the
// plain stream writing the same groups (code and value text) and reading them, in the same run.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/current_database.h"
#include "app/program_startup.h"
#include "commands/exchange/exchange_export.h"
#include "commands/exchange/exchange_import_command.h"
#include "commands/exchange/exchange_streams.h"
#include "commands/exchange/import_handle_map.h"
#include "database/core/api_object.h"
#include "editing/current_entity.h"
#include "editing/database_session.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/legacy_ids.h"
#include "foundation/handle_values.h"
#include "foundation/message_file.h"
#include "foundation/stream.h"
#include "input/line_input.h"
#include "tests/editing/record_clean.h"

namespace drafter {
namespace {

// Times the text interchange file in both directions and the handle map that a merge uses, each
// beside a plainer baseline. World builds one of these per line count: it fills a drawing, exports
// it, reads the file back and splits it into groups. The export benchmark writes the current
// drawing again, the import and merge read the file at path, and the plain writer replays the
// stored groups without a drawing. Rates count groups, so reading and writing can be compared. The
// handle map benchmarks need no world and count pairs instead.
struct FileWorld {
    std::string dir;
    std::string path;    // the exported text file
    std::string bytes;   // its bytes
    std::vector<std::pair<int, std::string>> groups;  // its groups as code and value text
    bool ready = false;
    // The temporary folder goes with the program (the 1,000,000-line file alone is over a gigabyte).
    ~FileWorld() {
        // The folder name is empty when the program start or the making of the folder failed, and
        // then there is nothing to remove.
        if (dir.empty()) return;
        // With an error code, remove_all reports a failure through it instead of throwing a
        // filesystem error, which would end the program if it left a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

// Everything that may refer to the drawing's entities is released or reset before the database is
// destroyed, and the id caches are reset after it.
void Drop() {
    IgnoreResult(CurrentObjectRelease());
    EntityReaderReset();
    EntityAppendReset();
    AppDrawingDatabaseDestroy();
    LegacyIdCachesReset();
}

// The new session database is also made current, since the entity calls and the export work on the
// current drawing.
void NewDrawing() {
    SessionDatabaseNew();
    DatabaseMakeCurrent(CurrentDatabaseWrapper());
}

// One drawing and its exported file per size; the drawing stays current for the export, the file is read back.
FileWorld& World(int lines) {
    static std::map<int, std::unique_ptr<FileWorld>> worlds;
    std::unique_ptr<FileWorld>& slot = worlds[lines];
    if (slot) return *slot;
    // The slot is filled before the set-up can fail. A world that fails stays in the map with
    // ready false, so later calls return it at once instead of trying again.
    slot = std::make_unique<FileWorld>();
    FileWorld& f = *slot;
    setenv("DRAFTER_CONSOLE", "1", 0);
    static const bool started = [] {
        ProgramStart();
        return MsgTableLoaded() || MsgTableOpen(MsgTableDefaultPath(), nullptr) >= 0;
    }();
    if (!started) return f;
    std::string pattern = "/tmp/exchange_file_bench_XXXXXX";
    // mkdtemp replaces the six X characters in place, so the string itself becomes the folder's
    // path and needs a writable buffer.
    if (!mkdtemp(pattern.data())) return f;
    f.dir = pattern;
    f.path = f.dir + "/plan.dfi";
    // Only one drawing is current at a time, so building a world for another size drops the one
    // before. BM_ExportText writes whatever drawing is current and so depends on each size running
    // right after its world is built.
    if (CurrentDatabaseWrapper()) Drop();
    NewDrawing();
    for (int i = 0; i < lines; ++i) {
        LegacyEntityRecord& r = EntityRecord();
        // The object held by the record is released before the record is cleaned and filled for
        // the next line.
        IgnoreResult(CurrentObjectRelease());
        RecordClean(r);
        r.TypeCode = kTypeCodeLine;
        r.P1 = Point3(i, 0, 0);
        r.P2 = Point3(i, 1.5, 0);
        if (EntityAppendToSpace() != 0) return f;
    }
    IgnoreResult(CurrentObjectRelease());
    PagedFile* stream = StreamOpen(f.path.c_str(), "w");
    if (!stream || ExchangeTaggedWriteDrawing(stream, 6) != 0) return f;
    // The stream is closed before the file is opened again below, so that the read sees all that
    // was written.
    StreamClose(stream);
    std::ifstream in(f.path, std::ios::binary);
    f.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // The reader works on the bytes in memory. Each value is kept as text, numbers too, so the
    // plain writer has no conversion to do.
    ExchangeTextReader reader(reinterpret_cast<const std::uint8_t*>(f.bytes.data()), f.bytes.size());
    while (reader.Read()) f.groups.emplace_back(reader.Code(), reader.Text());
    // The only place that sets ready: each early return above leaves it false, and the benchmarks
    // then skip with an error.
    f.ready = !f.groups.empty();
    return f;
}

void BM_ExportText(benchmark::State& state) {
    FileWorld& w = World(static_cast<int>(state.range(0)));
    if (!w.ready) {
        state.SkipWithError("the drawing could not be made");
        return;
    }
    const std::string out = w.dir + "/out.dfi";
    int failures = 0;
    for (auto _ : state) {
        PagedFile* stream = StreamOpen(out.c_str(), "w");
        // A stream that did not open counts as one failure and the writer is not called, because
        // the test stops at the null pointer. Failures are added up here and reported once after
        // the loop.
        failures += !stream || ExchangeTaggedWriteDrawing(stream, 6) != 0;
        if (stream) StreamClose(stream);
    }
    if (failures) state.SkipWithError("an export failed");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(w.groups.size()));
}
BENCHMARK(BM_ExportText)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The baseline for BM_ExportText: the stored groups go straight to the stream writer, code first
// and then text, so no entity is read and no number is formatted.
void BM_PlainWriteSameGroups(benchmark::State& state) {
    FileWorld& w = World(static_cast<int>(state.range(0)));
    if (!w.ready) {
        state.SkipWithError("the drawing could not be made");
        return;
    }
    const std::string out = w.dir + "/plain.dfi";
    for (auto _ : state) {
        PagedFile* stream = StreamOpen(out.c_str(), "w");
        ExchangeStreamWriter writer(0, 6, stream);
        const ExchangeWriterInterface* seam = writer.Interface();
        for (const auto& [code, text] : w.groups) {
            seam->writeGroupCode(seam->context, code);
            seam->writeText(seam->context, text.c_str());
        }
        // The writer is finished while its stream is still open. Both this and the close below are
        // part of the measured time.
        benchmark::DoNotOptimize(writer.Finish());
        if (stream) StreamClose(stream);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(w.groups.size()));
}
BENCHMARK(BM_PlainWriteSameGroups)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The file read into a new drawing (merge 0), or merged into a drawing with content (merge 1): then the
// entities take new handles, and the import's handle map is replayed and closed as the import command does.
void RunImport(benchmark::State& state, int merge) {
    FileWorld& w = World(static_cast<int>(state.range(0)));
    if (!w.ready) {
        state.SkipWithError("the drawing could not be made");
        return;
    }
    // World may build its drawing and make it current, so it is called before the pointer is
    // saved. The drawing is then set aside, so that NewDrawing and Drop in the loop deal with the
    // import's own database, and it is put back after the loop.
    ApiDatabase* kept = CurrentDatabaseWrapper();
    CurrentDatabaseWrapperSet(nullptr);
    int failures = 0;
    for (auto _ : state) {
        state.PauseTiming();
        NewDrawing();
        PagedFile* stream = StreamOpen(w.path.c_str(), "r");
        state.ResumeTiming();
        IgnoreResult(ExchangeTaggedReadFile(stream, merge, 0, nullptr));
        // The reader's own result is ignored; an import counts as failed when the command error
        // flag is set.
        failures += CommandErrorFlag() != 0;
        // The replay and closing of the map lie inside the timed part, so a merge is charged for
        // them and a plain import is not.
        if (merge) {
            IgnoreResult(HandleMapApply());
            HandleMapEnd();
        }
        state.PauseTiming();
        if (stream) StreamClose(stream);
        Drop();
        // The timer has to run again before the iteration ends, because the library stops it
        // itself after the last one.
        state.ResumeTiming();
    }
    CurrentDatabaseWrapperSet(kept);
    if (failures) state.SkipWithError("an import failed");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(w.groups.size()));
}

void BM_ImportText(benchmark::State& state) {
    RunImport(state, 0);
}
BENCHMARK(BM_ImportText)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The baseline for BM_ImportText: the same file is loaded and split into groups, but no entity is
// made from them.
void BM_PlainReadSameGroups(benchmark::State& state) {
    FileWorld& w = World(static_cast<int>(state.range(0)));
    if (!w.ready) {
        state.SkipWithError("the drawing could not be made");
        return;
    }
    for (auto _ : state) {
        PagedFile* stream = StreamOpen(w.path.c_str(), "r");
        ExchangeFileReader reader;
        reader.Load(stream, 0);
        // The sum uses the code and the text of each group, so the reading cannot be optimised
        // away. A group of code 8 with the text "0" adds 8 + 1 = 9.
        std::size_t n = 0;
        while (reader.Read()) n += static_cast<std::size_t>(reader.Code()) + std::char_traits<char>::length(reader.Text());
        benchmark::DoNotOptimize(n);
        if (stream) StreamClose(stream);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(w.groups.size()));
}
BENCHMARK(BM_PlainReadSameGroups)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_MergeText(benchmark::State& state) {
    RunImport(state, 1);
}
BENCHMARK(BM_MergeText)->Arg(100000)->Unit(benchmark::kMillisecond);

// The handle map alone: n pairs added, then each found again, in the import's map file against an
// in-memory ordered map of the same pairs (the form the map had before it was kept in a file).
void HandleOf(std::uint64_t v, std::uint8_t* out) {
    // Writes the value as eight bytes with the highest first, so out needs room for eight. 0x1234
    // gives six zero bytes, then 0x12 and 0x34. In this order, comparing the bytes from the front
    // sorts handles by their value.
    for (int i = 7; i >= 0; --i, v >>= 8) out[i] = static_cast<std::uint8_t>(v & 0xFF);
}

void BM_HandleMapFile(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::uint8_t a[kHandleBytesSize], b[kHandleBytesSize];
    for (auto _ : state) {
        // The map is opened and closed in each iteration, so each one starts its own map and the
        // time includes making and closing it.
        if (ImportHandleMapOpen() != 0) {
            state.SkipWithError("the map file cannot be made");
            return;
        }
        for (int i = 1; i <= n; ++i) {
            HandleOf(static_cast<std::uint64_t>(i), a);
            // The offset 0x100000 is 1,048,576, above the largest n of 100,000, so the second
            // handles never coincide with the first ones: pair 1 maps 0x1 to 0x100001.
            HandleOf(static_cast<std::uint64_t>(i) + 0x100000, b);
            IgnoreResult(ImportHandleMapAdd(a, b, static_cast<ObjectId>(i)));
        }
        int found = 0;
        for (int i = 1; i <= n; ++i) {
            HandleOf(static_cast<std::uint64_t>(i), a);
            found += ImportHandleMapFind(a, b) != 0;
        }
        benchmark::DoNotOptimize(found);
        ImportHandleMapClose();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_HandleMapFile)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Adds and looks up the same pairs in the same ascending order as BM_HandleMapFile, so the two
// differ only in where the map is kept.
void BM_HandleMapInMemory(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    using Key = std::array<std::uint8_t, kHandleBytesSize>;
    for (auto _ : state) {
        // Declared inside the loop, so each iteration starts empty and also pays for freeing the
        // nodes.
        std::map<Key, std::pair<Key, ObjectId>> map;
        Key a{}, b{};
        for (int i = 1; i <= n; ++i) {
            HandleOf(static_cast<std::uint64_t>(i), a.data());
            HandleOf(static_cast<std::uint64_t>(i) + 0x100000, b.data());
            map.emplace(a, std::make_pair(b, static_cast<ObjectId>(i)));
        }
        int found = 0;
        for (int i = 1; i <= n; ++i) {
            HandleOf(static_cast<std::uint64_t>(i), a.data());
            found += map.count(a) != 0;
        }
        benchmark::DoNotOptimize(found);
    }
    // One item is one pair, added once and looked up once.
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_HandleMapInMemory)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace drafter
