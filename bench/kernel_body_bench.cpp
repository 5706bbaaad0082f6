// Kernel body operations against the same Open CASCADE calls made directly: the region boolean, the face
// mesh arrays and the edge collection of a 10,000-face body.
#include <benchmark/benchmark.h>

#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRep_Tool.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>

#include <cmath>
#include <vector>

#include "modelling/display/body_queries.h"
#include "modelling/display/entity_lists.h"
#include "bench/kernel_shapes.h"
#include "modelling/kernel/kernel_internal.h"

namespace drafter {
namespace {

// Sets each kernel layer operation beside a benchmark that gets a like result from Open CASCADE
// alone, so the difference shows what the layer adds. Benchmarks that use a KernelBody call
// Start() first, which starts the kernel only if it is not yet running, so they can run in any
// order or singly. Each builds its body before the timed loop, reads through entities of that
// body, and deletes it once the loop is over. Counters such as vertices and edges let a reader
// check that both sides handled the same amount of geometry.
void Start() {
    if (!KernelStarted()) KernelStartup();
}

// The face lies in the plane z = 0 with (x0, y0) as its lower corner. Turning it reverses the
// orientation, so its normal points down instead of up, while the outline stays the same.
TopoDS_Shape Square(double x0, double y0, double side, bool turned) {
    TopoDS_Shape face =
        BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), x0, x0 + side, y0, y0 + side)
            .Face();
    if (turned) face.Reverse();
    return face;
}

// --- Region boolean --------------------------------------------------------------------------------------

void BM_KernelRegionBoolean(benchmark::State& state) {
    Start();
    // The squares cover 0 to 2 and 1 to 3 on both axes and share a unit square, so their union has
    // an area of 4 + 4 - 1 = 7. An overlap makes the boolean cut and merge, which squares lying
    // apart would not.
    KernelBody* a = kernel_detail::BodyNew(Square(0, 0, 2, false));
    KernelBody* b = kernel_detail::BodyNew(Square(1, 1, 2, false));
    for (auto _ : state) {
        state.PauseTiming();
        KernelBody* tool = nullptr;
        KernelBody* blank = nullptr;
        // Each pass works on new copies, since the boolean takes the addresses of both handles and
        // may change the bodies. The originals a and b stay as they are for the next pass, and the
        // copying is not timed.
        KernelCopyBody(a, &tool);
        KernelCopyBody(b, &blank);
        state.ResumeTiming();
        if (KernelRegionBoolean(kCsgOpUnion, &tool, &blank) != kModelOk)
            state.SkipWithError("boolean failed");
        state.PauseTiming();
        // The handles are read again after the boolean, so what is deleted is whatever it left in
        // them.
        KernelDeleteEntity(KernelBodyEntity(blank));
        KernelDeleteEntity(KernelBodyEntity(tool));
        state.ResumeTiming();
    }
    KernelDeleteEntity(KernelBodyEntity(a));
    KernelDeleteEntity(KernelBodyEntity(b));
}
BENCHMARK(BM_KernelRegionBoolean)->Unit(benchmark::kMicrosecond);

void BM_OcctFuseDirect(benchmark::State& state) {
    const TopoDS_Shape a = Square(0, 0, 2, false);
    const TopoDS_Shape b = Square(1, 1, 2, false);
    for (auto _ : state) {
        state.PauseTiming();
        const TopoDS_Shape tool = BRepBuilderAPI_Copy(a).Shape();
        const TopoDS_Shape blank = BRepBuilderAPI_Copy(b).Shape();
        state.ResumeTiming();
        BRepAlgoAPI_Fuse fuse;
        TopTools_ListOfShape arguments, tools;
        // The roles match the kernel call above: the copy of b is the argument and the copy of a
        // the tool. Both lists must be set before Build.
        arguments.Append(blank);
        tools.Append(tool);
        fuse.SetArguments(arguments);
        fuse.SetTools(tools);
        // One thread only, so that the time does not depend on the number of cores.
        fuse.SetRunParallel(Standard_False);
        fuse.Build();
        // The fuse leaves the plane split into three faces, the shared square and the two
        // remainders. This step joins neighbouring faces on the same plane into one.
        fuse.SimplifyResult();
        benchmark::DoNotOptimize(fuse.Shape());
    }
}
BENCHMARK(BM_OcctFuseDirect)->Unit(benchmark::kMicrosecond);

