/*
 * Checks the byte layout of a drawing file's values, file header and callback part by writing them
 * to a temporary stream and comparing the raw bytes, then reading some of them back. The fixtures
 * share one stream and one filer; the filer can be given a byte budget so that a write fails at a
 * chosen point. Tests that need a fresh stream midway call TearDown and then SetUp themselves.
 * Startup options, read hooks and preview services are global, so the tests that change them also
 * put them back at their end.
 */
#include "drawingfile/file_layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "database/filing/bit_stream.h"
#include "database/core/object_record.h"
#include "drawingfile/callback_part_write.h"
#include "foundation/memory.h"
#include "foundation/status.h"
#include "foundation/stream.h"

namespace drafter {
namespace file_layout_test {

using Bytes = std::vector<std::uint8_t>;

// A drawing-file filer whose writes fail once budget bytes have been written (as a full disk would).
class FailingFiler : public DrawingFileFiler {
public:
    // Bytes that may still be written. The default SIZE_MAX leaves writing in practice unlimited,
    // and a test can lower or raise it between calls.
    std::size_t budget = SIZE_MAX;
    int WriteBytes(const void* buffer, std::size_t count) override {
        // A write larger than what is left fails as a whole: nothing goes to the stream and the
        // budget stays. With budget 6, a first 4-byte value leaves 2, so the second one is refused
        // and the stream holds 4 bytes.
        if (Status() == kStatusOk && count > budget) {
            SetStatus(kStatusIoError);
            return kStatusIoError;
        }
        // Once the status is bad the budget is left alone and the call still goes to the base
        // class, so it is the real filer's own handling of a sticky error that gets tested.
        if (Status() == kStatusOk) budget -= count;
        return DrawingFileFiler::WriteBytes(buffer, count);
    }
};

// A drawing-file filer on a temporary stream.
class DrawingFilerTest : public testing::Test {
protected:
    // Also called from within tests, after TearDown, to continue on an empty stream. filer_ stays
    // the same object throughout, so a changed budget survives the switch.
    void SetUp() override {
        stream_ = StreamOpen(nullptr, "t");
        ASSERT_NE(stream_, nullptr);
        filer_.Attach(stream_);
    }
    void TearDown() override {
        // The filer lets go of the stream before it is closed, so it never holds a closed one.
        filer_.Attach(nullptr);
        StreamClose(stream_);
    }
    // Every byte of the stream; the position is kept.
    Bytes All() {
        // Works on the stream directly and not through the filer, so the contents can be examined
        // even while the filer's status is an error.
        const long here = StreamTell(stream_);
        StreamSeek(stream_, 0, 2);
        const long end = StreamTell(stream_);
        Bytes bytes(static_cast<std::size_t>(end));
        StreamSeek(stream_, 0, 0);
        // An empty vector may have a null data pointer, so an empty stream is not read at all.
        if (end > 0) {
            EXPECT_EQ(StreamRead(bytes.data(), 1, bytes.size(), stream_), bytes.size());
        }
        StreamSeek(stream_, here, 0);
        return bytes;
    }
    // Writes at the current position and then rewinds, so it is meant for a fresh stream whose
    // bytes the filer is about to read from the start.
    void Put(const Bytes& bytes) {
        ASSERT_EQ(StreamWrite(bytes.data(), 1, bytes.size(), stream_), bytes.size());
        ASSERT_EQ(StreamSeek(stream_, 0, 0), 0);
    }
    void Rewind() { ASSERT_EQ(filer_.Seek(0, kSeekFromStart), kStatusOk); }

