// Tests of the public object, entity, database and table operations: forwarding with read or write
// access, the persistent reactor relays, typed iterator creators, record kinds, the records' direct
// accessors, header-variable adapters and audit information.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/entity/entity_impl.h"
#include "database/core/handle_node.h"
#include "database/core/handle_table.h"
#include "database/tables/header_vars.h"
#include "database/core/object_factory.h"
#include "database/core/object_open.h"
#include "database/core/object_services.h"
#include "database/tables/symbol_table.h"
#include "foundation/lists.h"
#include "foundation/memory.h"
#include "foundation/object_base.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"

namespace drafter {
namespace api_object_ops_test {

using testing::ExitedWithCode;

// ---- Fakes ------------------------------------------------------------------------------------------

// An entity implementation that records the operation that reached it.
class FakeEntityImpl : public EntityImplInterface {
public:
    explicit FakeEntityImpl(ApiObject* object) : EntityImplInterface(object) {}
    // Stores the operation's name and raises the count, so a test can check both which operation
    // ran last and that exactly one ran. Overrides that return int hand 700 on as their own
    // status, which shows whether a forwarder passes the result back unchanged.
    int Note(const char* op) {
        lastOp = op;
        ++calls;
        return 700;
    }
    ObjectId* GetBlockId(ObjectId* out) override {
        // The result of Note is dropped here, because this operation answers with the caller's own
        // pointer. The fixed id 11 goes through that pointer.
        Note("GetBlockId");
        *out = 11;
        return out;
    }
    char* GetLayerName() override {
        Note("GetLayerName");
        return nullptr;
    }
    // Answers whatever SetLayerId stored last, or the null id before any set, so a test can follow
    // one id through both forwarders.
    ObjectId* GetLayerId(ObjectId* out) override {
        Note("GetLayerId");
        *out = storedId;
        return out;
    }
    int SetLayerName(const char*) override { return Note("SetLayerName"); }
    int SetLayerId(ObjectId id) override {
        storedId = id;
        return Note("SetLayerId");
    }
    ColorValue* GetColor(ColorValue* out) override {
        Note("GetColor");
        out->Set(5);
        return out;
    }
    int GetColorIndex() override { return Note("GetColorIndex"); }
    int SetColorIndex(int) override { return Note("SetColorIndex"); }
    int SetColor(const ColorValue&) override { return Note("SetColor"); }
    char* GetLinetypeName() override {
        Note("GetLinetypeName");
        return nullptr;
    }
    ObjectId* GetLinetypeId(ObjectId* out) override {
        Note("GetLinetypeId");
        return out;
    }
    int SetLinetypeName(const char*) override { return Note("SetLinetypeName"); }
    int SetLinetypeIndex(int) override { return Note("SetLinetypeIndex"); }
    int SetLinetypeId(ObjectId) override { return Note("SetLinetypeId"); }
    // The 700 from Note is widened to 700.0 by the double return type.
    double GetLinetypeScale() override { return Note("GetLinetypeScale"); }
    int SetLinetypeScale(double) override { return Note("SetLinetypeScale"); }
    int GetVisibility() override { return Note("GetVisibility"); }
    int SetVisibility(int) override { return Note("SetVisibility"); }
    int SetPropertiesFrom(const ApiEntity*) override { return Note("SetPropertiesFrom"); }
    Matrix44* GetCoordMatrix(Matrix44* out) override {
        Note("GetCoordMatrix");
        return out;
    }
    int GetExtents(Point3*) override { return Note("GetExtents"); }
    int QueryWord(std::uintptr_t) override { return Note("QueryWord"); }
    int SubentityAtMarker(std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t,
                          std::uintptr_t) override {
        return Note("SubentityAtMarker");
    }
    int CheckOpen() override { return Note("CheckOpen"); }
    int Explode(LinkedList*) override { return Note("Explode"); }
    // Clears the caller's pointer before noting the call, so no object comes back. The caller must
    // pass a valid address, since it is written without a check.
    int Convert(int, ObjectBase** out) override {
        *out = nullptr;
        return Note("Convert");
    }
    int GetEditPoints(Point3Array*, IntArray*, IntArray*) override { return Note("GetEditPoints"); }
    int MoveEditPoints(const IntArray*, const Vector3&) override { return Note("MoveEditPoints"); }
    int GetStretchPoints(Point3Array*) override { return Note("GetStretchPoints"); }
    int MoveStretchPoints(const IntArray*, const Vector3&) override { return Note("MoveStretchPoints"); }
    int IntersectWith(const ApiEntity*, int, Point3Array*, std::uintptr_t, std::uintptr_t) override {
        return Note("IntersectWith");
    }
    // Has its own operation name because both overloads of ApiEntityIntersectWith are tested. A
    // shared name would hide a plane call that landed on the plain operation.
    int IntersectWithPlane(const ApiEntity*, int, const void*, Point3Array*, std::uintptr_t,
                           std::uintptr_t) override {
        return Note("IntersectWithPlane");
    }
    int TransformBy(const Matrix44&) override { return Note("TransformBy"); }
    int TransformedCopy(const Matrix44&, ApiEntity** out) override {
        *out = nullptr;
        return Note("TransformedCopy");
    }
    int GraphicsModified(int) override { return Note("GraphicsModified"); }
    int NotifyHook() override { return Note("NotifyHook"); }
    int SetDatabaseDefaults(ApiDatabase*) override { return Note("SetDatabaseDefaults"); }

