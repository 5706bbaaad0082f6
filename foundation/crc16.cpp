// CRC-16 tables and the register update.
#include "foundation/crc16.h"

#include <array>

namespace drafter {

namespace {

// The 256 entries of the reflected polynomial 0xA001: entry i is the register after shifting i eight times.
constexpr std::array<std::uint16_t, 256> MakeCrc16Table() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1U) != 0 ? (crc >> 1) ^ 0xA001U : crc >> 1;
        }
        table[i] = static_cast<std::uint16_t>(crc);
    }
    return table;
}

constexpr std::array<std::uint16_t, 256> kCrc16Table = MakeCrc16Table();

static_assert(kCrc16Table[1] == kCrc16Seed, "the seed is entry 1 of the table");

constexpr std::array<std::uint8_t, 256> TableBytes(bool high) {
    std::array<std::uint8_t, 256> bytes{};
    for (unsigned i = 0; i < 256; ++i) {
        bytes[i] = static_cast<std::uint8_t>(high ? kCrc16Table[i] >> 8 : kCrc16Table[i] & 0xFF);
    }
    return bytes;
}

}  // namespace

const std::array<std::uint8_t, 256> kCrc16TableLow = TableBytes(false);
const std::array<std::uint8_t, 256> kCrc16TableHigh = TableBytes(true);

namespace {

// Slicing tables: entry i of table k is the register after byte i followed by k zero bytes, so that eight
// bytes fold into the register with eight independent look-ups instead of a chain of eight.
using Crc16Slices = std::array<std::array<std::uint16_t, 256>, 8>;

constexpr Crc16Slices MakeCrc16Slices() {
    Crc16Slices slices{};
    slices[0] = kCrc16Table;
    for (unsigned i = 0; i < 256; ++i) {
        for (std::size_t k = 1; k < slices.size(); ++k) {
            const std::uint16_t previous = slices[k - 1][i];
            slices[k][i] = static_cast<std::uint16_t>((previous >> 8) ^ kCrc16Table[previous & 0xFF]);
        }
    }
    return slices;
}

constexpr Crc16Slices kCrc16Slices = MakeCrc16Slices();

}  // namespace

void Crc16UpdateState(Crc16Register* reg, const void* bytes, std::size_t length) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    std::uint32_t crc = Crc16Value(*reg);
    for (; length >= 8; length -= 8, p += 8) {
        const std::uint32_t first = (std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8) ^ crc;
        crc = kCrc16Slices[7][first & 0xFF] ^ kCrc16Slices[6][first >> 8] ^ kCrc16Slices[5][p[2]] ^
              kCrc16Slices[4][p[3]] ^ kCrc16Slices[3][p[4]] ^ kCrc16Slices[2][p[5]] ^ kCrc16Slices[1][p[6]] ^
              kCrc16Slices[0][p[7]];
    }
    for (; length > 0; --length, ++p) crc = (crc >> 8) ^ kCrc16Table[(crc ^ *p) & 0xFF];
    Crc16SetValue(reg, static_cast<std::uint16_t>(crc));
}

}  // namespace drafter
