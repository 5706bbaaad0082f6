// Reads back 10 000 ellipses, 10 000 splines filed as fit data and 10 000 filed as control data through
// the memory filer, each record rebuilding the entity's curve, against a loop that reads the same values
// from the same records without building curves.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>

#include "bench/model_world.h"
#include "database/api/api_curve.h"
#include "database/entity/entity_impl.h"
#include "database/filing/memory_filer.h"
#include "database/core/object_model.h"
#include "entities/geometry_helpers.h"
#include "foundation/class_families.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "modelling/entities/model_ellipse.h"
#include "modelling/entities/model_spline.h"
#include "modelling/model_classes.h"

namespace drafter {
namespace model_curve_read_bench {

// Measures what rebuilding a curve adds to reading its record. TheWorld() creates one ellipse and
// two splines, once per process, and writes each of them kRecordCount times into its own memory
// filer. ReadEntities then sends a filer through the entity's ReadBinary, while ReadValues takes
// the same items off it one by one and drops them. Both rewind the filer at the start of each
// pass, and the functions that read single values must follow the order in which the entities
// write.
constexpr int kRecordCount = 10000;

// The pointers start as null so that TheWorld() can tell whether a curve could not be made. Each
// filer holds records of one class only, which lets a reader go through it without checking types.
struct World {
    ApiEllipse* ellipse = nullptr;
    ApiSpline* fitted = nullptr;
    ApiSpline* control = nullptr;
    MemoryFiler ellipses, fits, controls;
};

// Six points that zigzag in y and climb in z: (0, 0, 0), (1, 1.5, 0.25), (2, 0, 0.5) and so on up
// to (5, 1.5, 1.25). They do not lie in one plane, so the splines are true space curves.
Point3Array Wave() {
    Point3Array points;
    for (int i = 0; i < 6; ++i) points.Append(Point3(i, (i % 2) * 1.5, 0.25 * i));
    return points;
}

// The records follow one another with nothing between them, so a reader finds the next one only by
// using up the current one completely.
void Fill(MemoryFiler* filer, DbObjectImpl* impl) {
    for (int i = 0; i < kRecordCount; ++i) impl->WriteBinary(filer);
}

World* TheWorld() {
    static World* world = []() -> World* {
        // The world has to be started before any entity is created. The static keeps a null result
        // too, so after a failure each benchmark reports the error without trying again.
        if (!ModelWorldStart()) return nullptr;
        auto* w = new World();
        w->ellipse = ApiEllipseCreate(Point3(1, 2, 0), Vector3(0, 0, 1), Vector3(3, 0, 0), 0.5, 0.25, 4.0);
        w->fitted = ApiSplineFromFitData(Wave(), 4, 0.0);
        Point3Array points = Wave();
        DoubleArray knots;
        // A spline of degree 3 with 6 control points needs 6 + 3 + 1 = 10 knots. Four equal knots
        // at each end make the curve start and end on its outer control points. A change to
        // Wave()'s point count needs a change here as well.
        for (double k : {0, 0, 0, 0, 1, 2, 3, 3, 3, 3}) knots.Append(k);
        w->control = ApiSplineFromControlData(3, 0, 0, 0, points, knots, DoubleArray(), 0.0, 0.0);
        if (!w->ellipse || !w->fitted || !w->control) return nullptr;
        Fill(&w->ellipses, ObjectImpl(w->ellipse));
        Fill(&w->fits, ObjectImpl(w->fitted));
        Fill(&w->controls, ObjectImpl(w->control));
        return w;
    }();
    return world;
}

// Reads every record into a fresh entity of the class.
template <class Public>
void ReadEntities(benchmark::State& state, MemoryFiler World::*records) {
    // Public must be the class that wrote the chosen records, as its ReadBinary decides how the
    // items are understood.
    World* w = TheWorld();
    if (!w) {
        state.SkipWithError("no world");
        return;
    }
    MemoryFiler* filer = &(w->*records);
    // One object takes all the records, each read replacing the state left by the one before, so
    // creating entities is not part of the time.
    Public* target = new Public();
    DbObjectImpl* impl = ObjectImpl(target);
    for (auto _ : state) {
        // Without this the second pass would begin behind the last record.
        filer->Rewind();
        for (int i = 0; i < kRecordCount; ++i) benchmark::DoNotOptimize(impl->ReadBinary(filer));
    }
    delete target;
}

// The same records read value by value: the entity header, then the data items.
void ReadValues(benchmark::State& state, MemoryFiler World::*records,
                const std::function<void(FilerBase*)>& data) {
    World* w = TheWorld();
    if (!w) {
        state.SkipWithError("no world");
        return;
    }
    MemoryFiler* filer = &(w->*records);
    // Only the part common to all entities is read into this object, so an ellipse also serves for
    // the spline records.
    ApiEllipse* holder = new ApiEllipse();
    auto* entity = static_cast<EntityImpl*>(ObjectImpl(holder));
    for (auto _ : state) {
        filer->Rewind();
        for (int i = 0; i < kRecordCount; ++i) {
            benchmark::DoNotOptimize(EntityImplReadBinary(entity, filer));
            // This has to stop exactly at the end of the record, because the next header is read
            // from that position.
            data(filer);
        }
    }
    delete holder;
}

// Three triples and three numbers, matching the six arguments from which the ellipse is made.
void EllipseValues(FilerBase* f) {
    Point3 p;
    double d = 0;
    for (int i = 0; i < 3; ++i) f->ReadPoint3(&p);
    for (int i = 0; i < 3; ++i) f->ReadDouble(&d);
    benchmark::DoNotOptimize(d);
}
void FitValues(FilerBase* f) {
    std::int32_t kind = 0, degree = 0, count = 0;
    double tolerance = 0;
    Point3 p;
    f->ReadInt32(&kind);
    f->ReadInt32(&degree);
    f->ReadDouble(&tolerance);
    f->ReadPoint3(&p);
    f->ReadPoint3(&p);
    // The number of points comes from the record, so the loop fits fit data of any length.
    f->ReadInt32(&count);
    for (std::int32_t i = 0; i < count; ++i) f->ReadPoint3(&p);
    benchmark::DoNotOptimize(p);
}
void ControlValues(FilerBase* f) {
    std::int32_t kind = 0, degree = 0, knots = 0, points = 0;
    bool flag = false, weighted = false;
    double d = 0;
    Point3 p;
    f->ReadInt32(&kind);
    f->ReadInt32(&degree);
    // The three flags are read into one variable because only moving past them matters.
    for (int i = 0; i < 3; ++i) f->ReadBool(&flag);
    f->ReadDouble(&d);
    f->ReadDouble(&d);
    f->ReadInt32(&knots);
    f->ReadInt32(&points);
    // This flag settles the layout of the points: when it is set, a weight follows each point and
    // has to be read too, or all later items would be out of step.
    f->ReadBool(&weighted);
    for (std::int32_t i = 0; i < knots; ++i) f->ReadDouble(&d);
    for (std::int32_t i = 0; i < points; ++i) {
        f->ReadPoint3(&p);
        if (weighted) f->ReadDouble(&d);
    }
    benchmark::DoNotOptimize(p);
}

void BM_ReadEllipses(benchmark::State& state) {
    ReadEntities<ApiEllipse>(state, &World::ellipses);
}
void BM_ReadEllipseValues(benchmark::State& state) {
    ReadValues(state, &World::ellipses, &EllipseValues);
}
void BM_ReadFitSplines(benchmark::State& state) {
    ReadEntities<ApiSpline>(state, &World::fits);
}
void BM_ReadFitSplineValues(benchmark::State& state) {
    ReadValues(state, &World::fits, &FitValues);
}
void BM_ReadControlSplines(benchmark::State& state) {
    ReadEntities<ApiSpline>(state, &World::controls);
}
void BM_ReadControlSplineValues(benchmark::State& state) {
    ReadValues(state, &World::controls, &ControlValues);
}

// Each entity benchmark is followed by its plain counterpart, so the two times to compare stand
// next to each other in the report.
BENCHMARK(BM_ReadEllipses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadEllipseValues)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFitSplines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFitSplineValues)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadControlSplines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadControlSplineValues)->Unit(benchmark::kMillisecond);

}  // namespace model_curve_read_bench
}  // namespace drafter
