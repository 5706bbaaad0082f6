// Tests of the rename, purge and limits commands, driven through the command line with typed keys: the
// rename's refusals and their messages, keyword 5, same-named viewport configurations, dependents rebuilt
// with a renamed block and a rebuild that fails and is taken back whole; the purge's option masks, what it
// offers and erases in a small drawing, option 9's eleven categories, cancel; the marking by class and
// mode; the limits per space, their refusal, the check, and undo.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/current_database.h"
#include "app/editing_services.h"
#include "app/table_command_services.h"
#include "database/api/api_curve.h"
#include "database/api/api_entity_classes.h"
#include "database/core/db_object_root.h"
#include "database/entity/entity_container.h"
#include "database/entity/entity_impl.h"
#include "database/filing/group_code_filer.h"
#include "database/tables/header_vars.h"
#include "database/tables/table_record_filing.h"
#include "database/core/object_marking.h"
#include "database/core/typed_value.h"
#include "display/viewport.h"
#include "drawingfile/new_drawing.h"
#include "editing/editing_hooks.h"
#include "editing/legacy_ids.h"
#include "editing/legacy_tables.h"
#include "editing/limits.h"
#include "editing/purge.h"
#include "editing/rename.h"
#include "editing/settings_copy.h"
#include "editing/table_command_messages.h"
#include "editing/undo_log.h"
#include "entities/block_reference.h"
#include "entities/ext_data_filing.h"
#include "geometry/view_services.h"
#include "input/line_input.h"
#include "foundation/status.h"
#include "input/point_input.h"
#include "tests/editing/legacy_table_world.h"
#include "tests/input/input_world.h"
#include "tests/support/console_capture.h"
#include "tests/support/viewport_list.h"

namespace drafter {
namespace table_commands_test {

using testing::ExitedWithCode;

// Base of the tests below, which drive each command through typed keys and then read back the
// tables, the header copy or the printed text. Every test starts with first_ as the current
// database, full undo recording, and the purge and limits services installed.
class TableCommandsTest : public legacy_table_world::LegacyTableWorld {
protected:
    void SetUp() override {
        // A fatal assertion in a called function returns only from that function, so the wrapper
        // is needed to stop here when the base setup has failed.
        ASSERT_NO_FATAL_FAILURE(LegacyTableWorld::SetUp());
        CurrentDatabaseServicesInstall();
        LegacyTablesInstall();
        AppCurrentDatabaseSet(first_, 1);
        // Tests read and write header values through this pointer by way of Copy(), so nothing
        // after this point is worth running if it is null.
        ASSERT_NE(nullptr, HeaderLegacyHooksGet().copy);
        ScriptedKeyboard::Start();
        PointInputReset();
        *SpaceSettings() = SpaceSettingsRecord{};
        // Taken before the installs that follow, so TearDown can put back the earlier hooks even
        // when a test has installed its own on top.
        oldApp_ = EditingAppHooksGet();
        EditingServicesInstall();
        TableCommandServicesInstall();
        // The log is emptied, then bound to first_, then set to full recording. The undo test
        // counts replayed steps from this known start.
        UndoLogReset();
        UndoLogInstall();
        UndoLogBindDrawing(first_);
        UndoStateSet(kUndoFull);
        LimitsInstall();
        PurgeInstall();
    }
    // Takes services down before the world they work on: purge, limits and undo go first, and the
    // base TearDown runs last. The undo recorder is detached from first_ while that database is
    // still in the fixture's hands.
    void TearDown() override {
        PurgeRemove();
        LimitsRemove();
        UndoLogRemove();
        UndoLogReset();
        DatabaseImplOf(first_)->SetUndoRecorder(nullptr);
        EditingInputHooksInstall({});
        EditingDisplayHooksInstall({});
        EditingAppHooksInstall(oldApp_);
        ScriptedKeyboard::Stop();
        LegacyDatabaseForget();
        LegacyTablesRemove();
        CurrentDatabaseServicesRemove();
        LegacyTableWorld::TearDown();
    }

