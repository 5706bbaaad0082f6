// Tests of the object-map writer against the database's object-map reader.
#include "drawingfile/object_map_write.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "database/filing/filer.h"
#include "database/core/handle_node.h"
#include "database/core/handle_table.h"
#include "database/filing/object_map.h"
#include "foundation/status.h"

namespace drafter {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A filer over a byte vector: writes append (up to a capacity, then 53), reads consume from the front.
class BytesFiler : public FilerBase {
public:
    FilerKind Kind() const override { return kFilerKindFile; }
    int ReadBytes(void* buffer, std::size_t count) override {
        // Once a call has failed, its status is returned from then on, so a later read cannot hide
        // the first error.
        if (Status() != kStatusOk) return Status();
        if (position + count > bytes.size()) return Fail(kStatusEndOfData);
        std::memcpy(buffer, bytes.data() + position, count);
        position += count;
        return kStatusOk;
    }
    int WriteBytes(const void* buffer, std::size_t count) override {
        if (Status() != kStatusOk) return Status();
        // A write that does not fit is refused whole, so bytes never holds part of it.
        if (bytes.size() + count > capacity) return Fail(kStatusIoError);
        const auto* p = static_cast<const std::uint8_t*>(buffer);
        bytes.insert(bytes.end(), p, p + count);
        return kStatusOk;
    }
    Bytes bytes;
    std::size_t position = 0;
    // By default there is no limit. Only the write-failure test lowers it.
    std::size_t capacity = SIZE_MAX;
};

// The chunk lengths of a written map, walked by their length words.
std::vector<std::size_t> ChunkLengths(const Bytes& map) {
    // Each length word counts itself but not the two checksum bytes, so the next chunk begins
    // length + 2 bytes further on.
    std::vector<std::size_t> lengths;
    std::size_t at = 0;
    while (at + 2 <= map.size()) {
        const std::size_t length = (std::size_t{map[at]} << 8) | map[at + 1];
        lengths.push_back(length);
        at += length + 2;
    }
    // The walk must end exactly at the last byte. Stray bytes or a wrong length word would show up
    // here.
    EXPECT_EQ(at, map.size());
    return lengths;
}

class ObjectMapWriteTest : public testing::Test {
protected:
    void SetUp() override { HandleTableInit(&table, database); }
    void TearDown() override { HandleTableDestroy(&table); }

    // Reads a map into the fixture's table and expects all of it to be used. It therefore suits
    // only reads that run to the end, and the checksum failure test uses its own filer.
    int ReadBack(const Bytes& map, std::uint32_t options) {
        BytesFiler in;
        in.bytes = map;
        const int status = ObjectMapRead(&table, &in, options);
        EXPECT_EQ(in.position, map.size());
        return status;
    }

