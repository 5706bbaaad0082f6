// Solid operations against the same Open CASCADE calls made directly: the mass properties of a body
// (KernelMassProperties: box, length, area, the volume integral in the busy bracket, the tensor and the
// principal moments) against the kernel's volume integral alone with the same accuracy and reference point,
// and against the area and volume integrals that the wrapper runs, made directly.
#include <benchmark/benchmark.h>

#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <gp_Pnt.hxx>

#include "bench/kernel_shapes.h"
#include "modelling/kernel/kernel_internal.h"
#include "modelling/kernel/measures.h"
#include "modelling/kernel/primitives.h"

namespace drafter {
namespace {

void Start() {
    if (!KernelStarted()) KernelStartup();
}

// The bodies, by argument: 0 a 2 x 3 x 4 box, 1 a ring torus, 2 an elliptic frustum (a ruled spline side),
// 3 a prism of 200 faces.
KernelBody* MassBody(int which) {
    Start();
    KernelBody* body = nullptr;
    switch (which) {
        case 0: KernelMakeBox(2, 3, 4, &body); break;
        case 1: KernelMakeTorus(3, 1, &body); break;
        case 2: KernelMakeCone(4, 2, 1, 1, &body); break;
        default: body = kernel_detail::BodyNew(kernel_bench::PolygonPrism(200)); break;
    }
    return body;
}

void BM_KernelMassProperties(benchmark::State& state) {
    KernelBody* body = MassBody(static_cast<int>(state.range(0)));
    double length, area, volume, tensor[3][3], principal[3], accuracy;
    Point3 centroid, low, high;
    Vector3 axes[3];
    for (auto _ : state) {
        if (KernelMassProperties(body, &length, &area, &volume, &centroid, tensor, principal, axes, &low, &high,
                                 &accuracy) != kModelOk)
            state.SkipWithError("mass properties failed");
        benchmark::DoNotOptimize(volume);
        benchmark::DoNotOptimize(tensor);
    }
    KernelDeleteEntity(KernelBodyEntity(body));
}
BENCHMARK(BM_KernelMassProperties)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void BM_OcctVolumePropertiesDirect(benchmark::State& state) {
    KernelBody* body = MassBody(static_cast<int>(state.range(0)));
    Point3 low, high;
    KernelBodyBox(body, &low, &high);
    const gp_Pnt reference(0.5 * (low.x + high.x), 0.5 * (low.y + high.y), 0.5 * (low.z + high.z));
    for (auto _ : state) {
        GProp_GProps props(reference);
        const double achieved = BRepGProp::VolumeProperties(body->shape, props, kMeasureAccuracy);
        benchmark::DoNotOptimize(achieved);
        benchmark::DoNotOptimize(props.MatrixOfInertia());
    }
    KernelDeleteEntity(KernelBodyEntity(body));
}
BENCHMARK(BM_OcctVolumePropertiesDirect)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// What the wrapper integrates, made directly: the area integral and the volume integral, each with the
// requested accuracy.
void BM_OcctAreaAndVolumeDirect(benchmark::State& state) {
    KernelBody* body = MassBody(static_cast<int>(state.range(0)));
    Point3 low, high;
    KernelBodyBox(body, &low, &high);
    const gp_Pnt reference(0.5 * (low.x + high.x), 0.5 * (low.y + high.y), 0.5 * (low.z + high.z));
    for (auto _ : state) {
        GProp_GProps surface;
        const double areaAchieved = BRepGProp::SurfaceProperties(body->shape, surface, kMeasureAccuracy);
        GProp_GProps props(reference);
        const double achieved = BRepGProp::VolumeProperties(body->shape, props, kMeasureAccuracy);
        benchmark::DoNotOptimize(areaAchieved);
        benchmark::DoNotOptimize(surface.Mass());
        benchmark::DoNotOptimize(achieved);
        benchmark::DoNotOptimize(props.MatrixOfInertia());
    }
    KernelDeleteEntity(KernelBodyEntity(body));
}
BENCHMARK(BM_OcctAreaAndVolumeDirect)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace drafter
