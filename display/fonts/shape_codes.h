// Shape byte codes: the little language in which shape fonts describe their characters and shapes.
//
// A shape is a name (NUL-terminated, may be empty) followed by code bytes that end with byte 0. Both
// interpreters run these codes: the stream interpreter over a compiled font file (display/fonts/text_draw) and
// the glyph interpreter over a glyph font held in memory (display/fonts/font_context). The compiler
// (display/fonts/shape_compile) checks a source against the same table.
//
// Every number below that a compiled font or a font source carries is written in files users keep: never
// change one. Numbers marked "ours" are this program's choices; the rest is the language itself.
#pragma once

#include <cstdint>

namespace drafter {

// ---- The codes ------------------------------------------------------------------------------------------

constexpr int kShapeCodeEnd = 0;                // end of the shape
constexpr int kShapeCodePenDown = 1;            // following vectors draw
constexpr int kShapeCodePenUp = 2;              // following vectors only move
constexpr int kShapeCodeScaleDivide = 3;        // n: divide the vector scale by n
constexpr int kShapeCodeScaleMultiply = 4;      // n: multiply the vector scale by n
constexpr int kShapeCodePush = 5;               // push the position
constexpr int kShapeCodePop = 6;                // pop the position
constexpr int kShapeCodeSubShape = 7;           // file fonts: n (0: extended form); glyph fonts: hi, lo
constexpr int kShapeCodeDisplacement = 8;       // dx, dy
constexpr int kShapeCodeDisplacementList = 9;   // (dx, dy) pairs up to (0, 0)
constexpr int kShapeCodeOctantArc = 10;         // r, octant byte
constexpr int kShapeCodeFractionalArc = 11;     // start offset, end offset, radius high, radius low, octant byte
constexpr int kShapeCodeBulgeArc = 12;          // dx, dy, bulge
constexpr int kShapeCodeBulgeArcList = 13;      // (dx, dy, bulge) triples up to (0, 0), which has no bulge
constexpr int kShapeCodeVerticalOnly = 14;      // the next command applies to vertical text only
constexpr int kShapeCodeInvalid = 15;           // never valid
constexpr int kShapeCodeVectorFirst = 16;       // 16..255: length = high nibble, direction = low nibble

// Operand bytes of the fixed-length commands (the lists 9 and 13 run to their (0, 0) pair).
constexpr int kShapeOperandsScale = 1;
constexpr int kShapeOperandsDisplacement = 2;
constexpr int kShapeOperandsOctantArc = 2;
constexpr int kShapeOperandsFractionalArc = 5;
constexpr int kShapeOperandsBulgeArc = 3;
// Code 7 in file fonts: one operand; 0 introduces the extended form, whose six further bytes are (ours):
// character code high and low byte, then the cell's origin x and y (signed, in units of the calling
// shape) and its width and height (unsigned units): the sub-shape is drawn from that origin, scaled so that
// the sub-font's above-baseline size fills the height (the width scales x likewise; 0 keeps the height's
// scale). After it the stream goes on 6 bytes past the byte after the 0.
constexpr int kShapeSubShapeExtendedBytes = 6;
// Code 7 in glyph fonts: two operand bytes (high, low of a 16-bit code).
constexpr int kShapeSubShapeGlyphBytes = 2;

// Octant byte of codes 10 and 11: bits 4-6 start octant, bits 0-2 number of octants (code 10: 0 = full
// circle; code 11: 0 = 8), bit 7 clockwise.
constexpr int kShapeOctantStartShift = 4;
constexpr int kShapeOctantMask = 0x07;
constexpr int kShapeOctantClockwise = 0x80;

// ---- Limits ---------------------------------------------------------------------------------------------

// The most code bytes one shape may have (the compiler's count limit; readers stop there too).
constexpr int kShapeMaxCodeBytes = 2000;
// The most name bytes a compiled record may carry before its NUL (readers stop there).
constexpr int kShapeMaxNameBytes = 128;
// Positions on the position stack (codes 5 and 6).
constexpr int kShapeStackDepth = 4;
// Sub-shape nesting (code 7) beyond which a character fails (ours: a shape that calls itself ends).
constexpr int kShapeMaxNesting = 16;
// The highest shape number of an ordinary font (kind 0 source, compiled code 1); the three above 255 are
// the control-code symbols below.
constexpr int kShapeMaxNumberOrdinary = 258;
// The highest character code of the other kinds.
constexpr int kShapeMaxNumberWide = 65535;

// ---- Directions (ours beyond what the language fixes) -----------------------------------------------------

// The sixteen (x, y) steps of a vector's direction nibble: 0 east, 4 north, 8 west, 12 south; the odd
// ones between them at half steps, the diagonals 2, 6, 10, 14 at (+-1, +-1).
constexpr double kShapeDirectionStep[16][2] = {
    {1.0, 0.0},   {1.0, 0.5},   {1.0, 1.0},   {0.5, 1.0},  {0.0, 1.0},  {-0.5, 1.0}, {-1.0, 1.0}, {-1.0, 0.5},
    {-1.0, 0.0},  {-1.0, -0.5}, {-1.0, -1.0}, {-0.5, -1.0}, {0.0, -1.0}, {0.5, -1.0}, {1.0, -1.0}, {1.0, -0.5},
};
// The direction of a displacement with |dx| = |dy|, indexed by (dy < 1) + 2 x (dx < 1).
constexpr int kShapeDiagonalDirection[4] = {2, 14, 6, 10};

// ---- Arcs (ours beyond what the language fixes) -----------------------------------------------------------

// Octant k starts at k x 45 degrees: its sine, and its start angle in radians. cos(k) = sin(k + 2 mod 8).
constexpr double kShapeOctantSine[8] = {0.0, 0.70710678118654752, 1.0, 0.70710678118654752,
                                         0.0, -0.70710678118654752, -1.0, -0.70710678118654752};
constexpr double kShapeOctantAngle[8] = {0.0,
                                         0.78539816339744831,
                                         1.5707963267948966,
                                         2.3561944901923449,
                                         3.1415926535897932,
                                         3.9269908169872415,
                                         4.7123889803846899,
                                         5.4977871437821382};
// A fractional-arc offset byte (0..255, of one octant) in whole degrees: (byte x 45 + 128) / 256, integer
// division; then radians.
constexpr int kShapeOffsetDegreesFactor = 45;
constexpr int kShapeOffsetRoundingAddend = 128;
constexpr int kShapeOffsetDivisor = 256;
// The bulge of codes 12 and 13: the signed byte over 127 (1 = a half circle); a magnitude below the
// tolerance is a straight displacement.
constexpr double kShapeBulgeDivisor = 127.0;
constexpr double kShapeBulgeTolerance = 1e-9;

// ---- The control-code symbols ---------------------------------------------------------------------------

// "%%d", "%%p" and "%%c" (index 0, 1, 2) draw these shape numbers of a shape font ...
constexpr int kShapeSymbolCodes[3] = {256, 257, 258};
// ... and these character codes of a glyph or outline font (degree, plus-minus, diameter).
constexpr int kGlyphSymbolCodes[3] = {176, 177, 8709};

}  // namespace drafter
