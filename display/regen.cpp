// Regeneration and redraw drivers (regen.h).
#include "display/regen.h"
#include "display/viewport_draw.h"

#include <optional>

#include "display/display_list.h"
#include "display/display_services.h"
#include "display/draw_state.h"
#include "display/entity_draw.h"
#include "display/later_parts.h"
#include "display/screen_output.h"
#include "display/view_window.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "display/window_hooks.h"
#include "database/core/database_impl.h"
#include "database/tables/header_vars.h"
#include "editing/drawing_extents.h"
#include "editing/edit_state_scope.h"
#include "editing/entity_reader.h"
#include "editing/viewport_words.h"
#include "foundation/fatal.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "geometry/view_geometry.h"
#include "geometry/view_services.h"
#include "input/input_services.h"

namespace drafter {

std::int32_t RegenDepth = 0;
std::int16_t ExtentsFlags = 0;
std::int16_t ExtentsRecompute = 0;
std::int16_t ExtentsTracking = 0;
std::int16_t ForceExtents = 0;
std::int32_t ExtentsCause = 0;
std::int32_t DragPending = -1;
std::int16_t DragKind = 0;
std::int32_t DragAux = 0;
std::int16_t DragEraseFirst = 0;
std::int16_t DrawMode = 0;
std::int16_t RegenSkipMark = 0;

namespace regen_detail {

DragImageDrawFn g_dragDraw = nullptr;
RegenPassFn g_pass = nullptr;
RegenLayerFn g_layerCallback = nullptr;
int g_layerPasses = 0;
ViewportEraseSeam g_undoRecordViews = nullptr;
ViewportEraseSeam g_settingsToEntity = nullptr;

// 1 when the entity's drawing shows its paper layout (its layout header value is 0).
bool InPaperLayout(ApiObject* entity) {
    const ApiDatabase* database = DbObjectDatabase(entity);
    const DatabaseImpl* impl = database ? DatabaseImplOf(database) : nullptr;
    std::int32_t layout = 1;
    return impl && HeaderVarsGetInt(impl->HeaderVariables(), kHeaderPosLayoutMode, &layout) == 0 && layout == 0;
}

// Runs step with each viewport from head along chainNext made current; the current viewport is kept.
template <typename Step>
void ForEachOnChain(Viewport* head, Step step) {
    Viewport* const saved = CurrentViewport;
    for (Viewport* v = head; v; v = v->chainNext) {
        CurrentViewport = v;
        step(v);
    }
    CurrentViewport = saved;
}

// The same along the viewport list.
template <typename Step>
void ForEachInList(Step step) {
    Viewport* const saved = CurrentViewport;
    for (Viewport* v = ViewportListHead; v; v = v->next) {
        CurrentViewport = v;
        step(v);
    }
    CurrentViewport = saved;
}

// The redraw-begin step: the screen flags of the one-entity operations cleared, so that the list is drawn
// plainly in its recorded colours.
void RedrawBegin() {
    RedrawFlag = 0;
    EraseFlag = 0;
    HighlightFlag = 0;
    UnhighlightFlag = 0;
}

// The per-viewport refresh step: the window side is told which window the viewport shows.
void ViewportRefreshStep() {
    if (WindowLayerAttached()) ViewportWindowNotify(CurrentViewport->virtualScreenOn == 0 ? 1 : 0);
}

// The after-regeneration display step: the pass drew the new list on the screen as it wrote it; the window
// side is told that the viewport's image is complete, and the viewport marker is no longer shown.
void AfterRegenDisplay() {
    ScreenPopNotice();
    ViewportMarkerState('C');
}

// Draws the drag image in DrawMode.
void DragImageDraw(int index) {
    if (g_dragDraw) g_dragDraw(index, DragAux);
}

// Draws every entity of the space's list, polling for a break → 0 on a break.
int DrawSpace(ObjectId space, int* drawn) {
    if (space == kNullObjectId) return 1;
    IdResolveAndForward(&GlobalEntityReader(), space, 0);
    while (EntityReadNext() == 0) {
        DrawCurrentEntity();
        if (++*drawn % kRegenBreakInterval == 0 && CheckUserBreak()) {
            ConsolePrint("%s", MsgTextOr(kBreakMessageGroup, kBreakMessageItem, "*Interrupted*\n"));
            return 0;
        }
    }
    return 1;
}

}  // namespace regen_detail

namespace rd = regen_detail;

// ---- Regeneration ---------------------------------------------------------------------------------------

int RegenMarkedViewports(Viewport* a, Viewport* b) {
    ChangedEntitiesFlush();
    RegenBracket(kRegenBracketStart);
    Viewport* const saved = CurrentViewport;
    CurrentViewport = ViewportListHead;
    DisplayListHeadsPush();
    if (CurrentViewport) ViewportDrawBorder(2);

    // The paper layout counts only its floating viewports.
    int i = 0, j = 0, p = 0;
    for (Viewport* v = ViewportListHead; v; v = v->next)
        if (TiledLayout || v != &OverallPaperView) ++i;
    for (Viewport* v = ActiveChainHead; v; v = v->chainNext) {
        if (!TiledLayout && v == &OverallPaperView)
            p = 2;
        else
            ++j;
    }
    const int V = j == 0 ? 0 : (j == i ? 2 : 1);

    bool drawn = true;
    if (!TiledLayout) {
        drawn = RegenViewports(ActiveChainHead, a, b) != 0;
    } else {
        rd::ForEachOnChain(ActiveChainHead, [](Viewport*) { RedrawCurrentViewport(); });
    }
    if (drawn) {
        ViewportsRefreshChain(ActiveChainHead);
        if (TiledLayout) ExtentsFlags = static_cast<std::int16_t>(ExtentsFlags & ~kExtentsFlagPaper);
        if (i == 0) ExtentsFlags = static_cast<std::int16_t>(ExtentsFlags & ~kExtentsFlagModel);
        ExtentsRecompute = (ForceExtents || ExtentsCause || ((ExtentsFlags & kExtentsFlagModel) && V != 0) ||
                            ((ExtentsFlags & kExtentsFlagPaper) && p != 0))
                               ? 1
                               : 0;
        MinMaxBox savedModel{}, savedPaper{};
        if (ExtentsRecompute) {
            savedModel = *DisplayExtentsRecord(0);
            savedPaper = *DisplayExtentsRecord(1);
            if (V > 0) {
                SetupAxisScales(0);
                ExtentsSetEmpty(DisplayExtentsRecord(0));
            }
            if (p > 0) {
                SetupAxisScales(1);
                ExtentsSetEmpty(DisplayExtentsRecord(1));
            }
            DisplayExtentsStep(ExtentsCause);
        } else {
            ExtentsTracking = 0;
        }
        if (InputShouldEchoPrompts())
            ConsolePrint("%s", MsgTextOr(kRegenDriverMessageGroup, kRegenDriverRegeneratingItem,
                                         "Regenerating drawing.\n"));
        RegenBracket(1);
        const RegenPassFn pass = rd::g_pass ? rd::g_pass : &RegenEntityPass;
        if (pass(ExtentsCause != 0 ? -1 : 0, p, V) == 0 && ExtentsRecompute) {
            *DisplayExtentsRecord(0) = savedModel;
            *DisplayExtentsRecord(1) = savedPaper;
        }
        RegenBracket(-1);
        // The drawing's kept extents, marked stale when an erased entity reached their edge, shrink here (a
        // pass that drew the space again) or when a stale box is read, and nowhere else.
        if (V > 0 && DrawingExtentsStale(0)) DrawingExtentsRecompute(0);
        if (p > 0 && DrawingExtentsStale(1)) DrawingExtentsRecompute(1);
    }

    ForceExtents = 0;
    ExtentsRecompute = 1;
    ExtentsTracking = 1;
    ViewportsDrawBorders();
    CurrentViewport = ViewportListHead;
    if (CurrentViewport) ViewportDrawBorder(2);
    rd::ForEachOnChain(ActiveChainHead, [](Viewport*) { rd::AfterRegenDisplay(); });
    DisplayListHeadsPop();
    CurrentViewport = saved;
    return RegenBracket(kRegenBracketEnd);
}

int RegenEntityPass(int cause, int p, int v) {
    static_cast<void>(cause);  // the extents follow ExtentsTracking, which the caller set
    if (!ActiveChainHead || (p <= 0 && v <= 0)) return 1;
    const OutputVectorFn savedVector = OutputVector;
    const OutputAttrFn savedAttr = OutputAttr;
    const OutputEndFn savedEnd = OutputEnd;
    const ReaderPosition position = EntityReaderPosition();
    // The entities the pass reads are closed after it; the caller's current entity comes back.
    std::optional<EditStateScope> editState(std::in_place);
    rd::ForEachOnChain(ActiveChainHead, [](Viewport*) { DisplayListStart(); });
    OutputCallbacksWriterInstall();
    int drawn = 0;
    int result = 1;
    RegenLayerPassBegin();
    if (v > 0) result = rd::DrawSpace(ModelSpaceId(), &drawn);
    if (result && p > 0) result = rd::DrawSpace(PaperSpaceId(), &drawn);
    RegenLayerPassEnd();
    OutputVector = savedVector;
    OutputAttr = savedAttr;
    OutputEnd = savedEnd;
    editState.reset();
    EntityReaderSeek(position);
    return result;
}

// ---- The layer filter -------------------------------------------------------------------------------------

RegenLayerFn RegenLayerCallbackSet(RegenLayerFn callback) {
    const RegenLayerFn previous = rd::g_layerCallback;
    rd::g_layerCallback = callback;
    return previous;
}

void RegenLayerFilter(int layer) {
    if (rd::g_layerPasses > 0 && rd::g_layerCallback) rd::g_layerCallback(layer);
}

void RegenLayerPassBegin() {
    if (rd::g_layerPasses++ > 0) return;
    RegenSkipMark = static_cast<std::int16_t>(RegenSkipMark == INT16_MAX ? 1 : RegenSkipMark + 1);
}

void RegenLayerPassEnd() {
    if (rd::g_layerPasses > 0) --rd::g_layerPasses;
}

RegenPassFn RegenEntityPassSet(RegenPassFn pass) {
    const RegenPassFn previous = rd::g_pass;
    rd::g_pass = pass;
    return previous;
}

void ViewportsRecomputeAll() {
    Viewport* const saved = CurrentViewport;
    ViewportsChainForRegen();
    rd::ForEachInList([](Viewport*) { ViewportComputeWindow(kWindowAllowVirtual); });
    RegenMarkedViewports(nullptr, nullptr);
    DisplayListHeadsPop();
    CurrentViewport = saved;
}

void ViewportsRecompute() {
    DisplayUcsMatricesUpdate();
    DragFeedbackClear();
    rd::ForEachInList([](Viewport*) {
        ViewportPlaneUpdate();
        ViewportAxesUpdate();
    });
    DisplayStatusCoordItemUpdate();
}

// ---- Redraw -----------------------------------------------------------------------------------------------

void RedrawReplay() {
    if (!CurrentViewport) return;
    ViewportDisplayList& l = CurrentViewport->displayList;
    DisplayListRewind();
    std::uint32_t chunk = l.listStart.companionWord;
    for (;;) {
        // A retired chunk (its entity erased or drawn anew) is read through without drawing.
        if (DisplayListChunkRetired(CurrentViewport, chunk)) {
            while (DisplayListRead() == 0) {
            }
        } else {
            while (DisplayListRead() == 0) DisplayListApplyAttrs();
        }
        // Stopped at an end mark inside the data: the next chunk follows, from layer 0 and colour 0. Anything
        // else (the end of the list, a damaged chunk, a discarded list) ends the replay.
        if (l.readPos >= l.dataEnd || l.window[l.readPos] != kListEnd) break;
        ++l.readPos;
        // The window holds the file's bytes up to readFilePos.
        chunk = l.readFilePos - static_cast<std::uint32_t>(l.dataEnd - l.readPos);
        l.currentLayer = 0;
        l.currentColour = 0;
        l.polygonMode = 0;
    }
}

void RedrawCurrentViewport() {
    // With the display off (a plot or export run) nothing is drawn.
    if (DisplayOffFlag) return;
    PendingUiRefresh();
    DragFeedbackClear();
    DrawStatePush();
    rd::RedrawBegin();
    if (CurrentViewport) {
        CurrentViewport->gridShown = 0;
        // A picture of its own is under way (a slide): the viewport is only cleared for it.
        if (DisplayBusyFlag & kDisplayBusyDrawing) {
            ViewportClearArea();
        } else {
            ScreenViewportClear();
            RedrawReplay();
        }
        ViewportMarkerState('C');
    }
    DrawStatePop();
}

void RedrawAllViewports() {
    if (DisplayOffFlag) return;
    Viewport* const saved = CurrentViewport;
    CurrentViewport = ViewportListHead;
    PendingUiRefresh();
    DragFeedbackClear();
    DrawStatePush();
    rd::RedrawBegin();
    if (DisplayDriver().clearScreen) DisplayDriver().clearScreen();
    ScreenDragImageForget();
    rd::ForEachInList([](Viewport* v) {
        v->gridShown = 0;
        ViewportMarkerState('C');
        if (TiledLayout && DisplaySessionState() == kSessionRunning) ViewportDrawBorder(1);
    });
    DrawStatePop();
    CurrentViewport = saved;
}

void ViewportsDrawBorders() {
    if (TiledLayout) return;
    rd::ForEachInList([](Viewport*) { ViewportDrawBorder(1); });
}

void ViewportsRefreshChain(Viewport* head) {
    if (!CurrentViewport || !CurrentViewport->displayList.listStream) return;
    DrawStatePush();
    rd::ForEachOnChain(head, [](Viewport*) {
        rd::ViewportRefreshStep();
        ViewportRefreshRequest(1);
    });
    EntityDrawState.signFlip = 0;
    DrawStatePop();
}

int ViewportRefreshRequest(int a) {
    ScreenSettings& s = ScreenSettingsGet();
    if (!s.repaintInProgress && a == 0 && WindowLayerAttached()) {
        for (Viewport* v = ViewportListHead; v; v = v->next) {
            if (v != CurrentViewport && v->viewChanged) {
                s.repaintInProgress = 1;
                RegenAllViewports();
                return 0;
            }
        }
        s.repaintInProgress = 0;
        if (CurrentViewport && CurrentViewport->viewChanged) {
            CurrentViewport->viewChanged = 0;
            return -1;
        }
    }
    if (const WindowHooks& hooks = WindowHooksGet(); hooks.refresh)
        return hooks.refresh(CurrentViewport ? CurrentViewport->number : 0, a, 0, 0, 0, 0, 0);
    if (ViewportListHead && ViewportListHead->next) return -1;
    return ScreenRepaintPending(a);
}

// ---- Brackets and the drag image ----------------------------------------------------------------------

int RegenBracket(int code) {
    if (code == kRegenBracketEnd && RegenDepth <= 0)
        FatalReport("%s(%d): regeneration bracket closed without one open", __FILE__, __LINE__);
    if (code == kRegenBracketStart) {
        ++RegenDepth;
        if (CurrentViewport) CurrentViewport->viewChanged = 0;
    }
    int result = WindowRegenBracket(code);
    if (code == kRegenBracketEnd) --RegenDepth;
    if (code == kRegenBracketEnd || code == kRegenBracketAbort)
        for (int step = 0; step < 3; ++step) result = WindowRefreshStep(step);
    return result;
}

void DragFeedbackClear() {
    // The image a drag keeps on the screen goes first.
    ScreenDragImageRemove();
    if (!GraphicsScreenActive() || DragPending < 0) return;
    const int index = DragPending;
    DragPending = -1 - DragPending;
    const std::int16_t savedMode = DrawMode;
    std::int16_t mode = DragKind;
    DrawMode = mode;
    if (mode == kDrawModeDriverImage || mode == kDrawModeDriverImageHeld) {
        if (DisplayDriver().cursorImageRemove) DisplayDriver().cursorImageRemove(index, DragAux);
        DrawMode = savedMode;
        return;
    }
    const Viewport* v = CurrentViewport;
    if (v && (v->viewMode & kViewModePerspective) && mode != 1 && mode != kDrawModeHighlighted &&
        mode != kDrawModeMarked)
        mode = kDrawModeNormal;
    if (DragEraseFirst) {
        DrawMode = kDrawModeErase;
        rd::DragImageDraw(index);
    }
    DrawMode = mode;
    const bool axes = v && (v->crossAxis1[0] != 0 || v->crossAxis2[0] != 0);
    switch (mode) {
        case kDrawModeNormal:
            if (axes) DrawMode = kDrawModeAxes;
            break;
        case kDrawModeOnce:
            rd::DragImageDraw(index);
            DrawMode = axes && DrawMode == kDrawModeOnce ? kDrawModeAfterOnceAxes : kDrawModeAfterOnce;
            break;
        case kDrawModePlain:
            DrawMode = kDrawModeNormal;
            break;
        case kDrawModeMarked:
            if (HighlightSetting() || MarkerSetting()) {
                DrawMode = kDrawModeHighlighted;
                rd::DragImageDraw(index);
                DrawMode = kDrawModeMarked;
            }
            if (axes) DrawMode = kDrawModeAxes;
            break;
        default:
            break;
    }
    rd::DragImageDraw(index);
    DrawMode = savedMode;
}

DragImageDrawFn DragImageDrawSet(DragImageDrawFn draw) {
    const DragImageDrawFn previous = rd::g_dragDraw;
    rd::g_dragDraw = draw;
    return previous;
}

// ---- Viewport entities ----------------------------------------------------------------------------------

void ViewportEntityEraseDisplay(ApiObject* entity, int number) {
    if (!rd::InPaperLayout(entity)) return;
    Viewport* const viewport = ViewportByNumber(number);
    if (!viewport) return;
    if (rd::g_undoRecordViews) rd::g_undoRecordViews(entity, number);
    Viewport* const previous = CurrentViewport;
    CurrentViewport = viewport;
    if (rd::g_settingsToEntity) rd::g_settingsToEntity(entity, number);
    RedrawCurrentViewport();
    if (viewport == &OverallPaperView) {
        ViewportFreeData();
    } else {
        ViewportSelectWindow();
        ViewportsChainAll();
    }
    CurrentViewport = previous == viewport ? viewport->next : previous;
    if (!CurrentViewport) CurrentViewport = ViewportListHead;
}

void ViewportEraseSeamsSet(ViewportEraseSeam undoRecordViews, ViewportEraseSeam settingsToEntity) {
    rd::g_undoRecordViews = undoRecordViews;
    rd::g_settingsToEntity = settingsToEntity;
}

}  // namespace drafter
