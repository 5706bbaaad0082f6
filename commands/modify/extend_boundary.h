// The geometric core of extending an entity's end to the nearest boundary hit: the kind check, the end
// choice of lines, dimensions and arcs against a sorted hit list, the width taper of a lengthened polyline
// segment, and the two curve-record predicates (a point on a record, the meeting points of two records).
//
//     if (int item = ExtendKindRefusal(kind, flags, dimKind)) Message(kExtendMessageGroup, item);
//     if (!ExtendLineEnd(fixed, &moving, hits)) Message(kExtendMessageGroup, kExtendNoHit);
#pragma once

#include <cmath>
#include <cstdint>

#include "commands/modify/offset_command.h"
#include "editing/curve_record.h"
#include "foundation/object_id.h"
#include "geometry/point_vector.h"

namespace drafter {

inline constexpr int kExtendMessageGroup = 173;
inline constexpr int kExtendNoHit = 1;
inline constexpr int kExtendCannotExtend = 2;
inline constexpr int kExtendClosedPolyline = 3;
// The common message of a boundary step that found nothing: (0, 5).
inline constexpr int kExtendNothingGroup = 0;
inline constexpr int kExtendNothingItem = 5;

// Entity kinds extended.
inline constexpr int kExtendKindLine = 1;
inline constexpr int kExtendKindLineVariant = 21;
inline constexpr int kExtendKindArc = 8;
inline constexpr int kExtendKindPolyline = 19;
inline constexpr int kExtendKindDimension = 23;

// Polyline flags read by the check and the walk.
inline constexpr int kExtendPolyClosed = 0x01;
inline constexpr int kExtendPolySplineFit = 0x04;
inline constexpr int kExtendPoly3D = 0x08;
inline constexpr int kExtendPolyMesh = 0x10;
inline constexpr int kExtendPolyFaceMesh = 0x40;

// Squared distance within which a hit coincides with the moving end (never chosen).
inline constexpr double kExtendCoincidence = 1e-20;
// The floor of a re-interpolated width.
inline constexpr double kExtendWidthFloor = 0.0;
// The relative tolerance of CurveRecordContainsPoint.
inline constexpr double kExtendRelTolerance = 1e-9;

// One boundary hit of the list sorted ascending by key.
struct BoundaryHit {
    BoundaryHit* next;
    Point3 point;
    double key;
    ObjectId id;
};

// 0 when the entity can be extended, else the message item: kExtendCannotExtend for another kind, a mesh
// or polyface mesh (0x10 or 0x40 without 0x08), a dimension whose kind & 0xFF0F read as signed 16 bits is
// above 1 and not 6; kExtendClosedPolyline for a closed polyline. polylineFlags and dimensionKind are
// read only for their kinds.
int ExtendKindRefusal(int kind, int polylineFlags, int dimensionKind);

// 1 when point lies on the far side of the moving end along fixed -> moving (in 3-D, or on x and y).
int PointBeyondEnd(const Point3& fixed, const Point3& moving, const Point3& point);
int PointBeyondEnd2D(const Point3& fixed, const Point3& moving, const Point3& point);

// Lines and dimensions: the first hit in list order beyond the moving end and not coinciding with it
// replaces *moving → 1; none → 0 (the caller prints kExtendNoHit). planar takes the 2-D ray test and
// distance and replaces only x and y (2-D polylines).
int ExtendLineEnd(const Point3& fixed, Point3* moving, const BoundaryHit* hits, int planar = 0);

// Arcs: centre, radius and angles in the arc's own coordinate system of normal; hits in world. The moving
// end (the start when startMoves) goes to the hit of smallest measure (end - theta for the start, theta -
// start for the end, a full turn added when negative; the earlier hit on ties), skipping hits at the moving
// end → 1; none → 0 (arcs stay silent).
int ExtendArcEnd(const Point3& centre, const Vector3& normal, double radius, double* startAngle,
                 double* endAngle, int startMoves, const BoundaryHit* hits);

// The width at the moved end along the new length: fixed + (newLength / oldLength) (moved - fixed),
// floored at kExtendWidthFloor. A zero old length keeps the moved width.
double ExtendTaperWidth(double fixedWidth, double movedWidth, double oldLength, double newLength);
// The length of an arc segment of chord and bulge: chord x atan(|b|) x (|b| + 1 / |b|); the chord when b
// is 0.
double ExtendArcSegmentLength(double chord, double bulge);

// A point of the coordinate system of normal (arbitrary-axis frame) in world.
Point3 ExtendLocalToWorld(const Vector3& normal, const Point3& local);

// A world point in the coordinate system of normal.
Point3 ExtendWorldToLocal(const Vector3& normal, const Point3& world);

// ---- State shared with the boundary step ----------------------------------------------------------------

// The picked entity, the pick point (in the UCS plane, for PickNearerEnd) and the sorted hit list with its
// count. BoundaryHitsBuild fills the list; BoundaryHitsClear empties it.
struct ExtendSharedState {
    ObjectId pickedEntity = kNullObjectId;
    Point3 pickPoint;
    BoundaryHit* hits = nullptr;
    std::int16_t hitCount = 0;
    // The boundary step: fills the hit list for the entity's own record (its end segment for a polyline;
    // world coordinates), keyed by distance from the moving end (world). Installed by the command.
    void (*collectHits)(const CurveRecord& own, const Point3& movingWorld) = nullptr;
};
ExtendSharedState& ExtendShared();
// Inserts a hit into the list sorted ascending by key (equal keys keep their order of arrival); a hit
// within the coincidence tolerance of a neighbour is dropped. The count goes up by one per insertion.
void BoundaryHitsBuild(const Point3& point, ObjectId entity, double key);
void BoundaryHitsClear();
// 1 when first (a UCS-plane point) is at least as near the shared pick point as second on the screen
// (x and y of the plane).
int PickNearerEnd(const Point3& first, const Point3& second);

// ---- Polyline segments ----------------------------------------------------------------------------------

// The curve record of a polyline segment from a to b (plane coordinates of normal for a 2-D polyline, z
// the elevation): a line, or an arc for a non-zero bulge (centre in point A, radius and counter-clockwise
// start and end angles in point B). A 3-D segment is always a line.
CurveRecord SegmentCurveRecord(const Point3& a, const Point3& b, double bulge, const Vector3& normal,
                               int threeD);
// The length of a record: a line's length, an arc's radius times its sweep, a circle's circumference.
double CurveRecordLength(const CurveRecord& record);
// The bulge of the arc from `from` to `to` about centre (radius |from - centre|), turning counter-clockwise
// when sense >= 0 and clockwise otherwise (BulgeFromArcEnds).
inline double BulgeForArcEnd(const Point3& from, const Point3& to, const Point3& centre, double sense) {
    const double radius = std::hypot(from.x - centre.x, from.y - centre.y);
    return BulgeFromArcEnds(from.x, from.y, to.x, to.y, radius, centre.x, centre.y, sense >= 0.0 ? 1.0 : -1.0);
}
// An arc segment of a 2-D polyline from fixed to moving (plane coordinates) with bulge: every hit whose
// squared planar distance from the moving end is above the coincidence tolerance proposes the bulge of the
// arc from the fixed end to it (the start moving: from it to the fixed end), in the segment's sense; the
// smallest |bulge| wins (the earlier on ties) → 1 with *newBulge and *newEnd (x and y of the hit, z kept);
// none → 0.
int ExtendArcSegmentEnd(const Point3& fixed, const Point3& moving, double bulge, int startMoves,
                        const BoundaryHit* hits, double* newBulge, Point3* newEnd);

// 1 when point lies on the record; kinds other than line, circle and arc answer 1.
int CurveRecordContainsPoint(const Point3& point, const CurveRecord& record);
// The meeting points of two records of kinds 1, 3 or 8 (any other pair gives 0) → their number (0, 1, 2)
// in out[0], out[1]. unbounded 0 limits both to their extent; 1 takes the second as its whole line or
// circle. When only the second candidate of a pair survives it goes to out[0].
int BoundaryCurvesIntersect(const CurveRecord& a, const CurveRecord& b, int unbounded, Point3 out[2]);

}  // namespace drafter

