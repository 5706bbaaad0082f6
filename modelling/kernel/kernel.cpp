// The session of the solid-modelling kernel (stand-ins).
#include "modelling/kernel/kernel.h"

namespace drafter {

void KernelStartup() {}

void KernelSessionEnd() {}

}  // namespace drafter
