#include "app/font_files.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "database/core/fixed_names.h"
#include "database/tables/legacy_table.h"
#include "display/fonts/shape_codes.h"
#include "display/fonts/shape_compile.h"
#include "display/fonts/outline_font_convert.h"
#include "display/fonts/outline_fonts.h"
#include "display/fonts/shape_font_file.h"
#include "editing/editing_hooks.h"
#include "editing/legacy_tables.h"
#include "entities/shape.h"
#include "entities/tolerance_frame.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/path.h"
#include "foundation/stream.h"

#ifndef DRAFTER_FONT_DIR
#define DRAFTER_FONT_DIR ""
#endif

namespace drafter {

namespace {

// Message items of the font files.
constexpr int kItemNotFont = 7;
constexpr int kItemDamaged = 8;
constexpr int kItemShapeNotText = 13;
constexpr int kItemBigNotText = 14;
constexpr int kItemBigKind = 15;
constexpr int kItemTextNotOther = 17;
constexpr int kItemShapeKind = 18;
constexpr int kItemBigKindText = 19;
constexpr int kItemCannotUse = 20;
// The text style's flag: the style names a shape file (its font holds shapes, not characters).
constexpr int kStyleShapeFile = 0x01;
constexpr int kStyleErased = 0x80;
// The kind bits the kind check looks at.
constexpr int kKindMask = 0x69;

// One loaded font.
struct LoadedFont {
    std::string name;  // as asked for the first time
    std::string path;  // the file found
    int flags = 0;     // the kind bits (0 text font, 1 shape file, 8 big font, 32/64/128 outline), 0x10 glyphs
    int fileKind = 0;  // the file's kind code
    ShapeFontHeader header;
    int first = 1;
    int last = 0;
    std::uint32_t indexOffset = 0;
    BigFontIndex big;
    std::unique_ptr<GlyphTable> glyphs;
    FontContext* context = nullptr;
    bool converted = false;  // a Type 1 font converted into a big font held in memory under name
};

struct FontState {
    std::vector<std::unique_ptr<LoadedFont>> fonts;
    int main = -1;
    int big = -1;
    PagedFile* mainStream = nullptr;
    PagedFile* bigStream = nullptr;
    std::vector<std::uint32_t> shapeIndex;
    const ShapeFontHeader* located = nullptr;  // the metrics of the font last located
    std::string programFolder = DRAFTER_FONT_DIR;
    std::string drawingFolder;
    std::vector<int> styleMain;  // per text style: the main font entry last made current (-1 none)
};
FontState g;

void Message(int item, const char* fallback, const char* name, const char* kindText = nullptr) {
    ConsolePrint(MsgTextOr(kFontFilesMessageGroup, item, fallback), name, kindText ? kindText : "");
}

LoadedFont* Entry(int i) {
    return i >= 0 && i < static_cast<int>(g.fonts.size()) ? g.fonts[static_cast<std::size_t>(i)].get() : nullptr;
}

void CloseMain() {
    if (g.mainStream) StreamClose(g.mainStream);
    g.mainStream = nullptr;
    g.shapeIndex.clear();
    g.main = -1;
    g.located = nullptr;
}
void CloseBig() {
    if (g.bigStream) StreamClose(g.bigStream);
    g.bigStream = nullptr;
    g.big = -1;
    g.located = nullptr;
}

// A stream over the image of a font converted in memory (a temporary memory stream, at its start), or null.
PagedFile* ConvertedOpen(const std::string& heldName) {
    const std::vector<std::uint8_t>* image = OutlineFontConverted(heldName.c_str());
    if (!image || image->empty()) return nullptr;
    PagedFile* stream = StreamOpen(nullptr, "w+bt");
    if (!stream) return nullptr;
    if (StreamWrite(image->data(), 1, image->size(), stream) != image->size() || StreamSeek(stream, 0, 0) != 0) {
        StreamClose(stream);
        return nullptr;
    }
    return stream;
}

// Reads the header shape at the stream's place (length known or 0) into header; keeps the defaults when the
// record cannot be read.
void HeaderRead(PagedFile* stream, int length, int codeCount, ShapeFontHeader* header) {
    std::vector<std::uint8_t> name, codes;
    if (!ShapeRecordReadN(stream, length, &name, &codes)) return;
    if (codeCount > 0 && codes.size() > static_cast<std::size_t>(codeCount))
        codes.resize(static_cast<std::size_t>(codeCount));
    ShapeFontHeaderParse(codes.data(), codes.size(), header);
}

// Reads the body of a compiled font whose text part the stream has passed → 1, or 0 when it is damaged.
int BodyLoad(PagedFile* stream, LoadedFont* font) {
    switch (font->fileKind) {
        case kFontFileShape: {
            ShapeFontIndex index;
            if (!ShapeFontIndexRead(stream, &index)) return 0;
            font->first = index.first;
            font->last = index.last;
            font->indexOffset = index.indexOffset;
            bool hasHeader = index.first == 0 && index.offsets[0] != 0;
            if (hasHeader) {
                if (StreamSeek(stream, static_cast<long>(index.offsets[0]), 0) != 0) return 0;
                HeaderRead(stream, 0, index.headerValue, &font->header);
            }
            // A font without a header shape holds shapes, not characters.
            font->flags = hasHeader ? 0 : kFontFileShape;
            return 1;
        }
        case kFontFileBig: {
            if (!BigFontIndexRead(stream, &font->big)) return 0;
            BigFontEntry entry;
            if (BigFontIndexFind(0, &entry, stream, font->big.indexOffset, font->big.slotCount) > 0 &&
                StreamSeek(stream, static_cast<long>(entry.offset), 0) == 0)
                HeaderRead(stream, entry.length, 0, &font->header);
            font->flags = kFontFileBig;
            return 1;
        }
        case kFontFileGlyph: {
            font->glyphs = std::make_unique<GlyphTable>();
            if (!GlyphFontBodyLoad(font->glyphs.get(), stream)) return 0;
            font->header = font->glyphs->header;
            font->flags = kLoadedFontGlyphTable;
            const GlyphContextMaker& maker = GlyphContextMakerGet();
            if (maker.make) font->context = maker.make(font->glyphs.get());
            return 1;
        }
        default:
            return 0;
    }
}

// Opens and reads a font file → its new entry, or -1 after the message.
int FileRead(const char* path, const char* name, int kinds) {
    PagedFile* stream = StreamOpen(path, "rb");
    if (!stream) return -1;
    std::uint8_t first[kFontKindBytes];
    const std::size_t n = StreamRead(first, 1, sizeof first, stream);
    if (n < sizeof first) {
        StreamClose(stream);
        Message(kItemDamaged, "\n%s is too short or damaged.\n", path);
        return -1;
    }
    auto font = std::make_unique<LoadedFont>();
    font->name = name;
    font->path = path;
    font->fileKind = ShapeFontKindOf(first, n);
    if ((kinds & kFontWantBig) && font->fileKind == kFontFileOutline) {
        // A Type 1 font named as a big font is converted in memory and read from there as a big font.
        const int converted = StreamSeek(stream, 0, 0) == 0 && OutlineFontConvert(stream, path, name, 1);
        StreamClose(stream);
        if (!converted) return -1;  // the converter said why
        font->fileKind = kFontFileBig;
        font->converted = true;
        stream = ConvertedOpen(font->name);
        if (!stream) {
            OutlineFontConvertedDrop(name);
            Message(kItemDamaged, "\n%s is too short or damaged.\n", path);
            return -1;
        }
    } else if (font->fileKind != kFontFileShape && font->fileKind != kFontFileBig &&
               font->fileKind != kFontFileGlyph) {
        // Other Type 1 and TrueType-form files open as outline fonts (kinds 32 and 64), entering the
        // drawing's font table.
        StreamClose(stream);
        if (!(kinds & kFontWantBig) && (font->fileKind == kFontFileOutline || font->fileKind == kFontFileOther) &&
            OutlineFontOpen(nullptr, 0, path, font->fileKind, 0) == 0) {
            font->flags = font->fileKind;
            g.fonts.push_back(std::move(font));
            return static_cast<int>(g.fonts.size()) - 1;
        }
        Message(kItemNotFont, "\n%s is not a font file.\n", path);
        return -1;
    }
    const int ok = StreamSeek(stream, 0, 0) == 0 && ShapeFontSkipText(stream) && BodyLoad(stream, font.get());
    StreamClose(stream);
    if (!ok) {
        if (font->converted) OutlineFontConvertedDrop(name);
        const GlyphContextMaker& maker = GlyphContextMakerGet();
        if (font->context && maker.release) maker.release(font->context);
        Message(kItemDamaged, "\n%s is too short or damaged.\n", path);
        return -1;
    }
    g.fonts.push_back(std::move(font));
    return static_cast<int>(g.fonts.size()) - 1;
}

bool HasExtension(const char* name) {
    const char* slash = std::strrchr(name, '/');
    return std::strchr(slash ? slash + 1 : name, '.') != nullptr;
}

bool HasDirectory(const char* name) {
    return std::strchr(name, '/') != nullptr;
}

// The files tried for a name, in order.
std::vector<std::string> Candidates(const char* name) {
    std::vector<std::string> names{name};
    if (!HasExtension(name)) {
        names.push_back(std::string(name) + kShapeFontExtension);
        // A short base name filled to 8 characters.
        const char* slash = std::strrchr(name, '/');
        const std::size_t base = std::strlen(slash ? slash + 1 : name);
        if (base < 8)
            names.push_back(std::string(name) + std::string(8 - base, kShapeSourceFillChar) + kShapeFontExtension);
    }
    std::vector<std::string> out;
    for (const std::string& n : names) out.push_back(n);
    if (!HasDirectory(name)) {
        for (const std::string* folder : {&g.drawingFolder, &g.programFolder}) {
            if (folder->empty()) continue;
            const std::string prefix = *folder + (folder->back() == '/' ? "" : "/");
            for (const std::string& n : names) out.push_back(prefix + n);
        }
    }
    return out;
}

int FontLoadInto(const char* name, int kinds) {
    if (!name || !*name) return 0;
    const int known = FontIndexByName(name);
    if (known >= 0) {
        LoadedFont* font = Entry(known);
        if (!(font->flags & kLoadedFontGlyphTable) && !FontKindCheck(kinds, font->flags, name)) return 0;
        return FontActivate(known);
    }
    for (const std::string& candidate : Candidates(name)) {
        if (!FileExistsCheck(candidate.c_str())) continue;
        const int entry = FileRead(candidate.c_str(), name, kinds);
        if (entry < 0) return 0;
        if (!(Entry(entry)->flags & kLoadedFontGlyphTable) && !FontKindCheck(kinds, Entry(entry)->flags, name))
            return 0;
        return FontActivate(entry);
    }
    // The support path last.
    char found[kPathMax];
    for (const std::string& candidate : Candidates(name)) {
        if (HasDirectory(candidate.c_str()) || !SupportPathFileExists(candidate.c_str(), 0, found)) continue;
        const int entry = FileRead(found, name, kinds);
        if (entry < 0) return 0;
        if (!(Entry(entry)->flags & kLoadedFontGlyphTable) && !FontKindCheck(kinds, Entry(entry)->flags, name))
            return 0;
        return FontActivate(entry);
    }
    return 0;
}

// ---- The services for text drawing ----

LoadedFont* MainFont() {
    return Entry(g.main);
}

PagedFile* Locate(int code, bool substitute) {
    LoadedFont* main = MainFont();
    // A glyph font is drawn through its context and an outline font through the engine, not located in a
    // stream.
    if (main && (main->flags & (kLoadedFontGlyphTable | kFontFileOutline | kFontFileOther))) return nullptr;
    for (int pass = 0; pass < 2; ++pass) {
        if (LoadedFont* big = Entry(g.big); big && g.bigStream) {
            BigFontEntry entry;
            if (BigFontIndexFind(code, &entry, g.bigStream, big->big.indexOffset, big->big.slotCount) > 0 &&
                StreamSeek(g.bigStream, static_cast<long>(entry.offset), 0) == 0) {
                g.located = &big->header;
                return g.bigStream;
            }
        }
        if (main && g.mainStream && code >= main->first && code <= main->last) {
            const std::uint32_t offset = g.shapeIndex[static_cast<std::size_t>(code - main->first)];
            if (offset != 0) {
                // A failed positioning fails the character.
                if (StreamSeek(g.mainStream, static_cast<long>(offset), 0) != 0) return nullptr;
                g.located = &main->header;
                return g.mainStream;
            }
        }
        if (!substitute || code == '?' || (main && (main->header.flags & kShapeFlagNoSubstitute))) return nullptr;
        code = '?';
    }
    return nullptr;
}

PagedFile* ServiceGlyphLocate(int code) {
    return Locate(code, true);
}
int ServiceHasCode(int code) {
    return Locate(code, false) ? 1 : 0;
}
int ServiceFlagWord() {
    const LoadedFont* main = MainFont();
    if (!main) return 0;
    int word = 0;
    if (main->context) word |= kFontFlagContext;
    if (main->header.flags & kShapeFlagEscapes) word |= kFontFlagEscapes;
    if (main->header.flags & kShapeFlagNoSubstitute) word |= kFontFlagNoSubstitute;
    return word;
}
const ShapeFontHeader* ServiceCurrentHeader() {
    if (g.located) return g.located;
    const LoadedFont* main = MainFont();
    return main ? &main->header : nullptr;
}
FontContext* ServiceCurrentContext() {
    const LoadedFont* main = MainFont();
    return main ? main->context : nullptr;
}
const BigFontRange* ServiceBigRanges(int* count) {
    const LoadedFont* big = Entry(g.big);
    if (count) *count = big ? static_cast<int>(big->big.ranges.size()) : 0;
    return big && !big->big.ranges.empty() ? big->big.ranges.data() : nullptr;
}
void ServiceRange(int* first, int* last) {
    const LoadedFont* main = MainFont();
    if (first) *first = main ? main->first : 1;
    if (last) *last = main ? main->last : 0;
}

// The text style's font names into the entry → 1, or 0 for no such style.
int StyleFetch(int style, LegacyTableEntry* entry) {
    const LegacyTableHandle* handle = LegacyTableHandleOf(kLegacyTableTextStyle);
    if (!handle || !handle->tableId || style < 0 || style >= LegacyTableCount(handle)) return 0;
    return LegacyTableFetch(handle, style, entry) == 0 ? 1 : 0;
}

int StyleFontsLoad(int style) {
    auto entry = std::make_unique<LegacyTableEntry>();
    if (!StyleFetch(style, entry.get()) || (entry->flags & kStyleErased)) return 0;
    const bool shapeFile = (entry->flags & kStyleShapeFile) != 0;
    char name[kLegacyFontFileSize];
    std::snprintf(name, sizeof name, "%s", entry->fontFile[0] ? entry->fontFile : kStandardFontFileName);
    if (FontFileFind(name, sizeof name, shapeFile ? kFontWantShape : kFontWantText, 0) == 0) return -1;
    if (style < static_cast<int>(g.styleMain.size())) g.styleMain[static_cast<std::size_t>(style)] = g.main;
    if (shapeFile) return 1;
    char bigName[kLegacyFontFileSize];
    std::snprintf(bigName, sizeof bigName, "%s", entry->bigFontFile);
    if (bigName[0]) {
        if (FontFileFind(bigName, sizeof bigName, kFontWantBig, 0) == 0) return -1;
    } else {
        CloseBig();
    }
    // Ready when a character can be found (a glyph font through its context).
    if (ServiceCurrentContext()) return 1;
    const LoadedFont* main = MainFont();
    if (!main) return 0;
    if (main->flags & (kFontFileOutline | kFontFileOther)) return OutlineFontActive() ? 1 : 0;
    for (std::uint32_t offset : g.shapeIndex)
        if (offset) return 1;
    return Entry(g.big) ? 1 : 0;
}

int ToleranceFontFind(const char* name, int kind, int flag) {
    return FontFileFindConst(name, kind, flag);
}

}  // namespace

// ---- Folders ----

void FontProgramFolderSet(const char* folder) {
    g.programFolder = folder ? folder : DRAFTER_FONT_DIR;
}
const char* FontProgramFolder() {
    return g.programFolder.c_str();
}
void FontDrawingFolderSet(const char* folder) {
    g.drawingFolder = folder ? folder : "";
}

// ---- Finding and loading ----

int FontFileFind(char* name, std::size_t size, int kinds, int mayAsk) {
    (void)mayAsk;  // no prompt yet
    if (!name || size == 0) return 0;
    if (!*name) {
        if (kinds & kFontWantBig) CloseBig();
        if (kinds & kFontWantText) CloseMain();
        return 0;
    }
    const int known = FontIndexByName(name);
    if (known >= 0) {
        const std::string stored = Entry(known)->name;
        if (stored.size() < size) std::memcpy(name, stored.c_str(), stored.size() + 1);
    }
    return FontFileLoad(name, kinds) ? 1 : 0;
}

int FontFileFindConst(const char* name, int kinds, int mayAsk) {
    char buffer[kPathMax];
    std::snprintf(buffer, sizeof buffer, "%s", name ? name : "");
    return FontFileFind(buffer, sizeof buffer, kinds, mayAsk) != 0 ? 1 : 0;
}

int FontFileLoad(const char* name, int kinds) {
    return FontLoadInto(name, kinds);
}

int FontKindCheck(int requested, int fontFlags, const char* name) {
    const int wanted = requested & (kFontWantText | kFontWantShape | kFontWantBig);
    if (wanted == 0 || wanted == (kFontWantText | kFontWantShape | kFontWantBig)) return 1;
    if (!name) name = "";
    switch (fontFlags & kKindMask) {
        case 0:
        case kFontFileOutline:
        case kFontFileOther:
            if (wanted & kFontWantText) return 1;
            Message(kItemTextNotOther, "\n%s is a text font, not a %s.\n", name,
                    (wanted & kFontWantShape) ? MsgTextOr(kFontFilesMessageGroup, kItemShapeKind, "shape file")
                                              : MsgTextOr(kFontFilesMessageGroup, kItemBigKindText, "big font"));
            return 0;
        case kFontFileShape:
            if (wanted & kFontWantShape) return 1;
            Message(kItemShapeNotText, "\n%s is a shape file, not a font.\n", name);
            return 0;
        case kFontFileBig:
            if (wanted & kFontWantBig) return 1;
            Message(kItemBigNotText, "\n%s is a %s, not a text font.\n", name,
                    MsgTextOr(kFontFilesMessageGroup, kItemBigKind, "big font"));
            return 0;
        default:
            Message(kItemCannotUse, "\n%s cannot be used here.\n", name);
            return 0;
    }
}

int FontIndexByName(const char* name) {
    if (!name || !*name) return -1;
    char stripped[kPathMax];
    std::snprintf(stripped, sizeof stripped, "%s", name);
    FontExtensionStrip(stripped);
    for (std::size_t i = 0; i < g.fonts.size(); ++i) {
        const std::string& stored = g.fonts[i]->name;
        if (stored == name) return static_cast<int>(i);
        char storedStripped[kPathMax];
        std::snprintf(storedStripped, sizeof storedStripped, "%s", stored.c_str());
        FontExtensionStrip(storedStripped);
        if (std::strcmp(storedStripped, stripped) == 0) return static_cast<int>(i);
    }
    return -1;
}

int FontActivate(int entry) {
    LoadedFont* font = Entry(entry);
    if (!font) return 0;
    if (font->flags & (kFontFileOutline | kFontFileOther)) {
        // An outline font: opened again (from the recently-used list) when another one is current.
        if (g.main != entry) CloseMain();
        if (!OutlineFontReopen(font->path.c_str(), font->flags)) return 0;
        OutlineFontKindSet(font->flags);
        g.main = entry;
        return 1;
    }
    if (!(font->flags & kFontFileBig)) OutlineFontKindSet(0);
    if (font->flags & kLoadedFontGlyphTable) {
        if (g.main != entry) CloseMain();
        g.main = entry;
        return 1;
    }
    if (font->flags & kFontFileBig) {
        if (g.big == entry && g.bigStream) return 1;
        CloseBig();
        g.bigStream = font->converted ? ConvertedOpen(font->name) : StreamOpen(font->path.c_str(), "rb");
        if (!g.bigStream) return 0;
        g.big = entry;
        return 1;
    }
    if (g.main == entry && g.mainStream) return 1;
    CloseMain();
    PagedFile* stream = StreamOpen(font->path.c_str(), "rb");
    if (!stream) return 0;
    if (!ShapeFontOffsetsRead(stream, font->indexOffset, font->first, font->last, &g.shapeIndex)) {
        StreamClose(stream);
        g.shapeIndex.clear();
        return 0;
    }
    g.mainStream = stream;
    g.main = entry;
    return 1;
}

int FontExtensionStrip(char* name) {
    if (!name) return 0;
    const std::size_t n = std::strlen(name);
    for (const char* extension : {kShapeFontExtension, kShapeSourceExtension}) {
        const std::size_t e = std::strlen(extension);
        if (n > e && std::strcmp(name + n - e, extension) == 0) {
            name[n - e] = '\0';
            return 1;
        }
    }
    return 0;
}

// ---- Text styles ----

int TextStyleFontsLoadAll(int first) {
    const LegacyTableHandle* handle = LegacyTableHandleOf(kLegacyTableTextStyle);
    if (!handle || !handle->tableId) return 0;
    const int count = LegacyTableCount(handle);
    FontTablesResizeNow();
    for (int style = first < 0 ? 0 : first; style < count; ++style) TextStyleFontsLoad(style);
    return count;
}

void FontTablesResizeNow() {
    const LegacyTableHandle* handle = LegacyTableHandleOf(kLegacyTableTextStyle);
    const int count = handle && handle->tableId ? LegacyTableCount(handle) : 0;
    g.styleMain.resize(static_cast<std::size_t>(count), -1);
}

// ---- Release ----

void FontsReleaseAll() {
    CloseMain();
    CloseBig();
    const GlyphContextMaker& maker = GlyphContextMakerGet();
    for (auto& font : g.fonts) {
        if (font->context && maker.release) maker.release(font->context);
        if (font->converted) OutlineFontConvertedDrop(font->name.c_str());
    }
    g.fonts.clear();
    g.styleMain.clear();
    OutlineFontKindSet(0);
    OutlineFontListClear();
    OutlineFontRelease();
    g.drawingFolder.clear();
}

// ---- State, for tests ----

int FontLoadedCount() {
    return static_cast<int>(g.fonts.size());
}
int FontLoadedFlags(int entry) {
    const LoadedFont* font = Entry(entry);
    return font ? font->flags : -1;
}
const char* FontLoadedName(int entry) {
    const LoadedFont* font = Entry(entry);
    return font ? font->name.c_str() : nullptr;
}
int FontCurrentEntry() {
    return g.main;
}
int FontCurrentBigEntry() {
    return g.big;
}

// ---- Start-up ----

void FontFilesInstall() {
    FontLoaderServices services;
    services.glyphLocate = &ServiceGlyphLocate;
    services.hasCode = &ServiceHasCode;
    services.flagWord = &ServiceFlagWord;
    services.currentHeader = &ServiceCurrentHeader;
    services.currentContext = &ServiceCurrentContext;
    services.bigFontRanges = &ServiceBigRanges;
    services.range = &ServiceRange;
    FontLoaderServicesSet(services);
    // The shape services' loader and range; the name look-up stays as the text-drawing module sets it.
    ShapeFontServices shapes = ShapeFontServicesSet(ShapeFontServices{});
    shapes.fontsLoad = &StyleFontsLoad;
    shapes.range = &ServiceRange;
    ShapeFontServicesSet(shapes);
    ToleranceFrameServices frames = ToleranceFrameServicesSet(ToleranceFrameServices{});
    frames.fontFileFind = &ToleranceFontFind;
    ToleranceFrameServicesSet(frames);
    EditingAppHooks app = EditingAppHooksGet();
    app.fontTablesResize = &FontTablesResizeNow;
    EditingAppHooksInstall(app);
}

}  // namespace drafter
