// Message boxes (kinds, captions, icons, answers), child programs (an exit code, a missing program,
// words with blanks, the poll set served meanwhile, a quit while waiting), their result report, the
// console's page length, and the small system helpers.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/console_output.h"
#include "app/services/child_programs.h"
#include "app/services/message_boxes.h"
#include "app/services/system_helpers.h"
#include "foundation/memory.h"
#include "input/display_queue.h"
#include "input/input_services.h"
#include "platform/message_box.h"
#include "platform/poll_watch.h"
#include "tests/support/temp_folder.h"

namespace drafter {
namespace system_services_test {

using testing_support::TempFolder;

// Exercises message boxes, child processes, console helpers and the display queue by calling the
// real functions and comparing answers, captured output, files and raw bytes. Box tests install a
// hook that copies each request into the shared g_shown and returns the answer placed there, so
// that answer must be set before the call. Child tests start real programs and feed the poll loop
// through a pipe. Queue tests supply a static status block and area through the input services,
// then read the queued bytes back. The hook, the services and the instance number are
// process-wide, so the tests that change them restore or clear them.
struct Shown {
    std::string text, caption;
    unsigned style = 0;
    int answer = 0;
};
Shown g_shown;
// Stands in for the real box, so nothing waits for a user. It overwrites text, caption and style
// on each call but leaves the answer alone, which lets a test set it once for several calls.
int RecordBox(const char* text, const char* caption, unsigned style) {
    g_shown.text = text;
    g_shown.caption = caption;
    g_shown.style = style;
    return g_shown.answer;
}

class MessageBoxes : public ::testing::Test {
protected:
    // Setting a hook hands back the previous one; TearDown reinstalls it so that boxes in later
    // tests do not land in g_shown.
    void SetUp() override { saved_ = MessageBoxSetHook(&RecordBox); }
    void TearDown() override { MessageBoxSetHook(saved_); }
    MessageBoxHook saved_ = nullptr;
};

TEST_F(MessageBoxes, TheKindChoosesTheCaptionAndTheIcon) {
    // Each row gives the requested style and kind, then the caption and style the hook must
    // receive. Kinds 5 and -1 must give the same result as kind 0.
    struct Case {
        unsigned style;
        int kind;
        const char* caption;
        unsigned shownStyle;
    } cases[] = {
        {kBoxOk, 0, "Drafter", kBoxIconStop},
        {kBoxOkCancel, 1, "Drafter warning", kBoxOkCancel | kBoxIconStop},
        {kBoxAskYesNo, 2, "Drafter", kBoxAskYesNo},       // its own icon only: kind 2 beeps instead
        {kBoxAskOk, 2, "Drafter", kBoxAskOk},              // no stop icon added
        {kBoxOk, 5, "Drafter", kBoxIconStop},              // outside 0 to 2: kind 0
        {kBoxOk, -1, "Drafter", kBoxIconStop},
    };
    for (const Case& c : cases) {
        // Clearing the record first keeps a match from the previous row from hiding a box that was
        // not shown. The answer goes in after the clearing, which would otherwise wipe it.
        g_shown = Shown{};
        g_shown.answer = kBoxAnswerOk;
        EXPECT_EQ(kBoxAnswerOk, MessageBoxShow(c.style, c.kind, "The text.")) << c.kind;
        EXPECT_EQ("The text.", g_shown.text);
        EXPECT_EQ(c.caption, g_shown.caption) << c.kind;
        EXPECT_EQ(c.shownStyle, g_shown.style) << c.kind;
    }
}

TEST_F(MessageBoxes, AskAnswersOneForYesAndOk) {
    // The flag picks the buttons: 1 asks yes or no, 0 shows the OK style with the stop icon. The
    // answer is judged apart from the flag, so OK counts as 1 even in a yes/no box.
    struct Case {
        int flag, answer, result;
        unsigned style;
    } cases[] = {
        {1, kBoxAnswerYes, 1, kBoxAskYesNo}, {1, kBoxAnswerNo, 0, kBoxAskYesNo},  {1, kBoxAnswerOk, 1, kBoxAskYesNo},
        {0, kBoxAnswerOk, 1, kBoxAskOk | kBoxIconStop}, {0, kBoxAnswerCancel, 0, kBoxAskOk | kBoxIconStop},
        {0, 0, 0, kBoxAskOk | kBoxIconStop},  // the box could not be shown
    };
    for (const Case& c : cases) {
        g_shown.answer = c.answer;
        EXPECT_EQ(c.result, MessageBoxAsk(c.flag, "Go on?")) << c.flag << " " << c.answer;
        EXPECT_EQ(c.style, g_shown.style);
    }
    // Abort of a drive error answers 0, the other buttons 1.
    g_shown.answer = kBoxAnswerAbort;
    // The path has to appear in the text shown, so the user can tell which drive failed.
    EXPECT_EQ(0, DriveErrorAsk("/media/disk", 1));
    EXPECT_NE(std::string::npos, g_shown.text.find("/media/disk")) << g_shown.text;
    EXPECT_EQ(kBoxAbortRetryIgnore | kBoxIconStop, g_shown.style);
    g_shown.answer = kBoxAnswerRetry;
    EXPECT_EQ(1, DriveErrorAsk("/media/disk", 0));
}

// ---- Child programs ------------------------------------------------------------------------------------

TEST(ChildPrograms, TheCommandLineSplitsIntoWords) {
    // Runs of blanks separate words and leave no empty ones, while a quoted pair with nothing
    // inside does give an empty word. A quote left open takes the rest of the line.
    struct Case {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"editor", {"editor"}},
        {"editor notes.txt", {"editor", "notes.txt"}},
        {"  touch   \"a b\"  c ", {"touch", "a b", "c"}},
        {"echo \"\" x", {"echo", "", "x"}},
        {"say \"unclosed quote", {"say", "unclosed quote"}},
        {"a;rm -rf x|y", {"a;rm", "-rf", "x|y"}},  // nothing is a shell's
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.words, CommandLineWords(c.line)) << c.line;
}

TEST(ChildPrograms, RunWaitsAndAnswersByResult) {
    TempFolder folder;
    // The blank in the file name is deliberate: split wrongly, the touch command would create two
    // other files and the access check below would fail.
    const std::string target = folder.path.string() + "/a b";
    // Ended, whatever its exit code.
    EXPECT_EQ(kChildEnded, ChildProgramRun("sh -c \"exit 3\""));
    // The quoted word reaches the program whole: one file named with a blank.
    EXPECT_EQ(kChildEnded, ChildProgramRun(("touch \"" + target + "\"").c_str()));
    EXPECT_EQ(0, access(target.c_str(), F_OK));
    // Not found, along PATH or as a path; not a program.
    EXPECT_EQ(kChildNotFound, ChildProgramRun("no-such-program-drafter-test"));
    EXPECT_EQ(kChildNotFound, ChildProgramRun((folder.path.string() + "/missing").c_str()));
    // Depends on the touch above having created the file: touch gives it no execute permission, so
    // this reaches the case of a path that exists but cannot be run.
    EXPECT_EQ(kChildNotFound, ChildProgramRun(target.c_str()));  // exists, not executable
    EXPECT_EQ(kChildNotFound, ChildProgramRun(""));
}

int g_served = 0;
// Takes exactly one byte per call, so one written byte makes the pipe readable for one call only.
// The byte chooses the effect: 'q' also posts a quit, others are just counted.
void ServeOnce(int fd, void*) {
    char c;
    (void)!read(fd, &c, 1);
    ++g_served;
    if (c == 'q') QuitMessagePost();
}

TEST(ChildPrograms, TheLoopIsServedWhileWaitingAndAQuitEndsTheWaitAtOnce) {
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    // The test writes its byte before starting the child, so the descriptor is already readable
    // when the wait begins and no second thread is needed.
    ASSERT_EQ(0, PollWatchAdd(fds[0], &ServeOnce, nullptr));
    g_served = 0;
    // Served while a child runs.
    ASSERT_EQ(1, write(fds[1], "s", 1));
    EXPECT_EQ(kChildEnded, ChildProgramRun("sleep 0.3"));
    // Exactly one: zero would mean the wait did not serve the poll set, more would mean the
    // callback ran without new data.
    EXPECT_EQ(1, g_served);
    // A quit that arrives while waiting: the answer comes long before the program would end.
    ASSERT_EQ(1, write(fds[1], "q", 1));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(kChildQuit, ChildProgramRun("sleep 30"));
    // The bound lies well below the 30 seconds of the sleep, so waiting for the child to end fails
    // here, while a slow machine still has ample room.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // The watch goes before the descriptor is closed; otherwise the poll set would keep a closed
    // number that a later open could reuse.
    PollWatchRemove(fds[0]);
    close(fds[0]);
    close(fds[1]);
}

TEST(ChildPrograms, TheResultReportPrintsByCode) {
    // The report returns the code it was given in each case, printed or not. Codes 2 and 3 share
    // one text, and 0 and -1 stay silent.
    struct Case {
        int code;
        const char* shown;  // "" for nothing
    } cases[] = {
        {0, ""},
        {-1, ""},
        {2, "cannot be found"},
        {3, "cannot be found"},
        {8, "Not enough memory"},
        {5000, "No plot program"},
        {5001, "cannot be run"},
        {1, "Operation not permitted"},  // another code: with the run-time library's text
    };
    for (const Case& c : cases) {
        // Capture starts and ends within each row, so a row expecting silence is not failed by the
        // text of the row before.
        testing::internal::CaptureStdout();
        EXPECT_EQ(c.code, ProgramResultReport(c.code));
        const std::string out = testing::internal::GetCapturedStdout();
        if (!*c.shown)
            EXPECT_EQ("", out) << c.code;
        else
            EXPECT_NE(std::string::npos, out.find(c.shown)) << c.code << ": " << out;
    }
}

// ---- Console paging and the helpers --------------------------------------------------------------------

TEST(SystemHelpers, ThePageLength) {
    // An interactive console with 25 lines and a window of 30 pages at 30 - 2 = 28; a window of 0
    // falls back to the 25 lines. Without interaction, or with a line count of zero or less, the
    // length is 0, even when a window is given.
    struct Case {
        int lines, interactive, window, length;
    } cases[] = {
        {25, 1, 30, 28}, {25, 1, 0, 25}, {25, 0, 30, 0}, {0, 1, 30, 0}, {-3, 1, 30, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.length, ConsolePageLength(c.lines, c.interactive, c.window)) << c.lines << " " << c.window;
}

TEST(SystemHelpers, DoublesAndDigits) {
    // Splits the 64-bit pattern into its low and high halves, passed in that order. Copying the
    // bytes avoids reading a double through an integer pointer, which the language does not allow.
    auto finite = [](double d) {
        std::uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        return DoubleIsFinite(static_cast<std::uint32_t>(bits), static_cast<std::uint32_t>(bits >> 32));
    };
    for (double d : {0.0, -0.0, 1.5, std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(),
                     -std::numeric_limits<double>::min()})
        EXPECT_EQ(1, finite(d)) << d;
    for (double d : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(0, finite(d)) << d;
    // At most three digits are taken: "12345" reads 3 and gives 123. Leading zeros count as digits
    // read, so "007" reads 3 and gives 7.
    struct Case {
        const char* text;
        int read, value;
    } cases[] = {{"12ab", 2, 12}, {"12345", 3, 123}, {"x1", 0, 0}, {"", 0, 0}, {"007", 3, 7}};
    for (const Case& c : cases) {
        // Starting from -1 shows that the value is set to 0 even when no digit is read, as for
        // "x1".
        int value = -1;
        EXPECT_EQ(c.read, PrefixDigitsRead(c.text, &value)) << c.text;
        EXPECT_EQ(c.value, value) << c.text;
    }
}

TEST(SystemHelpers, ListingsSkipDirectoriesAndHiddenNames) {
    TempFolder folder;
    folder.Write("a.dfd", "1");
    folder.Write("b.dfd", "2");
    folder.Write(".hidden.dfd", "3");
    folder.Write("c.txt", "4");
    // The directory's name matches the pattern, so only its being a directory can keep it out of
    // the list.
    ASSERT_EQ(0, mkdir((folder.path.string() + "/d.dfd").c_str(), 0700));
    auto list = [&](int hidden) {
        std::vector<std::string> names;
        if (!DirListOpen((folder.path.string() + "/*.dfd").c_str(), hidden)) return names;
        while (char* name = DirListNext()) {
            names.push_back(name);
            // Each name belongs to the caller and is released with MemFree once the vector holds
            // its own copy.
            MemFree(name);
        }
        DirListClose();
        // The order in which a directory yields its entries is not fixed, so the names are sorted
        // before comparing.
        std::sort(names.begin(), names.end());
        return names;
    };
    EXPECT_EQ((std::vector<std::string>{"a.dfd", "b.dfd"}), list(0));
    EXPECT_EQ((std::vector<std::string>{".hidden.dfd", "a.dfd", "b.dfd"}), list(1));
    EXPECT_EQ(0, DirListOpen((folder.path.string() + "/*-none").c_str(), 1));
    EXPECT_EQ(nullptr, DirListNext());
    DirListClose();
}

TEST(SystemHelpers, DeviceNamesAndSavedNames) {
    TempFolder folder;
    folder.Write("file", "x");
    EXPECT_EQ(5, DeviceNameCheck("/dev/null"));
    EXPECT_EQ(5, DeviceNameCheck("/dev/null:"));
    EXPECT_EQ(0, DeviceNameCheck((folder.path.string() + "/file").c_str()));
    EXPECT_EQ(0, DeviceNameCheck((folder.path.string() + "/new").c_str()));
    EXPECT_NE(0, access((folder.path.string() + "/new").c_str(), F_OK));  // nothing created

    char text[31] = "first";
    EXPECT_EQ(0, SavedNameAccess(text, 1, 0));  // marked
    EXPECT_EQ(0, SavedNameAccess(text, 0, 1));  // stored, unmarked
    // Zeroed beforehand, so the text found in it afterwards must have come from the name kept by
    // the earlier calls.
    char out[31] = {};
    EXPECT_EQ(1, SavedNameAccess(out, 0, 0));
    EXPECT_STREQ("first", out);

    // Instance file names: the first is recorded as it stands; a repeat answers the last answer; others get
    // the instance digit, an 8-character name cut to 7 first.
    AppGet().instanceNumber = 3;
    // Row order matters, because the function remembers earlier names. "ABCDEFGH" is cut to seven
    // letters and gets the digit 3; its repeat must give the same answer. "TMP" grows in place to
    // "TMP3", so the buffer needs spare room.
    struct Case {
        const char* in;
        const char* out;
    } names[] = {{"SCRATCH", "SCRATCH"}, {"ABCDEFGH", "ABCDEFG3"}, {"ABCDEFGH", "ABCDEFG3"}, {"TMP", "TMP3"}};
    for (const Case& c : names) {
        char name[16];
        std::snprintf(name, sizeof name, "%s", c.in);
        InstanceFileName(name);
        EXPECT_STREQ(c.out, name) << c.in;
    }
    AppGet().instanceNumber = 0;
}

}  // namespace system_services_test
}  // namespace drafter

namespace drafter {
namespace system_services_test {

// ---- The display queue's merges -------------------------------------------------------------------------

std::uint8_t g_area[2048];
// Handed to the queue through TestBlock, so tests can read the fill and set flags directly.
InputStatusBlock g_block;
InputStatusBlock* TestBlock() {
    return &g_block;
}
void NoPump() {}

class MergedQueue : public ::testing::Test {
protected:
    void SetUp() override {
        InputDeviceServices services{};
        services.statusBlock = &TestBlock;
        services.messagePumpNow = &NoPump;
        InputDeviceServicesSet(services);
        std::memset(g_area, 0, sizeof g_area);
        g_block = InputStatusBlock{0, 0, sizeof g_area, 0, g_area};
        DisplayQueueReset();
    }
    void TearDown() override {
        InputDeviceServicesSet(InputDeviceServices{});
        DisplayQueueReset();
    }
    // Writes a point run at the next record's place and appends it → the fill afterwards.
    int Run(std::int16_t a1, std::int16_t a2, std::uint16_t a3, std::vector<std::pair<float, float>> points) {
        // The record is built in place where the queue expects its next one: ten bytes of head,
        // then eight per point. The append call is then told the size, 10 + 16 = 26 for two
        // points.
        std::uint8_t* r = DisplayQueueRecord;
        DisplayQueuePut16(r, kDisplayTypePointRun);
        DisplayQueuePut16(r + 2, static_cast<std::uint16_t>(a1));
        DisplayQueuePut16(r + 4, static_cast<std::uint16_t>(a2));
        DisplayQueuePut16(r + 6, a3);
        DisplayQueuePut16(r + 8, static_cast<std::uint16_t>(points.size()));
        for (std::size_t i = 0; i < points.size(); ++i) {
            std::memcpy(r + 10 + 8 * i, &points[i].first, 4);
            std::memcpy(r + 14 + 8 * i, &points[i].second, 4);
        }
        EXPECT_NE(nullptr, DisplayQueueAppendMerged(kDisplayTypePointRun, static_cast<int>(10 + 8 * points.size())));
        return g_block.fill;
    }
};

TEST_F(MergedQueue, PointRunsContinueOnlyWhereTheyMeet) {
    const int first = Run(1, 2, 0, {{0, 0}, {1, 1}});
    EXPECT_EQ(2 + 26, first);
    // Continues: the same attributes, starts at the run's end.
    EXPECT_EQ(first + 8, Run(1, 2, 0, {{1, 1}, {2, 0}}));
    // The meeting point (1, 1) is stored once, so two runs of two points make three: 10 + 24 = 34
    // bytes. The frame word at the start of the area also counts its own two bytes.
    EXPECT_EQ(3, DisplayQueueGet16(g_area + 2 + 8));    // the count
    EXPECT_EQ(2 + 34, DisplayQueueGet16(g_area));       // the frame
    float x;
    // Skips the frame word (2), the head (10) and two points (16) to reach the x of the third
    // point.
    std::memcpy(&x, g_area + 2 + 10 + 16, 4);
    EXPECT_EQ(2.0f, x);
    struct Case {
        const char* what;
        std::int16_t previousSecond;  // the run before: attributes (1, previousSecond, a3)
        std::int16_t a2;
        std::uint16_t a3;
        float startX;
        bool merges;
    } cases[] = {
        {"another start point", 2, 2, 0, 9, false},
        {"other attributes", 2, 3, 0, 2, false},
        {"a second attribute of -1", -1, -1, 0, 2, false},
        {"the third's bit 0", 2, 2, 1, 2, false},
        {"the third's bit 3", 2, 2, 8, 2, false},
        {"the third's bit 1 is no matter", 2, 2, 2, 2, true},
    };
    for (const Case& c : cases) {
        // Each case follows a fresh run ending at (2, 0).
        SetUp();
        // Both runs carry the same third attribute, so a refusal for bit 0 or bit 3 comes from the
        // bit itself and not from a difference between the runs.
        Run(1, c.previousSecond, c.a3, {{0, 0}, {2, 0}});
        const int before = g_block.fill;
        const int after = Run(1, c.a2, c.a3, {{c.startX, 0}, {5, 5}});
        // A merge adds only the point (5, 5), 8 bytes. Otherwise a new record of 26 bytes follows
        // with its own 2-byte frame word, 28 in all.
        EXPECT_EQ(c.merges ? before + 8 : before + 28, after) << c.what;
    }
}

TEST_F(MergedQueue, AGrowingRecordIsStretchedNotRepeated) {
    std::uint8_t* r = DisplayQueueRecord;
    DisplayQueuePut16(r, kDisplayTypeGrowing);
    std::memcpy(r + 2, "abc", 3);
    ASSERT_NE(nullptr, DisplayQueueAppendMerged(kDisplayTypeGrowing, 5));
    EXPECT_EQ(8, g_block.fill);  // 5 + 2, even
    // The caller grew it in place to 9 bytes: the frame follows, no new record.
    std::memcpy(g_area + 2 + 5, "defg", 4);
    ASSERT_NE(nullptr, DisplayQueueAppendMerged(kDisplayTypeGrowing, 9));
    // 2 + 9 = 11, rounded up to 12. A second record would have brought the fill to 8 + 12 = 20.
    EXPECT_EQ(12, DisplayQueueGet16(g_area));
    EXPECT_EQ(12, g_block.fill);
    EXPECT_EQ(g_area + 12 + 2, DisplayQueueRecord);
    // While only type 2 is taken nothing happens.
    g_block.flags = kStatusOnlyType2;
    // The answer is still not null, so callers cannot tell from it that the record was left out;
    // only the unchanged fill shows it.
    ASSERT_NE(nullptr, DisplayQueueAppendMerged(kDisplayTypeGrowing, 11));
    EXPECT_EQ(12, g_block.fill);
}

// ---- Mailbox, reports -------------------------------------------------------------------

TEST(SystemHelpers, MailboxReportsAndPrograms) {
    EXPECT_EQ(-1, MailboxPost(2, 1, "a", "b", "c", 4, 1));
    EXPECT_EQ(-1, MailboxTake());
    // The unit is chosen before rounding to tenths: 1048575 is one byte short of a megabyte, so it
    // stays in K and rounds to 1024.0, not 1.0 M.
    struct Case {
        std::uint64_t total, whole, tenths;
        char unit;
    } cases[] = {{0, 0, 0, 'B'},          {1023, 1023, 0, 'B'},        {1024, 1, 0, 'K'},
                 {1536, 1, 5, 'K'},       {1048575, 1024, 0, 'K'},     {1048576, 1, 0, 'M'},
                 {1572864, 1, 5, 'M'},    {10 * 1048576 - 1, 10, 0, 'M'}};
    for (const Case& c : cases) {
        std::uint64_t whole = 9, tenths = 9;
        EXPECT_EQ(c.unit, MemorySizeParts(c.total, &whole, &tenths)) << c.total;
        EXPECT_EQ(c.whole, whole) << c.total;
        EXPECT_EQ(c.tenths, tenths) << c.total;
    }
    testing::internal::CaptureStdout();
    MemoryMapReport();
    const std::string map = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, map.find("committed")) << map;
    EXPECT_NE(std::string::npos, map.find("executable")) << map;
    EXPECT_EQ(kPlotProgramUnset, PlotProgramRun("plot-stream", 4));
    int previous = 0;
    EXPECT_EQ(0, StreamSetBinary(1, &previous));
    EXPECT_EQ(1, previous);
}

TEST(SystemHelpers, RunningInstancesAreTheLockedInstanceFiles) {
    TempFolder folder;
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    // Copied at once, since setenv may invalidate the string getenv returned. The pointer itself
    // serves later only to tell an unset variable from a set one.
    const std::string saved = old ? old : "";
    // An empty folder of the test's own keeps instances of the program running on the same machine
    // out of the count.
    setenv("XDG_RUNTIME_DIR", folder.path.string().c_str(), 1);
    EXPECT_EQ(0, RunningInstanceCount());
    const int a = InstanceNumberClaim();
    const int b = InstanceNumberClaim();
    EXPECT_NE(a, b);
    EXPECT_EQ(2, RunningInstanceCount());
    // One call gives up both claims, and the count falls from 2 to 0.
    InstanceNumbersRelease();
    EXPECT_EQ(0, RunningInstanceCount());
    if (old)
        setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace system_services_test
}  // namespace drafter
