// The shape-font compiler: turns a shape-definition source file into a compiled font file.
//
// A source is plain text. Its first line may name its kind: the kind keyword "WIDE FONT" (a glyph font of
// 16-bit codes, compiled to code 16, display/fonts/shape_font_file.h) or "BIG FONT" followed by the big font's
// lead-byte ranges as comma-separated low, high pairs (compiled to code 8); any other first line is already
// a shape of an ordinary font (code 1, numbers 0..258). Every shape is a line
//     *number,count,name
// (the number decimal, or hexadecimal after a leading 0) followed by count code bytes across the next lines,
// comma-separated: decimal or 0-led hexadecimal numbers, signed where the code takes signed operands, in
// parentheses if wished. ';' starts a comment to the end of the line. Shape 0 is the font's header shape.
//
// Usage: ShapeFileCompile("myfont") finds myfont.dfs (see ShapeFileCompile), writes myfont.dff beside it
// and answers 1; on any error it prints message (300, 3) with the line and the file, then the error's own
// message, leaves any older compiled font as it was and answers 0. A file whose first 16 bytes hold "%!" is
// an outline font and goes to OutlineFontConvert.
#pragma once

#include <cstdint>

namespace drafter {

struct PagedFile;

// ---- Constants (ours; written in sources and compiled fonts users keep: never change) -------------------

// The kind keywords of a source's first line (compared upper-cased over their length).
inline constexpr const char kShapeKeywordWide[] = "WIDE FONT";  // 9 characters: kind 1
inline constexpr const char kShapeKeywordBig[] = "BIG FONT";    // 8 characters: kind 2
// The fill character that pads a short base name to 8 characters when looking for the source.
constexpr char kShapeSourceFillChar = '_';
// The line buffer (130 bytes: 128 of text) and the bytes read to look for "%!" (the first 16 of 128).
constexpr int kShapeLineBufferSize = 130;
constexpr int kShapeProbeBytes = 128;
constexpr int kShapeOutlineMarkWindow = 16;
// The message group of the compiler.
constexpr int kShapeCompileMessageGroup = 300;

// ---- Operations -------------------------------------------------------------------------------------------

// Compiles the named source (see the head of this file) → 1, or 0 after printing the error.
int ShapeFileCompile(const char* name);
// The second name under which other parts call it.
inline int ShapeFontLoad(const char* name) {
    return ShapeFileCompile(name);
}
// Converts a Type 1 outline font read from the stream into shape-font form (display/fonts/outline_font_convert.h):
// an ordinary compiled font written to outputName, or, with inMemory set, a big font held under heldName →
// nonzero on success.
int OutlineFontConvert(PagedFile* stream, const char* outputName, const char* heldName, int inMemory);

// Compiles the source file at path into the compiled font at outputPath (the build's font tool and the
// tests) → 1, or 0 after printing the error. No extension search.
int ShapeFileCompileTo(const char* path, const char* outputPath);

}  // namespace drafter
