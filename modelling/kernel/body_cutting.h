// The kernel work behind the conversion of kernel entities, body cutting and facet export
// (modelling/entities/conversion.h): bodies of single faces and of face boundaries, the half-space block and
// the section sheet of a cutting plane, and the triangles of a body's faces.
//
//   KernelBody* block = nullptr;
//   if (KernelHalfSpaceBlock(point, normal, size, &block) == 0) ...   // a box on the normal's side
//   std::vector<KernelFacet> facets;
//   KernelBodyFacets(body, &facets);                                   // outward unit normals
//
// Every operation runs under the kernel's error trap; the KernelStatus ones answer the trap's status (the
// caller tests it with KernelStatusOk), the others 0 or 150. Outputs are null on failure.
#pragma once

#include <vector>

#include "geometry/point_vector.h"
#include "modelling/kernel/kernel.h"

namespace drafter {

// ---- Pieces of a body ------------------------------------------------------------------------------------

// A new body of the body's first top-level entity (its first face, shell, solid or wire).
KernelStatus KernelBodyFirstPartBody(KernelBody* body, KernelBody** out);
// A new body of one face of a body (a copy of that face alone).
KernelStatus KernelFaceBody(KernelEntity* face, KernelBody** out);
// A new wire body of the boundary of a body's faces: every wire of every face, each edge once.
KernelStatus KernelBoundaryWireBody(KernelBody* body, KernelBody** out);
// A standalone copy of an edge (its curve over the edge's range); null and a failed status for an edge
// without a curve.
KernelStatus KernelEdgeCopy(KernelEntity* edge, KernelEntity** out);

// ---- Cutting planes -------------------------------------------------------------------------------------

// A block (a box solid) on the normal's side of the plane through point: it reaches size from point along
// the normal and size to each side within the plane. 0, or 150 (a zero normal or size, a kernel failure).
int KernelHalfSpaceBlock(const Point3& point, const Vector3& normal, double size, KernelBody** out);
// The planar sheet of a closed wire of the x-y plane, carried into the plane through point with normal
// (the wire's origin goes to point, its z axis to the normal). 0 or 150. The wire is left as it is.
int KernelSheetInPlane(KernelBody* wire, const Point3& point, const Vector3& normal, KernelBody** out);

// ---- Facets ---------------------------------------------------------------------------------------------

// One triangle of a body's surface: its unit normal (pointing out of the material) and its corners in the
// order that turns about that normal.
struct KernelFacet {
    Vector3 normal;
    Point3 corner[3];
};
// The mesh's linear deflection as a fraction of the body's box diagonal, and its angular deflection.
constexpr double kFacetDeflectionFactor = 1e-3;
constexpr double kFacetAngularDeflection = 0.5;
// The triangles of every face of the body, appended to out (degenerate triangles are left out). 0, or 150
// for a missing body, a body without faces, or a mesh the kernel cannot make.
int KernelBodyFacets(KernelBody* body, std::vector<KernelFacet>* out);

}  // namespace drafter
