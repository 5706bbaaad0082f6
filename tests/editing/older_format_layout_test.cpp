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

// Where a sample's sections begin: after the header block and, in a checked format, the first sentinel.
int Base(int version) {
    return OlderHeaderEnd(version) + (OlderFormatIsChecked(version) ? kOlderSentinelSize : 0);
}

// A header with non-empty sections over a file of total bytes.
OlderFormatHeader Sample(int version) {
    const auto base = static_cast<std::uint32_t>(Base(version));
    OlderFormatHeader h;
    OlderFormatHeaderInit(&h, version);
    for (int i = 0; i < kOlderHandleSeedSize; ++i) h.handleSeed[i] = static_cast<std::uint8_t>(i == 7 ? 0x42 : i);
    for (int i = 0; i < kOlderSettingsSize; ++i) h.settings[i] = static_cast<std::uint8_t>(i * 7);
    h.entities[0].start = base;
    h.entities[0].end = base + 100;
    h.entities[1].start = h.entities[1].end = base + 100;
    h.entities[2].start = base + 100;
    h.entities[2].end = base + 150;
    h.tables[1].entrySize = 30;
    h.tables[1].stride = 32;
    h.tables[1].recordCount = 3;
    h.tables[1].start = base + 150;
    return h;
}
int SampleLength(int version) {
    return Base(version) + 150 + 3 * 32;
}

// The bytes of a header written into a file of the sample's length.
std::vector<std::uint8_t> Bytes(const OlderFormatHeader& h) {
    PagedFile* stream = StreamOpen(nullptr, "t");
    EXPECT_EQ(0, OlderFormatHeaderWrite(stream, &h));
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(SampleLength(h.formatVersion)), 0xAA);
    StreamSeek(stream, 0, 0);
    const int end = OlderHeaderEnd(h.formatVersion);
    EXPECT_EQ(static_cast<std::size_t>(end),
              StreamRead(bytes.data(), 1, static_cast<std::size_t>(end), stream));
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
        // The settings as the reading converts them.
        OlderFormatHeader converted = written;
        const int counts[4] = {3, 0, 0, 0};
        OlderSettingsConvert(converted.settings, version, counts);
        EXPECT_EQ(0, std::memcmp(converted.settings, read.settings, kOlderSettingsSize));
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
    // Format 13: the header block without the check, so that each damage reaches its own test (the checked
    // formats are refused at their check word first: OlderHeaderCheckTest).
    const std::vector<std::uint8_t> sound = Bytes(Sample(13));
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

