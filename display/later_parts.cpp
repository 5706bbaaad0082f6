// Stand-ins for display operations that later modules build (later_parts.h).
#include "display/later_parts.h"

#include "display/display_services.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "foundation/stream.h"

namespace drafter {

void ViewportWindowPlace() {}

int ViewportComputeWindow(int) {
    return 0;
}

int ViewportScreenLimits(int, int) {
    return 0;
}

void ViewportSelectWindow() {}

void ViewportDrawBorder(int) {}

// Pixels are display units until the pixel mapping exists.
void PixelToView(int px, int py, double* x, double* y) {
    *x = px;
    *y = py;
}

void ViewportAxesUpdate() {}

void DragFeedbackClear() {}

// The UCS changed: the transforms, then every viewport's plane values; the current viewport is kept.
void ViewportsRecompute() {
    DisplayUcsMatricesUpdate();
    Viewport* const saved = CurrentViewport;
    for (CurrentViewport = ViewportListHead; ViewportEnsureCurrent(); CurrentViewport = CurrentViewport->next)
        ViewportPlaneUpdate();
    CurrentViewport = saved;
}

int ViewportMarkerState(char) {
    return 0;
}

// An unnamed temporary stream stands for the display-list file.
void DisplayListFileCreate() {
    if (CurrentViewport && !CurrentViewport->displayList.listStream)
        CurrentViewport->displayList.listStream = StreamOpen(nullptr, "t");
}

void DisplayListFileClose() {
    if (CurrentViewport) static_cast<void>(StreamDiscardAndNull(&CurrentViewport->displayList.listStream));
}

std::int32_t ViewportHookCurrentValue() {
    return 0;
}

void* ViewportHookCall(std::int32_t) {
    return nullptr;
}

void PointerDrawAt(int, int, int) {}

void ViewContextViewportAdded(Viewport*) {}

void ViewContextViewportRemoved(Viewport*) {}

}  // namespace drafter
