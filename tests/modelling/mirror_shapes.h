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

}  // namespace mirror_shapes
}  // namespace drafter
