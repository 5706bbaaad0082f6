// The stored layout of an older-format drawing: head and header block, written and checked field by field.
#include "editing/older_format/older_format_layout.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "database/tables/header_vars.h"
#include "editing/legacy_ids.h"
#include "editing/older_format/older_format_sinks.h"
#include "editing/settings_copy.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/status.h"
#include "foundation/stream.h"

namespace drafter {

namespace older_format_layout_detail {

const char* const kBuiltInTexts[] = {
    "The file is not a drawing of an older format.\n",
    "The drawing file ends inside its header.\n",
    "An entity section of the drawing file is damaged.\n",
    "A table section of the drawing file is damaged.\n",
};
const char* const kSettingsText = "The settings of the drawing file are damaged.\n";

int Fail(int item) {
    ConsolePrint("%s", MsgTextOr(kOlderFormatMessageGroup, item, kBuiltInTexts[item - kOlderMsgNotOlderFormat]));
    return kOlderHeaderInvalid;
}

// Little-endian fields into a byte buffer and out of it.
struct Writer {
    std::uint8_t* at;
    void U8(std::uint32_t v) { *at++ = static_cast<std::uint8_t>(v); }
    void U16(std::uint32_t v) {
        U8(v);
        U8(v >> 8);
    }
    void U32(std::uint32_t v) {
        U16(v);
        U16(v >> 16);
    }
};
struct Reader {
    const std::uint8_t* at;
    std::uint32_t U8() { return *at++; }
    std::uint32_t U16() {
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
static_assert(kHeaderLegacyTextLimit + 1 == 249 && kHeaderLegacyLongTextLimit + 1 == 473, "settings layout");
static_assert(kDimVarsFlagCount == 14 && kDimVarsByteCount == 9 && kDimVarsShortCount == 6 &&
                  kDimVarsRealCount == 17 && kDimVarsTextCount == 5 && kDimVarsColorCount == 3 &&
                  kDimVarsLongTextSize == 257,
              "settings layout");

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
        std::uint8_t v = static_cast<std::uint8_t>(*value);
        Bytes(&v, 1);
        if (!storing) *value = v;
    }
    // Little-endian integers of 16 and 32 bits (16-bit ones signed on reading).
    void I16(std::int32_t* value) {
        std::uint8_t b[2] = {static_cast<std::uint8_t>(*value), static_cast<std::uint8_t>(*value >> 8)};
        Bytes(b, 2);
        if (!storing) *value = static_cast<std::int16_t>(b[0] | b[1] << 8);
    }
    void I16(std::int16_t* value) {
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
        std::uint64_t bits = 0;
        std::memcpy(&bits, value, 8);
        std::uint8_t b[8];
        for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(bits >> (8 * i));
        Bytes(b, 8);
        if (storing) return;
        bits = 0;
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
            const std::size_t n = strnlen(buffer, size - 1);
            std::memset(at, 0, size);
            std::memcpy(at, buffer, n);
            at += size;
        } else {
            Bytes(buffer, size);
            buffer[size - 1] = '\0';
        }
    }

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
    ScratchLegacy() : copy_(std::make_unique<HeaderLegacyCopy>()), saved_(HeaderLegacyHooksGet()) {
        for (int which = 0; which < 2; ++which) spaces_[which] = *LegacySpaceSettingsOf(which);
        HeaderLegacyHooks hooks = saved_;
        hooks.copy = copy_.get();
        HeaderLegacyHooksSet(hooks);
    }
    ~ScratchLegacy() {
        HeaderLegacyHooksSet(saved_);
        for (int which = 0; which < 2; ++which) *LegacySpaceSettingsOf(which) = spaces_[which];
    }
    ScratchLegacy(const ScratchLegacy&) = delete;
    ScratchLegacy& operator=(const ScratchLegacy&) = delete;

    HeaderLegacyCopy* Copy() { return copy_.get(); }

private:
    std::unique_ptr<HeaderLegacyCopy> copy_;
    HeaderLegacyHooks saved_;
    LegacySpaceSettings spaces_[2];
};

void WalkGlobals(HeaderLegacyCopy* copy, std::uint8_t* bytes, bool storing) {
    LegacySpaceSettings spaces[2] = {*LegacySpaceSettingsOf(0), *LegacySpaceSettingsOf(1)};
    SettingsWalk walk{bytes, storing};
    walk.Walk(copy, spaces);
    if (!storing)
        for (int which = 0; which < 2; ++which) *LegacySpaceSettingsOf(which) = spaces[which];
}

// The stream's length, or -1.
long StreamLength(PagedFile* stream) {
    if (StreamSeek(stream, 0, 2) != 0) return -1;
    return StreamTell(stream);
}

}  // namespace older_format_layout_detail

using namespace older_format_layout_detail;

char* OlderVersionText(int formatVersion, char* out) {
    if (formatVersion < kOlderFormatFirst || formatVersion > kOlderFormatLast) return nullptr;
    std::snprintf(out, kOlderVersionTextSize + 1, "%s%02d", kOlderVersionPrefix, formatVersion);
    return out;
}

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
    for (OlderEntitySection& section : header->entities) section.start = section.end = kOlderHeaderEnd;
    for (int i = 0; i < kOlderTableSectionCount; ++i) {
        header->tables[i].type = kOlderTableTypes[i];
        header->tables[i].stride = kOlderTableStrideExtra;
        header->tables[i].start = kOlderHeaderEnd;
    }
}

