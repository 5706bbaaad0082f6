// Fuzz target: a tool panel's image strip loaded from a file at its offset (ImagePairStripLoad). The first
// four bytes are the strip's offset (little-endian, taken modulo the rest's size + 1); the rest is the file.
// The loader must answer null or a bitmap whose pixels fill it, must never read past the file (the header's
// size is checked against the bytes left), and must agree with the byte reader on the same bytes.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_world.h"
#include "ui/framework/panel_create.h"
#include "ui/util/window_side_utils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    if (size < 4) return 0;
    const std::uint32_t raw = static_cast<std::uint32_t>(data[0]) | (static_cast<std::uint32_t>(data[1]) << 8) |
                              (static_cast<std::uint32_t>(data[2]) << 16) | (static_cast<std::uint32_t>(data[3]) << 24);
    const std::uint8_t* bytes = data + 4;
    const std::size_t length = size - 4;
    const std::size_t offset = raw % (length + 1);
    const char* path = FuzzFileOf(bytes, length, "fuzz_tool_strip");
    if (!path) return 0;
    const int file = open(path, O_RDONLY);
    if (file < 0) return 0;
    PanelImagePair pair;
    pair.smallOffset = static_cast<std::int32_t>(offset);
    const auto strip = ImagePairStripLoad(pair, file, 0);
    close(file);
    if (!strip) return 0;
    if (strip->pixels.size() != static_cast<std::size_t>(strip->width) * strip->height) {
        std::fprintf(stderr, "the pixels do not fill the strip\n");
        std::abort();
    }
    // The header's size lies within the file; the byte reader over exactly those bytes agrees.
    const std::uint8_t* at = bytes + offset;
    const std::size_t declared = static_cast<std::size_t>(at[2]) | (static_cast<std::size_t>(at[3]) << 8) |
                                 (static_cast<std::size_t>(at[4]) << 16) | (static_cast<std::size_t>(at[5]) << 24);
    if (declared > length - offset) {
        std::fprintf(stderr, "a strip was read past the file\n");
        std::abort();
    }
    const auto decoded = BmpDecode(at, declared);
    if (!decoded || decoded->pixels != strip->pixels) {
        std::fprintf(stderr, "the strip loader and the byte reader disagree\n");
        std::abort();
    }
    return 0;
}
