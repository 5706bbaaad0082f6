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

// The piece builders: a new 2-D (3-D) polyline with the header's properties from the start (fromStart)
// or the point `from`, to the point `to` or the end (toEnd), appended and drawn → its header id, or the
// null id when the piece would be empty. The polyline is the one whose header is `polyline`.
ObjectId PolylineFindSegment2D(ObjectId polyline, int fromStart, const Point3& from, int toEnd,
                               const Point3& to);
ObjectId PolylineFindSegment(ObjectId polyline, int fromStart, const Point3& from, int toEnd,
                             const Point3& to);
// Takes a broken polyline out of the drawing and off the screen.
void PolylineRemove(ObjectId polyline);
// Draws an entity with its sub-entities (a polyline with its vertices); the undo mark is kept for callers.
void DrawEntityWithSubentities(ObjectId entity, int undoMark);

// ---- The command
// --------------------------------------------------------------------------------------------

// The polyline cutters: the break points (plane coordinates for 2-D, world for 3-D). They refuse with
// (55, 1) when both foot points lie at the ends and mark the input cancelled.
void PolylineBreak2D(const PickRecord* pick, double x1, double y1, double x2, double y2);
void PolylineBreak3D(const PickRecord* pick, const Point3& first, const Point3& second);

int BreakCommand();

}  // namespace drafter
