// Tests of open and close: the open-mode byte, refusals, vetoes, undo recording at close, reactor notices,
// extended data, the paging seam and the typed opens.
#include "database/core/object_open.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "database/core/handle_node.h"
#include "database/core/handle_table.h"
#include "foundation/object_base.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"

namespace drafter {
namespace object_open_test {
namespace {

using testing::ExitedWithCode;

// Shared by the veto object, the reactors and the paging hooks, so that one comparison can check
// the order of calls across all three.
std::vector<std::string> g_log;

// An implementation that notes what its after-close operation saw.
class ProbeImpl : public DbObjectImpl {
public:
    explicit ProbeImpl(ApiObject* object) : DbObjectImpl(object) {}
    // Keeps the low flags as they stand during the call. The close clears the per-open flags, so
    // afterwards the object no longer shows what its implementation was able to see.
    void AfterClose() override {
        ++afterCloseCalls;
        flagsAtAfterClose = Flags() & kDbFlagLowMask;
    }
    int afterCloseCalls = 0;
    std::uint32_t flagsAtAfterClose = 0;
};

class ProbeFactory : public ApiFactoryInterface {
public:
    // Ignores the class asked for, so each object made under this factory carries a ProbeImpl. The
    // cast in the fixture's Impl() relies on that.
    DbObjectImpl* Create(ApiClass, ApiObject* object) override { return new ProbeImpl(object); }
    DatabaseImplInterface* CreateDatabase(ApiDatabase*) override { return nullptr; }
};

// A public object whose notifications can veto, and which notes whether flag 0x1000 was set during them.
class VetoObject : public ApiObject {
public:
    // A non-zero answer refuses the open and becomes its status. The flag is sampled here because
    // an open that set it clears it again before returning.
    int OpenNotify(int mode) override {
        g_log.push_back("open-notify " + std::to_string(mode));
        upgradingSeen = (ObjectImpl(this)->Flags() & kDbFlagUpgrading) != 0;
        return openVeto;
    }
    // A non-zero answer keeps a live object open, but an erased one is closed all the same and the
    // value comes back as the status.
    int CloseNotify() override {
        g_log.push_back("close-notify");
        return closeVeto;
    }
    int openVeto = 0;
    int closeVeto = 0;
    bool upgradingSeen = false;
};

// A public object of no registered class: typed opens let it pass.
class UnclassedObject : public ApiObject {
public:
    ClassDescriptor* ClassDesc() const override { return nullptr; }
};

// Logs every close notice as "name:notice"; an action may run inside the modified notice.
class LogReactor : public ObjectReactor {
public:
    explicit LogReactor(std::string name) : name_(std::move(name)) {}
    void Undone(ApiObject*) override { g_log.push_back(name_ + ":undone"); }
    void ExtDataChanged(ApiObject*) override { g_log.push_back(name_ + ":xdata"); }
    void Erased(ApiObject*, int erased) override {
        g_log.push_back(name_ + ":erased " + std::to_string(erased));
    }
    // Logs before running the action, so whatever the action causes comes after this entry in the
    // log. An empty action is skipped; calling an empty std::function would throw.
    void ModifiedAtClose(ApiObject* object) override {
        g_log.push_back(name_ + ":modified");
        if (action) action(object);
    }
    std::function<void(ApiObject*)> action;

private:
    std::string name_;
};

// Undo hooks: note each recorded kind; the snapshot stand-in is a plain reactor object.
struct UndoFake {
    // The members are static because the hooks are plain function pointers with no room for a
    // context. For the same reason their values survive a test and are reset in SetUp.
    static inline int enabled = 0;
    static inline std::vector<int> kinds;
    static inline int appended = 0;
    static int Enabled(const DbObjectImpl*) { return enabled; }
    // Notes each kind but attaches a snapshot only when none is there. Several recordings in one
    // close thus share one snapshot, and the flush at the end appends once.
    static int Take(DbObjectImpl* impl, int, int kind) {
        kinds.push_back(kind);
        if (!DbObjectUndoSnapshot(impl)) DbObjectSetUndoSnapshot(impl, new ObjectReactor());
        return kStatusOk;
    }
    static int Append(DbObjectImpl*, ObjectBase*) {
        ++appended;
        return kStatusOk;
    }
};

// Paging hooks: log each call; the page-out answers a chosen result.
struct PagingFake {
    // The answer the page-out hook gives: 0 stands for a page-out that did not happen, after which
    // the object is put back on the list, and 1 for one that did.
    static inline int pageOutResult = 0;
    static void Push(DbObjectImpl*, int stale) { g_log.push_back(stale ? "push stale" : "push"); }
    static void Unlink(DbObjectImpl*) { g_log.push_back("unlink"); }
    static int PageOut(DbObjectImpl*, int release) {
        g_log.push_back("page-out " + std::to_string(release));
        return pageOutResult;
    }
};

struct Suppress {
    static inline int suppressed = 0;
    static int Query(const DbObjectImpl*) { return suppressed; }
};

struct ExtContent {
    // One by default, so extended data counts as filled unless a test says otherwise.
    static inline int hasContent = 1;
    static int Query(const ObjectBase*) { return hasContent; }
};

// A handle table with objects attached to its nodes, the probe factory and every hook faked.
class ObjectOpenFixture : public testing::Test {
protected:
    void SetUp() override {
        // In this style the child of a death test runs the test binary again and comes through
        // SetUp itself, instead of going on from a bare fork of this process.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // The class table comes first, since the root class and then the object classes are
        // registered in it.
        ASSERT_NE(nullptr, ClassTableCreate());
        ASSERT_NE(nullptr, RootClassRegister());
        ApiObjectClassesRegister();
        // Installed before a test makes an object, because an ApiObject gets its implementation
        // from the factory at construction.
        previousFactory_ = ObjectFactoryInstall(&factory_);
        HandleTableInit(&table_, nullptr);
        g_log.clear();
        UndoFake::enabled = 0;
        UndoFake::kinds.clear();
        UndoFake::appended = 0;
        PagingFake::pageOutResult = 0;
        Suppress::suppressed = 0;
        ExtContent::hasContent = 1;
        PagingPeriod = 0;
        PagingSuspendCount = 0;
        PagingCloseCount = 0;
        // Each setter answers the hook it replaces; the old ones are kept so that TearDown can
        // restore them.
        oldEnabled_ = DbObjectSetUndoEnabledHook(&UndoFake::Enabled);
        oldTake_ = DbObjectSetTakeSnapshotHook(&UndoFake::Take);
        oldAppend_ = DbObjectSetAppendUndoHook(&UndoFake::Append);
        oldPush_ = PagingSetListPushFrontHook(&PagingFake::Push);
        oldUnlink_ = PagingSetListUnlinkHook(&PagingFake::Unlink);
        oldPageOut_ = PagingSetPageOutHook(&PagingFake::PageOut);
        oldSuppressed_ = DbObjectSetReactorsSuppressedHook(&Suppress::Query);
        oldContent_ = DbObjectSetExtDataContentHook(&ExtContent::Query);
    }
    void TearDown() override {
        for (ApiObject* object : objects_) {
            // The link is cut before the delete, so the object goes while it is no longer tied to
            // a node. The table with its nodes is destroyed afterwards, when none of these objects
            // refers to it.
            ObjectImpl(object)->SetNode(nullptr);
            delete object;
        }
        HandleTableDestroy(&table_);
        DbObjectSetUndoEnabledHook(oldEnabled_);
        DbObjectSetTakeSnapshotHook(oldTake_);
        DbObjectSetAppendUndoHook(oldAppend_);
        PagingSetListPushFrontHook(oldPush_);
        PagingSetListUnlinkHook(oldUnlink_);
        PagingSetPageOutHook(oldPageOut_);
        DbObjectSetReactorsSuppressedHook(oldSuppressed_);
        DbObjectSetExtDataContentHook(oldContent_);
        PagingPeriod = 0;
        PagingSuspendCount = 0;
        PagingCloseCount = 0;
        // The installed pointer refers to the member factory_, so it has to be replaced before the
        // fixture ends.
        ObjectFactoryInstall(previousFactory_);
        ClassTableDestroy();
        ServiceRegistryDelete();
    }

