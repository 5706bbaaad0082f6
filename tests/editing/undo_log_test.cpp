// Tests of the undo log: the records of command scripts (marks, groups, automatic grouping, one-step mode)
// read back by their back links; undo n steps, back to a mark and the roll-back of a failed step restoring
// registered values byte for byte; string variables; the view-history ring; the undo command's dialogue;
// and the fatal report of a damaged back link.
#include "editing/undo_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include "app/editing_services.h"
#include "database/filing/memory_filer.h"
#include "editing/current_entity.h"
#include "editing/editing_hooks.h"
#include "foundation/memory.h"
#include "foundation/stream.h"
#include "input/undo_input.h"
#include "tests/editing/undo_log_reader.h"

namespace drafter {
namespace undo_log_test {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::ExitedWithCode;
using testing::HasSubstr;

using undo_log_reader::Le32;
using undo_log_reader::LogCodes;
using undo_log_reader::LogRecords;
using undo_log_reader::Record;

// ---- The world: registered values, hooks, a scripted dialogue ---------------------------------------------

struct Values {
    // SetNumber and the "v" step of Run change this field; its record holds the four bytes the
    // field had before the change.
    std::int32_t number = 0;
    std::uint8_t bytes[64] = {};
    // Owned memory from MemAlloc, or null. TearDown gives it to MemFree, so a string that a replay
    // puts here must come from the same allocator.
    char* text = nullptr;
    void* pointer = nullptr;
};
// Registered with the log by address in SetUp, so it has static storage and is reset by
// assignment. Value records made from it name a region and an offset in it.
Values g_values;

// Bits that the log reads through the inputSourceFlags hook. In the scripts below, 1 lets
// automatic grouping open a group and 2 does not; 4 is used together with g_script set to 1.
int g_line = 0;
int g_script = 0;
const char* g_running = "";
std::string g_printed;
std::deque<UndoInputAnswer> g_answers;
std::vector<std::string> g_prompts;
int g_yes = 1;

int LineFlags() {
    return g_line;
}
int ScriptState() {
    return g_script;
}
const char* Running() {
    return g_running;
}
void Collect(const char* text) {
    g_printed += text;
}
// Notes the prompt before it answers, so a test can count and read the questions asked. When the
// queue is empty the answer is a cancel, which means a dialogue asking more than the test scripted
// is turned down instead of reading past the queue.
UndoInputAnswer NextAnswer(const char* prompt) {
    g_prompts.emplace_back(prompt);
    if (g_answers.empty()) return UndoInputAnswer{kUndoInputCancel, 0};
    const UndoInputAnswer answer = g_answers.front();
    g_answers.pop_front();
    return answer;
}
// The default and the range are ignored, so a scripted number reaches the undo command unchecked;
// the range rule is tested on UndoInputParse instead.
UndoInputAnswer ScriptedInteger(const char* prompt, const char*, int, int) {
    return NextAnswer(prompt);
}
UndoInputAnswer ScriptedKeyword(const char* prompt, const char*) {
    return NextAnswer(prompt);
}
// Takes its answer from g_yes and not from the queue, yet notes its prompt in the same list, so
// the size of g_prompts counts yes/no questions too.
int ScriptedYes(const char* prompt, int) {
    g_prompts.emplace_back(prompt);
    return g_yes;
}

// Installs scripted hooks around each test and keeps the previous ones in its members. The hooks
// and the log's control block are process-wide, so whatever SetUp replaces, TearDown has to put
// back.
class UndoLogTest : public testing::Test {
protected:
    void SetUp() override {
        // Read before EditingServicesInstall, so that the set put back in TearDown is the one from
        // before the test.
        oldEditing_ = EditingAppHooksGet();
        EditingServicesInstall();
        DrawingModifiedWordClear();
        UndoAppHooks app;
        app.inputSourceFlags = &LineFlags;
        app.scriptFlags = &ScriptState;
        app.runningCommandName = &Running;
        app.print = &Collect;
        oldApp_ = UndoAppHooksInstall(app);
        UndoInputHooks input;
        input.getInteger = &ScriptedInteger;
        input.getKeyword = &ScriptedKeyword;
        input.askYesNo = &ScriptedYes;
        oldInput_ = UndoInputHooksInstall(input);
        // Overwrites the text pointer without freeing it, which leaks nothing because TearDown has
        // already freed and nulled the string of the previous test.
        g_values = Values{};
        region_ = UndoRegionRegister(&g_values, sizeof g_values);
        // A negative number means the region was not registered. The fatal assertion then makes
        // gtest skip the test body, while TearDown still runs.
        ASSERT_GE(region_, 0);
        g_line = 0;
        g_script = 0;
        g_running = "";
        g_printed.clear();
        g_answers.clear();
        g_prompts.clear();
        g_yes = 1;
        UndoLogReset();
    }
    void TearDown() override {
        UndoLogReset();
        if (g_values.text) MemFree(g_values.text);
        g_values.text = nullptr;
        UndoRegionUnregister(region_);
        UndoAppHooksInstall(oldApp_);
        UndoInputHooksInstall(oldInput_);
        EditingAppHooksInstall(oldEditing_);
    }

