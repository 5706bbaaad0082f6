/*
 * Checks a 16-bit CRC whose register is kept as separate low and high bytes. Each test puts a
 * register in a known state, feeds bytes through the update call and compares the combined value
 * or the two halves. Fixed values pin the tables and seed, while a slow bitwise routine serves as
 * an independent reference for the update across lengths, offsets and starting values.
 */
#include "foundation/crc16.h"

#include <gtest/gtest.h>

#include <cstring>

namespace drafter {
namespace {

// The register is used without seeding, so the expected 0xBB3D also depends on a new register
// starting at zero.
TEST(Crc16Test, CheckValueOfTheStandardText) {
    Crc16Register reg;
    const char* text = "123456789";
    Crc16UpdateState(&reg, text, std::strlen(text));
    EXPECT_EQ(0xBB3D, Crc16Value(reg));
    EXPECT_EQ(0x3D, reg.low);
    EXPECT_EQ(0xBB, reg.high);
}

// From zero, byte 0x01 selects table entry 1 and nothing is left to shift in, so the seed equals
// that entry: 0xC0C1.
TEST(Crc16Test, SeedIsTheRegisterAfterOneByteFromZero) {
    Crc16Register reg;
    const std::uint8_t one = 0x01;
    Crc16UpdateState(&reg, &one, 1);
    EXPECT_EQ(kCrc16Seed, Crc16Value(reg));
    Crc16Register seeded;
    Crc16Seed(&seeded);
    EXPECT_EQ(reg.low, seeded.low);
    EXPECT_EQ(reg.high, seeded.high);
    EXPECT_EQ(kCrc16TableLow[1], kCrc16SeedLow);
    EXPECT_EQ(kCrc16TableHigh[1], kCrc16SeedHigh);
}

TEST(Crc16Test, TablesHoldThePolynomialEntries) {
    EXPECT_EQ(0, kCrc16TableLow[0]);
    EXPECT_EQ(0, kCrc16TableHigh[0]);
    // Entry 128 is the polynomial itself; entry 255 is a known value of this table.
    EXPECT_EQ(0x01, kCrc16TableLow[128]);
    EXPECT_EQ(0xA0, kCrc16TableHigh[128]);
    EXPECT_EQ(0x40, kCrc16TableLow[255]);
    EXPECT_EQ(0x40, kCrc16TableHigh[255]);
}

// The start value is neither zero nor the seed, so a reset on empty input would show.
TEST(Crc16Test, ZeroBytesLeaveTheRegisterUnchanged) {
    Crc16Register reg;
    Crc16SetValue(&reg, 0x1234);
    Crc16UpdateState(&reg, nullptr, 0);
    EXPECT_EQ(0x1234, Crc16Value(reg));
}

TEST(Crc16Test, SplitRunsEqualOneRun) {
    std::uint8_t data[300];
    for (int i = 0; i < 300; ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 3);
    Crc16Register whole;
    Crc16Seed(&whole);
    Crc16UpdateState(&whole, data, sizeof data);
    Crc16Register parts;
    Crc16Seed(&parts);
    Crc16UpdateState(&parts, data, 100);
    Crc16UpdateState(&parts, data + 100, 200);
    EXPECT_EQ(Crc16Value(whole), Crc16Value(parts));
    // Appending the register (low byte first) gives a zero remainder.
    std::uint8_t tail[2] = {static_cast<std::uint8_t>(whole.low), static_cast<std::uint8_t>(whole.high)};
    // The first byte cancels the low half, leaving only the old high half shifted down, which the
    // second byte cancels. The tail is a copy because the update changes the register while
    // reading it.
    Crc16UpdateState(&whole, tail, 2);
    EXPECT_EQ(0, Crc16Value(whole));
}

TEST(Crc16Test, OnlyTheLowByteOfEachFieldCounts) {
    Crc16Register a;
    a.low = 0x1F12;
    a.high = 0xEE34;
    Crc16Register b;
    b.low = 0x12;
    b.high = 0x34;
    const char* text = "abc";
    Crc16UpdateState(&a, text, 3);
    Crc16UpdateState(&b, text, 3);
    EXPECT_EQ(Crc16Value(b), Crc16Value(a));
    EXPECT_EQ(b.low, a.low);
    EXPECT_EQ(b.high, a.high);
}

// The register shifted bit by bit with the polynomial, as a reference for the table and slicing paths.
std::uint16_t BitwiseCrc(std::uint16_t crc, const std::uint8_t* bytes, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        crc = static_cast<std::uint16_t>(crc ^ bytes[i]);
        // Bits leave at the low end, hence the reversed polynomial: 0x0001 becomes 0xA001, 0x0002
        // becomes 0x0001.
        for (int bit = 0; bit < 8; ++bit) crc = static_cast<std::uint16_t>((crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
    return crc;
}

TEST(Crc16Test, EveryLengthAndAlignmentAgreesWithTheBitwiseRegister) {
    std::uint8_t data[64];
    std::uint32_t state = 12345;
    for (std::uint8_t& byte : data) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(state >> 16);
    }
    // Eight consecutive offsets meet each alignment modulo 8 wherever the array lies; at offset 7
    // lengths run from 0 to 57.
    for (std::size_t start = 0; start < 8; ++start) {
        for (std::size_t length = 0; length + start <= sizeof data; ++length) {
            for (std::uint16_t seed : {std::uint16_t{0}, kCrc16Seed, std::uint16_t{0xFFFF}}) {
                Crc16Register reg;
                Crc16SetValue(&reg, seed);
                Crc16UpdateState(&reg, data + start, length);
                ASSERT_EQ(BitwiseCrc(seed, data + start, length), Crc16Value(reg))
                    << "start " << start << " length " << length << " seed " << seed;
            }
        }
    }
}

}  // namespace
}  // namespace drafter