    // Attaches the object to a new node of the table and answers its id. The object stays open for write
    // and new, as a freshly made object is.
    ObjectId Add(ApiObject* object) {
        HandleNode* node = nullptr;
        // The running number gives each object a handle of its own: the first gets 0x40, the next
        // 0x41. The lookup therefore creates a new node each time instead of finding an old one.
        EXPECT_EQ(kStatusOk, HandleTableFindOrCreate(&table_, Handle64{nextHandle_++, 0}, &node));
        DbObjectAttach(ObjectImpl(object), node);
        // From here on the fixture owns the object and deletes it in TearDown; a test must not
        // delete it too.
        objects_.push_back(object);
        return ObjectIdFromNode(node);
    }
    // An attached object that has been closed once (no longer new), with its node in the given state.
    template <typename T = ApiObject>
    T* AddClosed(ObjectId* id, std::uint16_t nodeState = kHandleNodeStateInFile) {
        T* object = new T();
        *id = Add(object);
        // A fresh object is new and open for write. This close ends both, so the test starts from
        // open-mode byte 0.
        EXPECT_EQ(kStatusOk, ObjectClose(object));
        // Set after the close, because a close may change the state bits itself. With the default
        // in-file state a test can later tell whether the stored copies were declared stale, as
        // the state then reads 0.
        Node(object)->flags =
            static_cast<std::uint16_t>((Node(object)->flags & ~kHandleNodeStateMask) | nodeState);
        // Drops what the preparing close logged, so that a test sees its own entries alone.
        g_log.clear();
        return object;
    }
    // The cast is unchecked and holds because the installed ProbeFactory makes the implementation
    // of each object in these tests.
    static ProbeImpl* Impl(ApiObject* object) { return static_cast<ProbeImpl*>(ObjectImpl(object)); }
    static HandleNode* Node(ApiObject* object) { return HandleNodeResolve(ObjectImpl(object)->Node()); }
    static std::uint32_t Low(ApiObject* object) { return ObjectImpl(object)->Flags() & kDbFlagLowMask; }

