// Alerts and questions in both modes, the configuration stream run against a scripted reader (its results,
// messages and configuration flushes), the module's block list and the transform helper.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "commands/dialogs/alerts.h"
#include "commands/common/unit_file.h"
#include "foundation/fatal.h"
#include "foundation/message_file.h"
#include "geometry/matrix.h"
#include "geometry/view_services.h"
#include "tests/support/console_capture.h"

namespace drafter {
namespace alerts_test {

// What the fake application core saw.
struct Seen {
    std::vector<std::string> boxes;  // "flag:text"
    // The value of AlertBusy() at the moment each box was asked, so a test can tell that the flag
    // was up during the box and not merely at some other time.
    std::vector<int> busyDuringBox;
    int answer = 1;
    int loads = 0;
    int loadId = -1;
    int loadLength = -1;
    int flushes = 0;
};
Seen g_seen;

// Stands in for the message box. The flag goes in front of the text, so an alert is recorded as
// "0:first" and a question as "1:Replace it?". The answer comes from g_seen.answer, which a test
// sets before the call.
int FakeBox(int flag, const char* text) {
    g_seen.boxes.push_back(std::to_string(flag) + ":" + text);
    g_seen.busyDuringBox.push_back(AlertBusy());
    return g_seen.answer;
}
int FakeLoad(int id, void* buffer, int length) {
    ++g_seen.loads;
    g_seen.loadId = id;
    g_seen.loadLength = length;
    // A marker byte for the stream run tests: they look for 0x5A in StreamRunConfigRecord() to see
    // that the block was loaded into that record.
    static_cast<unsigned char*>(buffer)[0] = 0x5A;
    return 0;
}
int FakeFlush() {
    ++g_seen.flushes;
    return 0;
}

// Puts the fakes in place for each test and gives the process-wide state back afterwards:
// services, settings word, stream reader, break hook and busy flag. Each test starts with no
// stream reader and no break hook, so a test that needs one installs it itself.
class AlertsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The message table may already be open from elsewhere in the test program. opened_
        // remembers whether this fixture opened it, and TearDown closes it only then.
        if (!MsgTableLoaded()) {
            ASSERT_GE(MsgTableOpen(MsgTableDefaultPath(), nullptr), 0);
            opened_ = true;
        }
        g_seen = Seen{};
        AlertServices services;
        services.messageBoxAsk = &FakeBox;
        services.configBlockLoad = &FakeLoad;
        services.configFlush = &FakeFlush;
        savedServices_ = AlertServicesInstall(services);
        savedSettings_ = AlertSettings();
        savedReader_ = StreamRunReaderSet(StreamRunReader{});
        savedBreak_ = SetCheckUserBreakHook(nullptr);
        AlertBusy() = 0;
    }
    void TearDown() override {
        AlertServicesInstall(savedServices_);
        AlertSettings() = savedSettings_;
        StreamRunReaderSet(savedReader_);
        SetCheckUserBreakHook(savedBreak_);
        AlertBusy() = 0;
        if (opened_) MsgTableClose(0);
    }
    static std::string Text(int group, int item) { return MsgTextOr(group, item, "?"); }

private:
    bool opened_ = false;
    AlertServices savedServices_;
    std::uint16_t savedSettings_ = 0;
    StreamRunReader savedReader_;
    BreakPollHook savedBreak_ = nullptr;
};

// ---- Alerts and questions -----------------------------------------------------------------------------------

TEST_F(AlertsTest, AnAlertShowsInABoxWithTheBusyFlagUpEvenWhenItWasUpAlready) {
    EXPECT_EQ(1, ShowAlert("first"));
    AlertBusy() = 1;  // another alert is up
    g_seen.answer = 0;
    EXPECT_EQ(0, ShowAlertForward("second"));
    EXPECT_EQ((std::vector<std::string>{"0:first", "0:second"}), g_seen.boxes);
    EXPECT_EQ((std::vector<int>{1, 1}), g_seen.busyDuringBox);
    // The flag was 1 before the second alert and is 0 after it: an alert clears the flag at the
    // end instead of putting the earlier value back.
    EXPECT_EQ(0, AlertBusy());
}

