// Operations of display modules not built yet, which the viewport code calls. Each is a stand-in in
// later_parts.cpp that does the least its callers rely on; the module that builds one moves its
// declaration into its own header and removes the stand-in.
#pragma once

#include <cstdint>

namespace drafter {

struct Viewport;

// View window and pixel mapping.
void ViewportWindowPlace();
int ViewportComputeWindow(int flags);
int ViewportScreenLimits(int newViewport, int keepScale);
void ViewportSelectWindow();
void ViewportDrawBorder(int margin);
void PixelToView(int px, int py, double* x, double* y);
// Crosshair axes.
void ViewportAxesUpdate();
// Regeneration and redraw.
void DragFeedbackClear();
void ViewportsRecompute();
// Viewport marker.
int ViewportMarkerState(char letter);
// Display lists.
void DisplayListFileCreate();
void DisplayListFileClose();
// Screen output front end: the viewport hook and the pointer image.
std::int32_t ViewportHookCurrentValue();
void* ViewportHookCall(std::int32_t value);
void PointerDrawAt(int x, int y, int drawMode);
// The per-viewport graphics context's notices.
void ViewContextViewportAdded(Viewport* viewport);
void ViewContextViewportRemoved(Viewport* viewport);

}  // namespace drafter