    ProbeFactory factory_;
    HandleTable table_{};
    std::vector<ApiObject*> objects_;
    // Handles made by Add count up from here; tests that create nodes by hand use 0x900 and 0x901,
    // well clear of them.
    std::uint32_t nextHandle_ = 0x40;

private:
    ApiFactoryInterface* previousFactory_ = nullptr;
    DbObjectUndoEnabledHook oldEnabled_ = nullptr;
    DbObjectTakeSnapshotHook oldTake_ = nullptr;
    DbObjectAppendUndoHook oldAppend_ = nullptr;
    PagingListPushHook oldPush_ = nullptr;
    PagingListUnlinkHook oldUnlink_ = nullptr;
    ObjectPageOutHook oldPageOut_ = nullptr;
    DbReactorsSuppressedHook oldSuppressed_ = nullptr;
    ExtDataHasContentHook oldContent_ = nullptr;
};

using ObjectOpenTest = ObjectOpenFixture;
using ObjectOpenDeathTest = ObjectOpenFixture;
using ObjectCloseTest = ObjectOpenFixture;
using ObjectCloseDeathTest = ObjectOpenFixture;

// ---- The open-mode byte ------------------------------------------------------------------------------

TEST_F(ObjectOpenTest, ModeTableGivesStatusAndByte) {
    struct Case {
        std::uint8_t before;
        int mode;
        int status;
        std::uint8_t after;
    };
    // As the rows show, the low four bits count readers, 0x80 is write, 0x40 undo, 0x20 notify and
    // 0x10 busy. Where several apply, the row order of refusals matters: 0x30 opened for read
    // answers notify rather than busy, and 0x90 opened for write answers busy rather than write. A
    // notify open adds its bit to the others, so 0x03 becomes 0x23 and 0x80 becomes 0xA0.
    const Case cases[] = {
        // read
        {0x00, kOpenForRead, kStatusOk, 0x01},
        {0x0E, kOpenForRead, kStatusOk, 0x0F},
        {0x0F, kOpenForRead, kStatusTooManyReaders, 0x0F},
        {0x80, kOpenForRead, kStatusOpenForWrite, 0x80},
        {0x40, kOpenForRead, kStatusOpenForUndo, 0x40},
        {0x20, kOpenForRead, kStatusOpenForNotify, 0x20},
        {0x23, kOpenForRead, kStatusOpenForNotify, 0x23},
        {0x10, kOpenForRead, kStatusBusy, 0x10},
        {0x11, kOpenForRead, kStatusBusy, 0x11},
        {0x30, kOpenForRead, kStatusOpenForNotify, 0x30},
        // write
        {0x00, kOpenForWrite, kStatusOk, 0x80},
        {0x03, kOpenForWrite, kStatusOpenForRead, 0x03},
        {0x0F, kOpenForWrite, kStatusOpenForRead, 0x0F},
        {0x80, kOpenForWrite, kStatusOpenForWrite, 0x80},
        {0x40, kOpenForWrite, kStatusOpenForUndo, 0x40},
        {0xA0, kOpenForWrite, kStatusOpenForNotify, 0xA0},
        {0x90, kOpenForWrite, kStatusBusy, 0x90},
        // notify
        {0x00, kOpenForNotify, kStatusOk, 0x20},
        {0x03, kOpenForNotify, kStatusOk, 0x23},
        {0x80, kOpenForNotify, kStatusOk, 0xA0},
        {0x40, kOpenForNotify, kStatusOk, 0x60},
        {0x20, kOpenForNotify, kStatusOpenForNotify, 0x20},
        {0x01, kOpenForNotify, kStatusOk, 0x21},
        {0x50, kOpenForNotify, kStatusBusy, 0x50},
        // a mode that does not exist changes nothing
        {0x00, 3, kStatusValueOutOfRange, 0x00},
        {0x02, -1, kStatusValueOutOfRange, 0x02},
    };
    ObjectId id = kNullObjectId;
    ApiObject* object = AddClosed(&id);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << int{c.before} << " mode " << c.mode);
        // The byte is forced for each row, so the rows do not depend on each other and states that
        // are awkward to reach by real opens can be tested too.
        ObjectImpl(object)->SetOpenMode(c.before);
        ApiObject* out = nullptr;
        EXPECT_EQ(c.status, ObjectOpenById(id, &out, c.mode, 0, 0));
        EXPECT_EQ(c.after, ObjectImpl(object)->OpenMode());
        EXPECT_EQ(object, out);  // the holder keeps the object also on a refusal
    }
    // The last row leaves two readers in the byte; the object is put back to closed before the
    // fixture deletes it.
    ObjectImpl(object)->SetOpenMode(kOpenModeClosed);
}

// The reader count has four bits, so 15 opens fill it to 0x0F and the next is refused instead of
// running over into the busy bit. Refused opens are not counted: after one close and one more open
// there are again 15 readers, and 15 closes bring the byte to 0.
TEST_F(ObjectOpenTest, SixteenthReaderIsRefusedUntilOneCloses) {
    ObjectId id = kNullObjectId;
    ApiObject* object = AddClosed(&id);
    ApiObject* out = nullptr;
    for (int i = 0; i < 15; ++i) ASSERT_EQ(kStatusOk, ObjectOpen(&out, id, kOpenForRead, 0));
    EXPECT_EQ(kStatusTooManyReaders, ObjectOpen(&out, id, kOpenForRead, 0));
    EXPECT_EQ(kStatusOk, ObjectClose(object));
    EXPECT_EQ(kStatusOk, ObjectOpen(&out, id, kOpenForRead, 0));
    EXPECT_EQ(kStatusOpenForRead, ObjectOpen(&out, id, kOpenForWrite, 0));
    for (int i = 0; i < 15; ++i) ASSERT_EQ(kStatusOk, ObjectClose(object));
    EXPECT_EQ(kOpenModeClosed, ObjectImpl(object)->OpenMode());
    EXPECT_EQ(kStatusOk, ObjectOpen(&out, id, kOpenForWrite, 0));
    EXPECT_EQ(kStatusOk, ObjectClose(object));
}

TEST_F(ObjectOpenTest, ErasedObjectIsRefusedFirstUnlessAllowed) {
    ObjectId id = kNullObjectId;
    ApiObject* object = AddClosed(&id);
    // Set on the node directly, so that no erase change is pending on the object and only the
    // refusal is tested.
    Node(object)->flags |= kHandleNodeErased;
    ApiObject* out = nullptr;
    // 80 comes before any test of the byte.
    ObjectImpl(object)->SetOpenMode(kOpenModeMaxReaders);
    // With the byte full of readers a live object would answer too many readers; the erased status
    // shows that the node is looked at before the byte.
    EXPECT_EQ(kStatusErased, ObjectOpen(&out, id, kOpenForRead, 0));
    ObjectImpl(object)->SetOpenMode(kOpenModeClosed);
    EXPECT_EQ(kStatusErased, ObjectOpen(&out, id, kOpenForWrite, 0));
    EXPECT_EQ(kOpenModeClosed, ObjectImpl(object)->OpenMode());
    // The last argument of 1 admits an erased object; the byte is then handled as for a live one.
    EXPECT_EQ(kStatusOk, ObjectOpen(&out, id, kOpenForWrite, 1));
    EXPECT_EQ(kOpenModeWrite, ObjectImpl(object)->OpenMode());
    EXPECT_EQ(kStatusOk, ObjectClose(object));
}

// Load for a state-1 node: the hook reads nothing and answers a chosen status, or attaches an object.
struct LoadFake {
    // Stands for the file reader. On a failure it returns before touching the holder, so the null
    // that the test finds there was put in by the open itself.
    static inline int status = kStatusOk;
    static inline ApiObject* object = nullptr;
    static int Load(HandleNode* node, std::uintptr_t, ApiObject** out) {
        if (status != kStatusOk) return status;
        DbObjectAttach(ObjectImpl(object), node);
        *out = object;
        return kStatusOk;
    }
};

TEST_F(ObjectOpenTest, IdsWithoutObjectAndLoadFailures) {
    // A non-null junk pointer, so that the null found afterwards proves the holder was cleared and
    // not merely left alone.
    ApiObject* out = reinterpret_cast<ApiObject*>(&out);
    EXPECT_EQ(kStatusNullId, ObjectOpen(&out, kNullObjectId, kOpenForRead, 0));
    EXPECT_EQ(nullptr, out);

    // A fresh node holds no object.
    HandleNode* fresh = nullptr;
    ASSERT_EQ(kStatusOk, HandleTableFindOrCreate(&table_, Handle64{0x900, 0}, &fresh));
    // The node exists but has neither an object nor the in-file state, so there is nothing to
    // load.
    EXPECT_EQ(kStatusNoObject, ObjectOpen(&out, ObjectIdFromNode(fresh), kOpenForRead, 0));
    EXPECT_EQ(nullptr, out);

    // A node whose object is still in the drawing file: the load's status passes through, and a load that
    // succeeds ends in the open.
    HandleNode* inFile = nullptr;
    ASSERT_EQ(kStatusOk, HandleTableFindOrCreate(&table_, Handle64{0x901, 0}, &inFile));
    // The in-file state on a node without an object is what makes the open call the load hook.
    inFile->flags = kHandleNodeStateInFile;
    inFile->word0 = 0x1234;
    // The fixture does not look after this hook, so the test keeps the old one and restores it at
    // its end.
    ObjectLoadFromFileHook oldLoad = ObjectLoadFromFileHookSet(&LoadFake::Load);
    LoadFake::status = kStatusHandleNotFound;
    EXPECT_EQ(kStatusHandleNotFound, ObjectOpen(&out, ObjectIdFromNode(inFile), kOpenForRead, 0));
    EXPECT_EQ(nullptr, out);

    auto* loaded = new ApiObject();
    // The load attaches this object, not Add, so it is entered by hand for TearDown to delete.
    objects_.push_back(loaded);
    // A fresh object is open for write, and the read open that follows the load would be refused
    // for that. The byte is closed first, and the open then counts one reader.
    ObjectImpl(loaded)->SetOpenMode(kOpenModeClosed);
    LoadFake::status = kStatusOk;
    LoadFake::object = loaded;
    EXPECT_EQ(kStatusOk, ObjectOpen(&out, ObjectIdFromNode(inFile), kOpenForRead, 0));
    EXPECT_EQ(loaded, out);
    EXPECT_EQ(1, ObjectImpl(loaded)->OpenMode());
    EXPECT_EQ(kStatusOk, ObjectClose(loaded));
    ObjectLoadFromFileHookSet(oldLoad);
}

// ---- The public object's veto and flag 0x1000 -------------------------------------------------------

TEST_F(ObjectOpenTest, VetoOfTheOpenPutsTheByteBack) {
    ObjectId id = kNullObjectId;
    auto* object = AddClosed<VetoObject>(&id);
    // An arbitrary non-zero value, chosen so that it can be recognised when the open passes it
    // through as its status.
    object->openVeto = 777;
    ApiObject* out = nullptr;
    // Two starting points, because the old byte has to come back and not simply 0: from 0x02 a
    // read open would give 0x03 and a notify open 0x22, and both must end at 0x02 after the veto.
    for (std::uint8_t before : {std::uint8_t{0x00}, std::uint8_t{0x02}}) {
        ObjectImpl(object)->SetOpenMode(before);
        EXPECT_EQ(777, ObjectOpen(&out, id, kOpenForRead, 0));
        EXPECT_EQ(before, ObjectImpl(object)->OpenMode());
        EXPECT_EQ(object, out);
        EXPECT_EQ(777, ObjectOpen(&out, id, kOpenForNotify, 0));
        EXPECT_EQ(before, ObjectImpl(object)->OpenMode());
    }
    // Each refused open asked the object once, with the requested mode: 0 for read and 2 for
    // notify, for both starting bytes.
    EXPECT_EQ((std::vector<std::string>{"open-notify 0", "open-notify 2", "open-notify 0", "open-notify 2"}),
              g_log);
    ObjectImpl(object)->SetOpenMode(kOpenModeClosed);
}

TEST_F(ObjectOpenTest, UpgradingFlagIsSetOnlyAroundANotifyingOpen) {
    ObjectId id = kNullObjectId;
    auto* object = AddClosed<VetoObject>(&id);
    ApiObject* out = nullptr;

    // The last argument asks for the flag. The object sees it during its notification, and it is
    // gone when the open returns.
    ASSERT_EQ(kStatusOk, ObjectOpenById(id, &out, kOpenForNotify, 0, 1));
    EXPECT_TRUE(object->upgradingSeen);
    EXPECT_EQ(0u, Low(object) & kDbFlagUpgrading);
    // Needed between the two opens, since a second notify open is refused while the first lasts.
    ASSERT_EQ(kStatusOk, ObjectClose(object));

    ASSERT_EQ(kStatusOk, ObjectOpenById(id, &out, kOpenForNotify, 0, 0));
    EXPECT_FALSE(object->upgradingSeen);
    ASSERT_EQ(kStatusOk, ObjectClose(object));

    // A vetoed notifying open leaves the flag clear too.
    object->openVeto = 5;
    // No close follows this open: the veto has already put the byte back to closed.
    EXPECT_EQ(5, ObjectOpenById(id, &out, kOpenForRead, 0, 1));
    EXPECT_TRUE(object->upgradingSeen);
    EXPECT_EQ(0u, Low(object) & kDbFlagUpgrading);

    // An upgrade already in progress keeps its flag.
    object->openVeto = 0;
    // Set beforehand, as if an outer upgrade were running. The open must not clear a flag that it
    // did not set, or it would end that upgrade early.
    ObjectImpl(object)->SetFlags(ObjectImpl(object)->Flags() | kDbFlagUpgrading);
    ASSERT_EQ(kStatusOk, ObjectOpenById(id, &out, kOpenForRead, 0, 1));
    EXPECT_NE(0u, Low(object) & kDbFlagUpgrading);
    ASSERT_EQ(kStatusOk, ObjectClose(object));
}

TEST_F(ObjectCloseTest, VetoKeepsALiveObjectOpenButClosesAnErasedOne) {
    ObjectId id = kNullObjectId;
    auto* object = AddClosed<VetoObject>(&id);
    ApiObject* out = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&out, id, kOpenForWrite, 0));
    // Gives the close something to do, so that a flag still standing after the veto shows the
    // close stopped before its work.
    ObjectImpl(object)->SetFlags(ObjectImpl(object)->Flags() | kDbFlagModified);
    object->closeVeto = 55;
    const int afterCloses = Impl(object)->afterCloseCalls;
    EXPECT_EQ(55, ObjectClose(object));
    EXPECT_EQ(kOpenModeWrite, ObjectImpl(object)->OpenMode());
    EXPECT_NE(0u, Low(object) & kDbFlagModified);  // nothing of the close ran
    EXPECT_EQ(afterCloses, Impl(object)->afterCloseCalls);

    // Erased: the close goes on and answers the veto at the end.
    ASSERT_EQ(kStatusOk, DbObjectErase(object, 1));
    EXPECT_EQ(55, ObjectClose(object));
    EXPECT_EQ(kOpenModeClosed, ObjectImpl(object)->OpenMode());
    EXPECT_EQ(0u, Low(object) & (kDbFlagModified | kDbFlagEraseChanged));
    EXPECT_EQ(afterCloses + 1, Impl(object)->afterCloseCalls);

    // A vetoed reader close of an erased object drops the reader as well.
    ASSERT_EQ(kStatusOk, ObjectOpen(&out, id, kOpenForRead, 1));
    EXPECT_EQ(55, ObjectClose(object));
    EXPECT_EQ(kOpenModeClosed, ObjectImpl(object)->OpenMode());
}

