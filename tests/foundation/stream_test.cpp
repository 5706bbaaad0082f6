/*
 * Exercises streams opened by mode letters as disk, memory, swapped and cached streams, and also
 * the open-stream report and the private temporary directories. The shared fixture gives a test
 * its scratch folder; the test then opens streams there and compares what reads back, or what
 * lands in the file, with a reference kept beside it. The stream table, g_streamSettings and the
 * shared fixed-size pool belong to the whole process, so the fixture prepares them first and
 * afterwards closes the streams before it restores the settings. Paging tests shrink the memory
 * budget before they open a stream, which forces pages through swap files. Cases that end the
 * program, or limit the whole process, run in the child of a death test.
 */
#include "foundation/stream.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/console.h"
#include "foundation/fatal.h"
#include "foundation/format.h"
#include "foundation/pool.h"
#include "platform/temp_dir.h"

namespace drafter {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps CR, LF and character 26 as stored. A file that cannot be opened reads as an
// empty string, so tests that care whether the file exists ask for that separately.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces an existing file. The temporary stream is destroyed at the end of the statement, so the
// bytes are written and the file closed before a test opens it.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Bytes that differ from page to page and within a page, so a page read back from the wrong place shows.
std::vector<unsigned char> Pattern(std::size_t n, unsigned seed) {
    std::vector<unsigned char> bytes(n);
    // i * 7 alone repeats every 256 bytes, and 8192 is a multiple of 256, so all pages would be
    // equal. The page term prevents that: with seed 0, byte 0 is 0 and byte 8192 is 31.
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<unsigned char>((i * 7 + i / 8192 * 31 + seed) & 0xFF);
    return bytes;
}

// A scratch folder per test; the swap directory points into it; every stream is closed afterwards. The
// child of a death test runs the fixture again: it takes the parent's folder (passed in the environment), so
// that what it leaves there is seen and removed by the parent.
// The shared fixed-size pool takes the size of its first caller; the pool tests of this binary make it with
// small records. Pages need it at their size, as in the program, where the streams are its only user.
void ResetSharedFixedPool() {
    Pool* shared = FixedBlockPool();
    PoolQueryRecord record{};
    // Destroying the pool lets the next caller make it again at its own size. A pool whose blocks
    // already hold a page is left alone.
    if (shared && PoolQuery(shared, &record) == 1 && record.fixedSize < kPageBlockSize) PoolDestroy(shared);
}

// Set by the first SetUp of a test and removed in TearDown; a death-test child inherits it and so
// finds its parent's folder.
constexpr const char* kDirVariable = "DRAFTER_STREAM_TEST_DIR";

class StreamTest : public testing::Test {
protected:
    void SetUp() override {
        // The threadsafe style starts the test binary again for the child instead of only forking,
        // which is why SetUp runs a second time there.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        ResetSharedFixedPool();
        // Taken before any field changes, so a test may alter any setting without putting it back.
        saved_ = g_streamSettings;
        if (const char* parent = std::getenv(kDirVariable)) {
            dir_ = parent;
        } else {
            // mkdtemp overwrites the X characters in place, so this must be a writable array and
            // not a pointer to a literal.
            char pattern[] = "/tmp/stream_test_XXXXXX";
            ASSERT_NE(mkdtemp(pattern), nullptr);
            dir_ = pattern;
            setenv(kDirVariable, dir_.c_str(), 1);
        }
        swapDir_ = dir_ + "/swap";
        secondDir_ = dir_ + "/swap2";
        // In a death-test child the directories exist already; create_directory then returns false
        // without throwing.
        fs::create_directory(swapDir_);
        fs::create_directory(secondDir_);
        // The settings hold bare pointers into these strings, so the strings must stay unchanged
        // until TearDown has restored the old settings.
        g_streamSettings.swapDirectory = swapDir_.c_str();
        g_streamSettings.secondSwapDirectory = secondDir_.c_str();
    }
    void TearDown() override {
        // Order matters: open streams may still use the swap directories and files in the folder,
        // so they are closed before the settings are restored and the folder is removed.
        StreamCloseAll();
        g_streamSettings = saved_;
        // Without this the next test would take the folder removed below for one passed down by a
        // parent.
        unsetenv(kDirVariable);
        fs::remove_all(dir_);
    }
    std::string Path(const char* name) const { return dir_ + "/" + name; }

