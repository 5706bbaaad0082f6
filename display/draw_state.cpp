// The output callback triple and the drawing-state stack.
#include "display/draw_state.h"

#include <vector>

#include "display/display_list.h"
#include "display/screen_output.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"

namespace drafter {

OutputVectorFn OutputVector = nullptr;
OutputAttrFn OutputAttr = nullptr;
OutputEndFn OutputEnd = nullptr;

std::int16_t DrawStateDepth = 0;

namespace {

struct DrawStateRecord {
    std::int16_t dragDrawing;
    std::int16_t deferred;
};

// The bottom record is the top level; the back is the live level.
std::vector<DrawStateRecord>& Stack() {
    static std::vector<DrawStateRecord> stack{DrawStateRecord{0, 0}};
    return stack;
}

}  // namespace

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
    std::vector<DrawStateRecord>& stack = Stack();
    ++DrawStateDepth;
    if (OutputCallbacksRecording()) {
        OutputVector = &ScreenOutputVector;
        OutputAttr = nullptr;
        OutputEnd = nullptr;
        stack.back().deferred = kDrawStateDeferred;
        ViewportChainPush();
        ChainHold = 0;
        ViewportsChainAll();
    }
    stack.back().dragDrawing = DragDrawing;
    DrawStateRecord copy = stack.back();
    copy.deferred = 0;
    stack.push_back(copy);
}

void DrawStatePop() {
    std::vector<DrawStateRecord>& stack = Stack();
    if (stack.size() < 2) return;
    stack.pop_back();
    DragDrawing = stack.back().dragDrawing;
    --DrawStateDepth;
    if (stack.back().deferred != kDrawStateDeferred) return;
    stack.back().deferred = 0;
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
    return Stack().back().deferred;
}

}  // namespace drafter
