// Tests of the implementation-object services: the snapshot-filer cache, snapshot records, erase with
// veto, reactor registration, goodbye, detach, the trailer of every class's filing, and pinning.
#include "database/core/object_services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "database/core/api_object.h"
#include "database/core/handle_node.h"
#include "database/core/handle_table.h"
#include "database/core/object_open.h"
#include "foundation/dictionary.h"
#include "foundation/object_base.h"
#include "foundation/registry_names.h"
#include "foundation/service_objects.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "foundation/stream.h"

namespace drafter {
namespace {

using testing::ExitedWithCode;

// A small object with two filed fields: a through a full snapshot, b through a partial one.
class SampleImpl : public DbObjectImpl {
public:
    explicit SampleImpl(ApiObject* object) : DbObjectImpl(object) {}
    // The header goes first, then 4 bytes of a and 8 of b. The snapshot test counts back from the
    // end of this layout to find a, so a change of order or width must be carried over there.
    int WriteBinary(FilerBase* filer) override {
        DbObjectWriteHeader(this, filer);
        filer->WriteInt32(a);
        return filer->WriteDouble(b);
    }
    int ReadBinary(FilerBase* filer) override {
        DbObjectReadHeader(this, filer);
        filer->ReadInt32(&a);
        return filer->ReadDouble(&b);
    }
    std::int32_t a = 0;
    double b = 0.0;
};

ClassDescriptor* g_sampleDesc = nullptr;

class SampleObject : public ApiObject {
public:
    ClassDescriptor* ClassDesc() const override { return g_sampleDesc; }
};

ObjectBase* SampleFactory() {
    return new SampleObject();
}

class SampleFactoryImpl : public ApiFactoryInterface {
public:
    // Makes a SampleImpl for every class asked for, which is what lets the fixture's Impl cast to
    // SampleImpl without a check.
    DbObjectImpl* Create(ApiClass, ApiObject* object) override { return new SampleImpl(object); }
    DatabaseImplInterface* CreateDatabase(ApiDatabase*) override { return nullptr; }
};

// Undo log over a memory stream.
struct UndoLog {
    static inline PagedFile* stream = nullptr;
    static inline int records = 0;
    // Begins each undo record: writes the two-byte code, low byte first, and returns the stream,
    // to which the closing object appends the rest. With a null stream it returns null and counts
    // nothing, which is how a test turns the log off.
    static PagedFile* Open(std::uint16_t code) {
        if (!stream) return nullptr;
        ++records;
        const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(code >> 8)};
        StreamWrite(bytes, 1, 2, stream);
        return stream;
    }
    static void End() {}
};

struct UndoSwitch {
    static inline int on = 1;
    static int Enabled(const DbObjectImpl*) { return on; }
};

struct Notices {
    static inline int eraseVeto = 0;
    static inline std::vector<std::string> log;
    // What this returns decides the erase: 0 lets it go on, while a veto such as 77 stops it and
    // reaches the caller unchanged as the status.
    static int Erase(ApiObject*, int flag) {
        log.push_back("erase " + std::to_string(flag));
        return eraseVeto;
    }
    static int EntityErase(ApiObject*, int flag) {
        log.push_back("entity-erase " + std::to_string(flag));
        return 0;
    }
};

struct Paging {
    static inline std::vector<std::string> log;
    // Only logs the call; no paging list is kept. The second argument tells the two ways of
    // pushing apart, and the log keeps that difference as "push stale".
    static void Push(DbObjectImpl*, int stale) { log.push_back(stale ? "push stale" : "push"); }
    static void Unlink(DbObjectImpl*) { log.push_back("unlink"); }
};

class LogReactor : public ObjectReactor {
public:
    void Goodbye(ApiObject*) override { ++goodbyes; }
    void Modified(ApiObject*) override { ++modified; }
    int goodbyes = 0;
    int modified = 0;
};

class ServicesFixture : public testing::Test {
protected:
    void SetUp() override {
        // In this style GoogleTest starts the test program anew for the child of a death test, and
        // that child runs SetUp and the test body again up to the fatal statement.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // The class table must exist before classes are entered in it, and ClassResolveAll comes
        // after the last registration because ServicesSampleObject names its parent by text. The
        // factory is in place before a test makes its first object, as it supplies the
        // implementation part.
        ASSERT_NE(nullptr, ClassTableCreate());
        ASSERT_NE(nullptr, RootClassRegister());
        ApiObjectClassesRegister();
        ObjectReactorClassRegister();
        PersistentReactorEntryClassRegister();
        g_sampleDesc =
            ClassRegister("ServicesSampleObject", "ApiObject", 0, &SampleFactory, nullptr, nullptr);
        ClassResolveAll();
        previousFactory_ = ObjectFactoryInstall(&factory_);
        HandleTableInit(&table_, nullptr);
        SnapshotFilerCacheShutdown();
        UndoSwitch::on = 1;
        oldEnabled_ = DbObjectSetUndoEnabledHook(&UndoSwitch::Enabled);
        log_ = StreamOpen(nullptr, "t");
        UndoLog::stream = log_;
        UndoLog::records = 0;
        UndoLogHooksSet(&UndoLog::Open, &UndoLog::End);
        Notices::eraseVeto = 0;
        Notices::log.clear();
        ApiObjectNotices notices;
        notices.erase = &Notices::Erase;
        notices.entityErase = &Notices::EntityErase;
        oldNotices_ = ApiObjectNoticesSet(notices);
        Paging::log.clear();
        oldPush_ = PagingSetListPushFrontHook(&Paging::Push);
        oldUnlink_ = PagingSetListUnlinkHook(&Paging::Unlink);
    }
    void TearDown() override {
        for (ApiObject* object : objects_) {
            // Cuts the link to the node before the object is deleted, so that the deletion has no
            // node to work on. The table with the nodes goes afterwards, and the filer cache only
            // once no object can hold a snapshot from it.
            ObjectImpl(object)->SetNode(nullptr);
            delete object;
        }
        HandleTableDestroy(&table_);
        SnapshotFilerCacheShutdown();
        UndoLogHooksSet(nullptr, nullptr);
        // Closes the stream through log_, not UndoLog::stream, because a test may have set the
        // latter to null. The hooks are cleared one step earlier, so no undo record can be opened
        // on a closed stream.
        StreamClose(log_);
        ApiObjectNoticesSet(oldNotices_);
        DbObjectSetUndoEnabledHook(oldEnabled_);
        PagingSetListPushFrontHook(oldPush_);
        PagingSetListUnlinkHook(oldUnlink_);
        ObjectFactoryInstall(previousFactory_);
        ClassTableDestroy();
        ServiceRegistryDelete();
    }

