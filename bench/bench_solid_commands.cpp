// The solid commands through the real command loop against the same work done directly, in the same run:
// a script of 1,000 BOX commands (typed corners and heights) against the same boxes made through the API (a
// public solid, its box, the placement and the append) by a command of the bench's own; INTERFERE over 20
// spheres that all meet (190 pairs, their shared volumes made and thrown away) against the kernel's common
// of the same 190 pairs of spheres made directly. Each loop run opens a new (or the same saved) drawing and
// ends with QUIT; the open-and-quit run alone is measured beside them.
#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Common.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <gp_Pnt.hxx>

#include <string>
#include <vector>

#include "app/command_dispatch.h"
#include "app/command_numbers.h"
#include "bench/script_bench_world.h"
#include "database/api/api_model_entities.h"
#include "entities/geometry_helpers.h"

namespace drafter {
namespace solid_commands_bench {

constexpr int kBoxes = 1000;
constexpr int kSpheres = 20;
// Spheres of radius 1 a tenth apart: every two of them meet.
constexpr double kSphereStep = 0.1;

struct World {
    ScriptBenchWorld base;
    std::string spheres;                         // the saved drawing of the spheres
    std::string boxes, apiBoxes, interfere, quit; // scripts
};

std::string WriteScript(const std::string& dir, const char* name, const std::string& text) {
    const std::string path = dir + "/" + name + ".dfc";
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

ApiSolid* Sphere(int i) {
    ApiSolid* s = ApiSolidCreate();
    if (!s) return nullptr;
    ApiSolidMakeSphere(s, 1.0);
    Matrix44 move;
    move.At(0, 3) = i * kSphereStep;
    ApiEntityTransformBy(s, move);
    return s;
}

const World& TheWorld() {
    static const World world = [] {
        World w;
        w.base = ScriptBenchWorldMake("solids", [](std::ostream& out) { out << "QUIT\n"; });
        if (!w.base.ready) return w;
        w.spheres = w.base.dir + "/spheres.dfd";
        SessionDatabaseNew();
        for (int i = 0; i < kSpheres; ++i)
            if (ApiSolid* s = Sphere(i)) EntityAddToSpace(s, nullptr);
        DrawingFileSaveAs(DatabaseImplOf(CurrentDatabaseWrapper()), w.spheres.c_str());
        ScriptBenchDrawingDrop();
        std::string boxes;
        for (int i = 0; i < kBoxes; ++i) {
            const int x = (i % 40) * 3, y = (i / 40) * 3;
            boxes += "BOX\n" + std::to_string(x) + "," + std::to_string(y) + ",0\n" + std::to_string(x + 2) + "," +
                     std::to_string(y + 1) + "\n1.5\n";
        }
        w.boxes = WriteScript(w.base.dir, "boxes", boxes + "QUIT\n");
        w.apiBoxes = WriteScript(w.base.dir, "api_boxes", "TIME\nQUIT\n");
        w.interfere = WriteScript(w.base.dir, "interfere", "INTERFERE\nALL\n\n\nN\nN\nQUIT\n");
        w.quit = w.base.script;
        return w;
    }();
    return world;
}

// The baseline of the BOX script, run as a command of the loop: the same boxes, each a public solid given
// its box, placed at the midpoint of its corners and appended.
int ApiBoxes(const char*) {
    for (int i = 0; i < kBoxes; ++i) {
        ApiSolid* solid = ApiSolidCreate();
        if (!solid || ApiSolidMakeBox(solid, 2, 1, 1.5) != 0) {
            delete solid;
            continue;
        }
        Matrix44 place;
        place.At(0, 3) = (i % 40) * 3 + 1;
        place.At(1, 3) = (i / 40) * 3 + 0.5;
        place.At(2, 3) = 0.75;
        ApiEntitySetDatabaseDefaults(solid, CurrentDatabaseWrapper());
        if (ApiEntityTransformBy(solid, place) != 0 || EntityAddToSpace(solid, nullptr) != 0) delete solid;
    }
    return kCommandDone;
}

void Run(benchmark::State& state, const std::string World::*script, bool newDrawing, int items) {
    const World& w = TheWorld();
    if (!w.base.ready) {
        state.SkipWithError("no message file or temporary folder");
        return;
    }
    const CommandHandler time = CommandHandlerSet(kCmdTime, &ApiBoxes);
    for (auto _ : state) {
        state.PauseTiming();
        ScriptBenchRunPaused(state, newDrawing ? ScriptBenchNewDrawingFile(w.base.dir) : w.spheres, w.*script);
    }
    CommandHandlerSet(kCmdTime, time);
    state.SetItemsProcessed(state.iterations() * items);
}

void BM_BoxCommandsThroughTheLoop(benchmark::State& state) {
    Run(state, &World::boxes, true, kBoxes);
}
void BM_BoxesThroughTheApi(benchmark::State& state) {
    Run(state, &World::apiBoxes, true, kBoxes);
}
void BM_NewDrawingOpenAndQuitAlone(benchmark::State& state) {
    Run(state, &World::quit, true, 0);
}
void BM_InterfereThroughTheLoop(benchmark::State& state) {
    Run(state, &World::interfere, false, kSpheres * (kSpheres - 1) / 2);
}
void BM_SpheresOpenAndQuitAlone(benchmark::State& state) {
    Run(state, &World::quit, false, 0);
}

// The kernel's common of every pair of the same spheres, made directly.
void BM_CommonOfTheSamePairs(benchmark::State& state) {
    std::vector<TopoDS_Shape> spheres;
    for (int i = 0; i < kSpheres; ++i)
        spheres.push_back(BRepPrimAPI_MakeSphere(gp_Pnt(i * kSphereStep, 0, 0), 1.0).Shape());
    for (auto _ : state) {
        int made = 0;
        for (int i = 0; i < kSpheres; ++i)
            for (int k = i + 1; k < kSpheres; ++k) {
                BRepAlgoAPI_Common common(spheres[i], spheres[k]);
                if (common.IsDone() && !common.Shape().IsNull()) ++made;
            }
        benchmark::DoNotOptimize(made);
    }
    state.SetItemsProcessed(state.iterations() * kSpheres * (kSpheres - 1) / 2);
}

BENCHMARK(BM_BoxCommandsThroughTheLoop)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BoxesThroughTheApi)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NewDrawingOpenAndQuitAlone)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InterfereThroughTheLoop)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CommonOfTheSamePairs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SpheresOpenAndQuitAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace solid_commands_bench
}  // namespace drafter