    static const LegacyTableHandle* Table(int table) { return LegacyTableHandleOf(table); }
    // An entry of the name with the flags, depending on block dependency (-1: none).
    static LegacyTableEntry Entry(const char* name, int flags = 0, int dependency = -1) {
        // Value initialisation zeroes every field not set below, so a test entry differs from a
        // blank one only in its name, flags, dependency and colour.
        LegacyTableEntry entry{};
        // The copy is bounded by the size of the name field and is always terminated; a longer
        // name would be cut without a message.
        std::snprintf(entry.name, sizeof entry.name, "%s", name);
        entry.flags = static_cast<std::uint8_t>(flags);
        entry.dependencyIndex = static_cast<std::int16_t>(dependency);
        entry.colorIndex = 7;
        return entry;
    }
    // Appends the entry to the table → its index.
    static int Append(int table, const LegacyTableEntry& entry) {
        // Indexes start at 0, so the present count is the first free index, and storing there
        // makes the table one entry longer.
        const int index = LegacyTableCount(Table(table));
        // The helpers that return a value check with EXPECT because googletest's ASSERT macros can
        // only be used in functions returning void.
        EXPECT_EQ(kStatusOk, LegacyTableStore(Table(table), index, &entry));
        return index;
    }
    // Reads the slot by its index, so it can also report an entry that carries the erased flag
    // 0x80; such a name comes back with "(erased) " in front and cannot be mistaken for a live
    // one.
    static std::string NameAt(int table, int index) {
        LegacyTableEntry entry{};
        EXPECT_EQ(kStatusOk, LegacyTableFetch(Table(table), index, &entry));
        return (entry.flags & 0x80) ? std::string("(erased) ") + entry.name : std::string(entry.name);
    }
    // Goes through the lookup by name, unlike NameAt. The tests take -1 to mean that no entry of
    // that name was found.
    static int IndexOf(int table, const char* name) {
        LegacyTableEntry entry{};
        return TableLookupByNameInTables(Table(table), name, &entry);
    }
    // Runs the command on the typed keys → what it printed.
    template <typename Command>
    static std::string Run(const std::string& keys, Command command) {
        // The capture must exist before the command prints. The returned text is built before the
        // capture is destroyed at the end of the function.
        ConsoleCapture console;
        // All answers are queued before the command starts, with \r ending an answer and \x03
        // cancelling. Keys that the command does not read stay queued, which is why many tests
        // check KeysLeft afterwards.
        ScriptedKeyboard::Type(keys);
        command();
        return console.Text();
    }
    static bool Has(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }
    static int Count(const std::string& text, const std::string& part) {
        int n = 0;
        // The search resumes one character after the last match, so overlapping matches count
        // separately: "aa" is found twice in "aaa". The prompts counted here do not overlap
        // themselves.
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }
    // A line on the layer, appended to the block record.
    static ObjectId AddLine(ObjectId block, ObjectId layer) {
        ApiObject* owner = nullptr;
        EXPECT_EQ(kStatusOk, ObjectOpen(&owner, block, kOpenForWrite, 0));
        auto* line = new ApiLine();
        ApiLineSetStart(line, Point3(0, 0, 0));
        ApiLineSetEnd(line, Point3(1, 1, 0));
        // The layer is set before the line is appended, so the line already refers to its layer
        // when it enters the block.
        EntityImplOf(ObjectImpl(line))->SetLayerField(layer);
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, ApiBlockRecordAppendEntity(static_cast<ApiBlockRecord*>(owner), &id, line));
        // Appending leaves the new line open, so both the line and its block record are closed
        // here; a later open by id, such as the one in FirstMember, relies on that.
        EXPECT_EQ(kStatusOk, ObjectClose(line));
        EXPECT_EQ(kStatusOk, ObjectClose(owner));
        return id;
    }
    // The id of a block, layer or linetype by legacy index.
    static ObjectId IdOf(int table, int index) {
        // Any table other than blocks and layers is taken as linetypes. An id from another table,
        // such as a text style, has to be asked for with its own kind.
        const int kind = table == kLegacyTableBlock   ? kLegacyKindBlock
                         : table == kLegacyTableLayer ? kLegacyKindLayer
                                                      : kLegacyKindLinetype;
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, ObjectIdFromIndexSlow(&id, index, kind, nullptr));
        return id;
    }
    // The first entity of a block record.
    static ObjectId FirstMember(ObjectId block) {
        ApiObject* object = nullptr;
        EXPECT_EQ(kStatusOk, ObjectOpen(&object, block, kOpenForRead, 0));
        // Without an open block there is no entity list to read, so the null id is returned and
        // the caller's own check fails.
        if (!object) return kNullObjectId;
        EntityReader reader;
        EntityReaderInit(&reader);
        EntityReaderStart(&reader, ObjectImpl(object)->EntityList());
        const ObjectId id = EntityReaderStep(&reader, ObjectImpl(object)->EntityList(), 0, 1);
        EXPECT_EQ(kStatusOk, ObjectClose(object));
        return id;
    }
    // Whether the object's reference mark is set.
    static int Referenced(ObjectId id) {
        ApiObject* object = nullptr;
        EXPECT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForRead, 0));
        // An object that could not be opened gives -1, which equals neither the 0 nor the 1 the
        // tests expect, so it cannot pass for an unmarked object.
        if (!object) return -1;
        const int on = object->IsReferenced();
        EXPECT_EQ(kStatusOk, ObjectClose(object));
        return on;
    }
    static HeaderLegacyCopy* Copy() { return HeaderLegacyHooksGet().copy; }

    EditingAppHooks oldApp_;
};

// ---- Rename ---------------------------------------------------------------------------------------------

TEST_F(TableCommandsTest, KeywordsPickTheDescriptorsAndFiveEndsAtOnce) {
    // Indexed by keyword. Keywords 1 to 9 give the keyword minus one, so 6 gives 5, except that 5
    // gives -1 and descriptor 4 is reached by no keyword. Keywords 0 and 10 lie outside the range
    // and also give -1.
    const int expected[] = {-1, 0, 1, 2, 3, -1, 5, 6, 7, 8, -1};
    for (int keyword = 0; keyword <= 10; ++keyword)
        EXPECT_EQ(expected[keyword], RenameDescriptorOfKeyword(keyword));
    // Ours: blocks, layers, linetypes, text styles, text fonts, views, coordinate systems, configurations,
    // dimension styles; layer 0 and the continuous linetype keep their names; dependents in layers and
    // linetypes.
    const RenameTableDescriptor* d = RenameDescriptors();
    EXPECT_EQ(kLegacyTableViewport, d[7].table);
    EXPECT_EQ(1, d[1].minimumIndex);
    EXPECT_EQ(1, d[2].minimumIndex);
    EXPECT_TRUE(d[1].hasDependents && d[2].hasDependents && !d[0].hasDependents);

    // Leaving by this keyword is not a failure: the command returns 0 without asking for an old or
    // a new name.
    const std::string out = Run("x\r", [] { EXPECT_EQ(0, RenameTableEntryCommand()); });
    EXPECT_FALSE(Has(out, "name:")) << out;
    EXPECT_EQ(0u, ScriptedKeyboard::KeysLeft());
}

