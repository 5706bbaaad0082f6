// Start-up of the kernel for the model entities, and the notification that resets the kernel's state.
//
// Every model entity's constructor calls KernelEnsureStarted: the first call starts the kernel session and
// registers the modelling component object with the tool service; later calls do nothing. The session's
// end (KernelSessionEnd) releases the component again through ModelComponentRelease, the session-end hook
// that KernelEnsureStarted installs.
#pragma once

#include "foundation/object_base.h"

namespace drafter {

void KernelEnsureStarted();
// The reset notification (its argument is ignored): resets the kernel's state and clears the interrupt
// request of the kernel's poll.
void KernelResetCallback(void* ignored);

// The modelling component object (null until KernelEnsureStarted made it).
ObjectBase* ModelComponentObject();
// Unregisters the component object from the tool service and deletes it.
void ModelComponentRelease();

}  // namespace drafter
