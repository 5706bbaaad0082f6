// Script files run through the real command loop on a new drawing, as `drafter "" job.dfc < /dev/null`
// runs them: the bytes are the script, standard input is empty (the keyboard ends when the script has
// stopped), and the session ends at the prompt without saving. Commands that would write a drawing work in
// this world's private directory. A cap on the script's lines bounds the commands one input runs; every
// line is consumed, so a run that would not advance shows as a hang.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "app/command_dispatch.h"
#include "app/command_entry.h"
#include "app/input_session.h"
#include "app/services/file_name_prompt.h"
#include "app/session_loop.h"
#include "devices/console_input.h"
#include "editing/current_entity.h"
#include "fuzz/fuzz_world.h"
#include "input/input_services.h"
#include "input/line_input.h"

namespace {

using namespace drafter;

// The most script lines one input runs.
constexpr int kLineCap = 64;
int g_lines = 0;

// The script's characters up to the cap; then the script ends as at the end of its file.
int CappedScriptChar() {
    if (g_lines >= kLineCap) {
        IgnoreResult(ScriptFileControl(kScriptOpStop));
        return -1;
    }
    const int c = ScriptReadChar();
    if (c == '\n') ++g_lines;
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzWorldStart();
    static const std::string directory = FuzzWorldDirectory() ? FuzzWorldDirectory() : "/tmp";
    static const bool installed = [] {
        ConsoleInputInstall();
        InputSessionServicesInstall();
        return true;
    }();
    (void)installed;
    const char* written = FuzzFileOf(data, size, "fuzz_session.dfc");
    if (!written) return 0;
    const std::string path(written);

    // Standard input empty, the current directory this world's.
    const int savedInput = dup(STDIN_FILENO);
    const int empty = open("/dev/null", O_RDONLY);
    if (savedInput < 0 || empty < 0 || dup2(empty, STDIN_FILENO) < 0) {
        if (empty >= 0) close(empty);
        if (savedInput >= 0) close(savedInput);
        unlink(path.c_str());
        return 0;
    }
    close(empty);
    char oldDirectory[4096];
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
    g_lines = 0;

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
    return 0;
}
