// The command layer's services of the temporary entity chains.
#include "commands/display/entity_chain_services.h"

#include "commands/display/arc_display.h"
#include "commands/display/segment_output.h"
#include "display/display_list.h"
#include "display/draw_state.h"
#include "display/entity_draw.h"
#include "display/entity_redraw.h"
#include "display/screen_output.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "editing/entity_chain.h"
#include "geometry/scalar_math.h"

namespace drafter {

namespace {

// Connects the temporary entity chains to the display through one hook record, which is filled at
// start-up and then installed. Drawing a piece borrows the global output functions, the highlight
// flags, the viewport chain and the entity matrix, and puts them all back before it returns.
int DisplayOutputOn() {
    const ScreenSettings& s = ScreenSettingsGet();
    return s.graphicsEnabled && !s.displayOff ? 1 : 0;
}

int ChordCount(double radius, double sweep) {
    return ArcModuleSteps(radius, sweep);
}

}  // namespace

// With no current viewport it returns before any global is touched, so nothing needs restoring.
int ChainPieceDraw(const ChainRecord* record, const Transform34* plane, int on) {
    if (!CurrentViewport) return 1;
    const OutputVectorFn savedVector = OutputVector;
    const OutputAttrFn savedAttr = OutputAttr;
    const OutputEndFn savedEnd = OutputEnd;
    const std::int16_t savedThickness = EntityDrawState.thicknessFlag;
    const std::int16_t savedHighlight = HighlightFlag, savedUnhighlight = UnhighlightFlag,
                       savedRedraw = RedrawFlag;
    OutputVector = &ScreenOutputVector;
    OutputAttr = nullptr;
    OutputEnd = nullptr;
    EntityDrawState.thicknessFlag = 0;
    HighlightFlag = on ? 1 : 0;
    UnhighlightFlag = on ? 0 : 1;
    RedrawFlag = 1;
    ViewportChainPush();
    // The chain is pushed first, so the pop below brings back the full viewport list after this
    // narrowing.
    ViewportChainOnlyCurrent();
    EntityMatrixSet(plane);
    // An arc without a positive radius or with a zero sweep has no chords to step along, so it is
    // drawn as its start-to-end segment.
    if (record->kind == kChainPieceLine || record->radius <= 0.0 || record->sweep == 0.0) {
        SegmentToViewports(&record->start, &record->end);
    } else {
        const Point3& c = record->centre;
        const double start = AngleFromCoords(c.x, c.y, record->start.x, record->start.y);
        // The sweep's sign travels as a separate flag: a sweep of -1.5 goes out as 1.5 with flag
        // 1, and +1.5 as 1.5 with flag 0.
        ArcChordsDraw(c, record->radius, start, AbsValue(record->sweep), record->sweep < 0.0 ? 1 : 0, 0);
    }
    EntityMatrixPop();
    ViewportChainPop();
    HighlightFlag = savedHighlight;
    UnhighlightFlag = savedUnhighlight;
    RedrawFlag = savedRedraw;
    EntityDrawState.thicknessFlag = savedThickness;
    OutputVector = savedVector;
    OutputAttr = savedAttr;
    OutputEnd = savedEnd;
    return 0;
}

void ChainRecordDerive(ChainRecord* /*record*/) {}

void EntityChainServicesInstall() {
    EntityChainHooks h;
    h.displayOutputOn = &DisplayOutputOn;
    h.entityRedraw = &EntityRedraw;
    h.pieceDraw = &ChainPieceDraw;
    h.queueAlloc = &RegenAlloc;
    h.chordCount = &ChordCount;
    h.recordDerive = &ChainRecordDerive;
    // The selection entries are filled before the record is handed over, so that no entry is left
    // unset at installation.
    EntityChainSelectionHooksFill(&h);
    EntityChainHooksInstall(h);
}

}  // namespace drafter
