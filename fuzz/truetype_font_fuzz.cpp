// Fonts in the TrueType format through engine 1: the bytes are checked (table directory, header magic,
// character map), bound, and every code below 256 and every glyph index below 64 walked into outputs that
// only count what they get: plain, with cubic output, and hinted (the glyph programs run).
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "display/fonts/outline_engine.h"
#include "display/fonts/outline_engine_truetype.h"
#include "foundation/memory.h"
#include "fuzz/fuzz_world.h"

namespace {

std::size_t g_count = 0;
int Check(drafter::FontEngine*, const drafter::FontEngineRequest*) { return 0; }
int Begin(drafter::FontEngine*, std::int32_t, std::int32_t, const std::int16_t*) { return 1; }
void Nothing(drafter::FontEngine*) {}
void Point(drafter::FontEngine*, std::int32_t, std::int32_t) { ++g_count; }
void Curve(drafter::FontEngine*, const std::int32_t*) { ++g_count; }
int End(drafter::FontEngine*) { return 1; }
const drafter::FontEngineOutput kCount = {&Check, &Begin, &Nothing, &Point, &Curve, &Point, &Nothing, &Nothing, &End};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    if (size < 12) return 0;
    TrueTypeEngineInstall();
    // The engine reads the font in place: give it a block of its own, as the manager does.
    void* bytes = MemAlloc(size);
    if (!bytes) return 0;
    std::memcpy(bytes, data, size);
    (void)TrueTypeFontCheck(bytes, size);
    int encoding = 1;
    if (TrueTypeCmapSelect(bytes, size, 3, 1) != kEngineOk) encoding = 0;
    for (const int mode : {3, 7}) {
        for (const std::uint32_t flags : {0u, static_cast<std::uint32_t>(kRequestCubic),
                                          static_cast<std::uint32_t>(kRequestHinted)}) {
            FontEngine client;
            client.output = &kCount;
            client.cmapEncoding = static_cast<std::uint16_t>(encoding);
            client.request.flags = flags;
            // Hinted at a small size: the font's glyph programs run.
            client.request.size = (flags & kRequestHinted) ? 11 : 2048;
            if (FontEngineSelect(&client, mode, kEngineTrueType) == kEngineOk) {
                const FontDataRecord font{bytes, size};
                if (FontEngineBind(&client, &font)) {
                    for (std::uint32_t code = 0; code < (mode == 7 ? 64u : 256u); ++code) {
                        (void)FontEngineGlyph(&client, code);
                        std::int32_t box[4];
                        if (code % 16 == 0) (void)FontEngineGlyphBox(&client, code, box);
                    }
                }
            }
            FontEngineRelease(&client);
        }
    }
    MemFree(bytes);
    return 0;
}
