// Test probes that look inside kernel bodies (the measures the kernel layer does not offer yet).
#pragma once

#include <initializer_list>

#include "geometry/point_vector.h"
#include "modelling/kernel/kernel.h"

namespace drafter {
namespace kernel_probe {

// The volume of the body's solids.
double Volume(KernelBody* body);
// Throws the kernel's own failure type (for the trap block).
[[noreturn]] void RaiseKernelFailure(const char* text);
// 1 when the kernel's allocator is plain malloc (MMGT_OPT=0), so that the leak checker sees its blocks.
bool AllocatorIsMalloc();
// A new wire body of the body's first edge run backwards (a reversed edge over the same curve).
KernelBody* ReversedCurveBody(KernelBody* body);
// A body of square planar faces (side 2), one per centre and normal; reversed faces look the other way.
struct FaceSpec {
    Point3 centre;
    Vector3 normal;
    bool reversed = false;
};
KernelBody* FacesBody(std::initializer_list<FaceSpec> faces);
// Shapes of the collection tests: a 2 x 2 x 2 box about the origin; the same box with a round hole through
// it along z; two unit squares sharing one edge (one shell); the box without its top face (a shell).
KernelBody* BoxBody();
KernelBody* BoxWithHoleBody();
KernelBody* TwoFacesSharingEdgeBody();
KernelBody* OpenBoxBody();
// Makes boxes and drops them.
void LoseABody();
// 1 when the body's handle index answers every sub-shape of its handle table with the table's handle and
// holds nothing else.
bool HandleIndexAgrees(KernelBody* body);
// Drops the body's collected topology (the next query collects it afresh from the handles).
void ForgetTopology(KernelBody* body);

}  // namespace kernel_probe
}  // namespace drafter
