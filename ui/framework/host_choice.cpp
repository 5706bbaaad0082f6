// The choice of the host (host_choice.h).
#include "ui/framework/host_choice.h"

#include <cstdlib>
#include <cstring>

namespace drafter {

namespace {

// Picks the host from environment variables, testing the console override first so that it wins
// even where a display is set.
bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

}  // namespace

HostKind HostChoose() {
    const char* console = std::getenv("DRAFTER_CONSOLE");
    // The comparison is exact, so "00" or "no" also choose the console.
    if (console && *console && std::strcmp(console, "0") != 0) return HostKind::kConsole;
    return Set("DISPLAY") || Set("WAYLAND_DISPLAY") ? HostKind::kWindow : HostKind::kConsole;
}

}  // namespace drafter
