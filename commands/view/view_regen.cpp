// Regeneration after view changes and the layer filter of the regeneration pass (view_regen.h).
#include "commands/view/view_regen.h"

#include <cstring>

#include "display/display_list.h"
#include "display/entity_draw.h"
#include "display/later_parts.h"
#include "display/polyline_walk.h"
#include "display/regen.h"
#include "display/view_window.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "display/window_hooks.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "editing/layer_colours.h"
#include "editing/undo_log.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "geometry/point_vector.h"
#include "input/input_services.h"
#include "input/line_input.h"

namespace drafter {

// ModeSet3 stores 3 here. RegenModeQuery may clear bit 1 of it for good, so a pending 3 becomes 1
// in tiled layout and still counts as a request.
std::int16_t RegenModeWord = 0;
std::int16_t RegenNoticeFlag = 0;

namespace view_regen_detail {

ViewRegenSettings g_settings;
ViewRegenSources g_sources;

// ---- The session's operations this module calls -----------------------------------------------------------
// Kept together: the session's own request of a regeneration, its prompt-echo test, its beep and its
// regeneration of every viewport.

void ModeSet3() {
    RegenModeWord = kRegenModeRequested;
}
int EchoPrompts() {
    return InputShouldEchoPrompts();
}
void Beep() {
    InputBeep();
}
void RegenAll() {
    ViewportsRegenAll();
}

int CommandDepth() {
    // An uninstalled source reads as depth 0, which passes the callers' "not above 1" tests just
    // as a plain command does.
    return g_sources.commandDepth ? g_sources.commandDepth() : 0;
}
int ScriptRunning() {
    return g_sources.scriptState ? (g_sources.scriptState() & 0x1) : 0;
}

void PrintMessage(int item, const char* fallback) {
    ConsolePrint("%s", MsgTextOr(kViewRegenMessageGroup, item, fallback));
}

// Paper layout with its overall view first: every viewport's window computed, the overall view alone on
// the regeneration list, the viewport entities matched, the list regenerated and every viewport chained
// again.
void RegenWholePaperLayout() {
    Viewport* const saved = CurrentViewport;
    // The calls below take no viewport argument and work on CurrentViewport, so the global itself
    // walks the list; the walk ends when ViewportEnsureCurrent answers 0.
    CurrentViewport = ViewportListHead;
    while (ViewportEnsureCurrent()) {
        IgnoreResult(ViewportComputeWindow(kWindowAllowVirtual));
        CurrentViewport = CurrentViewport->next;
    }
    // The sole caller has checked that the list head is the overall view, so going back to the
    // head makes that view the one chained alone.
    CurrentViewport = ViewportListHead;
    IgnoreResult(ViewportChainOnlyCurrent());
    ViewportEntitySyncAll();
    IgnoreResult(RegenMarkedViewports());
    ViewportsChainAll();
    CurrentViewport = saved ? saved : ViewportListHead;
}

}  // namespace view_regen_detail

namespace vr = view_regen_detail;

ViewRegenSettings& ViewRegenSettingsGet() {
    return vr::g_settings;
}

ViewRegenSources ViewRegenSourcesSet(const ViewRegenSources& sources) {
    // The old sources are handed back so that a caller can put them in place again later.
    const ViewRegenSources previous = vr::g_sources;
    vr::g_sources = sources;
    return previous;
}

int ViewUnchangedTest(const std::uint8_t* savedView) {
    Viewport* const v = CurrentViewport;
    if (!v || !savedView) return 0;
    // The derived values and the pixel scale are refreshed before the forced test, so they are up
    // to date even when the answer is 0 because a regeneration is forced.
    if (ViewportDeriveParams(v) != 0 || ViewportWindowFromCentre() != 0) return 0;
    ViewportPixelScale();
    if (vr::g_settings.forcedRegen) return 0;
    // The three coordinates lie in the record as consecutive 8-byte reals, hence the offsets 0, 8
    // and 16.
    const double target[3] = {StoredViewReal(savedView, kStoredViewTargetAt),
                              StoredViewReal(savedView, kStoredViewTargetAt + 8),
                              StoredViewReal(savedView, kStoredViewTargetAt + 16)};
    const double direction[3] = {StoredViewReal(savedView, kStoredViewDirectionAt),
                                 StoredViewReal(savedView, kStoredViewDirectionAt + 8),
                                 StoredViewReal(savedView, kStoredViewDirectionAt + 16)};
    const double ownTarget[3] = {v->viewTarget.x, v->viewTarget.y, v->viewTarget.z};
    const double ownDirection[3] = {v->viewDirection().x, v->viewDirection().y, v->viewDirection().z};
    // View centre and height are not compared here; a change of those counts only through the
    // answer of ViewportWindowFromCentre above.
    return PointsEqualExact(ownTarget, target) && PointsEqualExact(ownDirection, direction) &&
                   v->viewMode == StoredViewWord(savedView, kStoredViewFlagsAt) &&
                   v->twistAngle == StoredViewReal(savedView, kStoredViewTwistAt) &&
                   v->lensLength() == StoredViewReal(savedView, kStoredViewLensAt) &&
                   v->frontClip() == StoredViewReal(savedView, kStoredViewFrontClipAt) &&
                   v->backClip() == StoredViewReal(savedView, kStoredViewBackClipAt)
               ? 1
               : 0;
}

int ViewRegenCommandDepth() {
    return vr::CommandDepth();
}

namespace {

int ViewChangeRegenInner(const std::uint8_t* savedView, int ask) {
    // The whole paper layout is rebuilt before the unchanged test and the depth test, so neither
    // of them holds it back.
    if (TiledLayout == 0 && ViewportListHead == &OverallPaperView) {
        vr::RegenWholePaperLayout();
        return 1;
    }
    if (ViewUnchangedTest(savedView)) {
        if (vr::g_settings.viewportWindowMode) {
            ViewportWindowQuery();
            RegenCurrentViewport();
        } else {
            RedrawCurrentViewport();
        }
        return 1;
    }
    // This comes after the unchanged test, so a transparent command can still finish with a redraw
    // when no regeneration is needed.
    if (vr::CommandDepth() > 1) {
        vr::PrintMessage(kViewRegenTransparentItem,
                         "A regeneration is needed; it cannot be done inside a "
                         "transparent command.\n");
        vr::Beep();
        return 0;
    }
    // One reason is enough to drop the question. A script must not stop at a prompt, and automatic
    // regeneration already stands for a yes.
    const bool noQuestion = vr::g_settings.autoRegen || vr::ScriptRunning() ||
                            (InputStateGet().inputSource & kViewRegenInputModeNoAsk) ||
                            vr::g_settings.noQuestion;
    if (ask && !noQuestion &&
        AskYesNo(MsgTextOr(kViewRegenMessageGroup, kViewRegenAskItem, "Regenerate drawing"), 1) == 0)
        return 0;
    // The undo record is made after the last point of refusal, so a refused or declined change
    // leaves none behind.
    UndoRecordViewChange(nullptr);
    ViewRefreshCurrentPaper();
    return 1;
}

}  // namespace

int ViewChangeRegen(const std::uint8_t* savedView, int ask) {
    const int applied = ViewChangeRegenInner(savedView, ask);
    if (applied) WindowViewportUpdate();
    return applied;
}

int RegenModeQuery() {
    // The cleared bit is written back. A word of 2 becomes 0 and the request is gone, while 3
    // becomes 1 and the answer stays 1.
    if (TiledLayout) RegenModeWord = static_cast<std::int16_t>(RegenModeWord & ~kRegenModePaperBit);
    return RegenModeWord != 0 ? 1 : 0;
}

void RegenIfAllowed() {
    // The request is marked first, so it stands in the mode word even when neither branch below
    // acts.
    vr::ModeSet3();
    if (vr::g_settings.autoRegen && vr::CommandDepth() <= 1) {
        vr::RegenAll();
    } else if (vr::EchoPrompts()) {
        vr::PrintMessage(kViewRegenNeededItem, "A regeneration is needed to show the change.\n");
        RegenNoticeFlag = 1;
    }
}

void ViewRefreshCurrentPaper() {
    Viewport* const saved = CurrentViewport;
    // Isolating and restoring form a pair around the regeneration; between them the global may
    // move, so the caller's viewport is put back last.
    IgnoreResult(ViewportsIsolateCurrent());
    IgnoreResult(ViewportComputeWindow(kWindowAllowVirtual));
    IgnoreResult(RegenMarkedViewports());
    ViewportsRestore();
    CurrentViewport = saved;
}

void ViewRefreshCurrentOnly() {
    Viewport* const saved = CurrentViewport;
    IgnoreResult(ViewportsIsolateCurrent());
    IgnoreResult(RegenMarkedViewports());
    ViewportsRestore();
    CurrentViewport = saved;
}

void EntityListDrawNew(const NewEntityNode* node) {
    const ReaderPosition position = EntityReaderPosition();
    for (; node; node = node->next) EntityDrawWithParts(node->entity);
    EntityReaderSeek(position);
}

void RegenViewportsForLayer(int layer) {
    Viewport* const head = ActiveChainHead;
    if (!head) return;
    // A RegenSkipMark of 0 switches the mark off. Otherwise a head stamped in this pass is left on
    // the chain, whatever the layer's state.
    const bool skip = RegenSkipMark != 0 && head->skipMark == RegenSkipMark;
    if (LayerColourOf(layer) == kLayerFrozenWord) {
        if (!skip) {
            // The active chain is hung whole on the end of the secondary chain, so viewports taken
            // off earlier stay on it.
            Viewport** end = &SecondaryChainHead;
            while (*end) end = &(*end)->chainNext;
            *end = head;
            ActiveChainHead = nullptr;
        }
    } else if (!skip && TiledLayout == 0) {
        // The walk holds the address of the link, so the head needs no special case. With A, B, C
        // active and the layer frozen in A and C, B stays and the secondary chain begins C, A.
        Viewport** link = &ActiveChainHead;
        while (Viewport* const v = *link) {
            if (ViewportBitTest(v, layer)) {
                *link = v->chainNext;
                v->chainNext = SecondaryChainHead;
                SecondaryChainHead = v;
            } else {
                link = &v->chainNext;
            }
        }
    }
    // When the filter emptied the active chain, the last viewport of the secondary chain is
    // brought back and stamped with the pass's mark, so later calls with that mark skip the filter
    // for it.
    if (vr::g_settings.singleViewport && !ActiveChainHead && SecondaryChainHead) {
        Viewport** link = &SecondaryChainHead;
        while ((*link)->chainNext) link = &(*link)->chainNext;
        Viewport* const last = *link;
        *link = nullptr;
        last->chainNext = nullptr;
        last->skipMark = RegenSkipMark;
        ActiveChainHead = last;
    }
}

}  // namespace drafter
