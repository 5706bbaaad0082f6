// Regeneration and redraw drivers.
//
// Regeneration rebuilds the display lists of the viewports on the active chain by drawing every entity
// into them; redraw repaints a viewport from its list without touching the database. These drivers decide
// which viewports, in which order, what happens to the extents around a regeneration, and they bracket the
// passes for the window side:
//
//     RegenMarkedViewports();        // the viewports on the active chain, from the database
//     RedrawCurrentViewport();       // the current viewport, from its list
//     ViewportsRecomputeAll();       // every viewport's window recomputed, then regenerated
//
// A regeneration runs between RegenBracket(2) and RegenBracket(-2); RegenDepth counts the open brackets,
// and the window side hears every bracket code (window_hooks.h: regenBracket) and runs its three refresh
// steps when a bracket ends or aborts. The extents of model and paper space (display_services.h:
// DisplayExtentsRecord) are reset before a pass that recomputes them and put back when the pass is
// cancelled. The pending drag image (DragPending) is removed once before anything is drawn over it.
#pragma once

#include <cstdint>

namespace drafter {

struct Viewport;

// ---- State ------------------------------------------------------------------------------------------------

// Open regeneration brackets.
extern std::int32_t RegenDepth;
// Bit 0: model-space extents to recompute after a regeneration; bit 1: paper-space extents.
extern std::int16_t ExtentsFlags;
constexpr std::int16_t kExtentsFlagModel = 0x1;
constexpr std::int16_t kExtentsFlagPaper = 0x2;
// 1 when the pass recomputes the extents; 1 while regenerated entities grow the extents.
extern std::int16_t ExtentsRecompute;
extern std::int16_t ExtentsTracking;
// External requests that force the extents to be recomputed; ExtentsCause is also handed to the extents
// step and (as -1) to the entity pass.
extern std::int16_t ForceExtents;
extern std::int32_t ExtentsCause;

// The pending drag or rubber-band image: its index (negative: none; a clear stores -1 - index), the drawing
// mode it was drawn in, its second value, and whether it is drawn once in the erase mode before it is
// removed.
extern std::int32_t DragPending;
extern std::int16_t DragKind;
extern std::int32_t DragAux;
extern std::int16_t DragEraseFirst;
// The current drawing mode of the screen output.
extern std::int16_t DrawMode;

// Drawing modes.
constexpr std::int16_t kDrawModeNormal = 0;
constexpr std::int16_t kDrawModeOnce = 2;
constexpr std::int16_t kDrawModeAfterOnce = 3;
constexpr std::int16_t kDrawModeErase = 4;
constexpr std::int16_t kDrawModeAxes = 5;
constexpr std::int16_t kDrawModeAfterOnceAxes = 6;
constexpr std::int16_t kDrawModePlain = 7;
constexpr std::int16_t kDrawModeHighlighted = 9;
constexpr std::int16_t kDrawModeDriverImage = 10;  // 10 and 11: images the display driver removes itself
constexpr std::int16_t kDrawModeDriverImageHeld = 11;
constexpr std::int16_t kDrawModeMarked = 14;

// Bracket codes.
constexpr int kRegenBracketStart = 2;
constexpr int kRegenBracketEnd = -2;
constexpr int kRegenBracketAbort = -4;

// Messages: "Regenerating drawing." while prompts are echoed.
constexpr int kRegenDriverMessageGroup = 137;
constexpr int kRegenDriverRegeneratingItem = 3;
// The entity pass polls for a user break after this many entities.
constexpr int kRegenBreakInterval = 100;

// ---- Regeneration ---------------------------------------------------------------------------------------

// Regenerates the viewports on the active chain (a and b go to RegenViewports in the paper layout) → the
// answer of the closing bracket. The active chain and the current viewport are the same afterwards.
int RegenMarkedViewports(Viewport* a = nullptr, Viewport* b = nullptr);
// Recomputes every viewport's window, then regenerates them all.
void ViewportsRecomputeAll();
// After a coordinate-system change: the UCS transforms, then every viewport's plane values and cursor axes.
void ViewportsRecompute();
// The entity pass: every entity of model space (v > 0) and of paper space (p > 0) drawn through the entity
// reader into the display lists of the chained viewports, which start empty; the reader stays where it was.
// cause is -1 when an external request forced the extents. → 1, or 0 when a user break cancelled it.
int RegenEntityPass(int cause, int p, int v);
// Replaces the entity pass that RegenMarkedViewports runs (null: RegenEntityPass) → the previous one.
using RegenPassFn = int (*)(int cause, int p, int v);
RegenPassFn RegenEntityPassSet(RegenPassFn pass);

// ---- The layer filter of the entity passes --------------------------------------------------------------

// While an entity pass of a regeneration draws (this module's RegenEntityPass and the display lists'
// index-query pass), the cull step of every entity it draws (DrawEntityCore, with its chain pushed and the
// secondary chain empty) hands the entity's effective layer to the layer callback, which may move viewports
// from the active chain to the secondary chain; the entity's pop puts the chain back. Every entity is
// handed over, not only one whose layer differs from its predecessor's: each entity of the index-query
// pass comes with a chain of its own. Null (the default): no filter.
using RegenLayerFn = void (*)(int layer);
RegenLayerFn RegenLayerCallbackSet(RegenLayerFn callback);
// The cull step's call: the callback, only while a pass draws.
void RegenLayerFilter(int layer);
// An entity pass begins and ends (nested passes count); the outermost begin steps RegenSkipMark.
void RegenLayerPassBegin();
void RegenLayerPassEnd();
// The current skip-mark value: a viewport whose skipMark equals it carries the skip mark. Stepped (never 0)
// at the start of each pass, so the marks of an earlier pass no longer count.
extern std::int16_t RegenSkipMark;

// ---- Redraw -----------------------------------------------------------------------------------------------

// Repaints the current viewport from its display list (the grid and the viewport marker are not shown).
void RedrawCurrentViewport();
// Clears the whole drawing area; no viewport shows its grid or marker. Tiled layout: the borders again while
// the session runs. The lists are not replayed here.
void RedrawAllViewports();
// Paper layout only: the border of every viewport.
void ViewportsDrawBorders();
// After a regeneration, tells the window side about every viewport from head along chainNext (only when the
// current viewport has a display list).
void ViewportsRefreshChain(Viewport* head);
// The window refresh of the current viewport, or a regeneration of all viewports when another viewport's
// view changed (→ 0). -1 asks the caller to repaint.
int ViewportRefreshRequest(int a);
// The replay step: every chunk of the current viewport's list drawn in list order.
void RedrawReplay();

// ---- Brackets and the drag image ----------------------------------------------------------------------

// Codes 2 (start: RegenDepth up, the current viewport's viewChanged cleared), 1, -1, 3, -3 and 4 go to the
// window side, whose answer is the result; -2 (end: RegenDepth down) and -4 (abort) then run the window
// side's three refresh steps and answer the last one. Ending a bracket that is not open is an internal
// error.
int RegenBracket(int code);
// Removes the pending drag image once (only while the graphics screen is active).
void DragFeedbackClear();
// The drawing of drag image index with its second value in DrawMode (the drag input installs it; null draws
// nothing). → the previous one.
using DragImageDrawFn = void (*)(int index, int aux);
DragImageDrawFn DragImageDrawSet(DragImageDrawFn draw);

// ---- Viewport entities ----------------------------------------------------------------------------------

class ApiObject;
// The display step of erasing the viewport entity of viewport number: in the paper layout of its drawing,
// with viewport number shown, that viewport is redrawn and taken off the display (the paper view frees its
// data; another viewport's window is re-selected and the chain rebuilt); the current viewport is kept (its
// successor when it was the one). Installed as the viewport entity's erase hook by ViewportListInstall.
void ViewportEntityEraseDisplay(ApiObject* entity, int number);
// The seams of that step: the views recorded for undo, and the viewport's settings stored in the entity's
// extended data (the command layer installs them; null does nothing).
using ViewportEraseSeam = void (*)(ApiObject* entity, int number);
void ViewportEraseSeamsSet(ViewportEraseSeam undoRecordViews, ViewportEraseSeam settingsToEntity);

}  // namespace drafter
