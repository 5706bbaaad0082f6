// Boundary edge lists: the candidate boundary objects reduced to planar pieces (lines, arcs, circles) with
// their boxes, in user-plane coordinates, for the boundary tracer and the hatch commands (message group
// 496). Also the view extents that bound an automatic boundary set and the list of polylines the hatch
// commands made.
//
//     BoundaryEdgeList* edges = nullptr;
//     if (BoundaryEdgesFromView(nullptr, &edges) == 0)          // everything visible
//         for (BoundaryEdge* e = BoundaryEdgeListFirst(&edges); e; e = BoundaryEdgeListNext(&edges)) ...
//     BoundaryEdgeListFree(&edges);
//
// Lists and edges are pool blocks (MemAlloc). Everything runs on the main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/object_id.h"
#include "geometry/point_vector.h"

namespace drafter {

struct EntityChain;
struct SelectionSet;

// Piece kinds.
constexpr std::int32_t kEdgeLine = 0;
constexpr std::int32_t kEdgeArc = 1;
constexpr std::int32_t kEdgeCircle = 2;
// Origins.
constexpr std::int32_t kEdgeFromObject = 0;
constexpr std::int32_t kEdgeFromPolyline = 1;
// Flags.
constexpr std::uint8_t kEdgeTextBox = 0x2;
constexpr std::uint8_t kEdgeReuseSource = 0x20;
constexpr std::uint8_t kEdgeNoAssociation = 0x40;

struct BoundaryEdge {
    std::int32_t kind;
    std::int32_t origin;
    std::uint8_t flags;
    BoundaryEdge* next;
    ObjectId polyline;  // the polyline header of a polyline piece
    ObjectId source;    // the object the piece was read from
    ObjectId further;
    Point3 start;
    Point3 end;
    double box[4];  // minimum x, minimum y, maximum x, maximum y
    double length;  // lines
    Vector3 direction;
    Point3 centre;  // arcs and circles
    double radius;
    double bulge;  // arcs (a circle's is 0)
    Vector3 startTangent;
    Vector3 endTangent;
};

struct BoundaryEdgeList {
    BoundaryEdge* first;
    BoundaryEdge* current;
    double minX, minY, zeroA;
    double maxX, maxY, zeroB;
    BoundaryEdge* last;  // appends go after it
    std::int32_t count;
    std::uint32_t stamp;  // new for every allocation and append (the tracer keeps its grid while it holds)
};
// A new stamp (never 0).
std::uint32_t BoundaryEdgeStampNext();

// The module's constants.
constexpr double kEdgeLargest = 1.0e300;
constexpr double kEdgeSmallest = -1.0e300;
constexpr double kEdgeMinLength = 1.0e-10;
constexpr double kEdgeMarginFactor = 2.0;  // box margin in pixels
constexpr double kEdgeTangentLength = 1.0;
// Visible objects above this ask before the edges are built.
constexpr int kEdgeViewObjectsMax = 1000;
// The converter's answer when the user broke off.
constexpr int kEdgeUserBreak = 117;

// Build flags.
constexpr int kEdgeBuildStatus = 0x1;         // (496, 4) on the status line
constexpr int kEdgeBuildHighlight = 0x2;      // convert the redraw set too
constexpr int kEdgeBuildDropRestored = 0x20;  // object entities of the restore set leave both sets

// ---- Lists ------------------------------------------------------------------------------------------------

// A new empty list into *holder → 0, -1 when memory is short.
int BoundaryEdgeListAlloc(BoundaryEdgeList** holder);
// Frees every edge and the list; *holder cleared.
void BoundaryEdgeListFree(BoundaryEdgeList** holder);
// The current edge moved to the first / next edge → it, null at the end (or without a list).
BoundaryEdge* BoundaryEdgeListFirst(BoundaryEdgeList** holder);
BoundaryEdge* BoundaryEdgeListNext(BoundaryEdgeList** holder);
// Appends a copy of piece (its derived fields completed) to the list, growing the list's box → the edge,
// null for a degenerate piece or when memory is short.
BoundaryEdge* BoundaryEdgeAppend(BoundaryEdgeList* list, const BoundaryEdge& piece);
// The number of edges.
int BoundaryEdgeCount(const BoundaryEdgeList* list);

// ---- Edges ------------------------------------------------------------------------------------------------

// Completes the derived fields (box, length and direction, or centre, radius and tangents) → 1, 0 for a
// degenerate piece (a line not longer than kEdgeMinLength, a circle of radius 0).
int BoundaryEdgeGeometry(BoundaryEdge* edge);
int BoundaryEdgeGeometryUpdate(BoundaryEdge* edge);
// The unit tangent at an arc end, turned by the bulge's sign, scaled to kEdgeTangentLength.
void EdgeEndTangent(const Point3& point, const Point3& centre, double bulge, Vector3* out);

// ---- Building -----------------------------------------------------------------------------------------

// The list that converted pieces go to (BoundaryEdgesBuild makes its holder current).
BoundaryEdgeList** BoundaryEdgeListCurrent();
void BoundaryEdgeListMakeCurrent(BoundaryEdgeList** holder);
// Adds a piece to the current list with the converter's state words → the edge, or null.
BoundaryEdge* BoundaryEdgeAddCurrent(const BoundaryEdge& piece, std::uint8_t flags);
// Converts the current entity (EntityRecord) into pieces on the current list → 0, or an error code.
int BoundaryEntityConvert(ObjectId entity);
// Fills the edge list of *holder (allocated when null) from the objects of set → 0 when it holds an edge
// afterwards, -1 otherwise, or the converter's error code. A null set shows (496, 3), frees the list and
// answers -1.
int BoundaryEdgesBuild(SelectionSet* set, BoundaryEdgeList** holder, int flags, int value);
// Asks for the objects of the boundary set and builds the edges with flags 1 → the build's answer, -1 when
// nothing was selected.
int BoundarySetFromSelection(BoundaryEdgeList** holder);
// From set, or with a null set from every object wholly inside the current view: (496, 9), none (496, 10)
// and -1; above 1000 objects the count (163, 7) and the question (25, 27) (default no: -1).
int BoundaryEdgesFromView(SelectionSet* set, BoundaryEdgeList** holder);
// The objects of the current space that can be boundaries: on layers that are on and not frozen (vertices,
// attributes and sequence ends are their owners').
void BoundarySpaceObjects(std::vector<ObjectId>* out);
// The objects the last view selection found (owned here; emptied by the next one).
SelectionSet* BoundaryViewSelection();

// The four edges of the current text entity's box at its insertion point and rotation, on the current list
// (flag kEdgeTextBox) → the edges added.
int TextBoxEdges();
// The text box edges of the entity as a new chain at the head of list → its first record, or null.
struct ChainRecord;
ChainRecord* ChainFromEntity(EntityChain** list, ObjectId entity);

// A chain record whose command data is a copy of the piece, in one pool block (ChainRecordFree frees
// both): kind 0 line or 1 arc (a circle becomes an arc record of a full turn), the piece's points, centre,
// radius and signed sweep → the record, null when memory is short.
ChainRecord* BoundaryChainRecordNew(const BoundaryEdge& piece);
// The piece a record of the boundary module carries (null for another record).
const BoundaryEdge* BoundaryRecordEdge(const ChainRecord* record);

// ---- View extents -----------------------------------------------------------------------------------------

struct BoundaryView {
    Point3 low, high;  // the corners of the view on the construction plane (user coordinates)
    double height;
    double pixelSize;
    double diagonal;
};
// Computes the view extents from the current viewport → 0 (without a viewport a view with no bounds).
int BoundaryViewExtents();
double BoundaryViewDiagonal();
const BoundaryView& BoundaryViewGet();

// ---- Made polylines ---------------------------------------------------------------------------------------

void MadePolylineAdd(ObjectId made, ObjectId source);
// The source of a made entity, or null.
ObjectId MadePolylineSource(ObjectId entity);
// Clears the live flag of the nodes of that source → 1 when any.
int MadePolylineClear(ObjectId source);
void MadePolylineFlagsSet(int value);
// Releases every live made entity and empties the list → the count.
int BoundaryPolylinesRelease();

// Redraws every member of the set.
void SelSetRedrawFlush(SelectionSet* set);

// Messages.
constexpr int kEdgeGroup = 496;
constexpr int kEdgeNoMemory = 1;
constexpr int kEdgeNoSet = 3;
constexpr int kEdgeReadingSet = 4;
constexpr int kEdgeSelectingView = 9;
constexpr int kEdgeNothingVisible = 10;

// Frees what the module holds (the view selection, the made-polyline list, the current holder).
void BoundaryEdgesReset();

}  // namespace drafter
