// Tests of the header variables' accessors by position (member and legacy copy, refusals, side effects)
// and of the date arithmetic.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "database/core/database_impl.h"
#include "database/core/date_value.h"
#include "database/tables/header_vars.h"
#include "database/tables/legacy_table.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/tables/symbol_table.h"
#include "foundation/class_families.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/pool.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"

namespace drafter {
namespace header_vars_access_test {

// The side effects seen, as (position, old, new).
struct SideEffect {
    int position;
    // Both values travel as doubles, so one record serves integer and real positions alike; a flag
    // going from 0 to 1 appears as 0.0 and 1.0.
    double oldValue;
    double newValue;
};
// The hook lambdas capture nothing, so whatever they record or answer has to live at namespace
// scope. SetUp resets these three variables so that no test sees another's leftovers.
std::vector<SideEffect> g_effects;
int g_locked = 0;
int g_unitsSwitched = 0;

// Each test gets a fresh database that is not current, so the accessors work on the HeaderVars
// members. Calling MakeCurrent switches the same database to the legacy copy, which lets a test
// compare both behaviours.
class HeaderAccessWorld : public testing::Test {
protected:
    // The registry, the services and the object model are started before the database is created,
    // and TearDown ends them after it is deleted. legacy_ is not reset here, so its values survive
    // a TearDown and SetUp pair inside one test.
    void SetUp() override {
        ASSERT_EQ(0, RegistryInit());
        ServicesRegister();
        ObjectModelStartup();
        database_ = new ApiDatabase(0);
        db_ = DatabaseImplOf(database_);
        ASSERT_NE(nullptr, db_);
        ASSERT_EQ(kStatusOk, db_->EnsureHandleTable());
        header_ = db_->HeaderVariables();
        g_effects.clear();
        g_locked = 0;
        g_unitsSwitched = 0;
    }
    // The hooks and the current database are cleared first, because they point at legacy_ and
    // database_, which are about to go. The integer test also calls this between its rows; that
    // works because SetUp replaces database_ and other_ stays null there.
    void TearDown() override {
        HeaderLegacyHooksSet(HeaderLegacyHooks{});
        CurrentDatabaseWrapperSet(nullptr);
        delete other_;
        delete database_;
        ObjectModelShutdown();
        ServicesShutdown();
        RegistryShutdown();
        ObjectPoolDestroy();
        ItemPoolDestroy();
    }

public:
    // Makes the database current with a legacy copy of its own.
    void MakeCurrent() {
        HeaderLegacyHooks hooks;
        // The hooks hold a pointer into the fixture, so a test can write legacy_ directly and the
        // accessors see it at once. The pointer must be withdrawn before the fixture dies.
        hooks.copy = &legacy_;
        // The lock is read at each call, so a test locks and unlocks by changing g_locked without
        // installing the hooks again.
        hooks.editorLocked = [] { return g_locked; };
        hooks.sideEffect = [](HeaderVars*, int position, double oldValue, double newValue) {
            g_effects.push_back({position, oldValue, newValue});
        };
        // Counts the question and returns 0, which means no answer: the mode still changes but no
        // dependent value is recomputed. The units test replaces this hook with one that can
        // answer.
        hooks.unitsSwitched = [](HeaderVars*, std::int32_t, std::int32_t, double*) {
            ++g_unitsSwitched;
            return 0;
        };
        HeaderLegacyHooksSet(hooks);
        CurrentDatabaseWrapperSet(database_);
        // A fatal assertion in a helper leaves just the helper, so after a failure here the
        // calling test still runs on.
        ASSERT_EQ(1, HeaderVarsIsCurrent(header_));
    }
    // Adds the object to the main database and closes it, so that a setter can open it again
    // through its id. The checks are EXPECT because a fatal gtest assertion cannot be used in a
    // function that returns a value.
    ObjectId AddClosed(ApiObject* object) {
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, db_->AddObject(&id, object));
        EXPECT_EQ(kStatusOk, ObjectClose(object));
        return id;
    }

