// Tests of the object-map reader, its entry numbers and the auxiliary section frame.
#include "database/filing/object_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "database/filing/filer.h"
#include "database/core/handle_node.h"
#include "database/core/handle_table.h"
#include "foundation/crc16.h"
#include "foundation/status.h"

namespace drafter {
namespace object_map_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A filer over a byte vector, positioned like a file: seeks may pass the end, reads past it fail with 41.
class BytesFiler : public FilerBase {
public:
    // The vector is taken by value and moved into the filer, so a test can pass a temporary and
    // still compare position with the size of its own copy.
    explicit BytesFiler(Bytes data = {}) : bytes(std::move(data)) {}
    FilerKind Kind() const override { return kFilerKindFile; }
    int ReadBytes(void* buffer, std::size_t count) override {
        // A status that is already not ok is returned before anything is touched, so after a
        // failure neither reads nor seeks move position.
        if (Status() != kStatusOk) return Status();
        // A read is all or nothing: if fewer than count bytes remain, nothing is copied and
        // position stays where it was. Ending exactly at the last byte is allowed.
        if (position + count > bytes.size()) return Fail(kStatusEndOfData);
        std::memcpy(buffer, bytes.data() + position, count);
        position += count;
        return kStatusOk;
    }
    int Seek(std::int64_t offset, int mode) override {
        if (Status() != kStatusOk) return Status();
        // Mode 1 is the only one taken, and it moves relative to the current position.
        if (mode != 1) return Fail(kStatusBadSeekMode);
        // There is no range check here. A seek beyond the last byte succeeds, and the next
        // non-empty read reports the end of data.
        position += static_cast<std::size_t>(offset);
        return kStatusOk;
    }
    Bytes bytes;
    std::size_t position = 0;
};

// A chunk as the format has it: big-endian length, entries, big-endian CRC-16 of both.
Bytes Chunk(const Bytes& entries) {
    // The length counts its own two bytes and the entries but not the CRC. Five entry bytes give
    // length 7 and a chunk of 9 bytes.
    const std::size_t length = entries.size() + 2;
    Bytes chunk{static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length & 0xFF)};
    chunk.insert(chunk.end(), entries.begin(), entries.end());
    Crc16Register crc;
    Crc16Seed(&crc);
    // This must run before the check bytes are appended, so that the CRC covers just the length
    // and the entries.
    Crc16UpdateState(&crc, chunk.data(), chunk.size());
    const std::uint16_t check = Crc16Value(crc);
    chunk.push_back(static_cast<std::uint8_t>(check >> 8));
    chunk.push_back(static_cast<std::uint8_t>(check & 0xFF));
    return chunk;
}

