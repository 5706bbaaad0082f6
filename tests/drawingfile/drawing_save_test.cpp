// Tests of the header-variable section's writer and of saving a whole drawing: the section read back
// field by field, the save's walk (each object once, erased ones left out, flag 0x20 cleared), flag mode,
// the progress text and step, and a drawing saved, read back by the normal open and saved again to the
// same bytes.
#include "drawingfile/drawing_save.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "database/api/api_curve.h"
#include "database/api/api_entity_classes.h"
#include "database/core/api_id_mapping.h"
#include "database/core/database_impl.h"
#include "database/entity/entity_impl.h"
#include "database/core/fixed_names.h"
#include "database/core/handle_node.h"
#include "database/core/handle_table.h"
#include "database/tables/header_vars.h"
#include "database/core/object_factory.h"
#include "database/filing/object_map.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/filing/ref_list.h"
#include "database/tables/symbol_table.h"
#include "drawingfile/file_layout.h"
#include "drawingfile/header_vars_write.h"
#include "drawingfile/object_map_write.h"
#include "entities/geometry_helpers.h"
#include "entities/line.h"
#include "entities/polyline.h"
#include "foundation/class_families.h"
#include "foundation/console.h"
#include "foundation/pool.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "foundation/stream.h"
#include "tests/database/bytes_filer.h"
#include "tests/drawingfile/drawing_world_fixture.h"
#include "tests/entities/undo_capture.h"

namespace drafter {
namespace drawing_save_test {

using Bytes = std::vector<std::uint8_t>;

// Test world shared by the suites below. SetUp leaves an empty database in database_ and db_;
// BuildDrawing then fills one with objects that can all be reached from its header. A test that
// needs a second drawing makes it with NewDatabase and passes it to Keep.
class SaveWorld : public drawing_world_fixture::DrawingWorld {
protected:
    // The drawing world's start without the new-drawing hooks.
    void SetUp() override {
        // The start order matters: registry, services, object model, then the file hooks and
        // entity makers, and only then a database that uses them. TearDown shuts the first three
        // down in reverse.
        ASSERT_EQ(0, RegistryInit());
        ServicesRegister();
        ObjectModelStartup();
        FileLayoutHooksInstall();
        EntityMakersInstall();
        database_ = NewDatabase();
        db_ = DatabaseImplOf(database_);
    }
    void TearDown() override {
        // Hooks and the current database are reset first and unconditionally. A failed ASSERT
        // leaves a test body early, and the hooks may still hold the address of a local of that
        // test.
        HeaderLegacyHooksSet(HeaderLegacyHooks{});
        CurrentDatabaseWrapperSet(nullptr);
        // The drawings and the database go while the object model and the services are still up.
        // The two pools are destroyed last, after everything that could hold memory from them.
        DropDrawings();
        delete database_;
        // A null maker takes the class out of the factory again, so entity makers installed for
        // one test do not carry over into the next one in the same process.
        ObjectFactoryMakerInstall(ApiClass::kLine, nullptr);
        ObjectFactoryMakerInstall(ApiClass::kCircle, nullptr);
        ObjectFactoryMakerInstall(ApiClass::kArc, nullptr);
        ObjectModelShutdown();
        ServicesShutdown();
        RegistryShutdown();
        ObjectPoolDestroy();
        ItemPoolDestroy();
    }

public:
    // Checks with EXPECT because an ASSERT may only stand in a function that returns void. The
    // handle table is made at once, since objects can only be added, and handles looked up, when
    // it exists.
    ApiDatabase* NewDatabase() {
        auto* database = new ApiDatabase(0);
        EXPECT_NE(nullptr, DatabaseImplOf(database));
        EXPECT_EQ(kStatusOk, DatabaseImplOf(database)->EnsureHandleTable());
        return database;
    }
    // Adds the object to db, which gives it its id. With close false the object stays open and the
    // caller has to close it.
    ObjectId Add(DatabaseImpl* db, ApiObject* object, bool close = true) {
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, db->AddObject(&id, object));
        if (close) {
            EXPECT_EQ(kStatusOk, ObjectClose(object));
        }
        return id;
    }
    // A record named name added to a table of the database (closed).
    template <typename Record>
    ObjectId AddRecord(ObjectId tableId, const char* name) {
        // The table stays open for writing while the record is named, added and closed, and is
        // closed last. The name is stored before the record joins the table.
        ApiObject* table = nullptr;
        EXPECT_EQ(kStatusOk, ObjectOpen(&table, tableId, kOpenForWrite, 0));
        auto* record = new Record();
        EXPECT_EQ(kStatusOk, TableRecordImplOf(record)->StoreName(name));
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, SymbolTableImplOf(table)->TableAddRecord(&id, record, 1, 0));
        EXPECT_EQ(kStatusOk, ObjectClose(record));
        EXPECT_EQ(kStatusOk, ObjectClose(table));
        return id;
    }
    // Every filed table with one record, and the root dictionary, in the database's header; three lines in
    // model space.
    void BuildDrawing(DatabaseImpl* db) {
        // Objects are made in a fixed order and their ids are put into the header, because a
        // normal save finds objects by walking references from there. An object no header
        // reference leads to would be left out.
        HeaderVars* h = db->HeaderVariables();
        const ObjectId blocks = Add(db, new ApiBlockTable());
        const ObjectId layers = Add(db, new ApiLayerTable());
        const ObjectId styles = Add(db, new ApiTextStyleTable());
        const ObjectId linetypes = Add(db, new ApiLinetypeTable());
        const ObjectId views = Add(db, new ApiViewTable());
        const ObjectId ucss = Add(db, new ApiUcsTable());
        const ObjectId viewports = Add(db, new ApiViewportTable());
        const ObjectId apps = Add(db, new ApiAppIdTable());
        const ObjectId dims = Add(db, new ApiDimStyleTable());
        const ObjectId numbers = Add(db, new ApiViewportNumberTable());
        // The index in this array is the offset from kHeaderPosTables, so the order must match the
        // header's: layers sits at index 1, and a later test sets the layer table alone at
        // kHeaderPosTables + 1.
        const ObjectId tables[10] = {blocks, layers,    styles, linetypes, views,
                                     ucss,   viewports, apps,   dims,      numbers};
        for (int i = 0; i < 10; ++i)
            ASSERT_EQ(kStatusOk, HeaderVarsSetId(h, kHeaderPosTables + i, tables[i]));
        // The tests read this id back as dictionaryIds[2], the last of the three dictionary
        // positions 115 to 117.
        ASSERT_EQ(kStatusOk, HeaderVarsSetId(h, kHeaderPosRootDictionary, Add(db, new ApiDictionary())));
        // PART is left without entities. Tests that need a block with known contents open part_
        // and append to it.
        part_ = AddRecord<ApiBlockRecord>(blocks, "PART");
        model_ = AddRecord<ApiBlockRecord>(blocks, kBlockModelSpaceName);
        layer_ = AddRecord<ApiLayerRecord>(layers, "WALLS");
        AddRecord<ApiTextStyleRecord>(styles, "NOTES");
        AddRecord<ApiLinetypeRecord>(linetypes, "DASHED");
        AddRecord<ApiViewRecord>(views, "TOP");
        AddRecord<ApiUcsRecord>(ucss, "TILTED");
        AddRecord<ApiViewportRecord>(viewports, "ACTIVE");
        AddRecord<ApiAppIdRecord>(apps, "DRAFTER");
        AddRecord<ApiDimStyleRecord>(dims, "PLAIN");
        AddRecord<ApiViewportNumberRecord>(numbers, "VP1");
        // WALLS becomes the first of the current ids, currentIds[0], which gives the header
        // section a non-null pointer to a record as well as its owned tables.
        ASSERT_EQ(kStatusOk, HeaderVarsSetId(h, kHeaderPosCurrentIds, layer_));
        // A few lines in model space.
        ApiObject* model = nullptr;
        // Model space stays open for writing while the lines are appended, and each line is closed
        // before the block is.
        ASSERT_EQ(kStatusOk, ObjectOpen(&model, model_, kOpenForWrite, 0));
        for (int i = 0; i < 3; ++i) {
            auto* line = new ApiLine();
            // Line i runs from (i, 0, 0) to (i, 5, 1), so no two lines are alike. Three lines give
            // the block a first, a middle and a last entity.
            ApiLineSetStart(line, Point3(i, 0, 0));
            ApiLineSetEnd(line, Point3(i, 5, 1));
            // The layer field is set on the implementation object before the line is appended, so
            // each line points at a layer that is in the drawing.
            static_cast<EntityImpl*>(ObjectImpl(line))->SetLayerField(layer_);
            ObjectId lineId = kNullObjectId;
            ASSERT_EQ(kStatusOk,
                      ApiBlockRecordAppendEntity(static_cast<ApiBlockRecord*>(model), &lineId, line));
            ASSERT_EQ(kStatusOk, ObjectClose(line));
        }
        ASSERT_EQ(kStatusOk, ObjectClose(model));
    }
    // The nodes of the database that carry flag 0x20.
    static int QueuedNodes(DatabaseImpl* db) {
        // Walks every node of the handle table. The save marks nodes with this flag while it
        // works, so the tests expect 0 afterwards, also after a save that failed.
        IdSetIterator* it = nullptr;
        EXPECT_EQ(kStatusOk, IdSetIterCreate(db->Handles(), &it));
        int n = 0;
        for (; it && !IdSetIterDone(it); IdSetIterNext(it))
            if (IdSetIterCurrent(it)->flags & kObjectMapNodeQueued) ++n;
        IdSetIterDestroy(it);
        return n;
    }

