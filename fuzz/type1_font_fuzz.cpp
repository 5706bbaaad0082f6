// Type 1 fonts: the bytes are read as a font (either layout); a font that reads has every glyph's outline
// box taken by the charstring engine, its first glyphs converted into shape codes, and every code drawn
// hinted through engine 2 (upright at a small size, and turned a quarter).
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "display/fonts/outline_engine.h"
#include "display/fonts/outline_engine_truetype.h"
#include "display/fonts/outline_engine_type1.h"
#include "display/fonts/outline_font_convert.h"
#include "display/fonts/type1_reader.h"
#include "fuzz/fuzz_world.h"

namespace {

std::size_t g_count = 0;
int Begin(drafter::FontEngine*, std::int32_t, std::int32_t, const std::int16_t*) { return 1; }
void Nothing(drafter::FontEngine*) {}
void Point(drafter::FontEngine*, std::int32_t, std::int32_t) { ++g_count; }
void Curve(drafter::FontEngine*, const std::int32_t*) { ++g_count; }
int End(drafter::FontEngine*) { return 1; }
const drafter::FontEngineOutput kCount = {nullptr, &Begin,   &Nothing, &Point, &Curve,
                                          &Point,  &Nothing, &Nothing, &End};

}  // namespace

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
    Type1EngineInstall();
    for (const double turn : {0.0, 1.0}) {
        FontEngine client;
        client.output = &kCount;
        client.request.flags = kRequestHinted;
        client.request.size = 11;
        client.request.transform[0] = client.request.transform[3] = 1.0 - turn;
        client.request.transform[1] = turn;
        client.request.transform[2] = -turn;
        const FontDataRecord record{font, sizeof(Type1FontRecord)};
        if (FontEngineSelect(&client, 7, kEngineType1) == kEngineOk && FontEngineBind(&client, &record)) {
            for (std::uint32_t code = 0; code < 256; ++code) (void)FontEngineGlyph(&client, code);
        }
        FontEngineRelease(&client);
    }
    for (int code = 0; code < 256; ++code) (void)Type1EncodingName(font, code);
    (void)Type1EncodingKind(font);
    Type1FontFree(font);
    return 0;
}
