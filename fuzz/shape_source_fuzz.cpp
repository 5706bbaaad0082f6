// Shape-font sources: the bytes are a source file, compiled by the program's compiler into a compiled font;
// what compiles is loaded by the font-file loader for every use and each code it may hold is located.
#include <unistd.h>

#include <cstdint>
#include <string>

#include "app/font_files.h"
#include "display/fonts/shape_codes.h"
#include "display/fonts/shape_compile.h"
#include "display/fonts/shape_font_file.h"
#include "fuzz/fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    const char* written = FuzzFileOf(data, size, "fuzz_source.dfs");
    if (!written) return 0;
    const std::string source(written);
    const std::string output = std::string(FuzzWorldDirectory()) + "/fuzz_source.dff";
    if (ShapeFileCompileTo(source.c_str(), output.c_str())) {
        if (FontFileFindConst(output.c_str(), kFontWantText | kFontWantShape | kFontWantBig, 0)) {
            for (int code = 0; code <= kShapeMaxNumberOrdinary; ++code) (void)GlyphLocate(code);
            (void)GlyphLocate(0x8140);
        }
        FontsReleaseAll();
        unlink(output.c_str());
    }
    unlink(source.c_str());
    return 0;
}