    // A command that sets the number, recording its old value.
    static void SetNumber(std::int32_t value) {
        // The record copies the bytes as they stand now, so it has to come before the assignment.
        // Made afterwards, it would hold the new value and undo would change nothing.
        UndoRecordChange(0, &g_values.number, sizeof g_values.number, 1, "SetNumber");
        g_values.number = value;
    }
    // With undo fully on and no grouping this writes three records: boundary, old value, name. The
    // tests count on it, for example when two commands are expected to give six codes.
    static void Command(std::int32_t value) {
        UndoCommandMark(1, "NUMBER");
        SetNumber(value);
        UndoCommandMark(0, nullptr);
    }
    // Runs a script of blank-separated steps: b (command begin), e (end), v (a value change), m:N (marker
    // flags N), line:N, script:N, state:N, auto (automatic grouping on).
    static void Run(const std::string& script) {
        std::istringstream in(script);
        std::string step;
        while (in >> step) {
            if (step == "b") {
                UndoCommandMark(1, "LINE");
            } else if (step == "e") {
                UndoCommandMark(0, nullptr);
            } else if (step == "v") {
                SetNumber(g_values.number + 1);
            } else if (step == "auto") {
                UndoControlBlock().autoGroup = 1;
            } else if (step.rfind("m:", 0) == 0) {
                // Base 0 lets a script give the flags in decimal or hex: m:4 and m:0x800 both
                // work. The record's code is the flags with 3 added, so these become 0x07 and
                // 0x803.
                UndoRecordMark(std::stoi(step.substr(2), nullptr, 0));
            } else if (step.rfind("line:", 0) == 0) {
                g_line = std::stoi(step.substr(5));
            } else if (step.rfind("script:", 0) == 0) {
                g_script = std::stoi(step.substr(7));
            } else if (step.rfind("state:", 0) == 0) {
                UndoStateSet(std::stoi(step.substr(6)));
            } else {
                // The failure is not fatal: the rest of the script still runs, but a mistyped step
                // cannot pass as a step without effect.
                ADD_FAILURE() << "unknown step " << step;
            }
        }
    }

