// Scripts run through the real command loop for the fuzz targets (fuzz_world.h).
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "app/command_dispatch.h"
#include "app/command_entry.h"
#include "app/input_session.h"
#include "app/services/file_name_prompt.h"
#include "app/session_loop.h"
#include "editing/current_entity.h"
#include "devices/console_input.h"
#include "fuzz/fuzz_world.h"
#include "input/input_services.h"
#include "input/line_input.h"

namespace drafter {

namespace {

// Both counters belong to the run in progress: CappedScriptChar takes no arguments, so
// FuzzScriptSessionRun sets the cap and zeroes the count before each command loop.
int g_lineCap = 0;
int g_lines = 0;

// The script's characters up to the cap; then the script ends as at the end of its file.
int CappedScriptChar() {
    // The test comes before the read, so the newline that reaches the cap is still delivered: with
    // a cap of 2, two whole lines pass and the next call answers -1. A cap of 0 ends the script at
    // its first character.
    if (g_lines >= g_lineCap) {
        IgnoreResult(ScriptFileControl(kScriptOpStop));
        return -1;
    }
    const int c = ScriptReadChar();
    if (c == '\n') ++g_lines;
    return c;
}

}  // namespace

void FuzzScriptSessionRun(const std::uint8_t* script, std::size_t size, const char* fileName, int lineCap) {
    FuzzWorldStart();
    static const std::string directory = FuzzWorldDirectory() ? FuzzWorldDirectory() : "/tmp";
    static const bool installed = [] {
        ConsoleInputInstall();
        InputSessionServicesInstall();
        return true;
    }();
    (void)installed;
    const char* written = FuzzFileOf(script, size, fileName);
    if (!written) return;
    // FuzzFileOf answers a pointer into a string that its next call overwrites, so the path is
    // copied to stay valid until the unlink at the end.
    const std::string path(written);

    // Standard input empty, the current directory this world's.
    const int savedInput = dup(STDIN_FILENO);
    const int empty = open("/dev/null", O_RDONLY);
    // dup2 is tried last, so on any failure here standard input is still the caller's and only the
    // new descriptors and the script file need clearing up.
    if (savedInput < 0 || empty < 0 || dup2(empty, STDIN_FILENO) < 0) {
        if (empty >= 0) close(empty);
        if (savedInput >= 0) close(savedInput);
        unlink(path.c_str());
        return;
    }
    close(empty);
    char oldDirectory[4096];
    // When getcwd fails, chdir is not tried, so the way back below never uses an unfilled buffer.
    const bool moved = getcwd(oldDirectory, sizeof oldDirectory) && chdir(directory.c_str()) == 0;

    InputSessionServicesInstall();
    InputSessionServices services{};
    services.scriptIsRunning = &ScriptIsRunning;
    services.scriptReadChar = &CappedScriptChar;
    services.scriptFileControl = [](int control) { IgnoreResult(ScriptFileControl(control)); };
    services.spaceSettings = &SpaceSettings;
    services.commandEntry = &CommandEntryFlags;
    services.fileNamePrompt = &FileNamePromptInput;
    services.flushTypeahead = &CommandEntryFlushTypeahead;
    InputSessionServicesSet(services);
    InputStateReset();
    SessionLoopReset();
    SessionModesGet() = SessionModes{};
    SessionModesGet().interactive = 0;
    g_lineCap = lineCap;
    g_lines = 0;

    // A refused command line skips only the loop; the restoring steps below run either way.
    if (SessionCommandLineSet("", path.c_str()) == 0) {
        CommandLoop(nullptr, 0);
        SessionAbandon();
    }
    IgnoreResult(ScriptFileControl(kScriptOpForget));
    SessionLoopReset();
    InputSessionServicesInstall();
    InputStateReset();
    if (moved) IgnoreResult(chdir(oldDirectory));
    dup2(savedInput, STDIN_FILENO);
    close(savedInput);
    unlink(path.c_str());
}

}  // namespace drafter
