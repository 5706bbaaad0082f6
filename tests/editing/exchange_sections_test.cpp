// The interchange-file writer filer and the import filer: the writer against a recording exporter (which
// writer each value went to, with the precision in force), the reader against a scripted import reader,
// and the objects section of a drawing.
#include "editing/exchange_import.h"
#include "editing/exchange_writer.h"

#include "commands/exchange/exchange_streams.h"
#include "commands/exchange/import_handle_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "database/api/api_annotation.h"
#include "database/core/db_object_root.h"
#include "entities/dimension.h"
#include "entities/dimension_kinds.h"
#include "entities/ext_data_filing.h"
#include "entities/tagged_read.h"
#include "database/core/api_object.h"
#include "database/tables/block_markers.h"
#include "database/core/database_impl.h"
#include "database/core/fixed_names.h"
#include "database/core/handle_node.h"
#include "database/core/object_open.h"
#include "database/tables/symbol_table.h"
#include "database/tables/table_services.h"
#include "database/filing/ref_list.h"
#include "drawingfile/drawing_load.h"
#include "editing/entity_reader.h"
#include "editing/legacy_table_services.h"
#include "editing/legacy_tables.h"
#include "editing/object_lists.h"
#include "foundation/memory.h"
#include "foundation/status.h"
#include "foundation/stream.h"
#include "tests/editing/entity_walk_world.h"

namespace drafter {
namespace {

// ---- A recording exporter ---------------------------------------------------------------------------------

// Each write is one line "<writer>:<value>@<precision in force>"; group codes are "code:<n>".
struct Recorder {
    std::vector<std::string> lines;
    std::int16_t precision = 6;
    int failAfter = -1;  // the output fails once this many lines are written
    ExchangeWriterInterface seam{};

    Recorder() {
        seam.context = this;
        seam.writeGroupCode = [](void* c, int code) { return Self(c)->Add("code", std::to_string(code)); };
        seam.writeShort = [](void* c, std::int16_t v) { return Self(c)->Add("short", std::to_string(v)); };
        seam.writeByte = [](void* c, std::int8_t v) { return Self(c)->Add("byte", std::to_string(v)); };
        seam.writeLong = [](void* c, std::int32_t v) { return Self(c)->Add("long", std::to_string(v)); };
        seam.writeReal = [](void* c, double v) { return Self(c)->Add("real", Number(v)); };
        seam.writePoint2 = [](void* c, int code, const double* p) {
            return Self(c)->Add("point2", std::to_string(code) + " " + Number(p[0]) + "," + Number(p[1]));
        };
        seam.writePoint3 = [](void* c, int code, const double* p) {
            return Self(c)->Add("point3",
                                std::to_string(code) + " " + Number(p[0]) + "," + Number(p[1]) + "," + Number(p[2]));
        };
        seam.writeText = [](void* c, const char* t) { return Self(c)->Add("text", t); };
        seam.writeChunk = [](void* c, int code, int count, const std::uint8_t*) {
            return Self(c)->Add("chunk", std::to_string(code) + "/" + std::to_string(count));
        };
        seam.failed = [](void* c) {
            const Recorder* r = Self(c);
            return r->failAfter >= 0 && static_cast<int>(r->lines.size()) >= r->failAfter ? 1 : 0;
        };
        seam.precision = &precision;
    }
    static Recorder* Self(void* c) { return static_cast<Recorder*>(c); }
    static std::string Number(double v) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%g", v);
        return buffer;
    }
    int Add(const char* writer, const std::string& value) {
        lines.push_back(std::string(writer) + ":" + value + "@" + std::to_string(precision));
        return 0;
    }
    std::string Joined() const {
        std::string all;
        for (const std::string& line : lines) all += line + "\n";
        return all;
    }
    // The group codes written, in order.
    std::vector<int> Codes() const {
        std::vector<int> codes;
        for (const std::string& line : lines)
            if (line.rfind("code:", 0) == 0) codes.push_back(std::stoi(line.substr(5)));
        return codes;
    }
};

// ---- Writer table -------------------------------------------------------------------------------------------

struct WriterCase {
    const char* name;
    std::int16_t exporterPrecision;
    int defaultPrecision;
    void (*write)(ExchangeWriterFiler* filer);
    int status;
    const char* output;  // the recorded lines
};

const double kDirection[3] = {0, 0, 1};
const double kPoint[3] = {1.5, 2.5, 3.5};

const WriterCase kWriterCases[] = {
    {"direction at 16 places, then the exporter's 4 again", 4, -1,
     [](ExchangeWriterFiler* f) {
         f->WriteGroupPoint(210, kDirection, 2);
         f->WriteGroupReal(40, 1.0, -1);
     },
     0, "point3:210 0,0,1@16\ncode:40@4\nreal:1@4\n"},
    {"requested places win over the default", 6, 3,
     [](ExchangeWriterFiler* f) { f->WriteGroupPoint(10, kPoint, 2); }, 0, "point3:10 1.5,2.5,3.5@2\n"},
    {"the default when none is requested", 6, 3, [](ExchangeWriterFiler* f) { f->WriteGroupReal(40, 2.0, -1); }, 0,
     "code:40@3\nreal:2@3\n"},
    {"binary output: no precision is changed", -1, 3,
     [](ExchangeWriterFiler* f) {
         f->WriteGroupReal(40, 2.0, 8);
         f->WriteGroupPoint(210, kDirection, -1);
     },
     0, "code:40@-1\nreal:2@-1\npoint3:210 0,0,1@-1\n"},
    {"an angle in radians goes out in degrees", 6, -1,
     [](ExchangeWriterFiler* f) {
         f->WriteGroupReal(50, std::acos(0.0), -1);
         f->WriteGroupReal(40, std::acos(0.0), -1);
     },
     0, "code:50@6\nreal:90@6\ncode:40@6\nreal:1.5708@6\n"},
    {"280 through the byte writer, 70 through the short writer sign-extended", 6, -1,
     [](ExchangeWriterFiler* f) {
         f->WriteGroupByte(280, -2);
         f->WriteGroupByte(70, -2);
         f->WriteGroupInt16(280, 5);
     },
     0, "code:280@6\nbyte:-2@6\ncode:70@6\nshort:-2@6\ncode:280@6\nbyte:5@6\n"},
    {"a reference under a plain code writes nothing", 6, -1,
     [](ExchangeWriterFiler* f) {
         const ObjectId id = 7;
         f->WriteGroupId(50, &id);
     },
     kStatusUnexpectedGroupCode, ""},
    {"a null reference is left out (the import refuses a null handle)", 6, -1,
     [](ExchangeWriterFiler* f) {
         const ObjectId id = kNullObjectId;
         f->WriteGroupId(340, &id);
         f->WriteGroupId(50, &id);
     },
     0, ""},
    {"2-D point and chunk", 6, -1,
     [](ExchangeWriterFiler* f) {
         const double xy[2] = {1, 2};
         f->WriteGroupPoint2(10, xy, 1);
         std::uint8_t bytes[3] = {1, 2, 3};
         GroupChunk chunk{3, bytes};
         f->WriteGroupChunk(310, &chunk);
     },
     0, "point2:10 1,2@1\nchunk:310/3@6\n"},
};

TEST(ExchangeWriterFilerTest, WritesByCodeWithPrecisionAndAngles) {
    for (const WriterCase& c : kWriterCases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        recorder.precision = c.exporterPrecision;
        ExchangeWriterFiler filer(&recorder.seam);
        filer.SetDefaultPrecision(c.defaultPrecision);
        c.write(&filer);
        EXPECT_EQ(c.status, filer.ExchangeWriterFinish());
        EXPECT_EQ(c.output, recorder.Joined());
        EXPECT_EQ(c.exporterPrecision, recorder.precision);
    }
}

TEST(ExchangeWriterFilerTest, DefaultPrecisionAndFailedOutput) {
    Recorder recorder;
    ExchangeWriterFiler filer(&recorder.seam);
    EXPECT_EQ(-5, filer.SetDefaultPrecision(-5));
    EXPECT_EQ(-1, filer.DefaultPrecision());
    // The output fails after the first group: the next header step turns the status into 53, and it stands.
    recorder.failAfter = 2;
    EXPECT_EQ(0, filer.WriteGroupInt32(90, 1));
    EXPECT_EQ(kStatusIoError, filer.WriteGroupInt32(91, 2));
    EXPECT_EQ(kStatusIoError, filer.WriteGroupText(1, "x"));
    EXPECT_EQ((std::vector<int>{90}), recorder.Codes());
}

TEST(ExchangeWriterFilerTest, HandleAndSpaceFlagTakeTheirPlacesInTheHeaderOrder) {
    const Handle64 handle{0x2A, 0};
    {
        // With a reactor group: the handle after it, the space flag after the subclass.
        Recorder recorder;
        ExchangeWriterFiler filer(&recorder.seam);
        filer.WriteGroupText(0, "THING");
        filer.WriteGroupHandle(5, &handle);
        filer.WriteGroupText(102, "{");
        const Handle64 owner{0x30, 0};
        filer.WriteGroupHandle(330, &owner);
        filer.WriteGroupText(102, "}");
        filer.WriteGroupInt16(67, 1);
        filer.WriteGroupText(100, "DrEntity");
        filer.WriteGroupText(8, "0");
        EXPECT_EQ(0, filer.ExchangeWriterFinish());
        EXPECT_EQ((std::vector<int>{0, 102, 330, 102, 5, 100, 67, 8}), recorder.Codes());
        EXPECT_NE(std::string::npos, recorder.Joined().find("code:5@6\ntext:2A@6\n"));
    }
    {
        // Without one: the handle at once; a handle still held at the finish goes out.
        Recorder recorder;
        ExchangeWriterFiler filer(&recorder.seam);
        filer.WriteGroupHandle(5, &handle);
        filer.WriteGroupText(100, "DrEntity");
        EXPECT_EQ((std::vector<int>{5, 100}), recorder.Codes());
        Recorder late;
        ExchangeWriterFiler held(&late.seam);
        held.WriteGroupHandle(5, &handle);
        EXPECT_TRUE(late.lines.empty());
        EXPECT_EQ(0, held.ExchangeWriterFinish());
        EXPECT_EQ((std::vector<int>{5}), late.Codes());
    }
}

// ---- A scripted import reader -------------------------------------------------------------------------------

struct Group {
    std::int16_t code;
    std::string text;
    double number;
};

// The seam of a reader over groups in memory: the current group's values and the operations, with the
// group source's Read (Derived::Read) and a position counted in the source's units.
template <typename Derived>
struct ReaderSeam {
    std::size_t next = 0;
    std::int16_t code = 0;
    const char* text = "";
    double x = 0, y = 0, real = 0, angle = 0;
    std::int32_t longValue = 0;
    std::int16_t shortValue = 0;
    int findFails = 0;
    ExchangeReaderInterface seam{};

