// Tests of the undo replay: each record kind on a small object, the walk backwards through a snapshot, the
// round trip through the undo log, pinning during the replay, the cancelled write and the identity
// hand-over.
#include "database/core/undo_replay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/core/api_object.h"
#include "database/core/handle_node.h"
#include "database/core/handle_table.h"
#include "database/core/object_open.h"
#include "database/core/object_services.h"
#include "foundation/object_base.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "foundation/stream.h"

namespace drafter {
namespace undo_replay_test {
namespace {

using testing::ExitedWithCode;

// Filled in by SetUp from ClassRegister and valid for one test at a time, since TearDown destroys
// the class table. ClassDesc, the setters and the hand-written records all take the sample's class
// from here.
ClassDescriptor* g_sampleDesc = nullptr;

// Property number of the sample's partial records.
constexpr std::int16_t kPropertyB = 7;

// A small object: a is changed under a full snapshot, b under a partial record of its own class.
class SampleImpl : public DbObjectImpl {
public:
    explicit SampleImpl(ApiObject* object) : DbObjectImpl(object) {}
    // The header, then a, then b. ReadBinary takes them back in the same order, so a field added
    // here has to be added there at the same place; the state comparisons in the tests also work
    // on exactly these bytes.
    int WriteBinary(FilerBase* filer) override {
        DbObjectWriteHeader(this, filer);
        filer->WriteInt32(a);
        return filer->WriteDouble(b);
    }
    int ReadBinary(FilerBase* filer) override {
        // The simulated damage: the status is put on the filer as well as returned, and nothing
        // has been read from the filer yet, not even the header.
        if (failRead) {
            filer->SetStatus(kStatusFailed);
            return kStatusFailed;
        }
        DbObjectReadHeader(this, filer);
        filer->ReadInt32(&a);
        return filer->ReadDouble(&b);
    }
    // The class token has already been consumed when this runs, so reading starts at the property
    // number. The open mode is noted before the class check, which means records passed on to the
    // base class are counted in openModeSeen too.
    int PartialUndo(UndoSnapshotFiler* filer, const ClassDescriptor* descriptor) override {
        openModeSeen.push_back(OpenMode());
        if (descriptor != g_sampleDesc) return DbObjectImpl::PartialUndo(filer, descriptor);
        std::int16_t property = 0;
        filer->ReadInt16(&property);
        // Returns without reading a payload, as the length of an unknown property cannot be known
        // here. The replay stops on this status and leaves the earlier records alone.
        if (property != kPropertyB) return kStatusPartialNotHandled;
        double old = 0.0;
        filer->ReadDouble(&old);
        // Goes through the setter instead of assigning b, so that undoing can itself file a
        // partial record holding the value being replaced. Redo depends on that record.
        SetB(old);
        return kStatusOk;
    }
    void SetA(std::int32_t value) {
        // Must come before the assignment: the full snapshot has to hold the old a. With a going
        // from 11 to 12, the record carries 11.
        DbObjectNotifyWriter(this, 1, 1, 64);
        a = value;
    }
    void SetB(double value) {
        // A null filer means that no partial record is wanted, and b is then simply assigned.
        // Otherwise the record gets the class token, the property number and the old b, the order
        // in which the replay and PartialUndo read them.
        if (UndoSnapshotFiler* filer = DbObjectBeginPartialRecord(this, 64)) {
            filer->WriteInt32(static_cast<std::int32_t>(ClassTokenOf(g_sampleDesc)));
            filer->WriteInt16(kPropertyB);
            filer->WriteDouble(b);
        }
        // Last on purpose, since the record above has to be written while b still has its old
        // value.
        b = value;
    }
    std::int32_t a = 0;
    double b = 0.0;
    std::vector<int> openModeSeen;
    // Static, so it reaches the objects that the replay makes as well. A test that sets it has to
    // clear it again, because SetUp does not.
    static inline int failRead = 0;
};

class SampleObject : public ApiObject {
public:
    ClassDescriptor* ClassDesc() const override { return g_sampleDesc; }
};

// Registered with the class so that an object can be made from its descriptor alone, as is needed
// when a record names a class by token and a new object has to take over an identity.
ObjectBase* SampleFactory() {
    return new SampleObject();
}

class SampleFactoryImpl : public ApiFactoryInterface {
public:
    // Ignores the class argument and answers with a SampleImpl in each case, which is what makes
    // the unchecked cast in the fixture's Impl() valid.
    DbObjectImpl* Create(ApiClass, ApiObject* object) override { return new SampleImpl(object); }
    DatabaseImplInterface* CreateDatabase(ApiDatabase*) override { return nullptr; }
};

// The undo log over a memory stream.
struct UndoLog {
    static inline PagedFile* stream = nullptr;
    static inline int records = 0;
    // Puts a two-byte code in front of the record, low byte first (0x0102 gives 02 01), and hands
    // the stream back for the caller to append the rest. The count lets a test see that nothing
    // was logged at all. LoggedSnapshots steps over these two bytes.
    static PagedFile* Open(std::uint16_t code) {
        if (!stream) return nullptr;
        ++records;
        const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(code >> 8)};
        StreamWrite(bytes, 1, 2, stream);
        return stream;
    }
    static void End() {}
};

// Stands behind the undo-enabled hook, giving the same answer for all objects. AddClosed turns it
// off for a moment to keep creation records out of the log.
struct UndoSwitch {
    static inline int on = 1;
    static int Enabled(const DbObjectImpl*) { return on; }
};

// Answers for the public object's notices. Zero lets the operation go on; a test stores some other
// status to see it come back from the operation. SetUp resets all three.
struct Notices {
    static inline int eraseVeto = 0;
    static inline int cancelVeto = 0;
    static inline int handOverVeto = 0;
    static int Erase(ApiObject*, int) { return eraseVeto; }
    static int Cancel(ApiObject*) { return cancelVeto; }
    static int HandOver(ApiObject*, ApiObject*) { return handOverVeto; }
};

// Counts notices. The replay closes the object once per record, so undone tells how many records
// were walked, including those that were skipped and merely closed.
class LogReactor : public ObjectReactor {
public:
    void Undone(ApiObject*) override { ++undone; }
    void OpenCancelled(ApiObject*) override { ++cancelled; }
    int undone = 0;
    int cancelled = 0;
};

// Writes a snapshot by hand, record by record, in the layout the snapshot writer uses.
class SnapshotBuilder {
public:
    explicit SnapshotBuilder(ObjectId id) { filer.SetSnapshotId(id); }
    // Begins a record; the payload follows through filer.
    UndoSnapshotFiler& Record(int kind, bool partial = false) {
        // The start is taken before the link to the previous record is written, so it points at
        // that link and not at the kind. The first record has no link. Two records without
        // payload: kind at 0, then link 0 at 2 and kind at 6, so the second record starts at 2.
        const std::uint32_t start = filer.Size();
        if (start > 0) filer.WriteInt32(static_cast<std::int32_t>(last_));
        last_ = start;
        // The kind shares its 16 bits with the partial flag, so tests that read a type back mask
        // the flag out before comparing kinds.
        filer.WriteUInt16(static_cast<std::uint16_t>(kind | (partial ? kUndoPartialRecordBit : 0)));
        return filer;
    }
    // Ends the snapshot with the start of the last record, which is where the backward walk
    // begins; in the two-record example above that is 2. The filer stays a member of the builder,
    // so the builder has to outlive the replay.
    UndoSnapshotFiler* Close() {
        filer.WriteInt32(static_cast<std::int32_t>(last_));
        filer.Rewind();
        return &filer;
    }
    UndoSnapshotFiler filer;

private:
    std::uint32_t last_ = 0;
};

class ReplayFixture : public testing::Test {
protected:
    void SetUp() override {
        // In this style the child process starts the test program afresh and runs the test again
        // up to the death statement, so SetUp and the lines before the statement are executed in
        // the child too.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // The order matters: the table first, then the root class, then the library's classes, and
        // the sample last because it names ApiObject as its parent. ClassResolveAll follows when
        // all of them are registered.
        ASSERT_NE(nullptr, ClassTableCreate());
        ASSERT_NE(nullptr, RootClassRegister());
        ApiObjectClassesRegister();
        ObjectReactorClassRegister();
        PersistentReactorEntryClassRegister();
        g_sampleDesc = ClassRegister("ReplaySampleObject", "ApiObject", 0, &SampleFactory, nullptr, nullptr);
        ClassResolveAll();
        previousFactory_ = ObjectFactoryInstall(&factory_);
        HandleTableInit(&table_, nullptr);
        // Starts the test with an empty filer cache, so a later count of filers in use speaks for
        // this test alone.
        SnapshotFilerCacheShutdown();
        UndoSwitch::on = 1;
        // The previous hook is kept, as are the previous factory and notices, so that TearDown can
        // put the process-wide settings back for the next test.
        oldEnabled_ = DbObjectSetUndoEnabledHook(&UndoSwitch::Enabled);
        log_ = StreamOpen(nullptr, "t");
        UndoLog::stream = log_;
        UndoLog::records = 0;
        UndoLogHooksSet(&UndoLog::Open, &UndoLog::End);
        Notices::eraseVeto = 0;
        Notices::cancelVeto = 0;
        Notices::handOverVeto = 0;
        ApiObjectNotices notices;
        notices.erase = &Notices::Erase;
        notices.cancel = &Notices::Cancel;
        notices.handOver = &Notices::HandOver;
        oldNotices_ = ApiObjectNoticesSet(notices);
    }
    void TearDown() override {
        // Deletes what the tests collected, including successors that the replay made and a test
        // added to objects_. Each object is cut loose from its node first, and the table is
        // destroyed afterwards, so the nodes are still there while the objects go.
        for (ApiObject* object : objects_) {
            ObjectImpl(object)->SetNode(nullptr);
            delete object;
        }
        HandleTableDestroy(&table_);
        SnapshotFilerCacheShutdown();
        // The hooks go before the stream is closed, so nothing can be logged into a closed stream.
        UndoLogHooksSet(nullptr, nullptr);
        StreamClose(log_);
        ApiObjectNoticesSet(oldNotices_);
        DbObjectSetUndoEnabledHook(oldEnabled_);
        ObjectFactoryInstall(previousFactory_);
        ClassTableDestroy();
        ServiceRegistryDelete();
    }