    // A placeholder address used only as the table's owner, never as a real object.
    ApiDatabase* database = reinterpret_cast<ApiDatabase*>(std::uintptr_t{0x2000});
    HandleTable table{};
};

TEST_F(ObjectMapWriteTest, SeveralHundredHandlesReadBackNodeForNode) {
    // Ascending handles with small and large gaps (past the 32-bit range), offsets up and down.
    std::mt19937_64 random(12);
    std::vector<ObjectMapEntry> entries;
    std::uint64_t handle = 1;
    for (int i = 0; i < 700; ++i) {
        // The step is at least 1, so handles always rise, as the writer demands. Seven of the 700
        // steps, at i = 50, 147 and so on, jump by 2 to the power of 33, which does not fit in 32
        // bits.
        handle += (i % 97 == 50) ? (std::uint64_t{1} << 33) : 1 + random() % 300;
        const auto offset = static_cast<std::int32_t>(random() % 0x7FFFFFFF);
        // The node pointer is null because this form of the writer works from the handle and
        // offset alone.
        entries.push_back({nullptr, Handle64FromU64(handle), offset});
    }
    // The random offsets stay below 0x7FFFFFFF, so the largest one allowed is added here as a
    // final entry.
    entries.push_back({nullptr, Handle64FromU64(handle + 1), 0x7FFFFFFF});

    BytesFiler out;
    ASSERT_EQ(ObjectMapWrite(&out, entries.data(), entries.size()), kStatusOk);
    const std::vector<std::size_t> lengths = ChunkLengths(out.bytes);
    // At least three chunks with entries and the closing one are needed for the fill check in the
    // loop to mean anything.
    ASSERT_GT(lengths.size(), 3u);
    EXPECT_EQ(lengths.back(), 2u);
    for (std::size_t i = 0; i + 1 < lengths.size(); ++i) {
        EXPECT_LE(lengths[i], 2048u);
        // Every chunk but the last with entries is filled before the next one starts.
        if (i + 2 < lengths.size()) {
            // The last chunk with entries stands just before the closing one and may be short, so
            // the condition leaves it out.
            EXPECT_GT(lengths[i], kObjectMapChunkAddLimit);
        }
    }

    ASSERT_EQ(ReadBack(out.bytes, kDrawingFileOptionCheckCrc), kStatusOk);
    EXPECT_EQ(table.nodeCount, entries.size());
    for (const ObjectMapEntry& entry : entries) {
        const HandleNode* node = HandleTableLookup(&table, entry.handle);
        ASSERT_NE(node, nullptr) << Handle64ToU64(entry.handle);
        // A node that has been read is marked as being in the file, with its offset in word0 and
        // no object in memory yet.
        EXPECT_EQ(node->flags & kHandleNodeStateMask, kHandleNodeStateInFile);
        EXPECT_EQ(node->flags & kHandleNodeResident, 0) << "reading makes no object";
        EXPECT_EQ(node->word0, static_cast<std::uintptr_t>(entry.offset));
    }
}

TEST_F(ObjectMapWriteTest, ChunkBoundaryAndEmptyMap) {
    // Handles 1.. at offset 0 take two bytes an entry: a chunk refuses entries once its length is above
    // 2031, so 1015 fill a chunk of 2032 and one more starts a second chunk.
    const struct {
        std::size_t count;
        std::vector<std::size_t> lengths;
    } cases[] = {
        {0, {2}}, {1, {4, 2}}, {1015, {2032, 2}}, {1016, {2032, 5, 2}},  // handle 1016 from 0 takes two bytes
    };
    // For 1015 entries the length is 2 + 1015 * 2 = 2032. Entry 1016 finds 2032 above the limit
    // and opens a new chunk. Changes there count from 0 again, so the handle takes two bytes and
    // the offset one: 2 + 2 + 1 = 5.
    for (const auto& c : cases) {
        std::vector<ObjectMapEntry> entries;
        for (std::size_t i = 1; i <= c.count; ++i) entries.push_back({nullptr, Handle64FromU64(i), 0});
        BytesFiler out;
        ASSERT_EQ(ObjectMapWrite(&out, entries.data(), entries.size()), kStatusOk) << c.count;
        EXPECT_EQ(ChunkLengths(out.bytes), c.lengths) << c.count;
        // A new table for each case keeps nodeCount from adding up over the cases.
        HandleTableDestroy(&table);
        HandleTableInit(&table, database);
        ASSERT_EQ(ReadBack(out.bytes, kDrawingFileOptionCheckCrc), kStatusOk) << c.count;
        EXPECT_EQ(table.nodeCount, c.count);
    }
}

TEST_F(ObjectMapWriteTest, FlippedByteIsCaughtOnlyWithCrcChecking) {
    std::vector<ObjectMapEntry> entries;
    // The 300 short entries fit in one chunk, so a single checksum covers all of them.
    for (std::uint64_t i = 1; i <= 300; ++i)
        entries.push_back({nullptr, Handle64FromU64(i * 3), static_cast<std::int32_t>(i * 40)});
    BytesFiler out;
    ASSERT_EQ(ObjectMapWrite(&out, entries.data(), entries.size()), kStatusOk);
    Bytes damaged = out.bytes;
    damaged[2] ^= 0x01;  // the first entry's handle increase: 3 becomes 2
    // Without the check the map is still well formed and is read in full. Handles are stored as
    // increases, so the changed first one moves every handle down by 1: 2, 5, 8 and so on.
    EXPECT_EQ(ReadBack(damaged, 0), kStatusOk);
    EXPECT_NE(HandleTableLookup(&table, Handle64FromU64(2)), nullptr);

    HandleTableDestroy(&table);
    HandleTableInit(&table, database);
    BytesFiler in;
    in.bytes = damaged;
    EXPECT_EQ(ObjectMapRead(&table, &in, kDrawingFileOptionCheckCrc), kStatusCrcMismatch);
    // No node was made, so the checksum is tested before the chunk's entries go into the table.
    EXPECT_EQ(table.nodeCount, 0u);
}

TEST_F(ObjectMapWriteTest, RefusedEntriesWriteNothing) {
    const Handle64 h5 = Handle64FromU64(5);
    const Handle64 h6 = Handle64FromU64(6);
    const struct {
        const char* what;
        std::vector<ObjectMapEntry> entries;
    } cases[] = {
        {"descending handles", {{nullptr, h6, 1}, {nullptr, h5, 2}}},
        {"repeated handle", {{nullptr, h5, 1}, {nullptr, h5, 2}}},
        {"negative offset", {{nullptr, h5, 1}, {nullptr, h6, -1}}},
    };
    // In each case the first entry is valid and the second is not. The empty output shows that
    // nothing is sent to the filer before the bad entry is found.
    for (const auto& c : cases) {
        BytesFiler out;
        EXPECT_EQ(ObjectMapWrite(&out, c.entries.data(), c.entries.size()), kStatusValueOutOfRange) << c.what;
        EXPECT_TRUE(out.bytes.empty()) << c.what;
    }
}

TEST_F(ObjectMapWriteTest, WriteFailureIsPassedOn) {
    std::vector<ObjectMapEntry> entries;
    for (std::uint64_t i = 1; i <= 2000; ++i) entries.push_back({nullptr, Handle64FromU64(i), 0});
    // The first chunk takes 2032 + 2 = 2034 bytes. Capacity 0 therefore fails at the first write,
    // while 2050 and 2060 let the first chunk through and fail within the second.
    for (std::size_t capacity : {std::size_t{0}, std::size_t{2050}, std::size_t{2060}}) {
        BytesFiler out;
        out.capacity = capacity;
        EXPECT_EQ(ObjectMapWrite(&out, entries.data(), entries.size()), kStatusIoError) << capacity;
    }
}

}  // namespace
}  // namespace drafter
