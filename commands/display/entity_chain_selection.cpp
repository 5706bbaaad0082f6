// The selection entries of the temporary entity chains' hook record (interactive input).
#include "commands/display/entity_chain_services.h"
#include "editing/entity_chain.h"
#include "input/object_select.h"
#include "input/value_readers.h"

namespace drafter {

namespace {

// Adapts object selection to the signatures that the chain hook record expects. The vertices of a
// crossing polygon share this last point, which PolygonVertex hands over by address, so one
// polygon's state carries from call to call.
Point3 g_polygonLast;

int PolygonVertex(int code, int mode, const Point3* point) {
    return PolygonPickAddVertex(code, mode, &g_polygonLast, point, nullptr, nullptr);
}

int SelectObjectsForChain(int flags, const char* options, std::uint32_t mask) {
    return SelectObjectsEx(flags, options, mask);
}

// Returns the former setting so that a caller can put it back; the value is narrowed to 16 bits.
int AutoSelectSet(int value) {
    const int old = AutoSelectSetting;
    AutoSelectSetting = static_cast<std::int16_t>(value);
    return old;
}

}  // namespace

void EntityChainSelectionHooksFill(EntityChainHooks* h) {
    h->previousSelectionReset = &PreviousSelectionReset;
    h->polygonVertex = &PolygonVertex;
    h->replaySet = &SelectionReplaySet;
    h->selectObjects = &SelectObjectsForChain;
    h->autoSelectSet = &AutoSelectSet;
    h->previousSet = &SelectionPreviousSet;
}

}  // namespace drafter
