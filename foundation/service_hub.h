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
#include "foundation/object_id.h"

namespace drafter {

class ListCollection;

// ---- ServiceListener ------------------------------------------------------------------------------

// A word of a notification: pointer-sized, a number or an address as the notification means it.
using HubWord = std::uintptr_t;

// The listener interface of loaded modules: 38 notifications, in position order, each doing nothing
// unless a listener overrides it. Ids are 32-bit ObjectIds passed by value. The hub's fan-out of
// position k reaches the listener's operation of that position: the hub operations A, B, C, F, D, E, O
// and G reach positions 1, 2, 5, 6, 7, 14, 31 and 32 (ListenerA ... ListenerG); HubNotify<k> reaches
// Listener<k> for every other position.
class ServiceListener : public ObjectBase {
public:
    ClassDescriptor* ClassDesc() const override;

    virtual void ListenerA(ObjectBase* /*object*/) {}               // 1
    virtual void ListenerB(void* /*pointer*/) {}                    // 2
    virtual void Listener3(HubWord) {}                              // 3
    virtual void Listener4(HubWord) {}                              // 4
    virtual void ListenerC(void* /*pointer*/) {}                    // 5
    virtual void ListenerF() {}                                     // 6
    virtual void ListenerD(void* /*pointer*/) {}                    // 7
    virtual void Listener8(HubWord) {}                              // 8
    virtual void Listener9(HubWord) {}                              // 9
    virtual void Listener10(HubWord) {}                             // 10
    virtual void Listener11(HubWord) {}                             // 11
    virtual void Listener12(HubWord) {}                             // 12
    virtual void Listener13(HubWord) {}                             // 13
    virtual void ListenerE(void* /*pointer*/) {}                    // 14
    virtual void Listener15(HubWord, HubWord) {}                    // 15
    virtual void Listener16(HubWord, HubWord) {}                    // 16
    virtual void Listener17(HubWord, HubWord, HubWord) {}           // 17
    virtual void Listener18(HubWord, HubWord, HubWord) {}           // 18
    virtual void Listener19(HubWord, HubWord, HubWord) {}           // 19
    virtual void Listener20(HubWord) {}                             // 20
    virtual void Listener21(HubWord) {}                             // 21
    virtual void Listener22(HubWord, HubWord) {}                    // 22
    virtual void Listener23(HubWord, HubWord, ObjectId) {}          // 23
    virtual void Listener24(HubWord, HubWord, HubWord, HubWord) {}  // 24
    virtual void Listener25(HubWord, HubWord, HubWord) {}           // 25
    virtual void Listener26(HubWord) {}                             // 26
    virtual void Listener27(HubWord) {}                             // 27
    virtual void Listener28(HubWord, HubWord, HubWord) {}           // 28
    virtual void Listener29(HubWord, HubWord, HubWord) {}           // 29
    virtual void Listener30(HubWord) {}                             // 30
    virtual void ListenerO(int /*value*/, void* /*pointer*/) {}     // 31
    virtual void ListenerG(void* /*database*/) {}                   // 32
    virtual void Listener33(HubWord, HubWord, HubWord) {}           // 33
    virtual void Listener34(HubWord, HubWord) {}                    // 34
    virtual void Listener35(HubWord) {}                             // 35
    virtual void Listener36(HubWord) {}                             // 36
    virtual void Listener37(ObjectId, ObjectId) {}                  // 37
    virtual void Listener38(HubWord, ObjectId, HubWord) {}          // 38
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

    // The fan-outs of the other 30 listener positions: each tells every listener in collection order and
    // ignores its result.
    void HubNotify3(HubWord w1);
    void HubNotify4(HubWord w1);
    void HubNotify8(HubWord w1);
    void HubNotify9(HubWord w1);
    void HubNotify10(HubWord w1);
    void HubNotify11(HubWord w1);
    void HubNotify12(HubWord w1);
    void HubNotify13(HubWord w1);
    void HubNotify15(HubWord w1, HubWord w2);
    void HubNotify16(HubWord w1, HubWord w2);
    void HubNotify17(HubWord w1, HubWord w2, HubWord w3);
    void HubNotify18(HubWord w1, HubWord w2, HubWord w3);
    void HubNotify19(HubWord w1, HubWord w2, HubWord w3);
    void HubNotify20(HubWord w1);
    void HubNotify21(HubWord w1);
    void HubNotify22(HubWord w1, HubWord w2);
    void HubNotify23(HubWord w1, HubWord w2, ObjectId id3);
    void HubNotify24(HubWord w1, HubWord w2, HubWord w3, HubWord w4);
    void HubNotify25(HubWord w1, HubWord w2, HubWord w3);
    void HubNotify26(HubWord w1);
    void HubNotify27(HubWord w1);
    void HubNotify28(HubWord w1, HubWord w2, HubWord w3);
    void HubNotify29(HubWord w1, HubWord w2, HubWord w3);
    void HubNotify30(HubWord w1);
    void HubNotify33(HubWord w1, HubWord w2, HubWord w3);
    void HubNotify34(HubWord w1, HubWord w2);
    void HubNotify35(HubWord w1);
    void HubNotify36(HubWord w1);
    void HubNotify37(ObjectId id1, ObjectId id2);
    void HubNotify38(HubWord w1, ObjectId id2, HubWord w3);

    ListCollection* Listeners() const { return listeners_; }

private:
    // Calls fn on every element of the collection that is a ServiceListener.
    template <typename Fn>
    void TellListeners(Fn fn);
    // The same through a new iterator of the collection, made and deleted on every call (also for an
    // empty collection); a null element is skipped.
    template <typename Fn>
    void FanOut(Fn fn);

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
    // Registers a component object with the service, and unregisters it. 1 when the service took the
    // request; the default service keeps no components and answers 0.
    virtual int Add(ObjectBase* component);
    virtual int Remove(ObjectBase* component);
};
DRAFTER_DECLARE_CLASS(ToolService)

// The tool service in the ServiceRegistry, checked against its interface; null when absent.
ToolService* ToolServiceGet();
// ServiceToolCall, the command's operation: the service's answer, 0 without service.
int ServiceToolRun(void* pointer);
// ServiceToolCall, the query: 1 with the result's two words, else 0 with the first word 0.
int ServiceToolQuery(int value, int flag, ToolQueryWords* out);

}  // namespace drafter
