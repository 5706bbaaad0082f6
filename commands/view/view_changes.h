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
constexpr int kZoomNoFastZoomItem = 1;           // a transparent ZOOM without fast zoom
constexpr int kZoomPromptItem = 2;               // the prompt's format
constexpr int kZoomPromptAllItem = 3;            // its first inserted text at level 1
constexpr int kZoomPromptScaleItem = 4;          // its second inserted text at level 1
constexpr int kZoomKeywordsItem = 5;             // the keyword list at level 1
constexpr int kZoomKeywordsTransparentItem = 6;  // the keyword list above level 1
constexpr int kZoomEmptyExtentsItem = 7;         // the extents fit of an empty drawing
constexpr int kZoomRegenFitItem = 8;        // the fit applied again after the regeneration grew the extents
constexpr int kPanNoFastZoomItem = 14;      // a transparent PAN without fast zoom
constexpr int kPanDisplacementItem = 15;    // the displacement's prompt
constexpr int kViewChangeFailedItem = 42;   // a failure inside the view computations
constexpr int kZoomCornerAgainItem = 43;    // an answer that is neither a point, a factor nor an option
constexpr int kZoomNoPreviousItem = 9;      // Previous with an empty view history
constexpr int kZoomCentreItem = 10;         // Center: the centre's prompt
constexpr int kZoomHeightItem = 11;         // Center and Left: the height or factor's prompt
constexpr int kZoomLowerLeftItem = 12;      // Left: the lower-left corner's prompt
constexpr int kZoomFactorItem = 13;         // Scale: the factor's prompt
constexpr int kZoomOtherCornerItem = 50;    // the window's second corner
constexpr int kZoomPaperFactorItem = 51;    // nXP outside a viewport of the paper layout
constexpr int kZoomDynamicPromptItem = 52;  // the dynamic box's prompt
constexpr int kZoomFactorAgainItem = 53;    // a height or factor prompt answered with something else
constexpr int kViewNoViewportItem = 54;     // ZOOM or PAN without a drawing view (the console host)
// The failing step's name inserted into (398, 42).
constexpr int kViewFailFitItem = 44;
constexpr int kViewFailWindowItem = 45;
constexpr int kViewFailScaleItem = 46;
constexpr int kViewFailPanItem = 47;
constexpr int kViewFailDynamicItem = 48;
constexpr int kViewFailPreviousItem = 49;

// ---- ZOOM's answers -----------------------------------------------------------------------------------
//
// The first prompt reads a point with the keyword list (398, 5) (above level 1: (398, 6)); the keywords give
// the results 1 to 11 below. A point is the first corner of a window: the other corner follows (another text
// there prints (398, 43) and asks again from the start). Any other text is read as a factor (n: of the view
// that fits the limits, nX: of the current view, nXP: of paper units) and zooms like Scale.
constexpr int kZoomOptionAll = 1;       // the limits and the extents (ZoomFitDrawing (0))
constexpr int kZoomOptionCenter = 2;    // a centre, then a height or factor
constexpr int kZoomOptionExtents = 3;   // the extents (ZoomFitDrawing (1))
constexpr int kZoomOptionLeft = 4;      // a lower-left corner, then a height or factor
constexpr int kZoomOptionPrevious = 5;  // the last view of the view history
constexpr int kZoomOptionIn = 6;        // the height divided by kZoomStepFactor
constexpr int kZoomOptionScale = 7;     // a factor (n, nX, nXP)
constexpr int kZoomOptionOut = 8;       // the height multiplied by kZoomStepFactor
constexpr int kZoomOptionVmax = 9;      // the whole generated (virtual screen) window
constexpr int kZoomOptionWindow = 10;   // two corners
constexpr int kZoomOptionDynamic = 11;  // the dynamic box
// The point requests: the first prompt (the window's first corner with keywords, an empty answer and any
// text) and the dynamic box's loop.
constexpr std::uint32_t kZoomPointFlags = 0x8464C;
constexpr std::uint32_t kZoomDynamicPointFlags = 0x4244;

// ---- Constants (ours) ---------------------------------------------------------------------------------

// The aspect handed to the extents fit of the limits-and-extents fit: 0, the extents' own box.
constexpr double kZoomFitFactor = 0.0;
// In and Out: the factor of one step.
constexpr double kZoomStepFactor = 2.0;
// The dynamic box: the margin around the overall box as a share of its height (returnOnly: the fixed value
// instead), the margin's count in the temporary window's height (one each side), the moving box's offset from
// the cursor as a share of its size (centred), the moving width's share of the window with returnOnly, and
// the smallest box as a share of the temporary window's width.
constexpr double kZoomDynamicFixedValue = 0.05;
constexpr double kZoomDynamicMarginFactor = 0.05;
constexpr double kZoomDynamicSizeFactor = 2.0;
constexpr double kZoomDynamicCentringFactor = -0.5;
constexpr double kZoomDynamicReturnFactor = 1.0;
constexpr double kZoomDynamicMinBoxShare = 0.01;
// The drawing modes of the three frames: the overall box, the generated rectangle, the current view.
constexpr int kZoomFrameOverallMode = 7;
constexpr int kZoomFrameGeneratedMode = 3;
constexpr int kZoomFrameViewMode = 1;

// ---- Words of the session ---------------------------------------------------------------------------------

// 1 while a view command runs; each view command restores the previous value on every exit.
extern std::int16_t ViewCommandActive;
// 1 while ZoomFitDrawing runs.
int ZoomFitBusy();
// The last failure's item (kViewFail...), 0 when none; cleared when a view command starts.
int ViewChangeFailure();
// Bit 1 set by another part of the program cancels a running dynamic box; 1 while the box runs.
extern std::int16_t ZoomDynamicWord;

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
// (commands/view/view_regen.h: ViewChangeRegen) under the name the view commands use. → 1 applied, 0 refused.
int ViewChangeApply(const std::uint8_t* savedView, int ask);

// The ZOOM and PAN commands' entries for the dispatcher: PAN asks for the displacement.
int PanCommand();

}  // namespace drafter
