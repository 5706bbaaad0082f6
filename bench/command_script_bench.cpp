// A script of 100,000 CIRCLE commands with typed centres and radii run through the real command loop on a
// new drawing (the program's start-up, the script reader, command lookup, the point and distance readers,
// entity preparation and append), against the same 100,000 circles made through the public API in the
// same run. Both sides discard their drawing inside the timing (QUIT ends the loop's session). The console
// output of the loop goes to /dev/null while it runs.
#include "bench/script_bench_world.h"
#include "database/api/api_curve.h"
#include "database/core/api_object.h"
#include "entities/geometry_helpers.h"

namespace drafter {
namespace command_script_bench {

constexpr int kCircles = 100000;

const ScriptBenchWorld& TheWorld() {
    static const ScriptBenchWorld world = ScriptBenchWorldMake("circles", [](std::ostream& out) {
        for (int i = 0; i < kCircles; ++i)
            out << "CIRCLE\n" << (i % 1000) << ',' << (i / 1000) << "\n0.4\n";
        out << "QUIT\n";
    });
    return world;
}

void BM_CircleScriptThroughTheLoop(benchmark::State& state) {
    const ScriptBenchWorld& w = TheWorld();
    if (!w.ready) {
        state.SkipWithError("no message file or temporary folder");
        return;
    }
    for (auto _ : state) ScriptBenchRunOnce(state, w);
    state.SetItemsProcessed(state.iterations() * kCircles);
}
BENCHMARK(BM_CircleScriptThroughTheLoop)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CirclesThroughTheApi(benchmark::State& state) {
    const ScriptBenchWorld& w = TheWorld();
    if (!w.ready) {
        state.SkipWithError("no message file or temporary folder");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        SessionDatabaseNew();
        state.ResumeTiming();
        for (int i = 0; i < kCircles; ++i) {
            auto* circle = new ApiCircle();
            ApiCircleSetCenter(circle, Point3(i % 1000, i / 1000, 0));
            ApiCircleSetRadius(circle, 0.4);
            EntityAddToSpace(circle, nullptr);
        }
        // The drawing is discarded inside the timing, as QUIT discards the loop's.
        ScriptBenchDrawingDrop();
    }
    state.SetItemsProcessed(state.iterations() * kCircles);
}
BENCHMARK(BM_CirclesThroughTheApi)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace command_script_bench
}  // namespace drafter
