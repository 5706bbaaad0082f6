// Engine 2 as the font-engine client sees it: the Type 1 charstring interpreter (outline_engine_type1.h) behind
// the OutlineEngine interface. Codes find their glyph name through the font's encoding (mode 7) or, mapped by
// the client through the code conversion table, in FontEngine::glyphName; cubic curves are flattened
// (CubicFlatten) or passed on as cubics.
//
// Unhinted (request bit 4 clear at bind): glyphs in font units (device unit = font unit), so that the box and
// advance are the font's own. Hinted: the font matrix composed with the request's device matrix; output in
// pixels with the precision's fractional bits. Each font axis goes through its hint zone table: stem edges
// (hstem / vstem, hstem3 / vstem3 evened out, replaced by hint replacement) land on whole pixels with whole
// pixel widths, horizontal stem edges inside a blue zone (BlueValues, OtherBlues, widened by BlueFuzz) align
// on the zone's flat edge (the family's when within a pixel of it; overshoot suppressed below BlueScale, else
// kept at a pixel or more from BlueShift on); between and beyond the edges coordinates scale linearly.
// Transforms that are not quarter turns are mapped by the plain matrix, without hints. A flex shallower than
// its threshold becomes a line; the advance lies on whole pixels.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

#include "display/fonts/outline_engine.h"
#include "display/fonts/outline_engine_type1.h"
#include "display/fonts/outline_engine_truetype.h"
#include "display/fonts/type1_reader.h"

