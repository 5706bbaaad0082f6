// The engine's start-up piece by piece: the command line against the flags, the drawing name and the
// script; the search path; the configuration check against files written here; the reserve; the link
// question; the banner; the settings file's text. Whole start-ups, which end the process when they fail, run
// in death-test children (application_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/plot_device_services.h"
#include "commands/plot/device_config.h"
#include "devices/device_list.h"
#include "app/engine_startup.h"
#include "app/support/config_blocks.h"
#include "devices/console_input.h"
#include "foundation/console.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/tree_store.h"
#include "input/line_input.h"
#include "tests/support/temp_folder.h"

namespace drafter {
namespace {

namespace fs = std::filesystem;

using testing_support::TempFolder;

// The console's output, collected.
std::string g_console;
// Receives the program's console output one character at a time through ConsoleWriterSet and
// gathers it in g_console, so a test can search whole phrases. The first argument is the context
// pointer given at registration, null here, and is not used.
void Collect(void*, int c) {
    g_console += static_cast<char>(c);
}
// Redirects the console for as long as the object lives. g_console is emptied before the writer is
// installed, so each capture starts with no text from an earlier one, and the collected text can
// still be read after the destructor. Captures do not nest: the destructor sets a null writer
// instead of putting back the one before it.
struct ConsoleCapture {
    ConsoleCapture() {
        g_console.clear();
        ConsoleWriterSet(&Collect, nullptr);
    }
    ~ConsoleCapture() { ConsoleWriterSet(nullptr, nullptr); }
};

// Copies a text, with its terminating zero, into memory from MemAlloc. The tests hand such copies
// to the program's path tables and give them back with MemFree, so a literal or a std::string's
// buffer could not stand in their place.
char* Dup(const char* text) {
    const std::size_t n = std::strlen(text) + 1;
    char* p = static_cast<char*>(MemAlloc(n));
    std::memcpy(p, text, n);
    return p;
}

// ---- The command line
// ---------------------------------------------------------------------------------------

TEST(StartupArguments, SwitchDrawingAndScriptFollowTheTable) {
    TempFolder folder;
    // This is the one script in the folder, so "run" and "run.dfc" are found while "missing" is
    // not. The content has no part in the checks, which look only at the path, the stamp and the
    // state.
    folder.Write("run.dfc", "line 0,0 1,1\n");
    struct Case {
        std::vector<const char*> args;
        bool switchR;
        const char* drawing;  // "" when none is taken
        int scriptState;
    };
    // Each row runs through three steps. In the first, the four arguments shrink to three once
    // "-r" is taken, "plan" becomes the drawing and "run" the script. "#" keeps a place without
    // filling it: with "#" then "run" the drawing name stays empty and the script is still found
    // as the next argument.
    const Case cases[] = {
        {{"drafter", "-r", "plan", "run"}, true, "plan", 7},
        {{"drafter", "-R", "plan"}, true, "plan", 0},
        {{"drafter", "-r"}, true, "", 0},
        {{"drafter", "/r", "plan"}, false, "/r", 0},  // a path here, not a switch
        {{"drafter", "-x", "plan"}, false, "-x", 0},
        {{"drafter", "-rx"}, false, "-rx", 0},
        {{"drafter", "plan", "-r"}, false, "plan", 0},  // a switch only as argument 1
        {{"drafter", "#r", "plan"}, false, "", 0},      // "#" is a placeholder, never a switch
        {{"drafter", "#", "run"}, false, "", 7},
        {{"drafter", "plan", "#run"}, false, "plan", 0},
        {{"drafter", "plan=menu"}, false, "plan=menu", 0},  // stored whole, suffix and case kept
        {{"drafter", "Plan,Item"}, false, "Plan,Item", 0},
        {{"drafter", "a=b,c"}, false, "a=b,c", 0},     // cut at "=" before ","
        {{"drafter", "plan.txt=menu"}, false, "", 0},  // the part before the cut fails the check
        {{"drafter", "plan.dfd,menu"}, false, "plan.dfd,menu", 0},
        {{"drafter", "-r", "old.dfo"}, true, "old.dfo", 0},  // an older-format drawing is taken too
        {{"drafter", "plan", "missing"}, false, "plan", 0},
        {{"drafter", "plan", "run.dfc"}, false, "plan", 7},
        {{"drafter", "-r", "#", "run"}, true, "", 7},
    };
    auto state = std::make_unique<StartupState>();
    for (const Case& c : cases) {
        // One state serves all rows, so the flags, drawing name and script fields of the row
        // before have to go. The clearing must come before the search path is set, since it would
        // wipe that pointer too.
        std::memset(state.get(), 0, sizeof *state);
        state->searchPath[0] = Dup(folder.Dir().c_str());
        // The argument list is built afresh for each row and ends in a null pointer, as the one
        // passed to main does. The null is not counted: count comes from the row's own arguments.
        std::vector<char*> argv;
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
        argv.push_back(nullptr);
        int count = static_cast<int>(c.args.size());
        // The switch has to be taken first, because the two calls below work with the count it
        // returns. With the old count and list, "-r" would still stand where the drawing name is
        // expected.
        count = StartupSwitchTake(count, argv.data(), &state->flags);
        const std::string label = c.args.size() > 1 ? c.args[1] : "";
        EXPECT_EQ(c.switchR, (state->flags & kStartupSwitchR) != 0) << label;
        if (c.switchR) {
            EXPECT_EQ(static_cast<int>(c.args.size()) - 1, count) << label;
        }
        DrawingNameTake(count, argv.data(), state->drawingName);
        EXPECT_STREQ(c.drawing, state->drawingName) << label;
        EXPECT_EQ(c.scriptState, ScriptFileTake(count, argv.data(), *state)) << label;
        EXPECT_EQ(c.scriptState, state->scriptState) << label;
        // State 7 goes with a filled path and a stamp other than zero. The path is the same
        // whether the argument was "run" or "run.dfc", so the extension is added only when it is
        // lacking.
        if (c.scriptState == 7) {
            EXPECT_EQ(folder.Dir() + "run.dfc", state->scriptPath) << label;
            EXPECT_NE(0u, state->scriptStamp) << label;
        }
        // The state holds a bare pointer, and the next row's memset would overwrite it, so the
        // copy is released at the end of every round.
        MemFree(state->searchPath[0]);
    }
}

// ---- The search path
// ----------------------------------------------------------------------------------------

TEST(StartupSearchPath, LaterRepeatsEmptiesAndTheCurrentDirectoryGo) {
    struct Case {
        std::vector<const char*> entries;
        int currentIndex;
        std::vector<const char*> left;
    };
    // In the third row entry 0 is the current directory, so the "/cur/" at index 2 goes and three
    // entries close up. In the fourth the current entry is index 1: the later "/a/" and "/cur/"
    // both go, the entry at the index itself stays, and two are left.
    const Case cases[] = {
        {{"/cur/", "/a/", "/a/", "/a/"}, 0, {"/cur/", "/a/"}},  // three times kept once
        {{"/cur/", "", "", "/b/"}, 0, {"/cur/", "/b/"}},        // two empties in a row both go
        {{"/cur/", "/a/", "/cur/", "/b/"}, 0, {"/cur/", "/a/", "/b/"}},
        {{"/a/", "/cur/", "/a/", "/cur/"}, 1, {"/a/", "/cur/"}},  // the current entry itself stays
        {{"/cur/", "/a/", "/b/", "/a/", "", "/b/"}, 0, {"/cur/", "/a/", "/b/"}},
        {{"/cur/", "/a/", "/b/"}, 0, {"/cur/", "/a/", "/b/"}},
        {{"/cur/"}, 0, {"/cur/"}},
    };
    for (const Case& c : cases) {
        // The table has one slot more than the greatest number of entries and starts out all null,
        // so the list is null-terminated even when it is full.
        char* table[kSearchPathMax + 1] = {};
        for (std::size_t i = 0; i < c.entries.size(); ++i) table[i] = Dup(c.entries[i]);
        const int n = SearchPathClean(table, c.currentIndex);
        ASSERT_EQ(static_cast<int>(c.left.size()), n) << c.entries.size();
        for (std::size_t i = 0; i < c.left.size(); ++i) EXPECT_STREQ(c.left[i], table[i]);
        // The list must end directly after the last entry kept. A stale pointer left here by the
        // closing up would be read as one more directory by code that walks to the null.
        EXPECT_EQ(nullptr, table[n]);
        for (int i = 0; i < n; ++i) MemFree(table[i]);
    }
}

// ---- The configuration
// --------------------------------------------------------------------------------------

class StartupConfiguration : public testing::Test {
protected:
    // The message table is loaded once and then kept for later tests, since the warnings checked
    // here are built from its texts. The configuration file is pointed into the temporary folder
    // before anything reads it, so a test never meets a real configuration. The device record
    // lives outside the fixture and is zeroed, or one test's devices would show in the next.
    void SetUp() override {
        if (!MsgTableLoaded()) MsgTableOpen(MsgTableDefaultPath(), [](const MsgTableError&) {});
        TreeStoreStart();
        ConfigFileNameSet((folder_.Dir() + "drafter.dfk").c_str());
        state_ = std::make_unique<StartupState>();
        std::memset(state_.get(), 0, sizeof *state_);
        std::strcpy(state_->versionText, "Drafter 1.0 of 2026-12-16");
        state_->searchPath[0] = Dup(folder_.Dir().c_str());
        std::memset(ConfigDeviceRecord(), 0, kConfigDeviceLength);
    }
    // Undoes SetUp. The configuration file is closed while its name still stands and the tree
    // store still runs. The search path entry is released by hand, as deleting the state does not
    // free what it points to.
    void TearDown() override {
        MemFree(state_->searchPath[0]);
        ConfigFileClose();
        TreeStoreStop();
        ConfigFileNameSet(nullptr);
    }
    // Writes block 0 with version (null: no block 0), the device count and devices after the fixed three.
    void WriteConfiguration(const char* version, int count, const std::vector<const char*>& drivers) {
        if (version) {
            // The buffer starts as zeros and the copy stops one byte short of its end, so the
            // version stays terminated even if it is too long. An empty version still writes a
            // block 0, which tells the "empty block 0" case apart from having no file at all.
            char block0[kConfigStartupLength] = {};
            std::strncpy(block0, version, sizeof block0 - 1);
            ASSERT_EQ(0, ConfigBlockSave(kConfigIdStartup, block0, kConfigStartupLength));
        }
        std::vector<std::uint8_t> device(kConfigDeviceLength), table(kConfigDeviceTableLength);
        RecordPut16(device.data(), kDeviceConfigCount, static_cast<std::uint16_t>(count));
        for (std::size_t i = 0; i < drivers.size(); ++i) {
            // The drivers given here come after the fixed devices: the first goes into record 3 as
            // "Device 0", the second into record 4 as "Device 1". The checks on deviceStatus and
            // DeviceTable use those same indexes.
            std::uint8_t* record = table.data() + (kFixedDevices + i) * kDeviceRecordSize;
            std::snprintf(reinterpret_cast<char*>(record + kDeviceRecordName), kDeviceRecordNameMax,
                          "Device %zu", i);
            std::snprintf(reinterpret_cast<char*>(record + kDeviceRecordDriver), kDeviceRecordDriverMax, "%s",
                          drivers[i]);
            // Every device is written as active, so finding the field at 0 after the check proves
            // that the check itself switched the device off.
            RecordPut16(record, kDeviceRecordActive, 1);
            // A device of a missing driver module: its module must be found and loaded.
            if (std::strncmp(drivers[i], "nosuch", 6) == 0) RecordPut16(record, kDeviceDriverFlag, 1);
        }
        ASSERT_EQ(0, ConfigBlockSave(kConfigIdDevice, device.data(), kConfigDeviceLength));
        ASSERT_EQ(0, ConfigBlockSave(kConfigIdDeviceTable, table.data(), kConfigDeviceTableLength));
        // The blocks are flushed and the file closed, so ConfigurationCheck has to open it and
        // read what was stored, not what is still held in memory.
        ASSERT_EQ(0, ConfigFlush());
        ConfigFileClose();
    }
    TempFolder folder_;
    std::unique_ptr<StartupState> state_;
};

TEST_F(StartupConfiguration, FlagsAndWarningsFollowTheBlocksAndTheDevices) {
    // The folder is the only entry on the search path. With this file in it the driver
    // "plotter-driver" can be found, while "nosuch-driver" has no file and makes its device fail.
    folder_.Write("plotter-driver", "driver");
    struct Case {
        const char* name;
        const char* version;  // null: no configuration written
        int count;
        std::vector<const char*> drivers;
        std::uint16_t before;
        std::uint16_t after;
        const char* said;  // a text of the warning, "" for none
    };
    // The flags in "before" are kept by the check and not worked out afresh. With a matching
    // version and kStartupConfigForeign already set, the flag stays and the warning is still
    // given, and kStartupSwitchR passes through without a word.
    const Case cases[] = {
        {"no configuration", nullptr, 0, {}, 0, kStartupConfigMissing, "has no configuration yet"},
        {"empty block 0", "", 0, {}, 0, kStartupConfigMissing, "has no configuration yet"},
        {"another version", "Drafter 0.9 of 2025-01-01", 0, {}, 0, kStartupConfigForeign, "another version"},
        {"this version, count 0", "Drafter 1.0 of 2026-12-16", 0, {}, 0, 0, ""},
        {"a device found", "Drafter 1.0 of 2026-12-16", 1, {"plotter-driver"}, 0, 0, ""},
        {"a device failing",
         "Drafter 1.0 of 2026-12-16",
         2,
         {"plotter-driver", "nosuch-driver"},
         0,
         kStartupDeviceFailed,
         "driver nosuch-driver"},
        {"foreign asked already",
         "Drafter 1.0 of 2026-12-16",
         0,
         {},
         kStartupConfigForeign,
         kStartupConfigForeign,
         "another version"},
        {"missing asked already",
         "Drafter 1.0 of 2026-12-16",
         0,
         {},
         kStartupConfigMissing,
         kStartupConfigMissing,
         "has no configuration yet"},
        {"the switch stays", "Drafter 1.0 of 2026-12-16", 0, {}, kStartupSwitchR, kStartupSwitchR, ""},
    };
    for (const Case& c : cases) {
        // The file of the row before must go, or the rows that write none would find it. Removing
        // a file that is not there is no error, which the first row relies on.
        fs::remove(folder_.path / "drafter.dfk");
        if (c.version) WriteConfiguration(c.version, c.count, c.drivers);
        // The state is shared by all rows, so the flags and device status are set again for each.
        // The version text and search path from SetUp stay as they are.
        state_->flags = c.before;
        std::memset(state_->deviceStatus, 0, sizeof state_->deviceStatus);
        ConsoleCapture capture;
        EXPECT_EQ(c.after, ConfigurationCheck(*state_)) << c.name;
        // A row that expects no warning must show neither "configuration" nor "device" in the
        // output, which rules out both kinds of message without depending on their full wording.
        if (*c.said) {
            EXPECT_NE(std::string::npos, g_console.find(c.said)) << c.name << ": " << g_console;
        } else {
            EXPECT_EQ(std::string::npos, g_console.find("configuration")) << c.name << ": " << g_console;
            EXPECT_EQ(std::string::npos, g_console.find("device")) << c.name << ": " << g_console;
        }
        // With two devices, record 3 has its driver and record 4 does not. Bit 0 of the status
        // marks the failed one only, and only its active field is cleared in the table in memory,
        // so one bad driver does not disable the others.
        if (c.after & kStartupDeviceFailed) {
            EXPECT_EQ(0, state_->deviceStatus[3] & 1) << c.name;
            EXPECT_EQ(1, state_->deviceStatus[4] & 1) << c.name;
            EXPECT_EQ(0, RecordGet16(DeviceTable() + 4 * kDeviceRecordSize, kDeviceRecordActive)) << c.name;
            EXPECT_EQ(1, RecordGet16(DeviceTable() + 3 * kDeviceRecordSize, kDeviceRecordActive)) << c.name;
            EXPECT_NE(std::string::npos, g_console.find("device Device 1")) << c.name;
        }
        ConfigFileClose();
    }
}

TEST_F(StartupConfiguration, TheDefaultsWrittenAreReadBackAsThisVersion) {
    ConsoleCapture capture;
    // DeviceConfigStartup is given only the flags, not this fixture's state, so the version is put
    // into the program's own state as well. Both must hold the same text for the second check to
    // accept the file as written by this version.
    std::strcpy(ProgramStartupState().versionText, state_->versionText);
    EXPECT_EQ(kStartupConfigMissing, ConfigurationCheck(*state_));
    PlotDeviceServicesInstall();
    ASSERT_EQ(0, DeviceConfigStartup(state_->flags));
    PlotDeviceServicesRemove();
    ConfigFileClose();
    // Flags already set survive a check, so the "missing" flag from the first one has to be
    // cleared here, or the second would report it again whatever the file holds. Closing the file
    // just before makes that check read from disk.
    state_->flags = 0;
    g_console.clear();
    EXPECT_EQ(0, ConfigurationCheck(*state_)) << g_console;
    EXPECT_STREQ("Display", reinterpret_cast<const char*>(DeviceTable() + kDeviceRecordName));
    // The program's state outlives the test, so the version goes back to empty for those that
    // follow.
    ProgramStartupState().versionText[0] = '\0';
}

// ---- The reserve
// ----------------------------------------------------------------------------------------------

TEST(StartupReserve, UnitsOfSixteenBytesLeavingTheKeptUnitsFree) {
    struct Case {
        int free;
        int size;
        int result;
        int units;  // taken
    };
    // Sizes are rounded up to units of 16 bytes: 17 bytes take 2 units, and 65535 bytes take 4096.
    // Out of 5000 free units that leaves 904, above the 324 that must stay free, while 1000 units
    // cannot cover it. A size of zero or less succeeds and takes nothing.
    const Case cases[] = {
        {325, 1, 0, 1},   // one byte takes a unit, and 324 stay free
        {324, 1, -1, 0},  // one unit would leave 323
        {1000, 16, 0, 1}, {1000, 17, 0, 2},     {1000, 0, 0, 0},
        {1000, -5, 0, 0}, {1000, 65535, -1, 0}, {5000, 65535, 0, 4096},
    };
    for (const Case& c : cases) {
        // The reserve starts with unit 10 as the next free one and no start, shown by -1. A
        // request that takes units records 10 as the start and moves both counts; a refused or
        // empty one must leave all three fields as they were.
        EngineReserve reserve{10, c.free, -1};
        EXPECT_EQ(c.result, EngineReserveTake(reserve, c.size)) << c.free << " " << c.size;
        EXPECT_EQ(10 + c.units, reserve.nextFree);
        EXPECT_EQ(c.free - c.units, reserve.freeCount);
        EXPECT_EQ(c.units > 0 ? 10 : -1, reserve.start);
    }
}

// ---- The link question
// ----------------------------------------------------------------------------------------

int g_opened = 0;
// Answers -1, the code that makes StartupLinkRun ask for another directory, and counts the calls,
// so a test can tell how many places were tried.
int LinkNeverFound(const char*) {
    ++g_opened;
    return -1;
}
// Succeeds only for a path with "/answer/" in it. The reply in the test is "/answer" without a
// final slash, so the match also shows that the separator is added before the file is looked for.
int LinkFoundInAnswer(const char* path) {
    ++g_opened;
    return std::strstr(path, "/answer/") ? 0 : -1;
}

// Reads the replies from a file in place of standard input (in a child: the input is the process's own).
void InputFrom(const std::string& path) {
    // The input is switched before the console input is installed and its state reset, so nothing
    // read earlier is left over. Exit code 10 sets a failure to open the file apart from a wrong
    // result, which exits with 3.
    if (!freopen(path.c_str(), "r", stdin)) std::exit(10);
    ConsoleInputInstall();
    InputStateReset();
}

// The first try fails, and the question that follows meets the end of the input at once. That must
// end the run with -9 after a single try instead of asking again forever. The count starts from 0,
// as calls made in a child never change the parent's g_opened.
TEST(StartupLinkDeathTest, TheQuestionOnAClosedInputEndsAtMinusNine) {
    EXPECT_EXIT(
        {
            InputFrom("/dev/null");
            const int result = StartupLinkRun("/nowhere/", &LinkNeverFound);
            std::fprintf(stderr, "result %d after %d\n", result, g_opened);
            std::exit(result == -9 && g_opened == 1 ? 0 : 3);
        },
        testing::ExitedWithCode(0), "result -9 after 1");
}

TEST(StartupLinkDeathTest, TheGiveUpReplyEndsAtMinusNineAndADirectoryIsTried) {
    TempFolder folder;
    // Two tries are expected: the starting directory, then "nothere". The reply "stop" ends the
    // question without being tried as a directory, so a count of 3 would mean it had been taken
    // for one.
    folder.Write("stop", "nothere\nstop\n");
    folder.Write("answer", "/answer\n");
    EXPECT_EXIT(
        {
            InputFrom(folder.Dir() + "stop");
            const int result = StartupLinkRun("/nowhere/", &LinkNeverFound);
            std::fprintf(stderr, "result %d after %d\n", result, g_opened);
            std::exit(result == -9 && g_opened == 2 ? 0 : 3);
        },
        testing::ExitedWithCode(0), "result -9 after 2");
    EXPECT_EXIT(
        {
            InputFrom(folder.Dir() + "answer");
            const int result = StartupLinkRun("/nowhere/", &LinkFoundInAnswer);
            std::fprintf(stderr, "result %d open %d\n", result, ProgramStartupState().linkOpen);
            std::exit(result == 0 && ProgramStartupState().linkOpen == 1 ? 0 : 3);
        },
        testing::ExitedWithCode(0), "result 0 open 1");
}

TEST(StartupLink, RefusalsAreSaidOnce) {
    struct Case {
        int code;
        const char* said;
    };
    // Unlike -1, these codes come straight back to the caller with a message. No reply is supplied
    // here, since a refusal is not something another directory could cure.
    const Case cases[] = {{-3, "refused the connection"}, {-2, "was refused"}, {-4, "not available"}};
    for (const Case& c : cases) {
        // The callback is a plain function pointer, so the lambda cannot capture the row's code. A
        // static variable can be used without a capture; it is initialised only once, hence the
        // separate assignment in each round.
        static int code;
        code = c.code;
        ConsoleCapture capture;
        EXPECT_EQ(c.code, StartupLinkRun("/nowhere/", [](const char*) { return code; }));
        EXPECT_NE(std::string::npos, g_console.find(c.said)) << g_console;
        EXPECT_EQ(0, ProgramStartupState().linkOpen);
    }
}

// ---- The banner
// -------------------------------------------------------------------------------------------------

std::vector<std::pair<std::string, int>> g_lines;
void CollectLine(const char* line, int mode) {
    g_lines.emplace_back(line, mode);
}

TEST(StartupBanner, LinesAndModes) {
    // The previous output function is kept and put back at the end, together with the detail flag,
    // the build word and the system description, because all of them are shared by the whole
    // program.
    const StartupOutputFn previous = StartupOutputSet(&CollectLine);
    SystemDescriptionTextSet("6 Linux 6.1");
    struct Case {
        int mode;
        int detail;
        int build;
        int lines;
        int outputMode;
        const char* last;
    };
    // Mode 7 reaches the output function unchanged, while mode 2 arrives as 0. The detail flag
    // brings the banner from 5 lines to 10. A build word other than zero gives 4 lines, ending in
    // "Special build." and with no system line.
    const Case cases[] = {
        {0, 0, 0, 5, 0, "(a current kernel)"}, {2, 0, 0, 5, 0, "(a current kernel)"},
        {7, 0, 0, 5, 7, "(a current kernel)"}, {0, 1, 0, 10, 0, "(a current kernel)"},
        {0, 0, 1, 4, 0, "Special build."},
    };
    for (const Case& c : cases) {
        g_lines.clear();
        BannerDetailFlag = c.detail;
        BuildOptionWord = c.build;
        EXPECT_EQ(c.lines, StartupBannerShow(c.mode));
        // This stops the test on a wrong count, because the checks below take the first and last
        // line, which an empty list does not have.
        ASSERT_EQ(static_cast<std::size_t>(c.lines), g_lines.size());
        EXPECT_EQ("Drafter", g_lines.front().first);
        for (const auto& line : g_lines) EXPECT_EQ(c.outputMode, line.second);
        EXPECT_NE(std::string::npos, g_lines.back().first.find(c.last)) << g_lines.back().first;
        // The system line names the system; the number that picks its kind is not shown.
        const auto system = std::find_if(g_lines.begin(), g_lines.end(), [](const auto& line) {
            return line.first.rfind("Running on", 0) == 0;
        });
        if (c.build) {
            EXPECT_EQ(g_lines.end(), system);
        } else {
            ASSERT_NE(g_lines.end(), system);
            // The description was set to "6 Linux 6.1". The text must follow "Running on"
            // directly, so the leading 6 has been taken off before the line is composed.
            EXPECT_EQ(0u, system->first.find("Running on Linux 6.1")) << system->first;
        }
    }
    BannerDetailFlag = 0;
    BuildOptionWord = 0;
    SystemDescriptionTextSet(nullptr);
    StartupOutputSet(previous);
}

TEST(StartupBanner, SystemKindByLastDigitOrByCodePage13665) {
    struct Case {
        int number;
        int codePage;
        int item;
    };
    // Normally only the last digit counts: 31 gives 14 as 1 does, and 806 gives 16 as 6 does. With
    // code page 13665 the whole number is matched, so 806 gives 15 and a plain 6 gives 0. The -1
    // for 7 is an answer of its own, distinct from the 0 of unlisted kinds.
    const Case cases[] = {
        {1, 0, 14},       {4, 0, 17},       {5, 0, 15},       {6, 0, 16},       {7, 0, -1},
        {8, 0, 18},       {0, 0, 0},        {2, 0, 0},        {3, 0, 0},        {9, 0, 0},
        {31, 0, 14},      {806, 0, 16},     {802, 13665, 14}, {803, 13665, 14}, {804, 13665, 18},
        {805, 13665, 16}, {806, 13665, 15}, {807, 13665, 17}, {808, 13665, 0},  {801, 13665, 0},
        {6, 13665, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.item, BannerSystemKindItem(c.number, c.codePage)) << c.number;
}

// ---- The settings file's text
// ---------------------------------------------------------------------------------

TEST(StartupSettingsText, SectionsAreNodesKeysTextValues) {
    TreeStoreStart();
    TreeNode* memory = nullptr;
    char name[64];
    for (int i = 0;; ++i) {
        // The size goes in as the room in the buffer and is passed by address, so it is set again
        // in each round. If the memory root is not among the children, the assertion below ends
        // the loop at the first index that has none.
        int size = sizeof name;
        TreeNode* r = nullptr;
        ASSERT_EQ(kTreeOk, TreeChildAt(nullptr, i, name, &size, &r, 0));
        TreeNodeRelease(r);
        if (std::strcmp(name, kTreeMemoryRootName) == 0) {
            memory = r;
            break;
        }
    }
    TreeNode* node = nullptr;
    ASSERT_EQ(kTreeOk, TreeChildCreate(memory, "parse", 0, &node, 0));
    const std::string text =
        "; comment\r\ntop = 1\r\n[Startup]\nSupportPath = /a;/b \n  Key=\"quoted value\"\n"
        "Key2=\n[Empty]\n[Startup]\nRepeat=1\nRepeat=2\n# another comment\nno equals "
        "sign\n=novalue\n[]\n[open\n";
    // The four lines counted are those that cannot be used: "no equals sign", "=novalue", "[]" and
    // "[open". Comments and the empty "Key2=" are not among them. The bad lines do not stop the
    // parse, which still stores all the good ones.
    EXPECT_EQ(4, SettingsTextParse(node, text.data(), text.size()));
    struct Expect {
        const char* section;
        const char* key;
        const char* value;  // null: absent
    };
    // "top" comes before any section and so belongs to the node itself, not to "Startup". The
    // second "[Startup]" carries on the first, whose keys remain, and of the two "Repeat" lines
    // the later wins. "Empty" must exist as a section although it has no keys.
    const Expect expects[] = {
        {nullptr, "top", "1"},
        {"Startup", "SupportPath", "/a;/b"},
        {"Startup", "Key", "quoted value"},
        {"Startup", "Key2", ""},
        {"Startup", "Repeat", "2"},
        {"Startup", "top", nullptr},
        {"Empty", "Anything", nullptr},
    };
    for (const Expect& e : expects) {
        TreeNode* section = node;
        if (e.section) {
            ASSERT_EQ(kTreeOk, TreeChildFind(node, e.section, &section, 0)) << e.section;
        }
        TreeValue* value = nullptr;
        const int found = TreeValueFind(section, e.key, &value, 0);
        if (!e.value) {
            EXPECT_NE(kTreeOk, found) << e.key;
        } else {
            ASSERT_EQ(kTreeOk, found) << e.key;
            char buffer[64];
            int size = sizeof buffer;
            int type = 0;
            ASSERT_EQ(kTreeOk, TreeValueGet(value, &type, buffer, &size));
            EXPECT_EQ(kTreeText, type);
            EXPECT_STREQ(e.value, buffer) << e.key;
            TreeValueRelease(value);
        }
        // Only a section obtained from TreeChildFind is released here. For a row without a section
        // the pointer is the parse node itself, which the remaining rows still need.
        if (section != node) TreeNodeRelease(section);
    }
    EXPECT_EQ(-30, SettingsStreamRead("/nowhere/settings.ini", node, 0));
    TreeStoreStop();
}

// ---- The settings file
// ------------------------------------------------------------------------------------------

TEST(StartupSettingsDeathTest, TheFileIsTakenFromTheFirstDirectoryThatHasIt) {
    struct Case {
        const char* name;
        bool inConfig, inVariable, inSupport;
        const char* from;  // the folder the file is read from, "" when none has it
    };
    // The first three rows remove the better places one after another. In the last,
    // SettingsFileOpen itself ends the process with code 1; the child's own exits use 0, 4 and 9,
    // so they cannot be mistaken for it.
    const Case cases[] = {
        {"configuration first", true, true, true, "config"},
        {"then the variable", false, true, true, "variable"},
        {"then the support directory", false, false, true, "support"},
        {"none", false, false, false, ""},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        for (const char* sub : {"config", "variable", "support"}) fs::create_directories(folder.path / sub);
        if (c.inConfig) folder.Write("config/settings.ini", "[Startup]\nFrom=config\n");
        if (c.inVariable) folder.Write("variable/settings.ini", "[Startup]\nFrom=variable\n");
        if (c.inSupport) folder.Write("support/settings.ini", "[Startup]\nFrom=support\n");
        const std::string dir = folder.Dir();
        // The child keeps the changed directory, environment and program state away from the other
        // rows. The variable is set without a final slash and the two program directories with
        // one, yet the directory kept must end in a slash in every case.
        EXPECT_EXIT(
            {
                if (chdir(dir.c_str()) != 0) std::exit(9);
                setenv(kSettingsDirectorySetting, (dir + "variable").c_str(), 1);
                std::strcpy(ProgramStartupState().configDirectory, (dir + "config/").c_str());
                std::strcpy(ProgramStartupState().supportDirectory, (dir + "support/").c_str());
                SettingsFileOpen(nullptr);
                // The answers share one buffer: each is copied before the next look-up.
                const char* answer = SettingsFileValue(kSettingsStartupSection, "From");
                const std::string from = answer ? answer : "(none)";
                answer = SettingsFileValue(nullptr, kSettingsDirectoryValue);
                const std::string kept = answer ? answer : "";
                std::fprintf(stderr, "read from %s, directory %s\n", from.c_str(),
                             kept == dir + from + "/" ? "kept" : "wrong");
                std::exit(SettingsFileState() == kSettingsStateRead ? 0 : 4);
            },
            testing::ExitedWithCode(*c.from ? 0 : 1),
            *c.from ? std::string("read from ") + c.from + ", directory kept"
                    : std::string("could not be read"))
            << c.name;
    }
}

TEST(StartupSettingsDeathTest, ValuesAreSetAndReadAgainFromTheFile) {
    TempFolder folder;
    folder.Write("settings.ini", "[Startup]\nSupportPath=/x\n");
    const std::string dir = folder.Dir();
    // The steps build on each other. A "=" in the first argument overrides the second, so "/y" is
    // stored and not "ignored". An empty key, an empty section and a value with a line break are
    // refused. The reread comes last: it brings "/x" back from the file and leaves "Top" alone.
    EXPECT_EXIT(
        {
            std::strcpy(ProgramStartupState().configDirectory, dir.c_str());
            SettingsFileOpen(nullptr);
            auto value = [](const char* section, const char* key) {
                // The look-ups share one answer buffer, so the text is copied at once. A missing
                // value becomes "(none)", because a std::string cannot be built from a null
                // pointer.
                const char* v = SettingsFileValue(section, key);
                return std::string(v ? v : "(none)");
            };
            int failed = 0;
            failed += SettingsValueSet("Startup/SupportPath = /y", "ignored") != 0 ||
                      value("Startup", "SupportPath") != "/y";
            failed += SettingsValueSet("Top", "v") != 0 || value(nullptr, "Top") != "v";
            failed += SettingsValueSet("New/Key", "w") != 0 || value("New", "Key") != "w";
            failed += SettingsValueSet("=v", nullptr) != -1;
            failed += SettingsValueSet("/Key", "v") != -1;
            failed += SettingsValueSet("Key", "two\nlines") != -1;
            failed += SettingsNodeReread(SettingsRoot()) != 0 || value("Startup", "SupportPath") != "/x";
            failed += value(nullptr, "Top") != "v";  // a value the file lacks stays
            std::fprintf(stderr, "failed %d\n", failed);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "failed 0");
}

// A section of the settings tree unlinked goes with its keys; the rest stays; a node outside the tree is
// refused.
TEST(StartupSettingsDeathTest, ASectionUnlinkedGoesWithItsKeys) {
    TempFolder folder;
    folder.Write("settings.ini", "[Startup]\nSupportPath=/x\n[Other]\nKey=k\n");
    const std::string dir = folder.Dir();
    // Each step adds 1 to the count when it goes wrong, and the child exits with 0 either way, so
    // the printed number is what decides. The removal is confirmed by looking up "Other" again,
    // not just by the return code. A null node gets the same refusal as one outside the settings
    // tree.
    EXPECT_EXIT(
        {
            std::strcpy(ProgramStartupState().configDirectory, dir.c_str());
            SettingsFileOpen(nullptr);
            int failed = 0;
            TreeNode* other = nullptr;
            failed += TreeChildFind(SettingsRoot(), "Other", &other, 0) != kTreeOk;
            TreeNodeRelease(other);
            failed += SettingsNodeUnlink(other) != 0;
            failed += SettingsFileValue("Other", "Key") != nullptr;
            const char* kept = SettingsFileValue("Startup", "SupportPath");
            failed += !kept || std::strcmp(kept, "/x") != 0;
            TreeNode* loose = nullptr;
            failed += TreeChildCreate(TreeMemoryRoot(), "loose", 0, &loose, 0) != kTreeOk;
            TreeNodeRelease(loose);
            failed += SettingsNodeUnlink(loose) != kTreeChildMissing;
            failed += SettingsNodeUnlink(nullptr) != kTreeChildMissing;
            std::fprintf(stderr, "failed %d\n", failed);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "failed 0");
}

}  // namespace
}  // namespace drafter
