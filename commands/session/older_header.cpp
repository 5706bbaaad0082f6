/*
 * Checks the header of an older-format drawing and, when its section list is damaged, finds the
 * sections again from the sentinels in the file's bytes. Recovery loads the whole stream, takes
 * the head and settings, then tries the recorded list at one common shift and otherwise rebuilds
 * the positions; both paths end in the same bounds test and the settings conversion. Alongside
 * stand the code-page name lookup and the default table records, whose generated names share one
 * counter. The recovery is offered to the loader through a hook that has to be set first.
 */
#include "commands/session/older_header.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "editing/current_entity.h"
#include "editing/older_format/older_format_layout.h"
#include "editing/older_format/older_format_open.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/small_services.h"
#include "foundation/stream.h"

namespace drafter {

namespace {

const char* Text(int item, const char* fallback) {
    return MsgTextOr(kOlderRecoveryGroup, item, fallback);
}

// The 21 code-page names (8 bytes each with the terminator), in the order of their indexes.
struct NameEntry {
    const char* name;
};
// The position in this array is the index that SectionNameIndex returns and SectionNameAt takes,
// so inserting or reordering a name changes the meaning of stored indexes: CP1252, for example, is
// 19.
const NameEntry kNames[kSectionNameCount] = {
    {"ASCII"}, {"CP437"}, {"CP850"}, {"CP852"},  {"CP855"},  {"CP857"},  {"CP860"},
    {"CP861"}, {"CP863"}, {"CP864"}, {"CP865"},  {"CP869"},  {"CP874"},  {"CP932"},
    {"CP936"}, {"CP949"}, {"CP950"}, {"CP1250"}, {"CP1251"}, {"CP1252"}, {"CP1253"},
};

// The whole stream's bytes, or false.
bool ReadAll(PagedFile* stream, std::vector<std::uint8_t>* bytes) {
    // The length is measured by seeking to the end, so the caller's stream position is lost; the
    // read then starts again from 0.
    if (StreamSeek(stream, 0, 2) != 0) return false;
    const long length = StreamTell(stream);
    if (length < 0 || StreamSeek(stream, 0, 0) != 0) return false;
    bytes->resize(static_cast<std::size_t>(length));
    // An empty stream succeeds with an empty vector and no read. Otherwise a short read counts as
    // failure, so the callers never work on partly filled bytes.
    return length == 0 || StreamRead(bytes->data(), 1, bytes->size(), stream) == bytes->size();
}

// The first place at or after from where the sentinel stands, or -1.
long Find(const std::vector<std::uint8_t>& bytes, const std::uint8_t* sentinel, long from) {
    if (from < 0) return -1;
    // from is clamped to the size so that the start iterator cannot pass the end; a search that
    // starts at the end simply finds nothing.
    const auto at = std::search(bytes.begin() + std::min<long>(from, static_cast<long>(bytes.size())),
                                bytes.end(), sentinel, sentinel + kOlderSentinelSize);
    return at == bytes.end() ? -1 : static_cast<long>(at - bytes.begin());
}

bool SentinelAt(const std::vector<std::uint8_t>& bytes, const std::uint8_t* sentinel, long at) {
    // The range is tested before the compare. at goes negative when a damaged start is smaller
    // than the sentinel's length, and that counts as a missing sentinel.
    return at >= 0 && at + kOlderSentinelSize <= static_cast<long>(bytes.size()) &&
           std::memcmp(bytes.data() + at, sentinel, kOlderSentinelSize) == 0;
}

// Counts one possible failure for each entity section and two for each table, whose records stand
// between a start and an end sentinel.
int Sentinels(const std::vector<std::uint8_t>& bytes, const OlderFormatHeader& header) {
    std::uint8_t sentinel[kOlderSentinelSize];
    int failed = 0;
    for (int i = 0; i < kOlderEntitySectionCount; ++i) {
        OlderSectionSentinel(kOlderSentinelEntities + i, sentinel);
        failed +=
            !SentinelAt(bytes, sentinel, static_cast<long>(header.entities[i].start) - kOlderSentinelSize);
    }
    for (int i = 0; i < kOlderTableSectionCount; ++i) {
        const OlderTableSection& table = header.tables[i];
        OlderSectionSentinel(i, sentinel);
        failed += !SentinelAt(bytes, sentinel, static_cast<long>(table.start) - kOlderSentinelSize);
        OlderTableEndSentinel(i, sentinel);
        // The end sentinel is expected directly after the last record: a table at 1000 with 3
        // records of stride 20 must have it at 1060. A wrong count or stride therefore fails here
        // even when the start is right.
        failed +=
            !SentinelAt(bytes, sentinel,
                        static_cast<long>(table.start) + static_cast<long>(table.recordCount) * table.stride);
    }
    return failed;
}

// The head, seed and settings of a checked format straight from the bytes (its section table is not
// trusted) → the format version, or -1.
int HeadOf(const std::vector<std::uint8_t>& bytes, OlderFormatHeader* header) {
    // The length is tested before the version is taken from the bytes, so a file too short for the
    // smallest checked header is refused first.
    if (bytes.size() < static_cast<std::size_t>(OlderHeaderEnd(kOlderCheckedFirst))) return -1;
    const int version = OlderVersionOf(reinterpret_cast<const char*>(bytes.data()));
    if (!OlderFormatIsChecked(version)) return -1;
    // The header is initialised before the copies, since doing it afterwards could wipe the seed
    // and settings just taken.
    OlderFormatHeaderInit(header, version);
    std::memcpy(header->handleSeed, bytes.data() + kOlderHeadSize, kOlderHandleSeedSize);
    std::memcpy(header->settings, bytes.data() + kOlderSettingsStart, kOlderSettingsSize);
    return version;
}

// The section list as the header holds it: read without its checks → true when each section is where
// its own sentinel says, all at one shift (*shift: recorded - found).
bool ListFound(const std::vector<std::uint8_t>& bytes, OlderFormatHeader* header, long* shift) {
    // The check bytes in front of the list are stepped over and not compared, because a damaged
    // header may still hold a usable list.
    const std::size_t at = static_cast<std::size_t>(kOlderSectionsStart + kOlderCheckSize);
    // This one length test covers the whole list, so the two readers below can index the bytes
    // without testing each position.
    if (bytes.size() < at + kOlderEntitySectionCount * kOlderEntitySectionSize +
                           kOlderTableSectionCount * kOlderTableSectionSize)
        return false;
    // Values are stored low byte first and put together byte by byte, so the position needs no
    // alignment: the bytes 34 12 (hex) give 0x1234.
    auto u16 = [&bytes](std::size_t p) { return static_cast<std::uint32_t>(bytes[p] | bytes[p + 1] << 8); };
    auto u32 = [&](std::size_t p) { return u16(p) | u16(p + 2) << 16; };
    std::size_t p = at;
    for (OlderEntitySection& section : header->entities) {
        section.start = u32(p);
        section.end = u32(p + 4);
        section.kind = u32(p + 8);
        p += kOlderEntitySectionSize;
    }
    for (int i = 0; i < kOlderTableSectionCount; ++i) {
        OlderTableSection& table = header->tables[i];
        // The cast to 16 bits brings the sign back: a stored 0xFFFF becomes -1, which is how the
        // test on recordCount below can catch it.
        table.entrySize = static_cast<std::int16_t>(u16(p));
        table.recordCount = static_cast<std::int16_t>(u16(p + 2));
        table.start = u32(p + 4);
        table.stride = static_cast<std::int16_t>(u16(p + 8));
        table.type = static_cast<std::int16_t>(u16(p + 10));
        p += kOlderTableSectionSize;
        // The type expected at this place, a count that is not negative and a stride that agrees
        // with the entry size are cheap signs of an intact list; one mismatch rejects the list and
        // leads the caller to rebuild.
        if (table.type != kOlderTableTypes[i] || table.recordCount < 0 ||
            table.stride != table.entrySize + kOlderTableStrideExtra)
            return false;
    }
    // The shift of the first table, which every other section must share.
    std::uint8_t sentinel[kOlderSentinelSize];
    OlderSectionSentinel(0, sentinel);
    // The search begins after the header, so bytes inside the header that happen to look like the
    // sentinel are not taken for the first table.
    const long found = Find(bytes, sentinel, OlderHeaderEnd(header->formatVersion));
    if (found < 0) return false;
    *shift = static_cast<long>(header->tables[0].start) - (found + kOlderSentinelSize);
    // If the first table is recorded at 5000 but its records begin at 4900, the shift is 100, and
    // a section recorded at 8000 must then have its sentinel ending at 7900. The indexes run over
    // the tables first and the entity sections after them.
    for (int i = 0; i < kOlderSentinelSections; ++i) {
        OlderSectionSentinel(i, sentinel);
        const long start = i < kOlderTableSectionCount
                               ? static_cast<long>(header->tables[i].start)
                               : static_cast<long>(header->entities[i - kOlderTableSectionCount].start);
        if (!SentinelAt(bytes, sentinel, start - *shift - kOlderSentinelSize)) return false;
    }
    return true;
}

// The sections rebuilt from the sentinels alone → true, or false when they cannot be.
bool Rebuild(const std::vector<std::uint8_t>& bytes, OlderFormatHeader* header) {
    // Works on a header already filled by HeadOf: the version and each table's type are read from
    // it and not set here.
    std::uint8_t sentinel[kOlderSentinelSize];
    const long from = OlderHeaderEnd(header->formatVersion);
    long starts[kOlderSentinelSections];
    for (int i = 0; i < kOlderSentinelSections; ++i) {
        OlderSectionSentinel(i, sentinel);
        // A sentinel that is not found leaves -1. That is fatal only for the first table and the
        // three entity sections; another table merely ends up empty.
        starts[i] = Find(bytes, sentinel, from);
    }
    // The four section starts: the tables', then the three entity sections'; each past its sentinel, rising.
    const long four[4] = {starts[0], starts[kOlderSentinelEntities], starts[kOlderSentinelEntities + 1],
                          starts[kOlderSentinelEntities + 2]};
    for (int i = 0; i < 4; ++i) {
        if (four[i] < 0) return false;
        // The order matters because each entity section's end is taken from the start of the next
        // one.
        if (i > 0 && four[i] + kOlderSentinelSize <= four[i - 1] + kOlderSentinelSize) return false;
    }
    const auto length = static_cast<long>(bytes.size());
    for (int i = 0; i < kOlderEntitySectionCount; ++i) {
        OlderEntitySection& section = header->entities[i];
        // four[0] belongs to the tables, so entity section i uses four[i + 1]. For the last
        // section, i = 2, there is no four[4] and the file's length closes it.
        section.start = static_cast<std::uint32_t>(four[i + 1] + kOlderSentinelSize);
        // A section ends where the next one's sentinel begins; the last at the file's end.
        section.end = static_cast<std::uint32_t>(i + 2 < 4 ? four[i + 2] : length);
    }
    for (int i = 0; i < kOlderTableSectionCount; ++i) {
        OlderTableSection& table = header->tables[i];
        OlderTableEndSentinel(i, sentinel);
        // The end is searched for only past the table's own start sentinel, so it cannot come out
        // before the records.
        const long end = starts[i] < 0 ? -1 : Find(bytes, sentinel, starts[i] + kOlderSentinelSize);
        // The stride is computed from the table type, so nothing from the damaged list enters the
        // count.
        const int size = OlderTableRecordSize(table.type) + kOlderTableStrideExtra;
        // These values stand for a table that lacks one of its sentinels: no records, and a start
        // just after the header. That start lies in the file, since the first table's sentinel was
        // found at or after the header's end, so the caller's bounds test still passes.
        table.recordCount = 0;
        table.stride = static_cast<std::int16_t>(size);
        table.entrySize = static_cast<std::int16_t>(size - kOlderTableStrideExtra);
        table.start = static_cast<std::uint32_t>(OlderHeaderEnd(header->formatVersion) + kOlderSentinelSize);
        if (starts[i] < 0 || end < 0) continue;
        const long position = starts[i] + kOlderSentinelSize;
        table.start = static_cast<std::uint32_t>(position);
        // The division drops a partial record: 1050 bytes at a stride of 100 give 10 records. The
        // cap keeps the count within its 16-bit field, and a type with no record size stays at 0.
        if (position < end && size > kOlderTableStrideExtra)
            table.recordCount = static_cast<std::int16_t>(std::min<long>((end - position) / size, INT16_MAX));
    }
    return true;
}

// Raised before each use and not reset here, so it runs on across drawings in the same process.
int g_nameCounter = 0;

}  // namespace

int OlderHeaderValuesCheck(PagedFile* stream) {
    if (!stream) return -1;
    OlderFormatHeader header;
    // The header read is a local copy; only the status reaches the caller.
    const int status = OlderFormatHeaderRead(stream, &header);
    if (status == 0) return 0;
    // A stream error is tested first, since the length test that follows relies on seeking in the
    // same stream.
    if (StreamHasError(stream)) return -1;
    // A file that ends inside its settings: a group was not read.
    if (StreamSeek(stream, 0, 2) == 0 && StreamTell(stream) >= kOlderHeadSize &&
        StreamTell(stream) < kOlderSectionsStart)
        return 1;
    // Tolerant mode turns a failed check into -1, the value also used for a stream error, so the
    // caller cannot tell the two apart by the result.
    return OlderHeaderCheckStateGet().tolerant ? -1 : status;
}

int SectionNameIndex(const char* word) {
    if (!word) return -1;
    // A match is counted from 1 and 0 or less means none, hence the step down by one: a result of
    // 14 is index 13, CP932.
    const int found = MatchKeyword(word, kNames, kSectionNameCount, sizeof(NameEntry), 0);
    return found > 0 ? found - 1 : -1;
}

const char* SectionNameAt(int index) {
    return index >= 0 && index < kSectionNameCount ? kNames[index].name : nullptr;
}

int DefaultTableRecordSize(int type) {
    switch (type) {
        case 1:
            return 260;
        case 2:
            return 256;
        case 3:
            return 1312;
        case 5:
            return 1448;
        case 9:
            return 252;
        case 10:
            return 1456;
        case 11:
            return 260;
        default:
            return 0;
    }
}

char* RecoveryNameGenerate(char* out) {
    // The local date and time as the other command modules take it (the application's date service lies
    // above this layer).
    const std::time_t when = std::time(nullptr);
    std::tm now{};
    // If the local time cannot be had, a zeroed time is used and the name starts R000100, since
    // the month is counted from 0 and raised by one.
    if (!localtime_r(&when, &now)) now = std::tm{};
    const unsigned parts[7] = {
        static_cast<unsigned>(now.tm_year) % 100u,       static_cast<unsigned>(now.tm_mon + 1) % 100u,
        static_cast<unsigned>(now.tm_mday) % 100u,       static_cast<unsigned>(now.tm_hour) % 100u,
        static_cast<unsigned>(now.tm_min) % 100u,        static_cast<unsigned>(now.tm_sec) % 100u,
        static_cast<unsigned>(++g_nameCounter) % 100000u};
    // 5 March 2024, 14:07:09 with the counter at 3 gives R2403051407093. The counter separates
    // names made within the same second, and the longest result, 18 characters, fits the buffer.
    std::snprintf(out, kRecoveryNameSize, "R%02u%02u%02u%02u%02u%02u%u", parts[0], parts[1], parts[2],
                  parts[3], parts[4], parts[5], parts[6]);
    return out;
}

int DefaultTableRecord(int type, LegacyTableEntry* record, int generate) {
    if (!record) return -1;
    // This test has to come before the size lookup, which gives 0 for these types and would turn
    // them into the -1 of an unknown type.
    if (type == 6 || type == 7 || type == 8) {
        // These keep their record: only marked deleted.
        record->flags = 128;
        return 0;
    }
    const int size = DefaultTableRecordSize(type);
    // An unknown type leaves before the record is cleared, so the caller's record stays as it was.
    if (!size) return -1;
    *record = LegacyTableEntry{};
    // These two types take no name and stay all zero, so the rest is skipped.
    if (type == 10 || type == 11) return size;
    char name[kRecoveryNameSize];
    std::snprintf(record->name, sizeof record->name, "%s",
                  generate ? RecoveryNameGenerate(name) : "RECOVERED");
    switch (type) {
        case 1:
            record->word = -1;
            break;
        case 2:
            record->colorIndex = 7;
            break;
        case 3:
            record->reals[0] = 1.0;
            record->reals[1] = 1.0;
            break;
        case 5:
            if (generate)
                MsgTextCopyOr(kOlderRecoveryGroup, kOlderRecoveryMsgLinetypeText, "Recovered linetype",
                              record->description, sizeof record->description);
            record->alignment = 65;
            break;
        case 9:
            if (!generate) record->flagByte = 64;
            break;
        default:
            break;
    }
    return size;
}

int NextValidRecord(int (*read)(int index, LegacyTableEntry* record), int first, int count, int* out) {
    if (!read) return -1;
    LegacyTableEntry record{};
    // A negative first is raised to 0. A record that cannot be read is passed over like a deleted
    // one, so one bad entry does not end the search.
    for (int i = std::max(first, 0); i < count; ++i) {
        if (read(i, &record) == 0 && record.flags < 128) {
            if (out) *out = i;
            return 0;
        }
    }
    return -1;
}

void SectionPositionsShift(OlderFormatHeader* header, long shift) {
    if (!header) return;
    for (OlderEntitySection& section : header->entities) {
        // The subtraction is made in signed long, so a negative shift moves the positions up.
        section.start = static_cast<std::uint32_t>(static_cast<long>(section.start) - shift);
        section.end = static_cast<std::uint32_t>(static_cast<long>(section.end) - shift);
    }
    for (OlderTableSection& table : header->tables)
        table.start = static_cast<std::uint32_t>(static_cast<long>(table.start) - shift);
}

int SectionSentinelsCheck(PagedFile* stream, const OlderFormatHeader* header) {
    std::vector<std::uint8_t> bytes;
    if (!stream || !header || !ReadAll(stream, &bytes)) return -1;
    // Damaged sentinels are a result and not an error: only a missing argument or a failed read
    // gives -1.
    const int failed = Sentinels(bytes, *header);
    if (failed) {
        ConsolePrint(Text(kOlderRecoveryMsgSentinelsDamaged, "%d section sentinels are damaged.\n"), failed);
    } else {
        ConsolePrint("%s", Text(kOlderRecoveryMsgSentinelsSound, "Every section sentinel is sound.\n"));
    }
    return failed;
}

int TableSectionsRecover(PagedFile* stream, OlderFormatHeader* header) {
    std::vector<std::uint8_t> bytes;
    // HeadOf runs last because it needs the bytes. From here on *header is being written, so a
    // caller must not rely on its old contents after a failure.
    if (!stream || !header || !ReadAll(stream, &bytes) || HeadOf(bytes, header) < 0) {
        ConsolePrint("%s", Text(kOlderRecoveryMsgCannotStart, "The recovery cannot start on this file.\n"));
        return -1;
    }
    long shift = 0;
    bool done = false;
    // ListFound stores entries while it is still testing them. The copy keeps a rejected list,
    // with its possibly wrong table types, away from Rebuild, which reads those types from
    // *header.
    OlderFormatHeader listed = *header;
    if (ListFound(bytes, &listed, &shift)) {
        ConsolePrint("%s", Text(kOlderRecoveryMsgListFound, "The section list was found.\n"));
        if (shift) SectionPositionsShift(&listed, shift);
        *header = listed;
        // Run after the shift is taken off, so the positions match the file. It reads the stream
        // once more and only reports: a damaged end sentinel does not fail the recovery.
        IgnoreResult(SectionSentinelsCheck(stream, header));
        done = true;
    } else {
        ConsolePrint("%s", Text(kOlderRecoveryMsgRebuild,
                                "The section list is rebuilt from the section positions.\n"));
        done = Rebuild(bytes, header);
    }
    // The sections must lie in the file.
    const auto length = static_cast<std::uint64_t>(bytes.size());
    // Both the listed and the rebuilt sections pass through this test. done can only go from true
    // to false here, so one section out of range fails the whole recovery.
    for (const OlderEntitySection& section : header->entities)
        done = done && section.start <= section.end && section.end <= length;
    for (const OlderTableSection& table : header->tables)
        done = done && table.start + static_cast<std::uint64_t>(table.recordCount) * table.stride <= length;
    if (!done) {
        char name[256] = {};
        // The name is emptied when the stream cannot supply one, so the message below still gets a
        // valid string.
        if (!StreamGetName(stream, name, sizeof name)) name[0] = '\0';
        ConsolePrint("%s", Text(kOlderRecoveryMsgFailed, "The recovery failed.\n"));
        ConsolePrint(Text(kOlderRecoveryMsgFailedNamed, "The drawing %s could not be recovered.\n"), name);
        return -1;
    }
    // The settings in their older forms are converted as the header read does.
    int counts[4] = {};
    // The order of these types is the order in which the conversion receives its counts; a type
    // without a table leaves 0.
    const int countTypes[4] = {2, 3, 5, 10};
    for (int i = 0; i < 4; ++i)
        for (const OlderTableSection& table : header->tables)
            if (table.type == countTypes[i]) counts[i] = table.recordCount;
    // The conversion comes last because it needs the record counts of the sections finally
    // accepted.
    OlderSettingsConvert(header->settings, header->formatVersion, counts);
    return 0;
}

void OlderHeaderRecoveryInstall() {
    // Has to run before a load for that load to find the recovery.
    OlderFormatRecoverHookSet(&TableSectionsRecover);
}

}  // namespace drafter
