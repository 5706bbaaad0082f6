// The answers of the text and view commands run through the real command loop on a small drawing: the
// first byte chooses the command (find and replace, output, typed text, text edit, dynamic view), the rest
// are its keys as a script would give them, after two texts and a line are drawn. The typed characters,
// the dialog's "key=value" lines, the option words and the file names all come from outside. A cap on the
// script's lines bounds one input; the session ends at the prompt without saving.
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
constexpr int kLineCap = 96;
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
    if (size == 0) return 0;
    static const char* const kCommands[] = {"FINDREPLACE", "OUTPUT", "TEXTTYPED", "TEXTEDIT", "DYNVIEW"};
    std::string script = "TEXT\n1,1\n0.5\n0\nalpha beta\nTEXT\n1,3\n0.5\n0\ngamma\nLINE\n5,5\n9,7\n\n";
    script += kCommands[data[0] % (sizeof kCommands / sizeof kCommands[0])];
    script += "\n";
    script.append(reinterpret_cast<const char*>(data + 1), size - 1);
    const char* written =
        FuzzFileOf(reinterpret_cast<const std::uint8_t*>(script.data()), script.size(), "fuzz_text_view.dfc");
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