// ---- Close by open-mode byte -------------------------------------------------------------------------

TEST_F(ObjectCloseTest, ModeTableGivesStatusAndByte) {
    struct Case {
        std::uint8_t before;
        int status;
        std::uint8_t after;
    };
    // One close ends one thing. Notify goes first, so 0x23 leaves its three readers and 0xA0 its
    // write open. Otherwise a reader is taken off, 0x0F becoming 0x0E, or the write or undo open
    // ends. The busy bit refuses the close even beside notify, as 0x30 shows, and leaves the byte
    // as it was.
    const Case cases[] = {
        {0x00, kStatusOk, 0x00},  // closing a closed object does nothing
        {0x01, kStatusOk, 0x00},           {0x0F, kStatusOk, 0x0E},
        {0x20, kStatusOk, 0x00},           {0x23, kStatusOk, 0x03},  // notify ends; the readers stay
        {0xA0, kStatusOk, 0x80},                                     // notify ends; the write open stays
        {0x60, kStatusOk, 0x40},           {0x90, kStatusCloseRefused, 0x90},
        {0x11, kStatusCloseRefused, 0x11}, {0x30, kStatusCloseRefused, 0x30},
        {0x80, kStatusOk, 0x00},           {0x40, kStatusOk, 0x00},
    };
    ObjectId id = kNullObjectId;
    ApiObject* object = AddClosed(&id);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << int{c.before});
        ObjectImpl(object)->SetOpenMode(c.before);
        // Everything outside the mode byte, kept to show that closing an already closed object
        // changes no other flag.
        const std::uint32_t flags = ObjectImpl(object)->Flags() & ~kDbOpenModeMask;
        EXPECT_EQ(c.status, ObjectClose(object));
        EXPECT_EQ(c.after, ObjectImpl(object)->OpenMode());
        if (c.before == 0x00) {
            EXPECT_EQ(flags, ObjectImpl(object)->Flags() & ~kDbOpenModeMask);
        }
    }
    ObjectImpl(object)->SetOpenMode(kOpenModeClosed);
}

