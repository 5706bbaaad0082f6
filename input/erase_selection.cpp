// Erasing a selection and keeping the last-erase set (erase_selection.h).
#include "input/erase_selection.h"

#include "database/core/api_object.h"
#include "database/core/object_open.h"
#include "editing/entity_append.h"
#include "editing/selection_set.h"
#include "foundation/status.h"
#include "input/object_select.h"

namespace drafter {

namespace {

SelectionSet* g_lastErase = nullptr;

// The member's entity marked erased in the drawing → 1 when it changed.
int EraseOne(ObjectId id) {
    ApiObject* object = nullptr;
    if (ObjectOpen(&object, id, kOpenForWrite, 0) != kStatusOk) return 0;
    const int status = DbObjectErase(object, 1);
    static_cast<void>(ObjectClose(object));
    if (status == kStatusOk) EntityIndexEraseNotify(id, 1);
    return status == kStatusOk ? 1 : 0;
}

}  // namespace

SelectionSet* LastEraseSet() {
    if (!g_lastErase) g_lastErase = SelSetNew();
    return g_lastErase;
}

void LastEraseSetClear() {
    if (g_lastErase && !SelSetIsClosed(g_lastErase)) SelSetFreeRestore(g_lastErase, 0);
}

void LastEraseSetRelease() {
    SelSetDelete(g_lastErase);
    g_lastErase = nullptr;
}

int EraseSelection() {
    if (SelectObjects(1, nullptr) <= 0) return 0;
    SelectionSet* set = SelectionPreviousSet();
    if (!set || SelSetIsEmpty(set)) return 0;
    // Off the screen first (the display list still knows the entities), then erased in the drawing.
    static_cast<void>(SelSetForEach(set, 2, 1));
    SelectionSet* last = LastEraseSet();
    if (!last) return 0;
    if (SelSetIsClosed(last)) static_cast<void>(SelSetCreate(last));
    SelSetFreeRestore(last, 0);
    int erased = 0;
    SelectionMember m;
    for (std::int32_t slot = -1; SelSetNext(set, &slot, &m) == 0;) {
        if (!EraseOne(m.entity)) continue;
        ++erased;
        static_cast<void>(SelSetAdd(last, m.entity, nullptr, nullptr, 0));
    }
    return erased;
}

}  // namespace drafter