TEST_F(TableCommandsTest, RenameRefusesInOrderWithItsMessages) {
    Append(kLegacyTableLayer, Entry("A"));
    Append(kLegacyTableLayer, Entry("B"));
    // The dependency index is -1 here, so the refusal has to come from flag 0x10 and not from
    // finding the block.
    Append(kLegacyTableLayer, Entry("DEP", 0x10, -1));
    // With flag 0x01 the block exists under this name, yet it gets the same message as a name that
    // is not in the table at all.
    Append(kLegacyTableBlock, Entry("ANON", 0x01));
    struct Case {
        const char* keys;
        const char* message;
    };
    // The first five cases type only an old name, because the refusal comes before a new one is
    // asked for. The last needs both names, since a clash can only be seen once the new name is
    // known.
    const Case cases[] = {
        {"la\rNOSUCH\r", "There is no layer named \"NOSUCH\" that can be renamed."},
        {"b\rANON\r", "There is no block named \"ANON\" that can be renamed."},
        {"la\rDEP\r", "An entry that depends on a block cannot be renamed."},
        {"la\r0\r", "The layer \"0\" cannot be renamed."},
        {"lt\rCONTINUOUS\r", "The linetype \"CONTINUOUS\" cannot be renamed."},
        {"la\rA\rB\r", "A layer named \"B\" exists already."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        int status = 0;
        const std::string out = Run(c.keys, [&] { status = RenameTableEntryCommand(); });
        EXPECT_EQ(-1, status);
        EXPECT_TRUE(Has(out, c.message)) << out;
        EXPECT_EQ(0u, ScriptedKeyboard::KeysLeft());
    }
    // Looking for A and B after all the cases shows that a refusal leaves the table as it was,
    // including the last one, where both names were already given.
    EXPECT_GE(IndexOf(kLegacyTableLayer, "A"), 0) << "nothing was renamed";
    EXPECT_GE(IndexOf(kLegacyTableLayer, "B"), 0);

    const std::string out = Run("la\rA\rC\r", [] { EXPECT_EQ(0, RenameTableEntryCommand()); });
    EXPECT_TRUE(Has(out, "Old layer name:")) << out;
    EXPECT_TRUE(Has(out, "New layer name:")) << out;
    EXPECT_EQ(-1, IndexOf(kLegacyTableLayer, "A"));
    EXPECT_GE(IndexOf(kLegacyTableLayer, "C"), 0);
    // A cancelled new name changes nothing.
    Run("la\rC\r\x03", [] { EXPECT_EQ(0, RenameTableEntryCommand()); });
    EXPECT_GE(IndexOf(kLegacyTableLayer, "C"), 0);
}

// A new name of 248 characters is taken in every table the command offers; one of 249 or 250 is refused
// with the record setter's status and message, and the entry keeps its name (nothing is cut).
TEST_F(TableCommandsTest, RenameRefusesNamesOverTheRecordsLimitInEveryTable) {
    // Inside this test the local type hides the fixture's function Table; Append and NameAt still
    // use that function, since they are compiled in the scope of the class.
    struct Table {
        const char* keyword;
        int table;
        int item;  // the table's name
    };
    // One row for each keyword that leads to a rename. Item 5 is missing because its keyword ends
    // the command without asking for names.
    const Table tables[] = {
        {"b", kLegacyTableBlock, 1},     {"la", kLegacyTableLayer, 2}, {"lt", kLegacyTableLinetype, 3},
        {"s", kLegacyTableTextStyle, 4}, {"v", kLegacyTableView, 6},   {"u", kLegacyTableUcs, 7},
        {"vp", kLegacyTableViewport, 8}, {"d", kLegacyTableDimStyle, 9},
    };
    char refusal[256];
    for (const Table& t : tables) {
        SCOPED_TRACE(t.keyword);
        const int index = Append(t.table, Entry("OLD"));
        // The expected message is put together from the table's own name and the status text, so
        // it follows changes to either and ties the refusal to kStatusNameTooLong.
        std::snprintf(refusal, sizeof refusal, "The new %s name is refused: %s (%d).", TableCommandText(t.item),
                      StatusText(kStatusNameTooLong), kStatusNameTooLong);
        // 249 is the first length over the limit of 248. Each refusal leaves the entry called OLD,
        // so the same entry serves both lengths and then the name that fits.
        for (const int length : {250, 249}) {
            SCOPED_TRACE(length);
            int status = 0;
            const std::string keys = std::string(t.keyword) + "\rOLD\r" + std::string(length, 'N') + "\r";
            const std::string out = Run(keys, [&] { status = RenameTableEntryCommand(); });
            EXPECT_EQ(-1, status);
            EXPECT_TRUE(Has(out, refusal)) << out;
            EXPECT_EQ(0u, ScriptedKeyboard::KeysLeft());
            EXPECT_EQ("OLD", NameAt(t.table, index));
        }
        const std::string fits(kTableRecordNameMax, 'N');
        Run(std::string(t.keyword) + "\rOLD\r" + fits + "\r", [] { EXPECT_EQ(0, RenameTableEntryCommand()); });
        EXPECT_EQ(fits, NameAt(t.table, index));
    }
}

TEST_F(TableCommandsTest, RenamingTheCurrentLayerRefreshesTheStatusItem) {
    // The hook below is a lambda without captures, which can reach a static local but not an
    // ordinary one. A static keeps its value between runs of the test, hence the separate reset.
    static int refreshed = 0;
    refreshed = 0;
    EditingAppHooks hooks = EditingAppHooksGet();
    hooks.statusLayerItemUpdate = [] { ++refreshed; };
    EditingAppHooksInstall(hooks);
    const int a = Append(kLegacyTableLayer, Entry("A"));
    Append(kLegacyTableLayer, Entry("B"));
    Run("la\rB\rB2\r", [] { EXPECT_EQ(0, RenameTableEntryCommand()); });
    EXPECT_EQ(0, refreshed) << "not the current layer";
    // The header holds the legacy index of the current layer in this slot, so writing it makes A
    // current without running a command.
    Copy()->values[kHeaderPosCurrentIds] = a;
    Run("la\rA\rA2\r", [] { EXPECT_EQ(0, RenameTableEntryCommand()); });
    EXPECT_EQ(1, refreshed);
    EXPECT_EQ("A2", NameAt(kLegacyTableLayer, a));
}

// Five entries share a name and the fourth is erased. With the first at index n, the rename
// changes n, n+1 and n+2 and stops at the erased n+3, so the live entry at n+4 keeps its old name.
TEST_F(TableCommandsTest, SameNamedConfigurationsAreRenamedTogetherUpToAnErasedOne) {
    const int first = Append(kLegacyTableViewport, Entry("CFG"));
    Append(kLegacyTableViewport, Entry("CFG"));
    Append(kLegacyTableViewport, Entry("CFG"));
    Append(kLegacyTableViewport, Entry("CFG", 0x80));
    const int fourth = Append(kLegacyTableViewport, Entry("CFG"));
    // The lookup must give the first of the equal names, because the indexes checked below are
    // counted from it.
    ASSERT_EQ(first, IndexOf(kLegacyTableViewport, "CFG"));

    const std::string out = Run("vp\rCFG\rPLAN\r", [] { EXPECT_EQ(0, RenameTableEntryCommand()); });
    for (int i = first; i < first + 3; ++i) EXPECT_EQ("PLAN", NameAt(kLegacyTableViewport, i)) << i << out;
    EXPECT_EQ("(erased) CFG", NameAt(kLegacyTableViewport, first + 3));
    EXPECT_EQ("CFG", NameAt(kLegacyTableViewport, fourth)) << "after the erased entry";
}

// Two blocks with dependents of their own. An entry depends on a block through flag 0x10 and the
// block's index in dependencyIndex; its name is the block's name, a bar and the rest.
class RenameDependentsTest : public TableCommandsTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(TableCommandsTest::SetUp());
        block_ = Append(kLegacyTableBlock, Entry("XR", 0x04));
        other_ = Append(kLegacyTableBlock, Entry("OTHER", 0x04));
        walls_ = Append(kLegacyTableLayer, Entry("XR|WALLS", 0x10, block_));
        // Has the same part after the bar as XR's layer but belongs to the other block, so a
        // rebuild that matched on that part would wrongly change it.
        foreign_ = Append(kLegacyTableLayer, Entry("OTHER|WALLS", 0x10, other_));
        // Begins with the letters XR but has neither the flag nor an index, which shows that
        // dependents are not found by comparing the start of the name.
        plain_ = Append(kLegacyTableLayer, Entry("XR_PLAIN"));
        dashed_ = Append(kLegacyTableLinetype, Entry("XR|DASHED_LONG", 0x10, block_));
    }
    int block_ = 0, other_ = 0, walls_ = 0, foreign_ = 0, plain_ = 0, dashed_ = 0;
};

