// Tests of the extended-data audit: the value checkers, the structure machine with its repairs, the audit
// of one store, the drawing pass and the acceptance hook.
#include "entities/ext_data_audit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/db_object_root.h"
#include "database/core/handle_node.h"
#include "database/core/handle_table.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/filing/object_reader.h"
#include "database/core/object_services.h"
#include "entities/ext_data.h"
#include "entities/ext_data_filing.h"
#include "foundation/class_families.h"
#include "foundation/memory.h"
#include "foundation/pool.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "foundation/transition_table.h"
#include "tests/entities/ext_data_test_tables.h"
#include "tests/support/console_capture.h"

namespace drafter {
namespace ext_data_audit_test {

// Infinity and NaN are kept apart because the checkers treat them differently: an infinite real,
// distance or point is a fault while a NaN in them passes, yet a NaN in a scale or a direction is
// a fault.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Report lines caught through the audit command's services.
struct Line {
    // Owned copies of the four texts, so that a line can still be compared after the report call
    // has returned.
    std::string name, value, validation, defaultText;
};
// Kept global because the report callback is a plain function pointer and is handed nothing that
// leads to the fixture. SetUp empties it before each test, and a test that audits several cases
// has to empty it between them.
std::vector<Line> g_lines;
// A null text is stored as an empty string, since constructing a std::string from a null pointer
// is undefined. The state argument is ignored, so lines from any audit land in the same list.
void CatchLine(AuditState*, const char* name, const char* value, const char* validation, const char* def) {
    g_lines.push_back({name ? name : "", value ? value : "", validation ? validation : "", def ? def : ""});
}
// Holds just the printed values, in call order. The label and the first argument are dropped.
std::vector<int> g_progress;
void CatchProgress(int, const char*, int value) {
    g_progress.push_back(value);
}

// An audit information bound to a state record, with the report lines caught.
class ExtDataAuditInfo : public testing::Test {
protected:
    // Puts the two catching callbacks in place of the installed services and binds info_ to
    // state_, so a test can set flags and read counters in state_ directly while the audit works
    // through info_. The replaced services are kept for TearDown, because they are global and
    // would otherwise leak into later tests.
    void SetUp() override {
        g_lines.clear();
        g_progress.clear();
        AuditCommandServices services;
        services.reportLine = &CatchLine;
        services.progressPrint = &CatchProgress;
        previous_ = AuditCommandServicesSet(services);
        info_.Attach(&state_);
    }
    void TearDown() override { AuditCommandServicesSet(previous_); }
    // Assigns the whole flag word, so a pass flag set earlier is lost. Resetting state_ clears the
    // flag word in turn, which is why the tests reset first and call Fix afterwards.
    void Fix(bool fix) { state_.flags = fix ? kAuditFlagFix : 0; }