    StreamSettings saved_;
    std::string dir_, swapDir_, secondDir_;
};

// ---- The table and the modes ----------------------------------------------------------------------------

using StreamTableTest = StreamTest;

TEST_F(StreamTableTest, StandardSlotsAndTheConsole) {
    EXPECT_EQ(StreamTableSlot(1), ConsoleStream());
    EXPECT_EQ(StreamTableSlot(0)->file, stdin);
    EXPECT_EQ(StreamTableSlot(2)->file, stderr);
    // kStreamTableSize is one past the last index, so it must give null and not read beyond the
    // table.
    EXPECT_EQ(StreamTableSlot(kStreamTableSize), nullptr);
    EXPECT_EQ(StreamClose(ConsoleStream()), 0);  // the standard streams stay
    EXPECT_EQ(StreamTableSlot(1), ConsoleStream());
}

// Slots 0 to 2 belong to the standard streams, which leaves 3 to 226, that is 224 streams. They
// are unnamed memory streams, so no file is opened for them, and those still open at the end are
// closed by TearDown.
TEST_F(StreamTableTest, SlotsThreeTo226AndThe225thOpenFails) {
    std::vector<PagedFile*> open;
    while (PagedFile* s = StreamOpen(nullptr, "t")) open.push_back(s);
    ASSERT_EQ(open.size(), 224u);
    EXPECT_EQ(open.front()->slot, 3);
    EXPECT_EQ(open.back()->slot, 226);
    // A freed slot is taken again.
    EXPECT_EQ(StreamClose(open[10]), 0);
    PagedFile* again = StreamOpen(nullptr, "t");
    ASSERT_NE(again, nullptr);
    // open[10] was the eleventh stream and held slot 3 + 10 = 13, the one free slot in a full
    // table.
    EXPECT_EQ(again->slot, 13);
}

TEST_F(StreamTableTest, ModeLettersSetTheFlags) {
    WriteFile(Path("m"), "abc");
    const struct {
        const char* mode;
        // Bits that must all be present, and bits that must all be absent. Flags in neither mask
        // are not checked.
        std::uint32_t set, clear;
    } cases[] = {
        {"r", kStreamRead | kStreamText, kStreamWrite | kStreamMemory},
        {"rb", kStreamRead, kStreamText | kStreamWrite},
        {"r+b", kStreamRead | kStreamWrite, kStreamText},
        {"a", kStreamWrite | kStreamText, kStreamRead},
        {"rps", kStreamRead | kStreamMemory, kStreamTemporary | kStreamCached},
        {"rbq", kStreamRead | kStreamMemory | kStreamCached, kStreamWrite},
        {"wd", kStreamWrite | kStreamMemory, kStreamRead},
        {"w+t", kStreamRead | kStreamWrite | kStreamMemory | kStreamTemporary, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        PagedFile* s = StreamOpen(Path("m").c_str(), c.mode);
        ASSERT_NE(s, nullptr);
        // Comparing with the whole mask demands every bit; a test for non-zero would pass with
        // just one of several.
        EXPECT_EQ(s->flags & c.set, c.set);
        EXPECT_EQ(s->flags & c.clear, 0u);
        StreamClose(s);
    }
    // Without cache buffers the letter q is ignored.
    g_streamSettings.cacheBuffers = 0;
    PagedFile* s = StreamOpen(Path("m").c_str(), "rq");
    ASSERT_NE(s, nullptr);
    // The stream still opens, as a plain disk reader: neither the memory nor the cached flag is
    // set.
    EXPECT_EQ(s->flags & (kStreamMemory | kStreamCached), 0u);
}

TEST_F(StreamTableTest, UnknownModeLetterIsFatal) {
    // The child must end with status 1 and name the offending letter on its error output; the
    // parent's stream table is not touched.
    EXPECT_EXIT(StreamOpen(Path("x").c_str(), "rz"), testing::ExitedWithCode(1), "mode letter 'z'");
}

TEST_F(StreamTableTest, FailedOpensGiveNullAndKeepTheSlotFree) {
    EXPECT_EQ(StreamOpen(Path("missing").c_str(), "r"), nullptr);
    EXPECT_EQ(StreamOpen(Path("missing").c_str(), "rp"), nullptr);
    EXPECT_EQ(StreamOpen(dir_.c_str(), "r"), nullptr);  // a directory is no file
    // Without a name there is no file to write; the unnamed opens elsewhere in these tests succeed
    // because their t makes a memory stream.
    EXPECT_EQ(StreamOpen(nullptr, "w"), nullptr);
    EXPECT_FALSE(fs::exists(Path("missing")));
    PagedFile* s = StreamOpen(nullptr, "t");
    ASSERT_NE(s, nullptr);
    // Slot 3 is the first one for opened streams, so getting it shows that none of the failed
    // opens above kept a slot.
    EXPECT_EQ(s->slot, 3);
}

// The number decides the direction: 1 gives a stream that only reads, 1 | 4 | 8 one that reads and
// writes the existing bytes.
TEST_F(StreamTableTest, OpenByFlagsChoosesTheFixedMode) {
    WriteFile(Path("f"), "hello");
    PagedFile* reader = StreamOpenByFlags(Path("f").c_str(), "d", 1);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->flags & (kStreamRead | kStreamWrite), kStreamRead);
    StreamClose(reader);
    PagedFile* writer = StreamOpenByFlags(Path("f").c_str(), "d", 1 | 4 | 8);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(writer->flags & (kStreamRead | kStreamWrite), kStreamRead | kStreamWrite);
    EXPECT_EQ(StreamWrite("J", 1, 1, writer), 1u);
    EXPECT_EQ(StreamClose(writer), 0);
    EXPECT_EQ(ReadFile(Path("f")), "Jello");  // updated in place, not truncated
}

// ---- Disk streams ---------------------------------------------------------------------------------------

using StreamDiskTest = StreamTest;

// C's own streams need a seek or flush between reading and writing; these must manage without one.
// After the seek to 1, reading "bc" leaves the position at 3, "XY" replaces "de", the next read
// gets 'f' at 5, and '!' is added at 6.
TEST_F(StreamDiskTest, WriteReadSeekAndDirectionChanges) {
    PagedFile* s = StreamOpen(Path("d").c_str(), "w+b");
    ASSERT_NE(s, nullptr);
    // The result counts items, not bytes: three items of two bytes each.
    EXPECT_EQ(StreamWrite("abcdef", 2, 3, s), 3u);
    EXPECT_EQ(StreamSeek(s, 1, 0), 0);
    // Zeroed, so that the two characters read are followed by a NUL for the string comparison.
    char c[4] = {};
    EXPECT_EQ(StreamRead(c, 1, 2, s), 2u);
    EXPECT_STREQ(c, "bc");
    EXPECT_EQ(StreamWrite("XY", 1, 2, s), 2u);  // a write right after a read
    EXPECT_EQ(StreamRead(c, 1, 1, s), 1u);      // and a read right after it
    EXPECT_EQ(c[0], 'f');
    EXPECT_EQ(StreamTell(s), 6);
    EXPECT_EQ(StreamPutChar('!', s), '!');
    EXPECT_EQ(StreamClose(s), 0);
    EXPECT_EQ(ReadFile(Path("d")), "abcXYf!");
}

// CR LF and LF CR each fold to one line end, and so does a lone CR or LF, while a doubled CR or LF
// stays two line ends. Reading in text mode stops before character 26.
TEST_F(StreamDiskTest, TextModeGetCharFoldsLineEndsAndStopsAtCharacter26) {
    const struct {
        const char* mode;
        // The literals are split after \x1A because a hex escape takes in every hex digit that
        // follows, here c and d.
        std::string bytes;
        std::string expected;
    } cases[] = {
        {"r", "a\r\nb\rc\nd\n\re\n\nf", "a\nb\nc\nd\ne\n\nf"},
        {"r", "x\r\r", "x\n\n"},
        {"r",
         "ab\x1A"
         "cd",
         "ab"},
        {"rb",
         "a\r\nb\x1A"
         "c",
         "a\r\nb\x1A"
         "c"},  // binary: as they stand
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode + std::string(" ") + c.expected);
        WriteFile(Path("t"), c.bytes);
        PagedFile* s = StreamOpen(Path("t").c_str(), c.mode);
        ASSERT_NE(s, nullptr);
        std::string got;
        // ch is an int so that the end value -1 stays distinct from a byte of value 255.
        for (int ch; (ch = StreamGetChar(s)) != -1;) got.push_back(static_cast<char>(ch));
        EXPECT_EQ(got, c.expected);
        // The end is lasting: asking again still gives -1 and does not go on past a character 26.
        EXPECT_EQ(StreamGetChar(s), -1);
        StreamClose(s);
    }
}

