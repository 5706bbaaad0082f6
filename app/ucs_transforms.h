// The user coordinate system transforms: points are entered in the user coordinate system (UCS), stored
// in world coordinates, and planar entities keep their geometry in the plane coordinates of their normal
// (the object frame the arbitrary-axis rule derives from it). This module keeps the four transforms
// between world, plane and UCS coordinates current, answers the conversions the program calls, tests
// whether the UCS is the world system and keeps the pointing device's plane mapping in step.
//
//     UcsMatricesUpdate();                 // after a UCS, view or space change
//     PointUcsToUcsPlane(&typed, &plane);  // a typed point into the plane of the UCS
//     PointUcsPlaneToWorld(&plane, &world);
//
// The transforms live in UcsTransforms() (geometry/view_services.h): userToWorld = {UCS to plane, plane
// to world}, worldToUser = {world to plane, plane to UCS}. UcsTransformsInstall (start-up) points the
// geometry library's user/world point hooks and the display's UCS update at this module.
#pragma once

#include <cstdint>

#include "geometry/point_vector.h"

namespace drafter {

// ---- Tolerances (this module's own; no stored file depends on them) -------------------------------------

// |length - 1| and |X . Y| at or above this make the axes normalised and made perpendicular.
constexpr double kUcsAxisTolerance = 1e-10;
// Coordinates and matrix elements below this count as zero.
constexpr double kUcsZeroTolerance = 1e-10;

// ---- Conversions ------------------------------------------------------------------------------------------
//
// PointWorldToUcsPlane and PointUcsPlaneToWorld (geometry/view_services.h) are the geometry library's
// entries; once installed they run the two steps user <-> world. The steps one by one:

// World to the plane coordinates of the UCS normal (point).
void PointWorldToPlane(const Point3* in, Point3* out);
// Plane coordinates of the UCS normal to world (point).
void PointPlaneToWorld(const Point3* in, Point3* out);
// Plane to world without the translation (a direction).
void VectorUcsPlaneToWorld(const Point3* in, Point3* out);
// Plane coordinates to UCS coordinates (point), and the reverse.
void PointUcsPlaneToUcs(const Point3* in, Point3* out);
inline void PointPlaneToUcs(const Point3* in, Point3* out) {
    PointUcsPlaneToUcs(in, out);
}
void PointUcsToUcsPlane(const Point3* in, Point3* out);

// ---- The transforms -----------------------------------------------------------------------------------------

// The state beside the transforms.
struct UcsTransformState {
    std::int32_t planeValid;  // 1 once world <-> plane were computed
    std::int32_t ucsValid;    // 1 once UCS <-> plane were computed
    double baseAngle;         // UcsBaseAngle
};
UcsTransformState& UcsTransformStateGet();

// Recomputes the four transforms from the current UCS record (DisplayUcsRecord): X and Y normalised (a
// failure takes the world axis), Y made perpendicular when |X . Y| reaches the tolerance, N = X x Y; the
// rotation about the normal from the object X axis of N; the origin into plane coordinates; the base
// angle; then PlaneMappingUpdate.
void UcsMatricesUpdate();
// The direction of the world X axis measured in the UCS, in [0, full turn).
double UcsBaseAngle();
// 1 when the origin is zero within the zero tolerance and the axes coincide with world X and Y.
int UcsIsWorldByAxes();

// ---- Plane mapping of the pointing device ----------------------------------------------------------------

constexpr std::uint16_t kPlaneMappingEnabled = 0x1;
constexpr std::uint16_t kPlaneMappingValid = 0x2;
constexpr std::uint16_t kPlaneMappingPaper = 0x4;  // the calibration was made in paper space

struct PlaneMappingRecord {
    std::int16_t mode;  // its changes are recorded for undo
    double calibration[3][3];
    double calibrationNormal[3];
    std::uint16_t flags;
    double result[3][3];
    double elevation;
};
PlaneMappingRecord& PlaneMapping();
// The mode setter (the pointing-device link is not told yet: it has no listener).
void PlaneMappingModeSet(std::int16_t mode);
// Keeps the mapping in step with the UCS: 0, or the mode word when it did not change.
int PlaneMappingUpdate();

// Installs the point hooks of the geometry library and the display's UCS update (start-up).
void UcsTransformsInstall();

}  // namespace drafter
