// Bodies for the topology mirror tests, made with the kernel's own builders.
#pragma once

#include "modelling/kernel/kernel.h"

namespace drafter {
namespace mirror_shapes {

// A 4 x 4 x 4 box about the origin with a 2 x 2 x 2 cavity about the origin (one solid, two shells).
KernelBody* BoxWithCavity();
// The box with its cavity, then two 0.4 cubes inside the cavity as solids of their own (three lumps).
KernelBody* CavityWithTwoIslands();
// The twelve faces of two unit cubes that share only one edge, sewn into one shell (the shared edge
// has four faces).
KernelBody* TwoCubesSharingAnEdge();
// Three boxes as lumps of their own: 4 x 4 x 4 about the origin, 1 x 1 x 1 about the origin (inside the
// first), and 1 x 1 x 1 at (10, 10, 10).
KernelBody* ThreeBoxes();
// A disc of radius 1 on the plane z = 0 (its boundary is one closed edge with one vertex).
KernelBody* Disc();
// A cylinder of radius 1 and height 2 (closed edges, a seam).
KernelBody* Cylinder();
// A unit box beside a wire made of one of the box's edges (that edge has two face coedges and a
// wire's).
KernelBody* BoxWithAWireOnAnEdge();

// A sheet of one rational B-spline face over [0, 1] x [0, 1]: degree 2 in u (knots 0, 0, 0, 1, 1, 1),
// degree 1 in v (knots 0, 0, 1, 1), control points (i, j, i * j) with weight 2 on the middle row.
KernelBody* SplineSheet();
// A plane face with no boundary at all (no loops, no edges, no vertices).
KernelBody* PlaneWithoutLoops();
// A 2 x 2 square face on z = 0 with a second loop of one degenerated edge (no curve) at its centre.
KernelBody* PlaneWithPointLoop();
// A sheet of one face on a surface of linear extrusion (a kind the topology interface does not list).
KernelBody* ExtrusionSheet();
// A cone solid along z from radius 1 at z = 0 to a point at z = 2.
KernelBody* PointedCone();
// A prism of height 2 along z over the ellipse about the origin with radius rx along x and ry along y
// (rx >= ry; equal radii make a circle).
KernelBody* EllipticPrism(double rx, double ry);

}  // namespace mirror_shapes
}  // namespace drafter
