// The window side's callbacks that the display calls: each starts as a routine that does nothing, and the
// window side (ui/) installs its own when it attaches.
#pragma once

namespace drafter {

struct WindowHooks {
    // The window side's viewport update, after the viewport list changed order.
    void (*viewportUpdate)() = nullptr;
};
// Installs the hooks (copied; null members do nothing) and returns the previous set.
WindowHooks WindowHooksSet(const WindowHooks& hooks);

void WindowViewportUpdate();

}  // namespace drafter