    // The fixture owns database_ and other_ and deletes both; db_ and header_ are borrowed from
    // database_ and become invalid with it.
    ApiDatabase* database_ = nullptr;
    ApiDatabase* other_ = nullptr;
    DatabaseImpl* db_ = nullptr;
    HeaderVars* header_ = nullptr;
    HeaderLegacyCopy legacy_;
};

// ---- Integers: flags and 16-bit values --------------------------------------------------------------------

struct IntCase {
    int position;
    int current;
    std::int32_t value;
    // For a refused row the test compares the member with the value read before the call, so the
    // member and legacy columns of such a row are not checked.
    int status;
    std::int32_t member;  // the member afterwards (the getter of a database that is not current)
    std::int32_t legacy;  // the legacy copy afterwards (current only)
};

using HeaderAccessInts = HeaderAccessWorld;

// Every row sets one value in a new database and reads it back through the same getter, first from
// the legacy copy if the row is current, then from the member. For position 14 with value 5 the
// current row reads 1 from the legacy copy and 5 from the member.
TEST_F(HeaderAccessInts, PositionCurrentAndValueAgainstStatusMemberAndLegacy) {
    const std::vector<IntCase> cases = {
        // A flag keeps the value in the member and 0 or 1 in the legacy copy.
        {14, 0, 5, 0, 5, 0},
        {14, 1, 5, 0, 5, 1},
        {kHeaderPosLayoutMode, 1, 0, 0, 0, 0},
        {126, 1, 7, 0, 7, 1},
        // Ranges of particular 16-bit values.
        {38, 0, 2, 0, 2, 0},
        {38, 0, 3, kStatusValueOutOfRange, 0, 0},
        {47, 1, -1, kStatusValueOutOfRange, 0, 0},
        {kHeaderPosUnitMode, 0, 0, kStatusValueOutOfRange, 2, 0},
        {kHeaderPosUnitMode, 0, 5, 0, 5, 0},
        {48, 0, 0x24, 0, 0x24, 0},
        {48, 0, 5, kStatusBadArgument, 0, 0},
        {48, 0, 0x08, kStatusBadArgument, 0, 0},
        {49, 0, 4, kStatusBadArgument, 0, 0},
        {58, 0, 8, 0, 8, 0},
        {58, 0, 7, kStatusBadArgument, 6, 0},
        {61, 0, 5, 0, 5, 0},
        {61, 0, 8, kStatusBadArgument, 6, 0},
        {65, 0, 1, kStatusValueOutOfRange, 6, 0},
        {65, 0, 48, 0, 48, 0},
        {65, 0, 49, kStatusValueOutOfRange, 6, 0},
        {40, 0, 70000, kStatusValueOutOfRange, 0, 0},
        {123, 1, -12, 0, -12, -12},
        // Positions of other kinds.
        {11, 0, 1, kStatusBadArgument, 0, 0},
        {69, 0, 1, kStatusBadArgument, 0, 0},
        {0, 0, 1, kStatusBadArgument, 0, 0},
        {128, 0, 1, kStatusBadArgument, 0, 0},
    };
    for (const IntCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "position " << c.position << " current " << c.current << " value " << c.value);
        // Rebuilding the world for each row keeps the member at its default, so a value accepted
        // in one row cannot hide a wrong refusal in the next.
        TearDown();
        SetUp();
        std::int32_t before = 0;
        // Read before MakeCurrent, so this is the member's default and not the legacy value. The
        // status also tells whether the position holds an integer at all.
        const int known = HeaderVarsGetInt(header_, c.position, &before);
        if (c.current) MakeCurrent();
        EXPECT_EQ(c.status, HeaderVarsSetInt(header_, c.position, c.value));
        // Positions that are not integers, such as 11 or 128, have nothing to read back; for them
        // the refusal by the setter is the whole check.
        if (known != kStatusOk) continue;
        if (c.current) {
            // The start value -99 appears nowhere in the table, so a getter that reports success
            // without writing its result is caught.
            std::int32_t got = -99;
            ASSERT_EQ(kStatusOk, HeaderVarsGetInt(header_, c.position, &got));
            if (c.status == kStatusOk) {
                EXPECT_EQ(c.legacy, got) << "the legacy copy";
            }
            // Without the hooks the database no longer counts as current, and the same getter now
            // answers the member.
            HeaderLegacyHooksSet(HeaderLegacyHooks{});
        }
        std::int32_t member = -99;
        ASSERT_EQ(kStatusOk, HeaderVarsGetInt(header_, c.position, &member));
        EXPECT_EQ(c.status == kStatusOk ? c.member : before, member)
            << "the member (a refusal changes nothing)";
    }
}

// Walks through the lock, the reported changes and the units question in one sequence. The steps
// build on each other, since each accepted set leaves its value in the legacy copy as the old
// value of the next.
TEST_F(HeaderAccessInts, LockSideEffectsAndTheUnitQuestionOnlyForTheCurrentDatabase) {
    // Not current: no lock, no side effects.
    g_locked = 1;
    EXPECT_EQ(kStatusOk, HeaderVarsSetInt(header_, 12, 0));
    EXPECT_TRUE(g_effects.empty());

    MakeCurrent();
    EXPECT_EQ(kStatusHeaderLocked, HeaderVarsSetInt(header_, 12, 1));
    EXPECT_EQ(kStatusHeaderLocked, HeaderVarsSetInt(header_, 13, 1));
    // The lock is tested before anything is stored, so the refused calls leave the member as it
    // was.
    EXPECT_EQ(0, header_->flags[0]);
    g_locked = 0;
    EXPECT_EQ(kStatusOk, HeaderVarsSetInt(header_, 13, 1));

    // The layout-mode flag and position 40 tell the layer above with old and new values.
    legacy_.values[kHeaderPosLayoutMode] = 0;
    EXPECT_EQ(kStatusOk, HeaderVarsSetInt(header_, kHeaderPosLayoutMode, 3));
    EXPECT_EQ(kStatusOk, HeaderVarsSetInt(header_, 40, 9));
    // Exactly two entries also shows that the accepted change of position 13 just before reported
    // nothing.
    ASSERT_EQ(2u, g_effects.size());
    EXPECT_EQ(kHeaderPosLayoutMode, g_effects[0].position);
    EXPECT_EQ(0.0, g_effects[0].oldValue);
    EXPECT_EQ(1.0, g_effects[0].newValue) << "the legacy value, 0 or 1";
    EXPECT_EQ(40, g_effects[1].position);

    // Units into 3 or 4 from another mode ask only while option bit 2 is set.
    legacy_.values[kHeaderPosUnitMode] = 2;
    // The mode goes from 2 to 3, which would qualify for the question, but the option bit is not
    // set yet.
    EXPECT_EQ(kStatusOk, HeaderVarsSetInt(header_, kHeaderPosUnitMode, 3));
    EXPECT_EQ(0, g_unitsSwitched);
    legacy_.values[kHeaderPosOptionBits] = 2;
    // The previous call left 3 in the legacy copy, and a change from 3 to 4 asks nothing. Putting
    // 2 back makes the next call a change from an unscaled mode again.
    legacy_.values[kHeaderPosUnitMode] = 2;
    EXPECT_EQ(kStatusOk, HeaderVarsSetInt(header_, kHeaderPosUnitMode, 4));
    EXPECT_EQ(1, g_unitsSwitched);
    EXPECT_EQ(kStatusOk, HeaderVarsSetInt(header_, kHeaderPosUnitMode, 3));
    EXPECT_EQ(1, g_unitsSwitched) << "from 4 to 3 asks nothing";
}

