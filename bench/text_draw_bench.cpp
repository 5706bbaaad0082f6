// Text drawing with a shape font: strings of 20 characters run by the stream interpreter from a font held in a
// temporary stream, against a loop that takes the same segment end points through the same text transform
// and hands them to the same sink. The ratio of the two is the interpreter's cost over the bare geometry.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "display/fonts/font_context.h"
#include "display/fonts/shape_font_file.h"
#include "display/fonts/text_draw.h"
#include "display/viewport_chain.h"
#include "foundation/stream.h"
#include "geometry/transform34.h"

namespace drafter {
namespace {

// The sink both sides feed: it keeps a sum so that nothing is optimised away.
double g_sum = 0.0;
void Sink(const Point3* a, const Point3* b) {
    g_sum += a->x + b->y;
}

struct BenchFont {
    PagedFile* stream = nullptr;
    std::vector<long> at = std::vector<long>(256, -1);
    ShapeFontHeader header;
};
BenchFont g_font;

PagedFile* Locate(int code) {
    // An offset table by code, as the loader's index is.
    if (code < 0 || code > 255 || g_font.at[static_cast<std::size_t>(code)] < 0 ||
        StreamSeek(g_font.stream, g_font.at[static_cast<std::size_t>(code)], SEEK_SET) != 0)
        return nullptr;
    return g_font.stream;
}
const ShapeFontHeader* Header() {
    return &g_font.header;
}

// 26 letters of four strokes and a pen-up move each (a box with a bar), as a plain font's letters are.
void FontOpen() {
    if (g_font.stream) return;
    g_font.stream = StreamOpen(nullptr, "w+bt");
    g_font.header.aboveBaseline = 6.0;
    for (int c = 'A'; c <= 'Z'; ++c) {
        const std::uint8_t record[] = {0, 1, 0x64, 0x44, 0x6C, 0x4C, 2, 0x60, 0};
        g_font.at[static_cast<std::size_t>(c)] = StreamTell(g_font.stream);
        StreamWrite(record, 1, sizeof record, g_font.stream);
    }
    FontLoaderServices s;
    s.glyphLocate = &Locate;
    s.currentHeader = &Header;
    FontLoaderServicesSet(s);
    FontVectorOutputSet(&Sink);
}

std::vector<std::string> Strings(int count) {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        std::string s;
        for (int k = 0; k < 20; ++k) s.push_back(static_cast<char>('A' + (i * 7 + k * 3) % 26));
        out.push_back(s);
    }
    return out;
}

void BM_TextDraw(benchmark::State& state) {
    FontOpen();
    const auto strings = Strings(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (std::size_t i = 0; i < strings.size(); ++i) {
            const Point3 at(static_cast<double>(i % 100), static_cast<double>(i / 100), 0.0);
            TextDrawWithFont(0.3, 2.5, &at, 1.0, 0.0, 0);
            TextStringArgs args;
            args.text = strings[i].c_str();
            TextDrawString(args);
            EntityMatrixPop();
        }
    }
    benchmark::DoNotOptimize(g_sum);
    state.SetItemsProcessed(state.iterations() * state.range(0) * 20);
}
BENCHMARK(BM_TextDraw)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same end points: per string the text transform is built, and per character its four segments are taken
// through it (the glyph's unit steps at the glyph's scale) and handed to the sink.
void BM_TransformEndPoints(benchmark::State& state) {
    FontOpen();
    const auto strings = Strings(static_cast<int>(state.range(0)));
    const double steps[5][2] = {{0, 6}, {4, 6}, {4, 0}, {0, 0}, {6, 0}};
    const double scale = 1.0 / 6.0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < strings.size(); ++i) {
            const Point3 at(static_cast<double>(i % 100), static_cast<double>(i / 100), 0.0);
            const Vector3 axes[2] = {Vector3(std::cos(0.3), std::sin(0.3), 0), Vector3(-std::sin(0.3), std::cos(0.3), 0)};
            const double scales[3] = {2.5, 2.5, 1.0};
            Transform34 t;
            TransformFromInsertion(&t, &at, scales, axes, nullptr);
            double x0 = 0.0;
            for (std::size_t k = 0; k < strings[i].size(); ++k) {
                Point3 prev;
                const Point3 start(x0, 0.0, 0.0);
                TransformPoint(&prev, &start, &t, 1);
                for (int s = 0; s < 4; ++s) {
                    const Point3 local(x0 + steps[s][0] * scale, steps[s][1] * scale, 0.0);
                    Point3 next;
                    TransformPoint(&next, &local, &t, 1);
                    Sink(&prev, &next);
                    prev = next;
                }
                x0 += 6 * scale;
            }
        }
    }
    benchmark::DoNotOptimize(g_sum);
    state.SetItemsProcessed(state.iterations() * state.range(0) * 20);
}
BENCHMARK(BM_TransformEndPoints)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace drafter
