// The event hub (ServiceBase) and its front functions.
//
// The hub is the program's extension-event service: loaded modules put their ServiceListeners into the
// hub's listener collection (the shared object of the event-hub entry), and the program tells them of
// its events through the front functions below. Each front function looks the hub up in the
// ServiceRegistry by its fixed name, checks it with KindCast and calls one hub operation; without a hub
// it calls nothing and answers 0 (null for AE).
//
// The database-taking operations receive the current database, which foundation cannot know: the
// application core installs a hook that answers it (null when there is none).
#pragma once

#include <cstdint>

#include "foundation/object_base.h"

namespace drafter {

class ListCollection;

// ---- ServiceListener ------------------------------------------------------------------------------

// The listener interface of loaded modules: eight events, in slot order. The hub's fan-out operations
// reach them as follows: A -> 1, B -> 2, C -> 3, F -> 4, D -> 5, E -> 6, O -> 7, G -> 8.
class ServiceListener : public ObjectBase {
public:
    ClassDescriptor* ClassDesc() const override;

    virtual void ListenerA(ObjectBase* object) = 0;
    virtual void ListenerB(void* pointer) = 0;
    virtual void ListenerC(void* pointer) = 0;
    virtual void ListenerF() = 0;
    virtual void ListenerD(void* pointer) = 0;
    virtual void ListenerE(void* pointer) = 0;
    virtual void ListenerO(int value, void* pointer) = 0;
    virtual void ListenerG(void* database) = 0;
};
DRAFTER_DECLARE_CLASS(ServiceListener)

// ---- ServiceBase ----------------------------------------------------------------------------------

class ServiceBase : public ObjectBase {
public:
    // Finds the event-hub directory in the ServiceRegistry, in it the listener entry, and keeps the
    // entry's shared object (the listener collection). Without them the hub has no listeners.
    ServiceBase();
    // Deletes the listener collection (and tells the entry that it is gone).
    ~ServiceBase() override;
    ServiceBase(const ServiceBase&) = delete;
    ServiceBase& operator=(const ServiceBase&) = delete;

    ClassDescriptor* ClassDesc() const override;

    // The hub's operations A to AE, in slot order. The fan-out operations (A, B, C, D, E, F, G, O) tell
    // every listener in collection order and answer 1; the others have no listener event and answer 0
    // (AE answers null).
    virtual int HubA(ObjectBase* object);
    virtual int HubB(void* pointer);
    virtual int HubC(void* pointer);
    virtual int HubD(void* pointer);
    virtual int HubE(void* pointer);
    virtual int HubF();
    virtual int HubG(void* database);
    virtual int HubH(void* database);
    virtual int HubI(void* database);
    virtual int HubJ(void* database);
    virtual int HubK(void* database);
    virtual int HubL(void* database);
    virtual int HubM(void* database);
    virtual int HubN(void* database);
    virtual int HubO(int value, void* pointer);
    virtual int HubP(int a, int b);
    virtual int HubQ(int value, void* first, void* second);
    virtual int HubR(int a, int b, void* pointer);
    virtual int HubS(int value, void* first, void* second);
    virtual int HubT(int value);
    virtual int HubU(int value);
    virtual int HubV(int a, int b);
    virtual int HubW(int value);
    virtual int HubX(void* pointer, int value);
    virtual int HubY(void* pointer, int value, void* further);
    virtual int HubZ(void* pointer, int value, void* first, void* second);
    virtual int HubAA(void* first, void* second, int value);
    virtual int HubAB(void* pointer);
    virtual int HubAC(void* first, void* second, int value);
    virtual int HubAD(int a, void* pointer, int b);
    virtual ObjectBase* HubAE(void* pointer);

    ListCollection* Listeners() const { return listeners_; }

private:
    // Calls fn on every element of the collection that is a ServiceListener.
    template <typename Fn>
    void TellListeners(Fn fn);

    ListCollection* listeners_ = nullptr;
};
DRAFTER_DECLARE_CLASS(ServiceBase)

// ---- The current database -------------------------------------------------------------------------

// Answers the current database, or null when there is none (installed by the application core).
using CurrentDatabaseHook = void* (*)();
// Installs the hook (null removes it); answers the previous one.
CurrentDatabaseHook CurrentDatabaseHookSet(CurrentDatabaseHook hook);
// The current database through the hook; null without hook.
void* CurrentDatabaseGet();

// ---- Front functions ------------------------------------------------------------------------------

// The hub in the ServiceRegistry, checked as ServiceBase; null when absent.
ServiceBase* ServiceHubGet();

int ServiceHubCallA(ObjectBase* object);
int ServiceHubCallB(void* pointer);
int ServiceHubCallC(void* pointer);
int ServiceHubCallD(void* pointer);
int ServiceHubCallE(void* pointer);
int ServiceHubCallF();
// Operation G with the current database; 0 without calling when there is no current database.
int ServiceCallWithDatabase();
// H to N with the current database; like G, 0 without calling when there is none.
int ServiceHubCallH();
int ServiceHubCallI();
int ServiceHubCallJ();
int ServiceHubCallK();
int ServiceHubCallL();
int ServiceHubCallM();
int ServiceHubCallN();
int ServiceHubCallO(int value, void* pointer);
int ServiceHubCallP(int a, int b);
int ServiceHubCallQ(int value, void* first, void* second);
int ServiceHubCallR(int a, int b, void* pointer);
int ServiceHubCallS(int value, void* first, void* second);
int ServiceHubCallT(int value);
int ServiceHubCallU(int value);
int ServiceHubCallV(int a, int b);
int ServiceHubCallW(int value);
int ServiceHubCallX(void* pointer, int value);
// The further argument is one pointer taken from the variable arguments.
int ServiceHubCallY(void* pointer, int value, ...);
int ServiceHubCallZ(void* pointer, int value, void* first, void* second);
int ServiceHubCallAA(void* first, void* second, int value);
int ServiceHubCallAB(void* pointer);
int ServiceHubCallAC(void* first, void* second, int value);
int ServiceHubCallAD(int a, void* pointer, int b);
ObjectBase* ServiceHubCallAE(void* pointer);

// ---- The tool service -----------------------------------------------------------------------------

// The answer of a tool query: two words.
struct ToolQueryWords {
    std::int32_t first = 0;
    std::int32_t second = 0;
};

// A tool service entered in the ServiceRegistry by a component: one operation for a command and one
// query. The query's result object, when not null, yields two words.
class ToolService : public ObjectBase {
public:
    ClassDescriptor* ClassDesc() const override;

    virtual int Run(void* pointer) = 0;
    // The result stays the service's; null when there is none.
    virtual ObjectBase* Query(int value, int flag) = 0;
    // The two words of a query result.
    virtual ToolQueryWords Words(const ObjectBase* result) const = 0;
};
DRAFTER_DECLARE_CLASS(ToolService)

// The tool service in the ServiceRegistry, checked against its interface; null when absent.
ToolService* ToolServiceGet();
// ServiceToolCall, the command's operation: the service's answer, 0 without service.
int ServiceToolRun(void* pointer);
// ServiceToolCall, the query: 1 with the result's two words, else 0 with the first word 0.
int ServiceToolQuery(int value, int flag, ToolQueryWords* out);

}  // namespace drafter
