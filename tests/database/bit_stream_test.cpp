// Tests of the bit-packed stream: bit order, raw and packed values, pages, seeks, reset and suppliers.
#include "database/filing/bit_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "foundation/pool.h"
#include "foundation/status.h"
#include "platform/region.h"

namespace drafter {
namespace bit_stream_test {
namespace {

// Writes a value's low n bits (n <= 32), most significant first.
void PutBits(BitStream* s, std::uint32_t value, int n) {
    std::uint8_t bytes[4] = {};
    const std::uint32_t aligned = n == 0 ? 0 : value << (32 - n);
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(aligned >> (24 - 8 * i));
    ASSERT_EQ(kStatusOk, BitStreamWrite(s, bytes, static_cast<std::size_t>(n)));
}

void PutRawBytes(BitStream* s, std::vector<std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) PutBits(s, b, 8);
}

// The first n bytes of the stream, read back from its start (a partly written last byte left-aligned).
std::vector<std::uint8_t> Bytes(BitStream* s, std::size_t n) {
    std::vector<std::uint8_t> out(n);
    std::uint64_t bits = BitStreamLengthBits(s);
    if (bits > 8 * n) bits = 8 * n;
    EXPECT_EQ(kStatusOk, BitStreamSeek(s, 0, kSeekFromStart));
    EXPECT_EQ(kStatusOk, BitStreamRead(s, out.data(), static_cast<std::size_t>(bits)));
    return out;
}

class BitStreamTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(kStatusOk, BitStreamInit(&s, nullptr, 16, 1)); }
    BitStream s;
};

// ---- Bit order ------------------------------------------------------------------------------------

TEST_F(BitStreamTest, BitsAreMostSignificantFirstAndReadsLeftAlign) {
    PutBits(&s, 0x5, 3);   // 101
    PutBits(&s, 0xFF, 8);  // 11111111
    PutBits(&s, 0x0, 2);   // 00
    PutBits(&s, 0x1, 1);   // 1
    EXPECT_EQ(14u, BitStreamPosition(&s));
    EXPECT_EQ(1u, s.length);
    EXPECT_EQ(6, s.extraBits);
    // 101 11111 | 111 00 1 00
    EXPECT_EQ((std::vector<std::uint8_t>{0xBF, 0xE4}), Bytes(&s, 2));

    ASSERT_EQ(kStatusOk, BitStreamSeekBits(&s, 1, kSeekFromStart));
    std::uint8_t out[2] = {0xAA, 0xAA};
    ASSERT_EQ(kStatusOk, BitStreamRead(&s, out, 11));  // 0 1 11111111 0
    EXPECT_EQ(0x7F, out[0]);
    EXPECT_EQ(0xC0, out[1]);  // three bits (110) left-aligned, the rest zero
    EXPECT_EQ(12u, BitStreamPosition(&s));
}

TEST_F(BitStreamTest, PartialWriteKeepsTheFollowingBitsOfItsByte) {
    PutBits(&s, 0xFF, 8);
    PutBits(&s, 0xFF, 8);
    ASSERT_EQ(kStatusOk, BitStreamSeekBits(&s, 2, kSeekFromStart));
    PutBits(&s, 0x0, 3);  // bits 2..4 cleared
    EXPECT_EQ(5u, BitStreamPosition(&s));
    EXPECT_EQ(2u, s.length);  // writing inside the stream leaves the mark where it was
    EXPECT_EQ(0, s.extraBits);
    ASSERT_EQ(kStatusOk, BitStreamSeekBits(&s, 12, kSeekFromStart));
    PutBits(&s, 0x0, 8);  // straddles bytes 1 and 2: raises the mark to 20 bits
    EXPECT_EQ((std::vector<std::uint8_t>{0xC7, 0xF0, 0x00}), Bytes(&s, 3));
    EXPECT_EQ(2u, s.length);
    EXPECT_EQ(4, s.extraBits);
}

// A whole byte written at any bit offset, inside a page or across its end (pages of 16 bytes), changes
// exactly its eight bits.
TEST_F(BitStreamTest, AByteWrittenAtAnyOffsetChangesOnlyItsBits) {
    for (std::uint64_t at : {3u, 8u, 9u, 13u, 60u, 123u, 124u, 127u}) {
        SCOPED_TRACE(at);
        BitStream t;
        ASSERT_EQ(kStatusOk, BitStreamInit(&t, nullptr, 16, 1));
        for (int i = 0; i < 40; ++i) PutBits(&t, 0xFF, 8);
        ASSERT_EQ(kStatusOk, BitStreamSeekBits(&t, static_cast<std::int64_t>(at), kSeekFromStart));
        PutBits(&t, 0x5A, 8);
        EXPECT_EQ(at + 8, BitStreamPosition(&t));
        EXPECT_EQ(40u, t.length);
        const std::vector<std::uint8_t> bytes = Bytes(&t, 40);
        for (std::uint64_t bit = 0; bit < 320; ++bit) {
            const int value = (bytes[bit / 8] >> (7 - bit % 8)) & 1;
            const int expected = bit >= at && bit < at + 8 ? (0x5A >> (7 - (bit - at))) & 1 : 1;
            ASSERT_EQ(expected, value) << bit;
        }
        BitStreamFree(&t);
    }
}

