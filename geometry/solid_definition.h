// Solid definitions, their coincidence test and the CSG tree that becomes a kernel body.
//
// A SolidDefinition is one half-space: a surface and the side of it where the material lies. A leaf of
// the CSG tree lists the definitions whose half-spaces bound one primitive (the primitive is their
// intersection), or holds a body made elsewhere; boolean nodes combine two subtrees. Before the kernel
// builds a tree, every definition is compared with the ones already registered and snapped onto them
// (coincident surfaces made exactly coincident, nearly parallel ones exactly parallel and coaxial, nearly
// perpendicular ones exactly perpendicular), which spares the kernel's booleans the near-coincidences
// that make them fail. The comparisons use a relative tolerance from the kernel's resolution.
//
// Module state (the current leaf, the registered definitions, the collected bodies, the tolerance and the
// progress counters) belongs to the editing thread; CsgFree with clear resets it.
#pragma once

#include "foundation/small_array.h"
#include "geometry/csg_kernel.h"
#include "geometry/matrix.h"
#include "geometry/point_vector.h"

namespace drafter {

// --- Definitions
// ---------------------------------------------------------------------------------------------

// The kinds of half-space, as the kernel builds them (the bridge and the tests' fake kernel alike).
// n = a x b is the axis (or the normal of a plane); distances in the frame (a, b, n) from the origin are
// u, v and w. flag 0 puts the material where the test below holds, flag 1 on the other side.
//   0 plane     w >= 0: the side a x b points to.
//   1 cone      w >= 0 and u^2 + (v / s2)^2 <= (s1 w)^2: one nappe, apex at the origin, s1 the tangent of
//               the half-angle, s2 the ratio of the section's axes (1 for a round cone).
//   2 cylinder  (u / s1)^2 + (v / s2)^2 <= 1: radii s1 along a and s2 along b.
//   3 sphere    |p - origin| <= s1.
//   4 torus     (sqrt(u^2 + v^2) - s1)^2 + w^2 <= s2^2: s1 the radius of the centre circle, s2 of the tube.
constexpr int kDefPlane = 0;
constexpr int kDefCone = 1;
constexpr int kDefCylinder = 2;
constexpr int kDefSphere = 3;
constexpr int kDefTorus = 4;

struct SolidDefinition {
    int kind = kDefPlane;
    int flag = 0;
    double s1 = 0.0;
    double s2 = 0.0;
    Point3 origin;
    Vector3 a{1.0, 0.0, 0.0};
    Vector3 b{0.0, 1.0, 0.0};
};

void SolidDefinitionInit(SolidDefinition* d, const Vector3& a, const Vector3& b, const Point3& origin,
                         double s1, double s2, int flag, int kind);
void SolidDefinitionDefault(SolidDefinition* d);
void SolidDefinitionAssign(SolidDefinition* d, const SolidDefinition* src);

// 0 different, 1 the same surface with the same sense, 2 the same plane with the opposite sense.
int GeomDefCompare(const SolidDefinition* A, const SolidDefinition* B);
int SolidDefinitionsParallel(const SolidDefinition* A, const SolidDefinition* B);
int SolidDefinitionsPerpendicular(const SolidDefinition* A, const SolidDefinition* B);
// |(originA - originB) x nA|.
double SolidDefinitionAxisDistance(const SolidDefinition* A, const SolidDefinition* B);
// D takes L's flag, sizes and axes and is moved onto L's plane, L's axis line or L's origin.
void SolidDefinitionUnify(SolidDefinition* D, const SolidDefinition* L);
// D's normal becomes exactly +-L's (its former sense kept); nearly one axis line becomes one.
void SolidDefinitionAlignParallel(SolidDefinition* D, const SolidDefinition* L);
// D's normal becomes exactly perpendicular to L's.
void SolidDefinitionAlignPerpendicular(SolidDefinition* D, const SolidDefinition* L);
// The mirror image in the plane x = 0, material kept on the mirrored side.
void SolidDefinitionMirror(SolidDefinition* D);
void SolidDefinitionScale(SolidDefinition* D, const Point3& centre, double k);
void SolidDefinitionTransform(SolidDefinition* D, const Matrix44& M);

// 1 when p lies in the material of the half-space (the rule above); boundary points count as inside.
int SolidDefinitionContains(const SolidDefinition* d, const Point3& p);

// --- The CSG tree
// ---------------------------------------------------------------------------------------------

constexpr int kCsgSubtract = 0;  // left minus right
constexpr int kCsgIntersect = 1;
constexpr int kCsgUnion = 2;
constexpr int kCsgLeaf = 3;

struct CsgNode {
    int kind = kCsgLeaf;
    CsgNode* parent = nullptr;
    CsgNode* left = nullptr;
    CsgNode* right = nullptr;
    PtrArray definitions;  // SolidDefinition*, owned by the leaf
    double size = 1.0;
    KernelBody* body = nullptr;  // a leaf's ready-made body, owned by the leaf
};

// Fields set, list empty, no body; size = the larger subtree size for kinds 0..2, CsgLeafDefaultSize for
// a leaf, 1 otherwise.
void CsgNodeInit(CsgNode* node, int kind, CsgNode* parent, CsgNode* left, CsgNode* right);
// Appends a new definition to the current leaf, making the leaf when there is none. 0 or kModelFailed
// when memory runs out.
int CsgAddDefinition(const Vector3& a, const Vector3& b, const Point3& origin, double s1, double s2, int flag,
                     int kind);
// A new leaf holding the body; sets the bodies-given flag. 0 or kModelFailed.
int CsgLeafFromBody(CsgNode** out, KernelBody* body);
// Hands the current leaf to the caller (null when there is none) and forgets it.
void CsgTakeCurrentLeaf(CsgNode** out);
// The current leaf's size becomes the larger of its size and max(|a - b|, |a - c|).
void CsgLeafSize(double a, double b, double c);
// A new node of the kind over the two subtrees. 0 or kModelFailed.
int CsgCombine(int kind, CsgNode* left, CsgNode* right, CsgNode** out);
void CsgScale(CsgNode* node, const Point3& centre, double k);
void CsgMirror(CsgNode* node);
// Transforms every leaf definition and every ready-made body.
void CsgTransform(CsgNode* node, const Matrix44& M);
void CsgLeafAddItem(CsgNode* leaf, SolidDefinition* d);
// Copies definition i of the leaf into out; kModelFailed for an index out of range.
int CsgLeafItemAt(const CsgNode* leaf, int i, SolidDefinition* out);
int CsgLeafItemCount(const CsgNode* leaf);
// Frees the leaf's definitions.
void CsgLeafFreeItems(CsgNode* leaf);
// Frees the tree (leaves with their definitions and bodies); with clear, also empties both module lists
// and clears the bodies-given flag.
void CsgFree(CsgNode* node, int clear);
// Snaps every leaf definition onto the registered ones, registering the new ones. 0 or kModelFailed.
int CsgRegularise(CsgNode* node, int clear);
// Builds the kernel body of the tree (see the source for the progress lines and the refused operands).
// 0 with *out the body, kModelFailed, kModelKernelRefused or another kernel code.
int CsgBuildBody(CsgNode* node, int top, KernelBody** out);
inline int FindCoincidentDefinitions(CsgNode* node, int top, KernelBody** out) {
    return CsgBuildBody(node, top, out);
}

// The comparison tolerance: KernelResolution() x CsgToleranceFactor, set by CsgToleranceReset (every
// top-level build runs it).
double CsgTolerance();
void CsgToleranceReset();

// --- Module lists
// ---------------------------------------------------------------------------------------------

// The collected bodies: operands that a boolean refused, kept apart (owned by the list).
void CollectedItemAdd(KernelBody* body);
int CollectedItemAt(int i, KernelBody** out);
int CollectedItemCount();
// Deletes the collected bodies and empties the list.
void CollectedItemsClear();
// The registered definitions (the leaves' own records).
int RegisteredDefinitionCount();
void RegisteredDefinitionsClear();

// --- Circles
// ------------------------------------------------------------------------------------------------

// The circle through three points in the plane of the normal (or in x and y without one): 0 with its
// centre and radius, kModelFailed for collinear points.
int CircleThrough3Points(const Point3& p0, const Point3& p1, const Point3& p2, Point3* centre, double* radius,
                         const Vector3* normal);
inline int CircleThrough3PointsInPlane(const Point3& p0, const Point3& p1, const Point3& p2, Point3* centre,
                                       double* radius, const Vector3* normal) {
    return CircleThrough3Points(p0, p1, p2, centre, radius, normal);
}

// --- Messages
// -----------------------------------------------------------------------------------------------

// The text of (group, item) from the message file, or fallback when the file has none.
const char* CsgMessageText(int group, int item, const char* fallback);
constexpr int kCsgProgressGroup = 583;

}  // namespace drafter
