// A script of 1,000 POLYLINE commands of 100 typed vertices each run through the real command loop on a
// new drawing (the program's start-up, the script reader, command lookup, the point reader, the header,
// each vertex appended as it is typed and the previous one rewritten with its segment's widths and bulge,
// the sequence end), against the same 1,000 polylines of 100 vertices appended through the public API in the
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
#include "database/api/api_entity_classes.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/object_open.h"
#include "database/entity/entity_impl.h"
#include "drawingfile/drawing_save_file.h"
#include "editing/current_entity.h"
#include "editing/database_session.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/legacy_ids.h"
#include "entities/geometry_helpers.h"
#include "entities/polyline.h"
#include "foundation/message_file.h"
#include "input/line_input.h"

namespace drafter {
namespace typed_input_script_bench {

constexpr int kPolylines = 1000;
constexpr int kVertices = 100;

// Vertex j of polyline i: a zigzag along x, one row per polyline.
Point3 VertexAt(int i, int j) {
    return Point3(j, i * 2 + (j % 2), 0);
}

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
        char pattern[] = "/tmp/typed_input_script_bench_XXXXXX";
        if (!mkdtemp(pattern)) return w;
        w.dir = pattern;
        std::filesystem::current_path(w.dir);
        w.script = w.dir + "/polylines.dfc";
        std::ofstream out(w.script, std::ios::binary);
        for (int i = 0; i < kPolylines; ++i) {
            out << "POLYLINE\n";
            for (int j = 0; j < kVertices; ++j) {
                const Point3 p = VertexAt(i, j);
                out << p.x << ',' << p.y << '\n';
            }
            out << '\n';
        }
        out << "QUIT\n";
        w.ready = true;
        return w;
    }();
    return world;
}

void DrawingDrop() {
    IgnoreResult(CurrentObjectRelease());
    EntityReaderReset();
    EntityAppendReset();
    AppDrawingDatabaseDestroy();
    LegacyIdCachesReset();
}

// A new drawing saved by the program's writer → its path.
std::string NewDrawingFile(const std::string& dir) {
    const std::string path = dir + "/plan.dfd";
    std::filesystem::remove(path);
    SessionDatabaseNew();
    DrawingFileSaveAs(DatabaseImplOf(CurrentDatabaseWrapper()), path.c_str());
    DrawingDrop();
    return path;
}

void BM_PolylineScriptThroughTheLoop(benchmark::State& state) {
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
    state.SetItemsProcessed(state.iterations() * kPolylines * kVertices);
}
BENCHMARK(BM_PolylineScriptThroughTheLoop)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PolylinesThroughTheApi(benchmark::State& state) {
    World& w = TheWorld();
    if (!w.ready) {
        state.SkipWithError("no message file or temporary folder");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        SessionDatabaseNew();
        state.ResumeTiming();
        for (int i = 0; i < kPolylines; ++i) {
            ObjectId id = kNullObjectId;
            if (EntityAddToSpace(new ApiPolyline2d(), &id) != kStatusOk) {
                state.SkipWithError("the polyline was refused");
                return;
            }
            ApiObject* polyline = nullptr;
            if (ObjectOpen(&polyline, id, kOpenForWrite, 0) != kStatusOk) {
                state.SkipWithError("the polyline does not open");
                return;
            }
            for (int j = 0; j < kVertices; ++j) {
                auto* vertex = new ApiVertex2d();
                IgnoreResult(EntitySetDatabaseDefaults(EntityImplOf(ObjectImpl(vertex)), nullptr));
                IgnoreResult(ApiVertexSetPosition(vertex, VertexAt(i, j)));
                IgnoreResult(EntityPolyline2dOf(ObjectImpl(polyline))->PolylineAppendVertex(vertex));
                IgnoreResult(ObjectClose(vertex));
            }
            IgnoreResult(ObjectClose(polyline));
        }
        // The drawing is discarded inside the timing, as QUIT discards the loop's.
        DrawingDrop();
    }
    state.SetItemsProcessed(state.iterations() * kPolylines * kVertices);
}
BENCHMARK(BM_PolylinesThroughTheApi)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace typed_input_script_bench
}  // namespace drafter
