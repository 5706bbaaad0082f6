// The stored layout of an older-format drawing: head and header block, written and checked field by field.
#include "editing/older_format/older_format_layout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "database/tables/header_vars.h"
#include "database/tables/legacy_table.h"
#include "drawingfile/table_file.h"
#include "editing/legacy_ids.h"
#include "editing/older_format/older_format_sinks.h"
#include "editing/settings_copy.h"
#include "foundation/crc16.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/status.h"
#include "foundation/stream.h"

namespace drafter {

namespace older_format_layout_detail {

// Packs the fixed-size header of an older-format drawing into bytes and back, and moves its
// settings block to and from a drawing's header variables. OlderFormatHeaderRead checks the header
// from front to back, then has OlderSettingsConvert bring the settings to the newest layout in
// place; OlderSettingsDecode expects that converted block. Writing goes through
// OlderSettingsEncode for the settings and OlderFormatHeaderWrite for the whole header. Settings
// pass through the legacy copy and the space globals, which ScratchLegacy swaps out and restores.
// A shared check state decides whether failed checks print or wait.
const char* const kBuiltInTexts[] = {
    "The file is not a drawing of an older format.\n",
    "The drawing file ends inside its header.\n",
    "An entity section of the drawing file is damaged.\n",
    "A table section of the drawing file is damaged.\n",
};
// Kept apart from kBuiltInTexts, so its users print it themselves instead of going through Fail.
const char* const kSettingsText = "The settings of the drawing file are damaged.\n";

// The item must be one of the four consecutive numbers that start at kOlderMsgNotOlderFormat,
// because the difference indexes kBuiltInTexts directly.
int Fail(int item) {
    ConsolePrint("%s", MsgTextOr(kOlderFormatMessageGroup, item, kBuiltInTexts[item - kOlderMsgNotOlderFormat]));
    return kOlderHeaderInvalid;
}

// Little-endian fields into a byte buffer and out of it.
struct Writer {
    // Moves on with every byte and knows no end, so the caller's buffer must hold everything that
    // is written.
    std::uint8_t* at;
    void U8(std::uint32_t v) { *at++ = static_cast<std::uint8_t>(v); }
    void U16(std::uint32_t v) {
        U8(v);
        U8(v >> 8);
    }
    void U32(std::uint32_t v) {
        // Low half first: 0x12345678 goes out as 78 56 34 12. The cast in U8 drops the higher
        // bits, so no masking is needed.
        U16(v);
        U16(v >> 16);
    }
};
struct Reader {
    const std::uint8_t* at;
    std::uint32_t U8() { return *at++; }
    std::uint32_t U16() {
        // The low part is read in a statement of its own because C++ does not fix which operand of
        // | is evaluated first; in one expression the bytes could come in swapped.
        const std::uint32_t low = U8();
        return low | U8() << 8;
    }
    std::uint32_t U32() {
        const std::uint32_t low = U16();
        return low | U16() << 16;
    }
};

// The stored settings field by field: one routine walks the layout in both directions, so that writing
// and reading cannot drift apart.
static_assert(kHeaderFlagCount == 26 && kHeaderShortCount == 31 && kHeaderRealCount == 21, "settings layout");
// These limits set how many bytes a text takes in the file. Changing one would move every field
// behind it, so the build stops here first.
static_assert(kHeaderLegacyTextLimit + 1 == 249 && kHeaderLegacyLongTextLimit + 1 == 473, "settings layout");
static_assert(kDimVarsFlagCount == 14 && kDimVarsByteCount == 9 && kDimVarsShortCount == 6 &&
                  kDimVarsRealCount == 17 && kDimVarsTextCount == 5 && kDimVarsColorCount == 3 &&
                  kDimVarsLongTextSize == 257,
              "settings layout");

// The pointer advances by the same amount in both directions. Neither the buffer nor the total is
// checked, so a caller must supply the whole settings block.
struct SettingsWalk {
    std::uint8_t* at;
    bool storing;  // true: values into bytes

