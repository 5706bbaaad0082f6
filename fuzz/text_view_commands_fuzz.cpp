// The answers of the text and view commands run through the real command loop on a small drawing: the
// first byte chooses the command (find and replace, output, typed text, text edit, dynamic view), the rest
// are its keys as a script would give them, after two texts and a line are drawn. The typed characters,
// the dialog's "key=value" lines, the option words and the file names all come from outside. A cap on the
// script's lines bounds one input; the session ends at the prompt without saving.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_world.h"

namespace {

// The most script lines one input runs.
constexpr int kLineCap = 96;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const char* const kCommands[] = {"FINDREPLACE", "OUTPUT", "TEXTTYPED", "TEXTEDIT", "DYNVIEW"};
    std::string script = "TEXT\n1,1\n0.5\n0\nalpha beta\nTEXT\n1,3\n0.5\n0\ngamma\nLINE\n5,5\n9,7\n\n";
    script += kCommands[data[0] % (sizeof kCommands / sizeof kCommands[0])];
    script += "\n";
    script.append(reinterpret_cast<const char*>(data + 1), size - 1);
    drafter::FuzzScriptSessionRun(reinterpret_cast<const std::uint8_t*>(script.data()), script.size(),
                                  "fuzz_text_view.dfc", kLineCap);
    return 0;
}