    // An attached object, closed once (no creation records logged) and left closed.
    SampleObject* AddClosed(ObjectId* id = nullptr) {
        auto* object = new SampleObject();
        objects_.push_back(object);
        HandleNode* node = nullptr;
        // Handles count up from 0x50, so each object gets a node of its own. Tests that need an
        // extra node pick handles from 0x700 on, well away from this counter.
        EXPECT_EQ(kStatusOk, HandleTableFindOrCreate(&table_, Handle64{nextHandle_++, 0}, &node));
        DbObjectAttach(ObjectImpl(object), node);
        if (id) *id = ObjectIdFromNode(node);
        // The first close of a new object would log its creation. With undo off the log stays
        // empty, and tests can count snapshots from zero. The former setting is put back instead
        // of a fixed 1.
        const int on = UndoSwitch::on;
        UndoSwitch::on = 0;
        EXPECT_EQ(kStatusOk, ObjectClose(object));
        UndoSwitch::on = on;
        return object;
    }
    SampleObject* AddOpen(ObjectId* id = nullptr) {
        SampleObject* object = AddClosed(id);
        EXPECT_EQ(kStatusOk, ObjectImpl(object)->Open(kOpenForWrite, 1, 0));
        return object;
    }
    // A public object made as the replay makes them (not attached), deleted at the end.
    SampleObject* Loose() {
        auto* object = new SampleObject();
        objects_.push_back(object);
        return object;
    }
    static SampleImpl* Impl(ApiObject* object) { return static_cast<SampleImpl*>(ObjectImpl(object)); }
    // Follows a forward, so for a forwarded node this gives the target. Tests that want to look at
    // the forwarded node itself use ObjectIdToNode or keep the pointer from before.
    static HandleNode* Node(ApiObject* object) { return HandleNodeResolve(ObjectImpl(object)->Node()); }
    // The full state as the object files it.
    static std::vector<std::uint8_t> State(ApiObject* object) {
        DbObjectImpl* impl = ObjectImpl(object);
        // An object that is already open is left as it is; a closed one is opened for reading and
        // closed again, so the caller finds the mode unchanged.
        const bool closed = impl->OpenMode() == kOpenModeClosed;
        if (closed) {
            EXPECT_EQ(kStatusOk, impl->Open(kOpenForRead, 1, 0));
        }
        MemoryFiler filer;
        EXPECT_EQ(kStatusOk, DbObjectWriteFullState(impl, &filer));
        if (closed) {
            EXPECT_EQ(kStatusOk, ObjectClose(object));
        }
        // Copied out, because the filer and its buffer end with this function.
        return std::vector<std::uint8_t>(filer.Data(), filer.Data() + filer.Size());
    }
    // The snapshots of the log, in the order they were appended: (id, filer with the bytes).
    std::vector<UndoSnapshotFiler*> LoggedSnapshots() {
        std::vector<UndoSnapshotFiler*> out;
        // The position is the end of what has been appended so far. It is restored at the end of
        // the function; otherwise the next record would be written over an older one.
        const long end = StreamTell(log_);
        long at = 0;
        while (at < end) {
            // Skips the two code bytes from UndoLog::Open. Of the five bytes read next, the first
            // four are the object id; the fifth is read just to move past it, which leaves the
            // stream where Load expects the snapshot.
            StreamSeek(log_, at + 2, 0);
            std::uint8_t head[5] = {};
            StreamRead(head, 1, 5, log_);
            std::uint32_t id = 0;
            std::memcpy(&id, head, 4);
            auto* filer = new UndoSnapshotFiler();
            EXPECT_EQ(kStatusOk, filer->Load(log_));
            // Load does not get to see the id, which was read beforehand, so it is set by hand;
            // the replay uses it to find the node the snapshot speaks of.
            filer->SetSnapshotId(id);
            // Load stops at the end of its snapshot, which is the start of the next log record.
            // Each call walks the log from the beginning, so a later call returns the older
            // snapshots again, in new filers, ahead of the new ones.
            at = StreamTell(log_);
            out.push_back(filer);
            owned_.emplace_back(filer);
        }
        StreamSeek(log_, end, 0);
        return out;
    }

