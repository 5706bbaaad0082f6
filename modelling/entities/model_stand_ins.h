// What the model entities call of
// the measures, the conversions, and the tangent solver, until those
// modules land. Each answers as its module would for an entity that has none of its data: empty caches,
// no tags, no pieces; the operations that would make something answer 150 (kModelFailed) or null.
#pragma once

#include <cstdint>

#include "foundation/object_id.h"
#include "foundation/small_array.h"
#include "geometry/point_arrays.h"
#include "geometry/point_vector.h"
#include "modelling/display/body_cache.h"
#include "modelling/display/entity_lists.h"
#include "modelling/kernel/kernel.h"

namespace drafter {

class ApiEntity;
class ApiRegion;
class FilerBase;
struct HitList;
struct Plane;

// ---- Measures, conversions --------------------------------------------------------------

// The one-face bodies and one-edge wires of a body, appended to the array (the caller owns them).
int BodyDecompose(KernelBody* body, PtrArray* pieces);
// A new public entity from a kernel entity (deleted after use when del is set); null when none.
ApiEntity* KernelEntityToApi(KernelEntity* entity, int del, int allowBodies, const Vector3* normal);

// ---- Tangent solver ------------------------------------------------------

// The point of curve b (a null: one curve) where the tangent from the point touches it, from the seed.
int TangentSolve(KernelEntity* a, KernelEntity* b, const Point3& from, Point3* io, double* ioParam);

// ---- Sweep paths, slicing and sectioning, facet export --------------------------------------------------

// The path body of an entity for a sweep (temporary: the caller deletes it): 3 until the solid creation
// commands land.
int ExtrusionPathCheck(ObjectId pathId, KernelBody** pathBody, int* temporary);
// Cuts *body by the plane through point with normal: cut flag, the kept part in *body and, with keepBoth,
// the other half. 150 until the conversions land.
int BodySlice(const Point3& point, const Vector3& normal, int keepBoth, int* cut, KernelBody** body,
              KernelBody** second);
// The section of body with the plane: cut flag and a new planar region body. 150 until they land.
int BodySection(const Point3& point, const Vector3& normal, int* cut, KernelBody* body, KernelBody** section);
// Writes the body's facets (null: none) to the file, text or binary. 150 until they land.
int BodyExportFacets(const char* fileName, int textMode, KernelBody* body);

}  // namespace drafter
