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
