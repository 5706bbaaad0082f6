#include "programming/channel/request_block.h"

#include <atomic>
#include <cstdio>
#include <ctime>

#include "platform/shared_block.h"

namespace drafter {

namespace {

constexpr std::uint32_t kStampForgotten = 0xFFFFFFFFu;

SharedBlock g_block;
std::uint32_t g_stamp = kStampForgotten;

std::uint32_t Load32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void Store32(std::uint8_t* p, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The header of buffer when it is the open block's and its stamp is the recorded one, else null.
std::uint8_t* HeaderChecked(std::uint8_t* buffer) {
    if (!buffer || !g_block.base || buffer != g_block.base + kChannelBlockHeader) return nullptr;
    if (g_stamp == kStampForgotten || Load32(g_block.base) != g_stamp) return nullptr;
    return g_block.base;
}

// The 32-bit map word that holds slot n's bit. Both processes change bits of the same word, so every
// change is one atomic operation on it (the block is page-aligned; the word is 4-aligned; the machine is
// little-endian, so the word's bit k is bit k of the stored value).
std::atomic_ref<std::uint32_t> MapWord(std::uint8_t* header, std::size_t map, int n) {
    auto* word = reinterpret_cast<std::uint32_t*>(header + map + 4 * static_cast<std::size_t>((n - 1) >> 5));
    return std::atomic_ref<std::uint32_t>(*word);
}

std::uint32_t MapBit(int n) {
    return 1u << ((n - 1) & 31);
}

bool SlotInRange(int n) {
    return n >= 1 && n <= kChannelSlotMax;
}

}  // namespace

std::uint32_t ChannelBlockStampNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    auto stamp = static_cast<std::uint32_t>(ms);
    if (stamp == 0 || stamp == kStampForgotten) stamp = 1;
    return stamp;
}

std::uint8_t* ChannelBlockCreate(int nameNumber, std::size_t size) {
    if (g_block.base) ChannelBlockRelease(g_block.base + kChannelBlockHeader);
    char label[32];
    std::snprintf(label, sizeof label, "drafter-request-%d", nameNumber);
    SharedBlock block;
    if (!SharedBlockCreate(label, size + kChannelBlockHeader, &block)) return nullptr;
    g_block = block;
    g_stamp = ChannelBlockStampNow();
    for (std::size_t i = 0; i < kChannelBlockHeader; ++i) g_block.base[i] = 0;
    Store32(g_block.base, g_stamp);
    return g_block.base + kChannelBlockHeader;
}

std::uint8_t* ChannelBlockOpen(int fd, std::size_t size) {
    // A process that already holds this block (a peer that was forked from its creator) keeps it.
    if (g_block.base && g_block.fd == fd && g_block.size == size + kChannelBlockHeader) return g_block.base + kChannelBlockHeader;
    SharedBlock block;
    if (!SharedBlockMap(fd, size + kChannelBlockHeader, &block)) return nullptr;
    const std::uint32_t stamp = Load32(block.base);
    if (stamp == 0 || stamp == kStampForgotten) {
        block.fd = -1;  // the caller keeps its descriptor
        SharedBlockClose(&block);
        return nullptr;
    }
    if (g_block.base) ChannelBlockRelease(g_block.base + kChannelBlockHeader);
    g_block = block;
    g_stamp = stamp;
    return g_block.base + kChannelBlockHeader;
}

int ChannelBlockFd() {
    return g_block.fd;
}

std::uint8_t* ChannelBlockBuffer() {
    return g_block.base ? g_block.base + kChannelBlockHeader : nullptr;
}

int ChannelSlotClaim(std::uint8_t* buffer) {
    std::uint8_t* header = HeaderChecked(buffer);
    if (!header) return -1;
    for (int n = 1; n <= kChannelSlotMax; ++n) {
        const std::uint32_t bit = MapBit(n);
        if ((MapWord(header, kChannelAllocationMap, n).fetch_or(bit) & bit) == 0) return n;
    }
    return 0;
}

int ChannelSlotRelease(std::uint8_t* buffer, int n) {
    std::uint8_t* header = HeaderChecked(buffer);
    if (!header || !SlotInRange(n)) return -1;
    const std::uint32_t bit = MapBit(n);
    return (MapWord(header, kChannelAllocationMap, n).fetch_and(~bit) & bit) ? 1 : 0;
}

int ChannelSignalSet(std::uint8_t* buffer, int n) {
    std::uint8_t* header = HeaderChecked(buffer);
    if (!header || !SlotInRange(n)) return -1;
    const std::uint32_t bit = MapBit(n);
    return (MapWord(header, kChannelSignalMap, n).fetch_or(bit) & bit) ? 0 : 1;
}

int ChannelSignalClear(std::uint8_t* buffer, int n) {
    std::uint8_t* header = HeaderChecked(buffer);
    if (!header || !SlotInRange(n)) return -1;
    const std::uint32_t bit = MapBit(n);
    return (MapWord(header, kChannelSignalMap, n).fetch_and(~bit) & bit) ? 1 : 0;
}

int ChannelSignalTest(std::uint8_t* buffer, int n) {
    std::uint8_t* header = HeaderChecked(buffer);
    if (!header || !SlotInRange(n)) return -1;
    return (MapWord(header, kChannelSignalMap, n).load() & MapBit(n)) ? 1 : 0;
}

int ChannelBlockRelease(std::uint8_t* buffer) {
    if (!buffer || !g_block.base || buffer != g_block.base + kChannelBlockHeader) return 0;
    g_stamp = kStampForgotten;
    return SharedBlockClose(&g_block);
}

}  // namespace drafter
