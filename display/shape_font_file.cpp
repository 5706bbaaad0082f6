/*
 * Looks up glyph records in a two-level table and forwards font queries to a loader plugged in at
 * run time. Each query tests its own entry in the shared loader record and falls back to null, 0
 * or a default header, so it can be asked before a loader is installed. Both setters return the
 * record they replace, which lets a caller put it back.
 */
#include "display/shape_font_file.h"

#include <utility>

namespace drafter {

namespace {
FontLoaderServices g_loader;
GlyphContextMaker g_maker;
const ShapeFontHeader kDefaultHeader{};
}  // namespace

// ---- Glyph tables ----

GlyphTable::GlyphTable() = default;
GlyphTable::~GlyphTable() = default;

void GlyphTableClear(GlyphTable* table) {
    if (!table) return;
    for (auto& page : table->pages) page.reset();
    table->count = 0;
    table->loaded = 0;
    table->type = 0;
    table->header = ShapeFontHeader{};
}

const GlyphRecord* GlyphRecordGet(const GlyphTable* table, int code) {
    if (!table || code < 0 || code > 0xFFFF) return nullptr;
    // Code 0x1234 is record 0x34 of page 0x12; an absent page and a record without bytes both
    // answer null.
    const auto& page = table->pages[code >> 8];
    if (!page) return nullptr;
    const GlyphRecord* record = &page[code & 0xFF];
    return record->bytes.empty() ? nullptr : record;
}

int GlyphPageExists(const GlyphTable* table, int high) {
    return table && high >= 0 && high < 256 && table->pages[high] ? 1 : 0;
}

// ---- The loader's services ----

FontLoaderServices FontLoaderServicesSet(const FontLoaderServices& services) {
    return std::exchange(g_loader, services);
}
PagedFile* GlyphLocate(int code) {
    return g_loader.glyphLocate ? g_loader.glyphLocate(code) : nullptr;
}
int FontHasCode(int code) {
    return g_loader.hasCode ? g_loader.hasCode(code) : 0;
}
int FontFlagWord() {
    return g_loader.flagWord ? g_loader.flagWord() : 0;
}
const ShapeFontHeader* FontCurrentHeader() {
    const ShapeFontHeader* header = g_loader.currentHeader ? g_loader.currentHeader() : nullptr;
    // A null from the loader is treated like no loader, so the result can be dereferenced
    // unchecked.
    return header ? header : &kDefaultHeader;
}
FontContext* FontCurrentContext() {
    return g_loader.currentContext ? g_loader.currentContext() : nullptr;
}
const BigFontRange* FontBigRanges(int* count) {
    if (g_loader.bigFontRanges) return g_loader.bigFontRanges(count);
    if (count) *count = 0;
    return nullptr;
}

GlyphContextMaker GlyphContextMakerSet(const GlyphContextMaker& maker) {
    return std::exchange(g_maker, maker);
}
const GlyphContextMaker& GlyphContextMakerGet() {
    return g_maker;
}

}  // namespace drafter
