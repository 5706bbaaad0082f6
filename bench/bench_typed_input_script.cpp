// A script of 1,000 POLYLINE commands of 100 typed vertices each run through the real command loop on a
// new drawing (the program's start-up, the script reader, command lookup, the point reader, the header,
// each vertex appended as it is typed and the previous one rewritten with its segment's widths and bulge,
// the sequence end), against the same 1,000 polylines of 100 vertices appended through the public API in the
// same run. Both sides discard their drawing inside the timing (QUIT ends the loop's session). The console
// output of the loop goes to /dev/null while it runs.
#include "bench/script_bench_world.h"
#include "database/api/api_curve.h"
#include "database/api/api_entity_classes.h"
#include "database/core/api_object.h"
#include "database/core/object_open.h"
#include "database/entity/entity_impl.h"
#include "entities/geometry_helpers.h"
#include "entities/polyline.h"

namespace drafter {
namespace typed_input_script_bench {

constexpr int kPolylines = 1000;
constexpr int kVertices = 100;

// Vertex j of polyline i: a zigzag along x, one row per polyline.
Point3 VertexAt(int i, int j) {
    return Point3(j, i * 2 + (j % 2), 0);
}

const ScriptBenchWorld& TheWorld() {
    static const ScriptBenchWorld world = ScriptBenchWorldMake("polylines", [](std::ostream& out) {
        for (int i = 0; i < kPolylines; ++i) {
            out << "POLYLINE\n";
            for (int j = 0; j < kVertices; ++j) {
                const Point3 p = VertexAt(i, j);
                out << p.x << ',' << p.y << '\n';
            }
            out << '\n';
        }
        out << "QUIT\n";
    });
    return world;
}

void BM_PolylineScriptThroughTheLoop(benchmark::State& state) {
    const ScriptBenchWorld& w = TheWorld();
    if (!w.ready) {
        state.SkipWithError("no message file or temporary folder");
        return;
    }
    for (auto _ : state) ScriptBenchRunOnce(state, w);
    state.SetItemsProcessed(state.iterations() * kPolylines * kVertices);
}
BENCHMARK(BM_PolylineScriptThroughTheLoop)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PolylinesThroughTheApi(benchmark::State& state) {
    const ScriptBenchWorld& w = TheWorld();
    if (!w.ready) {
        state.SkipWithError("no message file or temporary folder");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        SessionDatabaseNew();
        state.ResumeTiming();
        for (int i = 0; i < kPolylines; ++i) {
            ObjectId id = kNullObjectId;
            if (EntityAddToSpace(new ApiPolyline2d(), &id) != kStatusOk) {
                state.SkipWithError("the polyline was refused");
                return;
            }
            ApiObject* polyline = nullptr;
            if (ObjectOpen(&polyline, id, kOpenForWrite, 0) != kStatusOk) {
                state.SkipWithError("the polyline does not open");
                return;
            }
            for (int j = 0; j < kVertices; ++j) {
                auto* vertex = new ApiVertex2d();
                IgnoreResult(EntitySetDatabaseDefaults(EntityImplOf(ObjectImpl(vertex)), nullptr));
                IgnoreResult(ApiVertexSetPosition(vertex, VertexAt(i, j)));
                IgnoreResult(EntityPolyline2dOf(ObjectImpl(polyline))->PolylineAppendVertex(vertex));
                IgnoreResult(ObjectClose(vertex));
            }
            IgnoreResult(ObjectClose(polyline));
        }
        // The drawing is discarded inside the timing, as QUIT discards the loop's.
        ScriptBenchDrawingDrop();
    }
    state.SetItemsProcessed(state.iterations() * kPolylines * kVertices);
}
BENCHMARK(BM_PolylinesThroughTheApi)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace typed_input_script_bench
}  // namespace drafter
