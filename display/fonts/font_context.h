// Font contexts and glyph fonts, and the pen geometry both shape interpreters share.
//
// Shape byte codes (display/fonts/shape_codes.h names the language) are executed by two interpreters: the stream
// interpreter of text drawing (display/fonts/text_draw.h), which reads a compiled shape font's records from its
// file, and the glyph interpreter here, which runs over a glyph font held whole in memory. Both keep their
// pen, scale, position stack, direction table and extents in a ShapePen and draw through the routines of
// this module (segments, displacements, octant, fractional and bulge arcs, over- and underlines), so the same
// program draws the same segments on either path.
//
// A FontContext is a font held as an object: a glyph font (a table of glyphs indexed by 16-bit character
// codes) with its own pen, text transform and extents. The font-file loader makes one over each glyph table
// it loads (FontContextConstruct, through the maker TextDrawInstall sets with GlyphContextMakerSet) and makes
// it the current font; text drawing then hands whole strings to it:
//
//     FontContext* ctx = FontContextConstruct(&table);   // over a loaded glyph table
//     FontContextBegin(ctx, params);     // pushes the text transform as the entity matrix
//     FontContextDrawText(ctx, "AB%%d", 1, -1, 0);
//     EntityMatrixPop();
//     FontContextRelease(ctx);
//
// Segments leave in world coordinates through the font vector output (FontVectorOutputSet; start-up installs
// the command layer's world segment output); arcs and circles of glyphs are drawn as the current entity
// through the current-entity hook (FontCurrentEntityDrawSet), or as chords through the vector output when no
// hook is installed. In a measure mode nothing is drawn: every segment widens the extents box instead.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/fonts/shape_codes.h"
#include "display/fonts/shape_font_file.h"
#include "entities/text.h"
#include "geometry/point_vector.h"
#include "geometry/transform34.h"

