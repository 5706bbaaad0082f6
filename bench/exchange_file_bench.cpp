// The tagged interchange file whole: a drawing of 100,000 (and 1,000,000) lines, exported through the export
// command's drawing writer and imported through the import command's reader into a new drawing, against the
// plain stream writing the same groups (code and value text) and reading them, in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/current_database.h"
#include "app/program_startup.h"
#include "commands/exchange/exchange_export.h"
#include "commands/exchange/exchange_import_command.h"
#include "commands/exchange/exchange_streams.h"
#include "database/core/api_object.h"
#include "editing/current_entity.h"
#include "editing/database_session.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/legacy_ids.h"
#include "foundation/message_file.h"
#include "foundation/stream.h"
#include "input/line_input.h"
#include "tests/editing/record_clean.h"

namespace drafter {
namespace {

struct FileWorld {
    std::string dir;
    std::string path;    // the exported text file
    std::string bytes;   // its bytes
    std::vector<std::pair<int, std::string>> groups;  // its groups as code and value text
    bool ready = false;
};

void Drop() {
    IgnoreResult(CurrentObjectRelease());
    EntityReaderReset();
    EntityAppendReset();
    AppDrawingDatabaseDestroy();
    LegacyIdCachesReset();
}

void NewDrawing() {
    SessionDatabaseNew();
    DatabaseMakeCurrent(CurrentDatabaseWrapper());
}

// One drawing and its exported file per size; the drawing stays current for the export, the file is read back.
FileWorld& World(int lines) {
    static std::map<int, std::unique_ptr<FileWorld>> worlds;
    std::unique_ptr<FileWorld>& slot = worlds[lines];
    if (slot) return *slot;
    slot = std::make_unique<FileWorld>();
    FileWorld& f = *slot;
    setenv("DRAFTER_CONSOLE", "1", 0);
    static const bool started = [] {
        ProgramStart();
        return MsgTableLoaded() || MsgTableOpen(MsgTableDefaultPath(), nullptr) >= 0;
    }();
    if (!started) return f;
    std::string pattern = "/tmp/exchange_file_bench_XXXXXX";
    if (!mkdtemp(pattern.data())) return f;
    f.dir = pattern;
    f.path = f.dir + "/plan.dfi";
    if (CurrentDatabaseWrapper()) Drop();
    NewDrawing();
    for (int i = 0; i < lines; ++i) {
        LegacyEntityRecord& r = EntityRecord();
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
    StreamClose(stream);
    std::ifstream in(f.path, std::ios::binary);
    f.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ExchangeTextReader reader(reinterpret_cast<const std::uint8_t*>(f.bytes.data()), f.bytes.size());
    while (reader.Read()) f.groups.emplace_back(reader.Code(), reader.Text());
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
        failures += !stream || ExchangeTaggedWriteDrawing(stream, 6) != 0;
        if (stream) StreamClose(stream);
    }
    if (failures) state.SkipWithError("an export failed");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(w.groups.size()));
}
BENCHMARK(BM_ExportText)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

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
        benchmark::DoNotOptimize(writer.Finish());
        if (stream) StreamClose(stream);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(w.groups.size()));
}
BENCHMARK(BM_PlainWriteSameGroups)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_ImportText(benchmark::State& state) {
    FileWorld& w = World(static_cast<int>(state.range(0)));
    if (!w.ready) {
        state.SkipWithError("the drawing could not be made");
        return;
    }
    ApiDatabase* kept = CurrentDatabaseWrapper();
    CurrentDatabaseWrapperSet(nullptr);
    int failures = 0;
    for (auto _ : state) {
        state.PauseTiming();
        NewDrawing();
        PagedFile* stream = StreamOpen(w.path.c_str(), "r");
        state.ResumeTiming();
        IgnoreResult(ExchangeTaggedReadFile(stream, 0, 0, nullptr));
        failures += CommandErrorFlag() != 0;
        state.PauseTiming();
        if (stream) StreamClose(stream);
        Drop();
        state.ResumeTiming();
    }
    CurrentDatabaseWrapperSet(kept);
    if (failures) state.SkipWithError("an import failed");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(w.groups.size()));
}
BENCHMARK(BM_ImportText)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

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
        std::size_t n = 0;
        while (reader.Read()) n += static_cast<std::size_t>(reader.Code()) + std::char_traits<char>::length(reader.Text());
        benchmark::DoNotOptimize(n);
        if (stream) StreamClose(stream);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(w.groups.size()));
}
BENCHMARK(BM_PlainReadSameGroups)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace drafter
