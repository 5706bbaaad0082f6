// Text drawing with shape fonts: single-line text and single shapes drawn and measured with the current font.
//
// TextBegin sets up a text from its placement values (the text transform becomes the entity matrix, which
// the caller pops when the text is done); TextDrawString walks a string ("%%" control codes, double-byte
// characters, backslash escapes, blanks in measure mode) and ShapeCharDraw runs the stream interpreter of
// shape byte codes over the current shape font, reading each character's record from the font file on
// demand. When the current font is a glyph font (a FontContext, display/fonts/font_context.h) the same entry points
// hand the work to it. Measuring (TextExtents, TextBoxCorners, ShapeExtents) runs the same drawing with the
// output switched to the extents box, which is the text box of entities/text.h (TextBoxGlobal).
//
//     TextDrawWithFont(rotation, height, &at, widthFactor, oblique, flags);   // TextBegin
//     TextDrawString({text, 1, -1, 0});
//     EntityMatrixPop();
//
// The font files themselves belong to the font-file loader of the application layer, which this module
// reaches through the loader's services (FontLoaderServices, display/fonts/shape_font_file.h): GlyphLocate positions
// the font stream at a character's record, FontFlagWord, the current glyph font and the big font's ranges.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/fonts/font_context.h"
#include "geometry/point_vector.h"

namespace drafter {

// ---- Messages ---------------------------------------------------------------------------------------------

// (302,1) no character for a code, (302,2) the position stack is full, (302,3) the position stack is empty,
// (302,4) an invalid byte in a shape.
constexpr int kTextDrawMessageGroup = 302;

// ---- Constants (choices of this program unless noted) -------------------------------------------------------

// Bytes of the read-ahead buffer over the font stream.
constexpr int kShapeReadAhead = 64;
// Text flags of TextDrawParams: mirrored in x (backward), mirrored in y (upside down).
constexpr std::int32_t kTextFlagBackward = 2;
constexpr std::int32_t kTextFlagUpsideDown = 4;

// ---- Parameters and records --------------------------------------------------------------------------------

// What starts every text: rotation (radians), height, insertion point (z the elevation), width factor,
// oblique angle (radians), flags (kTextFlagBackward, kTextFlagUpsideDown).
struct TextDrawParams {
    double rotation = 0.0;
    double height = 1.0;
    const Point3* at = nullptr;
    double widthFactor = 1.0;
    double oblique = 0.0;
    std::int32_t flags = 0;
};

// The per-text table of adjusted character positions (made by the graphics data objects for texts with a
// spacing factor): values[0] the running character index, values[1] the x where the first character starts,
// values[2 + k] the adjusted end x of character k; capacity counts the values.
struct CharSpacingRecord {
    double factor = 1.0;
    std::size_t capacity = 0;
    double* values = nullptr;
};
// The record of the text being drawn (null: none).
CharSpacingRecord* CharSpacingRecordSet(CharSpacingRecord* record);
CharSpacingRecord* CharSpacingRecordCurrent();

// The arguments of TextDrawString: the text, draw (0 only counts), length (< 0: up to the NUL), raw (1
// skips "%%" codes).
struct TextStringArgs {
    const char* text = nullptr;
    int draw = 1;
    int length = -1;
    int raw = 0;
};

// ---- The font ---------------------------------------------------------------------------------------------

// The current glyph font (FontCurrentContext when the font flag word says the font is one), or null.
FontContext* CurrentGlyphFont();
// The vertical-text flag of the text style being drawn (read only while drawing; the loader sets it).
void TextVerticalSet(int vertical);
int TextVertical();

// ---- The module's state --------------------------------------------------------------------------------------

// The pen state of the shape path (its box is the text box of entities/text.h).
ShapePen* TextDrawPen();
// The measure mode (0 draw, 1 strokes, 2 strokes and moves).
void TextMeasureModeSet(int mode);
int TextMeasureMode();
// The style values TextExtents measures with: the text style's legacy index, width factor, oblique, flags.
struct TextCurrentStyle {
    int styleIndex = 0;
    double widthFactor = 1.0;
    double oblique = 0.0;
    std::int32_t flags = 0;
};
TextCurrentStyle* TextStyleCurrent();
// The shape style (its legacy index) ShapeExtents loads.
void ShapeStyleCurrentSet(int styleIndex);

// ---- Drawing -------------------------------------------------------------------------------------------------

// extrusion 0 keeps the current entity matrix as the text's base (the caller set up the entity's coordinate
// system itself).
void TextBegin(const TextDrawParams& params, int extrusion = 1);
// The shape path of TextDrawWithFont: TextBegin with all parameters.
void TextDrawWithFont(double rotation, double height, const Point3* at, double widthFactor, double oblique,
                      std::int32_t flags);
void TextPenGet(Point3* out);
void TextPenSet(const Point3* in);
// → the characters processed.
int TextDrawString(const TextStringArgs& args);
// One character or shape by code → 0, or -1 after its message; wide marks a 16-bit code.
int ShapeCharDraw(unsigned code, int wide);
// A segment from the pen to the next position (see ShapePenSegment).
void ShapeSegment(Point3* pair, int penDown, int advance);
void TextExtentsAdd(const Point3* a, const Point3* b);
// The per-character step of the spacing record.
void CharSpacingStep(int measure, ShapePen* p, int isBlank);

// ---- Measuring ----------------------------------------------------------------------------------------------

// The box of a text in the extents (TextBoxGlobal) → 0, or -1 with a zero box when nothing was measured.
// Measures a text with the fonts already made current (no font load): grows the text box, glyph fonts'
// extents included.
void TextMeasureLoaded(const char* text, double height, int withMoves, int length, int raw, double widthFactor,
                       double oblique, std::int32_t flags);
int TextExtents(const char* text, double height, int withMoves, int length, int raw);
// The unit-height box of a text without width factor, oblique or mirroring, as four corners (low x, low y),
// (high x, low y), (high x, high y), (low x, high y) → TextExtents' answer.
int TextBoxCorners(const char* text, Point3 out[4], int length, int raw);
// The box of one shape of the current shape style's font → 0 or -1.
int ShapeExtents(unsigned number, double height);

// ---- Queries --------------------------------------------------------------------------------------------------

int FontIsLeadByte(unsigned byte);
// The name of a shape or character into buffer (size bytes) → 0, or -1 when there is none.
int ShapeNameFind(unsigned number, char* buffer, std::size_t size);
int CharDefined(unsigned code);
int CharDefinedNoOutline(unsigned code);

// ---- Start-up -----------------------------------------------------------------------------------------------

// Fills the entity layer's text measuring services, the entity drawing's text seams and the shape seam.
void TextDrawInstall();

}  // namespace drafter
