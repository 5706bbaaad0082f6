// Regenerates a drawing of 100,000 lines into one viewport's display list with the window host's break test
// installed (the Qt host on its offscreen platform: the break poll reads the clock at every test and pumps
// Qt's events at most every 333 ms) against the default break test that answers "no break", in the same run.
// The ratio of the two is the cost of keeping the window responsive while the editor computes.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>

#include "bench/editing_world.h"
#include "bench/regen_bench_world.h"
#include "commands/display/entity_index_query.h"
#include "commands/display/segment_output.h"
#include "devices/input_status_block.h"
#include "display/entity_draw.h"
#include "geometry/view_services.h"
#include "input/input_services.h"
#include "ui/framework/qt_host.h"
#include "ui/input/input_events.h"

namespace drafter {
namespace user_break_bench {

constexpr int kLines = 100000;

void DrawingOfLines() {
    static const bool made = [] {
        EditingWorldDrawingOfLines(kLines);
        return true;
    }();
    benchmark::DoNotOptimize(made);
}

// One QApplication and one window host for the run.
QtHost& WindowHost() {
    static QtHost* host = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "bench_user_break";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
        return new QtHost;
    }();
    return *host;
}

void Regenerate(benchmark::State& state, bool windowHost) {
    DrawingOfLines();
    QtHost& host = WindowHost();
    InputDeviceServices devices = InputDeviceServicesGet();
    devices.statusBlock = &ConsoleStatusBlock;
    InputDeviceServicesSet(devices);
    if (windowHost) {
        InputEventsInstall(&host, 1);
    } else {
        SetCheckUserBreakHook(nullptr);
    }
    TestViewportList list;
    Viewport* v = RegenBenchViewport();
    EntitySegmentDrawSet(&SegmentDraw3d);
    EntityIndexQueryInstall();
    RegenBenchLoop(state, v);
    SetCheckUserBreakHook(nullptr);
    state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_RegenerateWithDefaultBreakTest(benchmark::State& state) {
    Regenerate(state, false);
}
BENCHMARK(BM_RegenerateWithDefaultBreakTest)->Unit(benchmark::kMillisecond);

void BM_RegenerateWithWindowHostBreakTest(benchmark::State& state) {
    Regenerate(state, true);
}
BENCHMARK(BM_RegenerateWithWindowHostBreakTest)->Unit(benchmark::kMillisecond);

}  // namespace user_break_bench
}  // namespace drafter
