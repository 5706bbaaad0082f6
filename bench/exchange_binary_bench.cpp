// 100,000 line records of a binary exchange file (from our writer) imported into a new drawing, against the
// same lines appended through EntityAppendToSpace from the current-entity record. Both start from a new
// drawing each iteration; the ratio of the two is the import's overhead (reading, scaling, the UCS
// conversion and the undo step).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "app/program_startup.h"
#include "commands/common/entity_prep.h"
#include "commands/exchange/exchange_binary.h"
#include "editing/current_entity.h"
#include "editing/database_session.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/legacy_ids.h"
#include "foundation/message_file.h"
#include "input/line_input.h"
#include "platform/temp_dir.h"

namespace drafter {
namespace {

// Times the import of a binary file of lines against direct appends of lines with the same
// coordinates. Ready starts the program and writes the file, leaving its path here; both
// benchmarks call it first, though only the import reads the file. Each iteration gets its own
// drawing from FreshDrawing while the timer is paused, so lines do not pile up from one iteration
// to the next.
std::string g_file;

// The current object, the reader and the append state are let go before the database is replaced,
// and the id caches are reset after it, so that nothing kept from the previous drawing is used
// with the new one.
void FreshDrawing() {
    IgnoreResult(CurrentObjectRelease());
    EntityReaderReset();
    EntityAppendReset();
    SessionDatabaseNew();
    LegacyIdCachesReset();
}

double X(int i) {
    return (i % 1000) * 0.5;
}
double Y(int i) {
    return (i / 1000) * 0.5;
}

// The outcome is remembered for the last line count only, so a call with another count writes the
// file again.
bool Ready(int lines) {
    static int made = 0;
    static bool ready = false;
    if (made == lines) return ready;
    // The last argument 0 keeps a value already set in the environment. This must come before
    // ProgramStart.
    setenv("DRAFTER_CONSOLE", "1", 0);
    static const bool started = [] {
        ProgramStart();
        return MsgTableLoaded() || MsgTableOpen(MsgTableDefaultPath(), nullptr) >= 0;
    }();
    const char* dir = TempDirPrivate(nullptr);
    if (!started || !dir) return false;
    ExchangeBinaryWriter w;
    // Each line is a diagonal of 0.25 by 0.25, shorter than the grid pitch, so neighbouring lines
    // do not touch.
    for (int i = 0; i < lines; ++i) w.Line(X(i), Y(i), X(i) + 0.25, Y(i) + 0.25);
    w.End();
    g_file = std::string(dir) + "/lines.dfe";
    ready = w.Save(g_file);
    made = lines;
    return ready;
}

void BM_ImportLines(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    if (!Ready(lines)) {
        state.SkipWithError("no message file or file");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        FreshDrawing();
        // Cleared before the import because the flag alone decides below whether the import
        // failed.
        CommandErrorFlag() = 0;
        state.ResumeTiming();
        benchmark::DoNotOptimize(ExchangeBinaryImportFile(g_file.c_str(), 0, 0));
        if (CommandErrorFlag()) state.SkipWithError("the import failed");
    }
    state.SetItemsProcessed(state.iterations() * lines);
}

void BM_AppendSameLines(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    if (!Ready(lines)) {
        state.SkipWithError("no message file or file");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        FreshDrawing();
        state.ResumeTiming();
        for (int i = 0; i < lines; ++i) {
            EntityNewOfType(kTypeCodeLine);
            EntityRecord().P1 = Point3(X(i), Y(i), 0);
            EntityRecord().P2 = Point3(X(i) + 0.25, Y(i) + 0.25, 0);
            benchmark::DoNotOptimize(EntityAppendToSpace());
        }
        IgnoreResult(CurrentObjectRelease());
    }
    state.SetItemsProcessed(state.iterations() * lines);
}

BENCHMARK(BM_ImportLines)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AppendSameLines)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace drafter
