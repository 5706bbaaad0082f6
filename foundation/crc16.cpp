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

void Crc16UpdateState(Crc16Register* reg, const void* bytes, std::size_t length) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    std::uint8_t low = static_cast<std::uint8_t>(reg->low);
    std::uint8_t high = static_cast<std::uint8_t>(reg->high);
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t t = static_cast<std::uint8_t>(p[i] ^ low);
        low = static_cast<std::uint8_t>(kCrc16TableLow[t] ^ high);
        high = kCrc16TableHigh[t];
    }
    reg->low = low;
    reg->high = high;
}

}  // namespace drafter
