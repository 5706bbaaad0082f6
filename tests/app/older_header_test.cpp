// The older-format header seen from the command layer: the check's answers, the code-page names, default
// table records, and the recovery of the sections of a format-16 drawing written by our own writer (the
// fuzz seed) whose section table is damaged, shifted or whose sentinels are gone.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "commands/session/older_header.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/object_open.h"
#include "database/tables/symbol_table.h"
#include "drawingfile/drawing_load.h"
#include "editing/current_entity.h"
#include "editing/older_format/older_format_layout.h"
#include "editing/older_format/older_format_open.h"
#include "foundation/status.h"
#include "foundation/stream.h"
#include "tests/app/program_environment.h"
#include "tests/support/console_capture.h"

namespace drafter {
namespace older_header_test {

// Registered during static initialisation, so that its SetUp runs before the first test.
const testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new program_environment::ProgramEnvironment);

// Reads the seed in binary mode, so that no byte is changed as a line ending. A file that cannot
// be opened gives an empty vector and no error here.
std::vector<std::uint8_t> Seed() {
    std::ifstream in(std::string(DRAFTER_SOURCE_DIR) + "/fuzz/corpus/older_format/seed-drawing-format-16",
                     std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Returns a stream that holds a copy of the bytes, set back to its start so that a reader begins
// at the header. The caller must close it.
PagedFile* StreamOf(const std::vector<std::uint8_t>& bytes) {
    PagedFile* stream = StreamOpen(nullptr, "t");
    // An empty vector may have a null data pointer, so nothing is written in that case.
    if (!bytes.empty()) StreamWrite(bytes.data(), 1, bytes.size(), stream);
    StreamSeek(stream, 0, 0);
    return stream;
}

// The header as the (checked) read takes it from sound bytes.
OlderFormatHeader Sound(const std::vector<std::uint8_t>& bytes) {
    OlderFormatHeader header;
    PagedFile* stream = StreamOf(bytes);
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
    // void.
    EXPECT_EQ(0, OlderFormatHeaderRead(stream, &header));
    StreamClose(stream);
    return header;
}

// The section table's first byte in a checked format.
constexpr int kListAt = kOlderSectionsStart + kOlderCheckSize;

// Compares the fields one by one, so that a failure names the section that differs. The settings
// are compared as raw bytes.
void ExpectSameSections(const OlderFormatHeader& want, const OlderFormatHeader& got) {
    for (int i = 0; i < kOlderEntitySectionCount; ++i) {
        EXPECT_EQ(want.entities[i].start, got.entities[i].start) << "entity section " << i;
        EXPECT_EQ(want.entities[i].end, got.entities[i].end) << "entity section " << i;
    }
    for (int i = 0; i < kOlderTableSectionCount; ++i) {
        EXPECT_EQ(want.tables[i].start, got.tables[i].start) << "table " << i;
        EXPECT_EQ(want.tables[i].recordCount, got.tables[i].recordCount) << "table " << i;
        EXPECT_EQ(want.tables[i].stride, got.tables[i].stride) << "table " << i;
    }
    EXPECT_EQ(0, std::memcmp(want.settings, got.settings, kOlderSettingsSize));
}

TEST(OlderHeaderTest, TheCheckAnswersByWhatFailedAndWhetherTheModeIsTolerant) {
    const std::vector<std::uint8_t> seed = Seed();
    // Guards the indexing below: an empty or short seed would otherwise make the byte flips go
    // past the end of the vector.
    ASSERT_GT(seed.size(), static_cast<std::size_t>(kListAt));
    struct Case {
        const char* name;
        std::size_t cutTo;  // 0: not cut
        int flip;           // >= 0: the byte flipped
        int tolerant;
        int answer;
        const char* said;  // printed (not tolerant) or pending (tolerant)
    };
    // The same damage to the check word gives 61 in the strict mode and -1 in the tolerant one.
    // The check word lies at the start of the check area and the sentinel at its end, so kListAt -
    // 1 is the last byte of the sentinel.
    const Case cases[] = {
        {"sound", 0, -1, 0, 0, ""},
        {"cut inside the settings: a group not read", kOlderSettingsStart + 40, -1, 0, 1, ""},
        {"check word, not tolerant", 0, kOlderSectionsStart, 0, 61, "check value"},
        {"check word, tolerant", 0, kOlderSectionsStart, 1, -1, "check value"},
        {"sentinel's last byte, tolerant", 0, kListAt - 1, 1, -1, "sentinel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes = seed;
        if (c.cutTo) bytes.resize(c.cutTo);
        // Exclusive or with 0x10 turns one bit over, so the byte changes whatever value the seed
        // has there.
        if (c.flip >= 0) bytes[static_cast<std::size_t>(c.flip)] ^= 0x10;
        // This must be a reference: the check reads the shared state, and setting the mode in a
        // copy would have no effect. The state is reset before and after each case, so that the
        // tolerant mode does not reach another test.
        OlderHeaderCheckState& state = OlderHeaderCheckStateGet();
        state = OlderHeaderCheckState{};
        state.tolerant = c.tolerant;
        PagedFile* stream = StreamOf(bytes);
        ConsoleCapture console;
        EXPECT_EQ(c.answer, OlderHeaderValuesCheck(stream));
        StreamClose(stream);
        // The strict mode prints its message, while the tolerant mode leaves it in the state for
        // later, so the text is looked for in different places.
        const std::string said = c.tolerant ? std::string(state.text) : console.Text();
        EXPECT_NE(std::string::npos, said.find(c.said)) << said;
        if (c.tolerant) {
            EXPECT_EQ("", console.Text());
        }
        state = OlderHeaderCheckState{};
    }
}

TEST(OlderHeaderTest, CodePageNamesAreFoundByExactNameOnly) {
    // CP43 is the beginning of a known name and CP4370 a known name with a character added.
    // Neither may match CP437, and neither may the lower-case spelling.
    const struct {
        const char* word;
        int index;
    } cases[] = {{"ASCII", 0},   {"CP437", 1}, {"CP1253", 20}, {"CP43", -1},
                 {"CP4370", -1}, {"", -1},     {"cp437", -1}};
    for (const auto& c : cases) EXPECT_EQ(c.index, SectionNameIndex(c.word)) << c.word;
    EXPECT_EQ(-1, SectionNameIndex(nullptr));
    // Goes from index to name and back to the same index. Each name must be shorter than
    // kSectionNameSize, which leaves room for its terminator.
    for (int i = 0; i < kSectionNameCount; ++i) {
        ASSERT_NE(nullptr, SectionNameAt(i));
        EXPECT_LT(std::strlen(SectionNameAt(i)), static_cast<std::size_t>(kSectionNameSize));
        EXPECT_EQ(i, CodePageIndexLookup(SectionNameAt(i)));
    }
    // The count itself is the first index out of range and gives null.
    EXPECT_EQ(nullptr, SectionNameAt(kSectionNameCount));
}

TEST(OlderHeaderTest, DefaultRecordsByTableType) {
    // The answer is the record's size for a type with a default, 0 for a type that is only marked,
    // and -1 for type 4.
    const struct {
        int type;
        int size;
    } sizes[] = {{1, 260},  {2, 256}, {3, 1312}, {5, 1448}, {9, 252}, {10, 1456},
                 {11, 260}, {6, 0},   {7, 0},    {8, 0},    {4, -1}};
    for (const auto& c : sizes) {
        LegacyTableEntry record{};
        // A marker value: where the answer is 0, it must still be there afterwards, which shows
        // that the function set the flags to 128 and left the colour alone.
        record.colorIndex = 99;
        EXPECT_EQ(c.size, DefaultTableRecord(c.type, &record, 0)) << c.type;
        if (c.size == 0) {
            EXPECT_EQ(128, record.flags) << c.type;
            EXPECT_EQ(99, record.colorIndex) << c.type << ": kept but for its first byte";
        }
    }
    // The same record is used for the calls that follow, so each call must itself set the fields
    // that are read after it.
    LegacyTableEntry record{};
    DefaultTableRecord(2, &record, 0);
    EXPECT_STREQ("RECOVERED", record.name);
    EXPECT_EQ(7, record.colorIndex);
    DefaultTableRecord(1, &record, 0);
    EXPECT_EQ(-1, record.word);
    DefaultTableRecord(5, &record, 1);
    EXPECT_EQ(65, record.alignment);
    EXPECT_STRNE("", record.description);
    EXPECT_EQ('R', record.name[0]);
    // The last argument changes the default: type 9 gets flag byte 64 with 0 and no flag with 1.
    DefaultTableRecord(9, &record, 0);
    EXPECT_EQ(64, record.flagByte);
    DefaultTableRecord(9, &record, 1);
    EXPECT_EQ(0, record.flagByte);
    // Generated names differ by their counter.
    char a[kRecoveryNameSize], b[kRecoveryNameSize];
    // Two buffers are needed because both names must exist at the same time to be compared. The
    // order in which the two calls run does not matter.
    EXPECT_STRNE(RecoveryNameGenerate(a), RecoveryNameGenerate(b));
    // The first record from an index that is not deleted.
    const auto read = [](int index, LegacyTableEntry* r) {
        // Stands in for a real table: records 1 and 2 carry the flag 128 and count as deleted, the
        // others do not.
        r->flags = index == 1 || index == 2 ? 128 : 0;
        return 0;
    };
    int found = -1;
    // From index 1, records 1 and 2 are skipped and 3 is found. The limit is exclusive: with 3 as
    // the limit, record 3 is not tried and the search fails.
    EXPECT_EQ(0, NextValidRecord(read, 1, 5, &found));
    EXPECT_EQ(3, found);
    EXPECT_EQ(-1, NextValidRecord(read, 1, 3, &found));
}

TEST(OlderHeaderTest, SectionsAreRecoveredFromTheirSentinelsOrTheShiftedListOrTheRecoveryFails) {
    const std::vector<std::uint8_t> seed = Seed();
    // Taken from the undamaged bytes. It serves as the expected result and also tells where the
    // sentinels to damage lie.
    const OlderFormatHeader sound = Sound(seed);
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas cannot capture anything. Damage that needs
        // positions from the sound header is therefore done in the loop.
        void (*damage)(std::vector<std::uint8_t>*);
        int answer;
        const char* said;
    };
    const Case cases[] = {
        {"the section list overwritten: rebuilt from the sentinels",
         [](std::vector<std::uint8_t>* b) { std::memset(b->data() + kListAt, 0x5A, 36 + 120); }, 0,
         "rebuilt from the section positions"},
        {"every position 40 too far: the list with its shift taken off",
         [](std::vector<std::uint8_t>* b) {
             // Adds 40 to a little-endian 32-bit number, byte by byte. The bytes 00 01 00 00 are
             // 256; the sum 296 is written back as 28 01 00 00.
             auto add = [b](std::size_t at) {
                 std::uint32_t v = 0;
                 for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>((*b)[at + i]) << (8 * i);
                 v += 40;
                 for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
             };
             // An entity entry takes 12 bytes, with the start at offset 0 and the end at offset 4.
             // Both move by the same amount, so the lengths still agree.
             for (int i = 0; i < kOlderEntitySectionCount; ++i) {
                 add(kListAt + 12 * i);
                 add(kListAt + 12 * i + 4);
             }
             // The table entries follow after the 36 bytes of the entity entries, and each has its
             // start at offset 4. The other words stay as they were, so only the positions are
             // wrong.
             for (int i = 0; i < kOlderTableSectionCount; ++i) add(kListAt + 36 + 12 * i + 4);
         },
         0, "Every section sentinel is sound"},
        {"shifted, and one table's end sentinel damaged: counted",
         [](std::vector<std::uint8_t>* b) {
             // The same shift as in the case before. The damaged end sentinel is added in the
             // loop, because its position comes from the sound header.
             auto add = [b](std::size_t at) {
                 std::uint32_t v = 0;
                 for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>((*b)[at + i]) << (8 * i);
                 v += 40;
                 for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
             };
             for (int i = 0; i < kOlderEntitySectionCount; ++i) {
                 add(kListAt + 12 * i);
                 add(kListAt + 12 * i + 4);
             }
             for (int i = 0; i < kOlderTableSectionCount; ++i) add(kListAt + 36 + 12 * i + 4);
         },
         0, "1 section sentinels are damaged"},
        {"the list overwritten and the block section's sentinel gone",
         [](std::vector<std::uint8_t>* b) { std::memset(b->data() + kListAt, 0x5A, 36 + 120); }, -1,
         "could not be recovered"},
    };
    // Cases 2 and 3 get additional damage by their number, so a new case must go after them, or
    // the tests on n must change with it.
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        const Case& c = cases[n];
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes = seed;
        c.damage(&bytes);
        if (n == 2) {
            // The end sentinel of the layer table, where the sound header says.
            const OlderTableSection& layers = sound.tables[1];
            // The end sentinel starts right behind the last record, at the start plus the record
            // count times the stride. A table at 1000 with 3 records of 50 bytes has it at 1150.
            bytes[layers.start + static_cast<std::size_t>(layers.recordCount) * layers.stride] ^= 0xFF;
        }
        // A sentinel ends right before its section, so start - 1 is its last byte. With the list
        // overwritten as well, nothing is left that gives the section's position, and the recovery
        // must fail.
        if (n == 3) {
            // The sentinel before the block definitions, where the sound header says.
            bytes[sound.entities[1].start - 1] ^= 0xFF;
        }
        // The damaged header alone is refused by the check.
        {
            // The inner scope ends this console capture before the one for the recovery begins, so
            // the refusal's text is not taken for the recovery's.
            OlderFormatHeader refused;
            PagedFile* stream = StreamOf(bytes);
            ConsoleCapture console;
            EXPECT_EQ(kOlderHeaderInvalid, OlderFormatHeaderRead(stream, &refused));
            StreamClose(stream);
        }
        OlderFormatHeader recovered;
        PagedFile* stream = StreamOf(bytes);
        ConsoleCapture console;
        EXPECT_EQ(c.answer, TableSectionsRecover(stream, &recovered));
        StreamClose(stream);
        EXPECT_NE(std::string::npos, console.Text().find(c.said)) << console.Text();
        // The header must equal the one read from undamaged bytes. For the shifted list this means
        // that the 40 was taken off every position again.
        if (c.answer == 0) ExpectSameSections(sound, recovered);
    }
    // Unordered section starts: the paper-space sentinel moved before the model-space one.
    {
        std::vector<std::uint8_t> bytes = seed;
        std::memset(bytes.data() + kListAt, 0x5A, 36 + 120);
        std::uint8_t third[kOlderSentinelSize];
        // The entity sentinels are numbered from kOlderSentinelEntities, so adding 2 gives that of
        // the third section.
        OlderSectionSentinel(kOlderSentinelEntities + 2, third);
        // The third section's own sentinel goes; a copy stands inside the first table's records.
        bytes[sound.entities[2].start - 1] ^= 0xFF;
        // The bytes of the first table's records are overwritten, so the search finds the third
        // section at a place that breaks the expected order.
        std::memcpy(bytes.data() + sound.tables[0].start, third, kOlderSentinelSize);
        OlderFormatHeader recovered;
        PagedFile* stream = StreamOf(bytes);
        ConsoleCapture console;
        EXPECT_EQ(-1, TableSectionsRecover(stream, &recovered));
        StreamClose(stream);
        EXPECT_NE(std::string::npos, console.Text().find("recovery failed")) << console.Text();
    }
    // A format without sentinels cannot be recovered this way.
    {
        std::vector<std::uint8_t> bytes = seed;
        // Replaces just the 12 characters of the format name at the start of the file; the
        // string's terminator is not copied.
        std::memcpy(bytes.data(), "DRAFTER-0013", 12);
        OlderFormatHeader recovered;
        PagedFile* stream = StreamOf(bytes);
        ConsoleCapture console;
        EXPECT_EQ(-1, TableSectionsRecover(stream, &recovered));
        StreamClose(stream);
        EXPECT_NE(std::string::npos, console.Text().find("cannot start")) << console.Text();
    }
}

}  // namespace older_header_test
}  // namespace drafter

