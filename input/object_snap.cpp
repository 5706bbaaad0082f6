// Object snap as the point input sees it, in its least form.
#include "input/object_snap.h"

namespace drafter {

namespace {
ObjectSnapState g_snap{};
ObjectSnapHooks g_hooks{};
}  // namespace

ObjectSnapState& ObjectSnapStateGet() {
    return g_snap;
}

ObjectSnapHooks ObjectSnapHooksSet(const ObjectSnapHooks& hooks) {
    const ObjectSnapHooks old = g_hooks;
    g_hooks = hooks;
    return old;
}

std::uint32_t SnapModeParse(const char*) {
    return 0;
}

int SnapModePrompt(const char* text, int snapAllowed, int perspective, int scriptCheck) {
    if (g_hooks.modePrompt) return g_hooks.modePrompt(text, snapAllowed, perspective, scriptCheck);
    return -1;
}

int SnapEntry(const Point3* pick, std::uint32_t modes, Point3* out, InputDerivation** derivation) {
    if (g_hooks.entry) return g_hooks.entry(pick, modes, out, derivation);
    return 0;
}

int PointSnapNormalise() {
    if (!g_snap.runningFlag) return 0;
    g_snap.active = g_snap.runningModes;
    return (g_snap.active & ~kSnapModifierBits) != 0 ? 1 : 0;
}

}  // namespace drafter
