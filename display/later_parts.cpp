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

void EntityExtentsReset() {
    // The empty box: its minimum above its maximum, so that the first corner the drawing grows it by sets it.
    for (int i = 0; i < 3; ++i) {
        DrawExtentsBox[i] = 0.0;
        DrawExtentsBox[i + 3] = -1.0;
    }
}

int DrawEntityInPaperSpace() {
    if (EntityDrawState.nestingDepth > 0) return EntityDrawState.inheritedSpace != 0 ? 1 : 0;
    return EntityRecord().PaperSpace != 0 ? 1 : 0;
}

}  // namespace drafter
