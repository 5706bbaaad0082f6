// Older-format drawings end to end: a drawing written, broken sequences added to its entity section, the
// file converted into a new drawing (repaired), saved again and converted once more; and damaged files,
// each refused with its status and message while the drawing that was current stays current.
#include "editing/older_format_open.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "database/object_map.h"
#include "database/object_map_format.h"
#include "drawingfile/drawing_load.h"
#include "editing/older_format_layout.h"
#include "editing/packed_codec.h"
#include "foundation/memory.h"
#include "foundation/stream.h"
#include "tests/editing/older_format_world.h"
#include "tests/support/console_capture.h"

namespace drafter {
namespace older_format_open_test {

using older_format_world::OlderFormatWorld;

class OlderFormatOpenTest : public OlderFormatWorld, public testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OlderFormatWorld::SetUp());
        KeepHandles = 1;
    }
    void TearDown() override {
        for (PagedFile* stream : streams_) StreamClose(stream);
        OlderFormatWorld::TearDown();
    }
    PagedFile* NewStream(int version) {
        PagedFile* stream = StreamOpen(nullptr, "t");
        stream->formatVersion = static_cast<std::uint8_t>(version);
        streams_.push_back(stream);
        return stream;
    }
    ApiDatabase* NewDrawing() { return Keep(new ApiDatabase(1)); }

    // The source drawing: a layer, two lines, an erased line, a polyline of three vertices, and a block of
    // two lines.
    void BuildSource() {
        Add<ApiLayerRecord>(kRecordKindLayer, "WALLS");
        Line(1);
        Line(2);
        Erase(Line(3));
        Polyline({0, 1, 2});
        OpenBlock("DOOR");
        ASSERT_EQ(0, DefineBlock({5, 6}));
    }
    // Broken sequences written as raw records: a polyline without vertices, a lone vertex, a line, and a
    // reference to the block with one attribute.
    static void WriteBroken(PagedFile* stream, int blockIndex) {
        Fresh(kTypeCodePolyline).EntitiesFollow = 1;
        ASSERT_EQ(0, EntityRecordWrite(stream));
        Fresh(kTypeCodeSeqEnd);
        ASSERT_EQ(0, EntityRecordWrite(stream));
        Fresh(kTypeCodeVertex).P2 = Point3(7, 7, 0);
        ASSERT_EQ(0, EntityRecordWrite(stream));
        Fresh(kTypeCodeLine).P2 = Point3(9, 9, 0);
        ASSERT_EQ(0, EntityRecordWrite(stream));
        LegacyEntityRecord& reference = Fresh(kTypeCodeBlockRef);
        reference.BlockIndex = static_cast<std::int16_t>(blockIndex);
        reference.EntitiesFollow = 1;
        ASSERT_EQ(0, EntityRecordWrite(stream));
        Fresh(kTypeCodeAttribute).TextHeight = 1.0;
        ASSERT_EQ(0, EntityRecordWrite(stream));
        Fresh(kTypeCodeSeqEnd);
        ASSERT_EQ(0, EntityRecordWrite(stream));
    }
    // The file of the source drawing with the broken records after its entity section's own.
    PagedFile* SourceFile(int version) {
        PagedFile* stream = NewStream(version);
        EXPECT_EQ(0, OlderFormatWrite(first_, stream, version));
        OlderFormatHeader header;
        EXPECT_EQ(0, OlderFormatHeaderRead(stream, &header));
        // The entity section moves to the end of the file: its records copied, the broken ones added.
        const OlderEntitySection old = header.entities[0];
        std::vector<std::uint8_t> own(old.end - old.start);
        StreamSeek(stream, static_cast<long>(old.start), 0);
        EXPECT_EQ(own.size(), StreamRead(own.data(), 1, own.size(), stream));
        StreamSeek(stream, 0, 2);
        header.entities[0].start = static_cast<std::uint32_t>(StreamTell(stream));
        StreamWrite(own.data(), 1, own.size(), stream);
        int blockIndex = -1;
        const std::vector<ObjectId> blocks = BlockIds(first_);
        for (std::size_t i = 0; i < blocks.size(); ++i)
            if (blocks[i] == doorBlock_) blockIndex = static_cast<int>(i);
        EXPECT_GE(blockIndex, 0);
        WriteBroken(stream, blockIndex);
        header.entities[0].end = static_cast<std::uint32_t>(StreamTell(stream));
        EXPECT_EQ(0, OlderFormatHeaderWrite(stream, &header));
        return stream;
    }
    // The ordinary block records of a drawing in table order.
    std::vector<ObjectId> BlockIds(ApiDatabase* database) {
        std::vector<ObjectId> ids;
        for (int position = 0;; ++position) {
            ApiSymbolTable* table = nullptr;
            EXPECT_EQ(kStatusOk, ObjectOpenAsTable(&table, TableOf(kRecordKindBlock, database), kOpenForRead, 0));
            SymbolTableImpl* impl = SymbolTableImplOf(table);
            const int count = impl->SymbolTableCount() - 2;
            ObjectId id = kNullObjectId;
            if (position < count) impl->SymbolTableIdAtPosition(position, &id);
            EXPECT_EQ(kStatusOk, ObjectClose(table));
            if (position >= count) break;
            ids.push_back(id);
        }
        return ids;
    }
    // Converts the stream into a new drawing → the answer; the drawing in *out.
    int Convert(PagedFile* stream, ApiDatabase** out, std::string* said = nullptr) {
        *out = NewDrawing();
        ConsoleCapture console;
        const int answer = LegacyDrawingRead(*out, stream, 0);
        if (said) *said = console.Text();
        return answer;
    }
    // The model space of a drawing as events (the record's events for the erased-free, repaired drawing).
    std::vector<int> ModelEvents(ApiDatabase* database) {
        return OwnerEvents(DatabaseSpaceBlockRecordId(database, kSpaceBlockRecordFirst));
    }

    std::vector<PagedFile*> streams_;
    ObjectId doorBlock_ = kNullObjectId;
};