TEST_F(ObjectCloseTest, ImplementationWithoutNodeAnswers124) {
    // Not passed to Add, so it has no node; it goes into the list directly to be deleted in
    // TearDown.
    auto* object = new ApiObject();
    objects_.push_back(object);
    EXPECT_EQ(kStatusNoHandle, ObjectClose(object));
    // The refusal for the missing node comes before the byte is touched, so the write open is
    // still there.
    EXPECT_EQ(kOpenModeWrite, ObjectImpl(object)->OpenMode());
    ObjectImpl(object)->SetOpenMode(kOpenModeClosed);
    EXPECT_EQ(kStatusOk, ObjectClose(object));  // a closed object answers 0 first
}

// ---- Write close: undo, notices, flags ---------------------------------------------------------------

TEST_F(ObjectCloseTest, ReactorsHearExtDataErasedModifiedInOrder) {
    ObjectId id = kNullObjectId;
    ApiObject* object = AddClosed(&id);
    // The reactors live on the stack and the object outlives them until TearDown, so they have to
    // be removed before the test ends.
    LogReactor a("A"), b("B");
    ApiObject* out = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&out, id, kOpenForWrite, 0));
    ASSERT_EQ(kStatusOk, ObjectImpl(object)->AddReactor(&a));
    ASSERT_EQ(kStatusOk, ObjectImpl(object)->AddReactor(&b));
    // While the reactors are told, the object is busy: a close is refused and a notify open too.
    std::vector<int> statuses;
    // Runs inside the second reactor's modified notice, in the middle of the outer close. Both
    // calls must be turned away, or the object could change state while its reactors are still
    // being told.
    b.action = [&](ApiObject* o) {
        ApiObject* again = nullptr;
        statuses.push_back(ObjectClose(o));
        statuses.push_back(ObjectOpenById(id, &again, kOpenForNotify, 1, 1));
    };
    ASSERT_EQ(kStatusOk, DbObjectErase(object, 1));
    // Sets the change flags by hand so that each notice is due. Pageable and no-undo are added as
    // flags that must outlive the close.
    ObjectImpl(object)->SetFlags(ObjectImpl(object)->Flags() | kDbFlagExtDataChanged | kDbFlagModified |
                                 kDbFlagGraphicsChanged | kDbFlagPageable | kDbFlagNoUndo);
    const int afterCloses = Impl(object)->afterCloseCalls;
    EXPECT_EQ(kStatusOk, ObjectClose(object));
    // The paging hook comes last.
    EXPECT_EQ((std::vector<std::string>{"A:xdata", "A:erased 1", "A:modified", "B:xdata", "B:erased 1",
                                        "B:modified", "push stale"}),
              g_log);
    EXPECT_EQ((std::vector<int>{kStatusCloseRefused, kStatusBusy}), statuses);
    EXPECT_EQ(kOpenModeClosed, ObjectImpl(object)->OpenMode());
    // Per-open flags end; pageable and no-undo stay.
    EXPECT_EQ(kDbFlagPageable | kDbFlagNoUndo, Low(object));
    EXPECT_EQ(0, Node(object)->flags & kHandleNodeStateMask);  // modified: stored copies are stale
    EXPECT_EQ(afterCloses + 1, Impl(object)->afterCloseCalls);
    // The object is still erased, so opening it again to remove the reactors needs the last
    // argument of 1.
    ASSERT_EQ(kStatusOk, ObjectOpen(&out, id, kOpenForWrite, 1));
    ObjectImpl(object)->RemoveReactor(&a);
    ObjectImpl(object)->RemoveReactor(&b);
    ASSERT_EQ(kStatusOk, ObjectClose(object));
}

TEST_F(ObjectCloseTest, UndoReplayCloseTellsUndoneFirst) {
    ObjectId id = kNullObjectId;
    ApiObject* object = AddClosed(&id);
    LogReactor a("A");
    // The byte is write while the reactor is added and is then switched to undo, so that the close
    // under test sees an object opened for an undo replay.
    ObjectImpl(object)->SetOpenMode(kOpenModeWrite);
    ASSERT_EQ(kStatusOk, ObjectImpl(object)->AddReactor(&a));
    ObjectImpl(object)->SetOpenMode(kOpenModeUndo);
    ObjectImpl(object)->SetFlags(ObjectImpl(object)->Flags() | kDbFlagModified);
    EXPECT_EQ(kStatusOk, ObjectClose(object));
    // The undone notice depends on the undo bit of the byte, not on a flag: modified was the one
    // change flag set here.
    EXPECT_EQ((std::vector<std::string>{"A:undone", "A:modified"}), g_log);
    EXPECT_EQ(kOpenModeClosed, ObjectImpl(object)->OpenMode());
    ObjectImpl(object)->SetOpenMode(kOpenModeWrite);
    ObjectImpl(object)->RemoveReactor(&a);
    ObjectImpl(object)->SetOpenMode(kOpenModeClosed);
}