    void Bytes(void* value, std::size_t size) {
        if (storing) {
            std::memcpy(at, value, size);
        } else {
            std::memcpy(value, at, size);
        }
        at += size;
    }
    void U8(std::int32_t* value) {
        // When reading, this first value is overwritten by Bytes; the result is then 0 to 255,
        // never negative.
        std::uint8_t v = static_cast<std::uint8_t>(*value);
        Bytes(&v, 1);
        if (!storing) *value = v;
    }
    // Little-endian integers of 16 and 32 bits (16-bit ones signed on reading).
    void I16(std::int32_t* value) {
        // Storing keeps the low 16 bits alone, so 70000 is stored as 4464. Reading extends the
        // sign: the bytes FF FF become -1.
        std::uint8_t b[2] = {static_cast<std::uint8_t>(*value), static_cast<std::uint8_t>(*value >> 8)};
        Bytes(b, 2);
        if (!storing) *value = static_cast<std::int16_t>(b[0] | b[1] << 8);
    }
    void I16(std::int16_t* value) {
        // Goes through the 32-bit overload so that both share one byte order. When storing, the
        // value is assigned back unchanged.
        std::int32_t v = *value;
        I16(&v);
        *value = static_cast<std::int16_t>(v);
    }
    void I32(std::int32_t* value) {
        const auto u = static_cast<std::uint32_t>(*value);
        std::uint8_t b[4] = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                             static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
        Bytes(b, 4);
        if (!storing)
            *value = static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                                               static_cast<std::uint32_t>(b[2]) << 16 |
                                               static_cast<std::uint32_t>(b[3]) << 24);
    }
    void Real(double* value) {
        // The bits are taken as one integer and split by shifts, which makes the stored order
        // independent of the machine: 1.0 is 0x3FF0000000000000 and ends with the bytes F0 3F.
        std::uint64_t bits = 0;
        std::memcpy(&bits, value, 8);
        std::uint8_t b[8];
        for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(bits >> (8 * i));
        Bytes(b, 8);
        if (storing) return;
        bits = 0;
        // Starts with the last stored byte, since that one holds the highest bits.
        for (int i = 7; i >= 0; --i) bits = bits << 8 | b[i];
        std::memcpy(value, &bits, 8);
    }
    void P3(double* x, double* y, double* z) {
        Real(x);
        Real(y);
        Real(z);
    }
    // A text buffer; a text that fills it is cut by one on reading.
    void Text(char* buffer, std::size_t size) {
        if (storing) {
            // Searches at most size - 1 characters, so at least one zero always follows the text
            // in the file. Clearing the field first keeps whatever lies behind the terminator in
            // the buffer out of the file.
            const std::size_t n = strnlen(buffer, size - 1);
            std::memset(at, 0, size);
            std::memcpy(at, buffer, n);
            at += size;
        } else {
            Bytes(buffer, size);
            buffer[size - 1] = '\0';
        }
    }