// A line comes back with its line end folded to one \n. One too long for the buffer is handed out
// in pieces: with 8 bytes, "second line\n" gives 7 characters and then the rest. A last line
// without a line end still counts as a line.
TEST_F(StreamDiskTest, GetLine) {
    WriteFile(Path("l"), "first\r\nsecond line\nx");
    PagedFile* s = StreamOpen(Path("l").c_str(), "r");
    ASSERT_NE(s, nullptr);
    char buffer[8];
    EXPECT_EQ(StreamGetLine(buffer, 1, s), buffer);  // size 1: only the NUL, nothing read
    EXPECT_STREQ(buffer, "");
    EXPECT_STREQ(StreamGetLine(buffer, sizeof buffer, s), "first\n");
    EXPECT_STREQ(StreamGetLine(buffer, sizeof buffer, s), "second ");  // size - 1 characters
    EXPECT_STREQ(StreamGetLine(buffer, sizeof buffer, s), "line\n");
    EXPECT_STREQ(StreamGetLine(buffer, sizeof buffer, s), "x");
    EXPECT_EQ(StreamGetLine(buffer, sizeof buffer, s), nullptr);
    EXPECT_EQ(StreamGetLine(buffer, 0, s), nullptr);
}

// Shrinking to 6 drops "6789" for good: growing to 3000 afterwards gives 2994 zeros and not the
// old digits. Position 4 lies within both lengths and so survives both calls.
TEST_F(StreamDiskTest, SetLengthTruncatesOrExtendsWithZerosAndKeepsThePosition) {
    PagedFile* s = StreamOpen(Path("s").c_str(), "w+b");
    ASSERT_NE(s, nullptr);
    StreamWrite("0123456789", 1, 10, s);
    StreamSeek(s, 4, 0);
    EXPECT_TRUE(StreamSetLength(s, 6));
    EXPECT_EQ(StreamTell(s), 4);
    EXPECT_TRUE(StreamSetLength(s, 3000));
    EXPECT_EQ(StreamTell(s), 4);
    StreamClose(s);
    EXPECT_EQ(ReadFile(Path("s")), std::string("012345") + std::string(2994, '\0'));
}

TEST_F(StreamDiskTest, ErrorsAreKeptUntilCleared) {
    WriteFile(Path("ro"), "data");
    PagedFile* s = StreamOpen(Path("ro").c_str(), "r");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(StreamWrite("x", 1, 1, s), 0u);
    EXPECT_EQ(StreamHasError(s), 1);
    EXPECT_EQ(StreamFlush(s), -1);
    StreamClearError(s);
    EXPECT_EQ(StreamHasError(s), 0);
    // Fails again on purpose, so that the error is set once more when the stream is closed below.
    EXPECT_EQ(StreamWrite("x", 1, 1, s), 0u);
    EXPECT_EQ(StreamClose(s), -1);  // closing reports the error
    EXPECT_EQ(StreamClose(nullptr), -1);
}

