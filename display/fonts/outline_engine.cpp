// The outline-font engine's client: engine selection, binding and glyph requests, the request check, output
// clamping and the contour walks shared by the engines.
#include "display/fonts/outline_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "display/fonts/code_convert.h"
#include "display/fonts/outline_engine_type1.h"

namespace drafter {

// Engine 2's inner code is the table's glyph-name kind; the client's name holds what a conversion copies.
static_assert(kInnerCodeType1 == kCodeKindName && kInnerCodeTrueType == kCodeKindUnicode);
static_assert(sizeof(FontEngine::glyphName) == kCodeNameMax + 1);

namespace {

OutlineEngine* g_engines[4] = {nullptr, nullptr, nullptr, nullptr};

std::int32_t ClampInt(std::int32_t v, std::int32_t lo, std::int32_t hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

void EmitBegin(FontEngine* client, std::int32_t x, std::int32_t y) {
    FontEngineClamp(client, &x, &y);
    if (client->output && client->output->contourBegin) client->output->contourBegin(client, x, y);
}

std::int32_t RoundToInt(double v) {
    return static_cast<std::int32_t>(std::lround(v));
}

// Where a flattened curve's lines go: the client's line operation, through the clamp only when some point
// of the curve's hull lies outside the glyph box (the lines never leave the hull).
// The quadratic flatness comes with it: half a device unit unless the client says otherwise.
struct LineOut {
    FontEngine* client;
    void (*lineTo)(FontEngine*, std::int32_t, std::int32_t);
    bool clamp;
    double flatness;
};

LineOut LineOutFor(FontEngine* client) {
    static const auto ignore = [](FontEngine*, std::int32_t, std::int32_t) {};
    void (*lineTo)(FontEngine*, std::int32_t, std::int32_t) = ignore;
    if (client->output && client->output->lineTo) lineTo = client->output->lineTo;
    return LineOut{client, lineTo, true, client->flatness > 0 ? client->flatness / 2.0 : 0.5};
}

bool InsideBox(const FontEngine* client, std::int32_t x, std::int32_t y) {
    const std::int16_t* b = client->glyphBox;
    return (b[0] > b[1] || b[2] > b[3]) || (x >= b[0] && x <= b[1] && y >= b[2] && y <= b[3]);
}

inline void Put(const LineOut& out, std::int32_t x, std::int32_t y) {
    if (out.clamp) FontEngineClamp(out.client, &x, &y);
    out.lineTo(out.client, x, y);
}

// How many times the quadratic's deviation from its chord is divided by 4 before it is no longer above the
// flatness; at most 16.
int QuadraticLevels(double flatness, std::int32_t x0, std::int32_t y0, std::int32_t cx, std::int32_t cy,
                    std::int32_t x2, std::int32_t y2) {
    const double dx = std::fabs(static_cast<double>(x2) - x0);
    const double dy = std::fabs(static_cast<double>(y2) - y0);
    const double len = std::max(dx, dy) + std::min(dx, dy) / 3;
    int levels = 0;
    if (len > 0) {
        const double cross = (static_cast<double>(cx) - x0) * (static_cast<double>(y2) - y0) -
                             (static_cast<double>(cy) - y0) * (static_cast<double>(x2) - x0);
        double deviation = std::fabs(cross) / len;
        while (deviation > flatness && levels < 16) {
            deviation /= 4;
            ++levels;
        }
    }
    return levels;
}

// Rounds v / 2^shift to the nearest integer, halves away from zero: a negative v rounds as v - 1 would
// round halves up.
inline std::int32_t RoundShift(std::int64_t v, int shift, std::int64_t half) {
    return static_cast<std::int32_t>((v + half + (v >> 63)) >> shift);
}

// Midpoint subdivision of the quadratic to the given depth is its value at t = j / 2^levels: the points are
// stepped exactly by forward differences of n^2 B(j / n) (n = 2^levels) and rounded to the nearest, the
// last being p2 itself. 64 bits hold them for any 32-bit coordinates: n^2 B is at most 2^32 x 2^31 (B stays
// within the hull) and a step at most 2^51.
template <int kLevels>
void QuadraticSteps(const LineOut& out, std::int32_t x0, std::int32_t y0, std::int32_t cx, std::int32_t cy,
                    std::int32_t x2, std::int32_t y2, int levelCount) {
    // A fixed depth (the common small ones) gives the loop a fixed count.
    const int levels = kLevels > 0 ? kLevels : levelCount;
    const int shift = 2 * levels;
    using W = std::int64_t;
    const W n = W{1} << levels;
    const W half = W{1} << (shift - 1);
    const W ax = W{x0} - 2 * W{cx} + x2, ay = W{y0} - 2 * W{cy} + y2;
    W px = W{x0} << shift, py = W{y0} << shift;
    W dx = 2 * n * (W{cx} - x0) + ax, dy = 2 * n * (W{cy} - y0) + ay;
    const W ddx = 2 * ax, ddy = 2 * ay;
    const std::int32_t steps = (std::int32_t{1} << levels) - 1;
    if (out.clamp) {
        for (std::int32_t j = 0; j < steps; ++j) {
            px += dx, py += dy, dx += ddx, dy += ddy;
            Put(out, RoundShift(px, shift, half), RoundShift(py, shift, half));
        }
    } else {
        FontEngine* const client = out.client;
        const auto lineTo = out.lineTo;
        for (std::int32_t j = 0; j < steps; ++j) {
            px += dx, py += dy, dx += ddx, dy += ddy;
            lineTo(client, RoundShift(px, shift, half), RoundShift(py, shift, half));
        }
    }
    Put(out, x2, y2);
}

void QuadraticLines(const LineOut& out, std::int32_t x0, std::int32_t y0, std::int32_t cx, std::int32_t cy,
                    std::int32_t x2, std::int32_t y2) {
    const int levels = QuadraticLevels(out.flatness, x0, y0, cx, cy, x2, y2);
    switch (levels) {
        case 0:
            return Put(out, x2, y2);
        case 1:
            return QuadraticSteps<1>(out, x0, y0, cx, cy, x2, y2, levels);
        case 2:
            return QuadraticSteps<2>(out, x0, y0, cx, cy, x2, y2, levels);
        case 3:
            return QuadraticSteps<3>(out, x0, y0, cx, cy, x2, y2, levels);
        case 4:
            return QuadraticSteps<4>(out, x0, y0, cx, cy, x2, y2, levels);
        case 5:
            return QuadraticSteps<5>(out, x0, y0, cx, cy, x2, y2, levels);
        case 6:
            return QuadraticSteps<6>(out, x0, y0, cx, cy, x2, y2, levels);
        default:
            break;
    }
    QuadraticSteps<0>(out, x0, y0, cx, cy, x2, y2, levels);
}

// The point on the curve's path at a midpoint of two contour points (rounded to the nearest, halves up).
QuadPoint Mid(const QuadPoint& a, const QuadPoint& b) {
    return QuadPoint{static_cast<std::int32_t>((static_cast<std::int64_t>(a.x) + b.x + 1) >> 1),
                     static_cast<std::int32_t>((static_cast<std::int64_t>(a.y) + b.y + 1) >> 1), 1};
}

// A quadratic raised to a cubic for the curve operation.
void CubicCurve(FontEngine* client, const QuadPoint& p0, const QuadPoint& c, const QuadPoint& p2) {
    std::int32_t pts[6] = {RoundToInt((p0.x + 2.0 * c.x) / 3),
                           RoundToInt((p0.y + 2.0 * c.y) / 3),
                           RoundToInt((2.0 * c.x + p2.x) / 3),
                           RoundToInt((2.0 * c.y + p2.y) / 3),
                           p2.x,
                           p2.y};
    for (int k = 0; k < 6; k += 2) FontEngineClamp(client, &pts[k], &pts[k + 1]);
    if (client->output && client->output->curve) client->output->curve(client, pts);
}

}  // namespace

void FontEngineRegister(int kind, OutlineEngine* engine) {
    if (kind >= 1 && kind <= 3) g_engines[kind] = engine;
}

int FontEngineRequestCheck(const FontEngineRequest* request) {
    if (!request) return kEngineErrRefused;
    if (request->flags & kRequestReservedBits) return kEngineErrRequestBits;
    if (request->flags & kRequestRefusedBits) return kEngineErrRefused;
    return kEngineOk;
}

void FontEngineDeviceMatrix(const FontEngineRequest* request, double matrix[6]) {
    const double size = std::fabs(request->size != 0.0 ? request->size : request->size2);
    for (int k = 0; k < 4; ++k) matrix[k] = request->transform[k] * size;
    matrix[4] = request->transform[4];
    matrix[5] = request->transform[5];
}

int FontEnginePrecision(FontEngine* client, int unitsPerEm, const double matrix[6], const double box[4]) {
    if (unitsPerEm <= 0) return kEngineErrPrecision;
    const double t = unitsPerEm;
    // Fewer fractional bits for the scaled coordinates at every doubling of the scale beyond the em.
    double largest = 0.0;
    for (int k = 0; k < 4; ++k) largest = std::max(largest, std::fabs(matrix[k]));
    int bits = 14;
    for (double v = (largest + 1.0) / 2; v >= t && bits > 0; v /= 2) --bits;
    // The largest device magnitude of the font's box (in pixels times t) with a margin of five pixels.
    double magnitude = 0.0, corner = 0.0;
    for (int c = 0; c < 4; ++c) {
        const double x = box[(c & 1) ? 2 : 0], y = box[(c & 2) ? 3 : 1];
        corner = std::max({corner, std::fabs(x), std::fabs(y)});
        const double dx = (matrix[0] * x + matrix[2] * y) / t + matrix[4];
        const double dy = (matrix[1] * x + matrix[3] * y) / t + matrix[5];
        magnitude = std::max({magnitude, std::fabs(dx), std::fabs(dy)});
    }
    const double u = magnitude * t + 5 * t + corner;
    // The output's fractional bits: as many as keep every coordinate within 14 bits of whole pixels.
    int i = -1;
    while (i < 8 && std::ldexp(u, i + 1) <= std::ldexp(t, 14)) ++i;
    if (i < 0 || bits - i < 0) return kEngineErrPrecision;
    client->fractionBits = static_cast<std::int16_t>(i);
    client->outputShift = static_cast<std::int16_t>(16 - i);
    client->flatness = 1 << i;
    client->mask = -(1 << i);
    client->scaleBits = static_cast<std::int16_t>(bits);
    client->rounding = (1 << (bits - i)) / 2;
    return kEngineOk;
}

int FontEngineSelect(FontEngine* client, int mode, int kind) {
    if (!client) return kEngineErrNoClient;
    if (client->engine) client->engine->Release(client);
    client->engine = nullptr;
    client->bound = 0;
    if (kind < 1 || kind > 3 || !g_engines[kind]) return client->status = kEngineErrUnknownKind;
    client->kind = static_cast<std::int16_t>(kind);
    client->mode = static_cast<std::int16_t>(mode);
    client->innerCode = static_cast<std::int16_t>(kind == kEngineTrueType ? kInnerCodeTrueType
                                                  : kind == kEngineType1  ? kInnerCodeType1
                                                                          : kInnerCodeThird);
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
    if (font) client->font = *font;
    client->status = client->engine->Bind(client);
    client->bound = client->status == kEngineOk ? 1 : 0;
    return client->bound;
}

int FontEngineGlyph(FontEngine* client, std::uint32_t code) {
    if (!client || !client->engine) return kEngineErrSequence;
    if (!client->bound) return client->status = kEngineErrSequence;
    if (const int check = FontEngineRequestCheck(&client->request)) return client->status = check;
    if (client->output && client->output->requestCheck) {
        if (const int check = client->output->requestCheck(client, &client->request)) return client->status = check;
    }
    client->glyphName[0] = '\0';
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
    const int byIndex = (client->kind == kEngineTrueType && client->mode == 7) || code == kCodeIsGlyphIndex ? 1 : 0;
    return client->status = client->engine->Glyph(client, code, byIndex);
}

namespace {
struct BoxCollect {
    std::int32_t lo[2];
    std::int32_t hi[2];
    int any;
};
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
void BoxCurve(FontEngine*, const std::int32_t p[6]) {
    for (int k = 0; k < 6; k += 2) BoxPoint(p[k], p[k + 1]);
}
int BoxEnd(FontEngine*) { return 1; }
const FontEngineOutput kBoxOutput = {nullptr, &BoxBegin, &BoxNothing, &BoxMove, &BoxCurve,
                                     &BoxMove, &BoxNothing, &BoxNothing, &BoxEnd};
}  // namespace

int FontEngineGlyphBox(FontEngine* client, std::uint32_t code, std::int32_t box[4]) {
    box[0] = box[1] = box[2] = box[3] = 0;
    if (!client) return kEngineErrNoClient;
    BoxCollect collect{{0x7FFF, 0x7FFF}, {-32767, -32767}, 0};
    const FontEngineOutput* saved = client->output;
    BoxCollect* savedBox = g_box;
    client->output = &kBoxOutput;
    g_box = &collect;
    const int status = FontEngineGlyph(client, code);
    client->output = saved;
    g_box = savedBox;
    if (collect.any) {
        const int s = client->outputShift > 0 ? client->outputShift : 0;
        box[0] = collect.lo[0] * (1 << s), box[1] = collect.lo[1] * (1 << s);
        box[2] = collect.hi[0] * (1 << s), box[3] = collect.hi[1] * (1 << s);
    }
    return status;
}

void FontEngineRelease(FontEngine* client) {
    if (!client) return;
    if (client->engine) client->engine->Release(client);
    client->bound = 0;
}

int EncodingIsCustom(FontEngine* client, const Type1FontRecord* record) {
    if (!client || client->kind != kEngineType1 || !client->engine || !record) return 2;
    return client->engine->EncodingKind(client, record);
}

void FontEngineClamp(const FontEngine* client, std::int32_t* x, std::int32_t* y) {
    const std::int16_t* b = client->glyphBox;
    if (b[0] > b[1] || b[2] > b[3]) return;  // no box kept
    *x = ClampInt(*x, b[0], b[1]);
    *y = ClampInt(*y, b[2], b[3]);
}

// ---- Walks ----------------------------------------------------------------------------------------------

void QuadraticFlatten(FontEngine* client, std::int32_t x0, std::int32_t y0, std::int32_t cx, std::int32_t cy,
                      std::int32_t x2, std::int32_t y2) {
    LineOut out = LineOutFor(client);
    out.clamp = !(InsideBox(client, x0, y0) && InsideBox(client, cx, cy) && InsideBox(client, x2, y2));
    QuadraticLines(out, x0, y0, cx, cy, x2, y2);
}

namespace {
// Device units carry this many fraction bits through the cubic subdivision: leaf midpoints stay exact to the
// depths outlines reach, so each is rounded to the nearest device unit once.
constexpr int kCubicDeviceBits = 24;

void CubicDeviceLeaf(std::int64_t x, std::int64_t y, void* context) {
    constexpr std::int64_t half = std::int64_t{1} << (kCubicDeviceBits - 1);
    Put(*static_cast<const LineOut*>(context), static_cast<std::int32_t>((x + half) >> kCubicDeviceBits),
        static_cast<std::int32_t>((y + half) >> kCubicDeviceBits));
}
}  // namespace

void CubicFlatten(FontEngine* client, const std::int32_t p[8]) {
    LineOut out = LineOutFor(client);
    out.clamp = !(InsideBox(client, p[0], p[1]) && InsideBox(client, p[2], p[3]) &&
                  InsideBox(client, p[4], p[5]) && InsideBox(client, p[6], p[7]));
    std::int64_t wide[8];
    for (int k = 0; k < 8; ++k)
        wide[k] = static_cast<std::int64_t>(p[k]) * (std::int64_t{1} << kCubicDeviceBits);
    CubicFlattenFixed(wide, kCubicDeviceBits, &CubicDeviceLeaf, &out);
    Put(out, p[6], p[7]);
}

int TrueTypeContourStep(FontEngine* client, const QuadPoint* points, const std::int16_t* ends, int contours) {
    LineOut out = LineOutFor(client);
    const bool cubic = (client->request.flags & kRequestCubic) != 0;
    int first = 0;
    for (int c = 0; c < contours; ++c) {
        const int last = ends[c];
        const int n = last - first + 1;
        if (n < 2 || last < first) {
            first = last + 1;
            continue;
        }
        const QuadPoint* pts = points + first;
        // Every line and curve stays within the hull of the contour's points: their extent decides whether
        // anything needs the clamp.
        std::int32_t lo[2] = {pts[0].x, pts[0].y}, hi[2] = {pts[0].x, pts[0].y};
        for (int k = 1; k < n; ++k) {
            lo[0] = std::min(lo[0], pts[k].x), hi[0] = std::max(hi[0], pts[k].x);
            lo[1] = std::min(lo[1], pts[k].y), hi[1] = std::max(hi[1], pts[k].y);
        }
        out.clamp = !(InsideBox(client, lo[0], lo[1]) && InsideBox(client, hi[0], hi[1]));
        // k runs to n + 1: the contour wraps (n >= 2).
        const auto at = [pts, n](int k) -> const QuadPoint& { return pts[k < n ? k : k - n]; };
        // The start: the first point, or the end of the curve an off-curve first point begins.
        QuadPoint start = pts[0];
        if (!start.onCurve) start = pts[1].onCurve ? pts[1] : Mid(pts[0], pts[1]);
        EmitBegin(client, start.x, start.y);
        // Every point judged once, the first last (its curve or line closes the contour).
        for (int k = 1; k <= n; ++k) {
            const QuadPoint& prev = pts[k - 1];
            const QuadPoint& cur = at(k);
            if (!cur.onCurve) {
                const QuadPoint& next = at(k + 1);
                const QuadPoint p0 = prev.onCurve ? prev : Mid(prev, cur);
                const QuadPoint p2 = next.onCurve ? next : Mid(cur, next);
                if (cubic)
                    CubicCurve(client, p0, cur, p2);
                else
                    QuadraticLines(out, p0.x, p0.y, cur.x, cur.y, p2.x, p2.y);
            } else if (prev.onCurve) {
                Put(out, cur.x, cur.y);
            }
        }
        if (client->output && client->output->contourEnd) client->output->contourEnd(client);
        first = last + 1;
    }
    return client->output && client->output->endGlyph ? client->output->endGlyph(client) : 1;
}

}  // namespace drafter
