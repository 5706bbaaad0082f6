// TRIM, and the boundary selection it shares with EXTEND.
//
// The boundary step collects boundary entities as curve records chained in TrimShared(): one record per
// line, arc, circle, text or dimension line, polyline segment or object entity. Each trim pick then
// intersects the picked entity with every boundary, orders the crossings along the entity (their
// parameter: length from its start, or radius times the angle turned), finds the two crossings around the
// pick and removes the part between them: a line, arc or dimension line is shortened or split, a circle
// becomes an arc, a polyline is replaced by the pieces that remain. Each pick is one undo step.
//
//     TrimCommand();   // a command entry of the dispatcher
#pragma once

#include <cstdint>
#include <vector>

#include "editing/curve_record.h"
#include "foundation/object_id.h"
#include "geometry/point_vector.h"

namespace drafter {

// ---- Messages (group 324) ---------------------------------------------------------------------------------

inline constexpr int kTrimGroup = 324;
// (324, 1) holds the default dimension text; the refusal of another type takes item 4.
inline constexpr int kTrimWrongType = 4;
inline constexpr int kTrimDimensionSplit = 2;
inline constexpr int kTrimCircleOnePoint = 3;
inline constexpr int kTrimPromptBoundary = 10;
inline constexpr int kTrimPromptObject = 11;
inline constexpr int kTrimNothingFound = 12;
inline constexpr int kTrimPromptPoint = 13;
// The common message of a step that found nothing: (0, 5).
inline constexpr int kTrimNothingGroup = 0;
inline constexpr int kTrimNothingItem = 5;

// ---- Constants --------------------------------------------------------------------------------------------

// The parameter of the fixed list head: below every hit's.
inline constexpr double kTrimHeadParameter = -1.0;
// Hits whose parameters differ by less than this are one hit.
inline constexpr double kTrimDuplicateTolerance = 1e-8;
// Angles within this are one angle; parameters within this of a polyline's ends lie at its ends.
inline constexpr double kTrimAngleTolerance = 1e-9;
inline constexpr double kTrimParameterTolerance = 1e-8;
// The factor of the match tolerance: (display-unit size x factor) squared.
inline constexpr double kTrimMatchFactor = 2.0;

// ---- Shared state -----------------------------------------------------------------------------------------

struct TrimHit {
    TrimHit* next;
    Point3 point;      // world
    double parameter;  // along the trimmed entity
    std::int16_t marker;  // 1 the projected pick point, 0 a boundary crossing
};

struct TrimState {
    CurveRecord* boundaries = nullptr;  // chained through next
    std::vector<ObjectId> boundaryIds;  // the entity of each boundary, in chain order
    int planeCheck = 1;
    Vector3 planeNormal{0, 0, 1};
    Vector3 fallbackNormal{0, 0, 1};
    std::int16_t edgeMode = 0;
    Point3 pickPoint;  // user plane
    ObjectId entity = kNullObjectId;
    TrimHit head{nullptr, Point3(0, 0, 0), kTrimHeadParameter, 0};
    std::int16_t hitCount = 0;
    double base = 0.0;
    std::int16_t marker = 0;
    double duplicateTolerance = kTrimDuplicateTolerance;
    // The start point (plane coordinates) and bulge of the record whose hits are measured: an arc's
    // parameter turns from there in the bulge's sense.
    Point3 recordStart;
    double recordBulge = 0.0;
};
TrimState& TrimShared();
// Frees the hit list.
void TrimHitsClear();
// Frees the boundary chain.
void TrimBoundariesClear();

// ---- Boundary selection (TRIM and EXTEND) -----------------------------------------------------------------

// Adds the boundary records of one entity to the chain: a line, arc, circle, text, dimension line or
// object entity as one record, a polyline as one per segment (meshes none).
void BoundaryEdgesAdd(ObjectId id);
// Asks for boundaries (every entity each answer finds) until an empty answer; sets the plane check and the
// fallback normal to the UCS normal and the edge mode → the number of records, 0 when none (the caller
// prints (0, 5)), or kInputCancel.
int BoundaryEdgesSelect(const char* prompt);

// ---- Trimming ---------------------------------------------------------------------------------------------

// The point's parameter on the record (mode non-zero: along it from the base; mode 0: the squared distance
// from the pick point) inserted in ascending order with the current marker; a hit within the duplicate
// tolerance of a neighbour is dropped.
void TrimHitInsert(const Point3& point, const CurveRecord& record, int mode);
// The record's crossings with every boundary (the trimmed entity's own boundaries left out), inserted.
void TrimCollectHits(const CurveRecord& record, int mode);
// Of the arc hits (ArcHits()), keeps those off the current arc's range → their number, the survivor first.
int KeepHitsOffCurrentArc(int count);
// Cuts the current entity (line, circle, arc, line variant, dimension) at the crossings around the pick
// point (user plane).
void TrimEntity(const Point3& pick);
// Cuts the current polyline around the pick point (eye coordinates).
void TrimPolyline(const Point3& pickEye);

int TrimCommand();

}  // namespace drafter
