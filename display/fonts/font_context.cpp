/*
 * Turns text into pen strokes by interpreting the byte programs of glyphs, or into a bounding box
 * when a measure mode is set. A text becomes 16-bit codes, %% sequences are resolved, and each
 * code's program moves a shared pen whose steps end as segments, arcs or box points. The pen
 * position is held in transformed coordinates, while arcs are worked out in text coordinates and
 * mapped back. Set the measure mode before beginning a text, because the setup reads it, and begin
 * before drawing, because that builds the transform and direction table. The two output hooks are
 * shared by all contexts.
 */
#include "display/fonts/font_context.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "display/entity_draw.h"
#include "display/fonts/text_draw.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "foundation/code_page.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"

namespace drafter {

// Polled before each command of a glyph program; nonzero makes the glyph fail at that point.
// Volatile makes each poll read memory again.
volatile std::int32_t DrawingAbortFlag = 0;

namespace {

constexpr double kTurn = 6.283185307179586;
constexpr double kDegree = 0.017453292519943295;

// Null sends segments to the entity drawing instead.
FontVectorFn g_vector = nullptr;
// Null makes arcs and circles come out as chords.
FontCurrentEntityDrawFn g_currentEntityDraw = nullptr;

// A fractional arc's offset byte in whole degrees.
int OffsetDegrees(int offset) {
    return (offset * kShapeOffsetDegreesFactor + kShapeOffsetRoundingAddend) / kShapeOffsetDivisor;
}

// The cosine is read from the sine table two octants on, wrapped by the mask: k = 7 reads entry 1,
// as cos 315° = sin 45°.
double OctantCos(int k) {
    return kShapeOctantSine[(k + 2) & 7];
}
double OctantSin(int k) {
    return kShapeOctantSine[k & 7];
}

Point3 Apply(const Transform34& t, const Point3& p) {
    Point3 out;
    TransformPoint(&out, &p, &t, 1);
    return out;
}
// The final 0 leaves the translation out, so the result is a step to add to a pen position, not a
// point.
Point3 ApplyVector(const Transform34& t, double x, double y) {
    const Point3 in(x, y, 0.0);
    Point3 out;
    TransformPoint(&out, &in, &t, 0);
    return out;
}
// The pen in text coordinates.
Point3 PenInText(const ShapePen* p) {
    Transform34 inverse;
    InvertTransform(&inverse, &p->transform);
    return Apply(inverse, p->pen);
}

// Both points have already been through the pen transform. An installed output gets them like
// that; the entity drawing gets them taken back through the matrix current at this call, which
// ShapePenBegin set to the pen transform.
void VectorOut(const Point3& a, const Point3& b) {
    if (g_vector) {
        g_vector(&a, &b);
        return;
    }
    // The entity drawing's segment hook takes entity coordinates.
    Transform34 inverse;
    InvertTransform(&inverse, EntityMatrix());
    const Point3 ea = Apply(inverse, a);
    const Point3 eb = Apply(inverse, b);
    EntitySegmentDraw(&ea, &eb);
}

// 1 when an arc or circle shows: the pen is down, or every move is measured.
bool ArcShows(const ShapePen* p) {
    // Mode 1 measures what the pen would draw; from mode 2 on, moves with the pen up count as
    // well.
    return p->penDown || p->measure >= 2;
}

// Widens by points of the circle about centre (text coordinates) through the text transform.
void MeasureArcPoints(ShapePen* p, const Point3* pts, int n) {
    // Points are consumed in pairs, so a caller with an odd number repeats its last one.
    for (int i = 0; i + 1 < n; i += 2)
        ShapeBoxWiden(p->box, Apply(p->transform, pts[i]), Apply(p->transform, pts[i + 1]));
}

// Chords of the arc through the vector output (no current-entity hook installed).
void ChordArc(ShapePen* p, const Point3& c, double r, double a0, double a1) {
    // The sweep in octants times the chords per octant, rounded up and at least 1. Each point goes
    // through the transform by itself, so slanted or unequally scaled text gets its arcs distorted
    // correctly, and each chord starts exactly where the one before ended.
    const int steps = std::max(1, static_cast<int>(std::ceil((a1 - a0) / (kTurn / 8) * kFallbackChordsPerOctant)));
    Point3 prev = Apply(p->transform, Point3(c.x + r * std::cos(a0), c.y + r * std::sin(a0), 0.0));
    for (int i = 1; i <= steps; ++i) {
        const double a = a0 + (a1 - a0) * i / steps;
        const Point3 q = Apply(p->transform, Point3(c.x + r * std::cos(a), c.y + r * std::sin(a), 0.0));
        VectorOut(prev, q);
        prev = q;
    }
}

// Draws the current-entity arc or circle (text coordinates) and puts the record back.
void CurrentEntityArc(EntityTypeCode type, const Point3& c, double r, double a0, double a1) {
    // The hook draws whatever the current entity record holds, so the record is borrowed for the
    // call. Any field newly set here must also be saved and put back, or the entity being drawn
    // changes under its caller.
    LegacyEntityRecord& rec = EntityRecord();
    const EntityTypeCode type0 = rec.TypeCode;
    const double elevation0 = rec.Elevation;
    const Point3 centre0 = rec.Center;
    const double radius0 = rec.Radius, start0 = rec.StartAngle, end0 = rec.EndAngle;
    rec.TypeCode = type;
    rec.Center = Point3(c.x, c.y, 0.0);
    rec.Radius = r;
    rec.StartAngle = a0;
    rec.EndAngle = a1;
    rec.Elevation = 0.0;
    g_currentEntityDraw(0, 0);
    rec.TypeCode = type0;
    rec.Elevation = elevation0;
    rec.Center = centre0;
    rec.Radius = radius0;
    rec.StartAngle = start0;
    rec.EndAngle = end0;
}

// An arc about c (text coordinates) counter-clockwise from a0 to a1 (a full turn added when a1 <= a0).
void FontArcDraw(ShapePen* p, Point3 c, double r, double a0, double a1) {
    // One test of the sum covers every operand, since an infinity or NaN in any of them leaves the
    // sum non-finite.
    if (!ArcShows(p) || !std::isfinite(r + a0 + a1 + c.x + c.y)) return;
    // Signed radius bytes can bring a negative radius here. A point at -r and angle a equals the
    // point at r and a + 180°, so both angles turn by half a turn.
    if (r < 0.0) {  // a negative radius: the same points on the other side
        r = -r;
        a0 += kTurn / 2;
        a1 += kTurn / 2;
    }
    // From 350° to 10° becomes 350° to 370°. Equal angles become a full circle.
    if (a1 <= a0) a1 += kTurn;
    if (p->measure) {
        Point3 pts[4];
        // A long sweep is measured as its whole circle through the four axis points; a shorter one
        // by its two ends and its middle, the middle repeated to fill the second pair.
        if (a1 - a0 > kArcMeasureThreshold) {
            pts[0] = Point3(c.x + r, c.y, 0);
            pts[1] = Point3(c.x - r, c.y, 0);
            pts[2] = Point3(c.x, c.y + r, 0);
            pts[3] = Point3(c.x, c.y - r, 0);
        } else {
            const double mid = (a0 + a1) / 2;
            pts[0] = Point3(c.x + r * std::cos(a0), c.y + r * std::sin(a0), 0);
            pts[1] = Point3(c.x + r * std::cos(a1), c.y + r * std::sin(a1), 0);
            pts[2] = Point3(c.x + r * std::cos(mid), c.y + r * std::sin(mid), 0);
            pts[3] = pts[2];
        }
        MeasureArcPoints(p, pts, 4);
        return;
    }
    if (g_currentEntityDraw)
        CurrentEntityArc(kTypeCodeArc, c, r, a0, a1);
    else
        ChordArc(p, c, r, a0, a1);
}

void FontCircleDraw(ShapePen* p, const Point3& c, double r) {
    if (!ArcShows(p) || !std::isfinite(r + c.x + c.y)) return;
    // The sign of the radius doesn't matter for a full circle, so no angles need turning as they
    // do for an arc.
    r = std::fabs(r);
    if (p->measure) {
        const Point3 pts[4] = {Point3(c.x + r, c.y, 0), Point3(c.x - r, c.y, 0), Point3(c.x, c.y + r, 0),
                               Point3(c.x, c.y - r, 0)};
        MeasureArcPoints(p, pts, 4);
        return;
    }
    if (g_currentEntityDraw)
        CurrentEntityArc(kTypeCodeCircle, c, r, 0.0, kTurn);
    else
        ChordArc(p, c, r, 0.0, kTurn);
}

// Moves the pen without drawing. The arc functions call it even when the arc itself was hidden, so
// later strokes start at the right place; next follows so that no step is left pending.
void PenFromText(ShapePen* p, const Point3& t) {
    p->pen = Apply(p->transform, t);
    p->next = p->pen;
}

}  // namespace

// ---- The shared pen state ---------------------------------------------------------------------------------

void ShapeBoxSetEmpty(ShapeBox* box) {
    // Inverted limits let the first point set all four sides. A box still empty can be told by its
    // low sides lying above its high ones.
    box->lowX = box->lowY = kFontExtentsLarge;
    box->highX = box->highY = -kFontExtentsLarge;
}

void ShapeBoxWiden(ShapeBox* box, const Point3& a, const Point3& b) {
    if (!box) return;
    box->lowX = std::min(box->lowX, std::min(a.x, b.x));
    box->highX = std::max(box->highX, std::max(a.x, b.x));
    box->lowY = std::min(box->lowY, std::min(a.y, b.y));
    box->highY = std::max(box->highY, std::max(a.y, b.y));
}

// The 16 directions are combinations of the transform's first two columns, which entries 0 and 4
// hold. If both still match exactly, the whole table is valid and the rebuild is skipped; a
// changed translation doesn't matter to it.
void ShapePenDirections(ShapePen* p) {
    const Transform34& t = p->transform;
    const Point3& d0 = p->dirs[0];
    const Point3& d4 = p->dirs[4];
    if (d0.x == t.m[0][0] && d0.y == t.m[1][0] && d0.z == t.m[2][0] && d4.x == t.m[0][1] &&
        d4.y == t.m[1][1] && d4.z == t.m[2][1])
        return;
    for (int i = 0; i < 16; ++i)
        p->dirs[i] = ApplyVector(t, kShapeDirectionStep[i][0], kShapeDirectionStep[i][1]);
}

// Resets the scale, height, stack depth and skip state. The measure and vertical modes keep their
// values and must be set by the caller; the pen-down state is set at the start of each glyph.
void ShapePenBegin(ShapePen* p, const TextDrawParams& params, int extrusion) {
    p->scale = 1.0;
    p->height = 1.0;
    p->depth = 0;
    p->skip = 0;
    double xs = params.widthFactor * params.height;
    double ys = params.height;
    double oblique = params.oblique;
    // Each mirroring flips one scale and the slant. With both flags set the slant's two sign
    // changes cancel.
    if (params.flags & kTextFlagBackward) {
        xs = -xs;
        oblique = -oblique;
    }
    if (params.flags & kTextFlagUpsideDown) {
        ys = -ys;
        oblique = -oblique;
    }
    // The matrix the text sits in: the object coordinate system of the extrusion when drawing, else the
    // current one; a copy of it is pushed so that the caller's pop puts the current one back.
    Transform34 base = *EntityMatrix();
    if (extrusion && !p->measure && EntityCoordSysMatrix()) {
        // The extrusion matrix is only needed as a copy, so it is popped as soon as it has been
        // read.
        if (EntityCoordSysBegin()) {
            base = *EntityMatrix();
            EntityMatrixPop();
        }
    }
    const Point3 at = params.at ? *params.at : Point3();
    // The insertion point goes through the base alone, because it is given in the base's
    // coordinates; the text origin lands on the same point through the full transform.
    p->pen = Apply(base, at);
    p->next = p->pen;
    const double c = std::cos(params.rotation), s = std::sin(params.rotation);
    const Vector3 axes[2] = {Vector3(c, s, 0), Vector3(-s, c, 0)};
    const double scales[3] = {xs, ys, 1.0};
    Transform34& local = p->local;
    // The scales are left out only when both are zero, and a slant within the tolerance is left
    // out too.
    TransformFromInsertion(&local, &at, (xs == 0.0 && ys == 0.0) ? nullptr : scales, axes,
                           std::fabs(oblique) > kTextAngleTolerance ? &oblique : nullptr);
    ComposeTransforms(&p->transform, &local, &base);
    // Makes the pen transform the entity matrix, which the segment output inverts to get back to
    // entity coordinates. The thickness vector is set afterwards, and only when something will be
    // drawn.
    EntityMatrixSet(&p->transform);
    if (!p->measure) ThicknessVectorSet();
    ShapePenDirections(p);
}

// Measuring replaces drawing. A hidden step gives no output but still moves the pen when advance
// is set; decoration lines pass 0 because they put the pen back themselves.
void ShapePenSegment(ShapePen* p, int advance) {
    if (p->measure) {
        if (p->penDown || p->measure >= 2) ShapeBoxWiden(p->box, p->pen, p->next);
    } else if (p->penDown) {
        VectorOut(p->pen, p->next);
    }
    if (advance) p->pen = p->next;
}

// The step is len units along one of the 16 prepared directions. With scale 0.5, length 2 in
// direction 4 moves one text unit up the text's y axis.
void ShapeVector(ShapePen* p, int len, int direction) {
    const Point3& d = p->dirs[direction & 15];
    const double k = len * p->scale;
    p->next = Point3(p->pen.x + k * d.x, p->pen.y + k * d.y, p->pen.z + k * d.z);
    ShapePenSegment(p, 1);
}

void ShapeDisplacement(ShapePen* p, int dx, int dy) {
    const double s = p->scale;
    Point3 v;
    // Steps along an axis or an exact diagonal use the prepared directions; others go through the
    // transform. A (0, 0) step takes this first branch and still issues a segment of no length.
    if (dy == 0) {
        const Point3& d = p->dirs[0];
        v = Point3(d.x * dx * s, d.y * dx * s, d.z * dx * s);
    } else if (dx == 0) {
        const Point3& d = p->dirs[4];
        v = Point3(d.x * dy * s, d.y * dy * s, d.z * dy * s);
    } else if (std::abs(dx) == std::abs(dy)) {
        // Neither value is zero here, so "< 1" means negative: (3, -3) gives index 1 and (-3, -3)
        // gives index 3. The factor is |dx|, not the diagonal's length, so the prepared step
        // counts as one unit on each axis.
        const Point3& d = p->dirs[kShapeDiagonalDirection[(dy < 1) + 2 * (dx < 1)]];
        const double k = std::abs(dx) * s;
        v = Point3(d.x * k, d.y * k, d.z * k);
    } else {
        v = ApplyVector(p->transform, dx * s, dy * s);
    }
    p->next = Point3(p->pen.x + v.x, p->pen.y + v.y, p->pen.z + v.z);
    ShapePenSegment(p, 1);
}

// The octants byte holds the direction in its top bit, the start octant in bits 4 to 6 and the
// octant count in bits 0 to 2. So 0x12 runs counter-clockwise from octant 1 to octant 3, and 0x92
// clockwise from octant 1 to octant 7.
void OctantArc(ShapePen* p, int radiusUnits, int octants) {
    const double radius = radiusUnits * p->scale;
    const int k = (octants >> 4) & 7;
    const int n = octants & 7;
    const bool clockwise = (octants & 0x80) != 0;
    const Point3 at = PenInText(p);
    // The pen stands on the circle at the start octant, so the centre lies one radius back from it
    // along that octant's direction.
    const Point3 centre(at.x - radius * OctantCos(k), at.y - radius * OctantSin(k), 0.0);
    // A count of 0 means the whole circle, after which the pen stays where it was.
    if (n == 0) {
        FontCircleDraw(p, centre, radius);
        return;
    }
    const int e = (clockwise ? k - n : k + n) & 7;
    const Point3 end(centre.x + radius * OctantCos(e), centre.y + radius * OctantSin(e), at.z);
    double a0 = kShapeOctantAngle[k], a1 = kShapeOctantAngle[e];
    // Arcs are drawn counter-clockwise, so a clockwise one is drawn from its end to its start. The
    // pen's end point was computed before the swap and still follows the glyph's own direction.
    if (clockwise) std::swap(a0, a1);
    if (a1 <= a0) a1 += kTurn;
    FontArcDraw(p, centre, radius, a0, a1);
    PenFromText(p, end);
}

void FractionalArc(ShapePen* p, int startOffset, int endOffset, int radiusHigh, int radiusLow, int octants) {
    // The radius takes two unsigned bytes: high 1 and low 44 give 300 units.
    const double radius = (radiusHigh * 256 + radiusLow) * p->scale;
    double so = OffsetDegrees(startOffset) * kDegree;
    double eo = OffsetDegrees(endOffset) * kDegree;
    const int k = (octants >> 4) & 7;
    int n = octants & 7;
    if (n == 0) n = 8;
    const bool clockwise = (octants & 0x80) != 0;
    // A nonzero end offset means the last octant is covered in part: the angle is taken at the
    // boundary before it and the offset is added. From octant 0 with a count of 2, the end is
    // octant 1 plus the offset, or octant 2 when the offset is 0.
    const int span = endOffset != 0 ? n - 1 : n;
    const int m = (clockwise ? k - span : k + span) & 7;
    // The offsets are measured along the direction of travel, so they count downwards for a
    // clockwise arc.
    if (clockwise) {
        so = -so;
        eo = -eo;
    }
    double a0 = kShapeOctantAngle[k] + so;
    double a1 = kShapeOctantAngle[m] + eo;
    const Point3 at = PenInText(p);
    const Point3 centre(at.x - radius * std::cos(a0), at.y - radius * std::sin(a0), 0.0);
    const Point3 end(centre.x + radius * std::cos(a1), centre.y + radius * std::sin(a1), at.z);
    if (clockwise) std::swap(a0, a1);
    if (a1 <= a0) a1 += kTurn;
    FontArcDraw(p, centre, radius, a0, a1);
    PenFromText(p, end);
}

void BulgeArc(ShapePen* p, int dx, int dy, int bulgeByte) {
    const double bulge = bulgeByte / kShapeBulgeDivisor;
    // A nearly flat arc is drawn straight; this also keeps a zero bulge out of the division below.
    if (std::fabs(bulge) < kShapeBulgeTolerance) {
        ShapeDisplacement(p, dx, dy);
        return;
    }
    const double s = p->scale;
    const Point3 p0 = PenInText(p);
    const Point3 p1(p0.x + dx * s, p0.y + dy * s, p0.z);
    // The bulge is the arc's height over half its chord. For a step of (2, 0) from the origin at
    // scale 1 with bulge 0.5, f is 0.75, the centre (1, 0.75) and the radius 1.25, so the arc sags
    // 0.5 below the chord. Bulge 1 gives f = 0 and a half circle about the chord's middle.
    const double f = (1.0 / bulge - bulge) * 0.5;
    const Point3 centre(((p0.x + p1.x) - f * (p1.y - p0.y)) * 0.5, ((p0.y + p1.y) - f * (p0.x - p1.x)) * 0.5, 0.0);
    const double radius = std::hypot(p0.x - centre.x, p0.y - centre.y);
    double a0 = std::atan2(p0.y - centre.y, p0.x - centre.x);
    double a1 = std::atan2(p1.y - centre.y, p1.x - centre.x);
    // A positive bulge runs counter-clockwise from the old pen to the new one; a negative one runs
    // the other way, so its ends are exchanged for drawing.
    if (bulge < 0) std::swap(a0, a1);
    FontArcDraw(p, centre, radius, a0, a1);
    PenFromText(p, p1);
}

// Draws the line from the remembered start to the present pen, both shifted along the text's up
// axis. The pen is forced down, since the last glyph may have left it up, then position, next and
// pen state are restored so the text goes on undisturbed. Does nothing when the decoration is off.
void ShapeDecorationDraw(ShapePen* p, int which) {
    int& flag = which == 0 ? p->overline : p->underline;
    if (!flag) return;
    const Point3 start = which == 0 ? p->overlineStart : p->underlineStart;
    const Point3 off = ApplyVector(p->transform, 0.0, which == 0 ? kOverlineOffset : kUnderlineOffset);
    const Point3 pen = p->pen, next = p->next;
    const int down = p->penDown;
    p->pen = Point3(start.x + off.x, start.y + off.y, start.z + off.z);
    p->next = Point3(pen.x + off.x, pen.y + off.y, pen.z + off.z);
    p->penDown = 1;
    ShapePenSegment(p, 0);
    p->pen = pen;
    p->next = next;
    p->penDown = down;
    flag = 0;
}

// Code 0 closes both lines. Any other code that is not an O counts as the underline. Switching on
// only remembers the pen position; the line appears when it is switched off.
void ShapeDecorationToggle(ShapePen* p, int c) {
    if (c == 0) {
        ShapeDecorationDraw(p, 0);
        ShapeDecorationDraw(p, 1);
        return;
    }
    const int which = (c == 'O' || c == 'o') ? 0 : 1;
    int& flag = which == 0 ? p->overline : p->underline;
    if (flag) {
        ShapeDecorationDraw(p, which);
    } else {
        flag = 1;
        (which == 0 ? p->overlineStart : p->underlineStart) = p->pen;
    }
}

// Returns the former output so that the caller can install it again.
FontVectorFn FontVectorOutputSet(FontVectorFn output) {
    const FontVectorFn old = g_vector;
    g_vector = output;
    return old;
}

FontCurrentEntityDrawFn FontCurrentEntityDrawSet(FontCurrentEntityDrawFn draw) {
    const FontCurrentEntityDrawFn old = g_currentEntityDraw;
    g_currentEntityDraw = draw;
    return old;
}

// ---- Glyphs ------------------------------------------------------------------------------------------------

int GlyphRecordIs(const GlyphRecord* glyph) {
    if (!glyph) return 0;
    for (const std::uint8_t byte : glyph->bytes)
        if (byte == 0) return 1;
    return 0;
}

// ---- FontContext -----------------------------------------------------------------------------------------

FontContext::FontContext() {
    // The pen widens this object's own box through a pointer, so the two must stay together.
    pen.box = &extents;
    ShapeBoxSetEmpty(&extents);
}

FontContext::~FontContext() = default;

void FontContext::DrawDecoration(int which) {
    ShapeDecorationDraw(&pen, which);
}

void FontContext::ExtentsWiden(const Point3& a, const Point3& b) {
    ShapeBoxWiden(&extents, a, b);
}

GlyphFontContext::GlyphFontContext() = default;
GlyphFontContext::~GlyphFontContext() = default;

int GlyphFontContext::DrawCode(unsigned code) {
    return GlyphDraw(this, code);
}

// Returns null for a null table or when memory runs out. The table is referenced, not copied, so
// it must outlive the context. A height above the baseline that isn't positive becomes 1.0,
// because glyph scales divide by it.
FontContext* FontContextConstruct(const GlyphTable* table) {
    if (!table) return nullptr;
    auto* ctx = new (std::nothrow) GlyphFontContext;
    if (!ctx) return nullptr;
    ctx->table = table;
    ctx->kind = table->type;
    ctx->aboveBaseline = table->header.aboveBaseline > 0.0 ? table->header.aboveBaseline : 1.0;
    ctx->belowBaseline = table->header.belowBaseline;
    for (int high = 0; high < 256; ++high) ctx->rangeCount = static_cast<std::uint16_t>(ctx->rangeCount + GlyphPageExists(table, high));
    ctx->loaded = table->loaded;
    return ctx;
}

void FontContextRelease(FontContext* context) {
    delete context;
}

// The box is emptied each time, so the extents cover what is drawn after this call.
void FontContextBegin(FontContext* ctx, const TextDrawParams& params, int extrusion) {
    ShapePenBegin(&ctx->pen, params, extrusion);
    ctx->pen.aboveBaseline = ctx->aboveBaseline;
    ShapeBoxSetEmpty(&ctx->extents);
}

namespace {

unsigned UpperAscii(unsigned c) {
    return (c >= 'a' && c <= 'z') ? c - 32 : c;
}
int HexValue(unsigned c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    c = UpperAscii(c);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}

// Draws one code of the walk, a blank in a measure mode (not vertical) one mode higher.
void WalkDraw(FontContext* ctx, unsigned code) {
    // A blank is made of pen-up moves, which mode 1 ignores. Raising the mode to 2 for this one
    // glyph lets its advance widen the box.
    if (code == ' ' && ctx->pen.measure && !ctx->pen.vertical) {
        ++ctx->pen.measure;
        ctx->DrawCode(code);
        --ctx->pen.measure;
        return;
    }
    ctx->DrawCode(code);
}

}  // namespace

// Returns the number of codes, including those whose glyph is missing or fails; with draw 0 it
// just counts. Raw text, and text without a percent sign, skips the %% handling.
int FontDrawCodes(FontContext* ctx, const std::uint16_t* codes, int draw, int raw) {
    int count = 0;
    bool percent = false;
    for (const std::uint16_t* c = codes; *c; ++c)
        if (*c == '%') percent = true;
    if (raw || !percent) {
        for (const std::uint16_t* c = codes; *c; ++c) {
            if (draw) ctx->DrawCode(*c);
            ++count;
        }
        return count;
    }
    for (std::size_t i = 0; codes[i];) {
        const unsigned c = codes[i];
        // A percent sign not followed by another is an ordinary character, as in "50%".
        if (c != '%' || codes[i + 1] != '%') {
            if (draw) WalkDraw(ctx, c);
            ++count;
            ++i;
            continue;
        }
        const unsigned n = codes[i + 2];
        if (n == 0) break;  // "%%" at the end draws nothing
        i += 3;
        unsigned code = n;
        switch (UpperAscii(n)) {
            case 'D':
                code = static_cast<unsigned>(kGlyphSymbolCodes[0]);
                break;
            case 'P':
                code = static_cast<unsigned>(kGlyphSymbolCodes[1]);
                break;
            case 'C':
                code = static_cast<unsigned>(kGlyphSymbolCodes[2]);
                break;
            case 'O':
            case 'U':
                if (draw) ShapeDecorationToggle(&ctx->pen, static_cast<int>(UpperAscii(n)));
                // Toggles are neither drawn nor counted.
                continue;
            default:
                // Up to three decimal digits give the code itself: "%%065" builds 0, 6, 65 and
                // draws code 65. Any other character stands for itself, so "%%%" draws one percent
                // sign.
                if (n >= '0' && n <= '9') {
                    code = n - '0';
                    for (int k = 0; k < 2 && codes[i] >= '0' && codes[i] <= '9'; ++k, ++i) code = code * 10 + (codes[i] - '0');
                }
                break;
        }
        if (draw) ctx->DrawCode(code);
        ++count;
    }
    // Lines still open at the end of the text are closed at the final pen position.
    if (draw) {
        if (ctx->pen.overline) ctx->DrawDecoration(0);
        if (ctx->pen.underline) ctx->DrawDecoration(1);
    }
    return count;
}

int FontContextDrawText(FontContext* ctx, const char* text, int draw, int length, int raw) {
    if (!text) return 0;
    // A negative length means the text is NUL-terminated.
    const std::size_t n = length < 0 ? std::strlen(text) : static_cast<std::size_t>(length);
    std::uint16_t local[256];
    std::uint16_t* codes = local;
    // One code per byte at most, plus the end.
    if (n + 1 > 256) {
        codes = static_cast<std::uint16_t*>(MemAlloc((n + 1) * sizeof(std::uint16_t)));
        if (!codes) return 0;
    }
    const auto* b = reinterpret_cast<const unsigned char*>(text);
    std::size_t out = 0;
    if (ctx->kind == kFontContextKindDoubleByte) {
        for (std::size_t i = 0; i < n;) {
            // In this kind a byte is a lead byte when the table has a page for it, and the pair
            // forms one code: 0x82 0xA0 becomes 0x82A0. A lead byte at the very end is taken as a
            // single code.
            if (b[i] && GlyphPageExists(ctx->table, b[i]) && i + 1 < n) {
                codes[out++] = static_cast<std::uint16_t>(b[i] << 8 | b[i + 1]);
                i += 2;
                continue;
            }
            // An escape of eight bytes: backslash, M, plus, one digit and four hex digits.
            // "\M+182A0" gives 0x82A0; the single digit is checked but not used. If the form
            // doesn't match, the backslash is taken as a plain character and the rest follows one
            // by one.
            if (b[i] == '\\' && i + 8 <= n && (b[i + 1] == 'M' || b[i + 1] == 'm') && b[i + 2] == '+' &&
                b[i + 3] >= '0' && b[i + 3] <= '9') {
                const int h[4] = {HexValue(b[i + 4]), HexValue(b[i + 5]), HexValue(b[i + 6]), HexValue(b[i + 7])};
                if (h[0] >= 0 && h[1] >= 0 && h[2] >= 0 && h[3] >= 0) {
                    codes[out++] = static_cast<std::uint16_t>(h[0] << 12 | h[1] << 8 | h[2] << 4 | h[3]);
                    i += 8;
                    continue;
                }
            }
            codes[out++] = b[i++];
        }
    } else {
        // The other kinds look glyphs up by Unicode value, so bytes are converted from the current
        // code page; without a record they are used as they are.
        const CodePageRecord* record = CodePageCurrentRecord();
        for (std::size_t i = 0; i < n;) {
            if (record && CodePageIsLeadByte(record, b[i]) && i + 1 < n && b[i + 1]) {
                const char pair[3] = {static_cast<char>(b[i]), static_cast<char>(b[i + 1]), 0};
                codes[out++] = static_cast<std::uint16_t>(TextCharToUnicode(pair, record));
                i += 2;
                continue;
            }
            codes[out++] = static_cast<std::uint16_t>(record ? CharToUnicode(b[i], record) : b[i]);
            ++i;
        }
    }
    // A NUL inside a counted text ends it.
    codes[out] = 0;
    const int count = FontDrawCodes(ctx, codes, draw, raw);
    if (codes != local) MemFree(codes);
    return count;
}

int FontContextDrawChar(FontContext* ctx, unsigned code) {
    // A code in the current code page is converted first, one above 0xFF being split into its lead
    // and trail bytes. FontContextDrawCode skips this step and takes a code ready for lookup.
    if (ctx->kind == kFontContextKindCodePage) {
        const CodePageRecord* record = CodePageCurrentRecord();
        if (record) {
            if (code > 0xFF) {
                const char pair[3] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF), 0};
                code = TextCharToUnicode(pair, record);
            } else {
                code = CharToUnicode(code, record);
            }
        }
    }
    return ctx->DrawCode(code);
}

