// The service object of the topology iterator interface and its cached look-ups.
#include "modelling/topology/topo_service.h"

#include "foundation/dictionary.h"
#include "foundation/service_registry.h"

namespace drafter {

// The implementation: each operation is its entry.
class TopologyService : public TopologyInterface {
public:
    ClassDescriptor* ClassDesc() const override;
    // Each operation hands its arguments to the entry unchanged, so the status codes, the null
    // answers and the client's ownership of the iterator are those of topo_interface.h.
    LumpIterator* LumpIterNew(ApiObject* h, LumpIterator* p, int* s) override {
        return TopoLumpIterNew(h, p, s);
    }
    LumpIterator* LumpIterNew2(ApiObject* h, LumpIterator* p, int* s) override {
        return TopoLumpIterNew2(h, p, s);
    }
    LumpIterator* RegionLumpIterNew(ApiObject* h, LumpIterator* p, int* s) override {
        return TopoRegionLumpIterNew(h, p, s);
    }
    ShellIterator* ShellIterNew(LumpIterator* l, ShellIterator* p, int* s) override {
        return TopoShellIterNew(l, p, s);
    }
    FaceIterator* FaceIterNew(ApiObject* h, FaceIterator* p, int* s) override {
        return TopoFaceIterNew(h, p, s);
    }
    FaceIterator* FaceIterNew2(ApiObject* h, FaceIterator* p, int* s) override {
        return TopoFaceIterNew2(h, p, s);
    }
    FaceIterator* RegionFaceIterNew(ApiObject* h, FaceIterator* p, int* s) override {
        return TopoRegionFaceIterNew(h, p, s);
    }
    FaceIterator* ShellFaceIterNew(ShellIterator* sh, FaceIterator* p, int* s) override {
        return TopoShellFaceIterNew(sh, p, s);
    }
    FaceIterator* EdgeFaceIterNew(EdgeIterator* e, FaceIterator* p, int* s) override {
        return TopoEdgeFaceIterNew(e, p, s);
    }
    LoopIterator* LoopIterNew(FaceIterator* f, LoopIterator* p, int* s) override {
        return TopoLoopIterNew(f, p, s);
    }
    EdgeIterator* EdgeIterNew(ApiObject* h, EdgeIterator* p, int* s) override {
        return TopoEdgeIterNew(h, p, s);
    }
    EdgeIterator* EdgeIterNew2(ApiObject* h, EdgeIterator* p, int* s) override {
        return TopoEdgeIterNew2(h, p, s);
    }
    EdgeIterator* RegionEdgeIterNew(ApiObject* h, EdgeIterator* p, int* s) override {
        return TopoRegionEdgeIterNew(h, p, s);
    }
    EdgeIterator* LoopEdgeIterNew(LoopIterator* l, EdgeIterator* p, int* s) override {
        return TopoLoopEdgeIterNew(l, p, s);
    }
    VertexIterator* VertexIterNew(ApiObject* h, VertexIterator* p, int* s) override {
        return TopoVertexIterNew(h, p, s);
    }
    VertexIterator* VertexIterNew2(ApiObject* h, VertexIterator* p, int* s) override {
        return TopoVertexIterNew2(h, p, s);
    }
    VertexIterator* RegionVertexIterNew(ApiObject* h, VertexIterator* p, int* s) override {
        return TopoRegionVertexIterNew(h, p, s);
    }
    VertexIterator* EdgeVertexIterNew(EdgeIterator* e, VertexIterator* p, int* s) override {
        return TopoEdgeVertexIterNew(e, p, s);
    }
    VertexIterator* PointLoopVertexIterNew(LoopIterator* l, int* s) override {
        return TopoPointLoopVertexIterNew(l, s);
    }
};
DRAFTER_DECLARE_CLASS(TopologyService)

namespace {

// The look-up cache, valid for the registry it was filled from.
ObjectBase* g_lookups[kTopoLookupCount] = {};
// Only compared with the current registry, never read through. While it is null, every slot of the
// cache is null too.
const Dictionary* g_lookupRegistry = nullptr;

// Drops the pointers and deletes nothing, since the cache does not own the objects. With the
// registry forgotten as well, the next TopoLookup starts over from the registry of that moment.
void LookupsForget() {
    for (ObjectBase*& object : g_lookups) object = nullptr;
    g_lookupRegistry = nullptr;
}

}  // namespace

DRAFTER_DEFINE_ABSTRACT_CLASS(TopologyInterface, "TopologyInterface", "BufferedService")
DRAFTER_DEFINE_CLASS(TopologyService, "TopologyService", "TopologyInterface")

const char* const kTopoLookupNames[kTopoLookupCount][2] = {
    {kTopoServiceDirectoryName, kTopoServiceEntryName},
    {"ModelServices", "ModelService"},
    {"ModelServices", "DictionaryService"},
    {"ObjectServices", "ObjectFactory"},
    {"CollectionServices", "LinkedListFactory"},
    {"DatabaseServices", "DatabaseObject"},
    {"ModuleServices", "LoadedModules"},
};

ObjectBase* TopoLookup(std::size_t slot) {
    if (slot >= kTopoLookupCount) return nullptr;
    Dictionary* registry = ServiceRegistryGet();
    // This test comes before the cached answer, so that pointers filled from a replaced registry
    // are not handed out. A registry that has gone (null) empties the slots in the same way, and
    // the call then answers null.
    if (registry != g_lookupRegistry) {
        LookupsForget();
        g_lookupRegistry = registry;
    }
    if (g_lookups[slot] || !registry) return g_lookups[slot];
    // A missing directory or entry leaves the slot null, so a service entered later is still found
    // by a later call.
    if (ServiceDirectory* directory = ServiceDirectoryFind(kTopoLookupNames[slot][0]))
        g_lookups[slot] = directory->FindText(kTopoLookupNames[slot][1]);
    return g_lookups[slot];
}

// A slot whose service is not entered yet stays null without an error; TopoLookup searches for it
// again when it is asked for.
void TopoLookupsWarm() {
    for (std::size_t slot = 0; slot < kTopoLookupCount; ++slot) TopoLookup(slot);
}

int TopoServiceRegister() {
    if (!ServiceRegistryGet()) return 1;
    TopologyIteratorClassesRegister();
    TopologyInterfaceClassRegister();
    TopologyServiceClassRegister();
    // The three registrations come first so that their classes are known when this runs; the
    // service object is made only afterwards.
    ClassResolveAll();
    ServiceDirectory* directory = ServiceDirectoryFind(kTopoServiceDirectoryName);
    if (!directory) return 1;
    // On a repeated call the entry is already there: no second object is made, and the call goes
    // on to the look-ups and answers 0.
    if (!directory->FindText(kTopoServiceEntryName)) {
        auto* service = new TopologyService();
        // The directory does not hold the object yet, so a failure here has to delete it.
        if (!service || !service->Block()) {
            delete service;
            return 1;
        }
        directory->AddText(kTopoServiceEntryName, service, nullptr);
    }
    // Follows AddText so that slot 0, the service's own entry, finds the object just entered.
    TopoLookupsWarm();
    return 0;
}

void TopoServiceRemove() {
    // Slot 0 may point to the service object deleted below; kept past that, it would hand out a
    // dangling pointer.
    LookupsForget();
    ServiceDirectory* directory = ServiceDirectoryFind(kTopoServiceDirectoryName);
    if (!directory) return;
    ObjectBase* service = directory->FindText(kTopoServiceEntryName);
    if (!service) return;
    // An owning directory deletes what it takes out; otherwise the object is deleted here.
    if (ObjectBase* kept = directory->RemoveText(kTopoServiceEntryName)) delete kept;
}

// Asks the directory at every call instead of using slot 0 of the cache, and adds the class check
// that TopoLookup does not make.
TopologyInterface* TopoServiceGet() {
    ServiceDirectory* directory = ServiceDirectoryFind(kTopoServiceDirectoryName);
    return directory ? KindCast<TopologyInterface>(directory->FindText(kTopoServiceEntryName)) : nullptr;
}

}  // namespace drafter
