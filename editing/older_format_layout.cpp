// The stored layout of an older-format drawing: head and header block, written and checked field by field.
#include "editing/older_format_layout.h"

#include <cstdio>
#include <cstring>

#include "editing/older_format_sinks.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/stream.h"

namespace drafter {

namespace older_format_layout_detail {

// Converts an OlderFormatHeader to the fixed block of kOlderHeaderEnd bytes at the start of the
// stream and back. Both directions go through a byte buffer, so the layout depends neither on the
// machine's byte order nor on struct padding. Nothing in the bytes names a field, so the Writer
// calls in OlderFormatHeaderWrite and the Reader calls in OlderFormatHeaderRead must keep the same
// order and widths. Writing checks only the stream and the version, while reading checks every
// section against the file length and reports through Fail.
const char* const kBuiltInTexts[] = {
    "The file is not a drawing of an older format.\n",
    "The drawing file ends inside its header.\n",
    "An entity section of the drawing file is damaged.\n",
    "A table section of the drawing file is damaged.\n",
};

int Fail(int item) {
    // The item minus the first item number is the index into kBuiltInTexts, so the texts must stay
    // in the order of the item numbers.
    ConsolePrint("%s", MsgTextOr(kOlderFormatMessageGroup, item, kBuiltInTexts[item - kOlderMsgNotOlderFormat]));
    return kOlderHeaderInvalid;
}

// Little-endian fields into a byte buffer and out of it.
struct Writer {
    // No end is kept: the caller must supply a buffer large enough for all fields it writes.
    std::uint8_t* at;
    void U8(std::uint32_t v) { *at++ = static_cast<std::uint8_t>(v); }
    // The low byte goes first: 0x1234 is stored as 34 12. Higher bits are cut off, which lets U32
    // pass its whole value.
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
        // Read in a statement of its own, because the operands of | may be evaluated in either
        // order and each read moves the position. Bytes 34 12 give 0x34 | 0x12 << 8 = 0x1234.
        const std::uint32_t low = U8();
        return low | U8() << 8;
    }
    std::uint32_t U32() {
        const std::uint32_t low = U16();
        return low | U16() << 16;
    }
};

// The stream's length, or -1.
long StreamLength(PagedFile* stream) {
    // Leaves the stream at its end, so the caller must seek before it reads.
    if (StreamSeek(stream, 0, 2) != 0) return -1;
    return StreamTell(stream);
}

}  // namespace older_format_layout_detail

using namespace older_format_layout_detail;

char* OlderVersionText(int formatVersion, char* out) {
    if (formatVersion < kOlderFormatFirst || formatVersion > kOlderFormatLast) return nullptr;
    // The buffer needs room for the terminating zero too. Version 9 becomes the prefix followed by
    // 09, so every text has two digits.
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
    // An empty section right after the header passes the range checks of OlderFormatHeaderRead as
    // soon as the header is in the file.
    for (OlderEntitySection& section : header->entities) section.start = section.end = kOlderHeaderEnd;
    for (int i = 0; i < kOlderTableSectionCount; ++i) {
        header->tables[i].type = kOlderTableTypes[i];
        // Reading demands stride = entrySize + kOlderTableStrideExtra, so code that sets entrySize
        // must set the stride along with it.
        header->tables[i].stride = kOlderTableStrideExtra;
        header->tables[i].start = kOlderHeaderEnd;
    }
}

int OlderFormatHeaderWrite(PagedFile* stream, const OlderFormatHeader* header) {
    // Zeroed, so bytes of the head that no field covers are written as zeros.
    std::uint8_t bytes[kOlderHeaderEnd] = {};
    char text[kOlderVersionTextSize + 1];
    if (!stream || !OlderVersionText(header->formatVersion, text)) return -1;
    std::memcpy(bytes, text, kOlderVersionTextSize);
    // The version is stored twice, as text and as this byte; reading refuses a header where the
    // two differ.
    bytes[kOlderVersionTextSize] = static_cast<std::uint8_t>(header->formatVersion);
    std::memcpy(bytes + kOlderHeadSize, header->handleSeed, kOlderHandleSeedSize);
    Writer w{bytes + kOlderHeadSize + kOlderHandleSeedSize};
    for (const OlderEntitySection& section : header->entities) {
        w.U32(section.start);
        w.U32(section.end);
        w.U32(section.kind);
    }
    for (const OlderTableSection& table : header->tables) {
        // The signed value keeps its bit pattern through the cast: -1 is stored as FF FF and read
        // back as -1.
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
    // Tested before the size, so that a short file of another kind is reported as not an older
    // format instead of as cut off.
    if (got >= static_cast<std::size_t>(kOlderVersionTextSize) &&
        OlderVersionOf(reinterpret_cast<const char*>(bytes)) < 0)
        return Fail(kOlderMsgNotOlderFormat);
    // Also catches a failed length query, since -1 is below kOlderHeaderEnd.
    if (got != sizeof bytes || length < kOlderHeaderEnd) return Fail(kOlderMsgShort);
    const int version = OlderVersionOf(reinterpret_cast<const char*>(bytes));
    if (bytes[kOlderVersionTextSize] != version) return Fail(kOlderMsgNotOlderFormat);
    *header = OlderFormatHeader{};
    // The header is filled from here on, before the sections are checked, so its contents count
    // only when the answer is 0.
    header->formatVersion = version;
    std::memcpy(header->handleSeed, bytes + kOlderHeadSize, kOlderHandleSeedSize);
    Reader r{bytes + kOlderHeadSize + kOlderHandleSeedSize};
    const std::uint32_t kinds[kOlderEntitySectionCount] = {kOlderSectionEntities, kOlderSectionBlocks,
                                                           kOlderSectionThird};
    const auto fileEnd = static_cast<std::uint32_t>(length);
    for (int i = 0; i < kOlderEntitySectionCount; ++i) {
        OlderEntitySection& section = header->entities[i];
        section.start = r.U32();
        section.end = r.U32();
        section.kind = r.U32();
        // The three sections must come in this fixed order of kinds. Start equal to end is allowed
        // and means an empty section.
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
        // Summed in 64 bits so that it cannot wrap: start FFFFFFF0 with 2 records of stride 10
        // (hexadecimal) ends at 100000010, where 32 bits would give 10 and pass the file-end test.
        // Negative counts and strides enter as 0, since the cast would turn them into huge values.
        const std::uint64_t end = static_cast<std::uint64_t>(table.start) +
                                  static_cast<std::uint64_t>(table.recordCount < 0 ? 0 : table.recordCount) *
                                      static_cast<std::uint64_t>(table.stride < 0 ? 0 : table.stride);
        if (table.type != kOlderTableTypes[i] || table.recordCount < 0 || table.entrySize < 0 ||
            table.stride != table.entrySize + kOlderTableStrideExtra || table.start < kOlderHeaderEnd ||
            end > fileEnd)
            return Fail(kOlderMsgTable);
    }
    // Set only after all checks, so a refused header leaves the stream's version unchanged.
    stream->formatVersion = static_cast<std::uint8_t>(version);
    return 0;
}

}  // namespace drafter