Bytes EndChunk() {
    // With no entries the length is 2 and the chunk is four bytes, 00 02 and the CRC. Such a chunk
    // ends the map.
    return Chunk({});
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// ---- Entry numbers ----------------------------------------------------------------------------------

TEST(ObjectMapNumbers, UnsignedEncodingTable) {
    // Seven bits go in each byte, lowest group first, and the top bit says that another byte
    // follows. 300 is binary 10 0101100: the low group 0x2C with the top bit gives 0xAC, then
    // 0x02. The largest value fills nine groups with 63 bits and leaves one bit for the tenth
    // byte.
    const struct {
        std::uint64_t value;
        Bytes bytes;
    } cases[] = {
        {0, {0x00}},
        {1, {0x01}},
        {127, {0x7F}},
        {128, {0x80, 0x01}},
        {300, {0xAC, 0x02}},
        {0x100000000ull, {0x80, 0x80, 0x80, 0x80, 0x10}},
        {std::numeric_limits<std::uint64_t>::max(),
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
    };
    for (const auto& c : cases) {
        std::uint8_t out[kObjectMapMaxUnsignedBytes] = {};
        const std::size_t n = ObjectMapEncodeUnsigned(c.value, out);
        EXPECT_EQ(Bytes(out, out + n), c.bytes) << c.value;
        // The start value differs from every value in the table, so a decoder that reports a
        // length but writes nothing fails even for 0.
        std::uint64_t back = 12345;
        EXPECT_EQ(ObjectMapDecodeUnsigned(c.bytes.data(), c.bytes.size(), &back), c.bytes.size()) << c.value;
        EXPECT_EQ(back, c.value);
    }
}

TEST(ObjectMapNumbers, SignedEncodingTable) {
    // The sign is folded into the lowest bit before the seven-bit groups are made: n from 0 up
    // becomes 2n, and a negative n becomes -2n - 1. So -1000 becomes 1999, which is 0xCF, 0x0F.
    // Small changes either way stay short, and the two 32-bit limits still fit in five bytes.
    const struct {
        std::int32_t value;
        Bytes bytes;
    } cases[] = {
        {0, {0x00}},
        {-1, {0x01}},
        {1, {0x02}},
        {-64, {0x7F}},
        {64, {0x80, 0x01}},
        {-1000, {0xCF, 0x0F}},
        {std::numeric_limits<std::int32_t>::max(), {0xFE, 0xFF, 0xFF, 0xFF, 0x0F}},
        {std::numeric_limits<std::int32_t>::min(), {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
    };
    for (const auto& c : cases) {
        std::uint8_t out[kObjectMapMaxSignedBytes] = {};
        const std::size_t n = ObjectMapEncodeSigned(c.value, out);
        EXPECT_EQ(Bytes(out, out + n), c.bytes) << c.value;
        std::int32_t back = 12345;
        EXPECT_EQ(ObjectMapDecodeSigned(c.bytes.data(), c.bytes.size(), &back), c.bytes.size()) << c.value;
        EXPECT_EQ(back, c.value);
    }
}

TEST(ObjectMapNumbers, DamagedNumbersDoNotDecode) {
    // Both outputs start at 7, which the last two checks use to show that no failed call wrote to
    // them.
    std::uint64_t u = 7;
    std::int32_t s = 7;
    // Both bytes have the top bit set, so the number promises a third byte that the buffer lacks.
    // A decoder returns 0 bytes used for this, as it does for an empty buffer.
    const Bytes runsOut{0x80, 0x80};
    EXPECT_EQ(ObjectMapDecodeUnsigned(runsOut.data(), runsOut.size(), &u), 0u);
    EXPECT_EQ(ObjectMapDecodeSigned(runsOut.data(), runsOut.size(), &s), 0u);
    EXPECT_EQ(ObjectMapDecodeUnsigned(runsOut.data(), 0, &u), 0u);
    // Eleven bytes, and a tenth byte with bits above 64.
    const Bytes tooLong(11, 0x80);
    EXPECT_EQ(ObjectMapDecodeUnsigned(tooLong.data(), tooLong.size(), &u), 0u);
    // Nine bytes carry 63 bits, so only the lowest bit of the tenth has room. 0x02 would be bit
    // 64.
    const Bytes wideTenth{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02};
    EXPECT_EQ(ObjectMapDecodeUnsigned(wideTenth.data(), wideTenth.size(), &u), 0u);
    // Six bytes, and a fifth byte with bits above 32.
    const Bytes sixBytes{0x80, 0x80, 0x80, 0x80, 0x80, 0x00};
    EXPECT_EQ(ObjectMapDecodeSigned(sixBytes.data(), sixBytes.size(), &s), 0u);
    // Four bytes carry 28 bits, leaving four for the fifth. 0x1F also sets the next one, bit 32,
    // while 0x0F is the most that fits.
    const Bytes wideFifth{0xFF, 0xFF, 0xFF, 0xFF, 0x1F};
    EXPECT_EQ(ObjectMapDecodeSigned(wideFifth.data(), wideFifth.size(), &s), 0u);
    // Failures leave the outputs alone.
    EXPECT_EQ(u, 7u);
    EXPECT_EQ(s, 7);
}

// ---- Reading the map --------------------------------------------------------------------------------

class ObjectMapReadTest : public testing::Test {
protected:
    void SetUp() override { HandleTableInit(&table, database); }
    void TearDown() override { HandleTableDestroy(&table); }

    // Each call gets a new filer, so status and position start afresh, but the table is kept:
    // nodes from an earlier read in the same test are still there. The filer stays in the fixture
    // so that tests can look at its position afterwards.
    int Read(const Bytes& bytes, std::uint32_t options = 0) {
        filer = std::make_unique<BytesFiler>(bytes);
        return ObjectMapRead(&table, filer.get(), options);
    }

    // The node of the handle is in state 1, not resident, with the file offset in word 0.
    void ExpectInFile(std::uint64_t handle, std::uintptr_t offset) {
        // A failed ASSERT leaves only this helper, not the calling test, but it does keep the
        // lines below from using a null node.
        const HandleNode* node = HandleTableLookup(&table, Handle64FromU64(handle));
        ASSERT_NE(node, nullptr) << handle;
        EXPECT_EQ(node->flags & kHandleNodeStateMask, kHandleNodeStateInFile) << handle;
        EXPECT_EQ(node->flags & kHandleNodeResident, 0) << handle;
        EXPECT_EQ(node->word0, offset) << handle;
    }

    ApiDatabase* database = reinterpret_cast<ApiDatabase*>(std::uintptr_t{0x2000});
    HandleTable table{};
    std::unique_ptr<BytesFiler> filer;
};

TEST_F(ObjectMapReadTest, EntriesAddUpFromZeroInEveryChunk) {
    // Chunk 1: handles 0x10, 0x12, 0x93 at offsets 100, 80, 400. Chunk 2 starts again from 0: handle 0x11
    // (below the first chunk's last) at offset 50, then 0x1000000005 at 51.
    const Bytes map = Concat({
        Chunk({0x10, 0xC8, 0x01, 0x02, 0x27, 0x81, 0x01, 0x80, 0x05}),
        Chunk({0x11, 0x64, 0xF4, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x02}), EndChunk(),
        Bytes{0xEE},  // what follows the map is not read
    });
    // In chunk 1, 0xC8 0x01 is 200, an offset change of +100; 0x27 is 39, a change of -20, giving
    // 80; 0x80 0x05 is 640, a change of +320, giving 400. In chunk 2 the six-byte number is
    // 0xFFFFFFFF4, and adding 0x11 gives 0x1000000005.
    ASSERT_EQ(Read(map), kStatusOk);
    EXPECT_EQ(table.nodeCount, 5u);
    ExpectInFile(0x10, 100);
    ExpectInFile(0x12, 80);
    ExpectInFile(0x93, 400);
    ExpectInFile(0x11, 50);
    ExpectInFile(0x1000000005ull, 51);
    EXPECT_EQ(filer->position, map.size() - 1);
}

TEST_F(ObjectMapReadTest, EndChunkFirstGivesAnEmptyMap) {
    ASSERT_EQ(Read(EndChunk(), kDrawingFileOptionCheckCrc), kStatusOk);
    EXPECT_EQ(table.nodeCount, 0u);
    EXPECT_EQ(filer->position, 4u);
}

TEST_F(ObjectMapReadTest, AHandleListedTwiceKeepsOneNodeWithTheLastOffset) {
    // The node exists before the map is read, so the pointer comparison below shows that the
    // reader reuses it instead of replacing it. Both chunks count from 0, so each names handle 7,
    // with offsets 10 and then 15.
    HandleNode* existing = nullptr;
    ASSERT_EQ(HandleTableFindOrCreate(&table, Handle64FromU64(7), &existing), kStatusOk);
    ASSERT_EQ(Read(Concat({Chunk({0x07, 0x14}), Chunk({0x07, 0x1E}), EndChunk()})), kStatusOk);
    EXPECT_EQ(table.nodeCount, 1u);
    EXPECT_EQ(HandleTableLookup(&table, Handle64FromU64(7)), existing);
    ExpectInFile(7, 15);
}

TEST_F(ObjectMapReadTest, ChunkLengthLimits) {
    // 0x0800 is the largest length: 2046 entry bytes (1023 entries of handle +1, offset +0).
    Bytes full;
    // The increases of 1 add up to handle 1023, while the offset stays 0 throughout. With its own
    // two bytes the length is 2048, the limit itself.
    for (int i = 0; i < 1023; ++i) {
        full.push_back(0x01);
        full.push_back(0x00);
    }
    ASSERT_EQ(Read(Concat({Chunk(full), EndChunk()}), kDrawingFileOptionCheckCrc), kStatusOk);
    EXPECT_EQ(table.nodeCount, 1023u);
    ExpectInFile(1023, 0);

    // 0x0801 is one above the limit, and the map holds nothing after it, so the length must be
    // refused before the body is read. Length 6 asks for four entry bytes and a CRC, but only
    // three bytes follow.
    const struct {
        Bytes map;
        int status;
    } cases[] = {
        {Bytes{0x08, 0x01}, kStatusChunkTooLong},
        {Bytes{0xFF, 0xFF}, kStatusChunkTooLong},
        {Bytes{0x00, 0x00, 0x00, 0x00}, kStatusSizeMismatch},  // a length must count its own two bytes
        {Bytes{0x00, 0x01, 0x00}, kStatusSizeMismatch},
        {Bytes{0x00}, kStatusEndOfData},                          // the filer's failure passes on
        {Bytes{0x00, 0x06, 0x01, 0x02, 0x03}, kStatusEndOfData},  // chunk cut short
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Read(c.map), c.status) << int{c.map[0]} << " " << c.map.size();
    }
}

TEST_F(ObjectMapReadTest, FlippedByteFailsOnlyWithCrcChecking) {
    // The first chunk takes bytes 0 to 8: length, five entry bytes and the CRC in 7 and 8. The end
    // chunk has its length in 9 and 10 and its CRC in 11 and 12.
    const Bytes good = Concat({Chunk({0x10, 0xC8, 0x01, 0x02, 0x27}), EndChunk()});
    const struct {
        const char* what;
        std::size_t index;
    } flips[] = {{"entry byte", 3}, {"check byte", 8}, {"end chunk check byte", 11}};
    for (const auto& flip : flips) {
        Bytes bad = good;
        // The flipped entry byte 0xC8 becomes 0xCC, which still decodes, now as offset 102 instead
        // of 100. That is why the unchecked read succeeds and only the CRC can tell.
        bad[flip.index] ^= 0x04;
        EXPECT_EQ(Read(bad, kDrawingFileOptionCheckCrc), kStatusCrcMismatch) << flip.what;
        EXPECT_EQ(Read(bad, 0), kStatusOk) << flip.what;
    }
    EXPECT_EQ(Read(good, kDrawingFileOptionCheckCrc), kStatusOk);
    ExpectInFile(0x12, 80);
}

TEST_F(ObjectMapReadTest, CrcCheckUsesTheFilersRegisterAndLeavesItsFlagAlone) {
    filer = std::make_unique<BytesFiler>(Concat({Chunk({0x05, 0x0A}), EndChunk()}));
    ASSERT_NE(filer->StatusRecord(), nullptr);
    ASSERT_EQ(filer->StatusRecord()->crcOn, 0);
    ASSERT_EQ(ObjectMapRead(&table, filer.get(), kDrawingFileOptionCheckCrc), kStatusOk);
    // The register holds the end chunk's CRC: that of its two length bytes from the seed.
    Crc16Register expected;
    Crc16Seed(&expected);
    const std::uint8_t endLength[2] = {0x00, 0x02};
    // Only the two length bytes go in. The register is seeded anew for each chunk, so nothing of
    // the first chunk remains in it.
    Crc16UpdateState(&expected, endLength, 2);
    EXPECT_EQ(Crc16Value(filer->StatusRecord()->crc), Crc16Value(expected));
    EXPECT_EQ(filer->StatusRecord()->crcOn, 0);
}

// Entries that cannot be taken fail the read; the entries before them stay, nothing after them is read.
TEST_F(ObjectMapReadTest, BadEntriesFailTheRead) {
    // Each list opens with 0x05, 0x0A, a good entry for handle 5 at offset 5, and then goes wrong.
    // In the third, 0x17 is a change of -12, which would take the offset to -7.
    const struct {
        const char* what;
        Bytes entries;
        int status;
    } cases[] = {
        {"offset change missing", {0x05, 0x0A, 0x06}, kStatusSizeMismatch},
        {"handle increase runs past the entries", {0x05, 0x0A, 0x86}, kStatusSizeMismatch},
        {"offset below 0", {0x05, 0x0A, 0x01, 0x17}, kStatusSizeMismatch},
        {"handle increase wider than 64 bits",
         {0x05, 0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x00},
         kStatusSizeMismatch},
        // 5 + (2^64 - 6) is the invalid handle, which no node may carry.
        {"invalid handle",
         {0x05, 0x0A, 0xFA, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00},
         kStatusInvalidHandle},
    };
    for (const auto& c : cases) {
        // A fresh table for each case, otherwise the node of handle 5 left by the case before
        // would satisfy the checks below.
        HandleTableDestroy(&table);
        HandleTableInit(&table, database);
        // The CRCs are right, so the failure comes from the entries themselves. The second chunk
        // would add handle 9, and its absence shows that reading stopped.
        const Bytes map = Concat({Chunk(c.entries), Chunk({0x09, 0x02}), EndChunk()});
        EXPECT_EQ(Read(map, kDrawingFileOptionCheckCrc), c.status) << c.what;
        EXPECT_EQ(table.nodeCount, 1u) << c.what;
        ExpectInFile(5, 5);
        EXPECT_EQ(HandleTableLookup(&table, Handle64FromU64(9)), nullptr) << c.what;
    }
}

TEST(ObjectMapReaderTest, ChunkReaderStates) {
    ObjectMapReader reader;
    // After a reset the reader holds no chunk, and it reports both the last chunk and the end of
    // entries. Asking for an entry then gives a status, not data.
    ObjectMapReaderReset(&reader);
    EXPECT_TRUE(ObjectMapReaderLastChunk(&reader));
    EXPECT_TRUE(ObjectMapReaderAtEnd(&reader));
    Handle64 handle{};
    std::int32_t offset = 0;
    EXPECT_EQ(ObjectMapReaderNextEntry(&reader, &handle, &offset), kStatusEndOfChunk);

    BytesFiler filer(Chunk({0x03, 0x08, 0x02, 0x01}));
    ASSERT_EQ(ObjectMapReaderReadChunk(&reader, &filer, 1), kStatusOk);
    EXPECT_FALSE(ObjectMapReaderLastChunk(&reader));
    EXPECT_EQ(reader.position, -1);
    EXPECT_FALSE(ObjectMapReaderAtEnd(&reader));
    // Reading a chunk leaves position at -1, before the entries. Start comes between reading a
    // chunk and taking its first entry.
    ObjectMapReaderStart(&reader);
    ASSERT_EQ(ObjectMapReaderNextEntry(&reader, &handle, &offset), kStatusOk);
    EXPECT_EQ(Handle64ToU64(handle), 3u);
    EXPECT_EQ(offset, 4);
    // The results are running sums, not the stored changes: 3 + 2 is handle 5, and 0x01 is a
    // change of -1, taking offset 4 to 3.
    ASSERT_EQ(ObjectMapReaderNextEntry(&reader, &handle, &offset), kStatusOk);
    EXPECT_EQ(Handle64ToU64(handle), 5u);
    EXPECT_EQ(offset, 3);
    EXPECT_TRUE(ObjectMapReaderAtEnd(&reader));
    EXPECT_EQ(ObjectMapReaderNextEntry(&reader, &handle, &offset), kStatusEndOfChunk);
    EXPECT_EQ(Handle64ToU64(handle), 5u);
}

// ---- Auxiliary section ------------------------------------------------------------------------------

Bytes AuxFrame(std::uint32_t length, const Bytes& body, bool complementCloser = true) {
    // The length is passed apart from the body so that a test can state a wrong one. The closing
    // sentinel is the opening one with every bit inverted, unless complementCloser is false.
    Bytes frame(kAuxSectionSentinel, kAuxSectionSentinel + kAuxSectionSentinelSize);
    // Lowest byte first, unlike the chunk lengths of the object map: 3 is stored as 03 00 00 00.
    for (int i = 0; i < 4; ++i) frame.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    frame.insert(frame.end(), body.begin(), body.end());
    for (std::uint8_t b : kAuxSectionSentinel) {
        frame.push_back(complementCloser ? static_cast<std::uint8_t>(~b) : b);
    }
    return frame;
}

TEST(AuxSectionRead, ReadsTheFrameAndSkipsTheBody) {
    for (const Bytes& body : {Bytes{}, Bytes{1, 2, 3, 4, 5}}) {
        Bytes file = AuxFrame(static_cast<std::uint32_t>(body.size()), body);
        // One byte beyond the frame, so that the position check shows the reader stops right after
        // the closing sentinel.
        file.push_back(0x77);
        BytesFiler filer(file);
        AuxSectionRecord* record = nullptr;
        ASSERT_EQ(AuxSectionRead(&filer, &record), kStatusOk) << body.size();
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->value, 1);
        EXPECT_EQ(record->codePage, FilerCurrentCodePage());
        EXPECT_EQ(record->first, nullptr);
        EXPECT_EQ(record->buffer, nullptr);
        EXPECT_EQ(filer.position, file.size() - 1);
        // On success the record belongs to the caller, who must delete it.
        delete record;
    }
}

TEST(AuxSectionRead, DamagedFramesGiveNoRecord) {
    const Bytes body{9, 9, 9};
    Bytes badOpener = AuxFrame(3, body);
    // A single changed bit is enough for the opening sentinel to be refused.
    badOpener[15] ^= 0x01;
    Bytes shortFile = AuxFrame(3, body);
    shortFile.pop_back();
    const struct {
        const char* what;
        Bytes file;
        int status;
    } cases[] = {
        {"opening sentinel", badOpener, kStatusSentinelMismatch},
        {"closing sentinel not complemented", AuxFrame(3, body, false), kStatusSentinelMismatch},
        {"length one short", AuxFrame(2, body), kStatusSentinelMismatch},
        {"closing sentinel cut short", shortFile, kStatusEndOfData},
        // The length is unsigned: a huge one moves forward past the end, never back.
        {"length past the end", AuxFrame(0xFFFFFFF0u, body), kStatusEndOfData},
        {"no length", Bytes(kAuxSectionSentinel, kAuxSectionSentinel + kAuxSectionSentinelSize),
         kStatusEndOfData},
        {"empty file", Bytes{}, kStatusEndOfData},
    };
    for (const auto& c : cases) {
        BytesFiler filer(c.file);
        // The pointer starts out non-null, so the check below proves that a failed read sets it to
        // null.
        AuxSectionRecord* record = reinterpret_cast<AuxSectionRecord*>(std::uintptr_t{0x10});
        EXPECT_EQ(AuxSectionRead(&filer, &record), c.status) << c.what;
        EXPECT_EQ(record, nullptr) << c.what;
    }
}

}  // namespace
}  // namespace object_map_test
}  // namespace drafter
