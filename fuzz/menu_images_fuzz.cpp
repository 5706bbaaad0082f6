// Menu image files: the bytes are an image file (index offset, strips, image index), read for a document with
// one tool bar.
#include <unistd.h>

#include <cstdint>
#include <string>

#include "app/menus/menu_document.h"
#include "app/menus/menu_files.h"
#include "fuzz/fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    const char* written = FuzzFileOf(data, size, "fuzz_menu.dfy");
    if (!written) return 0;
    const std::string images(written);
    MenuDocument doc;
    doc.path = images.substr(0, images.size() - 4) + ".dfm";
    std::vector<std::string> labels{"BAR"};
    std::unique_ptr<MenuObject> bar = std::make_unique<ToolBarSection>();
    MenuSectionRegister(doc.toolBarSections, bar, labels);
    std::uint32_t ids = 500;
    MenuImagesLoad(&doc, &ids);
    std::uint32_t large = 0, small = 0;
    MenuImageIndexLookup(&doc, "BAR", &large, &small);
    unlink(images.c_str());
    return 0;
}