    // The order of these calls is the file layout itself. Moving, adding or dropping one changes
    // reading and writing together, so a round trip would still work while existing files would be
    // misread.
    void Walk(HeaderLegacyCopy* c, LegacySpaceSettings* spaces) {
        for (int i = 0; i < 4; ++i) Real(&c->reals[kHeaderPosFirstReals + i]);
        for (auto& text : c->texts) Text(text, sizeof text);
        I16(&c->values[kHeaderPosColor]);
        for (int i = 0; i < kHeaderFlagCount; ++i) I32(&c->values[kHeaderPosFlags + i]);
        for (int i = 0; i < kHeaderShortCount; ++i) I16(&c->values[kHeaderPosShorts + i]);
        for (int i = 0; i < kHeaderRealCount; ++i) Real(&c->reals[kHeaderPosReals + i]);
        Text(c->longText, sizeof c->longText);
        I16(&c->values[kHeaderPosSecondColor]);
        for (int i = 0; i < 4; ++i) I16(&c->values[kHeaderPosCurrentIds + i]);
        for (int i = 0; i < 2; ++i) Real(&c->reals[kHeaderPosSpaces + i]);
        // Both spaces follow one another, each with its complete group of points, plane points,
        // origin, axes and index, before the dimension variables begin.
        for (int which = 0; which < 2; ++which) {
            LegacySpaceSettings& g = spaces[which];
            for (Point3& p : g.points) P3(&p.x, &p.y, &p.z);
            for (Point2& p : g.planePoints) {
                Real(&p.x);
                Real(&p.y);
            }
            P3(&g.origin.x, &g.origin.y, &g.origin.z);
            for (Vector3& v : g.axes) P3(&v.x, &v.y, &v.z);
            I16(&g.ucsIndex);
        }
        HeaderLegacyDimVars& d = c->dimVars;
        for (std::int32_t& flag : d.flags) I32(&flag);
        for (std::int32_t& byte : d.bytes) U8(&byte);
        for (std::int32_t& value : d.shorts) I16(&value);
        I16(&d.textStyleIndex);
        for (double& real : d.reals) Real(&real);
        for (auto& text : d.texts) Text(text, sizeof text);
        for (std::int32_t& colour : d.colors) I16(&colour);
    }
};

// A scratch legacy copy installed in place of the command layer's for one settings copy; the space
// globals are kept aside and come back with the command layer's copy.
class ScratchLegacy {
public:
    // The hooks are saved by value before the swap. The scratch copy starts out value-initialized,
    // so nothing of the command layer's copy shows through.
    ScratchLegacy() : copy_(std::make_unique<HeaderLegacyCopy>()), saved_(HeaderLegacyHooksGet()) {
        for (int which = 0; which < 2; ++which) spaces_[which] = *LegacySpaceSettingsOf(which);
        // Only the copy pointer is exchanged; the other hooks stay installed because the sync
        // routines may still need them.
        HeaderLegacyHooks hooks = saved_;
        hooks.copy = copy_.get();
        HeaderLegacyHooksSet(hooks);
    }
    ~ScratchLegacy() {
        // The hooks go back before copy_ is freed, as members are destroyed after this body. The
        // installed pointer therefore never refers to a freed copy.
        HeaderLegacyHooksSet(saved_);
        for (int which = 0; which < 2; ++which) *LegacySpaceSettingsOf(which) = spaces_[which];
    }
    // A second object with the same saved state would restore it twice, possibly over newer
    // settings.
    ScratchLegacy(const ScratchLegacy&) = delete;
    ScratchLegacy& operator=(const ScratchLegacy&) = delete;

    HeaderLegacyCopy* Copy() { return copy_.get(); }

private:
    std::unique_ptr<HeaderLegacyCopy> copy_;
    HeaderLegacyHooks saved_;
    LegacySpaceSettings spaces_[2];
};

void WalkGlobals(HeaderLegacyCopy* copy, std::uint8_t* bytes, bool storing) {
    // The walk works on local copies of the two spaces. They are written back only when reading,
    // so storing leaves the globals as they were.
    LegacySpaceSettings spaces[2] = {*LegacySpaceSettingsOf(0), *LegacySpaceSettingsOf(1)};
    SettingsWalk walk{bytes, storing};
    walk.Walk(copy, spaces);
    if (!storing)
        for (int which = 0; which < 2; ++which) *LegacySpaceSettingsOf(which) = spaces[which];
}

// A failed check of formats 14 to 18: in tolerant mode the message waits in the pending text, otherwise it
// is printed → 61.
int CheckFail(int item, const char* fallback, const char* argument, long first = 0, long second = 0) {
    // The fallback and the message text must fit the call: one %s when an argument is given,
    // otherwise two %ld. An empty argument still counts as given; only null selects the numbers.
    OlderHeaderCheckState& state = OlderHeaderCheckStateGet();
    char text[sizeof state.text];
    const char* format = MsgTextOr(kOlderCheckGroup, item, fallback);
    if (argument) {
        std::snprintf(text, sizeof text, format, argument);
    } else {
        std::snprintf(text, sizeof text, format, first, second);
    }
    if (state.tolerant) {
        // The first message is kept while one is pending, so a later failure, which may just
        // follow from the first, does not replace it. Nothing here clears the flag.
        if (!state.pending) std::memcpy(state.text, text, sizeof text);
        state.pending = 1;
    } else {
        ConsolePrint("%s", text);
    }
    return kOlderHeaderInvalid;
}

// The stream's length, or -1.
long StreamLength(PagedFile* stream) {
    // Leaves the position at the end of the stream, so the caller has to seek before it reads.
    if (StreamSeek(stream, 0, 2) != 0) return -1;
    return StreamTell(stream);
}

}  // namespace older_format_layout_detail

