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
// A disc of radius 1 on the plane z = 0 (its boundary is one closed edge with one vertex).
KernelBody* Disc();
// A cylinder of radius 1 and height 2 (closed edges, a seam).
KernelBody* Cylinder();
// A solid of n x 1 unit cubes fused along x, then each top face split into n strips: a solid of many
// faces (about 4 n + 2 n faces); n rows of cubes. Used by the benchmark.
KernelBody* ManyFacedSolid(int faces);
// The number of faces, edges and vertices of the body's shape, counted by a plain walk of the kernel.
int KernelWalkCount(KernelBody* body);

}  // namespace mirror_shapes
}  // namespace drafter
