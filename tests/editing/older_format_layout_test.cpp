// The stored layout of older-format drawings: head and header block written and read back, and every cut
// and flip of the header answered with 61 and its message.
#include "editing/older_format/older_format_layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "drawingfile/file_layout.h"
#include "foundation/stream.h"
#include "tests/support/console_capture.h"

namespace drafter {
namespace older_format_layout_test {

// A header with non-empty sections over a file of total bytes.
OlderFormatHeader Sample(int version) {
    OlderFormatHeader h;
    OlderFormatHeaderInit(&h, version);
    for (int i = 0; i < kOlderHandleSeedSize; ++i) h.handleSeed[i] = static_cast<std::uint8_t>(i == 7 ? 0x42 : i);
    for (int i = 0; i < kOlderSettingsSize; ++i) h.settings[i] = static_cast<std::uint8_t>(i * 7);
    h.entities[0].start = kOlderHeaderEnd;
    h.entities[0].end = kOlderHeaderEnd + 100;
    h.entities[1].start = h.entities[1].end = kOlderHeaderEnd + 100;
    h.entities[2].start = kOlderHeaderEnd + 100;
    h.entities[2].end = kOlderHeaderEnd + 150;
    h.tables[1].entrySize = 30;
    h.tables[1].stride = 32;
    h.tables[1].recordCount = 3;
    h.tables[1].start = kOlderHeaderEnd + 150;
    return h;
}
constexpr int kSampleLength = kOlderHeaderEnd + 150 + 3 * 32;

// The bytes of a header written into a file of the sample's length.
std::vector<std::uint8_t> Bytes(const OlderFormatHeader& h) {
    PagedFile* stream = StreamOpen(nullptr, "t");
    EXPECT_EQ(0, OlderFormatHeaderWrite(stream, &h));
    std::vector<std::uint8_t> bytes(kSampleLength, 0xAA);
    StreamSeek(stream, 0, 0);
    EXPECT_EQ(static_cast<std::size_t>(kOlderHeaderEnd), StreamRead(bytes.data(), 1, kOlderHeaderEnd, stream));
    StreamClose(stream);
    return bytes;
}

// Reads the header from the bytes → the answer; the console's text in *said.
int ReadBack(const std::vector<std::uint8_t>& bytes, OlderFormatHeader* out, std::string* said) {
    PagedFile* stream = StreamOpen(nullptr, "t");
    if (!bytes.empty()) StreamWrite(bytes.data(), 1, bytes.size(), stream);
    ConsoleCapture console;
    const int answer = OlderFormatHeaderRead(stream, out);
    *said = console.Text();
    StreamClose(stream);
    return answer;
}

TEST(OlderFormatLayoutTest, HeaderRoundTripsInFormats13And16) {
    for (const int version : {13, 16}) {
        const OlderFormatHeader written = Sample(version);
        const std::vector<std::uint8_t> bytes = Bytes(written);
        EXPECT_EQ(0, std::memcmp(bytes.data(), version == 13 ? "DRAFTER-0013" : "DRAFTER-0016", 12));
        EXPECT_EQ(version, bytes[12]);
        // The version table knows the older text by its format index; the current binary open does not
        // take it (DrawingFileIsCurrent answers 0 for indexes 18 and below, file_version_test.cpp).
        char text[kFileVersionTextSize + 1] = {};
        std::memcpy(text, bytes.data(), kFileVersionTextSize);
        EXPECT_EQ(version, FileVersionCode(text));
        OlderFormatHeader read;
        std::string said;
        ASSERT_EQ(0, ReadBack(bytes, &read, &said)) << said;
        EXPECT_EQ(version, read.formatVersion);
        EXPECT_EQ(0, std::memcmp(written.handleSeed, read.handleSeed, kOlderHandleSeedSize));
        EXPECT_EQ(0, std::memcmp(written.settings, read.settings, kOlderSettingsSize));
        for (int i = 0; i < kOlderEntitySectionCount; ++i) {
            EXPECT_EQ(written.entities[i].start, read.entities[i].start);
            EXPECT_EQ(written.entities[i].end, read.entities[i].end);
            EXPECT_EQ(written.entities[i].kind, read.entities[i].kind);
        }
        for (int i = 0; i < kOlderTableSectionCount; ++i) {
            EXPECT_EQ(kOlderTableTypes[i], read.tables[i].type);
            EXPECT_EQ(written.tables[i].recordCount, read.tables[i].recordCount);
            EXPECT_EQ(written.tables[i].stride, read.tables[i].stride);
            EXPECT_EQ(written.tables[i].start, read.tables[i].start);
        }
    }
    OlderFormatHeader bad;
    OlderFormatHeaderInit(&bad, 19);
    PagedFile* stream = StreamOpen(nullptr, "t");
    EXPECT_EQ(-1, OlderFormatHeaderWrite(stream, &bad)) << "19 is the current format";
    StreamClose(stream);
    char text[kOlderVersionTextSize + 1];
    EXPECT_EQ(nullptr, OlderVersionText(-1, text));
    EXPECT_STREQ("DRAFTER-0000", OlderVersionText(0, text));
    EXPECT_EQ(18, OlderVersionOf("DRAFTER-0018"));
    EXPECT_EQ(-1, OlderVersionOf("DRAFTER-0019"));
}

// One damage to a sound header: the byte offset and value to store (or a cut length).
struct Damage {
    const char* name;
    int cutTo;        // >= 0: the file cut to this length
    int offset;       // else: the byte changed
    std::uint8_t value;
    const char* said; // a piece of the message
};

TEST(OlderFormatLayoutTest, CutsAndFlipsAnswer61WithTheirMessage) {
    const int sections = kOlderSectionsStart;
    const int tables = sections + kOlderEntitySectionCount * kOlderEntitySectionSize;
    const int layer = tables + kOlderTableSectionSize;  // the second table section
    const Damage cases[] = {
        {"empty file", 0, 0, 0, "ends inside its header"},
        {"cut in the version text", 5, 0, 0, "ends inside its header"},
        {"cut after the head", kOlderHeadSize, 0, 0, "ends inside its header"},
        {"cut inside the settings", kOlderSettingsStart + 10, 0, 0, "ends inside its header"},
        {"settings length", -1, kOlderSettingsStart - 4, 0, "settings of the drawing file are damaged"},
        {"cut before the last table", kOlderHeaderEnd - 1, 0, 0, "ends inside its header"},
        {"version text of the current format", -1, 11, '9', "not a drawing of an older format"},
        {"version byte differs from the text", -1, 12, 15, "not a drawing of an older format"},
        {"entity section kind", -1, sections + 8, 1, "entity section"},
        {"entity section starts inside the header", -1, sections, 0, "entity section"},
        {"entity section ends past the file", -1, sections + 6, 0x10, "entity section"},
        {"entity section starts after its end", -1, sections + 2 * kOlderEntitySectionSize + 1, 0xFF,
         "entity section"},
        {"table type", -1, layer + 10, 4, "table section"},
        {"negative record count", -1, layer + 3, 0x80, "table section"},
        {"stride not entry size + 2", -1, layer + 8, 31, "table section"},
        {"records past the file", -1, layer + 2, 4, "table section"},
        {"table starts inside the header", -1, layer + 5, 0, "table section"},
    };
    const std::vector<std::uint8_t> sound = Bytes(Sample(16));
    for (const Damage& d : cases) {
        std::vector<std::uint8_t> bytes = sound;
        if (d.cutTo >= 0) {
            bytes.resize(static_cast<std::size_t>(d.cutTo));
        } else {
            bytes[static_cast<std::size_t>(d.offset)] = d.value;
        }
        OlderFormatHeader read;
        std::string said;
        EXPECT_EQ(kOlderHeaderInvalid, ReadBack(bytes, &read, &said)) << d.name;
        EXPECT_NE(std::string::npos, said.find(d.said)) << d.name << ": " << said;
    }
}

}  // namespace older_format_layout_test
}  // namespace drafter
