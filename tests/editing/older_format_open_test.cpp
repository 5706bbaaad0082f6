// Older-format drawings end to end: a drawing written, broken sequences added to its entity section, the
// file converted into a new drawing (repaired), saved again and converted once more; and damaged files,
// each refused with its status and message while the drawing that was current stays current.
#include "editing/older_format/older_format_open.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "database/tables/header_vars.h"
#include "database/filing/object_map.h"
#include "database/filing/object_map_format.h"
#include "drawingfile/drawing_load.h"
#include "editing/older_format/older_format_layout.h"
#include "editing/packed_codec.h"
#include "editing/settings_copy.h"
#include "foundation/memory.h"
#include "foundation/stream.h"
#include "entities/attribute.h"
#include "entities/vertex.h"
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

    // A layer of a drawing by name, or the null id.
    ObjectId LayerNamed(ApiDatabase* database, const char* name) {
        ApiSymbolTable* table = nullptr;
        EXPECT_EQ(kStatusOk, ObjectOpenAsTable(&table, TableOf(kRecordKindLayer, database), kOpenForRead, 0));
        ObjectId id = kNullObjectId;
        if (SymbolTableImplOf(table)->SymbolTableLookup(name, &id, 0, 0) != kStatusOk) id = kNullObjectId;
        EXPECT_EQ(kStatusOk, ObjectClose(table));
        return id;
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
    {
        // The attribute, converted once its reference holds it, keeps its height.
        const std::vector<ObjectId> model = ListIds(DatabaseSpaceBlockRecordId(converted, kSpaceBlockRecordFirst));
        ASSERT_FALSE(model.empty());
        const std::vector<ObjectId> attributes = ListIds(model.back());
        ASSERT_EQ(1u, attributes.size());
        ApiObject* object = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&object, attributes[0], kOpenForRead, 0));
        EXPECT_EQ(1.0, static_cast<EntityAttributeImpl*>(ObjectImpl(object))->TextGetHeight());
        EXPECT_EQ(kStatusOk, ObjectClose(object));
    }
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