TEST_F(ObjectCloseTest, UndoKindsRecordedByTheWriteClose) {
    // The row's eraseTo and undoEnabled drive the preparation; kinds is the exact sequence the
    // undo hook must receive, and stateCleared tells whether the stored copies went stale.
    struct Case {
        const char* what;
        bool isNew;
        int eraseTo;  // -1: no erase change; 0 unerased; 1 erased
        int undoEnabled;
        std::uint32_t extraFlags;
        std::vector<int> kinds;
        bool stateCleared;
    };
    // The kinds name what an undo would have to do, so they are the reverse of the change: an
    // erase records unerase, and a new object records erase and then created. A new object erased
    // in the same open gets all three, with the unerase last.
    const Case cases[] = {
        {"new", true, -1, 1, 0, {kUndoKindErase, kUndoKindCreated}, true},
        {"new and erased", true, 1, 1, 0, {kUndoKindErase, kUndoKindCreated, kUndoKindUnerase}, true},
        {"erased", false, 1, 1, 0, {kUndoKindUnerase}, true},
        {"unerased", false, 0, 1, 0, {kUndoKindErase}, true},
        {"unchanged", false, -1, 1, 0, {}, false},
        {"new, undo off", true, -1, 0, 0, {}, false},
        {"new, no-undo flag", true, -1, 1, kDbFlagNoUndo, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectId id = kNullObjectId;
        ApiObject* object = AddClosed(&id);
        // For an unerase to be a change, the node has to be erased beforehand.
        if (c.eraseTo == 0) Node(object)->flags |= kHandleNodeErased;
        ObjectImpl(object)->SetOpenMode(kOpenModeWrite);
        // AddClosed has closed the object once and so ended its newness; the flag is put back for
        // the rows that need a new object.
        if (c.isNew) ObjectImpl(object)->SetFlags(ObjectImpl(object)->Flags() | kDbFlagNew);
        ObjectImpl(object)->SetFlags(ObjectImpl(object)->Flags() | c.extraFlags);
        UndoFake::enabled = c.undoEnabled;
        if (c.eraseTo >= 0) {
            ASSERT_EQ(kStatusOk, DbObjectErase(object, c.eraseTo));
        }
        // Cleared after the erase, so that the lists hold what the close records and not anything
        // noted while preparing.
        UndoFake::kinds.clear();
        UndoFake::appended = 0;
        EXPECT_EQ(kStatusOk, ObjectClose(object));
        EXPECT_EQ(c.kinds, UndoFake::kinds);
        // Even the row with three kinds appends once, because the fake attaches one snapshot and
        // keeps it for the later kinds.
        EXPECT_EQ(c.kinds.empty() ? 0 : 1, UndoFake::appended);  // the flush appends the snapshot
        EXPECT_EQ(nullptr, DbObjectUndoSnapshot(ObjectImpl(object)));
        EXPECT_EQ(c.stateCleared, (Node(object)->flags & kHandleNodeStateMask) == 0);
        EXPECT_EQ(0u, Low(object) & kDbFlagNew);  // a closed object is no longer new
        // Switched off before the next row, whose AddClosed closes a new object and would
        // otherwise record undo during the preparation.
        UndoFake::enabled = 0;
    }
}

// A change made with undo off counts as one: the stored copies go stale (else a page-out would drop the
// change) and the reactors hear of it at the close, with the no-undo flag as without undo.
TEST_F(ObjectCloseTest, AChangeWithoutUndoMakesTheStoredCopiesStaleAndIsTold) {
    for (const std::uint32_t flags : {0u, kDbFlagNoUndo}) {
        SCOPED_TRACE(flags ? "no-undo flag" : "undo off");
        // Each pass blocks the recording by one cause alone: with flags 0 undo is off, and with
        // the no-undo flag undo is on but the object declines it.
        UndoFake::enabled = flags ? 1 : 0;
        ObjectId id = kNullObjectId;
        ApiObject* object = AddClosed(&id);
        LogReactor a("A");
        ObjectImpl(object)->SetOpenMode(kOpenModeWrite);
        ASSERT_EQ(kStatusOk, ObjectImpl(object)->AddReactor(&a));
        ObjectImpl(object)->SetFlags(ObjectImpl(object)->Flags() | flags);
        UndoFake::kinds.clear();
        // The change is made through a real setter instead of a hand-set modified flag, since what
        // is tested is whether such a call marks the object when no undo can be taken.
        DbObjectSetOwnerId(ObjectImpl(object), 7);
        EXPECT_EQ(kStatusOk, ObjectClose(object));
        EXPECT_TRUE(UndoFake::kinds.empty());
        // AddClosed left the node in the in-file state; 0 means the stored copy no longer counts
        // as current.
        EXPECT_EQ(0, Node(object)->flags & kHandleNodeStateMask);
        EXPECT_EQ(std::vector<std::string>{"A:modified"}, g_log);
        ObjectImpl(object)->SetOpenMode(kOpenModeWrite);
        ObjectImpl(object)->RemoveReactor(&a);
        // The flag is put back while the object is still open, leaving it without the reactor and
        // without the setting when the pass ends.
        ObjectImpl(object)->SetFlags(ObjectImpl(object)->Flags() & ~flags);
        ObjectImpl(object)->SetOpenMode(kOpenModeClosed);
        UndoFake::enabled = 0;
    }
}

TEST_F(ObjectCloseTest, NoticesAndAfterCloseSeeTheFlagsOfThisOpen) {
    // A new object with undo: the undo recording marks it modified, but the notices see the open as it
    // was, still new and not modified.
    UndoFake::enabled = 1;
    // Made directly and not with AddClosed, because this test needs the very first close, with the
    // object still new.
    auto* object = new ApiObject();
    Add(object);
    LogReactor a("A");
    ASSERT_EQ(kStatusOk, ObjectImpl(object)->AddReactor(&a));
    EXPECT_EQ(kStatusOk, ObjectClose(object));
    // The reactor is attached but hears nothing, since neither an erase nor a modification was
    // pending when the close began.
    EXPECT_TRUE(g_log.empty());
    // The implementation saw the new flag and nothing else, although the low flags are all gone
    // once the close has returned.
    EXPECT_EQ(kDbFlagNew, Impl(object)->flagsAtAfterClose);
    EXPECT_EQ(0u, Low(object));
    EXPECT_TRUE(ObjectImpl(object)->SlotsCollapsed() == 0);  // the reactor list keeps an exact array
    EXPECT_EQ(0u, ObjectImpl(object)->Flags() & kDbFlagSlotsExpanded);
    ObjectImpl(object)->SetOpenMode(kOpenModeWrite);
    ObjectImpl(object)->RemoveReactor(&a);
    ObjectImpl(object)->SetOpenMode(kOpenModeClosed);
}

TEST_F(ObjectCloseTest, SuppressedDatabaseTellsNoReactorAndSkipsAfterClose) {
    ObjectId id = kNullObjectId;
    ApiObject* object = AddClosed(&id);
    LogReactor a("A");
    ObjectImpl(object)->SetOpenMode(kOpenModeWrite);
    ASSERT_EQ(kStatusOk, ObjectImpl(object)->AddReactor(&a));
    ObjectImpl(object)->SetFlags(ObjectImpl(object)->Flags() | kDbFlagModified);
    Suppress::suppressed = 1;
    // AddClosed has already run a close, so the call count is compared with its present value and
    // not with zero.
    const int before = Impl(object)->afterCloseCalls;
    EXPECT_EQ(kStatusOk, ObjectClose(object));
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(before, Impl(object)->afterCloseCalls);
    // Suppression silences the notices and the after-close call, but the close still ends the
    // per-open flags and closes the object.
    EXPECT_EQ(0u, Low(object) & kDbFlagModified);
    ObjectImpl(object)->SetOpenMode(kOpenModeWrite);
    ObjectImpl(object)->RemoveReactor(&a);
    ObjectImpl(object)->SetOpenMode(kOpenModeClosed);
}

// ---- Extended data and compaction --------------------------------------------------------------------

TEST_F(ObjectCloseTest, ExtendedDataSlotFollowsItsContent) {
    ObjectId id = kNullObjectId;
    ApiObject* object = AddClosed(&id);
    ApiObject* out = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&out, id, kOpenForRead, 0));
    // The object takes over the extended data: when it is found empty below, the close deletes it.
    // A plain reactor object serves here because the faked hook decides whether there is content.
    ASSERT_EQ(kStatusOk, DbObjectSetExtData(ObjectImpl(object), new ObjectReactor()));
    EXPECT_EQ(kStatusOk, ObjectClose(object));  // a reader's close settles it too
    // The node flag mirrors whether extended data is there, and it is brought up to date at the
    // close and not when the data is set.
    EXPECT_NE(0, Node(object)->flags & kHandleNodeHasXData);
    EXPECT_NE(nullptr, DbObjectGetExtData(ObjectImpl(object)));

    // Empty: deleted (the sanitizer checks the leak), its slot removed, the node flag cleared.
    ExtContent::hasContent = 0;
    ASSERT_EQ(kStatusOk, ObjectOpen(&out, id, kOpenForWrite, 0));
    EXPECT_EQ(kStatusOk, ObjectClose(object));
    EXPECT_EQ(0, Node(object)->flags & kHandleNodeHasXData);
    EXPECT_EQ(nullptr, DbObjectGetExtData(ObjectImpl(object)));
    // With the extended data gone one slot remains and the slots collapse.
    EXPECT_EQ(1, ObjectImpl(object)->SlotCount());
    EXPECT_TRUE(ObjectImpl(object)->SlotsCollapsed());

    // Absent: the node flag is cleared.
    Node(object)->flags |= kHandleNodeHasXData;
    ASSERT_EQ(kStatusOk, ObjectOpen(&out, id, kOpenForRead, 0));
    EXPECT_EQ(kStatusOk, ObjectClose(object));
    EXPECT_EQ(0, Node(object)->flags & kHandleNodeHasXData);
}

