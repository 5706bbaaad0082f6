// Menu image files: the bytes are an image file (index offset, strips, image index), read for a document with
// one tool bar: its index loaded, the bar's strips decoded, then the file updated with the bytes as the old
// file (strips that fit are kept, the rest made afresh).
#include <unistd.h>

#include <cstdint>
#include <string>

#include "app/menus/image_cache.h"
#include "app/menus/menu_document.h"
#include "app/menus/menu_files.h"
#include "devices/bitmap_stream.h"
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
    if (MenuImageIndexLookup(&doc, "BAR", &large, &small)) {
        for (std::uint32_t offset : {large, small}) {
            DeviceBitmap strip;
            if (offset < size) BitmapStreamLoad(data + offset, size - offset, &strip, nullptr);
        }
    }
    ImageCacheUpdate(&doc);
    unlink(images.c_str());
    return 0;
}