    // database_ is owned by the fixture and deleted in TearDown; db_ is the implementation inside
    // it, not a second database.
    ApiDatabase* database_ = nullptr;
    DatabaseImpl* db_ = nullptr;
    // These ids belong to the database BuildDrawing last filled. In another database the same
    // object has to be found by its handle.
    ObjectId layer_ = kNullObjectId;
    ObjectId model_ = kNullObjectId;
    ObjectId part_ = kNullObjectId;
};

// ---- The header-variable section
// ---------------------------------------------------------------------------

using SaveHeaderSection = SaveWorld;

// Writes the section to memory through the collecting wrapper, reads it into a second header and
// compares the two. The ids the wrapper gathered are checked last.
TEST_F(SaveHeaderSection, EveryPositionReadsBackAndItsIdsGoToTheWrapper) {
    HeaderVars* h = db_->HeaderVariables();
    // Distinct values at every kind of position.
    for (int i = 0; i < 4; ++i) h->unitReals[i] = 1.5 + i;
    ASSERT_EQ(kStatusOk, HeaderVarsSetText(h, 7, "seventh"));
    ASSERT_EQ(kStatusOk, HeaderVarsSetText(h, kHeaderPosText, "ninetieth"));
    h->date.SetBoth(2451604, 4321);
    h->color.Set(5);
    // 7i and i leave the same remainder by 3, so the flags run 1, 0, 0, 1, 0, 0. A shift by one or
    // two places would therefore show up in the comparison.
    for (int i = 0; i < kHeaderFlagCount; ++i) h->flags[i] = (i * 7) % 3 == 0 ? 1 : 0;
    // Runs -100, -87, -74 and on, turning positive at i = 8 (value 4), so the sign has to survive
    // the round trip as well.
    for (int i = 0; i < kHeaderShortCount; ++i) h->shorts[i] = static_cast<std::int16_t>(-100 + 13 * i);
    // Multiples of a quarter are exact in binary, so the values can be compared with EXPECT_EQ and
    // need no tolerance.
    for (int i = 0; i < kHeaderRealCount; ++i) h->reals[i] = 0.25 * i - 2.0;
    for (int i = 0; i < 4; ++i) h->dates[i].SetBoth(100 + i, 1000 * i);
    h->secondColor.Set(200);
    // This seed does not fit in 32 bits: the high half is 0xABC and the low half 0xDEF12345. Both
    // halves are compared after the read, since a lost high half would not show in the low one.
    h->handleSeed = Handle64FromU64(0xABCDEF12345ull);
    // One element is set in each kind of view array, away from index 0, and the check looks at its
    // last coordinate. A read that stops early or goes to the wrong element then gives a different
    // number.
    h->views[1].points[2] = Point3{1, 2, 3};
    h->views[0].planePoints[1] = Point2{40, 30};
    h->views[1].real = 9.5;
    h->views[0].axes[1] = Vector3{0, 0, 1};
    BuildDrawing(db_);

    // The wrapper passes the data on to target and notes each id on the way. The bytes are checked
    // in target and the references in wrapper.
    CrcBytesFiler target;
    RefCollectingFiler wrapper(&target);
    ASSERT_EQ(kStatusOk, HeaderVarsWrite(h, &wrapper));
    EXPECT_EQ(0, std::memcmp(target.bytes.data(), kHeaderSectionSentinel, kSectionSentinelSize));

    // Read into a second database's header: every filed field equal.
    ApiDatabase* second = NewDatabase();
    Keep(second);
    HeaderVars* r = DatabaseImplOf(second)->HeaderVariables();
    // The second database knows the handles, as the object map makes them known before a header is read.
    IdSetIterator* it = nullptr;
    ASSERT_EQ(kStatusOk, IdSetIterCreate(db_->Handles(), &it));
    for (; !IdSetIterDone(it); IdSetIterNext(it)) {
        HandleNode* node = nullptr;
        // Argument 1 makes a node for a handle the second database does not have yet. The later
        // tests pass 0, which only looks a handle up and fails when it is missing.
        ASSERT_EQ(kStatusOk, DatabaseIdFromHandle(DatabaseImplOf(second), &node, 1,
                                                  HandleNodeHandle(IdSetIterCurrent(it))));
    }
    IdSetIterDestroy(it);
    // The bytes are copied into a filer of their own, so the read starts at the first byte and not
    // where the writing ended.
    CrcBytesFiler source;
    source.bytes = target.bytes;
    ASSERT_EQ(kStatusOk, HeaderVarsRead(r, &source));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(h->unitReals[i], r->unitReals[i]);
    // A text that was never set may be null on one side and empty on the other; both count as the
    // empty string here.
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(h->texts[i] ? h->texts[i] : "", r->texts[i] ? r->texts[i] : "");
    EXPECT_STREQ("ninetieth", r->text);
    EXPECT_EQ(4321, r->date.Milliseconds());
    EXPECT_EQ(5, r->color.Get());
    EXPECT_EQ(200, r->secondColor.Get());
    for (int i = 0; i < kHeaderFlagCount; ++i) EXPECT_EQ(h->flags[i], r->flags[i]) << i;
    for (int i = 0; i < kHeaderShortCount; ++i) EXPECT_EQ(h->shorts[i], r->shorts[i]) << i;
    for (int i = 0; i < kHeaderRealCount; ++i) EXPECT_EQ(h->reals[i], r->reals[i]) << i;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(100 + i, r->dates[i].DayNumber());
    EXPECT_EQ(h->handleSeed.low, r->handleSeed.low);
    EXPECT_EQ(h->handleSeed.high, r->handleSeed.high);
    EXPECT_EQ(3.0, r->views[1].points[2].z);
    EXPECT_EQ(30.0, r->views[0].planePoints[1].y);
    EXPECT_EQ(9.5, r->views[1].real);
    EXPECT_EQ(1.0, r->views[0].axes[1].z);
    EXPECT_EQ(h->dimVars.reals[0], r->dimVars.reals[0]);
    // Ids are read as handles of the second database: compare by handle.
    auto handleOf = [](ObjectId id) {
        // A null id gives 0, so a position that is null in both headers compares equal. Otherwise
        // the two halves are joined into one 64-bit number.
        const HandleNode* node = ObjectIdToNode(id);
        if (!node) return std::uint64_t{0};
        const Handle64 handle = HandleNodeHandle(node);
        return (std::uint64_t{handle.high} << 32) | handle.low;
    };
    for (int i = 0; i < kHeaderTableIdCount; ++i)
        if (i != kHeaderCurrentRecordSlot) {
            EXPECT_EQ(handleOf(h->tableIds[i]), handleOf(r->tableIds[i])) << i;
        }
    EXPECT_EQ(handleOf(h->dictionaryIds[2]), handleOf(r->dictionaryIds[2]));
    EXPECT_EQ(handleOf(h->currentIds[0]), handleOf(r->currentIds[0]));

    // The wrapper holds every id written, in order: 11, 97-101, the two space records' ids, the
    // dimension block's text style, the ten tables, 115-117 and 118-122.
    EXPECT_EQ(27u, RefListCount(wrapper.Collected()));
    ObjectId first = kNullObjectId;
    int kind = 0;
    // Takes the first reference off the list, the one from position 11, which is a pointer and not
    // an owner.
    ASSERT_EQ(kStatusOk, RefListTake(wrapper.Collected(), &first, &kind));
    EXPECT_EQ(kRefHardPointer, kind);
    // The pointers written before the tables have to be passed over here; only owning references
    // lead the save on to further objects.
    EXPECT_EQ(h->tableIds[0], RefCollectingNextOwned(&wrapper)) << "the block table is the first owned id";
}

