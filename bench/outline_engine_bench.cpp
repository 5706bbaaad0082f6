// Engine 1 (fonts in the TrueType format): 10,000 glyph outlines through the font-engine client (FreeType's
// load, our contour walk and flattening, into outputs that only count) against FreeType's own load and
// decompose into a null sink. The glyphs are the printable ASCII characters of a packaged font, in turn.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstdio>
#include <vector>

#include "display/outline_engine.h"
#include "display/outline_engine_truetype.h"

namespace {

using namespace drafter;

constexpr int kGlyphs = 10000;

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
const FontEngineOutput kCount = {nullptr, &Begin, &Nothing, &Point, &Curve, &Point, &Nothing, &Nothing, &End};

void BM_Engine1Glyphs(benchmark::State& state) {
    const std::vector<unsigned char> bytes = FontBytes();
    TrueTypeEngineInstall();
    FontEngine client;
    client.output = &kCount;
    client.request.size = 2048;
    if (FontEngineSelect(&client, 3, kEngineTrueType) != kEngineOk) state.SkipWithError("select");
    const FontDataRecord font{bytes.data(), bytes.size()};
    if (!FontEngineBind(&client, &font)) state.SkipWithError("bind");
    g_points = 0;
    for (auto _ : state) {
        for (int i = 0; i < kGlyphs; ++i) FontEngineGlyph(&client, static_cast<std::uint32_t>(33 + i % 94));
        benchmark::DoNotOptimize(g_points);
    }
    FontEngineRelease(&client);
    state.SetItemsProcessed(state.iterations() * kGlyphs);
    // Output points (moves, lines, curves) per glyph, to compare with FreeType's decomposed segments.
    state.counters["points"] = static_cast<double>(g_points) / static_cast<double>(state.iterations() * kGlyphs);
}
BENCHMARK(BM_Engine1Glyphs)->Unit(benchmark::kMillisecond);

int MoveTo(const FT_Vector*, void* user) { ++*static_cast<std::size_t*>(user); return 0; }
int LineTo(const FT_Vector*, void* user) { ++*static_cast<std::size_t*>(user); return 0; }
int ConicTo(const FT_Vector*, const FT_Vector*, void* user) { ++*static_cast<std::size_t*>(user); return 0; }
int CubicTo(const FT_Vector*, const FT_Vector*, const FT_Vector*, void* user) {
    ++*static_cast<std::size_t*>(user);
    return 0;
}

void BM_FreeTypeLoadAndDecompose(benchmark::State& state) {
    const std::vector<unsigned char> bytes = FontBytes();
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face) != 0) {
        state.SkipWithError("face");
        return;
    }
    const FT_Outline_Funcs funcs = {&MoveTo, &LineTo, &ConicTo, &CubicTo, 0, 0};
    std::size_t count = 0;
    for (auto _ : state) {
        for (int i = 0; i < kGlyphs; ++i) {
            FT_Load_Char(face, static_cast<FT_ULong>(33 + i % 94), FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP);
            FT_Outline_Decompose(&face->glyph->outline, &funcs, &count);
        }
        benchmark::DoNotOptimize(count);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    state.SetItemsProcessed(state.iterations() * kGlyphs);
    state.counters["points"] = static_cast<double>(count) / static_cast<double>(state.iterations() * kGlyphs);
}
BENCHMARK(BM_FreeTypeLoadAndDecompose)->Unit(benchmark::kMillisecond);

}  // namespace