    int region_ = -1;
    EditingAppHooks oldEditing_;
    UndoAppHooks oldApp_;
    UndoInputHooks oldInput_;
};

// ---- Frame, markers and grouping ------------------------------------------------------------------------

constexpr int kB = 0x0B;      // command boundary
// A value record's code is 2 with 0x400 for encoded content. A pointer that is not null adds
// 0x800, giving 0xC02, and a change recorded with a null address lacks the 0x400, as 0x22 below
// shows.
constexpr int kV = 0x402;     // an encoded value change
constexpr int kN = 0x403;     // command name
// Markers share the low bits 3 and differ in their flag: 8 gives 0x0B, 0x100 gives 0x103, 0x200
// gives 0x203 and 4 gives 0x07.
constexpr int kGB = 0x103;    // group begin
constexpr int kGE = 0x203;    // group end
constexpr int kNest = 0x07;   // nested step

// One row of the script table: name labels a failure, script is fed to Run, and codes lists the
// expected record codes, oldest first.
struct ScriptCase {
    const char* name;
    const char* script;
    std::vector<int> codes;
};

// Each row runs on an empty log. In one-step mode the second command begins at offset 0 again, so
// of "b v e b v v e" only the second command's four records remain. With state -2 the value change
// leaves no record. For a menu command the group end comes before the name record; inside a script
// neither the group end nor a name is written.
TEST_F(UndoLogTest, CommandScriptsWriteTheirRecordsInOrder) {
    const ScriptCase cases[] = {
        {"one command", "b v e", {kB, kV, kN}},
        {"a command that changes nothing", "b e", {kB, kN}},
        {"two commands", "b v e b v v e", {kB, kV, kN, kB, kV, kV, kN}},
        {"one-step mode restarts at 0", "state:1 b v e b v v e", {kB, kV, kV, kN}},
        {"off records nothing", "state:0 b v e", {}},
        {"negative: on again at the command end", "state:-2 b v e", {kB, kN}},
        {"nested step marker", "b v m:4 v e", {kB, kV, kNest, kV, kN}},
        {"module marker passes", "b m:0x800 e", {kB, 0x803, kN}},
        // Outside a script the end of the command closes its automatic group at once.
        {"automatic group of a menu command", "auto line:1 b v e", {kGB, kB, kV, kGE, kN}},
        {"a typed command opens none", "auto line:1 b v e line:2 b v e", {kGB, kB, kV, kGE, kN, kB, kV, kN}},
        {"a script keeps one group", "auto script:1 line:4 b v e b v e", {kGB, kB, kV, kB, kV}},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.name);
        UndoLogReset();
        // The line: and script: steps leave these two set, and a row without such a step expects
        // both at zero, so they are cleared before each row.
        g_line = 0;
        g_script = 0;
        Run(c.script);
        EXPECT_THAT(LogCodes(), ElementsAreArray(c.codes));
    }
}

TEST_F(UndoLogTest, TheNameRecordCarriesTheBoundedNameAndEveryBackLinkItsOwnStart) {
    UndoCommandMark(1, "AVERYLONGCOMMANDNAMEPASTTWENTY");
    UndoCommandMark(0, nullptr);
    const std::vector<Record> records = LogRecords();
    ASSERT_EQ(2u, records.size());
    const Record& name = records[1];
    ASSERT_EQ(kN, name.code);
    // The payload is a 16-bit length, low byte first, and then the name. The length of 20 counts
    // the closing zero, so 19 characters of the long name survive.
    ASSERT_EQ(2u + 20u, name.payload.size());
    EXPECT_EQ(20, name.payload[0] | (name.payload[1] << 8));
    EXPECT_STREQ("AVERYLONGCOMMANDNAM", reinterpret_cast<const char*>(name.payload.data() + 2));
    // The boundary is the first record, at 0; the name record starts after its 6 bytes.
    PagedFile* log = UndoControlBlock().holders[0];
    std::uint8_t bytes[6];
    StreamSeek(log, 0, SEEK_SET);
    ASSERT_EQ(6u, StreamRead(bytes, 1, 6, log));
    EXPECT_EQ(0x0B, bytes[0]);
    EXPECT_EQ(0u, Le32(bytes + 2));
    // The stream's position is also the log's write position. After this look at offset 0 it has
    // to return to the end, or the next record would land in the middle of the log and LogRecords
    // would see a shorter one.
    StreamSeek(log, 0, SEEK_END);
    EXPECT_EQ(1, UndoControlBlock().nameWritten);
}

TEST_F(UndoLogTest, GroupingStateFollowsTheCommandLine) {
    // A negative state comes back at the end of a command and switches automatic grouping on, unless the
    // running command is the undo command.
    UndoStateSet(-2);
    // With this name the end of the command turns -2 into 2 but leaves automatic grouping off; the
    // LINE case below, from -1, switches it on.
    g_running = "UNDO";
    Run("b e");
    EXPECT_EQ(2, UndoStateGet());
    EXPECT_EQ(0, UndoControlBlock().autoGroup);
    UndoStateSet(-1);
    g_running = "LINE";
    // A finished command leaves this flag at 1, and the next script has an end without a begin, so
    // the test clears it by hand.
    UndoControlBlock().nameWritten = 0;
    Run("e");
    EXPECT_EQ(1, UndoStateGet());
    EXPECT_EQ(1, UndoControlBlock().autoGroup);

    // A command begin counts the command counter down while it is not negative and resets the nested one.
    UndoLogReset();
    // Two begins take this from 1 to 0 and then to -1, the resting value that also stands for no
    // count.
    UndoControlBlock().commandCounter = 1;
    UndoControlBlock().nestedCounter = 3;
    Run("b");
    EXPECT_EQ(0, UndoControlBlock().commandCounter);
    EXPECT_EQ(-1, UndoControlBlock().nestedCounter);
    Run("b");
    EXPECT_EQ(-1, UndoControlBlock().commandCounter);
    // A value record sets both counters to -1; a nested marker counts the nested counter down.
    UndoControlBlock().commandCounter = 4;
    UndoControlBlock().nestedCounter = 2;
    Run("m:4");
    EXPECT_EQ(1, UndoControlBlock().nestedCounter);
    Run("v");
    EXPECT_EQ(-1, UndoControlBlock().nestedCounter);
    EXPECT_EQ(-1, UndoControlBlock().commandCounter);

    // An interrupted automatic group ends before the next command.
    UndoLogReset();
    // There is no e step, so the command and its automatic group are still open, which is what
    // groupState 1 shows.
    Run("auto line:1 b v");
    EXPECT_EQ(1, UndoControlBlock().groupState);
    UndoGroupMarkInterrupted();
    EXPECT_EQ(-1, UndoControlBlock().groupState);
    Run("line:1 b");
    // After the begin both flags are set: the end of the broken group and the start of the new one
    // are still waiting at this point.
    EXPECT_EQ(1, UndoControlBlock().pendingGroupEnd);
    EXPECT_EQ(1, UndoControlBlock().pendingGroupBegin);
}

// The fourth argument of UndoRecordChange decides whether the drawing is marked modified, and it
// does so whether or not undo is on. The code and payload checks then cover a null pointer, a
// pointer into the registered region, and a change without an address.
TEST_F(UndoLogTest, ValueRecordsMarkTheDrawingAndDropANullPointerFlag) {
    // Undo off: the drawing is still marked modified (4), nothing is written.
    UndoStateSet(0);
    UndoRecordChange(0, &g_values.number, 4, 1, "test");
    EXPECT_EQ(4, DrawingModifiedWord());
    EXPECT_TRUE(LogCodes().empty());
    DrawingModifiedWordClear();
    UndoRecordChange(0, &g_values.number, 4, 0, "test");
    EXPECT_EQ(0, DrawingModifiedWord());

    UndoStateSet(2);
    UndoRecordChange(kUndoCodePointer, &g_values.pointer, sizeof(void*), 1, "test");  // holds null
    g_values.pointer = &g_values.bytes[8];
    UndoRecordChange(kUndoCodePointer, &g_values.pointer, sizeof(void*), 1, "test");
    UndoRecordChange(32, nullptr, 0, 1, "test");
    const std::vector<Record> records = LogRecords();
    ASSERT_EQ(3u, records.size());
    EXPECT_EQ(0x402, records[0].code);
    // Region, offset and length take two bytes each, and the raw bytes of the value follow. With
    // 8-byte pointers that makes 14.
    EXPECT_EQ(2u + 2u + 2u + sizeof(void*), records[0].payload.size());
    EXPECT_EQ(0xC02, records[1].code);
    // The size is fixed at 8 whatever sizeof(void*) is, so a pointer that is not null is stored in
    // a form of its own and not as raw bytes after the six-byte head.
    EXPECT_EQ(8u, records[1].payload.size());
    EXPECT_EQ(0x22, records[2].code);
    EXPECT_EQ(6u, records[2].payload.size());
}

TEST_F(UndoLogTest, EntityRecordsOfComplexPartsCarryTheEncodedBit) {
    const struct {
        EntityTypeCode type;
        int code;
    } cases[] = {
        {kTypeCodeLine, 0x40},  {kTypeCodeBlockBegin, 0x440}, {kTypeCodeAttribute, 0x440},
        {kTypeCodeSeqEnd, 0x440}, {20, 0x440},                 {-20, 0x440},
        {-16, 0x440},           {-1, 0x40},                    {kTypeCodeBlockEnd, 0x40},
    };
    // The entity record and state are global to the program, so the test works on them directly
    // and puts the copies back at its end.
    const LegacyEntityRecord savedRecord = EntityRecord();
    const CurrentEntityState savedState = EntityState();
    // Comes back as the whole payload of each entity record: four bytes, low byte first.
    EntityState().CurrentEntityId = 0x1234;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Empties the log for each row, so that exactly one record is there to compare. Type 20
        // and its negative must give the same code, as the sign of a type does not matter here.
        UndoLogReset();
        EntityRecord().TypeCode = c.type;
        UndoRecordEntity(kUndoCodeEntityBefore);
        const std::vector<Record> records = LogRecords();
        ASSERT_EQ(1u, records.size());
        EXPECT_EQ(c.code, records[0].code);
        ASSERT_EQ(4u, records[0].payload.size());
        EXPECT_EQ(0x1234u, Le32(records[0].payload.data()));
    }
    // A bare code gets bit 0; the kinds the drawing is marked modified with.
    UndoLogReset();
    DrawingModifiedWordClear();
    UndoRecordCode(kUndoCodeEntityBefore);
    EXPECT_THAT(LogCodes(), ElementsAre(0x41));
    // The modified word is a set of bits: 2 here for an entity code, 4 for value records, 1 for
    // object records and 16 for the view history.
    EXPECT_EQ(2, DrawingModifiedWord());
    EntityRecord() = savedRecord;
    EntityState() = savedState;
}

