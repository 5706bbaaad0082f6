// Tests of the object map's collection, sort and chunked write, read back by the database's reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "database/filing/filer.h"
#include "database/core/handle_node.h"
#include "database/core/handle_table.h"
#include "database/filing/object_map.h"
#include "drawingfile/object_map_write.h"
#include "foundation/status.h"

namespace drafter {
namespace object_map_sort_test {

using Bytes = std::vector<std::uint8_t>;

// A filer held in memory. Writes append to bytes and reads move position forward, so the two do
// not disturb each other. To read a map back, a test copies the written bytes into a second filer,
// whose position starts at 0.
class SortBytesFiler : public FilerBase {
public:
    FilerKind Kind() const override { return kFilerKindFile; }
    int ReadBytes(void* buffer, std::size_t count) override {
        // The length is checked before anything is copied, so a read past the end leaves both the
        // buffer and the position as they were.
        if (position + count > bytes.size()) return Fail(kStatusEndOfData);
        std::memcpy(buffer, bytes.data() + position, count);
        position += count;
        return kStatusOk;
    }
    int WriteBytes(const void* buffer, std::size_t count) override {
        const auto* p = static_cast<const std::uint8_t*>(buffer);
        bytes.insert(bytes.end(), p, p + count);
        return kStatusOk;
    }
    Bytes bytes;
    std::size_t position = 0;
};

// The handles of the sorted chain.
std::vector<std::uint64_t> SortedHandles(const ObjectMap& map) {
    std::vector<std::uint64_t> out;
    // The chain starts at sortedHead and runs through link, so it can be walked only after
    // ObjectMapSort has built it.
    for (const ObjectMapEntry* e = map.sortedHead; e != nullptr; e = e->link) out.push_back(Handle64ToU64(e->handle));
    return out;
}

// Reads the length word at the front of each chunk, high byte first. The length counts the word
// itself but not the two checksum bytes after the chunk, hence the step of length + 2. The bytes
// 07 F0 give 2032, so the next chunk starts 2034 bytes further on. A closing chunk has length 2
// and takes four bytes.
std::vector<std::size_t> MapChunkLengths(const Bytes& bytes) {
    std::vector<std::size_t> lengths;
    for (std::size_t at = 0; at + 2 <= bytes.size();) {
        const std::size_t length = (std::size_t{bytes[at]} << 8) | bytes[at + 1];
        lengths.push_back(length);
        at += length + 2;
    }
    return lengths;
}

// The source table owns the nodes that the map's entries point to, and the target table receives
// the map when it is read back. With two tables, a node found in the target can only have come
// from the written bytes.
class ObjectMapSortTest : public testing::Test {
protected:
    void SetUp() override {
        HandleTableInit(&source, database);
        HandleTableInit(&target, database);
        ObjectMapInit(&map);
    }
    void TearDown() override {
        // The map goes before the source table, because destroying an unsorted map still clears a
        // flag in that table's nodes.
        ObjectMapDestroy(&map);
        HandleTableDestroy(&source);
        HandleTableDestroy(&target);
    }
    // Makes a node for the handle, marks it queued and adds it with the offset.
    HandleNode* Add(std::uint64_t handle, std::int32_t offset) {
        HandleNode* node = nullptr;
        EXPECT_EQ(HandleTableFindOrCreate(&source, Handle64FromU64(handle), &node), kStatusOk);
        // The test sets the flag itself, so that the later checks can see it being cleared by the
        // sort or by the destroy.
        node->flags |= kObjectMapNodeQueued;
        ObjectMapEntry entry;
        ObjectMapEntryInit(&entry, node, offset);
        // The entry takes its handle from the node, so the caller passes only the node and the
        // offset.
        EXPECT_EQ(Handle64ToU64(entry.handle), handle);
        EXPECT_EQ(ObjectMapAdd(&map, &entry), kStatusOk);
        return node;
    }