int FontContextDrawCode(FontContext* ctx, unsigned code) {
    return ctx->DrawCode(code);
}

int GlyphDraw(GlyphFontContext* ctx, unsigned code) {
    const GlyphRecord* g = code ? SparseTableGet(ctx->table, code) : nullptr;
    // A missing glyph is replaced by the question mark unless the kind forbids it. Code 0 is not
    // replaced and fails.
    if (!g && code && ctx->kind != kFontContextKindNoSubstitute) g = SparseTableGet(ctx->table, '?');
    if (!g) {
        ConsolePrint(MsgTextOr(kGlyphMessageGroup, 2, "\nThe font has no character %d.\n"), static_cast<int>(code));
        return 0;
    }
    // Glyphs can draw other glyphs, so this stops one that refers to itself. The failure passes up
    // through every enclosing glyph, and the message about a character not drawn comes from the
    // outermost one alone.
    if (ctx->nesting >= kShapeMaxNesting) return 0;
    ++ctx->nesting;
    const int ok = GlyphInterpret(g, ctx);
    --ctx->nesting;
    if (!ok) {
        if (ctx->nesting == 0)
            ConsolePrint(MsgTextOr(kGlyphMessageGroup, 3, "\nCharacter %d could not be drawn.\n"), static_cast<int>(code));
        return 0;
    }
    // Spacing applies once per character of the text, so glyphs drawn inside another don't add
    // any.
    if (CharSpacingRecordCurrent() && ctx->nesting == 0) CharSpacingStep(ctx->pen.measure, &ctx->pen, code == ' ');
    return 1;
}

