// The event hub with its front functions, the tool service, the service objects and the component
// look-ups.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/component_lookup.h"
#include "foundation/dictionary.h"
#include "foundation/lists.h"
#include "foundation/registry_names.h"
#include "foundation/service_hub.h"
#include "foundation/service_objects.h"
#include "foundation/service_registry.h"
#include "foundation/typed_collections.h"
#include "registry_test_support.h"

namespace drafter {
namespace {

using registry_test::StartedRegistry;
using testing::ExitedWithCode;

// A listener that writes every event into a shared log.
class LogListener : public ServiceListener {
public:
    // The log belongs to the caller and must outlive the listener. Two listeners given the same
    // log write into it in turn, so the log also shows the order in which they were called.
    LogListener(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
    void ListenerA(ObjectBase* o) override { Note("A", o); }
    void ListenerB(void* p) override { Note("B", p); }
    void ListenerC(void* p) override { Note("C", p); }
    void ListenerF() override { Note("F", nullptr); }
    void ListenerD(void* p) override { Note("D", p); }
    void ListenerE(void* p) override { Note("E", p); }
    // The number goes into the event name, so a call with 7 is logged as "1:O7:arg" by the
    // listener named "1".
    void ListenerO(int v, void* p) override { Note("O" + std::to_string(v), p); }
    void ListenerG(void* db) override { Note("G", db); }

private:
    // Writes name, event and whether the argument was null, for example "2:B:arg" or "1:F:null".
    // The pointer value itself is not logged, so a test sees that something arrived but not which
    // address.
    void Note(const std::string& event, const void* argument) {
        log_->push_back(name_ + ":" + event + (argument ? ":arg" : ":null"));
    }
    std::string name_;
    std::vector<std::string>* log_;
};

// Only the address of this int is used, as a non-null database pointer that RecordingHub can also
// recognise by comparison.
int g_database = 0;
void* NoDatabase() {
    return nullptr;
}
void* SomeDatabase() {
    return &g_database;
}

// The fixture registers two listeners that are its own members with the hub it finds after
// StartedRegistry has started. The hub holds bare pointers to them, so they have to leave its
// collection before the fixture goes.
class ServiceHubTest : public StartedRegistry {
protected:
    void SetUp() override {
        StartedRegistry::SetUp();
        hub_ = ServiceHubGet();
        ASSERT_NE(nullptr, hub_);
        ASSERT_NE(nullptr, hub_->Listeners());
        hub_->Listeners()->Add(&first_);
        hub_->Listeners()->Add(&second_);
        // The hook is process-wide state, so the former one is kept here and put back in TearDown.
        previousDatabase_ = CurrentDatabaseHookSet(&SomeDatabase);
    }
    void TearDown() override {
        // The hub is looked up again instead of using hub_, because some tests delete that hub and
        // register another one. The collection is emptied before the base class tears down, while
        // the listeners still exist.
        if (ServiceBase* hub = ServiceHubGet()) hub->Listeners()->RemoveAll();
        CurrentDatabaseHookSet(previousDatabase_);
        StartedRegistry::TearDown();
    }
    std::vector<std::string> log_;
    // SetUp adds "1" before "2", and the expected logs rely on that order.
    LogListener first_{"1", &log_};
    LogListener second_{"2", &log_};
    ServiceBase* hub_ = nullptr;
    CurrentDatabaseHook previousDatabase_ = nullptr;
};

// Runs the fan-out calls that take an argument through one table and F separately. Each call must
// answer 1 and log one line per listener, the first registered listener first.
TEST_F(ServiceHubTest, FanOutOperationsReachEveryListenerInOrder) {
    int value = 0;
    struct Case {
        const char* event;
        // The lambdas capture nothing, so they convert to this plain function pointer and calls
        // with different signatures fit in one table.
        int (*call)(void*);
    };
    const Case cases[] = {
        {"A", [](void* p) { return ServiceHubCallA(static_cast<ObjectBase*>(p)); }},
        {"B", [](void* p) { return ServiceHubCallB(p); }},
        {"C", [](void* p) { return ServiceHubCallC(p); }},
        {"D", [](void* p) { return ServiceHubCallD(p); }},
        {"E", [](void* p) { return ServiceHubCallE(p); }},
        {"O7", [](void* p) { return ServiceHubCallO(7, p); }},
    };
    IntValue object(3);
    for (const Case& c : cases) {
        log_.clear();
        // Operation A takes an ObjectBase, so it gets the IntValue. The other operations take an
        // untyped pointer, for which the address of an int is enough.
        void* argument = std::strcmp(c.event, "A") == 0 ? static_cast<void*>(&object) : &value;
        EXPECT_EQ(1, c.call(argument)) << c.event;
        const std::vector<std::string> expected = {std::string("1:") + c.event + ":arg",
                                                   std::string("2:") + c.event + ":arg"};
        EXPECT_EQ(expected, log_) << c.event;
    }
    // F has no argument and so does not fit the table. Its listeners log ":null" because they pass
    // nullptr to Note themselves.
    log_.clear();
    EXPECT_EQ(1, ServiceHubCallF());
    EXPECT_EQ((std::vector<std::string>{"1:F:null", "2:F:null"}), log_);
}

// The answer is 0 and no listener hears of it both when the hook returns null and when no hook is
// installed. With SomeDatabase installed the database pointer arrives at both listeners as event
// G.
TEST_F(ServiceHubTest, DatabaseOperationNeedsACurrentDatabase) {
    CurrentDatabaseHookSet(&NoDatabase);
    EXPECT_EQ(0, ServiceCallWithDatabase());
    EXPECT_EQ(0, ServiceHubCallH());
    EXPECT_TRUE(log_.empty());
    CurrentDatabaseHookSet(nullptr);
    EXPECT_EQ(0, ServiceCallWithDatabase());
    EXPECT_TRUE(log_.empty());
    CurrentDatabaseHookSet(&SomeDatabase);
    EXPECT_EQ(1, ServiceCallWithDatabase());
    EXPECT_EQ((std::vector<std::string>{"1:G:arg", "2:G:arg"}), log_);
}

TEST_F(ServiceHubTest, FrontFunctionsWithoutHubCallNothing) {
    Dictionary* registry = ServiceRegistryGet();
    // RemoveText hands back the removed object without deleting it, so the same hub can be
    // registered again at the end of the test.
    ServiceBase* hub = KindCast<ServiceBase>(registry->RemoveText(kServiceBaseServiceName));
    ASSERT_EQ(hub_, hub);
    EXPECT_EQ(0, ServiceHubCallA(nullptr));
    EXPECT_EQ(0, ServiceHubCallF());
    EXPECT_EQ(0, ServiceCallWithDatabase());
    EXPECT_EQ(nullptr, ServiceHubCallAE(nullptr));
    // An object of another class under the hub's name is not called either.
    IntValue impostor(1);
    // The IntValue lives on the stack, so its entry must be removed again before the test returns.
    registry->AddText(kServiceBaseServiceName, &impostor, nullptr);
    EXPECT_EQ(0, ServiceHubCallB(nullptr));
    registry->RemoveText(kServiceBaseServiceName);
    EXPECT_TRUE(log_.empty());
    // The hub still lists the fixture's listeners. With it back in place TearDown finds it and can
    // empty its collection.
    registry->AddText(kServiceBaseServiceName, hub, nullptr);
}

// A hub that records the arguments of the operations without listener event.
class RecordingHub : public ServiceBase {
public:
    // Writes the arguments as text, with "-" for a null pointer: HubQ(4, &x, nullptr) leaves
    // "Q4a-". The recording operations return 17, 18 and 19, so a front function that drops the
    // result or reaches the wrong operation is noticed.
    int HubQ(int v, void* a, void* b) override {
        seen = "Q" + std::to_string(v) + (a ? "a" : "-") + (b ? "b" : "-");
        return 17;
    }
    int HubY(void* p, int v, void* further) override {
        // The last pointer is compared with the address of g_database, so "f" proves that this
        // very pointer came through and not just a non-null one.
        seen = std::string("Y") + (p ? "p" : "-") + std::to_string(v) + (further == &g_database ? "f" : "-");
        return 18;
    }
    int HubAD(int a, void* p, int b) override {
        seen = "AD" + std::to_string(a) + (p ? "p" : "-") + std::to_string(b);
        return 19;
    }
    ObjectBase* HubAE(void* p) override { return static_cast<ObjectBase*>(p); }
    // Holds the latest recorded call only, so a test has to check it before making the next one.
    std::string seen;
};

// Replaces the hub with a RecordingHub and checks that the front functions hand over their
// arguments in order and return the hub's own result.
TEST_F(ServiceHubTest, FrontFunctionsPassArgumentsAndResults) {
    // One hub at a time: the hub owns the listener collection it takes from the entry.
    Dictionary* registry = ServiceRegistryGet();
    ServiceBase* hub = KindCast<ServiceBase>(registry->RemoveText(kServiceBaseServiceName));
    // The listeners are members of the fixture, so they are taken out before the hub deletes its
    // collection. From the delete on hub_ points to a dead object and must not be used in this
    // test.
    hub->Listeners()->RemoveAll();
    delete hub;
    RecordingHub* recording = new RecordingHub();
    registry->AddText(kServiceBaseServiceName, recording, nullptr);
    int x = 0;
    EXPECT_EQ(17, ServiceHubCallQ(4, &x, nullptr));
    EXPECT_EQ("Q4a-", recording->seen);
    EXPECT_EQ(18, ServiceHubCallY(&x, 5, static_cast<void*>(&g_database)));
    EXPECT_EQ("Yp5f", recording->seen);
    EXPECT_EQ(19, ServiceHubCallAD(1, &x, 2));
    EXPECT_EQ("AD1p2", recording->seen);
    IntValue object(1);
    EXPECT_EQ(&object, ServiceHubCallAE(&object));
    // Operations without an event answer 0.
    EXPECT_EQ(0, ServiceHubCallP(1, 2));
    EXPECT_EQ(0, ServiceHubCallT(1));
    // The entry is removed before the delete so that the registry does not keep a pointer to a
    // dead hub. A plain hub then takes its place for the tear-down.
    registry->RemoveText(kServiceBaseServiceName);
    delete recording;
    registry->AddText(kServiceBaseServiceName, new ServiceBase(), nullptr);
}

TEST_F(ServiceHubTest, ANewHubGetsAFreshListenerCollection) {
    Dictionary* registry = ServiceRegistryGet();
    ServiceBase* hub = KindCast<ServiceBase>(registry->RemoveText(kServiceBaseServiceName));
    hub->Listeners()->RemoveAll();
    delete hub;  // deletes its collection
    ServiceBase* next = new ServiceBase();
    ASSERT_NE(nullptr, next->Listeners());
    EXPECT_EQ(0u, next->Listeners()->Count());
    registry->AddText(kServiceBaseServiceName, next, nullptr);
    // The result 1 means that a hub was found and called. It does not depend on a listener, as the
    // collection is empty here and the log stays empty.
    EXPECT_EQ(1, ServiceHubCallF());
    EXPECT_TRUE(log_.empty());
}

// ---- The tool service -----------------------------------------------------------------------------

class FakeTool : public ToolService {
public:
    // Both results differ from 0, which is what ServiceToolRun answers when no tool service is
    // registered.
    int Run(void* p) override { return p ? 5 : 4; }
    // The object returned is a member of the tool, so the caller must not delete it and may use it
    // only while the tool lives.
    ObjectBase* Query(int value, int) override { return value > 0 ? &result : nullptr; }
    // Turns the query's result into two words, here the value and its double: 21 gives 21 and 42.
    ToolQueryWords Words(const ObjectBase* r) const override {
        const IntValue* v = KindCast<IntValue>(r);
        return ToolQueryWords{v->Get(), v->Get() * 2};
    }
    IntValue result{21};
};

// A query answers 1 and fills both words when the tool returns an object. Without a tool, or when
// the tool returns null, it answers 0 and clears the first word.
TEST_F(ServiceHubTest, ToolServiceQueryGivesTwoWordsOrNone) {
    // The words start at 9 so that a 0 found afterwards must have been written by the query. They
    // are set to 9 again before each later query for the same reason.
    ToolQueryWords words{9, 9};
    EXPECT_EQ(0, ServiceToolQuery(1, 0, &words));  // no tool service yet
    EXPECT_EQ(0, words.first);
    EXPECT_EQ(0, ServiceToolRun(&words));
    FakeTool tool;
    ServiceRegistryGet()->AddText(kToolServiceName, &tool, nullptr);
    EXPECT_EQ(5, ServiceToolRun(&words));
    words = ToolQueryWords{9, 9};
    EXPECT_EQ(1, ServiceToolQuery(1, 1, &words));
    EXPECT_EQ(21, words.first);
    EXPECT_EQ(42, words.second);
    words = ToolQueryWords{9, 9};
    EXPECT_EQ(0, ServiceToolQuery(0, 1, &words));
    EXPECT_EQ(0, words.first);
    // The tool is a local object, so its entry has to go before the test returns.
    ServiceRegistryGet()->RemoveText(kToolServiceName);
}

// ---- Service objects ------------------------------------------------------------------------------

int g_probesAlive = 0;
// Counts its living instances, so a test can tell whether an owner deleted its object. The count
// is global, and tests that use it set it to 0 first.
class Probe : public ObjectBase {
public:
    Probe() { ++g_probesAlive; }
    ~Probe() override { --g_probesAlive; }
};
ObjectBase* MakeProbe() {
    return new Probe();
}

// Steps the count through a table in which going down at 0 stays at 0. A later step up gives 1, so
// the ignored steps leave no debt behind. A null block reads as count 0 and as zero.
TEST(ServiceObjectsTest, BufferedCounterNeverGoesBelowZero) {
    BufferedServiceObject object;
    ASSERT_NE(nullptr, object.Block());
    EXPECT_EQ(nullptr, object.Object());
    struct Step {
        char op;  // '+' up, '-' down
        int expected;
        int zero;
    };
    const Step steps[] = {{'-', 0, 1}, {'+', 1, 0}, {'+', 2, 0}, {'-', 1, 0},
                          {'-', 0, 1}, {'-', 0, 1}, {'+', 1, 0}};
    for (const Step& s : steps) {
        EXPECT_EQ(s.expected, s.op == '+' ? object.CountUp() : object.CountDown());
        EXPECT_EQ(s.zero, object.IsZero());
    }
    EXPECT_EQ(0, OwnedBlockCountDown(nullptr));
    EXPECT_EQ(1, OwnedBlockIsZero(nullptr));
}

TEST(ServiceObjectsTest, BufferedObjectDeletesTheBlocksObject) {
    g_probesAlive = 0;
    {
        BufferedServiceObject object;
        // The block takes over the probe, and the test does not delete it. The end of the scope
        // must bring the count of living probes back to 0.
        object.Block()->object = new Probe();
        EXPECT_EQ(1, g_probesAlive);
    }
    EXPECT_EQ(0, g_probesAlive);
}

// Goes through the three ways an entry shares its object. They differ in who deletes it and in
// whether a second ask gives the same object.
TEST(ServiceObjectsTest, EntriesKeepTheirSharedObjectAsTheyAreMade) {
    g_probesAlive = 0;
    {
        ServiceEntryObject once(&MakeProbe, ServiceEntryObject::Sharing::kHandedOverOnce);
        ObjectBase* first = once.SharedObject();
        EXPECT_EQ(first, once.SharedObject());
        delete first;  // the taker deletes it and tells the entry
        // The entry keeps returning the same object until it is told to forget it. Without this
        // call the next ask would return the deleted probe.
        once.Forget(first);
        ObjectBase* second = once.SharedObject();
        // Only non-null is checked, because the new probe may be given the same address as the one
        // just deleted.
        EXPECT_NE(nullptr, second);
        delete second;
        once.Forget(second);

        ServiceEntryObject each(&MakeProbe, ServiceEntryObject::Sharing::kNewForEachAsk);
        ObjectBase* a = each.SharedObject();
        ObjectBase* b = each.SharedObject();
        EXPECT_NE(a, b);
        delete a;
        delete b;

        ServiceEntryObject owned(&MakeProbe, ServiceEntryObject::Sharing::kOwnedByEntry);
        EXPECT_EQ(owned.SharedObject(), owned.SharedObject());
        // The earlier probes are deleted by now, so the one left belongs to the owning entry, and
        // its two asks made a single object.
        EXPECT_EQ(1, g_probesAlive);
    }
    EXPECT_EQ(0, g_probesAlive);  // the owning entry deleted its object
    ServiceEntryObject plain;
    EXPECT_EQ(nullptr, plain.SharedObject());
    // An entry without a routine shares nothing, but its Create makes a Dictionary from capacity,
    // owning flag and index flag. The caller owns the result, and a negative capacity gives null.
    ObjectBase* made = plain.Create(3, 1, 1);
    Dictionary* dictionary = KindCast<Dictionary>(made);
    ASSERT_NE(nullptr, dictionary);
    EXPECT_EQ(3u, dictionary->Capacity());
    EXPECT_EQ(1, dictionary->IsOwning());
    EXPECT_EQ(1, dictionary->IsIndexed());
    delete made;
    EXPECT_EQ(nullptr, plain.Create(-1, 0, 0));
}

int g_exceptions = 0;
void CountException() {
    ++g_exceptions;
}

// Deleting the service with its field null is silent, while deleting it with the field set calls
// the installed exception routine once. The former routine is put back at the end.
TEST(ServiceObjectsTest, OneFieldServiceRaisesWhenItsFieldIsStillSet) {
    g_exceptions = 0;
    ServiceExceptionRoutine previous = ServiceExceptionRoutineSet(&CountException);
    OneFieldService* clean = OneFieldServiceNew();
    ASSERT_NE(nullptr, clean);
    delete clean;
    EXPECT_EQ(0, g_exceptions);
    OneFieldService* set = OneFieldServiceNew();
    int x = 0;
    set->field = &x;
    delete set;
    EXPECT_EQ(1, g_exceptions);
    ServiceExceptionRoutineSet(previous);
}

using ServiceObjectsDeathTest = StartedRegistry;

TEST_F(ServiceObjectsDeathTest, AbstractOperationsReportTheClass) {
    EXPECT_EQ(2, AbstractOperationTwo());
    IntValue value(1);
    // The call ends the process, so it runs in a child process. The parent checks exit code 1 and
    // looks for the text, which must name the class of the object, in the child's error output.
    EXPECT_EXIT(AbstractOperationFatal(&value), ExitedWithCode(1), "IntValue does not supply");
}

// ---- Component look-ups ---------------------------------------------------------------------------

class FakeInner : public ComponentObject {
public:
    explicit FakeInner(int kind) : kind(kind) {}
    // Packs kind, operation and arguments into one number, so the answer shows which inner object
    // was called and with what. Kind 2, operation 3 and arguments 1, 2, 3 give 2000 + 300 + 6 =
    // 2306.
    std::intptr_t Invoke(int operation, std::intptr_t a, std::intptr_t b, std::intptr_t c) override {
        return kind * 1000 + operation * 100 + a + b + c;
    }
    int kind;
};

// Logs each creation and release of an inner object, so a test can compare the whole sequence. It
// makes the inner objects with new and deletes them in the release calls.
class FakeFactory : public ComponentFactory {
public:
    ObjectBase* SharedObject() override { return nullptr; }
    ObjectBase* Create(int, int, int) override { return nullptr; }
    ComponentObject* CreateInner(int kind) override {
        log.push_back("create" + std::to_string(kind));
        return new FakeInner(kind);
    }
    ComponentObject* CreateFirstFrom(const std::int32_t values[15]) override {
        // The array parameter is really a pointer, so its length is not checked and the caller
        // must supply 15 values. Logging the last one shows that the full array arrived.
        log.push_back("first15:" + std::to_string(values[14]));
        return new FakeInner(1);
    }
    ComponentObject* CreateFirst() override {
        log.push_back("first");
        return new FakeInner(1);
    }
    void ReleaseInner(int kind, ComponentObject* inner) override {
        log.push_back("release" + std::to_string(kind));
        delete inner;
    }
    void ReleaseFirst(ComponentObject* inner) override {
        log.push_back("releaseFirst");
        delete inner;
    }
    std::vector<std::string> log;
};

using ComponentLookupTest = StartedRegistry;

// A found component is cached and returned even after its entry is gone, while a miss is looked up
// again next time. An index equal to the table size gives null.
TEST_F(ComponentLookupTest, FoundComponentsAreCachedMissingOnesRetried) {
    ServiceDirectory* components = ServiceDirectoryFind(kComponentLookupNames[3][0]);
    ASSERT_NE(nullptr, components);
    EXPECT_EQ(nullptr, ComponentLookup(3));
    IntValue component(4);
    components->AddText(kComponentLookupNames[3][1], &component, nullptr);
    EXPECT_EQ(&component, ComponentLookup(3));  // retried after the miss
    components->RemoveText(kComponentLookupNames[3][1]);
    EXPECT_EQ(&component, ComponentLookup(3));  // never looked up again
    EXPECT_EQ(nullptr, ComponentLookup(4));
    EXPECT_EQ(nullptr, ComponentLookup(kComponentLookupCount));
    // The cache still points to the local component, so it is dropped before that object goes out
    // of scope.
    ComponentLookupReset();
    EXPECT_EQ(nullptr, ComponentLookup(3));
}

TEST_F(ComponentLookupTest, ProxiesGetTheirInnerObjectsFromTheFactory) {
    ServiceDirectory* components = ServiceDirectoryFind(kComponentDirectoryName);
    // An entry that is not a component factory is not taken.
    ServiceEntryObject wrongEntry;
    components->AddText(kComponentFactoryEntryName, &wrongEntry, nullptr);
    EXPECT_EQ(nullptr, ComponentFactoryLookup());
    components->RemoveText(kComponentFactoryEntryName);
    {
        ComponentProxySecond orphan;  // no factory: no inner object, forwarding answers 0
        EXPECT_EQ(0, orphan.Forward(1, 2));
    }
    FakeFactory factory;
    components->AddText(kComponentFactoryEntryName, &factory, nullptr);
    EXPECT_EQ(&factory, ComponentFactoryLookup());
    {
        ComponentProxyFirst first;
        std::int32_t values[15] = {};
        // The last of the 15 values is the one the factory logs, which gives "first15:15" below.
        values[14] = 15;
        ComponentProxyFirst fromValues(values);
        ComponentProxySecond second;
        ComponentProxyFourth fourth;
        EXPECT_EQ(2000 + 300 + 6, second.Forward(3, 1, 2, 3));
        // Arguments left out of Forward count as 0, so only kind and operation remain: 4000 + 100.
        EXPECT_EQ(4000 + 100, fourth.Forward(1));
        EXPECT_EQ(1000 + 500 + 1, first.Forward(5, 1));
    }
    // The proxies are created in order of declaration and destroyed in reverse. The releases
    // therefore run fourth, second and then the two first ones, which share ReleaseFirst.
    const std::vector<std::string> expected = {"first",    "first15:15", "create2",      "create4",
                                               "release4", "release2",   "releaseFirst", "releaseFirst"};
    EXPECT_EQ(expected, factory.log);
    components->RemoveText(kComponentFactoryEntryName);
    ComponentLookupReset();
}

Matrix44* FakeIdentity(Matrix44* m) {
    double* cells = reinterpret_cast<double*>(m);
    // In 16 cells stored in a row the diagonal lies at 0, 5, 10 and 15, the indices divisible by
    // 5.
    for (int i = 0; i < 16; ++i) cells[i] = i % 5 == 0 ? 1.0 : 0.0;
    return m;
}

TEST(ComponentMatrixTest, IdentityEntriesGoThroughTheInstalledHook) {
    Matrix44IdentityHook previous = ComponentMatrixIdentityHookSet(&FakeIdentity);
    double cells[16];
    // Filling the cells with 7 shows that both the ones and the zeros found later were written by
    // the hook.
    for (double& c : cells) c = 7.0;
    Matrix44* m = reinterpret_cast<Matrix44*>(cells);
    EXPECT_EQ(m, ComponentMatrixIdentityA(m));
    EXPECT_EQ(1.0, cells[0]);
    EXPECT_EQ(0.0, cells[1]);
    EXPECT_EQ(1.0, cells[15]);
    // Spoils a diagonal cell so that the second entry has to write the identity itself and cannot
    // pass on the work of the first.
    cells[5] = 3.0;
    EXPECT_EQ(m, ComponentMatrixIdentityB(m));
    EXPECT_EQ(1.0, cells[5]);
    ComponentNoOperation();
    ComponentMatrixIdentityHookSet(previous);
}

TEST(ComponentMatrixDeathTest, MissingIdentityIsAFatalReport) {
    // In this style the child process starts the test program anew and runs this test from its
    // beginning, so it sets the null hook itself before it reaches the fatal call.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Matrix44IdentityHook previous = ComponentMatrixIdentityHookSet(nullptr);
    double cells[16] = {};
    EXPECT_EXIT(ComponentMatrixIdentityA(reinterpret_cast<Matrix44*>(cells)), ExitedWithCode(1), "identity");
    ComponentMatrixIdentityHookSet(previous);
}

}  // namespace
}  // namespace drafter
