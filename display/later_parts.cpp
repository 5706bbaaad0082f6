// Stand-ins for display operations that later modules build (later_parts.h).
#include "display/later_parts.h"

#include "display/display_services.h"
#include "display/entity_draw.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "input/input_services.h"

namespace drafter {

std::int32_t ViewportHookCurrentValue() {
    return 0;
}

void PointerDrawAt(int, int, int) {}

namespace {
ViewportsRegenAllHook g_regenAll = nullptr;
}  // namespace

void ViewportsRegenAll() {
    if (g_regenAll) g_regenAll();
}

ViewportsRegenAllHook ViewportsRegenAllHookSet(ViewportsRegenAllHook hook) {
    const ViewportsRegenAllHook old = g_regenAll;
    g_regenAll = hook;
    return old;
}

namespace {
ViewportEntitySyncAllHook g_entitySync = nullptr;
}  // namespace

void ViewportEntitySyncAll() {
    if (g_entitySync) g_entitySync();
}

ViewportEntitySyncAllHook ViewportEntitySyncAllHookSet(ViewportEntitySyncAllHook hook) {
    const ViewportEntitySyncAllHook old = g_entitySync;
    g_entitySync = hook;
    return old;
}

void EntityExtentsReset() {}

int DrawEntityInPaperSpace() {
    if (EntityDrawState.nestingDepth > 0) return EntityDrawState.inheritedSpace != 0 ? 1 : 0;
    return EntityRecord().PaperSpace != 0 ? 1 : 0;
}

}  // namespace drafter