    SampleFactoryImpl factory_;
    HandleTable table_{};
    std::vector<ApiObject*> objects_;
    std::uint32_t nextHandle_ = 0x50;
    PagedFile* log_ = nullptr;

private:
    struct Deleter {
        void operator()(UndoSnapshotFiler* f) const { delete f; }
    };
    // Keeps the loaded filers alive until the fixture goes, so pointers from an earlier
    // LoggedSnapshots call remain usable after a later one.
    std::vector<std::unique_ptr<UndoSnapshotFiler, Deleter>> owned_;
    ApiFactoryInterface* previousFactory_ = nullptr;
    DbObjectUndoEnabledHook oldEnabled_ = nullptr;
    ApiObjectNotices oldNotices_;
};

using UndoReplayTest = ReplayFixture;
using UndoReplayDeathTest = ReplayFixture;

// ---- Round trip through the undo log ---------------------------------------------------------------

TEST_F(UndoReplayTest, RoundTripBringsTheObjectBackByteForByte) {
    ObjectId id = kNullObjectId;
    SampleObject* object = AddOpen(&id);
    // Assigned directly, not through the setters, so this open leaves no undo record. The single
    // snapshot counted further down therefore belongs to the second open.
    Impl(object)->a = 11;
    Impl(object)->b = 1.25;
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    const std::vector<std::uint8_t> before = State(object);

    // One open: a full record, a partial record, an erase.
    ASSERT_EQ(kStatusOk, ObjectImpl(object)->Open(kOpenForWrite, 0, 0));
    // Files the full record with a = 11 and b = 1.25. The two SetB calls then add partial records
    // holding 1.25 and 2.5, and the erase adds the fourth. Read backwards, b goes from 3.75 to 2.5
    // to 1.25 before the full state is read.
    Impl(object)->SetA(12);
    Impl(object)->SetB(2.5);
    Impl(object)->SetB(3.75);
    ASSERT_EQ(kStatusOk, DbObjectErase(object, 1));
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    ASSERT_NE(State(object), before);
    EXPECT_TRUE(DbObjectIsErased(object));

    std::vector<UndoSnapshotFiler*> logged = LoggedSnapshots();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0]->SnapshotId(), id);

    LogReactor reactor;
    // The replay needs a write open to start from. The reactor is added now and not earlier, so it
    // counts the replay's closes alone.
    ASSERT_EQ(kStatusOk, ObjectImpl(object)->Open(kOpenForWrite, 1, 0));
    ASSERT_EQ(kStatusOk, ObjectImpl(object)->AddReactor(&reactor));
    EXPECT_EQ(ObjectImpl(object)->UndoReplay(logged[0]), kStatusOk);
    EXPECT_EQ(ObjectImpl(object)->OpenMode(), kOpenModeClosed) << "every record is closed";
    EXPECT_FALSE(HandleNodeIsErased(Node(object)));
    EXPECT_EQ(Impl(object)->a, 11);
    EXPECT_EQ(Impl(object)->b, 1.25);
    EXPECT_EQ(reactor.undone, 4) << "erase, two partial records and the full record each close once";
    for (int mode : Impl(object)->openModeSeen) EXPECT_EQ(mode, kOpenModeUndo);
    // Two, because just the partial records pass through PartialUndo; the full record goes through
    // ReadBinary.
    EXPECT_EQ(Impl(object)->openModeSeen.size(), 2u);

