// Converting Type 1 outline fonts into shape fonts (OutlineFontConvert, declared in display/fonts/shape_compile.h).
//
// Usage: OutlineFontConvert(stream, "font.dff", nullptr, 0) writes an ordinary compiled font (codes 1..255
// of the current code page, the glyphs named through the code conversion table; a font with an encoding of
// its own keeps its codes); OutlineFontConvert(stream, path, "name", 1) builds a big font in memory, then
// OutlineFontConverted("name") gives its compiled image (loadable like a big-font file) until dropped.
#pragma once

#include <cstdint>
#include <vector>

namespace drafter {

struct Type1FontRecord;

// The shape codes (without a name) of one glyph at unitsPerEm shape units per em, curves flattened to
// within flatness shape units (doubled up to three times while the codes exceed the limit) → 0, or an error.
int OutlineFontGlyphCodes(const Type1FontRecord* font, const char* glyph, double unitsPerEm, double flatness,
                          std::vector<std::uint8_t>* codes);
// The image of a font converted in memory under heldName, or null.
const std::vector<std::uint8_t>* OutlineFontConverted(const char* heldName);
void OutlineFontConvertedDrop(const char* heldName);

}  // namespace drafter