// One rename of the block reaches both dependent tables: the part before the bar is replaced and
// the part after it is kept, so XR|WALLS becomes XR2|WALLS.
TEST_F(RenameDependentsTest, ABlockWithDependentsRebuildsTheirNames) {
    const std::string out = Run("b\rXR\rXR2\r", [] { EXPECT_EQ(0, RenameTableEntryCommand()); });
    EXPECT_TRUE(Has(out, "Entries depend on the block \"XR\".")) << out;
    EXPECT_EQ("XR2", NameAt(kLegacyTableBlock, block_));
    EXPECT_EQ("XR2|WALLS", NameAt(kLegacyTableLayer, walls_));
    EXPECT_EQ("XR2|DASHED_LONG", NameAt(kLegacyTableLinetype, dashed_));
    EXPECT_EQ("OTHER|WALLS", NameAt(kLegacyTableLayer, foreign_)) << "another block's dependent";
    EXPECT_EQ("XR_PLAIN", NameAt(kLegacyTableLayer, plain_)) << "not dependent";
    // Recording must be as full after a successful rename as it was before, or later commands
    // would go unrecorded.
    EXPECT_EQ(kUndoFull, UndoStateGet());
}

TEST_F(RenameDependentsTest, ADependentNameOverTheLimitTakesTheWholeRenameBack) {
    // 240 + "|WALLS" fits (246); 240 + "|DASHED_LONG" (252) does not: the layer was renamed first.
    const std::string longName(240, 'N');
    // Taking the rename back must work with recording switched off too, and the setting must come
    // out as it went in, so both states are run on the same entries. The second pass also relies
    // on the first having restored every name.
    for (const int state : {kUndoFull, kUndoOff}) {
        SCOPED_TRACE(state);
        UndoStateSet(state);
        int status = 0;
        const std::string out = Run("b\rXR\r" + longName + "\r", [&] { status = RenameTableEntryCommand(); });
        EXPECT_EQ(-1, status);
        EXPECT_TRUE(Has(out, "The name of the linetype \"XR|DASHED_LONG\" cannot be rebuilt")) << out;
        EXPECT_EQ("XR", NameAt(kLegacyTableBlock, block_));
        EXPECT_EQ("XR|WALLS", NameAt(kLegacyTableLayer, walls_)) << "nothing left half renamed";
        EXPECT_EQ("XR|DASHED_LONG", NameAt(kLegacyTableLinetype, dashed_));
        EXPECT_EQ(state, UndoStateGet()) << "undo recording restored";
    }
    // 248 characters exactly are accepted.
    UndoStateSet(kUndoFull);
    // "|DASHED_LONG" has 12 characters, so a block name of 236 gives a linetype name of exactly
    // 248. The shorter "|WALLS" then fits as well.
    const std::string fits(248 - 12, 'M');
    Run("b\rXR\r" + fits + "\r", [] { EXPECT_EQ(0, RenameTableEntryCommand()); });
    EXPECT_EQ(fits + "|DASHED_LONG", NameAt(kLegacyTableLinetype, dashed_));
}

// ---- Purge ----------------------------------------------------------------------------------------------

