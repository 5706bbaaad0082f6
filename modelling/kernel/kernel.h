// The session of the solid-modelling kernel.
//
// Stand-ins until the kernel layer is built: starting and ending the session do nothing yet. The
// object model reaches them through the hooks that ModellingHooksInstall installs.
#pragma once

namespace drafter {

// Starts the kernel once.
void KernelStartup();
// Ends the kernel session.
void KernelSessionEnd();
// The name the object model's shut-down uses.
inline void KernelShutdown() {
    KernelSessionEnd();
}

}  // namespace drafter
