// The command layer's entity walk and append against the object layer's own: EntityReadNext over
// 100,000 lines of model space (each decoded into the current-entity record) beside the entity reader's
// plain step walk of the same list; and 100,000 lines appended through the record (EntityAppendToSpace)
// beside 100,000 line objects appended with EntityAddToSpace.
#include <benchmark/benchmark.h>

#include "bench/editing_world.h"

#include "database/api/api_curve.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/entity/entity_container.h"
#include "database/core/handle_node.h"
#include "database/core/object_model.h"
#include "drawingfile/file_layout.h"
#include "drawingfile/new_drawing.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/legacy_ids.h"
#include "editing/viewport_words.h"
#include "entities/geometry_helpers.h"
#include "foundation/class_families.h"
#include "foundation/service_registry.h"
#include "tests/editing/record_clean.h"

namespace drafter {
namespace entity_append_bench {

constexpr int kLineCount = 100000;

// The object model started once for the run.
void StartWorld() {
    EditingWorldStart();
}

// A new current drawing (the previous one deleted).
ApiDatabase* NewDrawing() {
    StartWorld();
    IgnoreResult(CurrentObjectRelease());
    EntityReaderReset();
    EntityAppendReset();
    if (ApiDatabase* old = CurrentDatabaseWrapper()) {
        CurrentDatabaseWrapperSet(nullptr);
        delete old;
    }
    auto* database = new ApiDatabase(1);
    CurrentDatabaseWrapperSet(database);
    LegacyIdCachesReset();
    SpacesApplyFlag(0);
    return database;
}

void LineRecord(int i) {
    LegacyEntityRecord& r = EntityRecord();
    RecordClean(r);
    r.TypeCode = kTypeCodeLine;
    r.P1 = Point3(i, 0, 0);
    r.P2 = Point3(i, 1, 0);
}

// A drawing with kLineCount lines in model space, made once.
void DrawingOfLines() {
    static const bool made = [] {
        NewDrawing();
        for (int i = 0; i < kLineCount; ++i) {
            LineRecord(i);
            EntityAppendToSpace();
        }
        return true;
    }();
    benchmark::DoNotOptimize(made);
}

void BM_EntityReadNext(benchmark::State& state) {
    DrawingOfLines();
    for (auto _ : state) {
        EntityReaderRewind();
        int seen = 0;
        while (EntityReadNext() == 0) ++seen;
        benchmark::DoNotOptimize(seen);
    }
    IgnoreResult(CurrentObjectRelease());
    state.SetItemsProcessed(state.iterations() * kLineCount);
}
BENCHMARK(BM_EntityReadNext)->Unit(benchmark::kMillisecond);

void BM_EntityReaderStepWalk(benchmark::State& state) {
    DrawingOfLines();
    ApiObject* model = nullptr;
    ObjectLoad(ObjectIdToNode(ModelSpaceId()), &model);
    EntityContainer* list = ObjectImpl(model)->EntityList();
    for (auto _ : state) {
        EntityReader reader{};
        EntityReaderStart(&reader, list);
        int seen = 0;
        for (ObjectId id = EntityReaderStep(&reader, list, 0, 1); id;
             id = EntityReaderStep(&reader, list, 0, 1))
            ++seen;
        benchmark::DoNotOptimize(seen);
    }
    state.SetItemsProcessed(state.iterations() * kLineCount);
}
BENCHMARK(BM_EntityReaderStepWalk)->Unit(benchmark::kMillisecond);

void BM_EntityAppendToSpace(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        NewDrawing();
        state.ResumeTiming();
        for (int i = 0; i < kLineCount; ++i) {
            LineRecord(i);
            EntityAppendToSpace();
        }
    }
    state.SetItemsProcessed(state.iterations() * kLineCount);
}
BENCHMARK(BM_EntityAppendToSpace)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_EntityAddToSpace(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        NewDrawing();
        state.ResumeTiming();
        for (int i = 0; i < kLineCount; ++i) {
            auto* line = new ApiLine();
            ApiLineSetStart(line, Point3(i, 0, 0));
            ApiLineSetEnd(line, Point3(i, 1, 0));
            EntityAddToSpace(line, nullptr);
        }
    }
    state.SetItemsProcessed(state.iterations() * kLineCount);
}
BENCHMARK(BM_EntityAddToSpace)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace entity_append_bench
}  // namespace drafter
