// Kernel edges and regions from drafting curves.
//
// Modelling commands work on drafting geometry: lines, circles, arcs, 2-D polylines, the four-corner
// entities and kernel-backed curve entities. EdgeFromDraftCurve turns one such curve into a kernel edge or
// wire body with its end points, closure and plane; CollectPolylineVertices reads the vertices of the
// current polyline; RegionFromTrackedEdges builds a planar region entity from tracked edges after
// WireSelfCheck found that they form a clean closed outline; the graph operations over tracked edges are
// what the outline search of the region builder uses (plane fits are in modelling/display/plane_fit.h):
//
//   KernelBody* edge = nullptr;
//   Point3 start, end;
//   int closed = 0, shape = 0;
//   Vector3 normal;
//   EdgeFromDraftCurve(&edge, &start, &end, &closed, &shape, &normal, circle);   // 0, edge owned by caller
//
// A curve that gives no edge is no error (0, no edge); only kernel failures answer 150. Region building
// gives its cause in a status value that the caller prints.
#pragma once

#include <vector>

#include "foundation/object_id.h"
#include "foundation/small_array.h"
#include "geometry/point_arrays.h"
#include "geometry/point_vector.h"
#include "modelling/commands/tracked_edges.h"
#include "modelling/kernel/kernel.h"

namespace drafter {

class ApiEntity;
class ApiObject;
class ApiRegion;

// ---- Constants ----------------------------------------------------------------------------------------

// The module's length tolerance.
constexpr double kDraftEdgeTolerance = 1e-9;
// Shapes of EdgeFromDraftCurve: a planar curve (normal returned), a straight one (no normal).
constexpr int kDraftShapePlanar = 1;
constexpr int kDraftShapeStraight = 2;
// Polyline flag bits that make a polyline three-dimensional or a mesh: such polylines give no edge.
constexpr int kDraftPolyline3D = 8;
constexpr int kDraftPolylineMesh = 16;
constexpr int kDraftPolylineFaceMesh = 64;
// Statuses of RegionFromTrackedEdges.
constexpr int kRegionBuildOk = 0;
constexpr int kRegionBuildCrossing = 1;
constexpr int kRegionBuildOverlap = 2;
constexpr int kRegionBuildManyEnds = 3;
constexpr int kRegionBuildNotPlanar = 4;
constexpr int kRegionBuildKernel = 5;
constexpr int kRegionBuildJoin = 6;

// ---- Edges from curves --------------------------------------------------------------------------------

// The edge or wire of the curve: from entity when given, else from the current object when the current
// entity is an object entity, else from the current entity record. closed 1 for a closed curve; shape 1
// planar (normal set), 2 straight, or for kernel-backed curves the curve's planarity.
int EdgeFromDraftCurve(KernelBody** edge, Point3* start, Point3* end, int* closed, int* shape, Vector3* normal,
                       ApiEntity* entity);
// The edge of the current drafting curve made into a region: the curve must be closed and planar (else
// 150); the region goes to *region and, with addToDrawing, into the current space. With redrawWhenReleased
// the curve's tracked edge asks for its source to be written back.
int EdgeObjectFromDraftCurve(ApiRegion** region, int addToDrawing, int redrawWhenReleased);
// The vertices of the current polyline (the record holds it) with one bulge each; shape 2 while all
// segments are straight and no three points span a plane, 1 with a bulge, else the first triple's fit. With
// dropDuplicates an equal point replaces its predecessor; two equal consecutive points left give 150.
int CollectPolylineVertices(int* count, Point3Array* points, DoubleArray* bulges, int* shape, int dropDuplicates);

// ---- Regions from tracked edges -----------------------------------------------------------------------

// The region of the tracked edges (copied and joined into one wire, checked, covered, turned to face the
// user's z axis): 0 with *region set and *status 0, or 150 with *status saying why (1 to 6). Each tracked
// edge gets flag 0x10 when the region was made.
int RegionFromTrackedEdges(const std::vector<TrackedEdge*>& edges, ApiRegion** region, int* status);
// Checks the edges of the wire pairwise: 1 two edges cross or meet away from their ends, 3 more than two
// ends meet at one place, 2 two edges lie on each other. 0 (status 0 for a clean outline), or 150.
int WireSelfCheck(KernelBody* wire, int* status);

// ---- Object entities ----------------------------------------------------------------------------------

// The object of a (pointer, entity type) pair when the type is the object entity's (26), else null.
ApiObject* AsObjectEntity(ApiObject* object, int type);
ObjectId PublicObjectId(ApiObject* object);

// ---- The tracked-edge graph ---------------------------------------------------------------------------

struct TrackedEdgeGraph {
    std::vector<TrackedEdgeNode*> nodes;
    int outlines = 0;  // the outline counter
};
// The node at the point (made when new), or null.
TrackedEdgeNode* TrackedEdgeGraphNodeAt(TrackedEdgeGraph* graph, const Point3& point);
// Lists each edge at the nodes of its two ends; an edge whose ends are one node ends the pass with 150.
// The outline counter starts again at 0.
int TrackedEdgeGraphAttach(TrackedEdgeGraph* graph, const std::vector<TrackedEdge*>& edges);
// Removes dangling chains: their edges are marked used and moved to usedEdges, their dead-end nodes
// freed.
void TrackedEdgeGraphPrune(TrackedEdgeGraph* graph, std::vector<TrackedEdge*>* edges,
                           std::vector<TrackedEdge*>* usedEdges);
// Moves every used edge from edges to usedEdges (off its nodes); nodes left without edges are freed.
void TrackedEdgeGraphRemoveUsed(TrackedEdgeGraph* graph, std::vector<TrackedEdge*>* edges,
                                std::vector<TrackedEdge*>* usedEdges);
// Walks from edge (leaving startNode) by the turn rule about reference until a node repeats: the loop's
// edges (marked used; a lead-in before the loop dropped) and the loop's nodes with more than one edge in
// a list. sameOutline 1 when every edge's partner already carries one outline number; otherwise the loop
// takes the next number. 0, or 150 when the walk finds no way on.
int TrackedEdgeGraphWalk(TrackedEdgeGraph* graph, TrackedEdge* edge, TrackedEdgeNode* startNode,
                         const Vector3* reference, std::vector<TrackedEdge*>* edges, int* sameOutline,
                         std::vector<TrackedEdgeNode*>* branchNodes);
// Every distinct edge of the nodes.
void TrackedEdgeGraphEdges(const std::vector<TrackedEdgeNode*>& nodes, std::vector<TrackedEdge*>* out);
// Frees the nodes (not the edges).
void TrackedEdgeGraphFree(TrackedEdgeGraph* graph);

}  // namespace drafter