// ---- The paging hook ---------------------------------------------------------------------------------

TEST_F(ObjectCloseTest, PageableObjectsMoveOnAndOffThePagingList) {
    ObjectId id = kNullObjectId;
    ApiObject* object = AddClosed(&id, kHandleNodeStateInFile);
    // Set by hand, because objects that lack this flag are left out of the paging list.
    ObjectImpl(object)->SetFlags(ObjectImpl(object)->Flags() | kDbFlagPageable);
    ApiObject* out = nullptr;

    ASSERT_EQ(kStatusOk, ObjectOpen(&out, id, kOpenForRead, 0));  // byte was 0: off the list
    ASSERT_EQ(kStatusOk, ObjectOpen(&out, id, kOpenForRead, 0));  // already off
    ASSERT_EQ(kStatusOk, ObjectClose(object));                    // one reader left: stays off
    ASSERT_EQ(kStatusOk, ObjectClose(object));                    // unchanged copy: not stale
    // Two opens and two closes make one unlink and one push. What counts is the byte leaving 0 and
    // returning to 0, so readers that overlap do not move the object again.
    EXPECT_EQ((std::vector<std::string>{"unlink", "push"}), g_log);

    g_log.clear();
    ASSERT_EQ(kStatusOk, ObjectOpen(&out, id, kOpenForWrite, 0));
    // The modified flag is what turns the next push into a stale one; a plain write open without a
    // change is not what is tested here.
    ObjectImpl(object)->SetFlags(ObjectImpl(object)->Flags() | kDbFlagModified);
    ASSERT_EQ(kStatusOk, ObjectClose(object));  // changed: the stored copies are stale
    EXPECT_EQ((std::vector<std::string>{"unlink", "push stale"}), g_log);

    // A pinned node and an object that is not pageable leave the list alone.
    g_log.clear();
    Node(object)->flags |= kHandleNodePinned;
    ASSERT_EQ(kStatusOk, ObjectOpen(&out, id, kOpenForRead, 0));
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    // Unpinned again before the second half, so that the missing pageable flag alone is the reason
    // for the silence there.
    Node(object)->flags &= ~kHandleNodePinned;
    ObjectImpl(object)->SetFlags(ObjectImpl(object)->Flags() & ~kDbFlagPageable);
    ASSERT_EQ(kStatusOk, ObjectOpen(&out, id, kOpenForRead, 0));
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    EXPECT_TRUE(g_log.empty());
}