TEST_F(TableCommandsTest, PurgeOptionsGiveTheirMasks) {
    // Indexed by option. Options 1 to 8 each give a single bit, not in rising order: option 2
    // gives 512 and option 3 gives 2. Option 9 gives -1, which has every bit set, and 0 and 10
    // select nothing.
    const int masks[] = {0, 1, 512, 2, 4, 16, 8, 256, 2048, -1, 0};
    for (int option = 0; option <= 10; ++option)
        EXPECT_EQ(masks[option], PurgeMaskOfOption(option)) << option;
    // Option 9 is left out of the loop because -1 overlaps every mask and would fail the
    // comparison with 0.
    for (int option = 1; option <= 8; ++option)
        EXPECT_EQ(0, PurgeMaskOfOption(option) & (kPurgeViews | kPurgeUcs | kPurgeViewports))
            << "only 9 reaches them";
}

// A small drawing with each kind of use: USED is on a line in model space, INBLOCK on a line in
// BLK, which nothing inserts, and UNUSED, DASHED and SPARE are referred to by nothing.
class PurgeDrawingTest : public TableCommandsTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(TableCommandsTest::SetUp());
        usedLayer_ = Append(kLegacyTableLayer, Entry("USED"));
        inBlock_ = Append(kLegacyTableLayer, Entry("INBLOCK"));
        unused_ = Append(kLegacyTableLayer, Entry("UNUSED"));
        dashed_ = Append(kLegacyTableLinetype, Entry("DASHED"));
        Append(kLegacyTableTextStyle, Entry("SPARE"));
        block_ = Append(kLegacyTableBlock, Entry("BLK"));
        AddLine(LegacySpaceBlockId(0), IdOf(kLegacyTableLayer, usedLayer_));
        AddLine(IdOf(kLegacyTableBlock, block_), IdOf(kLegacyTableLayer, inBlock_));
    }
    int usedLayer_ = 0, inBlock_ = 0, unused_ = 0, dashed_ = 0, block_ = 0;
};

TEST_F(PurgeDrawingTest, OnlyUnreferencedEntriesAreOfferedAndYesErases) {
    // All: the block (no), the unused layer, linetype and text style (yes).
    const std::string out = Run("a\rn\ry\ry\ry\r", [] { PurgeCommand(); });
    // The four answers are given in the order of the questions: block, layer, linetype, text
    // style. Keys left over would mean that fewer entries were offered than expected.
    EXPECT_EQ(0u, ScriptedKeyboard::KeysLeft()) << out;
    EXPECT_TRUE(Has(out, "Purge block BLK")) << out;
    EXPECT_TRUE(Has(out, "Purge layer UNUSED")) << out;
    EXPECT_TRUE(Has(out, "Purge linetype DASHED")) << out;
    EXPECT_TRUE(Has(out, "Purge text style SPARE")) << out;
    EXPECT_FALSE(Has(out, "Purge layer INBLOCK")) << "used inside a block, referenced or not";
    EXPECT_FALSE(Has(out, "Purge layer USED"));
    // Layer 0 is searched for with its whole question, since a lone 0 could match other output.
    // The other names are distinctive enough to be searched for alone.
    for (const char* fixed :
         {"Purge layer 0", "CONTINUOUS", "BYBLOCK", "BYLAYER", "*MODEL", "*PAPER", "STANDARD", "DRAFTER"})
        EXPECT_FALSE(Has(out, fixed)) << fixed;
    EXPECT_EQ(-1, IndexOf(kLegacyTableLayer, "UNUSED"));
    EXPECT_EQ(-1, IndexOf(kLegacyTableLinetype, "DASHED"));
    EXPECT_EQ(-1, IndexOf(kLegacyTableTextStyle, "SPARE"));
    // Answering no keeps the block, and at its old index, although it was just as free to be
    // purged as the entries erased after it.
    EXPECT_EQ(block_, IndexOf(kLegacyTableBlock, "BLK"));
    EXPECT_TRUE(Has(out, "No unreferenced registered application found.")) << out;

    // A second run of the layers: the block's layer still counts as used.
    const std::string again = Run("la\r", [] { PurgeCommand(); });
    EXPECT_TRUE(Has(again, "No unreferenced layer found.")) << again;
}

TEST_F(TableCommandsTest, OptionNineVisitsElevenCategories) {
    // Nothing here adds an entry that could be purged, so no question comes up and the single
    // answer is enough. Each category then prints its own line, and counting the lines counts the
    // categories visited.
    const std::string out = Run("a\r", [] { PurgeCommand(); });
    EXPECT_EQ(11, Count(out, "No unreferenced")) << out;
    for (const char* name : {"view", "coordinate system", "viewport configuration"})
        EXPECT_TRUE(Has(out, std::string("No unreferenced ") + name + " found.")) << name;
    // One option visits its category alone.
    const std::string layers = Run("la\r", [] { PurgeCommand(); });
    EXPECT_EQ(1, Count(layers, "No unreferenced")) << layers;
    // Another answer ends the command before any walk.
    const std::string none = Run("\r", [] { PurgeCommand(); });
    EXPECT_FALSE(Has(none, "No unreferenced")) << none;
}

TEST_F(PurgeDrawingTest, CancelStopsTheQuestions) {
    Append(kLegacyTableLayer, Entry("UNUSED2"));
    // With two unused layers, the cancel answers the first question and the second is never asked.
    // The closing line about finding nothing must not appear either, and both layers stay.
    const std::string out = Run("la\r\x03", [] { PurgeCommand(); });
    EXPECT_EQ(1, Count(out, "Purge layer")) << out;
    EXPECT_FALSE(Has(out, "No unreferenced")) << out;
    EXPECT_GE(IndexOf(kLegacyTableLayer, "UNUSED"), 0);
    EXPECT_GE(IndexOf(kLegacyTableLayer, "UNUSED2"), 0);
}