TEST_F(BitStreamTest, RawValuesAreLowByteFirstAndMayStartMidByte) {
    PutBits(&s, 1, 1);
    PutRawBytes(&s, {0x78, 0x56, 0x34, 0x12});
    PutRawBytes(&s, {0xCD, 0xAB});
    PutRawBytes(&s, {0x9C});
    double d = -2.5;
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    for (int i = 0; i < 8; ++i) PutBits(&s, static_cast<std::uint8_t>(bits >> (8 * i)), 8);

    ASSERT_EQ(kStatusOk, BitStreamSeek(&s, 0, kSeekFromStart));
    EXPECT_EQ(1, PackedGetBit(&s));
    EXPECT_EQ(0x12345678u, BitStreamGetRawLong(&s));
    EXPECT_EQ(0xABCDu, BitStreamGetRawShort(&s));
    EXPECT_EQ(0x9Cu, BitStreamGetRawByte(&s));
    EXPECT_EQ(-2.5, BitStreamGetRawDouble(&s));
    EXPECT_EQ(kStatusOk, s.status);
    EXPECT_EQ(1u + 8 * 15, BitStreamPosition(&s));
}

TEST_F(BitStreamTest, ByteFormsMoveToTheNextByteBoundary) {
    PutBits(&s, 1, 1);
    const std::uint8_t data[] = {0x11, 0x22};
    ASSERT_EQ(kStatusOk, BitStreamWriteBytes(&s, data, 2));
    EXPECT_EQ(24u, BitStreamPosition(&s));
    EXPECT_EQ((std::vector<std::uint8_t>{0x80, 0x11, 0x22}), Bytes(&s, 3));

    ASSERT_EQ(kStatusOk, BitStreamSeekBits(&s, 3, kSeekFromStart));
    std::uint8_t out[2] = {};
    ASSERT_EQ(kStatusOk, BitStreamReadBytes(&s, out, 2));
    EXPECT_EQ(0x11, out[0]);
    EXPECT_EQ(0x22, out[1]);
}

// ---- Packed values --------------------------------------------------------------------------------

struct PackedCase {
    const char* name;
    std::vector<std::pair<std::uint32_t, int>> bits;  // (value, width) pieces written in order
    double expected;
    std::uint64_t consumed;  // bits the read takes
};

// Writes the pieces of a case after a 3-bit lead-in (so that raw bytes start mid-byte), then a trailer.
void WriteCase(BitStream* s, const PackedCase& c) {
    PutBits(s, 0x5, 3);
    for (const auto& [value, width] : c.bits) PutBits(s, value, width);
    PutBits(s, 0xA5, 8);
    ASSERT_EQ(kStatusOk, BitStreamSeekBits(s, 3, kSeekFromStart));
}

TEST(PackedValues, Shorts) {
    const PackedCase cases[] = {
        {"00 two bytes", {{0, 2}, {0x34, 8}, {0x12, 8}}, 0x1234, 18},
        {"00 negative", {{0, 2}, {0xFE, 8}, {0xFF, 8}}, -2, 18},
        {"01 byte 0xFF", {{1, 2}, {0xFF, 8}}, 255, 10},
        {"01 byte 0", {{1, 2}, {0x00, 8}}, 0, 10},
        {"10 zero", {{2, 2}}, 0, 2},
        {"11 is 256", {{3, 2}}, 256, 2},
    };
    for (const PackedCase& c : cases) {
        BitStream s;
        ASSERT_EQ(kStatusOk, BitStreamInit(&s, nullptr, 8, 1));
        WriteCase(&s, c);
        EXPECT_EQ(static_cast<std::int16_t>(c.expected), PackedGetShort(&s)) << c.name;
        EXPECT_EQ(3 + c.consumed, BitStreamPosition(&s)) << c.name;
        EXPECT_EQ(0xA5, BitStreamGetRawByte(&s)) << c.name;
        EXPECT_EQ(kStatusOk, s.status) << c.name;
    }
}

TEST(PackedValues, Longs) {
    const PackedCase cases[] = {
        {"00 four bytes", {{0, 2}, {0x78, 8}, {0x56, 8}, {0x34, 8}, {0x12, 8}}, 0x12345678, 34},
        {"00 negative", {{0, 2}, {0xFF, 8}, {0xFF, 8}, {0xFF, 8}, {0xFF, 8}}, -1, 34},
        {"01 byte", {{1, 2}, {0xC8, 8}}, 200, 10},
        {"10 zero", {{2, 2}}, 0, 2},
        {"11 zero", {{3, 2}}, 0, 2},
    };
    for (const PackedCase& c : cases) {
        BitStream s;
        ASSERT_EQ(kStatusOk, BitStreamInit(&s, nullptr, 8, 1));
        WriteCase(&s, c);
        EXPECT_EQ(static_cast<std::int32_t>(c.expected), PackedGetLong(&s)) << c.name;
        EXPECT_EQ(3 + c.consumed, BitStreamPosition(&s)) << c.name;
        EXPECT_EQ(0xA5, BitStreamGetRawByte(&s)) << c.name;
    }
}

