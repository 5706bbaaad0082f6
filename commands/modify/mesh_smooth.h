// Mesh surface smoothing: the drawn surface of the current polygon mesh replaced by a Bezier, quadratic or
// cubic B-spline surface fitted to its vertices, sampled at the two smoothing densities. The vertices the
// user made stay as frame vertices (flag 16); the samples follow the first vertex as spline-fit vertices
// (flags 72).
//
//     EntityLoadById(meshHeader);
//     MeshSmoothCommand(0);     // → -6 done or refused (a message says which), else the break check's value
//
// The surface type setting: bit 8 Bezier; bit 4 B-spline with bit 1 quadratic or bit 2 cubic (5, 6, 8 the
// usual values). The densities' absolute values, clamped to 2..200, are the sampling steps.
#pragma once

namespace drafter {

constexpr int kMeshSmoothGroup = 316;
// The answer of a finished or refused smoothing, and of a break check that found no break.
constexpr int kMeshSmoothGoOn = -6;
// A break check's answer when the user broke off.
constexpr int kMeshSmoothBroken = -4;
constexpr int kMeshSmoothBezierMax = 11;
constexpr int kMeshSmoothDensityMin = 2;
constexpr int kMeshSmoothDensityMax = 200;

constexpr int kSurfaceTypeQuadratic = 1;
constexpr int kSurfaceTypeCubic = 2;
constexpr int kSurfaceTypeBSpline = 4;
constexpr int kSurfaceTypeBezier = 8;

// The mesh whose header is loaded in the record is smoothed. quiet non-zero suppresses progress and the
// break message and is handed to the break check.
int MeshSmoothCommand(int quiet);

// The break check: kMeshSmoothGoOn, or kMeshSmoothBroken when the user asked to break off (it keeps the
// window messages flowing). Tests replace it; null restores the default. Returns the previous one.
using MeshSmoothBreakCheck = int (*)(int quiet);
MeshSmoothBreakCheck MeshSmoothBreakCheckSet(MeshSmoothBreakCheck check);

// MESHSMOOTH: a polygon mesh is picked, any earlier fit removed and the surface smoothed; one undo step.
int MeshSmoothPickCommand();

}  // namespace drafter