namespace drafter {

namespace {

std::int32_t Round(double v) {
    return static_cast<std::int32_t>(std::lround(v));
}

// A cubic from the current point p[0..1] through p[2..7]: passed on as a cubic when the request asks for
// cubics, else flattened into lines.
void CubicOut(FontEngine* client, const std::int32_t p[8]) {
    if (client->request.flags & kRequestCubic) {
        if (client->output->curve) client->output->curve(client, p + 2);
    } else {
        CubicFlatten(client, p);
    }
}

// Sends the interpreter's path to the client's output operations.
struct ClientSink : Type1PathSink {
    explicit ClientSink(FontEngine* c) : client(c) {}
    void MoveTo(double x, double y) override {
        Close();
        cx = Round(x), cy = Round(y);
        FontEngineClamp(client, &cx, &cy);
        if (client->output->contourBegin) client->output->contourBegin(client, cx, cy);
        open = true;
    }
    void LineTo(double x, double y) override {
        std::int32_t px = Round(x), py = Round(y);
        FontEngineClamp(client, &px, &py);
        if (client->output->lineTo) client->output->lineTo(client, px, py);
        cx = px, cy = py;
    }
    void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) override {
        std::int32_t p[8] = {cx, cy, Round(x1), Round(y1), Round(x2), Round(y2), Round(x3), Round(y3)};
        for (int k = 2; k < 8; k += 2) FontEngineClamp(client, &p[k], &p[k + 1]);
        CubicOut(client, p);
        cx = p[6], cy = p[7];
    }
    void ClosePath() override { Close(); }
    void Close() {
        if (open && client->output->contourEnd) client->output->contourEnd(client);
        open = false;
    }
    FontEngine* client;
    std::int32_t cx = 0, cy = 0;
    bool open = false;
};

std::int16_t To16(double v) {
    return static_cast<std::int16_t>(std::fmax(-32767.0, std::fmin(32767.0, std::floor(v + 0.5))));
}

// ---- Hinting ----------------------------------------------------------------------------------------------

constexpr double kDefaultBlueScale = 0.039625;

struct BlueZone {
    double bottom, top;  // font units
    double flat;         // the flat edge: the top of a bottom zone, the bottom of a top zone
    bool isTop;
};

// One entry of an axis's zone table: coordinates below upper map to c x scale + offset (pixels).
struct ZoneEntry {
    double upper, scale, offset;
};

struct StemHint {
    double lo, hi;       // font units
    double dlo, dhi;     // pixels
};

class Type1Hinter {
public:
    // Sets up the device matrix (font units to pixels) and the private values. Hints apply when both device
    // axes follow one font axis each.
    void Setup(const double m[6], const Type1FontRecord* font) {
        for (int k = 0; k < 6; ++k) m_[k] = m[k];
        // Axis codes per device axis: 0 +x, 1 -x, 2 +y, 3 -y, 4 general.
        for (int d = 0; d < 2; ++d) {
            const double fromX = m[d], fromY = m[2 + d];
            code_[d] = fromY == 0.0 && fromX != 0.0   ? (fromX > 0 ? 0 : 1)
                       : fromX == 0.0 && fromY != 0.0 ? (fromY > 0 ? 2 : 3)
                                                      : 4;
        }
        aligned_ = code_[0] != 4 && code_[1] != 4 && (code_[0] < 2) != (code_[1] < 2);
        for (int d = 0; d < 2; ++d) {
            const int a = code_[d] < 2 ? 0 : 1;  // the font axis this device axis follows
            if (aligned_) {
                scale_[a] = std::fabs(code_[d] < 2 ? m[d] : m[2 + d]);
                sign_[d] = (code_[d] == 1 || code_[d] == 3) ? -1.0 : 1.0;
                axisOf_[d] = a;
            }
            shift_[d] = std::floor(m[4 + d] + 0.5);  // whole pixels keep the grid
        }
        const Type1Private& p = font->priv;
        blueScale_ = p.blueScale > 0 ? p.blueScale : kDefaultBlueScale;
        blueShift_ = p.blueShift;
        blueFuzz_ = p.blueFuzz;
        zones_.clear();
        for (int k = 0; k + 1 < p.blueValuesCount; k += 2) {
            const double lo = std::min(p.blueValues[k], p.blueValues[k + 1]);
            const double hi = std::max(p.blueValues[k], p.blueValues[k + 1]);
            // The first pair is the baseline's (a bottom zone); the others are top zones.
            zones_.push_back(k == 0 ? BlueZone{lo, hi, hi, false} : BlueZone{lo, hi, lo, true});
        }
        for (int k = 0; k + 1 < p.otherBluesCount; k += 2) {
            const double lo = std::min(p.otherBlues[k], p.otherBlues[k + 1]);
            const double hi = std::max(p.otherBlues[k], p.otherBlues[k + 1]);
            zones_.push_back(BlueZone{lo, hi, hi, false});
        }
        // A family's zone whose flat edge lies within a pixel of the font's own is taken instead, so that
        // the family's members line up.
        const int own = p.blueValuesCount / 2;
        for (int k = 0; k < static_cast<int>(zones_.size()); ++k) {
            const bool other = k >= own;
            const double* family = other ? p.familyOtherBlues : p.familyBlues;
            const int index = 2 * (other ? k - own : k);
            if (!family || index + 1 >= (other ? p.familyOtherBluesCount : p.familyBluesCount)) continue;
            const double a = std::min(family[index], family[index + 1]);
            const double b = std::max(family[index], family[index + 1]);
            const double flat = zones_[k].isTop ? a : b;
            if (std::fabs(flat - zones_[k].flat) * scale_[1] < 1.0) zones_[k].flat = flat;
        }
        Replace();
    }

    void Replace() {
        for (int a = 0; a < 2; ++a) {
            stems_[a].clear();
            dirty_[a] = true;
        }
    }

    void Stem(int axis, double position, double width) {
        // A ghost stem (width -20 or -21) marks one edge; other negative widths are reversed stems.
        double lo = position, hi = position + width;
        if (width == -20 || width == -21) {
            lo = hi = width == -20 ? position : position + width;
        } else if (lo > hi) {
            std::swap(lo, hi);
        }
        StemHint stem{lo, hi, 0, 0};
        Place(axis, &stem);
        Add(axis, stem);
    }

