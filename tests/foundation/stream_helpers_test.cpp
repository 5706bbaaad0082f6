// Stream and path helpers: rewinding a stream in error, the path split table, the buffered copy under
// injected allocation failures against the buffer and chunks a counting step sees, the copy between
// streams, file stamps of files whose time is set, and the holder release.
#include "foundation/stream_helpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "foundation/path.h"
#include "platform/alloc_fault.h"
#include "platform/region.h"

namespace drafter {
namespace stream_helpers_test {

// ---- StreamClearAndRewind ---------------------------------------------------------------------------------

TEST(StreamClearAndRewind, ClearsTheErrorGoesToTheStartAndKeepsTheContents) {
    PagedFile* stream = StreamOpen(nullptr, "t");
    ASSERT_NE(nullptr, stream);
    const char text[] = "first pass";
    ASSERT_EQ(1u, StreamWrite(text, sizeof text, 1, stream));
    EXPECT_EQ(-1, StreamSeek(stream, 0, 7)) << "a bad whence puts the stream in error";
    ASSERT_NE(0u, stream->flags & kStreamError);

    EXPECT_EQ(0, StreamClearAndRewind(stream));
    EXPECT_EQ(0u, stream->flags & kStreamError);
    EXPECT_EQ(0, StreamPosition(stream));
    char back[sizeof text] = {};
    EXPECT_EQ(1u, StreamRead(back, sizeof back, 1, stream));
    EXPECT_STREQ(text, back);
    EXPECT_EQ(-1, StreamClearAndRewind(nullptr));
    EXPECT_EQ(0, StreamCloseAndNull(&stream));
}

// ---- PathSplitParts ---------------------------------------------------------------------------------------

TEST(PathSplitParts, SplitsDirectoryBaseAndExtensionAtTheLastPoint) {
    struct Case {
        const char* path;
        int result;
        const char* directory;
        const char* base;
        const char* extension;
    };
    const Case cases[] = {
        {"/a/b/plan.dfd", 1, "/a/b/", "plan", ".dfd"},
        {"/a/b/plan.v2.dfd", 1, "/a/b/", "plan.v2", ".dfd"},
        {"plan", 1, "", "plan", ""},                  // a bare name has no directory
        {"sub/plan.", 1, "sub/", "plan", "."},        // a trailing point is an empty extension
        {"/a/dir/", 1, "/a/dir/", "", ""},            // no name at all
        {"/home/u/.profile", 1, "/home/u/", ".profile", ""},
        {"c:\\work\\plan.dfd", 1, "c:/work/", "plan", ".dfd"},  // backslashes separate too
        {"/a//b", 0, "", "", ""},                     // an empty component cannot be split
        {nullptr, 0, "", "", ""},
    };
    for (const Case& c : cases) {
        char directory[kPathMax] = "x";
        char base[kPathNameMax] = "x";
        char extension[kPathNameMax] = "x";
        SCOPED_TRACE(c.path ? c.path : "(null)");
        EXPECT_EQ(c.result, PathSplitParts(c.path, directory, base, extension));
        EXPECT_STREQ(c.directory, directory);
        EXPECT_STREQ(c.base, base);
        EXPECT_STREQ(c.extension, extension);
    }
}

TEST(PathSplitParts, NullOutputsAreServedByScratch) {
    char base[kPathNameMax];
    EXPECT_EQ(1, PathSplitParts("/a/b/plan.dfd", nullptr, base, nullptr));
    EXPECT_STREQ("plan", base);
    EXPECT_EQ(1, PathSplitParts("/a/b/plan.dfd", nullptr, nullptr, nullptr));
}

// ---- BufferedCopy -----------------------------------------------------------------------------------------

// What the counting step saw: the usable size of the buffer it got (-1: not a pool block) and each chunk.
struct Seen {
    std::vector<std::ptrdiff_t> buffers;
    std::vector<std::size_t> chunks;
    int failAt = -1;  // the call (from 0) that fails
};
Seen g_seen;

int CountingStep(PagedFile*, PagedFile*, std::size_t chunk, void* buffer) {
    const int call = static_cast<int>(g_seen.chunks.size());
    // Only a block of the pool's regions is asked its size: the fallback buffer is none.
    MemRegionInfo info;
    g_seen.buffers.push_back(MemRegionFind(buffer, &info) ? MemBlockSize(buffer) : -1);
    g_seen.chunks.push_back(chunk);
    static_cast<unsigned char*>(buffer)[chunk - 1] = 1;  // the whole chunk fits the buffer (ASan checks)
    return call == g_seen.failAt ? 1 : 0;
}

std::vector<std::size_t> Chunks(std::size_t full, std::size_t size, std::size_t last) {
    std::vector<std::size_t> chunks(full, size);
    chunks.push_back(last);
    return chunks;
}

TEST(BufferedCopy, TakesTheLargestBufferMemoryAllowsAndCopiesInHalfOfIt) {
    struct Case {
        long failing;        // allocations failing from the first
        std::size_t buffer;  // the buffer the step sees (0: the buffer that is always there)
        std::vector<std::size_t> chunks;
    };
    // 5000 bytes each time.
    const Case cases[] = {
        {0, 8192, Chunks(1, 4096, 904)},  {1, 4096, Chunks(2, 2048, 904)}, {2, 2048, Chunks(4, 1024, 904)},
        {3, 1024, Chunks(9, 512, 392)},   {4, 512, Chunks(19, 256, 136)},  {5, 0, Chunks(19, 256, 136)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        g_seen = Seen{};
        if (c.failing > 0) AllocFaultInjectRun(1, c.failing);
        EXPECT_EQ(1, BufferedCopy(nullptr, nullptr, 5000, &CountingStep));
        AllocFaultClear();
        EXPECT_EQ(c.chunks, g_seen.chunks);
        for (std::ptrdiff_t size : g_seen.buffers) {
            if (c.buffer == 0) {
                EXPECT_EQ(-1, size) << "not a pool block";
            } else {
                EXPECT_GE(size, static_cast<std::ptrdiff_t>(c.buffer));
                EXPECT_LT(size, static_cast<std::ptrdiff_t>(2 * c.buffer)) << "not a larger size tried first";
            }
        }
    }
}

TEST(BufferedCopy, NothingToCopyCallsNoStepAndAFailingStepEndsTheCopy) {
    g_seen = Seen{};
    EXPECT_EQ(1, BufferedCopy(nullptr, nullptr, 0, &CountingStep));
    EXPECT_TRUE(g_seen.chunks.empty());

    g_seen = Seen{};
    g_seen.failAt = 1;
    EXPECT_EQ(0, BufferedCopy(nullptr, nullptr, 20000, &CountingStep));
    EXPECT_EQ(2u, g_seen.chunks.size()) << "no step after the failing one";
}

TEST(BufferedCopy, TheDefaultStepCopiesBetweenStreamsAndFailsOnAShortSource) {
    PagedFile* source = StreamOpen(nullptr, "t");
    PagedFile* target = StreamOpen(nullptr, "t");
    ASSERT_NE(nullptr, source);
    ASSERT_NE(nullptr, target);
    std::vector<unsigned char> bytes(20011);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7 + i / 251);
    ASSERT_EQ(bytes.size(), StreamWrite(bytes.data(), 1, bytes.size(), source));
    ASSERT_EQ(0, StreamSeek(source, 0, 0));

    EXPECT_EQ(1, BufferedCopyStreams(source, target, bytes.size()));
    std::vector<unsigned char> back(bytes.size());
    ASSERT_EQ(0, StreamSeek(target, 0, 0));
    EXPECT_EQ(back.size(), StreamRead(back.data(), 1, back.size(), target));
    EXPECT_EQ(bytes, back);

    ASSERT_EQ(0, StreamSeek(source, 10000, 0));
    EXPECT_EQ(0, BufferedCopyStreams(source, target, bytes.size())) << "the source ends first";
    StreamDiscardAndNull(&source);
    StreamDiscardAndNull(&target);
}

// ---- FileStampSeconds -------------------------------------------------------------------------------------

class FileStampTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = "/tmp/stamp-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        dir_ = pattern;
        file_ = dir_ + "/menu.dfm";
        const int fd = open(file_.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    void TearDown() override {
        unlink(file_.c_str());
        rmdir(dir_.c_str());
    }
    // Sets the file's modification time to a local date and time.
    void Touch(int year, int month, int day, int hour, int minute, int second) {
        std::tm local{};
        local.tm_year = year - 1900;
        local.tm_mon = month - 1;
        local.tm_mday = day;
        local.tm_hour = hour;
        local.tm_min = minute;
        local.tm_sec = second;
        local.tm_isdst = -1;
        timespec times[2];
        times[0].tv_sec = times[1].tv_sec = std::mktime(&local);
        times[0].tv_nsec = times[1].tv_nsec = 0;
        ASSERT_EQ(0, utimensat(AT_FDCWD, file_.c_str(), times, 0));
    }
    std::string dir_;
    std::string file_;
};

TEST_F(FileStampTest, StampsTheLocalModificationTimeInWrapping32BitArithmetic) {
    struct Case {
        int year, month, day, hour, minute, second;
        std::uint32_t stamp;  // worked out by hand from the formula, modulo 2^32
    };
    const Case cases[] = {
        {2024, 3, 15, 13, 47, 31, 1423576050u},
        {2024, 3, 15, 13, 47, 30, 1423576050u},  // an odd second counts as the even one before it
        {2024, 3, 15, 13, 48, 31, 1423576110u},  // a minute later: 60 more
        {1999, 12, 31, 23, 59, 59, 645580798u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stamp);
        Touch(c.year, c.month, c.day, c.hour, c.minute, c.second);
        EXPECT_EQ(c.stamp, FileStampSeconds(file_.c_str()));
        EXPECT_EQ(c.stamp, FileStamp(file_.c_str()));
    }
}

TEST_F(FileStampTest, AFileWhoseStatusCannotBeReadHasStampZero) {
    EXPECT_EQ(0u, FileStampSeconds((dir_ + "/missing.dfm").c_str()));
    EXPECT_EQ(0u, FileStampSeconds(nullptr));
}

// ---- PtrFreeAndClear --------------------------------------------------------------------------------------

TEST(PtrFreeAndClear, FreesTheBlockAndClearsTheHolder) {
    char* block = static_cast<char*>(MemAlloc(40));
    ASSERT_NE(nullptr, block);
    EXPECT_NE(0, PtrFreeAndClear(&block)) << "the pool's answer for a block it freed";
    EXPECT_EQ(nullptr, block);
    EXPECT_EQ(0, PtrFreeAndClear(&block)) << "an empty holder";
}

}  // namespace stream_helpers_test
}  // namespace drafter