// ---- Reals, texts, colours, dates ------------------------------------------------------------------------

using HeaderAccessValues = HeaderAccessWorld;

// Covers storing by position, the refusal of a zero text height, and which of the two copies the
// getter answers.
TEST_F(HeaderAccessValues, RealsFollowTheRuleAndTextHeightRefusesZero) {
    EXPECT_EQ(kStatusOk, HeaderVarsSetReal(header_, 2, 4.5));
    EXPECT_EQ(4.5, header_->unitReals[1]);
    EXPECT_EQ(kStatusBadArgument, HeaderVarsSetReal(header_, kHeaderPosTextHeight, 0.0));
    EXPECT_EQ(kStatusOk, HeaderVarsSetReal(header_, 89, -1.0));
    // The member arrays count from the first position of their kind, while the legacy arrays are
    // indexed by the position itself, as the text height check below shows.
    EXPECT_EQ(-1.0, header_->reals[89 - kHeaderPosReals]);
    double r = 0;
    // Position 5 holds a text, so the real getter refuses it.
    EXPECT_EQ(kStatusBadArgument, HeaderVarsGetReal(header_, 5, &r));

    MakeCurrent();
    // Zero is the refused height; a negative one is accepted and keeps its sign in the legacy
    // copy.
    EXPECT_EQ(kStatusOk, HeaderVarsSetReal(header_, kHeaderPosTextHeight, -0.3));
    EXPECT_EQ(-0.3, legacy_.reals[kHeaderPosTextHeight]);
    // The sets made before MakeCurrent reported nothing, so the text height is the single entry.
    ASSERT_EQ(1u, g_effects.size());
    EXPECT_EQ(kHeaderPosTextHeight, g_effects[0].position);
    // Changing the legacy copy behind the setter's back makes the two copies differ, so the value
    // read shows which one was used.
    legacy_.reals[1] = 8.0;
    ASSERT_EQ(kStatusOk, HeaderVarsGetReal(header_, 1, &r));
    EXPECT_EQ(8.0, r) << "a current database answers the legacy copy";
}

// The same long texts are accepted before MakeCurrent and refused after it, because the limits
// belong to the legacy copy.
TEST_F(HeaderAccessValues, TextLimitsHoldOnlyForTheCurrentDatabase) {
    const std::string long249(249, 'a');
    const std::string long473(473, 'b');
    EXPECT_EQ(kStatusOk, HeaderVarsSetText(header_, 5, long249.c_str()));
    EXPECT_EQ(long249, header_->texts[0]);
    EXPECT_EQ(kStatusOk, HeaderVarsSetText(header_, kHeaderPosText, long473.c_str()));

    MakeCurrent();
    EXPECT_EQ(kStatusNameTooLong, HeaderVarsSetText(header_, 6, long249.c_str()));
    EXPECT_EQ(kStatusNameTooLong, HeaderVarsSetText(header_, kHeaderPosText, long473.c_str()));
    // Dropping one character leaves 472, the longest text this position takes in a current
    // database; 473 was refused just above.
    EXPECT_EQ(kStatusOk, HeaderVarsSetText(header_, kHeaderPosText, long473.substr(1).c_str()));
    EXPECT_EQ(kStatusOk, HeaderVarsSetText(header_, 6, "units"));
    EXPECT_STREQ("units", legacy_.texts[1]);
    EXPECT_STREQ("units", header_->texts[1]);
    char* got = nullptr;
    ASSERT_EQ(kStatusOk, HeaderVarsGetText(header_, 6, &got));
    EXPECT_STREQ("units", got);
    EXPECT_NE(header_->texts[1], got) << "the getter hands a copy";
    // The getter allocates the copy and the caller has to release it with MemFree.
    MemFree(got);
    EXPECT_EQ(kStatusBadArgument, HeaderVarsSetText(header_, 9, "x"));
}

// Colours are checked against their range even when the database is not current. In the legacy
// copy a colour index sits in the same array as the integers, at its own position.
TEST_F(HeaderAccessValues, ColoursAndDates) {
    EXPECT_EQ(kStatusValueOutOfRange, HeaderVarsSetColor(header_, kHeaderPosSecondColor, 257));
    EXPECT_EQ(kStatusValueOutOfRange, HeaderVarsSetColor(header_, kHeaderPosColor, -1));
    EXPECT_EQ(kStatusOk, HeaderVarsSetColor(header_, kHeaderPosSecondColor, 7));
    EXPECT_EQ(7, header_->secondColor.Get());
    MakeCurrent();
    EXPECT_EQ(kStatusOk, HeaderVarsSetColor(header_, kHeaderPosColor, 3));
    EXPECT_EQ(3, legacy_.values[kHeaderPosColor]);
    EXPECT_EQ(3, header_->color.Get());

    ApiDate date;
    date.SetBoth(2451604, 1234);
    EXPECT_EQ(kStatusOk, HeaderVarsSetDate(header_, 92, date));
    date.SetBoth(1, 1);  // the variable keeps its own value
    ApiDate got;
    ASSERT_EQ(kStatusOk, HeaderVarsGetDate(header_, 92, &got));
    EXPECT_EQ(2451604, got.DayNumber());
    EXPECT_EQ(1234, got.Milliseconds());
    // Position 95 is not a date, so it is refused whatever the date holds.
    EXPECT_EQ(kStatusBadArgument, HeaderVarsSetDate(header_, 95, date));
}