// Three blocks of different base points and a polyline, written by the drawing's own writer: each block's
// base point comes back exact, and the vertices (converted once their polyline holds them) keep their
// positions.
TEST_P(OlderFormatOpenTest, BlockBasePointsAndSubEntitiesComeBackExactly) {
    const int version = GetParam();
    OlderFormatHooksInstall();
    const char* const names[] = {"NORTH", "SOUTH", "WEST"};
    const Point3 bases[] = {Point3(1.25, -2.5, 0), Point3(1000.125, 2000.0625, 3.5), Point3(-0.001, 1e6, -7)};
    std::vector<ObjectId> blocks;
    blocks.reserve(3);
    for (int i = 0; i < 3; ++i) {
        blocks.push_back(OpenBlock(names[i]));
        Fresh(kTypeCodeBlockBegin);
        ASSERT_EQ(0, EntityAppendToBlock());
        Fresh(kTypeCodeLine).P2 = Point3(i, 1, 0);
        ASSERT_EQ(0, EntityAppendToBlock());
        Fresh(kTypeCodeBlockEnd);
        ASSERT_EQ(0, EntityAppendToBlock());
        IgnoreResult(CurrentObjectRelease());
        // The base point on the block record itself (the append through the block target converts the
        // begin marker before the record owns it).
        ApiObject* record = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&record, blocks.back(), kOpenForWrite, 0));
        ASSERT_EQ(kStatusOk, static_cast<BlockRecordImpl*>(TableRecordImplOf(record))->BlockSetOrigin(bases[i]));
        ASSERT_EQ(kStatusOk, ObjectClose(record));
    }
    Polyline({0.5, 1.5, 2.5});
    IgnoreResult(CurrentObjectRelease());
    auto origin = [](ObjectId block) {
        ApiObject* record = nullptr;
        EXPECT_EQ(kStatusOk, ObjectOpen(&record, block, kOpenForRead, 0));
        Point3 point;
        static_cast<BlockRecordImpl*>(TableRecordImplOf(record))->BlockGetOrigin(&point);
        EXPECT_EQ(kStatusOk, ObjectClose(record));
        return point;
    };
    auto same = [](const Point3& a, const Point3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(same(bases[i], origin(blocks[i]))) << names[i];

    ApiDatabase* source = first_;
    for (const int repeat : {0, 1}) {
        SCOPED_TRACE(repeat ? "converted, written and converted again" : "converted");
        PagedFile* stream = NewStream(version);
        ASSERT_EQ(0, OlderFormatWrite(source, stream, version));
        ApiDatabase* converted = nullptr;
        std::string said;
        ASSERT_EQ(0, Convert(stream, &converted, &said)) << said;
        const std::vector<ObjectId> read = BlockIds(converted);
        ASSERT_EQ(3u, read.size());
        for (int i = 0; i < 3; ++i) {
            const Point3 got = origin(read[static_cast<std::size_t>(i)]);
            EXPECT_TRUE(same(bases[i], got)) << names[i] << ": " << got.x << ", " << got.y << ", " << got.z;
        }
        const std::vector<ObjectId> model = ListIds(DatabaseSpaceBlockRecordId(converted, kSpaceBlockRecordFirst));
        ASSERT_EQ(1u, model.size());
        std::vector<double> xs;
        for (const ObjectId vertex : ListIds(model[0])) {
            ApiObject* object = nullptr;
            ASSERT_EQ(kStatusOk, ObjectOpen(&object, vertex, kOpenForRead, 0));
            Point3 at;
            static_cast<EntityVertexBaseImpl*>(ObjectImpl(object))->VertexGetPosition(&at);
            xs.push_back(at.x);
            EXPECT_EQ(2, at.y);
            EXPECT_EQ(kStatusOk, ObjectClose(object));
        }
        EXPECT_EQ((std::vector<double>{0.5, 1.5, 2.5}), xs);
        // The converted drawing is the source of the next round.
        source = converted;
    }
    OlderFormatHooksRemove();
}

bool IsOneTwoThree(const Point3& p) {
    return p.x == 1 && p.y == 2 && p.z == 3;
}

