// The pick query: which entities a pick region finds in the current viewport.
//
// Object selection and object snap ask the same two questions: which entities may lie in a region of the
// screen (the entity index's box query, answered by the command layer), and does an entity really lie in
// it (its display-list vectors tested against the region). Regions are in virtual pixels of the current
// viewport, the units of the display lists:
//
//     PickRegion region = PickRegionBox(kPickRegionCrossing, x0, y0, x1, y1);
//     EntityIndexBoxQuery query;
//     for (ObjectId id = EntityIndexBoxQueryFirst(&query, region.box); id; id = EntityIndexBoxQueryNext(&query))
//         if (PickCandidateTest(&region, id, &path)) ...   // path: the block references above the hit
//     EntityIndexBoxQueryRelease(&query);
//
// A window region needs every vector of the entity inside it; every other region needs one vector that
// meets it. While the candidate's chunk is read, its nesting markers build a NamePath, so that a pick
// inside a block reference learns the levels above the vector that met the region.
//
// The display reads the lists and the command layer walks the entities: each installs its half
// (PickListServicesSet, EntityIndexBoxQueryHooksSet); without them nothing is found.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/object_id.h"
#include "input/pixel_geometry.h"

namespace drafter {

struct NamePath;

// ---- Regions ----------------------------------------------------------------------------------------------

constexpr int kPickRegionWindow = 1;            // every vector inside the box
constexpr int kPickRegionCrossing = 2;          // a vector meeting the box (point picks too)
constexpr int kPickRegionWindowPolygon = 3;     // every vector inside the polygon
constexpr int kPickRegionCrossingPolygon = 4;   // a vector meeting the polygon
constexpr int kPickRegionFence = 5;             // a vector crossing the fence line

// A region: its kind, its bounding box {x0, y0, x1, y1} (inclusive, ordered) and, for polygons and
// fences, their vertices (a polygon is closed from the last vertex back to the first; a fence is not).
struct PickRegion {
    int kind = kPickRegionCrossing;
    std::int32_t box[4] = {0, 0, 0, 0};
    std::vector<PixelPoint> vertices;
};

// A box region of the kind from two corners in any order.
PickRegion PickRegionBox(int kind, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);
// A polygon or fence region of the kind; its box is the vertices' bounding box.
PickRegion PickRegionPolygon(int kind, const std::vector<PixelPoint>& vertices);
// 1 when the kind needs every vector inside (window and window polygon), else 0.
int PickRegionIsWindow(int kind);

// ---- The entity index's box query ---------------------------------------------------------------------------

// A query over the entities of the current space whose extents may meet a box of virtual pixels of the
// current viewport. Candidates only: each still has to pass PickCandidateTest.
struct EntityIndexBoxQuery {
    std::int32_t box[4] = {0, 0, 0, 0};
    void* walk = nullptr;  // the query's state, freed by EntityIndexBoxQueryRelease
};
struct EntityIndexBoxQueryHooks {
    ObjectId (*first)(EntityIndexBoxQuery* query) = nullptr;
    ObjectId (*next)(EntityIndexBoxQuery* query) = nullptr;
    void (*release)(EntityIndexBoxQuery* query) = nullptr;
};
// Installs the query (null members: nothing found) → the previous hooks.
EntityIndexBoxQueryHooks EntityIndexBoxQueryHooksSet(const EntityIndexBoxQueryHooks& hooks);
// The first candidate in the box (any corner order) → its id, or null when none.
ObjectId EntityIndexBoxQueryFirst(EntityIndexBoxQuery* query, const std::int32_t box[4]);
// The next candidate → its id, or null when there are no more (the query may then be released).
ObjectId EntityIndexBoxQueryNext(EntityIndexBoxQuery* query);
void EntityIndexBoxQueryRelease(EntityIndexBoxQuery* query);

// ---- The candidate test -----------------------------------------------------------------------------------

// One display-list item as the display hands it out: a vector {x1, y1, x2, y2}, a polygon vertex {x, y, -,
// -} between a polygon start and end, or a marker (x1 0, y1 and y2 the negative marker code, x2 its
// payload); markerEntity is the entity the reader holds for the current viewport after the item.
struct PickListItem {
    std::int32_t w0, w1, w2, w3;
    ObjectId markerEntity;
};
// Item codes in w1 of a non-vector item.
constexpr std::int32_t kPickItemPolygonCentroid = -1;
constexpr std::int32_t kPickItemPolygonCount = -2;
constexpr std::int32_t kPickItemPolygonEnd = -9;

struct PickListServices {
    // Hands every drawn item of the entity's chunks in the current viewport (its sub-entities' too) to
    // each, in list order, until each answers non-zero.
    void (*entityItems)(ObjectId entity, int (*each)(const PickListItem& item, void* context),
                        void* context) = nullptr;
};
// Installs the display's reader (null member: no entity has items) → the previous one.
PickListServices PickListServicesSet(const PickListServices& services);

// 1 when the entity's vectors in the current viewport satisfy the region, else 0. path (may be null;
// initialised by the caller) receives the nesting levels at the first vector that met the region (a window
// region: at the entity's first vector), so that its last named entity is the innermost one picked.
int PickCandidateTest(const PickRegion* region, ObjectId entity, NamePath* path);

// The first vector end (or polygon vertex) of the entity in the current viewport → 1, or 0 when it has none.
int PickEntityFirstPixel(ObjectId entity, std::int32_t* x, std::int32_t* y);

// The geometric tests under it, in virtual pixels.
// 1 when the segment meets the box (an end inside, or crossing it).
int SegmentMeetsBox(const std::int32_t box[4], std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
// 1 when the point lies inside the closed polygon (even-odd; points on an edge count as inside).
int PointInPolygon(const std::vector<PixelPoint>& polygon, std::int32_t x, std::int32_t y);
// 1 when the two segments share a point.
int SegmentsMeet(std::int32_t ax, std::int32_t ay, std::int32_t bx, std::int32_t by, std::int32_t cx, std::int32_t cy,
                 std::int32_t dx, std::int32_t dy);

}  // namespace drafter