// The target gives up early in the section and its error must come out of the writer unchanged. A
// null header is answered with a status.
TEST_F(SaveHeaderSection, AFailingTargetIsAnswered) {
    CrcBytesFiler target;
    target.failAfter = 10;
    EXPECT_EQ(kStatusIoError, HeaderVarsWrite(db_->HeaderVariables(), &target));
    EXPECT_EQ(kStatusNullArgument, HeaderVarsWrite(nullptr, &target));
}

// ---- Progress
// ----------------------------------------------------------------------------------------------

TEST(SaveProgressRules, StepTextAndShownPercentages) {
    // These values fit a sixteenth of the total held between 256 and 8192: 4112 / 16 is 257,
    // 131072 / 16 is just 8192, while 100 and 1000000 hit the two limits.
    const std::vector<std::pair<std::int32_t, std::int32_t>> steps = {
        {100, 256}, {4096, 256}, {4112, 257}, {131072, 8192}, {1000000, 8192}};
    for (const auto& [total, step] : steps) EXPECT_EQ(step, ProgressStepFor(total)) << total;

    char text[512];
    EXPECT_STREQ("Saving plan.dfd", SaveProgressText(text, sizeof text, "plan.dfd"));
    // 200 characters is the longest name still shown; one more, or a null name, gives the general
    // text. The buffer of 512 is large enough for both, so the name's length decides and not the
    // space.
    const std::string name200(200, 'n');
    EXPECT_EQ("Saving " + name200, std::string(SaveProgressText(text, sizeof text, name200.c_str())));
    const std::string name201(201, 'n');
    EXPECT_STREQ("Saving the drawing", SaveProgressText(text, sizeof text, name201.c_str()));
    EXPECT_STREQ("Saving the drawing", SaveProgressText(text, sizeof text, nullptr));

    // The lambda below captures nothing, so the vector has to be static for it to reach. It is
    // cleared because a static keeps its contents when the test is repeated in one process.
    static std::vector<int> shown;
    shown.clear();
    const ProgressShowHook old = ProgressShowHookSet([](int percent) { shown.push_back(percent); });
    SaveProgress progress;
    // A sixteenth of 600 is 37, below the lower limit, so the step becomes 256.
    progress.record.total = 600;
    // Beginning already shows 0 percent, the first entry expected below.
    ProgressBegin(&progress, "Saving x");
    // Percentages are cut, not rounded: 256 of 600 is 42.6 and shows as 42. The next display would
    // come with the 771st object, which 600 do not reach.
    for (int i = 0; i < 600; ++i) SaveProgressCount(&progress);
    ProgressShowHookSet(old);
    // Steps of 256: shown after the 257th and the 514th object; 512 of 600 is 85 percent.
    EXPECT_EQ((std::vector<int>{0, 42, 85}), shown);
}

