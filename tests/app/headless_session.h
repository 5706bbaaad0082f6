// HeadlessSession: the editor's command loop run in the test process, the way `drafter drawing script`
// runs it without a terminal: typed keys, a script, a captured console, a fake clock and the console host's
// screen (one real viewport over a 1024 x 768 virtual screen, its image made when first drawn). Command tests
// reuse it:
//
//     class MyCommandTest : public HeadlessSession {};
//     TEST_F(MyCommandTest, Something) {
//         const std::string plan = MakeDrawing("plan");                  // a drawing our writer saved
//         EXPECT_EQ(0, Run(plan, Script("LIMITS\n1,2\n30,40\nEND\n")));   // → the run's exit status
//         EXPECT_TRUE(Has(Output(), "Command: "));
//         EXPECT_EQ(0, Beeps());
//     }
//
// Run feeds the keys given to it (after the script) and then the end of the input, which ends the session
// at the prompt without saving, as in a batch run. Probe(number, fn) gives a command a handler of the
// test's own for the test's length (a stand-in command, a probe that looks at the session from inside).
// Files live in a private folder that is the current directory during the test (an unnamed drawing is
// saved there); the session's words and the program's keyboard are put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

#include "app/command_dispatch.h"
#include "app/current_database.h"
#include "app/input_session.h"
#include "app/session_loop.h"
#include "app/session_standins.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "devices/console_input.h"
#include "devices/console_screen.h"
#include "display/display_services.h"
#include "display/viewport.h"
#include "drawingfile/drawing_save_file.h"
#include "editing/current_entity.h"
#include "editing/database_session.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/legacy_ids.h"
#include "foundation/message_file.h"
#include "input/input_services.h"
#include "input/line_input.h"
#include "input/point_input.h"
#include "tests/support/console_capture.h"

namespace drafter {

class HeadlessSession : public ::testing::Test {
protected:
    // The fake clock's start: 2026-01-02 03:04:05.006 UTC; each reading advances it by one second.
    static constexpr std::int64_t kClockStart = 1767323045006;
    static constexpr std::int64_t kClockStep = 1000;

    void SetUp() override {
        if (!MsgTableLoaded()) {
            ASSERT_GE(MsgTableOpen(MsgTableDefaultPath(), nullptr), 0) << MsgTableDefaultPath();
            openedMessages_ = true;
        }
        char pattern[] = "/tmp/headless_session_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir_ = pattern;
        oldDir_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        SessionLoopReset();
        SessionModesGet() = SessionModes{};
        SessionModesGet().interactive = 0;
        clock_ = kClockStart;
        oldClock_ = SessionClockSet(&FakeClock);
        InputStateReset();
        keys_.clear();
        at_ = 0;
        beeps_ = 0;
        InstallKeyboard();
        // The console host's screen, as the program binds it.
        ConsoleScreenSizeSet(kConsoleScreenDefaultWidth, kConsoleScreenDefaultHeight);
        const DisplayDriverOps screen = ConsoleScreenOps();
        DisplayDriverBind(&screen);
        DisplayOffFlag = 0;
    }

    void TearDown() override {
        ScriptFileControl(kScriptStop);
        SessionAbandon();
        for (const auto& [number, handler] : probesReplaced_) CommandHandlerSet(number, handler);
        probesReplaced_.clear();
        Probes().clear();
        SessionLoopReset();
        SessionModesGet() = SessionModes{};
        SessionClockSet(oldClock_);
        SessionViewportsRelease();
        DisplayOffFlag = 0;
        ConsoleScreenRelease();
        DisplayDriverBind(nullptr);
        // The program's keyboard and session services again.
        ConsoleInputInstall();
        InputSessionServicesInstall();
        InputStateReset();
        // No point read stays open: the next test's reads start at the first nesting level.
        PointInputStateGet() = PointInputState{};
        std::filesystem::current_path(oldDir_);
        std::filesystem::remove_all(dir_);
        if (openedMessages_) MsgTableClose(0);
    }

    // ---- Files ------------------------------------------------------------------------------------------