// Settings that differ from a new drawing's, set on the source and read on the converted drawing, with
// and without the command layer's copy of the current drawing's settings (which must come through the
// write and the load untouched).
TEST_F(OlderFormatOpenTest, SettingsOtherThanTheDefaultsComeThrough) {
    OlderFormatHooksInstall();
    ASSERT_NO_FATAL_FAILURE(BuildSource());
    const ObjectId walls = LayerNamed(first_, "WALLS");
    ASSERT_NE(kNullObjectId, walls);
    HeaderVars* source = Db()->HeaderVariables();
    struct Value {
        const char* name;
        int position;
        char kind;  // r real, i integer, t text, c colour, s space real
        double value;
    };
    const Value values[] = {
        {"a first real", kHeaderPosFirstReals + 1, 'r', 42.5},
        {"the text height", kHeaderPosTextHeight, 'r', 7.25},
        {"a flag", kHeaderPosFlags + 3, 'i', -1},  // -1: the opposite of the default
        {"a 16-bit value", kHeaderPosShorts + 5, 'i', 1234},
        {"a last 16-bit value", kHeaderPosShorts + 30, 'i', -77},
        {"a text", kHeaderPosFirstTexts, 't', 0},
        {"the long text", kHeaderPosText, 't', 0},
        {"the colour", kHeaderPosColor, 'c', 5},
        {"the second space's real", 1, 's', 3.5},
    };
    for (const bool withCopy : {false, true}) {
        SCOPED_TRACE(withCopy ? "with the command layer's copy" : "without a copy");
        const HeaderLegacyHooks hooks = HeaderLegacyHooksGet();
        auto copy = std::make_unique<HeaderLegacyCopy>();
        if (withCopy) {
            HeaderLegacyHooks installed = hooks;
            installed.copy = copy.get();
            HeaderLegacyHooksSet(installed);
            SettingsCopyInstall();
            ASSERT_EQ(kStatusOk, HeaderSyncToLegacy(source));
        }
        for (const Value& v : values) {
            switch (v.kind) {
                case 'r':
                    ASSERT_EQ(0, HeaderVarsSetReal(source, v.position, v.value)) << v.name;
                    break;
                case 'i': {
                    std::int32_t value = static_cast<std::int32_t>(v.value);
                    if (value == -1) {
                        ASSERT_EQ(0, HeaderVarsGetInt(source, v.position, &value));
                        value = value ? 0 : 1;
                    }
                    ASSERT_EQ(0, HeaderVarsSetInt(source, v.position, value)) << v.name;
                    break;
                }
                case 't':
                    ASSERT_EQ(0, HeaderVarsSetText(source, v.position, v.name)) << v.name;
                    break;
                case 'c':
                    ASSERT_EQ(0, HeaderVarsSetColor(source, v.position, static_cast<std::int32_t>(v.value)));
                    break;
                default:
                    ASSERT_EQ(0, HeaderVarsSetSpaceReal(source, v.position, v.value));
                    break;
            }
        }
        ASSERT_EQ(0, HeaderVarsSetId(source, kHeaderPosCurrentIds, walls));
        // The dimension variables and a space's points go in as the command layer holds them.
        source->dimVars.reals[2] = 0.375;
        source->views[0].points[1] = Point3(1, 2, 3);
        if (withCopy) {
            ASSERT_EQ(kStatusOk, HeaderSyncToLegacy(source));
        }
        // What the converted drawing must have: the source's values as written.
        std::vector<double> wants;
        for (const Value& v : values) {
            double want = v.value;
            if (v.kind == 'i') {
                std::int32_t value = 0;
                ASSERT_EQ(0, HeaderVarsGetInt(source, v.position, &value));
                want = value;
            }
            wants.push_back(want);
        }

        PagedFile* stream = NewStream(16);
        ASSERT_EQ(0, OlderFormatWrite(first_, stream, 16));
        // The command layer's settings move on after the write; the load must leave them as they are.
        const double copyHeight = 11.5;
        if (withCopy) {
            copy->reals[kHeaderPosTextHeight] = copyHeight;
            LegacySpaceSettingsOf(0)->points[1] = Point3(4, 5, 6);
        }
        ApiDatabase* converted = nullptr;
        std::string said;
        ASSERT_EQ(0, Convert(stream, &converted, &said)) << said;
        EXPECT_EQ(first_, CurrentDatabaseWrapper());
        HeaderVars* got = DatabaseImplOf(converted)->HeaderVariables();
        for (std::size_t i = 0; i < std::size(values); ++i) {
            const Value& v = values[i];
            SCOPED_TRACE(v.name);
            const double want = wants[i];
            double have = 0;
            std::string wantText;
            std::string haveText;
            switch (v.kind) {
                case 'r':
                    ASSERT_EQ(0, HeaderVarsGetReal(got, v.position, &have));
                    break;
                case 'i': {
                    std::int32_t b = 0;
                    ASSERT_EQ(0, HeaderVarsGetInt(got, v.position, &b));
                    have = b;
                    break;
                }
                case 't': {
                    char* text = nullptr;
                    ASSERT_EQ(0, HeaderVarsGetText(got, v.position, &text));
                    haveText = text ? text : "";
                    MemFree(text);
                    wantText = v.name;
                    break;
                }
                case 'c': {
                    std::int32_t b = 0;
                    ASSERT_EQ(0, HeaderVarsGetColor(got, v.position, &b));
                    have = b;
                    break;
                }
                default:
                    ASSERT_EQ(0, HeaderVarsGetSpaceReal(got, v.position, &have));
                    break;
            }
            EXPECT_EQ(want, have);
            EXPECT_EQ(wantText, haveText);
        }
        ObjectId layer = kNullObjectId;
        ASSERT_EQ(0, HeaderVarsGetId(got, kHeaderPosCurrentIds, &layer));
        EXPECT_EQ(LayerNamed(converted, "WALLS"), layer) << "the current layer";
        EXPECT_EQ(0.375, got->dimVars.reals[2]);
        EXPECT_TRUE(IsOneTwoThree(got->views[0].points[1]));
        if (withCopy) {
            EXPECT_EQ(copy.get(), HeaderLegacyHooksGet().copy) << "the command layer's copy is back";
            EXPECT_EQ(copyHeight, copy->reals[kHeaderPosTextHeight]);
            EXPECT_EQ(5.0, LegacySpaceSettingsOf(0)->points[1].y);
            *LegacySpaceSettingsOf(0) = LegacySpaceSettings{};
            SettingsCopyRemove();
            HeaderLegacyHooksSet(hooks);
        }
    }
    OlderFormatHooksRemove();
}