    void Bind() {
        seam.context = this;
        seam.readNext = [](void* c) { return Self(c)->Read(); };
        seam.findGroup = [](void* c, int wanted) {
            Derived* s = Self(c);
            if (s->findFails) return -1;
            while (s->Read())
                if (s->code == wanted) return 1;
            return 0;
        };
        seam.markPosition = [](void* c) { return static_cast<std::int64_t>(Self(c)->next); };
        seam.returnToMark = [](void* c, std::int64_t mark) { Self(c)->next = static_cast<std::size_t>(mark); };
        seam.code = &code;
        seam.text = &text;
        seam.x = &x;
        seam.y = &y;
        seam.real = &real;
        seam.angle = &angle;
        seam.longValue = &longValue;
        seam.shortValue = &shortValue;
    }
    static Derived* Self(void* c) { return static_cast<Derived*>(static_cast<ReaderSeam*>(c)); }
    // The coordinates: x from a point code, y from a point code + 10.
    void Coordinates() {
        if (GroupCodeValueKind(code) == kGroupKindPoint) x = real;
        if (GroupCodeValueKind(code - 10) == kGroupKindPoint) y = real;
    }
};

// Serves the groups in order.
struct Script : ReaderSeam<Script> {
    std::vector<Group> groups;

    explicit Script(std::vector<Group> list) : groups(std::move(list)) { Bind(); }
    int Read() {
        if (next >= groups.size()) return 0;
        const Group& g = groups[next++];
        code = g.code;
        text = g.text.c_str();
        real = angle = g.number;
        longValue = static_cast<std::int32_t>(g.number);
        shortValue = static_cast<std::int16_t>(g.number);
        Coordinates();
        return 1;
    }
};

// An item that frees its value.
struct Item {
    TypedValueNode node{};
    ~Item() { GroupValueFree(&node); }
};

TEST(ExchangeReaderFilerTest, PointWithoutZTakesTheDefaultAndTheNextGroupFollows) {
    Script script({{10, "", 1.5}, {20, "", 2.5}, {40, "", 7.0}, {10, "", 1}, {20, "", 2}, {30, "", 3}});
    ExchangeReaderFiler filer(&script.seam, 0);
    Item item;
    ASSERT_EQ(1, filer.ExchangeNextItem(&item.node));
    EXPECT_EQ(10, item.node.item.code);
    EXPECT_EQ(1.5, item.node.item.value.point[0]);
    EXPECT_EQ(2.5, item.node.item.value.point[1]);
    EXPECT_EQ(kExchangeDefaultZ, item.node.item.value.point[2]);
    EXPECT_EQ(1, filer.ReadAhead());
    ASSERT_EQ(1, filer.ExchangeNextItem(&item.node));
    EXPECT_EQ(40, item.node.item.code);
    EXPECT_EQ(7.0, item.node.item.value.real);
    ASSERT_EQ(1, filer.ExchangeNextItem(&item.node));
    EXPECT_EQ(3.0, item.node.item.value.point[2]);
    EXPECT_EQ(0, filer.ReadAhead());
    // The end of the groups: read error 53.
    EXPECT_EQ(0, filer.ExchangeNextItem(&item.node));
    EXPECT_EQ(kStatusIoError, filer.Status());
}

TEST(ExchangeReaderFilerTest, ThroughTheFilerReadAPointMayStillBePutBack) {
    Script script({{10, "", 1}, {20, "", 2}, {40, "", 7.0}});
    ExchangeReaderFiler filer(&script.seam, 0);
    TypedValueNode out{};
    ASSERT_EQ(0, filer.ReadNext(&out));
    EXPECT_EQ(10, out.item.code);
    EXPECT_EQ(0, filer.PushBack());
    ASSERT_EQ(0, filer.ReadNext(&out));
    EXPECT_EQ(10, out.item.code);
    ASSERT_EQ(0, filer.ReadNext(&out));
    EXPECT_EQ(40, out.item.code);
}

struct ReaderCase {
    const char* name;
    std::vector<Group> groups;
    int binary;
    int result;
    int status;
    int message;  // 668 item expected in the filer's message, 0 for none
    std::vector<std::uint8_t> chunk;
};

TEST(ExchangeReaderFilerTest, ConvertsAndRejectsByValueKind) {
    const std::string binaryChunk = std::string("\x03\x01\x00\x02", 4);
    const std::string longChunk = std::string("\x80", 1);
    const std::vector<ReaderCase> cases = {
        {"odd hexadecimal: the last digit in the high half", {{310, "abC", 0}}, 0, 1, 0, 0, {0xAB, 0xC0}},
        {"even hexadecimal", {{310, "0aFF", 0}}, 0, 1, 0, 0, {0x0A, 0xFF}},
        {"a digit that is not hexadecimal", {{310, "AG", 0}}, 0, 0, kStatusUnexpectedGroupCode, kExchangeMsgBadHex, {}},
        {"binary chunk with its count byte", {{310, binaryChunk, 0}}, 1, 1, 0, 0, {1, 0, 2}},
        {"binary chunk count above 127", {{310, longChunk, 0}}, 1, 0, kStatusUnexpectedGroupCode, kExchangeMsgBadHex, {}},
        {"null handle of a reference", {{330, "0", 0}}, 0, 0, kStatusZeroHandle, kExchangeMsgNullHandle, {}},
        {"a code of no kind", {{80, "", 0}}, 0, 0, kStatusUnexpectedGroupCode, kExchangeMsgNoValueKind, {}},
        {"code + 10 missing after a point", {{10, "", 1}, {30, "", 3}}, 0, 0, kStatusUnexpectedGroupCode,
         kExchangeMsgPointCut, {}},
        {"read failure after a point's y", {{10, "", 1}, {20, "", 2}}, 0, 0, kStatusIoError,
         kExchangeMsgPointReadError, {}},
    };
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        Script script(c.groups);
        ExchangeReaderFiler filer(&script.seam, c.binary);
        Item item;
        EXPECT_EQ(c.result, filer.ExchangeNextItem(&item.node));
        EXPECT_EQ(c.status, filer.Status());
        if (c.message) {
            char expected[kGroupCodeMessageSize];
            ExchangeMessageText(c.message, expected);
            const std::string head(expected, std::strcspn(expected, "%\""));
            EXPECT_EQ(0, std::string(filer.MessageText()).rfind(head, 0)) << filer.MessageText();
        }
        if (!c.chunk.empty()) {
            ASSERT_EQ(static_cast<int>(c.chunk.size()), item.node.item.value.chunk.count);
            EXPECT_EQ(c.chunk, std::vector<std::uint8_t>(item.node.item.value.chunk.bytes,
                                                         item.node.item.value.chunk.bytes + c.chunk.size()));
        }
    }
}

TEST(ExchangeReaderFilerTest, FindAssemblesPointsAndReportsReaderErrors) {
    Script script({{1, "a", 0}, {11, "", 4}, {21, "", 5}, {31, "", 6}, {2, "b", 0}});
    ExchangeReaderFiler filer(&script.seam, 0);
    Item item;
    ASSERT_EQ(1, filer.ExchangeFindItem(11, &item.node));
    EXPECT_EQ(11, item.node.item.code);
    EXPECT_EQ(4, item.node.item.value.point[0]);
    EXPECT_EQ(6, item.node.item.value.point[2]);
    EXPECT_EQ(0, filer.ExchangeFindItem(70, &item.node));
    EXPECT_EQ(0, filer.Status());
    script.findFails = 1;
    EXPECT_EQ(0, filer.ExchangeFindItem(2, &item.node));
    EXPECT_EQ(kStatusIoError, filer.Status());
}

TEST(ExchangeReaderFilerTest, PrescanCapturesTheHeaderAndReturnsToTheMark) {
    Script script({{5, "2F", 0}, {8, "WALLS", 0}, {62, "", 3}, {40, "", 1}, {0, "NEXT", 0}});
    ExchangeReaderFiler filer(&script.seam, 0);
    EXPECT_EQ(0, filer.ExchangePrescan());
    EXPECT_EQ(0x2Fu, filer.Handle().low);
    EXPECT_STREQ("WALLS", filer.Layer());
    EXPECT_EQ(3, filer.Color());
    EXPECT_EQ(0u, script.next);
    Item item;
    ASSERT_EQ(1, filer.ExchangeNextItem(&item.node));
    EXPECT_EQ(5, item.node.item.code);
}

