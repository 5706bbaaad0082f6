// The application: whole start-ups and shut-downs in death-test children (each ends the process, as the
// program does), the instance numbers, the exit status, the allocation-failure handler and the small helpers.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/engine_startup.h"
#include "app/support/config_blocks.h"
#include "foundation/console.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/tree_store.h"
#include "tests/support/temp_folder.h"

namespace drafter {
namespace application_test {
namespace {

namespace fs = std::filesystem;

using testing_support::TempFolder;

// The support directory of the build: the compiled message file and the shipped settings file.
std::string DataDir() {
    // The trailing slash is part of the result, so callers append a bare file name to it.
    return fs::path(MsgTableDefaultPath()).parent_path().string() + "/";
}

// A support directory of the test's own, with copies of what the test asks for.
std::string SupportCopy(const TempFolder& folder, bool messages, bool settings) {
    // copy_file throws when the target already exists, so each call needs a folder of its own. A
    // false flag leaves that file out, which is how the failure cases get a support directory with
    // a file missing.
    const fs::path support = folder.path / "support";
    fs::create_directories(support);
    if (messages) fs::copy_file(DataDir() + "drafter.msg", support / "drafter.msg");
    if (settings) fs::copy_file(DataDir() + "settings.ini", support / "settings.ini");
    return support.string();
}

// Collect is installed by RunProgram alone, which never returns to the test, so the text gathered
// here belongs to a single run and is not cleared between runs.
std::string g_console;
// The console's output goes to standard error at once (a fatal end keeps it) and is kept for the summary.
void Collect(void*, int c) {
    g_console += static_cast<char>(c);
    std::fputc(c, stderr);
}

// Runs the program in this (child) process with the arguments after the program name, then writes what the
// console printed to standard error and ends with the program's exit code.
[[noreturn]] void RunProgram(const std::string& support, const std::string& profile,
                             std::vector<std::string> args, AppCommandLoopFn loop = nullptr) {
    // The child's environment is set before AppMain reads it. The two variables removed below
    // could otherwise bring in a profile or settings directory from the developer's shell, in
    // place of the test's own.
    setenv("DRAFTER_CONSOLE", "1", 1);
    setenv("DRAFTER_SUPPORT", support.c_str(), 1);
    unsetenv("DRAFTER_PROFILE");
    unsetenv("DRAFTER_SETTINGS_DIR");
    // With /dev/null as standard input a read meets end of file at once, so a run cannot wait for
    // a keyboard. Code 10 is not expected by any test here, so a failure of this step shows up as
    // itself.
    if (!freopen("/dev/null", "r", stdin)) std::exit(10);
    ConsoleWriterSet(&Collect, nullptr);
    // Both inserts go to the front, so the program name, inserted last, comes first: {"-r"}
    // becomes drafter, --profile=..., -r.
    args.insert(args.begin(), "--profile=" + profile);
    args.insert(args.begin(), "drafter");
    // The pointers are taken after the inserts, because an insert may move the strings. The
    // closing null is not counted: three arguments give an argv of four entries and a count of 3.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    AppCommandLoopSet(loop);
    ConsoleHost host;
    const int code = AppMain(static_cast<int>(args.size()), argv.data(), host);
    // Whether any start-up warning was printed.
    const bool warned = g_console.find("has no configuration") != std::string::npos ||
                        g_console.find("another version") != std::string::npos ||
                        g_console.find("could not start") != std::string::npos;
    // rfind with position 0 can match only at the very start, so the banner has to be the first
    // thing the console prints; the release text may follow anywhere.
    const bool banner =
        g_console.rfind("Drafter", 0) == 0 && g_console.find("Release 1.0") != std::string::npos;
    // The tests match this line as a regular expression on standard error, so changing its
    // brackets or words means changing their patterns too.
    std::fprintf(stderr, "\n[banner %s][%s][exit %d]\n", banner ? "yes" : "no", warned ? "warned" : "quiet",
                 code);
    // std::exit does not destroy automatic objects, so the child leaves the test's TempFolder
    // alone, and the parent can still look at the files and start another run on them.
    std::exit(code);
}

// ---- Whole runs
// -------------------------------------------------------------------------------------------------

TEST(ApplicationRunDeathTest, AFreshProfileGetsTheDefaultConfigurationAndASecondRunWarnsNothing) {
    TempFolder folder;
    const std::string support = SupportCopy(folder, true, true);
    const std::string profile = folder.Dir() + "profile";
    // The order of the two runs matters: this one finds no configuration, warns and leaves
    // drafter.dfk in the profile. The second child shares nothing with it but the disk, so its
    // silence shows that the saved file was found and accepted.
    EXPECT_EXIT(RunProgram(support, profile, {}), testing::ExitedWithCode(0),
                "\\[banner yes\\]\\[warned\\]\\[exit 0\\]");
    EXPECT_TRUE(fs::exists(profile + "/drafter.dfk"));
    EXPECT_EXIT(RunProgram(support, profile, {}), testing::ExitedWithCode(0),
                "\\[banner yes\\]\\[quiet\\]\\[exit 0\\]");
}

TEST(ApplicationRunDeathTest, TheCommandLoopRunsOnceWithTheStartupFlagsAndRaisesTheStatus) {
    TempFolder folder;
    const std::string support = SupportCopy(folder, true, true);
    const std::string profile = folder.Dir() + "profile";
    // The lambda captures nothing, as it must to convert to a plain function pointer. It reports
    // through standard error, since variables changed in the child are not seen by the parent.
    auto loop = [](SessionDocument* document, int flags) {
        static int calls = 0;
        std::fprintf(stderr, "loop %d document %d flags %d\n", ++calls, document != nullptr, flags);
        // The loop returns 0, so the exit code the test expects comes from the status raised here
        // and not from the loop's own result.
        AppExitStatusRaise(kExitDrawingFailed);
        return 0;
    };
    // The flags are cleared by the device configuration step before the session begins.
    EXPECT_EXIT(RunProgram(support, profile, {"-r"}, loop), testing::ExitedWithCode(kExitDrawingFailed),
                "loop 1 document 1 flags 0");
}

TEST(ApplicationRunDeathTest, StartUpFailuresEndWithOneAndAReport) {
    struct Case {
        const char* name;
        bool messages;
        bool settings;
        const char* settingsText;  // written into the profile when not null
        bool damageMessages;
        // A regular expression, which is why the dots in the file names are escaped in the table.
        const char* report;
    };
    // Each row spoils one thing and leaves the rest in order, so the report can be tied to that
    // one cause.
    const Case cases[] = {
        {"message file missing", false, true, nullptr, false, "message file drafter\\.msg was not found"},
        {"message file not ours", true, true, nullptr, true, "does not belong to this program"},
        {"no settings file", true, false, nullptr, false, "settings file settings\\.ini could not be read"},
        {"configuration directory unusable", true, true, "[Startup]\nConfigDirectory=/no/such/directory\n",
         false, "configuration directory /no/such/directory cannot be used"},
    };
    for (const Case& c : cases) {
        // A new folder for each case keeps a damaged or missing file from reaching the next one,
        // and keeps the copies from meeting files that already exist.
        TempFolder folder;
        const std::string support = SupportCopy(folder, c.messages, c.settings);
        const std::string profile = folder.Dir() + "profile";
        // An ofstream does not create directories, so the profile has to exist before its settings
        // file is written.
        fs::create_directories(profile);
        // The stream is a temporary and closes at the end of the statement, so the text is on disk
        // before the child reads it.
        if (c.settingsText) std::ofstream(profile + "/settings.ini") << c.settingsText;
        if (c.damageMessages) {
            // One byte of the header's kept values: the file still reads, but its check value differs.
            std::fstream f(support + "/drafter.msg", std::ios::in | std::ios::out | std::ios::binary);
            // Seven bytes before the end stands a four-byte distance, high byte first, which leads
            // back from that spot to the header. In a file of 1000 bytes the field is at 993;
            // bytes 00 00 03 84 give 900, so the header begins at 93.
            f.seekg(-7, std::ios::end);
            unsigned char trailer[4];
            f.read(reinterpret_cast<char*>(trailer), 4);
            const long d = (long(trailer[0]) << 24) | (trailer[1] << 16) | (trailer[2] << 8) | trailer[3];
            const long size = static_cast<long>(fs::file_size(support + "/drafter.msg"));
            // Besides finding the byte, this seek is required between reading and writing on the
            // same file stream. The stream closes at the end of the block, so the change is on
            // disk before the child starts.
            f.seekp(size - 7 - d + static_cast<long>(kMsgHeaderKept1));
            f.put('\x5A');
        }
        EXPECT_EXIT(RunProgram(support, profile, {}), testing::ExitedWithCode(1), c.report) << c.name;
    }
}

TEST(ApplicationRunDeathTest, AReserveTooLargeForTheEngineEndsInTheOutOfMemoryReport) {
    TempFolder folder;
    const std::string support = SupportCopy(folder, true, true);
    const std::string profile = folder.Dir() + "profile";
    // This run makes the drafter.dfk that the cases below load and change.
    EXPECT_EXIT(RunProgram(support, profile, {}), testing::ExitedWithCode(0), "\\[exit 0\\]");
    struct Case {
        int reserve;
        int free;
        int exitCode;
        const char* said;
    };
    // A reserve is counted in units of 16 bytes, rounded up, and 324 more units must remain free.
    // 4000 bytes are 250 units and need 574; a single byte takes a whole unit and needs 325, so
    // 324 is one too few.
    const Case cases[] = {
        {4000, 500, 1, "engine reserve of 4000 bytes"},
        {4000, 574, 0, "\\[quiet\\]\\[exit 0\\]"},  // 250 units + 324 fit exactly
        {1, 325, 0, "\\[quiet\\]\\[exit 0\\]"},
        {1, 324, 1, "engine reserve of 1 bytes"},
    };
    for (const Case& c : cases) {
        // The block runs in the child, so the free count set there ends with it, while the reserve
        // written to drafter.dfk stays until the next case overwrites it. The device record is
        // loaded before it is saved so that its other fields keep their values, and the file and
        // store are closed before RunProgram starts the application on the same profile.
        EXPECT_EXIT(
            {
                // The configuration of the first run, now with the reserve, and the engine's free units.
                TreeStoreStart();
                ConfigFileNameSet((profile + "/drafter.dfk").c_str());
                std::uint8_t device[kConfigDeviceLength] = {};
                ConfigBlockLoad(kConfigIdDevice, device, kConfigDeviceLength);
                RecordPut16(device, kDeviceConfigReserve, static_cast<std::uint16_t>(c.reserve));
                ConfigBlockSave(kConfigIdDevice, device, kConfigDeviceLength);
                ConfigFlush();
                ConfigFileClose();
                TreeStoreStop();
                ConfigFileNameSet(nullptr);
                ProgramStartupState().reserve.freeCount = c.free;
                RunProgram(support, profile, {});
            },
            testing::ExitedWithCode(c.exitCode), c.said)
            << c.reserve << " " << c.free;
    }
}

// ---- Instance numbers
// -------------------------------------------------------------------------------------------

TEST(InstanceNumbers, ThirtyThreeClaimsGetOneToThirtyTwoThenOne) {
    TempFolder folder;
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    // The text is copied because a later setenv may invalidate the pointer from getenv. After
    // this, old serves only to tell whether the variable was set at all.
    const std::string saved = old ? old : "";
    // An empty directory of the test's own keeps numbers held by running programs out of the
    // count.
    setenv("XDG_RUNTIME_DIR", folder.path.c_str(), 1);
    for (int n = 1; n <= kInstanceMax; ++n) EXPECT_EQ(n, InstanceNumberClaim());
    // With every number up to kInstanceMax taken, a further claim is not refused but answers 1
    // again.
    EXPECT_EQ(1, InstanceNumberClaim());
    InstanceNumbersRelease();
    // Released numbers are free again.
    EXPECT_EQ(1, InstanceNumberClaim());
    EXPECT_EQ(2, InstanceNumberClaim());
    InstanceNumbersRelease();
    unsetenv("XDG_RUNTIME_DIR");
    // Without a usable directory there is nothing to record claims in: this claim and the one
    // after it both give 1, where a usable directory gave 1 and then 2.
    EXPECT_EQ(1, InstanceNumberClaim());
    setenv("XDG_RUNTIME_DIR", "/proc/no-such-directory", 1);
    EXPECT_EQ(1, InstanceNumberClaim());
    // An unset variable and an empty one are different things, so the variable is removed again if
    // it was not there before.
    if (old) {
        setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    } else {
        unsetenv("XDG_RUNTIME_DIR");
    }
}

// ---- The argument reader and the profile
// ---------------------------------------------------------------------------

TEST(ApplicationProfile, TheProfileOptionIsTakenOutAndWins) {
    TempFolder folder;
    const std::string named = folder.Dir() + "named/deeper";
    // The arguments are std::string objects because argv needs writable characters, which literals
    // do not give.
    std::string a0 = "drafter", a1 = "--profile=" + named, a2 = "plan", a3 = "run";
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
    int count = 4;
    // The variable names another directory at the same time, so the results below show that the
    // option is preferred.
    setenv(kProfileVariable, (folder.Dir() + "variable").c_str(), 1);
    // The option is removed in place: the later arguments move down one, the count drops from 4 to
    // 3, and the null moves to argv[3], where "run" stood.
    ASSERT_EQ(1, ProfilePathInit(&count, argv));
    EXPECT_EQ(3, count);
    EXPECT_STREQ("plan", argv[1]);
    EXPECT_STREQ("run", argv[2]);
    EXPECT_EQ(nullptr, argv[3]);
    EXPECT_EQ(named + "/", AppGet().profileDirectory);
    EXPECT_EQ(named + "/drafter.ini", AppGet().profilePath);
    // Without the option the variable names it; the directory is made when missing.
    char* again[] = {a0.data(), a2.data(), nullptr};
    // The first call changed the count, so it is set again for the shorter list.
    count = 2;
    ASSERT_EQ(1, ProfilePathInit(&count, again));
    EXPECT_EQ(2, count);
    EXPECT_EQ(folder.Dir() + "variable/", AppGet().profileDirectory);
    EXPECT_TRUE(fs::is_directory(folder.Dir() + "variable"));
    unsetenv(kProfileVariable);
}

// ---- Exit status, allocation failures, helpers
// --------------------------------------------------------------------

TEST(ApplicationExitStatus, TheHighestStatusRaisedIsKept) {
    // The status belongs to the whole process. The raise in the command loop test above happens in
    // a child, so it does not disturb the 0 expected here.
    EXPECT_EQ(0, AppExitStatus());
    EXPECT_EQ(2, AppExitStatusRaise(kExitScriptFailed));
    // The answer is the status now in force, not the one passed in: raising the lower kExitOk
    // still gives 2.
    EXPECT_EQ(2, AppExitStatusRaise(kExitOk));
    EXPECT_EQ(3, AppExitStatusRaise(kExitDrawingFailed));
    EXPECT_EQ(3, AppExitStatusRaise(kExitScriptFailed));
}

TEST(EngineAllocHandlerDeathTest, AShortageAnswersNullAndAnyOtherPoolErrorIsFatal) {
    // The endings tell the outcomes apart: 5 means the huge request (2 to the 46th bytes, 64 TiB)
    // was granted, 0 means the bad free was let through, and 1 with the message is the fatal
    // report. The cast comes before the shift because an int is too narrow for 46 places.
    EXPECT_EXIT(
        {
            EngineAllocHandlerInstall();
            void* huge = MemAlloc(static_cast<std::size_t>(1) << 46);
            if (huge) std::exit(5);
            int local = 0;
            MemFree(&local);  // not a pool block
            std::exit(0);
        },
        testing::ExitedWithCode(1), "memory pools reported error");
}

TEST(ApplicationHelpers, FileNamePartsAndExcludedRecentNames) {
    struct Case {
        const char* path;
        const char* part;
        int excluded;
    };
    // Slash, backslash and the drive colon each end the directory part. The excluded names have a
    // digit right after "dfauto", in either case; with a letter or nothing there, the name is
    // kept.
    const Case cases[] = {
        {"/a/b/plan.dfd", "plan.dfd", 0},        {"plan.dfd", "plan.dfd", 0},  {"c:plan", "plan", 0},
        {"a\\b\\dfauto1.dfd", "dfauto1.dfd", 1}, {"/x/DFAUTO9", "DFAUTO9", 1}, {"/x/DFAUTO", "DFAUTO", 0},
        {"/x/dfautox.dfd", "dfautox.dfd", 0},    {"/x/DFAU", "DFAU", 0},       {"", "", 0},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.part, PathFileNamePart(c.path)) << c.path;
        EXPECT_EQ(c.excluded, RecentFileNameExcluded(c.path)) << c.path;
    }
    EXPECT_EQ(nullptr, PathFileNamePart(nullptr));
    EXPECT_EQ(0, RecentFileNameExcluded(nullptr));
    char buffer[8];
    // The result is the length stored, not that of the full text: a buffer of 8 holds 7 characters
    // and the terminating null. A null default gives length 0.
    EXPECT_EQ(7, ResStringLoad(32000, "a longer default", buffer, sizeof buffer));
    EXPECT_STREQ("a longe", buffer);
    EXPECT_EQ(0, ResStringLoad(32000, nullptr, buffer, sizeof buffer));
}

TEST(ApplicationHelpers, CapabilityFlagsByPlatform) {
    // Platform 1 is compared whole, platforms 2 and 3 by the thread flag alone, and platform 4 has
    // no flags.
    EXPECT_EQ(0x05Fu, AppCapabilityFlags(1));
    EXPECT_NE(0u, AppCapabilityFlags(1) & kCapabilityThreads);
    EXPECT_NE(0u, AppCapabilityFlags(2) & kCapabilityThreads);
    EXPECT_EQ(0u, AppCapabilityFlags(3) & kCapabilityThreads);
    EXPECT_EQ(0u, AppCapabilityFlags(4));
}

// ---- Accessors of the application object
// ----------------------------------------------------------------------------------

TEST(ApplicationRunDeathTest, ThePlatformSetUpFillsTheSharedSettings) {
    TempFolder folder;
    const std::string support = SupportCopy(folder, true, true);
    const std::string profile = folder.Dir() + "profile";
    // The command loop is called inside AppMain after the platform set-up, so it can report the
    // settings while the application is still running.
    auto loop = [](SessionDocument*, int) {
        const AppSharedSettingsRecord* shared = AppSharedSettings();
        // The last value compares addresses: the accessor must hand out the record inside the
        // application object, not a copy. The flags agree with AppCapabilityFlags(1).
        std::fprintf(stderr, "shared %#x platform %d same %d\n",
                     static_cast<unsigned>(shared->capabilityFlags), static_cast<int>(shared->platform),
                     shared == &AppGet().shared);
        return 0;
    };
    EXPECT_EXIT(RunProgram(support, profile, {}, loop), testing::ExitedWithCode(0),
                "shared 0x5f platform 1 same 1");
}

// Counts its closes; the close destroys nothing (it lives on the test's stack).
class CountingAuxiliary : public AppAuxiliaryObject {
public:
    void Close() override {
        ++closes;
        // Read during the close itself, this records whether the application still pointed here at
        // that moment; a check made afterwards could not show the order.
        stillHeld = AppGet().auxiliary == this;
    }
    int closes = 0;
    // Starts true so that a close that never happened cannot pass for one made after the pointer
    // was cleared.
    bool stillHeld = true;
};

TEST(ApplicationAccessors, TheExtensionHandleAndTheAuxiliaryObject) {
    AppReset();
    CountingAuxiliary auxiliary;
    // The application now points at an object on this test's stack, so the pointer must be gone
    // before the test returns; the detach below sees to that.
    AppGet().auxiliary = &auxiliary;
    AppExtensionHandleSet(0x1234);  // a module attached: the object stays
    EXPECT_EQ(0x1234, AppGet().extensionHandle);
    EXPECT_EQ(0, auxiliary.closes);
    AppExtensionHandleSet(0);  // detached: closed once, the pointer cleared before the close
    EXPECT_EQ(0, AppGet().extensionHandle);
    EXPECT_EQ(1, auxiliary.closes);
    EXPECT_FALSE(auxiliary.stillHeld);
    EXPECT_EQ(nullptr, AppGet().auxiliary);
    AppExtensionHandleSet(0);  // nothing left to close
    EXPECT_EQ(1, auxiliary.closes);
}

TEST(ApplicationAccessors, TheConsoleHistoryKeepsWholeLinesUpToItsLimit) {
    AppReset();
    ASSERT_EQ(kHistoryLimit, AppGet().historyLimit);
    // The backspace takes the X off CIRCLX and the E completes CIRCLE. The carriage return ends a
    // line just as the newline does.
    for (const char c : std::string("LINE\n\nCIRCLX\bE\r")) ConsoleHistoryAddChar(c);
    const std::deque<std::string>& history = AppGet().consoleHistory;
    ASSERT_EQ(3u, history.size());  // the empty line is not kept; the third is the one being typed
    EXPECT_EQ("LINE", history[0]);
    EXPECT_EQ("CIRCLE", history[1]);
    EXPECT_EQ("", history[2]);
    // Past the limit the oldest lines go.
    AppGet().historyLimit = 3;
    // The line being typed counts towards the limit. D has no newline, yet it takes the third
    // place beside B and C, so LINE, CIRCLE and A are gone.
    for (const char* line : {"A\n", "B\n", "C\n", "D"})
        for (const char* c = line; *c; ++c) ConsoleHistoryAddChar(*c);
    ASSERT_EQ(3u, history.size());
    EXPECT_EQ("B", history[0]);
    EXPECT_EQ("C", history[1]);
    EXPECT_EQ("D", history[2]);
    // The reset also has to undo the limit of 3 set above, not just empty the list.
    AppReset();
    EXPECT_TRUE(AppGet().consoleHistory.empty());
    EXPECT_EQ(kHistoryLimit, AppGet().historyLimit);
}

TEST(ApplicationAccessors, ThePreferencesAreTheApplicationsAndTheResetClearsThem) {
    AppReset();
    PreferencesRecord& prefs = AppPrefsRecord(AppGet());
    // Equal addresses mean the session and the application share one record, so a value written
    // through either is seen by both.
    EXPECT_EQ(&prefs, &SessionPreferences());
    std::snprintf(prefs.supportPath, sizeof prefs.supportPath, "%s", "/from/the/application");
    SettingLookupSet(&SessionSettingLookup);
    // The path was written straight into the record, so finding it by name shows that the lookup
    // reads the live preferences.
    EXPECT_STREQ("/from/the/application", SettingLookup("SupportPath"));
    AppGet().shared.platform = 1;
    AppGet().instanceNumber = 7;
    AppReset();
    EXPECT_STREQ("", AppPrefsRecord(AppGet()).supportPath);
    EXPECT_EQ(0, AppSharedSettings()->platform);
    EXPECT_EQ(0, AppGet().instanceNumber);
    // The lookup is a process-wide hook, so it is taken out again for the tests that follow.
    SettingLookupSet(nullptr);
}

TEST(ApplicationHelpers, TheBreakKeyRaisesTheSoftBreakOnce) {
    BreakSignalInstall();
    EXPECT_EQ(0, UserBreakTake());
    // raise does not return until the handler has run, so the break can be checked on the next
    // line without waiting.
    raise(SIGINT);
    EXPECT_EQ(1, UserBreakTake());
    // Taking the break also clears it, so one key press is reported once.
    EXPECT_EQ(0, UserBreakTake());
    // Gives the break key back its default action, so it can stop the test program again.
    signal(SIGINT, SIG_DFL);
}

TEST(ApplicationBreakDeathTest, ASecondBreakBeforeTheFirstWasTakenEndsTheProgram) {
    // The first break is left untaken on purpose. KilledBySignal accepts only a death by SIGINT
    // itself, so neither an ordinary exit from the handler nor reaching std::exit(0) would pass.
    EXPECT_EXIT(
        {
            BreakSignalInstall();
            raise(SIGINT);
            raise(SIGINT);
            std::exit(0);
        },
        testing::KilledBySignal(SIGINT), "");
}

}  // namespace
}  // namespace application_test
}  // namespace drafter
