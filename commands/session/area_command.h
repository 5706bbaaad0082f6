// AREA: measures the area and perimeter of a polygon given point by point, or of a picked circle,
// polyline or closed curve, and reports them. In its add and subtract modes it keeps a running total over
// several measurements. The last area and the last perimeter are left in two header values of the drawing
// (recorded for undo, without marking the drawing modified), where programs and other commands read them.
//
//     AreaCommand();   // a command entry of the dispatcher
//
// The measuring steps leave their result in the module state (AreaResultGet): area, perimeter and the
// computation error flag that a polygon of fewer than three points or an entity without an area raises.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/point_vector.h"

namespace drafter {

// ---- Module constants
// ---------------------------------------------------------------------------------------

constexpr int kAreaGroup = 24;

// The positions of the last area and the last perimeter among the header reals (values of the drawing:
// filed with it, so never move them).
constexpr int kHeaderPosLastArea = 84;
constexpr int kHeaderPosLastPerimeter = 85;

// Modes: one measurement, adding, subtracting.
constexpr int kAreaModeSingle = 0;
constexpr int kAreaModeAdd = 1;
constexpr int kAreaModeSubtract = -1;

// Keywords of (24, 5): 1 and 4 measure a picked entity, 2 adds, 3 subtracts.
constexpr int kAreaKeyEntity = 1;
constexpr int kAreaKeyAdd = 2;
constexpr int kAreaKeySubtract = 3;
constexpr int kAreaKeyObject = 4;

// Request flags of the first point: with the 2-D entry setting on, the z takes the current elevation.
constexpr std::uint32_t kAreaFlags2D = 0x0C;
constexpr std::uint32_t kAreaFlags3D = 0x400C;

// The marker texts that stand for the add and subtract options in their own mode.
constexpr const char* kAreaAddMarker = "/<ADDING>";
constexpr const char* kAreaSubtractMarker = "/<SUBTRACTING>";

// ---- Module state
// -------------------------------------------------------------------------------------------

struct AreaResult {
    double area = 0.0;
    double perimeter = 0.0;
    int error = 0;         // the computation error flag
    int openPolyline = 0;  // the measured polyline was open
};
AreaResult& AreaResultGet();

// ---- Measuring
// ----------------------------------------------------------------------------------------------

// Area (signed, counter-clockwise positive) and perimeter of a closed polygon in the x-y plane; an edge
// with a bulge b is the arc of 4 arctan(b) over it (positive counter-clockwise). Open: the perimeter
// leaves out the closing edge (the area is that of the closed figure). Fewer than three points without
// bulges, or no area: *error raised.
void AreaOfPolygon(const std::vector<Point3>& points, const std::vector<double>& bulges, bool closed,
                   double* area, double* perimeter, int* error);
// The same for a three-dimensional polygon (straight edges): the area of its plane.
void AreaOfPolygon3D(const std::vector<Point3>& points, bool closed, double* area, double* perimeter,
                     int* error);

// Reads the points of a polygon that starts at (x, y, z) (UCS), with the rubber band from the previous
// point, until an empty answer → 0 with the result in the module state, or the input result (cancel).
int AreaByPoints(double x, double y, double z);
// Picks an entity and measures it → its type code (3 circle, 19 polyline, 26 object entity, another type
// after reporting that it has no area), or 0 when nothing was picked (empty answer), or the cancel result.
int AreaOfEntity();
// Prints "label area and perimeter" through (24, 15) in the drawing's units.
void AreaValuesPrint(const char* label, double area, double perimeter);

// ---- The command
// --------------------------------------------------------------------------------------------

int AreaCommand();

}  // namespace drafter