// A hold with undo already on changes neither the state nor the log. With undo off it turns state
// 0 into 2, and releasing it goes back to 0 and drops the log with the records made in between,
// here the one from SetNumber(5).
TEST_F(UndoLogTest, HoldOnSwitchesUndoOnOnlyWhenItWasOff) {
    UndoStateSet(2);
    Command(1);
    EXPECT_EQ(0, UndoHoldOn(1));
    EXPECT_EQ(0, UndoHoldOn(0));
    EXPECT_EQ(3u, LogCodes().size());  // the log stays as it was

    UndoStateSet(0);
    UndoHoldOn(1);
    EXPECT_EQ(2, UndoStateGet());
    SetNumber(5);
    UndoHoldOn(0);
    EXPECT_EQ(0, UndoStateGet());
    EXPECT_EQ(nullptr, UndoControlBlock().holders[0]);
}

TEST_F(UndoLogTest, DiscardAndResetClearTheLog) {
    Run("auto line:1 b v e");
    UndoControlBlock().markCount = 2;
    UndoLogDiscard();
    // Discarding turns state 2 into -2, so undo rests until the next command ends and the state
    // becomes 2 again. UndoLogReset below empties the log but leaves the state at 2.
    EXPECT_EQ(-2, UndoStateGet());
    EXPECT_EQ(nullptr, UndoControlBlock().holders[0]);
    EXPECT_EQ(0, UndoControlBlock().groupState);
    EXPECT_EQ(0, UndoControlBlock().autoGroup);
    EXPECT_EQ(0, UndoControlBlock().markCount);
    EXPECT_EQ(0, UndoControlBlock().pendingGroupEnd);
    Run("b v e");
    EXPECT_EQ(2, UndoStateGet());
    UndoLogReset();
    EXPECT_EQ(2, UndoStateGet());
    EXPECT_EQ(-1, UndoControlBlock().nestedCounter);
    EXPECT_EQ(-1, UndoControlBlock().commandCounter);
    EXPECT_TRUE(LogCodes().empty());
}

TEST_F(UndoLogTest, TheLogStreamIsStampedAndTheObjectHooksWriteThroughIt) {
    UndoLogInstall();
    UndoCommandMark(1, "X");
    // Starts a record and hands out the log's own stream; the caller writes the payload straight
    // into it. UndoLogRecordEnd has to follow, since the back link that closes a record can only
    // come after the payload.
    PagedFile* stream = UndoLogRecordOpen(kUndoCodeObject);
    ASSERT_NE(nullptr, stream);
    EXPECT_EQ(19, stream->formatVersion);
    EXPECT_EQ(1, DrawingModifiedWord() & 1);
    const std::uint8_t payload[3] = {1, 2, 3};
    StreamWrite(payload, 1, 3, stream);
    UndoLogRecordEnd();
    UndoLogRemove();
    const std::vector<Record> records = LogRecords();
    // Only the boundary and the object record are there: the command was never ended, so it has no
    // name record.
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(kUndoCodeObject, records[1].code);
    EXPECT_THAT(records[1].payload, ElementsAre(1, 2, 3));
    UndoStateSet(0);
    // With undo off no stream is handed out, so a caller has to test the result before writing a
    // payload.
    EXPECT_EQ(nullptr, UndoRecordStart(kUndoCodeObject));
}