TEST_F(StreamDiskTest, NameCloseAndDeleteAndTheNullingForms) {
    PagedFile* s = StreamOpen(Path("n").c_str(), "w");
    ASSERT_NE(s, nullptr);
    // Room for five characters and the NUL, hence the comparison with the first five characters of
    // the path.
    char name[6];
    EXPECT_STREQ(StreamGetName(s, name, sizeof name), Path("n").substr(0, 5).c_str());  // cut to fit
    EXPECT_EQ(StreamCloseAndNull(&s), 0);
    EXPECT_EQ(s, nullptr);
    EXPECT_TRUE(fs::exists(Path("n")));
    s = StreamOpen(Path("n").c_str(), "r");
    // Discarding deletes the file even though this stream was opened only for reading;
    // CloseAndNull above left it in place.
    EXPECT_EQ(StreamDiscardAndNull(&s), 0);
    EXPECT_EQ(s, nullptr);
    EXPECT_FALSE(fs::exists(Path("n")));
    // The holder is already null, which is reported as a failure and not passed over.
    EXPECT_EQ(StreamCloseAndNull(&s), -1);
}

TEST_F(StreamDiskTest, MoveFileKeepsTheStreamOpenAtItsPosition) {
    PagedFile* s = StreamOpen(Path("old").c_str(), "w+b");
    ASSERT_NE(s, nullptr);
    StreamWrite("abcdef", 1, 6, s);
    StreamSeek(s, 2, 0);
    // The call takes the address of the holder, so code that follows must use s as the call left
    // it and keep no earlier copy of the pointer.
    ASSERT_EQ(StreamMoveFile(&s, Path("new").c_str(), "w+b"), 0);
    EXPECT_FALSE(fs::exists(Path("old")));
    char name[256];
    EXPECT_EQ(std::string(StreamGetName(s, name, sizeof name)), Path("new"));
    EXPECT_EQ(StreamTell(s), 2);
    StreamWrite("Z", 1, 1, s);
    StreamClose(s);
    EXPECT_EQ(ReadFile(Path("new")), "abZdef");  // reopened without truncation
}

TEST_F(StreamDiskTest, MoveFileToAnotherFileSystemCopies) {
    // /dev/shm is usually another file system than /tmp; when it is not, this is the rename path again.
    if (!fs::is_directory("/dev/shm")) GTEST_SKIP();
    // This path lies outside the scratch folder, so the process id keeps parallel runs apart and
    // the test removes the file itself.
    const std::string target = "/dev/shm/stream_test_move_" + std::to_string(getpid());
    PagedFile* s = StreamOpen(Path("old").c_str(), "w+b");
    ASSERT_NE(s, nullptr);
    StreamWrite("abcdef", 1, 6, s);
    StreamSeek(s, 3, 0);
    ASSERT_EQ(StreamMoveFile(&s, target.c_str(), "w+b"), 0);
    EXPECT_FALSE(fs::exists(Path("old")));
    EXPECT_EQ(StreamTell(s), 3);
    StreamWrite("Q", 1, 1, s);
    StreamClose(s);
    EXPECT_EQ(ReadFile(target), "abcQef");
    fs::remove(target);
}

// ---- Memory streams ---------------------------------------------------------------------------------------

using StreamMemoryTest = StreamTest;

TEST_F(StreamMemoryTest, ReadsStopAtTheLengthInWholeItems) {
    PagedFile* s = StreamOpen(nullptr, "w+t");
    ASSERT_NE(s, nullptr);
    const auto data = Pattern(10000, 1);
    EXPECT_EQ(StreamWrite(data.data(), 1, data.size(), s), 10000u);
    // 10000 bytes need two pages of 8192, the second one only partly filled.
    EXPECT_EQ(s->pageCount, 2);
    EXPECT_EQ(s->length, 10000u);
    std::vector<unsigned char> back(20000);
    StreamSeek(s, 0, 0);
    EXPECT_EQ(StreamRead(back.data(), 1, 20000, s), 10000u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));
    StreamSeek(s, 0, 0);
    // 3333 items of 3 bytes make 9999, so one byte is left over; the next read gets just that byte
    // and the one after it gets nothing.
    EXPECT_EQ(StreamRead(back.data(), 3, 20000, s), 3333u);  // whole items only
    EXPECT_EQ(StreamRead(back.data(), 1, 5, s), 1u);
    EXPECT_EQ(StreamRead(back.data(), 1, 5, s), 0u);
    EXPECT_EQ(StreamGetChar(s), -1);
    StreamSeek(s, -1, 2);
    EXPECT_EQ(StreamGetChar(s), data.back());
}

// The cases share one stream and build on each other: 3, then 3 + 2 = 5, then 10 - 4 = 6. An
// unknown whence and a target of 6 - 7 = -1 are both refused and leave the position at 6.
TEST_F(StreamMemoryTest, SeekWhence) {
    PagedFile* s = StreamOpen(nullptr, "t");
    ASSERT_NE(s, nullptr);
    StreamWrite("0123456789", 1, 10, s);
    const struct {
        long offset;
        int whence;
        int result;
        long position;
    } cases[] = {{3, 0, 0, 3}, {2, 1, 0, 5}, {-4, 2, 0, 6}, {0, 3, -1, 6}, {-7, 1, -1, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.whence);
        // Errors stay until cleared, so without this the error from whence 3 would also satisfy
        // the check of the last case.
        StreamClearError(s);
        EXPECT_EQ(StreamSeek(s, c.offset, c.whence), c.result);
        EXPECT_EQ(StreamTell(s), c.position);
        EXPECT_EQ(StreamHasError(s), c.result == 0 ? 0 : 1);
    }
}

