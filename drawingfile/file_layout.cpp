/*
 * Turns a FileHeader into the bytes at the front of a drawing file and back, and moves the extra
 * sections between file and memory. The field writer and reader are shared with the trailer's
 * copy; the whole-header functions add the CRC and the sentinel around them. Both must keep the
 * same field order, because the fields carry no tags. The CRC state lives in the filer's status
 * record and is switched on for the fields only. A header is read before its extra sections, since
 * its entries give ExtraSectionLoad their offsets and sizes; the buffers then stay in the header
 * for ExtraSectionWrite.
 */
#include "drawingfile/file_layout.h"

#include <cstring>
#include <new>

#include "database/filing/bit_stream.h"
#include "drawingfile/drawing_save.h"
#include "drawingfile/file_version.h"
#include "foundation/memory.h"
#include "foundation/status.h"

namespace drafter {

namespace file_layout_detail {

std::uint32_t g_startupOptions = 0;

// The entry is assigned only after the last read has succeeded, so a failure there leaves it as it
// was. Offset and size travel as signed 32-bit values and are cast back, so an offset of
// 0x80000000 passes through a negative number and comes out unchanged.
int ReadEntry(FilerBase* filer, FileSectionEntry* entry) {
    std::uint8_t number = 0;
    std::int32_t offset = 0;
    std::int32_t size = 0;
    filer->ReadByte(&number);
    filer->ReadInt32(&offset);
    const int status = filer->ReadInt32(&size);
    if (status != kStatusOk) return status;
    entry->number = number;
    entry->offset = static_cast<std::uint32_t>(offset);
    entry->size = static_cast<std::uint32_t>(size);
    return kStatusOk;
}

void WriteEntry(FilerBase* filer, const FileSectionEntry& entry) {
    filer->WriteByte(static_cast<std::uint8_t>(entry.number));
    filer->WriteInt32(static_cast<std::int32_t>(entry.offset));
    filer->WriteInt32(static_cast<std::int32_t>(entry.size));
}

// Bytes from the position to the end of a drawing-file filer's stream; -1 when unknown.
std::int64_t BytesLeft(FilerBase* filer) {
    // Without a StreamFiler and its stream there is no end to measure; the -1 makes
    // FileHeaderFieldsRead skip its plausibility check of the entry count.
    auto* file = KindCast<StreamFiler>(filer);
    if (!file || !file->Stream()) return -1;
    const std::int64_t here = file->Tell();
    if (here < 0 || file->Seek(0, kSeekFromEnd) != kStatusOk) return -1;
    const std::int64_t end = file->Tell();
    // Measuring moved the stream to its end, so the old position must be back before the caller
    // reads the entries.
    if (file->Seek(here, kSeekFromStart) != kStatusOk) return -1;
    return end - here;
}

// Adapts ExtraSectionLoad to the hook's signature, which has no result to carry the load's status.
void ExtraSectionHook(FileSectionTable* table, int index, FilerBase* filer) {
    ExtraSectionLoad(table, index, filer);
}

// The stream was built by placement new in memory from MemAllocObject, so it needs the explicit
// destructor call and MemFreeObject instead of delete. The slot is cleared first, so the header
// keeps no pointer to a destroyed stream.
void FreeExtraStream(FileHeader* header, int i) {
    BitStream* stream = header->extraStreams[i];
    header->extraStreams[i] = nullptr;
    if (!stream) return;
    stream->~BitStream();
    MemFreeObject(stream);
}

}  // namespace file_layout_detail

const char* FileVersionText(std::int32_t code) {
    return FileVersionTableText(code);
}

std::int32_t FileVersionCode(const char* text) {
    const int index = FileVersionIndexOf(text);
    return index < 0 ? -1 : FileVersionTableCode(index);
}

std::uint32_t StartupOptionWord() {
    return file_layout_detail::g_startupOptions;
}

std::uint32_t StartupOptionWordSet(std::uint32_t word) {
    const std::uint32_t previous = file_layout_detail::g_startupOptions;
    file_layout_detail::g_startupOptions = word;
    return previous;
}

std::size_t FileHeaderSize(const FileHeader* header) {
    return header->HeaderSize();
}

int FileHeaderFieldsWrite(const FileHeader* header, FilerBase* filer, int trailerCopy) {
    const char* text = FileVersionText(header->value);
    // A version code without a text is written as twelve zero bytes, which keeps the fields behind
    // it at their offsets.
    if (!text) text = "";
    const std::size_t length = std::strlen(text);
    for (std::size_t i = 0; i < length; ++i) filer->WriteInt8(static_cast<std::int8_t>(text[i]));
    for (std::size_t i = length; i < kFileVersionTextSize; ++i) filer->WriteInt8(0);
    filer->WriteInt8(1);
    if (!trailerCopy) filer->WriteInt32(static_cast<std::int32_t>(header->callbackOffset));
    filer->WriteUInt16(header->wordField);
    filer->WriteByte(header->formatVersion);
    filer->WriteByte(header->byteField);
    // N counts the fixed entries too: a header with two extra entries stores 5, followed by 5 x 9
    // = 45 bytes of entries.
    filer->WriteInt32(kFileSectionFixedCount + header->extraCount);
    for (const FileSectionEntry& entry : header->fixed) file_layout_detail::WriteEntry(filer, entry);
    for (std::int32_t i = 0; i < header->extraCount; ++i)
        file_layout_detail::WriteEntry(filer, header->extras[i]);
    return filer->Status();
}

int FileHeaderWrite(const FileHeader* header, FilerBase* filer) {
    FilerStatusRecord* record = filer->StatusRecord();
    if (!record) return kStatusOutOfMemory;
    Crc16Seed(&record->crc);
    record->crcOn = 1;
    FileHeaderFieldsWrite(header, filer, 0);
    // The CRC ends with the last entry; its own word and the sentinel are written with the CRC
    // off, matching what DrawingFileHeaderRead covers.
    record->crcOn = 0;
    filer->WriteUInt16(Crc16Value(record->crc));
    return filer->WriteBytes(kFileHeaderSentinel, kSectionSentinelSize);
}

int FileHeaderFieldsRead(FileHeader* header, FilerBase* filer, int trailerCopy) {
    char text[kFileVersionTextSize + 1] = {};
    // One loop takes the 12 text bytes and the byte behind them. A shorter text ends at its zero
    // padding, a full one at the terminator set below.
    for (std::size_t i = 0; i < kFileVersionTextSize + 1; ++i) {
        std::int8_t c = 0;
        if (filer->ReadInt8(&c) != kStatusOk) return filer->Status();
        text[i] = static_cast<char>(c);
    }
    text[kFileVersionTextSize] = '\0';  // the 13th byte is the byte 1
    const std::int32_t code = FileVersionCode(text);
    if (code < 0) return kStatusBadFileVersion;

    std::int32_t callbackOffset = 0;
    std::uint16_t wordField = 0;
    std::uint8_t formatVersion = 0;
    std::uint8_t byteField = 0;
    std::int32_t count = 0;
    if (!trailerCopy) filer->ReadInt32(&callbackOffset);
    filer->ReadUInt16(&wordField);
    filer->ReadByte(&formatVersion);
    filer->ReadByte(&byteField);
    if (filer->ReadInt32(&count) != kStatusOk) return filer->Status();
    // The comparison is signed, so a negative count is turned away here as well.
    if (count < kFileSectionFixedCount) return kStatusSizeMismatch;
    if (count > kFileSectionFixedCount) {
        const std::int64_t left = file_layout_detail::BytesLeft(filer);
        // Checked before anything is allocated, so a damaged count cannot ask for a huge table.
        // With 40 bytes left, 40 / 9 = 4, and a count of 5 is refused. Dividing the bytes left
        // avoids multiplying an unchecked count.
        if (left >= 0 && left / 9 < count) return kStatusSizeMismatch;
    }
    if (header->SetExtraCount(count - kFileSectionFixedCount) != kStatusOk) return kStatusOutOfMemory;

    // The header's own fields change only from here on, after the version and the count have been
    // accepted; a failure in the entries below can leave the header partly filled.
    header->value = code;
    if (!trailerCopy) header->callbackOffset = static_cast<std::uint32_t>(callbackOffset);
    header->wordField = wordField;
    header->formatVersion = formatVersion;
    header->byteField = byteField;
    for (FileSectionEntry& entry : header->fixed) {
        if (file_layout_detail::ReadEntry(filer, &entry) != kStatusOk) return filer->Status();
    }
    for (std::int32_t i = 0; i < header->extraCount; ++i) {
        if (file_layout_detail::ReadEntry(filer, &header->extras[i]) != kStatusOk) return filer->Status();
    }
    return filer->Status();
}

int DrawingFileHeaderRead(FileHeader* header, FilerBase* filer) {
    FilerStatusRecord* record = filer->StatusRecord();
    if (!record) return kStatusOutOfMemory;
    // The option is sampled once, so seeding, accumulating and comparing agree for this header.
    // With checking off the stored word is still read, to get past it to the sentinel.
    const bool check = (StartupOptionWord() & kStartupOptionCheckCrc) != 0;
    if (check) Crc16Seed(&record->crc);
    record->crcOn = check ? 1 : 0;
    int status = FileHeaderFieldsRead(header, filer, 0);
    // Taken before the stored word is read, so that word cannot enter the sum it is compared with.
    const std::uint16_t computed = Crc16Value(record->crc);
    record->crcOn = 0;
    if (status != kStatusOk) return status;
    std::uint16_t stored = 0;
    if (filer->ReadUInt16(&stored) != kStatusOk) return filer->Status();
    if (check && stored != computed) return kStatusCrcMismatch;
    std::uint8_t sentinel[kSectionSentinelSize];
    if (filer->ReadBytes(sentinel, sizeof sentinel) != kStatusOk) return filer->Status();
    if (std::memcmp(sentinel, kFileHeaderSentinel, sizeof sentinel) != 0) return kStatusSentinelMismatch;
    // What is read from here on files itself in the file's version.
    FilerSetFormatVersion(filer, header->formatVersion);
    return kStatusOk;
}

int ExtraSectionLoad(FileHeader* header, int i, FilerBase* filer) {
    auto* file = KindCast<StreamFiler>(filer);
    if (!file || i < 0 || i >= header->extraCount) return kStatusNullArgument;
    // The old buffer goes before the new one is made, so when memory runs out the slot is left
    // empty rather than holding earlier contents.
    file_layout_detail::FreeExtraStream(header, i);
    void* memory = MemAllocObject(sizeof(BitStream));
    if (!memory) return kStatusOutOfMemory;
    auto* stream = new (memory) BitStream();
    if (BitStreamInit(stream, nullptr, kExtraSectionPageSize, 1) != kStatusOk) {
        stream->~BitStream();
        MemFreeObject(stream);
        return kStatusOutOfMemory;
    }
    // The header owns the stream from here on, even if the seek or the copy below fails; the next
    // load of this entry frees it.
    header->extraStreams[i] = stream;
    const std::int64_t here = file->Tell();
    int status = file->Seek(header->extras[i].offset, kSeekFromStart);
    if (status == kStatusOk) status = BitStreamAppendFromFiler(stream, file, header->extras[i].size);
    // Runs after a failed seek or copy too, so the caller can go on reading where it was; the
    // status returned is still that of the load.
    file->Seek(here, kSeekFromStart);
    return status;
}

int ExtraSectionWrite(FileHeader* header, int i, FilerBase* filer) {
    if (i < 0 || i >= header->extraCount) return kStatusNullArgument;
    BitStream* stream = header->extraStreams ? header->extraStreams[i] : nullptr;
    if (!stream) return filer->Status();
    BitStreamCopyToFiler(stream, filer);
    // The filer's failure takes precedence; otherwise the buffer's own status is returned, so a
    // copy that failed on the reading side is reported too.
    return filer->Status() != kStatusOk ? filer->Status() : stream->status;
}

void FileLayoutHooksInstall() {
    FileHeaderReadHookSet(&DrawingFileHeaderRead);
    ExtraSectionReadHookSet(&file_layout_detail::ExtraSectionHook);
    ClassRecordsReadHookSet(&ClassRecordsSectionRead);
}

int FileEndMarkerWrite(FilerBase* filer) {
    std::uint8_t complement[kSectionSentinelSize];
    // The complement is computed as an int, so the cast cuts it back to one byte: 0x6B becomes
    // 0x94.
    for (std::size_t i = 0; i < kSectionSentinelSize; ++i)
        complement[i] = static_cast<std::uint8_t>(~kFileEndMarker[i]);
    filer->WriteBytes(kFileEndMarker, kSectionSentinelSize);
    return filer->WriteBytes(complement, kSectionSentinelSize);
}

}  // namespace drafter
