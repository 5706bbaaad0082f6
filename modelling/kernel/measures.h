// Measures and mass properties of kernel bodies: lengths, areas, centroids, the mass properties of solids,
// the area moments of planar regions, principal moments, and area moments carried from one frame of a plane
// to another.
//
// Integrals come from the kernel with the requested relative accuracy kMeasureAccuracy and report the
// accuracy they achieved. Every double output is reset to 0 first.
//
// Conventions of the solid measures: the inertia tensor is taken about the origin of the coordinates: its
// diagonal holds the moments of inertia (tensor[0][0] = the integral of y^2 + z^2), its other entries the
// products of inertia (tensor[0][1] = the integral of x y), so that the moments and products of several
// solids add up. The principal moments and axes are about the centroid (KernelPrincipalMoments).
//
// Planar moments of a region are taken in a frame of its plane (origin, unit x axis, unit y axis): area A,
// centroid (cx, cy), Ixx = the integral of y^2 and Iyy = the integral of x^2, the product Ixy = the integral
// of x y, all about the frame's origin, and the extents of the region along the frame's axes, in the order
// low x, low y, high x, high y.
#pragma once

#include "geometry/point_vector.h"
#include "modelling/kernel/kernel.h"

namespace drafter {

// The relative accuracy the measures ask of the kernel's integrals.
constexpr double kMeasureAccuracy = 1e-6;
// Where the mass-properties integral puts its reference point inside the body's box (one half: the box's
// centre), and the factor that turns moments of inertia into planar second moments.
constexpr double kMassReferenceFactor = 0.5;
constexpr double kInertiaToSecondMoment = 0.5;

// The area of the body's faces. 150 for a null body or a failed integral (area 0).
int KernelBodyArea(KernelBody* body, double* area);
// The length of the body: its wire edges, plus each edge of its faces once. Seam edges, where a face
// meets itself, and degenerate edges count nothing. 150 for a null body or a failed measure (length 0).
int KernelBodyLength(KernelBody* body, double* length);
// Length, area, volume, centroid, inertia tensor (about the origin), principal moments and axes (about the
// centroid), the box and the achieved accuracy (the larger of the area's and the volume's). The volume
// integral runs in the busy bracket with a poll for a break before each pass: a break gives 180 with
// length and area set. 150 for a null body or a failed integral.
int KernelMassProperties(KernelBody* body, double* length, double* area, double* volume, Point3* centroid,
                         double tensor[3][3], double principal[3], Vector3 axes[3], Point3* low, Point3* high,
                         double* accuracy);
// The centroid of a planar face. 0 (150 for an entity that is not a face).
int KernelFaceCentroid(KernelEntity* face, Point3* out);
// The centroid of a planar region (its one face's, or the area-weighted mean of its faces'). 150 for a
// body that is no planar region or has no face of any area.
int KernelRegionCentroid(KernelBody* region, Point3* out);
// The planar moments of a region in a frame of its plane (the first face of any area sets it; its normal
// is that face's), with its perimeter and the achieved accuracy. 150 for a body that is no planar region.
int KernelRegionMoments(KernelBody* region, double* area, double* perimeter, Point2* centroid, double* ixx,
                        double* iyy, double* ixy, double extents[4], Point3* origin, Vector3* xAxis,
                        Vector3* yAxis, double* accuracy);
// The principal moments of inertia and axes about the centroid of a body of mass |s| whose centroid is
// m1, from its moments of inertia and products about the origin (xy, yz, zx, as the tensor of
// KernelMassProperties holds them). A negative s negates the tensor and the principal moments. 150 when
// an axis comes out shorter than KernelAngleTolerance.
int KernelPrincipalMoments(double s, const double m1[3], const double inertia[3], const double products[3],
                           double principal[3], Vector3 axes[3]);
// Re-expresses planar moments taken in the old frame in the new frame of the same plane, in place: a frame
// facing the other way mirrors them in the x axis first; then they turn by the angle from the old x axis
// to the new one and move to the new origin by the parallel-axis rule. The extents become the box of the
// turned extents.
void PlanarMomentsToFrame(double area, Point2* centroid, double extents[4], double* ixx, double* iyy,
                          double* ixy, const Point3& oldOrigin, const Vector3& oldX, const Vector3& oldY,
                          const Point3& newOrigin, const Vector3& newX, const Vector3& newY);

}  // namespace drafter
