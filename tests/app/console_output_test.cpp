// Console output behind ConsolePutChar: paging (pauses, the quit key, dropped output), the switches that
// keep a batch run from pausing, the alternate writer, the poll; the status items and the small helpers.
#include "app/console_output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <string>

#include "app/fatal_exit.h"
#include "foundation/console.h"
#include "foundation/service_registry.h"
#include "input/display_queue.h"
#include "input/input_services.h"

namespace drafter {
namespace {

std::string g_echo;  // what reached the echo
std::deque<int> g_keys;
int g_keysRead = 0;
InputStatusBlock g_block{};
int g_scriptRunning = 0;

void CaptureEcho(void*, int c) {
    if (c != '\r') g_echo.push_back(static_cast<char>(c));
}
int QueuedKey() {
    ++g_keysRead;
    if (g_keys.empty()) return '\n';
    const int k = g_keys.front();
    g_keys.pop_front();
    return k;
}
InputStatusBlock* TestBlock() {
    return &g_block;
}
int ScriptRunning() {
    return g_scriptRunning;
}

// The console writer installed over a capturing echo, with a test input status block and script switch.
class ConsoleOutputTest : public testing::Test {
protected:
    void SetUp() override {
        g_echo.clear();
        g_keys.clear();
        g_keysRead = 0;
        g_block = InputStatusBlock{};
        g_scriptRunning = 0;
        InputDeviceServices devices{};
        devices.statusBlock = &TestBlock;
        InputDeviceServicesSet(devices);
        InputSessionServices session{};
        session.scriptIsRunning = &ScriptRunning;
        InputSessionServicesSet(session);
        ConsoleWriterSet(&CaptureEcho, nullptr);
        ConsoleOutputInstall();
        ConsolePauseKeySourceSet(&QueuedKey);
    }
    void TearDown() override {
        ConsolePauseKeySourceSet(nullptr);
        ConsoleOutputRemove();
        ConsoleWriterSet(nullptr, nullptr);
        InputSessionServicesSet(InputSessionServices{});
        InputDeviceServicesSet(InputDeviceServices{});
    }
    static void WriteLines(int count) {
        for (int i = 0; i < count; ++i) {
            for (const char c : "L" + std::to_string(i + 1)) ConsolePutChar(c);
            ConsolePutChar('\r');
            ConsolePutChar('\n');
        }
    }
    static int Count(const std::string& what) {
        int n = 0;
        for (std::size_t at = g_echo.find(what); at != std::string::npos; at = g_echo.find(what, at + 1)) ++n;
        return n;
    }
};

TEST_F(ConsoleOutputTest, PagingPausesPerPageAndTheQuitKeyDropsTheRest) {
    const std::string prompt = ResStringText(kTextPausePrompt);
    struct Case {
        const char* name;
        int pageLength;
        int lines;
        std::deque<int> keys;
        int pauses;
        int linesShown;  // the last line written through to the echo
        bool quit;
    };
    const Case cases[] = {
        {"paging off", 0, 100, {}, 0, 100, false},
        {"first pause on the n-th line feed, then every n + 1", 3, 10, {}, 2, 10, false},
        {"page length 1", 1, 4, {}, 2, 4, false},
        {"exactly one page", 3, 3, {}, 1, 3, false},
        {"quit at the first pause", 3, 10, {kConsoleQuitKey}, 1, 3, true},
        {"quit at the second pause", 2, 10, {'\n', kConsoleQuitKey}, 2, 5, true},
        {"another key goes on", 2, 5, {'x', 'y'}, 2, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_echo.clear();
        g_keys = c.keys;
        g_keysRead = 0;
        g_block.flags = kBreakHard;
        ConsolePagingReset(c.pageLength);
        EXPECT_EQ(g_block.flags & (kBreakHard | kBreakSoft), 0) << "the reset drops a pending break";
        WriteLines(c.lines);
        EXPECT_EQ(Count(prompt), c.pauses);
        EXPECT_EQ(g_keysRead, c.pauses);
        EXPECT_NE(g_echo.find("L" + std::to_string(c.linesShown) + "\n"), std::string::npos) << g_echo;
        EXPECT_EQ(g_echo.find("L" + std::to_string(c.linesShown + 1) + "\n"), std::string::npos) << g_echo;
        // A pause ends with its own line feed, which is not counted as a line of the page.
        EXPECT_EQ(Count("\n"), c.linesShown + c.pauses);
        EXPECT_EQ(ConsoleOutput().pageLength, c.quit ? -1 : c.pageLength);
        EXPECT_EQ(g_block.flags & (kBreakHard | kBreakSoft), c.quit ? kBreakSoft : 0);
        ConsolePagingOff();
    }
    // After a quit the reset starts the output again.
    g_echo.clear();
    ConsolePagingReset(3);
    WriteLines(1);
    EXPECT_EQ(g_echo, "L1\n");
}

TEST_F(ConsoleOutputTest, NoPauseWhileAScriptReadsOrWithoutATerminal) {
    g_scriptRunning = 1;
    ConsolePagingReset(2);
    WriteLines(10);
    EXPECT_EQ(g_keysRead, 0);
    EXPECT_EQ(ConsoleOutput().pageLength, 0);
    g_scriptRunning = 0;

    // The headless run: no key source, standard input a pipe holding the script's next line. Paging asked
    // for stays off, nothing is printed for a pause and the pipe keeps its bytes.
    ConsolePauseKeySourceSet(nullptr);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "LINE\n", 5), 5);
    close(fds[1]);
    const int savedIn = dup(STDIN_FILENO);
    ASSERT_EQ(dup2(fds[0], STDIN_FILENO), STDIN_FILENO);
    close(fds[0]);
    g_echo.clear();
    ConsolePagingReset(2);
    WriteLines(10);
    PauseForKey();
    ScreenPauseIfNeeded(1, 0);
    char rest[8] = {};
    const ssize_t n = read(STDIN_FILENO, rest, sizeof rest);
    dup2(savedIn, STDIN_FILENO);
    close(savedIn);
    EXPECT_EQ(ConsoleOutput().pageLength, 0);
    EXPECT_EQ(Count(ResStringText(kTextPausePrompt)), 0);
    EXPECT_EQ(Count("\n"), 10);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(std::string(rest, 5), "LINE\n");
}

TEST_F(ConsoleOutputTest, DisabledConsoleAlternateWriterAndThePoll) {
    // Disabled: nothing written, nothing seen.
    ConsoleOutput().outputSeen = 0;
    EXPECT_EQ(ConsoleOutputEnable(0), 1);
    WriteLines(2);
    EXPECT_EQ(g_echo, "");
    EXPECT_EQ(ConsoleOutput().outputSeen, 0);
    EXPECT_EQ(ConsoleOutputEnable(1), 0);

    // The alternate writer takes the characters instead of the echo.
    std::string alternate;
    ConsoleAlternateWriterSet([](void* u, int c) { static_cast<std::string*>(u)->push_back(static_cast<char>(c)); },
                              &alternate);
    ConsolePutChar('a');
    ConsoleAlternateWriterSet(nullptr, nullptr);
    ConsolePutChar('b');
    EXPECT_EQ(alternate, "a");
    EXPECT_EQ(g_echo, "b");
    EXPECT_EQ(ConsoleOutput().outputSeen, 1);

    // Output dropped by a quit is still seen.
    ConsoleOutput().pageLength = -1;
    ConsoleOutput().outputSeen = 0;
    ConsolePutChar('c');
    EXPECT_EQ(g_echo, "b");
    EXPECT_EQ(ConsoleOutput().outputSeen, 1);
    ConsoleOutputPlain();

    // The poll: 2 a character, run once the countdown is not negative.
    static std::int32_t countdown;
    static int polls;
    countdown = -7;
    polls = 0;
    ConsoleOutputState saved = ConsoleOutput();
    ConsoleOutput().pollCountdown = &countdown;
    ConsoleOutput().poll = [] {
        ++polls;
        countdown = -7;
    };
    for (int i = 0; i < 12; ++i) ConsolePutChar('.');
    EXPECT_EQ(polls, 3);  // after characters 4, 8 and 12
    ConsoleOutput().pollCountdown = saved.pollCountdown;
    ConsoleOutput().poll = saved.poll;

    // The progress line keeps working through the writer.
    g_echo.clear();
    ConsoleProgressShow("10%", 10);
    ConsoleProgressShow("100%", 100);
    ConsoleProgressEnd();
    EXPECT_NE(g_echo.find("10%\n"), std::string::npos);
    EXPECT_NE(g_echo.find("100%\n"), std::string::npos);
}

TEST(ConsoleHelpers, LinesForHeight) {
    struct Case {
        int height, input, line, lines;
    };
    const Case cases[] = {
        {0, 0, 16, 0},     {100, 20, 0, 0},  {-5, 0, 16, 0},   {27, 20, 16, 0},  // 27 - 20 - 8 < 0
        {28, 20, 16, 1},   // 28 - 20 - 8 = 0 is not negative: -1 / 16 is 0 (toward zero), plus 1
        {29, 20, 16, 1},   {45, 20, 16, 2},  {100, 20, 16, 5},  {100, 0, 10, 10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConsoleLinesForHeight(c.height, c.input, c.line), c.lines) << c.height << " " << c.input;
}

TEST(ConsoleHelpers, TimeTextAndDeviceLinkBits) {
    char buffer[16];
    EXPECT_EQ(TimeTextFormat(9, 5, buffer, sizeof buffer), 5);
    EXPECT_STREQ(buffer, "09:05");
    EXPECT_EQ(TimeTextFormat(23, 59, buffer, 3), 2);
    EXPECT_STREQ(buffer, "23");

    struct Case {
        DeviceLinkState state;
        int bits;
    };
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0}, 0},          {{1, 0, 0, 0, 0, 0}, 0x1},        {{0, 1, 1, 0, 0, 1}, 0x6},
        {{1, 0, 0, 10, 10, 0}, 0x9},      {{1, 1, 1, 10, 10, 1}, 0x1F},    {{0, 0, 0, 10, 0, 1}, 0},
    };
    for (const Case& c : cases) {
        DeviceLinkStateWords() = c.state;
        EXPECT_EQ(DeviceLinkStateBits(), c.bits);
        EXPECT_EQ(DeviceLinkIsActive(), c.bits & 0x1);
        EXPECT_EQ(DeviceLinkWindowHasSize(), c.bits & 0x8);
    }
    DeviceLinkStateWords() = DeviceLinkState{};
}

