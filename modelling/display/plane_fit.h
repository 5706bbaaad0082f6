// Plane fits through points, for the kernel edges and regions made from drafting curves.
//
// PlaneFitPoints finds the plane of a point set from its extreme points: the longest extent gives a base
// point and an axis, the point farthest from that axis gives the normal. Results: 1 the points span a plane
// and all lie on it (within kPlaneFitTolerance), 0 they span one but some point lies off it, 2 fewer than
// three points or all on one line (then the normal returned is perpendicular to the line).
#pragma once

#include "geometry/point_arrays.h"
#include "geometry/point_vector.h"

namespace drafter {

// The length tolerance of the fits.
constexpr double kPlaneFitTolerance = 1e-9;

constexpr int kPlaneFitOffPlane = 0;
constexpr int kPlaneFitPlanar = 1;
constexpr int kPlaneFitCollinear = 2;

// Fit of count points; base and normal are written unless count is below 3.
int PlaneFitPoints(int count, const Point3* points, Point3* base, Vector3* normal);
// The same for a Point3Array.
int PlaneFitPointArray(const Point3Array& points, Point3* base, Vector3* normal);
// 1 when the three points are collinear (their fit gives 2), else 0.
int PlaneFitThree(const Point3& a, const Point3& b, const Point3& c);

}  // namespace drafter
