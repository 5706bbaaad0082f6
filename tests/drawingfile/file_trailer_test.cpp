// Tests of the drawing file's trailer: frame, header copy and the fourteen handles.
#include "drawingfile/file_trailer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "database/core/handle_node.h"
#include "database/core/handle_table.h"
#include "database/tables/header_vars.h"
#include "foundation/crc16.h"
#include "foundation/status.h"
#include "foundation/stream.h"

namespace drafter {
namespace file_trailer_test {

using Bytes = std::vector<std::uint8_t>;

class FileTrailerTest : public testing::Test {
protected:
    void SetUp() override {
        stream_ = StreamOpen(nullptr, "t");
        ASSERT_NE(stream_, nullptr);
        filer_.Attach(stream_);
        HandleTableInit(&table_, reinterpret_cast<ApiDatabase*>(std::uintptr_t{0x4000}));
        header_.formatVersion = kFileFormatVersionCurrent;
        header_.callbackOffset = 0x5555;
        header_.wordField = 0x1234;
        header_.byteField = 9;
        // The sizes start at 70000, beyond 16 bits, so an entry that kept only a word of its size
        // would be noticed.
        for (int i = 0; i < kFileSectionFixedCount; ++i) {
            header_.fixed[i].offset = 1000u * (i + 1);
            header_.fixed[i].size = 70000u + i;
        }
        vars_.handleSeed = Handle64FromU64(0x12345678ABull);
        // Tables of kinds 1, 2 and 11 with handles of one, two and five bytes.
        const std::pair<int, std::uint64_t> tables[] = {{1, 0x1}, {2, 0x2FF}, {11, 0x10000000FFull}};
        // The ids stored in the header variables are made from nodes of table_, so the table has
        // to stay alive until the trailer has been written. TearDown destroys it last.
        for (const auto& [kind, handle] : tables) {
            HandleNode* node = nullptr;
            ASSERT_EQ(HandleTableFindOrCreate(&table_, Handle64FromU64(handle), &node), kStatusOk);
            vars_.tableIds[HeaderTableSlot(kind)] = ObjectIdFromNode(node);
        }
    }
    void TearDown() override {
        filer_.Attach(nullptr);
        StreamClose(stream_);
        HandleTableDestroy(&table_);
    }
    // Reads from the start and leaves the position at the end of the stream, so a later write
    // would append.
    Bytes All() {
        StreamSeek(stream_, 0, 2);
        Bytes bytes(static_cast<std::size_t>(StreamTell(stream_)));
        StreamSeek(stream_, 0, 0);
        if (!bytes.empty()) {
            EXPECT_EQ(StreamRead(bytes.data(), 1, bytes.size(), stream_), bytes.size());
        }
        return bytes;
    }
    // Writes 100 filler bytes and the trailer; answers the whole file.
    Bytes WriteFile() {
        // The filler puts the trailer at byte 100, so a stored position that was relative or
        // simply zero would be noticed.
        const Bytes filler(100, 0xAB);
        EXPECT_EQ(filer_.WriteBytes(filler.data(), filler.size()), kStatusOk);
        EXPECT_EQ(FileTrailerWrite(&filer_, &header_, &vars_), kStatusOk);
        EXPECT_EQ(filer_.StatusRecord()->crcOn, 0);
        return All();
    }

