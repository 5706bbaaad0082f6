// Compiled fonts and glyph tables. The first byte chooses: bit 0 set, the rest is a glyph-table file read by
// GlyphTableLoad; clear, the rest is a font file handed to the font-file loader for the uses in bits 1-3
// (none: all three), after which every code of an ordinary font, a few double-byte codes and the symbols are
// located and their records read as the interpreters read them.
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/font_files.h"
#include "display/fonts/shape_codes.h"
#include "display/fonts/shape_font_file.h"
#include "foundation/stream.h"
#include "fuzz/fuzz_world.h"

namespace {

void ReadRecord(drafter::PagedFile* stream) {
    if (!stream) return;
    std::vector<std::uint8_t> name, codes;
    (void)drafter::ShapeRecordRead(stream, &name, &codes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    if (size < 1) return 0;
    if (data[0] & 1) {
        PagedFile* stream = FuzzStreamOf(data + 1, size - 1);
        if (!stream) return 0;
        GlyphTable table;
        if (GlyphTableLoad(&table, stream)) {
            for (int code = 0; code < 0x10000; code += 0x101) (void)GlyphRecordGet(&table, code);
            for (int n = 1; n <= 4; ++n) (void)GlyphTableByte(&table, n);
        }
        StreamClose(stream);
        return 0;
    }
    const char* written = FuzzFileOf(data + 1, size - 1, "fuzz_font.dff");
    if (!written) return 0;
    const std::string path(written);
    int kinds = (data[0] >> 1) & 7;
    if (kinds == 0) kinds = kFontWantText | kFontWantShape | kFontWantBig;
    if (FontFileFindConst(path.c_str(), kinds, 0)) {
        for (int code = 0; code <= kShapeMaxNumberOrdinary; ++code) ReadRecord(GlyphLocate(code));
        for (int code : {0x8140, 0x8141, 0x8364, 0xFFFF}) ReadRecord(GlyphLocate(code));
        int count = 0;
        (void)FontBigRanges(&count);
        (void)FontFlagWord();
        (void)FontCurrentHeader();
    }
    FontsReleaseAll();
    unlink(path.c_str());
    return 0;
}
