// The pool allocator against malloc/free on the same request sequences, in the same run.
//
// Each iteration frees one live block (if its slot holds one) and allocates the next size of the sequence
// into that slot, so frees interleave with allocations and a window of blocks stays live. The sizes and the
// slots come from fixed seeds: every run and both allocators see the same requests. The argument is the
// window, the number of live blocks.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "foundation/pool.h"
#include "foundation/pool_internal.h"

namespace drafter {
namespace {

constexpr std::size_t kSequenceLength = std::size_t(1) << 14;

struct XorShift {
    std::uint64_t state;
    std::uint64_t Next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
};

// Mostly small requests, some mid-sized ones and (when `large`) one in 64 big enough to get a region of
// its own; without large ones that 64th request is a small one.
std::vector<std::size_t> MakeSizes(bool large) {
    std::vector<std::size_t> v;
    v.reserve(kSequenceLength);
    XorShift rng{0x2545F4914F6CDD1D};
    for (std::size_t i = 0; i < kSequenceLength; ++i) {
        std::uint64_t r = rng.Next();
        std::uint64_t kind = r % 64;
        r >>= 8;
        if (kind == 0 && large)
            v.push_back(4097 + r % (65536 - 4096));
        else if (kind < 40)
            v.push_back(8 + r % 121);  // 8..128
        else if (kind < 58)
            v.push_back(129 + r % 384);  // 129..512
        else
            v.push_back(513 + r % 1536);  // 513..2048
    }
    return v;
}

const std::vector<std::size_t>& MixedSizes() {
    static const std::vector<std::size_t> sizes = MakeSizes(true);
    return sizes;
}

const std::vector<std::size_t>& SmallSizes() {
    static const std::vector<std::size_t> sizes = MakeSizes(false);
    return sizes;
}

const std::vector<std::size_t>& FixedSizes() {
    static const std::vector<std::size_t> sizes(kSequenceLength, 16);
    return sizes;
}

// Which slot of the window each step reuses: random, so that lifetimes vary.
std::vector<std::size_t> Slots(std::size_t window) {
    std::vector<std::size_t> v(kSequenceLength);
    XorShift rng{0x9E3779B97F4A7C15};
    for (auto& s : v) s = rng.Next() % window;
    return v;
}

// Called with the window still live, after the timed loop.
using WindowProbe = void (*)(benchmark::State& state, const std::vector<void*>& live, void* context);

template <class Alloc, class Free>
void RunSequence(benchmark::State& state, const std::vector<std::size_t>& sizes, Alloc alloc, Free release,
                 WindowProbe probe = nullptr, void* context = nullptr) {
    const auto window = static_cast<std::size_t>(state.range(0));
    const std::vector<std::size_t> slots = Slots(window);
    std::vector<void*> live(window, nullptr);
    std::size_t i = 0;
    for (auto _ : state) {
        void*& slot = live[slots[i]];
        if (slot) release(slot);
        slot = alloc(sizes[i]);
        if (!slot) {
            state.SkipWithError("allocation failed");
            break;
        }
        *static_cast<volatile char*>(slot) = 1;  // touch the block, as a caller would
        benchmark::DoNotOptimize(slot);
        if (++i == sizes.size()) i = 0;
    }
    if (probe) probe(state, live, context);
    for (void*& p : live) {
        if (p) release(p);
        p = nullptr;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

std::size_t PoolHeldBytes(Pool* pool) {
    return static_cast<std::size_t>(PoolInfo(pool)) + pool->cachedBytes;
}

// With the window live: what its blocks hold, and what the pool holds for them.
void ProbePoolWindow(benchmark::State& state, const std::vector<void*>& live, void* context) {
    auto* pool = static_cast<Pool*>(context);
    std::size_t bytes = 0;
    for (void* p : live) {
        if (p) bytes += static_cast<std::size_t>(PoolBlockSize(p));
    }
    state.counters["live_KB"] = static_cast<double>(bytes) / 1024.0;
    state.counters["pool_held_KB"] = static_cast<double>(PoolHeldBytes(pool)) / 1024.0;
}

void PoolSequence(benchmark::State& state, const std::vector<std::size_t>& sizes, unsigned poolFlags,
                  std::size_t floor = 0) {
    Pool* pool = PoolCreateDefault(poolFlags);
    if (!pool) {
        state.SkipWithError("PoolCreateDefault failed");
        return;
    }
    if (floor) PoolSetFloor(pool, floor);
    RunSequence(
        state, sizes, [pool](std::size_t n) { return PoolAlloc(pool, n, 0); },
        [](void* p) { PoolFreeBlock(p); }, ProbePoolWindow, pool);
    // What the pool still holds once the window is freed: its committed bytes and the empty page regions
    // it keeps for reuse.
    state.counters["pool_kept_KB"] = static_cast<double>(PoolHeldBytes(pool)) / 1024.0;
    PoolDestroy(pool);
}

void MallocSequence(benchmark::State& state, const std::vector<std::size_t>& sizes) {
    RunSequence(
        state, sizes, [](std::size_t n) { return std::malloc(n); }, [](void* p) { std::free(p); });
}

void BM_PoolMixed(benchmark::State& state) {
    PoolSequence(state, MixedSizes(), 0);
}
void BM_PoolMixedSerialized(benchmark::State& state) {
    PoolSequence(state, MixedSizes(), kPoolSerialized);
}
void BM_MallocMixed(benchmark::State& state) {
    MallocSequence(state, MixedSizes());
}
// malloc and free each under a lock, the twin of the serialised pool.
void BM_MallocMixedSerialized(benchmark::State& state) {
    static std::mutex lock;
    RunSequence(
        state, MixedSizes(),
        [](std::size_t n) {
            std::lock_guard<std::mutex> guard(lock);
            return std::malloc(n);
        },
        [](void* p) {
            std::lock_guard<std::mutex> guard(lock);
            std::free(p);
        });
}

// The same without large blocks: fixed-size and variable pages only.
void BM_PoolSmall(benchmark::State& state) {
    PoolSequence(state, SmallSizes(), 0);
}
void BM_MallocSmall(benchmark::State& state) {
    MallocSequence(state, SmallSizes());
}
// With a floor of 256 KB the pool keeps emptied pages instead of handing their regions back at once.
void BM_PoolSmallFloor(benchmark::State& state) {
    PoolSequence(state, SmallSizes(), 0, 256 * 1024);
}

// 16-byte blocks: the fixed-size path through PoolAllocFixed/PoolFreeFixed, the same through the general
// entry points, and malloc.
void BM_PoolFixed16(benchmark::State& state) {
    Pool* pool = PoolCreateDefault(0);
    if (!pool) {
        state.SkipWithError("PoolCreateDefault failed");
        return;
    }
    RunSequence(
        state, FixedSizes(), [pool](std::size_t) { return PoolAllocFixed(pool); },
        [](void* p) { PoolFreeFixed(p); });
    PoolDestroy(pool);
}
void BM_PoolAlloc16(benchmark::State& state) {
    PoolSequence(state, FixedSizes(), 0);
}
void BM_Malloc16(benchmark::State& state) {
    MallocSequence(state, FixedSizes());
}

BENCHMARK(BM_PoolMixed)->Arg(64)->Arg(4096);
BENCHMARK(BM_MallocMixed)->Arg(64)->Arg(4096);
BENCHMARK(BM_PoolMixedSerialized)->Arg(64)->Arg(4096);
BENCHMARK(BM_MallocMixedSerialized)->Arg(64)->Arg(4096);
BENCHMARK(BM_PoolSmall)->Arg(64)->Arg(4096);
BENCHMARK(BM_MallocSmall)->Arg(64)->Arg(4096);
BENCHMARK(BM_PoolSmallFloor)->Arg(64)->Arg(4096);
BENCHMARK(BM_PoolFixed16)->Arg(64)->Arg(4096);
BENCHMARK(BM_PoolAlloc16)->Arg(64)->Arg(4096);
BENCHMARK(BM_Malloc16)->Arg(64)->Arg(4096);

}  // namespace
}  // namespace drafter
