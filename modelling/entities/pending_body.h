// The pending body of the profile builders, face-mesh arrays and plane comparison.
//
// Pending body: the geometry library's profile code builds a solid piece by piece (PendingBodyAdd, through
// the CSG seam of the kernel layer); each piece is added to or subtracted from the body pending so far, and
// the caller takes the result with TakePendingBody when its walk ends. The pieces are the half-spaces of
// geometry/solid_definition.h bounded by the builders' extent.
//
// Face-mesh arrays: a kernel facet mesh turned into points, normals and polygon records.
// Plane comparison: whether two planes coincide, and with which orientation.
#pragma once

#include <cstdint>

#include "geometry/point_vector.h"
#include "modelling/kernel/kernel.h"
#include "modelling/kernel/topology.h"

namespace drafter {

// --- Pending body --------------------------------------------------------------------------------------

// (635, 1) a mesh vertex that cannot be numbered.
constexpr int kPendingBodyMessageGroup = 635;
// The builders' extent is the set size times this factor (a half-space reaches well past the profile).
constexpr double kPendingBodyExtentFactor = 4.0;

// Builds the piece of the kind (0 plane, 1 cone, 2 cylinder, 3 sphere, 4 torus) from the frame p, q about
// origin r with sizes a and b (c and d are unused by these builders), additive or subtractive by subtract
// (kind 0: the plane's material side is p x q, turned round when subtract is set, and the piece is always
// additive), and combines it with the pending body. 0, 150 when no piece could be made, 180 when the
// combination was refused (nothing is pending any more), or the combination's status (the operand it would
// have consumed goes to the coincidence walker's collected items).
int PendingBodyAdd(const Vector3& p, const Vector3& q, const Point3& r, double a, double b, double c,
                   double d, int subtract, int kind);
// Hands over the pending body (null when there is none) and forgets it; the subtract flag returns to 0.
void TakePendingBody(KernelBody** out);
// The builders' extent := x times kPendingBodyExtentFactor.
void PendingBodySetExtent(double x);
double PendingBodyExtent();
// 1 while the pending body is subtractive.
int PendingBodySubtractive();
// The boolean kind (KernelBoolean's types) of *p with *q on copies, with the kernel switch off: success
// with a result that is empty or passes its test (a closed solid; with regions, a planar region) keeps the
// result in *q, consumes *p and answers 0; otherwise both are put back and the boolean's status (or 150
// for a result that failed its test) is answered.
int PendingCombine(int kind, KernelBody** p, KernelBody** q, int regions);

// --- Face-mesh arrays ----------------------------------------------------------------------------------

// A polygon record: vertex count (3 or 4), four zero-based vertex numbers (a triangle leaves the fourth
// 0), and a final 0.
struct FaceMeshPolygon {
    std::int32_t count;
    std::int32_t vertices[4];
    std::int32_t end;
};
// The mesh's vertices numbered in first-seen order (polygon by polygon), their points and (withNormals)
// normals, and the polygon records; every output is owned by the caller (delete[]). 0, or 150 for no mesh,
// a mesh without polygons (the fixed text printed) or a polygon of other than 3 or 4 vertices (before
// anything is allocated).
int FaceMeshArrays(const KernelFacetMesh* mesh, int withNormals, int* vertexCount, Point3** points,
                   Vector3** normals, int* polygonCount, FaceMeshPolygon** polygons);

// --- Plane comparison ----------------------------------------------------------------------------------

struct PlanePair {
    Point3 point[2];
    Vector3 normal[2];  // unit normals
};
// 1 the same plane and orientation, -1 the same plane facing the other way, 0 different.
int PlaneCompare(const PlanePair& planes);
// The bound the absolute dot product of the normals must exceed, the distance within which each point
// lies on the other plane, and the dot product above which the orientations agree.
constexpr double kPlaneNormalThreshold = 1.0 - 1e-9;
constexpr double kPlaneTolerance = 1e-8;
constexpr double kPlaneOrientationThreshold = 0.0;

}  // namespace drafter