TEST_F(PurgeDrawingTest, ABlockInsertedAndAStyleOfATextAreNotOffered) {
    const int inserted = Append(kLegacyTableBlock, Entry("REFD"));
    const int style = Append(kLegacyTableTextStyle, Entry("TSTYLE"));
    ObjectId styleId = kNullObjectId;
    // IdOf would treat the text style table as linetypes, so the id is fetched with the text style
    // kind directly.
    ASSERT_EQ(kStatusOk, ObjectIdFromIndexSlow(&styleId, style, kLegacyKindTextStyle, nullptr));
    ApiObject* model = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&model, LegacySpaceBlockId(0), kOpenForWrite, 0));
    auto* reference = new ApiBlockReference();
    // The reference is given its block before it is appended to model space; that link is what
    // makes REFD count as used.
    ASSERT_EQ(kStatusOk, static_cast<EntityBlockRefImpl*>(ObjectImpl(reference))
                             ->BlockRefSetBlockRecordId(IdOf(kLegacyTableBlock, inserted)));
    auto* text = new ApiText();
    ASSERT_EQ(kStatusOk, ApiTextSetStyle(text, styleId));
    for (ApiEntity* entity : {static_cast<ApiEntity*>(reference), static_cast<ApiEntity*>(text)}) {
        // Both entities go on the layer that is already in use, so the only new references that
        // matter are the one to the block and the one to the text style.
        EntityImplOf(ObjectImpl(entity))->SetLayerField(IdOf(kLegacyTableLayer, usedLayer_));
        ObjectId id = kNullObjectId;
        ASSERT_EQ(kStatusOk, ApiBlockRecordAppendEntity(static_cast<ApiBlockRecord*>(model), &id, entity));
        ASSERT_EQ(kStatusOk, ObjectClose(entity));
    }
    ASSERT_EQ(kStatusOk, ObjectClose(model));

    // A single no is enough because only BLK is offered; a question about REFD would show in the
    // output checked below.
    const std::string out = Run("b\rn\r", [] { PurgeCommand(); });
    EXPECT_TRUE(Has(out, "Purge block BLK")) << out;
    EXPECT_FALSE(Has(out, "REFD")) << out;
    const std::string styles = Run("st\rn\r", [] { PurgeCommand(); });
    EXPECT_TRUE(Has(styles, "Purge text style SPARE")) << styles;
    EXPECT_FALSE(Has(styles, "TSTYLE")) << styles;
}

TEST_F(PurgeDrawingTest, AnApplicationNamedInExtendedDataIsNotOffered) {
    // The next call installs hooks that the fixture's TearDown does not put back, so the test
    // keeps the earlier ones and restores them itself at the end.
    const DbObjectRootHooks saved = DbObjectRootGetHooks();
    ExtDataHooksInstall();
    PurgeInstall();
    Append(kLegacyTableAppId, Entry("MYAPP"));
    Append(kLegacyTableAppId, Entry("OTHERAPP"));
    ApiObject* line = nullptr;
    // The line sits in BLK, which nothing inserts. A walk that started only from the two spaces
    // would miss it and offer MYAPP for purging.
    ASSERT_EQ(kStatusOk, ObjectOpen(&line, FirstMember(IdOf(kLegacyTableBlock, block_)), kOpenForWrite, 0));
    TypedValueNode data{};
    data.item.code = 1000;
    data.item.value.text = const_cast<char*>("data");
    // The list is linked by hand: the application node comes first and points to the data node, so
    // MYAPP stands ahead of the data that belongs to it.
    TypedValueNode application{&data, {}};
    application.item.code = kGroupCodeApplication;
    application.item.value.text = const_cast<char*>("MYAPP");
    ASSERT_EQ(kStatusOk, DbObjectSetExtDataItems(ObjectImpl(line), &application));
    ASSERT_EQ(kStatusOk, ObjectClose(line));

    const std::string out = Run("ap\rn\r", [] { PurgeCommand(); });
    EXPECT_TRUE(Has(out, "Purge registered application OTHERAPP")) << out;
    EXPECT_FALSE(Has(out, "MYAPP")) << "named by the extended data of an entity in an unreferenced block";
    EXPECT_GE(IndexOf(kLegacyTableAppId, "OTHERAPP"), 0) << "no keeps it";
    DbObjectRootSetHooks(saved);
}

// ---- Marking ----------------------------------------------------------------------------------------------

TEST_F(PurgeDrawingTest, MarkingByClassAndMode) {
    // Builds a chain for the marks to travel along: BLK holds the line, the line is on INBLOCK,
    // and INBLOCK is given DASHED as its linetype below.
    const ObjectId layer = IdOf(kLegacyTableLayer, inBlock_);
    const ObjectId linetype = IdOf(kLegacyTableLinetype, dashed_);
    {
        ApiObject* object = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&object, layer, kOpenForWrite, 0));
        ASSERT_EQ(kStatusOk, ApiLayerRecordSetLinetypeId(static_cast<ApiLayerRecord*>(object), linetype));
        ASSERT_EQ(kStatusOk, ObjectClose(object));
    }
    const ObjectId block = IdOf(kLegacyTableBlock, block_);
    const ObjectId line = FirstMember(block);
    ASSERT_NE(kNullObjectId, line);
    struct Case {
        const char* what;
        ObjectId target;
        int mode;
        int block, line, layer, linetype;  // referenced afterwards (after clearing everything)
    };
    // The mode is passed on to the members. Walking the block walks its line, which marks the
    // line, its layer and the linetype but not the block, giving 0, 1, 1, 1. Marking the block
    // marks the block and its line, and marking a line stops there, giving 1, 1, 0, 0.
    const Case cases[] = {
        {"layer walk: its linetype", layer, kMarkWalk, 0, 0, 0, 1},
        {"layer mark: itself and its linetype", layer, kMarkSet, 0, 0, 1, 1},
        {"entity walk: layer, linetype and itself", line, kMarkWalk, 0, 1, 1, 1},
        {"entity mark: itself only", line, kMarkSet, 0, 1, 0, 0},
        {"block walk: down into its members", block, kMarkWalk, 0, 1, 1, 1},
        {"block mark: itself and its members", block, kMarkSet, 1, 1, 0, 0},
        {"second mark: not the reference mark", layer, kMarkSecondSet, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Marks stay on the objects from one case to the next, so all four are cleared first and
        // then checked; otherwise an expected 1 could be left over from the case before.
        for (ObjectId id : {block, line, layer, linetype}) MarkIdUnset(id);
        for (ObjectId id : {block, line, layer, linetype}) ASSERT_EQ(0, Referenced(id));
        ApiObject* object = nullptr;
        // Opening for read is enough to set marks, but the object does have to be open: marking a
        // closed one ends the process, as the death test shows.
        ASSERT_EQ(kStatusOk, ObjectOpen(&object, c.target, kOpenForRead, 0));
        MarkStepOfMode(object, c.mode);
        ASSERT_EQ(kStatusOk, ObjectClose(object));
        EXPECT_EQ(c.block, Referenced(block));
        EXPECT_EQ(c.line, Referenced(line));
        EXPECT_EQ(c.layer, Referenced(layer));
        EXPECT_EQ(c.linetype, Referenced(linetype));
    }
    // Clearing an entity clears its layer and the layer's linetype.
    MarkId(layer);
    MarkIdUnset(line);
    EXPECT_EQ(0, Referenced(layer));
    EXPECT_EQ(0, Referenced(linetype));
}