TEST_F(StreamMemoryTest, WritingPastTheEndFillsTheGapWithZeros) {
    PagedFile* s = StreamOpen(nullptr, "t");
    ASSERT_NE(s, nullptr);
    const auto junk = Pattern(9000, 5);
    StreamWrite(junk.data(), 1, junk.size(), s);
    EXPECT_TRUE(StreamSetLength(s, 10));  // the old bytes stay in the pages but are past the end now
    StreamSeek(s, 9000, 0);
    // Writing one byte at 9000 makes the length 9001 and opens a gap from 10 to 8999, across the
    // page boundary at 8192. The junk still stored there must not show.
    StreamWrite("E", 1, 1, s);
    EXPECT_EQ(s->length, 9001u);
    std::vector<unsigned char> back(9001);
    StreamSeek(s, 0, 0);
    ASSERT_EQ(StreamRead(back.data(), 1, back.size(), s), back.size());
    EXPECT_TRUE(std::equal(junk.begin(), junk.begin() + 10, back.begin()));
    // The gap has 9000 - 10 = 8990 bytes, and every one must be zero.
    EXPECT_EQ(std::count(back.begin() + 10, back.begin() + 9000, 0), 8990);
    EXPECT_EQ(back[9000], 'E');
    EXPECT_TRUE(StreamSetLength(s, 9100));  // growing reads zeros too
    StreamSeek(s, 9001, 0);
    EXPECT_EQ(StreamGetChar(s), 0);
}

TEST_F(StreamMemoryTest, ContentsReachTheFileOnlyAtFlush) {
    PagedFile* s = StreamOpen(Path("p").c_str(), "wp");
    ASSERT_NE(s, nullptr);
    const auto data = Pattern(20000, 2);
    StreamWrite(data.data(), 1, data.size(), s);
    // The open has already made the file, but it stays empty until the flush.
    EXPECT_EQ(fs::file_size(Path("p")), 0u);
    EXPECT_EQ(StreamFlush(s), 0);
    EXPECT_EQ(s->flags & kStreamDirty, 0u);
    EXPECT_EQ(ReadFile(Path("p")), std::string(data.begin(), data.end()));
    EXPECT_EQ(StreamClose(s), 0);
}

TEST_F(StreamMemoryTest, UpdatingAnExistingFileRewritesOnlyWhatChanged) {
    const auto data = Pattern(30000, 3);
    WriteFile(Path("u"), std::string(data.begin(), data.end()));
    PagedFile* s = StreamOpen(Path("u").c_str(), "r+p");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->length, 30000u);
    EXPECT_EQ(s->pageCount, 4);
    std::vector<unsigned char> back(30000);
    ASSERT_EQ(StreamRead(back.data(), 1, back.size(), s), back.size());
    EXPECT_EQ(back, data);
    StreamSeek(s, 8190, 0);
    // Offsets 8190 and 8191 are the last two bytes of page 0, 8192 and 8193 the first two of page
    // 1, so both pages change.
    StreamWrite("XYZW", 1, 4, s);  // across a page boundary
    // The file itself must shrink at the close too, from 30000 to 25000 bytes, or the comparison
    // below fails.
    EXPECT_TRUE(StreamSetLength(s, 25000));
    EXPECT_EQ(StreamClose(s), 0);
    std::string expected(data.begin(), data.begin() + 25000);
    expected.replace(8190, 4, "XYZW");
    EXPECT_EQ(ReadFile(Path("u")), expected);
}

TEST_F(StreamMemoryTest, TemporaryAndDeferredStreams) {
    // t: never written, also not on close, even under a real file name.
    WriteFile(Path("keep"), "original");
    // Opening with w would normally empty the file; with t even that must not reach the disk.
    PagedFile* t = StreamOpen(Path("keep").c_str(), "wt");
    ASSERT_NE(t, nullptr);
    StreamWrite("changed", 1, 7, t);
    EXPECT_EQ(StreamFlush(t), 0);
    EXPECT_EQ(StreamClose(t), 0);
    EXPECT_EQ(ReadFile(Path("keep")), "original");
    t = StreamOpen(Path("none").c_str(), "wt");
    StreamWrite("x", 1, 1, t);
    StreamClose(t);
    EXPECT_FALSE(fs::exists(Path("none")));

    // d: the file is made at the flush.
    PagedFile* d = StreamOpen(Path("later").c_str(), "wd");
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(fs::exists(Path("later")));
    StreamWrite("abc", 1, 3, d);
    EXPECT_EQ(StreamClose(d), 0);
    EXPECT_EQ(ReadFile(Path("later")), "abc");

    // An empty memory stream is not written.
    d = StreamOpen(Path("empty").c_str(), "wd");
    EXPECT_EQ(StreamClose(d), 0);
    EXPECT_FALSE(fs::exists(Path("empty")));
}