    // The redo records went to the log; replaying them gives the changed object back.
    ASSERT_EQ(kStatusOk, ObjectImpl(object)->Open(kOpenForWrite, 1, 0));
    ObjectImpl(object)->RemoveReactor(&reactor);
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    EXPECT_EQ(State(object), before);
    logged = LoggedSnapshots();
    // How many snapshots the redo is spread over is left open; the test needs at least one besides
    // the original.
    ASSERT_GE(logged.size(), 2u);
    const std::vector<std::uint8_t> undone = State(object);
    // The log is walked backwards: the newest snapshot first.
    int redone = 0;
    // Index 0 is the original undo snapshot and is left out. Going from the newest down, the state
    // comes back first (a = 12), then b = 2.5 and 3.75, then the erase. These replays append
    // snapshots too, but the list was taken before and does not grow.
    for (std::size_t i = logged.size() - 1; i >= 1; --i) {
        ASSERT_EQ(kStatusOk, ObjectImpl(object)->Open(kOpenForWrite, 1, 0));
        EXPECT_EQ(ObjectImpl(object)->UndoReplay(logged[i]), kStatusOk);
        ++redone;
    }
    EXPECT_GE(redone, 1);
    EXPECT_EQ(Impl(object)->a, 12);
    EXPECT_EQ(Impl(object)->b, 3.75);
    EXPECT_TRUE(HandleNodeIsErased(Node(object)));
    EXPECT_NE(State(object), undone);
}

// ---- Kinds ------------------------------------------------------------------------------------------

TEST_F(UndoReplayTest, SingleRecordAtOffsetZeroReadsNoPreviousOffset) {
    struct Case {
        int kind;
        int startErased;
        int erasedAfter;
    };
    // The kind names what the replay has to do, not what was done: an erase record erases a live
    // object, an unerase record revives an erased one.
    for (const Case& c : {Case{kUndoRecordErase, 0, 1}, Case{kUndoRecordUnerase, 1, 0}}) {
        SCOPED_TRACE(c.kind);
        ObjectId id = kNullObjectId;
        SampleObject* object = AddOpen(&id);
        // The flag is set on the node directly, so the preparation files no record of its own.
        if (c.startErased) Node(object)->flags |= kHandleNodeErased;
        SnapshotBuilder snapshot(id);
        snapshot.Record(c.kind, true);
        EXPECT_EQ(ObjectImpl(object)->UndoReplay(snapshot.Close()), kStatusOk);
        EXPECT_EQ(HandleNodeIsErased(Node(object)), c.erasedAfter);
        EXPECT_EQ(ObjectImpl(object)->OpenMode(), kOpenModeClosed);
    }
}

TEST_F(UndoReplayTest, EraseAnswering105EndsTheWalk) {
    ObjectId id = kNullObjectId;
    SampleObject* object = AddOpen(&id);
    Impl(object)->a = 3;
    SnapshotBuilder snapshot(id);
    // Read last first: the erase answers 105 and the state record before it is never reached.
    UndoSnapshotFiler& state = snapshot.Record(kUndoRecordState);
    state.WriteInt32(static_cast<std::int32_t>(ClassTokenOf(g_sampleDesc)));
    // The record is given 99 while the live object keeps 3. Were the state record replayed after
    // all, a would read 99 at the end.
    Impl(object)->a = 99;
    ASSERT_EQ(kStatusOk, DbObjectWriteFullState(ObjectImpl(object), &state));
    Impl(object)->a = 3;
    snapshot.Record(kUndoRecordErase, true);
    // The veto is the very status that ends a walk, so it comes back as the result of the replay,
    // and the object is still closed.
    Notices::eraseVeto = kStatusUndoReplayEnd;
    EXPECT_EQ(ObjectImpl(object)->UndoReplay(snapshot.Close()), kStatusUndoReplayEnd);
    EXPECT_EQ(Impl(object)->a, 3);
    EXPECT_EQ(ObjectImpl(object)->OpenMode(), kOpenModeClosed);
}

TEST_F(UndoReplayTest, CreationUndoneAndRedone) {
    ObjectId id = kNullObjectId;
    SampleObject* object = AddOpen(&id);
    const std::size_t nodes = table_.nodeCount;
    SnapshotBuilder undo(id);
    undo.Record(kUndoRecordCreated, true);
    // Undoing the creation marks the node absent and takes it out of the table's count; the node
    // itself stays in place, so the id can be brought back below.
    EXPECT_EQ(ObjectImpl(object)->UndoReplay(undo.Close()), kStatusOk);
    EXPECT_NE(Node(object)->flags & kHandleNodeAbsent, 0);
    EXPECT_EQ(table_.nodeCount, nodes - 1);

    // The replay logged a kind-32 record: replaying it brings the creation back.
    std::vector<UndoSnapshotFiler*> logged = LoggedSnapshots();
    ASSERT_EQ(logged.size(), 1u);
    logged[0]->Seek(0, 0);
    std::uint16_t type = 0;
    logged[0]->ReadUInt16(&type);
    EXPECT_EQ(type & ~kUndoPartialRecordBit, kUndoRecordRecreated);
    ASSERT_EQ(kStatusOk, ObjectImpl(object)->Open(kOpenForWrite, 1, 0));
    EXPECT_EQ(ObjectImpl(object)->UndoReplay(logged[0]), kStatusOk);
    EXPECT_EQ(Node(object)->flags & kHandleNodeAbsent, 0);
    EXPECT_EQ(table_.nodeCount, nodes);
}