    void Stem3(int axis, const double pairs[6]) {
        StemHint s[3];
        for (int k = 0; k < 3; ++k) {
            const double a = pairs[2 * k], w = pairs[2 * k + 1];
            s[k] = StemHint{std::min(a, a + w), std::max(a, a + w), 0, 0};
        }
        // Sorted by edge (three compare-exchanges), placed, then the outer stems moved so that the middle
        // stem's centre lies halfway between theirs.
        auto order = [&](int i, int j) {
            if (s[j].lo < s[i].lo) std::swap(s[i], s[j]);
        };
        order(0, 1), order(1, 2), order(0, 1);
        for (StemHint& stem : s) Place(axis, &stem);
        const double c0 = (s[0].lo + s[0].hi) / 2, c2 = (s[2].lo + s[2].hi) / 2;
        const double gap = std::floor((c2 - c0) / 2 * scale_[axis] + 0.5);
        const double mid = (s[1].dlo + s[1].dhi) / 2;
        for (int k : {0, 2}) {
            const double half = (s[k].dhi - s[k].dlo) / 2;
            const double centre = k == 0 ? mid - gap : mid + gap;
            s[k].dlo = centre - half;
            s[k].dhi = centre + half;
            // Keep whole-pixel edges when the widths' parities differ.
            const double snap = std::floor(s[k].dlo + 0.5) - s[k].dlo;
            s[k].dlo += snap, s[k].dhi += snap;
        }
        for (const StemHint& stem : s) Add(axis, stem);
    }

    // How far (pixels) the joining point of a flex lies from the line from its start to its end.
    double FlexDepth(const double start[2], const double join[2], const double end[2]) const {
        double p[3][2];
        const double* q[3] = {start, join, end};
        for (int k = 0; k < 3; ++k) {
            p[k][0] = m_[0] * q[k][0] + m_[2] * q[k][1];
            p[k][1] = m_[1] * q[k][0] + m_[3] * q[k][1];
        }
        const double dx = p[2][0] - p[0][0], dy = p[2][1] - p[0][1];
        const double length = std::hypot(dx, dy);
        if (length == 0.0) return std::hypot(p[1][0] - p[0][0], p[1][1] - p[0][1]);
        return std::fabs(dx * (p[1][1] - p[0][1]) - dy * (p[1][0] - p[0][0])) / length;
    }

    // A font-unit point to output units (pixels x 2^bits), rounded.
    void Map(double x, double y, int bits, std::int32_t* ox, std::int32_t* oy) {
        double d[2];
        if (aligned_) {
            const double f[2] = {Axis(0, x), Axis(1, y)};
            for (int k = 0; k < 2; ++k) d[k] = sign_[k] * f[axisOf_[k]] + shift_[k];
        } else {
            d[0] = m_[0] * x + m_[2] * y + m_[4];
            d[1] = m_[1] * x + m_[3] * y + m_[5];
        }
        *ox = static_cast<std::int32_t>(std::lround(std::ldexp(d[0], bits)));
        *oy = static_cast<std::int32_t>(std::lround(std::ldexp(d[1], bits)));
    }

private:
    double Round(double v) const { return std::floor(v + 0.5); }

    // The pixel position of an edge inside a blue zone, or NaN when it lies in none.
    double ZoneEdge(double edge, bool top) const {
        const double s = scale_[1];
        for (const BlueZone& z : zones_) {
            if (z.isTop != top || edge < z.bottom - blueFuzz_ || edge > z.top + blueFuzz_) continue;
            const double flat = Round(z.flat * s);
            const double over = top ? edge - z.flat : z.flat - edge;
            if (s < blueScale_ || over <= 0 || over < blueShift_) return flat;
            const double px = std::max(1.0, Round(over * s));
            return top ? flat + px : flat - px;
        }
        return std::numeric_limits<double>::quiet_NaN();
    }

    // Device edges of a stem: a whole-pixel width of at least one pixel (none for a ghost), the edges on
    // whole pixels; a horizontal stem's edge in a blue zone takes the zone's position.
    void Place(int axis, StemHint* stem) const {
        const double s = scale_[axis];
        const double width = stem->hi > stem->lo ? std::max(1.0, Round((stem->hi - stem->lo) * s)) : 0.0;
        if (axis == 1) {
            const double top = ZoneEdge(stem->hi, true);
            if (!std::isnan(top)) {
                stem->dhi = top, stem->dlo = top - width;
                return;
            }
            const double bottom = ZoneEdge(stem->lo, false);
            if (!std::isnan(bottom)) {
                stem->dlo = bottom, stem->dhi = bottom + width;
                return;
            }
        }
        stem->dlo = Round((stem->lo + stem->hi) / 2 * s - width / 2);
        stem->dhi = stem->dlo + width;
    }

