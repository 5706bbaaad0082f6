// Tests of loading a drawing: a new drawing with entities (one with extended data) saved, opened normally with
// every object read back, and saved to the same bytes; a normal open with one entity that does not read,
// whose save and model-space walk fail with a status and whose first walk says once how many objects did
// not read;
// the recovering open of sound, shifted and damaged files (flipped bytes in the header-variable section and
// in object records, a destroyed object map, garbage before the records, a destroyed trailer); the record
// check; the count of records left out in the report; the post-load repair; the import checks.
#include "drawingfile/drawing_load.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "database/api/api_curve.h"
#include "database/api/api_entity_classes.h"
#include "database/core/api_object.h"
#include "database/core/class_map.h"
#include "database/core/database_impl.h"
#include "database/core/db_object_impl.h"
#include "database/core/db_object_root.h"
#include "database/core/fixed_names.h"
#include "database/core/handle_node.h"
#include "database/core/handle_table.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/core/object_services.h"
#include "database/entity/entity_complex.h"
#include "database/entity/entity_impl.h"
#include "database/filing/object_reader.h"
#include "database/tables/header_vars.h"
#include "database/tables/symbol_table.h"
#include "drawingfile/database_ops.h"
#include "drawingfile/drawing_save.h"
#include "drawingfile/drawing_save_file.h"
#include "drawingfile/file_layout.h"
#include "drawingfile/new_drawing.h"
#include "drawingfile/recovery.h"
#include "entities/block_reference.h"
#include "entities/ext_data.h"
#include "entities/ext_data_filing.h"
#include "entities/geometry_helpers.h"
#include "entities/polyline.h"
#include "entities/vertex.h"
#include "foundation/class_families.h"
#include "foundation/crc16.h"
#include "foundation/pool.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "foundation/stream.h"
#include "tests/drawingfile/drawing_world_fixture.h"
#include "tests/support/console_capture.h"

namespace drafter {
namespace drawing_load_test {

using Bytes = std::vector<std::uint8_t>;

constexpr int kLineCount = 6;
// The line that carries extended data.
constexpr int kExtDataLine = 1;

class DrawingLoadWorld : public drawing_world_fixture::DrawingWorld {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartDrawingWorld());
        DrawingLoadHooksInstall();
        // Extended data as the program files it (the object reader's read and write of its store).
        rootBefore_ = DbObjectRootGetHooks();
        readerBefore_ = ObjectReaderGetHooks();
        contentBefore_ = DbObjectSetExtDataContentHook(nullptr);
        ExtDataHooksInstall();
    }
    void TearDown() override {
        DrawingFileCrcCheckingSet(0);
        DropDrawings();
        DbObjectRootSetHooks(rootBefore_);
        ObjectReaderSetHooks(readerBefore_);
        DbObjectSetExtDataContentHook(contentBefore_);
        ExtDataFilingHooksSet(nullptr, nullptr);
        ExtDataSpareRelease();
        DrawingLoadHooksRemove();
        StopDrawingWorld();
    }

    DatabaseImpl* NewDatabase(int contents) { return DatabaseImplOf(Keep(new ApiDatabase(contents))); }
    // A new drawing (every table) with lines (one with extended data), a circle, an arc, a text, a point
    // and a three-dimensional face in model space.
    DatabaseImpl* BuildDrawing() {
        DatabaseImpl* db = NewDatabase(1);
        EXPECT_EQ(kStatusOk, DimStyleTableAddDefault(db));
        for (int i = 0; i < kLineCount; ++i) {
            auto* line = new ApiLine();
            ApiLineSetStart(line, Point3(i, 0, 0));
            ApiLineSetEnd(line, Point3(i, 5, 1));
            lines_.push_back(Append(db, line));
        }
        SetExtData(lines_[kExtDataLine]);
        auto* circle = new ApiCircle();
        ApiCircleSetCenter(circle, Point3(1, 2, 0));
        ApiCircleSetRadius(circle, 3.5);
        circle_ = Append(db, circle);
        auto* arc = new ApiArc();
        ApiArcSetCenter(arc, Point3(0, 0, 0));
        ApiArcSetRadius(arc, 2.0);
        ApiArcSetStartAngle(arc, 0.25);
        ApiArcSetEndAngle(arc, 1.5);
        Append(db, arc);
        auto* text = new ApiText();
        ApiTextSetPosition(text, Point3(4, 4, 0));
        ApiTextSetHeight(text, 0.5);
        ApiTextSetString(text, "recovered");
        Append(db, text);
        Append(db, new ApiPoint());
        auto* face = new ApiFace();
        for (int corner = 0; corner < 4; ++corner)
            EXPECT_EQ(kStatusOk, ApiFaceSetVertexAt(face, corner, Point3(corner, corner % 2, 1)));
        Append(db, face);
        return db;
    }
    // Extended data of the program's application on the object: a text, a 16-bit integer, a real, a point
    // and a layer.
    static void SetExtData(ObjectId id) {
        std::string app = kProgramAppIdName;
        std::string note = "kept";
        std::string layer = kLayerBaseName;
        TypedValueNode nodes[6] = {};
        nodes[0].item.code = kXdApplication;
        nodes[0].item.value.text = app.data();
        nodes[1].item.code = kXdText;
        nodes[1].item.value.text = note.data();
        nodes[2].item.code = kXdInt16;
        nodes[2].item.value.int16 = 7;
        nodes[3].item.code = kXdRealFirst;
        nodes[3].item.value.real = 2.5;
        nodes[4].item.code = kXdPointFirst;
        nodes[4].item.value.point[0] = 1;
        nodes[4].item.value.point[1] = 2;
        nodes[4].item.value.point[2] = 3;
        nodes[5].item.code = kXdLayer;
        nodes[5].item.value.text = layer.data();
        for (int i = 0; i < 5; ++i) nodes[i].next = &nodes[i + 1];
        ApiObject* object = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForWrite, 0));
        EXPECT_EQ(kStatusOk, DbObjectSetExtDataItems(ObjectImpl(object), nodes));
        EXPECT_EQ(kStatusOk, ObjectClose(object));
    }
    // The codes of the object's extended data of the program's application (none: empty).
    static std::vector<int> ExtDataCodes(ObjectId id) {
        std::vector<int> codes;
        ApiObject* object = nullptr;
        EXPECT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForRead, 0));
        if (!object) return codes;
        // The nodes stay the object's.
        const TypedValueNode* items = DbObjectGetExtData(ObjectImpl(object), kProgramAppIdName);
        for (const TypedValueNode* node = items; node; node = node->next) codes.push_back(node->item.code);
        EXPECT_EQ(kStatusOk, ObjectClose(object));
        return codes;
    }
    // The handles of the objects of the database that do not open (hexadecimal, with their status).
    static std::vector<std::string> ObjectsThatDoNotOpen(DatabaseImpl* db) {
        std::vector<std::string> failed;
        IdSetIterator* it = nullptr;
        EXPECT_EQ(kStatusOk, IdSetIterCreate(db->Handles(), &it));
        if (!it) return failed;
        for (; !IdSetIterDone(it); IdSetIterNext(it)) {
            HandleNode* node = IdSetIterCurrent(it);
            ApiObject* object = nullptr;
            const int status = ObjectOpen(&object, ObjectIdFromNode(node), kOpenForRead, 0);
            if (object) ObjectClose(object);
            if (status != kStatusOk) {
                char hex[kHandleHexSize];
                Handle64ToHex(HandleNodeHandle(node), hex);
                failed.push_back(std::string(hex) + ": " + std::to_string(status));
            }
        }
        IdSetIterDestroy(it);
        return failed;
    }
    static Handle64 HandleOf(ObjectId id) { return HandleNodeHandle(ObjectIdToNode(id)); }
    // The id in db of the object that had id in the drawing that was saved.
    static ObjectId Same(DatabaseImpl* db, ObjectId id) {
        HandleNode* node = HandleTableLookup(db->Handles(), HandleOf(id));
        return node ? ObjectIdFromNode(node) : kNullObjectId;
    }
    // The file offsets of the objects (a normal open of the bytes).
    long OffsetOf(const Bytes& bytes, ObjectId id) {
        DatabaseImpl* db = NewDatabase(0);
        EXPECT_EQ(kStatusOk, db->EnsureHandleTable());
        DrawingFileFiler* filer = NewFiler(bytes);
        EXPECT_EQ(kStatusOk, DatabaseReadFromFiler(db, filer));
        HandOver(filer);
        HandleNode* node = HandleTableLookup(db->Handles(), HandleOf(id));
        EXPECT_NE(nullptr, node);
        return node ? static_cast<long>(node->word0) : -1;
    }
    static long HeaderVarsOffset(const Bytes& bytes) {
        FileHeader header;
        PagedFile* stream = StreamOpen(nullptr, "t");
        StreamWrite(bytes.data(), 1, bytes.size(), stream);
        StreamSeek(stream, 0, 0);
        DrawingFileFiler filer;
        filer.Attach(stream);
        EXPECT_EQ(kStatusOk, DrawingFileHeaderRead(&header, &filer));
        StreamClose(stream);
        return static_cast<long>(header.fixed[kFileSectionHeaderVars].offset);
    }
    // Recovers the bytes into a new database → status; the console output in *output.
    int Recover(const Bytes& bytes, DatabaseImpl** outDb, std::string* output = nullptr) {
        DatabaseImpl* db = NewDatabase(0);
        DrawingFileFiler* filer = NewFiler(bytes);
        int status = kStatusOk;
        {
            ConsoleCapture log;
            status = DrawingFileRead(db, filer);
            if (output) *output = log.Text();
        }
        if (status == kStatusOk) HandOver(filer);
        *outDb = db;
        return status;
    }
    static Point3 LineStart(ObjectId id) {
        ApiObject* object = nullptr;
        EXPECT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForRead, 0));
        Point3 p(-1, -1, -1);
        if (object) {
            ApiLineGetStart(static_cast<ApiLine*>(object), &p);
            EXPECT_EQ(kStatusOk, ObjectClose(object));
        }
        return p;
    }
    static int OpenStatus(ObjectId id) {
        ApiObject* object = nullptr;
        const int status = ObjectOpen(&object, id, kOpenForRead, 0);
        if (object) ObjectClose(object);
        return status;
    }

    std::vector<ObjectId> lines_;
    ObjectId circle_ = kNullObjectId;
    DbObjectRootHooks rootBefore_{};
    ObjectReaderHooks readerBefore_{};
    ExtDataHasContentHook contentBefore_ = nullptr;
};

