// Checks of a body's kernel text before and after the kernel's text reader reads it.
//
// The kernel's reader trusts its input: a geometry record of a kind it does not know, or one whose numbers
// do not make a curve, leaves a null where a composed record (an offset or trimmed curve, a surface of
// extrusion or revolution, an offset or trimmed surface) then uses its inner record, and a long word
// overruns its fixed buffers. Text from outside (a drawing file, a named file) is checked first; the shape
// read from it is checked for null geometry and mesh indices out of range before anything uses it.
// Included only by modelling/kernel/*.cpp.
#pragma once

#include <TopoDS_Shape.hxx>

#include <cstddef>

namespace drafter {

// True when every geometry record of the text (2-D and 3-D curves, surfaces, nested records included,
// polygons and triangulations) names a kind the reader knows, has all its numbers, counts that fit the
// bytes present, and every nested record makes its curve or surface; the sections come in the reader's
// order and no word is longer than the reader's buffers.
bool KernelTextReadable(const char* bytes, std::size_t size);

// True when every face of the shape has its surface, every geometry reference of its edges and vertices
// is there, and every mesh index lies within its mesh (run inside KernelTrap).
bool KernelShapeSound(const TopoDS_Shape& shape);

}  // namespace drafter
