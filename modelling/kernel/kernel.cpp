// The session of the solid-modelling kernel and the stand-in kernel.
#include "modelling/kernel/kernel.h"

namespace drafter {

KernelStandIn* KernelStandInInstance() {
    static KernelStandIn instance;
    return &instance;
}

void KernelStartup() {
    if (!CsgKernelCurrent()) CsgKernelInstall(KernelStandInInstance());
}

void KernelSessionEnd() {
    if (CsgKernelCurrent() == KernelStandInInstance()) CsgKernelInstall(nullptr);
}

double KernelStandIn::Resolution() {
    return kDefaultKernelResolution;
}

void KernelStandIn::SetDefinitionScale(double) {}

int KernelStandIn::FaceBody(const Vector3&, const Vector3&, const Point3&, double, double, int, int) {
    return kModelFailed;
}

KernelBody* KernelStandIn::TakePendingBody() {
    return nullptr;
}

int KernelStandIn::Boolean(int, KernelBody**, KernelBody**, int) {
    return kModelFailed;
}

int KernelStandIn::DeleteBody(KernelBody*) {
    return kModelFailed;
}

int KernelStandIn::TransformBody(KernelBody*, const Matrix44&) {
    return kModelFailed;
}

int KernelStandIn::WireFromPoints(int, const Point3*, const Matrix44&, KernelBody** out) {
    *out = nullptr;
    return kModelFailed;
}

int KernelStandIn::ArcBody(const Point3&, const Vector3&, double, double, double, KernelBody** out) {
    *out = nullptr;
    return kModelFailed;
}

int KernelStandIn::CheckBody(KernelBody*) {
    return kModelFailed;
}

void KernelStandIn::RegisterBody(KernelBody*) {}

}  // namespace drafter