TEST_F(TableCommandsTest, ADictionaryMarksTheObjectsOfItsEntries) {
    ApiDictionary* root = nullptr;
    ASSERT_EQ(kStatusOk, ApiDatabaseGetRootDictionary(first_, &root, kOpenForRead));
    ObjectId styles = kNullObjectId;
    ASSERT_EQ(kStatusOk, ApiDictionaryGetIdAt(root, kMlineStyleDictionaryKey, &styles));
    ASSERT_EQ(kStatusOk, ObjectClose(root));
    ApiObject* object = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&object, styles, kOpenForRead, 0));
    ObjectId standard = kNullObjectId;
    ASSERT_EQ(kStatusOk,
              ApiDictionaryGetIdAt(static_cast<ApiDictionary*>(object), kDefaultMlineStyleName, &standard));
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    // Marking the dictionary marks both it and the style it holds, and clearing it clears both.
    // The walk then starts from zero and marks the style alone, the same difference between mark
    // and walk that blocks show.
    MarkId(styles);
    EXPECT_EQ(1, Referenced(styles));
    EXPECT_EQ(1, Referenced(standard));
    MarkIdUnset(styles);
    EXPECT_EQ(0, Referenced(styles));
    EXPECT_EQ(0, Referenced(standard));
    MarkIdWalk(styles);
    EXPECT_EQ(0, Referenced(styles));
    EXPECT_EQ(1, Referenced(standard));
}

TEST_F(TableCommandsTest, BlocksThatInsertEachOtherAreMarkedOnce) {
    // A damaged drawing: A inserts B and B inserts A. Marking stops at a block already marked.
    const ObjectId a = IdOf(kLegacyTableBlock, Append(kLegacyTableBlock, Entry("A")));
    const ObjectId b = IdOf(kLegacyTableBlock, Append(kLegacyTableBlock, Entry("B")));
    // Two passes build the ring: the first puts a reference to B into A, the second a reference to
    // A into B. Both records have to exist before either reference is made.
    for (const auto& [owner, inserted] : {std::pair{a, b}, std::pair{b, a}}) {
        ApiObject* block = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&block, owner, kOpenForWrite, 0));
        auto* reference = new ApiBlockReference();
        ASSERT_EQ(
            kStatusOk,
            static_cast<EntityBlockRefImpl*>(ObjectImpl(reference))->BlockRefSetBlockRecordId(inserted));
        ObjectId id = kNullObjectId;
        ASSERT_EQ(kStatusOk, ApiBlockRecordAppendEntity(static_cast<ApiBlockRecord*>(block), &id, reference));
        ASSERT_EQ(kStatusOk, ObjectClose(reference));
        ASSERT_EQ(kStatusOk, ObjectClose(block));
    }
    // A is marked, its reference leads to B, B is marked, and B's reference leads back to A, which
    // already has its mark, so the marking ends there. Without that check the two blocks would
    // call each other without end.
    MarkId(a);
    EXPECT_EQ(1, Referenced(a));
    EXPECT_EQ(1, Referenced(b));
    MarkIdUnset(b);
    EXPECT_EQ(0, Referenced(b));
    MarkIdWalk(b);
    EXPECT_EQ(1, Referenced(a)) << "B's walk marks the block it inserts";
}

using TableCommandsDeathTest = TableCommandsTest;

TEST_F(TableCommandsDeathTest, MarkingAnObjectThatIsNotOpenIsFatal) {
    ApiObject* object = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&object, IdOf(kLegacyTableLayer, 0), kOpenForRead, 0));
    // Closing leaves the pointer in place but the object no longer open, which is exactly the
    // state the next call must refuse.
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    // The statement runs in a child process, so its exit does not end the test run; the check
    // passes only if that process exits with code 1.
    EXPECT_EXIT(object->MarkReferences(kMarkSet), ExitedWithCode(1), "");
}

// ---- Limits
// -------------------------------------------------------------------------------------------------

TEST_F(TableCommandsTest, LimitsRefuseCornersThatDoNotIncrease) {
    // (0, 0)-(0, 10): x does not increase; the command asks again, and the cancel ends it.
    const std::string out = Run("0,0\r0,10\r\x03", [] { LimitsCommand(); });
    // One refusal and two prompts for the lower left corner show that the command starts again
    // from the first corner instead of asking only for the second. The old limits must still be in
    // place afterwards.
    EXPECT_EQ(1, Count(out, "Invalid limits.")) << out;
    EXPECT_EQ(2, Count(out, "Lower left corner")) << out;
    Point2 ll, ur;
    LimitsGet(0, &ll, &ur);
    EXPECT_EQ(0.0, ll.x);
    EXPECT_EQ(12.0, ur.x);
    EXPECT_EQ(9.0, ur.y);
    // (0, 10)-(10, 5): y does not increase.
    EXPECT_TRUE(Has(Run("0,10\r10,5\r\x03", [] { LimitsCommand(); }), "Invalid limits."));
}