TEST(PackedValues, Doubles) {
    std::uint64_t raw;
    const double value = 1234.5625;
    std::memcpy(&raw, &value, sizeof raw);
    std::vector<std::pair<std::uint32_t, int>> eight{{0, 2}};
    for (int i = 0; i < 8; ++i) eight.emplace_back(static_cast<std::uint32_t>((raw >> (8 * i)) & 0xFF), 8);
    const PackedCase cases[] = {
        {"00 eight bytes", eight, value, 66},
        {"01 one", {{1, 2}}, 1.0, 2},
        {"10 zero", {{2, 2}}, 0.0, 2},
        {"11 zero", {{3, 2}}, 0.0, 2},
    };
    for (const PackedCase& c : cases) {
        BitStream s;
        ASSERT_EQ(kStatusOk, BitStreamInit(&s, nullptr, 8, 1));
        WriteCase(&s, c);
        EXPECT_EQ(c.expected, PackedGetDouble(&s)) << c.name;
        EXPECT_EQ(3 + c.consumed, BitStreamPosition(&s)) << c.name;
        EXPECT_EQ(0xA5, BitStreamGetRawByte(&s)) << c.name;
    }
}

TEST(PackedValues, ReadPastTheEndAnswersZeroAndKeepsTheStatus) {
    BitStream s;
    ASSERT_EQ(kStatusOk, BitStreamInit(&s, nullptr, 8, 1));
    PutBits(&s, 1, 2);  // prefix 01 with its byte missing
    PutBits(&s, 0x3, 4);
    ASSERT_EQ(kStatusOk, BitStreamSeek(&s, 0, kSeekFromStart));
    EXPECT_EQ(0, PackedGetShort(&s));
    EXPECT_EQ(kStatusEndOfData, s.status);
    // Sticky: a prefix 11 would be 256, but nothing is read any more.
    EXPECT_EQ(0, PackedGetShort(&s));
    EXPECT_EQ(0.0, PackedGetDouble(&s));
    EXPECT_EQ(0, PackedGetBit(&s));
}

// One value of each packed and raw form, written and read through the typed calls.
struct TypedValue {
    enum Kind { kBit, kShort, kLong, kDouble, kRawByte, kRawShort, kRawLong, kRawDouble } kind;
    double value;
};

void PutTyped(BitStream* s, const TypedValue& v) {
    int status = kStatusOk;
    switch (v.kind) {
        case TypedValue::kBit: status = PackedPutBit(s, v.value != 0.0); break;
        case TypedValue::kShort: status = PackedPutShort(s, static_cast<std::int16_t>(v.value)); break;
        case TypedValue::kLong: status = PackedPutLong(s, static_cast<std::uint32_t>(static_cast<std::int64_t>(v.value))); break;
        case TypedValue::kDouble: status = PackedPutDouble(s, v.value); break;
        case TypedValue::kRawByte: status = BitStreamPutRawByte(s, static_cast<std::uint8_t>(v.value)); break;
        case TypedValue::kRawShort: status = BitStreamPutRawShort(s, static_cast<std::uint16_t>(v.value)); break;
        case TypedValue::kRawLong: status = BitStreamPutRawLong(s, static_cast<std::uint32_t>(v.value)); break;
        case TypedValue::kRawDouble: status = BitStreamPutRawDouble(s, v.value); break;
    }
    ASSERT_EQ(kStatusOk, status);
}

double GetTyped(BitStream* s, TypedValue::Kind kind) {
    switch (kind) {
        case TypedValue::kBit: return PackedGetBit(s);
        case TypedValue::kShort: return PackedGetShort(s);
        case TypedValue::kLong: return PackedGetLong(s);
        case TypedValue::kDouble: return PackedGetDouble(s);
        case TypedValue::kRawByte: return BitStreamGetRawByte(s);
        case TypedValue::kRawShort: return BitStreamGetRawShort(s);
        case TypedValue::kRawLong: return BitStreamGetRawLong(s);
        case TypedValue::kRawDouble: return BitStreamGetRawDouble(s);
    }
    return -1.0;
}

