// The display's half of the pick query (pick_list.h).
#include "display/pick_list.h"

#include "display/display_list.h"
#include "display/entity_redraw.h"
#include "display/viewport.h"
#include "input/pick_query.h"

namespace drafter {

namespace {

// The walk in progress (the walk over an entity's parts takes no context of its own).
struct ItemWalk {
    int (*each)(const PickListItem& item, void* context);
    void* context;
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
        if (g_walk->each(out, g_walk->context)) return 1;
    }
    return 0;
}

void EntityItems(ObjectId entity, int (*each)(const PickListItem& item, void* context), void* context) {
    if (!CurrentViewport) return;
    ItemWalk walk{each, context};
    ItemWalk* const saved = g_walk;
    g_walk = &walk;
    ForEachEntityPart(entity, &PartItems, 0, 0);
    g_walk = saved;
}

}  // namespace

void PickListInstall() {
    PickListServices services;
    services.entityItems = &EntityItems;
    PickListServicesSet(services);
}

}  // namespace drafter
