// Menu texts: each line of the bytes is applied to a small loaded menu as a swap text, a positional item
// text and a named assignment, and run through the one door (MenuTextExpand). The menu is loaded again for
// every input, so one input leaves nothing behind for the next.
#include <unistd.h>

#include <cstdint>
#include <string>

#include "app/frame_commands.h"
#include "app/menus/frame_menus.h"
#include "app/menus/menu_assign.h"
#include "app/menus/menu_files.h"
#include "app/menus/menu_set.h"
#include "app/menus/menu_swaps.h"
#include "app/menus/screen_menu.h"
#include "fuzz/fuzz_world.h"

namespace {

const char kFuzzMenu[] =
    "group = F\n"
    ":: buttons BUTTONS1\n"
    ";\n"
    ":: buttons BUTTONS2\n"
    "$$(x)\n"
    ":: pulldown FIRST\n"
    "named as POP1\n"
    "[&First]\n"
    "^A^ [Alpha] ^C^CLINE\n"
    "{popup} ^SUB^ [More]\n"
    "{end} ^B^ [Beta] ^C^CARC\n"
    ":: pulldown SECOND\n"
    "named as POP2\n"
    "[&Second]\n"
    "^C^ [Gamma] $P1.1=~\n"
    ":: pulldown CURSOR\n"
    "named as POP0\n"
    "[Cursor]\n"
    "^D^ [Delta] $S=MAIN\n"
    ":: screen MAIN\n"
    "named as S\n"
    "[MAIN] $S=MAIN\n"
    "*DRAW 2\n"
    "[LINE] LINE\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    const char* written =
        FuzzFileOf(reinterpret_cast<const std::uint8_t*>(kFuzzMenu), sizeof kFuzzMenu - 1, "fuzz_texts.dfm");
    if (!written) return 0;
    const std::string source(written);
    const std::string base = source.substr(0, source.size() - 4);
    if (MenuFileLoad(base.c_str()) != 0) {
        unlink(source.c_str());
        return 0;
    }
    // The texts come from outside: each line is its own bounded string, read no further than its end.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::size_t at = 0;
    while (at <= bytes.size()) {
        std::size_t end = bytes.find('\n', at);
        if (end == std::string::npos) end = bytes.size();
        const std::string line = bytes.substr(at, end - at);
        (void)MenuSwapCommand(line.c_str());
        std::string answer;
        (void)MenuItemStatePositional(line.c_str(), &answer);
        (void)MenuItemAssignByName(line.c_str());
        std::string holder;
        (void)MenuTextExpand(("$" + line).c_str(), &holder);
        (void)MenuTextIsCommand(line.c_str());
        at = end + 1;
    }
    InputEventsClear();
    MenuMacroReset();
    MenuSetClear(&MenuSetOfSession());
    MenuNameSet(nullptr, nullptr);
    unlink(source.c_str());
    unlink((base + ".dfn").c_str());
    unlink((base + ".dfg").c_str());
    return 0;
}
