// Saves a drawing of 100 000 lines in model space (the layer and block tables with their records, the
// lines appended to the model-space block record) to a temporary stream, whole, per iteration.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "database/api/api_curve.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/entity/entity_impl.h"
#include "database/core/fixed_names.h"
#include "database/tables/header_vars.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/tables/symbol_table.h"
#include "drawingfile/drawing_save.h"
#include "drawingfile/file_layout.h"
#include "entities/geometry_helpers.h"
#include "foundation/class_families.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "foundation/stream.h"

namespace drafter {
namespace drawing_save_bench {

// Builds one drawing in memory on first use, then times complete writes of it. The build runs in
// dependent steps: registry, services and hooks, a database with its handle table, the two symbol
// tables, a layer and the model-space record, and last the lines. The finished drawing stays in a
// function-level static that all iterations share, so only the stream and the filer are made anew
// for each save.
constexpr int kLineCount = 100000;

// The object is closed as soon as it has its id, so later steps reach it by opening that id, as
// AddRecord does with the tables.
ObjectId AddClosed(DatabaseImpl* db, ApiObject* object) {
    ObjectId id = kNullObjectId;
    db->AddObject(&id, object);
    ObjectClose(object);
    return id;
}

ObjectId AddRecord(ObjectId tableId, ApiTableRecord* record, const char* name) {
    ApiObject* table = nullptr;
    ObjectOpen(&table, tableId, kOpenForWrite, 0);
    TableRecordImplOf(record)->StoreName(name);
    ObjectId id = kNullObjectId;
    SymbolTableImplOf(table)->TableAddRecord(&id, record, 1, 0);
    ObjectClose(record);
    ObjectClose(table);
    return id;
}

// The drawing, made once for the whole run.
DatabaseImpl* Drawing() {
    static DatabaseImpl* db = []() -> DatabaseImpl* {
        // A failure here or further down returns null, and the static keeps that null: the build
        // is not tried again and the benchmark skips with an error.
        if (RegistryInit() != 0) return nullptr;
        ServicesRegister();
        ObjectModelStartup();
        FileLayoutHooksInstall();
        EntityMakersInstall();
        auto* database = new ApiDatabase(0);
        DatabaseImpl* made = DatabaseImplOf(database);
        if (!made || made->EnsureHandleTable() != kStatusOk) return nullptr;
        HeaderVars* h = made->HeaderVariables();
        const ObjectId blocks = AddClosed(made, new ApiBlockTable());
        const ObjectId layers = AddClosed(made, new ApiLayerTable());
        // The header holds the table ids in consecutive places, the block table first and the
        // layer table right after it.
        HeaderVarsSetId(h, kHeaderPosTables, blocks);
        HeaderVarsSetId(h, kHeaderPosTables + 1, layers);
        const ObjectId layer = AddRecord(layers, new ApiLayerRecord(), "0");
        const ObjectId modelId = AddRecord(blocks, new ApiBlockRecord(), kBlockModelSpaceName);
        ApiObject* model = nullptr;
        // Model space is opened for writing once and stays open for all the appends, so the loop
        // does not pay for an open and a close per line.
        if (ObjectOpen(&model, modelId, kOpenForWrite, 0) != kStatusOk) return nullptr;
        for (int i = 0; i < kLineCount; ++i) {
            auto* line = new ApiLine();
            ApiLineSetStart(line, Point3(i, 0, 0));
            ApiLineSetEnd(line, Point3(i, 10, 0));
            static_cast<EntityImpl*>(ObjectImpl(line))->SetLayerField(layer);
            ObjectId id = kNullObjectId;
            if (ApiBlockRecordAppendEntity(static_cast<ApiBlockRecord*>(model), &id, line) != kStatusOk)
                return nullptr;
            ObjectClose(line);
        }
        ObjectClose(model);
        return made;
    }();
    return db;
}

void BM_DrawingSave100kLines(benchmark::State& state) {
    DatabaseImpl* db = Drawing();
    if (!db) {
        state.SkipWithError("the drawing could not be made");
        return;
    }
    long bytes = 0;
    for (auto _ : state) {
        PagedFile* stream = StreamOpen(nullptr, "t");
        DrawingFileFiler filer;
        filer.Attach(stream);
        if (DrawingFileWrite(db, &filer, 0) != kStatusOk) {
            state.SkipWithError("the save failed");
            StreamClose(stream);
            return;
        }
        // Seeking to offset 0 from the end makes the position that StreamTell returns equal to the
        // file size.
        StreamSeek(stream, 0, 2);
        bytes = StreamTell(stream);
        // The filer lives until the end of the iteration, so it lets go of the stream before the
        // stream is closed.
        filer.Attach(nullptr);
        StreamClose(stream);
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
    // This count covers the tables and records as well as the lines, so it is larger than
    // kLineCount.
    state.counters["objects"] = static_cast<double>(db->Handles()->nodeCount);
    state.SetItemsProcessed(state.iterations() * kLineCount);
}
BENCHMARK(BM_DrawingSave100kLines)->Unit(benchmark::kMillisecond);

}  // namespace drawing_save_bench
}  // namespace drafter