int OlderFormatHeaderWrite(PagedFile* stream, const OlderFormatHeader* header) {
    std::uint8_t bytes[kOlderHeaderEnd] = {};
    char text[kOlderVersionTextSize + 1];
    if (!stream || !OlderVersionText(header->formatVersion, text)) return -1;
    std::memcpy(bytes, text, kOlderVersionTextSize);
    bytes[kOlderVersionTextSize] = static_cast<std::uint8_t>(header->formatVersion);
    std::memcpy(bytes + kOlderHeadSize, header->handleSeed, kOlderHandleSeedSize);
    Writer settings{bytes + kOlderHeadSize + kOlderHandleSeedSize};
    settings.U32(kOlderSettingsSize);
    std::memcpy(bytes + kOlderSettingsStart, header->settings, kOlderSettingsSize);
    Writer w{bytes + kOlderSectionsStart};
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
    return StreamWrite(bytes, 1, sizeof bytes, stream) == sizeof bytes ? 0 : -1;
}

int OlderFormatHeaderRead(PagedFile* stream, OlderFormatHeader* header) {
    std::uint8_t bytes[kOlderHeaderEnd] = {};
    if (!stream) return Fail(kOlderMsgShort);
    const long length = StreamLength(stream);
    if (StreamSeek(stream, 0, 0) != 0) return Fail(kOlderMsgShort);
    const std::size_t got = StreamRead(bytes, 1, sizeof bytes, stream);
    if (got >= static_cast<std::size_t>(kOlderVersionTextSize) &&
        OlderVersionOf(reinterpret_cast<const char*>(bytes)) < 0)
        return Fail(kOlderMsgNotOlderFormat);
    if (got != sizeof bytes || length < kOlderHeaderEnd) return Fail(kOlderMsgShort);
    const int version = OlderVersionOf(reinterpret_cast<const char*>(bytes));
    if (bytes[kOlderVersionTextSize] != version) return Fail(kOlderMsgNotOlderFormat);
    *header = OlderFormatHeader{};
    header->formatVersion = version;
    std::memcpy(header->handleSeed, bytes + kOlderHeadSize, kOlderHandleSeedSize);
    Reader settings{bytes + kOlderHeadSize + kOlderHandleSeedSize};
    if (settings.U32() != static_cast<std::uint32_t>(kOlderSettingsSize)) {
        ConsolePrint("%s", MsgTextOr(kOlderFormatMessageGroup, kOlderMsgSettings, kSettingsText));
        return kOlderHeaderInvalid;
    }
    std::memcpy(header->settings, bytes + kOlderSettingsStart, kOlderSettingsSize);
    Reader r{bytes + kOlderSectionsStart};
    const std::uint32_t kinds[kOlderEntitySectionCount] = {kOlderSectionEntities, kOlderSectionBlocks,
                                                           kOlderSectionThird};
    const auto fileEnd = static_cast<std::uint32_t>(length);
    for (int i = 0; i < kOlderEntitySectionCount; ++i) {
        OlderEntitySection& section = header->entities[i];
        section.start = r.U32();
        section.end = r.U32();
        section.kind = r.U32();
        if (section.kind != kinds[i] || section.start < kOlderHeaderEnd || section.start > section.end ||
            section.end > fileEnd)
            return Fail(kOlderMsgSection);
    }
    for (int i = 0; i < kOlderTableSectionCount; ++i) {
        OlderTableSection& table = header->tables[i];
        table.entrySize = static_cast<std::int16_t>(r.U16());
        table.recordCount = static_cast<std::int16_t>(r.U16());
        table.start = r.U32();
        table.stride = static_cast<std::int16_t>(r.U16());
        table.type = static_cast<std::int16_t>(r.U16());
        const std::uint64_t end = static_cast<std::uint64_t>(table.start) +
                                  static_cast<std::uint64_t>(table.recordCount < 0 ? 0 : table.recordCount) *
                                      static_cast<std::uint64_t>(table.stride < 0 ? 0 : table.stride);
        if (table.type != kOlderTableTypes[i] || table.recordCount < 0 || table.entrySize < 0 ||
            table.stride != table.entrySize + kOlderTableStrideExtra || table.start < kOlderHeaderEnd ||
            end > fileEnd)
            return Fail(kOlderMsgTable);
    }
    stream->formatVersion = static_cast<std::uint8_t>(version);
    return 0;
}

int OlderSettingsEncode(HeaderVars* header, std::uint8_t* out) {
    if (!header || !out) return kStatusNullArgument;
    // A current drawing's latest settings are the command layer's.
    if (HeaderVarsIsCurrent(header) && HeaderLegacyHooksGet().copy && HeaderLegacyHooksGet().syncFromLegacy)
        HeaderLegacyHooksGet().syncFromLegacy(header);
    int status = kStatusOk;
    {
        ScratchLegacy scratch;
        status = HeaderSyncToLegacy(header);
        if (status == kStatusOk) WalkGlobals(scratch.Copy(), out, true);
    }
    // The index caches may now hold this drawing's records, which need not be the current drawing's.
    LegacyIdCachesReset();
    return status;
}

int OlderSettingsDecode(const std::uint8_t* in, HeaderVars* header) {
    if (!in || !header) return kStatusNullArgument;
    std::uint8_t bytes[kOlderSettingsSize];
    std::memcpy(bytes, in, sizeof bytes);
    int status = kStatusOk;
    {
        ScratchLegacy scratch;
        WalkGlobals(scratch.Copy(), bytes, false);
        status = HeaderSyncFromLegacy(header);
    }
    if (status == kStatusOk || status == kStatusOutOfMemory) return status;
    ConsolePrint("%s", MsgTextOr(kOlderFormatMessageGroup, kOlderMsgSettings, kSettingsText));
    return kOlderHeaderInvalid;
}

}  // namespace drafter