// ---- The normal open and the byte-identical round trip
// ------------------------------------------------------

TEST_F(DrawingLoadWorld, ANewDrawingWithEntitiesSavesOpensWholeAndSavesToTheSameBytesAlsoWithCrcChecking) {
    DatabaseImpl* db = BuildDrawing();
    const std::vector<int> codes{kXdApplication, kXdText, kXdInt16, kXdRealFirst, kXdPointFirst, kXdLayer};
    ASSERT_EQ(codes, ExtDataCodes(lines_[kExtDataLine]));
    const Bytes first = Save(db);
    for (std::uint32_t word : {0u, kStartupOptionCheckCrc}) {
        DrawingFileCrcCheckingSet(word);
        DatabaseImpl* reread = NewDatabase(0);
        ASSERT_EQ(kStatusOk, reread->EnsureHandleTable());
        DrawingFileFiler* input = NewFiler(first);
        ASSERT_EQ(kStatusOk, DatabaseReadFromFiler(reread, input)) << word;
        HandOver(input);
        // Every object of the file reads back, the line with extended data among them (a save after an
        // object that did not read back would end in a fatal report).
        ASSERT_EQ(std::vector<std::string>{}, ObjectsThatDoNotOpen(reread)) << word;
        EXPECT_EQ(3.0, LineStart(Same(reread, lines_[3])).x);
        EXPECT_EQ(codes, ExtDataCodes(Same(reread, lines_[kExtDataLine]))) << word;
        // The open makes a fresh fourth-kind table under the next handle: give the seed back.
        reread->HeaderVariables()->handleSeed = db->HandleSeed();
        EXPECT_EQ(first, Save(reread)) << word;
    }
}

TEST_F(DrawingLoadWorld, AfterANormalOpenAnEntityThatDidNotReadFailsTheSaveWithAStatusAndKeepsTheRest) {
    DatabaseImpl* db = BuildDrawing();
    const Bytes sound = Save(db);
    // The first line (the list's first entity) and one in the middle of the chain.
    for (int damaged : {0, 2}) {
        Bytes bytes = sound;
        const long record = OffsetOf(bytes, lines_[damaged]);
        ASSERT_GT(record, 0);
        bytes[static_cast<std::size_t>(record) + 6] ^= 0x5A;
        DatabaseImpl* reread = NewDatabase(0);
        ASSERT_EQ(kStatusOk, reread->EnsureHandleTable());
        DrawingFileFiler* input = NewFiler(bytes);
        ASSERT_EQ(kStatusOk, DatabaseReadFromFiler(reread, input)) << damaged;
        HandOver(input);
        ASSERT_NE(kStatusOk, OpenStatus(Same(reread, lines_[damaged]))) << damaged;
        // The walk over model space's broken chain stops the save with a status, again on a second try.
        for (int attempt = 0; attempt < 2; ++attempt) {
            DrawingFileFiler* output = NewFiler();
            EXPECT_EQ(kStatusNoObject, DrawingFileWrite(reread, output, 0)) << damaged;
        }
        // The save into a file says so and leaves the file there whole.
        char folder[] = "/tmp/drawing-load-test-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(folder));
        const std::string path = std::string(folder) + "/plan.dfd";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(sound.data()),
                                                    static_cast<std::streamsize>(sound.size()));
        testing::internal::CaptureStdout();
        EXPECT_EQ(kStatusNoObject, DrawingFileSaveAs(reread, path.c_str())) << damaged;
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_NE(std::string::npos, said.find("could not be saved to " + path)) << said;
        std::ifstream in(path, std::ios::binary);
        EXPECT_EQ(sound, Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        in.close();
        EXPECT_EQ(0, unlink(path.c_str()));
        EXPECT_EQ(0, rmdir(folder)) << "only the old file was in the folder";
        // Nothing else of the drawing is lost.
        for (int i = 0; i < kLineCount; ++i) {
            if (i == damaged) continue;
            EXPECT_EQ(i, LineStart(Same(reread, lines_[i])).x) << damaged;
        }
        EXPECT_EQ(kStatusOk, OpenStatus(Same(reread, circle_))) << damaged;
    }
}

TEST_F(DrawingLoadWorld, AfterANormalOpenTheModelSpaceIteratorAnswersAStatusAtAnEntityThatDidNotRead) {
    DatabaseImpl* db = BuildDrawing();
    const Bytes sound = Save(db);
    for (int damaged : {0, 2}) {
        Bytes bytes = sound;
        const long record = OffsetOf(bytes, lines_[damaged]);
        ASSERT_GT(record, 0);
        bytes[static_cast<std::size_t>(record) + 6] ^= 0x5A;
        DatabaseImpl* reread = NewDatabase(0);
        ASSERT_EQ(kStatusOk, reread->EnsureHandleTable());
        DrawingFileFiler* input = NewFiler(bytes);
        ASSERT_EQ(kStatusOk, DatabaseReadFromFiler(reread, input)) << damaged;
        HandOver(input);
        const ObjectId broken = Same(reread, lines_[damaged]);
        ASSERT_NE(kStatusOk, OpenStatus(broken)) << damaged;
        // Forwards the walk reaches the lines before it and then it; backwards the others and then it.
        for (int forward : {1, 0}) {
            SCOPED_TRACE(testing::Message() << "damaged " << damaged << " forward " << forward);
            ApiObject* model = nullptr;
            ASSERT_EQ(kStatusOk, ObjectOpen(&model, reread->SpaceBlockRecordId(kSpaceBlockRecordFirst),
                                            kOpenForRead, 0));
            ApiBlockRecordIterator* iterator = nullptr;
            ASSERT_EQ(kStatusOk,
                      ApiBlockRecordNewIterator(static_cast<ApiBlockRecord*>(model), &iterator, forward, 1));
            EXPECT_EQ(kStatusOk, ObjectClose(model));
            std::vector<ObjectId> seen;
            int step = kStatusOk;
            for (; step == kStatusOk && !ApiBlockRecordIteratorDone(iterator);
                 step = ApiBlockRecordIteratorStep(iterator, forward, 1)) {
                ObjectId current = kNullObjectId;
                ASSERT_EQ(kStatusOk, ApiBlockRecordIteratorEntityId(iterator, &current));
                seen.push_back(current);
            }
            EXPECT_EQ(kStatusNoObject, step);
            ASSERT_FALSE(seen.empty());
            EXPECT_EQ(broken, seen.back());
            if (forward) {
                ASSERT_EQ(static_cast<std::size_t>(damaged + 1), seen.size());
                for (int i = 0; i < damaged; ++i) EXPECT_EQ(Same(reread, lines_[i]), seen[i]);
            } else {
                EXPECT_EQ(Same(reread, circle_), seen[seen.size() - kLineCount + damaged - 1]);
            }
            // It stays on the damaged entity: the next step says so again, and opening it answers a status.
            EXPECT_EQ(kStatusNoObject, ApiBlockRecordIteratorStep(iterator, forward, 1));
            ObjectId current = kNullObjectId;
            EXPECT_EQ(kStatusOk, ApiBlockRecordIteratorEntityId(iterator, &current));
            EXPECT_EQ(broken, current);
            ApiEntity* opened = nullptr;
            EXPECT_NE(kStatusOk, ApiBlockRecordIteratorEntity(iterator, kOpenForRead, &opened, 1));
            EXPECT_EQ(nullptr, opened);
            delete iterator;
        }
        // The box of model space stops there with the status, taking in the lines before it.
        ApiObject* model = nullptr;
        ASSERT_EQ(kStatusOk,
                  ObjectOpen(&model, reread->SpaceBlockRecordId(kSpaceBlockRecordFirst), kOpenForRead, 0));
        Point3 box[2];
        EXPECT_EQ(kStatusNoObject, BlockEntitiesExtents(static_cast<ApiBlockRecord*>(model), box));
        EXPECT_EQ(kStatusOk, ObjectClose(model));
        if (damaged > 0) {
            EXPECT_EQ(damaged - 1, box[1].x);
        } else {
            EXPECT_LT(box[1].x, box[0].x) << "nothing came before it: the box stays empty";
        }
    }
}

