// The interchange file's objects section: a dictionary of 10,000 entries (each an empty dictionary) written
// through the writer filer to the text stream and read back through the import filer into a new drawing,
// against the same groups written and read by the plain text stream alone in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/drawing_bench_world.h"
#include "commands/exchange/exchange_streams.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/object_open.h"
#include "drawingfile/drawing_load.h"
#include "editing/exchange_import.h"
#include "editing/exchange_writer.h"

namespace drafter {
namespace {

constexpr int kEntries = 10000;

struct EntriesDrawing {
    ApiDatabase* database = nullptr;
    std::string section;  // the objects section as written once
};

EntriesDrawing& Drawing() {
    static EntriesDrawing drawing = [] {
        EntriesDrawing d;
        if (!DrawingBenchStart()) return d;
        d.database = new ApiDatabase(1);
        CurrentDatabaseWrapperSet(d.database);
        ApiDictionary* root = nullptr;
        if (DatabaseImplOf(d.database)->OpenRootDictionary(&root, kOpenForWrite) != 0) return d;
        auto* entries = new ApiDictionary();
        ObjectId id = kNullObjectId;
        if (ApiDictionarySetAt(root, "ENTRIES", entries, &id) != 0) return d;
        for (int i = 0; i < kEntries; ++i) {
            char key[32];
            std::snprintf(key, sizeof key, "ENTRY%05d", i);
            auto* entry = new ApiDictionary();
            ObjectId entryId = kNullObjectId;
            if (ApiDictionarySetAt(entries, key, entry, &entryId) != 0) return d;
            ObjectClose(entry);
        }
        ObjectClose(entries);
        ObjectClose(root);
        ExchangeStreamWriter out(0, 16);
        if (ExchangeWriteObjectsSection(out.Interface()) == 0) d.section = out.Bytes();
        return d;
    }();
    return drawing;
}

// A new drawing prepared for an import, made current → it (null when it cannot be made).
ApiDatabase* Blank(ApiDatabase* from) {
    auto* blank = new ApiDatabase(0);
    DatabaseImpl* db = DatabaseImplOf(blank);
    db->SetHandleSeed(DatabaseImplOf(from)->HandleSeed());
    if (db->EnsureHandleTable() != 0 || DatabasePrepareLoad(db) != 0) {
        delete blank;
        return nullptr;
    }
    CurrentDatabaseWrapperSet(blank);
    return blank;
}

void BM_ObjectsSectionWriteAndRead(benchmark::State& state) {
    EntriesDrawing& d = Drawing();
    if (d.section.empty()) {
        state.SkipWithError("the drawing could not be made");
        return;
    }
    int failures = 0;
    for (auto _ : state) {
        CurrentDatabaseWrapperSet(d.database);
        ExchangeStreamWriter out(0, 16);
        failures += ExchangeWriteObjectsSection(out.Interface()) != 0;
        state.PauseTiming();
        ApiDatabase* blank = Blank(d.database);
        state.ResumeTiming();
        ExchangeTextReader reader(reinterpret_cast<const std::uint8_t*>(out.Bytes().data()), out.Bytes().size());
        reader.Read();
        reader.Read();
        failures += !blank || ExchangeReadObjectsSection(reader.Interface(), 0) != 0;
        state.PauseTiming();
        CurrentDatabaseWrapperSet(d.database);
        delete blank;
        state.ResumeTiming();
    }
    if (failures) state.SkipWithError("a section failed");
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_ObjectsSectionWriteAndRead)->Unit(benchmark::kMillisecond);

// The same groups: read by the text reader and written by the text writer, code and value text each.
void BM_PlainStreamSameGroups(benchmark::State& state) {
    EntriesDrawing& d = Drawing();
    if (d.section.empty()) {
        state.SkipWithError("the drawing could not be made");
        return;
    }
    const std::string& bytes = d.section;
    for (auto _ : state) {
        ExchangeStreamWriter out(0, 16);
        const ExchangeWriterInterface* writer = out.Interface();
        ExchangeTextReader reader(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        while (reader.Read()) {
            writer->writeGroupCode(writer->context, reader.Code());
            writer->writeText(writer->context, reader.Text());
        }
        benchmark::DoNotOptimize(out.Bytes().size());
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_PlainStreamSameGroups)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace drafter