TEST_F(AlertsTest, InLoggingModeTheAlertGoesToTheErrorLogAndNoBoxShows) {
    AlertSettings() = kAlertLoggingMode;
    ConsoleCapture capture;
    EXPECT_EQ(kErrorLogResult, ShowAlert("the log line"));
    EXPECT_TRUE(g_seen.boxes.empty());
    EXPECT_NE(std::string::npos, capture.Text().find("the log line")) << capture.Text();
    EXPECT_EQ(0, AlertBusy());
    // Another bit of the settings word does not log.
    AlertSettings() = static_cast<std::uint16_t>(~kAlertLoggingMode);
    // Every settings bit except kAlertLoggingMode is set here, so the choice between log and box
    // must test that one bit and not whether the word is non-zero.
    ShowAlert("boxed");
    EXPECT_EQ((std::vector<std::string>{"0:boxed"}), g_seen.boxes);
}

TEST_F(AlertsTest, AQuestionAsksYesOrNo) {
    struct Case {
        int answer;
        int expected;
    } cases[] = {{1, 1}, {0, 0}};
    for (const Case& c : cases) {
        g_seen.answer = c.answer;
        EXPECT_EQ(c.expected, ShowQuestion("Replace it?"));
    }
    EXPECT_EQ((std::vector<std::string>{"1:Replace it?", "1:Replace it?"}), g_seen.boxes);
    EXPECT_EQ((std::vector<int>{1, 1}), g_seen.busyDuringBox);
    EXPECT_EQ(0, AlertBusy());
}

TEST_F(AlertsTest, WithoutABoxTheTextGoesToTheConsoleAndTheDefaultIsTaken) {
    AlertServicesInstall(AlertServices{});
    ConsoleCapture capture;
    EXPECT_EQ(1, ShowAlert("plain alert"));
    // g_seen.answer is still 1, so the 0 here is the question's own default and cannot have come
    // from the fake box. An alert defaults to 1.
    EXPECT_EQ(0, ShowQuestion("plain question"));
    EXPECT_NE(std::string::npos, capture.Text().find("plain alert"));
    EXPECT_NE(std::string::npos, capture.Text().find("plain question"));
}

TEST_F(AlertsTest, TheSmallHooksDoNothingAndAlwaysTrueAnswersOne) {
    SessionStartHook();
    StreamRunHook();
    EXPECT_EQ(1, AlwaysTrue());
}

// ---- The stream run -----------------------------------------------------------------------------------------

// The reader's script: whether the stream can be used and its start accepted, the entity types read before
// the item is complete (an empty list: nothing more can be read), the handler's result, the break.
struct Script {
    // The stream run cases fill this struct by position, so the order of the fields must stay in
    // step with the initializers in that table.
    int usable = 1;
    int accepted = 1;
    std::vector<int> types;
    int complete = 1;  // the item is complete once the types are read
    int handlerResult = 0;
    // Polls count from 0: a value of 1 breaks at the second poll, and -1 matches no poll, so no
    // break comes.
    int breakAt = -1;  // the break poll that answers 1
};
// The reader's callbacks are lambdas without captures, so the script and the counters they use
// have to live at namespace scope.
Script g_script;
int g_read = 0, g_polls = 0, g_handlerValue = 0, g_handlerTypeFive = -1, g_finished = 0, g_header = 0,
    g_prepared = 0;

// Zeroes the counters and builds a reader that plays g_script. The callbacks look at g_script when
// they are called, so the script may be set before or after this call, but a fresh call is needed
// before each run for the counts to start over.
StreamRunReader ScriptedReader() {
    g_read = g_polls = g_handlerValue = g_finished = g_header = g_prepared = 0;
    g_handlerTypeFive = -1;
    StreamRunReader r;
    r.streamUsable = [] { return g_script.usable; };
    r.streamName = [] { return "plan.dfk"; };
    r.headerStep = [] { ++g_header; };
    r.startAccepted = [] { return g_script.accepted; };
    r.prepare = [] { ++g_prepared; };
    r.prepareMore = [] { ++g_prepared; };
    // With types {1, 3} this answers 0 until both have been read, then 1. With no types it answers
    // 1 at once, and with complete at 0 it stays 0, so the run has to stop on itemRead answering
    // 0.
    r.itemComplete = [] { return g_script.complete && g_read >= static_cast<int>(g_script.types.size()) ? 1 : 0; };
    r.itemHandle = [](int value, int typeFive) {
        g_handlerValue = value;
        g_handlerTypeFive = typeFive;
        return g_script.handlerResult;
    };
    // Answers 0 and leaves the type untouched once the script is used up.
    r.itemRead = [](int* type) {
        if (g_read >= static_cast<int>(g_script.types.size())) return 0;
        *type = g_script.types[g_read++];
        return 1;
    };
    r.finish = [] { ++g_finished; };
    return r;
}