TEST_F(ObjectCloseTest, EveryPeriodthCloseTriesAPageOut) {
    struct Case {
        const char* what;
        int period;
        int suspend;
        int pageOutResult;
        std::vector<std::string> third;  // the log of the third close
    };
    // With period 3 the first two closes just push. The third pushes its object, then an unlink
    // and a page-out attempt follow; result 0 puts the object back with another push, and result 1
    // leaves it off. Period 0 or a suspend count above 0 turns the attempt off, so the third close
    // looks like the others.
    const Case cases[] = {
        {"period 3, fails", 3, 0, 0, {"push", "unlink", "page-out 1", "push"}},
        {"period 3, pages out", 3, 0, 1, {"push", "unlink", "page-out 1"}},
        {"period 0: paging off", 0, 0, 1, {"push"}},
        {"suspended", 3, 1, 1, {"push"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PagingPeriod = c.period;
        PagingSuspendCount = c.suspend;
        // The count is process-wide and has to start from 0 for the third close to be the one that
        // completes the period.
        PagingCloseCount = 0;
        PagingFake::pageOutResult = c.pageOutResult;
        ApiObject* objects[3];
        ObjectId ids[3];
        for (int i = 0; i < 3; ++i) {
            objects[i] = AddClosed(&ids[i]);
            ObjectImpl(objects[i])->SetFlags(ObjectImpl(objects[i])->Flags() | kDbFlagPageable);
        }
        // The count moves only while paging is on and not suspended; in the other rows it has to
        // stay at 0.
        const bool counting = c.period > 0 && c.suspend <= 0;
        ApiObject* out = nullptr;
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(kStatusOk, ObjectOpen(&out, ids[i], kOpenForRead, 0));
            // Drops the unlink logged by the open, so the comparison sees the close by itself.
            g_log.clear();
            ASSERT_EQ(kStatusOk, ObjectClose(objects[i]));
            if (i < 2) {
                EXPECT_EQ(std::vector<std::string>{"push"}, g_log);
                // With counting on, the value is 1 after the first close and 2 after the second.
                // The third completes the period and brings it back to 0.
                EXPECT_EQ(counting ? i + 1 : 0, PagingCloseCount);
            }
        }
        EXPECT_EQ(c.third, g_log);
        EXPECT_EQ(0, PagingCloseCount);  // restarts after the page-out
    }
}

// ---- Typed opens -------------------------------------------------------------------------------------

TEST_F(ObjectOpenTest, TypedOpensCheckTheClass) {
    ObjectId tableId = kNullObjectId, recordId = kNullObjectId, plainId = kNullObjectId,
             unclassedId = kNullObjectId;
    // The layer table and layer record are derived classes, so the typed opens have to accept a
    // kind of the wanted class and not just that class itself.
    ApiObject* table = AddClosed<ApiLayerTable>(&tableId);
    ApiObject* record = AddClosed<ApiLayerRecord>(&recordId);
    ApiObject* plain = AddClosed(&plainId);
    AddClosed<UnclassedObject>(&unclassedId);

    ApiSymbolTable* outTable = nullptr;
    ApiTableRecord* outRecord = nullptr;
    EXPECT_EQ(kStatusOk, ObjectOpenAsTable(&outTable, tableId, kOpenForRead, 0));
    EXPECT_EQ(table, outTable);
    EXPECT_EQ(kStatusOk, ObjectClose(table));
    EXPECT_EQ(kStatusOk, ObjectOpenAsTableRecord(&outRecord, recordId, kOpenForWrite, 0));
    EXPECT_EQ(record, outRecord);
    EXPECT_EQ(kStatusOk, ObjectClose(record));
    ApiObject* outObject = nullptr;  // no class: passes
    EXPECT_EQ(kStatusOk,
              ObjectOpenTyped(&outObject, unclassedId, kOpenForRead, 0, ApiSymbolTableClassDesc()));
    EXPECT_NE(nullptr, outObject);
    EXPECT_EQ(kStatusOk, ObjectClose(outObject));

    // Another class: 46, the holder cleared and the object closed again.
    struct Wrong {
        const char* what;
        std::function<int()> open;
        ApiObject* object;
        std::function<const void*()> holder;
    };
    auto tableHolder = [&]() -> const void* { return outTable; };
    auto recordHolder = [&]() -> const void* { return outRecord; };
    const Wrong wrong[] = {
        {"record as table", [&] { return ObjectOpenAsTable(&outTable, recordId, kOpenForWrite, 0); }, record,
         tableHolder},
        {"plain as table", [&] { return ObjectOpenAsTable(&outTable, plainId, kOpenForRead, 0); }, plain,
         tableHolder},
        {"table as record", [&] { return ObjectOpenAsTableRecord(&outRecord, tableId, kOpenForRead, 0); },
         table, recordHolder},
    };
    for (const Wrong& w : wrong) {
        SCOPED_TRACE(w.what);
        // Both holders get a non-null junk value before each open; the null afterwards must come
        // from the refusal.
        outTable = reinterpret_cast<ApiSymbolTable*>(&outTable);
        outRecord = reinterpret_cast<ApiTableRecord*>(&outRecord);
        EXPECT_EQ(kStatusWrongClass, w.open());
        // The class is checked after the open has succeeded, so the refusal has to close the
        // object again. The first row does this for a write open, the others for read.
        EXPECT_EQ(kOpenModeClosed, ObjectImpl(w.object)->OpenMode());
        EXPECT_EQ(nullptr, w.holder());
    }

    // A refused open passes its status through, with the holder cleared.
    ObjectImpl(table)->SetOpenMode(kOpenModeWrite);
    // Junk again, since the typed open must clear its holder here even though ObjectOpen leaves
    // the object in it on the same refusal.
    outTable = reinterpret_cast<ApiSymbolTable*>(&outTable);
    EXPECT_EQ(kStatusOpenForWrite, ObjectOpenAsTable(&outTable, tableId, kOpenForRead, 0));
    EXPECT_EQ(nullptr, outTable);
    ObjectImpl(table)->SetOpenMode(kOpenModeClosed);
}

// ---- Impossible states -------------------------------------------------------------------------------

TEST_F(ObjectOpenDeathTest, ImpossibleBytesAreFatal) {
    ObjectId id = kNullObjectId;
    auto* object = AddClosed<VetoObject>(&id);
    struct Case {
        std::uint8_t byte;
        int mode;
    };
    // Combinations that no order of opens produces: 0xC0 is write and undo together, 0x81 is write
    // with one reader, and 0x41 is undo with one reader. They end the process instead of answering
    // a status.
    const Case cases[] = {
        {0xC0, kOpenForRead}, {0x81, kOpenForRead}, {0xC0, kOpenForWrite}, {0x41, kOpenForWrite}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << int{c.byte} << " mode " << c.mode);
        // The byte is forced inside the statement, which runs in the child process, so the object
        // here stays closed for the next row and for TearDown.
        EXPECT_EXIT(
            {
                ObjectImpl(object)->SetOpenMode(c.byte);
                ApiObject* out = nullptr;
                ObjectOpen(&out, id, c.mode, 0);
            },
            ExitedWithCode(1), "impossible open mode");
    }
}

TEST_F(ObjectCloseDeathTest, ImpossibleBytesAndFailedTypedCloseAreFatal) {
    ObjectId id = kNullObjectId;
    auto* object = AddClosed<VetoObject>(&id);
    // The close rejects the same kind of mixture: write with undo, undo with a reader, and 0x8F, a
    // write open beside 15 readers.
    for (std::uint8_t byte : {std::uint8_t{0xC0}, std::uint8_t{0x41}, std::uint8_t{0x8F}}) {
        SCOPED_TRACE(int{byte});
        EXPECT_EXIT(
            {
                ObjectImpl(object)->SetOpenMode(byte);
                ObjectClose(object);
            },
            ExitedWithCode(1), "impossible open mode");
    }
    // An object of another class whose close is vetoed cannot be given back.
    object->closeVeto = 55;
    EXPECT_EXIT(
        {
            ApiSymbolTable* out = nullptr;
            ObjectOpenAsTable(&out, id, kOpenForRead, 0);
        },
        ExitedWithCode(1), "");
}

}  // namespace
}  // namespace object_open_test
}  // namespace drafter
