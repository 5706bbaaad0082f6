// The request block: slot claims, signal bits, the stamp check.
#include "programming/channel/request_block.h"

#include <gtest/gtest.h>

#include <cstring>

namespace drafter {
namespace {

struct Block {
    std::uint8_t* buffer = ChannelBlockCreate(1, kChannelBlockBuffer);
    ~Block() { ChannelBlockRelease(buffer); }
};

std::uint32_t Word(const std::uint8_t* buffer, std::size_t offset) {
    const std::uint8_t* p = buffer - kChannelBlockHeader + offset;
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

TEST(RequestBlock, ClaimsRunToSlot256ThenGiveZero) {
    Block block;
    ASSERT_NE(nullptr, block.buffer);
    for (int n = 1; n <= 256; ++n) ASSERT_EQ(n, ChannelSlotClaim(block.buffer));
    EXPECT_EQ(0, ChannelSlotClaim(block.buffer));
    // Every bit of the allocation map is set; a released slot is the next one claimed.
    for (std::size_t w = 0; w < 8; ++w) EXPECT_EQ(0xFFFFFFFFu, Word(block.buffer, kChannelAllocationMap + 4 * w));
    EXPECT_EQ(1, ChannelSlotRelease(block.buffer, 40));
    EXPECT_EQ(0, ChannelSlotRelease(block.buffer, 40));
    EXPECT_EQ(40, ChannelSlotClaim(block.buffer));
}

TEST(RequestBlock, SignalBitsAndTheirPlaces) {
    Block block;
    struct Step {
        int (*operation)(std::uint8_t*, int);
        int slot;
        int result;
    };
    const Step steps[] = {
        {&ChannelSignalTest, 1, 0},   {&ChannelSignalSet, 1, 1},    {&ChannelSignalSet, 1, 0},
        {&ChannelSignalTest, 1, 1},   {&ChannelSignalSet, 33, 1},   {&ChannelSignalSet, 256, 1},
        {&ChannelSignalClear, 1, 1},  {&ChannelSignalClear, 1, 0},  {&ChannelSignalTest, 256, 1},
        {&ChannelSignalSet, 0, -1},   {&ChannelSignalSet, 257, -1}, {&ChannelSlotRelease, 0, -1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.slot);
        EXPECT_EQ(s.result, s.operation(block.buffer, s.slot));
    }
    // Slot 33 is bit 0 of the second word, slot 256 bit 31 of the eighth; the allocation map is untouched.
    EXPECT_EQ(1u, Word(block.buffer, kChannelSignalMap + 4));
    EXPECT_EQ(0x80000000u, Word(block.buffer, kChannelSignalMap + 28));
    EXPECT_EQ(0u, Word(block.buffer, kChannelAllocationMap));
}

TEST(RequestBlock, AStaleStampOrForeignBufferDoesNothing) {
    Block block;
    const std::uint32_t stamp = Word(block.buffer, 0);
    EXPECT_NE(0u, stamp);
    EXPECT_NE(0xFFFFFFFFu, stamp);
    EXPECT_EQ(1, ChannelSlotClaim(block.buffer));
    // Another stamp in the block: every header operation answers -1 and changes nothing.
    std::uint8_t* header = block.buffer - kChannelBlockHeader;
    header[0] ^= 0x5A;
    for (auto* op : {&ChannelSignalSet, &ChannelSignalClear, &ChannelSignalTest, &ChannelSlotRelease})
        EXPECT_EQ(-1, op(block.buffer, 1));
    EXPECT_EQ(-1, ChannelSlotClaim(block.buffer));
    EXPECT_EQ(0u, Word(block.buffer, kChannelSignalMap));
    EXPECT_EQ(1u, Word(block.buffer, kChannelAllocationMap));
    header[0] ^= 0x5A;
    EXPECT_EQ(1, ChannelSignalSet(block.buffer, 1));
    // A buffer that is not the block's is never read.
    std::uint8_t other[600] = {};
    EXPECT_EQ(-1, ChannelSignalSet(other + kChannelBlockHeader, 1));
    EXPECT_EQ(0, ChannelBlockRelease(other + kChannelBlockHeader));
}

TEST(RequestBlock, ReleaseForgetsTheBlock) {
    std::uint8_t* buffer = ChannelBlockCreate(2, kChannelBlockBuffer);
    ASSERT_NE(nullptr, buffer);
    EXPECT_GE(ChannelBlockFd(), 0);
    EXPECT_EQ(1, ChannelBlockRelease(buffer));
    EXPECT_EQ(-1, ChannelBlockFd());
    EXPECT_EQ(-1, ChannelSignalTest(buffer, 1));
    EXPECT_EQ(0, ChannelBlockRelease(buffer));
}

}  // namespace
}  // namespace drafter
