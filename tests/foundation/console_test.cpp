// Tests of the console's progress line: rewritten in place on a terminal (a fake terminal writer and a
// real pseudo-terminal behind the default writer), a few lines in a log, closed before ordinary text.
#include "foundation/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/format.h"
#include "tests/support/console_capture.h"

namespace drafter {
namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

TEST(ConsoleProgress, OnATerminalTheLineIsRewrittenInPlaceOnlyWhenItChangesAndClosedBeforeOrdinaryText) {
    ConsoleCapture terminal(true);
    ASSERT_TRUE(ConsoleIsTerminal());
    for (int percent : {3, 3, 3, 47, 47, 100}) ConsoleProgressPrint(percent, "Scanning: %d%%\n", percent);
    ConsolePrint("Done.\n");
    EXPECT_EQ("Scanning: 3%\rScanning: 47%\rScanning: 100%\r\nDone.\r\n", terminal.Text());
}

TEST(ConsoleProgress, OnATerminalAShorterTextWipesWhatTheLongerOneLeftAndTheEndClosesTheLineOnce) {
    ConsoleCapture terminal(true);
    ConsoleProgressShow("1000 sound objects.", -1);
    ConsoleProgressShow("9 gone.", -1);
    ConsoleProgressEnd();
    ConsoleProgressEnd();  // nothing open: nothing written
    EXPECT_EQ("1000 sound objects.\r9 gone.            \r\n", terminal.Text());
    EXPECT_EQ(1, std::count(terminal.Text().begin(), terminal.Text().end(), '\n'));
}

// Off a terminal: the start and the end only. Work that tells its percent prints its first text and its text
// at 100 percent (never a text between, never a last text short of 100: the work stopped there); a running
// count prints its first and its last text.
struct LogCase {
    const char* name;
    std::vector<int> percents;  // the percent of each show; the shown value is the same number
    bool knownPercent;          // false: a running count (the work cannot tell how far it has come)
    std::vector<std::string> lines;
};

TEST(ConsoleProgress, InALogOnlyTheStartAndTheEndArePrinted) {
    std::vector<int> everyPercent;
    for (int p = 0; p <= 100; ++p) everyPercent.push_back(p);
    std::vector<int> shortOfTheEnd;
    for (int p = 1; p <= 99; ++p) shortOfTheEnd.push_back(p);
    std::vector<int> count;
    for (int n = 1; n <= 2500; ++n) count.push_back(n);
    const LogCase cases[] = {
        {"every percent from 0 to 100", everyPercent, true, {"p 0", "p 100"}},
        {"work that stops short of 100 prints its start alone", shortOfTheEnd, true, {"p 1"}},
        {"a jump to the end", {0, 5, 35, 36, 100}, true, {"p 0", "p 100"}},
        {"the end shown again is one line", {0, 100, 100}, true, {"p 0", "p 100"}},
        {"work done at once is one line", {100}, true, {"p 100"}},
        {"the same value twice is one line", {40, 40}, true, {"p 40"}},
        {"a running count", count, false, {"p 1", "p 2500"}},
    };
    for (const LogCase& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleCapture log;
        ASSERT_FALSE(ConsoleIsTerminal());
        for (int value : c.percents) ConsoleProgressPrint(c.knownPercent ? value : -1, "p %d", value);
        ConsoleProgressEnd();
        EXPECT_EQ(c.lines, Lines(log.Text()));
    }
}

TEST(ConsoleProgress, InALogOrdinaryTextClosesTheLineAndANewRunStartsAfresh) {
    ConsoleCapture log;
    for (int p = 1; p <= 5; ++p) ConsoleProgressPrint(p, "p %d", p);
    ConsolePrint("said\n");
    ConsoleProgressPrint(2, "q %d", 2);
    ConsoleProgressPrint(100, "q %d", 100);
    ConsoleProgressEnd();
    for (int n = 1; n <= 3; ++n) ConsoleProgressPrint(-1, "r %d", n);
    ConsoleWriterSet(nullptr, nullptr);  // a writer change closes the line on the old writer
    EXPECT_EQ("p 1\nsaid\nq 2\nq 100\nr 1\nr 3\n", log.Text());
}

// The standard-output writer on a real terminal: a lone carriage return reaches it, the carriage return
// before a line feed does not.
TEST(ConsoleProgress, TheDefaultWriterKeepsALoneCarriageReturnOnATerminal) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(0, grantpt(master));
    ASSERT_EQ(0, unlockpt(master));
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios raw{};
    ASSERT_EQ(0, tcgetattr(slave, &raw));
    cfmakeraw(&raw);  // the terminal passes the bytes as they come
    ASSERT_EQ(0, tcsetattr(slave, TCSANOW, &raw));

    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    ASSERT_GE(saved, 0);
    ASSERT_EQ(STDOUT_FILENO, dup2(slave, STDOUT_FILENO));
    ConsoleWriterSet(nullptr, nullptr);  // installing the default writer asks whether it is a terminal
    const bool terminal = ConsoleIsTerminal();
    ConsoleProgressPrint(10, "s %d", 10);
    ConsoleProgressPrint(20, "s %d", 20);
    ConsolePrint("end\n");
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    ConsoleWriterSet(nullptr, nullptr);

    std::string seen;
    fcntl(master, F_SETFL, O_NONBLOCK);
    char buffer[256];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;)
        seen.append(buffer, static_cast<size_t>(n));
    close(slave);
    close(master);
    EXPECT_TRUE(terminal);
    EXPECT_EQ("s 10\rs 20\nend\n", seen);
}

}  // namespace
}  // namespace drafter
