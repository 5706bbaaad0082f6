// Regenerates 100 000 lines into one viewport's display list through the entity drawing and the list
// writer, against a plain loop that only takes each line's ends into virtual pixels.
#include <benchmark/benchmark.h>

#include "commands/segment_draw.h"
#include "display/display_list.h"
#include "display/draw_state.h"
#include "display/entity_draw.h"
#include "display/view_window.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "geometry/transform34.h"
#include "tests/support/viewport_list.h"

namespace drafter {
namespace entity_draw_bench {

constexpr int kLines = 100000;

// One viewport with an identity view over 0..1000 at one virtual pixel per unit.
Viewport* Setup(TestViewportList&) {
    Viewport* v = TestViewportList::Add(1, 0);
    TransformSetIdentity(EntityMatrix());
    TransformSetIdentity(&v->viewMatrix());
    for (int i = 0; i < 4; ++i) v->limitWindow[i] = v->marginWindow[i] = i % 2 ? 1000.0 : 0.0;
    v->virtualScaleX = v->virtualScaleY = 1.0;
    CurrentViewport = v;
    ViewportsChainAll();
    return v;
}

void LineAt(int i) {
    LegacyEntityRecord& r = EntityRecord();
    r.TypeCode = kTypeCodeLine;
    r.LayerIndex = static_cast<std::int16_t>(i % 4);
    r.Color = 256;
    r.LinetypeIndex = kLinetypeIndexByLayer;
    r.P1 = Point3(i % 997, i % 991, 0);
    r.P2 = Point3(i % 983, i % 977, 0);
}

void BM_RegenerateLines(benchmark::State& state) {
    TestViewportList list;
    Viewport* v = Setup(list);
    EntitySegmentDrawSet(&SegmentDraw3d);
    OutputCallbacksWriterInstall();
    ChainHold = 1;  // items recorded; the screen side is the hooked driver call, which draws nothing here
    for (auto _ : state) {
        CurrentViewport = v;
        DisplayListStart();
        for (int i = 0; i < kLines; ++i) {
            LineAt(i);
            DrawCurrentEntity();
        }
        benchmark::DoNotOptimize(v->displayList.listEnd);
    }
    ChainHold = 0;
    OutputVector = nullptr;
    OutputAttr = nullptr;
    OutputEnd = nullptr;
    CurrentViewport = v;
    DisplayListFileClose();
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_RegenerateLines)->Unit(benchmark::kMillisecond);

void BM_PlainLineWalk(benchmark::State& state) {
    TestViewportList list;
    Viewport* v = Setup(list);
    for (auto _ : state) {
        long sum = 0;
        for (int i = 0; i < kLines; ++i) {
            LineAt(i);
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
