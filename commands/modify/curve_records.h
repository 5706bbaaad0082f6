// Curve records of the current entity and their intersections: the break, trim and extend commands see an
// entity, or one segment of a polyline, as a plain line, circle or arc.
//
//     CurveRecord* r = CurveRecordFromEntity();          // the current entity, null when it has no curve
//     Point3 hits[2];
//     const int n = CurveRecordsIntersect(*r, *boundary, 0, 0, ucsNormal, hits);
//     MemFree(r);
//
// Records come from the pool and are freed with MemFree. A polyline vertex's record runs from the previous
// vertex (the one the segment walk keeps in the record's first point) to this vertex. The piece copy of a
// polyline (PolylineFindSegment2D, PolylineFindSegment) lives with BREAK (break_command.h); it compares
// points with the squared match tolerance of CurveMatchTolerance, which the calling command sets.
#pragma once

#include <cstdint>

#include "editing/curve_record.h"
#include "foundation/object_id.h"
#include "geometry/point_vector.h"

namespace drafter {

// ---- Messages ---------------------------------------------------------------------------------------------

inline constexpr int kCurveRecordsGroup = 323;
inline constexpr int kPieceStartNotFound = 18;  // the start point lies on no segment
inline constexpr int kPieceEndNotFound = 19;    // the end point lies on no segment: the piece runs to the end

// ---- Constants --------------------------------------------------------------------------------------------

// The two values of a record's limit field: boundaries taken as they are, or extended to their implied
// crossings (the edge mode of the boundary commands).
inline constexpr double kCurveLimitBounded = 0.0;
inline constexpr double kCurveLimitExtended = 1.0;
// A bulge below this is a straight segment.
inline constexpr double kCurveBulgeZero = 1e-10;
// Angles within this of an arc's range count as on it; lengths within this relative margin of a segment's
// ends count as within its span.
inline constexpr double kCurveAngleSlack = 1e-9;
inline constexpr double kCurveSpanMargin = 1e-9;
// Vertex flags of 3-D polylines, meshes and polyface meshes.
inline constexpr std::int16_t kCurveVertex3D = 0x20 | 0x40 | 0x80;

// ---- Module state -----------------------------------------------------------------------------------------

// The squared match tolerance of the piece copy and of the trim's end tests: two points match when their
// squared (plan) distance is below it. Set by the calling command.
double& CurveMatchTolerance();
// The edge mode: 0 boundaries as they are, 1 extended (an unfiled setting of the boundary commands).
std::int16_t& CurveEdgeMode();
// The reference point of PointNearerToReference (user plane), set by the command that compares.
Point3& CurveReferencePoint();

// ---- Records of the current entity ------------------------------------------------------------------------

// A new record of the current entity: lines (1, 21), texts (7) and viewports (24) from their first two
// points (none when they coincide); circles (the entity record's end angle becomes a full turn too); arcs;
// a vertex: the segment from the previous vertex to this one (a line in world for 3-D kinds and straight
// plan segments, an arc in the polyline's coordinate system for a bulge); dimensions of kinds 0, 1 and 6:
// their measured line; object entities: kind 26 with the id. Null otherwise.
CurveRecord* CurveRecordFromEntity();
// The plan record: lines, arcs, plan vertices and dimensions (in the current user plane), object entities;
// circles and 3-D vertices give none.
PlaneCurveRecord* PlaneCurveRecordFromEntity();
// A plan record's length: a line's plan distance, an arc's radius times its sweep.
double PlaneCurveRecordLength(const PlaneCurveRecord& record);
// 1 for lines; for circles and arcs 1 when the record's normal gives the same coordinate system as normal
// or its opposite; 0 for other kinds.
int CurveRecordPlaneMatches(const CurveRecord& record, const Vector3& normal);

// ---- Intersections ----------------------------------------------------------------------------------------

// The crossings of two plan records (z 0) → 0, 1 or 2. The first is always bounded; the second only with
// extend 0. Two hits come in the order the crossing gives them.
int PlaneCurvesIntersect(const PlaneCurveRecord& first, const PlaneCurveRecord& second, int extend,
                         Point3 out[2]);
// The crossings of two records in the plane of the first (a circle's or arc's normal; fallbackNormal for a
// line) → 0, 1 or 2 world points. boundaryMode intersects through BoundaryCurvesIntersect instead. A hit
// on a first line gets that line's height at the hit.
int CurveRecordsIntersect(const CurveRecord& first, const CurveRecord& second, int extend, int boundaryMode,
                          const Vector3& fallbackNormal, Point3 out[2]);
// The record of a 3-D curve record in the coordinate system of normal (lines by their end points; arcs and
// circles through their world points, turned round when their normal points the other way).
PlaneCurveRecord PlaneRecordInFrame(const CurveRecord& record, const Vector3& normal);
// 1 when the plan point lies on the record (within the match tolerance).
int PlaneCurveRecordContains(const PlaneCurveRecord& record, double x, double y);

// ---- Pick filters and small services ----------------------------------------------------------------------

// Selection filters (which, nested entity, outer entity) as PickPathOpen takes them: lines, circles, texts,
// arcs, line variants, viewports, polylines other than meshes and polyface meshes, and curve object
// entities other than leaders and multilines; the second takes what PickPathOpen takes and dimensions.
int BreakablePickFilter(int which, ObjectId entity, ObjectId outer);
int PickFilterWithDimensions(int which, ObjectId entity, ObjectId outer);
// 1 when p (user plane) is not farther than q from the reference point as seen in the current viewport.
int PointNearerToReference(const Point3& p, const Point3& q);
// Loads the entity and writes it back with release (the trim's removal of a source polyline follows).
void EntityLoadAndWriteBack(ObjectId id);
// The current entity's old image erased, the entity committed and drawn again (all vertices read meanwhile)
// → what the drawing answers.
int CurrentEntityRedraw();

}  // namespace drafter