// The typed values go the same way whatever the page size: on large pages most take the short road through
// one word of the page, on 5-byte pages every one takes the general one, and in between some straddle a
// page end or lie within eight bytes of the length mark. Every page size must give the same bytes, the same
// positions and the same values back; rewriting a value in the middle changes nothing around it, and the
// read that runs out at the end of the data still fails as it always did.
TEST(PackedValues, TypedValuesAgreeOnEveryPageSize) {
    const TypedValue values[] = {
        {TypedValue::kBit, 1},          {TypedValue::kShort, 0x1234},    {TypedValue::kBit, 0},
        {TypedValue::kShort, 200},      {TypedValue::kShort, 0},         {TypedValue::kShort, 256},
        {TypedValue::kShort, -2},       {TypedValue::kLong, 0x12345678}, {TypedValue::kLong, 200},
        {TypedValue::kLong, 0},         {TypedValue::kLong, -1},         {TypedValue::kDouble, 1234.5625},
        {TypedValue::kDouble, 1.0},     {TypedValue::kDouble, 0.0},      {TypedValue::kDouble, -3.0e-200},
        {TypedValue::kRawByte, 0xA5},   {TypedValue::kRawShort, 0xBEEF}, {TypedValue::kRawLong, 0xDEADBEEF},
        {TypedValue::kRawDouble, 6.25}, {TypedValue::kBit, 1},           {TypedValue::kRawDouble, -1.0e10},
        {TypedValue::kRawLong, 7},      {TypedValue::kShort, 77},        {TypedValue::kBit, 1},
    };
    std::vector<std::uint8_t> firstBytes;
    std::vector<std::uint64_t> firstEnds;
    for (std::size_t pageSize : {5u, 9u, 13u, 64u, 4096u}) {
        for (int lead = 0; lead < 8; ++lead) {
            SCOPED_TRACE(testing::Message() << "page size " << pageSize << ", lead-in " << lead);
            BitStream s;
            ASSERT_EQ(kStatusOk, BitStreamInit(&s, nullptr, pageSize, 1));
            if (lead) PutBits(&s, 0x55, lead);
            std::vector<std::uint64_t> ends;
            for (int round = 0; round < 3; ++round) {
                for (const TypedValue& v : values) {
                    PutTyped(&s, v);
                    ends.push_back(BitStreamPosition(&s));
                    ASSERT_EQ(ends.back(), BitStreamLengthBits(&s));
                }
            }
            const std::uint64_t lengthBits = BitStreamLengthBits(&s);
            const std::vector<std::uint8_t> bytes = Bytes(&s, static_cast<std::size_t>((lengthBits + 7) / 8));
            if (lead == 0) {
                if (firstBytes.empty()) {
                    firstBytes = bytes;
                    firstEnds = ends;
                }
                EXPECT_EQ(firstBytes, bytes);
                EXPECT_EQ(firstEnds, ends);
            }

            ASSERT_EQ(kStatusOk, BitStreamSeekBits(&s, lead, kSeekFromStart));
            std::size_t at = 0;
            for (int round = 0; round < 3; ++round) {
                for (const TypedValue& v : values) {
                    const double got = GetTyped(&s, v.kind);
                    if (v.kind == TypedValue::kLong)
                        EXPECT_EQ(static_cast<std::int32_t>(static_cast<std::int64_t>(v.value)), got) << at;
                    else
                        EXPECT_EQ(v.value, got) << at;
                    ASSERT_EQ(ends[at], BitStreamPosition(&s)) << at;
                    ++at;
                }
            }
            EXPECT_EQ(kStatusOk, s.status);

            // The raw long of the last round rewritten with another value: only its 32 bits change.
            const std::size_t raw = ends.size() - 3;  // the raw long 7 of the last round
            ASSERT_EQ(kStatusOk, BitStreamSeekBits(&s, static_cast<std::int64_t>(ends[raw - 1]), kSeekFromStart));
            ASSERT_EQ(kStatusOk, BitStreamPutRawLong(&s, 0x01020304u));
            EXPECT_EQ(ends[raw], BitStreamPosition(&s));
            EXPECT_EQ(lengthBits, BitStreamLengthBits(&s));
            ASSERT_EQ(kStatusOk, BitStreamSeekBits(&s, static_cast<std::int64_t>(ends[raw - 2]), kSeekFromStart));
            EXPECT_EQ(-1.0e10, BitStreamGetRawDouble(&s));
            EXPECT_EQ(0x01020304u, BitStreamGetRawLong(&s));
            EXPECT_EQ(77, PackedGetShort(&s));
            EXPECT_EQ(1, PackedGetBit(&s));

            // Past the end: a raw long from the last bit fails with nothing read and the position kept.
            ASSERT_EQ(kStatusOk, BitStreamSeekBits(&s, static_cast<std::int64_t>(lengthBits - 1), kSeekFromStart));
            EXPECT_EQ(0u, BitStreamGetRawLong(&s));
            EXPECT_EQ(kStatusEndOfData, s.status);
            EXPECT_EQ(lengthBits - 1, BitStreamPosition(&s));
            BitStreamFree(&s);
        }
    }
}

// ---- Pages ----------------------------------------------------------------------------------------

