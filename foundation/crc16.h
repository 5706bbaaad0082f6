// CRC-16 of the drawing files.
//
// The byte-wise, least-significant-bit-first table form of the 16-bit CRC with the reflected polynomial
// 0xA001. The register is kept in the caller's record as two bytes, low and high, each in a 16-bit field
// (as the filer's status record keeps them). Records and sections of the drawing files seed the register
// with the value one byte 0x01 gives from a zero register (entry 1 of the tables, 0xC0C1).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace drafter {

// The CRC register as the caller's record keeps it: only the low 8 bits of each field are used.
struct Crc16Register {
    std::uint16_t low = 0;
    std::uint16_t high = 0;
};

// The low and high bytes of the 256 table entries of the polynomial.
extern const std::array<std::uint8_t, 256> kCrc16TableLow;
extern const std::array<std::uint8_t, 256> kCrc16TableHigh;

// The seed of records and sections: the register after the byte 0x01 from zero.
inline constexpr std::uint16_t kCrc16Seed = 0xC0C1;
inline constexpr std::uint8_t kCrc16SeedLow = 0xC1;
inline constexpr std::uint8_t kCrc16SeedHigh = 0xC0;

// For each byte b: t = b ^ low; low = table_low[t] ^ high; high = table_high[t]. Zero bytes (or a null
// buffer with length 0) leave the register unchanged.
void Crc16UpdateState(Crc16Register* reg, const void* bytes, std::size_t length);

// Sets the register to the record and section seed.
inline void Crc16Seed(Crc16Register* reg) {
    reg->low = kCrc16SeedLow;
    reg->high = kCrc16SeedHigh;
}

// The register as one 16-bit value (low byte in the low half), and back.
inline std::uint16_t Crc16Value(const Crc16Register& reg) {
    return static_cast<std::uint16_t>(((reg.high & 0xFF) << 8) | (reg.low & 0xFF));
}
inline void Crc16SetValue(Crc16Register* reg, std::uint16_t value) {
    reg->low = static_cast<std::uint16_t>(value & 0xFF);
    reg->high = static_cast<std::uint16_t>(value >> 8);
}

}  // namespace drafter
