// The byte layout of the binary drawing file: the file header at offset 0, the sentinels that open and
// close its framed parts, and the extra sections a header carries through a load and a save.
//
// File header (43 + 9 x N bytes, little-endian):
//   0   12      the version text of the header's version code, padded with zero bytes to 12
//   12  1       the byte 1
//   13  4       the callback-part offset (absent in the copy the trailer holds)
//   17  2       a 16-bit field kept as read (0 in a new header)
//   19  1       the format version number
//   20  1       a byte field kept as read (0 in a new header)
//   21  4       the entry count N: the three fixed entries 0, 1, 2 (header variables, class records,
//               object map) first, then the extra entries with the numbers they were read with
//   25  9 x N   entries {number (1 byte), offset (4), size (4)}
//   +0  2       CRC-16 of everything before it (seeded with kCrc16Seed, low byte first)
//   +2  16      kFileHeaderSentinel
// The layout is in every drawing file: never change it. Every CRC of the file is foundation/crc16.h's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/core/database_impl.h"
#include "database/filing/filer.h"
#include "database/filing/section_frame.h"
#include "database/filing/stream_filer.h"

namespace drafter {

// ---- Constants -------------------------------------------------------------------------------------------

// The five section sentinels; a section closes with its sentinel, every byte complemented.
constexpr int kDrawingSentinelHeaderVars = 0;
constexpr int kDrawingSentinelScan = 1;  // searched for by the recovery scan only
constexpr int kDrawingSentinelClassRecords = 2;
constexpr int kDrawingSentinelCallbackPart = 3;
constexpr int kDrawingSentinelTrailer = 4;
constexpr int kDrawingSentinelCount = 5;
// Sentinel 0 is the header-variable section's own (kHeaderSectionSentinel, which its writer and reader
// use): one constant, so that the recovery scan finds the section the save wrote.
inline constexpr std::uint8_t kScanSectionSentinel[kSectionSentinelSize] = {
    0x95, 0xA0, 0x4E, 0x28, 0x99, 0x82, 0x1A, 0xE5, 0x5E, 0x41, 0xE0, 0x5F, 0x9D, 0x3A, 0x4D, 0x00};
inline constexpr std::uint8_t kClassRecordsSectionSentinel[kSectionSentinelSize] = {
    0x8D, 0xA1, 0xC4, 0xB8, 0xC4, 0xA9, 0xF8, 0xC5, 0xC0, 0xDC, 0xF4, 0x5F, 0xE7, 0xCF, 0xB6, 0x8A};
inline constexpr std::uint8_t kCallbackPartSentinel[kSectionSentinelSize] = {
    0x1F, 0x25, 0x6D, 0x07, 0xD4, 0x36, 0x28, 0x28, 0x9D, 0x57, 0xCA, 0x3F, 0x9D, 0x44, 0x10, 0x2B};
inline constexpr std::uint8_t kTrailerSentinel[kSectionSentinelSize] = {
    0xD4, 0x7B, 0x21, 0xCE, 0x28, 0x93, 0x9F, 0xBF, 0x53, 0x24, 0x40, 0x09, 0x12, 0x3C, 0xAA, 0x01};
inline constexpr const std::uint8_t* kDrawingSentinels[kDrawingSentinelCount] = {
    kHeaderSectionSentinel, kScanSectionSentinel, kClassRecordsSectionSentinel, kCallbackPartSentinel,
    kTrailerSentinel};
// Closes the file header.
inline constexpr std::uint8_t kFileHeaderSentinel[kSectionSentinelSize] = {
    0x3A, 0xE1, 0x92, 0x5C, 0x07, 0xB4, 0x6D, 0xF8, 0x21, 0x9E, 0xC3, 0x55, 0x8A, 0x0F, 0x76, 0xD9};
// Ends a file written for every object (the marker, then the marker complemented).
inline constexpr std::uint8_t kFileEndMarker[kSectionSentinelSize] = {
    0x6B, 0x12, 0xF4, 0x8E, 0x39, 0xD0, 0xA7, 0x5B, 0xE2, 0x1C, 0x84, 0x73, 0xBD, 0x46, 0x0A, 0xC9};

// The version code of new headers, its text and the program's current format version number.
constexpr std::int32_t kFileVersionCurrent = kFileSectionTableInitialValue;  // 19
inline constexpr char kFileVersionCurrentText[] = "DRAFTER-0019";
constexpr std::size_t kFileVersionTextSize = 12;
constexpr std::uint8_t kFileFormatVersionCurrent = static_cast<std::uint8_t>(kFilerFormatVersionCurrent);

// Bytes of a header without extra entries.
constexpr std::size_t kFileHeaderEmptySize = 70;

// The version text of a code (null for a code without one) and the code of a text (-1 when unknown), from
// the version table (file_version.h).
const char* FileVersionText(std::int32_t code);
std::int32_t FileVersionCode(const char* text);

// ---- The start-up option of CRC checking ---------------------------------------------------------------

// Bit value 8 of the start-up option word switches the checking of CRCs on when reading.
constexpr std::uint32_t kStartupOptionCheckCrc = 8;
std::uint32_t StartupOptionWord();
// Answers the previous word.
std::uint32_t StartupOptionWordSet(std::uint32_t word);

// ---- The file header -------------------------------------------------------------------------------------

// 43 + 9 x (3 + extra entries).
std::size_t FileHeaderSize(const FileHeader* header);

// Writes the fields (everything before the CRC) through the filer's typed writes; with trailerCopy the
// callback-part offset is left out. A version text longer than 12 characters would be written whole.
// → the filer's status.
int FileHeaderFieldsWrite(const FileHeader* header, FilerBase* filer, int trailerCopy);
// Seeds the filer's CRC and switches it on, writes the fields, switches it off and writes the CRC word
// and the header sentinel. → the result of the last write.
int FileHeaderWrite(const FileHeader* header, FilerBase* filer);

// Reads the fields in the order they are written. 37 when the version text names no known format (nothing
// more is read), 67 when N is below 3, or above 3 while the bytes left in the file hold fewer than N
// entries, 6 when the extra entries cannot be made; else the filer's status.
int FileHeaderFieldsRead(FileHeader* header, FilerBase* filer, int trailerCopy);
// The whole header: with CRC checking on (start-up option) the CRC is seeded and on, else off; the
// fields; the CRC word (65 on a mismatch, only when checking); the sentinel (66 on a mismatch). The CRC is
// off afterwards. Installed as the database's file-header reader (FileHeaderRead).
int DrawingFileHeaderRead(FileHeader* header, FilerBase* filer);

// Accessors of the save and the loader.
inline void FileHeaderSetFormatVersion(FileHeader* header, std::uint8_t version) {
    header->formatVersion = version;
}
inline void FileHeaderSetFixedOffset(FileHeader* header, int i, std::uint32_t offset) {
    header->fixed[i].offset = offset;
}
inline void FileHeaderSetFixedSize(FileHeader* header, int i, std::uint32_t size) {
    header->fixed[i].size = size;
}
inline std::uint32_t FileHeaderFixedOffset(const FileHeader* header, int i) {
    return header->fixed[i].offset;
}
inline void FileHeaderSetCallbackOffset(FileHeader* header, std::uint32_t offset) {
    header->callbackOffset = offset;
}
inline std::uint32_t FileHeaderCallbackOffset(const FileHeader* header) {
    return header->callbackOffset;
}
inline void FileHeaderSetExtraOffset(FileHeader* header, int i, std::uint32_t offset) {
    header->extras[i].offset = offset;
}
inline std::int32_t FileHeaderExtraCount(const FileHeader* header) {
    return header->extraCount;
}

// Page size of the buffers that keep extra sections.
constexpr std::size_t kExtraSectionPageSize = 4088;

// Replaces the buffer of extra entry i with the entry's bytes read from the file at its offset, in blocks
// of at most 512 bytes; the file position is restored on every path. 6 when the buffer cannot be made,
// 15 for an index out of range or a filer that is no drawing-file filer, else the copy's result.
int ExtraSectionLoad(FileHeader* header, int i, FilerBase* filer);
// Copies the buffer of extra entry i to the filer byte for byte (nothing for an entry without one).
// → the filer's status.
int ExtraSectionWrite(FileHeader* header, int i, FilerBase* filer);

// Installs DrawingFileHeaderRead, ExtraSectionLoad and the framed class-record reader
// (ClassRecordsSectionRead) into the database's hooks (installing again changes nothing).
void FileLayoutHooksInstall();

// Writes the end marker and its complement. → the filer's status.
int FileEndMarkerWrite(FilerBase* filer);

}  // namespace drafter
