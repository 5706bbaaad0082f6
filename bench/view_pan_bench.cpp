// The view changes' cost over the display passes they run, inside a real session (the command loop over a
// drawing of 100,000 lines with its viewport set up as on a display): a pan inside the virtual window
// (PanByDisplacement, a redraw) against RedrawCurrentViewport alone, and a regenerating zoom (the extents
// fit, ZOOM E) against the regeneration of the current viewport alone (RegenCurrentViewportRebuild;
// RegenCurrentViewport, the refresh from the display list, is shown for scale). The regenerations an
// iteration ran are counted, so a pan that regenerated, or a zoom that did not, shows in the figures.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "app/command_dispatch.h"
#include "bench/script_bench_world.h"
#include "commands/view/view_changes.h"
#include "display/display_list.h"
#include "display/regen.h"
#include "display/viewport.h"
#include "display/window_hooks.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"

namespace drafter {
namespace view_pan_bench {

constexpr int kLines = 100000;
constexpr int kIterations = 30;
// The pan: a hundredth of the view's height, back and forth, so that the view stays in the virtual window.
constexpr double kPanFraction = 0.01;

enum class Case { kPan, kRedraw, kZoom, kRegen, kRefresh };

benchmark::State* g_state = nullptr;
Case g_case = Case::kPan;
long g_regens = 0;
int (*g_bracket)(int) = nullptr;

int CountingBracket(int code) {
    if (code == 2) ++g_regens;
    return g_bracket ? g_bracket(code) : 0;
}

// 100,000 lines in model space over the limits, then every viewport regenerated.
void Fill() {
    for (int i = 0; i < kLines; ++i) {
        LegacyEntityRecord& r = EntityRecord();
        r = LegacyEntityRecord{};
        r.TypeCode = kTypeCodeLine;
        r.Normal[2] = 1;
        r.P1 = Point3((i * 37) % 1200 / 100.0, (i * 53) % 900 / 100.0, 0);
        r.P2 = Point3((i * 91) % 1200 / 100.0, (i * 67) % 900 / 100.0, 0);
        if (EntityAppendToSpace() != 0) std::abort();
    }
    IgnoreResult(CurrentObjectRelease());
    RegenAllViewports();
}

// The probe run as a command of the session: the lines, then the timed loop of the case.
int Probe(const char*) {
    benchmark::State& state = *g_state;
    if (!CurrentViewport) {
        state.SkipWithError("the session has no viewport");
        for (auto _ : state) {
        }
        return kCommandDone;
    }
    Fill();
    WindowHooks hooks = WindowHooksGet();
    g_bracket = hooks.regenBracket;
    hooks.regenBracket = &CountingBracket;
    const WindowHooks saved = WindowHooksSet(hooks);
    g_regens = 0;
    double step = CurrentViewport->viewHeight() * kPanFraction;
    for (auto _ : state) {
        switch (g_case) {
            case Case::kPan: {
                const double d[3] = {step, step, 0};
                IgnoreResult(PanByDisplacement(d));
                step = -step;
                break;
            }
            case Case::kRedraw:
                RedrawCurrentViewport();
                break;
            case Case::kZoom:
                ZoomFitDrawing(1);
                break;
            case Case::kRegen:
                RegenCurrentViewportRebuild();
                break;
            case Case::kRefresh:
                RegenCurrentViewport();
                break;
        }
    }
    state.counters["regens_per_iteration"] =
        static_cast<double>(g_regens) / static_cast<double>(state.iterations());
    WindowHooksSet(saved);
    return kCommandDone;
}

ScriptBenchWorld& World() {
    static ScriptBenchWorld world =
        ScriptBenchWorldMake("view_pan", [](std::ostream& out) { out << "STATUS\nQUIT\n"; });
    return world;
}

void RunCase(benchmark::State& state, Case c) {
    ScriptBenchWorld& world = World();
    if (!world.ready) {
        state.SkipWithError("no message file or temporary folder");
        for (auto _ : state) {
        }
        return;
    }
    // The session sets its viewport up as the console host does (its screen draws no image until one is asked
    // for).
    DisplayOffFlag = 0;
    g_state = &state;
    g_case = c;
    const CommandHandler old = CommandHandlerSet(kCmdStatus, &Probe);
    // The command loop with the console sent to /dev/null; the probe's loop is the only timing.
    const std::string drawing = ScriptBenchNewDrawingFile(world.dir);
    SessionLoopReset();
    SessionModesGet().interactive = 0;
    InputStateReset();
    SessionCommandLineSet(drawing.c_str(), world.script.c_str());
    std::fflush(stdout);
    const int savedOut = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    CommandLoop(nullptr, 0);
    std::fflush(stdout);
    dup2(savedOut, 1);
    close(savedOut);
    close(null);
    CommandHandlerSet(kCmdStatus, old);
    SessionViewportsRelease();
}

void BM_PanInsideVirtualWindow(benchmark::State& state) {
    RunCase(state, Case::kPan);
}
void BM_RedrawCurrentViewport(benchmark::State& state) {
    RunCase(state, Case::kRedraw);
}
void BM_ZoomExtentsRegenerating(benchmark::State& state) {
    RunCase(state, Case::kZoom);
}
// The regeneration of the current viewport from the drawing, which the zoom runs.
void BM_RegenCurrentViewportRebuild(benchmark::State& state) {
    RunCase(state, Case::kRegen);
}
// The refresh from the display list alone (no regeneration), for scale.
void BM_RegenCurrentViewportRefresh(benchmark::State& state) {
    RunCase(state, Case::kRefresh);
}
BENCHMARK(BM_PanInsideVirtualWindow)->Iterations(kIterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawCurrentViewport)->Iterations(kIterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomExtentsRegenerating)->Iterations(kIterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegenCurrentViewportRebuild)->Iterations(kIterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegenCurrentViewportRefresh)->Iterations(kIterations)->Unit(benchmark::kMillisecond);

}  // namespace view_pan_bench
}  // namespace drafter