TEST_F(UndoLogTest, AnAddressOutsideTheRegionsIsAFatalReportNamingTheCaller) {
    // In this style gtest starts the test program again for each death check and runs this test
    // from its beginning in the child, so the setup before the check must give the same result
    // each time.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static std::int32_t outside = 0;
    EXPECT_EXIT(UndoRecordChange(0, &outside, 4, 1, "TheCaller"), ExitedWithCode(1), HasSubstr("TheCaller"));
    // A range that passes the region's end is outside too.
    EXPECT_EXIT(UndoRecordChange(0, &g_values.bytes[60], 64, 1, "Tail"), ExitedWithCode(1), HasSubstr("Tail"));
}

// ---- Replay ---------------------------------------------------------------------------------------------

TEST_F(UndoLogTest, UndoStepsBackWholeCommandsAndGroups) {
    Command(1);
    Command(2);
    Command(3);
    Command(4);
    // One step is a whole command, boundary to name: the old value 3 comes back and the write
    // position moves to the start of Command(4). The return value 0 means something was taken
    // back.
    EXPECT_EQ(0, UndoReplay(1, 1));
    EXPECT_EQ(3, g_values.number);
    EXPECT_EQ(0, UndoReplay(1, 2));
    EXPECT_EQ(1, g_values.number);
    // New records overwrite what was taken back.
    Command(7);
    // Three of the four commands were undone, leaving the three records of Command(1). Command(7)
    // adds three more over the old bytes; had it been appended, there would be 15.
    EXPECT_EQ(6u, LogCodes().size());
    // Asking for more steps than the log holds is no failure: the two commands left are undone and
    // the answer is still 0. Only the next call, on an empty log, answers 1.
    EXPECT_EQ(0, UndoReplay(1, 5));
    EXPECT_EQ(0, g_values.number);
    EXPECT_EQ(1, UndoReplay(1, 1));
    EXPECT_TRUE(LogCodes().empty());

    // A group opened by the undo command is one step.
    Command(10);
    // Keyword answers are positions in the command's list "Control Auto Back BEgin End Group
    // Mark", counted from 1, so 4 opens a group and 5 further down closes it.
    g_answers = {{kUndoInputKeyword, 4}};
    UndoCommandMark(1, "UNDO");
    UndoCommand();
    UndoCommandMark(0, nullptr);
    Command(11);
    Command(12);
    g_answers = {{kUndoInputKeyword, 5}};
    UndoCommandMark(1, "UNDO");
    UndoCommand();
    UndoCommandMark(0, nullptr);
    EXPECT_EQ(0, UndoReplay(1, 1));
    EXPECT_EQ(10, g_values.number);
}

TEST_F(UndoLogTest, UndoRestoresRegisteredBytesStringsAndPointers) {
    std::uint8_t original[64];
    // Since 7 is odd, all 64 values differ even after wrapping at 256; i = 37 gives 259, stored as
    // 3. A restore at the wrong offset therefore shows in the comparison.
    for (int i = 0; i < 64; ++i) g_values.bytes[i] = static_cast<std::uint8_t>(i * 7);
    std::memcpy(original, g_values.bytes, 64);
    g_values.text = static_cast<char*>(MemAlloc(6));
    std::strcpy(g_values.text, "first");
    g_values.pointer = &g_values.bytes[3];

    UndoCommandMark(1, "EDIT");
    UndoRecordChange(0, &g_values.bytes[10], 20, 1, "test");
    std::memset(&g_values.bytes[10], 0xAA, 20);
    // This range covers the 20 bytes changed just before, so its record holds 0xAA in them. Replay
    // has to go newest first: this record brings the 0xAA back and the older one then brings the
    // original bytes. The other way round, the 0xAA would stay.
    UndoRecordChange(0, &g_values.bytes[0], 64, 1, "test");
    std::memset(g_values.bytes, 0x55, 64);
    // Takes the address of the string pointer and records the string it points to, so it must run
    // before the string is freed.
    UndoRecordNamed(&g_values.text);
    MemFree(g_values.text);
    g_values.text = nullptr;
    UndoRecordNamed(&g_values.text);  // null: length 0
    g_values.text = static_cast<char*>(MemAlloc(7));
    std::strcpy(g_values.text, "second");
    UndoRecordChange(kUndoCodePointer, &g_values.pointer, sizeof(void*), 1, "test");
    g_values.pointer = nullptr;
    UndoCommandMark(0, nullptr);

    const std::vector<Record> records = LogRecords();
    // The boundary, two byte ranges, two strings, the pointer and the name; index 4 is therefore
    // the string recorded while the pointer was null.
    ASSERT_EQ(7u, records.size());
    EXPECT_EQ(kUndoCodeNamed, records[4].code);
    EXPECT_EQ(6u, records[4].payload.size());  // region, offset, length 0

    EXPECT_EQ(0, UndoReplay(1, 1));
    EXPECT_EQ(0, std::memcmp(original, g_values.bytes, 64));
    ASSERT_NE(nullptr, g_values.text);
    EXPECT_STREQ("first", g_values.text);
    EXPECT_EQ(&g_values.bytes[3], g_values.pointer);
}

