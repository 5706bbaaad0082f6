// An array of ten entities (four lines, three circles, three arcs) copied into a grid of 100 columns by n /
// 100 rows (n - 1 copies of the ten): through the array command's copy loop (a copy context per cell and the
// selection walker over the selection) against the same transformed copies made through the object API
// (the entity's transformed copy appended to model space). Each iteration starts from a new drawing.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "app/program_startup.h"
#include "commands/modify/array_command.h"
#include "commands/modify/copy_context.h"
#include "commands/common/entity_prep.h"
#include "database/core/api_object.h"
#include "database/core/object_open.h"
#include "editing/current_entity.h"
#include "editing/database_session.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/legacy_ids.h"
#include "editing/selection_set.h"
#include "foundation/message_file.h"
#include "foundation/status.h"

namespace drafter {
namespace {

// Times two ways of filling the same grid with copies of ten small entities. Both benchmarks call
// Ready first, which starts the program once and proves that the ten sources can be built. Each
// iteration then calls FreshDrawing with the clock stopped, and that refills g_sources with the
// ids of the new drawing. One loop hands those ids to the array command as a selection set, the
// other opens each id and appends a moved copy itself.
constexpr int kColumns = 100;

std::vector<ObjectId> g_sources;

// Releases the current object and resets the reader and append state before the database is
// replaced, then clears the ids that belonged to the previous drawing. The ten entities stand one
// unit apart: lines at x 0 to 3, circles at 4 to 6, arcs at 7 to 9.
void FreshDrawing() {
    IgnoreResult(CurrentObjectRelease());
    EntityReaderReset();
    EntityAppendReset();
    SessionDatabaseNew();
    LegacyIdCachesReset();
    g_sources.clear();
    for (int i = 0; i < 10; ++i) {
        const double x = i;
        if (i < 4) {
            EntityNewOfType(kTypeCodeLine);
            EntityRecord().P1 = Point3(x, 0, 0);
            EntityRecord().P2 = Point3(x + 0.5, 0.7, 0);
        } else if (i < 7) {
            EntityNewOfType(kTypeCodeCircle);
            EntityRecord().Center = Point3(x, 0.5, 0);
            EntityRecord().Radius = 0.25;
        } else {
            EntityNewOfType(kTypeCodeArc);
            EntityRecord().Center = Point3(x, 0.5, 0);
            EntityRecord().Radius = 0.3;
            EntityRecord().StartAngle = 0.1;
            EntityRecord().EndAngle = 2.0;
        }
        // An entity that fails to append leaves no id, so a short list is how Ready detects
        // failure.
        if (EntityAppendToSpace() == 0) g_sources.push_back(EntityReaderPosition().id);
    }
    IgnoreResult(CurrentObjectRelease());
}

bool Ready() {
    // The result is kept after the first call, so a failed start makes both benchmarks skip
    // without another attempt.
    static const bool ready = [] {
        // The last argument 0 keeps a value already set in the environment.
        setenv("DRAFTER_CONSOLE", "1", 0);
        ProgramStart();
        if (!MsgTableLoaded() && MsgTableOpen(MsgTableDefaultPath(), nullptr) < 0) return false;
        FreshDrawing();
        return g_sources.size() == 10;
    }();
    return ready;
}

void BM_ArrayThroughTheCommand(benchmark::State& state) {
    if (!Ready()) {
        state.SkipWithError("no message file or entities");
        return;
    }
    // Argument 10000 gives 100 rows and 100000 gives 1000. Arguments should be multiples of 100,
    // because the division drops the remainder while the item count uses the full argument.
    const int rows = static_cast<int>(state.range(0)) / kColumns;
    for (auto _ : state) {
        state.PauseTiming();
        FreshDrawing();
        SelectionSet set{};
        SelSetCreate(&set);
        for (ObjectId id : g_sources) SelSetAddUnique(&set, id, nullptr, 0);
        state.ResumeTiming();
        benchmark::DoNotOptimize(
            ArrayRectangularCopy(&set, rows, kColumns, Vector3(12, 0, 0), Vector3(0, 2, 0)));
        state.PauseTiming();
        SelSetFree(&set);
        state.ResumeTiming();
    }
    // The cell holding the sources needs no copy: argument 10000 counts 9999 times 10, or 99990
    // entities per iteration.
    state.SetItemsProcessed(state.iterations() * (state.range(0) - 1) * 10);
}

void BM_SameCopiesThroughTheApi(benchmark::State& state) {
    if (!Ready()) {
        state.SkipWithError("no message file or entities");
        return;
    }
    const int rows = static_cast<int>(state.range(0)) / kColumns;
    for (auto _ : state) {
        state.PauseTiming();
        FreshDrawing();
        state.ResumeTiming();
        ApiObject* space = nullptr;
        if (ObjectOpen(&space, ModelSpaceId(), kOpenForWrite, 0) != kStatusOk) {
            state.SkipWithError("model space did not open");
            return;
        }
        for (int i = 0; i < kColumns; ++i) {
            for (int j = 0; j < rows; ++j) {
                // Cell (0, 0) is where the sources already stand.
                if (i == 0 && j == 0) continue;
                Matrix44 move;
                // Elements 3 and 7 hold the x and y translation. Column 2, row 3 moves by 24 and
                // 6, matching the 12 and 2 spacing given to the array command.
                move.m[3] = 12.0 * i;
                move.m[7] = 2.0 * j;
                for (ObjectId id : g_sources) {
                    ApiObject* source = nullptr;
                    if (ObjectOpen(&source, id, kOpenForRead, 0) != kStatusOk) continue;
                    ApiEntity* copy = nullptr;
                    if (ApiEntityTransformedCopy(static_cast<ApiEntity*>(source), move, &copy) == kStatusOk &&
                        copy) {
                        ObjectId made = kNullObjectId;
                        // Once appended, the copy is only closed here; if the append fails, this
                        // loop still owns it and deletes it.
                        if (ApiBlockRecordAppendEntity(static_cast<ApiBlockRecord*>(space), &made, copy) ==
                            kStatusOk)
                            ObjectClose(copy);
                        else
                            delete copy;
                    }
                    ObjectClose(source);
                }
            }
        }
        ObjectClose(space);
    }
    state.SetItemsProcessed(state.iterations() * (state.range(0) - 1) * 10);
}

BENCHMARK(BM_ArrayThroughTheCommand)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SameCopiesThroughTheApi)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace drafter
