// What the model entities call of the tangent solver, until that module lands (the
// conversions, cutting and facet export are in conversion.h). Each answers as its module would for an
// entity that has none of its data; the operations that would make something answer 150 or null.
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

// ---- Tangent solver ------------------------------------------------------

// The point of curve b (a null: one curve) where the tangent from the point touches it, from the seed.
int TangentSolve(KernelEntity* a, KernelEntity* b, const Point3& from, Point3* io, double* ioParam);

}  // namespace drafter
