// Tests of the editing session's current database: making and releasing it, the handle seed, saving it to
// a stream with the published name, the legacy header record and the node flags.
#include "editing/database_session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/current_database.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/handle_node.h"
#include "database/core/handle_table.h"
#include "database/tables/header_vars.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/tables/symbol_table.h"
#include "drawingfile/drawing_save.h"
#include "editing/editing_hooks.h"
#include "editing/legacy_ids.h"
#include "editing/legacy_tables.h"
#include "editing/settings_copy.h"
#include "foundation/lists.h"
#include "foundation/service_hub.h"
#include "foundation/stream.h"
#include "tests/drawingfile/drawing_world_fixture.h"

namespace drafter {
namespace database_session_test {

using testing::ExitedWithCode;

// Exercises the life of the session's current database: made new, imported from a handle seed,
// released, destroyed and saved to a stream, with the results read back through
// CurrentDatabaseWrapper and the legacy tables. The fixture installs the current-database services
// and a hook record whose base name comes from g_baseName, and TearDown puts the previous record
// back. g_log holds the order of hub and destroy events. A test that takes a database out of the
// current place passes its public wrapper to Keep, because TearDown's destroy call works on the
// current one.
std::vector<std::string> g_log;

// Tells the event hub's database operation into the log.
class HubListener : public ServiceListener {
public:
    void ListenerG(void* database) override { g_log.push_back(database ? "hub with database" : "hub"); }
};

// Logs first and then runs the application's real destroy, so the log shows when the hook ran
// while the old drawing still goes.
void DestroySpy() {
    g_log.push_back("destroy");
    AppDrawingDatabaseDestroy();
}

// BaseName returns a pointer into this string, so it must not be assigned while a save may still
// be reading the name.
std::string g_baseName;
const char* BaseName() {
    return g_baseName.c_str();
}

class DatabaseSession : public drawing_world_fixture::DrawingWorld {
protected:
    void SetUp() override {
        // In this style the child process of a death test runs the test binary afresh instead of
        // going on from a bare fork of this process.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // A fatal failure inside a helper only returns from the helper; the wrapper makes SetUp
        // stop as well.
        ASSERT_NO_FATAL_FAILURE(StartDrawingWorld());
        CurrentDatabaseServicesInstall();
        g_log.clear();
        g_baseName.clear();
        EditingAppHooks app;
        app.drawingBaseName = &BaseName;
        previousApp_ = EditingAppHooksInstall(app);
    }
    void TearDown() override {
        EditingAppHooksInstall(previousApp_);
        // A test may have pointed the hooks at a HeaderLegacyCopy on its own stack, which is gone
        // by now. The hooks are emptied before the destroy below, so nothing can reach that copy.
        HeaderLegacyHooksSet(HeaderLegacyHooks{});
        AppDrawingDatabaseDestroy();
        DropDrawings();
        CurrentDatabaseServicesRemove();
        StopDrawingWorld();
    }
    static DatabaseImpl* Current() { return DatabaseImplOf(CurrentDatabaseWrapper()); }
    // The ids of every object of a database.
    static std::vector<Handle64> Handles(DatabaseImpl* db) {
        std::vector<Handle64> handles;
        IdSetIterator* it = nullptr;
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so works
        // only in void functions.
        EXPECT_EQ(kStatusOk, IdSetIterCreate(db->Handles(), &it));
        for (; !IdSetIterDone(it); IdSetIterNext(it))
            handles.push_back(HandleNodeHandle(IdSetIterCurrent(it)));
        IdSetIterDestroy(it);
        return handles;
    }