// ---- The save --------------------------------------------------------------------------------------------

using SaveDrawing = SaveWorld;

// Saves, opens the saved bytes in a new database and saves that again. Equal bytes mean that
// whatever the file holds was both read and written back, in the same order.
TEST_F(SaveDrawing, SavedDrawingReadsBackAndSavesToTheSameBytes) {
    BuildDrawing(db_);
    DrawingFileFiler* first = NewFiler();
    EXPECT_EQ(kFilerFormatVersionCurrent, FilerFormatVersion(first)) << "a new filer is at the current version";
    // Sets a version that must not reach the file: the save has to put the current one back before
    // it writes.
    FilerSetFormatVersion(first, kFilerFormatVersionCurrent + 5);
    ASSERT_EQ(kStatusOk, DrawingFileWrite(db_, first, 0));
    EXPECT_EQ(kFilerFormatVersionCurrent, FilerFormatVersion(first)) << "only the current version is written";
    const Bytes saved = All(first);
    ASSERT_GT(saved.size(), kFileHeaderEmptySize);
    EXPECT_EQ(0, QueuedNodes(db_));
    // A save with flag 0 writes the callback part and records its offset; with flag 1 the offset
    // is 0, as a later test checks.
    EXPECT_NE(0u, FileHeaderCallbackOffset(db_->Sections()));

    // The normal open of those bytes, and a second save from it.
    ApiDatabase* reread = NewDatabase();
    Keep(reread);
    DrawingFileFiler* input = NewFiler();
    ASSERT_EQ(saved.size(), StreamWrite(saved.data(), 1, saved.size(), input->Stream()));
    // Writing has left the stream at its end, so it has to go back to the start before the open
    // reads the file header.
    ASSERT_EQ(kStatusOk, input->Seek(0, kSeekFromStart));
    // Clears the version the new filer starts with. Otherwise the check after the open would pass
    // even if the version in the file were never taken over.
    FilerSetFormatVersion(input, 0);
    ASSERT_EQ(kStatusOk, DatabaseReadFromFiler(DatabaseImplOf(reread), input));
    EXPECT_EQ(kFilerFormatVersionCurrent, FilerFormatVersion(input)) << "the open takes the file's version";
    HandOver(input);
    // Every object comes back with its class: the tables and records of every kind, and the lines.
    IdSetIterator* it = nullptr;
    ASSERT_EQ(kStatusOk, IdSetIterCreate(db_->Handles(), &it));
    int compared = 0;
    for (; !IdSetIterDone(it); IdSetIterNext(it)) {
        const Handle64 handle = HandleNodeHandle(IdSetIterCurrent(it));
        ApiObject* original = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&original, ObjectIdFromNode(IdSetIterCurrent(it)), kOpenForRead, 0));
        const ClassDescriptor* desc = original->ClassDesc();
        ASSERT_EQ(kStatusOk, ObjectClose(original));
        HandleNode* node = nullptr;
        // Ids belong to one database, so the handle is the link between the two drawings. With
        // argument 0 an object that was not saved fails here and is not quietly given an empty
        // node.
        ASSERT_EQ(kStatusOk, DatabaseIdFromHandle(DatabaseImplOf(reread), &node, 0, handle)) << handle.low;
        ApiObject* read = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&read, ObjectIdFromNode(node), kOpenForRead, 0)) << handle.low;
        EXPECT_EQ(desc, read->ClassDesc()) << handle.low;
        ASSERT_EQ(kStatusOk, ObjectClose(read));
        ++compared;
    }
    IdSetIterDestroy(it);
    // The lower bound adds up as 10 + 1 + 11 + 3 = 25, and it keeps the loop from passing on an
    // empty handle table.
    EXPECT_GE(compared, 25) << "10 tables and the dictionary, 11 records, 3 lines";
    // The open makes a fresh table of the fourth kind (never filed), which takes the next handle; with
    // the seed as it was read, the second save writes the same bytes.
    HeaderVars* readVars = DatabaseImplOf(reread)->HeaderVariables();
    EXPECT_EQ(db_->HandleSeed().low + 1, readVars->handleSeed.low);
    readVars->handleSeed = db_->HandleSeed();
    DrawingFileFiler* second = NewFiler();
    ASSERT_EQ(kStatusOk, DrawingFileWrite(DatabaseImplOf(reread), second, 0));
    const Bytes again = All(second);
    EXPECT_EQ(saved.size(), again.size());
    EXPECT_TRUE(saved == again) << "the second save writes the same bytes";
}

