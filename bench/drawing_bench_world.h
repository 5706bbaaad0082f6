// The start of the object model that the drawing benchmarks share: the registry, the services, the file
// layout, the entity makers and the new-drawing and load hooks.
#pragma once

#include "database/core/object_model.h"
#include "drawingfile/drawing_load.h"
#include "drawingfile/file_layout.h"
#include "drawingfile/new_drawing.h"
#include "entities/geometry_helpers.h"
#include "foundation/class_families.h"
#include "foundation/service_registry.h"

namespace drafter {

// False when the registry does not start.
inline bool DrawingBenchStart() {
    if (RegistryInit() != 0) return false;
    ServicesRegister();
    ObjectModelStartup();
    FileLayoutHooksInstall();
    EntityMakersInstall();
    NewDrawingHooksInstall();
    DrawingLoadHooksInstall();
    return true;
}

}  // namespace drafter
