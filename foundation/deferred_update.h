// The deferred-update service: work that must wait until the current command step is over.
//
// An object that wants to be called back later (a leader whose annotation changed, say) registers a
// DeferredUpdateClient with the service; the command loop runs the pending clients once the step that
// changed things has ended (DeferredUpdateRunPending), and tests run them directly. Each registration is
// answered by one call of DeferredUpdateRun, after which the client is no longer pending; a client that
// goes away first leaves the service (DeferredUpdateLeave), also while the pending clients are being run.
//
// The service is one object entered in the ServiceRegistry under kDeferredUpdateServiceName; clients find
// it by that name (DeferredUpdateServiceGet) and do nothing when it is absent. DeferredUpdateServiceInstall
// makes and enters it (again: no change), DeferredUpdateServiceRemove takes it out and deletes it.
#pragma once

#include <cstddef>
#include <vector>

#include "foundation/object_base.h"

namespace drafter {

// ---- Clients ------------------------------------------------------------------------------------------

class DeferredUpdateClient {
public:
    virtual ~DeferredUpdateClient() = default;
    // The deferred work; the client is no longer pending when it is called.
    virtual void DeferredUpdateRun() = 0;
};

// ---- The service --------------------------------------------------------------------------------------

class DeferredUpdateService : public ObjectBase {
public:
    DeferredUpdateService() = default;
    ~DeferredUpdateService() override = default;
    ClassDescriptor* ClassDesc() const override;

    // Adds the client to the pending ones (a client already pending stays pending once). 0.
    int Register(DeferredUpdateClient* client);
    // Takes the client out of the pending ones and out of a run in progress (nothing when absent). 0.
    int Leave(DeferredUpdateClient* client);
    // Calls every client pending when the run begins, in the order they registered; clients registered
    // during the run wait for the next one. The number of clients called.
    int RunPending();
    // Whether the client is pending.
    int IsPending(const DeferredUpdateClient* client) const;
    std::size_t PendingCount() const { return pending_.size(); }

private:
    std::vector<DeferredUpdateClient*> pending_;
    // The clients of the run in progress (a client that leaves is set to null here).
    std::vector<DeferredUpdateClient*> running_;
};
DRAFTER_DECLARE_CLASS(DeferredUpdateService)

// The service entered in the ServiceRegistry, or null.
DeferredUpdateService* DeferredUpdateServiceGet();
// Makes the service and enters it in the ServiceRegistry unless one is there; the service, or null
// without a registry or memory.
DeferredUpdateService* DeferredUpdateServiceInstall();
// Takes the service out of the ServiceRegistry and deletes it (pending clients are forgotten).
void DeferredUpdateServiceRemove();
// Runs the pending clients of the installed service; 0 without one.
int DeferredUpdateRunPending();

}  // namespace drafter
