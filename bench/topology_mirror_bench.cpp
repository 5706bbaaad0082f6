// The topology mirror of a many-faced solid against a plain kernel walk over the same faces, edges and
// vertices, at 1,000 and 10,000 faces (the growth shows whether the build stays linear), for a prism and
// for a torus of triangles.
#include <benchmark/benchmark.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRep_Builder.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>

#include <cmath>
#include <vector>

#include "bench/kernel_shapes.h"
#include "modelling/kernel/kernel_internal.h"
#include "modelling/topology/mirror.h"

namespace drafter {
namespace {

void Start() {
    if (!KernelStarted()) KernelStartup();
}

// A closed solid of triangles on a torus (rings x segments quads, two triangles each), every vertex and
// edge shared: every face has three edges however many faces there are, so the work per face stays the
// same and the growth from one size to the next shows whether a build is linear. (The prism's top and
// bottom faces grow with the face count, and the kernel's own walk over them is not linear.)
TopoDS_Shape TriangleTorus(int faces) {
    const int rings = 25;
    const int segments = faces / (2 * rings);
    std::vector<TopoDS_Vertex> vertices(static_cast<std::size_t>(rings) * segments);
    auto at = [segments](int ring, int segment) {
        return static_cast<std::size_t>(ring) * segments + segment;
    };
    for (int i = 0; i < rings; ++i) {
        const double a = 2.0 * M_PI * i / rings;
        for (int j = 0; j < segments; ++j) {
            const double b = 2.0 * M_PI * j / segments;
            const double r = 100.0 + 20.0 * std::cos(a);
            vertices[at(i, j)] =
                BRepBuilderAPI_MakeVertex(gp_Pnt(r * std::cos(b), r * std::sin(b), 20.0 * std::sin(a)));
        }
    }
    // Edges along the segments, along the rings and across each quad, made once and shared.
    std::vector<TopoDS_Edge> along(vertices.size()), around(vertices.size()), across(vertices.size());
    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < segments; ++j) {
            const TopoDS_Vertex& v = vertices[at(i, j)];
            along[at(i, j)] = BRepBuilderAPI_MakeEdge(v, vertices[at(i, (j + 1) % segments)]);
            around[at(i, j)] = BRepBuilderAPI_MakeEdge(v, vertices[at((i + 1) % rings, j)]);
            across[at(i, j)] = BRepBuilderAPI_MakeEdge(v, vertices[at((i + 1) % rings, (j + 1) % segments)]);
        }
    }
    BRep_Builder builder;
    TopoDS_Shell shell;
    builder.MakeShell(shell);
    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < segments; ++j) {
            const int i1 = (i + 1) % rings;
            const int j1 = (j + 1) % segments;
            // Triangles (i,j) (i,j+1) (i+1,j+1) and (i,j) (i+1,j+1) (i+1,j).
            const TopoDS_Wire first =
                BRepBuilderAPI_MakeWire(along[at(i, j)], around[at(i, j1)], across[at(i, j)]).Wire();
            const TopoDS_Wire second =
                BRepBuilderAPI_MakeWire(across[at(i, j)], along[at(i1, j)], around[at(i, j)]).Wire();
            builder.Add(shell, BRepBuilderAPI_MakeFace(first, Standard_True).Face());
            builder.Add(shell, BRepBuilderAPI_MakeFace(second, Standard_True).Face());
        }
    }
    shell.Closed(Standard_True);
    TopoDS_Solid solid;
    builder.MakeSolid(solid);
    builder.Add(solid, shell);
    return solid;
}

// The body of a benchmark: range(0) faces, range(1) 0 for the prism, 1 for the triangle torus.
TopoDS_Shape Body(const benchmark::State& state) {
    const int faces = static_cast<int>(state.range(0));
    return state.range(1) == 0 ? kernel_bench::PolygonPrism(faces) : TriangleTorus(faces);
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (const int kind : {0, 1})
        for (const int faces : {1000, 10000}) b->Args({faces, kind});
    b->ArgNames({"faces", "torus"})->Unit(benchmark::kMillisecond);
}

// Builds and releases the mirror of the benchmark's body; with fresh set, the body's topology is dropped
// before each build, so it is collected afresh.
void MirrorBuild(benchmark::State& state, bool fresh) {
    Start();
    KernelBody* body = kernel_detail::BodyNew(Body(state));
    for (auto _ : state) {
        if (fresh) body->FactsForget();
        TopologyMirror* mirror = MirrorCreate(body, kMirrorKindSolid, 1);
        if (!mirror) state.SkipWithError("no mirror");
        state.PauseTiming();
        MirrorRelease(mirror);
        state.ResumeTiming();
    }
    KernelDeleteEntity(KernelBodyEntity(body));
}

// The mirror built from the topology the body keeps (the common case: an entity whose body is unchanged
// since its lists were made).
void BM_MirrorBuildKept(benchmark::State& state) {
    MirrorBuild(state, false);
}
BENCHMARK(BM_MirrorBuildKept)->Apply(Sizes);

// The same with the body's topology collected afresh for every build.
void BM_MirrorBuildFresh(benchmark::State& state) {
    MirrorBuild(state, true);
}
BENCHMARK(BM_MirrorBuildFresh)->Apply(Sizes);

// The kernel's own walk: the faces, edges and vertices of the shape, each mapped once.
void BM_TopExpWalk(benchmark::State& state) {
    const TopoDS_Shape shape = Body(state);
    int count = 0;
    for (auto _ : state) {
        TopTools_IndexedMapOfShape faces, edges, vertices;
        TopExp::MapShapes(shape, TopAbs_FACE, faces);
        TopExp::MapShapes(shape, TopAbs_EDGE, edges);
        TopExp::MapShapes(shape, TopAbs_VERTEX, vertices);
        count = faces.Extent() + edges.Extent() + vertices.Extent();
        benchmark::DoNotOptimize(count);
    }
    state.counters["items"] = count;
}
BENCHMARK(BM_TopExpWalk)->Apply(Sizes);

}  // namespace
}  // namespace drafter