TEST_F(DrawingLoadWorld, AfterANormalOpenTheFirstWalkSaysOnceHowManyObjectsDidNotRead) {
    DatabaseImpl* db = BuildDrawing();
    const Bytes sound = Save(db);
    const std::string said1 = "1 objects could not be read and were left out.\n";
    for (int damaged : {0, -1}) {
        SCOPED_TRACE(damaged);
        Bytes bytes = sound;
        if (damaged >= 0) bytes[static_cast<std::size_t>(OffsetOf(bytes, lines_[damaged])) + 6] ^= 0x5A;
        DatabaseImpl* reread = NewDatabase(0);
        ASSERT_EQ(kStatusOk, reread->EnsureHandleTable());
        DrawingFileFiler* input = NewFiler(bytes);
        ASSERT_EQ(kStatusOk, DatabaseReadFromFiler(reread, input));
        HandOver(input);
        // Opening the damaged entity alone says nothing; the save's walk says it, the second save not again.
        std::string opened, first, second;
        {
            ConsoleCapture log;
            if (damaged >= 0) {
                EXPECT_NE(kStatusOk, OpenStatus(Same(reread, lines_[damaged])));
            }
            opened = log.Text();
        }
        {
            ConsoleCapture log;
            EXPECT_EQ(damaged >= 0 ? kStatusNoObject : kStatusOk, DrawingFileWrite(reread, NewFiler(), 0));
            first = log.Text();
        }
        {
            ConsoleCapture log;
            DrawingFileWrite(reread, NewFiler(), 0);
            second = log.Text();
        }
        EXPECT_EQ("", opened);
        EXPECT_EQ(damaged >= 0 ? 1u : 0u, first.find(said1) == std::string::npos ? 0u : 1u) << first;
        EXPECT_EQ(std::string::npos, second.find("could not be read")) << second;
    }
}

// ---- The recovering open ----------------------------------------------------------------------------------

// The report of the recovering open: the count of records left out comes after the soundness and before
// "Drawing recovered.", and only when there is one.
struct LeftOutCase {
    const char* what;
    std::vector<int> damagedLines;  // lines whose records get a flipped byte
    bool destroyMap;                // the object map's bytes destroyed: the scan finds the records
    bool prefix;                    // 64 bytes in front: the map walk, then the scan of a shifted file
    const char* tail;               // how the output ends
};

TEST_F(DrawingLoadWorld, TheReportCountsTheRecordsLeftOutByTheMapWalkAndTheScan) {
    const std::string sound = kLoadSoundText;
    const std::string read = kLoadReadText;
    const LeftOutCase cases[] = {
        {"a sound file", {}, false, false, ""},
        {"one damaged record in the map", {2}, false, false, "1 objects could not be read and were left out.\n"},
        {"two damaged records in the map", {2, 4}, false, false,
         "2 objects could not be read and were left out.\n"},
        {"one damaged record found by the scan", {2}, true, false,
         "1 objects could not be read and were left out.\n"},
        {"a shifted file with one damaged record", {3}, false, true,
         "1 objects could not be read and were left out.\n"},
    };
    DatabaseImpl* db = BuildDrawing();
    const Bytes saved = Save(db);
    FileHeader header;
    {
        DrawingFileFiler* filer = NewFiler(saved);
        ASSERT_EQ(kStatusOk, DrawingFileHeaderRead(&header, filer));
    }
    for (const LeftOutCase& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = saved;
        for (int line : c.damagedLines)
            bytes[static_cast<std::size_t>(OffsetOf(saved, lines_[line])) + 6] ^= 0x5A;
        if (c.destroyMap) {
            const std::uint32_t map = header.fixed[kFileSectionObjectMap].offset;
            for (std::uint32_t i = 0; i < header.fixed[kFileSectionObjectMap].size; ++i) bytes[map + i] = 0xFF;
        }
        if (c.prefix) bytes.insert(bytes.begin(), 64, 0xEE);
        DatabaseImpl* back = nullptr;
        std::string output;
        ASSERT_EQ(kStatusOk, Recover(bytes, &back, &output));
        const std::string tail = sound + c.tail + read;
        ASSERT_GE(output.size(), tail.size()) << output;
        EXPECT_EQ(tail, output.substr(output.size() - tail.size())) << output;
        EXPECT_EQ(c.damagedLines.empty(), output.find("could not be read") == std::string::npos) << output;
        for (int i = 0; i < kLineCount; ++i) {
            const bool lost = std::find(c.damagedLines.begin(), c.damagedLines.end(), i) != c.damagedLines.end();
            EXPECT_EQ(lost, OpenStatus(Same(back, lines_[i])) != kStatusOk) << i;
        }
    }
}

TEST_F(DrawingLoadWorld, ASoundFileIsRecoveredWholeWithItsHeaderVariables) {
    DatabaseImpl* db = BuildDrawing();
    const Bytes bytes = Save(db);
    DatabaseImpl* back = nullptr;
    std::string output;
    ASSERT_EQ(kStatusOk, Recover(bytes, &back, &output));
    EXPECT_NE(std::string::npos, output.find(kLoadSoundText));
    EXPECT_EQ(std::string::npos, output.find(kLoadDefaultsText));
    // The seed of the file, passed on by the fourth-kind table the open makes.
    EXPECT_EQ(Handle64ToU64(db->HandleSeed()) + 1, Handle64ToU64(back->HandleSeed()));
    for (int i = 0; i < kLineCount; ++i) EXPECT_EQ(i, LineStart(Same(back, lines_[i])).x);
    EXPECT_EQ(6u, ExtDataCodes(Same(back, lines_[kExtDataLine])).size());
    EXPECT_NE(kNullObjectId, back->TableId(kRecordKindFourth));
    EXPECT_EQ(Same(back, db->TableId(kRecordKindLayer)), back->TableId(kRecordKindLayer));
}

TEST_F(DrawingLoadWorld, FlippedBytesInTheHeaderSectionAndOneRecordLeaveOutOnlyTheDamagedObject) {
    DatabaseImpl* db = BuildDrawing();
    Bytes bytes = Save(db);
    const long record = OffsetOf(bytes, lines_[2]);
    ASSERT_GT(record, 0);
    // The default layer's record as well: its table gets a new record in its place and a new default layer.
    ObjectId layer = kNullObjectId;
    HeaderVarsGetId(db->HeaderVariables(), kHeaderPosCurrentIds, &layer);
    const long layerRecord = OffsetOf(bytes, layer);
    ASSERT_GT(layerRecord, 0);
    bytes[static_cast<std::size_t>(record) + 6] ^= 0x5A;
    bytes[static_cast<std::size_t>(layerRecord) + 5] ^= 0x77;
    bytes[static_cast<std::size_t>(HeaderVarsOffset(bytes)) + 40] ^= 0xFF;

    DatabaseImpl* back = nullptr;
    std::string output;
    ASSERT_EQ(kStatusOk, Recover(bytes, &back, &output));
    EXPECT_NE(std::string::npos, output.find(kLoadDefaultsText)) << output;
    EXPECT_NE(std::string::npos, output.find(kLoadReadText));
    // The seed comes from the sound trailer: the defaults' objects take handles past the file's.
    EXPECT_LT(Handle64ToU64(db->HandleSeed()), Handle64ToU64(back->HandleSeed()));
    for (int i = 0; i < kLineCount; ++i) {
        if (i == 2) {
            EXPECT_EQ(kStatusNoObject, OpenStatus(Same(back, lines_[i])));
        } else {
            EXPECT_EQ(i, LineStart(Same(back, lines_[i])).x);
        }
    }
    EXPECT_EQ(kStatusOk, OpenStatus(Same(back, circle_)));
    // The tables of the file replace the defaults' tables; the space block records are the file's.
    EXPECT_EQ(Same(back, db->TableId(kRecordKindLayer)), back->TableId(kRecordKindLayer));
    EXPECT_EQ(kStatusOk, OpenStatus(Same(back, layer)));
    ObjectId current = kNullObjectId;
    HeaderVarsGetId(back->HeaderVariables(), kHeaderPosCurrentIds, &current);
    ApiSymbolTable* layers = nullptr;
    ASSERT_EQ(kStatusOk, DatabaseOpenTableFromHeader(back, &layers, kRecordKindLayer, kOpenForRead));
    ObjectId named = kNullObjectId;
    EXPECT_EQ(kStatusOk, SymbolTableImplOf(layers)->GetRecordId(kLayerBaseName, &named, 0, 0));
    EXPECT_EQ(named, current);
    EXPECT_EQ(kStatusOk, ObjectClose(layers));
    EXPECT_EQ(Same(back, db->SpaceBlockRecordId(kSpaceBlockRecordFirst)),
              back->SpaceBlockRecordId(kSpaceBlockRecordFirst));
}