// ---- References ----------------------------------------------------------------------------------------

using HeaderAccessIds = HeaderAccessWorld;

// A table can be given by id or as an open object. The refusals are tried first, against a value
// saved beforehand, and then the case in which the setter adopts an object that belongs to no
// database.
TEST_F(HeaderAccessIds, TablesRefuseNullAndOtherDatabasesAndAddAFreeObject) {
    const ObjectId before = header_->tableIds[1];
    EXPECT_EQ(kStatusNullArgument, HeaderVarsSetId(header_, 106, kNullObjectId));
    other_ = new ApiDatabase(0);
    ASSERT_EQ(kStatusOk, DatabaseImplOf(other_)->EnsureHandleTable());
    auto* foreign = new ApiLayerTable();
    ObjectId foreignId = kNullObjectId;
    ASSERT_EQ(kStatusOk, DatabaseImplOf(other_)->AddObject(&foreignId, foreign));
    // The null id is not the reason for this refusal: when an object is passed it is the object's
    // database that counts. The next line reaches the same status through the id alone.
    EXPECT_EQ(kStatusOtherDatabase, HeaderVarsSetId(header_, 106, kNullObjectId, foreign));
    EXPECT_EQ(kStatusOtherDatabase, HeaderVarsSetId(header_, 106, foreignId));
    EXPECT_EQ(before, header_->tableIds[1]) << "a refusal changes nothing";
    ASSERT_EQ(kStatusOk, ObjectClose(foreign));

    // A table of no database is added first.
    auto* layers = new ApiLayerTable();
    // The setter adds the table to the header's own database and stores the id it receives. The
    // object stays open, so the test closes it afterwards.
    ASSERT_EQ(kStatusOk, HeaderVarsSetId(header_, 106, kNullObjectId, layers));
    ObjectId got = kNullObjectId;
    ASSERT_EQ(kStatusOk, HeaderVarsGetId(header_, 106, &got));
    EXPECT_NE(kNullObjectId, got);
    EXPECT_EQ(database_, DbObjectDatabase(layers));
    ASSERT_EQ(kStatusOk, ObjectClose(layers));
    // Positions 110 and beyond skip the current-record slot.
    const ObjectId viewports = AddClosed(new ApiViewportTable());
    ASSERT_EQ(kStatusOk, HeaderVarsSetId(header_, 111, viewports));
    // Position 106 is index 1, so plain counting would put 111 at index 6; the skipped slot moves
    // it to 7.
    EXPECT_EQ(viewports, header_->tableIds[7]);
    EXPECT_EQ(kNullObjectId, header_->tableIds[kHeaderCurrentRecordSlot]);
}

// A special record can be set once: the same id again is accepted, another one is refused. A null
// id is also answered with success and is therefore not treated as a conflict.
TEST_F(HeaderAccessIds, SpecialRecordsKeepTheirFirstValueAndLayersMustBeUsable) {
    const ObjectId a = AddClosed(new ApiLinetypeRecord());
    const ObjectId b = AddClosed(new ApiLinetypeRecord());
    EXPECT_EQ(kStatusOk, HeaderVarsSetId(header_, 120, a));
    EXPECT_EQ(kStatusOk, HeaderVarsSetId(header_, 120, a));
    EXPECT_EQ(kStatusBadArgument, HeaderVarsSetId(header_, 120, b));
    EXPECT_EQ(a, header_->specialIds[2]);
    EXPECT_EQ(kStatusOk, HeaderVarsSetId(header_, 120, kNullObjectId));

    auto* frozen = new ApiLayerRecord();
    // The flag is set directly on the implementation while the record belongs to no database, so
    // no open or close is needed for the change.
    static_cast<LayerRecordImpl*>(TableRecordImplOf(frozen))->flags[0] = 1;
    const ObjectId frozenId = AddClosed(frozen);
    EXPECT_EQ(kStatusBadArgument, HeaderVarsSetId(header_, 97, frozenId));
    const ObjectId plain = AddClosed(new ApiLayerRecord());
    EXPECT_EQ(kStatusOk, HeaderVarsSetId(header_, 97, plain));
    EXPECT_EQ(plain, header_->currentIds[0]);
}

// Plays the part of the text style table for the two hooks below; an id's place in the vector is
// its index.
std::vector<ObjectId> g_styleTable;