namespace drafter {
namespace older_format_layout_test {

// ---- The check of formats 14 to 18 -----------------------------------------------------------------------

TEST(OlderHeaderCheckTest, TheCheckWordSentinelAndHeaderLengthRefuseADamagedHeaderOfFormat14AndUp) {
    const int word = kOlderSectionsStart;  // in a checked format: the check word, then the sentinel
    struct Case {
        const char* name;
        int version;
        int cutTo;   // >= 0: the file cut to this length
        int offset;  // else the byte at offset gets value (or, offset -1: nothing changes)
        int value;
        int answer;
        const char* said;
    };
    const Case cases[] = {
        {"sound format 13", 13, -1, -1, 0, 0, ""},
        {"sound format 14", 14, -1, -1, 0, 0, ""},
        {"sound format 18", 18, -1, -1, 0, 0, ""},
        {"a settings byte of format 13: no check", 13, -1, kOlderSettingsStart + 3, 0x11, 0, ""},
        {"a settings byte of format 14", 14, -1, kOlderSettingsStart + 3, 0x11, 61, "check value"},
        {"a seed byte of format 17", 17, -1, kOlderHeadSize, 0x99, 61, "check value"},
        {"the check word's high byte", 14, -1, word, -1, 61, "check value"},
        {"the check word's low byte", 16, -1, word + 1, -1, 61, "check value"},
        {"the sentinel's first byte", 14, -1, word + 2, -1, 61, "sentinel"},
        {"the sentinel's last byte", 14, -1, word + 2 + kOlderSentinelSize - 1, -1, 61, "sentinel"},
        {"cut inside the check", 14, word + 1, 0, 0, 61, "ends inside its header"},
        {"cut inside the sentinel", 15, word + 10, 0, 0, 61, "ends inside its header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes = Bytes(Sample(c.version));
        if (c.cutTo >= 0) {
            bytes.resize(static_cast<std::size_t>(c.cutTo));
        } else if (c.offset >= 0) {
            // -1: the byte flipped.
            bytes[static_cast<std::size_t>(c.offset)] = static_cast<std::uint8_t>(
                c.value < 0 ? bytes[static_cast<std::size_t>(c.offset)] ^ 0x01 : c.value);
        }
        OlderFormatHeader read;
        std::string said;
        EXPECT_EQ(c.answer, ReadBack(bytes, &read, &said)) << said;
        EXPECT_NE(std::string::npos, said.find(c.said)) << said;
        if (c.answer == 0) {
            EXPECT_EQ(c.version, read.formatVersion);
        }
    }
}

TEST(OlderHeaderCheckTest, TheFirstSectionMustFollowTheHeaderAndTolerantModeKeepsTheMessage) {
    // The first table's sentinel two bytes after the header's end: the length check names both places.
    OlderFormatHeader h = Sample(14);
    h.tables[0].start += 2;
    std::vector<std::uint8_t> bytes = Bytes(h);
    OlderFormatHeader read;
    std::string said;
    EXPECT_EQ(kOlderHeaderInvalid, ReadBack(bytes, &read, &said));
    const std::string end = std::to_string(OlderHeaderEnd(14));
    const std::string expected = std::to_string(OlderHeaderEnd(14) + 2);
    EXPECT_NE(std::string::npos, said.find("ends at " + end + ", not at " + expected)) << said;
    // Tolerant: nothing printed, the first failure waits in the pending text.
    OlderHeaderCheckState& state = OlderHeaderCheckStateGet();
    state = OlderHeaderCheckState{};
    state.tolerant = 1;
    bytes = Bytes(Sample(14));
    bytes[kOlderSectionsStart] ^= 0x80;
    EXPECT_EQ(kOlderHeaderInvalid, ReadBack(bytes, &read, &said));
    EXPECT_EQ("", said);
    EXPECT_EQ(1, state.pending);
    EXPECT_NE(nullptr, std::strstr(state.text, "check value")) << state.text;
    state = OlderHeaderCheckState{};
}

// ---- Conversions of older settings ---------------------------------------------------------------------

// Byte offsets of settings in the stored settings (the layout's main part and dimension part).
constexpr int kTextsAt = 4 * 8;
constexpr int kFlagsAt = kTextsAt + 4 * 249 + 2;
constexpr int kShortsAt = kFlagsAt + 26 * 4;
constexpr int kIndexesAt = kShortsAt + 31 * 2 + 21 * 8 + 473 + 2;
constexpr int kDimBytesAt = kOlderSettingsMainSize + 2 * kOlderSettingsSpaceSize + 14 * 4;

int Short(const std::uint8_t* settings, int at) {
    return static_cast<std::int16_t>(settings[at] | settings[at + 1] << 8);
}
void SetShort(std::uint8_t* settings, int at, int value) {
    settings[at] = static_cast<std::uint8_t>(value);
    settings[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

TEST(OlderSettingsConvertTest, EachVersionRowConvertsItsSettingAndLeavesNewerFilesAlone) {
    struct Case {
        const char* name;
        int version;
        int at;     // byte offset of the setting
        int width;  // 1, 2 or 4 bytes
        int before;
        int after;
    };
    const int echo = kShortsAt + 2 * (45 - 38);
    const int unitMode = kShortsAt + 2 * (41 - 38);
    const int last = kShortsAt + 2 * 30;
    const int layer = kIndexesAt;
    const int linetype = kIndexesAt + 4;
    const Case cases[] = {
        {"echo 1 below 5", 4, echo, 2, 1, 2},
        {"echo 1 from 5", 5, echo, 2, 1, 1},
        {"first dimension byte up to 9", 9, kDimBytesAt, 1, 7, 0},
        {"first dimension byte from 10", 10, kDimBytesAt, 1, 7, 7},
        {"second dimension byte up to 13", 13, kDimBytesAt + 1, 1, 7, 0},
        {"unit mode up to 13", 13, unitMode, 2, 3, 0},
        {"unit mode from 14", 14, unitMode, 2, 3, 3},
        {"attribute request reset up to 13", 12, kFlagsAt + 4 * (20 - 12), 4, 0, 1},
        {"linetype 255 up to 15", 15, linetype, 2, 255, 32766},
        {"linetype 256 up to 15", 15, linetype, 2, 256, 32767},
        {"linetype 255 from 16: clamped to the count", 16, linetype, 2, 255, 5},
        {"layer index above the count", 18, layer, 2, 9, 4},
        {"layer index at the count", 18, layer, 2, 4, 4},
        {"last value 0", 18, last, 2, 0, 3020},
        {"last value 32763", 14, last, 2, 32763, 0},
        {"last value 12", 3, last, 2, 12, 12},
    };
    const int counts[4] = {4, 1, 5, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> settings(kOlderSettingsSize, 0);
        SetShort(settings.data(), last, 12);
        if (c.width == 1) {
            settings[c.at] = static_cast<std::uint8_t>(c.before);
        } else {
            SetShort(settings.data(), c.at, c.before);
        }
        OlderSettingsConvert(settings.data(), c.version, counts);
        EXPECT_EQ(c.after, c.width == 1 ? settings[c.at] : Short(settings.data(), c.at));
    }
    // Up to 16 the fourth text is the first two joined; from 17 it stays.
    for (const int version : {16, 17}) {
        std::vector<std::uint8_t> settings(kOlderSettingsSize, 0);
        std::memcpy(&settings[kTextsAt], "AB", 2);
        std::memcpy(&settings[kTextsAt + 249], "CD", 2);
        std::memcpy(&settings[kTextsAt + 3 * 249], "XY", 2);
        OlderSettingsConvert(settings.data(), version, counts);
        EXPECT_STREQ(version == 16 ? "ABCD" : "XY",
                     reinterpret_cast<const char*>(&settings[kTextsAt + 3 * 249]));
    }
}

}  // namespace older_format_layout_test
}  // namespace drafter