TEST_F(UndoLogTest, BackToTheMarkAndTheRollBackOfAFailedStep) {
    Command(1);
    // Answer 7 is Mark. It raises markCount to 1, and the later answer 3, Back, undoes Command(3)
    // and Command(2), stops at the mark and uses it up.
    g_answers = {{kUndoInputKeyword, 7}};
    UndoCommandMark(1, "UNDO");
    UndoCommand();
    UndoCommandMark(0, nullptr);
    EXPECT_EQ(1, UndoControlBlock().markCount);
    Command(2);
    Command(3);
    g_prompts.clear();
    g_answers = {{kUndoInputKeyword, 3}};
    UndoCommand();
    EXPECT_EQ(1, g_values.number);
    EXPECT_EQ(0, UndoControlBlock().markCount);
    EXPECT_TRUE(g_prompts.size() == 1u);  // no question: a mark was there

    // Without a mark the undo command asks first; no keeps everything.
    Command(4);
    g_yes = 0;
    g_answers = {{kUndoInputKeyword, 3}};
    UndoCommand();
    EXPECT_EQ(4, g_values.number);
    g_yes = 1;
    g_answers = {{kUndoInputKeyword, 3}};
    UndoCommand();
    EXPECT_EQ(0, g_values.number);

    // The roll-back stops at the nested-step marker and stays inside the running command.
    Command(5);
    UndoCommandMark(1, "STEP");
    SetNumber(6);
    // Splits the running command in two: the change to 6 lies before the marker, those to 7 and 8
    // after it. The first roll-back therefore gives 6, and the second, with the marker gone, gives
    // 5.
    UndoRecordMark(kUndoMarkNested);
    SetNumber(7);
    SetNumber(8);
    EXPECT_EQ(0, UndoCheckEnabled(1));
    EXPECT_EQ(6, g_values.number);
    EXPECT_EQ(0, UndoCheckEnabled(1));  // no marker left: back to the command's start
    EXPECT_EQ(5, g_values.number);
    EXPECT_EQ(1, UndoCheckEnabled(1));  // nothing more inside the command
    EXPECT_EQ(5, g_values.number);

    // Undo off: a reporting call prints and answers 0; a quiet one still rolls back.
    UndoStateSet(0);
    // Argument 0 asks for a report and 1 for a quiet call. The quiet call below answers 1 because
    // the log has nothing left to roll back, the same answer as at a command's start.
    EXPECT_EQ(0, UndoCheckEnabled(0));
    EXPECT_THAT(g_printed, HasSubstr("undo is off"));
    g_printed.clear();
    EXPECT_EQ(1, UndoCheckEnabled(1));
    EXPECT_TRUE(g_printed.empty());
}

TEST_F(UndoLogTest, TheUndoCommandSwitchesModesAndOffNeverReplays) {
    Command(1);
    // Control, One: the log is discarded, one-step mode.
    g_answers = {{kUndoInputKeyword, 1}, {kUndoInputKeyword, 3}};
    UndoCommand();
    EXPECT_EQ(1, UndoStateGet());
    EXPECT_EQ(nullptr, UndoControlBlock().holders[0]);
    // In one-step mode each command overwrites the one before, so the undo that follows can take
    // back Command(3) but nothing older, and the number ends at 2.
    Command(2);
    Command(3);
    g_answers = {{kUndoInputNone, 0}};
    UndoCommand();
    EXPECT_EQ(2, g_values.number);
    // Control, None: off; the undo command then goes to the control choice only.
    g_answers = {{kUndoInputKeyword, 1}, {kUndoInputKeyword, 2}};
    UndoCommand();
    EXPECT_EQ(0, UndoStateGet());
    // Made with undo off, so it leaves no record. The undo command that follows switches undo on
    // again but replays nothing, and the number stays 4.
    Command(4);
    g_prompts.clear();
    g_answers = {{kUndoInputNone, 0}};  // the control choice's default: full with automatic grouping
    UndoCommand();
    ASSERT_EQ(1u, g_prompts.size());
    EXPECT_THAT(g_prompts[0], HasSubstr("All/None/One"));
    EXPECT_EQ(4, g_values.number);
    EXPECT_EQ(2, UndoStateGet());
    EXPECT_EQ(1, UndoControlBlock().autoGroup);
    // Auto: OFF.
    g_answers = {{kUndoInputKeyword, 2}, {kUndoInputKeyword, 2}};
    UndoCommand();
    EXPECT_EQ(0, UndoControlBlock().autoGroup);
    // The prompt shows the present setting as its default, here ON because the control choice
    // above had switched automatic grouping on.
    EXPECT_THAT(g_prompts.back(), HasSubstr("<ON>"));

    // UndoStepBack with undo off prints its message.
    UndoStateSet(0);
    UndoStepBack();
    EXPECT_THAT(g_printed, HasSubstr("Undo is off."));
}

