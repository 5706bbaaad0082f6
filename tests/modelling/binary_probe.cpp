// Test probes over the kernel's binary form of a body (binary_probe.h).
#include "tests/modelling/binary_probe.h"

#include <BRepMesh_IncrementalMesh.hxx>
#include <BinTools.hxx>
#include <Standard_Failure.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Trsf.hxx>
#include <gp_Vec.hxx>

#include <sstream>

#include "modelling/kernel/kernel_internal.h"

namespace drafter {
namespace binary_probe {

// Turns a body's shape into a byte string with the writer of Open CASCADE, and reads such bytes
// back with its reader, for tests that need the bytes themselves.
std::string KernelBinaryOf(KernelBody* body, int version, bool meshed) {
    // The constructor does the meshing and stores the result in the shape itself, so the body
    // stays meshed after the call.
    if (meshed) BRepMesh_IncrementalMesh mesh(body->shape, 0.5);
    std::ostringstream out;
    BinTools::Write(body->shape, out, meshed ? Standard_True : Standard_False, Standard_False,
                    static_cast<BinTools_FormatVersion>(version));
    return std::move(out).str();
}

std::string KernelBinaryOfMoved(KernelBody* body, double dx) {
    gp_Trsf move;
    move.SetTranslation(gp_Vec(dx, 0, 0));
    std::ostringstream out;
    // Moved returns a shape with the new location; body->shape stays where it was.
    BinTools::Write(body->shape.Moved(TopLoc_Location(move)), out, Standard_False, Standard_False,
                    BinTools_FormatVersion_CURRENT);
    return std::move(out).str();
}

bool KernelBinaryReadUnchecked(const std::string& data) {
    std::istringstream in(data);
    TopoDS_Shape shape;
    try {
        BinTools::Read(shape, in);
    } catch (const Standard_Failure&) {
        return false;
    }
    // A read may end without an exception and still give no shape.
    return !shape.IsNull();
}

}  // namespace binary_probe
}  // namespace drafter
