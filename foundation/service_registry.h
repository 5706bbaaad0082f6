// The ServiceRegistry: the process-wide Dictionary from service names to objects (the ClassTable and the
// service objects). It has no key index (a name is found by scanning the slots case-blind), starts with
// no slots and does not own the objects entered in it.
#pragma once

#include "foundation/dictionary.h"

namespace drafter {

// Makes the ServiceRegistry when there is none; returns it (null only when allocation fails).
Dictionary* ServiceRegistryNew();
// The ServiceRegistry, or null before ServiceRegistryNew.
Dictionary* ServiceRegistryGet();
// Deletes the ServiceRegistry (not the objects in it) and clears it; for program end and tests.
void ServiceRegistryDelete();

}  // namespace drafter
