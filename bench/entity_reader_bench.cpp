// Walks the entity chain of a container of 10 000 entities with the entity reader, forwards, with and
// without passing over erased entities.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/entity/entity_container.h"
#include "database/core/handle_node.h"
#include "database/core/object_factory.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"

namespace drafter {
namespace entity_reader_bench {

// Times the stepping of an entity reader over one container that is built on first use and shared
// by both variants. The set-up registers the classes, installs a factory, gives an owner object an
// id in a new database, fills a container and attaches it to that owner. Each iteration then
// starts its own reader and steps it until it returns a null id.
constexpr int kEntityCount = 10000;

// One container of kEntityCount attached entities for the whole run (the classes register once).
EntityContainer* Container() {
    static EntityContainer* container = [] {
        ClassTableCreate();
        RootClassRegister();
        ApiObjectClassesRegister();
        // Static because the factory is installed by address and must outlive this lambda.
        static ObjectFactory factory;
        ObjectFactoryInstall(&factory);
        auto* database = new ApiDatabase(0);
        DatabaseImplOf(database)->EnsureHandleTable();
        auto* owner = new ApiObject();
        ObjectId ownerId = kNullObjectId;
        DatabaseImplOf(database)->AddObject(&ownerId, owner);
        ObjectClose(owner);
        auto* made = new EntityContainerOwned(owner);
        // The entities are gathered in the container first and attached to the owner's node in one
        // call. If that fails, the static keeps null and the benchmark reports it.
        for (int i = 0; i < kEntityCount; ++i) EntityContainerAppendLocal(made, new ApiEntity());
        if (EntityContainerAttach(made, ObjectIdToNode(ownerId)) != kStatusOk)
            return static_cast<EntityContainer*>(nullptr);
        return static_cast<EntityContainer*>(made);
    }();
    return container;
}

void BM_EntityReaderWalk(benchmark::State& state) {
    EntityContainer* container = Container();
    if (!container) {
        state.SkipWithError("attach failed");
        return;
    }
    // The set-up erases no entity, so with 0 and 1 the same entities are there to visit, and the
    // difference in time is the cost of the check.
    const int skipErased = static_cast<int>(state.range(0));
    for (auto _ : state) {
        EntityReader reader;
        EntityReaderStart(&reader, container);
        int seen = 0;
        for (ObjectId id = EntityReaderStep(&reader, container, 0, skipErased); id;
             id = EntityReaderStep(&reader, container, 0, skipErased))
            ++seen;
        benchmark::DoNotOptimize(seen);
    }
    state.SetItemsProcessed(state.iterations() * kEntityCount);
}
BENCHMARK(BM_EntityReaderWalk)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace entity_reader_bench
}  // namespace drafter