    // A path in the test's folder.
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    // Writes a script file (name.dfc) → its path.
    std::string Script(const std::string& text, const std::string& name = "job") const {
        const std::string path = Path(name + ".dfc");
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // A new drawing saved by the program's writer as name.dfd → its path. setUp (may be empty) runs while
    // the drawing is current, before the save.
    // The coordinate system drawings made by MakeDrawing are saved with (and so typed in when opened);
    // unset: the new drawing's own (the world).
    struct DrawingUcs {
        Point3 origin;
        Vector3 xAxis, yAxis;
    };
    std::optional<DrawingUcs> drawingUcs_;

    std::string MakeDrawing(const std::string& name, const std::function<void()>& setUp = {}) const {
        const std::string path = Path(name + ".dfd");
        EXPECT_EQ(1, SessionDatabaseNew());
        if (drawingUcs_) {
            UcsRecord* ucs = DisplayUcsRecord();
            ucs->origin = drawingUcs_->origin;
            ucs->xAxis = drawingUcs_->xAxis;
            ucs->yAxis = drawingUcs_->yAxis;
            DisplayUcsMatricesUpdate();
        }
        if (setUp) setUp();
        EXPECT_EQ(0, DrawingFileSaveAs(DatabaseImplOf(CurrentDatabaseWrapper()), path.c_str()));
        CurrentDrawingDrop();
        return path;
    }

    // Lets the drawing a test made current go, with the entity record, reader and id caches that refer to it.
    static void CurrentDrawingDrop() {
        IgnoreResult(CurrentObjectRelease());
        EntityReaderReset();
        EntityAppendReset();
        AppDrawingDatabaseDestroy();
        LegacyIdCachesReset();
    }

    static std::string Bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static bool Exists(const std::string& path) { return std::filesystem::exists(path); }

    // ---- Running ------------------------------------------------------------------------------------------

    // Runs the command loop as the program does: the drawing named on the command line (may be ""), the
    // script (a path, may be ""), then keys from the keyboard and the end of the input → the exit status.
    int Run(const std::string& drawing, const std::string& script, const std::string& keys = "") {
        Keys(keys);
        EXPECT_EQ(0, SessionCommandLineSet(drawing.c_str(), script.c_str()));
        {
            ConsoleCapture capture;
            CommandLoop(nullptr, 0);
            output_ = capture.Text();
        }
        return SessionExitStatus();
    }

    // Runs one session directly with code (the drawing state as the test left it) → its result.
    int RunSession(int code, const std::string& keys) {
        Keys(keys);
        int result = 0;
        {
            ConsoleCapture capture;
            result = EditorSessionLoop(code);
            output_ = capture.Text();
        }
        return result;
    }

    // The keys the keyboard gives from now on (the end of the input after the last).
    static void Keys(const std::string& keys) {
        keys_ = keys;
        at_ = 0;
        InputStateGet().inputAtEnd = 0;
    }

    // Gives command number a handler of the test's own while the test runs (fn gets the argument, returns
    // the dispatcher result); answers nothing. The probe's calls are counted in ProbeCalls(number).
    void Probe(int number, std::function<int(const char*)> fn) {
        if (Probes().find(number) == Probes().end()) {
            probesReplaced_.emplace_back(number, CommandHandlerSet(number, ProbeHandlerOf(number)));
        }
        Probes()[number] = {std::move(fn), 0};
    }
    static int ProbeCalls(int number) {
        auto it = Probes().find(number);
        return it == Probes().end() ? 0 : it->second.calls;
    }

    const std::string& Output() const { return output_; }
    static int Beeps() { return beeps_; }
    static std::int64_t ClockNow() { return clock_; }

    // ---- Texts --------------------------------------------------------------------------------------------

    // Message (group, item) of the program's message file, formatted with one text argument when given.
    static std::string Message(int group, int item, const char* argument = nullptr) {
        const char* text = MsgTextOr(group, item, "");
        if (!argument) return text;
        char out[512];
        std::snprintf(out, sizeof out, text, argument);
        return out;
    }
    static std::string Message(int item) { return Message(kCommandGroup, item); }
    static bool Has(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }
    static int Count(const std::string& text, const std::string& part) {
        int n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos;
             at = text.find(part, at + part.size()))
            ++n;
        return n;
    }

private:
    struct ProbeEntry {
        std::function<int(const char*)> fn;
        int calls = 0;
    };
    static std::map<int, ProbeEntry>& Probes() {
        static std::map<int, ProbeEntry> probes;
        return probes;
    }
    template <int N>
    static int ProbeHandler(const char* argument) {
        return RunProbe(N, argument);
    }
    static int RunProbe(int number, const char* argument) {
        ProbeEntry& entry = Probes()[number];
        ++entry.calls;
        return entry.fn ? entry.fn(argument) : kCommandDone;
    }
    // One function per command number, made from a table of all numbers.
    template <std::size_t... I>
    static CommandHandler ProbeHandlerAt(int number, std::index_sequence<I...>) {
        static constexpr CommandHandler table[] = {&ProbeHandler<static_cast<int>(I)>...};
        return number >= 0 && number < static_cast<int>(sizeof...(I)) ? table[number] : nullptr;
    }
    static CommandHandler ProbeHandlerOf(int number) {
        return ProbeHandlerAt(number, std::make_index_sequence<kCommandCount + 1>{});
    }

    static std::int64_t FakeClock() {
        const std::int64_t now = clock_;
        clock_ += kClockStep;
        return now;
    }

    static void InstallKeyboard() {
        InputDeviceServices devices{};
        devices.displayQueueSync = [] {
            return at_ < keys_.size() ? static_cast<int>(static_cast<unsigned char>(keys_[at_++]))
                                      : kInputKeyEnd;
        };
        devices.displayQueuePoll = [] {
            return at_ < keys_.size() ? static_cast<int>(static_cast<unsigned char>(keys_[at_++]))
                                      : kInputKeyNone;
        };
        devices.beep = [] { ++beeps_; };
        InputDeviceServicesSet(devices);
        InputSessionServicesInstall();
    }

    static inline std::string keys_;
    static inline std::size_t at_ = 0;
    static inline int beeps_ = 0;
    static inline std::int64_t clock_ = 0;

    std::string dir_;
    std::filesystem::path oldDir_;
    SessionClock oldClock_ = nullptr;
    bool openedMessages_ = false;
    std::string output_;
    std::vector<std::pair<int, CommandHandler>> probesReplaced_;
};

}  // namespace drafter
