// Redraw, erase and highlight of one entity (entity_redraw.h).
#include "display/entity_redraw.h"

#include "display/display_list.h"
#include "display/display_services.h"
#include "display/screen_output.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "editing/pick_info.h"
#include "editing/viewport_sets.h"
#include "editing/viewport_words.h"
#include "foundation/fatal.h"
#include "foundation/status.h"

namespace drafter {

ViewportSetNode* HighlightNode = nullptr;

namespace entity_redraw_detail {

// The filter of the filtered replay: the accepted range of sub-entity marker values and the value of the
// last marker read.
struct Filter {
    int low, high;
    std::int32_t marker;
};
Filter g_filter{0, 0, 0};

void FlagsSet(int mode) {
    switch (mode) {
        case kEntityModeRedraw: RedrawFlag = 1; break;
        case kEntityModeErase: EraseFlag = 1; break;
        case kEntityModeHighlight: HighlightFlag = 1, RedrawFlag = 1; break;
        case kEntityModeUnhighlight: UnhighlightFlag = 1, RedrawFlag = 1; break;
        case kEntityModeRedrawErase: RedrawFlag = 1, EraseFlag = 1; break;
        default: break;
    }
}

void FlagsClear() {
    RedrawFlag = EraseFlag = HighlightFlag = UnhighlightFlag = 0;
}

// The filter set-up step.
void FilterSetUp(int a, int b) {
    g_filter = Filter{a, b, 0};
}

// The filter step: a sub-entity marker moves the filter on; a drawable item is accepted inside the range.
bool FilterAccepts() {
    if (DisplayListItem.w1 == kItemSubEntity && DisplayListItem.w0 == 0) {
        g_filter.marker = DisplayListItem.w2;
        return false;
    }
    return g_filter.marker >= g_filter.low && g_filter.marker <= g_filter.high;
}

// Runs the replay in every viewport of the list that the set admits (null set: every viewport).
template <typename Replay>
int InViewports(const ViewportSetNode* node, bool all, Replay replay) {
    Viewport* const saved = CurrentViewport;
    int result = 0;
    for (Viewport* v = ViewportListHead; v; v = v->next) {
        if (!all && !PtrInCountedArray(node, v)) continue;
        CurrentViewport = v;
        result = replay();
    }
    CurrentViewport = saved;
    return result;
}

// The part display step: shown (1) or erased (2) in every viewport that shows it.
int PartDisplay(EntityAccessRecord* record, ObjectId part, int mode) {
    return InViewports(nullptr, true, [&] { return EntityRedrawFromListCore(record, part, mode); });
}

// The part highlight step: highlighted (3) or unhighlighted (4) in the viewports of HighlightNode.
int PartHighlight(EntityAccessRecord* record, ObjectId part, int mode) {
    return InViewports(HighlightNode, false, [&] { return EntityRedrawFromListCore(record, part, mode); });
}

// The filtered highlight step.
int PartHighlightFiltered(EntityAccessRecord* record, ObjectId part, int mode, int a, int b) {
    return InViewports(HighlightNode, false,
                       [&] { return EntityRedrawFromListFiltered(record, part, mode, a, b); });
}

int CurrentStep(EntityPartStep step, int mode) {
    CurrentEntityState& s = EntityState();
    return step(&s.AccessRecord, s.CurrentEntityId, mode);
}

}  // namespace entity_redraw_detail

namespace erd = entity_redraw_detail;

std::int32_t LastMarkerValueGet() {
    return LastMarkerValue;
}

void LastMarkerValueSet(std::int32_t value) {
    LastMarkerValue = value;
}

// ---- Walking the parts of an entity ---------------------------------------------------------------------

namespace entity_redraw_detail {

// The walk over an entity's parts with step(record, part) → a positive value stops it.
template <typename Step>
void Walk(ObjectId entity, int clearIndex, Step step) {
    if (entity == kNullObjectId) return;
    const ReaderPosition position = EntityReaderPosition();
    EntityAccessRecord record{};
    // The steps replay display lists and take from the record of the walked entity only its list position
    // word; the walk needs its kind. An entity that does not open is a fatal report, as the full open is.
    if (const int status = EntityAccessKindAndWord(entity, &record); status != kStatusOk)
        FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(status));
    ObjectId part = entity;
    const bool complex = (record.flags & kAccessKindMask) == kAccessKindSubEntities;
    // Only a complex entity's walk steps the reader on to its sub-entities; the steps replay display lists
    // and never read the reader, so a simple entity leaves it where it stands (the seek below puts it back
    // as before).
    if (complex) EntityReaderPlace(entity);
    while (part != kNullObjectId) {
        if (step(&record, part) > 0) break;
        if (clearIndex) EntityViewportWordsClear(part);
        if (!complex) break;
        ObjectId next = kNullObjectId;
        if (EntityOpenNext(&next, &record) == kNullObjectId) break;
        if ((record.flags & kAccessKindMask) == kAccessKindSeqEnd) break;
        part = next;
    }
    EntityReaderSeek(position);
}

}  // namespace entity_redraw_detail

void ForEachEntityPart(ObjectId entity, EntityPartStep step, int mode, int clearIndex) {
    erd::Walk(entity, clearIndex,
              [&](EntityAccessRecord* record, ObjectId part) { return step ? step(record, part, mode) : 0; });
}

void ForEachEntityPartEx(ObjectId entity, EntityPartStepEx step, int mode, int clearIndex, int a, int b) {
    erd::Walk(entity, clearIndex, [&](EntityAccessRecord* record, ObjectId part) {
        return step ? step(record, part, mode, a, b) : 0;
    });
}