    // A made-up address that serves only as a non-null owner for the tables. It must not be
    // dereferenced.
    ApiDatabase* database = reinterpret_cast<ApiDatabase*>(std::uintptr_t{0x3000});
    HandleTable source{};
    HandleTable target{};
    ObjectMap map;
};

TEST_F(ObjectMapSortTest, SortsByHandleAndClearsTheQueuedFlag) {
    // The first case shares the low byte 05, so only the next byte can decide: 0x5, 0x105, 0x205,
    // 0x305. The second needs the top bytes and must give 7, 2 << 40, 3 << 40, 1 << 56. The last
    // two cover a single entry and input that needs no change.
    const struct {
        const char* what;
        std::vector<std::uint64_t> handles;
    } cases[] = {
        {"equal low bytes", {0x205, 0x105, 0x305, 0x5}},
        {"high bytes only", {std::uint64_t{3} << 40, std::uint64_t{1} << 56, std::uint64_t{2} << 40, 7}},
        {"one handle", {42}},
        {"already sorted", {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        // SetUp has already initialised a map, so it is destroyed before each case starts a new
        // one.
        ObjectMapDestroy(&map);
        ObjectMapInit(&map);
        std::vector<HandleNode*> nodes;
        // Every entry has the same offset, so only the handles can determine the order.
        for (std::uint64_t h : c.handles) nodes.push_back(Add(h, 10));
        ObjectMapSort(&map);
        std::vector<std::uint64_t> expected = c.handles;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(SortedHandles(map), expected) << c.what;
        for (HandleNode* node : nodes) EXPECT_EQ(node->flags & kObjectMapNodeQueued, 0) << c.what;
    }
}

TEST_F(ObjectMapSortTest, ManyEntriesSortAcrossEntryChunks) {
    // The fixed seed gives the same handles on every run, so a failure can be repeated.
    std::mt19937_64 random(5);
    std::vector<std::uint64_t> handles;
    for (int i = 0; i < 9000; ++i) {
        // Adding 1 keeps the handle away from 0. The range ends at 2 to the power of 40, so
        // several byte positions take part in the sort.
        const std::uint64_t h = 1 + random() % (std::uint64_t{1} << 40);
        // A handle drawn twice is skipped, because its node is already in the map and the expected
        // list holds each handle once.
        if (HandleTableLookup(&source, Handle64FromU64(h)) != nullptr) continue;
        handles.push_back(h);
        Add(h, static_cast<std::int32_t>(random() % 0x7FFFFFFF));
    }
    ObjectMapSort(&map);
    std::sort(handles.begin(), handles.end());
    EXPECT_EQ(SortedHandles(map), handles);
}

TEST_F(ObjectMapSortTest, DestroyClearsQueuedFlagOnlyWhenNeverSorted) {
    HandleNode* node = Add(9, 1);
    // The map is destroyed without having been sorted, so the destroy has to clear the flag that
    // the sort would otherwise have cleared.
    ObjectMapDestroy(&map);
    EXPECT_EQ(node->flags & kObjectMapNodeQueued, 0);
    // A new initialisation must give an empty map, and it also leaves TearDown a valid one to
    // destroy.
    ObjectMapInit(&map);
    EXPECT_EQ(map.entries.head, nullptr);
}

TEST_F(ObjectMapSortTest, WrittenMapReadsBackNodeForNode) {
    // Sorted by handle, the falling case has the offsets 9000, 100 and 5000, so the stored changes
    // are +9000, -8900 and +4900. This makes the writer store a negative change. The last case
    // uses handles beyond 32 bits and the largest offset.
    const struct {
        const char* what;
        std::vector<std::pair<std::uint64_t, std::int32_t>> entries;
        std::size_t chunks;  // including the closing chunk
    } cases[] = {
        {"no entry", {}, 1},
        {"falling offset", {{0x30, 5000}, {0x10, 9000}, {0x20, 100}}, 2},
        {"high handles", {{std::uint64_t{1} << 60, 7}, {std::uint64_t{5} << 33, 0x7FFFFFFF}}, 2},
    };
    for (const auto& c : cases) {
        ObjectMapDestroy(&map);
        ObjectMapInit(&map);
        // The target is emptied for each case as well, so nodeCount below counts only the nodes of
        // this case.
        HandleTableDestroy(&target);
        HandleTableInit(&target, database);
        for (const auto& [h, offset] : c.entries) Add(h, offset);
        ObjectMapSort(&map);
        SortBytesFiler out;
        ASSERT_EQ(ObjectMapWrite(&out, &map), kStatusOk) << c.what;
        const std::vector<std::size_t> lengths = MapChunkLengths(out.bytes);
        EXPECT_EQ(lengths.size(), c.chunks) << c.what;
        // A length of 2 covers just the length word itself, which marks the chunk that closes the
        // map.
        EXPECT_EQ(lengths.back(), 2u) << c.what;
        SortBytesFiler in;
        in.bytes = out.bytes;
        ASSERT_EQ(ObjectMapRead(&target, &in, kDrawingFileOptionCheckCrc), kStatusOk) << c.what;
        // The reader must use every byte, including the closing chunk and its checksum.
        EXPECT_EQ(in.position, out.bytes.size()) << c.what;
        EXPECT_EQ(target.nodeCount, c.entries.size()) << c.what;
        for (const auto& [h, offset] : c.entries) {
            const HandleNode* node = HandleTableLookup(&target, Handle64FromU64(h));
            ASSERT_NE(node, nullptr) << c.what;
            // After the read, word0 of a node holds the object's offset in the file.
            EXPECT_EQ(node->word0, static_cast<std::uintptr_t>(offset)) << c.what;
        }
    }
}

TEST_F(ObjectMapSortTest, ChunksStayWithinTheReaderLimit) {
    // Wide handle gaps and offsets make the longest entries; every chunk stays at or below 2048.
    std::mt19937_64 random(9);
    std::uint64_t h = 1;
    for (int i = 0; i < 2000; ++i) {
        // Each handle is 2 to the power of 40 above the last, and the offset swings between nearly
        // the maximum and a value below 16, so both parts of an entry need many bytes.
        h += std::uint64_t{1} << 40;
        Add(h, static_cast<std::int32_t>(i % 2 == 0 ? 0x7FFFFFF0 : random() % 16));
    }
    ObjectMapSort(&map);
    SortBytesFiler out;
    ASSERT_EQ(ObjectMapWrite(&out, &map), kStatusOk);
    const std::vector<std::size_t> lengths = MapChunkLengths(out.bytes);
    // More than two chunks means at least two with entries plus the closing one, so the limit is
    // also tested where one chunk ends and another begins.
    ASSERT_GT(lengths.size(), 2u);
    for (std::size_t length : lengths) EXPECT_LE(length, 2048u);
    SortBytesFiler in;
    in.bytes = out.bytes;
    ASSERT_EQ(ObjectMapRead(&target, &in, kDrawingFileOptionCheckCrc), kStatusOk);
    EXPECT_EQ(target.nodeCount, 2000u);
}

TEST(ObjectMapDelta, EncodeDecodeRoundTrip) {
    // The cases take both ends of each range. An offset may fall by 0x80000000 but may not rise by
    // it, as the last check of this test shows.
    const struct {
        int kind;
        int sign;
        std::uint64_t value;
    } cases[] = {
        {kObjectMapDeltaHandle, 1, 0}, {kObjectMapDeltaHandle, 1, ~std::uint64_t{0}},
        {kObjectMapDeltaOffset, 1, 0x7FFFFFFF}, {kObjectMapDeltaOffset, -1, 0x80000000}, {kObjectMapDeltaOffset, -1, 1},
    };
    for (const auto& c : cases) {
        const int width = c.kind == kObjectMapDeltaHandle ? 8 : 4;
        std::uint8_t value[8];
        // The encoder takes the value as bytes with the highest first. With a width of 4,
        // 0x7FFFFFFF becomes 7F FF FF FF.
        for (int i = 0; i < width; ++i) value[i] = static_cast<std::uint8_t>(c.value >> (8 * (width - 1 - i)));
        std::uint8_t out[16];
        std::size_t n = 0;
        ASSERT_EQ(ObjectMapDeltaEncode(c.kind, c.sign, width, value, out, &n), kStatusOk) << c.value;
        std::uint64_t back = 0;
        int sign = 0;
        std::size_t consumed = 0;
        ASSERT_EQ(ObjectMapDeltaDecode(c.kind, out, n, &back, &sign, &consumed), kStatusOk) << c.value;
        EXPECT_EQ(back, c.value);
        EXPECT_EQ(sign, c.sign);
        // The decoder must find the end of the value by itself and stop exactly where the encoder
        // stopped, since entries follow one another without separators.
        EXPECT_EQ(consumed, n);
    }
    // An offset change beyond the signed 32-bit range is refused.
    const std::uint8_t big[4] = {0x80, 0, 0, 0};
    std::uint8_t out[16];
    std::size_t n = 0;
    // These bytes are 0x80000000 with a positive sign, one more than the largest signed 32-bit
    // value.
    EXPECT_EQ(ObjectMapDeltaEncode(kObjectMapDeltaOffset, 1, 4, big, out, &n), kStatusValueOutOfRange);
}

}  // namespace object_map_sort_test
}  // namespace drafter
