// Services of the higher layers that the geometry library calls: the view and coordinate-system maps of
// the input and display sides, the user coordinate system, and the break poll of the window side.
//
// The geometry library may not include those layers, so each service is a hook that the owning layer
// installs at start-up. Until a hook is installed the service is the identity (points pass unchanged,
// every user-coordinate transform is the identity) and the break poll reports no break, which is what
// tests and batch work expect.
#pragma once

#include <cstdint>

#include "geometry/point_vector.h"
#include "geometry/transform34.h"

namespace drafter {

// --- Coordinate maps and the break poll (plane helpers, solid definitions) ---------------------------------

// A point map: (point, out point); out may be the point itself.
using PointMapHook = void (*)(const Point3* p, Point3* out);
// A poll: 1 when the user asked to break off the current operation, else 0.
using BreakPollHook = int (*)();

// User coordinates to world (PointUcsPlaneToWorld), then the current viewport's view transform into eye
// coordinates.
void PointToEye(const Point3* p, Point3* out);
// The inverse of PointToEye: eye coordinates back to the current user plane.
void PointFromEye(const Point3* p, Point3* out);
// The inverse transform of the current user plane, with translation: user coordinates to world.
void PointUcsPlaneToWorld(const Point3* p, Point3* out);
// World to the current user plane, with translation.
void PointWorldToUcsPlane(const Point3* p, Point3* out);
// 1 when the user asked to break off the current operation, else 0.
int CheckUserBreak();

// Installers: null restores the default (identity, no break); each returns the hook it replaced (null
// when the default was in place).
PointMapHook SetPointToEyeHook(PointMapHook hook);
PointMapHook SetPointFromEyeHook(PointMapHook hook);
PointMapHook SetPointUcsPlaneToWorldHook(PointMapHook hook);
PointMapHook SetPointWorldToUcsPlaneHook(PointMapHook hook);
BreakPollHook SetCheckUserBreakHook(BreakPollHook hook);

// The four transforms the user-coordinate-system code keeps current: user to world in two steps (applied
// first, then second) and world to user in two steps. The record lives here so that the geometry library
// can read it; the session writes it whenever the user coordinate system changes (every transform starts
// as the identity).
struct UcsTransformSet {
    Transform34 userToWorld[2];
    Transform34 worldToUser[2];
};
UcsTransformSet* UcsTransforms();

}  // namespace drafter
