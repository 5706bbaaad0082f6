// Test probes over the kernel's shapes.
#include "tests/modelling/kernel_probe.h"

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <GProp_GProps.hxx>
#include <Standard.hxx>
#include <Standard_ConstructionError.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Pln.hxx>

#include "modelling/kernel/kernel_internal.h"

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer's run-time: 1 when the block is one of its allocator's own.
extern "C" int __sanitizer_get_ownership(const volatile void* p);
#endif

namespace drafter {
namespace kernel_probe {

// The properties are integrated over the body's faces with density 1, so the mass is the volume.
// Its sign follows the face orientation: a solid turned inside out gives a negative number, which
// the transform test relies on.
double Volume(KernelBody* body) {
    GProp_GProps props;
    BRepGProp::VolumeProperties(body->shape, props);
    return props.Mass();
}

// The type name and this text both end up in the error record when KernelTrap catches the
// exception.
void RaiseKernelFailure(const char* text) {
    throw Standard_ConstructionError(text);
}

bool AllocatorIsMalloc() {
#if defined(__SANITIZE_ADDRESS__)
    // A block straight from malloc belongs to the sanitizer's allocator.
    void* block = Standard::Allocate(64);
    // Ask while the block is still allocated, because a freed block no longer counts as owned.
    const bool owned = __sanitizer_get_ownership(block) != 0;
    Standard::Free(block);
    return owned;
#else
    // Without the address sanitizer ownership cannot be asked, so the answer is false whichever
    // allocator is in use.
    return false;
#endif
}

KernelBody* ReversedCurveBody(KernelBody* body) {
    KernelEntity* edge = KernelBodyFirstWireEdge(body);
    // A body without a wire edge gives null and no new body.
    if (!edge) return nullptr;
    // Reversed() returns a second reference with the opposite orientation over the same geometry,
    // so the edge in the source body keeps its own direction.
    return kernel_detail::BodyNew(BRepBuilderAPI_MakeWire(TopoDS::Edge(edge->shape.Reversed())).Wire());
}

KernelBody* FacesBody(std::initializer_list<FaceSpec> faces) {
    BRep_Builder builder;
    TopoDS_Compound compound;
    builder.MakeCompound(compound);
    for (const FaceSpec& f : faces) {
        // gp_Dir scales the normal to unit length, so (0, 1, 1) is a valid spec; a zero normal
        // raises a kernel failure here.
        const gp_Pln plane(gp_Pnt(f.centre.x, f.centre.y, f.centre.z),
                           gp_Dir(f.normal.x, f.normal.y, f.normal.z));
        // The bounds are distances along the plane's own two axes from the centre, so -1 to 1
        // gives side 2.
        TopoDS_Shape face = BRepBuilderAPI_MakeFace(plane, -1.0, 1.0, -1.0, 1.0).Face();
        // Only the orientation flag changes; the plane underneath keeps the given normal.
        if (f.reversed) face.Reverse();
        builder.Add(compound, face);
    }
    return kernel_detail::BodyNew(compound);
}

KernelBody* BoxBody() {
    return kernel_detail::BodyNew(BRepPrimAPI_MakeBox(gp_Pnt(-1, -1, -1), 2, 2, 2).Shape());
}

KernelBody* BoxWithHoleBody() {
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(gp_Pnt(-1, -1, -1), 2, 2, 2).Shape();
    // The pin runs from z = -2 to z = 2, past the box faces at z = -1 and z = 1, so the cut has no
    // coinciding end faces and the hole goes right through.
    const TopoDS_Shape pin =
        BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, -2), gp_Dir(0, 0, 1)), 0.5, 4).Shape();
    return kernel_detail::BodyNew(BRepAlgoAPI_Cut(box, pin).Shape());
}

KernelBody* TwoFacesSharingEdgeBody() {
    BRepBuilderAPI_Sewing sewing;
    // The squares are built apart, each with its own edge from (1, 0, 0) to (1, 1, 0); sewing
    // merges the two into one shared edge. Both outlines run the same way round, so the faces look
    // to the same side.
    sewing.Add(BRepBuilderAPI_MakeFace(BRepBuilderAPI_MakePolygon(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0),
                                                                  gp_Pnt(1, 1, 0), gp_Pnt(0, 1, 0), true)
                                           .Wire())
                   .Face());
    sewing.Add(BRepBuilderAPI_MakeFace(BRepBuilderAPI_MakePolygon(gp_Pnt(1, 0, 0), gp_Pnt(2, 0, 0),
                                                                  gp_Pnt(2, 1, 0), gp_Pnt(1, 1, 0), true)
                                           .Wire())
                   .Face());
    sewing.Perform();
    return kernel_detail::BodyNew(sewing.SewedShape());
}

KernelBody* OpenBoxBody() {
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(gp_Pnt(-1, -1, -1), 2, 2, 2).Shape();
    BRep_Builder builder;
    TopoDS_Shell shell;
    builder.MakeShell(shell);
    for (TopExp_Explorer ex(box, TopAbs_FACE); ex.More(); ex.Next()) {
        GProp_GProps props;
        BRepGProp::SurfaceProperties(ex.Current(), props);
        // The face centres lie at z = 1 for the top, 0 for the sides and -1 for the bottom, so 0.5
        // singles out the top and five faces remain.
        if (props.CentreOfMass().Z() > 0.5) continue;  // the top face
        builder.Add(shell, ex.Current());
    }
    return kernel_detail::BodyNew(shell);
}

__attribute__((noinline)) void LoseABody() {
    // Several, each over the last: a stale copy of one pointer left on the stack or in a register may
    // keep that body reachable for the leak checker, never all of them.
    for (int i = 0; i < 8; ++i) {
        // The pointer is dropped at the end of each pass without a delete, which is the leak the
        // checker must find. Keeping the function out of line leaves these pointers in a stack
        // frame that has ended by the time of the check.
        KernelBody* body = nullptr;
        KernelMakeBox(1, 1, 1, &body);
    }
}

bool HandleIndexAgrees(KernelBody* body) {
    return body->handles.IndexAgrees();
}

void ForgetTopology(KernelBody* body) {
    body->FactsForget();
}

}  // namespace kernel_probe
}  // namespace drafter
