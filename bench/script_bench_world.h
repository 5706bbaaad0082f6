// What the script benchmarks share: the program started once with its message file, a temporary folder
// holding the script, a new drawing saved there for each run, one run of the real command loop over that
// drawing and script with the console output sent to /dev/null, and the drop of a drawing made through
// the API (as QUIT drops the loop's).
//
//     static ScriptBenchWorld world = ScriptBenchWorldMake("circles", [](std::ostream& out) { ... });
//     for (auto _ : state) ScriptBenchRunOnce(state, world);   // times the command loop alone
#pragma once

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>

#include "app/current_database.h"
#include "database/api/api_curve.h"
#include "entities/geometry_helpers.h"
#include "app/program_startup.h"
#include "app/session_loop.h"
#include "app/session_standins.h"
#include "database/core/database_impl.h"
#include "drawingfile/drawing_save_file.h"
#include "editing/current_entity.h"
#include "editing/database_session.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/legacy_ids.h"
#include "foundation/message_file.h"
#include "input/line_input.h"

namespace drafter {

struct ScriptBenchWorld {
    std::string dir;
    std::string script;
    bool ready = false;  // false: no message file or no temporary folder
};

// Starts the program, makes a temporary folder named after name (made current) and writes the script
// name.dfc there through write.
inline ScriptBenchWorld ScriptBenchWorldMake(const std::string& name,
                                             const std::function<void(std::ostream&)>& write) {
    ScriptBenchWorld w;
    setenv("DRAFTER_CONSOLE", "1", 0);
    ProgramStart();
    if (!MsgTableLoaded() && MsgTableOpen(MsgTableDefaultPath(), nullptr) < 0) return w;
    std::string pattern = "/tmp/" + name + "_bench_XXXXXX";
    if (!mkdtemp(pattern.data())) return w;
    w.dir = pattern;
    std::filesystem::current_path(w.dir);
    w.script = w.dir + "/" + name + ".dfc";
    std::ofstream out(w.script, std::ios::binary);
    write(out);
    w.ready = static_cast<bool>(out);
    return w;
}

// Drops the current drawing and what the editing layer keeps of it.
inline void ScriptBenchDrawingDrop() {
    IgnoreResult(CurrentObjectRelease());
    EntityReaderReset();
    EntityAppendReset();
    AppDrawingDatabaseDestroy();
    LegacyIdCachesReset();
}

// A new drawing saved by the program's writer in dir → its path.
inline std::string ScriptBenchNewDrawingFile(const std::string& dir) {
    const std::string path = dir + "/plan.dfd";
    std::filesystem::remove(path);
    SessionDatabaseNew();
    DrawingFileSaveAs(DatabaseImplOf(CurrentDatabaseWrapper()), path.c_str());
    ScriptBenchDrawingDrop();
    return path;
}

// The command loop over a drawing and a script, timed; the caller has paused the timing (the console's
// redirection stays outside it).
inline void ScriptBenchRunPaused(benchmark::State& state, const std::string& drawing, const std::string& script) {
    SessionLoopReset();
    SessionModesGet().interactive = 0;
    InputStateReset();
    SessionCommandLineSet(drawing.c_str(), script.c_str());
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

// One timed run of the command loop over a new drawing and the world's script (the drawing's making is
// outside the timing).
inline void ScriptBenchRunOnce(benchmark::State& state, const ScriptBenchWorld& w) {
    state.PauseTiming();
    ScriptBenchRunPaused(state, ScriptBenchNewDrawingFile(w.dir), w.script);
}

// Console output to /dev/null while it lives (a benchmark's timed loop).
struct ScriptBenchQuiet {
    ScriptBenchQuiet() : saved(dup(1)) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~ScriptBenchQuiet() {
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }
    ScriptBenchQuiet(const ScriptBenchQuiet&) = delete;
    ScriptBenchQuiet& operator=(const ScriptBenchQuiet&) = delete;
    int saved;
};

// A new current drawing of count short lines on a grid of 1000 columns.
inline void ScriptBenchLinesDrawing(int count) {
    SessionDatabaseNew();
    for (int i = 0; i < count; ++i) {
        auto* line = new ApiLine();
        ApiLineSetStart(line, Point3(i % 1000, i / 1000, 0));
        ApiLineSetEnd(line, Point3(i % 1000 + 0.5, i / 1000 + 0.5, 0));
        EntityAddToSpace(line, nullptr);
    }
}

}  // namespace drafter
