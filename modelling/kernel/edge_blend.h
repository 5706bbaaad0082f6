// Rounding and chamfering the edges of a solid body, and the edges the kernel relates to an edge (its chain
// of tangent-continuous edges).
//
// The edges are handles of one body (KernelEntity of kind edge, owner the body). Each blend makes a new
// body; the old one is left as it was, so the caller attaches the new body to its entity (undoably) and the
// entity deletes the old one:
//
//     KernelBody* made = nullptr;
//     if (KernelEdgeFillet(edges, 0.5, &made) == 0) ApiSolidAttachBody(solid, made);
#pragma once

#include "foundation/small_array.h"
#include "geometry/point_vector.h"
#include "modelling/kernel/kernel.h"

namespace drafter {

// Rounds the listed edges by the radius. 0 with *out the new body, or 150 (no edges, edges of no body or of
// several, a radius not above the resolution, or the kernel could not round them).
int KernelEdgeFillet(const PtrArray& edges, double radius, KernelBody** out);
// Chamfers the listed edges: d1 along the base face, d2 along the other face of each edge. 0 or 150 as
// above (also without a base face of the body).
int KernelEdgeChamfer(const PtrArray& edges, KernelEntity* baseFace, double d1, double d2, KernelBody** out);
// Whether the coedge of edge on face runs against the edge: 1 against, 0 along; 150 when no coedge of the
// edge lies on the face.
int KernelEdgeReversedOnFace(KernelEntity* edge, KernelEntity* face, int* reversed);
// The edges of the tangent chain that holds the edge (the edge itself among them), appended as handles of
// the edge's body. 0, or 150 for an edge of no solid body.
int KernelEdgeTangentChain(KernelEntity* edge, PtrArray* out);

// How near the edge passes to the line through point along dir (a unit vector): the least distance of
// its samples from the line, and how far that sample lies along dir. 0, or 150 for no edge.
int KernelEdgeNearLine(KernelEntity* edge, const Point3& point, const Vector3& dir, double* distance,
                       double* depth);

}  // namespace drafter
