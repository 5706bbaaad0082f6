// The modules the model entities build on (the display caches, the conversions, cutting and facet export
// of conversion.h), gathered for model_entity.h; the program's services they ask are in model_services.h.
#pragma once

#include <cstdint>

#include "foundation/object_id.h"
#include "foundation/small_array.h"
#include "geometry/point_arrays.h"
#include "geometry/point_vector.h"
#include "modelling/display/body_cache.h"
#include "modelling/display/entity_lists.h"
#include "modelling/entities/conversion.h"
#include "modelling/kernel/kernel.h"

namespace drafter {

class ApiEntity;
class ApiRegion;
class FilerBase;
struct HitList;
struct Plane;

}  // namespace drafter
