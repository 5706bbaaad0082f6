// Menu sources: the bytes are a menu source, compiled by the menu compiler; what it built is written as a
// generated source and compiled again, and filed through the archive and read back.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/menus/menu_compiler.h"
#include "app/menus/menu_document.h"
#include "app/menus/menu_files.h"
#include "fuzz/fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    const char* written = FuzzFileOf(data, size, "fuzz_menu.dfm");
    if (!written) return 0;
    const std::string source(written);
    const std::string base = source.substr(0, source.size() - 4);
    MenuDocument doc;
    if (MenuSourceCompile(&doc, base.c_str(), ".dfm")) {
        if (MenuTextWrite(&doc, base.c_str())) {
            MenuDocument again;
            MenuSourceCompile(&again, base.c_str(), ".dfg");
            unlink((base + ".dfg").c_str());
        }
        std::vector<unsigned char> bytes = MenuDocumentBodyBytes(&doc, true);
        MenuDocument back;
        MenuArchive in(bytes.data(), bytes.size());
        back.Serialize(in);
        if (!in.Ok()) std::abort();  // what the writer wrote must read back
    }
    unlink(source.c_str());
    return 0;
}