TEST(BitStreamPages, ReadingExactlyToThePageEndContinuesOnTheNextPage) {
    BitStream s;
    ASSERT_EQ(kStatusOk, BitStreamInit(&s, nullptr, 4, 1));
    std::vector<std::uint8_t> data(11);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(0x10 + i);
    ASSERT_EQ(kStatusOk, BitStreamWriteBytes(&s, data.data(), data.size()));
    EXPECT_EQ(3, s.pages.count);
    EXPECT_EQ(11u, s.length);

    ASSERT_EQ(kStatusOk, BitStreamSeek(&s, 0, kSeekFromStart));
    std::uint8_t first[4];
    ASSERT_EQ(kStatusOk, BitStreamReadBytes(&s, first, 4));  // exactly to the page end
    EXPECT_EQ(0x13, first[3]);
    EXPECT_EQ(32u, BitStreamPosition(&s));
    EXPECT_EQ(0x14, BitStreamGetRawByte(&s));  // the next page, seamlessly
    EXPECT_EQ(1, s.pageIndex);

    // Bit reads across a page boundary: 4 bits into byte 6, 16 bits reach into byte 8 (page 2).
    ASSERT_EQ(kStatusOk, BitStreamSeekBits(&s, 6 * 8 + 4, kSeekFromStart));
    std::uint8_t out[2];
    ASSERT_EQ(kStatusOk, BitStreamRead(&s, out, 16));
    EXPECT_EQ(0x61, out[0]);  // low nibble of 0x16, high nibble of 0x17
    EXPECT_EQ(0x71, out[1]);  // low nibble of 0x17, high nibble of 0x18
    EXPECT_EQ(2, s.pageIndex);

    std::vector<std::uint8_t> all(11);
    ASSERT_EQ(kStatusOk, BitStreamSeek(&s, 0, kSeekFromStart));
    ASSERT_EQ(kStatusOk, BitStreamReadBytes(&s, all.data(), all.size()));
    EXPECT_EQ(data, all);
}

// Every start bit and length over 5-byte pages: each read must give the bits a plain extraction from
// the written bytes gives (whole bytes within a page, bytes that straddle a page end, a short tail).
TEST(BitStreamPages, ReadsAtAnyBitAgreeWithAPlainExtraction) {
    BitStream s;
    ASSERT_EQ(kStatusOk, BitStreamInit(&s, nullptr, 5, 1));
    std::vector<std::uint8_t> data(23);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 37 + 11);
    ASSERT_EQ(kStatusOk, BitStreamWriteBytes(&s, data.data(), data.size()));
    auto bitAt = [&](std::size_t bit) { return (data[bit / 8] >> (7 - bit % 8)) & 1u; };
    const std::size_t totalBits = data.size() * 8;
    for (std::size_t start = 0; start < 24; ++start) {
        for (std::size_t bits = 1; start + bits <= totalBits; bits += 3) {
            std::vector<std::uint8_t> expected((bits + 7) / 8, 0);
            for (std::size_t b = 0; b < bits; ++b) {
                expected[b / 8] = static_cast<std::uint8_t>(expected[b / 8] | (bitAt(start + b) << (7 - b % 8)));
            }
            std::vector<std::uint8_t> got(expected.size(), 0xEE);
            ASSERT_EQ(kStatusOk, BitStreamSeekBits(&s, static_cast<std::int64_t>(start), kSeekFromStart));
            ASSERT_EQ(kStatusOk, BitStreamRead(&s, got.data(), bits)) << start << "+" << bits;
            ASSERT_EQ(expected, got) << "start " << start << ", " << bits << " bits";
            ASSERT_EQ(start + bits, BitStreamPosition(&s));
        }
    }
}

// Writes of 1 to 80 bits at any bit of a filled stream, on pages small enough that some writes cross a page
// end and large enough that others lie inside one: each changes exactly its bits, reads back as written, and
// the position and the length mark move as bit-by-bit writing would move them.
TEST(BitStreamPages, WritesAtAnyBitAgreeWithAPlainInsertion) {
    for (std::size_t pageSize : {5u, 64u}) {
        SCOPED_TRACE(pageSize);
        BitStream s;
        ASSERT_EQ(kStatusOk, BitStreamInit(&s, nullptr, pageSize, 1));
        std::vector<std::uint8_t> model(24);
        for (std::size_t i = 0; i < model.size(); ++i) model[i] = static_cast<std::uint8_t>(i * 53 + 7);
        ASSERT_EQ(kStatusOk, BitStreamWriteBytes(&s, model.data(), model.size()));
        std::uint64_t lengthBits = model.size() * 8;
        model.resize(48, 0);
        std::uint32_t seed = 12345;
        for (int step = 0; step < 600; ++step) {
            seed = seed * 1103515245u + 12345u;
            const std::size_t start = (seed >> 8) % 200;
            const std::size_t bits = 1 + (seed >> 20) % 80;
            std::uint8_t source[10];
            for (std::uint8_t& b : source) {
                seed = seed * 1103515245u + 12345u;
                b = static_cast<std::uint8_t>(seed >> 16);
            }
            if (start > lengthBits) continue;  // a seek cannot pass the length mark
            for (std::size_t b = 0; b < bits; ++b) {
                const unsigned bit = (source[b / 8] >> (7 - b % 8)) & 1u;
                std::uint8_t& target = model[(start + b) / 8];
                const unsigned mask = 1u << (7 - (start + b) % 8);
                target = static_cast<std::uint8_t>(bit ? target | mask : target & ~mask);
            }
            ASSERT_EQ(kStatusOk, BitStreamSeekBits(&s, static_cast<std::int64_t>(start), kSeekFromStart));
            ASSERT_EQ(kStatusOk, BitStreamWrite(&s, source, bits)) << start << "+" << bits;
            ASSERT_EQ(start + bits, BitStreamPosition(&s));
            if (start + bits > lengthBits) lengthBits = start + bits;
            ASSERT_EQ(lengthBits, BitStreamLengthBits(&s)) << start << "+" << bits;
            // Read back: the source's bits, the last byte left-aligned with the rest zero.
            std::uint8_t back[10];
            std::memset(back, 0xEE, sizeof back);
            ASSERT_EQ(kStatusOk, BitStreamSeekBits(&s, static_cast<std::int64_t>(start), kSeekFromStart));
            ASSERT_EQ(kStatusOk, BitStreamRead(&s, back, bits));
            for (std::size_t b = 0; b < (bits + 7) / 8; ++b) {
                const unsigned keep = b + 1 < (bits + 7) / 8 || bits % 8 == 0 ? 0xFFu : (0xFF00u >> (bits % 8)) & 0xFFu;
                ASSERT_EQ(source[b] & keep, back[b]) << start << "+" << bits << " byte " << b;
            }
        }
        std::vector<std::uint8_t> got((lengthBits + 7) / 8);
        ASSERT_EQ(kStatusOk, BitStreamSeek(&s, 0, kSeekFromStart));
        ASSERT_EQ(kStatusOk, BitStreamRead(&s, got.data(), static_cast<std::size_t>(lengthBits)));
        std::vector<std::uint8_t> expected(model.begin(), model.begin() + static_cast<std::ptrdiff_t>(got.size()));
        if (lengthBits % 8) expected.back() = static_cast<std::uint8_t>(expected.back() & (0xFF00u >> (lengthBits % 8)));
        EXPECT_EQ(expected, got);
        BitStreamFree(&s);
    }
}

