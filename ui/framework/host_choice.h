// Which host the program runs on: the window host when a display is there (DISPLAY or WAYLAND_DISPLAY
// set) and DRAFTER_CONSOLE is not, else the console host.
#pragma once

namespace drafter {

enum class HostKind { kConsole, kWindow };

// Reads the environment; an empty variable counts as unset, DRAFTER_CONSOLE set to anything but "" or "0"
// chooses the console.
HostKind HostChoose();

}  // namespace drafter