// Reads back only the object map of the saved file and compares it with the handle table, without
// opening any object.
TEST_F(SaveDrawing, EveryLiveObjectReachedFromTheHeaderIsInTheMap) {
    BuildDrawing(db_);
    DrawingFileFiler* filer = NewFiler();
    ASSERT_EQ(kStatusOk, DrawingFileWrite(db_, filer, 0));
    // The map read back into an empty handle table: one node per object written.
    ApiDatabase* mapped = NewDatabase();
    Keep(mapped);
    // The save leaves the place of each section in the database's Sections(), so the map can be
    // found without reading the file header.
    ASSERT_EQ(kStatusOk, filer->Seek(db_->Sections()->fixed[kFileSectionObjectMap].offset, kSeekFromStart));
    ASSERT_EQ(kStatusOk, ObjectMapRead(DatabaseImplOf(mapped)->Handles(), filer, 0));
    // Equal counts rule out extra entries, and the loop below rules out missing ones. This holds
    // because nothing here is erased and everything BuildDrawing adds can be reached.
    EXPECT_EQ(db_->Handles()->nodeCount, DatabaseImplOf(mapped)->Handles()->nodeCount);
    EXPECT_GE(db_->Handles()->nodeCount, 25u) << "10 tables and the dictionary, 11 records, 3 lines";
    // Every object, the entities between a block's first and last included.
    IdSetIterator* it = nullptr;
    ASSERT_EQ(kStatusOk, IdSetIterCreate(db_->Handles(), &it));
    for (; !IdSetIterDone(it); IdSetIterNext(it)) {
        HandleNode* node = nullptr;
        const Handle64 handle = HandleNodeHandle(IdSetIterCurrent(it));
        EXPECT_EQ(kStatusOk, DatabaseIdFromHandle(DatabaseImplOf(mapped), &node, 0, handle)) << handle.low;
    }
    IdSetIterDestroy(it);
}

TEST_F(SaveDrawing, AnObjectReachedTwiceIsWrittenOnceAndReported) {
    BuildDrawing(db_);
    // Two owning references to the root dictionary: the table slot of position 114 and position 117.
    HeaderVars* h = db_->HeaderVariables();
    // Written straight into the array. Slot 10 is filed as an owning reference like the dictionary
    // position, so the walk meets the same object under two owners.
    h->tableIds[10] = h->dictionaryIds[2];
    // The report goes to standard output, so that is captured around the save. The save itself
    // still succeeds.
    testing::internal::CaptureStdout();
    DrawingFileFiler* filer = NewFiler();
    ASSERT_EQ(kStatusOk, DrawingFileWrite(db_, filer, 0));
    const std::string out = testing::internal::GetCapturedStdout();
    char hex[kHandleHexSize];
    Handle64ToHex(HandleNodeHandle(ObjectIdToNode(h->dictionaryIds[2])), hex);
    const std::string expected = std::string("Object ") + hex + " is referenced twice";
    EXPECT_NE(std::string::npos, out.find(expected)) << out;
    // First and last occurrence are the same place, so the message is there exactly once.
    EXPECT_EQ(out.find(expected), out.rfind(expected)) << "printed once";
    EXPECT_EQ(0, QueuedNodes(db_));
}

// A block of one entity files that entity as both its first and its last: one owner, so no report, and the
// normal open brings the block back with its entity.
TEST_F(SaveDrawing, ABlockOfOneEntitySavesWithoutAReportAndReadsBackWithIt) {
    BuildDrawing(db_);
    ApiObject* part = nullptr;
    // PART is still empty here, so the line becomes both the first and the last entity of the
    // block.
    ASSERT_EQ(kStatusOk, ObjectOpen(&part, part_, kOpenForWrite, 0));
    auto* line = new ApiLine();
    // The six coordinates all differ, so a swapped axis or swapped end points would be noticed
    // after the read.
    ApiLineSetStart(line, Point3(7, 8, 9));
    ApiLineSetEnd(line, Point3(-1, -2, -3));
    static_cast<EntityImpl*>(ObjectImpl(line))->SetLayerField(layer_);
    ObjectId lineId = kNullObjectId;
    ASSERT_EQ(kStatusOk, ApiBlockRecordAppendEntity(static_cast<ApiBlockRecord*>(part), &lineId, line));
    ASSERT_EQ(kStatusOk, ObjectClose(line));
    ASSERT_EQ(kStatusOk, ObjectClose(part));

    testing::internal::CaptureStdout();
    DrawingFileFiler* filer = NewFiler();
    ASSERT_EQ(kStatusOk, DrawingFileWrite(db_, filer, 0));
    const std::string out = testing::internal::GetCapturedStdout();
    // Both references come from the same block, and the walk must not take the second for another
    // owner.
    EXPECT_EQ(std::string::npos, out.find("referenced twice")) << out;
    EXPECT_EQ(0, QueuedNodes(db_));

    const Bytes saved = All(filer);
    ApiDatabase* reread = NewDatabase();
    Keep(reread);
    DrawingFileFiler* input = NewFiler();
    ASSERT_EQ(saved.size(), StreamWrite(saved.data(), 1, saved.size(), input->Stream()));
    ASSERT_EQ(kStatusOk, input->Seek(0, kSeekFromStart));
    FilerSetFormatVersion(input, 0);
    ASSERT_EQ(kStatusOk, DatabaseReadFromFiler(DatabaseImplOf(reread), input));
    EXPECT_EQ(kFilerFormatVersionCurrent, FilerFormatVersion(input)) << "the open takes the file's version";
    HandOver(input);
    // The block's entities, by handle in the read database: the one line, with its points.
    HandleNode* node = nullptr;
    // part_ is an id of db_; its handle finds the same block in the reread database.
    ASSERT_EQ(kStatusOk, DatabaseIdFromHandle(DatabaseImplOf(reread), &node, 0,
                                              HandleNodeHandle(ObjectIdToNode(part_))));
    ApiObject* readPart = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&readPart, ObjectIdFromNode(node), kOpenForRead, 0));
    ApiBlockRecordIterator* it = nullptr;
    // The iterator belongs to the caller. It is deleted before the block it walks is closed.
    ASSERT_EQ(kStatusOk, ApiBlockRecordNewIterator(static_cast<ApiBlockRecord*>(readPart), &it, 1, 1));
    std::vector<ObjectId> found;
    for (; !ApiBlockRecordIteratorDone(it); ApiBlockRecordIteratorStep(it, 1, 1)) {
        ObjectId id = kNullObjectId;
        ASSERT_EQ(kStatusOk, ApiBlockRecordIteratorEntityId(it, &id));
        found.push_back(id);
    }
    delete it;
    ASSERT_EQ(kStatusOk, ObjectClose(readPart));
    // The block files its one line twice, as first and as last, but the walk through its entities
    // must give it once.
    ASSERT_EQ(1u, found.size());
    const Handle64 readHandle = HandleNodeHandle(ObjectIdToNode(found[0]));
    const Handle64 lineHandle = HandleNodeHandle(ObjectIdToNode(lineId));
    EXPECT_EQ(lineHandle.low, readHandle.low);
    EXPECT_EQ(lineHandle.high, readHandle.high);
    ApiObject* readLine = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&readLine, found[0], kOpenForRead, 0));
    Point3 start;
    Point3 end;
    // The points are copied out while the line is open, so the checks can follow after it is
    // closed.
    ApiLineGetStart(static_cast<ApiLine*>(readLine), &start);
    ApiLineGetEnd(static_cast<ApiLine*>(readLine), &end);
    ASSERT_EQ(kStatusOk, ObjectClose(readLine));
    EXPECT_EQ(7.0, start.x);
    EXPECT_EQ(9.0, start.z);
    EXPECT_EQ(-2.0, end.y);
}

