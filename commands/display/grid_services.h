// The command layer's services of the grid and the cursor pipeline: the rotation of a list of 2-D points
// (the grid takes its quadrilaterals into the snap frame with it), the ortho constraint of the cursor and
// when it applies.
//
//     GridCommandServicesInstall();   // start-up: both into the display services, the rest kept
#pragma once

#include "geometry/point_vector.h"

namespace drafter {

// Rotates count 2-D points (x, y pairs) about (baseX, baseY) by angle, counter-clockwise, into out (out may
// be points).
void PointListRotateAboutBase(const double* points, double* out, int count, double baseX, double baseY,
                              double angle);
// The ortho constraint of the cursor: point forced onto the horizontal or vertical line through base (in
// the snap frame; the isometric axes of the current plane with isometric snap) into out → 1; in a
// perspective view out = point and 0. Ortho is on (the display services' orthoOn) while the drawing's
// ortho flag is set and the point being read is drawn from a base point.
int OrthoConstrainPoint(const Point3* base, const Point3* point, Point3* out);

void GridCommandServicesInstall();

}  // namespace drafter