// The groups that open an object, however they come: the handle, the 105 handle, the first subclass marker,
// a zero handle, and no group at all.
TEST(ExchangeReaderFilerTest, PrescanTakesTheOpeningGroupsAsTheFilerReadsThem) {
    struct Case {
        const char* name;
        std::vector<Group> groups;
        int status;
        std::uint64_t handle;
        const char* layer;
    };
    const std::vector<Case> cases = {
        {"handle, then the marker", {{5, "2F", 0}, {100, "DrEntity", 0}, {8, "WALLS", 0}}, 0, 0x2F, nullptr},
        {"marker first", {{100, "DrEntity", 0}, {5, "2F", 0}}, 0, 0, nullptr},
        {"handle, layer, marker", {{5, "2F", 0}, {8, "WALLS", 0}, {100, "DrEntity", 0}}, 0, 0x2F, "WALLS"},
        {"the 105 handle after the handle", {{5, "2F", 0}, {105, "30", 0}, {100, "DrEntity", 0}}, 0, 0x30, nullptr},
        {"zero handle", {{5, "0", 0}, {100, "DrEntity", 0}}, kStatusZeroHandle, 0, nullptr},
        {"no group", {}, kStatusIoError, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script script(c.groups);
        ExchangeReaderFiler filer(&script.seam, 0);
        EXPECT_EQ(c.status, filer.ExchangePrescan());
        EXPECT_EQ(c.handle, filer.Handle().low);
        if (c.layer) {
            EXPECT_STREQ(c.layer, filer.Layer());
        } else {
            EXPECT_EQ(nullptr, filer.Layer());
        }
        EXPECT_EQ(0u, script.next);
        EXPECT_EQ(0, filer.ReadAhead());
        if (c.status != 0) continue;
        // The object's own read starts at the first group again.
        Item item;
        ASSERT_EQ(1, filer.ExchangeNextItem(&item.node));
        EXPECT_EQ(c.groups[0].code, item.node.item.code);
    }
}

}  // namespace
}  // namespace drafter

namespace drafter {
namespace {

// ---- Streams in memory -------------------------------------------------------------------------------------

// The export command's text writer at 16 places.
struct TextStream : ExchangeStreamWriter {
    TextStream() : ExchangeStreamWriter(0, 16) {}
};

// Reads what TextStream wrote (the import command's text reader) from its start.
struct TextReader {
    std::string bytes;
    ExchangeTextReader reader;
    explicit TextReader(std::string all)
        : bytes(std::move(all)), reader(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()) {}
    const ExchangeReaderInterface* seam() const { return reader.Interface(); }
    // Reads the section's opening (start and name) → the name.
    std::string OpenSection() {
        reader.Read();
        reader.Read();
        return reader.Text();
    }
};

class ExchangeSectionsTest : public entity_walk_world::EntityWalkWorld {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EntityWalkWorld::SetUp());
        ExchangeImportHooksInstall({});
    }
    void TearDown() override {
        ReferencedObjectsFree();
        CurrentDatabaseWrapperSet(first_);
        EntityWalkWorld::TearDown();
    }
    ObjectId Dictionary(const char* key, const std::vector<const char*>& entries) {
        return AddDictionary(key, entries);
    }
    // A database prepared for an import, made current.
    ApiDatabase* Blank() {
        auto* blank = Keep(new ApiDatabase(0));
        // The file's handle seed comes first (from its header), so that what the preparation makes takes
        // handles above the file's.
        DatabaseImplOf(blank)->SetHandleSeed(DatabaseImplOf(first_)->HandleSeed());
        EXPECT_EQ(kStatusOk, DatabaseImplOf(blank)->EnsureHandleTable());
        EXPECT_EQ(kStatusOk, DatabasePrepareLoad(DatabaseImplOf(blank)));
        CurrentDatabaseWrapperSet(blank);
        return blank;
    }
    static std::string Handle(ObjectId id) {
        char hex[kHandleHexSize];
        return Handle64ToHex(HandleNodeHandle(ObjectIdToNode(id)), hex);
    }
};

TEST_F(ExchangeSectionsTest, ObjectsSectionWritesOwnedObjectsAfterTheirOwnersAndReadsBackTheSame) {
    const ObjectId plans = Dictionary("PLANS", {"FIRST", "SECOND"});
    TextStream first;
    ASSERT_EQ(0, ExchangeWriteObjectsSection(first.Interface()));
    const std::string& text = first.Bytes();
    EXPECT_EQ(0u, text.find(std::string("0\n") + kExchangeSectionStart + "\n2\n" + kExchangeObjectsSection + "\n"));
    // The dictionary reached only through the root's owning reference follows the root.
    const std::size_t root = text.find("\n5\n");
    const std::size_t own = text.find("\n5\n" + Handle(plans) + "\n");
    ASSERT_NE(std::string::npos, own);
    EXPECT_LT(root, own);
    // No symbol table or record in the section (the root dictionary points at none, and none is owned).
    EXPECT_EQ(std::string::npos, text.find(kTableRecordSubclassMarker));
    EXPECT_NE(std::string::npos, text.rfind(std::string("0\n") + kExchangeSectionEnd + "\n"));
    EXPECT_EQ(nullptr, ReferencedObjects() ? nullptr : ReferencedObjects());

    // Into a blank drawing and out again: the same text.
    ApiDatabase* blank = Blank();
    TextReader reader(text);
    ASSERT_EQ(kExchangeObjectsSection, reader.OpenSection());
    ASSERT_EQ(0, ExchangeReadObjectsSection(reader.seam(), 0));
    ObjectId rootId = kNullObjectId;
    blank->GetHeaderRootDictionaryId(&rootId);
    EXPECT_NE(kNullObjectId, rootId);
    // The group and multiline-style dictionaries installed by their names.
    ObjectId groups = kNullObjectId, styles = kNullObjectId, firstGroups = kNullObjectId;
    blank->GetHeaderSecondDictionaryId(&groups);
    blank->GetHeaderAuxDictionaryId(&styles);
    first_->GetHeaderSecondDictionaryId(&firstGroups);
    EXPECT_EQ(Handle(firstGroups), Handle(groups));
    EXPECT_NE(kNullObjectId, styles);
    TextStream second;
    ASSERT_EQ(0, ExchangeWriteObjectsSection(second.Interface()));
    EXPECT_EQ(text, second.Bytes());
}

TEST_F(ExchangeSectionsTest, DamagedObjectsSectionsAnswerAStatusAndLoseNothing) {
    Dictionary("PLANS", {"FIRST"});
    TextStream good;
    ASSERT_EQ(0, ExchangeWriteObjectsSection(good.Interface()));
    struct Case {
        const char* name;
        std::string text;
        int status;
    };
    const std::string start = std::string("0\n") + kExchangeSectionStart + "\n2\n" + kExchangeObjectsSection + "\n";
    // The section cut after its first object's handle, an unregistered class before the end, a first object
    // that is no dictionary.
    const std::size_t cut = good.Bytes().find("\n100\n");
    const std::vector<Case> cases = {
        {"cut short", good.Bytes().substr(0, cut + 1), kStatusIoError},
        {"first object not a dictionary", start + "0\nNO_SUCH_CLASS\n5\n1F\n0\n" + kExchangeSectionEnd + "\n",
         kExchangeStructureError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Blank();
        TextReader reader(c.text);
        reader.OpenSection();
        EXPECT_EQ(c.status, ExchangeReadObjectsSection(reader.seam(), 0));
        CurrentDatabaseWrapperSet(first_);
    }
}

}  // namespace
}  // namespace drafter

namespace drafter {
namespace {

TEST_F(ExchangeSectionsTest, ClassesSectionReadsBackAndItsEndIsChecked) {
    TextStream out;
    ASSERT_EQ(0, ExchangeWriteClassesSection(out.Interface()));
    const std::string start = std::string("0\n") + kExchangeSectionStart + "\n2\n" + kExchangeClassesSection + "\n";
    EXPECT_EQ(0u, out.Bytes().find(start));
    {
        TextReader reader(out.Bytes());
        reader.OpenSection();
        EXPECT_EQ(0, ExchangeClassesSectionRead(reader.seam(), 0));
    }
    {
        // Another text where the section should end: 52.
        TextReader reader(start + "0\nSOMETHING\n");
        reader.OpenSection();
        EXPECT_EQ(kExchangeStructureError, ExchangeClassesSectionRead(reader.seam(), 0));
    }
}

TEST_F(ExchangeSectionsTest, SpacesCheckNeedsBothSpaceBlocks) {
    EXPECT_EQ(0, ExchangeCheckSpaces());
    Blank();
    testing::internal::CaptureStdout();
    EXPECT_EQ(kExchangeSpacesMissing, ExchangeCheckSpaces());
    const std::string printed = testing::internal::GetCapturedStdout();
    char paper[kGroupCodeMessageSize];
    EXPECT_NE(std::string::npos, printed.find(ExchangeMessageText(kExchangeMsgNoPaperSpace, paper)));
}

}  // namespace
}  // namespace drafter