namespace drafter {

// Prompts of the command.
inline constexpr int kExtendPromptBoundary = 10;
inline constexpr int kExtendPromptObject = 11;
inline constexpr int kExtendNothingFound = 12;
inline constexpr int kExtendNoBoundary = 13;
inline constexpr int kExtendPromptEnd = 14;
// A pick point at or beyond this in x is the unset point (the pick gave none).
inline constexpr double kExtendUnsetPoint = 1.0e19;

// The curve record of the loaded entity: a line (kinds 1, 21), an arc or a circle → 1; other kinds 0.
int ExtendRecordOfCurrent(CurveRecord* record);
// EXTEND's inner step: the same, and for a polyline vertex the record of its segment to the next vertex
// (world for a line; a 2-D arc in its polyline's coordinate system), the reader left on the vertex → 1; 0
// when there is none (the last vertex of an open polyline, another kind). CurveRecordFromEntity
// (curve_records.h) gives the segment from the previous vertex instead.
int ExtendSegmentRecordFromEntity(CurveRecord* record);

// A dimension's two definition points of its measured line (the fifth and sixth points of the record)
// copied into the first and second points, and back (the first and second restored).
void DimensionPointsToRecord();
void DimensionPointsFromRecord();

// Extends the end nearer the shared pick point of the shared picked entity: lines, line variants and
// dimensions of kinds 0, 1 and 6 to the first hit beyond the end, arcs by the smallest angular measure,
// open polylines (ExtendPolylineToBoundary). Refusals print (173, 2) or (173, 3); no hits (0, 5); no
// hit beyond the end (173, 1) (arcs stay silent). A change records the entity (128) and a mark (4).
void ExtendToBoundary();

// EXTEND: boundaries are selected as TRIM selects them (BoundaryEdgesSelect: each answer's entities, all of
// them for ALL; an empty answer ends the set), then objects to
// extend, one pick at a time until an empty answer; a pick without a point (the last entity) asks for a
// point near the end. The end nearer the pick moves to the nearest boundary hit beyond it; each change
// records the entity (undo code 128) and a mark (4).
int ExtendCommand();

}  // namespace drafter
