// The viewport chain, the view matrix and the coordinate-system maps.
//
// Output goes to the viewports on the active display chain (ActiveChainHead, linked through chainNext).
// This module chains every viewport or only the current one, isolates the current one and restores the
// chain, pushes and pops the chain on its 50-level stack, and brings a viewport to the front. It builds each
// viewport's view matrix from its direction, twist and target, and maps points and vectors between user
// coordinates (the current UCS), UCS-plane coordinates (the arbitrary-axis system of the UCS normal), world
// coordinates and eye coordinates (the current viewport's view: x right, y up, z towards the viewer).
//
// Two stacks are kept apart: the chain stack (ViewportChainPush / Pop: the active head and every
// viewport's chainNext, by level) and the chain-head stack (DisplayListHeadsPush / Pop: both heads and the
// links of their chains), which isolation and regeneration use.
//
// The entity-transform state (the entity matrix, its inverse and their 224-byte save stack) is kept here:
// TransformStateSave pushes, EntityMatrixPop pops.
#pragma once

#include <cstdint>

#include "display/viewport.h"
#include "geometry/point_vector.h"
#include "geometry/transform34.h"

namespace drafter {

// ---- Chain state ------------------------------------------------------------------------------------------

extern std::int16_t ChainDepth;
extern Viewport* ChainLevelStack[kChainLevels];
extern std::int32_t ViewportsIsolated;
// While non-zero ViewportsChainAll does nothing.
extern std::int16_t ChainHold;
// 1 while the pointer is inside the current viewport or a switch has just been made.
extern std::uint8_t ViewportSwitching;
// ViewportPixelAccept's answer after a switch to another viewport.
constexpr int kViewportSwitchResult = 2;
// Levels of the chain-head stack.
constexpr int kChainHeadLevels = kChainLevels;

// ---- The chain --------------------------------------------------------------------------------------------

// Unless ChainHold: every viewport chained in list order, SecondaryChainHead cleared; current kept.
void ViewportsChainAll();
// The current viewport alone on the chain → it.
Viewport* ViewportChainOnlyCurrent();
// Puts the current viewport at the front of the chain → 1, or 0 when it is already on it.
int ViewportChainAddCurrent();
// Pushes the chain heads, chains only the current viewport, sets ViewportsIsolated → the current viewport.
Viewport* ViewportsIsolateCurrent();
void ViewportsRestore();
std::int32_t ViewportsIsolatedGet();
// The chain stack: the active head and every viewport's chainNext at level ChainDepth. Pushing past the
// 50th level, or popping an empty stack, is a fatal report.
void ViewportChainPush();
void ViewportChainPop();
// The chain-head stack: both heads and the chainNext of every viewport on each chain. The pop clears
// listRecordingOff of every viewport whose value exceeds the new depth.
void DisplayListHeadsPush();
void DisplayListHeadsPop();
// Chains every viewport for a regeneration on a pushed chain-head level; its pop is DisplayListHeadsPop.
void ViewportsChainForRegen();
// Makes the viewport the list head and current → 1; 0 when it is the head or not in the list.
int ViewportMoveToFront(Viewport* viewport);
// ViewportMoveToFront with the borders, the window side's update and the status item → 1, or 0.
int ViewportRaise(Viewport* viewport);
// Makes each viewport current in turn and stores it into the viewport configuration named name (the
// current viewport's settings appended to the viewport table under that name) → 0; the head is left current.
int ViewportsApplyAll(const char* name);
// The pointer at pixel (x, y): 1 inside the current viewport, kViewportSwitchResult after switching to the
// viewport under it, else 0.
int ViewportPixelAccept(int x, int y);
int ViewportSwitchBlocked();

// ---- The view matrix --------------------------------------------------------------------------------------

void ViewportPerspectiveOff();
void ViewportSetViewDirection(const Vector3* direction);
// The matrix and its inverse into the current viewport, viewMatrixChanged = 1, then the plane step.
void ViewportSetViewMatrix(const Transform34* matrix);
// The view matrix from direction, twist and target; the perspective values; viewKind → the viewport.
Viewport* ViewportBuildViewMatrix();
// The plane step: the construction plane (UCS-plane z as a function of an eye point) and, in perspective,
// the perspective values.
void ViewportPlaneUpdate();

// ---- Maps (on the current viewport) -----------------------------------------------------------------------

void PointUcsToEye(const Point3* p, Point3* out);
void PointFromEyeToUcsPlane(const Point3* p, Point3* out);
void PointEyeToUcs(const Point3* p, Point3* out);
void VectorEyeToUcs(const Vector3* v, Vector3* out);
void VectorUcsToUcsPlane(const Vector3* v, Vector3* out);
inline void VectorToUser(const Vector3* v, Vector3* out) {
    VectorUcsToUcsPlane(v, out);
}
void VectorToEye(const Vector3* v, Vector3* out);
void VectorToEyeRefs(double x, double y, double z, double* ex, double* ey, double* ez);
void VectorWorldToUcsPlane(const Vector3* v, Vector3* out);
void VectorUcsPlaneToUcs(const Vector3* v, Vector3* out);
void VectorUcsToWorld(const Vector3* v, Vector3* out);
void VectorWorldToUcs(const Vector3* v, Vector3* out);
void PointUcsToWorld(const Point3* p, Point3* out);
void PointWorldToUcs(const Point3* p, Point3* out);
// ViewportApplyPerspective for a viewport in perspective.
int ViewportPerspectiveProject(const Viewport* v, const Point3* p, Point3* out);
// In perspective: 0 when the point lies beyond eye distance x kEyeFactor in depth, else the projected point
// and 1. Without perspective out = p and 1. Inline: every drawn segment tests both its ends.
inline int ViewportApplyPerspective(const Point3* p, Point3* out) {
    const Viewport* v = CurrentViewport;
    if (v && (v->viewMode & kViewModePerspective)) return ViewportPerspectiveProject(v, p, out);
    *out = *p;
    return 1;
}
// The eye point (x, y) on the construction plane, taken to UCS-plane coordinates.
void PointFromScreenXY(double x, double y, Point3* out);
void PixelToUcsPoint(int px, int py, Point3* out);

// Constants of the maps (choices of this program).
constexpr double kViewportPlaneTolerance = 1e-10;
constexpr double kViewportDefaultDepth = 0.0;
constexpr double kViewportEyeFactor = 0.999;

// ---- The UCS record ---------------------------------------------------------------------------------------

// Copies origin and axes (72 bytes) of the current UCS record → its name index.
std::int16_t UcsRecordCopy(double out[9], std::int16_t* nameIndex);
inline std::int16_t ViewParamsCopy(double out[9], std::int16_t* nameIndex) {
    return UcsRecordCopy(out, nameIndex);
}
void UcsSetWorld();
void UcsSet(const double record[9], std::int16_t nameIndex);
// The name of UCS-table record index into out (size bytes) → non-zero when it is live.
int UcsNameByIndex(int index, char* out, std::size_t size);

// ---- The entity-transform state ---------------------------------------------------------------------------

constexpr std::size_t kTransformStateSize = 224;
constexpr std::uint32_t kEntityInverseValid = 0x01;
// The entity matrix, its inverse and the flags word.
Transform34* EntityMatrix();
Transform34* EntityMatrixInverse();
std::uint32_t* EntityMatrixFlags();
// Clears the module's flags word; with pop non-zero pops instead (EntityMatrixPop); otherwise pushes the
// 224-byte state, then the identity entity matrix with the inverse invalid.
void TransformStateSave(int pop);
// Pushes the state, then makes t the entity matrix (its inverse invalid); EntityMatrixPop undoes it.
void EntityMatrixSet(const Transform34* t);
// Pops the last state → 1, or 0 when the stack is empty.
int EntityMatrixPop();
// The number of states on the stack.
int EntityMatrixDepth();
// Takes the whole save stack away (the stack is empty afterwards) → a holder for EntityMatrixStackAttach;
// attaching frees the stack in place and puts the held one back.
void* EntityMatrixStackDetach();
void EntityMatrixStackAttach(void* holder);
void EntityMatrixTranslate(const Vector3* v);
void EntityMatrixInverseVector(const Vector3* v, Vector3* out);
// The angle of v in the plane of normal, measured from the reference angle.
double PlaneAngleOfVector(const Vector3* v, const Vector3* normal);
constexpr double kPlaneAngleDefault = 0.0;
constexpr double kPlaneAngleReference = 0.0;
constexpr double kPlaneAngleTolerance = 1e-10;

// ---- Start-up ---------------------------------------------------------------------------------------------

// Installs the eye maps, the view-matrix hook, the view services and the UCS members of the entity services.
void ViewportChainInstall();

}  // namespace drafter
