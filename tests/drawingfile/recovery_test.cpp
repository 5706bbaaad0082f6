// Tests of the sentinel scan of the recovering open: sentinels at the start, across two windows, at the
// end, found twice (the later wins), complemented, absent, and files too short to scan; the scan's
// progress over a file of megabytes in a log.
#include "drawingfile/recovery.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "database/filing/stream_filer.h"
#include "foundation/stream.h"
#include "geometry/view_services.h"
#include "tests/support/console_capture.h"

namespace drafter {
namespace recovery_test {

using Bytes = std::vector<std::uint8_t>;

// A memory stream holding bytes (filler 0x11) with sentinels placed at positions.
class ScanFile {
public:
    explicit ScanFile(std::size_t size) : bytes_(size, 0x11) {}
    ~ScanFile() {
        if (stream_) StreamClose(stream_);
    }
    // Numbers from kDrawingSentinelCount up mean the bitwise complement of the sentinel that many
    // places lower. The caller must leave room for the whole sentinel after the position, as
    // nothing is checked here.
    void Put(int sentinel, std::size_t at) {
        for (std::size_t b = 0; b < kSectionSentinelSize; ++b) {
            const std::uint8_t byte = kDrawingSentinels[sentinel % kDrawingSentinelCount][b];
            // The complement is computed as an int, so the cast cuts it back to a byte: 0x1F gives
            // 0xE0.
            bytes_[at + b] = sentinel >= kDrawingSentinelCount ? static_cast<std::uint8_t>(~byte) : byte;
        }
    }
    // The bytes are copied into the stream at this point, so sentinels have to be placed before
    // the call. The seek brings the position back from the end, where the write left it.
    PagedFile* Stream() {
        stream_ = StreamOpen(nullptr, "t");
        if (!bytes_.empty()) StreamWrite(bytes_.data(), 1, bytes_.size(), stream_);
        StreamSeek(stream_, 0, 0);
        return stream_;
    }

private:
    Bytes bytes_;
    PagedFile* stream_ = nullptr;
};

struct ScanCase {
    const char* what;
    std::size_t size;
    std::vector<std::pair<int, std::size_t>> placed;  // sentinel, position (in order)
    // A yes or no, not a count: the complemented case places two sentinels and still expects 1.
    int found;
    // A position of -1 stands for a sentinel that was not found.
    std::vector<std::pair<int, std::int32_t>> expected;  // sentinel, recorded position
};

TEST(RecoverySentinelScan, FindsEverySentinelWhereverItLies) {
    // Windows are 512 bytes long and step by 497, an overlap of 15, so a 16-byte sentinel cut by
    // one window's end lies whole in the next. At 505 only 7 bytes fall in the first window; at
    // 497 the last byte, 512, is just outside it.
    const ScanCase cases[] = {
        {"at the start", 600, {{0, 0}}, 1, {{0, 0}}},
        // The first window covers 0..511; the next starts at 497.
        {"across two windows", 1200, {{2, 505}}, 1, {{2, 505}}},
        {"at the very end", 1000, {{4, 984}}, 1, {{4, 984}}},
        {"in the overlap", 1200, {{3, 497}}, 1, {{3, 497}}},
        {"found twice: the later wins", 2000, {{1, 100}, {1, 1500}}, 1, {{1, 1500}}},
        {"complemented", 700, {{5, 40}, {9, 600}}, 1, {{5, 40}, {9, 600}, {0, -1}, {4, -1}}},
        {"absent", 3000, {}, 0, {{0, -1}, {9, -1}}},
        {"exactly 16 bytes", 16, {{3, 0}}, 1, {{3, 0}}},
    };
    for (const ScanCase& c : cases) {
        ScanFile file(c.size);
        for (const auto& [sentinel, at] : c.placed) file.Put(sentinel, at);
        DrawingFileFiler filer;
        filer.Attach(file.Stream());
        DrawingLoadState state;
        // The state takes the file size from the filer, so the stream must be attached first.
        DrawingLoadStateInit(&state, &filer);
        EXPECT_EQ(static_cast<long>(c.size), state.fileSize) << c.what;
        EXPECT_EQ(c.found, DrawingScanSentinels(&state, 0)) << c.what;
        // Set even when nothing was found: it says that the scan reached the end, not that it had
        // success.
        EXPECT_EQ(1, state.scanDone) << c.what;
        for (const auto& [sentinel, position] : c.expected)
            EXPECT_EQ(position, state.sentinels[sentinel].position) << c.what << " sentinel " << sentinel;
        EXPECT_EQ(c.found, DrawingFileIsSectioned(file.Stream())) << c.what;
    }
}

TEST(RecoverySentinelScan, AFileUnderSixteenBytesIsNotScanned) {
    ScanFile file(15);
    DrawingFileFiler filer;
    filer.Attach(file.Stream());
    DrawingLoadState state;
    DrawingLoadStateInit(&state, &filer);
    EXPECT_EQ(0, DrawingScanSentinels(&state, 0));
    // Tells a file that was too short to scan from one scanned without a find, where the flag is
    // 1.
    EXPECT_EQ(0, state.scanDone);
    EXPECT_EQ(0, DrawingFileIsSectioned(nullptr));
}

TEST(RecoverySentinelScan, StopAtFirstAnswersAtTheFirstFind) {
    ScanFile file(2000);
    file.Put(0, 10);
    file.Put(4, 1800);
    DrawingFileFiler filer;
    filer.Attach(file.Stream());
    DrawingLoadState state;
    DrawingLoadStateInit(&state, &filer);
    EXPECT_EQ(1, DrawingScanSentinels(&state, 1));
    EXPECT_EQ(10, state.sentinels[0].position);
    // Position 1800 lies well past the first window, and the scan returned before reaching it. For
    // the same reason scanDone stays 0.
    EXPECT_EQ(-1, state.sentinels[4].position);
    EXPECT_EQ(0, state.scanDone);
}

// The hook is a plain function without an argument, so its count has to be global, and the test
// resets it before use.
int g_breakPolls = 0;
int AlwaysBreak() {
    ++g_breakPolls;
    return 1;
}

TEST(RecoverySentinelScan, ABreakIsPolledEveryTenthWindowAndDoesNotStopTheScan) {
    // Windows start at 0, 497, ..., 5467: twelve windows, one poll.
    ScanFile file(5500);
    // Only the last window, from 5467, holds this sentinel whole; the one before ends at 5481.
    // Finding it proves that the scan went on after the poll asked for a break.
    file.Put(4, 5480);
    DrawingFileFiler filer;
    filer.Attach(file.Stream());
    DrawingLoadState state;
    DrawingLoadStateInit(&state, &filer);
    g_breakPolls = 0;
    const BreakPollHook previous = SetCheckUserBreakHook(&AlwaysBreak);
    EXPECT_EQ(1, DrawingScanSentinels(&state, 0));
    // Restored right after the scan, before the checks, so the always-breaking hook cannot reach
    // other code.
    SetCheckUserBreakHook(previous);
    EXPECT_EQ(1, g_breakPolls);
    EXPECT_EQ(5480, state.sentinels[4].position);
    EXPECT_EQ(1, state.scanDone);
}

TEST(RecoverySentinelScan, ItsProgressOverAFileOfMegabytesIsItsStartAndItsEndInALog) {
    // About 6,300 windows: once a line each, now the start and the end at 100 percent.
    constexpr std::size_t kSize = 3u << 20;
    ScanFile file(kSize);
    file.Put(4, kSize - 100);
    DrawingFileFiler filer;
    filer.Attach(file.Stream());
    DrawingLoadState state;
    DrawingLoadStateInit(&state, &filer);
    // Made just before the scan, so the log holds the scan's own output and nothing from the
    // setup.
    ConsoleCapture log;
    EXPECT_EQ(1, DrawingScanSentinels(&state, 0));
    std::vector<std::string> lines;
    // Splits at line ends and drops text after the last one, so an unfinished line would not be
    // counted.
    for (std::size_t start = 0, end; (end = log.Text().find('\n', start)) != std::string::npos;
         start = end + 1)
        lines.push_back(log.Text().substr(start, end - start));
    ASSERT_EQ(3u, lines.size()) << log.Text();
    EXPECT_EQ("Scanning the file: 0%", lines[0]);
    EXPECT_EQ("Scanning the file: 100%", lines[1]);
    // The split removed the line end, which the expected text includes.
    EXPECT_EQ(kRecoveryScanEndText, lines[2] + "\n");
}

}  // namespace recovery_test
}  // namespace drafter
