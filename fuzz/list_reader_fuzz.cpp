// List-language source text: read and evaluated at the top level (errors print their message and the next
// expression goes on), every value printed in both styles. Evaluation is step-limited through the break
// query, loading finds no file, and an input that names the file-opening builtin is passed over so that a run
// never writes a file.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_world.h"
#include "programming/interp/builtins.h"
#include "programming/interp/cells.h"
#include "programming/interp/eval.h"
#include "programming/interp/print.h"

namespace {

// Break queries (one every 17 evaluations) before the evaluation is stopped.
constexpr int kPollLimit = 2000;
int g_polls = 0;
std::size_t g_printed = 0;

bool NamesOpen(const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i + 4 <= size; ++i) {
        if ((data[i] | 0x20) == 'o' && (data[i + 1] | 0x20) == 'p' && (data[i + 2] | 0x20) == 'e' &&
            (data[i + 3] | 0x20) == 'n')
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter::interp;
    drafter::FuzzWorldStart();
    if (NamesOpen(data, size)) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);

    InterpHooks hooks;
    hooks.output = [](const char* printed) { g_printed += std::strlen(printed); };
    hooks.breakQuery = [] { return ++g_polls >= kPollLimit ? 1 : 0; };
    hooks.findFile = [](const char*, const char*, std::string*) { return false; };
    const InterpHooks previous = InterpHooksInstall(hooks);
    InterpStackGuardsSet(nullptr);
    InterpReset();
    g_polls = 0;

    Cell* value = nullptr;
    InterpTopLevelEval(text.c_str(), &value);
    {
        ProtectFrame<1> keep;
        keep[0] = value;
        g_printed += InterpPrintText(keep[0], kPrintQuoted).size();
        g_printed += InterpPrintText(keep[0], kPrintRaw).size();
        // What the printer wrote reads back.
        const std::string printed = InterpPrintText(keep[0], kPrintQuoted);
        InterpTopLevelEval(("'" + printed).c_str(), nullptr);
    }

    SymbolTableReset();
    InterpClearRoots();
    InterpHooksInstall(previous);
    return 0;
}
