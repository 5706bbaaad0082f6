// The Type 1 engine (engine 2): interprets the charstrings of a Type1FontRecord (type1_reader.h) into
// outlines in font units: charstring decryption (key 4330, lenIV leading bytes dropped), the published
// operators, subroutines to a depth of 10, flex, hint replacement, accented characters (one level) and a
// 24-entry operand stack. The outline is the unhinted one; hints go to the sink's hint entries, which a
// hinting sink (the engine client's hinted mode) turns into device positions and the others drop.
//
// Usage:
//     struct Sink : Type1PathSink { ... };
//     Type1GlyphMetrics m; int error = Type1GlyphOutline(font, "A", 0, 0, &sink, &m);   // 0 or a code
// Contours reach the sink as MoveTo, then LineTo / CurveTo, then ClosePath; a moveto that draws nothing
// sends nothing.
#pragma once

#include <cstdint>

#include "display/fonts/type1_reader.h"

namespace drafter {

constexpr int kType1StackMax = 24;        // operand stack entries
constexpr int kType1SubrDepthMax = 10;    // nested subroutine calls
constexpr int kType1FlexPoints = 7;       // the reference point and six curve points

struct Type1PathSink {
    virtual ~Type1PathSink() = default;
    virtual void MoveTo(double x, double y) = 0;
    virtual void LineTo(double x, double y) = 0;
    virtual void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) = 0;
    virtual void ClosePath() = 0;
    // Hints, in font units with the glyph's origin and side bearing applied. axis 0: a vertical stem (edges
    // in x, from vstem), 1: a horizontal stem (edges in y, from hstem); the width may be negative.
    virtual void Stem(int /*axis*/, double /*position*/, double /*width*/) {}
    // The three stems of hstem3 / vstem3 as (position, width) pairs.
    virtual void Stem3(int /*axis*/, const double /*stems*/[6]) {}
    // The stems that follow replace the current ones (hint replacement, and each part of an accented
    // character).
    virtual void HintsReplace() {}
    // Whether a flex (its start, joining and end points, font units) is drawn as a line: height is its
    // threshold in hundredths of a device pixel. Unhinted: never.
    virtual bool FlexFlat(double /*height*/, const double /*start*/[2], const double /*join*/[2],
                          const double /*end*/[2]) {
        return false;
    }
};

struct Type1GlyphMetrics {
    double sideBearingX = 0, sideBearingY = 0;
    double advanceX = 0, advanceY = 0;
};

// Draws the named glyph with its origin at (originX, originY) in font units → 0, or an error code
// (kType1ErrNoGlyph, kType1ErrCharStringBad).
int Type1GlyphOutline(const Type1FontRecord* font, const char* name, double originX, double originY,
                      Type1PathSink* sink, Type1GlyphMetrics* metrics);

// The box of every point of the glyph's outline (on and off the curve) in font units → 0 with box
// {x min, y min, x max, y max} (all 0 when the glyph draws nothing), or an error code.
int Type1GlyphBox(const Type1FontRecord* font, const char* name, double box[4], Type1GlyphMetrics* metrics);

// The cubic flattening of engine 2 and of the Type 1 conversion: the cubic p0, c1, c2, p3 (x, y pairs with
// `bits` fraction bits, 16 for 16.16) is halved (midpoint subdivision, at most 16 levels) until its deviation
// measure (per axis the larger second difference plus half the smaller; the larger axis) is below one unit
// (1 << bits); each piece then gives leaf(its midpoint (p0 + 3 c1 + 3 c2 + p3 + 4) / 8). The end point is
// the caller's to send. Coordinates up to 2^55 in magnitude.
using CubicLeaf = void (*)(std::int64_t x, std::int64_t y, void* context);
void CubicFlattenFixed(const std::int64_t p[8], int bits, CubicLeaf leaf, void* context);

// Flattens a cubic curve given in 16.16 (CubicFlattenFixed, one unit = 0x10000): each piece ends with a
// call of line(x, y, context) at its midpoint, the last one at p3.
void Type1CubicFlatten(const std::int32_t p[8], void (*line)(std::int32_t x, std::int32_t y, void* context),
                       void* context);

}  // namespace drafter
