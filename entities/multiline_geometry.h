// Multiline geometry: vertex set-up, break lists, miter angles and element lines (multiline.h for the
// entity), and the simple pieces (lines and cap arcs) that closest points, intersections, snaps and
// sub-entity picks work on. All geometry is in the multiline's plane; angles are measured there from the
// plane's x axis.
#pragma once

#include <functional>
#include <vector>

#include "entities/multiline.h"

namespace drafter {

// ---- Decomposition requests ---------------------------------------------------------------------------

// A piece handed to a decomposition request: a polyline (arc false) or a cap arc (start, middle, end).
struct MlinePiece {
    int marker = 0;
    int colour = 0;
    int linetype = 0;
    bool arc = false;
    int count = 0;
    const Point3* points = nullptr;
    Vector3 normal;
};

// The receiver of a decomposition: takes the pieces whose marker is the wanted one (0: every piece).
class MlineRequest {
public:
    explicit MlineRequest(int wantedMarker) : wantedMarker_(wantedMarker) {}
    virtual ~MlineRequest() = default;
    // → 0, or a status that ends the decomposition.
    virtual int Piece(const MlinePiece& piece) = 0;
    int WantedMarker() const { return wantedMarker_; }

private:
    int wantedMarker_;
};
// Hands a piece to the request when its marker is wanted → the request's answer, or 0.
int MlineEmitPolyline(MlineRequest* request, const MlinePiece& piece);

// Sets up a vertex: position, unit direction and the miter (the plane's x axis turned by miterAngle);
// L[0] of every element from the justification's reference offset and the bounded sine; a vertex not
// set up before gets L[1] = 0; unless the direction stays the same the distances after L[1] go, else the
// breaks are shifted by the move along the direction (last: the vertex ends an open multiline).
void MlineSetUpVertex(MultilineVertex* vertex, const MultilineStyleView& view, const Plane& plane,
                      const Point3& position, const Vector3& direction, double miterAngle, int last);
// Drops, for every element, the break distances (> 0) that reach the next vertex's corner point.
void MlineTrimBreaks(MultilineVertex* vertex, const MultilineVertex* next);

// The miter angle of vertex index of the entity's vertices (positions and directions already stored):
// start / end angles of an open multiline's ends, the corner bisector elsewhere.
double MlineMiterAngle(const EntityMultilineImpl& mline, int index);
// The miter angle for a vertex inserted into a straight segment of that direction.
double MlineMiterAngleStraight(const Vector3& direction, const Plane& plane);

// ---- Simple pieces: the lines and cap arcs of a decomposition -------------------------------------------

// A line a-b, or a cap arc: the half circle from a through middle to b about centre (radius, and the unit
// vectors u towards a and v towards middle). end: the line runs out at an open end of its element (1 the
// start, 2 the end, 0 neither), so that extending it means something.
struct MlineSimplePiece {
    int marker = 0;
    int colour = 0;
    int linetype = 0;
    bool arc = false;
    int end = 0;
    Point3 a;
    Point3 b;
    Point3 middle;
    Point3 centre;
    Vector3 u;
    Vector3 v;
    Vector3 normal;
    double radius = 0.0;
};
// The pieces of the multiline at the wanted marker (-48 and -80 count as 0): a line per polyline segment,
// an arc per cap arc, in decomposition order.
void MlineSimplePieces(EntityMultilineImpl& mline, int wantedMarker, std::vector<MlineSimplePiece>* out);
// The same pieces handed one by one to take, without a list.
void MlineEachSimplePiece(EntityMultilineImpl& mline, int wantedMarker,
                          const std::function<void(const MlineSimplePiece&)>& take);
// Appends the meeting points of two pieces. Extension reaches only lines that run out at an end, and
// only past that end (end 3: the whole line); arcs never extend. Line pairs are met through the
// projection plane when one is given.
void MlinePiecesIntersect(const MlineSimplePiece& p, bool extendP, const MlineSimplePiece& q, bool extendQ,
                          const Plane* projection, Point3Array* out);
// The point of the piece nearest to target (the whole line or circle when extend); with a direction, a
// line piece takes its point nearest to the line through target along it.
Point3 MlinePieceClosestPoint(const MlineSimplePiece& piece, const Point3& target, const Vector3* direction,
                              int extend);
// The intersections that extension adds between two piece lists: kind 1 or 3 extends the end pieces of
// own (past their open end) against every piece of others, kind 2 or 3 the end pieces of others against
// own, kind 3 also both extended together. Points already in out (within the geometric tolerance) are
// not repeated.
void MlineExtendIntersections(const std::vector<MlineSimplePiece>& own,
                              const std::vector<MlineSimplePiece>& others, int kind, const Plane* projection,
                              Point3Array* out);
// A new line or arc (with the multiline's properties, the piece's colour and linetype) for the piece;
// null when the class cannot be made.
ApiEntity* MlinePieceEntity(EntityMultilineImpl& mline, const MlineSimplePiece& piece);

// Walks the visible pieces of element e, handing each polyline to piece → the first non-zero answer.
// The pending points live in scratch when one is given (drawing reuses one array for every element).
int MlineWalkElement(const EntityMultilineImpl& mline, int e,
                     const std::function<int(const std::vector<Point3>&)>& piece,
                     std::vector<Point3>* scratch = nullptr);

}  // namespace drafter