using namespace older_format_layout_detail;

// One state for the whole program, handed out by reference: a change to tolerant affects the next
// CheckFail, and the pending text stays until someone clears it.
OlderHeaderCheckState& OlderHeaderCheckStateGet() {
    static OlderHeaderCheckState state;
    return state;
}

// Writes kOlderSentinelSize bytes to out. The last byte of the loop's result is replaced by the
// number: section 2 ends in A2.
void OlderSectionSentinel(int section, std::uint8_t* out) {
    // The header sentinel turned about, the section's number in the last byte.
    for (int i = 0; i < kOlderSentinelSize; ++i)
        out[i] = kOlderHeaderSentinel[kOlderSentinelSize - 1 - i] ^ 0x5A;
    out[kOlderSentinelSize - 1] = static_cast<std::uint8_t>(0xA0 + section);
}

// Unlike the section sentinel this keeps the header sentinel's order and uses another mask. Table
// 3 ends in E3, so with small numbers the last bytes of the two kinds differ as well.
void OlderTableEndSentinel(int table, std::uint8_t* out) {
    for (int i = 0; i < kOlderSentinelSize; ++i) out[i] = kOlderHeaderSentinel[i] ^ 0xC3;
    out[kOlderSentinelSize - 1] = static_cast<std::uint8_t>(0xE0 + table);
}

// Measures the size instead of computing it: one default record is written to a scratch stream and
// the position after it is the answer. An unknown type or a failed measurement gives 0.
int OlderTableRecordSize(int type) {
    int index = -1;
    for (int i = 0; i < kOlderTableSectionCount; ++i)
        if (kOlderTableTypes[i] == type) index = i;
    if (index < 0) return 0;
    static int sizes[kOlderTableSectionCount] = {};
    // A 0 means not yet measured, so a failure is not remembered and the next call tries again.
    if (!sizes[index]) {
        // What the table-file writer takes for a default record of the type.
        PagedFile* scratch = StreamOpen(nullptr, "t");
        if (!scratch) return 0;
        // The size is that of the first checked format, whichever format the caller is dealing
        // with.
        scratch->formatVersion = kOlderCheckedFirst;
        auto entry = std::make_unique<LegacyTableEntry>();
        *entry = LegacyTableEntry{};
        TableFileAccess measure{};
        measure.stream = scratch;
        measure.type = static_cast<std::int16_t>(type);
        if (TableFileWriteRecord(&measure, 0, entry.get()) == 1)
            sizes[index] = static_cast<int>(StreamTell(scratch));
        StreamClose(scratch);
    }
    return sizes[index];
}

