// Object paging: page-out and page-in of 10 000 small objects (a changed object written as an image, then
// read back on its next open), and the page-out of unchanged objects, which writes nothing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "database/core/api_object.h"
#include "database/core/db_object_root.h"
#include "database/core/handle_node.h"
#include "database/core/handle_table.h"
#include "database/core/object_factory.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/filing/object_paging.h"
#include "foundation/memory.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"

namespace drafter {
namespace paging_bench {

// Times three phases of moving small objects between memory and the page files: writing changed
// ones out, reading them back, and dropping ones whose image is still good. The benchmarks share
// one World, built on first use, which registers the object class, installs the hooks and opens
// the page files before it makes any object. An iteration builds a new batch of closed objects and
// passes its ids through page-out and page-in in turn, with the timer running for just the phase
// under test. The order matters: page-out starts from objects in memory, page-in from nodes that
// hold an image.
constexpr int kObjects = 10000;
constexpr int kClassNumber = 600;

// A small object: the common header and 48 bytes of its own.
class SmallImpl : public DbObjectImpl {
public:
    explicit SmallImpl(ApiObject* object) : DbObjectImpl(object) {}
    // Must write the fields in the order ReadBinary takes them: the header first, then the six
    // doubles. The filer's status is the result, so a failed write reaches the caller.
    int WriteBinary(FilerBase* f) override {
        DbObjectWriteHeader(this, f);
        for (double v : values) f->WriteDouble(v);
        return f->Status();
    }
    int ReadBinary(FilerBase* f) override {
        DbObjectReadHeader(this, f);
        for (double& v : values) f->ReadDouble(&v);
        return f->Status();
    }
    double values[6] = {1.5, 2.5, 3.25, -4.0, 1e10, 0.125};
};

// Filled in by ClassRegisterInto in World's constructor; ClassDesc and Lookup hand it out, so no
// object may be made before that.
ClassDescriptor* g_desc = nullptr;
class SmallObject : public ApiObject {
public:
    ClassDescriptor* ClassDesc() const override { return g_desc; }
};
ObjectBase* MakeSmall() {
    return new SmallObject();
}

class Factory : public ApiFactoryInterface {
public:
    DbObjectImpl* Create(ApiClass, ApiObject* object) override {
        DbObjectImpl* impl = ImplNewTracked<SmallImpl>(object);
        // Adds the pageable flag to whatever flags the constructor set, instead of replacing them.
        if (impl) impl->SetFlags(impl->Flags() | kDbFlagPageable);
        return impl;
    }
    DatabaseImplInterface* CreateDatabase(ApiDatabase*) override { return nullptr; }
};

// Ignores the class number it is given: one class is registered here, so every lookup ends at
// g_desc.
int Lookup(ApiDatabase*, int, ClassDescriptor** out, int* isEntity) {
    *out = g_desc;
    *isEntity = 0;
    return 1;
}
int OwnNumber(const DbObjectImpl*) {
    return kClassNumber;
}

struct World {
    World() {
        ClassTableCreate();
        RootClassRegister();
        ApiObjectClassesRegister();
        ClassRegisterInto(&g_desc, "PagingBenchObject", "ApiObject", 0, &MakeSmall, nullptr, nullptr);
        ClassResolveAll();
        // Installs the address of a member, so the World must outlive all use of the factory; the
        // static in TheWorld sees to that. Members are constructed before this body runs, though
        // they are declared below it.
        ObjectFactoryInstall(&factory);
        ObjectReaderHooks hooks;
        hooks.classLookup = &Lookup;
        ObjectReaderSetHooks(hooks);
        DbObjectRootHooks root;
        root.ownClassNumber = &OwnNumber;
        DbObjectRootSetHooks(root);
        ObjectPoolCreate();
        ItemPoolCreate();
        PageFilesOpen("paging_bench");
        ResidentPageBudgetSet(0x18000);
        PagingSwitchOn();
        HandleTableInit(&table, nullptr);
    }
    // kObjects closed objects on fresh nodes.
    std::vector<ObjectId> Make() {
        std::vector<ObjectId> ids;
        for (int i = 0; i < kObjects; ++i) {
            HandleNode* node = nullptr;
            // The counter carries on across calls, so handles are not reused: the first batch
            // takes 1 to 10000, the second 10001 to 20000.
            HandleTableFindOrCreate(&table, Handle64FromU64(++next), &node);
            auto* object = new SmallObject();
            node->word0 = 0;
            node->flags = kHandleNodeResident;
            ObjectImpl(object)->Attach(node);
            ObjectClose(object);
            ids.push_back(ObjectIdFromNode(node));
        }
        return ids;
    }
    // Expects each id's object to be in memory, as it goes from node to object to paging header. A
    // failure aborts, since a skipped object would falsify the time.
    static void PageOutAll(const std::vector<ObjectId>& ids) {
        for (ObjectId id : ids) {
            DbObjectImpl* impl = ObjectImpl(HandleNodeObject(ObjectIdToNode(id)));
            PagingHeader* header = PagingHeaderOf(impl);
            PagingListUnlink(header);
            if (!ObjectPageOut(header, 1)) std::abort();
        }
    }
    // Opening for read and closing at once leaves the objects unchanged, which is what lets the
    // next PageOutAll drop them without writing.
    static void PageInAll(const std::vector<ObjectId>& ids) {
        for (ObjectId id : ids) {
            ApiObject* object = nullptr;
            if (ObjectOpen(&object, id, kOpenForRead, 0) != kStatusOk) std::abort();
            ObjectClose(object);
        }
    }
    Factory factory;
    HandleTable table{};
    std::uint64_t next = 0;
};

World& TheWorld() {
    // Callers fetch this before their timed loop, so the set-up is not measured.
    static World world;
    return world;
}

void BM_PageOutChanged10k(benchmark::State& state) {
    World& world = TheWorld();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<ObjectId> ids = world.Make();
        state.ResumeTiming();
        World::PageOutAll(ids);
        state.PauseTiming();
        World::PageInAll(ids);
        World::PageOutAll(ids);  // unchanged: dropped, the nodes keep their images
        state.ResumeTiming();
    }
    // Counts objects, not batches: 3 iterations report 30000 items.
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_PageOutChanged10k)->Unit(benchmark::kMillisecond);

void BM_PageIn10k(benchmark::State& state) {
    World& world = TheWorld();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<ObjectId> ids = world.Make();
        World::PageOutAll(ids);
        state.ResumeTiming();
        World::PageInAll(ids);
        state.PauseTiming();
        // Untimed clean-up that leaves the batch paged out, so objects in memory do not pile up
        // from one iteration to the next.
        World::PageOutAll(ids);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_PageIn10k)->Unit(benchmark::kMillisecond);

void BM_PageOutUnchanged10k(benchmark::State& state) {
    World& world = TheWorld();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<ObjectId> ids = world.Make();
        // This pass writes the images and the next line reads them back, so the timed pass meets
        // objects that already match their image.
        World::PageOutAll(ids);
        World::PageInAll(ids);
        state.ResumeTiming();
        World::PageOutAll(ids);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_PageOutUnchanged10k)->Unit(benchmark::kMillisecond);

}  // namespace paging_bench
}  // namespace drafter
