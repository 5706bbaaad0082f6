// Redraws a display list of 100 000 lines (RedrawCurrentViewport) against a plain loop that reads the same
// list file in 1024-byte blocks, decodes it and hands each vector to the same driver; both with every layer
// on and with half the layers off. Two drivers: the test suite's recording driver (one text line per call)
// and a driver that only counts, which shows the redraw's own cost.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <utility>

#include "display/display_list.h"
#include "display/regen.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "editing/layer_colours.h"
#include "tests/support/recording_driver.h"
#include "tests/support/viewport_list.h"

namespace drafter {
namespace redraw_bench {

constexpr int kLines = 100000;
constexpr int kLayers = 4;
constexpr int kBlock = 1024;

long g_count = 0;
void CountVector(int, int, int, int, int, int, int, int) {
    ++g_count;
}
void Counting(DisplayDriverOps& ops) {
    ops.vector = &CountVector;
}

// One tiled viewport whose list holds one chunk of one line per entity, on layers 0 to 3.
Viewport* Setup() {
    Viewport* v = TestViewportList::Add(1, 0);
    v->pixelX0 = v->pixelY0 = 0;
    CurrentViewport = v;
    ViewportsChainAll();
    for (int l = 0; l < kLayers; ++l) LayerColourSet(l, l + 1);
    DisplayListStart();
    for (int i = 0; i < kLines; ++i) {
        DisplayListWriteAttr(1, i % kLayers, 256, kNullObjectId);
        DisplayListWriteVector(1, i % 997, i % 991, i % 983, i % 977);
        DisplayListEntityBracket(1);
    }
    return v;
}

void LayersHalfOff(bool off) {
    for (int l = kLayers / 2; l < kLayers; ++l) LayerColourSet(l, off ? -(l + 1) : l + 1);
}

// The plain loop: 1024-byte blocks of the list file, decoded, each vector of a layer that is on to the driver.
void PlainReplay(const Viewport* v) {
    const DisplayDriverOps& driver = DisplayDriver();
    std::uint8_t buffer[kBlock + 32];
    int carried = 0;
    int layer = 0;
    int colour = 0;
    const std::uint32_t end = v->displayList.listEnd;
    for (std::uint32_t at = 0; at < end;) {
        const int n = static_cast<int>(end - at < kBlock ? end - at : kBlock);
        DisplayListReadAt(static_cast<long>(at), 0, buffer + carried, static_cast<std::size_t>(n));
        at += static_cast<std::uint32_t>(n);
        const int have = carried + n;
        int p = 0;
        while (p < have) {
            const std::uint8_t c = buffer[p];
            int size = 1;
            if ((c & kListControlMask) != kListControlMask) {
                size = 16;
            } else if (c == kListLayer) {
                size = 3;
            } else if (c == kListColour) {
                size = 2;
            }
            if (p + size > have) break;
            if (size == 16) {
                std::uint8_t b[16];
                std::memcpy(b, buffer + p, 16);
                std::swap(b[0], b[3]);
                std::int32_t w[4];
                std::memcpy(w, b, 16);
                const int layerColour = LayerColourOf(layer);
                if (layerColour > 0 && driver.vector)
                    driver.vector(w[0], w[1], w[2], w[3], colour ? colour : layerColour, 0, 0, 0);
            } else if (c == kListLayer) {
                layer = buffer[p + 1] | (buffer[p + 2] << 8);
            } else if (c == kListColour) {
                colour = buffer[p + 1];
            } else if (c == kListEnd) {
                layer = 0;
                colour = 0;
            }
            p += size;
        }
        carried = have - p;
        std::memmove(buffer, buffer + p, static_cast<std::size_t>(carried));
    }
}

template <bool kRedraw, bool kOff, bool kCounting>
void BM_Redraw(benchmark::State& state) {
    TestViewportList list;
    Viewport* v = Setup();
    RecordingDriver driver(kCounting ? &Counting : nullptr);
    LayersHalfOff(kOff);
    for (auto _ : state) {
        g_count = 0;
        CurrentViewport = v;
        if (kRedraw)
            RedrawCurrentViewport();
        else
            PlainReplay(v);
        state.PauseTiming();
        benchmark::DoNotOptimize(g_count + static_cast<long>(driver.Calls().size()));
        driver.Clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLines);
    LayersHalfOff(false);
    CurrentViewport = v;
    DisplayListFileClose();
    LayerColourTableClear();
}

BENCHMARK_TEMPLATE(BM_Redraw, true, false, false)->Name("RedrawRecording")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Redraw, false, false, false)->Name("PlainRecording")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Redraw, true, true, false)->Name("RedrawRecordingHalfOff")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Redraw, false, true, false)->Name("PlainRecordingHalfOff")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Redraw, true, false, true)->Name("RedrawCounting")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Redraw, false, false, true)->Name("PlainCounting")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Redraw, true, true, true)->Name("RedrawCountingHalfOff")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Redraw, false, true, true)->Name("PlainCountingHalfOff")->Unit(benchmark::kMillisecond);

}  // namespace redraw_bench
}  // namespace drafter