TEST_F(TableCommandsTest, TwoEmptyAnswersChangeNothing) {
    UndoLogReset();
    // The two empty answers stand for the lower left and the upper right corner, and each keeps
    // the present value, so the limits stay at (0, 0)-(12, 9).
    const std::string out = Run("\r\r", [] { LimitsCommand(); });
    EXPECT_EQ(0u, ScriptedKeyboard::KeysLeft());
    Point2 ll, ur;
    LimitsGet(0, &ll, &ur);
    EXPECT_EQ(12.0, ur.x);
    EXPECT_EQ(9.0, ur.y);
    EXPECT_FALSE(Has(out, "Invalid")) << out;
    // An empty lower-left with a new upper-right keeps the corner.
    Run("\r20,30\r", [] { LimitsCommand(); });
    LimitsGet(0, &ll, &ur);
    EXPECT_EQ(0.0, ll.x);
    EXPECT_EQ(20.0, ur.x);
    EXPECT_EQ(30.0, ur.y);
}

TEST_F(TableCommandsTest, NewLimitsAndTheCheckAreUndoneAndReadByTheSpaceBounds) {
    // The opening and closing marks bracket everything the command records into one undo step. The
    // corners and the check are set in separate brackets, so they can be taken back one at a time.
    UndoCommandMark(1, "LIMITS");
    Run("1,2\r30,40\r", [] { LimitsCommand(); });
    UndoCommandMark(0, nullptr);
    SpaceBounds bounds{};
    SpaceBoundsGet(0, &bounds);
    EXPECT_EQ(1.0, bounds.limitsMin.x);
    EXPECT_EQ(2.0, bounds.limitsMin.y);
    EXPECT_EQ(30.0, bounds.limitsMax.x);
    EXPECT_EQ(40.0, bounds.limitsMax.y);
    EXPECT_EQ(0, bounds.limitsCheck);

    UndoCommandMark(1, "LIMITS");
    Run("on\r", [] { LimitsCommand(); });
    UndoCommandMark(0, nullptr);
    EXPECT_EQ(1, LimitsCheckGet(0));
    // The check is kept in the header slot for model space; the paper space check is separate and
    // must stay 0.
    EXPECT_EQ(1, Copy()->values[kHeaderPosLimitsCheckModel]);
    EXPECT_EQ(0, LimitsCheckGet(1));

    // Each replay takes back one bracketed command, newest first: this one switches the check off
    // again, and the next restores the corners to (0, 0)-(12, 9).
    EXPECT_EQ(0, UndoReplay(1, 1));
    EXPECT_EQ(0, LimitsCheckGet(0));
    EXPECT_EQ(0, UndoReplay(1, 1));
    SpaceBoundsGet(0, &bounds);
    EXPECT_EQ(0.0, bounds.limitsMin.x);
    EXPECT_EQ(0.0, bounds.limitsMin.y);
    EXPECT_EQ(12.0, bounds.limitsMax.x);
    EXPECT_EQ(9.0, bounds.limitsMax.y);
}

TEST_F(TableCommandsTest, PaperSpaceUsesThePaperPairWithLayoutModeOff) {
    TestViewportList list;
    ASSERT_NE(nullptr, list.Add(1, 1));
    Viewport* tiled = list.Add(2, 0);
    ASSERT_NE(nullptr, tiled);
    // The overall paper view has to head the list before the command runs, since the case is about
    // paper space with a tiled viewport behind it.
    ASSERT_EQ(&OverallPaperView, ViewportListHead);
    // A viewport that shows its grid is regenerated between saved display-list heads.
    tiled->gridShown = 1;
    tiled->gridState = 0;
    // Both the head and its successor are kept, because the command may swap heads while it
    // regenerates and the old chain must come back whole, not just its first element.
    Viewport* const chainHead = ActiveChainHead;
    Viewport* const chainSecond = chainHead ? chainHead->chainNext : nullptr;
    EXPECT_EQ(0, LimitsSpace()) << "layout mode on: model space";
    // Switching layout mode off in the header is all it takes for LimitsSpace to answer 1, so the
    // commands below act on the paper pair.
    Copy()->values[kHeaderPosLayoutMode] = 0;
    EXPECT_EQ(1, LimitsSpace());

    // Both commands share one queue of keys: the first reads the two corners and the second reads
    // "off". The negative corner is valid because both coordinates still increase, from -5 to 50
    // and from -5 to 40.
    const std::string out = Run("-5,-5\r50,40\roff\r", [] {
        LimitsCommand();
        LimitsCommand();
    });
    EXPECT_TRUE(Has(out, "Reset Paper space limits")) << out;
    Point2 ll, ur;
    LimitsGet(1, &ll, &ur);
    EXPECT_EQ(-5.0, ll.x);
    EXPECT_EQ(40.0, ur.y);
    LimitsGet(0, &ll, &ur);
    EXPECT_EQ(0.0, ll.x) << "the model pair stays";
    EXPECT_EQ(9.0, ur.y);
    EXPECT_EQ(chainHead, ActiveChainHead) << "the heads come back";
    if (chainHead) {
        EXPECT_EQ(chainSecond, chainHead->chainNext);
    }
    Run("on\r", [] { LimitsCommand(); });
    // The check goes on for paper space only, the mirror image of the model space case, so the two
    // flags are kept apart in both directions.
    EXPECT_EQ(1, LimitsCheckGet(1));
    EXPECT_EQ(0, LimitsCheckGet(0));
    // Layout mode is switched on again, as it was when the test began.
    Copy()->values[kHeaderPosLayoutMode] = 1;
}

}  // namespace table_commands_test
}  // namespace drafter
