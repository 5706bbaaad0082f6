// The stored layout of an older-format drawing (.dfo): its head and its header block.
//
// The file (little-endian unless said otherwise; S = kOlderSettingsSize):
//   0    22   the head: the version text "DRAFTER-00NN" (NN the format version, 00 to 18; the current open
//             knows only the current text and refuses these), padded with NUL bytes to 12; the format
//             version (1 byte); 9 zero bytes
//   22   8    the handle seed, most significant byte first
//   30   4    the settings' length (32), always S
//   34   S    the drawing's settings in the command layer's legacy form (below)
//   34+S 36   three entity sections {start offset (32), end offset (32), kind word (32)}: the entity
//             section (kind 0), the block definitions (0x80000000) and the third section (0x40000000); an
//             empty section has start = end
//   70+S 120  ten table sections {entry size (16), record count (16), start offset (32), stride (16),
//             table type (16)} for the table types 1, 2, 3 and 5 to 11 in that order; the records follow the
//             table-file layout (drawingfile/table_file.h), stride = entry size + 2
//   190+S     the sections' bytes: entity records in the packed form (editing/packed_codec.h) and table
//             records, each where its section says
//
// The settings, the legacy copy of the header variables (HeaderLegacyCopy, settings_copy.h) field by
// field; reals 8 bytes, texts fixed buffers NUL-padded (a text that fills its buffer is cut by one on
// reading), indexes of current records and coordinate systems 16-bit table indexes (-1: none):
//   main part      4 reals (positions 1-4); 4 texts of 249 (5-8); colour index (16, position 10);
//                  26 flags (32 each, 12-37); 31 values (16, 38-68); 21 reals (69-89); a text of 473 (90);
//                  colour index (16, 95); 4 indexes (16: current layer, text style, linetype, dimension
//                  style, 97-100); the reals of the two space-settings records (102, 103)
//   2 x space      3 points (3 reals each), 2 plane points (2 reals), origin (3 reals), 2 axes (3 reals),
//                  the coordinate system's index (16)
//   dimensions     14 flags (32 each), 9 bytes, 6 values (16), the text style's index (16), 17 reals,
//                  5 texts of 257, 3 colour indexes (16)
// Formats 14 to 18 carry checks (formats 0 to 13 have none):
//   34+S 2    the check word: the CRC-16 (seeded as records are) of bytes 0 .. 34+S-1, high byte first
//   36+S 16   the header sentinel (kOlderHeaderSentinel); the section table follows at 52+S
//   every table's records and every entity section are preceded by their own 16-byte sentinel (the section
//   sentinel with the section's number, OlderSectionSentinel), and every table's records are followed by
//   the table's end sentinel (OlderTableEndSentinel); a section's start is the byte after its sentinel.
//   Their records have a stride of at least OlderTableRecordSize(type) + 2, so that the tables can be
//   found again from the sentinels alone when the section table is damaged.
// Every number here is written in older-format drawings: never change one.
//
// Usage:
//   OlderFormatHeader header;
//   OlderFormatHeaderInit(&header, 16);   // sections empty, the table types in order
//   ... fill sections ...
//   OlderFormatHeaderWrite(stream, &header);
//   if (OlderFormatHeaderRead(stream, &header) != 0) ... 61 and a message: not ours, or damaged ...
#pragma once

#include <cstdint>

