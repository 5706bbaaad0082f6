// TransformPoint, which skips the terms the identity mask shows to be one or zero, against the plain 3 x 4
// product, over transforms of rising complexity.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "geometry/transform34.h"

namespace drafter {
namespace {

// 0 identity, 1 translation, 2 planar rotation with translation, 3 general 3-D frame with scale.
Transform34 MakeTransform(int kind) {
    Transform34 t;
    TransformSetIdentity(&t);
    const Point3 origin(10.0, -4.0, 2.5);
    switch (kind) {
        case 0:
            break;
        case 1:
            SetTransformTranslation(&t, &origin);
            break;
        case 2: {
            const Vector3 x(std::cos(0.3), std::sin(0.3), 0.0), y(-std::sin(0.3), std::cos(0.3), 0.0);
            const Vector3 z(0.0, 0.0, 1.0);
            const Point3 planar(10.0, -4.0, 0.0);
            TransformFromColumns(&t, &x, &y, &z, &planar);
            break;
        }
        default: {
            const Vector3 axes[2] = {{0.6, 0.0, 0.8}, {0.0, 1.0, 0.0}};
            const double scales[3] = {2.0, 2.0, 3.0};
            const double angle = 0.2;
            TransformFromInsertion(&t, &origin, scales, axes, &angle);
            break;
        }
    }
    return t;
}

// Points with a share of exactly-zero coordinates, as drawings have many planar points.
std::vector<Point3> MakePoints() {
    std::vector<Point3> points;
    for (int i = 0; i < 1024; ++i) {
        points.emplace_back(i * 0.5 - 100.0, (i % 7) * 3.25, (i % 3 == 0) ? 0.0 : i * 0.01);
    }
    return points;
}

// The plain product. The benchmark runs it inlined (the compiler may vectorise the loop) and through a
// call, as TransformPoint is reached from other modules.
inline void FullProduct(Point3* out, const Point3* in, const Transform34* t) {
    const double(*m)[4] = t->m;
    const double x = in->x, y = in->y, z = in->z;
    out->x = m[0][0] * x + m[0][1] * y + m[0][2] * z + m[0][3];
    out->y = m[1][0] * x + m[1][1] * y + m[1][2] * z + m[1][3];
    out->z = m[2][0] * x + m[2][1] * y + m[2][2] * z + m[2][3];
}

__attribute__((noinline)) void FullProductCall(Point3* out, const Point3* in, const Transform34* t) {
    FullProduct(out, in, t);
}

void BM_TransformPointMasked(benchmark::State& state) {
    const Transform34 t = MakeTransform(static_cast<int>(state.range(0)));
    const std::vector<Point3> points = MakePoints();
    std::vector<Point3> out(points.size());
    for (auto _ : state) {
        for (size_t i = 0; i < points.size(); ++i) TransformPoint(&out[i], &points[i], &t, 1);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}

template <void (*Product)(Point3*, const Point3*, const Transform34*)>
void BM_TransformPointFullProduct(benchmark::State& state) {
    const Transform34 t = MakeTransform(static_cast<int>(state.range(0)));
    const std::vector<Point3> points = MakePoints();
    std::vector<Point3> out(points.size());
    for (auto _ : state) {
        for (size_t i = 0; i < points.size(); ++i) Product(&out[i], &points[i], &t);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}

BENCHMARK(BM_TransformPointMasked)->DenseRange(0, 3)->ArgName("kind");
BENCHMARK(BM_TransformPointFullProduct<FullProduct>)->DenseRange(0, 3)->ArgName("kind");
BENCHMARK(BM_TransformPointFullProduct<FullProductCall>)->DenseRange(0, 3)->ArgName("kind");

}  // namespace
}  // namespace drafter