TEST_F(UndoReplayTest, CreationOfAForwardedIdIsSkippedAndOnlyClosed) {
    ObjectId id = kNullObjectId;
    SampleObject* object = AddOpen(&id);
    ObjectId otherId = kNullObjectId;
    AddClosed(&otherId);
    // The snapshot names an id that has since been forwarded elsewhere.
    HandleNode* forwarded = nullptr;
    // The count of nodes is taken after this one has been added, so the later comparison shows the
    // effect of the replay alone.
    ASSERT_EQ(kStatusOk, HandleTableFindOrCreate(&table_, Handle64{0x700, 0}, &forwarded));
    HandleNodeForward(forwarded, ObjectIdToNode(otherId));
    const std::size_t nodes = table_.nodeCount;

    // The snapshot carries the forwarded id, not that of the object being replayed. The creation
    // record is written last and so met first. It is skipped, and the erase that follows is
    // skipped with it: both close the object, hence two notices, and neither touches the node.
    SnapshotBuilder snapshot(ObjectIdFromNode(forwarded));
    snapshot.Record(kUndoRecordErase, true);
    snapshot.Record(kUndoRecordCreated, true);
    LogReactor reactor;
    ASSERT_EQ(kStatusOk, ObjectImpl(object)->AddReactor(&reactor));
    EXPECT_EQ(ObjectImpl(object)->UndoReplay(snapshot.Close()), kStatusOk);
    EXPECT_EQ(reactor.undone, 2) << "closed twice";
    EXPECT_FALSE(HandleNodeIsErased(Node(object)));
    EXPECT_EQ(Node(object)->flags & kHandleNodeAbsent, 0);
    EXPECT_EQ(table_.nodeCount, nodes);
    EXPECT_EQ(UndoReplaySkippedCreation(), nullptr) << "the kind-4 record forgot the node";
    ASSERT_EQ(kStatusOk, ObjectImpl(object)->Open(kOpenForWrite, 1, 0));
    ObjectImpl(object)->RemoveReactor(&reactor);
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    // Undoes the forward by hand, so that the node is an ordinary fresh one when TearDown destroys
    // the table.
    forwarded->flags = kHandleNodeFreshFlags;
    forwarded->word0 = 0;
}

TEST_F(UndoReplayTest, PartialRecordsOfRootAndUnhandledProperties) {
    ObjectId id = kNullObjectId;
    SampleObject* object = AddOpen(&id);
    // The root class's records: adding 0x71 recorded property 2 (remove), removing 0x72 property 1 (add).
    ASSERT_EQ(kStatusOk, DbObjectAddPersistentReactor(ObjectImpl(object), 0x71));
    // The walk meets the second record first: 0x71 is removed, then 0x72 is added. One entry is
    // left, and it is the new one.
    SnapshotBuilder snapshot(id);
    const auto root = static_cast<std::int32_t>(ClassTokenOf(ApiObjectClassDesc()));
    UndoSnapshotFiler& add = snapshot.Record(kUndoRecordState, true);
    add.WriteInt32(root);
    add.WriteInt16(kUndoPropertyAddPersistentReactor);
    add.WriteSoftPointerId(0x72);
    UndoSnapshotFiler& remove = snapshot.Record(kUndoRecordState, true);
    remove.WriteInt32(root);
    remove.WriteInt16(kUndoPropertyRemovePersistentReactor);
    remove.WriteSoftPointerId(0x71);
    EXPECT_EQ(ObjectImpl(object)->UndoReplay(snapshot.Close()), kStatusOk);
    const ObjectReactorList* list = DbObjectGetReactorList(ObjectImpl(object));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Count(), 1);
    // The entry the replay added is the one left; 0x72 names no object, so the replay's close, relaying
    // its undone notice through the entry, found nothing (81) and made the entry inert.
    EXPECT_EQ(list->At(0)->ClassDesc(), PersistentReactorEntryClassDesc());
    EXPECT_EQ(list->At(0)->PersistentReactorId(), kNullObjectId);

    // A property that no class handles ends the replay with 2, without a fatal report, even with a
    // record left before it.
    struct Case {
        const char* name;
        std::int32_t token;
        std::int16_t property;
    };
    const Case cases[] = {
        {"unknown property of the sample", static_cast<std::int32_t>(ClassTokenOf(g_sampleDesc)), 99},
        {"unknown property of the root", root, 9},
        {"a class nobody handles", static_cast<std::int32_t>(ClassTokenOf(ObjectReactorClassDesc())), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(kStatusOk, ObjectImpl(object)->Open(kOpenForWrite, 1, 0));
        Impl(object)->a = 1;
        SnapshotBuilder unhandled(id);
        // Lies before the unhandled record in the snapshot and would be reached after it. An
        // erased node would show that the walk had gone on.
        unhandled.Record(kUndoRecordErase, true);
        UndoSnapshotFiler& record = unhandled.Record(kUndoRecordState, true);
        // No payload follows the property, because the refusal comes before anything further is
        // read.
        record.WriteInt32(c.token);
        record.WriteInt16(c.property);
        EXPECT_EQ(ObjectImpl(object)->UndoReplay(unhandled.Close()), kStatusPartialNotHandled);
        EXPECT_FALSE(HandleNodeIsErased(Node(object))) << "the walk stopped before the erase";
    }
}

TEST_F(UndoReplayTest, PartialRecordOfTheClassRestoresItsProperty) {
    ObjectId id = kNullObjectId;
    SampleObject* object = AddOpen(&id);
    Impl(object)->b = 4.5;
    SnapshotBuilder snapshot(id);
    UndoSnapshotFiler& record = snapshot.Record(kUndoRecordState, true);
    record.WriteInt32(static_cast<std::int32_t>(ClassTokenOf(g_sampleDesc)));
    record.WriteInt16(kPropertyB);
    record.WriteDouble(-1.5);
    // The token leads to the sample's PartialUndo, which calls SetB(-1.5). The single entry in
    // openModeSeen shows that it ran once and in undo mode.
    EXPECT_EQ(ObjectImpl(object)->UndoReplay(snapshot.Close()), kStatusOk);
    EXPECT_EQ(Impl(object)->b, -1.5);
    EXPECT_EQ(Impl(object)->openModeSeen, (std::vector<int>{kOpenModeUndo}));
}

