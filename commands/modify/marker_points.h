// Marker points: the characteristic points of selected entities (ends, middles, corners, centres,
// quadrants, insertion and text points, dimension points), each with a bit id by kind, kept in the
// program-wide marker table with their state (hot or not) and their owners.
//
//     MarkerPointsInSpace(entity);            // the entity's markers listed into the table
//     MarkerPoint* m = MarkerTableAt(0);
//     MarkerMakeHot(m);  ...  MarkersUnhotAll();
//
// Several owners can share one point (two lines meeting at an end). Each marker is also recorded in the
// marker index of screen pixels (marker_index.h) when there is a current viewport to place it in.
#pragma once

#include <cstdint>

#include "foundation/object_id.h"
#include "geometry/point_vector.h"

namespace drafter {

struct SelectionSet;
struct Viewport;
struct ViewportSetNode;

// ---- Bit ids (by the kind of point)
// --------------------------------------------------------------------------

constexpr std::uint32_t kMarkerBitCentre = 1;
constexpr std::uint32_t kMarkerBitStart = 2;  // also vertices and the first corner
constexpr std::uint32_t kMarkerBitEnd = 4;    // also a bulged segment's end
constexpr std::uint32_t kMarkerBitCorner3 = 8;
constexpr std::uint32_t kMarkerBitCorner4 = 16;
constexpr std::uint32_t kMarkerBitInsertion = 32;
constexpr std::uint32_t kMarkerBitAlignment = 64;
constexpr std::uint32_t kMarkerBitMiddle = 128;
constexpr std::uint32_t kMarkerBitPoint = 256;
constexpr std::uint32_t kMarkerBitDimFirst = 0x100;
constexpr std::uint32_t kMarkerBitDimSecond = 0x200;
constexpr std::uint32_t kMarkerBitDimThird = 0x400;
constexpr std::uint32_t kMarkerBitDimLine = 2048;
constexpr std::uint32_t kMarkerBitDimText = 4096;
constexpr std::uint32_t kMarkerBitDimArc = 0x2000;
constexpr std::uint32_t kMarkerBitQuadrantX = 0x4000;
constexpr std::uint32_t kMarkerBitQuadrantY = 0x8000;
constexpr std::uint32_t kMarkerBitQuadrantMinusX = 0x10000;
constexpr std::uint32_t kMarkerBitQuadrantMinusY = 0x20000;
// Viewport frame corners.
constexpr std::uint32_t kMarkerBitFrameLowLeft = 2;
constexpr std::uint32_t kMarkerBitFrameLowRight = 4;
constexpr std::uint32_t kMarkerBitFrameHighRight = 8;
constexpr std::uint32_t kMarkerBitFrameHighLeft = 16;
// Object entities: index + this; inside a nested block every point has id 1.
constexpr std::uint32_t kMarkerBitObjectBase = 2;
constexpr std::uint32_t kMarkerBitNested = 1;

// Marker states.
constexpr std::int32_t kMarkerHot = 1;
constexpr std::int32_t kMarkerCold = 2;

// The midpoint factor and the half turn of arc middles.
constexpr double kMarkerMidpointFactor = 0.5;
constexpr double kMarkerHalfTurn = 3.14159265358979323846;

// Owner kinds.
constexpr std::int32_t kMarkerOwnerEntity = 1;

// ---- Records
// -----------------------------------------------------------------------------------------------

struct MarkerOwner {
    MarkerOwner* next;
    ViewportSetNode* viewports;  // the viewports the marker shows in (a viewport-set token's node)
    std::int32_t kind;           // kMarkerOwnerEntity
    ObjectId entity;             // the top-level entity
    ObjectId part;               // the sub-entity the point belongs to (a vertex, an attribute, or entity)
    std::uint32_t bit;
};

struct MarkerPoint {
    Point3 point;  // world
    std::int32_t state;
    MarkerOwner* owners;
};

// ---- Listing
// -----------------------------------------------------------------------------------------------

// Lists the marker points of the entity in the record (and its sub-entities to its sequence end) into the
// table → 1, or 0 when the user broke off.
int EntityMarkerPoints(ObjectId entity);
// Loads the entity; erased entities and entities of the other space give 1 without markers; otherwise
// EntityMarkerPoints. The current object is released. (The display's EntityMarkerPointsInSpace reaches
// it through the marker index's services.)
int MarkerPointsInSpace(ObjectId entity);
// Group selection: when on, the members of the entity's groups are listed with it.
void MarkerGroupSelectionSet(int on);

// ---- The table
// ---------------------------------------------------------------------------------------------

int MarkerTableCount();
MarkerPoint* MarkerTableAt(int index);
// The marker at the point (exact coordinates), or null.
MarkerPoint* MarkerTableFind(const Point3& point);
// Frees every marker and owner (and the index's records).
void MarkerTableClear();
// Adds a point with its owner and bit (a coincident point takes another owner) → the marker.
MarkerPoint* MarkerPointAdd(const Point3& world, ObjectId entity, ObjectId part, std::uint32_t bit,
                            ViewportSetNode* viewports);

// ---- Queries and state changes -------------------------------------------------------------------------

void MarkerToggle(MarkerPoint* marker);
void MarkersUnhotAll();
void MarkerMakeHot(MarkerPoint* marker);
void MarkersUnhotOwnedBy(SelectionSet* set);
void MarkersUnhotOfEntity(ObjectId entity);
int MarkersOwnersAddToSet(SelectionSet* set, int highlight);
int MarkerOwnersAddToSet(SelectionSet* set, MarkerPoint* marker, int highlight);
int MarkersAnyHotInSet(SelectionSet* set);
int MarkerIsHot(const MarkerPoint* marker);
int MarkerOwnedByAny(const MarkerPoint* marker, SelectionSet* set);
int MarkerCountOf(ObjectId part, int n, std::uint32_t* outBit);
std::uint32_t MarkerBitsOf(ObjectId part);
int MarkerPointOf(Point3* out, ObjectId part, std::uint32_t bit);
int MarkerHotAt(const Point3& point);
void MarkersRedrawAll(int mode);
void MarkersRedraw(int mode);
void MarkerViewportsDrop(Viewport* viewport);

}  // namespace drafter
