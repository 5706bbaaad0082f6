// Font files: finding a font file by name, telling its kind, keeping the loaded fonts, making a text
// style's fonts current and locating the record of a character code in them.
//
// FontFileFind looks for a font, stopping at the first success: as named (FontFileLoad: the loaded-font
// table, then the file as named, in the drawing's folder and in the program's font folder, with the compiled-
// font extension and with a short base name filled to 8 characters, then along the support path); in the
// font directory (FontDirectoryStore: empty or beginning with '?' is not searched); as the font map file
// (fonts.dfa, or the FontMapFile setting; foundation/name_map.h) maps the name; as the alternate font
// (FontAlternateStore); and, when the caller allows it, by asking: the file-name prompt, and without a
// dialog a question on the command line, where an empty line, a cancel or the end of the input gives up (a
// batch run never waits). A font found under another name answers -1 and leaves that name in the caller's
// buffer; TextStyleFontsLoadAll stores such a name into the text style.
//
// A loaded font stays in the loaded-font table until FontsReleaseAll (the end of a drawing, through
// DrawingFontTablesFree). One main font and one big font are current at a time; a glyph font becomes
// current as a FontContext made by the glyph-font module (GlyphContextMakerSet,
// display/fonts/shape_font_file.h). Outline fonts (Type 1 and TrueType-form files) open through
// OutlineFontOpen and enter the drawing's text-font table; a Type 1 file named as a big font is converted in
// memory (OutlineFontConvert) and its characters are located in that image like those of a big-font file.
//
// Usage: FontFilesInstall() at start-up (ProgramStart) installs FontLoaderServices for display/, the shape
// services' loader and range (entities/shape.h; the name look-up is left as the text-drawing module sets
// it), the tolerance frames' font look-up, the editing layer's font-table resize and the font map's apply
// hook (NameMapApplyHookSet). Then TextStyleFontsLoad(style) (entities/shape.h) makes a style's fonts
// current and GlyphLocate(code) (display/fonts/shape_font_file.h) positions the font stream at a character's
// record.
//
// Fonts are outside input: a damaged or truncated font answers a failure (0) or draws '?', never fatal.
#pragma once

#include <cstddef>
#include <cstdint>

namespace drafter {

// ---- Requested kinds --------------------------------------------------------------------------------------

constexpr int kFontWantText = 1;         // a text font
constexpr int kFontWantShape = 2;        // a shape file
constexpr int kFontWantBig = 4;          // a big font
constexpr int kFontWantNoAlternate = 8;  // no alternate font
// Message group of the font files (ours): 7 unrecognised file, 8 file too short, 13..20 kind checks, 21
// substitute found.
constexpr int kFontFilesMessageGroup = 305;
// Loaded-font flags beside the kind code (low byte): the entry has a glyph table.
constexpr int kLoadedFontGlyphTable = 0x10;

// The setting naming the font map file (fonts.dfa when it is empty).
inline constexpr const char* kFontMapSetting = "FontMapFile";
// The longest answer to the font question that is kept.
constexpr int kFontAnswerMax = 79;

// ---- Folders ----------------------------------------------------------------------------------------------

// The program's font folder: where the build puts the compiled fonts (its own default without a call; null
// restores it). The drawing's folder is the directory of the current drawing, set by whoever opens one
// (null or "" clears it).
void FontProgramFolderSet(const char* folder);
const char* FontProgramFolder();
void FontDrawingFolderSet(const char* folder);

// The font directory: searched for a font's base name when it is not found as named (empty: none; '?' at
// its start: not searched). An answer to the font question sets it to the answer's directory;
// FontsReleaseAll empties it.
void FontDirectoryStore(const char* directory);
const char* FontDirectory();
// The alternate font: loaded in place of a text font that cannot be found (empty: none).
void FontAlternateStore(const char* name);
const char* FontAlternate();
// The canonical-names setting (off by default): while on, FontNameCanonical lower-cases base names.
void FontNamesCanonicalStore(int on);
// Lower-cases the base name and extension of name while the setting is on → 1 when the name changed.
int FontNameCanonical(char* name, std::size_t size);
// Loads the font map file of the FontMapFile setting (else fonts.dfa, along the support path, else as
// named) → 1 when a map is loaded. A file that cannot be read is not tried again until FontsReleaseAll.
int FontMapLoad();

// ---- Finding and loading ------------------------------------------------------------------------------------

// Finds and loads a font file for name (size bytes; may be rewritten with the name found). An empty name
// with kind 4 clears the big font, with kind 1 the main font → 0. Otherwise 1 when loaded under the name
// given, -1 when loaded under another (written into name), 2 when a big font stands for the text font under
// a double-byte code page, 0 when none could be loaded (or the question was cancelled). mayAsk 0 never asks.
int FontFileFind(char* name, std::size_t size, int kinds, int mayAsk);
// The same for callers that cannot take a changed name (the tolerance frames' symbol font): 1 or 0.
int FontFileFindConst(const char* name, int kinds, int mayAsk);
// Loads the font of that path or name (the table first, then the folders, with the compiled-font extension
// when the name has none) and makes it current → the kind check's answer (1, or 2), 0 when not loaded.
int FontFileLoad(const char* name, int kinds);
// 1 when a font of the flags may serve the request, else the kind message and 0 (2: a big font asked as a
// text font under a double-byte code page).
int FontKindCheck(int requested, int fontFlags, const char* name);
// The loaded-font entry of that file name, or -1.
int FontIndexByName(const char* name);
// Makes entry current (a big font into the big-font slot) → 1, 0 on failure.
int FontActivate(int entry);
// Removes the compiled-font or source extension the name ends with → 1 when one was removed.
int FontExtensionStrip(char* name);

// 1 when the current fonts can draw: a glyph is found for code 0, the current font is a glyph or outline
// font that is ready, the shape index holds a shape, or a big font is current; else 0.
int GlyphsReady();
// 1 when a big font is current; 1 when the current main font is a glyph or outline font.
int FontFlagBig();
int FontFlagOutline();

// ---- Text styles --------------------------------------------------------------------------------------------

// Rebuilds the layer display tables, looks up the alternate font (when set), then makes the fonts of every
// text style from index first on current; a style whose fonts were not found as named (or every style
// while an alternate font is set) has its fonts looked up, asking when needed, and a font found under
// another name is stored into the style → the number of styles.
int TextStyleFontsLoadAll(int first);
// Keeps the per-style tables the size of the text-style table (the editing layer calls it through its hook).
void FontTablesResizeNow();

// ---- Release ------------------------------------------------------------------------------------------------

// Frees every loaded font, the current font's stream and index, the glyph tables and contexts, clears the
// big font, empties the font directory and forgets the font map file tried (end of a drawing).
void FontsReleaseAll();
// Frees the layer display tables, then FontsReleaseAll (the drawing's database goes).
void DrawingFontTablesFree();

// ---- State, for tests -------------------------------------------------------------------------------------

// The number of loaded fonts; the kind flags of entry i (-1 out of range); the stored file name of entry i.
int FontLoadedCount();
int FontLoadedFlags(int entry);
const char* FontLoadedName(int entry);
// The current main font's and big font's entries (-1 none).
int FontCurrentEntry();
int FontCurrentBigEntry();

// ---- Start-up -------------------------------------------------------------------------------------------------

void FontFilesInstall();

}  // namespace drafter
