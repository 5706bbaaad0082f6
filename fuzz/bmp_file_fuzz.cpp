// Fuzz target: bitmap files (BmpLoadFromFile). The bytes are the file. The reader must answer null or a
// bitmap whose pixels fill width x height; reading the same bytes through a file handle must give the same
// answer; and a bitmap that was read must come back the same through our writer and the reader again.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_world.h"
#include "ui/util/window_side_utils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    const auto decoded = BmpDecode(data, size);
    if (decoded && decoded->pixels.size() != static_cast<std::size_t>(decoded->width) * decoded->height) {
        std::fprintf(stderr, "the pixels do not fill the bitmap\n");
        std::abort();
    }
    if (const char* path = FuzzFileOf(data, size, "fuzz_bitmap")) {
        const int file = open(path, O_RDONLY);
        if (file >= 0) {
            const auto loaded = BmpLoadFromFile(nullptr, file, static_cast<std::int64_t>(size));
            close(file);
            if ((loaded == nullptr) != (decoded == nullptr) ||
                (loaded && loaded->pixels != decoded->pixels)) {
                std::fprintf(stderr, "the file reader and the byte reader disagree\n");
                std::abort();
            }
        }
    }
    if (!decoded) return 0;
    std::vector<std::uint32_t> rgb(decoded->pixels.size());
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = decoded->pixels[i] & 0xFFFFFF;
    const std::vector<std::uint8_t> again = BmpEncode(decoded->width, decoded->height, 24, rgb);
    const auto back = BmpDecode(again.data(), again.size());
    if (!back || back->pixels != decoded->pixels) {
        std::fprintf(stderr, "a bitmap read does not come back through the writer\n");
        std::abort();
    }
    return 0;
}
