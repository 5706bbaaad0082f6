// The object model started once for a benchmark run with the makers and hooks the command layer's record
// needs (benchmarks only).
#pragma once

#include "database/core/object_model.h"
#include "drawingfile/file_layout.h"
#include "drawingfile/new_drawing.h"
#include "editing/current_entity.h"
#include "entities/geometry_helpers.h"
#include "foundation/class_families.h"
#include "foundation/service_registry.h"

namespace drafter {

inline void EditingWorldStart() {
    static const bool started = [] {
        RegistryInit();
        ServicesRegister();
        ObjectModelStartup();
        FileLayoutHooksInstall();
        EntityMakersInstall();
        NewDrawingHooksInstall();
        CurrentEntityHooksInstall();
        return true;
    }();
    static_cast<void>(started);
}

}  // namespace drafter
