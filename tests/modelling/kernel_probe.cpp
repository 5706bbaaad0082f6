// Test probes over the kernel's shapes.
#include "tests/modelling/kernel_probe.h"

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepGProp.hxx>
#include <BRep_Builder.hxx>
#include <GProp_GProps.hxx>
#include <Standard.hxx>
#include <Standard_ConstructionError.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Pln.hxx>

#include "modelling/kernel/kernel_internal.h"

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer's run-time: 1 when the block is one of its allocator's own.
extern "C" int __sanitizer_get_ownership(const volatile void* p);
#endif

namespace drafter {
namespace kernel_probe {

double Volume(KernelBody* body) {
    GProp_GProps props;
    BRepGProp::VolumeProperties(body->shape, props);
    return props.Mass();
}

void RaiseKernelFailure(const char* text) {
    throw Standard_ConstructionError(text);
}

bool AllocatorIsMalloc() {
#if defined(__SANITIZE_ADDRESS__)
    // A block straight from malloc belongs to the sanitizer's allocator.
    void* block = Standard::Allocate(64);
    const bool owned = __sanitizer_get_ownership(block) != 0;
    Standard::Free(block);
    return owned;
#else
    return false;
#endif
}

KernelBody* ReversedCurveBody(KernelBody* body) {
    KernelEntity* edge = KernelBodyFirstWireEdge(body);
    if (!edge) return nullptr;
    return kernel_detail::BodyNew(BRepBuilderAPI_MakeWire(TopoDS::Edge(edge->shape.Reversed())).Wire());
}

KernelBody* FacesBody(std::initializer_list<FaceSpec> faces) {
    BRep_Builder builder;
    TopoDS_Compound compound;
    builder.MakeCompound(compound);
    for (const FaceSpec& f : faces) {
        const gp_Pln plane(gp_Pnt(f.centre.x, f.centre.y, f.centre.z),
                           gp_Dir(f.normal.x, f.normal.y, f.normal.z));
        TopoDS_Shape face = BRepBuilderAPI_MakeFace(plane, -1.0, 1.0, -1.0, 1.0).Face();
        if (f.reversed) face.Reverse();
        builder.Add(compound, face);
    }
    return kernel_detail::BodyNew(compound);
}

__attribute__((noinline)) void LoseABody() {
    // Several, each over the last: a stale copy of one pointer left on the stack or in a register may
    // keep that body reachable for the leak checker, never all of them.
    for (int i = 0; i < 8; ++i) {
        KernelBody* body = nullptr;
        KernelMakeBox(1, 1, 1, &body);
    }
}

}  // namespace kernel_probe
}  // namespace drafter
