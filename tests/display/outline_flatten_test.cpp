// Curve flattening of the outline-font engine: the quadratic flattening of the contour walk, the cubic one
// of the Type 1 engine in device units and in 16.16. A table of curves pins their points exactly; a run of
// pseudo-random curves (negative, clamped, deep and large ones) compares every point with the subdivision
// written out directly from its rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "display/fonts/outline_engine.h"
#include "display/fonts/outline_engine_type1.h"

namespace drafter {
namespace outline_flatten_test {

using Points = std::vector<std::int32_t>;  // x, y pairs

// Line has no argument through which a caller could pass its own buffer, so the points collect
// here. Quadratic and Cubic empty it before they call the engine, which keeps one curve's points
// out of the next result.
Points g_points;
void Line(FontEngine*, std::int32_t x, std::int32_t y) {
    g_points.push_back(x);
    g_points.push_back(y);
}
// The line callback is the one slot filled in. The others are null, so a flattening that reported
// a curve or a contour start would call through a null pointer.
const FontEngineOutput kLines = {nullptr, nullptr, nullptr, nullptr, nullptr,
                                 &Line,   nullptr, nullptr, nullptr};

// Gives both axes the same interval. The box is stored as low x, high x, low y, high y, and
// passing lo above hi, as in Client(1, -1), means that no box is kept.
FontEngine Client(std::int16_t lo, std::int16_t hi) {
    FontEngine client;
    client.output = &kLines;
    client.flatness = 1;
    client.glyphBox[0] = lo, client.glyphBox[1] = hi, client.glyphBox[2] = lo, client.glyphBox[3] = hi;
    return client;
}

// The Type 1 flattening hands its last argument back to the callback, so the points go straight
// into the caller's vector and no global is needed.
void Collect16Dot16(std::int32_t x, std::int32_t y, void* out) {
    static_cast<Points*>(out)->push_back(x);
    static_cast<Points*>(out)->push_back(y);
}

// Makes one "x,y x,y" string, so a failed comparison shows the whole point list. The buffer has
// room for the longest pair: two numbers of 11 characters, a space, a comma and the terminator
// make 25.
std::string Text(const Points& p) {
    std::string s;
    char buf[32];
    for (std::size_t i = 0; i + 1 < p.size(); i += 2) {
        std::snprintf(buf, sizeof buf, "%s%d,%d", i ? " " : "", p[i], p[i + 1]);
        s += buf;
    }
    return s;
}

Points Quadratic(const FontEngine& c, const std::int32_t q[6]) {
    // The engine takes a pointer it may write through, so it gets a copy and the client shared by
    // several table rows stays as it was.
    FontEngine client = c;
    g_points.clear();
    QuadraticFlatten(&client, q[0], q[1], q[2], q[3], q[4], q[5]);
    return g_points;
}

Points Cubic(const FontEngine& c, const std::int32_t p[8]) {
    FontEngine client = c;
    g_points.clear();
    CubicFlatten(&client, p);
    return g_points;
}

// Needs no client: this form has neither a glyph box nor an output table, and its points stay in
// 16.16.
Points Cubic16Dot16(const std::int32_t p[8]) {
    Points out;
    Type1CubicFlatten(p, &Collect16Dot16, &out);
    return out;
}

// ---- The rules written out directly ---------------------------------------------------------------------

// Into the glyph box, when one is kept (lowest above highest: none).
void ClampInto(const FontEngine& c, Points* out, double x, double y) {
    const std::int16_t* b = c.glyphBox;
    const bool box = b[0] <= b[1] && b[2] <= b[3];
    // The values arrive already rounded to whole units, so the cast drops nothing. Clamping
    // follows rounding and moves each axis alone; points that fall together on the border are
    // kept, as in the run 20,16 20,16 of the pinned curves.
    out->push_back(static_cast<std::int32_t>(box ? std::clamp<double>(x, b[0], b[1]) : x));
    out->push_back(static_cast<std::int32_t>(box ? std::clamp<double>(y, b[2], b[3]) : y));
}

// In long double: 32-bit coordinates halved twice per level stay exact to 16 levels.
void QuadraticByRule(const FontEngine& c, Points* out, long double x0, long double y0, long double cx, long double cy,
                     long double x2, long double y2, int depth) {
    if (depth == 0) {
        // A leaf gives its end point and never its start, so depth n yields 2^n points, the last
        // being the curve's own end. std::llround takes halves away from zero: the pinned curve
        // from -7,-3 has its middle at -9.5,-0.75, which becomes -10,-1.
        ClampInto(c, out, static_cast<double>(std::llround(x2)), static_cast<double>(std::llround(y2)));
        return;
    }
    const long double ax = (x0 + cx) / 2, ay = (y0 + cy) / 2, bx = (cx + x2) / 2, by = (cy + y2) / 2;
    const long double mx = (ax + bx) / 2, my = (ay + by) / 2;
    // The left half goes first so that the points come out in path order.
    QuadraticByRule(c, out, x0, y0, ax, ay, mx, my, depth - 1);
    QuadraticByRule(c, out, mx, my, bx, by, x2, y2, depth - 1);
}

// L = max(|dx|, |dy|) + min / 3 of the chord; deviation = |cross(c - p0, p2 - p0)| / L, divided by 4 per
// level until it is no longer above half a unit.
Points QuadraticExpected(const FontEngine& c, const std::int32_t q[6]) {
    // Widened to double before subtracting, because the difference of two extreme 32-bit
    // coordinates does not fit in 32 bits.
    const double dx = std::fabs(static_cast<double>(q[4]) - q[0]),
                 dy = std::fabs(static_cast<double>(q[5]) - q[1]);
    const double len = std::max(dx, dy) + std::min(dx, dy) / 3;
    int levels = 0;
    // When start and end coincide there is nothing to divide by; the level count stays 0 and the
    // curve becomes one line to its end, however far away the control point is.
    if (len > 0) {
        double deviation =
            std::fabs((static_cast<double>(q[2]) - q[0]) * (static_cast<double>(q[5]) - q[1]) -
                      (static_cast<double>(q[3]) - q[1]) * (static_cast<double>(q[4]) - q[0])) /
            len;
        // For the pinned curve -7,-3 -20,15 9,-30 the chord is 16 by 27, so L is 27 + 16 / 3 =
        // 32.33. The cross product is 351 - 288 = 63, the deviation 1.95, and one division brings
        // it to 0.49: one level, two lines.
        for (; deviation > 0.5 && levels < 16; ++levels) deviation /= 4;
    }
    Points out;
    QuadraticByRule(c, &out, q[0], q[1], q[2], q[3], q[4], q[5], levels);
    return out;
}

// Midpoint subdivision until the measure (per axis the larger second difference plus half the smaller, the
// larger axis) is below one unit, at most 16 levels; a leaf gives its midpoint (p0 + 3 c1 + 3 c2 + p3 + 4) /
// 8 (unit = 1 << bits); the end point closes.
void CubicByRule(const std::int64_t p[8], int level, int bits, std::vector<std::int64_t>* out) {
    std::int64_t measure = 0;
    for (int axis = 0; axis < 2; ++axis) {
        const std::int64_t d1 = std::llabs(p[axis] - 2 * p[2 + axis] + p[4 + axis]);
        const std::int64_t d2 = std::llabs(p[2 + axis] - 2 * p[4 + axis] + p[6 + axis]);
        // The arch 0,0 0,40 60,40 60,0 has second differences 60 and 60 in x, 40 and 40 in y. The
        // axes give 90 and 60, so the measure is 90 and the curve is split.
        measure = std::max(measure, d1 > d2 ? d1 + d2 / 2 : d2 + d1 / 2);
    }
    // Each half is judged by itself, so the number of leaves need not be a power of two. The
    // pinned arch splits into eighths, and its first and last eighth split once more: 10 leaves,
    // then the end point.
    if (measure < (std::int64_t{1} << bits) || level >= 16) {
        out->push_back((p[0] + 3 * p[2] + 3 * p[4] + p[6] + 4) >> 3);
        out->push_back((p[1] + 3 * p[3] + 3 * p[5] + p[7] + 4) >> 3);
        return;
    }
    std::int64_t left[8], right[8];
    for (int axis = 0; axis < 2; ++axis) {
        const std::int64_t p0 = p[axis], p1 = p[2 + axis], p2 = p[4 + axis], p3 = p[6 + axis];
        // Integer division drops the fraction toward zero at every halving, so in 16.16 the order
        // of these steps decides the last bit. Computing m directly from the four points could
        // give another value.
        const std::int64_t a = (p0 + p1) / 2, b = (p1 + p2) / 2, c = (p2 + p3) / 2;
        const std::int64_t d = (a + b) / 2, e = (b + c) / 2, m = (d + e) / 2;
        // Both halves share m, so the pieces join without a gap.
        left[axis] = p0, left[2 + axis] = a, left[4 + axis] = d, left[6 + axis] = m;
        right[axis] = m, right[2 + axis] = e, right[4 + axis] = c, right[6 + axis] = p3;
    }
    CubicByRule(left, level + 1, bits, out);
    CubicByRule(right, level + 1, bits, out);
}

Points Cubic16Dot16Expected(const std::int32_t p[8]) {
    std::int64_t wide[8];
    for (int k = 0; k < 8; ++k) wide[k] = p[k];
    std::vector<std::int64_t> leaves;
    CubicByRule(wide, 0, 16, &leaves);
    Points out(leaves.begin(), leaves.end());
    // Leaves give midpoints, so the curve's end has to be added. The first leaf of the pinned
    // 16.16 arch covers its first quarter, and its point lies at one eighth: x = 5 * 22 / 512 *
    // 65536 = 14080.
    out.push_back(p[6]);
    out.push_back(p[7]);
    return out;
}

// Device units, flattened with a fine fraction so that every leaf's midpoint is exact, rounded to the
// nearest.
Points CubicExpected(const FontEngine& c, const std::int32_t p[8]) {
    constexpr int kBits = 24;
    std::int64_t wide[8];
    // Multiplied instead of shifted because coordinates can be negative. A 32-bit value times 2^24
    // stays within 2^55, and the leaf sum, with weights adding up to 8, within 2^58, so 64 bits
    // are enough.
    for (int k = 0; k < 8; ++k) wide[k] = static_cast<std::int64_t>(p[k]) * (std::int64_t{1} << kBits);
    std::vector<std::int64_t> fine;
    Points out;
    CubicByRule(wide, 0, kBits, &fine);
    // Adding half and shifting right takes halves upward, so -1.5 becomes -1. The quadratic rule
    // differs here, since it rounds halves away from zero.
    const std::int64_t half = std::int64_t{1} << (kBits - 1);
    for (std::size_t i = 0; i < fine.size(); i += 2)
        ClampInto(c, &out, static_cast<double>((fine[i] + half) >> kBits),
                  static_cast<double>((fine[i + 1] + half) >> kBits));
    ClampInto(c, &out, p[6], p[7]);
    return out;
}

// ---- Tests
// --------------------------------------------------------------------------------------------------

TEST(CurveFlattening, PinnedPoints) {
    // No curve that uses the wide box reaches its border, so those rows pin the subdivision and
    // rounding alone; the rows with the narrow box add the clamping.
    const FontEngine wide = Client(-1000, 1000);
    const FontEngine narrow = Client(-20, 20);
    const struct {
        const char* name;
        const FontEngine* client;
        std::int32_t q[6];
        const char* expected;
    } quadratics[] = {
        {"flat", &wide, {0, 0, 50, 0, 100, 0}, "100,0"},
        {"one level", &wide, {0, 0, 50, 1, 100, 0}, "50,1 100,0"},
        {"four levels",
         &wide,
         {0, 0, 50, 64, 100, 0},
         "6,8 13,14 19,20 25,24 31,28 38,30 44,32 50,32 56,32 63,30 69,28 75,24 81,20 88,14 94,8 100,0"},
        {"negative, halves rounded away from zero", &wide, {-7, -3, -20, 15, 9, -30}, "-10,-1 9,-30"},
        {"negative, deeper",
         &wide,
         {-7, -3, -60, 45, 9, -30},
         "-18,7 -26,13 -30,16 -30,14 -26,9 -18,0 -6,-13 9,-30"},
        {"clamped into the glyph box",
         &narrow,
         {-10, 0, 60, 30, 10, 5},
         "6,7 18,12 20,15 20,16 20,16 20,14 20,10 10,5"},
        {"zero chord", &wide, {5, 5, 40, 9, 5, 5}, "5,5"},
    };
    for (const auto& c : quadratics) EXPECT_EQ(Text(Quadratic(*c.client, c.q)), c.expected) << c.name;
    const struct {
        const char* name;
        const FontEngine* client;
        std::int32_t p[8];
        const char* expected;
    } cubics[] = {
        {"flat", &wide, {0, 0, 10, 0, 20, 0, 30, 0}, "15,0 30,0"},
        {"arch",
         &wide,
         {0, 0, 0, 40, 60, 40, 60, 0},
         "0,4 1,10 6,18 14,26 24,30 36,30 46,26 54,18 59,10 60,4 60,0"},
        {"negative s-curve",
         &wide,
         {-10, -10, -40, 25, 17, -33, 5, 8},
         "-13,-7 -16,-2 -18,0 -19,2 -17,1 -12,-1 -6,-5 -1,-7 2,-7 5,-7 6,-5 7,-1 6,4 5,8"},
        {"clamped into the glyph box",
         &narrow,
         {0, 0, 0, 40, 40, 40, 40, 0},
         "0,7 4,18 9,20 16,20 20,20 20,20 20,18 20,7 20,0"},
    };
    for (const auto& c : cubics) EXPECT_EQ(Text(Cubic(*c.client, c.p)), c.expected) << c.name;
    const struct {
        const char* name;
        std::int32_t p[8];
        const char* expected;
    } fixed[] = {
        {"arch",
         {0, 0, 0, 3 << 16, 5 << 16, 3 << 16, 5 << 16, 0},
         "14080,64512 103680,138240 224000,138240 313600,64512 327680,0"},
        {"odd fractions, negative",
         {-0x12345, 0x6789, 0x54321, -0x2abcd, -0x31415, 0x92653, 0x5897, -0x9323},
         "-6819,-429 70927,350 81348,85663 3877,209555 -33690,187636 -10789,65863 22679,-37667"},
    };
    for (const auto& c : fixed) EXPECT_EQ(Text(Cubic16Dot16(c.p)), c.expected) << c.name;
}

TEST(CurveFlattening, PseudoRandomCurvesFollowTheirRules) {
    // The curve counts fall as the range grows, because a curve with extreme coordinates can reach
    // the limit of 16 levels, which is 65536 lines.
    const struct {
        const char* name;
        std::int32_t range;
        std::int16_t box;  // 0: none kept
        int curves;
    } sets[] = {
        {"small", 40, 1000, 400},
        {"font units, some clamped", 2048, 1500, 300},
        {"hinted sizes", 1 << 20, 32767, 20},
        {"extreme coordinates, no box", 0x7FFFFFFF, 0, 3},
    };
    // The fixed seed makes each run of a build draw the same curves. Another standard library may
    // draw others, since the algorithm of std::uniform_int_distribution is left to the
    // implementation.
    std::mt19937 rng(87);
    for (const auto& set : sets) {
        std::uniform_int_distribution<std::int32_t> coordinate(-set.range, set.range);
        // The range is capped at 4096 whole units before the shift, because a range of 1 << 20
        // shifted by 16 would overflow 32 bits.
        std::uniform_int_distribution<std::int32_t> fixed(-std::min(set.range, 4096) << 16,
                                                          std::min(set.range, 4096) << 16);
        const FontEngine client = set.box ? Client(static_cast<std::int16_t>(-set.box), set.box) : Client(1, -1);
        for (int i = 0; i < set.curves; ++i) {
            std::int32_t q[6], p[8], f[8];
            for (auto& v : q) v = coordinate(rng);
            for (auto& v : p) v = coordinate(rng);
            for (auto& v : f) v = fixed(rng);
            const Points quadratic = Quadratic(client, q);
            if (quadratic != QuadraticExpected(client, q)) {
                // The message holds the input points, ready to become a row of the pinned table.
                // The break ends this set at its first failure, and the next set still runs.
                ADD_FAILURE() << set.name << " quadratic " << Text(Points(q, q + 6));
                break;
            }
            const Points cubic = Cubic(client, p);
            if (cubic != CubicExpected(client, p)) {
                ADD_FAILURE() << set.name << " cubic " << Text(Points(p, p + 8));
                break;
            }
            if (Cubic16Dot16(f) != Cubic16Dot16Expected(f)) {
                ADD_FAILURE() << set.name << " 16.16 cubic " << Text(Points(f, f + 8));
                break;
            }
        }
    }
}

}  // namespace outline_flatten_test
}  // namespace drafter
