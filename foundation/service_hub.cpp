// The event hub and its front functions.
#include "foundation/service_hub.h"

#include <cstdarg>

#include "foundation/dictionary.h"
#include "foundation/lists.h"
#include "foundation/registry_names.h"
#include "foundation/service_objects.h"
#include "foundation/service_registry.h"

namespace drafter {

// Carries program events to the listeners of loaded modules and offers free functions that reach
// the hub, the current database and the tool service. A front function looks the hub up in the
// service registry, calls one lettered operation on it, and that operation either walks the
// listener collection or gives a fixed default answer. The numbered notifications are methods of
// the hub itself and have no front function here. The hub takes its collection from the event-hub
// directory once, in its constructor, so the directory and its listener entry must be registered
// before the hub is made. The current database comes from a replaceable hook and is asked for anew
// on each call that needs it.
DRAFTER_DEFINE_ABSTRACT_CLASS(ServiceListener, kServiceListenerClassName, kRootClassNameText)
DRAFTER_DEFINE_CLASS(ServiceBase, kServiceBaseClassName, kRootClassNameText)
DRAFTER_DEFINE_ABSTRACT_CLASS(ToolService, kToolServiceClassName, kRootClassNameText)

namespace {

// Shared by the whole program and null until CurrentDatabaseHookSet installs a function. While it
// is null, CurrentDatabaseGet answers null and the front functions that need a database answer 0.
CurrentDatabaseHook g_currentDatabase = nullptr;

// The listener entry in the event-hub directory, or null.
ServiceEntry* ListenerEntry() {
    // Searches in two steps, first the registry for the directory, then the directory for the
    // entry. Nothing is cached, so the constructor and the destructor of the hub each see the
    // registry as it stands at that moment.
    Dictionary* registry = ServiceRegistryGet();
    if (!registry) return nullptr;
    auto* directory = KindCast<ServiceDirectory>(registry->FindText(kEventHubDirectoryName));
    if (!directory) return nullptr;
    return KindCast<ServiceEntry>(directory->FindText(kEventHubListenersEntryName));
}

}  // namespace

// ---- ServiceBase ----------------------------------------------------------------------------------

ServiceBase::ServiceBase() {
    // When the entry is missing, listeners_ keeps the null from its declaration and every fan-out
    // returns at once. The lookup is not repeated later, so an entry registered after this point
    // does not reach this hub.
    if (ServiceEntry* entry = ListenerEntry()) listeners_ = KindCast<ListCollection>(entry->SharedObject());
}

ServiceBase::~ServiceBase() {
    // The member is cleared before the collection is deleted. If deleting it leads back into one
    // of the fan-outs, they find null and return instead of walking a half-destroyed collection.
    ListCollection* listeners = listeners_;
    listeners_ = nullptr;
    // A hub that never got a collection has nothing to delete and nothing to report to the entry.
    if (!listeners) return;
    delete listeners;
    // The entry hands the collection over once; it makes a new one for a later hub.
    if (auto* entry = KindCast<ServiceEntryObject>(ListenerEntry())) entry->Forget(listeners);
}

// Serves the lettered operations. The iterator is a local object, so it ends with the call, and fn
// runs synchronously on one listener after another. Elements of another class are passed over by
// the KindCast test.
template <typename Fn>
void ServiceBase::TellListeners(Fn fn) {
    if (!listeners_) return;
    for (ListCollectionIter it(listeners_); it.Valid(); it.Next()) {
        if (auto* listener = KindCast<ServiceListener>(it.Current())) fn(listener);
    }
}

// Serves the numbered notifications. It differs from TellListeners in that the collection supplies
// the iterator, which this function must delete, and in testing for a null element before KindCast
// sees it.
template <typename Fn>
void ServiceBase::FanOut(Fn fn) {
    if (!listeners_) return;
    ListCollectionIter* it = listeners_->NewIterator();
    // Without an iterator the notification reaches no listener, and the caller is not told, since
    // the notifications return nothing.
    if (!it) return;
    for (; it->Valid(); it->Next()) {
        ObjectBase* element = it->Current();
        if (!element) continue;
        if (auto* listener = KindCast<ServiceListener>(element)) fn(listener);
    }
    // The loop skips elements with continue and has no early return, so a created iterator gets
    // here. A return added inside the loop would have to delete it as well.
    delete it;
}

// The pattern of all the numbered notifications: the lambda forwards the arguments unchanged to
// the listener method of the same number. Capturing by reference is sound because FanOut finishes
// calling the lambda before the parameters go out of scope.
void ServiceBase::HubNotify3(HubWord w1) {
    FanOut([&](ServiceListener* l) { l->Listener3(w1); });
}
void ServiceBase::HubNotify4(HubWord w1) {
    FanOut([&](ServiceListener* l) { l->Listener4(w1); });
}
void ServiceBase::HubNotify8(HubWord w1) {
    FanOut([&](ServiceListener* l) { l->Listener8(w1); });
}
void ServiceBase::HubNotify9(HubWord w1) {
    FanOut([&](ServiceListener* l) { l->Listener9(w1); });
}
void ServiceBase::HubNotify10(HubWord w1) {
    FanOut([&](ServiceListener* l) { l->Listener10(w1); });
}
void ServiceBase::HubNotify11(HubWord w1) {
    FanOut([&](ServiceListener* l) { l->Listener11(w1); });
}
void ServiceBase::HubNotify12(HubWord w1) {
    FanOut([&](ServiceListener* l) { l->Listener12(w1); });
}
void ServiceBase::HubNotify13(HubWord w1) {
    FanOut([&](ServiceListener* l) { l->Listener13(w1); });
}
void ServiceBase::HubNotify15(HubWord w1, HubWord w2) {
    FanOut([&](ServiceListener* l) { l->Listener15(w1, w2); });
}
void ServiceBase::HubNotify16(HubWord w1, HubWord w2) {
    FanOut([&](ServiceListener* l) { l->Listener16(w1, w2); });
}
void ServiceBase::HubNotify17(HubWord w1, HubWord w2, HubWord w3) {
    FanOut([&](ServiceListener* l) { l->Listener17(w1, w2, w3); });
}
void ServiceBase::HubNotify18(HubWord w1, HubWord w2, HubWord w3) {
    FanOut([&](ServiceListener* l) { l->Listener18(w1, w2, w3); });
}
void ServiceBase::HubNotify19(HubWord w1, HubWord w2, HubWord w3) {
    FanOut([&](ServiceListener* l) { l->Listener19(w1, w2, w3); });
}
void ServiceBase::HubNotify20(HubWord w1) {
    FanOut([&](ServiceListener* l) { l->Listener20(w1); });
}
void ServiceBase::HubNotify21(HubWord w1) {
    FanOut([&](ServiceListener* l) { l->Listener21(w1); });
}
void ServiceBase::HubNotify22(HubWord w1, HubWord w2) {
    FanOut([&](ServiceListener* l) { l->Listener22(w1, w2); });
}
// The id travels as an ObjectId and not as a HubWord, so the parameter types here must stay in
// step with those of Listener23.
void ServiceBase::HubNotify23(HubWord w1, HubWord w2, ObjectId id3) {
    FanOut([&](ServiceListener* l) { l->Listener23(w1, w2, id3); });
}
void ServiceBase::HubNotify24(HubWord w1, HubWord w2, HubWord w3, HubWord w4) {
    FanOut([&](ServiceListener* l) { l->Listener24(w1, w2, w3, w4); });
}
void ServiceBase::HubNotify25(HubWord w1, HubWord w2, HubWord w3) {
    FanOut([&](ServiceListener* l) { l->Listener25(w1, w2, w3); });
}
void ServiceBase::HubNotify26(HubWord w1) {
    FanOut([&](ServiceListener* l) { l->Listener26(w1); });
}
void ServiceBase::HubNotify27(HubWord w1) {
    FanOut([&](ServiceListener* l) { l->Listener27(w1); });
}
void ServiceBase::HubNotify28(HubWord w1, HubWord w2, HubWord w3) {
    FanOut([&](ServiceListener* l) { l->Listener28(w1, w2, w3); });
}
void ServiceBase::HubNotify29(HubWord w1, HubWord w2, HubWord w3) {
    FanOut([&](ServiceListener* l) { l->Listener29(w1, w2, w3); });
}
void ServiceBase::HubNotify30(HubWord w1) {
    FanOut([&](ServiceListener* l) { l->Listener30(w1); });
}
void ServiceBase::HubNotify33(HubWord w1, HubWord w2, HubWord w3) {
    FanOut([&](ServiceListener* l) { l->Listener33(w1, w2, w3); });
}
void ServiceBase::HubNotify34(HubWord w1, HubWord w2) {
    FanOut([&](ServiceListener* l) { l->Listener34(w1, w2); });
}
void ServiceBase::HubNotify35(HubWord w1) {
    FanOut([&](ServiceListener* l) { l->Listener35(w1); });
}
void ServiceBase::HubNotify36(HubWord w1) {
    FanOut([&](ServiceListener* l) { l->Listener36(w1); });
}
void ServiceBase::HubNotify37(ObjectId id1, ObjectId id2) {
    FanOut([&](ServiceListener* l) { l->Listener37(id1, id2); });
}
void ServiceBase::HubNotify38(HubWord w1, ObjectId id2, HubWord w3) {
    FanOut([&](ServiceListener* l) { l->Listener38(w1, id2, w3); });
}

// The answer 1 does not depend on the listeners: a hub with two listeners calls both and answers
// 1, and a hub without a collection calls none and also answers 1. Only the front function can
// give 0 here, when there is no hub.
int ServiceBase::HubA(ObjectBase* object) {
    TellListeners([&](ServiceListener* l) { l->ListenerA(object); });
    return 1;
}
int ServiceBase::HubB(void* pointer) {
    TellListeners([&](ServiceListener* l) { l->ListenerB(pointer); });
    return 1;
}
int ServiceBase::HubC(void* pointer) {
    TellListeners([&](ServiceListener* l) { l->ListenerC(pointer); });
    return 1;
}
int ServiceBase::HubD(void* pointer) {
    TellListeners([&](ServiceListener* l) { l->ListenerD(pointer); });
    return 1;
}
int ServiceBase::HubE(void* pointer) {
    TellListeners([&](ServiceListener* l) { l->ListenerE(pointer); });
    return 1;
}
int ServiceBase::HubF() {
    TellListeners([&](ServiceListener* l) { l->ListenerF(); });
    return 1;
}
// Through ServiceCallWithDatabase the database is never null, because that path stops earlier
// without one. A direct call passes on whatever it is given.
int ServiceBase::HubG(void* database) {
    TellListeners([&](ServiceListener* l) { l->ListenerG(database); });
    return 1;
}
// H to N ignore the database and do nothing in this class. They are virtual, so a derived hub can
// give them an effect, and the front functions would then reach it without change.
int ServiceBase::HubH(void*) {
    return 0;
}
int ServiceBase::HubI(void*) {
    return 0;
}
int ServiceBase::HubJ(void*) {
    return 0;
}
int ServiceBase::HubK(void*) {
    return 0;
}
int ServiceBase::HubL(void*) {
    return 0;
}
int ServiceBase::HubM(void*) {
    return 0;
}
int ServiceBase::HubN(void*) {
    return 0;
}
// Among the operations from H on, this is the only one that reaches listeners, hence its answer of
// 1 between neighbours that answer 0.
int ServiceBase::HubO(int value, void* pointer) {
    TellListeners([&](ServiceListener* l) { l->ListenerO(value, pointer); });
    return 1;
}
// From here to AD the base operations leave their arguments unread and answer 0, which a caller
// cannot tell apart from the 0 for a missing hub.
int ServiceBase::HubP(int, int) {
    return 0;
}
int ServiceBase::HubQ(int, void*, void*) {
    return 0;
}
int ServiceBase::HubR(int, int, void*) {
    return 0;
}
int ServiceBase::HubS(int, void*, void*) {
    return 0;
}
int ServiceBase::HubT(int) {
    return 0;
}
int ServiceBase::HubU(int) {
    return 0;
}
int ServiceBase::HubV(int, int) {
    return 0;
}
int ServiceBase::HubW(int) {
    return 0;
}
int ServiceBase::HubX(void*, int) {
    return 0;
}
int ServiceBase::HubY(void*, int, void*) {
    return 0;
}
int ServiceBase::HubZ(void*, int, void*, void*) {
    return 0;
}
int ServiceBase::HubAA(void*, void*, int) {
    return 0;
}
int ServiceBase::HubAB(void*) {
    return 0;
}
int ServiceBase::HubAC(void*, void*, int) {
    return 0;
}
int ServiceBase::HubAD(int, void*, int) {
    return 0;
}
// Returns an object pointer where the other operations return int, so its empty answer is null.
ObjectBase* ServiceBase::HubAE(void*) {
    return nullptr;
}

// ---- The current database -------------------------------------------------------------------------

CurrentDatabaseHook CurrentDatabaseHookSet(CurrentDatabaseHook hook) {
    // Returning the old hook lets a caller replace it for a while and put it back: keep the result
    // of the first call, then pass it to a second one.
    CurrentDatabaseHook previous = g_currentDatabase;
    g_currentDatabase = hook;
    return previous;
}

void* CurrentDatabaseGet() {
    // The hook runs on every call and its answer is not stored, so two calls in a row may give
    // different databases.
    return g_currentDatabase ? g_currentDatabase() : nullptr;
}

// ---- Front functions ------------------------------------------------------------------------------

ServiceBase* ServiceHubGet() {
    // Searched on each call, so a hub entered in the registry or taken out of it counts from the
    // next front call on.
    Dictionary* registry = ServiceRegistryGet();
    if (!registry) return nullptr;
    return KindCast<ServiceBase>(registry->FindText(kServiceBaseServiceName));
}

namespace {

// Calls op on the hub; 0 when there is none.
template <typename Op>
int CallHub(Op op) {
    // The hub is fetched once and tested before op runs, so the lambdas may use their pointer
    // without a test.
    ServiceBase* hub = ServiceHubGet();
    return hub ? op(hub) : 0;
}

// Calls op on the hub with the current database; 0 without calling when either is missing.
template <typename Op>
int CallHubWithDatabase(Op op) {
    // The database is asked for first; when it is null the registry is not searched at all. The
    // hub is looked up after the hook has run, so a change the hook makes to the registry is
    // already seen.
    void* database = CurrentDatabaseGet();
    if (!database) return 0;
    ServiceBase* hub = ServiceHubGet();
    return hub ? op(hub, database) : 0;
}

}  // namespace

// Like the other front functions built on CallHub, this only binds the arguments; the virtual call
// lets a derived hub answer in place of the base class.
int ServiceHubCallA(ObjectBase* object) {
    return CallHub([&](ServiceBase* h) { return h->HubA(object); });
}
int ServiceHubCallB(void* pointer) {
    return CallHub([&](ServiceBase* h) { return h->HubB(pointer); });
}
int ServiceHubCallC(void* pointer) {
    return CallHub([&](ServiceBase* h) { return h->HubC(pointer); });
}
int ServiceHubCallD(void* pointer) {
    return CallHub([&](ServiceBase* h) { return h->HubD(pointer); });
}
int ServiceHubCallE(void* pointer) {
    return CallHub([&](ServiceBase* h) { return h->HubE(pointer); });
}
int ServiceHubCallF() {
    return CallHub([&](ServiceBase* h) { return h->HubF(); });
}
// Reaches HubG, and through it ListenerG, although the name lacks the letter. With a hub and a
// database the base hub answers 1; if either is missing the answer is 0 and no listener is told.
int ServiceCallWithDatabase() {
    return CallHubWithDatabase([](ServiceBase* h, void* db) { return h->HubG(db); });
}
int ServiceHubCallH() {
    return CallHubWithDatabase([](ServiceBase* h, void* db) { return h->HubH(db); });
}
int ServiceHubCallI() {
    return CallHubWithDatabase([](ServiceBase* h, void* db) { return h->HubI(db); });
}
int ServiceHubCallJ() {
    return CallHubWithDatabase([](ServiceBase* h, void* db) { return h->HubJ(db); });
}
int ServiceHubCallK() {
    return CallHubWithDatabase([](ServiceBase* h, void* db) { return h->HubK(db); });
}
int ServiceHubCallL() {
    return CallHubWithDatabase([](ServiceBase* h, void* db) { return h->HubL(db); });
}
int ServiceHubCallM() {
    return CallHubWithDatabase([](ServiceBase* h, void* db) { return h->HubM(db); });
}
int ServiceHubCallN() {
    return CallHubWithDatabase([](ServiceBase* h, void* db) { return h->HubN(db); });
}
int ServiceHubCallO(int value, void* pointer) {
    return CallHub([&](ServiceBase* h) { return h->HubO(value, pointer); });
}
int ServiceHubCallP(int a, int b) {
    return CallHub([&](ServiceBase* h) { return h->HubP(a, b); });
}
int ServiceHubCallQ(int value, void* first, void* second) {
    return CallHub([&](ServiceBase* h) { return h->HubQ(value, first, second); });
}
int ServiceHubCallR(int a, int b, void* pointer) {
    return CallHub([&](ServiceBase* h) { return h->HubR(a, b, pointer); });
}
int ServiceHubCallS(int value, void* first, void* second) {
    return CallHub([&](ServiceBase* h) { return h->HubS(value, first, second); });
}
int ServiceHubCallT(int value) {
    return CallHub([&](ServiceBase* h) { return h->HubT(value); });
}
int ServiceHubCallU(int value) {
    return CallHub([&](ServiceBase* h) { return h->HubU(value); });
}
int ServiceHubCallV(int a, int b) {
    return CallHub([&](ServiceBase* h) { return h->HubV(a, b); });
}
int ServiceHubCallW(int value) {
    return CallHub([&](ServiceBase* h) { return h->HubW(value); });
}
int ServiceHubCallX(void* pointer, int value) {
    return CallHub([&](ServiceBase* h) { return h->HubX(pointer, value); });
}
int ServiceHubCallY(void* pointer, int value, ...) {
    va_list args;
    va_start(args, value);
    // The caller must pass exactly this type after value, since va_arg cannot check it. A missing
    // argument or a plain integer 0 is undefined behaviour; nullptr is fine because it is passed
    // as a void pointer. Arguments after the first are not read.
    void* further = va_arg(args, void*);
    va_end(args);
    return CallHub([&](ServiceBase* h) { return h->HubY(pointer, value, further); });
}
int ServiceHubCallZ(void* pointer, int value, void* first, void* second) {
    return CallHub([&](ServiceBase* h) { return h->HubZ(pointer, value, first, second); });
}
int ServiceHubCallAA(void* first, void* second, int value) {
    return CallHub([&](ServiceBase* h) { return h->HubAA(first, second, value); });
}
int ServiceHubCallAB(void* pointer) {
    return CallHub([&](ServiceBase* h) { return h->HubAB(pointer); });
}
int ServiceHubCallAC(void* first, void* second, int value) {
    return CallHub([&](ServiceBase* h) { return h->HubAC(first, second, value); });
}
int ServiceHubCallAD(int a, void* pointer, int b) {
    return CallHub([&](ServiceBase* h) { return h->HubAD(a, pointer, b); });
}
// Written out by hand because CallHub returns int and this result is a pointer.
ObjectBase* ServiceHubCallAE(void* pointer) {
    ServiceBase* hub = ServiceHubGet();
    return hub ? hub->HubAE(pointer) : nullptr;
}

// ---- The tool service -----------------------------------------------------------------------------

int ToolService::Add(ObjectBase*) {
    return 0;
}

int ToolService::Remove(ObjectBase*) {
    return 0;
}

ToolService* ToolServiceGet() {
    Dictionary* registry = ServiceRegistryGet();
    return registry ? KindCast<ToolService>(registry->FindText(kToolServiceName)) : nullptr;
}

int ServiceToolRun(void* pointer) {
    // An answer of 0 can mean that no service is registered or that Run itself gave 0; callers who
    // must know the difference can test ToolServiceGet.
    ToolService* tool = ToolServiceGet();
    return tool ? tool->Run(pointer) : 0;
}

// Works in two steps on the same service: Query finds a result object, then Words turns it into
// two numbers. The numbers are gathered in a local copy, so out is written only at the end.
int ServiceToolQuery(int value, int flag, ToolQueryWords* out) {
    ToolQueryWords words;
    int found = 0;
    if (ToolService* tool = ToolServiceGet()) {
        if (const ObjectBase* result = tool->Query(value, flag)) {
            // The result belongs to the service, so it is read straight away and neither kept nor
            // deleted here.
            words = tool->Words(result);
            found = 1;
        }
    }
    if (!found) words.first = 0;
    // A null out is allowed, for a caller who only wants to know whether there is a result.
    if (out) {
        out->first = words.first;
        // On a miss the second word of the caller is left alone. If out holds 7 and 9 before the
        // call, a miss leaves 0 and 9, while a result with the words 4 and 5 leaves 4 and 5.
        // Callers must therefore check the return value before using the second word.
        if (found) out->second = words.second;
    }
    return found;
}

}  // namespace drafter
