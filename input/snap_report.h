// The snap report of object snap (object_snap.h): what a point read keeps after a tangent or perpendicular
// snap, apart from the rest of the snap module so that callers need not take in its mode words.
#pragma once

#include <cstdint>

#include "foundation/object_id.h"
#include "geometry/point_vector.h"

namespace drafter {

struct InputDerivation;

// After a point read whose answer came from the tangent or the perpendicular snap, the input level keeps
// the snapped entity, the pick that found it (user coordinates, before the snap) and a result flag;
// SPLINE reads them to take an end tangent from the object:
//
//     if (InputGetPoint(&request, &p) == kInputOk && (SnapReportLast().flags & kResultSnapTangentOrPerp))
//         ... SnapReportLast().entity, SnapReportLast().pick ...
//
// Any other answer clears the report.
constexpr std::uint16_t kResultSnapPerpendicular = 0x80;
constexpr std::uint16_t kResultSnapTangent = 0x100;
constexpr std::uint16_t kResultSnapTangentOrPerp = kResultSnapPerpendicular | kResultSnapTangent;
struct SnapReport {
    ObjectId entity;
    std::int32_t subEntity;
    Point3 pick;
    std::uint16_t flags;  // kResultSnapTangent or kResultSnapPerpendicular; 0: no report
};
// The report of the last finished point read.
const SnapReport& SnapReportLast();
void SnapReportSet(const SnapReport& report);
// The report a snap derivation gives (flags 0 unless its first item is a tangent or perpendicular snap).
SnapReport SnapReportOf(const InputDerivation* derivation, const Point3& pick);

}  // namespace drafter