TEST_F(UndoReplayTest, HandOverRecordGivesTheIdentityToANewObjectAndEndsTheWalk) {
    ObjectId id = kNullObjectId;
    SampleObject* object = AddOpen(&id);
    LogReactor reactor;
    ASSERT_EQ(kStatusOk, ObjectImpl(object)->AddReactor(&reactor));
    Impl(object)->a = 40;
    SnapshotBuilder snapshot(id);
    snapshot.Record(kUndoRecordErase, true);  // never reached
    UndoSnapshotFiler& record = snapshot.Record(kUndoRecordHandedOver);
    record.WriteInt32(static_cast<std::int32_t>(ClassTokenOf(g_sampleDesc)));
    // The record gets a = 41 while the old object goes back to 40, so the value in the successor
    // tells that its state came from the record and was not copied from the old object.
    Impl(object)->a = 41;
    ASSERT_EQ(kStatusOk, DbObjectWriteFullState(ObjectImpl(object), &record));
    Impl(object)->a = 40;
    Node(object)->flags |= kHandleNodeErased;
    // Kept because the old object has no node after the replay, and the successor can be found
    // through this pointer alone.
    HandleNode* node = Node(object);

    EXPECT_EQ(ObjectImpl(object)->UndoReplay(snapshot.Close()), kStatusIdentityHandedOver);
    EXPECT_EQ(ObjectImpl(object)->Node(), nullptr);
    ApiObject* successor = HandleNodeObject(node);
    ASSERT_NE(successor, nullptr);
    ASSERT_NE(successor, object);
    // The replay leaves the successor to its node, so the fixture has to be told about it or it
    // would not be deleted.
    objects_.push_back(successor);
    EXPECT_EQ(Impl(successor)->a, 41);
    EXPECT_FALSE(HandleNodeIsErased(node)) << "the new object is unerased";
    EXPECT_EQ(ObjectImpl(successor)->Flags() & kDbFlagNew, 0u);
    EXPECT_EQ(ObjectImpl(successor)->OpenMode(), kOpenModeClosed);
    const ObjectReactorList* list = DbObjectGetReactorList(ObjectImpl(successor));
    ASSERT_NE(list, nullptr) << "the reactors went with the identity";
    EXPECT_EQ(list->At(0), &reactor);
    EXPECT_EQ(DbObjectGetReactorList(ObjectImpl(object)), nullptr);
    EXPECT_FALSE(ObjectIsPinned(id));
    // The modes are set by hand to take the reactor off in write mode without a real open and
    // close, which could send notices and file records.
    ObjectImpl(object)->SetOpenMode(kOpenModeClosed);
    ObjectImpl(successor)->SetOpenMode(kOpenModeWrite);
    ObjectImpl(successor)->RemoveReactor(&reactor);
    ObjectImpl(successor)->SetOpenMode(kOpenModeClosed);
}

TEST_F(UndoReplayTest, ForwardRecordForwardsTheNodeAndEndsTheWalk) {
    ObjectId id = kNullObjectId;
    SampleObject* object = AddOpen(&id);
    ObjectId otherId = kNullObjectId;
    SampleObject* other = AddClosed(&otherId);
    // Looked up by id before the replay. Afterwards the object has no node, and resolving this one
    // leads to the other object.
    HandleNode* node = ObjectIdToNode(id);
    SnapshotBuilder snapshot(id);
    snapshot.Record(kUndoRecordErase, true);  // never reached
    // The payload is the id to forward to. The node then answers with the other object, while its
    // own flags show the forward.
    snapshot.Record(kUndoRecordForward, true).WriteSoftPointerId(otherId);
    EXPECT_EQ(ObjectImpl(object)->UndoReplay(snapshot.Close()), kStatusIdentityHandedOver);
    EXPECT_NE(node->flags & kHandleNodeForwarded, 0);
    EXPECT_EQ(HandleNodeResolve(node), ObjectIdToNode(otherId));
    EXPECT_EQ(HandleNodeObject(node), other);
    EXPECT_EQ(ObjectImpl(object)->Node(), nullptr);
    EXPECT_EQ(ObjectImpl(object)->OpenMode(), kOpenModeClosed);
    EXPECT_FALSE(ObjectIsPinned(otherId));
    node->flags = kHandleNodeFreshFlags;
    node->word0 = 0;
}

TEST_F(UndoReplayTest, TakenOverRecordBindsANewObjectToTheRecordedId) {
    ObjectId id = kNullObjectId;
    SampleObject* object = AddOpen(&id);
    // The recorded id: a node forwarded to the object now holding the identity.
    HandleNode* old = nullptr;
    ASSERT_EQ(kStatusOk, HandleTableFindOrCreate(&table_, Handle64{0x710, 0}, &old));
    // This is the situation after an identity has moved: the old id leads to the object that now
    // holds it. The replay has to break the forward and give the old id an object again.
    HandleNodeForward(old, ObjectIdToNode(id));
    const ObjectId oldId = ObjectIdFromNode(old);
    SnapshotBuilder snapshot(oldId);
    UndoSnapshotFiler& record = snapshot.Record(kUndoRecordTakenOver);
    record.WriteInt32(static_cast<std::int32_t>(ClassTokenOf(g_sampleDesc)));
    // 77 goes into the record and 5 stays in the live object, so the revived object's 77 must have
    // been read from the record.
    Impl(object)->a = 77;
    ASSERT_EQ(kStatusOk, DbObjectWriteFullState(ObjectImpl(object), &record));
    Impl(object)->a = 5;

    EXPECT_EQ(ObjectImpl(object)->UndoReplay(snapshot.Close()), kStatusOk);
    ApiObject* revived = HandleNodeObject(old);
    ASSERT_NE(revived, nullptr);
    ASSERT_NE(revived, object);
    objects_.push_back(revived);
    EXPECT_EQ(old->flags & kHandleNodeForwarded, 0);
    EXPECT_EQ(Impl(revived)->a, 77);
    EXPECT_EQ(ObjectImpl(revived)->OpenMode(), kOpenModeClosed);
    EXPECT_EQ(ObjectImpl(object)->OpenMode(), kOpenModeClosed);

    // The new object logged a kind-256 record naming this object's node, for redo.
    std::vector<UndoSnapshotFiler*> logged = LoggedSnapshots();
    // The redo record is filed under the old id and carries the id it was forwarded to, without a
    // class token. It has the same layout as the record replayed in the forward test.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0]->SnapshotId(), oldId);
    logged[0]->Seek(0, 0);
    std::uint16_t type = 0;
    ObjectId payload = kNullObjectId;
    logged[0]->ReadUInt16(&type);
    logged[0]->ReadSoftPointerId(&payload);
    EXPECT_EQ(type & ~kUndoPartialRecordBit, kUndoRecordForward);
    EXPECT_EQ(payload, id);
}

