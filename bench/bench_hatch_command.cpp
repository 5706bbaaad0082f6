// HATCH by internal points against the hatch made from the same boundaries selected as objects: a script
// runs one HATCH through the real command loop on a drawing of 1,000 closed square polylines, picking a
// point inside each square (each traced, made a boundary polyline, hatched, and the boundary polylines
// released again), against HatchCreate on the same 1,000 squares selected as objects, in the same run. The
// drawing's making is outside the timing; the loop's opening of it and its QUIT are inside.
#include <cstring>

#include "bench/script_bench_world.h"
#include "commands/common/entity_prep.h"
#include "commands/hatch/hatch_pattern.h"
#include "editing/selection_set.h"
#include "input/object_select.h"

namespace drafter {
namespace hatch_command_bench {

constexpr int kColumns = 40;
constexpr int kRows = 25;  // 1,000 squares: exactly as many as the view selection takes without asking
constexpr double kSide = 1.0;
constexpr double kPitch = 1.5;
constexpr double kSpacing = 0.1;

void AddSquares() {
    for (int i = 0; i < kColumns; ++i)
        for (int j = 0; j < kRows; ++j) {
            const double x = i * kPitch, y = j * kPitch;
            EntityNewOfType(kTypeCodePolyline);
            EntityRecord().EntitiesFollow = 1;
            EntityRecord().PolylineFlags = 1;
            IgnoreResult(EntityAppendToSpace());
            const double corners[4][2] = {{x, y}, {x + kSide, y}, {x + kSide, y + kSide}, {x, y + kSide}};
            for (const auto& c : corners) {
                EntityNewOfType(kTypeCodeVertex);
                EntityRecord().P2 = Point3(c[0], c[1], 0);
                IgnoreResult(EntityAppendToSpace());
            }
            EntityNewOfTypeRaw(kTypeCodeSeqEnd);
            IgnoreResult(EntityAppendToSpace());
        }
}

const ScriptBenchWorld& TheWorld() {
    static const ScriptBenchWorld world = ScriptBenchWorldMake("hatch", [](std::ostream& out) {
        // The user-defined pattern, the options (islands off: every square is one area), the points.
        out << "HATCH\nU\n0\n" << kSpacing << "\nN\nI\nN\n\n\n";
        for (int i = 0; i < kColumns; ++i)
            for (int j = 0; j < kRows; ++j) out << i * kPitch + 0.5 << ',' << j * kPitch + 0.37 << '\n';
        out << "\nQUIT\n";
    });
    return world;
}

// The drawing of squares saved once in the world's folder → its path.
const std::string& SquaresFile(const ScriptBenchWorld& w) {
    static const std::string path = [&w] {
        const std::string p = w.dir + "/squares.dfd";
        SessionDatabaseNew();
        AddSquares();
        DrawingFileSaveAs(DatabaseImplOf(CurrentDatabaseWrapper()), p.c_str());
        ScriptBenchDrawingDrop();
        return p;
    }();
    return path;
}

void BM_HatchScriptByInternalPoints(benchmark::State& state) {
    const ScriptBenchWorld& w = TheWorld();
    if (!w.ready) {
        state.SkipWithError("no message file or temporary folder");
        return;
    }
    const std::string& squares = SquaresFile(w);
    const std::string drawing = w.dir + "/plan.dfd";
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::copy_file(squares, drawing, std::filesystem::copy_options::overwrite_existing);
        ScriptBenchRunPaused(state, drawing, w.script);
    }
    state.SetItemsProcessed(state.iterations() * kColumns * kRows);
}
BENCHMARK(BM_HatchScriptByInternalPoints)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_HatchCreateOnSelectedSquares(benchmark::State& state) {
    const ScriptBenchWorld& w = TheWorld();
    if (!w.ready) {
        state.SkipWithError("no message file or temporary folder");
        return;
    }
    long made = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SessionDatabaseNew();
        AddSquares();
        PreviousSelectionReset();
        EntityReaderRewind();
        while (EntityReadNext() == 0)
            if (EntityRecord().TypeCode == kTypeCodePolyline)
                SelSetAdd(SelectionPreviousSet(), EntityState().CurrentEntityId, nullptr, nullptr, 0);
        IgnoreResult(CurrentObjectRelease());
        HatchSettings& s = HatchSettingsGet();
        std::strcpy(s.name, "U");
        s.angle = 0.0;
        s.spacing = kSpacing;
        s.doubleHatch = 0;
        state.ResumeTiming();
        made += HatchCreate(kHatchReportNothing) > 0 ? 1 : 0;
        // The drawing is discarded inside the timing, as QUIT discards the loop's.
        ScriptBenchDrawingDrop();
    }
    if (made != static_cast<long>(state.iterations())) state.SkipWithError("the hatch was not made");
    state.SetItemsProcessed(state.iterations() * kColumns * kRows);
}
BENCHMARK(BM_HatchCreateOnSelectedSquares)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace hatch_command_bench
}  // namespace drafter
