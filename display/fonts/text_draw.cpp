/*
 * Turns strings and single shape codes into pen strokes, or into a bounding box while a measure
 * mode is on. TextBegin sets up one shared pen, TextDrawString splits a string into codes,
 * ShapeCharDrawCounted picks the font engine for a code, and StreamInterpret runs a shape record's
 * bytes as pen commands. Measuring takes the same drawing path and reads the shared text box
 * afterwards. The pen, read-ahead buffer, style and spacing record are file-level state, so one
 * text must finish before another begins. Each set-up leaves a matrix pushed, which
 * EntityMatrixPop must undo. TextDrawInstall registers the callbacks for entity drawing and the
 * font services.
 */
#include "display/fonts/text_draw.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "display/annotation_primitives.h"
#include "display/entity_draw.h"
#include "display/fonts/outline_fonts.h"
#include "display/fonts/shape_codes.h"
#include "display/fonts/shape_font_file.h"
#include "display/viewport_chain.h"
#include "entities/shape.h"
#include "entities/text.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/stream.h"

namespace drafter {

namespace {

// The state of the shape path.
struct TextDrawState {
    ShapePen pen;
    // The read-ahead buffer over the font stream: the buffered bytes and the read position in them.
    std::uint8_t buffer[kShapeReadAhead];
    int count = 0;
    int at = 0;
    // Bytes read of the record being run (a record never runs past kShapeMaxNameBytes + kShapeMaxCodeBytes).
    int used = 0;
    // Sub-shape nesting depth.
    int nesting = 0;
};
TextDrawState g_state;
// Read by TextExtents for the style index, width factor, oblique angle and flags. TextBoxCorners
// changes it for the length of one measurement and then puts it back.
TextCurrentStyle g_style;
int g_shapeStyle = 0;
// Kept as 0 or 1. TextBegin copies it into the pen, so a change takes effect at the next text, not
// in the one being drawn.
int g_vertical = 0;
// Held by pointer only: whoever sets it keeps ownership and must keep it alive until it is
// replaced. Null turns the spacing step off.
CharSpacingRecord* g_spacing = nullptr;
// The box the entity drawing's seams last measured.
Point3 g_lastCorners[4];

// The box pointer is fetched again on each access, so strokes measured through this pen go to the
// current text box.
ShapePen& Pen() {
    ShapePen& p = g_state.pen;
    p.box = TextBoxGlobal();
    return p;
}

// With count and at equal, the next ReadByte has to refill. This must be called whenever the
// stream is repositioned, or bytes from the old place would be run as commands.
void ReadAheadEmpty() {
    g_state.count = 0;
    g_state.at = 0;
}

// Refills the read-ahead buffer → 1, or 0 at the stream's end or on a failure.
int ReadAheadFill(PagedFile* stream) {
    const std::size_t n = StreamRead(g_state.buffer, 1, sizeof g_state.buffer, stream);
    if (n == 0) return 0;
    g_state.count = static_cast<int>(n);
    g_state.at = 0;
    return 1;
}

// The next byte of the record → 1, or 0 at the stream's end, on a failure or past the record's limit.
inline int ReadByte(PagedFile* stream, std::uint8_t* out) {
    // Counts consumed bytes, not buffered ones, so a record without an end code stops here with a
    // failure instead of running on into what follows it.
    if (g_state.used >= kShapeMaxNameBytes + 1 + kShapeMaxCodeBytes) return 0;
    if (g_state.at >= g_state.count && !ReadAheadFill(stream)) return 0;
    *out = g_state.buffer[g_state.at++];
    ++g_state.used;
    return 1;
}

// The logical position of the stream: its position less what is still buffered.
long LogicalPosition(PagedFile* stream) {
    // For example, with the stream at 512, 256 bytes buffered and 10 of them consumed, the result
    // is 512 - 246 = 266. Seeking back to that value resumes at the next unread byte.
    const long position = StreamTell(stream);
    return position < 0 ? -1 : position - (g_state.count - g_state.at);
}

// Reads the byte as two's complement: 0x7F gives 127, 0xFF gives -1 and 0x80 gives -128.
int Signed(std::uint8_t b) {
    return static_cast<int>(static_cast<std::int8_t>(b));
}

// Reads n operand bytes → 1, or 0 when the record ends.
int ReadOperands(PagedFile* stream, std::uint8_t* out, int n) {
    for (int i = 0; i < n; ++i)
        if (!ReadByte(stream, &out[i])) return 0;
    return 1;
}

// Code 9 or 13: pairs (and bulges) up to the pair (0, 0); skipping moves nothing → 1, or 0 when the record
// ends.
int RunList(PagedFile* stream, ShapePen& p, int withBulge, int skipping) {
    for (;;) {
        std::uint8_t xy[2];
        if (!ReadOperands(stream, xy, 2)) return 0;
        // The end pair is tested before the bulge is read, because the closing (0, 0) carries no
        // bulge byte even in a bulge list.
        if (xy[0] == 0 && xy[1] == 0) return 1;
        std::uint8_t h = 0;
        // Read even when skipping, so that the next pair starts at the right byte.
        if (withBulge && !ReadByte(stream, &h)) return 0;
        if (skipping) continue;
        if (withBulge)
            BulgeArc(&p, Signed(xy[0]), Signed(xy[1]), Signed(h));
        else
            ShapeDisplacement(&p, Signed(xy[0]), Signed(xy[1]));
    }
}

int ShapeCharDrawCounted(unsigned code, int wide);

// The extended sub-shape (7 0): code, cell origin, width and height (display/fonts/shape_codes.h). The sub-shape is
// drawn from the origin, its font's above-baseline size filling the cell's height (the width scales x
// likewise), and the pen goes on from where it ended.
int ExtendedSubShape(PagedFile* stream, std::uint8_t first) {
    // The caller has already taken the first of the extended bytes, which is why one fewer is read
    // here.
    std::uint8_t rest[kShapeSubShapeExtendedBytes - 1];
    if (!ReadOperands(stream, rest, kShapeSubShapeExtendedBytes - 1)) return -1;
    ShapePen& p = Pen();
    // The code is two bytes, high byte first: 0x82 followed by 0xA0 gives 0x82A0.
    const unsigned code = static_cast<unsigned>(first) << 8 | rest[0];
    const int width = rest[3], height = rest[4];
    const int down = p.penDown;
    // The move to the cell origin must leave no stroke, so the pen is lifted for it and then put
    // back as it was.
    p.penDown = 0;
    ShapeDisplacement(&p, Signed(rest[1]), Signed(rest[2]));
    p.penDown = down;
    // The sub-shape sets its own scale from its own font, and the stretch below alters the
    // transform and the direction table. All of these are saved so that the caller's record goes
    // on in its own units.
    const double savedScale = p.scale, savedHeight = p.height;
    const Transform34 savedTransform = p.transform;
    Point3 savedDirs[16];
    std::memcpy(savedDirs, p.dirs, sizeof savedDirs);
    if (height > 0) {
        // The cell height is in the caller's font units. With a scale of 0.1 and a height byte of
        // 10, the pen height becomes 1.0; a sub-shape font with 20 units above the baseline then
        // gets a scale of 1.0 / 20 = 0.05.
        p.height = height * p.scale;
        // A zero height leaves both size and proportions alone, which also keeps the division
        // below from dividing by zero.
        if (width > 0 && width != height) {
            // Stretch x by width / height for the sub-shape.
            const double k = static_cast<double>(width) / height;
            // Only column 0, the x axis, is scaled: a width of 20 and a height of 10 double x and
            // leave y unchanged. The mask and the directions come from the matrix, so both are
            // renewed after it.
            for (int r = 0; r < 3; ++r) p.transform.m[r][0] *= k;
            UpdateTransformMask(&p.transform);
            p.transform.mask |= kTransformGeneral;
            ShapePenDirections(&p);
        }
    }
    // The result is kept until the state is restored, so a failed sub-shape also leaves the
    // caller's scale and transform intact.
    const int result = ShapeCharDrawCounted(code, 1);
    p.scale = savedScale;
    p.height = savedHeight;
    p.transform = savedTransform;
    std::memcpy(p.dirs, savedDirs, sizeof savedDirs);
    return result;
}

// Runs one record from the stream's position (after GlyphLocate) → 0, or -1.
int StreamInterpret(PagedFile* stream, unsigned code) {
    ShapePen& p = Pen();
    std::uint8_t b = 0;
    // The name.
    do {
        if (!ReadByte(stream, &b)) return -1;
    } while (b != 0);
    // A record starts with the pen down, whatever state the previous character left. The name
    // bytes before it are only stepped over.
    p.penDown = 1;
    for (;;) {
        if (!ReadByte(stream, &b)) return -1;
        // A vector packs two values in one byte: 0x24 gives 2 from the high four bits, its length,
        // and 4 from the low four, its direction.
        if (b >= kShapeCodeVectorFirst) {
            // The skip flag covers exactly one command. Each command still reads its operands,
            // then clears the flag instead of acting, so the stream stays in step.
            if (p.skip)
                p.skip = 0;
            else
                ShapeVector(&p, b >> 4, b & 15);
        } else {
            std::uint8_t op[5];
            switch (b) {
                case kShapeCodeEnd:
                    p.skip = 0;
                    // Reached at the end of nested records too, but CharSpacingStep returns at
                    // once while the nesting depth is above zero, so a character is counted once.
                    CharSpacingStep(p.measure, &p, code == ' ');
                    return 0;
                case kShapeCodePenDown:
                case kShapeCodePenUp:
                    // While measuring, the point where the pen goes down is added to the box by
                    // itself, before any stroke starts from it.
                    if (b == kShapeCodePenDown && p.measure) TextExtentsAdd(&p.pen, &p.pen);
                    if (p.skip)
                        p.skip = 0;
                    else
                        p.penDown = b == kShapeCodePenDown;
                    break;
                case kShapeCodeScaleDivide:
                case kShapeCodeScaleMultiply:
                    if (!ReadByte(stream, op)) return -1;
                    if (p.skip) {
                        p.skip = 0;
                    } else if (op[0] != 0) {  // a zero operand would make the scale infinite: ignored
                        // Scale and height change together because a sub-shape derives its scale
                        // from the height. With 10 units above the baseline, height 1.0 and scale
                        // 0.1, dividing by 2 gives 0.5 and 0.05, and a sub-shape of the same font
                        // then computes 0.5 / 10 = 0.05 as well.
                        const double n = op[0];
                        if (b == kShapeCodeScaleDivide) {
                            p.scale /= n;
                            p.height /= n;
                        } else {
                            p.scale *= n;
                            p.height *= n;
                        }
                    }
                    break;
                case kShapeCodePush:
                    if (p.skip) {
                        p.skip = 0;
                    } else if (p.depth >= kShapeStackDepth) {
                        ConsolePrint(MsgTextOr(kTextDrawMessageGroup, 2, "\nToo many nested positions in character %d.\n"),
                                     static_cast<int>(code));
                        return -1;
                    } else {
                        // The depth is reset in TextBegin, not per record, so a sub-shape works on
                        // the same stack as its caller.
                        p.stack[p.depth++] = p.pen;
                    }
                    break;
                case kShapeCodePop:
                    if (p.skip) {
                        p.skip = 0;
                    } else if (p.depth == 0) {
                        ConsolePrint(MsgTextOr(kTextDrawMessageGroup, 3,
                                               "\nA position is taken from an empty stack in character %d.\n"),
                                     static_cast<int>(code));
                        return -1;
                    } else {
                        // Both positions are set, so the next stroke starts from the restored
                        // point and not from where the pen was before.
                        p.pen = p.next = p.stack[--p.depth];
                    }
                    break;
                case kShapeCodeSubShape: {
                    if (!ReadByte(stream, op)) return -1;
                    if (op[0] == 0) {
                        if (p.skip) {  // skipped with all six bytes
                            p.skip = 0;
                            // The operand buffer holds five bytes, so the sixth is read separately
                            // over the first. None of the values is used.
                            if (!ReadOperands(stream, op, 5) || !ReadByte(stream, op)) return -1;
                            break;
                        }
                        if (!ReadByte(stream, op)) return -1;
                        // The position just after the first extended byte. It is taken before the
                        // call because the sub-shape moves the stream and refills the shared
                        // buffer.
                        const long back = LogicalPosition(stream);
                        const int used = g_state.used;
                        ++g_state.nesting;
                        const int r = ExtendedSubShape(stream, op[0]);
                        --g_state.nesting;
                        ReadAheadEmpty();
                        // The bytes that ExtendedSubShape read belong to this record, so they
                        // count towards its limit, and the seek below steps over the same number.
                        g_state.used = used + kShapeSubShapeExtendedBytes - 1;
                        if (r != 0 || back < 0 || StreamSeek(stream, back + kShapeSubShapeExtendedBytes - 1, SEEK_SET) != 0)
                            return -1;
                        break;
                    }
                    if (p.skip) {
                        p.skip = 0;
                        break;
                    }
                    // Taken after the operand, so this is the byte where the caller's record
                    // continues once the sub-shape has run.
                    const long back = LogicalPosition(stream);
                    const int used = g_state.used;
                    const double scale = p.scale;
                    ++g_state.nesting;
                    const int r = ShapeCharDrawCounted(op[0], 0);
                    --g_state.nesting;
                    // The buffer now holds bytes of the sub-shape's record. It has to be dropped
                    // together with the seek below: either one alone would resume at the wrong
                    // byte.
                    ReadAheadEmpty();
                    g_state.used = used;
                    // The sub-shape set the scale from its own metrics: the caller's goes on.
                    p.scale = scale;
                    if (r != 0 || back < 0 || StreamSeek(stream, back, SEEK_SET) != 0) return -1;
                    break;
                }
                case kShapeCodeDisplacement:
                    if (!ReadOperands(stream, op, kShapeOperandsDisplacement)) return -1;
                    if (p.skip)
                        p.skip = 0;
                    else
                        ShapeDisplacement(&p, Signed(op[0]), Signed(op[1]));
                    break;
                case kShapeCodeDisplacementList:
                case kShapeCodeBulgeArcList: {
                    // The flag is handed to RunList and cleared first, so a whole list counts as
                    // the one skipped command, however many pairs it holds.
                    const int skipping = p.skip;
                    p.skip = 0;
                    if (!RunList(stream, p, b == kShapeCodeBulgeArcList, skipping)) return -1;
                    break;
                }
                case kShapeCodeOctantArc:
                    if (!ReadOperands(stream, op, kShapeOperandsOctantArc)) return -1;
                    if (p.skip)
                        p.skip = 0;
                    else
                        OctantArc(&p, Signed(op[0]), op[1]);
                    break;
                case kShapeCodeFractionalArc:
                    if (!ReadOperands(stream, op, kShapeOperandsFractionalArc)) return -1;
                    if (p.skip)
                        p.skip = 0;
                    else
                        FractionalArc(&p, op[0], op[1], op[2], op[3], op[4]);
                    break;
                case kShapeCodeBulgeArc:
                    if (!ReadOperands(stream, op, kShapeOperandsBulgeArc)) return -1;
                    if (p.skip)
                        p.skip = 0;
                    else
                        BulgeArc(&p, Signed(op[0]), Signed(op[1]), Signed(op[2]));
                    break;
                case kShapeCodeVerticalOnly:
                    // In horizontal text this suppresses the next command; in vertical text it
                    // does nothing and the next command runs normally.
                    if (!p.vertical) p.skip = 1;
                    break;
                default:  // 15
                    ConsolePrint(MsgTextOr(kTextDrawMessageGroup, 4, "\nInvalid code byte %d in character %d.\n"),
                                 static_cast<int>(b), static_cast<int>(code));
                    return -1;
            }
        }
        // Tested after each command, so a long record stops soon after the user's abort. The
        // caller sees the same -1 as for a bad record.
        if (DrawingAbortFlag) return -1;
    }
}

// Tries the engines in order: an active outline font, then a shape record, then the glyph font.
// Each takes the shared pen position and leaves its end position there, so characters from
// different engines follow one another. Returns 0 when the code was drawn and -1 otherwise.
int ShapeCharDrawCounted(unsigned code, int wide) {
    if (code == 0) {
        ConsolePrint(MsgTextOr(kTextDrawMessageGroup, 1, "\nThe font has no character %d.\n"), 0);
        return -1;
    }
    // Stops shapes that call themselves, directly or in a circle, before the recursion exhausts
    // the stack.
    if (g_state.nesting > kShapeMaxNesting) return -1;
    ShapePen& p = Pen();
    if (OutlineFontActive()) {
        // The outline font's glyph: the outline pen follows the shape pen, and the shape pen the advance.
        OutlinePenSet(&p.pen);
        const int r = OutlineCodeDraw(code, wide);
        OutlinePenGet(&p.pen);
        p.next = p.pen;
        return r;
    }
    PagedFile* stream = GlyphLocate(static_cast<int>(code));
    if (!stream) {
        // No shape record exists for the code, so the glyph font gets it. Its nonzero-for-success
        // result is turned into this function's 0 or -1.
        if (FontContext* ctx = CurrentGlyphFont()) {
            ctx->pen.vertical = p.vertical;
            FontContextPenSet(ctx, &p.pen);
            const int ok = wide ? FontContextDrawCode(ctx, code) : FontContextDrawChar(ctx, code);
            FontContextPenGet(ctx, &p.pen);
            p.next = p.pen;
            return ok ? 0 : -1;
        }
        ConsolePrint(MsgTextOr(kTextDrawMessageGroup, 1, "\nThe font has no character %d.\n"), static_cast<int>(code));
        return -1;
    }
    const double above = FontCurrentHeader()->aboveBaseline;
    // A header without a positive size falls back to 1, so the division stays finite. With height
    // 1.0 and 10 units above the baseline the scale is 0.1, and a vector 10 units long becomes
    // 1.0.
    p.aboveBaseline = above > 0.0 ? above : 1.0;
    p.scale = p.height / p.aboveBaseline;
    // GlyphLocate has placed the stream at the record, so anything still buffered comes from
    // somewhere else.
    ReadAheadEmpty();
    // The byte count is per record: a nested record starts at 0, and the caller's count returns
    // afterwards.
    const int used = g_state.used;
    g_state.used = 0;
    const int r = StreamInterpret(stream, code);
    g_state.used = used;
    return r;
}

// Draws one code of a string, a blank in measure mode 2 or more one mode higher.
void DrawStringCode(unsigned code, int wide) {
    ShapePen& p = Pen();
    // The raised mode lasts for this one character; the mode is lowered again whether or not it
    // was drawn.
    if (code == ' ' && p.measure >= 2) {
        ++p.measure;
        ShapeCharDraw(code, wide);
        --p.measure;
        return;
    }
    ShapeCharDraw(code, wide);
}

int HexDigit(unsigned c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    return -1;
}

// The escapes at text[i] (n bytes in all) → bytes taken with *code set, or 0. The shape font's own escape
// (a big font loaded): "\M+" with a digit and four hexadecimal digits; the backslash escape (escape mode):
// "\U+" with four hexadecimal digits.
int EscapeRead(const unsigned char* text, std::size_t i, std::size_t n, unsigned* code) {
    if (text[i] != '\\' || i + 1 >= n) return 0;
    const unsigned kind = text[i + 1] & ~0x20u;
    std::size_t digits = 0;
    if (kind == 'M') {
        int rangeCount = 0;
        FontBigRanges(&rangeCount);
        // Eight bytes are needed here: backslash, M, plus, the digit and four hexadecimal digits.
        // The length is tested before the later bytes are read. The digit is checked but does not
        // enter the code.
        if (rangeCount == 0 || i + 8 > n || text[i + 2] != '+' || text[i + 3] < '0' || text[i + 3] > '9') return 0;
        digits = i + 4;
    } else if (kind == 'U') {
        if (!(FontFlagWord() & kFontFlagEscapes) || i + 7 > n || text[i + 2] != '+') return 0;
        digits = i + 3;
    } else {
        return 0;
    }
    unsigned value = 0;
    // Any non-hexadecimal digit rejects the escape with the code untouched, and the caller then
    // takes the backslash as an ordinary character.
    for (std::size_t k = 0; k < 4; ++k) {
        const int h = HexDigit(text[digits + k]);
        if (h < 0) return 0;
        value = value << 4 | static_cast<unsigned>(h);
    }
    *code = value;
    // For "\U+00B0" the digits start 3 bytes in, so 3 + 4 = 7 bytes are taken and the code is
    // 0xB0, or 176.
    return static_cast<int>(digits + 4 - i);
}

}  // namespace

// ---- State ---------------------------------------------------------------------------------------------------

ShapePen* TextDrawPen() {
    return &Pen();
}
// Mode 0 is normal drawing; the measuring functions here set 1, or 2 when moves are included. Set
// it before TextBegin, which passes the mode on to a glyph font.
void TextMeasureModeSet(int mode) {
    g_state.pen.measure = mode;
}
int TextMeasureMode() {
    return g_state.pen.measure;
}
TextCurrentStyle* TextStyleCurrent() {
    return &g_style;
}
void ShapeStyleCurrentSet(int styleIndex) {
    g_shapeStyle = styleIndex;
}
void TextVerticalSet(int vertical) {
    g_vertical = vertical ? 1 : 0;
}
int TextVertical() {
    return g_vertical;
}
// The previous record is returned so that a caller can install its own for one text and put the
// old one back.
CharSpacingRecord* CharSpacingRecordSet(CharSpacingRecord* record) {
    CharSpacingRecord* old = g_spacing;
    g_spacing = record;
    return old;
}
CharSpacingRecord* CharSpacingRecordCurrent() {
    return g_spacing;
}

// Null unless the font flags say that a glyph font context is in use, so callers can test the
// pointer alone.
FontContext* CurrentGlyphFont() {
    return (FontFlagWord() & kFontFlagContext) ? FontCurrentContext() : nullptr;
}

// ---- Drawing -------------------------------------------------------------------------------------------------

void TextBegin(const TextDrawParams& params, int extrusion) {
    ShapePen& p = Pen();
    p.scale = 1.0;
    p.height = 1.0;
    p.depth = 0;
    p.skip = 0;
    p.vertical = g_vertical;
    if (FontContext* ctx = CurrentGlyphFont()) {
        // The context needs the mode before it begins the text; its position and matrices are
        // copied back afterwards so that the shape pen draws under the same transform.
        ctx->pen.measure = p.measure;
        FontContextBegin(ctx, params, extrusion);
        p.pen = p.next = ctx->pen.pen;
        p.transform = ctx->pen.transform;
        p.local = ctx->pen.local;
        // With escapes on, TextDrawString handles the string code by code even for a glyph font,
        // so shape records may run and need the pen's direction table.
        if (FontFlagWord() & kFontFlagEscapes) ShapePenDirections(&p);
        return;
    }
    ShapePenBegin(&p, params, extrusion);
}

void TextDrawWithFont(double rotation, double height, const Point3* at, double widthFactor, double oblique,
                      std::int32_t flags) {
    TextDrawParams params;
    params.rotation = rotation;
    params.height = height;
    params.at = at;
    params.widthFactor = widthFactor;
    params.oblique = oblique;
    params.flags = flags;
    // An outline font binds again for every text. A failed bind still begins the text, so that the caller's
    // matrix pop stays balanced, but its glyphs draw nothing (the engine answers unbound).
    if (OutlineFontActive()) OutlineTextBind();
    TextBegin(params);
}

void TextPenGet(Point3* out) {
    *out = g_state.pen.pen;
}

void TextPenSet(const Point3* in) {
    g_state.pen.pen = *in;
    g_state.pen.next = *in;
}

int ShapeCharDraw(unsigned code, int wide) {
    return ShapeCharDrawCounted(code, wide);
}

// Draws one given segment with its own pen state, then restores the pen's state. The first point
// of the pair is replaced by the pen's end position, so a caller can chain segments by filling in
// only the second point.
void ShapeSegment(Point3* pair, int penDown, int advance) {
    ShapePen& p = Pen();
    if (p.skip) return;
    p.pen = pair[0];
    p.next = pair[1];
    const int down = p.penDown;
    p.penDown = penDown;
    ShapePenSegment(&p, advance);
    p.penDown = down;
    pair[0] = p.pen;
}

void TextExtentsAdd(const Point3* a, const Point3* b) {
    ShapeBoxWiden(TextBoxGlobal(), *a, *b);
}

// Works in two passes over the same string. The measuring pass stores the adjusted x after each
// character; the drawing pass puts the pen at the stored x values. Element 0 counts the characters
// done, element 1 is the starting x, and element i + 2 is the x after character i. Sub-shapes and
// vertical text are left out.
void CharSpacingStep(int measure, ShapePen* p, int isBlank) {
    CharSpacingRecord* r = g_spacing;
    if (!r || !r->values || r->capacity < 2 || g_state.nesting > 0 || p->vertical) return;
    const std::size_t i = static_cast<std::size_t>(r->values[0] < 0 ? 0 : r->values[0]);
    // Characters beyond the record's room keep their natural advance, and the count stops rising.
    if (i + 2 >= r->capacity) return;
    if (measure) {
        double x;
        if (isBlank && i == 0) {
            x = p->pen.x * r->factor;
            p->next.x = x;
        } else {
            // Only the advance since the previous character is multiplied. With a previous x of
            // 10, a pen at 14 and a factor of 1.5, the result is 10 + 4 * 1.5 = 16.
            x = r->values[i + 1] + (p->pen.x - r->values[i + 1]) * r->factor;
            if (isBlank) p->next.x = x;
        }
        p->pen.x = x;
        r->values[i + 2] = x;
    } else {
        // The stored x is in the text's local coordinates, on the baseline, so it must pass
        // through the current transform before it becomes a pen position.
        const Point3 local(r->values[i + 2], 0.0, 0.0);
        TransformPoint(&p->pen, &local, &p->transform, 1);
        p->next = p->pen;
    }
    r->values[0] = static_cast<double>(i + 1);
}

// Returns the number of characters, which is also available with draw off, when nothing is drawn.
// Overline and underline switches and dropped "%%" codes do not count.
int TextDrawString(const TextStringArgs& args) {
    if (!args.text) return 0;
    ShapePen& p = Pen();
    // Restarts the spacing count, so that the measuring and drawing passes index the same
    // characters.
    if (g_spacing && g_spacing->values && g_spacing->capacity > 0) g_spacing->values[0] = 0.0;
    const int flags = FontFlagWord();
    // A glyph font takes the whole string in one call, unless escapes are on; in that case the
    // loop below has to decode them.
    if (FontContext* ctx = CurrentGlyphFont(); ctx && !(flags & kFontFlagEscapes)) {
        FontContextVerticalSet(ctx, p.vertical ? 4 : 0);
        FontContextMeasureSet(ctx, p.measure);
        FontContextPenSet(ctx, &p.pen);
        const int n = FontContextDrawText(ctx, args.text, args.draw, args.length, args.raw);
        FontContextPenGet(ctx, &p.pen);
        p.next = p.pen;
        return n;
    }
    const auto* t = reinterpret_cast<const unsigned char*>(args.text);
    // A negative length means the text ends at its zero byte.
    const std::size_t n = args.length < 0 ? std::strlen(args.text) : static_cast<std::size_t>(args.length);
    // The big font's lead-byte ranges, taken once for the string (no glyph font is current here).
    int rangeCount = 0;
    const BigFontRange* ranges = FontBigRanges(&rangeCount);
    auto isLead = [&](unsigned byte) {
        for (int r = 0; ranges && r < rangeCount; ++r)
            if (byte >= ranges[r].low && byte <= ranges[r].high) return true;
        return false;
    };
    int count = 0;
    for (std::size_t i = 0; i < n;) {
        if (DrawingAbortFlag) break;
        const unsigned b = t[i];
        // A lead byte is never taken as the start of a "%%" code, since it belongs to a two-byte
        // character.
        const bool lead = rangeCount > 0 && isLead(b);
        if (!args.raw && !lead && b == '%' && i + 1 < n && t[i + 1] == '%') {
            if (i + 2 >= n || t[i + 2] == 0) {  // "%%" at the end: dropped
                i += 2;
                continue;
            }
            // Folding case this way also alters '%' and the digits, so the tests for those use the
            // original byte at i - 1, while the letters use c.
            const unsigned c = t[i + 2] & ~0x20u;
            i += 3;
            if (t[i - 1] == '%') {
                if (args.draw) DrawStringCode('%', 0);
                ++count;
            } else if (c == 'D' || c == 'P' || c == 'C') {
                const int index = c == 'D' ? 0 : c == 'P' ? 1 : 2;
                if (args.draw) ShapeCharDraw(static_cast<unsigned>(kShapeSymbolCodes[index]), 0);
                ++count;
            } else if (c == 'O' || c == 'U') {
                if (args.draw) ShapeDecorationToggle(&p, static_cast<int>(c));
            } else if (t[i - 1] >= '0' && t[i - 1] <= '9') {
                unsigned code = t[i - 1] - '0';
                // Takes up to three digits in all: "%%065" gives 65, while "%%1234" gives 123 and
                // leaves the 4 to be drawn as an ordinary character.
                for (int k = 0; k < 2 && i < n && t[i] >= '0' && t[i] <= '9'; ++k, ++i) code = code * 10 + (t[i] - '0');
                if (args.draw) ShapeCharDraw(code, 1);
                ++count;
            }
            // Any other letter: the "%%" and the letter are dropped, not counted.
            continue;
        }
        unsigned code = b;
        int wide = 0;
        // Escapes are tried before the two-byte form. When none matches, the code still holds the
        // single byte set above.
        if (const int taken = EscapeRead(t, i, n, &code); taken > 0) {
            i += static_cast<std::size_t>(taken);
            wide = 1;
        } else if (lead && i + 1 < n) {
            // Bytes 0x82 and 0xA0 make the code 0x82A0. A lead byte at the very end of the string
            // has no partner and is taken as a one-byte code.
            code = b << 8 | t[i + 1];
            i += 2;
        } else {
            ++i;
        }
        if (args.draw) DrawStringCode(code, wide);
        ++count;
    }
    // Runs after an abort too, because the loop is left by break and not by a return.
    if (args.draw) ShapeDecorationToggle(&p, 0);
    return count;
}

// ---- Measuring ----------------------------------------------------------------------------------------------

namespace {

const Point3 kMeasureOrigin(0.0, 0.0, 0.0);

// Unions a glyph font's extents into the text box.
void GlyphExtentsCopy() {
    if (FontContext* ctx = CurrentGlyphFont()) {
        // A context that drew nothing has its high bound below its low bound; adding such extents
        // would spoil the box.
        if (ctx->extents.highX >= ctx->extents.lowX)
            ShapeBoxWiden(TextBoxGlobal(), Point3(ctx->extents.lowX, ctx->extents.lowY, 0),
                          Point3(ctx->extents.highX, ctx->extents.highY, 0));
    }
}


// A high x below the low x marks a box that nothing has widened. It is zeroed as well as reported
// with -1, so callers that copy the corners anyway get zeros.
int BoxResult() {
    TextBox* box = TextBoxGlobal();
    if (box->highX < box->lowX) {
        box->lowX = box->highX = box->lowY = box->highY = 0.0;
        return -1;
    }
    return 0;
}

// Measures at height 1 without width factor, oblique angle or mirroring. It relies on the fonts
// already being loaded and leaves the current style alone, unlike TextBoxCorners. The corners run
// counter-clockwise from the lower left.
int MeasureBoxCorners(const char* text, Point3 out[4], int length, int raw) {
    TextBoxSetEmpty();
    TextMeasureLoaded(text, 1.0, 0, length, raw, 1.0, 0.0,
                      g_style.flags & ~(kTextFlagBackward | kTextFlagUpsideDown));
    const int r = BoxResult();
    const TextBox* b = TextBoxGlobal();
    out[0] = Point3(b->lowX, b->lowY, 0);
    out[1] = Point3(b->highX, b->lowY, 0);
    out[2] = Point3(b->highX, b->highY, 0);
    out[3] = Point3(b->lowX, b->highY, 0);
    return r;
}

}  // namespace

// Measures with the fonts already loaded: grows the text box.
void TextMeasureLoaded(const char* text, double height, int withMoves, int length, int raw, double widthFactor,
                       double oblique, std::int32_t flags) {
    // The mode must be on before the text begins, or the strokes would be drawn instead of
    // measured. It ends at 0, not at its earlier value, so this cannot be called from within
    // another measurement.
    TextMeasureModeSet(withMoves ? 2 : 1);
    TransformStateSave(0);
    TextDrawWithFont(0.0, height, &kMeasureOrigin, widthFactor, oblique, flags);
    TextStringArgs args;
    args.text = text;
    args.draw = 1;
    args.length = length;
    args.raw = raw;
    TextDrawString(args);
    EntityMatrixPop();
    TransformStateSave(1);
    TextMeasureModeSet(0);
    // Strokes of shape fonts reach the text box directly, while a glyph font collects extents in
    // its own context, so those are added at the end.
    GlyphExtentsCopy();
}

// Returns 0 with the extents in the shared text box. When the fonts do not load, or the text
// leaves no extents, the box is zeroed and the result is -1.
int TextExtents(const char* text, double height, int withMoves, int length, int raw) {
    TextBoxSetEmpty();
    if (TextStyleFontsLoad(g_style.styleIndex) > 0)
        TextMeasureLoaded(text, height, withMoves, length, raw, g_style.widthFactor, g_style.oblique, g_style.flags);
    return BoxResult();
}

int TextBoxCorners(const char* text, Point3 out[4], int length, int raw) {
    // TextExtents reads the style from the global, so the plain settings are put there and the
    // whole style is copied back before the corners are read.
    const TextCurrentStyle saved = g_style;
    g_style.widthFactor = 1.0;
    g_style.oblique = 0.0;
    g_style.flags &= ~(kTextFlagBackward | kTextFlagUpsideDown);
    const int r = TextExtents(text, 1.0, 0, length, raw);
    g_style = saved;
    const TextBox* b = TextBoxGlobal();
    out[0] = Point3(b->lowX, b->lowY, 0);
    out[1] = Point3(b->highX, b->lowY, 0);
    out[2] = Point3(b->highX, b->highY, 0);
    out[3] = Point3(b->lowX, b->highY, 0);
    return r;
}

// Uses the shape style's fonts, not the text style's, and applies no width factor, oblique angle
// or flags. The result follows the same 0 or -1 rule as TextExtents.
int ShapeExtents(unsigned number, double height) {
    TextBoxSetEmpty();
    if (TextStyleFontsLoad(g_shapeStyle) > 0) {
        TextMeasureModeSet(1);
        TransformStateSave(0);
        TextDrawWithFont(0.0, height, &kMeasureOrigin, 1.0, 0.0, 0);
        ShapeCharDraw(number, 0);
        EntityMatrixPop();
        TransformStateSave(1);
        TextMeasureModeSet(0);
        GlyphExtentsCopy();
    }
    return BoxResult();
}

// ---- Queries ----------------------------------------------------------------------------------------------------

int FontIsLeadByte(unsigned byte) {
    // Only this kind of glyph font answers for itself; other fonts fall through to the big font's
    // ranges.
    if (FontContext* ctx = CurrentGlyphFont(); ctx && FontContextIsKind1(ctx)) return FontContextIsLeadByte(ctx, byte);
    int count = 0;
    const BigFontRange* ranges = FontBigRanges(&count);
    for (int i = 0; ranges && i < count; ++i)
        if (byte >= ranges[i].low && byte <= ranges[i].high) return 1;
    return 0;
}

// Reads the same leading name bytes that StreamInterpret steps over. The buffer is terminated from
// the start and left empty on failure.
int ShapeNameFind(unsigned number, char* buffer, std::size_t size) {
    if (!buffer || size == 0) return -1;
    buffer[0] = 0;
    if (FontContext* ctx = CurrentGlyphFont()) return FontContextGlyphName(ctx, number, buffer, size) ? 0 : -1;
    PagedFile* stream = GlyphLocate(static_cast<int>(number));
    if (!stream) return -1;
    for (std::size_t k = 0; k <= static_cast<std::size_t>(kShapeMaxNameBytes); ++k) {
        const int c = StreamGetChar(stream);
        if (c == EOF) {
            buffer[0] = 0;
            return -1;
        }
        if (c == 0) break;
        // A name too long for the buffer is cut but read on to its end: with size 4, "WALL"
        // becomes "WAL".
        if (k + 1 < size) {
            buffer[k] = static_cast<char>(c);
            buffer[k + 1] = 0;
        }
    }
    return 0;
}

int CharDefinedNoOutline(unsigned code) {
    if (FontHasCode(static_cast<int>(code))) return 1;
    if (FontContext* ctx = CurrentGlyphFont()) return FontContextHasGlyph(ctx, code);
    return 0;
}

int CharDefined(unsigned code) {
    if (CharDefinedNoOutline(code)) return 1;
    // An active outline font is handed every code the shape fonts and the glyph font lack (ShapeCharDraw).
    return OutlineFontActive();
}

// ---- Start-up ------------------------------------------------------------------------------------------------

namespace {

// With draw off, it counts the characters and also measures the string, leaving the corners for
// SeamBoxCorners to hand out. That call must therefore come after this one.
int SeamDrawString(const char* text, int length, int raw, int draw) {
    TextStringArgs args;
    args.text = text;
    args.draw = draw;
    args.length = length;
    args.raw = raw;
    if (draw) return TextDrawString(args);
    args.draw = 0;
    const int count = TextDrawString(args);
    // An empty count skips the measurement, so the corners of the previous string remain.
    if (count) MeasureBoxCorners(text, g_lastCorners, length, raw);
    return count;
}

void SeamBoxCorners(Point3 corners[4]) {
    for (int i = 0; i < 4; ++i) corners[i] = g_lastCorners[i];
}

// The entity drawing composes the local transform onto its own matrix and pushes it itself: the text is set
// up on the current matrix (its coordinate system is the caller's) and the push undone.
void SeamWithFont(Transform34* out, double rotation, double height, const Point3* at, double widthFactor,
                  double oblique, int generationFlags) {
    TextDrawParams params;
    params.rotation = rotation;
    params.height = height;
    params.at = at;
    params.widthFactor = widthFactor;
    params.oblique = oblique;
    params.flags = generationFlags;
    TextBegin(params, 0);
    *out = Pen().local;
    EntityMatrixPop();
}

int SeamShapeDraw(int shapeNumber) {
    TextDrawParams params;
    TextBegin(params, 0);
    // Zero and negative numbers are refused before the cast to unsigned. The matrix pop below runs
    // in either case, since TextBegin has already pushed.
    const int r = shapeNumber > 0 ? ShapeCharDraw(static_cast<unsigned>(shapeNumber), 0) : -1;
    EntityMatrixPop();
    // The drawing functions report success as 0, while this callback answers 1 for drawn and 0 for
    // not drawn.
    return r == 0 ? 1 : 0;
}

// Gives no result of its own: the measurement widens the shared text box, so the box must be
// emptied beforehand. The length of -1 takes the whole string.
void ServiceMeasureString(const TextDrawSetup& setup, const char* text) {
    TextMeasureLoaded(text, setup.height, 0, -1, 0, setup.widthFactor, setup.oblique, setup.generationFlags);
}

int ServiceVertical() {
    return g_vertical;
}

// The depth below the baseline as a fraction of the height above it: 2 below and 8 above give
// 0.25. Multiplied by a text height, it gives the descent.
double ServiceDescent() {
    const ShapeFontHeader* h = FontCurrentHeader();
    return h->aboveBaseline > 0.0 ? h->belowBaseline / h->aboveBaseline : 0.0;
}

int ServiceNameLookup(int number, char* buffer, std::size_t size) {
    // A negative number is refused before the cast, which would otherwise turn it into a very
    // large code.
    return number >= 0 && ShapeNameFind(static_cast<unsigned>(number), buffer, size) == 0 ? 1 : 0;
}

FontContext* MakeContext(const GlyphTable* table) {
    return FontContextConstruct(table);
}

}  // namespace

// Has to run before entities or fonts that use these callbacks are drawn or measured.
void TextDrawInstall() {
    TextDrawSeams seams;
    seams.drawString = &SeamDrawString;
    seams.boxCorners = &SeamBoxCorners;
    seams.withFont = &SeamWithFont;
    TextDrawSeamsSet(seams);
    ShapeDrawSeamSet(&SeamShapeDraw);
    // Setting an empty table returns the one in place. Only the fields below are changed before it
    // is set again, so callbacks registered elsewhere in the table survive. The shape font
    // services are handled the same way.
    TextFontServices text = TextFontServicesSet(TextFontServices{});
    text.measureString = &ServiceMeasureString;
    text.verticalFlag = &ServiceVertical;
    text.descent = &ServiceDescent;
    TextFontServicesSet(text);
    ShapeFontServices shapes = ShapeFontServicesSet(ShapeFontServices{});
    shapes.nameLookup = &ServiceNameLookup;
    ShapeFontServicesSet(shapes);
    GlyphContextMaker maker;
    maker.make = &MakeContext;
    maker.release = &FontContextRelease;
    GlyphContextMakerSet(maker);
}

}  // namespace drafter