namespace drafter {

struct PagedFile;

class HeaderVars;

// ---- Layout -------------------------------------------------------------------------------------------

constexpr int kOlderHeadSize = 22;
constexpr int kOlderVersionTextSize = 12;
inline constexpr char kOlderVersionPrefix[] = "DRAFTER-00";
// The format versions an older-format file may carry (the current binary format is 19).
constexpr int kOlderFormatFirst = 0;
constexpr int kOlderFormatLast = 18;
constexpr int kOlderHandleSeedSize = 8;
constexpr int kOlderEntitySectionCount = 3;
constexpr int kOlderTableSectionCount = 10;
constexpr int kOlderEntitySectionSize = 12;
constexpr int kOlderTableSectionSize = 12;
constexpr int kOlderSettingsLengthSize = 4;
constexpr int kOlderSettingsStart = kOlderHeadSize + kOlderHandleSeedSize + kOlderSettingsLengthSize;  // 34
constexpr int kOlderSettingsMainSize = 4 * 8 + 4 * 249 + 2 + 26 * 4 + 31 * 2 + 21 * 8 + 473 + 2 + 4 * 2 + 2 * 8;
constexpr int kOlderSettingsSpaceSize = 3 * 24 + 2 * 16 + 24 + 2 * 24 + 2;
constexpr int kOlderSettingsDimSize = 14 * 4 + 9 + 6 * 2 + 2 + 17 * 8 + 5 * 257 + 3 * 2;
constexpr int kOlderSettingsSize = kOlderSettingsMainSize + 2 * kOlderSettingsSpaceSize + kOlderSettingsDimSize;
constexpr int kOlderSectionsStart = kOlderSettingsStart + kOlderSettingsSize;
constexpr int kOlderHeaderEnd = kOlderSectionsStart + kOlderEntitySectionCount * kOlderEntitySectionSize +
                                kOlderTableSectionCount * kOlderTableSectionSize;
// Kind words of the three entity sections.
constexpr std::uint32_t kOlderSectionEntities = 0;
constexpr std::uint32_t kOlderSectionBlocks = 0x80000000u;
constexpr std::uint32_t kOlderSectionThird = 0x40000000u;
// The table types of the ten table sections, in order.
inline constexpr std::int16_t kOlderTableTypes[kOlderTableSectionCount] = {1, 2, 3, 5, 6, 7, 8, 9, 10, 11};
// Bytes a table record holds beyond its entry: the trailing 16-bit value.
constexpr int kOlderTableStrideExtra = 2;

// The checks of formats 14 to 18.
constexpr int kOlderCheckedFirst = 14;
constexpr int kOlderSentinelSize = 16;
constexpr int kOlderCheckWordSize = 2;
constexpr int kOlderCheckSize = kOlderCheckWordSize + kOlderSentinelSize;
inline constexpr std::uint8_t kOlderHeaderSentinel[kOlderSentinelSize] = {
    0x3C, 0x9A, 0x51, 0xE7, 0x0D, 0xB4, 0x6F, 0x22, 0xC8, 0x13, 0x7E, 0xA5, 0x48, 0xF1, 0x96, 0x0B};
// Section numbers of the sentinels: the ten tables in order (0 to 9), then the three entity sections.
constexpr int kOlderSentinelEntities = kOlderTableSectionCount;  // 10, 11, 12
constexpr int kOlderSentinelSections = kOlderTableSectionCount + kOlderEntitySectionCount;

// Whether a format version carries the checks.
inline bool OlderFormatIsChecked(int formatVersion) {
    return formatVersion >= kOlderCheckedFirst && formatVersion <= kOlderFormatLast;
}
// The end of the header block of a format version: kOlderHeaderEnd, and the check after it for 14 to 18.
inline int OlderHeaderEnd(int formatVersion) {
    return kOlderHeaderEnd + (OlderFormatIsChecked(formatVersion) ? kOlderCheckSize : 0);
}
// The sentinel before section number n (0 to 12), and the one after the records of table n (0 to 9), into
// out (kOlderSentinelSize bytes).
void OlderSectionSentinel(int section, std::uint8_t* out);
void OlderTableEndSentinel(int table, std::uint8_t* out);
// The record size of a table type in the stored layout when its fields are the default ones (what a
// default record of the type takes; the tables of checked formats stride at least this + 2), or 0 for a
// type of no table section.
int OlderTableRecordSize(int type);

// The check of the header of formats 14 to 18 (the header read runs it). Tolerant mode (recovery and audit
// set it) leaves the message of a failed check in the pending text; otherwise it is printed.
struct OlderHeaderCheckState {
    int tolerant = 0;
    int pending = 0;      // a message waits in text
    char text[512] = {};  // the message of the first failed check
};
OlderHeaderCheckState& OlderHeaderCheckStateGet();

// ---- Header -------------------------------------------------------------------------------------------

struct OlderEntitySection {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint32_t kind = 0;
};

struct OlderTableSection {
    std::int16_t entrySize = 0;
    std::int16_t recordCount = 0;
    std::uint32_t start = 0;
    std::int16_t stride = 0;
    std::int16_t type = 0;
};

struct OlderFormatHeader {
    int formatVersion = 0;
    std::uint8_t handleSeed[kOlderHandleSeedSize] = {};
    std::uint8_t settings[kOlderSettingsSize] = {};  // as stored (see above)
    OlderEntitySection entities[kOlderEntitySectionCount];
    OlderTableSection tables[kOlderTableSectionCount];
};

// Failures of the header read (the conversion's message group 643; the item is the code).
constexpr int kOlderHeaderInvalid = 61;
constexpr int kOlderMsgNotOlderFormat = 30;  // the head names no older format
constexpr int kOlderMsgShort = 31;           // the file ends inside its header
constexpr int kOlderMsgSection = 32;         // a section lies outside the file or its kind is wrong
constexpr int kOlderMsgTable = 33;           // a table section lies outside the file or is malformed
constexpr int kOlderMsgSettings = 38;        // the settings' length is wrong or a setting cannot be stored
// Failed checks of formats 14 to 18 (message group 220; the tolerant-mode texts, then the others).
constexpr int kOlderCheckGroup = 220;
constexpr int kOlderCheckMsgHead = 1;          // the file header was not read
constexpr int kOlderCheckMsgWordTolerant = 2;  // check word mismatch, with the file name
constexpr int kOlderCheckMsgWord = 3;
constexpr int kOlderCheckMsgSentinelTolerant = 4;
constexpr int kOlderCheckMsgSentinel = 5;
constexpr int kOlderCheckMsgLength = 6;  // header length mismatch, with the expected and actual position

// The version text of a format version (0 to 18) into out (kOlderVersionTextSize + 1 bytes) → out, or
// null for another version.
char* OlderVersionText(int formatVersion, char* out);
// The format version a 12-byte version text names, or -1.
int OlderVersionOf(const char* text);

// Sections empty with their kinds, the table types in order, the seed 0, the settings all zero.
void OlderFormatHeaderInit(OlderFormatHeader* header, int formatVersion);
// Writes head and header block at offset 0 → 0, or -1 when the stream takes fewer bytes or the version is
// no older format.
int OlderFormatHeaderWrite(PagedFile* stream, const OlderFormatHeader* header);
// Reads and checks head and header block from offset 0 → 0, or 61 after a message: a head of no older
// format, a file that ends inside its header, a settings length other than kOlderSettingsSize, an entity section whose kind is wrong or whose start lies
// after its end, below the header's end or past the file, a table section of another type, a negative
// count, a stride other than entry size + 2, or records past the file. The stream's format version is set
// from the head.
int OlderFormatHeaderRead(PagedFile* stream, OlderFormatHeader* header);

// The conversions of the stored settings of a file of formatVersion (settings: kOlderSettingsSize bytes),
// applied when the header is read; recordCounts gives the record counts of the layer, text style, linetype
// and dimension style tables (types 2, 3, 5, 10). By version (the settings named are those of the legacy
// copy):
//   below 5    the echo level (45) holding 1 becomes 2
//   up to 9    the first dimension byte becomes 0
//   up to 13   the second dimension byte, the option bits (64) and the unit mode (41) become 0; the
//              attribute settings are reset (19 dialog 0, 20 request 1)
//   up to 15   the current linetype (99) holding 255 becomes 32766 (by block), 256 becomes 32767 (by layer)
//   any        a current layer, text style, linetype or dimension style index (97-100) above its table's
//              record count is clamped to that count (the linetype markers 32766 and 32767 stay)
//   up to 16   the fourth text (8) becomes the first (5) followed by the second (6)
//   any        the last 16-bit value (68) of 0 becomes 3020, of 32763 becomes 0
void OlderSettingsConvert(std::uint8_t* settings, int formatVersion, const int recordCounts[4]);

// The settings of a drawing's header variables into their stored form (out: kOlderSettingsSize bytes),
// through the legacy copy (HeaderSyncToLegacy into a scratch copy; the command layer's own copy and
// globals are left as they were) → 0 or the copy's failing status. A drawing that is current gives its
// command layer's settings first (HeaderSyncFromLegacy, as a save does).
int OlderSettingsEncode(HeaderVars* header, std::uint8_t* out);
// The stored settings into the header variables of the current drawing, through a scratch legacy copy
// (HeaderSyncFromLegacy; indexes resolve in the current drawing's tables, an index without a record gives
// none) → 0, 6, or 61 after a message when a setting cannot be stored. The command layer's copy stays as it
// was: the drawing's own settings reach it when the drawing is made current with its header copied.
int OlderSettingsDecode(const std::uint8_t* in, HeaderVars* header);

}  // namespace drafter
