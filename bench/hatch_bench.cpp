// Hatch line generation: a 1,000-edge polygon swept by 1,000 pattern lines, the generator emitting into a
// counting sink, against a plain scan-line fill of the same polygon (the crossings of each line with every
// edge, sorted and paired) in the same run; and the whole HatchCreate into a block on a drawing holding the
// polygon as a closed polyline.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/program_startup.h"
#include "commands/common/entity_prep.h"
#include "commands/hatch/hatch_generate.h"
#include "commands/hatch/hatch_pattern.h"
#include "editing/current_entity.h"
#include "editing/database_session.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/legacy_ids.h"
#include "editing/selection_set.h"
#include "foundation/message_file.h"
#include "input/object_select.h"

namespace drafter {
namespace {

// Times three ways of filling one wavy ring with horizontal lines. The first two benchmarks take
// the ring from Polygon() and their line heights from kLow and kStep, so their pieces counters can
// be compared. The third builds a new drawing while timing is paused and then times one
// HatchCreate; it runs only if Ready() reports a message file. All three count pattern lines as
// their items, so the rates are in one unit.
constexpr int kEdges = 1000;
constexpr int kLines = 1000;
constexpr double kPi = 3.14159265358979323846;

// A wavy ring of kEdges vertices: radius 50 with a ripple, so that lines cross it up to a dozen times.
std::vector<Point2> Polygon() {
    std::vector<Point2> v;
    for (int i = 0; i < kEdges; ++i) {
        const double t = 2 * kPi * i / kEdges;
        // The radius runs from 38 to 62 in nine waves, which is why kLow and kHigh are -62 and 62.
        // A larger ripple needs wider limits, or the plain fill would miss the tips.
        const double r = 50 + 12 * std::sin(9 * t);
        v.push_back(Point2(r * std::cos(t), r * std::sin(t)));
    }
    return v;
}

// Horizontal lines spread over the polygon's height.
constexpr double kLow = -62.0, kHigh = 62.0;
// 124 / 1000 = 0.124 between neighbouring lines.
constexpr double kStep = (kHigh - kLow) / kLines;

// The sink for HatchSweep: context must point to a long, which goes up by one per call. The end
// points are ignored, so almost no time goes into output.
int Count(void* context, const Point2&, const Point2&) {
    ++*static_cast<long*>(context);
    return 0;
}

void BM_HatchSweepIntoCountingSink(benchmark::State& state) {
    const std::vector<Point2> v = Polygon();
    HatchBoundary boundary;
    // The box starts inside out, lows above highs, so that the first point merged in by minimum
    // and maximum replaces these values.
    boundary.box[0] = boundary.box[1] = 1e300;
    boundary.box[2] = boundary.box[3] = -1e300;
    boundary.loops = 1;
    // The modulo joins the last vertex to the first; without it the ring would stay open and a
    // line could meet it an odd number of times.
    for (int i = 0; i < kEdges; ++i) HatchBoundaryAddSegment(&boundary, v[i], v[(i + 1) % kEdges], 0.0, 1);
    HatchPatternTable* table = HatchPatternTableAlloc(1);
    // The first line lies half a step above kLow, at -61.938, and the 1,000th at 61.938, so the
    // lines sit evenly between the limits. BM_PlainScanLineFill computes the same heights.
    table->lines[0].originY = kLow + kStep / 2;
    table->lines[0].offsetY = kStep;
    long pieces = 0;
    for (auto _ : state) {
        // Set back for each pass, so the counter gives the pieces of one sweep and not a total
        // that grows with the iterations.
        pieces = 0;
        const HatchSweepResult r = HatchSweep(boundary, *table, 0, &Count, &pieces, 0);
        benchmark::DoNotOptimize(r.crossings);
    }
    state.counters["pieces"] = static_cast<double>(pieces);
    state.SetItemsProcessed(state.iterations() * kLines);
    HatchPatternTableFree();
}

void BM_PlainScanLineFill(benchmark::State& state) {
    const std::vector<Point2> v = Polygon();
    std::vector<double> xs;
    long pieces = 0;
    for (auto _ : state) {
        pieces = 0;
        for (int k = 0; k < kLines; ++k) {
            const double y = kLow + kStep / 2 + k * kStep;
            xs.clear();
            for (int i = 0; i < kEdges; ++i) {
                const Point2& a = v[i];
                const Point2& b = v[(i + 1) % kEdges];
                // An end exactly on the line counts as above it, so a vertex shared by two edges
                // is not counted twice where the ring passes through. Horizontal edges always drop
                // out here, which keeps the division below from having a zero divisor.
                if ((a.y < y) == (b.y < y)) continue;
                xs.push_back(a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y));
            }
            std::sort(xs.begin(), xs.end());
            // A closed ring crosses a line an even number of times, so the sorted crossings pair
            // up as entry and exit. Pairs of no length are not counted.
            for (std::size_t i = 0; i + 1 < xs.size(); i += 2) pieces += xs[i + 1] > xs[i] ? 1 : 0;
        }
        benchmark::DoNotOptimize(pieces);
    }
    state.counters["pieces"] = static_cast<double>(pieces);
    state.SetItemsProcessed(state.iterations() * kLines);
}

// ---- The whole HatchCreate into a block ----

bool Ready() {
    // The static runs the start-up once per process and keeps its answer, a failure included. The
    // final 0 of setenv leaves a value already in the environment alone.
    static const bool ready = [] {
        setenv("DRAFTER_CONSOLE", "1", 0);
        ProgramStart();
        return MsgTableLoaded() || MsgTableOpen(MsgTableDefaultPath(), nullptr) >= 0;
    }();
    return ready;
}

void FreshDrawingWithPolygon() {
    IgnoreResult(CurrentObjectRelease());
    EntityReaderReset();
    EntityAppendReset();
    SessionDatabaseNew();
    LegacyIdCachesReset();
    // The sequence is a header, its vertices and then an end marker, each appended before the next
    // is made. The header says that vertices follow and that the polyline is closed, so the first
    // vertex is not repeated at the end.
    EntityNewOfType(kTypeCodePolyline);
    EntityRecord().EntitiesFollow = 1;
    EntityRecord().PolylineFlags = 1;
    IgnoreResult(EntityAppendToSpace());
    for (const Point2& p : Polygon()) {
        EntityNewOfType(kTypeCodeVertex);
        EntityRecord().P2 = Point3(p.x, p.y, 0);
        IgnoreResult(EntityAppendToSpace());
    }
    EntityNewOfTypeRaw(kTypeCodeSeqEnd);
    IgnoreResult(EntityAppendToSpace());
    const ObjectId polygon = EntityLast(1);
    // After the reset the polygon is the sole member of the previous selection set; nothing else
    // here tells HatchCreate which entity to fill.
    PreviousSelectionReset();
    SelSetAdd(SelectionPreviousSet(), polygon, nullptr, nullptr, 0);
}

void BM_HatchCreateIntoBlock(benchmark::State& state) {
    if (!Ready()) {
        state.SkipWithError("no message file");
        return;
    }
    long made = 0;
    for (auto _ : state) {
        state.PauseTiming();
        FreshDrawingWithPolygon();
        HatchSettings& s = HatchSettingsGet();
        std::strcpy(s.name, "U");
        s.angle = 0.0;
        s.spacing = kStep;
        s.doubleHatch = 0;
        state.ResumeTiming();
        const std::int64_t hatch = HatchCreate(0);
        made += hatch > 0 ? 1 : 0;
    }
    // One failed HatchCreate is enough to reject the result, since a call that stops early would
    // make the average look faster.
    if (made != static_cast<long>(state.iterations())) state.SkipWithError("the hatch was not made");
    state.SetItemsProcessed(state.iterations() * kLines);
}

BENCHMARK(BM_HatchSweepIntoCountingSink)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainScanLineFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HatchCreateIntoBlock)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace drafter
