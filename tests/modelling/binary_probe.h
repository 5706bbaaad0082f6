// Test probes over the kernel's binary form of a body: the kernel's own writer at each of its format
// versions, and its reader with no check in front of it.
#pragma once

#include <string>

#include "modelling/kernel/kernel.h"

namespace drafter {
namespace binary_probe {

// The body's shape in the kernel's binary form of the given version (1 to 4), with the meshes of its
// faces and edges when meshed is set (the body is meshed first).
std::string KernelBinaryOf(KernelBody* body, int version, bool meshed);

// The body's shape placed by a location that moves it by dx along x, in the current binary form.
std::string KernelBinaryOfMoved(KernelBody* body, double dx);

// Reads the kernel's binary form straight through the kernel's reader, as the program did before it
// checked the bytes first. True when a shape came back; exceptions of the kernel answer false.
bool KernelBinaryReadUnchecked(const std::string& data);

}  // namespace binary_probe
}  // namespace drafter