// For a current record the member keeps the id and the legacy copy keeps the index in the table.
// The two hooks translate between them, and the test makes the copies disagree to show which one
// wins.
TEST_F(HeaderAccessIds, CurrentRecordsKeepTheirTableIndexAndTheTextStyleFallsBackToTheFirst) {
    const ObjectId first = AddClosed(new ApiTextStyleRecord());
    const ObjectId second = AddClosed(new ApiTextStyleRecord());
    g_styleTable = {first, second};
    MakeCurrent();
    // Starts from the hooks MakeCurrent installed, so the legacy copy, the lock and the counters
    // stay connected while two more are added.
    HeaderLegacyHooks hooks = HeaderLegacyHooksGet();
    // The setter uses this to turn the id into the index it stores. The output is written on a hit
    // only, and the failure status is what the setter hands back to its caller.
    hooks.recordIndexOf = [](const HeaderVars*, int, ObjectId id, std::int32_t* out) -> int {
        for (std::size_t i = 0; i < g_styleTable.size(); ++i) {
            if (g_styleTable[i] == id) {
                *out = static_cast<std::int32_t>(i);
                return kStatusOk;
            }
        }
        return kStatusIdNotInTable;
    };
    hooks.recordAtIndex = [](const HeaderVars*, int, std::int32_t index, ObjectId* out) -> int {
        // Refuses negative indexes and those past the end, which is what drives the getter into
        // its fallback below.
        if (index < 0 || index >= static_cast<std::int32_t>(g_styleTable.size()))
            return kStatusIndexOutOfRange;
        *out = g_styleTable[static_cast<std::size_t>(index)];
        return kStatusOk;
    };
    HeaderLegacyHooksSet(hooks);
    const int style = kHeaderPosCurrentIds + 1;
    ASSERT_EQ(kStatusOk, HeaderVarsSetId(header_, style, second));
    EXPECT_EQ(1, legacy_.values[style]);
    EXPECT_EQ(second, header_->currentIds[1]);
    ObjectId got = kNullObjectId;
    // The member still names the second record, so an answer of the first can come from the legacy
    // index alone.
    legacy_.values[style] = 0;
    ASSERT_EQ(kStatusOk, HeaderVarsGetId(header_, style, &got));
    EXPECT_EQ(first, got) << "the legacy index decides for the current database";
    // Index 7 lies outside the two-entry table. For the text style the getter then takes index 0
    // and writes it back, although the member holds a valid id.
    legacy_.values[style] = 7;
    ASSERT_EQ(kStatusOk, HeaderVarsGetId(header_, style, &got));
    EXPECT_EQ(first, got);
    EXPECT_EQ(0, legacy_.values[style]) << "the legacy index is repaired";
    // Another record position falls back to the member.
    legacy_.values[kHeaderPosCurrentIds + 2] = 9;
    header_->currentIds[2] = second;
    ASSERT_EQ(kStatusOk, HeaderVarsGetId(header_, kHeaderPosCurrentIds + 2, &got));
    EXPECT_EQ(second, got);
    // A record the table does not know is refused with the hook's status, nothing changes.
    EXPECT_EQ(kStatusIdNotInTable, HeaderVarsSetId(header_, style, AddClosed(new ApiTextStyleRecord())));
    EXPECT_EQ(second, header_->currentIds[1]);
}

// ---- The units switch ------------------------------------------------------------------------------------

double g_unitsAnswer = 0.0;  // the user's answer to the units question; 0: no answer

using HeaderAccessUnits = HeaderAccessWorld;

// Entering mode 3 or 4 from another mode asks once for a factor and derives the dependent values
// from it. The test runs the refusal, the answer, and the changes that must not ask.
TEST_F(HeaderAccessUnits, SwitchingIntoAScaledModeRecomputesTheDependentValuesOnce) {
    ASSERT_NE(-1, MsgTableOpen(MsgTableDefaultPath(), nullptr));
    MakeCurrent();
    HeaderLegacyHooks hooks = HeaderLegacyHooksGet();
    // Replaces the counting hook: it still counts, but also hands over g_unitsAnswer and returns 1
    // when that is not zero.
    hooks.unitsSwitched = [](HeaderVars*, std::int32_t, std::int32_t, double* answer) {
        ++g_unitsSwitched;
        *answer = g_unitsAnswer;
        return g_unitsAnswer != 0.0 ? 1 : 0;
    };
    HeaderLegacyHooksSet(hooks);
    ASSERT_EQ(kStatusOk, HeaderVarsSetReal(header_, 1, 12.0));
    ASSERT_EQ(kStatusOk, HeaderVarsSetReal(header_, 2, 1.0));
    ASSERT_EQ(kStatusOk, HeaderVarsSetText(header_, 7, "inch"));
    legacy_.values[kHeaderPosOptionBits] = 2;
    legacy_.values[kHeaderPosUnitMode] = 2;

    // No answer: nothing is recomputed.
    g_unitsAnswer = 0.0;
    // The question is asked, as the counter shows, but the hook returns 0, so position 2 keeps its
    // 1.0.
    ASSERT_EQ(kStatusOk, HeaderVarsSetInt(header_, kHeaderPosUnitMode, 4));
    EXPECT_EQ(1, g_unitsSwitched);
    EXPECT_EQ(1.0, header_->unitReals[1]);

    // With an answer: positions 3, 2 and 4 and texts 6 and 8, in the member and the legacy copy.
    g_unitsAnswer = 25.4;
    // The mode is 4 at this point, and going straight to 3 would not ask. The detour through 1
    // makes the next call enter a scaled mode anew.
    ASSERT_EQ(kStatusOk, HeaderVarsSetInt(header_, kHeaderPosUnitMode, 1));
    ASSERT_EQ(kStatusOk, HeaderVarsSetInt(header_, kHeaderPosUnitMode, 3));
    EXPECT_EQ(2, g_unitsSwitched);
    // Position 3 is position 1 times the answer, 12.0 * 25.4 = 304.8; position 2 becomes 25.4 and
    // position 4 its reciprocal. The products are compared with a tolerance for rounding.
    EXPECT_DOUBLE_EQ(12.0 * 25.4, header_->unitReals[2]);
    EXPECT_DOUBLE_EQ(12.0 * 25.4, legacy_.reals[3]);
    EXPECT_DOUBLE_EQ(25.4, header_->unitReals[1]);
    EXPECT_DOUBLE_EQ(25.4, legacy_.reals[2]);
    EXPECT_DOUBLE_EQ(1.0 / 25.4, header_->unitReals[3]);
    EXPECT_EQ(12.0, header_->unitReals[0]) << "position 1 is not recomputed";
    EXPECT_STREQ("25.4", header_->texts[1]);
    // The word in front comes from position 7, which was set to "inch" above.
    EXPECT_STREQ("inch per drawing unit", header_->texts[3]);
    EXPECT_STREQ("inch per drawing unit", legacy_.texts[3]);

    // Between the two scaled modes, and for a database that is not current, nothing is asked or recomputed.
    g_unitsAnswer = 2.0;
    ASSERT_EQ(kStatusOk, HeaderVarsSetInt(header_, kHeaderPosUnitMode, 4));
    EXPECT_EQ(2, g_unitsSwitched);
    EXPECT_DOUBLE_EQ(25.4, header_->unitReals[1]);
    CurrentDatabaseWrapperSet(nullptr);
    ASSERT_EQ(kStatusOk, HeaderVarsSetInt(header_, kHeaderPosUnitMode, 1));
    ASSERT_EQ(kStatusOk, HeaderVarsSetInt(header_, kHeaderPosUnitMode, 3));
    EXPECT_EQ(2, g_unitsSwitched);
    EXPECT_DOUBLE_EQ(25.4, header_->unitReals[1]);

    // A recomputation with an answer that is not positive is refused and changes nothing.
    EXPECT_EQ(kStatusBadArgument, HeaderVarsUnitsRecompute(header_, -1.0));
    EXPECT_EQ(kStatusBadArgument, HeaderVarsUnitsRecompute(header_, 0.0));
    EXPECT_DOUBLE_EQ(25.4, header_->unitReals[1]);
    MsgTableClose(0);
}

