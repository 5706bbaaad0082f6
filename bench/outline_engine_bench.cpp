// Engine 1 (fonts in the TrueType format): 10,000 glyph outlines through the font-engine client (FreeType's
// load, our contour walk and flattening, into outputs that only count) against FreeType's own load and
// decompose into a null sink. The glyphs are the printable ASCII characters of a packaged font, in turn.
// The flattening alone: 100,000 and 1,000,000 of that font's quadratic curves (and the same raised to cubics)
// flattened at half a font unit into a counting output.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstdio>
#include <vector>

#include "display/fonts/outline_engine_type1.h"

#include "display/fonts/outline_engine.h"
#include "display/fonts/outline_engine_truetype.h"

namespace {

using namespace drafter;

// Compares glyph and curve work at two levels, with sinks that count instead of drawing. The glyph
// cases read the font file and load the same character sequence, either through a FontEngine
// client into kCount or through FreeType straight into its decompose callbacks. The curve cases
// take their input from FontCurves, which collects the font's quadratics once and keeps them, and
// hand them to the flattening functions without selecting or binding a font. Counts run on over
// all iterations of a case and are divided at the end, so g_points has to be zeroed before each
// timed loop that uses it.
constexpr int kGlyphs = 10000;

// Reads in blocks of 64 KiB and returns an empty vector when the file cannot be opened, which
// leaves the callers to report the failure.
std::vector<unsigned char> FontBytes() {
    std::vector<unsigned char> out;
    if (FILE* f = std::fopen(DRAFTER_BENCH_TRUETYPE_FONT, "rb")) {
        unsigned char buf[65536];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
        std::fclose(f);
    }
    return out;
}

std::size_t g_points = 0;
int Begin(FontEngine*, std::int32_t, std::int32_t, const std::int16_t*) { return 1; }
void Nothing(FontEngine*) {}
void Point(FontEngine*, std::int32_t, std::int32_t) { ++g_points; }
void Curve(FontEngine*, const std::int32_t*) { ++g_points; }
int End(FontEngine*) { return 1; }
// The initialisers are positional, so their order must match the members of FontEngineOutput.
// Point fills two slots and Curve one, and each call to them adds one; the other callbacks leave
// the count alone.
const FontEngineOutput kCount = {nullptr, &Begin, &Nothing, &Point, &Curve, &Point, &Nothing, &Nothing, &End};

void BM_Engine1Glyphs(benchmark::State& state) {
    const std::vector<unsigned char> bytes = FontBytes();
    TrueTypeEngineInstall();
    FontEngine client;
    client.output = &kCount;
    client.request.size = 2048;
    if (FontEngineSelect(&client, 3, kEngineTrueType) != kEngineOk) state.SkipWithError("select");
    // The record holds a pointer to the bytes, not a copy, so the vector must outlive the client's
    // use of the font.
    const FontDataRecord font{bytes.data(), bytes.size()};
    if (!FontEngineBind(&client, &font)) state.SkipWithError("bind");
    g_points = 0;
    for (auto _ : state) {
        // The codes run from 33 to 126 and start again. 10,000 is 106 full rounds of 94 and 36
        // more, so the last glyph loaded is code 68.
        for (int i = 0; i < kGlyphs; ++i) FontEngineGlyph(&client, static_cast<std::uint32_t>(33 + i % 94));
        benchmark::DoNotOptimize(g_points);
    }
    FontEngineRelease(&client);
    state.SetItemsProcessed(state.iterations() * kGlyphs);
    // Output points (moves, lines, curves) per glyph, to compare with FreeType's decomposed segments.
    state.counters["points"] = static_cast<double>(g_points) / static_cast<double>(state.iterations() * kGlyphs);
}
BENCHMARK(BM_Engine1Glyphs)->Unit(benchmark::kMillisecond);

// FreeType stops decomposing at the first non-zero return, so each of these callbacks returns 0. A
// segment counts once whatever its number of control points.
int MoveTo(const FT_Vector*, void* user) { ++*static_cast<std::size_t*>(user); return 0; }
int LineTo(const FT_Vector*, void* user) { ++*static_cast<std::size_t*>(user); return 0; }
int ConicTo(const FT_Vector*, const FT_Vector*, void* user) { ++*static_cast<std::size_t*>(user); return 0; }
int CubicTo(const FT_Vector*, const FT_Vector*, const FT_Vector*, void* user) {
    ++*static_cast<std::size_t*>(user);
    return 0;
}

// scaled: FreeType's load as engine 1 asks for it (scaled to the same 2048 pixels per em, unhinted, no
// bitmaps), for a like-for-like ratio; else the unscaled load.
void FreeTypeLoadAndDecompose(benchmark::State& state, bool scaled) {
    const std::vector<unsigned char> bytes = FontBytes();
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    FT_Face face = nullptr;
    // FreeType reads the face from this memory without copying it, so the bytes must live until
    // the face is done. The size is in 1/64 point, and at 72 dpi a point is a pixel: 2048 * 64
    // gives 2048 pixels per em. The unscaled run skips that call, as its load ignores the size.
    if (FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face) != 0 ||
        (scaled && FT_Set_Char_Size(face, 2048 * 64, 2048 * 64, 72, 72) != 0)) {
        state.SkipWithError("face");
        return;
    }
    // FT_LOAD_NO_SCALE also turns hinting off, so neither run pays for hinting.
    const FT_Int32 flags = scaled ? FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP : FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP;
    // The two zeros are the shift and delta, which leave the coordinates as loaded.
    const FT_Outline_Funcs funcs = {&MoveTo, &LineTo, &ConicTo, &CubicTo, 0, 0};
    std::size_t count = 0;
    for (auto _ : state) {
        for (int i = 0; i < kGlyphs; ++i) {
            // Each load overwrites the face's single glyph slot, so the outline must be decomposed
            // before the next load.
            FT_Load_Char(face, static_cast<FT_ULong>(33 + i % 94), flags);
            FT_Outline_Decompose(&face->glyph->outline, &funcs, &count);
        }
        benchmark::DoNotOptimize(count);
    }
    // The face goes before the library, because FT_Done_FreeType destroys the faces that are still
    // open.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    state.SetItemsProcessed(state.iterations() * kGlyphs);
    state.counters["points"] = static_cast<double>(count) / static_cast<double>(state.iterations() * kGlyphs);
}