// An empty line means no answer. A number must lie in the range given, here 1 to 32767, so 0
// counts as a cancel, as does a word that fits no keyword. The capitals in the list are the
// shortest form accepted: "b" is Back, while BEgin needs "be". Case and surrounding blanks do not
// matter.
TEST_F(UndoLogTest, UndoCommandReadsTheConsole) {
    const struct {
        const char* line;
        UndoInputKind kind;
        int value;
    } cases[] = {
        {"", kUndoInputNone, 0},   {"3", kUndoInputNumber, 3},    {"0", kUndoInputCancel, 0},
        {"be", kUndoInputKeyword, 4}, {"b", kUndoInputKeyword, 3}, {"MARK", kUndoInputKeyword, 7},
        {"x", kUndoInputCancel, 0}, {"  2 ", kUndoInputNumber, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const UndoInputAnswer a = UndoInputParse(c.line, "Control Auto Back BEgin End Group Mark", 1, 32767);
        EXPECT_EQ(c.kind, a.kind);
        EXPECT_EQ(c.value, a.value);
    }
}

TEST_F(UndoLogTest, ABackLinkThatDoesNotMoveBackIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Command(1);
    PagedFile* log = UndoControlBlock().holders[0];
    const long end = StreamTell(log);
    // The last back link made to point at itself.
    const auto self = static_cast<std::uint32_t>(end - 4);
    // Only the two low bytes are filled, which is enough as the log of one command is far shorter
    // than 65536 bytes.
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(self), static_cast<std::uint8_t>(self >> 8), 0, 0};
    StreamSeek(log, end - 4, SEEK_SET);
    // Writing the four bytes leaves the stream at the old end, so replay starts from the right
    // place and meets the damaged link first. It must stop there, because a link that does not
    // point further back would keep it walking forever.
    StreamWrite(bytes, 1, 4, log);
    EXPECT_EXIT(UndoReplay(1, 1), ExitedWithCode(1), HasSubstr("does not move back"));
}

// ---- View history ----------------------------------------------------------------------------------------

struct FakeViewport {
    // At offset 0 of the registered record, with next at offset 2. The check of
    // ViewportFieldByNumber below relies on this order.
    std::int16_t count = 0;
    std::int16_t next = 0;
    std::uint8_t view[kSavedViewSize] = {};
};
FakeViewport g_viewport;
PagedFile* g_displayList = nullptr;
std::vector<std::uint8_t> g_restoredView;

int OneViewport() {
    return 1;
}
int NumberOne(int) {
    return 1;
}
int CurrentOne() {
    return 1;
}
std::int16_t* Count(int) {
    return &g_viewport.count;
}
std::int16_t* Next(int) {
    return &g_viewport.next;
}
PagedFile* DisplayList(int) {
    return g_displayList;
}
void* ViewportRecordOf(int) {
    return &g_viewport;
}
// Stands for taking the current view: a test fills g_viewport.view first, and that is what the
// history receives.
void SaveView(std::uint8_t* view) {
    std::memcpy(view, g_viewport.view, kSavedViewSize);
}
// Keeps the view apart instead of writing it to g_viewport, so a test can tell what replay asked
// to show from what it set up itself.
void RestoreView(int, const std::uint8_t* view) {
    g_restoredView.assign(view, view + kSavedViewSize);
}
std::vector<std::uint8_t> g_screen;
std::vector<int> g_restoredList;
// Returns the length and hands out a pointer into g_screen, which is good only until g_screen is
// assigned again.
int Screen(int, const std::uint8_t** data) {
    *data = g_screen.data();
    return static_cast<int>(g_screen.size());
}
void ScreenSet(int, const std::uint8_t* data, int length) {
    g_screen.assign(data, data + length);
}
void ListRestore(const int* numbers, int count) {
    g_restoredList.assign(numbers, numbers + count);
}

// Adds one made-up viewport, number 1, to the undo fixture, with its history slots in a stream of
// its own. The viewport record is registered as a second region, which lets changes of count and
// next be logged like other values.
class ViewHistoryTest : public UndoLogTest {
protected:
    void SetUp() override {
        UndoLogTest::SetUp();
        g_viewport = FakeViewport{};
        viewportRegion_ = UndoRegionRegister(&g_viewport, sizeof g_viewport);
        g_displayList = StreamOpen(nullptr, "t");
        ASSERT_NE(nullptr, g_displayList);
        // All slots are written as zeros first, so that the stream has its full length and Slots
        // can read the whole ring before it has been filled.
        const std::vector<std::uint8_t> zeros(kViewHistorySlots * kSavedViewSize, 0);
        StreamWrite(zeros.data(), 1, zeros.size(), g_displayList);
        UndoDisplayHooks display;
        display.viewportCount = &OneViewport;
        display.viewportNumberAt = &NumberOne;
        display.currentViewport = &CurrentOne;
        display.historyCount = &Count;
        display.historyNext = &Next;
        display.displayListFile = &DisplayList;
        display.viewportRecord = &ViewportRecordOf;
        display.viewportSaveView = &SaveView;
        display.viewportRestoreView = &RestoreView;
        display.screenDataGet = &Screen;
        display.screenDataSet = &ScreenSet;
        display.viewportListRestore = &ListRestore;
        g_screen = {1, 2, 3};
        g_restoredList.clear();
        oldDisplay_ = UndoDisplayHooksInstall(display);
        g_restoredView.clear();
    }
    void TearDown() override {
        UndoDisplayHooksInstall(oldDisplay_);
        StreamDiscardAndNull(&g_displayList);
        UndoRegionUnregister(viewportRegion_);
        UndoLogTest::TearDown();
    }
    // Reads the whole ring from offset 0 and leaves the position behind the last slot, so code
    // that uses the stream afterwards has to seek for itself.
    static std::vector<std::uint8_t> Slots() {
        std::vector<std::uint8_t> slots(kViewHistorySlots * kSavedViewSize);
        StreamSeek(g_displayList, 0, SEEK_SET);
        StreamRead(slots.data(), 1, slots.size(), g_displayList);
        return slots;
    }
    int viewportRegion_ = -1;
    UndoDisplayHooks oldDisplay_;
};