    // A new object attached to a fresh node (open for write, new).
    SampleObject* AddNew(ObjectId* id = nullptr) {
        auto* object = new SampleObject();
        objects_.push_back(object);
        HandleNode* node = nullptr;
        EXPECT_EQ(kStatusOk, HandleTableFindOrCreate(&table_, Handle64{nextHandle_++, 0}, &node));
        DbObjectAttach(ObjectImpl(object), node);
        if (id) *id = ObjectIdFromNode(node);
        return object;
    }
    // An attached object closed once and opened for write again: changes are recorded.
    SampleObject* AddOpen(ObjectId* id = nullptr) {
        SampleObject* object = AddNew(id);
        // Closing and reopening is needed because an object still marked new records no undo. The
        // switch is saved and put back rather than set to 1, so a test that turned undo off
        // beforehand still has it off afterwards.
        const int on = UndoSwitch::on;
        UndoSwitch::on = 0;  // the creation records stay out of the log
        EXPECT_EQ(kStatusOk, ObjectClose(object));
        UndoSwitch::on = on;
        EXPECT_EQ(kStatusOk, ObjectImpl(object)->Open(kOpenForWrite, 0, 0));
        return object;
    }
    static SampleImpl* Impl(ApiObject* object) { return static_cast<SampleImpl*>(ObjectImpl(object)); }
    static HandleNode* Node(ApiObject* object) { return HandleNodeResolve(ObjectImpl(object)->Node()); }
    static UndoSnapshotFiler* Snapshot(ApiObject* object) {
        return AsSnapshotFiler(DbObjectUndoSnapshot(ObjectImpl(object)));
    }