namespace drafter {
namespace {

// ---- Tables ------------------------------------------------------------------------------------------------

class ExchangeTablesTest : public ExchangeSectionsTest {
protected:
    // A record of every table beside the new drawing's defaults.
    void FillTables() {
        Add<ApiLayerRecord>(kRecordKindLayer, "WALLS");
        Add<ApiLinetypeRecord>(kRecordKindLinetype, "HIDDEN");
        Add<ApiTextStyleRecord>(kRecordKindTextStyle, "NOTES");
        Add<ApiViewRecord>(kRecordKindView, "FRONT");
        Add<ApiUcsRecord>(kRecordKindUcs, "TILTED");
        Add<ApiAppIdRecord>(kRecordKindAppId, "SURVEY");
        const ObjectId metric = Add<ApiDimStyleRecord>(kRecordKindDimStyle, "METRIC");
        // Its text style (a null reference would not read back).
        ApiTableRecord* style = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpenAsTableRecord(&style, metric, kOpenForWrite, 0));
        static_cast<DimStyleRecordImpl*>(TableRecordImplOf(style))->dimVars.textStyleId =
            IdAt(kRecordKindTextStyle, 0);
        ASSERT_EQ(kStatusOk, ObjectClose(style));
        Add<ApiBlockRecord>(kRecordKindBlock, "DOOR");
    }
    static std::string Tables() {
        TextStream out;
        EXPECT_EQ(0, ExchangeWriteTablesSection(out.Interface()));
        return out.Bytes();
    }
    // The tables section read into a blank drawing → the status.
    int ReadInto(const std::string& text) {
        Blank();
        TextReader reader(text);
        EXPECT_EQ(kExchangeTablesSection, reader.OpenSection());
        return ExchangeReadTablesSection(reader.seam(), 0);
    }
};

TEST_F(ExchangeTablesTest, EveryTableReadsBackTheSameAndPassesTheCheck) {
    FillTables();
    const std::string text = Tables();
    for (int kind : kExchangeTableKinds)
        EXPECT_NE(std::string::npos, text.find(std::string("0\n") + kExchangeTableStart + "\n2\n" +
                                               SymbolTableFixedName(kind) + "\n"));
    ASSERT_EQ(0, ReadInto(text));
    EXPECT_EQ(0, ExchangeCheckTables());
    // The dimension style takes its text style when the tables are resolved; without an objects section
    // the dictionaries are missing (98).
    testing::internal::CaptureStdout();
    EXPECT_EQ(98, ExchangeCheckDictionaries());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(text, Tables());
    // The space block records at their positions, the linetype specials and the continuous linetype.
    ApiDatabase* blank = CurrentDatabaseWrapper();
    EXPECT_NE(kNullObjectId, IdAt(kRecordKindBlock, kBlockPositionModelSpace, blank));
    EXPECT_NE(kNullObjectId, IdAt(kRecordKindBlock, kBlockPositionPaperSpace, blank));
    EXPECT_NE(kNullObjectId, IdAt(kRecordKindLinetype, kLinetypePositionByLayer, blank));
    EXPECT_EQ(IdAt(kRecordKindLinetype, kLinetypePositionContinuous, blank),
              DatabaseImplOf(blank)->SpecialLinetypeId(kStandardLinetypeContinuous));
}

// The text of the linetype record that opens with head, up to the next record or the table's end.
std::string RecordText(const std::string& text, const std::string& head) {
    const std::size_t begin = text.find(head);
    EXPECT_NE(std::string::npos, begin) << head;
    const std::size_t end = std::min(text.find("\n0\nApiLinetypeRecord\n", begin + head.size()),
                                     text.find(std::string("\n0\n") + kExchangeTableEnd, begin));
    return text.substr(begin, end + 1 - begin);
}

std::string Replaced(std::string text, const std::string& what, const std::string& with) {
    const std::size_t at = text.find(what);
    EXPECT_NE(std::string::npos, at) << what;
    return text.replace(at, what.size(), with);
}

TEST_F(ExchangeTablesTest, DamagedTablesAnswerAStatusAndKeepWhatCanBeKept) {
    FillTables();
    const std::string good = Tables();
    const std::string byLayer = RecordText(good, "0\nApiLinetypeRecord\n5\n15\n");
    const std::string continuous = RecordText(good, "0\nApiLinetypeRecord\n5\n16\n");
    const std::string end = std::string("0\n") + kExchangeSectionEnd + "\n";
    struct Case {
        const char* name;
        std::string text;
        int status;
        int message;  // a 668 item printed
    };
    const std::vector<Case> cases = {
        {"a second by-layer linetype is dropped",
         Replaced(good, byLayer, byLayer + Replaced(byLayer, "\n5\n15\n", "\n5\n7F0\n")), 0,
         kExchangeMsgDuplicateRecord},
        {"a table of another program is skipped",
         Replaced(good, end, std::string("0\n") + kExchangeTableStart + "\n2\nOTHER_TABLE\n70\n0\n0\nTHING\n0\n" +
                                 kExchangeTableEnd + "\n" + end),
         0, kExchangeMsgUnknownTable},
        {"a record of another table", Replaced(good, "0\nApiLayerRecord\n5\n19\n", "0\nApiAppIdRecord\n5\n19\n"),
         kExchangeStructureError, kExchangeMsgWrongRecordType},
        {"a table without its name", Replaced(good, "2\nUCS_TABLE\n", "70\n1\n"), kExchangeStructureError,
         kExchangeMsgTableUnread},
        {"cut short inside a table", good.substr(0, good.find("WALLS")), kExchangeStructureError,
         kExchangeMsgTableUnread},
        {"something else where a table should begin", Replaced(good, "0\nBEGIN_TABLE\n2\nUCS", "0\nTHING\n2\nUCS"),
         kExchangeStructureError, kExchangeMsgNotTableStart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        EXPECT_EQ(c.status, ReadInto(c.text));
        const std::string printed = testing::internal::GetCapturedStdout();
        char message[kGroupCodeMessageSize];
        ExchangeMessageText(c.message, message);
        const std::string head(message, std::strcspn(message, "%\""));
        EXPECT_NE(std::string::npos, printed.find(head)) << printed;
        if (c.status == 0) {
            EXPECT_EQ(0, ExchangeCheckTables());
        }
        CurrentDatabaseWrapperSet(first_);
    }
    {
        // Only the two linetype specials before another linetype: the continuous one is made first.
        ASSERT_EQ(0, ReadInto(Replaced(good, continuous, "")));
        ApiDatabase* blank = CurrentDatabaseWrapper();
        ApiTableRecord* record = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpenAsTableRecord(&record, IdAt(kRecordKindLinetype, 0, blank), kOpenForRead, 0));
        EXPECT_STREQ(kLinetypeContinuousName, TableRecordImplOf(record)->NameField());
        EXPECT_EQ(kStatusOk, ObjectClose(record));
        EXPECT_EQ(IdAt(kRecordKindLinetype, 0, blank),
                  DatabaseImplOf(blank)->SpecialLinetypeId(kStandardLinetypeContinuous));
        ASSERT_EQ(kStatusOk, ObjectOpenAsTableRecord(&record, IdAt(kRecordKindLinetype, 1, blank), kOpenForRead, 0));
        EXPECT_STREQ("HIDDEN", TableRecordImplOf(record)->NameField());
        EXPECT_EQ(kStatusOk, ObjectClose(record));
    }
}


// A value line that does not fit its group's kind (each class: out of range, not a number, empty, junk
// after it), in a layer record of the tables section and in a dictionary of the objects section: the read
// stops with 53 and names the group, and the record or object that held it is not in the drawing.
TEST_F(ExchangeTablesTest, BadValueLinesStopTheImportWithNothingHalfMade) {
    FillTables();
    const ObjectId plans = Dictionary("PLANS", {"FIRST", "SECOND"});
    const std::string tables = Tables();
    TextStream objectsOut;
    ASSERT_EQ(0, ExchangeWriteObjectsSection(objectsOut.Interface()));
    const std::string objects = objectsOut.Bytes();
    const Handle64 plansHandle = HandleNodeHandle(ObjectIdToNode(plans));
    struct Bad {
        int code;
        std::string value;
    };
    const std::vector<Bad> cases = {
        {70, "99999"}, {62, "five"}, {70, ""}, {70, "12x"},  // 16-bit integers
        {90, "2147483648"}, {1071, "abc"}, {90, ""}, {90, "3 junk"},  // 32-bit integers
        {160, "9223372036854775808"}, {160, "x"}, {160, ""}, {160, "1;"},  // 64-bit integers
        {40, "1e999"}, {40, "abc"}, {40, ""}, {40, "1.5 m"}, {50, "inf"}, {10, "1,5"},  // reals
        {105, "12345678901234567"}, {330, "XYZ"}, {360, ""}, {330, "1F 2"},  // handles
        {290, "2"}, {290, "yes"}, {290, ""}, {290, "1 0"},  // flags
        {1, std::string("ab\0c", 4)},  // a text with a zero byte
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " \"" << c.value << "\"");
        const std::string group = std::to_string(c.code) + "\n" + c.value + "\n";
        char format[kGroupCodeMessageSize];
        char said[2 * kGroupCodeMessageSize];
        std::snprintf(said, sizeof said, ExchangeMessageText(kExchangeMsgBadValue, format), c.code, c.value.c_str());
        {
            // Tables: nothing of the section is made (it is looked over before anything is).
            testing::internal::CaptureStdout();
            EXPECT_EQ(kStatusIoError, ReadInto(Replaced(tables, "2\nWALLS\n", "2\nWALLS\n" + group)));
            const std::string printed = testing::internal::GetCapturedStdout();
            EXPECT_NE(std::string::npos, printed.find(said)) << printed;
            ApiDatabase* blank = CurrentDatabaseWrapper();
            if (const ObjectId layers = TableOf(kRecordKindLayer, blank)) {
                ApiSymbolTable* table = nullptr;
                ASSERT_EQ(kStatusOk, ObjectOpenAsTable(&table, layers, kOpenForRead, 0));
                ObjectId walls = kNullObjectId;
                EXPECT_NE(kStatusOk, SymbolTableImplOf(table)->SymbolTableLookup("WALLS", &walls, 0, 0));
                EXPECT_EQ(kStatusOk, ObjectClose(table));
            }
            CurrentDatabaseWrapperSet(first_);
        }
        {
            // Objects: the dictionary that held the line is deleted, its handle names no object.
            ApiDatabase* blank = Blank();
            TextReader reader(Replaced(objects, "\n3\nFIRST\n", "\n3\nFIRST\n" + group));
            ASSERT_EQ(kExchangeObjectsSection, reader.OpenSection());
            testing::internal::CaptureStdout();
            EXPECT_EQ(kStatusIoError, ExchangeReadObjectsSection(reader.seam(), 0));
            const std::string printed = testing::internal::GetCapturedStdout();
            EXPECT_NE(std::string::npos, printed.find(said)) << printed;
            HandleNode* node = nullptr;
            static_cast<void>(DatabaseIdFromHandle(DatabaseImplOf(blank), &node, 0, plansHandle));
            if (node) {
                ApiObject* object = nullptr;
                EXPECT_NE(kStatusOk, ObjectOpen(&object, ObjectIdFromNode(node), kOpenForRead, 0));
                if (object) {
                    EXPECT_EQ(kStatusOk, ObjectClose(object));
                }
            }
            CurrentDatabaseWrapperSet(first_);
        }
    }
}


// ---- Object entities ------------------------------------------------------------------------------------------

