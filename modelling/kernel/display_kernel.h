// What the display cache asks of the kernel: the polyline approximation of an edge's curve, standalone
// copies of edges, the isoparametric and outline curves of a face, and the shaded-display facets of a
// body.
//
// Every call runs inside KernelTrapBlock and answers a KernelStatus (code 0 on success); the new edges of
// the face calls are standalone edges owned by the caller (KernelDeleteEntity each). Nothing here prints.
#pragma once

#include "geometry/point_vector.h"
#include "modelling/kernel/kernel.h"
#include "modelling/kernel/topology.h"

namespace drafter {

// The kernel's approximation of the edge's curve between the curve parameters s and e within the chordal
// tolerance: at most maxPoints points with their parameters, in the curve's direction. *count is the
// number the kernel needed (maxPoints when it needed more). A failure leaves *count 0.
KernelStatus KernelCurveApproximate(const KernelEntity* edge, double s, double e, double tolerance,
                                    int maxPoints, Point3* points, double* parameters, int* count);
// A standalone copy of an edge (of a body or standalone); null for anything else.
KernelEntity* KernelEdgeCopy(const KernelEntity* edge);
// 1 when the transform is the identity (rotation, translation, scale and flags).
int KernelTransformIsIdentity(const KernelTransform& transform);

// The isoparametric curves of a face: uCount curves at constant u and vCount at constant v, evenly inside
// the face's parameter box, each clipped to the face (one edge per piece inside), appended to out.
KernelStatus KernelFaceIsolines(KernelEntity* face, int uCount, int vCount, KernelEntityList* out);
// The outline (silhouette) curves of a face seen from position towards target, in parallel or
// perspective projection (the eye at position), as edges in space, appended to out.
KernelStatus KernelFaceSilhouettes(KernelEntity* face, const Point3& position, const Point3& target,
                                   int perspective, KernelEntityList* out);

// The refinement constant of the facet settings (the surface and normal tolerances besides the chordal
// one) and the settings' mode.
constexpr double kKernelFacetRefinement = 0.5;
constexpr int kKernelFacetMode = 2;
// Facets the body for shaded display with the chordal tolerance (kept in the body's faces). The
// refinement settings and the output format are made once per process; the faceting polls
// KernelInterruptPoll (a break gives status 1004).
KernelStatus KernelBodyFacet(KernelBody* body, float tolerance);
// The chordal tolerance of the program-wide refinement settings (0 until the first faceting).
double KernelFacetSettingsTolerance();

}  // namespace drafter