namespace drafter {
namespace older_header_test {

// Whether the drawing has a layer of the name.
bool HasLayer(ApiDatabase* database, const char* name) {
    // Opens the layer table for reading and looks the name up. A table that cannot be opened
    // counts as not having the layer.
    ApiSymbolTable* table = nullptr;
    if (ObjectOpenAsTable(&table, DatabaseImplOf(database)->TableId(kRecordKindLayer), kOpenForRead, 0) !=
        kStatusOk)
        return false;
    ObjectId id = kNullObjectId;
    // The answer is kept in a variable so that the table is closed whether or not the name was
    // found.
    const bool found = SymbolTableImplOf(table)->SymbolTableLookup(name, &id, 0, 0) == kStatusOk;
    IgnoreResult(ObjectClose(table));
    return found;
}

TEST(OlderHeaderTest, ARecoveringLoadTakesTheRebuiltSectionsAndAPlainLoadRefusesTheDamagedHeader) {
    std::vector<std::uint8_t> bytes = Seed();
    std::memset(bytes.data() + kListAt, 0x5A, 36 + 120);
    // The same damaged bytes go through both modes, so the recover argument alone accounts for the
    // different results.
    for (const int recover : {0, 1}) {
        SCOPED_TRACE(recover);
        // Each mode gets a database of its own, so nothing that one load put there can make the
        // check for the layer succeed in the other.
        auto* database = new ApiDatabase(1);
        PagedFile* stream = StreamOf(bytes);
        int status = -1;
        std::string said;
        {
            // The text is copied out before the capture ends with this scope.
            ConsoleCapture console;
            status = LegacyDrawingRead(database, stream, recover);
            said = console.Text();
        }
        StreamClose(stream);
        if (recover) {
            EXPECT_EQ(kStatusOk, status) << said;
            EXPECT_NE(std::string::npos, said.find("rebuilt from the section positions")) << said;
            // The status alone would not show that the positions were right. Finding a layer of
            // the seed proves that its records were read from the rebuilt layer table.
            EXPECT_TRUE(HasLayer(database, "SEED_WALLS"));
        } else {
            EXPECT_EQ(kOlderHeaderInvalid, status);
            EXPECT_NE(std::string::npos, said.find("damaged")) << said;
        }
        delete database;
    }
}

}  // namespace older_header_test
}  // namespace drafter
