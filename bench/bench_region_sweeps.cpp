// The sweeps of planar regions and the region's planar moments against the Open CASCADE calls made
// directly in the same run: extrusion (KernelExtrudeRegion: box check, sheet preparation, a prism per face,
// solids turned outward) against BRepPrimAPI_MakePrism of the face; revolution (KernelRevolveRegion with its
// axis check) against BRepPrimAPI_MakeRevol; the planar moments (KernelRegionMoments, what the region
// entity's RegionMoments runs) against BRepGProp::SurfaceProperties with the same accuracy. Each iteration
// of a sweep copies the region first, as the solid entity does: the direct form copies the shape the same
// way.
#include <benchmark/benchmark.h>

#include <BRepBuilderAPI_Copy.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Ax1.hxx>

#include <cmath>
#include <vector>

#include "modelling/kernel/kernel_internal.h"
#include "modelling/kernel/measures.h"
#include "modelling/kernel/primitives.h"
#include "modelling/kernel/sweeps.h"

namespace drafter {
namespace {

constexpr double kPi = 3.14159265358979323846;

void Start() {
    if (!KernelStarted()) KernelStartup();
}

// The regions, by argument: 0 a disc of radius 1 about (3, 0), 1 a regular 64-gon of radius 1 about (3, 0).
KernelBody* Region(int which) {
    Start();
    KernelBody* wire = nullptr;
    if (which == 0) {
        KernelCircleWire(Vector3(0, 0, 1), Point3(3, 0, 0), 1, 0, 0, &wire);
    } else {
        std::vector<Point3> points;
        for (int i = 0; i <= 64; ++i) {
            const double a = 2 * kPi * (i % 64) / 64;
            points.emplace_back(3 + std::cos(a), std::sin(a), 0);
        }
        KernelWireFromPoints(static_cast<int>(points.size()), points.data(), nullptr, &wire);
    }
    KernelCoverWires(wire, 1);
    return wire;
}

TopoDS_Face FirstFace(const TopoDS_Shape& shape) {
    return TopoDS::Face(TopExp_Explorer(shape, TopAbs_FACE).Current());
}

void BM_KernelExtrudeRegion(benchmark::State& state) {
    KernelBody* region = Region(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        KernelBody* copy = nullptr;
        KernelCopyBody(region, &copy);
        if (KernelExtrudeRegion(copy, 2.0, Vector3(0, 0, 1), 0.0) != kModelOk) state.SkipWithError("extrude failed");
        KernelDeleteEntity(KernelBodyEntity(copy));
    }
    KernelDeleteEntity(KernelBodyEntity(region));
}
BENCHMARK(BM_KernelExtrudeRegion)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

void BM_OcctMakePrismDirect(benchmark::State& state) {
    KernelBody* region = Region(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        BRepBuilderAPI_Copy copy(region->shape);
        BRepPrimAPI_MakePrism prism(FirstFace(copy.Shape()), gp_Vec(0, 0, 2));
        prism.Build();
        benchmark::DoNotOptimize(prism.Shape());
    }
    KernelDeleteEntity(KernelBodyEntity(region));
}
BENCHMARK(BM_OcctMakePrismDirect)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

void BM_KernelRevolveRegion(benchmark::State& state) {
    KernelBody* region = Region(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        KernelBody* copy = nullptr;
        KernelCopyBody(region, &copy);
        int flag = 0;
        if (KernelRevolveRegion(copy, Point3(), Vector3(0, 1, 0), kPi, &flag) != kModelOk)
            state.SkipWithError("revolve failed");
        KernelDeleteEntity(KernelBodyEntity(copy));
    }
    KernelDeleteEntity(KernelBodyEntity(region));
}
BENCHMARK(BM_KernelRevolveRegion)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

void BM_OcctMakeRevolDirect(benchmark::State& state) {
    KernelBody* region = Region(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        BRepBuilderAPI_Copy copy(region->shape);
        BRepPrimAPI_MakeRevol revol(FirstFace(copy.Shape()), gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 1, 0)), kPi);
        revol.Build();
        benchmark::DoNotOptimize(revol.Shape());
    }
    KernelDeleteEntity(KernelBodyEntity(region));
}
BENCHMARK(BM_OcctMakeRevolDirect)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

void BM_KernelRegionMoments(benchmark::State& state) {
    KernelBody* region = Region(static_cast<int>(state.range(0)));
    double area, perimeter, ixx, iyy, ixy, extents[4], accuracy;
    Point2 centroid;
    Point3 origin;
    Vector3 x, y;
    for (auto _ : state) {
        if (KernelRegionMoments(region, &area, &perimeter, &centroid, &ixx, &iyy, &ixy, extents, &origin, &x, &y,
                                &accuracy) != kModelOk)
            state.SkipWithError("moments failed");
        benchmark::DoNotOptimize(ixx);
    }
    KernelDeleteEntity(KernelBodyEntity(region));
}
BENCHMARK(BM_KernelRegionMoments)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

void BM_OcctSurfacePropertiesDirect(benchmark::State& state) {
    KernelBody* region = Region(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        GProp_GProps props;
        const double achieved = BRepGProp::SurfaceProperties(region->shape, props, kMeasureAccuracy);
        benchmark::DoNotOptimize(achieved);
        benchmark::DoNotOptimize(props.MatrixOfInertia());
    }
    KernelDeleteEntity(KernelBodyEntity(region));
}
BENCHMARK(BM_OcctSurfacePropertiesDirect)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace drafter
