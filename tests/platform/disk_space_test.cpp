// Free space: a real directory answers something, a missing path 0, and large amounts saturate to 32 bits.
#include "platform/disk_space.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/temp_dir.h"

namespace drafter {
namespace {

TEST(DiskSpace, SaturatesToThirtyTwoBits) {
    struct Case {
        std::uint64_t blocks, size;
        std::uint32_t want;
    };
    const Case cases[] = {
        {0, 4096, 0},
        {10, 4096, 40960},
        {0xFFFFFFFFull, 1, 0xFFFFFFFFu},
        {0x100000ull, 0x1000ull, 0xFFFFFFFFu},        // exactly 4 GiB
        {0xFFFFFFFFFFFFull, 0x10000ull, 0xFFFFFFFFu},  // the product overflows 64 bits
        {5, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.want, DiskFreeSpaceSaturate(c.blocks, c.size)) << c.blocks;
}

TEST(DiskSpace, OfADirectoryAndOfNothing) {
    const char* dir = TempDirPrivate(nullptr);
    ASSERT_NE(nullptr, dir);
    // A private temporary directory lies on a file system with some room (tests write there).
    EXPECT_GT(DiskFreeSpaceGet(dir), 0u);
    EXPECT_EQ(0u, DiskFreeSpaceGet("/no/such/directory/anywhere"));
    EXPECT_EQ(0u, DiskFreeSpaceGet(""));
    EXPECT_EQ(0u, DiskFreeSpaceGet(nullptr));
}

}  // namespace
}  // namespace drafter
