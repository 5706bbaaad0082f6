// Body cutting and facet export against the same Open CASCADE work made directly, in the same run:
// BodySlice (the plane test, a copy, the half-space block and the common) against a block made and
// BRepAlgoAPI_Common run directly on the body; BodyExportFacets (binary) against BRepMesh_IncrementalMesh
// with the same deflections and a plain loop that writes the triangles to a file. The bodies, by argument:
// 0 a sphere, 1 a prism of 200 faces. Each iteration starts from a body without a triangulation.
#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Common.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Ax3.hxx>

#include <unistd.h>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/kernel_shapes.h"
#include "modelling/entities/conversion.h"
#include "modelling/kernel/body_cutting.h"
#include "modelling/kernel/kernel_internal.h"

namespace drafter {
namespace {

void Start() {
    if (!KernelStarted()) KernelStartup();
}

KernelBody* Body(int which) {
    Start();
    KernelBody* body = nullptr;
    if (which == 0)
        KernelMakeSphere(50.0, &body);
    else
        body = kernel_detail::BodyNew(kernel_bench::PolygonPrism(200));
    return body;
}

std::string FacetPath() {
    return "/tmp/drafter_bench_facets_" + std::to_string(static_cast<long>(getpid())) + ".tmp";
}

// ---- Slicing ----------------------------------------------------------------------------------------

// The plane z = 1 with normal (0, 1, 1): through the middle of both bodies, slanted.
const Point3 kPlanePoint(0, 0, 1);
const Vector3 kPlaneNormal(0, 0.7071067811865476, 0.7071067811865476);

void BM_BodySlice(benchmark::State& state) {
    KernelBody* body = Body(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        KernelBody* holder = nullptr;
        KernelCopyBody(body, &holder);
        state.ResumeTiming();
        int cut = 0;
        if (BodySlice(kPlanePoint, kPlaneNormal, 0, &cut, &holder, nullptr) != kModelOk || !cut)
            state.SkipWithError("the slice failed");
        state.PauseTiming();
        KernelDeleteEntity(KernelBodyEntity(holder));
        state.ResumeTiming();
    }
    KernelDeleteEntity(KernelBodyEntity(body));
}
BENCHMARK(BM_BodySlice)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// The same block (the body's box diagonal about the centre's foot on the plane) and the common, direct.
void BM_OcctCommonDirect(benchmark::State& state) {
    KernelBody* body = Body(static_cast<int>(state.range(0)));
    Bnd_Box box;
    BRepBndLib::Add(body->shape, box);
    const double size = std::sqrt(box.SquareExtent()) * kCutSizeFactor;
    const gp_Dir n(kPlaneNormal.x, kPlaneNormal.y, kPlaneNormal.z);
    for (auto _ : state) {
        state.PauseTiming();
        KernelBody* holder = nullptr;
        KernelCopyBody(body, &holder);
        state.ResumeTiming();
        BRepPrimAPI_MakeBox block(gp_Pnt(-size, -size, 0.0), gp_Pnt(size, size, 2 * size));
        gp_Trsf place;
        place.SetTransformation(gp_Ax3(gp_Pnt(kPlanePoint.x, kPlanePoint.y, kPlanePoint.z), n), gp_Ax3());
        BRepBuilderAPI_Transform moved(block.Shape(), place, Standard_True);
        BRepAlgoAPI_Common common(holder->shape, moved.Shape());
        if (!common.IsDone()) state.SkipWithError("the common failed");
        benchmark::DoNotOptimize(common.Shape());
        state.PauseTiming();
        KernelDeleteEntity(KernelBodyEntity(holder));
        state.ResumeTiming();
    }
    KernelDeleteEntity(KernelBodyEntity(body));
}
BENCHMARK(BM_OcctCommonDirect)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// ---- Facet export -----------------------------------------------------------------------------------

void BM_BodyExportFacets(benchmark::State& state) {
    KernelBody* body = Body(static_cast<int>(state.range(0)));
    const std::string path = FacetPath();
    for (auto _ : state) {
        state.PauseTiming();
        BRepTools::Clean(body->shape);
        state.ResumeTiming();
        if (BodyExportFacets(path.c_str(), 0, body) != kModelOk) state.SkipWithError("the export failed");
    }
    std::remove(path.c_str());
    KernelDeleteEntity(KernelBodyEntity(body));
}
BENCHMARK(BM_BodyExportFacets)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// The mesh alone, with the deflections the export uses.
void BM_OcctMeshDirect(benchmark::State& state) {
    KernelBody* body = Body(static_cast<int>(state.range(0)));
    Bnd_Box box;
    BRepBndLib::Add(body->shape, box);
    const double deflection = std::sqrt(box.SquareExtent()) * kFacetDeflectionFactor;
    for (auto _ : state) {
        state.PauseTiming();
        BRepTools::Clean(body->shape);
        state.ResumeTiming();
        BRepMesh_IncrementalMesh mesh(body->shape, deflection, Standard_False, kFacetAngularDeflection,
                                      Standard_False);
        benchmark::DoNotOptimize(mesh.IsDone());
    }
    KernelDeleteEntity(KernelBodyEntity(body));
}
BENCHMARK(BM_OcctMeshDirect)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// The mesh and a plain loop that writes every triangle as 50 bytes to the file.
void BM_OcctMeshAndWriteLoop(benchmark::State& state) {
    KernelBody* body = Body(static_cast<int>(state.range(0)));
    Bnd_Box box;
    BRepBndLib::Add(body->shape, box);
    const double deflection = std::sqrt(box.SquareExtent()) * kFacetDeflectionFactor;
    const std::string path = FacetPath();
    for (auto _ : state) {
        state.PauseTiming();
        BRepTools::Clean(body->shape);
        state.ResumeTiming();
        BRepMesh_IncrementalMesh mesh(body->shape, deflection, Standard_False, kFacetAngularDeflection,
                                      Standard_False);
        std::FILE* file = std::fopen(path.c_str(), "wb");
        char header[84] = {};
        std::fwrite(header, 1, sizeof header, file);
        std::uint32_t count = 0;
        for (TopExp_Explorer ex(body->shape, TopAbs_FACE); ex.More(); ex.Next()) {
            TopLoc_Location location;
            const Handle(Poly_Triangulation) t =
                BRep_Tool::Triangulation(TopoDS::Face(ex.Current()), location);
            if (t.IsNull()) continue;
            for (int i = 1; i <= t->NbTriangles(); ++i) {
                int a = 0, b = 0, c = 0;
                t->Triangle(i).Get(a, b, c);
                float record[12] = {};
                const gp_Pnt p[3] = {t->Node(a), t->Node(b), t->Node(c)};
                for (int k = 0; k < 3; ++k) {
                    record[3 + 3 * k] = static_cast<float>(p[k].X());
                    record[4 + 3 * k] = static_cast<float>(p[k].Y());
                    record[5 + 3 * k] = static_cast<float>(p[k].Z());
                }
                std::fwrite(record, 1, sizeof record, file);
                std::fwrite("\0\0", 1, 2, file);
                ++count;
            }
        }
        std::fseek(file, 80, SEEK_SET);
        std::fwrite(&count, 1, 4, file);
        std::fclose(file);
    }
    std::remove(path.c_str());
    KernelDeleteEntity(KernelBodyEntity(body));
}
BENCHMARK(BM_OcctMeshAndWriteLoop)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace drafter
