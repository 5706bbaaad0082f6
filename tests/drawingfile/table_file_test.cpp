// Tests of the older-format table files: write and read back per type and version, filler records, the
// version and stride gates, short files, image mode and the main stream's position.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drawingfile/table_file.h"
#include "foundation/memory.h"
#include "foundation/stream.h"

namespace drafter {
namespace table_file_test {

using testing::ExitedWithCode;

// A zeroed entry on the heap (the record is large).
struct EntryHolder {
    // Allocated zeroed, so a field that a test leaves alone reads as 0 or as an empty string.
    // Several tests lean on this, such as the flags byte expected to be 0 after an entry with just
    // a name is written.
    EntryHolder() : entry(static_cast<LegacyTableEntry*>(MemAllocZeroed(sizeof(LegacyTableEntry)))) {}
    ~EntryHolder() { MemFree(entry); }
    // A copy would hold the same pointer and free the entry a second time, so copying is ruled
    // out.
    EntryHolder(const EntryHolder&) = delete;
    EntryHolder& operator=(const EntryHolder&) = delete;
    LegacyTableEntry* operator->() const { return entry; }
    LegacyTableEntry* get() const { return entry; }
    LegacyTableEntry* entry;
};

class TableFileFixture : public testing::Test {
protected:
    // The threadsafe style starts the test program afresh for a death test, and the child runs
    // this set-up again before it reaches the fatal call.
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        stream_ = StreamOpen(nullptr, "w+t");
        ASSERT_NE(nullptr, stream_);
    }
    // Both settings outlast the fixture, so they are cleared before the stream they may point to
    // is closed.
    void TearDown() override {
        TableFileMainStreamSet(nullptr);
        TableFileImageStreamSet(nullptr);
        StreamClose(stream_);
    }
    // The version is stored on the shared stream and not in the access record, so a later call
    // changes the version for earlier access records too. The start offset, record count and
    // failure code begin at 0. The entry size of 40 is what the raw type's check counts on, and
    // the stride has to fit 16 bits.
    TableFileAccess Access(int type, int version, int stride = 2048) {
        stream_->formatVersion = static_cast<std::uint8_t>(version);
        TableFileAccess access{};
        access.entrySize = 40;
        access.stream = stream_;
        access.type = static_cast<std::int16_t>(type);
        access.stride = static_cast<std::int16_t>(stride);
        return access;
    }
    PagedFile* stream_ = nullptr;
};

using TableFileRoundTripTest = TableFileFixture;
using TableFileLayoutTest = TableFileFixture;
using TableFileFailureTest = TableFileFixture;
using TableFileDeathTest = TableFileFixture;

// Fills the type's fields with distinct values; the check compares them.
struct TypeCase {
    int type;
    // The lambdas in the table capture nothing, which is what lets them convert to these plain
    // function pointers.
    void (*fill)(LegacyTableEntry* e);
    void (*check)(const LegacyTableEntry* want, const LegacyTableEntry* have);
};

// Runs before the type's own fill, so where the two touch the same bytes the type's values win.
void FillCommon(LegacyTableEntry* e) {
    e->flags = 0x41;
    std::strcpy(e->name, "STAIR-WELL");
    e->dependencyIndex = 7;
    e->trailer = 99;
}

// Needs pointers named want and have in scope. It compares bytes, which lets it take arrays and
// scalars alike, but doubles must match bit for bit (0.0 and -0.0 would differ), and a failure
// shows just the field's name.
#define EXPECT_FIELD(f) EXPECT_EQ(0, std::memcmp(&want->f, &have->f, sizeof want->f)) << #f

// Dimension styles are left out because their writer and reader do not use the same tail, so a
// plain comparison would not hold; they have a test of their own.
const TypeCase kTypeCases[] = {
    {kLegacyTableBlock,
     [](LegacyTableEntry* e) {
         // One negative value and one too large for 16 bits: 123456 cut to a word would come back
         // as 57920.
         e->entityListA = -1;
         e->entityListB = 123456;
     },
     [](const LegacyTableEntry* want, const LegacyTableEntry* have) {
         EXPECT_FIELD(entityListA);
         EXPECT_FIELD(entityListB);
     }},
    {kLegacyTableLayer,
     [](LegacyTableEntry* e) {
         e->colorIndex = -5;
         e->linetypeIndex = 3;
     },
     [](const LegacyTableEntry* want, const LegacyTableEntry* have) {
         EXPECT_FIELD(colorIndex);
         EXPECT_FIELD(linetypeIndex);
     }},
    {kLegacyTableTextStyle,
     [](LegacyTableEntry* e) {
         e->fixedHeight = 2.5;
         // 0.8 has no exact binary form, so the byte comparison holds only if the value comes back
         // with no rounding on the way.
         e->widthFactor = 0.8;
         e->obliqueAngle = 0.25;
         e->generationFlags = 4;
         e->lastHeight = 3.5;
         std::strcpy(e->fontFile, "notes");
         std::strcpy(e->bigFontFile, "notesbig");
     },
     [](const LegacyTableEntry* want, const LegacyTableEntry* have) {
         EXPECT_FIELD(fixedHeight);
         EXPECT_FIELD(widthFactor);
         EXPECT_FIELD(obliqueAngle);
         EXPECT_FIELD(generationFlags);
         EXPECT_FIELD(lastHeight);
         EXPECT_STREQ(want->fontFile, have->fontFile);
         EXPECT_STREQ(want->bigFontFile, have->bigFontFile);
     }},
    {kLegacyTableFourth,
     [](LegacyTableEntry* e) {
         // The bytes run from 200 down to 161. None of them is 0, so a byte that was not read
         // stands out against the zeroed entry.
         for (int i = 0; i < 40; ++i) e->rawBytes[i] = static_cast<std::uint8_t>(200 - i);
     },
     [](const LegacyTableEntry* want, const LegacyTableEntry* have) {
         EXPECT_EQ(0, std::memcmp(want->rawBytes, have->rawBytes, 40));
         EXPECT_EQ(0, have->rawBytes[40]) << "only the entry size";
     }},
    {kLegacyTableLinetype,
     [](LegacyTableEntry* e) {
         std::strcpy(e->description, "__ . __");
         e->alignment = 65;
         e->dashCount = 3;
         e->patternLength = 1.75;
         // Fills the slots beyond the dash count of 3 as well, and the check compares the whole
         // array, so the record has to carry the full set of slots. The values run -1, -0.5, 0,
         // 0.5 and on, which covers both signs and zero.
         for (int i = 0; i < kLegacyDashMax; ++i) e->dashLength[i] = i * 0.5 - 1;
     },
     [](const LegacyTableEntry* want, const LegacyTableEntry* have) {
         EXPECT_STREQ(want->description, have->description);
         EXPECT_FIELD(alignment);
         EXPECT_FIELD(dashCount);
         EXPECT_FIELD(patternLength);
         EXPECT_FIELD(dashLength);
     }},
    {kLegacyTableView,
     [](LegacyTableEntry* e) {
         // The comma joins both assignments into the loop's one statement. The last pass gives 6.5
         // and -6.25, so the two parts cannot be mistaken for each other.
         for (int i = 0; i < 7; ++i) e->viewFirst[i] = i + 0.5, e->viewSecond[i] = -i - 0.25;
         e->viewMode = 17;
         e->viewSecondWord = 3;
     },
     [](const LegacyTableEntry* want, const LegacyTableEntry* have) {
         EXPECT_FIELD(viewFirst);
         EXPECT_FIELD(viewMode);
         EXPECT_FIELD(viewSecond);
         EXPECT_FIELD(viewSecondWord);
     }},
    {kLegacyTableUcs,
     [](LegacyTableEntry* e) {
         for (int i = 0; i < 9; ++i) e->ucsAxes[i] = i * 1.5;
     },
     [](const LegacyTableEntry* want, const LegacyTableEntry* have) { EXPECT_FIELD(ucsAxes); }},
    {kLegacyTableViewport,
     [](LegacyTableEntry* e) {
         for (int i = 0; i < 18; ++i) e->viewportFirst[i] = i * 2.0 + 0.125;
         // The words run from -4 to 3, so a lost sign shows up.
         for (int i = 0; i < 8; ++i) e->viewportWords[i] = static_cast<std::int16_t>(i - 4);
         for (int i = 0; i < 7; ++i) e->viewportLast[i] = -i * 3.0;
     },
     [](const LegacyTableEntry* want, const LegacyTableEntry* have) {
         EXPECT_FIELD(viewportFirst);
         EXPECT_FIELD(viewportWords);
         EXPECT_FIELD(viewportLast);
     }},
    {kLegacyTableAppId, [](LegacyTableEntry*) {}, [](const LegacyTableEntry*, const LegacyTableEntry*) {}},
    {kLegacyTableViewportEntity,
     [](LegacyTableEntry* e) {
         // Outside the range of 16 bits, so the value must be kept at a greater width.
         e->viewportEntityValue = -70000;
         e->viewportEntityIndex = 12;
     },
     [](const LegacyTableEntry* want, const LegacyTableEntry* have) {
         EXPECT_FIELD(viewportEntityValue);
         EXPECT_FIELD(viewportEntityIndex);
     }},
};

TEST_F(TableFileRoundTripTest, EveryTypeReadsBackWhatWasWrittenInEachTextForm) {
    // Version 14 comes before the dependency index and the later two have it; 17 also stores its
    // texts with a length in front.
    for (int version : {14, 16, 17}) {
        for (const TypeCase& c : kTypeCases) {
            SCOPED_TRACE("version " + std::to_string(version) + " type " + std::to_string(c.type));
            // Each pass starts with an empty file to match the record count of 0 in its new access
            // record. Bytes left by the type before could otherwise be read as part of this one.
            StreamSetLength(stream_, 0);
            TableFileAccess access = Access(c.type, version);
            EntryHolder want;
            EntryHolder have;
            FillCommon(want.get());
            c.fill(want.get());
            // Two records, so that the second one's place is checked too.
            ASSERT_EQ(1, TableFileWriteRecord(&access, 0, want.get()));
            ASSERT_EQ(1, TableFileWriteRecord(&access, 1, want.get()));
            EXPECT_EQ(2, access.recordCount);
            for (int n : {0, 1}) {
                ASSERT_EQ(1, TableFileReadRecord(&access, n, have.get()));
                c.check(want.get(), have.get());
                // For this type the check has compared the raw bytes, and the common fields are
                // not looked at.
                if (c.type == kLegacyTableFourth) continue;
                EXPECT_EQ(want->flags, have->flags);
                EXPECT_STREQ(want->name, have->name);
                // Below the dependency version the 7 from the fill has no place in the record, and
                // the reader answers -1 in its stead.
                EXPECT_EQ(version >= kTableFileDependencyVersion ? 7 : -1, have->dependencyIndex);
            }
            EXPECT_EQ(0, access.failure);
        }
    }
}

TEST_F(TableFileRoundTripTest, DimensionStylesWriteTheShortTailAndReadTheLongOne) {
    // The writer stores three colour words and goes straight on to the two tail reals, while the
    // reader expects more colour words there. The fields ahead of that point therefore come back
    // as written, and those after it do not.
    TableFileAccess access = Access(kLegacyTableDimStyle, 17);
    EntryHolder want;
    EntryHolder have;
    FillCommon(want.get());
    for (int i = 0; i < 15; ++i) want->dimReals[i] = i / 4.0;
    // The values 1 to 12 are distinct and not 0, so a byte that is skipped or shifted differs from
    // the zeroed entry.
    for (int i = 0; i < 12; ++i) want->dimBytes[i] = static_cast<std::uint8_t>(i + 1);
    std::strcpy(want->dimShortTexts[0], "<>mm");
    std::strcpy(want->dimShortTexts[1], "");
    // Its neighbours stay empty, so a text put one slot off would be noticed.
    std::strcpy(want->dimLongTexts[2], "ARROW");
    want->dimColors[0] = 1;
    want->dimColors[1] = 2;
    want->dimColors[2] = 3;
    want->dimColors[3] = 4;  // not written
    want->dimTailReals[0] = 0.5;
    want->dimTailReals[1] = 0.75;
    ASSERT_EQ(1, TableFileWriteRecord(&access, 0, want.get()));
    ASSERT_EQ(1, TableFileReadRecord(&access, 0, have.get()));
    EXPECT_EQ(0, std::memcmp(want->dimReals, have->dimReals, sizeof want->dimReals));
    EXPECT_EQ(0, std::memcmp(want->dimBytes, have->dimBytes, sizeof want->dimBytes));
    EXPECT_STREQ("<>mm", have->dimShortTexts[0]);
    EXPECT_STREQ("ARROW", have->dimLongTexts[2]);
    EXPECT_EQ(1, have->dimColors[0]);
    EXPECT_EQ(2, have->dimColors[1]);
    EXPECT_EQ(3, have->dimColors[2]);
    // The reader's tail goes on where the writer's stopped: its fourth word is the first real's bytes.
    EXPECT_NE(4, have->dimColors[3]);
}

// ---- Layout -----------------------------------------------------------------------------------------

TEST_F(TableFileLayoutTest, WritingPastTheCountWritesFillersAndRaisesTheCount) {
    // With a stride of 300 the first three records stand at 0, 300 and 600. Writing number 5 at
    // 1500 leaves 900 and 1200 to be filled.
    TableFileAccess access = Access(kLegacyTableLayer, 17, 300);
    EntryHolder entry;
    FillCommon(entry.get());
    for (int n = 0; n < 3; ++n) ASSERT_EQ(1, TableFileWriteRecord(&access, n, entry.get()));
    ASSERT_EQ(3, access.recordCount);
    std::strcpy(entry->name, "FIFTH");
    ASSERT_EQ(1, TableFileWriteRecord(&access, 5, entry.get()));
    // The count becomes the number written plus one, so the two fillers are counted as records and
    // can be read like the others.
    EXPECT_EQ(6, access.recordCount);
    EntryHolder have;
    for (int n : {3, 4}) {
        ASSERT_EQ(1, TableFileReadRecord(&access, n, have.get()));
        EXPECT_EQ(kTableFileFillerFlags, have->flags);
        EXPECT_STREQ("", have->name);
    }
    ASSERT_EQ(1, TableFileReadRecord(&access, 5, have.get()));
    EXPECT_STREQ("FIFTH", have->name);
    // Reading an earlier record again shows that neither the fillers nor the far record touched
    // what was already there.
    ASSERT_EQ(1, TableFileReadRecord(&access, 2, have.get()));
    EXPECT_STREQ("STAIR-WELL", have->name);
}

TEST_F(TableFileLayoutTest, RecordsStandAtTheirOffsetFromTheStart) {
    ASSERT_EQ(6u, StreamWrite("HEADER", 1, 6, stream_));
    std::vector<char> room(2 * 260, 0);
    // Two strides of zeros, 520 bytes, follow the six header bytes, so that record 1 has a place
    // to be written to without fillers.
    ASSERT_EQ(room.size(), StreamWrite(room.data(), 1, room.size(), stream_));
    TableFileAccess access = Access(kLegacyTableAppId, 14, 260);
    access.startOffset = 6;
    access.recordCount = 2;  // the room is there: written over
    EntryHolder entry;
    std::strcpy(entry->name, "APP");
    ASSERT_EQ(1, TableFileWriteRecord(&access, 1, entry.get()));
    // Flags byte, then the 249-byte name field.
    std::uint8_t bytes[4] = {};
    // Record 1 begins at start offset plus one stride, 6 + 260 = 266.
    StreamSeek(stream_, 6 + 260, SEEK_SET);
    ASSERT_EQ(4u, StreamRead(bytes, 1, 4, stream_));
    EXPECT_EQ(0, bytes[0]);
    EXPECT_EQ(0, std::memcmp(bytes + 1, "APP", 3));
    char header[7] = {};
    // The header must survive, as nothing may be written before the start offset. The seventh byte
    // of the buffer stays 0 and ends the string.
    StreamSeek(stream_, 0, SEEK_SET);
    StreamRead(header, 1, 6, stream_);
    EXPECT_STREQ("HEADER", header);
}

TEST_F(TableFileLayoutTest, ReadingAtTheCountAnswersZeroAndDoesNotMove) {
    TableFileAccess access = Access(kLegacyTableLayer, 17);
    EntryHolder entry;
    ASSERT_EQ(1, TableFileWriteRecord(&access, 0, entry.get()));
    StreamSeek(stream_, 5, SEEK_SET);
    // The number asked for equals the count, which is answered with 0 for no such record and not
    // with the -1 of a failed read. The position of 5 is kept although this is not the main
    // stream, so the count must be tested before any seek.
    EXPECT_EQ(0, TableFileReadRecord(&access, 1, entry.get()));
    EXPECT_EQ(5, StreamTell(stream_));
}

TEST_F(TableFileLayoutTest, AShortTextStyleStrideHasNoBigFont) {
    // The greatest stride that still means no big font. One byte more, as the wide access below
    // shows, and the font is both written and read.
    const int shortStride = kTableFileTextStyleBaseSize - kTableFileBigFontSlack;
    TableFileAccess access = Access(kLegacyTableTextStyle, 16, shortStride);
    EntryHolder want;
    FillCommon(want.get());
    std::strcpy(want->fontFile, "txt");
    std::strcpy(want->bigFontFile, "big");
    ASSERT_EQ(1, TableFileWriteRecord(&access, 0, want.get()));
    ASSERT_EQ(1, TableFileWriteRecord(&access, 1, want.get()));
    EntryHolder have;
    for (int n : {0, 1}) {
        ASSERT_EQ(1, TableFileReadRecord(&access, n, have.get()));
        EXPECT_STREQ("txt", have->fontFile);
        EXPECT_STREQ("", have->bigFontFile);
        // If the reader took a big font from record 0 here, it would be taking bytes that belong
        // to record 1.
        EXPECT_STREQ("STAIR-WELL", have->name) << "the records do not overlap";
    }
    // A new access record starts with a count of 0 again, so this writes over the first record at
    // the same place.
    TableFileAccess wide = Access(kLegacyTableTextStyle, 16, shortStride + 1);
    ASSERT_EQ(1, TableFileWriteRecord(&wide, 0, want.get()));
    ASSERT_EQ(1, TableFileReadRecord(&wide, 0, have.get()));
    EXPECT_STREQ("big", have->bigFontFile);
}

TEST_F(TableFileLayoutTest, OlderViewsTakeTheDefaultsOfTheirSecondPart) {
    TableFileAccess access = Access(kLegacyTableView, 11);
    EntryHolder want;
    // The 9.0 in the second part must not come back: version 11 does not store it, and the reader
    // supplies its own values.
    for (int i = 0; i < 7; ++i) want->viewFirst[i] = i + 1.0, want->viewSecond[i] = 9.0;
    ASSERT_EQ(1, TableFileWriteRecord(&access, 0, want.get()));
    EntryHolder have;
    ASSERT_EQ(1, TableFileReadRecord(&access, 0, have.get()));
    EXPECT_EQ(0, std::memcmp(want->viewFirst, have->viewFirst, sizeof want->viewFirst));
    // The lens default goes in the fourth slot; the other six are 0.
    const double expected[7] = {0, 0, 0, kTableFileDefaultLens, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(expected, have->viewSecond, sizeof expected));
}

TEST_F(TableFileLayoutTest, NewerTextsAreCountedAndCutToTheirRoom) {
    TableFileAccess access = Access(kLegacyTableAppId, 17);
    EntryHolder want;
    // One character more than a version 17 text may have, with the terminator put behind it by
    // hand.
    std::memset(want->name, 'N', kLegacyNameMax);
    want->name[kLegacyNameMax] = '\0';
    // Whatever the write prints is caught and dropped, to keep it out of the test's output. The
    // capture has to be ended before another one can start.
    testing::internal::CaptureStdout();
    ASSERT_EQ(1, TableFileWriteRecord(&access, 0, want.get()));
    testing::internal::GetCapturedStdout();
    std::uint8_t head[3] = {};
    StreamSeek(stream_, 0, SEEK_SET);
    ASSERT_EQ(3u, StreamRead(head, 1, 3, stream_));
    // After the flags byte comes the length, low byte first; it gives the shortened text without a
    // terminator.
    EXPECT_EQ(kLegacyNameMax - 1, head[1] | (head[2] << 8));
    EntryHolder have;
    ASSERT_EQ(1, TableFileReadRecord(&access, 0, have.get()));
    EXPECT_EQ(std::string(kLegacyNameMax - 1, 'N'), have->name);
}

TEST_F(TableFileLayoutTest, ImageModeTakesFieldsFromFixedPlaces) {
    std::vector<std::uint8_t> block(200, 0);
    block[0] = 3;
    std::memcpy(block.data() + 1, "IMG", 3);
    // Low byte first, FB FF makes the word 0xFFFB, which is -5 when signed. The linetype word
    // follows at 36 in the same order, 02 00.
    block[34] = 0xFB;  // -5
    block[35] = 0xFF;
    block[36] = 2;
    ASSERT_EQ(block.size(), StreamWrite(block.data(), 1, block.size(), stream_));
    TableFileImageStreamSet(stream_);
    TableFileAccess access = Access(kLegacyTableLayer, 17, 200);
    // The block was put in the file directly, so the count has to be set by hand or the read would
    // answer 0.
    access.recordCount = 1;
    EntryHolder have;
    ASSERT_EQ(1, TableFileReadRecord(&access, 0, have.get()));
    EXPECT_EQ(3, have->flags);
    EXPECT_STREQ("IMG", have->name);
    // The stream's version is 17, yet an image record yields no dependency index and the field
    // gets -1.
    EXPECT_EQ(-1, have->dependencyIndex);
    EXPECT_EQ(-5, have->colorIndex);
    EXPECT_EQ(2, have->linetypeIndex);
    // The fields checked above lie well within the 200 bytes, but the read still fails at 201,
    // since the block is wanted at its full stride.
    access.stride = 201;  // longer than the file
    EXPECT_EQ(-1, TableFileReadRecord(&access, 0, have.get()));
    EXPECT_EQ(kTableFileReadImage, access.failure);
}

TEST_F(TableFileLayoutTest, OnlyTheMainStreamIsPutBack) {
    TableFileAccess access = Access(kLegacyTableLayer, 17, 300);
    EntryHolder entry;
    // Writing number 1 into an empty file also creates record 0 as a filler.
    ASSERT_EQ(1, TableFileWriteRecord(&access, 1, entry.get()));
    // Position 11 lies inside record 0, so it cannot be confused with the end of record 1.
    StreamSeek(stream_, 11, SEEK_SET);
    ASSERT_EQ(1, TableFileReadRecord(&access, 1, entry.get()));
    EXPECT_NE(11, StreamTell(stream_)) << "another stream stays at the record's end";
    TableFileMainStreamSet(stream_);
    StreamSeek(stream_, 11, SEEK_SET);
    ASSERT_EQ(1, TableFileReadRecord(&access, 1, entry.get()));
    EXPECT_EQ(11, StreamTell(stream_));
    // The write has to restore the position as the read does.
    ASSERT_EQ(1, TableFileWriteRecord(&access, 0, entry.get()));
    EXPECT_EQ(11, StreamTell(stream_));
}

// ---- Failures ---------------------------------------------------------------------------------------

TEST_F(TableFileFailureTest, AShortFileAnswersMinusOneWithTheFieldsCode) {
    struct Case {
        const char* what;
        int type;
        int version;
        std::uint32_t keep;  // bytes of the record left
        int failure;
    };
    // The lengths follow the layout. At version 17, 4 bytes are flags, a two-byte length and one
    // letter of NAME. At version 15, 250 is flags plus the 249-byte name, so the index is missing.
    // At version 14, 252 leaves one of the layer's two words. The linetype keeps 250 + 377 + 2 + 8
    // bytes of earlier fields and 20 of its dashes, 657 in all.
    const Case cases[] = {
        {"nothing", kLegacyTableLayer, 17, 0, kTableFileReadFlags},
        {"half a name", kLegacyTableLayer, 17, 4, kTableFileReadName},
        {"no dependency index", kLegacyTableLayer, 15, 250, kTableFileReadDependency},
        {"half the layer", kLegacyTableLayer, 14, 252, kTableFileReadLayer},
        {"half the dashes", kLegacyTableLinetype, 14, 250 + 377 + 2 + 8 + 20, kTableFileReadLinetypeDashes},
        {"half the raw entry", kLegacyTableFourth, 17, 20, kTableFileReadRaw},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StreamSetLength(stream_, 0);
        // The stride of 1000 is greater than the longest length kept, 657, so each cut falls
        // inside record 0.
        TableFileAccess access = Access(c.type, c.version, 1000);
        EntryHolder entry;
        std::strcpy(entry->name, "NAME");
        ASSERT_EQ(1, TableFileWriteRecord(&access, 0, entry.get()));
        // The cut changes the file but not the record count, which is still 1. The read therefore
        // passes the count test and fails at the field that runs out.
        ASSERT_TRUE(StreamSetLength(stream_, c.keep));
        EXPECT_EQ(-1, TableFileReadRecord(&access, 0, entry.get()));
        EXPECT_EQ(c.failure, access.failure);
        EXPECT_NE(std::string(""), TableFileMessageText(kTableFileMsgFailure));
    }
}

TEST_F(TableFileFailureTest, ANewerNameLongerThanItsRoomIsDamage) {
    TableFileAccess access = Access(kLegacyTableAppId, 17);
    access.recordCount = 1;
    const std::uint8_t bytes[3] = {0, 0xF9, 0x00};  // length 249: one more than the room holds
    ASSERT_EQ(3u, StreamWrite(bytes, 1, 3, stream_));
    // With 300 more bytes in the file there is enough to satisfy a length of 249, so the failure
    // comes from the length itself and not from a short file.
    std::vector<char> filler(300, 'x');
    StreamWrite(filler.data(), 1, filler.size(), stream_);
    EntryHolder entry;
    EXPECT_EQ(-1, TableFileReadRecord(&access, 0, entry.get()));
    EXPECT_EQ(kTableFileReadName, access.failure);
}

TEST_F(TableFileDeathTest, ANegativeRecordNumberIsFatal) {
    TableFileAccess access = Access(kLegacyTableLayer, 17);
    EntryHolder entry;
    // The empty pattern accepts any error output; just the exit code of 1 is checked. The call
    // runs in a child process, so the test goes on to the write.
    EXPECT_EXIT(TableFileReadRecord(&access, -1, entry.get()), ExitedWithCode(1), "");
    EXPECT_EXIT(TableFileWriteRecord(&access, -1, entry.get()), ExitedWithCode(1), "");
}

}  // namespace table_file_test
}  // namespace drafter