// Decodes the block, adjusts it for its version and stores it back over itself. Run it once per
// block: a stored 32763 becomes 0 at the end, and a second run would turn that 0 into 3020. The
// counts come in the order layer, text style, linetype, dimension style, matching the current ids.
void OlderSettingsConvert(std::uint8_t* settings, int version, const int recordCounts[4]) {
    auto copy = std::make_unique<HeaderLegacyCopy>();
    LegacySpaceSettings spaces[2] = {};
    SettingsWalk{settings, false}.Walk(copy.get(), spaces);
    std::int32_t* v = copy->values;
    HeaderLegacyDimVars& d = copy->dimVars;
    // The version steps are cumulative: a version 4 block goes through every one of them, a
    // version 14 block starts with the linetype.
    if (version < 5 && v[kHeaderPosEchoLevel] == 1) v[kHeaderPosEchoLevel] = 2;
    if (version <= 9) d.bytes[0] = 0;
    if (version <= 13) {
        d.bytes[1] = 0;
        v[kHeaderPosOptionBits] = 0;
        v[kHeaderPosUnitMode] = 0;
        v[kHeaderPosAttributeDialog] = 0;
        v[kHeaderPosAttributeRequest] = 1;
    }
    // Up to version 15 the numbers 255 and 256 mean by block and by layer. They must be translated
    // before the limit below, or with 8 linetypes a stored 256 would be cut to 8 and the meaning
    // lost.
    std::int32_t& linetype = v[kHeaderPosCurrentIds + 2];
    if (version <= 15) {
        if (linetype == 255)
            linetype = kLinetypePositionByBlock;
        else if (linetype == 256)
            linetype = kLinetypePositionByLayer;
    }
    for (int i = 0; i < 4; ++i) {
        std::int32_t& index = v[kHeaderPosCurrentIds + i];
        // The two special positions are not record numbers and must escape the limit. Other
        // indexes are cut to the count: 7 with 3 layers becomes 3.
        if (i == 2 && (index == kLinetypePositionByBlock || index == kLinetypePositionByLayer)) continue;
        if (index > recordCounts[i]) index = recordCounts[i];
    }
    // Up to version 16 the fourth text is replaced by the first two joined, so "ab" and "cd" give
    // "abcd".
    if (version <= 16) {
        // Cut to the buffer: a text that fills it is cut by one when read anyway.
        std::string joined = std::string(copy->texts[0]) + copy->texts[1];
        joined.resize(std::min(joined.size(), sizeof copy->texts[3] - 1));
        std::memset(copy->texts[3], 0, sizeof copy->texts[3]);
        std::memcpy(copy->texts[3], joined.data(), joined.size());
    }
    // Applies to every version. The test is a single chain, so the 0 made from 32763 stays 0 and
    // is not taken for an unset value.
    std::int32_t& last = v[kHeaderPosShorts + kHeaderShortCount - 1];
    if (last == 0) {
        last = 3020;
    } else if (last == 32763) {
        last = 0;
    }
    SettingsWalk{settings, true}.Walk(copy.get(), spaces);
}

// The buffer needs kOlderVersionTextSize + 1 characters. The number has two digits, so version 9
// ends in "09"; outside the known range out is left untouched and the answer is null.
char* OlderVersionText(int formatVersion, char* out) {
    if (formatVersion < kOlderFormatFirst || formatVersion > kOlderFormatLast) return nullptr;
    std::snprintf(out, kOlderVersionTextSize + 1, "%s%02d", kOlderVersionPrefix, formatVersion);
    return out;
}

// Builds each known text and compares it, so it always agrees with OlderVersionText. The input
// needs no terminator but must have kOlderVersionTextSize readable bytes.
int OlderVersionOf(const char* text) {
    char want[kOlderVersionTextSize + 1];
    for (int version = kOlderFormatFirst; version <= kOlderFormatLast; ++version)
        if (std::memcmp(text, OlderVersionText(version, want), kOlderVersionTextSize) == 0) return version;
    return -1;
}

void OlderFormatHeaderInit(OlderFormatHeader* header, int formatVersion) {
    *header = OlderFormatHeader{};
    header->formatVersion = formatVersion;
    header->entities[0].kind = kOlderSectionEntities;
    header->entities[1].kind = kOlderSectionBlocks;
    header->entities[2].kind = kOlderSectionThird;
    // Empty sections where the first one would begin (after its sentinel in a checked format).
    const auto start = static_cast<std::uint32_t>(
        OlderHeaderEnd(formatVersion) + (OlderFormatIsChecked(formatVersion) ? kOlderSentinelSize : 0));
    for (OlderEntitySection& section : header->entities) section.start = section.end = start;
    for (int i = 0; i < kOlderTableSectionCount; ++i) {
        header->tables[i].type = kOlderTableTypes[i];
        // An entry of size 0 still has the extra as its stride; OlderFormatHeaderRead refuses a
        // table whose stride is not the entry size plus this extra.
        header->tables[i].stride = kOlderTableStrideExtra;
        header->tables[i].start = start;
    }
}