TEST(BitStreamPages, WritesMakePagesInGroupsOfTheAllocationCount) {
    BitStream s;
    ASSERT_EQ(kStatusOk, BitStreamInit(&s, nullptr, 4, 2));
    EXPECT_EQ(2, s.pages.count);
    std::uint8_t data[9] = {};
    ASSERT_EQ(kStatusOk, BitStreamWriteBytes(&s, data, 9));  // needs a third page: two are made
    EXPECT_EQ(4, s.pages.count);
    EXPECT_EQ(2, s.pageIndex);
}

TEST(BitStreamPages, NextReadPageWithoutAPageIs151AndSticky) {
    BitStream s;
    ASSERT_EQ(kStatusOk, BitStreamInit(&s, nullptr, 4, 1));
    EXPECT_EQ(kStatusValueOutOfRange, BitStreamNextReadPage(&s));
    EXPECT_EQ(kStatusValueOutOfRange, BitStreamWriteBytes(&s, "x", 1));
}

TEST(BitStreamPages, ResetKeepsTheFirstPageAndClearsEverything) {
    BitStream s;
    ASSERT_EQ(kStatusOk, BitStreamInit(&s, nullptr, 4, 1));
    std::uint8_t data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_EQ(kStatusOk, BitStreamWriteBytes(&s, data, 10));
    PutBits(&s, 1, 3);
    EXPECT_EQ(kStatusValueOutOfRange, BitStreamSeek(&s, 99, kSeekFromStart));
    void* first = s.pages.items[0];

    BitStreamReset(&s);
    EXPECT_EQ(kStatusOk, s.status);
    EXPECT_EQ(1, s.pages.count);
    EXPECT_EQ(first, s.pages.items[0]);
    EXPECT_EQ(first, static_cast<void*>(s.page));
    EXPECT_EQ(0u, BitStreamPosition(&s));
    EXPECT_EQ(0u, BitStreamLengthBits(&s));
    EXPECT_EQ(0, s.pageIndex);
    EXPECT_EQ(0u, s.pageBase);
    // Reading the old contents is now past the end.
    EXPECT_EQ(0, BitStreamGetRawByte(&s));
    EXPECT_EQ(kStatusEndOfData, s.status);
}

TEST(BitStreamPages, FailedPageAllocationLeavesStatus6AndOneEmptyEntry) {
    BitStream s;
    // A page this large needs a region of its own; the pool's error handler gives the request up.
    const PoolErrorHandler previous = PoolSetErrorHandler([](PoolErrorInfo*) { return 0; });
    MemRegionInjectFailures(1, -1);
    EXPECT_EQ(kStatusOutOfMemory, BitStreamInit(&s, nullptr, 4u << 20, 2));
    MemRegionInjectFailures(0, -1);
    PoolSetErrorHandler(previous);
    EXPECT_EQ(kStatusOutOfMemory, s.status);
    EXPECT_EQ(1, s.pages.count);
    EXPECT_EQ(nullptr, s.pages.items[0]);
    EXPECT_EQ(nullptr, s.page);
    BitStreamReset(&s);  // nothing while the status is 6
    EXPECT_EQ(kStatusOutOfMemory, s.status);
    EXPECT_EQ(kStatusOutOfMemory, BitStreamWriteBytes(&s, "x", 1));
}

