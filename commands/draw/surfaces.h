// Surfaces from picked curves (message group 129): a ruled surface between two curves, a tabulated surface
// that sweeps a path along a direction, a surface of revolution of a path about an axis, and a surface
// bounded by four edges that touch end to end. Each is built as a polygon mesh (a polyline header with
// mesh flags, one mesh vertex per point row by row, a sequence end) in the current space, as one undoable
// step; a user break takes the partial mesh back.
//
//     MeshRuledSurface(nullptr, 0);        // asks for two curves
//     MeshRevolvedSurface(ids, angles);    // the path and axis given, the angles too: no prompts
//
// The curves are divided into the drawing's surface densities (header 16-bit values, kHeaderPosSurface...);
// the division points go through a temporary stream (the division stream) and are read back by index.
#pragma once

#include <cstdint>

#include "foundation/object_id.h"

namespace drafter {

constexpr int kSurfaceGroup = 129;

// Header positions of the settings the commands read (16-bit values and a flag of the drawing header;
// these positions are ours, chosen among the header's values whose defaults fit: 8, 6, 6 and 0).
constexpr int kHeaderPosSurfaceSegments = 55;  // the segment setting of the wireframe edge surface
constexpr int kHeaderPosSurfaceDensity1 = 56;  // first surface density
constexpr int kHeaderPosSurfaceDensity2 = 57;  // second surface density
constexpr int kHeaderPosSurfaceOutput = 37;    // non-zero: wireframe output in an anonymous block
// The segment setting that replaces 0.
constexpr int kSurfaceSegmentsDefault = 8;
// The wireframe's anonymous block: its name (the table numbers it) and flags (anonymous).
constexpr const char* kSurfaceWireBlockName = "*U";
constexpr std::uint8_t kSurfaceWireBlockFlags = 0x01;

// Densities below 2 are raised to it, above the 16-bit vertex limit lowered.
constexpr int kSurfaceDensityMin = 2;
constexpr int kSurfaceDensityMax = 1024;
// Mesh flags (written in every drawing: never change).
constexpr std::int16_t kSurfaceMeshFlag = 16;
constexpr std::int16_t kSurfaceClosedM = 1;
constexpr std::int16_t kSurfaceClosedN = 32;
constexpr std::int16_t kSurfaceMeshVertexFlag = 64;
// Full revolution: |included - full turn| below this (radians).
constexpr double kSurfaceAngleTolerance = 1e-9;
// End points of edges meet within this (drawing units).
constexpr double kSurfaceJoinTolerance = 1e-6;
// The blend constants of the edge surface, Lu = 1 - u^2 (a u + b) with a + b = 1: the cubic that falls
// from 1 to 0 with zero slope at both ends.
constexpr double kSurfaceBlendA = -2.0;
constexpr double kSurfaceBlendB = 3.0;
// A typed point finds the curve passing within this of it when the pick query answers nothing (console).
constexpr double kSurfaceTypedPickTolerance = 1e-6;
// The division stream's name.
constexpr const char* kSurfaceStreamName = "dfsurfdiv";

// (129,16) pick prompt of a ruled curve, formatted with (129,17) first / (129,18) second; (129,19)
// unusable; (129,20) same curve; (129,21) two points; (129,22) open and closed. (129,23) tabulated path,
// (129,24) direction, (129,25) same, (129,26) unusable direction; the path message (129,43). (129,27)
// revolved path, (129,28) unusable, (129,29) axis, (129,30) same, (129,31) unusable axis, (129,32) start
// angle, (129,33) included angle formatted with (129,34) / (129,35). (129,36) segment setting replaced.
// (129,37) edge prompt with its number, (129,38) unusable, (129,39) twice, (129,40) joined twice by its
// start, (129,41) by its end, (129,42) touches no other. Ours: (129,43) the path message, (129,44) wireframe
// output not available, (129,45) a curve of no length.
constexpr int kSurfaceMsgPathUnusable = 43;

// Two entity ids (the curves without prompts).
struct SurfaceCurvePair {
    ObjectId first;
    ObjectId second;
};
// Start and included angle (radians).
struct SurfaceAnglePair {
    double start;
    double included;
};

// → the new mesh's polyline header, or null (failure, cancel, break, wireframe mode).
ObjectId MeshRuledSurface(const SurfaceCurvePair* curves, int reverse);
ObjectId MeshTabulatedSurface(const SurfaceCurvePair* curves);
ObjectId MeshRevolvedSurface(const SurfaceCurvePair* curves, const SurfaceAnglePair* angles);
ObjectId MeshEdgeSurface(void* context);
// Highlights again every picked curve still marked.
void MeshCurvesRehighlight();

// The blend weight 1 - u^2 (a u + b).
double SurfaceBlendWeight(double u);

}  // namespace drafter