// Answers 0, or -1 for a null stream, an unknown version, a failed seek or a short write.
// Everything is built in memory first, so the first two leave the stream untouched.
int OlderFormatHeaderWrite(PagedFile* stream, const OlderFormatHeader* header) {
    std::uint8_t bytes[kOlderHeaderEnd + kOlderCheckSize] = {};
    char text[kOlderVersionTextSize + 1];
    if (!stream || !OlderVersionText(header->formatVersion, text)) return -1;
    const bool checked = OlderFormatIsChecked(header->formatVersion);
    std::memcpy(bytes, text, kOlderVersionTextSize);
    // The version is stored a second time as a plain byte, and the reader insists that both agree.
    bytes[kOlderVersionTextSize] = static_cast<std::uint8_t>(header->formatVersion);
    std::memcpy(bytes + kOlderHeadSize, header->handleSeed, kOlderHandleSeedSize);
    Writer settings{bytes + kOlderHeadSize + kOlderHandleSeedSize};
    settings.U32(kOlderSettingsSize);
    std::memcpy(bytes + kOlderSettingsStart, header->settings, kOlderSettingsSize);
    if (checked) {
        // The check value is taken once the version, handle seed and settings are in place. It
        // covers nothing from kOlderSectionsStart on, so section positions may change without
        // affecting it.
        Crc16Register crc;
        Crc16Seed(&crc);
        Crc16UpdateState(&crc, bytes, kOlderSectionsStart);
        // High byte first, against the little-endian order of the other fields; the reader
        // compares in the same order.
        bytes[kOlderSectionsStart] = static_cast<std::uint8_t>(crc.high);
        bytes[kOlderSectionsStart + 1] = static_cast<std::uint8_t>(crc.low);
        std::memcpy(bytes + kOlderSectionsStart + kOlderCheckWordSize, kOlderHeaderSentinel,
                    kOlderSentinelSize);
    }
    // In a checked format the section directory begins kOlderCheckSize later, behind the check
    // word and sentinel. Entity sections and tables take 12 bytes each.
    Writer w{bytes + kOlderSectionsStart + (checked ? kOlderCheckSize : 0)};
    for (const OlderEntitySection& section : header->entities) {
        w.U32(section.start);
        w.U32(section.end);
        w.U32(section.kind);
    }
    for (const OlderTableSection& table : header->tables) {
        w.U16(static_cast<std::uint16_t>(table.entrySize));
        w.U16(static_cast<std::uint16_t>(table.recordCount));
        w.U32(table.start);
        w.U16(static_cast<std::uint16_t>(table.stride));
        w.U16(static_cast<std::uint16_t>(table.type));
    }
    if (StreamSeek(stream, 0, 0) != 0) return -1;
    const auto size = static_cast<std::size_t>(OlderHeaderEnd(header->formatVersion));
    return StreamWrite(bytes, 1, size, stream) == size ? 0 : -1;
}