void BM_FreeTypeLoadAndDecompose(benchmark::State& state) {
    FreeTypeLoadAndDecompose(state, false);
}
BENCHMARK(BM_FreeTypeLoadAndDecompose)->Unit(benchmark::kMillisecond);

void BM_FreeTypeScaledLoadAndDecompose(benchmark::State& state) {
    FreeTypeLoadAndDecompose(state, true);
}
BENCHMARK(BM_FreeTypeScaledLoadAndDecompose)->Unit(benchmark::kMillisecond);

// The font's quadratic curves (p0, c, p2), in font units, as FreeType decomposes its printable ASCII glyphs.
struct CurveCollect {
    FT_Vector at;
    std::vector<std::int32_t> curves;
};
// Serves lines as well as moves, since both only shift the current point and store no curve.
int CollectMove(const FT_Vector* to, void* user) {
    static_cast<CurveCollect*>(user)->at = *to;
    return 0;
}
int CollectConic(const FT_Vector* c, const FT_Vector* to, void* user) {
    auto* cc = static_cast<CurveCollect*>(user);
    // The start point must be copied before "at" moves on to the end of this curve.
    const FT_Vector p[3] = {cc->at, *c, *to};
    for (const FT_Vector& v : p) {
        cc->curves.push_back(static_cast<std::int32_t>(v.x));
        cc->curves.push_back(static_cast<std::int32_t>(v.y));
    }
    cc->at = *to;
    return 0;
}
// Cubics are not collected, but the current point still has to follow them or the next quadratic
// would start in the wrong place.
int CollectCubic(const FT_Vector*, const FT_Vector*, const FT_Vector* to, void* user) {
    return CollectMove(to, user);
}

