// The kernel seam: forwards to the installed kernel, or refuses when there is none.
#include "geometry/csg_kernel.h"

namespace drafter {

namespace csg_kernel_detail {

// Shared by the functions below and not owned here: nothing in this unit deletes it, so the
// installer keeps the kernel alive while it is installed. It is a plain pointer without a lock, so
// do not install while another thread is calling.
CsgKernel* g_kernel = nullptr;

}  // namespace csg_kernel_detail

namespace ckd = csg_kernel_detail;

// Handing back the old pointer lets a caller put it back later with a second install.
CsgKernel* CsgKernelInstall(CsgKernel* kernel) {
    CsgKernel* old = ckd::g_kernel;
    ckd::g_kernel = kernel;
    return old;
}

CsgKernel* CsgKernelCurrent() {
    return ckd::g_kernel;
}

// Note the order: right comes before left, and left is the one that receives the result.
int CsgBoolean(int op, KernelBody** right, KernelBody** left, int bodiesGiven) {
    return ckd::g_kernel ? ckd::g_kernel->Boolean(op, right, left, bodiesGiven) : kModelFailed;
}

int CsgFaceBody(const Vector3& a, const Vector3& b, const Point3& origin, double s1, double s2, int flag,
                int kind) {
    return ckd::g_kernel ? ckd::g_kernel->FaceBody(a, b, origin, s1, s2, flag, kind) : kModelFailed;
}

// Without a kernel the size is dropped, not stored for one installed later.
void SetDefinitionScale(double size) {
    if (ckd::g_kernel) ckd::g_kernel->SetDefinitionScale(size);
}

// Null has two meanings: no kernel, or a kernel with nothing pending.
KernelBody* TakePendingBody() {
    return ckd::g_kernel ? ckd::g_kernel->TakePendingBody() : nullptr;
}

// Null counts as deleted even without a kernel, so clean-up code needs no test of its own.
int KernelDeleteEntity(KernelBody* body) {
    if (!body) return kModelOk;
    return ckd::g_kernel ? ckd::g_kernel->DeleteBody(body) : kModelFailed;
}

double KernelResolution() {
    return ckd::g_kernel ? ckd::g_kernel->Resolution() : kDefaultKernelResolution;
}

int KernelTransformBody(KernelBody* body, const Matrix44& m) {
    return ckd::g_kernel ? ckd::g_kernel->TransformBody(body, m) : kModelFailed;
}

int KernelWireFromPoints(int n, const Point3* points, const Matrix44& m, KernelBody** out) {
    return ckd::g_kernel ? ckd::g_kernel->WireFromPoints(n, points, m, out) : kModelFailed;
}

int KernelArcBody(const Point3& centre, const Vector3& normal, double radius, double start, double end,
                  KernelBody** out) {
    return ckd::g_kernel ? ckd::g_kernel->ArcBody(centre, normal, radius, start, end, out) : kModelFailed;
}

int KernelCheckBody(KernelBody* body) {
    return ckd::g_kernel ? ckd::g_kernel->CheckBody(body) : kModelFailed;
}

void KernelRegisterBody(KernelBody* body) {
    if (ckd::g_kernel) ckd::g_kernel->RegisterBody(body);
}

}  // namespace drafter
