// Script files and console input lines. The first byte chooses: bit 0 set, the rest is a script file, run
// as the script command runs it (standard input is empty, so the keyboard ends when the script does);
// clear, the rest is standard input, read byte by byte as console mode reads the keyboard. Lines are read
// until the input has ended, each with the line kind of bits 1-2 of the first byte (a word, a text or a
// single character, in turn from that kind) and every third one parsed as an integer, a real and a real in
// the current units. The input state is put back after every input.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "app/input_session.h"
#include "devices/console_input.h"
#include "fuzz/fuzz_world.h"
#include "input/input_services.h"
#include "input/line_input.h"

namespace {

using namespace drafter;

// Standard input from the file at path (an empty file when path is null) → the saved descriptor, -1 on
// failure.
int StandardInputFrom(const char* path) {
    const int saved = dup(STDIN_FILENO);
    if (saved < 0) return -1;
    const int fd = open(path ? path : "/dev/null", O_RDONLY);
    if (fd < 0 || dup2(fd, STDIN_FILENO) < 0) {
        if (fd >= 0) close(fd);
        close(saved);
        return -1;
    }
    close(fd);
    return saved;
}

void StandardInputBack(int saved) {
    dup2(saved, STDIN_FILENO);
    close(saved);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzWorldStart();
    static const bool installed = [] {
        ConsoleInputInstall();
        InputSessionServicesInstall();
        return true;
    }();
    (void)installed;
    if (size < 1) return 0;
    const bool script = data[0] & 1;
    const char* written = FuzzFileOf(data + 1, size - 1, script ? "fuzz_script.dfc" : "fuzz_input.txt");
    if (!written) return 0;
    const std::string path(written);
    const int saved = StandardInputFrom(script ? nullptr : path.c_str());
    if (saved < 0) {
        unlink(path.c_str());
        return 0;
    }
    InputStateReset();
    if (script && ScriptFileStart(path.c_str()) != 0) {
        StandardInputBack(saved);
        unlink(path.c_str());
        return 0;
    }
    const int firstKind = (data[0] >> 1) & 3;
    // Every byte ends at most one line; the bound only guards against a reader that stops taking bytes.
    const std::size_t most = 2 * size + 8;
    for (std::size_t n = 0; n < most && !InputStateGet().inputAtEnd; ++n) {
        const int kind = static_cast<int>((static_cast<std::size_t>(firstKind) + n) % 3);
        if (n % 3 == 2) {
            int whole = 0;
            double real = 0.0;
            switch (n % 9) {
                case 2:
                    (void)ReadInputFormatted(&whole);
                    break;
                case 5:
                    (void)ReadInputFormattedReal(&real);
                    break;
                default:
                    (void)ReadInputUnitReal(&real);
                    break;
            }
        } else {
            (void)LineRead(kind, 0);
        }
        (void)InputWasCancelled();
        (void)InputLineIsEmpty();
    }
    ScriptFileControl(kScriptStop);
    InputStateReset();
    StandardInputBack(saved);
    unlink(path.c_str());
    return 0;
}