TEST_F(HeaderAccessUnits, TextHeightGoesAsItsAbsoluteValueIntoTheCurrentStyleRecord) {
    // Static, so that the lambda can return its address without a capture. The height is set again
    // on the next line because a static keeps its value if the test is repeated in one process.
    static LegacyTableEntry style{};
    style.lastHeight = 0.0;
    MakeCurrent();
    HeaderLegacyHooks hooks = HeaderLegacyHooksGet();
    hooks.textStyleEntry = []() -> LegacyTableEntry* { return &style; };
    HeaderLegacyHooksSet(hooks);
    ASSERT_EQ(kStatusOk, HeaderVarsSetReal(header_, kHeaderPosTextHeight, -2.5));
    // The style entry receives 2.5 while the member keeps -2.5, so the sign survives in the header
    // alone. The refused zero further down must not reach the entry either.
    EXPECT_EQ(2.5, style.lastHeight);
    EXPECT_EQ(-2.5, header_->reals[kHeaderPosTextHeight - kHeaderPosReals]);
    EXPECT_EQ(kStatusBadArgument, HeaderVarsSetReal(header_, kHeaderPosTextHeight, 0.0));
    EXPECT_EQ(2.5, style.lastHeight);
}

// ---- Dimension variables ---------------------------------------------------------------------------------

using HeaderAccessDims = HeaderAccessWorld;

// Each code is set to -2.5 and then to 0.0, and both copies are checked. Code 144 is the row where
// they differ: the member keeps -2.5 and the legacy copy holds 2.5.
TEST_F(HeaderAccessDims, RealsStoreAbsoluteValuesOrTheirSignAndSomeRefuseZero) {
    struct Case {
        int code;
        double member, legacy;  // after setting -2.5
        bool refusesZero;
    } cases[] = {
        {40, 2.5, 2.5, false},    {41, 2.5, 2.5, false},   {42, 2.5, 2.5, false},    {43, 2.5, 2.5, false},
        {44, 2.5, 2.5, false},    {45, 2.5, 2.5, false},   {46, 2.5, 2.5, false},    {47, -2.5, -2.5, false},
        {48, -2.5, -2.5, false},  {140, 2.5, 2.5, true},   {141, -2.5, -2.5, false}, {142, 2.5, 2.5, false},
        {143, 2.5, 2.5, true},    {144, -2.5, 2.5, true},  {145, -2.5, -2.5, false}, {146, 2.5, 2.5, true},
        {147, -2.5, -2.5, false},
    };
    MakeCurrent();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The lookup result is used without a check, so every code in the table above must be a
        // known dimension variable.
        const int place = DimVarsFieldOfCode(c.code)->index;
        ASSERT_EQ(kStatusOk, HeaderVarsSetDimReal(header_, c.code, -2.5));
        EXPECT_EQ(c.member, header_->dimVars.reals[place]);
        EXPECT_EQ(c.legacy, legacy_.dimVars.reals[place]);
        double got = 0.0;
        ASSERT_EQ(kStatusOk, HeaderVarsGetDimReal(header_, c.code, &got));
        EXPECT_EQ(c.legacy, got) << "the current database answers the legacy copy";
        EXPECT_EQ(c.refusesZero ? kStatusBadArgument : kStatusOk, HeaderVarsSetDimReal(header_, c.code, 0.0));
        // A refused zero leaves the value from the first set, so code 140 still holds 2.5, whereas
        // code 40 accepts it and now holds 0.0.
        EXPECT_EQ(c.refusesZero ? c.member : 0.0, header_->dimVars.reals[place]);
    }
    EXPECT_EQ(kStatusBadArgument, HeaderVarsSetDimReal(header_, 71, 1.0)) << "a flag is not a real";
    EXPECT_EQ(kStatusBadArgument, HeaderVarsSetDimReal(header_, 49, 1.0)) << "no such variable";
}

