// The fatal exit, console paging and settings as the program's start-up wires them: a fatal error in a
// headless run ends with 1 and leaves its report in the profile directory; paging asked for in a headless
// run never pauses and reads nothing; SettingLookup answers through the session's settings.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/console_output.h"
#include "app/fatal_exit.h"
#include "app/settings.h"
#include "foundation/console.h"
#include "foundation/fatal.h"
#include "foundation/format.h"
#include "foundation/path.h"
#include "foundation/service_registry.h"
#include "tests/app/program_environment.h"

namespace drafter {
namespace session_wiring_test {

const testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new program_environment::ProgramEnvironment);

TEST(SessionWiring, AFatalErrorInAHeadlessRunExitsWithOneAndLeavesTheReport) {
    GTEST_FLAG_SET(death_test_style, "fast");
    char templ[] = "/tmp/drafter-wiring-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    const std::string base = templ;
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", base.c_str(), 1);
    EXPECT_EXIT(FatalErrorExit("!injected failure %d", 42), testing::ExitedWithCode(1),
                "Internal error\ninjected failure 42");
    std::ifstream in(base + "/drafter/" + kFatalReportFileName);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().rfind("\n\nInternal error\ninjected failure 42\nTime: ", 0), 0u) << text.str();
    EXPECT_NE(text.str().find(kFatalSeparator), std::string::npos);
    if (old) {
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
    std::filesystem::remove_all(base);
}

std::string g_out;
void Capture(void*, int c) {
    if (c != '\r') g_out.push_back(static_cast<char>(c));
}

TEST(SessionWiring, PagingAskedForInAHeadlessRunNeverPausesNorReads) {
    // Standard input is a pipe holding the next script line.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "LINE\n", 5), 5);
    close(fds[1]);
    const int savedIn = dup(STDIN_FILENO);
    ASSERT_EQ(dup2(fds[0], STDIN_FILENO), STDIN_FILENO);
    close(fds[0]);

    // The console's writer is the program's; its echo is replaced for the test only.
    EXPECT_EQ(ConsoleWriterGet(), &ConsoleOutputWrite);
    ConsoleOutputRemove();
    g_out.clear();
    ConsoleWriterSet(&Capture, nullptr);
    ConsoleOutputInstall();
    ConsolePagingReset(3);
    for (int i = 0; i < 20; ++i) ConsolePrint("line %d\n", i);
    ConsolePagingOff();
    ConsoleOutputRemove();
    ConsoleWriterSet(nullptr, nullptr);
    ConsoleOutputInstall();

    char rest[8] = {};
    const ssize_t n = read(STDIN_FILENO, rest, sizeof rest);
    dup2(savedIn, STDIN_FILENO);
    close(savedIn);
    EXPECT_EQ(g_out.find(ResStringText(kTextPausePrompt)), std::string::npos);
    EXPECT_NE(g_out.find("line 19\n"), std::string::npos);
    ASSERT_EQ(n, 5);
    EXPECT_EQ(std::string(rest, 5), "LINE\n");
}

TEST(SessionWiring, SettingLookupAnswersThroughTheSessionSettings) {
    std::snprintf(SessionPreferences().supportPath, kPreferenceTextMax, "%s", "/wired/support");
    EXPECT_STREQ(SettingLookup("SupportPath"), "/wired/support");
    SessionPreferences().supportPath[0] = '\0';
}

}  // namespace session_wiring_test
}  // namespace drafter