    PagedFile* stream_ = nullptr;
    DrawingFileFiler filer_;
    HandleTable table_{};
    FileHeader header_;
    HeaderVars vars_{nullptr};
};

TEST_F(FileTrailerTest, RoundTripWithPositionHeaderCopyAndHandles) {
    const Bytes file = WriteFile();
    ASSERT_GT(file.size(), 100 + kTrailerFrameOverhead);
    const std::uint8_t* frame = file.data() + 100;
    // The trailer is the last thing in the file, so what follows the filler is the whole frame.
    const std::size_t count = file.size() - 100;
    EXPECT_EQ(std::memcmp(frame, kDrawingSentinels[kDrawingSentinelTrailer], 16), 0);
    // The length field is the sentinel distance minus 16.
    const std::uint32_t length = frame[16] | (frame[17] << 8) | (frame[18] << 16) | (std::uint32_t{frame[19]} << 24);
    // This length includes its own 4 bytes as well as the body and the CRC. Only the two 16-byte
    // sentinels are left out.
    EXPECT_EQ(length, (count - 16) - 16);

    std::uint32_t position = 0;
    FileHeader back;
    TrailerHandles handles{};
    ASSERT_EQ(FileTrailerRead(frame, count, &position, &back, &handles), kStatusOk);
    // The trailer records where it was written, which the next test uses to find out how far a
    // file has been moved.
    EXPECT_EQ(position, 100u);
    EXPECT_EQ(back.callbackOffset, 0u) << "the copy carries no callback-part offset";
    EXPECT_EQ(back.wordField, 0x1234);
    EXPECT_EQ(back.byteField, 9);
    EXPECT_EQ(back.fixed[2].offset, 3000u);
    EXPECT_EQ(back.fixed[2].size, 70002u);
    // Index 0 holds the handle seed. Tables of kinds 1 and 2 come at 1 and 2 but kind 11 at 10, so
    // kind and index are not interchangeable. Slots without a table read back as 0.
    EXPECT_EQ(Handle64ToU64(handles.handles[0]), 0x12345678ABull);
    EXPECT_EQ(Handle64ToU64(handles.handles[1]), 0x1u);
    EXPECT_EQ(Handle64ToU64(handles.handles[2]), 0x2FFu);
    EXPECT_EQ(Handle64ToU64(handles.handles[10]), 0x10000000FFull);
    for (int i : {3, 4, 5, 6, 7, 8, 9, 11, 12, 13}) EXPECT_EQ(Handle64ToU64(handles.handles[i]), 0u) << i;
}

TEST_F(FileTrailerTest, ShiftedFileGivesTheBaseOffset) {
    Bytes file = WriteFile();
    // Imitates a file with 37 foreign bytes in front: the trailer now lies at 137 but still
    // records 100, and the difference is the base offset to add to stored positions.
    file.insert(file.begin(), 37, 0x00);
    const std::uint8_t* sentinel = kDrawingSentinels[kDrawingSentinelTrailer];
    const auto found = std::search(file.begin(), file.end(), sentinel, sentinel + 16);
    // The search result must be checked before it is used, since the subtraction below would
    // otherwise give an index at the end of the file.
    ASSERT_NE(found, file.end());
    const std::size_t at = static_cast<std::size_t>(found - file.begin());
    std::uint32_t position = 0;
    FileHeader back;
    TrailerHandles handles{};
    ASSERT_EQ(FileTrailerRead(file.data() + at, file.size() - at, &position, &back, &handles), kStatusOk);
    EXPECT_EQ(at - position, 37u);
}

TEST_F(FileTrailerTest, DamagedFramesAreRefused) {
    const Bytes good = WriteFile();
    const std::size_t n = good.size() - 100;
    // The closing sentinel fills the last 16 bytes and the CRC the two before it, so n - 17 is the
    // CRC's high byte. Flipping 0x10 in byte 17 adds 4,096 to the length, more than the frame has.
    const struct {
        const char* what;
        std::size_t at;  // within the frame
        std::uint8_t flip;
        int status;
    } cases[] = {
        {"opening sentinel", 3, 0x01, kStatusSentinelMismatch},
        {"closing sentinel", n - 1, 0x01, kStatusSentinelMismatch},
        {"length too long", 17, 0x10, kStatusSizeMismatch},
        {"body byte", 25, 0x04, kStatusCrcMismatch},
        {"stored CRC", n - 17, 0x80, kStatusCrcMismatch},
    };
    for (const auto& c : cases) {
        Bytes frame(good.begin() + 100, good.end());
        // Flipping a bit is certain to change the byte, whatever its value was.
        frame[c.at] ^= c.flip;
        EXPECT_EQ(FileTrailerFrameCheck(frame.data(), frame.size()), c.status) << c.what;
    }
    // Twenty bytes cannot hold both sentinels. That is reported as a sentinel mismatch and not as
    // a wrong size.
    EXPECT_EQ(FileTrailerFrameCheck(good.data() + 100, 20), kStatusSentinelMismatch);
}

TEST_F(FileTrailerTest, WriteFailureIsReturned) {
    StreamClose(stream_);
    stream_ = StreamOpen(nullptr, "t");
    filer_.Attach(stream_);
    // The error is set before the trailer starts, so the writer has to pass on an earlier failure,
    // and must still leave the CRC switched off.
    filer_.SetStatus(kStatusIoError);
    EXPECT_EQ(FileTrailerWrite(&filer_, &header_, &vars_), kStatusIoError);
    EXPECT_EQ(filer_.StatusRecord()->crcOn, 0);
}

}  // namespace file_trailer_test
}  // namespace drafter
