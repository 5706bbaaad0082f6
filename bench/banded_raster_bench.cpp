// Renders 10 000 random quads with surfaces, captured to an export file on an 800 x 600 viewport, through
// the banded renderer: in one band against a plain in-memory depth-buffer fill of the same quads (target:
// at most 2 times), and in 8 bands against one (target: at most 2 times).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/capture_quads.h"
#include "display/capture/banded_raster.h"
#include "display/capture/raster_device.h"
#include "foundation/stream.h"
#include "input/input_services.h"

namespace drafter {
namespace banded_raster_bench {

using capture_bench::Quad;

constexpr int kWidth = 800, kHeight = 600;

// Takes the rows and keeps nothing but a checksum.
class SumDevice : public RasterDevice {
public:
    int Begin(int, int, int, int, int, int) override { return 0; }
    void Row(int, const std::uint8_t* pixels) override { sum_ += pixels[0] + pixels[kWidth / 2]; }
    void End(int) override {}
    long sum_ = 0;
};

PagedFile* g_file = nullptr;
void KeepExport(PagedFile* file) {
    // The command closes its export file after the render: keep a copy of the bytes.
    g_file = StreamOpen(nullptr, "t");
    std::vector<std::uint8_t> bytes(1 << 16);
    StreamSeek(file, 0, 0);
    for (std::size_t n; (n = StreamRead(bytes.data(), 1, bytes.size(), file)) > 0;) StreamWrite(bytes.data(), 1, n, g_file);
}

int NoEcho() {
    return 0;
}

void Draw(void* context) {
    capture_bench::FeedQuads(*static_cast<const std::vector<Quad>*>(context));
}

void BM_BandedRender(benchmark::State& state) {
    const int bands = static_cast<int>(state.range(0));
    std::vector<Quad> quads = capture_bench::MakeQuads(10000);
    capture_bench::BenchView view;
    // The capture saves the output in force: give it callbacks that do nothing.
    const OutputAttrFn savedAttr = OutputAttr;
    const OutputEndFn savedEnd = OutputEnd;
    const OutputVectorFn savedVector = OutputVector;
    OutputAttr = &capture_bench::NoAttr;
    OutputEnd = &capture_bench::NoEnd;
    OutputVector = &capture_bench::NoVector;
    CaptureExportSwitch = 1;
    if (CaptureCommandRun(&Draw, &quads, &KeepExport) != 0 || !g_file) state.SkipWithError("capture");
    CaptureExportSwitch = 0;
    OutputAttr = savedAttr;
    OutputEnd = savedEnd;
    OutputVector = savedVector;
    const CaptureState saved = Capture;
    Capture.exportFile = g_file;
    Capture.depthMin = 0.0;
    Capture.depthMax = 100.0;
    SumDevice device;
    BandedRasterServices services;
    services.device = &device;
    const BandedRasterServices savedServices = BandedRasterServicesSet(services);
    const int rows = (kHeight + bands - 1) / bands;
    BandedRasterBudgetSet(static_cast<std::size_t>(rows) * 3 * kWidth);
    InputSessionServices session{};
    session.shouldEchoPrompts = &NoEcho;  // no pass count printed
    InputSessionServicesSet(session);
    for (auto _ : state) BandedPolygonRender();
    InputSessionServicesSet(InputSessionServices{});
    benchmark::DoNotOptimize(device.sum_);
    if (BandedRasterLastStats().passes != bands) state.SkipWithError("band count");
    BandedRasterBudgetSet(0);
    BandedRasterServicesSet(savedServices);
    StreamDiscardAndNull(&g_file);
    Capture = saved;
}

// The same quads filled straight into an in-memory pixel and depth buffer: pixel centres inside, depth
// nearest wins.
void BM_PlainDepthFill(benchmark::State& state) {
    const std::vector<Quad> quads = capture_bench::MakeQuads(10000);
    std::vector<std::uint8_t> pixels(kWidth * kHeight);
    std::vector<float> depths(kWidth * kHeight);
    for (auto _ : state) {
        std::fill(pixels.begin(), pixels.end(), 0);
        std::fill(depths.begin(), depths.end(), -1e30f);
        for (const Quad& q : quads) {
            int x[4], y[4];
            for (int i = 0; i < 4; ++i) {
                x[i] = static_cast<int>(q.x[i]);
                y[i] = static_cast<int>(q.y[i]);
            }
            const int lo = std::max(0, *std::min_element(y, y + 4)), hi = std::min(kHeight - 1, *std::max_element(y, y + 4));
            for (int row = lo; row <= hi; ++row) {
                const double yc = row + 0.5;
                double c[4];
                int n = 0;
                for (int i = 0, j = 3; i < 4; j = i++)
                    if ((y[i] > yc) != (y[j] > yc)) c[n++] = x[i] + (yc - y[i]) * (x[j] - x[i]) / (y[j] - y[i]);
                std::sort(c, c + n);
                for (int k = 0; k + 1 < n; k += 2)
                    for (int col = std::max(0, static_cast<int>(std::ceil(c[k] - 0.5)));
                         col < std::min(kWidth, static_cast<int>(std::ceil(c[k + 1] - 0.5))); ++col) {
                        float& d = depths[static_cast<std::size_t>(row * kWidth + col)];
                        if (q.z < d) continue;
                        d = static_cast<float>(q.z);
                        pixels[static_cast<std::size_t>(row * kWidth + col)] = 1;
                    }
            }
        }
        benchmark::DoNotOptimize(pixels.data());
    }
}

BENCHMARK(BM_BandedRender)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainDepthFill)->Unit(benchmark::kMillisecond);

}  // namespace banded_raster_bench
}  // namespace drafter
