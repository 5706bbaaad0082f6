// The ServiceRegistry's life cycle.
#include "foundation/service_registry.h"

namespace drafter {

namespace {
Dictionary* g_serviceRegistry = nullptr;
}  // namespace

Dictionary* ServiceRegistryNew() {
    if (!g_serviceRegistry) g_serviceRegistry = DictionaryNew(0, 0, 0);
    return g_serviceRegistry;
}

Dictionary* ServiceRegistryGet() {
    return g_serviceRegistry;
}

void ServiceRegistryDelete() {
    Dictionary* registry = g_serviceRegistry;
    g_serviceRegistry = nullptr;
    delete registry;
}

}  // namespace drafter