    AuditState state_;
    AuditInfoStateImpl info_;
    AuditCommandServices previous_;
};

// A named-form list in pool memory (the audit's repairs free and insert nodes).
TypedValueNode* Node(std::int16_t code, const char* text = nullptr) {
    // Without a text the value is left as the allocator gave it, so a caller that wants a real has
    // to set it. With a text the node gets its own copy, with one byte more than strlen for the
    // terminator.
    TypedValueNode* node = TypedValueNodeAlloc();
    node->item.code = code;
    if (text) {
        auto* copy = static_cast<char*>(MemAlloc(std::strlen(text) + 1));
        std::strcpy(copy, text);
        node->item.value.text = copy;
    }
    return node;
}
// Builds a list from a compact description: "A" application, "{" "}" "|" control items, "x" a text.
TypedValueNode* Build(const std::string& items) {
    // A stack node stands in front of the list so that appending needs no special case for the
    // first item. For an empty description its next stays null, and null is returned.
    TypedValueNode head{};
    TypedValueNode* last = &head;
    int apps = 0;
    for (char c : items) {
        TypedValueNode* node = nullptr;
        if (c == 'A') {
            // Applications are named in order of appearance, so "A{xAx" holds APP_A and then
            // APP_B. A list meant for a store must keep to names that are registered in the
            // database's table.
            const std::string name = "APP_" + std::string(1, static_cast<char>('A' + apps++));
            node = Node(kXdApplication, name.c_str());
        } else if (c == '{' || c == '}' || c == '|') {
            const char text[2] = {c, '\0'};
            node = Node(kXdControl, text);
        } else {
            // Any other character becomes the same text "x", so the character itself is not kept.
            node = Node(kXdText, "x");
        }
        last->next = node;
        last = node;
    }
    return head.next;
}
// The inverse of Build for strings made of A, braces, bars and x. Application names are not shown,
// and a real appears as x like a text, so tests that care about a real have to look at it
// themselves.
std::string Show(const TypedValueNode* node) {
    std::string out;
    for (; node; node = node->next) {
        if (node->item.code == kXdApplication) {
            out += 'A';
        } else if (node->item.code == kXdControl) {
            out += node->item.value.text;
        } else {
            out += 'x';
        }
    }
    return out;
}

// ---- The state machine ------------------------------------------------------------------------------

TEST(ExtDataAuditTransitionTable, StepsCarryErrorBitsAndRefuseForeignSymbols) {
    // Three states, 0 to 2, and four symbols, 0 to 3. Cells that are not set stay out of the walk
    // here; the steps below use the cells (0,1) and (2,3).
    TransitionTable table(3, 4);
    table.Set(0, 1, 2 | kTransitionErrorBits);
    table.Set(2, 3, 1);
    TableStateMachine machine(&table);
    std::uint32_t state = 0;
    // The step delivers the cell as stored, error bits included, while PlainState strips them and
    // answers 2, the row that the next step uses.
    EXPECT_EQ(1, machine.Step(1, &state));
    EXPECT_EQ(2u | kTransitionErrorBits, state);
    EXPECT_EQ(2, machine.PlainState());
    // The error bits do not hinder the next step.
    EXPECT_EQ(1, machine.Step(3, &state));
    // The result is the cell (2,3) alone: the error bits of the step before are not carried into
    // the new state.
    EXPECT_EQ(1u, state);
    // Symbol 4 is one past the last and -1 lies before the first. Both are refused with 0, and the
    // State call below shows that the machine still stands in state 1.
    EXPECT_EQ(0, machine.Step(4, &state));
    EXPECT_EQ(0, machine.Step(-1, &state));
    EXPECT_EQ(1u, machine.State());
    // State 3 does not exist in a table of three. The next call is accepted because the range is
    // judged on the plain part, 2, and not on the word with its error bits.
    EXPECT_EQ(0, machine.SetState(3));
    EXPECT_EQ(1, machine.SetState(2 | kTransitionErrorBits));
    machine.ClearErrors();
    EXPECT_EQ(2u, machine.State());
    // A row outside the table reads as 0 instead of memory behind the cells.
    EXPECT_EQ(0u, table.At(5, 0));
}

// ---- Value checkers -------------------------------------------------------------------------------------

struct ValueCase {
    // The code picks the checker and also the shape of the value: from 1040 up it is a single
    // real, below that a point of three coordinates.
    std::int16_t code;
    double x, y, z;  // a real uses x
    bool found;
    double rx, ry, rz;  // the value after a fixing audit
    // The three report texts expected in the caught line. Rows without a fault leave them empty,
    // and they are not compared then, because no line is caught.
    const char* name;
    const char* validation;
    const char* defaultText;
};

// Runs every row twice, first checking and then fixing. The fault must be counted and reported
// both times, but the value may change and the fixed counter may move only when fixing.
TEST_F(ExtDataAuditInfo, EveryCheckerFindsAndRepairsItsFaults) {
    // Plain reals and points fault on infinity alone, and distances also on negative values.
    // Scales must be above zero and at most 1, and 1e-12 is already taken for zero. Directions
    // fault on a zero vector, a NaN or an infinity and become 0,0,1. Code 1014 has no check: even
    // three infinities pass.
    const ValueCase cases[] = {
        {1040, kInf, 0, 0, true, 0, 0, 0, kAuditRealName, kAuditRealValidText, "0"},
        {1040, kNaN, 0, 0, false, kNaN, 0, 0, "", "", ""},
        {1040, -5, 0, 0, false, -5, 0, 0, "", "", ""},
        {1041, -1, 0, 0, true, 0, 0, 0, kAuditDistanceName, kAuditDistanceValidText, "0"},
        {1041, -kInf, 0, 0, true, 0, 0, 0, kAuditDistanceName, kAuditDistanceValidText, "0"},
        {1041, kNaN, 0, 0, false, kNaN, 0, 0, "", "", ""},
        {1041, 0, 0, 0, false, 0, 0, 0, "", "", ""},
        {1042, 0, 0, 0, true, 1, 0, 0, kAuditScaleName, "0 - 1", "1"},
        {1042, 1.5, 0, 0, true, 1, 0, 0, kAuditScaleName, "0 - 1", "1"},
        {1042, kNaN, 0, 0, true, 1, 0, 0, kAuditScaleName, "0 - 1", "1"},
        {1042, 1e-12, 0, 0, true, 1, 0, 0, kAuditScaleName, "0 - 1", "1"},
        {1042, -0.5, 0, 0, true, 1, 0, 0, kAuditScaleName, "0 - 1", "1"},
        {1042, 1, 0, 0, false, 1, 0, 0, "", "", ""},
        {1042, 0.25, 0, 0, false, 0.25, 0, 0, "", "", ""},
        {1011, 1, kInf, 3, true, 0, 0, 0, kAuditPointName, kAuditPointValidText, "0"},
        {1030, kNaN, 2, 3, false, kNaN, 2, 3, "", "", ""},
        {1012, 1, 2, -kInf, true, 0, 0, 0, kAuditPointName, kAuditPointValidText, "0"},
        {1013, 0, 0, 0, true, 0, 0, 1, kAuditDirectionName, kAuditDirectionValidText, "0"},
        {1023, kNaN, 1, 0, true, 0, 0, 1, kAuditDirectionName, kAuditDirectionValidText, "0"},
        {1033, 0, kInf, 0, true, 0, 0, 1, kAuditDirectionName, kAuditDirectionValidText, "0"},
        {1033, 0, 3, 0, false, 0, 3, 0, "", "", ""},
        {1014, kInf, kInf, kInf, false, kInf, kInf, kInf, "", "", ""},
    };
    for (const ValueCase& c : cases) {
        for (bool fix : {false, true}) {
            SCOPED_TRACE(std::to_string(c.code) + " " + std::to_string(c.x) + (fix ? " fixing" : ""));
            // Counters start from zero in each round, so the expected counts are 0 or 1 and not
            // running totals. This has to come before Fix, as the reset also clears the flags.
            state_ = AuditState{};
            Fix(fix);
            g_lines.clear();
            // A stack node is enough here: a value is repaired in place, and nothing is inserted
            // or freed.
            TypedValueNode node{};
            node.item.code = c.code;
            if (c.code >= 1040) {
                node.item.value.real = c.x;
            } else {
                node.item.value.point[0] = c.x;
                node.item.value.point[1] = c.y;
                node.item.value.point[2] = c.z;
            }
            EXPECT_EQ(kStatusOk, ExtDataAuditItemValue(&node, &info_));
            EXPECT_EQ(c.found ? 1 : 0, state_.errorsFound);
            EXPECT_EQ(c.found && fix ? 1 : 0, state_.errorsFixed);
            // Asserted rather than expected, because the checks below read g_lines[0] and must not
            // run on an empty list.
            ASSERT_EQ(c.found ? 1u : 0u, g_lines.size());
            if (c.found) {
                EXPECT_EQ(c.name, g_lines[0].name);
                EXPECT_EQ(c.validation, g_lines[0].validation);
                EXPECT_EQ(c.defaultText, g_lines[0].defaultText);
            }
            // A real is read through the point member too, which relies on both starting at the
            // same place in the value. The count n then limits the compare to that one number.
            const double* v = node.item.value.point;
            const double expected[3] = {fix ? c.rx : c.x, fix ? c.ry : c.y, fix ? c.rz : c.z};
            const int n = c.code >= 1040 ? 1 : 3;
            for (int i = 0; i < n; ++i) {
                // NaN compares unequal to itself, so an equality check could not confirm that it
                // was left alone.
                if (std::isnan(expected[i])) {
                    EXPECT_TRUE(std::isnan(v[i]));
                } else {
                    EXPECT_EQ(expected[i], v[i]) << i;
                }
            }
        }
    }
}

// With an empty flag word the answers are no fixing and pass 2; each flag changes one answer. The
// two counters begin at zero, so adding 3 and 2 answers with exactly those totals.
TEST_F(ExtDataAuditInfo, AuditInformationAnswersByItsFlagWord) {
    EXPECT_EQ(0, AuditInfoFixRequested(&info_));
    EXPECT_EQ(2, AuditInfoPass(&info_));
    state_.flags = kAuditFlagFix | kAuditFlagPassOne;
    EXPECT_EQ(1, AuditInfoFixRequested(&info_));
    EXPECT_EQ(1, AuditInfoPass(&info_));
    EXPECT_EQ(3, AuditInfoAddFound(&info_, 3));
    EXPECT_EQ(2, AuditInfoAddFixed(&info_, 2));
    EXPECT_EQ(3, AuditInfoErrorsFound(&info_));
    EXPECT_EQ(2, AuditInfoErrorsFixed(&info_));
    EXPECT_EQ(&state_, AuditInfoState(&info_));
    // The progress prints on every hundredth object only.
    info_.StartPass();
    // Print is called 250 times but gets through at the counts 100 and 200 only. The remaining 50
    // objects leave no line.
    for (int i = 0; i < 250; ++i) {
        info_.ObjectDone();
        info_.Print("objects");
    }
    EXPECT_EQ((std::vector<int>{100, 200}), g_progress);
    // A new pass starts its count again, so the 250 objects of the one before are forgotten.
    info_.StartPass();
    EXPECT_EQ(0, info_.Progress()->Count());
}

TEST_F(ExtDataAuditInfo, WithoutTheCommandsProgressPrintTheCountGoesToTheConsolesProgressLine) {
    AuditCommandServicesSet(AuditCommandServices{});  // TearDown gives the fixture's services back
    ConsoleCapture log;
    info_.StartPass();
    // Passes ten hundreds, 100 to 1000, of which the log may keep just two.
    for (int i = 0; i < 1000; ++i) {
        info_.ObjectDone();
        info_.Print("objects");
    }
    // Closes the running line before the text is read. Until the count is ended, no value can be
    // known to be its last.
    ConsoleProgressEnd();
    // A running count in a log: its first and its last value, not one line per hundred objects.
    EXPECT_EQ("objects 100\nobjects 1000\n", log.Text());
}

// ---- Structure --------------------------------------------------------------------------------------------

struct ListCase {
    const char* what;
    const char* items;
    int found;             // faults found when fixing
    const char* repaired;  // the list after a fixing audit
    // Differs from found in the row of two extra closes. When fixing, each close gets its own
    // open, which makes two faults. When checking, the depth stays unbalanced after the first, so
    // the second is not counted again.
    int foundChecking;     // faults found without fixing: an unrepaired imbalance is counted once
};

TEST_F(ExtDataAuditInfo, StructureFaultsAreCountedOnceAndRepaired) {
    // The repairs, by example: a stray close gets an open in front of it, so "Ax}x" becomes
    // "Ax{}x". Groups still open are closed before the next application or at the end, and
    // "Ax{x{x" counts one fault although two closes are added. Items ahead of the first
    // application are removed, one fault for each.
    const ListCase cases[] = {
        {"balanced", "Ax{x{x}x}|A{}", 0, "Ax{x{x}x}|A{}", 0},
        {"empty group per application", "A{}A{x}", 0, "A{}A{x}", 0},
        {"unclosed group at the end", "Ax{x{x", 1, "Ax{x{x}}", 1},
        {"group open at the next application", "A{xAx", 1, "A{x}Ax", 1},
        {"extra close", "Ax}x", 1, "Ax{}x", 1},
        {"two extra closes", "A}}x", 2, "A{}{}x", 1},
        {"no application first", "x{Ax", 2, "Ax", 2},
        {"stray close first", "}A", 1, "A", 1},
    };
    for (const ListCase& c : cases) {
        for (bool fix : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (fix ? " fixing" : ""));
            state_ = AuditState{};
            Fix(fix);
            // The audit takes a node in front of the list because a repair can remove the first
            // item, as with "}A". The list must afterwards be reached and freed through head.next,
            // since the pointer that Build returned may be gone.
            TypedValueNode head{};
            head.next = Build(c.items);
            EXPECT_EQ(kStatusOk, ExtDataListAudit(&head, &info_));
            EXPECT_EQ(fix ? c.found : c.foundChecking, state_.errorsFound);
            EXPECT_EQ(fix ? c.found : 0, state_.errorsFixed);
            // Without fixing the list must come back exactly as it was built, even where faults
            // were counted.
            EXPECT_EQ(fix ? c.repaired : c.items, Show(head.next));
            ExtDataListFree(head.next);
        }
    }
}

TEST_F(ExtDataAuditInfo, RepairedListsAuditClean) {
    for (const char* items : {"Ax{x{x", "A{xAx", "A}}x", "x{Ax"}) {
        SCOPED_TRACE(items);
        Fix(true);
        TypedValueNode head{};
        head.next = Build(items);
        ASSERT_EQ(kStatusOk, ExtDataListAudit(&head, &info_));
        // The counters of the first audit are dropped so that the second must start from zero. The
        // reset takes the fix flag with it, hence the second Fix call.
        state_ = AuditState{};
        Fix(true);
        EXPECT_EQ(kStatusOk, ExtDataListAudit(&head, &info_));
        EXPECT_EQ(0, state_.errorsFound);
        ExtDataListFree(head.next);
    }
}

TEST_F(ExtDataAuditInfo, AnUnknownControlTextEndsTheAuditWith51) {
    // Fixing is on so that the infinite real behind the bad control item would be counted and set
    // to 0 if the audit went on.
    Fix(true);
    TypedValueNode head{};
    head.next = Build("A");
    head.next->next = Node(kXdControl, "?");
    head.next->next->next = Node(kXdRealFirst);
    head.next->next->next->item.value.real = kInf;
    EXPECT_EQ(kStatusInvalidItemValue, ExtDataListAudit(&head, &info_));
    // The real after it is never looked at.
    EXPECT_EQ(0, state_.errorsFound);
    EXPECT_TRUE(std::isinf(head.next->next->next->item.value.real));
    ExtDataListFree(head.next);
}

// Tokens come in groups of three for each kind of item: application, close, open, bar and the end
// of the list. Within a group the order is negative, zero, positive depth, and only the sign
// matters. A bar at depth 3 gives 9 + 3 = 12, just as it would at depth 1.
TEST(ExtDataAuditTokens, TokenKindsFollowItemAndDepth) {
    TypedValueNode* app = Node(kXdApplication, "A");
    TypedValueNode* open = Node(kXdControl, "{");
    TypedValueNode* close = Node(kXdControl, "}");
    TypedValueNode* bar = Node(kXdControl, "|");
    const struct {
        const TypedValueNode* item;
        int depth;
        int token;
    } cases[] = {{app, -1, 1},  {app, 0, 2},   {app, 2, 3},       {close, -1, 4},   {close, 0, 5},
                 {close, 1, 6}, {open, -1, 7}, {open, 0, 8},      {open, 1, 9},     {bar, -2, 10},
                 {bar, 0, 11},  {bar, 3, 12},  {nullptr, -1, 13}, {nullptr, 0, 14}, {nullptr, 1, 15}};
    for (const auto& c : cases) EXPECT_EQ(c.token, ExtDataToken(c.item, c.depth));
    // The four nodes were never linked, so next is cleared to make each a list of one before it is
    // freed.
    for (TypedValueNode* n : {app, open, close, bar}) {
        n->next = nullptr;
        ExtDataListFree(n);
    }
}

// ---- Stores, the drawing pass and the hook ----------------------------------------------------------

class ExtDataAuditWorld : public ExtDataAuditInfo {
protected:
    // The order matters: registry, services and object model have to stand before a database is
    // made, and its handle table before records are put into it. The installed hooks are saved
    // before ExtDataHooksInstall replaces them.
    void SetUp() override {
        ExtDataAuditInfo::SetUp();
        ASSERT_EQ(0, RegistryInit());
        ServicesRegister();
        ObjectModelStartup();
        database_ = new ApiDatabase(0);
        db_ = DatabaseImplOf(database_);
        ASSERT_EQ(kStatusOk, db_->EnsureHandleTable());
        ext_data_test_tables::MakeTables(database_, &apps_, &layers_);
        rootBefore_ = DbObjectRootGetHooks();
        readerBefore_ = ObjectReaderGetHooks();
        // Setting the hook hands back the one it replaces, which is how the former value is
        // obtained here for TearDown.
        contentBefore_ = DbObjectSetExtDataContentHook(nullptr);
        ExtDataHooksInstall();
    }
    // Takes everything down in roughly the reverse order. The current wrapper is cleared before
    // the database is deleted, so that no pointer to it stays behind, and the pools go last, after
    // the users of their memory.
    void TearDown() override {
        DbObjectRootSetHooks(rootBefore_);
        ObjectReaderSetHooks(readerBefore_);
        DbObjectSetExtDataContentHook(contentBefore_);
        ExtDataFilingHooksSet(nullptr, nullptr);
        ExtDataSpareRelease();
        CurrentDatabaseWrapperSet(nullptr);
        delete database_;
        ObjectModelShutdown();
        ServicesShutdown();
        RegistryShutdown();
        ObjectPoolDestroy();
        ItemPoolDestroy();
        ExtDataAuditInfo::TearDown();
    }
    // Sets extended data on a record: APP_A with an open group and an infinite real.
    void SetFaulty(ObjectId id) {
        ApiObject* object = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForWrite, 0));
        // Leaves two separate faults, the infinite real and the group that is not closed. Tests
        // using this record count on 2 per audit.
        TypedValueNode* list = Build("A{");
        list->next->next = Node(kXdRealFirst);
        list->next->next->item.value.real = kInf;
        ASSERT_EQ(kStatusOk, DbObjectSetExtDataItems(ObjectImpl(object), list));
        // The caller still owns the list after the set, so it is freed here and the store works on
        // its own packed form.
        ExtDataListFree(list);
        ASSERT_EQ(kStatusOk, ObjectClose(object));
    }
    std::string Items(ObjectId id) {
        ApiObject* object = nullptr;
        EXPECT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForRead, 0));
        std::string out;
        // Null in place of a name asks for the items of all applications. The object stays open
        // while the list is read.
        for (const TypedValueNode* n = DbObjectGetExtData(ObjectImpl(object), nullptr); n; n = n->next) {
            // Show walks on to the end of the list, so only its first character belongs to this
            // node. Reals get letters of their own, i for infinite and r for finite, to make a
            // repaired value visible.
            out += n->item.code == kXdRealFirst ? (std::isinf(n->item.value.real) ? "i" : "r")
                                                : Show(n).substr(0, 1);
        }
        EXPECT_EQ(kStatusOk, ObjectClose(object));
        return out;
    }
    // Counts independently of the audit how many handles lead to an object, walking the whole
    // handle table. Handles whose load fails or gives no object are left out, as the drawing pass
    // is expected to leave them out.
    int NodesWithObjects() {
        IdSetIterator* it = nullptr;
        EXPECT_EQ(kStatusOk, IdSetIterCreate(db_->Handles(), &it));
        int n = 0;
        for (; !IdSetIterDone(it); IdSetIterNext(it)) {
            ApiObject* object = nullptr;
            if (ObjectLoad(IdSetIterCurrent(it), &object) == kStatusOk && object) ++n;
        }
        IdSetIterDestroy(it);
        return n;
    }

    ApiDatabase* database_ = nullptr;
    DatabaseImpl* db_ = nullptr;
    std::vector<ObjectId> apps_;
    std::vector<ObjectId> layers_;
    DbObjectRootHooks rootBefore_;
    ObjectReaderHooks readerBefore_;
    ExtDataHasContentHook contentBefore_ = nullptr;
};

