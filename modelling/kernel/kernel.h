// The session of the solid-modelling kernel and the kernel behind the geometry library's CSG seam.
//
// Stand-ins until the kernel layer is built: starting the session installs a kernel that answers
// kModelFailed for all body work (so solid commands fail cleanly), and ending it removes that kernel
// again. The object model reaches start and end through the hooks that ModellingHooksInstall installs.
#pragma once

#include "geometry/csg_kernel.h"

namespace drafter {

// Starts the kernel once: installs the stand-in kernel unless a kernel is already installed.
void KernelStartup();
// Ends the kernel session: removes the stand-in kernel when it is the one installed.
void KernelSessionEnd();
// The name the object model's shut-down uses.
inline void KernelShutdown() {
    KernelSessionEnd();
}

// The stand-in: every body operation answers kModelFailed and makes nothing.
class KernelStandIn : public CsgKernel {
public:
    double Resolution() override;
    void SetDefinitionScale(double size) override;
    int FaceBody(const Vector3& a, const Vector3& b, const Point3& origin, double s1, double s2, int flag,
                 int kind) override;
    KernelBody* TakePendingBody() override;
    int Boolean(int op, KernelBody** right, KernelBody** left, int bodiesGiven) override;
    int DeleteBody(KernelBody* body) override;
    int TransformBody(KernelBody* body, const Matrix44& m) override;
    int WireFromPoints(int n, const Point3* points, const Matrix44& m, KernelBody** out) override;
    int ArcBody(const Point3& centre, const Vector3& normal, double radius, double start, double end,
                KernelBody** out) override;
    int CheckBody(KernelBody* body) override;
    void RegisterBody(KernelBody* body) override;
};

// The stand-in instance that KernelStartup installs.
KernelStandIn* KernelStandInInstance();

}  // namespace drafter