TEST_F(ViewHistoryTest, TheEleventhPushRecordsTheOverwrittenSlotAndUndoBringsItBack) {
    // Push i fills its slot with the byte i + 1, so ten pushes leave 1 to 10 in the ring. The
    // index then wraps to 0, and the oldest view, filled with 1, is the next to be overwritten.
    for (int i = 0; i < 10; ++i) {
        std::memset(g_viewport.view, i + 1, kSavedViewSize);
        UndoCommandMark(1, "ZOOM");
        ViewHistorySaveCurrent();
        UndoCommandMark(0, nullptr);
    }
    EXPECT_EQ(10, g_viewport.count);
    EXPECT_EQ(0, g_viewport.next);
    const std::vector<std::uint8_t> before = Slots();
    EXPECT_EQ(1, before[0]);
    EXPECT_EQ(16, DrawingModifiedWord() & 16);

    std::memset(g_viewport.view, 11, kSavedViewSize);
    UndoCommandMark(1, "ZOOM");
    ViewHistoryPush(g_viewport.view);
    UndoCommandMark(0, nullptr);
    EXPECT_EQ(10, g_viewport.count);
    EXPECT_EQ(1, g_viewport.next);
    EXPECT_EQ(11, Slots()[0]);
    const std::vector<int> codes = LogCodes();
    ASSERT_GE(codes.size(), 5u);
    // There is only one value record, for next going from 0 to 1, as count is already at its limit
    // of 10. The old contents of slot 0 follow as the history block, and then the view that was
    // current.
    EXPECT_THAT(std::vector<int>(codes.end() - 5, codes.end()),
                ElementsAre(kB, kV, kUndoCodeHistoryBlock, kUndoCodeViewRecord, kN));

    EXPECT_EQ(0, UndoReplay(1, 1));
    EXPECT_EQ(before, Slots());
    EXPECT_EQ(0, g_viewport.next);
    EXPECT_EQ(10, g_viewport.count);
    ASSERT_EQ(static_cast<std::size_t>(kSavedViewSize), g_restoredView.size());
    // The view handed to the restore hook is the one current when the push was recorded, not the
    // overwritten one: the bytes 11 and not 1.
    EXPECT_EQ(11, g_restoredView[0]);
    // The tenth push recorded the count.
    EXPECT_EQ(0, UndoReplay(1, 1));
    EXPECT_EQ(9, g_viewport.count);
    // The tenth push had wrapped next from 9 to 0, so undoing it brings 9 back.
    EXPECT_EQ(9, g_viewport.next);
}

TEST_F(ViewHistoryTest, ViewsRecordRestoresTheHistoryAndAnUnknownViewportIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::memset(g_viewport.view, 3, kSavedViewSize);
    ViewHistoryPush(g_viewport.view);
    const std::vector<std::uint8_t> slots = Slots();
    UndoCommandMark(1, "VIEWS");
    // Records the history as it stands, with count and next both 1. The two assignments below are
    // not recorded themselves, so replay first undoes the push, back to 7 and 4, and only this
    // record brings back 1 and 1.
    UndoRecordViews(0);
    g_viewport.count = 7;
    g_viewport.next = 4;
    std::memset(g_viewport.view, 9, kSavedViewSize);
    ViewHistoryPush(g_viewport.view);
    UndoCommandMark(0, nullptr);
    EXPECT_EQ(0, UndoReplay(1, 1));
    EXPECT_EQ(1, g_viewport.count);
    EXPECT_EQ(1, g_viewport.next);
    EXPECT_EQ(slots, Slots());

    void* field = nullptr;
    ViewportFieldByNumber(&field, 0, 1, 2);
    EXPECT_EQ(reinterpret_cast<std::uint8_t*>(&g_viewport) + 2, field);
    // The only viewport has number 1, so 5 is not found, and the report names the number looked
    // for.
    EXPECT_EXIT(ViewportFieldByNumber(&field, 0, 5, 0), ExitedWithCode(1), HasSubstr("5"));
}

TEST_F(ViewHistoryTest, ViewportAndViewportListRecordsComeBack) {
    UndoCommandMark(1, "VPORTS");
    UndoRecordViewportList(0);
    UndoRecordViewport(0);
    g_screen = {9};
    UndoCommandMark(0, nullptr);
    const std::vector<Record> records = LogRecords();
    ASSERT_EQ(4u, records.size());
    EXPECT_EQ(kUndoCodeViewportList, records[1].code);
    // Numbers of 16 bits, low byte first: a count of 1, then viewport number 1. The viewport
    // record below has the number 1, the length 3 and the three screen bytes.
    EXPECT_THAT(records[1].payload, ElementsAre(1, 0, 1, 0));
    EXPECT_EQ(kUndoCodeViewport, records[2].code);
    EXPECT_THAT(records[2].payload, ElementsAre(1, 0, 3, 0, 1, 2, 3));
    EXPECT_EQ(0, UndoReplay(1, 1));
    // The screen was cut to a single 9 after the records were made, so the three bytes can only
    // have come from the viewport record, through ScreenSet.
    EXPECT_THAT(g_screen, ElementsAre(1, 2, 3));
    EXPECT_THAT(g_restoredList, ElementsAre(1));
}

}  // namespace undo_log_test
}  // namespace drafter