TEST_P(OlderFormatOpenTest, ConvertedSavedAndConvertedAgain) {
    const int version = GetParam();
    OlderFormatHooksInstall();
    ASSERT_NO_FATAL_FAILURE(BuildSource());
    doorBlock_ = BlockIds(first_).back();
    PagedFile* source = SourceFile(version);
    ApiDatabase* converted = nullptr;
    std::string said;
    ASSERT_EQ(0, Convert(source, &converted, &said)) << said;
    EXPECT_EQ(first_, CurrentDatabaseWrapper()) << "the drawing that was current stays current";
    // The layer came with the tables.
    bool walls = false;
    {
        ApiSymbolTable* table = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpenAsTable(&table, TableOf(kRecordKindLayer, converted), kOpenForRead, 0));
        ObjectId id = kNullObjectId;
        walls = SymbolTableImplOf(table)->SymbolTableLookup("WALLS", &id, 0, 0) == kStatusOk;
        EXPECT_EQ(kStatusOk, ObjectClose(table));
    }
    EXPECT_TRUE(walls);
    // Model space: the two lines (the erased one skipped), the sound polyline, the polyline that got two
    // vertices, the polyline made for the lone vertex (closed by the line), the line, the reference with its
    // attribute.
    const std::vector<int> expected = {1,  1,  20, 21, 21, 21, 18, 20, 21, 21, 18, 20,
                                       21, 21, 18, 1,  15, 17, 18};
    EXPECT_EQ(expected, ModelEvents(converted));
    // The block definition.
    const std::vector<ObjectId> blocks = BlockIds(converted);
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ((std::vector<int>{12, 1, 1, 13}), OwnerEvents(blocks.back()));

    // Saved and converted again: the same drawing, with nothing left to repair.
    PagedFile* saved = NewStream(version);
    ASSERT_EQ(0, OlderFormatWrite(converted, saved, version));
    ApiDatabase* again = nullptr;
    ASSERT_EQ(0, Convert(saved, &again, &said)) << said;
    EXPECT_EQ(expected, ModelEvents(again));
    EXPECT_EQ((std::vector<int>{12, 1, 1, 13}), OwnerEvents(BlockIds(again).back()));
    OlderFormatHooksRemove();
}


// One damage to a sound file: what it does to the header, and the answer and message of the conversion.
struct Cut {
    const char* name;
    void (*damage)(OlderFormatHeader* header, PagedFile* stream);
    int answer;
    const char* said;
};

TEST_F(OlderFormatOpenTest, DamagedFilesAreRefusedAndTheDrawingStaysCurrent) {
    OlderFormatHooksInstall();
    ASSERT_NO_FATAL_FAILURE(BuildSource());
    const Cut cuts[] = {
        {"entity section cut short",
         [](OlderFormatHeader* h, PagedFile*) { h->entities[0].end = h->entities[0].start + 5; },
         kSequenceInvalid, "runs past its section"},
        {"entity section of length 0", [](OlderFormatHeader* h, PagedFile*) { h->entities[0].end = h->entities[0].start; },
         0, ""},
        {"entity section past the file", [](OlderFormatHeader* h, PagedFile*) { h->entities[0].end += 100000; },
         kSequenceInvalid, "entity section"},
        {"block section cut short",
         [](OlderFormatHeader* h, PagedFile*) { h->entities[1].end = h->entities[1].start + 3; }, kSequenceInvalid,
         "runs past its section"},
        {"table count past the file", [](OlderFormatHeader* h, PagedFile*) { h->tables[1].recordCount = 30000; },
         kSequenceInvalid, "table section"},
        {"a record naming a layer the drawing lacks",
         [](OlderFormatHeader* h, PagedFile* stream) {
             StreamSeek(stream, 0, 2);
             h->entities[2].start = static_cast<std::uint32_t>(StreamTell(stream));
             Fresh(kTypeCodeLine).LayerIndex = 99;
             EntityRecordWrite(stream);
             h->entities[2].end = static_cast<std::uint32_t>(StreamTell(stream));
         },
         kSequenceInvalid, "names a table record"},
        {"a stray sequence end and block end (dropped)",
         [](OlderFormatHeader* h, PagedFile* stream) {
             StreamSeek(stream, 0, 2);
             h->entities[2].start = static_cast<std::uint32_t>(StreamTell(stream));
             Fresh(kTypeCodeSeqEnd);
             EntityRecordWrite(stream);
             Fresh(kTypeCodeBlockEnd);
             EntityRecordWrite(stream);
             h->entities[2].end = static_cast<std::uint32_t>(StreamTell(stream));
         },
         0, ""},
    };
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.name);
        PagedFile* stream = NewStream(16);
        ASSERT_EQ(0, OlderFormatWrite(first_, stream, 16));
        OlderFormatHeader header;
        ASSERT_EQ(0, OlderFormatHeaderRead(stream, &header));
        c.damage(&header, stream);
        ASSERT_EQ(0, OlderFormatHeaderWrite(stream, &header));
        ApiDatabase* converted = nullptr;
        std::string said;
        EXPECT_EQ(c.answer, Convert(stream, &converted, &said));
        if (*c.said) {
            EXPECT_NE(std::string::npos, said.find(c.said)) << said;
        }
        EXPECT_EQ(first_, CurrentDatabaseWrapper());
    }
    OlderFormatHooksRemove();
}

