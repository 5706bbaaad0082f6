// The small command modules through the real command loop on real drawings: ERASE, OOPS and SELECT saved
// and reopened, APPLOAD's answers, STYLE, TIME and SAVEDFRAME; the date helpers, the saved frame's access
// codes and the macro text expansion as tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/command_numbers.h"
#include "app/session_loop.h"
#include "commands/draw/sketch_command.h"
#include "commands/session/small_modules.h"
#include "commands/session/style_frame_time.h"
#include "database/tables/header_vars.h"
#include "display/viewport.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "editing/selection_set.h"
#include "input/erase_selection.h"
#include "input/input_services.h"
#include "input/line_input.h"
#include "input/object_select.h"
#include "tests/app/headless_session.h"
#include "tests/app/program_environment.h"

namespace drafter {
namespace small_modules_test {

// Registered while globals are being initialised, so it is known before the tests start.
// GoogleTest takes ownership of the object, which must therefore not be deleted here.
const testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new program_environment::ProgramEnvironment);

// Probes are called as plain functions in place of a command, so they hand their findings to the
// tests through globals. A value stays until a probe runs again.
std::vector<std::pair<Point3, Point3>> g_lines;
int g_styleIndex = -1;

// The STATUS probe: the drawing's lines and the current text style.
int Look(const char*) {
    // Starts over on each call, or lines from an earlier drawing would be counted too. The reader
    // is rewound for the same reason: the scan has to begin at the first entity.
    g_lines.clear();
    EntityReaderRewind();
    while (EntityReadNext() == 0) {
        // This is the shared record that the reader fills, so the points are copied out before the
        // next read.
        const LegacyEntityRecord& r = EntityRecord();
        if (r.TypeCode == kTypeCodeLine) g_lines.push_back({r.P1, r.P2});
    }
    // Lets go of the object the scan left current, before the command loop goes on.
    IgnoreResult(CurrentObjectRelease());
    const HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
    // Without a header copy the index is -1, which no test here accepts as a style.
    g_styleIndex = copy ? static_cast<int>(copy->values[kHeaderPosCurrentIds + 1]) : -1;
    return kCommandDone;
}

int g_previousCount = -1;
int g_lastEraseCount = -1;
// The AREA probe: the previous selection's and the last erase's member counts.
int Sets(const char*) {
    g_previousCount = SelSetCount(SelectionPreviousSet());
    // A closed set is counted as 0 without asking for its size. This is the state expected after
    // OOPS and when nothing has been erased.
    g_lastEraseCount = SelSetIsClosed(LastEraseSet()) ? 0 : SelSetCount(LastEraseSet());
    return kCommandDone;
}

class SmallModulesTest : public HeadlessSession {
protected:
    void SetUp() override {
        HeadlessSession::SetUp();
        // The last erase set and the saved frame are global and survive a session, so each test
        // starts by emptying them.
        LastEraseSetClear();
        SavedFrameReset();
    }
    // Runs a script on a new drawing, saves it with END, then opens the same drawing again in a
    // fresh session to see what was really stored. AREA in the first script is answered by Sets,
    // and STATUS in the second run by Look. QUIT leaves the second run without changing the
    // drawing.
    void RunAndReopen(const std::string& name, const std::string& script) {
        const std::string plan = MakeDrawing(name);
        Probe(kCmdArea, &Sets);
        ASSERT_EQ(0, Run(plan, Script(script + "END\n"))) << Output();
        // The second run replaces Output, so the messages of the script under test have to be kept
        // now.
        first_ = Output();
        SessionLoopReset();
        Probe(kCmdStatus, &Look);
        ASSERT_EQ(0, Run(plan, Script("STATUS\nQUIT\n", "probe"))) << Output();
    }
    // Compares just the first point, and exactly. That suits the small whole coordinates used
    // here, which a double holds without rounding.
    bool HasLine(double x1, double y1) const {
        for (const auto& [a, b] : g_lines)
            if (a.x == x1 && a.y == y1) return true;
        return false;
    }
    std::string first_;
};

// Two lines that can be told apart by the x of their first point, 0 and 1. The empty line after
// each pair of points ends its LINE command.
const std::string kTwoLines = "LINE\n0,0\n5,5\n\nLINE\n1,0\n6,5\n\n";

TEST_F(SmallModulesTest, EraseAndOopsKeepTheLastEraseUntilItComesBack) {
    struct Case {
        const char* what;
        std::string script;
        std::vector<double> kept;  // x of the first point of every line left
        int previous, lastErase;   // the sets' counts at the probe (run last)
    };
    // L takes the line drawn last, the one at x = 1. In the fourth case the second ERASE finds
    // just the line at x = 0, so both counts are 1 and not 2. OOPS empties the last erase set but
    // leaves the previous selection as it was, hence 1, 0 in the second case.
    const Case cases[] = {
        {"erase the last line", kTwoLines + "ERASE\nL\n\nAREA\n", {0}, 1, 1},
        {"erase it and bring it back", kTwoLines + "ERASE\nL\n\nOOPS\nAREA\n", {0, 1}, 1, 0},
        {"erase both, bring both back", kTwoLines + "ERASE\nALL\n\nOOPS\nAREA\n", {0, 1}, 2, 0},
        {"a second erase replaces the first", kTwoLines + "ERASE\nL\n\nERASE\nALL\n\nAREA\n", {}, 1, 1},
        {"oops after oops has nothing left", kTwoLines + "ERASE\nL\n\nOOPS\nOOPS\nAREA\n", {0, 1}, 1, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one test, so SetUp does not run between them. What it clears has to be
        // cleared here, or one case's erased line could be brought back in the next.
        LastEraseSetClear();
        SessionLoopReset();
        RunAndReopen("erase" + std::to_string(++n), c.script);
        ASSERT_EQ(c.kept.size(), g_lines.size()) << first_ << Output();
        // With the sizes equal and each expected start found, no other line can be left, since the
        // expected starts differ.
        for (double x : c.kept) EXPECT_TRUE(HasLine(x, 0)) << x;
        EXPECT_EQ(c.previous, g_previousCount) << first_;
        EXPECT_EQ(c.lastErase, g_lastEraseCount) << first_;
    }
}

TEST_F(SmallModulesTest, OopsWithoutAnEraseFailsAndSelectLeavesThePreviousSet) {
    const std::string plan = MakeDrawing("oops");
    Probe(kCmdArea, &Sets);
    // The refused OOPS does not stop the script: SELECT still runs and makes both lines the
    // previous selection, while the last erase set stays empty.
    ASSERT_EQ(0, Run(plan, Script(kTwoLines + "OOPS\nSELECT\nALL\n\nAREA\nQUIT\n"))) << Output();
    EXPECT_EQ(2, g_previousCount);
    EXPECT_EQ(0, g_lastEraseCount);
}

TEST_F(SmallModulesTest, ApploadAnswersEveryOption) {
    const std::string plan = MakeDrawing("apps");
    // Goes through loading, a class, unloading, the list and an empty answer. The three names do
    // not exist, so each must be refused with its own message while the loop carries on to the
    // next command.
    ASSERT_EQ(
        0, Run(plan, Script("APPLOAD\nL\nnothing\nAPPLOAD\nT\nNoSuchClass\nAPPLOAD\nU\nnone\nAPPLOAD\nLIST\n"
                            "APPLOAD\n\nQUIT\n")))
        << Output();
    EXPECT_TRUE(Has(Output(), "The application nothing could not be loaded.")) << Output();
    EXPECT_TRUE(Has(Output(), "The class NoSuchClass is not registered.")) << Output();
    EXPECT_TRUE(Has(Output(), "The application none is not loaded.")) << Output();
    EXPECT_TRUE(Has(Output(), "Loaded applications: ")) << Output();
}

TEST_F(SmallModulesTest, StyleKeepsListsAndRefuses) {
    // Three uses in turn: Enter keeps the current style, ? lists the styles, and an unknown name
    // is refused. The drawing is then reopened, so index 0 shows that none of them changed the
    // stored current style.
    RunAndReopen("style", "STYLE\n\nSTYLE\n?\n\n\nSTYLE\nNOPE\n\n");
    EXPECT_EQ(0, g_styleIndex);
    EXPECT_TRUE(Has(first_, "There is no text style NOPE.")) << first_;
    EXPECT_TRUE(Has(first_, "  STANDARD")) << first_;
}

TEST_F(SmallModulesTest, TimeTurnsTheTimerOnAndOff) {
    const std::string plan = MakeDrawing("time");
    ASSERT_EQ(0, Run(plan, Script("TIME\nON\nOFF\nR\nD\n\nQUIT\n"))) << Output();
    // An exact count, so a reset done by ON or OFF as well as by R would be caught.
    EXPECT_EQ(1, Count(Output(), "Timer reset."));
    EXPECT_TRUE(Has(Output(), "Total editing time:")) << Output();
    // The fake clock starts at 2026-01-02 03:04:05.
    EXPECT_TRUE(Has(Output(), "01/02/2026 03:")) << Output();
}

TEST_F(SmallModulesTest, SavedFrameIsDefinedListedAndSwitched) {
    const std::string plan = MakeDrawing("frame");
    // Static because the probe is a plain function pointer: the lambda may use static variables
    // but cannot capture locals.
    static int access = -1;
    static double frame[9], direction[3];
    Probe(kCmdArea, [](const char*) {
        access = SavedFrameAccess(0, frame, direction);
        return kCommandDone;
    });
    // The probe runs twice, and the second call overwrites the first, so the values checked below
    // were read after the frame was switched off. The points are the origin (1, 2), an X axis
    // point (3, 2) and a Y axis point (1, 5).
    ASSERT_EQ(0, Run(plan, Script("AREA\nSAVEDFRAME\nL\nSAVEDFRAME\nON\n1,2\n3,2\n1,5\nSAVEDFRAME\nL\n"
                                  "SAVEDFRAME\nOFF\nAREA\nQUIT\n")))
        << Output();
    EXPECT_TRUE(Has(Output(), "No frame is saved yet")) << Output();
    // The Y axis point (1, 5) makes the frame's seventh and eighth values non-zero.
    EXPECT_EQ(kFrameSaved | kFrameTilted, SavedFrameFlags());
    // Switching the frame off must not lose it: access still succeeds and gives the points back,
    // with 1 from the origin and 3 from the X axis point.
    ASSERT_EQ(0, access);
    EXPECT_EQ(1, frame[0]);
    EXPECT_EQ(3, frame[3]);
    EXPECT_EQ(0, frame[8]);  // the ninth value is always the fixed one
    EXPECT_EQ(1, direction[2]);
}

TEST(DateTest, DayNumbersAndStampsConvert) {
    struct Case {
        std::int32_t day, ms;
        // In the order month, day, year, hour, minute, second, millisecond.
        std::int16_t expected[7];
    };
    // 86399999 is the last millisecond of a day. 3723004 splits into 3600000 + 2 x 60000 + 3 x
    // 1000 + 4, that is 1:02:03.004. The two days of 1900 are neighbours, so a wrongly inserted 29
    // February would show at once. The last case is the first day of the Gregorian calendar.
    const Case cases[] = {
        {2440588, 0, {1, 1, 1970, 0, 0, 0, 0}},
        {2451545, 86399999, {1, 1, 2000, 23, 59, 59, 999}},
        {2451604, 3723004, {2, 29, 2000, 1, 2, 3, 4}},  // a leap day
        {2451605, 0, {3, 1, 2000, 0, 0, 0, 0}},
        {2415079, 0, {2, 28, 1900, 0, 0, 0, 0}},  // 1900 is no leap year
        {2415080, 0, {3, 1, 1900, 0, 0, 0, 0}},
        {2299161, 0, {10, 15, 1582, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.day);
        const std::int32_t stamp[2] = {c.day, c.ms};
        std::int16_t out[7];
        DateTimeFromStamp(stamp, out);
        for (int i = 0; i < 7; ++i) EXPECT_EQ(c.expected[i], out[i]) << i;
        std::int16_t date[3];
        DateFromJulianDay(c.day, date);
        // The date-only helper must agree with the first three values of the full conversion, so
        // the two cannot drift apart.
        EXPECT_EQ(0, std::memcmp(date, out, sizeof date));
    }
    // The day decides before the milliseconds: c has far more milliseconds than a but an earlier
    // day, so comparing a with c gives 1. The answer is -1 when the first stamp is the earlier
    // one, and 0 when both parts are equal.
    const std::int32_t a[2] = {10, 5}, b[2] = {10, 6}, c[2] = {9, 99999}, d[2] = {10, 5};
    EXPECT_EQ(-1, StampCompareDescending(a, b));
    EXPECT_EQ(1, StampCompareDescending(b, a));
    EXPECT_EQ(1, StampCompareDescending(a, c));
    EXPECT_EQ(0, StampCompareDescending(a, d));
}

TEST(MacroTextTest, ExpandsTokensAndOverflows) {
    struct Case {
        std::string source;
        std::string record;
        // Counts the source characters consumed, not those written: ^C uses two and writes one.
        int used;
    };
    const std::string fits(kMacroRecordChars, 'x');
    // A semicolon becomes a line end, ^C the character 3 and a backslash the character 1, and $?
    // closes the record. The literal is split before ERASE because the E would otherwise be read
    // as another hex digit of \x03. The limit applies to the characters written, so a ^C in the
    // last free place still fits, although it takes the used count one past the limit.
    const Case cases[] = {
        {"LINE;0,0;1,1;;", "LINE\n0,0\n1,1\n\n$?", 14},
        {"^C^CERASE;\\", std::string("\x03\x03") + "ERASE\n\x01$?", 11},
        {"", "$?", 0},
        {fits, fits + "$?", kMacroRecordChars},
        {fits + "y", kMacroOverflowText, kMacroRecordChars},
        // "^C" is one token of two source characters.
        {std::string(kMacroRecordChars - 1, 'x') + "^C", std::string(kMacroRecordChars - 1, 'x') + "\x03$?",
         kMacroRecordChars + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.substr(0, 20));
        char record[kMacroRecordSize];
        // Filled with a non-zero byte, so a missing end of string would show up in the comparison
        // below.
        std::memset(record, 0x55, sizeof record);
        EXPECT_EQ(c.used, MacroTextExpand(c.source.c_str(), record));
        EXPECT_EQ(c.record, std::string(record));
    }
}

TEST_F(SmallModulesTest, SettingChangesRunTheirRefreshAndAnUnlistedOneIsFatal) {
    const std::string plan = MakeDrawing("settings");
    static std::string names[3];
    // The dispatches run as a command, so a session and a drawing are open while the refreshes do
    // their work.
    Probe(kCmdArea, [](const char*) {
        for (int i = 0; i < 3; ++i) {
            SettingChangedDispatch(i == 0 ? 64 : i == 1 ? 65 : 77);
            names[i] = SettingLastName();
        }
        // For these two numbers no name is checked; it is enough that they are listed and do not
        // end the program.
        SettingChangedDispatch(9);
        SettingChangedDispatch(66);
        return kCommandDone;
    });
    ASSERT_EQ(0, Run(plan, Script("AREA\nQUIT\n"))) << Output();
    EXPECT_EQ("*UCS", names[0]);
    EXPECT_EQ("*VIEW", names[1]);
    EXPECT_EQ("*STYLE", names[2]);
    // The exit is tested in a child process, so the test program itself goes on.
    EXPECT_EXIT(SettingChangedDispatch(5), testing::ExitedWithCode(1), "");
}

TEST(DimPointsTest, DefinitionPointsAndLinePointsCopyBothWays) {
    LegacyEntityRecord& r = EntityRecord();
    // The tests share this global record, so its contents are copied first and put back at the
    // end.
    const LegacyEntityRecord saved = r;
    r.P5 = Point3(1, 2, 3);
    r.P6 = Point3(4, 5, 6);
    // P5 goes to P1 and P6 to P2; the other direction is checked after P1 has been given new
    // values, so that stale contents cannot pass.
    DimPointsToLine();
    EXPECT_EQ(1, r.P1.x);
    EXPECT_EQ(6, r.P2.z);
    r.P1 = Point3(7, 8, 9);
    LineToDimPoints();
    EXPECT_EQ(7, r.P5.x);
    EXPECT_EQ(5, r.P6.y);
    r = saved;
}

// ---- Sketch ---------------------------------------------------------------------------------------------

// The pointer source of the sketch tests: the positions in turn, then none.
std::vector<Point3> g_positions;
std::size_t g_nextPosition = 0;
// Positions are given only while the pen is down (the keys of a script come at once).
int g_colourSeen = -1;
int FakePointer(Point3* point, int* modifiers) {
    // Answering 0 means there is no event, and the position is not used up, so the list waits
    // until P has been handled.
    if (!SketchStateGet().penDown || g_nextPosition >= g_positions.size()) return 0;
    // Noted while the pen is down, when the sketch has already chosen its temporary colour.
    g_colourSeen = SketchStateGet().colour;
    *point = g_positions[g_nextPosition++];
    *modifiers = 0;
    return 1;
}

class SketchTest : public SmallModulesTest {
protected:
    void SetUp() override {
        SmallModulesTest::SetUp();
        saved_ = InputPointServicesGet();
        // Replaces a single entry in a copy, so the other input services work as before.
        InputPointServices fake = saved_;
        fake.pointerEvent = &FakePointer;
        InputPointServicesSet(fake);
        g_positions.clear();
        g_nextPosition = 0;
        SketchIncrement() = 0.1;
    }
    void TearDown() override {
        // The real pointer source goes back before the base class takes the session down.
        InputPointServicesSet(saved_);
        SmallModulesTest::TearDown();
    }
    InputPointServices saved_{};
};

// The pen goes down with P; the sketch takes the reported positions before the next key.
TEST_F(SketchTest, PositionsWithThePenDownBecomeLinesWhenRecorded) {
    struct Case {
        const char* what;
        std::vector<Point3> positions;
        const char* keys;  // after the positions
        double increment;
        int lines;
    };
    // A step of 0.05 is below the increment 0.1, so the next line runs from (1, 1) straight to (2,
    // 1). With -0.25 a step of length 1 is cut into 1 / 0.25 = 4 lines. After R has recorded the
    // one line, Enter has nothing more to record, so the result stays 1.
    const Case cases[] = {
        {"three steps recorded by X", {{1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {3, 3, 0}}, "X", 0.1, 3},
        {"a step shorter than the increment is left out", {{1, 1, 0}, {1.05, 1, 0}, {2, 1, 0}}, "X", 0.1, 1},
        {"Q discards", {{1, 1, 0}, {2, 1, 0}}, "Q", 0.1, 0},
        {"E erases the last one, then X records the rest", {{1, 1, 0}, {2, 1, 0}, {3, 1, 0}}, "EX", 0.1, 1},
        {"the alternate mode cuts a step into increments", {{0, 0, 0}, {1, 0, 0}}, "X", -0.25, 4},
        {"R records and goes on; Enter records the rest", {{0, 0, 0}, {1, 0, 0}}, "R\n", 0.1, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_positions = c.positions;
        g_nextPosition = 0;
        SketchIncrement() = c.increment;
        SessionLoopReset();
        // The empty answer keeps the increment set above. Sketch keys are read singly, without
        // Enter, so the END that RunAndReopen appends follows the last key directly and is read as
        // the next command.
        RunAndReopen("sketch" + std::to_string(++n), std::string("SKETCH\n\nP") + c.keys);
        EXPECT_EQ(static_cast<std::size_t>(c.lines), g_lines.size()) << first_;
        // The positions must be used up in each case, even where the lines are discarded or a
        // short step is skipped.
        EXPECT_EQ(c.positions.size(), g_nextPosition);
    }
}

// The temporary lines are drawn in colour 3, or in colour 1 when the current colour is 3.
TEST_F(SketchTest, TheTemporaryColourAvoidsTheCurrentOne) {
    for (const int current : {7, 3}) {
        SCOPED_TRACE(current);
        g_positions = {{0, 0, 0}, {1, 0, 0}};
        g_nextPosition = 0;
        // Reset so that the colour seen in the first pass cannot satisfy the second.
        g_colourSeen = -1;
        static int colour = 0;
        colour = current;
        // LIMITS stands in for a command that sets the current colour, so the value is in the
        // header copy before SKETCH starts.
        Probe(kCmdLimits, [](const char*) {
            HeaderLegacyHooksGet().copy->values[kHeaderPosColor] = colour;
            return kCommandDone;
        });
        SessionLoopReset();
        const std::string plan = MakeDrawing("colour" + std::to_string(current));
        // P lowers the pen, the first Q discards and leaves the sketch, and QUIT is then read as a
        // command.
        ASSERT_EQ(0, Run(plan, Script("LIMITS\nSKETCH\n\nPQQUIT\n"))) << Output();
        EXPECT_EQ(current == 3 ? 1 : 3, g_colourSeen);
    }
}

TEST(SketchKeyTest, KeysSetTheirActions) {
    struct Case {
        int key;
        int answer;
        int pending;
    };
    // Enter, line feed and space act like x. P is tried in both cases of the letter. Keys that
    // answer 0 are not the sketch's own.
    const Case cases[] = {
        {'\r', kKeyHandled, kSketchRecordEnd},
        {'\n', kKeyHandled, kSketchRecordEnd},
        {' ', kKeyHandled, kSketchRecordEnd},
        {'.', kKeyHandled, kSketchLineToCursor},
        {'p', kKeyHandled, kSketchPen},
        {'P', kKeyHandled, kSketchPen},
        {'e', kKeyHandled, kSketchErase},
        {'c', kKeyHandled, kSketchConnect},
        {'r', kKeyHandled, kSketchRecord},
        {'x', kKeyHandled, kSketchRecordEnd},
        {'q', kKeyHandled, kSketchDiscardEnd},
        {'z', 0, 0},
        {'5', 0, 0},
        {15, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const std::int16_t ortho = SketchOrthoWord();
        const int before = SketchStateGet().pending;
        EXPECT_EQ(c.answer, SketchKeyHandler(c.key));
        // An unhandled key must leave the pending action as it was, so the old value is expected
        // there instead of the table's 0.
        EXPECT_EQ(c.answer == kKeyHandled ? c.pending : before, SketchStateGet().pending);
        // Key 15 also answers 0 and sets no action, yet it does have an effect: it changes the
        // ortho word.
        if (c.key == 15) {
            EXPECT_NE(ortho, SketchOrthoWord());
        }
    }
}

}  // namespace small_modules_test
}  // namespace drafter