    EditingAppHooks previousApp_;
};

// ---- Making and releasing
// ------------------------------------------------------------------------------------

TEST_F(DatabaseSession, ANewSessionTellsTheHubAndDestroysTheCurrentDrawingFirst) {
    HubListener listener;
    ServiceBase* hub = ServiceHubGet();
    ASSERT_NE(nullptr, hub);
    hub->Listeners()->Add(&listener);
    DrawingDatabaseDestroyHookSet(&DestroySpy);

    // Nothing current: nothing told, nothing destroyed; the new drawing has its contents and is bound.
    ASSERT_EQ(1, SessionDatabaseNew());
    EXPECT_TRUE(g_log.empty());
    ASSERT_NE(nullptr, Current());
    EXPECT_NE(kNullObjectId, Current()->TableId(kRecordKindLayer));
    // The legacy handle must carry the id of this very drawing's table, which shows the tables
    // were bound to the new database and not merely filled.
    EXPECT_EQ(Current()->TableId(kRecordKindLayer), LegacyTableHandleOf(kLegacyTableLayer)->tableId);
    EXPECT_EQ(Current()->SpaceBlockRecordId(kSpaceBlockRecordFirst), LegacySpaceBlockId(0));

    // With a current drawing: the hub is told of it, then it is destroyed, then the new one is made.
    ASSERT_EQ(1, SessionDatabaseNew());
    // The whole vector is compared, so a further event, a missing one or a changed order fails
    // here.
    EXPECT_EQ((std::vector<std::string>{"hub with database", "destroy"}), g_log);
    ASSERT_NE(nullptr, Current());
    EXPECT_EQ(Current()->TableId(kRecordKindBlock), LegacyTableHandleOf(kLegacyTableBlock)->tableId);

    // Destroying clears the wrapper, the tables and the space ids.
    g_log.clear();
    DrawingDatabaseDestroy();
    EXPECT_EQ(nullptr, CurrentDatabaseWrapper());
    EXPECT_EQ(kNullObjectId, LegacyTableHandleOf(kLegacyTableLayer)->tableId);
    EXPECT_EQ(kNullObjectId, LegacySpaceBlockId(0));
    // The hub was given the address of a local listener, which must be out of the list before this
    // function returns.
    hub->Listeners()->RemoveAll();
}

TEST_F(DatabaseSession, ASeedRoundTripGivesTheSameNextHandle) {
    ASSERT_EQ(1, SessionDatabaseNew());
    // The low half comes first in Handle64. The second seed therefore has the bytes 01 02 03 04 05
    // 06 07 08 when written from the most significant end; the first needs the low half only, and
    // the last has every bit set.
    const Handle64 seeds[] = {{0x2A, 0}, {0x05060708, 0x01020304}, {0xFFFFFFFF, 0xFFFFFFFF}};
    for (const Handle64& seed : seeds) {
        SCOPED_TRACE(seed.low);
        Current()->SetHandleSeed(seed);
        std::uint8_t bytes[8] = {};
        DatabaseHandleSeedBytes(bytes);
        // Most significant byte first.
        EXPECT_EQ(static_cast<std::uint8_t>(seed.high >> 24), bytes[0]);
        EXPECT_EQ(static_cast<std::uint8_t>(seed.low), bytes[7]);
        // ImportDatabaseNew puts another database in the current place, so the old wrapper has to
        // be fetched beforehand to be passed to Keep.
        ApiDatabase* previous = CurrentDatabaseWrapper();
        ASSERT_EQ(1, ImportDatabaseNew(bytes));
        ASSERT_NE(previous, CurrentDatabaseWrapper());
        Keep(previous);
        DatabaseImpl* imported = Current();
        EXPECT_EQ(1, imported->ImportFlag());
        EXPECT_EQ(nullptr, imported->Handles()) << "no contents";
        // The import starts without a handle table, so one is made before a handle is asked for.
        ASSERT_EQ(kStatusOk, imported->EnsureHandleTable());
        // The next handle is the seed itself, not the one after it: a seed of 0x2A gives 0x2A.
        Handle64 next;
        DatabaseNextHandle(imported, &next);
        EXPECT_EQ(seed.low, next.low);
        EXPECT_EQ(seed.high, next.high);
        Current()->SetHandleSeed(seed);
    }
    // Without a current database the seed is zero.
    Keep(CurrentDatabaseWrapper());
    CurrentDatabaseSet(nullptr, 0);
    // Filled with ones so that zeros afterwards prove all eight bytes were written, not left as
    // they were.
    std::uint8_t bytes[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    DatabaseHandleSeedBytes(bytes);
    for (std::uint8_t b : bytes) EXPECT_EQ(0, b);
    EXPECT_EQ(0, CurrentDatabaseValue());
}

TEST_F(DatabaseSession, ABareImportIsPreparedAndOnlyStored) {
    // The bytes run from the most significant, so 0x10 in the seventh place means 0x10 << 8 =
    // 0x1000, the handle expected of the fourth kind's table below.
    const std::uint8_t seed[8] = {0, 0, 0, 0, 0, 0, 0x10, 0};
    ASSERT_EQ(1, ImportDatabaseNewBare(seed));
    DatabaseImpl* db = Current();
    ASSERT_NE(nullptr, db);
    EXPECT_NE(nullptr, db->Handles()) << "prepared for reading";
    EXPECT_NE(kNullObjectId, db->TableId(kRecordKindViewportNumber));
    // The bare import differs from ImportDatabaseNew in both respects: that one leaves the flag at
    // 1 and has no handle table yet.
    EXPECT_EQ(0, db->ImportFlag());
    EXPECT_EQ(kNullObjectId, LegacyTableHandleOf(kLegacyTableViewportEntity)->tableId) << "no tables bound";
    EXPECT_EQ(0x1000u, HandleNodeHandle(ObjectIdToNode(db->TableId(kRecordKindFourth))).low)
        << "the seed gave the first handle";
}

TEST_F(DatabaseSession, ReleaseCopiesTheLegacySettingsBackAndForgetsTheDrawing) {
    ASSERT_EQ(1, SessionDatabaseNew());
    // Fetched before the release, since Current() has nothing to give afterwards. The release only
    // takes the database out of the current place; the object is still there to be read and passed
    // to Keep.
    DatabaseImpl* db = Current();
    // Without the command layer's copy there is nothing to copy back.
    DatabaseRelease(db);
    EXPECT_EQ(nullptr, CurrentDatabaseWrapper());
    Keep(db->PublicDatabase());

    // With it, the copy's values go into the header.
    HeaderLegacyCopy legacy;
    HeaderLegacyHooks hooks;
    hooks.copy = &legacy;
    HeaderLegacyHooksSet(hooks);
    ASSERT_EQ(1, SessionDatabaseNew());
    db = Current();
    // Set after the drawing is made, so the 17 can reach the header only through the release.
    legacy.values[kHeaderPosShorts] = 17;
    DatabaseRelease(db);
    EXPECT_EQ(nullptr, CurrentDatabaseWrapper());
    EXPECT_EQ(17, db->HeaderVariables()->shorts[0]);
    Keep(db->PublicDatabase());
}

// The application's own copy of the settings is there exactly while a drawing is current: the drawing's
// header fills it, and what the command layer changes in it reaches the header before a save.
TEST_F(DatabaseSession, TheApplicationsSettingsCopyFollowsTheCurrentDrawing) {
    EXPECT_EQ(nullptr, HeaderLegacyHooksGet().copy);
    ASSERT_EQ(1, SessionDatabaseNew());
    HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
    ASSERT_NE(nullptr, copy);
    HeaderVars* vars = Current()->HeaderVariables();
    EXPECT_EQ(vars->shorts[0], copy->values[kHeaderPosShorts]);
    // The copy's reals are indexed by the full header position, while the header's own array
    // begins at kHeaderPosReals, hence the subtraction.
    EXPECT_EQ(vars->reals[kHeaderPosTextHeight - kHeaderPosReals], copy->reals[kHeaderPosTextHeight]);
    // Picks a value that differs from the present one (2 becomes 1, anything else becomes 2), so
    // the check after the save cannot pass on an unchanged header.
    const std::int16_t changed = vars->shorts[0] == 2 ? 1 : 2;
    copy->values[kHeaderPosShorts] = changed;
    ASSERT_EQ(kStatusOk, DrawingFileWrite(Current(), NewFiler(), 0));
    EXPECT_EQ(changed, vars->shorts[0]) << "the save took the command layer's value";
    AppDrawingDatabaseDestroy();
    EXPECT_EQ(nullptr, HeaderLegacyHooksGet().copy);
}

TEST_F(DatabaseSession, ReleasingADrawingThatIsNotCurrentIsAFatalReport) {
    ASSERT_EQ(1, SessionDatabaseNew());
    ApiDatabase* other = Keep(new ApiDatabase(1));
    // The statement runs in a child process, so the current drawing here is untouched and the null
    // case below starts from the same state. The empty pattern accepts any error text.
    EXPECT_EXIT(DatabaseRelease(DatabaseImplOf(other)), ExitedWithCode(1), "");
    EXPECT_EXIT(DatabaseRelease(nullptr), ExitedWithCode(1), "");
}

// ---- Saving to a stream
// ---------------------------------------------------------------------------------------

std::string g_seenName;
// Called as the idleText service in the middle of a save, the only time the name is published. A
// null name is noted as "(none)", which keeps it apart from an empty one.
void NoteName() {
    const char* name = DrawingSavePublishedName();
    g_seenName = name ? name : "(none)";
}

TEST_F(DatabaseSession, TheNameBeingWrittenIsPublishedOnlyWhileTheSaveRuns) {
    ASSERT_EQ(1, SessionDatabaseNew());
    char dir[] = "/tmp/drafter-session-XXXXXX";
    // mkdtemp writes the final name over the X's, so dir has to be a writable array, and path is
    // built only after the call.
    ASSERT_NE(nullptr, mkdtemp(dir));
    const std::string path = std::string(dir) + "/target.tmp";
    SaveServices services;
    services.idleText = &NoteName;
    const SaveServices previous = SaveServicesSet(services);
    // ownName says which name must be seen during the save: the stream's own path, or the base
    // name with the extension added.
    struct Case {
        std::size_t baseLength;
        bool ownName;
    };
    const Case cases[] = {
        {75, false},  // 75 + 4 = 79: below 80
        {76, true},   // 76 + 4 = 80: the stream's own name
        {0, true},    // no base name
        {1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baseLength);
        g_baseName = std::string(c.baseLength, 'b');
        g_seenName.clear();
        PagedFile* stream = StreamOpen(path.c_str(), "w+b");
        ASSERT_NE(nullptr, stream);
        EXPECT_EQ(1, DrawingSaveToStream(stream, 0));
        StreamClose(stream);
        const std::string expected = c.ownName ? path : g_baseName + kSaveStreamExtension;
        EXPECT_EQ(expected, g_seenName);
        EXPECT_EQ(nullptr, DrawingSavePublishedName()) << "cleared afterwards";
    }
    // Guards the sums in the table: 75 and 76 lie on either side of the limit only while the
    // extension has four characters.
    EXPECT_EQ(79u, (std::string(75, 'b') + kSaveStreamExtension).size());
    // A failed save clears it too.
    g_baseName = "plan";
    // The file exists from the saves above, so it can be opened for reading only, which makes the
    // save fail once it writes.
    PagedFile* readOnly = StreamOpen(path.c_str(), "rb");
    ASSERT_NE(nullptr, readOnly);
    EXPECT_EQ(0, DrawingSaveToStream(readOnly, 0));
    StreamClose(readOnly);
    EXPECT_EQ(nullptr, DrawingSavePublishedName());
    SaveServicesSet(previous);
    unlink(path.c_str());
    rmdir(dir);
    // Nothing current: nothing to save.
    DrawingDatabaseDestroy();
    PagedFile* memory = StreamOpen(nullptr, "t");
    EXPECT_EQ(0, DrawingSaveToStream(memory, 0));
    StreamClose(memory);
}

TEST_F(DatabaseSession, AStreamSavedFromTheSessionOpensWithEveryObject) {
    ASSERT_EQ(1, SessionDatabaseNew());
    DrawingFileFiler* saved = NewFiler();
    ASSERT_EQ(1, DrawingSaveToStream(saved->Stream(), 0));
    // Every object but the table of the fourth kind, which is never filed.
    std::vector<Handle64> written = Handles(Current());
    const Handle64 fourth = HandleNodeHandle(ObjectIdToNode(Current()->TableId(kRecordKindFourth)));
    std::erase_if(written, [&](const Handle64& h) { return h.low == fourth.low && h.high == fourth.high; });
    // A short or empty list would let the loop below pass without checking much.
    ASSERT_GE(written.size(), 20u);

    ApiDatabase* reread = Keep(new ApiDatabase(0));
    ASSERT_EQ(kStatusOk, StreamSeek(saved->Stream(), 0, 0));
    ASSERT_EQ(kStatusOk, DatabaseReadFromFiler(DatabaseImplOf(reread), saved));
    HandOver(saved);
    // Finding the node shows that the handle came through the file; opening it shows that an
    // object stands behind the handle.
    for (const Handle64& handle : written) {
        HandleNode* node = nullptr;
        ASSERT_EQ(kStatusOk, DatabaseIdFromHandle(DatabaseImplOf(reread), &node, 0, handle)) << handle.low;
        ApiObject* object = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&object, ObjectIdFromNode(node), kOpenForRead, 0)) << handle.low;
        ASSERT_EQ(kStatusOk, ObjectClose(object));
    }
    // The flag mode writes as well.
    EXPECT_EQ(1, DrawingSaveToStream(NewFiler()->Stream(), 1));
}

// ---- The header record and the node flags
// ----------------------------------------------------------------------

TEST_F(DatabaseSession, TheHeaderRecordTakesTheDrawingsValues) {
    ASSERT_EQ(1, SessionDatabaseNew());
    DatabaseImpl* db = Current();
    CurrentDatabaseSet(nullptr, 0);  // not current: the setters store into the members
    Keep(db->PublicDatabase());
    HeaderVars* header = db->HeaderVariables();
    // All six coordinates differ, so a z of 3 or 6 in the record also tells which point it was
    // taken from.
    const Point3 base{1, 2, 3};
    const Point3 origin{4, 5, 6};
    ASSERT_EQ(kStatusOk, db->PublicDatabase()->SetHeaderSpacePoint0(&base));
    ASSERT_EQ(kStatusOk, db->PublicDatabase()->SetHeaderUcsOrigin(&origin));
    header->shorts[0] = 11;
    header->shorts[1] = -12;
    header->shorts[2] = 13;
    header->reals[0] = 2.5;
    // Longer than the record's name can hold: of the 300 characters the check below expects the
    // first 249.
    const std::string longName(300, 'n');
    ASSERT_EQ(kStatusOk, HeaderVarsSetText(header, kHeaderPosFirstTexts, longName.c_str()));
    header->word = 77;
    // The current record: a second record of the viewport table.
    ApiSymbolTable* table = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpenAsTable(&table, db->TableId(kRecordKindViewport), kOpenForWrite, 0));
    auto* second = new ApiViewportRecord();
    ASSERT_EQ(kStatusOk, TableRecordImplOf(second)->SetName("SECOND"));
    ObjectId viewport = kNullObjectId;
    // The add writes the new record's id into viewport. That id goes into the header as the
    // current record, and IndexFromObjectId turns it into the index expected in the legacy record.
    ASSERT_EQ(kStatusOk, SymbolTableImplOf(table)->TableAddRecord(&viewport, second, 1, 0));
    ASSERT_EQ(kStatusOk, ObjectClose(second));
    ASSERT_EQ(kStatusOk, ObjectClose(table));
    ASSERT_EQ(kStatusOk, HeaderVarsSetCurrentId(header, viewport, nullptr));
    db->SetHandleSeed(Handle64{0x0A0B0C0D, 0x01020304});

