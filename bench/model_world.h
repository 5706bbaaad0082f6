// The start-up the modelling benchmarks share: the class registry, the object model, the modelling hooks and
// both sets of entity makers (the spline and ellipse entities are made by the modelling makers).
#pragma once

#include "database/core/object_model.h"
#include "entities/geometry_helpers.h"
#include "foundation/class_families.h"
#include "foundation/service_registry.h"
#include "modelling/model_classes.h"

namespace drafter {

// → false when the class registry does not start.
inline bool ModelWorldStart() {
    if (RegistryInit() != 0) return false;
    ServicesRegister();
    ModellingHooksInstall();
    ObjectModelStartup();
    ModelEntityMakersInstall();
    EntityMakersInstall();
    return true;
}

}  // namespace drafter
