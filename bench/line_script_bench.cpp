// A script of one LINE command with 100,000 segments (each from the last point) run through the real
// command loop on a new drawing (the program's start-up, the script reader, the point reader with its
// rubber band from the last point, entity preparation and append), against the same 100,000 lines made
// through the public API in the same run. Both sides discard their drawing inside the timing (QUIT ends
// the loop's session). The console output of the loop goes to /dev/null while it runs.
#include "bench/script_bench_world.h"
#include "database/api/api_curve.h"
#include "database/core/api_object.h"
#include "entities/geometry_helpers.h"

namespace drafter {
namespace line_script_bench {

constexpr int kSegments = 100000;

// The zigzag's point i.
Point3 At(int i) {
    return Point3(i % 1000, (i / 1000) * 2 + (i % 2), 0);
}

const ScriptBenchWorld& TheWorld() {
    static const ScriptBenchWorld world = ScriptBenchWorldMake("lines", [](std::ostream& out) {
        out << "LINE\n";
        for (int i = 0; i <= kSegments; ++i) out << At(i).x << ',' << At(i).y << '\n';
        out << "\nQUIT\n";
    });
    return world;
}

void BM_LineScriptThroughTheLoop(benchmark::State& state) {
    const ScriptBenchWorld& w = TheWorld();
    if (!w.ready) {
        state.SkipWithError("no message file or temporary folder");
        return;
    }
    for (auto _ : state) ScriptBenchRunOnce(state, w);
    state.SetItemsProcessed(state.iterations() * kSegments);
}
BENCHMARK(BM_LineScriptThroughTheLoop)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LinesThroughTheApi(benchmark::State& state) {
    const ScriptBenchWorld& w = TheWorld();
    if (!w.ready) {
        state.SkipWithError("no message file or temporary folder");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        SessionDatabaseNew();
        state.ResumeTiming();
        for (int i = 0; i < kSegments; ++i) {
            auto* line = new ApiLine();
            ApiLineSetStart(line, At(i));
            ApiLineSetEnd(line, At(i + 1));
            EntityAddToSpace(line, nullptr);
        }
        // The drawing is discarded inside the timing, as QUIT discards the loop's.
        ScriptBenchDrawingDrop();
    }
    state.SetItemsProcessed(state.iterations() * kSegments);
}
BENCHMARK(BM_LinesThroughTheApi)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace line_script_bench
}  // namespace drafter
