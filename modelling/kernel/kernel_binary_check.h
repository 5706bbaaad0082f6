// The check of a body's kernel data in binary form before the kernel's binary reader reads it.
//
// The binary reader trusts its input even more than the text reader: every index a shape record gives
// (a location, a curve, a 2-D curve, a surface, a polygon, a mesh, an earlier shape) is used without a
// range check, a count is allocated before the bytes it promises are read, a section word is read into a
// fixed buffer, and an orientation or continuity byte is used as it stands. Data from outside (a body
// file a user names, a stream) is walked first, record by record in the reader's order; what the walk
// cannot decide (a face without its surface, an edge without a curve) is left to KernelShapeSound after
// the read. Included only by modelling/kernel/*.cpp.
#pragma once

#include <cstddef>

namespace drafter {

// True when the bytes are one shape set in a binary form the kernel reads (versions 1 to 4): the header
// line, then locations, 2-D curves, curves, 3-D polygons, polygons on meshes, surfaces and meshes, each
// record of a known kind with all its bytes, finite numbers, degrees, multiplicities and counts in range
// and nested records whole; then the shape records, whose every reference names a location, geometry
// record or earlier shape that is there and whose mesh indices lie within their mesh; then the root
// reference and nothing after it. Runs inside KernelTrap (it builds the locations to see that each one
// is new, as the reader's table needs).
bool KernelBinaryReadable(const char* bytes, std::size_t size);

}  // namespace drafter
