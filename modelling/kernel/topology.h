// The topology of a kernel body as the entity lists, the queries and the mirror walk it, and the kernel's
// entity list.
//
// A body's topology is collected once (on first use) and kept with the body until its shape or its
// handles change. It holds, in plain arrays:
//   - lumps: the top-level solids, shells and faces of the body, in the body's order; each lump a range of
//     shells (a lone face makes a shell of one face);
//   - shells: a range of faces, in the shell's order; each face its sense and a range of loops (its wires);
//   - loops: a range of coedges, the oriented edges of the face wire in walking order (each loop a ring);
//   - wires: the top-level wires, each a range of coedges in walking order; a closed wire is a ring, an
//     open one has no coedge before its first and none after its last;
//   - coedges: edge, next and partner coedge and owning loop, in one small record; beside it, index for
//     index, the previous coedge, owning wire, sense and start and end vertex as the coedge runs;
//   - edges: the edge's first coedge (its first occurrence, faces before wires) and whether it has a curve;
//     the later occurrences form its partner ring, which closes back on the first coedge. An edge used once
//     has no partner.
// Faces, edges and vertices carry their handles (owned by the body). Indices are zero-based; -1 is none.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "geometry/point_vector.h"
#include "modelling/kernel/kernel.h"

namespace drafter {

struct KernelTopology {
    struct Lump {
        int firstShell, shellCount;
    };
    struct Shell {
        int lump, firstFace, faceCount;
    };
    struct Face {
        KernelEntity* handle;
        int shell, firstLoop, loopCount;
        int reversed;  // 1 when the face's sense runs against its surface
    };
    struct Loop {
        int face, firstCoedge, coedgeCount;
    };
    struct Wire {
        int firstCoedge, coedgeCount;
        int closed;
    };
    // A coedge as the walks read it (the mirror's build, the body check, the entity lists): 16 bytes, four
    // to a cache line, so a pass over every coedge streams a third of what whole records would.
    struct Coedge {
        int edge, next, partner;
        int loop;  // the owning loop; -1 for a wire's coedge
    };
    // The rest of a coedge, at the same index in coedgeRuns: how it runs and which wire owns it.
    struct CoedgeRun {
        int previous;
        int wire;      // the owning wire; -1 for a face's coedge
        int reversed;  // 1 when the coedge runs against its edge
        int startVertex, endVertex;
    };
    struct Edge {
        KernelEntity* handle;
        int firstCoedge;
        int hasCurve;
        int startVertex, endVertex;  // in the edge's own sense
    };
    struct Vertex {
        KernelEntity* handle;
    };
    std::uint32_t stamp = 0;
    std::vector<Lump> lumps;
    std::vector<Shell> shells;
    std::vector<Face> faces;
    std::vector<Loop> loops;
    std::vector<Wire> wires;
    std::vector<Coedge> coedges;
    std::vector<CoedgeRun> coedgeRuns;  // beside coedges, index for index
    std::vector<Edge> edges;
    std::vector<Vertex> vertices;
};

// The body's topology (collected on first use); null for a missing body or when the kernel fails.
const KernelTopology* KernelTopologyOf(KernelBody* body);
// The index of a face, edge or vertex handle in its body's topology; -1 for another entity.
int KernelTopologyIndex(const KernelEntity* entity);

// --- Facts of faces, edges and vertices ----------------------------------------------------------------

// The plane of a face with a plane surface, turned with the face's sense: a point and the unit normal.
// 0, or 150 when the face is not planar.
int KernelFacePlane(const KernelEntity* face, Point3* point, Vector3* normal);
// 1 when the face's surface is a sphere; its centre then goes to centre.
int KernelFaceSphereCentre(const KernelEntity* face, Point3* centre);
// The face flags of the kernel (bits 2 and 3 mark faces the closed-solid test refuses); this kernel keeps
// none, so they read 0.
int KernelFaceFlags(const KernelEntity* face);
// The position of a vertex. 0 or 150.
int KernelVertexPoint(const KernelEntity* vertex, Point3* out);
// The start and end point of an edge in its own sense. 0 or 150.
int KernelEdgeEndPoints(const KernelEntity* edge, Point3* start, Point3* end);
// The body's transform, which this kernel merges into the geometry: always the identity (0 = none).
int KernelBodyHasTransform(KernelBody* body);

// --- The kernel's entity list --------------------------------------------------------------------------

// An ordered list of entities in which each entity appears once; destroying it leaves the entities alive.
struct KernelEntityList {
    std::vector<KernelEntity*> items;
    std::unordered_map<const KernelEntity*, int> positions;
};
KernelEntityList* KernelEntityListNew();
void KernelEntityListDelete(KernelEntityList* list);
// Adds the entity unless it is null or already listed; returns its position (-1 for null).
int KernelEntityListAdd(KernelEntityList* list, KernelEntity* entity);
int KernelEntityListCount(const KernelEntityList* list);
// The entity at a position, null outside the list.
KernelEntity* KernelEntityListItem(const KernelEntityList* list, int index);
// The position of an entity, -1 when not listed.
int KernelEntityListIndexOf(const KernelEntityList* list, const KernelEntity* entity);

// --- Checks and meshes ---------------------------------------------------------------------------------

// The kernel's body check: six counts of sub-entities (1 checked shapes, 2 faces, 3 edges and 4 vertices
// or other shapes the checker refuses, 5 free edges (on one face only), 6 edges on more than two faces).
// 0, or 150 when the check itself fails.
int KernelBodyCheckCounts(KernelBody* body, int counts[6]);
// The kernel's list query: the sub-entities of the entity that the checker reports (appended to list).
// 0, or 150 on failure.
int KernelBodyListQuery(KernelEntity* entity, KernelEntityList* list);
// The kernel's per-face reset: this kernel keeps no per-face state, so it does nothing.
void KernelFaceReset(KernelEntity* face, int argument);
// The kernel's tidy of one body: faces and edges that share one surface or curve are merged, and faces
// are turned to face the same way as the first one (a planar region facing down is turned over). 0 or
// 150.
int KernelBodyTidyCall(KernelBody* body);
// The kernel's switch (callers pass 0 before a scan and 1 after it): this kernel has none; answers 0.
int KernelSwitchCall(int flag);

// A face's facet mesh: node positions and normals, and polygons as node indices.
struct KernelFacetMesh {
    std::vector<Point3> nodes;
    std::vector<Vector3> normals;
    std::vector<int> polygonSizes;  // 3 or 4 each
    std::vector<int> polygonNodes;  // the node indices of each polygon in turn
    int planar = 0;                 // the face's surface is a plane
};
// withNormals of KernelFaceMesh: node normals only when the face's surface is a plane.
constexpr int kKernelMeshNormalsIfPlanar = 2;
// Meshes the face (when it has no mesh yet) and returns it, with the node normals when withNormals is 1
// (or kKernelMeshNormalsIfPlanar and the face is planar). out is emptied first, its storage kept.
// 0; 150 when the kernel fails; 3 when the face has no surface or the kernel gives no mesh.
int KernelFaceMesh(const KernelEntity* face, int withNormals, KernelFacetMesh* out);

}  // namespace drafter
