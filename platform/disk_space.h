// Free space of the file system a path lies on.
//
// The drawing-file code keeps the free space of the drive a file lies on as a 32-bit count of bytes: a
// larger amount is saturated to the largest 32-bit value, so a big disk reads as "plenty", never as a
// small number after a cut.
#pragma once

#include <cstdint>

namespace drafter {

// The bytes an unprivileged user may still write on the file system holding path (a file or a directory),
// saturated to 0xFFFFFFFF; 0 when the path cannot be examined.
std::uint32_t DiskFreeSpaceGet(const char* path);

// The same from a block count and a block size (the saturation alone, for tests).
std::uint32_t DiskFreeSpaceSaturate(std::uint64_t blocks, std::uint64_t blockSize);

}  // namespace drafter
