// The command layer's services of the grid and the cursor pipeline: the rotation of a list of 2-D points
// (the grid takes its quadrilaterals into the snap frame with it) and the ortho constraint of the cursor.
//
//     GridCommandServicesInstall();   // start-up: both into the display services, the rest kept
#pragma once

#include "geometry/point_vector.h"

namespace drafter {

// Rotates count 2-D points (x, y pairs) about (baseX, baseY) by angle, counter-clockwise, into out (out may
// be points).
void PointListRotateAboutBase(const double* points, double* out, int count, double baseX, double baseY,
                              double angle);
// The ortho constraint of the cursor: until the ortho command is built the point stays as it is (out =
// point) and the answer is 0 (not adjusted).
int OrthoConstrainPoint(const Point3* base, const Point3* point, Point3* out);

void GridCommandServicesInstall();

}  // namespace drafter
