// The drawing view's cost over a bare raster driver: 100,000 lines redrawn into the view's back buffer
// through the wrapped operations and painted, against the same redraw into a bare raster driver of the same
// size. The ratio of the two is the view's overhead.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>

#include "devices/output_device.h"
#include "devices/raster_driver.h"
#include "input/input_services.h"
#include "ui/view/session_view.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kLines = 100000;

QApplication& App() {
    static int argc = 1;
    static char name[] = "bench_view_paint";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Kept to the end of the process: a QApplication destroyed among the exit handlers outlives Qt's own.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

void Redraw() {
    const drafter::DisplayDriverOps& d = drafter::DisplayDriver();
    d.clearScreen();
    for (int i = 0; i < kLines; ++i) {
        const int x = (i * 37) % kWidth, y = (i * 53) % kHeight;
        d.vector(x, y, (x + 91) % kWidth, (y + 67) % kHeight, 1 + i % 7, 0, 0, 0);
    }
}

// The view shown at the bench's size, its wrapped driver bound as the display.
void ShowAndBind(drafter::SessionView& view) {
    view.resize(kWidth, kHeight);
    view.show();
    QApplication::processEvents();
    drafter::OutputDeviceBind(drafter::SessionViewDriverEntry(0));
}

void BM_ViewRedrawAndPaint(benchmark::State& state) {
    App();
    drafter::SessionView view;
    ShowAndBind(view);
    for (auto _ : state) {
        Redraw();
        view.repaint();
    }
    drafter::OutputDeviceBind(nullptr);
}
BENCHMARK(BM_ViewRedrawAndPaint)->Unit(benchmark::kMillisecond);

// The redraw through the view's wrapped operations alone, without the paint.
void BM_ViewRedrawOnly(benchmark::State& state) {
    App();
    drafter::SessionView view;
    ShowAndBind(view);
    for (auto _ : state) {
        Redraw();
        benchmark::DoNotOptimize(view.Driver().ImageBytes());
    }
    drafter::OutputDeviceBind(nullptr);
}
BENCHMARK(BM_ViewRedrawOnly)->Unit(benchmark::kMillisecond);

void BM_BareRasterRedraw(benchmark::State& state) {
    drafter::RasterDisplayDriver driver(kWidth, kHeight);
    driver.Bind();
    for (auto _ : state) {
        Redraw();
        benchmark::DoNotOptimize(driver.ImageBytes());
    }
}
BENCHMARK(BM_BareRasterRedraw)->Unit(benchmark::kMillisecond);

}  // namespace
