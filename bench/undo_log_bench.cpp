// The undo log's writer and replay against plain stream writes: 100,000 records of an 8-byte value each,
// and the same bytes written straight to a temporary stream; then the walk that replays them all.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "editing/editing_hooks.h"
#include "editing/undo_log.h"
#include "foundation/stream.h"

namespace drafter {
namespace {

// Times how fast changes to one 8-byte global are logged and replayed. A scoped fixture points the
// log at a temporary stream and registers the global as an undo region, so it must exist before
// anything is recorded. Each pass rewinds the log's stream and fills it again; the replay
// benchmark does this with the clock stopped.
constexpr int kRecords = 100000;
// Code, region, offset, length, 8 bytes, back link.
constexpr std::size_t kRecordBytes = 2 + 2 + 2 + 2 + 8 + 4;

std::int64_t g_value = 0;

PagedFile* TempStream(const char*) {
    return StreamOpen(nullptr, "t");
}

// Setup order matters: the stream hook goes in first, then the region, then the log reset. The
// destructor resets the log while both are still in place, then removes them.
struct LogWorld {
    LogWorld() {
        EditingAppHooks hooks;
        hooks.tempFileOpenNamed = &TempStream;
        old = EditingAppHooksInstall(hooks);
        region = UndoRegionRegister(&g_value, sizeof g_value);
        UndoLogReset();
    }
    ~LogWorld() {
        UndoLogReset();
        UndoRegionUnregister(region);
        EditingAppHooksInstall(old);
    }
    EditingAppHooks old;
    int region = -1;
};

void RecordAll() {
    for (int i = 0; i < kRecords; ++i) {
        UndoRecordChange(0, &g_value, sizeof g_value, 1, "bench");
        // Changing the value after each record makes successive calls see 0, 1, 2 and so on.
        ++g_value;
    }
}

void BM_UndoValueRecords(benchmark::State& state) {
    LogWorld world;
    for (auto _ : state) {
        // Without the rewind each pass would start where the last one ended; the test covers a log
        // with no stream.
        if (UndoLogStream()) StreamSeek(UndoLogStream(), 0, SEEK_SET);
        RecordAll();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_UndoValueRecords)->Unit(benchmark::kMillisecond);

void BM_StreamWriteSameBytes(benchmark::State& state) {
    PagedFile* stream = StreamOpen(nullptr, "t");
    std::uint8_t record[kRecordBytes] = {};
    for (auto _ : state) {
        StreamSeek(stream, 0, SEEK_SET);
        for (int i = 0; i < kRecords; ++i) StreamWrite(record, 1, sizeof record, stream);
    }
    StreamDiscardAndNull(&stream);
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_StreamWriteSameBytes)->Unit(benchmark::kMillisecond);

void BM_UndoReplayValueRecords(benchmark::State& state) {
    LogWorld world;
    for (auto _ : state) {
        state.PauseTiming();
        if (UndoLogStream()) StreamSeek(UndoLogStream(), 0, SEEK_SET);
        RecordAll();
        state.ResumeTiming();
        UndoReplay(1, -1);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_UndoReplayValueRecords)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace drafter
