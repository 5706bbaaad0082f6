// The output callback triple and the drawing-state stack.
#include "display/draw_state.h"

#include <new>

#include "display/display_list.h"
#include "display/screen_output.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"

namespace drafter {

OutputVectorFn OutputVector = nullptr;
OutputAttrFn OutputAttr = nullptr;
OutputEndFn OutputEnd = nullptr;

std::int16_t DrawStateDepth = 0;
std::int16_t VectorOutputHold = 0;

namespace {

// The top level's record; pushed levels are heap records above it.
DrawStateRecord g_bottom{nullptr, nullptr, nullptr, nullptr, 0, 0};
DrawStateRecord* g_top = &g_bottom;
// Levels counted by a push whose record could not be allocated: their pops take nothing off the stack.
std::int16_t g_unrecorded = 0;
DrawStateResetFn g_reset = nullptr;

}  // namespace

DrawStateResetFn DrawStateResetSet(DrawStateResetFn reset) {
    const DrawStateResetFn previous = g_reset;
    g_reset = reset;
    return previous;
}

const DrawStateRecord* DrawStateTop() {
    return g_top;
}

void OutputCallbacksWriterInstall() {
    OutputVector = &DisplayListWriteVector;
    OutputAttr = &DisplayListWriteAttr;
    OutputEnd = &DisplayListEntityBracket;
}

void OutputCallbacksAppendInstall() {
    OutputVector = &DisplayListWriteVector;
    OutputAttr = &DisplayListAppendAttr;
    OutputEnd = &DisplayListAppendEnd;
}

int OutputCallbacksRecording() {
    return OutputVector == &DisplayListWriteVector ? 1 : 0;
}

void ScreenOutputVector(int kind, int x1, int y1, int x2, int y2) {
    if (kind == kVectorLine && CurrentViewport) ScreenListVector(x1, y1, x2, y2);
}

void DrawStatePush() {
    ++DrawStateDepth;
    g_top->vector = OutputVector;
    g_top->attr = OutputAttr;
    g_top->end = OutputEnd;
    if (OutputCallbacksRecording()) {
        OutputVector = &ScreenOutputVector;
        OutputAttr = nullptr;
        OutputEnd = nullptr;
        if (!VectorOutputHold && g_reset) g_reset();
        g_top->deferred = kDrawStateDeferred;
        ViewportChainPush();
        ChainHold = 0;
        ViewportsChainAll();
    }
    g_top->displayWord = DragDrawing;
    auto* copy = new (std::nothrow) DrawStateRecord(*g_top);
    if (!copy) {
        // Memory short: the level is counted so that its pop mirrors the push, but it shares the live record.
        ++g_unrecorded;
        return;
    }
    copy->previous = g_top;
    copy->deferred = 0;
    g_top = copy;
}

void DrawStatePop() {
    if (DrawStateDepth <= 0) return;
    --DrawStateDepth;
    if (g_unrecorded > 0) {
        --g_unrecorded;
    } else {
        DrawStateRecord* const popped = g_top;
        g_top = popped->previous;
        delete popped;
    }
    DragDrawing = g_top->displayWord;
    if (g_top->deferred != kDrawStateDeferred) return;
    g_top->deferred = 0;
    OutputCallbacksAppendInstall();
    Viewport* const saved = CurrentViewport;
    for (Viewport* v = ViewportListHead; v; v = v->next) {
        CurrentViewport = v;
        DisplayListAppendEnd(6);
        ScreenPopNotice();
        v->flushMarker = 0;
    }
    CurrentViewport = saved;
    ViewportChainPop();
    ChainHold = 2;
}

std::int16_t DrawStateDeferredMark() {
    return g_top->deferred;
}

}  // namespace drafter
