// Compiled shape fonts: their file layouts, writers and readers, the glyph tables of glyph fonts, and the
// services of the font-file loader that text drawing calls.
//
// A compiled font starts with one of three signature texts and the end-of-text byte 0x1A; the kind code of
// the file follows from the signature (ShapeFontKindOf):
//   code 1, ordinary shape font (compiled from a kind-0 source):
//     signature (17) 0x1A, u16 header value (the code-byte count of shape 0, the header shape; 0 when the
//     font has none), u16 first, u16 last, (last - first + 1) x u32
//     record offsets (0 = not defined), then the records;
//   code 8, big font (kind-2 source):
//     signature (18) 0x1A, u16 slot count n, u16 range count r, r x {u16 low, u16 high} lead-byte ranges,
//     n x 8-byte index entries {u16 code, u16 record length, u32 record offset; offset 0 = empty slot}
//     placed by the big-font hash (BigFontHash, next slot on collision), then the records;
//   code 16, glyph font (kind-1 source), read whole into a glyph table:
//     signature (18) 0x1A, u16 count, count x {u16 code, u16 length, length bytes}.
// A record is the shape's name, a NUL and its code bytes (display/fonts/shape_codes.h). Shape 0 is the font's
// header shape; its code bytes are the font's metrics (ShapeFontHeader). All numbers little-endian, written
// field by field. A separate glyph-table file (GlyphTableLoad) holds {signature (25), u16 count, entries}
// with the entries of a code-16 body.
//
// The writers make the whole file in memory and put it in place through an O_EXCL temporary beside the
// target renamed over it, so a failure leaves the old file as it was. The readers take fonts as outside
// input: every read is checked, a damaged file answers a failure, nothing is fatal.
//
// The loader itself (the loaded fonts, the active font, GlyphLocate) lives in app/font_files; display code
// reaches it through FontLoaderServices below, which app/ installs at start-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace drafter {

struct PagedFile;
class FontContext;

// ---- File layout (written in compiled fonts users keep: never change) ------------------------------------

constexpr int kShapeFontSignatureLength = 17;  // ordinary shape font (code 1)
constexpr int kBigFontSignatureLength = 18;    // big font (code 8)
constexpr int kGlyphFontSignatureLength = 18;  // glyph font (code 16)
inline constexpr const char kShapeFontSignature[] = "Drafter shapes 01";
inline constexpr const char kBigFontSignature[] = "Drafter bigfont 01";
inline constexpr const char kGlyphFontSignature[] = "Drafter glyphs 001";
// The byte that ends the text part of every compiled font.
constexpr std::uint8_t kShapeFontEndOfText = 0x1A;
// How many leading bytes tell a font file's kind (the longest test).
constexpr int kFontKindBytes = 19;
// The glyph-table file's signature (25 bytes).
constexpr int kGlyphTableSignatureLength = 25;
inline constexpr const char kGlyphTableSignature[] = "Drafter glyph table 01\r\n\x1A";
// Bytes of one big-font index entry.
constexpr int kBigFontEntryBytes = 8;

// Kind codes of font files (the loader's table; 32, 64 and 128 are outline kinds).
constexpr int kFontFileShape = 1;
constexpr int kFontFileBig = 8;
constexpr int kFontFileGlyph = 16;
constexpr int kFontFileOutline = 32;
constexpr int kFontFileOther = 64;
constexpr int kFontFileD10 = 128;

// The code bytes of the header shape (shape 0), in order: above-baseline size, below-baseline size, modes,
// then (ours) a flags byte, then the end 0. An ordinary font has 4 bytes (no flags byte) or 5; a big font
// has 6 or 7: above, below, modes, flags, the extended sub-shape cell height, [its width,] 0. A glyph
// font's shape 0 has at least 5: above, below, modes, type (0 code page, 1 double-byte, 2 no '?'), 0.
constexpr int kShapeHeaderAbove = 0;
constexpr int kShapeHeaderBelow = 1;
constexpr int kShapeHeaderModes = 2;
constexpr int kShapeHeaderFlags = 3;
constexpr int kShapeHeaderCellHeight = 4;  // big fonts
constexpr int kShapeHeaderCellWidth = 5;   // big fonts, 7-byte header
constexpr int kGlyphHeaderType = 3;        // glyph fonts
// Modes byte: bit 1 (value 2) = the font also draws vertical text.
constexpr int kShapeModeVertical = 0x02;
// Flags byte (ours): 0x01 no '?' substitute for missing codes, 0x02 backslash escapes in texts.
constexpr int kShapeFlagNoSubstitute = 0x01;
constexpr int kShapeFlagEscapes = 0x02;

