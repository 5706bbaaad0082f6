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

// --- Viewport, spaces, view window and devices (view geometry helpers) -------------------------------------
//
// The view geometry helpers (geometry/view_geometry.h) read the current viewport's values, the extents and
// limits of model and paper space and the view window, and reach the display, window and command sides
// through the services below. The display side points viewportGeometry at the geometry record it keeps in
// its current viewport and installs the rest at start-up. Without them the helpers see one default
// viewport (identity transforms, no perspective), empty extents and limits with the check off, a view
// window taken from that viewport, a model-only layout, no archive, and devices that draw nothing.

// Bits of ViewportGeometry::viewFlags.
constexpr std::uint32_t kViewPerspective = 0x01;
// Bits of ViewportGeometry::clipFlags.
constexpr std::uint32_t kClipFrontAtEye = 0x01;
constexpr std::uint32_t kClipBackOn = 0x04;
constexpr std::uint32_t kClipFrontOn = 0x10;

// The values of the current viewport that the view geometry helpers read and write.
struct ViewportGeometry {
    Transform34 viewTransform;         // world to eye coordinates
    Transform34 viewTransformInverse;  // eye to world coordinates
    std::uint32_t viewFlags;           // kViewPerspective
    Vector3 viewDirection;             // from the target towards the eye; its length is the eye distance
    double lensLength;                 // the lens, in millimetres of a 35 mm camera
    double viewSize;                   // the view height in drawing units
    double aspect;                     // the stored aspect value (width / height)
    Point2 windowMin;                  // the visible window of the viewport, in drawing units
    Point2 windowMax;
    double frontClip;  // the front and back clip values as set
    double backClip;
    std::uint32_t clipFlags;  // kClipFrontOn, kClipFrontAtEye, kClipBackOn
    // Set by UpdatePerspectiveParams.
    double eyeDistance;        // e
    double perspectiveFactor;  // d
    double targetPlaneZ;       // c = e - d
    double frontClipDepth;     // the front clip in effect
    double backClipDepth;      // the back clip in effect (copied while back clipping is on)
};
// The default record: identity transforms, no perspective, lens 50, view size 1, aspect 1, the window
// (0, 0)-(1, 1), no clipping, e = d = 1 and c = 0.
void ViewportGeometryInit(ViewportGeometry* viewport);

// The extents and limits of one space, and its limits-check switch.
struct SpaceBounds {
    Point3 extentsMin;  // an empty box (ExtentsSetEmpty) when nothing is drawn
    Point3 extentsMax;
    Point2 limitsMin;
    Point2 limitsMax;
    int limitsCheck;  // non-zero: input points must lie within the limits
};

// The view window values (ViewWindowValues), in drawing units.
struct ViewWindow {
    double width;
    double height;
    double marginX;
    double marginY;
    double left;
    double right;
    double bottom;
    double top;
};

struct ViewGeometryServices {
    // The current viewport's geometry record; never null when installed.
    ViewportGeometry* (*viewportGeometry)() = nullptr;
    // Non-zero while the overall paper view is current (paper space in effect).
    int (*overallPaperView)() = nullptr;
    // The extents, limits and limits check of model space (0) or paper space (1).
    void (*spaceBounds)(int paperSpace, SpaceBounds* out) = nullptr;
    // The current view window values.
    void (*viewWindowValues)(ViewWindow* out) = nullptr;
    // ViewFitExtents: the window that fits the drawing of the space in effect into the current viewport
    // with the margin factor, as four doubles (height, centre x, centre y, width) → 0 for an empty box.
    int (*viewFitExtents)(double* out, double margin) = nullptr;
    // LayoutIsModelOnly and its two companions, which switch the layout state for a computation and
    // restore it.
    int (*layoutIsModelOnly)() = nullptr;
    void (*layoutSwitch)() = nullptr;
    void (*layoutRestore)() = nullptr;
    // ApplyPerspective (p, out) → 1 or 0. The default follows the current viewport record.
    int (*applyPerspective)(const Point3* p, Point3* out) = nullptr;
    // EyeToPixel (x, y, out px, out py) → 0, or -1 when clamped to the integer limits.
    int (*eyeToPixel)(double x, double y, int* px, int* py) = nullptr;
    // DrawPointMarker (px, py): the temporary cross marker at a pixel.
    void (*drawPointMarker)(int px, int py) = nullptr;
    // The window side's archive: three doubles read or written → 0, or non-zero when the archive failed.
    int (*archiveReadPoint3)(void* archive, Point3* out) = nullptr;
    int (*archiveWritePoint3)(void* archive, const Point3* p) = nullptr;
    // Flushes the application's pending notification.
    void (*notificationFlush)() = nullptr;
};
// Installs the services (copied; null members take their defaults) and returns the previous set.
ViewGeometryServices ViewGeometryServicesSet(const ViewGeometryServices& services);

// The services through the installed hooks or their defaults.
ViewportGeometry* CurrentViewportGeometry();
int OverallPaperViewCurrent();
void SpaceBoundsGet(int paperSpace, SpaceBounds* out);
void ViewWindowValues(ViewWindow* out);
int ViewFitExtents(double* out, double margin);
int LayoutIsModelOnly();
void LayoutSwitch();
void LayoutRestore();
int ApplyPerspective(const Point3* p, Point3* out);
int EyeToPixel(double x, double y, int* px, int* py);
void DrawPointMarker(int px, int py);
int ArchiveReadPoint3(void* archive, Point3* out);
int ArchiveWritePoint3(void* archive, const Point3* p);
void PendingNotificationFlush();

}  // namespace drafter
