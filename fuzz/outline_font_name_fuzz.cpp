// Outline fonts opened by name, as a text style's font is opened. The first byte chooses the kind (bit 0
// set: the TrueType form, else Type 1); the rest is written to a font file, which is opened by its name
// (outside the drawing's font table), measured for the printable codes, opened again by name from the
// recently-used list, and released; the list is cleared after every input, so that the next one, under the
// same name, is read afresh.
#include <unistd.h>

#include <cstdint>
#include <string>

#include "display/fonts/outline_fonts.h"
#include "fuzz/fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    if (size < 1) return 0;
    const bool trueType = data[0] & 1;
    const int kind = trueType ? kOutlineKindTrueType : kOutlineKindType1;
    const char* written = FuzzFileOf(data + 1, size - 1, trueType ? "fuzz_outline.ttf" : "fuzz_outline.pfb");
    if (!written) return 0;
    const std::string path(written);
    if (OutlineFontOpen(nullptr, 1, path.c_str(), kind, 0) == 0) {
        for (unsigned code = 32; code < 256; code += 3) (void)OutlineCharExtents(code);
        (void)OutlineEmScale();
        (void)OutlineAdvanceX();
        OutlineFontRelease();
        if (OutlineFontReopen(path.c_str(), kind)) (void)OutlineCharExtents('A');
    }
    OutlineFontRelease();
    OutlineFontListClear();
    unlink(path.c_str());
    return 0;
}
