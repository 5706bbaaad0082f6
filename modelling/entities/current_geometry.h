// Drafting geometry through the current-entity record: typed readers, line and arc writers, the spline of
// a spline-fit polyline, arc angles, object-coordinate conversions and the 4 x 4 matrices of the current
// extrusion and user coordinate system.
//
// The readers look at the record the command layer holds (EntityRecord()) and refuse an entity of another
// type with 150, reading nothing. The writers prepare the record for a new entity, fill it and append it
// to the current space, then draw it:
//
//   Point3 a, b;
//   if (CurrentLineEnds(&a, &b) == 0) ...            // the current entity is a line
//   CurrentArcThroughPoints(p, q, r);                // a new arc in the drawing (none for collinear points)
//
// Matrices are Matrix44 (row-major); column i means the first three rows of column i.
#pragma once

#include "geometry/matrix.h"
#include "geometry/point_vector.h"

namespace drafter {

class ApiSpline;

// ---- Constants ----------------------------------------------------------------------------------------

constexpr double kCurrentGeometryZero = 0.0;
constexpr double kCurrentGeometryFullTurn = 6.283185307179586;
// The knot and control-point tolerance of the spline of a spline-fit polyline.
constexpr double kCurrentSplineTolerance = 1e-10;
// The polyline flag bits read here: closed, spline-fit.
constexpr int kCurrentPolylineClosed = 0x01;
constexpr int kCurrentPolylineSplineFit = 0x04;
// The spline-type value of a cubic spline-fit polyline (the degree is the value minus 3).
constexpr int kCurrentSplineCubic = 6;
// The frame points of a spline-fit polyline: the vertices with this flag.
constexpr int kCurrentVertexFrame = 0x10;

// ---- Readers ------------------------------------------------------------------------------------------

// The two points of a line (types 1 and 21).
int CurrentLineEnds(Point3* start, Point3* end);
// A circle (type 3): the extrusion direction, the centre in world and the radius.
int CurrentCircleData(Vector3* normal, Point3* centre, double* radius);
// An arc (type 8): as a circle, plus the start and end angle.
int CurrentArcData(Vector3* normal, Point3* centre, double* radius, double* start, double* end);
// A face (type 22): its four corners as they stand.
int CurrentFaceCorners(Point3 corners[4]);
// A trace or solid (types 9, 11): corners 3 and 4 exchanged, at the elevation, into world.
int CurrentQuadCorners(Point3 corners[4]);
// A public spline through the frame of the current spline-fit polyline (type 19). 0, or 150 for another
// entity or when the kernel made no spline; the reader's status when the vertices cannot be read.
int SplineFromFitPolyline(ApiSpline** out);

// ---- Writers ------------------------------------------------------------------------------------------

// A new line from points[0] to points[1], appended and drawn: the status of appending and drawing.
int CurrentLineFromPoints(const Point3 points[2]);
// A new arc about centre in the plane of normal, appended and drawn.
int CurrentArcAppend(const Point3& centre, const Vector3& normal, double radius, double start, double end);
// The arc from p1 through p2 to p3 (the circle found in the current user plane, its centre at the plane's
// elevation); nothing when the points allow no circle.
void CurrentArcThroughPoints(const Point3& p1, const Point3& p2, const Point3& p3);

// ---- Angles and object coordinates --------------------------------------------------------------------

// The angle of direction about normal from xAxis, in [0, full turn].
double ArcAngleOf(const Vector3& normal, const Vector3& xAxis, const Vector3& direction);
// The point's coordinates in the object coordinate system of normal.
void PointInOcs(const Vector3& normal, const Point3& point, Point3* out);
// The point taken from the object coordinate system of normal into world, in place.
void PointOcsToWorld(Point3* point, const Vector3& normal);

// ---- Matrices -----------------------------------------------------------------------------------------

// The object frame of the current extrusion, with the current elevation folded into the translation.
void Matrix44FromCurrentExtrusion(Matrix44* out);
// World to the current user coordinate system, and back.
void Matrix44WorldToUcs(Matrix44* out);
void Matrix44UcsToWorld(Matrix44* out);
// The current view's unit direction toward the viewer, in world coordinates (the display's z axis).
Vector3 ViewTowardViewer();
void Matrix44CopyRaw(Matrix44* destination, const Matrix44& source);
void Matrix44SetIdentityRaw(Matrix44* matrix);
void Matrix44Translation(double x, double y, double z, Matrix44* out);

}  // namespace drafter
