// Tests of the public object layer: construction and binding through the factory, deletion, forwarding,
// table iterators and the public database.
#include "database/core/api_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "database/core/handle_node.h"
#include "database/core/handle_table.h"
#include "foundation/memory.h"
#include "foundation/object_base.h"
#include "foundation/pool.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"

namespace drafter {
namespace api_object_test {
namespace {

using testing::ExitedWithCode;

// Counts implementation destructions, so that deletion "exactly once" can be checked.
int g_implDestroyed = 0;
// Raised by the TestIteratorImpl destructor. The counters are globals that outlive a single test,
// so SetUp zeroes them, and a test that checks several objects in a loop must zero its counter
// again on each pass.
int g_iteratorDestroyed = 0;
// Raised by the TestDatabaseImpl destructor. It is kept apart from g_implDestroyed because a
// database implementation is not a DbObjectImpl, and mixing the two would hide which one was
// deleted.
int g_databaseImplDestroyed = 0;

// An implementation that records which operation reached it and with which argument.
class SpyImpl : public DbObjectImpl {
public:
    explicit SpyImpl(ApiObject* object) : DbObjectImpl(object) {}
    // TestTableImpl and TestRecordImpl raise the same counter, so a test that makes several kinds
    // of object checks the sum.
    ~SpyImpl() override { ++g_implDestroyed; }

    // The operations that return a number each answer a different one, 501 to 506. A forwarder
    // that reached the wrong operation is therefore caught by its result as well as by the
    // recorded name.
    int Close() override { return Note("Close", 0, 501); }
    int IsErased() const override { return Note("IsErased", 0, 502); }
    ApiDatabase* Database() const override {
        // The result of Note is dropped here because this operation answers a pointer; the call is
        // made just to record the name.
        Note("Database", 0, 0);
        return database;
    }
    int Erase(int flag) override { return Note("Erase", flag, 503); }
    void NotifyWriter(int autoUndo, int record, int kind) override {
        // Packs both flags into the one recorded argument: autoUndo 1 with record 0 gives 100, and
        // autoUndo 0 with record 1 gives 10. Swapped flags would show up as the other number.
        Note("NotifyWriter", autoUndo * 100 + record * 10, 0);
        // The kind is kept outside the packed argument so that it can be compared with the named
        // constant.
        lastKind = kind;
    }
    int UpgradeOpen() override { return Note("UpgradeOpen", 0, 504); }
    int DowngradeOpen() override { return Note("DowngradeOpen", 0, 505); }
    void ForceClose() override { Note("ForceClose", 0, 0); }
    int IsWriteOpen() const override { return Note("IsWriteOpen", 0, 506); }

    // Const because IsErased, Database and IsWriteOpen are const and call it; that is why the two
    // fields it writes are mutable. It hands the result straight back, so an override can record
    // and answer in one statement.
    int Note(const char* op, int arg, int result) const {
        lastOp = op;
        lastArg = arg;
        return result;
    }