    LegacyHeaderRecord record{};
    DatabaseHeaderRecordFillFor(db->PublicDatabase(), &record);
    // The kinds stand in the order of the record's tableIds slots; the loop pairs them by
    // position.
    const int kinds[7] = {kRecordKindBlock, kRecordKindLayer, kRecordKindTextStyle, kRecordKindLinetype,
                          kRecordKindView,  kRecordKindUcs,   kRecordKindViewport};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(db->TableId(kinds[i]), record.tableIds[i]) << i;
    EXPECT_EQ(3.0, record.basePoint.z);
    EXPECT_EQ(11, record.shorts[0]);
    EXPECT_EQ(-12, record.shorts[1]);
    EXPECT_EQ(2.5, record.real);
    EXPECT_EQ(std::string(249, 'n'), record.name);
    // The high half 0x01020304 comes first, then the low half 0x0A0B0C0D, each from its most
    // significant byte.
    const std::uint8_t seed[8] = {1, 2, 3, 4, 0x0A, 0x0B, 0x0C, 0x0D};
    EXPECT_EQ(0, std::memcmp(seed, record.handleSeed, 8));
    EXPECT_EQ(1, record.handleFlag);
    EXPECT_EQ(6.0, record.ucsOrigin.z);
    EXPECT_EQ(13, record.thirdShort);
    EXPECT_EQ(IndexFromObjectId(viewport, kLegacyKindViewport), record.viewportIndex);
    EXPECT_GT(record.viewportIndex, 0);
    // Without a current record the viewport index is 0 (none), not -1.
    header->tableIds[kHeaderCurrentRecordSlot] = kNullObjectId;
    // The same record is filled again and still holds an index above 0, so the 0 must have been
    // written by this call.
    DatabaseHeaderRecordFill(db, &record);
    EXPECT_EQ(0, record.viewportIndex);