void EntityDisplayIndexClear(ObjectId entity) {
    ForEachEntityPart(entity, nullptr, 0, 1);
}

// ---- Redraw and erase -------------------------------------------------------------------------------------

void EntityRedraw(ObjectId entity) {
    ForEachEntityPart(entity, &erd::PartDisplay, kEntityModeRedraw, 0);
}

void EntityErase(ObjectId entity) {
    ForEachEntityPart(entity, &erd::PartDisplay, kEntityModeErase, 0);
}

void EntityEraseMarked(ObjectId entity) {
    ForEachEntityPart(entity, &erd::PartDisplay, kEntityModeErase, 1);
}

void EntityEraseLoaded(ObjectId entity) {
    if (entity == kNullObjectId) return;
    EntityAccessRecord record{};
    EntityOpenForAccess(entity, &record);
    erd::PartDisplay(&record, entity, kEntityModeErase);
    EntityViewportWordsClear(entity);
}

void CurrentEntityErase() {
    erd::CurrentStep(&erd::PartDisplay, kEntityModeErase);
}

// ---- Highlight --------------------------------------------------------------------------------------------

ViewportSetNode* EntityHighlight(ObjectId entity) {
    ViewportSetNode* const node = ViewportSetCurrentOnly();
    HighlightNode = node;
    ForEachEntityPart(entity, &erd::PartHighlight, kEntityModeHighlight, 0);
    return node;
}

void EntityUnhighlight(ObjectId entity, ViewportSetNode* node) {
    HighlightNode = node;
    ForEachEntityPart(entity, &erd::PartHighlight, kEntityModeUnhighlight, 0);
}

void EntityHighlightIn(ObjectId entity, ViewportSetNode* node, int fromList) {
    if (!fromList) {
        HighlightNode = node;
        ForEachEntityPart(entity, &erd::PartHighlight, kEntityModeHighlight, 0);
        return;
    }
    if (PtrInCountedArray(node, CurrentViewport))
        ForEachEntityPart(entity, &EntityRedrawFromListCore, kEntityModeHighlight, 0);
}

void EntityRehighlight(ObjectId entity) {
    ForEachEntityPart(entity, &EntityRedrawFromListCore, kEntityModeHighlight, 0);
}

ViewportSetNode* CurrentEntityHighlight() {
    ViewportSetNode* const node = ViewportSetCurrentOnly();
    HighlightNode = node;
    erd::CurrentStep(&erd::PartHighlight, kEntityModeHighlight);
    return node;
}

void CurrentEntityUnhighlight(ViewportSetNode* node) {
    HighlightNode = node;
    erd::CurrentStep(&erd::PartHighlight, kEntityModeUnhighlight);
}

ViewportSetNode* RecordHighlight(EntityAccessRecord* record, ObjectId entity) {
    ViewportSetNode* const node = ViewportSetCurrentOnly();
    HighlightNode = node;
    erd::PartHighlight(record, entity, kEntityModeHighlight);
    return node;
}

void RecordUnhighlight(EntityAccessRecord* record, ObjectId entity, ViewportSetNode* node) {
    HighlightNode = node;
    erd::PartHighlight(record, entity, kEntityModeUnhighlight);
}

ViewportSetNode* EntityHighlightAt(ObjectId entity, int a, int b) {
    ViewportSetNode* const node = ViewportSetCurrentOnly();
    HighlightNode = node;
    ForEachEntityPartEx(entity, &erd::PartHighlightFiltered, kEntityModeHighlight, 0, a, b);
    return node;
}

void EntityUnhighlightAt(ObjectId entity, ViewportSetNode* node, int a, int b) {
    HighlightNode = node;
    ForEachEntityPartEx(entity, &erd::PartHighlightFiltered, kEntityModeUnhighlight, 0, a, b);
}

// ---- From the list ----------------------------------------------------------------------------------------

int EntityRedrawFromList(ObjectId entity, int mode) {
    EntityAccessRecord record{};
    EntityOpenInto(entity, &record);
    return EntityRedrawFromListCore(&record, entity, mode);
}

int EntityRedrawFromListCore(EntityAccessRecord* record, ObjectId entity, int mode) {
    const std::int16_t savedHold = ChainHold;
    ChainHold = 0;
    PendingUiRefresh();
    erd::FlagsSet(mode);
    int result = -1;
    if (CurrentViewport) {
        DisplayListReplay(record, entity);
        while ((result = DisplayListRead()) == 0) DisplayListApplyAttrs();
    }
    erd::FlagsClear();
    ChainHold = savedHold;
    return result;
}

int EntityRedrawFromListFiltered(EntityAccessRecord* record, ObjectId entity, int mode, int a, int b) {
    const std::int16_t savedHold = ChainHold;
    ChainHold = 0;
    erd::FlagsSet(mode);
    PendingUiRefresh();
    int result = -1;
    if (CurrentViewport) {
        DisplayListReplay(record, entity);
        erd::FilterSetUp(a, b);
        while ((result = DisplayListRead()) == 0)
            if (erd::FilterAccepts()) DisplayListApplyAttrs();
    }
    erd::FlagsClear();
    ChainHold = savedHold;
    return result;
}

// ---- Name paths -------------------------------------------------------------------------------------------

void NamePathTrack(NamePath* path) {
    const DisplayListItemRecord& item = DisplayListItem;
    // Marker items carry their code in w1 and w3 with w0 zero (list vectors lie in non-negative virtual
    // pixels).
    if (!CurrentViewport || item.w0 != 0 || item.w1 >= 0 || item.w3 != item.w1) return;
    NamePathTrackItem(path, item.w1, static_cast<ObjectId>(CurrentViewport->displayList.markerReference));
}

}  // namespace drafter
