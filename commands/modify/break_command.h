// BREAK: removes the part of one entity between two break points. Lines, circles (which become arcs),
// arcs, four-corner traces (type 9), two- and three-dimensional polylines and curve object entities are
// broken; block references, meshes, leaders and multilines are refused.
//
// The entity is picked; a point pick makes the pick point the first break point (the keyword at the
// second prompt asks the first point again), a pick by window asks for it. Planar entities are broken in
// their own coordinate system (the frame of their normal), so that points typed in any UCS fall onto
// their plane at their elevation.
//
// Polylines are cut along their length: the foot points of both break points on the nearest segments
// give two positions; the polyline is replaced by the pieces outside them (a closed polyline by the one
// piece that runs through its closing segment). A piece keeps the header's properties; a cut arc keeps
// the bulge of the angle it keeps, a cut segment's widths are interpolated.
//
//     BreakCommand();   // a command entry of the dispatcher
#pragma once

#include <cstdint>
#include <vector>

#include "commands/modify/curve_records.h"
#include "foundation/object_id.h"
#include "geometry/point_vector.h"

namespace drafter {

struct PickRecord;

// ---- Module constants
// ---------------------------------------------------------------------------------------

constexpr int kBreakGroup = 54;
constexpr int kPolylineBreakGroup = 55;

// Request flags: the first point; the second point with its keyword.
constexpr std::uint32_t kBreakFlagsFirst = 0x4000;
constexpr std::uint32_t kBreakFlagsSecond = 0x4008;

// The tolerance factors: the break tolerance is (pixel size x factor) squared.
constexpr double kBreakToleranceFactor = 2.0;
constexpr double kPolylineBreakToleranceFactor = 2.0;
// Two circle break angles closer than this coincide (radians).
constexpr double kBreakAngleTolerance = 1e-9;

// Polyline record flags read here.
constexpr std::int16_t kBreakPolylineClosed = 0x1;
constexpr std::int16_t kBreakPolyline3D = 0x8;
constexpr std::int16_t kBreakPolylineUnsuitable = 0x58;  // 3-D, polygon mesh, polyface
constexpr std::int16_t kBreakPolylineFitFlags = 0x6;     // curve and spline fit
constexpr std::int16_t kBreakVertexFrame = 0x10;         // a spline's frame vertex (not on the curve)

// ---- Module state
// -------------------------------------------------------------------------------------------

// The squared break tolerance of the running break (read by the polyline routines).
double& BreakTolerance();
// The squared tolerance: (the current viewport's pixel size x factor) squared.
double BreakToleranceFor(double factor);

// ---- Polyline pieces
// ----------------------------------------------------------------------------------------

// One vertex of a polyline as the piece routines keep it: the point (plane coordinates of a 2-D polyline,
// world of a 3-D one), the widths and bulge of the segment that leaves it.
struct PolylinePieceVertex {
    Point3 point;
    double startWidth = 0.0;
    double endWidth = 0.0;
    double bulge = 0.0;
};

// The reader stands on a loaded polyline header: appends its vertices (spline frame vertices, which are not
// on the curve, left out) to out, reading up to the first record that is no vertex.
void PolylineVerticesRead(std::vector<PolylinePieceVertex>* out);

// The segment record of one polyline segment: from a to b, straight or (bulge non-zero, 2-D) an arc,
// with its length.
struct PolylineSegmentRecord {
    Point3 a, b;
    double bulge = 0.0;
    double length = 0.0;
    // The arc's centre, radius, start angle and signed sweep (counter-clockwise positive).
    Point3 centre;
    double radius = 0.0, startAngle = 0.0, sweep = 0.0;
};
PolylineSegmentRecord PolylineSegmentRecordOf(const Point3& a, const Point3& b, double bulge, bool threeD);
// The point of the segment at a distance along it.
Point3 PolylineSegmentPointAt(const PolylineSegmentRecord& s, double along);

// The projections used by the break: a point's foot on a segment (its distance along the segment and the
// squared distance from the point, in x-y for a 2-D polyline) and a point onto a plane of a normal at an
// elevation (plane coordinates of that normal's frame).
void BreakProjectOnSegment(const PolylineSegmentRecord& s, const Point3& p, bool threeD, Point3* foot,
                           double* along, double* distance2);
Point3 BreakProjectToPlane(const Point3& world, const double normal[3], double elevation);
Point3 BreakPlaneToWorld(const Point3& plane, const double normal[3]);

// The foot of p on the polyline: its position along the polyline (length from the start) and the foot
// point. Closed polylines include their closing segment.
void PolylineFootPoint(const std::vector<PolylinePieceVertex>& v, bool closed, bool threeD, const Point3& p,
                       double* position, Point3* foot);
// The total length (closing segment of a closed polyline included).
double PolylinePieceLength(const std::vector<PolylinePieceVertex>& v, bool closed, bool threeD);
// The vertices of the piece from position `from` to position `to` (from < to; on a closed polyline `to`
// may pass its length once, running on through the start). Cut segments keep their share of the arc
// (bulge tan(kept angle / 4)) and interpolated widths; the last vertex has no segment.
std::vector<PolylinePieceVertex> PolylinePiece(const std::vector<PolylinePieceVertex>& v, bool closed,
                                               bool threeD, double from, double to);

// The piece copy: a new polyline with the header's properties (closed and fit flags cleared) holding the
// part of the polyline whose header is `polyline` between two points (plane coordinates of a 2-D polyline,
// world of a 3-D one) → its header id, or null. With startFlag set the piece starts at the start point (a
// point on a segment end starts there unchanged; inside a segment the vertex moves there, a bulge keeps
// the remaining arc, a taper its width there), else at the first vertex; the start point on no segment
// prints (323, 18) and answers null. With endFlag set it ends at the end point (the cut segment's bulge
// and end width cut the same way), else at the last vertex; an end point on no segment prints (323, 19)
// and the piece runs to the end. A closed polyline's piece runs on through its closing segment. Points
// match within CurveMatchTolerance. The piece is appended, not drawn.
ObjectId PolylineFindSegment2D(ObjectId polyline, int startFlag, double startX, double startY, int endFlag,
                               double endX, double endY);
ObjectId PolylineFindSegment(ObjectId polyline, int startFlag, const Point3& start, int endFlag,
                             const Point3& end);
// The piece walk on a vertex list (the steps of the piece copy without the drawing) → 1 with the piece's
// vertices, 0 when the start point lies on no segment; *endFound tells whether the end point was met.
int PolylinePieceWalk(const std::vector<PolylinePieceVertex>& v, bool closed, bool threeD, int startFlag,
                      const Point3& start, int endFlag, const Point3& end, std::vector<PolylinePieceVertex>* out,
                      int* endFound);
// Appends a new polyline like the one whose header is `source` (closed and fit flags cleared unless
// keepClosed keeps the closed flag) with the vertices → its header id, or null when fewer than two.
ObjectId PolylinePieceAppend(ObjectId source, const std::vector<PolylinePieceVertex>& vertices, int keepClosed);
// Takes a broken polyline out of the drawing and off the screen.
void PolylineRemove(ObjectId polyline);
// Loads the entity (with undoFlag recording it for undo, code 128) and draws it with its sub-entities up
// to its sequence end.
void DrawEntityWithSubentities(ObjectId entity, int undoFlag);
// The picked polyline of a rebuild loaded and written back, which takes it out of the drawing now that its
// piece stands in its place (EntityLoadAndWriteBack, curve_records.h).
inline void EntityWriteBackById(ObjectId entity) {
    EntityLoadAndWriteBack(entity);
}

// ---- The command
// --------------------------------------------------------------------------------------------

// The polyline cutters: the break points (plane coordinates for 2-D, world for 3-D). They refuse with
// (55, 1) when both foot points lie at the ends and mark the input cancelled.
void PolylineBreak2D(const PickRecord* pick, double x1, double y1, double x2, double y2);
void PolylineBreak3D(const PickRecord* pick, const Point3& first, const Point3& second);

int BreakCommand();

}  // namespace drafter
