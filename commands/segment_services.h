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

// 1 and the meeting point of the lines p0-p1 and p2-p3 when they meet within the tolerance; 0 when they
// are parallel (or either has no length) or skew. With the segment flag set the point must also lie on both
// segments (within the tolerance along each).
int SegmentsIntersect3D(const Point3& p0, const Point3& p1, const Point3& p2, const Point3& p3,
                        int segmentFlag, Point3* outPoint);
// 1 when the point lies in the axis box spanned by a and b grown by the tolerance on every axis.
int SegmentPointInBoxTol(const Point3& point, const Point3& a, const Point3& b, double tolerance);

// Installs both into the entity layer's segment-service hooks.
void SegmentServicesInstall();

}  // namespace drafter
