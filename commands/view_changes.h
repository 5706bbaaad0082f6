// View changes of the current viewport: the ZOOM command with its options, a window by two corners or a
// typed factor; the fit to the drawing; the pan by a displacement (PAN, and the scroll bars' pan); the
// dynamic view box; and the routines that copy a stored view back into the current viewport.
//
//     std::uint8_t saved[kStoredViewSize];
//     ViewportSaveView(saved);                  // the view before
//     ... change the current viewport's height and centre ...
//     if (ViewChangeApply(saved, 1) == 0) ViewRestoreSaved(saved);   // refused: the old view comes back
//
// Every applied change enters the view history and the undo log; the window side hears of it through
// WindowViewportUpdate (the scroll bars follow the view). The texts are messages (398, n).
#pragma once

#include <cstdint>

#include "display/viewport.h"

namespace drafter {

// ---- Messages ---------------------------------------------------------------------------------------------

constexpr int kViewChangeMessageGroup = 398;
constexpr int kZoomNoFastZoomItem = 1;       // a transparent ZOOM without fast zoom
constexpr int kZoomPromptItem = 2;           // the prompt's format
constexpr int kZoomPromptAllItem = 3;        // its first inserted text at level 1
constexpr int kZoomPromptScaleItem = 4;      // its second inserted text at level 1
constexpr int kZoomKeywordsItem = 5;         // the keyword list at level 1
constexpr int kZoomKeywordsTransparentItem = 6;  // the keyword list above level 1
constexpr int kZoomEmptyExtentsItem = 7;     // the extents fit of an empty drawing
constexpr int kZoomRegenFitItem = 8;         // the fit applied again after the regeneration grew the extents
constexpr int kPanNoFastZoomItem = 14;       // a transparent PAN without fast zoom
constexpr int kPanDisplacementItem = 15;     // the displacement's prompt
constexpr int kViewChangeFailedItem = 42;    // a failure inside the view computations
constexpr int kZoomCornerAgainItem = 43;     // the second corner was again a first corner

// ---- Words of the session ---------------------------------------------------------------------------------

// 1 while a view command runs; each view command restores the previous value on every exit.
extern std::int16_t ViewCommandActive;

// ---- Operations -------------------------------------------------------------------------------------------

// The ZOOM command → the result of the option performed (the input results pass through).
int ZoomCommand();
// extentsOnly 1: the drawing's extents; 0: the union of limits and extents in a plan view (the tagged-file
// import calls it after reading a drawing).
void ZoomFitDrawing(int extentsOnly);
// After options 9 and 10: the window recomputed with windowFlag, the viewports regenerated, the view before
// pushed onto the history.
void ZoomRecomputeWindow(const std::uint8_t* before, int windowFlag);
// The pan by a displacement in the UCS plane; null asks the user (the PAN command). → 1 applied, 0 not.
int PanByDisplacement(const double* displacement);
// The dynamic view box. returnOnly 1: only the chosen window (minimum x, minimum y, maximum x, maximum y) is
// returned, the view unchanged → 0, or -1 when cancelled.
int ZoomDynamic(int returnOnly, double window[4]);
// A stored view copied into the current viewport (bit 3 of the view flags kept), its matrix rebuilt.
void ViewSnapshotApply(const std::uint8_t* view);
// ViewSnapshotApply, then the viewport's parameters, window and pixel scale derived again.
void ViewRestoreSaved(const std::uint8_t* view);
// Applies the current viewport's new view (a redraw or a regeneration): the regeneration's decision
// (commands/view_regen.h: ViewChangeRegen) under the name the view commands use. → 1 applied, 0 refused.
int ViewChangeApply(const std::uint8_t* savedView, int ask);

}  // namespace drafter
