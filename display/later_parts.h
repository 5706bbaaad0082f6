// Operations of display modules not built yet, which the viewport code calls. Each is a stand-in in
// later_parts.cpp that does the least its callers rely on; the module that builds one moves its
// declaration into its own header and removes the stand-in.
#pragma once

#include <cstdint>

// The regeneration drivers were built since; their declarations stay reachable from here for the modules
// that include this header for them.
#include "display/regen.h"
// Likewise the crosshair axes (ViewportAxesUpdate) and the viewport marker (ViewportMarkerState).
#include "display/grid.h"
#include "display/highlight_control.h"
// And the per-viewport graphics context's notices (ViewContextViewportAdded / Removed).
#include "display/graphics/graphics_context.h"


namespace drafter {

struct Viewport;

// Display lists.
void DisplayListFileCreate();
void DisplayListFileClose();
// The viewport hook's current value and the pointer image.
std::int32_t ViewportHookCurrentValue();
void PointerDrawAt(int x, int y, int drawMode);
// The session's regeneration of every viewport of the tiled layout: the hook the application installs
// (app/display_binding.h, AppViewportsRegenAll); nothing without one.
void ViewportsRegenAll();
using ViewportsRegenAllHook = void (*)();
// Installs the hook (null: none) → the previous one.
ViewportsRegenAllHook ViewportsRegenAllHookSet(ViewportsRegenAllHook hook);
// Re-synchronises the viewport records with the paper layout's viewport entities: the hook the command layer
// installs (commands/view/viewport_settings.h); nothing without one.
void ViewportEntitySyncAll();
using ViewportEntitySyncAllHook = void (*)();
// Installs the hook (null: none) → the previous one.
ViewportEntitySyncAllHook ViewportEntitySyncAllHookSet(ViewportEntitySyncAllHook hook);
// The drawn entity's extents box (DrawExtentsBox, entity_draw.h) emptied, as each entity's drawing starts.
void EntityExtentsReset();
// Entity drawing: the paper-space flag of the entity being drawn (its own at the top level, the enclosing
// block reference's when nested).
int DrawEntityInPaperSpace();

}  // namespace drafter