// Runs the program after the record's name. Success means reaching a 0 command; an abort, cut-off
// operands, a failed inner glyph or running out of bytes gives 0, with whatever was drawn before
// left in place.
int GlyphInterpret(const GlyphRecord* glyph, GlyphFontContext* ctx) {
    if (!GlyphRecordIs(glyph)) return 0;
    const std::uint8_t* b = glyph->bytes.data();
    const std::size_t len = glyph->bytes.size();
    ShapePen* p = &ctx->pen;
    p->penDown = 1;
    p->aboveBaseline = ctx->aboveBaseline;
    // The scale is derived anew from the height, which inner and following glyphs share. Scale
    // commands change both values, so a glyph that halves its size must double it again before it
    // ends, or the change lasts until the next ShapePenBegin.
    p->scale = p->height / (ctx->aboveBaseline != 0.0 ? ctx->aboveBaseline : 1.0);
    std::size_t i = 0;
    while (i < len && b[i]) ++i;
    if (i >= len) return 0;
    ++i;
    // Operands are signed bytes: 0xFE is -2.
    auto sbyte = [](std::uint8_t v) { return static_cast<int>(static_cast<std::int8_t>(v)); };
    while (i < len) {
        if (DrawingAbortFlag) return 0;
        const std::uint8_t c = b[i++];
        // Operands: how many the command has (9 and 13 run to their (0, 0) pair).
        std::size_t need = 0;
        switch (c) {
            case 3: case 4: need = 1; break;
            case 7: case 8: case 10: need = 2; break;
            case 12: need = 3; break;
            case 11: need = 5; break;
            default: break;
        }
        // Checked before anything reads the operands, on the skipping path too.
        if (i + need > len) return 0;
        // The command after a 14 is passed over with its operands in horizontal text. The end
        // command is exempt, so a program still ends there.
        if (p->skip && c != 0) {
            p->skip = 0;
            if (c == 1 && p->measure) ShapeBoxWiden(p->box, p->pen, p->pen);
            if (c == 9 || c == 13) {
                // Command 9 lists pairs and command 13 triples, but the closing (0, 0) has no
                // third byte in either.
                const std::size_t step = c == 9 ? 2 : 3;
                for (;;) {
                    if (i + 2 > len) return 0;
                    if (b[i] == 0 && b[i + 1] == 0) {
                        i += 2;
                        break;
                    }
                    if (i + step > len) return 0;
                    i += step;
                }
            }
            i += need;
            continue;
        }
        switch (c) {
            case 0:
                return 1;
            case 1:
                if (p->measure) ShapeBoxWiden(p->box, p->pen, p->pen);
                p->penDown = 1;
                break;
            case 2:
                p->penDown = 0;
                break;
            case 3:
            case 4: {
                const int n = sbyte(b[i++]);
                // A zero factor is ignored, which also avoids dividing by zero.
                if (n == 0) break;
                if (c == 3) {
                    p->scale /= n;
                    p->height /= n;
                } else {
                    p->scale *= n;
                    p->height *= n;
                }
                break;
            }
            case 5:
                // An overfull stack drops the position with a message, and the glyph goes on.
                if (p->depth >= kShapeStackDepth) {
                    ConsolePrint("%s", MsgTextOr(kGlyphCodeMessageGroup, 2, "\nThe position stack of a character is full.\n"));
                    break;
                }
                p->stack[p->depth++] = p->pen;
                break;
            case 6:
                if (p->depth == 0) {
                    ConsolePrint("%s", MsgTextOr(kGlyphCodeMessageGroup, 3, "\nThe position stack of a character is empty.\n"));
                    break;
                }
                p->pen = p->next = p->stack[--p->depth];
                break;
            case 7: {
                // The inner glyph's code is stored high byte first: 0x00 0x41 is 65. It uses this
                // same pen and position stack, so drawing resumes where it ended, with the pen
                // state it left.
                const unsigned code = static_cast<unsigned>(b[i]) << 8 | b[i + 1];
                i += 2;
                if (!ctx->DrawCode(code)) return 0;
                break;
            }
            case 8:
                ShapeDisplacement(p, sbyte(b[i]), sbyte(b[i + 1]));
                i += 2;
                break;
            case 9:
                for (;;) {
                    if (i + 2 > len) return 0;
                    const int dx = sbyte(b[i]), dy = sbyte(b[i + 1]);
                    i += 2;
                    if (dx == 0 && dy == 0) break;
                    ShapeDisplacement(p, dx, dy);
                }
                break;
            case 10:
                // The radius is signed, but the octants byte stays unsigned because its top bit is
                // the direction.
                OctantArc(p, sbyte(b[i]), b[i + 1]);
                i += 2;
                break;
            case 11:
                FractionalArc(p, b[i], b[i + 1], b[i + 2], b[i + 3], b[i + 4]);
                i += 5;
                break;
            case 12:
                BulgeArc(p, sbyte(b[i]), sbyte(b[i + 1]), sbyte(b[i + 2]));
                i += 3;
                break;
            case 13:
                for (;;) {
                    if (i + 2 > len) return 0;
                    const int dx = sbyte(b[i]), dy = sbyte(b[i + 1]);
                    i += 2;
                    if (dx == 0 && dy == 0) break;
                    // The bulge byte follows each nonzero pair and needs its own length check, as
                    // the operand count above is 0 for this command.
                    if (i + 1 > len) return 0;
                    BulgeArc(p, dx, dy, sbyte(b[i++]));
                }
                break;
            case 14:
                // Makes the next command apply to vertical text only.
                if (!p->vertical) p->skip = 1;
                break;
            case 15:
                ConsolePrint(MsgTextOr(kGlyphCodeMessageGroup, 1, "\nInvalid code byte %d in a character.\n"), 15);
                return 0;
            default:
                // Every byte from 16 up is a vector, its length in the high four bits and its
                // direction in the low four: 0x24 is 2 units in direction 4.
                ShapeVector(p, c >> 4, c & 15);
                break;
        }
    }
    return 0;
}

