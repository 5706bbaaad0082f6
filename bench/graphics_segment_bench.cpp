// A stored block of 100 000 (and 1 000 000) two-point polyline records loaded with the segment's checked
// load and played into a counting geometry sink, against a memcpy of the same block followed by a walk of
// its record sizes (the least any load of the block does). Both sides copy the block into a fresh MemAlloc
// block each round (the form a stored block arrives in) and give it back at the end of the round.
//
// The pool keeps freed regions for the next request up to the larger of what it holds and half its peak.
// Alone in the pool, a block that just fits under half the peak left by building it is served again
// while the block and the load's record entries together are not, and on this machine each fresh page
// costs tens of microseconds: whichever side ran into that limit would measure page faults, not the
// load. So both sides run while the pool holds a resident share of twice the block (as a drawing would),
// under which everything a round frees is kept for the next.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "database/filing/display_list_segment.h"
#include "display/graphics/graphics_context.h"
#include "display/graphics/graphics_record.h"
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

// The pool's resident share while a benchmark runs (committed, never touched).
class ResidentShare {
public:
    explicit ResidentShare(std::size_t bytes) : bytes_(MemAlloc(bytes)) {}
    ~ResidentShare() { MemFree(bytes_); }
    ResidentShare(const ResidentShare&) = delete;
    ResidentShare& operator=(const ResidentShare&) = delete;

private:
    void* bytes_;
};

// One round of the load side: the block copied into a fresh MemAlloc block, loaded (checked) and played;
// the segment gives the block back. False when the load refused the block.
bool LoadAndPlay(const std::vector<std::uint8_t>& block, GraphicsContext* context) {
    auto* bytes = static_cast<std::uint8_t*>(MemAlloc(block.size()));
    std::memcpy(bytes, block.data(), block.size());
    DisplayListSegment segment;
    if (segment.SegmentLoad(bytes, block.size()) != 0) {
        MemFree(bytes);
        return false;
    }
    segment.SegmentPlay(context);
    return true;
}

// One round of the other side: the same copy, a walk of the record sizes → the records walked.
long CopyAndWalk(const std::vector<std::uint8_t>& block) {
    auto* bytes = static_cast<std::uint8_t*>(MemAlloc(block.size()));
    std::memcpy(bytes, block.data(), block.size());
    std::size_t pos = 8;
    long records = 0;
    while (pos < block.size()) {
        pos += static_cast<std::size_t>(GraphicsReadInt(bytes + pos));
        ++records;
    }
    MemFree(bytes);
    return records;
}

// Each side runs one untimed round first, so that neither times the pool's first mapping of its blocks.
void BM_SegmentLoadAndPlay(benchmark::State& state) {
    SegmentPlayHandlersInstall(GraphicsPlayHandlers);
    const std::vector<std::uint8_t> block = Block(static_cast<int>(state.range(0)));
    const ResidentShare resident(2 * block.size());
    CountingGeometry geometry;
    GraphicsContext context;
    context.SetGeometry(&geometry);
    if (!LoadAndPlay(block, &context)) state.SkipWithError("refused");
    for (auto _ : state) {
        if (!LoadAndPlay(block, &context)) {
            state.SkipWithError("refused");
            break;
        }
        benchmark::DoNotOptimize(geometry.sum);
    }
    context.SetGeometry(nullptr);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_BlockCopyAndSizeWalk(benchmark::State& state) {
    const std::vector<std::uint8_t> block = Block(static_cast<int>(state.range(0)));
    const ResidentShare resident(2 * block.size());
    benchmark::DoNotOptimize(CopyAndWalk(block));
    for (auto _ : state) benchmark::DoNotOptimize(CopyAndWalk(block));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Each size's pair runs back to back (the machine's load changes over a run).
BENCHMARK(BM_BlockCopyAndSizeWalk)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SegmentLoadAndPlay)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlockCopyAndSizeWalk)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SegmentLoadAndPlay)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace graphics_segment_bench
}  // namespace drafter