    mutable std::string lastOp;
    mutable int lastArg = -1;
    // Written by NotifyWriter alone, and not reset between forward cases, so it holds the kind of
    // the latest write assertion.
    int lastKind = -1;
    // Not owned. A test points it at a database of its own to check that the pointer comes back
    // unchanged.
    ApiDatabase* database = nullptr;
};

// An iterator over two invented entries at positions 0 and 1, with ids 100 and 101. It records the
// flags of each call, so a test can see that the public iterator passes them on unchanged.
class TestIteratorImpl : public TableIteratorImpl {
public:
    ~TestIteratorImpl() override { ++g_iteratorDestroyed; }
    // Position 2 is the first one past the end. There is no lower bound: a step back from 0 gives
    // -1, which still counts as not done.
    int Done() override { return position >= 2; }
    int GetId(ObjectId* outId) override {
        *outId = static_cast<ObjectId>(100 + position);
        return kStatusOk;
    }
    // Answers a failure and also writes null to the output. A test can then check that the status
    // passes through and that the caller's old pointer is overwritten.
    int GetRecord(int mode, ApiTableRecord** outRecord, int openErased) override {
        lastMode = mode;
        lastOpenErased = openErased;
        *outRecord = nullptr;
        return kStatusErased;
    }
    int Step(int forward, int skipErased) override {
        // Any nonzero forward moves one entry ahead, zero moves one back. skipErased is recorded
        // but does not change the step.
        position += forward ? 1 : -1;
        lastSkipErased = skipErased;
        return kStatusOk;
    }
    int position = 0;
    // The recorded arguments start at -1, a value the tests never pass, so an operation that was
    // not reached cannot look like one called with 0.
    int lastMode = -1;
    int lastOpenErased = -1;
    int lastSkipErased = -1;
};

// A table whose iterator creation answers a chosen status, and whose record lookup records its arguments.
class TestTableImpl : public SymbolTableImplInterface {
public:
    explicit TestTableImpl(ApiObject* object) : SymbolTableImplInterface(object) {}
    ~TestTableImpl() override { ++g_implDestroyed; }
    // Knows a single name: "0" gives id 7 with kStatusOk. Any other name gives the null id with
    // kStatusNameNotFound, so the output is written on both paths. The name is copied into a
    // string and stays readable after the call.
    int GetRecordId(const char* name, ObjectId* outId, int includeErased, int reserved) override {
        lastName = name;
        lastIncludeErased = includeErased;
        lastReserved = reserved;
        *outId = std::strcmp(name, "0") == 0 ? 7 : kNullObjectId;
        return *outId ? kStatusOk : kStatusNameNotFound;
    }
    // The status and the returned pointer can be set independently. By default they agree:
    // kStatusOk comes with an iterator, a failure with null. Each of the two flags breaks that
    // agreement in one direction, for the tests of the mismatch report.
    TableIteratorImpl* NewIterator(int* outStatus, ApiTableIterator* publicIterator, int fromStart,
                                   int skipErased) override {
        // Stored before the early returns, so that a test of failed creation can still see that a
        // public iterator was handed over.
        seenIterator = publicIterator;
        lastFromStart = fromStart;
        lastSkipErased = skipErased;
        *outStatus = iteratorStatus;
        // iteratorDespiteFailure lets a failure status fall through to the allocation below. With
        // kStatusOk this line does nothing, whatever the flag says.
        if (iteratorStatus != kStatusOk && !iteratorDespiteFailure) return nullptr;
        if (iteratorStatus == kStatusOk && noIteratorDespiteSuccess) return nullptr;
        // The new iterator goes to the caller; in the walking test it is destroyed together with
        // the public iterator.
        return new TestIteratorImpl();
    }
    std::string lastName;
    int lastIncludeErased = -1;
    int lastReserved = -1;
    int lastFromStart = -1;
    int lastSkipErased = -1;
    int iteratorStatus = kStatusOk;
    int iteratorDespiteFailure = 0;
    int noIteratorDespiteSuccess = 0;
    ApiTableIterator* seenIterator = nullptr;
};

// Stands behind all the record classes listed in the factory. It has one fixed name, which is
// enough to follow a name from the implementation out to the caller.
class TestRecordImpl : public TableRecordImplInterface {
public:
    explicit TestRecordImpl(ApiObject* object) : TableRecordImplInterface(object) {}
    ~TestRecordImpl() override { ++g_implDestroyed; }
    int GetName(char** outName) override {
        // Gives out a fresh copy rather than the literal, because the caller releases the name
        // with MemFree.
        StrDupInto("WALLS", outName);
        return kStatusOk;
    }
};

// Records what reaches the database implementation and gives answers a test can recognize. It
// keeps the recorder and filer pointers without using what they point to, so a test may pass an
// address that is not a real filer.
class TestDatabaseImpl : public DatabaseImplInterface {
public:
    ~TestDatabaseImpl() override { ++g_databaseImplDestroyed; }
    void InitialContents(int flag) override { initialContents = flag; }
    void SetUndoRecorder(ObjectBase* recorder) override { undoRecorder = recorder; }
    int Read(FilerBase* filer) override {
        readFiler = filer;
        return readStatus;
    }
    // Answers null and a number of its own, so the test can tell that both the output and the
    // status come from here and are not replaced on the way.
    int OpenBlockTable(ApiBlockTable** outTable, int mode) override {
        *outTable = nullptr;
        lastMode = mode;
        return 57;
    }
    int IdFromHandle(ObjectId* outId, int create, Handle64 handle, int spare) override {
        *outId = handle.low + (create ? 1000 : 0) + static_cast<ObjectId>(spare);
        return kStatusOk;
    }
    FilerBase* DrawingFiler() override { return nullptr; }
    // Counts the objects that get this far. It does not take ownership, so the test still deletes
    // the object it added.
    int AddObject(ObjectId* outId, ApiObject*) override {
        ++added;
        *outId = 42;
        return kStatusOk;
    }
    // Stays -1 until InitialContents is called, which separates "not called" from "called with 0".
    int initialContents = -1;
    ObjectBase* undoRecorder = nullptr;
    FilerBase* readFiler = nullptr;
    int readStatus = kStatusOk;
    int lastMode = -1;
    int added = 0;
};

// The small factory of the tests: records each create and bind, and can be told to run out of memory.
class TestFactory : public ApiFactoryInterface {
public:
    // Counts the access and then leaves the work to the base class. With the read accessor below
    // it lets the forward tests check which of the two a forwarder went through.
    DbObjectImpl* ImplOfForWrite(const ApiObject* object) override {
        ++writeAccess;
        return ApiFactoryInterface::ImplOfForWrite(object);
    }
    DbObjectImpl* ImplOfForRead(const ApiObject* object) override {
        ++readAccess;
        return ApiFactoryInterface::ImplOfForRead(object);
    }
    // Counts binds, then performs the real one. Constructing a plain ApiObject does not come
    // through here, so its expected count is 0.
    void Bind(ApiObject* object, DbObjectImpl* impl) override {
        ++binds;
        ApiFactoryInterface::Bind(object, impl);
    }
    DbObjectImpl* Create(ApiClass cls, ApiObject* object) override {
        // Recorded before the failure check, so an attempt that runs out of memory is listed too.
        created.push_back(cls);
        if (failCreate) return nullptr;
        // The tests downcast ObjectImpl with static_cast and rely on this mapping: tables get a
        // TestTableImpl, records a TestRecordImpl, and whatever is not listed a SpyImpl. A class
        // moved to another group needs the casts in its tests changed as well.
        switch (cls) {
            case ApiClass::kBlockTable:
            case ApiClass::kLayerTable:
            case ApiClass::kTextStyleTable:
            case ApiClass::kLinetypeTable:
            case ApiClass::kViewTable:
            case ApiClass::kUcsTable:
            case ApiClass::kViewportTable:
            case ApiClass::kAppIdTable:
            case ApiClass::kDimStyleTable:
                return new TestTableImpl(object);
            case ApiClass::kBlockRecord:
            case ApiClass::kLayerRecord:
            case ApiClass::kTextStyleRecord:
            case ApiClass::kLinetypeRecord:
            case ApiClass::kViewportRecord:
            case ApiClass::kAppIdRecord:
            case ApiClass::kDimStyleRecord:
                return new TestRecordImpl(object);
            default:
                return new SpyImpl(object);
        }
    }
    DatabaseImplInterface* CreateDatabase(ApiDatabase*) override {
        if (failCreate) return nullptr;
        // Kept so that a test can inspect the implementation behind a database it has just made.
        // The factory does not own it: deleting the database deletes it, and the pointer must not
        // be used after that.
        lastDatabaseImpl = new TestDatabaseImpl();
        return lastDatabaseImpl;
    }

