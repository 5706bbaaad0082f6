// Geometry helpers of the kernel bridge: the kernel transform of a matrix, clipping a line to a box, a
// line-plane meeting point, and the ellipse constructions behind the elliptical arc through points and the
// projection of an ellipse onto a plane.
//
// Plain doubles only: nothing here calls the kernel. Failures are the return value (kModelFailed, or 0 for
// the yes/no helpers); nothing prints. Matrix columns: GetMatrixColumn, SetMatrixColumn and
// SetMatrixColumnValues (geometry/matrix.h); angles into [0, 2 pi): NormalizeAngle (geometry/scalar_math.h).
#pragma once

#include "geometry/matrix.h"
#include "geometry/point_vector.h"
#include "modelling/kernel/kernel.h"

namespace drafter {

// The tolerance of these helpers (scale test, clipping, conic checks).
constexpr double kBridgeTolerance = 1e-9;

// --- Kernel transform ----------------------------------------------------------------------------------

// The kernel transform of m: rigid from the translation and the unit x and y axes, a uniform scale by the
// mean axis length when it differs from 1, a reflection when the frame is left-handed. 150 when the mean
// is not above the tolerance or the axis lengths differ (relative sum of differences above it).
int KernelTransformFromMatrix(const Matrix44* m, KernelTransform* out);
// Maps a point as the kernel transform does (the check of the conversion).
Point3 KernelTransformApply(const KernelTransform& t, const Point3& p);

// --- Lines, planes and boxes ---------------------------------------------------------------------------

// Clip modes of SegmentClipToBox.
constexpr int kClipLine = 0;
constexpr int kClipRay = 1;
constexpr int kClipSegment = 2;
// Clips the line through a and b (infinite, ray from a, or segment a-b) to the box low-high. *hit is 1 with
// the clipped ends in near and far, else 0 (near and far not written). An axis along which the line does
// not move limits nothing, unless the line runs beside the box on it (a miss). Returns *hit.
int SegmentClipToBox(const Point3& a, const Point3& b, const Point3& low, const Point3& high, Point3* near,
                     Point3* far, int* hit, int mode);
// x = the point where the line through p with direction d meets the plane through q with normal n.
void LinePlaneMeet(const Point3& p, const Point3& q, const Vector3& n, const Vector3& d, Point3* x);
// 1 when (p - a) x (c - a), (c - a) x (b - a), (b - a) x (p - a) pairwise have dot products of one strict
// sign: p lies in the region opposite the triangle's corner at a.
int PointInTriangleSide(const Point3& a, const Point3& p, const Point3& b, const Point3& c);

// --- Ellipse constructions (points in the 2-D frame of the ellipse's plane, z = 0) ---------------------

struct EllipseRecord {
    Point3 centre;
    Vector3 normal;
    Vector3 majorAxis;   // length: the major radius
    double ratio = 0.0;  // minor / major, at most 1
};

// The ellipse about centre through p0, p1, p2 (the arc from p0 through p1 to p2, or reversed). order is set
// to -1 -1 -1, or to (j, b, a) when the points with their mirrors are not convex at given point j. 0 or 150.
int EllipseFromCentreAndThreePoints(const Point3& centre, const Point3& p0, const Point3& p1,
                                    const Point3& p2, EllipseRecord* out, double* start, double* end,
                                    int order[3]);
// The convexity test of the six points (relative to the centre, given points first, then mirrors): 1 and
// (j, b, a) at the first concave given point j, else 0.
int EllipseAngleOrder(const Point3 points[6], int order[3]);
// The ellipse with the diameter points[i]-points[j], major axis towards points[axisPoint], through
// points[thirdPoint]; the arc between points 0 and 2 that runs through point 1. 0 or 150.
int EllipseFromDiameterAndPoint(const Point3 points[3], int i, int j, int axisPoint, int thirdPoint,
                                EllipseRecord* out, double* start, double* end);
// The ends of the projection along d of the ellipse (centre r, conjugate directions u and w) onto the plane
// through p with normal q. 1 with end1, end2 and the angle; 0 when d leaves the plane of u and w or runs
// parallel to the target plane.
int EllipseFromConjugateDirections(const Point3& p, const Vector3& q, const Vector3& d, const Point3& r,
                                   const Vector3& u, const Vector3& w, Point3* end1, Point3* end2,
                                   double* angle);
// The axes of the projected ellipse: *r moves onto the plane, *u becomes the major and *w the minor
// semi-axis (w zero for a flat ellipse).
void EllipseAxesFromConjugate(const Point3& p, const Vector3& q, const Vector3& d, Point3* r, Vector3* u,
                              Vector3* w);

}  // namespace drafter