// The rows depend on their order: a refused row expects the value the row before it stored, so 128
// for code 171 must still read -2. Unlike the header flags, a dimension flag set to 5 reads back
// as 1 even from the member.
TEST_F(HeaderAccessDims, FlagsBytesShortsAndColoursCheckTheirRanges) {
    struct Case {
        int code;
        std::int32_t value;
        int status;
        std::int32_t got;  // the getter afterwards
    } cases[] = {
        {73, 5, kStatusOk, 1},
        {171, -2, kStatusOk, -2},
        {171, 128, kStatusValueOutOfRange, -2},
        {283, 255, kStatusOk, 255},
        {283, -1, kStatusValueOutOfRange, 255},
        {270, -300, kStatusOk, -300},
        {270, 40000, kStatusValueOutOfRange, -300},
        {40, 1, kStatusBadArgument, 0},
    };
    // The first pass reads the members, the second the legacy copy; the expected values are the
    // same for both.
    for (int current = 0; current < 2; ++current) {
        if (current) MakeCurrent();
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "code " << c.code << " current " << current);
            EXPECT_EQ(c.status, HeaderVarsSetDimInt(header_, c.code, c.value));
            std::int32_t got = 0;
            // A code of another kind has no integer to read back, so its row ends with the status.
            if (c.status != kStatusBadArgument) {
                ASSERT_EQ(kStatusOk, HeaderVarsGetDimInt(header_, c.code, &got));
                EXPECT_EQ(c.got, got);
            }
        }
    }
    // The two exclusive flags clear each other in the member and the legacy copy.
    ASSERT_EQ(kStatusOk, HeaderVarsSetDimInt(header_, 71, 1));
    // Setting 72 to 1 drops 71 to 0 in both copies. Setting 71 again reverses this, and the later
    // 0 for 72 leaves 71 at 1.
    ASSERT_EQ(kStatusOk, HeaderVarsSetDimInt(header_, 72, 1));
    EXPECT_EQ(0, header_->dimVars.flags[0]);
    EXPECT_EQ(0, legacy_.dimVars.flags[0]);
    EXPECT_EQ(1, legacy_.dimVars.flags[1]);
    ASSERT_EQ(kStatusOk, HeaderVarsSetDimInt(header_, 71, 1));
    EXPECT_EQ(0, header_->dimVars.flags[1]);
    ASSERT_EQ(kStatusOk, HeaderVarsSetDimInt(header_, 72, 0));
    EXPECT_EQ(1, header_->dimVars.flags[0]) << "clearing one leaves the other";

    EXPECT_EQ(kStatusValueOutOfRange, HeaderVarsSetDimColor(header_, 177, 257));
    // 256 is the highest index accepted; 257 was refused just before.
    ASSERT_EQ(kStatusOk, HeaderVarsSetDimColor(header_, 177, 256));
    std::int32_t index = 0;
    ASSERT_EQ(kStatusOk, HeaderVarsGetDimColor(header_, 177, &index));
    EXPECT_EQ(256, index);
    EXPECT_EQ(256, header_->dimVars.colors[1].Get());
    EXPECT_EQ(kStatusBadArgument, HeaderVarsSetDimColor(header_, 176 + 100, 1));
}

