// A stored block of 100 000 (and 1 000 000) two-point polyline records loaded with the segment's checked
// load and played into a counting geometry sink, against a memcpy of the same block followed by a walk of
// its record sizes (the least any load of the block does).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "database/display_list_segment.h"
#include "display/graphics_context.h"
#include "display/graphics_record.h"
#include "foundation/memory.h"

namespace drafter {
namespace graphics_segment_bench {

class CountingGeometry : public GraphicsGeometry {
public:
    int Polyline(int count, const Point3* points) override {
        calls += 1;
        sum += count + points[count - 1].x;
        return 0;
    }
    long calls = 0;
    double sum = 0;
};

std::vector<std::uint8_t> Block(int records) {
    DisplayListSegment segment;
    GeometryRecorder geometry;
    geometry.SetSegment(&segment);
    for (int i = 0; i < records; ++i) {
        const Point3 ends[2] = {Point3(i % 997, i % 991, 0), Point3(i % 983, i % 977, 1)};
        geometry.Polyline(2, ends);
    }
    const std::uint8_t* block = segment.SegmentCompile();
    return std::vector<std::uint8_t>(block, block + segment.SegmentTotalSize());
}

void BM_SegmentLoadAndPlay(benchmark::State& state) {
    SegmentPlayHandlersInstall(GraphicsPlayHandlers);
    const std::vector<std::uint8_t> block = Block(static_cast<int>(state.range(0)));
    CountingGeometry geometry;
    GraphicsContext context;
    context.SetGeometry(&geometry);
    for (auto _ : state) {
        auto* bytes = static_cast<std::uint8_t*>(MemAlloc(block.size()));
        std::memcpy(bytes, block.data(), block.size());
        DisplayListSegment segment;
        if (segment.SegmentLoad(bytes, block.size()) != 0) {
            state.SkipWithError("refused");
            MemFree(bytes);
            break;
        }
        segment.SegmentPlay(&context);
        benchmark::DoNotOptimize(geometry.sum);
    }
    context.SetGeometry(nullptr);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SegmentLoadAndPlay)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_BlockCopyAndSizeWalk(benchmark::State& state) {
    const std::vector<std::uint8_t> block = Block(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto* bytes = static_cast<std::uint8_t*>(MemAlloc(block.size()));
        std::memcpy(bytes, block.data(), block.size());
        std::size_t pos = 8;
        long records = 0;
        while (pos < block.size()) {
            pos += static_cast<std::size_t>(GraphicsReadInt(bytes + pos));
            ++records;
        }
        benchmark::DoNotOptimize(records);
        MemFree(bytes);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BlockCopyAndSizeWalk)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace graphics_segment_bench
}  // namespace drafter