// A polyline files the ends of its vertex list and then every vertex: one owner, no report, every vertex
// saved.
TEST_F(SaveDrawing, APolylineOwnsEachVertexOnce) {
    BuildDrawing(db_);
    ApiObject* part = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&part, part_, kOpenForWrite, 0));
    auto* polyline = new ApiPolyline2d();
    static_cast<EntityImpl*>(ObjectImpl(polyline))->SetLayerField(layer_);
    ObjectId polylineId = kNullObjectId;
    ASSERT_EQ(kStatusOk,
              ApiBlockRecordAppendEntity(static_cast<ApiBlockRecord*>(part), &polylineId, polyline));
    std::vector<ObjectId> vertices;
    // Three vertices cover each case: the first and the last are filed twice, as an end and in the
    // full list, and the middle one only once.
    for (int i = 0; i < 3; ++i) {
        auto* vertex = new ApiVertex2d();
        static_cast<EntityImpl*>(ObjectImpl(vertex))->SetLayerField(layer_);
        ObjectId vertexId = kNullObjectId;
        // The polyline stays open for writing until all its vertices are in, and each vertex is
        // closed as soon as it is added.
        ASSERT_EQ(kStatusOk,
                  EntityPolyline2dOf(ObjectImpl(polyline))->PolylineAppendVertex(&vertexId, vertex));
        ASSERT_EQ(kStatusOk, ObjectClose(vertex));
        vertices.push_back(vertexId);
    }
    ASSERT_EQ(kStatusOk, ObjectClose(polyline));
    ASSERT_EQ(kStatusOk, ObjectClose(part));

    testing::internal::CaptureStdout();
    DrawingFileFiler* filer = NewFiler();
    ASSERT_EQ(kStatusOk, DrawingFileWrite(db_, filer, 0));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string::npos, out.find("referenced twice")) << out;
    ApiDatabase* mapped = NewDatabase();
    Keep(mapped);
    ASSERT_EQ(kStatusOk, filer->Seek(db_->Sections()->fixed[kFileSectionObjectMap].offset, kSeekFromStart));
    ASSERT_EQ(kStatusOk, ObjectMapRead(DatabaseImplOf(mapped)->Handles(), filer, 0));
    // A vertex found by its handle in the map was written, because the mapped database gets its
    // nodes for them only from that map.
    for (ObjectId id : vertices) {
        HandleNode* node = nullptr;
        EXPECT_EQ(kStatusOk, DatabaseIdFromHandle(DatabaseImplOf(mapped), &node, 0,
                                                  HandleNodeHandle(ObjectIdToNode(id))));
    }
}

// A record that owns many objects, each named once: every one saved, no report.
TEST_F(SaveDrawing, ADictionaryOfManyEntriesSavesEachOnce) {
    // One hundred owned entries under one dictionary make the walk hold many pending references at
    // once, where the other drawings have only a few.
    BuildDrawing(db_);
    ApiObject* root = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&root, db_->HeaderVariables()->dictionaryIds[2], kOpenForWrite, 0));
    std::vector<ObjectId> entries;
    for (int i = 0; i < 100; ++i) {
        auto* entry = new ApiDictionary();
        ObjectId entryId = kNullObjectId;
        const std::string name = "ENTRY" + std::to_string(i);
        ASSERT_EQ(kStatusOk,
                  ApiDictionarySetAt(static_cast<ApiDictionary*>(root), name.c_str(), entry, &entryId));
        ASSERT_EQ(kStatusOk, ObjectClose(entry));
        entries.push_back(entryId);
    }
    // All entries and the dictionary are closed again before the save starts.
    ASSERT_EQ(kStatusOk, ObjectClose(root));
    testing::internal::CaptureStdout();
    DrawingFileFiler* filer = NewFiler();
    ASSERT_EQ(kStatusOk, DrawingFileWrite(db_, filer, 0));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string::npos, out.find("referenced twice")) << out;
    ApiDatabase* mapped = NewDatabase();
    Keep(mapped);
    ASSERT_EQ(kStatusOk, filer->Seek(db_->Sections()->fixed[kFileSectionObjectMap].offset, kSeekFromStart));
    ASSERT_EQ(kStatusOk, ObjectMapRead(DatabaseImplOf(mapped)->Handles(), filer, 0));
    // The same number of nodes on both sides shows that the hundred entries were added to the rest
    // of the drawing and displaced nothing.
    EXPECT_EQ(db_->Handles()->nodeCount, DatabaseImplOf(mapped)->Handles()->nodeCount);
    for (ObjectId id : entries) {
        HandleNode* node = nullptr;
        EXPECT_EQ(kStatusOk, DatabaseIdFromHandle(DatabaseImplOf(mapped), &node, 0,
                                                  HandleNodeHandle(ObjectIdToNode(id))));
    }
}

