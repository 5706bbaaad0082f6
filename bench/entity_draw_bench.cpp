// Regenerates a drawing of 100 000 lines into one viewport's display list through the regeneration driver
// (the entity-index query, the entity drawing and the list writer), against a plain walk of the same lines
// with the entity reader that opens each line and takes its ends into virtual pixels.
#include <benchmark/benchmark.h>

#include "bench/editing_world.h"
#include "bench/regen_bench_world.h"

#include "commands/display/entity_index_query.h"
#include "commands/display/segment_output.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/object_model.h"
#include "display/display_list.h"
#include "display/draw_state.h"
#include "display/entity_draw.h"
#include "display/view_window.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "drawingfile/file_layout.h"
#include "drawingfile/new_drawing.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/legacy_ids.h"
#include "editing/viewport_words.h"
#include "entities/geometry_helpers.h"
#include "foundation/class_families.h"
#include "foundation/service_registry.h"
#include "geometry/transform34.h"
#include "tests/editing/record_clean.h"
#include "tests/support/viewport_list.h"

namespace drafter {
namespace entity_draw_bench {

constexpr int kLines = 100000;

// The object model and a current drawing of kLines lines in model space, made once for the run.
void DrawingOfLines() {
    static const bool made = [] {
        EditingWorldDrawingOfLines(kLines);
        return true;
    }();
    benchmark::DoNotOptimize(made);
}

void BM_RegenerateLines(benchmark::State& state) {
    DrawingOfLines();
    TestViewportList list;
    Viewport* v = RegenBenchViewport();
    EntitySegmentDrawSet(&SegmentDraw3d);
    EntityIndexQueryInstall();
    RegenBenchLoop(state, v);
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_RegenerateLines)->Unit(benchmark::kMillisecond);

void BM_PlainLineWalk(benchmark::State& state) {
    DrawingOfLines();
    TestViewportList list;
    Viewport* v = RegenBenchViewport();
    for (auto _ : state) {
        long sum = 0;
        EntityReaderRewind();
        while (EntityReadNext() == 0) {
            const LegacyEntityRecord& r = EntityRecord();
            for (const Point3* p : {&r.P1, &r.P2}) {
                Point3 eye;
                TransformPoint(&eye, p, &v->viewMatrix(), 1);
                int px = 0, py = 0;
                ViewToPixel(eye.x, eye.y, &px, &py);
                sum += px + py;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_PlainLineWalk)->Unit(benchmark::kMillisecond);

}  // namespace entity_draw_bench
}  // namespace drafter
