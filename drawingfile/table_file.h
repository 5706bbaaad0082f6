// Table record files: the symbol tables of older-format drawings, one run of fixed-stride records per
// table in a file.
//
// A TableFileAccess describes one table in one stream: the type (1 to 11), where record 0 starts, the
// stride between records and how many records are present. TableFileReadRecord reads record n into a
// LegacyTableEntry and TableFileWriteRecord writes an entry back as record n, field by field in the
// layout below; the older-format reader and any code that keeps legacy tables in files use them. The
// stream's format version (PagedFile::formatVersion) decides which fields exist and how texts are held.
//
// Record n lies at n x stride + start offset. Its layout: flags (1 byte), name (text of 249), dependency
// index (16-bit, from version 15 on; -1 before), the type's fields, and on writing a trailing 16-bit
// value. Integers are little-endian, reals 8-byte doubles. A text of room n is, up to version 16, a field
// of n bytes padded with NULs; above version 16 a 16-bit length and at most n - 1 bytes.
//
// Failures: reading or writing a short record answers -1 and keeps the failure code below in the
// descriptor (TableFileFailureText gives the message); nothing of the entry is to be trusted then. A
// negative record number is a programming error: a fatal report.
//
// The drawing's main stream may be shared with other readers: TableFileSeek saves its position before a
// record is reached and TableFileRestore puts it back, so that a table access leaves it where it was.
// Other streams are left at the end of the record.
#pragma once

#include <cstdint>

#include "database/tables/legacy_table.h"
#include "foundation/stream.h"

namespace drafter {

// ---- Descriptor -------------------------------------------------------------------------------------

struct TableFileAccess {
    std::int16_t entrySize;    // bytes of one record of type 4 (copied raw)
    std::int16_t recordCount;  // records present
    PagedFile* stream;
    std::int32_t startOffset;  // offset of record 0; 0 while the table has no room reserved
    std::int16_t type;         // legacy table type, 1 to 11
    std::int16_t stride;       // bytes between the starts of two records
    std::int16_t failure;      // the code of the last failure, 0 when none
};

// Legacy table types (older-format files: never change).
enum LegacyTableType : int {
    kLegacyTableBlock = 1,
    kLegacyTableLayer = 2,
    kLegacyTableTextStyle = 3,
    kLegacyTableFourth = 4,
    kLegacyTableLinetype = 5,
    kLegacyTableView = 6,
    kLegacyTableUcs = 7,
    kLegacyTableViewport = 8,
    kLegacyTableAppId = 9,
    kLegacyTableDimStyle = 10,
    kLegacyTableViewportEntity = 11,
};

// Versions that change the layout.
constexpr int kTableFileViewSecondPartVersion = 12;  // views carry their second part from here
constexpr int kTableFileDependencyVersion = 15;      // records carry the dependency index from here
constexpr int kTableFileFixedTextVersion = 16;       // up to here texts are NUL-padded fields

// Text rooms of the record layout.
constexpr int kTableFileNameRoom = 249;
constexpr int kTableFileFontRoom = 505;
constexpr int kTableFileDescriptionRoom = 377;
constexpr int kTableFileDimShortRoom = 121;
constexpr int kTableFileDimLongRoom = 257;

// The full text-style record with fixed-width texts and the trailing value: flags, name, dependency
// index, three reals, generation flags, last height, two font files, trailer. The big-font file is
// present only when a table's stride is larger than this less kTableFileBigFontSlack.
constexpr int kTableFileTextStyleBaseSize =
    1 + kTableFileNameRoom + 2 + 3 * 8 + 1 + 8 + 2 * kTableFileFontRoom + 2;
constexpr int kTableFileBigFontSlack = 64;

// The view values that files older than kTableFileViewSecondPartVersion do not hold: the lens length
// (the first of the four further reals) is 50, all else zero.
constexpr double kTableFileDefaultLens = 50.0;

// Flags of the filler records written for absent records.
constexpr std::uint8_t kTableFileFillerFlags = 128;

// Failure codes (kept in the descriptor). Reading:
enum TableFileFailure : int {
    kTableFileReadNegative = 1,
    kTableFileReadRaw = 2,
    kTableFileReadImage = 3,
    kTableFileReadFlags = 4,
    kTableFileReadName = 5,
    kTableFileReadBigFont = 6,
    kTableFileReadDependency = 7,
    kTableFileReadBlock = 8,
    kTableFileReadLayer = 9,
    kTableFileReadTextStyle = 10,
    kTableFileReadLinetypeHeader = 11,
    kTableFileReadLinetypeDashes = 12,
    kTableFileReadView = 13,
    kTableFileReadViewSecond = 14,
    kTableFileReadUcs = 15,
    kTableFileReadViewport = 16,
    kTableFileReadDimStyle = 17,
    kTableFileReadViewportEntity = 18,
    // Writing:
    kTableFileWriteNegative = 19,
    kTableFileWriteFiller = 20,
    kTableFileWriteRaw = 22,
    kTableFileWriteCommon = 23,
    kTableFileWriteBlock = 24,
    kTableFileWriteLayer = 25,
    kTableFileWriteTextStyle = 26,
    kTableFileWriteLinetypeHeader = 27,
    kTableFileWriteLinetypeDashes = 28,
    kTableFileWriteView = 29,
    kTableFileWriteUcs = 30,
    kTableFileWriteViewport = 31,
    kTableFileWriteDimStyle = 32,
    kTableFileWriteViewportEntity = 33,
    kTableFileWriteTrailer = 34,
};

// Message group of the table files: items 1 to 8 the texts that are cut on writing (1 name, 2 font
// files, 3 linetype description, 4 to 8 the dimension-style texts), 9 a failure with its code.
constexpr int kTableFileMessageGroup = 310;
constexpr int kTableFileMsgFailure = 9;
// The message text of an item (the built-in text without a message file).
const char* TableFileMessageText(int item);

// ---- Records ----------------------------------------------------------------------------------------

// Reads record n: 1 when read, 0 when n is at or past the record count (nothing read, the stream not
// moved), -1 on a short read (the failure code in access->failure). A negative n is a fatal report.
int TableFileReadRecord(TableFileAccess* access, int n, LegacyTableEntry* entry);
// Writes record n: 1, or -1 on a short write (the failure code in access->failure). Past the record
// count the absent records are written first as filler records (flags 128, empty name) and the count
// becomes n + 1. A negative n is a fatal report.
int TableFileWriteRecord(TableFileAccess* access, int n, const LegacyTableEntry* entry);

// Remembers the stream and seeks it to the offset; the main stream's position is saved first. 0, or
// non-zero when the stream refuses.
int TableFileSeek(PagedFile* stream, long offset);
// Puts the main stream back at its saved position when the remembered stream is the main stream.
void TableFileRestore();

// The drawing's main stream (null: none) and the image stream (null: image mode off). A record of a
// stream that is the image stream is read as one stride-sized block with its fields at fixed places.
void TableFileMainStreamSet(PagedFile* stream);
void TableFileImageStreamSet(PagedFile* stream);

// The text routines of the layout: read a text of room n into out (n + 1 bytes) → 0, or -1 when the
// stream runs short or a length is out of range; write one → 0 or -1. A text longer than its room is cut
// (n bytes up to version 16, n - 1 above); *cut is set then.
int TableFileReadText(PagedFile* stream, char* out, int room);
int TableFileWriteText(PagedFile* stream, const char* text, int room, bool* cut);

}  // namespace drafter
