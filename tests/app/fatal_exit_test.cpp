// The fatal-error exit of the application: the boxes on standard error, the clean-ups, the report file
// in the profile directory (parsed back), a fatal error inside the exit; the system error texts.
#include "app/fatal_exit.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_log_seam.h"
#include "app/editing_services.h"
#include "foundation/console.h"
#include "foundation/fatal.h"
#include "platform/message_box.h"

namespace drafter {
namespace {

using testing::ExitedWithCode;

// Each test gets its own profile directory ($XDG_CONFIG_HOME/drafter), removed afterwards. The dying
// child is forked, so it writes its report where the parent reads it.
class FatalExitTest : public testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "fast");
        char templ[] = "/tmp/drafter-fatal-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        base_ = templ;
        const char* old = std::getenv("XDG_CONFIG_HOME");
        hadOld_ = old != nullptr;
        if (old) old_ = old;
        setenv("XDG_CONFIG_HOME", base_.c_str(), 1);
    }
    void TearDown() override {
        if (hadOld_) {
            setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
        std::filesystem::remove_all(base_);
    }
    std::string ReportPath() const { return base_ + "/drafter/" + kFatalReportFileName; }
    std::string ReportFile() const {
        std::ifstream in(ReportPath());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string base_;
    std::string old_;
    bool hadOld_ = false;
};

// One report of the file, split into its parts.
struct ParsedReport {
    std::string header;
    std::string message;
    int time[7] = {};
    std::string drawingLine;
    std::string noticeLine;  // empty without one
};

// Reads the reports of the file: "\n\n" header "\n" message "\n", the time line of seven integers, the
// drawing line, the separator, the notice line (optional), an empty closing line.
std::vector<ParsedReport> ParseReports(const std::string& file) {
    std::vector<ParsedReport> reports;
    const std::regex timeLine(R"(^Time: (\d+)/(\d+)/(\d+) (\d+):(\d+):(\d+)\.(\d+)$)");
    std::vector<std::string> lines;
    std::stringstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    for (std::size_t i = 0; i + 1 < lines.size();) {
        if (!(lines[i].empty() && lines[i + 1].empty())) {
            ++i;
            continue;
        }
        ParsedReport r;
        std::size_t j = i + 2;
        if (j + 5 >= lines.size() + 1) break;
        r.header = lines[j++];
        std::smatch m;
        std::string message;
        while (j < lines.size() && !std::regex_match(lines[j], m, timeLine)) {
            if (!message.empty()) message += '\n';
            message += lines[j++];
        }
        if (j >= lines.size()) break;
        // The report text ends with the closing line feed: the message's last line is the empty one.
        if (!message.empty() && message.back() == '\n') message.pop_back();
        r.message = message;
        for (int k = 0; k < 7; ++k) r.time[k] = std::stoi(m[k + 1].str());
        ++j;
        r.drawingLine = lines[j++];
        EXPECT_EQ(lines[j++], kFatalSeparator);
        if (j < lines.size() && !lines[j].empty()) r.noticeLine = lines[j++];
        EXPECT_TRUE(j < lines.size() && lines[j].empty()) << "no closing line";
        reports.push_back(r);
        i = j + 1;
    }
    return reports;
}

int CountOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

void PrintingCleanup(void* user_data) {
    std::fprintf(stderr, "cleanup %s\n", static_cast<const char*>(user_data));
}
void RefatalCleanup(void*) {
    FatalErrorExit("second fatal error");
}

TEST_F(FatalExitTest, ReportsShowTheirBoxesAndLandInTheReportFile) {
    struct Case {
        const char* name;
        const char* message;  // passed through "%s"
        bool notice;
        const char* drawing;
        const char* header;
        const char* shown;
        const char* drawingLine;
    };
    const Case cases[] = {
        {"internal, no drawing", "!table damaged", false, nullptr, "Internal error", "table damaged",
         "Drawing: (none)"},
        {"ordinary with notice and drawing", "cannot open page file (3)", true, "plan.dfd", "Fatal error",
         "cannot open page file (3)", "Drawing: plan.dfd"},
        {"a '!' later is kept", "a!b", false, "", "Fatal error", "a!b", "Drawing: (none)"},
    };
    int expectedReports = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The box: a caption, the two line feeds, the header, the message; two boxes with the notice.
        const std::string box = std::string("Drafter: \n\n") + c.header + "\n" + c.shown;
        EXPECT_EXIT(
            {
                FatalExitInstall();
                DrawingBaseNameSet(c.drawing);
                if (c.notice) FatalNoticeRaise();
                FatalCleanupAdd(PrintingCleanup, const_cast<char*>("ran"));
                FatalErrorExit("%s", c.message);
            },
            ExitedWithCode(1),
            std::regex_replace(box, std::regex(R"([()!.])"), R"(\$&)") +
                (c.notice ? "\n\n(.|\n)*cleanup ran\nDrafter: The last command" : "\n\n(.|\n)*cleanup ran\n$"));
        ++expectedReports;
        const std::vector<ParsedReport> reports = ParseReports(ReportFile());
        ASSERT_EQ(static_cast<int>(reports.size()), expectedReports) << ReportFile();
        const ParsedReport& r = reports.back();
        EXPECT_EQ(r.header, c.header);
        EXPECT_EQ(r.message, c.shown);
        EXPECT_EQ(r.drawingLine, c.drawingLine);
        EXPECT_EQ(r.noticeLine.empty(), !c.notice);
        if (c.notice) { EXPECT_EQ(r.noticeLine, ResStringText(kTextFatalCommandNotice)); }
        // month, day, year, hour, minute, second, ms
        EXPECT_GE(r.time[0], 1);
        EXPECT_LE(r.time[0], 12);
        EXPECT_GE(r.time[1], 1);
        EXPECT_LE(r.time[1], 31);
        EXPECT_GE(r.time[2], 2000);
        EXPECT_LE(r.time[3], 23);
        EXPECT_LE(r.time[4], 59);
        EXPECT_LE(r.time[5], 60);
        EXPECT_LE(r.time[6], 999);
    }
    // The reports were appended, none replaced.
    EXPECT_EQ(CountOf(ReportFile(), kFatalSeparator), expectedReports);
}

