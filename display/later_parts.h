// Operations of display modules not built yet, which the viewport code calls. Each is a stand-in in
// later_parts.cpp that does the least its callers rely on; the module that builds one moves its
// declaration into its own header and removes the stand-in.
#pragma once

#include <cstdint>


namespace drafter {

struct Viewport;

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
// The viewport hook's current value and the pointer image.
std::int32_t ViewportHookCurrentValue();
void PointerDrawAt(int x, int y, int drawMode);
// Regeneration: the marked viewports, one viewport's refresh request, every viewport of the tiled layout.
void RegenMarkedViewports();
int ViewportRefreshRequest(int mode);
void ViewportsRegenAll();
// Re-synchronises the viewport records with the paper layout's viewport entities.
void ViewportEntitySyncAll();
// Regeneration drivers: extents tracking and the drawn entity's extents box.
extern std::int16_t ExtentsTracking;
void EntityExtentsReset();
// Entity drawing: the paper-space flag of the entity being drawn (its own at the top level, the enclosing
// block reference's when nested).
int DrawEntityInPaperSpace();
// The per-viewport graphics context's notices.
void ViewContextViewportAdded(Viewport* viewport);
void ViewContextViewportRemoved(Viewport* viewport);

}  // namespace drafter