// A drawing whose tables lost a fixed record (its record's bytes damaged, the header sound): the recovering
// open makes the record again with a new drawing's values, says so once with the table and the name, and
// calls the file damaged. Layer "0" made again takes the continuous linetype.
TEST_F(DrawingLoadWorld, FixedRecordsTheTablesLostAreMadeAgain) {
    const struct Row {
        int kind;
        const char* name;
        const char* table;
    } rows[] = {
        {kRecordKindLayer, kLayerBaseName, "layer"},
        {kRecordKindLinetype, kLinetypeContinuousName, "linetype"},
        {kRecordKindLinetype, kLinetypeByLayerName, "linetype"},
        {kRecordKindLinetype, kLinetypeByBlockName, "linetype"},
        {kRecordKindTextStyle, kDefaultTextStyleName, "text style"},
        {kRecordKindAppId, kProgramAppIdName, "application"},
        {kRecordKindViewport, kViewportActiveName, "viewport"},
        {kRecordKindBlock, kBlockPaperSpaceName, "block"},
    };
    const auto Count = [](const std::string& text, const std::string& part) {
        int n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    };
    const auto recordId = [](DatabaseImpl* db, int kind, const char* name) {
        ApiSymbolTable* table = nullptr;
        ObjectId id = kNullObjectId;
        if (DatabaseOpenTableFromHeader(db, &table, kind, kOpenForRead) != kStatusOk) return id;
        if (SymbolTableImplOf(table)->GetRecordId(name, &id, 0, 0) != kStatusOk) id = kNullObjectId;
        EXPECT_EQ(kStatusOk, ObjectClose(table));
        return id;
    };
    DatabaseImpl* db = BuildDrawing();
    const Bytes saved = Save(db);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ObjectId lost = recordId(db, row.kind, row.name);
        ASSERT_NE(kNullObjectId, lost);
        Bytes bytes = saved;
        const long at = OffsetOf(saved, lost);
        ASSERT_GT(at, 0);
        bytes[static_cast<std::size_t>(at) + 6] ^= 0x5A;
        DatabaseImpl* back = nullptr;
        std::string output;
        ASSERT_EQ(kStatusOk, Recover(bytes, &back, &output)) << output;
        const std::string said = std::string("The ") + row.table + " table lacked its record " + row.name +
                                 "; it has been made.\n";
        EXPECT_EQ(1, Count(output, said)) << output;
        EXPECT_EQ(1, Count(output, "lacked its record")) << "only the lost record is made: " << output;
        EXPECT_NE(std::string::npos, output.find(kLoadDamagedText)) << output;
        const ObjectId made = recordId(back, row.kind, row.name);
        EXPECT_NE(kNullObjectId, made);
        EXPECT_EQ(kStatusOk, OpenStatus(made));
        if (row.kind == kRecordKindLayer) {
            ApiObject* layer = nullptr;
            ASSERT_EQ(kStatusOk, ObjectOpen(&layer, made, kOpenForRead, 0));
            EXPECT_EQ(recordId(back, kRecordKindLinetype, kLinetypeContinuousName),
                      static_cast<LayerRecordImpl*>(TableRecordImplOf(layer))->linetypeId);
            EXPECT_EQ(kStatusOk, ObjectClose(layer));
        }
        // Every line is still there.
        for (int i = 0; i < kLineCount; ++i) EXPECT_EQ(i, LineStart(Same(back, lines_[i])).x) << i;
    }
    DatabaseImpl* back = nullptr;
    std::string output;
    ASSERT_EQ(kStatusOk, Recover(saved, &back, &output));
    EXPECT_EQ(0, Count(output, "lacked its record")) << output;
}

// A table record that does not read (its bytes damaged, the drawing opened normally) is no live record:
// walks over the live records step over it, whether it stands first or in the middle, and a look-up by
// name still finds the records after it.
TEST_F(DrawingLoadWorld, ATableRecordThatDoesNotReadIsSteppedOverByWalksAndLookUps) {
    DatabaseImpl* db = BuildDrawing();
    ObjectId apps[3] = {};
    {
        ApiSymbolTable* table = nullptr;
        ASSERT_EQ(kStatusOk, DatabaseOpenTableFromHeader(db, &table, kRecordKindAppId, kOpenForWrite));
        ASSERT_EQ(kStatusOk, SymbolTableImplOf(table)->GetRecordId(kProgramAppIdName, &apps[0], 0, 0));
        const char* names[2] = {"SECOND", "THIRD"};
        for (int i = 0; i < 2; ++i) {
            auto* record = new ApiAppIdRecord();
            ASSERT_EQ(kStatusOk, TableRecordImplOf(record)->StoreName(names[i]));
            ASSERT_EQ(kStatusOk, SymbolTableImplOf(table)->TableAddRecord(&apps[i + 1], record, 1, 0));
            ASSERT_EQ(kStatusOk, ObjectClose(record));
        }
        ASSERT_EQ(kStatusOk, ObjectClose(table));
    }
    const Bytes sound = Save(db);
    for (const int damaged : {0, 1}) {
        SCOPED_TRACE(damaged);
        Bytes bytes = sound;
        const long record = OffsetOf(bytes, apps[damaged]);
        ASSERT_GT(record, 0);
        bytes[static_cast<std::size_t>(record) + 6] ^= 0x5A;
        DatabaseImpl* reread = NewDatabase(0);
        ASSERT_EQ(kStatusOk, reread->EnsureHandleTable());
        DrawingFileFiler* input = NewFiler(bytes);
        ASSERT_EQ(kStatusOk, DatabaseReadFromFiler(reread, input));
        HandOver(input);
        ASSERT_NE(kStatusOk, OpenStatus(Same(reread, apps[damaged])));
        ApiSymbolTable* table = nullptr;
        ASSERT_EQ(kStatusOk, DatabaseOpenTableFromHeader(reread, &table, kRecordKindAppId, kOpenForRead));
        SymbolTableImpl* impl = SymbolTableImplOf(table);
        ObjectId found = kNullObjectId;
        EXPECT_EQ(kStatusOk, impl->SymbolTableLookup("THIRD", &found, 0, 0));
        EXPECT_EQ(Same(reread, apps[2]), found);
        int made = kStatusOk;
        SymbolTableIteratorImpl* walk = impl->TableNewIteratorImpl(&made, 1, 1);
        ASSERT_EQ(kStatusOk, made);
        std::vector<ObjectId> live;
        for (; walk && !walk->Done(); walk->Step(1, 1)) {
            ObjectId id = kNullObjectId;
            walk->GetId(&id);
            live.push_back(id);
        }
        delete walk;
        EXPECT_EQ(2u, live.size());
        EXPECT_EQ(live.end(), std::find(live.begin(), live.end(), Same(reread, apps[damaged])));
        EXPECT_EQ(kStatusOk, ObjectClose(table));
    }
}

