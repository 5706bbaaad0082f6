// What the topology mirror asks of the kernel about a body's shells and faces: the body check that
// splits the faces into connected sets and names the non-manifold places, the classification of a
// solid's shells into its outer shell and its voids, points on shells and faces, point-in-shell tests,
// closest points, and the crossings of a straight test edge with a face.
//
// Shells are named by their index in the body's collected topology (topology.h); faces, edges and vertices
// by their handles. Every call runs inside the kernel's trap block and answers a status (0, or 150 when the
// kernel fails or the entity is not of the kind asked for).
#pragma once

#include <vector>

#include "geometry/point_vector.h"
#include "modelling/kernel/kernel.h"
#include "modelling/kernel/topology.h"

namespace drafter {

// --- Body check ----------------------------------------------------------------------------------------

// Arrays of entity groups; each array ends with one empty group (readers stop at the first empty group).
using KernelEntityGroups = std::vector<std::vector<KernelEntity*>>;

struct KernelBodyCheckSets {
    // The connected face sets: faces joined through edges that exactly two faces share (an edge shared by
    // more than two faces joins nothing). Sets in the order of their first face, faces in collection order.
    KernelEntityGroups faceSets;
    // The free edges: edges on one face only (not a seam of that face).
    std::vector<KernelEntity*> freeEdges;
    // Non-manifold edges: an edge shared by more than two faces, followed by those faces (each once, in
    // the order of the edge's coedge ring).
    KernelEntityGroups edgeGroups;
    // Non-manifold vertices: a vertex where faces of more than one face set meet without a non-manifold
    // edge there, followed by those faces (each once, in collection order).
    KernelEntityGroups vertexGroups;
};

// Runs the check: fills out, appends the faces of the non-manifold groups to faces (each once) and the head
// of every group (the edge or the vertex) to heads. 0, or 150 when the body's topology cannot be collected.
int KernelBodyCheckFaceSets(KernelBody* body, KernelEntityList* faces, KernelEntityList* heads,
                            KernelBodyCheckSets* out);

// --- Shells --------------------------------------------------------------------------------------------

// The classification of a shell of a solid: *outer := 1 for the solid's outer shell, 0 for a void. A shell
// that is no part of a solid is outer. 0 or 150.
int KernelShellClassify(KernelBody* body, int shell, int* outer);
// 1 when the point lies inside the shell (a solid bounded by that shell alone, as the shell is oriented:
// for a void, the material around the cavity), 0 when not or when the kernel cannot tell.
int KernelPointInShell(KernelBody* body, int shell, const Point3& point);

// --- Faces ---------------------------------------------------------------------------------------------

// A point inside the face (off its boundary). 0 or 150.
int KernelFaceInnerPoint(const KernelEntity* face, Point3* out);
// The face's box on its surface's parameters: low corner (ul, vl), high corner (uh, vh). 0 or 150.
int KernelFaceParameterBox(const KernelEntity* face, double* ul, double* vl, double* uh, double* vh);
// The surface point and the unit surface normal (the surface's own, not turned with the face) at (u, v).
// 0, or 150 when the surface has no normal there.
int KernelFaceSurfacePoint(const KernelEntity* face, double u, double v, Point3* point, Vector3* normal);
// The face's bounding box. 0 or 150.
int KernelFaceBox(const KernelEntity* face, Point3* low, Point3* high);
// The point of the face closest to point. 0 or 150.
int KernelFaceClosestPoint(const KernelEntity* face, const Point3& point, Point3* out);

// --- Test edges ----------------------------------------------------------------------------------------

// A standalone straight edge from a to b (owned by the caller, deleted with KernelDeleteEntity); null when
// the two points are closer than the kernel's resolution.
KernelEntity* KernelStraightEdge(const Point3& a, const Point3& b);
// The points where a straight edge crosses the face (appended to points). 0 or 150.
int KernelEdgeFaceCrossings(const KernelEntity* edge, const KernelEntity* face, std::vector<Point3>* points);

}  // namespace drafter