    void Add(int axis, const StemHint& stem) {
        stems_[axis].push_back(stem);
        dirty_[axis] = true;
    }

    // Rebuilds an axis's zone table: stems in edge order, a stem overlapping an earlier one dropped; between
    // the edges the coordinates interpolate, beyond them the plain scale continues from the nearest edge.
    void Build(int axis) {
        std::vector<StemHint> stems = stems_[axis];
        std::stable_sort(stems.begin(), stems.end(),
                         [](const StemHint& a, const StemHint& b) { return a.lo < b.lo; });
        std::vector<std::pair<double, double>> edges;  // font, pixels
        for (const StemHint& st : stems) {
            if (!edges.empty() && (st.lo < edges.back().first || st.dlo < edges.back().second)) continue;
            if (!edges.empty() && st.lo == edges.back().first) {
                if (st.dlo != edges.back().second) continue;
            } else {
                edges.emplace_back(st.lo, st.dlo);
            }
            if (st.hi > st.lo) edges.emplace_back(st.hi, st.dhi);
        }
        const double s = scale_[axis];
        std::vector<ZoneEntry>& table = tables_[axis];
        table.clear();
        if (edges.empty()) {
            table.push_back(ZoneEntry{std::numeric_limits<double>::infinity(), s, 0.0});
        } else {
            table.push_back(ZoneEntry{edges.front().first, s, edges.front().second - edges.front().first * s});
            for (std::size_t k = 0; k + 1 < edges.size(); ++k) {
                const auto& [f0, d0] = edges[k];
                const auto& [f1, d1] = edges[k + 1];
                if (f1 <= f0) continue;
                const double scale = (d1 - d0) / (f1 - f0);
                table.push_back(ZoneEntry{f1, scale, d0 - f0 * scale});
            }
            const auto& [last, lastPixels] = edges.back();
            table.push_back(ZoneEntry{std::numeric_limits<double>::infinity(), s, lastPixels - last * s});
        }
        dirty_[axis] = false;
    }

    // A font coordinate of an axis through its zone table (pixels, before the device axis's sign).
    double Axis(int axis, double c) {
        if (dirty_[axis]) Build(axis);
        for (const ZoneEntry& z : tables_[axis])
            if (c < z.upper) return c * z.scale + z.offset;
        const ZoneEntry& z = tables_[axis].back();
        return c * z.scale + z.offset;
    }

    double m_[6] = {1, 0, 0, 1, 0, 0};
    int code_[2] = {0, 2};
    bool aligned_ = true;
    double scale_[2] = {1, 1};
    double sign_[2] = {1, 1};
    int axisOf_[2] = {0, 1};
    double shift_[2] = {0, 0};
    double blueScale_ = kDefaultBlueScale;
    double blueShift_ = 7;
    double blueFuzz_ = 1;
    std::vector<BlueZone> zones_;
    std::vector<StemHint> stems_[2];
    std::vector<ZoneEntry> tables_[2];
    bool dirty_[2] = {true, true};
};

// The hinted path: points through the hinter into output units; the glyph box of every point sent (curve
// control points too) when collecting, the client's output operations otherwise.
struct HintedSink : Type1PathSink {
    HintedSink(FontEngine* c, Type1Hinter* h, bool collect) : client(c), hinter(h), collecting(collect) {}
    void Point(double x, double y, std::int32_t* ox, std::int32_t* oy) {
        hinter->Map(x, y, client->fractionBits, ox, oy);
        if (collecting) {
            box[0] = std::min(box[0], *ox), box[1] = std::max(box[1], *ox);
            box[2] = std::min(box[2], *oy), box[3] = std::max(box[3], *oy);
            any = true;
        } else {
            FontEngineClamp(client, ox, oy);
        }
    }
    void MoveTo(double x, double y) override {
        Close();
        Point(x, y, &cx, &cy);
        if (!collecting && client->output->contourBegin) client->output->contourBegin(client, cx, cy);
        open = true;
    }
    void LineTo(double x, double y) override {
        Point(x, y, &cx, &cy);
        if (!collecting && client->output->lineTo) client->output->lineTo(client, cx, cy);
    }
    void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) override {
        std::int32_t p[8] = {cx, cy, 0, 0, 0, 0, 0, 0};
        Point(x1, y1, &p[2], &p[3]);
        Point(x2, y2, &p[4], &p[5]);
        Point(x3, y3, &p[6], &p[7]);
        if (!collecting) CubicOut(client, p);
        cx = p[6], cy = p[7];
    }
    void ClosePath() override { Close(); }
    void Close() {
        if (open && !collecting && client->output->contourEnd) client->output->contourEnd(client);
        open = false;
    }
    void Stem(int axis, double position, double width) override { hinter->Stem(axis, position, width); }
    void Stem3(int axis, const double stems[6]) override { hinter->Stem3(axis, stems); }
    void HintsReplace() override { hinter->Replace(); }
    bool FlexFlat(double height, const double start[2], const double join[2], const double end[2]) override {
        return hinter->FlexDepth(start, join, end) < height / 100.0;
    }

