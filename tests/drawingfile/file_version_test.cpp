// Version detection, the file header's reading rules and framed sections read back.
#include "drawingfile/file_version.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "database/filing/stream_filer.h"
#include "drawingfile/file_layout.h"
#include "foundation/status.h"

namespace drafter {
namespace file_version_test {

using Bytes = std::vector<std::uint8_t>;

// A header written by the landed writer, with extra entries, padded with pad bytes after it.
Bytes WrittenHeader(int extra, std::size_t pad) {
    PagedFile* stream = StreamOpen(nullptr, "t");
    StreamFiler filer;
    filer.Attach(stream);
    FileHeader header;
    header.value = kFileVersionCurrent;
    // The count is set before writing because it decides how many entries the header gets: 70
    // bytes without extras, 88 with two.
    EXPECT_EQ(kStatusOk, header.SetExtraCount(extra));
    EXPECT_EQ(kStatusOk, FileHeaderWrite(&header, &filer));
    const std::uint8_t zero = 0;
    for (std::size_t i = 0; i < pad; ++i) filer.WriteBytes(&zero, 1);
    // The position after the last write is the file's length, as the stream was new and nothing
    // moved it back.
    const long end = StreamTell(stream);
    Bytes bytes(static_cast<std::size_t>(end));
    StreamSeek(stream, 0, 0);
    StreamRead(bytes.data(), 1, bytes.size(), stream);
    filer.Attach(nullptr);
    StreamClose(stream);
    return bytes;
}

PagedFile* StreamOf(const Bytes& bytes) {
    PagedFile* stream = StreamOpen(nullptr, "t");
    // For no bytes the stream simply stays empty. The caller owns the stream and has to close it.
    if (!bytes.empty()) StreamWrite(bytes.data(), 1, bytes.size(), stream);
    StreamSeek(stream, 0, 0);
    return stream;
}

// Reads the header of the bytes with CRC checking as asked → the reader's status.
int HeaderStatus(const Bytes& bytes, bool checkCrc) {
    // The option word is global. Its old value is kept and put back before returning, so one case
    // cannot switch checking on for the next.
    const std::uint32_t previous = StartupOptionWordSet(checkCrc ? kStartupOptionCheckCrc : 0);
    PagedFile* stream = StreamOf(bytes);
    StreamFiler filer;
    filer.Attach(stream);
    FileHeader header;
    const int status = DrawingFileHeaderRead(&header, &filer);
    filer.Attach(nullptr);
    StreamClose(stream);
    StartupOptionWordSet(previous);
    return status;
}

void PutInt32(Bytes* bytes, std::size_t at, std::int32_t value) {
    // Low byte first, as the file stores it: 1004 (0x3EC) becomes EC 03 00 00. The four bytes must
    // already exist in the vector.
    for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// An older-format head: its text, the format index in byte 12, zero bytes to 22, then filler.
Bytes OlderHead(int index, std::size_t size) {
    Bytes bytes(size, 0);
    const char* text = FileVersionTableText(index);
    std::memcpy(bytes.data(), text, std::strlen(text));
    // The size must be at least 13, as neither the text copy nor this line enlarges the vector.
    bytes[12] = static_cast<std::uint8_t>(index);
    return bytes;
}

TEST(FileVersionTest, HeaderTable) {
    const Bytes sound = WrittenHeader(0, 200);
    ASSERT_EQ(kFileHeaderEmptySize, WrittenHeader(0, 0).size());
    ASSERT_EQ(kFileHeaderEmptySize + 2 * 9, WrittenHeader(2, 0).size());

    struct Case {
        const char* name;
        Bytes bytes;
        bool checkCrc;
        // Expected status of the header reader, where -1 means that it is not called, as for the
        // older formats.
        int header;   // DrawingFileHeaderRead
        int version;  // DrawingFileVersionRead
        int current;  // DrawingFileIsCurrent
    };
    std::vector<Case> cases;
    cases.push_back({"sound, CRC off", sound, false, 0, kFileVersionCurrent, 1});
    cases.push_back({"sound, CRC on", sound, true, 0, kFileVersionCurrent, 1});
    Bytes wrongCrc = sound;
    // Counting back 16 bytes of sentinel and 2 of CRC from 70 gives byte 52.
    wrongCrc[kFileHeaderEmptySize - 18] ^= 0x5A;  // the stored CRC's low byte
    cases.push_back({"wrong CRC, checking off", wrongCrc, false, 0, kFileVersionCurrent, 1});
    cases.push_back({"wrong CRC, checking on", wrongCrc, true, kStatusCrcMismatch, kFileVersionUnreadable, 0});
    Bytes badSentinel = sound;
    badSentinel[kFileHeaderEmptySize - 1] ^= 0xFF;
    cases.push_back({"sentinel", badSentinel, false, kStatusSentinelMismatch, kFileVersionUnreadable, 0});
    Bytes beyond = sound;
    // The count includes the three fixed entries, so 1004 means 1001 extra ones. They would need
    // 9,009 bytes, far more than the file has.
    PutInt32(&beyond, 21, 4 + 1000);  // 1001 extra entries in a file of 270 bytes
    cases.push_back({"count beyond the file", beyond, false, kStatusSizeMismatch, kFileVersionUnreadable, 0});
    Bytes huge = sound;
    PutInt32(&huge, 21, 0x7FFFFFFF);  // refused before anything is allocated
    cases.push_back({"huge count", huge, false, kStatusSizeMismatch, kFileVersionUnreadable, 0});
    cases.push_back({"22 bytes short", Bytes(sound.begin(), sound.begin() + 21), false, kStatusIoError,
                     kFileVersionUnreadable, 0});
    Bytes unknownDrawing = sound;
    // Exactly 12 characters are copied, without the terminator, so the byte that follows the text
    // keeps its value.
    std::memcpy(unknownDrawing.data(), "DRAFTER-0099", 12);
    cases.push_back({"unknown drawing text", unknownDrawing, false, kStatusBadFileVersion, kFileVersionUnreadable,
                     0});
    Bytes olderLayoutUnknown = unknownDrawing;
    // Byte 12 is 1 in a current header. With zeros here the head is taken for an older layout, and
    // the same unknown text then gives "unknown drawing" instead of "unreadable".
    olderLayoutUnknown[12] = 0;
    olderLayoutUnknown[13] = 0;
    cases.push_back({"unknown text, older layout", olderLayoutUnknown, false, kStatusBadFileVersion,
                     kFileVersionUnknownDrawing, 0});
    Bytes notDrawing(200, 'x');
    cases.push_back({"not a drawing", notDrawing, false, kStatusBadFileVersion, kFileVersionNotDrawing, 0});
    cases.push_back({"older format 18", OlderHead(18, 4000), false, -1, 18, 0});
    cases.push_back({"older format 0", OlderHead(0, 4000), false, -1, 0, 0});
    Bytes next = sound;
    // The text lies inside the range of the CRC. Replacing it makes the stored CRC wrong, which is
    // why this header passes only while checking is off.
    std::memcpy(next.data(), FileVersionTableText(20), 12);
    cases.push_back({"the next format, its CRC wrong", next, true, kStatusCrcMismatch, kFileVersionUnreadable, 0});
    next = sound;
    std::memcpy(next.data(), FileVersionTableText(20), 12);
    cases.push_back({"the next format, CRC off", next, false, 0, 20, 1});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.header != -1) {
            EXPECT_EQ(c.header, HeaderStatus(c.bytes, c.checkCrc));
        }
        const std::uint32_t previous = StartupOptionWordSet(c.checkCrc ? kStartupOptionCheckCrc : 0);
        PagedFile* stream = StreamOf(c.bytes);
        // An odd starting position shows that the check finds the start of the file by itself and
        // comes back afterwards.
        StreamSeek(stream, 7, 0);
        EXPECT_EQ(c.current, DrawingFileIsCurrent(stream));
        EXPECT_EQ(7, StreamTell(stream));  // the position is restored
        EXPECT_EQ(c.version, DrawingFileVersionRead(stream));
        StreamClose(stream);
        StartupOptionWordSet(previous);
    }
}

TEST(FileVersionTest, OlderFormatSetsTheStreamsFormatIndexAndRunsItsHeaderRead) {
    // Static, because the hook is a lambda without captures and can reach only variables that need
    // none.
    static int calls = 0;
    static int answer = 0;
    const OlderHeaderReadHook previous = OlderHeaderReadHookSet([](PagedFile*) {
        ++calls;
        return answer;
    });
    PagedFile* stream = StreamOf(OlderHead(11, 300));
    EXPECT_EQ(11, DrawingFileVersionRead(stream));
    EXPECT_EQ(11, stream->formatVersion);
    EXPECT_EQ(1, calls);
    // From now on the older header reader fails, so its 61 replaces the format index as the
    // answer.
    answer = 61;
    EXPECT_EQ(61, DrawingFileVersionRead(stream));  // the older reader's error is the answer
    EXPECT_EQ(0, DrawingFileKindCheck(stream));     // below 14: known without its header
    StreamClose(stream);
    // From format 14 on the kind check also reads the header. The same failing hook that did not
    // matter for format 11 therefore gives 1 here, and 0 once it succeeds.
    stream = StreamOf(OlderHead(16, 300));
    EXPECT_EQ(1, DrawingFileKindCheck(stream));  // its header fails
    answer = 0;
    EXPECT_EQ(0, DrawingFileKindCheck(stream));
    StreamClose(stream);
    stream = StreamOf(WrittenHeader(0, 100));
    EXPECT_EQ(0, DrawingFileKindCheck(stream));
    StreamClose(stream);
    stream = StreamOf(Bytes(100, 'x'));
    EXPECT_EQ(1, DrawingFileKindCheck(stream));
    StreamClose(stream);
    OlderHeaderReadHookSet(previous);
}

// A section body of plain bytes.
class BytesSection : public SectionReader {
public:
    Bytes body;
    int completeStatus = 0;
    int completed = 0, ended = 0;
    int ReadBody(FilerBase* filer, std::uint32_t size) override {
        body.assign(size, 0);
        // With no bytes to read, the filer's present status is the answer, so an earlier error is
        // not lost.
        return size ? filer->ReadBytes(body.data(), size) : filer->Status();
    }
    int Complete() override {
        ++completed;
        return completeStatus;
    }
    // Counted to show that the end step runs only when the whole section was accepted.
    void End() override { ++ended; }
};

// A framed section as the writer frames it: sentinel, size, body, CRC, complemented sentinel.
Bytes Framed(const Bytes& body, bool withCrc) {
    Bytes out(kHeaderSectionSentinel, kHeaderSectionSentinel + kSectionSentinelSize);
    Bytes sized(4);
    // The size field counts the body alone: 7 for a body of seven bytes, without the CRC or the
    // sentinels.
    PutInt32(&sized, 0, static_cast<std::int32_t>(body.size()));
    sized.insert(sized.end(), body.begin(), body.end());
    out.insert(out.end(), sized.begin(), sized.end());
    if (withCrc) {
        Crc16Register crc;
        Crc16Reset(&crc);
        // The CRC covers the size field and the body but not the sentinel in front, and its low
        // byte is stored first.
        Crc16Update(&crc, sized.data(), sized.size());
        const std::uint16_t value = Crc16Value(crc);
        out.push_back(static_cast<std::uint8_t>(value));
        out.push_back(static_cast<std::uint8_t>(value >> 8));
    }
    for (std::size_t i = 0; i < kSectionSentinelSize; ++i)
        out.push_back(static_cast<std::uint8_t>(~kHeaderSectionSentinel[i]));
    return out;
}

TEST(FileVersionTest, SectionTable) {
    const Bytes body = {1, 2, 3, 4, 5, 6, 7};
    struct Case {
        const char* name;
        Bytes bytes;
        bool withCrc, checkCrc;
        int want;
        // How often End must have run: once after success, not at all after a failure.
        int ended;
    };
    std::vector<Case> cases;
    cases.push_back({"sound with CRC, checking", Framed(body, true), true, true, 0, 1});
    cases.push_back({"sound without CRC", Framed(body, false), false, true, 0, 1});
    Bytes wrongCrc = Framed(body, true);
    // The CRC's low byte, found by stepping over the sentinel, the size field and the body.
    wrongCrc[kSectionSentinelSize + 4 + body.size()] ^= 1;
    cases.push_back({"wrong CRC, checking", wrongCrc, true, true, kStatusCrcMismatch, 0});
    cases.push_back({"wrong CRC, not checking", wrongCrc, true, false, 0, 1});
    Bytes repeated = Framed(body, false);
    // The closing sentinel has to be the complement of the opening one, so a second copy of the
    // opening one is refused.
    std::memcpy(repeated.data() + repeated.size() - kSectionSentinelSize, kHeaderSectionSentinel,
                kSectionSentinelSize);
    cases.push_back({"start sentinel repeated at the end", repeated, false, true, kStatusSentinelMismatch, 0});
    Bytes wrongStart = Framed(body, false);
    wrongStart[3] ^= 1;
    cases.push_back({"wrong start sentinel", wrongStart, false, true, kStatusSentinelMismatch, 0});
    Bytes cut = Framed(body, true);
    // Takes 5 bytes off the closing sentinel. Body and CRC are still whole, so the failure comes
    // from running out of bytes and not from the CRC.
    cut.resize(cut.size() - 5);
    cases.push_back({"cut short", cut, true, true, kStatusIoError, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint32_t previous = StartupOptionWordSet(c.checkCrc ? kStartupOptionCheckCrc : 0);
        PagedFile* stream = StreamOf(c.bytes);
        StreamFiler filer;
        filer.Attach(stream);
        BytesSection section;
        EXPECT_EQ(c.want, SectionRead(&section, &filer, kHeaderSectionSentinel, c.withCrc, 1));
        EXPECT_EQ(c.ended, section.ended);
        EXPECT_EQ(0, filer.StatusRecord()->crcOn);  // off on every way out
        if (c.want == 0) {
            EXPECT_EQ(body, section.body);
        }
        filer.Attach(nullptr);
        StreamClose(stream);
        StartupOptionWordSet(previous);
    }
    // The completion step's failure is the answer, before the CRC and the end.
    PagedFile* stream = StreamOf(Framed(body, true));
    StreamFiler filer;
    filer.Attach(stream);
    BytesSection failing;
    failing.completeStatus = 77;
    // The frame is sound, so 77 can come only from the completion step, and End must not run after
    // it.
    EXPECT_EQ(77, SectionRead(&failing, &filer, kHeaderSectionSentinel, 1, 1));
    EXPECT_EQ(0, failing.ended);
    filer.Attach(nullptr);
    StreamClose(stream);
}

TEST(FileVersionTest, StreamReadCrcCoversTheItemsRead) {
    const Bytes bytes = {9, 8, 7, 6, 5};
    PagedFile* stream = StreamOf(bytes);
    Crc16Register crc, expected;
    Crc16Reset(&crc);
    Crc16Reset(&expected);
    std::uint8_t buffer[8] = {};
    // Four items of 2 bytes are asked for but the stream has 5 bytes. Two whole items count, and
    // the odd fifth byte must stay out of the CRC.
    EXPECT_EQ(2u, StreamReadCrc(buffer, 2, 4, stream, &crc));  // two whole items of 2 bytes
    Crc16Update(&expected, bytes.data(), 4);
    EXPECT_EQ(Crc16Value(expected), Crc16Value(crc));
    StreamClose(stream);
}

}  // namespace file_version_test
}  // namespace drafter