const std::vector<std::int32_t>& FontCurves() {
    static const std::vector<std::int32_t> curves = [] {
        const std::vector<unsigned char> bytes = FontBytes();
        CurveCollect collect{};
        FT_Library library = nullptr;
        FT_Init_FreeType(&library);
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face) == 0) {
            const FT_Outline_Funcs funcs = {&CollectMove, &CollectMove, &CollectConic, &CollectCubic, 0, 0};
            for (FT_ULong code = 33; code < 127; ++code) {
                // A glyph that does not load is passed over. If the face cannot be opened the list
                // stays empty, and the callers skip their case.
                if (FT_Load_Char(face, code, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) == 0)
                    FT_Outline_Decompose(&face->glyph->outline, &funcs, &collect);
            }
            FT_Done_Face(face);
        }
        FT_Done_FreeType(library);
        return collect.curves;
    }();
    return curves;
}

FontEngine FlattenClient() {
    FontEngine client;
    client.output = &kCount;
    client.flatness = 1;
    // Entries 0 and 2 take the low bound and 1 and 3 the high one, nearly the whole signed 16-bit
    // range.
    client.glyphBox[0] = client.glyphBox[2] = -32767;
    client.glyphBox[1] = client.glyphBox[3] = 32767;
    return client;
}

void BM_QuadraticFlatten(benchmark::State& state) {
    const std::vector<std::int32_t>& curves = FontCurves();
    const std::size_t count = curves.size() / 6;
    // An empty list must end the case here, as the index below takes a remainder by count.
    if (count == 0) {
        state.SkipWithError("no curves");
        return;
    }
    FontEngine client = FlattenClient();
    const auto n = static_cast<std::size_t>(state.range(0));
    g_points = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < n; ++i) {
            // The curves are reused in turn: with 1,000 of them, i = 2,500 picks curve 500, which
            // starts at integer 3,000.
            const std::int32_t* q = &curves[6 * (i % count)];
            QuadraticFlatten(&client, q[0], q[1], q[2], q[3], q[4], q[5]);
        }
        benchmark::DoNotOptimize(g_points);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["points"] = static_cast<double>(g_points) / static_cast<double>(state.iterations() * state.range(0));
}
BENCHMARK(BM_QuadraticFlatten)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The same curves raised to cubics ((p0 + 2c) / 3, (2c + p2) / 3), in device units and in 16.16.
void BM_CubicFlatten(benchmark::State& state) {
    const std::vector<std::int32_t>& curves = FontCurves();
    const std::size_t count = curves.size() / 6;
    if (count == 0) {
        state.SkipWithError("no curves");
        return;
    }
    std::vector<std::int32_t> cubics;
    const int shift = state.range(1) ? 16 : 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::int32_t* q = &curves[6 * i];
        // Integer division drops the fraction, so the inner points can be off by less than a unit:
        // 0, 100, 200 gives 66 and 133.
        const std::int32_t p[8] = {q[0], q[1], (q[0] + 2 * q[2]) / 3, (q[1] + 2 * q[3]) / 3,
                                   (2 * q[2] + q[4]) / 3, (2 * q[3] + q[5]) / 3, q[4], q[5]};
        // Scaling comes after the division, so both forms describe the same curve: 66 becomes
        // 4,325,376 in 16.16. A coordinate must fit in signed 16 bits for the product to fit in
        // 32.
        for (const std::int32_t v : p) cubics.push_back(v * (1 << shift));
    }
    FontEngine client = FlattenClient();
    const auto n = static_cast<std::size_t>(state.range(0));
    std::size_t lines = 0;
    g_points = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < n; ++i) {
            const std::int32_t* p = &cubics[8 * (i % count)];
            // The 16.16 form goes to the Type 1 flattener, which reports through the lambda into
            // lines; the other form reports through the client into g_points.
            if (shift)
                Type1CubicFlatten(p, [](std::int32_t, std::int32_t, void* c) { ++*static_cast<std::size_t*>(c); },
                                  &lines);
            else
                CubicFlatten(&client, p);
        }
        benchmark::DoNotOptimize(g_points);
        benchmark::DoNotOptimize(lines);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // Only one of the two totals grows in a run, so their sum is that run's count.
    state.counters["points"] =
        static_cast<double>(g_points + lines) / static_cast<double>(state.iterations() * state.range(0));
}
BENCHMARK(BM_CubicFlatten)
    ->ArgNames({"curves", "fixed"})
    ->Args({100000, 0})
    ->Args({1000000, 0})
    ->Args({100000, 1})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
