// The shut-down of the object model that tests made with RegistryInit, ServicesRegister and
// ObjectModelStartup: the snapshot filer cache, the model, the services, the registry and both pools, in
// that order.
#pragma once

#include "database/core/object_model.h"
#include "database/core/object_services.h"
#include "foundation/class_families.h"
#include "foundation/service_registry.h"

namespace drafter {

inline void ObjectModelTestStop() {
    SnapshotFilerCacheShutdown();
    ObjectModelShutdown();
    ServicesShutdown();
    RegistryShutdown();
    ObjectPoolDestroy();
    ItemPoolDestroy();
}

}  // namespace drafter
