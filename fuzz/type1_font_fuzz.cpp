// Type 1 fonts: the bytes are read as a font (either layout); a font that reads has every glyph's outline
// box taken by the charstring engine and its first glyphs converted into shape codes.
#include <cstdint>
#include <vector>

#include "display/outline_engine_type1.h"
#include "display/outline_font_convert.h"
#include "display/type1_reader.h"
#include "fuzz/fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    Type1FontRecord* font = nullptr;
    int error = 0;
    if (!Type1FontReadBytes(data, size, &font, &error)) return 0;
    for (int i = 0; i < font->charStringCount; ++i) {
        double box[4];
        Type1GlyphMetrics metrics;
        (void)Type1GlyphBox(font, font->charStrings[i].name, box, &metrics);
        if (i < 8) {
            std::vector<std::uint8_t> codes;
            (void)OutlineFontGlyphCodes(font, font->charStrings[i].name, 128, 0.5, &codes);
        }
    }
    for (int code = 0; code < 256; ++code) (void)Type1EncodingName(font, code);
    (void)Type1EncodingKind(font);
    Type1FontFree(font);
    return 0;
}