// --- Face mesh -------------------------------------------------------------------------------------------

TopoDS_Shape MeshedSphere() {
    TopoDS_Shape sphere = BRepPrimAPI_MakeSphere(10.0).Shape();
    // The mesh is stored in the shape itself, so the benchmarks read a finished triangulation and
    // do not time the meshing.
    BRepMesh_IncrementalMesh(sphere, 0.01, Standard_False, 0.1);
    return sphere;
}

// A planar disc meshed finely along its rim: a face whose normals FaceMeshData keeps.
TopoDS_Shape MeshedDisc() {
    const gp_Circ circle(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 10.0);
    TopoDS_Shape disc =
        BRepBuilderAPI_MakeFace(BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(circle).Edge()).Wire())
            .Face();
    // A chord over an angle t leaves a circle of radius 10 by 10 * (1 - cos(t / 2)). A limit of
    // 0.00002 allows t of about 0.004, or some 1,570 chords round the rim, which gives the flat
    // face many vertices.
    BRepMesh_IncrementalMesh(disc, 0.00002, Standard_False, 0.1);
    return disc;
}

// Arguments of the face mesh benchmarks: 0 the sphere without normals, 1 the sphere with normals (dropped:
// the face is not planar), 2 the disc with normals (kept).
TopoDS_Shape MeshedFace(int64_t argument) {
    return argument == 2 ? MeshedDisc() : MeshedSphere();
}

void BM_FaceMeshData(benchmark::State& state) {
    Start();
    KernelBody* body = kernel_detail::BodyNew(MeshedFace(state.range(0)));
    KernelEntity* face = BodyFirstFace(body);
    int vertexCount = 0, indexCount = 0, flag = 0;
    // The arrays outlive the loop, so later passes can refill storage that the first one
    // allocated.
    Point3Array points, normals;
    IntArray indices, extra;
    const int withNormals = state.range(0) != 0 ? 1 : 0;
    for (auto _ : state) {
        FaceMeshData(face, withNormals, 0, 0, &vertexCount, &points, &indexCount, &indices, &extra, &normals,
                     &flag);
        benchmark::DoNotOptimize(points.Data());
    }
    state.counters["vertices"] = vertexCount;
    // Tells the cases apart: arguments 1 and 2 both ask for normals, but only a face that keeps
    // them gives a count above 0.
    state.counters["normals"] = normals.count;
    KernelDeleteEntity(KernelBodyEntity(body));
}
BENCHMARK(BM_FaceMeshData)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The same work made directly: the face's triangulation, its nodes and normals, and the index list.
void BM_OcctFaceMeshDirect(benchmark::State& state) {
    const TopoDS_Shape shape = MeshedFace(state.range(0));
    const TopoDS_Face face = TopoDS::Face(TopExp_Explorer(shape, TopAbs_FACE).Current());
    std::vector<gp_Pnt> points;
    std::vector<gp_Vec> normals;
    std::vector<int> indices;
    const bool withNormals = state.range(0) != 0;
    for (auto _ : state) {
        TopLoc_Location location;
        Handle(Poly_Triangulation) mesh = BRep_Tool::Triangulation(face, location);
        // Not taken for these shapes, which arrive meshed; it covers a face without a
        // triangulation, and the line below then fetches the new one.
        if (mesh.IsNull()) BRepMesh_IncrementalMesh(face, 0.01, Standard_False, 0.1);
        mesh = BRep_Tool::Triangulation(face, location);
        BRepAdaptor_Surface surface(face, Standard_False);
        points.clear();
        normals.clear();
        indices.clear();
        for (int i = 1; i <= mesh->NbNodes(); ++i) {
            // Nodes are numbered from 1 and stored in the face's own frame, so the location has to
            // be applied to get their place in the shape.
            points.push_back(mesh->Node(i).Transformed(location.Transformation()));
            if (!withNormals) continue;
            const gp_Pnt2d uv = mesh->UVNode(i);
            gp_Pnt p;
            gp_Vec du, dv;
            // The normal is the cross product of the two surface derivatives at the node's
            // parameters.
            surface.D1(uv.X(), uv.Y(), p, du, dv);
            gp_Vec n = du.Crossed(dv);
            // Where the derivatives are zero or parallel the product has no length, and
            // normalizing it would divide by zero; such a vector is stored as it is.
            if (n.Magnitude() > 1e-300) n.Normalize();
            normals.push_back(n);
        }
        for (int i = 1; i <= mesh->NbTriangles(); ++i) {
            int a, b, c;
            mesh->Triangle(i).Get(a, b, c);
            // Each triangle takes four entries: its corner count and three indices lowered by one
            // to start at 0. Nodes 1, 2, 3 become 3, 0, 1, 2.
            indices.push_back(3);
            indices.push_back(a - 1);
            indices.push_back(b - 1);
            indices.push_back(c - 1);
        }
        benchmark::DoNotOptimize(points.data());
    }
    state.counters["vertices"] = static_cast<double>(points.size());
}
BENCHMARK(BM_OcctFaceMeshDirect)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// --- Edges of a 10,000-face body -------------------------------------------------------------------------