TEST_F(AlertsTest, TheStreamRunAnswersAsTheReaderGoes) {
    // The counter advances on each poll and ScriptedReader() sets it back to 0, so breakAt counts
    // polls within one case only.
    SetCheckUserBreakHook([] { return g_polls++ == g_script.breakAt ? 1 : 0; });
    // One run and what it must leave behind. The type-5 rows show the special path: no
    // configuration flush, a non-zero handler result of 3 replaced by kStreamRunTypeFiveResult,
    // and the same result after a break, where the run otherwise gives -1. A result of 0 stays 0
    // and still prints the nothing message.
    struct Case {
        const char* what;
        Script script;
        int run;
        int result;
        int message;  // the item of group 75 printed, 0 none
        int flushes;
        int handlerTypeFive;  // -1: the handler was not called
    } cases[] = {
        {"an item handled", {1, 1, {1, 3}, 1, 7, -1}, 1, 7, 0, 1, 0},
        {"the handler answers 0", {1, 1, {}, 1, 0, -1}, 1, 0, kStreamRunNothing, 1, 0},
        {"nothing more to read", {1, 1, {1}, 0, 9, -1}, 1, 0, kStreamRunNothing, 1, -1},
        {"a user break", {1, 1, {1, 1}, 1, 9, 1}, 1, -1, kStreamRunBreak, 1, -1},
        {"start not accepted", {1, 0, {}, 1, 9, -1}, 1, 0, kStreamRunNothing, 1, -1},
        {"a type-5 entity, non-zero", {1, 1, {5, 1}, 1, 3, -1}, 1, kStreamRunTypeFiveResult, 0, 0, 1},
        {"a type-5 entity, zero", {1, 1, {5}, 1, 0, -1}, 1, 0, kStreamRunNothing, 0, 1},
        {"a type-5 entity, then a break", {1, 1, {5, 1}, 1, 3, 2}, 1, kStreamRunTypeFiveResult, kStreamRunBreak, 0,
         -1},
    };
    for (const Case& c : cases) {
        g_script = c.script;
        StreamRunReaderSet(ScriptedReader());
        // Loads and flushes are compared per case, so the counts of the case before must go.
        g_seen = Seen{};
        ConsoleCapture capture;
        EXPECT_EQ(c.result, ConfigBlockStreamRun(42, c.run)) << c.what;
        EXPECT_EQ(1, g_seen.loads) << c.what;
        EXPECT_EQ(kStreamRunConfigId, g_seen.loadId);
        EXPECT_EQ(kStreamRunConfigLength, g_seen.loadLength);
        EXPECT_EQ(0x5A, StreamRunConfigRecord()[0]);
        EXPECT_EQ(c.flushes, g_seen.flushes) << c.what;
        EXPECT_EQ(c.handlerTypeFive, g_handlerTypeFive) << c.what;
        if (c.handlerTypeFive >= 0) {
            EXPECT_EQ(42, g_handlerValue) << c.what;
        }
        EXPECT_EQ(1, g_header) << c.what;
        // The finish step is expected once in each case, also after a break or a start that was
        // not accepted.
        EXPECT_EQ(1, g_finished) << c.what;
        // prepare and prepareMore share one counter, so 2 stands for both steps and 0 for a
        // refused start, which must skip them.
        EXPECT_EQ(c.script.accepted ? 2 : 0, g_prepared) << c.what;
        // Both messages are looked for in each case, so a wrong extra message fails as well as a
        // missing one. With message 0 neither may appear.
        for (int item : {kStreamRunBreak, kStreamRunNothing}) {
            const bool printed = capture.Text().find(Text(kStreamRunGroup, item)) != std::string::npos;
            EXPECT_EQ(item == c.message, printed) << c.what << " item " << item << ": " << capture.Text();
        }
    }
}