// ---- In-memory forms --------------------------------------------------------------------------------------

// The metrics of a loaded font, read from its header shape. aboveBaseline is never 0 once loaded (a 0 in
// the file reads as 1).
struct ShapeFontHeader {
    double aboveBaseline = 1.0;
    double belowBaseline = 0.0;
    int modes = 0;
    int flags = 0;
    int cellHeight = 0;
    int cellWidth = 0;
};
// Reads the metrics from a header shape's code bytes (after the name); 1, or 0 when fewer than 3 bytes.
int ShapeFontHeaderParse(const std::uint8_t* codes, std::size_t count, ShapeFontHeader* out);

// A lead-byte range of a big font (inclusive).
struct BigFontRange {
    std::uint16_t low = 0;
    std::uint16_t high = 0;
};
// One entry of a big font's index.
struct BigFontEntry {
    std::uint16_t code = 0;
    std::uint16_t length = 0;
    std::uint32_t offset = 0;
};

// One shape as the compiler and the writers hand it over: its number and its record (name, NUL, codes).
struct ShapeRecord {
    int number = 0;
    std::vector<std::uint8_t> bytes;
};

// ---- Writers -----------------------------------------------------------------------------------------------

// The whole file of a kind (kFontFileShape, kFontFileBig or kFontFileGlyph) in memory: the records in any
// order (code 1: numbers 0..258; the others 0..65535, each number once). ranges/rangeCount only for big
// fonts. 1, or 0 for a record that does not fit its kind.
int ShapeFontImage(int kind, const std::vector<ShapeRecord>& records, const BigFontRange* ranges, int rangeCount,
                   std::vector<std::uint8_t>* out);
// Writes bytes into path through an O_EXCL temporary beside it, renamed over it on success → 1; 0 with the
// old file untouched.
int FontFileReplace(const char* path, const std::uint8_t* bytes, std::size_t size);
// ShapeFontImage then FontFileReplace.
int ShapeFontWrite(const char* path, int kind, const std::vector<ShapeRecord>& records, const BigFontRange* ranges,
                   int rangeCount);
// The glyph-table file of the records (code 0 = the header entry).
int GlyphTableImage(const std::vector<ShapeRecord>& records, std::vector<std::uint8_t>* out);

// ---- Readers ------------------------------------------------------------------------------------------------

// The kind code of a font file from its first n bytes (n up to kFontKindBytes): 1, 8, 16 by signature; 32 for
// a first byte 0x80 or "%!"; 128 for "D1.0"; else 64.
int ShapeFontKindOf(const std::uint8_t* first, std::size_t n);
// Reads on from the stream's position up to and including the end-of-text byte → 1, 0 when the stream ends
// first (or after kShapeFontTextLimit bytes).
constexpr long kShapeFontTextLimit = 4096;
int ShapeFontSkipText(PagedFile* stream);

// The index of an ordinary font, read after its text part.
struct ShapeFontIndex {
    int headerValue = 0;
    int first = 1;
    int last = 0;
    std::uint32_t indexOffset = 0;      // file offset of the offset table
    std::vector<std::uint32_t> offsets;  // last - first + 1 entries
};
// Reads header value, first, last and the offsets → 1, or 0 (short file, last < first, last > 258).
int ShapeFontIndexRead(PagedFile* stream, ShapeFontIndex* out);
// Reads (last - first + 1) offsets from the index offset → 1 or 0.
int ShapeFontOffsetsRead(PagedFile* stream, std::uint32_t indexOffset, int first, int last,
                         std::vector<std::uint32_t>* out);

// The ranges and index place of a big font, read after its text part.
struct BigFontIndex {
    int slotCount = 0;
    std::vector<BigFontRange> ranges;
    std::uint32_t indexOffset = 0;  // file offset of slot 0
};
int BigFontIndexRead(PagedFile* stream, BigFontIndex* out);
// The big font's hash of a code over n slots (written in big fonts: never change).
int BigFontHash(int code, int n);
// Finds code in the n-slot index at offset: the probe number (1..n) with *entry filled; -(probe) when an
// empty slot ended the search; 0 after n probes; 0 also for a failed seek or read (never fatal).
int BigFontIndexFind(int code, BigFontEntry* entry, PagedFile* stream, std::uint32_t offset, int n);