TEST_F(ExchangeSectionsTest, ObjectEntityReadsUnderANewHandleWithItsTranslation) {
    HandleTranslationInstall();
    HandleTranslationReset();
    // A line as the file has it, under a handle of the file's.
    std::string ray;
    {
        ApiObject* line = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&line, Line(4.0), kOpenForRead, 0));
        TextStream out;
        ASSERT_EQ(0, ObjectEntityExport(line, out.Interface()));
        ASSERT_EQ(kStatusOk, ObjectClose(line));
        ray = out.Bytes();
        const std::size_t at = ray.find("\n5\n") + 3;
        ray.replace(at, ray.find('\n', at) - at, "7F1");
    }
    const std::string end = std::string("0\n") + kExchangeSectionEnd + "\n";
    // Merged: a new handle, the translation recorded, the ray in model space and written as it was read.
    {
        TextReader reader(ray + end);
        ASSERT_EQ(1, reader.reader.Read());
        // (A line is not an object entity: the current-entity record's write-back after the append
        // refuses its unknown layer index and says so.)
        testing::internal::CaptureStdout();
        EXPECT_EQ(1, ExchangeReadObjectEntity(reader.seam(), 0, 0, 0));
        testing::internal::GetCapturedStdout();
        std::uint8_t fileHandle[kHandleBytesSize];
        std::uint8_t newHandle[kHandleBytesSize];
        ASSERT_EQ(1, HandleBytesFromHex("7F1", fileHandle));
        ObjectId id = kNullObjectId;
        ASSERT_EQ(1, HandleTranslationFind(fileHandle, newHandle, &id));
        char hex[kHandleHexSize];
        HandleBytesToHex(newHandle, hex);
        EXPECT_EQ(Handle(id), hex);
        EXPECT_NE("7F1", Handle(id));
        IgnoreResult(CurrentObjectRelease());
        ApiObject* object = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForRead, 0));
        ObjectId owner = kNullObjectId;
        ObjectImpl(object)->OwnerId(&owner);
        EXPECT_EQ(ModelSpaceId(), owner);
        EXPECT_EQ(0, ObjectClose(object));
    }
    // The same file handle again: the table refuses the translation, which is printed; the entity stays.
    {
        TextReader reader(ray + end);
        reader.reader.Read();
        testing::internal::CaptureStdout();
        EXPECT_EQ(1, ExchangeReadObjectEntity(reader.seam(), 0, 0, 0));
        EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("7F1"));
        IgnoreResult(CurrentObjectRelease());
        EXPECT_EQ(1, HandleTranslationCount());
    }
    HandleTranslationReset();
    // Under the file's handle: once, and a second time the handle is taken.
    for (const int status : {1, static_cast<int>(kStatusHandleInUse)}) {
        TextReader reader(ray + end);
        reader.reader.Read();
        testing::internal::CaptureStdout();
        EXPECT_EQ(status, ExchangeReadObjectEntity(reader.seam(), 0, 0, 1));
        testing::internal::GetCapturedStdout();
        IgnoreResult(CurrentObjectRelease());
    }
    // An unregistered class is skipped (1) and said so; an object that is no entity is refused (0).
    {
        TextReader reader("0\nNO_SUCH_CLASS\n5\n7F2\n8\n0\n" + end);
        reader.reader.Read();
        testing::internal::CaptureStdout();
        EXPECT_EQ(1, ExchangeReadObjectEntity(reader.seam(), 0, 0, 0));
        char skipped[kGroupCodeMessageSize];
        ExchangeMessageText(kExchangeMsgEntitySkipped, skipped);
        const std::string head(skipped, std::strcspn(skipped, "%"));
        EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find(head));
    }
    {
        TextReader reader("0\nApiDictionary\n5\n7F3\n100\nDrDictionary\n" + end);
        reader.reader.Read();
        testing::internal::CaptureStdout();
        EXPECT_EQ(0, ExchangeReadObjectEntity(reader.seam(), 0, 0, 0));
        testing::internal::GetCapturedStdout();
    }
}

// ---- A whole drawing, text and binary ----------------------------------------------------------------------

// The import command's reader of either form over bytes of its own.
struct AnyReader {
    std::string bytes;
    std::unique_ptr<ExchangeStreamReader> form;
    AnyReader(std::string all, int isBinary) : bytes(std::move(all)) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
        if (isBinary) {
            form = std::make_unique<ExchangeBinaryReader>(data, bytes.size());
        } else {
            form = std::make_unique<ExchangeTextReader>(data, bytes.size());
        }
    }
    const ExchangeReaderInterface* Interface() const { return form->Interface(); }
    int Read() { return form->Read(); }
    int Code() const { return form->Code(); }
    std::string Text() const { return form->Text(); }
};

// The classes, tables and objects sections of the current drawing in one form.
std::string ExportDrawing(int binary) {
    ExchangeStreamWriter out(binary, 16);
    EXPECT_EQ(0, ExchangeWriteClassesSection(out.Interface()));
    EXPECT_EQ(0, ExchangeWriteTablesSection(out.Interface()));
    EXPECT_EQ(0, ExchangeWriteObjectsSection(out.Interface()));
    return out.Bytes();
}

// Every section the reader serves read by its section reader, then the checks → the first non-zero status.
template <typename Reader>
int ImportSections(Reader& reader, int binary) {
    while (reader.Read()) {
        if (reader.Code() != 0 || std::string(reader.Text()) != kExchangeSectionStart || !reader.Read()) continue;
        const std::string name(reader.Text());
        int status = 0;
        if (name == kExchangeClassesSection) status = ExchangeClassesSectionRead(reader.Interface(), binary);
        if (name == kExchangeTablesSection) status = ExchangeReadTablesSection(reader.Interface(), binary);
        if (name == kExchangeObjectsSection) status = ExchangeReadObjectsSection(reader.Interface(), binary);
        if (status != 0) return status;
    }
    if (const int status = ExchangeCheckTables(); status != 0) return status;
    return ExchangeCheckDictionaries();
}

int ImportDrawing(const std::string& bytes, int binary) {
    AnyReader reader(bytes, binary);
    return ImportSections(reader, binary);
}

TEST_F(ExchangeTablesTest, AWholeDrawingReadsBackTheSameInBothForms) {
    FillTables();
    Dictionary("PLANS", {"FIRST", "SECOND"});
    for (const int binary : {0, 1}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        CurrentDatabaseWrapperSet(first_);
        const std::string bytes = ExportDrawing(binary);
        // Binary: no line ends; texts end with a zero byte.
        EXPECT_EQ(binary ? std::string::npos : 1u, bytes.find(std::string("\n") + kExchangeSectionStart));
        Blank();
        ASSERT_EQ(0, ImportDrawing(bytes, binary));
        EXPECT_EQ(bytes, ExportDrawing(binary));
    }
}

// ---- The round trip of a whole drawing ---------------------------------------------------------------------