// One record of the third section damaged byte by byte: written in the format, its bytes searched for a
// pattern, changed, and the whole appended as the third section.
struct Flip {
    const char* name;
    int version;
    void (*record)();
    std::vector<std::uint8_t> find;  // empty: the last byte (the record's CRC)
    std::vector<std::uint8_t> put;
    const char* said;
    std::uint32_t options;  // the drawing-file options of the read (the CRC is checked on request)
};

TEST_F(OlderFormatOpenTest, DamagedRecordBytesAreRefusedAndTheDrawingStaysCurrent) {
    OlderFormatHooksInstall();
    ASSERT_NO_FATAL_FAILURE(BuildSource());
    const std::uint8_t q = 'Q';
    const Flip flips[] = {
        {"a CRC byte flipped", 16, [] { Fresh(kTypeCodeLine).P2 = Point3(3, 3, 0); }, {}, {}, "fails its check value",
         kDrawingFileOptionCheckCrc},
        {"handle count 9", 13,
         [] { std::memset(Fresh(kTypeCodeLine).Handle, 0xAB, sizeof EntityRecord().Handle); },
         {8, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB}, {9}, "more than 8 bytes", 0},
        {"negative text length", 13,
         [] {
             LegacyEntityRecord& r = Fresh(kTypeCodeText);
             r.TextHeight = 1.0;
             StrDupInto("QQQQ", &r.TextString);
         },
         {4, 0, q, q, q, q}, {0xFF, 0xFF}, "negative length", 0},
    };
    for (const Flip& f : flips) {
        SCOPED_TRACE(f.name);
        PagedFile* stream = NewStream(f.version);
        ASSERT_EQ(0, OlderFormatWrite(first_, stream, f.version));
        OlderFormatHeader header;
        ASSERT_EQ(0, OlderFormatHeaderRead(stream, &header));
        // The record's bytes.
        PagedFile* scratch = NewStream(f.version);
        f.record();
        ASSERT_EQ(0, EntityRecordWrite(scratch));
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(StreamTell(scratch)));
        StreamSeek(scratch, 0, 0);
        ASSERT_EQ(bytes.size(), StreamRead(bytes.data(), 1, bytes.size(), scratch));
        if (f.find.empty()) {
            bytes.back() ^= 0xFF;
        } else {
            const auto at = std::search(bytes.begin(), bytes.end(), f.find.begin(), f.find.end());
            ASSERT_NE(bytes.end(), at) << "the pattern is in the record";
            std::copy(f.put.begin(), f.put.end(), at);
        }
        StreamSeek(stream, 0, 2);
        header.entities[2].start = static_cast<std::uint32_t>(StreamTell(stream));
        ASSERT_EQ(bytes.size(), StreamWrite(bytes.data(), 1, bytes.size(), stream));
        header.entities[2].end = static_cast<std::uint32_t>(StreamTell(stream));
        ASSERT_EQ(0, OlderFormatHeaderWrite(stream, &header));
        ApiDatabase* converted = nullptr;
        std::string said;
        const std::uint32_t options = DrawingFileOptionsSet(f.options);
        EXPECT_EQ(kSequenceInvalid, Convert(stream, &converted, &said));
        DrawingFileOptionsSet(options);
        EXPECT_NE(std::string::npos, said.find(f.said)) << said;
        EXPECT_EQ(first_, CurrentDatabaseWrapper());
    }
    OlderFormatHooksRemove();
}

INSTANTIATE_TEST_SUITE_P(Formats, OlderFormatOpenTest, testing::Values(13, 16));

}  // namespace older_format_open_test
}  // namespace drafter
