// Format constants of the drawing file's object map and auxiliary section, shared by the reader (this
// layer) and the writer (the drawing-file layer), and the variable-length numbers of the map's entries.
//
// Object map: a sequence of chunks. A chunk is
//   length L   2 bytes, most significant first; L counts the two length bytes and the entry bytes;
//              2 <= L <= kObjectMapChunkMax; a chunk with L = 2 (no entries) ends the map;
//   entries    L - 2 bytes: per object the handle's increase over the previous entry of the chunk
//              (unsigned) and then the change of its file offset (signed); both running values start
//              at 0 in every chunk;
//   check      2 bytes, most significant first: the CRC-16 (seed kObjectMapCrcSeed) of the L bytes from
//              the first length byte to the last entry byte.
//
// Entry numbers are little-endian base-128 groups: each byte carries 7 bits of the value, least
// significant group first, and bit 7 set on every byte but the last. The unsigned handle increase takes
// at most 10 bytes. The signed offset change is zigzag-mapped first (0, -1, 1, -2, 2 ... become 0, 1, 2,
// 3, 4 ...) and takes at most 5 bytes. A number whose bytes run past the chunk's entries, that needs more
// bytes than its width allows or that sets bits above its width does not decode.
//
// Auxiliary section: kAuxSectionSentinel (16 bytes), the body's length (32 bits, least significant byte
// first), the body, and the sentinel again with every byte complemented.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/crc16.h"

namespace drafter {

// ---- Object map -------------------------------------------------------------------------------------

// Largest chunk length L (the two length bytes and the entries).
constexpr std::size_t kObjectMapChunkMax = 2048;
// The length of the chunk that ends the map (no entries).
constexpr std::size_t kObjectMapEndChunkLength = 2;
// The chunk buffer: the length bytes, up to kObjectMapChunkMax - 2 entry bytes and the two check bytes.
constexpr std::size_t kObjectMapChunkBufferSize = kObjectMapChunkMax + 2;
// The CRC-16 seed of every chunk: the drawing file's record and section seed.
constexpr std::uint16_t kObjectMapCrcSeed = kCrc16Seed;

// Option bits of the drawing-file settings that the readers of this layer consult.
// Checks the CRC-16 of the object map's chunks (and of other checked sections) while reading.
constexpr std::uint32_t kDrawingFileOptionCheckCrc = 0x0001;

// ---- Entry numbers ----------------------------------------------------------------------------------

constexpr std::size_t kObjectMapMaxUnsignedBytes = 10;  // 64 bits in 7-bit groups
constexpr std::size_t kObjectMapMaxSignedBytes = 5;     // 32 bits in 7-bit groups
// The most bytes one entry can take.
constexpr std::size_t kObjectMapMaxEntryBytes = kObjectMapMaxUnsignedBytes + kObjectMapMaxSignedBytes;

// Writes value into out (room for kObjectMapMaxUnsignedBytes); answers the byte count.
inline std::size_t ObjectMapEncodeUnsigned(std::uint64_t value, std::uint8_t* out) {
    std::size_t n = 0;
    while (value >= 0x80) {
        out[n++] = static_cast<std::uint8_t>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    out[n++] = static_cast<std::uint8_t>(value);
    return n;
}

// Writes value into out (room for kObjectMapMaxSignedBytes); answers the byte count.
inline std::size_t ObjectMapEncodeSigned(std::int32_t value, std::uint8_t* out) {
    const std::uint32_t bits = static_cast<std::uint32_t>(value);
    std::uint32_t zigzag = (bits << 1) ^ (value < 0 ? 0xFFFFFFFFu : 0u);
    std::size_t n = 0;
    while (zigzag >= 0x80) {
        out[n++] = static_cast<std::uint8_t>((zigzag & 0x7F) | 0x80);
        zigzag >>= 7;
    }
    out[n++] = static_cast<std::uint8_t>(zigzag);
    return n;
}

// Reads an unsigned number from [bytes, bytes + available): the byte count, or 0 when it does not decode.
inline std::size_t ObjectMapDecodeUnsigned(const std::uint8_t* bytes, std::size_t available,
                                           std::uint64_t* out) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < available && i < kObjectMapMaxUnsignedBytes; ++i) {
        const std::uint64_t group = bytes[i] & 0x7Fu;
        // The tenth group holds bit 63 only.
        if (i == kObjectMapMaxUnsignedBytes - 1 && group > 1) {
            return 0;
        }
        value |= group << (7 * i);
        if ((bytes[i] & 0x80) == 0) {
            *out = value;
            return i + 1;
        }
    }
    return 0;
}

// Reads a signed number from [bytes, bytes + available): the byte count, or 0 when it does not decode.
inline std::size_t ObjectMapDecodeSigned(const std::uint8_t* bytes, std::size_t available,
                                         std::int32_t* out) {
    std::uint32_t zigzag = 0;
    for (std::size_t i = 0; i < available && i < kObjectMapMaxSignedBytes; ++i) {
        const std::uint32_t group = bytes[i] & 0x7Fu;
        // The fifth group holds bits 28-31 only.
        if (i == kObjectMapMaxSignedBytes - 1 && group > 0x0F) {
            return 0;
        }
        zigzag |= group << (7 * i);
        if ((bytes[i] & 0x80) == 0) {
            const std::uint32_t bits = (zigzag >> 1) ^ (0u - (zigzag & 1u));
            *out = static_cast<std::int32_t>(bits);
            return i + 1;
        }
    }
    return 0;
}

// ---- Auxiliary section ------------------------------------------------------------------------------

constexpr std::size_t kAuxSectionSentinelSize = 16;
// Opens the auxiliary section; its complement (every byte ^ 0xFF) closes it.
inline constexpr std::uint8_t kAuxSectionSentinel[kAuxSectionSentinelSize] = {
    0x5A, 0x17, 0xC3, 0x8E, 0x41, 0xB6, 0x2D, 0xF0, 0x93, 0x68, 0x0B, 0xD4, 0x7C, 0xA1, 0x36, 0xE9,
};

}  // namespace drafter
