// The request block: the one shared memory block of a program instance that holds the request buffer of
// every request-channel link, with a header that passes the turn of each link between two processes.
//
// Layout (shared with the peer process: never change), little-endian:
//   0    4   creation stamp: the low 32 bits of the monotonic clock in milliseconds (never 0 or -1)
//   4   32   signal map: bit n-1 belongs to slot n; 1 = a request is posted (the server's turn)
//   36  32   allocation map: bit n-1 set = slot n is in use
//   68 516   the request buffer (512 bytes used)
// Bit n-1 of a map is bit ((n-1) & 31) of the 32-bit word at map offset 4 x ((n-1) >> 5).
//
// The block has no name: it is an anonymous memory file whose descriptor the peer receives when it is
// started (ChannelBlockFd). Callers hold the buffer address; every header operation first checks that the
// address is this process's block and that the stamp in the block is the one recorded when the block was
// created or opened, and does nothing (-1) otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

namespace drafter {

constexpr std::size_t kChannelBlockHeader = 68;
constexpr std::size_t kChannelBlockBuffer = 516;  // the size the editor asks for
constexpr std::size_t kChannelSignalMap = 4;
constexpr std::size_t kChannelAllocationMap = 36;
constexpr int kChannelSlotMax = 256;

// Creates the block of size + 68 bytes (zero header, a fresh stamp recorded) → the buffer address, or null.
// nameNumber (the instance number) labels the block. An open block is released first.
std::uint8_t* ChannelBlockCreate(int nameNumber, std::size_t size);
// The peer's side: maps the block of descriptor fd (size + 68 bytes) and records its stamp → the buffer
// address, or null (fd is then left open).
std::uint8_t* ChannelBlockOpen(int fd, std::size_t size);
// The descriptor of the open block (-1 when none).
int ChannelBlockFd();
// The buffer of the open block (null when none).
std::uint8_t* ChannelBlockBuffer();

// The lowest free slot 1 to 256, marked in use; 0 when all are taken; -1 on a stamp mismatch.
int ChannelSlotClaim(std::uint8_t* buffer);
// 1 when slot n was in use (now free), 0 when not, -1 on a stamp mismatch or n outside 1 to 256.
int ChannelSlotRelease(std::uint8_t* buffer, int n);
// Signal bit of slot n. Set: 1 when it was clear (now set), 0 when already set. Clear: 1 when it was set
// (now clear), 0 when already clear. Test: the bit. All -1 on a stamp mismatch or n outside 1 to 256.
int ChannelSignalSet(std::uint8_t* buffer, int n);
int ChannelSignalClear(std::uint8_t* buffer, int n);
int ChannelSignalTest(std::uint8_t* buffer, int n);
// Unmaps the block and closes its descriptor; the recorded stamp is forgotten → 1 when both succeeded, 0
// otherwise (also when buffer is not the open block's).
int ChannelBlockRelease(std::uint8_t* buffer);

// The stamp a new block gets: the low 32 bits of the monotonic milliseconds, never 0 or 0xFFFFFFFF.
std::uint32_t ChannelBlockStampNow();

}  // namespace drafter