void FontContextPenGet(const FontContext* ctx, Point3* out) {
    *out = ctx->pen.pen;
}
void FontContextPenSet(FontContext* ctx, const Point3* in) {
    ctx->pen.pen = *in;
    ctx->pen.next = *in;
}
// 0 draws, 1 measures pen-down strokes, 2 and above measure moves too.
void FontContextMeasureSet(FontContext* ctx, int mode) {
    ctx->pen.measure = mode;
}
void FontContextVerticalSet(FontContext* ctx, int vertical) {
    ctx->pen.vertical = vertical;
}
// The order is low x, high x, low y, high y, in the transformed coordinates of the pen. With
// nothing measured, the low values exceed the high ones.
void FontContextExtentsGet(const FontContext* ctx, double out[4]) {
    out[0] = ctx->extents.lowX;
    out[1] = ctx->extents.highX;
    out[2] = ctx->extents.lowY;
    out[3] = ctx->extents.highY;
}

namespace {
// Converts as FontContextDrawChar does, so a lookup finds the glyph that a draw of the same code
// would use.
unsigned ContextCode(const FontContext* ctx, unsigned code) {
    if (ctx->kind != kFontContextKindCodePage) return code;
    const CodePageRecord* record = CodePageCurrentRecord();
    if (!record) return code;
    if (code > 0xFF) {
        const char pair[3] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF), 0};
        return TextCharToUnicode(pair, record);
    }
    return CharToUnicode(code, record);
}
}  // namespace

