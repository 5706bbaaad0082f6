// Font files: finding a font file by name, telling its kind, keeping the loaded fonts, making a text
// style's fonts current and locating the record of a character code in them.
//
// This is the least form of the font-file loader that text drawing needs: fonts are looked for as named,
// then in the drawing's folder, then in the program's font folder (where the build puts plain.dff and
// plainbig.dff); there is no prompt, font map or alternate font yet. A loaded font stays in the loaded-font
// table until FontsReleaseAll (the end of a drawing). One main font and one big font are current at a time;
// a glyph font becomes current as a FontContext made by the glyph-font module (GlyphContextMakerSet,
// display/fonts/shape_font_file.h). Outline fonts (Type 1 and TrueType-form files) open through OutlineFontOpen and
// enter the drawing's text-font table; a Type 1 file named as a big font is converted in memory
// (OutlineFontConvert) and its characters are located in that image like those of a big-font file.
//
// Usage: FontFilesInstall() at start-up (ProgramStart) installs FontLoaderServices for display/, the shape
// services' loader and range (entities/shape.h; the name look-up is left as the text-drawing module sets
// it), the tolerance frames' font look-up and the editing layer's font-table resize. Then
// TextStyleFontsLoad(style) (entities/shape.h) makes a style's fonts current and GlyphLocate(code)
// (display/fonts/shape_font_file.h) positions the font stream at a character's record.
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

// ---- Folders ----------------------------------------------------------------------------------------------

// The program's font folder: where the build puts the compiled fonts (its own default without a call; null
// restores it). The drawing's folder is the directory of the current drawing, set by whoever opens one
// (null or "" clears it).
void FontProgramFolderSet(const char* folder);
const char* FontProgramFolder();
void FontDrawingFolderSet(const char* folder);

// ---- Finding and loading ------------------------------------------------------------------------------------

// Finds and loads a font file for name (size bytes; may be rewritten with the name found). An empty name
// with kind 4 clears the big font, with kind 1 the main font → 0. Otherwise 1 when loaded under the name
// given, -1 when loaded under another (written into name), 0 when none could be loaded. mayAsk is accepted
// and ignored (no prompt yet).
int FontFileFind(char* name, std::size_t size, int kinds, int mayAsk);
// The same for callers that cannot take a changed name (the tolerance frames' symbol font): 1 or 0.
int FontFileFindConst(const char* name, int kinds, int mayAsk);
// Loads the font of that path or name (the table first, then the folders, with the compiled-font extension
// when the name has none) and makes it current → non-zero when loaded.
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

// ---- Text styles --------------------------------------------------------------------------------------------

// Loads the fonts of every text style from index first on; failures are reported by the loader → the number
// of styles.
int TextStyleFontsLoadAll(int first);
// Keeps the per-style tables the size of the text-style table (the editing layer calls it through its hook).
void FontTablesResizeNow();

// ---- Release ------------------------------------------------------------------------------------------------

// Frees every loaded font, the current font's stream and index, the glyph tables and contexts, and clears the
// big font (end of a drawing).
void FontsReleaseAll();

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