// A table whose list names a record of another table (here the layer table naming a linetype): the
// recovering open gives that position a new record of the table's own kind and leaves the other record to
// its table, so that every record a table holds is of its kind.
TEST_F(DrawingLoadWorld, ATableNamingAnotherTablesRecordGetsARecordOfItsOwnKind) {
    DatabaseImpl* db = BuildDrawing();
    ObjectId linetype = kNullObjectId;
    {
        ApiSymbolTable* linetypes = nullptr;
        ASSERT_EQ(kStatusOk, DatabaseOpenTableFromHeader(db, &linetypes, kRecordKindLinetype, kOpenForWrite));
        auto* record = new ApiLinetypeRecord();
        ASSERT_EQ(kStatusOk, TableRecordImplOf(record)->StoreName("DASHED"));
        ASSERT_EQ(kStatusOk, SymbolTableImplOf(linetypes)->TableAddRecord(&linetype, record, 1, 0));
        ASSERT_EQ(kStatusOk, ObjectClose(linetypes));
        ApiSymbolTable* layers = nullptr;
        ASSERT_EQ(kStatusOk, DatabaseOpenTableFromHeader(db, &layers, kRecordKindLayer, kOpenForWrite));
        SymbolTableImpl* impl = SymbolTableImplOf(layers);
        ObjectId listed = kNullObjectId;
        ASSERT_EQ(kStatusOk, impl->SymbolTableSetAt(impl->SymbolTableCount(), &listed, record, 0));
        EXPECT_EQ(linetype, listed);
        ASSERT_EQ(kStatusOk, ObjectClose(record));
        ASSERT_EQ(kStatusOk, ObjectClose(layers));
    }
    const Bytes bytes = Save(db);
    DatabaseImpl* back = nullptr;
    ASSERT_EQ(kStatusOk, Recover(bytes, &back));
    ApiSymbolTable* layers = nullptr;
    ASSERT_EQ(kStatusOk, DatabaseOpenTableFromHeader(back, &layers, kRecordKindLayer, kOpenForRead));
    SymbolTableImpl* impl = SymbolTableImplOf(layers);
    int kinds = 0;
    for (int i = 0; i < impl->SymbolTableCount(); ++i) {
        ObjectId id = kNullObjectId;
        ASSERT_EQ(kStatusOk, impl->SymbolTableIdAtPosition(i, &id));
        EXPECT_NE(Same(back, linetype), id) << i;
        ApiObject* object = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForRead, 1)) << i;
        kinds += TableRecordImplOf(object) && TableRecordImplOf(object)->Kind() == kRecordKindLayer;
        EXPECT_EQ(kStatusOk, ObjectClose(object));
    }
    EXPECT_EQ(impl->SymbolTableCount(), kinds) << "every record of the layer table is a layer";
    EXPECT_EQ(kStatusOk, ObjectClose(layers));
    EXPECT_EQ(kStatusOk, OpenStatus(Same(back, linetype))) << "the linetype record stays";
}

TEST_F(DrawingLoadWorld, AFileBehindA64BytePrefixIsReadWithABaseOffsetOf64) {
    DatabaseImpl* db = BuildDrawing();
    Bytes bytes(64, 0xEE);
    const Bytes saved = Save(db);
    bytes.insert(bytes.end(), saved.begin(), saved.end());
    DatabaseImpl* back = nullptr;
    std::string output;
    ASSERT_EQ(kStatusOk, Recover(bytes, &back, &output));
    EXPECT_NE(std::string::npos, output.find(kLoadSoundText));
    for (int i = 0; i < kLineCount; ++i) EXPECT_EQ(i, LineStart(Same(back, lines_[i])).x);
    EXPECT_EQ(kStatusOk, OpenStatus(Same(back, circle_)));
}

TEST_F(DrawingLoadWorld, TheLocatorMovesTheEntriesByTheBaseOffsetAndChecksTheCallbackPart) {
    DatabaseImpl* db = BuildDrawing();
    const Bytes saved = Save(db);
    FileHeader original;
    {
        DrawingFileFiler* filer = NewFiler(saved);
        ASSERT_EQ(kStatusOk, DrawingFileHeaderRead(&original, filer));
    }
    ASSERT_NE(0u, original.callbackOffset);
    for (const bool badLength : {false, true}) {
        Bytes bytes(64, 0xEE);
        bytes.insert(bytes.end(), saved.begin(), saved.end());
        // A callback part whose recorded length disagrees with the distance of its sentinels is ignored.
        if (badLength) bytes[64 + original.callbackOffset + kSectionSentinelSize] ^= 0x01;
        DatabaseImpl* target = NewDatabase(0);
        ASSERT_EQ(kStatusOk, target->EnsureHandleTable());
        DrawingFileFiler* filer = NewFiler(bytes);
        DrawingLoadState state;
        ASSERT_EQ(kStatusOk, DrawingLoadStateInit(&state, target->HeaderVariables(), target->Sections(),
                                                  target->Classes(), target->Handles(), filer));
        testing::internal::CaptureStdout();
        EXPECT_EQ(kStatusOk, DrawingReadLocator(&state));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(kLoadFileSound, state.soundness);
        EXPECT_EQ(64, state.baseOffset);
        for (int i = 0; i < kFileSectionFixedCount; ++i)
            EXPECT_EQ(original.fixed[i].offset + 64, target->Sections()->fixed[i].offset) << i;
        EXPECT_EQ(badLength ? kLoadNoOffset : original.callbackOffset + 64,
                  target->Sections()->callbackOffset);
        DrawingLoadStateRelease(&state);
    }
}

TEST_F(DrawingLoadWorld, ADestroyedObjectMapIsReplacedByTheScanWhichSkipsGarbage) {
    DatabaseImpl* db = BuildDrawing();
    Bytes bytes = Save(db);
    FileHeader header;
    {
        DrawingFileFiler* filer = NewFiler(bytes);
        ASSERT_EQ(kStatusOk, DrawingFileHeaderRead(&header, filer));
    }
    // The map's bytes destroyed: the scan finds the records behind the sections it cannot take for records,
    // and garbage written in front of the first record.
    const std::uint32_t map = header.fixed[kFileSectionObjectMap].offset;
    for (std::uint32_t i = 0; i < header.fixed[kFileSectionObjectMap].size; ++i) bytes[map + i] = 0xFF;
    const std::uint32_t classes = header.fixed[kFileSectionClassRecords].offset;
    for (std::uint32_t i = 0; i < header.fixed[kFileSectionClassRecords].size; ++i)
        bytes[classes + i] ^= 0x3C;
    DatabaseImpl* back = nullptr;
    ASSERT_EQ(kStatusOk, Recover(bytes, &back));
    for (int i = 0; i < kLineCount; ++i) EXPECT_EQ(i, LineStart(Same(back, lines_[i])).x);
    EXPECT_EQ(kStatusOk, OpenStatus(Same(back, circle_)));
}

TEST_F(DrawingLoadWorld, ADamagedFileWithoutHeaderSectionSeedsPastTheHighestHandleRead) {
    DatabaseImpl* db = BuildDrawing();
    Bytes bytes = Save(db);
    const long vars = HeaderVarsOffset(bytes);
    bytes[static_cast<std::size_t>(vars) + 30] ^= 0xFF;
    // The trailer is destroyed: its sentinel no longer matches.
    const std::size_t trailer = bytes.size() - 40;
    for (std::size_t i = trailer; i < bytes.size(); ++i) bytes[i] = 0;
    DatabaseImpl* back = nullptr;
    std::string output;
    ASSERT_EQ(kStatusOk, Recover(bytes, &back, &output));
    EXPECT_NE(std::string::npos, output.find(kLoadDamagedText));
    for (int i = 0; i < kLineCount; ++i) EXPECT_EQ(i, LineStart(Same(back, lines_[i])).x);
    // Every object the defaults made lies past the highest handle of the file.
    EXPECT_TRUE(Handle64Less(HandleOf(lines_.back()), back->HandleSeed()));
    EXPECT_TRUE(Handle64Less(HandleOf(circle_), back->HandleSeed()));
}

TEST_F(DrawingLoadWorld, FilesThatCannotBeRecoveredFailWithAStatus) {
    DatabaseImpl* back = nullptr;
    EXPECT_EQ(kLoadStatusCannotRead, Recover(Bytes(10, 0x11), &back));
    EXPECT_EQ(nullptr, back->DrawingFiler());
    // A file without any part found still ends the scans: it gives the skeleton of a new drawing.
    ASSERT_EQ(kStatusOk, Recover(Bytes(5000, 0x11), &back));
    EXPECT_NE(kNullObjectId, back->TableId(kRecordKindLayer));
    EXPECT_NE(kNullObjectId, back->SpaceBlockRecordId(kSpaceBlockRecordFirst));
}

TEST_F(DrawingLoadWorld, TheRecoveringReadOfTheDatabaseRunsThroughItsService) {
    DatabaseImpl* db = BuildDrawing();
    DrawingFileFiler* filer = NewFiler(Save(db));
    ApiDatabase* database = nullptr;
    testing::internal::CaptureStdout();
    const int status = ApiDatabaseRecoverOnStream(&database, filer);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(nullptr, database);
    databases_.push_back(database);
    ASSERT_EQ(kStatusOk, status);
    HandOver(filer);
    EXPECT_EQ(1.0, LineStart(Same(DatabaseImplOf(database), lines_[1])).x);
    EXPECT_EQ(kLoadStatusCannotRead, LegacyDrawingRead(database, nullptr, 1));
}

