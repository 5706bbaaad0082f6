// The deferred-update service.
#include "foundation/deferred_update.h"

#include <algorithm>

#include "foundation/dictionary.h"
#include "foundation/registry_names.h"
#include "foundation/service_registry.h"

namespace drafter {

DRAFTER_DEFINE_CLASS(DeferredUpdateService, kDeferredUpdateServiceClassName, kRootClassNameText)

int DeferredUpdateService::Register(DeferredUpdateClient* client) {
    // The duplicate test looks at pending_ alone, so a client may register again while it is being
    // run; that entry waits in pending_ for the next run.
    if (client && !IsPending(client)) pending_.push_back(client);
    return 0;
}

int DeferredUpdateService::Leave(DeferredUpdateClient* client) {
    pending_.erase(std::remove(pending_.begin(), pending_.end(), client), pending_.end());
    // The entry is set to null rather than erased because RunPending walks running_ by position:
    // an erase would shift later clients down and one would be skipped.
    std::replace(running_.begin(), running_.end(), client, static_cast<DeferredUpdateClient*>(nullptr));
    return 0;
}

int DeferredUpdateService::RunPending() {
    // A nested run (a client running the service itself) finds nothing more to do.
    if (!running_.empty()) return 0;
    // With A and B pending, the swap puts both in running_ and empties pending_. If A registers C
    // and makes B leave, C lands in pending_, B's entry becomes null, and the run answers 1.
    running_.swap(pending_);
    int called = 0;
    for (std::size_t i = 0; i < running_.size(); ++i) {
        DeferredUpdateClient* client = running_[i];
        if (!client) continue;
        // The entry is cleared before the call, and client is not touched after it, so a client
        // may delete itself inside DeferredUpdateRun.
        running_[i] = nullptr;
        client->DeferredUpdateRun();
        ++called;
    }
    running_.clear();
    return called;
}

int DeferredUpdateService::IsPending(const DeferredUpdateClient* client) const {
    return std::find(pending_.begin(), pending_.end(), client) != pending_.end() ? 1 : 0;
}

DeferredUpdateService* DeferredUpdateServiceGet() {
    Dictionary* registry = ServiceRegistryGet();
    if (!registry || !DeferredUpdateServiceClassDesc()) return nullptr;
    return KindCast<DeferredUpdateService>(registry->FindText(kDeferredUpdateServiceName));
}

DeferredUpdateService* DeferredUpdateServiceInstall() {
    Dictionary* registry = ServiceRegistryGet();
    if (!registry) return nullptr;
    // The descriptor is enough for the service's own kind test; the next family's resolution links it to
    // its base (resolving here could meet classes whose bases are not registered yet).
    if (!DeferredUpdateServiceClassDesc() && (!ClassTableGet() || !DeferredUpdateServiceClassRegister())) {
        return nullptr;
    }
    // This lookup has to follow the registration above: DeferredUpdateServiceGet answers null
    // without a descriptor, and a service already entered would be missed.
    if (DeferredUpdateService* present = DeferredUpdateServiceGet()) return present;
    auto* service = new DeferredUpdateService();
    if (!service) return nullptr;
    registry->AddText(kDeferredUpdateServiceName, service, nullptr);
    return service;
}

void DeferredUpdateServiceRemove() {
    DeferredUpdateService* service = DeferredUpdateServiceGet();
    if (!service) return;
    ServiceRegistryGet()->RemoveText(kDeferredUpdateServiceName);
    delete service;
}

int DeferredUpdateRunPending() {
    DeferredUpdateService* service = DeferredUpdateServiceGet();
    return service ? service->RunPending() : 0;
}

}  // namespace drafter
