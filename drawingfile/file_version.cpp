/*
 * Tells from a stream's first 22 bytes which generation of drawing format it holds, and reads
 * framed sections through a filer. Detection takes two steps: the head yields a layout flag and a
 * table index, then the header that layout calls for is read again from offset 0, so a matching
 * text alone does not make a file current. The two yes/no checks put the stream position back,
 * while the version read leaves it moved and may set the stream's format version. Section reading
 * shares the CRC register and its switch in the filer's status record.
 */
#include "drawingfile/file_version.h"

#include <cstring>
#include <utility>

#include "database/filing/stream_filer.h"
#include "drawingfile/file_layout.h"
#include "foundation/status.h"

namespace drafter {

namespace file_version_detail {

// Oldest first; the index is the format index and the code. Written in every drawing file: never change.
constexpr const char* kVersionTexts[kFileVersionCount] = {
    "DRAFTER-0000", "DRAFTER-0001", "DRAFTER-0002", "DRAFTER-0003", "DRAFTER-0004", "DRAFTER-0005",
    "DRAFTER-0006", "DRAFTER-0007", "DRAFTER-0008", "DRAFTER-0009", "DRAFTER-0010", "DRAFTER-0011",
    "DRAFTER-0012", "DRAFTER-0013", "DRAFTER-0014", "DRAFTER-0015", "DRAFTER-0016", "DRAFTER-0017",
    "DRAFTER-0018", kFileVersionCurrentText, "DRAFTER-0020"};

OlderHeaderReadHook g_olderHeaderRead = nullptr;

// Older-format indexes below this one are known well enough to be taken without their header checked.
constexpr int kOlderKnownBelow = 14;

// Restores a stream's position when it goes.
class PositionKeeper {
public:
    // A negative position means the tell failed; the destructor then leaves the stream where it
    // is.
    explicit PositionKeeper(PagedFile* stream) : stream_(stream), position_(StreamTell(stream)) {}
    ~PositionKeeper() {
        if (position_ >= 0) StreamSeek(stream_, position_, 0);
    }

private:
    PagedFile* stream_;
    long position_;
};

long StreamSize(PagedFile* stream) {
    // The keeper's destructor runs after the return value is computed, so the end offset is taken
    // before the position goes back.
    PositionKeeper keep(stream);
    if (StreamSeek(stream, 0, 2) != 0) return -1;
    return StreamTell(stream);
}

// The layout and the index of the first 22 bytes: index -1 when the text is not in the table.
struct Head {
    bool currentLayout = false;
    int index = -1;
    // One byte longer than the stored text, which has no terminator in the file.
    char text[kFileVersionTextSize + 1] = {};
};

bool HeadRead(PagedFile* stream, Head* head) {
    std::uint8_t bytes[kFileVersionHeadSize];
    if (StreamSeek(stream, 0, 0) != 0) return false;
    // A file shorter than 22 bytes fails here, before its text is looked at.
    if (StreamRead(bytes, 1, sizeof bytes, stream) != sizeof bytes) return false;
    std::memcpy(head->text, bytes, kFileVersionTextSize);
    head->text[kFileVersionTextSize] = '\0';
    head->index = FileVersionIndexOf(head->text);
    const std::uint8_t layout = bytes[12];
    // Bytes 0 and 5 count as the current layout, 0 and 0 do not. An older file of index 1 also has
    // 1 in byte 12, which is why the text check below must come after this line.
    head->currentLayout = layout == 1 || (layout == 0 && bytes[13] != 0);
    // An older-format file keeps its format index in byte 12: its text decides.
    if (head->index >= 0 && head->index <= kFileVersionOlderLast) head->currentLayout = false;
    return true;
}

// The whole current-layout header from offset 0 with a fresh CRC → 0 or its status.
int CurrentHeaderRead(PagedFile* stream) {
    // HeadRead has already consumed 22 bytes, and the header read has to start at its first byte.
    if (StreamSeek(stream, 0, 0) != 0) return kFileVersionUnreadable;
    StreamFiler filer;
    filer.Attach(stream);
    FileHeader header;
    return DrawingFileHeaderRead(&header, &filer);
}

}  // namespace file_version_detail

using namespace file_version_detail;

const char* FileVersionTableText(int index) {
    return index >= 0 && index < kFileVersionCount ? kVersionTexts[index] : nullptr;
}

std::int32_t FileVersionTableCode(int index) {
    return index >= 0 && index < kFileVersionCount ? index : -1;
}

int FileVersionIndexOf(const char* text) {
    if (!text) return -1;
    // Newest to oldest.
    for (int i = kFileVersionCount - 1; i >= 0; --i) {
        // Compares a fixed number of characters, so a longer text matches by its beginning.
        if (std::strncmp(kVersionTexts[i], text, kFileVersionTextSize) == 0) return i;
    }
    return -1;
}

OlderHeaderReadHook OlderHeaderReadHookSet(OlderHeaderReadHook hook) {
    return std::exchange(g_olderHeaderRead, hook);
}

int DrawingFileVersionRead(PagedFile* stream) {
    if (!stream) return kFileVersionUnreadable;
    Head head;
    if (!HeadRead(stream, &head)) return kFileVersionUnreadable;
    // Comes before the index test: a current-layout file with an unknown text whose header fails
    // is unreadable, not an unknown drawing.
    if (head.currentLayout && CurrentHeaderRead(stream) != 0) return kFileVersionUnreadable;
    if (head.index < 0) {
        return std::strncmp(head.text, kFileVersionPrefix, 2) == 0 ? kFileVersionUnknownDrawing
                                                                    : kFileVersionNotDrawing;
    }
    if (head.index > kFileVersionOlderLast) return FileVersionTableCode(head.index);
    // The older format: its header read in its own layout. Its files carry no code page of their own, so
    // the stream keeps the system's.
    stream->formatVersion = static_cast<std::uint8_t>(head.index);
    if (g_olderHeaderRead) {
        // The hook gets the stream at offset 0, not behind the head.
        StreamSeek(stream, 0, 0);
        const int status = g_olderHeaderRead(stream);
        if (status != 0) return status;
    }
    return FileVersionTableCode(head.index);
}

int DrawingFileIsCurrent(PagedFile* stream) {
    if (!stream) return 0;
    PositionKeeper keep(stream);
    const long size = StreamSize(stream);
    // A failed size of -1 also ends here. The cast keeps the comparison signed; as an unsigned
    // value -1 would pass as a huge size.
    if (size <= static_cast<long>(kFileHeaderEmptySize)) return 0;
    Head head;
    if (!HeadRead(stream, &head) || head.index <= kFileVersionOlderLast || !head.currentLayout) return 0;
    return CurrentHeaderRead(stream) == 0 ? 1 : 0;
}

int DrawingFileKindCheck(PagedFile* stream) {
    if (!stream) return 1;
    if (DrawingFileIsCurrent(stream)) return 0;
    // The current-format check has restored the position by now, so this keeper records the
    // caller's own.
    PositionKeeper keep(stream);
    Head head;
    if (!HeadRead(stream, &head) || head.index < 0 || head.index > kFileVersionOlderLast) return 1;
    // Index 13 is accepted here; 14 to 18 go through the version read, which also sets the
    // stream's format version.
    if (head.index < kOlderKnownBelow) return 0;
    return DrawingFileVersionRead(stream) == FileVersionTableCode(head.index) ? 0 : 1;
}

std::size_t StreamReadCrc(void* buffer, std::size_t size, std::size_t count, PagedFile* stream,
                          Crc16Register* crc) {
    const std::size_t items = StreamRead(buffer, size, count, stream);
    // Only whole items count: 3 items read of 4 asked, 8 bytes each, add 24 bytes to the CRC.
    if (crc) Crc16Update(crc, buffer, items * size);
    return items;
}

int FilerCrcSwitch(FilerBase* filer, int on) {
    FilerStatusRecord* record = filer ? filer->StatusRecord() : nullptr;
    if (!record) return kStatusOutOfMemory;
    if (on) Crc16Reset(&record->crc);
    // Switching off keeps the register's value; only switching on seeds it again.
    record->crcOn = on ? 1 : 0;
    return kStatusOk;
}

int SectionRead(SectionReader* reader, FilerBase* filer, const std::uint8_t sentinel[kSectionSentinelSize],
                int withCrc, int notify) {
    if (!reader || !filer || !sentinel) return kStatusNullArgument;
    std::uint8_t bytes[kSectionSentinelSize];
    if (filer->ReadBytes(bytes, sizeof bytes) != kStatusOk) return filer->Status();
    if (std::memcmp(bytes, sentinel, sizeof bytes) != 0) return kStatusSentinelMismatch;
    const bool check = withCrc && (StartupOptionWord() & kStartupOptionCheckCrc) != 0;
    // Switched after the sentinel was read, so the CRC starts with the size field.
    FilerCrcSwitch(filer, check ? 1 : 0);
    // Covers each early return below, so a failed section does not leave the CRC running for the
    // next read.
    struct CrcOff {
        FilerBase* filer;
        ~CrcOff() { FilerCrcSwitch(filer, 0); }
    } crcOff{filer};
    std::int32_t size = 0;
    if (filer->ReadInt32(&size) != kStatusOk) return filer->Status();
    // The size is only passed on, not compared with what the body consumes: ReadBody must stop
    // exactly at the stored CRC, or at the end sentinel without one, or the reads below are
    // misaligned.
    int status = reader->ReadBody(filer, static_cast<std::uint32_t>(size));
    if (status == kStatusOk) status = filer->Status();
    if (status != kStatusOk) return status;
    // Runs before the stored CRC is compared, so a mismatch can still follow a successful
    // completion; End runs only once the closing sentinel has matched.
    if (notify && (status = reader->Complete()) != kStatusOk) return status;
    if (withCrc) {
        FilerStatusRecord* record = filer->StatusRecord();
        const std::uint16_t computed = record ? Crc16Value(record->crc) : 0;
        // The value is taken and the CRC switched off first, so the stored CRC's own bytes do not
        // enter it.
        FilerCrcSwitch(filer, 0);
        std::uint16_t stored = 0;
        // Read even when checking is off, because the two bytes still stand before the end
        // sentinel.
        if (filer->ReadUInt16(&stored) != kStatusOk) return filer->Status();
        if (check && stored != computed) return kStatusCrcMismatch;
    }
    if (filer->ReadBytes(bytes, sizeof bytes) != kStatusOk) return filer->Status();
    for (std::size_t i = 0; i < kSectionSentinelSize; ++i) {
        // The complement is computed as an int, so it is cut back to a byte: 0x0F gives
        // 0xFFFFFFF0, then 0xF0.
        if (bytes[i] != static_cast<std::uint8_t>(~sentinel[i])) return kStatusSentinelMismatch;
    }
    reader->End();
    return kStatusOk;
}

}  // namespace drafter
