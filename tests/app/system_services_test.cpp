// Message boxes (kinds, captions, icons, answers), child programs (an exit code, a missing program,
// words with blanks, the poll set served meanwhile, a quit while waiting), their result report, the
// console's page length, and the small system helpers.
#include <gtest/gtest.h>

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
#include "platform/message_box.h"
#include "platform/poll_watch.h"
#include "tests/support/temp_folder.h"

namespace drafter {
namespace system_services_test {

using testing_support::TempFolder;

struct Shown {
    std::string text, caption;
    unsigned style = 0;
    int answer = 0;
};
Shown g_shown;
int RecordBox(const char* text, const char* caption, unsigned style) {
    g_shown.text = text;
    g_shown.caption = caption;
    g_shown.style = style;
    return g_shown.answer;
}

class MessageBoxes : public ::testing::Test {
protected:
    void SetUp() override { saved_ = MessageBoxSetHook(&RecordBox); }
    void TearDown() override { MessageBoxSetHook(saved_); }
    MessageBoxHook saved_ = nullptr;
};

TEST_F(MessageBoxes, TheKindChoosesTheCaptionAndTheIcon) {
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
        g_shown = Shown{};
        g_shown.answer = kBoxAnswerOk;
        EXPECT_EQ(kBoxAnswerOk, MessageBoxShow(c.style, c.kind, "The text.")) << c.kind;
        EXPECT_EQ("The text.", g_shown.text);
        EXPECT_EQ(c.caption, g_shown.caption) << c.kind;
        EXPECT_EQ(c.shownStyle, g_shown.style) << c.kind;
    }
}

TEST_F(MessageBoxes, AskAnswersOneForYesAndOk) {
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
    EXPECT_EQ(0, DriveErrorAsk("/media/disk", 1));
    EXPECT_NE(std::string::npos, g_shown.text.find("/media/disk")) << g_shown.text;
    EXPECT_EQ(kBoxAbortRetryIgnore | kBoxIconStop, g_shown.style);
    g_shown.answer = kBoxAnswerRetry;
    EXPECT_EQ(1, DriveErrorAsk("/media/disk", 0));
}

// ---- Child programs ------------------------------------------------------------------------------------

TEST(ChildPrograms, TheCommandLineSplitsIntoWords) {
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
    const std::string target = folder.path.string() + "/a b";
    // Ended, whatever its exit code.
    EXPECT_EQ(kChildEnded, ChildProgramRun("sh -c \"exit 3\""));
    // The quoted word reaches the program whole: one file named with a blank.
    EXPECT_EQ(kChildEnded, ChildProgramRun(("touch \"" + target + "\"").c_str()));
    EXPECT_EQ(0, access(target.c_str(), F_OK));
    // Not found, along PATH or as a path; not a program.
    EXPECT_EQ(kChildNotFound, ChildProgramRun("no-such-program-drafter-test"));
    EXPECT_EQ(kChildNotFound, ChildProgramRun((folder.path.string() + "/missing").c_str()));
    EXPECT_EQ(kChildNotFound, ChildProgramRun(target.c_str()));  // exists, not executable
    EXPECT_EQ(kChildNotFound, ChildProgramRun(""));
}

int g_served = 0;
void ServeOnce(int fd, void*) {
    char c;
    (void)!read(fd, &c, 1);
    ++g_served;
    if (c == 'q') QuitMessagePost();
}

TEST(ChildPrograms, TheLoopIsServedWhileWaitingAndAQuitEndsTheWaitAtOnce) {
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    ASSERT_EQ(0, PollWatchAdd(fds[0], &ServeOnce, nullptr));
    g_served = 0;
    // Served while a child runs.
    ASSERT_EQ(1, write(fds[1], "s", 1));
    EXPECT_EQ(kChildEnded, ChildProgramRun("sleep 0.3"));
    EXPECT_EQ(1, g_served);
    // A quit that arrives while waiting: the answer comes long before the program would end.
    ASSERT_EQ(1, write(fds[1], "q", 1));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(kChildQuit, ChildProgramRun("sleep 30"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    PollWatchRemove(fds[0]);
    close(fds[0]);
    close(fds[1]);
}

TEST(ChildPrograms, TheResultReportPrintsByCode) {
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
    struct Case {
        int lines, interactive, window, length;
    } cases[] = {
        {25, 1, 30, 28}, {25, 1, 0, 25}, {25, 0, 30, 0}, {0, 1, 30, 0}, {-3, 1, 30, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.length, ConsolePageLength(c.lines, c.interactive, c.window)) << c.lines << " " << c.window;
}

TEST(SystemHelpers, DoublesAndDigits) {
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
    struct Case {
        const char* text;
        int read, value;
    } cases[] = {{"12ab", 2, 12}, {"12345", 3, 123}, {"x1", 0, 0}, {"", 0, 0}, {"007", 3, 7}};
    for (const Case& c : cases) {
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
    ASSERT_EQ(0, mkdir((folder.path.string() + "/d.dfd").c_str(), 0700));
    auto list = [&](int hidden) {
        std::vector<std::string> names;
        if (!DirListOpen((folder.path.string() + "/*.dfd").c_str(), hidden)) return names;
        while (char* name = DirListNext()) {
            names.push_back(name);
            MemFree(name);
        }
        DirListClose();
        std::sort(names.begin(), names.end());
        return names;
    };
    EXPECT_EQ((std::vector<std::string>{"a.dfd", "b.dfd"}), list(0));
    EXPECT_EQ((std::vector<std::string>{".hidden.dfd", "a.dfd", "b.dfd"}), list(1));
    EXPECT_EQ(0, DirListOpen((folder.path.string() + "/*.none").c_str(), 1));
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
    char out[31] = {};
    EXPECT_EQ(1, SavedNameAccess(out, 0, 0));
    EXPECT_STREQ("first", out);

    // Instance file names: the first is recorded as it stands; a repeat answers the last answer; others get
    // the instance digit, an 8-character name cut to 7 first.
    AppGet().instanceNumber = 3;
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
