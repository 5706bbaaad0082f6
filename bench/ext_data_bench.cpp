// Extended data: set 1000 items of one application, file them in binary form to a memory filer and read
// them back, and the same through the legacy form.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/filing/memory_filer.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/tables/symbol_table.h"
#include "entities/ext_data.h"
#include "entities/ext_data_filing.h"
#include "foundation/class_families.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"

namespace drafter {
namespace ext_data_bench {

// Times an extended-data store fed from a linked list of typed values. The database and its
// application are made once per process, and each benchmark builds its list before the timed loop,
// so neither is measured there. One benchmark takes the list through a store, a memory filer and a
// second store to a new list; the other stops at the first store, which shows the share that
// setting takes.
constexpr int kItems = 1000;

// A database with one registered application, made once.
struct World {
    World() {
        RegistryInit();
        ServicesRegister();
        ObjectModelStartup();
        database = new ApiDatabase(0);
        DatabaseImpl* db = DatabaseImplOf(database);
        db->EnsureHandleTable();
        auto* table = new ApiAppIdTable();
        ObjectId tableId = kNullObjectId;
        db->AddObject(&tableId, table);
        // AddObject fills in the id, so it has to run before the id can be recorded for the table.
        db->SetTableId(kRecordKindAppId, tableId);
        auto* record = new ApiAppIdRecord();
        TableRecordImplOf(record)->SetName("BENCH");
        SymbolTableImplOf(table)->TableAddRecord(&application, record, 1, 0);
        ObjectClose(record);
        ObjectClose(table);
    }
    ApiDatabase* database = nullptr;
    ObjectId application = kNullObjectId;
};

World& TheWorld() {
    static World world;
    return world;
}

// The list: the application, then integers, reals and short texts in turn (1000 items).
struct List {
    // Sized once at the start, because the nodes point at one another and growing the vector later
    // would leave the next links dangling.
    List() : nodes(kItems + 1) {
        // Static, since the nodes keep bare pointers to these texts after the constructor returns.
        static char name[] = "BENCH";
        static char text[] = "item text";
        nodes[0].item.code = kXdApplication;
        nodes[0].item.value.text = name;
        for (int i = 1; i <= kItems; ++i) {
            TypedValueNode& node = nodes[static_cast<std::size_t>(i)];
            nodes[static_cast<std::size_t>(i - 1)].next = &node;
            // Item 1 is the real 0.5, item 2 a text and item 3 the integer 3; the largest integer,
            // 999, fits 16 bits.
            switch (i % 3) {
                case 0:
                    node.item.code = kXdInt16;
                    node.item.value.int16 = static_cast<std::int16_t>(i);
                    break;
                case 1:
                    node.item.code = kXdRealFirst;
                    node.item.value.real = i * 0.5;
                    break;
                default:
                    node.item.code = kXdText;
                    node.item.value.text = text;
                    break;
            }
        }
    }
    std::vector<TypedValueNode> nodes;
};

void BM_SetFileReadBinary(benchmark::State& state) {
    World& world = TheWorld();
    List list;
    for (auto _ : state) {
        ExtDataStore store;
        if (ExtDataStoreSetItems(&store, list.nodes.data(), world.database, nullptr) != kStatusOk) {
            state.SkipWithError("set failed");
            break;
        }
        MemoryFiler filer;
        ExtDataStoreWriteBinary(&store, &filer);
        filer.Rewind();
        std::uint16_t first = 0;
        // ExtDataStoreReadBinary takes the first 16-bit value as an argument, so it is read off
        // the filer beforehand.
        filer.ReadUInt16(&first);
        ExtDataStore back;
        ExtDataStoreReadBinary(&back, &filer, nullptr, 1, first);
        TypedValueNode head{};
        ExtDataStoreGetAllItems(&back, &head);
        benchmark::DoNotOptimize(head.next);
        // The head is on the stack, so only the chain behind it is freed.
        ExtDataListFree(head.next);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_SetFileReadBinary);

void BM_SetOnly(benchmark::State& state) {
    World& world = TheWorld();
    List list;
    for (auto _ : state) {
        ExtDataStore store;
        benchmark::DoNotOptimize(ExtDataStoreSetItems(&store, list.nodes.data(), world.database, nullptr));
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_SetOnly);

}  // namespace ext_data_bench
}  // namespace drafter
