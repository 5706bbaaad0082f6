// The model-entity classes of the modelling bridge in the object model: their descriptors (class
// numbers 35 to 39: ellipse, spline, region, solid, body) and the hooks through which the object
// model's start-up and shut-down reach this layer.
//
// The slots live in the object layer (BodyClass35Desc ... BodyClass39Desc, database/core/object_model.h);
// the register routines are these. Each class's create function makes its public object (null while
// the implementation maker of the class is not installed).
#pragma once

#include "foundation/object_base.h"

namespace drafter {

// Idempotent registrations of the five descriptors.
ClassDescriptor* BodyClass35Register();
ClassDescriptor* BodyClass36Register();
ClassDescriptor* BodyClass37Register();
ClassDescriptor* BodyClass38Register();
ClassDescriptor* BodyClass39Register();
// The five in order (the object model's body-class hook).
void ModelEntityClassesRegister();

// Installs into the object model, before its start-up: the body-class registration, the kernel's start
// and end, and the region and solid measures. The ellipse and spline makers (ModelEntityMakersInstall)
// are keyed by the class descriptors the start-up registers, so they go in after it.
void ModellingHooksInstall();
// The ellipse and spline makers and casters (declared with the ellipse in entities/model_ellipse.h).
void ModelEntityMakersInstall();

}  // namespace drafter