// Any failure gives kOlderHeaderInvalid. The header is filled as the checks go on, so after a
// failure its contents must not be used.
int OlderFormatHeaderRead(PagedFile* stream, OlderFormatHeader* header) {
    std::uint8_t bytes[kOlderHeaderEnd + kOlderCheckSize] = {};
    if (!stream) return Fail(kOlderMsgShort);
    const long length = StreamLength(stream);
    if (StreamSeek(stream, 0, 0) != 0) return Fail(kOlderMsgShort);
    // Asks for the longer, checked form because the version is not known yet. Getting less is no
    // error here; the length is judged once the version tells which form applies.
    const std::size_t got = StreamRead(bytes, 1, sizeof bytes, stream);
    if (got >= static_cast<std::size_t>(kOlderVersionTextSize) &&
        OlderVersionOf(reinterpret_cast<const char*>(bytes)) < 0)
        return Fail(kOlderMsgNotOlderFormat);
    // A file too short for the version text gets -1 and goes on to the length check, so it is not
    // reported as a foreign format.
    const int version = got >= static_cast<std::size_t>(kOlderVersionTextSize)
                            ? OlderVersionOf(reinterpret_cast<const char*>(bytes))
                            : -1;
    const bool checked = OlderFormatIsChecked(version);
    const int headerEnd = OlderHeaderEnd(version);
    if (got < static_cast<std::size_t>(headerEnd) || length < headerEnd) {
        // Tolerant mode keeps the check's own message for the loader.
        if (checked && OlderHeaderCheckStateGet().tolerant)
            static_cast<void>(
                CheckFail(kOlderCheckMsgHead, "The header of the drawing file was not read.\n", ""));
        return Fail(kOlderMsgShort);
    }
    if (bytes[kOlderVersionTextSize] != version) return Fail(kOlderMsgNotOlderFormat);
    *header = OlderFormatHeader{};
    header->formatVersion = version;
    std::memcpy(header->handleSeed, bytes + kOlderHeadSize, kOlderHandleSeedSize);
    Reader settings{bytes + kOlderHeadSize + kOlderHandleSeedSize};
    // The size must match exactly, since SettingsWalk reads a fixed layout and could not skip or
    // supply fields.
    if (settings.U32() != static_cast<std::uint32_t>(kOlderSettingsSize)) {
        ConsolePrint("%s", MsgTextOr(kOlderFormatMessageGroup, kOlderMsgSettings, kSettingsText));
        return kOlderHeaderInvalid;
    }
    std::memcpy(header->settings, bytes + kOlderSettingsStart, kOlderSettingsSize);
    if (checked) {
        // The check word covers the bytes before it; the sentinel is compared to its last byte.
        Crc16Register crc;
        // Computed over the raw bytes, before the settings are converted; the converted block
        // would no longer match the stored value.
        Crc16Seed(&crc);
        Crc16UpdateState(&crc, bytes, kOlderSectionsStart);
        char name[256] = {};
        // The name serves the messages alone, so failing to get it leaves it empty and does not
        // refuse the file.
        if (!StreamGetName(stream, name, sizeof name)) name[0] = '\0';
        if (bytes[kOlderSectionsStart] != (crc.high & 0xFF) ||
            bytes[kOlderSectionsStart + 1] != (crc.low & 0xFF)) {
            const bool tolerant = OlderHeaderCheckStateGet().tolerant;
            return CheckFail(tolerant ? kOlderCheckMsgWordTolerant : kOlderCheckMsgWord,
                             "The header of the drawing file %s is damaged (check value).\n", name);
        }
        if (std::memcmp(bytes + kOlderSectionsStart + kOlderCheckWordSize, kOlderHeaderSentinel,
                        kOlderSentinelSize) != 0) {
            const bool tolerant = OlderHeaderCheckStateGet().tolerant;
            return CheckFail(tolerant ? kOlderCheckMsgSentinelTolerant : kOlderCheckMsgSentinel,
                             "The header of the drawing file %s is damaged (sentinel).\n", name);
        }
    }
    Reader r{bytes + kOlderSectionsStart + (checked ? kOlderCheckSize : 0)};
    const std::uint32_t kinds[kOlderEntitySectionCount] = {kOlderSectionEntities, kOlderSectionBlocks,
                                                           kOlderSectionThird};
    const auto fileEnd = static_cast<std::uint32_t>(length);
    for (int i = 0; i < kOlderEntitySectionCount; ++i) {
        OlderEntitySection& section = header->entities[i];
        section.start = r.U32();
        section.end = r.U32();
        section.kind = r.U32();
        // An empty section passes, with start equal to end, and an end exactly at the file's
        // length does too. The kinds must come in the fixed order.
        if (section.kind != kinds[i] || section.start < static_cast<std::uint32_t>(headerEnd) ||
            section.start > section.end || section.end > fileEnd)
            return Fail(kOlderMsgSection);
    }
    for (int i = 0; i < kOlderTableSectionCount; ++i) {
        OlderTableSection& table = header->tables[i];
        table.entrySize = static_cast<std::int16_t>(r.U16());
        table.recordCount = static_cast<std::int16_t>(r.U16());
        table.start = r.U32();
        table.stride = static_cast<std::int16_t>(r.U16());
        table.type = static_cast<std::int16_t>(r.U16());
        // Computed in 64 bits so that the sum cannot wrap: start 0xFFFFFFF0 with 2 records of 16
        // gives 0x100000010 and is refused, where 32 bits would give 0x10. Negative counts and
        // strides count as 0 here and are left to the test below.
        const std::uint64_t end = static_cast<std::uint64_t>(table.start) +
                                  static_cast<std::uint64_t>(table.recordCount < 0 ? 0 : table.recordCount) *
                                      static_cast<std::uint64_t>(table.stride < 0 ? 0 : table.stride);
        if (table.type != kOlderTableTypes[i] || table.recordCount < 0 || table.entrySize < 0 ||
            table.stride != table.entrySize + kOlderTableStrideExtra ||
            table.start < static_cast<std::uint32_t>(headerEnd) || end > fileEnd)
            return Fail(kOlderMsgTable);
    }
    // The header ends where the first section's sentinel begins.
    if (checked && header->tables[0].start != static_cast<std::uint32_t>(headerEnd) + kOlderSentinelSize) {
        const long expected = static_cast<long>(header->tables[0].start) - kOlderSentinelSize;
        return CheckFail(kOlderCheckMsgLength, "The header of the drawing file ends at %ld, not at %ld.\n",
                         nullptr, static_cast<long>(headerEnd), expected);
    }
    // Collected in the order of the current ids, which OlderSettingsConvert relies on. A type
    // without a table would keep the count 0.
    int counts[4] = {};
    const int countTypes[4] = {2, 3, 5, 10};  // layer, text style, linetype, dimension style
    for (int i = 0; i < 4; ++i)
        for (const OlderTableSection& table : header->tables)
            if (table.type == countTypes[i]) counts[i] = table.recordCount;
    OlderSettingsConvert(header->settings, version, counts);
    // Set last, so a refused file leaves the stream's version as it was.
    stream->formatVersion = static_cast<std::uint8_t>(version);
    return 0;
}

