// Kernel shapes of the display cache tests, made with the kernel's own calls (this file alone sees its
// headers): standalone edges of every record kind and a few bodies.
#pragma once

#include "geometry/point_vector.h"
#include "modelling/kernel/kernel.h"

namespace drafter {
namespace display_probe {

// Standalone edges (the caller owns them).
KernelEntity* LineEdge(const Point3& a, const Point3& b);
// A circle about the origin in the x-y plane; a full turn when start equals end (closed); reversed runs
// the edge against its circle.
KernelEntity* CircleEdge(double radius, double start, double end, bool reversed);
KernelEntity* EllipseArcEdge(double major, double minor, double start, double end);
// A cubic spline edge through the points.
KernelEntity* SplineEdge(const Point3* points, int n);
// A straight edge without vertices.
KernelEntity* OpenEdge();
// Bodies: a torus about the origin, axis z; a box of the size at the origin; a wire body of n
// quarter-circle edges of radius 1 placed along x (curved edges joined in a chain).
KernelBody* TorusBody(double major, double minor);
KernelBody* BoxBody(double size);
KernelBody* CurvedWireBody(int n);

}  // namespace display_probe
}  // namespace drafter