TEST(BitStreamPages, AFreedStreamRefusesAndAResetGivesItAPageAgain) {
    BitStream s;
    ASSERT_EQ(kStatusOk, BitStreamInit(&s, nullptr, 8, 2));
    ASSERT_EQ(kStatusOk, BitStreamWriteBytes(&s, "abc", 3));
    BitStreamFree(&s);
    EXPECT_EQ(0, s.pages.count);
    EXPECT_EQ(kStatusValueOutOfRange, BitStreamWriteBytes(&s, "x", 1));
    BitStreamReset(&s);
    EXPECT_EQ(kStatusOk, s.status);
    ASSERT_EQ(1, s.pages.count);
    EXPECT_NE(nullptr, s.page);
    EXPECT_EQ(kStatusOk, BitStreamWriteBytes(&s, "x", 1));
    EXPECT_EQ(1u, s.length);
}

TEST(BitStreamPages, ZeroPageCountStillMakesOnePage) {
    BitStream s;
    ASSERT_EQ(kStatusOk, BitStreamInit(&s, nullptr, 8, 0));
    EXPECT_EQ(1, s.pages.count);
    EXPECT_NE(nullptr, s.page);
}

// ---- Seeks ----------------------------------------------------------------------------------------

TEST(BitStreamSeek, ModesAndBounds) {
    struct Case {
        std::int64_t position;
        int mode;
        int status;
        std::uint64_t bitPosition;  // after the seek (from byte 3, bit 5 of a 10-byte stream)
    };
    const Case cases[] = {
        {0, kSeekFromStart, kStatusOk, 0},
        {10, kSeekFromStart, kStatusOk, 80},  // the very end is allowed
        {11, kSeekFromStart, kStatusValueOutOfRange, 0},
        {-1, kSeekFromStart, kStatusValueOutOfRange, 0},
        {2, kSeekFromCurrent, kStatusOk, 40},  // from byte 3; the bit offset becomes 0
        {-3, kSeekFromCurrent, kStatusOk, 0},
        {-4, kSeekFromCurrent, kStatusValueOutOfRange, 0},
        {-2, kSeekFromEnd, kStatusOk, 64},
        {1, kSeekFromEnd, kStatusValueOutOfRange, 0},
        {0, 3, kStatusBadSeekMode, 0},
        {0, -1, kStatusBadSeekMode, 0},
    };
    for (const Case& c : cases) {
        BitStream s;
        ASSERT_EQ(kStatusOk, BitStreamInit(&s, nullptr, 4, 1));
        std::uint8_t data[10] = {};
        ASSERT_EQ(kStatusOk, BitStreamWriteBytes(&s, data, 10));
        ASSERT_EQ(kStatusOk, BitStreamSeekBits(&s, 29, kSeekFromStart));
        EXPECT_EQ(c.status, BitStreamSeek(&s, c.position, c.mode)) << c.position << " mode " << c.mode;
        if (c.status == kStatusOk) {
            EXPECT_EQ(c.bitPosition, BitStreamPosition(&s)) << c.position << " mode " << c.mode;
        } else {
            // Sticky: a good seek afterwards answers the same status.
            EXPECT_EQ(c.status, BitStreamSeek(&s, 0, kSeekFromStart));
        }
    }
}

TEST(BitStreamSeek, BitSeeksRoundTowardMinusInfinityAndCarry) {
    struct Case {
        std::int64_t bits;
        int mode;
        std::uint64_t expected;  // from bit 29
    };
    const Case cases[] = {
        {13, kSeekFromStart, 13},     // byte 1, bit 5
        {-3, kSeekFromCurrent, 26},   // -1 byte and 5 bits; 5 + 5 bits carry a byte
        {-13, kSeekFromCurrent, 16},  // -2 bytes and 3 bits
        {3, kSeekFromCurrent, 32},    // 5 + 3 bits carry a byte
        {-1, kSeekFromEnd, 79},       // byte 9, bit 7
        {-9, kSeekFromEnd, 71},       // byte 8, bit 7
    };
    for (const Case& c : cases) {
        BitStream s;
        ASSERT_EQ(kStatusOk, BitStreamInit(&s, nullptr, 4, 1));
        std::uint8_t data[10] = {};
        ASSERT_EQ(kStatusOk, BitStreamWriteBytes(&s, data, 10));
        ASSERT_EQ(kStatusOk, BitStreamSeekBits(&s, 29, kSeekFromStart));
        EXPECT_EQ(kStatusOk, BitStreamSeekBits(&s, c.bits, c.mode)) << c.bits;
        EXPECT_EQ(c.expected, BitStreamPosition(&s)) << c.bits << " mode " << c.mode;
    }
}

TEST(BitStreamSeek, SeekToTheEndOfAFullLastPageMakesThePage) {
    BitStream s;
    ASSERT_EQ(kStatusOk, BitStreamInit(&s, nullptr, 4, 1));
    ASSERT_EQ(kStatusOk, BitStreamWriteBytes(&s, "abcd", 4));
    ASSERT_EQ(kStatusOk, BitStreamSeek(&s, 4, kSeekFromStart));
    EXPECT_EQ(2, s.pages.count);
    EXPECT_EQ(1, s.pageIndex);
    ASSERT_EQ(kStatusOk, BitStreamWriteBytes(&s, "e", 1));
    EXPECT_EQ(5u, s.length);
    std::uint8_t out[5];
    ASSERT_EQ(kStatusOk, BitStreamSeek(&s, 0, kSeekFromStart));
    ASSERT_EQ(kStatusOk, BitStreamReadBytes(&s, out, 5));
    EXPECT_EQ(0, std::memcmp(out, "abcde", 5));
}

