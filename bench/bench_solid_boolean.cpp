// The union of two overlapping 1,000-face solids through the solid entity (colour tags on both bodies,
// the kernel boolean with its tag carrying, the result attached) against the kernel's own fuse of the same
// two shapes made directly, in the same run.
#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <gp_Trsf.hxx>

#include "bench/model_world.h"
#include "bench/kernel_shapes.h"
#include "database/api/api_model_entities.h"
#include "database/core/object_model.h"
#include "entities/geometry_helpers.h"
#include "foundation/class_families.h"
#include "foundation/service_registry.h"
#include "modelling/entities/model_ellipse.h"
#include "modelling/entities/model_solid.h"
#include "modelling/kernel/kernel_internal.h"
#include "modelling/model_classes.h"

namespace drafter {
namespace solid_boolean_bench {

struct Shapes {
    TopoDS_Shape first, second;
};

// Two prisms over 998-sided polygons (1,000 faces each), the second turned half a side and raised so that
// every side face of one cuts side faces of the other.
const Shapes* TheShapes() {
    static const Shapes* shapes = []() -> const Shapes* {
        if (!ModelWorldStart()) return nullptr;
        auto* s = new Shapes();
        s->first = kernel_bench::PolygonPrism(1000);
        gp_Trsf turn;
        turn.SetRotation(gp::OZ(), M_PI / 998.0);
        gp_Trsf raise;
        raise.SetTranslation(gp_Vec(0, 0, 5));
        s->second = BRepBuilderAPI_Transform(kernel_bench::PolygonPrism(1000), raise * turn, Standard_True).Shape();
        return s;
    }();
    return shapes;
}

// A new solid over a copy of the shape, in the colour.
ApiSolid* SolidOf(const TopoDS_Shape& shape, int colour) {
    ApiSolid* solid = ApiSolidCreate();
    if (!solid) return nullptr;
    ApiSolidAttachBody(solid, kernel_detail::BodyNew(shape));
    ApiEntitySetColorIndex(solid, colour);
    return solid;
}

void BM_SolidBooleanUnion(benchmark::State& state) {
    const Shapes* shapes = TheShapes();
    if (!shapes) {
        state.SkipWithError("the object model did not start");
        return;
    }
    // One union before the timed ones: the first boolean of the process pays the kernel's one-time costs
    // (its allocator's first blocks, its first-use tables), which the direct fuse, run after it, never sees.
    {
        ApiSolid* a = SolidOf(shapes->first, 1);
        ApiSolid* b = SolidOf(shapes->second, 5);
        if (ApiSolidBoolean(a, kSolidUnion, b) != 0) state.SkipWithError("the boolean failed");
        delete a;
        delete b;
    }
    for (auto _ : state) {
        state.PauseTiming();
        ApiSolid* a = SolidOf(shapes->first, 1);
        ApiSolid* b = SolidOf(shapes->second, 5);
        state.ResumeTiming();
        const int status = ApiSolidBoolean(a, kSolidUnion, b);
        state.PauseTiming();
        if (status != 0) state.SkipWithError("the boolean failed");
        delete a;
        delete b;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SolidBooleanUnion)->Unit(benchmark::kMillisecond);

void BM_KernelFuseDirect(benchmark::State& state) {
    const Shapes* shapes = TheShapes();
    if (!shapes) {
        state.SkipWithError("the object model did not start");
        return;
    }
    for (auto _ : state) {
        BRepAlgoAPI_Fuse fuse(shapes->first, shapes->second);
        if (!fuse.IsDone()) state.SkipWithError("the fuse failed");
        benchmark::DoNotOptimize(fuse.Shape());
    }
}
BENCHMARK(BM_KernelFuseDirect)->Unit(benchmark::kMillisecond);

}  // namespace solid_boolean_bench
}  // namespace drafter
