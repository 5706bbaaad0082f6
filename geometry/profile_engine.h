// The profile and solid-primitive engine: extruded and revolved profiles and solid primitives expressed
// as CSG trees of half-space definitions (geometry/solid_definition.h), which CsgBuildBody hands to the
// kernel.
//
// A profile is a closed loop of points (x, y, bulge): the bulge belongs to the segment from the point to
// the next one (0 for a straight segment), and the loop closes from the last point back to the first (a
// last point equal to the first is dropped). An extrusion lies in the plane of the axes a and b and runs
// along a x b; a revolution turns the profile about its y axis (x >= 0 throughout).
//
// The profile solver checks the loop (at least two points, no zero-length or crossing segments, no
// segment repeated), cuts the polygon of its chords into convex pieces (the triangles of
// TriangulatePolygon merged while they stay convex) and lists the arcs. The engine then walks that
// decomposition: each convex piece becomes a leaf bounded by the planes of its edges and the two caps,
// the pieces are united, and each arc (in reverse index order) adds or subtracts the part of a cylinder
// beyond its chord. A revolution does the same in (r, z) with planes, cylinders and cones about the axis,
// tori for the arcs, and a wedge cut away when the angle is less than a full turn.
//
// Module state (the segment table, the decomposition, the tolerance set, the engine's tree root)
// belongs to the editing thread.
#pragma once

#include "geometry/csg_kernel.h"
#include "geometry/solid_definition.h"

namespace drafter {

// At most this many points per profile.
constexpr int kProfileMaxPoints = 500;

// Message groups (data/messages/0572_solid_engine.txt).
constexpr int kPrimitiveMessageGroup = 572;     // 1: one size not positive, 2: two sizes
constexpr int kProfileNodeMessageGroup = 580;   // 1: no memory for the decomposition
constexpr int kProfileChainMessageGroup = 581;  // 1: no memory for a node chain
constexpr int kProfileLimitMessageGroup = 582;  // 1: extrusion, 2: revolution over the point limit

// Tolerance modes: 1 the fine set, any other value the default set.
constexpr int kProfileModeFine = 1;

// --- Records
// --------------------------------------------------------------------------------------------------

// One segment of the ordered profile.
struct ProfileSegment {
    int isArc = 0;
    double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
    double bulge = 0.0;
    double cx = 0.0, cy = 0.0, radius = 0.0;
    double start = 0.0, end = 0.0;  // counter-clockwise from start to end
    int side = 1;                   // +1 the arc adds material beyond its chord, -1 it takes it away
};

struct ProfileSegmentTable {
    ProfileSegment* segments = nullptr;
    int count = 0;
};

// A node of the decomposition: a convex piece (payload: count, then the point indices) or an arc (index:
// its segment).
constexpr int kProfileNodePiece = 0;
constexpr int kProfileNodeArc = 1;
struct ProfileNode {
    int kind = kProfileNodePiece;
    ProfileNode* next = nullptr;
    ProfileNode* child = nullptr;
    ProfileNode* parent = nullptr;
    int index = -1;
    void* payload = nullptr;
};

// An implicit line a x + b y + c = 0 with the two points it was made from.
struct ProfileLine {
    double a = 0.0, b = 0.0, c = 0.0;
    double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
};

// --- Profiles
// -------------------------------------------------------------------------------------------------

// Extrusion of count points (x, y, bulge) in the plane of a and b by h (h > 0: h x ProfileHeightFactor,
// else ProfileDefaultHeight). 0 with *out the tree, or kModelFailed.
int ProfileFromPoints(const Point3* points, const Vector3& a, const Vector3& b, int count, double h, int mode,
                      CsgNode** out);
// Revolution of count points (x = radius, y = height along the axis) about the y axis by angle (radians,
// made positive). 0 with *out the tree, or kModelFailed.
int ProfileRevolveFromPoints(const Point3* points, int count, double angle, int mode, CsgNode** out);
// A kernel wire through n points placed by matrix (sixteen doubles); the loop must be closed.
int ProfileWireFromPoints(int n, const Point3* points, const double* matrix, KernelBody** out);
// The kernel body of a circle (start == end) or arc.
int ProfileBodyFromArc(const Point3& centre, const Vector3& normal, double radius, double start, double end,
                       KernelBody** out);

// --- Primitives
// -----------------------------------------------------------------------------------------------

// A sphere of the radius, placed by matrix (sixteen doubles).
int CsgPrimitiveA(double radius, const double* matrix, int mode, CsgNode** out);
// A cylinder of the radius and height along z from z = 0, placed by matrix.
int CsgPrimitiveB(double radius, double height, const double* matrix, int mode, CsgNode** out);
// out = Rz (az) x Ry (ay) x Rx (ax) with the angles times ProfileAngleFactor, column 3 = (tx, ty, tz).
void MatrixFromAnglesTranslation(double* out, double tx, double ty, double tz, double ax, double ay,
                                 double az);
// m = Ry (angle) x m.
void RotateAboutYRaw(double* m, double angle);
// A definition from a placement: a = unit column 0, normal = unit (a x column 1), origin = column 3.
int CsgAddDefinitionFromMatrix(const double* m, double s1, double s2, int flag, int kind);

// The engine's tree root: take the current leaf as a tree, free the root, combine two trees (type 1
// intersection, 2 union, otherwise left minus right; null on no memory).
CsgNode* CsgRootTake();
void CsgRootClear();
CsgNode* CsgRootCombine(CsgNode* left, CsgNode* right, int type);

// --- Segment helpers
// ------------------------------------------------------------------------------------------

// 0 when the points coincide; x1 ~ x2 gives x = x1, y1 ~ y2 gives y = y1, otherwise (m, 1, -(y2 + m x2)).
int ProfileLineRecord(double x1, double y1, double x2, double y2, ProfileLine* out);
// 0, 1 or 2 points (x, y pairs into out) where the line meets the circle.
int ProfileLineCircle(const ProfileLine* line, double cx, double cy, double radius, double* out);
// 1 when the point (x, y) lies on the straight segment or on the arc segment.
int ProfileOnSegment(const double* point, const ProfileSegment* segment);
int ProfileOnArc(const double* point, const ProfileSegment* segment);
// The end of segment i: an arc's from its centre, radius and end angle; a line's stored point.
void SegmentEndPoint(const ProfileSegmentTable* table, int i, double* x, double* y, int* isArc);
// 1 when a straight segment and the next one are both straight and have the same ends.
int ProfileHasDuplicateSegment(const ProfileSegmentTable* table, int count);

// --- Decomposition nodes
// --------------------------------------------------------------------------------------

ProfileNode* ProfileNodeNew(int kind, int index, void* payload);
// Frees a chain linked through next, with payloads and children.
void ProfileNodesFree(ProfileNode* chain);
void ChainFreeRecursive(ProfileNode* node);

}  // namespace drafter
