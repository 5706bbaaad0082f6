// The seam between the geometry library and the solid-modelling kernel.
//
// The CSG tree and the profile engine turn half-space definitions into kernel bodies, combine them and
// build wires, but the kernel layer (modelling/kernel/) sits above the geometry library. It installs an
// implementation of CsgKernel at start-up; the free functions below forward to it. Bodies are opaque
// here. Until a kernel is installed every body operation answers kModelFailed and the resolution is
// kDefaultKernelResolution.
//
// The half-space of a definition (kind, axes a and b, origin, sizes s1 and s2, flag) is fixed in
// geometry/solid_definition.h; the kernel builds exactly that solid.
#pragma once

#include "geometry/matrix.h"
#include "geometry/point_vector.h"

namespace drafter {

// Results of the modelling operations (their own status space).
constexpr int kModelOk = 0;
constexpr int kModelFailed = 150;
// The kernel refused a boolean: the whole build is abandoned.
constexpr int kModelKernelRefused = 180;

// Boolean operation codes of CsgBoolean.
constexpr int kCsgOpUnion = 0;
constexpr int kCsgOpIntersect = 1;
constexpr int kCsgOpSubtract = 2;

// The resolution reported while no kernel is installed.
constexpr double kDefaultKernelResolution = 1e-10;

// A kernel body; only the kernel knows what it is.
struct KernelBody;

// The kernel's side of the seam.
class CsgKernel {
public:
    virtual ~CsgKernel() = default;
    // The kernel's resolution, the base of the comparison tolerance of solid definitions.
    virtual double Resolution() = 0;
    // The extent of the next half-space body.
    virtual void SetDefinitionScale(double size) = 0;
    // Builds the half-space body of a definition and combines it with the pending body (the first face
    // becomes the pending body). 0, kModelFailed when no body could be made, kModelKernelRefused when
    // the kernel refuses the combination.
    virtual int FaceBody(const Vector3& a, const Vector3& b, const Point3& origin, double s1, double s2,
                         int flag, int kind) = 0;
    // Hands the pending body over (null when there is none) and forgets it.
    virtual KernelBody* TakePendingBody() = 0;
    // op (kCsgOpUnion, kCsgOpIntersect, kCsgOpSubtract) of *left and *right. On success the result
    // replaces *left and *right is consumed (set to null); on failure both are left as they were.
    virtual int Boolean(int op, KernelBody** right, KernelBody** left, int bodiesGiven) = 0;
    virtual int DeleteBody(KernelBody* body) = 0;
    virtual int TransformBody(KernelBody* body, const Matrix44& m) = 0;
    // A wire through n points placed by m.
    virtual int WireFromPoints(int n, const Point3* points, const Matrix44& m, KernelBody** out) = 0;
    // The body of a circle (start == end) or an arc about the normal, angles in the normal's object
    // coordinate system.
    virtual int ArcBody(const Point3& centre, const Vector3& normal, double radius, double start, double end,
                        KernelBody** out) = 0;
    // 0 when the body is valid, else kModelFailed.
    virtual int CheckBody(KernelBody* body) = 0;
    // Records a finished body with the kernel's session.
    virtual void RegisterBody(KernelBody* body) = 0;
};

// Installs the kernel (null: none); returns the one it replaced.
CsgKernel* CsgKernelInstall(CsgKernel* kernel);
CsgKernel* CsgKernelCurrent();

// --- The kernel operations as the geometry library calls them ----------------------------------------------

int CsgBoolean(int op, KernelBody** right, KernelBody** left, int bodiesGiven);
int CsgFaceBody(const Vector3& a, const Vector3& b, const Point3& origin, double s1, double s2, int flag,
                int kind);
void SetDefinitionScale(double size);
KernelBody* TakePendingBody();
int KernelDeleteEntity(KernelBody* body);
double KernelResolution();
int KernelTransformBody(KernelBody* body, const Matrix44& m);
int KernelWireFromPoints(int n, const Point3* points, const Matrix44& m, KernelBody** out);
int KernelArcBody(const Point3& centre, const Vector3& normal, double radius, double start, double end,
                  KernelBody** out);
int KernelCheckBody(KernelBody* body);
void KernelRegisterBody(KernelBody* body);

}  // namespace drafter