// The header block cut inside the settings, their length changed, and a setting that cannot be stored:
// each refused with 61 and its message, the drawing that was current staying current. Format 13: its
// header has no check word, so each damage reaches the settings (formats 14 and up refuse it at the check
// word first, older_format_layout_test.cpp).
TEST_F(OlderFormatOpenTest, DamagedSettingsAreRefusedAndTheDrawingStaysCurrent) {
    OlderFormatHooksInstall();
    ASSERT_NO_FATAL_FAILURE(BuildSource());
    PagedFile* sound = NewStream(13);
    ASSERT_EQ(0, OlderFormatWrite(first_, sound, 13));
    StreamSeek(sound, 0, 2);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(StreamTell(sound)));
    StreamSeek(sound, 0, 0);
    ASSERT_EQ(bytes.size(), StreamRead(bytes.data(), 1, bytes.size(), sound));
    // The colour index (position 10) follows four reals and four texts of the main part.
    const std::size_t colour = kOlderSettingsStart + 4 * 8 + 4 * 249;
    struct Damage {
        const char* name;
        std::size_t cutTo;  // 0: not cut
        std::size_t offset;
        std::vector<std::uint8_t> put;
        const char* said;
    };
    const Damage damages[] = {
        {"cut inside the settings", kOlderSettingsStart + 100, 0, {}, "ends inside its header"},
        {"cut at the settings' last byte", kOlderSectionsStart - 1, 0, {}, "ends inside its header"},
        {"a settings length one short", 0, kOlderSettingsStart - 4, {static_cast<std::uint8_t>(kOlderSettingsSize - 1)},
         "settings of the drawing file are damaged"},
        {"a settings length past the file", 0, kOlderSettingsStart - 1, {0x7F},
         "settings of the drawing file are damaged"},
        {"a colour index no colour has", 0, colour, {0xFF, 0x7F}, "settings of the drawing file are damaged"},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        std::vector<std::uint8_t> damaged = bytes;
        if (d.cutTo) {
            damaged.resize(d.cutTo);
        } else {
            std::copy(d.put.begin(), d.put.end(), damaged.begin() + static_cast<std::ptrdiff_t>(d.offset));
        }
        PagedFile* stream = NewStream(13);
        ASSERT_EQ(damaged.size(), StreamWrite(damaged.data(), 1, damaged.size(), stream));
        ApiDatabase* converted = nullptr;
        std::string said;
        EXPECT_EQ(kOlderHeaderInvalid, Convert(stream, &converted, &said));
        EXPECT_NE(std::string::npos, said.find(d.said)) << said;
        EXPECT_EQ(first_, CurrentDatabaseWrapper());
    }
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