// The question mark substitute is not considered, so 0 can come back for a code that still draws
// something.
int FontContextHasGlyph(const FontContext* ctx, unsigned code) {
    return SparseTableGet(ctx->table, ContextCode(ctx, code)) ? 1 : 0;
}

int FontContextGlyphName(const FontContext* ctx, unsigned code, char* buffer, std::size_t size) {
    const GlyphRecord* g = SparseTableGet(ctx->table, ContextCode(ctx, code));
    if (!g) return 0;
    // With size 0 the call just tests for the glyph and leaves the buffer alone. Otherwise the
    // name is cut to fit and NUL-terminated.
    if (size == 0) return 1;
    std::size_t k = 0;
    while (k + 1 < size && k < g->bytes.size() && g->bytes[k]) {
        buffer[k] = static_cast<char>(g->bytes[k]);
        ++k;
    }
    buffer[k] = 0;
    return 1;
}

int FontContextIsKind1(const FontContext* ctx) {
    return ctx->kind == kFontContextKindDoubleByte ? 1 : 0;
}

int FontContextIsLeadByte(const FontContext* ctx, unsigned byte) {
    byte &= 0xFF;
    // Byte 0 is excluded because page 0 belongs to the single-byte codes.
    return byte != 0 && GlyphPageExists(ctx->table, static_cast<int>(byte)) ? 1 : 0;
}

}  // namespace drafter