    // Overwritten by each Note, while calls only grows. Tests therefore compare calls with a value
    // taken just before the step they check.
    std::string lastOp;
    int calls = 0;
    ObjectId storedId = kNullObjectId;
};

// A global, since the iterator is already gone when the count is read. It lives across tests, so a
// test that reads it must set it to 0 first.
int g_iteratorsDeleted = 0;

class FakeIteratorImpl : public TableIteratorImpl {
public:
    ~FakeIteratorImpl() override { ++g_iteratorsDeleted; }
    // The iterator stands at its end from the start, which is why GetId and GetRecord answer
    // kStatusIteratorDone with a null result.
    int Done() override { return 1; }
    int GetId(ObjectId* out) override {
        *out = kNullObjectId;
        return kStatusIteratorDone;
    }
    int GetRecord(int, ApiTableRecord** out, int) override {
        *out = nullptr;
        return kStatusIteratorDone;
    }
    int Step(int, int) override { return kStatusOk; }
};

// A table whose iterator creation answers a chosen status, with or without an implementation iterator.
class FakeTableImpl : public SymbolTableImplInterface {
public:
    explicit FakeTableImpl(ApiObject* object) : SymbolTableImplInterface(object) {}
    int GetRecordId(const char*, ObjectId* out, int, int) override {
        *out = kNullObjectId;
        return kStatusNameNotFound;
    }
    // Remembers the public iterator it was given, then sets the status and the returned pointer
    // from two independent fields. That independence lets a test build the contradictory pairs,
    // success without an iterator or refusal with one. The fake keeps no pointer to the iterator
    // it returns, so the caller has to delete it.
    TableIteratorImpl* NewIterator(int* outStatus, ApiTableIterator* publicIterator, int, int) override {
        seen = publicIterator;
        *outStatus = status;
        return withIterator ? new FakeIteratorImpl() : nullptr;
    }
    // The starting values describe a successful creation: status ok together with an iterator.
    int status = kStatusOk;
    int withIterator = 1;
    ApiTableIterator* seen = nullptr;
};

// A database implementation that records the arguments of the matrix operation.
class FakeDatabaseImpl : public DatabaseImplInterface {
public:
    void InitialContents(int) override {}
    void SetUndoRecorder(ObjectBase*) override {}
    int Read(FilerBase*) override { return kStatusOk; }
    int OpenBlockTable(ApiBlockTable** out, int) override {
        *out = nullptr;
        return kStatusFailed;
    }
    int IdFromHandle(ObjectId* out, int, Handle64, int) override {
        *out = kNullObjectId;
        return kStatusOk;
    }
    FilerBase* DrawingFiler() override { return nullptr; }
    int AddObject(ObjectId* out, ApiObject*) override {
        *out = kNullObjectId;
        return kStatusOk;
    }
    // Serves two calling forms and tells them apart by the size of the first word. A value up to
    // 0xFFFF, such as 1, is a plain word, so the matrix is copied. A larger value is taken as an
    // address, and m may then hold a small integer such as 7 that must not be dereferenced.
    int MatrixOperation(std::uintptr_t a, std::uintptr_t b, const Matrix44* m, std::uintptr_t c) override {
        wordA = a;
        wordB = b;
        // The default form puts its first word in the matrix slot: only the plain form's matrix is read.
        if (m && a <= 0xFFFF) matrix = *m;
        matrixGiven = m != nullptr;
        matrixSlot = reinterpret_cast<std::uintptr_t>(m);
        wordC = c;
        // The word behind the address is read during the call because it is a local of the caller
        // and is gone once the call returns.
        if (a > 0xFFFF) firstWordTarget = *reinterpret_cast<const std::uintptr_t*>(a);
        return 321;
    }
    // Keeps the pointer without reading through it, so a test can pass an address that is no real
    // filer. The 57 is checked later as the status handed back by the creating function.
    int ReadRecovering(FilerBase* filer) override {
        recoveringFiler = filer;
        return 57;
    }
    // Starting at 99 separates a slot that received 0 or null from one that was not written at
    // all.
    std::uintptr_t wordA = 99, wordB = 99, wordC = 99, matrixSlot = 99, firstWordTarget = 99;
    Matrix44 matrix;
    bool matrixGiven = false;
    FilerBase* recoveringFiler = nullptr;
};

// The real factory, counting its two accessors; entities, tables or databases can be made fakes.
class CountingFactory : public ObjectFactory {
public:
    // Counts the call and then lets the real factory do the work, so results are those of the base
    // class. The count is of accessor calls, not of successful opens.
    DbObjectImpl* ImplOfForWrite(const ApiObject* object) override {
        ++writeAccess;
        return ObjectFactory::ImplOfForWrite(object);
    }
    DbObjectImpl* ImplOfForRead(const ApiObject* object) override {
        ++readAccess;
        return ObjectFactory::ImplOfForRead(object);
    }
    // The flags are read at the moment of creation. A test must set its flag before constructing
    // the object, and an object made earlier keeps the implementation it has. Classes other than
    // the entity and the layer table go to the real factory whatever the flags say.
    DbObjectImpl* Create(ApiClass cls, ApiObject* object) override {
        if (cls == ApiClass::kEntity && fakeEntities) return new FakeEntityImpl(object);
        if (cls == ApiClass::kLayerTable && fakeTables) return new FakeTableImpl(object);
        return ObjectFactory::Create(cls, object);
    }
    DatabaseImplInterface* CreateDatabase(ApiDatabase* database) override {
        // Tested before fakeDatabase, so null wins when both flags are set. The null result is how
        // a test produces the out-of-memory answer.
        if (noDatabase) return nullptr;
        if (fakeDatabase) return new FakeDatabaseImpl();
        return ObjectFactory::CreateDatabase(database);
    }
    int readAccess = 0;
    int writeAccess = 0;
    int fakeEntities = 0;
    int fakeTables = 0;
    int fakeDatabase = 0;
    int noDatabase = 0;
};

// A public object that hears the nine notices.
class ProbeObject : public ApiObject {
public:
    // Appends instead of overwriting, so the order and number of notices can be checked. The
    // object is remembered for the latest notice only.
    void Hear(const char* notice, ApiObject* object) {
        heard.push_back(notice);
        lastObject = object;
    }
    void OpenCancelled(ApiObject* o) override { Hear("OpenCancelled", o); }
    void Erased(ApiObject* o, int erased) override {
        Hear("Erased", o);
        lastValue = erased;
    }
    void Copied(ApiObject* o, ApiObject* copy) override {
        Hear("Copied", o);
        lastCopy = copy;
    }
    void Goodbye(ApiObject* o) override { Hear("Goodbye", o); }
    void Modified(ApiObject* o) override { Hear("Modified", o); }
    void ExtDataChanged(ApiObject* o) override { Hear("ExtDataChanged", o); }
    void Undone(ApiObject* o) override { Hear("Undone", o); }
    void ModifiedAtClose(ApiObject* o) override { Hear("ModifiedAtClose", o); }
    void SubObjectModified(ApiObject* o) override { Hear("SubObjectModified", o); }
    // The veto applies to a nonzero flag. With a zero flag the answer is ok even while eraseVeto
    // is set.
    int EraseNotice(int flag) override { return flag ? eraseVeto : kStatusOk; }
    std::vector<std::string> heard;
    ApiObject* lastObject = nullptr;
    ApiObject* lastCopy = nullptr;
    // Begins at -1 because tests send both 0 and 1, and a received 0 must differ from no notice at
    // all.
    int lastValue = -1;
    int eraseVeto = kStatusOk;
};

// An entity that hears the entity notice.
class ProbeEntity : public ApiEntity {
public:
    // Returns 612 so that a test can tell the entity's own answer from the status of the close
    // that may follow it.
    int EntityNotice(std::uintptr_t word) override {
        words.push_back(word);
        return 612;
    }
    std::vector<std::uintptr_t> words;
};

// ---- Fixture ----------------------------------------------------------------------------------------

class ApiOpsFixture : public testing::Test {
protected:
    void SetUp() override {
        // In this style googletest starts the death test's child by running the binary again from
        // the beginning of the test, so the set-up below is executed once more in the child.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // The class table has to exist before anything registers in it, and the root class goes in
        // ahead of the classes that follow.
        ASSERT_NE(nullptr, ClassTableCreate());
        ASSERT_NE(nullptr, RootClassRegister());
        ApiObjectClassesRegister();
        ObjectReactorClassRegister();
        PersistentReactorEntryClassRegister();
        // Must come before the database is constructed, because the constructor gets its
        // implementation from the installed factory. Installed later, the factory's database flags
        // and the fakes behind them would have no effect on it.
        previousFactory_ = ObjectFactoryInstall(&factory_);
        database_ = new ApiDatabase(0);
        db_ = DatabaseImplOf(database_);
        ASSERT_NE(nullptr, db_);
        // NodeOf looks handles up in this table, so it has to be present before the first test
        // line runs.
        ASSERT_EQ(kStatusOk, db_->EnsureHandleTable());
    }
    // Takes things down in reverse. Each kept object is closed, detached from its node and deleted
    // while the database with its handle table still exists. The former factory returns after the
    // last deletion, and the class table goes once no object needs it.
    void TearDown() override {
        for (ApiObject* object : objects_) {
            ObjectImpl(object)->ForceClose();
            DbObjectDetach(ObjectImpl(object));
            delete object;
        }
        delete database_;
        ObjectFactoryInstall(previousFactory_);
        ApiObjectNoticesSet(ApiObjectNotices{});
        ClassTableDestroy();
        ServiceRegistryDelete();
    }
    // Finds the node or makes it, so the same handle gives the same node each time and IdOf can be
    // called again to get an equal id. A handle that was not used before yields a node with no
    // object, which several tests rely on. On failure the test is marked failed and null is
    // returned.
    HandleNode* NodeOf(std::uint32_t handle) {
        HandleNode* node = nullptr;
        EXPECT_EQ(kStatusOk, HandleTableFindOrCreate(db_->Handles(), Handle64{handle, 0}, &node));
        return node;
    }
    ObjectId IdOf(std::uint32_t handle) { return ObjectIdFromNode(NodeOf(handle)); }
    // Keeps the object for the tear-down and attaches it to the node of the handle (0: not attached).
    template <typename T>
    T* Keep(T* object, std::uint32_t handle = 0) {
        // From here on the tear-down deletes the object, so a test must not delete it too. The
        // default handle 0 leaves the object without a node and outside the database.
        objects_.push_back(object);
        if (handle) DbObjectAttach(ObjectImpl(object), NodeOf(handle));
        return object;
    }