    std::vector<ApiClass> created;
    int binds = 0;
    int writeAccess = 0;
    int readAccess = 0;
    int failCreate = 0;
    TestDatabaseImpl* lastDatabaseImpl = nullptr;
};

// Each test runs with a fresh class table holding the classes of this layer and the test factory.
class ApiObjectFixture : public testing::Test {
protected:
    void SetUp() override {
        // In this style GoogleTest starts the test program again for each death test and runs the
        // test from its beginning up to the checked statement. Everything before an EXPECT_EXIT
        // must therefore be repeatable, and the parent process does not execute the statement
        // itself.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // The order matters: the class table has to exist before classes can be entered, and the
        // root class comes before the classes that derive from it. A failed assertion here makes
        // GoogleTest skip the test body.
        ASSERT_NE(nullptr, ClassTableCreate());
        ASSERT_NE(nullptr, RootClassRegister());
        ApiObjectClassesRegister();
        previous_ = ObjectFactoryInstall(&factory_);
        g_implDestroyed = 0;
        g_iteratorDestroyed = 0;
        g_databaseImplDestroyed = 0;
    }
    void TearDown() override {
        // The factory is a member of the fixture and is destroyed with it, so the earlier one must
        // be back in place before then.
        ObjectFactoryInstall(previous_);
        ClassTableDestroy();
        ServiceRegistryDelete();
    }
    TestFactory factory_;
    ApiFactoryInterface* previous_ = nullptr;
};

using ApiObjectLifecycleTest = ApiObjectFixture;
using ApiObjectForwardTest = ApiObjectFixture;
using ApiObjectTableTest = ApiObjectFixture;
using ApiObjectDatabaseTest = ApiObjectFixture;
using ApiObjectDeathTest = ApiObjectFixture;

// ---- Construction, binding and deletion -----------------------------------------------------------

struct ConstructCase {
    const char* name;
    // A function rather than an object, so that construction happens inside the loop, after the
    // counters are zeroed.
    std::function<ApiObject*()> make;
    ApiClass cls;
    int binds;  // the root stores its implementation itself; the others bind through the factory
    // Called while the object is alive; the answer must be the same descriptor that the object
    // reports for itself.
    std::function<ClassDescriptor*()> desc;
};

// Takes one class at a time through its whole life: construct, check the link in both directions,
// check the class descriptor, delete. Each pass clears the factory records, so the counts belong
// to a single object.
TEST_F(ApiObjectLifecycleTest, RegisteredConstructorsCreateBindAndDeleteOnce) {
    const ConstructCase cases[] = {
        {"ApiObject", [] { return new ApiObject(); }, ApiClass::kObject, 0, ApiObjectClassDesc},
        {"ApiEntity", [] { return new ApiEntity(); }, ApiClass::kEntity, 1, ApiEntityClassDesc},
        {"ApiDictionary", [] { return new ApiDictionary(); }, ApiClass::kDictionary, 1,
         ApiDictionaryClassDesc},
        {"ApiMlineStyle", [] { return new ApiMlineStyle(); }, ApiClass::kMlineStyle, 1,
         ApiMlineStyleClassDesc},
        {"ApiBlockTable", [] { return new ApiBlockTable(); }, ApiClass::kBlockTable, 1,
         ApiBlockTableClassDesc},
        {"ApiDimStyleTable", [] { return new ApiDimStyleTable(); }, ApiClass::kDimStyleTable, 1,
         ApiDimStyleTableClassDesc},
        {"ApiViewportTable", [] { return new ApiViewportTable(); }, ApiClass::kViewportTable, 1,
         ApiViewportTableClassDesc},
        {"ApiLayerRecord", [] { return new ApiLayerRecord(); }, ApiClass::kLayerRecord, 1,
         ApiLayerRecordClassDesc},
        {"ApiViewportRecord", [] { return new ApiViewportRecord(); }, ApiClass::kViewportRecord, 1,
         ApiViewportRecordClassDesc},
    };
    for (const ConstructCase& c : cases) {
        SCOPED_TRACE(c.name);
        factory_.created.clear();
        factory_.binds = 0;
        g_implDestroyed = 0;
        ApiObject* object = c.make();
        ASSERT_NE(nullptr, object);
        // One creation per object, even for a class several levels down: the base constructors
        // must not create implementations of their own. Being an assertion, it also guards the
        // access to element 0 below.
        ASSERT_EQ(1u, factory_.created.size());
        EXPECT_EQ(c.cls, factory_.created[0]);
        EXPECT_EQ(c.binds, factory_.binds);
        DbObjectImpl* impl = ObjectImpl(object);
        ASSERT_NE(nullptr, impl);
        EXPECT_EQ(object, ImplPublicObject(impl));  // the implementation knows its public object
        EXPECT_EQ(c.desc(), object->ClassDesc());
        EXPECT_NE(nullptr, object->ClassDesc());
        delete object;
        // The test never deletes the implementation itself, so this count shows that the public
        // object owns it, and zero or two deletions would both fail.
        EXPECT_EQ(1, g_implDestroyed);
    }
}

TEST_F(ApiObjectLifecycleTest, ObjectWithoutImplementationDeletesNothingElse) {
    // Creation that runs out of memory leaves the implementation null.
    factory_.failCreate = 1;
    // The constructor has no status to return, so a failed creation still gives a usable public
    // object, just one without an implementation. It can be deleted like any other.
    ApiEntity* entity = new ApiEntity();
    ASSERT_NE(nullptr, entity);
    EXPECT_EQ(nullptr, ObjectImpl(entity));
    delete entity;
    EXPECT_EQ(0, g_implDestroyed);

    // An implementation taken away stays with whoever took it.
    factory_.failCreate = 0;
    ApiObject* object = new ApiObject();
    DbObjectImpl* impl = ObjectImpl(object);
    // Replacing the pointer does not delete the old implementation; from here on the test owns
    // impl and must delete it itself.
    object->SetImpl(nullptr);
    delete object;
    EXPECT_EQ(0, g_implDestroyed);
    ObjectDelete(impl, kDeleteFreeStorage);
    EXPECT_EQ(1, g_implDestroyed);
}

TEST_F(ApiObjectLifecycleTest, DestroyTwiceDeletesTheImplementationOnce) {
    ApiObject* object = new ApiObject();
    // Drops the implementation but leaves the public object allocated, which is why the delete
    // below is still needed.
    ApiObjectDestroy(object);
    EXPECT_EQ(nullptr, ObjectImpl(object));
    EXPECT_EQ(1, g_implDestroyed);
    delete object;  // the destructor's own destroy finds nothing
    EXPECT_EQ(1, g_implDestroyed);
}

TEST_F(ApiObjectLifecycleTest, KindTestsFollowThePublicHierarchy) {
    ApiBlockTable* blocks = new ApiBlockTable();
    ApiViewportRecord* viewport = new ApiViewportRecord();
    ApiEntity* entity = new ApiEntity();
    EXPECT_NE(nullptr, KindCast<ApiSymbolTable>(blocks));
    EXPECT_NE(nullptr, KindCast<ApiObject>(blocks));
    EXPECT_EQ(nullptr, KindCast<ApiTableRecord>(blocks));
    // The view base is a side branch: a block table is a symbol table without being a view table,
    // while the viewport record below does pass as a view record.
    EXPECT_EQ(nullptr, KindCast<ApiViewTableBase>(blocks));
    EXPECT_NE(nullptr, KindCast<ApiViewRecordBase>(viewport));
    EXPECT_NE(nullptr, KindCast<ApiTableRecord>(viewport));
    EXPECT_EQ(nullptr, KindCast<ApiEntity>(viewport));
    EXPECT_NE(nullptr, KindCast<ApiEntity>(entity));
    delete blocks;
    delete viewport;
    delete entity;
    EXPECT_EQ(3, g_implDestroyed);
}

TEST_F(ApiObjectLifecycleTest, IdOfAnObjectNeverAddedIsNull) {
    ApiObject* object = new ApiObject();
    // A value that is not the null id, so the check proves that the call wrote to the output
    // instead of leaving it alone.
    ObjectId id = 12345;
    DbObjectGetId(object, &id);
    EXPECT_EQ(kNullObjectId, id);
    // Taken without any open: the id of a closed object is readable too.
    ObjectImpl(object)->SetOpenMode(kOpenModeClosed);
    id = 12345;
    DbObjectGetId(object, &id);
    EXPECT_EQ(kNullObjectId, id);
    delete object;
}

// Follows the link from object to handle node and back: the id taken from the object must lead to
// the very node that was attached, not just to one with an equal handle.
TEST_F(ApiObjectLifecycleTest, IdOfAnAttachedObjectFindsItsNode) {
    HandleTable table;
    HandleTableInit(&table, nullptr);
    HandleNode* node = nullptr;
    ASSERT_EQ(kStatusOk, HandleTableFindOrCreate(&table, Handle64{0x2A, 0}, &node));
    ApiObject* object = new ApiObject();
    ObjectImpl(object)->SetNode(node);
    ObjectId id = kNullObjectId;
    DbObjectGetId(object, &id);
    EXPECT_NE(kNullObjectId, id);
    EXPECT_EQ(node, ObjectIdToNode(id));
    ObjectImpl(object)->SetNode(nullptr);  // detached before the implementation goes
    delete object;
    // The node came from this table, so the table goes last, once nothing refers to the node.
    HandleTableDestroy(&table);
}

TEST_F(ApiObjectLifecycleTest, DefaultNotificationsDoNotVeto) {
    ApiObject* object = new ApiObject();
    // kStatusOk is the answer that lets the open or close go on. A derived class can override
    // these hooks, and the defaults must not stand in the way.
    EXPECT_EQ(kStatusOk, object->OpenNotify(kOpenModeWrite));
    EXPECT_EQ(kStatusOk, object->CloseNotify());
    // There is no result to check; the default has to accept a null argument and return.
    object->SubObjectNotice(nullptr);
    delete object;
}

// ---- Forwarders ----------------------------------------------------------------------------------

struct ForwardCase {
    const char* name;
    std::function<int(ApiObject*)> call;
    const char* op;
    // For NotifyWriter this is the packed value of both flags, as computed in SpyImpl.
    int arg;
    int result;
    int viaWrite;  // setters use the write accessor, getters the read accessor
};

TEST_F(ApiObjectForwardTest, EachForwarderReachesOneImplementationOperation) {
    const ForwardCase cases[] = {
        {"ObjectClose", [](ApiObject* o) { return ObjectClose(o); }, "Close", 0, 501, 1},
        {"DbObjectIsErased", [](ApiObject* o) { return DbObjectIsErased(o); }, "IsErased", 0, 502, 0},
        {"DbObjectErase 1", [](ApiObject* o) { return DbObjectErase(o, 1); }, "Erase", 1, 503, 1},
        {"DbObjectErase 0", [](ApiObject* o) { return DbObjectErase(o, 0); }, "Erase", 0, 503, 1},
        {"ApiObjectUpgradeOpen", [](ApiObject* o) { return ApiObjectUpgradeOpen(o); }, "UpgradeOpen", 0, 504,
         1},
        {"ApiObjectDowngradeOpen", [](ApiObject* o) { return ApiObjectDowngradeOpen(o); }, "DowngradeOpen", 0,
         505, 1},
        {"ApiObjectIsWriteOpen", [](ApiObject* o) { return ApiObjectIsWriteOpen(o); }, "IsWriteOpen", 0, 506,
         0},
        {"ApiObjectForceClose",
         [](ApiObject* o) {
             ApiObjectForceClose(o);
             return 0;
         },
         "ForceClose", 0, 0, 1},
        {"ApiObjectAssertWrite 1 0",
         [](ApiObject* o) {
             ApiObjectAssertWrite(o, 1, 0);
             return 0;
         },
         "NotifyWriter", 100, 0, 1},
        {"ApiObjectAssertWrite 0 1",
         [](ApiObject* o) {
             ApiObjectAssertWrite(o, 0, 1);
             return 0;
         },
         "NotifyWriter", 10, 0, 1},
    };
    ApiObject* object = new ApiObject();
    // Valid because the test factory has no entry of its own for ApiClass::kObject and falls back
    // to SpyImpl.
    auto* spy = static_cast<SpyImpl*>(ObjectImpl(object));
    for (const ForwardCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case; otherwise a forwarder that reached nothing could pass on the
        // record left by the case before it.
        spy->lastOp.clear();
        spy->lastArg = -1;
        factory_.writeAccess = 0;
        factory_.readAccess = 0;
        EXPECT_EQ(c.result, c.call(object));
        EXPECT_EQ(c.op, spy->lastOp);
        EXPECT_EQ(c.arg, spy->lastArg);
        EXPECT_EQ(c.viaWrite, factory_.writeAccess);
        // Together with the line above this demands exactly one access in total: a setter gives
        // write 1 and read 0, a getter write 0 and read 1. A forwarder that fetched the
        // implementation twice would fail.
        EXPECT_EQ(1 - c.viaWrite, factory_.readAccess);
    }
    EXPECT_EQ(kUndoKindSetter, spy->lastKind);  // the write assertion records undo with kind 64

    // Needed for its address alone. It is declared on the stack and outlives the object, which is
    // deleted explicitly below.
    ApiDatabase marker(0);
    spy->database = &marker;
    EXPECT_EQ(&marker, DbObjectDatabase(object));
    EXPECT_STREQ("Database", spy->lastOp.c_str());
    delete object;
}

// The forwarders against the real base implementation: a new object is open for write; its close
// ends the open; a later write assertion is the fatal report of an object not open for write.
TEST_F(ApiObjectDeathTest, ForwardersReachTheBaseImplementation) {
    // Puts the real DbObjectImpl behind the object, so this test checks actual open state where
    // the spy only records calls. The rest of TestFactory is inherited unchanged.
    struct BareFactory : TestFactory {
        DbObjectImpl* Create(ApiClass, ApiObject* object) override { return new DbObjectImpl(object); }
    } bare;
    ObjectFactoryInstall(&bare);
    ApiObject* object = new ApiObject();
    EXPECT_EQ(1, ApiObjectIsWriteOpen(object));
    EXPECT_EQ(0, DbObjectIsErased(object));
    EXPECT_EQ(nullptr, DbObjectDatabase(object));
    HandleNode node{};  // a close needs a node
    HandleNodeInit(&node);
    ObjectImpl(object)->SetNode(&node);
    EXPECT_EQ(kStatusOk, ObjectClose(object));
    EXPECT_EQ(0, ApiObjectIsWriteOpen(object));
    EXPECT_EXIT(ApiObjectAssertWrite(object, 1, 1), ExitedWithCode(1), "Object not open for write");
    // The node is on the stack and was not made by a table, so it is detached before the object is
    // deleted and before it goes out of scope.
    ObjectImpl(object)->SetNode(nullptr);
    delete object;
    // bare is a local variable; the fixture's factory must be installed again before it is
    // destroyed.
    ObjectFactoryInstall(&factory_);
}

TEST_F(ApiObjectDeathTest, ConstructionWithoutFactoryIsAFatalReport) {
    ObjectFactoryInstall(nullptr);
    // The allocation happens in the child process, which exits with the report, so the parent has
    // nothing to delete.
    EXPECT_EXIT(new ApiEntity(), ExitedWithCode(1), "no object factory");
    EXPECT_EXIT(delete new ApiDatabase(0), ExitedWithCode(1), "no object factory");
    ObjectFactoryInstall(&factory_);
}

TEST_F(ApiObjectDeathTest, ForwardingWithoutImplementationIsAFatalReport) {
    // Leaves the object without an implementation, the state a forwarder has to report instead of
    // going through a null pointer. Deleting such an object, as below, stays allowed.
    factory_.failCreate = 1;
    ApiObject* object = new ApiObject();
    EXPECT_EXIT(ObjectClose(object), ExitedWithCode(1), "No object");
    delete object;
}

// ---- Tables, records and table iterators ---------------------------------------------------------

TEST_F(ApiObjectTableTest, RecordLookupAndNamePassThrough) {
    ApiLayerTable* layers = new ApiLayerTable();
    auto* impl = static_cast<TestTableImpl*>(ObjectImpl(layers));
    ObjectId id = 0;
    EXPECT_EQ(kStatusOk, ApiSymbolTableGetRecordId(layers, "0", &id, 1));
    EXPECT_EQ(7u, id);
    EXPECT_EQ("0", impl->lastName);
    EXPECT_EQ(1, impl->lastIncludeErased);
    EXPECT_EQ(0, impl->lastReserved);  // the trailing argument is always 0
    EXPECT_EQ(kStatusNameNotFound, ApiSymbolTableGetRecordId(layers, "HIDDEN", &id, 0));
    EXPECT_EQ(0, impl->lastIncludeErased);

    ApiLayerRecord* record = new ApiLayerRecord();
    char* name = nullptr;
    EXPECT_EQ(kStatusOk, ApiTableRecordGetName(record, &name));
    EXPECT_STREQ("WALLS", name);
    // The name is the caller's own copy and does not go away with the record.
    MemFree(name);
    delete record;
    delete layers;
    // One table implementation and one record implementation, both counted in the shared counter.
    EXPECT_EQ(2, g_implDestroyed);
}

TEST_F(ApiObjectTableTest, IteratorWalksThroughTheImplementationIterator) {
    ApiBlockTable* blocks = new ApiBlockTable();
    auto* impl = static_cast<TestTableImpl*>(ObjectImpl(blocks));
    ApiTableIterator* iterator = nullptr;
    // Start and skip flags are given different values, 1 and 0, so the checks below would notice
    // if they were swapped.
    ASSERT_EQ(kStatusOk, ApiTableNewIterator(blocks, &iterator, 1, 0));
    ASSERT_NE(nullptr, iterator);
    EXPECT_EQ(iterator, impl->seenIterator);
    EXPECT_EQ(1, impl->lastFromStart);
    EXPECT_EQ(0, impl->lastSkipErased);

    std::vector<ObjectId> ids;
    // Trace: position 0 gives id 100, a step leads to 1 and id 101, another step leads to 2, where
    // Done ends the loop.
    for (; !ApiTableIteratorDone(iterator); ApiTableIteratorStep(iterator, 1, 1)) {
        ObjectId id = 0;
        EXPECT_EQ(kStatusOk, ApiTableIteratorGetId(iterator, &id));
        ids.push_back(id);
    }
    EXPECT_EQ((std::vector<ObjectId>{100, 101}), ids);
    // Borrowed from the public iterator, and valid until that iterator is deleted below.
    auto* implIterator = static_cast<TestIteratorImpl*>(iterator->Impl());
    EXPECT_EQ(1, implIterator->lastSkipErased);

    ApiTableRecord* record = reinterpret_cast<ApiTableRecord*>(blocks);  // must be overwritten
    EXPECT_EQ(kStatusErased, ApiTableIteratorGetRecord(iterator, 1, &record, 0));
    EXPECT_EQ(nullptr, record);
    EXPECT_EQ(1, implIterator->lastMode);
    EXPECT_EQ(0, implIterator->lastOpenErased);

    delete iterator;
    EXPECT_EQ(1, g_iteratorDestroyed);
    delete blocks;
}

TEST_F(ApiObjectTableTest, FailedIteratorCreationLeavesNothing) {
    ApiUcsTable* table = new ApiUcsTable();
    auto* impl = static_cast<TestTableImpl*>(ObjectImpl(table));
    // Two different failures, to show that the status is passed on as it is and not turned into
    // one general error.
    for (int status : {kStatusOutOfMemory, kStatusIteratorDone}) {
        SCOPED_TRACE(status);
        impl->iteratorStatus = status;
        ApiTableIterator* iterator = reinterpret_cast<ApiTableIterator*>(table);  // must be cleared
        // Taken before the call, so that a public iterator left behind on the failure path would
        // show as a higher count afterwards.
        const std::ptrdiff_t blocksBefore = PoolCount(DefaultPool());
        EXPECT_EQ(status, ApiTableNewIterator(table, &iterator, 0, 1));
        EXPECT_EQ(nullptr, iterator);
        EXPECT_EQ(blocksBefore, PoolCount(DefaultPool()));  // the public iterator was given back
        EXPECT_NE(nullptr, impl->seenIterator);             // a public iterator was made and handed over ...
    }
    EXPECT_EQ(0, g_iteratorDestroyed);  // ... and no implementation iterator was made
    delete table;
}

// Status and iterator must agree. Both ways of disagreeing are tried, and each must end in the
// fatal report rather than return a half-made iterator.
TEST_F(ApiObjectDeathTest, IteratorStatusMismatchIsAFatalReport) {
    ApiAppIdTable* table = new ApiAppIdTable();
    auto* impl = static_cast<TestTableImpl*>(ObjectImpl(table));
    ApiTableIterator* iterator = nullptr;
    impl->iteratorStatus = kStatusFailed;
    impl->iteratorDespiteFailure = 1;  // an iterator together with a failure status
    EXPECT_EXIT(ApiTableNewIterator(table, &iterator, 1, 1), ExitedWithCode(1), "Operation failed");
    // iteratorDespiteFailure is still set here, but it has no effect once the status is kStatusOk,
    // so the second case is purely success without an iterator.
    impl->iteratorStatus = kStatusOk;
    impl->noIteratorDespiteSuccess = 1;  // success without an iterator
    EXPECT_EXIT(ApiTableNewIterator(table, &iterator, 1, 1), ExitedWithCode(1), "Operation failed");
    delete table;
}

// ---- ApiDatabase ---------------------------------------------------------------------------------

TEST_F(ApiObjectDatabaseTest, ConstructorGivesDefaultContentsOnlyWhenAsked) {
    for (int flag : {0, 1}) {
        SCOPED_TRACE(flag);
        g_databaseImplDestroyed = 0;
        ApiDatabase* database = new ApiDatabase(flag);
        ASSERT_NE(nullptr, database->Impl());
        // Flag 1 reaches InitialContents with the value 1. With flag 0 the operation is not called
        // at all, so the field keeps its starting -1 instead of becoming 0.
        EXPECT_EQ(flag ? 1 : -1, factory_.lastDatabaseImpl->initialContents);
        EXPECT_EQ(ApiDatabaseClassDesc(), database->ClassDesc());
        EXPECT_EQ(nullptr, KindCast<ApiObject>(database));  // not a public object of the model
        delete database;
        EXPECT_EQ(1, g_databaseImplDestroyed);
    }
}

TEST_F(ApiObjectDatabaseTest, CreateOnStreamStoresTheRecorderAndAnswersTheReadStatus) {
    ObjectBase recorder;
    FilerBase* filer = reinterpret_cast<FilerBase*>(&recorder);  // only passed through
    for (int readStatus : {kStatusOk, kStatusCrcMismatch}) {
        SCOPED_TRACE(readStatus);
        factory_.failCreate = 0;
        ApiDatabase* database = nullptr;
        // The next implementation answers readStatus: set it through a factory that makes it.
        struct ReadFactory : TestFactory {
            int status = 0;
            DatabaseImplInterface* CreateDatabase(ApiDatabase* d) override {
                // The cast holds because the base factory makes a TestDatabaseImpl, and failCreate
                // is 0 in a freshly built factory, so the pointer is not null.
                auto* impl = static_cast<TestDatabaseImpl*>(TestFactory::CreateDatabase(d));
                impl->readStatus = status;
                return impl;
            }
        } readFactory;
        readFactory.status = readStatus;
        // Installed just for this one call and replaced right after it, since readFactory ends
        // with the loop pass. The database keeps its implementation and does not need the factory
        // that made it.
        ObjectFactoryInstall(&readFactory);
        EXPECT_EQ(readStatus, ApiDatabaseCreateOnStream(&database, filer, &recorder));
        ObjectFactoryInstall(&factory_);
        // Holds for the failed read too: with kStatusCrcMismatch the caller still receives a
        // database and has to delete it. A null result belongs to the out-of-memory case below.
        ASSERT_NE(nullptr, database);
        TestDatabaseImpl* impl = readFactory.lastDatabaseImpl;
        EXPECT_EQ(-1, impl->initialContents);  // no default contents for a database that is read
        EXPECT_EQ(&recorder, impl->undoRecorder);
        EXPECT_EQ(filer, impl->readFiler);
        delete database;
    }

    factory_.failCreate = 1;
    ApiDatabase* database = reinterpret_cast<ApiDatabase*>(&recorder);  // must be cleared
    EXPECT_EQ(kStatusOutOfMemory, ApiDatabaseCreateOnStream(&database, filer, &recorder));
    EXPECT_EQ(nullptr, database);
}

TEST_F(ApiObjectDatabaseTest, ForwardersReachTheDatabaseImplementation) {
    ApiDatabase* database = new ApiDatabase(0);
    TestDatabaseImpl* impl = factory_.lastDatabaseImpl;

    // A non-null starting value, so that the null seen afterwards must have been written by the
    // call.
    ApiBlockTable* table = reinterpret_cast<ApiBlockTable*>(database);
    EXPECT_EQ(57, ApiDatabaseGetBlockTable(database, &table, 1));
    EXPECT_EQ(nullptr, table);
    EXPECT_EQ(1, impl->lastMode);

    ObjectId id = 0;
    EXPECT_EQ(kStatusOk, ApiDatabaseIdFromHandle(database, &id, 1, Handle64{5, 0}, 2));
    EXPECT_EQ(1007u, id);
    EXPECT_EQ(nullptr, ApiDatabaseFiler(database));
    delete database;
}

TEST_F(ApiObjectDatabaseTest, AddNonEntityRefusesEntities) {
    ApiDatabase* database = new ApiDatabase(0);
    TestDatabaseImpl* impl = factory_.lastDatabaseImpl;
    ApiEntity* entity = new ApiEntity();
    ApiDictionary* dictionary = new ApiDictionary();

    ObjectId id = kNullObjectId;
    // The refusal comes before the implementation is asked: nothing is counted as added and the
    // caller's id stays as it was.
    EXPECT_EQ(kStatusEntityNotAllowed, ApiDatabaseAddNonEntity(database, &id, entity));
    EXPECT_EQ(0, impl->added);
    EXPECT_EQ(kNullObjectId, id);

    EXPECT_EQ(kStatusOk, ApiDatabaseAddNonEntity(database, &id, dictionary));
    EXPECT_EQ(1, impl->added);
    EXPECT_EQ(42u, id);

    delete entity;
    // The test implementation took no ownership when the dictionary was added, so it is deleted
    // here.
    delete dictionary;
    delete database;
}

TEST_F(ApiObjectDatabaseTest, CurrentWrapperIsClearedWhenItsDatabaseGoes) {
    ApiDatabase* database = new ApiDatabase(0);
    // Setting the wrapper answers the one that was current before, which is null as none has been
    // set.
    EXPECT_EQ(nullptr, CurrentDatabaseWrapperSet(database));
    EXPECT_EQ(database, CurrentDatabaseWrapper());
    delete database;
    // Without this clearing, the current wrapper would go on pointing at a deleted database.
    EXPECT_EQ(nullptr, CurrentDatabaseWrapper());
}

}  // namespace
}  // namespace api_object_test
}  // namespace drafter
