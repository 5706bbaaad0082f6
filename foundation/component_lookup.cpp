// Component look-ups and component proxies.
#include "foundation/component_lookup.h"

#include "foundation/dictionary.h"
#include "foundation/fatal.h"
#include "foundation/registry_names.h"
#include "foundation/service_registry.h"

namespace drafter {

// Finds named objects through the service registry, keeps them in file-level caches, and builds
// proxies on the cached factory. A proxy constructor asks the factory for an inner object, Forward
// relays calls to it, and the destructor hands it back through the factory. The matrix entries
// depend instead on a separately installed function pointer.
DRAFTER_DEFINE_ABSTRACT_CLASS(ComponentFactory, kComponentFactoryClassName, kServiceEntryClassName)
DRAFTER_DEFINE_ABSTRACT_CLASS(ComponentProxy, kComponentProxyClassName, kRootClassNameText)

namespace {

// A hit is returned without consulting the registry, so an entry replaced there stays unseen until
// ComponentLookupReset.
ObjectBase* g_componentCache[kComponentLookupCount] = {};
ComponentFactory* g_factoryCache = nullptr;
Matrix44IdentityHook g_identity = nullptr;

const char* const kNoIdentityFormat = "The 4 x 4 identity is not installed.";

}  // namespace

ObjectBase* ComponentLookup(std::size_t slot) {
    if (slot >= kComponentLookupCount) return nullptr;
    if (g_componentCache[slot]) return g_componentCache[slot];
    Dictionary* registry = ServiceRegistryGet();
    if (!registry) return nullptr;
    // Element 0 of the pair names the directory, element 1 the entry inside it.
    auto* directory = KindCast<ServiceDirectory>(registry->FindText(kComponentLookupNames[slot][0]));
    if (!directory) return nullptr;
    g_componentCache[slot] = directory->FindText(kComponentLookupNames[slot][1]);
    return g_componentCache[slot];
}

void ComponentLookupReset() {
    for (ObjectBase*& cached : g_componentCache) cached = nullptr;
    g_factoryCache = nullptr;
}

ComponentFactory* ComponentFactoryLookup() {
    if (g_factoryCache) return g_factoryCache;
    ServiceEntry* entry = ServiceEntryFind(kComponentDirectoryName, kComponentFactoryEntryName);
    // A null result is stored too, but the test above treats it as a miss.
    g_factoryCache = KindCast<ComponentFactory>(entry);
    return g_factoryCache;
}

// ---- Proxies --------------------------------------------------------------------------------------

std::intptr_t ComponentProxy::Forward(int operation, std::intptr_t a, std::intptr_t b, std::intptr_t c) {
    // The inner operation may itself return 0; Inner() tells the two cases apart.
    return inner_ ? inner_->Invoke(operation, a, b, c) : 0;
}

ComponentProxyFirst::ComponentProxyFirst() {
    // Without a factory, inner_ stays null and construction still completes.
    if (ComponentFactory* factory = ComponentFactoryLookup()) inner_ = factory->CreateFirst();
}

ComponentProxyFirst::ComponentProxyFirst(const std::int32_t values[15]) {
    if (ComponentFactory* factory = ComponentFactoryLookup()) inner_ = factory->CreateFirstFrom(values);
}

ComponentProxyFirst::~ComponentProxyFirst() {
    if (!inner_) return;
    // The proxy keeps no factory pointer, so after ComponentLookupReset this searches the registry
    // again; ReleaseFirst runs only while the factory can be found.
    if (ComponentFactory* factory = ComponentFactoryLookup()) factory->ReleaseFirst(inner_);
    inner_ = nullptr;
}

// ---- The matrix entries ---------------------------------------------------------------------------

Matrix44IdentityHook ComponentMatrixIdentityHookSet(Matrix44IdentityHook hook) {
    Matrix44IdentityHook previous = g_identity;
    g_identity = hook;
    return previous;
}

Matrix44* ComponentMatrixIdentityA(Matrix44* m) {
    // Tested before m, so a missing hook is reported even for a null matrix.
    if (!g_identity) FatalReport(kNoIdentityFormat);
    return m ? g_identity(m) : m;
}

Matrix44* ComponentMatrixIdentityB(Matrix44* m) {
    if (!g_identity) FatalReport(kNoIdentityFormat);
    return m ? g_identity(m) : m;
}

void ComponentNoOperation() {}

}  // namespace drafter
