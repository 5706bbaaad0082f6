// The ellipse entity made by the ellipse command: the modelling layer's side of ELLIPSE.
//
// The command (commands/draw/ellipse_ring_polygon.h) reads the axes in the user coordinate system and hands
// them here through the hook that EllipseCreateInstall (start-up) installs:
//
//     EllipseEntityCreate(centre, axisEnd, otherHalfAxis, elevation);   // → 0 made, else the input result
//
// The first axis runs from the centre to the axis end; the ratio is the other half axis over the first, and
// when it is above 1 the axes swap (the major axis is always the longer). With the command's arc flag set
// the start and end angles (counter-clockwise from the major axis, in the plane of the UCS) are asked and
// an elliptical arc is made.
#pragma once

#include "geometry/point_vector.h"

namespace drafter {

int EllipseEntityCreate(const Point3& centre, const Point3& axisEnd, double otherHalfAxis, double elevation);

// Installs EllipseEntityCreate as the ellipse command's creation hook (start-up).
void EllipseCreateInstall();

}  // namespace drafter