TEST_F(StreamMemoryTest, AppendStartsAtTheEnd) {
    WriteFile(Path("a"), "head");
    PagedFile* s = StreamOpen(Path("a").c_str(), "ap");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(StreamTell(s), 4);
    StreamWrite("+tail", 1, 5, s);
    StreamClose(s);
    EXPECT_EQ(ReadFile(Path("a")), "head+tail");
}

TEST_F(StreamMemoryTest, GetLineOnAMemoryStreamIsFatal) {
    PagedFile* s = StreamOpen(nullptr, "t");
    ASSERT_NE(s, nullptr);
    char buffer[8];
    EXPECT_EXIT(StreamGetLine(buffer, sizeof buffer, s), testing::ExitedWithCode(1), "memory stream");
}

TEST_F(StreamMemoryTest, FatalExitWritesOpenMemoryStreamsOut) {
    const std::string path = Path("saved");
    // The child ends without closing the stream, so only the work done on a fatal exit can put
    // "kept" into the file. It reruns the fixture in the parent's folder and never reaches
    // TearDown, which is why the parent can read the file afterwards.
    EXPECT_EXIT(
        {
            PagedFile* s = StreamOpen(path.c_str(), "wp");
            StreamWrite("kept", 1, 4, s);
            FatalErrorExit("stop");
        },
        testing::ExitedWithCode(1), "stop");
    EXPECT_EQ(ReadFile(path), "kept");
}

// ---- Paging ---------------------------------------------------------------------------------------------

using StreamPagingTest = StreamTest;

// Shrinks the result to what was really read, so a short read shows up as a size difference. It
// moves the stream's position to where the read ended.
std::vector<unsigned char> ReadAll(PagedFile* s) {
    std::vector<unsigned char> back(s->length);
    StreamSeek(s, 0, 0);
    back.resize(StreamRead(back.data(), 1, back.size(), s));
    return back;
}

