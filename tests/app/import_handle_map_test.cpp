// The import's handle map on its own: its file as stored (bucket heads, records, chain links), lookups
// through shared buckets, what it refuses, and a map that cannot be written.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "commands/exchange/import_handle_map.h"
#include "foundation/handle_values.h"
#include "tests/app/program_environment.h"

namespace drafter {
namespace import_handle_map_test {

const testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new program_environment::ProgramEnvironment);

struct Handle {
    std::uint8_t bytes[kHandleBytesSize] = {};
};

// A handle of value v, most significant byte first.
Handle Of(std::uint64_t v) {
    Handle h;
    for (int i = 7; i >= 0; --i, v >>= 8) h.bytes[i] = static_cast<std::uint8_t>(v & 0xFF);
    return h;
}

std::int32_t Int32At(const std::string& bytes, std::size_t at) {
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + i])) << (8 * i);
    return static_cast<std::int32_t>(u);
}

class ImportHandleMapTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("handle_map_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        ImportHandleMapClose();
        ImportHandleMapPathSet(nullptr);
        ImportHandleMapFolderSet(nullptr);
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
};

TEST_F(ImportHandleMapTest, EveryPairIsFoundAgainThroughSharedBucketsAndTheFileHoldsTheStoredLayout) {
    const std::string file = (dir_ / "map.tmp").string();
    std::ofstream(file).close();
    ImportHandleMapPathSet(file.c_str());
    ASSERT_EQ(0, ImportHandleMapOpen());
    // 700 handles: every bucket holds a chain of two or more. Each maps to value + 0x10000, id value + 5.
    const int n = 700;
    for (int v = 1; v <= n; ++v)
        ASSERT_EQ(0, ImportHandleMapAdd(Of(v).bytes, Of(v + 0x10000).bytes, static_cast<ObjectId>(v + 5)))
            << v;
    EXPECT_EQ(n, ImportHandleMapCount());
    for (int v = 1; v <= n; ++v) {
        Handle out;
        ObjectId id = kNullObjectId;
        ASSERT_NE(0, ImportHandleMapFind(Of(v).bytes, out.bytes)) << v;
        EXPECT_EQ(0, std::memcmp(Of(v + 0x10000).bytes, out.bytes, kHandleBytesSize)) << v;
        ASSERT_EQ(1, HandleTranslationFind(Of(v).bytes, out.bytes, &id));
        EXPECT_EQ(static_cast<ObjectId>(v + 5), id);
    }
    // Not recorded: 0 and out as it was.
    Handle untouched = Of(0x77);
    EXPECT_EQ(0, ImportHandleMapFind(Of(n + 1).bytes, untouched.bytes));
    EXPECT_EQ(0, std::memcmp(Of(0x77).bytes, untouched.bytes, kHandleBytesSize));
    // Refused: a handle already recorded, the null handle; the count stays.
    EXPECT_EQ(-1, ImportHandleMapAdd(Of(3).bytes, Of(9).bytes, 1));
    EXPECT_EQ(-1, ImportHandleMapAdd(Of(0).bytes, Of(9).bytes, 1));
    EXPECT_EQ(n, ImportHandleMapCount());

    // The file: 1024 bytes of bucket heads, then 24-byte records in the order added.
    ImportHandleMapClose();
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(static_cast<std::size_t>(1024 + 24 * n), bytes.size());
    const std::size_t first = 1024;  // record 0: handle 1
    EXPECT_EQ(std::string("\0\0\0\0\0\0\0\x01", 8), bytes.substr(first, 8));
    EXPECT_EQ(std::string("\0\0\0\0\0\x01\0\x01", 8), bytes.substr(first + 8, 8));
    EXPECT_EQ(6, Int32At(bytes, first + 16));
    // Every head and link names a record or is -1; following them from the heads reaches every record once.
    std::vector<int> seen(n, 0);
    for (int bucket = 0; bucket < 256; ++bucket) {
        for (std::int32_t at = Int32At(bytes, bucket * 4), steps = 0; at != -1; ++steps) {
            ASSERT_TRUE(at >= 0 && at < n && steps < n) << bucket;
            ++seen[at];
            at = Int32At(bytes, 1024 + 24 * at + 20);
        }
    }
    for (int i = 0; i < n; ++i) EXPECT_EQ(1, seen[i]) << i;
}

TEST_F(ImportHandleMapTest, WithoutAMapNothingIsFoundNorAddedAndCloseDeletesTheMadeFile) {
    Handle out;
    EXPECT_EQ(0, ImportHandleMapFind(Of(1).bytes, out.bytes));
    EXPECT_EQ(-1, ImportHandleMapAdd(Of(1).bytes, Of(2).bytes, 1));
    EXPECT_EQ(0, ImportHandleMapReplay());
    EXPECT_EQ(0, ImportHandleMapCount());
    // A made map lives in its folder until it is closed; an empty map replays nothing.
    ImportHandleMapFolderSet(dir_.c_str());
    ASSERT_EQ(0, ImportHandleMapOpen());
    EXPECT_TRUE(ImportHandleMapIsOpen());
    EXPECT_EQ(
        1, std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()));
    EXPECT_EQ(0, ImportHandleMapReplay());
    // Opening again starts an empty map in place of the old one.
    ASSERT_EQ(0, ImportHandleMapAdd(Of(1).bytes, Of(2).bytes, 1));
    ASSERT_EQ(0, ImportHandleMapOpen());
    EXPECT_EQ(0, ImportHandleMapFind(Of(1).bytes, out.bytes));
    EXPECT_EQ(
        1, std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()));
    ImportHandleMapClose();
    EXPECT_FALSE(ImportHandleMapIsOpen());
    EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

TEST_F(ImportHandleMapTest, AMapThatCannotBeWrittenSaysSoAndLeavesNoMap) {
    struct Case {
        const char* what;
        const char* path;
        const char* folder;
    };
    const std::string missing = (dir_ / "no" / "such").string();
    for (const Case& c :
         {Case{"a full disk", "/dev/full", nullptr}, Case{"no folder", nullptr, missing.c_str()}}) {
        SCOPED_TRACE(c.what);
        ImportHandleMapPathSet(c.path);
        ImportHandleMapFolderSet(c.folder);
        testing::internal::CaptureStdout();
        EXPECT_EQ(-1, ImportHandleMapOpen());
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_NE(std::string::npos, said.find("cannot be written")) << said;
        EXPECT_FALSE(ImportHandleMapIsOpen());
        EXPECT_EQ(-1, ImportHandleMapAdd(Of(1).bytes, Of(2).bytes, 1));
    }
}

}  // namespace import_handle_map_test
}  // namespace drafter