class ExchangeRoundTripTest : public ExchangeTablesTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ExchangeTablesTest::SetUp());
        // The marker read makes its block the block under definition through the table services.
        saved_ = TableServicesGetHooks();
        LegacyTableServicesInstall();
        // Objects carry extended data, filed in the drawing's own form.
        ExtDataHooksInstall();
    }
    void TearDown() override {
        TableServicesSetHooks(saved_);
        ExchangeTablesTest::TearDown();
    }
    // The next handle of the current drawing in hexadecimal.
    static std::string NextHandle() {
        Handle64 handle{};
        DatabaseNextHandle(DatabaseImplOf(CurrentDatabaseWrapper()), &handle);
        char hex[kHandleHexSize];
        return Handle64ToHex(handle, hex);
    }
    // The markers of a space block, read as a file gives them.
    static void SpaceMarkers(const char* name) {
        const std::string text = "0\nBlockBegin\n5\n" + NextHandle() + "\n100\nDrEntity\n8\n0\n100\n" +
                                 kBlockBeginSubclassMarker + "\n2\n" + name + "\n70\n0\n10\n0\n20\n0\n30\n0\n3\n" +
                                 name + "\n0\nBlockEnd\n5\n" + NextHandle() + "\n100\nDrEntity\n8\n0\n100\nDrBlockEnd\n0\n" +
                                 kExchangeSectionEnd + "\n";
        TextReader reader(text);
        ASSERT_EQ(1, reader.reader.Read());
        int space = -1;
        ASSERT_EQ(0, ExchangeReadBlockMarkers(reader.seam(), 0, &space));
        IgnoreResult(CurrentObjectRelease());
        ASSERT_EQ(0, space);
    }
    // Every table, the space blocks' markers, a dictionary of the root's own, a group, the multiline styles
    // of a new drawing, and object entities in both spaces.
    void Fill() {
        FillTables();
        // The space blocks' markers, read as a file gives them into a drawing whose spaces are not set yet
        // (a block end is refused in a space).
        DatabaseImpl* db = DatabaseImplOf(first_);
        db->SetSpaceBlockRecordId(kSpaceBlockRecordFirst, kNullObjectId);
        db->SetSpaceBlockRecordId(kSpaceBlockRecordSecond, kNullObjectId);
        ASSERT_NO_FATAL_FAILURE(SpaceMarkers(kBlockModelSpaceName));
        ASSERT_NO_FATAL_FAILURE(SpaceMarkers(kBlockPaperSpaceName));
        // A dimension style without a text style: its null reference is left out and reads back null.
        const ObjectId plain = Add<ApiDimStyleRecord>(kRecordKindDimStyle, "PLAIN");
        Dictionary("PLANS", {"FIRST", "SECOND"});
        auto* frame = new ApiToleranceFrame("{\\Fgdt;j}%%v0.1", Point3(1, 2, 0), Vector3(0, 0, 1), Vector3(1, 0, 0));
        ASSERT_EQ(kStatusOk, ApiEntitySetDatabaseDefaults(frame, first_));
        ASSERT_EQ(kStatusOk, ApiToleranceFrameSetDimStyle(frame, plain));
        ASSERT_EQ(kStatusOk, ObjectAppendToSpace(frame, 0));
        frame_ = IdOf(frame);
        IgnoreResult(CurrentObjectRelease());
        ApiObject* object = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&object, frame_, kOpenForWrite, 0));
        ASSERT_EQ(kStatusOk, ApiEntitySetLayerName(static_cast<ApiEntity*>(object), "WALLS"));
        {
            // Extended data of a registered application: an imported object reads it before it is entered.
            TypedValueNode value{};
            value.item.code = 1000;
            value.item.value.text = const_cast<char*>("north wall");
            TypedValueNode application{&value, {kGroupCodeApplication, {}}};
            application.item.value.text = const_cast<char*>("SURVEY");
            ASSERT_EQ(kStatusOk, DbObjectSetExtDataItems(ObjectImpl(object), &application));
        }
        ASSERT_EQ(kStatusOk, ObjectClose(object));
        auto* text = new ApiMText();
        ASSERT_EQ(kStatusOk, ApiEntitySetDatabaseDefaults(text, first_));
        ASSERT_EQ(kStatusOk, ApiMTextSetLocation(text, Point3(3, 4, 0)));
        ASSERT_EQ(kStatusOk, ApiMTextSetWidth(text, 12.5));
        ASSERT_EQ(kStatusOk, ApiMTextSetStyle(text, IdAt(kRecordKindTextStyle, 0)));
        ASSERT_EQ(kStatusOk, ObjectAppendToSpace(text, 1));
        IgnoreResult(CurrentObjectRelease());
        ObjectId groups = kNullObjectId;
        first_->GetHeaderSecondDictionaryId(&groups);
        ApiDictionary* dictionary = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpenAsDictionary(&dictionary, groups, kOpenForWrite, 0));
        auto* group = new ApiGroup();
        ASSERT_EQ(kStatusOk, ApiDictionarySetAt(dictionary, "HARDWARE", group, &group_));
        ASSERT_EQ(kStatusOk, ObjectClose(group));
        ASSERT_EQ(kStatusOk, ObjectClose(dictionary));
    }
    static ObjectId IdOf(const ApiObject* object) {
        ObjectId id = kNullObjectId;
        DbObjectGetId(object, &id);
        return id;
    }
    // The blocks part (the two space blocks' markers) and the entities part (the object entities of both
    // spaces) as the export command writes them.
    static std::string BlocksAndEntities(int binary) {
        ExchangeStreamWriter out(binary, 16);
        const ExchangeWriterInterface* seam = out.Interface();
        auto marker = [&](int code, const char* text) {
            seam->writeGroupCode(seam->context, code);
            seam->writeText(seam->context, text);
        };
        auto write = [&](ObjectId id) {
            IgnoreResult(CurrentObjectRelease());
            ApiObject* object = nullptr;
            EXPECT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForRead, 0));
            EXPECT_EQ(0, ObjectEntityExport(object, seam)) << Handle(id);
            EXPECT_EQ(kStatusOk, ObjectClose(object));
        };
        DatabaseImpl* db = DatabaseImplOf(CurrentDatabaseWrapper());
        marker(0, kExchangeSectionStart);
        marker(2, kExchangeBlocksSection);
        for (const int which : {kSpaceBlockRecordFirst, kSpaceBlockRecordSecond}) {
            ApiTableRecord* block = nullptr;
            EXPECT_EQ(kStatusOk, ObjectOpenAsTableRecord(&block, db->SpaceBlockRecordId(which), kOpenForRead, 0));
            const auto* impl = static_cast<BlockRecordImpl*>(TableRecordImplOf(block));
            const ObjectId begin = impl->beginId, end = impl->endId;
            EXPECT_EQ(kStatusOk, ObjectClose(block));
            write(begin);
            write(end);
        }
        marker(0, kExchangeSectionEnd);
        marker(0, kExchangeSectionStart);
        marker(2, kExchangeEntitiesSection);
        for (const int which : {kSpaceBlockRecordFirst, kSpaceBlockRecordSecond})
            for (const ObjectId id : ListIds(db->SpaceBlockRecordId(which))) write(id);
        marker(0, kExchangeSectionEnd);
        return out.Bytes();
    }
    // The whole drawing: classes, tables, blocks, entities, objects.
    static std::string Whole(int binary) {
        std::string all = ExportDrawing(binary);
        const std::string objects = ObjectsPart(binary, &all);
        return all + BlocksAndEntities(binary) + objects;
    }
    // Splits the objects section off the end of an export (it goes last).
    static std::string ObjectsPart(int binary, std::string* all) {
        std::string start = "0\n" + std::string(kExchangeSectionStart) + "\n2\n" + kExchangeObjectsSection + "\n";
        if (binary) {
            start = std::string("\0\0", 2) + kExchangeSectionStart + std::string("\0\2\0", 3) +
                    kExchangeObjectsSection + std::string("\0", 1);
        }
        const std::size_t at = all->rfind(start);
        EXPECT_NE(std::string::npos, at);
        std::string objects = all->substr(at);
        all->resize(at);
        return objects;
    }
    // Reads the blocks part: each space block's markers → the status.
    static int ReadBlocks(AnyReader& reader, int binary) {
        while (reader.Read()) {
            if (reader.Code() == 0 && reader.Text() == kExchangeSectionEnd) return 0;
            for (;;) {
                if (reader.Code() != 0) return -1;
                if (reader.Text() == kExchangeSectionEnd) return 0;
                int space = 0;
                const int status = ExchangeReadBlockMarkers(reader.Interface(), binary, &space);
                IgnoreResult(CurrentObjectRelease());
                if (status != 0) return status;
            }
        }
        return -2;
    }
    static int ReadEntities(AnyReader& reader, int binary) {
        if (!reader.Read()) return -2;
        while (reader.Code() == 0 && reader.Text() != kExchangeSectionEnd) {
            // 0: a failure that was printed, the read goes on where it stopped (at the end of the data, it ends);
            // another value: the failed entry's status.
            const ExchangeReaderInterface* seam = reader.Interface();
            const std::int64_t before = seam->markPosition(seam->context);
            const int read = ExchangeReadObjectEntity(seam, binary, 0, 1);
            if (read > 1) return read;
            if (read == 0 && seam->markPosition(seam->context) == before) return -4;
            IgnoreResult(CurrentObjectRelease());
        }
        return reader.Code() == 0 ? 0 : -1;
    }
    // Every section of a whole drawing, then the checks → the first non-zero status.
    static int ImportWhole(const std::string& bytes, int binary) {
        AnyReader reader(bytes, binary);
        while (reader.Read()) {
            if (reader.Code() != 0 || reader.Text() != kExchangeSectionStart || !reader.Read()) continue;
            const std::string name = reader.Text();
            int status = 0;
            if (name == kExchangeClassesSection) status = ExchangeClassesSectionRead(reader.Interface(), binary);
            if (name == kExchangeTablesSection) status = ExchangeReadTablesSection(reader.Interface(), binary);
            if (name == kExchangeBlocksSection) status = ReadBlocks(reader, binary);
            if (name == kExchangeEntitiesSection) status = ReadEntities(reader, binary);
            if (name == kExchangeObjectsSection) status = ExchangeReadObjectsSection(reader.Interface(), binary);
            if (status != 0) return status;
        }
        if (const int status = ExchangeCheckTables(); status != 0) return status;
        if (const int status = ExchangeCheckDictionaries(); status != 0) return status;
        return ExchangeCheckSpaces();
    }
    ObjectId frame_ = kNullObjectId;
    ObjectId group_ = kNullObjectId;
    TableServiceHooks saved_{};
};

TEST_F(ExchangeRoundTripTest, AWholeDrawingComesBackByteForByteInBothForms) {
    ASSERT_NO_FATAL_FAILURE(Fill());
    for (const int binary : {0, 1}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        CurrentDatabaseWrapperSet(first_);
        const std::string bytes = Whole(binary);
        if (!binary) {
            // Owned objects follow their owners: the group after the group dictionary, the multiline style
            // after its dictionary; the entities and the table records they name stay out of the objects.
            const std::size_t objects = bytes.find(kExchangeObjectsSection);
            ObjectId groups = kNullObjectId, styles = kNullObjectId;
            first_->GetHeaderSecondDictionaryId(&groups);
            first_->GetHeaderAuxDictionaryId(&styles);
            const std::size_t groupsAt = bytes.find("\n5\n" + Handle(groups) + "\n", objects);
            const std::size_t groupAt = bytes.find("\n5\n" + Handle(group_) + "\n", objects);
            ASSERT_NE(std::string::npos, groupAt);
            EXPECT_LT(groupsAt, groupAt);
            EXPECT_LT(bytes.find("\n5\n" + Handle(styles) + "\n", objects), bytes.find("0\nApiMlineStyle\n", objects));
            EXPECT_EQ(std::string::npos, bytes.find("\n5\n" + Handle(frame_) + "\n", objects));
            EXPECT_EQ(std::string::npos, bytes.find(kTableRecordSubclassMarker, objects));
        }
        Blank();
        ASSERT_EQ(0, ImportWhole(bytes, binary));
        // The drawing's spaces come from the blocks part, the group and style dictionaries from the objects.
        EXPECT_NE(kNullObjectId, ModelSpaceId());
        EXPECT_NE(kNullObjectId, PaperSpaceId());
        EXPECT_NE(std::string::npos, bytes.find("north wall"));
        EXPECT_EQ(bytes, Whole(binary));
    }
}