TEST_F(StreamPagingTest, TinyBudgetSwapsOutAndReadsBackByteForByte) {
    // Room for two blocks, while the streams need ten and five pages, so most of the data has to
    // live in swap slots.
    g_streamSettings.memoryBudget = 2 * kPageBlockSize;
    g_streamSettings.spareLimit = 0;
    PagedFile* a = StreamOpen(nullptr, "w+t");
    PagedFile* b = StreamOpen(nullptr, "w+t");
    ASSERT_TRUE(a && b);
    const auto da = Pattern(9 * 8192 + 100, 11);
    const auto db = Pattern(5 * 8192, 12);
    // Interleaved writes, so that the two streams take pages from each other.
    for (std::size_t off = 0; off < da.size(); off += 5000) {
        StreamWrite(da.data() + off, 1, std::min<std::size_t>(5000, da.size() - off), a);
        if (off < db.size()) StreamWrite(db.data() + off, 1, std::min<std::size_t>(5000, db.size() - off), b);
    }
    StreamPagingInfo info = StreamPagingQuery();
    EXPECT_LE(info.bytesInUse, g_streamSettings.memoryBudget);
    EXPECT_GT(info.swapSlotsUsed, 10);
    EXPECT_EQ(ReadAll(a), da);
    EXPECT_EQ(ReadAll(b), db);
    // Change a page that lives in a swap slot; the same slot takes it again.
    const int slots = StreamPagingQuery().swapSlotsUsed;
    StreamSeek(a, 8192 * 3 + 1, 0);
    StreamWrite("#", 1, 1, a);
    auto changed = da;
    changed[8192 * 3 + 1] = '#';
    // Reading b first makes its five pages push the changed page of a out of memory, so the next
    // line reads that change back from swap.
    EXPECT_EQ(ReadAll(b), db);
    EXPECT_EQ(ReadAll(a), changed);
    EXPECT_EQ(StreamPagingQuery().swapSlotsUsed, slots);

    // The swap file sits in a private directory (mode 0700) of the swap directory.
    const char* name = TempStreamName(0);
    ASSERT_NE(name, nullptr);
    // The name has the form swap directory, private directory, file, so two steps up must lead to
    // the configured directory.
    EXPECT_EQ(fs::path(name).parent_path().parent_path(), fs::path(swapDir_));
    struct stat st;
    ASSERT_EQ(stat(fs::path(name).parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(fs::exists(name));

    StreamClose(a);
    StreamClose(b);
    info = StreamPagingQuery();
    // Closing the streams gives back their slots and pages; the swap file itself goes only at
    // StreamCloseAll below.
    EXPECT_EQ(info.swapSlotsUsed, 0);
    EXPECT_EQ(info.residentPages, 0);
    // Copied so that the check after StreamCloseAll does not rely on a pointer obtained before it.
    const std::string swapName = name;
    StreamCloseAll();
    EXPECT_FALSE(fs::exists(swapName));  // removed when closed
}

// A budget full of pages that need writing, with clean pages read back in front of them: the page-outs
// that pass over the same unwritten pages each time (and the checks of debug builds at each page-out) keep
// every byte, whether the next page-out takes a clean page, the oldest, or one that was just written to.
TEST_F(StreamPagingTest, PageOutsAmongUnwrittenPagesKeepEveryByte) {
    // The streams hold 40 + 12 = 52 pages against a budget of 16 blocks, so at least 36 pages must
    // be out at any time once all is written.
    g_streamSettings.memoryBudget = 16 * kPageBlockSize;
    g_streamSettings.spareLimit = 0;
    PagedFile* a = StreamOpen(nullptr, "w+t");
    PagedFile* b = StreamOpen(nullptr, "w+t");
    ASSERT_TRUE(a && b);
    auto da = Pattern(40 * 8192, 21);
    const auto db = Pattern(12 * 8192, 22);
    StreamWrite(da.data(), 1, da.size(), a);  // the first pages go to swap, the last ones stay unwritten
    StreamWrite(db.data(), 1, db.size(), b);  // b's pages push more of a's out
    for (int round = 0; round < 3; ++round) {
        // Read a back in steps, writing a byte now and then, while b's unwritten pages sit at the old end.
        for (std::size_t off = 0; off < da.size(); off += 3 * 8192 + 77) {
            StreamSeek(a, static_cast<long>(off), 0);
            unsigned char byte = 0;
            ASSERT_EQ(StreamRead(&byte, 1, 1, a), 1u);
            ASSERT_EQ(byte, da[off]);
            // The steps land on pages 0, 3, 6 and so on up to 39. Round 0 changes pages 0, 15 and
            // 30, round 1 pages 6, 21 and 36, round 2 pages 12 and 27; the other steps only read,
            // which mixes changed and unchanged pages.
            if ((off / 8192) % 5 == static_cast<std::size_t>(round)) {
                const unsigned char mark = static_cast<unsigned char>(round + off);
                // The read moved the position on by one, so it must go back to change the byte
                // just checked.
                StreamSeek(a, static_cast<long>(off), 0);
                StreamWrite(&mark, 1, 1, a);
                // Later rounds and the final comparison expect the mark, so the reference changes
                // along with the stream.
                da[off] = mark;
            }
        }
    }
    EXPECT_EQ(ReadAll(b), db);
    EXPECT_EQ(ReadAll(a), da);
    EXPECT_LE(StreamPagingQuery().bytesInUse, g_streamSettings.memoryBudget);
    StreamClose(a);
    StreamClose(b);
}

// With no budget at all a single page stays in memory, and the four pages of data take turns in
// it. The exhausted state lasts while the reserve is in use and ends once the stream is closed.
TEST_F(StreamPagingTest, BudgetBelowOneBlockRunsOnTheReserve) {
    g_streamSettings.memoryBudget = 0;
    PagedFile* s = StreamOpen(nullptr, "t");
    ASSERT_NE(s, nullptr);
    const auto data = Pattern(4 * 8192, 13);
    EXPECT_EQ(StreamWrite(data.data(), 1, data.size(), s), data.size());
    EXPECT_TRUE(StreamPagingQuery().exhausted);
    EXPECT_EQ(StreamPagingQuery().residentPages, 1);
    EXPECT_EQ(ReadAll(s), data);
    StreamClose(s);
    EXPECT_FALSE(StreamPagingQuery().exhausted);  // the reserve is back
}

TEST_F(StreamPagingTest, SwappedPagesAreWrittenOutAtFlush) {
    g_streamSettings.memoryBudget = kPageBlockSize;
    const auto old = Pattern(3 * 8192, 20);
    WriteFile(Path("big"), std::string(old.begin(), old.end()));
    PagedFile* s = StreamOpen(Path("big").c_str(), "r+p");
    ASSERT_NE(s, nullptr);
    const auto data = Pattern(6 * 8192 + 7, 21);
    StreamSeek(s, 8192, 0);  // page 0 keeps its copy in the file itself
    // Writes pages 1 to 6, growing the stream from three pages to 49159 bytes. With one block of
    // memory most of these pages are in swap when the close collects them.
    StreamWrite(data.data() + 8192, 1, data.size() - 8192, s);
    EXPECT_EQ(StreamClose(s), 0);
    std::string expected(old.begin(), old.begin() + 8192);
    expected.append(data.begin() + 8192, data.end());
    EXPECT_EQ(ReadFile(Path("big")), expected);
}

TEST_F(StreamPagingTest, UnusableSwapDirectoryFallsBackWithAMessage) {
    g_streamSettings.memoryBudget = kPageBlockSize;
    const std::string missing = dir_ + "/no/such/dir";
    g_streamSettings.swapDirectory = missing.c_str();
    std::string printed;
    // Collects console output in a local string. The writer is reset below before that string goes
    // away.
    ConsoleWriterSet(
        [](void* user, int c) { static_cast<std::string*>(user)->push_back(static_cast<char>(c)); },
        &printed);
    PagedFile* s = StreamOpen(nullptr, "t");
    const auto data = Pattern(3 * 8192, 22);
    StreamWrite(data.data(), 1, data.size(), s);
    ConsoleWriterSet(nullptr, nullptr);
    EXPECT_NE(printed.find(missing), std::string::npos);
    // The message is only a notice: the stream goes on working and loses no data.
    EXPECT_EQ(ReadAll(s), data);
}

// With a file-size limit of three pages the first swap file fails at its fourth slot: the slots from there
// on go to the second file, until it fails as well, which ends the program naming the file.
void WriteUnderFileSizeLimit(std::size_t pages) {
    // By default the signal sent on passing the size limit kills the process; ignored, it lets the
    // write fail with an error that the stream code can handle.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{3 * kStreamPageSize, 3 * kStreamPageSize};
    // Holds for the whole process from here on, so this function may run only in a death-test
    // child.
    setrlimit(RLIMIT_FSIZE, &limit);
    g_streamSettings.memoryBudget = kPageBlockSize;
    PagedFile* s = StreamOpen(nullptr, "t");
    const auto data = Pattern(pages * 8192, 23);
    StreamWrite(data.data(), 1, data.size(), s);
    // Four or more slots in use cannot fit the first file's three, which proves the second one
    // took over. Status 2 keeps wrong data apart from the fatal exit's 1.
    std::exit(ReadAll(s) == data && StreamPagingQuery().swapSlotsUsed >= 4 ? 0 : 2);
}

TEST_F(StreamPagingTest, FailingFirstSwapFileHandsOverToTheSecond) {
    // Six pages need at most six slots, which fit in two files of three. Twelve pages with one in
    // memory need at least eleven, so the second file fails too and must be named.
    EXPECT_EXIT(WriteUnderFileSizeLimit(6), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(WriteUnderFileSizeLimit(12), testing::ExitedWithCode(1),
                "Cannot write the swap file .*swap1");
}

// ---- Cached streams ---------------------------------------------------------------------------------------

using StreamCachedTest = StreamTest;

TEST_F(StreamCachedTest, FewBuffersServeAWholeFile) {
    // Two buffers for a file of five pages: reading or changing it all means reusing buffers, and
    // changed ones must reach the file before they are reused.
    g_streamSettings.cacheBuffers = 2;
    const auto old = Pattern(4 * 8192 + 10, 30);
    WriteFile(Path("c"), std::string(old.begin(), old.end()));
    PagedFile* s = StreamOpen(Path("c").c_str(), "r+q");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->length, old.size());
    EXPECT_EQ(ReadAll(s), old);
    // Scattered changes, more pages than buffers.
    auto expected = old;
    for (std::size_t at :
         {std::size_t{5}, std::size_t{3 * 8192}, std::size_t{8192 + 9}, std::size_t{4 * 8192 + 9}}) {
        StreamSeek(s, static_cast<long>(at), 0);
        StreamWrite("**", 1, 2, s);
        expected[at] = '*';
        // Only the last offset, 4 * 8192 + 9, is the final byte of the file; there the second star
        // makes the file one byte longer.
        if (at + 1 < expected.size())
            expected[at + 1] = '*';
        else
            expected.push_back('*');
    }
    EXPECT_EQ(ReadAll(s), expected);
    EXPECT_EQ(StreamFlush(s), 0);
    EXPECT_EQ(ReadFile(Path("c")), std::string(expected.begin(), expected.end()));
    StreamSeek(s, 0, 2);
    StreamWrite("end", 1, 3, s);  // still usable after a flush
    EXPECT_EQ(StreamClose(s), 0);
    EXPECT_EQ(ReadFile(Path("c")), std::string(expected.begin(), expected.end()) + "end");
}

// ---- Report ---------------------------------------------------------------------------------------------

using StreamReportTest = StreamTest;

TEST_F(StreamReportTest, OneLinePerOpenStreamWithItsFlags) {
    PagedFile* a = StreamOpen(Path("r1").c_str(), "w+t");
    StreamWrite("12345", 1, 5, a);
    PagedFile* target = StreamOpen(nullptr, "w+t");
    // The report goes into a stream that is itself open, so the text is searched for the line of a
    // and not compared as a whole.
    ReportOpenStreams(target);
    const auto bytes = ReadAll(target);
    const std::string text(bytes.begin(), bytes.end());
    // The line for a shows slot 3, length 5, the name and the flag words. It says dirty because
    // the five bytes were never flushed.
    EXPECT_NE(text.find("Open streams"), std::string::npos);
    EXPECT_NE(text.find("  3          5  " + Path("r1") + " read write text dirty memory temporary\n"),
              std::string::npos)
        << text;
}

// ---- Private temporary directories --------------------------------------------------------------------

using StreamTempDirTest = StreamTest;

TEST_F(StreamTempDirTest, PrivateDirectoryAndExclusiveCreation) {
    const char* dir = TempDirPrivate(dir_.c_str());
    ASSERT_NE(dir, nullptr);
    EXPECT_STREQ(TempDirPrivate(dir_.c_str()), dir);  // one per parent
    char path[4096];
    const int fd = TempFileCreate(dir, "f", path, sizeof path);
    ASSERT_GE(fd, 0);
    close(fd);
    // The first call made "f" and only its descriptor was closed, so the file still exists and a
    // second creation must fail.
    EXPECT_EQ(TempFileCreate(dir, "f", path, sizeof path), -1);  // never an existing file
    ASSERT_EQ(symlink("/tmp/elsewhere", (std::string(dir) + "/link").c_str()), 0);
    EXPECT_EQ(TempFileCreate(dir, "link", path, sizeof path), -1);  // nor through a link
    char tiny[4];
    // Four bytes cannot hold the full path, so the call must fail and not return a cut name.
    EXPECT_EQ(TempFileCreate(dir, "g", tiny, sizeof tiny), -1);
    // Removed behind the program's back: a new one is made.
    fs::remove_all(dir);
    const char* again = TempDirPrivate(dir_.c_str());
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(fs::is_directory(again));
}

}  // namespace
}  // namespace drafter