    PagedFile* stream_ = nullptr;
    FailingFiler filer_;
};

// ---- Value forms -------------------------------------------------------------------------------------

TEST_F(DrawingFilerTest, ValueFormsAndTheirBytes) {
    struct Case {
        const char* name;
        // The lambdas below capture nothing, which is what lets them convert to this plain
        // function pointer.
        void (*write)(DrawingFileFiler*);
        Bytes bytes;
    };
    // Numbers are stored low byte first: 0xA1B2 becomes B2 A1. A string has a 16-bit length that
    // includes its terminator, so "abc" gives 4 and a null pointer gives length 1 with just the
    // zero byte. A handle is the exception in byte order: a count byte, then its significant bytes
    // with the highest first, so 0x1234 gives 2, 12, 34 and handle 0 is the count alone. A bool
    // takes four bytes.
    const Case cases[] = {
        {"string abc", [](DrawingFileFiler* f) { f->WriteString("abc"); }, {4, 0, 'a', 'b', 'c', 0}},
        {"empty string", [](DrawingFileFiler* f) { f->WriteString(nullptr); }, {1, 0, 0}},
        {"handle 0x1234",
         [](DrawingFileFiler* f) {
             StreamFilerWriteHandle(f, Handle64{0x1234, 0});
         },
         {2, 0x12, 0x34}},
        {"handle 0",
         [](DrawingFileFiler* f) {
             StreamFilerWriteHandle(f, Handle64{0, 0});
         },
         {0}},
        {"bool", [](DrawingFileFiler* f) { f->WriteBool(true); }, {1, 0, 0, 0}},
        {"id", [](DrawingFileFiler* f) { f->WriteSoftPointerId(ObjectId{0x01020304}); }, {4, 3, 2, 1}},
        {"dword", [](DrawingFileFiler* f) { f->WriteInt32(-2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"word", [](DrawingFileFiler* f) { f->WriteUInt16(0xA1B2); }, {0xB2, 0xA1}},
        {"char", [](DrawingFileFiler* f) { f->WriteInt8(-1); }, {0xFF}},
        {"counted",
         [](DrawingFileFiler* f) {
             char data[] = {'x', 'y'};
             f->WriteCountedBytes(CountedBlock{2, data});
         },
         {2, 0, 'x', 'y'}},
        {"real", [](DrawingFileFiler* f) { f->WriteDouble(1.0); }, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
    };
    for (const Case& c : cases) {
        DrawingFileFiler filer;
        PagedFile* stream = StreamOpen(nullptr, "t");
        ASSERT_NE(stream, nullptr);
        filer.Attach(stream);
        c.write(&filer);
        EXPECT_EQ(filer.Status(), kStatusOk) << c.name;
        StreamSeek(stream, 0, 0);
        // Four bytes more than expected are asked for, so a form that writes too much shows up as
        // a longer vector instead of passing on a matching start.
        Bytes got(c.bytes.size() + 4);
        got.resize(StreamRead(got.data(), 1, got.size(), stream));
        EXPECT_EQ(got, c.bytes) << c.name;
        StreamClose(stream);
    }
}

TEST_F(DrawingFilerTest, ValuesReadBackAndBadHandleCountsStop) {
    filer_.WriteString("layer");
    StreamFilerWriteHandle(&filer_, Handle64{0xABCDEF, 0});
    filer_.WriteBool(true);
    filer_.WritePoint3(Point3{1, 2, 3});
    char data[] = {9, 8, 7};
    filer_.WriteCountedBytes(CountedBlock{3, data});
    ASSERT_EQ(filer_.Status(), kStatusOk);
    // Values carry no type marks in the stream, so the reads below must follow the order of the
    // writes above exactly.
    Rewind();
    char* text = nullptr;
    Handle64 handle{};
    bool flag = false;
    Point3 point{};
    CountedBlock block;
    filer_.ReadString(&text);
    filer_.ReadOwnHandle(&handle);
    filer_.ReadBool(&flag);
    filer_.ReadPoint3(&point);
    filer_.ReadCountedBytes(&block);
    ASSERT_EQ(filer_.Status(), kStatusOk);
    EXPECT_STREQ(text, "layer");
    EXPECT_EQ(handle.low, 0xABCDEFu);
    EXPECT_TRUE(flag);
    EXPECT_EQ(point.z, 3.0);
    ASSERT_EQ(block.length, 3);
    EXPECT_EQ(std::memcmp(block.bytes, data, 3), 0);
    // ReadString and ReadCountedBytes allocate what they return, and the caller has to release it.
    MemFree(text);
    MemFree(block.bytes);

    // A count byte above 8 is refused without reading past it.
    DrawingFilerTest::TearDown();
    DrawingFilerTest::SetUp();
    // Nine bytes follow the count 9, so the data would be there. The refusal therefore comes from
    // the count itself and not from the end of the stream.
    Put({9, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    Handle64 kept{77, 0};
    EXPECT_EQ(filer_.ReadOwnHandle(&kept), kStatusIoError);
    // A refused read leaves the caller's handle as it was, and the position shows that only the
    // count byte was consumed.
    EXPECT_EQ(kept.low, 77u);
    EXPECT_EQ(StreamTell(stream_), 1);
}

TEST_F(DrawingFilerTest, CrcOnlyWhileOnAndReadsFeedItOnlyWhenComplete) {
    FilerStatusRecord* record = filer_.StatusRecord();
    // The register is seeded by hand so that its starting value is known. The 4-byte write that
    // follows must leave it at the seed because crcOn is still 0.
    Crc16Seed(&record->crc);
    filer_.WriteInt32(5);  // CRC off: the register stays
    EXPECT_EQ(Crc16Value(record->crc), kCrc16Seed);
    record->crcOn = 1;
    const Bytes body = {'a', 'b', 'c', 'd'};
    filer_.WriteBytes(body.data(), body.size());
    Crc16Register expected;
    Crc16Seed(&expected);
    Crc16UpdateState(&expected, body.data(), body.size());
    EXPECT_EQ(Crc16Value(record->crc), Crc16Value(expected));

    // Reading the same bytes back gives the same register; a short read leaves it.
    ASSERT_EQ(filer_.Seek(4, kSeekFromStart), kStatusOk);
    // The body starts at byte 4, behind the integer written first. Reseeding here makes the read
    // compute the CRC from the same start as the write did.
    Crc16Seed(&record->crc);
    Bytes back(4);
    EXPECT_EQ(filer_.ReadBytes(back.data(), back.size()), kStatusOk);
    EXPECT_EQ(Crc16Value(record->crc), Crc16Value(expected));
    // The file is 8 bytes long, so from byte 6 only 2 of the 4 wanted bytes exist. The read fails
    // and the register must not take in the partial data.
    ASSERT_EQ(filer_.Seek(6, kSeekFromStart), kStatusOk);
    EXPECT_EQ(filer_.ReadBytes(back.data(), back.size()), kStatusIoError);
    EXPECT_EQ(Crc16Value(record->crc), Crc16Value(expected));
}

TEST_F(DrawingFilerTest, AfterOneFailedWriteEveryCallAnswers53AndTheFileStays) {
    // Enough for one 4-byte integer but not for two.
    filer_.budget = 6;
    EXPECT_EQ(filer_.WriteInt32(1), kStatusOk);
    EXPECT_EQ(filer_.WriteInt32(2), kStatusIoError);
    // The budget is lifted so that the failures from here on can come only from the status the
    // filer has kept, not from another refused write.
    filer_.budget = SIZE_MAX;
    const Bytes before = All();
    EXPECT_EQ(before.size(), 4u);
    // 24,676 bytes, so that a large block is tried after the failure as well as small values.
    Bytes big(3 * 8192 + 100, 0x5A);
    EXPECT_EQ(filer_.WriteInt32(1), kStatusIoError);
    EXPECT_EQ(filer_.WriteString("x"), kStatusIoError);
    EXPECT_EQ(filer_.WriteBytes(big.data(), big.size()), kStatusIoError);
    EXPECT_EQ(filer_.WritePoint3(Point3{1, 2, 3}), kStatusIoError);
    std::int32_t value = 0;
    EXPECT_EQ(filer_.ReadInt32(&value), kStatusIoError);
    EXPECT_EQ(All(), before);
    // A seek neither consults nor changes the sticky status; a refused one answers 53.
    EXPECT_EQ(filer_.Seek(0, kSeekFromStart), kStatusOk);
    EXPECT_EQ(filer_.Seek(-10, kSeekFromStart), kStatusIoError);
    EXPECT_EQ(filer_.Status(), kStatusIoError);
    // With the status cleared, the same refused seek shows that its error is only returned and
    // never stored.
    filer_.SetStatus(kStatusOk);
    EXPECT_EQ(filer_.Seek(-10, kSeekFromStart), kStatusIoError);
    EXPECT_EQ(filer_.Status(), kStatusOk);
}

// ---- File header -------------------------------------------------------------------------------------

class FileHeaderTest : public DrawingFilerTest {
protected:
    // The hooks are global. Each setter hands back the hook it replaces, and these are kept for
    // TearDown before the layout's own hooks are installed.
    void SetUp() override {
        previous_ = FileHeaderReadHookSet(nullptr);
        previousExtra_ = ExtraSectionReadHookSet(nullptr);
        FileLayoutHooksInstall();
        DrawingFilerTest::SetUp();
    }
    void TearDown() override {
        // Tests here turn CRC checking on through this global word, so it is cleared to keep the
        // setting from leaking into later tests.
        StartupOptionWordSet(0);
        FileHeaderReadHookSet(previous_);
        ExtraSectionReadHookSet(previousExtra_);
        DrawingFilerTest::TearDown();
    }
    FileHeaderReadHook previous_ = nullptr;
    ExtraSectionReadHook previousExtra_ = nullptr;
    static void Fill(FileHeader* header) {
        header->formatVersion = kFileFormatVersionCurrent;
        header->callbackOffset = 0x1234;
        header->wordField = 0xBEEF;
        header->byteField = 7;
        // Gives each entry its own values so that a mix-up shows: entry 0 is 100 and 10, entry 1
        // is 200 and 20, entry 2 is 300 and 30.
        for (int i = 0; i < kFileSectionFixedCount; ++i) {
            header->fixed[i].offset = 100u * (i + 1);
            header->fixed[i].size = 10u * (i + 1);
        }
    }
};

TEST_F(FileHeaderTest, EmptyHeaderIs70BytesAndRoundTrips) {
    FileHeader header;
    Fill(&header);
    ASSERT_EQ(FileHeaderWrite(&header, &filer_), kStatusOk);
    const Bytes bytes = All();
    ASSERT_EQ(bytes.size(), kFileHeaderEmptySize);
    EXPECT_EQ(FileHeaderSize(&header), kFileHeaderEmptySize);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), 12), kFileVersionCurrentText);
    // The offsets checked below follow from the layout: 12 bytes of text, this byte, the 4-byte
    // callback offset at 13, the word at 17, the format version at 19, a byte at 20 and the 4-byte
    // entry count at 21. Three 9-byte entries run from 25 to 51, the CRC is at 52 and the sentinel
    // at 54, which gives 12 + 1 + 4 + 2 + 1 + 1 + 4 + 27 + 2 + 16 = 70.
    EXPECT_EQ(bytes[12], 1);
    EXPECT_EQ(bytes[13], 0x34);
    EXPECT_EQ(bytes[17], 0xEF);
    EXPECT_EQ(bytes[19], kFileFormatVersionCurrent);
    EXPECT_EQ(bytes[20], 7);
    EXPECT_EQ(bytes[21], 3);
    EXPECT_EQ(bytes[25 + 9], 1);  // the second entry's number
    Crc16Register crc;
    Crc16Seed(&crc);
    // The CRC covers what precedes it, from the version text through the last entry, and is stored
    // low byte first.
    Crc16UpdateState(&crc, bytes.data(), 52);
    EXPECT_EQ(bytes[52], Crc16Value(crc) & 0xFF);
    EXPECT_EQ(bytes[53], Crc16Value(crc) >> 8);
    EXPECT_EQ(std::memcmp(bytes.data() + 54, kFileHeaderSentinel, 16), 0);

    // The header is read once without and once with the CRC check. Both must give the same fields
    // and leave the CRC switched off in the filer.
    for (std::uint32_t options : {0u, kStartupOptionCheckCrc}) {
        StartupOptionWordSet(options);
        Rewind();
        FileHeader back;
        ASSERT_EQ(FileHeaderRead(&back, &filer_), kStatusOk) << options;
        EXPECT_EQ(back.value, kFileVersionCurrent);
        EXPECT_EQ(back.callbackOffset, 0x1234u);
        EXPECT_EQ(back.wordField, 0xBEEF);
        EXPECT_EQ(back.byteField, 7);
        EXPECT_EQ(back.fixed[2].offset, 300u);
        EXPECT_EQ(back.fixed[2].size, 30u);
        EXPECT_EQ(filer_.StatusRecord()->crcOn, 0);
    }
}

TEST_F(FileHeaderTest, DamagedHeadersAreRefused) {
    FileHeader header;
    Fill(&header);
    ASSERT_EQ(FileHeaderWrite(&header, &filer_), kStatusOk);
    const Bytes good = All();
    struct Case {
        const char* name;
        // Position of the one byte that is replaced, counted from the start of the 70-byte header.
        std::size_t at;
        std::uint8_t value;
        std::uint32_t options;
        int status;
    };
    // Bytes 52 and 20 damage the stored CRC and a covered field, which is noticed only while
    // checking is on. Sentinel, version text and entry count are checked with the option off too.
    // Byte 22 is the second byte of the count, so 3 there makes it 771 entries, or 6,939 bytes in
    // a 70-byte file.
    const Case cases[] = {
        {"flipped CRC, checking on", 52, static_cast<std::uint8_t>(good[52] ^ 1), kStartupOptionCheckCrc,
         kStatusCrcMismatch},
        {"flipped CRC, checking off", 52, static_cast<std::uint8_t>(good[52] ^ 1), 0, kStatusOk},
        {"flipped field, checking on", 20, 8, kStartupOptionCheckCrc, kStatusCrcMismatch},
        {"bad sentinel", 60, static_cast<std::uint8_t>(good[60] ^ 0xFF), 0, kStatusSentinelMismatch},
        {"unknown version", 0, 'X', 0, kStatusBadFileVersion},
        {"N = 1000 in a short file", 22, 3, 0, kStatusSizeMismatch},  // 3 x 256 + 3 entries
        {"N below 3", 21, 2, 0, kStatusSizeMismatch},
    };
    for (const Case& c : cases) {
        // Starts from the sound header again, so a case never inherits the damage of the one
        // before it.
        Bytes bytes = good;
        bytes[c.at] = c.value;
        DrawingFilerTest::TearDown();
        DrawingFilerTest::SetUp();
        Put(bytes);
        StartupOptionWordSet(c.options);
        FileHeader back;
        EXPECT_EQ(FileHeaderRead(&back, &filer_), c.status) << c.name;
    }
}

TEST_F(FileHeaderTest, ExtraSectionsAreKeptAndWrittenBackByteForByte) {
    // A file: the header with two extra entries, then the sections.
    Bytes first(700);
    Bytes second(5);
    // The pattern changes from byte to byte and repeats only after 256, so data read from a
    // slightly wrong offset would not match.
    for (std::size_t i = 0; i < first.size(); ++i) first[i] = static_cast<std::uint8_t>(i * 13);
    for (std::size_t i = 0; i < second.size(); ++i) second[i] = static_cast<std::uint8_t>(0xA0 + i);
    FileHeader header;
    Fill(&header);
    // The count has to be set before the size is asked for, because each entry adds 9 bytes to the
    // header and the section offsets depend on that.
    ASSERT_EQ(header.SetExtraCount(2), kStatusOk);
    const std::uint32_t size = static_cast<std::uint32_t>(FileHeaderSize(&header));
    EXPECT_EQ(size, 43u + 9u * 5u);
    // Offsets are absolute. The header takes 88 bytes, so the first section lies at 88 to 787 and
    // the second at 788 to 792.
    header.extras[0] = FileSectionEntry{5, size, static_cast<std::uint32_t>(first.size())};
    header.extras[1] = FileSectionEntry{9, size + 700, static_cast<std::uint32_t>(second.size())};
    ASSERT_EQ(FileHeaderWrite(&header, &filer_), kStatusOk);
    filer_.WriteBytes(first.data(), first.size());
    filer_.WriteBytes(second.data(), second.size());
    const Bytes file = All();

    StartupOptionWordSet(kStartupOptionCheckCrc);
    Rewind();
    FileHeader back;
    ASSERT_EQ(FileHeaderRead(&back, &filer_), kStatusOk);
    ASSERT_EQ(FileHeaderExtraCount(&back), 2);
    EXPECT_EQ(back.extras[1].number, 9);
    // Loading a section jumps elsewhere in the file. A caller in the middle of reading relies on
    // coming back to this place.
    const long position = StreamTell(stream_);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(ExtraSectionLoad(&back, i, &filer_), kStatusOk);
        EXPECT_EQ(StreamTell(stream_), position) << "position restored";
    }
    // An entry past the end of the file fails and still restores the position.
    back.extras[1].offset = 100000;
    EXPECT_NE(ExtraSectionLoad(&back, 1, &filer_), kStatusOk);
    EXPECT_EQ(StreamTell(stream_), position);
    // The failed load leaves an error in the filer, which would make the next load fail too, so it
    // is cleared before the correct offset is tried.
    filer_.SetStatus(kStatusOk);
    back.extras[1].offset = size + 700;
    ASSERT_EQ(ExtraSectionLoad(&back, 1, &filer_), kStatusOk);

    // Written back: the same header, the same section bytes.
    DrawingFilerTest::TearDown();
    DrawingFilerTest::SetUp();
    ASSERT_EQ(FileHeaderWrite(&back, &filer_), kStatusOk);
    // The sections are written in the order of their offsets, directly behind the header. That
    // puts them back at 88 and 788, where the copied entries say they are.
    EXPECT_EQ(ExtraSectionWrite(&back, 0, &filer_), kStatusOk);
    EXPECT_EQ(ExtraSectionWrite(&back, 1, &filer_), kStatusOk);
    EXPECT_EQ(All(), file);
}

TEST(FileLayoutConstants, SizeWordsAndSentinels) {
    std::uint16_t words[2] = {};
    // 0x7FFF is the largest size that fits one word, since bit 15 of the first word says that a
    // second follows. For 0x8000 the low 15 bits are 0, leaving just that flag in the first word,
    // and the bits above them give 1 in the second.
    EXPECT_EQ(ObjectRecordSizeWords(0x7FFF, words), 1);
    EXPECT_EQ(words[0], 0x7FFF);
    EXPECT_EQ(ObjectRecordSizeWords(0x8000, words), 2);
    EXPECT_EQ(words[0], 0x8000);
    EXPECT_EQ(words[1], 0x0001);
    // The header sentinel and the end marker differ from the section sentinels.
    for (const auto& sentinel : kDrawingSentinels) {
        // Were two of these equal, a search for a section's sentinel could stop at the header or
        // at the end of the file.
        EXPECT_NE(std::memcmp(sentinel, kFileHeaderSentinel, 16), 0);
        EXPECT_NE(std::memcmp(sentinel, kFileEndMarker, 16), 0);
    }
    EXPECT_LE(std::strlen(kFileVersionCurrentText), kFileVersionTextSize);
}

// ---- Callback part ---------------------------------------------------------------------------------

class FakePicture : public PreviewPicture {
public:
    // The counter belongs to the test and must outlive the picture. Without one, deletions go
    // uncounted.
    explicit FakePicture(std::uint32_t size, int* deleted = nullptr) : size_(size), deleted_(deleted) {}
    ~FakePicture() override {
        if (deleted_) ++*deleted_;
    }
    std::uint32_t ByteSize() const override { return size_; }
    // Fills exactly ByteSize bytes, so the caller's buffer has to be at least that large.
    int Bytes(void* buffer) const override {
        std::memset(buffer, 0x77, size_);
        return kStatusOk;
    }

private:
    std::uint32_t size_;
    int* deleted_;
};

std::uint32_t Dword(const Bytes& bytes, std::size_t at) {
    // The last byte is widened before the shift, because a byte of 0x80 or more moved up by 24
    // bits would not fit a signed int.
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

class CallbackPartTest : public DrawingFilerTest {
protected:
    // The frame is sound: the closing sentinel lies at L + 20 from the opening one.
    void ExpectFrame(const Bytes& bytes, std::uint32_t length) {
        // A frame is 16 bytes of sentinel, a 4-byte length, the body and 16 more bytes of
        // sentinel. Checking the total first keeps the indexing below inside the vector.
        ASSERT_GE(bytes.size(), 36u + length);
        EXPECT_EQ(std::memcmp(bytes.data(), kDrawingSentinels[kDrawingSentinelCallbackPart], 16), 0);
        EXPECT_EQ(Dword(bytes, 16), length);
        for (std::size_t i = 0; i < 16; ++i)
            EXPECT_EQ(bytes[20 + length + i],
                      static_cast<std::uint8_t>(~kDrawingSentinels[kDrawingSentinelCallbackPart][i]));
    }
};

TEST_F(CallbackPartTest, BodiesOfTheDescriptionAndThePictures) {
    struct Case {
        const char* name;
        std::string text;  // "-" = none
        std::uint32_t raster, recorded;
        std::uint32_t length;
        std::uint32_t descriptionSize;
    };
    // The body is a count byte, 9 bytes per entry and then the items. The description takes at
    // least 80 bytes, so 79 characters and the terminator just fit and give 1 + 9 + 80 = 90. A
    // text of 100 characters takes 101 bytes, for a length of 111. With both pictures it is 1 + 27
    // + 80 + 340 = 448.
    const Case cases[] = {
        {"no text", "-", 0, 0, 90, 80},
        {"short text", "a drawing", 0, 0, 90, 80},
        {"79 characters", std::string(79, 'd'), 0, 0, 90, 80},
        {"100 characters", std::string(100, 'd'), 0, 0, 1 + 9 + 101, 101},
        {"both pictures", "-", 300, 40, 1 + 27 + 80 + 340, 80},
    };
    for (const Case& c : cases) {
        DrawingFilerTest::TearDown();
        DrawingFilerTest::SetUp();
        CallbackPart part;
        int deleted = 0;
        if (c.text != "-") {
            ASSERT_EQ(CallbackPartSetDescription(&part, c.text.c_str()), kStatusOk);
        }
        // The part takes over the pictures, so the test does not delete them and only watches the
        // counter.
        if (c.raster) part.raster = new FakePicture(c.raster, &deleted);
        if (c.recorded) part.recorded = new FakePicture(c.recorded, &deleted);
        filer_.WriteBytes("pre", 3);  // offsets are absolute
        ASSERT_EQ(CallbackPartWrite(&part, &filer_), kStatusOk) << c.name;
        Bytes bytes = All();
        // From here on indexes count from the opening sentinel, while the offsets stored in the
        // entries still include the 3 bytes in front.
        bytes.erase(bytes.begin(), bytes.begin() + 3);
        ExpectFrame(bytes, c.length);
        const int count = 1 + (c.raster ? 1 : 0) + (c.recorded ? 1 : 0);
        EXPECT_EQ(bytes[20], count) << c.name;
        EXPECT_EQ(bytes[21], kCallbackEntryDescription);
        // The first item follows the sentinel, length and count byte (21 bytes) and the entries: 3
        // + 21 + 9 = 33 with one entry, 51 with three.
        EXPECT_EQ(Dword(bytes, 22), 3u + 21u + 9u * count) << c.name;
        EXPECT_EQ(Dword(bytes, 26), c.descriptionSize) << c.name;
        if (c.text != "-") {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[21 + 9 * count])), c.text);
        }
        // The one case with a raster also has a recorded picture, so the third entry at byte 39
        // exists. Items lie back to back: description at 51, raster at 131, recorded picture at
        // 431.
        if (c.raster) {
            EXPECT_EQ(bytes[30], kCallbackEntryRaster);
            EXPECT_EQ(Dword(bytes, 31), 3u + 21u + 9u * count + c.descriptionSize);
            EXPECT_EQ(bytes[39], kCallbackEntryRecorded);
            EXPECT_EQ(Dword(bytes, 40), 3u + 21u + 9u * count + c.descriptionSize + c.raster);
        }
        // One less than the entry count, because the description is an entry but not a picture.
        EXPECT_EQ(deleted, count - 1) << "pictures are deleted after the write";
        EXPECT_EQ(part.raster, nullptr);
    }
}

TEST_F(CallbackPartTest, AFailureMidwayGivesLengthZeroAndTheClosingSentinel) {
    CallbackPart part;
    part.raster = new FakePicture(500);
    // The sum covers the sentinel, the length, the count byte, two entries and the 80-byte
    // description. The 100 bytes left are too few for the picture's 500.
    filer_.budget = 16 + 4 + 1 + 18 + 80 + 100;  // the picture item fails
    EXPECT_EQ(CallbackPartWrite(&part, &filer_), kStatusIoError);
    EXPECT_EQ(filer_.Status(), kStatusIoError) << "the failure is kept";
    EXPECT_EQ(part.raster, nullptr);
    // With length 0 the closing sentinel lies directly behind the length field, at byte 20, where
    // the body had already begun. A reader can so step over the failed part.
    ExpectFrame(All(), 0);
}

// Preview services that count what they were asked.
namespace fake_previews {
// The services are plain function pointers without state of their own, so settings and counters
// live in these globals. The value -99 means that Begin was not called.
int g_viewport = -99;
int g_drawn = 0;
int g_drawResult = 1;
int g_ended = 0;
int g_paper = 0;
std::uint16_t g_setting = 0;
void* Begin(int viewport) {
    g_viewport = viewport;
    return &g_viewport;
}
// The byte size equals the requested width, which lets a test see the width from the length of the
// written part.
PreviewPicture* Raster(void*, int w, int) {
    return new FakePicture(static_cast<std::uint32_t>(w));
}
PreviewPicture* Recorded(void*, int) {
    return new FakePicture(12);
}
int Draw(void*, const SelectionSet*) {
    ++g_drawn;
    return g_drawResult;
}
void End(void*) {
    ++g_ended;
}
int Paper() {
    return g_paper;
}
int Current() {
    return 4;
}
std::uint16_t Setting() {
    return g_setting;
}
}  // namespace fake_previews

TEST_F(CallbackPartTest, PreviewsFollowModeFlagsAndSpace) {
    using namespace fake_previews;
    PreviewServices services;
    services.begin = Begin;
    services.makeRaster = Raster;
    services.makeRecorded = Recorded;
    services.draw = Draw;
    services.end = End;
    services.paperSpaceActive = Paper;
    services.currentViewport = Current;
    const PreviewServices previous = PreviewServicesSet(services);
    PreviewSettingHookSet(Setting);

    CallbackPart part;
    // The fake Draw ignores its selection, so any non-null address will do to tell this case from
    // one without a selection.
    const auto* selection = reinterpret_cast<const SelectionSet*>(&part);
    struct Case {
        const char* name;
        std::int32_t mode;
        std::uint16_t setting;
        const SelectionSet* selection;
        int paper, viewport;
        int drawResult;
        int status, recordedViewport;
        bool raster, recorded;
        int drawn;
    };
    // In mode 1, setting 0 gives the raster alone, 1 neither, 2 the recorded picture alone and 3
    // both. One drawing pass serves both pictures. The viewport is the number given, -1 in paper
    // space without a selection, and the current one (4) when a selection comes with -1. A failed
    // drawing leaves no picture behind.
    const Case cases[] = {
        {"mode 0 makes nothing", 0, 3, nullptr, 0, 2, 1, kStatusOk, -99, false, false, 0},
        {"flags 0 make nothing", 1, 1, nullptr, 0, 2, 1, kStatusOk, 2, false, false, 0},
        {"model space, number given", 1, 0, nullptr, 0, 2, 1, kStatusOk, 2, true, false, 1},
        {"paper space, every viewport", 1, 3, nullptr, 1, 2, 1, kStatusOk, -1, true, true, 1},
        {"selection, current viewport", 1, 2, selection, 1, -1, 1, kStatusOk, 4, false, true, 1},
        {"drawing fails", 1, 3, nullptr, 0, 2, 0, kStatusOutOfMemory, 2, false, false, 1},
    };
    for (const Case& c : cases) {
        g_viewport = -99;
        g_drawn = 0;
        g_paper = c.paper;
        g_setting = c.setting;
        g_drawResult = c.drawResult;
        // The same part goes through all cases, so a call must also drop the pictures of the case
        // before: the selection case expects no raster although the previous one made it.
        CallbackPartSetMode(&part, c.mode);
        EXPECT_EQ(CallbackPartMakePreviews(&part, c.selection, c.viewport), c.status) << c.name;
        EXPECT_EQ(g_viewport, c.recordedViewport) << c.name;
        EXPECT_EQ(part.raster != nullptr, c.raster) << c.name;
        EXPECT_EQ(part.recorded != nullptr, c.recorded) << c.name;
        EXPECT_EQ(g_drawn, c.drawn) << c.name;
    }
    // A write in mode 1 without pictures makes them first.
    CallbackPartDeletePictures(&part);
    CallbackPartSetMode(&part, kCallbackPartModePreviews);
    // Setting 0 asks for the raster only, so the part has two entries and a length of 1 + 18 + 80
    // + 256 = 355, the 256 being the width passed to the fake.
    g_setting = 0;
    g_drawResult = 1;
    ASSERT_EQ(CallbackPartWrite(&part, &filer_), kStatusOk);
    ExpectFrame(All(), 1 + 18 + 80 + 256);

    PreviewSettingHookSet(nullptr);
    PreviewServicesSet(previous);
}

}  // namespace file_layout_test
}  // namespace drafter
