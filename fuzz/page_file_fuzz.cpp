// Pages of the page files read back: the first byte chooses the file (bit 0: 0 the image file, 1 the
// companion file) and the page (the rest of the byte, taken modulo the pages written); the other bytes
// replace that page on disk (zero-padded to a page). Then every image of the scene (fuzz/page_file_world.h)
// is loaded piece by piece and freed: the page walk, the blocks kept, the free-space merge, chain pages and
// the link words all read the damaged page.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/page_file_world.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace page_file_fuzz;
    FuzzWorldStart();
    if (size < 1) return 0;
    Scene scene;
    if (SceneStart(&scene)) {
        ObjectPageFile* file = (data[0] & 1) ? PageFileCompanion() : PageFileImage();
        const std::int64_t pages = file->endOfFile / file->pageSize;
        if (pages > 0) {
            std::vector<std::uint8_t> page(file->pageSize, 0);
            std::memcpy(page.data(), data + 1, std::min<std::size_t>(size - 1, page.size()));
            const std::int64_t slot = (data[0] >> 1) % pages;
            PageFileWrite(file, page.data(), slot * file->pageSize, kPageFileOnePage);
        }
        SceneLoadAll(&scene);
    }
    SceneStop(&scene);
    return 0;
}
