// The seeds of the window side's fuzz targets, from our writers: bitmaps (BmpEncode) and profile values
// (the typed writers' texts).
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "ui/profile/profile_values.h"
#include "ui/util/window_side_utils.h"

namespace make_corpus {

using Bytes = std::vector<std::uint8_t>;

// Builds seeds for two separate inputs that share no state: small bitmaps encoded at several sizes
// and depths, and profile values joined into text. Both walk a local table and return name and
// byte pairs, leaving the storing to the caller.
std::vector<std::pair<std::string, Bytes>> BmpSeedBytes() {
    using namespace drafter;
    std::vector<std::pair<std::string, Bytes>> seeds;
    const struct {
        int width, height, bits;
    } shapes[] = {{1, 1, 24}, {3, 2, 24}, {5, 3, 32}, {4, 4, 8}, {7, 1, 8}};
    for (const auto& s : shapes) {
        std::vector<std::uint32_t> pixels;
        // Pixels are multiples of one step, so neighbours differ: in the 3x2 shape the last, index
        // 5, is 0xA0F140. From index 8 (0x1018200) the values also reach above the low 24 bits.
        for (int i = 0; i < s.width * s.height; ++i)
            pixels.push_back(static_cast<std::uint32_t>(i * 0x203040));
        char name[64];
        std::snprintf(name, sizeof name, "seed_%dx%d_%d", s.width, s.height, s.bits);
        seeds.emplace_back(name, BmpEncode(s.width, s.height, s.bits, pixels));
    }
    return seeds;
}

std::vector<std::pair<std::string, Bytes>> ProfileValueSeedBytes() {
    using namespace drafter;
    std::vector<std::pair<std::string, Bytes>> seeds;
    LogicalFontRecord font;
    std::snprintf(font.faceName, sizeof font.faceName, "%s", "Mono With Blanks");
    font.height = -10;
    font.weight = 400;
    font.italic = 1;
    char fontText[kProfileValueBuffer];
    FontTextFormat(font, fontText, sizeof fontText);
    // The font text must be formatted before this table, whose strings copy it; the other three
    // font texts are written by hand.
    const struct {
        const char* name;
        std::string show, rect, colour, font;
    } sets[] = {
        {"seed_normal", "1", "10 20 300 400", "255 128 0", fontText},
        {"seed_offscreen", "7", "5000 5000 5100 5100", "0 0 0", "\"Sans\" 999 99999 99"},
        {"seed_reversed", "3", "10 20 5 8", "999 1 2", "Serif 12 700 0"},
        {"seed_refused", "x", "1 2 3", "1,2,3", "\"open 10 400 0"},
    };
    for (const auto& s : sets) {
        // Each value ends its own line, in the order show, rectangle, colour, font, so the first
        // seed starts "1", "10 20 300 400", "255 128 0".
        const std::string text = s.show + "\n" + s.rect + "\n" + s.colour + "\n" + s.font + "\n";
        seeds.emplace_back(s.name, Bytes(text.begin(), text.end()));
    }
    return seeds;
}

}  // namespace make_corpus