TEST_F(UndoReplayTest, UnknownKindsAreSkipped) {
    ObjectId id = kNullObjectId;
    SampleObject* object = AddOpen(&id);
    SnapshotBuilder snapshot(id);
    snapshot.Record(kUndoRecordErase, true);
    // The walk finds the earlier record through the stored offset, so it can pass a record whose
    // kind and payload length it does not know.
    snapshot.Record(1024, true);
    EXPECT_EQ(ObjectImpl(object)->UndoReplay(snapshot.Close()), kStatusOk);
    EXPECT_TRUE(HandleNodeIsErased(Node(object))) << "the walk went on past the unknown record";
}

// ---- Pinning during the replay --------------------------------------------------------------------------

TEST_F(UndoReplayTest, PinsOnlyWhatWasNotPinned) {
    // Both rounds expect the object pinned during the replay; afterwards the pin has to be as it
    // was found, so a pin set by somebody else survives.
    for (int pinnedBefore : {0, 1}) {
        SCOPED_TRACE(pinnedBefore);
        ObjectId id = kNullObjectId;
        SampleObject* object = AddOpen(&id);
        if (pinnedBefore) ObjectPin(id);
        bool pinnedDuring = false;
        struct Probe : public ObjectReactor {
            std::function<void()> action;
            void Undone(ApiObject*) override { action(); }
        } probe;
        // Runs from the undone notice, that is, in the middle of the replay, the one moment when
        // the temporary pin can be seen.
        probe.action = [&] { pinnedDuring = ObjectIsPinned(id) != 0; };
        ASSERT_EQ(kStatusOk, ObjectImpl(object)->AddReactor(&probe));
        SnapshotBuilder snapshot(id);
        snapshot.Record(kUndoRecordErase, true);
        EXPECT_EQ(ObjectImpl(object)->UndoReplay(snapshot.Close()), kStatusOk);
        EXPECT_TRUE(pinnedDuring);
        EXPECT_EQ(ObjectIsPinned(id), pinnedBefore);
        // The probe lives on the stack of this round, so it has to be off the object before the
        // round ends.
        ASSERT_EQ(kStatusOk, ObjectImpl(object)->Open(kOpenForWrite, 1, 0));
        ObjectImpl(object)->RemoveReactor(&probe);
        ASSERT_EQ(kStatusOk, ObjectClose(object));
        ObjectUnpin(id);
    }
}

TEST_F(UndoReplayDeathTest, ReplayNeedsAWriteOpen) {
    ObjectId id = kNullObjectId;
    SampleObject* object = AddClosed(&id);
    SnapshotBuilder snapshot(id);
    snapshot.Record(kUndoRecordErase, true);
    // Closed outside the death statement, so that the replay is the one call that can make the
    // child exit.
    UndoSnapshotFiler* filer = snapshot.Close();
    EXPECT_EXIT(ObjectImpl(object)->UndoReplay(filer), ExitedWithCode(1), "");
}

TEST_F(UndoReplayDeathTest, DamagedStateRecordIsFatal) {
    ObjectId id = kNullObjectId;
    SampleObject* object = AddOpen(&id);
    SnapshotBuilder snapshot(id);
    // The record ends after the token. The failure itself comes from failRead, which makes
    // ReadBinary refuse the state, and the fatal report has to name the class.
    snapshot.Record(kUndoRecordState).WriteInt32(static_cast<std::int32_t>(ClassTokenOf(g_sampleDesc)));
    UndoSnapshotFiler* filer = snapshot.Close();
    SampleImpl::failRead = 1;
    EXPECT_EXIT(ObjectImpl(object)->UndoReplay(filer), ExitedWithCode(1), "ReplaySampleObject");
    // The parent process set the flag too, so it is cleared here for the tests that follow.
    SampleImpl::failRead = 0;
}

// ---- Cancelled write ------------------------------------------------------------------------------------

TEST_F(UndoReplayTest, CancelledWriteRestoresTheObjectAtOnce) {
    ObjectId id = kNullObjectId;
    SampleObject* object = AddOpen(&id);
    Impl(object)->a = 8;
    Impl(object)->b = 0.5;
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    const std::vector<std::uint8_t> before = State(object);

    LogReactor reactor;
    // The earlier open changed its fields directly and logged nothing, so the zero log records
    // checked below hold for the whole test.
    ASSERT_EQ(kStatusOk, ObjectImpl(object)->Open(kOpenForWrite, 0, 0));
    ASSERT_EQ(kStatusOk, ObjectImpl(object)->AddReactor(&reactor));
    Impl(object)->SetA(9);
    Impl(object)->SetB(7.0);
    ASSERT_EQ(kStatusOk, DbObjectErase(object, 1));
    // The cancel replays the snapshot still held by the open object, newest record first: the
    // erase, b = 7.0 back to 0.5, then the full state with a = 8. The filer goes back to the
    // cache, and the log is not written.
    EXPECT_EQ(DbObjectCancelWrite(ObjectImpl(object)), kStatusOk);
    EXPECT_EQ(reactor.cancelled, 1);
    EXPECT_EQ(ObjectImpl(object)->OpenMode(), kOpenModeClosed);
    EXPECT_EQ(ObjectImpl(object)->Flags() & (kDbFlagUndoKindMask | kDbFlagUndoSuppress | 0x01F8u), 0u);
    EXPECT_EQ(DbObjectUndoSnapshot(ObjectImpl(object)), nullptr);
    EXPECT_EQ(SnapshotFilerCacheInUse(), 0);
    EXPECT_EQ(UndoLog::records, 0) << "a cancelled open leaves nothing in the undo log";
    EXPECT_EQ(Impl(object)->a, 8);
    EXPECT_EQ(Impl(object)->b, 0.5);
    EXPECT_FALSE(HandleNodeIsErased(Node(object)));
    ASSERT_EQ(kStatusOk, ObjectImpl(object)->Open(kOpenForWrite, 0, 0));
    ObjectImpl(object)->RemoveReactor(&reactor);
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    EXPECT_EQ(State(object), before);
}