TEST_F(ExchangeRoundTripTest, DamagedDrawingsAnswerAStatusAndSayWhy) {
    ASSERT_NO_FATAL_FAILURE(Fill());
    for (const int binary : {0, 1}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        CurrentDatabaseWrapperSet(first_);
        const std::string bytes = Whole(binary);
        // Each section cut short in its middle: a status, never success, nothing fatal.
        const std::string start = binary ? std::string("\0\0", 2) + kExchangeSectionStart : std::string("0\n") + kExchangeSectionStart;
        std::vector<std::size_t> starts;
        for (std::size_t at = bytes.find(start); at != std::string::npos; at = bytes.find(start, at + 1))
            starts.push_back(at);
        ASSERT_EQ(5u, starts.size());
        starts.push_back(bytes.size());
        for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
            SCOPED_TRACE(i);
            const std::size_t cut = (starts[i] + starts[i + 1]) / 2;
            CurrentDatabaseWrapperSet(first_);
            Blank();
            testing::internal::CaptureStdout();
            EXPECT_NE(0, ImportWhole(bytes.substr(0, cut), binary));
            EXPECT_NE("", testing::internal::GetCapturedStdout());
            IgnoreResult(CurrentObjectRelease());
        }
    }
    // Text: the paper-space block missing from the blocks part (3, message 44); an object of a class the
    // drawing does not know in the objects section (skipped with message 17, the rest read).
    CurrentDatabaseWrapperSet(first_);
    const std::string text = Whole(0);
    struct Case {
        const char* name;
        std::string text;
        int status;
        int message;
    };
    const std::size_t paperBegin = text.find("0\nBlockBegin\n", text.find("*MODEL_AREA\n0\nBlockEnd"));
    const std::size_t paperEnd = text.find(std::string("0\n") + kExchangeSectionEnd, paperBegin);
    const std::string stranger = std::string("0\nNO_SUCH_CLASS\n5\n7F7\n100\nSomething\n70\n1\n");
    const std::size_t objectsEnd = text.rfind(std::string("0\n") + kExchangeSectionEnd);
    const std::vector<Case> cases = {
        {"no paper-space block", text.substr(0, paperBegin) + text.substr(paperEnd), kExchangeSpacesMissing,
         kExchangeMsgNoPaperSpace},
        {"an object of an unknown class", text.substr(0, objectsEnd) + stranger + text.substr(objectsEnd), 0,
         kExchangeMsgUnknownClass},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CurrentDatabaseWrapperSet(first_);
        Blank();
        testing::internal::CaptureStdout();
        EXPECT_EQ(c.status, ImportWhole(c.text, 0));
        const std::string printed = testing::internal::GetCapturedStdout();
        char message[kGroupCodeMessageSize];
        ExchangeMessageText(c.message, message);
        EXPECT_NE(std::string::npos, printed.find(std::string(message, std::strcspn(message, "%")))) << printed;
        IgnoreResult(CurrentObjectRelease());
    }
}

// ---- Over a file ----------------------------------------------------------------------------------------------

// A private folder for the test's files, removed with them.
struct TempFolder {
    std::string path;
    TempFolder() {
        char name[] = "/tmp/dfi-test-XXXXXX";
        path = mkdtemp(name) ? name : "";
    }
    ~TempFolder() {
        if (!path.empty()) std::filesystem::remove_all(path);
    }
    std::string File(const char* stem) const { return path + "/" + stem + kInterchangeExtension; }
};

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The three sections written to the stream → the first non-zero status, the writer's finish last.
int ExportToStream(PagedFile* stream, int binary) {
    ExchangeStreamWriter out(binary, 16, stream);
    int status = ExchangeWriteClassesSection(out.Interface());
    if (status == 0) status = ExchangeWriteTablesSection(out.Interface());
    if (status == 0) status = ExchangeWriteObjectsSection(out.Interface());
    const int finished = out.Finish();
    return status != 0 ? status : finished;
}

TEST_F(ExchangeTablesTest, ADrawingGoesToAFileAndComesBackInBothForms) {
    FillTables();
    Dictionary("PLANS", {"FIRST", "SECOND"});
    TempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    for (const int binary : {0, 1}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        CurrentDatabaseWrapperSet(first_);
        const std::string path = folder.File(binary ? "binary" : "text");
        PagedFile* stream = StreamOpen(path.c_str(), "wb");
        ASSERT_NE(nullptr, stream);
        EXPECT_EQ(0, ExportToStream(stream, binary));
        EXPECT_EQ(0, StreamClose(stream));
        // The file holds what the memory writer gives.
        const std::string bytes = ExportDrawing(binary);
        EXPECT_EQ(bytes, FileBytes(path));
        stream = StreamOpen(path.c_str(), "rb");
        ASSERT_NE(nullptr, stream);
        Blank();
        ExchangeFileReader reader;
        ASSERT_EQ(0, reader.Load(stream, binary));
        EXPECT_EQ(0, StreamClose(stream));
        ASSERT_EQ(0, ImportSections(reader, binary));
        EXPECT_EQ(bytes, ExportDrawing(binary));
    }
    {
        // A text file with CR line ends, or CR LF, reads the same.
        CurrentDatabaseWrapperSet(first_);
        const std::string bytes = ExportDrawing(0);
        for (const char* end : {"\r", "\r\n"}) {
            std::string other;
            for (const char c : bytes) other += c == '\n' ? std::string(end) : std::string(1, c);
            const std::string path = folder.File("line-ends");
            std::ofstream(path, std::ios::binary) << other;
            PagedFile* stream = StreamOpen(path.c_str(), "rb");
            ASSERT_NE(nullptr, stream);
            CurrentDatabaseWrapperSet(first_);
            Blank();
            ExchangeFileReader reader;
            ASSERT_EQ(0, reader.Load(stream, 0));
            EXPECT_EQ(0, StreamClose(stream));
            ASSERT_EQ(0, ImportSections(reader, 0));
            EXPECT_EQ(bytes, ExportDrawing(0));
        }
    }
}

TEST_F(ExchangeTablesTest, AFailedFileWriteIsAnErrorNeverSuccess) {
    FillTables();
    TempFolder folder;
    const std::string path = folder.File("read-only");
    std::ofstream(path) << "0\n";
    struct Case {
        const char* name;
        std::string path;
        const char* mode;
    };
    // A stream not open for writing refuses the first write: the section answers 53 at its next header
    // step. A full device takes the bytes into the buffer and refuses them at the latest when flushed.
    const std::vector<Case> cases = {{"not open for writing", path, "rb"}, {"full device", "/dev/full", "wb"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PagedFile* stream = StreamOpen(c.path.c_str(), c.mode);
        ASSERT_NE(nullptr, stream);
        ExchangeStreamWriter out(0, 16, stream);
        const int status = ExchangeWriteTablesSection(out.Interface());
        if (std::string(c.mode) == "rb") {
            EXPECT_EQ(kStatusIoError, status);
        }
        EXPECT_TRUE(status == 0 || status == kStatusIoError) << status;
        EXPECT_EQ(kStatusIoError, out.Finish());
        EXPECT_EQ(kStatusIoError, ExportToStream(stream, 0));
        StreamClose(stream);
    }
    // Without a stream nothing can be written; without one to read nothing is served.
    ExchangeStreamWriter none(1, -1, nullptr);
    EXPECT_EQ(kStatusIoError, ExchangeWriteClassesSection(none.Interface()));
    ExchangeFileReader reader;
    EXPECT_EQ(kStatusIoError, reader.Load(nullptr, 0));
    EXPECT_EQ(0, reader.Read());
    EXPECT_EQ(0, reader.Interface()->readNext(reader.Interface()->context));
}

}  // namespace
}  // namespace drafter

namespace drafter {
namespace {

// ---- Block markers -------------------------------------------------------------------------------------------

class ExchangeBlockMarkersTest : public ExchangeTablesTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ExchangeTablesTest::SetUp());
        // The marker read makes its block the block under definition through the table services.
        saved_ = TableServicesGetHooks();
        LegacyTableServicesInstall();
        OpenBlock("DOOR");
        ASSERT_EQ(0, DefineBlock({1.0}));
        // A drawing whose block table the file's tables section gave.
        ASSERT_EQ(0, ReadInto(Tables()));
    }
    void TearDown() override {
        TableServicesSetHooks(saved_);
        ExchangeTablesTest::TearDown();
    }
    TableServiceHooks saved_{};
    // A begin marker of the named block under a handle, as the file has it.
    static std::string Begin(const std::string& name, const std::string& handle,
                             const std::string& type = "BlockBegin") {
        return "0\n" + type + "\n5\n" + handle + "\n100\nDrEntity\n8\n0\n100\n" + kBlockBeginSubclassMarker +
               "\n2\n" + name + "\n70\n0\n10\n0\n20\n0\n30\n0\n3\n" + name + "\n";
    }
    static std::string End(const std::string& handle, const std::string& type = "BlockEnd") {
        return "0\n" + type + "\n5\n" + handle + "\n100\nDrEntity\n8\n0\n100\nDrBlockEnd\n";
    }
    // The markers' text read from its first group in the current drawing → the status; *space, *printed.
    static int Read(const std::string& text, int* space, std::string* printed) {
        TextReader reader(text);
        EXPECT_EQ(1, reader.reader.Read());
        testing::internal::CaptureStdout();
        const int status = ExchangeReadBlockMarkers(reader.seam(), 0, space);
        *printed = testing::internal::GetCapturedStdout();
        return status;
    }
};

std::string SectionEnd() {
    return std::string("0\n") + kExchangeSectionEnd + "\n";
}

// The owner of the space block record's begin marker, and the record the drawing keeps for the space.
void ExpectSpaceBlock(int which, const char* name) {
    DatabaseImpl* db = DatabaseImplOf(CurrentDatabaseWrapper());
    const ObjectId id = db->SpaceBlockRecordId(which);
    ASSERT_NE(kNullObjectId, id);
    ApiTableRecord* block = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpenAsTableRecord(&block, id, kOpenForRead, 0));
    EXPECT_STREQ(name, TableRecordImplOf(block)->NameField());
    const auto* impl = static_cast<BlockRecordImpl*>(TableRecordImplOf(block));
    EXPECT_NE(kNullObjectId, impl->beginId);
    EXPECT_NE(kNullObjectId, impl->endId);
    EXPECT_EQ(kStatusOk, ObjectClose(block));
}