    SampleFactoryImpl factory_;
    HandleTable table_{};
    std::vector<ApiObject*> objects_;
    std::uint32_t nextHandle_ = 0x30;
    PagedFile* log_ = nullptr;

private:
    ApiFactoryInterface* previousFactory_ = nullptr;
    DbObjectUndoEnabledHook oldEnabled_ = nullptr;
    ApiObjectNotices oldNotices_;
    PagingListPushHook oldPush_ = nullptr;
    PagingListUnlinkHook oldUnlink_ = nullptr;
};

using DbObjectServicesTest = ServicesFixture;
using DbObjectServicesDeathTest = ServicesFixture;
using ObjectPinTest = ServicesFixture;

// Copies the bytes instead of casting the pointer, as fields of a record can be unaligned: the
// class token sits at offset 2. offset + 4 must not exceed the filer's size.
std::int32_t Int32At(const UndoSnapshotFiler* filer, std::size_t offset) {
    std::int32_t v = 0;
    std::memcpy(&v, filer->Data() + offset, 4);
    return v;
}
std::uint16_t UInt16At(const UndoSnapshotFiler* filer, std::size_t offset) {
    std::uint16_t v = 0;
    std::memcpy(&v, filer->Data() + offset, 2);
    return v;
}

// ---- Class tokens and the snapshot-filer cache ---------------------------------------------------------

TEST_F(DbObjectServicesTest, ClassTokensAreTableSlotsBothWays) {
    const std::uint32_t token = ClassTokenOf(g_sampleDesc);
    ASSERT_NE(token, 0u);
    EXPECT_EQ(ClassFromToken(token), g_sampleDesc);
    EXPECT_NE(ClassTokenOf(ApiObjectClassDesc()), token);
    EXPECT_EQ(ClassTokenOf(nullptr), 0u);
    EXPECT_EQ(ClassFromToken(0), nullptr);
    EXPECT_EQ(ClassFromToken(100000), nullptr) << "a token past the table names no class";
}

TEST_F(DbObjectServicesTest, CacheHoldsFourFilersAndAFifthIsDeletedOnRelease) {
    std::vector<UndoSnapshotFiler*> filers;
    // All five are held at once. The cache keeps four, and the fifth is a filer outside it, which
    // is why neither count goes above 4.
    for (int i = 0; i < 5; ++i) {
        filers.push_back(SnapshotFilerGet(64));
        ASSERT_NE(filers.back(), nullptr);
    }
    EXPECT_EQ(SnapshotFilerCacheCount(), 4);
    EXPECT_EQ(SnapshotFilerCacheInUse(), 4);
    // After this loop filers[4] points at a deleted object; filers[0] can still be used because
    // the cache keeps it.
    for (UndoSnapshotFiler* filer : filers)
        SnapshotFilerRelease(filer);  // the fifth is deleted (ASan checks)
    EXPECT_EQ(SnapshotFilerCacheInUse(), 0);

    // A released cached filer comes back re-armed with the new code, holding no bytes.
    filers[0]->WriteInt32(7);
    filers[0]->SetAux(99);
    UndoSnapshotFiler* again = SnapshotFilerGet(8);
    EXPECT_EQ(again, filers[0]);
    EXPECT_EQ(again->Code(), 8u);
    EXPECT_EQ(again->Size(), 0u);
    EXPECT_EQ(again->Aux(), 0u);
    SnapshotFilerRelease(again);
}

// ---- Snapshot records ----------------------------------------------------------------------------------

TEST_F(DbObjectServicesTest, OneFullSnapshotPerOpenThenPartialRecordsChainBack) {
    SampleObject* object = AddOpen();
    SampleImpl* impl = Impl(object);
    impl->a = 5;
    impl->b = 2.5;
    // The notice comes before the change, so the snapshot keeps a = 5. The second notice finds a
    // full snapshot already held and adds nothing, although a is 6 by then.
    DbObjectNotifyWriter(impl, 1, 1, 64);
    impl->a = 6;
    DbObjectNotifyWriter(impl, 1, 1, 64);  // a full snapshot is held: nothing more
    UndoSnapshotFiler* filer = Snapshot(object);
    ASSERT_NE(filer, nullptr);
    EXPECT_EQ(impl->Flags() & kDbFlagUndoKindMask, kDbFlagUndoFull);

    // The full record at offset 0: type, class token, then the state as the class writes it (a = 5).
    EXPECT_EQ(UInt16At(filer, 0), 64);
    EXPECT_EQ(static_cast<std::uint32_t>(Int32At(filer, 2)), ClassTokenOf(g_sampleDesc));
    MemoryFiler state;
    // Serves only to learn how long the state is. a is 6 by now, but the fields have fixed widths,
    // so the size is the same as in the snapshot; the record adds 2 bytes of type and 4 of class
    // token.
    ASSERT_EQ(kStatusOk, DbObjectWriteFullState(impl, &state));
    const std::uint32_t fullSize = filer->Size();
    ASSERT_EQ(fullSize, 6 + state.Size());
    // Counted from the end: 2 bytes of trailer count, 8 of b, 4 of a.
    EXPECT_EQ(Int32At(filer, fullSize - 2 - 8 - 4), 5) << "the old value of a";
    EXPECT_EQ(filer->Aux(), 0u);

    // A partial record starts with the full record's offset and carries the kind plus 0x0800.
    UndoSnapshotFiler* partial = DbObjectBeginPartialRecord(impl, 64);
    ASSERT_EQ(partial, filer);
    EXPECT_EQ(filer->Size(), fullSize + 6);
    EXPECT_EQ(Int32At(filer, fullSize), 0);
    EXPECT_EQ(UInt16At(filer, fullSize + 4), 0x0840);
    EXPECT_EQ(filer->Aux(), fullSize);
    EXPECT_EQ(impl->Flags() & kDbFlagUndoKindMask, kDbFlagUndoFull | kDbFlagUndoPartial);
    ASSERT_EQ(kStatusOk, ObjectClose(object));
}

TEST_F(DbObjectServicesTest, NoSnapshotWithoutNodeNewObjectOrUndoOff) {
    auto* loose = new SampleObject();  // no node
    objects_.push_back(loose);
    DbObjectNotifyWriter(ObjectImpl(loose), 1, 1, 64);
    EXPECT_EQ(DbObjectUndoSnapshot(ObjectImpl(loose)), nullptr);

    SampleObject* fresh = AddNew();
    DbObjectNotifyWriter(ObjectImpl(fresh), 1, 1, 64);
    EXPECT_EQ(DbObjectUndoSnapshot(ObjectImpl(fresh)), nullptr) << "a new object records no undo";

    UndoSwitch::on = 0;
    SampleObject* object = AddOpen();
    EXPECT_EQ(DbObjectBeginPartialRecord(ObjectImpl(object), 64), nullptr);
    EXPECT_NE(ObjectImpl(object)->Flags() & kDbFlagModified, 0u) << "the change is still recorded";
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    EXPECT_EQ(SnapshotFilerCacheInUse(), 0);
}

TEST_F(DbObjectServicesTest, CloseAppendsTrailerAndRecordAndGivesTheFilerBack) {
    ObjectId id = kNullObjectId;
    SampleObject* object = AddOpen(&id);
    DbObjectNotifyWriter(ObjectImpl(object), 1, 1, 64);
    // Adds a second record so that Aux is no longer 0; otherwise the trailer check could not tell
    // the last record's offset from a plain zero.
    DbObjectBeginPartialRecord(ObjectImpl(object), 64);
    UndoSnapshotFiler* filer = Snapshot(object);
    ASSERT_NE(filer, nullptr);
    // Read before the close, because closing hands the filer back to the cache.
    const std::uint32_t lastRecord = filer->Aux();
    const std::uint32_t size = filer->Size();
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    EXPECT_EQ(UndoLog::records, 1);
    EXPECT_EQ(SnapshotFilerCacheInUse(), 0);

    // code, id, 1, length, bytes; the last four bytes are the trailer.
    const long end = StreamTell(log_);
    // UndoLog::Open wrote the 2 bytes of code; the close adds 4 of id, a byte 1, 4 of length and
    // the snapshot with its 4-byte trailer. That puts the id at 2, the single byte at 6, the
    // length at 7 and the data at 11, and the length counts the trailer too.
    ASSERT_EQ(end, static_cast<long>(2 + 4 + 1 + 4 + size + 4));
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(end));
    StreamSeek(log_, 0, 0);
    StreamRead(bytes.data(), 1, bytes.size(), log_);
    std::uint32_t loggedId = 0;
    std::uint32_t length = 0;
    std::uint32_t trailer = 0;
    std::memcpy(&loggedId, &bytes[2], 4);
    std::memcpy(&length, &bytes[7], 4);
    std::memcpy(&trailer, &bytes[bytes.size() - 4], 4);
    EXPECT_EQ(loggedId, id);
    EXPECT_EQ(bytes[6], 1);
    EXPECT_EQ(length, size + 4);
    EXPECT_EQ(trailer, lastRecord);
}