    FontEngine* client;
    Type1Hinter* hinter;
    bool collecting;
    std::int32_t cx = 0, cy = 0;
    bool open = false;
    std::int32_t box[4] = {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min(),
                           std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min()};
    bool any = false;
};

class Type1Engine final : public OutlineEngine {
public:
    int Select(FontEngine* client) override { return client->output ? kEngineOk : kEngineErrNoOutput; }

    int Bind(FontEngine* client) override {
        const auto* font = static_cast<const Type1FontRecord*>(client->font.data);
        if (!font) return kEngineErrSequence;
        if (const int check = FontEngineRequestCheck(&client->request)) return check;
        // Units per em from the font matrix (0.001 for the usual 1000 units).
        const double m = std::fabs(font->fontMatrix[3]) > 1e-9 ? std::fabs(font->fontMatrix[3]) : 0.001;
        client->unitsPerEm = static_cast<int>(std::lround(1.0 / m));
        hinted_ = (client->request.flags & kRequestHinted) != 0;
        if (!hinted_) {
            client->emScale = m;
            client->outputShift = 0;
            client->fractionBits = 0;
            client->flatness = 1;
            return kEngineOk;
        }
        // The font matrix, then the request's device matrix: font units to pixels.
        double device[6];
        FontEngineDeviceMatrix(&client->request, device);
        const double* f = font->fontMatrix;
        double composed[6];
        composed[0] = f[0] * device[0] + f[1] * device[2];
        composed[1] = f[0] * device[1] + f[1] * device[3];
        composed[2] = f[2] * device[0] + f[3] * device[2];
        composed[3] = f[2] * device[1] + f[3] * device[3];
        composed[4] = f[4] * device[0] + f[5] * device[2] + device[4];
        composed[5] = f[4] * device[1] + f[5] * device[3] + device[5];
        if (composed[0] * composed[3] - composed[1] * composed[2] == 0.0) return kEngineErrPrecision;
        // The precision over the em-scaled matrix (the font's box in font units at unitsPerEm per em).
        double perEm[6];
        for (int k = 0; k < 4; ++k) perEm[k] = composed[k] * client->unitsPerEm;
        perEm[4] = composed[4], perEm[5] = composed[5];
        if (const int e = FontEnginePrecision(client, client->unitsPerEm, perEm, font->fontBBox)) return e;
        hinter_.Setup(composed, font);
        std::copy(composed, composed + 6, composed_);
        const double size = std::fabs(client->request.size != 0.0 ? client->request.size : client->request.size2);
        if (size == 0.0) return kEngineErrPrecision;
        client->emScale = 1.0 / std::ldexp(size, client->fractionBits);
        return kEngineOk;
    }

