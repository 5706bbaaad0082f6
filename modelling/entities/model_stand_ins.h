// What the model entities call of
// the measures, the conversions, and the tangent solver, until those
// modules land. Each answers as its module would for an entity that has none of its data: empty caches,
// no tags, no pieces; the operations that would make something answer 150 (kModelFailed) or null.
#pragma once

#include <cstdint>

#include "foundation/small_array.h"
#include "geometry/point_arrays.h"
#include "geometry/point_vector.h"
#include "modelling/display/body_cache.h"
#include "modelling/display/entity_lists.h"
#include "modelling/kernel/kernel.h"

namespace drafter {

class ApiEntity;
class FilerBase;
struct HitList;
struct Plane;

// ---- Regions ----------------------------------------------------------------------------------------

// The region's own intersection with a curve (the curve's kernel entity), optionally seen along the
// plane's normal: the hits are appended with the region's parameter first; the markers are the
// region's, then the curve's.
int RegionIntersectHits(ApiEntity* region, KernelEntity* curve, const Plane* plane, HitList* hits,
                        int extendCurve, std::uintptr_t regionMarker, std::uintptr_t curveMarker);

// ---- Measures, conversions --------------------------------------------------------------

// The one-face bodies and one-edge wires of a body, appended to the array (the caller owns them).
int BodyDecompose(KernelBody* body, PtrArray* pieces);
// A new public entity from a kernel entity (deleted after use when del is set); null when none.
ApiEntity* KernelEntityToApi(KernelEntity* entity, int del, int allowBodies, const Vector3* normal);

// ---- Tangent solver ------------------------------------------------------

// The point of curve b (a null: one curve) where the tangent from the point touches it, from the seed.
int TangentSolve(KernelEntity* a, KernelEntity* b, const Point3& from, Point3* io, double* ioParam);

}  // namespace drafter