TEST_F(DbObjectServicesTest, WithUndoLogOffTheSnapshotIsStillGivenBack) {
    // UndoLog::Open now returns null. The close must still succeed and release the filer, or the
    // four cache places would fill up with objects closed while the log is off.
    UndoLog::stream = nullptr;
    SampleObject* object = AddOpen();
    DbObjectNotifyWriter(ObjectImpl(object), 1, 1, 64);
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    EXPECT_EQ(UndoLog::records, 0);
    EXPECT_EQ(SnapshotFilerCacheInUse(), 0);
    EXPECT_EQ(DbObjectUndoSnapshot(ObjectImpl(object)), nullptr);
}

// ---- Erase ------------------------------------------------------------------------------------------

TEST_F(DbObjectServicesTest, EraseStatesAndVeto) {
    // A row that asks for the state the object already has returns kStatusOk without asking the
    // notice or setting kDbFlagEraseChanged. A veto is asked for but changes nothing, and its
    // value 77 is the status returned.
    struct Case {
        const char* name;
        int startErased;
        int flag;
        int veto;
        int status;
        int erasedAfter;
        bool toggled;
        bool asked;
    };
    const Case cases[] = {
        {"erase", 0, 1, 0, kStatusOk, 1, true, true},
        {"unerase", 1, 0, 0, kStatusOk, 0, true, true},
        {"erase an erased object", 1, 1, 0, kStatusOk, 1, false, false},
        {"unerase a live object", 0, 0, 0, kStatusOk, 0, false, false},
        {"vetoed erase", 0, 1, 77, 77, 0, false, true},
        {"vetoed unerase", 1, 0, 77, 77, 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Notices::log.clear();
        Notices::eraseVeto = c.veto;
        SampleObject* object = AddOpen();
        // Sets the node's bit directly, since going through DbObjectErase would also log a notice
        // and set the flag that the row checks.
        if (c.startErased) Node(object)->flags |= kHandleNodeErased;
        EXPECT_EQ(DbObjectErase(ObjectImpl(object), c.flag), c.status);
        EXPECT_EQ(HandleNodeIsErased(Node(object)), c.erasedAfter);
        EXPECT_EQ((ObjectImpl(object)->Flags() & kDbFlagEraseChanged) != 0, c.toggled);
        EXPECT_EQ(!Notices::log.empty(), c.asked);
        EXPECT_EQ(DbObjectUndoSnapshot(ObjectImpl(object)), nullptr) << "an erase takes no snapshot";
        Notices::eraseVeto = 0;
        // Brings node and flags back to a live, unchanged object, so that the close does not have
        // an erase to deal with.
        Node(object)->flags &= ~kHandleNodeErased;
        ObjectImpl(object)->SetFlags(ObjectImpl(object)->Flags() & ~kDbFlagEraseChanged);
        ASSERT_EQ(kStatusOk, ObjectClose(object));
    }
}

TEST_F(DbObjectServicesTest, EraseWithoutNodeAnswers124AndEntityHookRunsFirst) {
    auto* loose = new SampleObject();
    objects_.push_back(loose);
    EXPECT_EQ(DbObjectErase(ObjectImpl(loose), 1), kStatusNoHandle);

    SampleObject* object = AddOpen();
    ObjectImpl(object)->SetFlags(ObjectImpl(object)->Flags() | kDbFlagEntity);
    EXPECT_EQ(DbObjectErase(ObjectImpl(object), 1), kStatusOk);
    EXPECT_EQ(Notices::log, (std::vector<std::string>{"entity-erase 1", "erase 1"}));
    ObjectImpl(object)->SetFlags(ObjectImpl(object)->Flags() & ~kDbFlagEntity);
    ASSERT_EQ(kStatusOk, ObjectClose(object));
}

TEST_F(DbObjectServicesDeathTest, EraseOfAReaderOpenIsFatal) {
    ObjectId id = kNullObjectId;
    SampleObject* object = AddNew(&id);
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    ASSERT_EQ(kStatusOk, ObjectImpl(object)->Open(kOpenForRead, 0, 0));
    // The fatal exit happens in a child process, so the object in this one is still open for
    // reading and has to be closed.
    EXPECT_EXIT(DbObjectErase(ObjectImpl(object), 1), ExitedWithCode(1), "");
    ASSERT_EQ(kStatusOk, ObjectClose(object));
}

// ---- Reactors -----------------------------------------------------------------------------------------

TEST_F(DbObjectServicesTest, AddReactorMakesTheListOnceAndMarksTheNode) {
    SampleObject* object = AddOpen();
    LogReactor reactor;
    EXPECT_EQ(DbObjectAddReactor(ObjectImpl(object), &reactor), kStatusOk);
    // Adding the same reactor again succeeds but leaves a single entry in the list.
    EXPECT_EQ(DbObjectAddReactor(ObjectImpl(object), &reactor), kStatusOk);
    ASSERT_NE(DbObjectGetReactorList(ObjectImpl(object)), nullptr);
    EXPECT_EQ(DbObjectGetReactorList(ObjectImpl(object))->Count(), 1);
    EXPECT_NE(Node(object)->flags & kHandleNodeHasReactors, 0);
    EXPECT_EQ(DbObjectAddReactor(ObjectImpl(object), nullptr), kStatusNullArgument);
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    // The reactor is a local and the object lives until TearDown, so it has to leave the list
    // first. The object is already closed; the mode is set by hand to let the removal run as on an
    // object open for write.
    ObjectImpl(object)->SetOpenMode(kOpenModeWrite);
    ObjectImpl(object)->RemoveReactor(&reactor);
    ObjectImpl(object)->SetOpenMode(kOpenModeClosed);
}

TEST_F(DbObjectServicesTest, ReactorListComesFromTheModelServiceEntry) {
    Dictionary* registry = ServiceRegistryGet();
    ASSERT_NE(registry, nullptr);
    if (!registry->FindText(kModelServiceDirectoryName)) {
        registry->AddText(kModelServiceDirectoryName, DictionaryNew(0, 1, 0), nullptr);
    }
    ServiceDirectory* directory = ServiceDirectoryFind(kModelServiceDirectoryName);
    ASSERT_NE(directory, nullptr);
    SampleObject* first = AddOpen();
    SampleObject* second = AddOpen();
    LogReactor reactor;
    ASSERT_EQ(DbObjectAddReactor(ObjectImpl(first), &reactor), kStatusOk);
    ObjectBase* entry = directory->FindText(kReactorListServiceEntryName);
    ASSERT_NE(entry, nullptr) << "entered on the first ask";
    ASSERT_EQ(DbObjectAddPersistentReactor(ObjectImpl(second), 0x44), kStatusOk);
    EXPECT_EQ(directory->FindText(kReactorListServiceEntryName), entry) << "and used again";
    EXPECT_NE(DbObjectGetReactorList(ObjectImpl(first)), DbObjectGetReactorList(ObjectImpl(second)))
        << "a list of its own for every object";
    ObjectImpl(first)->RemoveReactor(&reactor);
    ASSERT_EQ(kStatusOk, ObjectClose(first));
    ASSERT_EQ(kStatusOk, ObjectClose(second));
}

TEST_F(DbObjectServicesTest, PersistentReactorOnceWithPartialUndoRecordAndEmptyEntryReused) {
    SampleObject* object = AddOpen();
    DbObjectImpl* impl = ObjectImpl(object);
    EXPECT_EQ(DbObjectAddPersistentReactor(impl, kNullObjectId), kStatusOk);
    EXPECT_EQ(DbObjectGetReactorList(impl), nullptr) << "a null id does nothing";

    EXPECT_EQ(DbObjectAddPersistentReactor(impl, 0x51), kStatusOk);
    // A repeat of the id adds neither a list entry nor an undo record, as the size check on the
    // filer shows.
    EXPECT_EQ(DbObjectAddPersistentReactor(impl, 0x51), kStatusOk);
    ASSERT_NE(DbObjectGetReactorList(impl), nullptr);
    EXPECT_EQ(DbObjectGetReactorList(impl)->Count(), 1);

    // One partial record: type, root class token, property 2 (replay removes it), the id.
    UndoSnapshotFiler* filer = Snapshot(object);
    ASSERT_NE(filer, nullptr);
    // This being the first record in the filer, it has no offset in front: type at 0, token at 2,
    // property at 6, id at 8, 12 bytes in all.
    ASSERT_EQ(filer->Size(), 2u + 4 + 2 + 4);
    EXPECT_EQ(UInt16At(filer, 0), 0x0840);
    EXPECT_EQ(static_cast<std::uint32_t>(Int32At(filer, 2)), ClassTokenOf(ApiObjectClassDesc()));
    EXPECT_EQ(UInt16At(filer, 6), 2);
    EXPECT_EQ(Int32At(filer, 8), 0x51);

    // An entry whose id was cleared is used again instead of a new one.
    static_cast<PersistentReactorEntry*>(DbObjectGetReactorList(impl)->At(0))->id = kNullObjectId;
    EXPECT_EQ(DbObjectAddPersistentReactor(impl, 0x52), kStatusOk);
    EXPECT_EQ(DbObjectGetReactorList(impl)->Count(), 1);
    EXPECT_EQ(DbObjectGetReactorList(impl)->At(0)->PersistentReactorId(), 0x52u);
    ASSERT_EQ(kStatusOk, ObjectClose(object));
}

TEST_F(DbObjectServicesTest, GoodbyeTellsEveryReactorAndDropsTheList) {
    SampleObject* object = AddNew();
    DbObjectImpl* impl = ObjectImpl(object);
    LogReactor a;
    LogReactor b;
    ASSERT_EQ(DbObjectAddReactor(impl, &a), kStatusOk);
    ASSERT_EQ(DbObjectAddReactor(impl, &b), kStatusOk);
    ASSERT_EQ(DbObjectAddPersistentReactor(impl, 0x61), kStatusOk);
    ASSERT_NE(impl->Flags() & kDbFlagNew, 0u);
    // Goodbye drops the list, so the local reactors need no RemoveReactor before they go out of
    // scope.
    DbObjectGoodbye(impl);
    EXPECT_EQ(a.goodbyes, 1);
    EXPECT_EQ(b.goodbyes, 1);
    EXPECT_EQ(DbObjectGetReactorList(impl), nullptr);
    EXPECT_EQ(impl->BaseSlotIndex(kDbSlotReactors), 0);
    EXPECT_EQ(impl->Flags() & kDbFlagNew, 0u);
    DbObjectGoodbye(impl);  // without a list: only the flag
    ASSERT_EQ(kStatusOk, ObjectClose(object));
}

TEST_F(DbObjectServicesDeathTest, GoodbyeOfAClosedObjectIsFatal) {
    SampleObject* object = AddNew();
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    EXPECT_EXIT(DbObjectGoodbye(ObjectImpl(object)), ExitedWithCode(1), "");
    EXPECT_EXIT(DbObjectAssertOpenAlt(ObjectImpl(object)), ExitedWithCode(1), "");
}

// ---- Owner, detach --------------------------------------------------------------------------------------

TEST_F(DbObjectServicesTest, OwnerMarkedOnlyWhenAFirstOwnerArrives) {
    SampleObject* object = AddNew();
    DbObjectImpl* impl = ObjectImpl(object);
    // Clears the flag first, as the new object may carry it already; only then can the check tell
    // that the first owner set it.
    impl->SetFlags(impl->Flags() & ~kDbFlagAppendNotice);
    DbObjectSetOwnerIdMarked(impl, 0x11);
    EXPECT_NE(impl->Flags() & kDbFlagAppendNotice, 0u);
    EXPECT_EQ(DbObjectGetOwnerId(impl), 0x11u);
    impl->SetFlags(impl->Flags() & ~kDbFlagAppendNotice);
    DbObjectSetOwnerIdMarked(impl, 0x12);  // had an owner already
    EXPECT_EQ(impl->Flags() & kDbFlagAppendNotice, 0u);
    EXPECT_EQ(DbObjectGetOwnerId(impl), 0x12u);
    ASSERT_EQ(kStatusOk, ObjectClose(object));
}

TEST_F(DbObjectServicesTest, DetachEmptiesTheNodeAndLeavesThePagingList) {
    ObjectId id = kNullObjectId;
    SampleObject* object = AddNew(&id);
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    DbObjectImpl* impl = ObjectImpl(object);
    impl->SetFlags(impl->Flags() | kDbFlagPageable);
    // Fetched before the detach, which sets the object's node pointer to null.
    HandleNode* node = HandleNodeResolve(impl->Node());
    Paging::log.clear();
    DbObjectDetach(impl);
    EXPECT_EQ(impl->Node(), nullptr);
    EXPECT_EQ(node->word0, 0u);
    EXPECT_NE(node->flags & kHandleNodeResident, 0);
    EXPECT_EQ(Paging::log, (std::vector<std::string>{"unlink"}));
    ApiObject* opened = nullptr;
    // The id still leads to the node, but with word0 empty there is no object behind it, hence
    // kStatusNoObject.
    EXPECT_EQ(ObjectOpen(&opened, id, kOpenForRead, 0), kStatusNoObject);
}

// ---- Trailer
// -----------------------------------------------------------------------------------------------

class NoOwnerFiler : public MemoryFiler {
public:
    FilerKind Kind() const override { return kFilerKindNoOwner; }
};

struct ExtWriter {
    static inline int calls = 0;
    // Writes a count of 1 and one byte of data, 3 bytes in all, which the size check relies on.
    // The writer supplies the count itself, so the trailer adds none of its own.
    static int Write(ObjectBase*, FilerBase* filer) {
        ++calls;
        filer->WriteInt16(1);
        return filer->WriteByte(0xEE);
    }
};

TEST_F(DbObjectServicesTest, TrailerFilesCountZeroExceptForKind4) {
    SampleObject* object = AddNew();
    MemoryFiler memory;
    // These 4 bytes put the trailer's count at offset 4, and the read below has to seek there to
    // skip them.
    memory.WriteInt32(0x1234);  // the class's own fields come first
    ASSERT_EQ(DbObjectWriteTrailer(ObjectImpl(object), &memory), kStatusOk);
    ASSERT_EQ(memory.Size(), 6u);
    EXPECT_EQ(memory.Data()[4], 0);
    EXPECT_EQ(memory.Data()[5], 0);

    NoOwnerFiler noOwner;
    ASSERT_EQ(DbObjectWriteTrailer(ObjectImpl(object), &noOwner), kStatusOk);
    EXPECT_EQ(noOwner.Size(), 0u);

    // The reading twin consumes exactly the count.
    memory.Seek(4, 0);
    ASSERT_EQ(DbObjectReadTrailer(ObjectImpl(object), &memory), kStatusOk);
    EXPECT_EQ(MemBufferTell(memory.Buffer()), 6u);
    ASSERT_EQ(kStatusOk, ObjectClose(object));
}

TEST_F(DbObjectServicesTest, ExtendedDataGoesThroughItsWriterAndIsNeverDroppedSilently) {
    SampleObject* object = AddNew();
    DbObjectImpl* impl = ObjectImpl(object);
    ASSERT_EQ(DbObjectSetExtData(impl, new ObjectReactor()), kStatusOk);  // any store object

    MemoryFiler without;
    EXPECT_EQ(DbObjectWriteTrailer(impl, &without), kStatusFailed) << "no writer: a failure, not a count 0";

    ExtWriter::calls = 0;
    ExtDataFilingHooksSet(&ExtWriter::Write, nullptr);
    MemoryFiler with;
    EXPECT_EQ(DbObjectWriteTrailer(impl, &with), kStatusOk);
    EXPECT_EQ(ExtWriter::calls, 1);
    EXPECT_EQ(with.Size(), 3u);
    ExtDataFilingHooksSet(nullptr, nullptr);
    ASSERT_EQ(kStatusOk, ObjectClose(object));
}

// ---- Pinning -------------------------------------------------------------------------------------------

TEST_F(ObjectPinTest, PinIsOneBitNotACount) {
    ObjectId id = kNullObjectId;
    SampleObject* object = AddNew(&id);
    // Pinned twice and unpinned once: code that nests pins cannot rely on the outer pin after the
    // inner unpin.
    EXPECT_EQ(ObjectPin(id), object);
    EXPECT_EQ(ObjectPin(id), object);
    EXPECT_TRUE(ObjectIsPinned(id));
    ObjectUnpin(id);
    EXPECT_FALSE(ObjectIsPinned(id)) << "the first unpin clears the pin whatever the nesting";
    ASSERT_EQ(kStatusOk, ObjectClose(object));
}

TEST_F(ObjectPinTest, ClosedPageableObjectLeavesAndRejoinsThePagingList) {
    struct Case {
        std::uint16_t state;
        const char* push;
    };
    for (const Case& c :
         {Case{kHandleNodeStateResidentOnly, "push stale"}, Case{kHandleNodeStateInFile, "push"}}) {
        ObjectId id = kNullObjectId;
        SampleObject* object = AddNew(&id);
        ASSERT_EQ(kStatusOk, ObjectClose(object));
        // The object is made pageable after the close, and the log is cleared, so the two entries
        // come from pin and unpin alone: off the list while pinned, back on it afterwards. A
        // resident-only state goes back as stale, an in-file state as plain.
        ObjectImpl(object)->SetFlags(ObjectImpl(object)->Flags() | kDbFlagPageable);
        Node(object)->flags =
            static_cast<std::uint16_t>((Node(object)->flags & ~kHandleNodeStateMask) | c.state);
        Paging::log.clear();
        EXPECT_EQ(ObjectPin(id), object);
        ObjectUnpin(id);
        EXPECT_EQ(Paging::log, (std::vector<std::string>{"unlink", c.push}));
    }

    // An open pageable object is not on the list: pinning leaves the list alone.
    ObjectId id = kNullObjectId;
    SampleObject* open = AddNew(&id);
    ObjectImpl(open)->SetFlags(ObjectImpl(open)->Flags() | kDbFlagPageable);
    Paging::log.clear();
    ObjectPin(id);
    ObjectUnpin(id);
    EXPECT_TRUE(Paging::log.empty());
    ASSERT_EQ(kStatusOk, ObjectClose(open));
}

TEST_F(ObjectPinTest, NothingToPinAnswersNull) {
    EXPECT_EQ(ObjectPin(kNullObjectId), nullptr);
    ObjectUnpin(kNullObjectId);  // harmless

    // A node in the drawing file whose object cannot be loaded (no file reader).
    HandleNode* node = nullptr;
    ASSERT_EQ(kStatusOk, HandleTableFindOrCreate(&table_, Handle64{0x900, 0}, &node));
    // Builds a node that says its object is in the file while none is in memory, so the pin has to
    // try a load. When that fails, the pin bit must not stay behind.
    node->flags = kHandleNodeStateInFile;
    node->word0 = 0x100;
    const ObjectId id = ObjectIdFromNode(node);
    EXPECT_EQ(ObjectPin(id), nullptr);
    EXPECT_FALSE(ObjectIsPinned(id));
    // Puts the node back to its fresh state, so that the table's destruction does not find the
    // made-up word0.
    node->flags = kHandleNodeFreshFlags;
    node->word0 = 0;
}

}  // namespace
}  // namespace drafter