TEST_F(UndoReplayTest, CancelledWriteOfANewObjectDetachesIt) {
    // Built by hand instead of with AddClosed, because the object has to be new still: attached,
    // but not closed once.
    auto* object = new SampleObject();
    objects_.push_back(object);
    HandleNode* node = nullptr;
    ASSERT_EQ(kStatusOk, HandleTableFindOrCreate(&table_, Handle64{0x720, 0}, &node));
    DbObjectAttach(ObjectImpl(object), node);
    const ObjectId id = ObjectIdFromNode(node);
    EXPECT_EQ(DbObjectCancelWrite(ObjectImpl(object)), kStatusOk);
    EXPECT_EQ(ObjectImpl(object)->Node(), nullptr);
    EXPECT_EQ(ObjectImpl(object)->OpenMode(), kOpenModeClosed);
    // The id outlives the cancel, but no object stands behind it any more, so opening it has to
    // fail.
    ApiObject* opened = nullptr;
    EXPECT_EQ(ObjectOpen(&opened, id, kOpenForRead, 0), kStatusNoObject);
}

TEST_F(UndoReplayTest, CancelOfReaderNotifyAndRefusals) {
    ObjectId id = kNullObjectId;
    SampleObject* object = AddClosed(&id);
    DbObjectImpl* impl = ObjectImpl(object);

    // A reader open only drops one reader.
    ASSERT_EQ(kStatusOk, impl->Open(kOpenForRead, 0, 0));
    ASSERT_EQ(kStatusOk, impl->Open(kOpenForRead, 0, 0));
    EXPECT_EQ(DbObjectCancelWrite(impl), kStatusOk);
    EXPECT_EQ(impl->OpenMode(), 1);

    // A notify open on top only loses 0x20.
    ASSERT_EQ(kStatusOk, impl->Open(kOpenForNotify, 0, 0));
    EXPECT_EQ(DbObjectCancelWrite(impl), kStatusOk);
    EXPECT_EQ(impl->OpenMode(), 1);

    // The public object's veto comes first.
    Notices::cancelVeto = 55;
    EXPECT_EQ(DbObjectCancelWrite(impl), 55);
    EXPECT_EQ(impl->OpenMode(), 1);
    Notices::cancelVeto = 0;

    // Busy while the reactors are walked.
    impl->SetOpenMode(kOpenModeWrite | kOpenModeWalk);
    EXPECT_EQ(DbObjectCancelWrite(impl), kStatusCloseRefused);
    impl->SetOpenMode(kOpenModeClosed);

    // Without a node.
    SampleObject* loose = Loose();
    EXPECT_EQ(DbObjectCancelWrite(ObjectImpl(loose)), kStatusNoHandle);
}

TEST_F(UndoReplayDeathTest, CancelOfAnUndoOpenOrAClosedObjectIsFatal) {
    ObjectId id = kNullObjectId;
    SampleObject* object = AddClosed(&id);
    // The death statement runs in a child process, so the object here is still intact for the
    // second case.
    EXPECT_EXIT(DbObjectCancelWrite(ObjectImpl(object)), ExitedWithCode(1), "");
    ObjectImpl(object)->SetOpenMode(kOpenModeUndo);
    EXPECT_EXIT(DbObjectCancelWrite(ObjectImpl(object)), ExitedWithCode(1), "");
    ObjectImpl(object)->SetOpenMode(kOpenModeClosed);
}

// ---- Hand-over -------------------------------------------------------------------------------------------

TEST_F(UndoReplayTest, HandOverRefusalsAndSuccess) {
    ObjectId id = kNullObjectId;
    SampleObject* object = AddOpen(&id);
    SampleObject* attached = AddClosed();
    // The refusals are tried before the success, because a hand-over takes the node away from the
    // first object and it could not be used again.
    EXPECT_EQ(ApiObjectHandOverTo(object, attached), kStatusHandOverRefused) << "the other has an id";
    EXPECT_EQ(ApiObjectHandOverTo(Loose(), Loose()), kStatusHandOverRefused) << "no node";
    SampleObject* successor = Loose();
    Notices::handOverVeto = 61;
    EXPECT_EQ(ApiObjectHandOverTo(object, successor), 61);
    // A veto has to leave the identity where it was, so the id still leads to the first object and
    // the same pair can be used below.
    EXPECT_EQ(HandleNodeObject(ObjectIdToNode(id)), object);
    Notices::handOverVeto = 0;

    Impl(object)->a = 21;
    EXPECT_EQ(ApiObjectHandOverTo(object, successor), kStatusIdentityHandedOver);
    EXPECT_EQ(HandleNodeObject(ObjectIdToNode(id)), successor);
    EXPECT_EQ(ObjectImpl(object)->Node(), nullptr);
    EXPECT_EQ(ObjectImpl(successor)->Flags() & kDbFlagNew, 0u);

    // The full record of kind 128 went to the log at once, with the class and the old state.
    std::vector<UndoSnapshotFiler*> logged = LoggedSnapshots();
    ASSERT_EQ(logged.size(), 1u);
    logged[0]->Seek(0, 0);
    std::uint16_t type = 0;
    std::int32_t token = 0;
    logged[0]->ReadUInt16(&type);
    logged[0]->ReadInt32(&token);
    // Compared without masking: this is a full record, so the partial bit must not be set.
    EXPECT_EQ(type, kUndoRecordHandedOver);
    EXPECT_EQ(static_cast<std::uint32_t>(token), ClassTokenOf(g_sampleDesc));
    // Both objects are still open after the hand-over. They are set to closed by hand, so that
    // TearDown does not delete objects in an open mode.
    ObjectImpl(object)->SetOpenMode(kOpenModeClosed);
    ObjectImpl(successor)->SetOpenMode(kOpenModeClosed);
}

}  // namespace
}  // namespace undo_replay_test
}  // namespace drafter
