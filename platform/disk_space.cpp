// Free space of a file system through statvfs.
#include "platform/disk_space.h"

#include <sys/statvfs.h>

#include <limits>

namespace drafter {

std::uint32_t DiskFreeSpaceSaturate(std::uint64_t blocks, std::uint64_t blockSize) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
    // Dividing first keeps the product from overflowing 64 bits. With 4096-byte blocks the limit
    // is 1048575 blocks; one more makes 4 GiB and saturates.
    if (blockSize != 0 && blocks > kMax / blockSize) return static_cast<std::uint32_t>(kMax);
    const std::uint64_t bytes = blocks * blockSize;
    return static_cast<std::uint32_t>(bytes > kMax ? kMax : bytes);
}

std::uint32_t DiskFreeSpaceGet(const char* path) {
    struct statvfs info {};
    if (!path || !*path || statvfs(path, &info) != 0) return 0;
    // f_bavail counts in units of f_frsize; f_bsize stands in when that is 0.
    const std::uint64_t blockSize = info.f_frsize ? info.f_frsize : info.f_bsize;
    return DiskFreeSpaceSaturate(static_cast<std::uint64_t>(info.f_bavail), blockSize);
}

}  // namespace drafter
