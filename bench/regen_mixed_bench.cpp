// Regenerates a drawing of 100 000 mixed entities (dashed lines, arcs, wide polylines, solids, 3-D faces and
// block references) into one viewport's display list through the regeneration driver, against a walk of the
// same entities with the entity reader that takes their defining points into virtual pixels; and, in the
// same run, a drawing of 100 000 plain lines regenerated the same way. The counters give the vectors (list
// records) an entity makes; items per second are vectors per second, so the time a vector takes compares
// across the two drawings.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/editing_world.h"
#include "bench/regen_bench_world.h"

#include "commands/display/arc_display.h"
#include "commands/display/entity_index_query.h"
#include "commands/display/face_display.h"
#include "commands/display/segment_output.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/handle_node.h"
#include "database/tables/legacy_table.h"
#include "database/core/object_open.h"
#include "database/tables/symbol_table.h"
#include "display/display_list.h"
#include "display/draw_state.h"
#include "display/entity_draw.h"
#include "display/entity_primitives.h"
#include "display/view_window.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/layer_colours.h"
#include "editing/legacy_ids.h"
#include "editing/legacy_tables.h"
#include "geometry/transform34.h"
#include "tests/editing/record_clean.h"
#include "tests/support/viewport_list.h"

namespace drafter {
namespace regen_mixed_bench {

constexpr int kEntities = 100000;
// One cycle of ten entities: three dashed lines, two arcs, one wide polyline of three vertices, two
// solids, one 3-D face and one reference to a block of two lines.
constexpr int kCycle = 10;

LegacyEntityRecord& Fresh(EntityTypeCode type) {
    IgnoreResult(CurrentObjectRelease());
    LegacyEntityRecord& r = EntityRecord();
    RecordClean(r);
    r.TypeCode = type;
    r.Normal[2] = 1;
    return r;
}

ApiDatabase* NewDrawing() {
    EditingWorldStart();
    auto* database = new ApiDatabase(1);
    return database;
}

// A dashed linetype (2 on, 1 off, aligned) in the drawing's table → its index.
int DashedLinetype() {
    const LegacyTableHandle* linetypes = LegacyTableHandleOf(kLegacyTableLinetype);
    const int index = LegacyTableCount(linetypes);
    LegacyTableEntry entry{};
    std::snprintf(entry.name, sizeof entry.name, "BENCHDASH");
    entry.dependencyIndex = -1;
    entry.alignment = 'A';
    entry.dashCount = 2;
    entry.dashLength[0] = 2.0;
    entry.dashLength[1] = -1.0;
    entry.patternLength = 3.0;
    IgnoreResult(LegacyTableStore(linetypes, index, &entry));
    return index;
}

// A block of two lines → its block-table index.
std::int16_t BlockOfTwoLines(ApiDatabase* database) {
    ApiSymbolTable* table = nullptr;
    IgnoreResult(
        ObjectOpenAsTable(&table, DatabaseImplOf(database)->TableId(kRecordKindBlock), kOpenForWrite, 0));
    auto* record = new ApiBlockRecord();
    IgnoreResult(TableRecordImplOf(record)->SetName("BENCHBLOCK"));
    ObjectId id = kNullObjectId;
    IgnoreResult(SymbolTableImplOf(table)->TableAddRecord(&id, record, 1, 0));
    IgnoreResult(ObjectClose(record));
    IgnoreResult(ObjectClose(table));
    PendingBlockRecordSet(ObjectIdToNode(id));
    Fresh(kTypeCodeBlockBegin);
    IgnoreResult(EntityAppendToBlock());
    for (int i = 0; i < 2; ++i) {
        LegacyEntityRecord& r = Fresh(kTypeCodeLine);
        r.P1 = Point3(0, 0, 0);
        r.P2 = Point3(i ? 0 : 5, i ? 5 : 0, 0);
        IgnoreResult(EntityAppendToBlock());
    }
    Fresh(kTypeCodeBlockEnd);
    IgnoreResult(EntityAppendToBlock());
    IgnoreResult(CurrentObjectRelease());
    return static_cast<std::int16_t>(IndexFromObjectId(id, kLegacyKindBlock));
}

void Append() {
    IgnoreResult(EntityAppendToSpace());
}

ApiDatabase* MixedDrawing() {
    static ApiDatabase* database = [] {
        ApiDatabase* d = NewDrawing();
        EditingWorldUse(d);
        const std::int16_t dashed = static_cast<std::int16_t>(DashedLinetype());
        const std::int16_t block = BlockOfTwoLines(d);
        for (int i = 0; i < kEntities / kCycle; ++i) {
            const double x = i % 97 * 10.0, y = i % 89 * 10.0;
            for (int k = 0; k < 3; ++k) {
                LegacyEntityRecord& r = Fresh(kTypeCodeLine);
                r.LinetypeIndex = dashed;
                r.P1 = Point3(x, y + k, 0);
                r.P2 = Point3(x + 40, y + k + 3, 0);
                Append();
            }
            for (int k = 0; k < 2; ++k) {
                LegacyEntityRecord& r = Fresh(kTypeCodeArc);
                r.Center = Point3(x + 5, y + 5, 0);
                r.Radius = 3.0 + k;
                r.StartAngle = 0.3;
                r.EndAngle = 2.5;
                Append();
            }
            LegacyEntityRecord& h = Fresh(kTypeCodePolyline);
            h.EntitiesFollow = 1;
            Append();
            for (int k = 0; k < 3; ++k) {
                LegacyEntityRecord& v = Fresh(kTypeCodeVertex);
                v.P2 = Point3(x + 10 * k, y + (k % 2) * 6, 0);
                v.VertexStartWidth = v.VertexEndWidth = 1.0;
                Append();
            }
            Fresh(kTypeCodeSeqEnd);
            Append();
            for (int k = 0; k < 2; ++k) {
                LegacyEntityRecord& r = Fresh(kTypeCodeSolid);
                r.P1 = Point3(x + 20 * k, y, 0);
                r.P2 = Point3(x + 20 * k + 8, y, 0);
                r.P3 = Point3(x + 20 * k, y + 8, 0);
                r.P4 = Point3(x + 20 * k + 8, y + 8, 0);
                Append();
            }
            LegacyEntityRecord& f = Fresh(kTypeCodeFace);
            f.P1 = Point3(x, y, 0);
            f.P2 = Point3(x + 10, y, 2);
            f.P3 = Point3(x + 10, y + 10, 4);
            f.P4 = Point3(x, y + 10, 2);
            Append();
            LegacyEntityRecord& b = Fresh(kTypeCodeBlockRef);
            b.BlockIndex = block;
            b.P1 = Point3(x + 30, y + 30, 0);
            b.Scale[0] = b.Scale[1] = b.Scale[2] = 1.0;
            Append();
        }
        IgnoreResult(CurrentObjectRelease());
        return d;
    }();
    return database;
}

ApiDatabase* LineDrawing() {
    static ApiDatabase* database = [] {
        ApiDatabase* d = NewDrawing();
        EditingWorldUse(d);
        for (int i = 0; i < kEntities; ++i) {
            LegacyEntityRecord& r = Fresh(kTypeCodeLine);
            r.P1 = Point3(i % 997, i % 991, 0);
            r.P2 = Point3(i % 983, i % 977, 0);
            Append();
        }
        IgnoreResult(CurrentObjectRelease());
        return d;
    }();
    return database;
}

// The benchmark viewport, the drawing services installed as the program installs them.
Viewport* Setup() {
    Viewport* v = RegenBenchViewport();
    v->unitsPerVirtualPixelX = v->unitsPerVirtualPixelY = 1.0;
    v->curveResolution = 100;
    LayerColourSet(0, 7);
    SegmentDrawInstall();
    EntityPrimitivesInstall();
    ArcDisplayInstall();
    FaceDisplayInstall();
    EntityIndexQueryInstall();
    return v;
}

// The vector records (lines and polygon edges) in the current viewport's list, entity by entity.
long ListVectors() {
    long vectors = 0;
    EntityReaderRewind();
    while (EntityReadNext() == 0) {
        if (EntityRecord().TypeCode == kTypeCodeSeqEnd) continue;
        DisplayListReplay(nullptr, EntityState().CurrentEntityId);
        while (DisplayListRead() == 0)
            if (DisplayListItem.w1 >= 0) ++vectors;
    }
    return vectors;
}

void Regenerate(benchmark::State& state, ApiDatabase* database) {
    EditingWorldUse(database);
    TestViewportList list;
    Viewport* v = Setup();
    // One regeneration, untimed: the vectors (lines and polygon edges) the drawing makes.
    OutputCallbacksWriterInstall();
    RegenCurrentViewportRebuild();
    CurrentViewport = v;
    const long vectors = ListVectors();
    RegenBenchLoop(state, v);
    state.counters["vectors_per_entity"] = static_cast<double>(vectors) / kEntities;
    state.counters["entities_per_s"] =
        benchmark::Counter(static_cast<double>(kEntities), benchmark::Counter::kIsIterationInvariantRate);
    state.SetItemsProcessed(state.iterations() * vectors);
}

void BM_RegenerateMixed(benchmark::State& state) {
    Regenerate(state, MixedDrawing());
}
BENCHMARK(BM_RegenerateMixed)->Unit(benchmark::kMillisecond);

void BM_RegenerateLines(benchmark::State& state) {
    Regenerate(state, LineDrawing());
}
BENCHMARK(BM_RegenerateLines)->Unit(benchmark::kMillisecond);

// The reader walk: every entity read and its defining points taken to virtual pixels.
void BM_MixedWalk(benchmark::State& state) {
    EditingWorldUse(MixedDrawing());
    TestViewportList list;
    Viewport* v = Setup();
    for (auto _ : state) {
        long sum = 0;
        EntityReaderRewind();
        while (EntityReadNext() == 0) {
            const LegacyEntityRecord& r = EntityRecord();
            const Point3* points[4] = {&r.P1, &r.P2, &r.P3, &r.P4};
            int count = 0;
            switch (r.TypeCode) {
            case kTypeCodeLine: count = 2; break;
            case kTypeCodeArc: points[0] = &r.Center; count = 1; break;
            case kTypeCodeVertex: points[0] = &r.P2; count = 1; break;
            case kTypeCodeSolid:
            case kTypeCodeFace: count = 4; break;
            case kTypeCodeBlockRef: count = 1; break;
            default: break;
            }
            for (int i = 0; i < count; ++i) {
                Point3 eye;
                TransformPoint(&eye, points[i], &v->viewMatrix(), 1);
                int px = 0, py = 0;
                ViewToPixel(eye.x, eye.y, &px, &py);
                sum += px + py;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["entities_per_s"] =
        benchmark::Counter(static_cast<double>(kEntities), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MixedWalk)->Unit(benchmark::kMillisecond);

}  // namespace regen_mixed_bench
}  // namespace drafter