// ---- The record check
// ----------------------------------------------------------------------------------------

struct RecordCase {
    const char* name;
    int classNumber;
    int handleCount;
    int extSize;
    std::uint32_t size;
    bool flipCrc;
    int sound;
};

// A record: size word(s), class number, handle, extended-data size, zero padding to size bytes, the CRC.
Bytes MakeRecord(const RecordCase& c) {
    ObjectReader writer;
    writer.WriteUInt16(static_cast<std::uint16_t>(c.classNumber));
    writer.WriteByte(static_cast<std::uint8_t>(c.handleCount));
    for (int i = 0; i < c.handleCount && i < 9; ++i) writer.WriteByte(static_cast<std::uint8_t>(0x20 + i));
    writer.WriteUInt16(static_cast<std::uint16_t>(c.extSize));
    while (writer.LengthBits() % 8 != 0) writer.WriteBool(false);
    Bytes body((writer.LengthBits() + 7) / 8);
    writer.Rewind();
    writer.ReadBytes(body.data(), body.size());
    body.resize(c.size, 0);
    Bytes record;
    if (c.size > 0x7FFF) {
        record.push_back(static_cast<std::uint8_t>(c.size & 0xFF));
        record.push_back(static_cast<std::uint8_t>(((c.size >> 8) & 0x7F) | 0x80));
        record.push_back(static_cast<std::uint8_t>((c.size >> 15) & 0xFF));
        record.push_back(static_cast<std::uint8_t>((c.size >> 23) & 0xFF));
    } else {
        record.push_back(static_cast<std::uint8_t>(c.size & 0xFF));
        record.push_back(static_cast<std::uint8_t>(c.size >> 8));
    }
    record.insert(record.end(), body.begin(), body.end());
    Crc16Register crc;
    Crc16Seed(&crc);
    Crc16UpdateState(&crc, record.data(), record.size());
    const std::uint16_t value = Crc16Value(crc);
    record.push_back(static_cast<std::uint8_t>(value & 0xFF));
    record.push_back(static_cast<std::uint8_t>((value >> 8) ^ (c.flipCrc ? 0x01 : 0x00)));
    return record;
}

TEST_F(DrawingLoadWorld, TheRecordCheckRefusesWhatTheRulesRefuse) {
    DatabaseImpl* db = NewDatabase(0);
    ASSERT_EQ(kStatusOk, db->EnsureHandleTable());
    const RecordCase cases[] = {
        {"a line", kClassNumberLine, 2, 0, 40, false, 1},
        {"unknown class", 400, 2, 0, 40, false, 0},
        {"handle count 0", kClassNumberLine, 0, 0, 40, false, 0},
        {"handle count 9", kClassNumberLine, 9, 0, 40, false, 0},
        {"extended data not below the size", kClassNumberLine, 2, 40, 40, false, 0},
        {"class 1 with 1025 bytes", kClassNumberText, 2, 0, 1025, false, 0},
        {"class 1 with 1024 bytes", kClassNumberText, 2, 0, 1024, false, 1},
        {"class 15 large", kClassNumberPolyline2d, 2, 0, 40000, false, 1},
        {"a flipped CRC byte", kClassNumberLine, 2, 0, 40, true, 0},
    };
    for (const RecordCase& c : cases) {
        Bytes file(7, 0x00);
        const Bytes record = MakeRecord(c);
        file.insert(file.end(), record.begin(), record.end());
        file.resize(file.size() + 3, 0x00);
        DrawingFileFiler* filer = NewFiler(file);
        DrawingLoadState state;
        ASSERT_EQ(kStatusOk, DrawingLoadStateInit(&state, db->HeaderVariables(), db->Sections(),
                                                  db->Classes(), db->Handles(), filer));
        const long size = static_cast<long>(file.size());
        // File mode.
        ASSERT_EQ(kStatusOk, filer->Seek(7, kSeekFromStart));
        std::uint32_t s = 0;
        Handle64 handle{};
        int classNumber = 0;
        int fromFile = 0;
        EXPECT_EQ(c.sound,
                  DrawingRecoverObject(&state, &s, &handle, &classNumber, &fromFile, filer, 0, 7, size))
            << c.name;
        if (c.sound) {
            EXPECT_EQ(c.size, s) << c.name;
            EXPECT_EQ(c.classNumber, classNumber) << c.name;
            EXPECT_EQ(0x2021u, Handle64ToU64(handle)) << c.name;
        }
        // Window mode over a 4096-byte window: a record longer than the window is read from the file.
        ObjectReader window;
        filer->SetStatus(kStatusOk);
        ASSERT_EQ(kStatusOk, filer->Seek(0, kSeekFromStart));
        const long length = size < kObjectScanWindow ? size : kObjectScanWindow;
        ASSERT_EQ(kStatusOk, window.Load(filer, static_cast<std::size_t>(length)));
        window.Seek(7, kSeekFromStart);
        EXPECT_EQ(c.sound,
                  DrawingRecoverObject(&state, &s, &handle, &classNumber, &fromFile, &window, 1, 7, size))
            << c.name << " (window)";
        EXPECT_EQ(c.sound && c.size > 4000 ? 1 : 0, fromFile) << c.name;
        DrawingLoadStateRelease(&state);
    }
}

// ---- Post-load repair
// ---------------------------------------------------------------------------------------

TEST_F(DrawingLoadWorld, AnEntityOnSomethingThatIsNoLayerIsMovedToTheDefaultLayer) {
    DatabaseImpl* db = BuildDrawing();
    ApiObject* line = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&line, lines_[0], kOpenForWrite, 0));
    static_cast<EntityImpl*>(ObjectImpl(line))->SetLayerField(db->TableId(kRecordKindLinetype));
    ASSERT_EQ(kStatusOk, ObjectClose(line));
    ASSERT_EQ(kStatusOk, EntityRepairAfterLoad(ObjectIdToNode(lines_[0])));
    ASSERT_EQ(kStatusOk, ObjectOpen(&line, lines_[0], kOpenForRead, 0));
    ObjectId layer = kNullObjectId;
    HeaderVarsGetId(db->HeaderVariables(), kHeaderPosCurrentIds, &layer);
    EXPECT_EQ(layer, static_cast<EntityImpl*>(ObjectImpl(line))->LayerField());
    ASSERT_EQ(kStatusOk, ObjectClose(line));
    EXPECT_EQ(kStatusOk, DrawingPostLoad(db));
}

// ---- Import checks
// -------------------------------------------------------------------------------------------

TEST_F(DrawingLoadWorld, TheImportChecksFindMissingTablesAndRecords) {
    DatabaseImpl* complete = NewDatabase(1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(kStatusOk, DatabaseCheckImportedTables(complete));
    EXPECT_EQ(kStatusOk, DatabaseResolveImported(complete));

    DatabaseImpl* noLayers = NewDatabase(1);
    noLayers->SetTableId(kRecordKindLayer, kNullObjectId);
    EXPECT_EQ(kImportStatusTableMissing, DatabaseCheckImportedTables(noLayers));

    DatabaseImpl* noApp = NewDatabase(1);
    {
        ApiSymbolTable* apps = nullptr;
        ASSERT_EQ(kStatusOk, DatabaseOpenTableFromHeader(noApp, &apps, kRecordKindAppId, kOpenForRead));
        ObjectId app = kNullObjectId;
        ASSERT_EQ(kStatusOk, SymbolTableImplOf(apps)->GetRecordId(kProgramAppIdName, &app, 0, 0));
        ASSERT_EQ(kStatusOk, ObjectClose(apps));
        ApiObject* record = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&record, app, kOpenForWrite, 0));
        ASSERT_EQ(kStatusOk, DbObjectErase(record, 1));
        ASSERT_EQ(kStatusOk, ObjectClose(record));
    }
    EXPECT_EQ(kImportStatusRecordMissing, DatabaseCheckImportedTables(noApp));

    DatabaseImpl* prepared = NewDatabase(0);
    ASSERT_EQ(kStatusOk, DatabasePrepareLoad(prepared));
    EXPECT_NE(kNullObjectId, prepared->TableId(kRecordKindFourth));
    EXPECT_NE(kNullObjectId, prepared->TableId(kRecordKindViewportNumber));
    EXPECT_EQ(kImportStatusTableMissing, DatabaseCheckImportedTables(prepared));
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, output.find("missing"));
}

}  // namespace drawing_load_test
}  // namespace drafter

namespace drafter {
namespace drawing_load_test {

// ---- Erased entities beside the rest
// ------------------------------------------------------------------------

// A drawing whose block records hold erased entities: the save leaves the erased ones out, and every
// record must still name only what it wrote, so that the open finds each list whole.
class ErasedEntityWorld : public DrawingLoadWorld {
protected:
    // Where the entities go.
    enum Space { kModel, kPaper, kBlock };