TEST_F(ExtDataAuditWorld, AStoreIsRewrittenOnlyWhenFixing) {
    SetFaulty(layers_[1]);
    ApiAuditInfo holder;
    ASSERT_NE(nullptr, holder.Impl());
    // Kept in a variable because the test has to release the implementation itself at the end.
    AuditInfoImpl* plain = holder.Impl();
    // The wrapper made before installation has the plain implementation; one made after has ours.
    AuditInfoInstall();
    ApiAuditInfo* ours = new ApiAuditInfo();
    ApiAuditInfoAttach(ours, &state_);
    // Checking runs first and must leave the data alone, so the fixing round meets the same two
    // faults. In the other order the checking round would find none.
    for (bool fix : {false, true}) {
        SCOPED_TRACE(fix ? "fixing" : "checking");
        state_ = AuditState{};
        Fix(fix);
        ApiObject* object = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&object, layers_[1], kOpenForWrite, 0));
        auto* store = static_cast<ExtDataStore*>(
            KindCast(DbObjectExtData(ObjectImpl(object)), ClassTraits<ExtDataStore>::Desc()));
        ASSERT_NE(nullptr, store);
        EXPECT_EQ(kStatusOk, ExtDataStoreAudit(store, ours, object));
        EXPECT_EQ(2, state_.errorsFound);
        ASSERT_EQ(kStatusOk, ObjectClose(object));
        EXPECT_EQ(fix ? "A{r}" : "A{i", Items(layers_[1]));
    }
    // The implementation is released before its wrapper is deleted, because it is reached through
    // the wrapper.
    AuditInfoImplRelease(ours->Impl());
    delete ours;
    AuditInfoMakerInstall(nullptr);
    AuditInfoImplRelease(plain);
}