// ---- Page suppliers -------------------------------------------------------------------------------

class TestSupplier : public BitStreamPageSupplier {
public:
    explicit TestSupplier(std::size_t pageSize) : pageSize(pageSize) {}
    int NextWritePage(std::uint8_t** outPage, std::size_t* outSize, std::uint64_t position,
                      std::int64_t count) override {
        calls.push_back({position, count});
        // The finishing call takes no page.
        if (count < 0) return failWith;
        return Next(outPage, outSize);
    }
    int NextReadPage(std::uint8_t** outPage, std::size_t* outSize, std::uint64_t position,
                     std::int64_t count) override {
        ++reads;
        calls.push_back({position, count});
        return Next(outPage, outSize);
    }
    int Next(std::uint8_t** outPage, std::size_t* outSize) {
        if (next >= pages.size()) {
            if (failWith != 0) return failWith;
            pages.emplace_back(pageSize, 0);
        }
        *outPage = pages[next].data();
        *outSize = pageSize;
        ++next;
        return kStatusOk;
    }
    std::size_t pageSize;
    std::vector<std::vector<std::uint8_t>> pages;
    std::size_t next = 0;
    int reads = 0;
    int failWith = 0;
    // (position, count) of every call.
    std::vector<std::pair<std::uint64_t, std::int64_t>> calls;
};

TEST(BitStreamSupplier, PagesComeFromTheSupplierAndNoneAreOwned) {
    TestSupplier supplier(3);
    BitStream s;
    ASSERT_EQ(kStatusOk, BitStreamInit(&s, &supplier, 4088, 5));
    EXPECT_EQ(0u, s.pageSize);
    EXPECT_EQ(0, s.pages.count);

    PutBits(&s, 0x1, 4);
    PutRawBytes(&s, {0x78, 0x56, 0x34, 0x12});  // 36 bits: spread over two 3-byte pages
    EXPECT_EQ(2u, supplier.pages.size());
    EXPECT_EQ(36u, BitStreamPosition(&s));
    EXPECT_EQ(0x17, supplier.pages[0][0]);
    EXPECT_EQ(0x85, supplier.pages[0][1]);
    EXPECT_EQ(0x20, supplier.pages[1][1]);

    // Read the same pages back through a fresh stream over the supplier.
    supplier.next = 0;
    BitStream r;
    ASSERT_EQ(kStatusOk, BitStreamInit(&r, &supplier, 0, 0));
    std::uint8_t lead = 0;
    ASSERT_EQ(kStatusOk, BitStreamRead(&r, &lead, 4));
    EXPECT_EQ(0x10, lead);
    EXPECT_EQ(0x12345678u, BitStreamGetRawLong(&r));
    EXPECT_EQ(2, supplier.reads);

    // A supplier's failure becomes the stream's status.
    supplier.failWith = 53;
    EXPECT_EQ(0, BitStreamGetRawLong(&r));
    EXPECT_EQ(53, r.status);

    BitStreamReset(&r);
    EXPECT_EQ(kStatusOk, r.status);
    EXPECT_EQ(0u, r.pageSize);
}

TEST(BitStreamSupplier, TheSupplierIsToldThePositionAndWhatThePageHeld) {
    TestSupplier supplier(3);
    BitStream s;
    ASSERT_EQ(kStatusOk, BitStreamInit(&s, &supplier, 0, 0));
    const std::uint8_t bytes[7] = {1, 2, 3, 4, 5, 6, 7};
    ASSERT_EQ(kStatusOk, BitStreamWriteBytes(&s, bytes, 7));
    PutBits(&s, 0x1, 3);
    // First page: nothing before it; then full pages of 3.
    using Call = std::pair<std::uint64_t, std::int64_t>;
    EXPECT_EQ((std::vector<Call>{{0, 0}, {3, 3}, {6, 3}}), supplier.calls);
    // Finishing: the bytes used of the last page (one whole byte and a partial one), as a negative count.
    ASSERT_EQ(kStatusOk, BitStreamFinish(&s));
    EXPECT_EQ((Call{8, -2}), supplier.calls.back());
    EXPECT_EQ(3u, supplier.pages.size());
    // A supplier's refusal of the finishing call becomes the status.
    supplier.failWith = 53;
    EXPECT_EQ(53, BitStreamFinish(&s));
    EXPECT_EQ(53, s.status);
    // Without a supplier finishing does nothing.
    BitStream own;
    ASSERT_EQ(kStatusOk, BitStreamInit(&own, nullptr, 8, 1));
    EXPECT_EQ(kStatusOk, BitStreamFinish(&own));
}

}  // namespace
}  // namespace bit_stream_test
}  // namespace drafter
