// SAVE of a drawing of 100,000 lines (the save engine under its name: locks, the temporary file beside it,
// the backup kept by a hard link and the rename) against DrawingFileSaveAs of the same drawing into another
// file (the temporary file and rename alone), in the same run. The target is SAVE within 1.05 x the plain
// write; the console output of both goes to /dev/null.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "app/drawing_operations.h"
#include "app/drawing_save_command.h"
#include "bench/script_bench_world.h"
#include "database/api/api_curve.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "drawingfile/drawing_save_file.h"
#include "editing/database_session.h"
#include "entities/geometry_helpers.h"

namespace drafter {
namespace bench_save {

constexpr int kLines = 100000;

struct World {
    ScriptBenchWorld base;
    std::string plan;
    std::string other;
};

const World& TheWorld() {
    static const World world = [] {
        World w;
        w.base = ScriptBenchWorldMake("save", [](std::ostream& out) { out << "QUIT\n"; });
        if (!w.base.ready) return w;
        ScriptBenchLinesDrawing(kLines);
        w.plan = w.base.dir + "/plan.dfd";
        w.other = w.base.dir + "/other.dfd";
        DrawingOperationState& op = DrawingOperation();
        std::snprintf(op.path, sizeof op.path, "%s", w.plan.c_str());
        op.named = op.confirmed = 1;
        op.editFlag = 0;
        DrawingFileSaveAs(DatabaseImplOf(CurrentDatabaseWrapper()), w.plan.c_str());
        DrawingLockTake(w.plan.c_str());
        return w;
    }();
    return world;
}

void BM_Save(benchmark::State& state) {
    const World& w = TheWorld();
    if (!w.base.ready) {
        state.SkipWithError("no message file or temporary folder");
        return;
    }
    ScriptBenchQuiet quiet;
    for (auto _ : state) benchmark::DoNotOptimize(DrawingSave(kSaveKindCurrent, kSaveRequestNormal));
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);

void BM_FileSaveAs(benchmark::State& state) {
    const World& w = TheWorld();
    if (!w.base.ready) {
        state.SkipWithError("no message file or temporary folder");
        return;
    }
    ScriptBenchQuiet quiet;
    for (auto _ : state)
        benchmark::DoNotOptimize(DrawingFileSaveAs(DatabaseImplOf(CurrentDatabaseWrapper()), w.other.c_str()));
}
BENCHMARK(BM_FileSaveAs)->Unit(benchmark::kMillisecond);

}  // namespace bench_save
}  // namespace drafter