TEST_F(FatalExitTest, TheWindowAndDeviceSidesReleaseInTheirPlaces) {
    // The exit callbacks, then the 32 slots; the notice box; then the output devices and the final step.
    EXPECT_EXIT(
        {
            FatalExitInstall();
            FatalSideCleanups sides;
            sides.slotsRelease = [](int slot) { std::fprintf(stderr, "slots %d\n", slot); };
            sides.outputDevicesReleaseAll = [] { std::fprintf(stderr, "devices released\n"); };
            sides.deviceFinalRelease = [](int argument) { std::fprintf(stderr, "final %d\n", argument); };
            FatalSideCleanupsSet(sides);
            FatalNoticeRaise();
            FatalCleanupAdd(PrintingCleanup, const_cast<char*>("ran"));
            FatalErrorExit("%s", "devices");
        },
        ExitedWithCode(1),
        "cleanup ran\nslots -1\nDrafter: The last command(.|\n)*\ndevices released\nfinal 0\n$");
    ASSERT_EQ(1u, ParseReports(ReportFile()).size());
    // Nothing installed: the steps are skipped and the exit still ends with its report.
    EXPECT_EQ(0, FatalSideCleanupsHeld());
    EXPECT_EXIT(
        {
            FatalExitInstall();
            FatalErrorExit("%s", "no sides");
        },
        ExitedWithCode(1), "no sides");
    EXPECT_EQ(2u, ParseReports(ReportFile()).size());
}

TEST_F(FatalExitTest, AnOpenCommandLogGetsALineEndAndIsClosedBeforeTheProcessEnds) {
    // The log's hooks as the window side installs them, here writing what they are asked to stderr.
    EXPECT_EXIT(
        {
            FatalExitInstall();
            CommandLogHooks hooks;
            hooks.isOpen = [] { return 1; };
            hooks.charWrite = [](int c) {
                std::fprintf(stderr, "log char %d\n", c);
                return -1;  // a failing write: the close runs all the same
            };
            hooks.close = [] {
                std::fprintf(stderr, "log closed\n");
                return -1;
            };
            CommandLogHooksSet(hooks);
            FatalErrorExit("%s", "with the log open");
        },
        ExitedWithCode(1), "log char 10\nlog closed\n");
    // A closed log is left alone: its close (which would leave a mark) never runs.
    static std::string mark;
    mark = base_ + "/log_closed";
    EXPECT_EXIT(
        {
            FatalExitInstall();
            CommandLogHooks hooks;
            hooks.isOpen = [] { return 0; };
            hooks.close = [] {
                std::ofstream(mark) << "closed";
                return 0;
            };
            CommandLogHooksSet(hooks);
            FatalErrorExit("%s", "log shut");
        },
        ExitedWithCode(1), "log shut");
    EXPECT_FALSE(std::filesystem::exists(mark));
}

