// Audits the entities of a drawing of 100 000 mixed entities (lines, arcs, polylines with their vertices and
// sequence ends, solids, 3-D faces and block references), without fix, against a walk of the same entities
// with the entity reader that only reads each one into the current-entity record: the audit's own cost
// over the reading it cannot avoid. Items per second are entities per second in both.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/editing_world.h"

#include "commands/session/audit.h"
#include "commands/session/audit_entities.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/handle_node.h"
#include "database/core/object_open.h"
#include "database/tables/legacy_table.h"
#include "database/tables/symbol_table.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/legacy_ids.h"
#include "editing/legacy_tables.h"
#include "tests/editing/record_clean.h"

namespace drafter {
namespace audit_bench {

// Builds one large drawing on first use and times two passes over it. MixedDrawing fills the
// shared entity record through Fresh and stores it with Append, entity by entity, and block
// references point to a small block made beforehand. Both benchmarks call MixedDrawing before
// their loops, so they work on the same database, and both report the entity count of their last
// pass.
constexpr int kCycles = 10000;  // ten entities a cycle (the polyline's vertices and end not counted)

// Returns the one shared record, not a new one, so the caller must append it before calling Fresh
// again. The current object is released first, and the normal is set to point along z.
LegacyEntityRecord& Fresh(EntityTypeCode type) {
    IgnoreResult(CurrentObjectRelease());
    LegacyEntityRecord& r = EntityRecord();
    RecordClean(r);
    r.TypeCode = type;
    r.Normal[2] = 1;
    return r;
}

// The order matters: the block record is named, added to the table to get its id, and closed, and
// then made the pending record that the appends go into. The block begin, two lines and block end
// follow in that sequence. The result is the block's legacy index cut to 16 bits, for use as
// BlockIndex.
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
        // The first line ends at (5, 0) and the second at (0, 5).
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
    // The drawing is built on the first call only, and later calls reuse the same pointer.
    static ApiDatabase* database = [] {
        EditingWorldStart();
        auto* d = new ApiDatabase(1);
        EditingWorldUse(d);
        const std::int16_t block = BlockOfTwoLines(d);
        for (int i = 0; i < kCycles; ++i) {
            // Cycle 100 lands at x 30, y 110. As 97 and 89 share no factor, a position repeats
            // only after 8633 cycles, so the last 1367 cycles lie on top of earlier ones.
            const double x = i % 97 * 10.0, y = i % 89 * 10.0;
            for (int k = 0; k < 3; ++k) {
                LegacyEntityRecord& r = Fresh(kTypeCodeLine);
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
            // Marks the polyline as having further entities after it: the three vertices and the
            // sequence end must be appended directly behind it.
            h.EntitiesFollow = 1;
            Append();
            for (int k = 0; k < 3; ++k) {
                LegacyEntityRecord& v = Fresh(kTypeCodeVertex);
                // A vertex carries its position in P2 here. The three offsets are (0, 0), (10, 6)
                // and (20, 0), a single peak.
                v.P2 = Point3(x + 10 * k, y + (k % 2) * 6, 0);
                Append();
            }
            Fresh(kTypeCodeSeqEnd);
            Append();
            for (int k = 0; k < 2; ++k) {
                LegacyEntityRecord& r = Fresh(kTypeCodeSolid);
                r.P1 = Point3(x + 20 * k, y, 0);
                r.P2 = Point3(x + 20 * k + 8, y, 0);
                // The corners of a solid run in zigzag order: P3 lies above P1 and P4 above P2.
                // The face below goes around its outline instead.
                r.P3 = Point3(x + 20 * k, y + 8, 0);
                r.P4 = Point3(x + 20 * k + 8, y + 8, 0);
                Append();
            }
            LegacyEntityRecord& f = Fresh(kTypeCodeFace);
            f.P1 = Point3(x, y, 0);
            f.P2 = Point3(x + 10, y, 2);
            // Heights 0, 2, 4 and 2 keep the four corners in one tilted plane.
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
    // Runs on every call, not just the first, so that the shared drawing is the one in use when a
    // benchmark starts.
    EditingWorldUse(database);
    return database;
}

// The audit's entity step, without fix and without console lines.
void BM_AuditEntities(benchmark::State& state) {
    MixedDrawing();
    std::int64_t entities = 0;
    for (auto _ : state) {
        // A new state for each pass starts the error and entity counts afresh, so entityCount
        // below is the figure for one pass.
        AuditRunState run;
        run.flags = kAuditFlagAlways | kAuditFlagQuiet;
        AuditViewportsBegin(&run, 0);
        IgnoreResult(AuditEntities(&run));
        AuditViewportsEnd(&run, 0);
        // A single error found marks the benchmark as failed, so no time is reported for a drawing
        // that is not clean.
        if (run.errorsFound != 0) state.SkipWithError("the drawing is not clean");
        entities = run.entityCount;
        benchmark::DoNotOptimize(run.errorsFound);
    }
    state.counters["entities"] = static_cast<double>(entities);
    state.SetItemsProcessed(state.iterations() * entities);
}
BENCHMARK(BM_AuditEntities)->Unit(benchmark::kMillisecond);

// The same entities read with the entity reader, each into the record.
void BM_ReaderWalk(benchmark::State& state) {
    MixedDrawing();
    std::int64_t entities = 0;
    for (auto _ : state) {
        std::int64_t n = 0;
        for (ObjectId space : {ModelSpaceId(), PaperSpaceId()}) {
            if (space == kNullObjectId) continue;
            // Sets the global reader to this space before the loop reads from it; the loop ends at
            // the first nonzero result.
            IdResolveAndForward(&GlobalEntityReader(), space, 0);
            while (EntityReadNext() == 0) {
                benchmark::DoNotOptimize(EntityRecord().TypeCode);
                ++n;
            }
        }
        IgnoreResult(CurrentObjectRelease());
        entities = n;
    }
    state.counters["entities"] = static_cast<double>(entities);
    // Uses the count of the last pass for all iterations, which holds because the drawing does not
    // change between them.
    state.SetItemsProcessed(state.iterations() * entities);
}
BENCHMARK(BM_ReaderWalk)->Unit(benchmark::kMillisecond);

}  // namespace audit_bench
}  // namespace drafter
