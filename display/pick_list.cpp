// The display's half of the pick query (pick_list.h).
#include "display/pick_list.h"

#include "display/display_list.h"
#include "display/entity_draw.h"
#include "display/entity_redraw.h"
#include "display/viewport.h"
#include "editing/current_entity.h"
#include "editing/edit_state_scope.h"
#include "editing/entity_reader.h"
#include "input/pick_query.h"

namespace drafter {

namespace {

// The walk in progress (the walk over an entity's parts takes no context of its own).
struct ItemWalk {
    int (*each)(const PickListItem& item, void* context);
    void* context;
    bool delivered;  // an item came from the lists
    bool stopped;    // the callback stopped the walk
};
ItemWalk* g_walk = nullptr;

// One part's chunk in the current viewport: every item handed out until the callback stops (→ 1: the walk
// over the parts stops too).
int PartItems(EntityAccessRecord* record, ObjectId part, int) {
    if (!CurrentViewport || !g_walk) return 1;
    DisplayListReplay(record, part);
    while (DisplayListRead() == 0) {
        const DisplayListItemRecord& item = DisplayListItem;
        const PickListItem out{item.w0, item.w1, item.w2, item.w3,
                               static_cast<ObjectId>(CurrentViewport->displayList.markerReference)};
        g_walk->delivered = true;
        if (g_walk->each(out, g_walk->context)) {
            g_walk->stopped = true;
            return 1;
        }
    }
    return 0;
}

// The vectors of an entity drawn afresh, handed out as the list's items would be.
void FreshVector(int kind, int x1, int y1, int x2, int y2) {
    if (!g_walk || g_walk->stopped || kind < kVectorLine || kind > kVectorPolygonEdge) return;
    if (g_walk->each(PickListItem{x1, y1, x2, y2, kNullObjectId}, g_walk->context)) g_walk->stopped = true;
}

// An entity drawn after the last regeneration has no chunk of its own (the items appended to the lists are
// not tied to their entity): its vectors are made afresh for the current viewport alone, nothing drawn.
void FreshItems(ObjectId entity) {
    Viewport* const v = CurrentViewport;
    const ReaderPosition position = EntityReaderPosition();
    {
        const EditStateScope editState;
        if (EntityLoadById(entity) == 0) {
            Viewport* const head = ActiveChainHead;
            Viewport* const next = v->chainNext;
            ActiveChainHead = v;
            v->chainNext = nullptr;
            // A complex entity draws through its parts (a polyline's segments come with its vertices).
            const bool parts = CurrentEntityRole() == 1;
            for (;;) {
                (void)DrawCurrentEntityWith(&FreshVector, nullptr, nullptr, 1);
                if (!parts || g_walk->stopped || EntityRecord().TypeCode == kTypeCodeSeqEnd) break;
                if (EntityReadNext() != 0) break;
            }
            v->chainNext = next;
            ActiveChainHead = head;
            CurrentViewport = v;
        }
    }
    EntityReaderSeek(position);
}

void EntityItems(ObjectId entity, int (*each)(const PickListItem& item, void* context), void* context) {
    if (!CurrentViewport) return;
    ItemWalk walk{each, context, false, false};
    ItemWalk* const saved = g_walk;
    g_walk = &walk;
    ForEachEntityPart(entity, &PartItems, 0, 0);
    if (!walk.delivered && !walk.stopped) FreshItems(entity);
    g_walk = saved;
}

}  // namespace

void PickListInstall() {
    PickListServices services;
    services.entityItems = &EntityItems;
    PickListServicesSet(services);
}

}  // namespace drafter