// Codes 3 and 4 are plain texts, 5 to 7 name blocks. Names are checked for their form in either
// state, but the length limit and the search for the block apply to the current database.
TEST_F(HeaderAccessDims, TextsAndBlockNames) {
    const std::string longText(121, 'x');
    // Not current: any length, a valid block name without a block.
    EXPECT_EQ(kStatusOk, HeaderVarsSetDimText(header_, 3, longText.c_str()));
    EXPECT_EQ(kStatusOk, HeaderVarsSetDimText(header_, 5, "open30"));
    EXPECT_STREQ("OPEN30", header_->dimVars.texts[2]) << "block names are normalised";
    EXPECT_EQ(kStatusBadArgument, HeaderVarsSetDimText(header_, 6, "bad*name"));
    // The special name for no block is stored as an empty text and not literally.
    EXPECT_EQ(kStatusOk, HeaderVarsSetDimText(header_, 6, kDimBlockNameNone));
    EXPECT_STREQ("", header_->dimVars.texts[3]);

    // Current: a 121-character text is too long, and a block name must name a block of the drawing.
    auto* blocks = new ApiBlockTable();
    ObjectId tableId = kNullObjectId;
    // The table stays open after it is added so that the record can go in, and the record gets its
    // name before that. Both are closed before the header is given the table's id.
    ASSERT_EQ(kStatusOk, db_->AddObject(&tableId, blocks));
    auto* record = new ApiBlockRecord();
    TableRecordImplOf(record)->SetName("ARROWS");
    ObjectId recordId = kNullObjectId;
    ASSERT_EQ(kStatusOk, SymbolTableImplOf(blocks)->TableAddRecord(&recordId, record, 0, 0));
    ASSERT_EQ(kStatusOk, ObjectClose(record));
    ASSERT_EQ(kStatusOk, ObjectClose(blocks));
    ASSERT_EQ(kStatusOk, HeaderVarsSetId(header_, kHeaderPosTables, tableId));
    MakeCurrent();
    EXPECT_EQ(kStatusNameTooLong, HeaderVarsSetDimText(header_, 4, longText.c_str()));
    // One character less makes 120, which is the longest text accepted here.
    EXPECT_EQ(kStatusOk, HeaderVarsSetDimText(header_, 4, longText.substr(1).c_str()));
    EXPECT_STREQ(longText.substr(1).c_str(), legacy_.dimVars.texts[1]);
    // The same name was accepted for code 5 earlier; now it is refused because the drawing's table
    // holds no such block.
    EXPECT_EQ(kStatusBadArgument, HeaderVarsSetDimText(header_, 7, "open30"));
    EXPECT_STREQ("", header_->dimVars.texts[4]) << "a refusal changes nothing";
    // The name is normalised to upper case before the search, which is why it finds ARROWS.
    EXPECT_EQ(kStatusOk, HeaderVarsSetDimText(header_, 7, "arrows"));
    EXPECT_STREQ("ARROWS", header_->dimVars.texts[4]);
    EXPECT_STREQ("ARROWS", legacy_.dimVars.texts[4]);
    char* got = nullptr;
    ASSERT_EQ(kStatusOk, HeaderVarsGetDimText(header_, 7, &got));
    EXPECT_STREQ("ARROWS", got);
    MemFree(got);
    // A null text is accepted and clears the value.
    EXPECT_EQ(kStatusOk, HeaderVarsSetDimText(header_, 7, nullptr));
    EXPECT_STREQ("", legacy_.dimVars.texts[4]);
}


// ---- Dates -----------------------------------------------------------------------------------------------

TEST(HeaderAccessDate, CalendarNormaliseRealAndArithmetic) {
    DateImpl leap;
    leap.SetDateFields(2, 29, 2000);
    DateImpl march;
    march.SetDateFields(3, 1, 2000);
    EXPECT_EQ(1, march.DayNumber() - leap.DayNumber());
    // January has 31 days and February 29 is 28 days after February 1, so both terms are added to
    // the number of January 1.
    EXPECT_EQ(DateToDayNumber(1, 1, 2000) + 31 + 28, leap.DayNumber());

    struct Case {
        std::int32_t day, ms;
        std::int32_t wantDay, wantMs;
    };
    const std::vector<Case> cases = {
        {10, kMillisecondsPerDay, 11, 0},
        {10, -1, 9, kMillisecondsPerDay - 1},
        {10, 3 * kMillisecondsPerDay + 5, 13, 5},
        {10, -2 * kMillisecondsPerDay, 8, 0},
        {10, 86399999, 10, 86399999},
    };
    for (const Case& c : cases) {
        DateImpl d;
        d.SetBoth(c.day, c.ms);
        // Before normalising, a date is valid when its milliseconds lie between 0 and 86399999;
        // afterwards every row must be.
        EXPECT_EQ(c.ms >= 0 && c.ms <= 86399999 ? 1 : 0, DateIsValid(&d));
        // Whole days are carried and the remainder is never negative: day 10 with -1 ms becomes
        // day 9 with 86399999 ms, while exactly minus two days gives day 8 with 0 ms and not day 7
        // with a full day.
        DateNormalise(&d);
        EXPECT_EQ(c.wantDay, d.DayNumber()) << c.ms;
        EXPECT_EQ(c.wantMs, d.Milliseconds()) << c.ms;
        EXPECT_EQ(1, DateIsValid(&d));
    }

    DateImpl noon;
    noon.SetBoth(2451545, kMillisecondsPerDay / 2);
    EXPECT_DOUBLE_EQ(2451545.5, DateToReal(&noon));
    DateImpl back;
    DateFromReal(&back, 2451545.5);
    EXPECT_EQ(1, DateEquals(&noon, &back));
    // The day is rounded down and not towards zero: -0.25 is day -1 plus three quarters of a day,
    // 64800000 ms.
    DateFromReal(&back, -0.25);
    EXPECT_EQ(-1, back.DayNumber());
    EXPECT_EQ(kMillisecondsPerDay * 3 / 4, back.Milliseconds());

    DateImpl* sum = DateAddNew(&noon, &noon);
    ASSERT_NE(nullptr, sum);
    // The two half days make a whole one, which is carried: 4903090 + 1 = 4903091 with 0 ms left.
    EXPECT_EQ(2 * 2451545 + 1, sum->DayNumber());
    EXPECT_EQ(0, sum->Milliseconds());
    DateImpl* difference = DateSubtractNew(sum, &noon);
    ASSERT_NE(nullptr, difference);
    // The subtraction borrows: 4903091 - 2451545 = 2451546 days and minus half a day, which
    // normalises to day 2451545 at half a day, the original value.
    EXPECT_EQ(1, DateEquals(difference, &noon));
    EXPECT_EQ(2451545, noon.DayNumber()) << "the new forms leave their arguments";
    EXPECT_EQ(0, DateEquals(sum, &noon));
    // The new forms return allocated objects that belong to the caller.
    delete sum;
    delete difference;
}

}  // namespace header_vars_access_test
}  // namespace drafter
