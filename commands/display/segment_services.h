// Segment services of the command layer that the entity classes use: the meeting point of two lines in
// space and the tolerant point-in-box test.
//
// The entity layer reaches them through the hooks of entities/geometry_helpers.h, which
// SegmentServicesInstall fills at start-up.
#pragma once

#include "geometry/point_vector.h"

namespace drafter {

// The relative factor of SegmentsIntersect3D: two lines meet when their nearest points lie within the
// largest absolute coordinate of the four points times this (at least the geometric tolerance).
inline constexpr double kSegmentsMeetRelFactor = 1e-10;
// The angle factor: the lines are parallel when |u x v| < |u| |v| x this.
inline constexpr double kSegmentsParallelFactor = 1e-10;

// sqrt(a^2 + b^2).
double Hypot(double a, double b);

// 1 and the meeting point of the lines p0-p1 and p2-p3 in out when they meet within the tolerance t (the
// largest absolute coordinate of the four points times kSegmentsMeetRelFactor, at least the geometric
// tolerance), else 0. Both directions shorter than t, or parallel: 0. Exactly one shorter than t: its first
// point when it lies on the other line (within t on every axis). Skew lines (further apart than t): 0.
// With bounded set the point must also lie in the box of each segment grown by t.
int SegmentsIntersect3D(const Point3 points[4], int bounded, Point3* out);
int SegmentsIntersect3D(const Point3& p0, const Point3& p1, const Point3& p2, const Point3& p3,
                        int segmentFlag, Point3* outPoint);
// 1 when, on each of x, y and z, min(a, b) - tol <= point <= max(a, b) + tol. Callers reach it as
// PointInBoxTol (entities/geometry_helpers.h), whose hook SegmentServicesInstall fills.
int SegmentPointInBoxTol(const Point3& point, const Point3& a, const Point3& b, double tolerance);

// Installs both into the entity layer's segment-service hooks.
void SegmentServicesInstall();

}  // namespace drafter
