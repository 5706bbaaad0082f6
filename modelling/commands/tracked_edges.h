// Tracked edges and region outlines: the unit of the search that joins the kernel edges of drafting curves
// into closed outlines, the graph node at each end, the choice of the next edge at a node (the turn rule),
// and the command-level operation that turns a selection into region entities (message group 596).
//
// A TrackedEdge ties one kernel edge (a wire body it owns) to the drafting entity it came from and carries
// what the outline walk needs at both ends: the points, the unit tangents (the start one along the edge,
// the end one back into it), the second derivatives and the graph nodes. Two partner records may share one
// edge; the first released deletes it and detaches the other.
//
//   TrackedEdge* e = TrackedEdgeNew(wire, start, end, &normal, sourceId);   // owns wire
//   TrackedEdge* next = TrackedEdgeNextAtEnd(e, &normal);                  // the outline turns left most
//   TrackedEdgeDelete(e);
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/object_id.h"
#include "geometry/point_vector.h"
#include "modelling/kernel/kernel.h"

namespace drafter {

class ApiRegion;
struct SelectionSet;

// ---- Constants ----------------------------------------------------------------------------------------

// Flag bits of a tracked edge: visited by a walk, used by an outline, write the source entity back when
// released.
constexpr std::uint16_t kTrackedEdgeVisited = 0x01;
constexpr std::uint16_t kTrackedEdgeUsed = 0x02;
constexpr std::uint16_t kTrackedEdgeWriteBack = 0x10;
// The angle tolerance of the turn rule, and one full turn.
constexpr double kTrackedEdgeAngleTolerance = 1e-9;
constexpr double kTrackedEdgeFullTurn = 6.283185307179586;
// The angles of a node's candidates live in this many local slots; more are allocated.
constexpr int kTrackedEdgeLocalSlots = 11;
// Messages of the region building, group 596: (596, 4) nothing selected.
constexpr int kRegionBuildMessageGroup = 596;
constexpr int kRegionBuildMsgNothingSelected = 4;

// ---- Records ------------------------------------------------------------------------------------------

struct TrackedEdgeNode;

struct TrackedEdgeEnd {
    TrackedEdgeNode* node = nullptr;
    Point3 point;
    Vector3 tangent;  // unit; at the start along the edge, at the end back into it
    Vector3 second;   // the curve's second derivative there
};

struct TrackedEdge {
    KernelBody* edge = nullptr;  // owned (shared with a partner)
    TrackedEdgeEnd start;
    TrackedEdgeEnd end;
    TrackedEdge* partner = nullptr;
    int index = -1;  // the outline number
    std::uint16_t flags = 0;
    ObjectId source = kNullObjectId;
    Vector3 normal;
};

struct TrackedEdgeNode {
    std::vector<TrackedEdge*> ending;    // edges that end here
    std::vector<TrackedEdge*> starting;  // edges that start here
    Point3 point;
    std::uint16_t flags = 0;  // kTrackedEdgeVisited, kTrackedEdgeUsed
    int index = -1;
};

// ---- Tracked edges ------------------------------------------------------------------------------------

// Fills the record: the edge (taken over), the two points, the normal and the source; partner none, index
// -1, flags 0. The tangents and second vectors come from the wire's two end edges (KernelWireEnds), each
// evaluated at the end of its range that lies at the point.
void TrackedEdgeInit(TrackedEdge* record, KernelBody* edge, const Point3& start, const Point3& end,
                     const Vector3& normal, ObjectId source);
TrackedEdge* TrackedEdgeNew(KernelBody* edge, const Point3& start, const Point3& end, const Vector3& normal,
                            ObjectId source);
// Copies every field of from, index -1 and flags 0, and links the two as partners (they share the edge).
void TrackedEdgeCopyAsPartner(TrackedEdge* record, TrackedEdge* from);
// Deletes the edge (a partner's edge reference and partner link are cleared instead of a second delete);
// unless write-back is suppressed, a record with flag 0x10 whose drawing keeps source entities writes its
// source entity back.
void TrackedEdgeRelease(TrackedEdge* record);
void TrackedEdgeDelete(TrackedEdge* record);
// Exchanges the two ends (nodes, points, tangents and second vectors).
void TrackedEdgeReverse(TrackedEdge* record);
// 1 when the two end points coincide.
int EndsCoincide(const TrackedEdge* record);
// The next edge at the end node by the turn rule (normal null: the z axis), or null.
TrackedEdge* TrackedEdgeNextAtEnd(TrackedEdge* record, const Vector3* normal);
// The suppress-write-back flag of released records.
void TrackedEdgeWriteBackSuppress(int on);
int TrackedEdgeWriteBackSuppressed();

// ---- Nodes --------------------------------------------------------------------------------------------

void TrackedEdgeNodeInit(TrackedEdgeNode* node, const Point3& point);
// 1 when the two lists together hold exactly one edge, or each holds one and it is the same edge.
int TrackedEdgeNodeIsDeadEnd(const TrackedEdgeNode* node);

// ---- Regions from a selection -------------------------------------------------------------------------

// The module's region builder: region entities from the entities into the collection. Closed planar
// curves become a region each; open ones are joined end to end into outlines (attach, prune, walk) and
// each outline becomes a region. With addFlags bit 0 each tracked edge asks for its source to be written
// back. Regions whose outline fails print the cause. The number of regions made.
int RegionBuilderRun(const std::vector<ObjectId>& entities, int value, int addFlags, int reportFlags,
                     std::vector<ApiRegion*>* collection);
// Regions from the set (or, without one, from objects the user selects), appended to the current space;
// with a set, the set then holds the new regions. The number of regions made (0 also when nothing was
// selected, after (596, 4)).
int RegionsFromSelection(SelectionSet* set);
// The same builder with write-back suppressed, into the caller's collection (nothing appended).
int RegionsFromSelectionQuiet(const std::vector<ObjectId>& entities, int value, std::vector<ApiRegion*>* collection);

}  // namespace drafter