TEST_F(ExtDataAuditWorld, TheDrawingPassCountsEveryLoadedObjectAndRestoresOpenModes) {
    SetFaulty(layers_[0]);
    SetFaulty(layers_[2]);
    AuditInfoInstall();
    ApiAuditInfo* holder = new ApiAuditInfo();
    // The maker is taken out again at once, so just the one wrapper made in between has the state
    // implementation. The cast below depends on that.
    AuditInfoMakerInstall(nullptr);
    auto* made = static_cast<AuditInfoStateImpl*>(holder->Impl());
    ApiAuditInfoAttach(holder, &state_);
    Fix(true);
    // One record is open for read when the pass reaches it.
    ApiObject* reader = nullptr;
    // A repair has to write to this record although a reader holds it. The pass must get past that
    // and give the mode back, which the OpenMode check after it confirms.
    ASSERT_EQ(kStatusOk, ObjectOpen(&reader, layers_[2], kOpenForRead, 0));
    const int expected = NodesWithObjects();
    ASSERT_GT(expected, 3);
    EXPECT_EQ(kStatusOk, DatabaseAuditExtData(database_, holder));
    EXPECT_EQ(expected, made->Progress()->Count());
    // Two faulty records with two faults each, the infinite real and the open group.
    EXPECT_EQ(4, state_.errorsFound);
    EXPECT_EQ(4, state_.errorsFixed);
    EXPECT_EQ(1, ObjectImpl(reader)->OpenMode());
    ASSERT_EQ(kStatusOk, ObjectClose(reader));
    EXPECT_EQ("A{r}", Items(layers_[0]));
    EXPECT_EQ("A{r}", Items(layers_[2]));
    AuditInfoImplRelease(made);
    delete holder;
}