    ObjectId SpaceId(DatabaseImpl* db, Space space) const {
        if (space == kModel) return db->SpaceBlockRecordId(kSpaceBlockRecordFirst);
        if (space == kPaper) return db->SpaceBlockRecordId(kSpaceBlockRecordSecond);
        return block_;
    }
    static ObjectId AppendTo(ObjectId owner, ApiEntity* entity) {
        ApiObject* record = nullptr;
        EXPECT_EQ(kStatusOk, ObjectOpen(&record, owner, kOpenForWrite, 0));
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, ApiBlockRecordAppendEntity(static_cast<ApiBlockRecord*>(record), &id, entity));
        EXPECT_EQ(kStatusOk, ObjectClose(entity));
        EXPECT_EQ(kStatusOk, ObjectClose(record));
        return id;
    }
    // A new drawing with the block "PART" of two lines (a third, erased, when asked) and, in the space
    // given, the four kinds of record a list holds: a circle, a 2-D polyline of three vertices, a
    // reference to PART with two attributes, and a line → the four ids in list order.
    std::vector<ObjectId> BuildSpace(DatabaseImpl* db, Space space) {
        ApiSymbolTable* table = nullptr;
        EXPECT_EQ(kStatusOk, DatabaseOpenTable(db, kTableKindBlock, &table, kOpenForWrite, 0));
        auto* record = new ApiBlockRecord();
        EXPECT_EQ(kStatusOk, ApiTableRecordSetName(record, "PART"));
        EXPECT_EQ(kStatusOk, ApiSymbolTableAddWithId(table, &part_, record));
        EXPECT_EQ(kStatusOk, ObjectClose(record));
        EXPECT_EQ(kStatusOk, ObjectClose(table));
        for (int i = 0; i < 2; ++i) {
            auto* line = new ApiLine();
            ApiLineSetEnd(line, Point3(i, 1, 0));
            AppendTo(part_, line);
        }
        // A block of its own for the block cases: PART stays whole, as the reference needs it.
        if (space == kBlock) {
            EXPECT_EQ(kStatusOk, DatabaseOpenTable(db, kTableKindBlock, &table, kOpenForWrite, 0));
            auto* holder = new ApiBlockRecord();
            EXPECT_EQ(kStatusOk, ApiTableRecordSetName(holder, "HOLDER"));
            EXPECT_EQ(kStatusOk, ApiSymbolTableAddWithId(table, &block_, holder));
            EXPECT_EQ(kStatusOk, ObjectClose(holder));
            EXPECT_EQ(kStatusOk, ObjectClose(table));
        }
        const ObjectId owner = SpaceId(db, space);
        std::vector<ObjectId> ids;
        auto* circle = new ApiCircle();
        ApiCircleSetRadius(circle, 2.0);
        ids.push_back(AppendTo(owner, circle));
        ids.push_back(AppendTo(owner, new ApiPolyline2d()));
        ApiObject* polyline = nullptr;
        EXPECT_EQ(kStatusOk, ObjectOpen(&polyline, ids.back(), kOpenForWrite, 0));
        for (int i = 0; i < 3; ++i) {
            auto* vertex = new ApiVertex2d();
            EntityVertexOf(ObjectImpl(vertex))->VertexSetPosition(Point3(i, i * i, 0));
            EXPECT_EQ(kStatusOk, EntityPolyline2dOf(ObjectImpl(polyline))->PolylineAppendVertex(vertex));
            EXPECT_EQ(kStatusOk, ObjectClose(vertex));
        }
        EXPECT_EQ(kStatusOk, ObjectClose(polyline));
        auto* reference = new ApiBlockReference();
        EXPECT_EQ(kStatusOk,
                  static_cast<EntityBlockRefImpl*>(ObjectImpl(reference))->BlockRefSetBlockRecordId(part_));
        ids.push_back(AppendTo(owner, reference));
        ApiObject* opened = nullptr;
        EXPECT_EQ(kStatusOk, ObjectOpen(&opened, ids.back(), kOpenForWrite, 0));
        for (int i = 0; i < 2; ++i) {
            auto* attribute = new ApiAttribute();
            EXPECT_EQ(
                kStatusOk,
                static_cast<EntityBlockRefImpl*>(ObjectImpl(opened))->BlockRefAppendAttribute(attribute));
            EXPECT_EQ(kStatusOk, ObjectClose(attribute));
        }
        EXPECT_EQ(kStatusOk, ObjectClose(opened));
        auto* line = new ApiLine();
        ApiLineSetEnd(line, Point3(9, 9, 0));
        ids.push_back(AppendTo(owner, line));
        return ids;
    }
    static void Erase(ObjectId id) {
        ApiObject* object = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForWrite, 0));
        EXPECT_EQ(kStatusOk, DbObjectErase(object, 1));
        EXPECT_EQ(kStatusOk, ObjectClose(object));
    }
    // The live entities of a block record in list order, walked forwards and backwards (reversed back):
    // the two walks must agree, each ending without a failure.
    static std::vector<ObjectId> Walk(ObjectId recordId) {
        std::vector<ObjectId> both[2];
        for (int forward : {1, 0}) {
            ApiObject* record = nullptr;
            EXPECT_EQ(kStatusOk, ObjectOpen(&record, recordId, kOpenForRead, 0));
            if (!record) return {};
            ApiBlockRecordIterator* iterator = nullptr;
            EXPECT_EQ(kStatusOk,
                      ApiBlockRecordNewIterator(static_cast<ApiBlockRecord*>(record), &iterator, forward, 1));
            EXPECT_EQ(kStatusOk, ObjectClose(record));
            if (!iterator) return {};
            int step = kStatusOk;
            for (; step == kStatusOk && !ApiBlockRecordIteratorDone(iterator);
                 step = ApiBlockRecordIteratorStep(iterator, forward, 1)) {
                ObjectId id = kNullObjectId;
                EXPECT_EQ(kStatusOk, ApiBlockRecordIteratorEntityId(iterator, &id));
                both[forward].push_back(id);
            }
            EXPECT_EQ(kStatusOk, step);
            delete iterator;
        }
        std::reverse(both[0].begin(), both[0].end());
        EXPECT_EQ(both[1], both[0]) << "the walk forwards and the walk backwards";
        return both[1];
    }
    // The reference's block record and the count of its attributes, and the polyline's vertex count.
    static ObjectId ReferencedBlock(ObjectId id) {
        ApiObject* object = nullptr;
        EXPECT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForRead, 0));
        if (!object) return kNullObjectId;
        const ObjectId block =
            static_cast<EntityBlockRefImpl*>(ObjectImpl(object))->BlockRefGetBlockRecordId();
        EXPECT_EQ(kStatusOk, ObjectClose(object));
        return block;
    }
    static int SubEntityCount(ObjectId id) {
        ApiObject* object = nullptr;
        EXPECT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForRead, 0));
        if (!object) return -1;
        int count = 0;
        SubEntityIterator it(object);
        for (ObjectId id = kNullObjectId; !it.Done(); it.NextId(&id, 0, 0)) ++count;
        EXPECT_EQ(kStatusOk, ObjectClose(object));
        return count;
    }

    ObjectId part_ = kNullObjectId;
    ObjectId block_ = kNullObjectId;
};

struct ErasedCase {
    const char* what;
    int space;                // ErasedEntityWorld::Space
    std::vector<int> erased;  // positions in the list (circle, polyline, reference, line)
    bool erasedInPart;        // a line of the referenced block erased as well
};

