// The header of older-format drawings (.dfo) seen from the command layer: the check of the header part,
// the lookup of a code-page name among the 21 names, the default records of the tables, and the recovery
// of the table sections of a checked format (14 to 18) from their sentinels when the section table is
// damaged. The layout is editing/older_format/older_format_layout.h.
//
//   if (OlderHeaderValuesCheck(stream) != 0) ... refused: the message was printed (or waits, tolerant) ...
//   OlderFormatHeader header;
//   if (TableSectionsRecover(stream, &header) == 0) ... load with the recovered sections ...
#pragma once

#include <cstdint>

#include "database/tables/legacy_table.h"

namespace drafter {

struct PagedFile;
struct OlderFormatHeader;

// ---- Messages ---------------------------------------------------------------------------------------------

// The recovery's messages (group 293).
constexpr int kOlderRecoveryGroup = 293;
constexpr int kOlderRecoveryMsgCannotStart = 1;
constexpr int kOlderRecoveryMsgListFound = 2;
constexpr int kOlderRecoveryMsgRebuild = 3;
constexpr int kOlderRecoveryMsgFailed = 8;
constexpr int kOlderRecoveryMsgFailedNamed = 9;
constexpr int kOlderRecoveryMsgLinetypeText = 32;
constexpr int kOlderRecoveryMsgSentinelsSound = 47;
constexpr int kOlderRecoveryMsgSentinelsDamaged = 48;

// ---- The check ------------------------------------------------------------------------------------------

// Reads and checks the header part of an older-format stream → 0 sound; 1 when a header-value group (the
// settings' main part, space part or dimension part) was not read (the file ends inside it); -1 on a
// stream error or, in tolerant mode (OlderHeaderCheckStateGet), on a failed check (its message waits in the
// pending text); 61 on a failed check outside tolerant mode (its message printed). The settings' older
// forms are converted on the way (OlderSettingsConvert).
int OlderHeaderValuesCheck(PagedFile* stream);

// ---- Code-page names --------------------------------------------------------------------------------------

constexpr int kSectionNameCount = 21;
constexpr int kSectionNameSize = 8;
// The 0-based index of word among the 21 code-page names (exact match, as typed), or -1.
int SectionNameIndex(const char* word);
inline int CodePageIndexLookup(const char* word) {
    return SectionNameIndex(word);
}
// The name at index (0 to 20), or null.
const char* SectionNameAt(int index);

// ---- Default records ------------------------------------------------------------------------------------

// The stored size of a default record of a table type (1 260, 2 256, 3 1312, 5 1448, 9 252, 10 1456,
// 11 260), or 0 for the types that keep their record (6, 7, 8) and any other.
int DefaultTableRecordSize(int type);
// A default record of a table type into *record (cleared first): with generate a fresh name
// (RecoveryNameGenerate), else the default name "RECOVERED". Type 1 (blocks): the trailing word -1; 2
// (layers): colour 7; 3 (text styles): height and width factor 1, the default font; 5 (linetypes): the
// description (293,32) when generated, alignment 65; 6, 7, 8: only the first byte, 128 (deleted); 9: flag
// byte 64 unless generated; 10, 11: all zero → the type's size (0 for 6 to 8), or -1 for another type.
int DefaultTableRecord(int type, LegacyTableEntry* record, int generate);
// A generated record name: "R" and the year modulo 100, month, day, hour, minute, second (two digits each)
// and a counter that starts at 1 on first use → out (kRecoveryNameSize bytes).
constexpr int kRecoveryNameSize = 32;
char* RecoveryNameGenerate(char* out);
// The first index from first up to count - 1 whose record (read through read) is not deleted (its first
// byte below 128): 0 and *out, or -1.
int NextValidRecord(int (*read)(int index, LegacyTableEntry* record), int first, int count, int* out);

// ---- Recovery -----------------------------------------------------------------------------------------

// Re-establishes the table and entity sections of a checked-format stream whose header is damaged → 0 with
// *header holding the recovered head, settings and sections, or -1 after (293,1) or (293,8) and (293,9).
// When the header's section list is readable and its sections are found again at one common shift, the
// list is taken (less the shift, SectionPositionsShift) and (293,2) printed with the sentinel check;
// otherwise (293,3) and the sections are rebuilt from their sentinels: the four section starts (the
// tables', then the three entity sections') must rise strictly, and a table's count is the room between
// its sentinels / its type's record stride.
int TableSectionsRecover(PagedFile* stream, OlderFormatHeader* header);
// Tests the sentinels of every section of the header against the stream: before each entity section and
// each table, after each table's records; prints (293,48) with the number of failures or (293,47) → that
// number.
int SectionSentinelsCheck(PagedFile* stream, const OlderFormatHeader* header);
// Subtracts shift from every section position of the header.
void SectionPositionsShift(OlderFormatHeader* header, long shift);

// Makes TableSectionsRecover the older-format loader's recovery of a damaged header.
void OlderHeaderRecoveryInstall();

}  // namespace drafter