// Extended data whose application record is lost (a damaged drawing): its items come to the audit without
// their application and are taken out when fixing; the section goes with them, so a second audit finds
// nothing. Without fix the data stays.
TEST_F(ExtDataAuditWorld, DataOfALostApplicationIsRemovedWhenFixing) {
    AuditInfoInstall();
    ApiAuditInfo* holder = new ApiAuditInfo();
    AuditInfoMakerInstall(nullptr);
    ApiAuditInfoAttach(holder, &state_);
    {
        ApiObject* object = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&object, layers_[1], kOpenForWrite, 0));
        TypedValueNode* list = Build("Axx");
        ASSERT_EQ(kStatusOk, DbObjectSetExtDataItems(ObjectImpl(object), list));
        ExtDataListFree(list);
        ASSERT_EQ(kStatusOk, ObjectClose(object));
        ApiObject* app = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&app, apps_[0], kOpenForWrite, 0));
        // The section in the layer record still refers to this application. The audit therefore
        // gets the two texts with no application item in front of them.
        ASSERT_EQ(kStatusOk, DbObjectErase(app, 1));
        ASSERT_EQ(kStatusOk, ObjectClose(app));
    }
    // Counts the sections of the record, with 0 for a record that has no store. That case is
    // needed because a store that has become empty may be dropped when the record is closed.
    const auto sections = [this] {
        ApiObject* object = nullptr;
        EXPECT_EQ(kStatusOk, ObjectOpen(&object, layers_[1], kOpenForRead, 0));
        auto* store = static_cast<ExtDataStore*>(
            KindCast(DbObjectExtData(ObjectImpl(object)), ClassTraits<ExtDataStore>::Desc()));
        int n = 0;
        for (const ExtDataSection* s = store ? store->First() : nullptr; s; s = s->next) ++n;
        EXPECT_EQ(kStatusOk, ObjectClose(object));
        return n;
    };
    // Three rounds on the same data. Checking finds 2 and keeps the section, fixing finds and
    // fixes 2 and removes it, and the last check starts with no section and finds 0.
    for (const bool fix : {false, true, false}) {
        SCOPED_TRACE(fix ? "fixing" : "checking");
        const int before = sections();
        state_ = AuditState{};
        Fix(fix);
        EXPECT_EQ(kStatusOk, DatabaseAuditExtData(database_, holder));
        EXPECT_EQ(before == 0 ? 0 : 2, state_.errorsFound) << "the two items without their application";
        EXPECT_EQ(fix ? state_.errorsFound : 0, state_.errorsFixed);
        EXPECT_EQ(fix ? 0 : before, sections());
    }
    AuditInfoImplRelease(holder->Impl());
    delete holder;
}