TEST_F(ExchangeBlockMarkersTest, MarkersReadIntoTheirBlockRecords) {
    DatabaseImpl* db = DatabaseImplOf(CurrentDatabaseWrapper());
    db->SetSpaceBlockRecordId(kSpaceBlockRecordFirst, kNullObjectId);
    db->SetSpaceBlockRecordId(kSpaceBlockRecordSecond, kNullObjectId);
    int space = -1;
    std::string printed;
    // The space blocks: begin and end at once, the space's record set.
    EXPECT_EQ(kStatusOk, Read(Begin(kBlockModelSpaceName, "7A1") + End("7A2") + SectionEnd(), &space, &printed));
    EXPECT_EQ(0, space);
    EXPECT_EQ("", printed);
    ExpectSpaceBlock(kSpaceBlockRecordFirst, kBlockModelSpaceName);
    EXPECT_EQ(kStatusOk, Read(Begin(kBlockPaperSpaceName, "7A3") + End("7A4") + SectionEnd(), &space, &printed));
    EXPECT_EQ(0, space);
    ExpectSpaceBlock(kSpaceBlockRecordSecond, kBlockPaperSpaceName);
    // Another block: only its begin; its entities and end follow in the caller's read.
    const std::string tail = "0\nNEXT\n";
    TextReader reader(Begin("DOOR", "7A5") + tail);
    ASSERT_EQ(1, reader.reader.Read());
    EXPECT_EQ(kStatusOk, ExchangeReadBlockMarkers(reader.seam(), 0, &space));
    EXPECT_EQ(1, space);
    EXPECT_EQ(PendingBlockRecord(), kNullObjectId);
}

TEST_F(ExchangeBlockMarkersTest, DamagedMarkersAnswerAStatusAndSayWhy) {
    struct Case {
        const char* name;
        std::string text;
        int status;
        int message;        // the import's message printed, 0 for none looked at
        std::string named;  // a text the message carries
    };
    const std::string model = Begin(kBlockModelSpaceName, "7B1");
    const std::vector<Case> cases = {
        {"no begin marker", End("7B1") + SectionEnd(), kExchangeStructureError, kExchangeMsgNotBlockBegin,
         "BlockEnd"},
        {"space block without its end", model + SectionEnd(), kExchangeStructureError, kExchangeMsgNoBlockEnd,
         kExchangeSectionEnd},
        {"space block ended by another begin", model + Begin("DOOR", "7B2"), kExchangeStructureError,
         kExchangeMsgNoBlockEnd, "BlockBegin"},
        {"space block cut after its begin", model, kStatusIoError, 0, ""},
        {"begin under a handle the drawing has", Begin(kBlockModelSpaceName, "1") + SectionEnd(),
         kExchangeStructureError, kExchangeMsgNotEntered, "BlockBegin"},
        {"end under a handle the drawing has", model + End("1") + SectionEnd(), kExchangeStructureError,
         kExchangeMsgNotEntered, "BlockEnd"},
        {"begin without a handle", Begin(kBlockModelSpaceName, "0") + SectionEnd(), kStatusZeroHandle, 0, ""},
        {"begin of a block the drawing lacks", Begin("WINDOW", "7B3") + SectionEnd(), kBlockMarkerNoBlock, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadInto(Tables());
        EntityAppendReset();
        DatabaseImpl* db = DatabaseImplOf(CurrentDatabaseWrapper());
        db->SetSpaceBlockRecordId(kSpaceBlockRecordFirst, kNullObjectId);
        int space = -1;
        std::string printed;
        EXPECT_EQ(c.status, Read(c.text, &space, &printed));
        EXPECT_EQ(1, space);
        // The space is not set from a damaged marker pair.
        EXPECT_EQ(kNullObjectId, db->SpaceBlockRecordId(kSpaceBlockRecordFirst));
        if (c.message) {
            char text[kGroupCodeMessageSize];
            ExchangeMessageText(c.message, text);
            const std::string head(text, std::strcspn(text, "%"));
            EXPECT_NE(std::string::npos, printed.find(head)) << printed;
            EXPECT_NE(std::string::npos, printed.find(c.named)) << printed;
        }
    }
}

}  // namespace
}  // namespace drafter

namespace drafter {
namespace {

// ---- Dimensions read back ---------------------------------------------------------------------------------

// What a dimension read from a hand-written record holds. block and style: 0 none, 1 the drawing's record of
// the name, 2 (style only) the drawing's current style (its first without one).
struct DimReadCase {
    const char* what;
    const char* type;
    const char* common;
    const char* own;
    int keep;
    int textAtDefault;
    int ownBlock;
    const char* text;
    int block;
    int style;
    double rotation;
    double oblique;
    int useXAxis;
};

TEST_F(ExchangeTablesTest, ADimensionTakesTheDefaultsItsRecordLeavesOutAndItsPictureAndStyleByName) {
    const ObjectId picture = Add<ApiBlockRecord>(kRecordKindBlock, "PICTURE");
    const ObjectId metric = Add<ApiDimStyleRecord>(kRecordKindDimStyle, "METRIC");
    ObjectId current = kNullObjectId;
    CurrentDatabaseWrapper()->GetHeaderDimStyleId(&current);
    if (current == kNullObjectId) current = TaggedRecordIdByName(kRecordKindDimStyle, nullptr);
    ASSERT_NE(kNullObjectId, current);
    const char* linear = "100\nDrAlignedDimension\n13\n0\n23\n0\n33\n0\n14\n8\n24\n0\n34\n0\n";
    const std::string rotatedOwn = std::string(linear) + "100\nDrRotatedDimension\n";
    const std::string turnedOwn = std::string(linear) + "50\n90\n100\nDrRotatedDimension\n";
    const char* ordinateOwn = "100\nDrOrdinateDimension\n13\n5\n23\n3\n33\n0\n14\n9\n24\n8\n34\n0\n";
    const char* full = "2\nPICTURE\n10\n1\n20\n2\n30\n0\n11\n3\n21\n4\n31\n0.5\n70\n160\n1\nover\n52\n30\n3\nMETRIC\n";
    const double pi = std::acos(-1.0);
    const DimReadCase cases[] = {
        // No kind word: the text at its place, no picture owned; no text, no picture, no style.
        {"bare", "RotatedDimension", "10\n1\n20\n2\n30\n0\n11\n3\n21\n4\n31\n0.5\n", rotatedOwn.c_str(), 1, 1, 0,
         nullptr, 0, 0, 0.0, 0.0, -1},
        // The kind word's additions, the text, the oblique (the extension lines' too), the rotation in degrees.
        {"full", "RotatedDimension", full, turnedOwn.c_str(), 1, 0, 1, "over", 1, 1, pi / 2, pi / 6, -1},
        // A merge binds no picture by name.
        {"merged", "RotatedDimension", full, turnedOwn.c_str(), 0, 0, 1, "over", 0, 1, pi / 2, pi / 6, -1},
        // An empty text is no override; a style the drawing lacks is its current one; the ordinate's axis bit.
        {"ordinate y", "OrdinateDimension", "10\n0\n20\n0\n30\n0\n11\n9\n21\n8\n31\n0\n70\n166\n1\n\n3\nNOSUCH\n",
         ordinateOwn, 1, 0, 1, nullptr, 0, 2, 0.0, 0.0, 0},
        {"ordinate x", "OrdinateDimension", "10\n0\n20\n0\n30\n0\n11\n9\n21\n8\n31\n0\n70\n70\n", ordinateOwn, 1, 1, 0,
         nullptr, 0, 0, 0.0, 0.0, 1},
    };
    const std::string end = std::string("0\n") + kExchangeSectionEnd + "\n";
    int handle = 0x901;
    for (const DimReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        char hex[16];
        std::snprintf(hex, sizeof hex, "%X", handle++);
        TextReader reader(std::string("0\n") + c.type + "\n5\n" + hex + "\n100\nDrEntity\n8\n0\n100\nDrDimension\n" +
                          c.common + c.own + end);
        reader.reader.Read();
        TaggedReadPictureBlocksKeep(c.keep);
        testing::internal::CaptureStdout();
        const int read = ExchangeReadObjectEntity(reader.seam(), 0, 0, 1);
        const std::string printed = testing::internal::GetCapturedStdout();
        TaggedReadPictureBlocksKeep(1);
        ASSERT_EQ(1, read) << printed;
        const ObjectId id = EntityReaderCurrent(&GlobalEntityReader());
        IgnoreResult(CurrentObjectRelease());
        ApiObject* object = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForRead, 0));
        EntityDimensionImpl* dimension = EntityDimensionImplOf(ObjectImpl(object));
        ASSERT_NE(nullptr, dimension);
        EXPECT_EQ(c.textAtDefault, dimension->DimIsTextAtDefault() ? 1 : 0);
        EXPECT_EQ(c.ownBlock, (dimension->DimFlagsField() & kDimFlagOwnBlock) ? 1 : 0);
        EXPECT_EQ(std::string(c.text ? c.text : "(none)"),
                  std::string(dimension->TextField() ? dimension->TextField() : "(none)"));
        EXPECT_EQ(c.block ? picture : kNullObjectId, dimension->BlockIdField());
        EXPECT_EQ(c.style == 0 ? kNullObjectId : c.style == 1 ? metric : current, dimension->StyleIdField());
        EXPECT_NEAR(c.oblique, dimension->ObliqueField(), 1e-12);
        EXPECT_NEAR(c.useXAxis < 0 ? 0.5 : 0.0, dimension->ElevationField(), 1e-12);
        if (auto* rotated = static_cast<EntityDimRotatedImpl*>(
                KindCast(static_cast<ObjectBase*>(ObjectImpl(object)), EntityDimRotatedImplClassDesc()))) {
            EXPECT_NEAR(c.rotation, rotated->DimRotatedGetRotation(), 1e-12);
            EXPECT_NEAR(c.oblique, rotated->DimAlignedGetOblique(), 1e-12);
            Point3 point;
            rotated->DimAlignedGetDefPoint(&point);
            EXPECT_EQ(1.0, point.x);
            rotated->DimAlignedGetExtLine2Point(&point);
            EXPECT_EQ(8.0, point.x);
        }
        if (auto* ordinate = static_cast<EntityDimOrdinateImpl*>(
                KindCast(static_cast<ObjectBase*>(ObjectImpl(object)), EntityDimOrdinateImplClassDesc()))) {
            EXPECT_EQ(c.useXAxis, ordinate->DimOrdinateGetUseXAxis());
            Point3 point;
            ordinate->DimOrdinateGetLeaderEndPoint(&point);
            EXPECT_EQ(8.0, point.y);
        }
        EXPECT_EQ(kStatusOk, ObjectClose(object));
    }
}

}  // namespace
}  // namespace drafter
