// The entity index at 100,000 lines: a box query that finds about 1,000 of them against a plain box test of
// all 100,000 extents, and 100,000 entry updates against writing six values into a vector.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "commands/display/entity_index.h"

namespace {

using namespace drafter;

constexpr int kLines = 100000;

// Lines of up to 10 units scattered over a square of 3,000 units: a 300 x 300 box holds about 1% of them.
struct World {
    std::vector<std::array<Point3, 2>> extents;
    std::vector<std::array<std::int32_t, 6>> boxes;
    EntityIndexStore* store = EntityIndexStoreNew(kIndexKindWorld);
    World() {
        std::mt19937 random(7);
        std::uniform_real_distribution<double> at(0.0, 3000.0), step(-10.0, 10.0);
        for (int i = 0; i < kLines; ++i) {
            const Point3 a{at(random), at(random), 0.0};
            const Point3 b{a.x + step(random), a.y + step(random), 0.0};
            const std::array<Point3, 2> e{Point3{std::min(a.x, b.x), std::min(a.y, b.y), 0.0},
                                          Point3{std::max(a.x, b.x), std::max(a.y, b.y), 0.0}};
            extents.push_back(e);
            std::array<std::int32_t, 6> box;
            EntityIndexBoxOf(store, e.data(), box.data());
            boxes.push_back(box);
            EntityIndexStorePut(store, static_cast<ObjectId>(i + 1), box.data());
        }
    }
    ~World() { EntityIndexStoreFree(store); }
};
World& TheWorld() {
    static World world;
    return world;
}

void QueryBox(std::int32_t box[6]) {
    const Point3 pair[2] = {{1200.0, 1200.0, -1.0}, {1500.0, 1500.0, 1.0}};
    EntityIndexBoxOf(TheWorld().store, pair, box);
}

void BM_IndexBoxQuery(benchmark::State& state) {
    World& w = TheWorld();
    std::int32_t box[6];
    QueryBox(box);
    std::vector<ObjectId> found;
    for (auto _ : state) {
        EntityIndexBoxFind(w.store, box, &found);
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["found"] = static_cast<double>(found.size());
}
BENCHMARK(BM_IndexBoxQuery);

void BM_PlainBoxTest(benchmark::State& state) {
    World& w = TheWorld();
    std::int32_t box[6];
    QueryBox(box);
    std::vector<ObjectId> found;
    for (auto _ : state) {
        found.clear();
        for (int i = 0; i < kLines; ++i) {
            const auto& b = w.boxes[static_cast<std::size_t>(i)];
            if (b[0] <= box[3] && box[0] <= b[3] && b[1] <= box[4] && box[1] <= b[4] && b[2] <= box[5] &&
                box[2] <= b[5])
                found.push_back(static_cast<ObjectId>(i + 1));
        }
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["found"] = static_cast<double>(found.size());
}
BENCHMARK(BM_PlainBoxTest);

// Two sets of moved boxes (each line lifted by 1 or 2 in z), handed over alternately.
std::array<std::vector<std::array<std::int32_t, 6>>, 2> Moved(const World& w) {
    std::array<std::vector<std::array<std::int32_t, 6>>, 2> moved;
    for (int k = 0; k < 2; ++k)
        for (auto box : w.boxes) {
            box[2] = box[5] = k + 1;
            moved[static_cast<std::size_t>(k)].push_back(box);
        }
    return moved;
}

// 100,000 entries each take a new box (the grid follows them at the next query, after the timing).
void BM_IndexUpdates(benchmark::State& state) {
    World& w = TheWorld();
    const auto moved = Moved(w);
    int round = 0;
    for (auto _ : state) {
        const auto& from = moved[static_cast<std::size_t>(++round & 1)];
        for (int i = 0; i < kLines; ++i)
            EntityIndexStorePut(w.store, static_cast<ObjectId>(i + 1),
                                from[static_cast<std::size_t>(i)].data());
    }
    // The grid follows the moved entries at the next query.
    std::vector<ObjectId> found;
    std::int32_t box[6];
    QueryBox(box);
    EntityIndexBoxFind(w.store, box, &found);
}
BENCHMARK(BM_IndexUpdates);

void BM_SixValuesIntoAVector(benchmark::State& state) {
    World& w = TheWorld();
    const auto moved = Moved(w);
    std::vector<std::array<std::int32_t, 6>> into(kLines);
    int round = 0;
    for (auto _ : state) {
        const auto& from = moved[static_cast<std::size_t>(++round & 1)];
        for (int i = 0; i < kLines; ++i) {
            const std::int32_t* box = from[static_cast<std::size_t>(i)].data();
            std::memcpy(into[static_cast<std::size_t>(i)].data(), box, 6 * sizeof(std::int32_t));
        }
        benchmark::DoNotOptimize(into.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SixValuesIntoAVector);

}  // namespace
