// The curve record: one picked entity or polyline segment as the two-entity commands describe it.
//
// Kind 1 line (point A start, point B end), 3 circle and 8 arc (point A centre; point B holds radius, start
// angle and end angle; a circle has 0 and a full turn), 26 object entity. For kind 26 point A's first
// 32-bit word holds the entity id and the word after it the selection marker of the pick (0 when the record
// was made from the current entity). A pick's record travels with the pick's 4 x 4 transform beside it
// (PickCurveRecord). Records are allocated from the pool and freed with MemFree by their owner.
#pragma once

#include <cstdint>
#include <cstring>

#include "foundation/object_id.h"
#include "geometry/matrix.h"
#include "geometry/point_vector.h"

namespace drafter {

struct CurveRecord {
    std::int16_t kind;
    Point3 pointA;
    Point3 pointB;
    Vector3 normal;
    double limit;
    double endAngle;
    CurveRecord* next;
};

// A picked entity's record and the transform of the pick.
struct PickCurveRecord {
    CurveRecord record;
    Matrix44 transform;
};

constexpr std::int16_t kCurveRecordLine = 1;
constexpr std::int16_t kCurveRecordCircle = 3;
constexpr std::int16_t kCurveRecordArc = 8;
constexpr std::int16_t kCurveRecordObject = 26;

// The plan twin of a curve record: kind 1 line (x1, y1 to x2, y2), 8 arc (centre cx, cy, radius, start
// and end angle, counter-clockwise), 26 object entity (id). A whole circle is an arc from 0 to a full turn.
struct PlaneCurveRecord {
    std::int16_t kind;
    double x1, y1, x2, y2;
    double cx, cy, radius, start, end;
    ObjectId id;
};

// The object entity's id and selection marker of a kind-26 record (the first two 32-bit words of point A).
inline ObjectId CurveRecordObjectId(const CurveRecord& record) {
    ObjectId id = kNullObjectId;
    std::memcpy(&id, static_cast<const void*>(&record.pointA), sizeof id);
    return id;
}
inline std::int32_t CurveRecordMarker(const CurveRecord& record) {
    std::int32_t marker = 0;
    std::memcpy(&marker, reinterpret_cast<const char*>(&record.pointA) + sizeof(ObjectId), sizeof marker);
    return marker;
}
inline void CurveRecordSetObject(CurveRecord* record, ObjectId id, std::int32_t marker) {
    static_assert(sizeof(ObjectId) + sizeof(std::int32_t) <= sizeof(Point3), "id and marker fit point A");
    record->kind = kCurveRecordObject;
    record->pointA = Point3{};
    std::memcpy(static_cast<void*>(&record->pointA), &id, sizeof id);
    std::memcpy(reinterpret_cast<char*>(&record->pointA) + sizeof(ObjectId), &marker, sizeof marker);
}

}  // namespace drafter