TEST_F(FatalExitTest, AFatalErrorInsideACleanupEndsAtOnceWithOneBoxAndNoReport) {
    EXPECT_EXIT(
        {
            FatalExitInstall();
            FatalNoticeRaise();
            FatalCleanupAdd(PrintingCleanup, const_cast<char*>("never"));
            FatalCleanupAdd(RefatalCleanup, nullptr);
            FatalErrorExit("first");
        },
        ExitedWithCode(1), "^Drafter: \n\nFatal error\nfirst\n\n$");
    EXPECT_FALSE(std::filesystem::exists(ReportPath()));
}

TEST_F(FatalExitTest, ThePagerNoticeFollowsTheMessageWhenThePageFileFailed) {
    EXPECT_EXIT(
        {
            FatalExitInstall();
            FatalPagerFailureMark();
            FatalErrorExit("swap full");
        },
        ExitedWithCode(1), "swap full\nThe page file could not be written");
    EXPECT_NE(ReportFile().find("swap full\nThe page file could not be written"), std::string::npos);
}

TEST_F(FatalExitTest, AReportFileThatCannotBeMadeIsSkipped) {
    // The profile directory's place is a plain file: nothing can be made there; the exit still ends with 1.
    const std::string blocker = base_ + "/drafter";
    std::ofstream(blocker) << "x";
    EXPECT_EXIT(
        {
            FatalExitInstall();
            FatalErrorExit("no room");
        },
        ExitedWithCode(1), "no room");
    EXPECT_TRUE(std::filesystem::is_regular_file(blocker));
}