TEST_F(ErasedEntityWorld, ErasedEntitiesAnywhereInAListLeaveTheRestWholeAfterTheOpenAndTheRecovery) {
    const ErasedCase cases[] = {
        {"model space, the first", kModel, {0}, false},
        {"model space, the last", kModel, {3}, false},
        {"model space, one in the middle", kModel, {1}, false},
        {"model space, both ends", kModel, {0, 3}, false},
        {"model space, all but the reference", kModel, {0, 1, 3}, false},
        {"model space, every entity", kModel, {0, 1, 2, 3}, false},
        {"model space, the first, and a line of the referenced block", kModel, {0}, true},
        {"paper space, the first", kPaper, {0}, false},
        {"paper space, the last two", kPaper, {2, 3}, false},
        {"a block, the first", kBlock, {0}, false},
        {"a block, the first two and the last", kBlock, {0, 1, 3}, false},
        {"nothing erased", kModel, {}, false},
    };
    for (const ErasedCase& c : cases) {
        SCOPED_TRACE(c.what);
        DatabaseImpl* db = NewDatabase(1);
        block_ = kNullObjectId;
        const std::vector<ObjectId> ids = BuildSpace(db, static_cast<Space>(c.space));
        std::vector<ObjectId> partLines = Walk(part_);
        const int vertices = SubEntityCount(ids[1]);
        const int attributes = SubEntityCount(ids[2]);
        ASSERT_GE(vertices, 3);
        ASSERT_GE(attributes, 2);
        ASSERT_EQ(2u, partLines.size());
        for (int at : c.erased) ASSERT_NO_FATAL_FAILURE(Erase(ids[static_cast<std::size_t>(at)]));
        if (c.erasedInPart) {
            ASSERT_NO_FATAL_FAILURE(Erase(partLines[0]));
            partLines.erase(partLines.begin());
        }
        std::vector<ObjectId> live;
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (std::find(c.erased.begin(), c.erased.end(), static_cast<int>(i)) == c.erased.end())
                live.push_back(ids[i]);
        ASSERT_EQ(live, Walk(SpaceId(db, static_cast<Space>(c.space))));
        const Bytes bytes = Save(db);

        // The normal open and the recovering open find the same lists, and nothing that did not read.
        DatabaseImpl* opened = NewDatabase(0);
        ASSERT_EQ(kStatusOk, opened->EnsureHandleTable());
        DrawingFileFiler* input = NewFiler(bytes);
        ASSERT_EQ(kStatusOk, DatabaseReadFromFiler(opened, input));
        HandOver(input);
        DatabaseImpl* recovered = nullptr;
        std::string output;
        ASSERT_EQ(kStatusOk, Recover(bytes, &recovered, &output));
        EXPECT_EQ(std::string::npos, output.find("could not be read")) << output;
        for (DatabaseImpl* back : {opened, recovered}) {
            SCOPED_TRACE(back == opened ? "normal open" : "recovering open");
            EXPECT_EQ(std::vector<std::string>{}, ObjectsThatDoNotOpen(back));
            std::vector<ObjectId> expected;
            for (ObjectId id : live) expected.push_back(Same(back, id));
            EXPECT_EQ(expected, Walk(c.space == kBlock ? Same(back, block_)
                                                       : SpaceId(back, static_cast<Space>(c.space))));
            std::vector<ObjectId> expectedPart;
            for (ObjectId id : partLines) expectedPart.push_back(Same(back, id));
            EXPECT_EQ(expectedPart, Walk(Same(back, part_)));
            for (ObjectId id : live) {
                if (id == ids[1]) {
                    EXPECT_EQ(vertices, SubEntityCount(Same(back, id)));
                }
                if (id == ids[2]) {
                    EXPECT_EQ(Same(back, part_), ReferencedBlock(Same(back, id)));
                    EXPECT_EQ(attributes, SubEntityCount(Same(back, id)));
                }
            }
            // The erased entities were left out of the file.
            for (int at : c.erased) EXPECT_EQ(kNullObjectId, Same(back, ids[static_cast<std::size_t>(at)]));
        }
        // A second save of the open drawing keeps the lists as they are.
        opened->HeaderVariables()->handleSeed = db->HandleSeed();
        const Bytes again = Save(opened);
        DatabaseImpl* twice = nullptr;
        ASSERT_EQ(kStatusOk, Recover(again, &twice, &output));
        EXPECT_EQ(std::string::npos, output.find("could not be read")) << output;
        std::vector<ObjectId> expected;
        for (ObjectId id : live) expected.push_back(Same(twice, id));
        const ObjectId owner =
            c.space == kBlock ? Same(twice, block_) : SpaceId(twice, static_cast<Space>(c.space));
        EXPECT_EQ(expected, Walk(owner));
    }
}

}  // namespace drawing_load_test
}  // namespace drafter

namespace drafter {
namespace drawing_load_test {

// An erased record of a table (a block given up half made, a layer) beside the live ones: the open finds
// the table and its live records whole, and the reference still finds its block.
TEST_F(ErasedEntityWorld, AnErasedTableRecordBesideTheLiveOnesLeavesTheTableWhole) {
    for (const int kind : {kTableKindBlock, kTableKindLayer}) {
        SCOPED_TRACE(kind);
        DatabaseImpl* db = NewDatabase(1);
        const std::vector<ObjectId> ids = BuildSpace(db, kModel);
        ApiSymbolTable* table = nullptr;
        ASSERT_EQ(kStatusOk, DatabaseOpenTable(db, kind, &table, kOpenForWrite, 0));
        ApiTableRecord* record = kind == kTableKindBlock ? static_cast<ApiTableRecord*>(new ApiBlockRecord())
                                                         : static_cast<ApiTableRecord*>(new ApiLayerRecord());
        ASSERT_EQ(kStatusOk, ApiTableRecordSetName(record, "SPARE"));
        ObjectId spare = kNullObjectId;
        ASSERT_EQ(kStatusOk, ApiSymbolTableAddWithId(table, &spare, record));
        ASSERT_EQ(kStatusOk, ObjectClose(record));
        ASSERT_EQ(kStatusOk, ObjectClose(table));
        ASSERT_NO_FATAL_FAILURE(Erase(spare));
        const Bytes bytes = Save(db);
        DatabaseImpl* opened = NewDatabase(0);
        ASSERT_EQ(kStatusOk, opened->EnsureHandleTable());
        DrawingFileFiler* input = NewFiler(bytes);
        ASSERT_EQ(kStatusOk, DatabaseReadFromFiler(opened, input));
        HandOver(input);
        DatabaseImpl* recovered = nullptr;
        std::string output;
        ASSERT_EQ(kStatusOk, Recover(bytes, &recovered, &output));
        EXPECT_EQ(std::string::npos, output.find("could not be read")) << output;
        for (DatabaseImpl* back : {opened, recovered}) {
            SCOPED_TRACE(back == opened ? "normal open" : "recovering open");
            EXPECT_EQ(std::vector<std::string>{}, ObjectsThatDoNotOpen(back));
            std::vector<ObjectId> expected;
            for (ObjectId id : ids) expected.push_back(Same(back, id));
            EXPECT_EQ(expected, Walk(back->SpaceBlockRecordId(kSpaceBlockRecordFirst)));
            EXPECT_EQ(Same(back, part_), ReferencedBlock(Same(back, ids[2])));
            EXPECT_EQ(2u, Walk(Same(back, part_)).size());
        }
    }
}

}  // namespace drawing_load_test
}  // namespace drafter

namespace drafter {
namespace drawing_load_test {

// A file whose model space names a first or last entity the file does not hold as a readable record (files
// saved while an end of the list was erased, or a damaged end): the recovering open takes the ends back
// from the entities that name model space as their owner, and the rest of the list reads whole.
TEST_F(ErasedEntityWorld, TheRecoveringOpenFindsTheEndsOfAListWhoseEndIsNotInTheFile) {
    DatabaseImpl* db = BuildDrawing();
    const ObjectId model = db->SpaceBlockRecordId(kSpaceBlockRecordFirst);
    const std::vector<ObjectId> all = Walk(model);
    ASSERT_EQ(static_cast<std::size_t>(kLineCount + 5), all.size());
    const Bytes sound = Save(db);
    struct Case {
        const char* what;
        std::vector<std::size_t> lost;  // positions in the list whose records are damaged
    };
    for (const Case& c :
         {Case{"the first", {0}}, Case{"the last", {all.size() - 1}}, Case{"both ends", {0, all.size() - 1}},
          Case{"the first two", {0, 1}},
          Case{"the last two", {all.size() - 2, all.size() - 1}}}) {
        SCOPED_TRACE(c.what);
        Bytes bytes = sound;
        for (std::size_t at : c.lost) bytes[static_cast<std::size_t>(OffsetOf(sound, all[at])) + 6] ^= 0x5A;
        DatabaseImpl* back = nullptr;
        std::string output;
        ASSERT_EQ(kStatusOk, Recover(bytes, &back, &output));
        EXPECT_NE(std::string::npos,
                  output.find(std::to_string(c.lost.size()) + " objects could not be read and were left out"))
            << output;
        std::vector<ObjectId> expected;
        for (std::size_t i = 0; i < all.size(); ++i)
            if (std::find(c.lost.begin(), c.lost.end(), i) == c.lost.end())
                expected.push_back(Same(back, all[i]));
        EXPECT_EQ(expected, Walk(back->SpaceBlockRecordId(kSpaceBlockRecordFirst)));
        // Saved and opened again, the list stays whole.
        const Bytes again = Save(back);
        DatabaseImpl* twice = nullptr;
        ASSERT_EQ(kStatusOk, Recover(again, &twice, &output));
        EXPECT_EQ(std::string::npos, output.find("could not be read")) << output;
        EXPECT_EQ(expected.size(), Walk(twice->SpaceBlockRecordId(kSpaceBlockRecordFirst)).size());
    }
}

}  // namespace drawing_load_test
}  // namespace drafter
