#include "app/font_files.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/command_entry.h"
#include "app/support/database_helpers.h"
#include "database/core/fixed_names.h"
#include "database/tables/legacy_table.h"
#include "display/fonts/shape_codes.h"
#include "display/fonts/shape_compile.h"
#include "display/fonts/outline_font_convert.h"
#include "display/fonts/outline_fonts.h"
#include "display/fonts/shape_font_file.h"
#include "editing/editing_hooks.h"
#include "editing/layer_colours.h"
#include "editing/legacy_tables.h"
#include "entities/shape.h"
#include "entities/tolerance_frame.h"
#include "foundation/char_class.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/name_map.h"
#include "foundation/path.h"
#include "foundation/stream.h"
#include "input/input_services.h"
#include "input/line_input.h"

#ifndef DRAFTER_FONT_DIR
#define DRAFTER_FONT_DIR ""
#endif

namespace drafter {

namespace {

// Message items of the font files.
constexpr int kItemAskFont = 2;
constexpr int kItemAskShapes = 3;
constexpr int kItemTypedQuestion = 4;
constexpr int kItemFontKind = 5;
constexpr int kItemShapeFileKind = 6;
constexpr int kItemNotFont = 7;
constexpr int kItemDamaged = 8;
constexpr int kItemShapeNotText = 13;
constexpr int kItemBigNotText = 14;
constexpr int kItemBigKind = 15;
constexpr int kItemTextNotOther = 17;
constexpr int kItemShapeKind = 18;
constexpr int kItemBigKindText = 19;
constexpr int kItemCannotUse = 20;
constexpr int kItemSubstitute = 21;
constexpr int kItemBigKindDouble = 16;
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
    std::string fontDirectory;   // the font directory setting (empty: none; '?' first: not searched)
    std::string alternate;       // the alternate font (empty: none)
    int canonicalNames = 0;      // the canonical-names setting
    int lastLoad = 0;            // the answer of the last FontFileLoad
    std::string mapTried;        // the font map file last tried, and whether it loaded
    int mapLoaded = 0;
    bool styleRenamed = false;   // the last style's fonts were found under other names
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

// Checks a loaded entry for the request and makes it current → the kind check's answer (1, or 2 for a big
// font taken as text under a double-byte code page), 0 when refused or when it cannot be made current.
int EntryUse(int entry, const char* name, int kinds) {
    int check = 1;
    if (!(Entry(entry)->flags & kLoadedFontGlyphTable))
        check = FontKindCheck(kinds, Entry(entry)->flags, name);
    if (!check) return 0;
    return FontActivate(entry) ? check : 0;
}

int FontLoadInto(const char* name, int kinds) {
    if (!name || !*name) return 0;
    const int known = FontIndexByName(name);
    if (known >= 0) return EntryUse(known, name, kinds);
    for (const std::string& candidate : Candidates(name)) {
        if (!FileExistsCheck(candidate.c_str())) continue;
        const int entry = FileRead(candidate.c_str(), name, kinds);
        return entry < 0 ? 0 : EntryUse(entry, name, kinds);
    }
    // The support path last.
    char found[kPathMax];
    for (const std::string& candidate : Candidates(name)) {
        if (HasDirectory(candidate.c_str()) || !SupportPathFileExists(candidate.c_str(), 0, found)) continue;
        const int entry = FileRead(found, name, kinds);
        return entry < 0 ? 0 : EntryUse(entry, name, kinds);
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

// The style update routine: stores a font name found under another name into text style n (big: the big
// font's name) → 1 when stored.
int StyleFontNameStore(int style, bool big, const char* name) {
    auto entry = std::make_unique<LegacyTableEntry>();
    if (!StyleFetch(style, entry.get())) return 0;
    char* field = big ? entry->bigFontFile : entry->fontFile;
    std::snprintf(field, kLegacyFontFileSize, "%s", name);
    return LegacyTableStore(LegacyTableHandleOf(kLegacyTableTextStyle), style, entry.get()) == 0 ? 1 : 0;
}

// What the font map's hook is given: the kinds a mapped name is loaded for.
struct MapTarget {
    int kinds;
};

// The font map's hook: loads the mapped name for the kinds of the target → 1 when it became current.
int MapApply(const char* mappedName, void* target) {
    const auto* t = static_cast<const MapTarget*>(target);
    return t && FontFileLoad(mappedName, t->kinds) > 0 ? 1 : -1;
}

// One font of a style made current: the loaded entry of that name when its shape-file bit is the style's,
// else the font found as FontFileFind finds it without asking (the font map and the alternate font
// included) → 1, -1 when none is found, 0 when it cannot be made current.
int StyleFontUse(const char* fontName, int kinds, bool shapeFile) {
    const int known = FontIndexByName(fontName);
    if (known >= 0 && ((Entry(known)->flags & kFontFileShape) != 0) == shapeFile)
        return FontActivate(known) ? 1 : 0;
    char name[kLegacyFontFileSize];
    std::snprintf(name, sizeof name, "%s", fontName);
    const int found = FontFileFind(name, sizeof name, kinds, 0);
    if (found == -1) g.styleRenamed = true;
    return found != 0 ? 1 : -1;
}

int StyleFontsLoad(int style) {
    auto entry = std::make_unique<LegacyTableEntry>();
    g.styleRenamed = false;
    if (!StyleFetch(style, entry.get()) || (entry->flags & kStyleErased)) return 0;
    const bool shapeFile = (entry->flags & kStyleShapeFile) != 0;
    const int kind = shapeFile ? kFontWantShape : kFontWantText;
    const char* fontName = entry->fontFile[0] ? entry->fontFile : kStandardFontFileName;
    // A name the font map maps answers what loading the mapped name answered.
    if (FontMapLoad()) {
        MapTarget target{kind};
        const int mapped = NameMapApply(fontName, &target);
        if (mapped > 0) {
            g.styleRenamed = true;
            return mapped;
        }
    }
    const int text = StyleFontUse(fontName, kind, shapeFile);
    if (text <= 0) return g.fonts.empty() ? -1 : text;
    if (style < static_cast<int>(g.styleMain.size())) g.styleMain[static_cast<std::size_t>(style)] = g.main;
    if (shapeFile) return 1;
    if (entry->bigFontFile[0]) {
        const int big = StyleFontUse(entry->bigFontFile, kFontWantBig, false);
        if (big <= 0) return big;
    } else {
        CloseBig();
    }
    return GlyphsReady();
}

// True when a and b are the same name once a font extension is removed from each.
bool SameFontName(const char* a, const char* b) {
    char strippedA[kPathMax];
    char strippedB[kPathMax];
    std::snprintf(strippedA, sizeof strippedA, "%s", a);
    std::snprintf(strippedB, sizeof strippedB, "%s", b);
    FontExtensionStrip(strippedA);
    FontExtensionStrip(strippedB);
    return std::strcmp(strippedA, strippedB) == 0;
}

// Copies text into the caller's name buffer (cut to size).
void CopyName(char* name, std::size_t size, const char* text) {
    if (name == text) return;
    std::snprintf(name, size, "%s", text);
}

// The name without its directory; the directory of a path ("" when none), with its last '/'.
std::string BaseOf(const char* name) {
    const char* slash = std::strrchr(name, '/');
    return slash ? slash + 1 : name;
}
std::string FolderOf(const char* name) {
    const char* slash = std::strrchr(name, '/');
    return slash ? std::string(name, static_cast<std::size_t>(slash - name + 1)) : std::string();
}
std::string InFolder(const std::string& folder, const std::string& base) {
    return folder + (folder.back() == '/' ? "" : "/") + base;
}

// Asks for a font file in place of offered: the file-name prompt first; without a dialog a question on
// the command line ("~" asks again through the dialog). A running script is suspended while the question
// is open and goes on afterwards, so a batch run ends its script whatever the answer. → 0 with the answer,
// else the prompt's cancel (an empty line, a cancel or the end of the input).
int FontAsk(const char* offered, int kinds, char* answer, std::size_t size) {
    const bool fontWanted = !(kinds & kFontWantNoAlternate) && (kinds & (kFontWantText | kFontWantBig));
    char title[kPathMax + 128];
    FormatToBufferN(title, sizeof title,
                    fontWanted ? MsgTextOr(kFontFilesMessageGroup, kItemAskFont, "Font file in place of %s")
                               : MsgTextOr(kFontFilesMessageGroup, kItemAskShapes, "Shape file in place of %s"),
                    offered);
    // The script's interruption mark is kept as it was: a question it waited for does not fail the run.
    const int scriptWasRunning = InputScriptIsRunning();
    const int scriptWasInterrupted = ScriptWasInterrupted();
    if (scriptWasRunning) InputScriptFileControl(kScriptSuspend);
    int flags = 0;
    int result = kFileNameCancelled;
    for (;;) {
        result = InputFileNamePrompt(title, offered, kShapeFontExtension, answer, static_cast<int>(size), &flags);
        if (result != kFileNameDialogNone) break;
        const char* kindText = fontWanted ? MsgTextOr(kFontFilesMessageGroup, kItemFontKind, "font file")
                                          : MsgTextOr(kFontFilesMessageGroup, kItemShapeFileKind, "shape file");
        char question[kPathMax + 256];
        FormatToBufferN(question, sizeof question,
                        MsgTextOr(kFontFilesMessageGroup, kItemTypedQuestion,
                                  "\nThe %s %s cannot be found.\nFile to use in its place: "),
                        kindText, offered);
        PromptShow(question, 0);
        result = InputReadLineStatus(kLineKindText);
        // The answer is taken: no later reader reports it as input left over.
        InputStateGet().inputPending = 0;
        const char* line = InputStateGet().line;
        if (result == 0 && std::strcmp(line, "~") == 0) {
            flags |= kFileFlagDialog;
            continue;
        }
        if (result == 0) std::snprintf(answer, size, "%s", line);
        break;
    }
    if (scriptWasRunning) {
        InputScriptFileControl(kScriptResume);
        if (!scriptWasInterrupted) ScriptInterruptedClear();
    }
    if (result == 0 && !answer[0]) return kFileNameAskAgain;
    return result;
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

// ---- Settings ----

void FontDirectoryStore(const char* directory) {
    g.fontDirectory = directory ? directory : "";
}
const char* FontDirectory() {
    return g.fontDirectory.c_str();
}
void FontAlternateStore(const char* name) {
    g.alternate = name ? name : "";
}
const char* FontAlternate() {
    return g.alternate.c_str();
}
void FontNamesCanonicalStore(int on) {
    g.canonicalNames = on ? 1 : 0;
}

int FontNameCanonical(char* name, std::size_t size) {
    if (!g.canonicalNames || !name || size == 0) return 0;
    int changed = 0;
    char* slash = std::strrchr(name, '/');
    for (char* p = slash ? slash + 1 : name; *p; ++p) {
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
        if (lower != *p) {
            *p = lower;
            changed = 1;
        }
    }
    return changed;
}

int FontMapLoad() {
    const char* setting = SettingLookup(kFontMapSetting);
    const std::string file = setting && *setting ? setting : kFontMapFileName;
    // A file that could not be read is not tried again until the fonts are released.
    if (file == g.mapTried) return g.mapLoaded;
    g.mapTried = file;
    g.mapLoaded = LineFileLoad(file.c_str()) ? 1 : 0;
    if (!g.mapLoaded) NameMapClear();
    return g.mapLoaded;
}

int GlyphsReady() {
    if (Locate(0, false)) return 1;
    // A glyph font is ready through its context, an outline font when the engine holds it.
    if (ServiceCurrentContext()) return 1;
    const LoadedFont* main = MainFont();
    if (main && (main->flags & (kFontFileOutline | kFontFileOther))) return OutlineFontActive() ? 1 : 0;
    if (main)
        for (std::uint32_t offset : g.shapeIndex)
            if (offset) return 1;
    return FontFlagBig();
}

int FontFlagBig() {
    return Entry(g.big) && g.bigStream ? 1 : 0;
}

int FontFlagOutline() {
    const LoadedFont* main = MainFont();
    return main && (main->flags & (kLoadedFontGlyphTable | kFontFileOutline | kFontFileOther)) ? 1 : 0;
}

// ---- Finding and loading ----

int FontFileFind(char* name, std::size_t size, int kinds, int mayAsk) {
    if (!name || size == 0) return 0;
    if (!*name) {
        if (kinds & kFontWantBig) CloseBig();
        if (kinds & kFontWantText) CloseMain();
        return 0;
    }
    FontNameCanonical(name, size);
    const std::string given = name;
    // A loaded font of that name (with or without its extension) is taken under its stored name.
    bool replaced = false;
    if (const int known = FontIndexByName(name); known >= 0) {
        CopyName(name, size, Entry(known)->name.c_str());
        replaced = true;
    }
    for (;;) {
        // 1. As named.
        if (FontFileLoad(name, kinds)) break;
        // 2. In the font directory.
        if (!replaced && !g.fontDirectory.empty() && g.fontDirectory[0] != '?') {
            const std::string path = InFolder(g.fontDirectory, BaseOf(name));
            if (FontFileLoad(path.c_str(), kinds)) {
                CopyName(name, size, path.c_str());
                if (InputShouldEchoPrompts())
                    Message(kItemSubstitute, "\nUsing %s in place of the font asked for.\n", name);
                break;
            }
        }
        // 3. The substitute the font map gives.
        if (FontMapLoad()) {
            const char* mapped = NameMapLookup(name);
            if (mapped && FontFileLoad(mapped, kinds)) {
                CopyName(name, size, mapped);
                break;
            }
        }
        // 4. The alternate font.
        std::string offered = name;
        bool askingAlternate = false;
        if (!(kinds & kFontWantNoAlternate) && !g.alternate.empty() && kinds != kFontWantShape &&
            kinds != kFontWantBig) {
            if (FontFileLoad(g.alternate.c_str(), kinds)) {
                CopyName(name, size, g.alternate.c_str());
                break;
            }
            offered = g.alternate;
            askingAlternate = true;
        }
        // 5. Asking.
        if (!mayAsk) return 0;
        char answer[kFontAnswerMax + 1];
        if (FontAsk(offered.c_str(), kinds, answer, sizeof answer) != 0) return 0;
        g.fontDirectory = FolderOf(answer);
        CopyName(name, size, answer);
        if (askingAlternate) g.alternate = answer;
        replaced = false;
    }
    if (g.lastLoad == 2 && CodePageKind() == kCodePageKindDoubleByte) return 2;
    // The same name with or without its font extension is the name given.
    return SameFontName(given.c_str(), name) ? 1 : -1;
}

int FontFileFindConst(const char* name, int kinds, int mayAsk) {
    char buffer[kPathMax];
    std::snprintf(buffer, sizeof buffer, "%s", name ? name : "");
    return FontFileFind(buffer, sizeof buffer, kinds, mayAsk) != 0 ? 1 : 0;
}

int FontFileLoad(const char* name, int kinds) {
    g.lastLoad = FontLoadInto(name, kinds);
    return g.lastLoad;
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
        case kFontFileBig: {
            if (wanted & kFontWantBig) return 1;
            const bool doubleByte = CodePageKind() == kCodePageKindDoubleByte;
            Message(kItemBigNotText, "\n%s is a %s, not a text font.\n", name,
                    doubleByte ? MsgTextOr(kFontFilesMessageGroup, kItemBigKindDouble, "double-byte big font")
                               : MsgTextOr(kFontFilesMessageGroup, kItemBigKind, "big font"));
            // Under a double-byte code page a big font may stand for the text font.
            return doubleByte && (wanted & kFontWantText) ? 2 : 0;
        }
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
    LayerDisplayTablesBuild();
    if (!g.alternate.empty()) {
        char alternate[kLegacyFontFileSize];
        std::snprintf(alternate, sizeof alternate, "%s", g.alternate.c_str());
        FontFileFind(alternate, sizeof alternate, kFontWantNoAlternate, 1);
    }
    auto entry = std::make_unique<LegacyTableEntry>();
    for (int style = first < 0 ? 0 : first; style < count; ++style) {
        const int loaded = TextStyleFontsLoad(style);
        if (loaded >= 0 && !g.styleRenamed && g.alternate.empty()) continue;
        if (!StyleFetch(style, entry.get()) || (entry->flags & kStyleErased)) continue;
        // Each font of the style looked up (asking when it cannot be found); a font found under another
        // name goes into the style.
        char name[kLegacyFontFileSize];
        std::snprintf(name, sizeof name, "%s", entry->fontFile[0] ? entry->fontFile : kStandardFontFileName);
        const int kind = (entry->flags & kStyleShapeFile) ? kFontWantShape : kFontWantText;
        if (FontFileFind(name, sizeof name, kind, 1) == -1) StyleFontNameStore(style, false, name);
        if (entry->bigFontFile[0]) {
            std::snprintf(name, sizeof name, "%s", entry->bigFontFile);
            if (FontFileFind(name, sizeof name, kFontWantBig, 1) == -1) StyleFontNameStore(style, true, name);
        }
    }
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
    g.fontDirectory.clear();
    g.mapTried.clear();
    g.mapLoaded = 0;
}

void DrawingFontTablesFree() {
    LayerDisplayTablesFree();
    FontsReleaseAll();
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
    NameMapApplyHookSet(&MapApply);
    EditingAppHooks app = EditingAppHooksGet();
    app.fontTablesResize = &FontTablesResizeNow;
    EditingAppHooksInstall(app);
}

}  // namespace drafter