// An erased dictionary entry leaves its dictionary and is not saved; an erase undone before the save keeps
// the entry, which reads back with its object.
TEST_F(SaveDrawing, AnErasedDictionaryEntryIsGoneAfterSaveAndOpenAndAnUndoneEraseKeepsIt) {
    using namespace entity_test_undo;
    BuildDrawing(db_);
    // With a recorder set, changes are handed to the append hook, and CaptureSnapshot keeps them
    // in g_undoLog for UndoSince.
    ObjectBase recorder;
    db_->SetUndoRecorder(&recorder);
    const DbObjectAppendUndoHook oldAppend = DbObjectSetAppendUndoHook(&CaptureSnapshot);
    const ObjectId rootId = db_->HeaderVariables()->dictionaryIds[2];
    ApiObject* root = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&root, rootId, kOpenForWrite, 0));
    std::map<std::string, ObjectId> entries;
    for (const char* name : {"GONE", "UNDONE", "LIVE"}) {
        auto* entry = new ApiDictionary();
        ASSERT_EQ(kStatusOk,
                  ApiDictionarySetAt(static_cast<ApiDictionary*>(root), name, entry, &entries[name]));
        ASSERT_EQ(kStatusOk, ObjectClose(entry));
    }
    ASSERT_EQ(kStatusOk, ObjectClose(root));
    // Opens by id and erases with 1. The lambda returns nothing, as ASSERT needs.
    auto erase = [](ObjectId id) {
        ApiObject* object = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForWrite, 0));
        ASSERT_EQ(kStatusOk, DbObjectErase(object, 1));
        ASSERT_EQ(kStatusOk, ObjectClose(object));
    };
    erase(entries["GONE"]);
    // The mark is taken after GONE is erased, so undoing back to it restores UNDONE alone and
    // leaves the first erase standing.
    const std::size_t mark = g_undoLog.size();
    erase(entries["UNDONE"]);
    UndoSince(mark);
    // The old hook comes back and the recorder is detached before the save. The recorder is a
    // local, so the database must not keep pointing to it.
    DbObjectSetAppendUndoHook(oldAppend);
    db_->SetUndoRecorder(nullptr);

    DrawingFileFiler* filer = NewFiler();
    ASSERT_EQ(kStatusOk, DrawingFileWrite(db_, filer, 0));
    const Bytes saved = All(filer);
    ApiDatabase* reread = Keep(NewDatabase());
    // This filer is made with the saved bytes already in it, so there is no separate write and
    // seek as in the tests above.
    DrawingFileFiler* input = NewFiler(saved);
    FilerSetFormatVersion(input, 0);
    ASSERT_EQ(kStatusOk, DatabaseReadFromFiler(DatabaseImplOf(reread), input));
    HandOver(input);
    ApiObject* readRoot = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&readRoot, DatabaseImplOf(reread)->HeaderVariables()->dictionaryIds[2],
                                    kOpenForRead, 0));
    auto* dictionary = static_cast<ApiDictionary*>(readRoot);
    ObjectId id = kNullObjectId;
    // The name itself must be missing from the dictionary; an entry that leads to an erased object
    // would not be enough.
    EXPECT_EQ(kStatusNameNotFound, ApiDictionaryGetIdAt(dictionary, "GONE", &id));
    for (const char* name : {"UNDONE", "LIVE"}) {
        ASSERT_EQ(kStatusOk, ApiDictionaryGetIdAt(dictionary, name, &id)) << name;
        EXPECT_EQ(HandleNodeHandle(ObjectIdToNode(entries[name])).low,
                  HandleNodeHandle(ObjectIdToNode(id)).low);
        ApiObject* object = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForRead, 0)) << name << " is saved and live";
        EXPECT_EQ(kStatusOk, ObjectClose(object));
    }
    ASSERT_EQ(kStatusOk, ObjectClose(readRoot));
}

// Two saves of one database: first a normal one with nothing live to reach, then one in flag mode
// over a full drawing in which the erased table is still present as a node.
TEST_F(SaveDrawing, ErasedObjectsAreLeftOutAndFlagModeEndsWithTheMarker) {
    // A drawing of one erased table: the map holds only its closing chunk.
    const ObjectId layers = Add(db_, new ApiLayerTable());
    ASSERT_EQ(kStatusOk, HeaderVarsSetId(db_->HeaderVariables(), kHeaderPosTables + 1, layers));
    ApiObject* table = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&table, layers, kOpenForWrite, 0));
    ASSERT_EQ(kStatusOk, DbObjectErase(table, 1));
    ASSERT_EQ(kStatusOk, ObjectClose(table));
    DrawingFileFiler* filer = NewFiler();
    ASSERT_EQ(kStatusOk, DrawingFileWrite(db_, filer, 0));
    // Points at the database's own section table, which the second save fills anew. The offset
    // read through it further down is therefore that of the flagged file.
    const FileHeader* header = db_->Sections();
    EXPECT_EQ(4u, header->fixed[kFileSectionObjectMap].size) << "the closing chunk only";

    // Flag mode: every live object of the id set, also one no reference reaches; no callback part; the
    // file ends with the marker and its complement.
    BuildDrawing(db_);
    // Added to the database but to no table, so the walk from the header would not find it. Flag
    // mode goes through the id set and does.
    const ObjectId loose = Add(db_, new ApiLayerRecord());
    DrawingFileFiler* flagged = NewFiler();
    ASSERT_EQ(kStatusOk, DrawingFileWrite(db_, flagged, 1));
    ApiDatabase* mapped = NewDatabase();
    Keep(mapped);
    ASSERT_EQ(kStatusOk, flagged->Seek(header->fixed[kFileSectionObjectMap].offset, kSeekFromStart));
    ASSERT_EQ(kStatusOk, ObjectMapRead(DatabaseImplOf(mapped)->Handles(), flagged, 0));
    // BuildDrawing has put a new layer table in the header, but the erased one keeps its node in
    // the handle table. That node is the one missing from the map.
    EXPECT_EQ(db_->Handles()->nodeCount - 1, DatabaseImplOf(mapped)->Handles()->nodeCount)
        << "all but the erased";
    HandleNode* node = nullptr;
    EXPECT_EQ(kStatusOk, DatabaseIdFromHandle(DatabaseImplOf(mapped), &node, 0,
                                              HandleNodeHandle(ObjectIdToNode(loose))));
    EXPECT_EQ(0u, FileHeaderCallbackOffset(db_->Sections()));
    const Bytes bytes = All(flagged);
    ASSERT_GT(bytes.size(), 32u);
    // The last 32 bytes are 16 of marker followed by 16 of complement.
    const std::uint8_t* tail = bytes.data() + bytes.size() - 32;
    EXPECT_EQ(0, std::memcmp(tail, kFileEndMarker, 16));
    // The cast is needed because ~ works on int: ~0x0F is -16 there, and only as a byte does it
    // become 0xF0.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(static_cast<std::uint8_t>(~kFileEndMarker[i]), tail[16 + i]);
    EXPECT_EQ(0, QueuedNodes(db_));
}