namespace drafter {

struct TextDrawParams;

// ---- Messages -----------------------------------------------------------------------------------------

// Glyph fonts: (570,2) no glyph for a code, (570,3) a glyph that could not be drawn; the glyph interpreter:
// (571,1) an invalid byte, (571,2) the position stack is full, (571,3) the position stack is empty.
constexpr int kGlyphMessageGroup = 570;
constexpr int kGlyphCodeMessageGroup = 571;

// ---- Constants (choices of this program; the language's own tables are in display/fonts/shape_codes.h) ------

// Measuring an arc: spans above this angle widen by the circle's four axis points.
constexpr double kArcMeasureThreshold = 1.5707963267948966;
// The overline and underline offsets from the baseline, in text units (unit height).
constexpr double kOverlineOffset = 1.2;
constexpr double kUnderlineOffset = -0.2;
// The lowest value of an empty extents box; its highest value is the negative.
constexpr double kFontExtentsLarge = 1e20;
// Chords a fallback arc draws per octant (no current-entity hook installed).
constexpr int kFallbackChordsPerOctant = 4;
// Oblique angles of this magnitude or less are no oblique.
constexpr double kTextAngleTolerance = 1e-10;

// ---- The shared pen state -------------------------------------------------------------------------------

// The extents box of measuring: lowest x, highest x, lowest y, highest y (the order of TextBox).
using ShapeBox = TextBox;
void ShapeBoxSetEmpty(ShapeBox* box);

// What one interpreter keeps while it draws: the measure mode (0 draw, 1 measure drawn strokes, 2 measure
// strokes and moves, 3 as 2 while a blank is measured), the pen and the next position (world), the vector
// scale and the height value (the scale of a character is height value / above-baseline size, divided and
// multiplied by codes 3 and 4), the position stack, the pen-down, skip and vertical flags, the direction
// table (the text transform applied to the sixteen steps), the text transform itself, the open over- and
// underline, and the extents box that measuring widens.
struct ShapePen {
    int measure = 0;
    Point3 pen;
    Point3 next;
    double scale = 1.0;
    double height = 1.0;
    double aboveBaseline = 1.0;
    Point3 stack[kShapeStackDepth];
    int depth = 0;
    int penDown = 1;
    int skip = 0;
    int vertical = 0;
    int overline = 0;
    int underline = 0;
    Point3 overlineStart;
    Point3 underlineStart;
    Point3 dirs[16];
    Transform34 transform{};
    // The local transform of the text (insertion, scale, rotation, oblique) composed onto the base.
    Transform34 local{};
    ShapeBox* box = nullptr;
};

// Widens the box by the x and y of both points.
void ShapeBoxWiden(ShapeBox* box, const Point3& a, const Point3& b);
// Sets up a text on the pen (what TextBegin does for shape fonts): scale and height value 1, empty stack,
// skip cleared; pushes the entity matrix (the object-coordinate matrix of the current extrusion when drawing
// and the extrusion is not the world z axis, else the current matrix), puts the pen at the insertion point
// through it, composes the local transform of insertion, scale, rotation and oblique onto it and computes
// the direction table. The caller pops the entity matrix when the text is done.
void ShapePenBegin(ShapePen* p, const TextDrawParams& params, int extrusion);
// Recomputes the direction table unless directions 0 and 4 already match the transform's first columns.
void ShapePenDirections(ShapePen* p);
// One segment from the pen to the next position: nothing in draw mode with the pen up; in draw mode with
// the pen down to the vector output; measure mode 1 widens by pen-down segments only, 2 and 3 by every one.
// With advance the pen becomes the next position.
void ShapePenSegment(ShapePen* p, int advance);
// The geometry of the commands, on the pen (operands as the language reads them, signed bytes already
// converted): a vector of length len in a direction nibble, a displacement, the three arcs. Arcs and circles
// show as segments do: drawn with the pen down, measured with the pen down or in measure mode 2 and 3; with
// the pen up they only move it.
void ShapeVector(ShapePen* p, int len, int direction);
void ShapeDisplacement(ShapePen* p, int dx, int dy);
void OctantArc(ShapePen* p, int radius, int octants);
void FractionalArc(ShapePen* p, int startOffset, int endOffset, int radiusHigh, int radiusLow, int octants);
void BulgeArc(ShapePen* p, int dx, int dy, int bulge);
// Over- and underline: c 'O' or 'U' toggles that line (a pending one is drawn, else one starts at the pen),
// 0 draws both pending lines.
void ShapeDecorationToggle(ShapePen* p, int c);
// Draws a pending line (0 overline, 1 underline) from its start to the pen at its offset, without advancing.
void ShapeDecorationDraw(ShapePen* p, int which);

// ---- Output hooks ---------------------------------------------------------------------------------------

// The vector output of both interpreters: a segment in world coordinates. Without it segments go to the
// entity drawing's segment hook, mapped back through the entity matrix.
using FontVectorFn = void (*)(const Point3* from, const Point3* to);
FontVectorFn FontVectorOutputSet(FontVectorFn output);
// The current-entity drawing of arcs (type 8) and circles (type 3) set up in the entity record, in the
// coordinates of the entity matrix (the text transform). Without it arcs are drawn as chords.
using FontCurrentEntityDrawFn = void (*)(int useLinetype, int arg);
FontCurrentEntityDrawFn FontCurrentEntityDrawSet(FontCurrentEntityDrawFn draw);

// ---- The flag that stops drawing loops ------------------------------------------------------------------

// Set (by a user break) to stop the drawing of texts and shapes: the interpreters stop after the current
// byte and answer a failure.
extern volatile std::int32_t DrawingAbortFlag;

// ---- Glyphs and the glyph table -----------------------------------------------------------------------------

// The glyph table itself is the loader's (GlyphTable, display/fonts/shape_font_file.h); SparseTableGet is entry n
// of its two-level table (null: no page or no entry).
inline const GlyphRecord* SparseTableGet(const GlyphTable* table, unsigned n) {
    return GlyphRecordGet(table, static_cast<int>(n));
}
// The glyph record's kind test: 1 when the record holds a glyph (a name with its NUL), else 0 (null too).
int GlyphRecordIs(const GlyphRecord* glyph);

// ---- FontContext ------------------------------------------------------------------------------------------

// Glyph-font kinds: codes from the code page, a double-byte font whose lead bytes are the high bytes with a
// glyph block, no '?' substitute.
constexpr int kFontContextKindCodePage = 0;
constexpr int kFontContextKindDoubleByte = 1;
constexpr int kFontContextKindNoSubstitute = 2;
// The per-character spacing record (display/fonts/text_draw.h) the contexts step.
struct CharSpacingRecord;

class FontContext {
public:
    virtual ~FontContext();
    // Draws one character code → 1 drawn, 0 failed (its message printed).
    virtual int DrawCode(unsigned code) = 0;
    // Draws a pending overline (0) or underline (1).
    virtual void DrawDecoration(int which);
    // Widens the context's extents by two points.
    virtual void ExtentsWiden(const Point3& a, const Point3& b);