// A prism over a polygon of 9,998 sides: 9,998 side faces, a top and a bottom.
TopoDS_Shape ManyFaces() {
    // The argument counts faces, so PolygonPrism takes two off for the caps.
    return kernel_bench::PolygonPrism(10000);
}

// Collected afresh each time (the topology a body keeps is dropped first).
void BM_BodyEdgesFresh(benchmark::State& state) {
    Start();
    KernelBody* body = kernel_detail::BodyNew(ManyFaces());
    PtrArray edges;
    for (auto _ : state) {
        // Must stay inside the loop: without it, later passes could use the kept topology and
        // would measure what BM_BodyEdgesKept measures.
        body->FactsForget();
        BodyEdges(body, &edges, 0);
        benchmark::DoNotOptimize(edges.items);
    }
    state.counters["edges"] = edges.count;
    KernelDeleteEntity(KernelBodyEntity(body));
}
BENCHMARK(BM_BodyEdgesFresh)->Unit(benchmark::kMillisecond);

// From the topology the body keeps (the common case: the lists of an unchanged body).
void BM_BodyEdgesKept(benchmark::State& state) {
    Start();
    KernelBody* body = kernel_detail::BodyNew(ManyFaces());
    PtrArray edges;
    for (auto _ : state) {
        // Leaving out FactsForget is the one difference from BM_BodyEdgesFresh, so the gap between
        // the two times is the cost of collecting the topology again.
        BodyEdges(body, &edges, 0);
        benchmark::DoNotOptimize(edges.items);
    }
    state.counters["edges"] = edges.count;
    KernelDeleteEntity(KernelBodyEntity(body));
}
BENCHMARK(BM_BodyEdgesKept)->Unit(benchmark::kMillisecond);

void BM_OcctMapShapesEdges(benchmark::State& state) {
    const TopoDS_Shape shape = ManyFaces();
    int count = 0;
    for (auto _ : state) {
        TopTools_IndexedMapOfShape map;
        // The map holds an edge once even though two faces share it. A prism of 9,998 sides has
        // that many edges at the bottom, at the top and upright, so the count is 3 * 9,998 =
        // 29,994.
        TopExp::MapShapes(shape, TopAbs_EDGE, map);
        count = map.Extent();
        benchmark::DoNotOptimize(count);
    }
    state.counters["edges"] = count;
}
BENCHMARK(BM_OcctMapShapesEdges)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace drafter
namespace drafter {
namespace {
// The kernel layer's mesh read alone (the first step of FaceMeshData), for the breakdown.
void BM_KernelFaceMeshOnly(benchmark::State& state) {
    Start();
    KernelBody* body = kernel_detail::BodyNew(MeshedSphere());
    KernelEntity* face = BodyFirstFace(body);
    TopLoc_Location l;
    // A value of 1 confirms that the face had its triangulation before timing began; with 0 the
    // time could include meshing.
    state.counters["meshed"] = BRep_Tool::Triangulation(TopoDS::Face(face->shape), l).IsNull() ? 0 : 1;
    for (auto _ : state) {
        // Made anew in each pass, so allocating and freeing the mesh is part of the time.
        KernelFacetMesh mesh;
        KernelFaceMesh(face, 1, &mesh);
        benchmark::DoNotOptimize(mesh.nodes.data());
    }
    KernelDeleteEntity(KernelBodyEntity(body));
}
BENCHMARK(BM_KernelFaceMeshOnly)->Unit(benchmark::kMicrosecond);
}  // namespace
}  // namespace drafter