// A repair the store refuses (the repaired data would pass the size limit) is not counted as made, and
// the store keeps its data.
TEST_F(ExtDataAuditWorld, ARepairTheStoreRefusesIsNotCountedAsMade) {
    ApiObject* object = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&object, layers_[1], kOpenForWrite, 0));
    // An open group filled with texts up to the limit exactly: closing it would pass the limit.
    std::vector<std::string> texts;
    // Builds the list anew from texts on each call and tries to store it. A refused set leaves the
    // store as the last accepted one made it, so trying is harmless.
    const auto set = [&]() {
        TypedValueNode* list = Build("A{");
        TypedValueNode* last = list->next;
        // Appends behind the open brace, so all texts lie inside the group that is never closed.
        for (const std::string& text : texts) last = last->next = Node(kXdText, text.c_str());
        const int status = DbObjectSetExtDataItems(ObjectImpl(object), list);
        ExtDataListFree(list);
        return status;
    };
    for (;;) {
        texts.push_back(std::string(200, 't'));
        if (set() != kStatusOk) break;
    }
    texts.back().clear();
    // Shrinks the refused last text until the set succeeds, which finds the greatest length that
    // fits. By legacy sizes, application and brace take 5 and each full text 202. After 81 texts
    // 16 of the 16383 bytes are left, so the last one ends at 14 characters.
    for (std::size_t length = 200; length > 0; --length) {
        texts.back().assign(length, 't');
        if (set() == kStatusOk) break;
    }
    // Stores the found list once more, which also catches the case that the loop ended without any
    // accepted length.
    ASSERT_EQ(kStatusOk, set());
    auto* store = static_cast<ExtDataStore*>(
        KindCast(DbObjectExtData(ObjectImpl(object)), ClassTraits<ExtDataStore>::Desc()));
    ASSERT_NE(nullptr, store);
    const int size = ExtDataStoreLegacySize(store);
    AuditInfoInstall();
    ApiAuditInfo* holder = new ApiAuditInfo();
    AuditInfoMakerInstall(nullptr);
    ApiAuditInfoAttach(holder, &state_);
    Fix(true);
    // The audit still answers OK: a refused repair shows in the counters, not in the status. The
    // closing brace would need 2 bytes and none are left.
    EXPECT_EQ(kStatusOk, ExtDataStoreAudit(store, holder, object));
    EXPECT_EQ(1, state_.errorsFound) << "the open group";
    EXPECT_EQ(0, state_.errorsFixed) << "the closed group did not fit";
    EXPECT_EQ(size, ExtDataStoreLegacySize(store));
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    AuditInfoImplRelease(holder->Impl());
    delete holder;
}

class RefusingHook : public DrawingLoadHook {
public:
    // Zero refuses the drawing; without a hook the answer is 1.
    int Accept(ApiDatabase*) override { return 0; }
};

TEST(ExtDataAuditHook, DrawingsAreAcceptedUnlessTheHookRefuses) {
    EXPECT_EQ(1, DrawingLoadHookAccepts(nullptr));
    RefusingHook hook;
    EXPECT_EQ(0, DrawingLoadHookSet(&hook));
    EXPECT_EQ(0, DrawingLoadHookAccepts(nullptr));
    // The hook is a local object, so it must be cleared before the test ends, or the global
    // pointer would outlive it.
    EXPECT_EQ(0, DrawingLoadHookClear());
    EXPECT_EQ(1, DrawingLoadHookAccepts(nullptr));
}

}  // namespace ext_data_audit_test
}  // namespace drafter
