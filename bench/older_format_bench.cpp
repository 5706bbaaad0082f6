// The conversion of an older-format drawing against the decoding of its records alone: a file of 100,000
// lines (format 16) converted into a new drawing with OlderFormatLoad (through the sequence checks, as the
// open does) beside the same entity section read record by record (EntityHeaderRead, EntityFieldsDecode)
// without making any object. The ratio of the two is what the conversion adds to the codec.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/editing_world.h"

#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/legacy_ids.h"
#include "editing/older_format/older_format_layout.h"
#include "editing/older_format/older_format_open.h"
#include "editing/older_format/older_format_sinks.h"
#include "editing/packed_codec.h"
#include "foundation/stream.h"
#include "tests/editing/record_clean.h"

namespace drafter {
namespace older_format_bench {

constexpr int kLineCount = 100000;
constexpr int kFormat = 16;

// The file of kLineCount lines in model space, written once from a drawing made for it (then deleted);
// another drawing stays current for the run, as the open leaves it.
PagedFile* FileOfLines() {
    static PagedFile* const file = [] {
        EditingWorldStart();
        auto* source = new ApiDatabase(1);
        CurrentDatabaseWrapperSet(source);
        LegacyIdCachesReset();
        for (int i = 0; i < kLineCount; ++i) {
            LegacyEntityRecord& r = EntityRecord();
            RecordClean(r);
            r.TypeCode = kTypeCodeLine;
            r.P1 = Point3(i, 0, 0);
            r.P2 = Point3(i, 1, 0);
            if (EntityAppendToSpace() != 0) std::abort();
        }
        IgnoreResult(CurrentObjectRelease());
        PagedFile* stream = StreamOpen(nullptr, "t");
        if (!stream || OlderFormatWrite(source, stream, kFormat) != 0) std::abort();
        EntityAppendReset();
        auto* current = new ApiDatabase(1);
        CurrentDatabaseWrapperSet(current);
        LegacyIdCachesReset();
        delete source;
        return stream;
    }();
    return file;
}

void BM_OlderFormatLoad(benchmark::State& state) {
    PagedFile* file = FileOfLines();
    for (auto _ : state) {
        state.PauseTiming();
        auto* database = new ApiDatabase(1);
        KeepHandles = 1;
        StreamSeek(file, 0, 0);
        state.ResumeTiming();
        if (OlderFormatLoad(DatabaseImplOf(database), file, 1) != 0) state.SkipWithError("load failed");
        state.PauseTiming();
        delete database;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLineCount);
}
BENCHMARK(BM_OlderFormatLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OlderRecordsDecode(benchmark::State& state) {
    PagedFile* file = FileOfLines();
    OlderFormatHeader header;
    if (OlderFormatHeaderRead(file, &header) != 0) std::abort();
    const OlderEntitySection section = header.entities[0];
    for (auto _ : state) {
        StreamSeek(file, static_cast<long>(section.start), 0);
        int records = 0;
        while (StreamTell(file) < static_cast<long>(section.end)) {
            if (EntityHeaderRead(file) != 0 || EntityFieldsDecode() != 0) {
                state.SkipWithError("decode failed");
                break;
            }
            ++records;
        }
        benchmark::DoNotOptimize(records);
    }
    RecordClean(EntityRecord());
    state.SetItemsProcessed(state.iterations() * kLineCount);
}
BENCHMARK(BM_OlderRecordsDecode)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace older_format_bench
}  // namespace drafter
