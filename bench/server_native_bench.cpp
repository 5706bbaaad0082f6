// The object server's native data of a drawing of 100,000 lines (ServerGetNative: the picture and bitmap
// rendered, the drawing copied whole and saved into a temporary file, read back into the block) against the
// copy and save alone (DatabaseWriteAll, then the plain save into a file), in the same run. The target is
// ServerGetNative within 1.2 x the copy and save; the console output goes to /dev/null. The pictures of an
// unchanged drawing and view are rendered once and reused: ServerGetNativeChanged marks a change before
// each call, so it renders every time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "app/change_marks.h"
#include "app/drawing_operations.h"
#include "app/drawing_save_command.h"
#include "bench/script_bench_world.h"
#include "database/api/api_curve.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "drawingfile/copy_to_new.h"
#include "editing/database_session.h"
#include "editing/editing_hooks.h"
#include "entities/geometry_helpers.h"
#include "ui/server/server_formats.h"

namespace drafter {
namespace server_native_bench {

constexpr int kLines = 100000;

struct World {
    ScriptBenchWorld base;
    std::string copy;
};

const World& TheWorld() {
    static const World world = [] {
        World w;
        w.base = ScriptBenchWorldMake("native", [](std::ostream& out) { out << "QUIT\n"; });
        if (!w.base.ready) return w;
        ScriptBenchLinesDrawing(kLines);
        w.copy = w.base.dir + "/copy.dfd";
        return w;
    }();
    return world;
}

// The world, or null after the benchmark was told why it is skipped.
const World* Ready(benchmark::State& state) {
    const World& w = TheWorld();
    if (w.base.ready) return &w;
    state.SkipWithError("no message file or temporary folder");
    return nullptr;
}

void BM_ServerGetNative(benchmark::State& state) {
    if (!Ready(state)) return;
    ScriptBenchQuiet quiet;
    for (auto _ : state) {
        const std::vector<std::uint8_t>* block = ServerGetNative(nullptr);
        if (!block) state.SkipWithError("no native data");
        benchmark::DoNotOptimize(block);
    }
}
BENCHMARK(BM_ServerGetNative)->Unit(benchmark::kMillisecond);

// The same after a change before each call: the pictures are rendered every time.
void BM_ServerGetNativeChanged(benchmark::State& state) {
    if (!Ready(state)) return;
    ScriptBenchQuiet quiet;
    for (auto _ : state) {
        DrawingMarkModified(kChangeEntities);
        const std::vector<std::uint8_t>* block = ServerGetNative(nullptr);
        if (!block) state.SkipWithError("no native data");
        benchmark::DoNotOptimize(block);
    }
}
BENCHMARK(BM_ServerGetNativeChanged)->Unit(benchmark::kMillisecond);

void BM_WriteAllAndSave(benchmark::State& state) {
    const World* w = Ready(state);
    if (!w) return;
    ScriptBenchQuiet quiet;
    for (auto _ : state) {
        ApiDatabase* made = nullptr;
        if (DatabaseWriteAll(CurrentDatabaseWrapper(), &made) != 0 || !made) state.SkipWithError("no copy");
        benchmark::DoNotOptimize(DrawingSaveWrite(DatabaseImplOf(made), w->copy.c_str(), 0, nullptr, 0));
        delete made;
    }
}
BENCHMARK(BM_WriteAllAndSave)->Unit(benchmark::kMillisecond);

}  // namespace server_native_bench
}  // namespace drafter
