// One viewport for the regeneration benchmarks, and the timed regeneration loop (benchmarks only).
#pragma once

#include <benchmark/benchmark.h>

#include "display/display_list.h"
#include "display/draw_state.h"
#include "display/regen.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "geometry/transform34.h"
#include "tests/support/viewport_list.h"

namespace drafter {

// A viewport with an identity view over 0..1000 at one virtual pixel per unit, current and chained.
inline Viewport* RegenBenchViewport() {
    Viewport* v = TestViewportList::Add(1, 0);
    TransformSetIdentity(EntityMatrix());
    TransformSetIdentity(&v->viewMatrix());
    for (int i = 0; i < 4; ++i) v->limitWindow[i] = v->marginWindow[i] = i % 2 ? 1000.0 : 0.0;
    v->virtualScaleX = v->virtualScaleY = 1.0;
    CurrentViewport = v;
    ViewportsChainAll();
    return v;
}

// Regenerates the viewport's list once an iteration with the writers installed, then removes them and
// closes the list.
inline void RegenBenchLoop(benchmark::State& state, Viewport* v) {
    OutputCallbacksWriterInstall();
    for (auto _ : state) {
        CurrentViewport = v;
        RegenCurrentViewportRebuild();
        benchmark::DoNotOptimize(v->displayList.listEnd);
    }
    OutputVector = nullptr;
    OutputAttr = nullptr;
    OutputEnd = nullptr;
    ChainHold = 0;
    CurrentViewport = v;
    DisplayListFileClose();
}

}  // namespace drafter