    int Glyph(FontEngine* client, std::uint32_t code, int byIndex) override {
        const auto* font = static_cast<const Type1FontRecord*>(client->font.data);
        if (!font) return kEngineErrSequence;
        (void)byIndex;
        // Mode 7: the font's own encoding (codes of 256 and more draw nothing); else the glyph name the code
        // conversion table gave the code.
        if (client->mode == 7 && code > 255) return kEngineOk;
        const char* name = client->mode == 7 ? Type1EncodingName(font, static_cast<int>(code)) : client->glyphName;
        if (!name || !*name || std::string_view(name) == kType1NotDef) return kEngineOk;
        if (hinted_) return HintedGlyph(client, font, name);
        double box[4];
        Type1GlyphMetrics metrics;
        if (const int e = Type1GlyphBox(font, name, box, &metrics)) return e;
        client->glyphBox[0] = To16(std::floor(box[0])), client->glyphBox[1] = To16(std::ceil(box[2]));
        client->glyphBox[2] = To16(std::floor(box[1])), client->glyphBox[3] = To16(std::ceil(box[3]));
        if (client->output->beginGlyph &&
            !client->output->beginGlyph(client, Round(metrics.advanceX), Round(metrics.advanceY), client->glyphBox))
            return kEngineOk;
        for (int pass = 0; pass < 4; ++pass) {
            ClientSink sink(client);
            if (const int e = Type1GlyphOutline(font, name, 0.0, 0.0, &sink, &metrics)) return e;
            sink.Close();
            if (!client->output->endGlyph || client->output->endGlyph(client)) break;
        }
        return kEngineOk;
    }

    void Release(FontEngine*) override {}

    int EncodingKind(FontEngine*, const Type1FontRecord* record) override { return Type1EncodingKind(record); }

private:
    int HintedGlyph(FontEngine* client, const Type1FontRecord* font, const char* name) {
        // The box of the hinted points first (it clamps the output), then the outline.
        HintedSink collect(client, &hinter_, true);
        hinter_.Replace();
        Type1GlyphMetrics metrics;
        if (const int e = Type1GlyphOutline(font, name, 0.0, 0.0, &collect, &metrics)) return e;
        for (int k = 0; k < 4; ++k) client->glyphBox[k] = 0;
        if (collect.any)
            for (int k = 0; k < 4; ++k) client->glyphBox[k] = To16(collect.box[k]);
        // The advance through the matrix (no translation), on whole pixels.
        const double* c = composed_;
        const double one = 1 << client->fractionBits;
        const double dx = c[0] * metrics.advanceX + c[2] * metrics.advanceY;
        const double dy = c[1] * metrics.advanceX + c[3] * metrics.advanceY;
        const auto ax = static_cast<std::int32_t>(std::floor(dx + 0.5) * one);
        const auto ay = static_cast<std::int32_t>(std::floor(dy + 0.5) * one);
        if (client->output->beginGlyph && !client->output->beginGlyph(client, ax, ay, client->glyphBox))
            return kEngineOk;
        for (int pass = 0; pass < 4; ++pass) {
            HintedSink sink(client, &hinter_, false);
            hinter_.Replace();
            if (const int e = Type1GlyphOutline(font, name, 0.0, 0.0, &sink, &metrics)) return e;
            sink.Close();
            if (!client->output->endGlyph || client->output->endGlyph(client)) break;
        }
        return kEngineOk;
    }

    bool hinted_ = false;
    double composed_[6] = {1, 0, 0, 1, 0, 0};  // font units to pixels
    Type1Hinter hinter_;
};

Type1Engine g_engine;

}  // namespace

int Type1EngineFontRead(FontEngine* client, void** record, std::size_t* size, int* error) {
    Type1FontRecord* font = nullptr;
    *error = 0;
    if (!Type1FontReadStream(static_cast<PagedFile*>(client->user), &font, error)) return 0;
    *record = font;
    *size = sizeof(Type1FontRecord);
    return 1;
}

void Type1EngineFontFree(void* record) {
    Type1FontFree(static_cast<Type1FontRecord*>(record));
}

void Type1EngineInstall() {
    FontEngineRegister(kEngineType1, &g_engine);
}

}  // namespace drafter