    ShapePen pen;
    ShapeBox extents;
    // The glyph table (the loader's; it outlives the context), the number of its pages with glyphs.
    const GlyphTable* table = nullptr;
    std::uint16_t rangeCount = 0;
    int loaded = 0;
    int kind = kFontContextKindCodePage;
    // The font's above-baseline and below-baseline sizes in units.
    double aboveBaseline = 1.0;
    double belowBaseline = 0.0;

protected:
    FontContext();
};

// The glyph-font context: its glyphs drawn by the glyph interpreter.
class GlyphFontContext : public FontContext {
public:
    GlyphFontContext();
    ~GlyphFontContext() override;
    int DrawCode(unsigned code) override;
    // Glyph-nesting depth of code 7.
    int nesting = 0;
};

// FontContextConstruct: a glyph context over a loaded glyph table: its kind (the table's type), metrics and
// page count (null without memory or table). The context does not own the table.
FontContext* FontContextConstruct(const GlyphTable* table);
// Frees a context (the release of the glyph-context maker).
void FontContextRelease(FontContext* context);

// Starts a text on the context (TextBegin on its own pen): pushes the text transform as the entity matrix,
// empties its extents.
// extrusion 0 keeps the current entity matrix as the text's base (the caller already set up the entity's
// coordinate system).
void FontContextBegin(FontContext* ctx, const TextDrawParams& params, int extrusion = 1);
// Draws (draw 1) or counts (draw 0) a byte string (length < 0: up to its NUL) → characters; raw skips "%%".
int FontContextDrawText(FontContext* ctx, const char* text, int draw, int length, int raw);
// The same over 16-bit codes ending with 0.
int FontDrawCodes(FontContext* ctx, const std::uint16_t* codes, int draw, int raw);
// One byte or double-byte code: converted through the code page for kind 0, then DrawCode.
int FontContextDrawChar(FontContext* ctx, unsigned code);
int FontContextDrawCode(FontContext* ctx, unsigned code);
// GlyphDraw: the glyph of a code ('?' when absent, unless kind 2) → 1 drawn, 0 after (570,2) or (570,3).
int GlyphDraw(GlyphFontContext* ctx, unsigned code);
// Runs a glyph's byte codes on the context → 1, or 0 for code 15 or bytes that end early.
int GlyphInterpret(const GlyphRecord* glyph, GlyphFontContext* ctx);

// Accessors.
void FontContextPenGet(const FontContext* ctx, Point3* out);
void FontContextPenSet(FontContext* ctx, const Point3* in);
void FontContextMeasureSet(FontContext* ctx, int mode);
void FontContextVerticalSet(FontContext* ctx, int vertical);
void FontContextExtentsGet(const FontContext* ctx, double out[4]);
// 1 when the context has a glyph for the code (converted through the code page for kind 0).
int FontContextHasGlyph(const FontContext* ctx, unsigned code);
// Copies the glyph's name into buffer (size bytes; an absent name copies "") → 1, or 0 without a glyph.
int FontContextGlyphName(const FontContext* ctx, unsigned code, char* buffer, std::size_t size);
int FontContextIsKind1(const FontContext* ctx);
// A lead byte: its low 8 bits are non-zero and a glyph block exists for it.
int FontContextIsLeadByte(const FontContext* ctx, unsigned byte);

}  // namespace drafter