TEST_F(AlertsTest, AStreamThatCannotBeUsedOrARunOfZeroEndsEarlyWithAFlush) {
    // No reader at all: the least form.
    {
        ConsoleCapture capture;
        EXPECT_EQ(0, ConfigBlockStreamRun(1, 1));
        char expected[256];
        // The message text is itself a printf format that takes the stream's name, so it has to be
        // filled in before the search. A text over 255 characters would be cut and matched by its
        // beginning.
        std::snprintf(expected, sizeof expected, Text(kStreamRunGroup, kStreamRunUnusable).c_str(), "");
        EXPECT_NE(std::string::npos, capture.Text().find(expected)) << capture.Text();
        EXPECT_EQ(1, g_seen.flushes);
    }
    // A reader whose stream cannot be used: its file name in the message.
    g_script = Script{};
    g_script.usable = 0;
    StreamRunReaderSet(ScriptedReader());
    {
        ConsoleCapture capture;
        EXPECT_EQ(0, ConfigBlockStreamRun(1, 1));
        EXPECT_NE(std::string::npos, capture.Text().find("plan.dfk")) << capture.Text();
        EXPECT_EQ(0, g_header);
    }
    // Run 0: the not-available message of the unit module, and nothing read.
    g_script = Script{};
    StreamRunReaderSet(ScriptedReader());
    // The first run above already counted a flush. Without this reset the single flush expected
    // below would not be this run's alone.
    g_seen = Seen{};
    {
        ConsoleCapture capture;
        EXPECT_EQ(0, ConfigBlockStreamRun(1, 0));
        EXPECT_NE(std::string::npos, capture.Text().find(Text(kUnitFileGroup, kUnitNotAvailableItem)));
        EXPECT_EQ(1, g_seen.flushes);
        EXPECT_EQ(0, g_header);
        // Unlike a start that is refused, run 0 ends before the reader's header step, so there is
        // nothing to finish either.
        EXPECT_EQ(0, g_finished);
    }
}

// ---- Helpers --------------------------------------------------------------------------------------------------

TEST(PoolListTest, FreeReleasesEveryBlockAndEmptiesTheList) {
    // The list is shared by the whole process, so blocks left by earlier tests are released first.
    // Otherwise the count of 3 would not hold.
    PoolListFree();
    for (int i = 0; i < 3; ++i) ASSERT_NE(nullptr, PoolListAlloc(i == 0 ? 1 : 64));
    EXPECT_EQ(3, PoolListCount());
    PoolListFree();  // the sanitizer's leak check sees any block left
    EXPECT_EQ(0, PoolListCount());
    PoolListFree();  // an empty list stays empty
    EXPECT_EQ(0, PoolListCount());
}

TEST(TransformThenMultiplyTest, TheDescriptionsMatrixIsAppliedFirstThenTheGivenOne) {
    TransformDescription d;
    d.base[0] = 1;
    d.base[1] = 2;
    d.base[2] = 3;
    d.angle = std::acos(-1.0) / 2;
    d.scale = 2;
    double move[16];
    const double by[3] = {10, 0, 0};
    TranslationMatrix44(by, move);
    double out[16];
    // The order shows in the numbers: with the given matrix first, (1, 0, 0) would move to (11, 0,
    // 0), scale to 22, turn to (0, 22, 0) and end at (1, 24, 3) instead of (11, 4, 3).
    TransformThenMultiply(&d, move, out);
    const double p[3] = {1, 0, 0};
    double q[3];
    TransformPointPlain(q, out, p);
    // (1, 0, 0) scaled to 2, turned to (0, 2, 0), moved by the base, then by (10, 0, 0).
    EXPECT_NEAR(11, q[0], 1e-12);
    EXPECT_NEAR(4, q[1], 1e-12);
    EXPECT_NEAR(3, q[2], 1e-12);
    const double z[3] = {0, 0, 1};
    TransformPointPlain(q, out, z);
    // 1 scaled to 2 plus the base's 3 gives 5; a scale limited to x and y would give 4.
    EXPECT_NEAR(5, q[2], 1e-12);  // the scale reaches z too
}

}  // namespace alerts_test
}  // namespace drafter