    // A member, so it outlives the objects that the tear-down deletes. Googletest builds a new
    // fixture for each test, so the counts and flags start at 0 every time.
    CountingFactory factory_;
    ApiDatabase* database_ = nullptr;
    DatabaseImpl* db_ = nullptr;
    std::vector<ApiObject*> objects_;

private:
    // Held so that the tear-down can put it back. Otherwise the installed pointer would refer to
    // factory_ after the fixture is destroyed.
    ApiFactoryInterface* previousFactory_ = nullptr;
};

using ApiOpsRelayTest = ApiOpsFixture;
using ApiOpsRelayDeathTest = ApiOpsFixture;
using ApiOpsObjectTest = ApiOpsFixture;
using ApiOpsObjectDeathTest = ApiOpsFixture;
using ApiOpsEntityTest = ApiOpsFixture;
using ApiOpsTableTest = ApiOpsFixture;
using ApiOpsTableDeathTest = ApiOpsFixture;
using ApiOpsRecordTest = ApiOpsFixture;
using ApiOpsRecordDeathTest = ApiOpsFixture;
using ApiOpsDatabaseTest = ApiOpsFixture;

// ---- Persistent reactor relays --------------------------------------------------------------------

// How the reactor object stands when a notice is relayed.
enum class Reactor { kOpenForWrite, kClosed, kErased, kNoObject, kBusy, kNullId };

// One row of the object relay test. delivered says whether the probe hears the notice, and idKept
// whether the entry still holds its id afterwards or has been set to the null id.
struct RelayCase {
    const char* name;
    Reactor reactor;
    bool delivered;
    bool idKept;
};

TEST_F(ApiOpsRelayTest, OpenStatusDecidesDeliveryCloseAndStoredId) {
    const RelayCase cases[] = {
        {"open for write: notify open on top", Reactor::kOpenForWrite, true, true},
        {"closed", Reactor::kClosed, true, true},
        {"erased objects are heard too", Reactor::kErased, true, true},
        {"no object behind the id (81)", Reactor::kNoObject, false, false},
        {"busy (85)", Reactor::kBusy, false, true},
        {"null id", Reactor::kNullId, false, true},
    };
    std::uint32_t handle = 0x100;
    for (const RelayCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Steps by two so that handle + 1 stays a node without an object. The fourth row, for
        // example, puts its probe on 0x108 and relays to 0x109.
        handle += 2;
        auto* reactor = Keep(new ProbeObject(), handle);
        DbObjectImpl* impl = ObjectImpl(reactor);
        ObjectId id = ObjectIdFromNode(impl->Node());
        // Rows that do not change this keep the probe open for write. For the rows without an
        // object and with a null id, the probe is not the target and must simply stay as it was.
        std::uint8_t mode = kOpenModeWrite;
        switch (c.reactor) {
            case Reactor::kOpenForWrite:
                break;
            case Reactor::kClosed:
                mode = kOpenModeClosed;
                break;
            case Reactor::kErased:
                mode = kOpenModeClosed;
                // The erased mark sits on the node, not on the object, and is set while the object
                // is closed. The relay must still open it and deliver.
                impl->Node()->flags |= kHandleNodeErased;
                break;
            case Reactor::kNoObject:
                id = IdOf(handle + 1);
                break;
            case Reactor::kBusy:
                // This mode makes the notify open answer 85. The notice is skipped but the id
                // survives, since a busy object can be notified another time, unlike an id with no
                // object behind it.
                mode = kOpenModeWalk;
                break;
            case Reactor::kNullId:
                id = kNullObjectId;
                break;
        }
        impl->SetOpenMode(mode);
        PersistentReactorEntry entry(id);
        // Lives on the stack and is not handed to Keep, so the loop closes it itself before its
        // destructor runs, as the tear-down does for kept objects.
        ApiObject watched;
        entry.Erased(&watched, 1);
        ObjectImpl(&watched)->ForceClose();
        EXPECT_EQ(c.delivered ? 1u : 0u, reactor->heard.size());
        if (c.delivered) {
            EXPECT_EQ("Erased", reactor->heard[0]);
            EXPECT_EQ(&watched, reactor->lastObject);
            EXPECT_EQ(1, reactor->lastValue);
        }
        // The relay's own open is closed again: the open byte is as it was.
        EXPECT_EQ(mode, impl->OpenMode());
        EXPECT_EQ(c.idKept ? id : kNullObjectId, entry.id);
        // Done for every row, and without effect where the mark was not set. The cast brings the
        // int produced by the complement back to sixteen bits.
        impl->Node()->flags &= static_cast<std::uint16_t>(~kHandleNodeErased);
    }
}

TEST_F(ApiOpsRelayTest, EachNoticeReachesTheSamePositionOfTheReactorObject) {
    auto* reactor = Keep(new ProbeObject(), 0x200);
    ObjectImpl(reactor)->SetOpenMode(kOpenModeClosed);
    // The probe is closed, so each relay below can open it for notification and close it again.
    // The one entry carries the whole sequence.
    PersistentReactorEntry entry(ObjectIdFromNode(ObjectImpl(reactor)->Node()));
    ApiObject* watched = reactor;  // any public object will do as the notice's subject
    // Used as a distinct address and nothing more: the probe stores it and the test compares it,
    // without looking behind it.
    ApiObject* copy = reinterpret_cast<ApiObject*>(&entry);
    // Calling through the base type sends each notice by virtual dispatch, so a relay wired to the
    // wrong notice shows up as a wrong name at its place in the list.
    ObjectReactor* asReactor = &entry;
    asReactor->OpenCancelled(watched);
    asReactor->Erased(watched, 0);
    asReactor->Copied(watched, copy);
    asReactor->Goodbye(watched);
    asReactor->Modified(watched);
    asReactor->ExtDataChanged(watched);
    asReactor->Undone(watched);
    asReactor->ModifiedAtClose(watched);
    asReactor->SubObjectModified(watched);
    const std::vector<std::string> expected = {"OpenCancelled", "Erased",          "Copied",
                                               "Goodbye",       "Modified",        "ExtDataChanged",
                                               "Undone",        "ModifiedAtClose", "SubObjectModified"};
    EXPECT_EQ(expected, reactor->heard);
    EXPECT_EQ(copy, reactor->lastCopy);
    // The relayed value 0 replaced the probe's initial -1, so the argument travelled and not just
    // the notice.
    EXPECT_EQ(0, reactor->lastValue);
}

TEST_F(ApiOpsRelayDeathTest, AnyOtherOpenStatusIsAFatalReport) {
    auto* reactor = Keep(new ProbeObject(), 0x210);
    ObjectImpl(reactor)->SetOpenMode(kOpenModeNotify);  // a second notify open answers 86
    PersistentReactorEntry entry(ObjectIdFromNode(ObjectImpl(reactor)->Node()));
    // The call runs in a child process, so the exit leaves this process and its probe untouched.
    // The entity relay handles the same status 86 differently: it delivers.
    EXPECT_EXIT(entry.Modified(reactor), ExitedWithCode(1), "persistent reactor cannot be notified");
}

// One row of the entity relay test. The mode field alone sets the open state, and reactor matters
// for two values only, kNoObject and kNullId, which replace the id given to the entry.
struct EntityRelayCase {
    const char* name;
    Reactor reactor;
    std::uint8_t mode;  // the reactor's open byte before the relay
    bool entity;
    bool delivered;
    int result;  // -1: the close's status (0)
    bool idKept;
};

// The result tells which path ran. A closed entity is opened, notified and closed, and the close's
// 0 replaces the entity's 612. An entity already open for notify is not closed by the relay, so
// its 612 comes through.
TEST_F(ApiOpsRelayTest, EntityRelayDeliversOnSuccessAndOnNotifyOpenOnly) {
    const EntityRelayCase cases[] = {
        {"closed entity: delivered, closed, close status", Reactor::kClosed, kOpenModeClosed, true, true, 0,
         true},
        {"already open for notify (86): delivered without close", Reactor::kClosed, kOpenModeNotify, true,
         true, 612, true},
        {"not an entity: nothing delivered", Reactor::kClosed, kOpenModeClosed, false, false, 0, true},
        {"no object (81): the id stays", Reactor::kNoObject, kOpenModeClosed, true, false, 0, true},
        {"busy (85): skipped", Reactor::kBusy, kOpenModeWalk, true, false, 0, true},
        {"null id: nothing", Reactor::kNullId, kOpenModeClosed, true, false, 0, true},
    };
    std::uint32_t handle = 0x300;
    for (const EntityRelayCase& c : cases) {
        SCOPED_TRACE(c.name);
        handle += 2;
        // Stays null in the row whose reactor is not an entity. That row then checks the result,
        // the open byte and the id, but has no list of words to look at.
        ProbeEntity* entity = nullptr;
        ApiObject* reactor = nullptr;
        if (c.entity) {
            entity = Keep(new ProbeEntity(), handle);
            reactor = entity;
        } else {
            reactor = Keep(new ProbeObject(), handle);
        }
        DbObjectImpl* impl = ObjectImpl(reactor);
        impl->SetOpenMode(c.mode);
        ObjectId id = ObjectIdFromNode(impl->Node());
        if (c.reactor == Reactor::kNoObject) id = IdOf(handle + 1);
        if (c.reactor == Reactor::kNullId) id = kNullObjectId;
        PersistentReactorEntry entry(id);
        EXPECT_EQ(c.result, entry.RelayEntityNotice(77));
        if (entity) {
            // The word 77 must arrive once and unchanged. An empty list means that the entity was
            // not called.
            EXPECT_EQ(c.delivered ? std::vector<std::uintptr_t>{77} : std::vector<std::uintptr_t>{},
                      entity->words);
        }
        EXPECT_EQ(c.mode, impl->OpenMode());
        // Each row here keeps its id, even the one with no object (81), whereas the object relay
        // sets the id to null for that status.
        EXPECT_EQ(c.idKept ? id : kNullObjectId, entry.id);
    }
}

TEST_F(ApiOpsRelayDeathTest, EntityRelayOpensWithoutErasedObjects) {
    auto* entity = Keep(new ProbeEntity(), 0x320);
    ObjectImpl(entity)->SetOpenMode(kOpenModeClosed);
    ObjectImpl(entity)->Node()->flags |= kHandleNodeErased;  // open-erased 0: status 80
    PersistentReactorEntry entry(ObjectIdFromNode(ObjectImpl(entity)->Node()));
    // The object relay delivers to erased objects, but the entity relay does not ask for them,
    // gets a status it does not accept and ends the process.
    EXPECT_EXIT(entry.RelayEntityNotice(1), ExitedWithCode(1), "entity notice");
}

TEST_F(ApiOpsRelayTest, EntriesAreEqualOnlyWithTheSameKindAndId) {
    // The numbers 5 and 6 belong to no node made by the test. The answers depend on the kind of
    // the reactor and its id, and a null argument counts as unequal.
    PersistentReactorEntry a(5), b(5), c(6);
    ObjectReactor plain;
    EXPECT_EQ(1, a.Equals(&b));
    EXPECT_EQ(0, a.Equals(&c));
    EXPECT_EQ(0, a.Equals(&plain));
    EXPECT_EQ(0, a.Equals(nullptr));
}

// ---- ApiObject ------------------------------------------------------------------------------------

TEST_F(ApiOpsObjectTest, OpenQueriesReadTheOpenByte) {
    auto* object = Keep(new ApiObject());
    DbObjectImpl* impl = ObjectImpl(object);
    // Taken after construction, so that only accessor calls made by the open queries would show in
    // the comparison at the end.
    const int reads = factory_.readAccess;
    impl->SetOpenMode(kOpenModeClosed);
    EXPECT_EQ(0, DbObjectIsOpen(object));
    // Mode 1 counts as open but not as open for write, which separates the two queries.
    impl->SetOpenMode(1);
    EXPECT_EQ(1, DbObjectIsOpen(object));
    EXPECT_EQ(0, DbObjectIsWriteOpen(object));
    impl->SetOpenMode(kOpenModeWrite);
    EXPECT_EQ(1, DbObjectIsWriteOpen(object));
    // The root's operations use the stored pointer, never the factory.
    EXPECT_EQ(reads, factory_.readAccess);
}

TEST_F(ApiOpsObjectTest, OwnerHandleAndReactorsPassThrough) {
    auto* object = Keep(new ApiObject(), 0x410);
    ObjectId owner = IdOf(0x411);
    ASSERT_EQ(kStatusOk, ApiObjectSetOwnerId(object, owner));
    owner = IdOf(0x412);  // the setter took a copy
    ObjectId out = kNullObjectId;
    EXPECT_EQ(&out, ApiObjectGetOwnerId(object, &out));
    EXPECT_EQ(IdOf(0x411), out);
    Handle64 handle{};
    ApiObjectGetHandle(object, &handle);
    EXPECT_EQ(0x410u, handle.low);
    // Begins with a value other than null so that the null id read back is known to have been
    // written.
    ObjectId dict = 99;
    EXPECT_EQ(kNullObjectId, *ApiObjectGetExtDictionary(object, &dict));

    ObjectReactor reactor;
    EXPECT_EQ(kStatusOk, ApiObjectAddReactor(object, &reactor));
    EXPECT_EQ(kStatusOk, ApiObjectAddPersistentReactor(object, IdOf(0x413)));
    ObjectReactorIter* it = ApiObjectReactorListBegin(object);
    ASSERT_NE(nullptr, it);
    int count = 0;
    for (; it->Valid(); it->Next()) ++count;
    // The plain reactor and the persistent one are walked through the same iterator, hence two
    // entries.
    EXPECT_EQ(2, count);
    EXPECT_EQ(kStatusOk, ApiObjectReactorListEnd(object, it));
    // The reactor is a local of this test and the object lives until the tear-down, so it has to
    // leave the list before it goes out of scope.
    EXPECT_EQ(kStatusOk, ApiObjectRemoveReactor(object, &reactor));
}

TEST_F(ApiOpsObjectTest, PublicVetoAnswersTheObjectServices) {
    auto* object = Keep(new ProbeObject(), 0x420);
    object->eraseVeto = 39;
    // The public object's refusal comes back as the status of the erase, and the node is not
    // marked erased. With the veto lifted, the same call succeeds.
    EXPECT_EQ(39, DbObjectErase(ObjectImpl(object), 1));
    EXPECT_EQ(0, DbObjectIsErasedNode(ObjectImpl(object)));
    object->eraseVeto = kStatusOk;
    EXPECT_EQ(kStatusOk, DbObjectErase(ObjectImpl(object), 1));
}

TEST_F(ApiOpsObjectDeathTest, AssertOpenOnAClosedObjectIsFatal) {
    auto* object = Keep(new ApiObject());
    ObjectImpl(object)->SetOpenMode(kOpenModeClosed);
    // The empty pattern matches whatever is printed, so the exit code is what this checks.
    EXPECT_EXIT(ApiObjectAssertOpen(object), ExitedWithCode(1), "");
}

int g_subIteratorsDeleted = 0;

class FakeSubIterator : public SubEntityIteratorImpl {
public:
    ~FakeSubIterator() override { ++g_subIteratorsDeleted; }
    ClassDescriptor* ClassDesc() const override { return nullptr; }
    // The iterator has two positions, 0 and 1, with the ids 50 and 51. NextId moves first and then
    // answers, so its second call gives 52 while Done already reports the end.
    int Done() override { return position >= 2; }
    ObjectId* NextId(ObjectId* out, int, int) override {
        ++position;
        *out = static_cast<ObjectId>(50 + position);
        return out;
    }
    ApiObject* NextObject(int) override {
        ++position;
        return nullptr;
    }
    ApiObject* CurrentObject() override { return nullptr; }
    ObjectId* CurrentId(ObjectId* out) override {
        *out = static_cast<ObjectId>(50 + position);
        return out;
    }
    int position = 0;
};

TEST_F(ApiOpsObjectTest, HolderWalksItsIteratorAndDeletesItOnce) {
    g_subIteratorsDeleted = 0;
    auto* holder = new ApiDbObjectHolder();
    // The holder takes over the iterator, and deleting the holder deletes it. The test must not
    // delete the iterator itself.
    holder->SetOwned(new FakeSubIterator());
    std::vector<ObjectId> seen;
    ObjectId id = kNullObjectId;
    // The id is read before the step. The walk records 50, steps to 51, records it, steps to 52
    // and stops, so 52 is written to id but not recorded.
    while (!ApiDbObjectHolderDone(holder)) {
        seen.push_back(*ApiDbObjectHolderCurrentId(holder, &id));
        ApiDbObjectHolderNextId(holder, &id, 1, 1);
    }
    EXPECT_EQ((std::vector<ObjectId>{50, 51}), seen);
    delete holder;
    EXPECT_EQ(1, g_subIteratorsDeleted);
    delete new ApiDbObjectHolder();  // nothing owned: nothing deleted
    EXPECT_EQ(1, g_subIteratorsDeleted);
}

// ---- ApiEntity --------------------------------------------------------------------------------------

struct ForwardCase {
    const char* name;
    // Gets the entity under test and a second one. The second is used by the rows that copy
    // properties or intersect, and ignored by the others.
    std::function<void(ApiEntity*, ApiEntity*)> call;
    const char* op;
    char access;  // 'R' read accessor, 'W' write accessor
};

TEST_F(ApiOpsEntityTest, EveryForwarderReachesItsOperationThroughItsAccessor) {
    // Has to precede the construction of both entities, since the cast below is valid only for an
    // implementation that the factory made as a fake.
    factory_.fakeEntities = 1;
    auto* entity = Keep(new ApiEntity());
    auto* other = Keep(new ApiEntity());
    auto* fake = static_cast<FakeEntityImpl*>(ObjectImpl(entity));
    // The locals from here on are captured by reference in the rows and must outlive the loop.
    // Their contents are not checked, as this test is about the path of each call.
    ObjectId id = kNullObjectId;
    ColorValue color;
    Matrix44 matrix;
    Point3 pair[2];
    Point3Array points;
    IntArray ints;
    const Vector3 offset{1, 2, 3};
    ApiEntity* copy = nullptr;
    LinkedList pieces;
    ObjectBase* converted = nullptr;
    const ForwardCase cases[] = {
        {"block id", [&](ApiEntity* e, ApiEntity*) { ApiEntityGetBlockId(e, &id); }, "GetBlockId", 'R'},
        {"layer name", [&](ApiEntity* e, ApiEntity*) { ApiEntityGetLayerName(e); }, "GetLayerName", 'R'},
        {"layer id", [&](ApiEntity* e, ApiEntity*) { ApiEntityGetLayerId(e, &id); }, "GetLayerId", 'R'},
        {"set layer name", [&](ApiEntity* e, ApiEntity*) { ApiEntitySetLayerName(e, "0"); }, "SetLayerName",
         'W'},
        {"set layer id", [&](ApiEntity* e, ApiEntity*) { ApiEntitySetLayerId(e, 3); }, "SetLayerId", 'W'},
        {"colour", [&](ApiEntity* e, ApiEntity*) { ApiEntityGetColor(e, &color); }, "GetColor", 'R'},
        {"colour index", [&](ApiEntity* e, ApiEntity*) { ApiEntityGetColorIndex(e); }, "GetColorIndex", 'R'},
        {"set colour index", [&](ApiEntity* e, ApiEntity*) { ApiEntitySetColorIndex(e, 1); }, "SetColorIndex",
         'W'},
        {"set colour", [&](ApiEntity* e, ApiEntity*) { ApiEntitySetColor(e, color); }, "SetColor", 'W'},
        {"linetype name", [&](ApiEntity* e, ApiEntity*) { ApiEntityGetLinetypeName(e); }, "GetLinetypeName",
         'R'},
        {"linetype id", [&](ApiEntity* e, ApiEntity*) { ApiEntityGetLinetypeId(e, &id); }, "GetLinetypeId",
         'R'},
        {"set linetype name", [&](ApiEntity* e, ApiEntity*) { ApiEntitySetLinetypeName(e, "X"); },
         "SetLinetypeName", 'W'},
        {"set linetype index", [&](ApiEntity* e, ApiEntity*) { ApiEntitySetLinetypeIndex(e, 2); },
         "SetLinetypeIndex", 'W'},
        {"set linetype id", [&](ApiEntity* e, ApiEntity*) { ApiEntitySetLinetypeId(e, 4); }, "SetLinetypeId",
         'W'},
        {"linetype scale", [&](ApiEntity* e, ApiEntity*) { ApiEntityGetLinetypeScale(e); },
         "GetLinetypeScale", 'R'},
        {"set linetype scale", [&](ApiEntity* e, ApiEntity*) { ApiEntitySetLinetypeScale(e, 2.0); },
         "SetLinetypeScale", 'W'},
        {"visibility", [&](ApiEntity* e, ApiEntity*) { ApiEntityGetVisibility(e); }, "GetVisibility", 'R'},
        {"set visibility", [&](ApiEntity* e, ApiEntity*) { ApiEntitySetVisibility(e, 1); }, "SetVisibility",
         'W'},
        {"properties from", [&](ApiEntity* e, ApiEntity* o) { ApiEntitySetPropertiesFrom(e, o); },
         "SetPropertiesFrom", 'W'},
        {"coordinate matrix", [&](ApiEntity* e, ApiEntity*) { ApiEntityGetCoordMatrix(e, &matrix); },
         "GetCoordMatrix", 'R'},
        {"extents", [&](ApiEntity* e, ApiEntity*) { ApiEntityGetExtents(e, pair); }, "GetExtents", 'R'},
        {"word query", [&](ApiEntity* e, ApiEntity*) { ApiEntityQueryWord(e, 1); }, "QueryWord", 'R'},
        {"sub-entity at marker",
         [&](ApiEntity* e, ApiEntity*) { ApiEntitySubentityAtMarker(e, 1, 2, 3, 4, 5, 6); },
         "SubentityAtMarker", 'R'},
        {"edit points", [&](ApiEntity* e, ApiEntity*) { ApiEntityGetEditPoints(e, &points, &ints, &ints); },
         "GetEditPoints", 'R'},
        {"move edit points", [&](ApiEntity* e, ApiEntity*) { ApiEntityMoveEditPoints(e, &ints, offset); },
         "MoveEditPoints", 'W'},
        {"stretch points", [&](ApiEntity* e, ApiEntity*) { ApiEntityGetStretchPoints(e, &points); },
         "GetStretchPoints", 'R'},
        {"move stretch points",
         [&](ApiEntity* e, ApiEntity*) { ApiEntityMoveStretchPoints(e, &ints, offset); }, "MoveStretchPoints",
         'W'},
        {"intersect", [&](ApiEntity* e, ApiEntity* o) { ApiEntityIntersectWith(e, o, 0, &points, 0, 0); },
         "IntersectWith", 'R'},
        {"intersect on a plane",
         [&](ApiEntity* e, ApiEntity* o) { ApiEntityIntersectWith(e, o, 0, nullptr, &points, 0, 0); },
         "IntersectWithPlane", 'R'},
        {"open check", [&](ApiEntity* e, ApiEntity*) { ApiEntityCheckOpen(e); }, "CheckOpen", 'R'},
        {"transform", [&](ApiEntity* e, ApiEntity*) { ApiEntityTransformBy(e, matrix); }, "TransformBy", 'W'},
        {"transformed copy", [&](ApiEntity* e, ApiEntity*) { ApiEntityTransformedCopy(e, matrix, &copy); },
         "TransformedCopy", 'R'},
        {"explode", [&](ApiEntity* e, ApiEntity*) { ApiEntityExplode(e, &pieces); }, "Explode", 'R'},
        {"convert", [&](ApiEntity* e, ApiEntity*) { ApiEntityConvert(e, 1, &converted); }, "Convert", 'R'},
        {"graphics modified", [&](ApiEntity* e, ApiEntity*) { ApiEntityGraphicsModified(e, 1); },
         "GraphicsModified", 'W'},
        {"notify hook", [&](ApiEntity* e, ApiEntity*) { ApiEntityNotifyHook(e); }, "NotifyHook", 'W'},
        {"database defaults", [&](ApiEntity* e, ApiEntity*) { ApiEntitySetDatabaseDefaults(e, database_); },
         "SetDatabaseDefaults", 'W'},
    };
    for (const ForwardCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The counts are taken anew for each row because earlier rows have already raised them. An
        // 'R' row must add one read access and no write access, a 'W' row the reverse, and either
        // adds exactly one call on the fake.
        const int reads = factory_.readAccess;
        const int writes = factory_.writeAccess;
        const int calls = fake->calls;
        c.call(entity, other);
        EXPECT_EQ(c.op, fake->lastOp);
        EXPECT_EQ(calls + 1, fake->calls);
        EXPECT_EQ(c.access == 'R' ? 1 : 0, factory_.readAccess - reads);
        EXPECT_EQ(c.access == 'W' ? 1 : 0, factory_.writeAccess - writes);
    }
}

TEST_F(ApiOpsEntityTest, StatusesPassAndIdSettersTakeACopy) {
    factory_.fakeEntities = 1;
    auto* entity = Keep(new ApiEntity());
    auto* fake = static_cast<FakeEntityImpl*>(ObjectImpl(entity));
    ObjectId holder = 31;
    EXPECT_EQ(700, ApiEntitySetLayerId(entity, holder));
    // Changed after the set. Reading back 31 and not 32 shows that the value was stored and not a
    // reference to the caller's variable.
    holder = 32;
    ObjectId out = kNullObjectId;
    EXPECT_EQ(&out, ApiEntityGetLayerId(entity, &out));
    EXPECT_EQ(31u, out);
    EXPECT_EQ(31u, fake->storedId);
    ColorValue color;
    EXPECT_EQ(&color, ApiEntityGetColor(entity, &color));
    EXPECT_EQ(5, color.Get());
}

TEST_F(ApiOpsEntityTest, RealEntityCopiesPropertiesAndTakesDatabaseDefaults) {
    // A layer and a linetype record on nodes of the database, closed so that the setters can open them.
    auto* layerRecord = Keep(new ApiLayerRecord(), 0x501);
    auto* linetypeRecord = Keep(new ApiLinetypeRecord(), 0x502);
    ASSERT_EQ(kStatusOk, ObjectClose(layerRecord));
    ASSERT_EQ(kStatusOk, ObjectClose(linetypeRecord));
    auto* source = Keep(new ApiEntity());
    auto* target = Keep(new ApiEntity());
    const ObjectId layer = IdOf(0x501);
    const ObjectId linetype = IdOf(0x502);
    // The source gets values that differ from the unset state, such as colour 3 against 257 and
    // scale 2.5 against 1, so a property left out of the copy would be noticed.
    ASSERT_EQ(kStatusOk, ApiEntitySetColorIndex(source, 3));
    ASSERT_EQ(kStatusOk, ApiEntitySetLayerId(source, layer));
    ASSERT_EQ(kStatusOk, ApiEntitySetLinetypeId(source, linetype));
    ASSERT_EQ(kStatusOk, ApiEntitySetLinetypeScale(source, 2.5));
    ASSERT_EQ(kStatusOk, ApiEntitySetVisibility(source, 1));
    // The setters check the records they are given: a layer id that names a linetype is refused.
    EXPECT_EQ(kStatusEntityNotAllowed, ApiEntitySetLayerId(target, linetype));
    // Copies everything set above in one call. The refused layer id must have left nothing behind
    // that blocks it.
    ASSERT_EQ(kStatusOk, ApiEntitySetPropertiesFrom(target, source));
    ObjectId id = kNullObjectId;
    EXPECT_EQ(3, ApiEntityGetColorIndex(target));
    EXPECT_EQ(layer, *ApiEntityGetLayerId(target, &id));
    EXPECT_EQ(linetype, *ApiEntityGetLinetypeId(target, &id));
    EXPECT_EQ(2.5, ApiEntityGetLinetypeScale(target));
    EXPECT_EQ(1, ApiEntityGetVisibility(target));
    // A colour index beyond the colour range is refused (24), the colour unchanged.
    EXPECT_EQ(kStatusIndexOutOfRange, ApiEntitySetColorIndex(target, 300));
    EXPECT_EQ(3, ApiEntityGetColorIndex(target));

    // Database defaults fill only what is still unset (colour 257, null layer and linetype, scale 1).
    db_->SetCurrentColor(6);
    // The nodes 0x503 and 0x504 have no records. The database defaults hand the current ids on as
    // they are, while the entity's own layer setter looks at the record behind an id.
    db_->SetCurrentLayer(IdOf(0x503));
    db_->SetCurrentLinetype(IdOf(0x504));
    db_->SetCurrentLinetypeScale(0.5);
    auto* fresh = Keep(new ApiEntity());
    // Both entities get the same call. The fresh one takes colour 6 and scale 0.5, and the target
    // keeps 3 and 2.5 because its values are already set.
    ASSERT_EQ(kStatusOk, ApiEntitySetDatabaseDefaults(fresh, database_));
    ASSERT_EQ(kStatusOk, ApiEntitySetDatabaseDefaults(target, database_));
    EXPECT_EQ(6, ApiEntityGetColorIndex(fresh));
    EXPECT_EQ(IdOf(0x503), *ApiEntityGetLayerId(fresh, &id));
    EXPECT_EQ(IdOf(0x504), *ApiEntityGetLinetypeId(fresh, &id));
    EXPECT_EQ(0.5, ApiEntityGetLinetypeScale(fresh));
    EXPECT_EQ(3, ApiEntityGetColorIndex(target));
    EXPECT_EQ(layer, *ApiEntityGetLayerId(target, &id));
    EXPECT_EQ(linetype, *ApiEntityGetLinetypeId(target, &id));
    EXPECT_EQ(2.5, ApiEntityGetLinetypeScale(target));
    // The entity base does not transform: 1 (not available).
    Matrix44 m;
    EXPECT_EQ(kStatusNotAvailable, ApiEntityTransformBy(target, m));
}

// ---- Tables, iterators and record kinds -----------------------------------------------------------

TEST_F(ApiOpsTableTest, TypedCreatorPassesRefusalsAndFreesTheIterator) {
    factory_.fakeTables = 1;
    auto* table = Keep(new ApiLayerTable());
    auto* impl = static_cast<FakeTableImpl*>(ObjectImpl(table));
    g_iteratorsDeleted = 0;

    ApiLayerTableIterator* iterator = nullptr;
    ASSERT_EQ(kStatusOk, ApiLayerTableNewIterator(table, &iterator, 1, 1));
    ASSERT_NE(nullptr, iterator);
    // The creator makes the public iterator first and passes it to the implementation, which is
    // how the fake could see the same address.
    EXPECT_EQ(iterator, impl->seen);
    EXPECT_NE(nullptr, iterator->Impl());
    EXPECT_EQ(1, ApiTableIteratorDone(iterator));  // only erased records: done at once
    // The caller owns the public iterator, and deleting it also deletes the implementation
    // iterator behind it.
    delete iterator;
    EXPECT_EQ(1, g_iteratorsDeleted);

    impl->status = kStatusOpenForWrite;
    impl->withIterator = 0;
    // The address is just something other than null, so that the refusal can be seen to clear it.
    iterator = reinterpret_cast<ApiLayerTableIterator*>(impl);  // must be cleared
    EXPECT_EQ(kStatusOpenForWrite, ApiLayerTableNewIterator(table, &iterator, 1, 0));
    EXPECT_EQ(nullptr, iterator);
    // The refusal brought no implementation iterator, so there was none to delete and the count
    // stays at 1.
    EXPECT_EQ(1, g_iteratorsDeleted);
}

TEST_F(ApiOpsTableDeathTest, CreatorWhoseImplementationDisagreesIsFatal) {
    factory_.fakeTables = 1;
    auto* table = Keep(new ApiLayerTable());
    auto* impl = static_cast<FakeTableImpl*>(ObjectImpl(table));
    ApiLayerTableIterator* iterator = nullptr;
    // Success without an iterator is one contradiction, a refusal with an iterator is the other,
    // and both must end the process. Each call runs in its own child, so the second is not
    // affected by the first.
    impl->status = kStatusOk;
    impl->withIterator = 0;
    EXPECT_EXIT(ApiLayerTableNewIterator(table, &iterator, 1, 1), ExitedWithCode(1),
                "ApiLayerTableNewIterator");
    impl->status = kStatusIteratorDone;
    impl->withIterator = 1;
    EXPECT_EXIT(ApiLayerTableNewIterator(table, &iterator, 1, 1), ExitedWithCode(1),
                "ApiLayerTableNewIterator");
}

TEST_F(ApiOpsTableTest, RecordKindSelectsItsRowOfPublicRecordClasses) {
    // Ordered by kind, with kind k at index k - 1: kind 1 is the block record at index 0, kind 5
    // the linetype record at index 4.
    const std::function<ClassDescriptor*()> expected[] = {
        ApiBlockRecordClassDesc,    ApiLayerRecordClassDesc,         ApiTextStyleRecordClassDesc,
        ApiFourthRecordClassDesc,   ApiLinetypeRecordClassDesc,      ApiViewRecordClassDesc,
        ApiUcsRecordClassDesc,      ApiViewportRecordClassDesc,      ApiAppIdRecordClassDesc,
        ApiDimStyleRecordClassDesc, ApiViewportNumberRecordClassDesc};
    for (int kind = 1; kind <= 11; ++kind) {
        SCOPED_TRACE(kind);
        ApiTableRecord* record = Keep(ApiTableRecordNewOfKind(kind));
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(expected[kind - 1](), record->ClassDesc());
        // Goes down from the general implementation type in two steps. The kind is read from the
        // implementation so that it and the public class are both shown to match the requested
        // kind.
        auto* impl =
            static_cast<TableRecordImpl*>(static_cast<TableRecordImplInterface*>(ObjectImpl(record)));
        EXPECT_EQ(kind, impl->Kind());
    }
}

TEST_F(ApiOpsTableDeathTest, RecordKindOutsideTheTableIsFatal) {
    // The kinds run from 1 to 11, so 0 and 12 are the nearest values on either side.
    EXPECT_EXIT(ApiTableRecordNewOfKind(0), ExitedWithCode(1), "no record class of kind 0");
    EXPECT_EXIT(ApiTableRecordNewOfKind(12), ExitedWithCode(1), "no record class of kind 12");
}

TEST_F(ApiOpsTableTest, RealTableAddsFindsAndWalksTypedRecords) {
    auto* table = Keep(new ApiLayerTable(), 0x600);
    auto* record = new ApiLayerRecord();
    // The name is given before the record is added, since the lookups below find it by name.
    ASSERT_EQ(kStatusOk, ApiTableRecordSetName(record, "WALLS"));
    ObjectId id = kNullObjectId;
    ASSERT_EQ(kStatusOk, ApiLayerTableAddWithId(table, &id, record));
    EXPECT_NE(kNullObjectId, id);
    // Closed after the add so that the lookup can open it again for reading. Each successful open
    // below is likewise paired with a close.
    EXPECT_EQ(kStatusOk, ObjectClose(record));
    // Found although the record was named in capitals, so the table's name lookup does not depend
    // on case.
    EXPECT_NE(0, ApiSymbolTableHas(table, "walls"));
    ApiLayerRecord* found = nullptr;
    ASSERT_EQ(kStatusOk, ApiLayerTableGetRecord(table, "WALLS", kOpenForRead, &found, 0));
    EXPECT_EQ(record, found);
    EXPECT_EQ(kStatusOk, ObjectClose(found));

    ApiLayerTableIterator* iterator = nullptr;
    ASSERT_EQ(kStatusOk, ApiLayerTableNewIterator(table, &iterator, 1, 1));
    int seen = 0;
    // Done is asked before each open, so an empty table would give no pass at all. The step comes
    // after the record has been closed.
    for (; !ApiTableIteratorDone(iterator); ApiTableIteratorStep(iterator, 1, 1)) {
        ApiLayerRecord* walked = nullptr;
        ASSERT_EQ(kStatusOk, ApiLayerTableIteratorGetRecord(iterator, kOpenForRead, &walked, 0));
        EXPECT_EQ(record, walked);
        ObjectClose(walked);
        ++seen;
    }
    EXPECT_EQ(1, seen);
    // Rewinds an iterator that has reached its end, after which it stands on the record again and
    // Done answers 0.
    EXPECT_EQ(kStatusOk, ApiTableIteratorStart(iterator, 1, 1));
    EXPECT_EQ(0, ApiTableIteratorDone(iterator));
    delete iterator;
}

// ---- Records' accessors -----------------------------------------------------------------------------

TEST_F(ApiOpsRecordTest, DirectAccessorsReadAndWriteTheRecordsFields) {
    auto* style = Keep(new ApiTextStyleRecord());
    char* text = reinterpret_cast<char*>(style);  // must be overwritten
    // No font file: a null text and success.
    EXPECT_EQ(kStatusOk, ApiTextStyleRecordGetFontFile(style, &text));
    EXPECT_EQ(nullptr, text);
    ASSERT_EQ(kStatusOk, ApiTextStyleRecordSetFontFile(style, "notes.dff"));
    ASSERT_EQ(kStatusOk, ApiTextStyleRecordGetFontFile(style, &text));
    EXPECT_STREQ("notes.dff", text);
    // The getter hands out text that belongs to the caller and must be released with MemFree.
    MemFree(text);
    ApiTextStyleRecordSetFixedHeight(style, 2.0);
    ApiTextStyleRecordSetWidthFactor(style, 0.8);
    ApiTextStyleRecordSetLastHeight(style, 0.25);
    // The three values are read from the implementation's own fields, so the setters are checked
    // without relying on matching getters.
    auto* styleImpl = static_cast<TextStyleRecordImpl*>(TableRecordImplOf(style));
    EXPECT_EQ(2.0, styleImpl->fixedHeight);
    EXPECT_EQ(0.8, styleImpl->widthFactor);
    EXPECT_EQ(0.25, styleImpl->lastHeight);

    auto* linetype = Keep(new ApiLinetypeRecord());
    // The stored byte is read as a signed number: 0xFE is 254, and 254 - 256 gives -2.
    static_cast<LinetypeRecordImpl*>(TableRecordImplOf(linetype))->dashCount = 0xFE;
    EXPECT_EQ(-2, ApiLinetypeRecordDashCount(linetype));
    ASSERT_EQ(kStatusOk, ApiLinetypeRecordSetDescription(linetype, "dashed"));
    EXPECT_STREQ("dashed", static_cast<LinetypeRecordImpl*>(TableRecordImplOf(linetype))->description);

    auto* layer = Keep(new ApiLayerRecord());
    auto* layerImpl = static_cast<LayerRecordImpl*>(TableRecordImplOf(layer));
    layerImpl->word = 1;
    EXPECT_EQ(1, ApiLayerRecordIsRestricted(layer));
    ColorValue red;
    red.Set(1);
    ApiLayerRecordSetColor(layer, red);
    EXPECT_EQ(1, layerImpl->color.Get());
    ObjectId holder = IdOf(0x701);
    ASSERT_EQ(kStatusOk, ApiLayerRecordSetLinetypeId(layer, holder));
    // Changing the variable after the set must not change the layer, so the first id is expected
    // back.
    holder = IdOf(0x702);
    ObjectId out = kNullObjectId;
    EXPECT_EQ(IdOf(0x701), *ApiLayerRecordGetLinetypeId(layer, &out));

    auto* viewport = Keep(new ApiViewportRecord());
    ApiViewportRecordSetCorner10(viewport, Point2{1, 2});
    ApiViewportRecordSetCorner11(viewport, Point2{3, 4});
    auto* viewportImpl = static_cast<ViewportRecordImpl*>(TableRecordImplOf(viewport));
    // Corner 10 lands in the first point and corner 11 in the second. Reading y of one (2) and x
    // of the other (3) would reveal swapped corners as well as swapped coordinates.
    EXPECT_EQ(2.0, viewportImpl->points[0].y);
    EXPECT_EQ(3.0, viewportImpl->points[1].x);

    auto* appId = Keep(new ApiAppIdRecord());
    ASSERT_EQ(kStatusOk, ApiAppIdRecordSetValue(appId, 9));
    EXPECT_EQ(9, ApiAppIdRecordQuery(appId));
}

TEST_F(ApiOpsRecordTest, BlockFlagsWordCombinesErasedFlagsAndLegacyByte) {
    struct Case {
        int erased;
        std::int32_t flags[3];
        int dependent;
        // The expected sum: 128 for erased, 1, 2 and 4 for the three flags in order, and 0x10 for
        // dependent. The last row has everything set, 128 + 7 + 16 = 151.
        int word;
    };
    const Case cases[] = {
        {0, {0, 0, 0}, 0, 0}, {1, {0, 0, 0}, 0, 128}, {0, {1, 0, 0}, 0, 1},
        {0, {0, 1, 0}, 0, 2}, {0, {0, 0, 1}, 0, 4},   {1, {1, 1, 1}, 1, 128 + 7 + 0x10},
    };
    std::uint32_t handle = 0x800;
    for (const Case& c : cases) {
        // The block needs a node here because the erased mark is kept there. The handle is raised
        // first, so the first block stands on 0x801.
        auto* block = Keep(new ApiBlockRecord(), ++handle);
        auto* impl = static_cast<BlockRecordImpl*>(TableRecordImplOf(block));
        for (int i = 0; i < 3; ++i) impl->flags[i] = c.flags[i];
        impl->dependent = c.dependent;
        if (c.erased) impl->Node()->flags |= kHandleNodeErased;
        EXPECT_EQ(c.word, ApiBlockRecordFlagsWord(block)) << "case " << (&c - cases);
        EXPECT_EQ(c.dependent, ApiTableRecordIsDependent(block));
        impl->Node()->flags &= static_cast<std::uint16_t>(~kHandleNodeErased);
    }
    // Kept without a handle, so this block has no node and belongs to no database, which the
    // iterator check at the end depends on.
    auto* block = Keep(new ApiBlockRecord());
    ASSERT_EQ(kStatusOk, ApiBlockRecordSetOrigin(block, Point3{1, 2, 3}));
    Point3 origin;
    EXPECT_EQ(&origin, ApiBlockRecordGetOrigin(block, &origin));
    EXPECT_EQ(3.0, origin.z);
    ASSERT_EQ(kStatusOk, ApiBlockRecordSetText(block, "note"));
    char* text = nullptr;
    ASSERT_EQ(kStatusOk, ApiBlockRecordGetText(block, &text));
    EXPECT_STREQ("note", text);
    MemFree(text);
    // A record in no database has no entity iterator.
    ApiBlockRecordIterator* iterator = reinterpret_cast<ApiBlockRecordIterator*>(block);
    EXPECT_EQ(kStatusNoDatabase, ApiBlockRecordNewIterator(block, &iterator, 1, 1));
    EXPECT_EQ(nullptr, iterator);
}

TEST_F(ApiOpsRecordDeathTest, DirectGetterNeedsAnOpenAndSetterAWriteOpen) {
    auto* layer = Keep(new ApiLayerRecord());
    // Goes through the modes in turn. Closed stops even the getter, mode 1 is enough for the
    // getter but not for the setter.
    ObjectImpl(layer)->SetOpenMode(kOpenModeClosed);
    EXPECT_EXIT(ApiLayerRecordIsRestricted(layer), ExitedWithCode(1), "");
    ObjectImpl(layer)->SetOpenMode(1);
    EXPECT_EQ(0, ApiLayerRecordIsRestricted(layer));
    ColorValue color;
    EXPECT_EXIT(ApiLayerRecordSetColor(layer, color), ExitedWithCode(1), "");
    auto* style = Keep(new ApiTextStyleRecord());
    // A record of another class behind the public object is refused.
    EXPECT_EXIT(ApiLayerRecordIsRestricted(reinterpret_cast<ApiLayerRecord*>(style)), ExitedWithCode(1), "");
}

// ---- ApiDatabase and audit information -------------------------------------------------------------

TEST_F(ApiOpsDatabaseTest, CurrentValuesStartAtByLayerAndUnitScale) {
    ColorValue color;
    EXPECT_EQ(&color, ApiDatabaseCurrentColor(database_, &color));
    EXPECT_EQ(256, color.Get());
    // Set to 5 first, so that each null id read below was really written by the getter.
    ObjectId id = 5;
    EXPECT_EQ(kNullObjectId, *ApiDatabaseCurrentLayer(database_, &id));
    EXPECT_EQ(kNullObjectId, *ApiDatabaseCurrentTextStyle(database_, &id));
    EXPECT_EQ(kNullObjectId, *ApiDatabaseCurrentLinetype(database_, &id));
    EXPECT_EQ(1.0, ApiDatabaseCurrentLinetypeScale(database_));
    db_->SetCurrentTextStyle(IdOf(0x901));
    EXPECT_EQ(IdOf(0x901), *ApiDatabaseCurrentTextStyle(database_, &id));
}

TEST_F(ApiOpsDatabaseTest, TableAndDictionaryGettersOpenByHeaderIds) {
    auto* table = Keep(new ApiViewportTable(), 0x910);
    // The getter opens the table itself by the id put into the header on the next line, so the
    // table must be closed and attached to a node.
    ObjectImpl(table)->SetOpenMode(kOpenModeClosed);
    db_->SetTableId(kRecordKindViewport, ObjectIdFromNode(ObjectImpl(table)->Node()));
    ApiViewportTable* opened = nullptr;
    ASSERT_EQ(kStatusOk, ApiDatabaseGetFurtherTable(database_, &opened, kOpenForRead));
    EXPECT_EQ(table, opened);
    ObjectClose(opened);
    ApiViewportNumberTable* none = nullptr;
    // No id was stored for this table, and the open by a null id answers kStatusNullArgument with
    // a null result.
    EXPECT_EQ(kStatusNullArgument, ApiDatabaseOpenSpecialTable(database_, &none, kOpenForRead));
    EXPECT_EQ(nullptr, none);
    ApiDictionary* dictionary = nullptr;
    EXPECT_EQ(kStatusNullArgument, ApiDatabaseGetAuxDictionary(database_, &dictionary, kOpenForRead));
    // A non-dictionary behind the id is refused.
    auto* plain = Keep(new ApiObject(), 0x911);
    ObjectImpl(plain)->SetOpenMode(kOpenModeClosed);
    // Index 2 is the entry that the root dictionary getter reads. A plain object placed there is
    // found but has the wrong class.
    db_->HeaderVariables()->dictionaryIds[2] = ObjectIdFromNode(ObjectImpl(plain)->Node());
    EXPECT_EQ(kStatusWrongClass, ApiDatabaseGetRootDictionary(database_, &dictionary, kOpenForRead));
    EXPECT_EQ(nullptr, dictionary);
}

TEST_F(ApiOpsDatabaseTest, MatrixOperationsSupplyTheirDefaults) {
    factory_.fakeDatabase = 1;
    // A second database, made while the flag is set. The fixture's own database was created
    // earlier and keeps its real implementation.
    ApiDatabase database(0);
    auto* fake = static_cast<FakeDatabaseImpl*>(database.Impl());
    Matrix44 scaled;
    scaled.At(0, 0) = 9;
    // Preloaded with a matrix that has 9 in its first cell, so the comparison with a default
    // matrix succeeds only if the call really delivered one.
    fake->matrix = scaled;
    EXPECT_EQ(321, ApiDatabaseMatrixOperation(&database, 1, 2, 3));
    EXPECT_EQ(1u, fake->wordA);
    EXPECT_EQ(2u, fake->wordB);
    EXPECT_EQ(3u, fake->wordC);
    EXPECT_TRUE(fake->matrixGiven);
    EXPECT_EQ(0, std::memcmp(Matrix44().m, fake->matrix.m, sizeof fake->matrix.m));

    EXPECT_EQ(321, ApiDatabaseMatrixOperationDefault(&database, 7, 8));
    EXPECT_EQ(0u, fake->firstWordTarget);  // the address of a local word holding 0
    EXPECT_EQ(0u, fake->wordB);            // null
    // The two arguments 7 and 8 arrive in the matrix slot and the last word, while the first two
    // words are supplied by the function.
    EXPECT_EQ(7u, fake->matrixSlot);
    EXPECT_EQ(8u, fake->wordC);
    factory_.fakeDatabase = 0;
}

TEST_F(ApiOpsDatabaseTest, CreateRecoveringWithoutMemoryLeavesTheFilerAlone) {
    factory_.noDatabase = 1;
    // Points to a real database at first, so that the failing call can be seen to set it to null.
    // The fixture still owns that database through its own member.
    ApiDatabase* out = database_;
    // An address used as a marker. The fake stores it without reading it, and the test compares it
    // afterwards.
    auto* filer = reinterpret_cast<FilerBase*>(&out);
    EXPECT_EQ(kStatusOutOfMemory, ApiDatabaseCreateRecovering(&out, filer));
    EXPECT_EQ(nullptr, out);
    factory_.noDatabase = 0;

    factory_.fakeDatabase = 1;
    // The database is handed out even though the read's status is not ok, so the caller has to
    // delete it whatever status comes back.
    ASSERT_EQ(57, ApiDatabaseCreateRecovering(&out, filer));
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(filer, static_cast<FakeDatabaseImpl*>(out->Impl())->recoveringFiler);
    delete out;
    factory_.fakeDatabase = 0;
    // The database implementation's own recovering read is the drawing-file layer's: 150 without it.
    EXPECT_EQ(kStatusFailed, ApiDatabaseCreateRecovering(&out, filer));
    // Deleting is right whether or not the call left a database here, as deleting null does
    // nothing.
    delete out;
}

TEST_F(ApiOpsDatabaseTest, HeaderAdaptersTakeIdsByValueAndWalkAsPairs) {
    ObjectId holder = IdOf(0xA01);
    ASSERT_EQ(kStatusOk, database_->SetHeaderLayerId(holder));
    holder = IdOf(0xA02);
    ObjectId out = kNullObjectId;
    EXPECT_EQ(&out, database_->GetHeaderLayerId(&out));
    EXPECT_EQ(IdOf(0xA01), out);

    // Every pair's setter and getter meet on one variable of its own.
    for (int i = 0; i < kHeaderIdAdapterCount; ++i) {
        SCOPED_TRACE(i);
        // Each pair gets an id of its own, 0xB00 plus its index, so values cannot be mistaken for
        // one another.
        const ObjectId value = IdOf(0xB00 + static_cast<std::uint32_t>(i));
        const HeaderIdAdapterPair& pair = kHeaderIdAdapterPairs[i];
        ApiDatabase* database = database_;
        ASSERT_EQ(kStatusOk, (database->*pair.set)(value));
        ObjectId got = kNullObjectId;
        EXPECT_EQ(value, *(database->*pair.get)(&got));
    }
    // Reads again after all setters have run. If pairs 3 and 7 shared one variable, the first loop
    // would pass but pair 3 would now give the id of 0xB07.
    for (int i = 0; i < kHeaderIdAdapterCount; ++i) {
        ObjectId got = kNullObjectId;
        ApiDatabase* database = database_;
        EXPECT_EQ(IdOf(0xB00 + static_cast<std::uint32_t>(i)), *(database->*kHeaderIdAdapterPairs[i].get)(&got));
    }
    const Point3 origin{1, 2, 3};
    ASSERT_EQ(kStatusOk, database_->SetHeaderUcsOrigin(&origin));
    Point3 got;
    EXPECT_EQ(&got, database_->GetHeaderUcsOrigin(&got));
    EXPECT_EQ(2.0, got.y);
    // The text height accessor is compared with the second entry of the header's reals, which is
    // where it has to read.
    EXPECT_EQ(db_->HeaderVariables()->reals[1], database_->HeaderTextHeight());
}

TEST_F(ApiOpsDatabaseTest, AuditPassCountsObjectsAndKeepsTheImplementation) {
    auto* first = Keep(new ApiObject(), 0xC01);
    auto* second = Keep(new ApiObject(), 0xC02);
    ObjectImpl(first)->SetOpenMode(kOpenModeClosed);
    ObjectImpl(second)->SetOpenMode(kOpenModeClosed);
    IdOf(0xC03);  // a node without object is passed over

    // Static because the hook is a lambda without captures and could not reach an ordinary local.
    // It is emptied before each pass.
    static std::vector<int> modes;
    modes.clear();
    const ObjectAuditHook previous = ObjectAuditHookSet([](ApiObject* object, ApiAuditInfo* info) {
        // Notes whether the object stands open for write during the hook. The pass opens for write
        // when errors are to be repaired and otherwise does not, so two objects give {1, 1} or {0,
        // 0}.
        modes.push_back(ObjectImpl(object)->IsWriteOpen());
        // One error is reported per object, and it is counted as repaired only when repair was
        // asked for. With two objects that makes 2 found and either 0 or 2 repaired.
        ApiAuditInfoErrorsFound(info, 1);
        if (ApiAuditInfoFixErrors(info)) ApiAuditInfoErrorsFixed(info, 1);
        return 0;
    });
    for (int fix : {0, 1}) {
        SCOPED_TRACE(fix);
        modes.clear();
        // Carries the repair setting into the audit information. It is declared ahead of the pass
        // and stays alive until the end of this turn of the loop.
        const int state[1] = {fix};
        auto* info = new ApiAuditInfo();
        // Fetched before the wrapper is deleted, because the implementation outlives it. The test
        // reads its counts once more and then has to release it itself.
        AuditInfoImpl* impl = info->Impl();
        ASSERT_NE(nullptr, impl);
        ApiAuditInfoAttach(info, state);
        EXPECT_EQ(0, ApiDatabaseAudit(database_, info));
        EXPECT_EQ(1, impl->passes);
        // Two and not three: the node 0xC03 exists in the handle table but has no object to audit.
        EXPECT_EQ(2, impl->objectsDone);
        EXPECT_EQ(2, impl->errorsFound);
        EXPECT_EQ(fix ? 2 : 0, impl->errorsFixed);
        EXPECT_EQ((std::vector<int>{fix, fix}), modes);
        // The pass closes what it opened, so the object is back in its former mode.
        EXPECT_EQ(kOpenModeClosed, ObjectImpl(first)->OpenMode());
        // The wrapper's storage goes without touching the implementation.
        delete info;
        EXPECT_EQ(2, impl->objectsDone);
        AuditInfoImplRelease(impl);
    }
    // The hook is shared by the whole process, so the former one is put back for the tests that
    // follow.
    ObjectAuditHookSet(previous);
}

}  // namespace api_object_ops_test
}  // namespace drafter
