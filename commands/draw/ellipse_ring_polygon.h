// The ellipse, ring and polygon commands, and the curve fit of new polylines.
//
// ELLIPSE: two ends of an axis, or "Centre" and one end, then the distance to the other axis or a
// "Rotation" about the first; "Isocircle" (isometric snap only) a circle of the current isometric plane
// drawn as an ellipse. With the ellipse-as-polyline setting off the result is the ellipse entity (built by
// the modelling layer through the hook below; "Arc" first asks start and end angles too); with it on, a
// closed polyline of eight vertices fitted with tangent arcs.
// RING: inside and outside diameters (remembered), then centres until an empty answer: each ring is a
// closed polyline of two half-circle arcs whose width is the ring's. POLYGON: 3 to 1024 sides
// (remembered), then a centre and a radius, inscribed or circumscribed (remembered), or two ends of an
// edge. Points are read in the user coordinate system; the new polylines lie in its plane.
//
//     EllipseCommand();            // a command entry of the dispatcher
//     PolylineFitCurve(1);         // the polyline in the record becomes curve-fitted
//
// The remembered values live in one undoable record (ErpSettings) and are recorded before they change.
#pragma once

#include <cstdint>

#include "foundation/object_id.h"
#include "geometry/point_vector.h"

namespace drafter {

struct DragPointBlock;

// ---- Module constants ------------------------------------------------------------------------------------

constexpr int kErpGroup = 53;

// Turns and factors of the constructions.
constexpr double kErpHalf = 0.5;
constexpr double kErpTwo = 2.0;
constexpr double kErpEighthTurn = 0.78539816339744830962;
// The bulge of a half circle.
constexpr double kRingHalfCircleBulge = 1.0;
// The radius a polygon takes before its drag gives one.
constexpr double kPolygonDefaultRadius = 1.0;
// Side counts.
constexpr int kPolygonSidesMin = 3;
constexpr int kPolygonSidesMax = 1024;
// Rotation about the major axis below which an ellipse keeps a usable minor axis (89.4 degrees).
constexpr double kEllipseMaxRotation = 1.5603243512829;

// Request flags of the steps (the module's own request word).
constexpr std::uint32_t kErpFlagsRingInside = 0x1004;
constexpr std::uint32_t kErpFlagsRingOutside = 0x1804;
constexpr std::uint32_t kErpFlagsRingCentre = 0x14;
constexpr std::uint32_t kErpFlagsPolygonSides = 0x1804;
constexpr std::uint32_t kErpFlagsPolygonRadius = 0x1811;
constexpr std::uint32_t kErpFlagsPolygonEdge = 0x11;
constexpr std::uint32_t kErpFlagsIsoRadius = 0x1819;
constexpr std::uint32_t kErpFlagsIsoDiameter = 0x1811;
// The drag flags of the ring (erase first, take the option).
constexpr int kRingDragFlags = 5;

// Polygon drag modes.
constexpr std::int16_t kPolygonDragEdge = 1;
constexpr std::int16_t kPolygonDragInscribed = 2;
constexpr std::int16_t kPolygonDragCircumscribed = 3;

// Polyline flags and vertex flags written here.
constexpr std::int16_t kErpPolylineClosed = 0x1;
constexpr std::int16_t kErpPolylineCurveFit = 0x2;
constexpr std::int16_t kErpPolylineSplineFit = 0x4;
constexpr std::int16_t kErpPolyline3d = 0x8;
constexpr std::int16_t kErpPolylineLinetypeGen = 0x80;
constexpr std::int16_t kErpVertexFitExtra = 0x1;
constexpr std::int16_t kErpVertexTangent = 0x2;
constexpr std::int16_t kErpVertexSplineFrame = 0x10;

// ---- Module state ------------------------------------------------------------------------------------------

struct ErpModuleState {
    double axisAngle = 0.0;  // ellipse: centre to first axis end; polygon: half the angular step
    double firstHalfAxis = 0.0;  // ellipse: half axis through P1; polygon: the radius factor
    double otherHalfAxis = 0.0;
    std::int16_t polygonDragMode = 0;
    Point3 edgeStart;
    std::int16_t polygonDragFlag = 0;
    std::int32_t ellipseArcFlag = 0;
    // Where the drags leave what they found (in the user coordinate system).
    Point3 centre;
    double radius = 0.0;
    double startAngle = 0.0;
};
ErpModuleState& ErpModule();

// The remembered values of the drawing (recorded for undo before each change).
struct ErpSettings {
    double ringInside = 0.5;
    double ringOutside = 1.0;
    std::int16_t polygonSides = 4;
    std::int16_t polygonChoice = 0;  // 0 inscribed, 1 circumscribed
    std::int16_t polygonDragSides = 0;
    std::int16_t polylineEllipse = 0;  // nonzero: ellipses become polylines
    std::int16_t fitState = 0;         // the fit-state word the entity reader's callers save and clear
};
ErpSettings& ErpSettingsGet();

// ---- Commands -------------------------------------------------------------------------------------------------

int EllipseCommand();
int RingCommand();
int PolygonCommand();

// The polyline in the record (its header) gets two tangent arcs per span through a new fit vertex; mode
// 1 marks it curve-fitted, 0 leaves it a plain polyline of arcs. Nothing for a 3-D polyline.
void PolylineFitCurve(int mode);

// ---- Steps ---------------------------------------------------------------------------------------------------

// The other axis: a distance from the centre, or "Rotation" about the first axis → 1, or 0 to stop.
int EllipseOtherAxisInput();
// The isometric circle's radius (mode 1, "Diameter" keyword) or diameter (mode 2) → 0 with both half axes
// and the axis angle of the current isometric plane set, the keyword number, or the input's result.
std::int16_t IsoCircleSizeInput(int mode);
// Ends a polyline built by the commands: draws it and leaves the reader on its header → 0.
int NewPolylineFinish(ObjectId header);
// The drag callbacks: they read the input themselves and leave the centre, radius and start angle
// (polygon) or the centre (ring) in the module state.
int PolygonDrag(DragPointBlock* block);
int RingDrag(DragPointBlock* block);

// The vertices of a polygon (x, y in the user coordinate system): n points about the centre.
void PolygonVertices(const Point3& centre, double radius, double startAngle, int n, Point3* out);

// ---- The ellipse entity -------------------------------------------------------------------------------------

// Creates the ellipse entity from the centre and first axis end (user coordinates), the other half axis and
// the elevation → the command's result. Installed by the modelling layer at start-up (without it: -1).
using EllipseEntityCreateFn = int (*)(const Point3& centre, const Point3& axisEnd, double otherHalfAxis,
                                      double elevation);
void EllipseEntityCreateHookSet(EllipseEntityCreateFn fn);
int EllipseEntityCreateCall(const Point3& centre, const Point3& axisEnd, double otherHalfAxis, double elevation);

}  // namespace drafter
