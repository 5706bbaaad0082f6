// MOVE and COPY of every one of 100,000 lines through the real command loop (the program's start-up, the
// script reader, ALL selected, the base and second point, the copy context and the selection walker with
// its per-entity write-back, editor event and draw), against the same move (ApiEntityTransformBy on each
// line) and copy (ApiEntityTransformedCopy appended to model space) made by a command of the bench's own
// run through the same loop. Every run opens the same drawing of 100,000 lines (saved once by the
// program's writer) and ends with QUIT, so each side carries the same open and close; the open-and-quit run
// alone is measured beside them, so that the commands' own cost can be read net of it.
#include <vector>

#include "app/command_dispatch.h"
#include "app/command_numbers.h"
#include "bench/script_bench_world.h"
#include "database/api/api_curve.h"
#include "database/core/api_object.h"
#include "database/core/object_open.h"
#include "entities/geometry_helpers.h"
#include "foundation/status.h"

namespace drafter {
namespace transform_commands_bench {

constexpr int kLines = 100000;

struct World {
    ScriptBenchWorld base;
    std::string drawing;
    std::string move, copy, apiMove, apiCopy, quit;
};

std::string WriteScript(const std::string& dir, const char* name, const char* text) {
    const std::string path = dir + "/" + name + ".dfc";
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

const World& TheWorld() {
    static const World world = [] {
        World w;
        w.base = ScriptBenchWorldMake("transforms", [](std::ostream& out) { out << "QUIT\n"; });
        if (!w.base.ready) return w;
        // The drawing: 100,000 lines in rows of 1,000, saved once; QUIT leaves the file as it is.
        w.drawing = w.base.dir + "/lines.dfd";
        SessionDatabaseNew();
        for (int i = 0; i < kLines; ++i) {
            auto* line = new ApiLine();
            ApiLineSetStart(line, Point3(i % 1000, i / 1000, 0));
            ApiLineSetEnd(line, Point3(i % 1000 + 0.5, i / 1000 + 0.5, 0));
            EntityAddToSpace(line, nullptr);
        }
        DrawingFileSaveAs(DatabaseImplOf(CurrentDatabaseWrapper()), w.drawing.c_str());
        ScriptBenchDrawingDrop();
        w.move = WriteScript(w.base.dir, "move", "MOVE\nALL\n\n0,0\n5,5\nQUIT\n");
        w.copy = WriteScript(w.base.dir, "copy", "COPY\nALL\n\n0,0\n5,5\nQUIT\n");
        w.apiMove = WriteScript(w.base.dir, "api_move", "TIME\nQUIT\n");
        w.apiCopy = WriteScript(w.base.dir, "api_copy", "FILL\nQUIT\n");
        w.quit = w.base.script;
        return w;
    }();
    return world;
}

// The ids of model space's entities.
std::vector<ObjectId> ModelSpaceIds(ApiObject* space) {
    std::vector<ObjectId> ids;
    ApiBlockRecordIterator* it = nullptr;
    if (ApiBlockRecordNewIterator(static_cast<ApiBlockRecord*>(space), &it, 1, 1) != kStatusOk || !it)
        return ids;
    for (; !ApiBlockRecordIteratorDone(it); ApiBlockRecordIteratorStep(it, 1, 1)) {
        ObjectId id = kNullObjectId;
        if (ApiBlockRecordIteratorEntityId(it, &id) == kStatusOk) ids.push_back(id);
    }
    delete it;
    return ids;
}

Matrix44 Displacement() {
    Matrix44 m;
    m.m[3] = 5.0;
    m.m[7] = 5.0;
    return m;
}

// The baselines, run as commands of the loop.
int ApiMove(const char*) {
    ApiObject* space = nullptr;
    if (ObjectOpen(&space, ModelSpaceId(), kOpenForRead, 0) != kStatusOk) return kCommandDone;
    const std::vector<ObjectId> ids = ModelSpaceIds(space);
    ObjectClose(space);
    const Matrix44 m = Displacement();
    for (const ObjectId id : ids) {
        ApiObject* object = nullptr;
        if (ObjectOpen(&object, id, kOpenForWrite, 0) != kStatusOk) continue;
        IgnoreResult(ApiEntityTransformBy(static_cast<ApiEntity*>(object), m));
        ObjectClose(object);
    }
    return kCommandDone;
}

int ApiCopy(const char*) {
    ApiObject* space = nullptr;
    if (ObjectOpen(&space, ModelSpaceId(), kOpenForWrite, 0) != kStatusOk) return kCommandDone;
    const std::vector<ObjectId> ids = ModelSpaceIds(space);
    const Matrix44 m = Displacement();
    for (const ObjectId id : ids) {
        ApiObject* source = nullptr;
        if (ObjectOpen(&source, id, kOpenForRead, 0) != kStatusOk) continue;
        ApiEntity* copy = nullptr;
        if (ApiEntityTransformedCopy(static_cast<ApiEntity*>(source), m, &copy) == kStatusOk && copy) {
            ObjectId made = kNullObjectId;
            if (ApiBlockRecordAppendEntity(static_cast<ApiBlockRecord*>(space), &made, copy) == kStatusOk)
                ObjectClose(copy);
            else
                delete copy;
        }
        ObjectClose(source);
    }
    ObjectClose(space);
    return kCommandDone;
}

void Run(benchmark::State& state, const std::string World::*script) {
    const World& w = TheWorld();
    if (!w.base.ready) {
        state.SkipWithError("no message file or temporary folder");
        return;
    }
    const CommandHandler time = CommandHandlerSet(kCmdTime, &ApiMove);
    const CommandHandler fill = CommandHandlerSet(kCmdFill, &ApiCopy);
    for (auto _ : state) {
        state.PauseTiming();
        ScriptBenchRunPaused(state, w.drawing, w.*script);
    }
    CommandHandlerSet(kCmdTime, time);
    CommandHandlerSet(kCmdFill, fill);
    state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_MoveThroughTheLoop(benchmark::State& state) {
    Run(state, &World::move);
}
void BM_MoveThroughTheApi(benchmark::State& state) {
    Run(state, &World::apiMove);
}
void BM_CopyThroughTheLoop(benchmark::State& state) {
    Run(state, &World::copy);
}
void BM_CopyThroughTheApi(benchmark::State& state) {
    Run(state, &World::apiCopy);
}
void BM_OpenAndQuitAlone(benchmark::State& state) {
    Run(state, &World::quit);
}
BENCHMARK(BM_MoveThroughTheLoop)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MoveThroughTheApi)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CopyThroughTheLoop)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CopyThroughTheApi)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenAndQuitAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace transform_commands_bench
}  // namespace drafter