    // The current database's value is the header's word.
    CurrentDatabaseSet(db->PublicDatabase(), 0);
    EXPECT_EQ(77, CurrentDatabaseValue());
    // The database already went to Keep, so it must not be current when TearDown destroys the
    // current one.
    CurrentDatabaseSet(nullptr, 0);
}

TEST_F(DatabaseSession, NodeFlagsAreReadThroughForwardedNodes) {
    ApiDatabase* database = Keep(new ApiDatabase(0));
    DatabaseImpl* db = DatabaseImplOf(database);
    ASSERT_EQ(kStatusOk, db->EnsureHandleTable());
    HandleNode* target = nullptr;
    HandleNode* forwarder = nullptr;
    ASSERT_EQ(kStatusOk, DatabaseIdFromHandle(db, &target, 1, Handle64{0x40, 0}));
    ASSERT_EQ(kStatusOk, DatabaseIdFromHandle(db, &forwarder, 1, Handle64{0x41, 0}));
    HandleNodeForward(forwarder, target);
    struct Case {
        std::uint16_t bits;
        int flag8;
        int flag9;
    };
    const Case cases[] = {
        {0, 0, 0}, {kHandleNodeHasReactors, 1, 0}, {kHandleNodeHasXData, 0, 1}, {0x0300, 1, 1}};
    const std::uint16_t kept = target->flags;
    for (const Case& c : cases) {
        // Only the two bits of 0x0300 are replaced and the node's other flags stay: 0x0304 with
        // case bits 0 becomes 0x0004. The bits are set on the target alone, so the forwarder can
        // answer rightly only by following the forward.
        target->flags = static_cast<std::uint16_t>((kept & ~0x0300) | c.bits);
        EXPECT_EQ(c.flag8, HandleNodeFlag8(forwarder)) << c.bits;
        EXPECT_EQ(c.flag9, HandleNodeFlag9(forwarder)) << c.bits;
        EXPECT_EQ(c.flag8, HandleNodeFlag8(target)) << c.bits;
    }
    target->flags = kept;
    HandleNodeReleaseForward(forwarder);
    // A null node is allowed and reads as a clear flag.
    EXPECT_EQ(0, HandleNodeFlag8(nullptr));
}

}  // namespace database_session_test
}  // namespace drafter