TEST(StatusItemsTest, TheLayerItemIsRedrawnOnlyWhenColourOrTextChanges) {
    StatusItemsState& s = StatusItems();
    s = StatusItemsState{};
    struct Step {
        const char* name;
        int colour, layerColour;
        const char* layer;
        bool forget;
        int redraws;      // total after the step
        int shownColour;  // what the item shows
        const char* shownText;
    };
    const Step steps[] = {
        {"first update", 1, 5, "WALLS", false, 1, 1, "WALLS"},
        {"unchanged", 1, 5, "WALLS", false, 1, 1, "WALLS"},
        {"colour 0 shows 7", 0, 5, "WALLS", false, 2, 7, "WALLS"},
        {"by layer: the layer's colour", 256, 5, "WALLS", false, 3, 5, "WALLS"},
        {"by layer, layer off: its absolute colour", 256, -5, "WALLS", false, 3, 5, "WALLS"},
        {"another layer", 256, 5, "DOORS", false, 4, 5, "DOORS"},
        {"forgotten: drawn again", 256, 5, "DOORS", true, 5, 5, "DOORS"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        StatusItemsLayerNote(step.colour, step.layerColour, step.layer);
        if (step.forget) StatusItemsRefresh(1);
        AppStatusLayerItemUpdate();
        EXPECT_EQ(s.redraws, step.redraws);
        EXPECT_EQ(s.lastColour, step.shownColour);
        EXPECT_STREQ(s.lastText, step.shownText);
    }
    // Refresh mode 0 updates only with a format text.
    StatusItemsRefresh(1);
    StatusItemsRefresh(0);
    EXPECT_EQ(s.redraws, 5);
    std::snprintf(s.formatText, sizeof s.formatText, "%s", "fixed text");
    StatusItemsRefresh(0);
    EXPECT_EQ(s.redraws, 6);
    EXPECT_STREQ(s.lastText, "fixed text");
    // With the bar off the update waits; the pending refresh carries it out when the drawing comes back.
    s.barOn = 0;
    StatusItemsRefresh(1);
    AppStatusLayerItemUpdate();
    EXPECT_EQ(s.pending, 1);
    EXPECT_EQ(s.redraws, 6);
    s.barOn = 1;
    s.textScreenCovers = 1;
    s.viewMode = 2;
    AppPendingUiRefresh();
    EXPECT_EQ(s.pending, 0);
    EXPECT_EQ(s.textScreenCovers, 0);
    EXPECT_EQ(s.redraws, 7);
    EXPECT_EQ(UiRefreshByFlags(0x1), 0);
    EXPECT_EQ(s.redraws, 8);
    s = StatusItemsState{};
}

TEST(ConsoleHelpers, CommandPromptShowSetsTheEchoFlagAndPrintsThePrompt) {
    std::string out;
    ConsoleWriterSet([](void* u, int c) { static_cast<std::string*>(u)->push_back(static_cast<char>(c)); }, &out);
    PromptEchoClear();
    CommandPromptShow();
    ConsoleWriterSet(nullptr, nullptr);
    EXPECT_EQ(ShouldEchoPrompts(), 1);
    EXPECT_EQ(out, "Command: ");
    PromptEchoClear();
    EXPECT_EQ(ShouldEchoPrompts(), 0);
}

}  // namespace
}  // namespace drafter