TEST(FatalReportText, StaysWithinItsBufferAndAlwaysCloses) {
    struct Case {
        const char* name;
        std::string message;
        bool internal;
        bool pager;
        std::size_t length;  // 0: the natural length
    };
    const std::string header = "\n\nFatal error\n";
    const Case cases[] = {
        {"short", "boom", false, false, 0},
        {"long message cut", std::string(600, 'm'), false, false, kFatalReportMax},
        {"pager notice in the room left", std::string(380, 'm'), true, true, kFatalReportMax},
        {"empty", "", true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char out[kFatalReportMax + 1];
        const int n = FatalReportTextBuild(out, c.internal, c.message.c_str(), c.pager);
        EXPECT_EQ(n, static_cast<int>(std::strlen(out)));
        EXPECT_LE(n, kFatalReportMax);
        if (c.length) { EXPECT_EQ(static_cast<std::size_t>(n), c.length); }
        EXPECT_EQ(out[n - 1], '\n');  // the closing
        const std::string text(out);
        EXPECT_EQ(text.rfind(c.internal ? "\n\nInternal error\n" : "\n\nFatal error\n", 0), 0u);
        if (!c.length) {
            EXPECT_EQ(text.substr(text.find('\n', 2) + 1), c.message + "\n");
        }
    }
}

TEST(FatalReportText, TheReportFileTextHoldsTheTimeDrawingAndNotice) {
    const DateTime t{3, 7, 2026, 9, 5, 2, 41};
    char out[2048];
    FatalReportFileText(out, sizeof out, "\n\nFatal error\nx\n", t, "a.dfd", "note");
    EXPECT_STREQ(out, "\n\nFatal error\nx\nTime: 03/07/2026 09:05:02.041\nDrawing: a.dfd\n"
                      "----------------------------------------\nnote\n\n");
    FatalReportFileText(out, sizeof out, "\n\nFatal error\nx\n", t, nullptr, nullptr);
    EXPECT_STREQ(out, "\n\nFatal error\nx\nTime: 03/07/2026 09:05:02.041\nDrawing: (none)\n"
                      "----------------------------------------\n\n");
    // A small buffer cuts and stays terminated.
    char small[20];
    EXPECT_EQ(FatalReportFileText(small, sizeof small, "\n\nFatal error\nx\n", t, "a.dfd", "n"), 19);
    EXPECT_EQ(std::strlen(small), 19u);
}

// ---- System error texts ------------------------------------------------------------------------------------

TEST(SystemErrorTextTest, KnownCodesUnknownCodesAndTheExtraExplanation) {
    struct Case {
        int code;
        int errnoValue;
        int answer;
        const char* text;
    };
    const Case cases[] = {
        {ENOENT, 0, 1, "System error: No such file or directory"},
        {EACCES, EINTR, 1, "System error: Permission denied"},  // no extra for other codes
        {106, EACCES, 1, nullptr},
        {107, EACCES, 1, nullptr},
        {0, 0, 0, "Unknown system error"},
        {-3, 0, 0, "Unknown system error"},
        {99999, 0, 0, "Unknown system error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        char buffer[256];
        errno = c.errnoValue;
        EXPECT_EQ(SystemErrorText(buffer, c.code), c.answer);
        if (c.text) {
            EXPECT_STREQ(buffer, c.text);
        } else {
            // The code's text, one blank, the explanation of the current errno.
            const std::string expected = std::string("System error: ") + ErrorCodeText(c.code) + " Permission denied";
            EXPECT_EQ(std::string(buffer), expected);
        }
    }
}

int g_boxes = 0;
int g_boxAnswer = kBoxAnswerCancel;
unsigned g_boxStyle = 0;
int CountingBox(const char*, const char*, unsigned style) {
    ++g_boxes;
    g_boxStyle = style;
    return g_boxAnswer;
}

TEST(SystemErrorTextTest, RetryAskAsksOnlyForKnownCodes) {
    struct Case {
        int code;
        const char* name;
        int answer;  // the box's answer
        int result;
        int boxes;
        const char* console;  // what the console shows (a part of it)
    };
    const Case cases[] = {
        {99999, "a.dfd", kBoxAnswerRetry, 0, 0, ""},
        {ENOSPC, "a.dfd", kBoxAnswerRetry, 1, 1, "No space left on device: a.dfd\nTrying again.\n"},
        {ENOSPC, nullptr, kBoxAnswerCancel, 0, 1, "No space left on device\nCancelled.\n"},
    };
    const MessageBoxHook old = MessageBoxSetHook(&CountingBox);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        std::string console;
        ConsoleWriterSet([](void* u, int ch) { static_cast<std::string*>(u)->push_back(static_cast<char>(ch)); },
                         &console);
        g_boxes = 0;
        g_boxAnswer = c.answer;
        EXPECT_EQ(SystemErrorRetryAsk(c.code, c.name), c.result);
        ConsoleWriterSet(nullptr, nullptr);
        EXPECT_EQ(g_boxes, c.boxes);
        if (c.boxes) { EXPECT_EQ(g_boxStyle & kBoxButtonMask, kBoxRetryCancel); }
        std::string plain;
        for (char ch : console)
            if (ch != '\r') plain += ch;
        if (c.console[0]) {
            EXPECT_NE(plain.find(c.console), std::string::npos) << plain;
        } else {
            EXPECT_EQ(plain, "");
        }
    }
    MessageBoxSetHook(old);
    // Without a window the retry question takes Cancel.
    EXPECT_EQ(MessageBoxDefaultAnswer(kBoxRetryCancel), kBoxAnswerCancel);
    EXPECT_EQ(MessageBoxDefaultAnswer(kBoxRetryCancel | kBoxDefaultSecond), kBoxAnswerCancel);
}

TEST(SystemErrorTextTest, ErrnoReportAndTheRuntimeHandlerPrintTheErrorText) {
    std::string console;
    ConsoleWriterSet([](void* u, int ch) { if (ch != '\r') static_cast<std::string*>(u)->push_back(static_cast<char>(ch)); },
                     &console);
    errno = ENOENT;
    ErrnoReport("open plan.dfd");
    errno = EACCES;
    EXPECT_EQ(ErrorWithLastCode(12), -1);
    ConsoleWriterSet(nullptr, nullptr);
    EXPECT_EQ(console, "open plan.dfd: No such file or directory\nError 12: Permission denied\n");
}

}  // namespace
}  // namespace drafter