// Reads a record at the stream's position: its name up to the NUL (at most kShapeMaxNameBytes), then code
// bytes up to kShapeMaxCodeBytes or the end of the stream (a code byte 0 does not stop it: operands may be
// 0) → 1 with the name (no NUL) and the codes, 0 when the name runs off the stream or is too long.
int ShapeRecordRead(PagedFile* stream, std::vector<std::uint8_t>* name, std::vector<std::uint8_t>* codes);
// The same for a record of known length (name, NUL and codes; 0 or less: unknown).
int ShapeRecordReadN(PagedFile* stream, int length, std::vector<std::uint8_t>* name,
                     std::vector<std::uint8_t>* codes);

// ---- Glyph tables ---------------------------------------------------------------------------------------------

// A glyph: its record bytes (name, NUL, codes) as read.
struct GlyphRecord {
    std::vector<std::uint8_t> bytes;
};
// A 256 x 256 two-level table of glyphs by 16-bit code (page = code / 256, index = code mod 256), with its
// entry count, loaded flag and type (byte 4 of entry 0: the header byte after above, below and modes).
struct GlyphTable {
    std::unique_ptr<GlyphRecord[]> pages[256];  // each null or 256 records; empty bytes = no glyph
    std::uint16_t count = 0;
    int loaded = 0;
    int type = 0;
    ShapeFontHeader header;
    GlyphTable();
    ~GlyphTable();
    GlyphTable(const GlyphTable&) = delete;
    GlyphTable& operator=(const GlyphTable&) = delete;
};
// Frees every record and page; count, loaded and type back to 0.
void GlyphTableClear(GlyphTable* table);
// The glyph of a code, or null (empty page or entry).
const GlyphRecord* GlyphRecordGet(const GlyphTable* table, int code);
// A 1 when a page (high byte) has any glyph.
int GlyphPageExists(const GlyphTable* table, int high);
// Byte n (1..4) after entry 0's name; -1 when absent.
int GlyphTableByte(const GlyphTable* table, int n);
// The glyph-table file: checks the signature, reads the count and the entries; a code met again prints
// (570, 1) and is skipped → 1; on a short read the table is emptied and 0.
int GlyphTableLoad(GlyphTable* table, PagedFile* stream);
// The body of a code-16 font (after its text part): count and entries, as GlyphTableLoad → 1 or 0.
int GlyphFontBodyLoad(GlyphTable* table, PagedFile* stream);

// ---- The font-file loader's services (app/font_files installs them) -------------------------------------------

// What text drawing asks of the loaded fonts. Until app/ installs the record, no font is current: GlyphLocate
// answers null, the flag word 0, the above-baseline size 1.
struct FontLoaderServices {
    // Positions the current font's stream at the record of code (big font, main font, then '?' unless the
    // font forbids it) and makes that font's metrics current → the stream, or null.
    PagedFile* (*glyphLocate)(int code) = nullptr;
    // The same without the '?' fallback (1 when the current shape font has the code, else 0).
    int (*hasCode)(int code) = nullptr;
    // FontFlagWord: 0x10 the current font is a FontContext, 0x08 escape mode, 0x01 no '?' substitute.
    int (*flagWord)() = nullptr;
    // The metrics of the font GlyphLocate last positioned (or the main font's).
    const ShapeFontHeader* (*currentHeader)() = nullptr;
    // The current font as a FontContext (glyph or outline font), or null.
    FontContext* (*currentContext)() = nullptr;
    // The lead-byte ranges of the current big font (null and 0 when none is loaded).
    const BigFontRange* (*bigFontRanges)(int* count) = nullptr;
    // The first and last shape numbers of the current main font.
    void (*range)(int* first, int* last) = nullptr;
};
FontLoaderServices FontLoaderServicesSet(const FontLoaderServices& services);
// The front functions.
PagedFile* GlyphLocate(int code);
int FontHasCode(int code);
int FontFlagWord();
const ShapeFontHeader* FontCurrentHeader();
FontContext* FontCurrentContext();
const BigFontRange* FontBigRanges(int* count);
// The first and last shape numbers of the current main font (1 and 0 when none).
void FontRange(int* first, int* last);
constexpr int kFontFlagNoSubstitute = 0x01;
constexpr int kFontFlagEscapes = 0x08;
constexpr int kFontFlagContext = 0x10;

// How a glyph font becomes a FontContext: the glyph-font module (display/fonts/font_context) installs a maker that
// builds a glyph context over a loaded glyph table (the table outlives the context) and its release. Without
// a maker a glyph font loads but no context is current.
struct GlyphContextMaker {
    FontContext* (*make)(const GlyphTable* table) = nullptr;
    void (*release)(FontContext* context) = nullptr;
};
GlyphContextMaker GlyphContextMakerSet(const GlyphContextMaker& maker);
const GlyphContextMaker& GlyphContextMakerGet();

}  // namespace drafter