TEST_F(SaveDrawing, AFailedSaveLeavesTheHeaderUnwrittenAndNoFlags) {
    BuildDrawing(db_);
    // A text too long for the stream filer's count fails the header section.
    const std::string huge(70000, 'x');
    ASSERT_EQ(kStatusOk, HeaderVarsSetText(db_->HeaderVariables(), kHeaderPosText, huge.c_str()));
    DrawingFileFiler* filer = NewFiler();
    // Any failing status will do; the test is about what the failed save leaves behind.
    EXPECT_NE(kStatusOk, DrawingFileWrite(db_, filer, 0));
    const Bytes bytes = All(filer);
    // The header's space at the front stays zero until the end of a successful save, so a broken
    // file cannot pass for a finished one. The size check allows for a file that ended before the
    // whole space was there.
    for (std::size_t i = 0; i < bytes.size() && i < kFileHeaderEmptySize; ++i) ASSERT_EQ(0, bytes[i]) << i;
    EXPECT_EQ(0, QueuedNodes(db_));
    EXPECT_EQ(0, RefListCacheCount()) << "the recycled chunks are given back";
}

// ---- Binding borrowed records ------------------------------------------------------------------------

struct BindLog {
    // What the replaced mapping service sees. It lives in a global because the service is a lambda
    // without captures. The flag starts at -1, which neither 0 nor 1 can be mistaken for.
    int applied = 0;
    int flag = -1;
    // Holds a pair of asked id and mapped id for each id the mapping knows; ids it does not know
    // leave no entry.
    std::vector<std::pair<ObjectId, ObjectId>> found;
    std::vector<ObjectId> asked;
};
BindLog g_bind;

TEST_F(SaveDrawing, BindingMapsOwnLinetypesToThemselvesAndAppliesTheMappingWithFlagOne) {
    BuildDrawing(db_);
    HeaderVars* h = db_->HeaderVariables();
    const ObjectId linetypes = h->tableIds[HeaderTableSlot(kRecordKindLinetype)];
    const ObjectId second = AddRecord<ApiLinetypeRecord>(linetypes, "CENTER");
    ApiObject* table = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&table, linetypes, kOpenForRead, 0));
    ObjectId first = kNullObjectId;
    // BuildDrawing keeps no id for its linetype, so one is taken from the table by position.
    ASSERT_EQ(kStatusOk, SymbolTableImplOf(table)->SymbolTableIdAtPosition(0, &first));
    ASSERT_EQ(kStatusOk, ObjectClose(table));

    // The global is reset, then told which ids to look up: two linetypes that must be in the
    // mapping and a layer that must not.
    g_bind = BindLog{};
    g_bind.asked = {first, second, layer_};
    SaveServices services;
    services.applyMapping = [](DatabaseImpl*, IdMappingImpl* mapping, int flag) -> int {
        ++g_bind.applied;
        g_bind.flag = flag;
        for (ObjectId id : g_bind.asked) {
            IdPair pair;
            pair.key = id;
            // Compute looks up pair.key and fills pair.value, and answers false when the key has
            // no entry.
            if (mapping->Compute(&pair)) g_bind.found.push_back({id, pair.value});
        }
        return kStatusOk;
    };
    // The previous services are kept and put back once the two saves are done, since they are
    // shared by every save in the process.
    const SaveServices old = SaveServicesSet(services);
    // Off: no binding.
    h->flags[kHeaderPosBindBeforeSave - kHeaderPosFlags] = 0;
    // The flags array starts at position kHeaderPosFlags, hence the subtraction for its index. The
    // off case runs first, so the count of 1 at the end can only come from the second save.
    ASSERT_EQ(kStatusOk, DrawingFileWrite(db_, NewFiler(), 0));
    EXPECT_EQ(0, g_bind.applied);
    // On: the own linetypes map to themselves, the layer is not in the mapping.
    h->flags[kHeaderPosBindBeforeSave - kHeaderPosFlags] = 1;
    ASSERT_EQ(kStatusOk, DrawingFileWrite(db_, NewFiler(), 0));
    SaveServicesSet(old);
    EXPECT_EQ(1, g_bind.applied);
    EXPECT_EQ(1, g_bind.flag);
    // The pairs follow the order of asked. Two entries for three questions means the layer was not
    // found.
    const std::vector<std::pair<ObjectId, ObjectId>> expected = {{first, first}, {second, second}};
    EXPECT_EQ(expected, g_bind.found);
}

// ---- The current drawing's legacy settings -------------------------------------------------------------

std::vector<std::string> g_steps;

// Three saves of the same database, the first while it is not the current one. The hooks log their
// names, so both whether they run and in which order can be checked.
TEST_F(SaveDrawing, TheCurrentDrawingSyncsItsViewportsAndLegacySettingsFirst) {
    BuildDrawing(db_);
    HeaderLegacyCopy legacy;
    HeaderLegacyHooks hooks;
    // The hooks keep the address of this local, so they have to be cleared before the test
    // returns; TearDown does it again in case an ASSERT ends the test early.
    hooks.copy = &legacy;
    hooks.saveViewports = [](int layoutMode) { g_steps.push_back(layoutMode ? "layout" : "viewports"); };
    hooks.syncFromLegacy = [](HeaderVars*) { g_steps.push_back("sync"); };
    HeaderLegacyHooksSet(hooks);
    g_steps.clear();
    // Not the current database: nothing.
    ASSERT_EQ(kStatusOk, DrawingFileWrite(db_, NewFiler(), 0));
    EXPECT_TRUE(g_steps.empty());
    // database_ is the wrapper around db_, so from here on the save is one of the current drawing.
    CurrentDatabaseWrapperSet(database_);
    ASSERT_EQ(kStatusOk, DrawingFileWrite(db_, NewFiler(), 0));
    // The layout mode comes from the legacy copy and is handed to saveViewports, which turns the
    // logged word from viewports to layout.
    legacy.values[kHeaderPosLayoutMode] = 1;
    ASSERT_EQ(kStatusOk, DrawingFileWrite(db_, NewFiler(), 0));
    CurrentDatabaseWrapperSet(nullptr);
    HeaderLegacyHooksSet(HeaderLegacyHooks{});
    // The first save logs nothing and the other two log a pair each, with the viewports saved
    // before the settings are synced.
    EXPECT_EQ((std::vector<std::string>{"viewports", "sync", "layout", "sync"}), g_steps);
}

}  // namespace drawing_save_test
}  // namespace drafter
