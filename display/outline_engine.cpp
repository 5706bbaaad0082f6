// The outline-font engine's client: engine selection, binding and glyph requests, the request check, output
// clamping and the contour walks shared by the engines.
#include "display/outline_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "display/code_convert.h"

namespace drafter {

// Engine 2's inner code is the table's glyph-name kind; the client's name holds what a conversion copies.
static_assert(kInnerCodeType1 == kCodeKindName && kInnerCodeTrueType == kCodeKindUnicode);
static_assert(sizeof(FontEngine::glyphName) == kCodeNameMax + 1);

namespace {

// Indexed by engine kind, 1 to 3; slot 0 stays null. The table does not own the engines, so a
// registered one must outlive its use here, and registering null withdraws it.
OutlineEngine* g_engines[4] = {nullptr, nullptr, nullptr, nullptr};

std::int32_t ClampInt(std::int32_t v, std::int32_t lo, std::int32_t hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// Clamping happens only on the way out. The subdivisions work with unclamped coordinates, so the
// box moves the points that leave it without bending the rest of the curve.
void EmitLine(FontEngine* client, std::int32_t x, std::int32_t y) {
    FontEngineClamp(client, &x, &y);
    if (client->output && client->output->lineTo) client->output->lineTo(client, x, y);
}

void EmitBegin(FontEngine* client, std::int32_t x, std::int32_t y) {
    FontEngineClamp(client, &x, &y);
    if (client->output && client->output->contourBegin) client->output->contourBegin(client, x, y);
}

std::int32_t RoundToInt(double v) {
    return static_cast<std::int32_t>(std::lround(v));
}

// Halves the curve at its middle, so a depth of d gives 2^d lines. The first half goes first to
// keep the points in path order, and each line starts where the previous one ended; the curve's
// own start is never emitted.
void QuadraticSubdivide(FontEngine* client, double x0, double y0, double cx, double cy, double x2, double y2,
                        int depth) {
    if (depth == 0) {
        EmitLine(client, RoundToInt(x2), RoundToInt(y2));
        return;
    }
    const double ax = (x0 + cx) / 2, ay = (y0 + cy) / 2;
    const double bx = (cx + x2) / 2, by = (cy + y2) / 2;
    const double mx = (ax + bx) / 2, my = (ay + by) / 2;
    QuadraticSubdivide(client, x0, y0, ax, ay, mx, my, depth - 1);
    QuadraticSubdivide(client, mx, my, bx, by, x2, y2, depth - 1);
}

// The points are x, y pairs. Flatness is judged by the second differences of the control points,
// the larger plus half the smaller on each axis. They vanish for evenly spaced points on a line,
// and each split cuts them to about a quarter; the depth limit of 16 bounds the recursion.
void CubicSubdivide(FontEngine* client, const double p[8], int depth) {
    double mx = 0.0;
    double my = 0.0;
    {
        const double ddx1 = std::fabs(p[0] - 2 * p[2] + p[4]), ddx2 = std::fabs(p[2] - 2 * p[4] + p[6]);
        const double ddy1 = std::fabs(p[1] - 2 * p[3] + p[5]), ddy2 = std::fabs(p[3] - 2 * p[5] + p[7]);
        mx = std::max(ddx1, ddx2) + std::min(ddx1, ddx2) / 2;
        my = std::max(ddy1, ddy2) + std::min(ddy1, ddy2) / 2;
    }
    if (std::max(mx, my) < 1.0 || depth >= 16) {
        // A leaf: a line to the curve's midpoint, then to its end.
        const double cx = (p[0] + 3 * p[2] + 3 * p[4] + p[6] + 4) / 8;
        // The curve's midpoint is (p0 + 3p1 + 3p2 + p3) / 8; the added 4 makes the floor below
        // round to nearest. For x values 0, 10, 20, 30 this is 124 / 8 = 15.5, giving 15. The leaf
        // emits this one point only; the curve's end comes from CubicFlatten.
        const double cy = (p[1] + 3 * p[3] + 3 * p[5] + p[7] + 4) / 8;
        EmitLine(client, static_cast<std::int32_t>(std::floor(cx)), static_cast<std::int32_t>(std::floor(cy)));
        return;
    }
    double l[8], r[8];
    const double x01 = (p[0] + p[2]) / 2, y01 = (p[1] + p[3]) / 2;
    const double x12 = (p[2] + p[4]) / 2, y12 = (p[3] + p[5]) / 2;
    const double x23 = (p[4] + p[6]) / 2, y23 = (p[5] + p[7]) / 2;
    const double xa = (x01 + x12) / 2, ya = (y01 + y12) / 2;
    const double xb = (x12 + x23) / 2, yb = (y12 + y23) / 2;
    const double xm = (xa + xb) / 2, ym = (ya + yb) / 2;
    l[0] = p[0], l[1] = p[1], l[2] = x01, l[3] = y01, l[4] = xa, l[5] = ya, l[6] = xm, l[7] = ym;
    r[0] = xm, r[1] = ym, r[2] = xb, r[3] = yb, r[4] = x23, r[5] = y23, r[6] = p[6], r[7] = p[7];
    CubicSubdivide(client, l, depth + 1);
    CubicSubdivide(client, r, depth + 1);
}

// The point on the curve's path at a midpoint of two contour points (rounded to the nearest).
QuadPoint Mid(const QuadPoint& a, const QuadPoint& b) {
    return QuadPoint{static_cast<std::int32_t>(std::floor((static_cast<double>(a.x) + b.x) / 2 + 0.5)),
                     static_cast<std::int32_t>(std::floor((static_cast<double>(a.y) + b.y) / 2 + 0.5)), 1};
}

void Curve(FontEngine* client, const QuadPoint& p0, const QuadPoint& c, const QuadPoint& p2) {
    if (client->request.flags & kRequestCubic) {
        // Raises the quadratic to the same curve as a cubic: each inner control point lies two
        // thirds of the way from an end to c. For x values 0, 30, 60 they are 20 and 40.
        std::int32_t pts[6] = {
            RoundToInt((p0.x + 2.0 * c.x) / 3), RoundToInt((p0.y + 2.0 * c.y) / 3),
            RoundToInt((2.0 * c.x + p2.x) / 3), RoundToInt((2.0 * c.y + p2.y) / 3), p2.x, p2.y};
        for (int k = 0; k < 6; k += 2) FontEngineClamp(client, &pts[k], &pts[k + 1]);
        if (client->output && client->output->curve) client->output->curve(client, pts);
        return;
    }
    QuadraticFlatten(client, p0.x, p0.y, c.x, c.y, p2.x, p2.y);
}

}  // namespace

void FontEngineRegister(int kind, OutlineEngine* engine) {
    if (kind >= 1 && kind <= 3) g_engines[kind] = engine;
}

int FontEngineRequestCheck(const FontEngineRequest* request) {
    if (!request) return kEngineErrRefused;
    // Tested first, so a request with both sorts of bits set reports the request-bits error.
    if (request->flags & kRequestReservedBits) return kEngineErrRequestBits;
    if (request->flags & kRequestRefusedBits) return kEngineErrRefused;
    return kEngineOk;
}

int FontEngineSelect(FontEngine* client, int mode, int kind) {
    if (!client) return kEngineErrNoClient;
    // The old engine is let go before the kind is checked. After an unknown kind the client has no
    // engine, so binding answers 0 and a glyph request gives the sequence error until a selection
    // succeeds.
    if (client->engine) client->engine->Release(client);
    client->engine = nullptr;
    client->bound = 0;
    if (kind < 1 || kind > 3 || !g_engines[kind]) return client->status = kEngineErrUnknownKind;
    client->kind = static_cast<std::int16_t>(kind);
    client->mode = static_cast<std::int16_t>(mode);
    client->innerCode = static_cast<std::int16_t>(kind == kEngineTrueType ? kInnerCodeTrueType
                                                  : kind == kEngineType1  ? kInnerCodeType1
                                                                          : kInnerCodeThird);
    // Decides whether codes are converted before they reach the engine; the modes that need it
    // differ by kind. Mode 6, for instance, converts for TrueType and the third engine but not for
    // Type 1.
    if (kind == kEngineTrueType)
        client->mapCodes = (mode == 2 || (mode >= 4 && mode <= 6)) ? 1 : 0;
    else if (kind == kEngineType1)
        client->mapCodes = (mode >= 2 && mode <= 5) ? 1 : 0;
    else
        client->mapCodes = (mode >= 3 && mode <= 6) ? 1 : 0;
    client->engine = g_engines[kind];
    return client->status = client->engine->Select(client);
}

int FontEngineBind(FontEngine* client, const FontDataRecord* font) {
    if (!client || !client->engine) return 0;
    // A null font binds again with the record the client already holds.
    if (font) client->font = *font;
    client->status = client->engine->Bind(client);
    // The answer is 1 or 0; the engine's own error code is left in the client's status.
    client->bound = client->status == kEngineOk ? 1 : 0;
    return client->bound;
}

int FontEngineGlyph(FontEngine* client, std::uint32_t code) {
    if (!client || !client->engine) return kEngineErrSequence;
    if (!client->bound) return client->status = kEngineErrSequence;
    if (const int check = FontEngineRequestCheck(&client->request)) return client->status = check;
    // The output side may refuse a request that passed the general check; any non-zero answer ends
    // the call before the engine runs.
    if (client->output && client->output->requestCheck) {
        if (const int check = client->output->requestCheck(client, &client->request)) return client->status = check;
    }
    // Emptied for each request, so a failed conversion cannot leave the previous glyph's name for
    // the engine to find.
    client->glyphName[0] = '\0';
    // Modes 0 and 1 are converted whatever the mapping flag says. If the conversion fails, the
    // code goes on to the engine unchanged.
    if (client->mapCodes || client->mode == 0 || client->mode == 1) {
        CodeValue value;
        value.code = code;
        if (CodeConvert(client->mode, client->innerCode, &value)) {
            if (client->innerCode == kCodeKindName)
                std::snprintf(client->glyphName, sizeof client->glyphName, "%s", value.name);
            else
                code = value.code;
        }
    }
    // Judged after the conversion, so a converted code equal to the marker also selects by index.
    const int byIndex = (client->kind == kEngineTrueType && client->mode == 7) || code == kCodeIsGlyphIndex ? 1 : 0;
    return client->status = client->engine->Glyph(client, code, byIndex);
}

namespace {
struct BoxCollect {
    std::int32_t lo[2];
    std::int32_t hi[2];
    int any;
};
// Where the output callbacks below find the box being collected, as they are handed nothing but
// the client. Null outside a box request.
BoxCollect* g_box = nullptr;
void BoxPoint(std::int32_t x, std::int32_t y) {
    if (!g_box) return;
    g_box->lo[0] = std::min(g_box->lo[0], x), g_box->lo[1] = std::min(g_box->lo[1], y);
    g_box->hi[0] = std::max(g_box->hi[0], x), g_box->hi[1] = std::max(g_box->hi[1], y);
    g_box->any = 1;
}
int BoxBegin(FontEngine*, std::int32_t, std::int32_t, const std::int16_t*) { return 1; }
void BoxNothing(FontEngine*) {}
void BoxMove(FontEngine*, std::int32_t x, std::int32_t y) { BoxPoint(x, y); }
// Control points count as well, so for a curve the box can be larger than the outline itself.
void BoxCurve(FontEngine*, const std::int32_t p[6]) {
    for (int k = 0; k < 6; k += 2) BoxPoint(p[k], p[k + 1]);
}
int BoxEnd(FontEngine*) { return 1; }
// Lines share the callback for moves, since both just add a point. Begin and end answer 1 so the
// engine carries on.
const FontEngineOutput kBoxOutput = {nullptr, &BoxBegin, &BoxNothing, &BoxMove, &BoxCurve,
                                     &BoxMove, &BoxNothing, &BoxNothing, &BoxEnd};
}  // namespace

int FontEngineGlyphBox(FontEngine* client, std::uint32_t code, std::int32_t box[4]) {
    box[0] = box[1] = box[2] = box[3] = 0;
    if (!client) return kEngineErrNoClient;
    // Starts inverted, so the first point sets both corners. With no point collected, the caller's
    // box keeps its zeros.
    BoxCollect collect{{0x7FFF, 0x7FFF}, {-32767, -32767}, 0};
    // The client's output and the current collector are put back after the request, even a failed
    // one, so a box can be asked for in the middle of other output. The client's status and glyph
    // name do change, as for any glyph request.
    const FontEngineOutput* saved = client->output;
    BoxCollect* savedBox = g_box;
    client->output = &kBoxOutput;
    g_box = &collect;
    const int status = FontEngineGlyph(client, code);
    client->output = saved;
    g_box = savedBox;
    if (collect.any) {
        // Undoes the output shift by multiplying, which is also well defined for negative
        // coordinates: with a shift of 2, -3 becomes -12.
        const int s = client->outputShift > 0 ? client->outputShift : 0;
        box[0] = collect.lo[0] * (1 << s), box[1] = collect.lo[1] * (1 << s);
        box[2] = collect.hi[0] * (1 << s), box[3] = collect.hi[1] * (1 << s);
    }
    return status;
}

void FontEngineRelease(FontEngine* client) {
    if (!client) return;
    if (client->engine) client->engine->Release(client);
    // The engine stays selected, so the client can be bound again without a new selection.
    client->bound = 0;
}

int EncodingIsCustom(FontEngine* client, const Type1FontRecord* record) {
    // 2 stands for no answer: there is no Type 1 engine selected or no record to judge.
    if (!client || client->kind != kEngineType1 || !client->engine || !record) return 2;
    return client->engine->EncodingKind(client, record);
}

void FontEngineClamp(const FontEngine* client, std::int32_t* x, std::int32_t* y) {
    const std::int16_t* b = client->glyphBox;
    // The box holds the x range, then the y range, and a reversed range switches clamping off.
    // Equal limits are a real box: four zeros move every point to the origin.
    if (b[0] > b[1] || b[2] > b[3]) return;  // no box kept
    *x = ClampInt(*x, b[0], b[1]);
    *y = ClampInt(*y, b[2], b[3]);
}

// ---- Walks ----------------------------------------------------------------------------------------------

void QuadraticFlatten(FontEngine* client, std::int32_t x0, std::int32_t y0, std::int32_t cx, std::int32_t cy,
                      std::int32_t x2, std::int32_t y2) {
    const double dx = std::fabs(static_cast<double>(x2) - x0);
    const double dy = std::fabs(static_cast<double>(y2) - y0);
    const double len = std::max(dx, dy) + std::min(dx, dy) / 3;
    int levels = 0;
    if (len > 0) {
        const double cross = (static_cast<double>(cx) - x0) * (static_cast<double>(y2) - y0) -
                             (static_cast<double>(cy) - y0) * (static_cast<double>(x2) - x0);
        // Twice the triangle's area over the approximate chord length, which is roughly the
        // control point's distance from the chord. Each halving of the curve quarters it. For
        // (0,0), (50,40), (100,0) and flatness 0.5 it starts at 40 and runs 10, 2.5, 0.625, 0.156:
        // four levels, 16 lines.
        double deviation = std::fabs(cross) / len;
        const double flatness = client->flatness > 0 ? client->flatness / 2.0 : 0.5;
        while (deviation > flatness && levels < 16) {
            deviation /= 4;
            ++levels;
        }
    }
    if (levels == 0) {
        EmitLine(client, x2, y2);
        return;
    }
    QuadraticSubdivide(client, x0, y0, cx, cy, x2, y2, levels);
}

void CubicFlatten(FontEngine* client, const std::int32_t p[8]) {
    double d[8];
    for (int k = 0; k < 8; ++k) d[k] = p[k];
    CubicSubdivide(client, d, 0);
    // The leaves stop at their midpoints, so the exact end point is added here once for the whole
    // curve.
    EmitLine(client, p[6], p[7]);
}

int TrueTypeContourStep(FontEngine* client, const QuadPoint* points, const std::int16_t* ends, int contours) {
    int first = 0;
    for (int c = 0; c < contours; ++c) {
        // The ends are inclusive point indices, so a contour with ends 0 to 3 has four points.
        // Contours of fewer than two points are skipped without a begin or an end.
        const int last = ends[c];
        const int n = last - first + 1;
        if (n < 2 || last < first) {
            first = last + 1;
            continue;
        }
        // Wraps around the contour, so the walk can ask for the point after the last: at(n) is the
        // first point and at(n + 1) the second.
        auto at = [&](int k) -> const QuadPoint& { return points[first + ((k % n) + n) % n]; };
        // The start: the first point, or the end of the curve an off-curve first point begins.
        QuadPoint start = at(0);
        if (!start.onCurve) start = at(1).onCurve ? at(1) : Mid(at(0), at(1));
        EmitBegin(client, start.x, start.y);
        // Every point judged once, the first last (its curve or line closes the contour).
        for (int k = 1; k <= n; ++k) {
            const QuadPoint& prev = at(k - 1);
            const QuadPoint& cur = at(k);
            const QuadPoint& next = at(k + 1);
            if (!cur.onCurve) {
                const QuadPoint p0 = prev.onCurve ? prev : Mid(prev, cur);
                const QuadPoint p2 = next.onCurve ? next : Mid(cur, next);
                Curve(client, p0, cur, p2);
            } else if (prev.onCurve) {
                EmitLine(client, cur.x, cur.y);
            }
        }
        if (client->output && client->output->contourEnd) client->output->contourEnd(client);
        first = last + 1;
    }
    return client->output && client->output->endGlyph ? client->output->endGlyph(client) : 1;
}

}  // namespace drafter