// On a failure of the sync, out is not written. Otherwise it receives the whole settings block in
// the newest layout, and the header's own version plays no part.
int OlderSettingsEncode(HeaderVars* header, std::uint8_t* out) {
    if (!header || !out) return kStatusNullArgument;
    // A current drawing's latest settings are the command layer's.
    if (HeaderVarsIsCurrent(header) && HeaderLegacyHooksGet().copy && HeaderLegacyHooksGet().syncFromLegacy)
        HeaderLegacyHooksGet().syncFromLegacy(header);
    int status = kStatusOk;
    {
        // The block ends the scratch copy's life, so the command layer's copy and the space
        // globals are back before the caches are reset.
        ScratchLegacy scratch;
        status = HeaderSyncToLegacy(header);
        if (status == kStatusOk) WalkGlobals(scratch.Copy(), out, true);
    }
    // The index caches may now hold this drawing's records, which need not be the current drawing's.
    LegacyIdCachesReset();
    return status;
}

// Does no version adjustment, so the block must already have been through OlderSettingsConvert or
// come from OlderSettingsEncode.
int OlderSettingsDecode(const std::uint8_t* in, HeaderVars* header) {
    if (!in || !header) return kStatusNullArgument;
    std::uint8_t bytes[kOlderSettingsSize];
    // SettingsWalk takes a writable pointer for both directions, hence the local copy of the
    // constant input.
    std::memcpy(bytes, in, sizeof bytes);
    int status = kStatusOk;
    {
        ScratchLegacy scratch;
        // Reading puts the two spaces into the globals, where the sync can find them along with
        // the scratch copy; the destructor then restores the session's own values.
        WalkGlobals(scratch.Copy(), bytes, false);
        status = HeaderSyncFromLegacy(header);
    }
    // Running out of memory says nothing about the file, so it is passed on without the message.
    // Other failures are reported as damaged settings.
    if (status == kStatusOk || status == kStatusOutOfMemory) return status;
    ConsolePrint("%s", MsgTextOr(kOlderFormatMessageGroup, kOlderMsgSettings, kSettingsText));
    return kOlderHeaderInvalid;
}

}  // namespace drafter
