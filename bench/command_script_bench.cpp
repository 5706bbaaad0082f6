// A script of 100,000 CIRCLE commands with typed centres and radii run through the real command loop on a
// new drawing (the program's start-up, the script reader, command lookup, the point and distance readers,
// entity preparation and append), against the same 100,000 circles made through the public API in the
// same run. Both sides discard their drawing inside the timing (QUIT ends the loop's session). The console
// output of the loop goes to /dev/null while it runs.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/current_database.h"
#include "app/program_startup.h"
#include "app/session_loop.h"
#include "app/session_standins.h"
#include "database/api/api_curve.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "drawingfile/drawing_save_file.h"
#include "editing/current_entity.h"
#include "editing/database_session.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/legacy_ids.h"
#include "entities/geometry_helpers.h"
#include "foundation/message_file.h"
#include "input/line_input.h"

namespace drafter {
namespace command_script_bench {

constexpr int kCircles = 100000;

struct World {
    std::string dir;
    std::string script;
    bool ready = false;
};

World& TheWorld() {
    static World world = [] {
        World w;
        setenv("DRAFTER_CONSOLE", "1", 0);
        ProgramStart();
        if (!MsgTableLoaded() && MsgTableOpen(MsgTableDefaultPath(), nullptr) < 0) return w;
        char pattern[] = "/tmp/command_script_bench_XXXXXX";
        if (!mkdtemp(pattern)) return w;
        w.dir = pattern;
        std::filesystem::current_path(w.dir);
        w.script = w.dir + "/circles.dfc";
        std::ofstream out(w.script, std::ios::binary);
        for (int i = 0; i < kCircles; ++i)
            out << "CIRCLE\n" << (i % 1000) << ',' << (i / 1000) << "\n0.4\n";
        out << "QUIT\n";
        w.ready = true;
        return w;
    }();
    return world;
}

// A new drawing saved by the program's writer → its path.
std::string NewDrawingFile(const std::string& dir) {
    const std::string path = dir + "/plan.dfd";
    std::filesystem::remove(path);
    SessionDatabaseNew();
    DrawingFileSaveAs(DatabaseImplOf(CurrentDatabaseWrapper()), path.c_str());
    IgnoreResult(CurrentObjectRelease());
    EntityReaderReset();
    EntityAppendReset();
    AppDrawingDatabaseDestroy();
    LegacyIdCachesReset();
    return path;
}

void BM_CircleScriptThroughTheLoop(benchmark::State& state) {
    World& w = TheWorld();
    if (!w.ready) {
        state.SkipWithError("no message file or temporary folder");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        const std::string drawing = NewDrawingFile(w.dir);
        SessionLoopReset();
        SessionModesGet().interactive = 0;
        InputStateReset();
        SessionCommandLineSet(drawing.c_str(), w.script.c_str());
        std::fflush(stdout);
        const int saved = dup(1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        state.ResumeTiming();
        CommandLoop(nullptr, 0);
        state.PauseTiming();
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
        close(null);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCircles);
}
BENCHMARK(BM_CircleScriptThroughTheLoop)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CirclesThroughTheApi(benchmark::State& state) {
    World& w = TheWorld();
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
        IgnoreResult(CurrentObjectRelease());
        EntityReaderReset();
        EntityAppendReset();
        AppDrawingDatabaseDestroy();
        LegacyIdCachesReset();
    }
    state.SetItemsProcessed(state.iterations() * kCircles);
}
BENCHMARK(BM_CirclesThroughTheApi)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace command_script_bench
}  // namespace drafter
