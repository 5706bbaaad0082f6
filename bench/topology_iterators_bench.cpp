// Walking every face and every edge of a 10,000-face solid through the topology interface's iterators
// (the mirror built once, before the timing) against the kernel's own explorer over the same shape.
#include <benchmark/benchmark.h>

#include <TopExp_Explorer.hxx>
#include <TopoDS_Shape.hxx>

#include "bench/kernel_shapes.h"
#include "modelling/entities/model_entity.h"
#include "modelling/kernel/kernel_internal.h"
#include "modelling/topology/topo_interface.h"

namespace drafter {
namespace {

// A container without an object model around it: the state only, its mirror built by hand.
class BenchContainer : public ModelEntity {
public:
    // There is no entity behind the container; the mirror is reached through State() instead.
    EntityImpl* Entity() override { return nullptr; }
    ModelEntityState* State() override { return &state_; }
    // The container owns the mirror put into its state; state_ is still alive here, since members
    // are destroyed after the destructor's body.
    ~BenchContainer() { MirrorRelease(state_.topologyMirror); }

protected:
    // These overrides change nothing and return 0 whatever they are given.
    int EntityPartialUndo(UndoSnapshotFiler*, const ClassDescriptor*) override { return 0; }
    int EntityErase(int) override { return 0; }
    int EntitySetColor(const ColorValue&) override { return 0; }
    int EntitySetColorIndex(int) override { return 0; }
    int EntityTransform(const Matrix44&) override { return 0; }
    int OwnTransform(const Matrix44&) override { return 0; }

private:
    ModelEntityState state_;
};

constexpr int kFaces = 10000;

void BM_IteratorWalk(benchmark::State& state) {
    if (!KernelStarted()) KernelStartup();
    KernelBody* body = kernel_detail::BodyNew(kernel_bench::PolygonPrism(kFaces));
    BenchContainer container;
    container.State()->topologyMirror = MirrorCreate(body, kMirrorKindSolid, 0);
    // After SkipWithError the range loop below makes no pass, so the walk does not run without a
    // mirror and control falls through to the clean-up.
    if (!container.State()->topologyMirror) state.SkipWithError("no mirror");
    long items = 0;
    for (auto _ : state) {
        // Reset on each pass, so the counter reports one walk and not the sum of all passes.
        items = 0;
        int status = 0;
        FaceIterator* faces = FaceIteratorCreate(&container, nullptr, &status);
        if (!faces) break;
        // The first face is counted before More is asked, so a created iterator has to stand on a
        // face already; a null one has ended the loop above.
        do {
            ++items;
            faces->Next();
        } while (faces->More(&status));
        delete faces;
        EdgeIterator* edges = EdgeIteratorCreate(&container, nullptr, &status);
        if (!edges) break;
        do {
            ++items;
            edges->Next();
        } while (edges->More(&status));
        delete edges;
        benchmark::DoNotOptimize(items);
    }
    state.counters["items"] = static_cast<double>(items);
    KernelDeleteEntity(KernelBodyEntity(body));
}
BENCHMARK(BM_IteratorWalk)->Unit(benchmark::kMillisecond);

void BM_ExplorerWalk(benchmark::State& state) {
    const TopoDS_Shape shape = kernel_bench::PolygonPrism(kFaces);
    long items = 0;
    for (auto _ : state) {
        items = 0;
        for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) ++items;
        // The explorer does not filter repeats: an edge shared by two faces is met once from each.
        // A box gives 6 faces and 24 edge visits for its 12 edges, so items counts visits, not
        // distinct edges.
        for (TopExp_Explorer edges(shape, TopAbs_EDGE); edges.More(); edges.Next()) ++items;
        benchmark::DoNotOptimize(items);
    }
    state.counters["items"] = static_cast<double>(items);
}
BENCHMARK(BM_ExplorerWalk)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace drafter
